/*
 * Checks the part selection window from the outside: first the pure helpers of the mainform
 * namespace through tables of cases, then a live window whose tree, lists, parameter pages,
 * previews and modal runs are looked at after each step. The window, session, content link, server
 * and scripted dialog answers come from MainFormTest, and each derived fixture adds a layer to it.
 * Content is reached through static TContent calls, so window and test bodies share the same
 * nodes. Replies, answers and timers have to be set up before the call that uses them, because a
 * modal run blocks its caller.
 */
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/ui/FilteredTableFrame.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/NodeImages.h"
#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "nuvrelclient/ui/ParamTableFrame.h"
#include "nuvrelclient/ui/trees/History.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/ui/MainFormTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The low byte alone decides whether a command is a measurement, and the bits above it alone
// decide whether it carries a placement, so one command can be both. 259 is 0x103: low byte 3 and
// bit 8, hence two times true. 0x300 ends in a zero byte and is a placement only. The negatives
// rest on two's complement: -1 has all bits set, while -256 has a zero low byte.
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

// The folder comes from a closed FORCEFOLDER tag wherever it stands in the text, and other tags
// are passed over. With no such tag, or with one that is opened and not closed as in the fourth
// case, the answer is the default "rxFMPack".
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
    // Without the closing tag the text counts as absent: the answer is empty and not the rest of
    // the string.
    EXPECT_EQ(mainform::TagText("<MEASURE>12.5", "MEASURE"), "");
}

// Tab 0 needs more than one in the first input: 2 shows it, 1 hides it. The bit 0x100 takes tabs 0
// to 2 down to tab 0 in a model but changes nothing in a drawing, and a user classification root
// hides tab 0 as well. 0x400 and 0x1000 together hide tabs 0 and 2, and adding 0x800 and 0x4000
// hides tabs 1 and 4 too. Tab 3 is hidden in every case here.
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

// A location is worth keeping if it starts with "KTE:" and has text between the braces. Empty
// braces, missing braces and a "PART:" location are all dropped, and "XKTE:" shows that the prefix
// must stand at the very start and not just somewhere in the text.
TEST(MainFormParams, ALocationSurvivesAPartWithoutInstancesOnlyWithPlacementText) {
    struct Case {
        const char* location;
        bool kept;
    };
    const Case cases[] = {{"", false},      {"PART:12[]", false},     {"KTE:7{}", false},
                          {"KTE:7", false}, {"KTE:7{Plane 1}", true}, {"XKTE:7{Plane 1}", false}};
    for (const Case& c : cases)
        EXPECT_EQ(mainform::KeepsLocationWithoutInstances(c.location), c.kept) << c.location;
}

// The part-code row is put in after the first value has been handled, and the two ways of skipping
// a value differ there. A zero mass in first place skips the code row along with itself, so {mass
// 0,000; B} gives just index 1. A null value in first place skips only its own row, so {A null; B}
// gives -1, 1. An empty list gives no rows at all, not even the code.
TEST(MainFormParams, DerivedRowsLeaveOutZeroMassAndNullValues) {
    using V = mainform::DerivedValue;
    const QString mass = QStringLiteral("[МЦХ][Масса]");
    struct Case {
        const char* what;
        QList<V> values;
        bool partClass;
        QString code;
        QList<int> indexes; // -1: the part-code row
    };
    const Case cases[] = {
        {"code after the first value", {{"[A]", "1"}, {mass, "2,5"}}, true, "123", {0, -1, 1}},
        {"zero mass first hides the code", {{mass, "0,000"}, {"[B]", "x"}}, true, "123", {1}},
        {"zero mass later", {{"[A]", "1"}, {mass, "0"}}, true, "", {0, -1}},
        {"null value first keeps the code", {{"[A]", "NULL_VALUE"}, {"[B]", "2"}}, true, "1", {-1, 1}},
        {"a mass that is not a number stays", {{mass, "нет"}}, true, "1", {0, -1}},
        {"no code row outside part classes", {{"[A]", "1"}, {"[B]", "2"}}, false, "1", {0, 1}},
        {"nothing", {}, true, "1", {}},
    };
    for (const Case& c : cases) {
        const auto rows = mainform::DerivedRows(c.values, c.partClass, c.code);
        QList<int> indexes;
        for (const auto& row : rows) {
            indexes.append(row.valueIndex);
            const QString expected = row.valueIndex >= 0 ? c.values[row.valueIndex].value : c.code;
            // With an empty code the row shows a placeholder text instead of the code, so that
            // value is left out here and compared after the loop.
            if (row.valueIndex >= 0 || !c.code.isEmpty())
                EXPECT_EQ(row.value, expected) << c.what;
        }
        EXPECT_EQ(indexes, c.indexes) << c.what;
    }
    const auto noCode = mainform::DerivedRows({{"[A]", "1"}}, true, QString());
    ASSERT_EQ(noCode.size(), 2);
    EXPECT_EQ(noCode[1].value, QStringLiteral("<Код не задан>"));
}

// At the tested positions the factor is (position + 1) / 25: 24 gives 1.0, 100 gives 4.04 and 1
// gives 0.08. The bar's neutral position is therefore 24 and not 25.
TEST(MainFormParams, ZoomBarRunsFromOneTwentyFifthToFourTimesAndMore) {
    EXPECT_DOUBLE_EQ(mainform::ZoomFactor(24), 1.0);
    EXPECT_DOUBLE_EQ(mainform::ZoomFactor(100), 101.0 / 25.0);
    EXPECT_DOUBLE_EQ(mainform::ZoomFactor(1), 2.0 / 25.0);
}

// The first call has to load the content, choose a visible tab and fill its tree, and it uses up
// both change flags on the way. They are raised by hand before the call, so finding them lowered
// afterwards proves that the selection did it.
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
    // The current tab must be one of the visible ones, or the tree would be filled for a tab
    // nobody can reach.
    EXPECT_TRUE(window->TabVisible(window->tcCurrentTree()));
    EXPECT_GT(window->TreeWidget()->topLevelItemCount(), 0);
    const QStringList events = LogSubjects("EVENT");
    // The log text is compared whole, padding included, so a change of its layout fails here and
    // not just a change of its values.
    EXPECT_TRUE(events.contains("INITEX (inLocation=         inCommand= 0        curParametr= )"))
        << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("UpdateCurrentTree... DONE"));
    EXPECT_EQ(events.last(), "InitEx DONE");
    // The call came with empty parameters, so the folder is the default one.
    EXPECT_EQ(window->ForcedDirCode(), "rxFMPack");
}

// Command 3 has a measurement in its low byte. The parameters are still read, which is why the
// forced folder is known, but the call returns before the content is loaded and before the final
// log line is written.
TEST_F(MainFormTest, AMeasurementCommandReturnsAtOnce) {
    window->initForm(session);
    session.SetGUIShowParamChanged(true);
    ASSERT_TRUE(select("", 3, "<FORCEFOLDER>F1</FORCEFOLDER>"));
    EXPECT_TRUE(link.NeedReload()); // nothing loaded
    EXPECT_EQ(window->ForcedDirCode(), "F1");
    EXPECT_FALSE(LogSubjects("EVENT").contains("InitEx DONE"));
}

// The four bits together hide every tab, so there is nothing to show and the call fails. The
// change flag must stay raised after the failure: that is what makes the second call test the tabs
// again and fail again, giving two fatal entries for two calls.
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

// For the rights setting zero means allowed and the other tested values, negative ones included,
// mean denied. Test mode is on for exactly 1 here: both 2 and 0 leave it off.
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
        // The settings are read in initForm(), so each case has to store its values first and then
        // run it again on the same window.
        window->initForm(session);
        EXPECT_EQ(window->User_Can_Change_FXC(), c.canChange) << c.noRights;
        EXPECT_EQ(session.TestMode(), c.test) << c.testMode;
    }
    // With the whole key gone the defaults apply: changing is allowed and test mode is off.
    platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(MainFormSettingsKey);
    window->initForm(session);
    EXPECT_TRUE(window->User_Can_Change_FXC());
    EXPECT_FALSE(session.TestMode());
}

