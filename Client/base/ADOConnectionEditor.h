#pragma once

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/DatabaseKind.h"
#include "Client/base/SqlDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>

class TADOConnectionEditor;
class TCustomPatch;

// What a column definition asks for: a field type (TADOFieldType), the length of a string column, and
// the index the column gets (TADOIndexKind).
struct TADOColumnDesc {
    int FieldType = ftUnknown;
    int Size = 0;
    int IndexKind = ikNone;
};

// One column of a table to create.
struct TADOFieldDef {
    QString Name;
    int FieldType = ftUnknown;
    int Size = 0;
    int IndexKind = ikNone;
};

TADOFieldDef NewFieldDef(const QString& name, const TADOColumnDesc& desc);

// One index of a table: its columns joined by ";" and its name.
struct TADOIndexInfo {
    QString Fields;
    QString Name;
};

// A schema procedure of the upgrade: a plain routine over the running patch and the schema editor.
using TEditorProc = std::function<void(TCustomPatch& patch, TADOConnectionEditor& editor)>;

// The schema procedures a structure patch runs, in its order, each with the list's editor.
class TEditorProcList {
public:
    explicit TEditorProcList(TADOConnectionEditor& editor) : editor_(editor) {}
    TADOConnectionEditor& Editor() const { return editor_; }
    void Add(TEditorProc proc) { procs_.append(std::move(proc)); }
    void Clear() { procs_.clear(); }
    int Count() const { return int(procs_.size()); }
    void Run(int index, TCustomPatch& patch) const { procs_.at(index)(patch, editor_); }

private:
    TADOConnectionEditor& editor_;
    QList<TEditorProc> procs_;
};

// What a schema change does, for a caller that takes schema changes over (the upgrade patcher).
enum class TSchemaChangeKind { Addition, Removal, Alteration };
// Runs one schema change in the caller's way: the statement, and for an addition the statement that
// removes it again. Answers whether the change was made (or noted to be made); reports refusals itself.
using TSchemaChangeRouter =
    std::function<bool(TSchemaChangeKind kind, const QString& statement, const QString& undoStatement)>;

// Runs statements and edits the schema in the dialect of the connection's database kind. A statement
// the database refuses makes the operation answer false and goes to OnError; queries raise
// ESQLDirectError instead. Table, column and index names are program identifiers: a name that is not a
// plain SQL identifier is refused before any SQL is built.
//
// Firebird cannot use a column or table in DML inside the transaction that created it, so on Firebird
// every schema change is committed at once; inside a caller's transaction that commits the caller's
// work so far and opens a new transaction in its place, and the commit sink is told (a caller that
// meant to roll its work back as one piece can no longer do so).
class TADOConnectionEditor {
public:
    explicit TADOConnectionEditor(const QSqlDatabase& connection = QSqlDatabase());
    virtual ~TADOConnectionEditor();
    TADOConnectionEditor(const TADOConnectionEditor&) = delete;
    TADOConnectionEditor& operator=(const TADOConnectionEditor&) = delete;

    TDatabaseKind DatabaseKind() const { return dialect_.Kind(); }
    // For an editor without a connection, whose statements are only rendered.
    void SetDatabaseKind(TDatabaseKind kind) { dialect_ = TSqlDialect(kind); }
    const TSqlDialect& Dialect() const { return dialect_; }

    QSqlDatabase GetConnection() const { return connection_; }
    // Takes the connection and, for a valid one, recognises its kind again.
    void SetConnection(const QSqlDatabase& connection);

