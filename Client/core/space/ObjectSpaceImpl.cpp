#include "Client/core/space/ObjectSpaceImpl.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/ErrorsFile.h"
#include "Client/base/PMUpdateHook.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/ReportsFolder.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/core/space/ClientOcl.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/core/upgrade/PatcherTreeListController.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/UpgradeLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/ModelSlots.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/model/access/Admin.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/EnumSetUtils.h"
#include "platform/automation/BusServer.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/objectsystem/core/DeriveContext.h"
#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/ReadFailures.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/ReadWait.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/SecretMask.h"
#include "platform/system/TerminationSignal.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Switches one of the model's hooks (registered when the first object space is made).
template <class H> void SetQorHookEnabled(const TCustomBoldHookManager& manager, bool enabled) {
    if (H* hook = manager.FindHook<H>())
        hook->SetEnabled(enabled);
}

// Every object space of the process, in the order of creation.
std::vector<TObjectSpace*>& Registry() {
    static auto* list = new std::vector<TObjectSpace*>; // never destroyed: members may leave it at exit
    return *list;
}

QString NextConnectionName() {
    static std::atomic<int> serial{0};
    return QStringLiteral("ObjectSpace_%1").arg(++serial);
}

// The name the analog search gives its prototype material.
const QString kAnalogPrototypeName = QStringLiteral("$$$_tempObject");

// The right whose view lets the user switch the applicability filter off: "Неприменяемые материалы"
// (row 27), whose description names that filter.
constexpr int kAbilityRight = 240;

QString ErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Another program's lock met by a read: tried again this often.
constexpr int kReadRetryMs = 50;
// How long a statement waits inside SQLite for another program's lock where nothing caps it, as SQLite's
// own wait of the connection did.
constexpr qint64 kStatementLockWaitMs = 5000;

// A statement that meets another program's lock waits as a save does: the wait window (with the
// caption) painting, at most the machine's wait for other writers, then the refusal goes up as it is. A
// statement made while the window paints (one that waits already) is not waited for again. Without
// windows nothing can paint: the refusal goes up at once.
// gaveUp: set once a wait ran out (or the system asked the program to end), until the user's next act: the
// same act's next statements meet the same other program, and give up at once rather than keep the user
// waiting once more.
std::function<bool(int)> OtherProgramWait(const QString& caption,
                                          const std::shared_ptr<TUntilUserActs>& gaveUp) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    struct Waiting {
        bool on = false;
        bool ownWindow = false;
        QDeadlineTimer deadline;
        std::exception_ptr refusal; // what the waiting read met
    };
    auto state = std::make_shared<Waiting>();
    return [state, gaveUp, caption](int refused) {
        Waiting& w = *state;
        // The window shown, paused and hidden, the event loop turns: a derived member the waiting read
        // computes, read again by a repaint meanwhile, ends with the refusal the read met.
        if (refused == 0) {
            if (w.ownWindow) {
                const osys::ReadWaitScope waiting(w.refusal);
                HideWaitForm();
            }
            w = Waiting();
            return false;
        }
        if (refused == 1) {
            if (w.on || gaveUp->On())
                return false;
            w.on = true;
            w.deadline = TUndoManager::OtherWriterDeadline();
        }
        if (w.deadline.hasExpired() || EndingAsked()) {
            gaveUp->Set();
            return false;
        }
        // Asked while the read handles its refusal.
        w.refusal = std::current_exception();
        const osys::ReadWaitScope waiting(w.refusal);
        if (!WaitForm()) {
            ShowWaitForm(WaitCaption(caption));
            w.ownWindow = true;
        }
        PauseWithWaitForm(int(qMin<qint64>(kReadRetryMs, w.deadline.remainingTime())));
        return true;
    };
}

std::function<bool(int)> ReadLockWait(const std::shared_ptr<TUntilUserActs>& gaveUp) {
    return OtherProgramWait(
        QStringLiteral("Чтение данных: база данных занята другой программой, ожидание..."), gaveUp);
}

// The wait of the session's statements inside SQLite for another program's lock: SQLite's own, kept by the
// program so that the object system's reads cap it at no cost (their first try gives up after a moment and
// they wait themselves, the window painting). Nothing runs inside it: SQLite may not be entered from it.
// Once the reads' wait gave up in this act (gaveUp), a statement gives up at once too: the act already
// waited its whole wait, painted, for the same other program. So does it once the program ends on a
// signal: nobody is left to wait for.
std::function<bool(int)> StatementLockWait(const std::shared_ptr<TUntilUserActs>& gaveUp) {
    auto since = std::make_shared<QElapsedTimer>();
    return [since, gaveUp](int refused) {
        if (gaveUp->On() || platform::system::endingOnSignal())
            return false;
        if (refused == 0 || !since->isValid())
            since->start();
        if (since->elapsed() >= kStatementLockWaitMs)
            return false;
        QThread::msleep(5);
        return true;
    };
}

// A Firebird call that waits for its server keeps the window painting (the wait window shown after a
// moment), and an ending signal ends the wait at once for the event loop to answer it. A run with
// nobody at the screen only listens for the signal.
constexpr int kServerWaitWindowAfterMs = 700;
constexpr int kEndingGraceMs = 500;

std::function<bool(int)> ServerWaitPump(bool paint) {
    auto ownWindow = std::make_shared<bool>(false);
    // A client's call that comes meanwhile waits for the act's end, from the first turn of the painting on
    // (not only once the wait window shows): served inside the wait, its reads would be refused, and the
    // program would take the connection whose call waits for lost.
    auto calls = std::make_shared<std::optional<automation::CallHold>>();
    return [paint, ownWindow, calls](int waitedMs) {
        if (waitedMs < 0) {
            if (*ownWindow) {
                *ownWindow = false;
                HideWaitForm();
            }
            calls->reset();
            ServerWaitOver();
            return true;
        }
        // A call the server answers at once is let end: the program's end finds its connection whole.
        if ((waitedMs == 0 || waitedMs >= kEndingGraceMs) && platform::system::endingSignalEndsWait())
            return false;
        if (waitedMs == 0 || !paint || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return true;
        // A derived member whose computation made the waiting call, read again by a repaint, ends with the
        // refusal every read of the painting meets meanwhile (no circular derivation).
        const osys::ReadWaitScope waiting(RefusalInServerWait());
        if (!*calls)
            calls->emplace();
        if (waitedMs >= kServerWaitWindowAfterMs && !WaitForm()) {
            ShowWaitForm(QStringLiteral("Ожидание ответа сервера базы данных..."));
            *ownWindow = true;
        }
        // Painting only: the user's input, the timers and the clients' calls wait for the act's end.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        return true;
    };
}

const osys::ClassInfo* ClassOf(const osys::ObjectSpace& system, const char* name) {
    return system.model().findClass(QString::fromUtf8(name));
}

} // namespace

void InstallSpaceModelSlots() {
    TModelSlots& hooks = ModelSlots();
    if (!hooks.UndoManagerOf)
        hooks.UndoManagerOf = [](const osys::Object* object) { return UndoManagerOf(object); };
    if (!hooks.LocationTarget)
        hooks.LocationTarget = [](const QString& text, osys::ObjectSpace* system) {
            return TLocationObject::CreateFromText(text, system)->GetTarget();
        };
}

namespace {

// The catalogue's table list as the start reads it. A list the database did not give is no empty
// database: only a list read and empty is one.
enum class TTableList { Empty, Some, Held, Unread };

TTableList ReadTableList(const QSqlDatabase& db) {
    using platform::sql::Engine;
    const Engine engine = platform::sql::engineOf(db);
    QString statement;
    if (engine == Engine::SQLite)
        statement = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    else if (engine == Engine::Firebird)
        statement =
            QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    else
        return db.tables().isEmpty() ? TTableList::Empty : TTableList::Some;
    try {
        QSqlQuery q = platform::sql::exec(db, statement);
        if (!q.next())
            return TTableList::Unread;
        return q.value(0).toInt() == 0 ? TTableList::Empty : TTableList::Some;
    } catch (const platform::sql::SqlError& e) {
        return e.isConflict(engine) ? TTableList::Held : TTableList::Unread;
    }
}

// A catalogue another program holds (its transaction keeps the file) cannot be read at the start.
const QString kCatalogueHeld = QStringLiteral("Каталог не открыт: база данных занята другой программой.\n"
                                              "Повторите запуск, когда она освободит файл каталога.");

} // namespace