// The window's help commands (the button, the menu item, the tool button) while the help file's
// folder holds no page are off and say the help is not installed; with a page they are on, keep their
// own tool tips and open the page; the page removed, off again at the next showing.
TEST_F(MainFormTest, HelpCommandsAreOffAndSaySoWhileNoPagesAreInstalled) {
    QTemporaryDir dir;
    const QString helpFile = dir.filePath("nuvrel.chm");
    {
        QFile f(helpFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The pages lie in a folder beside the help file that has its name without the extension:
    // nuvrel.chm goes with nuvrel/. The folder exists from the start, so it is the lack of a page
    // inside it, not of the folder, that turns the commands off.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nuvrel")));
    const QString page = dir.filePath("nuvrel/7.htm");
    HelpRouter().SetHelpFile(helpFile);
    window->initForm(session);
    auto* button = window->findChild<QPushButton*>("btnHelp");
    auto* menuItem = window->findChild<QAction*>("mHelpContent");
    auto* toolButton = window->findChild<QAction*>("tbHelp");
    ASSERT_TRUE(button && menuItem && toolButton);
    // The commands' own tool tips are read before the first showing, because a showing without
    // pages replaces them and the second pass expects the original texts back.
    const struct {
        QObject* command;
        QString ownToolTip;
    } commands[] = {
        {button, button->toolTip()}, {menuItem, menuItem->toolTip()}, {toolButton, toolButton->toolTip()}};
    ShellRecorder shell;
    // Off, on and off again: the third pass shows that the state is worked out at each showing and
    // does not stick once a page has been seen.
    for (const bool installed : {false, true, false}) {
        SCOPED_TRACE(installed ? "a page installed" : "no page");
        if (installed) {
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(page);
        }
        // The page is created or removed before show(), since the showing is when the window looks
        // for it. The hide() at the end of the pass makes the next show() a new showing.
        window->show();
        for (const auto& c : commands) {
            // The button and the two actions are different Qt classes without a common
            // isEnabled(), so the state is read through the property system, where both have
            // "enabled" and "toolTip".
            EXPECT_EQ(c.command->property("enabled").toBool(), installed)
                << c.command->objectName().toStdString();
            EXPECT_EQ(c.command->property("toolTip").toString(),
                      installed ? c.ownToolTip : QStringLiteral("Справка не установлена"))
                << c.command->objectName().toStdString();
        }
        // A click on a disabled button does nothing in Qt, so without a page the recorder must
        // stay empty.
        button->click();
        EXPECT_EQ(shell.calls, installed ? QStringList{page} : QStringList{});
        shell.calls.clear();
        window->hide();
    }
    // The router is not owned by the window, so the path into the temporary folder is taken back
    // out before that folder is deleted.
    HelpRouter().SetHelpFile({});
}

// The style is an order for one activation. The first FormActivate() applies it and empties the
// parameter, so the second finds no order and takes the flag off again.
TEST_F(MainFormTest, OnTopOnceThenNormal) {
    window->initForm(session);
    window->show();
    window->SetParametr("<FORMSTYLE>ONTOP</FORMSTYLE>");
    window->FormActivate();
    // The native window handle exists only after the window has been created on the platform,
    // which is why show() comes before the flags are read.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->Parametr(), "");
    window->FormActivate();
    EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    window->hide();
}

} // namespace

namespace {

// Gives the window tests a small hand-made catalogue and a first selection already done, so that
// each test can start by going to a location.
class MainFormNavigationTest : public MainFormTest {
protected:
    // The document, the show parameters and the nodes must all be in place before
    // firstSelection(), which decides the visible tabs and fills the tree from them. The default
    // of 0 hides nothing by bits. It adds nodes under fixed ids, so a test calls it once and
    // changes the document afterwards if it needs another one.
    void open(const char* documentId, quint32 showParams = 0) {
        session.SetDocContext(documentId, "3");
        session.SetGUIShowParams(showParams);
        // Two part classes and a hole of the fixture's fasteners, without the server's whole catalogue.
        TContent::AddNode("MF_PARTS", "Крепёж", 0, nodetype::PartFolder, nodeid::Root);
        TContent::AddNode("MF_HOLES", "Отверстия", 0, nodetype::KTEFolder, nodeid::Root);
        const struct {
            const char* id;
            int type;
            int partType;
        } parts[] = {{"C_FXBOLT7798", nodetype::PartClass, 1}, {"C_FXNUT5915", nodetype::PartClass, 4},
                     {"C_FXHOLE9", nodetype::KTEClass, 9},     {"C_MFONEVIEW", nodetype::PartClass, 1},
                     {"C_MFMASS", nodetype::PartClass, 5},     {"C_MFNOROWS", nodetype::PartClass, 2}};
        // The counter is raised before use, so the six classes get 101 to 106, the preview nut 107
        // and the set 108. Tests that add more classes count from 200, clear of these.
        int index = 100;
        for (const auto& p : parts) {
            // The cast is unchecked and relies on the node type passed in: both part classes and
            // design element classes are made as part nodes. A folder type in this table would
            // make it wrong.
            auto* n = static_cast<TAbstractPartNode*>(TContent::AddNode(
                p.id, p.id, ++index, p.type, p.type == nodetype::KTEClass ? "MF_HOLES" : "MF_PARTS"));
            n->SetPartType(TPartType(p.partType));
            // Both codes are set, so the same class can be used in a drawing and in a model. Tests
            // about a missing method file overwrite them.
            n->SetMethodCode2D("M2D");
            n->SetMethodCode3D("M3D");
        }
        // A nut whose method file is a 3D model, for the preview.
        auto* nut = static_cast<TAbstractPartNode*>(TContent::AddNode(
            "C_PREVIEWNUT5915", "Гайка ГОСТ 5915-70", ++index, nodetype::PartClass, "MF_PARTS"));
        nut->SetPartType(TPartType(4));
        nut->SetMethodCode3D("M3D_PREVIEWNUT5915");
        // A fastener-connection set in its folder.
        TContent::AddNode("MF_SETS", "Наборы", 0, nodetype::FXCFolder, nodeid::Root);
        TContent::AddNode("MF_SET1", "Набор болтовой", ++index, nodetype::FXCSet, "MF_SETS");
        // This comes last because nodes added after it are not in the tree until the tree is
        // filled again.
        firstSelection();
    }
    // Returns the texts in the order in which they were shown, so one comparison covers which
    // messages came, how many and in what order. A test that needs a fresh start clears
    // ui.messages first.
    QStringList messages() const {
        QStringList out;
        for (const auto& m : ui.messages)
            out << m.Message;
        return out;
    }
};

// Three degrees of failure: an empty location fails silently, an unknown class fails with a
// message, and a known node on a hidden tab gives a message although the call succeeds.
TEST_F(MainFormNavigationTest, LocationsThatCannotBeShown) {
    open("3DSolid", 0x800); // design elements hidden
    EXPECT_FALSE(window->GoToLocation("", false));
    EXPECT_TRUE(ui.messages.empty());
    // Each expected message needs its answer queued before the call that raises it, because the
    // dialog is answered while the call is still running.
    ui.messageAnswers.push_back(mrOk);
    EXPECT_FALSE(window->GoToLocation("PART:NO_SUCH_CLASS[]", false));
    EXPECT_EQ(messages(), QStringList{"Выбранный элемент недоступен."});
    ui.messages.clear();
    ui.messageAnswers.push_back(mrOk);
    // The answer is true although nothing is loaded: the node was found, and only its tab is
    // hidden by the 0x800 given to open(). The null chosen node below is what tells this from a
    // real success.
    EXPECT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    EXPECT_EQ(messages(), QStringList{"Выбранный элемент сейчас недоступен."});
    EXPECT_EQ(window->InstantizedNode(), nullptr);
}

// In a drawing the element loads in the window at once, on tab 1, and the window stays open. In a
// model the same location ends the run as accepted instead, so that the element can be placed
// first.
TEST_F(MainFormNavigationTest, ADesignElementInADrawingLoadsLikeAPart) {
    open("2D");
    EXPECT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    EXPECT_TRUE(ui.messages.empty()) << messages().join('\n').toStdString();
    ASSERT_NE(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXHOLE9");
    EXPECT_EQ(window->tcCurrentTree(), 1);
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_F(MainFormNavigationTest, ALoadedPartShowsItsDerivedDataWithThePartCodeSecond) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    QTreeWidget* derived = window->DerivedList();
    ASSERT_GE(derived->topLevelItemCount(), 2);
    // A row of a derived value carries a pointer in its user data, while the part-code row carries
    // null. That is how the two kinds are told apart, whatever their texts say.
    EXPECT_NE(derived->topLevelItem(0)->data(0, Qt::UserRole).value<void*>(), nullptr);
    EXPECT_EQ(derived->topLevelItem(1)->text(0), QStringLiteral("Код изделия"));
    EXPECT_EQ(derived->topLevelItem(1)->data(0, Qt::UserRole).value<void*>(), nullptr);
    QStringList values;
    for (int i = 0; i < derived->topLevelItemCount(); ++i)
        values << derived->topLevelItem(i)->text(1);
    EXPECT_TRUE(values.first().contains("7798")) << values.join('|').toStdString();
    // No code has been stored for the bolt, so the row shows the placeholder.
    EXPECT_EQ(values[1], QStringLiteral("<Код не задан>"));

    // A nut is a part class of its own: its list is rebuilt, not added to.
    ASSERT_TRUE(window->GoToLocation("PART:C_FXNUT5915[]", false));
    int codeRows = 0;
    // The comparison adds 1 for each row with the code's title. A list that was added to instead
    // of rebuilt would give 2, one row from the bolt and one from the nut.
    for (int i = 0; i < derived->topLevelItemCount(); ++i)
        codeRows += derived->topLevelItem(i)->text(0) == QStringLiteral("Код изделия");
    EXPECT_EQ(codeRows, 1);
}

// When no instance fits, the call fails and clears what the caller would otherwise act on: the
// command and the filter are emptied and the parameter becomes "NoInstances". The location goes
// too, unless it is a design element with placement text, since that placement would be lost to
// the caller.
TEST_F(MainFormNavigationTest, APartWithoutInstancesEndsTheSelectionAsNoInstances) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    auto* part = dynamic_cast<TAbstractPartNode*>(window->InstantizedNode());
    ASSERT_NE(part, nullptr);
    const struct {
        const char* location;
        const char* kept;
    } cases[] = {{"PART:C_FXBOLT7798[]", ""},
                 {"KTE:C_FXHOLE9{}", ""},
                 {"KTE:C_FXHOLE9{Грань 1}", "KTE:C_FXHOLE9{Грань 1}"}};
    for (const auto& c : cases) {
        // The part takes over the key arguments through the moved pointer, so each pass has to
        // make its own.
        auto keys = std::make_unique<TKeyArguments>();
        keys->AddOrt("Размеры", "0\r0\r");
        part->SetKeyArguments(std::move(keys));
        ui.messages.clear();
        ui.messageAnswers.push_back(mrOk);
        // Location, command and parameter are set to values that differ from the expected outcome,
        // so the checks below prove a reset and not just an untouched default.
        window->SetLocation(QString::fromUtf8(c.location));
        window->SetCommand(0x300);
        window->SetParametr("<MEASURE>1</MEASURE>");
        EXPECT_FALSE(window->FilltlParamsFromPart(part)) << c.location;
        EXPECT_EQ(window->Location(), QString::fromUtf8(c.kept)) << c.location;
        EXPECT_EQ(window->Parametr(), "NoInstances");
        EXPECT_EQ(window->Command(), 0);
        EXPECT_TRUE(window->PreFilter().isEmpty());
        EXPECT_EQ(messages(),
                  QStringList{QStringLiteral("Нет экземпляров, соответствующих выбранным параметрам.")});
    }
    // In test mode the answer is the same, without the message.
    session.SetTestMode(true);
    ui.messages.clear();
    EXPECT_FALSE(window->FilltlParamsFromPart(part));
    EXPECT_TRUE(ui.messages.empty());
    // Without key tables there is nothing to show either.
    part->SetKeyArguments(nullptr);
    EXPECT_FALSE(window->FilltlParamsFromPart(part));
}

// Goes through the two calls a design element needs in a model. The first does not load it but
// ends the run as accepted, with a location to be placed and the kind of placement in the command.
// The second brings both back, and only then does the element load.
TEST_F(MainFormNavigationTest, ADesignElementInAModelIsHandedOverForPositioning) {
    open("3DSolid");
    EXPECT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_TRUE(window->Location().startsWith("KTE:C_FXHOLE9{")) << window->Location().toStdString();
    EXPECT_TRUE(window->Location().endsWith("}"));
    EXPECT_EQ(window->Command() & 0xFF, 0);
    auto* kte = dynamic_cast<TKTENode*>(TContent::GetNodeByOID("C_FXHOLE9"));
    ASSERT_NE(kte, nullptr);
    // The placement type sits above the low byte, which stays zero so that the command is not
    // taken for a measurement. A type of 3, for example, would give 0x300.
    EXPECT_EQ(window->Command(), kte->PlacementType() << 8);
    EXPECT_EQ(window->InstantizedNode(), nullptr);

    // The CAD system placed it and comes back with the placement: the element loads.
    window->setResult(QDialog::Rejected);
    ASSERT_TRUE(select(window->Location(), window->Command(), ""));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(window->InstantizedNode(), kte);
    EXPECT_NE(kte->InstanceHolder(), nullptr);
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// The window's location already holds a placed element with seven words between its braces,
// separated by carriage returns. The new element does not fit that placement, so it is refused
// with a message, and the old location must come through unchanged or the caller would lose the
// placement it has.
TEST_F(MainFormNavigationTest, AReplacedDesignElementMustHaveTheSamePlacementWords) {
    open("3DSolid");
    window->SetLocation("KTE:C_FXHOLE9{a\rb\rc\rd\re\rf\rg}");
    ui.messageAnswers.push_back(mrOk);
    EXPECT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    EXPECT_EQ(messages(), QStringList{"Элемент может быть заменен только элементом аналогичного типа."});
    EXPECT_EQ(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(window->Location(), "KTE:C_FXHOLE9{a\rb\rc\rd\re\rf\rg}");
}

// With simple selection on, the pick hands back the holder's small location. An ordinary pick
// hands back the big one, as the selection run near the end of these tests shows.
TEST_F(MainFormNavigationTest, ASimpleSelectionPicksTheSmallLocation) {
    open("2D");
    session.SetSimpleSelect(true);
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    auto* part = dynamic_cast<TAbstractPartNode*>(window->InstantizedNode());
    const QString small = part->InstanceHolder()->SmallLocation();
    window->Pick();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->Location(), small);
    EXPECT_EQ(window->Command(), 0);
}

} // namespace

namespace {

// The pick fails at the method file, and the message depends on the document: a drawing misses its
// drawing, a model its 3D model. The window has to stay open, so that another part can be chosen.
TEST_F(MainFormNavigationTest, APickWhoseMethodFileIsMissingNamesWhatIsMissingAndKeepsTheWindow) {
    const struct {
        const char* document;
        const char* message;
    } cases[] = {
        {"2D", "Изделие не может быть вставлено в документ, так как к нему не подключен чертеж."},
        {"3DSolid", "Изделие не может быть вставлено в документ, так как к нему не подключена 3D-модель."},
    };
    bool first = true;
    for (const auto& c : cases) {
        // Only the first pass builds the catalogue. The second keeps the nodes and switches the
        // document, because open() would add the same ids again.
        if (first)
            open(c.document);
        else
            window->SetDocumentID(c.document);
        first = false;
        auto* bolt = static_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_FXBOLT7798"));
        // Both codes are spoiled, so the lookup fails whichever of them the current document uses.
        bolt->SetMethodCode2D("NO_SUCH_METHOD");
        bolt->SetMethodCode3D("NO_SUCH_METHOD");
        ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false)) << c.document;
        ASSERT_NE(window->InstantizedNode(), nullptr) << c.document;
        ui.messages.clear();
        ui.messageAnswers.push_back(mrOk);
        // click() has no effect on a disabled button, so it is enabled first to be sure that the
        // pick is really tried.
        window->btnPick()->setEnabled(true);
        window->btnPick()->click();
        EXPECT_EQ(messages(), QStringList{c.message}) << c.document;
        // value(0) gives an empty entry when there is no message, so a missing one is reported as
        // a failed check and does not crash the test.
        EXPECT_EQ(ui.messages.value(0).Caption, "Библиотека Nuvrel");
        EXPECT_EQ(window->result(), QDialog::Rejected) << c.document;
        EXPECT_TRUE(LogSubjects().join('\n').contains("GetMethodResponse. Can't find file: ")) << c.document;
    }
}

// A node counts as obsolete through the folder it lies in. Picking it asks first, and the answer
// no has to leave everything as it was: the window open and the location untouched.
TEST_F(MainFormNavigationTest, AnObsoletePartAnsweredNoKeepsTheWindowAndTheLocation) {
    open("2D");
    TContent::AddNode("ObsoletePartsPack", "Устаревшие", 0, nodetype::PartFolder, nodeid::Root);
    auto* old = static_cast<TAbstractPartNode*>(TContent::AddNode("C_FXWASHER11371", "C_FXWASHER11371", 200,
                                                                  nodetype::PartClass, "ObsoletePartsPack"));
    old->SetPartType(TPartType(5));
    old->SetMethodCode2D("M2D");
    old->SetMethodCode3D("M3D");
    ASSERT_TRUE(old->IsObsolete());
    // The folder and the washer were added after open() had filled the tree, so the tree is filled
    // again to give them rows.
    window->UpdateCurrentTree();
    ASSERT_TRUE(window->GoToLocation("PART:C_FXWASHER11371[]", false));
    ASSERT_EQ(window->InstantizedNode(), old);
    // A location that no pick could produce: if it is still there afterwards, the refused pick
    // wrote nothing.
    window->SetLocation("PART:before[]");
    ui.messages.clear();
    ui.messageAnswers.push_back(mrNo);
    window->Pick();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].Message.startsWith("Это изделие в настоящее время потеряло актуальность"));
    EXPECT_EQ(ui.messages[0].HelpContext, 189);
    EXPECT_EQ(window->Location(), "PART:before[]");
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

} // namespace

