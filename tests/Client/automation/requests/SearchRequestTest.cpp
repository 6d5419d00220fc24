// "Search" as a client sends it: numbered codes with conditions as child attributes, or a saved search
// as "xml"; the objects found (or picked in the real search window, driven by a timer) with the extra
// values the client names.
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestSearch.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/LocationKinds.h"
#include "Client/search/windows/qorSearchForm.h"
#include "RequestsFixture.h"
#include "platform/objectsystem/qtmodels/IdListModel.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

using namespace requeststest;

namespace {

// One condition: its type (the attribute's value) and its arguments.
struct Condition {
    QString type;
    std::vector<std::pair<QString, QString>> arguments;
};

class SearchRequest : public Requests {
protected:
    static void SetUpTestSuite() {
        OpenCatalogue(QStringLiteral("requests_search"), [](TObjectSpace&) {
            Find<TMaterial>(Q("Сталь 20"))->SetAbility(1);
            // A numeric definition whose values are a point, a range around it and a point beyond:
            // a strong condition wants the value to be the whole range, a partial one inside it.
            auto* length = make<TPropDef>();
            length->SetName(Q("Длина заготовки"));
            length->SetPropType(0);
            length->SetPartOf(Find<TPropDef>(Q("Масса погонного метра"))->GetPartOf());
            const struct {
                const char* material;
                double min, max;
                int format; // 1 a value, 2 a range
            } values[] = {{"Сталь 20", 10, 10, 1}, {"Д16", 5, 20, 2}, {"Ст3", 30, 30, 1}};
            for (const auto& v : values) {
                auto* value = make<TPropValue>();
                value->SetPropDef(length);
                value->SetPropHavingObject(Find<TMaterial>(Q(v.material)));
                value->SetFormatType(v.format);
                value->SetBu_Origin(v.min);
                value->SetBu_Min(v.min);
                value->SetBu_Max(v.max);
                value->SetTextValue(v.format == 1 ? QString::number(v.min)
                                                  : QStringLiteral("%1..%2").arg(v.min).arg(v.max));
            }
            // An enumeration and an enumeration set of two items each, without values.
            for (const auto& [name, type] :
                 {std::pair{"Исполнение заготовки", 1}, std::pair{"Применение заготовки", 4}}) {
                auto* def = make<TPropDef>();
                def->SetName(Q(name));
                def->SetPropType(type);
                def->SetPartOf(length->GetPartOf());
                for (const auto& [value, code] :
                     {std::pair{"Нормальное", "n"}, std::pair{"Повышенное", "p"}}) {
                    auto* item = make<TPropDefEnumItem>();
                    item->SetItemValue(Q(value));
                    item->SetCode(Q(code));
                    item->SetPropDef(def);
                }
            }
        });
    }

    // A saved search sent as "xml": the text of the refusal, none when it ran (a failure then).
    static QString RefusalOfSaved(const QString& xml) {
        TComRequestEvaluator& e = *shared()->evaluator;
        e.Request()->setTopic(QStringLiteral("Search"));
        e.Request()->attributes()->clear();
        e.Request()->attributes()->add(QStringLiteral("xml"), xml);
        QString refusal;
        try {
            e.Evaluate();
            ADD_FAILURE() << "accepted with " << e.Response()->objects()->count() << " objects";
        } catch (const std::exception& error) {
            refusal = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(e.Response()->objects()->count(), 0);
        return refusal;
    }

    static Reply Search(const std::vector<Attr>& attributes, const std::vector<Condition>& conditions = {}) {
        TComRequestEvaluator& e = *shared()->evaluator;
        e.Request()->setTopic(QStringLiteral("Search"));
        e.Request()->attributes()->clear();
        for (const Attr& a : attributes)
            e.Request()->attributes()->add(a.name, a.value);
        if (!conditions.empty()) {
            const auto list = e.Request()->attributes()->add(QStringLiteral("SearchConditions"), QString());
            for (const Condition& c : conditions) {
                const auto added = list->attributes()->add(QStringLiteral("C"), c.type);
                for (const auto& [name, value] : c.arguments)
                    added->attributes()->add(name, value);
            }
        }
        const QByteArray before = Digest();
        e.Evaluate();
        EXPECT_EQ(Digest(), before) << "a search writes nothing";
        Reply r;
        r.response = e.Response();
        r.code = r.response->attributes()->exists(QStringLiteral("errorcode"))
                     ? r.response->attributes()->find(QStringLiteral("errorcode"))->value().toInt()
                     : 0;
        if (auto m = r.response->attributes()->find(QStringLiteral("errormessage")))
            r.message = m->value();
        return r;
    }
    static QStringList Captions(const Reply& r) {
        QStringList names;
        for (int i = 0; i < r.response->objects()->count(); ++i)
            names << r.response->objects()->item(i)->displayName();
        names.sort();
        return names;
    }
    static QStringList Classes(const Reply& r) {
        QStringList classes;
        for (int i = 0; i < r.response->objects()->count(); ++i)
            classes << r.response->objects()->item(i)->classId();
        classes.removeDuplicates();
        return classes;
    }
};

TEST_F(SearchRequest, NumberedCodesMakeTheScopeAndTheConditions) {
    const Condition nameContains{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("горячекатан")}}};
    const Reply sortaments = Search({{"SearchType", "6"}, {"SearchContext", "0"}}, {nameContains});
    ASSERT_EQ(sortaments.code, 0) << sortaments.message.toStdString();
    EXPECT_EQ(Classes(sortaments), QStringList({Q("Sortament")}));
    ASSERT_EQ(sortaments.response->objects()->count(), 2) << Captions(sortaments).join('|').toStdString();
    for (const QString& caption : Captions(sortaments))
        EXPECT_TRUE(caption.contains(Q("горячекатан"))) << caption.toStdString();

