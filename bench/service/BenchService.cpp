// How long a user and a second client wait for the program, in two cases (offscreen, on the session bus
// of the test environment: `eval "$(bash scripts/test-env start $PWD/build/test-env)"` first).
//
// 1. Selecting an object with the largest description a client may store (4 MiB in one paragraph
//    with no place to break a line, the worst to lay out): the description box of the catalogue
//    window's size takes it as the window does (ShowLongPlainText), and a call posted right after the
//    selection, as a client's request arrives, runs. The wait is the time until it ran; then the
//    longest turn of the event loop while the rest is laid out.
// 2. A client's flood of 100,000 calls it does not wait for (a provider's GetClientID each), then another
//    client's single call: the time until that call is answered. A bus server of this process on a
//    connection of its own serves the test provider; the flooding client is a process of its own (this
//    program with --flood), the other a connection of this process.
// 3. The description editor (the frame of the object dialog's "Описание" tab and of every wizard's
//    description page, the group wizard's too) and the catalogue window's description pane, shown at
//    a window's size, given an object whose stored description is 4 MiB in one paragraph, or 4 MiB
//    of line breaks as a client's text was once stored (46 MB): the time until a call posted right
//    after it runs, the longest turn of the event loop after it, and the memory the process took for it.
// 4. A client's number of 15 MB (a call's text read as a number, as the requests read their numbers
//    and values): the time it holds the main thread.
// 5. A client storing a description as the requests and the import store it (DescriptionRtfOf, then the
//    description object's text), and reading it back as the requests read descriptions
//    (GetDescriptionPlainText): the largest the caps allow (kMaxDescriptionParagraphs paragraphs filling
//    kMaxDescriptionBytes), in line breaks (a plain text) and in \par (an RTF text); the texts beyond the
//    caps refused (4 MiB of line breaks, 4 MiB of \par); a text stored before the caps (4 MiB of line
//    breaks, 46 MB) read. The time until another client's call, posted right behind it, ran.
// Goals: each wait at most 1 s; memory: at most 64 MB for a description shown.
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/PlainText.h"
#include "bench/RunTimes.h"
#include "platform/automation/BusProtocol.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ValueCodec.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/automation/TestProvider.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/richtext/LargeDescriptions.h"

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextEdit>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

double g_longestTurn = 0; // seconds, case 1
int g_floodAhead = 0;     // calls of the flood waiting ahead of the other client's, case 2

// Turns the event loop until `done`, at most a minute; false when it never came.
bool RunUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return done();
}

// Turns the event loop for `ms` milliseconds; the longest single turn, in seconds.
double LongestTurnSeconds(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    return double(longest) / 1e9;
}

void DescriptionSelected(benchmark::State& state) {
    const QString text(kMaxDescriptionBytes, QLatin1Char('x'));
    for (auto _ : state) {
        state.PauseTiming();
        QTextEdit box;
        box.setReadOnly(true);
        box.resize(420, 160);
        box.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        bool served = false;
        ShowLongPlainText(&box, text);
        QMetaObject::invokeMethod(
            &box, [&served] { served = true; }, Qt::QueuedConnection);
        box.repaint();
        if (!RunUntil([&] { return served; }))
            state.SkipWithError("the posted call never ran");
        state.PauseTiming();
        // The rest of the text is laid out while the loop turns: no turn may hold it long.
        g_longestTurn = std::max(g_longestTurn, LongestTurnSeconds(1500));
        if (box.toPlainText().size() < text.size())
            state.SkipWithError("the box does not hold the whole text");
        state.ResumeTiming();
    }
}

double g_shownTurn = 0;   // seconds, case 3: the longest turn after a description was shown
double g_shownMemory = 0; // MB, case 3: the most the process grew by for one description shown

// The resident memory of the process, in MB.
double ResidentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The catalogue every shown description belongs to; never destroyed (it must not outlive the
// application object at exit).
testsupport::Catalogue& Shown() {
    static auto* catalogue = new testsupport::Catalogue;
    return *catalogue;
}

// An object of the catalogue with the stored description.
TBusinessClassesRoot* Described(const QByteArray& rtf) {
    static int count = 0;
    auto* owner = Shown().named<TGOST>(QStringLiteral("ГОСТ %1").arg(++count));
    auto* description = Shown().make<TDescription>();
    description->SetStrings(rtf);
    description->SetOwner(owner);
    return owner;
}

// Shows the description in a window (`show`), then a call posted as a client's request arrives; the
// time until it ran, then the longest turn of the loop while the rest is laid out and the memory taken.
void ShownDescription(benchmark::State& state, QWidget& window, const std::function<void()>& show) {
    window.resize(600, 400);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        const double before = ResidentMB();
        state.ResumeTiming();
        bool served = false;
        show();
        QMetaObject::invokeMethod(
            &window, [&served] { served = true; }, Qt::QueuedConnection);
        window.repaint();
        if (!RunUntil([&] { return served; }))
            state.SkipWithError("the posted call never ran");
        state.PauseTiming();
        g_shownTurn = std::max(g_shownTurn, LongestTurnSeconds(1000));
        g_shownMemory = std::max(g_shownMemory, ResidentMB() - before);
        state.ResumeTiming();
    }
}

