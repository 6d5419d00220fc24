// The mapping of the test model to tables, the statements that create them, and models that cannot be
// mapped.
#include "PersistFixture.h"

#include "platform/objectsystem/model/ModelLoader.h"
#include "platform/objectsystem/persist/Schema.h"

#include <QRegularExpression>
#include <QSet>

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

QStringList columnNames(const Table& t) {
    QStringList out;
    for (const Column& c : t.columns)
        out << c.name;
    return out;
}

const Table& tableNamed(const Mapping& m, const QString& name) {
    for (const Table& t : m.tables())
        if (t.name == name)
            return t;
    throw std::invalid_argument(name.toStdString());
}

// Two links from a long-named class whose index names, cut to 31 characters, would be the same.
const char* kLongNames = R"({ "model": "Long", "classes": [
    { "name": "Root", "typeCode": 0 },
    { "name": "CodificationTable", "base": "Root", "typeCode": 1 },
    { "name": "CodificationTemplate", "base": "Root", "typeCode": 2 },
    { "name": "CodificationObjectInTable", "base": "Root", "typeCode": 3 } ],
  "associations": [
    { "name": "A", "ends": [ { "role": "rows", "on": "CodificationTable", "multiplicity": "*" },
                             { "role": "codificationTable", "on": "CodificationObjectInTable" } ] },
    { "name": "B", "ends": [ { "role": "rows", "on": "CodificationTemplate", "multiplicity": "*" },
                             { "role": "codificationTemplate", "on": "CodificationObjectInTable" } ] } ] })";

} // namespace

TEST(Mapping, TablesAndColumnsFollowTheClassMappings) {
    const Mapping m(testModel());
    EXPECT_EQ(m.objectTable(), "BOLD_OBJECT");
    EXPECT_EQ(m.idTable(), "BOLD_ID");
    EXPECT_EQ(m.typeTable(), "BOLD_TYPE");
    EXPECT_EQ(m.tablesTable(), "BOLD_TABLES");

    // Named and TreeElement hand their members down; Group's rows are TREENODE's.
    EXPECT_EQ(columnNames(tableNamed(m, "MATERIAL")),
              QStringList({"BOLD_ID", "BOLD_TYPE", "NAME", "CODE", "OPTIONS", "PARTOF", "DENSITY", "APPROVED",
                           "CERTIFIED", "ABILITY"}));
    EXPECT_EQ(columnNames(tableNamed(m, "TREENODE")),
              QStringList({"BOLD_ID", "BOLD_TYPE", "NAME", "CODE", "OPTIONS", "PARTOF"}));
    EXPECT_EQ(m.of(m.model().findClass("Group"))->table, m.of(m.model().findClass("TreeNode"))->table);
    EXPECT_EQ(m.of(m.model().findClass("Named"))->table, -1);
    // A link class's table has a column per role, named after the role that navigates to it.
    EXPECT_EQ(columnNames(tableNamed(m, "SORTAMENTMATERIAL")),
              QStringList({"BOLD_ID", "BOLD_TYPE", "NOTE", "SORTAMENT", "MATERIAL"}));
    // One-to-one links are kept once, on the end not marked "embed": false.
    EXPECT_EQ(columnNames(tableNamed(m, "CARD")),
              QStringList({"BOLD_ID", "BOLD_TYPE", "NUMBER", "MATERIAL"}));
    EXPECT_EQ(columnNames(tableNamed(m, "DESCRIPTION")),
              QStringList({"BOLD_ID", "BOLD_TYPE", "TEXT", "HASHA", "OWNER"}));
    // Transient classes have no table.
    EXPECT_EQ(m.of(m.model().findClass("Config")), nullptr);
    QStringList names;
    for (const Table& t : m.tables())
        names << t.name;
    EXPECT_EQ(names, QStringList({"BOLD_OBJECT", "CARD", "DESCRIPTION", "SORTAMENTMATERIAL", "INSTANCE",
                                  "MATERIAL", "SORTAMENT", "TREENODE"}));

    EXPECT_EQ(m.classOfCode(15), m.model().findClass("Material"));
    EXPECT_EQ(m.classOfCode(-1), nullptr);
    // The stored objects of TreeElement are the rows of three tables, all of them its own.
    const ClassMap* tree = m.of(m.model().findClass("TreeElement"));
    ASSERT_EQ(tree->extent.size(), 3u);
    for (const TableSlice& s : tree->extent)
        EXPECT_TRUE(s.typeCodes.empty());
    EXPECT_EQ(m.of(m.model().findClass("Named"))->extent.size(), 4u);
}

