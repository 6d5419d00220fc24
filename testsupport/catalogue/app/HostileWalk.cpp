#include "testsupport/catalogue/app/HostileWalk.h"

#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/automation/BusClient.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/firebird/LockTimeout.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/system/Registry.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/catalogue/app/WalkOracles.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/main/EventErrors.h"
#include "testsupport/ui/DrawnFaults.h"
#include "testsupport/ui/DrawnText.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace faults = osys::persist::faults;

namespace hostile {

QString ConditionName(TCondition condition) {
    switch (condition) {
    case TCondition::None:
        return QStringLiteral("none");
    case TCondition::SavesRefused:
        return QStringLiteral("saves-refused");
    case TCondition::FileHeld:
        return QStringLiteral("file-held");
    case TCondition::ForeignBlock:
        return QStringLiteral("foreign-block");
    case TCondition::ServerLost:
        return QStringLiteral("server-lost");
    case TCondition::DiskFull:
        return QStringLiteral("disk-full");
    case TCondition::Changing:
        return QStringLiteral("changing");
    case TCondition::RowsHeld:
        return QStringLiteral("rows-held");
    case TCondition::ServerStopped:
        return QStringLiteral("server-stopped");
    case TCondition::ClientDeletes:
        return QStringLiteral("client-deletes");
    }
    return {};
}

const std::vector<TCondition>& AllConditions() {
    static const std::vector<TCondition> all{
        TCondition::None,          TCondition::SavesRefused, TCondition::FileHeld, TCondition::ForeignBlock,
        TCondition::ServerLost,    TCondition::DiskFull,     TCondition::Changing, TCondition::RowsHeld,
        TCondition::ServerStopped, TCondition::ClientDeletes};
    return all;
}

std::vector<TCondition> WalkedConditions() {
    if (WindowTableTest::OverFirebird())
        return {TCondition::None, TCondition::ServerLost, TCondition::RowsHeld, TCondition::ServerStopped};
    return {TCondition::None,         TCondition::SavesRefused, TCondition::FileHeld,
            TCondition::ForeignBlock, TCondition::DiskFull,     TCondition::Changing,
            TCondition::ClientDeletes};
}

QString PolicyName(TPolicy policy) {
    return policy == TPolicy::Cancel ? QStringLiteral("cancel") : QStringLiteral("accept");
}

TWalkOptions TWalkOptions::FromEnvironment() {
    TWalkOptions options;
    if (qEnvironmentVariableIsSet("VD_HOSTILE_SEED"))
        options.seed = qEnvironmentVariable("VD_HOSTILE_SEED").toUInt();
    options.budgetSeconds = qEnvironmentVariableIntValue("VD_HOSTILE_BUDGET");
    options.onlyStep = qEnvironmentVariable("VD_HOSTILE_STEP");
    options.quiet = qEnvironmentVariableIntValue("VD_HOSTILE_QUIET") != 0;
    const QStringList named =
        qEnvironmentVariable("VD_HOSTILE_CONDITION").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("VD_HOSTILE_HOLD"))
        options.holdSeconds = qEnvironmentVariableIntValue("VD_HOSTILE_HOLD");
    options.commandPrefixes =
        qEnvironmentVariable("VD_HOSTILE_COMMAND").split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("VD_HOSTILE_PAINT_MS"))
        options.paintBudgetMs = qEnvironmentVariableIntValue("VD_HOSTILE_PAINT_MS");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' build runs the program several times slower: the budget is the release build's.
    options.paintBudgetMs *= 4;
#endif
    for (TCondition condition : AllConditions())
        if (named.contains(ConditionName(condition)))
            options.conditions << condition;
    // A name the walk does not know walks nothing rather than everything.
    if (options.conditions.size() != named.size())
        qFatal("VD_HOSTILE_CONDITION: unknown condition in \"%s\"", qPrintable(named.join(QLatin1Char(','))));
    return options;
}

namespace {

// The keys a user presses on a tree or a grid.
struct TKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};
const TKey kViewKeys[] = {
    {"Ins", Qt::Key_Insert, Qt::NoModifier},    {"F4", Qt::Key_F4, Qt::NoModifier},
    {"Del", Qt::Key_Delete, Qt::NoModifier},    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier}, {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Down", Qt::Key_Down, Qt::NoModifier},
};

// The window's own action: one the window or a widget of it holds (not a tool's opened from it).
bool OwnAction(QWidget* window, QAction* action) {
    if (!action->objectName().startsWith(QStringLiteral("Action")) || action->isSeparator() ||
        action->text().isEmpty())
        return false;
    auto* owner = qobject_cast<QWidget*>(action->parent());
    return owner && owner->window() == window;
}

QList<QAction*> OwnActions(QWidget* window) {
    QList<QAction*> own;
    for (QAction* action : window->findChildren<QAction*>())
        if (OwnAction(window, action) && !own.contains(action))
            own << action;
    return own;
}

QList<QAbstractItemView*> ShownViews(QWidget* window) {
    QList<QAbstractItemView*> views;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        if (view->window() == window && !view->objectName().isEmpty() && testsupport::SeenByUser(view) &&
            view->isEnabled())
            views << view;
    return views;
}

QList<QAbstractButton*> ShownButtons(QWidget* window) {
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        auto* tool = qobject_cast<QToolButton*>(button);
        // A bar's button runs its action, which is walked as the action.
        if ((tool && (tool->defaultAction() || qobject_cast<QToolBar*>(tool->parentWidget()))) ||
            button->window() != window || button->objectName().isEmpty() ||
            button->objectName().startsWith(QStringLiteral("qt_")) || !testsupport::SeenByUser(button) ||
            !button->isEnabled())
            continue;
        buttons << button;
    }
    return buttons;
}

// Whether a modal window keeps a user's keys and clicks from the window: one shown over it that is
// neither the window itself nor one of its own (a wizard the user opened from the catalogue window
// blocks that window; a window opened over the wizard is not blocked by it).
bool BlockedByModal(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !window || modal == window)
        return false;
    for (QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == modal)
            return false;
    if (modal->windowModality() != Qt::WindowModal)
        return true;
    for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == window)
            return true;
    return false;
}

} // namespace

bool KeyAlive(QAction* action, QWidget* window) {
    if (action->shortcut().isEmpty())
        return false;
    for (QObject* object : action->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object);
            widget && widget->window() == window && widget->isVisible())
            return true;
    return false;
}

QStringList OfferedCommands(QWidget* window) {
    QStringList commands;
    for (QAction* action : OwnActions(window))
        if (action->isVisible() && action->isEnabled())
            commands << QStringLiteral("Action:") + action->objectName();
    for (QAbstractButton* button : ShownButtons(window))
        commands << QStringLiteral("button:") + button->objectName();
    for (QAbstractItemView* view : ShownViews(window))
        for (const TKey& key : kViewKeys)
            commands << QStringLiteral("key:%1:%2").arg(view->objectName(), QLatin1String(key.name));
    commands.removeDuplicates();
    return commands;
}

namespace {

void ThroughQt(QString* unwound, const std::function<void()>& press) {
    try {
        press();
    } catch (const std::exception& e) {
        if (unwound)
            *unwound = QString::fromUtf8(e.what());
        throw;
    } catch (...) {
        if (unwound)
            *unwound = QStringLiteral("an error of no known kind");
        throw;
    }
}

} // namespace

bool PressCommand(QWidget* window, const QString& command, QString* unwound) {
    // Neither keys nor clicks reach a window a modal window blocks, nor its shortcuts.
    if (BlockedByModal(window))
        return false;
    const QString kind = command.section(QLatin1Char(':'), 0, 0);
    const QString name = command.section(QLatin1Char(':'), 1, 1);
    if (kind == QStringLiteral("Action")) {
        for (QAction* action : OwnActions(window))
            if (action->objectName() == name) {
                // An action no shown bar or menu offers and no key runs is out of a user's reach.
                if (!action->isVisible() || !action->isEnabled() ||
                    (!KeyAlive(action, window) && !ReachableCommands(window).contains(name)))
                    return false;
                ThroughQt(unwound, [action] { action->trigger(); });
                return true;
            }
        return false;
    }
    if (kind == QStringLiteral("button")) {
        for (QAbstractButton* button : ShownButtons(window))
            if (button->objectName() == name) {
                ThroughQt(unwound, [button] { QTest::mouseClick(button, Qt::LeftButton); });
                return true;
            }
        return false;
    }
    if (kind == QStringLiteral("key")) {
        const QString keyName = command.section(QLatin1Char(':'), 2);
        for (QAbstractItemView* view : ShownViews(window)) {
            if (view->objectName() != name)
                continue;
            for (const TKey& key : kViewKeys) {
                if (keyName != QLatin1String(key.name))
                    continue;
                view->setFocus();
                if (!view->currentIndex().isValid() && view->model() && view->model()->rowCount() > 0)
                    view->setCurrentIndex(view->model()->index(0, 0));
                QTest::keyClick(view, Qt::Key(key.key), key.modifiers);
                return true;
            }
        }
        return false;
    }
    return false;
}

QStringList ReachableCommands(QWidget* window) {
    QSet<QAction*> reached;
    std::function<void(const QList<QAction*>&)> take = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (!action->isVisible() || reached.contains(action))
                continue;
            reached << action;
            if (QMenu* menu = action->menu())
                take(menu->actions());
        }
    };
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->window() == window && bar->isVisible())
            take(bar->actions());
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->window() == window && bar->isVisible())
            take(bar->actions());
    // Context menus: menus that open where a widget is right-clicked, no command's submenu.
    QSet<QMenu*> submenus;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->menu())
            submenus << action->menu();
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (!submenus.contains(menu))
            take(menu->actions());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->defaultAction() && testsupport::SeenByUser(tool))
            take({tool->defaultAction()});
    QStringList names;
    for (QAction* action : reached)
        if (OwnAction(window, action))
            names << action->objectName();
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace hostile

using namespace hostile;

namespace {

// The last step begun, for the signal handlers (written before each step), and whether it still runs.
char g_step[512] = "";
volatile sig_atomic_t g_stepRuns = 0;
struct sigaction g_previous[NSIG];
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// What ends a walk from outside: a test runner's kill, Ctrl+C.
const int kEndingSignals[] = {SIGTERM, SIGINT};

// HEAD, then the step running or the last one that ran, on stderr (only what a handler may call).
void WriteWithStep(const char* head, size_t length) {
    static const char during[] = "during ";
    static const char after[] = "after ";
    static const char none[] = "before the first step";
    ssize_t written = write(STDERR_FILENO, head, length);
    if (!g_step[0])
        written += write(STDERR_FILENO, none, sizeof none - 1);
    else {
        written += g_stepRuns ? write(STDERR_FILENO, during, sizeof during - 1)
                              : write(STDERR_FILENO, after, sizeof after - 1);
        written += write(STDERR_FILENO, g_step, std::strlen(g_step));
    }
    written += write(STDERR_FILENO, "\n", 1);
    (void)written;
}

void OnFatalSignal(int signal) {
    static const char head[] = "\nhostile walk: fatal signal ";
    WriteWithStep(head, sizeof head - 1);
    // The handler that was there (the sanitizers' report, or the default end) takes it from here.
    sigaction(signal, &g_previous[signal], nullptr);
    raise(signal);
}

// The walk ends at once where it is, whatever a step waits for, and says which step that was.
void OnEndingSignal(int signal) {
    static const char head[] = "\nhostile walk: ended by a signal ";
    WriteWithStep(head, sizeof head - 1);
    struct sigaction end {};
    end.sa_handler = SIG_DFL;
    sigemptyset(&end.sa_mask);
    sigaction(signal, &end, nullptr);
    raise(signal);
}

// The walk's answer to SIGTERM and SIGINT put in place, again where something replaced it: the Firebird
// client puts its own there with its first connection, one that only drops the connections and leaves the
// process running, so that a walk waiting in a step outlived its runner's kill and Ctrl+C.
void PutEndingHandler() {
    for (int signal : kEndingSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == OnEndingSignal)
            continue;
        struct sigaction mine {};
        mine.sa_handler = OnEndingSignal;
        sigemptyset(&mine.sa_mask);
        sigaction(signal, &mine, nullptr);
    }
}

// Messages of Qt that say an error went past every handler.
QStringList* g_uncaught = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_uncaught && (type == QtFatalMsg || text.contains(QStringLiteral("Qt has caught an exception")) ||
                       text.contains(QStringLiteral("terminate called"))))
        *g_uncaught << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Message boxes answered by the step's policy: Escape's answer, or the box's default button.
