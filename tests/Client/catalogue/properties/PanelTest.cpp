// The panel's commands through their keys and buttons, the rows it shows, its undo blocks and journal
// levels, the unit column, the description balloon and what it does when its objects go.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "tests/Client/catalogue/properties/PropertiesFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>

namespace {

class PanelTest : public PropertiesFixture {};

bool Contains(const std::vector<TPropValue*>& rows, TPropValue* value) {
    return std::find(rows.begin(), rows.end(), value) != rows.end();
}

// The value is still one of the owner's own. Compared by address only: a value deleted in a committed
// block is freed with the write, so nothing of it may be read.
bool Owns(TPropHavingObject* owner, TPropValue* value) {
    return owner->GetPropValue().Includes(value);
}

// Own and inherited values are listed; Alt+I hides the inherited ones by writing the configuration,
// and the panel puts back the configuration's setting of its binding when it goes.
TEST_F(PanelTest, ViewInheritedHidesInheritedRowsAndClosingRestoresTheSetting) {
    Panel(steel20);
    std::vector<TPropValue*> rows = Rows();
    EXPECT_TRUE(Contains(rows, enumValue));
    EXPECT_TRUE(Contains(rows, inheritedValue));
    EXPECT_TRUE(panel->IsInherited(inheritedValue));
    EXPECT_FALSE(panel->IsInherited(enumValue));
    EXPECT_FALSE(Contains(rows, supplierValue));

    Press(Qt::Key_I, Qt::AltModifier);
    EXPECT_FALSE(panel->ActionViewInherited->isChecked());
    EXPECT_FALSE(space.GetCurrentConfig()->GetCoViewInherited());
    rows = Rows();
    EXPECT_TRUE(Contains(rows, enumValue));
    EXPECT_FALSE(Contains(rows, inheritedValue));

    host.reset(); // the panel goes
    EXPECT_TRUE(space.GetCurrentConfig()->GetCoViewInherited());
}

// A document proxy shows its document's values as its own: they can be changed and deleted.
TEST_F(PanelTest, DocumentProxyTreatsItsDocumentsValuesAsOwn) {
    Panel(proxy);
    const std::vector<TPropValue*> rows = Rows();
    ASSERT_TRUE(Contains(rows, documentValue));
    EXPECT_FALSE(panel->IsInherited(documentValue));
    Focus(documentValue);
    EXPECT_TRUE(panel->ActionUpdate->isEnabled());
    EXPECT_TRUE(panel->ActionDelete->isEnabled());
    EXPECT_FALSE(panel->ActionInheritedInfo->isEnabled());
}

// An object without values: an empty grid, and a value can still be added (Ins), through the value
// dialog in mode new on the object, which tells kind 2 and focuses the new value.
TEST_F(PanelTest, EmptyObjectStillTakesANewValue) {
    TMaterial* bare = Make<TMaterial>();
    bare->SetName(QStringLiteral("Без свойств"));
    RecordDialog();
    Panel(bare);
    EXPECT_TRUE(Rows().empty());
    std::vector<std::pair<int, std::vector<osys::Object*>>> told;
    panel->OnValuesChanged = [&](int kind, const std::vector<osys::Object*>& values) {
        told.push_back({kind, values});
    };
    Press(Qt::Key_Insert);
    ASSERT_EQ(dialogCalls.size(), 1u);
    EXPECT_EQ(dialogCalls[0].mode, 0);
    EXPECT_EQ(dialogCalls[0].owner, bare);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 2);
    ASSERT_EQ(told[0].second.size(), 1u);
    EXPECT_EQ(panel->GetFocusedPropValue(), told[0].second[0]);
    EXPECT_EQ(Rows().size(), 1u);
}

