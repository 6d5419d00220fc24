/*
 * Upgrades a catalogue database in place and keeps its progress in the table VERSION, so that an
 * interrupted run can go on where it stopped. ReadVersion, ReadHash and ReadPosition tell where
 * the catalogue stands, and BuildTree lists the entries between that structure and the current
 * one. BeforeRun first brings VERSION and the type tables into the form that the later steps rely
 * on. Around each patch the hooks open, save or discard the object system, and StoreProgress
 * records the entry. AfterRun drops what is obsolete, makes the indexes and views, and only then
 * removes the position row that marks a run as unfinished.
 */
#include "Client/core/upgrade/qorADOPatches.h"

#include "Client/core/upgrade/StructureViews.h"

#include "Client/base/qorDataBase.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/upgrade/SchemaProcedures.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "Client/core/upgrade/qorPatches20.h"
#include "Client/core/upgrade/qorPatches30.h"
#include "Client/core/upgrade/qorPatches40.h"
#include "Client/core/upgrade/qorTransientSettings.h"
#include "platform/objectsystem/persist/Errors.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kVersion = QStringLiteral("VERSION");
const QString kHash = QStringLiteral("HASH");

// Runs a prepared query and turns a refusal into EPatchError carrying the statement's text, so
// callers can go on without checking a result.
void Exec(QSqlQuery& q) {
    if (!q.exec())
        throw EPatchError(q.lastQuery() + QStringLiteral(": ") + q.lastError().text());
}

void ExecText(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EPatchError(sql + QStringLiteral(": ") + q.lastError().text());
}

// A transaction of its own on the connection: committed by Commit, rolled back otherwise.
class Transaction {
public:
    // QSqlDatabase is a handle, so the copy works on the caller's own connection. When the start
    // is refused the constructor throws and the destructor does not run, so nothing is rolled back
    // that was never begun.
    explicit Transaction(QSqlDatabase db) : db_(std::move(db)) {
        if (!db_.transaction())
            throw EPatchError(db_.lastError().text());
    }
    ~Transaction() {
        if (!done_)
            db_.rollback();
    }
    void Commit() {
        // A refused commit leaves done_ false, so the destructor still rolls back while the
        // exception travels out.
        if (!db_.commit())
            throw TransactionEndedError(db_.lastError().text());
        done_ = true;
    }

private:
    QSqlDatabase db_;
    bool done_ = false;
};

// QSqlRecord compares field names without regard to case, so it does not matter in which case the
// database reports them.
bool HasField(const QSqlRecord& record, const QString& name) {
    return record.indexOf(name) >= 0;
}

// Anything that is not a number gives 0, which the identity lookup also uses for "not found".
int ToInt(const QVariant& v) {
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

// A missing SUBNUM counts as 0: a row with only NUM 20 still gives "2.0", but one with only NUM 13
// gives "Unknown", because 1.3.3 needs SUBNUM 3.
QString LegacyLabelOf(const QSqlRecord& record) {
    if (!HasField(record, QStringLiteral("NUM")))
        return QStringLiteral("Unknown");
    return LegacyVersionLabel(
        ToInt(record.value(QStringLiteral("NUM"))),
        HasField(record, QStringLiteral("SUBNUM")) ? ToInt(record.value(QStringLiteral("SUBNUM"))) : 0);
}

} // namespace

// SUBNUM matters only for 13: 13/3 gives "1.3.3" and 13/2 "Unknown", while 21 gives "2.0" with any
// SUBNUM. The two known labels must stay equal to node labels in BuildTree; "Unknown" matches no
// node, and so the version is reported as unreadable there.
QString LegacyVersionLabel(int num, int subNum) {
    if (num == 13 && subNum == 3)
        return QStringLiteral("1.3.3");
    if (num == 20 || num == 21)
        return QStringLiteral("2.0");
    return QStringLiteral("Unknown");
}

// --- patches ---

TqorADOConnectionPatch::TqorADOConnectionPatch(TPatchProxy& proxy) : TADOConnectionPatch(proxy) {
    ReplaceEditor(std::make_unique<TBoldADOConnectionEditor>());
}

// Null when the patch runs under a patcher of another class, so callers have to check, as
// GetObjectSpace does.
TqorPatcher* TqorADOConnectionPatch::GetQorPatcher() const {
    return dynamic_cast<TqorPatcher*>(GetPatcher());
}

IPatcherObjectSpace* TqorADOConnectionPatch::GetObjectSpace() const {
    TqorPatcher* patcher = GetQorPatcher();
    return patcher ? patcher->ObjectSpace() : nullptr;
}

// The leading :: in the call is needed: the member of the same name would otherwise hide the free
// function that does the work.
void TqorADOConnectionPatch::AddStandardColumns(const QString& table) {
    ::AddStandardColumns(Editor(), table);
}

// --- the patcher ---

