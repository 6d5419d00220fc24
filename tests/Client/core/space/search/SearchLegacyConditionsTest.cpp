// The conditions on objects of the outside classification, with the test classification library: a
// search of kind 7 under the library's group, each condition run through the search.
#include "Client/base/IndicatorFormImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchLegacy.h"
#include "tests/Client/core/space/search/ClassifierSearchTest.h"

#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using Ids = std::set<qint32>;

class SearchLegacyConditionsTest : public ClassifierSearchTest {
protected:
    void SetUp() override {
        ClassifierSearchTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // lookups below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        root = byKey("ClassificationNode", "R011");
        // byKey gives a general object and the cast is unchecked; the class name passed must agree
        // with the type cast to.
        leaf10 = static_cast<TClassificationLeaf*>(byKey("ClassificationLeaf", "R0110"));
        leaf11 = static_cast<TClassificationLeaf*>(byKey("ClassificationLeaf", "R0111"));
        ASSERT_TRUE(root && leaf10 && leaf11);
        // The definitions are reached through the properties of leaf 10 and stored by code. A
        // property without a definition is passed over, and the count of 4 covers LEN, GRD, CTD
        // and NTE.
        for (TExternalProp* prop : leaf10->GetExternalProp())
            if (TExternalPropDef* def = prop->GetExternalPropDef())
                defs[def->GetCode()] = def;
        ASSERT_EQ(defs.size(), 4u);
    }
    // An unknown code gives null, as QHash::value returns a default for a missing key.
    TExternalPropDef* def(const char* code) { return defs.value(QString::fromLatin1(code)); }
    // The ids the search of kind 7 under the group finds with the condition the function adds.
    Ids Run(const std::function<void(TqorSearch&)>& add, quint8 options = 0) {
        // Each call has a search of its own, so no condition carries over from one row to the
        // next.
        TqorSearch search(space, options);
        search.SetObjectKind(7);
        search.SetRootNode(root);
        add(search);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(search.Execute());
        return Ids(search.Result().Ids().begin(), search.Result().Ids().end());
    }
    // T decides both the class created and the type returned, which keeps the unchecked cast
    // right. The item already belongs to the search when the caller sets its value.
    template <class T> static T* Add(TqorSearch& search, TExternalPropDef* propDef, int op) {
        auto* item = static_cast<T*>(search.AddItem(T::StaticClass(), 1));
        item->SetPropDef(propDef);
        item->SetOperation(op);
        return item;
    }
    Ids Leaf10() const { return {leaf10->id()}; }

    osys::Object* root = nullptr;
    TClassificationLeaf* leaf10 = nullptr;
    TClassificationLeaf* leaf11 = nullptr;
    QHash<QString, TExternalPropDef*> defs;
};

TEST_F(SearchLegacyConditionsTest, PropertiesOfLeaves) {
    struct Row {
        const char* what;
        std::function<void(TqorSearch&)> add;
        bool findsLeaf10;
    };
    // The inner function copies op and value, because it runs long after this call has returned
    // and its parameters are gone. Leaf 10 has a LEN of 1500: code 6 with 1501 asks for at least
    // 1501 and so fails, while code 3 with 1000 asks for more and holds.
    const auto number = [&](int op, double value) {
        return [=, this](TqorSearch& s) {
            Add<TqorSearchPropValueLegacyNumber>(s, def("LEN"), op)->SetNumberValue(value);
        };
    };
    // Code 10 looks for the text inside the value and code 8 compares the whole, so "FREE" is
    // found by the first while "free" is not equal to the longer value.
    const auto text = [&](int op, const char* value) {
        return [=, this](TqorSearch& s) {
            Add<TqorSearchPropValueLegacyText>(s, def("NTE"), op)->SetTextValue(QString::fromLatin1(value));
        };
    };
    const auto boolean = [&](bool value) {
        return [=, this](TqorSearch& s) {
            Add<TqorSearchPropValueLegacyBoolean>(s, def("CTD"), 1)->SetBoolValue(value);
        };
    };
    // The item to compare with is looked up by its value in the definition itself, so the
    // condition holds an item of GRD and not a bare text.
    const auto item = [&](int op, const char* value) {
        return [=, this](TqorSearch& s) {
            Add<TqorSearchPropValueLegacyEnum>(s, def("GRD"), op)
                ->SetEnumValue(def("GRD")->GetItemByValue(QString::fromLatin1(value)));
        };
    };
    // Leaf 11 has no properties: it never matches, "<>" and "Не содержит" included.
    const std::vector<Row> rows = {
        {"number equal", number(1, 1500), true},
        {"number not equal", number(2, 1500), false},
        {"number not equal, other", number(2, 7), true},
        {"number greater", number(3, 1000), true},
        {"number not below", number(6, 1501), false},
        {"number, code 0 matches nothing", number(0, 1500), false},
        {"text contains", text(10, "FREE"), true},
        {"text equal", text(8, "free"), false},
        {"Boolean true is \"1\"", boolean(true), true},
        {"Boolean false is \"0\" only", boolean(false), false},
        {"item equal", item(1, "ABC"), true},
        {"item not equal", item(2, "ABC"), false},
        {"item other", item(2, "Other"), true},
    };
    // Every row expects either leaf 10 alone or nothing; the text after the comparison names the
    // row that failed.
    for (const Row& r : rows)
        EXPECT_EQ(Run(r.add), r.findsLeaf10 ? Leaf10() : Ids{}) << r.what;
}

