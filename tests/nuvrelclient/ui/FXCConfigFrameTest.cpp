/*
 * Drives the fastener set frame as a user would: starts a set of a joining type, picks offered
 * parts, presses buttons, and checks the groups, warnings, previews, method replies, saved sets
 * and user defaults that follow. The fixture first builds a small catalogue, then a test main
 * window, then the frame. The usual path is start, selectPart, then an add or double-click
 * handler, because those handlers work on the current tree row. Message boxes and inputs take
 * answers queued in ui, and modal dialogs are handled by a callback given to whenModal before they
 * open.
 */
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FilterGrid.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/OGLViewer.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "nuvrelclient/ui/ParamTableFrame.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"
#include "tests/nuvrelclient/ui/FXCTestParts.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/QueuedClientUI.h"
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace fxcparts;

QString oidOf(TJoiningType t) {
    return QString::fromLatin1(JoiningTypeOIDs[t]);
}

// The frame on the test selection window, over a small catalogue of the fixture's fastener parts.
class FXCConfigFrameTest : public ContentTest {
protected:
    // The order matters: the catalogue is filled before the frame exists, and the factory is set
    // before CreateMainForm, since the cast to TestMainForm below relies on that factory having
    // made the window.
    void SetUp() override {
        ContentTest::SetUp();
        clearDefaults();
        TContent::AddNode("FXF_PARTS", "Крепёж", 0, nodetype::PartFolder, nodeid::Root);
        TContent::AddNode("FXF_HOLES", "Отверстия", 0, nodetype::KTEFolder, nodeid::Root);
        const struct {
            const char* id;
            int partType;
        } parts[] = {{Bolt, 1},   {Screw, 2},     {Stud, 3},         {EyeBolt, 14},    {Nut, 4},
                     {Washer, 5}, {PlainHole, 9}, {PlainHole11, 11}, {ThreadHole, 10}, {ThreadHole12, 12}};
        int index = 100;
        for (const auto& p : parts) {
            // Parts whose identifier starts with "C_FXHOLE" become hole classes under FXF_HOLES,
            // and the others part classes under FXF_PARTS. The running index gives them 101 to
            // 110, so no two share a position.
            const bool hole = QString(p.id).startsWith("C_FXHOLE");
            auto* n = static_cast<TAbstractPartNode*>(
                TContent::AddNode(p.id, p.id, ++index, hole ? nodetype::KTEClass : nodetype::PartClass,
                                  hole ? "FXF_HOLES" : "FXF_PARTS"));
            // These numbers are what content() prints later: a group shown as "2,5" holds Screw
            // and Washer, and "9" is PlainHole.
            n->SetPartType(TPartType(p.partType));
            n->SetMethodCode2D("M2D");
            n->SetMethodCode3D("M3D");
        }
        TGUIForms::SetMainFormFactory([] { return std::make_unique<TestMainForm>(); });
        forms = TGUIForms::Of(session);
        forms->CreateMainForm();
        main = static_cast<TestMainForm*>(forms->MainForm.get());
        model.setColumnCount(1);
        main->tree->setModel(&model);
        forms->CreateFXCConfigFrame();
        frame = forms->frFXCConfig;
        ASSERT_TRUE(frame);
        frame->SetSSS(&session);
    }
    // The session's GUI is reset first, while the catalogue and the fixture's model still exist.
    // Clearing the factory afterwards keeps later tests from getting a TestMainForm they did not
    // ask for.
    void TearDown() override {
        session.GUI.reset();
        TGUIForms::SetMainFormFactory({});
        clearDefaults();
        ContentTest::TearDown();
    }
    // Run both before and after a test, because these settings live under the current user's
    // registry root and outlast the process. A leftover ShowingAdvice value, for example, would
    // change whether the advice window opens.
    static void clearDefaults() {
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(FXCRecentItemsKey);
    }
    static platform::RegistryKey defaults(const QString& key) {
        return platform::RegistryKey(platform::Registry::root(platform::RegistryRoot::CurrentUser), key);
    }
    // Selects the set type in the selection window's tree (a row carrying its node, a folder of sets).
    void selectSetType(TJoiningType t) {
        // The type's node is made on first use and reused afterwards, so repeated calls do not add
        // a second node under the same identifier. The tree row carries the node itself as a
        // pointer in treerole::Node.
        TAbstractNode* node = TContent::GetNodeByOID(oidOf(t));
        if (!node)
            node = TContent::AddNode(oidOf(t), "Набор", 0, nodetype::FXCFolder, nodeid::FXCRoot);
        model.clear();
        auto* item = new QStandardItem(node->OID());
        item->setData(QVariant::fromValue<void*>(node), treerole::Node);
        model.appendRow(item);
        main->tree->setCurrentIndex(model.index(0, 0));
    }
    // Starts a new set by its type identifier, without needing a selected row in the main window's
    // tree. The document context is set first, because views, cut mask and positioning depend on
    // whether the document is "3DSolid".
    void start(TJoiningType t, const QString& doc = "2D") {
        session.SetDocContext(doc, doc == "3DSolid" ? "3" : "0");
        EXPECT_TRUE(frame->CreateFXCConfig(oidOf(t), doc));
    }
    // Searches the whole offered tree, folders included, and returns the first row whose node has
    // this identifier, or null when the current joining type does not offer the part.
    QTreeWidgetItem* partItem(const QString& id) const {
        for (QTreeWidgetItemIterator it(frame->tlFXCElements); *it; ++it)
            if (TDMnvTrees::NodeOf(*it) && TDMnvTrees::NodeOf(*it)->OID() == id)
                return *it;
        return nullptr;
    }
    void selectPart(const QString& id) {
        QTreeWidgetItem* item = partItem(id);
        // A fatal assertion in a helper leaves just the helper. The test runs on with the old
        // selection, so the first failure reported is the one to read.
        ASSERT_TRUE(item) << id.toStdString();
        frame->tlFXCElements->setCurrentItem(item);
    }
    // Group captions and their element part types, "caption: types".
    QStringList content() const {
        // A row with no instance holder shows as "?", and an empty group keeps its caption with
        // nothing after the colon. The result thus shows both which groups exist and the order of
        // the parts inside them.
        QStringList out;
        QTreeWidgetItem* root = frame->RootFXCContent();
        for (int i = 0; root && i < root->childCount(); ++i) {
            QStringList types;
            for (int j = 0; j < root->child(i)->childCount(); ++j) {
                auto* ih = static_cast<TInstanceHolder*>(
                    root->child(i)->child(j)->data(0, fxcrole::Instance).value<void*>());
                types << (ih ? QString::number(ih->PartType()) : "?");
            }
            out << root->child(i)->text(0) + ": " + types.join(',');
        }
        return out;
    }
    // Folder rows are skipped by node kind. The identifiers are sorted, so comparisons say what is
    // offered and not in which order the tree shows it.
    QStringList offeredParts() const {
        QStringList ids;
        for (QTreeWidgetItemIterator it(frame->tlFXCElements); *it; ++it) {
            const TAbstractNode* n = TDMnvTrees::NodeOf(*it);
            if (n && IsItemKind(n->NodeType()))
                ids << n->OID();
        }
        ids.sort();
        return ids;
    }

