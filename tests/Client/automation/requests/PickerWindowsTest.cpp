// The pickers an automation client opens, as the program has them: the real windows registered as the
// program's start registers them, over a session's catalogue window on a seeded catalogue, each driven
// once it shows (a choice, a cancel); the reply is what the client reads.
#include "Client/automation/ComRequestTools.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/ui/LayerSlots.h"
#include "RequestsFixture.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CategoryContent.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

using namespace requeststest;

namespace {

// Runs automation requests through an evaluator tied to a catalogue window, and acts on the picker
// a request opens while that request is still waiting. SetUp registers services, windows and
// topics, opens the window on the fixture's own file, and only then builds the evaluator from the
// client and the space. A test hands RunWith a callback that clicks in the dialog, then checks the
// reply's code and contents. Tests find or make their objects in the same system space, so
// expected ids and names come from those objects.
class PickerWindowRequests : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        // The program's start, beyond the harness's tools and favourites.
        InstallLocationServices();
        InstallLayerSlots();
        RegisterContextWindows();
        RegisterPropDefManager();
        RegisterComRequestTopics();
        // A fatal failure here ends SetUp before the evaluator is built; GoogleTest then skips the
        // test body but still calls TearDown.
        ASSERT_NE(OpenWindow(file.connectionString()), nullptr);
        client.catalogueWindow = form;
        evaluator = std::make_unique<TComRequestEvaluator>(&client, space);
    }
    void TearDown() override {
        // The evaluator was given the client's address and the space, so it goes before the base
        // class takes the window down.
        evaluator.reset();
        if (TfrmFavorites* favorites = FavoritesOfClient(form))
            favorites->hide();
        // The category window, if one was opened, has to be deleted here; with none, this deletes
        // a null pointer, which does nothing.
        delete ExistingAdminCategoryWindow();
        CatalogueWindowTest::TearDown();
    }

    osys::ObjectSpace& System() { return *space->GetSystem(); }
    // Scans the extent for the first live object with exactly this name. Objects marked deleted
    // can still be in the extent, hence the check. Returns null when nothing matches, so callers
    // assert on the result.
    template <class T> T* Named(const char* name) {
        for (T* o : extentOf<T>(System()))
            if (!o->isDeleted() && o->GetName() == Q(name))
                return o;
        return nullptr;
    }
    // Creates the object by its class name, which is what makes the cast to T valid. Nothing is
    // saved here: a test that needs the object in the file saves it itself.
    template <class T> T* Make(const char* name, TAbsTreeNode* partOf = nullptr) {
        auto* o = static_cast<T*>(System().create(QString::fromUtf8(T::ClassName)));
        o->SetName(Q(name));
        if (partOf)
            o->SetPartOf(partOf);
        return o;
    }
    // The key form the tests send as ObjectID: an object with id 42 gives "P42".
    static QString Key(osys::Object* o) { return QStringLiteral("P%1").arg(o->id()); }

    // The request with its picker driven by the act once it shows; the act must have run.
    Reply RunWith(const QString& topic, const std::vector<Attr>& attributes,
                  std::function<void(QDialog*)> act) {
        bool ran = false;
        // Armed before the request runs, because RunRequest comes back only after the dialog has
        // closed. The flag stays false if no dialog appears, and the check below then names the
        // topic.
        WhenModal(std::move(act), &ran);
        const Reply r = RunRequest(*evaluator, topic, attributes);
        EXPECT_TRUE(ran) << topic.toStdString() << ": no window showed";
        return r;
    }
    // Counts the live favourites entries. Tests compare the count before and after a request, so
    // entries already there do not matter.
    int References() {
        int count = 0;
        for (TSelReference* r : extentOf<TSelReference>(System()))
            count += r->isDeleted() ? 0 : 1;
        return count;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    RecordingClient client;
    // Declared after the client, so it is also destroyed before the client it points to.
    std::unique_ptr<TComRequestEvaluator> evaluator;
};

