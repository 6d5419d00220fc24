#include "Client/base/db/BoldADOFetch.h"
#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/ProgressIndicator.h"
#include "EngineFixture.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/model/ModelLoader.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "testsupport/MappedRowWriter.h"

#include <QDir>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <set>

using namespace osys;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// Records what an indicator is told: "start N", "caption C" (a caption shown), "step P", "finish".
struct IndicatorLog {
    TProgressIndicator indicator;
    QStringList events;
    IndicatorLog() {
        indicator.SetHandler(false, [this](int event, int value, const QString& text) {
            if (event == peStart)
                events << QString("start %1").arg(value);
            else if (event == peCaption && !text.isEmpty())
                events << "caption " + text;
            else if (event == peStep)
                events << QString("step %1").arg(value);
            else if (event == peFinish)
                events << "finish";
            return true;
        });
    }
};

// The catalogue's model files as they stand in the sources: the fetcher belongs to the base services,
// whose tests run without the domain library that compiles the files in.
std::shared_ptr<const osys::Model> CatalogueModel() {
    static const std::shared_ptr<const osys::Model> model = [] {
        const QDir dir(QStringLiteral(VD_MODEL_DIR));
        QStringList files;
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        return osys::ModelLoader::loadFiles(files);
    }();
    return model;
}

// The catalogue schema on one engine with a small material tree, and a fresh session over it:
//   top groups A (materials a1, a2) and B; A holds group A1 (material a11), A1 holds A11 (empty);
//   one top-level material t; a sortament s. Also 251 materials under B for the block tests.
class BoldFetch : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!IsFirebird())
            Exec("PRAGMA synchronous=OFF"); // a test file: no need to wait for the disk
        model = CatalogueModel();
        mapping = persist::Mapping::of(model);
        persist::createSchema(Db(), *mapping);
        {
            ObjectSpace seed(model);
            persist::Persistence store(seed, Db(), mapping);
            auto make = [&](const char* cls, const QString& name, Object* partOf) {
                Object* o = seed.create(cls);
                o->setString(o->findMember("name")->index, name);
                if (partOf)
                    o->setLink(o->findMember("partOf")->index, partOf);
                return o;
            };
            Object* a = make("MaterialGroup", "A", nullptr);
            Object* b = make("MaterialGroup", "B", nullptr);
            Object* a1 = make("MaterialGroup", "A1", a);
            Object* a11 = make("MaterialGroup", "A11", a1);
            Object* ma1 = make("Material", "a1", a);
            Object* ma2 = make("Material", "a2", a);
            Object* ma11 = make("Material", "a11", a1);
            Object* top = make("Material", "t", nullptr);
            Object* sortament = make("Sortament", "s", nullptr);
            std::vector<Object*> many;
            for (int i = 0; i < 251; ++i)
                many.push_back(make("Material", QString("b%1").arg(i), b));
            store.save();
            for (Object* o : {a, b, a1, a11, ma1, ma2, ma11, top, sortament})
                ids[str(o->getString(o->findMember("name")->index))] = o->id();
            for (Object* o : many)
                manyIds.Add(o->id());
        }
        Open();
    }
    void TearDown() override {
        store.reset();
        space.reset();
        EngineTest::TearDown();
    }
    // A new session: nothing loaded, every statement of the persistence recorded.
    void Open() {
        store.reset();
        space = std::make_unique<ObjectSpace>(model);
        store = std::make_unique<persist::Persistence>(*space, Db(), mapping);
        store->setStatementObserver([this](const QString& sql) { statements << sql; });
        statements.clear();
    }
    const ClassInfo* cls(const char* name) const { return model->findClass(name); }
    Object* object(const char* name) { return store->fetchId(ids.at(name)); }
    // The names of the objects of the ids, in order.
    std::vector<std::string> Names(const std::vector<qint32>& list) {
        std::vector<std::string> out;
        for (qint32 id : list) {
            Object* o = store->fetchId(id);
            out.push_back(o ? str(o->getString(o->findMember("name")->index)) : "?");
        }
        return out;
    }
    std::vector<std::string> Names(const ObjectList& list) {
        std::vector<qint32> idList;
        for (Object* o : list)
            idList.push_back(o->id());
        return Names(idList);
    }
    QStringList StatementsOn(const QString& table) const {
        QStringList out;
        for (const QString& s : statements)
            if (s.contains(" FROM " + table + " ") || s.endsWith(" FROM " + table))
                out << s;
        return out;
    }
    int RowCount(const QString& table) { return Scalar("SELECT COUNT(*) FROM " + table).toInt(); }

    std::shared_ptr<const Model> model;
    std::shared_ptr<const persist::Mapping> mapping;
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<persist::Persistence> store;
    std::map<std::string, qint32> ids;
    TObjectIdList manyIds;
    QStringList statements;
};

