/*
 * Implements three dialogs about locked objects and a lost server, and hooks two of them into the
 * lock window slots. The failure dialog can lead on to the manager viewer, which shows modules and
 * their resources as a tree built from the manager given to LoadManager. The tree is a snapshot:
 * committed nodes carry raw module addresses, which are checked against the manager's list before
 * use. The lost-server dialog closes the windows listed in WindowsToClose after itself.
 */
#include "Client/ui/LockWindows.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/multiuser/SocketClient.h"

#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---- TfrmRCFailStart --------------------------------------------------------------------------------

TfrmRCFailStart::TfrmRCFailStart(const QString& caption, rc::TResourceCompetitionClientFeature* feature,
                                 QWidget* parent)
    : QDialog(parent), feature_(feature) {
    setObjectName(QStringLiteral("frmRCFailStart"));
    setWindowTitle(caption);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    LabelCaption = new QLabel(QStringLiteral("Выполнение невозможно из-за блокировки объектов"), this);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnMore = new QPushButton(QStringLiteral("Подробнее"), this);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(LabelCaption, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnMore);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnMore, &QPushButton::clicked, this, &TfrmRCFailStart::btnMoreClick);
}

// ShowViewer(true) runs the viewer modally, so accept() closes this dialog only after the viewer
// has been closed. Without a feature or a viewer the button just closes the dialog.
void TfrmRCFailStart::btnMoreClick() {
    if (feature_ && feature_->Viewer)
        feature_->Viewer->ShowViewer(true);
    accept();
}

// Blocks until the user closes the dialog, which lives on the stack for just this call.
void ShowRCFailStart(const QString& caption, rc::TResourceCompetitionClientFeature* feature) {
    TfrmRCFailStart form(caption, feature);
    form.exec();
}

// ---- TfrmRCManagerViewer ----------------------------------------------------------------------------

namespace {

// Indexes 0 to 4 and 10 stand for module kinds, 5 to 8 for top-level nodes and 9 for resources.
// The colour table, addModule and updateImages must agree on this layout.
const int kImageCount = 11;

// The image list: plain marks told apart by colour, one per image index.
QList<QIcon> makeImages() {
    static const QColor colours[kImageCount] = {Qt::green,     Qt::yellow,    Qt::red,    Qt::blue,
                                                Qt::gray,      Qt::darkCyan,  Qt::cyan,   Qt::darkGray,
                                                Qt::lightGray, Qt::darkGreen, Qt::darkRed};
    QList<QIcon> icons;
    for (const QColor& c : colours) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setBrush(c);
        painter.drawRect(2, 2, 11, 11);
        icons << QIcon(pixmap);
    }
    return icons;
}

const QString kCommittedNode = QStringLiteral("Зафиксированные изменения");

} // namespace

