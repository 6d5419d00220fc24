/*
 * Makes throwaway databases for the upgrade tests, fills them from engine-neutral scripts and
 * turns their state into comparable text. FixtureDatabase owns a database file and a list of named
 * Qt connections; its open() records each name so that reopen() and the destructor can close them
 * all. Script text from structureScript or olderCatalogueScript passes through
 * renderFixtureScript, and runScript or writeSQLiteFixture executes the resulting statements one
 * by one. databaseDigest then reads the result back. PatchFaultInjector stands apart: it is called
 * during a patch run and breaks it with EPatchError.
 */
#include "testsupport/catalogue/UpgradeBench.h"

#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace testsupport {

namespace {

// Qt connection names are shared by the whole process, so each fixture takes a number of its own
// for them.
std::atomic<int> serial{0};

std::runtime_error Failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// Gives a value one fixed spelling for the digest. NULL is written out, so it differs from an
// empty text; bytes become hex; floating values keep 15 significant digits, so 0.30000000000000004
// reads as 0.3 and rounding noise does not show up as a difference.
QString ValueText(const QVariant& v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

FixtureDatabase::FixtureDatabase(FixtureEngine engine) : engine_(engine) {
    const int n = ++serial;
    main_ = QStringLiteral("fixture_%1").arg(n);
    if (engine == FixtureEngine::Firebird) {
        // The process id keeps test programs running side by side from choosing the same name; n
        // separates the fixtures inside one program.
        path_ = createFirebirdDatabase(
            QStringLiteral("upgrade_%1_%2").arg(QCoreApplication::applicationPid()).arg(n));
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid())
            throw Failure(QStringLiteral("no temporary folder"));
        path_ = dir_->filePath(QStringLiteral("fixture.db"));
    }
    open(main_);
}

// Connections are closed before the file goes. The SQLite file is deleted with dir_, which is
// destroyed after this body; the Firebird file has no such owner and is removed by hand.
FixtureDatabase::~FixtureDatabase() {
    for (const QString& name : connections_) {
        {
            // The inner block drops this handle before removeDatabase, which otherwise finds the
            // connection still in use. The false argument keeps the lookup from opening a closed
            // connection again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (engine_ == FixtureEngine::Firebird)
        QFile::remove(path_);
}

QSqlDatabase FixtureDatabase::open(const QString& connectionName) {
    // Recorded before anything can fail, so that a connection connect() could not finish opening
    // is still removed with the fixture.
    connections_.append(connectionName);
    if (engine_ == FixtureEngine::Firebird) {
        openFirebirdConnection(connectionName, path_);
        return QSqlDatabase::database(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path_);
    if (!db.open())
        throw Failure(db.lastError().text());
    // SQLite keeps collations per connection, not in the file, so each new connection has to
    // register them before it touches columns that use them.
    if (!platform::sql::registerSQLiteCollations(db))
        throw Failure(QStringLiteral("the SQLite collations cannot be registered"));
    // A fixture lives for one test: a commit need not wait for the disk. Transactions and their
    // rollback (what the tests of cut-off runs read) are the same without it.
    QSqlQuery(QStringLiteral("PRAGMA synchronous=OFF"), db);
    return db;
}

QSqlDatabase FixtureDatabase::connection() const {
    return QSqlDatabase::database(main_, false);
}

QSqlDatabase FixtureDatabase::connect() {
    // The main connection is already in the list, so the suffix starts at 1: fixture_3 is followed
    // by fixture_3_1, then fixture_3_2.
    return open(QStringLiteral("%1_%2").arg(main_).arg(connections_.size()));
}

// Handles and queries a test took earlier are dead after this; it has to ask connection() again.
// Extra connections made by connect() are not reopened.
void FixtureDatabase::reopen() {
    for (const QString& name : std::as_const(connections_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Cleared first because open() appends the main name again.
    connections_.clear();
    open(main_);
}

// Works by lines: text gathers until a line ends with ";", so a ";" inside a line does not split,
// and two statements on one line stay together. A comment placed after the closing ";" would keep
// the statement open. Blank and "--" lines are dropped even in the middle of a statement.
QStringList renderFixtureScript(FixtureEngine engine, const QString& scriptText) {
    const auto sqlEngine =
        engine == FixtureEngine::Firebird ? platform::sql::Engine::Firebird : platform::sql::Engine::SQLite;
    static const QRegularExpression text(QStringLiteral("\\bTEXT\\((\\d+)\\)"));
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    QStringList statements;
    QString current;
    for (const QString& line : scriptText.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            continue;
        current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        if (!trimmed.endsWith(QLatin1Char(';')))
            continue;
        QString statement = current.trimmed();
        statement.chop(1);
        current.clear();
        QString rendered;
        qsizetype last = 0;
        // The result is built in a second string, so inserted types are not scanned again. For "A
        // TEXT(40), B TEXT(8)" the loop writes "A ", the type for 40, ", B " and the type for 8;
        // whatever follows the last match is added after it.
        for (auto it = text.globalMatch(statement); it.hasNext();) {
            const auto m = it.next();
            rendered += statement.mid(last, m.capturedStart() - last);
            rendered += platform::sql::textColumnType(sqlEngine, m.captured(1).toInt());
            last = m.capturedEnd();
        }
        rendered += statement.mid(last);
        if (engine == FixtureEngine::Firebird)
            rendered.replace(blob, QStringLiteral("BLOB SUB_TYPE 0"));
        statements.append(rendered);
    }
    // Blank and comment lines never reach current, so anything left here is a statement without
    // its ";".
    if (!current.trimmed().isEmpty())
        throw Failure(QStringLiteral("the fixture script ends without \";\": %1").arg(current));
    return statements;
}

QString structureScript(const QString& name) {
    QFile file(QStringLiteral(VD_STRUCTURES_DIR "/%1.sql").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("no fixture structure %1: %2").arg(name, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

QString olderCatalogueScript(const QString& version) {
    QString s = structureScript(QStringLiteral("platform")) +
                structureScript(QStringLiteral("version-") + version) +
                structureScript(QStringLiteral("catalogue-3.1"));
    // Each undo script expects the state left by the one before it, so the walk goes from newest
    // to oldest and stops at the version wanted. "3.1" adds none, "2.0" adds undo-3.0 and
    // undo-2.0, "1.3.3" adds all three.
    for (const char* older : {"3.0", "2.0", "1.3.3"}) {
        if (version == QLatin1String("3.1"))
            break;
        s += structureScript(QStringLiteral("undo-") + QLatin1String(older));
        if (version == QLatin1String(older))
            break;
    }
    return s;
}

void writeSQLiteFixture(const QString& path, const QString& scriptText) {
    // The name is fixed, so two writers must not run at the same time.
    const QString name = QStringLiteral("sqlite_fixture_writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QString error;
        if (!db.open() || !platform::sql::registerSQLiteCollations(db)) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // No transaction surrounds the loop: after a refused statement the file keeps what the
            // earlier ones did.
            for (const QString& statement : renderFixtureScript(FixtureEngine::SQLite, scriptText))
                if (!q.exec(statement)) {
                    error = QStringLiteral("%1\n%2").arg(q.lastError().text(), statement);
                    break;
                }
        }
        db.close();
        if (!error.isEmpty()) {
            // The throw happens while db is still in scope, so the handle is emptied before the
            // connection is removed. On success the end of the block does the same.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Failure(error);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

QString goldenSettings(const QString& name) {
    QFile file(QStringLiteral(VD_GOLDEN_DIR "/settings-%1.xml").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("no golden settings %1: %2").arg(name, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// The whole script is rendered before the first statement runs, so an unterminated script throws
// with the database untouched. A refused statement leaves the earlier ones executed, as no
// transaction is opened here.
void FixtureDatabase::runScript(const QString& scriptText) {
    QSqlDatabase db = connection();
    for (const QString& statement : renderFixtureScript(engine_, scriptText)) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw Failure(QStringLiteral("%1\n%2").arg(q.lastError().text(), statement));
    }
}

// Names are written in upper case and listed in a fixed order, so neither spelling nor the order
// the driver reports them in affects the text.
QString databaseDigest(const QSqlDatabase& db, const QStringList& ignore) {
    TADOConnectionEditor editor(db);
    QStringList out;
    auto sorted = [&](QSql::TableType type) {
        QStringList names;
        for (const QString& name : db.tables(type)) {
            // SQLite reserves the sqlite_ prefix for its own tables, such as sqlite_sequence.
            if (!name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) &&
                !ignore.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return names;
    };
    // Sorts by column position, for example ORDER BY 1,2,3 for three columns, so the order in
    // which rows were inserted does not matter. With no columns known the clause is left out, as
    // an empty one would be invalid SQL.
    auto rows = [&](const QString& relation, const QSqlRecord& record) {
        QStringList order;
        for (int i = 1; i <= record.count(); ++i)
            order.append(QString::number(i));
        QSqlQuery q(db);
        const QString sql =
            QStringLiteral("SELECT * FROM %1%2")
                .arg(relation, order.isEmpty() ? QString()
                                               : QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(',')));
        if (!q.exec(sql))
            throw Failure(QStringLiteral("%1\n%2").arg(q.lastError().text(), sql));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values.append(ValueText(q.value(i)));
            out.append(QStringLiteral("  row ") + values.join(QStringLiteral(" | ")));
        }
    };
    for (const QString& table : sorted(QSql::Tables)) {
        out.append(QStringLiteral("table ") + table.toUpper());
        const QSqlRecord record = db.record(table);
        // One catalogue query per table, not two per column: on a server the digest is most of an
        // upgrade test's time otherwise.
        const QList<TADOConnectionEditor::ColumnInfo> columns = editor.Columns(table);
        for (int i = 0; i < record.count(); ++i) {
            const QString column = record.fieldName(i);
            // The record supplies the column order and NOT NULL, the editor the type and size. The
            // two are matched by name ignoring case, and a column the editor does not list is
            // still written, as ftUnknown with size 0.
            const auto info = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                return c.Name.compare(column, Qt::CaseInsensitive) == 0;
            });
            const bool known = info != columns.end();
            out.append(QStringLiteral("  column %1 type %2 size %3%4")
                           .arg(column.toUpper())
                           .arg(known ? info->FieldType : int(ftUnknown))
                           .arg(known ? info->Size : 0)
                           .arg(record.field(i).requiredStatus() == QSqlField::Required
                                    ? QStringLiteral(" NOT NULL")
                                    : QString()));
        }
        QStringList indexes;
        // Only the indexed columns are written, so an index that merely changed its name leaves
        // the digest as it was.
        for (const TADOIndexInfo& index : editor.GetIndexes(table))
            indexes.append(QStringLiteral("  index ") + index.Fields.toUpper());
        indexes.sort();
        out += indexes;
        rows(table, record);
    }
    // Views contribute rows only: a changed definition shows just when it changes what the view
    // returns.
    for (const QString& view : sorted(QSql::Views)) {
        out.append(QStringLiteral("view ") + view.toUpper());
        rows(view, db.record(view));
    }
    return out.join(QLatin1Char('\n'));
}

// Throws each time the chosen patch reaches the chosen point, not just the first, so a test that
// wants a later run to pass has to choose another target with breakAt(). The hit is counted before
// the throw, which lets the test check that the point was really reached.
void PatchFaultInjector::At(TPatchFaultPoint point, const TCustomPatch& patch) {
    if (patch.ClassName() != breakName_ || point != breakPoint_)
        return;
    ++hits_;
    throw EPatchError(QStringLiteral("Прерывание обновления на %1").arg(patch.ClassName()));
}

} // namespace testsupport