class TPolicyDialogService : public TActDialogService {
public:
    TPolicy policy = TPolicy::Cancel;
    // Answers given before the policy's (the foreign wizard's "Да" to drop its input).
    std::deque<int> forced;
    int ExecuteDialog(const TDialogRec& rec) override {
        if (!forced.empty()) {
            Answer(forced.front());
            forced.pop_front();
        } else if (policy == TPolicy::Accept) {
            quint16 bit = rec.Default;
            for (quint16 first : {quint16(mbYes), quint16(mbOK), quint16(mbRetry)})
                if (!bit && (rec.Buttons & first))
                    bit = first;
            if (bit)
                Answer(TfrmCustomDialog::ButtonResult(bit));
        }
        return TActDialogService::ExecuteDialog(rec);
    }
};

// An act of the user's that no event shows (a command triggered, a window ended): what the program tells
// from here on is told in it.
void NewAct() {
    if (auto* acts = dynamic_cast<TActDialogService*>(&DialogService()))
        acts->NewAct();
}

// Answers, while it lives, every modal window other than the protected ones by the policy: Cancel ends
// it; accept types a name into an empty name field, confirms a wizard to its end, presses a dialog's
// default button. A window that stays after its answer is ended, and past a number of windows in a
// step every one is ended, so that no step waits for a user.
class TModalPolicyDriver {
public:
    // shown: run when a dialog first shows, before it is answered; answering: run just before its answer.
    // name: what the accept policy types into an empty name field.
    TModalPolicyDriver(TPolicy policy, QList<QPointer<QWidget>> kept, std::function<void()> shown = {},
                       std::function<void()> answering = {}, QString name = QStringLiteral("Обход окон"))
        : policy_(policy), kept_(kept), shown_(std::move(shown)), answering_(std::move(answering)),
          name_(std::move(name)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(testsupport::kModalPollMs);
    }
    ~TModalPolicyDriver() { timer_.stop(); }
    QStringList Answered() const { return answered_; }

private:
    void Poll() {
        QWidget* top = QApplication::activeModalWidget();
        // A dialog being answered is left to its answer; one its answer opened (an editor a button of it
        // runs modally) is answered in turn, else the answer never returns.
        if (!top || !top->isVisible() || inHand_.contains(top))
            return;
        for (const QPointer<QWidget>& kept : kept_)
            if (kept == top)
                return;
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog) {
            top->hide();
            return;
        }
        auto* wizard = qobject_cast<TkxWizardForm*>(dialog);
        if (wizard && !testsupport::WizardSettled(wizard))
            return;
        // Answered from the loop, not from the poll's timer: a timer is not run again while its own
        // slot runs, so the poll would never see a dialog the answer opens.
        inHand_ << top;
        QMetaObject::invokeMethod(
            &timer_, [this, top, guarded = QPointer<QDialog>(dialog)] { Answer(top, guarded); },
            Qt::QueuedConnection);
    }
    void Answer(QWidget* top, const QPointer<QDialog>& guarded) {
        if (guarded) {
            NewAct();
            QDialog* dialog = guarded;
            auto* wizard = qobject_cast<TkxWizardForm*>(dialog);
            answered_ << QString::fromLatin1(dialog->metaObject()->className());
            const bool first = !tried_.contains(dialog);
            if (first && shown_)
                shown_();
            if (policy_ == TPolicy::Accept && answered_.size() <= 12 && guarded && first) {
                tried_ << dialog;
                Accept(dialog, wizard, name_, answering_);
            } else if (first) {
                tried_ << dialog;
                if (answering_)
                    answering_();
            }
            if (guarded && QApplication::activeModalWidget() == guarded)
                testsupport::EndModal(guarded);
        }
        inHand_.removeOne(top);
    }
    static void TypeName(QDialog* dialog, const QString& typed) {
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("edName"));
        if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("edName")); box && box->lineEdit())
            name = box->lineEdit();
        if (!typed.isEmpty() && name && name->isVisible() && name->isEnabled() && !name->isReadOnly() &&
            name->text().isEmpty()) {
            name->setFocus();
            TypeText(name, typed);
        }
    }

public:
    static void Accept(QDialog* dialog, TkxWizardForm* wizard, const QString& typed,
                       const std::function<void()>& answering) {
        const QPointer<QDialog> guarded(dialog);
        TypeName(dialog, typed);
        if (answering)
            answering();
        if (!guarded)
            return;
        if (wizard) {
            testsupport::ConfirmWizard(wizard, 8, [] { NewAct(); });
            return;
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (guarded && button->isDefault() && testsupport::SeenByUser(button) && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            const QString text = button->text().remove(QLatin1Char('&'));
            if (guarded && testsupport::SeenByUser(button) && button->isEnabled() &&
                (text == QStringLiteral("OK") || text == QStringLiteral("ОК") ||
                 text == QStringLiteral("Выбрать") || text == QStringLiteral("Готово"))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        if (guarded)
            guarded->accept();
    }

private:
    TPolicy policy_;
    QList<QPointer<QWidget>> kept_;
    std::function<void()> shown_;
    std::function<void()> answering_;
    QString name_;
    QTimer timer_;
    QStringList answered_;
    QList<QPointer<QDialog>> tried_;
    QList<QWidget*> inHand_; // the dialogs being answered, the innermost last
};

// One step of a window's walk.
struct TStepDef {
    TCondition condition;
    TPolicy policy;
    QString command; // "(open)": the window's opening itself
    QString subject; // the catalogue window's: the object shown in its tree first
};

const QString kOpen = QStringLiteral("(open)");

// A driver's English sentence in what a user reads: three Latin words in a row.
bool DriverText(const QString& text) {
    static const QRegularExpression english(
        QStringLiteral("[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}"));
    return text.contains(english);
}

// Another user's transaction on a Firebird catalogue: an UPDATE of every row of every table of the
// catalogue (the program's own bookkeeping aside), as the connection reads its tables.
QStringList HoldEveryRow(const QSqlDatabase& db) {
    QStringList statements;
    for (const QString& table : db.tables(QSql::Tables)) {
        const QSqlRecord record = db.record(table);
        if (OwnBookkeepingTables().contains(table, Qt::CaseInsensitive) || record.isEmpty())
            continue;
        statements << QStringLiteral("UPDATE \"%1\" SET \"%2\" = \"%2\"").arg(table, record.fieldName(0));
    }
    return statements;
}

// The longest time the program's main thread went without turning its event loop (no paint) while it
// runs: a timer's beats, measured between each two. The time the program's wait window shows is no
// stillness: the window paints there while the program waits (user input and timers held back on purpose).
class THeartbeat : public QObject {
public:
    THeartbeat() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    }
    void Start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        waiting_ = WaitForm() && WaitForm()->isVisible();
        timer_.start(20);
        qApp->installEventFilter(this);
    }
    qint64 Stop() {
        qApp->removeEventFilter(this);
        if (timer_.isActive()) {
            Beat();
            timer_.stop();
        }
        return longest_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            qobject_cast<TfrmWait*>(watched)) {
            Beat();
            waiting_ = event->type() == QEvent::Show;
        }
        return false;
    }

private:
    void Beat() {
        const qint64 now = clock_.elapsed();
        if (!waiting_)
            longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    bool waiting_ = false;
};

// A client's request as the catalogue window's command: the requests a CAD system sends while the user
// works, sent over the session bus from a client thread of its own while the program's event loop runs
// (a window a request opens is answered as the user's windows are). A value names what it stands for
// when it begins with "%": "%name" the name the step types, "%steel", "%bar", "%group" the demo's
// "Сталь 20", "Круг горячекатаный" and "Стали", "%groupparent" the group "Стали" is in, "%any:Class" an
// object of the class (by its database key), "%made" a group «Обход окон» a request made (else "%deleted"),
// "%deleted" an object a client deleted, "%location" where "Сталь 20" is, "%expression" an expression that
// reads the catalogue as long as the caps allow, "%x:N" N letters, "%xml:new" and "%xml:existing" a material
// under "Стали" by a new name and by the name of one there.
struct TRequestArg {
    QString name;
    QString value;
    std::vector<TRequestArg> children = {};
};
struct TRequestStep {
    const char* command;
    const char* topic;
    std::vector<TRequestArg> args;
    // The answer codes true to a file that holds what the request reads, nothing in the way (empty: any,
    // the request's effect judged by the other oracles): done, or the refusal its arguments earn.
    QList<int> trueCodes = {};
    // Whether the short pass sends it too (the whole walk sends every one).
    bool shortPass = false;
};
constexpr int kDescriptionCap = 4 * 1024 * 1024; // "ObjectNew"'s and the XML import's
constexpr int kSearchValueCap = 32767;           // the search window's text
constexpr int kLocationCap = 32 * 1024;          // a location text

