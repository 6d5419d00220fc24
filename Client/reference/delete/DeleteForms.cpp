/*
 * Runs the windows through which catalogue objects are deleted: a progress window that does the
 * deleting, a window for one object and a window for a tree group. The object's window shows what
 * is linked and hands the object to ShowDeleteObject, which runs the progress window. The group's
 * window deletes plain elements itself and sends fat ones through a progress window it keeps for
 * the run. The object's window opens no undo block, so its caller must open and settle one; the
 * group's window does both in RunDeletion. Failures inside button and timer handlers are kept as
 * an exception_ptr for the code that opened the window.
 */
#include "Client/reference/delete/DeleteForms.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/delete/ObjectLinks.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// Only the first "%s" is replaced, and by position, so a name that itself holds "%s" or "%1" goes
// in as it stands. A pattern without "%s" comes back unchanged.
QString FillName(const QString& pattern, const QString& name) {
    QString text = pattern;
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, name);
    return text;
}

namespace {

// The owner widget owns the action. addAction on the widget is what makes the shortcut work
// without the action being in a menu or toolbar, and the context limits the key to focus inside
// the owner. An empty key sequence gives an action that is reached from the menu only.
QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

} // namespace

// ---- The progress window ---------------------------------------------------------------------------

TfrmDeleteObject::TfrmDeleteObject(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmDeleteObject"));
    setWindowTitle(QStringLiteral("Удаление объекта"));
    auto* layout = new QVBoxLayout(this);
    panel_ = new QLabel(this);
    panel_->setObjectName(QStringLiteral("pnGroup"));
    // Captions come from catalogue data; as plain text, a "<" in one is not taken for markup.
    panel_->setTextFormat(Qt::PlainText);
    layout->addWidget(panel_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("pbDelete"));
    layout->addWidget(bar_);
    resize(420, 90);
}

// Hands itself to DeleteAll, which reports back through the methods below. Run does not clear
// cancelled_, so a window cancelled once answers false from then on. A cancel that comes in during
// the last step also gives false, even if everything is gone by then, and the caller's undo block
// has to bring it back.
bool TfrmDeleteObject::Run(osys::Object* object) {
    detail_.SetObject(object);
    detail_.Options = odDeleteDependants;
    detail_.DeleteAll(*this);
    return !cancelled_;
}

// The notice can arrive from the event pass in Progress, with the deletion still on the stack, so
// it only raises a flag.
void TfrmDeleteObject::TrackedFormNotify(quint8 code) {
    // The deletion stops before its next step; the run's owner closes the window.
    if (code == 1)
        cancelled_ = true;
}

// The wait cursor pushed here is taken off in EndDeletion; the two must stay paired or the cursor
// outlives the deletion.
void TfrmDeleteObject::BeginDeletion() {
    CursorManager().PushSQLWait();
}

void TfrmDeleteObject::EndDeletion() {
    CursorManager().Pop();
}

void TfrmDeleteObject::GroupStarted(const TObjectDetailGroup& group) {
    size_ = group.Count();
    positions_.clear();
    // Both values go in through one arg call, so a caption that contains "%2" is not filled a
    // second time.
    panel_->setText(QStringLiteral("Удаление \"%1\": (%2)").arg(group.Caption(), QString::number(size_)));
    // The range ends at size - 1: a group of 5 is full at value 4. qMax keeps an empty group from
    // giving a negative end. A group of one gives the range 0 to 0, which QProgressBar draws as a
    // busy bar.
    bar_->setRange(0, qMax(0, size_ - 1));
    bar_->setValue(0);
}

void TfrmDeleteObject::GroupFinished(const TObjectDetailGroup&) {
    panel_->clear();
    bar_->reset();
}

void TfrmDeleteObject::Progress(int done) {
    // A large group moves the bar at every hundredth only: repainting costs more than a deletion.
    const int step = size_ >= 100 ? size_ / 100 : 1;
    // With 250 elements the step is 250 / 100 = 2, so the bar moves at 2, 4, 6 and so on; below
    // 100 elements the step is 1. The fixed 1 also keeps the step from becoming 0, which would be
    // a division by zero here.
    if (done % step == 0) {
        bar_->setValue(done);
        positions_ << done;
    }
    // Runs at every step, even when the bar did not move, because a cancel notice can only get in
    // here while the deletion holds the thread. Other handlers can run from this point too, so
    // callers must expect re-entry.
    QCoreApplication::processEvents();
}

