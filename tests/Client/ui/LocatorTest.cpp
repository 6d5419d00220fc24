// The locator strip: its keys and events, and the condition it builds, evaluated for real.
#include "Client/ui/kxLocator.h"

#include "tests/platform/objectsystem/ocl/OclFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Counts the calls of the four locator callbacks. Watch stores lambdas that hold a pointer to this
// object, so it has to stay in place for as long as the locator may still fire.
struct Events {
    int search = 0;
    int method = 0;
    int value = 0;
    int cancel = 0;
    void Watch(TkxLocator& locator) {
        locator.OnSearch = [this](TkxLocator*) { ++search; };
        locator.OnMethodChange = [this](TkxLocator*) { ++method; };
        locator.OnValueChange = [this](TkxLocator*) { ++value; };
        locator.OnCancelShortCut = [this](TkxLocator*) { ++cancel; };
    }
};

TEST(Locator, StartsWithContainAndTheFourKinds) {
    TkxLocator locator;
    EXPECT_EQ(locator.height(), 24);
    EXPECT_EQ(locator.minimumWidth(), 235);
    EXPECT_EQ(locator.Method(), lmContain);
    ASSERT_EQ(locator.MethodList()->count(), 4);
    // Rows follow the kinds in order: begins-from is 0, contains is 1, full hit is 2 and SQL LIKE
    // is 3. The default kind therefore shows as row 1, and SetMethod(lmFullHit) below moves the
    // list to row 2.
    EXPECT_EQ(locator.MethodList()->currentIndex(), 1);
    EXPECT_EQ(locator.MethodList()->itemText(0), "Начинается с...");
    EXPECT_EQ(locator.MethodList()->itemText(3), "SQL Like");
    EXPECT_EQ(locator.Edit()->toolTip(), "Условие фильтра");
    EXPECT_FALSE(locator.SearchAction()->isEnabled());
    EXPECT_EQ(locator.SearchAction()->shortcut(), QKeySequence("Ctrl+S"));

    locator.SetMethod(lmFullHit);
    EXPECT_EQ(locator.MethodList()->currentIndex(), 2);
}