TObjectSpace::TObjectSpace(QObject* parent) : QObject(parent), connectionName_(NextConnectionName()) {
    InstallSpaceModelSlots();
    settings_ = std::make_unique<TTransientManager>(
        std::make_unique<TFolderTransientStorage>(DefaultTransientFolder()));
    settings_->SetReporter([](const QString& text) { ShowError(text); });
    connectionStringSource_ = [] { return ReadConnectionString(); };
    RegisterQorBoldHooks();
    Registry().push_back(this);
    // The program's multi-user link works on this space; its resource competition stays off here:
    // every edit starts at once and nothing is announced.
    QorSocketClient()->SetObjectSpace(this);
    if (auto* competition = QorSocketClient()->GetResourceCompetition())
        competition->Manager().Active = false;
    // This system keeps no event journal: the manager is there for the editors' levels and
    // listeners, and drops every record.
    journal_ = std::make_unique<TEventJournalManager>(TdmAdmin::Instance());
    journal_->SetEnabled(false);
    actionAbilityOnly_ = new QAction(QStringLiteral("Показать материалы с учетом применяемости"), this);
    actionAbilityOnly_->setToolTip(actionAbilityOnly_->text());
    actionAbilityOnly_->setCheckable(true);
    ConnectGuarded(actionAbilityOnly_, &QAction::triggered, this, [this] { ActionAbilityOnlyExecute(); });
    explorerComponents_ = std::make_unique<TTreeExplorerComponents>();
    explorer_ = std::make_unique<TTreeExplorer>(*this);
}

TObjectSpace::~TObjectSpace() {
    // Each step in its own guard: a failing save must not cost the user's settings.
    const auto step = [this](const char* what, const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception& e) {
            if (tracer_)
                tracer_->Trace(QStringLiteral("TObjectSpace: %1: %2")
                                   .arg(QString::fromLatin1(what), platform::maskSecrets(ErrorText(e))));
        } catch (...) {
            if (tracer_)
                tracer_->Trace(QStringLiteral("TObjectSpace: %1 failed").arg(QString::fromLatin1(what)));
        }
    };
    step("save", [this] {
        if (!persistence_ || aborted_ || readOnly_)
            return;
        try {
            persistence_->save();
        } catch (...) {
            // What the failed save leaves behind is lost with the session: name it in the trace.
            if (tracer_)
                for (osys::Object* o : system_->dirtyObjects())
                    tracer_->Trace(QStringLiteral("TObjectSpace: not saved: %1 %2")
                                       .arg(o->classInfo()->name)
                                       .arg(o->id()));
            throw;
        }
    });
    step("settings", [this] {
        if (config_ && !settingsSavedAtEnd_)
            settings_->SaveUserSettings(config_);
    });
    auto& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    step("multi-user link", [this] {
        // The link must not keep a space that is gone.
        TqorSocketClient* client = ExistingQorSocketClient();
        if (client && client->ObjectSpace() == this)
            client->SetObjectSpace(nullptr);
    });
    // The reports of this session were opened by the desktop and are not needed any more.
    step("reports", [] { ClearReportsFolder(); });
    step("close", [this] {
        aborted_ = true; // what could be saved was saved above
        Close();
    });
    DropObjectSystem();
    QSqlDatabase::removeDatabase(connectionName_);
}

void TObjectSpace::SetTracer(ICustomTracerPtr tracer) {
    tracer_ = tracer;
    settings_->SetTracer(std::move(tracer));
}

void TObjectSpace::SetConnectionStringSource(std::function<QString()> source) {
    connectionStringSource_ = std::move(source);
}

void TObjectSpace::ShowMessage(const QString& text, bool terminate) {
    // Nobody answers a message box in an unattended run: it would keep the run from ending.
    if (Unattended())
        FailUnattended(text);
    else
        ShowError(text);
    if (terminate)
        terminate_ = true;
}

bool TObjectSpace::Unattended() const {
    return !comStarted_ && !errorsFileName_.isEmpty() &&
           errorsFileName_.compare(QStringLiteral("-Embedding"), Qt::CaseInsensitive) != 0;
}

void TObjectSpace::SucceedUnattended() {
    RemoveErrorsFile(errorsFileName_);
    unattendedOutcome_ = TUnattendedOutcome::Succeeded;
}

void TObjectSpace::FailUnattended(const QString& reason) {
    if (tracer_)
        tracer_->Trace(reason);
    WriteErrorsFile(errorsFileName_, reason);
    unattendedOutcome_ = TUnattendedOutcome::Failed;
}

void TObjectSpace::SaveUpgradeTrace() {
    stateCode_ = kUnattendedUpgradeFailed;
    // The upgrade's own account in place of the bare reason: each patch run and the error of the failed
    // one. A tracer that keeps nothing would leave the file empty.
    if (tracer_ && tracer_->GetEnabled())
        WriteErrorsFile(errorsFileName_, tracer_->GetText());
}

QSqlDatabase TObjectSpace::Connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

void TObjectSpace::CreateErrorsFile() {
    if (!Unattended())
        return;
    unattendedOutcome_ = TUnattendedOutcome::Undecided;
    // A name mistyped for the catalogue's own file, the settings file or any file the program did not
    // write would be destroyed: such a run ends at once and touches nothing.
    const QString refusal = ErrorsFileRefusal(errorsFileName_, connectionString_);
    if (!refusal.isEmpty()) {
        if (tracer_)
            tracer_->Trace(refusal);
        std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
        unattendedOutcome_ = TUnattendedOutcome::Failed;
        return;
    }
    if (tracer_)
        tracer_->Trace(QStringLiteral("      CreateErrorsFile \"%1\"").arg(errorsFileName_));
    // Marked from the start: a run that breaks off leaves a file the next run knows as its own.
    WriteErrorsFile(errorsFileName_, QString());
}

const QString TObjectSpace::kNoCatalogueConfigured =
    QStringLiteral("Не настроено соединение с базой данных: config.xml не называет каталог.\n"
                   "Новый пустой каталог создает команда:\nnew-catalogue \"<файл каталога>\"");

