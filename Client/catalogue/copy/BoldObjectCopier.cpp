/*
 * Duplicates a sortament by INSERT statements on its tables and can delete such a duplicate again.
 * CopySortament writes the sortament row, then its typo-size rows, then their property values,
 * numbering each group from a reserved run of identities, so a row's new identity follows from its
 * position in the read. CopyTransaction and IndicatorRun tie rollback and progress to scope, which
 * lets the steps between them simply throw. After the commit the written identities are kept in
 * written_, the object system is told of them and the new object is loaded. TakeBack takes such a
 * set of identities and works through the tables in the opposite order.
 */
#include "Client/catalogue/copy/BoldObjectCopier.h"

#include "Client/base/Localization.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SqlDialect.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QHash>
#include <QSqlError>

namespace {

// Up to this many rows the object space is told the rows one by one (it reads the new ones at once);
// beyond, it is told the table, so that a long list is not loaded as objects by the copy itself.
// The columns of a value row the copy reads: its identity, then what is copied, in insert order.
constexpr char kValueColumns[] =
    "BOLD_ID,BU_ORIGIN,BU_MIN,BU_MAX,FORMATTYPE,TEXTVALUE,ENUMITEM,PROPDEF,OPTIONS,CONTEXT";

// The limit is inclusive, and TellSpace applies it to the PROPVALUE rows of a copy; the other
// tables are told by ids whatever their number.
constexpr size_t kDirectWriteByIds = 4 * osys::persist::Persistence::kBlockSize;

// The database identity of a linked object; -1 for none. An object never saved has no row to copy
// or refer to.
int StoredId(const osys::Object* object) {
    // The -1 goes straight into the link column of the new row, so an absent link and a link the
    // flags leave out are stored alike.
    if (!object)
        return -1;
    // Zero counts as unsaved, like a negative id. CopySortament resolves its ids before it opens
    // the transaction, so this throw has nothing to roll back.
    if (object->id() <= 0)
        throw ESQLDirectError(LocalizeString(QStringLiteral("Копируемый объект не сохранён в базе данных")));
    return object->id();
}

// Finishes the indicator's run when the copy raises in the middle of it.
class IndicatorRun {
public:
    IndicatorRun(TCustomProgressIndicator* indicator, int count, const QString& caption)
        : indicator_(indicator) {
        // A null indicator is allowed and turns the whole run into no-ops, so the copy loops need
        // no test of their own.
        if (indicator_)
            indicator_->Start(count, caption);
    }
    ~IndicatorRun() {
        if (indicator_)
            indicator_->Finish();
    }
    void Step(int position) {
        if (indicator_)
            indicator_->Step(position);
    }

private:
    TCustomProgressIndicator* indicator_;
};

// The connection's transaction for one copy: rolled back unless committed.
class CopyTransaction {
public:
    explicit CopyTransaction(QSqlDatabase db) : db_(std::move(db)) {
        // When this throws, the object was never constructed and its destructor does not run, so
        // no rollback is tried on a transaction that did not begin.
        if (!db_.transaction())
            throw ESQLDirectError(db_.lastError().text(), QStringLiteral("BEGIN"),
                                  db_.lastError().nativeErrorCode());
    }
    ~CopyTransaction() {
        if (open_)
            db_.rollback();
    }
    void Commit() {
        // open_ is cleared after a successful commit only; a refused commit leaves it set and the
        // destructor still rolls back.
        if (!db_.commit())
            throw ESQLDirectError(db_.lastError().text(), QStringLiteral("COMMIT"),
                                  db_.lastError().nativeErrorCode());
        open_ = false;
    }

private:
    // A QSqlDatabase copy is a handle on the same connection, so statements run through other
    // handles of that connection belong to this transaction too.
    QSqlDatabase db_;
    bool open_ = true;
};

void TellSpace(osys::persist::Persistence& system, const QString& table, const std::vector<qint32>& ids) {
    if (ids.empty())
        return;
    if (ids.size() <= kDirectWriteByIds)
        system.directWrite(table, ids);
    else
        system.directWrite(table);
}

} // namespace

