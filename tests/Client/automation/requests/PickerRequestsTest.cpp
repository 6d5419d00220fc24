// The pickers an automation client opens: the slots of the window-services table hold recording
// stand-ins answering a choice or a cancel; a slot nobody filled answers 1010. Also the catalogue of
// all request names and the table of error codes and messages.
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/automation/ComRequestClassifier.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/LocationKinds.h"
#include "RequestsFixture.h"

#include <set>

using namespace requeststest;

namespace {

// Shares one catalogue across the suite, while the window-service slots belong to the single test
// that fills them. A test puts lambdas into the slots, sends requests through Run and compares the
// reply with what the lambda recorded; TearDown then empties the slots.
class PickerRequests : public Requests {
protected:
    // Runs once before the first test of the suite, so the objects made here are common to the
    // tests, which look them up by name or through Assignment(). Changing one of them in a test
    // would be seen by the tests after it.
    static void SetUpTestSuite() {
        OpenCatalogue(QStringLiteral("requests_pickers"), [](TObjectSpace&) {
            // An enumeration whose items are ordered by their values, not by their creation.
            auto* finish = make<TPropDef>();
            finish->SetName(Q("Отделка"));
            finish->SetPropType(1);
            // Hangs the new definition under the same parent as an existing one. Find must already
            // deliver that definition here, since its result is dereferenced at once.
            finish->SetPartOf(Find<TPropDef>(Q("Диаметр"))->GetPartOf());
            // Created in the order c, a, b so that a reply in creation order would differ from the
            // expected a, b, c. Codes and values sort alike here, so the expected list is the same
            // whichever of the two is the sort key.
            const char* items[][2] = {{"c", "Шлифованная"}, {"a", "Литая"}, {"b", "Полированная"}};
            for (const auto& [code, value] : items) {
                auto* item = make<TPropDefEnumItem>();
                item->SetPropDef(finish);
                item->SetCode(Q(code));
                item->SetItemValue(Q(value));
            }
            // A coating kind assigned to a material with one item of its coating property.
            auto* coatingProperty = make<TPropDef>();
            coatingProperty->SetName(Q("Покрытие"));
            coatingProperty->SetPropType(1);
            coatingProperty->SetPartOf(finish->GetPartOf());
            auto* zinced = make<TPropDefEnumItem>();
            zinced->SetPropDef(coatingProperty);
            zinced->SetCode(Q("Ц"));
            zinced->SetItemValue(Q("Цинковое"));
            auto* zinc = make<TCoating>();
            zinc->SetName(Q("Цинк"));
            // The assignment is a link object: the material on the left, the coating kind on the
            // right, plus the chosen item of the coating property. SelectCoating accepts the
            // location of this link, not that of either end.
            auto* assignment = make<TCoatingEx>();
            assignment->SetLeftMember(Find<TMaterial>(Q("Сталь 20")));
            assignment->SetRightMember(zinc);
            assignment->SetEnumItem(zinced);
        });
    }
    // Walks the extent of the model class and gives the first object not marked deleted, or null
    // when there is none. Callers assert on null before they use it.
    static TCoatingEx* Assignment() {
        for (osys::Object* o : System().extent(System().model().findClass(QStringLiteral("CoatingEx"))))
            if (!o->isDeleted())
                return static_cast<TCoatingEx*>(o);
        return nullptr;
    }
    // The kind decides which sort of location is built for the object: lkCoatingEx for an
    // assignment, lkCoatings for a coating kind. The created location object is dereferenced
    // unchecked, so the pair of object and kind must fit.
    static QString LocationOf(osys::Object* o, int kind) {
        return TLocationObject::CreateForObject(o, nullptr, kind)->GetText();
    }
    // The lambdas in the slots capture locals of the test by reference, so they must be gone
    // before the next test runs. EmptySlotsAnswerNotImplemented also depends on this. A test that
    // fills a further slot has to add it here.
    void TearDown() override {
        TClientServices& s = ClientServices();
        s.SelectGroup = {};
        s.ShowSelectContext = {};
        s.SelectPropDef = {};
        s.SelectAdminCategory = {};
        s.SelectFavorite = {};
        s.AddToFavorites = {};
        s.SelectCoating = {};
    }
    // Builds the ObjectID attribute from the object's id: id 42 becomes "P42".
    static QString Key(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }
};

TEST_F(PickerRequests, SelectGroupOpensThePickerOfTheGroupKind) {
    // Keeps what one call of the picker received, so the checks can run after the request has
    // returned.
    struct Opened {
        const osys::ClassInfo* groupClass;
        int kind;
        QString roots, caption;
        quintptr owner;
    };
    std::vector<Opened> opened;
    // Captured by reference in the lambda below: setting it to null later turns the same picker
    // into a cancelled one without filling the slot again.
    osys::Object* answer = Find<TMaterialGroup>(Q("Стали"));
    ClientServices().SelectGroup = [&](TObjectSpace* space, osys::Object* start,
                                       const osys::ClassInfo* groupClass, const TDialogSettings* settings,
                                       int, int kind, const QString& roots,
                                       const QString& caption) -> osys::Object* {
        EXPECT_EQ(space, &Space());
        EXPECT_EQ(start, nullptr);
        // Null settings are recorded as owner 0, so a request that passes none fails the
        // comparison with 4711 instead of crashing the test.
        opened.push_back({groupClass, kind, roots, caption, settings ? settings->OwnerWindow : 0});
        return answer;
    };
    // Each row gives the requested class, then the group class and kind the picker must receive.
    // An element class and its group class lead to the same picker: Material and MaterialGroup
    // both give MaterialGroup with kind 0. The general AbsTreeElement gives AbsTreeNode with kind
    // -1.
    const struct {
        const char* classId;
        const char* groupClass;
        int kind;
    } cases[] = {{"Material", "MaterialGroup", 0},   {"MaterialGroup", "MaterialGroup", 0},
                 {"Sortament", "SortamentGroup", 6}, {"Context", "ContextGroup", 9},
                 {"ShapeGroup", "ShapeGroup", 2},    {"AbsTreeElement", "AbsTreeNode", -1}};
    for (const auto& c : cases) {
        // Emptied for every case so that a size of 1 below means exactly one picker call for this
        // request; the stored client handles are reset for the same reason.
        opened.clear();
        Client().stored.clear();
        const Reply r = Run(QStringLiteral("SelectGroup"), {{"ClassID", c.classId}, {"Client", "4711"}});
        EXPECT_EQ(r.code, 0) << c.classId << ": " << r.message.toStdString();
        // An ASSERT rather than an EXPECT, because the lines below index opened[0].
        ASSERT_EQ(opened.size(), 1u) << c.classId;
        EXPECT_EQ(opened[0].groupClass->expressionName(), Q(c.groupClass)) << c.classId;
        EXPECT_EQ(opened[0].kind, c.kind) << c.classId;
        // The "%s" reaches the picker unreplaced; the request passes the expression on as a
        // template.
        EXPECT_EQ(opened[0].roots, Q("%s.allInstances->select(partOf=nil)"));
        EXPECT_EQ(opened[0].caption, Q("Выбор группы"));
        // The Client attribute arrives as text and must come out as a number twice: as the owner
        // window of the picker and as the handle stored by the client.
        EXPECT_EQ(opened[0].owner, quintptr(4711));
        EXPECT_EQ(Client().stored, std::vector<qint64>{4711});
        EXPECT_EQ(r.attribute(QStringLiteral("ObjectID")), ObjectIDOf(answer)) << c.classId;
        // The reply describes the object chosen, not the class asked for, so it is MaterialGroup
        // even in the Sortament and Context cases.
        EXPECT_EQ(r.attribute(QStringLiteral("ClassID")), Q("MaterialGroup"));
        EXPECT_EQ(r.attribute(QStringLiteral("Name")), Q("Стали"));
    }
    // A cancelled choice is a success with code 0. A caller recognises it by the missing ObjectID,
    // not by an error code.
    answer = nullptr;
    const Reply cancelled = Run(QStringLiteral("SelectGroup"), {{"ClassID", "Material"}, {"Client", "1"}});
    EXPECT_EQ(cancelled.code, 0);
    EXPECT_FALSE(cancelled.has(QStringLiteral("ObjectID")));
    // The slot is still filled here, so both codes come from the checks of the attributes: 3 for
    // the missing Client, 109 for a class that has no group picker.
    EXPECT_EQ(Run(QStringLiteral("SelectGroup"), {{"ClassID", "Material"}}).code, 3);
    EXPECT_EQ(Run(QStringLiteral("SelectGroup"), {{"ClassID", "PropValue"}, {"Client", "1"}}).code, 109);
}

// The slot stays empty for the first half, which shows that ShowDialog "0" or "false" answers
// without the picker; a request needing the window would get 1010.
TEST_F(PickerRequests, SelectPropertyWithAndWithoutItsWindow) {
    auto* diameter = Find<TPropDef>(Q("Диаметр"));
    auto* finish = Find<TPropDef>(Q("Отделка"));
    // Without the window: the definition given, or nothing.
    const Reply given =
        Run(QStringLiteral("SelectProperty"), {{"ObjectID", Key(diameter)}, {"ShowDialog", "0"}});
    EXPECT_EQ(given.code, 0) << given.message.toStdString();
    EXPECT_EQ(given.attribute(QStringLiteral("ObjectID")), diameter->GetObjectID());
    EXPECT_EQ(given.attribute(QStringLiteral("Name")), Q("Диаметр"));
    EXPECT_EQ(given.attribute(QStringLiteral("PropType")), Q("0"));
    // Neither a definition nor a window is still a success, with nothing in the reply.
    const Reply nothing = Run(QStringLiteral("SelectProperty"), {{"ShowDialog", "0"}});
    EXPECT_EQ(nothing.code, 0);
    EXPECT_FALSE(nothing.has(QStringLiteral("ObjectID")));

    // An enumeration: its items under "PropType", code = value, in item order.
    const Reply enumeration =
        Run(QStringLiteral("SelectProperty"), {{"ObjectID", Key(finish)}, {"ShowDialog", "false"}});
    const auto type = enumeration.response->attributes()->find(QStringLiteral("PropType"));
    // Stops the test here, since the attribute is dereferenced in the lines below.
    ASSERT_TRUE(type);
    EXPECT_EQ(type->value(), Q("1"));
    EXPECT_TRUE(type->attributes()->listMode());
    // The items are read by position and joined as code=value, so the comparison covers their
    // order as well as their content.
    QStringList items;
    for (int i = 0; i < type->attributes()->count(); ++i)
        items << type->attributes()->item(i)->name() + QLatin1Char('=') +
                     type->attributes()->item(i)->value();
    EXPECT_EQ(items, QStringList({Q("a=Литая"), Q("b=Полированная"), Q("c=Шлифованная")}));

    // With the window: the domain mask from "propdefdomain", the current definition located.
    std::vector<TClientServices::TPropDefManagerArgs> opened;
    // Deliberately another definition than the one sent as ObjectID: the name in the reply then
    // proves that the picker's choice is returned, not the definition the request located.
    TPropDef* answer = finish;
    ClientServices().SelectPropDef = [&](TObjectSpace*, const TClientServices::TPropDefManagerArgs& args) {
        opened.push_back(args);
        return answer;
    };
    // Domains 0 to 4 each select one bit: "3" gives 1 << 3 = 8. "9" combines the first two (1 + 2
    // = 3) and "10" the first three (1 + 2 + 4 = 7). The numbers outside these, 5 and -1, open all
    // five bits, 31.
    const std::pair<const char*, int> masks[] = {{"0", 1}, {"1", 2},  {"2", 4},  {"3", 8},  {"4", 16},
                                                 {"9", 3}, {"10", 7}, {"5", 31}, {"-1", 31}};
    for (const auto& [domain, mask] : masks) {
        opened.clear();
        const Reply r =
            Run(QStringLiteral("SelectProperty"), {{"ObjectID", Key(diameter)}, {"propdefdomain", domain}});
        EXPECT_EQ(r.code, 0) << domain;
        ASSERT_EQ(opened.size(), 1u) << domain;
        EXPECT_EQ(opened[0].domains, mask) << domain;
        EXPECT_TRUE(opened[0].selectMode);
        EXPECT_EQ(opened[0].locate, diameter);
        EXPECT_EQ(r.attribute(QStringLiteral("Name")), Q("Отделка")) << domain;
    }
    // On cancel the reply stays empty although the request named a definition; there is no
    // fallback to the one given.
    answer = nullptr;
    EXPECT_FALSE(
        Run(QStringLiteral("SelectProperty"), {{"ObjectID", Key(diameter)}}).has(QStringLiteral("ObjectID")));
    // A domain that is not a number is an error, unlike the unlisted number 5, which widens the
    // mask to 31.
    EXPECT_EQ(Run(QStringLiteral("SelectProperty"), {{"propdefdomain", "x"}}).code, 333);
}

TEST_F(PickerRequests, SelectContextAndCategoryAndFavourites) {
    auto* steels = Find<TMaterialGroup>(Q("Стали"));
    osys::Object* context = steels; // any named object stands for the picker's choice
    // Counted because the checks inside the lambda would pass unnoticed if the request never
    // called it.
    int contextCalls = 0;
    ClientServices().ShowSelectContext = [&](TObjectSpace*, osys::Object* current, bool) {
        ++contextCalls;
        EXPECT_EQ(current, nullptr);
        return context;
    };
    const Reply chosen = Run(QStringLiteral("SelectContext"), {{"Client", "5"}});
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(chosen.attribute(QStringLiteral("Name")), Q("Стали"));
    EXPECT_FALSE(chosen.attribute(QStringLiteral("ObjectID")).isEmpty());
    context = nullptr;
    EXPECT_FALSE(Run(QStringLiteral("SelectContext"), {{"Client", "5"}}).has(QStringLiteral("Name")));

    ClientServices().SelectAdminCategory = [&](const TClientServices::TWindowArgs& args) -> osys::Object* {
        EXPECT_FALSE(args.editing);
        return steels;
    };
    const Reply category = Run(QStringLiteral("SelectAdmCategory"), {});
    // This picker answers with an entry in the reply's object list, where the group and context
    // pickers write attributes. The count is asserted since item 0 is read next.
    ASSERT_EQ(category.response->objects()->count(), 1);
    EXPECT_EQ(category.response->objects()->item(0)->displayName(), Q("Стали"));

    // The favourites answer with a location text instead of an object, and the request must hand
    // that text back unchanged.
    QString answer = QStringLiteral("M:V123");
    ClientServices().SelectFavorite = [&](TAPIElements*, int mode, QWidget*) {
        EXPECT_LT(mode, 0) << "the favourites' own default mode: the choice ends the modal run";
        return answer;
    };
    EXPECT_EQ(Run(QStringLiteral("Selected"), {{"Client", "9"}}).attribute(QStringLiteral("Location")),
              answer);
    answer.clear();
    const Reply cancelled = Run(QStringLiteral("Selected"), {{"Client", "9"}});
    // Cancelling differs from the other pickers here: the Location attribute is still written, but
    // empty, so a caller has to test its value and not its presence.
    EXPECT_TRUE(cancelled.has(QStringLiteral("Location")));
    EXPECT_TRUE(cancelled.attribute(QStringLiteral("Location")).isEmpty());
}

TEST_F(PickerRequests, AddToSelectedRefusesDuplicatesAndBadLocations) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    const QString location = steel->DefaultLocation();
    ASSERT_FALSE(location.isEmpty());
    // The favourites as the window keeps them: their mode 1 refuses a second entry of one object.
    std::vector<std::pair<QString, int>> added;
    std::set<QString> present;
    // The slot returns nothing, so the SelReference created here is the trace an accepted entry
    // leaves in the object space. A refused one leaves before that point, yet is already recorded
    // in added.
    ClientServices().AddToFavorites = [&](const QString& text, int flags, QWidget*) {
        added.emplace_back(text, flags);
        if (flags == 1 && present.count(text))
            return;
        present.insert(text);
        auto* reference = System().create(QStringLiteral("SelReference"));
        (void)reference;
    };
    // The order of the rows matters. The first two calls come with flags 0 and are both accepted,
    // which leaves the location in present; the third comes with flags 1, finds it there and must
    // answer 5.
    const struct {
        const char* duplicates; // none: left out
        int code;
    } cases[] = {{nullptr, 0}, {"1", 0}, {"0", 5}};
    for (const auto& c : cases) {
        // The attribute is left out altogether for the first row, because that row tests the
        // default and not an empty value.
        std::vector<Attr> attributes{{"Location", location}};
        if (c.duplicates)
            attributes.push_back({"duplicates", c.duplicates});
        const Reply r = Run(QStringLiteral("AddToSelected"), attributes);
        EXPECT_EQ(r.code, c.code) << (c.duplicates ? c.duplicates : "-") << r.message.toStdString();
        if (c.code == 5) {
            EXPECT_EQ(r.message, Q("Дубликаты недопустимы."));
        }
    }
    // The refused third request counts too: it does reach the favourites, and the refusal happens
    // there.
    EXPECT_EQ(added.size(), 3u);
    EXPECT_EQ(added.front().second, 0) << "duplicates defaults to allowing a second entry";
    EXPECT_EQ(added.back().second, 1) << "duplicates 0 asks the favourites to refuse one";
    // Forgets the three calls above, so that the final check sees only those caused by bad
    // locations.
    added.clear();
    for (const char* bad : {"", "nonsense", "M:V00000000000000000000000000000000"}) {
        const Reply r = Run(QStringLiteral("AddToSelected"), {{"Location", bad}});
        EXPECT_EQ(r.code, 4) << bad << ": " << r.message.toStdString();
    }
    EXPECT_TRUE(added.empty()) << "nothing reaches the favourites";
}

