#include "Client/base/Waiting.h"

#include "Client/base/Localization.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
// The animated picture of the wait window: a turning ring of dots.
class TWaitAnimator : public QWidget {
public:
    explicit TWaitAnimator(QWidget* parent) : QWidget(parent) {
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            frame_ = (frame_ + 1) % kDots;
            update();
        });
    }
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }
    bool Running() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::Highlight);
        for (int i = 0; i < kDots; ++i) {
            QColor c = base;
            c.setAlphaF(0.15 + 0.85 * ((i - frame_ + kDots) % kDots) / double(kDots - 1));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(0, -12), 3, 3);
            p.rotate(360.0 / kDots);
        }
    }

private:
    static constexpr int kDots = 10;
    QTimer timer_;
    int frame_ = 0;
};

QPointer<TfrmWait>& Current() {
    static QPointer<TfrmWait> form;
    return form;
}
} // namespace

TfrmWait::TfrmWait(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmWait");
    setFixedSize(379, 54);
    auto* frame = new QLabel(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(0, 0, width(), height());
    Animator = new TWaitAnimator(this);
    Animator->setObjectName("Animator");
    Animator->setGeometry(6, 8, 35, 35);
    pnCaption = new QLabel(this);
    pnCaption->setObjectName("pnCaption");
    pnCaption->setAlignment(Qt::AlignCenter);
    pnCaption->setTextFormat(Qt::PlainText);
    pnCaption->setGeometry(47, 2, width() - 47 - 4, height() - 4);
}

void TfrmWait::SetCaption(const QString& text) {
    pnCaption->setText(text);
    setWindowTitle(text);
}

QString TfrmWait::CaptionText() const {
    return pnCaption->text();
}

void TfrmWait::StartAnimation() {
    static_cast<TWaitAnimator*>(Animator)->Start();
}

void TfrmWait::StopAnimation() {
    static_cast<TWaitAnimator*>(Animator)->Stop();
}

bool TfrmWait::Animating() const {
    return static_cast<TWaitAnimator*>(Animator)->Running();
}

void ShowWaitForm(const QString& text, QWidget* owner) {
    const QString caption = LocalizeString(text);
    if (TfrmWait* form = Current()) {
        form->SetCaption(caption);
        form->repaint();
        return;
    }
    QPointer<TfrmWait> form = new TfrmWait(owner);
    Current() = form;
    form->StartAnimation();
    form->SetCaption(caption);
    form->show();
    // A native window needs its show and expose events before it can paint: the long operation that
    // follows gives the event loop no other chance. User input waits until the operation ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (form)
        form->repaint();
}

void HideWaitForm() {
    const QPointer<TfrmWait> form = Current();
    Current() = nullptr;
    if (form) {
        form->StopAnimation();
        QWidget* owner = form->parentWidget();
        form->hide(); // close() would ask reject(), which keeps the window
        if (owner)
            owner->repaint();
        // Later, not now: HideWaitForm may be reached from code still running inside the window.
        form->deleteLater();
    }
    QCoreApplication::processEvents();
}

TfrmWait* WaitForm() {
    return Current();
}
