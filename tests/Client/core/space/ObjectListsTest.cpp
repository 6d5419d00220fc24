/*
 * Checks id lists, keyed entry lists and object lists, first in plain memory and then against a
 * SQLite catalogue. Expected results mostly stand in tables of cases, and one loop runs the call
 * under test for a whole table. The catalogue is seeded once into a temporary file, and a test
 * opens its own copy through a new session, so isLoaded() tells what the tested call has read. The
 * seeding session's objects die with it, so their ids travel to the tests in static vectors and
 * are turned back into objects by fetching.
 */
#include "Client/base/db/ObjectLists.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace osys;

namespace {

// Lets a failed comparison print readable UTF-8 text.
std::string str(const QString& s) {
    return s.toStdString();
}

// Add keeps repeats, and the tests rely on it: Ids({4, 4, 5}) has three entries.
TObjectIdList Ids(std::initializer_list<qint32> ids) {
    TObjectIdList list;
    for (qint32 id : ids)
        list.Add(id);
    return list;
}

// A plain vector shows order and repeats, which Contains cannot tell apart.
std::vector<qint32> Values(const TObjectIdList& list) {
    return list.Ids();
}

// ---- identity lists (no database) ----

TEST(IdLists, SetOperations) {
    struct Case {
        const char* label;
        std::vector<qint32> a, b;
        std::vector<qint32> intersected; // IntersectIdLists(a, b) leaves in b
        std::vector<qint32> added;       // AddMissingIds(a, b) leaves in b
    };
    // In "keeps b's order" the intersection drops just the 2 from {1, 2, 3, 1} and keeps both 1s;
    // nothing is added, as 3 and 1 are already there. In "appends in a's order" 9 and 7 go behind
    // the 1, and the second 9 is skipped because the first one has arrived by then.
    const Case cases[] = {
        {"empty first list clears", {}, {1, 2}, {}, {1, 2}},
        {"keeps b's order", {3, 1}, {1, 2, 3, 1}, {1, 3, 1}, {1, 2, 3, 1}},
        {"disjoint", {5}, {1, 2}, {}, {1, 2, 5}},
        {"appends in a's order", {9, 7, 9, 1}, {1}, {1}, {1, 9, 7}},
        {"most of b dropped", {2}, {1, 2, 3, 4, 2}, {2, 2}, {1, 2, 3, 4, 2}},
        {"into an empty list", {3, 1}, {}, {}, {3, 1}},
        {"into an empty list without a's repeats", {3, 3, 1}, {}, {}, {3, 1}},
    };
    for (const Case& c : cases) {
        // Both functions change their second argument in place, so b is needed twice, while a
        // serves both calls.
        TObjectIdList a, b1, b2;
        for (qint32 id : c.a)
            a.Add(id);
        for (qint32 id : c.b) {
            b1.Add(id);
            b2.Add(id);
        }
        IntersectIdLists(a, b1);
        AddMissingIds(a, b2);
        EXPECT_EQ(Values(b1), c.intersected) << c.label;
        EXPECT_EQ(Values(b2), c.added) << c.label;
        // The hash behind Contains follows every change, also for an id held twice.
        for (qint32 id : c.b)
            EXPECT_EQ(b1.Contains(id), std::count(c.intersected.begin(), c.intersected.end(), id) > 0)
                << c.label << " " << id;
        // Emptying from the front checks Contains against IndexOf after each removal. With {2, 2}
        // the first removal must leave Contains(2) true and the second must turn it false.
        while (!b1.IsEmpty()) {
            // Read before the removal, since At(0) names the next entry afterwards.
            const qint32 id = b1.At(0);
            b1.RemoveAt(0);
            EXPECT_EQ(b1.Contains(id), b1.IndexOf(id) >= 0) << c.label << " " << id;
        }
        for (qint32 id : c.added)
            EXPECT_TRUE(b2.Contains(id)) << c.label << " " << id;
        // The lists stay apart after the one was filled from the other.
        b2.Add(-7);
        // No case uses -7, so finding it in a would mean that the two lists share storage.
        EXPECT_FALSE(a.Contains(-7)) << c.label;
    }
}

TEST(IdLists, DuplicatesAndRemovalKeepContainsRight) {
    TObjectIdList list = Ids({4, 4, 5});
    // AddUnique answers false when the id is already held, and the list keeps its three entries.
    EXPECT_FALSE(list.AddUnique(4));
    EXPECT_EQ(list.IndexOf(4), 0);
    list.RemoveAt(0);
    EXPECT_TRUE(list.Contains(4)); // the second 4 is still there
    list.RemoveAt(0);
    EXPECT_FALSE(list.Contains(4));
    EXPECT_EQ(list.IndexOf(4), -1);
    EXPECT_EQ(Values(list), std::vector<qint32>{5});
}

TEST(IdLists, IdListToText) {
    const TObjectIdList three = Ids({11, 22, 33});
    // first is a zero-based index and count an upper limit, not an end index. A range reaching
    // past the list is cut: index 2 for 10 entries of three gives just "33". With first 1 and the
    // largest int as count, first + count does not fit an int, so the cut cannot rest on that sum.
    struct Case {
        const char* label;
        int first, count;
        const char* text;
    };
    const Case cases[] = {
        {"from index 2 for 10: only the third", 2, 10, "33"},
        {"past the end", 3, 10, ""},
        {"far past the end", 100, 1, ""},
        {"a middle range", 0, 2, "11,22"},
        {"count 0", 0, 0, ""},
        {"a count that would overflow", 1, std::numeric_limits<int>::max(), "22,33"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(IdListToText(three, c.first, c.count)), c.text) << c.label;
    EXPECT_EQ(str(IdListToText(TObjectIdList(), 0, 5)), "");
}

// ---- keyed entries ----

TEST(ExBoldObjectList, KeysAndSetOperations) {
    TExBoldObjectList list;
    // Kept to check below that the list holds this very entry and that the earlier of two equal
    // keys is the one found.
    TExBoldObject* first = list.Add(7, "первый", nullptr);
    list.Add(7, "второй", nullptr);
    list.Add(8, "третий", nullptr);
    ASSERT_EQ(list.Count(), 3); // the same key twice keeps two entries
    EXPECT_EQ(list.IndexOfKey(7), 0);
    EXPECT_EQ(list.GetEntry(0), first);
    EXPECT_EQ(first->List, &list);
    EXPECT_EQ(list.IndexOfKey(9), -1);
    list.Delete(5); // outside: ignored
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 3);

    TExBoldObjectList other;
    other.Add(8, "x", nullptr);
    TExBoldObjectList copy;
    copy.AddAll(list);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(str(copy.GetEntry(1)->Text), "второй");
    // The back pointer names the copy, so AddAll makes entries of its own instead of sharing those
    // of the source.
    EXPECT_EQ(copy.GetEntry(1)->List, &copy);
    // Source and target are the same list here. The three entries present at the start are doubled
    // to six; a loop running up to the live count would chase its own additions without end.
    copy.AddAll(copy); // its own entries, once
    EXPECT_EQ(copy.Count(), 6);

    TExBoldObjectList removed;
    removed.AddAll(list);
    // Removal goes by key alone: other holds key 8 with the text "x", yet the entry 8 with a
    // different text goes. Both entries with key 7 stay.
    removed.RemoveAll(other);
    ASSERT_EQ(removed.Count(), 2);
    EXPECT_EQ(removed.GetKey(0), 7);
    EXPECT_EQ(removed.GetKey(1), 7);

    // The mirror image of the removal above: by key, the single entry 8 is kept and both 7s go.
    list.IntersectWith(other);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetKey(0), 8);
    list.IntersectWith(TExBoldObjectList());
    EXPECT_EQ(list.Count(), 0);
}

