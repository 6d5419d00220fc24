#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "Client/base/ElapsedCounter.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/StringSets.h"

#include "platform/system/ShellOpen.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(StringSet, SetTextTable) {
    struct Row {
        QString text;
        QStringList members;
    } rows[] = {
        {"[ Material ,Sortament,  Shape ]", {"Material", "Sortament", "Shape"}},
        {"Material, Sortament", {"Material"}}, // the last name is never followed by a delimiter
        {"[]", {}},
        {"", {}},
        {"[,,A,]", {"A"}},
    };
    for (const auto& r : rows) {
        TStringSet s;
        s.SetText(r.text);
        EXPECT_EQ(s.GetList(), r.members) << r.text.toStdString();
    }
}

TEST(StringSet, MembershipAndSubsets) {
    TStringSet a, b, empty;
    a.SetText("[material]");
    b.SetText("[Sortament, MATERIAL]");
    EXPECT_TRUE(a.Contains("MATERIAL"));
    EXPECT_TRUE(a.IsSubsetOf(b));
    EXPECT_FALSE(b.IsSubsetOf(a));
    EXPECT_TRUE(empty.IsSubsetOf(a));
}

TEST(StringSet, ParseListKeepsBracketedGroups) {
    TStringSet s;
    QStringList out{"old"};
    s.ParseList("x [ a, b ] between [c] tail", out);
    EXPECT_EQ(out, (QStringList{"[a, b]", "[c]"}));
}

TEST(StringSetParser, ReportsEveryDelimiterWithItsToken) {
    TStringSetParser p;
    QStringList seen;
    p.Parse(" a ;;b; c", TCharSet{';'},
            [&](TStringSetParser&, QChar d, const QString& t) { seen << QString(d) + t; });
    EXPECT_EQ(seen, (QStringList{";a", ";", ";b"}));
    EXPECT_EQ(p.Tokens(), (QStringList{"a", "b"}));
}

TEST(Words, Table) {
    const TCharSet blank{' '};
    EXPECT_EQ(NthWordOfText(2, "   first    second   ", blank), "second");
    EXPECT_EQ(CountWordsOfText("   first    second   ", blank), 2);
    EXPECT_EQ(CountWordsOfText("    ", blank), 0);
    EXPECT_EQ(CountWordsOfText("", blank), 0);
    EXPECT_EQ(WordStartOfText(2, "  ab  cd", blank), 7);
    EXPECT_EQ(WordStartOfText(3, "  ab  cd", blank), 0);
    EXPECT_EQ(NthWordOfText(3, "a b", blank), "");
    EXPECT_EQ(NthWordOfText(2, "a,b;c", TCharSet{',', ';'}), "b");
}

