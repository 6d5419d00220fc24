// The search engine with conditions of the test's own: the run over scope and ordinary conditions
// (which run, in which order, what the answer is), the guards of a run in progress, and the saved
// form: round trip, the forms it refuses and the conditions kept when a file cannot be read.
#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/XMLElement.h"
#include "Client/core/space/search/CustomSearch.h"
#include "platform/objectsystem/core/Errors.h"
#include "platform/sql/SqlEngine.h"
#include "tests/Client/core/space/search/SearchTestItems.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies the ids out as a plain vector, so comparisons with it are strict about order and
// duplicates: {5, 3, 9} is not equal to {3, 5, 9}.
std::vector<qint32> ids(const TObjectIdList& list) {
    return list.Ids();
}

// Public: the rows of the run table build their searches through it.
class SearchEngineTest : public ::testing::Test {
public:
    // The two StaticClass results are dropped, so the calls are made for their effect alone. They
    // come before any search exists, because the saved forms below name both classes by their
    // classId.
    void SetUp() override {
        TTestCondition::StaticClass();
        TTestScope::StaticClass();
        search =
            std::make_unique<TCustomSearch>(catalogue.persistence(), 0, catalogue.persistence().connection());
        // The binding hangs on owner, and a handler falls silent once its owner is gone. That is
        // why owner is a member of the fixture and not a local of SetUp.
        search->OnItemExecuted.Bind(&owner, [this](TCustomSearch& s, TCustomSearchItem* item) {
            // A null item means the search itself has finished. It is recorded as -100, which
            // cannot be mistaken for a list index, and each row of the run table expects it last.
            executed.push_back(item ? item->Index() : -100);
            if (!item)
                EXPECT_EQ(&s, search.get());
        });
    }
    // Adds a scope item that will answer with the given ids. The cast is unchecked and holds only
    // because the class asked for is the class cast to. The pointer is borrowed: the item sits in
    // the list of the search, and deleting it there or clearing the list ends its use.
    TTestScope* scope(std::vector<qint32> answer) {
        auto* s = static_cast<TTestScope*>(search->AddItem(TTestScope::StaticClass(), 0));
        s->answer = std::move(answer);
        return s;
    }
    // The counterpart of scope() for an ordinary condition. Items get their index in the order
    // these helpers are called, and the expected values of the tests rely on that.
    TTestCondition* condition(std::vector<qint32> answer) {
        auto* c = static_cast<TTestCondition*>(search->AddItem(TTestCondition::StaticClass(), 0));
        c->answer = std::move(answer);
        return c;
    }

    // Declared before the search, which is built on its persistence and connection. Members are
    // destroyed in reverse order, so the search goes first.
    testsupport::Catalogue catalogue;
    QObject owner;
    std::unique_ptr<TCustomSearch> search;
    std::vector<int> executed; // item indexes in the order they ran; -100 for the search itself
};

// One row: the conditions of a search, and what a run must answer and run.
struct RunCase {
    const char* name;
    // Adds items through the fixture and puts into the vector only those conditions whose runs are
    // to be counted. Scopes are left out of it, so they show up in "executed" but not in "runs".
    std::function<void(SearchEngineTest&, std::vector<TTestCondition*>&)> build;
    std::vector<qint32> result;
    std::vector<int> runs; // runs of each ordinary condition, in the order they were added
    // Item indexes in the order they ran, which need not be list order, closed by -100 for the
    // search.
    std::vector<int> executed;
};

class SearchEngineRun : public SearchEngineTest, public ::testing::WithParamInterface<RunCase> {};