// Null or an already deleted object answers false without a window. Otherwise the whole deletion
// runs inside ShowModal, and the call returns after the window has closed.
bool ShowDeleteObject(osys::Object* object) {
    if (!object || object->isDeleted())
        return false;
    TfrmDeleteObject form;
    form.setWindowTitle(FillName(QStringLiteral("Удаление объекта \"%s\""), DisplayValueOrEmpty(object)));
    bool ran = false;
    // The timer handler writes to these locals by reference. It runs on the stack of ShowModal's
    // event loop, so ShowModal cannot return while Run is still working.
    std::exception_ptr failure;
    // The deletion starts once the window shows, so that its progress can be seen.
    QTimer::singleShot(0, &form, [&] {
        try {
            ran = form.Run(object);
        } catch (...) {
            // Kept instead of thrown on, since an exception must not pass through Qt's event loop.
            // ran stays false, so the window is rejected.
            failure = std::current_exception();
        }
        if (ran)
            form.accept();
        else
            form.reject();
    });
    form.ShowModal();
    // Thrown again only once the modal loop has ended; DeleteNow catches it and stores it in
    // Failure.
    if (failure)
        std::rethrow_exception(failure);
    // Cancelled is looked at again because a notice may still arrive between the end of Run and
    // the closing of the window.
    return ran && !form.Cancelled();
}

// ---- The object's delete window --------------------------------------------------------------------

TfrmCanDeleteObjectEx::TfrmCanDeleteObjectEx(osys::Object* object, int flags, const QString& question)
    : flags_(flags), question_(question) {
    setObjectName(QStringLiteral("frmCanDeleteObjectEx"));
    object_.Add(object);
    SetHelpContext(10000);
    // A document proxy is named by its document's name and title.
    QString name = DisplayValueOrEmpty(object);
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(object); proxy && proxy->GetGost())
        name = proxy->GetGost()->GetNameAndTitle();
    setWindowTitle(FillName(QStringLiteral("Удаление объекта \"%s\""), name));
    auto* layout = new QVBoxLayout(this);
    pnLinks_ = new QWidget(this);
    pnLinks_->setObjectName(QStringLiteral("pnLinks"));
    layout->addWidget(pnLinks_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK_ = new QPushButton(QStringLiteral("O&K"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_ = new QPushButton(this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);
    UpdateCloseCancelButton(true, btnOK_, btnCancel_);
    // A deletion that failed ends as Rejected, just like a refusal, so the dialog result alone
    // cannot tell them apart. The caller has to look at Failure first.
    ConnectGuarded(btnOK_, &QPushButton::clicked, this, [this] {
        DeleteNow();
        done(deleted_ ? QDialog::Accepted : QDialog::Rejected);
    });
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // These three get their handlers in Execute, and only when a links tree was made; until then
    // their keys do nothing.
    actInfo_ = MakeAction(this, "actInfo", QStringLiteral("Подробнее..."), QKeySequence(Qt::Key_F3));
    actCollapse_ =
        MakeAction(this, "actCollapse", QStringLiteral("Свернуть дерево"), QKeySequence(Qt::Key_F5));
    actExpand_ = MakeAction(this, "actExpand", QStringLiteral("Развернуть дерево"),
                            QKeySequence(Qt::CTRL | Qt::Key_F5));
    resize(480, 360);
}

// cancelled_ outweighs deleted_: DeleteObjectWithCheck commits only when the object was deleted
// and this flag is off. The cancel button does not set it.
void TfrmCanDeleteObjectEx::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    cancelled_ = true;
    reject();
}

// Fills the links panel and runs the window modally. The deletion itself starts inside ShowModal,
// from O&K or from Shown, so Deleted, Cancelled and Failure are to be read after this returns.
void TfrmCanDeleteObjectEx::Execute() {
    links_ = ShowObjectLinks(object(), pnLinks_);
    if (links_) {
        // The host's own actions take the place of the view's.
        TcxBoldTreeView* tree = links_->Tree();
        auto* popup = new QMenu(this);
        popup->addActions({actInfo_, actCollapse_, actExpand_});
        tree->SetPopupMenu(popup);
        // Taking the view's actions off its widget also takes their shortcuts away. Two live
        // actions on one key would be ambiguous to Qt, and neither would be triggered.
        for (QAction* a : {links_->ActionInfo(), links_->ActionCollapse(), links_->ActionExpand()})
            links_->removeAction(a);
        // Drops the tree's connections to the view's info action; otherwise a double click could
        // set off that action as well as this window's.
        tree->disconnect(links_->ActionInfo());
        connect(tree, &QAbstractItemView::doubleClicked, actInfo_, &QAction::trigger);
        ConnectGuarded(actInfo_, &QAction::triggered, this, [this] {
            if (!links_)
                return;
            osys::Object* target = links_->InfoTarget(links_->Tree()->GetSelected());
            if (TfrmObjectExInfo::CanShowInfo(target))
                ShowObjectInfo(target);
        });
        ConnectGuarded(actCollapse_, &QAction::triggered, tree, &TcxBoldTreeView::FullCollapse);
        ConnectGuarded(actExpand_, &QAction::triggered, tree, &TcxBoldTreeView::FullExpand);
        auto update = [this] {
            actInfo_->setEnabled(
                links_ && TfrmObjectExInfo::CanShowInfo(links_->InfoTarget(links_->Tree()->GetSelected())));
        };
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
        // currentChanged fires only on a change, so the starting state has to be set by hand.
        update();
    }
    ShowModal();
}

void TfrmCanDeleteObjectEx::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // A window gets a show event each time it is shown again, but the check for links may run once
    // only. The zero timer lets the show event finish first, so that Shown can ask and close the
    // window from the event loop.
    if (!shownOnce_) {
        shownOnce_ = true;
        QTimer::singleShot(0, this, [this] { Shown(); });
    }
}