TEST(Locator, EdgeCases) {
    struct Row {
        const char* name;
        TkxLocatorMethod method;
        const char* typed;
        const char* value;
        bool searchEnabled;
    } rows[] = {
        {"blank text keeps search off", lmContain, "   ", "", false},
        {"other kinds trim", lmBeginFrom, "  ab  ", "ab", true},
        {"SQL LIKE maps wildcards and keeps blanks", lmSQLLike, " a*b?c ", " a%b_c ", true},
        {"SQL LIKE keeps its own marks", lmSQLLike, "50%_x", "50%_x", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new locator and new counters for every row, so the search count checked at the end
        // comes from that row's key press alone.
        TkxLocator locator;
        Events events;
        events.Watch(locator);
        locator.SetMethod(r.method);
        locator.SetValue(QString::fromUtf8(r.typed));
        // Value() is the typed text after conversion, not the raw field. SQL LIKE turns * into %
        // and ? into _ and keeps the outer blanks; the other kinds in the table trim, so three
        // blanks become an empty value and search stays off.
        EXPECT_EQ(locator.Value(), QString::fromUtf8(r.value));
        EXPECT_EQ(locator.SearchAction()->isEnabled(), r.searchEnabled);
        EXPECT_EQ(locator.SearchButton()->isEnabled(), r.searchEnabled);
        // Ctrl+S in the field searches only with a value.
        QTest::keyClick(locator.Edit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(events.search, locator.Value().isEmpty() ? 0 : 1);
    }
}

TEST(Locator, ValueChangeOnlyWithoutTheButtonAndCancelShortCut) {
    TkxLocator locator;
    Events events;
    events.Watch(locator);
    locator.Edit()->setText("a");
    locator.Edit()->setText("ab");
    EXPECT_EQ(events.value, 0); // the button is shown: the owner waits for OnSearch

    // With the button hidden, a text change is reported at once. Clearing the field counts as a
    // change too, so "abc" and then "" make 2.
    locator.SetLocatorButton(false);
    EXPECT_FALSE(locator.SearchButton()->isVisible());
    locator.Edit()->setText("abc");
    locator.Edit()->setText("");
    EXPECT_EQ(events.value, 2);

    // The cancel key has to work from both the text field and the kind list, hence one press in
    // each and a count of 2.
    locator.SetCancelShortCut(QKeySequence(Qt::Key_Escape));
    QTest::keyClick(locator.Edit(), Qt::Key_Escape);
    QTest::keyClick(locator.MethodList(), Qt::Key_Escape);
    EXPECT_EQ(events.cancel, 2);

    // The field is empty at this point, the state in which EdgeCases finds the button disabled, so
    // it is enabled by hand before it is triggered.
    locator.SearchButton()->setEnabled(true);
    locator.SearchButton()->trigger();
    EXPECT_EQ(events.search, 1);

    // Emitting the signal directly does not move the combo box's current row, so the new kind has
    // to come from the signal's argument, 3.
    locator.MethodList()->activated(3);
    EXPECT_EQ(locator.Method(), lmSQLLike);
    EXPECT_EQ(events.method, 1);
}

TEST(Locator, ConditionAndExpressionTexts) {
    TkxLocator locator;
    locator.SetBaseExpression("parts");
    locator.SetAttribute("name");
    locator.SetArgument("locatorText");
    EXPECT_EQ(locator.Expression(), "parts->select(true)"); // not active: no filter
    locator.Active = true;
    locator.SetMethod(lmSQLLike);
    EXPECT_EQ(locator.Condition(), "name.textConform(3,locatorText)");
    EXPECT_EQ(locator.Expression(), "parts->select(name.textConform(3,locatorText))");
    // A kind outside the enumeration is written as 255, not as its own number 9.
    locator.SetMethod(TkxLocatorMethod(9));
    EXPECT_EQ(locator.Condition(), "name.textConform(255,locatorText)");
}

namespace {
class LocatorFilter : public osys::test::OclSpaceTest {};
} // namespace

// The built expression runs on the evaluator with the user's text passed as a typed variable, so
// a quote in the text is just a character.
TEST_F(LocatorFilter, FiltersAListForEachKind) {
    using osys::test::label;
    osys::Object* group = make("Group", "Стали");
    for (const char* n : {"Сталь 45", "Сталь O'Hara", "Латунь Л63", "сталь 10", "Бронза"})
        make("Material", QString::fromUtf8(n), group);

    // One locator serves all rows: Expression() is asked for again after each SetMethod, so it
    // carries the current kind's number.
    TkxLocator locator;
    locator.SetBaseExpression("parts");
    locator.SetAttribute("name");
    locator.SetArgument("locatorText");
    locator.Active = true;
    // Case is ignored: "сталь" finds "Сталь 45" and "бронза" finds "Бронза". The lists are
    // compared in order, so expected names stand in the order the materials were made.
    const struct {
        TkxLocatorMethod method;
        const char* text;
        QStringList expected;
    } rows[] = {
        {lmBeginFrom, "сталь", {"Сталь 45", "Сталь O'Hara", "сталь 10"}},
        {lmContain, "Л6", {"Латунь Л63"}},
        {lmContain, "O'H", {"Сталь O'Hara"}},
        {lmFullHit, "бронза", {"Бронза"}},
        {lmFullHit, "Сталь O'Hara", {"Сталь O'Hara"}},
        {lmSQLLike, "Сталь ?5", {"Сталь 45"}},
        {lmSQLLike, "*'*", {"Сталь O'Hara"}},
        {lmSQLLike, "%')->select(true", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        locator.SetMethod(r.method);
        locator.SetValue(QString::fromUtf8(r.text));
        osys::ocl::Variables vars;
        // The variable has the name given to SetArgument and takes Value(), not the raw row text,
        // because the wildcards are converted there: "Сталь ?5" arrives as "Сталь _5" and matches
        // "Сталь 45".
        vars.set("locatorText", osys::Value::string(locator.Value()));
        const osys::ocl::Result result = ocl->evaluate(locator.Expression(), group, &vars);
        QStringList found;
        for (const osys::Value& v : result.items())
            found << label(v.asObject());
        EXPECT_EQ(found, r.expected);
    }
}

} // namespace
