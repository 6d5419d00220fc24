// The catalogue search's conditions over the search fixture on a SQLite catalogue: names, codes,
// statuses, descriptions and property values, run through the search as the search window and the
// automation request run them, and the searches built from numbered codes.
#include "Client/core/space/search/qorSearchAnalogs.h"
#include "Client/model/values/ValueTexts.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"

#include <gtest/gtest.h>

namespace {

using namespace conditioncases;

// One session for the whole suite: the tables only read the catalogue, and connecting is what costs.
class SearchConditionsTest : public ::testing::Test {
protected:
    struct Session : SearchSpace {
        SearchContent content;
        Properties props;
    };
    static void SetUpTestSuite() {
        SearchSpace::RegisterClasses();
        shared = std::make_unique<Session>();
        ASSERT_NO_FATAL_FAILURE(shared->Connect());
        shared->content = testsupport::BuildSearchContent(*shared->space.GetSystem());
        shared->props = BuildConditionContent(shared->space, shared->content);
        shared->system().save();
    }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override { ASSERT_NE(shared, nullptr); }

    static inline std::unique_ptr<Session> shared;
    TObjectSpace& space = shared->space;
    const SearchContent& c = shared->content;
    const Properties& p = shared->props;
};

// ---- attribute conditions ----

TEST_F(SearchConditionsTest, NamesCodesAndStatusesByKind) {
    AttributeTableBothWays(space, c);
}

TEST_F(SearchConditionsTest, FewCandidatesReadOnlyTheirRows) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    search.SetRootNode(c.MG3);
    Add<TqorSearchTextAttribute>(search)->SetValue(QStringLiteral("сталь"));
    const QStringList statements =
        shared->statementsOf([&] { EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.M3})); });
    EXPECT_EQ(statements.filter(QStringLiteral("WITH T(C1,C2)")).size(), 1)
        << statements.join('\n').toStdString();
    const int limit = TBoldSearchAttributeItem::CandidateRowLimit();
    TBoldSearchAttributeItem::SetCandidateRowLimit(1); // MG3 and M3 are two candidates
    const QStringList all =
        shared->statementsOf([&] { EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.M3})); });
    TBoldSearchAttributeItem::SetCandidateRowLimit(limit);
    EXPECT_TRUE(all.filter(QStringLiteral("WITH T(")).isEmpty());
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
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.E11, c.E12, c.E23, c.E34}));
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
    NumberTable(space, c, p);
}

TEST_F(SearchConditionsTest, NumbersInOtherUnitsAreBoundInBasicUnits) {
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    auto* n = Add<TqorSearchPropValueNumber>(search);
    n->SetPropDef(p.length);
    n->SetUnit(p.kilometre);
    n->SetNumberValue(0.01); // 10 metres
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.M1}));
    // A third of a unit stored from the same input is found again.
    const double stored = p.third->toBasic(1.0 / 3.0);
    p.m1Length->SetBu_Min(stored);
    p.m1Length->SetBu_Max(stored);
    shared->system().save();
    n->SetUnit(p.third);
    n->SetNumberValue(1.0 / 3.0);
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.M1}));
    // The program's value separator has no say in the statement.
    const QChar separator = GetValueDecimalSeparator();
    SetValueDecimalSeparator(QLatin1Char(','));
    const Ids withComma = RunSearch(search);
    SetValueDecimalSeparator(separator);
    EXPECT_EQ(withComma, SearchContent::Ids({c.M1}));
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

