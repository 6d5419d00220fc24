/*
 * Keeps a list of references to property values, shows it in a grid and pastes the selected rows
 * onto a gluing or a pair. Edits of the list go through Changed, which rebinds the grid in Refresh
 * and then tells the pairs window. A deletion elsewhere in the object system edits the list at
 * once, but the grid follows only when the change has been delivered. RefreshCommands works out
 * which commands are enabled after each of these steps, and also when the selection, the target or
 * the edit mode changes. The two paste kinds share the list and the grid but differ in where the
 * target comes from and how a value is copied.
 */
#include "Client/tools/pairs/PropClipboard.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kListVariable = QStringLiteral("clipboardValues");
constexpr int kNumeric = 0, kEnumeration = 1, kBoolean = 3;
} // namespace

TfrmPropClipboard::TfrmPropClipboard(QWidget* parent, TPasteKind kind) : TManagedForm(parent), kind_(kind) {
    setObjectName(kind == TPasteKind::Gluing ? QStringLiteral("frmClipBoardGlue")
                                             : QStringLiteral("frmCoupleClipboard"));
    setWindowTitle(QStringLiteral("Буфер обмена"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(520, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbClipboard"));
    layout->addWidget(bar);
    Grid = new TcxBoldGridTableView(this);
    Grid->setObjectName(QStringLiteral("grdValues"));
    AddPropertyColumns(Grid);
    // The cast relies on AddPropertyColumns having put its delegate on the second column it adds.
    // This grid has no columns of its own before those, so that is column 1.
    ValueDelegate = static_cast<TColourValueDelegate*>(Grid->itemDelegateForColumn(1));
    layout->addWidget(Grid, 1);

    ActionDelete = MakeToolAction(this, "ActionDelete", "Удалить свойство");
    ActionPaste = MakeToolAction(this, "ActionPaste", "Вставить свойства");
    ActionClear = MakeToolAction(this, "ActionClear", "Очистить буфер обмена");
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::Key_Escape));
    for (QAction* a : {ActionDelete, ActionPaste, ActionClear, ActionExit})
        bar->addAction(a);
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { RemoveSelected(); });
    ConnectGuarded(ActionPaste, &QAction::triggered, this, [this] { Paste(); });
    ConnectGuarded(ActionClear, &QAction::triggered, this, [this] { Clear(); });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // Connected only after the four actions exist: the action pointers have no initial value, and
    // RefreshCommands uses three of them.
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RefreshCommands(); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { RefreshCommands(); });
    RefreshCommands();
}

// The members are destroyed in reverse order of declaration, so handle_ goes first, then
// variables_, then system_. As a plain child widget the grid would outlive them all, until the
// base class deletes its children.
TfrmPropClipboard::~TfrmPropClipboard() {
    // The grid goes before the handles it reads.
    delete Grid;
    Grid = nullptr;
}

void TfrmPropClipboard::Bind(TObjectSpace* space) {
    // Binding to the same space again keeps the list and the target. A space that had no evaluator
    // left system_ empty, so a later call for it tries again.
    if (space == space_ && system_)
        return;
    // Taken down from the user to the used: the grid lets go of the handle, then the handle, the
    // variables and the system go, each of which was built on the next.
    Grid->SetBoldHandle(nullptr);
    handle_.reset();
    variables_.reset();
    system_.reset();
    list_.clear();
    // A real rebinding forgets the target along with the list, so SetTarget has to come after
    // Bind, and after the first Add on an unbound clipboard, which binds by itself.
    target_ = nullptr;
    space_ = space;
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        variables_->setList(kListVariable, list_,
                            space->GetSystem()->model().findClass(QStringLiteral("PropValue")));
        // The grid sorts by the name of the property definition while list_ keeps its own order,
        // so a row number is not a list position. Values() follows the list, Shown() the grid.
        handle_ = std::make_unique<osys::ListHandle>(
            system_.get(), kListVariable + QStringLiteral("->orderby(propDef.name)"), variables_.get());
        Grid->SetBoldHandle(handle_.get());
        // A value deleted anywhere (its owner, a cascade, an undo) leaves the list at once; the grid
        // and the tool hear of it once the change has been delivered.
        connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
            // Only a deletion that took something off the list asks for a refresh, so deleting
            // unrelated objects does not rebind the grid.
            if (list_.remove(object))
                deletedPending_ = true;
            if (object == target_)
                target_ = nullptr;
        });
        connect(system_.get(), &osys::SystemHandle::changesDelivered, this, [this] {
            if (deletedPending_) {
                deletedPending_ = false;
                Changed();
            }
        });
    }
    Refresh();
}

