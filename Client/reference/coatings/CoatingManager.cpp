/*
 * Shows the tree of coating groups and kinds in one reused window, and lists the objects a kind is
 * assigned to, which is also the step before such a kind is deleted. A visit runs Reuse and then
 * Execute, so the space, the edit mode and the cut element are set afresh before the window opens.
 * Commands work on the focused element, and the action states are worked out again after them. An
 * edit visit runs with an undo manager, and accepted_, set by the OK button, tells it whether the
 * changes were accepted.
 */
#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ObjectImageIndex.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/reference/wizard/TreeWindowParts.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/CutPaste.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

constexpr int kManagerHelp = 820;
constexpr int kListHelp = 823;
constexpr int kDeleteHelp = 818;
// The object behind a row of the list.
constexpr int kObjectRole = Qt::UserRole + 1;

// Handed out by reference so that ShowCoatingManager can fill it. The QPointer turns null when the
// window is destroyed, and the next visit then creates a new one.
QPointer<TfrmCoatingManager>& ManagerInstance() {
    static QPointer<TfrmCoatingManager> instance;
    return instance;
}

// The space comes from the object to edit, else from the parent of a new one, else from the
// look-up without an argument. The tree's "new kind" command and the registered editor share this
// opener.
TEditorOpener CoatingWizardOpener() {
    return [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
        osys::Object* place = object ? object : params.Parent;
        TObjectSpace* space = place ? FindObjectSpace(place) : FindObjectSpace();
        return NewCoatingKind(space, object, params);
    };
}

// Tells objects marked as deleted from live ones. It reads the object, so the pointer must still
// point to one.
bool Alive(osys::Object* o) {
    return o && !o->isDeleted();
}

// Asks nothing: the callers get the user's consent first, by ConfirmDelete or by the OK button of
// the list window.
void DeleteKindWithAssignments(TCoating* kind) {
    // The assignments go with the kind (cascade over the right member).
    TWaitCursor hourglass;
    kind->deleteObject();
}

} // namespace

// ---- The list of the objects with a kind ----

std::vector<osys::Object*> CoatingAssignedObjects(TCoating* kind) {
    std::vector<osys::Object*> objects;
    if (!Alive(kind))
        return objects;
    // An object can stand in the kind's list more than once; the set lets it through the first
    // time only.
    std::set<osys::Object*> seen;
    for (osys::Object* o : kind->GetCoatingLeftMember())
        if (Alive(o) && seen.insert(o).second)
            objects.push_back(o);
    // Objects with equal display values keep the order they have in the kind's list. The casts
    // rely on the assigned objects being business objects.
    std::stable_sort(objects.begin(), objects.end(), [](osys::Object* a, osys::Object* b) {
        return static_cast<TBusinessClassesRoot*>(a)->GetDisplayValue() <
               static_cast<TBusinessClassesRoot*>(b)->GetDisplayValue();
    });
    return objects;
}