    const int materials =
        int(System().extent(System().model().findClass(QStringLiteral("Material"))).count());
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        std::vector<Condition> conditions;
        QStringList classes; // the kind's classes
        int count;           // objects of those classes
    } cases[] = {
        {"type 5 is vodudorud",
         {{"SearchType", "5"}, {"SearchContext", "0"}},
         {},
         {Q("Material")},
         materials},
        {"type 6 sortaments", {{"SearchType", "6"}, {"SearchContext", "1"}}, {}, {Q("Sortament")}, 3},
        {"any condition",
         {{"SearchType", "6"}, {"SearchContext", "0"}, {"AsAnd", "0"}},
         {{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("Круг")}}},
          {Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("Пруток")}}}},
         {Q("Sortament")},
         2},
        {"ability 1 leaves out vodudorud not allowed",
         {{"SearchType", "5"}, {"SearchContext", "0"}, {"Ability", "1"}},
         {},
         {Q("Material")},
         1},
    };
    for (const auto& c : cases) {
        const Reply r = Search(c.attributes, c.conditions);
        EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
        // The scope also answers the groups of its tree: the objects of the kind are counted.
        int ofKind = 0;
        for (int i = 0; i < r.response->objects()->count(); ++i)
            ofKind += c.classes.contains(r.response->objects()->item(i)->classId()) ? 1 : 0;
        EXPECT_EQ(ofKind, c.count) << c.label << ": " << Captions(r).join('|').toStdString();
    }
}

// A defining-size condition names its size by "SizeName" alone, which names no definition the search can
// compare: refused, never run as the whole scope.
TEST_F(SearchRequest, ASizeConditionThatNamesNoDefinitionIsRefused) {
    const Reply r =
        Search({{"SearchType", "6"}, {"SearchContext", "0"}},
               {{Q("4"), {{Q("Condition"), Q("0")}, {Q("Value"), Q("20")}, {Q("SizeName"), Q("d")}}}});
    EXPECT_EQ(r.code, comerr::BadValue) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(Q("Условие \"20\": не указано, с чем сравнивать его значение")))
        << r.message.toStdString();
    EXPECT_EQ(r.response->objects()->count(), 0);
}

