/*
 * Runs a modal dialog over one row: a read-only designation field, a grid of the row's lines, and
 * commands that change a line's visibility or value. The grid reads its lines through handles
 * rooted at the bound row, while edits are written straight to the model objects and followed by
 * Rebuild, which composes the designation again and refreshes the view. EditTypoSize or
 * EnterTypoSizes binds the row, opens an undo block and runs the dialog. Closing passes through
 * done, which asks CanClose and then lets Finish commit or cancel that block. A dialog object
 * serves one run, because its finished and accepted flags are not set back.
 */
#include "Client/reference/typosizes/TypoSizeValueEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/TypoSizeEntry.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/reference/typosizes/TypoSizeLines.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/StringEditor.h"
#include "Client/ui/TypoSizeRoutines.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Held as UTF-8 bytes, so Rebuild decodes it with fromUtf8 before handing it to LocalizeString.
const char* const kRowNotBuilt =
    "Не сформировано обозначение типоразмера.\nПревышена допустимая длина обозначения.";

// An invalid index carries no data and gives null here, so callers must accept a null line; the
// checks below answer false for it.
osys::Object* LineOf(const QModelIndex& index) {
    return index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>();
}

// The visibility cell: a check box where the line takes part in the designation, greyed where the
// user may not change it; an empty cell elsewhere.
class VisibilityDelegate : public TOwnDrawnCellDelegate {
public:
    VisibilityDelegate(TfrmTypoSizeValueEditor* editor, QObject* parent)
        : TOwnDrawnCellDelegate(parent), editor_(editor) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base call comes first, so the box is drawn on top of whatever it paints, and a line
        // without a check box keeps just that.
        TOwnDrawnCellDelegate::paint(painter, option, index);
        osys::Object* line = LineOf(index);
        if (!TfrmTypoSizeValueEditor::HasVisibilityCheck(line))
            return;
        QStyleOptionButton box;
        // The style is asked for the box size with no content, and the box is then centred in the
        // cell. In a cell 28 pixels wide starting at x 0 the centre is 13, so a box 16 wide starts
        // at 5.
        const QSize size =
            QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &box, QSize(), nullptr);
        box.rect = QRect(option.rect.center().x() - size.width() / 2,
                         option.rect.center().y() - size.height() / 2, size.width(), size.height());
        box.state = TfrmTypoSizeValueEditor::LineVisible(line) ? QStyle::State_On : QStyle::State_Off;
        // A style draws a control without State_Enabled as disabled, and that is all the greying
        // is: the click itself is turned down in ToggleVisibility by the same VisibilityReadOnly
        // test.
        if (!editor_->VisibilityReadOnly(line))
            box.state |= QStyle::State_Enabled;
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
    }

private:
    TfrmTypoSizeValueEditor* editor_;
};

// The edit button at the end of each line.
class ButtonDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints a picture of a button and no more; no widget sits in the cell. A click reaches the
    // grid's clicked signal, where BuildWindow compares the column with EditColumn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
        Q_UNUSED(index);
    }
};

} // namespace

// Each handle is built on the one before it: the system handle, the variables, the row handle,
// then the list of lines. Without an evaluator none of them exists, and the grid is given a null
// handle. BuildWindow runs last because it passes variables_ and lines_ to the grid.
TfrmTypoSizeValueEditor::TfrmTypoSizeValueEditor(TObjectSpace* space, TSortament* sortament, bool extended,
                                                 QWidget* parent)
    : TObjectSpaceForm(parent), sortament_(sortament) {
    ObjectSpace = space;
    setObjectName(QStringLiteral("frmTypoSizeValueEditor"));
    SetHelpContext(709);
    setWindowTitle(LocalizeString(QStringLiteral("Редактирование типоразмера")));
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // Both variables are set before the list handle is made, so they already have values when
        // the lines expression is given to it.
        variables_->setValue(QStringLiteral("varExtended"), osys::Value::boolean(extended));
        variables_->setValue(QStringLiteral("varAuxiliary"), osys::Value::string(AuxiliaryLineName()));
        rowHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(),
                                                             QString::fromUtf8(TTypoSizeValue::ClassName));
        lines_ = std::make_unique<osys::ListHandle>(
            rowHandle_.get(), QString::fromLatin1(kTypoSizeLinesExpression), variables_.get());
    }
    BuildWindow();
}

