#include "Client/base/ADOSQLDirect.h"

#include "Client/base/Localization.h"
#include "Client/base/SqlDialect.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/IdCounter.h"
#include "platform/sql/ReadWait.h"
#include "platform/sql/SQLiteRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace {

QVariant ConvertParamValue(const QVariant& value, int dataType) {
    QMetaType type;
    switch (dataType) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
        type = QMetaType::fromType<QString>();
        break;
    case ftSmallint:
    case ftInteger:
        type = QMetaType::fromType<int>();
        break;
    case ftLargeint:
        type = QMetaType::fromType<qlonglong>();
        break;
    case ftFloat:
    case ftBCD:
        type = QMetaType::fromType<double>();
        break;
    case ftBlob:
        type = QMetaType::fromType<QByteArray>();
        break;
    default:
        return value;
    }
    if (value.isNull())
        return QVariant(type);
    QVariant converted = value;
    if (!converted.convert(type))
        return QVariant(type);
    return converted;
}

} // namespace

void BindADOParams(QSqlQuery& query, const QList<TADOParamDesc>& params, const QVariantList& values) {
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant value = i < values.size() ? values.at(i) : QVariant();
        query.bindValue(QLatin1Char(':') + params.at(i).Name,
                        ConvertParamValue(value, params.at(i).DataType));
    }
}

TADOSQLDirect::TADOSQLDirect(const QSqlDatabase& connection) : connection_(connection) {}

TADOSQLDirect::~TADOSQLDirect() {
    Close();
}

QSqlQuery TADOSQLDirect::Run(const QString& statement, const QList<TADOParamDesc>& params,
                             const QVariantList& values) const {
    if (observer_)
        observer_(statement);
    // Another program's lock is waited for as the object system's reads wait for it, the window
    // painting; still held after the wait, it goes up as the read the database turned down it is.
    try {
        return platform::sql::readWaiting(connection_, [&](bool) {
            QSqlQuery query(connection_);
            query.setForwardOnly(true);
            bool ok = query.prepare(statement);
            if (ok) {
                BindADOParams(query, params, values);
                ok = query.exec();
            }
            if (!ok)
                throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                              query.lastError().text(), statement,
                                              query.lastError().nativeErrorCode());
            return query;
        });
    } catch (const platform::sql::SqlError& e) {
        if (e.isConflict(platform::sql::engineOf(connection_)))
            throw;
        throw ESQLDirectError(e.message(), statement, e.nativeCode());
    }
}

void TADOSQLDirect::OpenWithParams(const QString& statement, const QList<TADOParamDesc>& params,
                                   const QVariantList& values) {
    Close();
    if (OpenSQLiteRows(statement, params, values))
        return;
    QSqlQuery query = Run(statement, params, values);
    columns_ = query.record().count();
    while (query.next()) {
        for (int c = 0; c < columns_; ++c)
            cells_.append(query.value(c));
        ++rowCount_;
    }
    if (query.lastError().isValid())
        throw ESQLDirectError(query.lastError().text(), statement, query.lastError().nativeErrorCode());
}

bool TADOSQLDirect::OpenSQLiteRows(const QString& statement, const QList<TADOParamDesc>& params,
                                   const QVariantList& values) {
    // A SQLite statement is read from the library's own rows: the driver's copy of every cell, and
    // the copy out of it, cost as much as reading the rows (the values are those the driver gives).
    // Parameters are bound by name, converted as for the driver; a statement whose placeholders are
    // not the parameters' names is left to the driver, which reports it.
    QStringList names;
    QVariantList converted;
    names.reserve(params.size());
    converted.reserve(params.size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        names.append(params.at(i).Name);
        converted.append(
            ConvertParamValue(i < values.size() ? values.at(i) : QVariant(), params.at(i).DataType));
    }
    const std::unique_ptr<platform::sql::SQLiteRows> rows =
        platform::sql::SQLiteRows::openNamed(connection_, statement, names, converted);
    if (!rows)
        return false;
    if (observer_)
        observer_(statement);
    columns_ = rows->columns();
    try {
        // Another program's lock is met at the first row: waited for as the object system's reads wait
        // for it, then the statement starts again from there.
        bool more = platform::sql::readWaiting(connection_, [&](bool again) {
            if (again)
                rows->restart();
            return rows->next();
        });
        for (; more; more = rows->next()) {
            for (int c = 0; c < columns_; ++c)
                cells_.append(rows->value(c));
            ++rowCount_;
        }
    } catch (const platform::sql::SqlError& e) {
        Close();
        // Another program holding the file is a read the database turned down, as any other read's: it
        // goes up as it is, to be said in the program's words and the step repeated once it is free.
        if (e.isConflict(platform::sql::Engine::SQLite))
            throw;
        throw ESQLDirectError(e.message(), statement, e.nativeCode());
    }
    return true;
}

