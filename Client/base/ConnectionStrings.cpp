#include "Client/base/ConnectionStrings.h"

#include "Client/base/FileErrors.h"
#include "Client/base/Localization.h"
#include "Client/base/UndoManager.h"

#include "platform/firebird/LockTimeout.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/system/SecretMask.h"
#include "platform/system/SecretStore.h"
#include "platform/system/TerminationSignal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace {

// Firebird's lock timeout counts whole seconds: the shortest it takes.
constexpr int kFirebirdLockTimeoutSeconds = 1;

bool isQuote(QChar c) {
    return c == '"' || c == '\'';
}

// Reads a quoted value starting at the opening quote; returns the index after the closing quote
// (the text's end when it is missing) and the value with doubled quotes reduced.
int readQuoted(const QString& s, int i, QString& value) {
    const QChar q = s[i];
    ++i;
    value.clear();
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                value += q;
                i += 2;
                continue;
            }
            return i + 1;
        }
        value += s[i++];
    }
    return i;
}

QString stars(int n) {
    return QString(n, QLatin1Char('*'));
}

} // namespace

QList<TConnectionStringItem> ParseConnectionString(const QString& s) {
    QList<TConnectionStringItem> items;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const int semi = s.indexOf(';', i);
        const int eq = s.indexOf('=', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // An item without "=" carries nothing.
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        TConnectionStringItem item;
        item.Name = s.mid(i, eq - i).trimmed();
        int j = eq + 1;
        while (j < n && s[j].isSpace() && s[j] != ';')
            ++j;
        if (j < n && isQuote(s[j])) {
            const int end = readQuoted(s, j, item.Value);
            item.ValueStart = j;
            item.ValueLength = end - j;
            const int next = s.indexOf(';', end);
            i = next < 0 ? n : next + 1;
        } else {
            const int next = s.indexOf(';', j);
            int end = next < 0 ? n : next;
            int k = end;
            while (k > j && s[k - 1].isSpace())
                --k;
            item.Value = s.mid(j, k - j);
            item.ValueStart = j;
            item.ValueLength = k - j;
            i = next < 0 ? n : next + 1;
        }
        if (!item.Name.isEmpty())
            items.append(item);
    }
    return items;
}

QString ConnectionStringValue(const QString& connectionString, const QString& name) {
    for (const auto& item : ParseConnectionString(connectionString))
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return item.Value;
    return {};
}

QString QuoteConnectionValue(const QString& value) {
    const bool plain =
        !value.contains(';') &&
        (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace() && !isQuote(value.front())));
    if (plain)
        return value;
    if (!value.contains('"'))
        return '"' + value + '"';
    if (!value.contains('\''))
        return '\'' + value + '\'';
    QString v = value;
    v.replace("\"", "\"\"");
    return '"' + v + '"';
}

bool IsPasswordKey(const QString& name) {
    const QString n = name.toLower();
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("passwd")) ||
           n.contains(QLatin1String("pwd"));
}

TDatabaseKind DBKindOfProvider(const QString& provider) {
    static const struct {
        const char* name;
        TDatabaseKind kind;
    } table[] = {
        {"Microsoft.Jet.OLEDB.4.0", TDatabaseKind::Access},   {"SQLite", TDatabaseKind::Access},
        {"LCPI.IBProvider.1", TDatabaseKind::Interbase},      {"LCPI.IBProvider.2", TDatabaseKind::Interbase},
        {"LCPI.IBProvider.3", TDatabaseKind::Interbase},      {"SQLOLEDB.1", TDatabaseKind::SQLServer},
        {"SQLReplication.OLEDB.1", TDatabaseKind::SQLServer}, {"SQLNCLI.1", TDatabaseKind::SQLServer},
        {"SQLXMLOLEDB.4.0", TDatabaseKind::SQLServer},        {"MSDAORA.1", TDatabaseKind::Oracle},
        {"OraOLEDB.Oracle.1", TDatabaseKind::Oracle},         {"LinOleDB", TDatabaseKind::Linter},
    };
    const QString p = provider.trimmed();
    for (const auto& row : table)
        if (p.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.kind;
    return TDatabaseKind::Unknown;
}

TDatabaseKind DBKindOfConnectionString(const QString& connectionString) {
    if (connectionString.trimmed().isEmpty())
        return TDatabaseKind::Unknown;
    return DBKindOfProvider(ConnectionStringValue(connectionString, QStringLiteral("Provider")));
}

QString HidePasswordValue(const QString& connectionString, const QString& keyName) {
    QString result = connectionString;
    const auto items = ParseConnectionString(connectionString);
    // From the end, so that earlier spans keep their positions.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->ValueLength == 0)
            continue;
        if (it->Name.compare(keyName, Qt::CaseInsensitive) == 0 || IsPasswordKey(it->Name))
            result.replace(it->ValueStart, it->ValueLength, stars(it->Value.size()));
    }
    return result;
}

