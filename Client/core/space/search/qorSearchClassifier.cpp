#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/base/Localization.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/LocationKinds.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {

struct KindRow {
    const char* caption;
    const char* groupClass;
    const char* leafClass;
};

// By kind 0 to 7.
constexpr std::array<KindRow, 8> kKinds{{
    {"", "", ""},
    {"Материалы", "MaterialGroup", "Material"},
    {"Сортаменты", "SortamentGroup", "Sortament"},
    {"Документы", "GostGroup", "Gost_Proxy"},
    {"Формы", "ShapeGroup", "Shape"},
    {"Обработки", "ProcessingGroup", "Processing"},
    {"Экз.сортаментов", "", "SortamentEx"},
    {"Объекты внешнего классификатора", "ClassificationNode", "ClassificationLeaf"},
}};

// A relation between the scope and the objects sought: the statement and the positions of the
// scope column and of the result column.
struct Relation {
    int objects;
    int scope;
    const char* sql;
    int scopeColumn;
    int resultColumn;
};

const char* const kSortamentMaterial =
    "SELECT SORTAMENT.BOLD_ID, MATERIAL.BOLD_ID FROM (MATERIAL INNER JOIN SORTAMENTMATERIAL ON "
    "MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL) INNER JOIN SORTAMENT ON "
    "SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID";
const char* const kMaterialShape =
    "SELECT MATERIAL.BOLD_ID, SORTAMENTMEMBER.BOLD_ID FROM ((MATERIAL INNER JOIN SORTAMENTMATERIAL ON "
    "MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL) INNER JOIN SORTAMENT ON "
    "SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) INNER JOIN SORTAMENTMEMBER ON "
    "SORTAMENT.SHAPE=SORTAMENTMEMBER.BOLD_ID";
const char* const kMaterialProcessing =
    "SELECT MATERIAL.BOLD_ID, SORTAMENTMEMBER.BOLD_ID FROM ((MATERIAL INNER JOIN SORTAMENTMATERIAL ON "
    "MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL) INNER JOIN SORTAMENT ON "
    "SORTAMENTMATERIAL.SORTAMENT=SORTAMENT.BOLD_ID) INNER JOIN SORTAMENTMEMBER ON "
    "SORTAMENT.PROCESSING=SORTAMENTMEMBER.BOLD_ID";
const char* const kSortamentShape =
    "SELECT SORTAMENTMEMBER.BOLD_ID, SORTAMENT.BOLD_ID FROM SORTAMENT INNER JOIN SORTAMENTMEMBER ON "
    "SORTAMENT.SHAPE=SORTAMENTMEMBER.BOLD_ID";
const char* const kSortamentProcessing =
    "SELECT SORTAMENTMEMBER.BOLD_ID, SORTAMENT.BOLD_ID FROM SORTAMENT INNER JOIN SORTAMENTMEMBER ON "
    "SORTAMENT.PROCESSING=SORTAMENTMEMBER.BOLD_ID";
const char* const kShapeProcessing =
    "SELECT SMSHAPE.BOLD_ID, SMPROCESSING.BOLD_ID FROM (SORTAMENT INNER JOIN SORTAMENTMEMBER AS "
    "SMPROCESSING ON SORTAMENT.PROCESSING=SMPROCESSING.BOLD_ID) INNER JOIN SORTAMENTMEMBER AS SMSHAPE ON "
    "SORTAMENT.SHAPE=SMSHAPE.BOLD_ID";