// The handles are members and are destroyed right after this body, while the grid is a child
// widget that lives until the base class destructor. The grid must therefore let go of lines_ and
// variables_ here, or it would hold dangling pointers in between.
TfrmTypoSizeValueEditor::~TfrmTypoSizeValueEditor() {
    // A window that goes without closing (an error on the way) ends its block as a cancel does.
    if (!finished_)
        Finish();
    // The variables the columns read go before the grid.
    tvLines->SetBoldHandle(nullptr);
    tvLines->model().removeColumns();
}

void TfrmTypoSizeValueEditor::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(LocalizeString(QStringLiteral("Обозначение")), this);
    edtDesignation = new QLineEdit(this);
    edtDesignation->setObjectName(QStringLiteral("edtDesignation"));
    edtDesignation->setReadOnly(true);
    caption->setBuddy(edtDesignation);
    top->addWidget(caption);
    top->addWidget(edtDesignation, 1);
    layout->addLayout(top);

    tvLines = new TcxBoldGridTableView(this);
    tvLines->setObjectName(QStringLiteral("tvLines"));
    tvLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvLines->setSelectionMode(QAbstractItemView::SingleSelection);
    tvLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvLines->verticalHeader()->hide();
    // The index is kept, as is EditColumn below, because the click handlers and the delegates are
    // attached by column number. Columns stand in the order they are added: visibility first, then
    // the line columns, then the edit button.
    VisibleColumn = tvLines->AddColumn(QString(), QString());
    const TTypoSizeLineColumns columns = AddTypoSizeLineColumns(tvLines, variables_.get(), true);
    // The row's dialog shows the visibility as a check box, not as a picture.
    tvLines->setColumnHidden(columns.Status, true);
    EditColumn = tvLines->AddColumn(QString(), QString());
    tvLines->setItemDelegateForColumn(VisibleColumn, new VisibilityDelegate(this, tvLines));
    tvLines->setItemDelegateForColumn(EditColumn, new ButtonDelegate(tvLines));
    tvLines->setColumnWidth(VisibleColumn, 28);
    tvLines->setColumnWidth(columns.Name, 160);
    tvLines->setColumnWidth(columns.Value, 140);
    tvLines->setColumnWidth(EditColumn, 28);
    // The handle is attached once the columns and delegates are in place. It is null when the
    // constructor found no evaluator.
    tvLines->SetBoldHandle(lines_.get());
    layout->addWidget(tvLines, 1);

    ActionSelectAll = new QAction(LocalizeString(QStringLiteral("Выделить все")), this);
    ActionSelectAll->setObjectName(QStringLiteral("ActionSelectAll"));
    ActionSelectNone = new QAction(LocalizeString(QStringLiteral("Отменить выделение")), this);
    ActionSelectNone->setObjectName(QStringLiteral("ActionSelectNone"));
    ActionEdit = new QAction(LocalizeString(QStringLiteral("Изменить...")), this);
    ActionEdit->setObjectName(QStringLiteral("ActionEdit"));
    ActionEdit->setShortcut(QKeySequence(Qt::Key_F4));
    addActions({ActionSelectAll, ActionSelectNone, ActionEdit});
    ConnectGuarded(ActionSelectAll, &QAction::triggered, this, [this] { SetAllVisible(true); });
    ConnectGuarded(ActionSelectNone, &QAction::triggered, this, [this] { SetAllVisible(false); });
    ConnectGuarded(ActionEdit, &QAction::triggered, this, &TfrmTypoSizeValueEditor::EditLine);

    auto* commands = new QHBoxLayout;
    for (QAction* action : {ActionSelectAll, ActionSelectNone, ActionEdit}) {
        auto* button = new QPushButton(action->text(), this);
        // Cutting the six letters of "Action" and putting "btn" in front names the button after
        // its action: "ActionSelectAll" becomes "btnSelectAll".
        button->setObjectName(QStringLiteral("btn") + action->objectName().mid(6));
        ConnectGuarded(button, &QPushButton::clicked, action, &QAction::trigger);
        // A plain QPushButton does not follow an action. This link lets UpdateActions set the
        // actions alone, with the buttons taking over the enabled state.
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        commands->addWidget(button);
    }
    commands->addStretch();
    layout->addLayout(commands);

    auto* buttons = new QHBoxLayout;
    cbContinuous = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinuous->setObjectName(QStringLiteral("cbContinuous"));
    buttons->addWidget(cbContinuous);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmTypoSizeValueEditor::OkClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A single click acts in the two narrow columns: it flips the visibility in the first and
    // opens the line's dialog in the last. The edit action works on the focused line, not on the
    // clicked index.
    connect(tvLines, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == VisibleColumn)
            ToggleVisibility(LineOf(index));
        else if (index.column() == EditColumn && ActionEdit->isEnabled())
            ActionEdit->trigger();
    });
    // The two narrow columns are left out because the first click of a double click has already
    // been handled there; without the test the dialog could open a second time.
    connect(tvLines, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != VisibleColumn && index.column() != EditColumn && ActionEdit->isEnabled())
            ActionEdit->trigger();
    });
    // Whether a line can be edited depends on its type, so the actions are worked out again on
    // each change of focus.
    connect(tvLines, &GridTableView::focusedRecordChanged, this, [this](int) { UpdateActions(); });

    // Without an object space or a current configuration the grid keeps its default font.
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        TFontManagedPage* page = config->EnsureFontManagedPage(11);
        SetGridViewFont(tvLines, page->GetFont(), ColorToQColor(TColor(page->GetFontColor())));
    }
    resize(640, 360);
}