QString NewCatalogueAdvice(const QString& connectionString) {
    const QString command = QStringLiteral("new-catalogue");
    if (DBKindOfConnectionString(connectionString) == TDatabaseKind::Access) {
        QString file = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
        file.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return LocalizeString("Новый пустой каталог создает команда:\n%1 \"%2\"").arg(command, file);
    }
    return LocalizeString(
               "Новый пустой каталог в этой базе данных создает команда:\n%1 \"<строка соединения>\"")
        .arg(command);
}

QString SecretReferenceName(const QString& value) {
    static const QRegularExpression ref(QStringLiteral("^\\{secret:(.+)\\}$"));
    const QRegularExpressionMatch m = ref.match(value.trimmed());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString SecretStoreService() {
    return QStringLiteral("Vodudorud");
}

namespace {

[[noreturn]] void fail(const QString& text) {
    throw EDatabaseConnectionError(text);
}

// The password as written, or the secret the reference names.
QString resolvePassword(const QString& value) {
    const QString ref = SecretReferenceName(value);
    if (ref.isEmpty())
        return value;
    QString secret, error;
    switch (platform::secrets::read(SecretStoreService(), ref, secret, &error)) {
    case platform::secrets::Status::Found:
        return secret;
    case platform::secrets::Status::Missing:
        fail(LocalizeString("Пароль «%1» не найден в хранилище паролей.").arg(ref));
    case platform::secrets::Status::Failed:
        break;
    }
    fail(LocalizeString("Не удалось прочитать пароль «%1» из хранилища паролей:\n%2").arg(ref, error));
}

QString itemValue(const QList<TConnectionStringItem>& items, std::initializer_list<const char*> names) {
    for (const char* name : names)
        for (const auto& item : items)
            if (item.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return item.Value;
    return {};
}

void requireDriver(const char* driver) {
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(driver)))
        fail(
            LocalizeString("Драйвер Qt «%1» для этой базы данных не установлен.").arg(QLatin1String(driver)));
}

QString sqliteFile(const QList<TConnectionStringItem>& items) {
    const QString file = itemValue(items, {"Data Source"});
    if (file.isEmpty())
        fail(LocalizeString("В строке соединения не указан файл базы данных."));
    QFile f(file);
    if (!QFileInfo(file).isFile())
        fail(LocalizeString("Файл базы данных «%1» не найден.").arg(file) + QLatin1Char('\n') +
             NewCatalogueAdvice(QStringLiteral("Provider=SQLite;Data Source=") + QuoteConnectionValue(file)));
    if (!f.open(QIODevice::ReadOnly))
        fail(LocalizeString("Файл базы данных «%1» не удается открыть:\n%2").arg(file, FileFailureReason(f)));
    // SQLite would take any file and fail later; an empty file is a new, empty database.
    const QByteArray head = f.read(16);
    if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16))
        fail(LocalizeString("Файл «%1» не является базой данных SQLite.").arg(file));
    return file;
}

// The character sets a Firebird connection takes. The value goes into the driver's connect options,
// where a ";" would start an option of its own: only a name of this list is passed on.
QString firebirdCharacterSet(const QString& ctype) {
    static const QStringList names = {
        "NONE",      "OCTETS",    "ASCII",     "UNICODE_FSS", "UTF8",      "SJIS_0208", "EUCJ_0208",
        "DOS437",    "DOS737",    "DOS775",    "DOS850",      "DOS852",    "DOS857",    "DOS858",
        "DOS860",    "DOS861",    "DOS862",    "DOS863",      "DOS864",    "DOS865",    "DOS866",
        "DOS869",    "ISO8859_1", "ISO8859_2", "ISO8859_3",   "ISO8859_4", "ISO8859_5", "ISO8859_6",
        "ISO8859_7", "ISO8859_8", "ISO8859_9", "ISO8859_13",  "KSC_5601",  "CYRL",      "WIN1250",
        "WIN1251",   "WIN1252",   "WIN1253",   "WIN1254",     "WIN1255",   "WIN1256",   "WIN1257",
        "WIN1258",   "NEXT",      "BIG_5",     "GB_2312",     "KOI8R",     "KOI8U",     "TIS620",
        "GBK",       "CP943C",    "GB18030",
    };
    for (const QString& name : names)
        if (ctype.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    fail(LocalizeString("Недопустимая кодировка соединения «%1» (ctype).").arg(ctype));
}

QString odbcValue(const QString& v) {
    QString r = v;
    r.replace("}", "}}");
    return '{' + r + '}';
}

} // namespace