void TfrmCanDeleteObjectEx::Shown() {
    // A deletion already under way (O&K pressed first, its progress runs a loop of its own) or a
    // tree with links: nothing to do here.
    if (started_ || cancelled_ || !isVisible() || (links_ && !links_->IsEmpty()))
        return;
    // Nothing else goes with the object: ask, when asked to, and delete without showing the tree.
    bool yes = true;
    // With flags 7 the dofAsk bit (2) is set, so the user is asked; with 5 the object would go at
    // once. A "no" leaves deleted_ false and closes the window as Rejected.
    if (flags_ & dofAsk)
        yes = question_.isEmpty() ? ConfirmDelete(DisplayValueOrEmpty(object())) : ConfirmDlg(question_);
    if (yes)
        DeleteNow();
    done(deleted_ ? QDialog::Accepted : QDialog::Rejected);
}

// Works once per window: started_ is set before the progress window opens its own event loop, so a
// second O&K or a late Shown comes back at once. It throws nothing from the deletion itself.
// Without dofInteractive, DeleteObjectWithCheck calls it directly and the window is never shown.
void TfrmCanDeleteObjectEx::DeleteNow() {
    osys::Object* target = object();
    if (!target || started_)
        return;
    started_ = true;
    try {
        if ((flags_ & dofUnlockFirst) && ObjectSpace)
            ObjectSpace->UnlockObject(target);
        // Must come before the deletion, so that the links tree is not left on objects that are
        // being removed.
        if (links_)
            links_->Detach();
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(target))
            root->TmpFlagOn(tmpChangedInWizard);
        deleted_ = ShowDeleteObject(target);
    } catch (...) {
        // Some dependants may be gone by now; the answer is still false, and cancelling the
        // caller's undo block brings them back.
        deleted_ = false;
        Failure = std::current_exception();
    }
}

// ---- The group's delete window ---------------------------------------------------------------------