// The list is a snapshot of pointers in grid order, so SetAllVisible can walk it while it changes
// the objects. It does not own them.
QList<osys::Object*> TfrmTypoSizeValueEditor::Lines() const {
    QList<osys::Object*> lines;
    for (int i = 0; i < tvLines->GetRecordCount(); ++i)
        lines << tvLines->GetObject(i);
    return lines;
}

// A line is either a size value or the row itself, which stands for its auxiliary text. Each kind
// keeps its own flag for taking part in the designation, and anything else, null included, has no
// check box.
bool TfrmTypoSizeValueEditor::HasVisibilityCheck(osys::Object* line) {
    if (auto* value = dynamic_cast<TPropValue*>(line))
        return value->GetPresentAtDesignation();
    if (auto* row = dynamic_cast<TTypoSizeValue*>(line))
        return row->GetHiddenPresentAtDesignation();
    return false;
}

// A numeric size whose value is 0 is locked when the pattern hides empty sizes; the same size at
// 12 can be changed. Without a sortament or a pattern nothing is locked, and neither is the
// auxiliary line, which is no TPropValue.
bool TfrmTypoSizeValueEditor::VisibilityReadOnly(osys::Object* line) const {
    auto* value = dynamic_cast<TPropValue*>(line);
    if (!value)
        return false;
    // A zero size the pattern hides anyway cannot be shown.
    TDesignationPattern* pattern = sortament_ ? sortament_->GetDesignationPattern() : nullptr;
    return value->GetIsNumeric() && value->GetBu_Origin() == 0 && pattern && pattern->GetHideEmptySizes();
}

// Answers the stored flag even for a line that takes no part in the designation, so callers test
// HasVisibilityCheck first.
bool TfrmTypoSizeValueEditor::LineVisible(osys::Object* line) {
    if (auto* value = dynamic_cast<TPropValue*>(line))
        return value->GetVisibleAtDesignation();
    if (auto* row = dynamic_cast<TTypoSizeValue*>(line))
        return row->GetHiddenVisibleAtDesignation();
    return false;
}

// The row and its handle are set before RefreshView, which reads both. Null is allowed: it empties
// the designation field and disables the commands, and Finish relies on that to detach a row
// before deleting it.
void TfrmTypoSizeValueEditor::Bind(TTypoSizeValue* row) {
    row_ = row;
    if (rowHandle_)
        rowHandle_->setValue(row);
    RefreshView();
    if (tvLines->GetRecordCount() > 0)
        tvLines->FocusRecord(0);
    UpdateActions();
}

// Focus is kept by position, not by object. If the list became shorter than the old position, say
// index 4 with 3 records left, the focus is not put back.
void TfrmTypoSizeValueEditor::RefreshView() {
    ShowFieldText(edtDesignation, row_ ? row_->GetItemValue() : QString());
    const int focused = tvLines->GetFocusedRecordIndex();
    tvLines->RefreshData();
    if (focused >= 0 && focused < tvLines->GetRecordCount())
        tvLines->FocusRecord(focused);
    // The check boxes are read from the objects while painting, so the repaint is requested
    // explicitly.
    tvLines->viewport()->update();
    UpdateActions();
}

// The auxiliary line can be edited whenever a row is bound; a size also needs the
// ShowPropValueEditor service to be present. With no row everything is disabled, OK included.
void TfrmTypoSizeValueEditor::UpdateActions() {
    osys::Object* line = row_ ? tvLines->GetFocusedObject() : nullptr;
    bool editable = false;
    if (dynamic_cast<TTypoSizeValue*>(line))
        editable = true;
    else if (dynamic_cast<TPropValue*>(line))
        editable = bool(ClientServices().ShowPropValueEditor);
    ActionEdit->setEnabled(editable);
    ActionSelectAll->setEnabled(row_ != nullptr);
    ActionSelectNone->setEnabled(row_ != nullptr);
    btnOK->setEnabled(row_ != nullptr);
}

