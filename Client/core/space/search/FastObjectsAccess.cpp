/*
 * Turns catalogue objects into the ids of the SORTAMENTEX or MATERIAL rows joined to them, and
 * counts or loads those rows. The source's class picks a template, Statement fills in the selected
 * expression and the ids, and the one fetcher of the access object runs the result. Long lists go
 * out in blocks; when ids are collected for a group, one recursive statement is tried before its
 * members are walked. The two concrete classes differ in target table and template column.
 * Separately, a loader fetches id lists block by block as the steps of a progress indicator.
 */
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/base/Localization.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/SqlDialect.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

namespace {

// Source classes by row of the templates; a group shares its members' row.
struct TemplateRow {
    // The second name is null where no group class shares the row; RowFor skips it.
    const char* classes[2];
    const char* sortamentEx;
    // An empty text means that the class has no path to MATERIAL, which Statement treats like a
    // class without a row.
    const char* material;
};

// Each non-empty template has the selected expression as its first slot and the id list as its
// second, and ends inside its WHERE clause, so that Statement can append " AND " and a condition.
// Several rows read the same source table and differ only in the column that refers to it:
// SORTAMENT.SHAPE or SORTAMENT.PROCESSING for SORTAMENTMEMBER, and GOST_SORT, GOST_MAT or GOST_TU
// for GOST_PROXY. The class passed in must therefore fit the ids, or a valid statement follows the
// wrong link.
const TemplateRow kTemplates[] = {
    {{"Sortament", "SortamentGroup"},
     "SELECT %s FROM SORTAMENT, SORTAMENTMATERIAL, SORTAMENTEX WHERE (SORTAMENT.BOLD_ID IN (%s)) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM SORTAMENT, SORTAMENTMATERIAL, MATERIAL WHERE (SORTAMENT.BOLD_ID IN (%s)) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND (MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
    {{"Material", "MaterialGroup"},
     "SELECT %s FROM MATERIAL, SORTAMENTMATERIAL, SORTAMENTEX WHERE (MATERIAL.BOLD_ID IN (%s)) AND "
     "(SORTAMENTMATERIAL.MATERIAL=MATERIAL.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM MATERIAL WHERE MATERIAL.BOLD_ID IN (%s)"},
    {{"SortamentMaterial", nullptr},
     "SELECT %s FROM SORTAMENTMATERIAL, SORTAMENTEX WHERE (SORTAMENTMATERIAL.BOLD_ID IN (%s)) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM SORTAMENTMATERIAL, MATERIAL WHERE (SORTAMENTMATERIAL.BOLD_ID IN (%s)) AND "
     "(MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
    {{"TypoSizeValue", nullptr},
     "SELECT %s FROM TYPOSIZEVALUE, SORTAMENTEX WHERE (TYPOSIZEVALUE.BOLD_ID IN (%s)) AND "
     "(SORTAMENTEX.TYPOSIZEVALUE=TYPOSIZEVALUE.BOLD_ID)",
     ""},
    {{"Shape", "ShapeGroup"},
     "SELECT %s FROM SORTAMENTMEMBER, SORTAMENT, SORTAMENTMATERIAL, SORTAMENTEX WHERE "
     "(SORTAMENTMEMBER.BOLD_ID "
     "IN (%s)) AND (SORTAMENT.SHAPE=SORTAMENTMEMBER.BOLD_ID) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) "
     "AND (SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM SORTAMENTMEMBER, SORTAMENT, SORTAMENTMATERIAL, MATERIAL WHERE (SORTAMENTMEMBER.BOLD_ID "
     "IN "
     "(%s)) AND (SORTAMENT.SHAPE=SORTAMENTMEMBER.BOLD_ID) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND "
     "(MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
    {{"Processing", "ProcessingGroup"},
     "SELECT %s FROM SORTAMENTMEMBER, SORTAMENT, SORTAMENTMATERIAL, SORTAMENTEX WHERE "
     "(SORTAMENTMEMBER.BOLD_ID "
     "IN (%s)) AND (SORTAMENT.PROCESSING=SORTAMENTMEMBER.BOLD_ID) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM SORTAMENTMEMBER, SORTAMENT, SORTAMENTMATERIAL, MATERIAL WHERE (SORTAMENTMEMBER.BOLD_ID "
     "IN "
     "(%s)) AND (SORTAMENT.PROCESSING=SORTAMENTMEMBER.BOLD_ID) AND "
     "(SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) "
     "AND (MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
    {{"GOST_SORT", "GostSortGroup"},
     "SELECT %s FROM GOST_PROXY, SORTAMENT, SORTAMENTMATERIAL, SORTAMENTEX WHERE (GOST_PROXY.BOLD_ID IN "
     "(%s)) "
     "AND (SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID) AND (SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM GOST_PROXY, SORTAMENT, SORTAMENTMATERIAL, MATERIAL WHERE (GOST_PROXY.BOLD_ID IN (%s)) "
     "AND "
     "(SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID) AND (SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) AND "
     "(MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
    {{"GOST_Mat", "GostMatGroup"},
     "SELECT %s FROM GOST_PROXY, MATERIAL, SORTAMENTMATERIAL, SORTAMENTEX WHERE (GOST_PROXY.BOLD_ID IN (%s)) "
     "AND (MATERIAL.GOST_MAT=GOST_PROXY.BOLD_ID) AND (SORTAMENTMATERIAL.MATERIAL=MATERIAL.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM GOST_PROXY, MATERIAL WHERE (GOST_PROXY.BOLD_ID IN (%s)) AND "
     "(MATERIAL.GOST_MAT=GOST_PROXY.BOLD_ID)"},
    {{"GOST_TU", "GostTUGroup"},
     "SELECT %s FROM GOST_PROXY, SORTAMENTMATERIAL, SORTAMENTEX WHERE (GOST_PROXY.BOLD_ID IN (%s)) AND "
     "(SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID) AND "
     "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)",
     "SELECT %s FROM GOST_PROXY, SORTAMENTMATERIAL, MATERIAL WHERE (GOST_PROXY.BOLD_ID IN (%s)) AND "
     "(SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID) AND (MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL)"},
};

// The template row of the class (or of its nearest listed ancestor); null when none.
const TemplateRow* RowFor(const osys::ObjectSpace& space, const osys::ClassInfo* cls) {
    if (!cls)
        return nullptr;
    // Rows are tried from top to bottom and the first match wins, so the order of the table
    // matters if a class descends from two listed ones.
    for (const TemplateRow& row : kTemplates)
        for (const char* name : row.classes)
            if (name && cls->isA(space.model().findClass(QString::fromUtf8(name))))
                return &row;
    return nullptr;
}

// Fills the two "%s" slots in order; an id list never holds "%s", so the second slot is the one left.
QString FillSlots(const QString& pattern, const QString& selected, const QString& ids) {
    QString text = pattern;
    const int first = text.indexOf(QLatin1String("%s"));
    text.replace(first, 2, selected);
    // The search resumes behind the inserted expression. With "SELECT %s FROM MATERIAL WHERE
    // MATERIAL.BOLD_ID IN (%s)" and "MATERIAL.BOLD_ID", the first slot is at 7 and the search goes
    // on from 7 + 16 = 23. A "%s" in an appended condition stays as it is, because the condition
    // stands behind both slots.
    const int second = text.indexOf(QLatin1String("%s"), first + int(selected.size()));
    text.replace(second, 2, ids);
    return text;
}

} // namespace

// ---- loader ----

TIndicatorBoldObjectsLoader::TIndicatorBoldObjectsLoader(osys::persist::Persistence& system,
                                                         const TObjectIdList& ids, osys::ObjectList& target)
    : system_(system), ids_(ids), target_(target), fullBlocks_(ids.Count() / BlockSize),
      lastBlock_(ids.Count() % BlockSize) {}

QString TIndicatorBoldObjectsLoader::GetCaption() {
    return LocalizeString(QStringLiteral("Подготовка данных"));
}

// A partial block counts as one more step: 600 ids give 2 full blocks and a rest of 90, so 3
// steps; no ids give 0.
int TIndicatorBoldObjectsLoader::GetCount() {
    return fullBlocks_ + (lastBlock_ > 0 ? 1 : 0);
}

void TIndicatorBoldObjectsLoader::SetParam(int value) {
    TIndicatorManager::SetParam(value);
    // The target is emptied before the blocks are added, so what the caller's list held before
    // does not survive the run.
    target_.clear();
}

void TIndicatorBoldObjectsLoader::ExecuteItem(int index, bool&) {
    const int first = index * BlockSize;
    // The last block is cut at the end of the list: with 600 ids, index 2 covers positions 510 to
    // 599. An index past the end leaves first >= last and is dropped below, before a reversed
    // iterator range could be built.
    const int last = std::min(ids_.Count(), first + BlockSize);
    if (first >= last)
        return;
    const std::vector<qint32> block(ids_.Ids().begin() + first, ids_.Ids().begin() + last);
    // One fetch per block: objects already in memory are not read again.
    const osys::ObjectList fetched = system_.fetchIds(system_.space().model().root(), block);
    for (osys::Object* o : fetched)
        target_.add(o);
}

void LoadObjectsWithProgress(osys::persist::Persistence& system, const TObjectIdList& ids) {
    // This list only serves as the loader's target and is gone on return; the lasting effect is
    // that the objects were fetched into the object system.
    osys::ObjectList objects;
    TIndicatorBoldObjectsLoader loader(system, ids, objects);
    ExecuteIndicator(loader);
}

// ---- a group's tree ----

namespace {

// The one table of a class's stored objects (besides the object table) and the test of its type codes
// on the alias; false when the class spans several tables.
bool SingleTable(const osys::persist::Mapping& mapping, const osys::ClassInfo* cls, const QString& alias,
                 QString& table, QString& typeTest) {
    // A null class and a class without a mapping both count as "not in a single table", which
    // sends the callers to their fallback.
    const osys::persist::ClassMap* map = cls ? mapping.of(cls) : nullptr;
    if (!map)
        return false;
    int found = 0;
    for (const osys::persist::TableSlice& slice : map->extent) {
        if (slice.table == 0)
            continue;
        // The outputs may already hold the first table's values here, so they are meaningful only
        // when the result is true.
        if (++found > 1)
            return false;
        table = mapping.table(slice.table).name;
        QStringList codes;
        for (int code : slice.typeCodes)
            codes << QString::number(code);
        // The test is spliced between WHERE and AND, so it must never be empty; "1=1" stands in
        // when the slice lists no codes. Alias G with codes 12 and 15 gives "G.BOLD_TYPE IN
        // (12,15)".
        typeTest = codes.isEmpty()
                       ? QStringLiteral("1=1")
                       : QStringLiteral("%1.BOLD_TYPE IN (%2)").arg(alias, codes.join(QLatin1Char(',')));
    }
    return found == 1;
}

} // namespace

// The root enters SUB at depth 0 and each step adds the groups whose PARTOF is a row already
// found, one deeper. In a PARTOF cycle the same groups keep coming back until a row reaches depth
// 200, where the recursion stops; GroupTreeTooDeep looks for exactly those rows. The text ends
// after SCOPE, so the caller must append a SELECT.
QString GroupTreeWith(const osys::persist::Persistence& system, const osys::ClassInfo* groupClass,
                      const osys::ClassInfo* elementClass) {
    QString groups, groupTest, elements, elementTest;
    // The aliases G and E given here must match those written in the statement, since the type
    // tests are built with them.
    if (!SingleTable(system.mapping(), groupClass, QStringLiteral("G"), groups, groupTest) ||
        !SingleTable(system.mapping(), elementClass, QStringLiteral("E"), elements, elementTest))
        return {};
    // Firebird wants UNION ALL between the members of a recursive statement; the depth ends a cycle.
    return QStringLiteral(
               "WITH RECURSIVE SUB(ID, DEPTH) AS (SELECT G.BOLD_ID, 0 FROM %1 G WHERE G.BOLD_ID=:ROOT "
               "UNION ALL SELECT G.BOLD_ID, SUB.DEPTH+1 FROM %1 G INNER JOIN SUB ON G.PARTOF=SUB.ID "
               "WHERE %2 AND SUB.DEPTH<%5), ELEMENTS(ID) AS (SELECT E.BOLD_ID FROM %3 E WHERE %4 AND "
               "E.PARTOF IN (SELECT ID FROM SUB)), SCOPE(ID) AS (SELECT ID FROM SUB UNION ALL SELECT "
               "ID FROM ELEMENTS)")
        .arg(groups, groupTest, elements, elementTest)
        .arg(GroupTreeDepthLimit);
}

// The two columns line up with an "id, 0" projection in a UNION ALL: the second one tells a marker
// row (1) from a real id (0). A healthy tree adds no row.
QString GroupTreeTooDeep() {
    return QStringLiteral("SELECT -1, 1 FROM SUB WHERE DEPTH>=%1").arg(GroupTreeDepthLimit);
}

// Built once and returned by reference; the root's id is not part of it but is passed alongside as
// the matching value when the statement is opened.
const QList<TADOParamDesc>& GroupTreeParams() {
    static const QList<TADOParamDesc> params{TADOParamDesc{QStringLiteral("ROOT"), ftInteger, 0}};
    return params;
}

// ---- projections ----

TFastBoldObjectsAccess::TFastBoldObjectsAccess(osys::persist::Persistence& system,
                                               const QSqlDatabase& connection)
    : system_(system), fetcher_(std::make_unique<TBoldADOFetcher>(system, connection)),
      treeManager_(std::make_unique<TAbsTreeManager>(system)) {
    // The session's statement observer hears the projections as it hears the object system's own.
    fetcher_->SetStatementObserver([&system](const QString& sql) { system.notifyStatement(sql); });
}

// Defined here because destroying the unique_ptr members needs the complete types they own.
TFastBoldObjectsAccess::~TFastBoldObjectsAccess() = default;

// The joined tables each have a BOLD_ID column, so the bare name would be ambiguous in the
// templates.
QString TFastBoldObjectsAccess::QualifiedIdColumn() const {
    return QStringLiteral("%1.%2").arg(GetTableName(), GetIdColumn());
}

const osys::ClassInfo* TFastBoldObjectsAccess::FindClass(const QString& name) const {
    return system_.space().model().findClass(name);
}

QString TFastBoldObjectsAccess::Statement(const osys::ClassInfo* cls, const QString& selected,
                                          const QString& ids, const QString& condition) const {
    QString pattern = GetSQLTemplate(cls);
    if (pattern.isEmpty())
        return {};
    // The condition is joined by AND to the template's own tests, so one with an OR at its top
    // level must bring its own brackets.
    if (!condition.isEmpty())
        pattern += QStringLiteral(" AND ") + condition;
    return FillSlots(pattern, selected, ids);
}

bool TFastBoldObjectsAccess::IsGroup(const osys::Object* object) const {
    return object && object->isA(FindClass(QStringLiteral("AbsTreeNode")));
}

bool TFastBoldObjectsAccess::IsLeaf(const osys::Object* object) const {
    return object && object->isA(FindClass(QStringLiteral("AbsTreeLeaf")));
}

// The cast is unchecked: call this only for objects that passed IsGroup.
void TFastBoldObjectsAccess::GroupMembers(osys::Object* group, TObjectIdList& members) const {
    auto* node = static_cast<TAbsTreeNode*>(group);
    treeManager_->SelectUnderGroup(group->classInfo(), node->LeafClass(), tsElements, true, group, members);
}

// Returns -1 both for a null object and for a class without a projection, which keeps "cannot be
// asked" apart from a real count of 0.
int TFastBoldObjectsAccess::CountFor(osys::Object* object, const QString& condition) {
    if (!object)
        return -1;
    const QString sql = Statement(object->classInfo(), QStringLiteral("COUNT(%1)").arg(QualifiedIdColumn()),
                                  QString::number(object->id()), condition);
    if (sql.isEmpty())
        return -1;
    fetcher_->Open(sql);
    // A COUNT without GROUP BY yields one row even when nothing matches, so row 0 can be read
    // without a check.
    const int n = fetcher_->GetInt(0, 0);
    fetcher_->Close();
    return n;
}

void TFastBoldObjectsAccess::FillIdsOfList(const TObjectIdList& leaves, TObjectIdList& ids,
                                           const QString& condition, const osys::ClassInfo* sourceClass) {
    const int block = fetcher_->GetBlockSize();
    // One statement per block: 600 leaves in blocks of 250 start at 0, 250 and 500. An empty list
    // runs no statement, which avoids an empty IN ().
    for (int i = 0; i < leaves.Count(); i += block) {
        const QString sql =
            Statement(sourceClass, QualifiedIdColumn(), IdListToText(leaves, i, block), condition);
        // The template depends on the class alone, so an empty statement shows up at the first
        // block, before anything was added. A null sourceClass ends here too.
        if (sql.isEmpty())
            return;
        fetcher_->FetchIds(ids, sql);
    }
}

bool TFastBoldObjectsAccess::FillIdsOfTree(osys::Object* group, TObjectIdList& ids,
                                           const QString& condition) {
    const osys::ClassInfo* leafClass = static_cast<TAbsTreeNode*>(group)->LeafClass();
    // Only a group with a positive id is looked up in the database this way; for others the clause
    // stays empty and the caller walks the members.
    const QString with = group->id() > 0 ? GroupTreeWith(system_, group->classInfo(), leafClass) : QString();
    // The subquery takes the place of the id list, so for materials this reads "SELECT
    // MATERIAL.BOLD_ID, 0 FROM MATERIAL WHERE MATERIAL.BOLD_ID IN (SELECT ID FROM ELEMENTS)". The
    // constant 0 is the column that GroupTreeTooDeep sets to 1.
    const QString projection = Statement(leafClass, QStringLiteral("%1, 0").arg(QualifiedIdColumn()),
                                         QStringLiteral("SELECT ID FROM ELEMENTS"), condition);
    if (with.isEmpty() || projection.isEmpty())
        return false;
    fetcher_->OpenWithParams(with + QLatin1Char(' ') + projection + QStringLiteral(" UNION ALL ") +
                                 GroupTreeTooDeep(),
                             GroupTreeParams(), {group->id()});
    const int rows = fetcher_->RecordCount();
    // All rows are checked for the marker before the first id is added. The caller starts over
    // with the walk after a false, so ids added by then would come in twice.
    for (int r = 0; r < rows; ++r)
        if (fetcher_->GetInt(r, 1) == 1) {
            fetcher_->Close();
            return false;
        }
    ids.Reserve(ids.Count() + rows);
    for (int r = 0; r < rows; ++r)
        ids.Add(fetcher_->GetInt(r, 0));
    fetcher_->Close();
    return true;
}

void TFastBoldObjectsAccess::FillIds(osys::Object* source, TObjectIdList& ids, const QString& condition,
                                     const osys::ClassInfo* sourceClass) {
    if (!source)
        return;
    // For a group the template goes by its leaf class and sourceClass is not consulted; for a
    // single object sourceClass, when given, takes precedence over the object's own class.
    if (IsGroup(source)) {
        // One statement over the group's tree; the walk and blocks of ids where that cannot be.
        if (FillIdsOfTree(source, ids, condition))
            return;
        TObjectIdList members;
        GroupMembers(source, members);
        FillIdsOfList(members, ids, condition, static_cast<TAbsTreeNode*>(source)->LeafClass());
        return;
    }
    TObjectIdList one;
    one.Add(source->id());
    FillIdsOfList(one, ids, condition, sourceClass ? sourceClass : source->classInfo());
}

// Groups are expanded one at a time, while single leaves are gathered and projected together in
// blocks. The leaves all go by sourceClass, with no fallback to their own classes, so it must be
// given for them to yield ids. Null entries and objects that are neither group nor leaf are passed
// over.
void TFastBoldObjectsAccess::FillIds(const osys::ObjectList& source, TObjectIdList& ids,
                                     const QString& condition, const osys::ClassInfo* sourceClass) {
    TObjectIdList leaves;
    for (osys::Object* o : source) {
        if (IsGroup(o))
            FillIds(o, ids, condition, sourceClass);
        else if (IsLeaf(o))
            leaves.Add(o->id());
    }
    FillIdsOfList(leaves, ids, condition, sourceClass);
}

// Stops at the first block with a match, so later blocks are not queried. An empty list or a class
// without a projection gives false.
bool TFastBoldObjectsAccess::HasAnyOfList(const TObjectIdList& list, const osys::ClassInfo* sourceClass,
                                          const QString& condition) {
    const int block = fetcher_->GetBlockSize();
    for (int i = 0; i < list.Count(); i += block) {
        const QString sql = Statement(sourceClass, QStringLiteral("COUNT(%1)").arg(QualifiedIdColumn()),
                                      IdListToText(list, i, block), condition);
        if (sql.isEmpty())
            return false;
        fetcher_->Open(sql);
        const int n = fetcher_->GetInt(0, 0);
        fetcher_->Close();
        if (n > 0)
            return true;
    }
    return false;
}

// A group is answered through its walked members by leaf class, a single object through its own
// class. The -1 of CountFor is not above 0, so an object without a projection has none.
bool TFastBoldObjectsAccess::HasAny(osys::Object* source, const osys::ClassInfo* sourceClass,
                                    const QString& condition) {
    if (!source)
        return false;
    if (IsGroup(source)) {
        TObjectIdList members;
        GroupMembers(source, members);
        return HasAnyOfList(members, static_cast<TAbsTreeNode*>(source)->LeafClass(), condition);
    }
    return CountFor(source, condition) > 0;
}

// Unlike FillIds over a list, this does not expand groups: the id of each non-null object is used
// as it stands, under the template of sourceClass.
bool TFastBoldObjectsAccess::HasAny(const osys::ObjectList& source, const osys::ClassInfo* sourceClass,
                                    const QString& condition) {
    TObjectIdList ids;
    for (osys::Object* o : source)
        if (o)
            ids.Add(o->id());
    return HasAnyOfList(ids, sourceClass, condition);
}

void TFastBoldObjectsAccess::LoadIds(const TObjectIdList& ids, osys::ObjectList& target,
                                     const QString& caption, TCustomProgressIndicator* indicator) {
    fetcher_->SetFetchIndicator(indicator);
    fetcher_->SetCaption(caption);
    // The fetcher outlives this call but the indicator belongs to the caller, so the pointer is
    // taken back on both ways out; otherwise a later fetch could report to a destroyed indicator.
    try {
        fetcher_->FetchObjects(GetTableName(), target, ids);
    } catch (...) {
        fetcher_->SetFetchIndicator(nullptr);
        throw;
    }
    fetcher_->SetFetchIndicator(nullptr);
}

// Works in two passes, first collecting the target ids without a condition, then fetching those
// objects from the target table. A null source gives an empty id list.
void TFastBoldObjectsAccess::LoadObjects(osys::Object* source, osys::ObjectList& target,
                                         const QString& caption, TCustomProgressIndicator* indicator,
                                         const osys::ClassInfo* sourceClass) {
    TObjectIdList ids;
    FillIds(source, ids, {}, sourceClass);
    LoadIds(ids, target, caption, indicator);
}

void TFastBoldObjectsAccess::LoadObjects(const osys::ObjectList& source, osys::ObjectList& target,
                                         const QString& caption, TCustomProgressIndicator* indicator,
                                         const osys::ClassInfo* sourceClass) {
    TObjectIdList ids;
    FillIds(source, ids, {}, sourceClass);
    LoadIds(ids, target, caption, indicator);
}

// A class without a row gives a null string, which Statement reads as "no projection", just like
// an empty template.
QString TFastSortamentEx::GetSQLTemplate(const osys::ClassInfo* sourceClass) const {
    const TemplateRow* row = RowFor(Fetcher().System().space(), sourceClass);
    return row ? QString::fromUtf8(row->sortamentEx) : QString();
}

QString TFastMaterial::GetSQLTemplate(const osys::ClassInfo* sourceClass) const {
    const TemplateRow* row = RowFor(Fetcher().System().space(), sourceClass);
    return row ? QString::fromUtf8(row->material) : QString();
}