// ---- TBoldADOFetcher ----

TEST_P(BoldFetch, TheFetcherReadsIdsAndLoadsObjectsInBlocks) {
    {
        SCOPED_TRACE("FetchObjectsReadsBlocksOf250");
        TObjectIdList strangers = manyIds;
        strangers.Add(ids.at("A")); // a group: no row in MATERIAL
        strangers.Add(ids.at("s")); // a sortament: neither
        strangers.Add(99'999'999);  // no object at all
        struct Case {
            const char* label;
            const TObjectIdList& asked;
            std::vector<int> blocks; // placeholders of each statement on MATERIAL
        };
        const Case cases[] = {
            {"251 ids: 250 and 1", manyIds, {250, 1}},
            {"ids without a row are skipped", strangers, {250, 4}},
        };
        for (const Case& c : cases) {
            Open();
            ObjectList target(cls("Material"));
            TBoldADOFetcher fetcher(*store, Db());
            fetcher.FetchObjects("material", target, c.asked);
            ASSERT_EQ(target.count(), 251) << c.label;
            for (int i = 0; i < 251; ++i) {
                EXPECT_EQ(target.at(i)->id(), manyIds.At(i)) << c.label;
                EXPECT_TRUE(target.at(i)->isLoaded()) << c.label;
            }
            std::vector<int> blocks;
            for (const QString& read : StatementsOn("MATERIAL"))
                blocks.push_back(int(read.count('?')));
            EXPECT_EQ(blocks, c.blocks) << c.label << "\n" << str(statements.join('\n'));
        }
    }
    {
        // Started with every identity, each block restarted for its rows, stepped to the identities done.
        SCOPED_TRACE("FetchObjectsReportsProgress");
        TObjectIdList asked = manyIds;
        asked.Add(99'999'999);
        IndicatorLog log;
        TBoldADOFetcher fetcher(*store, Db());
        fetcher.SetFetchIndicator(&log.indicator);
        fetcher.SetCaption("Материалы");
        ObjectList target;
        fetcher.FetchObjects("MATERIAL", target, asked);
        QStringList expected{"start 252", "caption Материалы", "start 250", "caption Материалы (250)"};
        for (int i = 0; i < 250; ++i)
            expected << QString("step %1").arg(i);
        expected << "finish"
                 << "step 250"
                 << "start 1"
                 << "caption Материалы (1)"
                 << "step 0"
                 << "finish"
                 << "step 252"
                 << "finish";
        EXPECT_EQ(log.events, expected);
    }
    {
        SCOPED_TRACE("FetchIdsKeepsDuplicatesAndReportsRows");
        IndicatorLog log;
        TBoldADOFetcher fetcher(*store, Db());
        fetcher.SetFetchIndicator(&log.indicator);
        fetcher.SetCaption("Группы");
        TObjectIdList got;
        got.Add(ids.at("A"));
        ASSERT_TRUE(
            fetcher.FetchIds(got, "SELECT BOLD_ID FROM ABSTREENODE WHERE PARTOF = -1 ORDER BY BOLD_ID"));
        EXPECT_EQ(Names(got.Ids()), (std::vector<std::string>{"A", "A", "B"}));
        EXPECT_EQ(log.events, (QStringList{"start 2", "caption Группы (2)", "step 0", "step 1", "finish"}));
    }
}

