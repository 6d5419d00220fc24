/*
 * Feeds the indexing progress window hand-made messages and reads the result back from its labels,
 * bar, memo and log file. A message has three parts split by CRLF: a stage name, or "-" to keep
 * the current one, and two counts that are added up. Both tests stop the window's timer first, so
 * ticks come from the test alone.
 */
#include "nuvrelclient/ui/IndexProgress.h"
#include "nuvrelclient/core/SystemLog.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString indexLogPath() {
    return TSystemLog::GetPath(ddAppData) + "nvIndexation.log";
}

// The stages that are enabled and the one in bold, as "e" (enabled), "b" (bold) or "-" each.
QString stages(const TfrmProgress& w) {
    QString out;
    for (const QLabel* l : {w.lbOpenNVRL, w.lbLoadingEntities, w.lbScanningNVRL, w.lbIndexation})
        out += l->font().bold() ? 'b' : l->isEnabled() ? 'e' : '-';
    return out;
}

TEST(IndexProgressTest, StagesCounterBarAndMemoFollowTheWalk) {
    TSystemLog::Done();
    // The closing check gathers every matching log line, so entries left by an earlier run would
    // be counted too.
    QFile::remove(indexLogPath());
    TfrmProgress w;
    w.Timer->stop();
    EXPECT_EQ(stages(w), "----");
    EXPECT_EQ(w.lbProgressCount->text(), "(0/0)");

    struct Step {
        const char* text;
        const char* stages;
        const char* counter;
        int position;
        bool barVisible;
    };
    // The two counts become one position: 3 and 2 give 5. Before indexing the counter shows it as
    // "(0/5)"; once SetMax(7) has run, 1 and 1 give "(2/7)". A name that is no stage, like the
    // last one, leaves the labels as they were.
    const Step steps[] = {
        {"Открытие...\r\n0\r\n0", "b---", "(0/0)", 0, false},
        {"Загрузка элементной базы...\r\n0\r\n0", "eb--", "(0/0)", 0, false},
        {"Сканирование...\r\n0\r\n0", "eeb-", "(0/0)", 0, false},
        {"-\r\n3\r\n2", "eeb-", "(0/5)", 5, false},
        {"Индексирование...\r\n0\r\n0", "eeeb", "(0/7)", 0, true},
        {"-\r\n1\r\n1", "eeeb", "(2/7)", 2, true},
        {"Болт\r\n2\r\n1", "eeeb", "(3/7)", 3, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        if (QString(s.text).startsWith("Индексирование"))
            w.SetMax(7);
        w.progress(s.text);
        EXPECT_EQ(stages(w), s.stages);
        EXPECT_EQ(w.lbProgressCount->text(), s.counter);
        EXPECT_EQ(w.ProgressBar->value(), s.position);
        // The window is not shown, so plain isVisible would be false in every step.
        EXPECT_EQ(w.ProgressBar->isVisibleTo(&w), s.barVisible);
        EXPECT_EQ(w.lbProgressCount->isEnabled(), s.barVisible);
    }
    // Only the stages other than "-" go to the memo and to the indexing log.
    const QStringList shown{"Открытие...", "Загрузка элементной базы...", "Сканирование...",
                            "Индексирование...", "Болт"};
    EXPECT_EQ(w.Memo->toPlainText().split('\n'), shown);
    const QStringList lines = logLines(indexLogPath());
    QStringList logged;
    for (const QString& line : lines)
        for (const QString& stage : shown)
            if (line.contains("|" + stage + "|") || line.endsWith("|" + stage))
                logged.append(stage);
    EXPECT_EQ(logged, shown) << lines.join('\n').toStdString();
    w.ClearText();
    EXPECT_TRUE(w.Memo->toPlainText().isEmpty());
    TSystemLog::Done();
}

TEST(IndexProgressTest, TheEstimateWaitsForTheFirstPosition) {
    TfrmProgress w;
    w.Timer->stop();
    const QString initial = w.lbTime->text();
    EXPECT_EQ(initial, "Оценка времени...");
    w.TimerTimer(); // no maximum, no position
    w.SetMax(10);
    w.progress("Индексирование...\r\n0\r\n0");
    w.TimerTimer(); // a maximum, still no position
    EXPECT_EQ(w.lbTime->text(), initial);
    // Each TimerTimer call counts as one second, including the two before any position: 3 s for 2
    // units is 1.5 s each, and 8 units remain.
    w.progress("-\r\n1\r\n1");
    w.TimerTimer(); // three seconds for 2 of 10: twelve more
    EXPECT_EQ(w.lbTime->text(), "Прошло: 00:00:03\n\rОсталось: 00:00:12");
}

} // namespace
