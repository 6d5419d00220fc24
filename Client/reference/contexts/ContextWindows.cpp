/*
 * Runs the windows in which contexts are created, picked and maintained, and hands them to the
 * rest of the client. The picker and the manager extend one tree window: a focus change there
 * refreshes the description and then calls the virtual UpdateActions, so each window recomputes
 * its own actions. Handlers test their action again before acting, and anything that moves the
 * focus or alters the tree ends with another refresh. A space has to be bound before the tree is
 * shown: the picker does it in its constructor, the manager in Reuse before each showing.
 * RegisterContextWindows must have run before other code can reach the wizard, the manager or the
 * picker through the editor dispatch and the client services.
 */
#include "Client/reference/contexts/ContextWindows.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/contexts/ContextObjects.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/reference/wizard/TreeWindowParts.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CutPaste.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Held as UTF-8 bytes and converted with fromUtf8 in the wizard's constructor. The %s is still
// unfilled in the text given to DuplicateQuestion.
const char* const kDuplicate =
    "Контекст \"%s\" уже присутствует в выбранной группе.\nПоказать указанный контекст в справочнике?";
// Width and height pairs: inserting and otherwise at 96 dots per inch, then the same two for other
// resolutions. So 96 without inserting gives 450 by 330, and 120 with inserting gives 400 by 400.
const TWizardSizeLimits kLimits{{450, 400}, {450, 330}, {400, 400}, {400, 365}};
// The tree explorer's option of the context trees.
constexpr unsigned char kSearchFlags = 16;

const TdmAdmin& Rights() {
    return TdmAdmin::Rights();
}

// False for null as well, since dynamic_cast of a null pointer gives null.
bool IsGroup(osys::Object* o) {
    return dynamic_cast<TContextGroup*>(o) != nullptr;
}

// Releases an object lock on every way out of an action.
class TLockGuard {
public:
    TLockGuard(TObjectSpace* space, osys::Object* object) : space_(space), object_(object) {}
    // Does nothing when either pointer is null. The guard does not take the lock itself: the
    // caller must have locked the object successfully before constructing it.
    ~TLockGuard() {
        if (space_ && object_)
            space_->UnlockObject(object_);
    }
    // Releases now (before what follows the lock).
    void Release() {
        if (space_ && object_)
            space_->UnlockObject(object_);
        object_ = nullptr;
    }

private:
    TObjectSpace* space_;
    osys::Object* object_;
};

// The QPointer turns null by itself when the form is destroyed, so callers find either a live
// manager or none and never a dangling pointer.
QPointer<TfrmContextManager>& ManagerInstance() {
    static QPointer<TfrmContextManager> instance;
    return instance;
}

// Adapts the wizard to the signature of the editor dispatch. The space comes from the object when
// there is one, otherwise from FindObjectSpace without arguments. An object of another class
// becomes null in the cast and is handled as if no context had been given.
TEditorOpener ContextWizardOpener() {
    return [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
        TObjectSpace* space = object ? FindObjectSpace(object) : FindObjectSpace();
        return ShowContextWizard(space, dynamic_cast<TContext*>(object), params);
    };
}

} // namespace

// ---- The wizard ----

QSize ContextWizardMinSize(int dpi, bool inserting) {
    return kLimits.At(dpi, inserting);
}

int ContextWizardHelpContext(bool inserting) {
    return inserting ? 14 : 714;
}

TfrmContextWizard::TfrmContextWizard(QWidget* parent)
    : TfrmTreeLeafWizard(QStringLiteral("frmContextWizard"), QStringLiteral("Context"), true, kLimits,
                         parent) {
    pnMain->setObjectName(QStringLiteral("pnStep0"));
    const QString caption = LocalizeString(QStringLiteral("Введите наименование и описание контекста"));
    SetStepCaptions(caption, caption);
    // The number is worked out when help is asked for, because the form is constructed without
    // knowing its mode: 14 in wmInsert, 714 in any other mode.
    Wizard->OnGetHelpContext = [](TkxCustomWizard* w, QVariant& value) {
        value = ContextWizardHelpContext(w->Mode() == wmInsert);
    };
    DuplicateQuestion = LocalizeString(QString::fromUtf8(kDuplicate));
}

