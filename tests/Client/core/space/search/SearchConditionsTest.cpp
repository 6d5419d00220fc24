// The catalogue search's conditions over the search fixture on a SQLite catalogue: names, codes,
// statuses, descriptions and property values, run through the search as the search window and the
// automation request run them, and the searches built from numbered codes.
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using testsupport::SearchContent;
using Ids = std::set<qint32>;

// Property content on top of the search fixture.
struct Properties {
    TMeasurementUnit* metre = nullptr;
    TMeasurementUnit* kilometre = nullptr; // worth 1000 metres
    TMeasurementUnit* third = nullptr;     // worth 1/3 metre
    TPropDef* length = nullptr;            // ranges on M1..M4
    TPropDef* mark = nullptr;              // 1 on groups and members of every kind
    TPropDef* execution = nullptr;         // enumeration: M1 A, M2 B, M3 no item
    TPropDefEnumItem *itemA = nullptr, *itemB = nullptr;
    TPropDef* grade = nullptr;  // text
    TPropDef* magnetic = nullptr; // Boolean: M1 yes, M2 no
    TPropDef* colour = nullptr;   // colour text with a quote on M1
    TPropDef* size = nullptr;     // defining size on the typo-size of S1
    TPropValue* m1Length = nullptr;
};

class SearchConditionsTest : public ::testing::Test {
protected:
    struct Session : SearchSpace {
        SearchContent content;
        Properties props;
    };

