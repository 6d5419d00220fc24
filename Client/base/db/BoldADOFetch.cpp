#include "Client/base/db/BoldADOFetch.h"

#include "Client/base/Localization.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/SqlDialect.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QSet>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>

namespace {

constexpr int kPersistBlock = osys::persist::Persistence::kBlockSize;

// The mapping's index of the table named (ignoring case, as the engines fold names); refused otherwise.
int MappedTable(const osys::persist::Mapping& mapping, const QString& table) {
    const auto& tables = mapping.tables();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name.compare(table, Qt::CaseInsensitive) == 0)
            return int(i);
    throw ESQLDirectError(
        LocalizeString(QStringLiteral("Таблица \"%1\" не входит в отображение объектной модели")).arg(table));
}

// The mapping's spelling of a column of the table; refused when the table has no such column.
QString MappedColumn(const osys::persist::Table& table, const QString& column) {
    for (const osys::persist::Column& c : table.columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.name;
    throw ESQLDirectError(
        LocalizeString(QStringLiteral("В таблице \"%1\" нет столбца \"%2\" объектной модели"))
            .arg(table.name, column));
}

// The topmost class whose objects are rows of the table (the root for the object table).
const osys::ClassInfo* OwnerOfTable(const osys::persist::Mapping& mapping, int table) {
    const osys::ClassInfo* owner = mapping.model().root();
    if (table == 0)
        return owner;
    const osys::ClassInfo* best = nullptr;
    for (const osys::ClassInfo* c : mapping.model().classes())
        if (const osys::persist::ClassMap* cm = mapping.of(c); cm && cm->table == table)
            if (!best || c->depth < best->depth)
                best = c;
    return best ? best : owner;
}

bool RowOfTable(const osys::persist::Mapping& mapping, const osys::Object* o, int table) {
    if (table == 0)
        return true;
    const osys::persist::ClassMap* cm = mapping.of(o->classInfo());
    return cm && cm->table == table;
}

bool ListTakes(const osys::ObjectList& list, const osys::Object* o) {
    return !list.elementClass() || o->isA(list.elementClass());
}

QString CountedCaption(const QString& caption, int count) {
    return QStringLiteral("%1 (%2)").arg(caption).arg(count);
}

const QString kPartOf = QStringLiteral("PARTOF");

// A statement the server can take as a common table expression: a plain SELECT (one with its own
// WITH clause, or anything else, is read back in blocks of ids instead).
bool JoinsOnServer(const QString& statement) {
    return statement.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive);
}

// A failure on the way leaves no progress display running.
class FinishOnError {
public:
    explicit FinishOnError(TCustomProgressIndicator* indicator) : indicator_(indicator) {}
    ~FinishOnError() {
        if (indicator_ && std::uncaught_exceptions() > exceptions_)
            indicator_->Finish();
    }
    FinishOnError(const FinishOnError&) = delete;
    FinishOnError& operator=(const FinishOnError&) = delete;

private:
    TCustomProgressIndicator* indicator_;
    int exceptions_ = std::uncaught_exceptions();
};

} // namespace

// ---- TBoldADOSQLDirectWithoutSystem ----

void TBoldADOSQLDirectWithoutSystem::FillIdList(TObjectIdList& ids, int column,
                                                const std::function<void(int row)>& onRow,
                                                bool append) const {
    for (int r = 0; r < RecordCount(); ++r) {
        const qint32 id = GetInt(r, column);
        if (append)
            ids.Add(id);
        else
            ids.AddUnique(id);
        if (onRow)
            onRow(r);
    }
}

void TBoldADOSQLDirectWithoutSystem::FillIdListByTypes(TObjectIdList& ids,
                                                       const QList<int>& typeNumbers) const {
    FillIdListByTypes(ids, typeNumbers, nullptr);
}

void TBoldADOSQLDirectWithoutSystem::FillIdListByTypes(TObjectIdList& ids, const QList<int>& typeNumbers,
                                                       std::vector<int>* typesAdded) const {
    if (typeNumbers.isEmpty()) {
        FillIdList(ids, 0);
        return;
    }
    for (int r = 0; r < RecordCount(); ++r) {
        const int type = GetInt(r, 1);
        for (int wanted : typeNumbers)
            if (type == wanted && ids.AddUnique(GetInt(r, 0)) && typesAdded)
                typesAdded->push_back(type);
    }
}