TEST_P(BoldFetch, NamesOutsideTheMappingAreRefusedAndReferrersAreCollected) {
    {
        // Names outside the mapping never reach SQL: each is refused with an error naming it, nothing is read
        // or written.
        SCOPED_TRACE("NamesOutsideTheMappingAreRefused");
        const int objects = RowCount("BOLD_OBJECT");
        TBoldADOFetcher fetcher(*store, Db());
        TBoldIdListFetcher idFetcher(*store, Db());
        ObjectList target;
        TObjectIdList result;
        struct Case {
            const char* label;
            QString name;
            std::function<void()> call;
        };
        const QString injected = "MATERIAL WHERE 1=1; DELETE FROM BOLD_OBJECT --";
        const Case cases[] = {
            {"FetchObjects, unknown table", "NOSUCH",
             [&] { fetcher.FetchObjects("NOSUCH", target, manyIds); }},
            {"FetchObjects, text after the table", injected,
             [&] { fetcher.FetchObjects(injected, target, manyIds); }},
            {"FetchObjects with no ids", "NOSUCH",
             [&] { fetcher.FetchObjects("NOSUCH", target, TObjectIdList()); }},
            {"FetchByColumn, unknown table", "NOSUCH",
             [&] { idFetcher.FetchByColumn("NOSUCH", "PARTOF", result, manyIds); }},
            {"FetchByColumn, a column of another table", "GOST_MAT",
             [&] { idFetcher.FetchByColumn("ABSTREENODE", "GOST_MAT", result, manyIds); }},
            {"FetchByColumn, text as the column", "PARTOF) OR (1=1",
             [&] { idFetcher.FetchByColumn("MATERIAL", "PARTOF) OR (1=1", result, manyIds); }},
        };
        for (const Case& c : cases) {
            statements.clear();
            try {
                c.call();
                ADD_FAILURE() << c.label << ": not refused";
            } catch (const ESQLDirectError& e) {
                EXPECT_TRUE(e.Message().contains(c.name)) << c.label << ": " << str(e.Message());
                EXPECT_TRUE(e.Statement().isEmpty()) << c.label;
            }
            EXPECT_TRUE(statements.isEmpty()) << c.label;
        }
        EXPECT_TRUE(target.isEmpty());
        EXPECT_TRUE(result.IsEmpty());
        EXPECT_EQ(RowCount("BOLD_OBJECT"), objects);
    }
    {
        SCOPED_TRACE("FetchByColumnCollectsReferrersPerBlock");
        TBoldIdListFetcher fetcher(*store, Db());
        fetcher.SetBlockSize(1);
        TObjectIdList source;
        source.Add(ids.at("A1"));
        source.Add(ids.at("A"));
        source.Add(ids.at("A1"));
        TObjectIdList target;
        target.Add(ids.at("a1")); // kept once
        fetcher.FetchByColumn("material", "partof", target, source);
        std::vector<std::string> names = Names(target.Ids());
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], "a1");
        EXPECT_EQ(names[1], "a11");
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
                  (std::set<std::string>{"a1", "a2", "a11"}));
    }
}