TEST_F(PickerWindowRequests, SelectContextAnswersTheChosenOrTheCurrentContext) {
    auto* conditions = Make<TContextGroup>("Условия");
    auto* water = Make<TContext>("Вода", conditions);
    auto* air = Make<TContext>("Воздух", conditions);
    space->SystemPersistence()->save();
    const auto choose = [&](osys::Object* context) {
        // The context is captured by value, since the callback runs long after the call to choose
        // has returned.
        return [context](QDialog* d) {
            auto* w = qobject_cast<TfrmSelectContext*>(d);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->Locate(context));
            // A click on a disabled button does nothing, so the button states are brought up to
            // date with the new selection first.
            w->UpdateActions();
            w->btnSelect->click();
        };
    };
    const auto cancel = [](QDialog* d) { qobject_cast<TfrmSelectContext*>(d)->btnClose->click(); };
    // The choice wins over the current context: with water sent and air picked, the answer is air.
    // A cancel falls back to what was sent, so water comes back; with nothing sent, the reply
    // carries neither attribute.
    const struct {
        const char* label;
        osys::Object* current;
        std::function<void(QDialog*)> act;
        osys::Object* answer; // none: no reply attributes
    } cases[] = {
        {"chosen", nullptr, choose(air), air},
        {"chosen over the current", water, choose(air), air},
        {"cancelled with a current", water, cancel, water},
        {"cancelled", nullptr, cancel, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<Attr> attributes{{"Client", "7"}};
        if (c.current)
            attributes.push_back({"ObjectID", Key(c.current)});
        const Reply r = RunWith(QStringLiteral("SelectContext"), attributes, c.act);
        EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
        if (c.answer) {
            EXPECT_EQ(r.attribute(QStringLiteral("ObjectID")), ObjectIDOf(c.answer)) << c.label;
            EXPECT_EQ(r.attribute(QStringLiteral("Name")), NameOf(c.answer)) << c.label;
        } else {
            // Cancelling is no error: the code is still 0, and only the absence of the attributes
            // tells the client that nothing was chosen.
            EXPECT_FALSE(r.has(QStringLiteral("ObjectID"))) << c.label;
            EXPECT_FALSE(r.has(QStringLiteral("Name"))) << c.label;
        }
    }
}

TEST_F(PickerWindowRequests, SelectPropertyWithTheDefinitionCatalogue) {
    auto* diameter = Named<TPropDef>("Диаметр");
    ASSERT_NE(diameter, nullptr);
    const auto chooseDiameter = [&](QDialog* d) {
        auto* w = qobject_cast<TfrmPropDefManager*>(d);
        ASSERT_NE(w, nullptr);
        w->LocatePropDef(diameter);
        w->btnOK->click();
    };
    const Reply chosen = RunWith(QStringLiteral("SelectProperty"), {{"Client", "3"}}, chooseDiameter);
    EXPECT_EQ(chosen.code, 0) << chosen.message.toStdString();
    EXPECT_EQ(chosen.attribute(QStringLiteral("ObjectID")), diameter->GetObjectID());
    EXPECT_EQ(chosen.attribute(QStringLiteral("Name")), Q("Диаметр"));
    // The property type travels as its number written in decimal text.
    EXPECT_EQ(chosen.attribute(QStringLiteral("PropType")), QString::number(diameter->GetPropType()));

    // Cancelled, also with a current definition: nothing, not the current one.
    for (const bool withCurrent : {false, true}) {
        // Sending the current definition as well separates this picker from SelectContext, where a
        // cancel answers the object that was sent.
        std::vector<Attr> attributes{{"ShowDialog", "1"}};
        if (withCurrent)
            attributes.push_back({"ObjectID", Key(diameter)});
        const Reply r = RunWith(QStringLiteral("SelectProperty"), attributes,
                                [](QDialog* d) { qobject_cast<TfrmPropDefManager*>(d)->btnExit->click(); });
        EXPECT_EQ(r.code, 0) << withCurrent;
        EXPECT_FALSE(r.has(QStringLiteral("ObjectID"))) << withCurrent;
        EXPECT_FALSE(r.has(QStringLiteral("PropType"))) << withCurrent;
    }
}

