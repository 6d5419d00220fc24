/*
 * Works out how the persistent classes of a model are laid out in tables. The constructor sets up
 * the object table and then runs four passes that fill tables_ and classes_: tables and type
 * codes, columns, extents, index hints. Each later pass reads what the earlier ones left, so their
 * order is fixed. A model that cannot be laid out raises MappingError, and then no Mapping comes
 * into being.
 */
#include "platform/objectsystem/persist/Mapping.h"

#include "platform/objectsystem/persist/Errors.h"
#include "platform/sql/SqlEngine.h"

namespace osys::persist {

namespace {

QString checkedName(const QString& name, const QString& what) {
    if (!platform::sql::isIdentifier(name))
        throw MappingError(QString("%1 \"%2\" is no plain SQL identifier").arg(what, name));
    return name;
}

} // namespace

// Names are compared without regard to case, and -1 means no such column.
int Table::columnIndex(const QString& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Type and link columns are indexed without being asked for; an attribute column needs its indexed
// flag.
QStringList Table::indexedColumns() const {
    QStringList out;
    for (const Column& c : columns)
        if (c.role == ColumnRole::Type || c.role == ColumnRole::Link || c.indexed)
            out << c.name;
    return out;
}

Mapping::Mapping(std::shared_ptr<const Model> model) : model_(std::move(model)) {
    const ClassInfo* root = model_->root();
    const QString objectTable =
        checkedName(root->table.isEmpty() ? "BOLD_OBJECT" : root->table.toUpper(), "object table");
    // The 7 is the length of "_OBJECT": ABC_OBJECT gives ABC_ID, ABC_TYPE and ABC_TABLES. A name
    // with another ending falls back to the prefix BOLD.
    const QString prefix =
        objectTable.endsWith("_OBJECT") ? objectTable.left(objectTable.size() - 7) : QString("BOLD");
    idTable_ = prefix + "_ID";
    typeTable_ = prefix + "_TYPE";
    tablesTable_ = prefix + "_TABLES";
    Table object;
    object.name = objectTable;
    // These two columns come first in every table, as class tables start from a copy of them.
    // Columns of members therefore begin at index 2, which addColumns relies on.
    for (const auto& [name, role] :
         {std::pair{"BOLD_ID", ColumnRole::Id}, std::pair{"BOLD_TYPE", ColumnRole::Type}}) {
        Column c;
        c.name = name;
        c.role = role;
        c.allowNull = false;
        object.columns.push_back(c);
    }
    tables_.push_back(object);
    // Indexed by ClassInfo::index. A class that is not persistent keeps a null cls, which the
    // later passes test to skip it.
    classes_.resize(model_->classes().size());

    assignTables();
    addColumns();
    // Needs the lists of concrete classes per table that addColumns fills; addIndexHints in turn
    // needs the extents and the finished columns.
    addExtents();
    addIndexHints();
}

// Type codes and the table of each persistent class.
void Mapping::assignTables() {
    const ClassInfo* root = model_->root();
    // A base class must come before its subclasses, since tableAbove reads the tables already
    // assigned to the ancestors.
    for (const ClassInfo* c : model_->classes()) {
        if (!c->persistent)
            continue;
        ClassMap& cm = classes_[size_t(c->index)];
        cm.cls = c;
        cm.typeCode = c->typeCode;
        // The code -1 means none. An abstract class may go without, as it has no rows that would
        // have to name their class.
        if (cm.typeCode == -1 && !c->abstract)
            throw MappingError(QString("persistent class %1 has no type code").arg(c->name));
        if (cm.typeCode < -1)
            throw MappingError(QString("class %1 has the type code %2").arg(c->name).arg(cm.typeCode));
        if (cm.typeCode >= 0) {
            if (const ClassInfo* other = byCode_.value(cm.typeCode))
                throw MappingError(QString("classes %1 and %2 have the type code %3")
                                       .arg(other->name, c->name)
                                       .arg(cm.typeCode));
            byCode_.insert(cm.typeCode, c);
        }
        // The nearest ancestor whose rows are in a class table (the object table does not count).
        auto tableAbove = [&]() {
            // Testing for more than 0 passes over ancestors in the object table (0) and those that
            // leave their members to subclasses (-1).
            for (const ClassInfo* a = c->base; a && a != root; a = a->base)
                if (int t = classes_[size_t(a->index)].table; t > 0)
                    return std::make_pair(a, t);
            return std::make_pair(root, 0);
        };
        if (c == root) {
            cm.table = 0;
            continue;
        }
        switch (c->tableMapping) {
        case TableMapping::Own: {
            if (auto [a, t] = tableAbove(); t > 0)
                throw MappingError(
                    QString("class %1 has a table of its own below %2, whose objects are rows of %3")
                        .arg(c->name, a->name, tables_[size_t(t)].name));
            Table t;
            t.name = checkedName(c->table.isEmpty() ? c->name.toUpper() : c->table.toUpper(),
                                 QString("table of %1").arg(c->name));
            for (const Table& other : tables_)
                if (other.name.compare(t.name, Qt::CaseInsensitive) == 0)
                    throw MappingError(QString("two classes have the table %1").arg(t.name));
            // Copies the id and type columns only, because members' columns are added after all
            // tables are assigned.
            t.columns = tables_.front().columns;
            cm.table = int(tables_.size());
            tables_.push_back(t);
            break;
        }
        case TableMapping::Parent:
            // Without a class table above, this is 0 and the class keeps its rows in the object
            // table.
            cm.table = tableAbove().second;
            break;
        case TableMapping::Children:
            if (!c->abstract)
                throw MappingError(
                    QString("class %1 hands its members to its subclasses but is not abstract").arg(c->name));
            // No rows of its own; its members become columns in the tables of its subclasses,
            // through their inherited members.
            cm.table = -1;
            break;
        }
    }
}

// The member's own column name wins, then for a link end that of the role at the opposite end,
// then the member's name. The result is in upper case, and addIndexHints finds columns again by
// this same name.
QString Mapping::columnName(const MemberInfo* m) const {
    QString hint = m->column;
    // A link class's end is named after the role that navigates to it, and takes that role's column.
    if (m->linkPart == LinkPart::LinkEnd && hint.isEmpty()) {
        if (const MemberInfo* role = m->association->ends[1 - m->end].member)
            hint = role->column;
    }
    return hint.isEmpty() ? m->name.toUpper() : hint.toUpper();
}

// Returns the index of the member's column, adding it when the table lacks one of that name. An
// existing column is widened to suit both members, so the outcome holds the loosest length and
// NULL rule of all who share it.
int Mapping::addColumn(int table, const MemberInfo* m) {
    Table& t = tables_[size_t(table)];
    Column c;
    c.name = checkedName(columnName(m), QString("column of %1.%2").arg(m->owner->name, m->name));
    if (m->isAttribute()) {
        c.role = ColumnRole::Attribute;
        c.type = m->type;
        c.typeName = m->typeName;
        c.length = m->textWidth();
        c.allowNull = m->allowNull || m->type == AttributeType::DateTime;
        c.indexed = m->indexed;
    } else {
        c.role = ColumnRole::Link;
        // Stays so for link columns: the later loosening in addColumns touches attributes only.
        c.allowNull = false;
        c.target = m->target;
        c.pairEnd = m->linkPart == LinkPart::LinkEnd;
    }
    const int at = t.columnIndex(c.name);
    if (at < 0) {
        t.columns.push_back(c);
        return int(t.columns.size()) - 1;
    }
    // The same column reached on two paths, or two members sharing a column of a shared table.
    Column& old = t.columns[size_t(at)];
    // Two attributes must agree in type, so an Integer and a String cannot share a column; two
    // links may differ in target.
    const bool sameKind = old.role == c.role && (c.role != ColumnRole::Attribute || old.type == c.type);
    if (!sameKind)
        throw MappingError(QString("column %1.%2 is claimed by members of different kinds (%3.%4)")
                               .arg(t.name, c.name, m->owner->name, m->name));
    if (c.role == ColumnRole::Link && old.target != c.target) {
        // A column shared by links to different classes refers to their nearest common base.
        const ClassInfo* common = old.target;
        // Climbs from the old target until the new one is of that class too. If B and C both
        // derive from A, a column for B that is also claimed for C ends up referring to A.
        while (common && !c.target->isA(common))
            common = common->base;
        old.target = common;
    }
    // A length of 0 or less means no limit and wins over a number: 40 with 80 gives 80, 40 with 0
    // gives 0, and an unlimited column stays unlimited.
    if (old.length > 0 && (c.length <= 0 || c.length > old.length))
        old.length = c.length;
    old.allowNull = old.allowNull || c.allowNull;
    old.indexed = old.indexed || c.indexed;
    return at;
}

// Every class with rows in a table brings its stored members (inherited ones included) as columns.
void Mapping::addColumns() {
    const ClassInfo* root = model_->root();
    for (const ClassInfo* c : model_->classes()) {
        ClassMap& cm = classes_[size_t(c->index)];
        if (!cm.cls)
            continue;
        // Filled before the table test, so a class without rows still has an entry of -1 for each
        // member.
        cm.columnOfMember.assign(size_t(c->memberCount()), -1);
        if (cm.table < 0)
            continue;
        for (const MemberInfo* m : c->members) {
            if (!m->hasColumn())
                continue;
            if (m->owner == root)
                throw MappingError(
                    QString("the root class %1 keeps no stored members: %2").arg(root->name, m->name));
            // Such a link is kept in other rows, so the member's entry stays at -1.
            if (m->linkPart == LinkPart::Role && !m->embedded)
                continue;
            cm.columnOfMember[size_t(m->index)] = addColumn(cm.table, m);
        }
    }
    // A second pass, because classes sharing a table may add columns after an earlier class was
    // handled. Only now is the column count final, and memberOfColumn must be as long as the table
    // is wide.
    for (const ClassInfo* c : model_->classes()) {
        ClassMap& cm = classes_[size_t(c->index)];
        if (!cm.cls || cm.table < 0)
            continue;
        cm.memberOfColumn.assign(tables_[size_t(cm.table)].columns.size(), -1);
        // The inverse of columnOfMember. When two members of the class share a column, the one
        // with the higher index is kept.
        for (size_t i = 0; i < cm.columnOfMember.size(); ++i)
            if (cm.columnOfMember[i] >= 0)
                cm.memberOfColumn[size_t(cm.columnOfMember[i])] = int(i);
        if (c->abstract)
            continue;
        // Rows of a class without the column's member leave it NULL.
        Table& t = tables_[size_t(cm.table)];
        // Abstract classes have brought their columns but are not listed, so extents are built
        // from classes that can have rows.
        t.classes.push_back(c);
        // If A and B share a table and only B has the attribute Y, the rows of A have no value for
        // it and Y must allow NULL.
        for (size_t j = 2; j < t.columns.size(); ++j)
            if (cm.memberOfColumn[j] < 0 && t.columns[j].role == ColumnRole::Attribute)
                t.columns[j].allowNull = true;
    }
}

// Attributes indexed only where the objects of some of their classes are rows.
void Mapping::addIndexHints() {
    for (const ClassInfo* c : model_->classes()) {
        if (!classes_[size_t(c->index)].cls)
            continue;
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const MemberInfo* m = c->member(i);
            if (!m->hasColumn())
                continue;
            // The flag belongs to a whole column of a table, so classes sharing that table get the
            // index too.
            for (const ClassInfo* k : m->indexedIn) {
                const ClassMap& km = classes_[size_t(k->index)];
                if (km.extent.empty())
                    throw MappingError(QString("%1.%2 is indexed for %3, whose objects are kept in no table")
                                           .arg(c->name, m->name, k->name));
                for (const TableSlice& slice : km.extent) {
                    Table& t = tables_[size_t(slice.table)];
                    // A table without the member's column is passed over.
                    if (const int j = t.columnIndex(columnName(m)); j >= 0)
                        t.columns[size_t(j)].indexed = true;
                }
            }
        }
    }
}

// Lists for each persistent class the tables where its objects and those of its subclasses are
// rows. Empty typeCodes mean that all rows of the table belong. With A (10) and its subclass B
// (11) in one class table, A gets the slice without codes and B gets the slice with 11.
void Mapping::addExtents() {
    for (const ClassInfo* c : model_->classes()) {
        ClassMap& cm = classes_[size_t(c->index)];
        if (!cm.cls)
            continue;
        for (size_t t = 0; t < tables_.size(); ++t) {
            TableSlice slice;
            slice.table = int(t);
            bool all = true;
            for (const ClassInfo* k : tables_[t].classes) {
                if (k->isA(c))
                    slice.typeCodes.push_back(classes_[size_t(k->index)].typeCode);
                else
                    all = false;
            }
            // Must be tested before the codes are cleared below, as an empty list here still means
            // that the table has no rows of the class.
            if (slice.typeCodes.empty())
                continue;
            // The object table also has a row of every object stored elsewhere.
            if (all && t != 0)
                slice.typeCodes.clear();
            cm.extent.push_back(slice);
        }
    }
}

} // namespace osys::persist