// Every request the automation server serves, each with its typical arguments and with hostile ones: a
// name that exists, an empty or keyless condition, the largest text the caps allow, an object a client
// deleted.
const std::vector<TRequestStep>& RequestSteps() {
    static const QString cap = QString::number(kDescriptionCap);
    static const std::vector<TRequestStep> steps{
        {"request:ObjectNew MaterialGroup ShowDialog=1",
         "ObjectNew",
         {{"ClassID", "MaterialGroup"}, {"ShowDialog", "1"}, {"Client", "0"}, {"Name", "%name"}},
         {},
         true},
        {"request:ObjectNew MaterialGroup",
         "ObjectNew",
         {{"ClassID", "MaterialGroup"}, {"ShowDialog", "0"}, {"Client", "0"}, {"Name", "%name"}},
         {},
         true},
        {"request:ObjectNew MaterialGroup existing name",
         "ObjectNew",
         {{"ClassID", "MaterialGroup"}, {"Client", "0"}, {"PartOf", "%groupparent"}, {"Name", "Стали"}}},
        {"request:ObjectNew Material existing name",
         "ObjectNew",
         {{"ClassID", "Material"}, {"Client", "0"}, {"PartOf", "%group"}, {"Name", "Сталь 20"}}},
        {"request:ObjectNew Material largest description",
         "ObjectNew",
         {{"ClassID", "Material"},
          {"Client", "0"},
          {"PartOf", "%group"},
          {"Name", "%name"},
          {"Description", "%x:" + cap}}},
        {"request:ObjectNew Material under deleted",
         "ObjectNew",
         {{"ClassID", "Material"}, {"Client", "0"}, {"PartOf", "%deleted"}, {"Name", "%name"}},
         {2}},
        {"request:ObjectDialog Сталь 20 read-only",
         "ObjectDialog",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Client", "0"}, {"ReadOnly", "1"}},
         {0}},
        {"request:ObjectUpdate Сталь 20",
         "ObjectUpdate",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Client", "0"}},
         {0},
         true},
        {"request:ObjectDialog deleted",
         "ObjectDialog",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%deleted"}, {"Client", "0"}},
         {2}},
        {"request:ObjectDelete made group",
         "ObjectDelete",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%made"}},
         {0, 2, 106}},
        {"request:ObjectDelete deleted",
         "ObjectDelete",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%deleted"}},
         {2},
         true},
        {"request:Properties Сталь 20",
         "Properties",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Action", "get"}},
         {0}},
        {"request:Properties deleted",
         "Properties",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%deleted"}, {"Action", "get"}},
         {2}},
        {"request:PropertiesAsXML Сталь 20",
         "PropertiesAsXML",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Action", "get"}},
         {0}},
        {"request:SetProperty Сталь 20",
         "SetProperty",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"PropID", "%any:PropDef"}, {"Value", "1"}}},
        {"request:SetProperty deleted definition",
         "SetProperty",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"PropID", "%deleted"}, {"Value", "1"}},
         {2}},
        {"request:SetPropertyDialog Сталь 20",
         "SetPropertyDialog",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Client", "0"}, {"PropID", "%any:PropDef"}}},
        {"request:MeasurementEntities", "MeasurementEntities", {}, {0}},
        {"request:MeasurementEntity LENGTH", "MeasurementEntity", {{"ObjectID", "LENGTH"}}, {0}},
        {"request:MeasurementUnit MM", "MeasurementUnit", {{"ObjectID", "MM"}}, {0}},
        {"request:MeasurementUnitSelect MM",
         "MeasurementUnitSelect",
         {{"MUnitID", "MM"}, {"Client", "0"}},
         {0}},
        {"request:MeasurementUserUnits", "MeasurementUserUnits", {}, {0}},
        {"request:CodificationTree", "CodificationTree", {{"orderby", "Code"}}, {0}},
        {"request:CodificationObjects", "CodificationObjects", {{"ObjectID", "%any:CodificationGroup"}}, {0}},
        {"request:CodificationObjects deleted", "CodificationObjects", {{"ObjectID", "%deleted"}}, {2}},
        {"request:CodificationDialog", "CodificationDialog", {{"Client", "0"}, {"Code", "01"}}, {0, 1010}},
        {"request:SetCodeMaterialOrSortamentEx Сталь 20",
         "SetCodeMaterialOrSortamentEx",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Code", "20"}}},
        {"request:SetCodeMaterialOrSortamentEx largest code",
         "SetCodeMaterialOrSortamentEx",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Code", "%x:" + QString::number(kLocationCap)}}},
        // Refused as busy while the session holds what the file does not (the user's wizard open).
        {"request:EvaluateExpression largest",
         "EvaluateExpression",
         {{"Expression", "%expression"}},
         {0, 1021},
         true},
        {"request:EvaluateExpression empty", "EvaluateExpression", {{"Expression", ""}}, {3, 4}},
        {"request:EvaluateExpression on deleted",
         "EvaluateExpression",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%deleted"}, {"Expression", "self.Name"}},
         {2}},
        {"request:Classifier MaterialGroup", "Classifier", {{"ClassID", "MaterialGroup"}}, {0}},
        {"request:GroupMembers Стали",
         "GroupMembers",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%group"}},
         {0},
         true},
        {"request:GroupMembers deleted",
         "GroupMembers",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%deleted"}},
         {2}},
        {"request:SelectGroup Material", "SelectGroup", {{"ClassID", "Material"}, {"Client", "0"}}, {0}},
        {"request:SelectContext", "SelectContext", {{"Client", "0"}}, {0}},
        {"request:SelectProperty ShowDialog=1",
         "SelectProperty",
         {{"ShowDialog", "1"}, {"Client", "0"}},
         {0}},
        {"request:CreateObjectByXML new", "CreateObjectByXML", {{"xml", "%xml:new"}}, {0, 100}},
        {"request:CreateOrUpdateObjectByXML existing",
         "CreateOrUpdateObjectByXML",
         {{"xml", "%xml:existing"}}},
        {"request:SelectAdmCategory", "SelectAdmCategory", {}, {0}},
        {"request:GetAdmCategoriesByObject Сталь 20",
         "GetAdmCategoriesByObject",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}},
         {0}},
        {"request:Sortaments Сталь 20",
         "Sortaments",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}, {"Ability", "0"}},
         {0}},
        {"request:SortamentMaterial Сталь 20",
         "SortamentMaterial",
         {{"Material.ObjectID", "%steel"}, {"Sortament.ObjectID", "%bar"}}},
        {"request:SizeInfo Круг горячекатаный",
         "SizeInfo",
         {{"Sortament.ObjectID", "%bar"}, {"TypoSizeValue", "10"}}},
        {"request:SetSortamentMaterialGostTU Сталь 20",
         "SetSortamentMaterialGostTU",
         {{"Material.ObjectID", "%steel"},
          {"Sortament.ObjectID", "%bar"},
          {"Gost_TU.ObjectID", "%any:GOST_TU"}}},
        {"request:SortamentProperty Круг горячекатаный",
         "SortamentProperty",
         {{"ClassID", "Sortament"}, {"ObjectID", "%bar"}},
         {0}},
        {"request:GetSortamentExBitMap",
         "GetSortamentExBitMap",
         {{"ObjectID", "%any:SortamentEx"}},
         {0, 113}},
        {"request:GetGostTU_DP_PropDefs",
         "GetGostTU_DP_PropDefs",
         {{"ClassID", "GOST_TU"}, {"ObjectID", "%any:GOST_TU"}},
         {0}},
        {"request:GroupVodudorud Стали",
         "GroupVodudorud",
         {{"ClassID", "MaterialGroup"}, {"ObjectID", "%group"}},
         {0}},
        {"request:Substitutes Сталь 20",
         "Substitutes",
         {{"ClassID", "Material"}, {"ObjectID", "%steel"}},
         {0}},
        {"request:FileVersion", "FileVersion", {}, {0}},
        {"request:TaskInfo", "TaskInfo", {}, {0}},
        {"request:AvClasses get", "AvClasses", {{"Action", "get"}}, {0}},
        {"request:SelectCoating ShowDialog=1",
         "SelectCoating",
         {{"Location", ""}, {"ShowDialog", "1"}, {"Client", "0"}}},
        {"request:Selected", "Selected", {{"Client", "0"}}, {0}},
        {"request:AddToSelected Сталь 20", "AddToSelected", {{"Location", "%location"}}, {0, 5}, true},
        {"request:AddToSelected largest location",
         "AddToSelected",
         {{"Location", "%x:" + QString::number(kLocationCap)}},
         {4}},
        {"request:Search materials", "Search", {{"SearchType", "5"}, {"SearchContext", "0"}}, {0}, true},
        {"request:Search keyless condition",
         "Search",
         {{"SearchType", "5"},
          {"SearchContext", "0"},
          {"SearchConditions", "", {{"C", "2", {{"Condition", "0"}, {"Value", "10"}}}}}},
         {2, 4}},
        {"request:Search empty condition",
         "Search",
         {{"SearchType", "5"}, {"SearchContext", "0"}, {"SearchConditions", "", {{"C", "2"}}}},
         {0, 2, 4}},
        {"request:Search largest value",
         "Search",
         {{"SearchType", "5"},
          {"SearchContext", "0"},
          {"SearchConditions",
           "",
           {{"C", "1", {{"Condition", "0"}, {"Value", "%x:" + QString::number(kSearchValueCap)}}}}}},
         {0, 4}},
        {"request:Search under deleted",
         "Search",
         {{"SearchType", "5"}, {"SearchContext", "0"}, {"SearchRootID", "%deleted"}},
         {2}},
    };
    return steps;
}

// An expression that reads every material, padded with blanks to the most characters a client may send.
QString LargestReadingExpression() {
    const QString text = QStringLiteral("Material.allInstances->size");
    return text + QString(8000 - text.size(), QLatin1Char(' '));
}

// What a client read in its answer. A call that failed as a whole (its error the method's result) is
// code -1 with the error's text; a call the program did not answer within the walk's bound is -2.
struct TClientAnswer {
    QString command;
    QList<int> trueCodes;
    int code = 0;
    QString message;
    QString objectId;
    // The rows the request changed while it answered that it failed.
    QStringList writtenOnFailure;
    // How long the client waited for its answer (milliseconds).
    qint64 waitedMs = 0;
};
constexpr int kCallFailed = -1;
constexpr int kNoAnswer = -2;
// The machine's wait for another program that holds the file, as the walk sets it (milliseconds).
constexpr int kOtherWriterWaitMs = 300;
// How long a client waits for the program's answer before the walk calls it unanswered: far past any
// budget, so that a program that does not answer fails the step instead of hanging the walk.
constexpr qint64 kAnswerBoundMs = 120000;

void AddArgument(const automation::Ptr<trelmo::IBOAttributeCollection>& to, const TRequestArg& arg) {
    const auto added = to->add(arg.name, arg.value);
    for (const TRequestArg& child : arg.children)
        AddArgument(added->attributes(), child);
}

// The arguments with what their values stand for, read on the walk's thread (the client's thread reads
// nothing of the catalogue).
std::vector<TRequestArg> Resolved(const std::vector<TRequestArg>& args,
                                  const std::function<QString(const QString&)>& resolve) {
    std::vector<TRequestArg> resolved;
    for (const TRequestArg& arg : args)
        resolved.push_back({arg.name, resolve(arg.value), Resolved(arg.children, resolve)});
    return resolved;
}

// Runs the event loop until done, or until the bound has passed; whether done. The program serves its
// bus clients and runs the windows their calls open meanwhile, as it does while the user is idle.
bool Serve(const std::function<bool()>& done, qint64 boundMs) {
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > boundMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

// A client of the program on the session bus, as a CAD system's process is one: a thread of its own with
// a bus connection of its own, and the provider object the program made for it, unlocked for requests
// with the user's access key. Its calls block that thread until the program answers; the walk's main
// thread serves them meanwhile, and the windows they open.
class TBusClient {
public:
    using TJob = std::function<void(const automation::Dispatch& provider, const QString& failure)>;
    TBusClient(QString service, QString name, QString key)
        : service_(std::move(service)), name_(std::move(name)), key_(std::move(key)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~TBusClient() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Runs the job on the client's thread, after those posted before it.
    void Post(TJob job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            ++posted_;
        }
        cv_.notify_all();
    }
    // Whether every job posted has returned.
    bool Idle() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_ == posted_;
    }

private:
    void Run() {
        automation::Dispatch provider;
        QString failure;
        bool connected = false;
        for (;;) {
            TJob job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            if (!connected) {
                connected = true;
                const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_);
                void* made = nullptr;
                automation::ErrorInfo error;
                if (automation::createBusObject(service_, TCOMClient::ClassID, automation::IDispatch::iid,
                                                &made, &error, bus) == automation::hr::Ok) {
                    provider = automation::Dispatch(automation::Ptr<automation::IDispatch>::adopt(
                        static_cast<automation::IDispatch*>(made)));
                    try {
                        QVariantList unlock{false, key_, 8};
                        provider.callRef(trelmo::dispid::provider::Select, unlock);
                    } catch (const automation::Error& e) {
                        failure = QStringLiteral("the connection was not unlocked: ") + e.message();
                    }
                } else {
                    failure = QStringLiteral("no connection: ") + error.message;
                }
            }
            job(provider, failure);
            const std::lock_guard<std::mutex> lock(mutex_);
            ++done_;
        }
        provider = {};
        QDBusConnection::disconnectFromBus(name_);
    }

    const QString service_;
    const QString name_;
    const QString key_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<TJob> jobs_;
    quint64 posted_ = 0;
    quint64 done_ = 0;
    bool stop_ = false;
};

// Sends one request over the client's provider, as a client process does (get the request, fill it,
// execute, read the response), on the client's thread.
TClientAnswer AskOnProvider(const automation::Dispatch& provider, const QString& failure,
                            const QString& topic, const std::vector<TRequestArg>& args) {
    namespace pid = trelmo::dispid::provider;
    TClientAnswer answer;
    QElapsedTimer clock;
    clock.start();
    try {
        if (provider.isNull())
            throw automation::Error(automation::hr::ServerExecFailure, failure);
        const auto request = provider.callObject(pid::GetRequest).as<trelmo::IBORequest>();
        if (!request)
            throw automation::Error(automation::hr::ServerExecFailure, QStringLiteral("no request object"));
        request->setTopic(topic);
        request->attributes()->clear();
        for (const TRequestArg& arg : args)
            AddArgument(request->attributes(), arg);
        provider.call(pid::Execute);
        const auto response = provider.callObject(pid::GetResponse).as<trelmo::IBOResponse>();
        answer.waitedMs = clock.elapsed();
        if (!response)
            return answer;
        const auto attributes = response->attributes();
        if (const auto code = attributes->find(QStringLiteral("errorcode")))
            answer.code = code->value().toInt();
        if (const auto message = attributes->find(QStringLiteral("errormessage")))
            answer.message = message->value();
        if (const auto id = attributes->find(QStringLiteral("ObjectID")))
            answer.objectId = id->value();
    } catch (const automation::Error& e) {
        answer.waitedMs = clock.elapsed();
        answer.code = kCallFailed;
        answer.message = e.message();
    }
    return answer;
}

// Sends the request as a client process sends it, over the session bus, and serves the program's event
// loop until the client has its answer (or the walk's bound has passed: answered kNoAnswer).
TClientAnswer AskAsClient(TBusClient& client, const TRequestStep& r,
                          const std::function<QString(const QString&)>& resolve) {
    struct TBox {
        std::mutex mutex;
        bool done = false;
        TClientAnswer answer;
    };
    const auto box = std::make_shared<TBox>();
    const QString topic = QString::fromLatin1(r.topic);
    client.Post([box, topic, args = Resolved(r.args, resolve)](const automation::Dispatch& provider,
                                                               const QString& failure) {
        TClientAnswer answer = AskOnProvider(provider, failure, topic, args);
        const std::lock_guard<std::mutex> lock(box->mutex);
        box->answer = std::move(answer);
        box->done = true;
    });
    const bool answered = Serve(
        [&] {
            const std::lock_guard<std::mutex> lock(box->mutex);
            return box->done;
        },
        kAnswerBoundMs);
    const std::lock_guard<std::mutex> lock(box->mutex);
    TClientAnswer answer = answered ? box->answer : TClientAnswer{};
    if (!answered) {
        answer.code = kNoAnswer;
        answer.waitedMs = kAnswerBoundMs;
        answer.message = QStringLiteral("no answer within %1 s").arg(kAnswerBoundMs / 1000);
    }
    answer.command = QString::fromUtf8(r.command);
    answer.trueCodes = r.trueCodes;
    return answer;
}

