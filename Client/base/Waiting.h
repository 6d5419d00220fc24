#pragma once

#include <QDialog>
#include <functional>

class QLabel;

// The small "please wait" window: an animation and a caption, on top of everything. At most one
// exists; ShowWaitForm and HideWaitForm are the way to use it.
class TfrmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* owner = nullptr);
    void SetCaption(const QString& text);
    QString CaptionText() const;
    void StartAnimation();
    void StopAnimation();
    bool Animating() const;

    QLabel* pnCaption = nullptr;
    QWidget* Animator = nullptr;

public slots:
    // Only HideWaitForm closes the window: Escape would leave a hidden window that later captions go to.
    void reject() override {}
};

// Shows the wait window with the text, or puts the text into the one already shown. Centred on the
// owner form when given, on the screen otherwise.
void ShowWaitForm(const QString& text, QWidget* owner = nullptr);
// Closes the wait window, if any; it is freed once no code uses it any more.
void HideWaitForm();
// Lets the wait window paint for about `ms` milliseconds while a long operation waits for something:
// no user input and no timer meanwhile.
void PauseWithWaitForm(int ms);
// The wait window now shown, or none.
TfrmWait* WaitForm();
// Runs `then` once no wait window shows: now when none does, else from the event loop after the window
// is closed, when the operation that waited is done (what the window system brought meanwhile, such as a
// window's activation, must not act inside that operation). Dropped when `context` is gone by then.
void AfterWait(QObject* context, std::function<void()> then);