QSqlDatabase OpenConnectionString(const QString& connectionString, const QString& connectionName) {
    if (connectionString.trimmed().isEmpty())
        fail(LocalizeString("Строка соединения с базой данных пуста."));
    const auto items = ParseConnectionString(connectionString);
    const TDatabaseKind kind = DBKindOfConnectionString(connectionString);
    const QString user = itemValue(items, {"User ID", "UID", "User"});
    const QString rawPassword = itemValue(items, {"Password", "PWD"});

    const char* driver = nullptr;
    switch (kind) {
    case TDatabaseKind::Access:
        driver = "QSQLITE";
        break;
    case TDatabaseKind::Interbase:
        driver = "QIBASE";
        break;
    case TDatabaseKind::SQLServer:
    case TDatabaseKind::Oracle:
        driver = "QODBC";
        break;
    default:
        fail(LocalizeString("Строка соединения называет неизвестный поставщик данных «%1».")
                 .arg(itemValue(items, {"Provider"})));
    }
    requireDriver(driver);
    // Checked before the connection exists, so that a failure leaves nothing behind.
    const QString file = kind == TDatabaseKind::Access ? sqliteFile(items) : QString();
    const QString ctype = itemValue(items, {"ctype"});
    const QString charset =
        kind == TDatabaseKind::Interbase && !ctype.isEmpty() ? firebirdCharacterSet(ctype) : QString();
    const QString password = resolvePassword(rawPassword);

    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(driver), connectionName);
    if (kind == TDatabaseKind::Access) {
        db.setDatabaseName(file);
    } else if (kind == TDatabaseKind::Interbase) {
        QString location = itemValue(items, {"Location"});
        if (location.isEmpty())
            location = itemValue(items, {"Data Source"});
        db.setDatabaseName(location);
        db.setUserName(user);
        db.setPassword(password);
        if (!charset.isEmpty())
            db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + charset);
        // A row another user's transaction holds is waited for by the program, its window painting and
        // its clients served, as another program's lock of a SQLite file is: the server's own wait ends
        // after the shortest lock timeout Firebird knows, as a conflict the program then waits out.
        platform::firebird::setLockTimeout(kFirebirdLockTimeoutSeconds);
        // A server that took the connection and stopped answering (hung, or its host dropping the
        // connection's packets) is waited for as long as another writer is, then taken for lost: the
        // program tells it and reconnects as after any loss, rather than hang inside the client library.
        // A call waiting for another's row lock hears nothing for up to the lock timeout: never taken for
        // a silent server.
        platform::firebird::setServerSilenceBound(
            qMax((TUndoManager::OtherWriterWaitMs() + 999) / 1000, kFirebirdLockTimeoutSeconds + 2));
    } else {
        QStringList odbc{QStringLiteral("DSN=") + odbcValue(itemValue(items, {"Data Source"}))};
        const QString catalog = itemValue(items, {"Initial Catalog"});
        if (!catalog.isEmpty())
            odbc << QStringLiteral("DATABASE=") + odbcValue(catalog);
        if (itemValue(items, {"Integrated Security"}).compare("SSPI", Qt::CaseInsensitive) == 0)
            odbc << QStringLiteral("Trusted_Connection=Yes");
        if (!user.isEmpty())
            odbc << QStringLiteral("UID=") + odbcValue(user);
        if (!password.isEmpty())
            odbc << QStringLiteral("PWD=") + odbcValue(password);
        db.setDatabaseName(odbc.join(';'));
    }
    if (!db.open()) {
        const QString error = platform::maskSecrets(db.lastError().text());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        fail(LocalizeString("Не удалось открыть базу данных:\n%1").arg(error));
    }
    // Text columns of a SQLite catalogue compare through the program's own collation: without it the
    // connection could neither compare nor insert text.
    if (kind == TDatabaseKind::Access && !platform::sql::registerSQLiteCollations(db)) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        fail(LocalizeString("Не удалось подключить правила сравнения текста к базе данных «%1».").arg(file));
    }
    // The Firebird client puts a SIGTERM handler of its own in place with its first connection (one
    // that drops every connection and leaves the program running): the program's goes back.
    platform::system::reinstallTerminationHandler();
    return db;
}