// The flag is written to the model at once, inside the dialog's undo block, so cancelling the
// dialog takes it back. A null line from a click outside the records stops at HasVisibilityCheck.
void TfrmTypoSizeValueEditor::ToggleVisibility(osys::Object* line) {
    if (!row_ || !HasVisibilityCheck(line) || VisibilityReadOnly(line))
        return;
    const bool visible = !LineVisible(line);
    if (auto* value = dynamic_cast<TPropValue*>(line))
        value->SetVisibleAtDesignation(visible);
    else if (auto* row = dynamic_cast<TTypoSizeValue*>(line))
        row->SetHiddenVisibleAtDesignation(visible);
    Rebuild();
}

// Lines without a check box are passed over. The designation is built once after the loop rather
// than after each line, so a failure is reported once.
void TfrmTypoSizeValueEditor::SetAllVisible(bool visible) {
    if (!row_)
        return;
    for (osys::Object* line : Lines()) {
        if (!HasVisibilityCheck(line))
            continue;
        if (auto* value = dynamic_cast<TPropValue*>(line))
            value->SetVisibleAtDesignation(visible);
        else if (auto* row = dynamic_cast<TTypoSizeValue*>(line))
            row->SetHiddenVisibleAtDesignation(visible);
    }
    // The designation shown follows what the lines now say.
    Rebuild();
}

void TfrmTypoSizeValueEditor::EditLine() {
    osys::Object* line = row_ ? tvLines->GetFocusedObject() : nullptr;
    if (!line || !ActionEdit->isEnabled())
        return;
    if (auto* value = dynamic_cast<TPropValue*>(line)) {
        const auto& show = ClientServices().ShowPropValueEditor;
        if (!show)
            return;
        // The options are read before the dialog opens, since it works on the same value. They are
        // put back when the size ends up not numeric or 0, while a size entered as 25 is switched
        // to visible instead.
        const int options = value->GetOptions();
        TPropValueEditorSettings settings;
        InitPropValueEditorSettings(settings);
        settings.Flags = pveShowHelp;
        settings.Caption = LocalizeString(QStringLiteral("Значение размера"));
        settings.HelpContext = 20;
        TPropValueDialogMode mode = PropValueDialogModeEdit();
        mode.Window = this;
        if (TPropValue* result = show(ObjectSpace, mode, value, settings, row_)) {
            // A size given a value shows in the designation; otherwise its visibility stays as it was.
            if (result->GetIsNumeric() && result->GetBu_Origin() != 0)
                result->SetVisibleAtDesignation(true);
            else
                result->SetOptions(options);
        }
    } else if (line == row_) {
        // The editor works on a copy, and the row receives the text when the editor answers true.
        QString text = row_->GetHidden();
        if (ShowStringEditor(0, AuxiliaryLineName(), text, true, {}, {TTypoSizeValue::ClassName, "hidden"}))
            row_->SetHidden(text);
    }
    Rebuild();
}

// The view is refreshed after a failure too, so the field shows what the row now holds. The line
// change that led to the failure is not undone.
void TfrmTypoSizeValueEditor::Rebuild() {
    if (!row_)
        return;
    if (!row_->EnsureValidDesignation())
        ShowError(LocalizeString(QString::fromUtf8(kRowNotBuilt)));
    RefreshView();
}