TEST_F(SearchLegacyConditionsTest, AnEmptyNameMatchesEverythingAndStaysInTheList) {
    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    search.SetRootNode(root);
    ASSERT_TRUE(search.Execute());
    // Run with the group as the only restriction, this is the full scope that the empty name must
    // leave untouched.
    const Ids scope(search.Result().Ids().begin(), search.Result().Ids().end());
    TCustomSearchItem* made = search.CreateDefaultItem(); // a new line over kind 7
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ItemClass(), TqorSearchTextLegacyItem::StaticClass());
    TqorSearch loaded(space, 0);
    loaded.LoadFromXML(search.SaveToXML());
    // The scope item of the group and the empty name. The name must survive saving and loading
    // although it has no text.
    ASSERT_EQ(loaded.Count(), 2);
    ASSERT_TRUE(loaded.Execute());
    EXPECT_EQ(Ids(loaded.Result().Ids().begin(), loaded.Result().Ids().end()), scope);
    // The group, its subgroup and the two leaves. Without this check two empty answers would also
    // count as equal.
    EXPECT_EQ(scope.size(), 4u);
}

TEST_F(SearchLegacyConditionsTest, NamesBySearchValue) {
    const auto name = [&](int op, const char* text) {
        return [=](TqorSearch& s) {
            auto* item =
                static_cast<TqorSearchTextLegacyItem*>(s.AddItem(TqorSearchTextLegacyItem::StaticClass(), 1));
            item->SetOperation(op);
            item->SetTextValue(QString::fromLatin1(text));
        };
    };
    const Ids leaves{leaf10->id(), leaf11->id()};
    EXPECT_EQ(Run(name(10, "LEAF")), leaves);
    // The group and subgroup are the scope's objects too.
    const Ids others{root->id(), byKey("ClassificationNode", "R012")->id(), leaf11->id()};
    // Code 11 is the opposite of 10: of the four objects in scope only leaf 10 has "10" in what is
    // searched, so the other three remain.
    EXPECT_EQ(Run(name(11, "10")), others);
}

// A condition that presses the stop button of the search's progress window at its first object.
class TStoppingCondition : public TqorSearchTextLegacyItem {
public:
    using TqorSearchTextLegacyItem::TqorSearchTextLegacyItem;
    bool Matches(osys::Object* object) override {
        // Counts each object but clicks only at the first. The button exists only when the search
        // was made with soProgressWindow.
        if (tested++ == 0)
            GetSearch().Indicator()->btnStop->click();
        // Accepts the object, so that the one tested before the stop shows up in the partial
        // answer.
        return true;
    }
    int tested = 0;
};