void InEditor(benchmark::State& state, const QByteArray& rtf) {
    osys::SystemHandle system(Shown().ocl());
    TfrmDescriptionEditor editor;
    editor.SetSystemHandle(&system);
    TBusinessClassesRoot* owner = Described(rtf);
    ShownDescription(state, editor, [&] {
        editor.SetOwnerObject(nullptr);
        editor.SetOwnerObject(owner);
    });
}

void InPane(benchmark::State& state, const QByteArray& rtf) {
    QTextEdit pane;
    pane.setReadOnly(true);
    TBusinessClassesRoot* owner = Described(rtf);
    // As the catalogue window shows the description of the object selected.
    ShownDescription(state, pane, [&] {
        bool more = false;
        const QString text = GetDescriptionShownText(owner, &more);
        ShowLongPlainText(&pane, text, more);
    });
}

void EditorOneParagraph(benchmark::State& state) {
    InEditor(state, testsupport::OneParagraphRtf());
}
void EditorLineBreaks(benchmark::State& state) {
    InEditor(state, testsupport::LineBreaksRtf());
}
void PaneOneParagraph(benchmark::State& state) {
    InPane(state, testsupport::OneParagraphRtf());
}
void PaneLineBreaks(benchmark::State& state) {
    InPane(state, testsupport::LineBreaksRtf());
}

// A number of 15 MB read as the requests read a number: as an integer, as a float and as a value.
void NumberCall(benchmark::State& state) {
    const QVariant number(QString(15 * 1000 * 1000, QLatin1Char('9')));
    for (auto _ : state) {
        for (const auto& read : std::initializer_list<std::function<void()>>{
                 [&] { automation::variantToInt(number); }, [&] { automation::variantToDouble(number); },
                 [&] { automation::variantToBool(number); }}) {
            try {
                read();
            } catch (const automation::Error&) {
            }
        }
        double value = 0;
        benchmark::DoNotOptimize(TryTextToFloat(number.toString(), value));
    }
}

// A bus server of this process and its clients' connections.
class TServed {
public:
    TServed() {
        service_ = QStringLiteral("org.vornik.BenchService.p%1").arg(QCoreApplication::applicationPid());
        server_ = std::make_unique<automation::BusServer>(
            service_,
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-server")));
        server_->addClass(automation::fixtures::busProviderClass,
                          automation::makeClassFactory(&automation::fixtures::createTestProvider));
        QString error;
        if (!server_->start(&error))
            throw std::runtime_error(error.toStdString());
    }
    ~TServed() {
        server_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-server"));
    }
    QString Service() const { return service_; }
    automation::BusServer& Server() const { return *server_; }
    // A provider object of the client, its path.
    static QString CreateObject(const QString& service, const QDBusConnection& client) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, automation::bus::factoryPath,
                                           automation::bus::factoryInterface, QStringLiteral("CreateObject"));
        call << automation::fixtures::busProviderClass.toString();
        const QDBusPendingCall reply = client.asyncCall(call);
        RunUntil([&] { return reply.isFinished(); });
        return QCborValue::fromCbor(reply.reply().arguments().value(0).toByteArray())
            .toMap()
            .value(automation::bus::key::path)
            .toString();
    }
    static QDBusPendingCall GetClientID(const QString& service, const QDBusConnection& client,
                                        const QString& path) {
        QCborMap payload;
        payload.insert(automation::bus::key::kind, automation::invoke::Method);
        payload.insert(automation::bus::key::args, automation::wire::encodeList({}));
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, automation::bus::objectInterface,
                                                           QStringLiteral("Invoke"));
        call << qint32(trelmo::dispid::provider::GetClientID) << payload.toCborValue().toCbor();
        return client.asyncCall(call, 600000);
    }

