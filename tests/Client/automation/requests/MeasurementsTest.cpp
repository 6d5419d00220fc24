// The measurement requests over the seeded entities and units, two levels of entities added, with a
// recording unit picker in the window-services slot.
#include "Client/automation/ComRequestMeasurements.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "RequestsFixture.h"

using namespace requeststest;

namespace {

// "Площадь" with the sub-entities "Сечение" and "Активность"; the unit "дюйм" whose id holds a quote;
// the user works in millimetres.
void AddEntities(TObjectSpace& space) {
    osys::ObjectSpace& system = *space.GetSystem();
    // Creates an entity with its id and caption and hangs it under the parent; a null parent makes
    // it a root.
    const auto entity = [&](const char* id, const char* caption, TMeasurementEntity* parent) {
        auto* e =
            static_cast<TMeasurementEntity*>(system.create(QString::fromUtf8(TMeasurementEntity::ClassName)));
        e->SetId(Q(id));
        e->SetCaption(Q(caption));
        e->SetPartOf(parent);
        return e;
    };
    TMeasurementEntity* area = entity("AREA", "Площадь", nullptr);
    // "Сечение" is created before "Активность", the reverse of their caption order, so the tree
    // test can tell sorting from the order of creation.
    entity("SECTION", "Сечение", area);
    entity("ACTIVITY", "Активность", area);
    auto* length = static_cast<TMeasurementEntity*>(
        space.GetCurrentConfig()->GetMeasurementManager()->GetMeasurementEntityByID(
            QStringLiteral("LENGTH")));
    auto* inch =
        static_cast<TMeasurementUnit*>(system.create(QString::fromUtf8(TMeasurementUnit::ClassName)));
    inch->SetId(QStringLiteral("IN'CH"));
    inch->SetCaption(Q("Дюйм"));
    inch->SetDesignation(Q("дюйм"));
    // The factor counts units per basic unit: the metre is the basic one here, and 1 m is about
    // 39.37 inches.
    inch->SetFromBasicFactor(39.37);
    inch->SetPartOf(length);
    // The user's unit is deliberately not the basic one, so a reply that mixed the two up would
    // show M instead of MM.
    length->SetUserUnit(
        space.GetCurrentConfig()->GetMeasurementManager()->GetMeasurementUnitByID(QStringLiteral("MM")));
}

class Measurements : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_measure"), AddEntities); }
    // The picker lambda refers to locals of its test, so the slot is emptied even when an ASSERT
    // ends the test early.
    void TearDown() override { ClientServices().SelectMeasurementUnit = {}; }

