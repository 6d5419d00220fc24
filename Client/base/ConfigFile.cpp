/*
 * Finds or creates the user's settings file, keeps one registry object open on it, and produces
 * the database connection string from it or, when none is stored, from the machine's installation
 * entries. InitConfigFile sets the path, ConfigRegistry opens the registry on first use, and
 * FreeConfigRegistry drops it so that the next use builds a new one over the file. The remaining
 * functions convert passwords between plain text and two stored forms: hex with swapped digits,
 * and XOR followed by Base64.
 */
#include "Client/base/ConfigFile.h"

#include "Client/base/ConnectionStrings.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"

#include "platform/system/AnsiCodec.h"
#include "platform/system/Registry.h"
#include "platform/system/SpecialFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>

// Empty until InitConfigFile runs; ConfigRegistry takes an empty name as the sign to run it.
QString ConfigFileName;

namespace {

// Owns the object ConfigRegistry hands out by reference, so such a reference must not be kept
// across FreeConfigRegistry.
std::unique_ptr<TRegistryXML> g_configRegistry;

const QString kConfigName = QStringLiteral("config.xml");

// Asks for owner-only access, since the connection string in the file can carry a password.
void makePrivate(const QString& file) {
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString withSlash(const QString& folder) {
    // An empty folder stays empty: a slash added to it would turn a relative name into one at the
    // root.
    if (folder.isEmpty() || folder.endsWith('/') || folder.endsWith('\\'))
        return folder;
    return folder + '/';
}

} // namespace

void InitConfigFile(const QString& programFolder) {
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), folder);
    ConfigFileName = withSlash(folder) + kConfigName;
    if (QFileInfo::exists(ConfigFileName))
        return;
    const QString dir = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString shipped = platform::findFileIgnoringCase(dir, kConfigName);
    // When there is no shipped file or the copy fails, control falls through to creating an empty
    // document.
    if (!shipped.isEmpty() && QFileInfo(shipped).isFile() && QFile::copy(shipped, ConfigFileName)) {
        makePrivate(ConfigFileName);
        // A registry already open reflects the state before the copy, so it is dropped and the
        // next ConfigRegistry call loads the new file.
        FreeConfigRegistry();
        return;
    }
    // A registry over the missing file writes the empty document.
    FreeConfigRegistry();
    // Called for its effect on disk, and before makePrivate, which needs an existing file.
    // ConfigFileName is already set, so this does not lead back into InitConfigFile.
    ConfigRegistry();
    makePrivate(ConfigFileName);
}

TRegistryXML& ConfigRegistry() {
    if (!g_configRegistry) {
        if (ConfigFileName.isEmpty())
            InitConfigFile();
        // Tested again because InitConfigFile may have called this function itself and filled the
        // pointer while creating the empty file.
        if (!g_configRegistry)
            g_configRegistry = std::make_unique<TRegistryXML>(ConfigFileName);
    }
    return *g_configRegistry;
}

void FreeConfigRegistry() {
    g_configRegistry.reset();
}

QString InstallRegistryKey() {
    return QStringLiteral("Software\\Vornik\\%1").arg(QStringLiteral("VizarezuzAzo"));
}

QString ReadConnectionString() {
    TRegistryXML& reg = ConfigRegistry();
    // An unreadable file stops here instead of falling through to the installation's settings,
    // which could open a different database without a word.
    if (!reg.LoadError().isEmpty()) {
        // The user must learn which file to repair, whatever the reason says.
        QString why = reg.LoadError();
        if (!why.contains(ConfigFileName))
            why = QStringLiteral("«%1»: %2").arg(ConfigFileName, why);
        throw EConfigFileError(LocalizeString("Файл настроек не прочитан:\n%1").arg(why));
    }
    QString text;
    // Reading leaves the document as it is: a missing key is not created.
    if (reg.OpenKey(QStringLiteral("\\ADOConnection"), false)) {
        // Tells whether the password inside the string is hex-coded; the false passed to
        // EncodeConnectionPassword below means decode. Without this value the string is used as
        // stored.
        const bool crypto = reg.ReadBool(QStringLiteral("Crypto"), false);
        text = reg.ReadString(QStringLiteral("ConnectionString"));
        // A reference to the secret store is never hex-coded.
        if (crypto && SecretReferenceName(ConnectionStringValue(text, QStringLiteral("Password"))).isEmpty())
            text = EncodeConnectionPassword(text, false);
    }
    // Reached for a missing key as well as for an empty value.
    if (text.isEmpty()) {
        TInstallParams params;
        ReadInstallParams(withSlash(QCoreApplication::applicationDirPath()), params);
        text = BuildConnectionString(params);
    }
    return text;
}