// A density of 7850 kg/m³ asked for as 7.85 g/cm³: 7.85 / 0.001 is 7849.999999999999 in binary. The
// numbers are compared at ten significant digits, the digits the program writes them with. A unit of
// another quantity (the kilometre) is no unit of the density: a saved search that gives the density
// in it is refused, and a condition set to it fails its run rather than compare a converted length.
TEST_F(SearchConditionsTest, NumbersInAnotherUnitMatchAtTenSignificantDigits) {
    osys::ObjectSpace& s = *space.GetSystem();
    const Density d = MakeDensity(s, p);
    TPropValue* value = Value(s, c.M1, d.def, 7850, 7850);
    TPropValue* range = Value(s, c.M2, d.def, 7800, 7900);
    shared->system().save();
    ASSERT_NE(7.85 / 0.001, 7850.0) << "the conversion must not be exact in binary";
    struct Row {
        const char* what;
        int operation;
        bool strong;
        Ids expected;
    };
    const std::vector<Row> rows = {
        {"=", 1, true, SearchContent::Ids({c.M1})},
        {"= partial", 1, false, SearchContent::Ids({c.M1, c.M2})},
        {"<>", 2, true, SearchContent::Ids({c.M2})},
        {">", 3, true, {}},
        {">=", 6, true, SearchContent::Ids({c.M1})},
        {"<=", 5, true, SearchContent::Ids({c.M1})},
        {"<", 4, true, {}},
    };
    // A search of vodudorud by the density given in the unit.
    const auto density = [&](TqorSearch& search, TMeasurementUnit* unit, double number) {
        search.SetObjectKind(1);
        auto* n = Add<TqorSearchPropValueNumber>(search);
        n->SetPropDef(d.def);
        n->SetUnit(unit);
        n->SetNumberValue(number);
        return n;
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        auto* n = density(search, d.gPerCm3, 7.85);
        n->SetOperation(r.operation);
        n->SetRangeStrong(r.strong);
        EXPECT_EQ(RunSearch(search), r.expected) << r.what;
        // Saved and read again, the condition finds the same.
        TqorSearch loaded(space, 0);
        loaded.LoadFromXML(search.SaveToXML());
        EXPECT_EQ(RunSearch(loaded), r.expected) << r.what << ", loaded";
    }
    // Beyond the tenth digit numbers differ still.
    {
        TqorSearch search(space, 0);
        density(search, nullptr, 7850.00001);
        EXPECT_EQ(RunSearch(search), Ids{});
    }
    // The kilometre on the density: refused when read from a file, a failed run when set.
    {
        TqorSearch search(space, 0);
        density(search, p.kilometre, 7.85);
        const QString saved = search.SaveToXML();
        ASSERT_TRUE(saved.contains(QStringLiteral("measurementUnit=\"SKM\""))) << saved.toStdString();
        TqorSearch loaded(space, 0);
        try {
            loaded.LoadFromXML(saved);
            ADD_FAILURE() << "a kilometre density was read";
        } catch (const ESearchError& e) {
            EXPECT_EQ(e.Text(), QStringLiteral("Неправильная структура файла\nСвойство \"Поиск: плотность\": "
                                               "единица измерения \"SKM\" не относится к его величине"));
        }
        EXPECT_EQ(loaded.Count(), 1) << "the scope item alone, as before the load";
        EXPECT_THROW(search.Execute(), ESearchError);
    }
    value->deleteObject();
    range->deleteObject();
    d.def->deleteObject();
    d.gPerCm3->deleteObject();
    d.kgPerM3->deleteObject();
    shared->system().save();
}

// A unit that cannot convert the number fails the condition with a message; the number is never
// compared in another unit.
TEST_F(SearchConditionsTest, AFailedUnitConversionFailsTheRun) {
    osys::ObjectSpace& s = *space.GetSystem();
    auto* broken = Make<TMeasurementUnit>(s);
    broken->SetId(QStringLiteral("SBROKEN"));
    broken->SetDesignation(QStringLiteral("сл"));
    broken->SetFromBasicFactor(0); // no formula and a zero factor: no conversion
    broken->SetPartOf(p.metre->GetPartOf());
    TqorSearch search(space, 0);
    search.SetObjectKind(1);
    auto* n = Add<TqorSearchPropValueNumber>(search);
    n->SetPropDef(p.length);
    n->SetUnit(broken);
    n->SetNumberValue(10); // M1's value, were it compared unconverted
    try {
        search.Execute();
        ADD_FAILURE() << "the run went on with the unconverted number";
    } catch (const ESearchError& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("не переведено"))) << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains(QStringLiteral("Поиск: длина"))) << e.Text().toStdString();
    }
    EXPECT_TRUE(search.Result().IsEmpty());
    // The next run with a unit that converts goes on as usual.
    n->SetUnit(p.kilometre);
    n->SetNumberValue(0.01);
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.M1}));
    search.Clear();
    broken->deleteObject();
}

