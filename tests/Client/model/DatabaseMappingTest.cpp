#include "Client/base/qorDataBase.h"
#include "Client/model/BusinessClassesModel.h"
#include "tests/Client/model/ExpectedSchema.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace osys;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

struct Column {
    QString type;
    bool null = false;
    bool operator==(const Column& o) const { return type == o.type && null == o.null; }
};
using Table = QMap<QString, Column>;

QString tableName(const ClassInfo* c) {
    return c->table.isEmpty() ? c->name.toUpper() : c->table;
}

// The class tables that receive the stored members a class declares: its own table, the table of the
// nearest ancestor with one (mapped into the parent), or the own tables below it (mapped into the
// descendants, passed further down by descendants mapped the same way).
QStringList tablesOf(const ClassInfo* c) {
    switch (c->tableMapping) {
    case TableMapping::Own:
        return {tableName(c)};
    case TableMapping::Parent:
        return c->base ? tablesOf(c->base) : QStringList();
    case TableMapping::Children: {
        QStringList out;
        for (const ClassInfo* s : c->subclasses)
            if (s->persistent && s->tableMapping != TableMapping::Parent)
                out += tablesOf(s);
        return out;
    }
    }
    return {};
}

QString columnType(const MemberInfo* m) {
    if (m->isLink())
        return "INTEGER";
    switch (m->type) {
    case AttributeType::String:
        return QString("VARCHAR(%1)").arg(m->length);
    case AttributeType::Integer:
    case AttributeType::Boolean:
        return "INTEGER";
    case AttributeType::Double:
        return "DOUBLE PRECISION";
    case AttributeType::Blob:
        return "BLOB";
    case AttributeType::DateTime:
        return m->typeName.compare("Date", Qt::CaseInsensitive) == 0   ? "DATE"
               : m->typeName.compare("Time", Qt::CaseInsensitive) == 0 ? "TIME"
                                                                       : "TIMESTAMP";
    }
    return {};
}

// The structure the model's mapping hints give: every persistent class's table, and every member
// with a column (stored, not kept outside) in the tables that receive its class's members. A column
// reached on two paths is one column.
QMap<QString, Table> tablesFromModel(const Model& model) {
    QMap<QString, Table> tables;
    for (const ClassInfo* c : model.classes()) {
        if (!c->persistent)
            continue;
        if (c->tableMapping == TableMapping::Own)
            tables[tableName(c)];
        const QStringList targets = tablesOf(c);
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const MemberInfo* m = c->member(i);
            if (!m->hasColumn())
                continue;
            const QString column = m->column.isEmpty() ? m->name.toUpper() : m->column;
            for (const QString& t : targets)
                tables[t].insert(column, {columnType(m), m->isAttribute() && m->allowNull});
        }
    }
    return tables;
}

const TqorType* typeListEntryOfTable(const QString& table) {
    for (int i = 0; i < QorDataBase().Count(); ++i)
        if (QorDataBase().Get(i).TableName == table)
            return &QorDataBase().Get(i);
    return nullptr;
}

} // namespace

TEST(DatabaseMapping, TypeCodesOfTheModelAndOfTheTypeList) {
    const auto model = LoadBusinessClassesModel();
    const auto& codes = ExpectedTypeCodes();
    EXPECT_EQ(codes.size(), 97u);
    QMap<int, const ExpectedTypeCode*> byCode;
    for (const ExpectedTypeCode& e : codes) {
        EXPECT_FALSE(byCode.contains(e.code)) << e.code;
        byCode.insert(e.code, &e);
    }
    // The model: every listed class carries its code; a class table in the list is the class's own.
    int classesWithCodes = 0;
    for (const ClassInfo* c : model->classes()) {
        if (c->typeCode < 0) {
            EXPECT_FALSE(c->persistent) << str(c->name) << " is stored but has no type code";
            continue;
        }
        classesWithCodes++;
        ASSERT_TRUE(byCode.contains(c->typeCode)) << str(c->name) << " " << c->typeCode;
        const ExpectedTypeCode& e = *byCode[c->typeCode];
        EXPECT_EQ(str(c->name), e.className);
        const bool ownTable = c->persistent && c->tableMapping == TableMapping::Own && c->base;
        EXPECT_EQ(ownTable ? str(tableName(c)) : std::string(), e.table) << e.className;
    }
    EXPECT_EQ(classesWithCodes, 96); // the list's 97th entry is a table of an older structure
    EXPECT_EQ(model->findClass("EXTOBJECTPROXY"), nullptr);

    // The application core's type list writes BOLD_TYPE and BOLD_TABLES: it must say the same.
    ASSERT_EQ(QorDataBase().Count(), int(codes.size()));
    for (int i = 0; i < QorDataBase().Count(); ++i) {
        const TqorType& t = QorDataBase().Get(i);
        ASSERT_TRUE(byCode.contains(t.TypeNumber)) << t.TypeNumber;
        const ExpectedTypeCode& e = *byCode[t.TypeNumber];
        EXPECT_EQ(str(t.ClassName), QString(e.className).toUpper().toStdString()) << e.code;
        EXPECT_EQ(str(t.TableName), e.table) << e.className;
    }
}

TEST(DatabaseMapping, TablesAndColumnsFollowFromTheModel) {
    const auto model = LoadBusinessClassesModel();
    const QMap<QString, Table> got = tablesFromModel(*model);
    QStringList expectedNames;
    for (const ExpectedTable& e : ExpectedCatalogueTables()) {
        expectedNames << e.name;
        ASSERT_TRUE(got.contains(e.name)) << "no table " << e.name;
        Table expected;
        for (const ExpectedColumn& c : e.columns)
            expected.insert(c.name, {c.type, c.null});
        const Table& table = got[e.name];
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            ASSERT_TRUE(table.contains(it.key())) << e.name << "." << str(it.key()) << " is missing";
            EXPECT_EQ(str(table[it.key()].type), str(it->type)) << e.name << "." << str(it.key());
            EXPECT_EQ(table[it.key()].null, it->null) << e.name << "." << str(it.key());
        }
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_TRUE(expected.contains(it.key())) << e.name << "." << str(it.key()) << " is extra";
    }
    EXPECT_EQ(expectedNames.size(), 60);
    EXPECT_EQ(QStringList(got.keys()), expectedNames); // both sorted by name
}

// The index rebuild takes its columns from the type list; each must be a column of its table.
TEST(DatabaseMapping, IndexesOfTheTypeList) {
    for (const ExpectedTable& e : ExpectedCatalogueTables()) {
        if (QString(e.name) == "BOLD_OBJECT")
            continue;
        const TqorType* t = typeListEntryOfTable(e.name);
        ASSERT_TRUE(t) << e.name;
        QStringList expected{"BOLD_ID", "BOLD_TYPE"};
        for (const char* c : e.indexes)
            expected << c;
        // The list also names a CODIFICATION column that no member maps to: that one index fails
        // and the rebuild reports it and goes on.
        if (QString(e.name) == "CODIFICATIONATTRIBUTE")
            expected << "CODIFICATION";
        EXPECT_EQ(t->IndexedColumns, expected) << e.name;
        QStringList columns{"BOLD_ID", "BOLD_TYPE"};
        for (const ExpectedColumn& c : e.columns)
            columns << c.name;
        for (const char* c : e.indexes)
            EXPECT_TRUE(columns.contains(c)) << e.name << " indexes a column it lacks: " << c;
    }
}
