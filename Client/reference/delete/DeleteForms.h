#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/base/WeakObjectList.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/delete/ObjectDetail.h"

#include <QPointer>
#include <exception>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TcxBoldTreeView;
class TfrmObjectExInfo;
namespace osys {
class OclVariables;
class SystemHandle;
} // namespace osys

// A name enters a caption or a question as typed: the mark is filled once, never read as markup.
QString FillName(const QString& pattern, const QString& name);

// The progress window of a deletion with dependants. Shown modally by ShowDeleteObject; a group
// deletion shows one for its whole run and hands it each fat element (Run).
class TfrmDeleteObject : public TManagedForm, public ITrackedForm, public IDeleteProgress {
    Q_OBJECT
public:
    explicit TfrmDeleteObject(QWidget* parent = nullptr);

    // Deletes the object with its dependants here; false when the run was stopped. Errors propagate.
    bool Run(osys::Object* object);
    bool Cancelled() const { return cancelled_; }
    void Cancel() { cancelled_ = true; }

    void TrackedFormNotify(quint8 code) override;
    void BeginDeletion() override;
    void EndDeletion() override;
    void GroupStarted(const TObjectDetailGroup& group) override;
    void GroupFinished(const TObjectDetailGroup& group) override;
    void Progress(int done) override;
    bool ShouldContinue() override { return !cancelled_; }

    QLabel* Panel() const { return panel_; }
    QProgressBar* Bar() const { return bar_; }
    // Every position the bar was moved to since the last group started (the tests read it).
    const QList<int>& Positions() const { return positions_; }

private:
    QLabel* panel_;
    QProgressBar* bar_;
    TObjectDetail detail_;
    int size_ = 0;
    bool cancelled_ = false;
    QList<int> positions_;
};

// The window of DeleteObjectWithCheck: the links view of a fat object docked in it, "O&K" deletes.
class TfrmCanDeleteObjectEx : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    TfrmCanDeleteObjectEx(osys::Object* object, int flags, const QString& question);

    void TrackedFormNotify(quint8 code) override;
    // Docks the links view, binds the actions to it and runs the window; answers when it closed.
    void Execute();
    // What "O&K" does (also the path without a window).
    void DeleteNow();

    bool Deleted() const { return deleted_; }
    bool Cancelled() const { return cancelled_; }
    TfrmObjectExInfo* Links() const { return links_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QAction* ActionInfo() const { return actInfo_; }
    QAction* ActionCollapse() const { return actCollapse_; }
    QAction* ActionExpand() const { return actExpand_; }
    // The failure a deletion raised inside the window's run, handed to the caller.
    std::exception_ptr Failure;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Shown();
    osys::Object* object() const { return object_.Alive(0); }

    TWeakObjectList object_;
    int flags_;
    QString question_;
    bool deleted_ = false;
    bool cancelled_ = false;
    bool shownOnce_ = false;
    bool started_ = false;
    QWidget* pnLinks_;
    TfrmObjectExInfo* links_ = nullptr;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QAction* actInfo_;
    QAction* actCollapse_;
    QAction* actExpand_;
};

// The window of DeleteGroupWithCheck: the group's tree, read only, and the deletion with progress.
class TfrmCanDeleteGroup : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    TfrmCanDeleteGroup(osys::Object* group, int flags, const TBeforeGroupDelete& beforeDelete, void* data);
    ~TfrmCanDeleteGroup() override;

    void TrackedFormNotify(quint8 code) override;
    // The OK step: collects, deletes from the last element to the first inside an undo block and
    // commits it; true when it ran to the end. Errors propagate with the block cancelled.
    bool RunDeletion();
    bool Deleting() const { return deleting_; }

    TcxBoldTreeView* Tree() const { return tree_; }
    QLabel* BarText() const { return barText_; }
    QStatusBar* Status() const { return status_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QPushButton* HelpButton() const { return btnHelp_; }
    QPushButton* StopButton() const { return btnStop_; }
    QAction* ActionInfo() const { return actInfo_; }
    QAction* ActionLinks() const { return actLinks_; }
    QAction* ActionCollapse() const { return actCollapse_; }
    void UpdateActions();
    // The elements located in the tree during the run, in order (the tests read it).
    const QList<osys::Object*>& Located() const { return located_; }
    std::exception_ptr Failure;

private:
    void Locate(osys::Object* element);
    bool AskStop();

    TWeakObjectList group_;
    int flags_;
    TBeforeGroupDelete beforeDelete_;
    void* data_;
    bool deleting_ = false;
    bool stopAsked_ = false;
    bool stopped_ = false;
    TcxBoldTreeView* tree_;
    QLabel* barText_;
    QStatusBar* status_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QPushButton* btnHelp_;
    QPushButton* btnStop_;
    QAction* actInfo_;
    QAction* actLinks_;
    QAction* actCollapse_;
    std::unique_ptr<osys::SystemHandle> system_;
    QPointer<osys::OclVariables> variables_;
    QPointer<TfrmDeleteObject> progress_;
    QList<osys::Object*> located_;
};