namespace {

// The group tree: sub-groups by name, leaves by display value, children on demand.
QList<osys::NodeDescription> GroupTreeNodes() {
    // The parts below refer to the node kinds by name, so "Group" and "Leaf" must match the names
    // set here. A group lists "Group" among its own parts, which gives the tree any depth; a leaf
    // has no parts and ends the branch.
    osys::NodeDescription group;
    group.name = QStringLiteral("Group");
    group.contextClass = QStringLiteral("AbsTreeNode");
    group.textExpression = QStringLiteral("name");
    group.iconExpression = QStringLiteral("-1");
    group.parts = {
        {QStringLiteral("parts->filterOnType(AbsTreeNode)->orderby(name)"), QStringLiteral("Group"), {}, {}},
        {QStringLiteral("parts->filterOnType(AbsTreeLeaf)->orderby(displayValue)"),
         QStringLiteral("Leaf"),
         {},
         {}}};
    osys::NodeDescription leaf;
    leaf.name = QStringLiteral("Leaf");
    leaf.contextClass = QStringLiteral("AbsTreeLeaf");
    leaf.textExpression = QStringLiteral("displayValue");
    leaf.iconExpression = QStringLiteral("-1");
    // Elements that take others along are drawn in bold.
    for (osys::NodeDescription* d : {&group, &leaf})
        d->renderer = [](osys::Object* object, osys::Subscriber& subscriber) {
            osys::NodeStyle style;
            // A null object or a space without an evaluator gives the plain style. The subscriber
            // goes into the evaluation, so that the style can follow later changes of hasLinks.
            TObjectSpace* space = object ? FindObjectSpace(object) : nullptr;
            if (space && space->Evaluator() &&
                space->Evaluator()
                    ->evaluate(QStringLiteral("hasLinks"), object, nullptr, &subscriber)
                    .isTrue()) {
                QFont bold;
                bold.setBold(true);
                style.font = bold;
            }
            return style;
        };
    return {group, leaf};
}

} // namespace

// The window is built in full for automation too, where RunDeletion is called without showing it
// and the changes to buttons and status bar go unseen.
TfrmCanDeleteGroup::TfrmCanDeleteGroup(osys::Object* group, int flags, const TBeforeGroupDelete& beforeDelete,
                                       void* data)
    : flags_(flags), beforeDelete_(beforeDelete), data_(data) {
    setObjectName(QStringLiteral("frmCanDeleteGroup"));
    group_.Add(group);
    SetHelpContext(6);
    QString name;
    if (auto* element = dynamic_cast<TAbsTreeElement*>(group))
        name = element->GetName();
    setWindowTitle(FillName(QStringLiteral("Удаление группы \"%s\""), name));
    auto* layout = new QVBoxLayout(this);
    barText_ = new QLabel(this);
    barText_->setObjectName(QStringLiteral("lbBarText"));
    barText_->setTextFormat(Qt::PlainText);
    layout->addWidget(barText_);
    tree_ = new TcxBoldTreeView(this);
    tree_->setObjectName(QStringLiteral("tvGroup"));
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK_ = new QPushButton(QStringLiteral("O&K"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_ = new QPushButton(QStringLiteral("О&тмена"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnHelp_ = new QPushButton(QStringLiteral("&Справка"), this);
    btnHelp_->setObjectName(QStringLiteral("btnHelp"));
    btnStop_ = new QPushButton(QStringLiteral("Стоп"), this);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    btnStop_->hide();
    for (QPushButton* b : {btnOK_, btnCancel_, btnHelp_, btnStop_})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("sbProgress"));
    status_->hide();
    layout->addWidget(status_);
    // Unlike DeleteNow, RunDeletion throws. Here the exception is kept in Failure for
    // DeleteGroupWithCheck to throw again after ShowModal; a direct call lets it through.
    ConnectGuarded(btnOK_, &QPushButton::clicked, this, [this] {
        bool ok = false;
        try {
            ok = RunDeletion();
        } catch (...) {
            Failure = std::current_exception();
        }
        done(ok ? QDialog::Accepted : QDialog::Rejected);
    });
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp_, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    // "Стоп" is asked about at the next element.
    ConnectGuarded(btnStop_, &QPushButton::clicked, this, [this] { stopAsked_ = true; });

    actInfo_ = MakeAction(this, "actInfo", QStringLiteral("Подробнее..."), QKeySequence(Qt::Key_F3));
    actLinks_ = MakeAction(this, "actLinks", QStringLiteral("Показать связи объекта..."), QKeySequence());
    actCollapse_ =
        MakeAction(this, "actCollapse", QStringLiteral("Свернуть дерево"), QKeySequence(Qt::Key_F5));
    auto* popup = new QMenu(this);
    popup->addActions({actInfo_, actLinks_, actCollapse_});
    tree_->SetPopupMenu(popup);
    ConnectGuarded(actInfo_, &QAction::triggered, this, [this] {
        if (actInfo_->isEnabled())
            ShowObjectInfo(tree_->GetCurrentObject());
    });
    ConnectGuarded(actLinks_, &QAction::triggered, this, [this] {
        if (actLinks_->isEnabled())
            ShowObjectLinks(tree_->GetCurrentObject(), nullptr);
    });
    ConnectGuarded(actCollapse_, &QAction::triggered, tree_, &TcxBoldTreeView::FullCollapse);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });

    if (TdmCommonUtils* dm = dmCommonUtils())
        tree_->SetImages(dm->ImageListTreeView);
    tree_->SetOnGetImageIndex(TreeNodeImageHandler(false));
    TObjectSpace* space = group ? FindObjectSpace(group) : nullptr;
    // SetObjectSpace is reached only in this branch. Without a space or evaluator the tree stays
    // empty, and RunDeletion answers false because ObjectSpace is missing.
    if (space && space->Evaluator()) {
        SetObjectSpace(space);
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = new osys::OclVariables(system_.get(), this);
        variables_->setObject(QStringLiteral("varGroup"), group);
        osys::ObjectTreeModel* model = tree_->GetBoldProperties();
        model->setNodeDescriptions(GroupTreeNodes());
        model->setRootParts({{QStringLiteral("varGroup"), QStringLiteral("Group"), {}, {}}});
        tree_->SetVariables(variables_);
        // The handle comes last: varGroup, the node descriptions and the variables have to be in
        // place when the tree starts reading, as its root is the expression varGroup.
        tree_->SetBoldHandle(system_.get());
    }
    barText_->setText(QStringLiteral("Компоненты группы будут удалены!"));
    UpdateActions();
    resize(480, 400);
}

TfrmCanDeleteGroup::~TfrmCanDeleteGroup() {
    // system_ is destroyed with the members, before QWidget deletes the child tree, so the tree
    // has to let go of the handle first.
    tree_->GetBoldProperties()->setRootHandle(nullptr);
    // The progress window is created without a parent, so nothing else would delete it.
    delete progress_.data();
}

void TfrmCanDeleteGroup::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    // Stops the loop in RunDeletion before its next element, and Cancel passes the stop on to a
    // fat element being deleted right now. While deleting_ is set the window is not rejected here,
    // because that loop is still using it; the O&K handler closes it when the loop has ended.
    stopped_ = true;
    if (progress_)
        progress_->Cancel();
    if (!deleting_)
        reject();
}