TEST_F(PickerRequests, SelectCoatingWithoutItsWindow) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    // The assignment at the location, written as an object of the reply.
    TCoatingEx* assignment = Assignment();
    ASSERT_NE(assignment, nullptr);
    // Taken from the assignment itself; the location of its material or of its coating kind would
    // answer 114, as the checks further down show.
    const QString at = LocationOf(assignment, lkCoatingEx);
    ASSERT_FALSE(at.isEmpty());
    const Reply found =
        Run(QStringLiteral("SelectCoating"), {{"Location", at}, {"ShowDialog", "0"}, {"Client", "1"}});
    EXPECT_EQ(found.code, 0) << found.message.toStdString();
    ASSERT_EQ(found.response->objects()->count(), 1);
    EXPECT_EQ(found.response->objects()->item(0)->classId(), Q("CoatingEx"));
    EXPECT_EQ(found.response->objects()->item(0)->objectId(), ObjectIDOf(assignment));
    // The coating kind itself is no assignment.
    EXPECT_EQ(Run(QStringLiteral("SelectCoating"),
                  {{"Location", LocationOf(assignment->GetRightMember(), lkCoatings)},
                   {"ShowDialog", "0"},
                   {"Client", "1"}})
                  .code,
              114);

    // A location of a material is no coating assignment.
    const Reply material =
        Run(QStringLiteral("SelectCoating"),
            {{"Location", steel->DefaultLocation()}, {"ShowDialog", "0"}, {"Client", "1"}});
    EXPECT_EQ(material.code, 114);
    EXPECT_EQ(material.message, Q("Объект не найден"));
    EXPECT_EQ(material.response->objects()->count(), 0);
    // Without the window a location is required, so leaving it out gives 114. With the window the
    // same omission simply opens the tool without a start.
    EXPECT_EQ(Run(QStringLiteral("SelectCoating"), {{"ShowDialog", "0"}, {"Client", "1"}}).code, 114);
    // Without the coatings tool in the program there is no picker.
    EXPECT_EQ(Run(QStringLiteral("SelectCoating"), {{"Client", "1"}}).code, 1010);
    // Location is missing here as well, yet the answer is 3 and not 114: the check for Client
    // comes first, even when no window is to be opened.
    EXPECT_EQ(Run(QStringLiteral("SelectCoating"), {{"ShowDialog", "0"}}).code, 3);
}

