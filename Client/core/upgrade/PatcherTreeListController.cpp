/*
 * Shows a patcher's items as a tree, starts the run and displays how it goes. Show keeps the
 * patcher's address, fills the tree and either waits for the button or runs at once; in each case
 * the window passes itself to Execute, and the progress, status and state methods display the run.
 * nodes_ and items_ map patch items to tree nodes and back, and are rebuilt together with the
 * tree. The patcher must stay alive as long as the window uses it.
 */
#include "Client/core/upgrade/PatcherTreeListController.h"

#include "Client/base/SlotGuard.h"
#include "Client/base/Waiting.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <typeinfo>

namespace {

// The indexes are those UpdateNode chooses: 0 running, 1 done, 2 version, 3 and 4 an open and a
// closed group. Any other index, such as -1 for a patch that is neither running nor done, gives an
// empty icon, which also clears an earlier one.
QIcon ImageOf(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
    case 0:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 1:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case 2:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case 3:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 4:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    default:
        return {};
    }
}

} // namespace

TfrmPatcherTreeListController::TfrmPatcherTreeListController(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);

    treeList = new QTreeWidget(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setColumnCount(2);
    treeList->setHeaderLabels({QStringLiteral("Порядок обновления данных"), QString()});
    treeList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(treeList, 1);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto* progressLayout = new QHBoxLayout(pnlProgress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    ProgressBar = new QProgressBar(pnlProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    progressLayout->addWidget(ProgressBar);
    layout->addWidget(pnlProgress);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* buttons = new QHBoxLayout(pnButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    labRemaining = new QLabel(QStringLiteral("Осталось:"), pnButtons);
    labRemaining->setObjectName(QStringLiteral("labRemaining"));
    labRemaining->setVisible(false);
    buttons->addWidget(labRemaining, 1);
    btnOk = new QPushButton(QStringLiteral("&Выполнить"), pnButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Закрыть"), pnButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnButtons);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar);
    StatusBar->addWidget(StatusPanel, 1);
    layout->addWidget(StatusBar);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TfrmPatcherTreeListController::btnOkClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TfrmPatcherTreeListController::btnCancelClick);
    // The signal also fires when code changes the current item, so selections made by StateChanged
    // and SelectItem update the path in the status bar too.
    connect(treeList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowPath(current); });
    // A group's icon depends on whether its node is open, so both signals choose it again.
    connect(treeList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { UpdateNode(node); });
    connect(treeList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) { UpdateNode(node); });
    resize(560, 420);
}

TfrmPatcherTreeListController::~TfrmPatcherTreeListController() = default;

// With shown items, an unattended patcher runs straight away in a window without buttons, and
// otherwise exec() blocks until the user closes the dialog. With nothing to show but something to
// execute, the run goes ahead without opening this window.
void TfrmPatcherTreeListController::Show(TCustomPatcher& patcher) {
    patcher_ = &patcher;
    setWindowTitle(patcher.GetCaption());
    FillTree();
    if (!patcher.ShownItems().isEmpty()) {
        if (patcher.Unattended()) {
            // Nobody is there to press a button: the window only shows what happens.
            btnOk->setEnabled(false);
            btnCancel->setEnabled(false);
            btnOk->setVisible(false);
            btnCancel->setVisible(false);
            // show() returns at once, unlike exec(), so the run can start on the next line with
            // the window already open.
            QDialog::show();
            patcher.Execute(this);
        } else {
            exec();
        }
    } else if (!patcher.ExecuteList().isEmpty()) {
        patcher.Execute(this);
    }
}

void TfrmPatcherTreeListController::FillTree() {
    treeList->clear();
    nodes_.clear();
    items_.clear();
    // The patcher itself stands for the root: items whose Parent() is the patcher become top-level
    // nodes.
    AddNodes(nullptr, patcher_);
    treeList->expandAll();
    // Comes after expandAll(), because the group icons are read from the expanded state.
    UpdateAllNodes();
}

// Each call scans the whole shown list for the children of one item and then recurses into each
// child, so siblings keep the list's order. An item whose parent is not itself shown gets no node.
void TfrmPatcherTreeListController::AddNodes(QTreeWidgetItem* parentNode, const TPatchItem* parentItem) {
    for (TPatchItem* item : patcher_->ShownItems()) {
        if (item->Parent() != parentItem)
            continue;
        auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(treeList);
        node->setText(0, item->GetCaption());
        if (dynamic_cast<TPatchProxy*>(item))
            node->setText(1, item->GetName());
        nodes_.insert(item, node);
        items_.insert(node, item);
        AddNodes(node, item);
    }
}

// A proxy gets its icon from its state, and bold text while it runs; the font is set on every
// call, so bold goes away once the state moves on.
void TfrmPatcherTreeListController::UpdateNode(QTreeWidgetItem* node) {
    TPatchItem* item = items_.value(node);
    if (!item)
        return;
    int image = -1;
    bool bold = false;
    if (auto* proxy = dynamic_cast<TPatchProxy*>(item)) {
        if (proxy->State() == TPatchProxy::psRunning) {
            image = 0;
            bold = true;
        } else if (proxy->State() == TPatchProxy::psDone) {
            image = 1;
        }
    } else if (typeid(*item) == typeid(TPatchVersion)) {
        image = 2;
    } else {
        // Reached by whatever is neither a proxy nor exactly a TPatchVersion. The typeid test does
        // not match subclasses, so a class derived from TPatchVersion would get a folder icon as
        // well.
        image = node->isExpanded() ? 3 : 4;
    }
    node->setData(0, ImageIndexRole, image);
    node->setIcon(0, ImageOf(image));
    QFont font = node->font(0);
    font.setBold(bold);
    node->setFont(0, font);
}

void TfrmPatcherTreeListController::UpdateAllNodes() {
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        UpdateNode(it.key());
}

// Walks up from the node and prepends each caption, so node C under B under A reads "A\B\C". A
// null node, as when the tree is cleared, empties the panel.
void TfrmPatcherTreeListController::ShowPath(QTreeWidgetItem* node) {
    QStringList captions;
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        captions.prepend(n->text(0));
    StatusPanel->setText(captions.join(QLatin1Char('\\')));
}

void TfrmPatcherTreeListController::Repaint() {
    // repaint() draws immediately instead of queueing a paint event, so changes appear even while
    // Execute keeps control from the event loop.
    repaint();
}

void TfrmPatcherTreeListController::btnOkClick() {
    if (!patcher_)
        return;
    btnOk->setEnabled(false);
    btnOk->setDefault(false);
    // ProgressStep processes events during the run, so an enabled button could close the window
    // while Execute is still working.
    btnCancel->setEnabled(false);
    patcher_->Execute(this);
    // The start button stays disabled after the run, and closing becomes the default action.
    btnCancel->setEnabled(true);
    btnCancel->setDefault(true);
    Repaint();
}

void TfrmPatcherTreeListController::btnCancelClick() {
    // Success means that nothing remains, so closing before the run or after a partial one records
    // failure.
    if (patcher_)
        patcher_->SetSuccess(patcher_->Remaining() == 0);
    close();
    if (isModal())
        reject();
}

void TfrmPatcherTreeListController::ProgressStart(TCustomPatch& patch, int maximum) {
    // A maximum of 0, or a negative one raised to 0, equals the bar's minimum, and Qt then draws a
    // busy indicator instead of a percentage.
    ProgressBar->setMaximum(qMax(0, maximum));
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    labRemaining->setVisible((patch.GetOptions() & poShowRemaining) != 0);
    counter_.SetTotal(maximum);
    Repaint();
}

void TfrmPatcherTreeListController::ProgressStep(TCustomPatch& patch, int position) {
    // The counter must have the new position before the remaining time is read from it below.
    counter_.Step(position);
    ProgressBar->setValue(position);
    if (patch.GetOptions() & poShowRemaining) {
        const QString left = FormatElapsed(counter_.GetValue(TElapsedCounter::Remaining));
        labRemaining->setText(left.isEmpty() ? QString() : QStringLiteral("Осталось: %1").arg(left));
    }
    // Execute runs on the window's own thread, so without this the window would not react between
    // steps. Handlers may therefore run in the middle of a patch.
    QApplication::processEvents();
}

void TfrmPatcherTreeListController::ProgressEnd(TCustomPatch&) {
    ProgressBar->setVisible(false);
    labRemaining->setVisible(false);
    Repaint();
}

// An empty text ends the wait display; any other text opens it or replaces what it says.
void TfrmPatcherTreeListController::ShowStatus(TCustomPatch*, const QString& text) {
    if (text.isEmpty())
        HideWaitForm();
    else
        ShowWaitForm(text, this);
}

void TfrmPatcherTreeListController::StateChanged(TCustomPatch& patch) {
    // The lookup gives null for a patch that has no node, for instance when the run started
    // without shown items; the refresh and repaint still follow.
    QTreeWidgetItem* node = nodes_.value(&patch.Proxy());
    if (node)
        treeList->setCurrentItem(node);
    // Refreshes every node, so other proxies whose state has changed are redrawn too.
    UpdateAllNodes();
    if (node) {
        treeList->scrollToItem(node);
        treeList->setCurrentItem(node);
    }
    Repaint();
}

// An item without a node leaves the selection as it is.
void TfrmPatcherTreeListController::SelectItem(TPatchItem& item) {
    if (QTreeWidgetItem* node = nodes_.value(&item)) {
        treeList->scrollToItem(node);
        treeList->setCurrentItem(node);
    }
}