// Change (F4) of an ordinary value runs the dialog in mode edit on the value, tells kind 4; a
// designation value runs the instance wizard instead, in edit mode, for the object and its definition.
TEST_F(PanelTest, ChangeRunsTheDialogOrTheInstanceWizardForDesignationValues) {
    RecordDialog();
    struct WizardCall {
        int mode;
        osys::Object *instance, *def;
    };
    std::vector<WizardCall> wizard;
    ClientServices().ShowSortamentExWizard = [&](TObjectSpace*, const TNewObjectParams& params,
                                                 osys::Object* instance, osys::Object* def) {
        wizard.push_back({params.Settings.Mode, instance, def});
        return true;
    };
    Panel(steel20);
    std::vector<int> kinds;
    panel->OnValuesChanged = [&](int kind, const std::vector<osys::Object*>&) { kinds.push_back(kind); };
    Focus(enumValue);
    Press(Qt::Key_F4);
    ASSERT_EQ(dialogCalls.size(), 1u);
    EXPECT_EQ(dialogCalls[0].mode, 1);
    EXPECT_EQ(dialogCalls[0].value, enumValue);
    EXPECT_EQ(kinds, std::vector<int>{4});
    EXPECT_TRUE(wizard.empty());

    Focus(designationValue);
    Press(Qt::Key_F4);
    ASSERT_EQ(wizard.size(), 1u);
    EXPECT_EQ(wizard[0].mode, int(dmEdit));
    EXPECT_EQ(wizard[0].instance, steel20);
    EXPECT_EQ(wizard[0].def, designationDef);
    EXPECT_EQ(dialogCalls.size(), 1u);

    // A definition another page of a wizard sets is not changed here.
    panel->SetNotEditablePropDefs({execution});
    Focus(enumValue);
    EXPECT_FALSE(panel->ActionUpdate->isEnabled());
}

// With the instance wizard's slot empty, the designation row's change does nothing.
TEST_F(PanelTest, DesignationChangeWithoutTheWizardDoesNothing) {
    RecordDialog();
    Panel(steel20);
    Focus(designationValue);
    Press(Qt::Key_F4);
    EXPECT_TRUE(dialogCalls.empty());
}