TEST_F(SearchRequest, APropertyConditionOfANumericDefinitionWithPartialIsNotRangeStrong) {
    // The conditions the request builds are the search's own: read back from the search it made.
    TqorSearch search(Space(), 0);
    search.SetScope(SearchTypeOfCode(5), SearchContextOfCode(0), QString(), false, true);
    auto* mass = Find<TPropDef>(Q("Масса погонного метра"));
    ASSERT_NE(mass, nullptr);
    ASSERT_EQ(mass->GetPropType(), 0);
    const Reply r = Search({{"SearchType", "5"}, {"SearchContext", "0"}},
                           {{Q("2"),
                             {{Q("PropID"), QStringLiteral("P%1").arg(mass->id())},
                              {Q("Condition"), Q("0")},
                              {Q("Value"), Q("10")},
                              {Q("Partial"), Q("True")}}}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    // The same condition added directly, range strong or not, answers what the request answered
    // only when it is not range strong.
    const auto run = [&](bool strong) {
        TqorSearch s(Space(), 0);
        s.SetScope(SearchTypeOfCode(5), 0, QString(), false, true);
        s.AddPropValueCondition(0, 0, QString(), true, strong, 10, QString(),
                                QStringLiteral("P%1").arg(mass->id()));
        s.Execute();
        return s.Result().Count();
    };
    EXPECT_EQ(r.response->objects()->count(), run(false));
}

// A condition the request cannot read (an operator out of range or missing, a type code of no
// condition, an argument missing) refuses the request with its error: run without it, the search
// answered every object of the kind as if the client had asked for them.
TEST_F(SearchRequest, AConditionThatCannotBeReadRefusesTheRequest) {
    const Condition name{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("горячекатан")}}};
    const struct {
        const char* label;
        std::vector<Condition> conditions;
        const char* which; // the condition named in the refusal
    } cases[] = {
        {"operator 7", {{Q("0"), {{Q("Condition"), Q("7")}, {Q("Value"), Q("Круг")}}}}, "условие 1"},
        {"operator -1", {name, {Q("0"), {{Q("Condition"), Q("-1")}, {Q("Value"), Q("Круг")}}}}, "условие 2"},
        {"no operator", {{Q("0"), {{Q("Value"), Q("Круг")}}}}, "условие 1"},
        {"operator not a number",
         {{Q("0"), {{Q("Condition"), Q("x")}, {Q("Value"), Q("Круг")}}}},
         "условие 1"},
        {"no value", {{Q("0"), {{Q("Condition"), Q("2")}}}}, "условие 1"},
        {"a type of no condition first",
         {{Q("99"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("Лист")}}}},
         "условие 1"},
        {"a type of no condition after another",
         {name, {Q("99"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("Круг")}}}},
         "условие 2"},
        {"a type that is no number", {name, {Q("x"), {}}}, "условие 2"},
        {"a number condition's operator out of range",
         {{Q("4"), {{Q("Condition"), Q("9")}, {Q("Value"), Q("20")}, {Q("SizeName"), Q("d")}}}},
         "условие 1"},
    };
    for (const auto& c : cases) {
        const Reply r = Search({{"SearchType", "6"}, {"SearchContext", "0"}}, c.conditions);
        EXPECT_EQ(r.code, comerr::BadValue) << c.label << ": " << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(Q(c.which))) << c.label << ": " << r.message.toStdString();
        EXPECT_EQ(r.response->objects()->count(), 0)
            << c.label << ": " << Captions(r).join('|').toStdString();
    }
}

// A root that names a group whose tree the kind is searched under narrows the search, its own tree's
// or another's; a property condition whose definition key names no definition (a material's key, no
// object) refuses the request with the key: skipped, the condition would widen the search.
TEST_F(SearchRequest, TheRootAndTheDefinitionsOfTheConditionsAreWhatTheKeysName) {
    const auto materials = [](const Reply& r) {
        int n = 0;
        for (int i = 0; i < r.response->objects()->count(); ++i)
            n += r.response->objects()->item(i)->classId() == QLatin1String("Material") ? 1 : 0;
        return n;
    };
    const Reply all = Search({{"SearchType", "5"}, {"SearchContext", "0"}});
    ASSERT_EQ(all.code, 0) << all.message.toStdString();
    const int everyMaterial = materials(all); // the next request answers in the same reply
    for (const char* root : {"V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21", "V9655C7317F4711BF87ABEC594AB63D08"}) {
        const Reply under = Search({{"SearchType", "5"}, {"SearchContext", "0"}, {"SearchRootID", Q(root)}});
        EXPECT_EQ(under.code, 0) << root << ": " << under.message.toStdString();
        EXPECT_GT(materials(under), 0) << root;
        EXPECT_LT(materials(under), everyMaterial) << root;
    }

    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    ASSERT_NE(steel, nullptr);
    for (const QString& key : {QStringLiteral("P%1").arg(steel->id()), Q("P999999"), Q("V000")}) {
        const Reply r =
            Search({{"SearchType", "5"}, {"SearchContext", "0"}},
                   {{Q("2"), {{Q("PropID"), key}, {Q("Condition"), Q("0")}, {Q("Value"), Q("10")}}}});
        EXPECT_EQ(r.code, 2) << key.toStdString() << ": " << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(key)) << r.message.toStdString();
        EXPECT_EQ(r.response->objects()->count(), 0) << key.toStdString();
    }
}

