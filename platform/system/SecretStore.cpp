/*
 * Stores, reads and deletes secrets in the desktop keyring or in a private JSON file, depending on
 * the chosen backend. A public call asks tryKeyring first, runs one QKeychain job to its end in
 * runJob, and lets useFileAfter decide whether an absent keyring sends it on to fileRead or
 * fileChange. That finding stays in g_noKeyring for later calls until setBackend clears it. The
 * file maps service to key to base64 text, which is an encoding and not encryption: its protection
 * is the file mode.
 */
#include "platform/system/SecretStore.h"

#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>

#include <atomic>

namespace platform::secrets {

namespace {

std::atomic<Backend> g_backend{Backend::Automatic};
// Set once a keyring job has shown that no keyring answers in this session.
std::atomic<bool> g_noKeyring{false};

// ---- private file ----

QString lockPath() {
    return fallbackFilePath() + ".lock";
}

// A file that does not exist counts as an empty store, so a first write can start from nothing.
// Unreadable or malformed content is a failure instead: fileChange then stops before it could
// replace the other secrets with a nearly empty object.
bool loadFile(QJsonObject& root, QString* error) {
    QFile f(fallbackFilePath());
    if (!f.exists()) {
        root = {};
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(f.fileName(), pe.errorString());
        return false;
    }
    root = doc.object();
    return true;
}

// QSaveFile writes a temporary file and commit renames it over the old one, so fileRead, which
// takes no lock, sees either the old content or the new, never half of it.
bool saveFile(const QJsonObject& root, QString* error) {
    QSaveFile f(fallbackFilePath());
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The temporary file gets its mode before the first secret byte reaches it.
    if (::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0 ||
        f.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !f.flush() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool lockFile(QLockFile& lock, QString* error) {
    // A lock older than 30 seconds counts as stale and can be taken over; a live one is waited for
    // up to 10 seconds.
    lock.setStaleLockTime(30000);
    if (lock.tryLock(10000))
        return true;
    if (error)
        *error = QStringLiteral("cannot lock %1").arg(lockPath());
    return false;
}

Status fileRead(const QString& service, const QString& key, QString& value, QString* error) {
    QJsonObject root;
    if (!loadFile(root, error))
        return Status::Failed;
    const QJsonValue v = root.value(service).toObject().value(key);
    if (!v.isString())
        return Status::Missing;
    value = QString::fromUtf8(QByteArray::fromBase64(v.toString().toLatin1()));
    return Status::Found;
}

// A null value pointer asks for removal. The lock is held from before the load until the save has
// ended; otherwise two programs could load the same object and the later save would drop the
// earlier one's change.
bool fileChange(const QString& service, const QString& key, const QString* value, QString* error) {
    QString dir;
    if (!getSpecialFolder(SpecialFolder::LocalAppData, QStringLiteral("vornik-secrets"), dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(fallbackFilePath());
        return false;
    }
    // Set on each change, since getSpecialFolder gives the private mode only to folders it makes
    // itself.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QLockFile lock(lockPath());
    if (!lockFile(lock, error))
        return false;
    QJsonObject root;
    if (!loadFile(root, error))
        return false;
    QJsonObject svc = root.value(service).toObject();
    if (value)
        svc.insert(key, QString::fromLatin1(value->toUtf8().toBase64()));
    else if (svc.contains(key))
        svc.remove(key);
    else
        return true;
    if (svc.isEmpty())
        root.remove(service);
    else
        root.insert(service, svc);
    return saveFile(root, error);
}

// ---- keyring ----

enum class KeyringResult { Done, Missing, NoKeyring, Failed };

// Runs a job to its end; the jobs report through the event loop even when they fail at once.
KeyringResult runJob(QKeychain::Job& job, QString* error) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never the library's own clear-text store
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input waits until the job ends, but timers, sockets and other events still run here, so
    // code reached from them can call into this store again before the first call returns.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return KeyringResult::Done;
    case QKeychain::EntryNotFound:
        return KeyringResult::Missing;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: // what the library reports when no keyring service is on the bus
        if (error)
            *error = job.errorString();
        return KeyringResult::NoKeyring;
    default:
        if (error)
            *error = job.errorString();
        return KeyringResult::Failed;
    }
}

// Only Automatic may turn to the file, and only for NoKeyring: a keyring that answered with a
// failure, such as refused access, stays a failure.
bool useFileAfter(KeyringResult r) {
    if (r != KeyringResult::NoKeyring || g_backend.load() != Backend::Automatic)
        return false;
    g_noKeyring.store(true);
    return true;
}

bool tryKeyring() {
    const Backend b = g_backend.load();
    return b == Backend::Keyring || (b == Backend::Automatic && !g_noKeyring.load());
}

} // namespace

void setBackend(Backend b) {
    g_backend.store(b);
    g_noKeyring.store(false);
}

Backend backend() {
    return g_backend.load();
}

QString fallbackFilePath() {
    return specialFolderPath(SpecialFolder::LocalAppData) + QStringLiteral("vornik-secrets/secrets.json");
}

Status read(const QString& service, const QString& key, QString& value, QString* error) {
    if (tryKeyring()) {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(key);
        const KeyringResult r = runJob(job, error);
        if (r == KeyringResult::Done) {
            value = job.textData();
            return Status::Found;
        }
        // A secret stored while no keyring ran is in the file.
        if (r == KeyringResult::Missing && g_backend.load() == Backend::Keyring)
            return Status::Missing;
        // Under Automatic, Missing goes on to the file, NoKeyring does so through useFileAfter,
        // and Failed ends here. error may already hold the keyring's text when the file then
        // answers, so callers go by the returned status.
        if (r != KeyringResult::Missing && !useFileAfter(r))
            return Status::Failed;
    }
    return fileRead(service, key, value, error);
}

bool write(const QString& service, const QString& key, const QString& value, QString* error) {
    if (tryKeyring()) {
        QKeychain::WritePasswordJob job(service);
        job.setKey(key);
        job.setTextData(value);
        const KeyringResult r = runJob(job, error);
        if (r == KeyringResult::Done) {
            // The keyring's value wins from now on; an older copy in the file goes.
            if (g_backend.load() == Backend::Automatic && QFile::exists(fallbackFilePath()))
                fileChange(service, key, nullptr, nullptr);
            return true;
        }
        if (!useFileAfter(r))
            return false;
    }
    return fileChange(service, key, &value, error);
}

bool remove(const QString& service, const QString& key, QString* error) {
    if (tryKeyring()) {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(key);
        const KeyringResult r = runJob(job, error);
        // Under Automatic both places are cleared, so Done and Missing go on to the file too; a
        // copy left there would be found by the next read.
        if (g_backend.load() == Backend::Keyring)
            return r == KeyringResult::Done || r == KeyringResult::Missing;
        if (r == KeyringResult::NoKeyring)
            useFileAfter(r);
        else if (r == KeyringResult::Failed)
            return false;
    }
    return fileChange(service, key, nullptr, error);
}

} // namespace platform::secrets