const Relation kRelations[] = {
    {1, 2, kSortamentMaterial, 0, 1},
    {2, 1, kSortamentMaterial, 1, 0},
    {1, 4, kMaterialShape, 1, 0},
    {4, 1, kMaterialShape, 0, 1},
    {1, 5, kMaterialProcessing, 1, 0},
    {5, 1, kMaterialProcessing, 0, 1},
    {2, 4, kSortamentShape, 0, 1},
    {4, 2, kSortamentShape, 1, 0},
    {2, 5, kSortamentProcessing, 0, 1},
    {5, 2, kSortamentProcessing, 1, 0},
    {4, 5, kShapeProcessing, 1, 0},
    {5, 4, kShapeProcessing, 0, 1},
    // The scope column is only ever compared with the scope's ids, which are rows of their tables: the
    // pair's own column serves, and its index leads from the scope to the pairs without a read of the
    // material or sortament row.
    {6, 1,
     "SELECT SORTAMENTEX.BOLD_ID, SORTAMENTMATERIAL.MATERIAL FROM SORTAMENTMATERIAL INNER JOIN SORTAMENTEX "
     "ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL",
     1, 0},
    {6, 2,
     "SELECT SORTAMENTEX.BOLD_ID, SORTAMENTMATERIAL.SORTAMENT FROM SORTAMENTMATERIAL INNER JOIN SORTAMENTEX "
     "ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL",
     1, 0},
    {6, 4,
     "SELECT SORTAMENTEX.BOLD_ID, SORTAMENTMEMBER.BOLD_ID FROM (SORTAMENT INNER JOIN (SORTAMENTMATERIAL "
     "INNER JOIN SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) ON "
     "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN SORTAMENTMEMBER ON "
     "SORTAMENT.SHAPE=SORTAMENTMEMBER.BOLD_ID",
     1, 0},
    {6, 5,
     "SELECT SORTAMENTEX.BOLD_ID, SORTAMENTMEMBER.BOLD_ID FROM (SORTAMENT INNER JOIN (SORTAMENTMATERIAL "
     "INNER JOIN SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) ON "
     "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN SORTAMENTMEMBER ON "
     "SORTAMENT.PROCESSING=SORTAMENTMEMBER.BOLD_ID",
     1, 0},
};

// Objects 1, 2, 4, 5 under documents: the first statement when the node is of the row's group class
// (or there is none), the second when it is a technical-conditions group (or there is none).
struct DocumentRelation {
    int objects;
    const char* groupClass;
    const char* first;
    const char* second;
    // Documents sought under a scope of this kind: both statements united.
    const char* united;
};

const DocumentRelation kDocumentRelations[] = {
    {1, "GostMatGroup",
     "SELECT MATERIAL.BOLD_ID, GOST_PROXY.BOLD_ID FROM MATERIAL INNER JOIN GOST_PROXY ON "
     "MATERIAL.GOST_MAT=GOST_PROXY.BOLD_ID",
     "SELECT SORTAMENTMATERIAL.MATERIAL, GOST_PROXY.BOLD_ID FROM SORTAMENTMATERIAL INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID",
     "SELECT MATERIAL.BOLD_ID, GOST_PROXY.BOLD_ID FROM MATERIAL INNER JOIN GOST_PROXY ON "
     "MATERIAL.GOST_MAT=GOST_PROXY.BOLD_ID UNION SELECT SORTAMENTMATERIAL.MATERIAL, GOST_PROXY.BOLD_ID FROM "
     "SORTAMENTMATERIAL INNER JOIN GOST_PROXY ON SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID"},
    {2, "GostSortGroup",
     "SELECT SORTAMENT.BOLD_ID, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID",
     "SELECT SORTAMENTMATERIAL.SORTAMENT, GOST_PROXY.BOLD_ID FROM SORTAMENTMATERIAL INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID",
     "SELECT SORTAMENT.BOLD_ID, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID UNION SELECT SORTAMENTMATERIAL.SORTAMENT, GOST_PROXY.BOLD_ID "
     "FROM SORTAMENTMATERIAL INNER JOIN GOST_PROXY ON SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID"},
    {5, "GostSortGroup",
     "SELECT SORTAMENT.PROCESSING, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID WHERE SORTAMENT.PROCESSING>0",
     "SELECT SORTAMENT.PROCESSING, GOST_PROXY.BOLD_ID FROM (SORTAMENT INNER JOIN SORTAMENTMATERIAL ON "
     "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID WHERE SORTAMENT.PROCESSING>0",
     "SELECT SORTAMENT.PROCESSING, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID UNION SELECT SORTAMENT.PROCESSING, GOST_PROXY.BOLD_ID FROM "
     "(SORTAMENT INNER JOIN SORTAMENTMATERIAL ON SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN "
     "GOST_PROXY ON SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID WHERE SORTAMENT.PROCESSING>0"},
    {4, "GostSortGroup",
     "SELECT SORTAMENT.SHAPE, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID WHERE SORTAMENT.SHAPE>0",
     "SELECT SORTAMENT.SHAPE, GOST_PROXY.BOLD_ID FROM (SORTAMENT INNER JOIN SORTAMENTMATERIAL ON "
     "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID WHERE SORTAMENT.SHAPE>0",
     "SELECT SORTAMENT.SHAPE, GOST_PROXY.BOLD_ID FROM SORTAMENT INNER JOIN GOST_PROXY ON "
     "SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID WHERE SORTAMENT.SHAPE>0 UNION SELECT SORTAMENT.SHAPE, "
     "GOST_PROXY.BOLD_ID FROM (SORTAMENT INNER JOIN SORTAMENTMATERIAL ON "
     "SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID WHERE SORTAMENT.SHAPE>0"},
};