// The rows a statement gave, as identities and as objects; the case that changes the database last.
TEST_P(BoldFetch, IdentitiesAndObjectsOfTheRowsHeld) {
    {
        SCOPED_TRACE("FillIdListByTypesKeepsRowOrder");
        TBoldADOSQLDirect sql(*store, Db());
        sql.OpenWithParams(
            "SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID <= :LAST ORDER BY BOLD_ID",
            {{"LAST", ftInteger}}, {ids.at("s")});
        struct Case {
            const char* label;
            QList<int> types;
            std::vector<std::string> names;
        };
        const Case cases[] = {
            {"28 and 33 in row order", {28, 33}, {"A", "B", "A1", "A11", "a1", "a2", "a11", "t"}},
            {"33 and 28 gives the same order", {33, 28}, {"A", "B", "A1", "A11", "a1", "a2", "a11", "t"}},
            {"only 28", {28}, {"a1", "a2", "a11", "t"}},
            {"no types: every row", {}, {"A", "B", "A1", "A11", "a1", "a2", "a11", "t", "s"}},
            {"a type no row has", {112}, {}},
        };
        for (const Case& c : cases) {
            TObjectIdList list;
            sql.FillIdListByTypes(list, c.types);
            EXPECT_EQ(Names(list.Ids()), c.names) << c.label;
        }
    }
    {
        SCOPED_TRACE("FillIdListAppendOrUnique");
        TBoldADOSQLDirect sql(*store, Db());
        sql.Open("SELECT PARTOF FROM MATERIAL WHERE PARTOF <> -1 ORDER BY BOLD_ID");
        ASSERT_EQ(sql.RecordCount(), 254);
        TObjectIdList unique, appended;
        std::vector<int> rows;
        sql.FillIdList(unique, 0, [&](int row) { rows.push_back(row); });
        sql.FillIdList(appended, 0, {}, true);
        EXPECT_EQ(Names(unique.Ids()), (std::vector<std::string>{"A", "A1", "B"}));
        EXPECT_EQ(appended.Count(), 254);
        ASSERT_EQ(rows.size(), 254u);
        EXPECT_EQ(rows.front(), 0);
        EXPECT_EQ(rows.back(), 253);
    }
    {
        // The objects of the rows, in row order, read per block; rows without an object are skipped, as
        // looking each up alone would.
        SCOPED_TRACE("FillObjectListFetchesPerBlock");
        // An object row whose class row is gone, and a type row of a class without objects here.
        Exec("DELETE FROM MATERIAL WHERE BOLD_ID = ?", {ids.at("a2")});
        Open(); // nothing of it in memory
        TBoldADOSQLDirect sql(*store, Db());
        sql.OpenWithParams(
            "SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID <= :LAST ORDER BY BOLD_ID DESC",
            {{"LAST", ftInteger}}, {ids.at("s")});
        ObjectList list(cls("AbsTreeElement"));
        list.add(object("t")); // kept, and not added twice
        statements.clear();
        sql.FillObjectList(list, {28, 33, 18}, true);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"t", "s", "a11", "a1", "A11", "A1", "B", "A"}));
        // A list of materials does not take the sortament.
        ObjectList materials(cls("Material"));
        sql.FillObjectList(materials, {18, 28}, false);
        EXPECT_EQ(Names(materials), (std::vector<std::string>{"t", "a11", "a1"}));

        // One query per class table and block, nothing looked up one by one.
        Open();
        TBoldADOSQLDirect fresh(*store, Db());
        fresh.Open("SELECT BOLD_ID, BOLD_TYPE FROM MATERIAL ORDER BY BOLD_ID");
        ObjectList all(cls("Material"));
        fresh.FillObjectList(all, {28}, true);
        EXPECT_EQ(all.count(), 254);
        for (int i = 1; i < all.count(); ++i)
            EXPECT_LT(all.at(i - 1)->id(), all.at(i)->id()) << "the statement's order is kept";
        // More than a block: the statement is joined to the class table on the server, in one read.
        EXPECT_EQ(StatementsOn("MATERIAL").size(), 1) << str(statements.join('\n'));
        // Besides it only the classes of the groups the rows link to are asked, once.
        EXPECT_LE(statements.size(), 2) << str(statements.join('\n'));
    }
}