// Another client at work while a step runs: it reads a unit by its name again and again (as a CAD
// system reads while its user works), each read timed from its sending to its answer.
class TBystander {
public:
    explicit TBystander(TBusClient& client) : client_(client) {}
    // A walk that ends in a press (a fatal failure) lets the client's thread end.
    ~TBystander() {
        if (state_)
            state_->active = false;
    }
    struct TRead {
        qint64 ms = 0;
        int code = 0;
        QString message;
        bool answered = true;
    };
    void Start() {
        state_ = std::make_shared<TState>();
        state_->active = true;
        client_.Post([state = state_](const automation::Dispatch& provider, const QString& failure) {
            const std::vector<TRequestArg> args{{QStringLiteral("ObjectID"), QStringLiteral("MM")}};
            // One read at least, sent while the press runs; more while it lasts.
            do {
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    state->sent.start();
                }
                const TClientAnswer answer =
                    AskOnProvider(provider, failure, QStringLiteral("MeasurementUnit"), args);
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    state->sent.invalidate();
                    state->reads.push_back({answer.waitedMs, answer.code, answer.message, true});
                }
                for (int i = 0; i < 10 && state->active; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (state->active);
        });
    }
    // Stops asking and serves the read under way (a read with no answer within the bound is one
    // unanswered); the reads since Start.
    std::vector<TRead> Stop(qint64 boundMs) {
        if (!state_)
            return {};
        state_->active = false;
        Serve([this] { return client_.Idle(); }, boundMs);
        const std::lock_guard<std::mutex> lock(state_->mutex);
        std::vector<TRead> reads = state_->reads;
        if (state_->sent.isValid())
            reads.push_back({state_->sent.elapsed(), kNoAnswer, QString(), false});
        state_.reset();
        return reads;
    }

private:
    struct TState {
        std::atomic<bool> active{false};
        std::mutex mutex;
        QElapsedTimer sent;
        std::vector<TRead> reads;
    };
    TBusClient& client_;
    std::shared_ptr<TState> state_;
};

// The answer codes true to the file under the condition besides those of the request's arguments: a
// database held or refusing answers 1022 (or fails the call with the refusal), a server away 1 too.
QList<int> CodesOfTheCondition(TCondition condition) {
    switch (condition) {
    case TCondition::None:
        return {};
    case TCondition::ServerLost:
    case TCondition::ServerStopped:
        return {1022, 1, kCallFailed};
    default:
        return {1022, kCallFailed};
    }
}

// The rows of the catalogue that hold the text as a whole column.
int RowsHolding(const TCatalogueRows& rows, const QString& text) {
    int count = 0;
    const QString column = QLatin1Char('|') + text + QLatin1Char('|');
    for (const QStringList& lines : rows)
        for (const QString& line : lines)
            count += (QLatin1Char('|') + line + QLatin1Char('|')).contains(column) ? 1 : 0;
    return count;
}

} // namespace

struct HostileWalkTest::TState {
    TWalkOptions options;
    std::unique_ptr<TPolicyDialogService> dialogs;
    QStringList uncaught;
    QString file;
    QStringList tables;
    sqlite3* holder = nullptr;
    // Another user's transaction holding the rows (the rows held), until the walk lets it go or its time
    // is up (as a colleague's tool left open is closed at last).
    std::unique_ptr<testsupport::FirebirdRowHold> rowHold;
    bool RowsHeld() const { return rowHold != nullptr; }
    // Ends the other transaction; true when its time had run out before.
    bool ReleaseRows() {
        if (!rowHold)
            return false;
        rowHold->release();
        const bool ranOut = rowHold->ranOut();
        rowHold.reset();
        return ranOut;
    }
    // The server stopped by the walk, let go on at the latest after its time, so that a program that waits
    // for it without a bound of its own goes on.
    std::unique_ptr<testsupport::FirebirdServerStop> serverStop;
    // Lets the stopped server go on: true when its time had run out before.
    bool ResumeServer() {
        if (!serverStop)
            return false;
        const bool ranOut = serverStop->Resume();
        serverStop.reset();
        return ranOut;
    }
    THeartbeat heartbeat;
    bool diskFull = false;
    // The program's automation server on the session bus, under a name of this walk's own (the parts of
    // the walk run side by side), on a connection of its own; and its clients, each a thread with a bus
    // connection of its own: the one that sends the walk's requests, the one that deletes the object a
    // window shows, and the one that reads while every step runs.
    QString busService;
    QString serverConnection;
    std::unique_ptr<automation::BusServer> server;
    std::unique_ptr<TBusClient> requester;
    std::unique_ptr<TBusClient> deleter;
    std::unique_ptr<TBusClient> reader;
    std::unique_ptr<TBystander> bystander;
    // The server ended first: a client's call under way is then answered with the server's going, so
    // that the clients' threads end.
    void EndBus() {
        if (server)
            server->stop();
        server.reset();
        if (!serverConnection.isEmpty())
            QDBusConnection::disconnectFromBus(serverConnection);
        bystander.reset();
        requester.reset();
        deleter.reset();
        reader.reset();
    }
    QList<TClientAnswer> answers;
    // The key of an object a client made and deleted (made once the walk's listing is done).
    QString deletedKey;
    // The keys of the demo's objects a request names ("%steel" ...), from their first reading; and those
    // of them the file no longer holds (the user deleted the object), read for the step's request.
    QHash<QString, QString> demoKeys;
    QSet<QString> goneKeys;
    // The file at the end of the last step (after "Обновить"); the next step begins on it.
    std::optional<TCatalogueRows> rowsAtEnd;
    // The names twice under one parent that the catalogue had when the walk began.
    QStringList namesTwiceAtStart;
    QList<TFinding> findings;
    QPointer<QWidget> foreignWizard;
    QStringList enabledAtSteel;
    // The database key of the "Сталь 20" those commands were read at: one a client made by that name after
    // the first was deleted is another object, with commands of its own.
    QString steelKey;
    // The file's rows and the number of messages told when the step's condition ended (the walk lifts
    // it within a step where a window waits for the file to be free); unset until then.
    bool watching = false;
    std::optional<std::pair<TCatalogueRows, size_t>> atLift;
    // How often the oracles of the file and the trees had something to compare, for the run's summary:
    // an oracle that never compares finds nothing.
    int refusalsTold = 0;
    int treesCompared = 0;
    int treesKept = 0;
    int readsTimed = 0;
    qint64 longestRead = 0;

    // The file's rows as another program reads them: through the connection holding it, while held.
    TCatalogueRows Rows() const { return holder ? CatalogueRows(holder) : CatalogueRows(file); }
    void NoteLift() {
        if (watching && !atLift)
            atLift.emplace(Rows(), dialogs->Asked().size());
    }

    // The file held as another program holds it: a connection of its own in an exclusive transaction,
    // taken anew for each step (what an earlier step left behind let go first). Empty when held, else
    // why not.
    QString Hold() {
        Release();
        if (sqlite3_open_v2(file.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            const QString why = QStringLiteral("the file could not be opened to hold it: ") +
                                QString::fromUtf8(sqlite3_errmsg(holder));
            Release();
            return why;
        }
        sqlite3_busy_timeout(holder, 10000);
        if (sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString why =
                QStringLiteral("the file could not be held: ") + QString::fromUtf8(sqlite3_errmsg(holder));
            Release();
            return why;
        }
        return {};
    }
    void Release() {
        if (!holder)
            return;
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(holder);
        holder = nullptr;
    }
};

namespace {
QElapsedTimer& RunClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}
} // namespace

HostileWalkTest::HostileWalkTest() = default;
HostileWalkTest::~HostileWalkTest() = default;

void HostileWalkTest::SetUp() {
    RunClock();
    // The wait for the other program that holds the file kept short (the machine setting a user's
    // administrator sets): a step under the held file meets the same refusals in a moment. Set before the
    // program opens its connection, which takes its wait for a silent server from it.
    platform::Registry::root(platform::RegistryRoot::LocalMachine)
        .writeInteger(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"),
                      kOtherWriterWaitMs);
    WindowTableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    state_ = std::make_unique<TState>();
    state_->options = TWalkOptions::FromEnvironment();
    state_->dialogs = std::make_unique<TPolicyDialogService>();
    state_->file = space->ConnectionString().section(QStringLiteral("Data Source="), 1);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(state_->file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &q, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW)
                state_->tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    // The program serves automation clients on the session bus as its start does; the walk's clients
    // reach it there.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "the walk's clients need the session bus (scripts/test-env starts one)";
    RegisterComRequestTopics();
    RegisterComClientClass();
    QString error;
    ASSERT_TRUE(EnsureAutomationAccessKey(&error)) << error.toStdString();
    const QString key = ReadAutomationAccessKey();
    state_->busService =
        QStringLiteral("org.vornik.Vodudorud.Walk.p%1").arg(QCoreApplication::applicationPid());
    state_->serverConnection = QStringLiteral("hostile-walk-server");
    state_->server = std::make_unique<automation::BusServer>(
        state_->busService,
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, state_->serverConnection));
    state_->server->addClass(TCOMClient::ClassID, ComClientClassFactory(), trelmo::providerMirroredMembers());
    ASSERT_TRUE(state_->server->start(&error)) << error.toStdString();
    state_->requester =
        std::make_unique<TBusClient>(state_->busService, QStringLiteral("hostile-walk-requester"), key);
    state_->deleter =
        std::make_unique<TBusClient>(state_->busService, QStringLiteral("hostile-walk-deleter"), key);
    state_->reader =
        std::make_unique<TBusClient>(state_->busService, QStringLiteral("hostile-walk-reader"), key);
    state_->bystander = std::make_unique<TBystander>(*state_->reader);
    g_uncaught = &state_->uncaught;
    g_previousHandler = qInstallMessageHandler(OnQtMessage);
    // The events of the walk are dispatched as the program dispatches them.
    testsupport::SetEventErrorHandler(
        [](QObject* receiver, const std::exception& e) { HandleApplicationException(receiver, e); });
    for (int signal : kFatalSignals) {
        struct sigaction mine {};
        mine.sa_handler = OnFatalSignal;
        sigemptyset(&mine.sa_mask);
        sigaction(signal, &mine, &g_previous[signal]);
    }
    for (int signal : kEndingSignals)
        sigaction(signal, nullptr, &g_previous[signal]);
    PutEndingHandler();
}

