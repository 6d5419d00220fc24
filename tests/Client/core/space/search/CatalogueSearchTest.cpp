// The catalogue search over an object space on a SQLite catalogue file with the search fixture: the
// scope table, the scope item's kinds, texts and saved attributes, and the saved forms the catalogue
// search puts in order or refuses.
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "tests/Client/core/space/search/ScopeCases.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"
#include "tests/Client/core/space/search/SearchTestItems.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

using testsupport::SearchContent;

// One session for the whole suite: the searches only read the catalogue, and connecting is what
// costs.
class CatalogueSearchTest : public ::testing::Test {
protected:
    struct Session : SearchSpace {
        SearchContent content;
    };
    static void SetUpTestSuite() {
        SearchSpace::RegisterClasses();
        TTestCondition::StaticClass();
        shared = std::make_unique<Session>();
        ASSERT_NO_FATAL_FAILURE(shared->Connect());
        shared->content = testsupport::BuildSearchContent(*shared->space.GetSystem());
        shared->system().save();
    }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override { ASSERT_NE(shared, nullptr); }
    template <class F> QStringList statementsOf(F&& body) { return shared->statementsOf(body); }

    static inline std::unique_ptr<Session> shared;
    TObjectSpace& space = shared->space;
    const SearchContent& content = shared->content;
};

TEST_F(CatalogueSearchTest, ScopeTable) {
    scopecases::RunCases(space, content);
}

// A scope under a group mapped onto another kind is one recursive statement that joins the relation;
// no walk of the tree level by level, no relation filtered row by row in the program. The scope's own
// ids are read (one statement more) only when asked.
TEST_F(CatalogueSearchTest, AGroupScopeRunsAsSetBasedStatements) {
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    search.SetRootNode(content.MG1);
    const QStringList run = statementsOf([&] { EXPECT_TRUE(search.Execute()); });
    ASSERT_EQ(run.size(), 1) << run.join("\n").toStdString();
    EXPECT_TRUE(run[0].startsWith(QStringLiteral("WITH RECURSIVE"))) << run[0].toStdString();
    EXPECT_EQ(std::set<qint32>(search.Result().Ids().begin(), search.Result().Ids().end()),
              SearchContent::Ids({content.E11, content.E12, content.E23}));
    std::set<qint32> scope;
    const QStringList asked = statementsOf([&] {
        const TObjectIdList& ids = search.GetScopeItem()->ScopeIds();
        scope = std::set<qint32>(ids.Ids().begin(), ids.Ids().end());
    });
    ASSERT_EQ(asked.size(), 1) << asked.join("\n").toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("WITH RECURSIVE"))) << asked[0].toStdString();
    EXPECT_EQ(scope, SearchContent::Ids(
                         {content.MG1, content.MG2, content.MG3, content.M1, content.M2, content.M3}));
    // Asked again: read once.
    EXPECT_TRUE(statementsOf([&] { search.GetScopeItem()->ScopeIds(); }).isEmpty());
}

// A PARTOF cycle of a damaged database ends: the scope is read by the walk that stops at a group seen
// before, with the same answer.
TEST_F(CatalogueSearchTest, APartOfCycleEndsTheScope) {
    const testsupport::ScopedPartOfCycle cycle(space.Connection(), content);
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    search.SetRootNode(content.MG1);
    EXPECT_TRUE(search.Execute());
    EXPECT_EQ(
        std::set<qint32>(search.Result().Ids().begin(), search.Result().Ids().end()),
        SearchContent::Ids({content.MG1, content.MG2, content.MG3, content.M1, content.M2, content.M3}));
}

TEST_F(CatalogueSearchTest, NothingSoughtOrNoScopeRunsNoStatement) {
    TqorSearch search(space, 0);
    search.AddItem(TTestCondition::StaticClass(), 0)->SetChecked(true);
    const auto run = [&] {
        EXPECT_TRUE(search.Execute());
        EXPECT_TRUE(search.Result().IsEmpty());
    };
    EXPECT_TRUE(statementsOf(run).isEmpty()); // kind 0
    search.SetObjectKind(1);
    search.GetScopeItem()->SetScopeKind(0);
    EXPECT_TRUE(statementsOf(run).isEmpty()); // scope kind 0 without a node
    EXPECT_EQ(static_cast<TTestCondition*>(search.GetItem(1))->runs, 0);
}