namespace {

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb):
// the window on a chosen part of a drawing.
TEST_F(MainFormNavigationTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // An exposed window may still have paints and timer work pending. The extra 200 ms let the
    // event loop deal with them before the picture is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(dir + "/selection-window.png"));
    window->hide();
}

} // namespace

namespace {

// A data store that cannot be reached is a matter for the warning panel and not a failure: the
// selection still answers true, and the warning names the path.
TEST_F(MainFormTest, AMissingVaultIsShownAndTheWindowStillOpens) {
    const QString options = QStringLiteral("Software\\Vornik\\Nuvrel\\Server\\Options");
    const QString missing = QDir::temp().filePath("no-such-vault-of-the-selection-window");
    platform::RegistryKey key(platform::RegistryRoot::LocalMachine, options);
    const QString before = key.readString("DATALINK");
    ASSERT_TRUE(key.writeString("DATALINK", missing));
    window->initForm(session);
    const bool ok = select("", 0, "");
    // The earlier setting goes back before the outcome is checked. If there was none, the value is
    // deleted rather than written as an empty text, so the registry ends up as it was.
    if (before.isEmpty())
        key.deleteValue("DATALINK");
    else
        key.writeString("DATALINK", before);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(window->WarningShown());
    EXPECT_TRUE(window->WarningText().startsWith("Хранилище данных недоступно:\n" + missing))
        << window->WarningText().toStdString();
}

} // namespace

namespace {

// Loading the content again replaces its nodes, so a pointer kept from before would dangle. The
// window therefore drops its chosen node and fills the tree from the new ones.
TEST_F(MainFormNavigationTest, AReloadOfTheContentForgetsTheChosenNodeAndRefillsTheTree) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    link.SetNeedReload(true);
    ASSERT_TRUE(select("", 0, ""));
    EXPECT_EQ(window->InstantizedNode(), nullptr);
    EXPECT_GT(window->TreeWidget()->topLevelItemCount(), 0);
    // Each row must point to the very object that the content now returns for that id. A row left
    // over from before the reload could still show the right text and would be caught only by
    // comparing the pointers. The count above makes sure that the loop has rows to look at.
    for (QTreeWidgetItemIterator it(window->TreeWidget()); *it; ++it)
        EXPECT_EQ(TContent::GetNodeByOID(TDMnvTrees::NodeOf(*it)->OID()), TDMnvTrees::NodeOf(*it));
}

} // namespace

namespace {

// Delivers a mouse event straight to the widget, without the window system. The first button is
// the one that changed and the second set is what is held down, so a drag is a move with no
// changed button and one held. sendEvent() returns after the handling and does not take the event
// over, so it can live on the stack.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Follows one viewer through its whole life: made when a part is chosen on the model page, zoomed,
// turned and moved, released with the page, made again, and released for good when the window
// closes.
TEST_F(MainFormNavigationTest, AModelPreviewIsFetchedZoomedTurnedAndReleased) {
    open("3DSolid");
    window->resize(900, 700);
    window->PreviewPages()->setCurrentIndex(1); // nothing chosen yet: no preview, no viewer
    EXPECT_EQ(window->Viewer(), nullptr);
    ASSERT_TRUE(window->GoToLocation("PART:C_PREVIEWNUT5915[]", false));
    const automation::Ptr<trelmo::IBORequest> request = server.lastRequest(nvserver::topic::GetMethod);
    ASSERT_TRUE(request);
    // A model document must ask the server for the model format. The drawing test that follows
    // looks for the picture format in the same attribute.
    EXPECT_TRUE(request->attributes()->find(nvserver::ComplexAttrName)->value().contains("FORMAT$#$1WRL"));
    TOGLViewer* viewer = window->Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->PointIndexes().Count(), 24);
    EXPECT_EQ(window->ZoomBar()->value(), 25);

    // The bar's top zooms by 101/25; showing all fits the model and puts the bar back.
    window->ZoomBar()->setValue(100);
    EXPECT_FLOAT_EQ(viewer->GetScale(), 101.0f / 25);
    window->ZoomToFitButton()->click();
    EXPECT_FLOAT_EQ(viewer->GetScale(), 1.0f);
    // The bar returns to 25 without zooming by that position: 26/25 would give 1.04, yet the scale
    // stays at the 1.0 set by the fit.
    EXPECT_EQ(window->ZoomBar()->value(), 25);

