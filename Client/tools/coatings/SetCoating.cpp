/*
 * Runs the assignment grid of one material and coating kind: a row per property item, a column per
 * designation field, shown for editing or viewing. Bind must come before Execute, since it takes
 * the rows, fixes the mode and builds the cells. A typed cell goes from the delegate's editor
 * through setModelData to CommitCell, which stores it in the row and has RefreshCells read every
 * row again, so the grid shows the model and not the input. filling_ keeps that refresh from
 * passing for a click, and accepted_ tells both the undo block and done() whether the changes
 * stay.
 */
#include "Client/tools/coatings/SetCoating.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/coatings/CoatingCells.h"
#include "Client/tools/coatings/CoatingValueGrammar.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kHelpContext = 822;
// Values of GetPropType. The delegate picks the editor by them and CommitCell the way of storing,
// so a further type needs a case in both: without one the cell gets no editor and a commit answers
// false.
constexpr int kNumeric = 0, kEnumeration = 1, kText = 2;
// The picture of an inherited row among the command pictures.
constexpr int kInheritedPicture = 20;
// The property value dialog with its help and description, without the property and context panels.
constexpr quint8 kFullValueFlags = pveShowHelp | pveShowDescription;

QString itemValue(TTmpCoatingEx* row) {
    return row->GetEnumItem() ? row->GetEnumItem()->GetItemValue() : QString();
}

// The editors of the designation cells, by the property type of the column's field.
class TCoatingCellDelegate : public QStyledItemDelegate {
public:
    TCoatingCellDelegate(TfrmSetCoating* dialog, bool view)
        : QStyledItemDelegate(dialog), dialog_(dialog), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        TFieldDef* field = fieldOf(index);
        if (!field)
            return nullptr;
        switch (field->GetPropDef()->GetPropType()) {
        case kNumeric: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("NumberEditor"));
            // An empty text passes too: it clears the cell.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("|") + CoatingNumberPattern()), edit));
            edit->setReadOnly(view_);
            if (!view_) {
                auto* more = new QAction(QStringLiteral("..."), edit);
                more->setObjectName(QStringLiteral("EllipsisAction"));
                AddEllipsisButton(edit, more);
                // createEditor is const, but the slot run later emits the delegate's signals,
                // which needs a non-const object.
                auto* self = const_cast<TCoatingCellDelegate*>(this);
                ConnectGuarded(
                    more, &QAction::triggered, self,
                    [self, edit, index = QPersistentModelIndex(index)] { self->EditFullValue(edit, index); });
            }
            return edit;
        }
        case kText: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("TextEditor"));
            edit->setReadOnly(view_);
            return edit;
        }
        case kEnumeration: {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("ListEditor"));
            // The empty entry carries a null pointer, so choosing it commits the cell without an
            // item.
            box->addItem(QString(), QVariant::fromValue<void*>(nullptr));
            for (TPropDefEnumItem* item : field->GetPropDef()->GetItemsOrdered())
                box->addItem(item->GetItemValue(), QVariant::fromValue<void*>(item));
            box->setEnabled(!view_);
            return box;
        }
        default:
            return nullptr;
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // A cell reopened after a refusal gets the refused text back, once; the next opening
            // reads the grid again.
            if (pending_.isValid() && pending_ == index) {
                edit->setText(pendingText_);
                pending_ = QPersistentModelIndex();
                return;
            }
            edit->setText(index.data().toString());
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // findText answers -1 for a text that is not in the list; the cell then opens on the
            // empty entry at 0.
            box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (view_)
            return;
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = edit->text();
            if (!dialog_->CommitCell(index.row(), index.column(), text)) {
                // The refused text stays in an editor on the same cell, also when a click on another
                // cell was what left it.
                pending_ = QPersistentModelIndex(index);
                pendingText_ = text;
                // The view is still busy closing the old editor while setModelData runs, so the
                // cell is reopened from the event loop. By then the dialog or the cell may be
                // gone, hence the guarded pointer and the persistent index.
                QPointer<TfrmSetCoating> dialog(dialog_);
                QTimer::singleShot(0, dialog_, [dialog, index = QPersistentModelIndex(index)] {
                    if (dialog && index.isValid()) {
                        dialog->Grid->setCurrentIndex(index);
                        dialog->Grid->edit(index);
                    }
                });
            }
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            auto* item = static_cast<TPropDefEnumItem*>(box->currentData().value<void*>());
            dialog_->CommitCell(index.row(), index.column(), box->currentText(), item);
        }
    }