TEST_F(SearchConditionsTest, EnumerationTextBooleanColourAndSets) {
    ValueTable(space, c, p);
}

TEST_F(SearchConditionsTest, ValuesOfGroupsWidenToEverythingBelowByKind) {
    WideningTable(space, c, p);
}

TEST_F(SearchConditionsTest, DefiningSizesAnswerInstances) {
    EXPECT_EQ(GetPropValueItemClass(p.size), TqorSearchSortamentExByDSV_Number::StaticClass());
    EXPECT_EQ(GetPropValueItemClass(p.length), TqorSearchPropValueNumber::StaticClass());
    EXPECT_EQ(GetPropValueItemClass(p.colour), nullptr);
    DefiningSizes(space, c, p);
    TqorSearch search(space, 0);
    auto* n = Add<TqorSearchSortamentExByDSV_Number>(search);
    n->SetPropDef(p.size);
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
    saved.replace(
        QStringLiteral("<condition classId=\"TqorSearchPropValueBoolean\" checked=\"true\" operation=\"1\""),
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
    // A key that finds nothing (the property deleted since) fails the load, and what was there stays:
    // dropped, the condition left the search wider than what was saved.
    QString unknown = saved;
    unknown.replace(p.length->GetObjectID(), QStringLiteral("P999999"));
    const int before = loaded.Count();
    EXPECT_THROW(loaded.LoadFromXML(unknown), ESearchError);
    EXPECT_EQ(loaded.Count(), before);
}

// A saved number that does not read ("1e999" is no finite number) fails the load and keeps the
// conditions that were there: read as 0 it would find other objects than the saved search.
TEST_F(SearchConditionsTest, ASavedNumberThatDoesNotReadFailsTheLoad) {
    TqorSearch saved(space, 0);
    saved.SetObjectKind(6);
    auto* n = Add<TqorSearchPropValueNumber>(saved);
    n->SetPropDef(p.length);
    n->SetNumberValue(12.5);
    auto* status = Add<TqorSearchSortamentExByStatus>(saved);
    status->SetValue(2);
    const QString xml = saved.SaveToXML();
    ASSERT_TRUE(xml.contains(QStringLiteral(">12.5<"))) << xml.toStdString();
    ASSERT_TRUE(xml.contains(QStringLiteral(">2<"))) << xml.toStdString();
    const QString oldForm = QStringLiteral(
        "<conditionList objectType=\"0\" asAnd=\"true\"><condition searchType=\"0\" operation=\"0\" "
        "enabled=\"true\" propDef=\"%1\" numberValue=\"%2\"/></conditionList>");
    struct Row {
        const char* what;
        QString text;
    };
    const std::vector<Row> rows = {
        {"number beyond double", QString(xml).replace(QStringLiteral(">12.5<"), QStringLiteral(">1e999<"))},
        {"number that is a word",
         QString(xml).replace(QStringLiteral(">12.5<"), QStringLiteral(">двенадцать<"))},
        {"empty number", QString(xml).replace(QStringLiteral(">12.5<"), QStringLiteral("><"))},
        {"status that is no number", QString(xml).replace(QStringLiteral(">2<"), QStringLiteral(">два<"))},
        {"older form", oldForm.arg(p.length->GetObjectID(), QStringLiteral("1e999"))},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(1);
        auto* kept = Add<TqorSearchTextAttribute>(search);
        kept->SetValue(QStringLiteral("сталь"));
        const QString before = search.SaveToXML();
        EXPECT_THROW(search.LoadFromXML(r.text), ESearchError) << r.what;
        EXPECT_EQ(search.SaveToXML(), before) << r.what;
    }
    // The older form without a number for a condition that takes none still reads.
    TqorSearch older(space, 0);
    older.LoadFromXML(oldForm.arg(p.length->GetObjectID(), QStringLiteral("12,5")));
    ASSERT_EQ(older.Count(), 2);
    EXPECT_DOUBLE_EQ(static_cast<TqorSearchPropValueNumber*>(older.GetItem(1))->NumberValue(), 12.5);
}

// A saved pattern longer than the search window takes fails the load and keeps the conditions, as a
// number that does not read does: taken whole, or cut, it would search for what nobody could enter.
TEST_F(SearchConditionsTest, ASavedPatternOverTheCapFailsTheLoad) {
    const int cap = TCustomSearch::MaxPatternLength;
    TqorSearch saved(space, 0);
    saved.SetObjectKind(1);
    Add<TqorSearchTextAttribute>(saved)->SetValue(QStringLiteral("МЕТКА-имя"));
    Add<TqorSearchMaterialByCode>(saved)->SetValue(QStringLiteral("МЕТКА-код"));
    Add<TqorSearchDescriptionItem>(saved)->SetTextValue(QStringLiteral("МЕТКА-описание"));
    auto* grade = Add<TqorSearchPropValueText>(saved);
    grade->SetPropDef(p.grade);
    grade->SetTextValue(QStringLiteral("МЕТКА-марка"));
    const QString xml = saved.SaveToXML();
    const QString oldForm = QStringLiteral("<conditionList objectType=\"0\" asAnd=\"true\"><condition "
                                           "searchType=\"1\" operation=\"0\" enabled=\"true\">МЕТКА-старая"
                                           "</condition></conditionList>");
    struct Row {
        const char* what;
        QString text;
        QString marker;
        int conditions; // read at the cap, the scope included
    };
    const std::vector<Row> rows = {
        {"name", xml, QStringLiteral("МЕТКА-имя"), 5},
        {"code", xml, QStringLiteral("МЕТКА-код"), 5},
        {"description", xml, QStringLiteral("МЕТКА-описание"), 5},
        {"property text", xml, QStringLiteral("МЕТКА-марка"), 5},
        {"older form", oldForm, QStringLiteral("МЕТКА-старая"), 2},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(r.text.contains(r.marker)) << r.what;
        for (const int length : {cap, cap + 1}) {
            const std::string label = std::string(r.what) + " " + std::to_string(length);
            const QString text = QString(r.text).replace(r.marker, QString(length, QChar(0x44F)));
            TqorSearch search(space, 0);
            search.SetObjectKind(6);
            Add<TqorSearchTextAttribute>(search)->SetValue(QStringLiteral("прежнее"));
            const QString before = search.SaveToXML();
            if (length <= cap) {
                EXPECT_NO_THROW(search.LoadFromXML(text)) << label;
                EXPECT_EQ(search.Count(), r.conditions) << label;
                continue;
            }
            EXPECT_THROW(search.LoadFromXML(text), ESearchError) << label;
            EXPECT_TRUE(search.SaveToXML() == before) << label << ": the conditions before the load are gone";
        }
    }
}

TEST_F(SearchConditionsTest, TheWorkingSetValueStaysInMemory) {
    const auto rows = [&] {
        TADOSQLDirect sql(space.Connection());
        sql.OpenWithParams(QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE PROPDEF=:D"),
                           {TADOParamDesc{QStringLiteral("D"), 3, 0}}, {p.usage->id()});
        return sql.GetInt(0, 0);
    };
    const int before = rows();
    {
        TqorSearch search(space, 0);
        search.SetObjectKind(1);
        auto* set = Add<TqorSearchPropValueEnumSet>(search);
        set->SetPropDef(p.usage);
        ASSERT_NE(set->GetSetValue(), nullptr);
        set->GetSetValue()->AssignFromString(QStringLiteral("[c]"), p.usage, false);
        EXPECT_EQ(set->SetText(), QStringLiteral("[c]"));
        shared->system().save();
        EXPECT_EQ(rows(), before);
        // Another definition: another working value.
        TPropValue* first = set->GetSetValue();
        set->SetPropDef(p.execution);
        EXPECT_NE(set->GetSetValue(), first);
        EXPECT_EQ(set->GetSetValue()->GetPropDef(), p.execution);
        // The saved form carries the set; reading fills a working value of its own.
        set->SetPropDef(p.usage);
        set->GetSetValue()->AssignFromString(QStringLiteral("[a]"), p.usage, false);
        TqorSearch loaded(space, 0);
        loaded.LoadFromXML(search.SaveToXML());
        auto* read = dynamic_cast<TqorSearchPropValueEnumSet*>(loaded.GetItem(1));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->SetText(), QStringLiteral("[a]"));
        EXPECT_EQ(RunSearch(loaded), SearchContent::Ids({c.M3})); // equal to [a]
    }
    shared->system().save();
    EXPECT_EQ(rows(), before);
}