TfrmRCManagerViewer::TfrmRCManagerViewer(QWidget* parent) : QDialog(parent), images_(makeImages()) {
    setObjectName(QStringLiteral("frmRCManagerViewer"));
    setWindowTitle(QStringLiteral("Сведения о заблокированных объектах"));
    treeList = new QTreeWidget(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setColumnCount(2);
    treeList->header()->hide();
    treeList->setContextMenuPolicy(Qt::ActionsContextMenu);

    const auto action = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    ActionAutoExpand = action("ActionAutoExpand", QStringLiteral("AutoExpand"));
    ActionAutoExpand->setCheckable(true);
    ActionExpand = action("ActionExpand", QStringLiteral("Развернуть"));
    ActionCollapse = action("ActionCollapse", QStringLiteral("Свернуть"));
    ActionExit = action("ActionExit", QStringLiteral("Выход"));
    ActionRefresh = action("ActionRefresh", QStringLiteral("Обновить"));
    // Starts disabled because nothing is focused yet; updateRefresh turns it on for a committed
    // module.
    ActionRefresh->setEnabled(false);

    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    // The same actions serve the tool bar and the tree's context menu, so their enabled and
    // checked states stay in step.
    for (QAction* a : {ActionAutoExpand, ActionExpand, ActionCollapse, ActionRefresh, ActionExit}) {
        bar->addAction(a);
        treeList->addAction(a);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(treeList, 1);
    resize(480, 360);

    connect(ActionAutoExpand, &QAction::toggled, this, &TfrmRCManagerViewer::autoExpandToggled);
    ConnectGuarded(ActionExpand, &QAction::triggered, treeList, &QTreeWidget::expandAll);
    ConnectGuarded(ActionCollapse, &QAction::triggered, treeList, &QTreeWidget::collapseAll);
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::close);
    ConnectGuarded(ActionRefresh, &QAction::triggered, this, &TfrmRCManagerViewer::refresh);
    // Both depend on the focused node: the top-level pictures show the focus, and refresh needs a
    // committed module under it.
    connect(treeList, &QTreeWidget::currentItemChanged, this, [this] {
        updateImages();
        updateRefresh();
    });
}

// The index is stored in the item even when it has no picture; in that case, as with -1, the
// item's icon is left as it was.
void TfrmRCManagerViewer::setImage(QTreeWidgetItem* item, int image) {
    item->setData(0, ImageRole, image);
    if (image >= 0 && image < images_.size())
        item->setIcon(0, images_.at(image));
}

QTreeWidgetItem* TfrmRCManagerViewer::addModule(QTreeWidgetItem* parent, rc::TCustomRCModule* module,
                                                bool committed) {
    auto* node = new QTreeWidgetItem(parent, {module->GetValue(QStringLiteral("module.caption"))});
    const int kind = module->GetKind();
    // Kinds 0 to 4 are their own image index. Kind 5 goes to 10 because image 5 already marks a
    // top-level node, and any other kind gets no picture.
    setImage(node, kind == 5 ? 10 : (kind >= 0 && kind <= 4 ? kind : -1));
    // Only committed modules store their address, which is how focusedCommitted tells them from
    // the modules of the other managers.
    if (committed)
        node->setData(0, ModuleRole, QVariant::fromValue<quintptr>(quintptr(module)));
    for (const auto& resource : module->Resources()) {
        // A resource without an object gets no row.
        if (!resource->GetObject())
            continue;
        auto* r = new QTreeWidgetItem(node, {resource->GetCaption(), QString::number(resource->GetStatus())});
        setImage(r, 9);
    }
    return node;
}

// Rebuilds the tree from nothing: one top-level node per entry in Managers, then one node for the
// committed modules, which is present even when it has no children. Without a manager the tree
// stays empty.
void TfrmRCManagerViewer::buildTree() {
    treeList->clear();
    if (!manager_)
        return;
    for (int m = 0; m < manager_->Managers.Count(); ++m) {
        rc::TCustomRCManager* other = manager_->Managers.Items(m);
        auto* root = new QTreeWidgetItem(treeList, {other->GetPublicId()});
        for (int i = 0; i < other->Modules.Count(); ++i)
            addModule(root, other->Modules.Items(i), false);
    }
    auto* committed = new QTreeWidgetItem(treeList, {kCommittedNode});
    for (int i = 0; i < manager_->Committed.Count(); ++i)
        addModule(committed, manager_->Committed.Items(i), true);
    // Runs once the modules are in place, since the picture of a top-level node depends on whether
    // it has children.
    updateImages();
    FitColumnsToTexts(treeList);
}

void TfrmRCManagerViewer::updateImages() {
    for (int i = 0; i < treeList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = treeList->topLevelItem(i);
        const bool focused = treeList->currentItem() == root;
        // With children the picture is 5, or 6 when focused; without, 7 or 8. A focused committed
        // node with nothing under it therefore shows 8.
        setImage(root, root->childCount() > 0 ? (focused ? 6 : 5) : (focused ? 8 : 7));
    }
}

// Gives the committed module of the focused node, or null for a top-level node, a resource, a
// module of another manager or an entry that has left the list. The stored address is only
// compared here, never dereferenced, as its module may have been deleted.
rc::TCustomRCModule* TfrmRCManagerViewer::focusedCommitted() const {
    QTreeWidgetItem* item = treeList->currentItem();
    if (!item || !manager_)
        return nullptr;
    auto* module = reinterpret_cast<rc::TCustomRCModule*>(item->data(0, ModuleRole).value<quintptr>());
    // Only a module still held as committed: the tree may be older than the list.
    return module && manager_->Committed.Contains(module) ? module : nullptr;
}

void TfrmRCManagerViewer::updateRefresh() {
    ActionRefresh->setEnabled(focusedCommitted() != nullptr);
}

// Also used by refresh to show the same manager again. New nodes start collapsed, so the
// auto-expand setting has to be applied after each rebuild, and the refresh action is then judged
// against the new tree.
void TfrmRCManagerViewer::LoadManager(rc::TCustomRCManager* manager) {
    manager_ = manager;
    buildTree();
    if (ActionAutoExpand->isChecked())
        treeList->expandAll();
    updateRefresh();
}

void TfrmRCManagerViewer::ShowViewer(bool modal) {
    // An open window is closed first so that it can come back in the mode now asked for; exec()
    // returns only when the viewer is closed, show() at once.
    if (isVisible())
        close();
    if (modal)
        exec();
    else
        show();
}

void TfrmRCManagerViewer::autoExpandToggled(bool on) {
    if (on)
        treeList->expandAll();
    else
        treeList->collapseAll();
}

void TfrmRCManagerViewer::refresh() {
    rc::TCustomRCModule* module = focusedCommitted();
    if (!module)
        return;
    // The module leaves the list before it is deleted, so the list never holds a dangling pointer.
    // The tree still has the old address until LoadManager rebuilds it, and nothing may read the
    // module in between.
    manager_->Committed.Remove(module);
    delete module;
    LoadManager(manager_);
}

// ---- TfrmLostServer ---------------------------------------------------------------------------------

TfrmLostServer::TfrmLostServer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLostServer"));
    setWindowTitle(QStringLiteral("DORazuvov"));
    Label1 = new QLabel(QStringLiteral("LostServer"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    btnClose = new QPushButton(QStringLiteral("OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo, 1);
    layout->addWidget(btnClose, 0, Qt::AlignRight);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &TfrmLostServer::btnCloseClick);
}

// Closes this dialog first, then asks each listed window to close.
void TfrmLostServer::btnCloseClick() {
    close();
    // The loop works on a copy, so a change to WindowsToClose while a window closes cannot disturb
    // the iteration.
    const QList<QPointer<QWidget>> windows = WindowsToClose;
    for (const QPointer<QWidget>& w : windows) {
        // A QPointer turns null when its widget is destroyed, which closing an earlier window in
        // the list may have caused.
        if (!w)
            continue;
        // For a wizard window the woUseStdCloseQuery bit is cleared before close(), so it is
        // already off when the close is handled; the other options keep their values.
        if (auto* wizardForm = qobject_cast<TkxWizardForm*>(w.data()))
            if (TkxCustomWizard* wizard = wizardForm->Wizard())
                wizard->Options &= TkxWizardOptions(~woUseStdCloseQuery);
        w->close();
    }
}

// The viewer slot is a factory: each call makes a new viewer without a parent, owned by the caller
// through the unique_ptr. The failure slot points straight at ShowRCFailStart.
void InstallLockWindows() {
    TLockWindowSlots& hooks = LockWindowSlots();
    hooks.MakeManagerViewer = []() -> std::unique_ptr<rc::IRCManagerViewer> {
        return std::make_unique<TfrmRCManagerViewer>();
    };
    hooks.ShowFailStart = ShowRCFailStart;
}