TEST_F(CatalogueSearchTest, TheGroupTypeCodesComeFromTheMapping) {
    TqorSearch search(space, 0);
    TqorSearchClassifierItem* scope = search.GetScopeItem();
    // The codes the catalogue's model gives its group classes.
    EXPECT_TRUE(scope->KindIdsStatement(1).contains(QStringLiteral("BOLD_TYPE IN (33)")));
    EXPECT_TRUE(scope->KindIdsStatement(2).contains(QStringLiteral("BOLD_TYPE IN (113)")));
    EXPECT_TRUE(scope->KindIdsStatement(4).contains(QStringLiteral("BOLD_TYPE IN (35)")));
    EXPECT_TRUE(scope->KindIdsStatement(5).contains(QStringLiteral("BOLD_TYPE IN (37)")));
    EXPECT_TRUE(scope->KindIdsStatement(6).contains(QStringLiteral("FROM SORTAMENTEX")));
    EXPECT_TRUE(scope->KindIdsStatement(0).isEmpty());
}

TEST_F(CatalogueSearchTest, KindSwitchesAcrossSevenDropTheNode) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    search.SetRootNode(content.MG1);
    search.SetObjectKind(2);
    EXPECT_EQ(search.GetRootNode(), content.MG1);
    EXPECT_EQ(search.GetRootKind(), 1);
    search.SetObjectKind(7);
    EXPECT_EQ(search.GetRootNode(), nullptr);
    EXPECT_EQ(search.GetRootKind(), 7);
    search.SetObjectKind(300); // out of range: nothing sought
    EXPECT_EQ(search.GetObjectKind(), 0);
}

TEST_F(CatalogueSearchTest, ScopeText) {
    TqorSearch search(space, 0);
    TqorSearchClassifierItem* scope = search.GetScopeItem();
    QString text = QStringLiteral("x");
    scope->GetText(text);
    EXPECT_TRUE(text.isEmpty());
    search.SetObjectKind(1);
    search.SetRootNode(content.MG2);
    scope->GetText(text);
    EXPECT_EQ(text, QStringLiteral("Материалы.Поиск: металлы\\Поиск: стали"));
    search.SetRootNode(content.DGT);
    scope->GetText(text);
    EXPECT_EQ(text, QStringLiteral("Документы.Поиск: технические условия"));
}

TEST(CatalogueSearchScope, TreeOffered) {
    struct Row {
        int objects, scope;
        bool offered;
    };
    for (const Row& r :
         {Row{3, 1, false}, Row{3, 3, true}, Row{4, 5, false}, Row{7, 0, true}, Row{1, 6, true},
          Row{2, 3, false}, Row{2, 1, true}, Row{6, 6, false}, Row{6, 3, true}, Row{4, 2, true},
          Row{5, 5, true}, Row{5, 4, false}, Row{0, 1, false}})
        EXPECT_EQ(TqorSearchClassifierItem::TreeOffered(r.objects, r.scope), r.offered)
            << r.objects << " under " << r.scope;
}

TEST_F(CatalogueSearchTest, ScopeAttributesRoundTrip) {
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    search.SetRootNode(content.SG2);
    search.SetAbilityOnly(true);
    const QString saved = search.SaveToXML();
    EXPECT_TRUE(saved.contains(QStringLiteral("ability=\"true\"")));
    EXPECT_TRUE(saved.contains(QStringLiteral("classId=\"TqorSearchClassifierItem\"")));

    TqorSearch other(space, 0);
    TqorSearchClassifierItem* before = other.GetScopeItem();
    other.LoadFromXML(saved);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_NE(other.GetScopeItem(), nullptr);
    EXPECT_EQ(other.GetObjectKind(), 6);
    EXPECT_EQ(other.GetRootNode(), content.SG2);
    EXPECT_TRUE(other.AbilityOnly());
    (void)before; // replaced by the saved one; the old item is gone

    QString unknown = saved;
    unknown.replace(QRegularExpression(QStringLiteral("contextNode=\"[^\"]*\"")),
                    QStringLiteral("contextNode=\"999999999\""));
    // A node that names nothing now (deleted since) fails the text: the whole kind is wider than what
    // was saved. The search keeps what it held.
    EXPECT_THROW(other.LoadFromXML(unknown), ESearchError);
    EXPECT_EQ(other.GetRootNode(), content.SG2);
    EXPECT_EQ(other.GetObjectKind(), 6);
}