bool TObjectSpace::ConnectDatabase() {
    stateCode_ = 0;
    aborted_ = false;
    if (!ReadConfiguredConnection())
        return false;
    bool result = false;
    if (connectionString_.trimmed().isEmpty()) {
        stateCode_ = 1;
        // A first start without a catalogue: the user learns the command that makes one (and names it
        // in config.xml), not to look for an administrator.
        ShowMessage(kNoCatalogueConfigured, false);
        CloseConnection();
        return false;
    }
    CreateErrorsFile();
    // An errors file that may not be written ends the unattended run before anything else.
    if (unattendedOutcome_ == TUnattendedOutcome::Failed) {
        CloseConnection();
        return false;
    }
    QElapsedTimer opening;
    opening.start();
    platform::firebird::setServerWaitPump(ServerWaitPump(!Unattended()));
    platform::firebird::setServerWaitEnding(&platform::system::endingSignalEndsWait);
    try {
        OpenConnectionString(connectionString_, connectionName_);
    } catch (const std::exception& e) {
        stateCode_ = 1;
        // A server that took the connection and then said nothing for the whole bound (a hung server, a
        // host that drops the packets), or the system asking the program to end while it waited: the
        // client library's words name a refusal the server never made, or nothing at all.
        const int silence = platform::firebird::serverSilenceBound();
        if (platform::system::endingSignalEndedAWait()) {
            if (tracer_)
                tracer_->Trace(platform::maskSecrets(ErrorText(e)));
            ShowMessage(
                QStringLiteral("Ошибка соединения с базой данных: запуск прерван сигналом завершения во "
                               "время ожидания ответа сервера.\n%1")
                    .arg(HidePasswordValue(connectionString_)),
                false);
        } else if (silence > 0 && opening.elapsed() >= qint64(silence) * 1000 - 500) {
            if (tracer_)
                tracer_->Trace(platform::maskSecrets(ErrorText(e)));
            ShowMessage(QStringLiteral("Ошибка соединения с базой данных: сервер не отвечает.\n%1")
                            .arg(HidePasswordValue(connectionString_)),
                        false);
        } else {
            ShowMessage(
                QStringLiteral("Ошибка соединения с базой данных:") +
                    QStringLiteral("\n%1\n%2")
                        .arg(HidePasswordValue(connectionString_), platform::maskSecrets(ErrorText(e))),
                false);
        }
        // Nobody waits for the tool in an unattended run.
        if (!comStarted_ && !Unattended()) {
            if (!configurationTool_.isEmpty() && QFileInfo::exists(configurationTool_)) {
                try {
                    DialogService().ExecuteFile(configurationTool_, {}, QStringLiteral("open"));
                } catch (const std::exception& e2) {
                    if (tracer_)
                        tracer_->Trace(
                            QStringLiteral("TObjectSpace: the configuration tool: %1").arg(ErrorText(e2)));
                    // The user waits for the tool: a desktop that cannot start it says so, with its path.
                    ShowMessage(ErrorText(e2), false);
                }
            } else if (tracer_) {
                tracer_->Trace(
                    QStringLiteral("TObjectSpace: no configuration tool at \"%1\"").arg(configurationTool_));
            }
        }
        CloseConnection();
        return false;
    }
    // Nothing reads the structure while another start upgrades it: the lock is held from here to the
    // end of the upgrade and of the stored queries, and no longer: a finished upgrade's window waiting
    // for "Закрыть" keeps no other start waiting.
    TUpgradeLock upgradeLock(connectionString_);
    if (!TakeUpgradeLock(upgradeLock)) {
        CloseConnection();
        return false;
    }
    if (!WaitWhileFileHeld()) {
        CloseConnection();
        return false;
    }
    RenameSortamentExQueue().PrepareQuery(Connection());
    SetQorHookEnabled<TqorReceiveEventFromOwnerHook>(ReceiveEventFromOwnerHooks(), true);
    CheckWriteAccess();
    bool structureDone = false;
    std::exception_ptr identityUnread;
    const auto finishStructure = [&](bool upgraded) {
        if (structureDone)
            return;
        structureDone = true;
        if (upgraded) {
            QSqlDatabase db = Connection();
            try {
                catalogueIdentity_ = IdentifyCatalogue(db);
            } catch (const std::exception&) {
                // Told once the upgrade is over: the session does not open.
                identityUnread = std::current_exception();
            }
            // The stored queries of the current structure (the upgrade makes them; a catalogue upgraded
            // by an older run of this program may lack them); their errors are not the session's.
            try {
                const QStringList missing = EnsureCurrentViews(db);
                if (!missing.isEmpty() && tracer_)
                    tracer_->Trace(
                        QStringLiteral("TObjectSpace: views: %1").arg(missing.join(QStringLiteral("; "))));
            } catch (const std::exception& e) {
                if (tracer_)
                    tracer_->Trace(QStringLiteral("TObjectSpace: views: %1").arg(ErrorText(e)));
            }
        }
        upgradeLock.Release();
    };
    catalogueIdentity_.clear();
    result = RunPatcher(finishStructure);
    finishStructure(result);
    if (result && identityUnread) {
        // The user's settings name the catalogue they belong to: a session under no identity would take
        // other catalogues' entries for its own and write its own as nobody's.
        result = false;
        try {
            std::rethrow_exception(identityUnread);
        } catch (const std::exception& e) {
            if (IsLockedReadFailure(e)) {
                stateCode_ = 1;
                ShowMessage(kCatalogueHeld, true);
            } else {
                StructureError(e);
            }
        }
    }
    if (result) {
        result = Open();
        // The catalogue is first read here: a structure that does not fit the model fails like an
        // object system that cannot be opened.
        if (result) {
            try {
                AfterOpen();
            } catch (const std::exception& e) {
                StructureError(e);
                result = false;
            }
        }
    }
    if (!result)
        CloseConnection();
    return result;
}

QString TObjectSpace::IdentifyCatalogue(QSqlDatabase& db) {
    // A catalogue of an older program gets its identity at its first start that may write it; one that
    // may not keeps none, and what the user keeps is written without one, as before.
    // An identity the database did not let be read is no missing one: the read's error goes up.
    return readOnly_ ? ReadCatalogueIdentity(db) : EnsureCatalogueIdentity(db);
}

bool TObjectSpace::RunPatcher(const std::function<void(bool upgraded)>& upgraded) {
    RegisterQorPatchClasses();
    TqorPatcher patcher;
    patcher.SetTracer(tracer_);
    patcher.SetObjectSpace(this);
    // A step that begins while another program writes the catalogue waits for it as a save does.
    patcher.SetOtherWriterWait(OtherProgramWait(
        QStringLiteral("Обновление базы данных: база данных занята другой программой, ожидание..."),
        std::make_shared<TUntilUserActs>()));
    bool result = false;
    try {
        const bool prepared = patcher.Prepare();
        if (patcher.VersionUnreadable() || !prepared) {
            const TTableList tables = ReadTableList(Connection());
            if (tables == TTableList::Held) {
                stateCode_ = 1; // as a connection that failed
                ShowMessage(kCatalogueHeld, true);
                return false;
            }
            QString text = QStringLiteral("Не удается определить версию базы данных");
            // A database with no table at all is no catalogue yet: say how one is made.
            if (tables == TTableList::Empty)
                text += QStringLiteral("\n") + NewCatalogueAdvice(connectionString_);
            ShowMessage(text, true);
            return false;
        }
        const bool unattended = Unattended();
        // A run cut off in its last phase (after every patch) left that phase recorded: the catalogue
        // is not current until it is finished, which needs no question and is done by every start.
        const bool lastPhaseOnly = patcher.ExecuteList().isEmpty();
        if (!patcher.HasWork()) {
            if (!unattended)
                return true;
            // Nothing to upgrade: the unattended run is done, and ends the program like any other.
            SucceedUnattended();
            return false;
        }
        if (comStarted_ && !lastPhaseOnly) {
            // An automation start never upgrades (nobody is asked) and must not write into a catalogue
            // of an older structure either: its client hears why, and the user's start upgrades it.
            stateCode_ = 8;
            ShowMessage(QStringLiteral("Каталог старой структуры (версия %1) не открыт: его структуру "
                                       "обновляет обычный запуск программы.")
                            .arg(patcher.StoredVersion()),
                        true);
            return false;
        }
        if (readOnly_) {
            // Patches pending on a catalogue this session cannot write: the user's start ends without a
            // message; an unattended run says why.
            const QString text =
                QStringLiteral("База данных доступна только для чтения: обновление структуры не выполнено.");
            if (unattended) {
                FailUnattended(text);
            } else if (comStarted_) {
                stateCode_ = 8;
                ShowMessage(text, true);
            }
            return false;
        }
        // An automation start has nobody to show the trace to.
        patcher.SetUnattended(unattended || comStarted_);
        // The user's upgrade window stays open on the finished run until "Закрыть": what follows the
        // upgrade is done, and the lock let go, as soon as the patches are over.
        if (!unattended && !comStarted_)
            patcher.SetExecuted(upgraded);
        {
            TfrmPatcherTreeListController dialog;
            patcher.Run(&dialog);
        }
        result = patcher.Success();
        if (!result && comStarted_) {
            stateCode_ = 8;
            ShowMessage(QStringLiteral("Обновление базы данных не выполнено."), true);
        }
        if (unattended) {
            if (result) {
                QSqlDatabase db = Connection();
                IdentifyCatalogue(db);
                SucceedUnattended();
            } else {
                FailUnattended(QStringLiteral("Обновление базы данных не выполнено."));
                SaveUpgradeTrace();
            }
            result = false; // an unattended upgrade ends the program
        }
    } catch (const std::exception& e) {
        // A tree naming a class nobody registered, or a catalogue that cannot be read.
        if (tracer_)
            tracer_->Trace(
                QStringLiteral("TObjectSpace: the upgrade: %1").arg(platform::maskSecrets(ErrorText(e))));
        ShowMessage(ErrorText(e), true);
        if (Unattended())
            SaveUpgradeTrace();
        result = false;
    }
    CloseSystem();
    return result;
}