// One window for two uses: a plain list, or the question before a kind that is still in use is
// deleted. The rows are built here once and are not read again while the window is open.
TfrmCoatingAssignedToObjects::TfrmCoatingAssignedToObjects(TCoating* kind, bool deleteMode, QWidget* parent)
    : TObjectSpaceForm(parent), kind_(kind), deleteMode_(deleteMode) {
    setObjectName(QStringLiteral("frmCoatingAssignedToObjects"));
    SetObjectSpace(FindObjectSpace(kind));
    setWindowTitle(LocalizeString(deleteMode ? QStringLiteral("Удаление объекта")
                                             : QStringLiteral("Объекты с указанным покрытием")));
    SetHelpContext(deleteMode ? kDeleteHelp : kListHelp);
    resize(480, 360);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);

    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcObjects"));
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    auto* bar = new QLabel(LocalizeString(QStringLiteral("Вид покрытия назначен объектам")), page);
    bar->setObjectName(QStringLiteral("lbBar"));
    pageLayout->addWidget(bar);
    tvObjects = new QTreeWidget(page);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->setRootIsDecorated(false);
    tvObjects->setHeaderLabels({LocalizeString(QStringLiteral("Наименование"))});
    tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvObjects->addAction(ActionInform);
    pageLayout->addWidget(tvObjects, 1);
    tabs->addTab(page, LocalizeString(QStringLiteral("Объекты с указанным свойством")));
    layout->addWidget(tabs, 1);

    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    // In list mode OK is hidden and disabled and the other button becomes the default one, so
    // Enter closes the window. In delete mode Enter confirms the deletion.
    btnOK->setVisible(deleteMode);
    btnOK->setEnabled(deleteMode);
    btnOK->setDefault(deleteMode);
    btnCancel->setDefault(!deleteMode);
    btnCancel->setText(LocalizeString(deleteMode ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть")));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // Read before the status bar and the rows are built, as both use it. A null kind gives an
    // empty list.
    objects_ = CoatingAssignedObjects(kind);
    if (!deleteMode) {
        auto panel = [this](const QString& text, const char* name) {
            auto* label = new QLabel(text, StatusBar);
            label->setObjectName(QString::fromLatin1(name));
            // Names from the database may look like markup; as plain text they show as they are.
            label->setTextFormat(Qt::PlainText);
            StatusBar->addWidget(label);
        };
        panel(LocalizeString(QStringLiteral("Вид покрытия")) + QStringLiteral(": ") +
                  (kind ? kind->GetPath() : QString()),
              "lbKind");
        panel(LocalizeString(QStringLiteral("Объектов")) + QStringLiteral(": ") +
                  QString::number(objects_.size()),
              "lbCount");
    }
    StatusBar->setVisible(!deleteMode);
    layout->addWidget(StatusBar);

    TdmCommonUtils* dm = dmCommonUtils();
    for (osys::Object* o : objects_) {
        auto* item =
            new QTreeWidgetItem(QStringList(static_cast<TBusinessClassesRoot*>(o)->GetDisplayValue()));
        // The row keeps the bare address and owns nothing. FocusedObject must read it back as the
        // same integer type.
        item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(o)));
        const int image = GetObjectImageIndex(o);
        // A negative index means that the object has no image; its row then stays without an icon.
        if (dm && dm->ImageListTreeView && image >= 0)
            item->setIcon(0, dm->ImageListTreeView->Icon(image));
        tvObjects->addTopLevelItem(item);
    }

    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { DeleteKind(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(FocusedObject());
    });
    connect(tvObjects, &QTreeWidget::itemDoubleClicked, ActionInform, &QAction::trigger);
    connect(tvObjects, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // No row is current yet, so this first call disables ActionInform until showEvent picks one.
    UpdateActions();
}

TfrmCoatingAssignedToObjects::~TfrmCoatingAssignedToObjects() = default;

// An object can be deleted while its row still stands in the list, so the row alone is not enough:
// such an object counts as no focus, and the commands stay off it.
osys::Object* TfrmCoatingAssignedToObjects::FocusedObject() const {
    QTreeWidgetItem* item = tvObjects->currentItem();
    auto* o = item ? reinterpret_cast<osys::Object*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
    return Alive(o) ? o : nullptr;
}

void TfrmCoatingAssignedToObjects::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Choosing the first row fires currentItemChanged and so updates ActionInform. A row that is
    // already current is kept when the window is shown again.
    if (tvObjects->topLevelItemCount() > 0 && !tvObjects->currentItem())
        tvObjects->setCurrentItem(tvObjects->topLevelItem(0));
    tvObjects->setFocus();
}

void TfrmCoatingAssignedToObjects::UpdateActions() {
    osys::Object* o = FocusedObject();
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(o);
    // Objects that are no TSelectedAbleObject have no categories to ask and can be shown without
    // further conditions.
    ActionInform->setEnabled(o && (!selectable || selectable->GetCategoriesPermited()));
}

