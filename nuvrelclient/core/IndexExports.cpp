/*
 * Frames an indexing run for callers that only want a code and a text back. IndexateElement passes
 * the library's walk, IndexateRun, to RunIndexing, which makes sure an index database exists,
 * points the server's registry data link at the caller's folder, connects a session and then calls
 * the walk. Failures of these steps are turned into ErrSetup or ErrIndexing with a message for the
 * user. Clean-up rests on the order of the locals in RunIndexing, since they are destroyed in
 * reverse.
 */
#include "nuvrelclient/core/IndexExports.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/IndexDatabase.h"
#include "nuvrelclient/core/Indexator.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "platform/automation/Unknown.h"
#include "platform/system/Registry.h"

#include <QApplication>
#include <QFileInfo>

namespace nvindex {

void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they are static and live as long as the
    // application object; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "nuvrelclient";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The application object lives on in the host and runs this library's code (its event filters,
    // timers, windows): the library stays loaded from now on (DllCanUnloadNow answers no).
    automation::detail::moduleLocks().fetch_add(1);
}

bool StartServerApplication() {
    return true;
}

int CreateNVRL(const QString& DataLink, QString& ErrText) {
    StartServerApplication();
    try {
        NVRL_SQL::CreateNVRL(DataLink);
        // The fresh database is closed again here, so the run that follows opens it itself in
        // TIndexator::init.
        NVRL_SQL::Done();
        return ErrNone;
    } catch (const std::exception& e) {
        NVRL_SQL::Done();
        ErrText = QStringLiteral("Не удалось создать индексную базу данных: ") + QString::fromUtf8(e.what());
        return ErrIndexing;
    }
}

} // namespace nvindex

namespace nvindex {

namespace {

const QString registryError = QStringLiteral(
    "Не удалось записать в реестр. Проверьте корректность установки и наличие прав записи в HKLM.");
const QString setupError = QStringLiteral("Не удалось инициализировать справочник используя локальный сервер "
                                          "приложений.\rПроверьте корректность установки справочника.\r");
const QString runError = QStringLiteral("Непредвиденная ошибка индексирования.");

// Puts the server's data link back as it was, however the run ends.
class TDataLinkRestore {
public:
    // Reads the old state before anything is written. Whether the value existed is kept apart from
    // its text, because a missing value and an empty one must be put back differently.
    explicit TDataLinkRestore(platform::RegistryKey& key)
        : fKey(key), fExisted(key.valueExists(nvserver::DataLinkValue)),
          fOld(key.readString(nvserver::DataLinkValue)) {}
    ~TDataLinkRestore() {
        if (fExisted)
            fKey.writeString(nvserver::DataLinkValue, fOld);
        else
            fKey.deleteValue(nvserver::DataLinkValue);
        StartServerApplication();
    }
    TDataLinkRestore(const TDataLinkRestore&) = delete;
    TDataLinkRestore& operator=(const TDataLinkRestore&) = delete;

private:
    platform::RegistryKey& fKey;
    bool fExisted;
    QString fOld;
};

} // namespace

// Works through database, registry, connection and walk in that order, and each step returns early
// with its own code. An index that already exists is kept and updated in place.
int RunIndexing(const QString& DataLink, const QString& Element, QString& ErrText, const TIndexRun& Run) {
    if (!QFileInfo::exists(NVRL_SQL::IndexPath(DataLink))) {
        const int code = CreateNVRL(DataLink, ErrText);
        if (code != ErrNone)
            return code;
    }
    platform::RegistryKey key(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey);
    StartServerApplication();
    // Opening for writing does not create the key.
    if (!key.exists()) {
        ErrText = registryError;
        return ErrSetup;
    }
    // Declared after key, which it refers to, and before session and server, so both are gone by
    // the time the old data link is written back. It also covers the early returns below.
    TDataLinkRestore restore(key);
    if (!key.writeString(nvserver::DataLinkValue, DataLink)) {
        ErrText = registryError;
        return ErrSetup;
    }

    TVXSystemState session;
    TServerConnect server;
    try {
        TSystemLog::Init(GetLogFolder() + NuvrelLogFileName, QStringLiteral("L"), false);
        LogEventTo(QStringLiteral("INITIALIZE (expFunc)"));
        session.SetInstrumentID(QStringLiteral("Teskar"));
        session.SetInstrumentVersion(QStringLiteral("99997"));
        session.SetInstrumentDllPath(QString());
        session.SetDocContext(QStringLiteral("3DSolid"), QStringLiteral("3"));
        session.SetGUIShowParams(0);
        server.SetConnectionParams(QString(), false);
        QString message;
        // A server that does not answer would leave an empty index reported as a success.
        if (server.Connect(message) != 0) {
            ErrText = setupError + message;
            return ErrSetup;
        }
        session.ServerConnect = &server;
    } catch (const std::exception& e) {
        ErrText = setupError + ExceptionMessage(e);
        return ErrSetup;
    }

    try {
        if (!Run(session, Element)) {
            ErrText = runError;
            return ErrIndexing;
        }
    } catch (...) {
        // Run is a callable from outside and may raise anything, so every exception ends here as
        // ErrIndexing.
        ErrText = runError;
        return ErrIndexing;
    }
    return ErrNone;
}

int IndexateElement(const QString& DataLink, const QString& Element, QString& ErrText) {
    return RunIndexing(DataLink, Element, ErrText,
                       [](TVXSystemState& Session, const QString& E) { return IndexateRun(Session, E); });
}

} // namespace nvindex