bool TObjectSpace::TakeUpgradeLock(TUpgradeLock& lock) {
    // SIGTERM ends the wait: the start then fails like any that could not connect.
    bool terminated = false;
    const QMetaObject::Connection watch =
        connect(&platform::system::TerminationSignal::instance(),
                &platform::system::TerminationSignal::received, this, [&terminated] { terminated = true; });
    bool traced = false;
    // The user's start says at once what it waits for; an unattended or automation start shows nothing.
    const bool told = !comStarted_ && !Unattended();
    const TUpgradeLock::TResult result = lock.Acquire(TUpgradeLock::WaitSetting(), [&] {
        if (!traced) {
            if (tracer_)
                tracer_->Trace(QStringLiteral("TObjectSpace: waiting for another start's upgrade (%1)")
                                   .arg(lock.FileName()));
            if (told)
                ShowWaitForm(QStringLiteral("Структуру каталога обновляет другой запуск программы.\n"
                                            "Программа откроет каталог, как только обновление закончится."));
        }
        traced = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return terminated;
    });
    if (traced && told)
        HideWaitForm();
    disconnect(watch);
    switch (result) {
    case TUpgradeLock::TResult::Held:
        return true;
    case TUpgradeLock::TResult::Failed:
        // A file that cannot be opened for the lock: the connection to it worked, so it goes on alone.
        if (tracer_)
            tracer_->Trace(QStringLiteral("TObjectSpace: no upgrade lock on %1").arg(lock.FileName()));
        return true;
    case TUpgradeLock::TResult::TimedOut:
        stateCode_ = 1;
        ShowMessage(QStringLiteral("Структуру каталога обновляет другой запуск программы; обновление не "
                                   "закончилось за %1 с. Повторите запуск позже.")
                        .arg(TUpgradeLock::WaitSetting() / 1000),
                    false);
        return false;
    case TUpgradeLock::TResult::Cancelled:
        stateCode_ = 1;
        ShowMessage(QStringLiteral("Запуск прерван сигналом завершения во время ожидания обновления "
                                   "каталога другим запуском программы."),
                    false);
        return false;
    }
    return false;
}

bool TObjectSpace::WaitWhileFileHeld() {
    QSqlDatabase db = Connection();
    if (platform::sql::engineOf(db) != platform::sql::Engine::SQLite)
        return true;
    // The start's statements would each wait inside SQLite, painting nothing and deaf to the system's
    // request to end: one wait here instead, for the first read of the file, as every read of the session
    // waits. The user's start shows it; an unattended or automation start waits as long, showing nothing.
    const bool shown = !comStarted_ && !Unattended();
    bool windowShown = false;
    const QDeadlineTimer deadline(TUndoManager::OtherWriterWaitMs());
    const std::function<bool(int)> wait = [&](int refused) {
        if (refused == 0 || deadline.hasExpired() || EndingAsked())
            return false;
        if (shown && !windowShown) {
            ShowWaitForm(
                QStringLiteral("Открытие каталога: база данных занята другой программой, ожидание..."));
            windowShown = true;
        }
        PauseWithWaitForm(int(qMin<qint64>(kReadRetryMs, deadline.remainingTime())));
        return true;
    };
    // Another program's write lock alone (its transaction that wrote, a writer of a WAL file) lets the
    // reads through, and the start's write probe would then wait for it inside SQLite: the start takes
    // the write lock for a moment too. A re-read of a session that writes keeps writing whatever the probe
    // finds: it waits for the reads only.
    const bool probeWrite = !keepWritable_;
    bool held = false;
    try {
        platform::sql::waitingForOthers(db, platform::sql::Engine::SQLite, wait, [&db, probeWrite](bool) {
            platform::sql::exec(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).next();
            if (!probeWrite)
                return;
            platform::sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
            platform::sql::exec(db, QStringLiteral("ROLLBACK"));
        });
    } catch (const platform::sql::SqlError& e) {
        // Any other refusal is the start's own checks' to find and tell.
        held = e.isConflict(platform::sql::Engine::SQLite);
    }
    if (windowShown)
        HideWaitForm();
    if (!held)
        return true;
    stateCode_ = 1; // as a connection that failed
    if (tracer_)
        tracer_->Trace(EndingAsked()
                           ? QStringLiteral("TObjectSpace: the start ended by a signal while the "
                                            "file was held")
                           : QStringLiteral("TObjectSpace: the file stayed held for the whole wait"));
    // Asked to end meanwhile: the program ends, with no message for anyone to answer.
    if (!EndingAsked())
        ShowMessage(kCatalogueHeld, true);
    else
        terminate_ = true;
    return false;
}

bool TObjectSpace::ReadConfiguredConnection() {
    try {
        connectionString_ = connectionStringSource_ ? connectionStringSource_() : QString();
        return true;
    } catch (const std::exception& e) {
        // A configuration that cannot be read (empty, cut short, not XML) is the start's connection
        // failure with its own message; the file is left for the user to repair.
        connectionString_.clear();
        stateCode_ = 1;
        const auto* config = dynamic_cast<const EConfigFileError*>(&e);
        ShowMessage(config ? config->Text() : platform::maskSecrets(ErrorText(e)), false);
        if (tracer_)
            tracer_->Trace(QStringLiteral("TObjectSpace: the configuration: %1")
                               .arg(platform::maskSecrets(ErrorText(e))));
        CloseConnection();
        return false;
    }
}

void TObjectSpace::CheckFileIntegrity() {
    damaged_ = osys::persist::databaseFileDamaged(Connection(), true);
    if (!damaged_)
        return;
    // A damaged file would take writes that make it worse: the session reads it only, and the user
    // hears it at once rather than at the first save.
    ShowMessage(QStringLiteral("Файл базы данных «%1» повреждён: проверка целостности не пройдена.\n"
                               "Каталог открыт только для чтения; изменения сохраняться не будут. "
                               "Восстановите файл из резервной копии.")
                    .arg(Connection().databaseName()),
                false);
}

void TObjectSpace::CheckWriteAccess() {
    QSqlDatabase db = Connection();
    bool ok = false;
    QString refusal;
    // Another program's lock was waited for already (WaitWhileFileHeld), painted: the probe does not wait
    // for it again inside SQLite.
    const platform::sql::BriefLockWait brief(db, platform::sql::kFirstTryLockWaitMs);
    if (db.transaction()) {
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("INSERT INTO BOLD_TYPE(BOLD_TYPE) VALUES(-1)")) &&
             q.exec(QStringLiteral("DELETE FROM BOLD_TYPE WHERE BOLD_TYPE=-1"));
        refusal = q.lastError().text();
        // The probe leaves nothing behind.
        db.rollback();
    }
    CheckFileIntegrity();
    // The probe of a re-read stands for the start's question (may this program write the catalogue at
    // all?), already answered yes: a refusal of the moment (a full disk, writes refused for a while)
    // does not switch the user to reading only unasked; the saves it turns down are told as they come.
    if (!ok && keepWritable_ && tracer_)
        tracer_->Trace(QStringLiteral("TObjectSpace: the write probe of the re-read was refused: %1")
                           .arg(platform::maskSecrets(refusal)));
    readOnly_ = (!ok && !keepWritable_) || damaged_;
    if (readOnly_) {
        // Edits of a session that cannot write must not fill the queues of the save pass.
        SetQorHookEnabled<TqorPrepareUpdateHook>(PrepareUpdateHooks(), false);
        SetQorHookEnabled<TqorReceiveEventFromOwnerHook>(ReceiveEventFromOwnerHooks(), false);
    }
    settings_->ReadOnly = readOnly_;
}