    template <class T> static T* Make(osys::ObjectSpace& s) {
        return static_cast<T*>(s.create(QString::fromUtf8(T::ClassName)));
    }
    static TPropValue* Value(osys::ObjectSpace& s, osys::Object* owner, TPropDef* def, double low, double high) {
        auto* v = Make<TPropValue>(s);
        v->SetPropDef(def);
        v->SetPropHavingObject(static_cast<TPropHavingObject*>(owner));
        v->SetFormatType(low == high ? 1 : 2);
        v->SetBu_Origin(low);
        v->SetBu_Min(low);
        v->SetBu_Max(high);
        return v;
    }
    static QByteArray Rtf(const QString& text) {
        QByteArray rtf("{\\rtf1\\ansi ");
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\n'))
                rtf += "\\par ";
            else
                rtf += ch.unicode() < 128 ? QByteArray(1, char(ch.unicode()))
                                          : "\\u" + QByteArray::number(ch.unicode()) + "?";
        }
        return rtf + "}";
    }

    static void SetUpTestSuite() {
        SearchSpace::RegisterClasses();
        shared = std::make_unique<Session>();
        ASSERT_NO_FATAL_FAILURE(shared->Connect());
        osys::ObjectSpace& s = *shared->space.GetSystem();
        SearchContent& c = shared->content = testsupport::BuildSearchContent(s);
        Properties& p = shared->props;

        c.M1->SetCode(QStringLiteral("М-20"));
        c.M2->SetCode(QStringLiteral("М-45"));
        c.E11->SetCode(QStringLiteral("Э-11"));
        c.E12->SetOptions(1);
        c.E23->SetOptions(2);
        c.E34->SetOptions(0);
        c.DS1->GetGost()->SetTitle(QStringLiteral("Прокат стальной горячекатаный круглый"));
        auto* description = Make<TDescription>(s);
        description->SetStrings(Rtf(QStringLiteral("Сталь конструкционная\nкачественная")));
        c.M2->SetDescription(description);
        auto* standard = Make<TDescription>(s);
        standard->SetStrings(Rtf(QStringLiteral("Сортамент круглой стали")));
        c.DS1->GetGost()->SetDescription(standard);

        auto* manager = Make<TMeasurementManager>(s);
        (void)manager;
        auto* entity = Make<TMeasurementEntity>(s);
        entity->SetId(QStringLiteral("SEARCHLEN"));
        const auto unit = [&](const char* id, double fromBasic, bool basic) {
            auto* u = Make<TMeasurementUnit>(s);
            u->SetId(QString::fromLatin1(id));
            u->SetDesignation(QString::fromLatin1(id));
            u->SetIsBasic(basic);
            u->SetFromBasicFactor(fromBasic);
            u->SetPartOf(entity);
            return u;
        };
        p.metre = unit("SM", 1.0, true);
        p.kilometre = unit("SKM", 0.001, false);
        p.third = unit("STHIRD", 3.0, false);

        auto* group = Make<TPropDefGroup>(s);
        group->SetName(QStringLiteral("Поиск: свойства"));
        group->SetPropDefDomainNative(shared->space.GetPropDefDomain(0));
        const auto def = [&](const char* name, int type, TPropDefGroup* in) {
            auto* d = Make<TPropDef>(s);
            d->SetName(QString::fromUtf8(name));
            d->SetPropType(type);
            d->SetPartOf(in);
            return d;
        };
        p.length = def("Поиск: длина", 0, group);
        p.length->SetMeasurementEntity(entity);
        p.m1Length = Value(s, c.M1, p.length, 10, 10);
        Value(s, c.M2, p.length, 5, 20);
        Value(s, c.M3, p.length, 12, 15);
        Value(s, c.M4, p.length, 5, 15);

        p.mark = def("Поиск: отметка", 0, group);
        for (osys::Object* holder : std::initializer_list<osys::Object*>{
                 c.MG2, c.SG2, c.Sh1, c.ShGX, c.P1, c.DGS, c.DT1->GetGost(), c.ShG1, c.PGX})
            Value(s, holder, p.mark, 1, 1);

        p.execution = def("Поиск: исполнение", 1, group);
        const auto item = [&](const char* value) {
            auto* i = Make<TPropDefEnumItem>(s);
            i->SetItemValue(QString::fromUtf8(value));
            i->SetCode(QString::fromUtf8(value));
            i->SetPropDef(p.execution);
            return i;
        };
        p.itemA = item("Нормальное");
        p.itemB = item("Повышенное");
        Value(s, c.M1, p.execution, 0, 0)->SetEnumItem(p.itemA);
        Value(s, c.M2, p.execution, 0, 0)->SetEnumItem(p.itemB);
        Value(s, c.M3, p.execution, 0, 0); // a value without an item

        p.grade = def("Поиск: марка", 2, group);
        Value(s, c.M1, p.grade, 0, 0)->SetTextValue(QStringLiteral("Сталь 20"));
        Value(s, c.M2, p.grade, 0, 0)->SetTextValue(QStringLiteral("СТАЛЬ 20"));
        Value(s, c.M3, p.grade, 0, 0)->SetTextValue(QStringLiteral("Сталь 20А"));

        p.magnetic = def("Поиск: магнитный", 3, group);
        Value(s, c.M1, p.magnetic, 1, 1);
        Value(s, c.M2, p.magnetic, 0, 0);

        p.colour = def("Поиск: цвет", 5, group);
        Value(s, c.M1, p.colour, 0, 0)->SetTextValue(QStringLiteral("крас'ный"));
        Value(s, c.M2, p.colour, 0, 0)->SetTextValue(QStringLiteral("синий"));

        auto* sizes = Make<TPropDefGroup>(s);
        sizes->SetName(QStringLiteral("Поиск: размеры"));
        TPropDefDomain* sortamentDomain = nullptr;
        for (int k = 0; k < 6 && !sortamentDomain; ++k)
            if (TPropDefDomain* d = shared->space.GetPropDefDomain(k); d && d->GetIsSortament())
                sortamentDomain = d;
        sizes->SetPropDefDomainNative(sortamentDomain);
        p.size = def("Поиск: диаметр", 0, sizes);
        Value(s, c.S1->GetTypoSizeValue()[0], p.size, 20, 20);
        Value(s, c.S2->GetTypoSizeValue()[0], p.size, 30, 30);

        shared->system().save();
    }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override { ASSERT_NE(shared, nullptr); }

    // The ids the search finds.
    static Ids Run(TqorSearch& search) {
        EXPECT_TRUE(search.Execute());
        return Ids(search.Result().Ids().begin(), search.Result().Ids().end());
    }
    template <class T> static T* Add(TqorSearch& search) {
        return static_cast<T*>(search.AddItem(T::StaticClass(), 1));
    }

    static inline std::unique_ptr<Session> shared;
    TObjectSpace& space = shared->space;
    const SearchContent& c = shared->content;
    const Properties& p = shared->props;
};

