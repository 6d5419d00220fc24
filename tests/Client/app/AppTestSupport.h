#pragma once

#include "Client/core/DialogService.h"
#include "Client/core/qorApplicationImpl.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

// A session window for the tests: closes itself once shown when asked to.
class TTestClientForm : public TqorClientForm {
    Q_OBJECT
public:
    static inline bool CloseWhenShown = false;
    QString ExecuteSelect() override { return {}; }

protected:
    void showEvent(QShowEvent* event) override {
        TqorClientForm::showEvent(event);
        if (CloseWhenShown)
            QTimer::singleShot(0, this, [this] { close(); });
    }
};

// Every test starts without an application object and ends by freeing the one it made.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPatchClasses();
        // First, as scripts/run does: a program started earlier leaves a config.xml without a catalogue.
        DemoCatalogue();
        RegisterQorApplication();
        TCustomApplication::SetCommandLineComStarted(false);
        RegisterClientFormClass(nullptr);
        TTestClientForm::CloseWhenShown = false;
    }
    void TearDown() override {
        FreeApplicationInstance();
        TCustomApplication::SetCommandLineComStarted(false);
        TqorApplication::SetAdminLogin(nullptr);
        RegisterClientFormClass(nullptr);
    }
    TqorApplication* App() { return dynamic_cast<TqorApplication*>(ApplicationInstance()); }

    // The demo catalogue in the test's data folder (made once per executable) and config.xml naming it.
    static QString DemoCatalogue() {
        static const TDemoCatalogueResult made = CreateDemoCatalogue(testsupport::CatalogueSeedFile());
        EXPECT_TRUE(made.Ok) << made.Message.toStdString();
        return made.CataloguePath;
    }
    // A session on the demo catalogue, handed to the application.
    TObjectSpace* ConnectDemo(TqorApplication* app) {
        const QString path = DemoCatalogue();
        auto space = std::make_unique<TObjectSpace>();
        space->SetConnectionStringSource(
            [path] { return QStringLiteral("Provider=SQLite;Data Source=") + path; });
        EXPECT_TRUE(space->ConnectDatabase());
        TObjectSpace* raw = space.get();
        app->SetObjectSpace(std::move(space));
        return raw;
    }

    TTestDialogService dialogs;
};