// Sortament instances under documents: each statement runs when the node is of its group class or
// there is none.
const std::pair<const char*, const char*> kInstanceDocumentRelations[] = {
    {"GostMatGroup",
     "SELECT SORTAMENTEX.BOLD_ID, GOST_PROXY.BOLD_ID FROM GOST_PROXY INNER JOIN (MATERIAL INNER JOIN "
     "(SORTAMENTMATERIAL INNER JOIN SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) "
     "ON MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL) ON GOST_PROXY.BOLD_ID=MATERIAL.GOST_MAT"},
    {"GostSortGroup",
     "SELECT SORTAMENTEX.BOLD_ID, GOST_PROXY.BOLD_ID FROM GOST_PROXY INNER JOIN (SORTAMENT INNER JOIN "
     "(SORTAMENTMATERIAL INNER JOIN SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) "
     "ON SORTAMENT.BOLD_ID=SORTAMENTMATERIAL.SORTAMENT) ON GOST_PROXY.BOLD_ID=SORTAMENT.GOST_SORT"},
    {"GostTUGroup",
     "SELECT SORTAMENTEX.BOLD_ID, GOST_PROXY.BOLD_ID FROM (SORTAMENTMATERIAL INNER JOIN GOST_PROXY ON "
     "SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID) INNER JOIN SORTAMENTEX ON "
     "SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL"},
};

QString text(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

const TSearchItemClass* TqorSearchClassifierItem::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchClassifierItem"), THighPrioritySearchItem::StaticClass(),
        [](TCustomSearch& search, int tag, quint8 isNew) -> TCustomSearchItem* {
            return new TqorSearchClassifierItem(search, tag, isNew);
        });
    return entry;
}

TqorSearchClassifierItem::TqorSearchClassifierItem(TCustomSearch& search, int tag, quint8 isNew)
    : THighPrioritySearchItem(search, tag, isNew), scopeNode_(search, QString(), [this] {
          // The group went (deleted by another session, or with its object system): searching the
          // whole kind instead would find what the user never asked for.
          lost_ = scopeText_;
      }) {}

QString TqorSearchClassifierItem::LostScopeText(const QString& scope) {
    return LocalizeString(QStringLiteral("Область поиска \"%1\" удалена: поиск не выполнен. Выберите область "
                                         "поиска заново."))
        .arg(scope);
}

TqorSearchClassifierItem::~TqorSearchClassifierItem() = default;

TObjectSpace& TqorSearchClassifierItem::GetObjectSpace() const {
    return static_cast<TqorSearch&>(GetSearch()).ObjectSpace();
}

const osys::ClassInfo* TqorSearchClassifierItem::FindClass(const QString& name) const {
    return name.isEmpty() ? nullptr : GetSystem().space().model().findClass(name);
}

quint8 TqorSearchClassifierItem::NodeKind(const osys::Object* node) const {
    if (!node)
        return skNone;
    static const std::pair<const char*, quint8> byClass[] = {
        {"MaterialGroup", 1}, {"SortamentGroup", 2}, {"ProcessingGroup", 5},
        {"ShapeGroup", 4},    {"GostGroup", 3},      {"ClassificationNode", 7},
    };
    for (const auto& [name, kind] : byClass)
        if (node->isA(FindClass(text(name))))
            return kind;
    return skNone;
}