TqorPatcher::TqorPatcher() : TADOConnectionPatcher(QStringLiteral("qorPatcher")) {}

QString TqorPatcher::GetCaption() const {
    return QStringLiteral("Обновление базы данных до текущей версии");
}

// The pointer is kept but not owned, and the object space must outlive its use here. With null the
// patcher keeps the connection it had, and with-system patches run without an object system being
// opened.
void TqorPatcher::SetObjectSpace(IPatcherObjectSpace* space) {
    space_ = space;
    if (space_)
        SetConnection(space_->Connection());
}

// Looks for the row whose ID is VERSION and falls back to the legacy label. This also covers a
// conversion cut off after the new columns were added: a row with NUM 13, SUBNUM 3 and an empty ID
// matches nothing and still gives "1.3.3". Only a refused query sets the unreadable flag here; a
// label without a node is flagged later by BuildTree.
QString TqorPatcher::ReadVersion() {
    QString version = QStringLiteral("Unknown");
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM VERSION"))) {
        SetVersionUnreadable(true);
        return version;
    }
    // A table of the older layout has no ID column: its label comes from NUM and SUBNUM of its first
    // row (ConvertLegacyVersion turns it into the current layout at the start of the run).
    const bool hasId = HasField(q.record(), QStringLiteral("ID"));
    bool first = true;
    QString legacy = QStringLiteral("Unknown");
    while (q.next()) {
        const QSqlRecord r = q.record();
        if (first)
            legacy = LegacyLabelOf(r);
        first = false;
        if (hasId && r.value(QStringLiteral("ID")).toString().compare(kVersion, Qt::CaseInsensitive) == 0)
            return r.value(QStringLiteral("DATA")).toString();
    }
    return legacy;
}

// Gives the class name that StoreProgress wrote last. A table without an ID column is the older
// layout and no error: it has no recorded patch yet, so the result is a null string and the
// version stays readable.
QString TqorPatcher::ReadHash() {
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM VERSION"))) {
        SetVersionUnreadable(true);
        return {};
    }
    if (!HasField(q.record(), QStringLiteral("ID")))
        return {};
    while (q.next()) {
        if (q.value(QStringLiteral("ID")).toString().compare(kHash, Qt::CaseInsensitive) == 0)
            return q.value(QStringLiteral("DATA")).toString();
    }
    return {};
}

// Every failure gives -1: a refused query, as on the older layout without ID and DATA, a missing
// row or text that is no number. The unreadable flag is left alone, because a catalogue without a
// position row is the normal finished state.
int TqorPatcher::ReadPosition() {
    QSqlQuery q(Connection());
    q.prepare(QStringLiteral("SELECT DATA FROM VERSION WHERE ID = ?"));
    q.addBindValue(PositionId());
    if (!q.exec() || !q.next())
        return -1;
    bool ok = false;
    const int position = q.value(0).toString().toInt(&ok);
    return ok ? position : -1;
}

// AfterRun deletes the position row as its last statement. If the row is still there with no patch
// left to execute, the closing phase failed or was cut off and has to be repeated.
bool TqorPatcher::AfterRunPending() {
    return ExecuteList().isEmpty() && ReadPosition() >= 0;
}

void TqorPatcher::WriteRow(const QString& id, const QString& data) {
    // The row is found without regard to case, as the program always did; then updated by its own ID.
    QString storedId;
    {
        // The block ends this query before the same connection is used for the write below.
        QSqlQuery q(Connection());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT ID FROM VERSION")))
            throw EPatchError(q.lastError().text());
        while (q.next()) {
            if (q.value(0).toString().compare(id, Qt::CaseInsensitive) == 0) {
                storedId = q.value(0).toString();
                break;
            }
        }
    }
    QSqlQuery q(Connection());
    // The update uses the spelling found in the table. With a stored ID of "Version" and an id of
    // "VERSION", a WHERE on the passed text could miss the row in a database that compares case,
    // and no error would tell of it.
    if (!storedId.isNull()) {
        q.prepare(QStringLiteral("UPDATE VERSION SET DATA=? WHERE ID=?"));
        q.addBindValue(data);
        q.addBindValue(storedId);
    } else {
        q.prepare(QStringLiteral("INSERT INTO VERSION(ID,DATA) VALUES(?,?)"));
        q.addBindValue(id);
        q.addBindValue(data);
    }
    Exec(q);
}

// Writes the class name, the node label and the index in the flattened tree.
// TDescriptionOwnerIDPatch, for instance, stands twice under 4.0, and only the index tells the two
// entries apart. The index holds only for a tree with the same entries before it, so an entry
// inserted earlier in BuildTree shifts the numbers of those that follow.
void TqorPatcher::StoreProgress(TCustomPatch& patch) {
    WriteRow(kHash, patch.ClassName());
    TPatchVersion* node = patch.GetVersionNode();
    WriteRow(kVersion, node ? node->Label() : QString());
    // The entry itself: a class may stand twice under one node, and a name alone would resume after
    // its first entry.
    WriteRow(PositionId(), QString::number(FlatList().indexOf(&patch.Proxy())));
}