    // Left drag turns the model, right drag moves it, and nothing moves once the button is up.
    QWidget* box = window->PaintBox();
    // This is a copy, because the viewer's own matrix changes during the drag. The two are
    // compared byte by byte afterwards.
    const TMatrix4f before = viewer->ModelRotation();
    sendMouse(box, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
    sendMouse(box, QEvent::MouseButtonRelease, {60, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(std::memcmp(&before, &viewer->ModelRotation(), sizeof before), 0);
    sendMouse(box, QEvent::MouseButtonPress, {60, 30}, Qt::RightButton, Qt::RightButton);
    sendMouse(box, QEvent::MouseMove, {80, 50}, Qt::NoButton, Qt::RightButton);
    // Taken while the right button is still down. After the release the pointer travels on to
    // another place, and the same value must come back, which shows that the drag has ended.
    const float panX = viewer->PanX();
    EXPECT_NE(panX, 0.0f);
    sendMouse(box, QEvent::MouseButtonRelease, {80, 50}, Qt::RightButton, Qt::NoButton);
    sendMouse(box, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(viewer->PanX(), panX);

    // The picture page releases the viewer; the model page makes it again.
    window->PreviewPages()->setCurrentIndex(0);
    EXPECT_EQ(window->Viewer(), nullptr);
    window->PreviewPages()->setCurrentIndex(1);
    ASSERT_NE(window->Viewer(), nullptr);
    // The second viewer has the same 24 indexes, so the model was loaded into it again and not
    // just an empty viewer made.
    EXPECT_EQ(window->Viewer()->PointIndexes().Count(), 24);
    window->close();
    EXPECT_EQ(window->Viewer(), nullptr);
}

// The two picture places treat a bad file differently. The preview logs it and keeps what it
// showed, while the part picture is cleared, so that a part is not shown with the picture of
// another.
TEST_F(MainFormNavigationTest, DrawingPreviewsAndPartPictures) {
    open("2D");
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    // A size of 8 by 6 is small and not square, so it identifies this image in the checks below,
    // and swapped sides would show.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    const QString bad = dir.filePath("bad.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This file exists but cannot be decoded. It takes another path than the missing file: a fatal
    // entry instead of a plain note in the log.
    file.write("not a picture");
    file.close();
    const QString missing = dir.filePath("missing.png");

    // A drawing asks for the picture preview.
    window->PreviewPages()->setCurrentIndex(1);
    ASSERT_TRUE(window->GoToLocation("PART:C_PREVIEWNUT5915[]", false));
    const automation::Ptr<trelmo::IBORequest> request = server.lastRequest(nvserver::topic::GetMethod);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->attributes()->find(nvserver::ComplexAttrName)->value().contains("PREVPNG"));
    EXPECT_EQ(window->Viewer(), nullptr);
    // The fixture answers with its model file whatever the format: not a picture, which is logged.
    EXPECT_EQ(LogSubjects("FATAL")
                  .filter(QRegularExpression("^ERROR IN Set2Preview\\(.*Nut_5915\\.wrl\\): "))
                  .size(),
              1)
        << LogSubjects().join('\n').toStdString();

    window->Set2DPreview(good);
    EXPECT_EQ(window->Preview2D()->pixmap().size(), QSize(8, 6));
    window->Set2DPreview(bad); // logged, the previous picture stays
    EXPECT_EQ(window->Preview2D()->pixmap().size(), QSize(8, 6));
    window->Set2DPreview(missing);
    const QStringList fatal = LogSubjects("FATAL");
    EXPECT_TRUE(fatal.filter("ERROR IN Set2Preview(" + bad + "): ").size() == 1)
        << fatal.join('\n').toStdString();
    EXPECT_TRUE(LogSubjects().contains("Set2dPreview(" + missing + "). File does not exists."));

    // The part picture: shown when it reads, cleared otherwise.
    EXPECT_TRUE(window->GetPic(good));
    EXPECT_EQ(window->PartPicture()->pixmap().size(), QSize(8, 6));
    EXPECT_FALSE(window->GetPic(missing));
    EXPECT_TRUE(window->PartPicture()->pixmap().isNull());
    EXPECT_FALSE(window->GetPic(bad));
    EXPECT_TRUE(LogSubjects("FATAL").filter("ERROR IN GetPic[" + bad + "]: ").size() == 1);
    // In test mode even the readable file gives no picture: the call answers false and the label
    // stays empty.
    session.SetTestMode(true);
    EXPECT_FALSE(window->GetPic(good));
    EXPECT_TRUE(window->PartPicture()->pixmap().isNull());
}

namespace {

// Gives the ids in list order. Compared with childOIDs(), one check covers both the content of the
// list and its order.
QStringList listOIDs(const TfrmMain* window) {
    QStringList out;
    for (const TListItem& item : window->ListItems())
        out << item.OID;
    return out;
}

// Takes the direct children only, which is what the list shows for a folder. Pass the invisible
// root for the top level.
QStringList childOIDs(const QTreeWidgetItem* parent) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << TDMnvTrees::NodeOf(parent->child(i))->OID();
    return out;
}

// The list shows the children of an expanded folder, but the folder's own level when it is
// collapsed. The rest of the test goes through how rows are supplied, when a filled list is left
// alone and what happens without a node.
TEST_F(MainFormNavigationTest, TheItemListShowsAFoldersLevelOrItsChildren) {
    open("2D");
    QTreeWidget* tree = window->TreeWidget();
    QTreeWidgetItem* folder = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (TDMnvTrees::NodeOf(*it)->OID() == "MF_PARTS")
            folder = *it;
    ASSERT_NE(folder, nullptr);
    ASSERT_GE(folder->childCount(), 3);
    // A row at the top has no parent item in Qt, so the invisible root stands in for its level.
    QTreeWidgetItem* level = folder->parent() ? folder->parent() : tree->invisibleRootItem();

    // A collapsed folder shows its level; expanded, its children.
    folder->setExpanded(false);
    TDMnvTrees::SelectTreeNode(folder, tree);
    // Collapsed once more after the selection, so that SetList() meets a collapsed folder whatever
    // selecting did to it.
    folder->setExpanded(false);
    ASSERT_TRUE(window->SetList(false, true));
    EXPECT_EQ(window->ListParentNode(), level);
    EXPECT_EQ(listOIDs(window), childOIDs(level));
    EXPECT_EQ(window->Pages()->currentWidget(), window->ListPage());
    // While the list page is showing no part is loaded, so there is nothing to pick or insert.
    EXPECT_FALSE(window->btnPick()->isEnabled());
    EXPECT_FALSE(window->mInsert()->isEnabled());
    folder->setExpanded(true);
    ASSERT_TRUE(window->SetList(false, true));
    EXPECT_EQ(window->ListParentNode(), folder);
    EXPECT_EQ(listOIDs(window), childOIDs(folder));
    EXPECT_EQ(window->mainList()->model()->rowCount(), folder->childCount());

    // The virtual supply: translated name, description, the node and its large picture.
    const QAbstractItemModel* model = window->mainList()->model();
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Название");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Описание");
    for (const TListItem& entry : window->ListItems())
        LoadNodeImages(entry.Node); // what the picture timer does for the items on screen
    for (int i = 0; i < model->rowCount(); ++i) {
        TListItemData item;
        ASSERT_TRUE(window->mainListData(i, item));
        EXPECT_EQ(item.Node, window->ListItems()[i].Node);
        EXPECT_EQ(item.Caption, TranslateDataText(item.Node->InternalName()));
        EXPECT_EQ(model->index(i, 0).data().toString(), item.Caption);
        EXPECT_EQ(model->index(i, 1).data().toString(), item.Description);
        EXPECT_EQ(model->index(i, 0).data(treerole::Node).value<void*>(), item.Node);
        EXPECT_FALSE(model->index(i, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    TListItemData past;
    // The row count is the first index past the end. It must be refused and logged, with the index
    // and the total being the same number here, which is why one argument fills both places in the
    // expected text.
    EXPECT_FALSE(window->mainListData(model->rowCount(), past));
    EXPECT_TRUE(
        LogSubjects("ERROR").contains(QString("Error in mainListData, incoming ItemIndex: %1 TotalItems "
                                              "in virtualList: %1")
                                          .arg(model->rowCount())))
        << LogSubjects().join('\n').toStdString();

    // Without a forced refill a list that already shows the parent stays as it is.
    auto* extra = new QTreeWidgetItem(folder);
    DMnvTrees().SetItemNode(extra, TContent::GetNodeByOID("C_FXHOLE9"));
    ASSERT_TRUE(window->FillList(folder, true, false));
    EXPECT_NE(listOIDs(window), childOIDs(folder));
    ASSERT_TRUE(window->FillList(folder, true, true));
    EXPECT_EQ(listOIDs(window), childOIDs(folder));
    // Deleting a row takes it out of its parent, so the tree is back to its real content.
    delete extra;

    // No node: nothing in the list.
    EXPECT_FALSE(window->FillList(nullptr, true, true));
    EXPECT_TRUE(window->ListItems().isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
}

// Choosing the node that is already chosen must cost nothing. The list is emptied by hand first:
// had the call refilled it, rows would appear again.
TEST_F(MainFormNavigationTest, SelectingTheChosenNodeAgainDoesNotRefillTheList) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    window->FillList(nullptr, false, true);
    EXPECT_FALSE(window->SetList(true, true));
    EXPECT_TRUE(window->ListItems().isEmpty());

    // A refilled tree leaves no list pointing into its old rows.
    ASSERT_TRUE(window->FillList(window->TreeWidget()->topLevelItem(0), true, true));
    // Filling the tree deletes its rows. A list that kept its parent would hold a dangling
    // pointer, so parent and entries are both cleared.
    window->UpdateCurrentTree();
    EXPECT_EQ(window->ListParentNode(), nullptr);
    EXPECT_TRUE(window->ListItems().isEmpty());
}

// Starts each test with an open drawing and the rows it needs already looked up, and adds short
// ways to select a row and to read what is selected. The two using-declarations make protected
// members public: the key tables hand their checks a plain reference to this class, and C++ would
// not let a derived test reach protected members through it.
class MainFormTreeListTest : public MainFormNavigationTest {
public:
    using MainFormTest::ui;
    using MainFormTest::window;
    void SetUp() override {
        MainFormNavigationTest::SetUp();
        open("2D");
        tree = window->TreeWidget();
        folder = window->FindNodeByOID("MF_PARTS");
        ASSERT_NE(folder, nullptr);
        ASSERT_GE(folder->childCount(), 3);
        level = folder->parent() ? folder->parent() : tree->invisibleRootItem();
    }
    // Hides the fixtures' select() with three arguments, so inside this class the name means a
    // tree row and not a selection call. A missing row ends only this helper with a recorded
    // failure, and the test that called it goes on.
    void select(const char* oid) {
        QTreeWidgetItem* row = window->FindNodeByOID(oid);
        ASSERT_NE(row, nullptr) << oid;
        TDMnvTrees::SelectTreeNode(row, tree);
    }
    // With anything but exactly one selected row it returns the number of rows as text, so a
    // failed comparison shows "0" or "2" instead of an id and says what was wrong.
    QString selectedOID() const {
        const auto rows = tree->selectedItems();
        return rows.size() == 1 ? TDMnvTrees::NodeOf(rows.first())->OID() : QString::number(rows.size());
    }
    QList<int> listRows() const {
        QList<int> out;
        for (const QModelIndex& i : window->mainList()->selectionModel()->selectedRows())
            out << i.row();
        return out;
    }
    QTreeWidget* tree = nullptr;
    // Both pointers belong to the tree as it was last filled. A test that fills it again has to
    // look them up anew before using them.
    QTreeWidgetItem* folder = nullptr;
    QTreeWidgetItem* level = nullptr;
};

// Tree and list each pass their selection on to the other, with the selector in between. The side
// where the selection was made must not be rebuilt by its own change, or the rows would go from
// under the pointer.
TEST_F(MainFormTreeListTest, TreeAndListSelectionsFollowEachOtherThroughTheSelector) {
    TItemSelector* selector = window->ItemSelector();
    folder->setExpanded(true);
    select("MF_PARTS");
    EXPECT_EQ(selector->SelectionCount(), 1);
    EXPECT_EQ(selector->GetSelections(0), "MF_PARTS");
    // The active folder is the one that contains the selected node, even when that node is a
    // folder itself.
    EXPECT_EQ(selector->ActiveFolderOID(), TDMnvTrees::NodeOf(folder)->ParentOID());
    EXPECT_EQ(window->ListParentNode(), folder);

    // The list's selection goes to the tree; the list stays as it is.
    const int nut = window->FindListItemByOID("C_FXNUT5915");
    ASSERT_GE(nut, 0);
    window->mainList()->setCurrentIndex(window->mainList()->model()->index(nut, 0));
    EXPECT_EQ(selector->GetSelections(0), "C_FXNUT5915");
    EXPECT_EQ(selectedOID(), "C_FXNUT5915");
    // The nut is now selected in the tree, but the list still shows the folder and has not moved
    // on to the nut.
    EXPECT_EQ(window->ListParentNode(), folder);

    // The tree's selection goes to the list and forgets the chosen node.
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    select("C_FXNUT5915");
    // A plain selection only points at a node. It loads nothing, so the part chosen before is
    // dropped.
    EXPECT_EQ(window->InstantizedNode(), nullptr);
    EXPECT_EQ(listRows(), QList<int>{window->FindListItemByOID("C_FXNUT5915")});

    // Selecting the chosen node again changes nothing: the list is not refilled, the node stays chosen.
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TAbstractNode* chosen = window->InstantizedNode();
    ASSERT_NE(chosen, nullptr);
    window->FillList(nullptr, false, true);
    tree->setCurrentItem(window->FindNodeByOID("C_FXBOLT7798"));
    EXPECT_EQ(window->InstantizedNode(), chosen);
    EXPECT_TRUE(window->ListItems().isEmpty());
}

// Expansion, selection and list belong together: collapsing moves the selection from the bolt up
// to its folder and the list up to the folder's level, and expanding brings the children back. The
// node keeps its own expanded flag, which has to agree with the row.
TEST_F(MainFormTreeListTest, ACollapsedFolderListsItsLevelAndExpandingSwitchesToItsChildren) {
    select("C_FXBOLT7798");
    folder->setExpanded(false); // the collapsing folder becomes the selected one
    EXPECT_EQ(selectedOID(), "MF_PARTS");
    EXPECT_EQ(window->ListParentNode(), level);
    EXPECT_EQ(listOIDs(window), childOIDs(level));
    EXPECT_FALSE(TDMnvTrees::NodeOf(folder)->Expanded());

    QTest::keyClick(tree, Qt::Key_Return); // expands and opens the folder
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_TRUE(TDMnvTrees::NodeOf(folder)->Expanded());
    EXPECT_EQ(window->ListParentNode(), folder);
    EXPECT_EQ(listOIDs(window), childOIDs(folder));
    EXPECT_EQ(window->Pages()->currentWidget(), window->ListPage());

    // A double click on a folder in the list opens it in the tree; on a part it chooses the part.
    folder->setExpanded(false);
    const int row = window->FindListItemByOID("MF_PARTS");
    ASSERT_GE(row, 0);
    window->mainListDblClick(row);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(selectedOID(), "MF_PARTS");
    EXPECT_EQ(window->ListParentNode(), folder);
    // The list holds the folder's children by now, so the bolt is looked up in the new list.
    window->mainListDblClick(window->FindListItemByOID("C_FXBOLT7798"));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXBOLT7798");
}

// Each case sets up one selection and expansion, sends one key to the tree and lets its own check
// look at the result.
TEST_F(MainFormTreeListTest, TheKeyTable) {
    const struct {
        const char* what;
        const char* selected;
        bool folderExpanded;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void(MainFormTreeListTest&)> check;
    } cases[] = {
        {"Right selects the first child",
         "MF_PARTS",
         true,
         Qt::Key_Right,
         {},
         [](MainFormTreeListTest& t) {
             EXPECT_EQ(t.selectedOID(), TDMnvTrees::NodeOf(t.folder->child(0))->OID());
         }},
        {"Right on a collapsed folder stays",
         "MF_PARTS",
         false,
         Qt::Key_Right,
         {},
         [](MainFormTreeListTest& t) { EXPECT_EQ(t.selectedOID(), "MF_PARTS"); }},
        {"Left selects the parent",
         "C_FXNUT5915",
         true,
         Qt::Key_Left,
         {},
         [](MainFormTreeListTest& t) {
             // Left moves up and leaves the folder open. Backspace in the next case moves up as
             // well but closes it, and with that the list changes to the folder's level.
             EXPECT_EQ(t.selectedOID(), "MF_PARTS");
             EXPECT_TRUE(t.folder->isExpanded());
         }},
        {"Backspace selects and collapses the parent",
         "C_FXNUT5915",
         true,
         Qt::Key_Backspace,
         {},
         [](MainFormTreeListTest& t) {
             EXPECT_EQ(t.selectedOID(), "MF_PARTS");
             EXPECT_FALSE(t.folder->isExpanded());
             EXPECT_EQ(t.window->ListParentNode(), t.level);
         }},
        {"Ctrl+C copies the text", "C_FXNUT5915", true, Qt::Key_C, Qt::ControlModifier,
         [](MainFormTreeListTest& t) {
             EXPECT_EQ(QApplication::clipboard()->text(), t.window->FindNodeByOID("C_FXNUT5915")->text(0));
         }},
        {"Ctrl+Alt+keypad minus collapses the tree", "C_FXNUT5915", true, Qt::Key_Minus,
         Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier,
         [](MainFormTreeListTest& t) { EXPECT_FALSE(t.folder->isExpanded()); }},
        {"Enter on a part chooses it",
         "C_FXBOLT7798",
         true,
         Qt::Key_Return,
         {},
         [](MainFormTreeListTest& t) {
             ASSERT_NE(t.window->InstantizedNode(), nullptr);
             EXPECT_EQ(t.window->InstantizedNode()->OID(), "C_FXBOLT7798");
         }},
        {"F5 fills the tree anew",
         "C_FXNUT5915",
         true,
         Qt::Key_F5,
         {},
         [](MainFormTreeListTest& t) {
             // Filling the tree anew deletes the row the list was built from, so the list has no
             // parent until something is selected again.
             EXPECT_EQ(t.window->ListParentNode(), nullptr);
             EXPECT_NE(t.window->FindNodeByOID("MF_PARTS"), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up in each pass, so a case that refills the tree, as F5 does, may stand anywhere
        // in the table.
        folder = window->FindNodeByOID("MF_PARTS");
        level = folder->parent() ? folder->parent() : tree->invisibleRootItem();
        folder->setExpanded(c.folderExpanded);
        select(c.selected);
        // Set a second time because selecting a row may itself open or close folders, and the key
        // must meet the state the case names.
        folder->setExpanded(c.folderExpanded);
        QTest::keyClick(tree, c.key, c.modifiers);
        c.check(*this);
    }
}

// The same idea with cases that depend on the tab and on test mode. A favourites folder is made
// first, so that there is something to rename which is not the root.
TEST_F(MainFormTreeListTest, TheKeyTableInTestModeAndOnTheFavouritesAndSetsTabs) {
    const int partsTab = window->tcCurrentTree();
    TContent::LoadFavorite();
    // The name is queued before AddFavFolder() runs, because that call asks for it.
    ui.inputAnswers.push_back({true, "Болты"});
    window->SetTcCurrentTree(4);
    window->UpdateCurrentTree();
    select(nodeid::FavoriteRoot.toUtf8().constData());
    window->AddFavFolder();
    QString favFolder;
    // The new folder's id is not handed back, so it is searched for: a favourites folder that is
    // neither the root nor deleted. The loop goes on to the end, so the last match counts.
    for (int i = 0; i < TContent::GetNodesCount(); ++i)
        if (TAbstractNode* n = TContent::GetNode(i); n && n->NodeType() == nodetype::FavoriteFolder &&
                                                     n->OID() != nodeid::FavoriteRoot && !n->Deleted())
            favFolder = n->OID();
    ASSERT_FALSE(favFolder.isEmpty());
    window->SetTcCurrentTree(partsTab);
    const QString part = "C_FXNUT5915";
    const struct {
        const char* what;
        int tab;
        bool testMode;
        QString selected;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void(MainFormTreeListTest&)> check;
    } cases[] = {
        {"Space outside test mode leaves the check",
         partsTab,
         false,
         part,
         Qt::Key_Space,
         {},
         [&](MainFormTreeListTest& t) { EXPECT_EQ(t.window->FindNodeByOID(part)->text(1), "False"); }},
        {"Space in test mode checks the node",
         partsTab,
         true,
         part,
         Qt::Key_Space,
         {},
         [&](MainFormTreeListTest& t) { EXPECT_EQ(t.window->FindNodeByOID(part)->text(1), "True"); }},
        {"F2 renames a favourites folder",
         4,
         false,
         favFolder,
         Qt::Key_F2,
         {},
         [&](MainFormTreeListTest& t) {
             // The new name is in the content and the queued answer has been used up, so it was
             // this prompt that did the renaming.
             EXPECT_EQ(TContent::GetNodeByOID(favFolder)->InternalName(), "Винты");
             EXPECT_TRUE(t.ui.inputAnswers.empty());
         }},
        {"F2 never renames the favourites root",
         4,
         false,
         nodeid::FavoriteRoot,
         Qt::Key_F2,
         {},
         [](MainFormTreeListTest& t) { EXPECT_TRUE(t.ui.inputs.isEmpty()); }},
        {"Ctrl+X on tab 3 leaves the cut list", 3, false, QString(), Qt::Key_X, Qt::ControlModifier,
         [](MainFormTreeListTest& t) { EXPECT_TRUE(t.window->CuttedNodes().isEmpty()); }},
        {"Ctrl+V on tab 3 with nothing cut asks nothing", 3, false, QString(), Qt::Key_V, Qt::ControlModifier,
         [](MainFormTreeListTest& t) {
             EXPECT_TRUE(t.ui.messages.isEmpty());
             EXPECT_TRUE(t.window->CuttedNodes().isEmpty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.inputs.clear();
        ui.messages.clear();
        ui.inputAnswers.clear();
        // Both F2 cases get an answer, even the one on the root, where no prompt may appear. There
        // the check looks at the recorded prompts, which must be empty.
        if (c.key == Qt::Key_F2)
            ui.inputAnswers.push_back({true, "Винты"});
        window->SetTcCurrentTree(c.tab);
        session.SetTestMode(c.testMode);
        // A case without an id selects the first row of its tab if there is one, so it also works
        // on an empty tab.
        if (!c.selected.isEmpty())
            select(c.selected.toUtf8().constData());
        else if (tree->topLevelItemCount() > 0)
            TDMnvTrees::SelectTreeNode(tree->topLevelItem(0), tree);
        QTest::keyClick(tree, c.key, c.modifiers);
        c.check(*this);
    }
    session.SetTestMode(false);
}

// Cutting a favourite marks it without removing it, and the list shows the mark in the picture.
// The same row is therefore drawn before and after and compared as an image.
TEST_F(MainFormTreeListTest, CutFavouritesAreDrawnDimmedInTheList) {
    TContent::LoadFavorite();
    ui.inputAnswers.push_back({true, "Болты"});
    window->SetTcCurrentTree(4);
    window->UpdateCurrentTree();
    select(nodeid::FavoriteRoot.toUtf8().constData());
    window->AddFavFolder();
    QTreeWidgetItem* root = window->FindNodeByOID(nodeid::FavoriteRoot);
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->childCount(), 0);
    QTreeWidgetItem* fav = root->child(0);
    root->setExpanded(true);
    TDMnvTrees::SelectTreeNode(fav, tree);
    // Looks for the row by its node on each call and draws its icon at 96 by 96. An empty image
    // means that the node is not in the list, which is why the first result is checked before it
    // is used.
    const auto picture = [&] {
        for (int i = 0; i < window->ListItems().size(); ++i)
            if (window->ListItems()[i].Node == TDMnvTrees::NodeOf(fav))
                return window->mainList()
                    ->model()
                    ->index(i, 0)
                    .data(Qt::DecorationRole)
                    .value<QIcon>()
                    .pixmap(96, 96)
                    .toImage();
        return QImage();
    };
    const QImage plain = picture();
    ASSERT_FALSE(plain.isNull());
    window->CutNode();
    ASSERT_EQ(window->CuttedNodes().size(), 1);
    EXPECT_NE(picture(), plain);
}

// The order is folders first, then the text without regard to case, then the id. Tree and list
// have to agree on it, so the comparisons are tested alone first and then on a filled tree.
TEST_F(MainFormTreeListTest, TreeAndListOrderAndObsoleteNodesInGrey) {
    {
        QTreeWidgetItem a, b, B;
        a.setText(0, "a part");
        b.setText(0, "b part");
        B.setText(0, "B part");
        const struct {
            const QTreeWidgetItem* left;
            const QTreeWidgetItem* right;
            // "a" before "B" is the telling case: by character codes the capital (66) would come
            // before the small letter (97).
            int sign;
        } cases[] = {{&a, &a, 0}, {&a, &b, -1}, {&B, &a, 1}, {&a, &B, -1}};
        // A comparison may return any positive or negative number. The difference of the two tests
        // brings it down to 1, 0 or -1.
        for (const auto& c : cases)
            EXPECT_EQ((mainform::TreeCompare(c.left, c.right) > 0) -
                          (mainform::TreeCompare(c.left, c.right) < 0),
                      c.sign)
                << c.left->text(0).toStdString() << " / " << c.right->text(0).toStdString();
        TListItemData la, lB;
        la.Caption = "a part";
        lB.Caption = "B part";
        EXPECT_LT(mainform::ListCompare(la, lB), 0);
        EXPECT_GT(mainform::ListCompare(lB, la), 0);
    }
    // Equal texts fall back to the ids; folders come first whatever their names.
    TContent::AddNode("F_SORT_Z", "zzz folder", 0, nodetype::PartFolder, "MF_PARTS");
    TContent::AddNode("ObsoletePartsPack", "Устаревшие", 0, nodetype::PartFolder, nodeid::Root);
    const struct {
        const char* id;
        const char* name;
        const char* parent;
    } parts[] = {{"C_SORT_2", "Same", "MF_PARTS"},
                 {"C_SORT_1", "same", "MF_PARTS"},
                 {"C_SORT_IN", "in folder", "F_SORT_Z"},
                 {"C_SORT_OLD", "old", "ObsoletePartsPack"}};
    int index = 200;
    for (const auto& p : parts) {
        auto* n = static_cast<TAbstractPartNode*>(
            TContent::AddNode(p.id, p.name, ++index, nodetype::PartClass, p.parent));
        n->SetPartType(TPartType(1));
        n->SetMethodCode2D("M2D");
        n->SetMethodCode3D("M3D");
    }
    window->UpdateCurrentTree();
    folder = window->FindNodeByOID("MF_PARTS");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(TDMnvTrees::NodeOf(folder->child(0))->OID(), QString("F_SORT_Z"));
    // The texts differ only in case and the part with the higher id was added first, so neither
    // the text nor the order of adding explains the result. Only the ids put C_SORT_1 directly
    // before C_SORT_2.
    const int at1 = folder->indexOfChild(window->FindNodeByOID("C_SORT_1"));
    const int at2 = folder->indexOfChild(window->FindNodeByOID("C_SORT_2"));
    EXPECT_EQ(at2, at1 + 1);
    // Each neighbour must be strictly less than the next, so no two rows compare as equal and
    // their order cannot depend on chance.
    for (int i = 1; i < folder->childCount(); ++i)
        EXPECT_LT(mainform::TreeCompare(folder->child(i - 1), folder->child(i)), 0) << i;
    folder->setExpanded(true);
    select("MF_PARTS");
    ASSERT_EQ(window->ListParentNode(), folder);
    // The list follows the tree's order.
    ASSERT_FALSE(window->ListItems().isEmpty());
    EXPECT_EQ(window->ListItems().first().OID, QString("F_SORT_Z"));

    QTreeWidgetItem* old = window->FindNodeByOID("C_SORT_OLD");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->foreground(0).color(), tree->palette().color(QPalette::Disabled, QPalette::Text));
    // An ordinary row has no brush of its own and so follows the palette. Grey is set just where a
    // node is obsolete.
    EXPECT_EQ(folder->foreground(0).style(), Qt::NoBrush);
}

TEST_F(MainFormTreeListTest, AKeyInTheTreeStartsTheIncrementalSearchReset) {
    // The shortest interval, so that the test does not have to wait out the real pause between
    // typed keys.
    window->IncSearchClearTimer().setInterval(1);
    EXPECT_FALSE(window->IncSearchClearTimer().isActive());
    QTest::keyClick(tree, Qt::Key_K);
    EXPECT_TRUE(window->IncSearchClearTimer().isActive());
    // The timer can fire only while events are handled, and qWaitFor() keeps handling them until
    // it has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->IncSearchClearTimer().isActive(); }));
    // A key in the list does not start it.
    QTest::keyClick(window->mainList(), Qt::Key_K);
    EXPECT_FALSE(window->IncSearchClearTimer().isActive());
}

TEST_F(MainFormTreeListTest, TheSearchAndLastInsertedPagesToggleAndTheSearchListOpensWhatItFound) {
    QAbstractButton* find = window->tbFind();
    QAbstractButton* history = window->tbLastInserted();
    find->click();
    ASSERT_NE(forms->frFind, nullptr);
    // The window itself is not shown in this test, so isVisible() would be false for every page.
    // isVisibleTo() tells whether the page would be seen once the window is.
    EXPECT_TRUE(window->SearchPage()->isVisibleTo(window));
    EXPECT_FALSE(window->ListPageWanted());
    EXPECT_FALSE(window->btnPick()->isEnabled());
    // Kept to compare later: opening the page a second time must give the same frame, with the
    // search still in it.
    TfrFind* frame = forms->frFind;

    // The last-inserted page raises the search button; the frames are made once.
    history->click();
    ASSERT_NE(forms->frHistory, nullptr);
    EXPECT_TRUE(window->HistoryPage()->isVisibleTo(window));
    EXPECT_FALSE(find->isChecked());
    // A second click on the pressed button leads back to the list page.
    history->click();
    EXPECT_TRUE(window->ListPageWanted());
    EXPECT_FALSE(window->HistoryPage()->isVisibleTo(window));
    find->click();
    EXPECT_EQ(forms->frFind, frame);
    EXPECT_FALSE(history->isChecked());

    // The list follows the end of a search; a double click opens the found part on the list page.
    frame->SetFindType(0);
    frame->teSimpleSearch->setText("BOLT");
    frame->StartSearch();
    ASSERT_FALSE(frame->SR().isEmpty());
    ASSERT_EQ(window->SRList()->model()->rowCount(), frame->SR().size());
    int bolt = -1;
    for (int i = 0; i < frame->SR().size(); ++i) {
        TListItemData item;
        ASSERT_TRUE(window->SRListData(i, item));
        EXPECT_EQ(window->SRList()->model()->index(i, 0).data().toString(), item.Caption);
        // A search result may have no node, so that is tested before its id is read.
        if (item.Node && item.Node->OID() == "C_FXBOLT7798")
            bolt = i;
    }
    TListItemData past;
    EXPECT_FALSE(window->SRListData(int(frame->SR().size()), past));
    ASSERT_GE(bolt, 0);
    window->SRListDblClick(bolt);
    EXPECT_FALSE(find->isChecked());
    EXPECT_FALSE(window->SearchPage()->isVisibleTo(window));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXBOLT7798");
}

TEST_F(MainFormTreeListTest, ViewStylesSwitchTheList) {
    // The column widths checked below come from a real layout, so the window gets a size and is
    // shown first.
    window->resize(900, 700);
    window->show();
    folder->setExpanded(true);
    select("MF_PARTS");
    const int nut = window->FindListItemByOID("C_FXNUT5915");
    ASSERT_GE(nut, 0);
    window->mainList()->setCurrentIndex(window->mainList()->model()->index(nut, 0));
    // The steps alternate between the styles and between menu and tool bar, so each one is a real
    // change and both ways of giving the command are used.
    const struct {
        const char* command;
        TfrmMain::TListViewStyle style;
    } cases[] = {{"tbListViewStyleIcon", TfrmMain::TListViewStyle::Icon},
                 {"mViewStyleReport", TfrmMain::TListViewStyle::Report},
                 {"mViewStyleIcons", TfrmMain::TListViewStyle::Icon},
                 {"tbListViewStyleReport", TfrmMain::TListViewStyle::Report}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        window->CommandAction(c.command)->trigger();
        const bool icons = c.style == TfrmMain::TListViewStyle::Icon;
        EXPECT_EQ(window->ListViewStyle(), c.style);
        // Each style has two actions, one in the menu and one in the tool bar. Whichever was
        // triggered, both have to show the same state.
        EXPECT_EQ(window->CommandAction("mViewStyleIcons")->isChecked(), icons);
        EXPECT_EQ(window->CommandAction("tbListViewStyleIcon")->isChecked(), icons);
        EXPECT_EQ(window->CommandAction("mViewStyleReport")->isChecked(), !icons);
        EXPECT_EQ(window->CommandAction("tbListViewStyleReport")->isChecked(), !icons);
        EXPECT_EQ(window->mainList()->isVisibleTo(window), !icons);
        EXPECT_TRUE(window->ShownList()->isVisibleTo(window));
        EXPECT_EQ(window->ListParentNode(), folder);
        // The description column also takes what is left of the row.
        const int half = (window->mainList()->width() - 20) / 2;
        EXPECT_EQ(window->mainList()->columnWidth(0), half);
        EXPECT_GE(window->mainList()->columnWidth(1), half);
    }
    window->hide();
}

TEST_F(MainFormTreeListTest, ThePictureTimerLoadsTheVisibleNodes) {
    window->resize(900, 700);
    window->show();
    folder->setExpanded(true);
    select("MF_PARTS");
    ASSERT_EQ(window->ListParentNode(), folder);
    // Clears the loaded flags and the icons of all rows, so whatever is there after the tick was
    // put there by the tick.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        TDMnvTrees::NodeOf(*it)->SetHasLoadedImage(false);
        (*it)->setIcon(0, QIcon());
    }
    ASSERT_TRUE(window->PictureTimer().isActive());
    // The handler is called directly. Waiting for the timer would make the test slower and its
    // moment uncertain.
    window->ImageUpdateTimer();
    EXPECT_TRUE(window->PictureTimer().isActive()); // restarted after the tick
    for (const TListItem& item : window->ListItems())
        EXPECT_TRUE(item.Node->HasLoadedImage()) << item.OID.toStdString();
    EXPECT_FALSE(folder->child(0)->icon(0).isNull());
    EXPECT_EQ(folder->child(0)->data(0, treerole::ImageIndex).toInt(),
              TDMnvTrees::NodeOf(folder->child(0))->SImage());
    window->hide();
}

// One unreadable picture must neither stop the others nor be given up. The exception is logged,
// the node stays marked as not loaded and the timer runs on, so the next tick tries it again.
TEST_F(MainFormTreeListTest, ThePictureTimerRetriesAFailedLoadInTheNextTick) {
    window->resize(900, 700);
    window->show();
    folder->setExpanded(true);
    select("MF_PARTS");
    TAbstractNode* failing = TDMnvTrees::NodeOf(folder->child(0));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        TDMnvTrees::NodeOf(*it)->SetHasLoadedImage(false);
    // The picture is unreadable during the first tick only.
    int tick = 1;
    // The loader refers to the tick counter, so raising the counter between the two calls is
    // enough to make the same picture readable.
    window->SetNodePictureLoader([&](TAbstractNode* node) {
        if (node == failing && tick == 1)
            throw std::runtime_error("picture unreadable");
        LoadNodeImages(node);
    });
    window->ImageUpdateTimer();
    EXPECT_FALSE(failing->HasLoadedImage());
    EXPECT_TRUE(TDMnvTrees::NodeOf(folder->child(1))->HasLoadedImage()); // the others did not wait
    EXPECT_TRUE(window->PictureTimer().isActive());
    EXPECT_TRUE(LogSubjects("ERROR").join('\n').contains("picture unreadable"));
    tick = 2;
    window->ImageUpdateTimer();
    EXPECT_TRUE(failing->HasLoadedImage());
    // The loader refers to locals of this test and so has to be taken out of the window before
    // they go.
    window->SetNodePictureLoader({});
    window->hide();
}
} // namespace

namespace {

// One text for each column, in column order. childTexts() reads the same sequence off the screen,
// so the two can be compared directly.
QStringList rowValues(const TParamTable* table, int row) {
    QStringList out;
    for (int c = 0; c < table->ColCount(); ++c)
        out << table->GetRow(row)->GetValue(c);
    return out;
}

QStringList childTexts(const QTreeWidgetItem* parent, int column) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(column);
    return out;
}

// Null for a null node and for one that is not a part, such as a folder. Otherwise it is what the
// part holds, which may be null as well while the part is not loaded.
TInstanceHolder* holderOf(TAbstractNode* node) {
    auto* part = dynamic_cast<TAbstractPartNode*>(node);
    return part ? part->InstanceHolder() : nullptr;
}

namespace ids = nvserver::dispid;

// Builds the server's reply in its packet form, one row for each location. The first column counts
// from 1, because those numbers have to match the ids that serveUsage() announces. Location and
// class are filled in together in one step, so a percent sign in one is not taken for a
// placeholder of the other.
QString usedPartsPacket(const QString& classId, const QStringList& locations) {
    QString rows;
    for (qsizetype i = 0; i < locations.size(); ++i)
        rows += QStringLiteral("<ROW c0=\"%1\" c1=\"%2\" c2=\"%3\" c3=\"\" c4=\"0\"/>")
                    .arg(i + 1)
                    .arg(locations[i], classId);
    return QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA/><ROWDATA>") + rows +
           QStringLiteral("</ROWDATA></DATAPACKET>");
}

// Adds what the tests of the parameter page need: scripted replies about used sizes, a lookup of
// size tables on the screen and a way to act inside the modal size window.
class MainFormParamsTest : public MainFormNavigationTest {
protected:
    // The count, the ids and the rows are three separate replies and have to agree. The id list is
    // cut to 2n - 1 characters: one location gives "1", two give "1,2" and three give "1,2,3". It
    // is meant for one to three locations, and it has to run before the part is loaded.
    void serveUsage(const QString& classId, const QStringList& locations) {
        server.setResult(ids::GetUsedPartsCount, int(locations.size()));
        server.setResult(ids::GetUsedParts, QStringLiteral("1,2,3").left(int(locations.size()) * 2 - 1));
        server.setResult(ids::GetPartsByIDs, usedPartsPacket(classId, locations));
    }
    // Finds the table by the name in its second column and answers null if it is not shown. The
    // rows may be rebuilt when sizes change, so call it again after each step and do not keep the
    // result.
    QTreeWidgetItem* sizeTable(const QString& name) const {
        for (int i = 0; i < window->TLPartParam()->topLevelItemCount(); ++i)
            if (window->TLPartParam()->topLevelItem(i)->text(1) == name)
                return window->TLPartParam()->topLevelItem(i);
        return nullptr;
    }
    // The size window's modal run, answered by the callback once it shows.
    void whenSizeWindowShows(std::function<void(TfrmParamTable*)> answer) {
        auto* poll = new QTimer(window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, window, [this, poll, answer] {
            TfrmParamTable* dialog = forms->PTForm;
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the answer runs, because an answer may handle events itself and would
            // then be called a second time. The timer is inside its own signal at this moment, so
            // it is deleted later and not at once.
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        });
        poll->start();
    }
};

// Covers the whole parameter page for a bolt without used sizes, then what changes for a design
// element, and last the way back to the list.
TEST_F(MainFormParamsTest, AChosenPartShowsItsTablesWithTheChosenRowOnTheParameterPage) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(window->Pages()->currentIndex(), 1);
    EXPECT_TRUE(window->btnPick()->isEnabled());
    EXPECT_TRUE(window->mInsert()->isEnabled());

    // The presentation table leads; each table shows its columns with the chosen row's values.
    QTreeWidget* sizes = window->TLPartParam();
    ASSERT_EQ(sizes->topLevelItemCount(), 2);
    EXPECT_EQ(sizes->topLevelItem(0)->text(1), "Отображение");
    EXPECT_EQ(sizes->topLevelItem(1)->text(1), "Размеры");
    const QTreeWidgetItem* dimensions = sizes->topLevelItem(1);
    EXPECT_TRUE(dimensions->isExpanded());
    EXPECT_EQ(childTexts(dimensions, 0),
              (QStringList{"Диаметр резьбы", "Длина", "Длина резьбы", "Шаг резьбы"}));
    EXPECT_EQ(childTexts(dimensions, 1), (QStringList{"10", "40", "26", "1,25"}));
    EXPECT_EQ(childTexts(sizes->topLevelItem(0), 1), (QStringList{"Спереди", "Стандартный"}));
    // Each table row points to its parameter table in its user data, which is how a row on the
    // screen leads back to the data behind it.
    EXPECT_EQ(dimensions->data(0, Qt::UserRole).value<void*>(), holder->GetPT("Размеры"));

    // Without used sizes the all-sizes page shows; the designation is over the pages.
    EXPECT_TRUE(window->ParamPages()->isTabEnabled(0));
    EXPECT_EQ(window->ParamPages()->currentWidget(), window->AllSizesPage());
    EXPECT_TRUE(window->PresentationPanel()->isHidden());
    EXPECT_FALSE(holder->Designation().isEmpty());
    EXPECT_EQ(window->DesignationLabel()->text(), holder->Designation());

    // The frame for used sizes exists even though there are none, because sizes can still be added
    // to it.
    EXPECT_NE(window->UsedSizesFrame(), nullptr);

    // A design element has no used sizes; the bolt's frame goes with the bolt.
    ASSERT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    EXPECT_EQ(window->UsedSizesFrame(), nullptr);
    EXPECT_FALSE(window->ParamPages()->isTabEnabled(0));
    EXPECT_EQ(window->ParamPages()->currentWidget(), window->AllSizesPage());

    // Choosing the list again shows the list page and disables the pick.
    window->ShowList();
    EXPECT_EQ(window->Pages()->currentWidget(), window->ListPage());
    EXPECT_FALSE(window->btnPick()->isEnabled());
}

// The used sizes on the screen are a snapshot. A size added to the part's table shows up once the
// dialog is accepted and not when it is cancelled, while the presentation table has to be there
// after both answers.
TEST_F(MainFormParamsTest, AnAcceptedLimitListRefillsTheUsedSizesAndRebuildsThePresentation) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    TParamTable* dimensions = holder->GetPT("Размеры");
    QStringList shortLocations;
    QString big;
    // Goes from row 3 to row 0, so the big location, taken in the first pass, belongs to row 3,
    // and row 0 is the one selected at the end.
    for (int row : {3, 0}) {
        dimensions->SetSelectedRow(dimensions->GetRow(row));
        // Selecting a row changes the table alone. The values reach the holder with this call, and
        // the holder is what makes the location texts, so the three steps have to come in this
        // order.
        dimensions->SetParamsToIH();
        shortLocations << holder->ShortLocation();
        if (big.isEmpty())
            big = holder->BigLocation();
    }
    // Only the first size is announced as used. The second is kept back for the row added later.
    serveUsage("C_FXBOLT7798", shortLocations.mid(0, 1));
    ASSERT_TRUE(window->GoToLocation(big, true));
    ASSERT_NE(window->UsedSizesFrame(), nullptr);
    ASSERT_EQ(window->UsedSizesFrame()->GetItemsCount(), 1);

    // A used size the dialog added to the part's table: only an accepted dialog shows it.
    auto* part = dynamic_cast<TAbstractPartNode*>(window->InstantizedNode());
    ASSERT_NE(part, nullptr);
    ASSERT_GT(part->FT()->AddRow(shortLocations[1]), 0);
    ASSERT_EQ(window->UsedSizesFrame()->GetItemsCount(), 1);
    // Cancelling is tried first: it has to leave the count at 1, and accepting then makes it 2. In
    // the reverse order the second pass would already start from 2.
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(answer);
        bool shown = false;
        whenModal([&](QDialog* d) {
            shown = true;
            d->done(answer);
        });
        window->CreateLimitsListEditForm();
        EXPECT_TRUE(shown);
        ASSERT_NE(window->UsedSizesFrame(), nullptr);
        EXPECT_EQ(window->UsedSizesFrame()->GetItemsCount(), answer == QDialog::Accepted ? 2 : 1);
        EXPECT_FALSE(window->PresentationPanel()->isHidden());
        ASSERT_NE(window->PresentationFrame(), nullptr);
    }
}

TEST_F(MainFormParamsTest, ALocationWithSizesRestoresThemAndSelectsItsUsedRow) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    TParamTable* dimensions = holder->GetPT("Размеры");
    dimensions->SetSelectedRow(dimensions->GetRow(3));
    dimensions->SetParamsToIH();
    const QString big = holder->BigLocation();
    const QString shortLocation = holder->ShortLocation();
    // The selection goes back to row 0 after the location of row 3 has been taken. If row 3 is
    // shown afterwards, it can only have come from the location.
    dimensions->SetSelectedRow(dimensions->GetRow(0));
    dimensions->SetParamsToIH();
    serveUsage("C_FXBOLT7798", {shortLocation});

    ASSERT_TRUE(window->GoToLocation(big, true));
    EXPECT_EQ(childTexts(sizeTable("Размеры"), 1), rowValues(dimensions, 3));
    EXPECT_EQ(window->ParamPages()->currentWidget(), window->UsedSizesPage());
    ASSERT_NE(window->UsedSizesFrame(), nullptr);
    EXPECT_EQ(window->UsedSizesFrame()->GetItemsCount(), 1);
    // The nine views make a presentation table beside the used sizes.
    EXPECT_FALSE(window->PresentationPanel()->isHidden());
    ASSERT_NE(window->PresentationFrame(), nullptr);
    EXPECT_TRUE(window->PresentationFrame()->lbTotal->isHidden());

    // One view is no choice: no presentation table.
    ASSERT_TRUE(window->GoToLocation("PART:C_MFONEVIEW[]", false));
    // The part is loaded once just to learn its short location, which the reply about used sizes
    // needs. The second load then gets that reply.
    TInstanceHolder* one = holderOf(window->InstantizedNode());
    ASSERT_NE(one, nullptr);
    serveUsage("C_MFONEVIEW", {one->ShortLocation()});
    ASSERT_TRUE(window->GoToLocation("PART:C_MFONEVIEW[]", false));
    EXPECT_EQ(window->ParamPages()->currentWidget(), window->UsedSizesPage());
    EXPECT_TRUE(window->PresentationPanel()->isHidden());
    EXPECT_EQ(window->PresentationFrame(), nullptr);
}

// The same rule as in the table of derived rows, now through a loaded part: a zero mass in first
// place takes the code row with it, so one row is left.
TEST_F(MainFormParamsTest, AZeroMassFirstHidesItselfAndThePartCode) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_MFMASS[]", false));
    QTreeWidget* derived = window->DerivedList();
    QStringList names;
    for (int i = 0; i < derived->topLevelItemCount(); ++i)
        names << derived->topLevelItem(i)->text(0);
    EXPECT_FALSE(names.contains("Код изделия")) << names.join('|').toStdString();
    EXPECT_FALSE(names.join('|').contains("Масса")) << names.join('|').toStdString();
    EXPECT_EQ(derived->topLevelItemCount(), 1);
}

TEST_F(MainFormParamsTest, APartWithoutRowsEndsTheCallWithNoInstances) {
    open("2D");
    // Two answers, because two messages follow one another: the first when no instance is found,
    // the second when the navigation cannot load the node.
    ui.messageAnswers.push_back(mrOk);
    ui.messageAnswers.push_back(mrOk);
    ASSERT_TRUE(select("PART:C_MFNOROWS[]", 0, ""));
    EXPECT_EQ(window->Parametr(), "NoInstances");
    EXPECT_EQ(window->Location(), "");
    // The navigation then reports the node it could not load, as it does for any such node.
    EXPECT_EQ(messages(), (QStringList{"Нет экземпляров, соответствующих выбранным параметрам.",
                                       "Не удалось получить таблицы параметров выбранного элемента."}));
    EXPECT_EQ(window->Pages()->currentWidget(), window->ListPage());
}

TEST_F(MainFormParamsTest, TheSizeWindowTakesAcceptedSizesAndCancelRestoresThem) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    TParamTable* dimensions = holder->GetPT("Размеры");
    // The location text stands for the whole set of sizes, so comparing it before and after covers
    // each of them at once.
    const QString before = holder->GetNewLocation();

    // The user picks the fifth size and cancels: the sizes stay.
    whenSizeWindowShows([dimensions](TfrmParamTable* dialog) {
        dimensions->SetSelectedRow(dimensions->GetRow(4));
        dialog->reject();
    });
    window->CreatePT2(false, dimensions);
    EXPECT_EQ(holder->GetNewLocation(), before);
    EXPECT_EQ(childTexts(sizeTable("Размеры"), 1), rowValues(dimensions, 0));
    EXPECT_EQ(forms->PTForm, nullptr);
    // The size window is kept only for a measurement. After a cancel or an apply it must be gone.
    EXPECT_EQ(window->KeptSizeWindow(), nullptr);

    // Picked and applied: the size list, the designation and the derived data follow.
    whenSizeWindowShows([dimensions](TfrmParamTable* dialog) {
        dimensions->SetSelectedRow(dimensions->GetRow(4));
        dialog->done(TfrmParamTable::mrApply);
    });
    window->CreatePT2(false, dimensions);
    EXPECT_NE(holder->GetNewLocation(), before);
    EXPECT_EQ(childTexts(sizeTable("Размеры"), 1), rowValues(dimensions, 4));
    EXPECT_TRUE(window->DesignationLabel()->text().contains("12"))
        << window->DesignationLabel()->text().toStdString();
    EXPECT_EQ(forms->PTForm, nullptr);
}

// A measurement needs the CAD system, so the modal window has to close in the middle of the work
// and come back later. The first run ends as accepted with the request in the command, and the
// size window is kept. The second run brings the measured value and shows it in that same size
// window.
TEST_F(MainFormParamsTest, AMeasurementClosesTheWindowAndReopensTheSizeWindowWithTheValue) {
    open("2D");
    // Set after open(), which writes its own show parameters and would replace these.
    session.SetGUIShowParams(0x1F); // every measuring button
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TParamTable* dimensions = holderOf(window->InstantizedNode())->GetPT("Размеры");

    // First modal run: the user opens the size window and asks for a length.
    window->StartAfterMeasureRecovery();
    // Runs as soon as exec() has started its event loop. Called directly, the size window would be
    // open and finished before the main window's run had begun.
    QTimer::singleShot(0, window, [this, dimensions] {
        whenSizeWindowShows([](TfrmParamTable* dialog) { dialog->tbMeasureLength->trigger(); });
        window->CreatePT2(false, dimensions);
    });
    ASSERT_EQ(window->exec(), QDialog::Accepted);
    EXPECT_NE(window->Command() & 0xFF, 0);
    EXPECT_FALSE(window->IsAfterMeasure());
    EXPECT_FALSE(window->AfterMeasureRecoveryTimer().isActive());
    ASSERT_NE(window->KeptSizeWindow(), nullptr);

    // The CAD system measured and calls again: the same size window shows the value.
    window->SetIsAfterMeasure(true);
    ASSERT_TRUE(select(window->Location(), window->Command(), "<MEASURE>42,5</MEASURE>"));
    QString shown;
    bool fieldVisible = false;
    TfrmParamTable* kept = window->KeptSizeWindow();
    whenSizeWindowShows([&](TfrmParamTable* dialog) {
        EXPECT_EQ(dialog, kept);
        shown = dialog->edMeasureValue->text();
        fieldVisible = dialog->edMeasureValueAction->isVisible();
        dialog->reject();
        // The main window is closed one turn of the loop later, so that the size window's run can
        // return first and is not ended from inside.
        QTimer::singleShot(0, window, [this] { window->reject(); });
    });
    window->StartAfterMeasureRecovery();
    EXPECT_EQ(window->exec(), QDialog::Rejected);
    EXPECT_EQ(shown, "42,5");
    EXPECT_TRUE(fieldVisible);
    EXPECT_EQ(window->Command(), 0);
    EXPECT_EQ(window->KeptSizeWindow(), nullptr);
}

// The recovery timer's tick may be handled in the same pass of the loop as the click on a measuring
// button, before the size window's run has returned: the window still closes for the measurement and
// keeps the size window, and the size window is never run a second time inside its own run.
TEST_F(MainFormParamsTest, ATickBeforeTheSizeWindowsRunReturnsStillClosesTheWindowForTheMeasurement) {
    open("2D");
    session.SetGUIShowParams(0x1F);
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TParamTable* dimensions = holderOf(window->InstantizedNode())->GetPT("Размеры");
    window->StartAfterMeasureRecovery();
    QTimer::singleShot(0, window, [this, dimensions] {
        whenSizeWindowShows([this](TfrmParamTable* dialog) {
            dialog->tbMeasureLength->trigger();
            // The tick comes while the size window's run is still on the stack.
            QTest::qWaitFor(
                [this] { return !window->AfterMeasureRecoveryTimer().isActive() || window->Command() == 0; },
                60000);
        });
        window->CreatePT2(false, dimensions);
    });
    // A window the tick failed to close is ended, so that the test fails instead of hanging.
    QTimer::singleShot(60000, window, [this] { window->reject(); });
    ASSERT_EQ(window->exec(), QDialog::Accepted);
    // The low byte of the command says what to measure, and the length button stands for 2.
    EXPECT_EQ(window->Command(), 2);
    EXPECT_FALSE(window->IsAfterMeasure());
    EXPECT_FALSE(window->AfterMeasureRecoveryTimer().isActive());
    EXPECT_NE(window->KeptSizeWindow(), nullptr);
}

// A kept size window waits for a measured value. If the main window is cancelled no value will
// come, so the size window has to go with it.
TEST_F(MainFormParamsTest, TheSizeWindowKeptForAMeasurementGoesWhenTheWindowIsCancelled) {
    open("2D");
    session.SetGUIShowParams(0x1F);
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TParamTable* dimensions = holderOf(window->InstantizedNode())->GetPT("Размеры");
    whenSizeWindowShows([](TfrmParamTable* dialog) { dialog->tbMeasureLength->trigger(); });
    window->CreatePT2(false, dimensions);
    ASSERT_NE(window->KeptSizeWindow(), nullptr);
    window->reject();
    EXPECT_EQ(window->KeptSizeWindow(), nullptr);
    EXPECT_EQ(forms->PTForm, nullptr);
}

// The editor's button appears when the code row is the selected one. The code is shown after the
// server has taken it: when storing fails, the error is reported and the row keeps the old code.
TEST_F(MainFormParamsTest, ThePartCodeEditorAsksStoresAndReportsErrors) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    QTreeWidget* derived = window->DerivedList();
    QTreeWidgetItem* codeRow = nullptr;
    for (int i = 0; i < derived->topLevelItemCount(); ++i)
        if (derived->topLevelItem(i)->text(0) == "Код изделия")
            codeRow = derived->topLevelItem(i);
    ASSERT_NE(codeRow, nullptr);
    derived->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(window->PartCodeButton()->isHidden());
    codeRow->setSelected(true);
    derived->topLevelItem(0)->setSelected(false);
    EXPECT_FALSE(window->PartCodeButton()->isHidden());

