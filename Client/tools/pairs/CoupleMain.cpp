/*
 * Window that shows and edits the property values of a pair of materials, one picked in each of
 * two trees. A change of tree element, filter or clipboard leads to RecomputeValues, which hands
 * both members to the object space, loads the results into OCL variables and rebinds the grid to
 * the expression over them. Editing commands run in undo blocks, may create the pair for its first
 * value and drop it again if it ends up empty. The window lives in a single-instance holder and is
 * opened through a client service slot.
 */
#include "Client/tools/pairs/CoupleMain.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/pairs/CoupleFilters.h"
#include "Client/tools/pairs/PairSearch.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kRightsRow = 42;
constexpr int kHelpContext = 811;
constexpr int kInheritedPicture = 20;
const char* const kResource = "tools.couples";
const QString kValuesVariable = QStringLiteral("varCouplePropValues");
const QString kInheritedVariable = QStringLiteral("varCoupleInheritedPropValues");
const QString kFilterVariable = QStringLiteral("varCoupleFilter");
const QString kOnlyNativeVariable = QStringLiteral("varCoupleOnlyNative");
// The pair values the grid shows: own only or with the inherited ones, under the filter's group.
const QString kValuesExpression = QStringLiteral(
    "(if varCoupleOnlyNative then varCouplePropValues->difference(varCoupleInheritedPropValues) else "
    "varCouplePropValues endif)->"
    " select(propDef.allParents->intersection(varCoupleFilter.propDefGroup)->notEmpty)->"
    " orderby(propDef.name)");

// A function-local static, so the holder is made on first use; opening the window and asking for
// the existing one share it.
TSingleInstance<TfrmCoupleMain>& Window() {
    static TSingleInstance<TfrmCoupleMain> window;
    return window;
}

TTwoTreeToolSetup CoupleToolSetup() {
    TTwoTreeToolSetup setup;
    setup.objectName = QStringLiteral("frmCoupleMain");
    setup.title = QStringLiteral("Свойства пар материалов");
    setup.helpContext = kHelpContext;
    setup.editMode.rightsRow = kRightsRow;
    setup.editMode.resource = QString::fromLatin1(kResource);
    setup.trees.tool = QStringLiteral("pairs");
    setup.trees.treeName = QStringLiteral("btvCouple");
    setup.trees.leftCaption = QStringLiteral("Первый материал");
    setup.trees.rightCaption = QStringLiteral("Второй материал");
    setup.trees.searchContext = 0;
    setup.trees.searchFlags = 130;
    setup.trees.notFoundReasons = 16;
    // No tree command takes Insert here.
    setup.addPropertyAnywhere = true;
    return setup;
}