void TfrmPropClipboard::Add(TPropValue* value) {
    if (!value || value->isDeleted())
        return;
    // The first value binds an unbound clipboard to its own space. After that a value of another
    // space is silently refused, so the list never mixes object systems.
    if (!system_)
        Bind(FindObjectSpace(value));
    if (!system_ || &system_->space() != &value->space())
        return;
    list_.add(value);
    Changed();
}

void TfrmPropClipboard::Clear() {
    list_.clear();
    Changed();
}

void TfrmPropClipboard::SelectAll() {
    Grid->RefreshData();
    Grid->SelectAll();
    RefreshCommands();
}

int TfrmPropClipboard::IndexOf(TPropValue* value) const {
    return list_.indexOf(value);
}

// With the list A, B, C, replacing B at 1 by X gives A, X, C, and replacing it by C gives A, C. If
// B was deleted meanwhile and the list is A, C, X is inserted at 1 and the result is again A, X,
// C.
void TfrmPropClipboard::ReplaceAt(int index, TPropValue* old, TPropValue* value) {
    if (index < 0 || !value || value->isDeleted() || value == old)
        return;
    // The position was taken earlier and the list may have shifted since, so the entry is
    // overwritten or removed only if the old value still stands there.
    const bool oldInPlace = index < list_.count() && list_.at(index) == old;
    if (list_.contains(value)) {
        // Listed already: it keeps its own place and the old entry goes.
        if (oldInPlace)
            list_.removeAt(index);
    } else if (oldInPlace) {
        list_.setAt(index, value);
    } else {
        // The list may have become shorter than the remembered position; the value then goes to
        // the end.
        list_.insert(std::min(index, list_.count()), value);
    }
    Changed();
}

std::vector<TPropValue*> TfrmPropClipboard::Values() const {
    std::vector<TPropValue*> out;
    for (osys::Object* o : list_)
        out.push_back(static_cast<TPropValue*>(o));
    return out;
}

std::vector<TPropValue*> TfrmPropClipboard::Shown() const {
    std::vector<TPropValue*> out;
    for (int i = 0; i < Grid->GetRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(Grid->GetObject(i)))
            out.push_back(value);
    return out;
}

void TfrmPropClipboard::Changed() {
    Refresh();
    // The gluing window is not told here: it hears of each change through GluingCommandsChanged,
    // which RefreshCommands calls.
    if (kind_ == TPasteKind::Couple && OnChange)
        OnChange();
}

void TfrmPropClipboard::Refresh() {
    if (variables_) {
        // The list handle reads the list again only when the variable is set anew.
        Grid->SetBoldHandle(nullptr);
        variables_->setList(kListVariable, list_,
                            space_ ? space_->GetSystem()->model().findClass(QStringLiteral("PropValue"))
                                   : nullptr);
        Grid->SetBoldHandle(handle_.get());
        Grid->RefreshData();
        // Rebinding focuses a row; it chooses none, so that showing the window can choose all.
        Grid->ClearSelection();
    }
    RefreshCommands();
}

void TfrmPropClipboard::RemoveSelected() {
    QList<osys::Object*> selected;
    Grid->GetSelectedObjects(selected);
    bool removed = false;
    // The removal stands before the "or" on purpose: the other way round, the first success would
    // short-circuit the rest and only one row would go.
    for (osys::Object* o : selected)
        removed = list_.remove(o) || removed;
    if (removed)
        Changed();
}

void TfrmPropClipboard::SetTarget(TCouple* target) {
    target_ = target && !target->isDeleted() ? target : nullptr;
    RefreshCommands();
}

TCouple* TfrmPropClipboard::Target() const {
    return dynamic_cast<TCouple*>(target_);
}

void TfrmPropClipboard::SetEditMode(bool on) {
    editMode_ = on;
    RefreshCommands();
}