// The flag is set only after OpenSystem has returned. If opening throws, RollbackPatch finds it
// false and does not try to discard or close a system that never opened.
void TqorPatcher::BeforePatch(TCustomPatch& patch) {
    TADOConnectionPatcher::BeforePatch(patch);
    if (dynamic_cast<TqorWithSystemADOConnectionPatch*>(&patch) && space_) {
        space_->OpenSystem();
        systemOpen_ = true;
    }
}

// For a with-system patch the order is save, commit, close. The save writes inside the patcher's
// transaction, so the objects, the SQL of the patch and its progress rows stand or fall together.
// When the save raises, the system is left open and systemOpen_ true, which is what RollbackPatch
// needs to discard the changes.
void TqorPatcher::CommitPatch(TCustomPatch& patch) {
    if (systemOpen_ && dynamic_cast<TqorWithSystemADOConnectionPatch*>(&patch)) {
        ShowStatus(QStringLiteral("Сохранение изменений"));
        try {
            space_->SaveSystem();
        } catch (const osys::persist::SaveError& e) {
            ShowStatus({});
            // A statement of the save refused fails the step as its own statements' refusals do, told in
            // the same words.
            if (e.reason() == osys::persist::SaveError::Reason::Database && !e.statement().isEmpty())
                throw EPatchRefusal(e.statement(), e.message());
            // Other save errors go on unchanged, with their own type and reason.
            throw;
        } catch (...) {
            ShowStatus({});
            throw;
        }
        ShowStatus({});
        // Closing waits for the commit: if the commit throws, systemOpen_ is still true and
        // RollbackPatch can discard the objects.
        TADOConnectionPatcher::CommitPatch(patch);
        CloseSystemQuietly();
        return;
    }
    TADOConnectionPatcher::CommitPatch(patch);
}

// The unsaved objects are discarded and the system closed before the base class rolls back. For a
// plain SQL patch systemOpen_ is false and only the base class acts.
void TqorPatcher::RollbackPatch(TCustomPatch& patch) {
    if (systemOpen_) {
        // Nothing of a failed patch may reach the database when the system is closed later.
        space_->DiscardSystem();
        CloseSystemQuietly();
    }
    TADOConnectionPatcher::RollbackPatch(patch);
}

// The flag is cleared first, so a CloseSystem that throws is not called a second time by a later
// rollback. Callers must have seen systemOpen_ true, which also guarantees that space_ is set.
void TqorPatcher::CloseSystemQuietly() {
    systemOpen_ = false;
    space_->CloseSystem();
}

// Empties both tables and fills them from the type registry. The single transaction keeps the old
// rows if any insert is refused. DropObsoleteSchema later deletes the objects whose type is not
// listed in BOLD_TYPE, so a type missing from the registry costs its objects their BOLD_OBJECT
// rows.
void TqorPatcher::ResetTypeTables(const QSqlDatabase& connection) {
    Transaction tx(connection);
    ExecText(connection, QStringLiteral("DELETE FROM BOLD_TYPE"));
    ExecText(connection, QStringLiteral("DELETE FROM BOLD_TABLES"));
    QSqlQuery type(connection);
    type.prepare(QStringLiteral("INSERT INTO BOLD_TYPE(BOLD_TYPE, CLASSNAME) VALUES(?,?)"));
    QSqlQuery table(connection);
    table.prepare(QStringLiteral("INSERT INTO BOLD_TABLES(TABLENAME) VALUES(?)"));
    const TqorDataBase& types = QorDataBase();
    for (int i = 0; i < types.Count(); ++i) {
        const TqorType& t = types.Get(i);
        // Both statements are prepared once and run for many types; after each execution Qt starts
        // the positional bindings again at the first placeholder.
        type.addBindValue(t.TypeNumber);
        type.addBindValue(t.ClassName);
        Exec(type);
        // A type without a table of its own is entered in BOLD_TYPE only.
        if (!t.TableName.isEmpty()) {
            table.addBindValue(t.TableName);
            Exec(table);
        }
    }
    tx.Commit();
}