// ---- attribute conditions ----

TEST_F(SearchConditionsTest, NamesCodesAndStatusesByKind) {
    struct Row {
        const char* what;
        int kind;
        std::function<void(TqorSearch&)> add;
        Ids expected;
    };
    const auto name = [](int op, const char* value) {
        return [=](TqorSearch& s) {
            auto* i = Add<TqorSearchTextAttribute>(s);
            i->SetOperation(op);
            i->SetValue(QString::fromUtf8(value));
        };
    };
    const std::vector<Row> rows = {
        // Material groups are found by their names as well.
        {"name over vodudorud", 1, name(10, "стали"), SearchContent::Ids({c.MG2, c.MG3})},
        // Case is ignored: 'Ст' is in every name but these two.
        {"name does not contain", 1, name(11, "Ст"), SearchContent::Ids({c.MG1, c.M4})},
        {"name over sortaments", 2, name(9, "квадрат"), SearchContent::Ids({c.S2})},
        {"document title", 3, name(10, "горячекатаный"), SearchContent::Ids({c.DS1})},
        {"shape and group names", 4, name(10, "прутков"), SearchContent::Ids({c.ShGX})},
        {"processing names", 5, name(8, "калиброванный"), SearchContent::Ids({c.P2})},
        {"material code", 1,
         [](TqorSearch& s) {
             auto* i = Add<TqorSearchMaterialByCode>(s);
             i->SetOperation(8);
             i->SetValue(QStringLiteral("м-45"));
         },
         SearchContent::Ids({c.M2})},
        {"instance code", 6,
         [](TqorSearch& s) { Add<TqorSearchSortamentExByCode>(s)->SetValue(QStringLiteral("11")); },
         SearchContent::Ids({c.E11})},
        {"designation", 3,
         [](TqorSearch& s) { Add<TqorSearchGost_ProxyByDesignation>(s)->SetValue(QStringLiteral("2590")); },
         SearchContent::Ids({c.DS1})},
        {"status other than allowed", 6,
         [](TqorSearch& s) {
             auto* i = Add<TqorSearchSortamentExByStatus>(s);
             i->SetOperation(2);
             i->SetValue(0);
         },
         SearchContent::Ids({c.E12, c.E23})},
        {"status forbidden", 6, [](TqorSearch& s) { Add<TqorSearchSortamentExByStatus>(s)->SetValue(2); },
         SearchContent::Ids({c.E23})},
        // The description: a line break read as a blank.
        {"description over two lines", 1,
         [](TqorSearch& s) {
             Add<TqorSearchDescriptionItem>(s)->SetTextValue(QStringLiteral("конструкционная качественная"));
         },
         SearchContent::Ids({c.M2})},
        // Over documents the standards' descriptions answer their document entries.
        {"document description", 3,
         [](TqorSearch& s) { Add<TqorSearchDescriptionItem>(s)->SetTextValue(QStringLiteral("круглой")); },
         SearchContent::Ids({c.DS1})},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(r.kind);
        r.add(search);
        EXPECT_EQ(Run(search), r.expected) << r.what;
    }
}