    TEditorProcList& ProcList() { return procList_; }
    // Receives the error texts of refused statements; nothing is reported without one.
    void SetErrorSink(std::function<void(const QString&)> sink) { errorSink_ = std::move(sink); }
    // While set, takes every refusal in place of the error sink, the statement apart from its error
    // text. It may raise: the operation then ends there (a caller whose work must stop at the first
    // refusal, the upgrade).
    using RefusalHandler =
        std::function<void(const QString& sender, const QString& statement, const QString& error)>;
    void SetRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }
    const RefusalHandler& GetRefusalHandler() const { return refusalHandler_; }
    // Asked before each statement the editor runs: a text refuses the statement with that error, as the
    // database would have (a test's fault switch); empty lets it run.
    void SetStatementGate(std::function<QString(const QString& statement)> gate) { gate_ = std::move(gate); }
    // Receives the statement of each schema change that had to commit the caller's open transaction.
    void SetCommitSink(std::function<void(const QString& statement)> sink) { commitSink_ = std::move(sink); }
    // While set, every schema change goes to the router instead of running here (and is not committed
    // by the editor); an empty router restores the editor's own way.
    void SetSchemaChangeRouter(TSchemaChangeRouter router) { router_ = std::move(router); }
    // Receives every statement ExecSQLWithParams ran successfully, with its parameters.
    void SetStatementSink(std::function<void(const QString& statement, const QList<TADOParamDesc>& params,
                                             const QVariantList& values)>
                              sink) {
        statementSink_ = std::move(sink);
    }

    // Passes "sender\nstatement\nerror" to the error sink.
    virtual void OnError(const QString& sender, const QString& statement, const QString& error);
    // The columns every created table starts with; none here.
    virtual QList<TADOFieldDef> SystemColumns() const { return {}; }
    virtual QString ClassName() const { return QStringLiteral("TADOConnectionEditor"); }

    bool ExecSQLWithParams(const QString& sender, const QString& statement,
                           const QList<TADOParamDesc>& params, const QVariantList& values);
    bool ExecSQLFor(const QString& sender, const QString& statement);
    bool ExecSQL(const QString& statement);
    // The open query, positioned before its first row. Raise ESQLDirectError.
    QSqlQuery OpenWithParams(const QString& statement, const QList<TADOParamDesc>& params,
                             const QVariantList& values);
    QSqlQuery OpenSQL(const QString& statement);

    // Schema queries; names compare without regard to case, system tables and views are not tables.
    // Raise ESQLDirectError.
    bool TableExists(const QString& table);
    bool ColumnExists(const QString& table, const QString& column);
    // The column's field type (TADOFieldType), 0 when the column is missing.
    int GetColumnType(const QString& table, const QString& column);
    // The declared length of a character column; 0 for other columns and when the column is missing.
    int GetColumnSize(const QString& table, const QString& column);
    // The indexes the program can drop: not the ones that back a key constraint.
    QStringList GetIndexNames(const QString& table);
    // One entry per distinct column list; of two indexes over the same columns the later (by name) stays.
    QList<TADOIndexInfo> GetIndexes(const QString& table);
    // Whether the column alone is the table's primary key or has a unique index of its own (SQLite
    // and Firebird; false on other engines).
    bool HasUniqueKey(const QString& table, const QString& column);

    // Schema changes; false when a statement was refused (or a name was not an identifier).
    bool DropTable(const QString& table);
    // The type as SQL text ("VARCHAR(80)"). On SQLite the table is rebuilt with the new column type,
    // keeping its rows, indexes and triggers.
    bool AlterColumnType(const QString& table, const QString& column, const QString& typeText);
    bool DropIndex(const QString& table, const QString& index);
    bool DropIndexes(const QString& table);
    // Adds the column; when that succeeds, fills it from the value expression (another column's name or
    // a number; empty for none) and creates the index the description asks for.
    bool AddColumn(const QString& table, const QString& column, const QString& valueExpression,
                   const TADOColumnDesc& desc);
    // Only when the column exists: drops the indexes over this column alone, then the column.
    bool DropColumn(const QString& table, const QString& column);
    // Adds the new column filled with the old column's values, then drops the old column. The old column
    // is kept when the new one could not be added or filled.
    bool ReplaceColumn(const QString& table, const QString& oldColumn, const TADOColumnDesc& desc,
                       const QString& newColumn);
    bool CreateIndex(const QString& table, const QString& column, int flags);
    // Creates the table with SystemColumns followed by the given columns, then their indexes (the
    // indexes are tried even when the table was refused).
    bool CreateTable(const QString& table, const QList<TADOFieldDef>& defs);
    QString CreateTableStatement(const QString& table, const QList<TADOFieldDef>& defs) const;

    struct ColumnInfo {
        QString Name;
        QString DeclaredType;
        int FieldType = ftUnknown;
        int Size = 0;
    };
    // Every column of the table with its field type and size, read in one query (GetColumnType and
    // GetColumnSize read the same list for one column).
    QList<ColumnInfo> Columns(const QString& table);