// A kind that is already gone is not deleted again, but the window still accepts, so the caller
// reports the kind as deleted.
void TfrmCoatingAssignedToObjects::DeleteKind() {
    if (!deleteMode_)
        return;
    if (Alive(kind_))
        DeleteKindWithAssignments(kind_);
    accept();
}

// The result tells whether the kind was deleted, so list mode gives false however its window was
// closed. A kind in use goes through the list window; an unused one gets a plain question in
// delete mode and a message in list mode.
bool ShowCoatingAssignedObjects(TCoating* kind, bool deleteMode) {
    if (!Alive(kind))
        return false;
    if (CoatingAssignedObjects(kind).empty()) {
        if (!deleteMode) {
            ShowInfo(LocalizeString(QStringLiteral("Нет объектов с указанным покрытием.")));
            return false;
        }
        if (!ConfirmDelete(kind->GetName()))
            return false;
        DeleteKindWithAssignments(kind);
        return true;
    }
    TfrmCoatingAssignedToObjects window(kind, deleteMode);
    // The deletion has already been done by DeleteKind inside the window; here the outcome is just
    // passed on.
    return window.exec() == QDialog::Accepted && deleteMode;
}

// ---- The catalogue window ----

TfrmCoatingManager::TfrmCoatingManager(QWidget* parent)
    : TTreeWindowForm(QStringLiteral("CoatingGroup"), QStringLiteral("Coating"), parent),
      cutPaste_(std::make_unique<TAbsTreeElementCutPasteManager>()) {
    cutPaste_->SetKind(lkCoatings);
    setObjectName(QStringLiteral("frmCoatingManager"));
    setWindowTitle(LocalizeString(QStringLiteral("Виды покрытий")));
    SetHelpContext(kManagerHelp);
    resize(600, 460);
    auto action = [this](const char* name, const char* caption, const QKeySequence& key = {}) {
        return NamedWindowAction(name, caption, key, this);
    };
    ActionNewGroup = action("ActionNewGroup", "Новая группа...", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    ActionNewKind = action("ActionNewKind", "Новый вид...", QKeySequence(Qt::Key_Insert));
    ActionEdit = action("ActionEdit", "Изменить...", QKeySequence(Qt::Key_F4));
    ActionDelete = action("ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete));
    ActionCut = action("ActionCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionPaste = action("ActionPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionInform = action("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionObjects = action("ActionObjects", "Объекты с указанным покрытием...");
    ActionCollapse = action("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionShowToolbar = action("ActionShowToolbar", "Панель инструментов");
    ActionShowDescription = action("ActionShowDescription", "Описание");
    ActionSearchPanel = action("ActionSearchPanel", "Панель быстрого поиска");
    ActionExit = action("ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    auto* layout = new QVBoxLayout(this);
    tvCoatings = AddParts(layout, QStringLiteral("tvCoatings"),
                          {ActionShowDescription, ActionShowToolbar, ActionSearchPanel},
                          {ActionShowToolbar, ActionShowDescription, ActionSearchPanel});
    AddOkCancelButtons(layout, this, btnOK, btnCancel);

    const QList<QAction*> commands{ActionNewGroup, ActionNewKind, ActionEdit,    ActionDelete,  ActionCut,
                                   ActionPaste,    ActionInform,  ActionObjects, ActionCollapse};
    tbMain->addActions(commands);
    tvCoatings->addActions(commands);
    // Fast search: the space's tree search in this tree, context 19, no flags.
    sbSearch = AddTreeSearchBox(
        this, tbSearch, tvCoatings, [this] { return ObjectSpace; }, lkCoatings, 0);

    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        if (!editable_)
            return;
        // Set before accept(), because done() reads it: without it OK would lead to the question
        // about discarding changes.
        accepted_ = true;
        accept();
    });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] { NewGroup(); });
    ConnectGuarded(ActionNewKind, &QAction::triggered, this, [this] { NewKind(); });
    ConnectGuarded(ActionEdit, &QAction::triggered, this, [this] { Edit(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    ConnectGuarded(ActionCut, &QAction::triggered, this, [this] { Cut(); });
    ConnectGuarded(ActionPaste, &QAction::triggered, this, [this] { Paste(); });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(FocusedElement());
    });
    ConnectGuarded(ActionObjects, &QAction::triggered, this, [this] {
        if (ActionObjects->isEnabled() && FocusedKind())
            ShowCoatingAssignedObjects(FocusedKind(), false);
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        // A tree that could not be read again fails the command, told by its guard.
        tvCoatings->FullCollapse();
    });
    connect(tvCoatings, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    // Tied to the selection model the tree has at this moment. Giving the tree another model
    // replaces the selection model and loses this connection.
    connect(tvCoatings->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FocusChanged(); });
}

// Released in the destructor's body, while the members and the child widgets still exist.
TfrmCoatingManager::~TfrmCoatingManager() {
    binding_.Release();
}

// Prepares the window for a visit and must run before Execute. The cut element is cleared so that
// one left from the last visit cannot be pasted into this one.
void TfrmCoatingManager::Reuse(TObjectSpace* space, bool editable) {
    binding_.Bind(this, space);
    cutPaste_->Attach(space);
    cutPaste_->ClearCut();
    editable_ = editable;
    accepted_ = false;
    UpdateCloseCancelButton(editable, btnOK, btnCancel);
    // Comes last, since UpdateActions reads the binding, the cut state and editable_, which are
    // set above.
    FocusChanged();
}

void TfrmCoatingManager::Execute() {
    accepted_ = false;
    // accepted_ is passed as a function, as its final value is known only when the window closes.
    // A read-only visit has no undo manager.
    ExecInUndoBlock(*this, editable_ ? GetUndoManager() : nullptr, [this] { return accepted_; });
}

// OK, Cancel and closing the window all pass through here. An edit visit that ends without OK has
// to get past MayCloseDiscarding; if that refuses, returning without the base call keeps the
// window open.
void TfrmCoatingManager::done(int result) {
    if (editable_ && !accepted_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

osys::Object* TfrmCoatingManager::FocusedElement() const {
    return binding_.Focused();
}

// Null for a group as well as for no focus, so callers use it as the test for a kind.
TCoating* TfrmCoatingManager::FocusedKind() const {
    return dynamic_cast<TCoating*>(FocusedElement());
}

bool TfrmCoatingManager::Locate(osys::Object* element) {
    const bool found = LocateTreeElement(tvCoatings, element);
    // Called whether or not the element was found. If the current row stays the same, no
    // currentChanged comes, although an edit may have changed what the window shows.
    FocusChanged();
    return found;
}

void TfrmCoatingManager::FocusChanged() {
    binding_.ShowFocused();
    UpdateActions();
}

// The handlers ask these action states before they act, so the rules set here decide what a
// command may do. A read-only visit hides the editing commands as well as disabling them. A new
// group needs no focused element, while a new kind does.
void TfrmCoatingManager::UpdateActions() {
    osys::Object* focused = FocusedElement();
    for (QAction* a : {ActionNewGroup, ActionNewKind, ActionEdit, ActionDelete, ActionCut, ActionPaste})
        a->setVisible(editable_);
    ActionNewGroup->setEnabled(editable_);
    ActionNewKind->setEnabled(editable_ && focused);
    ActionEdit->setEnabled(editable_ && focused);
    auto* group = dynamic_cast<TCoatingGroup*>(focused);
    // A kind can be deleted even when it is in use, because Delete then shows its objects first. A
    // group must be empty: one part left in it disables the command.
    ActionDelete->setEnabled(editable_ && (FocusedKind() || (group && group->GetParts().Count() == 0)));
    // Uses the state ActionEdit was given a few lines above, so it has to stay after that line.
    ActionCut->setEnabled(focused && ActionEdit->isEnabled());
    ActionPaste->setEnabled(editable_ && focused && cutPaste_->CanPaste(focused));
    ActionInform->setEnabled(focused != nullptr);
    ActionObjects->setEnabled(FocusedKind() != nullptr);
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

void TfrmCoatingManager::NewGroup() {
    if (!ActionNewGroup->isEnabled() || !ActionNewGroup->isVisible())
        return;
    // Inside the window's block: kept or dropped with the visit.
    NewGroupInTree(ObjectSpace, tvCoatings, "CoatingGroup", false);
    FocusChanged();
}

void TfrmCoatingManager::NewKind() {
    if (!ActionNewKind->isEnabled() || !ActionNewKind->isVisible())
        return;
    // The new kind is made by the coating wizard, through the same opener that
    // RegisterCoatingWindows registers.
    NewLeafInTree(ObjectSpace, tvCoatings, CoatingWizardOpener(), false);
    FocusChanged();
}

// The element is remembered before the editor runs, and Locate then puts the focus back on it
// wherever its row stands afterwards.
void TfrmCoatingManager::Edit() {
    osys::Object* element = FocusedElement();
    auto* root = dynamic_cast<TBusinessClassesRoot*>(element);
    if (!ActionEdit->isEnabled() || !root)
        return;
    ShowErrorsOf([root] { root->RunUpdate(&DialogSettingsEdit); });
    Locate(element);
}

void TfrmCoatingManager::Delete() {
    osys::Object* element = FocusedElement();
    if (!ActionDelete->isEnabled() || !element)
        return;
    // The kind's way asks the user itself, either with the list of objects or with a plain
    // question. Groups go through the group check instead. The result is not needed, since the
    // focus and the actions are worked out again in either case.
    if (auto* kind = dynamic_cast<TCoating*>(element))
        ShowCoatingAssignedObjects(kind, true);
    else
        DeleteGroupWithCheck(element, dgfInteractive | dgfRecord);
    FocusChanged();
}

void TfrmCoatingManager::Cut() {
    osys::Object* element = FocusedElement();
    if (ActionCut->isEnabled() && element)
        cutPaste_->Cut(element);
    // The cut element affects CanPaste, so ActionPaste has to be worked out again.
    UpdateActions();
}

void TfrmCoatingManager::Paste() {
    osys::Object* target = FocusedElement();
    if (!ActionPaste->isEnabled() || !target)
        return;
    // Read before ClearCut, which drops the element that Locate needs. After a failed paste the
    // cut stays, and the user can try another target.
    osys::Object* moved = cutPaste_->GetCutElement();
    if (cutPaste_->Paste(target)) {
        cutPaste_->ClearCut();
        Locate(moved);
    }
    UpdateActions();
}

// A double click on a group runs no command here. A kind opens in the editor when it can be
// edited, otherwise its information is shown.
void TfrmCoatingManager::DoubleClicked() {
    if (!FocusedKind())
        return;
    if (editable_ && ActionEdit->isEnabled())
        ActionEdit->trigger();
    else
        ActionInform->trigger();
}

// The window is created without a parent at the first visit and is not deleted here, so later
// visits find the same one. Reuse has to come before Execute, which returns when the visit is
// over.
void ShowCoatingManager(TObjectSpace* space, bool editable) {
    QPointer<TfrmCoatingManager>& instance = ManagerInstance();
    if (!instance)
        instance = new TfrmCoatingManager;
    instance->Reuse(space, editable);
    instance->tvCoatings->setFocus();
    instance->Execute();
}

// Null until the window has been created, so callers must check the result.
TfrmCoatingManager* CoatingManagerInstance() {
    return ManagerInstance().data();
}

// Must run before the rest of the program asks for the wizard or the window through these
// services. The space is looked up when the window is opened, not at registration, and
// args.editing chooses between an edit and a read-only visit.
void RegisterCoatingWindows() {
    RegisterEditor(TEditorKind::CoatingWizard, CoatingWizardOpener());
    ClientServices().CoatingManager = [](const TClientServices::TWindowArgs& args) {
        ShowCoatingManager(FindObjectSpace(), args.editing);
    };
}
