// The program's catalogue window in edit mode, over a copy of the demo catalogue, with automation clients
// connected in process through the connection's class factory, as the bus server makes them: a window the
// user opens after a client's request serves the desktop, whatever the client does later, leaving
// included.
#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/search/windows/qorSearchForm.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/objectsystem/qtmodels/IdListModel.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/WizardRun.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

using automation::Ptr;
using trelmo::ITrelmoProvider;

namespace {

class ClientSessionsTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
        RegisterComRequestTopics();
        RegisterComClientClass();
        QString error;
        ASSERT_TRUE(EnsureAutomationAccessKey(&error)) << error.toStdString();
        key_ = ReadAutomationAccessKey();
    }
    void TearDown() override {
        if (TfrmQorSearch* w = TfrmQorSearch::DesktopWindow())
            w->close();
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
        ProgramWindowTest::TearDown();
    }

    // A client connected and unlocked for requests and selections.
    Ptr<ITrelmoProvider> Connect() {
        Ptr<ITrelmoProvider> p = automation::createObject<ITrelmoProvider>(TCOMClient::ProgID);
        EXPECT_TRUE(p);
        QString location = key_;
        bool result = true;
        if (p)
            p->Select(false, location, TCOMClient::ckSelect | TCOMClient::ckRequest, result);
        return p;
    }
    // A request of the client that reads the catalogue: the call runs in the client's session.
    static void Request(const Ptr<ITrelmoProvider>& p) {
        Ptr<trelmo::IBORequest> request;
        p->GetRequest(request);
        request->setTopic(QStringLiteral("Properties"));
        request->attributes()->add(QStringLiteral("Action"), QStringLiteral("get"));
        request->attributes()->add(QStringLiteral("ClassID"), QStringLiteral("Material"));
        request->attributes()->add(QStringLiteral("ObjectID"),
                                   QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54"));
        EXPECT_EQ(p->Execute(), automation::hr::Ok);
        Ptr<trelmo::IBOResponse> response;
        p->GetResponse(response);
        EXPECT_FALSE(response->attributes()->exists(QStringLiteral("errorcode")))
            << response->xml().toStdString();
    }
    // The objects the favourites of a session's catalogue window hold (the desktop's by default).
    std::vector<osys::Object*> Favourites(QWidget* catalogueWindow = nullptr) {
        std::vector<osys::Object*> held;
        TfrmFavorites* favorites = FavoritesOfClient(catalogueWindow ? catalogueWindow : form);
        if (!favorites)
            return held;
        for (TSelElement* e : favorites->Root()->GetParts())
            if (auto* reference = dynamic_cast<TSelReference*>(e))
                held.push_back(reference->GetRefObject());
        return held;
    }

    QString key_;
};

// The user's search window, opened after a client's request while the client is connected: the client
// leaves, and "Найти", a result and "Включить в избранное" put the result into the desktop's favourites.
TEST_F(ClientSessionsTest, TheSearchWindowOpenedAfterAClientsRequestServesTheDesktopOnceTheClientLeft) {
    ASSERT_NE(EmptyFavouritesRoot(), nullptr);
    Ptr<ITrelmoProvider> client = Connect();
    ASSERT_TRUE(client);
    Request(client);

    // Сервис › Поиск.
    A("ActionSearch")->trigger();
    QCoreApplication::processEvents();
    TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());

    client = nullptr; // the client goes
    QCoreApplication::processEvents();

    w->SelectKind(1);
    w->ActionSearch->trigger();
    ASSERT_GT(w->Search->Result().Count(), 0);
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    const int row = w->IdModel()->rowOf(steel);
    ASSERT_GE(row, 0);
    QTest::mouseClick(w->tvResultIDs->viewport(), Qt::LeftButton, {},
                      w->tvResultIDs->visualRect(w->IdModel()->index(row, 1)).center());
    w->UpdateActions();
    ASSERT_EQ(w->CurrentObject(), steel);
    ASSERT_TRUE(w->ActionAddToFavorites->isEnabled());
    w->ActionAddToFavorites->trigger();
    EXPECT_EQ(Favourites(), std::vector<osys::Object*>{steel});
}

// The other windows that add to the favourites, each opened by its desktop command after a client's
// request; the client leaves while the window is open and the window adds through the favourites service
// as its command does.
TEST_F(ClientSessionsTest, EveryDesktopWindowThatAddsToTheFavouritesServesTheDesktopOnceTheClientLeft) {
    const char* commands[] = {"ActionComposites", "ActionPropDefManager", "ActionAbilityEditor"};
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        ASSERT_NE(EmptyFavouritesRoot(), nullptr);
        ShowInTree(steel);
        Ptr<ITrelmoProvider> client = Connect();
        ASSERT_TRUE(client);
        Request(client);
        QAction* action = A(command);
        form->UpdateCommands();
        ASSERT_TRUE(action->isEnabled());
        bool added = false;
        const auto use = [&](QWidget* window) {
            client = nullptr;
            QCoreApplication::processEvents();
            ClientServices().AddToFavorites(GetObjectLocationText(steel), 2, window);
            added = true;
        };
        QWidgetList before;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                before << top;
        const bool modal = testsupport::WhenModalWhile(
            [](QDialog*) { return true; }, [&](QDialog* d) { use(d); }, [action] { action->trigger(); });
        if (!modal) {
            QWidget* window = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && !before.contains(top))
                    window = top;
            ASSERT_NE(window, nullptr) << "no window opened";
            use(window);
            window->close();
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(added);
        EXPECT_EQ(Favourites(), std::vector<osys::Object*>{steel});
    }
}

