/*
 * Checks how TGUIForms creates its main window and dialogs and how window geometry moves to and
 * from the registry key named by GUIFormsRegKey. A fixture builds one TGUIForms over a
 * TestMainForm and a fixed 1920x1080 desktop; the tests write registry values, load them and look
 * at the window. Saving the main window is tested through the destructor of a second TGUIForms,
 * since destruction is what stores it. The key and the log file outlive a test, so SetUp clears
 * both.
 */
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// forms is destroyed after TearDown and its destructor stores the window again, so a finished test
// leaves values in the key. Cleaning therefore has to happen at the start of a test.
class GUIFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(GUIFormsRegKey);
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms.DesktopSize = [] { return QSize(1920, 1080); };
        forms.CreateMainForm();
        window()->setGeometry(300, 200, 640, 480);
        window()->treeWidth = 111;
        window()->lowerHeight = 222;
        window()->previewWidth = 333;
    }
    void TearDown() override {
        TGUIForms::SetMainFormFactory({});
        TSystemLog::Done();
    }
    TestMainForm* window() { return static_cast<TestMainForm*>(forms.MainForm.get()); }
    void store(std::initializer_list<std::pair<const char*, int>> values) {
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
        ASSERT_TRUE(key.create());
        for (const auto& [name, value] : values)
            ASSERT_TRUE(key.writeInteger(name, value));
    }

    TGUIForms forms;
};

TEST_F(GUIFormsTest, DialogsAreMadeOnceOwnedByTheSelectionWindowAndForgottenWhenFreed) {
    window()->setWindowIcon(QIcon(QPixmap(16, 16)));
    forms.CreateAboutForm();
    TfrmAbout* about = forms.AboutForm;
    ASSERT_NE(about, nullptr);
    forms.CreateAboutForm();
    EXPECT_EQ(forms.AboutForm, about);
    EXPECT_EQ(about->parentWidget(), window());
    EXPECT_FALSE(about->windowIcon().isNull());
    forms.FreeAboutForm();
    EXPECT_EQ(forms.AboutForm, nullptr);

    forms.CreateAdviceForm();
    forms.CreateTextInputForm();
    ASSERT_NE(forms.AdviceForm, nullptr);
    forms.FreeAdviceForm();
    forms.FreeTextInputForm();
    EXPECT_EQ(forms.AdviceForm, nullptr);
    EXPECT_EQ(forms.TextInputForm, nullptr);

    // A second CreateMainForm keeps the window.
    IMainForm* main = forms.MainForm.get();
    forms.CreateMainForm();
    EXPECT_EQ(forms.MainForm.get(), main);
}