TContext* ShowContextWizard(TObjectSpace* space, TContext* context, const TNewObjectParams& params) {
    // The system is needed further down to look up the object class in its model, so a space
    // without one is answered like a missing space.
    if (!space || !space->GetSystem())
        return nullptr;
    // An existing context is checked among its own group's.
    TNewObjectParams record = params;
    // Works on a copy of the parameters, and a parent chosen by the caller takes precedence over
    // the context's own group.
    if (context && !record.Parent)
        record.Parent = context->GetPartOf();
    TWizardEntry e;
    // The form is made through a callback, so ShowObjectWizard decides when to construct it.
    // FormClass has to name the same class that the callback creates.
    e.MakeForm = [] { return new TfrmContextWizard; };
    e.FormClass = &TfrmContextWizard::staticMetaObject;
    e.DriverKind = TWizardEntry::Leaf;
    e.ClassName = QString::fromUtf8(TContext::ClassName);
    e.ObjectClass = space->GetSystem()->model().findClass(e.ClassName);
    e.Flags = wfDescription | wfNameList | wfDuplicateCheck;
    e.HelpContext = 714;
    e.InsertCaption = LocalizeString(QStringLiteral("Добавление контекста"));
    // In dmAdd mode the given context is not passed on as the object to edit, yet its group has
    // already been taken as the parent. Adding while context A of group G is given therefore
    // starts a new context in G and leaves A alone.
    return dynamic_cast<TContext*>(
        ShowObjectWizard(space, params.Settings.Mode == dmAdd ? nullptr : context, record, e));
}

// ---- The tree windows ----

TfrmContextTree::TfrmContextTree(const QString& objectName, QWidget* parent)
    : TTreeWindowForm(QStringLiteral("ContextGroup"), QStringLiteral("Context"), parent) {
    setObjectName(objectName);
    setWindowTitle(LocalizeString(QStringLiteral("Контексты")));
    SetHelpContext(15);
    resize(560, 440);
    ActionNewGroup =
        NamedWindowAction("ActionNewGroup", "Новая группа...", QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionNewContext =
        NamedWindowAction("ActionNewContext", "Новый контекст...", QKeySequence(Qt::Key_Insert), this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionObjects = NamedWindowAction("ActionObjects", "Объекты с указанным контекстом",
                                      QKeySequence(Qt::ALT | Qt::Key_F3), this);
    ActionCollapse = NamedWindowAction("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5), this);
    ActionSearchPanel =
        NamedWindowAction("ActionSearchPanel", "Панель  быстрого поиска", QKeySequence(), this);
    ActionShowDescription = NamedWindowAction("ActionShowDescription", "Описание", QKeySequence(), this);
    ActionShowToolbar = NamedWindowAction("ActionShowToolbar", "Панель инструментов", QKeySequence(), this);
    auto* layout = new QVBoxLayout(this);
    // The three toggle actions have to exist by now, because AddParts receives them as arguments.
    tvContexts = AddParts(layout, QStringLiteral("tvContexts"),
                          {ActionShowDescription, ActionShowToolbar, ActionSearchPanel},
                          {ActionShowDescription, ActionShowToolbar, ActionSearchPanel});

    // The search box gets a function instead of the space itself, because no space is bound yet
    // while the window is being constructed.
    sbSearch = AddTreeSearchBox(
        this, tbSearch, tvContexts, [this] { return ObjectSpace; }, lkContexts, kSearchFlags);

    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] { NewGroup(true); });
    ConnectGuarded(ActionNewContext, &QAction::triggered, this, [this] { NewContext(true); });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(FocusedElement());
    });
    ConnectGuarded(ActionObjects, &QAction::triggered, this, [this] { ShowObjects(false); });
    ConnectGuarded(ActionCollapse, &QAction::triggered, tvContexts, &TcxBoldTreeView::FullCollapse);
    // Goes through the virtual DoubleClicked, so the picker and the manager each give the double
    // click their own meaning without connecting it again.
    connect(tvContexts, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    connect(tvContexts->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FocusChanged(); });
}

// Runs before the Qt base destructors delete the child widgets, so the binding is released while
// the tree still exists.
TfrmContextTree::~TfrmContextTree() {
    binding_.Release();
}

// The description and actions are refreshed here only if Bind answers true. A caller that changes
// other state the actions depend on must update them itself, as Reuse does.
void TfrmContextTree::BindSpace(TObjectSpace* space) {
    if (binding_.Bind(this, space))
        FocusChanged();
}

osys::Object* TfrmContextTree::FocusedElement() const {
    return binding_.Focused();
}

TContext* TfrmContextTree::FocusedContext() const {
    return dynamic_cast<TContext*>(FocusedElement());
}