// Accepts null, so the result of a dynamic_cast can be tested directly.
bool Alive(osys::Object* object) {
    return object && !object->isDeleted();
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------------

TfrmCoupleMain::TfrmCoupleMain(QWidget* parent) : TTwoTreeToolWindow(parent, CoupleToolSetup()) {
    // The clipboard comes before the layout and the commands because UpdateActions asks it whether
    // pasting is possible. Its changes recompute the values as well as the actions, since a paste
    // can change what the grid shows.
    Clipboard = new TfrmCoupleClipboard(this);
    Clipboard->OnChange = [this] {
        RecomputeValues();
        UpdateActions();
    };
    BuildLayout();
    BuildCommands();
    UpdateActions();
}

TfrmCoupleMain::~TfrmCoupleMain() {
    Detach();
    // The clipboard is still there after this body, so its callback is cut off first: a late
    // change would otherwise reach a window whose grid is already deleted.
    Clipboard->OnChange = nullptr;
    // The grid goes before the handle it reads.
    delete PropGrid;
    PropGrid = nullptr;
}

void TfrmCoupleMain::BuildLayout() {
    auto* lower = new QWidget(Central);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Группа свойств"), lower));
    FilterBox = new QComboBox(lower);
    FilterBox->setObjectName(QStringLiteral("cbFilter"));
    filterRow->addWidget(FilterBox, 1);
    lowerLayout->addLayout(filterRow);
    lowerLayout->addWidget(PropGrid, 1);
    Central->addWidget(lower);

    PropGrid->AddColumn(QStringLiteral("propDef.name"), QString()); // the inherited mark's cell
    AddPropertyColumns(PropGrid);
    // The inherited mark: a value of a parent groups' pair.
    PropGrid->setItemDelegateForColumn(kInheritedColumn, new TPictureCellDelegate(
                                                             kInheritedPicture,
                                                             [this](const QModelIndex& index) {
                                                                 return IsInherited(dynamic_cast<TPropValue*>(
                                                                     PropGrid->GetObject(index.row())));
                                                             },
                                                             PropGrid));
    PropGrid->setColumnWidth(kInheritedColumn, 24);
    PropGrid->setWordWrap(true);
    PropGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The activated signal comes only from the user's choice. When code sets the index, as
    // FillFilters does, nothing is recomputed, and the caller has to pass the filter on itself.
    connect(FilterBox, qOverload<int>(&QComboBox::activated), this, [this] { ChooseFilter(); });

    // The actions are set first because RecomputeValues can return early, when the filters or the
    // pair values could not be read, without reaching its own update.
    auto treeChanged = [this] {
        UpdateActions();
        RecomputeValues();
    };
    connect(Trees, &TTwoTreeFrame::leftChanged, this, treeChanged);
    connect(Trees, &TTwoTreeFrame::rightChanged, this, treeChanged);
}

void TfrmCoupleMain::BuildCommands() {
    ActionShowInherited = MakeToolAction(this, "ActionShowInherited", "Показать унаследованные свойства");
    ActionFilters = MakeToolAction(this, "ActionFilters", "Настройка свойств...");
    ActionCoupleAbility =
        MakeToolAction(this, "ActionCoupleAbility", "Показать с учетом назначенных свойств");
    ActionFindCouples = MakeToolAction(Trees, "ActionFindCouples", "Поиск пар материалов...");
    ActionFindCouples->setIcon(CommandPicture(TCommandPicture::Find));
    for (QAction* a : {ActionShowInherited, ActionCoupleAbility})
        a->setCheckable(true);
    // Checked before its toggled signal is connected, so that building the window does not start a
    // recompute.
    ActionShowInherited->setChecked(true);

    ViewMenu->addAction(ActionCoupleAbility);
    ViewMenu->addSeparator();
    ViewMenu->addAction(ActionShowInherited);
    ViewMenu->addAction(ActionFilters);
    ToolBar->addAction(ActionFindCouples);
    ToolBar->addSeparator();
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        ToolBar->addAction(a);
    auto* treeMenu = new QMenu(this);
    for (QAction* a :
         {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionFindCouples, ActionFindPair})
        treeMenu->addAction(a);
    Trees->Left()->SetPopupMenu(treeMenu);
    Trees->Right()->SetPopupMenu(treeMenu);

    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] { RecomputeValues(); });
    connect(ActionShowInherited, &QAction::toggled, this, [this] { RecomputeValues(); });
    // The choice is read after the dialog closes: a filter deleted there counts as none, and the
    // fill then falls back to the first entry. ChooseFilter is called explicitly because refilling
    // the box does not emit activated.
    ConnectGuarded(ActionFilters, &QAction::triggered, this, [this] {
        ShowCoupleFilters(ObjectSpace, EditMode(), this);
        FillFilters(ChosenFilter());
        ChooseFilter();
    });
    // Uses triggered, not toggled, so restoring the check mark in showEvent neither writes the
    // setting nor rebuilds the trees. The setting is stored before the rebuild, so that the trees
    // are rebuilt under the new value.
    ConnectGuarded(ActionCoupleAbility, &QAction::triggered, this, [this](bool on) {
        if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
            config->SetCoupleAbilityChecked(on);
        Trees->Rebuild();
    });
    ConnectGuarded(ActionFindCouples, &QAction::triggered, this, [this] {
        osys::Object* element = Trees->ActiveElement();
        if (!element)
            return;
        ShowCouplesOfObject(ObjectSpace, element, SearchOwnerOf(this, Clipboard));
    });
}

void TfrmCoupleMain::DropHandles() {
    values_.reset();
}

// The handle only holds the expression; its variables get their contents in RecomputeValues, which
// is why the filters are filled and the values computed after it is made.
void TfrmCoupleMain::BindHandles() {
    Clipboard->Bind(ObjectSpace);
    if (System())
        values_ = std::make_unique<osys::ListHandle>(System(), kValuesExpression, Variables());
    FillFilters(nullptr);
    RecomputeValues();
}