// Looks at the edit mode and the list only. The paste action itself also needs a target and a
// selected row, see RefreshCommands.
bool TfrmPropClipboard::CanPaste() const {
    return editMode_ && !list_.isEmpty();
}

// A pair target is the one stored by SetTarget, while the gluing is asked for on each call, so it
// follows the gluing window without being told. None when the callback is not set or the object is
// deleted.
TPropHavingObject* TfrmPropClipboard::PasteTarget() const {
    if (kind_ == TPasteKind::Couple)
        return Target();
    TPropHavingObject* gluing = GluingTarget ? GluingTarget() : nullptr;
    return gluing && !gluing->isDeleted() ? gluing : nullptr;
}

void TfrmPropClipboard::FillByPropertyType(TPropValue* value, TPropValueRec& record) {
    TPropDef* def = value->GetPropDef();
    record.PropDef = def;
    record.FormatType = value->GetFormatType();
    // A value without a definition gets -1, which matches no case, so it is copied as text like
    // the types not named here.
    switch (def ? def->GetPropType() : -1) {
    case kNumeric:
        record.Origin = value->GetBu_Origin();
        record.Min = value->GetBu_Min();
        record.Max = value->GetBu_Max();
        // The limits are also stored as offsets from the origin: origin 10, minimum 8 and maximum
        // 13 give High 3 and Low -2.
        record.High = record.Max - record.Origin;
        record.Low = record.Min - record.Origin;
        record.Factor = 1.0;
        break;
    case kEnumeration:
        record.EnumItem = value->GetEnumItem();
        break;
    case kBoolean:
        record.Origin = value->GetBu_Origin();
        break;
    default:
        record.Text = value->GetTextValue();
        break;
    }
}

void TfrmPropClipboard::Paste() {
    TPropHavingObject* target = PasteTarget();
    if (!target)
        return;
    // The selected rows in the grid's order.
    std::vector<TPropValue*> values;
    // Collected before the edit starts, so the writing loop no longer depends on the grid and its
    // selection.
    for (int i = 0; i < Grid->GetSelectedRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(Grid->GetObject(Grid->GetSelectedRecord(i))))
            if (!value->isDeleted())
                values.push_back(value);
    if (values.empty())
        return;
    // The pasted values are one edit, saved now (or with the block of the caller around it).
    ChangeInUndoBlock(UndoManagerOf(target), PropValuesText({values.begin(), values.end()}), [&] {
        for (TPropValue* value : values) {
            TPropValueRec record;
            if (kind_ == TPasteKind::Gluing)
                FillByPropertyType(value, record);
            else
                value->SaveToRecord(record);
            target->EnsurePropValue(value->GetPropDef(), value->GetContext(), record, true);
        }
    });
    // Pasting leaves the list as it is, so Changed is not called and the grid is not rebound; only
    // the owning window is told.
    if (kind_ == TPasteKind::Gluing) {
        if (GluingPasted)
            GluingPasted();
        RefreshCommands();
    } else if (OnChange) {
        OnChange();
    }
}

QString TfrmPropClipboard::ValuesText() const {
    return PropValuesText({list_.begin(), list_.end()});
}

void TfrmPropClipboard::RefreshCommands() {
    // Delete and clear depend on the focused row, paste on the selected ones; after Refresh a row
    // can be focused with none selected.
    const bool current = Grid->GetFocusedRecord().isValid() && !list_.isEmpty();
    const bool selected = Grid->GetSelectedRecordCount() > 0;
    ActionDelete->setEnabled(current);
    ActionClear->setEnabled(current);
    const bool editing = kind_ == TPasteKind::Gluing ? (GluingEditMode && GluingEditMode()) : editMode_;
    ActionPaste->setEnabled(editing && PasteTarget() && selected);
    // Comes last, so that the gluing window finds the clipboard's own actions already up to date.
    if (kind_ == TPasteKind::Gluing && GluingCommandsChanged)
        GluingCommandsChanged();
}

void TfrmPropClipboard::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    // Opening with nothing chosen chooses everything, so a paste takes the whole list by default.
    if (Grid->GetSelectedRecordCount() == 0)
        Grid->SelectAll();
    RefreshCommands();
}
