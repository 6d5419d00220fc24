/*
 * Turns a class id or ProgID into a live object, and keeps the registry entries and D-Bus service
 * files through which other programs find a class. Creation asks the process table first, then the
 * user's registry root, then the machine's, and ends either at a factory, which makes the object,
 * or at a bus server. The table is shared by the whole process behind one mutex, held only for the
 * lookup or change itself. Registration checks its arguments before it deletes the class's old
 * entry, then writes the class keys, the server's subkey and, for a bus server, the service file.
 */
#include "platform/automation/ClassRegistry.h"

#include "platform/automation/BusClient.h"
#include "platform/automation/InprocServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <map>

namespace automation {

namespace {

using platform::Registry;
using platform::RegistryRoot;

const QString classesKey = QStringLiteral("Software\\Classes");

// The key path and the CLSID value under a ProgID both use this one spelling, braces and capitals,
// so what registration writes is what lookup asks for.
QString clsidText(const QUuid& clsid) {
    return clsid.toString(QUuid::WithBraces).toUpper();
}
QString clsidKey(const QUuid& clsid) {
    return classesKey + "\\CLSID\\" + clsidText(clsid);
}

struct LocalClass {
    QString progId;
    Ptr<IClassFactory> factory;
};

// The mutex guards the map; every access to classes takes it first.
struct ProcessTable {
    QMutex mutex;
    std::map<QUuid, LocalClass> classes;
};

// A local static is built on first use, so a class can be registered even from another file's
// static initialiser.
ProcessTable& processTable() {
    static ProcessTable table;
    return table;
}

// Stops at the first value that fails; the values before it stay written.
bool writeValues(Registry& reg, const QString& key, const QList<QPair<QString, QString>>& values,
                 QString* error) {
    for (const auto& [name, value] : values) {
        if (!reg.writeString(key, name, value)) {
            if (error)
                *error = reg.lastError();
            return false;
        }
    }
    return true;
}

bool writeClassKeys(const QUuid& clsid, const QString& progId, const QString& description, QString* error,
                    RegistryRoot root) {
    if (clsid.isNull()) {
        if (error)
            *error = QStringLiteral("Пустой идентификатор класса.");
        return false;
    }
    // Both checks stand before the delete below, so a refused id or ProgID leaves the existing
    // registration untouched. An empty ProgID is allowed: the class is then reachable by its id
    // only.
    if (!progId.isEmpty() && !isValidProgId(progId)) {
        if (error)
            *error = QStringLiteral("Недопустимый ProgID «%1».").arg(progId);
        return false;
    }
    Registry& reg = Registry::root(root);
    reg.deleteKey(clsidKey(clsid)); // a class is served one way at a time
    if (!writeValues(reg, clsidKey(clsid), {{"ProgID", progId}, {"Description", description}}, error))
        return false;
    if (!progId.isEmpty() &&
        !writeValues(reg, classesKey + "\\" + progId, {{"CLSID", clsidText(clsid)}}, error))
        return false;
    return true;
}

// Quotes one argument of a service file's Exec line (the bus splits it like a shell does).
QString quoteExecArgument(const QString& arg) {
    // Words made only of these characters go into the line unquoted. An empty argument must be
    // quoted, or it would vanish between two spaces and shift the ones after it.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (!arg.isEmpty() && plain.match(arg).hasMatch())
        return arg;
    QString q = arg;
    // Backslashes are doubled first; done later, this would also double the ones put before quotes
    // and dollars. So a"b becomes "a\"b".
    q.replace('\\', QLatin1String("\\\\"))
        .replace('"', QLatin1String("\\\""))
        .replace('$', QLatin1String("\\$"));
    return '"' + q + '"';
}

// Needs at least two parts joined by dots, none starting with a digit: "app.Server" passes,
// "Server" and "app.1x" do not. The name also becomes a file name, and the pattern admits no
// slash.
bool isValidBusName(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"));
    return name.size() <= 255 && re.match(name).hasMatch();
}

std::optional<ClassRegistration> readRegistration(Registry& reg, const QUuid& clsid) {
    const QString key = clsidKey(clsid);
    if (!reg.keyExists(key))
        return std::nullopt;
    ClassRegistration r;
    r.clsid = clsid;
    r.progId = reg.readString(key, "ProgID");
    r.description = reg.readString(key, "Description");
    r.inprocPath = reg.readString(key + "\\InprocServer", "Path");
    r.busService = reg.readString(key + "\\LocalServer", "Service");
    // The command is stored as one line and split back into words here; a quoted program path with
    // a space in it comes back as one word.
    const QString command = reg.readString(key + "\\LocalServer", "Command");
    if (!command.isEmpty())
        r.command = QProcess::splitCommand(command);
    return r;
}

} // namespace

// ---- process table ---------------------------------------------------------------------------------------

void registerClassObject(const QUuid& clsid, const QString& progId, Ptr<IClassFactory> factory) {
    ProcessTable& t = processTable();
    QMutexLocker lock(&t.mutex);
    t.classes[clsid] = LocalClass{progId, std::move(factory)};
}

void revokeClassObject(const QUuid& clsid) {
    // Declared before the locker, so it is destroyed after the mutex is released. Dropping the
    // last reference can run the factory's destructor, and if that came back to this table under
    // the lock it would deadlock, as the mutex is not recursive.
    Ptr<IClassFactory> old; // released outside the lock
    ProcessTable& t = processTable();
    QMutexLocker lock(&t.mutex);
    const auto it = t.classes.find(clsid);
    if (it != t.classes.end()) {
        old = it->second.factory;
        t.classes.erase(it);
    }
}

// The pointer is copied while the lock is held, so the caller has its own reference and a revoke
// on another thread cannot take the factory away in the middle of a call.
Ptr<IClassFactory> findClassObject(const QUuid& clsid) {
    ProcessTable& t = processTable();
    QMutexLocker lock(&t.mutex);
    const auto it = t.classes.find(clsid);
    return it == t.classes.end() ? Ptr<IClassFactory>() : it->second.factory;
}

// ---- registry
// ----------------------------------------------------------------------------------------------

bool isValidProgId(const QString& progId) {
    // The first character must be a letter or an underscore, so empty text and a leading dot or
    // hyphen are refused too: "App.Order.1" passes, "-App" does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return progId.size() <= 255 && re.match(progId).hasMatch();
}

QString busServiceFilePath(const QString& busService, RegistryRoot root) {
    const QString base = root == RegistryRoot::CurrentUser
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             : QStringLiteral("/usr/local/share");
    return base + "/dbus-1/services/" + busService + ".service";
}

bool registerInprocServer(const QUuid& clsid, const QString& progId, const QString& description,
                          const QString& libraryPath, QString* error, RegistryRoot root) {
    // A relative path would be resolved against the current folder of whichever process loads the
    // library later. Only the form is checked, not that the file exists.
    if (!QFileInfo(libraryPath).isAbsolute()) {
        if (error)
            *error = QStringLiteral("Путь библиотеки сервера должен быть полным: «%1».").arg(libraryPath);
        return false;
    }
    if (!writeClassKeys(clsid, progId, description, error, root))
        return false;
    return writeValues(Registry::root(root), clsidKey(clsid) + "\\InprocServer", {{"Path", libraryPath}},
                       error);
}

namespace {
// The bus name checked and the command as the service file's Exec line; empty with *error when bad.
QString serverExec(const QString& busService, const QStringList& command, QString* error) {
    if (!isValidBusName(busService)) {
        if (error)
            *error = QStringLiteral("Недопустимое имя службы шины «%1».").arg(busService);
        return {};
    }
    if (command.isEmpty() || !QFileInfo(command.first()).isAbsolute()) {
        if (error)
            *error = QStringLiteral("Команда запуска сервера должна начинаться с полного пути программы.");
        return {};
    }
    // Each argument is quoted by itself before joining: /opt/a b/srv and --bus give "/opt/a b/srv"
    // --bus.
    QStringList quoted;
    for (const QString& a : command)
        quoted << quoteExecArgument(a);
    return quoted.join(' ');
}
} // namespace

bool registerLocalServer(const QUuid& clsid, const QString& progId, const QString& description,
                         const QString& busService, const QStringList& command, QString* error,
                         RegistryRoot root) {
    // registerBusService makes the same check again, but it has to pass here first: writeClassKeys
    // deletes the old registration, which a bad name or command must not cost.
    const QString exec = serverExec(busService, command, error);
    if (exec.isEmpty())
        return false;
    if (!writeClassKeys(clsid, progId, description, error, root))
        return false;
    if (!writeValues(Registry::root(root), clsidKey(clsid) + "\\LocalServer",
                     {{"Service", busService}, {"Command", exec}}, error))
        return false;
    return registerBusService(busService, command, error, root);
}

bool registerBusService(const QString& busService, const QStringList& command, QString* error,
                        RegistryRoot root) {
    const QString exec = serverExec(busService, command, error);
    if (exec.isEmpty())
        return false;
    const QString file = busServiceFilePath(busService, root);
    // The file names the program the bus starts: nobody but its owner may change it, whatever the
    // umask. A user's file is the user's alone, as the access key is; a machine's is read by every
    // user's bus. The folders made for it get the same care.
    const bool user = root == RegistryRoot::CurrentUser;
    // In octal, a user's file gets 0600 and its new folders 0700; a machine's get 0644 and 0755.
    const QFileDevice::Permissions readers =
        user ? QFileDevice::Permissions() : QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QString services = QFileInfo(file).absolutePath();
    // The parent comes first. If the inner folder were made first, mkpath would create the parent
    // along with it, and the parent would then count as existing and keep the umask's mode.
    // Folders already there keep their permissions; a folder that can't be made shows up as a
    // failed open below.
    for (const QString& folder : {QFileInfo(services).absolutePath(), services})
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | readers |
                                              (user ? QFileDevice::Permissions()
                                                    : QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // QSaveFile writes a temporary file and renames it over the target on commit, so the bus sees
    // the old file or the whole new one. The permissions are set before any text is written, and a
    // failure before the commit leaves the old file in place.
    QSaveFile out(file);
    const QByteArray text =
        QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(busService, exec).toUtf8();
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | readers) ||
        out.write(text) != text.size() || !out.flush() || !out.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл службы «%1»: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

bool unregisterBusService(const QString& busService, QString* error, RegistryRoot root) {
    if (!isValidBusName(busService))
        return false;
    const QString file = busServiceFilePath(busService, root);
    // A file that is already gone counts as removed.
    if (QFile::exists(file) && !QFile::remove(file)) {
        if (error)
            *error = QStringLiteral("Не удалось удалить файл службы «%1».").arg(file);
        return false;
    }
    return true;
}

bool unregisterClass(const QUuid& clsid, const QString& progId, QString* error, RegistryRoot root) {
    Registry& reg = Registry::root(root);
    // Read before the key is deleted: the ProgID and the bus service recorded there are needed
    // further down. A step that fails only clears ok, and the remaining steps still run.
    const std::optional<ClassRegistration> old = readRegistration(reg, clsid);
    bool ok = true;
    if (old && !reg.deleteKey(clsidKey(clsid)))
        ok = false;
    // The caller's ProgID and the recorded one may differ, and both are tried.
    QStringList progIds;
    if (!progId.isEmpty())
        progIds << progId;
    if (old && !old->progId.isEmpty() && !progIds.contains(old->progId))
        progIds << old->progId;
    for (const QString& p : progIds) {
        if (!isValidProgId(p))
            continue;
        const QString key = classesKey + "\\" + p;
        // only a ProgID that still names this class goes
        if (reg.keyExists(key) && QUuid::fromString(reg.readString(key, "CLSID")) == clsid &&
            !reg.deleteKey(key))
            ok = false;
    }
    if (old && !old->busService.isEmpty()) {
        // The class's own key is deleted by now, so a match means another class of this root uses
        // the service. With two classes on one service, removing the first keeps the file and
        // removing the second deletes it.
        bool stillUsed = false;
        for (const QString& sub : reg.subKeys(classesKey + "\\CLSID")) {
            if (reg.readString(classesKey + "\\CLSID\\" + sub + "\\LocalServer", "Service") ==
                old->busService)
                stillUsed = true;
        }
        const QString file = busServiceFilePath(old->busService, root);
        if (!stillUsed && QFile::exists(file) && !QFile::remove(file))
            ok = false;
    }
    if (!ok && error)
        *error = reg.lastError().isEmpty() ? QStringLiteral("Не удалось удалить регистрацию класса.")
                                           : reg.lastError();
    return ok;
}

// The first root that has the class's key wins outright; values are not merged from the two roots.
std::optional<ClassRegistration> findRegistration(const QUuid& clsid) {
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        if (auto r = readRegistration(Registry::root(root), clsid))
            return r;
    }
    return std::nullopt;
}

QUuid classIdFromProgId(const QString& progId) {
    // This also refuses empty text, which would otherwise match a class registered in the table
    // without a ProgID.
    if (!isValidProgId(progId))
        return {};
    {
        ProcessTable& t = processTable();
        QMutexLocker lock(&t.mutex);
        // The map is ordered by class id, so a ProgID is found by walking it, ignoring case.
        for (const auto& [clsid, c] : t.classes) {
            if (c.progId.compare(progId, Qt::CaseInsensitive) == 0)
                return clsid;
        }
    }
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        Registry& reg = Registry::root(root);
        const QString key = classesKey + "\\" + progId;
        if (reg.keyExists(key)) {
            const QUuid id = QUuid::fromString(reg.readString(key, "CLSID"));
            // An unreadable class id in the user's root does not end the search; the machine's
            // root is tried next.
            if (!id.isNull())
                return id;
        }
    }
    return {};
}