    ui.inputAnswers.push_back({true, "12-34/5"});
    window->PartCodeButton()->click();
    ASSERT_EQ(ui.inputs.size(), 1);
    // A prompt is recorded as title, text and hint joined by bars. value() gives an empty text if
    // a piece is missing, so a changed prompt fails the comparison instead of ending the test.
    const QStringList asked = ui.inputs[0].split('|');
    EXPECT_EQ(asked.value(0), "Ввод кода изделия");
    EXPECT_EQ(asked.value(1), "Введите код для изделия\r\n[" + holder->Designation() + "]:");
    EXPECT_EQ(asked.value(2), "Код изделия может состоять из букв, цифр и знаков «-», «,», «.», «/», «\\»");
    EXPECT_EQ(codeRow->text(1), "12-34/5");

    server.injectFault(partsfixture::Fault::Fail, ids::SetPartCode, {}, "Код занят");
    ui.inputAnswers.push_back({true, "99"});
    ui.messageAnswers.push_back(mrOk);
    window->PartCodeButton()->click();
    ASSERT_EQ(ui.inputs.size(), 2);
    // A code is there by now, so the title and the text speak of editing and no longer of
    // entering.
    EXPECT_TRUE(ui.inputs[1].startsWith("Редактирование кода изделия|Отредактируйте код изделия\r\n["));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Caption, "Библиотека Nuvrel");
    EXPECT_TRUE(ui.messages[0].Message.contains("Код занят")) << ui.messages[0].Message.toStdString();
    EXPECT_EQ(codeRow->text(1), "12-34/5");
}

