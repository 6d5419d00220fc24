#pragma once

#include "nuvrelclient/core/Indexator.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

// The window of the local index builder: the four stages as they are reached, the counter, the total
// progress, the time spent and left, and the stages' text (also written to "nvIndexation.log").
class TfrmProgress : public QDialog, public IIndexProgressWindow {
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    // Three lines separated by CR or LF: stage, class count, folder count.
    void progress(const QString& Text) override;
    void SetMax(int Max) override;
    void ClearText() override;
    // One second more; the estimate once the bar has moved.
    void TimerTimer();

    QLabel* lbOpenNVRL;
    QLabel* lbLoadingEntities;
    QLabel* lbScanningNVRL;
    QLabel* lbIndexation;
    QLabel* lbProgressCount;
    QLabel* lbTime;
    QProgressBar* ProgressBar;
    QPlainTextEdit* Memo;
    QTimer* Timer;
    QString LastEvent;
    int maxCount = 0;

private:
    QLabel* StageLabel(const QString& Stage) const;
    int fElapsed = 0;
};
