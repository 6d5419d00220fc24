#pragma once

#include "Client/core/multiuser/ResourceCompetition.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// Work cannot start because objects are locked; "Подробнее" opens the lock viewer.
class TfrmRCFailStart : public QDialog {
    Q_OBJECT
public:
    TfrmRCFailStart(const QString& caption, rc::TResourceCompetitionClientFeature* feature,
                    QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* LabelCaption = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnMore = nullptr;

private:
    void btnMoreClick();
    rc::TResourceCompetitionClientFeature* feature_;
};

// Shows the start-fail window modally and frees it.
void ShowRCFailStart(const QString& caption, rc::TResourceCompetitionClientFeature* feature);

// Other clients' locks and the changes they committed.
class TfrmRCManagerViewer : public QDialog, public rc::IRCManagerViewer {
    Q_OBJECT
public:
    // Item data roles of the tree: the image index and, for a committed module, the module.
    enum { ImageRole = Qt::UserRole + 1, ModuleRole };

    explicit TfrmRCManagerViewer(QWidget* parent = nullptr);

    void LoadManager(rc::TCustomRCManager* manager) override;
    void ShowViewer(bool modal) override;
    rc::TCustomRCManager* Manager() const { return manager_; }

    QTreeWidget* treeList = nullptr;
    QToolBar* bar = nullptr;
    QAction* ActionAutoExpand = nullptr;
    QAction* ActionExpand = nullptr;
    QAction* ActionCollapse = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionRefresh = nullptr;

private:
    void buildTree();
    QTreeWidgetItem* addModule(QTreeWidgetItem* parent, rc::TCustomRCModule* module, bool committed);
    void setImage(QTreeWidgetItem* item, int image);
    void updateImages();
    void updateRefresh();
    void autoExpandToggled(bool on);
    void refresh();
    rc::TCustomRCModule* focusedCommitted() const;

    rc::TCustomRCManager* manager_ = nullptr;
    QList<QIcon> images_;
};

// The remote-data service was lost: closing this window closes the listed windows too.
class TfrmLostServer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLostServer(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* btnClose = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QList<QPointer<QWidget>> WindowsToClose;

private:
    void btnCloseClick();
};

// Fills the socket client's lock-window slots with these windows (start-up, before the program's
// client is made).
void InstallLockWindows();