void ReadInstallParams(const QString& defaultInstallPath, TInstallParams& params) {
    const platform::RegistryKey key(platform::RegistryRoot::LocalMachine, InstallRegistryKey());
    // Without an installation key the caller's params keep the values they came with.
    if (!key.exists())
        return;
    // Names the subkey that holds the values of the installed version.
    const QString version = key.readString(QStringLiteral("CurrentVersion"));
    const platform::RegistryKey versionKey = key.subKey(version);
    params.ServerMode = 1;
    params.DatabaseKind = TDatabaseKind::Access;
    params.Edition = 2;
    params.DBFullName = versionKey.readString(QStringLiteral("DBFullName")).left(255);
    params.ServerName.clear();
    params.CatalogName.clear();
    QString path = versionKey.readString(QStringLiteral("InstallPath"));
    if (path.isEmpty())
        path = defaultInstallPath;
    // The path is cut before the slash is added, so the result can reach 256 characters.
    params.InstallPath = withSlash(path.left(255));
    params.ConnectionString.clear();
}

void TemplateAccount(TDatabaseKind databaseKind, QString& user, QString& password) {
    const platform::RegistryKey key(platform::RegistryRoot::LocalMachine, InstallRegistryKey());
    // The accounts of a default database server set-up, unless the installation names others.
    if (databaseKind == TDatabaseKind::Interbase) {
        user = key.readString(QStringLiteral("InterbaseUser"), QStringLiteral("sysdba"));
        password = key.readString(QStringLiteral("InterbasePassword"), QStringLiteral("quorbilex"));
    } else if (databaseKind == TDatabaseKind::Oracle) {
        user = key.readString(QStringLiteral("OracleUser"), QStringLiteral("wenqo"));
        password = key.readString(QStringLiteral("OraclePassword"), QStringLiteral("wenqo"));
    } else {
        // The strings built for the other kinds carry no account, so whatever the caller's
        // variables held is cleared.
        user.clear();
        password.clear();
    }
}

QString BuildConnectionString(const TInstallParams& params) {
    // A ready string wins over all other fields and is returned untrimmed; one of blanks alone
    // counts as absent.
    if (!params.ConnectionString.trimmed().isEmpty())
        return params.ConnectionString;
    QString user, password;
    TemplateAccount(params.DatabaseKind, user, password);
    const auto q = QuoteConnectionValue;
    switch (params.DatabaseKind) {
    case TDatabaseKind::Access:
        // The Access kind is opened through the SQLite provider, with the full file name as its
        // data source.
        return QStringLiteral("Provider=SQLite;Data Source=%1").arg(q(params.DBFullName));
    case TDatabaseKind::Interbase:
        // All values go into a single arg call, so a "%2" inside a password stays text; chained
        // calls would take it for a placeholder.
        return QStringLiteral("Provider=LCPI.IBProvider.3;Password=%1;Persist Security Info=True;User ID=%2;"
                              "Data Source='';Location=%3;ctype=WIN1251;auto_commit=True")
            .arg(q(password), q(user), q(params.DBFullName));
    case TDatabaseKind::SQLServer: {
        QString catalog;
        // In modes 1 and 2 the edition decides the catalog and CatalogName is ignored; an edition
        // outside 1 to 3 leaves it empty.
        if (params.ServerMode == 1 || params.ServerMode == 2) {
            switch (params.Edition) {
            case 1:
                catalog = QStringLiteral("Vodudorud");
                break;
            case 2:
                catalog = QStringLiteral("Qorbase");
                break;
            case 3:
                catalog = QStringLiteral("Qordemo");
                break;
            default:
                break;
            }
        } else {
            catalog = params.CatalogName;
        }
        return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                              "Initial Catalog=%1;Data Source=%2")
            .arg(q(catalog), q(params.ServerName));
    }
    case TDatabaseKind::Oracle:
        return QStringLiteral("Provider=OraOLEDB.Oracle.1;Password=%1;Persist Security Info=True;User ID=%2;"
                              "Data Source=%3")
            .arg(q(password), q(user), q(params.ServerName));
    default:
        return {};
    }
}