// Leaving the edit mode removes the pairs left without values. A failure is shown and does not
// stop the rest: the clipboard still gets the new mode and the actions are still set.
void TfrmCoupleMain::EditModeChanged() {
    if (!EditMode() && ObjectSpace) {
        try {
            ObjectSpace->DeleteEmptyCouples();
        } catch (const std::exception& e) {
            // The user left the edit mode: a refused removal is told, never only traced.
            ShowCommandFailure(e);
        }
    }
    if (Clipboard)
        Clipboard->SetEditMode(EditMode());
    UpdateActions();
}

// Refills the filter box, keeping the given filter current if it is still listed. Returns false
// only when the list counts as unread; filtersUnread_ then makes the next RecomputeValues try
// again. Without an object space the box is emptied and the result is true.
bool TfrmCoupleMain::FillFilters(TCoupleFilter* keep) {
    if (!ObjectSpace) {
        FilterBox->clear();
        return true;
    }
    // Gathered in a vector first, so that an unread list leaves the entries and the choice in the
    // box as they were.
    std::vector<TCoupleFilter*> filters;
    try {
        for (osys::Object* o :
             DeclaredObjects(*ObjectSpace->GetSystem(),
                             QStringLiteral("CoupleFilter.allInstances->orderby(name)"), nullptr))
            if (auto* filter = dynamic_cast<TCoupleFilter*>(o); Alive(filter))
                filters.push_back(filter);
    } catch (const std::exception& e) {
        if (ToolListUnread(this, e, "pair filters", unreadTold_)) {
            filtersUnread_ = true;
            return false;
        }
    }
    filtersUnread_ = false;
    // A successful read clears the mark, so the next failure is told to the user again.
    unreadTold_ = false;
    FilterBox->clear();
    for (TCoupleFilter* filter : filters)
        FilterBox->addItem(filter->GetName(), QVariant::fromValue(static_cast<void*>(filter)));
    // Entries are matched by pointer. With three filters and a kept one that is gone, findData
    // gives -1 and index 0 is chosen; with an empty box the index stays -1, which ChosenFilter
    // reads as no filter.
    int index = keep ? FilterBox->findData(QVariant::fromValue(static_cast<void*>(keep))) : -1;
    FilterBox->setCurrentIndex(index >= 0 ? index : (FilterBox->count() > 0 ? 0 : -1));
    return true;
}

TCoupleFilter* TfrmCoupleMain::ChosenFilter() const {
    if (FilterBox->currentIndex() < 0)
        return nullptr;
    // Must cast back to the very type FillFilters stored as void*, since a void pointer carries no
    // class to check or adjust by.
    auto* filter = static_cast<TCoupleFilter*>(FilterBox->currentData().value<void*>());
    return Alive(filter) ? filter : nullptr;
}

// The object space learns the filter before the values are recomputed, because they follow its
// group. The last call covers the cases where RecomputeValues returns before setting the actions.
void TfrmCoupleMain::ChooseFilter() {
    if (ObjectSpace)
        ObjectSpace->SetCoupleFilter(ChosenFilter());
    RecomputeValues();
    UpdateActions();
}

// Brings the grid in line with the two tree elements, the filter and the inherited switch. It can
// be called at any time: without an object space or variables it does nothing, and after a failed
// read it leaves the grid with its former values.
void TfrmCoupleMain::RecomputeValues() {
    if (!ObjectSpace || !Variables())
        return;
    // The groups the database did not give at the last fill are read first: the values follow the group.
    if (filtersUnread_) {
        if (!FillFilters(ChosenFilter()))
            return;
        // The refill may have chosen another filter than the object space holds, so it is handed
        // over before any values are read.
        ObjectSpace->SetCoupleFilter(ChosenFilter());
    }
    // An empty selection or an element of another class becomes null and is passed on as a missing
    // member.
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    try {
        ObjectSpace->SetCoupleLeftMember(left);
        ObjectSpace->SetCoupleRightMember(right);
        ObjectSpace->SetCoupleMembers(left, right);
    } catch (const std::exception& e) {
        if (ToolListUnread(this, e, "pair values", unreadTold_))
            return;
    }
    unreadTold_ = false;
    TCoupleFilter* filter = ChosenFilter();
    const osys::Model& model = ObjectSpace->GetSystem()->model();
    const osys::ClassInfo* valueClass = model.findClass(QString::fromUtf8(TPropValue::ClassName));
    // The grid is unbound while the four variables are replaced one by one; bound, it could
    // evaluate the expression over a mix of old and new ones.
    PropGrid->SetBoldHandle(nullptr);
    // Without a filter nothing is shown: the list stays empty rather than reading a missing group.
    Variables()->setList(kValuesVariable, filter ? ObjectSpace->GetCouplePropValues() : osys::ObjectList(),
                         valueClass);
    Variables()->setList(kInheritedVariable, ObjectSpace->GetCoupleInheritedPropValues(), valueClass);
    Variables()->setObject(kFilterVariable, filter,
                           model.findClass(QString::fromUtf8(TCoupleFilter::ClassName)));
    // The variable is the reverse of the check mark. With pair values a, b, c of which c is
    // inherited, a checked action gives false and keeps all three, while an unchecked one gives
    // true and leaves a and b; the filter's group then narrows either result.
    Variables()->setValue(kOnlyNativeVariable, osys::Value::boolean(!ActionShowInherited->isChecked()));
    PropGrid->SetBoldHandle(values_.get());
    PropGrid->RefreshData();
    UpdateActions();
}

