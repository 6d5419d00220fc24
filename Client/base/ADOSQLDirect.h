#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

class QSqlQuery;
namespace osys {
struct ClassInfo;
namespace persist {
class Persistence;
}
} // namespace osys

// A statement the database refused, raised where errors propagate to the caller.
class ESQLDirectError : public std::runtime_error {
public:
    ESQLDirectError(const QString& message, const QString& statement = {}, const QString& nativeCode = {})
        : std::runtime_error(message.toStdString()), message_(message), statement_(statement),
          nativeCode_(nativeCode) {}
    const QString& Message() const { return message_; }
    const QString& Statement() const { return statement_; }
    // The engine's own error code (SQLite result code, Firebird SQL code), empty when there is none.
    const QString& NativeCode() const { return nativeCode_; }

private:
    QString message_;
    QString statement_;
    QString nativeCode_;
};

// One parameter of a statement: written ":NAME" in the statement, its value converted to the data type
// (a TADOFieldType). The size is the engine's business here and is not passed on.
struct TADOParamDesc {
    QString Name;
    int DataType = 0;
    int Size = 0;
};

// Binds the values (in the order of the descriptions) to the prepared query. A value that cannot be
// converted to its parameter's type is bound as a typed null.
void BindADOParams(QSqlQuery& query, const QList<TADOParamDesc>& params, const QVariantList& values);

// Runs a query on a connection and keeps all its rows in memory, so callers read them by row and column
// after the database cursor is gone.
class TADOSQLDirect {
public:
    explicit TADOSQLDirect(const QSqlDatabase& connection);
    virtual ~TADOSQLDirect();
    TADOSQLDirect(const TADOSQLDirect&) = delete;
    TADOSQLDirect& operator=(const TADOSQLDirect&) = delete;

    // Runs the statement with bound parameters and fetches every row. Raises ESQLDirectError.
    void OpenWithParams(const QString& statement, const QList<TADOParamDesc>& params,
                        const QVariantList& values);
    void Open(const QString& statement);
    void Close();
    // Runs the statement and hands the first column of every row, as an integer (0 for NULL), to each
    // as it is read, keeping no rows: for reads of many ids. The rows held stay as they were. Raises
    // ESQLDirectError.
    void ReadInts(const QString& statement, const std::function<void(qint32)>& each) const;

    int RecordCount() const { return rowCount_; }
    // The statement of the rows held, when it was opened without parameters (empty otherwise): a
    // reader of many objects lets the server join it to their tables instead of sending their ids back.
    const QString& OpenStatement() const { return statement_; }
    int ColumnCount() const { return columns_; }
    // An invalid variant outside the rows and columns; a null of the column's type for a NULL.
    QVariant GetValue(int row, int column) const;
    // 0 when the value is NULL or not a number.
    int GetInt(int row, int column) const;
    // Empty for a NULL.
    QString GetString(int row, int column) const;
    // The first row whose value in the column equals the value; -1 when none does.
    int Locate(int column, const QVariant& value) const;

    QSqlDatabase GetConnection() const { return connection_; }
    void SetConnection(const QSqlDatabase& connection);
    // Told of every statement before it runs (none at creation).
    void SetStatementObserver(std::function<void(const QString&)> observer) {
        observer_ = std::move(observer);
    }

private:
    QSqlQuery Run(const QString& statement, const QList<TADOParamDesc>& params,
                  const QVariantList& values) const;
    // Reads a statement straight from SQLite; false for another engine or a statement left to Qt's
    // driver.
    bool OpenSQLiteRows(const QString& statement, const QList<TADOParamDesc>& params,
                        const QVariantList& values);

    QSqlDatabase connection_;
    std::function<void(const QString&)> observer_;
    QString statement_;
    QVariantList cells_; // row after row, columns_ values each: one allocation for the whole result
    int rowCount_ = 0;
    int columns_ = 0;
};

// Opens head + "id,id,..." + tail once per block of at most `block` ids, the block's ids written as
// integers, and calls each after every block while its rows are held.
void OpenWithIdBlocks(TADOSQLDirect& query, const QString& head, const QString& tail,
                      const std::vector<qint32>& ids, int block, const std::function<void()>& each);

// Reserves n consecutive object ids from the counter in BOLD_ID and, unless the type is -1, inserts a
// BOLD_OBJECT row of that type for each (bound values); inserted hears the number of rows written after
// each one. Returns the first id. The counter is raised before it is read, so two sessions never get
// the same ids; inside the caller's transaction this is part of it, otherwise it runs in a short
// transaction of its own, retried when a concurrent reservation conflicts. Raises ESQLDirectError.
int ReserveObjectIds(QSqlDatabase& connection, int n, int typeNumber,
                     const std::function<void(int inserted)>& inserted = {});

// The model class of the object system whose expression name is given (exact spelling first, then
// ignoring case); none for an unknown name.
const osys::ClassInfo* GetSystemClassType(const osys::persist::Persistence& system,
                                          const QString& expressionName);