// The base is built from references taken out of space, so space must not be null.
TBoldObjectCopier::TBoldObjectCopier(TObjectSpace* space, TCustomProgressIndicator* indicator)
    : TBoldADOSQLDirect(*space->SystemPersistence(), space->Connection()), space_(space) {
    SetIndicator(indicator);
}

TBoldObjectCopier::~TBoldObjectCopier() = default;

// The text is used only while the slot is empty; a filled slot returns its query and ignores
// statement. Each slot must therefore serve one statement text. The slot is filled after prepare
// has succeeded, so a refused prepare leaves it empty and a later call tries again.
QSqlQuery& TBoldObjectCopier::Prepared(std::unique_ptr<QSqlQuery>& slot, const QString& statement) {
    if (!slot) {
        auto query = std::make_unique<QSqlQuery>(GetConnection());
        query->setForwardOnly(true);
        System().notifyStatement(statement);
        if (!query->prepare(statement))
            throw ESQLDirectError(query->lastError().text(), statement, query->lastError().nativeErrorCode());
        slot = std::move(query);
    }
    return *slot;
}

void TBoldObjectCopier::Execute(QSqlQuery& query) {
    try {
        // The switch is asked with the prepared text before the database sees the statement, and
        // its refusal is turned into ESQLDirectError, so callers meet one exception type for both
        // kinds of failure.
        osys::persist::faults::check(query.lastQuery());
    } catch (const osys::persist::PersistenceError& e) {
        throw ESQLDirectError(e.message(), query.lastQuery(), e.nativeCode());
    }
    if (!query.exec())
        throw ESQLDirectError(query.lastError().text(), query.lastQuery(),
                              query.lastError().nativeErrorCode());
}

