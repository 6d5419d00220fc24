/*
 * Shows the classification as a tree with check boxes, where an unchecked class is a banned one,
 * and lets the user change the bans. Fill must come first: it keeps the session, builds the rows
 * and derives their checks from TBanner. Later changes pass through TreeNodeCheckChanged, which
 * updates the branch and the rows above and notes the new states in fChangedNodes by OID. Bans
 * change only in btnOkClick, so Cancel simply drops the notes. Alongside this, a timer loads the
 * pictures of the rows in view bit by bit.
 */
#include "nuvrelclient/ui/trees/ClassificationEditor.h"

#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Returns the number of leaves under the row and adds the checked ones to checked, which the
// caller has to set to zero first. A folder with three classes, two of them checked, returns 3 and
// adds 2. Folders themselves are not counted when they have children.
int countLeaves(QTreeWidgetItem* item, int& checked) {
    if (item->childCount() == 0) {
        checked += item->checkState(0) == Qt::Checked;
        return 1;
    }
    int total = 0;
    for (int i = 0; i < item->childCount(); ++i)
        total += countLeaves(item->child(i), checked);
    return total;
}

// Only the code "-" reads as no.
QString yesNo(const QString& code) {
    return TranslateInterfaceText(code != QLatin1String("-") ? QStringLiteral("Да") : QStringLiteral("Нет"));
}

} // namespace

TfrmEditClassification::TfrmEditClassification(QWidget* parent) : QDialog(parent) {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setMinimumSize(300, 300);
    resize(493, 360);
    Tree = new QTreeWidget(this);
    Tree->setColumnCount(2);
    Tree->setHeaderHidden(true);
    Tree->setColumnHidden(1, true);
    Tree->setIconSize(QSize(16, 16));
    Image96 = new QLabel(this);
    Image96->setFixedSize(96, 98);
    lbInfo = new QLabel(this);
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnHelp = new QPushButton(this);
    ImageUpdateTimer = new QTimer(this);
    ImageUpdateTimer->setInterval(250);

    auto* info = new QHBoxLayout;
    info->addWidget(lbInfo, 1);
    info->addWidget(Image96);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree, 1);
    layout->addLayout(info);
    layout->addLayout(buttons);

    setWindowTitle(TranslateInterfaceText(QStringLiteral("Настройка применяемости")));
    btnCancel->setText(TranslateInterfaceText(QStringLiteral("Отмена")));
    btnHelp->setText(TranslateInterfaceText(QStringLiteral("Справка")));
    btnOk->setText(TranslateInterfaceText(QStringLiteral("OK")));

    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Check states set by the code itself arrive here too. fChecking keeps them out while Fill
        // or TreeNodeCheckChanged is at work; otherwise every row written by setBranch would start
        // another round for its own branch.
        if (column == 0 && !fChecking)
            TreeNodeCheckChanged(item);
    });
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(1210); });
    MarkHelpCommand(btnHelp);
    connect(ImageUpdateTimer, &QTimer::timeout, this, [this] { ImageUpdateTimerTimer(); });
}

void TfrmEditClassification::Fill(TVXSystemState& AVXSystemState) {
    fVXSystemState = &AVXSystemState;
    fChangedNodes.clear();
    fSizeSaved = false;
    TGUIForms::Of(AVXSystemState)->LoadMultiUsageGeometry(this, {});
    TPartTypesSet all;
    all.set();
    // Stays set until all states are final, so that the initial checks do not land in
    // fChangedNodes.
    fChecking = true;
    // Sorting is off while rows are added and visited, so they do not move under the iterator; it
    // is turned on again at the end.
    Tree->setSortingEnabled(false);
    DMnvTrees().FillTreeWithClasses(Tree, treemask::Classification, all, true, true, nodeid::Root,
                                    AVXSystemState);
    // Everything starts checked, then the branches of banned nodes are unchecked, and last the
    // folders are worked out from their children. With one of three classes banned, their folder
    // ends up partially checked. None of this is recorded, as it only mirrors the existing bans.
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        setBranch(Tree->topLevelItem(i), Qt::Checked, false);
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        const TAbstractNode* node = TDMnvTrees::NodeOf(*it);
        // A row that is already unchecked was reached through a banned row above it, so its branch
        // needs no second pass.
        if (node && TBanner::GetBanState(node) == bsBanned && (*it)->checkState(0) != Qt::Unchecked)
            setBranch(*it, Qt::Unchecked, false);
    }
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        stateFromChildren(Tree->topLevelItem(i));
    fChecking = false;
    Tree->sortByColumn(0, Qt::AscendingOrder);
    Tree->setSortingEnabled(true);
    ImageUpdateTimer->start();
}

