// The selection window's moving of favourites: cut, drag and paste with the move confirmation.
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"

#include <QAction>
#include <QDropEvent>
#include <QTreeWidget>

namespace {

// Stored under the current user's registry root, so each Windows account keeps its own answer.
const QString SettingsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");
// 0 turns the move question off; a missing value reads as 1, so the question is shown until the
// user opts out.
const QString WarningValue = QStringLiteral("DoShowAnnoyingUserDragNDropWarning");

} // namespace

namespace mainform {

// Caps the quoted name at 20 characters: a 20-character name stays whole, while one of 21 becomes
// its first 17 plus three dots.
QString MoveQuestion(const QString& targetText) {
    const QString target = targetText.size() > 20 ? targetText.left(17) + QStringLiteral("...") : targetText;
    return TranslateInterfaceText(QStringLiteral("Перенести выбраные элементы в ")) + '"' + target + '"' +
           '?' + QStringLiteral("\r\n\r\n\r\n");
}

} // namespace mainform

// Replaces the cut list with the selected nodes, leaving out the two root nodes. On tab 3 it
// returns before the clear, so an earlier cut survives there.
void TfrmMain::CutNode() {
    if (tcCurrentTree() == 3)
        return;
    fCuttedNode.clear();
    for (QTreeWidgetItem* row : FTree->selectedItems())
        if (TAbstractNode* node = TDMnvTrees::NodeOf(row);
            node && node->OID() != nodeid::UserClassification && node->OID() != nodeid::FavoriteRoot)
            fCuttedNode.append(node);
    repaintList();
}

// Returns true at once when the question is turned off; otherwise the move goes ahead on a Yes
// alone.
bool TfrmMain::ConfirmMove(const QString& targetText) {
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, SettingsKey);
    if (key.readInteger(WarningValue, 1) == 0)
        return true;
    auto* forms = TGUIForms::Of(*fVXSystemState);
    forms->CreateAdviceForm();
    const int answer = forms->AdviceForm->InitYesNo(mainform::MoveQuestion(targetText));
    // Read while the form still exists, since the next call frees it.
    const bool again = forms->AdviceForm->ShowNextTime();
    forms->FreeAdviceForm();
    // The choice is saved whatever the answer, so a No with the question turned off lets later
    // moves through unasked. A failed write is logged and does not change the result.
    if (!key.writeInteger(WarningValue, again ? 1 : 0))
        LogWarningTo(QStringLiteral("Can't write ") + WarningValue);
    return answer == mrYes;
}

bool TfrmMain::PasteNode() {
    if (fCuttedNode.isEmpty())
        return false;
    // With nothing selected, value(0) gives null instead of failing; the targetNode test below
    // then guards the use of target.
    QTreeWidgetItem* target = FTree->selectedItems().value(0);
    const TAbstractNode* targetNode = TDMnvTrees::NodeOf(target);
    bool moved = false;
    if (targetNode && ConfirmMove(target->text(0))) {
        TAbstractNode* first = fCuttedNode.first();
        // The drag handlers test the folder type just for the cursor, so the tab, the folder type
        // and CanMoveNode are checked here before the parent changes.
        if (tcCurrentTree() == 4 && targetNode->NodeType() == nodetype::FavoriteFolder &&
            TContent::CanMoveNode(first->OID(), targetNode->OID())) {
            first->SetParentOID(targetNode->OID());
            moved = true;
        } else {
            ShowMessageDialogEx(Caption(), TranslateInterfaceText(QStringLiteral("Операция некорректна.")),
                                TMsgDlgType::mtInformation, mb::OK);
        }
    }
    return moved;
}

// The cut list is emptied whether or not the move took place, and before the tree is rebuilt,
// because it holds plain node pointers.
void TfrmMain::PasteAndRebuild() {
    PasteNode();
    fCuttedNode.clear();
    UpdateCurrentTree();
    SetList(true, ListPageWanted());
}

// Cutting on entry alone keeps the carried nodes fixed while the mouse moves. A drag from another
// source leaves the cut list as it was.
void TfrmMain::acceptCutDrag(QDropEvent* event, bool entering, const TAbstractNode* over, bool tabAllows) {
    // A drag from the tree cuts what it carries (a drag that ended elsewhere left nothing behind).
    if (entering && event->source() == FTree)
        CutNode();
    event->setDropAction(Qt::MoveAction);
    event->setAccepted(tabAllows && over && over->NodeType() == nodetype::FavoriteFolder &&
                       !fCuttedNode.isEmpty());
}

bool TfrmMain::treeDragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Qt derives the enter and move events from QDropEvent, so one cast serves both.
        auto* e = static_cast<QDropEvent*>(event);
        acceptCutDrag(e, event->type() == QEvent::DragEnter,
                      TDMnvTrees::NodeOf(FTree->itemAt(e->position().toPoint())), tcCurrentTree() == 4);
        return true;
    }
    case QEvent::DragLeave:
        return false;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // PasteNode takes its target from the tree selection, so the row under the mouse is
        // selected first. The dragged nodes were already collected on entry and are not lost by
        // this.
        if (QTreeWidgetItem* over = FTree->itemAt(e->position().toPoint()))
            TDMnvTrees::SelectTreeNode(over, FTree);
        e->setDropAction(Qt::IgnoreAction); // the tree's own move of rows is not wanted: the tree is rebuilt
        e->accept();
        guarded(QStringLiteral("TreeDragDrop"), [this] { PasteAndRebuild(); });
        return true;
    }
    default:
        return false;
    }
}

bool TfrmMain::listDragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        // Over empty space indexAt gives row -1, which the range test below turns into a null
        // node, and the drop is refused.
        const int row = FmainList->indexAt(e->position().toPoint()).row();
        acceptCutDrag(e, event->type() == QEvent::DragEnter,
                      row >= 0 && row < fListItems.size() ? fListItems[row].Node : nullptr, true);
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QModelIndex over = FmainList->indexAt(e->position().toPoint());
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        guarded(QStringLiteral("mainListDragDrop"), [this, over] {
            // The folder under the mouse becomes the selection (the tree follows through the selector).
            if (over.isValid())
                FmainList->setCurrentIndex(over.siblingAtColumn(0));
            PasteNode();
            fCuttedNode.clear();
            UpdateCurrentTree();
            SetList(true, ListPageWanted());
        });
        return true;
    }
    default:
        return false;
    }
}