TEST_F(SearchConditionsTest, ConditionsOutsideTheirKindAreNotValidAndNeverRun) {
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    auto* description = Add<TqorSearchDescriptionItem>(search);
    description->SetTextValue(QStringLiteral("ничего такого нет"));
    EXPECT_FALSE(description->IsValid());
    auto* code = Add<TqorSearchMaterialByCode>(search);
    code->SetValue(QStringLiteral("нет такого"));
    EXPECT_FALSE(code->IsValid());
    EXPECT_EQ(Run(search), SearchContent::Ids({c.E11, c.E12, c.E23, c.E34}));
    search.SetObjectKind(7);
    EXPECT_FALSE(search.GetItem(0) && Add<TqorSearchTextAttribute>(search)->IsValid());
}

TEST_F(SearchConditionsTest, ConditionTexts) {
    TqorSearch search(space, 0);
    auto* name = Add<TqorSearchTextAttribute>(search);
    name->SetValue(QStringLiteral("сталь"));
    QString text;
    name->GetText(text);
    EXPECT_EQ(text, QStringLiteral("(Наименование)->Содержит \"сталь\""));
    auto* status = Add<TqorSearchSortamentExByStatus>(search);
    status->SetValue(1);
    status->GetText(text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Статус "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\"Ограниченно разрешен\""))) << text.toStdString();
}

TEST_F(SearchConditionsTest, SavedAttributeConditionsRoundTripAndEmptyValuesAreDropped) {
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    auto* name = Add<TqorSearchTextAttribute>(search);
    name->SetValue(QStringLiteral("a<b]]>c"));
    Add<TqorSearchTextAttribute>(search); // empty: dropped on loading
    auto* status = Add<TqorSearchSortamentExByStatus>(search);
    status->SetValue(2);
    status->SetOperation(2);
    Add<TqorSearchDescriptionItem>(search); // empty: dropped
    TqorSearch loaded(space, 0);
    loaded.LoadFromXML(search.SaveToXML());
    ASSERT_EQ(loaded.Count(), 3);
    auto* readName = dynamic_cast<TqorSearchTextAttribute*>(loaded.GetItem(1));
    ASSERT_NE(readName, nullptr);
    EXPECT_EQ(readName->Value().toString(), QStringLiteral("a<b]]>c"));
    auto* readStatus = dynamic_cast<TqorSearchSortamentExByStatus*>(loaded.GetItem(2));
    ASSERT_NE(readStatus, nullptr);
    EXPECT_EQ(readStatus->Value().toInt(), 2);
    EXPECT_EQ(readStatus->Operation(), 2);
}

TEST_F(SearchConditionsTest, DuplicatesKeptOnlyWhenAsked) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    search.Execute();
    auto* name = Add<TqorSearchTextAttribute>(search);
    name->SetOperation(0); // every row: M1 appears once per row of the query's union
    name->SetValue(QStringLiteral("x"));
    name->Execute(true);
    const int merged = name->Ids().Count();
    std::set<qint32> distinct(name->Ids().Ids().begin(), name->Ids().Ids().end());
    EXPECT_EQ(int(distinct.size()), merged);
}

// ---- property values ----

TEST_F(SearchConditionsTest, NumberPredicatesAgainstStoredRanges) {
    // Stored: M1 10..10, M2 5..20, M3 12..15, M4 5..15.
    struct Row {
        int op;
        bool strong;
        double value;
        Ids expected;
    };
    const std::vector<Row> rows = {
        {1, true, 10, SearchContent::Ids({c.M1})},
        {1, false, 10, SearchContent::Ids({c.M1, c.M2, c.M4})},
        {2, true, 10, SearchContent::Ids({c.M3})},
        {2, false, 10, SearchContent::Ids({c.M3})}, // the range does not hold 10
        {3, true, 10, SearchContent::Ids({c.M3})},
        {3, false, 10, SearchContent::Ids({c.M2, c.M3, c.M4})},
        {4, true, 15, SearchContent::Ids({c.M1})},
        {4, false, 15, SearchContent::Ids({c.M1, c.M2, c.M3, c.M4})},
        {5, true, 15, SearchContent::Ids({c.M1, c.M3, c.M4})},
        {5, false, 10, SearchContent::Ids({c.M1, c.M2, c.M4})},
        {6, true, 10, SearchContent::Ids({c.M1, c.M3})},
        {6, false, 16, SearchContent::Ids({c.M2})},
        {0, true, 99, SearchContent::Ids({c.M1, c.M2, c.M3, c.M4})},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(1);
        auto* n = Add<TqorSearchPropValueNumber>(search);
        n->SetPropDef(p.length);
        n->SetNativeOnly(true);
        n->SetOperation(r.op);
        n->SetRangeStrong(r.strong);
        n->SetNumberValue(r.value);
        EXPECT_EQ(Run(search), r.expected) << "code " << r.op << (r.strong ? " strong " : " partial ") << r.value;
    }
}