TEST_F(PickerRequests, SelectCoatingOpensTheCoatingsToolAsPicker) {
    std::vector<TClientServices::TWindowArgs> opened;
    // This first version answers null, which plays a cancelled choice; a second one further down
    // replaces it in the same slot.
    ClientServices().SelectCoating = [&](const TClientServices::TWindowArgs& args) -> osys::Object* {
        opened.push_back(args);
        return nullptr;
    };
    const Reply cancelled = Run(QStringLiteral("SelectCoating"), {{"Client", "1"}});
    EXPECT_EQ(cancelled.code, 0) << cancelled.message.toStdString();
    EXPECT_EQ(cancelled.response->objects()->count(), 0) << "a cancelled choice answers no object";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().start, nullptr);
    // The assignment at the location is the tool's start; what the tool answers is the reply.
    opened.clear();
    TCoatingEx* assignment = Assignment();
    ASSERT_NE(assignment, nullptr);
    // Returns the start it was given, so the object in the reply shows the whole way round:
    // location to assignment, assignment to the tool, and the tool's answer into the reply.
    ClientServices().SelectCoating = [&](const TClientServices::TWindowArgs& args) -> osys::Object* {
        opened.push_back(args);
        return args.start;
    };
    const Reply kept = Run(QStringLiteral("SelectCoating"),
                           {{"Location", LocationOf(assignment, lkCoatingEx)}, {"Client", "1"}});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().start, assignment);
    ASSERT_EQ(kept.response->objects()->count(), 1);
    EXPECT_EQ(kept.response->objects()->item(0)->objectId(), ObjectIDOf(assignment));
    // A location that is no coating assignment opens the tool without a start.
    opened.clear();
    // The same location gives 114 when ShowDialog is "0". With the window it is no error; the tool
    // opens and the user can still choose.
    Run(QStringLiteral("SelectCoating"),
        {{"Location", Find<TMaterial>(Q("Сталь 20"))->DefaultLocation()}, {"Client", "1"}});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().start, nullptr);
}