// Looks the pair up without creating it and, as a side effect, makes the result the clipboard's
// target, null included. A failed lookup is told later and counts as no pair.
TCouple* TfrmCoupleMain::CurrentCouple() {
    TCouple* couple = nullptr;
    try {
        auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
        auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
        if (ObjectSpace && Alive(left) && Alive(right))
            couple = ObjectSpace->FindCouple(left, right, false);
        if (!Alive(couple))
            couple = nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        couple = nullptr;
    }
    Clipboard->SetTarget(couple);
    return couple;
}

// Like CurrentCouple, but creates a missing pair. The caller has to pass the result to
// DropIfEmpty, or a pair without values stays behind.
TCouple* TfrmCoupleMain::TargetCouple() {
    if (TCouple* couple = CurrentCouple())
        return couple;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    if (!ObjectSpace || !Alive(left) || !Alive(right))
        return nullptr;
    // A pair created here is not yet the clipboard's target: CurrentCouple has just set that to
    // null. Callers that use the clipboard set it again.
    return ObjectSpace->FindCouple(left, right, true);
}

// Deletes the pair only if it is alive and has no values; null is accepted. It must not throw,
// because scope guards run it during unwinding, where a second exception would end the program.
void TfrmCoupleMain::DropIfEmpty(TCouple* couple) {
    try {
        if (Alive(couple) && couple->GetPropValue().Count() == 0)
            couple->deleteObject();
    } catch (...) {
        // Also run while another failure goes up (a scope's end): told after the event, once.
        TellLater(std::current_exception());
    }
}

// False for a null value and without an object space too, so a caller asking for an own value has
// to test the pointer as well.
bool TfrmCoupleMain::IsInherited(TPropValue* value) const {
    return value && ObjectSpace && !ObjectSpace->IsCoupleFiltered(value);
}

void TfrmCoupleMain::UpdateActions() {
    // The layout and the base class may ask for an update before BuildCommands has made the
    // actions; until then there is nothing to set.
    if (!ActionFindCouples)
        return;
    UpdateFrameActions();
    const bool editing = EditMode();
    TPropValue* value = FocusedValue();
    // Inherited values belong to another pair, so editing and deleting are offered only for the
    // pair's own ones, while copying takes any selection.
    const bool own = value && !IsInherited(value);
    const bool editor = static_cast<bool>(ClientServices().ShowPropValueEditor);
    ActionAddProp->setEnabled(editing && Trees->LeftElement() && Trees->RightElement() && ChosenFilter() &&
                              editor);
    ActionEditProp->setEnabled(editing && own && editor);
    ActionDeleteProp->setEnabled(editing && own);
    ActionCopyProps->setEnabled(editing && !SelectedValues().empty());
    // Only the clipboard is asked here; it is told the edit mode and the target through
    // SetEditMode and SetTarget.
    ActionPasteProps->setEnabled(Clipboard->CanPaste());
    ActionClearClipboard->setEnabled(editing && Clipboard->Count() > 0);
    ActionFindCouples->setEnabled(Trees->ActiveElement());
}