// A list of many objects filled with fetch-all costs the server the same number of statements
// whatever the number of rows: each block of ids would be a round trip of its own, which a server
// database pays for dearly. Counted for a whole class and for a selection of its rows.
TEST_P(BoldFetch, FetchAllSendsStatementsIndependentOfTheRows) {
    const qint32 groupB = ids.at("B");
    qint32 next = Scalar("SELECT MAX(BOLD_ID) FROM BOLD_OBJECT").toInt() + 1;
    // Adds materials under B with bound inserts in one transaction, as a bulk load writes them.
    auto addMaterials = [&](int n) {
        ASSERT_TRUE(Db().transaction());
        testsupport::MappedRowWriter rows(Db(), *mapping, "Material");
        for (int i = 0; i < n; ++i, ++next)
            rows.write(next, {{"PARTOF", groupB}, {"NAME", QString("m%1").arg(next)}});
        ASSERT_TRUE(Db().commit());
    };
    struct Statement {
        const char* label;
        QString sql;
    };
    const Statement fills[] = {
        {"the whole class", "SELECT BOLD_ID, BOLD_TYPE FROM MATERIAL"},
        {"the rows a statement selects", "SELECT M.BOLD_ID, M.BOLD_TYPE FROM MATERIAL M WHERE M.PARTOF = " +
                                             QString::number(groupB) + " ORDER BY M.NAME"},
    };
    // The statements each fill sends (the statement opened first, or handed to the fill), the objects
    // it gave.
    auto fill = [&](const Statement& f, bool opened, int* objects) {
        Open();
        TBoldADOSQLDirect sql(*store, Db());
        sql.SetStatementObserver([this](const QString& text) { statements << text; });
        ObjectList list(cls("Material"));
        if (opened) {
            sql.Open(f.sql);
            sql.FillObjectList(list, {28}, true);
        } else {
            sql.FillObjectListOf(list, {28}, f.sql);
        }
        *objects = 0;
        for (Object* o : list)
            *objects += o->isLoaded() ? 1 : 0;
        return int(statements.size());
    };
    // A few blocks first, then many: SQLite at the size of a large catalogue, the server at a size its
    // inserts reach in a test's time.
    const int few = 3 * persist::Persistence::kBlockSize;
    const int many = IsFirebird() ? 20000 : 100000;
    std::map<std::pair<std::string, bool>, int> fewStatements;
    addMaterials(few - 251);
    for (const Statement& f : fills)
        for (bool opened : {true, false}) {
            int objects = 0;
            fewStatements[{f.label, opened}] = fill(f, opened, &objects);
            EXPECT_GE(objects, few) << f.label << (opened ? "" : ", handed over");
        }
    addMaterials(many - few);
    for (const Statement& f : fills)
        for (bool opened : {true, false}) {
            int objects = 0;
            const int n = fill(f, opened, &objects);
            EXPECT_GE(objects, many) << f.label << (opened ? "" : ", handed over");
            EXPECT_EQ(n, (fewStatements[{f.label, opened}]))
                << f.label << (opened ? "" : ", handed over") << ":\n"
                << str(statements.join('\n'));
        }
}

// A list of every row of a class table, handed over as its statement before it runs, is read from the
// table once, with the objects' columns: the identities do not come from the server on a statement of
// their own first. The list is the one the opened statement gives, with what memory holds winning.
TEST_P(BoldFetch, AWholeTableTakenUnopenedIsReadInOneStatement) {
    struct Case {
        const char* label;
        QString sql;
        QList<int> types;
        const char* listClass;
        QString table;
        int objects;  // what is left once memory has its say
        bool oneRead; // a class table, read once
    };
    const Case cases[] = {
        {"the materials, more than a block", "SELECT BOLD_ID, BOLD_TYPE FROM MATERIAL", {28}, "Material",
         "MATERIAL", 254, true},
        {"groups and materials asked of the groups' table", "select bold_id, bold_type from AbsTreeNode;",
         {28, 33}, "AbsTreeElement", "ABSTREENODE", 3, true},
        {"a list of materials asked for sortaments as well",
         "SELECT MATERIAL.BOLD_ID, MATERIAL.BOLD_TYPE FROM MATERIAL", {18, 28}, "Material", "MATERIAL", 254,
         true},
        // Every object has a row there, its columns in its class table: read as any other statement.
        {"the object table", "SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT", {28}, "Material", "BOLD_OBJECT",
         254, false},
    };
    // In memory before the fill: a1 renamed, t and A11 deleted, nothing of it saved.
    auto touch = [&] {
        Object* a1 = object("a1");
        a1->setString(a1->findMember("name")->index, "a1 renamed");
        object("t")->deleteObject();
        object("A11")->deleteObject();
    };
    auto sorted = [&](const ObjectList& list) {
        std::vector<std::string> names = Names(list);
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        Open();
        touch();
        ObjectList opened(cls(c.listClass));
        {
            TBoldADOSQLDirect sql(*store, Db());
            sql.Open(c.sql);
            sql.FillObjectList(opened, c.types, true);
        }
        const std::vector<std::string> expected = sorted(opened);
        ASSERT_EQ(int(expected.size()), c.objects) << c.label;
        EXPECT_EQ(std::count(expected.begin(), expected.end(), "t"), 0) << c.label;
        if (c.table == "MATERIAL")
            EXPECT_EQ(std::count(expected.begin(), expected.end(), "a1 renamed"), 1) << c.label;

        Open();
        touch();
        statements.clear();
        TBoldADOSQLDirect sql(*store, Db());
        sql.SetStatementObserver([this](const QString& text) { statements << text; });
        ObjectList list(cls(c.listClass));
        sql.FillObjectListOf(list, c.types, c.sql);
        int onTable = 0;
        for (const QString& s : statements)
            onTable += s.contains("FROM " + c.table, Qt::CaseInsensitive) ? 1 : 0;
        if (c.oneRead)
            EXPECT_EQ(onTable, 1) << c.label << ":\n" << str(statements.join('\n'));
        for (Object* o : list)
            EXPECT_TRUE(o->isLoaded()) << c.label;
        EXPECT_EQ(sql.RecordCount(), 0) << c.label;
        EXPECT_EQ(sorted(list), expected) << c.label;
    }
}