// Refreshes even if nothing was found or the element already had the focus. In the latter case Qt
// sends no currentChanged, and a description edited a moment ago would stay stale.
bool TfrmContextTree::Locate(osys::Object* element) {
    const bool found = LocateTreeElement(tvContexts, element);
    FocusChanged();
    return found;
}

// Being virtual, UpdateActions reaches the derived window's version, which uses that window's own
// actions and buttons. These must therefore exist before anything can trigger a focus change.
void TfrmContextTree::FocusChanged() {
    binding_.ShowFocused();
    UpdateActions();
}

void TfrmContextTree::UpdateActions() {
    osys::Object* focused = FocusedElement();
    // A group can be created with nothing focused, as in an empty tree, whereas a new context
    // needs a focused element.
    ActionNewGroup->setEnabled(Rights().CanCreate(kContextGroupRightsRow));
    ActionNewContext->setEnabled(focused && Rights().CanCreate(kContextRightsRow));
    ActionInform->setEnabled(focused != nullptr);
    ActionObjects->setEnabled(FocusedContext() != nullptr);
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

// Checks visibility as well as the enabled state, because the picker without creation and the
// manager in view mode hide this action while the rights alone decide whether it is enabled.
void TfrmContextTree::NewGroup(bool commit) {
    if (!ActionNewGroup->isEnabled() || !ActionNewGroup->isVisible())
        return;
    NewGroupInTree(ObjectSpace, tvContexts, "ContextGroup", commit);
    FocusChanged();
}

void TfrmContextTree::NewContext(bool commit) {
    if (!ActionNewContext->isEnabled() || !ActionNewContext->isVisible())
        return;
    NewLeafInTree(ObjectSpace, tvContexts, ContextWizardOpener(), commit);
    FocusChanged();
}

// Lists values for a context only: with a group focused, FocusedContext is null and nothing opens.
// The refresh afterwards covers changes made in that window.
void TfrmContextTree::ShowObjects(bool editable) {
    TContext* context = FocusedContext();
    if (!ActionObjects->isEnabled() || !context)
        return;
    ShowContextObjects(ObjectSpace, editable, context);
    FocusChanged();
}

// ---- The picker ----

TfrmSelectContext::TfrmSelectContext(TObjectSpace* space, bool withCreation, QWidget* parent)
    : TfrmContextTree(QStringLiteral("frmSelectContext"), parent), withCreation_(withCreation) {
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionNewGroup->setVisible(withCreation);
    ActionNewContext->setVisible(withCreation);
    tbMain->addActions({ActionNewGroup, ActionNewContext, ActionInform, ActionObjects, ActionCollapse});
    // Unlike the toolbar, the tree's own action list also gets ActionSelect.
    tvContexts->addActions(
        {ActionSelect, ActionNewGroup, ActionNewContext, ActionInform, ActionObjects, ActionCollapse});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(LocalizeString(QStringLiteral("Вы&брать")), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnClose = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnClose);
    // The cast relies on the base constructor having installed a QVBoxLayout. Another layout type
    // there would make it invalid without a compile error.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting requires a focused context, so the dialog cannot be accepted this way while a
    // group is focused.
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (ActionSelect->isEnabled() && FocusedContext())
            accept();
    });
    // The values window from the picker may change values only when the picker may create.
    disconnect(ActionObjects, &QAction::triggered, this, nullptr);
    // Replaces the base connection, which was dropped just before. With both in place one trigger
    // would open the values window twice, first read-only.
    ConnectGuarded(ActionObjects, &QAction::triggered, this, [this] { ShowObjects(withCreation_); });
    // Has to stay last: binding can refresh the actions, and this class's UpdateActions uses
    // ActionSelect and btnSelect, which are uninitialised until created above.
    BindSpace(space);
}

void TfrmSelectContext::UpdateActions() {
    TfrmContextTree::UpdateActions();
    ActionSelect->setEnabled(FocusedContext() != nullptr);
    btnSelect->setEnabled(ActionSelect->isEnabled());
}

// A double click on a group chooses nothing.
void TfrmSelectContext::DoubleClicked() {
    if (FocusedContext())
        ActionSelect->trigger();
}

