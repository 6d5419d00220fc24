/*
 * Builds the window shared by tools that edit property values next to two trees, and turns its
 * commands into calls on operations that the derived tool implements. The constructor lays out the
 * widgets first, then makes the actions that hang on them, then starts following the focus. At run
 * time a focus move, a change of active tree, a grid selection or a mode change ends in the tool's
 * UpdateActions, which sets the commands from the trees' active element and the edit mode.
 * SetObjectSpace takes everything off the old space before binding the new one, so handles are
 * dropped in the reverse order of their making. Closing and destruction both leave edit mode
 * first, but only closing lets the tool react to it.
 */
#include "Client/tools/common/TwoTreeToolWindow.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Reads a flag in the object itself, so it tells a deleted object from a live one only while its
// memory still exists.
bool Alive(osys::Object* object) {
    return object && !object->isDeleted();
}

} // namespace

// The dynamic_cast gives null both for a null object and for one that is not a
// TSelectedAbleObject, so both return false before the callback is tried; an empty callback does
// the same.
bool LocateInCatalogue(const TClientServices::TLocateCallback& locate, osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable && locate && locate(selectable->DefaultLocation(), 7);
}

// The edit mode must exist before the frame is built, because the handlers connected there lead to
// UpdateActions, and that reads EditMode() through editMode_. UpdateActions is pure virtual in
// this class, so the constructor must not call it; the first refresh has to come once the tool is
// constructed.
TTwoTreeToolWindow::TTwoTreeToolWindow(QWidget* parent, const TTwoTreeToolSetup& setup)
    : TObjectSpaceForm(parent) {
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
    resize(900, 640);
    SetHelpContext(setup.helpContext);
    editMode_ = std::make_unique<TToolEditMode>(this, setup.editMode);
    editMode_->OnChanged = [this] { EditModeChanged(); };
    BuildFrame(setup);
    BuildCommands(setup);
    ConnectFocusFollower(this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

TTwoTreeToolWindow::~TTwoTreeToolWindow() {
    Detach();
}

void TTwoTreeToolWindow::Detach() {
    // Focus moves while the children go; the window no longer hears of it.
    disconnect(qApp, nullptr, this, nullptr);
    // Cleared before Leave: from this class's destructor the callback would reach EditModeChanged
    // and then the pure virtual UpdateActions, as the tool's part of the object is already gone. A
    // tool that calls Detach itself makes it run twice, so each step here has to stand repeating.
    editMode_->OnChanged = nullptr;
    editMode_->Leave();
}

void TTwoTreeToolWindow::BuildFrame(const TTwoTreeToolSetup& setup) {
    // Only a leading "frm" is cut: "frmPairs" gives "mwPairs", while a name without the prefix is
    // kept whole, so "Pairs" gives "mwPairs" too.
    QString name = setup.objectName;
    if (name.startsWith(QLatin1String("frm")))
        name.remove(0, 3);
    const TToolWindowBody body = AddToolWindowBody(this, QStringLiteral("mw") + name);
    Main = body.main;
    MainBar = body.mainBar;
    ToolBar = body.toolBar;

    Central = new QSplitter(Qt::Vertical, Main);
    Central->setObjectName(QStringLiteral("spMain"));
    Trees = new TTwoTreeFrame(Central, setup.trees);
    Trees->setObjectName(QStringLiteral("frTrees"));
    Central->addWidget(Trees);
    Main->setCentralWidget(Central);
    // The tool places the grid among its views.
    PropGrid = new TcxBoldGridTableView(this);
    PropGrid->setObjectName(QStringLiteral("grdProperties"));

    StatusBar = AddToolStatusBar(Main);

    connect(Trees, &TTwoTreeFrame::activeChanged, this, [this] { UpdateActions(); });
    // The connection belongs to the selection model the grid has now. QAbstractItemView::setModel
    // installs a new one, so giving the grid another model later would need this connection made
    // again.
    connect(PropGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    // A double click goes through the edit command rather than calling EditProperty directly, so
    // it obeys the same enabled state as F4.
    connect(PropGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionEditProp->isEnabled())
            ActionEditProp->trigger();
    });
}

void TTwoTreeToolWindow::BuildCommands(const TTwoTreeToolSetup& setup) {
    // Commands whose keys others share act where they belong (the trees or the property grid); the
    // rest anywhere in the window.
    ActionInform = MakeToolAction(Trees, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionCollapse = MakeToolAction(Trees, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionShowInCatalogue = MakeToolAction(Trees, "ActionShowInCatalogue", "Показать в справочнике",
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    ActionFindPair = MakeToolAction(Trees, "ActionFindPair", "Найти парный объект");
    // The cast gives both branches the type QWidget*; the window and the grid are different
    // classes, and the conditional would not compile without it.
    ActionAddProp = MakeToolAction(setup.addPropertyAnywhere ? static_cast<QWidget*>(this) : PropGrid,
                                   "ActionAddProp", "Добавить свойство...", QKeySequence(Qt::Key_Insert));
    ActionEditProp =
        MakeToolAction(PropGrid, "ActionEditProp", "Редактировать свойство...", QKeySequence(Qt::Key_F4));
    ActionDeleteProp =
        MakeToolAction(PropGrid, "ActionDeleteProp", "Удалить свойство", QKeySequence(Qt::Key_Delete));
    ActionCopyProps =
        MakeToolAction(this, "ActionCopyProps", "Копировать свойства", QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionPasteProps = MakeToolAction(this, "ActionPasteProps", "Вставить свойства из буфера обмена",
                                      QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionShowClipboard =
        MakeToolAction(this, "ActionShowClipboard", "Буфер обмена...", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ActionClearClipboard = MakeToolAction(this, "ActionClearClipboard", "Очистить буфер обмена",
                                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The property commands draw pictures (captions as tool tips): as captions they do not fit the
    // window's width in edit mode.
    const std::pair<QAction*, TCommandPicture> propertyPictures[] = {
        {ActionAddProp, TCommandPicture::New},
        {ActionEditProp, TCommandPicture::Change},
        {ActionDeleteProp, TCommandPicture::Remove},
        {ActionCopyProps, TCommandPicture::Copy},
        {ActionPasteProps, TCommandPicture::Paste},
        {ActionShowClipboard, TCommandPicture::Paste},
        {ActionClearClipboard, TCommandPicture::ClearClipboard}};
    for (const auto& [action, picture] : propertyPictures)
        action->setIcon(CommandPicture(picture));
    // The tools bar draws pictures too: as captions the tool's own commands were pushed into the bar's
    // overflow menu at the window's default width.
    ShowCommandsAsPictures(ToolBar);
    ActionInform->setIcon(CommandPicture(TCommandPicture::Information));
    ActionCollapse->setIcon(CommandPicture(TCommandPicture::Collapse));
    ActionShowInCatalogue->setIcon(CommandPicture(TCommandPicture::Select));
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionToolBar = MakeToolAction(this, "ActionToolBar", "Панель инструментов");
    ActionStatusBar = MakeToolAction(this, "ActionStatusBar", "Строка состояния");
    ActionSearchBar = MakeToolAction(this, "ActionSearchBar", "Панель быстрого поиска");
    ActionPathStrips = MakeToolAction(this, "ActionPathStrips", "Строки выбранных объектов");
    ActionEditMode = MakeToolAction(this, "ActionEditMode", "Режим редактирования");
    ActionHelp = MakeToolAction(this, "ActionHelp", "&Справка");
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips})
        a->setCheckable(true);
    // The search bar is left unchecked, so it starts hidden. The marks are set before toggled is
    // connected, which is why BuildCommands ends with a call of ApplyViewCommands.
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionPathStrips})
        a->setChecked(true);
    // Hidden until a tool shows it: UpdateFrameActions sets whether this command is enabled but
    // leaves its visibility alone.
    ActionFindPair->setVisible(false);

    ViewMenu = AddLeadingCommands(this, MainBar, ActionExit, ActionEditMode, ActionHelp,
                                  {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips});
    for (QAction* a : {ActionInform, ActionCollapse, ActionShowInCatalogue})
        ToolBar->addAction(a);
    // The grid's popup has five of the seven property commands; showing and clearing the clipboard
    // are not in it.
    auto* propMenu = new QMenu(PropGrid);
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps})
        propMenu->addAction(a);
    PropGrid->SetPopupMenu(propMenu);

    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* element = Trees->ActiveElement())
            ShowObjectInfo(element);
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        Trees->CollapseActive();
        UpdateActions();
    });
    ConnectGuarded(ActionShowInCatalogue, &QAction::triggered, this,
                   [this] { Locate(Trees->ActiveElement()); });
    ConnectGuarded(ActionFindPair, &QAction::triggered, this, [this] { Trees->FindPair(); });
    ConnectGuarded(ActionAddProp, &QAction::triggered, this, [this] { AddProperty(); });
    ConnectGuarded(ActionEditProp, &QAction::triggered, this, [this] { EditProperty(); });
    ConnectGuarded(ActionDeleteProp, &QAction::triggered, this, [this] { DeleteProperties(); });
    ConnectGuarded(ActionCopyProps, &QAction::triggered, this, [this] { CopyProperties(); });
    ConnectGuarded(ActionPasteProps, &QAction::triggered, this, [this] { PasteProperties(); });
    ConnectGuarded(ActionShowClipboard, &QAction::triggered, this, [this] { ShowClipboard(); });
    ConnectGuarded(ActionClearClipboard, &QAction::triggered, this, [this] { ClearClipboard(); });
    // reject() ends in the virtual done(), so leaving by this command also leaves edit mode.
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    // Copied because the handler outlives the constructor, while setup is a reference that may
    // not.
    const int help = setup.helpContext;
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this, help] { ShowHelp(help); });
    ApplyViewCommands();
}