TEST_P(BoldFetch, ReserveIds) {
    {
        SCOPED_TRACE("ReserveIds");
        TBoldADOSQLDirect sql(*store, Db());
        IndicatorLog log;
        sql.SetIndicator(&log.indicator);
        struct Case {
            const char* label;
            int type;
            bool insert;
            int n;
            int rowsAdded;
            QStringList events;
        };
        const Case cases[] = {
            {"n = 0 with inserting", 28, true, 0, 0, {"start 0", "caption Резерв", "finish"}},
            {"three with inserting",
             28,
             true,
             3,
             3,
             {"start 3", "caption Резерв", "step 1", "step 2", "step 3", "finish"}},
            {"without inserting", 28, false, 2, 0, {}},
            {"type -1 inserts nothing", -1, true, 2, 0, {}},
        };
        for (const Case& c : cases) {
            log.events.clear();
            const int counter = Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt();
            const int objects = RowCount("BOLD_OBJECT");
            const int first = sql.ReserveIds(c.type, c.insert, "Резерв", c.n);
            EXPECT_EQ(first, counter) << c.label;
            EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), counter + c.n) << c.label;
            EXPECT_EQ(RowCount("BOLD_OBJECT"), objects + c.rowsAdded) << c.label;
            if (c.rowsAdded > 0) {
                EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_ID >= ? AND BOLD_TYPE = ?",
                                 {first, c.type})
                              .toInt(),
                          c.rowsAdded)
                    << c.label;
            }
            EXPECT_EQ(log.events, c.events) << c.label;
        }
        EXPECT_THROW(sql.ReserveIds(28, true, "", -1), ESQLDirectError);
    }
    {
        // Inside the caller's transaction the reservation is part of it: a rollback takes the counter and the
        // rows back.
        SCOPED_TRACE("ReserveIdsJoinsTheCallersTransaction");
        TBoldADOSQLDirect sql(*store, Db());
        const int counter = Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt();
        const int objects = RowCount("BOLD_OBJECT");
        ASSERT_TRUE(Db().transaction());
        EXPECT_EQ(sql.ReserveIds(18, true, "", 5), counter);
        ASSERT_TRUE(Db().rollback());
        EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), counter);
        EXPECT_EQ(RowCount("BOLD_OBJECT"), objects);
    }
    {
        SCOPED_TRACE("TwoConnectionsReservingAtOnceGetDisjointRanges");
        constexpr int kRounds = 20, kCount = 3;
        std::vector<int> firsts[2];
        QString failures[2];
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back(QThread::create([&, t] {
                const QString name = QString("reserve_%1").arg(t);
                try {
                    QSqlDatabase db = OpenConnection(name);
                    {
                        TBoldADOSQLDirectWithoutSystem sql(db);
                        for (int i = 0; i < kRounds; ++i)
                            firsts[t].push_back(sql.ReserveIds(28, true, "", kCount));
                    }
                    db.close();
                } catch (const std::exception& e) {
                    failures[t] = e.what();
                }
                QSqlDatabase::removeDatabase(name);
            }));
        for (auto& th : threads)
            th->start();
        for (auto& th : threads)
            th->wait();
        ASSERT_TRUE(failures[0].isEmpty() && failures[1].isEmpty()) << str(failures[0] + failures[1]);
        std::set<int> taken;
        for (const auto& list : firsts)
            for (int first : list)
                for (int id = first; id < first + kCount; ++id)
                    EXPECT_TRUE(taken.insert(id).second) << "id " << id << " handed out twice";
        EXPECT_EQ(taken.size(), size_t(2 * kRounds * kCount));
    }
    {
        // A refused reservation leaves no progress display running; nothing is written.
        Exec("DELETE FROM BOLD_ID");
        const int objects = RowCount("BOLD_OBJECT");
        TBoldADOSQLDirect sql(*store, Db());
        IndicatorLog log;
        sql.SetIndicator(&log.indicator);
        EXPECT_THROW(sql.ReserveIds(28, true, "Резерв", 2), ESQLDirectError);
        EXPECT_EQ(log.events, (QStringList{"start 2", "caption Резерв", "finish"}));
        EXPECT_EQ(RowCount("BOLD_OBJECT"), objects);
    }
}