// A property condition whose value does not fit its definition (an item it does not have, none at all, a
// set code it does not have, more sets than it has items) refuses the request, as a saved search with it
// is refused: skipped, the condition would widen the search to every value.
TEST_F(SearchRequest, AValueTheDefinitionDoesNotHaveRefusesTheRequest) {
    auto* execution = Find<TPropDef>(Q("Исполнение заготовки"));
    auto* usage = Find<TPropDef>(Q("Применение заготовки"));
    ASSERT_NE(execution, nullptr);
    ASSERT_NE(usage, nullptr);
    const struct {
        TPropDef* def;
        const char* value;
        const char* refusal; // none: the request runs
    } cases[] = {
        {execution, "Нормальное", nullptr},
        {execution, "Нет такого", "значения \"Нет такого\" нет в перечислении"},
        {execution, "", "значение не задано"},
        {usage, "n,p", nullptr},
        {usage, "zz", "значения \"zz\" нет в перечислении"},
        {usage, "", "пустой набор значений"},
        {usage, "n][p][n,p", "наборов значений больше, чем значений в перечислении (2)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        const Reply r = Search(
            {{"SearchType", "5"}, {"SearchContext", "0"}},
            {{Q("2"),
              {{Q("PropID"), k.def->GetObjectID()}, {Q("Condition"), Q("0")}, {Q("Value"), Q(k.value)}}}});
        if (!k.refusal) {
            EXPECT_EQ(r.code, 0) << r.message.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, comerr::BadValue) << r.message.toStdString();
        EXPECT_TRUE(
            r.message.contains(QStringLiteral("Свойство \"%1\": %2").arg(k.def->GetName(), Q(k.refusal))))
            << r.message.toStdString();
        EXPECT_EQ(r.response->objects()->count(), 0);
    }
}

TEST_F(SearchRequest, PartialFindsTheRangesHoldingTheValueStrongOnlyTheValueItself) {
    auto* length = Find<TPropDef>(Q("Длина заготовки"));
    ASSERT_NE(length, nullptr);
    const struct {
        const char* value;
        const char* partial; // none: left out
        QStringList found;
    } cases[] = {
        {"10", nullptr, {Q("Сталь 20 ГОСТ 1050-2013")}},
        {"10", "False", {Q("Сталь 20 ГОСТ 1050-2013")}},
        {"10", "True", {Q("Д16"), Q("Сталь 20 ГОСТ 1050-2013")}},
        {"15", nullptr, {}},
        {"15", "True", {Q("Д16")}},
        {"5", nullptr, {}},
        {"5", "True", {Q("Д16")}},
        {"30", nullptr, {Q("Ст3")}},
        {"30", "True", {Q("Ст3")}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<QString, QString>> arguments{
            {Q("PropID"), QStringLiteral("P%1").arg(length->id())},
            {Q("Condition"), Q("0")},
            {Q("Value"), Q(c.value)}};
        if (c.partial)
            arguments.push_back({Q("Partial"), Q(c.partial)});
        const Reply r = Search({{"SearchType", "5"}, {"SearchContext", "0"}}, {{Q("2"), arguments}});
        const std::string label = std::string(c.value) + " partial " + (c.partial ? c.partial : "-");
        EXPECT_EQ(r.code, 0) << label << ": " << r.message.toStdString();
        EXPECT_EQ(Captions(r), c.found) << label;
    }
}

TEST_F(SearchRequest, RequiredAttributesAreLowerCasedMembersOrExpressions) {
    const Reply r = Search({{"SearchType", "5"},
                            {"SearchContext", "0"},
                            {"RequiredAttributes", "Name;code;Ability + 1;noSuchMember;"}},
                           {{Q("0"), {{Q("Condition"), Q("0")}, {Q("Value"), Q("Сталь 20")}}}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_EQ(r.response->objects()->count(), 1) << Captions(r).join('|').toStdString();
    const auto attributes = r.response->objects()->item(0)->attributes();
    QStringList names;
    for (int i = 0; i < attributes->count(); ++i)
        names << attributes->item(i)->name();
    EXPECT_EQ(names, QStringList({Q("name"), Q("code"), Q("ability + 1")}));
    EXPECT_EQ(attributes->find(Q("name"))->value(), Q("Сталь 20"));
    EXPECT_EQ(attributes->find(Q("ability + 1"))->value(), Q("2"));
}

TEST_F(SearchRequest, ParameterErrorsEndTheRequestWithoutObjects) {
    const QString manyNames = QStringLiteral("name;").repeated(comsearch::MaxRequiredAttributes + 1);
    std::vector<Condition> manyConditions(
        size_t(comsearch::MaxConditions + 1),
        Condition{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("К")}}});
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        std::vector<Condition> conditions;
        int code;
    } cases[] = {
        {"no SearchType", {{"SearchContext", "0"}}, {}, 3},
        {"SearchType not a number", {{"SearchType", "six"}, {"SearchContext", "0"}}, {}, 333},
        {"no SearchContext", {{"SearchType", "6"}}, {}, 3},
        {"Ability not a number", {{"SearchType", "6"}, {"SearchContext", "0"}, {"Ability", "x"}}, {}, 333},
        {"too many names",
         {{"SearchType", "6"}, {"SearchContext", "0"}, {"RequiredAttributes", manyNames}},
         {},
         4},
        {"too many conditions", {{"SearchType", "6"}, {"SearchContext", "0"}}, manyConditions, 4},
    };
    for (const auto& c : cases) {
        const Reply r = Search(c.attributes, c.conditions);
        EXPECT_EQ(r.code, c.code) << c.label << ": " << r.message.toStdString();
        EXPECT_EQ(r.response->objects()->count(), 0) << c.label;
    }
}