// ---- creation
// ----------------------------------------------------------------------------------------------

namespace {
HResult fromFactory(const Ptr<IClassFactory>& factory, const QUuid& iid, void** out, ErrorInfo* error) {
    // Drops error details left by an earlier call, so that they are not taken for this factory's.
    takeErrorInfo();
    const HResult r = factory->createInstance(iid, out);
    if (failed(r)) {
        const ErrorInfo info = takeErrorInfo();
        // The message is passed on only if it was recorded for the very code returned; otherwise
        // it describes some other failure and the text is left empty.
        return report(error, r, info.code == r ? info.message : QString());
    }
    return r;
}
} // namespace

HResult createInstance(const QUuid& clsid, const QUuid& iid, void** out, ErrorInfo* error) {
    if (!out)
        return report(error, hr::InvalidPointer);
    *out = nullptr;
    if (const Ptr<IClassFactory> local = findClassObject(clsid))
        return fromFactory(local, iid, out, error);

    const std::optional<ClassRegistration> reg = findRegistration(clsid);
    if (!reg)
        return report(error, hr::ClassNotRegistered,
                      QStringLiteral("%1: %2").arg(systemMessage(hr::ClassNotRegistered), clsidText(clsid)));
    // The library is tried first; a bus service is used only when no library path is recorded.
    if (!reg->inprocPath.isEmpty()) {
        // This handle lives until the function returns, while the factory pointer below is a
        // temporary that goes earlier, so the factory is released with its library still held.
        const std::shared_ptr<ServerLibrary> lib = ServerLibrary::load(reg->inprocPath, error);
        if (!lib)
            return error ? error->code : hr::ModuleNotFound;
        void* f = nullptr;
        const HResult r = lib->getClassObject(clsid, IClassFactory::iid, &f);
        // Success without a factory is treated as an unregistered class, so the pointer used below
        // is never null.
        if (failed(r) || !f)
            return report(error, failed(r) ? r : hr::ClassNotRegistered);
        return fromFactory(Ptr<IClassFactory>::adopt(static_cast<IClassFactory*>(f)), iid, out, error);
    }
    if (!reg->busService.isEmpty())
        return createBusObject(reg->busService, clsid, iid, out, error);
    return report(error, hr::ClassNotRegistered,
                  QStringLiteral("%1: %2").arg(systemMessage(hr::ClassNotRegistered), clsidText(clsid)));
}

HResult createInstance(const QString& classText, const QUuid& iid, void** out, ErrorInfo* error) {
    if (out)
        *out = nullptr;
    const QString text = classText.trimmed();
    QUuid clsid;
    // Text that starts with a brace is read only as a class id, anything else only as a ProgID.
    // Both give a null id on failure, so malformed braces and an unknown ProgID end in the same
    // error, which quotes the text as the caller gave it.
    if (text.startsWith('{'))
        clsid = QUuid::fromString(text);
    else
        clsid = classIdFromProgId(text);
    if (clsid.isNull())
        return report(error, hr::InvalidClassString,
                      QStringLiteral("%1: «%2»").arg(systemMessage(hr::InvalidClassString), classText));
    return createInstance(clsid, iid, out, error);
}

} // namespace automation