TEST_F(SearchConditionsTest, NumbersInOtherUnitsAreBoundInBasicUnits) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    auto* n = Add<TqorSearchPropValueNumber>(search);
    n->SetPropDef(p.length);
    n->SetUnit(p.kilometre);
    n->SetNumberValue(0.01); // 10 metres
    EXPECT_EQ(Run(search), SearchContent::Ids({c.M1}));
    // A third of a unit stored from the same input is found again.
    const double stored = p.third->toBasic(1.0 / 3.0);
    p.m1Length->SetBu_Min(stored);
    p.m1Length->SetBu_Max(stored);
    shared->system().save();
    n->SetUnit(p.third);
    n->SetNumberValue(1.0 / 3.0);
    EXPECT_EQ(Run(search), SearchContent::Ids({c.M1}));
    p.m1Length->SetBu_Min(10);
    p.m1Length->SetBu_Max(10);
    shared->system().save();
    // The statement carries no number: the values are bound.
    QString condition;
    QVariantList values;
    n->GetSQLCondition(condition, values);
    EXPECT_FALSE(condition.contains(QLatin1Char('.'))) << condition.toStdString();
    EXPECT_EQ(values.size(), 2);
}

TEST_F(SearchConditionsTest, EnumerationTextBooleanAndColour) {
    struct Row {
        const char* what;
        std::function<void(TqorSearch&)> add;
        Ids expected;
    };
    const auto enumOf = [&](TPropDefEnumItem* item, int op) {
        return [=, this](TqorSearch& s) {
            auto* e = Add<TqorSearchPropValueEnum>(s);
            e->SetPropDef(p.execution);
            e->SetEnumItem(item);
            e->SetOperation(op);
        };
    };
    const auto textOf = [&](const char* value, int op) {
        return [=, this](TqorSearch& s) {
            auto* t = Add<TqorSearchPropValueText>(s);
            t->SetPropDef(p.grade);
            t->SetTextValue(QString::fromUtf8(value));
            t->SetOperation(op);
        };
    };
    const auto colourOf = [&](const QString& value, int op) {
        return [=, this](TqorSearch& s) {
            auto* k = Add<TqorSearchPropValueColor>(s);
            k->SetPropDef(p.colour);
            k->SetColorText(value);
            k->SetOperation(op);
        };
    };
    const std::vector<Row> rows = {
        {"item equal", enumOf(p.itemA, 1), SearchContent::Ids({c.M1})},
        // A value without an item is no "other item".
        {"item not equal", enumOf(p.itemA, 2), SearchContent::Ids({c.M2})},
        {"no item: every value", enumOf(nullptr, 1), SearchContent::Ids({c.M1, c.M2, c.M3})},
        {"text same", textOf("сталь 20", 8), SearchContent::Ids({c.M1, c.M2})},
        {"text contains", textOf("20а", 10), SearchContent::Ids({c.M3})},
        {"Boolean true",
         [&](TqorSearch& s) {
             auto* b = Add<TqorSearchPropValueBoolean>(s);
             b->SetPropDef(p.magnetic);
             b->SetBoolValue(true);
         },
         SearchContent::Ids({c.M1})},
        {"Boolean false",
         [&](TqorSearch& s) {
             auto* b = Add<TqorSearchPropValueBoolean>(s);
             b->SetPropDef(p.magnetic);
             b->SetBoolValue(false);
         },
         SearchContent::Ids({c.M2})},
        {"colour with a quote", colourOf(QStringLiteral("крас'ный"), 1), SearchContent::Ids({c.M1})},
        {"colour other", colourOf(QStringLiteral("крас'ный"), 2), SearchContent::Ids({c.M2})},
        {"colour quote cannot widen", colourOf(QStringLiteral("x' OR '1'='1"), 1), Ids{}},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(1);
        r.add(search);
        EXPECT_EQ(Run(search), r.expected) << r.what;
    }
}