// Turns a row such as NUM 20 into the single row VERSION / "2.0". The steps run in the order add
// columns, rewrite rows, drop columns, so that at each point either NUM and SUBNUM or the new row
// still gives the label.
void TqorPatcher::ConvertLegacyVersion(const QSqlDatabase& connection) {
    TBoldADOConnectionEditor editor(connection);
    const QStringList legacyColumns = {QStringLiteral("BOLD_ID"), QStringLiteral("BOLD_TYPE"),
                                       QStringLiteral("NUM"), QStringLiteral("SUBNUM")};
    if (!editor.TableExists(kVersion))
        return;
    // One remaining legacy column is enough to count as legacy. A call cut off while dropping
    // columns is thus taken up again, although some of them are already gone.
    bool legacy = false;
    for (const QString& column : legacyColumns)
        legacy = legacy || editor.ColumnExists(kVersion, column);
    if (!legacy)
        return; // the current layout
    // 1. The new columns. Until the rows are rewritten ReadVersion still reads NUM and SUBNUM.
    const TADOColumnDesc text{ftString, 255, ikNone};
    if (!editor.ColumnExists(kVersion, QStringLiteral("ID")))
        editor.AddColumn(kVersion, QStringLiteral("ID"), {}, text);
    if (!editor.ColumnExists(kVersion, QStringLiteral("DATA")))
        editor.AddColumn(kVersion, QStringLiteral("DATA"), {}, text);
    // The presence of the columns is what counts, and it is checked before the old rows are
    // deleted below.
    if (!editor.ColumnExists(kVersion, QStringLiteral("ID")) ||
        !editor.ColumnExists(kVersion, QStringLiteral("DATA")))
        throw EPatchError(QStringLiteral("Не удается преобразовать таблицу VERSION"));
    // 2. The rows, in one transaction; skipped when an earlier call wrote them already.
    bool written = false;
    QString label = QStringLiteral("Unknown");
    {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM VERSION")))
            throw EPatchError(q.lastError().text());
        bool first = true;
        while (q.next()) {
            const QSqlRecord r = q.record();
            if (r.value(QStringLiteral("ID")).toString().compare(kVersion, Qt::CaseInsensitive) == 0)
                written = true;
            if (first)
                label = LegacyLabelOf(r);
            first = false;
        }
    }
    // Without this check a repeated call would destroy the label: the row written earlier has no
    // NUM value, or the column is already dropped, and LegacyLabelOf would give "Unknown" for it.
    if (!written) {
        // Deleting and inserting in one transaction means that an interruption leaves the old
        // rows, from which the label can be read again.
        Transaction tx(connection);
        ExecText(connection, QStringLiteral("DELETE FROM VERSION"));
        QSqlQuery q(connection);
        q.prepare(QStringLiteral("INSERT INTO VERSION(ID,DATA) VALUES(?,?)"));
        q.addBindValue(kVersion);
        q.addBindValue(label);
        Exec(q);
        tx.Commit();
    }
    // 3. The old columns; the label is in the rows now.
    for (const QString& column : legacyColumns)
        editor.DropColumn(kVersion, column);
}

// Runs after the patches because some of them still read what is dropped here; T40AdminPatch, for
// one, copies ADMCATEGORY and ADMCATEGORYGROUP. AfterRun may be repeated after a failure, so each
// step must also cope with a schema it has already cut down.
void TqorPatcher::DropObsoleteSchema(const QSqlDatabase& connection) {
    TBoldADOConnectionEditor editor(connection);
    for (const char* table : {"BOLD_MEMBER_INFOLINK",
                              "BOLD_MEMBERMAPPING",
                              "BOLD_R_CLSMAP",
                              "BOLD_W_CLSMAP",
                              "ADMFILTER",
                              "ADMFILTERCATEGORY",
                              "ADMACTION",
                              "ADMACTIONGROUP",
                              "ADMROLE",
                              "ADMROLEGROUP",
                              "ADMUSER",
                              "ADMUSERGROUP",
                              "CNPROPHAVINGPROXY",
                              "GOST_MAT",
                              "GOST_PROC",
                              "GOST_SORT",
                              "GOST_TU",
                              "PROCESSING",
                              "SHAPE",
                              "PROPERTIES",
                              "ROLEACTION",
                              "ROLECATEGORY",
                              "ROLEUSER"})
        editor.DropTable(QString::fromLatin1(table));
    // The left join keeps the objects without a matching type row: an object of type 999 that
    // BOLD_TYPE does not list joins to NULL and is deleted. This depends on ResetTypeTables having
    // refilled BOLD_TYPE in BeforeRun.
    if (!editor.ExecSQL(QStringLiteral(
            "DELETE FROM BOLD_OBJECT WHERE BOLD_ID IN (SELECT BOLD_OBJECT.BOLD_ID FROM BOLD_OBJECT LEFT JOIN "
            "BOLD_TYPE ON BOLD_OBJECT.BOLD_TYPE=BOLD_TYPE.BOLD_TYPE WHERE BOLD_TYPE.BOLD_TYPE IS NULL)")))
        throw EPatchError(QStringLiteral("Не удается удалить объекты устаревших типов"));
    static const std::pair<const char*, const char*> columns[] = {
        {"CLASSIFICATIONNODE", "STATUS"},
        {"CLASSIFICATIONNODE", "CNTWITHPROTOTYPE"},
        {"CLASSIFICATIONNODE", "CNTWITHOUTPROTOTYPE"},
        {"PROPVALUE", "PROPERTIES"},
        {"PROPDEFDOMAIN", "PROPHAVINGOBJECT"},
        {"PROPDEFDOMAIN", "OPTIONS"},
        {"ABSCATEGORYOBJECT", "STATUS"},
        {"ACCESSCATEGORY", "STATUS"},
        {"FIELDDEF", "DESCRIPTION"},
        {"CODIFICATIONTEMPLATEITEM", "STATUS"},
        {"CLASSIFICATIONLEAF", "ROOTKEY"},
        {"CLASSIFICATIONNODE", "ROOTKEY"},
        {"EXTERNALPROPDEFCATEGORY", "ROOTKEY"},
        {"EXTERNALENUM", "ROOTKEY"},
        {"EXTERNALPROP", "ROOTKEY"},
        {"EXTERNALPROPDEF", "ROOTKEY"}};
    for (const auto& [table, column] : columns) {
        if (editor.TableExists(QString::fromLatin1(table)))
            editor.DropColumn(QString::fromLatin1(table), QString::fromLatin1(column));
    }
    for (const char* table :
         {"ADMCATEGORY", "ADMCATEGORYGROUP", "CLASSIFICATION", "CODIFICATIONTSV", "ARTICLE"})
        editor.DropTable(QString::fromLatin1(table));
}