    // Holds the answers that message boxes and input boxes will take, and records what they
    // showed. Answers must be pushed before the action that asks.
    QueuedClientUI ui;
    // Used by the main window's tree but owned by the fixture, so it outlives the GUI that
    // TearDown resets.
    QStandardItemModel model;
    // These three pointers own nothing: the window belongs to forms->MainForm and the frame is
    // fetched from forms. They must not be used after session.GUI has been reset.
    TGUIForms* forms = nullptr;
    TestMainForm* main = nullptr;
    TfrFXCConfig* frame = nullptr;
};

const QString Top = "Изделия над скрепляемыми деталями";
const QString Bottom = "Изделия под скрепляемыми деталями";
const QString FirstHole = "Отверстие упорного конца";
const QString SecondHole = "Отверстие ввинчиваемого конца";

TEST_F(FXCConfigFrameTest, JoiningTypesGiveGroupsPartsAndDefaultsNames) {
    // Groups are listed in tree order and compared as they stand, while parts may be listed in any
    // order because both sides are sorted before the comparison.
    const struct {
        TJoiningType type;
        QStringList groups;
        QStringList parts;
        const char* defaults;
    } cases[] = {
        {jtBolt, {Top, Bottom}, {Bolt, Screw, Nut, Washer}, "BOLT_JOIN_DEFAULT_CONFIG"},
        {jtBoltAperture,
         {Top, FirstHole, Bottom},
         {Bolt, Screw, Nut, PlainHole, Washer},
         "BOLTAPR_JOIN_DEFAULT_CONFIG"},
        {jtScrew, {Top}, {Bolt, Screw, Washer}, "SCREW_JOIN_DEFAULT_CONFIG"},
        {jtScrewAperture,
         {Top, FirstHole, SecondHole},
         {Bolt, ThreadHole, ThreadHole12, Screw, PlainHole, Washer},
         "SCREWAPR_JOIN_DEFAULT_CONFIG"},
        {jtStud, {Bottom}, {Nut, Stud, Washer}, "STUD_JOIN_DEFAULT_CONFIG"},
        {jtStudAperture,
         {SecondHole, FirstHole, Bottom},
         {ThreadHole, ThreadHole12, Nut, PlainHole, Stud, Washer},
         "STUDAPR_JOIN_DEFAULT_CONFIG"},
        {jtEyeBolt, {Top}, {EyeBolt, Washer}, "EYEBOLT_JOIN_DEFAULT_CONFIG"},
        {jtEyeBoltAperture, {Top, SecondHole}, {EyeBolt, Washer}, "EYEBOLTAPR_JOIN_DEFAULT_CONFIG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaults);
        start(c.type);
        QStringList groups;
        // The part before the first colon is the caption, so "X: 1,5" is reduced to "X".
        for (const QString& g : content())
            groups << g.section(':', 0, 0);
        EXPECT_EQ(groups, c.groups);
        QStringList parts = c.parts;
        parts.sort();
        EXPECT_EQ(offeredParts(), parts);
        EXPECT_EQ(TfrFXCConfig::DefaultsValueName(oidOf(c.type)), c.defaults);
        // The main window is not shown in this test, so isVisible would be false for everything.
        // isVisibleTo tells whether the panel would appear if the frame were shown. The second
        // thread step belongs to the two stud types alone.
        EXPECT_EQ(frame->pnSecondThreadStep->isVisibleTo(frame),
                  c.type == jtStud || c.type == jtStudAperture);
        EXPECT_EQ(frame->lbFXCThreadStep->text(),
                  c.type == jtStud || c.type == jtStudAperture ? "Шаг первой резьбы:" : "Шаг резьбы:");
    }
    // An unknown type does not give an empty name but falls through to the last one in the table,
    // so the name alone does not prove that the type is valid.
    EXPECT_EQ(TfrFXCConfig::DefaultsValueName("NO_SUCH_TYPE"), "EYEBOLTAPR_JOIN_DEFAULT_CONFIG");
    EXPECT_TRUE(ui.messages.isEmpty());

    // An unknown set type: the message, no groups, and the caller learns of the refusal.
    ui.messageAnswers.push_back(mrOk);
    EXPECT_FALSE(frame->CreateFXCConfig("NO_SUCH_TYPE", "2D"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message, "Неизвестный тип соединения");
    EXPECT_EQ(frame->RootFXCContent()->childCount(), 0);
}

TEST_F(FXCConfigFrameTest, NewSetStartsFromDefaultsOrFromTheStoredLocation) {
    // CreateFXCConfig with one argument takes the joining type from the row selected in the main
    // window's tree, so this row has to be selected first.
    selectSetType(jtBolt);
    session.SetDocContext("2D", "0");
    // A stored value without "FXC" is not a location: a fresh set starts.
    defaults(FXCDefaults2DKey).create();
    defaults(FXCDefaults2DKey).writeString("BOLT_JOIN_DEFAULT_CONFIG", "garbage;;;");
    frame->CreateFXCConfig("2D");
    // Diameter 10, pack length 50 and step 1.5 are the starting values when no usable default is
    // stored. Other tests count on the 50.
    EXPECT_EQ(frame->cbFXCThreadDiameter->currentText(), "10");
    EXPECT_EQ(frame->beFXCPackLength->text(), "50");
    EXPECT_EQ(frame->cbFXCThreadStep->currentText(), "1.5");
    EXPECT_EQ(frame->cbFXCSecondThreadStep->currentText(), "1.5");
    EXPECT_EQ(frame->cbFXCView2D->currentText(), "Спереди");
    EXPECT_EQ(frame->cbFXCView2D->count(), 6);
    EXPECT_TRUE(frame->pn2DViews->isVisibleTo(frame));
    EXPECT_TRUE(frame->gb2dCutMask->isVisibleTo(frame));
    EXPECT_EQ(frame->Manager()->FXCThreadDiameter(), 10);
    EXPECT_EQ(frame->Manager()->FXCPackWidth(), 50);
    EXPECT_EQ(frame->btnRepaintPreview->text(), "Показать чертеж");

    // Diameter 12 refills the step lists; the manager's step stays where the list has it.
    frame->cbFXCThreadDiameter->setCurrentText("12");
    EXPECT_EQ(frame->Manager()->FXCThreadDiameter(), 12);
    QStringList steps;
    for (int i = 0; i < frame->cbFXCThreadStep->count(); ++i)
        steps << frame->cbFXCThreadStep->itemText(i);
    EXPECT_EQ(steps, QStringList({"0.5", "0.75", "1.25", "1.5", "1.75"}));
    EXPECT_EQ(frame->cbFXCThreadStep->currentText(), "1.5");

    // Leaving the page stores the changed set as the user's default, without its class code.
    main->show();
    main->configPage->show();
    main->configPage->hide();
    const QString stored = defaults(FXCDefaults2DKey).readString("BOLT_JOIN_DEFAULT_CONFIG", QString());
    EXPECT_TRUE(stored.contains("FXC")) << stored.toStdString();
    // Fields are counted from 0 between semicolons, so index 6 is the seventh field, the class
    // code. It must be empty, or a new set started from the default would pass for one already
    // saved on the server.
    EXPECT_TRUE(stored.section(';', 6, 6).isEmpty()) << stored.toStdString();
    EXPECT_TRUE(main->calls.contains("SetControlsVisibility"));

    // The next new set of that type starts from it.
    frame->CreateFXCConfig("2D");
    EXPECT_EQ(frame->cbFXCThreadDiameter->currentText(), "12");
    // Filling the frame from the stored default does not count as a change by the user.
    EXPECT_FALSE(frame->Manager()->ConfigIsChanged());
}

TEST_F(FXCConfigFrameTest, UnAttachLocationDropsTheClassCodeField) {
    // With semicolons as separators, "FXC:A[x]" is field 0 and CODE is field 6. Just the text of
    // that field goes and both its semicolons stay, so the last field keeps its position. A
    // location too short to have field 6 comes back as it was.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"FXC:A[x];1;2;3;4;5;CODE;7", "FXC:A[x];1;2;3;4;5;;7"},
        {"FXC:A[x];1;2;3;4;5;;7", "FXC:A[x];1;2;3;4;5;;7"}, // an empty field changes nothing
        {"FXC:A[x];1", "FXC:A[x];1"},
        {"FXC:A[2];1;2;3;4;5;2;7", "FXC:A[];1;2;3;4;5;2;7"}, // the first occurrence goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrFXCConfig::UnAttachLocation(c.in), c.out) << c.in;
}

TEST_F(FXCConfigFrameTest, CutMaskBoxesAndSideViews) {
    start(jtBolt);
    // The mask counts what is cut away: a cleared left box adds 1, middle 2, right 4. With only
    // the right box ticked it is 1 + 2 = 3, and with only the middle one 1 + 4 = 5.
    struct Case {
        bool left, middle, right;
        int mask;
        bool leftEnabled, middleEnabled, rightEnabled;
    };
    // The rows run one after another on the same boxes. In the last row the middle box is ticked
    // before the right one is cleared, so at no moment are all three boxes empty.
    const Case cases[] = {
        {true, true, true, 0, true, true, true},
        {true, false, true, 2, true, true, true},
        {false, false, true, 3, true, true, false}, // the last ticked box cannot be cleared
        {false, true, false, 5, true, false, true},
    };
    for (const Case& c : cases) {
        frame->cbDrawLeftSide->setChecked(c.left);
        frame->cbDrawMiddle->setChecked(c.middle);
        frame->cbDrawRightSide->setChecked(c.right);
        // setChecked does not emit clicked, so the test refreshes the mask itself before reading
        // it.
        frame->UpdateCutMask();
        EXPECT_EQ(frame->CutFlags(), c.mask);
        EXPECT_EQ(frame->Manager()->CutMask(), c.mask);
        EXPECT_EQ(frame->cbDrawLeftSide->isEnabled(), c.leftEnabled) << c.mask;
        EXPECT_EQ(frame->cbDrawMiddle->isEnabled(), c.middleEnabled) << c.mask;
        EXPECT_EQ(frame->cbDrawRightSide->isEnabled(), c.rightEnabled) << c.mask;
    }
    // The two side views switch the cut group off, the top and front views switch it on. The rows
    // alternate, so each view change has to flip the state and a stuck value would show.
    const struct {
        const char* view;
        bool cutEnabled;
    } views[] = {{"Слева", false}, {"Сверху", true}, {"Справа", false}, {"Спереди", true}};
    for (const auto& v : views) {
        frame->cbFXCView2D->setCurrentText(v.view);
        EXPECT_EQ(frame->gb2dCutMask->isEnabled(), v.cutEnabled) << v.view;
        EXPECT_EQ(frame->Manager()->FXCView2D(), v.view);
    }
    // A 3D set has neither views nor cut mask.
    start(jtBolt, "3DSolid");
    EXPECT_FALSE(frame->pn2DViews->isVisibleTo(frame));
    EXPECT_FALSE(frame->gb2dCutMask->isVisibleTo(frame));
    EXPECT_EQ(frame->btnRepaintPreview->text(), "Показать модель");
}

TEST_F(FXCConfigFrameTest, AddButtonsAndDoubleClicksFollowThePartType) {
    struct Case {
        TJoiningType type;
        const char* part;
        bool top, bottom;
        const char* afterDoubleClick; // the group that gets the part, or "" for none
    };
    // A nut and a washer in a bolt set may go to either side, yet a double-click picks one: the
    // nut goes below, the washer above. Hole parts use the top button, and the first one lands in
    // the group of the first hole.
    const Case cases[] = {
        {jtBolt, Bolt, true, false, "top"},
        {jtBolt, Nut, true, true, "bottom"},
        {jtBolt, Washer, true, true, "top"},
        {jtScrew, Washer, true, false, "top"},
        {jtStud, Stud, false, true, "bottom"},
        {jtStud, Washer, false, true, "bottom"},
        {jtStud, Nut, false, true, "bottom"},
        {jtBoltAperture, PlainHole, true, false, "first"},
        {jtScrewAperture, ThreadHole, true, false, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " in " + oidOf(c.type).toStdString());
        // Each row starts a fresh set, so a child count of 1 at the end means that this one
        // double-click added exactly one part to the expected group.
        start(c.type);
        selectPart(c.part);
        EXPECT_EQ(frame->tbAddElementTop->isEnabled(), c.top);
        EXPECT_EQ(frame->tbAddElementBottom->isEnabled(), c.bottom);
        frame->tlFXCElementsDblClick();
        TFXCManager* m = frame->Manager();
        QTreeWidgetItem* group = QString(c.afterDoubleClick) == "top"      ? m->TopElementsNode
                                 : QString(c.afterDoubleClick) == "bottom" ? m->BottomElementsNode
                                 : QString(c.afterDoubleClick) == "first"  ? m->FirstHoleElementsNode
                                                                           : nullptr;
        ASSERT_TRUE(group);
        EXPECT_EQ(group->childCount(), 1);
    }
    // The folder row offers the filter, not the add buttons.
    start(jtBolt);
    // The first top-level row is a folder, not a part, so there is nothing to add but there are
    // parts below it to filter.
    frame->tlFXCElements->setCurrentItem(frame->tlFXCElements->topLevelItem(0));
    EXPECT_TRUE(frame->tbFilterTree->isEnabled());
    EXPECT_FALSE(frame->tbAddElementTop->isEnabled());
}

TEST_F(FXCConfigFrameTest, SecondPivotAndSecondHoleReplaceTheFirst) {
    start(jtBoltAperture);
    selectPart(Bolt);
    frame->tbAddElementTopClick();
    selectPart(Washer);
    frame->tbAddElementTopClick();
    // A set has one pivot. The screw takes the bolt's place at the head of the group instead of
    // joining it, so the types go from "1,5" to "2,5" and the washer stays where it was.
    selectPart(Screw);
    frame->tbAddElementTopClick();
    EXPECT_EQ(content(), QStringList({Top + ": 2,5", FirstHole + ": ", Bottom + ": "}));
    EXPECT_EQ(frame->Manager()->Pivot()->InstanceHolder()->PartType(), 2);

    selectPart(PlainHole);
    frame->bbAddApertureClick();
    // Adding the same hole again also replaces, so the group still shows one 9.
    selectPart(PlainHole);
    frame->bbAddApertureClick();
    EXPECT_EQ(content(), QStringList({Top + ": 2,5", FirstHole + ": 9", Bottom + ": "}));
    EXPECT_TRUE(frame->Manager()->FirstAperture());
    // A part that is no hole adds nothing to a hole group.
    selectPart(Washer);
    frame->bbAddApertureClick();
    EXPECT_EQ(content(), QStringList({Top + ": 2,5", FirstHole + ": 9", Bottom + ": "}));
}

TEST_F(FXCConfigFrameTest, WarningsAndPickFollowTheSetState) {
    // Each row sets up one state of the set and gives the whole warning text, an empty text
    // meaning nothing is left to do, together with whether Pick is then enabled.
    struct Step {
        const char* label;
        TJoiningType type;
        const char* doc;
        QStringList parts; // added in order (holes to their group)
        QString parameter;
        bool pickHidden;
        QString warnings;
        bool pick;
    };
    const QString need = "Необходимые действия:";
    // In 3D the pivot alone is not enough, as base objects are still asked for. That demand
    // disappears when Pick is hidden or when the SLAVESPC parameter is given, and Pick then counts
    // as enabled without positioning.
    const Step steps[] = {
        {"empty bolt set", jtBolt, "2D", {}, "", false, need + "\r\n- добавьте болт или винт;", false},
        {"empty stud set", jtStud, "2D", {}, "", false, need + "\r\n- добавьте шпильку;", false},
        {"empty eye-bolt set", jtEyeBolt, "2D", {}, "", false, need + "\r\n- добавьте рым-болт;", false},
        {"bolt in 2D", jtBolt, "2D", {Bolt}, "", false, "", true},
        {"bolt in 3D unpositioned",
         jtBolt,
         "3DSolid",
         {Bolt},
         "",
         false,
         need + "\r\n- укажите опорные объекты;",
         false},
        {"bolt in 3D, Pick hidden", jtBolt, "3DSolid", {Bolt}, "", true, "", true},
        {"bolt in 3D, slave mode", jtBolt, "3DSolid", {Bolt}, "<SLAVESPC>TRUE</SLAVESPC>", false, "", true},
        {"hole missing",
         jtBoltAperture,
         "2D",
         {Bolt},
         "",
         false,
         need + "\r\n- добавьте отверстие упорного конца;",
         false},
        // The screw's length cannot be checked against a hole that is not there.
        {"holes missing",
         jtScrewAperture,
         "2D",
         {Screw},
         "",
         false,
         need + "\r\n- добавьте отверстие упорного конца;\r\n- добавьте отверстие ввинчиваемого конца;\r\n- "
                "устраните ошибки в изделиях;\r\nВыделите изделие для более подробного описания проблемы.",
         false},
        {"hole given", jtBoltAperture, "2D", {Bolt, PlainHole}, "", false, "", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // The parameters and the visibility of Pick are set before start, so that the set is
        // created and its warnings are worked out under them.
        main->parameters = s.parameter;
        main->pick->setHidden(s.pickHidden);
        start(s.type, s.doc);
        for (const QString& p : s.parts) {
            selectPart(p);
            frame->tlFXCElementsDblClick();
        }
        frame->UpdateWarnings();
        // Compared as std::string, because the test library prints those as readable text when the
        // check fails.
        EXPECT_EQ(frame->mmWarnings->text().toStdString(), s.warnings.toStdString());
        EXPECT_EQ(main->pick->isEnabled(), s.pick);
        // The positioning button appears when three things hold together: a 3D document, a visible
        // Pick and no parameters.
        EXPECT_EQ(frame->btnPositioning->isVisibleTo(frame),
                  QString(s.doc) == "3DSolid" && !s.pickHidden && s.parameter.isEmpty());
    }
}

TEST_F(FXCConfigFrameTest, ThicknessQuestionOnAPositionedSet) {
    start(jtBolt, "3DSolid");
    selectPart(Bolt);
    frame->tbAddElementTopClick();
    // A set opened for editing counts as positioned.
    main->parameters = "<FXCLOC></FXCLOC>";
    start(jtBolt, "3DSolid");
    ASSERT_TRUE(frame->WasPositioning());
    // Kept to check the refusal: after "no" the edit box must return to this width instead of
    // keeping the typed 70.
    const double width = frame->Manager()->FXCPackWidth();
    ui.messageAnswers.push_back(mrNo);
    frame->beFXCPackLength->setText("70");
    frame->PackLengthButtonClick();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message,
              "Изменение этого параметра приведет к потере опорных объектов. Продолжить?");
    EXPECT_EQ(frame->beFXCPackLength->text(), FloatToText('.', width));
    EXPECT_TRUE(frame->WasPositioning());

    // Accepting gives up the positioning and takes the new width. The set is then no longer
    // positioned, so later width changes have nothing to lose.
    ui.messageAnswers.push_back(mrYes);
    frame->beFXCPackLength->setText("70");
    frame->PackLengthButtonClick();
    EXPECT_FALSE(frame->WasPositioning());
    EXPECT_EQ(frame->Manager()->FXCPackWidth(), 70);
    // Empty text restores the width without a question.
    frame->beFXCPackLength->setText("  ");
    frame->PackLengthButtonClick();
    EXPECT_EQ(frame->beFXCPackLength->text(), "70");
    // Still the two questions from before, which shows that the blank text was put right without
    // asking.
    EXPECT_EQ(ui.messages.size(), 2);
}

TEST_F(FXCConfigFrameTest, PositioningButtonAndClosingTheWindow) {
    const struct {
        TJoiningType type;
        const char* pivot;
        const char* hole;
        int command;
    } cases[] = {
        {jtBolt, Bolt, nullptr, 0},
        {jtBoltAperture, Bolt, PlainHole, 0},
    };
    for (const auto& c : cases) {
        start(c.type, "3DSolid");
        selectPart(c.pivot);
        frame->tlFXCElementsDblClick();
        if (c.hole) {
            selectPart(c.hole);
            frame->tlFXCElementsDblClick();
        }
        // The window is shown first, since otherwise the later check that the positioning button
        // hid it would pass without the button doing anything.
        main->show();
        frame->btnPositioningClick();
        EXPECT_EQ(main->command, frame->Manager()->FXCCommand());
        EXPECT_TRUE(main->command == 768 || main->command == 1024 || main->command == 1280) << main->command;
        // The location is written with a different second argument depending on whether the set
        // has a hole, so the expected text is built from the same condition.
        EXPECT_EQ(main->location, frame->Manager()->GetFXCLocation(false, c.hole == nullptr));
        EXPECT_FALSE(main->isVisible());
        // Closing for positioning keeps the page.
        main->pick->setEnabled(true);
        // The button press covers one close only: this call uses it up, which is why the same call
        // after the loop, with no new press, counts as an ordinary close.
        frame->MainFormClosed();
        EXPECT_TRUE(main->pick->isEnabled());
    }
    // An ordinary close hides the page and disables Pick.
    main->pick->setEnabled(true);
    frame->MainFormClosed();
    EXPECT_FALSE(main->pick->isEnabled());
}

TEST_F(FXCConfigFrameTest, BackReturnsToTheSetTree) {
    start(jtBolt);
    frame->tbBackClick();
    EXPECT_TRUE(main->calls.contains("tcCurrentTreeChange"));
    EXPECT_FALSE(main->calls.contains("FilterFXCConfigTree"));
    // The call log keeps growing, so it is emptied before the second case; the earlier
    // tcCurrentTreeChange would otherwise still be in it. With FXCLOC in the parameters the way
    // back goes through FilterFXCConfigTree.
    main->calls.clear();
    main->parameters = "<FXCLOC></FXCLOC>";
    start(jtBolt);
    frame->tbBackClick();
    EXPECT_TRUE(main->calls.contains("FilterFXCConfigTree"));
}

// "name=value" of every attribute of the object.
QStringList attrsOf(const automation::Ptr<trelmo::IBOObject>& o) {
    // Keeps the order of the attributes, so comparing with a list checks their order and number as
    // well as their values.
    QStringList out;
    for (int i = 0; i < o->attributes()->count(); ++i)
        out << o->attributes()->item(i)->name() + "=" + o->attributes()->item(i)->value();
    return out;
}

QStringList classesOf(const automation::Ptr<trelmo::IBOResponse>& r) {
    QStringList out;
    for (int i = 0; i < r->count(); ++i)
        out << r->object(i)->classId();
    return out;
}

// Returns the first object of the class, or an empty pointer when there is none. Tests use the
// empty result to prove absence; chaining a call onto the result needs the object to be there.
automation::Ptr<trelmo::IBOObject> objectOf(const automation::Ptr<trelmo::IBOResponse>& r,
                                            const QString& cls) {
    for (int i = 0; i < r->count(); ++i)
        if (r->object(i)->classId() == cls)
            return r->object(i);
    return {};
}

TEST_F(FXCConfigFrameTest, MethodResponseOfABoltSet) {
    start(jtBoltAperture);
    // Double-clicks sort the parts themselves: bolt and washer above the packet, nut below it,
    // hole into its own group. The reply must follow that layout.
    for (const char* part : {Bolt, Washer, Nut, PlainHole}) {
        selectPart(part);
        frame->tlFXCElementsDblClick();
    }
    frame->cbFXCView2D->setCurrentText("Сверху");
    // Clearing just the middle box gives mask 2, which comes back below as CutFlags=2.
    // PackLength=50 is the starting value, as this test does not touch it.
    frame->cbDrawMiddle->setChecked(false);
    frame->UpdateCutMask();
    const auto r = frame->GetFXCMethodResponse("PREVPNG");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->attributes()->find("FORMAT")->value(), "PREVPNG");
    EXPECT_EQ(classesOf(r), QStringList({"Method", "AssyPartsMethods", "BaseRoles", "MethodParameters",
                                         "AdditionalMethodParameters"}));
    EXPECT_EQ(attrsOf(objectOf(r, "MethodParameters")), QStringList({"PackLength=50", "CutFlags=2"}));
    EXPECT_EQ(attrsOf(objectOf(r, "AdditionalMethodParameters")), QStringList({"BASE_DF140A40AB3446B8=5"}));
    EXPECT_EQ(attrsOf(objectOf(r, "Method")),
              QStringList({"NV_IID=" + frame->Manager()->GetFXCLocation(false, false)}));
    EXPECT_EQ(objectOf(r, "BaseRoles")->attributes()->count(), 1);

    // One entry per part: bolt, washer, (packet: none), nut, then the hole.
    const auto parts = objectOf(r, "Method")->objects();
    const auto methods = objectOf(r, "AssyPartsMethods")->objects();
    ASSERT_EQ(parts->count(), 4);
    ASSERT_EQ(methods->count(), 4);
    TPacket* packet = frame->Manager()->Packet();
    // Index is the place in the set, and the packet takes one: bolt 0, washer 1, packet 2, nut 3.
    // Holes are numbered separately from 1. OnPacket is True for the parts above the packet, and
    // the pivot is the one entry without a Width.
    const struct {
        const char* oid;
        QString index, hole, onPacket, partType;
        bool width;
    } expected[] = {
        {Bolt, "0", "False", "True", "1", false},
        {Washer, "1", "False", "True", "5", true},
        {Nut, "3", "False", "False", "4", true},
        {PlainHole, "1", "True", "False", "9", true},
    };
    // The two lists run in parallel: entry i of AssyPartsMethods must belong to the part described
    // by entry i of Method.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].oid);
        const auto a = parts->item(i)->attributes();
        EXPECT_EQ(a->find("Index")->value(), expected[i].index);
        EXPECT_EQ(a->find("Hole")->value(), expected[i].hole);
        EXPECT_EQ(a->find("OnPacket")->value(), expected[i].onPacket);
        EXPECT_EQ(a->find("PartType")->value(), expected[i].partType);
        EXPECT_EQ(bool(a->find("Width")), expected[i].width);
        EXPECT_EQ(methods->item(i)->classId(), "PartMethod");
        EXPECT_EQ(methods->item(i)->objectId(), expected[i].oid);
        ASSERT_GE(methods->item(i)->objects()->count(), 1);
        EXPECT_EQ(methods->item(i)->objects()->item(0)->classId(), "Method");
        EXPECT_TRUE(methods->item(i)->objects()->item(0)->attributes()->exists("MethodBody"));
    }
    // The first hole begins where the packet begins, so its distance equals the packet's own
    // distance to the origin.
    EXPECT_EQ(parts->item(3)->attributes()->find("Distance")->value(),
              FloatToText('.', packet->DistanceToOrigin()));

    // A 3D set carries no view.
    start(jtBolt, "3DSolid");
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    const auto r3 = frame->GetFXCMethodResponse("WRL");
    ASSERT_TRUE(r3);
    EXPECT_FALSE(objectOf(r3, "AdditionalMethodParameters"));
}