TEST_F(SearchConditionsTest, ValuesOfGroupsWidenToEverythingBelowByKind) {
    // "mark" is held by MG2, SG2, Sh1, ShGX, P1, DGS, the standard of DT1, ShG1 and PGX.
    struct Row {
        int kind;
        bool nativeOnly;
        Ids expected;
    };
    const std::vector<Row> rows = {
        {1, false, SearchContent::Ids({c.MG2, c.MG3, c.M2, c.M3})},
        {1, true, SearchContent::Ids({c.MG2})},
        // Sortament groups, and the sortaments of shapes and processings (and of those under groups).
        {2, false, SearchContent::Ids({c.SG2, c.S2, c.S1, c.S3})},
        {2, true, SearchContent::Ids({c.SG2})},
        {3, false, SearchContent::Ids({c.DGS, c.DS1, c.DT1})},
        {4, false, SearchContent::Ids({c.Sh1, c.ShGX, c.Sh3, c.ShG1, c.Sh2})},
        {5, false, SearchContent::Ids({c.P1, c.PGX, c.P2})},
        {5, true, SearchContent::Ids({c.P1, c.PGX})},
        // Instances of everything found: M2, M3 (under MG2), S2, S1 and S3 through shapes and processings.
        {6, false, SearchContent::Ids({c.E11, c.E12, c.E23, c.E34})},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(r.kind);
        auto* n = Add<TqorSearchPropValueNumber>(search);
        n->SetPropDef(p.mark);
        n->SetNumberValue(1);
        n->SetNativeOnly(r.nativeOnly);
        EXPECT_EQ(Run(search), r.expected) << "kind " << r.kind << (r.nativeOnly ? " own" : " widened");
    }
}

TEST_F(SearchConditionsTest, DefiningSizesAnswerInstances) {
    EXPECT_EQ(GetPropValueItemClass(p.size), TqorSearchSortamentExByDSV_Number::StaticClass());
    EXPECT_EQ(GetPropValueItemClass(p.length), TqorSearchPropValueNumber::StaticClass());
    EXPECT_EQ(GetPropValueItemClass(p.colour), nullptr);
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    auto* n = Add<TqorSearchSortamentExByDSV_Number>(search);
    n->SetPropDef(p.size);
    n->SetNumberValue(20);
    EXPECT_EQ(Run(search), SearchContent::Ids({c.E11, c.E12}));
    search.SetObjectKind(1);
    EXPECT_FALSE(n->IsValid());
}

TEST_F(SearchConditionsTest, DeletedDefinitionOrItemMakesTheConditionInvalid) {
    osys::ObjectSpace& s = *space.GetSystem();
    auto* def = Make<TPropDef>(s);
    def->SetName(QStringLiteral("Поиск: удаляемое"));
    def->SetPropType(1);
    auto* item = Make<TPropDefEnumItem>(s);
    item->SetItemValue(QStringLiteral("X"));
    item->SetPropDef(def);
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    auto* byItem = Add<TqorSearchPropValueEnum>(search);
    byItem->SetPropDef(def);
    byItem->SetEnumItem(item);
    auto* byDef = Add<TqorSearchPropValueText>(search);
    byDef->SetPropDef(def);
    ASSERT_TRUE(byItem->Checked() && byItem->IsValid());
    item->deleteObject();
    EXPECT_EQ(byItem->GetEnumItem(), nullptr);
    EXPECT_FALSE(byItem->Checked());
    EXPECT_TRUE(byItem->Invalid());
    EXPECT_TRUE(byDef->IsValid());
    def->deleteObject();
    EXPECT_EQ(byDef->GetPropDef(), nullptr);
    EXPECT_FALSE(byDef->IsValid());
    EXPECT_FALSE(byDef->Checked());
}

