/*
 * Builds the database schema for a Mapping and puts in its starting rows. columnType picks the SQL
 * type of a single column, schemaStatements uses it to assemble the CREATE statements as plain
 * text without touching a connection, and createSchema runs that text and then inserts the rows.
 * The engine read from the connection decides the dialect. The tables come first, outside the
 * explicit transaction that holds the rows, so a failed insert takes back the rows and not the
 * tables.
 */
#include "platform/objectsystem/persist/Schema.h"

#include "platform/objectsystem/persist/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace osys::persist {

using platform::sql::Engine;

QString columnType(const Column& column, Engine engine) {
    switch (column.role) {
    case ColumnRole::Id:
    case ColumnRole::Link:
        return QStringLiteral("INTEGER");
    case ColumnRole::Type:
        return QStringLiteral("SMALLINT");
    case ColumnRole::Attribute:
        // Attributes alone reach the second switch; ids, links and type columns have fixed types
        // whatever their declared type says.
        break;
    }
    switch (column.type) {
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Integer:
        return column.typeName.compare("SmallInt", Qt::CaseInsensitive) == 0 ? QStringLiteral("SMALLINT")
                                                                             : QStringLiteral("INTEGER");
    case AttributeType::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case AttributeType::String:
        return platform::sql::textColumnType(engine, column.length);
    case AttributeType::Blob:
        return engine == Engine::Firebird ? QStringLiteral("BLOB SUB_TYPE 0") : QStringLiteral("BLOB");
    case AttributeType::DateTime:
        // Dates, times and timestamps share one attribute type, so the declared name tells them
        // apart. Any other name, an empty one included, gives TIMESTAMP.
        if (column.typeName.compare("Date", Qt::CaseInsensitive) == 0)
            return QStringLiteral("DATE");
        if (column.typeName.compare("Time", Qt::CaseInsensitive) == 0)
            return QStringLiteral("TIME");
        return QStringLiteral("TIMESTAMP");
    }
    return {};
}

namespace {

// Firebird wants NOT NULL before the collation of a text column; SQLite takes either order.
QString notNull(QString type) {
    // The searched text starts with a space, so the insertion lands right after the type:
    // "VARCHAR(20) COLLATE X" becomes "VARCHAR(20) NOT NULL COLLATE X".
    const qsizetype collate = type.indexOf(QLatin1String(" COLLATE "));
    return collate < 0 ? type + " NOT NULL" : type.insert(collate, QLatin1String(" NOT NULL"));
}

} // namespace

QStringList schemaStatements(const Mapping& mapping, Engine engine) {
    const QString name255 = platform::sql::textColumnType(engine, 255);
    QStringList out;
    out << QString("CREATE TABLE %1 (BOLD_ID INTEGER)").arg(mapping.idTable());
    out << QString("CREATE TABLE %1 (BOLD_TYPE SMALLINT, CLASSNAME %2)").arg(mapping.typeTable(), name255);
    out << QString("CREATE TABLE %1 (TABLENAME %2)").arg(mapping.tablesTable(), name255);
    for (const Table& t : mapping.tables()) {
        QStringList columns;
        for (const Column& c : t.columns) {
            const QString type = columnType(c, engine);
            // The id column is NOT NULL whatever its allowNull says.
            if (c.role == ColumnRole::Id)
                columns << c.name + ' ' + type + " NOT NULL PRIMARY KEY";
            else
                columns << c.name + ' ' + (c.allowNull ? type : notNull(type));
        }
        out << QString("CREATE TABLE %1 (%2)").arg(t.name, columns.join(", "));
        // Indexes follow their own table, since the statements run in list order.
        for (const QString& c : t.indexedColumns())
            out << QString("CREATE INDEX %1 ON %2 (%3)")
                       .arg(platform::sql::indexName(engine, t.name, c), t.name, c);
    }
    return out;
}

void createSchema(QSqlDatabase& db, const Mapping& mapping, int firstId) {
    for (const QString& sql : schemaStatements(mapping, platform::sql::engineOf(db)))
        platform::sql::exec(db, sql);
    // Raised before the try block, as there is no transaction to roll back yet.
    if (!db.transaction())
        throw PersistenceError(PersistenceError::Reason::Statement, db.lastError().text(), "BEGIN");
    try {
        platform::sql::exec(db, QString("INSERT INTO %1 (BOLD_ID) VALUES (?)").arg(mapping.idTable()),
                            {firstId});
        const QString typeRow =
            QString("INSERT INTO %1 (BOLD_TYPE, CLASSNAME) VALUES (?, ?)").arg(mapping.typeTable());
        for (const ClassInfo* c : mapping.model().classes())
            if (const ClassMap* cm = mapping.of(c); cm && cm->typeCode >= 0)
                platform::sql::exec(db, typeRow, {cm->typeCode, c->name.toUpper()});
        const QString tableRow = QString("INSERT INTO %1 (TABLENAME) VALUES (?)").arg(mapping.tablesTable());
        // Starts at 1: the mapping's first table is created like the others but gets no row here.
        for (size_t i = 1; i < mapping.tables().size(); ++i)
            platform::sql::exec(db, tableRow, {mapping.tables()[i].name});
        if (!db.commit())
            throw PersistenceError(PersistenceError::Reason::Statement, db.lastError().text(), "COMMIT");
    } catch (...) {
        // Also reached when the commit fails. The bare throw passes on the first error, not the
        // outcome of the rollback.
        db.rollback();
        throw;
    }
}

} // namespace osys::persist
