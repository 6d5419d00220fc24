#include "Client/model/BusinessClasses.h"
#include "tests/Client/app/AppTestSupport.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Forms named as the catalogue's windows are, so the settings keys read as the program's.
// The catalogue window itself is in the library: this stand-in only takes its settings key.
class TfrmClientStandIn : public TManagedForm {
    Q_OBJECT
public:
    QString FormClassName() const override { return QStringLiteral("TfrmClient"); }
};
class TfrmFavoritesStandIn : public TManagedForm {
    Q_OBJECT
public:
    QString FormClassName() const override { return QStringLiteral("TfrmFavorites"); }
};
class TfrmClosedOnRefresh : public TManagedForm, public IClosedOnNotify {
    Q_OBJECT
public:
    int* told = nullptr;
    void Notify(int) override { ++*told; }
};
// Runs the step from a turn of the event loop its showing makes (a wait window painting while the window's
// first read waits).
class TfrmTurnsWhileShown : public TManagedForm {
    Q_OBJECT
public:
    std::function<void(TfrmTurnsWhileShown*)> whileShown;

protected:
    void showEvent(QShowEvent* event) override {
        TManagedForm::showEvent(event);
        if (!whileShown)
            return;
        QMetaObject::invokeMethod(
            this, [this] { whileShown(this); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
};
class TfrmListener : public TManagedForm, public IActionListener {
    Q_OBJECT
public:
    bool fail = false;
    int told = 0;
    void ActionChanged(QAction*) override {
        ++told;
        if (fail)
            throw std::runtime_error("listener failed");
    }
};

namespace {

class FormManagerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app = App();
        space = ConnectDemo(app);
    }
    TUserConfig* config() const { return space->GetCurrentConfig(); }
    TqorApplication* app = nullptr;
    TObjectSpace* space = nullptr;
};

TEST_F(FormManagerTest, PlacementIsCentredAndStoredWhenNothingUsableIsStored) {
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* label;
        bool stored;
        int width, height;
    } cases[] = {{"nothing stored", false, 0, 0}, {"width 0", true, 0, 90}, {"height 0", true, 120, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(config(), nullptr);
        if (TFormSettings* old = config()->GetFormSettings("TfrmClient"))
            old->deleteObject();
        if (c.stored) {
            TFormSettings* settings = config()->EnsureFormSettings("TfrmClient");
            settings->SetLeft(7);
            settings->SetTop(9);
            settings->SetWidth(c.width);
            settings->SetHeight(c.height);
        }
        TfrmClientStandIn form;
        form.resize(301, 151);
        form.show();
        TFormSettings* settings = config()->GetFormSettings("TfrmClient");
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetLeft(), (desktop.width() - 301) / 2);
        EXPECT_EQ(settings->GetTop(), (desktop.height() - 151) / 2);
        EXPECT_EQ(settings->GetWidth(), 301);
        EXPECT_EQ(settings->GetHeight(), 151);
        EXPECT_EQ(form.width(), 301);
    }
    // A stored placement is restored, and what the form had is stored when it hides.
    TFormSettings* settings = config()->GetFormSettings("TfrmClient");
    settings->SetLeft(10);
    settings->SetTop(20);
    settings->SetWidth(400);
    settings->SetHeight(300);
    TfrmClientStandIn form;
    form.show();
    EXPECT_EQ(form.size(), QSize(400, 300));
    form.resize(410, 310);
    form.hide();
    EXPECT_EQ(settings->GetWidth(), 410);
    EXPECT_EQ(settings->GetHeight(), 310);
}

TEST_F(FormManagerTest, OwnerFormPrefixesTheSettingsKey) {
    TfrmClientStandIn client;
    TfrmFavoritesStandIn favorites;
    EXPECT_EQ(favorites.GetSettingsKey(), "TfrmFavorites");
    favorites.OwnerForm = &client;
    EXPECT_EQ(favorites.GetSettingsKey(), "TfrmClient.TfrmFavorites");
    favorites.show();
    EXPECT_NE(config()->GetFormSettings("TfrmClient.TfrmFavorites"), nullptr);
    EXPECT_EQ(app->FormManager()->ShownForms.value(0), &favorites);
    EXPECT_EQ(app->FormManager()->Forms.value(0), &favorites) << "most recently created first";
}

TEST_F(FormManagerTest, ShowModalOfAVisibleFormIsRefused) {
    TfrmClientStandIn form;
    form.setWindowTitle("Каталог");
    form.show();
    EXPECT_EQ(form.ShowModal(), 2);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"\"Каталог\" уже используется!"});
}