TEST_F(SearchConditionsTest, SavedPropertyConditions) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    auto* n = Add<TqorSearchPropValueNumber>(search);
    n->SetPropDef(p.length);
    n->SetNumberValue(12.5);
    n->SetRangeStrong(false);
    auto* b = Add<TqorSearchPropValueBoolean>(search);
    b->SetPropDef(p.magnetic);
    auto* e = Add<TqorSearchPropValueEnum>(search);
    e->SetPropDef(p.execution);
    e->SetEnumItem(p.itemB);
    QString saved = search.SaveToXML();
    // A Boolean saved with operation 2 and the text "true" reads as operation 1.
    saved.replace(QStringLiteral("<condition classId=\"TqorSearchPropValueBoolean\" checked=\"true\" operation=\"1\""),
                  QStringLiteral("<condition classId=\"TqorSearchPropValueBoolean\" checked=\"true\" operation=\"2\""));
    TqorSearch loaded(space, 0);
    loaded.LoadFromXML(saved);
    ASSERT_EQ(loaded.Count(), 4);
    auto* readNumber = dynamic_cast<TqorSearchPropValueNumber*>(loaded.GetItem(1));
    ASSERT_NE(readNumber, nullptr);
    EXPECT_EQ(readNumber->GetPropDef(), p.length);
    EXPECT_DOUBLE_EQ(readNumber->NumberValue(), 12.5);
    EXPECT_FALSE(readNumber->RangeStrong());
    EXPECT_EQ(dynamic_cast<TqorSearchPropValueBoolean*>(loaded.GetItem(2))->Operation(), 1);
    EXPECT_EQ(dynamic_cast<TqorSearchPropValueEnum*>(loaded.GetItem(3))->GetEnumItem(), p.itemB);
    // A clone keeps the definition and the operation, not the value.
    auto* copy = static_cast<TqorSearchPropValueNumber*>(readNumber->Clone());
    EXPECT_EQ(copy->GetPropDef(), p.length);
    EXPECT_DOUBLE_EQ(copy->NumberValue(), 0);
    // A key that finds nothing drops the condition.
    QString unknown = saved;
    unknown.replace(p.length->GetObjectID(), QStringLiteral("P999999"));
    loaded.LoadFromXML(unknown);
    EXPECT_EQ(loaded.Count(), 3);
}

// ---- numbered codes ----