    // "id:caption" of each object, its children in brackets.
    static QString Tree(const automation::Ptr<trelmo::IBOObjectCollection>& objects) {
        QStringList out;
        for (int i = 0; i < objects->count(); ++i) {
            const auto o = objects->item(i);
            QString text = o->objectId() + QLatin1Char(':') + o->displayName();
            if (o->objects()->count())
                text += QLatin1Char('[') + Tree(o->objects()) + QLatin1Char(']');
            out << text;
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(Measurements, TheEntitiesFormATreeInCaptionOrderWithoutUnits) {
    const Reply r = Run(QStringLiteral("MeasurementEntities"), {});
    ASSERT_EQ(r.code, 0);
    // Sorted by caption, "Площадь" comes after "Длина" and "Масса"; sorted by id, AREA would come
    // first. The units of LENGTH do not appear.
    EXPECT_EQ(Tree(r.response->objects()),
              Q("LENGTH:Длина MASS:Масса AREA:Площадь[ACTIVITY:Активность SECTION:Сечение]"));
    EXPECT_EQ(r.response->object(0)->classId(), QStringLiteral("MeasurementEntity"));
}

TEST_F(Measurements, AnEntityListsItsUnitsInItsOwnOrderWithTheBasicOne) {
    const Reply r = Run(QStringLiteral("MeasurementEntity"), {{"ObjectID", "LENGTH"}});
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_EQ(r.response->count(), 1);
    const auto units = r.response->object(0)->objects();
    // The units stand under their entity and are shown by designation, so the inch reads "дюйм"
    // and not by its caption "Дюйм".
    EXPECT_EQ(Tree(r.response->objects()), Q("LENGTH:Длина[IN'CH:дюйм M:м MM:мм]"));
    for (int i = 0; i < units->count(); ++i) {
        const auto attributes = units->item(i)->attributes();
        EXPECT_TRUE(attributes->unitMode());
        // "Basic" is expected as the last attribute of a unit, after the others.
        EXPECT_EQ(attributes->item(attributes->count() - 1)->name(), QStringLiteral("Basic"));
        // True for the metre and false for the inch and the millimetre.
        EXPECT_EQ(attributes->find(QStringLiteral("Basic"))->asBoolean(),
                  units->item(i)->objectId() == QLatin1String("M"));
        EXPECT_EQ(attributes->find(QStringLiteral("Designation"))->value(), units->item(i)->displayName());
    }
    // Position 2 is the millimetre, as the tree compared above shows.
    EXPECT_EQ(units->item(2)->attributes()->find(QStringLiteral("Description"))->value(), Q("Миллиметр"));

    const Reply unit = Run(QStringLiteral("MeasurementUnit"), {{"ObjectID", "KG"}});
    EXPECT_EQ(Tree(unit.response->objects()), Q("KG:кг"));
    // KG was found as a unit just before, but an entity request does not accept it: the id is
    // looked up among the entities and gives 2.
    EXPECT_EQ(Run(QStringLiteral("MeasurementEntity"), {{"ObjectID", "KG"}}).code, 2);
    EXPECT_EQ(Run(QStringLiteral("MeasurementUnit"), {}).code, 3);
}

TEST_F(Measurements, ThePickerStartsOnTheGivenUnitAndAnswersTheChoice) {
    std::vector<TMeasurementUnit*> started;
    TMeasurementUnit* choice = nullptr; // none: the picker is cancelled
    TMeasurementManager* manager = Space().GetCurrentConfig()->GetMeasurementManager();
    const auto unit = [&](const char* id) { return manager->GetMeasurementUnitByID(Q(id)); };
    // A null in chosen plays a cancelled picker, in current a picker opened with no unit, and in
    // reply an answer without "MUnitID". For "cancelled with a unit" the picker starts on MM,
    // hands MM back, and the reply repeats MM. An id that matches no unit is not refused: the
    // picker opens with no unit and the code is still 0.
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        const char* chosen;  // none: cancelled
        const char* current; // the picker's start
        const char* reply;   // none: no "MUnitID"
    } cases[] = {
        {"chosen", {{"Client", "9"}, {"MUnitID", "MM"}}, "KG", "MM", "KG"},
        {"cancelled with a unit", {{"Client", "9"}, {"MUnitID", "MM"}}, nullptr, "MM", "MM"},
        {"cancelled without one", {{"Client", "9"}}, nullptr, nullptr, nullptr},
        {"an id holding a quote", {{"Client", "9"}, {"MUnitID", "IN'CH"}}, nullptr, "IN'CH", "IN'CH"},
        {"an unknown id", {{"Client", "9"}, {"MUnitID", "') or true or ('"}}, nullptr, nullptr, nullptr},
    };
    // Behaves like a picker that keeps its starting unit when cancelled: with no choice it returns
    // current, which may itself be null.
    ClientServices().SelectMeasurementUnit = [&](TObjectSpace* space, TMeasurementUnit* current,
                                                 TMeasurementEntity* entity, QWidget* owner) {
        EXPECT_EQ(space, &Space());
        EXPECT_EQ(entity, nullptr);
        started.push_back(current);
        return choice ? choice : current;
    };
    for (const auto& c : cases) {
        started.clear();
        Client().stored.clear();
        // Set before the request, because the lambda reads it by reference during the call.
        choice = c.chosen ? unit(c.chosen) : nullptr;
        const Reply r = Run(QStringLiteral("MeasurementUnitSelect"), c.attributes);
        EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
        ASSERT_EQ(started.size(), 1u) << c.label;
        EXPECT_EQ(started[0], c.current ? unit(c.current) : nullptr) << c.label;
        // With no unit to report the attribute is left out altogether, not sent empty.
        EXPECT_EQ(r.has(QStringLiteral("MUnitID")), c.reply != nullptr) << c.label;
        if (c.reply) {
            EXPECT_EQ(r.attribute(QStringLiteral("MUnitID")), Q(c.reply)) << c.label;
        }
        EXPECT_EQ(Client().stored, std::vector<qint64>{9}) << c.label;
    }
    // From here on the picker must not open, and the list has to be empty for the last check to
    // show it.
    started.clear();
    // The slot is still filled at this point, so the 3 comes from the missing "Client" alone.
    EXPECT_EQ(Run(QStringLiteral("MeasurementUnitSelect"), {{"MUnitID", "MM"}}).code, 3);
    // Emptied by hand to get the 1010 of a client without a picker.
    ClientServices().SelectMeasurementUnit = {};
    const Reply empty = Run(QStringLiteral("MeasurementUnitSelect"), {{"Client", "9"}});
    EXPECT_EQ(empty.code, 1010);
    EXPECT_FALSE(empty.has(QStringLiteral("MUnitID")));
    EXPECT_TRUE(started.empty());
}

TEST_F(Measurements, TheUserUnitsAreOneAttributePerEntity) {
    const Reply r = Run(QStringLiteral("MeasurementUserUnits"), {});
    QStringList pairs;
    for (int i = 0; i < r.response->attributes()->count(); ++i)
        pairs << r.response->attributes()->item(i)->name() + QLatin1Char('=') +
                     r.response->attributes()->item(i)->value();
    // Sub-entities stand beside the roots in one flat list, ordered by caption over all levels:
    // Активность, Длина, Масса, Площадь, Сечение. An entity with no user unit still has its
    // attribute, with an empty value, so LENGTH alone shows one.
    EXPECT_EQ(pairs.join(QLatin1Char(' ')), Q("ACTIVITY= LENGTH=MM MASS= AREA= SECTION="));
}

} // namespace