private:
    QString service_;
    std::unique_ptr<automation::BusServer> server_;
};

constexpr int kFlood = 100000;

// The flooding client, a process of its own as a client is: its object made, the calls sent without
// waiting for them, "sent" printed, then every answer taken before it ends.
int Flood(const QString& service) {
    const QDBusConnection flooding = QDBusConnection::sessionBus();
    const QString object = TServed::CreateObject(service, flooding);
    std::vector<QDBusPendingCall> flood;
    flood.reserve(kFlood);
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(TServed::GetClientID(service, flooding, object));
    std::fputs("sent\n", stdout);
    std::fflush(stdout);
    for (const QDBusPendingCall& c : flood)
        QDBusPendingCall(c).waitForFinished();
    return 0;
}

void BehindAFlood(benchmark::State& state) {
    TServed served;
    const QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-other"));
    const QString otherObject = TServed::CreateObject(served.Service(), other);
    for (auto _ : state) {
        state.PauseTiming();
        QProcess flooding;
        flooding.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        flooding.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--flood"), served.Service()});
        if (!RunUntil([&] { return flooding.canReadLine() || flooding.state() == QProcess::NotRunning; }))
            state.SkipWithError("the flooding client did not start");
        // The flood waits at the server (held: taken in, not served), then the other client's call
        // behind it; the wait counts from the moment the server may serve.
        std::optional<automation::CallHold> hold(std::in_place);
        int waiting = -1;
        while (served.Server().waitingCalls() != waiting) {
            waiting = served.Server().waitingCalls();
            const QDeadlineTimer settle(500);
            RunUntil([&] { return settle.hasExpired(); });
        }
        const QDBusPendingCall mine = TServed::GetClientID(served.Service(), other, otherObject);
        RunUntil([&] { return served.Server().waitingCalls() > waiting; });
        g_floodAhead = std::max(g_floodAhead, waiting);
        state.ResumeTiming();
        hold.reset();
        if (!RunUntil([&] { return mine.isFinished(); }) || mine.isError())
            state.SkipWithError("the other client's call was not answered");
        state.PauseTiming();
        // The flooding client goes; the server lets its waiting calls go with it.
        flooding.kill();
        flooding.waitForFinished();
        RunUntil([&] { return served.Server().waitingCalls() == 0; });
        state.ResumeTiming();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-other"));
}

// The largest text the caps let a client store, as lines of letters: kMaxDescriptionParagraphs of them
// filling kMaxDescriptionBytes, each line ended by `end` (a line break, or "\\par" and a line break).
QByteArray LargestAllowed(const QByteArray& head, const QByteArray& end, const QByteArray& tail) {
    const qsizetype room = kMaxDescriptionBytes - head.size() - tail.size();
    const qsizetype line = room / kMaxDescriptionParagraphs - end.size();
    QByteArray text = head;
    for (int i = 0; i < kMaxDescriptionParagraphs; ++i)
        text += QByteArray(line, 'x') + (i + 1 < kMaxDescriptionParagraphs ? end : QByteArray());
    return text + tail;
}

QByteArray LargestLineBreaks() {
    return LargestAllowed({}, "\n", {});
}

QByteArray LargestPars() {
    return LargestAllowed(testsupport::RtfHeader(), "\\par\n", "}\n");
}

// A client's call (`call`) and another client's call posted right behind it: the time until the second ran.
void ClientCallThenAnother(benchmark::State& state, const std::function<void()>& call) {
    QObject receiver;
    for (auto _ : state) {
        bool served = false;
        QMetaObject::invokeMethod(&receiver, call, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &receiver, [&served] { served = true; }, Qt::QueuedConnection);
        if (!RunUntil([&] { return served; }))
            state.SkipWithError("the other client's call never ran");
    }
}

// A client's description stored as the requests store one: its rich text made, then set on the object.
void StoredByAClient(benchmark::State& state, const QByteArray& source, bool allowed) {
    auto* description = Shown().make<TDescription>();
    ClientCallThenAnother(state, [&] {
        QByteArray rtf;
        if (DescriptionRtfOf(source, rtf) != allowed)
            state.SkipWithError(allowed ? "the largest allowed text was refused"
                                        : "a text beyond the caps was taken");
        else if (allowed)
            description->SetStrings(rtf);
    });
}

// The stored description read back as the requests read it.
void ReadByAClient(benchmark::State& state, const QByteArray& source) {
    QByteArray rtf = source;
    if (!source.startsWith("{\\rtf") && !DescriptionRtfOf(source, rtf)) {
        state.SkipWithError("the text was refused");
        return;
    }
    TBusinessClassesRoot* owner = Described(rtf);
    ClientCallThenAnother(state, [&] { benchmark::DoNotOptimize(GetDescriptionPlainText(owner)); });
}

void StoreLineBreaks(benchmark::State& state) {
    StoredByAClient(state, LargestLineBreaks(), true);
}
void StorePars(benchmark::State& state) {
    StoredByAClient(state, LargestPars(), true);
}
void RefuseLineBreaks(benchmark::State& state) {
    StoredByAClient(state, QByteArray(kMaxDescriptionBytes, '\n'), false);
}
void RefusePars(benchmark::State& state) {
    const QByteArray head = testsupport::RtfHeader();
    StoredByAClient(
        state, head + QByteArray("\\par\n").repeated((kMaxDescriptionBytes - head.size() - 2) / 5) + "}\n",
        false);
}
void ReadLineBreaks(benchmark::State& state) {
    ReadByAClient(state, LargestLineBreaks());
}
void ReadPars(benchmark::State& state) {
    ReadByAClient(state, LargestPars());
}
void ReadStoredBeforeTheCaps(benchmark::State& state) {
    ReadByAClient(state, testsupport::LineBreaksRtf());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--flood") {
        QCoreApplication app(argc, argv);
        return Flood(QString::fromLocal8Bit(argv[2]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus: start the test environment first\n");
        return 2;
    }
    RunTimes times;
    for (const auto& [name, function] : BenchCases{{"description_selected", &DescriptionSelected},
                                                   {"editor_one_paragraph", &EditorOneParagraph},
                                                   {"editor_line_breaks", &EditorLineBreaks},
                                                   {"pane_one_paragraph", &PaneOneParagraph},
                                                   {"pane_line_breaks", &PaneLineBreaks},
                                                   {"number_call", &NumberCall},
                                                   {"behind_a_flood", &BehindAFlood},
                                                   {"store_line_breaks", &StoreLineBreaks},
                                                   {"store_par", &StorePars},
                                                   {"refuse_line_breaks", &RefuseLineBreaks},
                                                   {"refuse_par", &RefusePars},
                                                   {"read_line_breaks", &ReadLineBreaks},
                                                   {"read_par", &ReadPars},
                                                   {"read_stored_before_the_caps", &ReadStoredBeforeTheCaps}})
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nwindow and a second client after selecting an object with a %lld-byte description: %.3f s "
                "(goal <= 1)\n",
                (long long)kMaxDescriptionBytes, times.seconds["description_selected"]);
    std::printf("longest turn of the event loop while the rest of it is laid out: %.3f s (goal <= 1)\n",
                g_longestTurn);
    for (const char* name :
         {"editor_one_paragraph", "editor_line_breaks", "pane_one_paragraph", "pane_line_breaks"})
        std::printf("%s, 4 MiB description: a second client's call after it %.3f s (goal <= 1)\n", name,
                    times.seconds[name]);
    std::printf("longest turn of the event loop after a description was shown: %.3f s (goal <= 1)\n",
                g_shownTurn);
    std::printf("memory taken for one description shown: %.1f MB (goal <= 64)\n", g_shownMemory);
    std::printf("a 15 MB number read as a request reads it: %.3f s (goal <= 1)\n",
                times.seconds["number_call"]);
    std::printf("a client's call behind another client's flood of %d calls (%d of them waiting at the "
                "server, the rest refused): %.3f s (goal <= 1)\n",
                kFlood, g_floodAhead, times.seconds["behind_a_flood"]);
    const struct {
        const char* name;
        const char* what;
    } descriptionCalls[] = {
        {"store_line_breaks", "a client storing the largest description the caps allow, in line breaks"},
        {"store_par", "a client storing the largest description the caps allow, in \\par"},
        {"refuse_line_breaks", "a client's description of 4 MiB of line breaks, refused"},
        {"refuse_par", "a client's description of 4 MiB of \\par, refused"},
        {"read_line_breaks", "a client reading the largest description the caps allow, in line breaks"},
        {"read_par", "a client reading the largest description the caps allow, in \\par"},
        {"read_stored_before_the_caps",
         "a client reading a description of 4 MiB of line breaks stored before the caps"},
    };
    for (const auto& c : descriptionCalls)
        std::printf("%s: seconds another client waits = %.3f (goal <= 1)\n", c.what, times.seconds[c.name]);
    return 0;
}