// Sets all four parts from the check marks alone, so it can be called at any time and repeated
// without effect.
void TTwoTreeToolWindow::ApplyViewCommands() {
    ToolBar->setVisible(ActionToolBar->isChecked());
    StatusBar->setVisible(ActionStatusBar->isChecked());
    Trees->SearchBar()->setVisible(ActionSearchBar->isChecked());
    Trees->SetStripsVisible(ActionPathStrips->isChecked());
}

// The early return needs system_ as well as the same space: a null space, or one without an
// evaluator, leaves system_ empty, so setting it again runs the whole rebinding.
void TTwoTreeToolWindow::SetObjectSpace(TObjectSpace* space) {
    if (space == ObjectSpace && system_)
        return;
    // Edit mode is left while the old space is still bound, so the tool's reaction can still use
    // its handles. Then the grid lets go of its handle, the tool drops its own, and variables_
    // goes before system_, whose pointer it was made with.
    editMode_->Leave();
    PropGrid->SetBoldHandle(nullptr);
    DropHandles();
    variables_.reset();
    system_.reset();
    TObjectSpaceForm::SetObjectSpace(space);
    Trees->Bind(space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        PropGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
    }
    // Runs even without a space or an evaluator, so a tool's BindHandles must expect System() and
    // Variables() to be null.
    BindHandles();
}