TEST_F(SearchLegacyConditionsTest, AStopKeepsThePartialAnswer) {
    TqorSearch search(space, TCustomSearch::soProgressWindow);
    search.SetObjectKind(7);
    search.SetRootNode(root);
    // Nothing else adds it: constructing it on the search puts it into the list, and the test does
    // not delete it.
    auto* stopping = new TStoppingCondition(search, -1, 1);
    // A stopped run still counts as done and returns true. One of the four objects was tested, and
    // it stays in the result.
    ASSERT_TRUE(search.Execute());
    EXPECT_EQ(stopping->tested, 1);
    EXPECT_EQ(search.Result().Count(), 1);
}

TEST_F(SearchLegacyConditionsTest, UnitsOfTheDefinitionsEntityOnly) {
    osys::ObjectSpace& s = *space.GetSystem();
    const auto make = [&](const char* cls) { return s.create(QString::fromLatin1(cls)); };
    auto* length = static_cast<TMeasurementEntity*>(make("MeasurementEntity"));
    auto* mass = static_cast<TMeasurementEntity*>(make("MeasurementEntity"));
    const auto unit = [&](TMeasurementEntity* of, double fromBasic, bool basic) {
        auto* u = static_cast<TMeasurementUnit*>(make("MeasurementUnit"));
        u->SetIsBasic(basic);
        // The factor leads from the basic unit to this one: 1 metre is 0.001 kilometres.
        u->SetFromBasicFactor(fromBasic);
        u->SetPartOf(of);
        return u;
    };
    TMeasurementUnit* metre = unit(length, 1, true);
    TMeasurementUnit* kilometre = unit(length, 0.001, false);
    TMeasurementUnit* kilogram = unit(mass, 1, true);
    // Created only when the space has none yet, so that there are never two because of this test.
    if (!s.extent(s.model().findClass(QStringLiteral("MeasurementManager"))).count())
        make("MeasurementManager");
    // The unit of the definition fixes the entity. From here on the condition on LEN takes units
    // of length and refuses those of mass.
    def("LEN")->SetMeasurementUnit(metre);
    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    search.SetRootNode(root);
    auto* n = Add<TqorSearchPropValueLegacyNumber>(search, def("LEN"), 1);
    n->SetUnit(kilometre);
    EXPECT_EQ(n->GetUnit(), kilometre);
    n->SetUnit(kilogram); // another entity: kept out
    EXPECT_EQ(n->GetUnit(), kilometre);
    // 1.5 divided by the factor 0.001 is 1500 in the basic unit, which equals the LEN of leaf 10.
    n->SetNumberValue(1.5); // 1500 metres
    ASSERT_TRUE(search.Execute());
    EXPECT_EQ(Ids(search.Result().Ids().begin(), search.Result().Ids().end()), Leaf10());
    // The condition still had kilometres set. GetUnit answers null all the same, so the unit
    // depends on the definition as it is now and not only on what was set earlier.
    def("LEN")->SetMeasurementUnit(nullptr);
    EXPECT_EQ(n->GetUnit(), nullptr); // a definition without a unit takes none
}