// Both actions are off during a deletion and for a deleted or missing object. Links need
// everything that info needs, the category permission included, and GetHasLinks on top.
void TfrmCanDeleteGroup::UpdateActions() {
    osys::Object* current = tree_->GetCurrentObject();
    bool info = !deleting_ && current && !current->isDeleted();
    if (info)
        if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(current))
            info = selectable->GetCategoriesPermited();
    actInfo_->setEnabled(info);
    bool links = false;
    if (info)
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(current))
            links = root->GetHasLinks();
    actLinks_->setEnabled(links);
}

bool TfrmCanDeleteGroup::AskStop() {
    // Cleared before the question, so that after a "no" the run goes on and the next press asks
    // again.
    stopAsked_ = false;
    return ConfirmDlg(QStringLiteral("Остановить удаление?"));
}

void TfrmCanDeleteGroup::Locate(osys::Object* element) {
    // Noted even when the window is not visible; only the moves in the tree are skipped then.
    located_ << element;
    if (!isVisible())
        return;
    // The path from the first tree node down to the element's parent, along its parents.
    osys::ObjectTreeModel* model = tree_->GetBoldProperties();
    // The top rows load on demand; without this the index of the first row could be invalid and
    // the search would have nowhere to start.
    if (model->canFetchMore({}))
        model->fetchMore({});
    const TBoldTreeNode start = tree_->NodeOf(model->index(0, 0));
    const TBoldTreeNode node = TAbsTreeElementTreeViewManager::FindChildNode(tree_, start, element);
    if (node) {
        tree_->SetSelected(node);
        tree_->scrollTo(node.Index());
    }
    tree_->setFocus();
}