TEST(FormatElapsed, Table) {
    struct Row {
        qint64 ms;
        QString text;
    } rows[] = {
        {(3600 + 2 * 60 + 3) * 1000, "1 час 2 мин 3 сек"},
        {2 * 3600 * 1000, "2 час"},
        {60 * 1000, "1 мин"},
        {999, ""},
        {0, ""},
        {-5, ""},
        {61 * 1000 + 500, "1 мин 1 сек"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatElapsed(r.ms), r.text) << r.ms;
}

TEST(ElapsedCounter, ExtrapolatesFromTheStepsDone) {
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    QDateTime now = t0;
    TElapsedCounter c;
    c.SetClock([&] { return now; });
    c.SetTotal(4);
    c.SetTotal(0); // ignored
    c.Step(1);
    now = t0.addMSecs(3000);
    c.Step(2);
    EXPECT_EQ(c.GetValue(0), 3000);
    EXPECT_EQ(c.GetValue(1), 3000);
    EXPECT_EQ(c.GetValue(2), 6000);
    now = t0.addMSecs(9999);
    c.Step(5); // above the total
    c.Step(0);
    EXPECT_EQ(c.GetValue(0), 3000);
    // Halves round to the even neighbour: 5 ms over 2 steps of 3 -> total 7.5 -> 8, remaining 2.5 -> 2.
    TElapsedCounter h;
    h.SetClock([&] { return now; });
    h.SetTotal(3);
    now = t0;
    h.Step(1);
    now = t0.addMSecs(5);
    h.Step(2);
    EXPECT_EQ(h.GetValue(2), 8);
    EXPECT_EQ(h.GetValue(1), 2);
}

TEST(ElapsedCounter, ClockStartsAtTheFirstStepSeenAfterSetTotal) {
    // A run resumed in its middle reports its first step above 1: the time counts from that step, never
    // from the zero date (which made the patch dialog show over 21 million hours).
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    QDateTime now = t0;
    struct Row {
        int total, first, later;
        qint64 laterMs, elapsed, remaining, estimated;
    } rows[] = {
        // First step 3 of 10, step 5 three seconds later: steps 3 to 5 took 3 s, 1 s each.
        {10, 3, 5, 3000, 3000, 5000, 10000},
        {4, 4, 4, 500, 500, 0, 2000},
        {4, 1, 2, 3000, 3000, 3000, 6000}, // from step 1, as before
    };
    for (const Row& r : rows) {
        TElapsedCounter c;
        c.SetClock([&] { return now; });
        c.SetTotal(r.total);
        now = t0;
        c.Step(r.first);
        EXPECT_EQ(c.GetValue(TElapsedCounter::Elapsed), 0) << r.first;
        now = t0.addMSecs(r.laterMs);
        c.Step(r.later);
        EXPECT_EQ(c.GetValue(TElapsedCounter::Elapsed), r.elapsed) << r.first;
        EXPECT_EQ(c.GetValue(TElapsedCounter::Remaining), r.remaining) << r.first;
        EXPECT_EQ(c.GetValue(TElapsedCounter::EstimatedTotal), r.estimated) << r.first;
    }

    // A new total starts a new run: its clock starts at its own first step, whatever came before.
    TElapsedCounter c;
    c.SetClock([&] { return now; });
    c.SetTotal(2);
    now = t0;
    c.Step(1);
    c.SetTotal(6);
    now = t0.addSecs(3600);
    c.Step(4);
    now = t0.addSecs(3600).addMSecs(1000);
    c.Step(5);
    EXPECT_EQ(c.GetValue(TElapsedCounter::Elapsed), 1000);
    EXPECT_EQ(c.GetValue(TElapsedCounter::Remaining), 500);
}

namespace {
struct CountingJob : TIdleJob {
    int runs = 0;
    std::function<void()> body;
    void Execute() override {
        ++runs;
        if (body)
            body();
    }
};
} // namespace

TEST(IdleExecutor, SuspensionIsCounted) {
    TIdleExecutor e;
    auto job = std::make_unique<CountingJob>();
    CountingJob* j = job.get();
    e.AddJob(0, std::move(job));
    EXPECT_EQ(j->Executor, &e);
    e.SuspendAll();
    e.SuspendAll();
    e.RunJobs();
    e.ResumeAll();
    e.RunJobs();
    EXPECT_EQ(j->runs, 0);
    e.ResumeAll();
    e.ResumeAll(); // extra: no effect
    EXPECT_EQ(j->SuspendCount, 0);
    e.RunJobs();
    EXPECT_EQ(j->runs, 1);
    j->Enabled = false;
    e.RunJobs();
    EXPECT_EQ(j->runs, 1);
}

TEST(IdleExecutor, JobAddedWhileSuspendedRunsAndOrderFollowsIndex) {
    TIdleExecutor e;
    std::vector<int> order;
    auto a = std::make_unique<CountingJob>();
    a->body = [&] { order.push_back(1); };
    e.AddJob(0, std::move(a));
    e.SuspendAll();
    auto b = std::make_unique<CountingJob>();
    b->body = [&] { order.push_back(2); };
    CountingJob* bp = b.get();
    e.AddJob(0, std::move(b));
    EXPECT_EQ(bp->SuspendCount, 0);
    e.RunJobs();
    EXPECT_EQ(order, std::vector<int>{2});
    e.ResumeAll();
    e.RunJobs();
    EXPECT_EQ(order, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(e.CurrentJob(), nullptr);
}

TEST(IdleExecutor, JobRemovingAnotherDuringARunIsSafe) {
    TIdleExecutor e;
    auto a = std::make_unique<CountingJob>();
    auto b = std::make_unique<CountingJob>();
    CountingJob* bp = b.get();
    a->body = [&] { e.RemoveJob(bp); };
    e.AddJob(0, std::move(a));
    e.AddJob(1, std::move(b));
    e.RunJobs();
    EXPECT_EQ(e.Count(), 1);
}

// A job that raises (the idle save with the database refusing it) reaches the program's handler, and the
// idle work goes on: the jobs after it in the same round, and every job in the rounds after.
TEST(IdleExecutor, AJobThatRaisesStopsNeitherTheJobsAfterItNorTheNextRounds) {
    TIdleExecutor e;
    auto failing = std::make_unique<CountingJob>();
    CountingJob* f = failing.get();
    f->body = [] { throw std::runtime_error("Сбой фоновой работы"); };
    auto next = std::make_unique<CountingJob>();
    CountingJob* n = next.get();
    e.AddJob(0, std::move(failing));
    e.AddJob(1, std::move(next));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_THROW(e.RunJobs(), std::runtime_error);
        EXPECT_EQ(f->runs, round);
        EXPECT_EQ(n->runs, round);
        EXPECT_EQ(e.CurrentJob(), nullptr);
    }
    f->body = nullptr;
    EXPECT_NO_THROW(e.RunJobs());
    EXPECT_EQ(f->runs, 3);
    EXPECT_EQ(n->runs, 3);
}

TEST(IdleExecutor, RunsOncePerIdleMomentAndLetsTheLoopSleep) {
    TIdleExecutor e;
    auto job = std::make_unique<CountingJob>();
    CountingJob* j = job.get();
    e.AddJob(0, std::move(job));
    e.AttachToEventLoop();
    int runsBeforeWake = -1;
    // The loop ends once the job ran again after the wake, not at a fixed moment: on a loaded machine a
    // second timer could come due in the same turn as the first and end the loop before it turned idle.
    j->body = [&] {
        if (runsBeforeWake >= 0 && j->runs > runsBeforeWake)
            QCoreApplication::quit();
    };
    QTimer::singleShot(250, qApp, [&] { runsBeforeWake = j->runs; });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, qApp, &QCoreApplication::quit);
    deadline.start(10000);
    qApp->exec();
    e.DetachFromEventLoop();
    // A quarter of a second with nothing to handle: the job ran when the loop first turned idle, then
    // the loop slept (a repeating zero timer ran it tens of thousands of times in that time).
    EXPECT_GE(runsBeforeWake, 1);
    EXPECT_LE(runsBeforeWake, 5);
    // The timer's event woke the loop; the job ran again when the loop turned idle after it.
    EXPECT_GT(j->runs, runsBeforeWake);
}

