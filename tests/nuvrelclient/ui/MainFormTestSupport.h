#pragma once

#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainForm.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <QTest>

// The user's settings of the selection window, emptied before and after each test.
inline const QString MainFormSettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");

// The selection window of a session on the fixture parts server, its dialogs answered from queues.
class MainFormTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(MainFormSettingsKey);
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        window = dynamic_cast<TfrmMain*>(forms->MainForm.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        forms = nullptr;
        session.GUI.reset();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(MainFormSettingsKey);
        ContentTest::TearDown();
    }
    // What the CAD system does before showing the window.
    bool select(const QString& location, int command, const QString& parameters) {
        window->SetLocation(location);
        window->SetCommand(command);
        window->SetParametr(parameters);
        return window->initEx();
    }
    // The first selection on the content the test made: nothing is reloaded, the tree is filled.
    void firstSelection() {
        link.SetNeedReload(false);
        window->initForm(session);
        session.SetGUIShowParamChanged(true);
        session.SetDocContextChanged(true);
        ASSERT_TRUE(select("", 0, ""));
        ui.messages.clear();
    }
    // The first selection of a 3D document: the catalogue comes from the server's index; the window
    // shown at a size that shows its panels.
    void openOnTheServersCatalogue() {
        session.SetDocContext("3DSolid", "3");
        session.SetGUIShowParams(0);
        window->initForm(session);
        session.SetGUIShowParamChanged(true);
        session.SetDocContextChanged(true);
        link.SetNeedReload(true);
        ASSERT_TRUE(select("", 0, ""));
        window->resize(1100, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void storeSetting(const char* name, int value) {
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, MainFormSettingsKey);
        ASSERT_TRUE(key.writeInteger(name, value));
    }

    QueuedClientUI ui;
    TGUIForms* forms = nullptr;
    TfrmMain* window = nullptr;
};