TEST(Mapping, StatementsUseTheEngineTypesAndKeepIndexNamesWithinTheLimit) {
    const QStringList fb = schemaStatements(Mapping(testModel()), Engine::Firebird);
    const QString material = fb.filter(QRegularExpression("^CREATE TABLE MATERIAL ")).value(0);
    EXPECT_TRUE(material.contains("BOLD_ID INTEGER NOT NULL PRIMARY KEY")) << material.toStdString();
    EXPECT_TRUE(material.contains("DENSITY DOUBLE PRECISION"));
    EXPECT_TRUE(material.contains("NAME VARCHAR(50) CHARACTER SET UTF8 COLLATE UNICODE_CI"));
    EXPECT_TRUE(material.contains("CERTIFIED TIMESTAMP"));
    EXPECT_TRUE(fb.filter("CREATE TABLE INSTANCE ").value(0).contains("DRAWING BLOB SUB_TYPE 0"));
    const QStringList lite = schemaStatements(Mapping(testModel()), Engine::SQLite);
    EXPECT_TRUE(
        lite.filter("CREATE TABLE MATERIAL ").value(0).contains("CODE VARCHAR(32) COLLATE UNICODE_CI"));

    // Every index of both models gets a name of its own within Firebird's 31 characters.
    const auto longNames = ModelLoader::loadJson(kLongNames);
    for (const auto& model : {testModel(), longNames}) {
        QSet<QString> names;
        int total = 0;
        for (const QString& s : schemaStatements(Mapping(model), Engine::Firebird)) {
            const auto match = QRegularExpression("^CREATE INDEX (\\S+) ON").match(s);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(1);
            EXPECT_LE(name.size(), 31) << name.toStdString();
            names.insert(name.toUpper());
            ++total;
        }
        EXPECT_EQ(names.size(), total);
        EXPECT_GT(total, 2);
    }
}

TEST(Mapping, ModelsThatCannotBeMappedAreRefused) {
    struct Case {
        const char* classes;
        const char* message;
    } cases[] = {
        {R"({ "name": "A", "base": "R" })", "persistent class A has no type code"},
        {R"({ "name": "A", "base": "R", "typeCode": 0 })", "classes R and A have the type code 0"},
        {R"({ "name": "A", "base": "R", "typeCode": 1 }, { "name": "B", "base": "A", "typeCode": 2 })",
         "class B has a table of its own below A"},
        {R"({ "name": "A", "base": "R", "typeCode": 1, "table": "A B" })", "is no plain SQL identifier"},
        {R"({ "name": "A", "base": "R", "typeCode": 1, "tableMapping": "children" })",
         "hands its members to its subclasses but is not abstract"},
        {R"({ "name": "A", "base": "R", "typeCode": 1, "attributes": [ { "name": "x-y", "type": "Integer" } ] })",
         "is no plain SQL identifier"},
    };
    for (const Case& c : cases) {
        const QString json =
            QString(R"({ "model": "Bad", "classes": [ { "name": "R", "typeCode": 0 }, %1 ] })")
                .arg(c.classes);
        try {
            Mapping m(ModelLoader::loadJson(json.toUtf8()));
            ADD_FAILURE() << "mapped: " << c.classes;
        } catch (const MappingError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
    }
}

// The engine takes the long index names.
class LongNames : public PersistTest {
protected:
    LongNames() { withSchema = false; }
};

TEST_P(LongNames, IndexesOfLongNamesAreCreated) {
    QSqlDatabase db = connect();
    ASSERT_NO_THROW(createSchema(db, Mapping(ModelLoader::loadJson(kLongNames)), 1));
    EXPECT_EQ(rows("BOLD_TABLES"), 3);
    EXPECT_EQ(rows("BOLD_TYPE"), 4);
    EXPECT_EQ(scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 1);
}
PERSIST_TEST_SUITE(LongNames);