// The conversion has to come before the first patch, since StoreProgress writes to the columns ID
// and DATA, which the older layout lacks.
void TqorPatcher::BeforeRun() {
    TADOConnectionPatcher::BeforeRun();
    ConvertLegacyVersion(Connection());
    ResetTypeTables(Connection());
    // The multi-user service stays off for the whole run.
    TqorSocketClient* client = QorSocketClient();
    // Reminders and automatic reconnection go off before the client itself, so neither is still on
    // when it is deactivated. AfterRun does not turn them on again.
    client->SetRemind(false);
    client->SetAutoReconnect(false);
    client->SetActive(false);
}

// Each failure leaves by an exception before the final DELETE. The position row then survives,
// AfterRunPending reports true and the whole phase is repeated, so its steps must bear being run
// more than once.
void TqorPatcher::AfterRun() {
    ShowStatus(QStringLiteral("Фиксация изменений"));
    try {
        DropObsoleteSchema(Connection());
    } catch (...) {
        ShowStatus({});
        throw;
    }
    // The indexes of the current structure (the unique keys among them) are part of it: one the
    // database refuses fails the run, and the phase stays recorded for the next.
    QSqlDatabase connection = Connection();
    const QStringList refused = EnsureMappedIndexes(connection);
    // So are the stored queries the program reads: a start that may not write the catalogue (the next
    // one after an installer's upgrade, often) cannot make them, and its lists would not read.
    const QStringList views = refused.isEmpty() ? EnsureCurrentViews(connection) : QStringList{};
    ShowStatus({});
    // Each refused name goes to the trace and the exception carries only the count: two refused
    // indexes give two trace lines and one error ending in 2. The views are not tried in that
    // case.
    for (const QString& index : refused)
        Trace(QStringLiteral("Индекс не создан: %1").arg(index));
    if (!refused.isEmpty())
        throw EPatchError(QStringLiteral("Индексы каталога не созданы: %1").arg(refused.size()));
    for (const QString& view : views)
        Trace(QStringLiteral("Представление не создано: %1").arg(view));
    if (!views.isEmpty())
        throw EPatchError(QStringLiteral("Представления каталога не созданы: %1").arg(views.size()));
    // The run is complete only now: without the position row a later connect finds nothing to do.
    QSqlQuery q(Connection());
    // Only the position goes. The VERSION and HASH rows stay, since a later connect reads the
    // label and the last patch from them.
    q.prepare(QStringLiteral("DELETE FROM VERSION WHERE ID = ?"));
    q.addBindValue(PositionId());
    Exec(q);
}