// The checks run from cheap to costly: the row's own faults first, then the search for a
// duplicate. Each refusal returns with the dialog still open and the undo block untouched.
void TfrmTypoSizeValueEditor::OkClick() {
    if (!row_ || !ObjectSpace || !ObjectSpace->Evaluator())
        return;
    // A row without a designation or without any size is not taken.
    if (const QString fault = TypoSizeEntryFault(row_); !fault.isEmpty()) {
        ShowError(fault);
        return;
    }
    // The designation goes in as a variable: quotes in it are text.
    osys::ocl::Variables variables;
    variables.set(QStringLiteral("varItemValue"), osys::Value::string(row_->GetItemValue()));
    osys::ObjectList matches;
    try {
        // The search covers the whole sortament, and the edited row is one of its rows, a new one
        // included. A unique designation therefore matches exactly once, by the row itself, and a
        // second row with the same text gives two matches.
        matches = ObjectSpace->Evaluator()
                      ->evaluate(QStringLiteral("typoSizeValue->select(itemValue=varItemValue)"), sortament_,
                                 &variables)
                      .objects();
    } catch (const std::exception& e) {
        // A list that could not be read is no duplicate: the user is told what the database said.
        if (IsReadFailure(e))
            throw;
        // A failure of another kind leaves the list empty, which the test below refuses, so OK
        // does not pass without a completed search.
        matches = osys::ObjectList();
    }
    if (matches.count() != 1 || !matches.contains(row_)) {
        ShowError(
            LocalizeString(QStringLiteral("Типоразмер с таким обозначением уже присутствует в списке")));
        return;
    }
    // Must be set before accept(), which calls done(): both CanClose and Finish read it there.
    accepted_ = true;
    accept();
}

// The question is asked just for an existing row left without acceptance. A new row is dropped by
// Finish without asking, and without an open block there is nothing to discard.
bool TfrmTypoSizeValueEditor::CanClose() {
    if (accepted_ || newMode_)
        return true;
    TUndoManager* undo = GetUndoManager();
    if (!undo || !undoOpen_)
        return true;
    if (!undo->Explorer())
        undo->SetExplorer(std::make_unique<TDefaultDirtyObjectsExplorer>(undo));
    return undo->ConfirmDiscard(cdNewestBlock);
}

// OK, Cancel, Escape and the window's close button all arrive here. When the user declines to
// discard, QDialog::done is not called and the dialog stays open; otherwise the undo block is
// ended before exec() returns.
void TfrmTypoSizeValueEditor::done(int result) {
    if (finished_) {
        QDialog::done(result);
        return;
    }
    if (!CanClose())
        return;
    Finish();
    QDialog::done(result);
}

// The flag goes up first, so the destructor or a second done() does not end the block again.
void TfrmTypoSizeValueEditor::Finish() {
    finished_ = true;
    TUndoManager* undo = GetUndoManager();
    if (!accepted_ && newMode_ && row_) {
        // A new row not accepted goes, and with it the repeated entry.
        TTypoSizeValue* row = row_;
        // Unbinding comes before the deletion, so neither the handle nor the grid still refers to
        // the row. It also clears row_, which is why EnterTypoSizes then answers null.
        Bind(nullptr);
        if (!row->isDeleted()) {
            row->SetItemValue(QString());
            row->deleteObject();
        }
        cbContinuous->setChecked(false);
    }
    if (undoOpen_ && undo) {
        // Cleared before the call, so a commit or cancel that throws is not tried a second time.
        undoOpen_ = false;
        if (accepted_)
            undo->CommitChanges();
        else
            undo->CancelChanges();
    }
}

// The row exists already, so it is bound first and the block opened just before the dialog runs. A
// null row is refused before anything is opened.
bool TfrmTypoSizeValueEditor::EditTypoSize(TTypoSizeValue* row) {
    if (!row)
        return false;
    cbContinuous->setChecked(false);
    cbContinuous->setVisible(false);
    newMode_ = false;
    Bind(row);
    if (TUndoManager* undo = GetUndoManager()) {
        undo->BeginChanges();
        undoOpen_ = true;
    }
    exec();
    return accepted_;
}

TTypoSizeValue* TfrmTypoSizeValueEditor::EnterTypoSizes(bool& continuous) {
    setWindowTitle(LocalizeString(QStringLiteral("Ввод типоразмера")));
    btnCancel->setText(LocalizeString(QStringLiteral("&Закрыть")));
    cbContinuous->setChecked(true);
    cbContinuous->setVisible(true);
    newMode_ = true;
    // The block is opened before the row is made, so the creation belongs to it and a cancel takes
    // the new row back.
    if (TUndoManager* undo = GetUndoManager()) {
        undo->BeginChanges();
        undoOpen_ = true;
    }
    Bind(AddTypoSizeValue(sortament_, true));
    exec();
    // Read after exec(), because Finish unchecks the box when the new row is dropped.
    continuous = cbContinuous->isChecked();
    return row_;
}

std::unique_ptr<TfrmTypoSizeValueEditor> CreateTypoSizeValueEditor(TObjectSpace* space, TSortament* sortament,
                                                                   bool extended) {
    // Without a space from the caller, the one the sortament belongs to is looked up.
    return std::make_unique<TfrmTypoSizeValueEditor>(space ? space : FindObjectSpace(sortament), sortament,
                                                     extended);
}
