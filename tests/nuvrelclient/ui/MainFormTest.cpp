#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <QTabBar>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const QString SettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");

TEST(MainFormCommand, LowByteIsAMeasurementAndHigherBitsAPlacement) {
    struct Case {
        int command;
        bool measure;
        bool placement;
    };
    const Case cases[] = {{0, false, false}, {3, true, false}, {255, true, false},  {256, false, true},
                          {259, true, true}, {-1, true, true}, {-256, false, true}, {0x300, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(mainform::IsMeasureCommand(c.command), c.measure) << c.command;
        EXPECT_EQ(mainform::HasPlacementBits(c.command), c.placement) << c.command;
    }
}

TEST(MainFormCommand, ForcedFolderAndTags) {
    struct Case {
        const char* parameters;
        const char* folder;
    };
    const Case cases[] = {{"", "rxFMPack"},
                          {"<MEASURE>5</MEASURE>", "rxFMPack"},
                          {"<FORCEFOLDER>F12</FORCEFOLDER>", "F12"},
                          {"x<FORCEFOLDER>F12", "rxFMPack"},
                          {"<FORMSTYLE>ONTOP</FORMSTYLE><FORCEFOLDER>UserClassificationPack</FORCEFOLDER>",
                           "UserClassificationPack"}};
    for (const Case& c : cases)
        EXPECT_EQ(mainform::ForcedFolder(QString::fromUtf8(c.parameters)), QString::fromUtf8(c.folder))
            << c.parameters;
    EXPECT_EQ(mainform::TagText("<MEASURE>12.5</MEASURE>", "MEASURE"), "12.5");
    EXPECT_EQ(mainform::TagText("<MEASURE>12.5", "MEASURE"), "");
}

TEST(MainFormTabs, VisibilityByContentShowParametersAndDocument) {
    using Tabs = std::array<bool, mainform::TabCount>;
    struct Case {
        const char* what;
        mainform::TabInputs in;
        Tabs shown;
    };
    const Case cases[] = {
        {"all content", {2, 1, 1, 0, "3DSolid", false}, {true, true, true, false, true}},
        {"one part class hides tab 0", {1, 1, 1, 0, "3DSolid", false}, {false, true, true, false, true}},
        {"nothing but favourites", {0, 0, 0, 0, "2D", false}, {false, false, false, false, true}},
        {"0x100 in a model", {2, 1, 1, 0x100, "3DSolid", false}, {true, false, false, false, true}},
        {"0x100 in a drawing", {2, 1, 1, 0x100, "2D", false}, {true, true, true, false, true}},
        {"tab bits", {2, 1, 1, 0x400 | 0x1000, "2D", false}, {false, true, false, false, true}},
        {"all tab bits",
         {2, 1, 1, 0x400 | 0x800 | 0x1000 | 0x4000, "2D", false},
         {false, false, false, false, false}},
        {"user classification root", {2, 1, 1, 0, "2D", true}, {false, true, true, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainform::VisibleTabs(c.in), c.shown) << c.what;
}

class MainFormTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(SettingsKey);
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        window = dynamic_cast<TfrmMain*>(forms->MainForm.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        forms = nullptr;
        session.GUI.reset();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(SettingsKey);
        ContentTest::TearDown();
    }
    // What the CAD system does before showing the window.
    bool select(const QString& location, int command, const QString& parameters) {
        window->SetLocation(location);
        window->SetCommand(command);
        window->SetParametr(parameters);
        return window->initEx();
    }
    void storeSetting(const char* name, int value) {
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, SettingsKey);
        ASSERT_TRUE(key.writeInteger(name, value));
    }

    QueuedClientUI ui;
    TGUIForms* forms = nullptr;
    TfrmMain* window = nullptr;
};

TEST_F(MainFormTest, FirstSelectionLoadsTheContentShowsTheTabsAndFillsTheTree) {
    window->initForm(session);
    session.SetGUIShowParamChanged(true);
    session.SetDocContextChanged(true);
    ASSERT_TRUE(select("", 0, ""));
    EXPECT_FALSE(TContent::IsEmpty());
    EXPECT_FALSE(link.NeedReload());
    EXPECT_FALSE(session.GUIShowParamChanged());
    EXPECT_FALSE(session.DocContextChanged());
    EXPECT_TRUE(window->TabVisible(4));
    EXPECT_FALSE(window->TabVisible(3));
    EXPECT_TRUE(window->TabVisible(window->tcCurrentTree()));
    EXPECT_GT(window->TreeWidget()->topLevelItemCount(), 0);
    const QStringList events = LogSubjects("EVENT");
    EXPECT_TRUE(events.contains("INITEX (inLocation=         inCommand= 0        curParametr= )"))
        << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("UpdateCurrentTree... DONE"));
    EXPECT_EQ(events.last(), "InitEx DONE");
    EXPECT_EQ(window->ForcedDirCode(), "rxFMPack");
}

TEST_F(MainFormTest, AMeasurementCommandReturnsAtOnce) {
    window->initForm(session);
    session.SetGUIShowParamChanged(true);
    ASSERT_TRUE(select("", 3, "<FORCEFOLDER>F1</FORCEFOLDER>"));
    EXPECT_TRUE(link.NeedReload()); // nothing loaded
    EXPECT_EQ(window->ForcedDirCode(), "F1");
    EXPECT_FALSE(LogSubjects("EVENT").contains("InitEx DONE"));
}

TEST_F(MainFormTest, NoVisibleTabFailsEveryCallWhileTheParametersStay) {
    window->initForm(session);
    session.SetGUIShowParams(0x400 | 0x800 | 0x1000 | 0x4000);
    session.SetGUIShowParamChanged(true);
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(select("", 0, "")) << call;
        EXPECT_TRUE(session.GUIShowParamChanged());
    }
    const QStringList fatal = LogSubjects("FATAL");
    ASSERT_EQ(fatal.size(), 2) << fatal.join('\n').toStdString();
    EXPECT_TRUE(fatal[0].startsWith("InitEx ERROR: ")) << fatal[0].toStdString();
}

TEST_F(MainFormTest, RegistrySettings) {
    struct Case {
        int noRights;
        int testMode;
        bool canChange;
        bool test;
    };
    const Case cases[] = {{0, 1, true, true}, {5, 2, false, false}, {-1, 0, false, false}};
    for (const Case& c : cases) {
        storeSetting("No_FXC_Rights", c.noRights);
        storeSetting("test_mode", c.testMode);
        window->initForm(session);
        EXPECT_EQ(window->User_Can_Change_FXC(), c.canChange) << c.noRights;
        EXPECT_EQ(session.TestMode(), c.test) << c.testMode;
    }
    platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(SettingsKey);
    window->initForm(session);
    EXPECT_TRUE(window->User_Can_Change_FXC());
    EXPECT_FALSE(session.TestMode());
}

TEST_F(MainFormTest, OnTopOnceThenNormal) {
    window->initForm(session);
    window->show();
    window->SetParametr("<FORMSTYLE>ONTOP</FORMSTYLE>");
    window->FormActivate();
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->Parametr(), "");
    window->FormActivate();
    EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    window->hide();
}

} // namespace