int TBoldADOSQLDirectWithoutSystem::ReserveIds(int typeNumber, bool insertObjects, const QString& caption,
                                               int n) {
    QSqlDatabase db = GetConnection();
    TCustomProgressIndicator* indicator = insertObjects && typeNumber != -1 ? indicator_ : nullptr;
    FinishOnError guard(indicator);
    if (indicator)
        indicator->Start(n, caption);
    const int first = ReserveObjectIds(db, n, insertObjects ? typeNumber : -1, [indicator](int inserted) {
        if (indicator)
            indicator->Step(inserted);
    });
    if (indicator)
        indicator->Finish();
    return first;
}

// ---- TBoldADOSQLDirect ----

TBoldADOSQLDirect::TBoldADOSQLDirect(osys::persist::Persistence& system, const QSqlDatabase& connection)
    : TBoldADOSQLDirectWithoutSystem(connection), system_(system) {}

void TBoldADOSQLDirect::FillObjectList(osys::ObjectList& list, const QList<int>& typeNumbers, bool fetchAll) {
    // With type numbers the rows tell each identity's class, so a block is read from its class table
    // in one query instead of being looked up in the object table first.
    TObjectIdList ids;
    ids.Reserve(RecordCount());
    std::vector<int> types;
    types.reserve(size_t(RecordCount()));
    FillIdListByTypes(ids, typeNumbers, &types);
    std::vector<const osys::ClassInfo*> classes;
    classes.reserve(types.size());
    for (int type : types)
        classes.push_back(system_.mapping().classOfCode(type));
    if (fetchAll && ids.Count() > kPersistBlock && !typeNumbers.isEmpty() && JoinsOnServer(OpenStatement())) {
        // The rows the statement selects are read with their columns in one statement per table
        // (the statement joined to the class tables on the server): blocks of ids would cost a round
        // trip each, which a server database pays for dearly.
        std::vector<const osys::ClassInfo*> wanted;
        for (int type : typeNumbers)
            wanted.push_back(system_.mapping().classOfCode(type));
        system_.loadSelection(wanted, OpenStatement(), {}, ColumnCount());
    }
    AppendObjectsOfIds(system_, ids.Ids(), list, classes);
    if (fetchAll) // what the statement's join left (objects changed since, or none at all)
        FetchInBlocks(system_, list, kPersistBlock);
}

void TBoldADOSQLDirect::FillObjectListOf(osys::ObjectList& list, const QList<int>& typeNumbers,
                                         const QString& statement) {
    Close();
    if (!typeNumbers.isEmpty()) {
        // Every row of a class table: the object system reads the table itself, once, instead of the
        // identities coming first (on a server, a second pass over the table and all its ids on the
        // wire) and the objects' rows after them.
        std::vector<const osys::ClassInfo*> wanted;
        for (int type : typeNumbers)
            wanted.push_back(system_.mapping().classOfCode(type));
        if (std::optional<std::vector<osys::Object*>> read = system_.loadWholeTable(wanted, statement)) {
            std::erase_if(*read, [&list](const osys::Object* o) { return !ListTakes(list, o); });
            list.addAll(*read);
            return;
        }
    }
    Open(statement);
    FillObjectList(list, typeNumbers, true);
    Close();
}

// ---- TBoldADOFetcher ----

bool TBoldADOFetcher::FetchIds(TObjectIdList& ids, const QString& statement) {
    Open(statement);
    FinishOnError guard(fetchIndicator_);
    const int rows = RecordCount();
    if (fetchIndicator_)
        fetchIndicator_->Start(rows, CountedCaption(caption_, rows));
    for (int r = 0; r < rows; ++r) {
        ids.Add(GetInt(r, 0));
        if (fetchIndicator_)
            fetchIndicator_->Step(r);
    }
    if (fetchIndicator_)
        fetchIndicator_->Finish();
    Close();
    return true;
}