quint8 TqorSearchClassifierItem::GetScopeKind() const {
    const quint8 kind = NodeKind(ScopeNode());
    return kind != skNone ? kind : scopeKind_;
}

void TqorSearchClassifierItem::SetScopeNode(osys::Object* node) {
    scopeNode_.Set(node);
    lost_.clear();
    scopeText_.clear();
    scopeKey_.clear();
    if (ScopeNode()) {
        GetText(scopeText_);
        scopeKey_ = LocationKeyOf(ScopeNode());
    }
    Changed();
}

void TqorSearchClassifierItem::KeepLost(int kind, const QString& key, const QString& caption) {
    SetObjectKind(kind);
    const QString prefix = LocalizeString(QStringLiteral("Область поиска")) + QLatin1Char(' ');
    lost_ = caption.startsWith(prefix) ? caption.mid(prefix.size()) : caption;
    if (lost_.isEmpty())
        lost_ = KindCaption(kind);
    scopeKey_ = key;
    Changed();
}

void TqorSearchClassifierItem::SetScopeKind(quint8 kind) {
    scopeKind_ = kind;
    Changed();
}

void TqorSearchClassifierItem::SetObjectKind(int kind) {
    const quint8 newKind = kind >= 0 && kind <= 7 ? quint8(kind) : 0;
    if ((newKind == skClassified) != (objectKind_ == skClassified)) {
        scopeNode_.Set(nullptr);
        scopeText_.clear();
    }
    // Another kind is another choice of the user's; the same kind again (each run sets it) is not.
    if (newKind != objectKind_)
        lost_.clear();
    scopeKind_ = newKind;
    objectKind_ = newKind;
    Changed();
}

bool TqorSearchClassifierItem::TreeOffered(int objectKind, int scopeKind) {
    switch (objectKind) {
    case 1:
        return true;
    case 2:
        return scopeKind != 3;
    case 6:
        return scopeKind != 6;
    case 3:
        return scopeKind == 3;
    case 4:
        return scopeKind == 2 || scopeKind == 4;
    case 5:
        return scopeKind == 2 || scopeKind == 5;
    case 7:
        return true;
    default:
        return false;
    }
}

QString TqorSearchClassifierItem::KindClassName(int kind) {
    return kind >= 0 && kind < int(kKinds.size()) ? text(kKinds[size_t(kind)].leafClass) : QString();
}

QString TqorSearchClassifierItem::KindGroupClassName(int kind) {
    return kind >= 0 && kind < int(kKinds.size()) ? text(kKinds[size_t(kind)].groupClass) : QString();
}

QString TqorSearchClassifierItem::KindCaption(int kind) {
    return kind > 0 && kind < int(kKinds.size()) ? LocalizeString(text(kKinds[size_t(kind)].caption))
                                                 : QString();
}