void TObjectSpace::OpenObjectSystem(bool partialSchema) {
    DropObjectSystem();
    if (!mapping_)
        mapping_ = osys::persist::Mapping::of(LoadBusinessClassesModel());
    system_ = std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    external_ = std::make_unique<osys::ExternalStorage>();
    persistence_ = std::make_unique<osys::persist::Persistence>(*system_, Connection(), mapping_);
    persistence_->setPartialSchema(partialSchema);
    // What the write probe of the start found holds for every save of the session: refused with the
    // program's own message rather than the database's.
    persistence_->setReadOnly(readOnly_);
    persistence_->setDamaged(damaged_);
    persistence_->setExternalStorage(external_.get());
    // One wait for every read of the session: the object system's and the statements run directly.
    const auto gaveUp = std::make_shared<TUntilUserActs>();
    const std::function<bool(int)> readWait = ReadLockWait(gaveUp);
    persistence_->setReadLockWait(readWait);
    platform::sql::setReadWait(Connection(), readWait);
    persistence_->setStatementObserver([this](const QString&) { OpenClosedConnection(); });
    // A list or value of a window the database did not answer (it keeps what it showed and reads again at
    // the user's next step) is a display's failure: told once by the application's handler after the act.
    osys::setReadFailureReporter([](const std::exception_ptr& failure) { TellLater(failure); });
    statementLockWait_ = StatementLockWait(gaveUp);
    platform::sql::setLockWait(Connection(), statementLockWait_);
    AttachPMUpdateHooks(*persistence_);
    ocl_ = std::make_unique<osys::ocl::Evaluator>(*system_);
    ConnectBusinessClasses(*ocl_, persistence_.get());
    emit ObjectSystemOpened();
}

void TObjectSpace::DropObjectSystem() {
    if (ocl_)
        emit ObjectSystemClosing();
    config_ = nullptr;
    gluingLeft_ = gluingRight_ = coupleLeft_ = coupleRight_ = coatingLeft_ = nullptr;
    coating_ = nullptr;
    coatingEnumItem_ = nullptr;
    fetcher_.reset();
    coupleFilter_ = nullptr;
    couplePropValues_.clear();
    coupleInheritedPropValues_.clear();
    // The hits point into the system that goes.
    if (explorer_)
        explorer_->ClearResults();
    std::fill(std::begin(domains_), std::end(domains_), nullptr);
    abilityHook_.reset();
    platform::sql::setReadWait(Connection(), {});
    if (statementLockWait_) {
        platform::sql::setLockWait(Connection(), {});
        statementLockWait_ = nullptr;
    }
    ocl_.reset();
    persistence_.reset();
    external_.reset();
    system_.reset();
    patcherSystem_ = false;
}

void TObjectSpace::OpenSystem() {
    // The patcher's system: no undo manager, no idle job, no hooks.
    OpenObjectSystem(true);
    patcherSystem_ = true;
    aborted_ = false;
}

void TObjectSpace::SaveSystem() {
    if (persistence_)
        persistence_->saveInTransaction();
}

void TObjectSpace::DiscardSystem() {
    aborted_ = true;
}

void TObjectSpace::SaveBeforeClose() {
    if (system_ && !aborted_ && !readOnly_ && persistence_)
        persistence_->save();
}

void TObjectSpace::CloseSystem() {
    if (!system_)
        return;
    SaveBeforeClose();
    if (idleJob_) {
        idle_.RemoveJob(idleJob_);
        idleJob_ = nullptr;
    }
    undo_.reset();
    DropObjectSystem();
}

bool TObjectSpace::Open() {
    try {
        OpenObjectSystem(false);
        RenameSortamentExQueue().Clear();
        abilityHook_ = std::make_unique<TAbilityPMUpdateHook>();
        abilityHook_->SetTracer(tracer_);
        abilityHook_->SetUserConfigSource([this] { return config_; });
        abilityHook_->SetConnection(Connection());
        abilityHook_->SetSystem(persistence_.get());
        undo_ = std::make_unique<TUndoManager>(QStringLiteral("CustomDummy"));
        undo_->SetSystemHandle(system_.get(), [this] {
            // The undo manager waits for another writer itself, the wait window painting. One found
            // before the save is not waited for by the reservation of new ids' own tries either.
            const platform::sql::BriefLockWait brief(Connection(), BriefLockWaitMs);
            if (platform::sql::anotherWriterHolds(Connection()))
                throw osys::persist::SaveError(osys::persist::SaveError::Reason::Locked,
                                               osys::persist::lockedSaveMessage());
            persistence_->save();
        });
        undo_->SetCallback([this](void*, TUndoManager*, int kind) { UndoNotification(kind); }, this);
        auto job = std::make_unique<TidleAutoUpdateDataBase>(undo_.get());
        // A session that cannot write refuses each save: nothing is tried behind the user's back.
        job->Enabled = !readOnly_;
        idleJob_ = job.get();
        idle_.AddJob(0, std::move(job));
        DefaultObjectKinds().SetTypeInfo(system_->sharedModel());
        return true;
    } catch (const std::exception& e) {
        StructureError(e);
        return false;
    }
}

void TObjectSpace::StructureError(const std::exception& e) {
    stateCode_ = 8;
    // The connection string is masked here as in every other message.
    ShowMessage(QStringLiteral("Ошибка соединения с базой данных:\n%1\n%2")
                    .arg(HidePasswordValue(connectionString_), platform::maskSecrets(ErrorText(e))),
                !comStarted_);
    if (idleJob_) {
        idle_.RemoveJob(idleJob_);
        idleJob_ = nullptr;
    }
    undo_.reset();
    aborted_ = true; // nothing of a session that failed to open is written
    DropObjectSystem();
}

void TObjectSpace::AfterOpen() {
    fetcher_ = std::make_unique<TBoldADOFetcher>(*persistence_, Connection());
    QString user = userName_;
    if (user.isEmpty() && TdmAdmin::Instance())
        user = TdmAdmin::Instance()->UserName();
    SetCurrentUser(user);
    UpdateAbilityAction();
    // What the tools need in every catalogue, made where an older or a new catalogue lacks it; the
    // save below stores it in one transaction with the rest of the opening.
    EnsureCatalogueEssentials(*system_);
    for (int kind = 0; kind < kPropDefDomainCount; ++kind)
        domains_[kind] = GetOrCreatePropDefDomain(QString::fromLatin1(PropDefDomainRow(kind).ObjectId),
                                                  QString::fromUtf8(PropDefDomainRow(kind).Name));
    DeleteUngroupedVodudorud();
    if (!readOnly_)
        persistence_->save();
    QorSocketClient()->RefreshLockView();
}

bool TObjectSpace::FetchIds(TObjectIdList& ids, const QString& statement) {
    return fetcher_ && fetcher_->FetchIds(ids, statement);
}

void TObjectSpace::PreloadDocuments(const osys::ClassInfo* documentClass) {
    if (!persistence_ || !documentClass)
        return;
    const osys::ObjectList& documents = persistence_->loadExtent(documentClass);
    const osys::MemberInfo* gost = documentClass->findMember(QStringLiteral("gost"));
    if (gost && !documents.isEmpty())
        persistence_->fetchLink(documents.items(), gost->index);
}

osys::ObjectList TObjectSpace::RefreshRootVodudorud() {
    if (!persistence_)
        return osys::ObjectList();
    const osys::ObjectList found =
        persistence_->fetchWhere(ClassOf(*system_, TMaterial::ClassName), QStringLiteral("PARTOF = -1"));
    std::vector<qint32> ids;
    for (osys::Object* o : found)
        ids.push_back(o->id());
    // Those in memory are read again; one with changes of this session keeps them.
    persistence_->directWrite(mapping_->objectTable(), ids);
    osys::ObjectList result;
    for (osys::Object* o : found)
        if (!o->isDeleted() && !static_cast<TMaterial*>(o)->GetPartOf())
            result.add(o);
    return result;
}