// Restores the saved check mark, then the filter, and only then the start element, so that the
// values are computed once everything they depend on is set.
void TfrmCoupleMain::showEvent(QShowEvent* event) {
    TTwoTreeToolWindow::showEvent(event);
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        ActionCoupleAbility->setChecked(config->GetCoupleAbilityChecked());
    // Not read: told once, and the next step reads again; nothing more is read meanwhile.
    if (!FillFilters(ChosenFilter()))
        return;
    if (ObjectSpace)
        ObjectSpace->SetCoupleFilter(ChosenFilter());
    OpenStartElement();
    RecomputeValues();
}

// ---- Property values -------------------------------------------------------------------------------

TPropValueEditorSettings TfrmCoupleMain::EditorSettings() {
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    // After a save the pair values are read again and the saved value made current.
    auto afterSave = [self = QPointer<TfrmCoupleMain>(this)](TPropValue* value) {
        // The callback can outlive the window; the guarded pointer turns null then and nothing is
        // touched.
        if (!self)
            return;
        // The recompute rebinds the grid, so the saved value is located after it, not before.
        self->RecomputeValues();
        if (Alive(value))
            self->PropGrid->LocateObject(value);
    };
    settings.OnNewValue = afterSave;
    settings.OnValueChanged = afterSave;
    // The editor offers only the properties under the chosen filter's group.
    if (TCoupleFilter* filter = ChosenFilter())
        settings.RootGroup = filter->GetPropDefGroup();
    return settings;
}

// Adds a value to the selected pair through the property editor, creating the pair if needed. The
// action's state is tested first, as it covers the edit mode, and the pointers used below are then
// checked one by one.
void TfrmCoupleMain::AddProperty() {
    const auto& editor = ClientServices().ShowPropValueEditor;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    TCoupleFilter* filter = ChosenFilter();
    if (!ActionAddProp->isEnabled() || !editor || !ObjectSpace || !left || !right || !filter)
        return;
    // Both materials have to be locked before the editor opens; if the lock is refused, nothing is
    // changed.
    if (!ObjectSpace->LockObjectArray({left, right}))
        return;
    // The editor runs its own dialog, and the window may be destroyed before control returns, so
    // it is looked at again only through this guarded pointer.
    QPointer<TfrmCoupleMain> self(this);
    TPropValueEditorSettings settings = EditorSettings();
    TObjectSpace* space = ObjectSpace;
    TUndoManager* undo = GetUndoManager();
    // Named once the dialog wrote the value; read by the failure's message (a reference).
    QString what;
    // A new pair is made in the block with its first value, so that a refused save takes both back (made
    // before the block, it was written alone as the block began); a pair the editor left without values
    // goes with the block.
    ChangeInUndoBlock(undo, what, [&] {
        TCouple* couple = TargetCouple();
        if (!couple)
            return;
        what = PropValuesText({editor(space, PropValueDialogModeNew(), nullptr, settings, couple)});
        DropIfEmpty(couple);
    });
    if (self) {
        self->RecomputeValues();
        self->UpdateActions();
    }
}

// Edits the focused value and keeps the clipboard in step. The editor may return another object
// than the one it was given, so a clipboard entry that held the old value is replaced by the
// result.
void TfrmCoupleMain::EditProperty() {
    const auto& editor = ClientServices().ShowPropValueEditor;
    TPropValue* old = FocusedValue();
    if (!ActionEditProp->isEnabled() || !editor || !old)
        return;
    TCouple* couple = CurrentCouple();
    // Looked up before the edit, while the old value is still the one the clipboard holds. A
    // negative position means it is not there and no entry needs replacing.
    const int position = Clipboard->IndexOf(old);
    QPointer<TfrmCoupleMain> self(this);
    TPropValueEditorSettings settings = EditorSettings();
    TUndoManager* undo = GetUndoManager();
    TPropValue* value = nullptr;
    if (!ChangeInUndoBlock(undo, PropValuesText({old}), [&] {
            value = editor(ObjectSpace, PropValueDialogModeEdit(), old, settings, couple);
        }))
        value = nullptr; // taken back with the block
    if (!self)
        return;
    if (value && position >= 0)
        Clipboard->ReplaceAt(position, old, value);
    // Done after a refused edit too, so that the clipboard and the grid both show the values as
    // they now stand.
    Clipboard->Refresh();
    RecomputeValues();
}