protected:
    // A number typed halfway ("12 -") is one the validator lets the editor hold but not hand over:
    // leaving the cell would close the editor without a word and drop the text. Enter, Tab and the
    // focus leaving for another widget of the window hand it over all the same, so that the grammar
    // refuses it with its message and the cell is edited again, as a refused whole number is.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only a non-empty text that the validator does not accept is handled here. An empty or
        // complete number, a list editor and view mode take the base class's usual way.
        auto* edit = qobject_cast<QLineEdit*>(object);
        if (!view_ && edit && !edit->text().isEmpty() && !edit->hasAcceptableInput()) {
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                    key == Qt::Key_Backtab) {
                    HandOverRefused(edit);
                    return true;
                }
            } else if (event->type() == QEvent::FocusOut) {
                // A dialog over the window (the message itself) takes the focus without leaving the cell.
                QWidget* now = QApplication::focusWidget();
                // Acts only when the focus went to another widget of the same window. With no
                // focus widget, as when the user switches to another application, or with the
                // focus inside the editor itself, typing can go on.
                if (now && now->window() == edit->window() && now != edit && !edit->isAncestorOf(now)) {
                    HandOverRefused(edit);
                    // False lets the line edit see its own loss of focus, while the base filter is
                    // skipped, since it would ask to close the same editor a second time.
                    return false;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The commit has to come before the close, because setModelData reads the text from the
    // editor. CommitCell refuses it with the message, and the reopening queued there runs after
    // this close.
    void HandOverRefused(QLineEdit* edit) {
        emit commitData(edit);
        emit closeEditor(edit, QAbstractItemDelegate::NoHint);
    }
    // The full value dialog replaces what was typed: the editor closes without writing its text.
    void EditFullValue(QLineEdit* editor, const QPersistentModelIndex& index) {
        if (!index.isValid())
            return;
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        dialog_->EditFullValue(index.row(), index.column());
    }
    // Turns a grid column into a designation field: the first column after the fixed ones is field
    // 0. A fixed column gives none, and so gets no editor.
    TFieldDef* fieldOf(const QModelIndex& index) const {
        const int at = index.column() - TfrmSetCoating::FixedColumns;
        return at >= 0 && at < int(dialog_->Columns().size()) ? dialog_->Columns()[size_t(at)] : nullptr;
    }
    TfrmSetCoating* dialog_;
    bool view_;
    // Mutable because both ends are const overrides: setModelData leaves the refused text here and
    // setEditorData takes it.
    mutable QPersistentModelIndex pending_;
    mutable QString pendingText_;
};

} // namespace