void TObjectSpace::DeleteUngroupedVodudorud() {
    if (!persistence_ || readOnly_)
        return;
    const osys::ObjectList ungrouped =
        persistence_->fetchWhere(ClassOf(*system_, TMaterial::ClassName), QStringLiteral("PARTOF = -1"));
    for (int i = ungrouped.count() - 1; i >= 0; --i) {
        auto* material = static_cast<TMaterial*>(ungrouped.at(i));
        if (material->GetName() == kAnalogPrototypeName)
            material->deleteObject();
        else if (tracer_)
            tracer_->Trace(QStringLiteral("TObjectSpace: a material without a group is kept: %1 \"%2\"")
                               .arg(material->id())
                               .arg(material->GetName()));
    }
}

bool TObjectSpace::SetCurrentUser(const QString& userName) {
    if (!system_)
        return false;
    settings_->SetCatalogueIdentity(catalogueIdentity_);
    config_ = settings_->CreateUserConfig(*system_, persistence_.get(), external_.get(), readOnly_, userName);
    categoriesRestricted_ = config_ && config_->GetCategoriesDisabled().Count() > 0;
    return categoriesRestricted_;
}

TPropDefDomain* TObjectSpace::GetPropDefDomain(int kind) const {
    return kind >= 0 && kind < 5 ? domains_[kind] : nullptr;
}

TPropDefDomain* TObjectSpace::GetOrCreatePropDefDomain(const QString& objectId, const QString& name) {
    const osys::ClassInfo* cls = system_->model().findClass(QString::fromUtf8(TPropDefDomain::ClassName));
    const osys::ObjectList found =
        persistence_->findByMember(cls, QStringLiteral("objectID"), osys::Value::string(objectId));
    TPropDefDomain* domain = found.isEmpty() ? nullptr : static_cast<TPropDefDomain*>(found.at(0));
    if (!domain) {
        domain = static_cast<TPropDefDomain*>(system_->create(QString::fromUtf8(TPropDefDomain::ClassName)));
        domain->SetObjectID(objectId);
    }
    if (domain->GetName() != name)
        domain->SetName(name);
    return domain;
}

QStringList TObjectSpace::GetDesignationPatternMasks() const {
    return system_ ? ::GetDesignationPatternMasks(*system_) : QStringList();
}

bool TObjectSpace::HasAdminRight() const {
    return TdmAdmin::Rights().HasRight(kAbilityRight, TdmAdmin::akView);
}

void TObjectSpace::UpdateAbilityAction() {
    if (!config_)
        return;
    config_->SetAbilityDisabled(!HasAdminRight());
    actionAbilityOnly_->setVisible(!config_->GetAbilityDisabled());
    if (actionAbilityOnly_->isVisible() || actionAbilityOnly_->isChecked()) {
        actionAbilityOnly_->setChecked(config_->GetAbilityChecked());
    } else {
        // A user who may not switch the filter works with it on.
        actionAbilityOnly_->setChecked(true);
        ActionAbilityOnlyExecute();
    }
    actionAbilityOnly_->setEnabled(actionAbilityOnly_->isVisible());
}

void TObjectSpace::ActionAbilityOnlyExecute() {
    if (config_)
        config_->SetAbilityChecked(actionAbilityOnly_->isChecked());
    if (auto* app = dynamic_cast<TqorApplication*>(ApplicationInstance()))
        app->BroadcastAction(actionAbilityOnly_);
}

void TObjectSpace::RefuseHopelessSave() {
    using osys::persist::SaveError;
    if (damaged_)
        throw SaveError(SaveError::Reason::Damaged, osys::persist::damagedSaveMessage());
    if (readOnly_)
        throw SaveError(SaveError::Reason::ReadOnly, osys::persist::readOnlySaveMessage());
    if (ConnectionLost() || !ConnectionAnswers())
        throw SaveError(SaveError::Reason::ConnectionLost, osys::persist::connectionLostMessage());
}

void TObjectSpace::UndoNotification(int kind) {
    if (kind == 2) {
        RefuseHopelessSave();
        TIdleSuspender suspended(&idle_);
        // The applicability manager for the collected vodudorud (it reads and clears the validation
        // list) comes first: what it switches off is written by this save.
        if (abilityHook_ && PendingAbilityManagerSlot())
            PendingAbilityManagerSlot()(*abilityHook_);
        // Typo-size designations before the instance names, which are built from them.
        TypoSizesDesignationBuilder().Execute();
        RenameSortamentExQueue().Execute(persistence_.get());
        EnumSetManager().UpdateValues();
    }
    // After the write: the lists the save made stale are read again, the orphans deleted.
    if (kind == 3 && abilityHook_)
        AbilityHookReloadCategories(*abilityHook_);
}

namespace {

// The gluings of both members, each member with its parents when inherited ones are shown.
const QString kGluings = QStringLiteral(
    "(if varGluingShowInherited then "
    "varGluingLeftMember.selfAndParents.gluingMember->intersection(varGluingRightMember.selfAndParents."
    "gluingMember) "
    "else varGluingLeftMember.gluingMember->intersection(varGluingRightMember.gluingMember) endif)"
    "->select(varGluingShowDenied or abilityArea)->select((not varGluingAbilityOnly) or isAbility)->asSet");
const QString kGluingsNative =
    QStringLiteral("varGluingLeftMember.gluingMember->intersection(varGluingRightMember.gluingMember)");
const QString kCouple = QStringLiteral(
    "Couple.allInstances->select(((leftMember=varCoupleLeftMember)and(rightMember=varCoupleRightMember))or"
    "((leftMember=varCoupleRightMember)and(rightMember=varCoupleLeftMember)))->first");

} // namespace

void TObjectSpace::SetGluingLeftMember(TAbsTreeElement* element) {
    gluingLeft_ = element;
    UpdateGluingInheritance();
}
void TObjectSpace::SetGluingRightMember(TAbsTreeElement* element) {
    gluingRight_ = element;
    UpdateGluingInheritance();
}
void TObjectSpace::SetGluingShowInherited(bool value) {
    gluingShowInherited_ = value;
    UpdateGluingInheritance();
}
void TObjectSpace::SetGluingShowDenied(bool value) {
    gluingShowDenied_ = value;
    UpdateGluingInheritance();
}
void TObjectSpace::SetGluingAbilityOnly(bool value) {
    gluingAbilityOnly_ = value;
    UpdateGluingInheritance();
}

osys::ObjectList TObjectSpace::Gluings() const {
    return EvaluateGluings(kGluings);
}

osys::ObjectList TObjectSpace::GluingsNative() const {
    return EvaluateGluings(kGluingsNative);
}

osys::ObjectList TObjectSpace::EvaluateGluings(const QString& expression) const {
    if (!system_ || !gluingLeft_ || !gluingRight_)
        return osys::ObjectList();
    osys::ocl::Variables vars;
    const osys::ClassInfo* element = ClassOf(*system_, TAbsTreeElement::ClassName);
    vars.setObject(QStringLiteral("varGluingLeftMember"), gluingLeft_, element);
    vars.setObject(QStringLiteral("varGluingRightMember"), gluingRight_, element);
    vars.set(QStringLiteral("varGluingShowInherited"), osys::Value::boolean(gluingShowInherited_));
    vars.set(QStringLiteral("varGluingShowDenied"), osys::Value::boolean(gluingShowDenied_));
    vars.set(QStringLiteral("varGluingAbilityOnly"), osys::Value::boolean(gluingAbilityOnly_));
    return ocl_->evaluate(expression, nullptr, &vars).objects();
}

void TObjectSpace::UpdateGluingInheritance() {
    if (!system_ || !gluingLeft_ || !gluingRight_)
        return;
    const osys::ObjectList native = GluingsNative();
    const osys::ObjectList all = Gluings();
    for (int i = 0; i < all.count(); ++i)
        static_cast<TGluing*>(all.at(i))->SetIsInherited(!native.contains(all.at(i)));
}

TGluing* TObjectSpace::FindEqualGluing(TGluing* gluing) const {
    if (!gluing)
        return nullptr;
    const QString id = gluing->DerivedObjectID();
    const osys::ObjectList native = GluingsNative();
    for (osys::Object* o : native)
        if (o != gluing && static_cast<TGluing*>(o)->DerivedObjectID() == id)
            return static_cast<TGluing*>(o);
    return nullptr;
}