TEST_F(FXCConfigFrameTest, SecondHoleDistanceAndPartsWithoutMethodBody) {
    start(jtScrewAperture);
    // Two hole parts are added to a type with two hole groups. The first takes the first group,
    // and the next goes to the second group instead of replacing it.
    for (const char* part : {Screw, ThreadHole, ThreadHole12}) {
        selectPart(part);
        frame->tlFXCElementsDblClick();
    }
    ASSERT_TRUE(frame->Manager()->SecondAperture());
    const auto r = frame->GetFXCMethodResponse("PREVPNG");
    ASSERT_TRUE(r);
    const auto parts = objectOf(r, "Method")->objects();
    ASSERT_EQ(parts->count(), 3);
    // From here on the name hides the start helper, so a new set cannot be started later in this
    // test without renaming the variable.
    const double start = frame->Manager()->Packet()->DistanceToOrigin();
    EXPECT_EQ(parts->item(2)->attributes()->find("Index")->value(), "2");
    // The second hole lies behind the whole pack, so its distance is the default pack length of 50
    // plus the packet's distance to the origin.
    EXPECT_EQ(parts->item(2)->attributes()->find("Distance")->value(), FloatToText('.', 50 + start));

    // A method reply without "MethodBody" adds nothing for its part.
    const auto empty = automation::createObject<trelmo::IBOResponse>(trelmo::responseProgId());
    empty->addObject("Method", "M", "")->attributes()->add("URL", "/tmp/");
    server.setTopicReply(nvserver::topic::GetMethod, empty);
    const auto r2 = frame->GetFXCMethodResponse("PREVPNG");
    ASSERT_TRUE(r2);
    EXPECT_EQ(objectOf(r2, "Method")->objects()->count(), 0);
    EXPECT_EQ(objectOf(r2, "AssyPartsMethods")->objects()->count(), 0);
    TSystemLog::Done();
    const QStringList log = logLines(TSystemLog::GetPath(ddAppData) + NuvrelLogFileName);
    // One line is expected for each of the three parts. The check is "at least", so further
    // lookups of the same parts may log more.
    EXPECT_GE(log.filter("Can't find MethodBody for part ").size(), 3);
}