// Answers true only after CommitChanges has gone through. A stop cancels the block and answers
// false; a failure cancels it, if it is still open, and is thrown on. Either way the elements
// deleted so far come back, so a group goes whole or not at all.
bool TfrmCanDeleteGroup::RunDeletion() {
    osys::Object* group = group_.Alive(0);
    if (!group || !ObjectSpace)
        return false;
    if (beforeDelete_)
        beforeDelete_(data_);
    TUndoManager* undo = ObjectSpace->UndoManager();
    // The block opens before the elements are collected: at the outermost level it writes what is
    // pending, so that the collection (by SQL) sees every element, new ones included.
    undo->BeginChanges();
    // Tells the last handler whether the block is still open for it to cancel.
    bool blockOpen = true;
    // Weak on purpose: deleting one element may take others in the list along, and Alive then
    // gives null for them instead of a dangling pointer.
    TWeakObjectList collected;
    try {
        // Every element under the group, the group itself included.
        osys::ObjectList elements;
        TAbsTreeManager manager(*ObjectSpace->SystemPersistence());
        const osys::ClassInfo* leafClass = nullptr;
        if (auto* node = dynamic_cast<TAbsTreeNode*>(group))
            leafClass = node->LeafClass();
        manager.GetChildObjects(group->classInfo(), leafClass, tsGroups | tsElements | tsStartGroups, true,
                                group, elements);
        for (osys::Object* o : elements.items())
            collected.Add(o);
    } catch (...) {
        // The later handler does not cover this part, so the block is closed here. Nothing has
        // been deleted yet, and deleting_ is still false.
        undo->CancelChanges();
        throw;
    }
    // Set before UpdateActions, which reads it to switch the actions off.
    deleting_ = true;
    UpdateActions();
    status_->show();
    btnOK_->hide();
    btnCancel_->hide();
    btnHelp_->hide();
    btnStop_->show();
    const bool interactive = flags_ & dgfInteractive;
    try {
        const int total = collected.Count();
        int done = 0;
        int sinceFat = 0;
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        // Goes from the last collected element to the first: with 3 elements i is 2, 1, 0.
        // stopped_ is tested before each one, so a stop never interrupts a plain deletion halfway.
        for (int i = total - 1; i >= 0 && !stopped_; --i) {
            if (stopAsked_ && AskStop()) {
                stopped_ = true;
                break;
            }
            osys::Object* element = collected.Alive(i);
            // Gone already: a deletion earlier in this run took it along.
            if (element) {
                auto* root = dynamic_cast<TBusinessClassesRoot*>(element);
                const bool fat = root && root->GetIsFatObject();
                // Moving the tree is done for each fat element but only for some plain ones: after
                // a fat one sinceFat is 0, so the 1st, 11th and 21st plain elements that follow
                // are shown.
                if (interactive && (fat || sinceFat % 10 == 0))
                    Locate(element);
                if (fat) {
                    sinceFat = 0;
                    // Made at the first fat element and used again for the later ones, since Run
                    // takes a new object each time. In automation it works without being shown.
                    if (!progress_) {
                        progress_ = new TfrmDeleteObject;
                        progress_->setWindowTitle(windowTitle());
                        if (interactive)
                            progress_->show();
                    }
                    // False means the window was cancelled; that ends the whole run, not just this
                    // element.
                    if (!progress_->Run(element))
                        stopped_ = true;
                } else {
                    ++sinceFat;
                    element->deleteObject();
                }
            }
            // Counts elements that were already gone as well, so the number still reaches the
            // total: 5 collected with 2 taken along ends at 5 of 5.
            ++done;
            // The count and the stop button are served after the first deletion, then every 50 ms and
            // after the last: a pass of the event loop per element cost more than many deletions.
            if (done == 1 || done == total || sinceEvents.elapsed() >= 50) {
                status_->showMessage(QStringLiteral("Удалено %1 из %2").arg(done).arg(total));
                // This is where a press of the stop button or a close notice gets in; both only
                // set flags, which the loop reads before its next element.
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        }
        if (progress_)
            progress_->hide();
        deleting_ = false;
        // A close notice served in the pass after the last element also lands here, and the
        // finished deletion is then taken back in full.
        if (stopped_) {
            blockOpen = false;
            undo->CancelChanges();
            return false;
        }
        // Cleared before the commit, as before the cancel above: if the call throws, the handler
        // below must not cancel the same block a second time.
        blockOpen = false;
        undo->CommitChanges();
        return true;
    } catch (...) {
        deleting_ = false;
        if (blockOpen)
            undo->CancelChanges();
        throw;
    }
}