// A check passes on to the rows of the branch, which the user changed with it; the rows above only
// show the state of their branch.
void TfrmEditClassification::setBranch(QTreeWidgetItem* item, Qt::CheckState state, bool record) {
    item->setCheckState(0, state);
    // One entry per OID holds the latest state, so unticking and ticking a class again leaves a
    // single entry with true.
    if (record)
        if (const TAbstractNode* node = TDMnvTrees::NodeOf(item))
            fChangedNodes[node->OID()] = state != Qt::Unchecked;
    for (int i = 0; i < item->childCount(); ++i)
        setBranch(item->child(i), state, record);
}

// Works from the bottom up: each child is settled before its parent counts it. A leaf keeps its
// own state. A partially checked child counts for neither side, so one checked and one partial
// child make the parent partial.
Qt::CheckState TfrmEditClassification::stateFromChildren(QTreeWidgetItem* item) {
    if (item->childCount() == 0)
        return item->checkState(0);
    int checked = 0, unchecked = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        const Qt::CheckState s = stateFromChildren(item->child(i));
        checked += s == Qt::Checked;
        unchecked += s == Qt::Unchecked;
    }
    const Qt::CheckState state = unchecked == item->childCount() ? Qt::Unchecked
                                 : checked == item->childCount() ? Qt::Checked
                                                                 : Qt::PartiallyChecked;
    item->setCheckState(0, state);
    return state;
}

// Goes up from the changed row's parent to the top. Looking at direct children is enough, because
// each level is already right when the next one above reads it, and the rest of the tree is
// unaffected.
void TfrmEditClassification::refreshAncestors(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        int checked = 0, unchecked = 0;
        for (int i = 0; i < p->childCount(); ++i) {
            checked += p->child(i)->checkState(0) == Qt::Checked;
            unchecked += p->child(i)->checkState(0) == Qt::Unchecked;
        }
        p->setCheckState(0, unchecked == p->childCount() ? Qt::Unchecked
                            : checked == p->childCount() ? Qt::Checked
                                                         : Qt::PartiallyChecked);
    }
}

// The row and its whole branch are recorded, while the rows above are only redrawn. Unticking a
// folder with two classes notes three entries; unticking the last checked class of a folder shows
// that folder unchecked without noting it, so it does not get banned itself.
void TfrmEditClassification::TreeNodeCheckChanged(QTreeWidgetItem* item) {
    fChecking = true;
    setBranch(item, item->checkState(0), true);
    refreshAncestors(item);
    fChecking = false;
    // The count of checked elements in the text may have changed with the branch.
    lbInfo->setText(InfoText());
}

void TfrmEditClassification::TreeSelectionChanged() {
    // The blank picture in the window colour replaces the previous one even when the current row
    // has no node.
    QPixmap picture(96, 96);
    picture.fill(palette().color(QPalette::Window));
    if (TAbstractNode* node = TDMnvTrees::NodeOf(Tree->currentItem())) {
        try {
            // Loaded before BImage is read below. A failure is only logged, and the text is still
            // updated.
            LoadNodeImages(node);
        } catch (const std::exception& e) {
            LogWarningTo(ExceptionMessage(e));
        }
        QPainter painter(&picture);
        painter.drawImage(0, 0, DMnvTrees().ImList_Big().Image(node->BImage()));
    }
    Image96->setPixmap(picture);
    lbInfo->setText(InfoText());
}

QString TfrmEditClassification::InfoText() const {
    QTreeWidgetItem* item = Tree->currentItem();
    const TAbstractNode* node = TDMnvTrees::NodeOf(item);
    if (!node)
        return {};
    const int type = node->NodeType();
    QString kind = QStringLiteral("Элемент: ");
    if (type == nodetype::PartClass || type == nodetype::PartFolder)
        kind = QStringLiteral("Элемент: Nuvrel - ");
    else if (type == nodetype::KTEClass || type == nodetype::KTEFolder)
        kind = QStringLiteral("Элемент: Конструктивные элементы - ");
    const QString crlf = QStringLiteral("\r\n");
    QString text = TranslateInterfaceText(kind) + TranslateDataText(node->InternalName()) + crlf +
                   TranslateInterfaceText(QStringLiteral("Описание: ")) + node->Description();
    if (IsFolderKind(type)) {
        // The numbers cover all levels below the folder, for example 2/3 for two checked classes
        // out of three.
        int checked = 0;
        const int total = countLeaves(item, checked);
        text += crlf + TranslateInterfaceText(QStringLiteral("Содержит элементов: ")) +
                QString::number(checked) + '/' + QString::number(total);
    } else if (IsItemKind(type)) {
        const auto* part = dynamic_cast<const TAbstractPartNode*>(node);
        text += crlf + TranslateInterfaceText(QStringLiteral("Имеет 2D-представление: ")) +
                yesNo(part ? part->MethodCode2D() : QString()) + crlf +
                TranslateInterfaceText(QStringLiteral("Имеет 3D-представление: ")) +
                yesNo(part ? part->MethodCode3D() : QString());
    }
    return text;
}