QString TqorSearchClassifierItem::KindIdsStatement(int kind) const {
    // The tables and type codes come from the mapping, so the statement holds the codes of this
    // catalogue's model and no number written by hand.
    const osys::persist::Mapping& mapping = GetSystem().mapping();
    QStringList parts;
    for (const QString& name : {KindGroupClassName(kind), KindClassName(kind)}) {
        const osys::ClassInfo* cls = FindClass(name);
        const osys::persist::ClassMap* map = cls ? mapping.of(cls) : nullptr;
        if (!map)
            continue;
        for (const osys::persist::TableSlice& slice : map->extent) {
            // The object table repeats every object of the class tables: the class tables suffice.
            if (slice.table == 0)
                continue;
            QString part = QStringLiteral("SELECT BOLD_ID FROM %1").arg(mapping.table(slice.table).name);
            if (!slice.typeCodes.empty()) {
                QStringList codes;
                for (int code : slice.typeCodes)
                    codes << QString::number(code);
                part += QStringLiteral(" WHERE BOLD_TYPE IN (%1)").arg(codes.join(QLatin1Char(',')));
            }
            parts << part;
        }
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

bool TqorSearchClassifierItem::PrepareScopeTree(const osys::ClassInfo* groupClass,
                                                const osys::ClassInfo* elementClass) {
    scopeWith_ = GroupTreeWith(GetSystem(), groupClass, elementClass);
    scopeRoot_ = ScopeNode()->id();
    return !scopeWith_.isEmpty();
}

bool TqorSearchClassifierItem::ReadScopeTree() {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    sql.OpenWithParams(scopeWith_ + QStringLiteral(" SELECT ID, 0 FROM SCOPE UNION ALL ") +
                           GroupTreeTooDeep(),
                       GroupTreeParams(), {scopeRoot_});
    TObjectIdList ids;
    ids.Reserve(sql.RecordCount());
    bool tooDeep = false;
    for (int r = 0; r < sql.RecordCount(); ++r) {
        if (sql.GetInt(r, 1) == 1)
            tooDeep = true;
        else
            ids.AddUnique(sql.GetInt(r, 0));
    }
    sql.Close();
    if (tooDeep) {
        scopeWith_.clear();
        return false;
    }
    scopeIds_ = std::move(ids);
    return true;
}

void TqorSearchClassifierItem::WalkScopeTree() {
    // Asked for later, the group may have been deleted since the run: its ids are then none.
    osys::Object* node = ScopeNode();
    if (!node)
        return;
    TAbsTreeManager manager(GetSystem());
    manager.SelectUnderGroup(node->classInfo(), FindClass(KindClassName(GetScopeKind())),
                             tsGroups | tsElements | tsStartGroups, true, node, scopeIds_);
}

const TObjectIdList& TqorSearchClassifierItem::ScopeIds() const {
    // A scope mapped onto another kind joined its tree in the database; its own ids are read when asked.
    if (scopeIdsPending_) {
        auto* self = const_cast<TqorSearchClassifierItem*>(this);
        self->scopeIdsPending_ = false;
        if (!self->ReadScopeTree())
            self->WalkScopeTree();
    }
    return scopeIds_;
}

void TqorSearchClassifierItem::FillScopeIds(bool idsNeeded) {
    const quint8 scopeKind = GetScopeKind();
    const osys::ClassInfo* treeNode = FindClass(QStringLiteral("AbsTreeNode"));
    osys::Object* node = ScopeNode();
    if (node && node->isA(treeNode)) {
        // A saved group (an unsaved one has no rows to start from): one recursive statement.
        if (node->id() > 0 && PrepareScopeTree(node->classInfo(), FindClass(KindClassName(scopeKind)))) {
            if (!idsNeeded) {
                scopeIdsPending_ = true;
                return;
            }
            if (ReadScopeTree())
                return;
        }
        WalkScopeTree();
        return;
    }
    if (node) {
        // A classifier node: its nodes at any depth, its leaves and itself.
        for (const char* member : {"allChildNodes", "allLeafs"}) {
            const int number = node->classInfo()->memberIndex(text(member));
            if (number < 0)
                continue;
            for (osys::Object* o : node->list(number))
                if (o && o->id() > 0)
                    scopeIds_.AddUnique(o->id());
        }
        if (node->id() > 0)
            scopeIds_.AddUnique(node->id());
        return;
    }
    if (scopeKind == skSortamentEx)
        return;
    const QString statement = KindIdsStatement(scopeKind);
    if (statement.isEmpty())
        return;
    TBoldADOSQLDirect& sql = GetSQLDirect();
    sql.Open(statement);
    // The rows are primary keys of distinct tables: no id comes twice unless the database is damaged,
    // and then the list still counts it twice (the run takes such a list over without the repeat).
    scopeIds_.Reserve(sql.RecordCount());
    for (int r = 0; r < sql.RecordCount(); ++r)
        scopeIds_.Add(sql.GetInt(r, 0));
    sql.Close();
}

void TqorSearchClassifierItem::CollectRelated(const QString& statement, int scopeColumn, int resultColumn) {
    TBoldADOSQLDirect& sql = GetSQLDirect();
    if (!scopeWith_.isEmpty()) {
        // The scope is a group's tree: the relation joins it in the database, one statement. A row
        // marked 1 tells that the tree reached the depth limit (a PARTOF cycle): then it is walked.
        // Repeated ids are dropped as they are taken, so the database sorts none out (a DISTINCT
        // cost a third of the statement's time).
        sql.OpenWithParams(scopeWith_ +
                               QStringLiteral(", T(C1, C2) AS (%1) SELECT T.C%2, 0 FROM T WHERE "
                                              "T.C%3 IN (SELECT ID FROM SCOPE) UNION ALL ")
                                   .arg(statement)
                                   .arg(resultColumn + 1)
                                   .arg(scopeColumn + 1) +
                               GroupTreeTooDeep(),
                           GroupTreeParams(), {scopeRoot_});
        bool tooDeep = false;
        for (int r = 0; r < sql.RecordCount() && !tooDeep; ++r)
            tooDeep = sql.GetInt(r, 1) == 1;
        if (!tooDeep) {
            for (int r = 0; r < sql.RecordCount(); ++r)
                if (const int id = sql.GetInt(r, 0); id > 0 && sql.GetInt(r, 1) == 0)
                    Ids().AddUnique(id);
            sql.Close();
            return;
        }
        sql.Close();
        scopeWith_.clear();
        scopeIdsPending_ = false;
        WalkScopeTree();
    }
    const auto take = [&] {
        for (int r = 0; r < sql.RecordCount(); ++r) {
            if (!scopeIds_.Contains(sql.GetInt(r, scopeColumn)))
                continue;
            // Object ids are positive; a missing link reads as 0 or -1 and names no object.
            const int id = sql.GetInt(r, resultColumn);
            if (id > 0)
                Ids().AddUnique(id);
        }
    };
    // A small scope (a group deep in its tree): only the relation's rows of the scope are read.
    if (scopeIds_.Count() <= CandidateRowLimit())
        OpenForIds(statement, 2, scopeColumn, scopeIds_.Ids(), take);
    else {
        sql.Open(statement);
        take();
    }
    sql.Close();
}

void TqorSearchClassifierItem::MapScope(quint8 objectKind, quint8 scopeKind) {
    for (const Relation& r : kRelations)
        if (r.objects == objectKind && r.scope == scopeKind) {
            CollectRelated(text(r.sql), r.scopeColumn, r.resultColumn);
            return;
        }
    const auto nodeIs = [this](const char* className) {
        return !ScopeNode() || ScopeNode()->isA(FindClass(text(className)));
    };
    if (scopeKind == skDocument) {
        if (objectKind == skSortamentEx) {
            for (const auto& [groupClass, sql] : kInstanceDocumentRelations)
                if (nodeIs(groupClass))
                    CollectRelated(text(sql), 1, 0);
            return;
        }
        for (const DocumentRelation& r : kDocumentRelations)
            if (r.objects == objectKind) {
                if (nodeIs(r.groupClass))
                    CollectRelated(text(r.first), 1, 0);
                if (nodeIs("GostTUGroup"))
                    CollectRelated(text(r.second), 1, 0);
                return;
            }
        return;
    }
    if (objectKind == skDocument)
        for (const DocumentRelation& r : kDocumentRelations)
            if (r.objects == scopeKind) {
                CollectRelated(text(r.united), 0, 1);
                return;
            }
}

QString TqorSearchClassifierItem::WholeKindStatement() const {
    // The classifier's conditions test the scope's objects one by one: they need its ids.
    if (ScopeNode() || objectKind_ != GetScopeKind() || objectKind_ == skClassified)
        return {};
    if (objectKind_ == skSortamentEx)
        return QStringLiteral("SELECT BOLD_ID FROM SORTAMENTEX");
    return KindIdsStatement(objectKind_);
}

void TqorSearchClassifierItem::RestrictToScope(TObjectIdList& ids) {
    const QString statement = WholeKindStatement();
    if (statement.isEmpty() || ids.IsEmpty())
        return;
    TBoldADOSQLDirect& sql = GetSQLDirect();
    TObjectIdList members;
    // Only the answer's ids are kept: the kind may hold the whole catalogue.
    const auto keep = [&](qint32 id) {
        if (ids.Contains(id))
            members.Add(id);
    };
    if (ids.Count() <= CandidateRowLimit())
        OpenForIds(statement, 1, 0, ids.Ids(), [&] {
            for (int r = 0; r < sql.RecordCount(); ++r)
                keep(sql.GetInt(r, 0));
        });
    else // many ids: one read of the kind, row by row, is cheaper than a look-up per id
        sql.ReadInts(statement, keep);
    sql.Close();
    IntersectIdLists(members, ids);
}

bool TqorSearchClassifierItem::Covers(const std::vector<const osys::ClassInfo*>& classes) const {
    if (WholeKindStatement().isEmpty())
        return false;
    const osys::ClassInfo* group = FindClass(KindGroupClassName(objectKind_));
    const osys::ClassInfo* leaf = FindClass(KindClassName(objectKind_));
    return std::all_of(classes.begin(), classes.end(), [&](const osys::ClassInfo* c) {
        return c && ((group && c->isA(group)) || (leaf && c->isA(leaf)));
    });
}

void TqorSearchClassifierItem::Execute(bool) {
    scopeIds_.Clear();
    scopeWith_.clear();
    scopeIdsPending_ = false;
    Ids().Clear();
    deferred_ = false;
    if (!lost_.isEmpty())
        throw ESearchError(LostScopeText(lost_));
    const quint8 scopeKind = GetScopeKind();
    // Nothing sought, or a scope of no kind: the answer is empty and no statement runs.
    if (objectKind_ == skNone || (!ScopeNode() && scopeKind == skNone))
        return;
    if (MayDefer() && !WholeKindStatement().isEmpty()) {
        deferred_ = true;
        return;
    }
    // The scope's own ids are read now only when they are the answer; a mapping joins the scope's tree.
    FillScopeIds(objectKind_ == scopeKind);
    if (objectKind_ == skSortamentEx && scopeKind == skSortamentEx) {
        TBoldADOSQLDirect& sql = GetSQLDirect();
        sql.Open(WholeKindStatement());
        for (int r = 0; r < sql.RecordCount(); ++r)
            Ids().Add(sql.GetInt(r, 0));
        sql.Close();
        return;
    }
    if (objectKind_ == scopeKind) {
        Ids() = scopeIds_;
        return;
    }
    MapScope(objectKind_, scopeKind);
}

void TqorSearchClassifierItem::GetText(QString& result) const {
    result.clear();
    osys::Object* node = ScopeNode();
    if (!node)
        return;
    result = KindCaption(GetScopeKind());
    const int path = node->classInfo()->memberIndex(QStringLiteral("path"));
    if (path >= 0)
        result += QLatin1Char('.') + node->getString(path);
}

void TqorSearchClassifierItem::SaveToXML(TXMLElement& element) const {
    THighPrioritySearchItem::SaveToXML(element);
    element.WriteInt(QStringLiteral("objectKind"), objectKind_);
    if (osys::Object* node = ScopeNode())
        element.WriteAttribute(QStringLiteral("contextNode"), LocationKeyOf(node));
    else if (!lost_.isEmpty() && !scopeKey_.isEmpty())
        // A lost scope is kept as the key it had: read again it names nothing and is refused, never
        // read as the whole kind.
        element.WriteAttribute(QStringLiteral("contextNode"), scopeKey_);
}

void TqorSearchClassifierItem::LoadFromXML(TXMLElement& element) {
    THighPrioritySearchItem::LoadFromXML(element);
    SetObjectKind(GetXMLAttributeInt(element.Node(), QStringLiteral("objectKind"), 0));
    SetSavedScopeNode(GetXMLAttribute(element.Node(), QStringLiteral("contextNode")));
}

void TqorSearchClassifierItem::SetSavedScopeNode(const QString& key) {
    const QString what = LocalizeString(QStringLiteral("Область поиска"));
    osys::Object* node = FindSavedObject(GetSearch(),
                                         GetScopeKind() == skClassified ? QStringLiteral("ClassificationNode")
                                                                        : QStringLiteral("AbsTreeNode"),
                                         key, what);
    if (node && NodeKind(node) == skNone)
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("%1: узел \"%2\" не является группой объектов поиска"))
                .arg(what, key));
    // A key that names nothing (the group deleted since): the whole kind would be wider than what was
    // saved.
    if (!node && !key.isEmpty())
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("%1: группа \"%2\" не найдена (удалена)")).arg(what, key));
    SetScopeNode(node);
}