TEST_F(GUIFormsTest, StoredGeometryAppliesWhereItFitsTheDesktop) {
    struct Case {
        const char* what;
        bool key;
        std::vector<std::pair<const char*, int>> values;
        QRect geometry;
        bool maximized;
        int tree;
    };
    // Position and size are judged as a pair, one axis at a time. Left 1500 plus width 800 is
    // 2300, past 1920, so 300 and 640 stay, while top 50 plus height 700 is 750 and applies. Top
    // 500 plus height 600 is 1100, past 1080, so 200 and 480 stay, and the missing left and width
    // become 0 and 800. A missing tree splitter becomes 256, but 1920, the full desktop width,
    // leaves 111. Fullscreen 1 maximizes, 2 does not.
    const Case cases[] = {
        {"no key", false, {}, QRect(300, 200, 640, 480), false, 111},
        {"key without values", true, {}, QRect(0, 0, 800, 600), false, 256},
        {"left beyond the desktop",
         true,
         {{"MFLEFT", 1500}, {"MFWIDTH", 800}, {"MFTOP", 50}, {"MFHEIGHT", 700}},
         QRect(300, 50, 640, 700),
         false,
         256},
        {"top beyond the desktop",
         true,
         {{"MFTOP", 500}, {"MFHEIGHT", 600}},
         QRect(0, 200, 800, 480),
         false,
         256},
        {"fullscreen 2", true, {{"MFISFULLSCREEN", 2}}, QRect(0, 0, 800, 600), false, 256},
        {"fullscreen 1",
         true,
         {{"MFISFULLSCREEN", 1}, {"MFTREESPLITTER", 1920}},
         QRect(0, 0, 800, 600),
         true,
         111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(GUIFormsRegKey);
        window()->setWindowState(Qt::WindowNoState);
        window()->setGeometry(300, 200, 640, 480);
        window()->treeWidth = 111;
        if (c.key) {
            platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
            ASSERT_TRUE(key.create());
            for (const auto& [name, value] : c.values)
                ASSERT_TRUE(key.writeInteger(name, value));
        }
        forms.LoadControlPositions();
        // The size of a maximized window depends on the platform, so the rectangle of the last
        // case is not compared.
        if (!c.maximized)
            EXPECT_EQ(window()->geometry(), c.geometry);
        EXPECT_EQ(bool(window()->windowState() & Qt::WindowMaximized), c.maximized);
        EXPECT_EQ(window()->treeWidth, c.tree);
    }
    // One case of the six runs without a key, hence a single warning.
    EXPECT_EQ(LogSubjects("WARNG"),
              QStringList{"Can't OpenRead RegKey: Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS\\UI"});
}

TEST_F(GUIFormsTest, DestroyWritesTheEightValuesAndFreesTheDialogs) {
    {
        TGUIForms other;
        other.MainForm = std::make_unique<TestMainForm>();
        auto* w = static_cast<TestMainForm*>(other.MainForm.get());
        w->setGeometry(10, 20, 900, 700);
        w->treeWidth = 300;
        w->lowerHeight = 250;
        w->previewWidth = 270;
        other.CreateAboutForm();
        other.CreateAdviceForm();
    }
    // Read while the fixture's forms is still alive, because its destructor would overwrite these
    // values. The default of -1 makes a value that was not written show up in the comparison.
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    QStringList values;
    for (const char* name : {"MFISFULLSCREEN", "MFLEFT", "MFTOP", "MFWIDTH", "MFHEIGHT", "MFTREESPLITTER",
                             "MFPROPERTIESSPLITTER", "MFIMAGESPLITTER"})
        values << QString("%1=%2").arg(name).arg(key.readInteger(name, -1));
    EXPECT_EQ(values, QStringList({"MFISFULLSCREEN=0", "MFLEFT=10", "MFTOP=20", "MFWIDTH=900", "MFHEIGHT=700",
                                   "MFTREESPLITTER=300", "MFPROPERTIESSPLITTER=250", "MFIMAGESPLITTER=270"}));
    // Read back, the stored values give the same window.
    forms.LoadControlPositions();
    EXPECT_EQ(window()->geometry(), QRect(10, 20, 900, 700));
    EXPECT_EQ(window()->lowerHeight, 250);
}

TEST_F(GUIFormsTest, UsageLimitsGeometryIsAppliedWhenStoredAndSaved) {
    QWidget dialog;
    dialog.resize(500, 400);
    int splitter = -1;
    forms.LoadMultiUsageGeometry(&dialog, [&](int v) { splitter = v; });
    EXPECT_EQ(dialog.size(), QSize(500, 400));
    // With the height alone stored, the width stays 500 and the splitter callback is not called,
    // which leaves -1.
    store({{"OPHEIGHT", 450}});
    forms.LoadMultiUsageGeometry(&dialog, [&](int v) { splitter = v; });
    EXPECT_EQ(dialog.size(), QSize(500, 450));
    EXPECT_EQ(splitter, -1);
    dialog.resize(610, 420);
    forms.SaveMultiUsageGeometry(&dialog, 180);
    forms.LoadMultiUsageGeometry(&dialog, [&](int v) { splitter = v; });
    EXPECT_EQ(splitter, 180);
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    EXPECT_EQ(key.readInteger("OPWIDTH"), 610);
}

TEST_F(GUIFormsTest, KeyThatCannotBeWrittenIsOnlyLogged) {
    platform::Registry& registry = platform::Registry::root(platform::RegistryRoot::CurrentUser);
    const QString file = registry.filePath();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be: nothing can be written
    {
        // Destroying other is the first failed write and the save below is the second, which gives
        // the two log entries expected at the end.
        TGUIForms other;
        other.MainForm = std::make_unique<TestMainForm>();
    }
    QWidget dialog;
    forms.SaveMultiUsageGeometry(&dialog, 1);
    // The folder is removed before the check, so that the fixture's destructor and later tests can
    // write the registry file again.
    QDir(file).removeRecursively();
    EXPECT_EQ(
        LogSubjects("FATAL"),
        QStringList(2, "Can't Create\\OpenWrite RegKey: Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS\\UI"));
}

} // namespace