TEST_F(FXCConfigFrameTest, PreviewPictureModelOrNothing) {
    // 2D: the server's picture (8 x 4 red) scaled into the box, aspect kept, centred.
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    frame->pbPreview->resize(100, 60);
    frame->btnRepaintPreviewClick();
    EXPECT_EQ(frame->btnRepaintPreview->text(), "Перерисовать чертеж");
    // Once drawn, the preview is up to date and the button has nothing to do. Rotating, like any
    // change that makes the picture stale, has to enable it again.
    EXPECT_FALSE(frame->btnRepaintPreview->isEnabled());
    const QImage& picture = frame->PreviewImage();
    ASSERT_EQ(picture.size(), QSize(100, 60));
    EXPECT_EQ(QColor(picture.pixel(50, 30)), QColor(Qt::red));
    // The 8 x 4 picture grows to 100 x 50 in the 100 x 60 box. Rows 0 to 4 and 55 to 59 stay
    // white, so rows 2 and 57 test the margins, while column 2 at mid-height shows that the full
    // width is used.
    EXPECT_EQ(QColor(picture.pixel(50, 2)), QColor(Qt::white)); // 100 x 50 leaves 5 above and below
    EXPECT_EQ(QColor(picture.pixel(50, 57)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(2, 30)), QColor(Qt::red));
    frame->tbRotateClick();
    EXPECT_TRUE(frame->btnRepaintPreview->isEnabled());

    // 3D: the model goes into the viewer.
    start(jtBolt, "3DSolid");
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    frame->btnRepaintPreviewClick();
    EXPECT_EQ(frame->btnRepaintPreview->text(), "Перерисовать модель");
    ASSERT_TRUE(frame->Viewer());
    EXPECT_GT(frame->Viewer()->Points().Count(), 0);
    EXPECT_GT(frame->Viewer()->PointIndexes().Count(), 0);

    // Bytes of neither kind leave both empty.
    server.setRefResult(nvserver::dispid::GetFXCPrew2, 1, QByteArray("\x89PNG garbage"));
    frame->btnRepaintPreviewClick();
    // In 3D the viewer stays but is emptied, so the earlier model does not linger. In 2D there is
    // no viewer at all and the picture is plain white.
    ASSERT_TRUE(frame->Viewer());
    EXPECT_EQ(frame->Viewer()->Points().Count(), 0);
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    frame->pbPreview->resize(100, 60);
    frame->btnRepaintPreviewClick();
    EXPECT_EQ(QColor(frame->PreviewImage().pixel(50, 30)), QColor(Qt::white));
    EXPECT_FALSE(frame->Viewer());
    TSystemLog::Done();
    const QStringList log = logLines(TSystemLog::GetPath(ddAppData) + NuvrelLogFileName);
    // Two previews failed, one in 3D and one in 2D, but just one of them writes this line.
    EXPECT_EQ(log.filter("FXC preview is no picture").size(), 1);
}