TfrmSetCoating::TfrmSetCoating(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSetCoating"));
    setWindowTitle(QStringLiteral("Назначение покрытия"));
    SetHelpContext(kHelpContext);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout;
    auto line = [&](const char* name, const char* caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setReadOnly(true);
        header->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    CoatingName = line("CoatingName", "Вид покрытия");
    PatternText = line("PatternText", "Шаблон обозначения покрытия");
    MaterialName = line("MaterialName", "Материал");
    layout->addLayout(header);
    ActionCoatingInfo = MakeToolAction(this, "ActionCoatingInfo", "Информация о покрытии...");
    ActionMaterialInfo = new QAction(QStringLiteral("..."), this);
    ActionMaterialInfo->setObjectName(QStringLiteral("ActionMaterialInfo"));
    AddEllipsisButton(CoatingName, ActionCoatingInfo);
    AddEllipsisButton(MaterialName, ActionMaterialInfo);
    ConnectGuarded(ActionCoatingInfo, &QAction::triggered, this, [this] { ShowObjectInfo(kind_); });
    ConnectGuarded(ActionMaterialInfo, &QAction::triggered, this, [this] { ShowObjectInfo(leftMember_); });
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->addAction(ActionCoatingInfo);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(Grid, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends in done(): with the flag still false, OK would ask
        // whether to drop the changes.
        accepted_ = true;
        accept();
    });
    // Cancel and close both go through done(), which asks before the changes are dropped.
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The grid sends this signal for changes made by the program too. Without the filling_ test,
    // each box set by RefreshCells would count as a click and call CheckClicked again.
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == ColCheck)
            CheckClicked(item->row());
    });
}

TfrmSetCoating::~TfrmSetCoating() = default;

void TfrmSetCoating::Bind(TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
                          const std::vector<TTmpCoatingEx*>& rows, bool view) {
    leftMember_ = leftMember;
    kind_ = kind;
    propDef_ = propDef;
    view_ = view;
    accepted_ = false;
    rows_ = rows;
    // The dialog sorts its own copy, so the caller's list keeps its order. The order is that of
    // texts, not numbers: "10" stands before "2". Rows without an item have an empty text and come
    // first, and equal texts keep the order they were given in.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](TTmpCoatingEx* a, TTmpCoatingEx* b) { return itemValue(a) < itemValue(b); });
    CoatingName->setText(kind ? kind->GetName() : QString());
    MaterialName->setText(leftMember ? leftMember->GetDisplayValue() : QString());
    TDesignationPattern* pattern = kind ? kind->GetDesignationPattern() : nullptr;
    PatternText->setText(pattern ? pattern->GetShema() : QString());
    if (view) {
        setWindowTitle(QStringLiteral("Информация"));
        btnOK->hide();
        btnCancel->setText(QStringLiteral("Закрыть"));
    }
    BuildColumns();
}

void TfrmSetCoating::BuildColumns() {
    columns_ = CoatingDesignationColumns(kind_);
    // The grid does not take ownership of a delegate; the dialog is its parent and frees it. It is
    // made here and not in the constructor because the view mode is known only after Bind has set
    // it.
    Grid->setItemDelegate(new TCoatingCellDelegate(this, view_));
    Grid->setColumnCount(FixedColumns + int(columns_.size()));
    // Three captions stand for the check, inherited and item columns. Their number must equal
    // FixedColumns, or every field caption shifts against its cells.
    QStringList captions{QString(), QString(), propDef_ ? propDef_->GetName() : QString()};
    for (TFieldDef* field : columns_)
        captions << CoatingColumnCaption(field);
    Grid->setHorizontalHeaderLabels(captions);
    Grid->setRowCount(int(rows_.size()));
    filling_ = true;
    // Every cell gets its item here, before the first RefreshCells, which uses Grid->item()
    // without testing for null.
    for (int r = 0; r < int(rows_.size()); ++r) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        Grid->setItem(r, ColCheck, check);
        for (int c = ColInherited; c < Grid->columnCount(); ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(c < FixedColumns ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            Grid->setItem(r, c, cell);
        }
    }
    filling_ = false;
    RefreshCells();
    // The property's items and the pattern's fields are read whole under their captions (the property's
    // name, a field's): each column as wide as its caption and its texts when the rows are filled.
    for (int c = ColItem; c < Grid->columnCount(); ++c)
        Grid->resizeColumnToContents(c);
}

