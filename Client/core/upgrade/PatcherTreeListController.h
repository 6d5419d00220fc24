#pragma once

#include "Client/base/ElapsedCounter.h"
#include "Client/core/upgrade/Patches.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The patch dialog: the patches still to run as a tree, the run on the user's command, and its
// progress. In unattended mode it shows itself without waiting and runs at once.
class TfrmPatcherTreeListController : public QDialog, public IPatcherController {
    Q_OBJECT
public:
    // The role of a node's image index (-1 for none): 0 running or failed, 1 done, 2 version node,
    // 3 open group, 4 closed group.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit TfrmPatcherTreeListController(QWidget* parent = nullptr);
    ~TfrmPatcherTreeListController() override;

    void ProgressStart(TCustomPatch& patch, int maximum) override;
    void ProgressStep(TCustomPatch& patch, int position) override;
    void ProgressEnd(TCustomPatch& patch) override;
    void ShowStatus(TCustomPatch* patch, const QString& text) override;
    void StateChanged(TCustomPatch& patch) override;
    void SelectItem(TPatchItem& item) override;
    void Show(TCustomPatcher& patcher) override;

    QTreeWidgetItem* NodeOf(const TPatchItem* item) const { return nodes_.value(item); }
    TElapsedCounter& Counter() { return counter_; }

    QWidget* pnButtons = nullptr;
    QLabel* labRemaining = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* pnlProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTreeWidget* treeList = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;

public slots:
    void btnOkClick();
    void btnCancelClick();

private:
    void FillTree();
    void AddNodes(QTreeWidgetItem* parentNode, const TPatchItem* parentItem);
    void UpdateNode(QTreeWidgetItem* node);
    void UpdateAllNodes();
    void ShowPath(QTreeWidgetItem* node);
    void Repaint();

    TCustomPatcher* patcher_ = nullptr;
    TElapsedCounter counter_;
    QHash<const TPatchItem*, QTreeWidgetItem*> nodes_;
    QHash<QTreeWidgetItem*, TPatchItem*> items_;
};