// The tree manager over the small tree; the damaged database comes last.
TEST_P(BoldFetch, TreeMembership) {
    {
        SCOPED_TRACE("SelectUnderGroup");
        TAbsTreeManager tree(*store);
        const ClassInfo* group = cls("MaterialGroup");
        const ClassInfo* material = cls("Material");
        struct Case {
            const char* label;
            const char* start; // none: the top level
            int flags;
            bool recursive;
            std::vector<std::string> names;
        };
        const Case cases[] = {
            {"top level: PARTOF -1 rows", nullptr, tsGroups | tsElements, false, {"A", "B", "t"}},
            {"top-level groups only", nullptr, tsGroups, false, {"A", "B"}},
            {"under A", "A", tsGroups | tsElements, false, {"A1", "a1", "a2"}},
            {"under A at any depth, with A",
             "A",
             tsGroups | tsElements | tsStartGroups,
             true,
             {"A", "A1", "A11", "a11", "a1", "a2"}},
            {"elements under A at any depth", "A", tsElements, true, {"a11", "a1", "a2"}},
            {"groups under A at any depth", "A", tsGroups, true, {"A1", "A11"}},
            {"an empty group", "A11", tsGroups | tsElements, true, {}},
        };
        for (const Case& c : cases) {
            TObjectIdList result;
            tree.SelectUnderGroup(group, material, c.flags, c.recursive, c.start ? object(c.start) : nullptr,
                                  result);
            std::vector<std::string> names = Names(result.Ids());
            EXPECT_EQ(names, c.names) << c.label;
        }
    }
    {
        SCOPED_TRACE("SelectInGroupsAndSelectIds");
        TAbsTreeManager tree(*store);
        ObjectList groups;
        TObjectIdList result;
        tree.SelectInGroups(cls("MaterialGroup"), cls("Material"), 7, true, groups, result);
        EXPECT_TRUE(result.IsEmpty());
        groups.add(object("A1"));
        groups.add(object("B"));
        tree.SelectInGroups(cls("MaterialGroup"), cls("Material"), tsStartGroups | tsGroups, true, groups,
                            result);
        EXPECT_EQ(Names(result.Ids()), (std::vector<std::string>{"A1", "B", "A11"}));

        TObjectIdList found;
        found.Add(ids.at("t")); // what the list holds stays first
        tree.SelectIds(cls("MaterialGroup"), cls("Material"), tsGroups | tsElements, object("A1"), found);
        EXPECT_EQ(Names(found.Ids()), (std::vector<std::string>{"t", "A11", "a11"}));
    }
    {
        SCOPED_TRACE("GetChildObjectsAndSelectObjects");
        TAbsTreeManager tree(*store);
        ObjectList children;
        tree.GetChildObjects(cls("MaterialGroup"), cls("Material"), tsGroups | tsElements, true, object("A"),
                             children);
        EXPECT_EQ(Names(children), (std::vector<std::string>{"A1", "A11", "a11", "a1", "a2"}));
        for (Object* o : children)
            EXPECT_TRUE(o->isLoaded());

        ObjectList result;
        result.add(object("t"));
        tree.SelectObjects(
            cls("MaterialGroup"), cls("Material"), [](Object*, bool& keep) { keep = false; }, tsElements,
            object("A"), result);
        EXPECT_EQ(Names(result), (std::vector<std::string>{"t"}));

        std::vector<std::string> offered;
        tree.SelectObjects(
            cls("MaterialGroup"), cls("Material"),
            [&](Object* o, bool& keep) {
                offered.push_back(str(o->getString(o->findMember("name")->index)));
                keep = offered.size() != 2;
            },
            tsElements, object("A"), result);
        EXPECT_EQ(offered, (std::vector<std::string>{"a2", "a1", "a11"})); // from the last to the first
        EXPECT_EQ(Names(result), (std::vector<std::string>{"t", "a11", "a2"}));

        ObjectList all;
        tree.SelectObjects(cls("MaterialGroup"), cls("Material"), {}, tsElements, object("A"), all);
        EXPECT_EQ(Names(all), (std::vector<std::string>{"a11", "a1", "a2"}));
    }
    {
        SCOPED_TRACE("ClassesWithoutPartOfAreRefused");
        TAbsTreeManager tree(*store);
        TObjectIdList result;
        statements.clear();
        try {
            tree.SelectUnderGroup(cls("MaterialGroup"), cls("PropDefDomain"), tsElements, false, nullptr,
                                  result);
            ADD_FAILURE() << "not refused";
        } catch (const ESQLDirectError& e) {
            EXPECT_TRUE(e.Message().contains("PropDefDomain")) << str(e.Message());
        }
        EXPECT_TRUE(statements.isEmpty());
        EXPECT_THROW(tree.PreloadTreeParts(cls("Material")), ESQLDirectError);
    }
    {
        SCOPED_TRACE("PreloadTreePartsLoadsEveryPartsListAtOnce");
        TAbsTreeManager tree(*store);
        tree.PreloadTreeParts(cls("MaterialGroup"));
        statements.clear();
        int parts = 0;
        for (const char* g : {"A", "B", "A1", "A11"})
            parts += object(g)->list(object(g)->findMember("parts")->index).count();
        EXPECT_EQ(parts, 1 + 2 + 251 + 1 + 1);
        EXPECT_TRUE(statements.isEmpty()) << str(statements.join('\n'));
    }
    {
        // A damaged database where A11 is the parent of A: the descent visits each group once and ends.
        SCOPED_TRACE("APartOfCycleEnds");
        Exec("UPDATE ABSTREENODE SET PARTOF = ? WHERE BOLD_ID = ?", {ids.at("A11"), ids.at("A")});
        Open();
        TAbsTreeManager tree(*store);
        TObjectIdList result;
        tree.SelectUnderGroup(cls("MaterialGroup"), cls("Material"), 7, true, object("A"), result);
        EXPECT_EQ(Names(result.Ids()), (std::vector<std::string>{"A", "A1", "A11", "a11", "a1", "a2"}));
        TObjectIdList fromA1;
        tree.SelectUnderGroup(cls("MaterialGroup"), cls("Material"), 3, true, object("A1"), fromA1);
        EXPECT_EQ(Names(fromA1.Ids()), (std::vector<std::string>{"A11", "A", "a1", "a2", "a11"}));
    }
}

ENGINE_TEST_SUITE(BoldFetch);

} // namespace