// The start element is kept as a plain pointer without ownership, so it must stay allocated until
// OpenStartElement has used it. The refresh is needed because showing in the catalogue is enabled
// only with a callback.
void TTwoTreeToolWindow::Prepare(osys::Object* start, TClientServices::TLocateCallback locate) {
    start_ = start;
    locate_ = std::move(locate);
    UpdateActions();
}

void TTwoTreeToolWindow::OpenStartElement() {
    if (Alive(start_))
        Trees->OpenStart(start_);
    // Cleared even when the element was deleted and nothing opened, so a second call does nothing
    // until Prepare gives a new start.
    start_ = nullptr;
}

// Gives null for no focused row, for an object of another class and for a deleted value. An
// exception while reading is handed to TellLater and also gives null, so command updates can call
// this freely.
TPropValue* TTwoTreeToolWindow::FocusedValue() const {
    try {
        auto* value = PropGrid ? dynamic_cast<TPropValue*>(PropGrid->GetFocusedObject()) : nullptr;
        return Alive(value) ? value : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Rows that hold no TPropValue are skipped, so an index in the result need not be the record
// number: with records value, other, value the last one is record 2 but entry 1. Unlike
// SelectedValues, this does not check for deleted values.
std::vector<TPropValue*> TTwoTreeToolWindow::ShownValues() const {
    std::vector<TPropValue*> out;
    for (int i = 0; i < PropGrid->GetRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(PropGrid->GetObject(i)))
            out.push_back(value);
    return out;
}

std::vector<TPropValue*> TTwoTreeToolWindow::SelectedValues() const {
    QList<osys::Object*> objects;
    PropGrid->GetSelectedObjects(objects);
    std::vector<TPropValue*> out;
    // Alive also turns down the null that the cast gives for other classes, so one test covers
    // both cases.
    for (osys::Object* o : objects)
        if (auto* value = dynamic_cast<TPropValue*>(o); Alive(value))
            out.push_back(value);
    return out;
}

// Hands the selected values to the tool one at a time and clears nothing beforehand; whether they
// add to earlier content is up to CopyToClipboard. The refresh follows the last value, so commands
// that depend on the clipboard see all of them.
void TTwoTreeToolWindow::CopyProperties() {
    if (!ActionCopyProps->isEnabled())
        return;
    for (TPropValue* value : SelectedValues())
        CopyToClipboard(value);
    UpdateActions();
}

// For the property commands other than showing the clipboard, this sets visibility alone; the
// tool's UpdateActions must decide whether they are enabled. Collapsing needs just an active tree,
// the three commands above and below it an element: with the focus in the property grid no tree is
// active, so all four are disabled.
void TTwoTreeToolWindow::UpdateFrameActions() {
    osys::Object* element = Trees->ActiveElement();
    ActionInform->setEnabled(element);
    ActionCollapse->setEnabled(Trees->Active());
    ActionShowInCatalogue->setEnabled(locate_ && element);
    ActionFindPair->setEnabled(element);
    ActionShowClipboard->setEnabled(EditMode());
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        a->setVisible(EditMode());
}

void TTwoTreeToolWindow::FocusMoved(QWidget* now) {
    // Focus in another window (a dialog over this one) leaves the flags as they are.
    if (!now || now->window() != this)
        return;
    // Compares with the grid itself, so focus in a child widget of the grid, such as a cell
    // editor, counts as outside it. The flag is set before the tool's hook and the refresh, since
    // both may read it.
    propGridFocused_ = now == PropGrid;
    FocusMovedTo(now);
    UpdateActions();
}

// Either side may be null or deleted; that tree then keeps its position while the other still
// moves.
void TTwoTreeToolWindow::SelectMembers(osys::Object* left, osys::Object* right) {
    if (Alive(left))
        TAbsTreeElementTreeViewManager::LocateNode(Trees->Left(), left, false);
    if (Alive(right))
        TAbsTreeElementTreeViewManager::LocateNode(Trees->Right(), right, false);
    UpdateActions();
}

void TTwoTreeToolWindow::Locate(osys::Object* object) {
    if (LocateInCatalogue(locate_, object))
        reject();
}

void TTwoTreeToolWindow::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
}

void TTwoTreeToolWindow::done(int result) {
    // Closing by any way leaves edit mode (with what the tool does on leaving).
    editMode_->Leave();
    TObjectSpaceForm::done(result);
}

void TTwoTreeToolWindow::TrackedFormNotify(quint8 code) {
    // Left before the refresh, so the commands are set for the mode that results.
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TTwoTreeToolWindow::ActionChanged(QAction*) {
    Trees->Rebuild();
}

void TTwoTreeToolWindow::LoadSettings(TFormSettings* settings) {
    ReadCheckedCommands(settings, {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips});
    // QAction emits toggled only when a mark changes, so marks read equal to the present ones
    // would not reach the bars by signal; this call applies them in any case.
    ApplyViewCommands();
}

void TTwoTreeToolWindow::SaveSettings(TFormSettings* settings) {
    // Must name the same commands as LoadSettings, or a mark would be saved and not restored, or
    // the reverse.
    WriteCheckedCommands(settings, {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips});
}
