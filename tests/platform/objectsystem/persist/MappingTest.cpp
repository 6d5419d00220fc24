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

// The names keep the table's own column order, so comparing the result with a QStringList checks
// the order of the columns as well as which ones exist.
QStringList columnNames(const Table& t) {
    QStringList out;
    for (const Column& c : t.columns)
        out << c.name;
    return out;
}

// Returns a reference into the mapping's own tables, so the Mapping must be a named object that
// outlives its use. The match is exact, case included, and an unknown name throws, which fails the
// calling test instead of handing it a wrong table.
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

// Groups of two kinds share NODE: only Rich has the area link and the serial; Leaf has a table of
// its own with a non-null attribute of every type.
const char* kRows = R"({ "model": "Rows", "classes": [
    { "name": "Root", "typeCode": 0 },
    { "name": "Item", "base": "Root", "abstract": true, "tableMapping": "children", "typeCode": 1,
      "attributes": [ { "name": "ident", "type": "String", "length": 20, "indexed": ["Node"] },
                      { "name": "label", "type": "String", "length": 20, "allowNull": true } ] },
    { "name": "Node", "base": "Item", "abstract": true, "typeCode": 2 },
    { "name": "Plain", "base": "Node", "tableMapping": "parent", "typeCode": 3 },
    { "name": "Rich", "base": "Node", "tableMapping": "parent", "typeCode": 4,
      "attributes": [ { "name": "serial", "type": "String", "length": 10, "indexed": true } ] },
    { "name": "Leaf", "base": "Item", "typeCode": 5,
      "attributes": [ { "name": "flag", "type": "Boolean" }, { "name": "weight", "type": "Double" },
                      { "name": "amount", "type": "Integer" }, { "name": "picture", "type": "Blob" },
                      { "name": "note", "type": "String", "length": -1 },
                      { "name": "seen", "type": "DateTime" } ] },
    { "name": "Area", "base": "Root", "typeCode": 6 } ],
  "associations": [
    { "name": "Areas", "ends": [ { "role": "nodes", "on": "Area", "multiplicity": "*" },
                                   { "role": "area", "on": "Rich", "multiplicity": "0..1" } ] } ] })";

} // namespace

// Each expected row is looked up in the mapping of kRows. SERIAL shows how a shared table changes
// the flags: the model does not let Rich's serial be null, but NODE also holds Plain rows, so the
// column must allow NULL.
TEST(Mapping, NullFlagsAndIndexesFollowTheRowsOfEachTable) {
    const Mapping m(ModelLoader::loadJson(kRows));
    struct Row {
        const char* table;
        const char* column;
        bool allowNull;
        // Whether the column is listed by indexedColumns(). IDENT differs by table because its
        // index is declared for Node alone: true in NODE, false in LEAF.
        bool indexed;
    } rows[] = {
        {"NODE", "BOLD_TYPE", false, true},
        {"NODE", "IDENT", false, true}, // every group has it; indexed for
                                        // the groups only
        {"NODE", "LABEL", true, false}, // the model lets it be null
        {"NODE", "SERIAL", true, true}, // plain groups have no serial
        {"NODE", "AREA", false, true},  // links hold -1 for none, in plain groups' rows too
        {"LEAF", "IDENT", false, false},
        {"LEAF", "FLAG", false, false},
        {"LEAF", "WEIGHT", false, false},
        {"LEAF", "AMOUNT", false, false},
        {"LEAF", "PICTURE", false, false},
        {"LEAF", "NOTE", false, false},
        {"LEAF", "SEEN", true, false}, // an empty moment has no value but NULL
    };
    for (const Row& r : rows) {
        const Table& t = tableNamed(m, r.table);
        const int j = t.columnIndex(r.column);
        // Must stop the test here: a negative index cast to size_t on the next line would become a
        // huge subscript.
        ASSERT_GE(j, 0) << r.table << "." << r.column;
        EXPECT_EQ(t.columns[size_t(j)].allowNull, r.allowNull) << r.table << "." << r.column;
        EXPECT_EQ(t.indexedColumns().contains(r.column), r.indexed) << r.table << "." << r.column;
    }
    EXPECT_FALSE(tableNamed(m, "NODE").indexedColumns().contains("BOLD_ID")); // the primary key's

    // An index for a class whose objects are kept in no table is a mistake of the model.
    const char* noTable = R"({ "model": "NoTable", "classes": [ { "name": "Root", "typeCode": 0 },
        { "name": "Item", "base": "Root", "abstract": true, "tableMapping": "children", "typeCode": 1,
          "attributes": [ { "name": "ident", "type": "String", "indexed": ["Loose"] } ] },
        { "name": "Loose", "base": "Item", "abstract": true, "tableMapping": "children", "typeCode": 2 },
        { "name": "Leaf", "base": "Item", "typeCode": 3 } ] })";
    // Loose hands its members down but has no subclass to receive them, so the index has no table
    // to go to. Reaching ADD_FAILURE means the constructor accepted the model; an exception of
    // another type is not caught and fails the test too.
    try {
        Mapping bad(ModelLoader::loadJson(noTable));
        ADD_FAILURE() << "mapped";
    } catch (const MappingError& e) {
        EXPECT_TRUE(e.message().contains("Item.ident is indexed for Loose")) << e.message().toStdString();
    }
}