private:
    bool FindColumn(const QString& table, const QString& column, ColumnInfo& info);
    // False (reported) when a name is not a plain identifier.
    bool CheckNames(const QString& operation, const QStringList& names);
    struct AddOutcome {
        bool added = false;
        bool filled = true;
        bool indexed = true;
    };
    AddOutcome AddColumnSteps(const QString& table, const QString& column, const QString& valueExpression,
                              const TADOColumnDesc& desc);
    bool ExecSchemaChange(const QString& statement, TSchemaChangeKind kind = TSchemaChangeKind::Alteration,
                          const QString& undoStatement = {});
    bool RebuildSQLiteTable(const QString& table, const QString& column, const QString& typeText);

    QSqlDatabase connection_;
    TSqlDialect dialect_;
    TEditorProcList procList_;
    std::function<void(const QString&)> errorSink_;
    RefusalHandler refusalHandler_;
    std::function<QString(const QString&)> gate_;
    std::function<void(const QString&)> commitSink_;
    TSchemaChangeRouter router_;
    std::function<void(const QString&, const QList<TADOParamDesc>&, const QVariantList&)> statementSink_;
};

// The editor of the tables the persistence layer maps: every created table starts with BOLD_ID (integer,
// unique index) and BOLD_TYPE (small integer, index).
class TBoldADOConnectionEditor : public TADOConnectionEditor {
public:
    using TADOConnectionEditor::TADOConnectionEditor;
    QList<TADOFieldDef> SystemColumns() const override;
    QString ClassName() const override { return QStringLiteral("TBoldADOConnectionEditor"); }

    // Registers a type number with its class name in BOLD_TYPE, and its table in BOLD_TABLES.
    bool RegisterTypeWithTable(int typeNumber, const QString& className, const QString& tableName);
    bool RegisterType(int typeNumber, const QString& className);
};

// Reserves n consecutive object ids from the counter in BOLD_ID and, unless the type is -1, inserts a
// BOLD_OBJECT row of that type for each. Returns the first id. The counter is advanced before it is
// read, so concurrent writers never get the same ids; outside a caller's transaction this runs in a
// transaction of its own, retried when a concurrent reservation conflicts. Raises ESQLDirectError.
int ReserveBoldIds(TADOConnectionEditor& editor, int n, int typeNumber);

// Creates a stored query (a view) in the connection's dialect. Returns the error's message, empty on
// success. committedOpenTransaction, when given, tells whether the caller's open transaction had to be
// committed with it (Firebird).
QString CreateStoredQuery(const QSqlDatabase& connection, const QString& name, const QString& queryText,
                          bool* committedOpenTransaction = nullptr);

// Commits a schema change on Firebird at once (see TADOConnectionEditor); does nothing elsewhere. True
// when that committed the caller's open transaction (a new one is open in its place).
bool CommitSchemaChange(QSqlDatabase& connection);

// SQLite keeps indexes and views in one namespace, and the mapping names an index after its table and
// column: GLUING.MATERIAL gives the index GLUING_MATERIAL, the name of a view that readers ask for by
// name. Before a view is made the index of that name gives way: it is made again under the name with
// "_I" appended. Does nothing on other engines or when no index has the name.
void MoveIndexAside(QSqlDatabase& connection, const QString& view);