// Without a space the current context comes back unchanged. The focused context is read after exec
// returns, while the local form and its tree still exist.
TContext* ShowSelectContext(TObjectSpace* space, TContext* current, bool withCreation) {
    if (!space)
        return current;
    TfrmSelectContext form(space, withCreation);
    form.Locate(current);
    form.tvContexts->setFocus();
    if (form.exec() == QDialog::Accepted && form.FocusedContext())
        return form.FocusedContext();
    return current;
}

// ---- The manager ----

TfrmContextManager::TfrmContextManager(QWidget* parent)
    : TfrmContextTree(QStringLiteral("frmContextManager"), parent),
      cutPaste_(std::make_unique<TAbsTreeElementCutPasteManager>()) {
    cutPaste_->SetKind(lkContexts);
    ActionEdit = NamedWindowAction("ActionEdit", "Изменить...", QKeySequence(Qt::Key_F4), this);
    ActionDelete = NamedWindowAction("ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete), this);
    ActionCut = NamedWindowAction("ActionCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X), this);
    ActionPaste = NamedWindowAction("ActionPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V), this);
    const QList<QAction*> all{ActionNewGroup, ActionNewContext, ActionEdit,    ActionDelete,  ActionCut,
                              ActionPaste,    ActionInform,     ActionObjects, ActionCollapse};
    tbMain->addActions(all);
    tvContexts->addActions(all);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The manager's creations stay in its own block: neither committed to the base nor unlocked after.
    disconnect(ActionNewGroup, &QAction::triggered, this, nullptr);
    // The base handlers must go before the new ones are connected, or a single trigger would
    // create first with commit and then again without it.
    disconnect(ActionNewContext, &QAction::triggered, this, nullptr);
    disconnect(ActionObjects, &QAction::triggered, this, nullptr);
    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] { NewGroup(false); });
    ConnectGuarded(ActionNewContext, &QAction::triggered, this, [this] { NewContext(false); });
    ConnectGuarded(ActionObjects, &QAction::triggered, this, [this] { ShowObjects(editable_); });
    ConnectGuarded(ActionEdit, &QAction::triggered, this, [this] { Edit(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    ConnectGuarded(ActionCut, &QAction::triggered, this, [this] { Cut(); });
    ConnectGuarded(ActionPaste, &QAction::triggered, this, [this] { Paste(); });
}

// Defined here because the header only forward-declares the cut and paste manager, and unique_ptr
// needs the complete type to delete it.
TfrmContextManager::~TfrmContextManager() = default;

// Called before each showing, since the instance outlives its dialog runs. An element cut during
// an earlier showing is forgotten. The final UpdateActions is needed even if binding refreshed
// already, because that refresh still saw the previous editable_.
void TfrmContextManager::Reuse(TObjectSpace* space, bool editable) {
    BindSpace(space);
    cutPaste_->Attach(space);
    cutPaste_->ClearCut();
    editable_ = editable;
    UpdateActions();
}

bool TfrmContextManager::CanEdit(osys::Object* element) const {
    if (!element)
        return false;
    return Rights().CanChange(IsGroup(element) ? kContextGroupRightsRow : kContextRightsRow);
}

// A group must be empty as well as permitted by the rights: one with a single part cannot be
// deleted here. A null element fails the cast and gives false in the last line.
bool TfrmContextManager::CanDelete(osys::Object* element) const {
    if (auto* group = dynamic_cast<TContextGroup*>(element))
        return group->GetParts().Count() == 0 && Rights().CanDelete(kContextGroupRightsRow);
    return element && Rights().CanDelete(kContextRightsRow);
}

void TfrmContextManager::UpdateActions() {
    TfrmContextTree::UpdateActions();
    osys::Object* focused = FocusedElement();
    // View mode hides the changing actions altogether. The enabled states below test editable_
    // too, because the handlers for edit, delete, cut and paste look at nothing but the enabled
    // state.
    for (QAction* a : {ActionNewGroup, ActionNewContext, ActionEdit, ActionDelete, ActionCut, ActionPaste})
        a->setVisible(editable_);
    ActionEdit->setEnabled(editable_ && CanEdit(focused));
    ActionDelete->setEnabled(editable_ && CanDelete(focused));
    // Cutting is the start of a move, so it follows the right to change the element. This line
    // must come after ActionEdit has been set.
    ActionCut->setEnabled(ActionEdit->isEnabled());
    ActionPaste->setEnabled(editable_ && focused && cutPaste_->CanPaste(focused));
}

// The window stays open and just loses its changing actions. Other codes are ignored.
void TfrmContextManager::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    editable_ = false;
    UpdateActions();
}

void TfrmContextManager::Edit() {
    osys::Object* element = FocusedElement();
    auto* root = dynamic_cast<TBusinessClassesRoot*>(element);
    if (!ActionEdit->isEnabled() || !root || !ObjectSpace)
        return;
    // Any result other than 0 means no lock was obtained, so nothing is edited and there is
    // nothing to unlock.
    if (ObjectSpace->LockObject(element, 4, false) != 0)
        return;
    try {
        // Released also when the edit dialog raises.
        TLockGuard lock(ObjectSpace, element);
        // If this throws, the guard is destroyed during unwinding before the handler runs, so the
        // object is already unlocked while the failure message is on screen.
        root->RunUpdate(&DialogSettingsEdit);
    } catch (const std::exception& e) {
        // Nothing raises into the window: the failure is shown, the lock is gone.
        ShowCommandFailure(e);
    }
    // Reached after a failure too. It puts the focus back on the element and reloads its
    // description, which may have changed.
    Locate(element);
}

void TfrmContextManager::Delete() {
    osys::Object* element = FocusedElement();
    if (!ActionDelete->isEnabled() || !element || !ObjectSpace)
        return;
    // Groups take their own path, with the check and the deletion both left to
    // DeleteGroupWithCheck. The code below deals with contexts only.
    if (IsGroup(element)) {
        DeleteGroupWithCheck(element, 3);
        FocusChanged();
        return;
    }
    auto* context = dynamic_cast<TContext*>(element);
    if (!context || ObjectSpace->LockObject(context, 8, true) != 0)
        return;
    bool agreed = false;
    {
        // The lock spans the check and the user's answer. The inner scope ends it before the
        // deletion starts, and agreed is declared outside so the answer survives.
        TLockGuard lock(ObjectSpace, context);
        agreed = CanDeleteContext(context);
    }
    // The deletion goes through the undo manager as one block labelled with the context's name in
    // quotes. The label is built before the block runs, while the context still exists.
    if (agreed)
        ChangeInUndoBlock(ObjectSpace->UndoManager(), QStringLiteral("«%1»").arg(context->GetName()),
                          [context] { context->deleteObject(); });
    FocusChanged();
}

void TfrmContextManager::Cut() {
    osys::Object* element = FocusedElement();
    if (ActionCut->isEnabled() && element)
        cutPaste_->Cut(element);
    UpdateActions();
}

void TfrmContextManager::Paste() {
    osys::Object* target = FocusedElement();
    if (!ActionPaste->isEnabled() || !target)
        return;
    // Taken before pasting so that the moved element can be focused afterwards, whatever Paste
    // does with the cut.
    osys::Object* moved = cutPaste_->GetCutElement();
    // The cut is cleared only after a successful paste. After a refused one this method leaves it
    // in place, so another target can be tried.
    if (cutPaste_->Paste(target)) {
        Locate(moved);
        cutPaste_->ClearCut();
    }
    UpdateActions();
}

// Does nothing on a group. A context opens for editing if the mode and rights allow it, otherwise
// its information is shown.
void TfrmContextManager::DoubleClicked() {
    TContext* context = FocusedContext();
    if (!context)
        return;
    if (editable_ && ActionEdit->isEnabled())
        Edit();
    else
        ShowObjectInfo(context);
}

void ShowContextManager(TObjectSpace* space, bool editable) {
    QPointer<TfrmContextManager>& instance = ManagerInstance();
    // Created without a parent and kept after exec returns. A new one is made only on first use or
    // after the earlier one was destroyed.
    if (!instance)
        instance = new TfrmContextManager;
    // Must precede exec: a new manager has no space and is in view mode until this call.
    instance->Reuse(space, editable);
    instance->tvContexts->setFocus();
    instance->exec();
}

TfrmContextManager* ContextManagerInstance() {
    return ManagerInstance().data();
}

void RegisterContextWindows() {
    RegisterEditor(TEditorKind::ContextWizard, ContextWizardOpener());
    ClientServices().ContextManager = [](const TClientServices::TWindowArgs& args) {
        ShowContextManager(FindObjectSpace(), args.editing);
    };
    // A current object that is not a context is treated as none, so closing the picker without
    // choosing then answers null and not that object.
    ClientServices().ShowSelectContext = [](TObjectSpace* space, osys::Object* current,
                                            bool withCreation) -> osys::Object* {
        return ShowSelectContext(space, dynamic_cast<TContext*>(current), withCreation);
    };
}