void TfrmSetCoating::RefreshCells() {
    // The items stay; only what they show changes, so this may run inside the grid's own signals.
    const bool wasFilling = filling_;
    // The former value is put back at the end and not simply false, so a refresh inside another
    // filling does not switch click handling on too early.
    filling_ = true;
    TdmCommonUtils* dm = dmCommonUtils();
    const QIcon inheritedIcon = dm && dm->ImageList ? dm->ImageList->Icon(kInheritedPicture) : QIcon();
    for (int r = 0; r < int(rows_.size()) && r < Grid->rowCount(); ++r) {
        TTmpCoatingEx* row = rows_[size_t(r)];
        // 0 is shown checked, 2 grey and anything else unchecked. Qt::CheckState numbers its
        // states differently (0 is unchecked, 2 checked), so the value cannot be cast.
        const int state = row->GetCheckState();
        Grid->item(r, ColCheck)
            ->setCheckState(state == 0   ? Qt::Checked
                            : state == 2 ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
        QTableWidgetItem* inherited = Grid->item(r, ColInherited);
        const bool isInherited = row->GetIsInherited();
        // The flag is kept as data besides the icon, which stays empty when the image list is not
        // there.
        inherited->setData(Qt::UserRole, isInherited);
        inherited->setIcon(isInherited ? inheritedIcon : QIcon());
        Grid->item(r, ColItem)->setText(itemValue(row));
        for (int c = 0; c < int(columns_.size()); ++c)
            Grid->item(r, FixedColumns + c)->setText(CoatingCellText(row, columns_[size_t(c)]));
    }
    filling_ = wasFilling;
}

void TfrmSetCoating::CheckClicked(int row) {
    // The user never picks the grey state: a click on an unchecked or grey box checks it. The box then
    // shows the row again, never what the click made of it (in view mode: unchanged).
    if (!view_ && row >= 0 && row < int(rows_.size())) {
        TTmpCoatingEx* r = rows_[size_t(row)];
        // The state comes from the row, because the click has already changed the box. State 0 is
        // checked and asks for unchecked; 1 and 2 both ask for checked.
        SetCoatingRowChecked(r, r->GetCheckState() != 0);
    }
    RefreshCells();
}

// False makes the delegate reopen a line editor with the text it had; for a list editor the answer
// is not used. The item counts only for an enumeration field and the text only for the other two,
// so a caller has to pass the one that fits the column.
bool TfrmSetCoating::CommitCell(int row, int column, const QString& text, osys::Object* item) {
    const int at = column - FixedColumns;
    if (view_ || row < 0 || row >= int(rows_.size()) || at < 0 || at >= int(columns_.size()))
        return false;
    TTmpCoatingEx* r = rows_[size_t(row)];
    TFieldDef* field = columns_[size_t(at)];
    switch (field->GetPropDef()->GetPropType()) {
    case kNumeric:
        if (!StoreCoatingNumber(r, field, text)) {
            ShowError(CoatingNumberError(text, CoatingColumnCaption(field)));
            return false;
        }
        break;
    case kText:
        StoreCoatingText(r, field, text);
        break;
    case kEnumeration:
        // The cast holds because the list editor fills its entries with items of this type or
        // null; any other caller must keep to that.
        StoreCoatingItem(r, field, static_cast<TPropDefEnumItem*>(item));
        break;
    default:
        return false;
    }
    // All rows are read again, not just this cell, so the check box, the inherited picture and the
    // other texts follow whatever the storing changed.
    RefreshCells();
    return true;
}

bool TfrmSetCoating::EditFullValue(int row, int column) {
    const int at = column - FixedColumns;
    const auto& show = ClientServices().ShowPropValueEditor;
    if (view_ || !show || row < 0 || row >= int(rows_.size()) || at < 0 || at >= int(columns_.size()))
        return false;
    TFieldDef* field = columns_[size_t(at)];
    TPropDef* propDef = field->GetPropDef();
    // The value dialog edits a value of the assignment returned here, so that must exist before
    // the value is looked up or made. Without one nothing is opened.
    TCoatingEx* own = EnsureOwnCoatingEx(rows_[size_t(row)]);
    if (!own || !propDef)
        return false;
    TPropValue* value = nullptr;
    for (TPropValue* v : own->GetPropValue())
        if (v->GetPropDef() == propDef) {
            value = v;
            break;
        }
    // The dialog needs an existing value object, so a field without one gets a new value with
    // format type 1, the type ReadCoatingNumber gives a single number.
    if (!value) {
        value = static_cast<TPropValue*>(own->space().create(QString::fromUtf8(TPropValue::ClassName)));
        value->SetPropDef(propDef);
        value->SetFormatType(1);
        value->SetPropHavingObject(own);
    }
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    settings.MeasurementUnit = field->GetMeasurementUnit();
    settings.Flags = kFullValueFlags;
    TPropValueDialogMode mode = PropValueDialogModeEdit();
    mode.Window = this;
    show(ObjectSpace, mode, value, settings, own);
    RefreshCells();
    // True says that the dialog was shown, not that the value changed.
    return true;
}

void TfrmSetCoating::Execute() {
    // A missing pattern is only reported: the dialog still opens, and the rows can be checked or
    // unchecked.
    if (!view_ && kind_ && !kind_->GetDesignationPattern())
        ShowInfo(QStringLiteral("Шаблон обозначения покрытия не существует."));
    // accepted_ is passed as a function because its final value is known only once the dialog has
    // closed. Viewing passes no undo manager.
    ExecInUndoBlock(*this, view_ ? nullptr : GetUndoManager(), [this] { return accepted_; });
}

// OK, Cancel and the close button all end here. Returning without the base call keeps the dialog
// open, which is what happens when the user declines to discard. After OK, and in view mode,
// nothing is asked.
void TfrmSetCoating::done(int result) {
    if (!accepted_ && !view_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

void EditCoatingList(TObjectSpace* space, TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
                     const std::vector<TTmpCoatingEx*>& rows) {
    // The rows stay the caller's: the dialog keeps only pointers to them, so they must live until
    // Execute returns.
    TfrmSetCoating dialog;
    dialog.SetObjectSpace(space);
    dialog.Bind(leftMember, kind, propDef, rows, false);
    dialog.Execute();
}

// Shows the whole property and not just the given assignment: for a property of four items the
// grid has four rows, all for the assignment's material and kind. Without an assignment or its
// item there is no property to list, and nothing opens.
void ShowSetCoating(TObjectSpace* space, TCoatingEx* assignment) {
    if (!assignment || !assignment->GetEnumItem())
        return;
    TPropDef* propDef = assignment->GetEnumItem()->GetPropDef();
    std::vector<TTmpCoatingEx*> rows;
    // The rows are this call's: they go however the dialog ends.
    struct Cleanup {
        // Held by reference, so the destructor sees the rows added after this point.
        std::vector<TTmpCoatingEx*>& rows;
        ~Cleanup() {
            // Deletes just the rows made here. ClearCoatingRows would go through the whole extent
            // and take the rows of an open coatings window with it.
            for (TTmpCoatingEx* row : rows)
                row->deleteObject();
        }
    } cleanup{rows};
    for (TPropDefEnumItem* item : propDef->GetItemsOrdered()) {
        auto* row = static_cast<TTmpCoatingEx*>(
            assignment->space().create(QString::fromUtf8(TTmpCoatingEx::ClassName)));
        // Listed before its members are set, so that a setter that throws does not leave the row
        // behind.
        rows.push_back(row);
        row->SetLeftMember(assignment->GetLeftMember());
        row->SetCoating(assignment->GetCoating());
        row->SetEnumItem(item);
    }
    // Declared after the cleanup and therefore destroyed before it: the dialog, which still points
    // to the rows, is gone when they are deleted.
    TfrmSetCoating dialog;
    dialog.SetObjectSpace(space);
    dialog.Bind(assignment->GetLeftMember(), assignment->GetCoating(), propDef, rows, true);
    dialog.Execute();
}