TEST_F(SearchRequest, ASavedSearchRunsAndAHostileTextIsRefused) {
    TqorSearch saved(Space(), 0);
    saved.SetScope(SearchTypeOfCode(6), 0, QString(), false, true);
    saved.AddPropValueCondition(1, 2, Q("Пруток"), true, false, 0, QString(), QString());
    const Reply r = Search({{"xml", saved.SaveToXML()}});
    EXPECT_EQ(r.code, 0) << r.message.toStdString();
    EXPECT_EQ(Captions(r).size(), 1);
    EXPECT_TRUE(Captions(r).value(0).startsWith(Q("Пруток"))) << Captions(r).join('|').toStdString();

    const char* hostile[] = {
        "<conditionList",
        "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><conditionList version=\"2\">&a;</conditionList>",
        "<other/>",
    };
    for (const char* text : hostile) {
        TComRequestEvaluator& e = *shared()->evaluator;
        e.Request()->setTopic(QStringLiteral("Search"));
        e.Request()->attributes()->clear();
        e.Request()->attributes()->add(QStringLiteral("xml"), Q(text));
        try {
            e.Evaluate();
            ADD_FAILURE() << text << ": accepted";
        } catch (const std::exception& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), Q("Неправильная структура файла")) << text;
        }
        EXPECT_EQ(e.Response()->objects()->count(), 0) << text;
    }
}

// A saved search whose scope group was deleted since is refused, as "SearchRootID" with the same key
// is: run over the whole kind, it answered every material of the catalogue.
TEST_F(SearchRequest, ASavedSearchWhoseScopeGroupIsGoneIsRefused) {
    auto* group = make<TMaterialGroup>();
    group->SetName(Q("Группа удаляемая"));
    group->SetPartOf(Find<TMaterial>(Q("Сталь 20"))->GetPartOf());
    Space().SystemPersistence()->save();
    TqorSearch saved(Space(), 0);
    saved.SetObjectKind(1);
    saved.SetRootNode(group);
    const QString xml = saved.SaveToXML();
    const QString key = LocationKeyOf(group);
    group->deleteObject();
    Space().SystemPersistence()->save();

    const Reply byRoot = Search({{"SearchType", "5"}, {"SearchContext", "0"}, {"SearchRootID", key}});
    EXPECT_EQ(byRoot.code, comerr::ObjectNotFound) << byRoot.message.toStdString();
    EXPECT_EQ(RefusalOfSaved(xml),
              Q("Неправильная структура файла\nОбласть поиска: группа \"%1\" не найдена (удалена)").arg(key));
}

// A saved search whose property condition names a property deleted since is refused, as "PropID" with
// the same key is: dropped, the condition left the search over every material of the kind.
TEST_F(SearchRequest, ASavedSearchWhosePropertyIsGoneIsRefused) {
    auto* gone = make<TPropDef>();
    gone->SetName(Q("Свойство удаляемое"));
    gone->SetPropType(0);
    gone->SetPartOf(Find<TPropDef>(Q("Масса погонного метра"))->GetPartOf());
    Space().SystemPersistence()->save();
    const QString key = gone->GetObjectID();
    gone->deleteObject();
    Space().SystemPersistence()->save();

    const Reply byKey =
        Search({{"SearchType", "5"}, {"SearchContext", "0"}},
               {{Q("2"), {{Q("PropID"), key}, {Q("Condition"), Q("0")}, {Q("Value"), Q("10")}}}});
    EXPECT_EQ(byKey.code, comerr::ObjectNotFound) << byKey.message.toStdString();
    const QString refusal = Q("Неправильная структура файла\nСвойство \"%1\" не найдено (удалено)").arg(key);
    // The current form, and the older one that numbers its conditions.
    EXPECT_EQ(
        RefusalOfSaved(QStringLiteral("<conditionList version=\"2\" union=\"false\"><condition "
                                      "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                                      "objectKind=\"1\"/><condition classId=\"TqorSearchPropValueNumber\" "
                                      "checked=\"true\" operation=\"1\" propDef=\"%1\" nativeOnly=\"false\" "
                                      "rangeStrong=\"true\">10</condition></conditionList>")
                           .arg(key)),
        refusal);
    EXPECT_EQ(
        RefusalOfSaved(QStringLiteral("<conditionList objectType=\"0\" contextType=\"0\" asAnd=\"true\">"
                                      "<condition searchType=\"0\" operation=\"0\" enabled=\"true\" "
                                      "rangeStrong=\"true\" propDef=\"%1\" numberValue=\"10\"/>"
                                      "</conditionList>")
                           .arg(key)),
        refusal);
}