// ---- on the catalogue ----

// A catalogue in a SQLite file: two material groups, ten materials in the first (codes M0..M9, one
// with a quote), and a fresh session over it in which nothing is loaded yet.
class CatalogueObjects : public ::testing::Test {
protected:
    // The seeded file is made once; each test works on a copy of it.
    static void SetUpTestSuite() {
        // Held by pointer so that TearDownTestSuite decides when the directory and the seeded file
        // disappear, after the last test has copied from it.
        seedDir = new QTemporaryDir;
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "object-lists-seed");
        db.setDatabaseName(seedDir->filePath("catalogue.db"));
        ASSERT_TRUE(db.open());
        // SQLite keeps collations per connection, not in the file, so SetUp has to register them
        // again on its own connection.
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        const auto model = LoadBusinessClassesModel();
        const auto mapping = persist::Mapping::of(model);
        persist::createSchema(db, *mapping);
        {
            // The block ends the seeding session and its store before the connection under them is
            // closed.
            ObjectSpace seed(model);
            persist::Persistence store(seed, db, mapping);
            const ClassInfo* material = model->findClass("Material");
            const ClassInfo* group = model->findClass("MaterialGroup");
            Object* g1 = seed.create(group);
            g1->setString(group->memberIndex("name"), "Стали");
            Object* g2 = seed.create(group);
            g2->setString(group->memberIndex("name"), "Чугуны");
            std::vector<Object*> materials;
            for (int i = 0; i < 10; ++i) {
                Object* m = seed.create(material);
                m->setString(material->memberIndex("name"), QString("Материал %1").arg(i));
                // Material 3 gets a code with a quote, which the OCL tests use to show that such a
                // key passes through unharmed.
                m->setString(material->memberIndex("code"), i == 3 ? "O'Brien" : QString("M%1").arg(i));
                // All ten materials go into the first group; the second one stays without parts.
                m->setLink(material->memberIndex("partOf"), g1);
                materials.push_back(m);
            }
            store.save();
            // The ids are copied out after the save, while the objects still live; later sessions
            // find the rows by them.
            seedGroupIds = {g1->id(), g2->id()};
            // With --gtest_repeat the suite is set up again in the same process, and push_back
            // would append to the ids of the earlier round.
            seedMaterialIds.clear();
            for (Object* m : materials)
                seedMaterialIds.push_back(m->id());
        }
        db.close();
        // Qt wants no QSqlDatabase handle left when a connection is removed; otherwise it warns
        // that the connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("object-lists-seed");
    }
    static void TearDownTestSuite() {
        delete seedDir;
        seedDir = nullptr;
    }

    void SetUp() override {
        // The copy comes before the open, because SQLite would otherwise create an empty database
        // under that name.
        ASSERT_TRUE(QFile::copy(seedDir->filePath("catalogue.db"), dir.filePath("catalogue.db")));
        db = QSqlDatabase::addDatabase("QSQLITE", "object-lists");
        db.setDatabaseName(dir.filePath("catalogue.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        model = LoadBusinessClassesModel();
        mapping = persist::Mapping::of(model);
        groupIds = seedGroupIds;
        materialIds = seedMaterialIds;
        // The store and the evaluator take a reference to the space, so it is made first.
        space = std::make_unique<ObjectSpace>(model);
        store = std::make_unique<persist::Persistence>(*space, db, mapping);
        store->setStatementObserver([this](const QString& sql) { statements << sql; });
        ocl = std::make_unique<ocl::Evaluator>(*space);
        // Makes the name stand for an object as text; the texts expected from FillStringsByOCL are
        // these names.
        ocl->setTextRepresentation(cls("NameAbleObject"), "name");
    }
    // Releases in the reverse order of SetUp: evaluator and store go before the space they refer
    // to, and the handle goes before its connection is removed.
    void TearDown() override {
        ocl.reset();
        store.reset();
        space.reset();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("object-lists");
    }
    const ClassInfo* cls(const char* name) const { return model->findClass(name); }
    // Both names must belong to the model, as the class found is used without a null check.
    int member(const char* cls, const char* name) const { return model->findClass(cls)->memberIndex(name); }
    // Takes a position in seeding order, 0 to 9, not an id. It fetches the object, so tests that
    // check what is not yet loaded build shells instead.
    Object* material(int i) { return store->fetchId(materialIds[size_t(i)]); }
    Object* group(int i) { return store->fetchId(groupIds[size_t(i)]); }

    // Declared first and therefore destroyed last, after the members that work on the file in it.
    QTemporaryDir dir;
    QSqlDatabase db;
    std::shared_ptr<const Model> model;
    std::shared_ptr<const persist::Mapping> mapping;
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<persist::Persistence> store;
    std::unique_ptr<ocl::Evaluator> ocl;
    std::vector<qint32> groupIds, materialIds;
    QStringList statements;

    // Static because googletest makes a new fixture object for each test, while the seed has to
    // outlive them all.
    static QTemporaryDir* seedDir;
    static std::vector<qint32> seedGroupIds, seedMaterialIds;
};
QTemporaryDir* CatalogueObjects::seedDir = nullptr;
std::vector<qint32> CatalogueObjects::seedGroupIds, CatalogueObjects::seedMaterialIds;

TEST_F(CatalogueObjects, IntersectObjectLists) {
    ObjectList a, b;
    for (int i = 0; i < 4; ++i)
        b.add(material(i));
    // Intersecting works in place, so the empty case gets a copy and b keeps its four materials
    // for the second half.
    ObjectList emptyFirst = b;
    IntersectObjectLists(ObjectList(), emptyFirst);
    EXPECT_TRUE(emptyFirst.isEmpty());

    a.add(material(3));
    a.add(material(1));
    a.add(material(7));
    // a holds materials 3, 1, 7 and b holds 0, 1, 2, 3. What remains is 1, 3: the 7 is not brought
    // in, and the order of a has no influence.
    IntersectObjectLists(a, b);
    ASSERT_EQ(b.count(), 2);
    EXPECT_EQ(b.at(0), material(1)); // b's order
    EXPECT_EQ(b.at(1), material(3));
}

// Blocks of 10 objects by 4 are [0..3], [4..7], [8..9]: each statement reads one block, and when a
// statement is about to run exactly the earlier blocks are loaded.
TEST_F(CatalogueObjects, FetchInBlocksLoadsConsecutiveBlocks) {
    ObjectList list(cls("Material"));
    // A shell is an object known by its id with no values read, so the list starts out complete
    // but unloaded.
    for (qint32 id : materialIds)
        list.add(StoreAccess::shell(*space, cls("Material"), id));
    std::vector<int> placeholders, loadedBefore;
    statements.clear();
    // Replaces the observer of the fixture, hence the statement is recorded here too. The call
    // comes before the statement runs, so the loaded flags show the work of the earlier blocks.
    store->setStatementObserver([&](const QString& sql) {
        statements << sql;
        if (!sql.contains("FROM MATERIAL"))
            return;
        // One placeholder stands for one id, so their number is the size of the block.
        placeholders.push_back(int(sql.count('?')));
        int loaded = 0;
        // Counts the loaded objects from the front. The loop further down then requires the rest
        // to be unloaded, and together they prove that loading goes forward without gaps.
        while (loaded < list.count() && list.at(loaded)->isLoaded())
            ++loaded;
        loadedBefore.push_back(loaded);
        for (int i = loaded; i < list.count(); ++i)
            EXPECT_FALSE(list.at(i)->isLoaded()) << i;
    });
    FetchInBlocks(*store, list, 4);
    EXPECT_EQ(placeholders, (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(loadedBefore, (std::vector<int>{0, 4, 8}));
    for (Object* o : list)
        EXPECT_TRUE(o->isLoaded());
}

TEST_F(CatalogueObjects, FillStringsByOCL) {
    ocl::Variables key;
    // Bound as a value, the quote in the key is never parsed as part of the expression.
    key.set("key", Value::string("O'Brien"));
    // text is looked up among the filled strings and index is the position expected for it, with
    // -1 for not found.
    struct Case {
        const char* label;
        QString expression;
        const ocl::Variables* variables;
        QString text;
        int index;
        QStringList texts;
    };
    const QStringList group1{"Материал 0", "Материал 1", "Материал 2", "Материал 3", "Материал 4",
                             "Материал 5", "Материал 6", "Материал 7", "Материал 8", "Материал 9"};
    // "МАТЕРИАЛ 2" is found at 2 because the comparison ignores case and the names are sorted from
    // 0. Rows with an empty list at the end cover nil and expressions that fail to parse or
    // evaluate: they give -1 and no strings, and no exception leaves the call. "undeclared
    // variable" repeats the first expression without its variables.
    const Case cases[] = {
        {"a key with a quote as a variable",
         "Material.allInstances->select(code = key)",
         &key,
         "материал 3",
         0,
         {"Материал 3"}},
        {"index ignoring case", "parts->orderby(name)", nullptr, "МАТЕРИАЛ 2", 2, group1},
        {"no text", "parts->orderby(name)", nullptr, "", -1, group1},
        {"absent text", "parts->orderby(name)", nullptr, "Материал 10", -1, group1},
        {"a single object", "parts->orderby(name)->first", nullptr, "Материал 0", 0, {"Материал 0"}},
        {"nil gives nothing", "partOf", nullptr, "", -1, {}},
        {"unknown member", "parts->select(noSuchMember = 1)", nullptr, "Материал 0", -1, {}},
        {"parse error", "parts->select(", nullptr, "Материал 0", -1, {}},
        {"undeclared variable", "Material.allInstances->select(code = key)", nullptr, "Материал 3", -1, {}},
        {"evaluation error", "1 / 0", nullptr, "", -1, {}},
    };
    for (const Case& c : cases) {
        // The old entry has no object, so if the call failed to clear the list, both the texts and
        // the null check would show it.
        TObjectStrings strings{{"старое", nullptr}};
        const int index = FillStringsByOCL(*ocl, strings, group(0), c.expression, c.variables, c.text);
        EXPECT_EQ(index, c.index) << c.label;
        QStringList texts;
        for (const TObjectString& s : strings) {
            texts << s.Text;
            EXPECT_NE(s.Object, nullptr) << c.label;
        }
        EXPECT_EQ(texts, c.texts) << c.label;
    }
}

TEST_F(CatalogueObjects, CollectByOCL) {
    struct Case {
        const char* label;
        QString valueText;
        QString memberExpression;
        std::vector<int> materials; // indexes of the materials collected
    };
    // An empty value text accepts any object whose member expression yields something.
    // "partOf.partOf" yields nothing, because the group of the materials has no parent, so even
    // then all ten are skipped. A failing member expression also leaves the list empty.
    const Case cases[] = {
        {"every object with a result", "", "code", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"value text ignoring case", "o'BRIEN", "code", {3}},
        {"a value nobody has", "X", "code", {}},
        {"a member giving nothing is skipped", "", "partOf.partOf", {}},
        {"a failing member expression", "", "noSuchMember", {}},
    };
    for (const Case& c : cases) {
        ObjectList list;
        list.add(group(1)); // cleared first
        CollectByOCL(*store, *ocl, list, nullptr, "Material.allInstances->orderby(name)", nullptr,
                     c.valueText, c.memberExpression);
        std::vector<int> got;
        // Turns ids back into seeding positions. The query sorts by name, and "Материал 0" to
        // "Материал 9" sort in seeding order, so the positions come out ascending. A foreign
        // object would give 10, which no case expects.
        for (Object* o : list)
            got.push_back(
                int(std::find(materialIds.begin(), materialIds.end(), o->id()) - materialIds.begin()));
        EXPECT_EQ(got, c.materials) << c.label;
    }
}

TEST_F(CatalogueObjects, ObjectListToIdTextLoadsTheRange) {
    ObjectList list(cls("Material"));
    for (qint32 id : materialIds)
        list.add(StoreAccess::shell(*space, cls("Material"), id));
    // Five entries from index 8 are cut at the end of the ten, leaving the ids at 8 and 9.
    const QString text = ObjectListToIdText(*store, list, 8, 5);
    EXPECT_EQ(str(text), str(QString("%1,%2").arg(materialIds[8]).arg(materialIds[9])));
    EXPECT_TRUE(list.at(8)->isLoaded());
    // The object just before the range stays a shell: loading is confined to what the text needs.
    EXPECT_FALSE(list.at(7)->isLoaded());
    EXPECT_EQ(str(ObjectListToIdText(*store, list, 10, 5)), "");
}

TEST_F(CatalogueObjects, CopyMemberValue) {
    // Both targets are shared by the rows of the table, so copied values add up and the checks
    // after the loop see the combined result.
    Object* target = space->create("Material");
    Object* otherGroup = space->create("MaterialGroup");
    struct Case {
        const char* label;
        Object* target;
        Object* source;
        const char* member;
        bool copied;
    };
    const Case cases[] = {
        {"an attribute", target, material(0), "name", true},
        {"a name in another case", target, material(3), "CODE", true},
        {"a single link", target, material(0), "partOf", true},
        {"across classes, a member both have", otherGroup, material(0), "name", true},
        {"a multi-link is not copied", otherGroup, group(0), "parts", false},
        {"a member the model lacks", target, material(0), "noSuchMember", false},
        {"a member only the source has", otherGroup, material(0), "code", false},
    };
    for (const Case& c : cases) {
        CopyMemberValue(c.target, c.source, c.member);
        // The lookup ignores case as well, so "CODE" leads to the member code.
        const MemberInfo* mi = c.target->findMember(c.member);
        if (!c.copied) {
            // Of the rows that copy nothing, just the multi-link has a member on the target that
            // can be checked. For the others the target has no such member, and the point is that
            // the call returns quietly.
            if (mi && mi->isMulti()) {
                EXPECT_TRUE(c.target->list(mi->index).isEmpty()) << c.label;
            }
            continue;
        }
        ASSERT_NE(mi, nullptr) << c.label;
        // Attributes are compared by value, links by the object they point to.
        if (mi->isAttribute())
            EXPECT_TRUE(c.target->value(mi->index) == c.source->value(mi->index)) << c.label;
        else
            EXPECT_EQ(c.target->link(mi->index), c.source->link(mi->index)) << c.label;
    }
    // This value came from material 3 through the "CODE" row, while the name and the link came
    // from material 0; the rows that copy nothing left them alone.
    EXPECT_EQ(str(target->getString(member("Material", "code"))), "O'Brien");
    EXPECT_EQ(target->link(member("Material", "partOf")), group(0));
    // The copied link put the new material among the group's parts.
    EXPECT_EQ(group(0)->list(member("MaterialGroup", "parts")).count(), 11);
}

TEST_F(CatalogueObjects, GroupClassOf) {
    TAbsTreeManager tree(*store);
    // The group class cannot be had by adding "Group" to the name: GOST_Mat belongs to
    // GostMatGroup. A class without a group class of its own, MaterialGroup among them, answers
    // BusinessClassesRoot.
    const std::pair<const char*, const char*> cases[] = {{"Material", "MaterialGroup"},
                                                         {"Sortament", "SortamentGroup"},
                                                         {"Shape", "ShapeGroup"},
                                                         {"Processing", "ProcessingGroup"},
                                                         {"Context", "ContextGroup"},
                                                         {"PropDef", "PropDefGroup"},
                                                         {"Coating", "CoatingGroup"},
                                                         {"GOST_Mat", "GostMatGroup"},
                                                         {"GOST_SORT", "GostSortGroup"},
                                                         {"GOST_TU", "GostTUGroup"},
                                                         {"MaterialGroup", "BusinessClassesRoot"},
                                                         {"Supplier", "BusinessClassesRoot"}};
    for (const auto& [element, group] : cases)
        EXPECT_EQ(tree.GroupClassOf(cls(element)), cls(group)) << element;
    EXPECT_EQ(tree.GroupClassOf(nullptr), model->root());
}

TEST_F(CatalogueObjects, GetSystemClassType) {
    // The lookup ignores case but answers the class as the model spells it, so "TmpCoatingEx"
    // finds tmpCoatingEx. Unknown and empty names give null.
    const std::pair<const char*, const char*> cases[] = {
        {"Material", "Material"}, {"material", "Material"}, {"TmpCoatingEx", "tmpCoatingEx"},
        {"GOST_TU", "GOST_TU"},   {"NoSuchClass", nullptr}, {"", nullptr}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(GetSystemClassType(*store, name), expected ? cls(expected) : nullptr) << name;
}

} // namespace