void TfrmEditClassification::ImageUpdateTimerTimer() {
    // Stopped during the pass because processEvents below would otherwise let the next tick start
    // a second pass inside this one.
    ImageUpdateTimer->stop();
    try {
        QTreeWidgetItem* item = Tree->itemAt(0, 0);
        // The height of the first visible row stands for all rows and is at least 1, as it is used
        // as a divisor. A viewport of 200 with rows of 18 gives 11 + 1 = 12 rows; the extra one
        // allows for a row cut off at the bottom edge.
        const int rowHeight = item ? qMax(1, Tree->visualItemRect(item).height()) : 1;
        const int visible = Tree->viewport()->height() / rowHeight + 1;
        for (int n = 0; item && n < visible; ++n, item = Tree->itemBelow(item)) {
            TAbstractNode* node = TDMnvTrees::NodeOf(item);
            if (!node)
                continue;
            // Each node is loaded once. After a failure the flag stays off, so a later pass tries
            // again, and this pass goes on with the next row.
            if (!node->HasLoadedImage()) {
                try {
                    LoadNodeImages(node);
                    node->SetHasLoadedImage(true);
                } catch (...) {
                    node->SetHasLoadedImage(false);
                }
                // Loading may take time, so waiting input and painting get their turn after every
                // load.
                QApplication::processEvents();
            }
            if (item->data(0, treerole::ImageIndex).toInt() != node->SImage()) {
                item->setData(0, treerole::ImageIndex, node->SImage());
                item->setIcon(0, DMnvTrees().SmallIcon(node->SImage()));
            }
        }
    } catch (...) {
        // A picture that cannot be had must not stop the others.
    }
    ImageUpdateTimer->start();
}

void TfrmEditClassification::btnOkClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        for (const auto& [oid, checked] : fChangedNodes) {
            // The noted state is compared with the present ban, so only real differences are
            // applied: a class unticked and then ticked again is neither banned nor unbanned.
            const bool banned = TBanner::GetBanState(oid) == bsBanned;
            if (banned && checked) {
                TBanner::UnBanClass(oid, *fVXSystemState);
            } else if (!banned && !checked) {
                const TAbstractNode* node = TContent::GetNodeByOID(oid);
                // The ban is stored with a readable name; when the content model has no node for
                // the OID, the OID itself serves as the name.
                TBanner::BanClass(oid, TranslateDataText(node ? node->InternalName() : oid), *fVXSystemState);
            }
        }
    } catch (...) {
        // The override cursor applies to the whole application and must be taken off on this way
        // out too. Entries handled before the failure are not undone here.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    done(QDialog::Accepted);
}

void TfrmEditClassification::saveSize() {
    // Closing can pass through both closeEvent and done, as QDialog::closeEvent calls reject; the
    // flag, reset by Fill, lets the size be written once. It is set before writing, so a failed
    // attempt is not repeated.
    if (fSizeSaved)
        return;
    fSizeSaved = true;
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    // The chain stops at the first failure, so one message covers the key and both values, and the
    // width is not written when the height could not be.
    if ((!key.exists() && !key.create()) || !key.writeInteger(QStringLiteral("OPHEIGHT"), height()) ||
        !key.writeInteger(QStringLiteral("OPWIDTH"), width()))
        LogFatalTo(QStringLiteral("Can't Create\\OpenWrite RegKey: ") + GUIFormsRegKey);
}

// The OK and Cancel buttons and the Escape key all end here, so the timer stops and the size is
// saved whatever the result.
void TfrmEditClassification::done(int result) {
    ImageUpdateTimer->stop();
    saveSize();
    QDialog::done(result);
}

void TfrmEditClassification::closeEvent(QCloseEvent* event) {
    ImageUpdateTimer->stop();
    saveSize();
    QDialog::closeEvent(event);
}
