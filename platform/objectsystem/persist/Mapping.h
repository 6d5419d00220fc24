#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// How the persistent classes of a model are kept in tables: one row in the object table per object
// (BOLD_OBJECT: id and type code), one row in the class table of its class; a class has its own
// table, shares the table of its nearest ancestor with one ("parent"), or hands its members down to
// the tables below it ("children"). Stored attributes and single links kept with the object are
// columns; the many end of a link is the set of rows whose link column holds the object's id; an
// association with a link class is the link class's table with one column per role.
namespace osys::persist {

enum class ColumnRole : quint8 { Id, Type, Attribute, Link };

struct Column {
    QString name;
    ColumnRole role = ColumnRole::Attribute;
    AttributeType type = AttributeType::Integer; // Attribute
    QString typeName;                            // the model's spelling ("SmallInt", "Date" ...)
    int length = 0;                              // String: characters; 0 or less is unbounded
    // NOT NULL unless some row may lack a value: identity and link columns (-1 for no object) never
    // do; an attribute column does when a class with rows in the table lets the attribute be null or
    // has no such member, or when the attribute is a moment (an empty one is written as NULL).
    bool allowNull = true;
    bool indexed = false;              // Attribute: the model asks for an index on it here
    const ClassInfo* target = nullptr; // Link: the class of the objects it refers to
    bool pairEnd = false;              // Link: an end of a link class (its row is a pair)
};

struct Table {
    QString name;
    std::vector<Column> columns;           // BOLD_ID and BOLD_TYPE first
    std::vector<const ClassInfo*> classes; // the concrete classes whose objects are its rows
    int columnIndex(const QString& name) const;
    // Columns with a plain index: BOLD_TYPE, every link column and the attribute columns the model
    // marks "indexed" (BOLD_ID is the primary key, indexed by it).
    QStringList indexedColumns() const;
};

// One table that holds objects of a class (or its subclasses), with the type codes that pick them
// out of it; no codes when every row of the table belongs to the class.
struct TableSlice {
    int table = -1;
    std::vector<int> typeCodes;
};

struct ClassMap {
    const ClassInfo* cls = nullptr;
    int typeCode = -1;
    int table = -1;                  // the table of its objects' rows; -1 for "children" classes
    std::vector<int> columnOfMember; // by member number: column of `table`, -1 for none
    std::vector<int> memberOfColumn; // by column of `table`: member number, -1 for none
    std::vector<TableSlice> extent;  // where the stored objects of the class and its subclasses are
    bool concrete() const { return table >= 0 && !cls->abstract; }
};

class Mapping {
public:
    // Raises MappingError.
    explicit Mapping(std::shared_ptr<const Model> model);
    static std::shared_ptr<const Mapping> of(std::shared_ptr<const Model> model) {
        return std::make_shared<const Mapping>(std::move(model));
    }

    const Model& model() const { return *model_; }
    // The object system's own tables: the object table is the root class's (BOLD_OBJECT unless the
    // model names another "<prefix>_OBJECT"); the others share its prefix.
    const QString& objectTable() const { return tables_.front().name; }
    const QString& idTable() const { return idTable_; }
    const QString& typeTable() const { return typeTable_; }
    const QString& tablesTable() const { return tablesTable_; }

    // The object table first, then the class tables in class order.
    const std::vector<Table>& tables() const { return tables_; }
    const Table& table(int index) const { return tables_[size_t(index)]; }
    // Null for a transient class.
    const ClassMap* of(const ClassInfo* cls) const {
        const ClassMap& m = classes_[size_t(cls->index)];
        return m.cls ? &m : nullptr;
    }
    // Null for a code no class of the model has.
    const ClassInfo* classOfCode(int typeCode) const { return byCode_.value(typeCode); }
    // The column name of a stored member (in every table that has it).
    QString columnName(const MemberInfo* member) const;

private:
    void assignTables();
    void addColumns();
    void addExtents();
    void addIndexHints();
    int addColumn(int table, const MemberInfo* member);

    std::shared_ptr<const Model> model_;
    std::vector<Table> tables_;
    std::vector<ClassMap> classes_; // by class index
    QHash<int, const ClassInfo*> byCode_;
    QString idTable_, typeTable_, tablesTable_;
};

} // namespace osys::persist
