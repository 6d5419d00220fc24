// Loading id lists in blocks with progress, and the projections onto sortament instances and
// vodudorud, over the search fixture on a SQLite catalogue file; statements seen through the
// persistence's observer.
#include "Client/core/space/search/FastObjectsAccess.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"
#include "testsupport/catalogue/SearchFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QApplication>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <set>

namespace {

using testsupport::SearchContent;

// Tests run the projections and the block loader against a saved fixture and compare ids as sets.
// SetUp connects, builds the fixture and saves it before any test body runs, because the code
// under test reads the database through SQL. Where the amount of work matters, a test also watches
// the statements that pass through the persistence, either with its own observer or through
// statementsOf. Tests that call Reconnect must take the ids they need from the fixture first,
// since its object pointers do not outlive the session.
class FastObjectsAccessTest : public SearchSpaceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Connect());
        content = testsupport::BuildSearchContent(*space.GetSystem());
        system().save();
    }
    const osys::ClassInfo* cls(const char* name) { return space.GetSystem()->model().findClass(name); }
    // Order and duplicates are lost here, so a comparison through this helper checks only which
    // ids were found.
    static std::set<qint32> set(const TObjectIdList& ids) { return {ids.Ids().begin(), ids.Ids().end()}; }

    SearchContent content;
};

// Ids no object has: every block still goes to the database, which is what is counted here. They are
// scattered, as the ids of objects made at different times are (a dense run of ids is asked for as one
// range of the key, whatever its length).
TObjectIdList unknownIds(int n) {
    TObjectIdList ids;
    for (int i = 0; i < n; ++i)
        ids.Add(50000000 + 3 * i);
    return ids;
}

TEST_F(FastObjectsAccessTest, LoaderBlocksAndItsWindow) {
    struct Row {
        int ids;
        int typeQueries; // the object table is asked per 250 ids within each loader block
        bool window;
    };
    // A loader block holds 255 ids, asked for as 250 and then 5: 255 ids make 2 queries, and one
    // more id opens a second block with a third query. 2295 ids are nine full blocks, 9 * 2 = 18
    // queries, still without a window; id 2296 starts the tenth block, giving 19 queries and the
    // window.
    for (const Row& r : {Row{0, 0, false}, Row{255, 2, false}, Row{256, 3, false}, Row{2295, 18, false},
                         Row{2296, 19, true}}) {
        SCOPED_TRACE(r.ids);
        const TObjectIdList ids = unknownIds(r.ids);
        bool sawWindow = false;
        int typeQueries = 0;
        // The lambda holds references to this iteration's locals, so the observer must be cleared
        // before they go out of scope.
        system().setStatementObserver([&](const QString& sql) {
            // The window is looked for while statements run, because the loader returns only when
            // its work is over.
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->inherits("TfrmIndicator"))
                sawWindow = true;
            if (sql.startsWith("SELECT BOLD_ID,BOLD_TYPE FROM BOLD_OBJECT"))
                ++typeQueries;
        });
        LoadObjectsWithProgress(system(), ids);
        system().setStatementObserver({});
        EXPECT_EQ(typeQueries, r.typeQueries);
        EXPECT_EQ(sawWindow, r.window);
    }
}

TEST_F(FastObjectsAccessTest, LoaderLoadsTheObjects) {
    // The ids are copied out before Reconnect; afterwards the pointers in content must not be
    // followed.
    const std::set<qint32> wanted = SearchContent::Ids({content.M1, content.S2, content.E34});
    ASSERT_TRUE(space.Reconnect()); // the content's objects are gone from memory
    TObjectIdList ids;
    for (qint32 id : wanted)
        ids.Add(id);
    LoadObjectsWithProgress(system(), ids);
    for (qint32 id : wanted) {
        osys::Object* o = space.GetSystem()->findById(id);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->isLoaded());
    }
}

TEST_F(FastObjectsAccessTest, FillIdsOfAGroupReachesEveryMaterialBelow) {
    TFastSortamentEx access(system(), space.Connection());
    TObjectIdList ids;
    access.FillIds(content.MG1, ids, {}, cls("MaterialGroup"));
    EXPECT_EQ(set(ids), SearchContent::Ids({content.E11, content.E12, content.E23}));

    TFastMaterial materials(system(), space.Connection());
    TObjectIdList fromShapes;
    access.FillIds(content.ShG1, ids, {}, nullptr);
    materials.FillIds(content.ShG1, fromShapes, {}, nullptr);
    EXPECT_EQ(set(fromShapes), SearchContent::Ids({content.M1, content.M2, content.M3}));

    osys::ObjectList list;
    list.add(content.DT1);
    list.add(content.DGS);
    list.add(content.E11); // neither a group nor a tree leaf: left out
    TObjectIdList fromDocuments;
    access.FillIds(list, fromDocuments, {}, cls("GOST_TU"));
    EXPECT_EQ(set(fromDocuments), SearchContent::Ids({content.E11, content.E12, content.E23}));

    TObjectIdList withCondition;
    // The condition is raw SQL naming SORTAMENTMATERIAL, so it relies on the projection's
    // statement having that table under that name. It narrows the two instances of S1 to E12.
    access.FillIds(content.S1, withCondition,
                   QStringLiteral("(SORTAMENTMATERIAL.MATERIAL=%1)").arg(content.M2->id()), cls("Sortament"));
    EXPECT_EQ(set(withCondition), SearchContent::Ids({content.E12}));
}