void TBoldADOFetcher::FetchObjects(const QString& table, osys::ObjectList& target, const TObjectIdList& ids) {
    const osys::persist::Mapping& mapping = System().mapping();
    const int t = MappedTable(mapping, table);
    if (ids.IsEmpty())
        return;
    const osys::ClassInfo* owner = OwnerOfTable(mapping, t);
    TCustomProgressIndicator* indicator = fetchIndicator_;
    FinishOnError guard(indicator);
    const int n = ids.Count();
    if (indicator)
        indicator->Start(n, caption_);
    std::vector<osys::Object*> fetched; // appended at once: one pass over the target
    for (int i = 0; i < n; i += blockSize_) {
        const int end = std::min(n, i + blockSize_);
        // The persistence reads the block's rows of the table and loads their objects in one query;
        // identities without a row there are left out, which is what asking the table first gave.
        const std::vector<qint32> block(ids.Ids().begin() + i, ids.Ids().begin() + end);
        const osys::ObjectList found = System().fetchIds(owner, block);
        std::vector<osys::Object*> rows;
        for (osys::Object* o : found)
            if (RowOfTable(mapping, o, t))
                rows.push_back(o);
        if (indicator) {
            indicator->Start(int(rows.size()), CountedCaption(caption_, int(rows.size())));
            for (int r = 0; r < int(rows.size()); ++r)
                indicator->Step(r);
            indicator->Finish();
        }
        for (osys::Object* o : rows)
            if (ListTakes(target, o))
                fetched.push_back(o);
        if (indicator)
            indicator->Step(end);
    }
    target.addAll(fetched);
    if (indicator)
        indicator->Finish();
}

// ---- TBoldIdListFetcher ----

TBoldIdListFetcher::TBoldIdListFetcher(osys::persist::Persistence& system, const QSqlDatabase& connection)
    : system_(system), connection_(connection) {}

void TBoldIdListFetcher::FetchByColumn(const QString& table, const QString& column, TObjectIdList& target,
                                       const TObjectIdList& source) {
    const osys::persist::Mapping& mapping = system_.mapping();
    const osys::persist::Table& mapped = mapping.table(MappedTable(mapping, table));
    const QString columnName = MappedColumn(mapped, column);
    if (source.IsEmpty())
        return;
    TADOSQLDirect query(connection_);
    OpenWithIdBlocks(query,
                     QStringLiteral("SELECT BOLD_ID FROM %1 WHERE %2 IN (").arg(mapped.name, columnName),
                     QStringLiteral(")"), source.Ids(), blockSize_, [&] {
                         for (int r = 0; r < query.RecordCount(); ++r)
                             target.AddUnique(query.GetInt(r, 0));
                     });
}

// ---- TAbsTreeManager ----

TAbsTreeManager::TAbsTreeManager(osys::persist::Persistence& system) : system_(system) {}

std::vector<qint32> TAbsTreeManager::ChildrenOf(const osys::ClassInfo* cls,
                                                const std::vector<qint32>& parents,
                                                std::vector<osys::Object*>* objects) {
    const osys::persist::Mapping& mapping = system_.mapping();
    const osys::persist::ClassMap* cm = mapping.of(cls);
    bool hasPartOf = cm && !cm->extent.empty();
    if (cm)
        for (const osys::persist::TableSlice& slice : cm->extent)
            hasPartOf = hasPartOf && mapping.table(slice.table).columnIndex(kPartOf) >= 0;
    if (!hasPartOf)
        throw ESQLDirectError(LocalizeString(QStringLiteral("Класс \"%1\" не хранит столбец PARTOF"))
                                  .arg(cls->expressionName()));
    std::vector<qint32> ids;
    for (size_t i = 0; i < parents.size(); i += kPersistBlock) {
        const size_t end = std::min(parents.size(), i + kPersistBlock);
        QVariantList values;
        for (size_t k = i; k < end; ++k)
            values << parents[k];
        QString marks = QStringLiteral("?");
        for (size_t k = i + 1; k < end; ++k)
            marks += QStringLiteral(",?");
        const QString condition = kPartOf + QStringLiteral(" IN (%1)").arg(marks);
        if (!objects) {
            // Ids only (a search scope, a widening): rows are not turned into objects.
            const std::vector<qint32> found = system_.idsWhere(cls, condition, values);
            ids.insert(ids.end(), found.begin(), found.end());
            continue;
        }
        for (osys::Object* o : system_.fetchWhere(cls, condition, values)) {
            ids.push_back(o->id());
            objects->push_back(o);
        }
    }
    return ids;
}

void TAbsTreeManager::SelectChildIds(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                     int flags, bool recursive, const TObjectIdList& parents,
                                     TObjectIdList& result) {
    Collect(groupClass, elementClass, flags, recursive, parents, result, nullptr);
}