// ---- analogs ----

TEST_F(SearchConditionsTest, AnalogsOfOnePropertyValue) {
    // The value of the definition held by the object.
    const auto valueOf = [](osys::Object* owner, TPropDef* def) -> TPropValue* {
        for (TPropValue* v : static_cast<TPropHavingObject*>(owner)->GetPropValue())
            if (v->GetPropDef() == def)
                return v;
        return nullptr;
    };
    struct Row {
        const char* what;
        osys::Object* owner;
        TPropDef* def;
        int conditions;
        Ids expected;
    };
    const std::vector<Row> rows = {
        // 12..15 overlaps 5..20 and 5..15, not 10..10.
        {"range", c.M3, p.length, 2, SearchContent::Ids({c.M2, c.M3, c.M4})},
        {"single number", c.M1, p.length, 1, SearchContent::Ids({c.M1})},
        {"text ignoring case, whole", c.M1, p.grade, 1, SearchContent::Ids({c.M1, c.M2})},
        {"item", c.M2, p.execution, 1, SearchContent::Ids({c.M2})},
        {"Boolean", c.M2, p.magnetic, 1, SearchContent::Ids({c.M2})},
        {"set", c.M1, p.usage, 1, SearchContent::Ids({c.M1})},
        {"colour: no condition", c.M1, p.colour, 0, {}},
    };
    for (const Row& r : rows) {
        TqorSearchAnalogsByPropValues search(space, 1);
        ASSERT_EQ(search.Count(), 1) << r.what;
        search.AddConditionsForValue(valueOf(r.owner, r.def));
        EXPECT_EQ(search.Count(), 1 + r.conditions) << r.what;
        if (r.conditions)
            EXPECT_EQ(RunSearch(search), r.expected) << r.what;
    }
    // Inherited values count: the value of a group finds the vodudorud below it.
    TqorSearchAnalogsByPropValues search(space, 1);
    search.AddConditionsForValue(valueOf(c.MG2, p.mark));
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.MG2, c.MG3, c.M2, c.M3}));
}