// The program attaches two executors (the application's and the object space's). Over a quiet second
// each runs its jobs a bounded number of times; with a hook per executor each hook's timer event woke
// the other, and the jobs ran hundreds of thousands of times.
TEST(IdleExecutor, SeveralAttachedExecutorsLetTheLoopSleep) {
    TIdleExecutor first, second;
    auto a = std::make_unique<CountingJob>();
    auto b = std::make_unique<CountingJob>();
    CountingJob* ap = a.get();
    CountingJob* bp = b.get();
    first.AddJob(0, std::move(a));
    second.AddJob(0, std::move(b));
    first.AttachToEventLoop();
    second.AttachToEventLoop();
    second.AttachToEventLoop(); // twice is once
    QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    second.DetachFromEventLoop();
    first.DetachFromEventLoop();
    EXPECT_GE(ap->runs, 1);
    EXPECT_GE(bp->runs, 1);
    EXPECT_LE(ap->runs, 10);
    EXPECT_LE(bp->runs, 10);

    // A detached executor no longer runs; the other one still does.
    first.AttachToEventLoop();
    const int before = bp->runs;
    QTimer::singleShot(50, qApp, &QCoreApplication::quit);
    qApp->exec();
    first.DetachFromEventLoop();
    EXPECT_EQ(bp->runs, before);
    EXPECT_GT(ap->runs, 1);
}