// The nodes run from the oldest structure to the newest, and the order of entries within a node
// matters because the recorded progress points into it. T40HashesTablePatch and
// T133RepairDesignationPatternsPatch stand under all five nodes, so one catalogue can meet them
// several times and they must tolerate work already done. The names must match the registered
// class names exactly.
void TqorPatcher::BuildTree(const QString& version, QString& hash) {
    TADOConnectionPatcher::BuildTree(version, hash);
    TPatchVersion* v = AddVersion(QStringLiteral("Версия 1.3.3"), QStringLiteral("1.3.3"));
    for (const char* name :
         {"T133UpdateStructurePatch", "T40HashesTablePatch", "T40AdminPatch", "T133MoveDescriptionsPatch1",
          "T133MoveDescriptionsPatch2", "T133MoveTablesPatch", "T133UpdatePropValuesPatch", "T133DocumsPatch",
          "T133DefinedSizesPatch", "T133RepairDesignationPatternsPatch", "T133WithoutSystemPatch"})
        v->AddPatch(QString::fromLatin1(name));

    v = AddVersion(QStringLiteral("Версия 2.0"), QStringLiteral("2.0"));
    for (const char* name : {"T20UpdateStructurePatch", "T40HashesTablePatch",
                             "T133RepairDesignationPatternsPatch", "T20LegacyPatch", "T20SortProfDef"})
        v->AddPatch(QString::fromLatin1(name));
    TPatchGroup* g = v->AddGroup(QStringLiteral("Обновление кодификатора"));
    for (const char* name :
         {"T20Codificator0Patch", "T20Codificator1Patch", "T20Codificator2Patch",
          "T20CodificatorPribambas1Patch", "T20CodificatorPribambas2Patch", "T20CodificatorPribambas3Patch"})
        g->AddPatch(QString::fromLatin1(name));
    for (const char* name :
         {"T20UpdateGostTUPatch", "T20SortamentDesignationPatternPatch", "T20_12to13_Patch"})
        v->AddPatch(QString::fromLatin1(name));

    v = AddVersion(QStringLiteral("Версия 3.0"), QStringLiteral("3.0"));
    for (const char* name : {"T30UpdateStructurePatch", "TDescriptionOwnerIDPatch", "T40HashesTablePatch",
                             "T133RepairDesignationPatternsPatch"})
        v->AddPatch(QString::fromLatin1(name));

    v = AddVersion(QStringLiteral("Версия 3.1"), QStringLiteral("3.1"));
    for (const char* name : {"T31UpdateStructurePatch", "TDescriptionOwnerIDPatch", "T40HashesTablePatch",
                             "T133RepairDesignationPatternsPatch", "T31EnsureCoatingFromCustomTreeLeafPatch",
                             "T31DiscardHiddenPropValuePatch", "T31GostGroupPatch"})
        v->AddPatch(QString::fromLatin1(name));
    g = v->AddGroup(QStringLiteral("Инструменты"));
    for (const char* name : {"T31GluingPatch", "T31CouplePatch", "T31CoatingExPatch"})
        g->AddPatch(QString::fromLatin1(name));
    v->AddPatch(QStringLiteral("T31CreateAbilityViewsPatch"));

    v = AddVersion(QStringLiteral("Версия 4.0"), QStringLiteral("4.0"));
    for (const char* name :
         {"T40EnsureSortamentCompleteCreatePatch", "T40UpdateStructurePatch", "TDescriptionOwnerIDPatch",
          "T40ReportsPatch", "T40ReportRangePatch", "T40HashesTablePatch",
          "T133RepairDesignationPatternsPatch", "T40MeasurementPatch", "T40FieldDefPatch", "T40SupplierPatch",
          "T40AdminPatch", "T40AdminWSPatch", "T40EnumSetPatch"})
        v->AddPatch(QString::fromLatin1(name));
    // These two entries are listed only for a catalogue whose last recorded patch is
    // T40CreateAbilityViewsPatch1, so that the recorded name has an entry in the tree. They must
    // stand before the closing entries added below, which are the ones still to be done.
    if (hash == QLatin1String("T40CreateAbilityViewsPatch1")) {
        TADOConnectionEditor editor(Connection());
        if (editor.TableExists(QStringLiteral("MEASUREMENTENTITY"))) {
            v->AddPatch(QStringLiteral("T40CreateAbilityViewsPatch"));
            v->AddPatch(QStringLiteral("T40CreateAbilityViewsPatch1"));
        } else {
            // Without MEASUREMENTENTITY the recorded progress is not accepted. The caller's hash
            // is set back to T40UpdateStructurePatch, so the 4.0 entries after that one, from
            // TDescriptionOwnerIDPatch on, count as not done.
            hash = QStringLiteral("T40UpdateStructurePatch");
        }
    }
    for (const char* name : {"TDescriptionOwnerIDPatch", "T40ReservedWords_Linter", "T40Integrator1CPatch",
                             "T40TransientSettings0", "T40TransientSettings"})
        v->AddPatch(QString::fromLatin1(name));

    // A label that no node bears cannot be upgraded: it is reported as an unreadable version and
    // nothing is changed.
    bool known = false;
    // Labels are compared exactly, case included, so "Unknown" or an empty label ends up as
    // unreadable.
    for (int i = 0; i < Count(); ++i) {
        if (auto* node = dynamic_cast<TPatchVersion*>(Child(i)); node && node->Label() == version)
            known = true;
    }
    if (!known)
        SetVersionUnreadable(true);
}

