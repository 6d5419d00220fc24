// Direct SQL next to the objects: a writer names the rows it wrote, and memory follows them.
#include "platform/objectsystem/persist/PersistenceImpl.h"

#include <QSet>
#include <unordered_map>

namespace osys::persist {

// The result is an index into map->tables(), where 0 is the object table and -1 means no such
// table.
int Persistence::Impl::tableNamed(const QString& name) const {
    const auto& tables = map->tables();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Sorts the ids first, then reads the rows in blocks, then drops the objects whose rows did not
// come back. Returns the objects left alone because they are dirty. For ids 5, 5, 0, 7 with 5
// dirty, the result holds object 5 once and only 7 is read.
std::vector<Object*> Persistence::Impl::refreshRows(int table, const std::vector<qint32>& ids) {
    std::vector<Object*> conflicts;
    std::vector<qint32> read;
    QSet<qint32> seen;
    for (qint32 id : ids) {
        if (id <= 0 || seen.contains(id))
            continue;
        seen.insert(id);
        Object* o = StoreAccess::known(space, id);
        if (o && o->isDirty()) {
            conflicts.push_back(o);
            note(QString("%1 %2 has unsaved changes and was written by direct SQL: memory keeps its changes")
                     .arg(o->classInfo()->name)
                     .arg(id));
            continue;
        }
        if (o && o->isDeleted())
            continue; // its deletion is saved: the id is gone for good
        // Ids that memory does not know are read as well, so rows inserted by the direct SQL are
        // covered.
        read.push_back(id);
    }
    // One Load spans all the blocks and is finished once, after the last of them.
    Load load;
    load.refresh = true;
    QSet<const Object*> found;
    for (size_t i = 0; i < read.size(); i += kBlockSize) {
        // The last block may be smaller, and the number of placeholders must match the number of
        // binds.
        const int n = int(std::min<size_t>(kBlockSize, read.size() - i));
        const QVariantList binds(read.begin() + qsizetype(i), read.begin() + qsizetype(i) + n);
        for (Object* o : select(table, inList("BOLD_ID", n), binds, load))
            found.insert(o);
    }
    finish(load);
    // Rows that are gone (or belong to another class now): their objects leave memory.
    for (qint32 id : read)
        if (Object* o = StoreAccess::known(space, id); o && !o->isDeleted() && !found.contains(o))
            StoreAccess::vanished(o);
    return conflicts;
}

// Finds the roles whose links are stored as a column in rows of this table, not in the owner's own
// row. A change to those rows can alter the list without touching the owner.
std::vector<const MemberInfo*> Persistence::Impl::listsKeptIn(int table) const {
    std::vector<const MemberInfo*> out;
    for (const ClassInfo* c : map->model().classes()) {
        // Starting at the class's own members reports an inherited role once, under the class that
        // declares it.
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const MemberInfo* m = c->member(i);
            if (m->linkPart != LinkPart::Role || m->isDerived() || !m->persistent || m->external ||
                m->embedded)
                continue;
            // With a link class the links are rows of that class, and the column is its link end;
            // otherwise the column belongs to the member at the other end, in the rows of the
            // target class.
            const MemberInfo* list = m->linkObjects ? m->linkObjects : m;
            const bool pairs = list->linkPart == LinkPart::LinkObjects;
            const MemberInfo* column = pairs ? list->association->linkEndMember[list->end] : m->otherEnd;
            const ClassMap* rows = map->of(pairs ? list->association->linkClass : m->target);
            if (!column || !column->embedded || !rows)
                continue;
            // The extent also covers subclasses of the row class that have tables of their own.
            for (const TableSlice& slice : rows->extent)
                if (slice.table == table) {
                    out.push_back(m);
                    break;
                }
        }
    }
    return out;
}

// Returns the objects that kept unsaved changes instead of taking the written row. An unknown
// table name or a closed session gives an empty result, not an error.
std::vector<Object*> Persistence::directWrite(const QString& table, const std::vector<qint32>& ids) {
    Impl& x = *d;
    const int t = x.tableNamed(table);
    if (t < 0 || x.closed)
        return {};
    if (t != 0)
        return x.refreshRows(t, ids);
    // The object table: each id through the table of its class.
    std::unordered_map<int, std::vector<qint32>> byTable;
    std::vector<qint32> unknown;
    for (qint32 id : ids) {
        // A known object tells its class without a query; only the remaining positive ids have
        // their types looked up by typesOf.
        if (const Object* o = StoreAccess::known(x.space, id)) {
            const ClassMap* cm = x.map->of(o->classInfo());
            if (cm && cm->table > 0)
                byTable[cm->table].push_back(id);
        } else if (id > 0) {
            unknown.push_back(id);
        }
    }
    const QHash<qint32, int> types = x.typesOf(unknown);
    for (auto it = types.begin(); it != types.end(); ++it)
        if (const ClassInfo* cls = x.map->classOfCode(it.value()))
            if (const ClassMap* cm = x.map->of(cls); cm && cm->concrete() && cm->table > 0)
                byTable[cm->table].push_back(it.key());
    std::vector<Object*> conflicts;
    // Here table is the index from the map and hides the parameter of that name. The map is
    // unordered, so conflicts come grouped by table but in no fixed table order.
    for (auto& [table, list] : byTable) {
        const std::vector<Object*> c = x.refreshRows(table, list);
        conflicts.insert(conflicts.end(), c.begin(), c.end());
    }
    return conflicts;
}

// Without ids three things are brought up to date in turn: the known objects of the table, the
// extents already loaded, and the loaded lists kept in its rows.
std::vector<Object*> Persistence::directWrite(const QString& table) {
    Impl& x = *d;
    const int t = x.tableNamed(table);
    if (t < 0 || x.closed)
        return {};
    if (t == 0) {
        std::vector<Object*> conflicts;
        // Starts at 1, since index 0 would lead back into this branch without end.
        for (int i = 1; i < int(x.map->tables().size()); ++i) {
            const std::vector<Object*> c = directWrite(x.map->table(i).name);
            conflicts.insert(conflicts.end(), c.begin(), c.end());
        }
        return conflicts;
    }
    // Every object of the table that memory knows is read again.
    std::vector<qint32> ids;
    // Comparing the exact class lists an object once even when the table holds both a class and
    // its subclass.
    for (const ClassInfo* cls : x.map->table(t).classes)
        for (const Object* o : x.space.knownExtent(cls))
            if (o->classInfo() == cls && o->id() > 0)
                ids.push_back(o->id());
    std::vector<Object*> conflicts = x.refreshRows(t, ids);

    // Extents fetched before see the new rows.
    std::vector<const ClassInfo*> fetched;
    for (const ClassInfo* cls : x.map->model().classes()) {
        const ClassMap* cm = x.map->of(cls);
        if (!cm || !StoreAccess::isExtentLoaded(x.space, cls))
            continue;
        for (const TableSlice& slice : cm->extent)
            if (slice.table == t) {
                fetched.push_back(cls);
                break;
            }
    }
    if (!fetched.empty()) {
        Impl::Load load;
        // Collects the union of the type codes that the loaded extents need, so one query serves
        // them all. Slices with 3, 5 and 5, 8 give 3, 5, 8, while a slice without codes replaces
        // the list by the marker -1. The marker cannot clash, because the mapping gives concrete
        // classes codes from 0 up.
        std::vector<int> codes;
        for (const ClassInfo* cls : fetched)
            for (const TableSlice& slice : x.map->of(cls)->extent)
                if (slice.table == t) {
                    if (slice.typeCodes.empty()) {
                        codes.clear();
                        codes.push_back(-1); // the whole table
                    } else if (codes.empty() || codes.front() != -1) {
                        codes.insert(codes.end(), slice.typeCodes.begin(), slice.typeCodes.end());
                    }
                }
        TableSlice slice;
        slice.table = t;
        // There is a first code, as a class gets into fetched only with a slice in this table.
        // Leaving typeCodes empty stands for the whole table.
        if (codes.front() != -1) {
            std::sort(codes.begin(), codes.end());
            codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
            slice.typeCodes = codes;
        }
        x.select(t, Impl::typeFilter(slice), {}, load);
        x.finish(load);
    }

    // Lists kept in the table are read again where they are loaded.
    for (const MemberInfo* m : x.listsKeptIn(t)) {
        // Owners that are not loaded are left out, so this does not pull them in.
        std::vector<Object*> owners;
        for (Object* o : x.space.knownExtent(m->owner))
            if (o->isLoaded())
                owners.push_back(o);
        x.fetchLinks(owners, m, false, true);
    }
    return conflicts;
}

} // namespace osys::persist