// Every way a saved search's condition can name nothing, in both saved forms, alone and beside a name
// condition: refused, naming the condition, and nothing answered; never the answer without it. A row that
// carries nothing at all (no key, no value), as older windows saved new rows, is the one skipped.
TEST_F(SearchRequest, AConditionThatNamesNothingRefusesTheSearch) {
    TPropDef* mass = Find<TPropDef>(Q("Масса погонного метра"));
    ASSERT_NE(mass, nullptr);
    auto* gone = make<TPropDef>();
    gone->SetName(Q("Свойство на удаление"));
    gone->SetPropType(0);
    gone->SetPartOf(mass->GetPartOf());
    auto* group = make<TMaterialGroup>();
    group->SetName(Q("Группа на удаление"));
    group->SetPartOf(Find<TMaterial>(Q("Сталь 20"))->GetPartOf());
    Space().SystemPersistence()->save();
    const QString goneKey = gone->GetObjectID();
    const QString groupKey = LocationKeyOf(group);
    gone->deleteObject();
    group->deleteObject();
    Space().SystemPersistence()->save();

    const QString scope =
        Q("<condition classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
          "objectKind=\"1\"/>");
    const QString name = Q("<condition classId=\"TqorSearchTextAttribute\" checked=\"true\" operation=\"10\">"
                           "Сталь</condition>");
    const auto current = [&](const QString& conditions, const QString& scopeItem = {}) {
        return Q("<conditionList version=\"2\" union=\"false\">%1%2</conditionList>")
            .arg(scopeItem.isEmpty() ? scope : scopeItem, conditions);
    };
    const auto number = [](const QString& attributes, const char* value) {
        return Q("<condition classId=\"TqorSearchPropValueNumber\" checked=\"true\" operation=\"1\" "
                 "nativeOnly=\"false\" rangeStrong=\"true\" %1>%2</condition>")
            .arg(attributes, Q(value));
    };
    const auto older = [](const QString& scopeAttributes, const QString& condition) {
        return Q("<conditionList objectType=\"%1\" contextType=\"0\" asAnd=\"true\">%2</conditionList>")
            .arg(scopeAttributes, condition);
    };
    const QString keyless = number(Q("measurementUnit=\"G_CM3\""), "99");
    const QString keylessRefusal = Q("Условие \"= 99\": не указано, с чем сравнивать его значение");
    const struct {
        const char* what;
        QString xml;
        QString refusal; // the line after "Неправильная структура файла"; empty: none
    } rows[] = {
        {"a ticked row without a key that carries a value", current(keyless), keylessRefusal},
        {"the same beside a name condition", current(name + keyless), keylessRefusal},
        {"older form: a row without a key that carries a value",
         older(Q("0"), Q("<condition searchType=\"0\" operation=\"0\" enabled=\"true\" numberValue=\"99\" "
                         "mUnitID=\"G_CM3\"/>")),
         Q("Условие \"99 G_CM3\": не указано, с чем сравнивать его значение")},
        // A row that differs from a fresh one only in its operator or its yes/no compares something.
        {"a row without a key comparing \"> 0\"",
         current(Q("<condition classId=\"TqorSearchPropValueNumber\" checked=\"true\" operation=\"3\" "
                   "nativeOnly=\"false\" rangeStrong=\"true\">0</condition>")),
         Q("Условие \"> 0\": не указано, с чем сравнивать его значение")},
        {"a Boolean row without a key",
         current(Q("<condition classId=\"TqorSearchPropValueBoolean\" checked=\"true\" operation=\"1\" "
                   "nativeOnly=\"false\">true</condition>")),
         Q("Условие \"= Да\": не указано, с чем сравнивать его значение")},
        {"older form: a row without a key comparing with another operator",
         older(Q("0"), Q("<condition searchType=\"0\" operation=\"2\" enabled=\"true\" numberValue=\"0\"/>")),
         Q("Условие \"0\": не указано, с чем сравнивать его значение")},
        {"a deleted property", current(name + number(Q("propDef=\"%1\"").arg(goneKey), "1")),
         Q("Свойство \"%1\" не найдено (удалено)").arg(goneKey)},
        {"older form: a deleted property",
         older(Q("0"), Q("<condition searchType=\"0\" operation=\"0\" enabled=\"true\" propDef=\"%1\" "
                         "numberValue=\"1\"/>")
                           .arg(goneKey)),
         Q("Свойство \"%1\" не найдено (удалено)").arg(goneKey)},
        {"a key naming nothing", current(number(Q("propDef=\"Vnothing\""), "1")),
         Q("Свойство \"Vnothing\" не найдено (удалено)")},
        {"a deleted scope group",
         current(name, Q("<condition classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                         "objectKind=\"1\" contextNode=\"%1\"/>")
                           .arg(groupKey)),
         Q("Область поиска: группа \"%1\" не найдена (удалена)").arg(groupKey)},
        {"an unreadable unit",
         current(number(Q("propDef=\"%1\" measurementUnit=\"BOGUS\"").arg(mass->GetObjectID()), "1")),
         Q("Свойство \"Масса погонного метра\": единица измерения \"BOGUS\" не относится к его величине")},
        {"an unreadable value", current(number(Q("propDef=\"%1\"").arg(mass->GetObjectID()), "1e999")),
         QString()},
        {"older form: a status that names none",
         older(Q("5"),
               Q("<condition searchType=\"7\" operation=\"0\" enabled=\"true\">нет такого</condition>")),
         Q("Условие \"нет такого\": такого статуса нет")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(RefusalOfSaved(r.xml),
                  Q("Неправильная структура файла") + (r.refusal.isEmpty() ? QString() : "\n" + r.refusal));
    }

    // A row that carries nothing is skipped: the answer is the name condition's alone.
    const auto answer = [](const QString& xml) {
        TComRequestEvaluator& e = *shared()->evaluator;
        e.Request()->setTopic(QStringLiteral("Search"));
        e.Request()->attributes()->clear();
        e.Request()->attributes()->add(QStringLiteral("xml"), xml);
        e.Evaluate();
        QStringList names;
        for (int i = 0; i < e.Response()->objects()->count(); ++i)
            names << e.Response()->objects()->item(i)->displayName();
        names.sort();
        return names;
    };
    const QStringList byName = answer(current(name));
    EXPECT_FALSE(byName.isEmpty());
    EXPECT_EQ(answer(current(name + number(QString(), "0"))), byName);
}

// A saved search whose number condition names a unit of another quantity than its property's, or one
// the catalogue does not know, is refused as the search window refuses the file: read in that unit,
// the number would be converted by a factor that has nothing to do with it.
TEST_F(SearchRequest, ASavedSearchWithAUnitOfAnotherQuantityIsRefused) {
    TPropDef* mass = Find<TPropDef>(Q("Масса погонного метра"));
    ASSERT_NE(mass, nullptr);
    ASSERT_NE(mass->GetMeasurementEntity(), nullptr);
    const auto saved = [&](const QString& unit) {
        return QStringLiteral("<conditionList version=\"2\" union=\"false\"><condition "
                              "classId=\"TqorSearchClassifierItem\" checked=\"true\" operation=\"0\" "
                              "objectKind=\"1\"/><condition classId=\"TqorSearchPropValueNumber\" "
                              "checked=\"true\" operation=\"1\" propDef=\"%1\" nativeOnly=\"false\" "
                              "rangeStrong=\"true\" measurementUnit=\"%2\">1</condition></conditionList>")
            .arg(mass->GetObjectID(), unit);
    };
    for (const char* unit : {"MM", "PA", "BOGUS"})
        EXPECT_EQ(RefusalOfSaved(saved(Q(unit))),
                  Q("Неправильная структура файла\nСвойство \"Масса погонного метра\": единица измерения "
                    "\"%1\" не относится к его величине")
                      .arg(Q(unit)));
}

// A condition's text longer than the search window takes is refused with an error answer, in the
// numbered codes and in a saved search: skipped, the search would widen to the whole kind, and cut it
// would look for what the client never sent. At the cap it runs.
TEST_F(SearchRequest, AConditionTextOverTheCapIsRefused) {
    const int cap = TCustomSearch::MaxPatternLength;
    const std::vector<Attr> scope{{"SearchType", "5"}, {"SearchContext", "0"}};
    const auto nameCondition = [](int length) {
        return Condition{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), QString(length, QChar(0x44F))}}};
    };
    const Reply atCap = Search(scope, {nameCondition(cap)});
    EXPECT_EQ(atCap.code, 0) << atCap.message.toStdString();
    EXPECT_EQ(atCap.response->objects()->count(), 0);
    const Reply over = Search(scope, {nameCondition(cap + 1)});
    EXPECT_EQ(over.code, 4) << over.message.toStdString();
    EXPECT_EQ(over.response->objects()->count(), 0);
    // Behind a condition that reads, as the second of two: still refused.
    const Reply second = Search(
        scope, {{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("Сталь")}}}, nameCondition(cap + 1)});
    EXPECT_EQ(second.code, 4) << second.message.toStdString();
    EXPECT_EQ(second.response->objects()->count(), 0);

    TqorSearch saved(Space(), 0);
    saved.SetScope(SearchTypeOfCode(5), 0, QString(), false, true);
    saved.AddPropValueCondition(1, 2, Q("МЕТКА"), true, false, 0, QString(), QString());
    const QString xml = saved.SaveToXML();
    ASSERT_TRUE(xml.contains(Q("МЕТКА"))) << xml.toStdString();
    TComRequestEvaluator& e = *shared()->evaluator;
    e.Request()->setTopic(QStringLiteral("Search"));
    e.Request()->attributes()->clear();
    e.Request()->attributes()->add(QStringLiteral("xml"),
                                   QString(xml).replace(Q("МЕТКА"), QString(cap + 1, QChar(0x44F))));
    try {
        e.Evaluate();
        ADD_FAILURE() << "a saved search with a text over the cap was accepted";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), Q("Неправильная структура файла"));
    }
    EXPECT_EQ(e.Response()->objects()->count(), 0);
}