// Finds three objects by their fixed OBJECTID and keeps the BOLD_ID each has in this catalogue. A
// missing object leaves 0 and raises nothing, so patches have to test for 0 before using a value;
// a missing table does raise, through Exec.
void TqorPatcher::LookupKnownIds() {
    generalDomainId_ = LookupBoldIdByObjectId(QStringLiteral("PROPDEFDOMAIN"),
                                              QStringLiteral("V7780B0CAC7054642B9D9DFBC3163E88A"));
    sortamentDomainId_ = LookupBoldIdByObjectId(QStringLiteral("PROPDEFDOMAIN"),
                                                QStringLiteral("VAD24CFB1E78148D89A882554CD403D27"));
    rootNodeId_ = LookupBoldIdByObjectId(QStringLiteral("ABSTREENODE"),
                                         QStringLiteral("V22C0B57E92C248D88F7A1711E4EAA404"));
}

int TqorPatcher::LookupBoldIdByObjectId(const QString& table, const QString& objectId) {
    // A table name cannot be bound as a parameter and goes into the statement as text, so only
    // letters, digits and underscores are let through, at most 63 characters and no leading digit.
    // PROPDEFDOMAIN passes, a name with a space raises.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!plainName.match(table).hasMatch())
        throw EPatchError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    QSqlQuery q(Connection());
    q.prepare(QStringLiteral("SELECT BOLD_ID FROM %1 WHERE OBJECTID=?").arg(table));
    q.addBindValue(objectId);
    Exec(q);
    return q.next() ? ToInt(q.value(0)) : 0;
}

// --- the patches of this unit ---

namespace {

// Adds OWNER_ID to DESCRIPTION when it is missing.
class TDescriptionOwnerIDPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // The patch stands under 3.0 and 3.1 and twice under 4.0, so a run can reach it several times;
    // it has to remain without effect once the column exists.
    bool Execute() override {
        EnsureDescriptionOwnerId(*this, Editor());
        return true;
    }
};

// The hash columns of the tables whose objects keep hashes.
class T40HashesTablePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // Each letter stands for one column: "ARP" gives HASHA, HASHR and HASHP, "P" only HASHP.
        static const std::pair<const char*, const char*> tables[] = {
            {"TYPOSIZEVALUE", "P"},    {"PROPVALUE", "A"},         {"COMPOSITE", "A"},
            {"REPORTTEMPLATE", "A"},   {"DESCRIPTION", "A"},       {"DESIGNATIONPATTERN", "A"},
            {"SORTAMENTPROPDEF", "A"}, {"REPORTTEMPLATE", "A"},    {"SORTAMENTMATERIAL", "R"},
            {"COUPLE", "P"},           {"COATINGEX", "P"},         {"GLUING", "AP"},
            {"SORTAMENTEX", "AP"},     {"CONTEXT", "ARP"},         {"GOST_PROXY", "ARP"},
            {"PROPDEF", "ARP"},        {"ABSTREENODE", "ARP"},     {"GOST", "ARP"},
            {"SORTAMENT", "ARP"},      {"SORTAMENTMEMBER", "ARP"}, {"SUPPLIER", "ARP"},
            {"COATING", "ARP"},        {"MATERIAL", "ARP"}};
        TADOConnectionEditor& editor = Editor();
        for (const auto& [tableName, lettersText] : tables) {
            const QString table = QString::fromLatin1(tableName);
            const QString letters = QString::fromLatin1(lettersText);
            // Tables the catalogue does not have are passed over. The column of the first letter
            // stands for the whole set, so a table that already has it is left as it is; this lets
            // the patch run under several nodes.
            if (!editor.TableExists(table) ||
                editor.ColumnExists(table, QStringLiteral("HASH") + letters.at(0)))
                continue;
            // As wide as a new catalogue has the column.
            for (const QChar letter : letters) {
                const QString column = QStringLiteral("HASH") + letter;
                editor.AddColumn(table, column, {},
                                 TADOColumnDesc{ftString, MappedTextLength(table, column, 16), ikNone});
            }
        }
        return true;
    }
};