// Expected column lists start with BOLD_ID and BOLD_TYPE, then inherited members, then the class's
// own. MATERIAL shows it: NAME to PARTOF also appear in TREENODE, while DENSITY to ABILITY are its
// own.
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
    // A class that is persistent but has no table still has a ClassMap, with -1 as its table
    // index. A transient class has no ClassMap at all, so the result of of() needs a null check
    // before it is used for an arbitrary class.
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
    // Compared as an ordered list, so a change in the order of tables() fails here even if the
    // same tables are present.
    QStringList names;
    for (const Table& t : m.tables())
        names << t.name;
    EXPECT_EQ(names, QStringList({"BOLD_OBJECT", "CARD", "DESCRIPTION", "SORTAMENTMATERIAL", "INSTANCE",
                                  "MATERIAL", "SORTAMENT", "TREENODE"}));

    EXPECT_EQ(m.classOfCode(15), m.model().findClass("Material"));
    EXPECT_EQ(m.classOfCode(-1), nullptr);
    // The stored objects of TreeElement are the rows of three tables, all of them its own.
    const ClassMap* tree = m.of(m.model().findClass("TreeElement"));
    // The size is asserted before the loop because an empty extent would let the loop pass without
    // checking anything. Empty typeCodes means that the slice takes every row of its table, with
    // no filter on BOLD_TYPE.
    ASSERT_EQ(tree->extent.size(), 3u);
    for (const TableSlice& s : tree->extent)
        EXPECT_TRUE(s.typeCodes.empty());
    EXPECT_EQ(m.of(m.model().findClass("Named"))->extent.size(), 4u);
}

TEST(Mapping, StatementsUseTheEngineTypesAndKeepIndexNamesWithinTheLimit) {
    const QStringList fb = schemaStatements(Mapping(testModel()), Engine::Firebird);
    // The anchor and the trailing space keep out other statements and tables whose names merely
    // begin with MATERIAL. If nothing matches, value(0) gives an empty string, so the checks below
    // fail instead of reading out of range.
    const QString material = fb.filter(QRegularExpression("^CREATE TABLE MATERIAL ")).value(0);
    EXPECT_TRUE(material.contains("BOLD_ID INTEGER NOT NULL PRIMARY KEY")) << material.toStdString();
    EXPECT_TRUE(material.contains("DENSITY DOUBLE PRECISION"));
    EXPECT_TRUE(material.contains("NAME VARCHAR(50) CHARACTER SET UTF8 COLLATE UNICODE_CI"));
    EXPECT_TRUE(material.contains("CERTIFIED TIMESTAMP"));
    EXPECT_TRUE(fb.filter("CREATE TABLE INSTANCE ").value(0).contains("DRAWING BLOB SUB_TYPE 0"));
    const QStringList lite = schemaStatements(Mapping(testModel()), Engine::SQLite);
    EXPECT_TRUE(lite.filter("CREATE TABLE MATERIAL ")
                    .value(0)
                    .contains("CODE VARCHAR(32) NOT NULL COLLATE UNICODE_CI"));
    // Firebird takes NOT NULL only before the collation.
    EXPECT_TRUE(material.contains("CODE VARCHAR(32) CHARACTER SET UTF8 NOT NULL COLLATE UNICODE_CI"))
        << material.toStdString();

    // Every index of both models gets a name of its own within Firebird's 31 characters.
    const auto longNames = ModelLoader::loadJson(kLongNames);
    // Names and count start afresh for each model, since index names only have to differ within
    // one schema.
    for (const auto& model : {testModel(), longNames}) {
        QSet<QString> names;
        int total = 0;
        for (const QString& s : schemaStatements(Mapping(model), Engine::Firebird)) {
            // Picks out the index name, the text between CREATE INDEX and ON; statements of other
            // kinds are skipped.
            const auto match = QRegularExpression("^CREATE INDEX (\\S+) ON").match(s);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(1);
            EXPECT_LE(name.size(), 31) << name.toStdString();
            // Firebird folds unquoted identifiers to upper case, so two names that differ only in
            // case would clash there and must count as one here.
            names.insert(name.toUpper());
            ++total;
        }
        // A repeated name enters the set once but is counted twice, so the two numbers part. The
        // check on total below keeps the test from passing with 0 equal to 0 when no statement
        // matched.
        EXPECT_EQ(names.size(), total);
        EXPECT_GT(total, 2);
    }
}