void TADOSQLDirect::ReadInts(const QString& statement, const std::function<void(qint32)>& each) const {
    QSqlQuery query = Run(statement, {}, {});
    while (query.next())
        each(query.value(0).toInt());
    if (query.lastError().isValid())
        throw ESQLDirectError(query.lastError().text(), statement, query.lastError().nativeErrorCode());
}

void TADOSQLDirect::Open(const QString& statement) {
    OpenWithParams(statement, {}, {});
    statement_ = statement;
}

void TADOSQLDirect::Close() {
    statement_.clear();
    cells_.clear();
    rowCount_ = 0;
    columns_ = 0;
}

QVariant TADOSQLDirect::GetValue(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columns_)
        return {};
    return cells_.at(qsizetype(row) * columns_ + column);
}

int TADOSQLDirect::GetInt(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columns_)
        return 0;
    const QVariant& v = cells_.at(qsizetype(row) * columns_ + column);
    // Integers come from SQLite as 64-bit values: read them without a conversion where they fit.
    if (v.typeId() == QMetaType::LongLong) {
        const qlonglong n = *static_cast<const qlonglong*>(v.constData());
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    if (v.isNull())
        return 0;
    bool ok = false;
    const int result = v.toInt(&ok);
    return ok ? result : 0;
}

QString TADOSQLDirect::GetString(int row, int column) const {
    const QVariant v = GetValue(row, column);
    return v.isNull() ? QString() : v.toString();
}

int TADOSQLDirect::Locate(int column, const QVariant& value) const {
    if (column < 0 || column >= columns_)
        return -1;
    for (int r = 0; r < rowCount_; ++r) {
        const QVariant& cell = cells_.at(qsizetype(r) * columns_ + column);
        if (cell.isNull() ? value.isNull() : (!value.isNull() && cell == value))
            return r;
    }
    return -1;
}

void TADOSQLDirect::SetConnection(const QSqlDatabase& connection) {
    if (connection.connectionName() == connection_.connectionName() &&
        connection.isValid() == connection_.isValid())
        return;
    Close();
    connection_ = connection;
}

void OpenWithIdBlocks(TADOSQLDirect& query, const QString& head, const QString& tail,
                      const std::vector<qint32>& ids, int block, const std::function<void()>& each) {
    // The ids are the program's own integers, written as numbers: a statement of a few hundred bound
    // names cost more to prepare (each name looked up among the others) than to run.
    const size_t step = size_t(std::max(block, 1));
    for (size_t from = 0; from < ids.size(); from += step) {
        const size_t to = std::min(ids.size(), from + step);
        QString statement = head;
        statement.reserve(head.size() + tail.size() + qsizetype(to - from) * 12);
        for (size_t i = from; i < to; ++i) {
            if (i > from)
                statement += QLatin1Char(',');
            statement += QString::number(ids[i]);
        }
        statement += tail;
        query.Open(statement);
        each();
    }
}

int ReserveObjectIds(QSqlDatabase& connection, int n, int typeNumber,
                     const std::function<void(int)>& inserted) {
    if (n < 0)
        throw ESQLDirectError(
            LocalizeString(QStringLiteral("Число резервируемых идентификаторов отрицательно: %1")).arg(n));
    try {
        return platform::sql::reserveIds(connection, n, typeNumber, inserted);
    } catch (const platform::sql::SqlError& e) {
        if (e.reason() == platform::sql::SqlError::Reason::NoCounter)
            throw ESQLDirectError(LocalizeString(
                QStringLiteral("Таблица BOLD_ID должна содержать одну строку со счётчиком идентификаторов")));
        throw ESQLDirectError(e.message(), e.statement(), e.nativeCode());
    }
}

const osys::ClassInfo* GetSystemClassType(const osys::persist::Persistence& system,
                                          const QString& expressionName) {
    if (expressionName.isEmpty())
        return nullptr;
    // The model's classes, in memory: nothing here reads the database.
    const osys::Model& model = system.space().model();
    for (const osys::ClassInfo* c : model.classes())
        if (c->expressionName() == expressionName)
            return c;
    for (const osys::ClassInfo* c : model.classes())
        if (c->expressionName().compare(expressionName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}