TEST_F(SearchConditionsTest, OlderSavedForm) {
    struct Row {
        const char* what;
        QString xml;
        quint8 kind;
        const char* conditionClass; // the class of the one condition made, none for no condition
        bool united;
    };
    const auto file = [](int objectType, int searchType, const char* text, const char* asAnd = "true") {
        return QStringLiteral("<conditionList objectType=\"%1\" asAnd=\"%4\"><condition searchType=\"%2\" "
                              "operation=\"0\" enabled=\"true\">%3</condition></conditionList>")
            .arg(objectType)
            .arg(searchType)
            .arg(QString::fromUtf8(text), QString::fromLatin1(asAnd));
    };
    const std::vector<Row> rows = {
        {"instance code", file(5, 3, "Э-11"), 6, "TqorSearchSortamentExByCode", false},
        {"material code", file(0, 3, "М-20"), 1, "TqorSearchMaterialByCode", false},
        {"no code for processings", file(2, 3, "x"), 5, nullptr, false},
        {"united", file(0, 1, "Сталь", "false"), 1, "TqorSearchTextAttribute", true},
        {"lower-case status", file(5, 7, "запрещен к применению"), 6, "TqorSearchSortamentExByStatus", false},
        {"unknown status text dropped", file(5, 7, "никакой"), 6, nullptr, false},
        {"unknown condition type", file(0, 5, "x"), 1, nullptr, false},
        {"documents: designation", file(4, 1, "ГОСТ"), 3, "TqorSearchGost_ProxyByDesignation", false},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.LoadFromXML(r.xml);
        EXPECT_EQ(search.GetObjectKind(), r.kind) << r.what;
        EXPECT_EQ(search.Union(), r.united) << r.what;
        if (!r.conditionClass) {
            EXPECT_EQ(search.Count(), 1) << r.what;
            continue;
        }
        ASSERT_EQ(search.Count(), 2) << r.what;
        EXPECT_EQ(search.GetItem(1)->ItemClass()->Name, QString::fromLatin1(r.conditionClass)) << r.what;
    }
    TqorSearch status(space, 0);
    status.LoadFromXML(file(5, 7, "запрещен к применению"));
    EXPECT_EQ(static_cast<TqorSearchSortamentExByStatus*>(status.GetItem(1))->Value().toInt(), 2);
    EXPECT_EQ(Run(status), SearchContent::Ids({c.E23}));
}

TEST_F(SearchConditionsTest, OlderFormRefusals) {
    for (const QString& bad : {QStringLiteral("<conditionList/>"), QStringLiteral("<conditionList objectType=\"9\"/>"),
                               QStringLiteral("<other objectType=\"0\"/>")}) {
        TqorSearch search(space, 0);
        search.SetObjectKind(2);
        EXPECT_THROW(search.LoadFromXML(bad), ESearchError) << bad.toStdString();
        EXPECT_EQ(search.GetObjectKind(), 2) << bad.toStdString(); // what was there is back
    }
}

TEST_F(SearchConditionsTest, OperationIndexesOfNumberedCodes) {
    struct Row {
        int conditionType, index;
        TPropDef* def;
        const char* value;
        int expectedCode;
    };
    const std::vector<Row> rows = {
        {0, 0, p.length, "", 1},  {0, 3, p.length, "", 4},  {0, 5, p.length, "", 6},
        {0, -1, p.length, "", 1}, {0, 1, p.execution, "Повышенное", 2}, {0, 2, p.execution, "Повышенное", 1},
        {0, -1, p.grade, "x", 7}, {0, 0, p.grade, "x", 8},  {0, 3, p.grade, "x", 11},
        {6, 1, nullptr, "x", 9},  {2, 2, nullptr, "x", 10}, {0, 3, p.magnetic, "да", 1},
        {0, 0, p.magnetic, "0", 2},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetScope(0, 0, {}, false, true);
        TCustomSearchItem* item = search.AddPropValueCondition(
            r.conditionType, r.index, QString::fromUtf8(r.value), true, true, 10, {},
            r.def ? QStringLiteral("PropDef:") + r.def->GetObjectID() : QString());
        ASSERT_NE(item, nullptr) << r.conditionType << "/" << r.index;
        EXPECT_EQ(item->Operation(), r.expectedCode) << r.conditionType << "/" << r.index;
    }
    TqorSearch search(space, 0);
    search.SetScope(0, 0, {}, false, true);
    // An item that is not there, an unknown key, a key with a quote: no condition.
    EXPECT_EQ(search.AddPropValueCondition(0, 0, QStringLiteral("Нет такого"), true, true, 0, {},
                                           p.execution->GetObjectID()),
              nullptr);
    EXPECT_EQ(search.AddPropValueCondition(0, 0, {}, true, true, 0, {}, QStringLiteral("P' OR 1=1")), nullptr);
    EXPECT_EQ(search.Count(), 1);
}

} // namespace