TEST_F(SearchLegacyConditionsTest, SavedPropertyConditions) {
    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    search.SetRootNode(root);
    Add<TqorSearchPropValueLegacyText>(search, def("NTE"), 10)->SetTextValue(QStringLiteral("free"));
    // Leaf 10 has "ABC" here, so "not equal to Other" holds for it and the loaded search still
    // finds it.
    Add<TqorSearchPropValueLegacyEnum>(search, def("GRD"), 2)
        ->SetEnumValue(def("GRD")->GetItemByValue("Other"));
    const QString saved = search.SaveToXML();
    TqorSearch loaded(space, 0);
    loaded.LoadFromXML(saved);
    // The scope item of the group comes first, so the two property conditions are at 1 and 2.
    ASSERT_EQ(loaded.Count(), 3);
    // A checked cast, because the class was chosen from the text of the file and is itself under
    // test.
    auto* text = dynamic_cast<TqorSearchPropValueLegacyText*>(loaded.GetItem(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetPropDef(), def("NTE"));
    auto* item = dynamic_cast<TqorSearchPropValueLegacyEnum*>(loaded.GetItem(2));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetEnumValue()->GetValue(), QStringLiteral("Other"));
    ASSERT_TRUE(loaded.Execute());
    EXPECT_EQ(Ids(loaded.Result().Ids().begin(), loaded.Result().Ids().end()), Leaf10());

    // A key that names an object of another class fails the file; what was there stays.
    QString wrong = saved;
    // Swaps the key for one that names leaf 11: the object exists, but it is no definition of a
    // property.
    wrong.replace(def("NTE")->GetObjectID(), QStringLiteral("P%1").arg(leaf11->id()));
    EXPECT_THROW(loaded.LoadFromXML(wrong), ESearchError);
    EXPECT_EQ(loaded.Count(), 3);
    // A condition that names nothing is refused, never dropped: without it the search would answer
    // more than was saved. What was there stays.
    const auto refusal = [&](const QString& text) {
        // Gives the error text, or a sentence with the count if the load went through. That
        // sentence lacks the expected beginning, so an accepted file fails the check below and
        // says what happened.
        try {
            loaded.LoadFromXML(text);
        } catch (const ESearchError& e) {
            return e.Text();
        }
        return QStringLiteral("loaded, %1 conditions").arg(loaded.Count());
    };
    // Left open after the attributes, so that the use below can close it as an element without key
    // or value.
    const QString textCondition = QStringLiteral(
        "<condition classId=\"TqorSearchPropValueLegacyText\" checked=\"True\" operation=\"10\"");
    QString unknown = saved;
    unknown.replace(def("NTE")->GetObjectID(), QStringLiteral("EK_nothing"));
    QString keyless = saved;
    keyless.replace(QStringLiteral(" propDef=\"%1\"").arg(def("NTE")->GetObjectID()), QString());
    // replace() changes nothing when the pattern is not found, and the row would then test the
    // intact file; this check rules that out.
    ASSERT_NE(keyless, saved);
    QString noText = saved;
    noText.replace(QStringLiteral("free"), QString());
    ASSERT_NE(noText, saved);
    const struct {
        const char* what;
        QString text;
        QString refusal;
    } rows[] = {
        {"a key that names nothing", unknown,
         QStringLiteral("Свойство внешнего классификатора \"EK_nothing\" не найдено (удалено)")},
        {"a ticked row without a key that carries a value", keyless,
         QStringLiteral("Условие \"Содержит free\": не указано, с чем сравнивать его значение")},
        {"a key without a value", noText, QString()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QString text = refusal(r.text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Неправильная структура файла"))) << text.toStdString();
        EXPECT_TRUE(text.contains(r.refusal)) << text.toStdString();
        // All rows load into the same search, so each refusal must leave its three conditions in
        // place for the next.
        EXPECT_EQ(loaded.Count(), 3);
    }
    // A row that carries nothing at all (no key, no value) is the only one skipped.
    QString blank = saved;
    // Put in as the last element, behind the saved conditions. The load succeeds and the count
    // stays at 3, where a kept row would make it 4.
    blank.replace(QStringLiteral("</conditionList>"), textCondition + QStringLiteral("/></conditionList>"));
    loaded.LoadFromXML(blank);
    EXPECT_EQ(loaded.Count(), 3);
}

TEST_F(SearchLegacyConditionsTest, ClassesOfDefinitions) {
    EXPECT_EQ(GetLegacyItemClass(def("LEN")), TqorSearchPropValueLegacyNumber::StaticClass());
    EXPECT_EQ(GetLegacyItemClass(def("GRD")), TqorSearchPropValueLegacyEnum::StaticClass());
    EXPECT_EQ(GetLegacyItemClass(def("CTD")), TqorSearchPropValueLegacyBoolean::StaticClass());
    EXPECT_EQ(GetLegacyItemClass(def("NTE")), TqorSearchPropValueLegacyText::StaticClass());
    TqorSearch search(space, 0);
    // The same kind of condition that works over kind 7 is not valid over kind 1, even with its
    // definition and operation set.
    search.SetObjectKind(1);
    EXPECT_FALSE(Add<TqorSearchPropValueLegacyText>(search, def("NTE"), 10)->IsValid());
}

} // namespace