TEST_F(SearchRequest, TheWindowReturnsWhatTheUserPicksWithSelect) {
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The search window as the program registers it.
    RegisterSearchForm();
    const std::vector<Attr> request{
        {"SearchType", "6"}, {"SearchContext", "0"}, {"ShowDialog", "1"}, {"Client", "77"}};
    // Picks the first row with "Выбрать", then closes the window.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmQorSearch*>(w); form && form->isVisible()) {
                // The window lays out its grids once shown.
                QApplication::processEvents();
                const int row = form->IdModel()->rowOf(Find<TSortament>(Q("Пруток калиброванный")));
                form->tvResultIDs->selectionModel()->select(
                    form->IdModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                form->ActionSelect->trigger();
                form->close();
            }
    });
    const Reply picked = Search(request);
    EXPECT_EQ(picked.code, 0) << picked.message.toStdString();
    ASSERT_EQ(picked.response->objects()->count(), 1);
    EXPECT_TRUE(picked.response->objects()->item(0)->displayName().startsWith(Q("Пруток калиброванный")));
    EXPECT_EQ(Client().stored, std::vector<qint64>{77});
    // Closed without "Выбрать": nothing.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmQorSearch*>(w); form && form->isVisible())
                form->close();
    });
    const Reply closed = Search(request);
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.response->objects()->count(), 0);
}

