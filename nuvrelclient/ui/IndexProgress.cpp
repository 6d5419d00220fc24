/*
 * Shows how far the index build has come and keeps a text log of its stages. A static object
 * registers a factory at load, so the builder can open the window without knowing its class. Each
 * progress text is split into a stage and two counts; the stage picks the label to light, and the
 * counts' sum moves the bar and the counter. A one-second timer turns bar value, maximum and
 * elapsed seconds into an estimate, so SetMax has to be called before a remaining time can appear.
 */
#include "nuvrelclient/ui/IndexProgress.h"

#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The stage texts are both label captions and keys: StageLabel compares an incoming stage with
// these untranslated strings, so they must equal what the builder sends.
const QString stageOpen = QStringLiteral("Открытие...");
const QString stageLoading = QStringLiteral("Загрузка элементной базы...");
const QString stageScan = QStringLiteral("Сканирование...");
const QString stageIndex = QStringLiteral("Индексирование...");
const QString indexLogFile = QStringLiteral("nvIndexation.log");

QString clockText(qint64 seconds) {
    // QTime wraps at midnight, so longer spans stay at 86399 seconds, shown as 23:59:59.
    return QTime(0, 0).addSecs(int(std::min<qint64>(seconds, 86399))).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    const auto stage = [&](const QString& text) {
        auto* label = new QLabel(TranslateInterfaceText(text), this);
        label->setEnabled(false);
        layout->addWidget(label);
        return label;
    };
    lbOpenNVRL = stage(stageOpen);
    lbLoadingEntities = stage(stageLoading);
    lbScanningNVRL = stage(stageScan);
    lbIndexation = stage(stageIndex);
    lbProgressCount = new QLabel(QStringLiteral("(0/0)"), this);
    lbProgressCount->setEnabled(false);
    layout->addWidget(lbProgressCount);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 0);
    ProgressBar->setVisible(false);
    layout->addWidget(ProgressBar);
    lbTime = new QLabel(TranslateInterfaceText(QStringLiteral("Оценка времени...")), this);
    layout->addWidget(lbTime);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    layout->addWidget(Memo);
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();
}

QLabel* TfrmProgress::StageLabel(const QString& Stage) const {
    if (Stage == stageOpen)
        return lbOpenNVRL;
    if (Stage == stageLoading)
        return lbLoadingEntities;
    if (Stage == stageScan)
        return lbScanningNVRL;
    if (Stage == stageIndex)
        return lbIndexation;
    return nullptr;
}

void TfrmProgress::progress(const QString& Text) {
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = Text.split(lineBreak);
    const QString stage = lines.value(0);
    // Missing or non-numeric lines count as 0. Counts of 120 and 30 give position 150.
    const qint64 position = std::clamp<qint64>(lines.value(1).toLongLong() + lines.value(2).toLongLong(), 0,
                                               std::numeric_limits<int>::max());
    // QProgressBar ignores a value above its maximum, so the maximum grows first.
    if (ProgressBar->maximum() < position)
        ProgressBar->setMaximum(int(std::max<qint64>(position, maxCount)));
    ProgressBar->setValue(int(position));
    // A text that names no stage leaves LastEvent alone, so a "-" line moves the numbers of the
    // running stage without being logged.
    if (QLabel* label = StageLabel(stage)) {
        label->setEnabled(true);
        LastEvent = stage;
    }
    if (LastEvent == stageScan)
        lbProgressCount->setText(QStringLiteral("(0/%1)").arg(position));
    else if (LastEvent == stageIndex)
        lbProgressCount->setText(QStringLiteral("(%1/%2)").arg(position).arg(maxCount));
    for (QLabel* label : {lbOpenNVRL, lbLoadingEntities, lbScanningNVRL, lbIndexation}) {
        QFont font = label->font();
        font.setBold(label == StageLabel(LastEvent));
        label->setFont(font);
    }
    const bool indexing = LastEvent == stageIndex;
    lbProgressCount->setEnabled(indexing);
    ProgressBar->setVisible(indexing);
    if (stage != QLatin1String("-")) {
        Memo->appendPlainText(stage);
        LogEventTo(stage, indexLogFile);
    }
    // Lets the window repaint and its timer fire when the caller works on this thread without
    // returning to the event loop.
    QApplication::processEvents();
}

void TfrmProgress::SetMax(int Max) {
    maxCount = std::max(Max, 0);
    ProgressBar->setMaximum(maxCount);
}

void TfrmProgress::ClearText() {
    Memo->clear();
}

void TfrmProgress::TimerTimer() {
    ++fElapsed;
    const int position = ProgressBar->value();
    // No estimate before the bar has moved (nor without a maximum).
    if (position <= 0 || maxCount <= 0)
        return;
    // Linear estimate: 30 seconds at 200 of 800 give 30 * 800 / 200 - 30 = 90 seconds left. The
    // 64-bit product keeps large counts from overflowing.
    const qint64 remaining = qint64(fElapsed) * maxCount / position - fElapsed;
    lbTime->setText(TranslateInterfaceText(QStringLiteral("Прошло: ")) + clockText(fElapsed) +
                    QStringLiteral("\n\r") + TranslateInterfaceText(QStringLiteral("Осталось: ")) +
                    clockText(std::max<qint64>(remaining, 0)));
}

namespace {

// The index builder shows its walk in this window from the library's load on.
struct Registration {
    Registration() {
        SetIndexProgressFactory([](const QString& Caption) -> std::unique_ptr<IIndexProgressWindow> {
            // A caller with a Qt application that has no windows gets the walk without one.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return nullptr;
            auto window = std::make_unique<TfrmProgress>();
            window->setWindowTitle(Caption);
            window->show();
            return window;
        });
    }
    // Takes the factory back, so no call reaches this library's code after it is unloaded.
    ~Registration() { SetIndexProgressFactory({}); }
} registration;

} // namespace
