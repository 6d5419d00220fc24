// The share editor: the state of "O&K" over what the user enters, the unknown share, the value type,
// the undo block (cancel, OK, the tracked-form code 1), the captions by kind and mode, the dispatch.
#include "Client/tools/composites/ComponentEditor.h"
#include "Client/base/UndoManager.h"
#include "Client/ui/EditorDispatch.h"
#include "tests/Client/tools/composites/CompositesTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace compositestest;

namespace {

// Both helpers answer shares of the same laminate and prepreg link. The composition share starts
// as a simple 60 % by mass, the recipe share as a range of 100 .. 120 g by volume.
class ComponentEditorTest : public CompositesTest {
protected:
    TCompositePart* Sostav() { return c.laminatePrepreg->GetPartSostav(); }
    TCompositePart* Recept() { return c.laminatePrepreg->GetPartRecept(); }
};

// One state of the dialog: which options are chosen, whether the share has a unit, the texts put
// in the two fields, and whether the OK button must then be enabled.
struct OkRow {
    const char* name;
    bool unknown, unit, range;
    const char *low, *high;
    bool ok;
};

// The rows run one after another on the same share, each in a dialog of its own. They stay
// independent because closing a dialog without OK undoes its edits, which the checks after the
// inner block confirm.
TEST_F(ComponentEditorTest, OkFollowsWhatTheUserEnters) {
    const OkRow rows[] = {
        {"simple 5", false, true, false, "5", "", true},
        {"simple 0 with a unit", false, true, false, "0", "", true},
        {"decimal comma", false, true, false, "1,5", "", true},
        {"exponent", false, true, false, "2E3", "", true},
        {"sign refused by the mask", false, true, false, "-1", "", false},
        {"no finite double", false, true, false, "1e999", "", false},
        {"letters", false, true, false, "abc", "", false},
        {"empty", false, true, false, "", "", false},
        {"no unit", false, false, false, "5", "", false},
        {"range 5 .. 10", false, true, true, "5", "10", true},
        {"range 10 .. 5", false, true, true, "10", "5", false},
        {"range with maximum 0", false, true, true, "0", "0", false},
        {"range maximum not a number", false, true, true, "1", "abc", false},
        {"range maximum infinite", false, true, true, "1", "1e999", false},
        {"range 1,5 .. 2E3", false, true, true, "1,5", "2E3", true},
        {"unknown without a unit", true, false, false, "abc", "", true},
        {"unknown with a unit", true, true, true, "-1", "0", true},
    };
    for (const OkRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before Bind opens the undo block, so the dialog's rollback does not touch it. Each
        // row therefore sets its own unit, null included.
        Sostav()->SetMeasurementUnit(row.unit ? c.percent : nullptr);
        {
            TfrmComponentEditor w;
            w.SetObjectSpace(&space);
            w.Bind(Sostav(), true, nullptr);
            w.show();
            // The value type is chosen before the texts go in, because switching to a range copies
            // the minimum into the maximum and would overwrite the row's upper value.
            QTest::mouseClick(row.range ? w.rbRange : w.rbSimple, Qt::LeftButton);
            w.edMin->setText(QString::fromUtf8(row.low));
            w.edMax->setText(QString::fromUtf8(row.high));
            // Clicked last, over texts that would refuse OK by themselves: "abc" without a unit
            // still allows OK once the share is unknown.
            if (row.unknown)
                w.cbUnknown->click();
            EXPECT_EQ(w.btnOK->isEnabled(), row.ok);
            EXPECT_TRUE(w.btnOK->isVisible());
        }
        // The dialog went without "O&K": its block took back what the typing wrote.
        EXPECT_DOUBLE_EQ(Sostav()->GetVMin(), 60);
        EXPECT_FALSE(Sostav()->GetIsUnknown());
        // Level 0 shows that the destroyed dialog closed the block it had opened.
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
}

TEST_F(ComponentEditorTest, FieldsTakeOnlyWhatTheMaskAllows) {
    TfrmComponentEditor w;
    w.SetObjectSpace(&space);
    w.Bind(Sostav(), true, nullptr);
    w.edMin->clear();
    // The minus sign and the letter are dropped as they are typed, so "-1x,5" leaves "1,5", which
    // is written to the share as 1.5.
    TypeText(w.edMin, QStringLiteral("-1x,5"));
    EXPECT_EQ(w.edMin->text(), QStringLiteral("1,5"));
    EXPECT_TRUE(w.btnOK->isEnabled());
    EXPECT_DOUBLE_EQ(Sostav()->GetVMin(), 1.5); // written while typing
}

// The recipe share is used because it differs from the cleared state in every respect checked: it
// has a unit, two non-zero limits, a range and a ratio by volume.
TEST_F(ComponentEditorTest, UnknownClearsValueAndUnitAndAllowsOk) {
    TfrmComponentEditor w;
    w.SetObjectSpace(&space);
    w.Bind(Recept(), true, nullptr);
    // The later check that the simple value is selected means something only if the dialog opened
    // on a range.
    ASSERT_TRUE(w.rbRange->isChecked());
    w.cbUnknown->click();
    EXPECT_TRUE(Recept()->GetIsUnknown());
    EXPECT_EQ(Recept()->GetMeasurementUnit(), nullptr);
    EXPECT_DOUBLE_EQ(Recept()->GetVMin(), 0);
    EXPECT_DOUBLE_EQ(Recept()->GetVMax(), 0);
    EXPECT_TRUE(Recept()->GetIsByNone());
    EXPECT_FALSE(Recept()->GetIsByObjem());
    EXPECT_TRUE(w.rbSimple->isChecked());
    EXPECT_TRUE(w.rbByNone->isChecked());
    EXPECT_EQ(w.edMin->text(), QStringLiteral("0"));
    EXPECT_TRUE(w.edUnit->text().isEmpty());
    EXPECT_TRUE(w.btnOK->isEnabled());
    EXPECT_FALSE(w.edMin->isEnabled());
    EXPECT_FALSE(w.rgRatio->isEnabled());
}

// The stored maximum is 60, so a 7 in the second field can come only from the minimum just
// entered.
TEST_F(ComponentEditorTest, RangeCopiesTheMinimumAndShowsTheMaximum) {
    TfrmComponentEditor w;
    w.SetObjectSpace(&space);
    w.Bind(Sostav(), true, nullptr);
    w.show();
    EXPECT_EQ(w.lbMin->text(), QStringLiteral("Значение"));
    EXPECT_FALSE(w.edMax->isVisible());
    w.edMin->setText(QStringLiteral("7"));
    QTest::mouseClick(w.rbRange, Qt::LeftButton);
    EXPECT_EQ(w.edMax->text(), QStringLiteral("7"));
    EXPECT_TRUE(w.edMax->isVisible());
    EXPECT_EQ(w.lbMin->text(), QStringLiteral("Мин.значение"));
    EXPECT_TRUE(Sostav()->GetIsRange());
    QTest::mouseClick(w.rbSimple, Qt::LeftButton);
    EXPECT_FALSE(w.edMax->isVisible());
}

// The cancelled row goes first and must leave the seeded 60 % by mass, so the accepted row starts
// from the same state. Both rows make the same entries and differ in the closing button.
TEST_F(ComponentEditorTest, OkWritesTheShareAndCancelLeavesItAsItWas) {
    struct Row {
        bool ok;
        double low, high;
        bool byMass;
    };
    const Row rows[] = {{false, 60, 60, true}, {true, 2.5, 8, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ok);
        bool ran = false;
        bool accepted = true;
        // Prepared before the editor is shown, because the call that shows it does not return
        // until the dialog closes.
        WhenModal(
            [&](QDialog* d) {
                auto* w = static_cast<TfrmComponentEditor*>(d);
                EXPECT_EQ(w->windowTitle(), QStringLiteral("Изменение в составе"));
                EXPECT_EQ(w->focusWidget(), w->edMin);
                QTest::mouseClick(w->rbRange, Qt::LeftButton);
                // A decimal point is accepted as well as a comma: this text is stored as 2.5.
                w->edMin->setText(QStringLiteral("2.5"));
                w->edMax->setText(QStringLiteral("8"));
                QTest::mouseClick(w->rbByObjem, Qt::LeftButton);
                QTest::mouseClick(row.ok ? w->btnOK : w->btnCancel, Qt::LeftButton);
            },
            &ran);
        // The gram passed in differs from the percent of the share, so the result shows that a
        // share with a unit keeps its own, whether the dialog is accepted or cancelled.
        TMeasurementUnit* unit = ShowComponentEditor(&space, true, Sostav(), c.gram, nullptr, &accepted);
        EXPECT_TRUE(ran);
        EXPECT_EQ(accepted, row.ok);
        EXPECT_EQ(unit, c.percent);
        EXPECT_DOUBLE_EQ(Sostav()->GetVMin(), row.low);
        EXPECT_DOUBLE_EQ(Sostav()->GetVMax(), row.high);
        EXPECT_EQ(Sostav()->GetIsByMass(), row.byMass);
        // The share starts as a simple value and both rows click the range, so it is a range
        // afterwards only where OK kept the change.
        EXPECT_EQ(Sostav()->GetIsRange(), row.ok);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
}

// A read-only dialog takes its caption from the kind of the share. It opens no undo block, hence
// level 0 while it is still shown.
TEST_F(ComponentEditorTest, ReadOnlyShowsKindAsCaptionAndHasNoOk) {
    const std::pair<TCompositePart*, QString> rows[] = {{Sostav(), QStringLiteral("Состав")},
                                                        {Recept(), QStringLiteral("Рецептура")}};
    for (const auto& [part, caption] : rows) {
        SCOPED_TRACE(caption.toStdString());
        TfrmComponentEditor w;
        w.SetObjectSpace(&space);
        w.Bind(part, false, nullptr);
        w.show();
        EXPECT_EQ(w.windowTitle(), caption);
        EXPECT_FALSE(w.btnOK->isVisible());
        EXPECT_EQ(w.btnCancel->text(), QStringLiteral("&Закрыть"));
        EXPECT_FALSE(w.edMin->isEnabled());
        EXPECT_FALSE(w.cbUnknown->isEnabled());
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
}

// The code arrives while an edit is pending: the value 3 is already in the share and must return
// to 60, and the dialog stays open but read-only.
TEST_F(ComponentEditorTest, CodeOneCancelsTheBlockAndTurnsReadOnly) {
    TfrmComponentEditor w;
    w.SetObjectSpace(&space);
    w.Bind(Sostav(), true, nullptr);
    ASSERT_EQ(space.UndoManager()->Level(), 1);
    w.edMin->setText(QStringLiteral("3"));
    ASSERT_DOUBLE_EQ(Sostav()->GetVMin(), 3);
    w.TrackedFormNotify(1);
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    EXPECT_DOUBLE_EQ(Sostav()->GetVMin(), 60);
    EXPECT_FALSE(w.Editable());
    EXPECT_FALSE(w.btnOK->isEnabled());
    EXPECT_FALSE(w.edMin->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Состав"));
    // The block is already gone here, so closing the dialog must not try to cancel it a second
    // time; the level stays 0.
    w.reject();
    EXPECT_EQ(space.UndoManager()->Level(), 0);
}

// The member's name holds a tag and an ampersand. Plain text format keeps the label from reading
// them as markup, so the name appears character for character.
TEST_F(ComponentEditorTest, NamesShowAsTypedAndInformationFollowsCategories) {
    TComposite* link = CompositeContent::Link(c.laminate, c.marked);
    ASSERT_NE(link, nullptr);
    TfrmComponentEditor w;
    w.SetObjectSpace(&space);
    w.Bind(link->GetPartSostav(), false, nullptr);
    w.show();
    EXPECT_EQ(w.lbMember->text(), QStringLiteral("Ткань <b>&1"));
    EXPECT_EQ(w.lbMember->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.lbOwner->text(), QStringLiteral("Стеклотекстолит"));
}

// The same share is opened through the general edit and information calls. The caption and the
// visible OK button tell which mode the dispatch chose.
TEST_F(ComponentEditorTest, DispatchOpensEditableForChangeAndReadOnlyForInformation) {
    RegisterComponentEditor();
    InstallEditorDispatch();
    struct Row {
        bool edit;
        QString caption;
    };
    for (const Row& row :
         {Row{true, QStringLiteral("Изменение в составе")}, Row{false, QStringLiteral("Состав")}}) {
        bool ran = false;
        QString caption;
        bool okVisible = true;
        WhenModal(
            [&](QDialog* d) {
                caption = d->windowTitle();
                okVisible = static_cast<TfrmComponentEditor*>(d)->btnOK->isVisible();
            },
            &ran);
        if (row.edit)
            EditObject(Sostav());
        else
            ShowObjectInfo(Sostav());
        EXPECT_TRUE(ran);
        EXPECT_EQ(caption, row.caption);
        EXPECT_EQ(okVisible, row.edit);
    }
    // The registry outlives the test, so an empty handler replaces the one registered above.
    RegisterEditor(TEditorKind::CompositePartEditor, {});
}

} // namespace