TEST(Mapping, ModelsThatCannotBeMappedAreRefused) {
    struct Case {
        const char* classes;
        // A fragment that the error's message must contain, not the whole text.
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
        // The case's text is put into the array after R, a root class with type code 0. It may
        // therefore hold several classes separated by commas, and the second case clashes simply
        // by giving A the code 0 as well.
        const QString json =
            QString(R"({ "model": "Bad", "classes": [ { "name": "R", "typeCode": 0 }, %1 ] })")
                .arg(c.classes);
        // Only MappingError is caught, so each model has to get through the loader and be refused
        // by the mapping; an error of another type escapes and fails the test.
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
    // Set in the constructor because googletest runs it before SetUp(). The test body then creates
    // the schema from its own model.
    LongNames() { withSchema = false; }
};

TEST_P(LongNames, IndexesOfLongNamesAreCreated) {
    QSqlDatabase db = connect();
    // The last argument is the number BOLD_ID is expected to hold afterwards, as the final check
    // reads back.
    ASSERT_NO_THROW(createSchema(db, Mapping(ModelLoader::loadJson(kLongNames)), 1));
    // The model has four classes: the three below Root match the rows expected here, and with Root
    // they make the four expected in BOLD_TYPE.
    EXPECT_EQ(rows("BOLD_TABLES"), 3);
    EXPECT_EQ(rows("BOLD_TYPE"), 4);
    EXPECT_EQ(scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 1);
}
PERSIST_TEST_SUITE(LongNames);

// Whatever a save writes for new objects with nothing set fits the NOT NULL columns, and reads back
// as it was.
class RowsOfEveryKind : public PersistTest {
protected:
    RowsOfEveryKind() { withSchema = false; }
};

TEST_P(RowsOfEveryKind, ObjectsWithNothingSetAreSavedAndReadBack) {
    const auto model = ModelLoader::loadJson(kRows);
    // One mapping serves the schema and both stores, so what is written and what is read back
    // follow the same tables.
    const auto rowsMapping = Mapping::of(model);
    QSqlDatabase db = connect();
    createSchema(db, *rowsMapping, 1);
    // Declared outside the block because the ids are all that is carried over from the first
    // object space to the second.
    QHash<QString, qint32> ids;
    {
        // This space and its store end with the block, so the objects fetched later must come from
        // the database and not from memory.
        ObjectSpace space(model);
        Persistence store(space, db, rowsMapping);
        for (const char* cls : {"Plain", "Rich", "Leaf", "Area"})
            space.create(cls);
        ASSERT_NO_THROW(store.save());
        // After a successful save nothing may stay dirty; each object left over is reported by its
        // class.
        for (Object* o : space.dirtyObjects())
            ADD_FAILURE() << "unsaved " << o->classInfo()->name.toStdString();
        for (const char* cls : {"Plain", "Rich", "Leaf", "Area"})
            ids.insert(cls, space.extent(model->findClass(cls)).at(0)->id());
    }
    // Plain and Rich each have a row in NODE. Both hold -1 in AREA although Plain has no such
    // link, and both hold an empty IDENT.
    EXPECT_EQ(rows("NODE", "AREA=-1"), 2);
    EXPECT_EQ(rows("NODE", "IDENT=''"), 2);
    // Only the Plain row has NULL here; Rich has the member and stores an empty string, which is
    // read back as such further down.
    EXPECT_EQ(rows("NODE", "SERIAL IS NULL"), 1);
    EXPECT_EQ(rows("LEAF", "FLAG=0 AND WEIGHT=0 AND AMOUNT=0 AND SEEN IS NULL"), 1);

    ObjectSpace space(model);
    Persistence store(space, db, rowsMapping);
    const ClassInfo* leaf = model->findClass("Leaf");
    Object* l = store.fetchId(ids["Leaf"]);
    ASSERT_NE(l, nullptr);
    // Every Leaf member but label is compared with the default of its type. The label may be null
    // in the model, so it is checked for null instead.
    for (const char* name : {"flag", "weight", "amount", "picture", "note", "seen", "ident"}) {
        const MemberInfo* mi = leaf->findMember(name);
        EXPECT_EQ(l->value(mi->index), Value::defaultOf(mi->type)) << name;
    }
    EXPECT_TRUE(l->isNull(leaf->memberIndex("label")));
    Object* rich = store.fetchId(ids["Rich"]);
    ASSERT_NE(rich, nullptr);
    // The stored -1 has to come back as no link, not as a reference to an object with that id.
    EXPECT_EQ(rich->link(rich->classInfo()->memberIndex("area")), nullptr);
    EXPECT_EQ(rich->value(rich->classInfo()->memberIndex("serial")), Value::string(""));
    ASSERT_NE(store.fetchId(ids["Plain"]), nullptr);
    // Loading must not count as a change, or the next save would write rows that were merely read.
    EXPECT_TRUE(space.dirtyObjects().empty());
}
PERSIST_TEST_SUITE(RowsOfEveryKind);