namespace ent = nvserver::entity;

TEST_F(FXCConfigFrameTest, SavedSetsOnTheServer) {
    // The type's node must be in the catalogue, because the saved set is added as its child; the
    // ParentOID check below depends on it.
    selectSetType(jtBolt);
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    TServerConnect& link = *session.ServerConnect;

    // Save as: a name of 300 characters keeps 255; class, methods, index entry and node are made.
    const QString longName = QString(300, QChar(u'н'));
    ui.inputAnswers.push_back({true, longName});
    frame->tbSaveAsClick();
    ASSERT_EQ(ui.inputs.size(), 1);
    // The recorded input shows the prompt, the caption and the suggested name, which is the
    // designation the manager gives the set.
    EXPECT_EQ(ui.inputs[0],
              "session|Введите имя нового набора|Сохранение набора|" + frame->Manager()->FXCDesignation());
    // Saving gives the set its code. From here on it is the key under which the class, the index
    // entry and the catalogue node are all looked up.
    const QString code = frame->Manager()->FXCCode();
    ASSERT_EQ(code.size(), 36) << code.toStdString();
    const automation::Dispatch cls = link.GMClassByID(code);
    ASSERT_FALSE(cls.isNull());
    EXPECT_EQ(TServerDispAdapter::VarText(cls.get(ent::Name)), longName.left(255));
    const QString stored = TServerDispAdapter::VarText(cls.get(ent::FXCLocationText));
    EXPECT_EQ(stored.section(';', 6, 6), code); // a server set keeps its code
    EXPECT_EQ(TServerDispAdapter::VarText(cls.get(ent::Description)), frame->Manager()->FXCDescription());
    EXPECT_EQ(automation::variantToInt(cls.get(ent::MethodCount)), 2);
    EXPECT_FALSE(link.PackageByID("FXCMethodsPackOID").isNull());
    // Each recorded call is its list of arguments: at 1 stands the code of the new class, at 4 the
    // identifier of its joining type.
    const QList<QVariantList> added = callsOf(nvserver::dispid::AddIndexClass);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][1].toString(), code);
    EXPECT_EQ(added[0][4].toString(), oidOf(jtBolt));
    TAbstractNode* node = TContent::GetNodeByOID(code);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->NodeType(), nodetype::FXCSet);
    EXPECT_EQ(node->ParentOID(), oidOf(jtBolt));
    // The node remembers the number of its index entry. The deletion further down must pass this
    // same 5000, because the entry is removed by number and not by code.
    EXPECT_EQ(node->IndexID(), 5000);
    EXPECT_EQ(frame->RootFXCContent()->text(0), "Набор: " + longName.left(255));
    EXPECT_FALSE(frame->Manager()->ConfigIsChanged());

    // The user's default never carries the code.
    frame->SaveFXCConfig("BOLT_JOIN_DEFAULT_CONFIG", stSaveToReg, QString());
    const QString def = defaults(FXCDefaults2DKey).readString("BOLT_JOIN_DEFAULT_CONFIG", QString());
    EXPECT_TRUE(def.section(';', 6, 6).isEmpty()) << def.toStdString();
    EXPECT_FALSE(def.contains(code));

    // Save updates the same class.
    frame->cbFXCThreadDiameter->setCurrentText("12");
    frame->tbSaveClick();
    EXPECT_EQ(ui.inputs.size(), 1);
    EXPECT_EQ(TServerDispAdapter::VarText(link.GMClassByID(code).get(ent::FXCLocationText)),
              frame->Manager()->GetFXCLocation(false, false));

    // Load: the set comes back from its location, the root named after it.
    start(jtScrew);
    EXPECT_TRUE(frame->LoadFXCConfig(code));
    EXPECT_EQ(frame->JoiningType(), jtBolt);
    EXPECT_EQ(frame->Manager()->FXCCode(), code);
    EXPECT_EQ(frame->Manager()->FXCThreadDiameter(), 12);
    EXPECT_EQ(frame->RootFXCContent()->text(0), "Набор: " + longName.left(255));
    EXPECT_EQ(content().first(), Top + ": 1");
    // An unknown code gives false, which tells the caller that no set was loaded.
    EXPECT_FALSE(frame->LoadFXCConfig("NO_SUCH_SET"));

    // Delete asks, then removes class, node and index entry.
    model.clear();
    // The row's text differs on purpose from the stored name, since the question quotes the text
    // of the row.
    auto* row = new QStandardItem("Мой набор");
    row->setData(QVariant::fromValue<void*>(node), treerole::Node);
    model.appendRow(row);
    main->tree->setCurrentIndex(model.index(0, 0));
    ui.messageAnswers.push_back(mrNo);
    frame->DeleteFXCConfig();
    // The refused question must leave the class on the server; only the second answer removes it.
    EXPECT_FALSE(link.GMClassByID(code).isNull());
    ui.messageAnswers.push_back(mrYes);
    frame->DeleteFXCConfig();
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[1].Message, "Удалить набор Мой набор?");
    EXPECT_EQ(ui.messages[1].Caption, "Библиотека Nuvrel");
    EXPECT_TRUE(link.GMClassByID(code).isNull());
    // The node is marked as deleted, not freed, so the pointer taken earlier can still be read
    // here.
    EXPECT_TRUE(node->Deleted());
    const QList<QVariantList> dropped = callsOf(nvserver::dispid::DelIndexClass);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][0].toInt(), 5000);
    EXPECT_EQ(model.rowCount(), 0);

    // Save on a code the catalogue no longer knows acts as Save as.
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    // The code now points at the class deleted above, so Save cannot update it and asks for a
    // name. The input is cancelled, and the AddIndexClass count stays at the one call from the
    // first save.
    frame->Manager()->SetFXCCode(code);
    ui.inputAnswers.push_back({false, QString()});
    frame->tbSaveClick();
    EXPECT_EQ(ui.inputs.size(), 2);
    EXPECT_EQ(callsOf(nvserver::dispid::AddIndexClass).size(), 1); // cancelled: nothing made
}