osys::ocl::Variables TObjectSpace::CoatingVariables() const {
    osys::ocl::Variables vars;
    if (!system_)
        return vars;
    vars.setObject(QStringLiteral("varCoating"), coating_, ClassOf(*system_, TCoating::ClassName));
    vars.setObject(QStringLiteral("varCoatingLeftMember"), coatingLeft_,
                   ClassOf(*system_, TAbsTreeElement::ClassName));
    vars.setObject(QStringLiteral("varCoatingEnumItem"), coatingEnumItem_,
                   ClassOf(*system_, TPropDefEnumItem::ClassName));
    return vars;
}

TClientOclScope::TClientOclScope(osys::ocl::Evaluator* evaluator) : evaluator_(evaluator) {
    if (!evaluator_)
        return;
    saved_ = std::make_unique<osys::ocl::Limits>(evaluator_->limits());
    osys::ocl::Limits bounded;
    bounded.maxSteps = std::min(saved_->maxSteps, MaxSteps);
    bounded.maxItems = std::min(saved_->maxItems, MaxItems);
    bounded.maxTextLength = std::min(saved_->maxTextLength, MaxTextLength);
    bounded.maxDepth = std::min(saved_->maxDepth, MaxDepth);
    evaluator_->setLimits(bounded);
}

TClientOclScope::~TClientOclScope() {
    if (evaluator_ && saved_)
        evaluator_->setLimits(*saved_);
}

bool TObjectSpace::LockObjectsByOCL(osys::Object* object, const QString& expression,
                                    const osys::ocl::Variables* variables) {
    if (!ocl_)
        return false;
    const auto refuse = [this](const QString& why) {
        if (tracer_)
            tracer_->Trace(QStringLiteral("TObjectSpace: LockObjectsByOCL refused: %1").arg(why));
        return false;
    };
    if (expression.size() > MaxLockOclLength)
        return refuse(QStringLiteral("the expression is longer than %1 characters").arg(MaxLockOclLength));
    osys::ObjectList objects;
    try {
        TClientOclScope bounded(ocl_.get());
        objects = ocl_->evaluate(expression, object, variables).objects();
    } catch (const std::exception& e) {
        return refuse(ErrorText(e));
    }
    if (objects.count() > MaxLockOclObjects)
        return refuse(QStringLiteral("more than %1 objects").arg(MaxLockOclObjects));
    return LockObjects(object, objects.items());
}

void TObjectSpace::PrepareSelection(const osys::ObjectList& selection, osys::Object* owner,
                                    osys::ObjectList& objects) {
    std::vector<osys::Object*> sorted = objects.items();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const osys::Object* a, const osys::Object* b) { return a->id() < b->id(); });
    objects.clear();
    objects.addAll(sorted);
    AddMissingToSelection(selection, owner, sorted);
}

void TObjectSpace::AddMissingToSelection(const osys::ObjectList& selection, osys::Object* owner,
                                         const std::vector<osys::Object*>& objects) {
    osys::ObjectList missing;
    for (osys::Object* o : objects)
        if (!selection.contains(o))
            missing.add(o);
    UnlockObjectList(owner, missing);
}

TCouple* TObjectSpace::FindCouple(TAbsTreeElement* a, TAbsTreeElement* b, bool create) {
    if (!system_ || !a || !b)
        return nullptr;
    SetCoupleLeftMember(a);
    SetCoupleRightMember(b);
    osys::ocl::Variables vars;
    const osys::ClassInfo* element = ClassOf(*system_, TAbsTreeElement::ClassName);
    vars.setObject(QStringLiteral("varCoupleLeftMember"), a, element);
    vars.setObject(QStringLiteral("varCoupleRightMember"), b, element);
    const osys::ObjectList found = ocl_->evaluate(kCouple, nullptr, &vars).objects();
    auto* couple = found.isEmpty() ? nullptr : static_cast<TCouple*>(found.at(0));
    if (!couple && create) {
        couple = static_cast<TCouple*>(system_->create(QString::fromUtf8(TCouple::ClassName)));
        couple->SetLeftMember(a);
        couple->SetRightMember(b);
    }
    return couple;
}

void TObjectSpace::SetCoupleMembers(TAbsTreeElement* a, TAbsTreeElement* b) {
    couplePropValues_.clear();
    coupleInheritedPropValues_.clear();
    if (!system_ || !a || !b)
        return;
    const auto chain = [this](TAbsTreeElement* e) {
        std::vector<TAbsTreeElement*> list{e};
        const osys::ObjectList parents = ocl_->evaluate(QStringLiteral("parents"), e).objects();
        for (int i = 0; i < parents.count(); ++i)
            list.push_back(static_cast<TAbsTreeElement*>(parents.at(i)));
        return list;
    };
    const auto first = chain(a);
    const auto second = chain(b);
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = 0; j < second.size(); ++j) {
            TCouple* couple = FindCouple(first[i], second[j], false);
            if (!couple)
                continue;
            const TPropValueList values = couple->GetPropValue();
            for (int k = 0; k < values.Count(); ++k) {
                couplePropValues_.add(values[k]);
                if (i != 0 || j != 0)
                    coupleInheritedPropValues_.add(values[k]);
            }
        }
    SetCoupleLeftMember(a);
    SetCoupleRightMember(b);
}

bool TObjectSpace::IsCoupleFiltered(const TPropValue* value) const {
    return !coupleInheritedPropValues_.contains(value);
}

void TObjectSpace::DeleteEmptyCouples() {
    if (!system_)
        return;
    const osys::ObjectList empty =
        ocl_->evaluate(QStringLiteral("Couple.allInstances->select(propValue->size=0)"), nullptr).objects();
    for (int i = empty.count() - 1; i >= 0; --i)
        system_->deleteObject(empty.at(i));
}

QString TObjectSpace::NotReloadedText() const {
    // The changes are named only where there are some: with none, the user repeats the re-read.
    if (HoldsUnsavedWork())
        return QStringLiteral("Нет соединения с базой данных: каталог не перечитан, несохранённые изменения "
                              "остаются в программе.");
    return QStringLiteral("Нет соединения с базой данных: каталог не перечитан.\n") + RepeatWhenBackText();
}

QString TObjectSpace::CommandNotRunText() const {
    return QStringLiteral("Нет соединения с базой данных: команда не выполнена.\n") + AfterLossText();
}

QString TObjectSpace::WorkKeptText() {
    return QStringLiteral("Работа не потеряна: программа восстановит соединение сама и сохранит изменения, "
                          "как только база данных снова будет доступна.");
}

QString TObjectSpace::RepeatWhenBackText() {
    return QStringLiteral("Повторите действие, когда соединение будет восстановлено.");
}

QString TObjectSpace::AfterLossText() const {
    return HoldsUnsavedWork() ? WorkKeptText() : RepeatWhenBackText();
}

void TObjectSpace::SaveUserSettingsAtEnd() {
    if (!config_ || settingsSavedAtEnd_ ||
        (system_ && !aborted_ && !readOnly_ && !system_->dirtyObjects().empty()))
        return;
    settingsSavedAtEnd_ = true;
    try {
        settings_->SaveUserSettings(config_);
    } catch (const std::exception& e) {
        if (tracer_)
            tracer_->Trace(
                QStringLiteral("TObjectSpace: settings: %1").arg(platform::maskSecrets(ErrorText(e))));
        if (!platform::system::endingOnSignal())
            ShowCommandFailure(e);
    }
}

bool TObjectSpace::HoldsUnsavedWork() const {
    return undo_ && !undo_->InChanges() && system_ && !aborted_ && !readOnly_ &&
           !system_->dirtyObjects().empty();
}

