#pragma once

#include "Client/base/ProgressIndicator.h"

#include <QDialog>

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

// A long job run item by item in the progress window. Subclasses live with the subsystem whose work
// they do; ExecuteIndicator runs them.
class TIndicatorManager {
public:
    virtual ~TIndicatorManager() = default;
    virtual QString GetCaption() = 0;
    virtual QString GetItemCaption(int index) { return {}; }
    virtual int GetCount() = 0;
    // Called once before the first item and once after the last (also when an item raised).
    virtual void Pause() {}
    virtual void Resume() {}
    // Setting stop ends the job after this item.
    virtual void ExecuteItem(int index, bool& stop) = 0;
    // Jobs with fewer items run without showing the window.
    virtual int GetMinCountForWindow() { return 2; }
    virtual void SetParam(int value) { Param = value; }
    // When true the window shows each item's caption under the job's caption.
    virtual bool ShowsItemCaptions() { return false; }

    int Param = 0;
};

// The modal progress window: a caption, an optional item caption, a bar and an optional stop button
// (Escape). A caller driving it itself (CreateIndicatorForm) passes its events to Notify, or installs
// Progress() as its progress object.
class TfrmIndicator : public QDialog {
    Q_OBJECT
public:
    explicit TfrmIndicator(QWidget* owner = nullptr);

    // Start sets the bar's range to 1..value, Step moves it and answers "not stopped", Finish empties
    // it, a caption event sets lblCaption. False also when the window was freed while events were
    // processed.
    bool Notify(int event, int value, const QString& text = {});
    // The window's own progress object: thinned, reporting to Notify.
    TProgressIndicator& Progress() { return progress_; }
    // Shows or hides the item caption line (the window is 84 or 64 high).
    void SetSubcaptionVisible(bool visible);
    void SetWithStop(bool withStop);

    QLabel* lblCaption = nullptr;
    QLabel* lblSubcaption = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* pnStop = nullptr;
    QToolButton* btnStop = nullptr;
    QAction* ActionStop = nullptr;
    // Starts the job half a second after the window shows, once the window has painted.
    QTimer* Timer = nullptr;

    TIndicatorManager* Job = nullptr;
    bool Stopped = false;
    bool WithStop = false;

public slots:
    // Escape and the window manager's close ask the job to stop; the window closes when the job ends.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TProgressIndicator progress_;
};

// Runs the job: at once when it has fewer items than GetMinCountForWindow, otherwise in the modal
// progress window. Answers true when an item set its stop flag. An exception of the job reaches the
// caller after Resume ran and the window was freed.
bool ExecuteIndicator(TIndicatorManager& job, int param = 0);

// A progress window not yet shown, for a caller that drives it itself. Centred on the owner and freed
// with it when one is given; the caller frees it otherwise (keep it in a QPointer when the owner
// may go first).
TfrmIndicator* CreateIndicatorForm(QWidget* owner, bool withStop);