TEST_F(SearchConditionsTest, WhichObjectsOfferAnAnalogSearch) {
    EXPECT_TRUE(TqorSearchAnalogsByPropValues::CanSearchAnalogs(c.M1));
    EXPECT_FALSE(TqorSearchAnalogsByPropValues::CanSearchAnalogs(c.S3)); // no values
    EXPECT_FALSE(TqorSearchAnalogsByPropValues::CanSearchAnalogs(nullptr));
    osys::ObjectSpace& s = *space.GetSystem();
    // A colour only: nothing to search by.
    TPropValue* colour = Value(s, c.S3, p.colour, 0, 0);
    EXPECT_FALSE(TqorSearchAnalogsByPropValues::CanSearchAnalogs(c.S3));
    colour->deleteObject();
    // A supplier never, whatever it holds.
    auto* supplier = Make<TSupplier>(s);
    TPropValue* held = Value(s, supplier, p.length, 1, 1);
    EXPECT_FALSE(TqorSearchAnalogsByPropValues::CanSearchAnalogs(supplier));
    held->deleteObject();
    supplier->deleteObject();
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

        {"united", file(0, 1, "Сталь", "false"), 1, "TqorSearchTextAttribute", true},
        {"lower-case status", file(5, 7, "запрещен к применению"), 6, "TqorSearchSortamentExByStatus", false},
        {"an unknown condition type without a value", file(0, 5, ""), 1, nullptr, false},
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
    // A condition that cannot be used is refused naming it, never dropped: the search would answer more.
    const struct {
        const char* what;
        QString xml;
        const char* refusal;
    } refused[] = {
        {"an unknown status text", file(5, 7, "никакой"), "Условие \"никакой\": такого статуса нет"},
        {"no code for processings", file(2, 3, "x"), "Условие \"x\": не применяется к объектам этого вида"},
        {"an unknown condition type", file(0, 5, "x"), "Условие \"x\": не применяется к объектам этого вида"},
        {"a property value without a key", file(0, 0, "Сталь"),
         "Условие \"Сталь\": не указано, с чем сравнивать его значение"},
    };
    for (const auto& r : refused) {
        TqorSearch search(space, 0);
        try {
            search.LoadFromXML(r.xml);
            ADD_FAILURE() << r.what << ": loaded";
        } catch (const ESearchError& e) {
            EXPECT_EQ(e.Text(),
                      QStringLiteral("Неправильная структура файла\n") + QString::fromUtf8(r.refusal))
                << r.what;
        }
    }
    TqorSearch status(space, 0);
    status.LoadFromXML(file(5, 7, "запрещен к применению"));
    EXPECT_EQ(static_cast<TqorSearchSortamentExByStatus*>(status.GetItem(1))->Value().toInt(), 2);
    EXPECT_EQ(RunSearch(status), SearchContent::Ids({c.E23}));
}