TEST_F(FXCConfigFrameTest, SavedSetFailuresAreLoggedNotRaised) {
    selectSetType(jtBolt);
    start(jtBolt);
    // Load, Save as and Delete each get a fault of their own right before the call, so each one
    // meets a failing server and must end with a log line and not an exception.
    server.injectFault(partsfixture::Fault::Fail, nvserver::dispid::Entity);
    EXPECT_FALSE(frame->LoadFXCConfig("ANY"));
    ui.inputAnswers.push_back({true, "Набор"});
    server.injectFault(partsfixture::Fault::Fail, nvserver::dispid::Entity);
    frame->tbSaveAsClick();
    TAbstractNode* node = TContent::GetNodeByOID(oidOf(jtBolt));
    model.clear();
    auto* row = new QStandardItem("Набор");
    // No set was saved, so the row stands for the joining type's node. It is enough to reach the
    // deletion, and it must still be in the tree after the failure.
    row->setData(QVariant::fromValue<void*>(node), treerole::Node);
    model.appendRow(row);
    main->tree->setCurrentIndex(model.index(0, 0));
    ui.messageAnswers.push_back(mrYes);
    server.injectFault(partsfixture::Fault::Fail, nvserver::dispid::Entity);
    frame->DeleteFXCConfig();
    EXPECT_EQ(model.rowCount(), 1);
    // The value 7 is outside the known saving types. It has to be reported in the log with its
    // number, and nothing is thrown.
    frame->SaveFXCConfig("X", TFXCSavingType(7), QString());
    TSystemLog::Done();
    const QStringList log = logLines(TSystemLog::GetPath(ddAppData) + NuvrelLogFileName);
    EXPECT_EQ(log.filter("Can't load FXC configuration.").size(), 1);
    EXPECT_EQ(log.filter("Can't save FXC configuration").size(), 1);
    EXPECT_EQ(log.filter("Can't to delete FXC configuration. Message: ").size(), 1);
    EXPECT_EQ(log.filter("Unknown FXC Saving Type: 7").size(), 1);
}

