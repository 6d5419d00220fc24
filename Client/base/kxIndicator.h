#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

// The row of step marks of a wizard: done steps, the current step and the steps to come, each a
// small picture in a cell. Hidden steps take no cell.
class TkxIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TkxIndicator(QWidget* parent = nullptr);

    int Count() const { return count_; }
    // At least 1; all steps become visible again and the current step is kept where it fits.
    void SetCount(int n);
    int Step() const { return step_; }
    // Clamped to 0 .. Count() - 1.
    void SetStep(int value);
    bool StepVisible(int index) const;
    void SetStepVisible(int index, bool visible);
    // The width the visible steps take.
    int GetCurrentWidth() const;
    // The cell of one step: the largest picture and a one-pixel gap.
    int CellWidth() const { return w_; }
    int CellHeight() const { return h_; }

    // Called when the count or a step's visibility changes.
    std::function<void()> OnChanged;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateSize();
    void Changed();

    int count_ = 1;
    int step_ = 0;
    std::vector<bool> visible_;
    QPixmap prior_, current_, next_;
    int w_ = 0;
    int h_ = 0;
};