TEST_F(SearchConditionsTest, OlderFormRefusals) {
    for (const QString& bad :
         {QStringLiteral("<conditionList/>"), QStringLiteral("<conditionList objectType=\"9\"/>"),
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
        {0, 0, p.length, "", 1},
        {0, 3, p.length, "", 4},
        {0, 5, p.length, "", 6},
        {0, -1, p.length, "", 1},
        {0, 1, p.execution, "Повышенное", 2},
        {0, 2, p.execution, "Повышенное", 1},
        {0, -1, p.grade, "x", 7},
        {0, 0, p.grade, "x", 8},
        // A text property value takes no "Не содержит": its initial code stays.
        {0, 3, p.grade, "x", 10},
        {6, 3, nullptr, "x", 11},
        {6, 1, nullptr, "x", 9},
        {2, 2, nullptr, "x", 10},
        {0, 3, p.magnetic, "да", 1},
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
    // Sets are written without their brackets; defining sizes count inherited values too.
    TqorSearch sets(space, 0);
    sets.SetScope(0, 0, {}, false, true);
    auto* set = dynamic_cast<TqorSearchPropValueEnumSet*>(
        sets.AddPropValueCondition(0, 2, QStringLiteral("a"), true, true, 0, {}, p.usage->GetObjectID()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->SetText(), QStringLiteral("[a]"));
    EXPECT_EQ(RunSearch(sets), SearchContent::Ids({c.M1, c.M3}));
    TqorSearch sizes(space, 0);
    sizes.SetScope(5, 0, {}, false, true);
    auto* size = sizes.AddPropValueCondition(4, 0, {}, true, true, 30, {}, p.size->GetObjectID());
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->ItemClass(), TqorSearchSortamentExByDSV_Number::StaticClass());
    EXPECT_FALSE(static_cast<TCustomSearchPropValueItem*>(size)->NativeOnly());
    EXPECT_TRUE(size->Checked());
    EXPECT_EQ(RunSearch(sizes), SearchContent::Ids({c.E23}));

    TqorSearch search(space, 0);
    search.SetScope(0, 0, {}, false, true);
    // An unknown key, a key with a quote: refused naming the key, as a saved search's is.
    try {
        search.AddPropValueCondition(0, 0, {}, true, true, 0, {}, QStringLiteral("P' OR 1=1"));
        ADD_FAILURE() << "accepted";
    } catch (const ESearchError& error) {
        EXPECT_EQ(
            QString::fromUtf8(error.what()),
            QStringLiteral("Неправильная структура файла\nСвойство \"P' OR 1=1\" не найдено (удалено)"));
    }
    // A value that does not fit its property fails as in a saved search, and leaves nothing behind.
    const std::vector<std::pair<QString, QString>> refused = {
        {QStringLiteral("Нет такого"),
         "Свойство \"Поиск: исполнение\": значения \"Нет такого\" нет в перечислении"},
        {QString(), "Свойство \"Поиск: исполнение\": значение не задано"},
    };
    for (const auto& [value, detail] : refused) {
        try {
            search.AddPropValueCondition(0, 0, value, true, true, 0, {}, p.execution->GetObjectID());
            ADD_FAILURE() << value.toStdString();
        } catch (const ESearchError& e) {
            EXPECT_EQ(e.Text(), "Неправильная структура файла\n" + detail);
        }
    }
    EXPECT_EQ(search.Count(), 1);
}

} // namespace