// Fills no slot itself and relies on TearDown having emptied those used by earlier tests.
TEST_F(PickerRequests, EmptySlotsAnswerNotImplemented) {
    // One set of attributes serves all four topics, so that neither a missing ClassID nor a
    // missing Client can answer before the empty slot does.
    for (const char* topic : {"SelectGroup", "SelectContext", "SelectAdmCategory", "Selected"}) {
        const Reply r = Run(Q(topic), {{"ClassID", "Material"}, {"Client", "1"}});
        EXPECT_EQ(r.code, 1010) << topic;
        EXPECT_EQ(r.message, Q("Not implemented")) << topic;
    }
    // With no attributes at all the window is the default: the answer is 1010, not the empty
    // success that ShowDialog "0" gives.
    EXPECT_EQ(Run(QStringLiteral("SelectProperty"), {}).code, 1010);
    // A valid location is needed, as a bad one has its own answer, 4.
    EXPECT_EQ(Run(QStringLiteral("AddToSelected"),
                  {{"Location", Find<TMaterial>(Q("Сталь 20"))->DefaultLocation()}})
                  .code,
              1010);
}

// ---- the catalogue of requests -------------------------------------------------------------------

TEST_F(PickerRequests, EveryNameOfTheCatalogueIsServedInAnyLetterCase) {
    const auto& catalogue = ComRequestCatalogue();
    // A fixed count: adding or removing a request has to be matched here.
    EXPECT_EQ(catalogue.size(), 43u);
    std::set<QString> names;
    for (const TComRequestCatalogueEntry& entry : catalogue) {
        const QString name = Q(entry.Name);
        // Stored in lower case so that two names differing only in their letters' case fall
        // together and make the set smaller than the catalogue.
        names.insert(name.toLower());
        for (const QString& spelling : {name, name.toLower(), name.toUpper()})
            EXPECT_NE(FindRequestTopic(spelling), nullptr) << spelling.toStdString();
    }
    EXPECT_EQ(names.size(), catalogue.size()) << "no name twice";
    // The loop shows that each catalogue name finds a topic; the equal counts add that no further
    // topics are registered beside them.
    EXPECT_EQ(RequestTopics().Count(), int(catalogue.size())) << "nothing registered outside the catalogue";
    // The two pairs are one class each.
    const auto classOf = [&](const char* name) {
        for (const TComRequestCatalogueEntry& entry : catalogue)
            if (Q(entry.Name) == Q(name))
                return Q(entry.TopicClass);
        return QString();
    };
    EXPECT_EQ(classOf("ObjectDialog"), classOf("ObjectUpdate"));
    EXPECT_EQ(classOf("CreateOrUpdateObjectByXML"), classOf("CreateObjectByXML"));
    // The request name and its class name differ here, so the class cannot be derived from the
    // name.
    EXPECT_EQ(classOf("AddToSelected"), Q("TComRequestAddToFavorites"));
}

