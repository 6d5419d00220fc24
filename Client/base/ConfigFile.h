#pragma once

#include "Client/base/DatabaseKind.h"
#include "Client/base/RegistryXML.h"

#include <QString>
#include <stdexcept>

// The machine-level configuration "config.xml" in the user's application-data folder
// (".../Vornik/VODUDORUD/config.xml"). The outside configuration tool writes it; the program only
// creates it when it is missing and otherwise reads it.

// Full path of config.xml; set by InitConfigFile.
extern QString ConfigFileName;

// Sets ConfigFileName and makes sure the file exists: a missing file is copied from programFolder
// (the executable's folder when empty) when one lies there, else created in its empty form. The file
// gets mode 0600: it may hold a password.
void InitConfigFile(const QString& programFolder = {});
// The process's one registry over ConfigFileName, created on first use.
TRegistryXML& ConfigRegistry();
void FreeConfigRegistry();

// Raised when config.xml exists but cannot be read; the file is left as it is.
class EConfigFileError : public std::runtime_error {
public:
    explicit EConfigFileError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// The installation's choice of a connection-string template.
struct TInstallParams {
    quint32 ServerMode = 0;
    TDatabaseKind DatabaseKind = TDatabaseKind::Unknown;
    qint32 Edition = 0; // 1, 2 or 3
    QString DBFullName; // each of these four at most 255 characters
    QString ServerName;
    QString CatalogName;
    QString InstallPath;
    QString ConnectionString;
};

// Registry of the installation, under the local-machine root.
QString InstallRegistryKey(); // "Software\Vornik\VizarezuzAzo"

// The connection string of the catalogue database: "\ADOConnection"/"ConnectionString" of config.xml,
// its password hex-decoded when "Crypto" is set; when there is none, the template of the installation
// (ReadInstallParams, BuildConnectionString). Empty when neither gives one. Nothing is written.
// Raises EConfigFileError when config.xml cannot be read.
QString ReadConnectionString();

// Reads the installation's registry values; a missing key leaves the record as it is (zero, empty).
void ReadInstallParams(const QString& defaultInstallPath, TInstallParams& params);

// The record's own connection string when it is not blank, else the template of its database kind:
//   1  "Provider=SQLite;Data Source=<DBFullName>"
//   2  "Provider=LCPI.IBProvider.3;Password=<p>;Persist Security Info=True;User ID=<u>;Data Source='';
//       Location=<DBFullName>;ctype=WIN1251;auto_commit=True"
//   3  "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;
//       Initial Catalog=<catalogue>;Data Source=<ServerName>"
//   4  "Provider=OraOLEDB.Oracle.1;Password=<p>;Persist Security Info=True;User ID=<u>;
//       Data Source=<ServerName>"
// The account <u>/<p> of kinds 2 and 4 is a setting of the installation (TemplateAccount). Any other
// kind gives an empty text.
QString BuildConnectionString(const TInstallParams& params);

// The account that the templates of kinds 2 and 4 log in with: the installation key's values
// "InterbaseUser"/"InterbasePassword" and "OracleUser"/"OraclePassword"; where they are not set, the
// account of a default server set-up. A password may be a secret-store reference "{secret:NAME}".
void TemplateAccount(TDatabaseKind databaseKind, QString& user, QString& password);

// Hex-codes (encode) or decodes the "PASSWORD=" value (key in any letter case) of a connection string;
// the rest of the text stays as it is.
QString EncodeConnectionPassword(const QString& connectionString, bool encode);
// Each byte as two upper-case hexadecimal digits, low-order digit first: "abc" -> "162636".
QString HexEncodePassword(const QByteArray& bytes);
// Pairs from the first character, low-order digit first; other characters count as 0; an odd last
// character is ignored.
QByteArray HexDecodePassword(const QString& text);

// The form older per-user settings kept outside passwords in (Windows-1251 bytes XOR-ed with the
// program's key byte, as UTF-8 in Base64 lines of 76 characters). New passwords belong in the secret
// store; these two read and convert the old form.
QString ScramblePassword(const QString& text);
QString DecodeStoredPassword(const QString& text);