// Object categories: the access rows of 3.1 become HAVINGCATEGORY rows, the categories and their groups
// become ADMELEMENT rows.
class T40AdminPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& editor = Editor();
        const TADOColumnDesc intIndexed{ftInteger, 0, ikIndex};
        if (!editor.TableExists(QStringLiteral("HAVINGCATEGORY")))
            editor.CreateTable(QStringLiteral("HAVINGCATEGORY"),
                               {NewFieldDef(QStringLiteral("ADMCATEGORY"), intIndexed),
                                NewFieldDef(QStringLiteral("HAVINGOBJECT"), intIndexed)});
        // This patch drops ACCESSCATEGORY itself, so its absence also means that the conversion is
        // done. A catalogue that went through the patch under 1.3.3 returns here when it reaches
        // it again under 4.0.
        if (!editor.TableExists(QStringLiteral("ACCESSCATEGORY")))
            return true;
        // Every addition before the first data statement: on Firebird an addition restarts the patch's
        // transaction and runs again only the statements of the editor, and the identities reserved
        // below are not among them.
        if (!editor.TableExists(QStringLiteral("ADMELEMENT")))
            editor.CreateTable(
                QStringLiteral("ADMELEMENT"),
                {NewFieldDef(QStringLiteral("PARTOF"), intIndexed),
                 NewFieldDef(QStringLiteral("NAME"), TADOColumnDesc{ftString, 255, ikNone}),
                 NewFieldDef(QStringLiteral("OBJECTID"), TADOColumnDesc{ftString, 35, ikNone})});
        // The pairs are collected first because the number of identities to reserve must be known,
        // and so that the query is finished before the inserts begin.
        QList<std::pair<int, int>> rows;
        {
            // DISTINCT merges access rows that lead to the same pair: a category 12 linked twice
            // to objects with root 500 gives one HAVINGCATEGORY row, not two.
            QSqlQuery q = editor.OpenSQL(QStringLiteral(
                "SELECT DISTINCT ADMCATEGORY.BOLD_ID, ABSCATEGORYOBJECT.BUSINESSCLASSESROOT FROM "
                "(ADMCATEGORY "
                "INNER JOIN ACCESSCATEGORY ON ADMCATEGORY.BOLD_ID=ACCESSCATEGORY.ADMCATEGORY) INNER JOIN "
                "ABSCATEGORYOBJECT ON ACCESSCATEGORY.ACCESSOBJECT=ABSCATEGORYOBJECT.BOLD_ID WHERE "
                "ABSCATEGORYOBJECT.BOLD_TYPE=101"));
            while (q.next())
                rows.append({ToInt(q.value(0)), ToInt(q.value(1))});
        }
        ProgressStart(int(rows.size()));
        if (!rows.isEmpty()) {
            // The reserved identities are used as one unbroken range: with 9001 returned for two
            // pairs, the rows get 9001 and 9002. An empty list reserves nothing.
            int id = ReserveBoldIds(editor, int(rows.size()), 701);
            const QList<TADOParamDesc> params = {{QStringLiteral("BOLD_ID"), ftInteger, 0},
                                                 {QStringLiteral("ADMCATEGORY"), ftInteger, 0},
                                                 {QStringLiteral("HAVINGOBJECT"), ftInteger, 0}};
            for (int i = 0; i < rows.size(); ++i) {
                if (!editor.ExecSQLWithParams(
                        ClassName(),
                        QStringLiteral(
                            "INSERT INTO HAVINGCATEGORY(BOLD_ID,BOLD_TYPE,ADMCATEGORY,HAVINGOBJECT) "
                            "VALUES(:BOLD_ID,701,:ADMCATEGORY,:HAVINGOBJECT)"),
                        params, {id++, rows[i].first, rows[i].second}))
                    throw EPatchError(QStringLiteral("Не удается добавить категорию объекта"));
                ProgressStep(i + 1);
            }
        }
        ProgressEnd();
        // From here on the old access data is removed, so this must follow the query above, which
        // reads both of the tables dropped next.
        Sql(QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_TYPE IN (100,101)"));
        editor.DropTable(QStringLiteral("ABSCATEGORYOBJECT"));
        editor.DropTable(QStringLiteral("ACCESSCATEGORY"));
        // Groups and categories keep their BOLD_ID, so the PARTOF links and the ADMCATEGORY values
        // written to HAVINGCATEGORY still point to the right rows. The source tables stay until
        // DropObsoleteSchema.
        Sql(QStringLiteral(
            "INSERT INTO ADMELEMENT(BOLD_ID,BOLD_TYPE,PARTOF,NAME) SELECT BOLD_ID,60,PARTOF,NAME FROM "
            "ADMCATEGORYGROUP"));
        Sql(QStringLiteral("INSERT INTO ADMELEMENT(BOLD_ID,BOLD_TYPE,PARTOF,NAME,OBJECTID) SELECT "
                           "BOLD_ID,45,PARTOF,NAME,OBJECTID FROM ADMCATEGORY"));
        return true;
    }

private:
    // ExecSQL reports a refusal by its result; raising here stops Execute before a later statement
    // builds on the one that failed.
    void Sql(const QString& statement) {
        if (!ExecSQL(statement))
            throw EPatchError(QStringLiteral("Не удается выполнить: %1").arg(statement));
    }
};

} // namespace

// BuildTree refers to patches by these strings only, so renaming a class here means changing its
// name there as well, and the HASH row of existing catalogues may still hold the old one.
void RegisterQorPatchClasses() {
    RegisterQorPatches133();
    RegisterQorPatches20();
    RegisterQorPatches30();
    RegisterQorPatches40();
    RegisterQorTransientSettings();
    RegisterPatchClass(
        MakePatchClass<TDescriptionOwnerIDPatch>(QStringLiteral("TDescriptionOwnerIDPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40HashesTablePatch>(QStringLiteral("T40HashesTablePatch"), {}, 13));
    RegisterPatchClass(MakePatchClass<T40AdminPatch>(QStringLiteral("T40AdminPatch"),
                                                     QStringLiteral("Категории объектов"), 2));
}