// The answer is the first identity of the run; callers number their rows from it upwards. With n =
// 3 and an answer of 200 the rows become 200, 201 and 202.
int TBoldObjectCopier::Reserve(int typeNumber, const QString& caption, int n) {
    try {
        osys::persist::faults::check(QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID+?"));
    } catch (const osys::persist::PersistenceError& e) {
        throw ESQLDirectError(e.message(), e.statement(), e.nativeCode());
    }
    return ReserveIds(typeNumber, true, caption, n);
}

TSortament* TBoldObjectCopier::CopySortament(TSortament* source, int flags) {
    // Cleared before anything can fail, so after a null source or an exception Written() does not
    // show the rows of an earlier copy.
    written_ = {};
    if (!source)
        return nullptr;
    const int sourceId = StoredId(source);
    // With flags = 5 (cfTypoSizes and cfShape) the shape keeps its id while document and
    // processing become -1. A link that is not asked for is not checked either, so an unsaved
    // document matters only with cfDocument.
    const int document = flags & cfDocument ? StoredId(source->GetGost_SORT()) : -1;
    const int shape = flags & cfShape ? StoredId(source->GetShape()) : -1;
    const int processing = flags & cfProcessing ? StoredId(source->GetProcessing()) : -1;
    const int parent = StoredId(source->GetPartOf());

    std::vector<qint32> sizeIds, valueIds;
    int newId = 0;
    {
        // Declared first in the block and so destroyed last: when a step throws, the local
        // statements below are released before the rollback runs.
        CopyTransaction transaction(GetConnection());
        // 1 to 3: the sortament row.
        newId = Reserve(kSortamentType, QString(), 1);
        const QList<TADOParamDesc> sortamentParams = {
            {QStringLiteral("BOLD_ID"), ftInteger},     {QStringLiteral("BOLD_TYPE"), ftInteger},
            {QStringLiteral("OBJECTID"), ftString, 40}, {QStringLiteral("NAME"), ftString, 255},
            {QStringLiteral("PROCESSING"), ftInteger},  {QStringLiteral("SHAPE"), ftInteger},
            {QStringLiteral("GOST_SORT"), ftInteger},   {QStringLiteral("OPTIONS"), ftInteger},
            {QStringLiteral("PARTOF"), ftInteger}};
        std::unique_ptr<QSqlQuery> sortamentInsert;
        QSqlQuery& insert = Prepared(
            sortamentInsert,
            QStringLiteral(
                "INSERT INTO SORTAMENT (BOLD_ID,BOLD_TYPE,OBJECTID,NAME,PROCESSING,SHAPE,GOST_SORT,OPTIONS,"
                "PARTOF) VALUES(:BOLD_ID,:BOLD_TYPE,:OBJECTID,:NAME,:PROCESSING,:SHAPE,:GOST_SORT,"
                ":OPTIONS,:PARTOF)"));
        // Values pair with sortamentParams by position, so both lists must change together.
        // OBJECTID gets a new name from CreateGUIDName; the source's is not carried over.
        BindADOParams(insert, sortamentParams,
                      {newId, kSortamentType, CreateGUIDName(), source->GetName(), processing, shape,
                       document, source->GetOptions(), parent});
        Execute(insert);

        // 4: the saved typo-size rows, each with exactly its own values (the rows read are the rows
        // copied, so no row is written from values that were never fetched).
        if (flags & cfTypoSizes) {
            // The rows stay held in this copier and are read by index: 0 identity, 1 ITEMVALUE, 2
            // OPTIONS, 3 ITEMKEY, 4 HIDDEN. Ordering by BOLD_ID gives the copies ascending
            // identities in the order of their sources.
            OpenWithParams(
                QStringLiteral("SELECT BOLD_ID,ITEMVALUE,OPTIONS,ITEMKEY,HIDDEN FROM TYPOSIZEVALUE "
                               "WHERE SORTAMENT=:SORTAMENT ORDER BY BOLD_ID"),
                {{QStringLiteral("SORTAMENT"), ftInteger}}, {sourceId});
            const int n = RecordCount();
            const int first =
                Reserve(kTypoSizeValueType, LocalizeString(QStringLiteral("Создание типоразмеров")), n);
            const QList<TADOParamDesc> sizeParams = {
                {QStringLiteral("BOLD_ID"), ftInteger},       {QStringLiteral("BOLD_TYPE"), ftInteger},
                {QStringLiteral("ITEMVALUE"), ftString, 255}, {QStringLiteral("SORTAMENT"), ftInteger},
                {QStringLiteral("OPTIONS"), ftInteger},       {QStringLiteral("ITEMKEY"), ftString, 80},
                {QStringLiteral("HIDDEN"), ftString, 255}};
            std::unique_ptr<QSqlQuery> sizeInsert;
            {
                // The inner braces finish this run before the one for the values starts on the
                // same indicator.
                IndicatorRun run(GetIndicator(), n,
                                 LocalizeString(QStringLiteral("Копирование типоразмеров")));
                for (int i = 0; i < n; ++i) {
                    QSqlQuery& rows = Prepared(
                        sizeInsert,
                        QStringLiteral(
                            "INSERT INTO TYPOSIZEVALUE (BOLD_ID,BOLD_TYPE,ITEMVALUE,SORTAMENT,OPTIONS,"
                            "ITEMKEY,HIDDEN) VALUES(:BOLD_ID,:BOLD_TYPE,:ITEMVALUE,:SORTAMENT,:OPTIONS,"
                            ":ITEMKEY,:HIDDEN)"));
                    // SORTAMENT stands between ITEMVALUE and OPTIONS in the insert, which is why
                    // newId comes between columns 1 and 2 of the source row.
                    BindADOParams(rows, sizeParams,
                                  {first + i, kTypoSizeValueType, GetValue(i, 1), newId, GetValue(i, 2),
                                   GetValue(i, 3), GetValue(i, 4)});
                    Execute(rows);
                    sizeIds.push_back(first + i);
                    run.Step(i + 1);
                }
            }
            // The values of all rows in one read and one reservation, each under the copy of its own
            // row; a second copier holds them, so that the typo-size rows held here stay.
            QHash<int, int> newOwner;
            // Maps old row to new row: sources 40, 55 and 90 with first = 200 give 40 to 200, 55
            // to 201 and 90 to 202.
            for (int i = 0; i < n; ++i)
                newOwner.insert(GetInt(i, 0), first + i);
            // It shares the connection, so its inserts fall under the transaction opened above. It
            // gets no indicator because progress is reported here, through the afterRow callback.
            TBoldObjectCopier values(space_, nullptr);
            values.OpenWithParams(
                QStringLiteral("SELECT PROPHAVINGOBJECT,") + QLatin1String(kValueColumns) +
                    QStringLiteral(" FROM PROPVALUE WHERE PROPHAVINGOBJECT IN (SELECT BOLD_ID FROM "
                                   "TYPOSIZEVALUE WHERE SORTAMENT=:SORTAMENT) ORDER BY "
                                   "PROPHAVINGOBJECT,BOLD_ID"),
                {{QStringLiteral("SORTAMENT"), ftInteger}}, {sourceId});
            IndicatorRun run(GetIndicator(), n, LocalizeString(QStringLiteral("Свойства типоразмеров")));
            int ownersDone = 0;
            // Column 0 of this read is the old owner, so the value's identity is in column 1. An
            // owner missing from the map would give -1.
            const std::vector<qint32> written = values.InsertPropValues(
                1, [&values, &newOwner](int row) { return newOwner.value(values.GetInt(row, 0), -1); },
                [&values, &run, &ownersDone](int row) {
                    // Steps once per owner, on its last value row, which relies on the read being
                    // sorted by owner. Owners 40, 40, 55 step after rows 1 and 2. The end test
                    // comes first, so no row past the last is read. Typo-sizes without values
                    // cause no step, so the count can stay below n.
                    if (row + 1 == values.RecordCount() || values.GetInt(row + 1, 0) != values.GetInt(row, 0))
                        run.Step(++ownersDone);
                });
            valueIds.insert(valueIds.end(), written.begin(), written.end());
        }
        Close();
        transaction.Commit();
    }
    // Set only after the commit, so the identities kept here belong to rows that are in the
    // database.
    written_ = {{newId}, sizeIds, valueIds};

    // 5: the object space learns of the rows only once they are all in.
    osys::persist::Persistence& system = System();
    system.directWrite(QStringLiteral("SORTAMENT"), {newId});
    // The new rows by their ids whatever their number: the creation hook reads the new sortament's
    // list anyway, and telling the whole table would read again every typo-size row in memory.
    if (!sizeIds.empty())
        system.directWrite(QStringLiteral("TYPOSIZEVALUE"), sizeIds);
    TellSpace(system, QStringLiteral("PROPVALUE"), valueIds);
    auto* result = dynamic_cast<TSortament*>(GetObjectByIntID(system, newId));
    // The rows are already committed at this point: a null answer for a non-null source still
    // leaves them listed in Written().
    if (!result)
        return nullptr;
    // The row read into memory joined the sortament extent and the parent's parts (directWrite).
    result->CompleteCreate();
    return result;
}

// Replaces the rows this copier holds. It neither adds to written_ nor tells the object system, so
// the identities returned are the caller's only record of the new rows.
std::vector<qint32> TBoldObjectCopier::CopyPropValueRows(int newOwner, int sourceOwner) {
    OpenWithParams(QLatin1String("SELECT ") + QLatin1String(kValueColumns) +
                       QStringLiteral(" FROM PROPVALUE WHERE PROPHAVINGOBJECT=:OWNER ORDER BY BOLD_ID"),
                   {{QStringLiteral("OWNER"), ftInteger}}, {sourceOwner});
    return InsertPropValues(0, [newOwner](int) { return newOwner; });
}

// Expects the columns of kValueColumns in the held rows, starting at column: 0 reads the copied
// values from 1 to 9, 1 reads them from 2 to 10. A further copied column has to be added to
// kValueColumns, params, the INSERT text and the loop bound together.
std::vector<qint32> TBoldObjectCopier::InsertPropValues(int column,
                                                        const std::function<int(int row)>& ownerOf,
                                                        const std::function<void(int row)>& afterRow) {
    const int n = RecordCount();
    std::vector<qint32> written;
    if (n == 0)
        return written;
    const int first = Reserve(kPropValueType, QString(), n);
    static const QList<TADOParamDesc> params = {
        {QStringLiteral("BOLD_ID"), ftInteger},       {QStringLiteral("BOLD_TYPE"), ftInteger},
        {QStringLiteral("BU_ORIGIN"), ftFloat},       {QStringLiteral("BU_MIN"), ftFloat},
        {QStringLiteral("BU_MAX"), ftFloat},          {QStringLiteral("FORMATTYPE"), ftInteger},
        {QStringLiteral("TEXTVALUE"), ftString, 255}, {QStringLiteral("ENUMITEM"), ftInteger},
        {QStringLiteral("PROPDEF"), ftInteger},       {QStringLiteral("OPTIONS"), ftInteger},
        {QStringLiteral("CONTEXT"), ftInteger},       {QStringLiteral("PROPHAVINGOBJECT"), ftInteger}};
    // Kept in a member, so repeated calls on one copier reuse the prepared statement.
    QSqlQuery& insert = Prepared(
        propValueInsert_,
        QStringLiteral("INSERT INTO PROPVALUE "
                       "(BOLD_ID,BOLD_TYPE,BU_ORIGIN,BU_MIN,BU_MAX,FORMATTYPE,TEXTVALUE,ENUMITEM,"
                       "PROPDEF,OPTIONS,CONTEXT,PROPHAVINGOBJECT) "
                       "VALUES(:BOLD_ID,:BOLD_TYPE,:BU_ORIGIN,:BU_MIN,:BU_MAX,"
                       ":FORMATTYPE,:TEXTVALUE,:ENUMITEM,:PROPDEF,:OPTIONS,:CONTEXT,:PROPHAVINGOBJECT)"));
    written.reserve(size_t(n));
    QVariantList values;
    for (int i = 0; i < n; ++i) {
        values.clear();
        values << first + i << kPropValueType;
        // The context goes along: the value belongs to the same context as its source (the column
        // has no default an empty link could take).
        for (int c = column + 1; c <= column + 9; ++c)
            values << GetValue(i, c);
        // The owner comes last, as in params: two leading values, nine copied ones and this make
        // the twelve parameters.
        values << ownerOf(i);
        BindADOParams(insert, params, values);
        Execute(insert);
        written.push_back(first + i);
        if (afterRow)
            afterRow(i);
    }
    return written;
}

void TBoldObjectCopier::TakeBack(const TCopiedRows& rows) {
    // Only the sortament list decides: without a sortament identity nothing is removed, even if
    // the other lists hold some.
    if (rows.empty())
        return;
    // Dependent rows go first: values, then the typo-sizes that own them, then the sortament.
    const std::pair<QString, const std::vector<qint32>*> tables[] = {
        {QStringLiteral("PROPVALUE"), &rows.values},
        {QStringLiteral("TYPOSIZEVALUE"), &rows.sizes},
        {QStringLiteral("SORTAMENT"), &rows.sortament}};
    osys::persist::Persistence& system = System();
    {
        CopyTransaction transaction(GetConnection());
        for (const auto& [table, ids] : tables) {
            for (const QString& target : {table, system.mapping().objectTable()}) {
                // Keeps each IN list within kBlockSize; if that were 100, 250 identities would go
                // as 100, 100 and 50. An empty list skips the loop, so no statement with empty
                // brackets is built.
                for (size_t i = 0; i < ids->size(); i += osys::persist::Persistence::kBlockSize) {
                    const size_t n =
                        std::min<size_t>(osys::persist::Persistence::kBlockSize, ids->size() - i);
                    QStringList marks;
                    for (size_t k = 0; k < n; ++k)
                        marks << QStringLiteral("?");
                    // Built anew for each block because the number of marks depends on the block's
                    // size.
                    QSqlQuery remove(GetConnection());
                    const QString statement =
                        QStringLiteral("DELETE FROM %1 WHERE BOLD_ID IN (%2)").arg(target, marks.join(','));
                    System().notifyStatement(statement);
                    if (!remove.prepare(statement))
                        throw ESQLDirectError(remove.lastError().text(), statement,
                                              remove.lastError().nativeErrorCode());
                    for (size_t k = 0; k < n; ++k)
                        remove.addBindValue((*ids)[i + k]);
                    Execute(remove);
                }
            }
        }
        transaction.Commit();
    }
    // The rows are gone: their objects leave memory (and the lists and extents that held them).
    for (const auto& [table, ids] : tables)
        if (!ids->empty())
            system.directWrite(table, *ids);
}