TEST_F(PickerRequests, ThePairsGiveTheSameReplies) {
    auto* steel = Find<TMaterial>(Q("Сталь 20"));
    // Both names get exactly the same attributes, and the whole XML of the replies is compared
    // rather than single fields.
    const std::vector<Attr> dialog{{"ClassID", "MeasurementUnit"}, {"ObjectID", Key(steel)}, {"Client", "1"}};
    const Reply a = Run(QStringLiteral("ObjectDialog"), dialog);
    // The text is taken before the second request runs, so the comparison does not depend on the
    // state of the first response afterwards.
    const QString first = a.response->xml();
    const Reply b = Run(QStringLiteral("ObjectUpdate"), dialog);
    EXPECT_EQ(b.response->xml(), first);
    const std::vector<Attr> xml{{"xml", "<newobject><classname>Nothing</classname></newobject>"}};
    const QString created = Run(QStringLiteral("CreateOrUpdateObjectByXML"), xml).response->xml();
    EXPECT_EQ(Run(QStringLiteral("CreateObjectByXML"), xml).response->xml(), created);
}

TEST_F(PickerRequests, TheErrorTableHoldsEveryCodeAndMessage) {
    // Pairs rather than a map by code, because 5 and 109 each have two messages. The "%s" marks
    // are part of the stored text, as the table holds the messages before their values are filled
    // in.
    const std::set<std::pair<int, QString>> expected = {
        {2, Q("Объект класса \"%s\" с идентификатором \"%s\" не существует")},
        {3, Q("%s. Отсутствует атрибут \"%s\"")},
        {4, Q("%s. \"%s\" - недопустимое значение атрибута \"%s\"")},
        {5, Q("\"%s\". Дубликаты недопустимы.")},
        {5, Q("Дубликаты недопустимы.")},
        {6, Q("Отсутствует документ на ТУ.")},
        {8, Q("Отсутствует сопоставленный объект")},
        {100, Q("\"%s\" уже существует.")},
        {102, Q("Материал или экземпляр сортамента с кодом \"%s\" уже присутствует в справочнике.")},
        {106, Q("Невозможно удалить объект.")},
        {109, Q("\"%s\" недопустимое имя класса.")},
        {109, Q("Класс \"%s\" не существует.")},
        {113, Q("Ошибка при выгрузке Bitmap.\"%s\"")},
        {114, Q("Объект не найден")},
        {333, Q("Недопустимый тип!")},
        {1001, Q("Ошибка OCL Expression \"%s\"")},
        {1003, Q("Несовместимый тип родительской группы.")},
        {1004, Q("Дубликаты кодов недопустимы.")},
        {1005, Q("Не определены материалы для изготовления сортамента.")},
        {1006, Q("Не определен типоразмер.")},
        {1010, Q("Not implemented")},
    };
    std::set<std::pair<int, QString>> table;
    // Copied into a set of the same shape, which lets the two be compared in both directions:
    // expected rows missing from the table, then table rows that are not expected.
    for (const TComRequestError& row : ComRequestErrors())
        table.insert({row.Code, row.Message});
    for (const auto& row : expected)
        EXPECT_TRUE(table.count(row)) << row.first << " " << row.second.toStdString();
    // Beyond the catalogue's rows: the frame's own (1, 7, 1020, 1021, 1022) and the XML import's (120, 121,
    // 1000).
    for (const auto& [code, message] : table)
        if (!expected.count({code, message})) {
            // Extra rows are judged by code alone, so the wording of these eight is free. A
            // changed or second message for a listed code fails here: a new text under 4 is not in
            // expected, and 4 is not among the exceptions.
            EXPECT_TRUE(code == 1 || code == 7 || code == 1020 || code == 1021 || code == 1022 ||
                        code == 120 || code == 121 || code == 1000)
                << code << " " << message.toStdString();
        }
}

} // namespace