// "Включить в избранное" in the search window of a client's request adds the chosen result to the
// favourites of the client's session, as the client's own AddToSelected does; before, the command was
// enabled and did nothing.
TEST_F(ClientSessionsTest, AClientsSearchWindowAddsToTheFavouritesOfTheClientsSession) {
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    Ptr<ITrelmoProvider> client = Connect();
    ASSERT_TRUE(client);
    bool used = false;
    const bool shown = testsupport::WhenModalWhile(
        [](QDialog* d) { return qobject_cast<TfrmQorSearch*>(d) != nullptr; },
        [&](QDialog* d) {
            auto* w = static_cast<TfrmQorSearch*>(d);
            QCoreApplication::processEvents();
            const int row = w->IdModel()->rowOf(steel);
            ASSERT_GE(row, 0);
            QTest::mouseClick(w->tvResultIDs->viewport(), Qt::LeftButton, {},
                              w->tvResultIDs->visualRect(w->IdModel()->index(row, 1)).center());
            w->UpdateActions();
            ASSERT_EQ(w->CurrentObject(), steel);
            ASSERT_TRUE(w->ActionAddToFavorites->isEnabled());
            w->ActionAddToFavorites->trigger();
            used = true;
            d->reject();
        },
        [&] {
            Ptr<trelmo::IBORequest> request;
            client->GetRequest(request);
            request->setTopic(QStringLiteral("Search"));
            for (const auto& [name, value] : {std::pair{"ShowDialog", "1"}, std::pair{"Client", "0"},
                                              std::pair{"SearchType", "5"}, std::pair{"SearchContext", "0"}})
                request->attributes()->add(QString::fromLatin1(name), QString::fromLatin1(value));
            EXPECT_EQ(client->Execute(), automation::hr::Ok);
        });
    ASSERT_TRUE(shown && used) << "the client's search window never showed";
    QWidget* clientWindow = dynamic_cast<TCOMClient*>(client.get())->SessionForm();
    ASSERT_NE(clientWindow, nullptr) << "the client's session has no catalogue window";
    const std::vector<osys::Object*> held = Favourites(clientWindow);
    EXPECT_NE(std::find(held.begin(), held.end(), steel), held.end()) << "nothing was added";
}

// A window kept between showings, made for a client's request (the coatings picker), then opened by the
// user from the desktop once the client has gone: it serves the desktop and adds to its favourites.
TEST_F(ClientSessionsTest, AKeptWindowFirstMadeForAClientServesTheDesktopWhenTheUserOpensIt) {
    ASSERT_NE(EmptyFavouritesRoot(), nullptr);
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    Ptr<ITrelmoProvider> client = Connect();
    ASSERT_TRUE(client);
    bool picked = false;
    const bool shown = testsupport::WhenModalWhile([](QDialog*) { return true; },
                                                   [&](QDialog* d) {
                                                       picked = true;
                                                       d->reject();
                                                   },
                                                   [&] {
                                                       Ptr<trelmo::IBORequest> request;
                                                       client->GetRequest(request);
                                                       request->setTopic(QStringLiteral("SelectCoating"));
                                                       request->attributes()->add(QStringLiteral("Client"),
                                                                                  QStringLiteral("0"));
                                                       EXPECT_EQ(client->Execute(), automation::hr::Ok);
                                                   });
    ASSERT_TRUE(shown && picked) << "the client's coatings picker never showed";
    client = nullptr;
    QCoreApplication::processEvents();

    ShowInTree(steel);
    QAction* action = A("ActionCoating");
    ASSERT_TRUE(action->isEnabled());
    bool used = false;
    EXPECT_TRUE(testsupport::WhenModalWhile([](QDialog*) { return true; },
                                            [&](QDialog* d) {
                                                ClientServices().AddToFavorites(GetObjectLocationText(steel),
                                                                                2, d);
                                                used = true;
                                            },
                                            [action] { action->trigger(); }));
    ASSERT_TRUE(used);
    EXPECT_EQ(Favourites(), std::vector<osys::Object*>{steel});
}

// A client's selection while the user's wizard, opened after that client's request, is open: the
// wizard is the desktop's, so the selection is refused and the desktop stays shown with its wizard;
// nothing hides it behind a picker the wizard blocks.
TEST_F(ClientSessionsTest, AClientsSelectionDuringTheUsersWizardIsRefusedAndTheDesktopStays) {
    Ptr<ITrelmoProvider> client = Connect();
    ASSERT_TRUE(client);
    Request(client);
    ShowInTree(Named<TMaterialGroup>("Пластмассы"));
    bool shown = false;
    bool selected = true;
    bool pickerShown = false;
    bool desktopShown = false;
    bool wizardShown = false;
    testsupport::WhenWizardOf<TfrmMaterialWizard>(
        [&](TfrmMaterialWizard*, TkxWizardForm* wizard) {
            // A picker that would show is closed again, so a failing run ends.
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (TApplicationClientForm* picker = dynamic_cast<TCOMClient*>(client.get())->SessionForm();
                    picker && picker->isVisible()) {
                    pickerShown = true;
                    picker->close();
                }
            });
            closer.start(50);
            QString location;
            client->Select(true, location, 0, selected);
            closer.stop();
            desktopShown = form->isVisible();
            wizardShown = wizard->isVisible();
        },
        &shown);
    A("ActionNewTreeLeaf")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(selected);
    EXPECT_FALSE(pickerShown) << "the client's picker showed over the user's wizard";
    EXPECT_TRUE(desktopShown) << "the desktop was hidden with the user's wizard";
    EXPECT_TRUE(wizardShown);
    EXPECT_TRUE(form->isVisible());
}

} // namespace