TEST_F(FXCConfigFrameTest, SizeWindowFromTheContentTree) {
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    QTreeWidgetItem* bolt = frame->Manager()->TopElementsNode->child(0);
    // Under the bolt's row the size table is recognised by "Размеры" in column 1, and its children
    // are the columns. Double-clicking one of them opens the size window.
    QTreeWidgetItem* sizes = nullptr;
    for (int i = 0; i < bolt->childCount(); ++i)
        if (bolt->child(i)->text(1) == "Размеры")
            sizes = bolt->child(i);
    ASSERT_TRUE(sizes);
    frame->tlFXCContent->setCurrentItem(sizes->child(0));

    // The connection's columns (diameter 3, step 5) cannot be chosen; a measuring button keeps the window
    // for measuring.
    QStringList enabled;
    // Set to true beforehand, so that finding it false after the window closes proves that the
    // measuring path cleared it.
    main->afterMeasure = true;
    // The dialog runs inside the double-click below, so capturing local variables by reference is
    // fine: they are still alive when the callback runs.
    whenModal([&](QDialog* d) {
        auto* form = static_cast<TfrmParamTable*>(d);
        for (int c = 0; c < form->GetPT()->ColCount(); ++c)
            enabled << form->GetPT()->GetColName(c) + "=" +
                           (form->Frame()->Grid()->CellEnabled(c) ? "on" : "off");
        form->tbMeasureLength->trigger();
    });
    frame->tlFXCContentDblClick();
    EXPECT_EQ(enabled, QStringList({"Диаметр резьбы=off", "Длина=on", "Длина резьбы=on", "Шаг резьбы=off"}));
    ASSERT_TRUE(forms->PTForm);
    EXPECT_FALSE(main->afterMeasure);

    // After measuring the window shows the measured value; 42 takes the row and frees the window.
    main->parameters = "<MEASURE>45</MEASURE>";
    // The table is fetched while the window is still kept, because forms->PTForm is empty after
    // the next call.
    TParamTable* table = forms->PTForm->GetPT();
    QString measured;
    whenModal([&](QDialog* d) {
        measured = static_cast<TfrmParamTable*>(d)->edMeasureValue->text();
        d->done(42);
    });
    frame->ShowPT(table, true);
    EXPECT_EQ(measured, "45");
    EXPECT_FALSE(forms->PTForm);

    // A window kept for measuring goes with the set when another set starts.
    whenModal([](QDialog* d) { d->done(17); });
    frame->tlFXCContentDblClick();
    ASSERT_TRUE(forms->PTForm);
    start(jtScrew);
    EXPECT_FALSE(forms->PTForm);
}

// The column order the user stored for a part's size table orders its column rows in the content tree.
TEST_F(FXCConfigFrameTest, StoredColumnOrderOrdersTheContentTreeRows) {
    const QString file = GetLogFolder() + TAttributeSequenceManager::FileName();
    {
        // The braces close the file, and so write it out, before GlobalInit runs.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A line is the part identifier, the table name and the columns, parted by "%$#", with
        // "$$&" after each column name. It is written in windows-1251, so the Cyrillic names must
        // be encoded and not written as UTF-8.
        f.write(QStringEncoder("windows-1251")
                    .encode(QString(Bolt) + "%$#Размеры%$#Шаг резьбы$$&Длина$$&Диаметр резьбы$$&\r\n"));
    }
    TAttributeSequenceManager::GlobalInit();
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    QTreeWidgetItem* bolt = frame->Manager()->TopElementsNode->child(0);
    QStringList columns;
    for (int i = 0; i < bolt->childCount(); ++i)
        if (bolt->child(i)->text(1) == "Размеры")
            for (int c = 0; c < bolt->child(i)->childCount(); ++c)
                columns << bolt->child(i)->child(c)->text(0);
    // The order list and its file are removed before the checks, so a failing check does not leave
    // this order in force for other tests.
    TAttributeSequenceManager::GlobalFree();
    QFile::remove(file);
    // The three stored columns come first in the stored order. The table has four, and the one
    // that was not stored, "Длина резьбы", follows them instead of being dropped.
    EXPECT_EQ(columns.mid(0, 3), QStringList({"Шаг резьбы", "Длина", "Диаметр резьбы"}));
    EXPECT_EQ(columns.size(), 4);
}