bool TObjectSpace::Reconnect() {
    // Reading the catalogue anew while the database is away would close the session with the user's
    // unsaved changes and open nothing: the session stays until the database answers again.
    if (IsOpen() && !EnsureConnection())
        throw std::runtime_error(NotReloadedText().toStdString());
    // Nor while another program holds the file: the session would close and the new one not open.
    if (IsOpen())
        WaitUntilReadable();
    if (config_)
        settings_->SaveUserSettings(config_);
    keepWritable_ = IsOpen() && !readOnly_;
    auto reset = qScopeGuard([this] { keepWritable_ = false; });
    // From the close of the session to the end of the reading of the next one there is no catalogue to
    // answer from: a client's call that arrives meanwhile (the event loop turns to paint a wait for the
    // server) waits and is answered from the catalogue read anew, not told the connection is lost.
    const automation::CallHold calls;
    Close();
    return ConnectDatabase();
}

void TObjectSpace::WaitUntilReadable() const {
    const QSqlDatabase db = Connection();
    // The session's reads' own wait, with its window: given up, the refusal goes up as any read's does.
    platform::sql::readWaiting(
        db, [&](bool) { platform::sql::exec(db, QStringLiteral("SELECT * FROM VERSION")); });
}

bool TObjectSpace::ConnectionAnswers() const {
    const QSqlDatabase db = Connection();
    if (!db.isOpen())
        return false;
    // A call of this thread waits for the server's answer on this connection further down (the event loop
    // turns inside that wait, a client's call served meanwhile): a probe would only be refused, unsent, and
    // whether the server answers is that call's to find out. The connection is not taken for lost.
    if (platform::firebird::serverCallsRefused())
        return true;
    const platform::sql::BriefLockWait brief(db, BriefLockWaitMs);
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT * FROM VERSION")))
        return true;
    // Another writer holding the SQLite file answered for it: the connection is sound.
    const platform::sql::Engine engine = platform::sql::engineOf(db);
    return engine == platform::sql::Engine::SQLite &&
           platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, probe.lastError().text(), {},
                                   probe.lastError().nativeErrorCode())
               .isConflict(engine);
}

bool TObjectSpace::ReopenConnection() {
    if (!QSqlDatabase::contains(connectionName_))
        return false;
    TCustomProgressIndicator& progress = ProgressIndicator();
    progress.Start(ReconnectAttempts, QStringLiteral("Восстановление соединения с базой данных..."));
    // The tries are a wait inside the act that found the loss: the window paints, nothing else runs.
    progress.SetPaintOnly(true);
    const auto served = qScopeGuard([&progress] { progress.SetPaintOnly(false); });
    bool back = false;
    for (int attempt = 1; attempt <= ReconnectAttempts && !back; ++attempt) {
        if (attempt > 1) {
            // The window paints while the server is given time to come back; the user's input and the
            // timers wait for the act's end, as in every other wait inside an act.
            PauseWithWaitForm(ReconnectPauseMs);
        }
        if (!progress.Step(attempt))
            break;
        back = ReopenOnce(QStringLiteral("%1/%2").arg(attempt).arg(ReconnectAttempts));
        // A server that answers nothing is not tried again within the act that found it so: the act ends
        // within the wait for the server, and the tries go on in the background.
        if (platform::firebird::serverTakenSilent())
            break;
    }
    progress.Finish();
    if (back)
        ConnectionBack();
    return back;
}

bool TObjectSpace::ReopenOnce(const QString& attempt) {
    // The connection is not closed under a call of this thread that waits for its answer: the client
    // library would refuse the close, while the driver took the connection for closed and forgot it, with
    // the transaction of the call that waits.
    if (!QSqlDatabase::contains(connectionName_) || platform::firebird::serverCallsRefused())
        return false;
    QSqlDatabase db = Connection();
    const bool file = db.driverName() == QLatin1String("QSQLITE");
    db.close();
    if (file && !QFileInfo::exists(db.databaseName()))
        return false;
    // A SQLite connection compares text through the program's collation, registered anew on every
    // open.
    const bool back =
        db.open() && (!file || platform::sql::registerSQLiteCollations(db)) && ConnectionAnswers();
    // The opening put SQLite's own wait back.
    if (db.isOpen() && statementLockWait_)
        platform::sql::setLockWait(db, statementLockWait_);
    // A client library's first connection may have put its own SIGTERM handler in place.
    platform::system::reinstallTerminationHandler();
    if (tracer_)
        tracer_->Trace(
            QStringLiteral("Reconnect %1: %2")
                .arg(attempt, back ? QStringLiteral("ok") : platform::maskSecrets(db.lastError().text())));
    return back;
}

bool TObjectSpace::EnsureConnection() {
    if (!IsOpen())
        return false;
    if (!ConnectionLost() && ConnectionAnswers())
        return true;
    if (ReopenOnce(QStringLiteral("on request"))) {
        ConnectionBack();
        return true;
    }
    WatchLostConnection();
    return false;
}

bool TObjectSpace::AnswersForCommand() {
    if (!IsOpen() || EnsureConnection())
        return true;
    ShowError(CommandNotRunText());
    return false;
}

void TObjectSpace::WatchLostConnection() {
    if (!IsOpen())
        return;
    if (!lostTimer_) {
        lostTimer_ = new QTimer(this);
        connect(lostTimer_, &QTimer::timeout, this, [this] {
            if (ReopenOnce(QStringLiteral("in the background")))
                ConnectionBack();
        });
    }
    lostTimer_->setInterval(ReconnectIntervalMs);
    if (lostTimer_->isActive())
        return;
    // The idle saving would only fail again and again: it waits for the connection.
    if (idleJob_ && !idleHeldForLoss_) {
        ++idleJob_->SuspendCount;
        idleHeldForLoss_ = true;
    }
    lostTimer_->start();
}

void TObjectSpace::ConnectionBack() {
    const bool watched = ConnectionLost();
    if (lostTimer_)
        lostTimer_->stop();
    if (idleJob_ && idleHeldForLoss_ && idleJob_->SuspendCount > 0)
        --idleJob_->SuspendCount;
    idleHeldForLoss_ = false;
    if (!watched)
        return;
    // What was committed while the database was away is written now; an open edit writes its own
    // changes when it ends.
    QString error;
    bool saved = false;
    // Only what waited is said to be saved: with nothing pending the user hears that the database is back.
    if (HoldsUnsavedWork()) {
        try {
            undo_->SaveChanges(usNoWaitForm);
            saved = true;
        } catch (const std::exception& e) {
            error = platform::maskSecrets(ErrorText(e));
        }
    }
    emit ConnectionRestored(saved, error);
}

void TObjectSpace::OpenClosedConnection() {
    if (!ConnectionLost() || Connection().isOpen() || !ReopenOnce(QStringLiteral("before a statement")))
        return;
    // The user hears that the database answers again (and what waited is saved) once the act that
    // read is done, not from inside its read.
    QTimer::singleShot(0, this, [this] {
        if (ConnectionLost() && ConnectionAnswers())
            ConnectionBack();
    });
}

void TObjectSpace::Close() {
    // Written before anything of the session is let go: a refused save leaves it whole, to be told by
    // whoever closes it (the re-read's command keeps the session and says why).
    SaveBeforeClose();
    if (lostTimer_)
        lostTimer_->stop();
    idleHeldForLoss_ = false;
    SetQorHookEnabled<TqorReceiveEventFromOwnerHook>(ReceiveEventFromOwnerHooks(), false);
    CloseSystem();
    CloseConnection();
}

void TObjectSpace::CloseConnection() {
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase::database(connectionName_, false).close();
    // The next connect opens it again under the same name.
    if (!system_)
        QSqlDatabase::removeDatabase(connectionName_);
}

TObjectSpace* FindObjectSpace(const osys::ObjectSpace* system) {
    const auto& list = Registry();
    if (!system)
        return list.empty() ? nullptr : list.front();
    for (TObjectSpace* space : list)
        if (space->GetSystem() == system)
            return space;
    return nullptr;
}

TObjectSpace* FindObjectSpace(const osys::Object* object) {
    return object ? FindObjectSpace(&object->space()) : nullptr;
}

TUndoManager* UndoManagerOf(const osys::Object* object) {
    TObjectSpace* space = FindObjectSpace(object);
    return space ? space->UndoManager() : nullptr;
}