// The toggle makes the lower panel and the preview larger by the same 128 pixels, 285 to 413 and
// 265 to 393, and a second click takes exactly that back.
TEST_F(MainFormParamsTest, TheBigPreviewToggle) {
    open("2D");
    window->resize(1000, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->BigPreviewButton()->click();
    EXPECT_EQ(window->LowerPanelHeight(), 413);
    EXPECT_EQ(window->PreviewWidth(), 393);
    window->BigPreviewButton()->click();
    EXPECT_EQ(window->LowerPanelHeight(), 285);
    EXPECT_EQ(window->PreviewWidth(), 265);
    window->hide();
}

// Empty brackets mean that no sizes were chosen for the set. It is then selected on tab 2 and
// nothing is opened, while a location with sizes leads to the configurator.
TEST_F(MainFormParamsTest, ASetLocationWithoutSizesOnlySelectsTheSet) {
    open("3DSolid");
    ASSERT_TRUE(window->GoToLocation("PART:MF_SET1[]", false));
    EXPECT_TRUE(ui.messages.empty()) << messages().join('\n').toStdString();
    EXPECT_EQ(window->tcCurrentTree(), 2);
    const auto selected = window->TreeWidget()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(TDMnvTrees::NodeOf(selected.first())->OID(), "MF_SET1");
    EXPECT_EQ(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// Without a table of views there is nothing to set and the answer is false. With one, the view is
// put back to the front whatever was chosen before.
TEST_F(MainFormParamsTest, TheFrontViewOfADrawing) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_PREVIEWNUT5915[]", false));
    EXPECT_FALSE(window->SetFrontView(window->InstantizedNode())); // no views
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    TParamTable* views = holder->GetPT("Отображение");
    views->SetSelectedRow(views->GetRow(4)); // "Сверху"
    views->SetParamsToIH();
    // Brings the rows on the screen up to date with the changed table. Without it the check of the
    // starting view would read the old text.
    window->FilltlParamsFromPT(views);
    EXPECT_EQ(childTexts(sizeTable("Отображение"), 1).value(0), "Сверху");
    EXPECT_TRUE(window->SetFrontView(window->InstantizedNode()));
    EXPECT_EQ(childTexts(sizeTable("Отображение"), 1).value(0), "Спереди");
}

} // namespace

namespace {

// Sizes in the brackets open the set for editing: the configurator takes over, with its own help
// topic, and the tree panel is hidden. SetControlsVisibility() then undoes all of that.
TEST_F(MainFormParamsTest, ASetLocationWithSizesOpensTheConfiguratorPage) {
    open("3DSolid");
    ASSERT_TRUE(window->GoToLocation("PART:MF_SET1[1;2]", false));
    ASSERT_NE(forms->frFXCConfig, nullptr);
    EXPECT_EQ(window->HelpContext(), 100);
    EXPECT_TRUE(window->pnTree()->isHidden());
    // Only the set being edited stays at the top of the tree.
    window->FilterFXCConfigTree();
    const QString editing = forms->frFXCConfig->EditingFXCOID();
    for (int i = 0; i < window->TreeWidget()->topLevelItemCount(); ++i)
        EXPECT_EQ(TDMnvTrees::NodeOf(window->TreeWidget()->topLevelItem(i))->OID(), editing);
    // Leaving the configurator shows the lists again.
    window->SetControlsVisibility();
    EXPECT_NE(window->HelpContext(), 100);
    EXPECT_FALSE(window->pnTree()->isHidden());
}

TEST_F(MainFormParamsTest, AFavouriteOpensAtItsLocation) {
    open("2D");
    auto* favourite = dynamic_cast<TFavoriteNode*>(
        TContent::AddNode("MF_FAV1", "Мой болт", 0, nodetype::Favorite, nodeid::FavoriteRoot));
    ASSERT_NE(favourite, nullptr);
    favourite->SetLocation("PART:C_FXBOLT7798[]");
    // Stands for a placement left over from earlier work. Opening a favourite has to clear it, or
    // the part would be taken for one that has already been placed.
    window->SetCommand(0x300);
    window->InstantizeNode(favourite);
    EXPECT_EQ(window->Command(), 0);
    ASSERT_NE(window->InstantizedNode(), nullptr);
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXBOLT7798");
    EXPECT_EQ(window->Pages()->currentIndex(), 1);
    // A class opens with its sizes, a folder does nothing.
    window->InstantizeNode(TContent::GetNodeByOID("C_FXNUT5915"));
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXNUT5915");
    window->InstantizeNode(TContent::GetNodeByOID("MF_PARTS"));
    EXPECT_EQ(window->InstantizedNode()->OID(), "C_FXNUT5915");
}

} // namespace

namespace {

// A content without classes is no reason to refuse the window, since the favourites tab does not
// depend on them. The warning panel lists the possible causes instead.
TEST_F(MainFormTest, AContentWithoutClassesIsShownInTheWarningPanel) {
    window->initForm(session);
    session.SetGUIShowParamChanged(true);
    session.SetDocContextChanged(true);
    // The server answers no folders and no classes: tab 4 (favourites) is still there, the window still
    // opens.
    const QString none =
        QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA/><ROWDATA></ROWDATA></DATAPACKET>");
    server.setResult(nvserver::dispid::GetIndexFolders, none);
    server.setResult(nvserver::dispid::GetIndexNVClasses, none);
    server.setResult(nvserver::dispid::GetIndexUserClasses, none);
    select("", 0, "");
    EXPECT_TRUE(TContent::IsEmpty());
    EXPECT_TRUE(window->WarningShown());
    EXPECT_EQ(
        window->WarningText(),
        QStringLiteral("Нет объектов для отображения.\nВозможные причины:\n -Хранилище данных не содержит "
                       "элементов, соответствующих текущему документу\n -Хранилище данных повреждено"));
}

} // namespace

namespace {

// What SelectEx does with the window: the caller's texts, initEx, a modal run, the outputs.
TEST_F(MainFormParamsTest, ASelectionRunPicksTheBigLocationWithItsMethodReply) {
    // Both stores are started without a file, so the entries found later were written by this run
    // and not by an earlier one.
    QFile::remove(TLastAppliedParams::FileName());
    TLastAppliedParams::GlobalInit();
    QFile::remove(TLastInsertedStorage::FileName());
    TLastInsertedStorage::Load();
    open("3DSolid");
    window->SetIsAfterMeasure(true);
    ASSERT_TRUE(select("PART:C_PREVIEWNUT5915[]", 0, ""));
    ASSERT_NE(window->InstantizedNode(), nullptr);
    const int insertedBefore = TLastInsertedStorage::Count();
    window->StartAfterMeasureRecovery();
    // The click has to wait for the modal loop, because a pick made before exec() would have no
    // run to end.
    QTimer::singleShot(0, window, [this] { window->btnPick()->click(); });
    const int result = window->exec();
    TInstanceHolder* holder = holderOf(window->InstantizedNode());
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(window->Command(), 0);
    // An ordinary pick returns the big location, and zero in the command says that nothing is left
    // to be measured or placed.
    EXPECT_EQ(window->Location(), holder->BigLocation());
    EXPECT_TRUE(window->Location().startsWith("PART:C_PREVIEWNUT5915[")) << window->Location().toStdString();
    ASSERT_TRUE(window->RetResponse());
    // The reply kept by the window leads to the method file on disk, so the caller can insert the
    // part without asking the server again.
    const QString method = MethodFilePathFromResponse(window->RetResponse());
    EXPECT_TRUE(QFileInfo::exists(method)) << method.toStdString();
    // The sizes are remembered for each kind of document and class, and the part is also added to
    // the last inserted ones.
    EXPECT_EQ(TLastAppliedParams::GetLastLocation("3DSolid", "C_PREVIEWNUT5915"), window->Location());
    EXPECT_EQ(TLastInsertedStorage::Count(), insertedBefore + 1);
    EXPECT_FALSE(link.NeedReload());
    TLastInsertedStorage::Save();
    QFile::remove(TLastInsertedStorage::FileName());
    TLastAppliedParams::GlobalFree();
    QFile::remove(TLastAppliedParams::FileName());
}

} // namespace

namespace {

// Each tab keeps its own place. Leaving the parts tab and coming back has to select the same part,
// load it again and bring back its sizes, without a message on the way.
TEST_F(MainFormParamsTest, ATabRemembersWhereTheUserWasAndTheChosenSizes) {
    open("2D");
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    auto* bolt = window->InstantizedNode();
    TParamTable* dimensions = holderOf(bolt)->GetPT("Размеры");
    dimensions->SetSelectedRow(dimensions->GetRow(3));
    dimensions->SetParamsToIH();
    // Row 3 is not the row a freshly loaded bolt starts with, so finding this location again shows
    // that the sizes were really remembered.
    const QString chosen = holderOf(bolt)->BigLocation();
    ASSERT_EQ(window->tcCurrentTree(), 0);

    window->Tabs()->setCurrentIndex(1);
    // Loading something else in between makes sure that the bolt is no longer the chosen node when
    // its tab comes back.
    ASSERT_TRUE(window->GoToLocation("KTE:C_FXHOLE9[]", false));
    ASSERT_EQ(window->InstantizedNode()->OID(), "C_FXHOLE9");
    ui.messages.clear();

    // Back on the parts tab the bolt is selected and chosen again with its sizes.
    window->Tabs()->setCurrentIndex(0);
    EXPECT_TRUE(ui.messages.empty()) << messages().join('\n').toStdString();
    ASSERT_EQ(window->InstantizedNode(), bolt);
    const auto selected = window->TreeWidget()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(TDMnvTrees::NodeOf(selected.first()), bolt);
    EXPECT_EQ(holderOf(bolt)->BigLocation(), chosen);
    EXPECT_EQ(childTexts(sizeTable("Размеры"), 1), rowValues(dimensions, 3));
    EXPECT_TRUE(window->ItemSelector()->RestoreOnLastTabLoc());
}

} // namespace