void TAbsTreeManager::Collect(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                              int flags, bool recursive, const TObjectIdList& parents, TObjectIdList& result,
                              std::vector<osys::Object*>* objects) {
    const auto take = [&result, objects](qint32 id, osys::Object* o) {
        if (result.AddUnique(id) && objects)
            objects->push_back(o);
    };
    if (parents.IsEmpty())
        return;
    const bool wantGroups = (flags & tsGroups) && groupClass;
    const bool wantElements = (flags & tsElements) && elementClass;
    const bool descend = recursive && groupClass;
    // Depth first, as a recursion would go (the groups of a level, everything under them, then the
    // level's elements), but on a stack of our own: a deep tree cannot exhaust the call stack, and a
    // group seen before is not entered again, so a PARTOF cycle in a damaged database ends.
    struct Level {
        std::vector<qint32> parents;
        bool groupsDone = false;
    };
    QSet<qint32> visited(parents.Ids().begin(), parents.Ids().end());
    std::vector<Level> stack;
    stack.push_back({parents.Ids()});
    std::vector<osys::Object*> loaded;
    std::vector<osys::Object*>* load = objects ? &loaded : nullptr;
    while (!stack.empty()) {
        if (!stack.back().groupsDone) {
            stack.back().groupsDone = true;
            if (wantGroups || descend) {
                loaded.clear();
                const std::vector<qint32> ids = ChildrenOf(groupClass, stack.back().parents, load);
                std::vector<qint32> found;
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (visited.contains(ids[i]))
                        continue;
                    visited.insert(ids[i]);
                    found.push_back(ids[i]);
                    if (wantGroups)
                        take(ids[i], load ? loaded[i] : nullptr);
                }
                if (descend && !found.empty()) {
                    stack.push_back({std::move(found)});
                    continue;
                }
            }
        }
        if (wantElements) {
            loaded.clear();
            const std::vector<qint32> ids = ChildrenOf(elementClass, stack.back().parents, load);
            for (size_t i = 0; i < ids.size(); ++i)
                take(ids[i], load ? loaded[i] : nullptr);
        }
        stack.pop_back();
    }
}

void TAbsTreeManager::SelectUnderGroup(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                       int flags, bool recursive, osys::Object* group,
                                       TObjectIdList& result) {
    if (group && (flags & tsStartGroups))
        result.AddUnique(group->id());
    TObjectIdList parents;
    parents.Add(group ? group->id() : -1);
    SelectChildIds(groupClass, elementClass, flags, recursive, parents, result);
}

void TAbsTreeManager::SelectInGroups(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                     int flags, bool recursive, const osys::ObjectList& groups,
                                     TObjectIdList& result) {
    TObjectIdList parents;
    for (osys::Object* g : groups)
        if (g)
            parents.AddUnique(g->id());
    if (parents.IsEmpty())
        return;
    if (flags & tsStartGroups)
        AddMissingIds(parents, result);
    SelectChildIds(groupClass, elementClass, flags, recursive, parents, result);
}

void TAbsTreeManager::SelectIds(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                int flags, osys::Object* group, TObjectIdList& result) {
    TObjectIdList found;
    SelectUnderGroup(groupClass, elementClass, flags, true, group, found);
    AddMissingIds(found, result);
}

void TAbsTreeManager::GetChildObjects(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                      int flags, bool recursive, osys::Object* group,
                                      osys::ObjectList& result) {
    // The objects come with their rows: they are kept as found rather than looked up by id again.
    TObjectIdList ids;
    std::vector<osys::Object*> objects;
    if (group && (flags & tsStartGroups) && ids.AddUnique(group->id())) {
        system_.fetchObjects({group});
        objects.push_back(group);
    }
    TObjectIdList parents;
    parents.Add(group ? group->id() : -1);
    Collect(groupClass, elementClass, flags, recursive, parents, ids, &objects);
    std::erase_if(objects,
                  [&result](const osys::Object* o) { return o->isDeleted() || !ListTakes(result, o); });
    result.addAll(objects);
}