TEST_F(FXCConfigFrameTest, AdviceBeforeAddingFromAFilteredFolder) {
    start(jtBolt);
    QTreeWidgetItem* folder = partItem(Bolt)->parent();
    ASSERT_TRUE(folder);
    // Sets the same mark that the filter button leaves in column 1 of a folder, so the advice is
    // asked for without running the filter.
    folder->setText(1, "FILTERED");
    QString shown;
    whenModal([&](QDialog* d) {
        auto* advice = static_cast<TfrmAdvice*>(d);
        shown = advice->lbMessage->text();
        advice->cbNeverShowAgain->setChecked(true);
        advice->btnOk->click();
    });
    selectPart(Bolt);
    frame->tbAddElementTopClick();
    EXPECT_TRUE(shown.startsWith("У выбранного изделия могут отсутствовать типоразмеры"));
    EXPECT_TRUE(shown.endsWith("\"Фильтр по параметрам соединения\".")) << shown.toStdString();
    // The default of -1 tells a missing value from a stored 0, so this passes only if the tick was
    // really written.
    EXPECT_EQ(defaults(FXCRecentItemsKey).readInteger("ShowingAdvice", -1), 0);
    // Switched off: no window the next time.
    selectPart(Washer);
    // Washer comes from the same catalogue folder as Bolt, and no callback is set this time. The
    // add must go straight through and leave two parts in the group.
    frame->tbAddElementTopClick();
    EXPECT_EQ(frame->Manager()->TopElementsNode->childCount(), 2);
}

TEST_F(FXCConfigFrameTest, SelectedElementShowsItsOwnErrors) {
    start(jtBolt);
    selectPart(Bolt);
    frame->tlFXCElementsDblClick();
    selectPart(Nut);
    frame->tbAddElementBottomClick();
    // A diameter the parts do not have breaks them.
    frame->cbFXCThreadDiameter->setCurrentText("7");
    ASSERT_FALSE(frame->Manager()->Compatible());
    EXPECT_TRUE(frame->ImageWarning->isVisibleTo(frame));
    EXPECT_TRUE(
        frame->mmWarnings->text().endsWith("Выделите изделие для более подробного описания проблемы."));
    QTreeWidgetItem* nut = frame->Manager()->BottomElementsNode->child(0);
    // Column 2 holds the error mark, so the broken element can be found in the tree before it is
    // selected.
    EXPECT_FALSE(nut->icon(2).isNull());
    frame->tlFXCContent->setCurrentItem(nut);
    // The element's messages come as one string parted by "|". A string of nothing but "|" would
    // give no lines, so it is ruled out before the comparison. For example, "a|b|" becomes the
    // heading, then a, then b.
    const QString warning = frame->Manager()->GetElementWarningString(
        static_cast<TInstanceHolder*>(nut->data(0, fxcrole::Instance).value<void*>()));
    ASSERT_FALSE(warning.isEmpty());
    ASSERT_NE(warning, "|");
    QStringList lines = {"Ошибки в выбранном изделии:"};
    lines << warning.split('|', Qt::SkipEmptyParts);
    EXPECT_EQ(frame->mmWarnings->text(), lines.join("\r\n"));
    EXPECT_FALSE(main->pick->isEnabled());
    EXPECT_TRUE(frame->tbDeleteFXCElement->isEnabled());

    // Deleting the element node removes it from the set.
    frame->tlFXCContent->setCurrentItem(nut);
    frame->tbDeleteClick();
    EXPECT_EQ(frame->Manager()->BottomElementsNode->childCount(), 0);
    // The two that remain are the bolt and the packet, which is counted as an element too.
    EXPECT_EQ(frame->Manager()->ElementCount(), 2);
}

TEST_F(FXCConfigFrameTest, FilterMarksTheFolderAndChangingParametersClearsIt) {
    start(jtBolt);
    QTreeWidgetItem* folder = partItem(Bolt)->parent();
    frame->tlFXCElements->setCurrentItem(folder);
    ASSERT_TRUE(frame->tbFilterTree->isEnabled());
    frame->tbFilterTreeClick();
    EXPECT_EQ(folder->text(1), "FILTERED");
    // The filter is finished when the click returns, so the back button and the content tree must
    // be usable again.
    EXPECT_FALSE(frame->FilterRunning());
    EXPECT_TRUE(frame->tbBack->isEnabled());
    EXPECT_TRUE(frame->tlFXCContent->isEnabled());
    frame->beFXCPackLength->setText("60");
    // The filter result holds for the old connection values alone. A new pack length therefore
    // clears the folder mark and enables every node, so parts ruled out before can be chosen
    // again.
    frame->PackLengthButtonClick();
    EXPECT_EQ(folder->text(1), "");
    for (QTreeWidgetItemIterator it(frame->tlFXCElements); *it; ++it)
        EXPECT_TRUE(TDMnvTrees::NodeOf(*it)->Enabled());
}

TEST_F(FXCConfigFrameTest, MovingAnElementAcrossThePacket) {
    start(jtBolt);
    // The starting order in the set is bolt 0, washer 1, packet 2, nut 3. The moves shift the
    // washer through this one sequence, and its group follows from which side of the packet it is
    // on.
    for (const char* part : {Bolt, Washer}) {
        selectPart(part);
        frame->tbAddElementTopClick();
    }
    selectPart(Nut);
    frame->tbAddElementBottomClick();
    QTreeWidgetItem* washer = frame->Manager()->TopElementsNode->child(1);
    frame->tlFXCContent->setCurrentItem(washer);
    EXPECT_TRUE(frame->tbMoveFXCElementDown->isEnabled());
    EXPECT_TRUE(frame->tbRotateFXCElement->isEnabled());
    frame->tbMoveDownClick(); // past the packet: first below it
    EXPECT_EQ(content(), QStringList({Top + ": 1", Bottom + ": 5,4"}));
    // Below the packet a move is a plain swap with the neighbour, so 5,4 turns into 4,5.
    frame->tbMoveDownClick();
    EXPECT_EQ(content(), QStringList({Top + ": 1", Bottom + ": 4,5"}));
    frame->tbMoveUpClick();
    frame->tbMoveUpClick(); // back above the packet, last there
    EXPECT_EQ(content(), QStringList({Top + ": 1,5", Bottom + ": 4"}));
    // The washer's row survived four moves between groups, so the pointer taken at the start still
    // leads to its holder. Index 1 with the packet at 2 is the starting order again.
    auto* ih = static_cast<TInstanceHolder*>(washer->data(0, fxcrole::Instance).value<void*>());
    EXPECT_EQ(frame->Manager()->IndexOf(ih), 1);
    EXPECT_EQ(frame->Manager()->PacketIndex(), 2);
}

} // namespace