// Delete (Del) asks the singular or the plural question; No keeps everything; Yes tells kind 8 with
// the values first and deletes only the object's own ones.
TEST_F(PanelTest, DeleteAsksAndRemovesOnlyOwnValues) {
    Panel(steel20);
    std::vector<std::vector<osys::Object*>> told;
    panel->OnValuesChanged = [&](int kind, const std::vector<osys::Object*>& values) {
        EXPECT_EQ(kind, 8);
        for (osys::Object* v : values)
            EXPECT_FALSE(v->isDeleted());
        told.push_back(values);
    };
    Focus(enumValue);
    dialogs.Answer(mrNo);
    Press(Qt::Key_Delete);
    // The one value is named with the object that loses it.
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Удалить значение свойства \"%1\" объекта \"%2\"?")
                              .arg(execution->GetName(), steel20->GetDisplayValue())});
    EXPECT_FALSE(steel20->GetDisplayValue().isEmpty());
    EXPECT_TRUE(Owns(steel20, enumValue));
    EXPECT_TRUE(told.empty());

    // Two rows, one of them inherited: the plural question; the inherited value stays.
    dialogs.Clear();
    Focus(enumValue);
    panel->tv->selectionModel()->select(panel->tv->model().index(RowOf(hardnessValue), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    panel->tv->selectionModel()->select(panel->tv->model().index(RowOf(inheritedValue), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs.Answer(mrYes);
    panel->ActionDelete->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Удалить выделенные значения свойств?")});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].size(), 2u);
    EXPECT_FALSE(Owns(steel20, enumValue));
    EXPECT_FALSE(Owns(steel20, hardnessValue));
    EXPECT_TRUE(Owns(steels, inheritedValue));
}

// Copy puts the selected values on the program clipboard (an inherited value too); pasting onto
// another material asks before replacing a value it has in that context, copies the others, skips a
// supplier-domain value without asking and reports the count.
TEST_F(PanelTest, CopyAndPasteWithTheReplaceQuestion) {
    TMaterial* other = Find<TMaterial>("Д16");
    TPropValue* otherEnum = Text(other, note, "Своё примечание");
    Text(steel20, note, "Примечание стали");
    ClipBoard()->Add(supplierValue);
    Panel(steel20);
    Focus(inheritedValue);
    Press(Qt::Key_C, Qt::ControlModifier);
    TPropValue* steelNote = steel20->GetOwnPropValueWithContext(note, nullptr);
    Focus(steelNote);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipBoard()->CountOf(QStringLiteral("PropValue")), 3);

    Panel(other);
    ASSERT_EQ(other->GetOwnPropValueWithContext(note, nullptr), otherEnum);
    std::vector<osys::Object*> added;
    panel->OnValuesChanged = [&](int kind, const std::vector<osys::Object*>& values) {
        EXPECT_EQ(kind, 2);
        added = values;
    };
    dialogs.Answer(mrYes); // replace the note
    dialogs.Answer(mrOk);  // the count
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialogs.MessageTexts(),
              (QStringList{QStringLiteral("Значение свойства \"Примечание\" уже существует. Заменить?"),
                           QStringLiteral("Скопировано объектов : 2")}));
    EXPECT_FALSE(Owns(other, otherEnum));
    ASSERT_EQ(added.size(), 2u);
    TPropValue* pastedNote = other->GetOwnPropValueWithContext(note, nullptr);
    ASSERT_NE(pastedNote, nullptr);
    EXPECT_EQ(pastedNote->GetTextValue(), QStringLiteral("Примечание стали"));
    EXPECT_NE(other->GetOwnPropValueWithContext(partLength, nullptr), nullptr);
    EXPECT_EQ(other->GetOwnPropValueWithContext(supplierDef, nullptr), nullptr);

    // No to the question skips that value only.
    dialogs.Clear();
    dialogs.Answer(mrNo);
    dialogs.Answer(mrNo);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Owns(other, pastedNote));
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

// A paste the database refuses to write is said once, in the program's words, and never told as
// copied: the count comes only after the write; the material keeps no pasted value.
TEST_F(PanelTest, ARefusedPasteIsNotToldAsCopied) {
    TMaterial* other = Find<TMaterial>("Д16");
    Panel(steel20);
    Focus(inheritedValue);
    Press(Qt::Key_C, Qt::ControlModifier);
    Panel(other);
    ASSERT_EQ(other->GetOwnPropValueWithContext(inheritedValue->GetPropDef(), nullptr), nullptr);
    dialogs.Answer(mrOk);
    dialogs.Answer(mrOk);
    osys::persist::faults::refuseNextSave();
    Press(Qt::Key_V, Qt::ControlModifier);
    const int refused = osys::persist::faults::refused();
    osys::persist::faults::clear();
    EXPECT_EQ(refused, 1);
    const QString told = dialogs.MessageTexts().join('\n');
    EXPECT_EQ(dialogs.MessageTexts().size(), 1) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Скопировано"))) << told.toStdString();
    EXPECT_EQ(other->GetOwnPropValueWithContext(inheritedValue->GetPropDef(), nullptr), nullptr);
}

// Add and change join a block that is already open; outside one they open one block and one journal
// level with the object's listener, committed and written at once when the dialog closes. A cancelled
// dialog leaves the object as it was; a lock answered 11 opens nothing.
TEST_F(PanelTest, UndoBlocksAndJournalLevels) {
    JournalRecorder writer;
    space.JournalManager()->SetWriter(&writer);
    space.JournalManager()->SetEnabled(true);
    RecordDialog();
    TUndoManager* undo = space.UndoManager();
    struct {
        const char* label;
        bool openBlock;
        bool cancel;
        int lockAnswer;
        int key;
        size_t dialogs;
        int undoLevelInDialog, journalLevelsInDialog;
        bool changed;
    } rows[] = {
        {"add outside a block", false, false, 0, Qt::Key_Insert, 1, 1, 1, true},
        {"add inside a block", true, false, 0, Qt::Key_Insert, 1, 1, 0, true},
        {"change outside a block", false, false, 15, Qt::Key_F4, 1, 1, 1, true},
        {"change inside a block", true, false, 0, Qt::Key_F4, 1, 1, 0, true},
        {"cancelled add", false, true, 0, Qt::Key_Insert, 1, 1, 1, false},
        {"lock refused", false, false, 11, Qt::Key_Insert, 0, -1, -1, false},
        {"lock refused for a change", false, false, 11, Qt::Key_F4, 0, -1, -1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        dialogCalls.clear();
        writer.records.clear();
        dialogCancels = r.cancel;
        space.lockAnswer = r.lockAnswer;
        Panel(steel20);
        Focus(hardnessValue);
        const int values = steel20->GetPropValue().Count();
        const QString text = hardnessValue->GetFormat();
        if (r.openBlock)
            undo->BeginChanges();
        Press(r.key);
        ASSERT_EQ(dialogCalls.size(), r.dialogs);
        if (r.dialogs) {
            EXPECT_EQ(dialogCalls[0].undoLevel, r.undoLevelInDialog);
            EXPECT_EQ(dialogCalls[0].journalLevels, r.journalLevelsInDialog);
        }
        EXPECT_EQ(undo->Level(), r.openBlock ? 1 : 0);
        EXPECT_EQ(space.JournalManager()->Levels().Count(), 0);
        EXPECT_FALSE(panel->ChangeOpen());
        const bool changed = steel20->GetPropValue().Count() != values || hardnessValue->GetFormat() != text;
        EXPECT_EQ(changed, r.changed);
        if (r.openBlock)
            undo->CancelChanges();
        // A lock is asked for the shown object, for editing.
        if (r.lockAnswer == 11)
            EXPECT_TRUE(undo->Level() == 0);
    }
    space.JournalManager()->SetWriter(nullptr);
}

// Choosing millimetres in the unit column of a metre value sets the entity's user unit: every value
// of that entity reads again, one dataChanged per row.
TEST_F(PanelTest, UnitColumnChangesEveryValueOfTheEntity) {
    length->SetUserUnit(m);
    Panel(steel20);
    Focus(lengthValue);
    const int lengthRow = RowOf(lengthValue), inheritedRow = RowOf(inheritedValue);
    auto& model = panel->tv->model();
    EXPECT_EQ(model.index(lengthRow, TfrmProperties::colFormat).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(model.index(inheritedRow, TfrmProperties::colFormat).data().toString(), QStringLiteral("0,5"));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const QModelIndex unitCell = model.index(lengthRow, TfrmProperties::colMUnit);
    panel->tv->setCurrentIndex(unitCell);
    panel->tv->edit(unitCell);
    auto* combo = panel->tv->findChild<QComboBox*>(QStringLiteral("cbMUnit"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("м"));
    const int mmIndex = combo->findText(QStringLiteral("мм"));
    ASSERT_GE(mmIndex, 0);
    combo->setCurrentIndex(mmIndex);
    emit combo->activated(mmIndex);
    osys::displayAll();
    EXPECT_EQ(length->GetUserUnit(), mm);
    EXPECT_EQ(model.index(lengthRow, TfrmProperties::colFormat).data().toString(), QStringLiteral("2000"));
    EXPECT_EQ(model.index(inheritedRow, TfrmProperties::colFormat).data().toString(), QStringLiteral("500"));
    EXPECT_EQ(model.index(lengthRow, TfrmProperties::colMUnit).data().toString(), QStringLiteral("мм"));
    QList<int> rowsTold;
    for (const QList<QVariant>& args : changes) {
        const QModelIndex from = args[0].toModelIndex(), to = args[1].toModelIndex();
        for (int row = from.row(); row <= to.row(); ++row)
            rowsTold << row;
    }
    EXPECT_EQ(rowsTold.count(lengthRow), 1);
    EXPECT_EQ(rowsTold.count(inheritedRow), 1);
    EXPECT_EQ(rowsTold.count(RowOf(enumValue)), 0);
}

// The panel's share of a wizard's checksum is 0 with no object, without values and with values: the
// list routine writes nothing for lists.
TEST_F(PanelTest, ValuesHashIsZero) {
    TMaterial* bare = Make<TMaterial>();
    Panel(nullptr);
    EXPECT_EQ(panel->GetValuesHash(), 0u);
    panel->SetPropHavingObject(bare);
    EXPECT_EQ(panel->GetValuesHash(), 0u);
    panel->SetPropHavingObject(steel20);
    ASSERT_GT(steel20->GetPropValue().Count(), 0);
    EXPECT_EQ(panel->GetValuesHash(), 0u);
}

// The shown object and the focused value deleted while the panel shows them: the panel lets go of
// them, and a display pass and a repaint read nothing deleted (the sanitizer build checks it).
TEST_F(PanelTest, DeletingTheShownObjectAndTheFocusedValue) {
    Panel(steel20);
    Focus(enumValue);
    enumValue->deleteObject();
    osys::displayAll();
    panel->tv->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_NE(panel->GetFocusedPropValue(), enumValue);
    panel->UpdateActions();

    TMaterial* doomed = Make<TMaterial>();
    TPropValue* value = Text(doomed, note, "Уйдёт");
    panel->SetPropHavingObject(doomed);
    Focus(value);
    doomed->deleteObject();
    osys::displayAll();
    panel->tv->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(panel->PropHavingObject(), nullptr);
    EXPECT_EQ(panel->GetFocusedPropValue(), nullptr);
    panel->UpdateActions();
    EXPECT_FALSE(panel->ActionInsert->isEnabled());
}

// The description of a value shows over the top-right corner of its "Значение" cell only, as plain
// text: markup in a description is shown as it stands.
TEST_F(PanelTest, DescriptionBalloonOverTheCornerIsPlainText) {
    normal->GetDescription()->SetStrings(Rtf(QStringLiteral("<b>жирный</b> допуск")));
    Panel(steel20);
    const QModelIndex cell = panel->tv->model().index(RowOf(enumValue), TfrmProperties::colFormat);
    const QRect rect = panel->tv->visualRect(cell);
    const QPoint corner(rect.right() - 3, rect.top() + 2), middle = rect.center();
    EXPECT_EQ(panel->DescriptionAt(corner), QStringLiteral("<b>жирный</b> допуск"));
    EXPECT_TRUE(panel->DescriptionAt(middle).isEmpty());
    EXPECT_TRUE(
        panel
            ->DescriptionAt(
                panel->tv->visualRect(panel->tv->model().index(RowOf(colourValue), TfrmProperties::colFormat))
                    .topRight() +
                QPoint(-2, 2))
            .isEmpty());
    panel->ActionShowDescriptionInHint->trigger(); // off
    EXPECT_TRUE(panel->DescriptionAt(corner).isEmpty());
    EXPECT_EQ(PlainToolTip(QStringLiteral("<b>жирный</b> допуск")),
              QStringLiteral("<p style='white-space:pre-wrap'>&lt;b&gt;жирный&lt;/b&gt; допуск</p>"));
}

// The filter combo: a filter shows only values of the groups it checks; an unchecked filter shows
// nothing; the "all" filter shows everything.
TEST_F(PanelTest, FilterChosenInTheComboLimitsTheRows) {
    for (TPropDefFilterItem* item : mechanical->GetPropDefFilterItem())
        if (item->GetPropDefFilter() == mechanicsFilter)
            item->SetChecked(true);
    Panel(steel20);
    QApplication::processEvents();
    ASSERT_GE(panel->cbFilters->count(), 4);
    EXPECT_EQ(panel->cbFilters->itemText(0), allFilter->GetName());
    const int all = int(Rows().size());
    ASSERT_GT(all, 3);
    auto choose = [&](TPropDefFilter* filter) {
        const int i = panel->cbFilters->findText(filter->GetName());
        ASSERT_GE(i, 0);
        panel->cbFilters->setCurrentIndex(i);
        emit panel->cbFilters->activated(i);
    };
    choose(mechanicsFilter);
    EXPECT_EQ(panel->CurrentFilter(), mechanicsFilter);
    EXPECT_EQ(Rows(), std::vector<TPropValue*>{hardnessValue});
    choose(emptyFilter);
    EXPECT_TRUE(Rows().empty());
    choose(allFilter);
    EXPECT_EQ(int(Rows().size()), all);
}

} // namespace