void HostileWalkTest::TearDown() {
    if (state_ && (state_->treesCompared > 0 || state_->treesKept > 0))
        std::fprintf(stderr,
                     "hostile walk: the trees compared with a fresh reading after %d steps (not after %d: "
                     "unsaved work kept); a save told refused in %d steps\n",
                     state_->treesCompared, state_->treesKept, state_->refusalsTold);
    if (state_)
        std::fprintf(
            stderr,
            "hostile walk: another client's reads timed during the presses: %d, the longest %lld ms\n",
            state_->readsTimed, static_cast<long long>(state_->longestRead));
    for (int signal : kFatalSignals)
        sigaction(signal, &g_previous[signal], nullptr);
    for (int signal : kEndingSignals)
        sigaction(signal, &g_previous[signal], nullptr);
    testsupport::SetEventErrorHandler({});
    platform::Registry::root(platform::RegistryRoot::LocalMachine)
        .deleteValue(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"));
    qInstallMessageHandler(g_previousHandler);
    g_uncaught = nullptr;
    faults::clear();
    if (state_) {
        state_->EndBus();
        state_->Release();
    }
    state_.reset();
    WindowTableTest::TearDown();
}

// Showing a window's object in the tree is the walk's way to the window, not the step's command: the
// held file is let go while it runs and held again for the command.
void HostileWalkTest::Reaching(const std::function<void()>& reach) {
    if (!state_ || !state_->holder) {
        reach();
        return;
    }
    state_->Release();
    reach();
    if (const QString why = state_->Hold(); !why.isEmpty())
        ADD_FAILURE() << why.toStdString();
}

namespace {

// Runs what a user's key or click runs, as the program's application object dispatches it: an error it
// raises goes to the program's handler, which tells the user (what it tells is read by the oracles).
void Dispatched(QObject* receiver, const std::function<void()>& act) {
    try {
        act();
    } catch (const std::exception& e) {
        HandleApplicationException(receiver, e);
    } catch (...) {
        HandleApplicationException(receiver, std::runtime_error("Unknown exception"));
    }
}

QByteArray FileDigest(const QString& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-journal")}) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

// The catalogue window's commands enabled now.
QStringList EnabledCommands(QWidget* window) {
    QStringList enabled;
    for (QAction* action : OwnActions(window))
        if (action->isEnabled() && action->isVisible())
            enabled << action->objectName();
    enabled.sort();
    enabled.removeDuplicates();
    return enabled;
}

// What a user reaches in the window once the switches the step turned off (those checked before it)
// are turned on again where they are reachable: a command a view switch hides is reached through it.
QStringList ReachableWithSwitchesBack(QWidget* window, const QStringList& checkedBefore) {
    const QStringList now = ReachableCommands(window);
    QList<QAction*> turned;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isCheckable() && !action->isChecked() && checkedBefore.contains(action->objectName()) &&
            now.contains(action->objectName()) && action->isEnabled()) {
            action->trigger();
            turned << action;
        }
    const QStringList reached = ReachableCommands(window);
    for (QAction* action : turned)
        if (action->isChecked())
            action->trigger();
    return reached;
}

QStringList Minus(const QStringList& a, const QStringList& b) {
    QStringList rest;
    for (const QString& s : a)
        if (!b.contains(s))
            rest << s;
    return rest;
}

} // namespace

void HostileWalkTest::WalkCase(int windowCase) {
    ASSERT_TRUE(state_);
    TState& s = *state_;
    const auto& table = CatalogueWindows();
    const TWindowCase* c = windowCase >= 0 ? &table[size_t(windowCase)] : nullptr;
    const QString windowName = c ? CaseWindowName(*c) : QStringLiteral("TfrmClient");
    if (c && !c->open)
        GTEST_SKIP() << "not in the walk: " << c->why;

    // The case's share of the run's budget (the catalogue window and every window of the table).
    int cases = 1;
    for (const TWindowCase& each : table)
        cases += each.open ? 1 : 0;
    const qint64 caseDeadline = s.options.budgetSeconds > 0
                                    ? RunClock().elapsed() + qint64(s.options.budgetSeconds) * 1000 / cases
                                    : std::numeric_limits<qint64>::max();

    auto find = [&](const QString& oracle, const QString& step, const QString& detail) {
        s.findings << TFinding{step, oracle, detail};
        std::fprintf(stderr, "FINDING %s | %s | %s\n", qPrintable(step), qPrintable(oracle),
                     qPrintable(detail));
        std::fflush(stderr);
        ADD_FAILURE() << step.toStdString() << "\n  oracle: " << oracle.toStdString()
                      << "\n  read: " << detail.toStdString();
    };

    // The window opened (the catalogue window: as it stands) and the act run while it shows; false when
    // it did not show.
    // The disposable material a window that shows one material is opened on in the step (the client
    // deletes it while the window shows it); none: the case's own opening.
    osys::Object* disposable = nullptr;
    auto inWindow = [&](const std::function<void(QWidget*)>& act) -> bool {
        if (!c) {
            act(form);
            return true;
        }
        if (disposable && c->onMaterial) {
            osys::Object* material = disposable;
            const TWindowOpenOn onMaterial = c->onMaterial;
            const TWindowCase on{
                c->window, [material, onMaterial](WindowTableTest* test) { onMaterial(test, material); }};
            return InCaseWindow(on, [&](QDialog* window) { act(window); });
        }
        return InCaseWindow(*c, [&](QDialog* window) { act(window); });
    };

    // What a request's argument stands for (see RequestSteps), read from the catalogue as it is now.
    const auto ArgumentValue = [&](const QString& value) -> QString {
        if (!value.startsWith(QLatin1Char('%')))
            return value;
        const auto id = [](osys::Object* object) { return object ? ObjectIDOf(object) : QString(); };
        TMaterialGroup* steels = ByName<TMaterialGroup>("Стали");
        // A demo object's key, kept from its first reading: once the user has deleted the object, a client
        // that still holds its key sends it.
        const auto demoKey = [&](osys::Object* object) {
            if (object)
                s.demoKeys.insert(value, id(object));
            else if (const QString kept = s.demoKeys.value(value); !kept.isEmpty()) {
                // A Firebird catalogue's rows are not read here: the object not found by its name is gone.
                if (const TCatalogueRows rows = s.Rows(); rows.isEmpty() || RowsHolding(rows, kept) == 0)
                    s.goneKeys << kept;
                return kept;
            }
            return id(object);
        };
        if (value == QStringLiteral("%name"))
            return QStringLiteral("Обход окон");
        if (value == QStringLiteral("%expression"))
            return LargestReadingExpression();
        if (value == QStringLiteral("%steel"))
            return demoKey(ByName<TMaterial>("Сталь 20"));
        if (value == QStringLiteral("%bar"))
            return demoKey(ByName<TSortament>("Круг горячекатаный"));
        if (value == QStringLiteral("%group"))
            return demoKey(steels);
        if (value == QStringLiteral("%groupparent"))
            return demoKey(steels ? steels->GetPartOf() : nullptr);
        if (value == QStringLiteral("%deleted"))
            return s.deletedKey;
        if (value == QStringLiteral("%made")) {
            osys::Object* made = ByName<TMaterialGroup>("Обход окон");
            return made ? id(made) : s.deletedKey;
        }
        if (value == QStringLiteral("%location"))
            return GetObjectLocationText(ByName<TMaterial>("Сталь 20"));
        if (value.startsWith(QStringLiteral("%x:")))
            return QString(value.mid(3).toInt(), QLatin1Char('x'));
        if (value.startsWith(QStringLiteral("%any:"))) {
            osys::ObjectSpace& system = *space->GetSystem();
            if (const osys::ClassInfo* cls = system.model().findClass(value.mid(5)))
                for (osys::Object* object : system.extent(cls))
                    if (!object->isDeleted())
                        return QStringLiteral("P%1").arg(object->id()); // the database key names any
            return QString();
        }
        if (value == QStringLiteral("%xml:new") || value == QStringLiteral("%xml:existing"))
            return QStringLiteral(
                       "<newobject><classname>Material</classname><name>%1</name><partof><objectid>%2"
                       "</objectid></partof></newobject>")
                .arg(value.endsWith(QStringLiteral("new")) ? QStringLiteral("Обход окон XML")
                                                           : QStringLiteral("Сталь 20"),
                     id(steels));
        ADD_FAILURE() << "a request's argument of no known meaning: " << value.toStdString();
        return value;
    };
    // The demo objects' keys a client holds from the start: a client that read them before the user
    // deleted one of them sends its key afterwards.
    for (const char* demo : {"%steel", "%bar", "%group", "%groupparent"})
        (void)ArgumentValue(QString::fromLatin1(demo));
    // The catalogue's path on the walk's own Firebird server.
    const auto ownDatabase = [&] {
        return ConnectionStringValue(space->ConnectionString(), QStringLiteral("Location"))
            .section(QLatin1Char(':'), 1);
    };
    auto apply = [&](TCondition condition) {
        switch (condition) {
        case TCondition::SavesRefused:
            faults::refuseTables(s.tables);
            break;
        case TCondition::FileHeld:
            if (const QString why = s.Hold(); !why.isEmpty())
                ADD_FAILURE() << why.toStdString();
            break;
        case TCondition::ServerLost:
            if (OwnServer())
                OwnServer()->kill();
            else
                ADD_FAILURE() << "the server lost needs the walk over a server of its own";
            break;
        case TCondition::RowsHeld:
            if (!OwnServer())
                ADD_FAILURE() << "the rows held need the walk over a server of its own";
            else {
                s.ReleaseRows();
                s.rowHold = std::make_unique<testsupport::FirebirdRowHold>(
                    space->Connection(), HoldEveryRow(space->Connection()), s.options.holdSeconds * 1000);
                if (QString why; !s.rowHold->holds(&why))
                    ADD_FAILURE() << "the rows could not be held: " << why.toStdString();
            }
            break;
        case TCondition::ServerStopped:
            if (OwnServer()) {
                s.ResumeServer();
                s.serverStop = std::make_unique<testsupport::FirebirdServerStop>(
                    *OwnServer(), s.options.holdSeconds * 1000);
            } else {
                ADD_FAILURE() << "the server stopped needs the walk over a server of its own";
            }
            break;
        case TCondition::DiskFull:
            // The file may not grow by a page: the most a connection's file may have is the pages it has.
            // Packed first (no free page left, every page full), so that a write needs a page more.
            s.diskFull = true;
            QSqlQuery(space->Connection()).exec(QStringLiteral("VACUUM"));
            QSqlQuery(space->Connection()).exec(QStringLiteral("PRAGMA max_page_count = 1"));
            break;
        default:
            break;
        }
    };
    const auto serverAway = [&] {
        return (OwnServer() && !OwnServer()->running()) || s.RowsHeld() || s.serverStop != nullptr;
    };
    // The longest the program did not answer in the step because the rows or the server were not let go
    // before their time ran out (0: they were let go by the walk).
    qint64 heldPastTime = 0;
    auto lift = [&] {
        s.NoteLift();
        faults::clear();
        s.Release();
        if (s.ReleaseRows() || s.ResumeServer())
            heldPastTime = s.options.holdSeconds;
        if (s.diskFull) {
            s.diskFull = false;
            if (space->IsOpen())
                QSqlQuery(space->Connection()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        }
        if (OwnServer() && !OwnServer()->running())
            StartOwnServerAgain();
    };
    // The names the program's rules keep single under one parent that the catalogue holds twice.
    auto namesTwice = [&]() -> QStringList {
        if (!OwnServer())
            return NamesTwiceUnderOneParent(s.file);
        const QString name = QStringLiteral("hostile_walk_names");
        QStringList twice;
        {
            try {
                testsupport::openFirebirdConnection(OwnServer()->server(), name, ownDatabase());
                twice = NamesTwiceUnderOneParent(QSqlDatabase::database(name, false));
            } catch (const std::exception& e) {
                twice << QStringLiteral("(not read: %1)").arg(QString::fromUtf8(e.what()));
            }
            QSqlDatabase::database(name, false).close();
        }
        QSqlDatabase::removeDatabase(name);
        return twice;
    };
    s.namesTwiceAtStart = namesTwice();
    // The catalogue window's commands enabled with "Сталь 20" shown in its tree (none when a step took
    // it away): the same selection before and after each step.
    auto enabledAtSteel = [&](QString* key) -> QStringList {
        auto* steel = ByName<TMaterial>("Сталь 20");
        bool shown = false;
        Dispatched(form, [&] { shown = steel && form->LocateInCatalogue(GetObjectLocationText(steel), 0); });
        if (!shown)
            return {};
        *key = ObjectIDOf(steel);
        QCoreApplication::processEvents();
        form->UpdateCommands();
        return EnabledCommands(form);
    };
    s.enabledAtSteel = enabledAtSteel(&s.steelKey);
    auto refresh = [&](TPolicy policy) {
        s.dialogs->policy = policy;
        TModalPolicyDriver driver(policy, {});
        form->UpdateCommands();
        if (QAction* again = A("ActionRefreshSystem"); again && again->isEnabled())
            Dispatched(form, [again] { again->trigger(); });
        QCoreApplication::processEvents();
        form->UpdateCommands();
    };

    // The user's wizard of a new material, a name typed, open while the body runs; then its "Отмена"
    // and "Да" to drop the input.
    auto underUsersWizard = [&](const QString& step, const std::function<void()>& body) {
        ShowInTree(ByName<TMaterial>("Сталь 20"));
        bool shown = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* wizard) {
                s.foreignWizard = wizard;
                if (auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("edName"))) {
                    name->setFocus();
                    TypeText(name, QStringLiteral("Сталь пользователя"));
                }
                body();
                s.dialogs->forced.push_back(mrYes);
                NewAct();
                if (QApplication::activeModalWidget() == wizard)
                    wizard->reject();
                s.dialogs->forced.clear();
            },
            &shown);
        form->UpdateCommands();
        NewAct();
        if (QAction* add = A("ActionNewTreeLeaf"); add && add->isEnabled())
            add->trigger();
        s.foreignWizard = nullptr;
        if (!shown)
            find(QStringLiteral("the user's wizard opens"), step, QStringLiteral("no wizard showed"));
    };

    const auto stepName = [&](int index, const TStepDef& def) {
        return QStringLiteral("step %1.%2: %3 · %4 · %5 · %6")
            .arg(windowCase)
            .arg(index)
            .arg(def.subject.isEmpty() ? windowName : QStringLiteral("%1 [%2]").arg(windowName, def.subject),
                 def.command, ConditionName(def.condition), PolicyName(def.policy));
    };
    auto runStep = [&](int index, const TStepDef& def) {
        const QString step = stepName(index, def);
        std::snprintf(g_step, sizeof g_step, "%s", step.toUtf8().constData());
        g_stepRuns = 1;
        PutEndingHandler();
        if (!s.options.quiet) {
            std::fprintf(stderr, "%s\n", g_step);
            std::fflush(stderr);
        }
        SCOPED_TRACE(step.toStdString());
        heldPastTime = 0;
        s.answers.clear();
        // The request's arguments, read while nothing is in the way (the condition begins later).
        const TRequestStep* request = nullptr;
        for (const TRequestStep& r : RequestSteps())
            if (def.command == QString::fromUtf8(r.command))
                request = &r;
        QHash<QString, QString> arguments;
        s.goneKeys.clear();
        if (request) {
            std::function<void(const std::vector<TRequestArg>&)> read =
                [&](const std::vector<TRequestArg>& args) {
                    for (const TRequestArg& arg : args) {
                        arguments.insert(arg.value, ArgumentValue(arg.value));
                        read(arg.children);
                    }
                };
            read(request->args);
        }
        // An object of a class the steps before left none of (a material deleted with its instances) is
        // no object to ask about: the request goes with its argument empty, its code not judged.
        bool noneLeft = false;
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            noneLeft = noneLeft || (it.key().startsWith(QStringLiteral("%any:")) && it.value().isEmpty());
        const std::function<QString(const QString&)> argument = [&](const QString& value) {
            return arguments.value(value, value);
        };
        // The object a client deletes while a window shows it: one of its own, made for the step (the walk's
        // set-up, not the program's write).
        QString doomed;
        TClientAnswer doomedAnswer;
        disposable = nullptr;
        if (def.condition == TCondition::ClientDeletes) {
            // A window of the table shows a material of its own, the catalogue window its tree's.
            osys::Object* object =
                c ? ToDelete(false, QStringLiteral("Сталь для удаления: ") + windowName) : ToDelete(false);
            if (object)
                doomed = ObjectIDOf(object);
            if (c)
                disposable = object;
            if (s.rowsAtEnd)
                s.rowsAtEnd = s.Rows();
        }
        // The client's deletion, once in the step: as soon as a window of the command shows (the user's
        // window over it stays, its own windows are answered as a client's user answers them), else
        // after the first press.
        bool deleted = doomed.isEmpty();
        const auto deleteShown = [&] {
            if (deleted)
                return;
            deleted = true;
            const TRequestStep drop{"client deletes the object shown",
                                    "ObjectDelete",
                                    {{"ClassID", "Material"}, {"ObjectID", doomed}},
                                    {0, 106, 1021}};
            QList<QPointer<QWidget>> kept{s.foreignWizard};
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    kept << top;
            const TPolicy policy = s.dialogs->policy;
            s.dialogs->policy = TPolicy::Accept;
            {
                TModalPolicyDriver driver(TPolicy::Accept, kept);
                NewAct();
                Dispatched(form, [&] { doomedAnswer = AskAsClient(*s.deleter, drop, argument); });
            }
            s.dialogs->policy = policy;
            s.answers << doomedAnswer;
            if (!s.options.quiet)
                std::fprintf(stderr, "  the client deleted «Сталь для удаления»: %d \"%s\"\n",
                             doomedAnswer.code, qPrintable(doomedAnswer.message));
        };
        const TCatalogueRows stepStartRows = s.Rows();
        // Nothing writes between two steps: what the last one left is what the user was told.
        if (s.rowsAtEnd) {
            const QStringList changed = RowsChanged(*s.rowsAtEnd, stepStartRows);
            if (!changed.isEmpty())
                find(QStringLiteral("nothing written between steps"), step,
                     QStringLiteral("the file changed after the last step ended: ") +
                         changed.join(QStringLiteral("; ")));
        }
        // A subject "A › следующая строка": A shown with the file free, the row after it clicked under the
        // condition, before the command.
        const QString shownFirst = def.subject.section(QStringLiteral(" › "), 0, 0);
        const QString clickedHeld = def.subject.section(QStringLiteral(" › "), 1, 1);
        // The row the user clicks under the condition: the next row after the object shown first (one
        // whose details no step has read since the last "Обновить").
        QPersistentModelIndex clickedRow;
        QPointer<TcxBoldTreeView> clickedTree;
        if (!shownFirst.isEmpty()) {
            osys::Object* subject = ByName<TMaterial>(shownFirst.toUtf8().constData());
            if (!subject)
                subject = ByName<TSortament>(shownFirst.toUtf8().constData());
            // Shown as a user's click shows it: what the catalogue answers goes to the program's handler.
            Dispatched(form, [&] {
                if (subject && form->LocateInCatalogue(GetObjectLocationText(subject), 0)) {
                    form->UpdateCommands();
                    clickedTree = form->CurrentTree();
                }
            });
            QCoreApplication::processEvents();
            if (!clickedHeld.isEmpty() && clickedTree && clickedTree->currentIndex().isValid()) {
                const QModelIndex shown = clickedTree->currentIndex().siblingAtColumn(0);
                const QModelIndex next = clickedTree->indexBelow(shown);
                clickedRow = next.isValid() ? next : clickedTree->indexAbove(shown);
            }
        }
        const QStringList enabledBefore = s.enabledAtSteel;
        s.dialogs->Clear();
        s.uncaught.clear();
        s.dialogs->policy = def.policy;
        // The file as it was when the condition began (the opening of a window may save what it needs
        // before the condition is applied to the command).
        QByteArray digest = FileDigest(s.file);
        TCatalogueRows rowsBefore = s.Rows();
        s.atLift.reset();
        s.watching = true;
        bool pressed = true;
        // Where the condition keeps the program from reading, the Cancel pass opens the window free and
        // puts the condition on the command; the OK pass opens the window under it too, as a user opens a
        // tool while another program holds the file or the server is away (its trees then unread).
        const bool openedUnder =
            def.policy == TPolicy::Accept &&
            (def.condition == TCondition::FileHeld || def.condition == TCondition::ServerLost ||
             def.condition == TCondition::RowsHeld || def.condition == TCondition::ServerStopped);

        auto act = [&](QWidget* window) {
            const QPointer<QWidget> guarded(window);
            // The windows shown before the command (the tool the window was opened from among them).
            QSet<QWidget*> shownBefore;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    shownBefore << top;
            // What the opening made (a window's set-up of the table) is not the command's: read before the
            // condition begins.
            if (!s.holder && !serverAway())
                s.namesTwiceAtStart += Minus(namesTwice(), s.namesTwiceAtStart);
            if (def.command != kOpen && def.condition != TCondition::ForeignBlock && !openedUnder) {
                digest = FileDigest(s.file);
                rowsBefore = s.Rows();
                apply(def.condition);
            }
            // The user's click on another row of the tree while the condition holds (refused there): the
            // command is pressed after it, with no "Обновить" between.
            if (clickedTree && clickedRow.isValid() && !c) {
                Dispatched(form, [&] {
                    clickedTree->scrollTo(clickedRow);
                    QTest::mouseClick(clickedTree->viewport(), Qt::LeftButton, {},
                                      clickedTree->visualRect(clickedRow).center());
                });
                QCoreApplication::processEvents();
                // What the window highlights is what its panes and commands act on: "Выбранный объект"
                // names the highlighted row's object.
                QString highlighted;
                QStringList named;
                Dispatched(form, [&] {
                    if (TcxBoldTreeView* tree = form->CurrentTree(); tree && tree->currentIndex().isValid())
                        highlighted =
                            testsupport::DrawnCellText(tree, tree->currentIndex().siblingAtColumn(0));
                    if (TStatusPanelBar* bar = form->CurrentObjectBar())
                        for (int i = 0; i < bar->PanelCount(); ++i)
                            named << bar->PanelText(i);
                });
                if (!s.options.quiet)
                    std::fprintf(stderr, "  highlighted \"%s\", named \"%s\"\n", qPrintable(highlighted),
                                 qPrintable(named.join(QStringLiteral(" | "))));
                if (!highlighted.isEmpty() && !named.join(QLatin1Char(' ')).contains(highlighted))
                    find(QStringLiteral("the highlighted object is the one the window acts on"), step,
                         QStringLiteral(
                             "highlighted \"%1\" after the click refused; \"Выбранный объект\": \"%2\"")
                             .arg(highlighted, named.join(QStringLiteral(" | "))));
            }
            const QStringList reachable = ReachableCommands(window);
            QStringList checked;
            for (QAction* action : window->findChildren<QAction*>())
                if (action->isCheckable() && action->isChecked())
                    checked << action->objectName();
            // The changing condition: the file held by another program once a dialog shows, every save
            // refused (the file let go) when the dialog is answered.
            bool changedToRefused = false;
            const auto changeHeld = [&] {
                if (def.condition == TCondition::Changing && !s.holder && !changedToRefused)
                    if (const QString why = s.Hold(); !why.isEmpty())
                        ADD_FAILURE() << why.toStdString();
            };
            const auto changeRefused = [&] {
                if (def.condition == TCondition::Changing && s.holder) {
                    // The file before the refusals begin: what was written while it was free is the step's.
                    rowsBefore = s.Rows();
                    s.Release();
                    faults::refuseTables(s.tables);
                    changedToRefused = true;
                }
            };
            // Each command pressed twice: the second time the name typed is one that exists (the one the
            // first press made, or the demo's own where the catalogue window shows one of its objects). After
            // a click refused under the condition, the second press comes once the condition is lifted and
            // before any "Обновить".
            // The rows the window's trees and grids had current before the first press are current again
            // before the second, so that what it makes goes where the first press's went (the top where
            // that row is gone).
            QList<QPair<QPointer<QAbstractItemView>, QPersistentModelIndex>> currentRows;
            for (QAbstractItemView* view : ShownViews(window))
                currentRows.append({view, QPersistentModelIndex(view->currentIndex())});
            for (int press = 0; press < (def.command == kOpen ? 1 : 2); ++press) {
                if (press > 0 && (!pressed || !guarded || !guarded->isVisible()))
                    break;
                if (press > 0)
                    for (const auto& [view, row] : currentRows)
                        if (view && view->selectionModel() && view->isVisible())
                            Dispatched(view, [&] {
                                view->selectionModel()->setCurrentIndex(
                                    row.isValid() ? QModelIndex(row) : QModelIndex(),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                            });
                if (press > 0 && !clickedHeld.isEmpty())
                    lift();
                const QString typed =
                    press == 0 || shownFirst.isEmpty() || def.command.startsWith(QStringLiteral("request:"))
                        ? QStringLiteral("Обход окон")
                        : shownFirst;
                TModalPolicyDriver driver(
                    def.policy, {guarded, s.foreignWizard},
                    [&] {
                        changeHeld();
                        deleteShown();
                    },
                    changeRefused, typed);
                QString unwound;
                s.heartbeat.Start();
                s.bystander->Start();
                // Each press, and each request, is an act of its own.
                NewAct();
                Dispatched(window, [&] {
                    if (request) {
                        // What the request changed while it answered that it failed (a file that Rows()
                        // cannot read, a Firebird database, has no rows to compare).
                        const TCatalogueRows before = s.Rows();
                        TClientAnswer answer = AskAsClient(*s.requester, *request, argument);
                        // A request about a class none of which is left is not judged by its code; an object
                        // the user deleted is no object to the client that still names it.
                        if (noneLeft)
                            answer.trueCodes.clear();
                        else if (!s.goneKeys.isEmpty())
                            answer.trueCodes = {2};
                        if (answer.code != 0)
                            answer.writtenOnFailure = RowsChanged(before, s.Rows());
                        s.answers << answer;
                    } else if (def.command != kOpen) {
                        pressed = PressCommand(window, def.command, &unwound);
                    }
                });
                if (!unwound.isEmpty())
                    find(QStringLiteral("no error unwinds through Qt's frames"), step,
                         QStringLiteral("the command's slot threw through Qt: ") + unwound);
                QCoreApplication::processEvents();
                // A window the command showed modally without a modal run of its own (a kept tool's visit
                // with an edit block of its own) returns at once: it is answered by the policy as one run
                // modally is, not left to block the next press and the next steps.
                const auto leftShown = [&]() -> QWidget* {
                    QWidget* modal = QApplication::activeModalWidget();
                    return modal && modal->isVisible() && modal != guarded.data() &&
                                   modal != s.foreignWizard && !shownBefore.contains(modal)
                               ? modal
                               : nullptr;
                };
                QElapsedTimer answering;
                answering.start();
                while (leftShown() && answering.elapsed() < testsupport::kModalWaitMs / 6)
                    QTest::qWait(testsupport::kModalPollMs);
                if (QWidget* stays = leftShown()) {
                    find(QStringLiteral("the window closes on Cancel"), step,
                         QStringLiteral("press %1: %2 still open after its answer; told: %3")
                             .arg(press + 1)
                             .arg(QLatin1String(stays->metaObject()->className()))
                             .arg(s.dialogs->MessageTexts().join(QStringLiteral(" | "))));
                    stays->hide();
                }
                const qint64 still = s.heartbeat.Stop();
                const std::vector<TBystander::TRead> reads = s.bystander->Stop(kAnswerBoundMs);
                // No window of the command showed: the client deletes the object before the next press.
                deleteShown();
                if ((s.rowHold && s.rowHold->ranOut()) || (s.serverStop && s.serverStop->ranOut()))
                    heldPastTime = s.options.holdSeconds;
                if (still > s.options.paintBudgetMs)
                    find(QStringLiteral("the window paints within the budget"), step,
                         QStringLiteral(
                             "press %1: the program did not turn its event loop for %2 ms (budget %3 "
                             "ms)%4; told: %5")
                             .arg(press + 1)
                             .arg(still)
                             .arg(s.options.paintBudgetMs)
                             .arg(heldPastTime > 0
                                      ? QStringLiteral(", until the other side let go after %1 s")
                                            .arg(heldPastTime)
                                      : QString())
                             .arg(s.dialogs->MessageTexts().join(QStringLiteral(" | "))));
                // Another client's read sent during the press is answered within the budget (or the
                // program's wait for other writers, where a read meets them; or its wait for a silent
                // server, which a client's call that comes meanwhile waits out; or, a row held on
                // Firebird, the save's wait for other writers whose last try waits out the server's lock
                // timeout, the call held meanwhile): with the unit, or with the code that says the
                // database did not answer.
                QList<int> readCodes{0};
                for (int code : CodesOfTheCondition(def.condition))
                    if (code != kCallFailed)
                        readCodes << code;
                qint64 readBudget = s.options.paintBudgetMs + kOtherWriterWaitMs;
                if (def.condition == TCondition::ServerStopped)
                    readBudget =
                        s.options.paintBudgetMs + qint64(platform::firebird::serverSilenceBound()) * 1000;
                else if (def.condition == TCondition::RowsHeld)
                    readBudget += qint64(platform::firebird::lockTimeout()) * 1000;
                for (const TBystander::TRead& read : reads) {
                    ++s.readsTimed;
                    s.longestRead = std::max(s.longestRead, read.ms);
                    if (!read.answered || read.ms > readBudget)
                        find(
                            QStringLiteral("another client is answered within the budget"), step,
                            QStringLiteral("press %1: a read of another client %2 (budget %3 ms)%4; told: %5")
                                .arg(press + 1)
                                .arg(read.answered ? QStringLiteral("answered after %1 ms").arg(read.ms)
                                                   : QStringLiteral("not answered after %1 ms").arg(read.ms))
                                .arg(readBudget)
                                .arg(heldPastTime > 0
                                         ? QStringLiteral(", until the other side let go after %1 s")
                                               .arg(heldPastTime)
                                         : QString())
                                .arg(s.dialogs->MessageTexts().join(QStringLiteral(" | "))));
                    else if (!readCodes.contains(read.code))
                        find(QStringLiteral("another client's read answered true to the file"), step,
                             QStringLiteral("press %1: MeasurementUnit MM answered %2 \"%3\"")
                                 .arg(press + 1)
                                 .arg(read.code)
                                 .arg(read.message));
                }
                Dispatched(window, [] { osys::displayAll(); });
            }
            if (guarded && guarded->isVisible() && QApplication::activeModalWidget() == guarded.data()) {
                const QStringList lost = Minus(reachable, ReachableWithSwitchesBack(guarded, checked));
                // A command hidden on purpose is not offered while it is hidden.
                QStringList unreachable;
                for (const QString& name : lost)
                    if (auto* action = guarded->findChild<QAction*>(name); action && action->isVisible())
                        unreachable << name;
                if (!unreachable.isEmpty())
                    find(QStringLiteral("every command still reachable"), step,
                         QStringLiteral("no shown bar or menu offers: ") +
                             unreachable.join(QStringLiteral(", ")));
            }
            // The window ended as a user leaves it; where it refuses while another program holds the
            // file or the server is away, the user waits for the file or the server and tries again.
            // A window the command left over it (one that shows without a modal run of its own) is
            // ended first, as the user ends it.
            const auto over = [&]() -> QPointer<QWidget> {
                QWidget* modal = QApplication::activeModalWidget();
                return guarded && modal && modal != guarded.data() && !shownBefore.contains(modal) ? modal
                                                                                                   : nullptr;
            };
            const auto endOver = [&] {
                for (int i = 0; i < 4 && over(); ++i)
                    if (const QPointer<QWidget> top = over()) {
                        NewAct();
                        Dispatched(top, [&] { testsupport::EndModal(top); });
                    }
            };
            if (guarded && c) {
                endOver();
                // The OK pass ends the window by its OK too (what its command made is kept or refused
                // there); a window that stays is then cancelled.
                if (def.policy == TPolicy::Accept && QApplication::activeModalWidget() == guarded.data())
                    if (auto* dialog = qobject_cast<QDialog*>(guarded.data())) {
                        TModalPolicyDriver driver(def.policy, {guarded, s.foreignWizard}, changeHeld,
                                                  changeRefused);
                        NewAct();
                        Dispatched(guarded, [&] {
                            TModalPolicyDriver::Accept(dialog, qobject_cast<TkxWizardForm*>(dialog),
                                                       QString(), {});
                        });
                        QCoreApplication::processEvents();
                        endOver();
                    }
                // The user who cancels the window drops its changes when it asks ("Отказываетесь от
                // внесенных изменений?" answered "Да"): it is closed, not left hidden with its edit open.
                s.dialogs->forced.push_back(mrYes);
                NewAct();
                Dispatched(guarded, [&] { testsupport::EndModal(guarded); });
                s.dialogs->forced.clear();
                if (guarded && (QApplication::activeModalWidget() == guarded.data() || over()) &&
                    (s.holder || serverAway())) {
                    lift();
                    endOver();
                    NewAct();
                    Dispatched(guarded, [&] { testsupport::EndModal(guarded); });
                }
                if (guarded && (QApplication::activeModalWidget() == guarded.data() || over())) {
                    find(QStringLiteral("the window closes on Cancel"), step,
                         QStringLiteral("still open%1; told: ")
                                 .arg(over() ? QStringLiteral(" under ") +
                                                   QLatin1String(over()->metaObject()->className())
                                             : QString()) +
                             s.dialogs->MessageTexts().join(QStringLiteral(" | ")));
                    if (const QPointer<QWidget> top = over())
                        top->hide();
                    if (guarded)
                        guarded->hide();
                }
            }
        };

        // The window opened (under the user's wizard for a foreign block, and once more after it, as a
        // client's same request again) and the command pressed.
        auto walkStep = [&](bool& shown) {
            NewAct();
            if (def.condition == TCondition::ForeignBlock) {
                underUsersWizard(step, [&] { shown = inWindow(act); });
                if (c)
                    inWindow([](QWidget*) {});
                return;
            }
            if (def.command == kOpen || openedUnder)
                apply(def.condition);
            shown = inWindow(act);
        };
        bool shown = true;
        // The opening too is a command a user gives.
        Dispatched(form, [&] { walkStep(shown); });
        QCoreApplication::processEvents();
        if (def.condition == TCondition::SavesRefused && FileDigest(s.file) != digest)
            find(QStringLiteral("the file unchanged while every save is refused"), step,
                 QStringLiteral("the file changed; told: ") +
                     s.dialogs->MessageTexts().join(QStringLiteral(" | ")));
        lift();
        s.watching = false;
        if (!shown && def.condition == TCondition::None)
            find(QStringLiteral("the window opens"), step, QStringLiteral("not shown"));

        // What the user was told.
        const std::vector<TDialogRequest> asked = s.dialogs->Asked();
        if (!s.options.quiet && !asked.empty()) {
            // The same message again and again told once with its count.
            QStringList told;
            int again = 0;
            const QStringList texts = s.dialogs->MessageTexts();
            for (int i = 0; i < texts.size(); ++i) {
                if (i + 1 < texts.size() && texts[i + 1] == texts[i]) {
                    ++again;
                    continue;
                }
                told << (again > 0 ? QStringLiteral("%1 (×%2)").arg(texts[i]).arg(again + 1) : texts[i]);
                again = 0;
            }
            std::fprintf(stderr, "  told: %s\n", qPrintable(told.join(QStringLiteral(" | "))));
            std::fflush(stderr);
        }
        // One act tells a thing once: a message again within the same act is a second box the user
        // closes for nothing (a step of two presses is two acts, each with its own).
        for (const QString& twice : ToldTwiceInOneAct(s.dialogs->MessageTexts(), s.dialogs->MessageActs()))
            find(QStringLiteral("told twice in one act"), step, twice);
        bool toldSuccess = false;
        QString success;
        for (const TDialogRequest& r : asked) {
            if (r.Kind != TDialogRequest::Message)
                continue;
            if (DriverText(r.Text))
                find(QStringLiteral("no driver's text in a message"), step, r.Text);
            if (r.DialogType == mtInformation) {
                toldSuccess = true;
                success = r.Text;
            }
            if (r.DialogType == mtError && toldSuccess)
                find(QStringLiteral("no success told before a refusal"), step,
                     QStringLiteral("\"%1\" then \"%2\"").arg(success, r.Text));
        }
        for (const QString& text : s.uncaught)
            find(QStringLiteral("no exception caught by Qt"), step, text);
        s.uncaught.clear();

        // The file holds what the user was told while the condition held: nothing of it after a save
        // told refused (and no success told), and no success told where every write is refused.
        QString refusal;
        QString told;
        if (s.atLift) {
            for (size_t i = 0; i < std::min(s.atLift->second, asked.size()); ++i) {
                const TDialogRequest& r = asked[i];
                if (r.Kind != TDialogRequest::Message)
                    continue;
                if ((r.DialogType == mtError || r.DialogType == mtWarning) && SaveRefusalTold(r.Text) &&
                    refusal.isEmpty())
                    refusal = r.Text;
                if (r.DialogType == mtInformation && SaveSuccessTold(r.Text) && told.isEmpty())
                    told = r.Text;
            }
            const QStringList changed = RowsChanged(rowsBefore, s.atLift->first);
            s.refusalsTold += refusal.isEmpty() ? 0 : 1;
            if (!refusal.isEmpty() && told.isEmpty() && !changed.isEmpty())
                find(QStringLiteral("the file unchanged after a refusal told"), step,
                     QStringLiteral("told \"%1\"; the file changed: %2")
                         .arg(refusal, changed.join(QStringLiteral("; "))));
            if (!told.isEmpty() &&
                (def.condition == TCondition::SavesRefused || def.condition == TCondition::FileHeld))
                find(QStringLiteral("no success told while every write is refused"), step,
                     QStringLiteral("told \"%1\"; the file %2")
                         .arg(told, changed.isEmpty()
                                        ? QStringLiteral("unchanged")
                                        : QStringLiteral("changed: ") + changed.join(QStringLiteral("; "))));
        }

        // The condition lifted and "Обновить": nothing of the step is left half done.
        const size_t askedBeforeRefresh = s.dialogs->Asked().size();
        refresh(def.policy);
        // A change the user was told was not saved stays unsaved: no later save writes it and no later
        // question asks about it.
        if (s.atLift && !refusal.isEmpty() && told.isEmpty() && !SaveLaterPromised(refusal)) {
            const QStringList later = RowsChanged(s.atLift->first, s.Rows());
            if (!later.isEmpty())
                find(QStringLiteral("no refused change written later"), step,
                     QStringLiteral("told \"%1\"; written after it: %2")
                         .arg(refusal, later.join(QStringLiteral("; "))));
            const std::vector<TDialogRequest> all = s.dialogs->Asked();
            for (size_t i = askedBeforeRefresh; i < all.size(); ++i)
                if (all[i].Kind == TDialogRequest::Message && all[i].DialogType == mtConfirmation)
                    find(QStringLiteral("no question about a refused change later"), step,
                         QStringLiteral("told \"%1\"; then \"Обновить\" asked \"%2\"")
                             .arg(refusal, all[i].Text));
        }
        // An object a client deleted while a window showed it stays deleted: nothing the window saved
        // afterwards writes it again.
        if (!doomed.isEmpty() && deleted && doomedAnswer.code == 0) {
            if (const int kept = RowsHolding(s.Rows(), doomed); kept > 0)
                find(QStringLiteral("no write resurrects an object a client deleted"), step,
                     QStringLiteral(
                         "the client was answered «Сталь для удаления» (%1) deleted; the file holds "
                         "%2 row(s) of it; told: %3")
                         .arg(doomed)
                         .arg(kept)
                         .arg(s.dialogs->MessageTexts().join(QStringLiteral(" | "))));
        }
        // A client's answer is true to the file: an object answered is there, and where no object was
        // answered none was made (nor a driver's text in the answer).
        if (!s.answers.isEmpty()) {
            if (!s.options.quiet) {
                QStringList said;
                for (const TClientAnswer& a : s.answers)
                    said << QStringLiteral("%1 \"%2\"").arg(a.code).arg(a.message.left(200));
                std::fprintf(stderr, "  answered: %s\n", qPrintable(said.join(QStringLiteral(" | "))));
            }
            const TCatalogueRows now = s.Rows();
            bool answeredObject = false;
            for (const TClientAnswer& a : s.answers) {
                if (a.code == kNoAnswer)
                    find(QStringLiteral("a client is answered"), step,
                         QStringLiteral("%1: %2").arg(a.command, a.message));
                if (DriverText(a.message))
                    find(QStringLiteral("no driver's text in a client's answer"), step,
                         QStringLiteral("%1: %2 \"%3\"").arg(a.command).arg(a.code).arg(a.message));
                // Where the condition keeps the database from answering, the answer says so: never an
                // object that is not there nor a request that is wrong.
                const QList<int> ofCondition = CodesOfTheCondition(def.condition);
                if (a.trueCodes.isEmpty() ? !ofCondition.isEmpty() && (a.code == 2 || a.code == 1001)
                                          : !a.trueCodes.contains(a.code) && !ofCondition.contains(a.code))
                    find(QStringLiteral("a client's answer code true to the file"), step,
                         QStringLiteral("%1: answered %2 \"%3\"").arg(a.command).arg(a.code).arg(a.message));
                if (!a.writtenOnFailure.isEmpty())
                    find(QStringLiteral("nothing written when a client is answered a failure"), step,
                         QStringLiteral("%1: answered %2 \"%3\"; written: %4")
                             .arg(a.command)
                             .arg(a.code)
                             .arg(a.message, a.writtenOnFailure.join(QStringLiteral("; "))));
                if (a.objectId.isEmpty())
                    continue;
                answeredObject = true;
                if (!now.isEmpty() && RowsHolding(now, a.objectId) == 0)
                    find(QStringLiteral("a client's answer true to the file"), step,
                         QStringLiteral("%1: answered the object %2, which the file does not hold")
                             .arg(a.command, a.objectId));
            }
            const int made = RowsHolding(now, QStringLiteral("Обход окон")) -
                             RowsHolding(stepStartRows, QStringLiteral("Обход окон"));
            // Only a request step's own client makes objects (a user's command makes them under its name).
            if (!now.isEmpty() && !answeredObject && made > 0 && request) {
                QStringList said;
                for (const TClientAnswer& a : s.answers)
                    said << QStringLiteral("%1 %2 \"%3\"").arg(a.command).arg(a.code).arg(a.message);
                find(QStringLiteral("a client's answer true to the file"), step,
                     QStringLiteral("no object answered (%1), yet the file holds %2 more «Обход окон»")
                         .arg(said.join(QStringLiteral("; ")))
                         .arg(made));
            }
            s.answers.clear();
        }
        // The user dropped the wizard's input (a foreign block): nothing of it is in the file, whatever the
        // window opened under it saved.
        if (const int kept = def.condition == TCondition::ForeignBlock
                                 ? RowsHolding(s.Rows(), QStringLiteral("Сталь пользователя"))
                                 : 0;
            kept > 0)
            find(QStringLiteral("a cancelled wizard leaves nothing in the file"), step,
                 QStringLiteral("the file holds %1 material(s) «Сталь пользователя» of the user's cancelled "
                                "wizard")
                     .arg(kept));
        // The program's rules of names hold in the file: no two of one kind and one name under one parent.
        if (const QStringList twice = Minus(namesTwice(), s.namesTwiceAtStart); !twice.isEmpty()) {
            find(QStringLiteral("one name under one parent"), step,
                 QStringLiteral("the file holds twice: ") + twice.join(QStringLiteral("; ")));
            s.namesTwiceAtStart += twice;
        }
        // What the trees draw then is what a fresh reading of the file draws ("Обновить" once more),
        // unless the program keeps unsaved work, which it shows on purpose.
        if (osys::ObjectSpace* system = space->IsOpen() ? space->GetSystem() : nullptr;
            system && system->dirtyObjects().empty()) {
            ++s.treesCompared;
            const QStringList drawn = DrawnTreeRows(form);
            refresh(def.policy);
            const QStringList fresh = DrawnTreeRows(form);
            if (drawn != fresh)
                find(QStringLiteral("the trees after \"Обновить\" draw what the file holds"), step,
                     QStringLiteral("-: drawn by a fresh reading only, +: by the window only: ") +
                         LinesChanged(fresh, drawn).join(QStringLiteral("; ")));
        } else {
            ++s.treesKept;
        }
        // The edit mode is the user's choice, not a state a step may lose: the catalogue window goes on
        // in it.
        form->SetEditMode(true);
        QString steelKey;
        const QStringList enabledAfter = enabledAtSteel(&steelKey);
        if (space->UndoManager() && space->UndoManager()->Level() != 0)
            find(QStringLiteral("no edit block left open"), step,
                 QStringLiteral("block level %1 after the step").arg(space->UndoManager()->Level()));
        const bool sameSteel = steelKey == s.steelKey;
        const QStringList disabled = Minus(enabledBefore, enabledAfter);
        if (!enabledAfter.isEmpty()) {
            s.enabledAtSteel = enabledAfter;
            s.steelKey = steelKey;
        }
        if (!disabled.isEmpty() && !enabledAfter.isEmpty() && sameSteel)
            find(QStringLiteral("the catalogue window's commands enabled as before"), step,
                 QStringLiteral("disabled after the step: ") + disabled.join(QStringLiteral(", ")));
        (void)pressed;
        s.rowsAtEnd = s.Rows();
        g_stepRuns = 0;
    };

    // The steps: the window opened under the user's wizard first (before any other visit makes what
    // its first opening makes), then each command under each condition and policy.
    std::vector<TStepDef> steps{{TCondition::ForeignBlock, TPolicy::Cancel, kOpen, {}}};
    const QString& only = s.options.onlyStep;
    const int onlyCase = only.isEmpty() ? windowCase : only.section(QLatin1Char('.'), 0, 0).toInt();
    const int onlyIndex = only.isEmpty() ? -1 : only.section(QLatin1Char('.'), 1, 1).toInt();
    if (onlyCase != windowCase)
        GTEST_SKIP() << "another window's step was asked for";
    const bool openedUnderWizard = onlyIndex == 0 || (onlyIndex < 0 && s.options.Walks(steps[0].condition));
    if (openedUnderWizard)
        runStep(0, steps[0]);
    if (onlyIndex == 0 || HasFatalFailure())
        return;

    QStringList commands;
    const bool listed = inWindow([&](QWidget* window) { commands = OfferedCommands(window); });
    if (!listed) {
        find(QStringLiteral("the window opens"), QStringLiteral("listing %1").arg(windowName),
             QStringLiteral("not shown"));
        return;
    }
    // The listing opened the window (with what its set-up makes): the steps begin on the file it left.
    s.rowsAtEnd = s.Rows();
    s.namesTwiceAtStart = namesTwice();
    // The catalogue window's session ends with "Выход" and the close of its session: that ends the
    // walk, not a step of it.
    if (!c)
        commands.removeIf([](const QString& command) {
            return command == QStringLiteral("Action:ActionExit") ||
                   command == QStringLiteral("Action:ActionCloseSession");
        });
    commands.prepend(kOpen);
    // A client's requests while the user works in the catalogue window, some of them on an object a client
    // made and deleted.
    if (!c) {
        for (const TRequestStep& r : RequestSteps())
            commands << QString::fromUtf8(r.command);
        s.dialogs->policy = TPolicy::Accept;
        TModalPolicyDriver driver(TPolicy::Accept, {});
        const TRequestStep make{
            "(made to be deleted)",
            "ObjectNew",
            {{"ClassID", "MaterialGroup"}, {"Client", "0"}, {"Name", "Обход окон: удалённая"}}};
        const auto asIs = [](const QString& value) { return value; };
        const TClientAnswer made = AskAsClient(*s.requester, make, asIs);
        const TRequestStep drop{
            "(deleted)", "ObjectDelete", {{"ClassID", "MaterialGroup"}, {"ObjectID", made.objectId}}};
        const TClientAnswer dropped = AskAsClient(*s.requester, drop, asIs);
        if (made.code != 0 || made.objectId.isEmpty() || dropped.code != 0)
            ADD_FAILURE() << "the walk's object to delete: made " << made.code << " "
                          << made.message.toStdString() << ", deleted " << dropped.code << " "
                          << dropped.message.toStdString();
        s.deletedKey = made.objectId;
        s.dialogs->Clear();
        s.rowsAtEnd = s.Rows();
        s.namesTwiceAtStart = namesTwice();
    }
    for (TCondition condition : WalkedConditions())
        for (TPolicy policy : {TPolicy::Cancel, TPolicy::Accept}) {
            // The user's wizard blocks the catalogue window it was opened from: no key or click of a
            // user reaches that window's commands while it is open (nor a client's request: the
            // windows a request opens are refused during another session's edit).
            if (condition == TCondition::ForeignBlock && !c)
                continue;
            // The catalogue window's commands act on what its tree shows: a material and a sortament;
            // and where the condition refuses a click in the tree, the next row clicked under it after the
            // material was shown.
            QStringList subjects{QString()};
            if (!c) {
                subjects = QStringList{QStringLiteral("Сталь 20"), QStringLiteral("Круг горячекатаный")};
                if (condition == TCondition::FileHeld || condition == TCondition::ServerLost)
                    subjects << QStringLiteral("Сталь 20 › следующая строка");
            }
            // A client deletes the object the window shows: one made for the step (a window of the table
            // that shows one material is opened on it).
            if (condition == TCondition::ClientDeletes) {
                if (c && !c->onMaterial)
                    continue;
                if (!c)
                    subjects = QStringList{QStringLiteral("Сталь для удаления")};
            }
            for (const QString& subject : subjects)
                for (const QString& command : commands) {
                    // A request reads its objects by their keys: once, whatever the tree shows; the
                    // client that deletes sends no other request meanwhile.
                    const bool request = command.startsWith(QStringLiteral("request:"));
                    if (request && (subject != subjects.first() || condition == TCondition::ClientDeletes))
                        continue;
                    steps.push_back({condition, policy, command, subject});
                }
        }
    // The steps listed, none run (VD_HOSTILE_LIST=1): the number of the one to repeat.
    if (qEnvironmentVariableIntValue("VD_HOSTILE_LIST") != 0) {
        for (int i = 1; i < int(steps.size()); ++i)
            if (s.options.Walks(steps[size_t(i)].condition))
                std::fprintf(stderr, "%s\n", qPrintable(stepName(i, steps[size_t(i)])));
        return;
    }
    if (onlyIndex > 0) {
        ASSERT_LT(size_t(onlyIndex), steps.size()) << "the window has " << steps.size() << " steps";
        runStep(onlyIndex, steps[size_t(onlyIndex)]);
        return;
    }
    // The steps are numbered over every condition, so that a step found under one is repeated by its number.
    std::vector<int> order;
    // A short pass sends only the requests marked for it.
    QStringList shortRequests;
    for (const TRequestStep& r : RequestSteps())
        if (r.shortPass)
            shortRequests << QString::fromUtf8(r.command);
    for (int i = 1; i < int(steps.size()); ++i)
        if (s.options.Walks(steps[size_t(i)].condition) && s.options.WalksCommand(steps[size_t(i)].command) &&
            (s.options.budgetSeconds == 0 ||
             !steps[size_t(i)].command.startsWith(QStringLiteral("request:")) ||
             shortRequests.contains(steps[size_t(i)].command)))
            order.push_back(i);
    // A short pass takes the steps in an order of its seed, as many as its budget allows.
    if (s.options.budgetSeconds > 0) {
        QRandomGenerator random(s.options.seed + quint32(windowCase + 1) * 7919u);
        std::shuffle(order.begin(), order.end(), random);
    }
    int run = 0;
    for (int i : order) {
        if (RunClock().elapsed() > caseDeadline)
            break;
        runStep(i, steps[size_t(i)]);
        ++run;
        if (HasFatalFailure())
            break;
    }
    const int walked = int(order.size()) + (openedUnderWizard ? 1 : 0);
    std::fprintf(stderr, "hostile walk: %s: %d of %d steps run, %lld findings\n", qPrintable(windowName),
                 run + (openedUnderWizard ? 1 : 0), walked, static_cast<long long>(s.findings.size()));
}