QString HexEncodePassword(const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString r;
    r.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Where char is signed, a byte above 0x7F would otherwise shift to a negative index into
        // digits.
        const auto b = static_cast<unsigned char>(ch);
        // The low half of the byte comes first: 0x4B becomes "B4". HexDecodePassword relies on
        // this order.
        r += QLatin1Char(digits[b & 0x0F]);
        r += QLatin1Char(digits[b >> 4]);
    }
    return r;
}

QByteArray HexDecodePassword(const QString& text) {
    auto digit = [](QChar c) -> int {
        const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        return d < 0 ? 0 : d;
    };
    QByteArray r;
    // Takes digits in pairs, low half first: "B4" gives 11 | (4 << 4) = 0x4B. An odd last digit is
    // dropped, and a character that is no hex digit counts as 0.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        r += static_cast<char>(digit(text[i]) | (digit(text[i + 1]) << 4));
    return r;
}

// Recodes only the value after the key, up to the next semicolon, and keeps the rest as it was.
// Encoding "Password=A;User ID=x" gives "Password=14;User ID=x", since A is 0x41.
QString EncodeConnectionPassword(const QString& connectionString, bool encode) {
    static const QString key = QStringLiteral("PASSWORD=");
    // Searched in the text itself: an upper-cased copy can be longer ("ß" becomes "SS") and its
    // positions would not fit the original.
    const int at = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return connectionString;
    const int start = at + key.size();
    const int semi = connectionString.indexOf(';', start);
    // A length of -1 makes mid run to the end, for a password that comes last.
    const QString value = connectionString.mid(start, semi < 0 ? -1 : semi - start);
    const QString tail = semi < 0 ? QString() : connectionString.mid(semi);
    const QString coded =
        encode ? HexEncodePassword(platform::toAnsi(value)) : platform::fromAnsi(HexDecodePassword(value));
    return connectionString.left(start) + coded + tail;
}

namespace {

// XOR with the same value undoes itself, so both directions share this constant; changing it makes
// stored passwords unreadable.
constexpr unsigned char kScrambleKey = 0x5A;

// Byte-to-character steps of the old form. 0x98 has no character in the code page; it travels as
// U+0098 so that every byte comes back.
QString bytesToWide(const QByteArray& bytes) {
    QString r;
    for (char ch : bytes) {
        if (static_cast<unsigned char>(ch) == 0x98)
            r += QChar(0x98);
        else
            r += platform::fromAnsi(QByteArray(1, ch));
    }
    return r;
}

// Reverses bytesToWide one character at a time, so that U+0098 is caught before the code page
// conversion sees it.
QByteArray wideToBytes(const QString& text) {
    QByteArray r;
    for (QChar c : text) {
        if (c.unicode() == 0x98)
            r += static_cast<char>(0x98);
        else
            r += platform::toAnsi(QString(c));
    }
    return r;
}

} // namespace

QString ScramblePassword(const QString& text) {
    QByteArray bytes = platform::toAnsi(text);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<unsigned char>(b) ^ kScrambleKey);
    // Each scrambled byte becomes a character, then UTF-8, then Base64. DecodeStoredPassword
    // undoes these steps in reverse, so the two must change together.
    const QByteArray base64 = bytesToWide(bytes).toUtf8().toBase64();
    QByteArray lines;
    // Breaks go between lines and none follows the last: 100 characters give lines of 76 and 24.
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            lines += "\r\n";
        lines += base64.mid(i, 76);
    }
    return QString::fromLatin1(lines);
}

QString DecodeStoredPassword(const QString& text) {
    // Keeps only Base64 characters, which drops the line breaks ScramblePassword put in.
    QByteArray clean;
    for (char c : platform::toAnsi(text))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            clean += c;
    QByteArray bytes = wideToBytes(QString::fromUtf8(QByteArray::fromBase64(clean)));
    for (char& b : bytes)
        b = static_cast<char>(static_cast<unsigned char>(b) ^ kScrambleKey);
    return platform::fromAnsi(bytes);
}