void TfrmCoupleMain::DeleteProperties() {
    if (!ActionDeleteProp->isEnabled())
        return;
    // The selection is copied before the question and the deletions, so the loop does not depend
    // on what the grid selects meanwhile.
    const std::vector<TPropValue*> values = SelectedValues();
    if (values.empty())
        return;
    const QString question = values.size() == 1 ? QStringLiteral("Удалить значение свойства?")
                                                : QStringLiteral("Удалить значения выбранных свойств?");
    if (!ConfirmDlg(question))
        return;
    // Fetched while the values still exist. If a pair has two values and both are deleted,
    // DropIfEmpty finds a count of 0 and removes the pair in the same edit; if one remains, the
    // pair stays.
    TCouple* couple = CurrentCouple();
    // The values and the pair they leave empty are one edit, saved now.
    ChangeInUndoBlock(GetUndoManager(), PropValuesText({values.begin(), values.end()}), [&] {
        // From the last selected to the first; inherited values are skipped silently.
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (Alive(*it) && !IsInherited(*it))
                (*it)->deleteObject();
        DropIfEmpty(couple);
    });
    RecomputeValues();
    Clipboard->Refresh();
    PropGrid->setFocus();
}

void TfrmCoupleMain::CopyToClipboard(TPropValue* value) {
    Clipboard->Add(value);
}

void TfrmCoupleMain::ClearClipboard() {
    Clipboard->Clear();
}

void TfrmCoupleMain::PasteProperties() {
    if (!ActionPasteProps->isEnabled())
        return;
    // The pair made for the values and the values are one edit, saved now.
    ChangeInUndoBlock(GetUndoManager(), Clipboard->ValuesText(), [this] {
        // Declared before the guard, which holds it by reference and so sees the pair assigned
        // later. The guard ends with this lambda, still inside the undo block, so a pair left
        // empty by a failed or fruitless paste goes with the same edit.
        TCouple* couple = nullptr;
        auto end = qScopeGuard([&] { DropIfEmpty(couple); });
        couple = TargetCouple();
        if (!couple)
            return;
        // Needed again here: for a new pair, the lookup inside TargetCouple left the clipboard
        // without a target.
        Clipboard->SetTarget(couple);
        // Paste follows a full selection, so that the whole clipboard goes in, matching the
        // block's name, which lists its values.
        Clipboard->SelectAll();
        Clipboard->Paste();
    });
    RecomputeValues();
}

// Opens the clipboard dialog on the selected pair, creating one if needed so that there is a
// target to paste into. Without two selected elements the target is null.
void TfrmCoupleMain::ShowClipboard() {
    if (!ActionShowClipboard->isEnabled())
        return;
    TCouple* couple = nullptr;
    // Runs when the dialog has closed or an exception leaves the method: first an unused new pair
    // is dropped, then the grid is recomputed without it.
    auto end = qScopeGuard([&] {
        DropIfEmpty(couple);
        RecomputeValues();
    });
    couple = TargetCouple();
    Clipboard->SetTarget(couple);
    Clipboard->Refresh();
    Clipboard->exec();
}

// ---- Opening ---------------------------------------------------------------------------------------

TfrmCoupleMain* PrepareCoupleMain(TObjectSpace* space, TClientServices::TLocateCallback locate,
                                  QWidget* owner) {
    // The owner goes only into the factory, so it has no effect when the holder returns a window
    // it already has.
    TfrmCoupleMain* window = Window().Get([owner] { return new TfrmCoupleMain(owner); });
    window->SetObjectSpace(space);
    window->Prepare(nullptr, std::move(locate));
    return window;
}

// Prepares the window twice: first without a start element, then with it. The callback is
// therefore copied for the first call and moved only in the second.
void ShowCoupleMain(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                    QWidget* owner) {
    if (!space)
        return;
    TfrmCoupleMain* window = PrepareCoupleMain(space, locate, owner);
    window->Prepare(start, std::move(locate));
    window->ShowModal();
}

TfrmCoupleMain* ExistingCoupleMain() {
    return Window().Existing();
}

// Has to run before the pair tool can be opened through the service slot. The window itself is not
// made here but on the first call.
void RegisterCoupleTool() {
    ClientServices().PairProperties = [](const TClientServices::TWindowArgs& args) {
        ShowCoupleMain(ToolSpace(args), args.start, args.locate, args.owner);
    };
}