TEST(CursorManager, NestedPushesRestoreWhatWasShown) {
    TCursorManager& m = CursorManager();
    ASSERT_EQ(m.Current(), crDefault);
    m.PushSQLWait();
    m.PushHourGlass();
    EXPECT_EQ(m.Current(), crHourGlass);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    m.Pop();
    EXPECT_EQ(m.Current(), crSQLWait);
    m.Pop();
    EXPECT_EQ(m.Current(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    m.Pop(); // more pops than pushes
    EXPECT_EQ(m.Current(), crDefault);
    {
        TWaitCursor w;
        EXPECT_EQ(m.Current(), crHourGlass);
    }
    EXPECT_EQ(m.Current(), crDefault);
}

TEST(ShellExecuteFile, FailuresCarryTheirRussianText) {
    QTemporaryDir tmp;
    try {
        ShellExecuteFile(tmp.path() + "/missing.pdf");
        FAIL();
    } catch (const EShellExecuteError& e) {
        EXPECT_EQ(e.Code(), 2);
        EXPECT_EQ(e.Text(), "Не удается найти указанный файл.\n" + tmp.path() + "/missing.pdf");
    }
    // A document of a type the desktop has no application for.
    {
        QFile(tmp.filePath("plan.xyz")).open(QIODevice::WriteOnly);
        QFile opener(tmp.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 3\n");
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tmp.path()) + ":" + path);
    try {
        ShellExecuteFile(tmp.filePath("plan.xyz"));
        FAIL() << "reported as opened";
    } catch (const EShellExecuteError& e) {
        EXPECT_EQ(e.Code(), 31);
        EXPECT_EQ(e.Text(),
                  "Нет приложения, ассоциированного с данным типом файлов.\n" + tmp.filePath("plan.xyz"));
    }
    // A handler that fails only after the call went on: the user gets the message with the path.
    {
        QFile opener(tmp.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write("#!/bin/sh\nsleep 2\nexit 4\n");
    }
    {
        TTestDialogService dialogs;
        EXPECT_NO_THROW(ShellExecuteFile(tmp.filePath("plan.xyz")));
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        QDeadlineTimer deadline(20000);
        while (dialogs.MessageTexts().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{"Нет приложения, ассоциированного с данным типом файлов.\n" +
                              tmp.filePath("plan.xyz")});
    }
    qputenv("PATH", path);
    platform::setShellOpenHandler([](const QString&, const QStringList&, const QString&) { return 32; });
    try {
        ShellExecuteFile("x.doc");
        FAIL();
    } catch (const EShellExecuteError& e) {
        EXPECT_EQ(e.Text(), "Требуемая DLL не найдена.\nx.doc");
    }
    QStringList args;
    platform::setShellOpenHandler([&](const QString&, const QStringList& a, const QString&) {
        args = a;
        return 42;
    });
    EXPECT_NO_THROW(ShellExecuteFile("/usr/bin/tool", "-x \"two words\""));
    EXPECT_EQ(args, (QStringList{"-x", "two words"}));
    platform::setShellOpenHandler({});
    EXPECT_EQ(ShellErrorText(5), "Отказано в доступе.");
    EXPECT_EQ(ShellErrorText(8), "Не хватает памяти для завершения операции");
    EXPECT_EQ(ShellErrorText(31), "Нет приложения, ассоциированного с данным типом файлов.");
    EXPECT_EQ(ShellErrorText(99), "");
}

TEST(TextUtilities, GuidNamesAndConversions) {
    const QString n = CreateGUIDName();
    EXPECT_TRUE(n.startsWith("V"));
    EXPECT_EQ(n.size(), 33);
    EXPECT_FALSE(n.contains('{') || n.contains('}') || n.contains('-'));
    EXPECT_EQ(StripGUIDName("{12345678-ABCD-ABCD-ABCD-1234567890AB}"), "V12345678ABCDABCDABCD1234567890AB");
    EXPECT_EQ(VarToIntDef(QVariant("12"), 5), 12);
    EXPECT_EQ(VarToIntDef(QVariant("abc"), 5), 5);
    EXPECT_EQ(VarToIntDef(QVariant(), 5), 5);
    EXPECT_EQ(VarToIntDef(QVariant(7.0), 5), 7);
    EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
}

TEST(SystemNames, UserAndComputer) {
    EXPECT_TRUE(GetUserNameText().contains('\\'));
    EXPECT_LE(GetComputerNameText().size(), 16);
    QString p;
    ASSERT_TRUE(GetSharedDataFolder("Vornik\\VevedozezOzerUruzezev\\", p));
    EXPECT_TRUE(p.endsWith("/Vornik/VevedozezOzerUruzezev/"));
}

TEST(FormUtilities, EditableStateAndButtons) {
    QWidget parent;
    auto* edit = new QLineEdit(&parent);
    SetEditEditable(edit, false);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(edit->palette().color(QPalette::Base), parent.palette().color(QPalette::Window));
    ApplyToTextEdits({edit}, true);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);

    QPushButton ok, other;
    UpdateCloseCancelButton(true, &ok, &other);
    EXPECT_TRUE(ok.isEnabled());
    EXPECT_EQ(other.text(), "О&тмена");
    UpdateCloseCancelButton(false, &ok, &other);
    EXPECT_FALSE(ok.isEnabled());
    EXPECT_EQ(other.text(), "&Закрыть");
    UpdateCloseCancelButton(false, nullptr, nullptr);
}

// A shipped help page the desktop cannot open: the user is told, with the page's path.
TEST(ShellExecuteFile, AHelpPageThatCannotBeOpenedIsShownAsAMessageWithItsPath) {
    QTemporaryDir tmp;
    QFile(tmp.filePath("index.html")).open(QIODevice::WriteOnly);
    SetHelpFolder(tmp.path());
    {
        TTestDialogService dialogs;
        dialogs.AnswerExecute(platform::shell::NoAssociation);
        ShowHelpTopic(-1);
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{"Нет приложения, ассоциированного с данным типом файлов.\n" +
                              tmp.filePath("index.html")});
    }
    SetHelpFolder({});
}