void TAbsTreeManager::SelectObjects(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass,
                                    const TTreeObjectFilter& filter, int flags, osys::Object* group,
                                    osys::ObjectList& result) {
    TObjectIdList ids;
    SelectIds(groupClass, elementClass, flags, group, ids);
    if (!filter) {
        AppendObjectsOfIds(system_, ids.Ids(), result);
        return;
    }
    osys::ObjectList candidates;
    AppendObjectsOfIds(system_, ids.Ids(), candidates);
    for (int i = candidates.count() - 1; i >= 0; --i) {
        bool keep = true;
        filter(candidates.at(i), keep);
        if (!keep)
            candidates.removeAt(i);
    }
    std::vector<osys::Object*> kept = candidates.items();
    std::erase_if(kept, [&result](const osys::Object* o) { return !ListTakes(result, o); });
    result.addAll(kept);
}

void TAbsTreeManager::PreloadTreeParts(const osys::ClassInfo* cls) {
    const osys::MemberInfo* parts = cls ? cls->findMember(QStringLiteral("parts")) : nullptr;
    if (!parts || !parts->isMulti())
        throw ESQLDirectError(LocalizeString(QStringLiteral("У класса \"%1\" нет состава (parts)"))
                                  .arg(cls ? cls->expressionName() : QString()));
    const std::vector<osys::Object*> all = system_.space().extent(cls).items();
    system_.fetchLink(all, parts->index);
}

const osys::ClassInfo* TAbsTreeManager::GroupClassOf(const osys::ClassInfo* elementClass) const {
    static const std::pair<const char*, const char*> kGroups[] = {
        {"Material", "MaterialGroup"},     {"Sortament", "SortamentGroup"}, {"Shape", "ShapeGroup"},
        {"Processing", "ProcessingGroup"}, {"Context", "ContextGroup"},     {"PropDef", "PropDefGroup"},
        {"Coating", "CoatingGroup"},       {"GOST_Mat", "GostMatGroup"},    {"GOST_SORT", "GostSortGroup"},
        {"GOST_TU", "GostTUGroup"}};
    const osys::Model& model = system_.space().model();
    if (elementClass)
        for (const auto& [element, group] : kGroups)
            if (elementClass->name == QLatin1String(element))
                if (const osys::ClassInfo* g = model.findClass(QLatin1String(group)))
                    return g;
    return model.root();
}

// ---- identities to objects ----

void AppendObjectsOfIds(osys::persist::Persistence& system, const std::vector<qint32>& ids,
                        osys::ObjectList& list, const std::vector<const osys::ClassInfo*>& classes) {
    osys::ObjectSpace& space = system.space();
    const osys::persist::Mapping& mapping = system.mapping();
    // The identities of each class go to the persistence in one call, which reads them with one
    // prepared statement, block after block, and passes over those loaded already.
    std::map<int, std::vector<qint32>> byClass; // by class index: a fixed order of the queries
    std::vector<qint32> unknown;
    for (size_t k = 0; k < ids.size(); ++k) {
        const qint32 id = ids[k];
        if (id <= 0)
            continue;
        const osys::ClassInfo* cls = k < classes.size() ? classes[k] : nullptr;
        const osys::persist::ClassMap* cm = cls ? mapping.of(cls) : nullptr;
        if (cm && cm->concrete())
            byClass[cls->index].push_back(id);
        else
            unknown.push_back(id);
    }
    const auto collect = [&](std::vector<osys::Object*>& objects, std::vector<qint32>* missing) {
        objects.clear();
        objects.reserve(ids.size());
        for (size_t k = 0; k < ids.size(); ++k) {
            osys::Object* o = ids[k] > 0 ? space.findById(ids[k]) : nullptr;
            if (o && o->isLoaded()) {
                if (!o->isDeleted() && ListTakes(list, o))
                    objects.push_back(o);
            } else if (missing && ids[k] > 0 && k < classes.size() && classes[k]) {
                missing->push_back(ids[k]);
            }
        }
    };
    std::vector<osys::Object*> objects;
    for (const auto& [index, ofClass] : byClass)
        system.loadIds(mapping.model().classes()[size_t(index)], ofClass);
    if (!unknown.empty())
        system.loadIds(mapping.model().root(), unknown);
    // A row the type promised but the class table lacks is looked up by its identity.
    std::vector<qint32> lacking;
    collect(objects, &lacking);
    if (!lacking.empty()) {
        system.loadIds(mapping.model().root(), lacking);
        collect(objects, nullptr);
    }
    list.addAll(objects);
}