TEST_F(PickerWindowRequests, SelectAdmCategoryAnswersOneObjectOrNone) {
    const testsupport::CategoryContent c = testsupport::CategoryContent::Build(System());
    // In the file, as the categories a user picks from are: a client is handed nothing else.
    testsupport::SaveAsMade(*space->SystemPersistence());
    // Both runs select the same element and differ only in the button, so the cancelled run shows
    // that a selection alone is not handed over.
    const auto select = [](TAdmElement* element, bool ok) {
        return [element, ok](QDialog* d) {
            auto* w = qobject_cast<TfrmAdminCategoryAll*>(d);
            ASSERT_NE(w, nullptr);
            w->Tree->setCurrentItem(CategoryTreeItem(w->Tree, element));
            w->UpdateActions();
            (ok ? w->btnOK : w->btnCancel)->click();
        };
    };
    const Reply chosen = RunWith(QStringLiteral("SelectAdmCategory"), {}, select(c.copper, true));
    EXPECT_EQ(chosen.code, 0) << chosen.message.toStdString();
    // This topic answers with objects in the reply instead of attributes. The count is asserted
    // because item 0 is read next.
    ASSERT_EQ(chosen.response->objects()->count(), 1);
    EXPECT_EQ(chosen.response->objects()->item(0)->displayName(), Q("Медные"));
    EXPECT_EQ(chosen.response->objects()->item(0)->classId(), Q("AdmCategory"));
    EXPECT_EQ(chosen.response->objects()->item(0)->objectId(), ObjectIDOf(c.copper));

    const Reply cancelled = RunWith(QStringLiteral("SelectAdmCategory"), {}, select(c.copper, false));
    EXPECT_EQ(cancelled.code, 0);
    EXPECT_EQ(cancelled.response->objects()->count(), 0);
}

TEST_F(PickerWindowRequests, SelectedAndAddToSelectedUseTheSessionsFavourites) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    const QString location = steel->DefaultLocation();
    TfrmFavorites* favorites = FavoritesOfClient(form);
    ASSERT_NE(favorites, nullptr);

    // Added through the request: a second entry of the object only while duplicates are allowed.
    const struct {
        // The rows run in order on the same favourites and build on each other. The first adds an
        // entry, "0" is then refused with code 5, "1" adds a second entry, and "0" is refused
        // again.
        const char* duplicates; // none: left out
        int code, added;
    } adds[] = {{nullptr, 0, 1}, {"0", 5, 0}, {"1", 0, 1}, {"0", 5, 0}};
    for (const auto& a : adds) {
        std::vector<Attr> attributes{{"Location", location}};
        if (a.duplicates)
            attributes.push_back({"duplicates", a.duplicates});
        const int before = References();
        const Reply r = RunRequest(*evaluator, QStringLiteral("AddToSelected"), attributes);
        const char* label = a.duplicates ? a.duplicates : "-";
        EXPECT_EQ(r.code, a.code) << label << ": " << r.message.toStdString();
        EXPECT_EQ(References() - before, a.added) << label;
    }
    // A location that cannot be resolved has its own code, 4, apart from the 5 for a duplicate.
    const Reply bad = RunRequest(*evaluator, QStringLiteral("AddToSelected"), {{"Location", "nonsense"}});
    EXPECT_EQ(bad.code, 4);

    // Picked through the request: the entry's location text, or an empty one when closed.
    TSelReference* entry = nullptr;
    // Two entries of the object exist by now and the loop keeps the last one; the reply is
    // compared with that entry's own name.
    for (TSelReference* r : extentOf<TSelReference>(System()))
        if (!r->isDeleted() && r->GetRefObject() == steel)
            entry = r;
    ASSERT_NE(entry, nullptr);
    const Reply picked = RunWith(QStringLiteral("Selected"), {{"Client", "11"}}, [&](QDialog* d) {
        auto* picker = qobject_cast<TfrmFavorites*>(d);
        ASSERT_NE(picker, nullptr);
        picker->SelectElement(entry);
        picker->UpdateActions();
        // Triggering a disabled action does nothing and would leave the dialog open, so its state
        // is checked first.
        ASSERT_TRUE(picker->Action(QStringLiteral("ActionSelect"))->isEnabled());
        picker->Action(QStringLiteral("ActionSelect"))->trigger();
    });
    EXPECT_EQ(picked.code, 0) << picked.message.toStdString();
    EXPECT_EQ(picked.attribute(QStringLiteral("Location")), entry->GetName());
    // The list is never cleared in this test, so a single 11 also shows that the earlier
    // AddToSelected requests, sent without "Client", stored nothing.
    EXPECT_EQ(client.stored, std::vector<qint64>{11});
    const Reply closed =
        RunWith(QStringLiteral("Selected"), {{"Client", "11"}}, [](QDialog* d) { d->close(); });
    // Unlike a cancelled SelectContext, a closed picker still sends the attribute, with empty
    // text.
    EXPECT_TRUE(closed.has(QStringLiteral("Location")));
    EXPECT_TRUE(closed.attribute(QStringLiteral("Location")).isEmpty());
}

} // namespace