// However the window ends, in its opening or during its modal run, the run ends with it: nothing is left
// turning a loop with no window on screen. A watchdog ends a run left over, so that the case fails, not
// hangs.
TEST_F(FormManagerTest, AModalRunEndsWithItsWindowHoweverItEnds) {
    struct Case {
        const char* name;
        bool inOpening; // the step runs while the window is being shown
        std::function<void(TfrmTurnsWhileShown*)> end;
        int answer; // what ShowModal answers; 0: the window was freed
    };
    const Case cases[] = {
        {"rejected in its opening", true, [](TfrmTurnsWhileShown* w) { w->reject(); }, 2},
        {"accepted in its opening", true, [](TfrmTurnsWhileShown* w) { w->accept(); }, 1},
        {"hidden in its opening", true, [](TfrmTurnsWhileShown* w) { w->hide(); }, 2},
        {"hidden during its run", false, [](TfrmTurnsWhileShown* w) { w->hide(); }, 2},
        {"freed during its run", false, [](TfrmTurnsWhileShown* w) { delete w; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TfrmTurnsWhileShown> form = new TfrmTurnsWhileShown;
        if (c.inOpening)
            form->whileShown = c.end;
        else
            QTimer::singleShot(50, qApp, [form, end = c.end] {
                if (form)
                    end(form);
            });
        bool stuck = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (!form || form->isVisible())
                return;
            stuck = true;
            form->show();
            form->hide();
        });
        watchdog.start(5000);
        const int answer = form->ShowModal();
        EXPECT_FALSE(stuck) << "the modal run went on with the window gone";
        if (c.answer != 0) {
            ASSERT_FALSE(form.isNull());
            EXPECT_EQ(answer, c.answer);
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        } else {
            EXPECT_TRUE(form.isNull());
        }
        delete form;
    }
}

TEST_F(FormManagerTest, NotificationsAndBroadcasts) {
    TFormManager* manager = app->FormManager();
    TfrmClientStandIn plain;
    EXPECT_TRUE(manager->BroadcastCommand("refresh")) << "no form takes commands";

    int told = 0;
    QPointer<TfrmClosedOnRefresh> closed = new TfrmClosedOnRefresh;
    closed->told = &told;
    manager->Notify(0);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(closed.isNull()) << "freed by the refresh";
    EXPECT_TRUE(space->IsOpen()) << "the object space reconnected";

    TfrmListener first, failing, last;
    failing.fail = true;
    QAction action(nullptr);
    // Every form is told; the failure then goes up to the command that broadcast, to be told once.
    EXPECT_THROW(app->BroadcastAction(&action), std::runtime_error);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(failing.told, 1);
    EXPECT_EQ(last.told, 1) << "a failing form does not stop the broadcast";
}

// A freed form leaves every list that held it: those of the manager it was made under, also after
// another manager that listed it went first (which leaves the form reporting to its own manager) and
// after its Manager was pointed at another manager that showed it.
TEST_F(FormManagerTest, FreedFormLeavesEveryListThatHeldIt) {
    TFormManager* manager = app->FormManager();
    struct Case {
        const char* label;
        bool listedByAnother, shownByAnother;
    } cases[] = {{"the manager it was made under", false, false},
                 {"listed by another manager that went first", true, false},
                 {"shown through another manager", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto other = std::make_unique<TFormManager>(nullptr);
        auto* form = new TfrmFavoritesStandIn;
        ASSERT_EQ(manager->Forms.value(0), form);
        form->show();
        if (c.listedByAnother) {
            other->Forms << form;
            other->ShownForms << form;
            other.reset();
            EXPECT_EQ(form->Manager, manager);
        }
        if (c.shownByAnother) {
            form->Manager = other.get();
            form->hide();
            form->show();
            ASSERT_EQ(other->ShownForms.value(0), form);
        }
        delete form;
        EXPECT_FALSE(manager->Forms.contains(form));
        EXPECT_FALSE(manager->ShownForms.contains(form));
        if (other)
            EXPECT_FALSE(other->ShownForms.contains(form));
        // A failing run leaves no freed form for the manager's end to touch.
        manager->Forms.removeAll(form);
        manager->ShownForms.removeAll(form);
    }
}

TEST_F(FormManagerTest, MinimisedSessionWindowHidesAndComesBackOnActivation) {
    RegisterClientFormClass([] { return new TTestClientForm; });
    auto* session = new TqorClient(app, space, nullptr);
    TApplicationClientForm* form = session->CreateForm();
    ASSERT_NE(form, nullptr);
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible()) << "not minimised, and not at once hidden";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
    EXPECT_EQ(form->StateFlags & 12, 12);
    app->DoActivate();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->StateFlags & 4, 0);
}

TEST_F(FormManagerTest, HelpButtonFoundByNameIgnoringCase) {
    QTemporaryDir help;
    SetHelpFolder(help.path());
    QFile page(help.filePath("77.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    TfrmClientStandIn form;
    form.SetHelpContext(77);
    auto* button = new QPushButton("Справка", &form);
    button->setObjectName("BTNHELP");
    form.show();
    button->click();
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Kind, TDialogRequest::Execute);
    EXPECT_EQ(dialogs.Asked()[0].File, help.filePath("77.html"));
    // Without a page nothing is opened.
    form.SetHelpContext(78);
    form.hide();
    form.show();
    button->click();
    EXPECT_EQ(dialogs.Asked().size(), 1u);
    SetHelpFolder({});
}

} // namespace

#include "FormManagerTest.moc"