// A group's projection is one recursive statement over its tree, a caller's condition included; with a
// PARTOF cycle of a damaged database the tree is walked instead, with the same answer.
TEST_F(FastObjectsAccessTest, AGroupProjectsInOneStatementAndACycleEnds) {
    TFastSortamentEx access(system(), space.Connection());
    const QString onlyM2 = QStringLiteral("(SORTAMENTMATERIAL.MATERIAL=%1)").arg(content.M2->id());
    TObjectIdList ids, withCondition;
    const QStringList statements = statementsOf([&] {
        access.FillIds(content.MG1, ids, {}, cls("MaterialGroup"));
        access.FillIds(content.MG1, withCondition, onlyM2, cls("MaterialGroup"));
    });
    // Two calls must give exactly two statements, one for each group; a level-by-level walk would
    // show up as more.
    ASSERT_EQ(statements.size(), 2) << statements.join("\n").toStdString();
    for (const QString& sql : statements)
        EXPECT_TRUE(sql.startsWith(QStringLiteral("WITH RECURSIVE"))) << sql.toStdString();
    EXPECT_EQ(set(ids), SearchContent::Ids({content.E11, content.E12, content.E23}));
    EXPECT_EQ(set(withCondition), SearchContent::Ids({content.E12}));

    TObjectIdList inCycle;
    {
        // The cycle lasts as long as this named object, so FillIds has to be called inside the
        // same block. An unnamed temporary would be gone before the call.
        const testsupport::ScopedPartOfCycle cycle(space.Connection(), content);
        access.FillIds(content.MG1, inCycle, {}, cls("MaterialGroup"));
    }
    EXPECT_EQ(set(inCycle), SearchContent::Ids({content.E11, content.E12, content.E23}));
}

TEST_F(FastObjectsAccessTest, CountFor) {
    TFastSortamentEx instances(system(), space.Connection());
    TFastMaterial materials(system(), space.Connection());
    EXPECT_EQ(instances.CountFor(content.S1), 2);
    EXPECT_EQ(instances.CountFor(content.Sh3), 1);
    EXPECT_EQ(materials.CountFor(content.DT1), 2);
    // The same object gives -1 here and 2 from the instances projection on the next line, so
    // callers must not take every result as a number of rows.
    EXPECT_EQ(materials.CountFor(testsupport::FirstTypoSize(content.S1)), -1);
    EXPECT_EQ(instances.CountFor(testsupport::FirstTypoSize(content.S1)), 2);
    EXPECT_EQ(instances.QualifiedIdColumn(), QStringLiteral("SORTAMENTEX.BOLD_ID"));
}

TEST_F(FastObjectsAccessTest, HasAnyStopsAtTheFirstBlockWithTargets) {
    osys::ObjectList sortaments;
    for (int i = 0; i < 600; ++i) {
        auto* s = static_cast<TSortament*>(space.GetSystem()->create("Sortament"));
        s->SetName(QStringLiteral("Сортамент %1").arg(i));
        sortaments.add(s);
    }
    // Only this sortament gets an instance. Index 560 lies in the third block for any block size
    // from 187 to 280, hence the three counts expected below.
    auto* last = static_cast<TSortament*>(sortaments.at(560));
    auto* t = static_cast<TTypoSizeValue*>(space.GetSystem()->create("TypoSizeValue"));
    t->SetSortament(last);
    content.M4->GetSortament().Add(last);
    auto* e = static_cast<TSortamentEx*>(space.GetSystem()->create("SortamentEx"));
    // The instance refers to the link between material and sortament, not to the sortament itself,
    // so the link made by Add is searched for by its sortament.
    for (TSortamentMaterial* p : content.M4->GetSortamentMaterial())
        if (p->GetSortament() == last)
            e->SetSortamentMaterial(p);
    e->SetTypoSizeValue(t);
    // HasAny counts rows in the database, so the new objects must be saved before it is asked.
    system().save();

    TFastSortamentEx access(system(), space.Connection());
    bool answer = false;
    const QStringList statements =
        statementsOf([&] { answer = access.HasAny(sortaments, cls("Sortament")); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(statements.filter("SELECT COUNT(SORTAMENTEX.BOLD_ID)").size(), 3);
    EXPECT_EQ(statements.size(), 3);

    osys::ObjectList empty;
    // Empty input must return before any SQL is built: the list forms of HasAny and FillIds and
    // the loader together issue no statement.
    EXPECT_TRUE(statementsOf([&] {
                    EXPECT_FALSE(access.HasAny(empty, cls("Sortament")));
                    TObjectIdList ids;
                    access.FillIds(empty, ids, {}, cls("Sortament"));
                    EXPECT_TRUE(ids.IsEmpty());
                    LoadObjectsWithProgress(system(), TObjectIdList());
                }).isEmpty());
    EXPECT_TRUE(access.HasAny(content.SG1, nullptr));
    EXPECT_FALSE(access.HasAny(content.DGE, nullptr));
}

TEST_F(FastObjectsAccessTest, LoadObjectsLoadsTheTargets) {
    const qint32 groupId = content.MG2->id();
    const std::set<qint32> expected = SearchContent::Ids({content.E12, content.E23});
    ASSERT_TRUE(space.Reconnect()); // the content's objects are gone from memory
    // The projection is created after Reconnect so that it works on the new session's system and
    // connection.
    TFastSortamentEx access(system(), space.Connection());
    osys::ObjectList target;
    // The group is fetched again by its id, as its earlier object belonged to the closed session.
    access.LoadObjects(system().fetchId(groupId), target, QStringLiteral("Загрузка"), nullptr, nullptr);
    std::set<qint32> loaded;
    for (osys::Object* o : target) {
        EXPECT_TRUE(o->isLoaded());
        loaded.insert(o->id());
    }
    EXPECT_EQ(loaded, expected);
}

} // namespace