// The catalogue read again while the client's search window is open (a reconnect, as activating the
// program does, closes the object system and opens a new one): the request's search never reaches the
// system that went. "Найти" in the window answers a message, and the request answers an error rather
// than objects picked from conditions that lost what they referred to.
TEST_F(SearchRequest, ACatalogueReadAgainUnderTheWindowIsAnErrorNeverTheFreedSystem) {
    RegisterSearchForm();
    shared()->dialogs.Clear();
    bool ran = false;
    QTimer::singleShot(0, [&ran] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmQorSearch*>(w); form && form->isVisible()) {
                QApplication::processEvents();
                ran = true;
                EXPECT_TRUE(Space().Reconnect());
                form->ActionSearch->trigger();
                const int row = form->IdModel()->rowCount() > 0 ? 0 : -1;
                if (row >= 0) {
                    form->tvResultIDs->selectionModel()->select(form->IdModel()->index(row, 0),
                                                                QItemSelectionModel::Select |
                                                                    QItemSelectionModel::Rows);
                    form->ActionSelect->trigger();
                }
                form->close();
            }
    });
    const std::vector<Attr> request{
        {"SearchType", "6"}, {"SearchContext", "0"}, {"ShowDialog", "1"}, {"Client", "77"}};
    TComRequestEvaluator& e = *shared()->evaluator;
    e.Request()->setTopic(QStringLiteral("Search"));
    e.Request()->attributes()->clear();
    for (const Attr& a : request)
        e.Request()->attributes()->add(a.name, a.value);
    try {
        e.Evaluate();
        ADD_FAILURE() << "answered " << e.Response()->objects()->count() << " objects";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  Q("Каталог был перечитан во время поиска. Повторите поиск."));
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(e.Response()->objects()->count(), 0);
    EXPECT_EQ(shared()->dialogs.MessageTexts(),
              QStringList({Q("Каталог был перечитан во время поиска. Повторите поиск.")}));
    // The next request searches the catalogue as it is now.
    const Reply again = Search({{"SearchType", "6"}, {"SearchContext", "0"}},
                               {{Q("0"), {{Q("Condition"), Q("2")}, {Q("Value"), Q("горячекатан")}}}});
    EXPECT_EQ(again.code, 0) << again.message.toStdString();
    EXPECT_EQ(again.response->objects()->count(), 2) << Captions(again).join('|').toStdString();
}

} // namespace