// The answer, the number of runs and the order are checked apart, since a right answer can hide a
// condition that ran for nothing.
TEST_P(SearchEngineRun, Answers) {
    const RunCase& c = GetParam();
    std::vector<TTestCondition*> conditions;
    c.build(*this, conditions);
    // Even a run that finds nothing, or has no condition at all, returns true. False is what a
    // refused run gives, as the nested one does further down.
    ASSERT_TRUE(search->Execute());
    EXPECT_EQ(ids(search->Result()), c.result);
    std::vector<int> runs;
    for (TTestCondition* cond : conditions)
        runs.push_back(cond->runs);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(executed, c.executed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchEngineRun,
    ::testing::Values(RunCase{"NoCondition", [](SearchEngineTest&, auto&) {}, {}, {}, {-100}},
                      RunCase{"OnlyTheScope",
                              [](SearchEngineTest& t, auto&) {
                                  // The answer keeps the order the scope gave and is not sorted.
                                  t.scope({5, 3, 9});
                              },
                              {5, 3, 9},
                              {},
                              {0, -100}},
                      RunCase{"EmptyScopeRunsNoCondition",
                              [](SearchEngineTest& t, auto& c) {
                                  // With nothing in scope there is nothing to narrow, so the
                                  // condition has 0 runs and only the scope and the search report.
                                  t.scope({});
                                  c.push_back(t.condition({1}));
                              },
                              {},
                              {0},
                              {0, -100}},
                      RunCase{"TwoScopesUnite",
                              [](SearchEngineTest& t, auto&) {
                                  // The id 2 is in both scopes and appears once in the answer: {1,
                                  // 2} and {2, 3} give {1, 2, 3}.
                                  t.scope({1, 2});
                                  t.scope({2, 3});
                              },
                              {1, 2, 3},
                              {},
                              {0, 1, -100}},
                      RunCase{"DisjointIntersectionStopsThePass",
                              [](SearchEngineTest& t, auto& c) {
                                  // Traced: {1, 2, 3, 4} narrowed by {1, 2} leaves {1, 2}, and {3,
                                  // 4} then leaves nothing. The third condition would accept every
                                  // id but is not run, because an empty intersection cannot grow
                                  // again.
                                  t.scope({1, 2, 3, 4});
                                  c.push_back(t.condition({1, 2}));
                                  c.push_back(t.condition({3, 4}));
                                  c.push_back(t.condition({1, 2, 3, 4}));
                              },
                              {},
                              {1, 1, 0},
                              {0, 1, 2, -100}},
                      RunCase{"DisjointUnion",
                              [](SearchEngineTest& t, auto& c) {
                                  // Union joins the ordinary conditions with each other, not with
                                  // the scope. Here 9 and 7 lie outside {1, 2, 3, 4, 5} and drop
                                  // out, 5 is matched by no condition, and {1, 2} with {4} gives
                                  // {1, 2, 4}. All three conditions run, since a later one can
                                  // still add ids.
                                  t.search->SetUnion(true);
                                  t.scope({1, 2, 3, 4, 5});
                                  c.push_back(t.condition({1, 2, 9}));
                                  c.push_back(t.condition({4}));
                                  c.push_back(t.condition({7}));
                              },
                              {1, 2, 4},
                              {1, 1, 1},
                              {0, 1, 2, 3, -100}},
                      RunCase{"CheckedInvalidConditionNeitherRunsNorCounts",
                              [](SearchEngineTest& t, auto& c) {
                                  t.scope({1, 2, 3});
                                  c.push_back(t.condition({1, 2}));
                                  // Its answer is empty on purpose: if it took part in the
                                  // intersection, the result would be empty instead of {1, 2}.
                                  TTestCondition* broken = t.condition({});
                                  broken->broken = true;
                                  c.push_back(broken);
                              },
                              {1, 2},
                              {1, 0},
                              {0, 1, -100}},
                      RunCase{"UncheckedConditionDoesNotRun",
                              [](SearchEngineTest& t, auto& c) {
                                  t.scope({1, 2, 3});
                                  c.push_back(t.condition({1}));
                                  // With its only condition unticked the search answers the whole
                                  // scope. Were the condition counted, {1} would be left.
                                  c.back()->SetChecked(false);
                              },
                              {1, 2, 3},
                              {0},
                              {0, -100}},
                      RunCase{"ScopeItemAfterConditionsStillScopes",
                              [](SearchEngineTest& t, auto& c) {
                                  // The condition has index 0 and the scope index 1, yet the scope
                                  // runs first, hence {1, 0, -100}. The answer is {1, 2} narrowed
                                  // by {2, 3}, which is {2}.
                                  c.push_back(t.condition({2, 3}));
                                  t.scope({1, 2});
                              },
                              {2},
                              {1},
                              {1, 0, -100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchEngineTest, OperationCodesOutsideTheConditionsSetChangeNothing) {
    TTestCondition* c = condition({});
    c->SetOperation(10);
    // A refused code raises no error and leaves the earlier one in place, so 10 must survive all
    // four, the negative one included.
    for (int code : {12, 16, 255, -1})
        c->SetOperation(code);
    EXPECT_EQ(c->Operation(), 10);
    TTestScope* s = scope({});
    // A scope takes no operation: code 1, which other conditions use, leaves it at 0.
    s->SetOperation(1);
    EXPECT_EQ(s->Operation(), 0);
}

TEST_F(SearchEngineTest, FindItemByClassFollowsTheBaseChain) {
    condition({});
    TTestScope* s = scope({});
    // The search is asked for a base class and finds the scope at index 1, passing over the
    // ordinary condition before it.
    EXPECT_EQ(search->FindItemByClass(THighPrioritySearchItem::StaticClass()), s);
    // Both items descend from this class, so the first in the list wins.
    EXPECT_EQ(search->FindItemByClass(TCustomSearchItem::StaticClass()), search->GetItem(0));
    // The list has two items, so 2 is the first index past the end. Indexes out of range on either
    // side give null and do not throw.
    EXPECT_EQ(search->GetItem(2), nullptr);
    EXPECT_EQ(search->GetItem(-1), nullptr);
}

TEST_F(SearchEngineTest, ARunInProgressIsNotEnteredAgainAndFreedConditionsWaitForItsEnd) {
    scope({1, 2, 3});
    TTestCondition* first = condition({1, 2});
    // This one is deleted while the first condition runs. Had it still taken part, {1, 2} narrowed
    // by {2, 3} would have left only {2}.
    TTestCondition* second = condition({2, 3});
    // Starts as true, so that finding it false later proves both that the hook was called and that
    // the nested run was refused.
    bool nestedRan = true;
    QObject watcher;
    int changedWhileRunning = 0;
    // Bound only after the three items were added, so adding them is not counted.
    search->OnItemChanged.Bind(&watcher, [&](TCustomSearch&, TCustomSearchItem*) { ++changedWhileRunning; });
    first->onRun = [&] {
        // What a window could do while the run processes events.
        nestedRan = search->Execute();
        search->DeleteItem(second);
        // Deleting one condition is allowed during a run, but replacing or emptying the whole list
        // is not: both Clear and LoadFromXML throw, while the nested Execute merely returns false.
        EXPECT_THROW(search->Clear(), ESearchError);
        EXPECT_THROW(search->LoadFromXML(QStringLiteral("<conditionList version=\"2\"/>")), ESearchError);
    };
    ASSERT_TRUE(search->Execute());
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(search->Count(), 2);
    // The deleted condition left the list at once but was not reached by the run after that: the run
    // held it, then freed it.
    EXPECT_EQ(ids(search->Result()), (std::vector<qint32>{1, 2}));
    // Only a lower bound: the test asks that changes are announced during the run, not how often.
    EXPECT_GE(changedWhileRunning, 1);
}

TEST_F(SearchEngineTest, AnOwnerGoneOrUnboundHearsNothing) {
    int heard = 0;
    {
        // Gone at the end of the block, while the handler stays behind with its reference to
        // heard. The run that follows must not call it.
        QObject shortLived;
        search->OnItemExecuted.Bind(&shortLived, [&](TCustomSearch&, TCustomSearchItem*) { ++heard; });
    }
    search->Execute();
    QObject other;
    search->OnItemExecuted.Bind(&other, [&](TCustomSearch&, TCustomSearchItem*) { ++heard; });
    search->OnItemExecuted.Unbind(&owner); // not the holder: stays bound
    search->Execute();
    // Unbinding by the object that holds the binding does take effect, so the third run is silent.
    // Of the three runs only the middle one is heard, which gives 1.
    search->OnItemExecuted.Unbind(&other);
    search->Execute();
    EXPECT_EQ(heard, 1);
}

TEST_F(SearchEngineTest, ProgressGoesToTheWindowAndItsStopButton) {
    // Options of 0 mean no progress window. The three progress calls must still work then, with
    // Indicator() being null.
    TCustomSearch quiet(catalogue.persistence(), 0, catalogue.persistence().connection());
    EXPECT_EQ(quiet.Indicator(), nullptr);
    bool stop = false;
    quiet.BeginProgress(10, QStringLiteral("Поиск"));
    quiet.StepProgress(1, stop); // events are processed instead
    quiet.EndProgress();
    EXPECT_FALSE(stop);

    TCustomSearch shown(catalogue.persistence(), TCustomSearch::soProgressWindow,
                        catalogue.persistence().connection());
    ASSERT_NE(shown.Indicator(), nullptr);
    shown.BeginProgress(10, QStringLiteral("Поиск по классификатору"));
    EXPECT_TRUE(shown.Indicator()->isVisible());
    EXPECT_EQ(shown.Indicator()->lblCaption->text(), QStringLiteral("Поиск по классификатору"));
    shown.StepProgress(3, stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(shown.Indicator()->ProgressBar->value(), 3);
    // The click is only remembered. It reaches the run through the stop flag at the next
    // StepProgress, so a loop that never steps would not notice it.
    shown.Indicator()->btnStop->click(); // the user presses the stop button
    shown.StepProgress(4, stop);
    EXPECT_TRUE(stop);
    // Hides the window but does not destroy it: Indicator() is used again on the next line.
    shown.EndProgress();
    EXPECT_FALSE(shown.Indicator()->isVisible());
}

// ---- saved form ----

TEST_F(SearchEngineTest, SaveAndLoadGiveTheSameConditions) {
    search->SetUnion(true);
    scope({});
    TTestCondition* a = condition({});
    // Holds markup characters, quotes and "]]>", the sequence that ends a CDATA section, so a
    // value written without care would break the file or come back changed.
    a->value = QStringLiteral("Сталь <&> \"20\" ]]> конец");
    a->SetOperation(9);
    TTestCondition* b = condition({});
    // Nothing but two terminators in a row, so splitting or escaping must work at the very start,
    // at the end and between neighbours.
    b->value = QStringLiteral("]]>]]>");
    b->SetChecked(false);
    b->SetOperation(11);
    const QString saved = search->SaveToXML();
    EXPECT_TRUE(saved.startsWith(QStringLiteral("<conditionList version=\"2\" union=\"true\">")));

    TCustomSearch other(catalogue.persistence(), 0, catalogue.persistence().connection());
    other.LoadFromXML(saved);
    ASSERT_EQ(other.Count(), 3);
    EXPECT_TRUE(other.Union());
    EXPECT_EQ(other.GetItem(0)->ItemClass(), TTestScope::StaticClass());
    auto* la = static_cast<TTestCondition*>(other.GetItem(1));
    auto* lb = static_cast<TTestCondition*>(other.GetItem(2));
    EXPECT_EQ(la->value, a->value);
    EXPECT_EQ(la->Operation(), 9);
    EXPECT_TRUE(la->Checked());
    EXPECT_EQ(lb->value, b->value);
    EXPECT_EQ(lb->Operation(), 11);
    EXPECT_FALSE(lb->Checked());
    // Saving what was loaded gives the same text, so repeated saving and loading does not drift.
    EXPECT_EQ(other.SaveToXML(), saved);
}

TEST_F(SearchEngineTest, UnregisteredClassesAndConditionsWithoutValueAreSkipped) {
    // Only the second of the four conditions stays: the first names an unknown class, the third
    // has no value, and the last is the base class of all items. The second is spelled in lower
    // case, so class names are matched without regard to case.
    search->LoadFromXML(QStringLiteral(
        "<conditionList version=\"2\" union=\"false\">"
        "<condition classId=\"TNoSuchCondition\" checked=\"true\" operation=\"1\">a</condition>"
        "<condition classId=\"ttestcondition\" checked=\"true\" operation=\"8\">b</condition>"
        "<condition classId=\"TTestCondition\" checked=\"true\" operation=\"8\"></condition>"
        "<condition classId=\"TCustomSearchItem\" checked=\"true\" operation=\"0\"/>"
        "</conditionList>"));
    ASSERT_EQ(search->Count(), 1);
    EXPECT_EQ(static_cast<TTestCondition*>(search->GetItem(0))->value, QStringLiteral("b"));
}

// The older form goes to LoadOldFormat: no "version", or a version other than "2".
class OldFormatSearch : public TCustomSearch {
public:
    using TCustomSearch::TCustomSearch;
    // Only notes the objectType of the root and adds no conditions, so the list shows whether the
    // reader of version 2 touched the file as well.
    void LoadOldFormat(TXMLElement& root) override { oldRoots << GetXMLAttribute(root.Node(), "objectType"); }
    QStringList oldRoots;
};

TEST_F(SearchEngineTest, OtherVersionsGoToTheOldFormatReader) {
    OldFormatSearch old(catalogue.persistence(), 0, catalogue.persistence().connection());
    old.LoadFromXML(QStringLiteral("<conditionList objectType=\"5\"><condition "
                                   "classId=\"TTestCondition\">a</condition></conditionList>"));
    old.LoadFromXML(QStringLiteral("<conditionList version=\"1\" objectType=\"0\"/>"));
    EXPECT_EQ(old.oldRoots, (QStringList{"5", "0"}));
    // The first text does contain a condition of a known class. A count of 0 shows it was left to
    // LoadOldFormat alone.
    EXPECT_EQ(old.Count(), 0);
}

// A saved search that cannot be read: the error is "Неправильная структура файла" from LoadFromXML
// and false from LoadFromFile, and the conditions that were there stay.
struct BadFile {
    const char* name;
    // Bytes, because the same content is used twice: decoded for LoadFromXML and written unchanged
    // to disk for LoadFromFile.
    QByteArray content;
};

class SearchEngineBadFile : public SearchEngineTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SearchEngineBadFile, KeepsTheConditions) {
    scope({});
    TTestCondition* kept = condition({});
    kept->value = QStringLiteral("сохранено");
    kept->SetOperation(10);
    const QString before = search->SaveToXML();

    try {
        search->LoadFromXML(QString::fromUtf8(GetParam().content));
        // Reached only when the load did not throw; without it a file that was accepted would pass
        // unnoticed here.
        ADD_FAILURE() << "no error";
    } catch (const ESearchError& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Неправильная структура файла"));
    }
    EXPECT_EQ(search->SaveToXML(), before);
    // The very conditions that were there, not the same read back from their text.
    EXPECT_EQ(search->GetItem(search->Count() - 1), kept);

    QTemporaryDir dir;
    const QString path = dir.filePath("bad.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    // Closed before loading, so that the buffered bytes are on disk when the search opens the
    // path.
    f.close();
    EXPECT_FALSE(search->LoadFromFile(path));
    EXPECT_EQ(search->SaveToXML(), before);
}

// Builds a well-formed saved search of n conditions. Each carries the value "v", since a condition
// without a value is skipped on loading and would not reach the list.
QByteArray manyConditions(int n) {
    QByteArray text = "<conditionList version=\"2\">";
    for (int i = 0; i < n; ++i)
        text += "<condition classId=\"TTestCondition\" checked=\"true\" operation=\"8\">v</condition>";
    return text + "</conditionList>";
}

// The row with entities expands to just 100 characters, ten times ten, so it is not refused for
// its size. The size row carries a single value of 5 MiB, and the last row is one condition over
// the cap.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchEngineBadFile,
    ::testing::Values(
        BadFile{"NotXML", "это не XML"},
        BadFile{"Malformed", "<conditionList version=\"2\"><condition classId=\"TTestCondition\">"},
        BadFile{
            "DocumentTypeWithEntities",
            "<?xml version=\"1.0\"?><!DOCTYPE conditionList [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><conditionList version=\"2\"><condition "
            "classId=\"TTestCondition\" checked=\"true\" operation=\"8\">&b;</condition></conditionList>"},
        BadFile{"ExternalEntity",
                "<?xml version=\"1.0\"?><!DOCTYPE conditionList SYSTEM \"http://127.0.0.1:9/x.dtd\">"
                "<conditionList version=\"2\"/>"},
        BadFile{"OverTheSizeCap",
                "<conditionList version=\"2\"><condition classId=\"TTestCondition\" checked=\"true\" "
                "operation=\"8\">" +
                    QByteArray(5 * 1024 * 1024, 'x') + "</condition></conditionList>"},
        BadFile{
            "TooDeep",
            "<conditionList "
            "version=\"2\"><a><a><a><a><a><a><a><a><a>x</a></a></a></a></a></a></a></a></a></conditionList>"},
        BadFile{"OverTheConditionCap", manyConditions(TCustomSearch::MaxSavedConditions + 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchEngineTest, LoadFromFileOfAMissingFileKeepsTheConditions) {
    condition({})->value = QStringLiteral("a");
    const QString before = search->SaveToXML();
    EXPECT_FALSE(search->LoadFromFile(QStringLiteral("/nonexistent/search.xml")));
    EXPECT_EQ(search->SaveToXML(), before);
}

TEST_F(SearchEngineTest, SaveToFileThenLoadFromFile) {
    condition({})->value = QStringLiteral("Сталь ]]> <&>");
    QTemporaryDir dir;
    const QString path = dir.filePath("search.xml");
    QString error;
    ASSERT_TRUE(search->SaveToFile(path, &error)) << error.toStdString();
    const QString saved = search->SaveToXML();
    // Empties the list first, so whatever is compared afterwards can only have come from the file.
    search->Clear();
    ASSERT_TRUE(search->LoadFromFile(path));
    EXPECT_EQ(search->SaveToXML(), saved);
    EXPECT_EQ(static_cast<TTestCondition*>(search->GetItem(0))->value, QStringLiteral("Сталь ]]> <&>"));
}

// Exactly the cap loads in full. With the row of one more in the table above, this pins the limit
// from both sides.
TEST_F(SearchEngineTest, MaxConditionsStillLoad) {
    search->LoadFromXML(QString::fromUtf8(manyConditions(TCustomSearch::MaxSavedConditions)));
    EXPECT_EQ(search->Count(), TCustomSearch::MaxSavedConditions);
}

// A condition's caption reads what the condition names. A read the database did not answer is no caption:
// it goes up (the window's row shows nothing and tells it; keeping the conditions for a later run tells it)
// rather than the caption shown before or the kind's words; what the condition names being gone keeps the
// caption it showed.
TEST_F(SearchEngineTest, ACaptionTheDatabaseDidNotLetBeReadIsNoCaption) {
    TTestCondition* c = condition({});
    c->value = QStringLiteral("марка = 20");
    // This first read matters for the rest of the test: it gives the condition a caption to fall
    // back on when the object it names turns out to be deleted.
    ASSERT_EQ(c->Caption(), QStringLiteral("марка = 20"));
    c->onText = [] {
        throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                      QStringLiteral("database is locked"), QStringLiteral("SELECT 1"),
                                      QStringLiteral("5"));
    };
    EXPECT_THROW(c->Caption(), platform::sql::SqlError);
    // Keeping the conditions reads their captions too, so the same error passes through it instead
    // of a wrong caption being kept.
    EXPECT_THROW(search->KeepConditions(), platform::sql::SqlError);
    c->onText = [] { throw osys::Error(osys::ErrorCode::ObjectDeleted, QStringLiteral("deleted")); };
    EXPECT_EQ(c->Caption(), QStringLiteral("марка = 20"));
    c->onText = nullptr;
    // The caption follows the new value once reading works again, so the one shown for the deleted
    // object was not frozen.
    c->value = QStringLiteral("марка = 45");
    EXPECT_EQ(c->Caption(), QStringLiteral("марка = 45"));
}

TEST_F(SearchEngineTest, NewConditionsStartFromTheDefaultOrAClone) {
    EXPECT_EQ(search->CreateItemLike(nullptr), nullptr); // the engine has no default condition
    TTestCondition* c = condition({});
    c->value = QStringLiteral("образец");
    c->SetOperation(9);
    // The copy takes over value and operation and joins the list at once: it has index 1, right
    // after its model, and is marked as new.
    auto* copy = static_cast<TTestCondition*>(search->CreateItemLike(c));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, c->value);
    EXPECT_EQ(copy->Operation(), 9);
    EXPECT_EQ(copy->IsNew(), 1);
    EXPECT_EQ(copy->Index(), 1);
    TTestCondition* other = condition({});
    // The list holds c, copy and other. The replacement takes the place of c at index 0 and leaves
    // its own old place, so three items become two. c is out of the list from here on.
    search->ReplaceItem(c, other);
    EXPECT_EQ(search->GetItem(0), other);
    EXPECT_EQ(search->Count(), 2);
    EXPECT_TRUE(search->MoveDown(other));
    // Already last of two, so it cannot move and false is returned; the same holds at the top for
    // MoveUp.
    EXPECT_FALSE(search->MoveDown(other));
    EXPECT_TRUE(search->MoveUp(other));
    EXPECT_FALSE(search->MoveUp(other));
}

} // namespace