TEST_F(CatalogueSearchTest, CreateGivesOneScopeCondition) {
    TqorSearch search(space, TCustomSearch::soProgressWindow);
    ASSERT_EQ(search.Count(), 1);
    EXPECT_NE(search.GetScopeItem(), nullptr);
    EXPECT_EQ(search.GetScopeItem()->IsNew(), 1);
    EXPECT_TRUE(search.GetScopeItem()->IsFixed());
    EXPECT_FALSE(search.GetScopeItem()->IsMovable());
    EXPECT_NE(search.Indicator(), nullptr);
    // A new line starts with a name condition.
    TCustomSearchItem* made = search.CreateDefaultItem();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ItemClass(), TqorSearchTextAttribute::StaticClass());
}

TEST(CatalogueSearchScope, StripIdPrefix) {
    EXPECT_EQ(TqorSearch::StripIdPrefix("AbsTreeNode:1234"), "1234");
    EXPECT_EQ(TqorSearch::StripIdPrefix("1234"), "1234");
    EXPECT_EQ(TqorSearch::StripIdPrefix("a:b:c"), "b:c");
    EXPECT_EQ(TqorSearch::StripIdPrefix("x:" + QString(300, '7')).size(), 255);
}

// Saved forms the catalogue search puts in order: the scope item ends first and alone.
TEST_F(CatalogueSearchTest, SavedFormsGetExactlyOneScopeItemFirst) {
    const QString condition = QStringLiteral(
        "<condition classId=\"TTestCondition\" checked=\"true\" operation=\"8\">a</condition>");
    const QString scope = QStringLiteral("<condition classId=\"TqorSearchClassifierItem\" checked=\"true\" "
                                         "operation=\"0\" objectKind=\"2\"/>");
    TqorSearch search(space, 0);

    search.LoadFromXML("<conditionList version=\"2\">" + condition + "</conditionList>");
    ASSERT_EQ(search.Count(), 2);
    ASSERT_NE(search.GetScopeItem(), nullptr);
    EXPECT_EQ(search.GetObjectKind(), 0);

    search.LoadFromXML("<conditionList version=\"2\">" + condition + scope + "</conditionList>");
    ASSERT_EQ(search.Count(), 2);
    ASSERT_NE(search.GetScopeItem(), nullptr);
    EXPECT_EQ(search.GetObjectKind(), 2);
    EXPECT_EQ(search.GetItem(1)->ItemClass(), TTestCondition::StaticClass());

    const QString before = search.SaveToXML();
    QStringList written;
    space.SystemPersistence()->setStatementObserver([&](const QString& sql) { written << sql; });
    EXPECT_THROW(
        search.LoadFromXML("<conditionList version=\"2\">" + scope + condition + scope + "</conditionList>"),
        ESearchError);
    space.SystemPersistence()->setStatementObserver({});
    EXPECT_EQ(search.SaveToXML(), before);
    for (const QString& sql : written)
        EXPECT_FALSE(sql.startsWith("INSERT") || sql.startsWith("UPDATE") || sql.startsWith("DELETE"))
            << sql.toStdString();
}

// Before the older form has its reader, a file in it leaves a search with its scope item.
TEST_F(CatalogueSearchTest, AnOlderFormKeepsAScopeItem) {
    TqorSearch search(space, 0);
    search.LoadFromXML(QStringLiteral("<conditionList objectType=\"0\"/>"));
    EXPECT_EQ(search.Count(), 1);
    EXPECT_NE(search.GetScopeItem(), nullptr);
}

} // namespace
