/*
 * Keeps a tree of named keys with typed values in a text file and answers reads from a copy cached
 * in memory. A read locks the mutex, lets refresh reload the file if its size or time changed,
 * then looks the key up in the tree. A write goes through mutate, which takes a lock file,
 * reloads, runs the caller's change on the tree and replaces the file with the new text. parse and
 * writeNode are the two halves of the text format and must change together.
 */
#include "platform/system/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <functional>
#include <map>
#include <vector>

namespace platform {

// The tree Registry::Impl holds has a named namespace of this file, not an anonymous one: a member of
// a class with linkage should have a type with linkage, or gcc warns where units share a batch.
namespace registry_tree {

struct Value {
    QString name;
    RegistryValueType type = RegistryValueType::None;
    QVariant data;
};

// Children sit behind unique_ptr, so a Node pointer stays good while siblings are added; values
// are stored inline, so a Value pointer is good only until the vector grows or shrinks.
struct Node {
    QString name;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Node>> children;

    Node* child(const QString& n) const {
        for (const auto& c : children)
            if (c->name.compare(n, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
    Node* ensureChild(const QString& n) {
        if (Node* c = child(n))
            return c;
        children.push_back(std::make_unique<Node>());
        children.back()->name = n;
        return children.back().get();
    }
    Value* value(const QString& n) {
        for (auto& v : values)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

} // namespace registry_tree

namespace {

using registry_tree::Node;
using registry_tree::Value;

QStringList splitPath(const QString& key) {
    QString p = key;
    p.replace('/', '\\');
    return p.split('\\', Qt::SkipEmptyParts);
}

// Lets a value's name and text fit on one line whose first '=' is the separator. The name a=b with
// the string x[1] is written as a\qb=s:x\o1\c.
QString escape(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '=':
            r += "\\q";
            break;
        case '[':
            r += "\\o";
            break;
        case ']':
            r += "\\c";
            break;
        default:
            r += c;
        }
    }
    return r;
}

QString unescape(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        switch (s[++i].unicode()) {
        case 'n':
            r += '\n';
            break;
        case 'r':
            r += '\r';
            break;
        case 'q':
            r += '=';
            break;
        case 'o':
            r += '[';
            break;
        case 'c':
            r += ']';
            break;
        default:
            r += s[i];
        }
    }
    return r;
}

// Position of the first '=' that is not escaped (escapes never produce a bare '=').
qsizetype separator(const QString& line) {
    return line.indexOf('=');
}

// Emits a header with the full path for each key below the root, even one without values, so that
// a key holding nothing still has a line in the file.
void writeNode(QTextStream& out, const Node& n, const QStringList& path) {
    if (!path.isEmpty()) {
        QStringList esc;
        for (const auto& p : path)
            esc << escape(p);
        out << '[' << esc.join('\\') << "]\n";
        for (const auto& v : n.values) {
            // A line that starts with ";" is a comment to the reader: such a name keeps its ";" escaped.
            const QString name = escape(v.name);
            out << (name.startsWith(';') ? "\\" + name : name) << '=';
            switch (v.type) {
            case RegistryValueType::String:
                out << "s:" << escape(v.data.toString());
                break;
            case RegistryValueType::Integer:
                out << "i:" << v.data.toLongLong();
                break;
            case RegistryValueType::Binary:
                out << "b:" << QString::fromLatin1(v.data.toByteArray().toHex());
                break;
            // Leaves "name=" with no type prefix, a line that parse skips.
            case RegistryValueType::None:
                break;
            }
            out << '\n';
        }
    }
    for (const auto& c : n.children)
        writeNode(out, *c, path + QStringList{c->name});
}

} // namespace

// Reads are const yet may have to reload, hence the mutable cache. parse, refresh and find take no
// lock themselves: the caller must hold mutex, as they replace or walk root.
struct Registry::Impl {
    QString file;
    mutable QMutex mutex;
    mutable Node root;
    mutable QDateTime stamp;
    mutable qint64 size = -1;
    mutable bool loaded = false;
    QString error;

    void parse(const QByteArray& bytes) const {
        root = Node{};
        Node* current = nullptr;
        const QStringList lines = QString::fromUtf8(bytes).split('\n');
        for (QString line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(';'))
                continue;
            if (line.startsWith('[') && line.endsWith(']')) {
                // Each header gives a path from the root, so the walk restarts there; ensureChild
                // merges a repeated section into the key already built.
                current = &root;
                for (const auto& part : line.mid(1, line.size() - 2).split('\\', Qt::SkipEmptyParts))
                    current = current->ensureChild(unescape(part));
                continue;
            }
            const qsizetype eq = separator(line);
            if (!current || eq < 0)
                continue; // a damaged line is skipped, the rest of the file still counts
            // For size=i:42, eq is 4, raw is i:42 and body, past the two-character prefix, is 42.
            Value v;
            v.name = unescape(line.left(eq));
            const QString raw = line.mid(eq + 1);
            const QString body = raw.mid(2);
            if (raw.startsWith("s:")) {
                v.type = RegistryValueType::String;
                v.data = unescape(body);
            } else if (raw.startsWith("i:")) {
                v.type = RegistryValueType::Integer;
                v.data = body.toLongLong();
            } else if (raw.startsWith("b:")) {
                v.type = RegistryValueType::Binary;
                v.data = QByteArray::fromHex(body.toLatin1());
            } else {
                continue;
            }
            // For a repeated name the later line wins, its spelling included.
            if (Value* old = current->value(v.name))
                *old = v;
            else
                current->values.push_back(v);
        }
    }

    // Re-reads the file when another writer changed it since the last look.
    void refresh() const {
        QFileInfo fi(file);
        if (!fi.exists()) {
            // A missing file counts as an empty tree. The !loaded test matters after a failed
            // first write: size is still -1, but root holds a change that never reached the disk
            // and has to be cleared.
            if (!loaded || size != -1) {
                root = Node{};
                size = -1;
                stamp = {};
            }
            loaded = true;
            return;
        }
        fi.refresh();
        if (loaded && fi.size() == size && fi.lastModified() == stamp)
            return;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            parse(f.readAll());
        size = fi.size();
        stamp = fi.lastModified();
        loaded = true;
    }

    // An empty path returns the root itself, so keyExists is true for it. The pointer is good only
    // until root is next parsed or cleared, so callers use it while still holding the mutex.
    Node* find(const QString& key) const {
        Node* n = &root;
        for (const auto& part : splitPath(key)) {
            n = n->child(part);
            if (!n)
                return nullptr;
        }
        return n;
    }

    // Runs one change as a read-modify-write cycle. When change returns false nothing is saved and
    // error keeps its earlier text. The callback runs with mutex held, and QMutex is not
    // recursive, so it must not call public methods of the same Registry that lock it.
    bool mutate(const std::function<bool(Node&)>& change) {
        QMutexLocker lock(&mutex);
        const QFileInfo fi(file);
        if (!QDir().mkpath(fi.absolutePath())) {
            error = QString("cannot create folder %1").arg(fi.absolutePath());
            return false;
        }
        QFile::setPermissions(fi.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A separate file carries the lock because commit replaces the registry file itself.
        // Waiting can take ten seconds, during which the held mutex also stops this object's
        // readers. The lock is released when fileLock goes out of scope, after the final refresh.
        QLockFile fileLock(file + ".lock");
        fileLock.setStaleLockTime(10000);
        if (!fileLock.tryLock(10000)) {
            error = QString("registry file %1 is locked").arg(file);
            return false;
        }
        // Reloading under the lock keeps what another process saved since the last read; writing
        // out the older cached tree would undo it.
        loaded = false; // always start from what is on disk now
        refresh();
        if (!change(root))
            return false;
        QByteArray bytes;
        {
            // The stream buffers its output; leaving this block destroys it and flushes the rest
            // into bytes before they are saved.
            QTextStream out(&bytes);
            out << "; settings registry\n";
            writeNode(out, root, {});
        }
        // The steps are chained so that commit runs only when all before it succeeded. Without a
        // commit, QSaveFile drops its temporary file and the old registry stays in place.
        QSaveFile save(file);
        // The owner's alone from its first byte, whatever the umask: it holds the automation key.
        if (!save.open(QIODevice::WriteOnly) ||
            !save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            save.write(bytes) != bytes.size() || !save.flush() || !save.commit()) {
            error = QString("cannot write %1: %2").arg(file, save.errorString());
            // root already carries the change that was not saved; this makes the next read go back
            // to the disk.
            loaded = false;
            return false;
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Reading the file back brings size and stamp in line with what was just written.
        loaded = false;
        refresh();
        error.clear();
        return true;
    }
};

Registry::Registry(const QString& filePath) : d(std::make_unique<Impl>()) {
    d->file = filePath;
}
Registry::~Registry() = default;

QString Registry::defaultFilePath(RegistryRoot root) {
    if (root == RegistryRoot::CurrentUser) {
        const QString env = qEnvironmentVariable("VD_REGISTRY_USER");
        if (!env.isEmpty())
            return env + "/registry.ini";
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               "/vornik-registry/registry.ini";
    }
    const QString env = qEnvironmentVariable("VD_REGISTRY_MACHINE");
    if (!env.isEmpty())
        return env + "/registry.ini";
    return "/etc/vornik-registry/registry.ini";
}

Registry& Registry::root(RegistryRoot root) {
    // The file is fixed at first use; tests set the variables before that.
    static Registry user(defaultFilePath(RegistryRoot::CurrentUser));
    // Both stores are built on the first call, whichever root is asked for, so both environment
    // variables are read then.
    static Registry machine(defaultFilePath(RegistryRoot::LocalMachine));
    return root == RegistryRoot::CurrentUser ? user : machine;
}

QString Registry::filePath() const {
    return d->file;
}

bool Registry::keyExists(const QString& key) const {
    QMutexLocker lock(&d->mutex);
    d->refresh();
    return d->find(key) != nullptr;
}

bool Registry::createKey(const QString& key) {
    return d->mutate([&](Node& root) {
        Node* n = &root;
        for (const auto& part : splitPath(key))
            n = n->ensureChild(part);
        return true;
    });
}

bool Registry::deleteKey(const QString& key) {
    const QStringList parts = splitPath(key);
    // The root has no parent to be erased from, so an empty path is refused before any lock is
    // taken.
    if (parts.isEmpty())
        return false;
    return d->mutate([&](Node& root) {
        Node* parent = &root;
        // Stops one short of the end: for A\B\C it walks to B, whose children are then searched
        // for C. Using child, not ensureChild, means a failed delete creates nothing.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            parent = parent->child(parts[i]);
            if (!parent)
                return false;
        }
        auto& ch = parent->children;
        for (auto it = ch.begin(); it != ch.end(); ++it) {
            if ((*it)->name.compare(parts.last(), Qt::CaseInsensitive) == 0) {
                ch.erase(it);
                return true;
            }
        }
        return false;
    });
}

QStringList Registry::subKeys(const QString& key) const {
    QMutexLocker lock(&d->mutex);
    d->refresh();
    QStringList r;
    if (const Node* n = d->find(key))
        for (const auto& c : n->children)
            r << c->name;
    return r;
}

QStringList Registry::valueNames(const QString& key) const {
    QMutexLocker lock(&d->mutex);
    d->refresh();
    QStringList r;
    if (const Node* n = d->find(key))
        for (const auto& v : n->values)
            r << v.name;
    return r;
}

bool Registry::valueExists(const QString& key, const QString& name) const {
    return valueType(key, name) != RegistryValueType::None;
}

RegistryValueType Registry::valueType(const QString& key, const QString& name) const {
    QMutexLocker lock(&d->mutex);
    d->refresh();
    Node* n = d->find(key);
    const Value* v = n ? n->value(name) : nullptr;
    return v ? v->type : RegistryValueType::None;
}

QVariant Registry::value(const QString& key, const QString& name) const {
    QMutexLocker lock(&d->mutex);
    d->refresh();
    Node* n = d->find(key);
    const Value* v = n ? n->value(name) : nullptr;
    return v ? v->data : QVariant();
}

// Converts by stored type: the integer 42 reads as "42", and binary data is decoded as UTF-8. The
// default stands in for an absent value only, so a stored empty string comes back empty.
QString Registry::readString(const QString& key, const QString& name, const QString& defaultValue) const {
    const QVariant v = value(key, name);
    if (!v.isValid())
        return defaultValue;
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint64 Registry::readInteger(const QString& key, const QString& name, qint64 defaultValue) const {
    const QVariant v = value(key, name);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Going through text lets one path serve all types: the string " 42 " gives 42, while "12a" or
    // a number beyond 64 bits gives the default.
    const qint64 r = v.toString().trimmed().toLongLong(&ok);
    return ok ? r : defaultValue;
}

// A string comes back as its UTF-8 bytes, an integer as its decimal digits, and an absent value as
// an empty array.
QByteArray Registry::readBinary(const QString& key, const QString& name) const {
    const QVariant v = value(key, name);
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

namespace {
bool setValue(Node& root, const QString& key, const QString& name, RegistryValueType type,
              const QVariant& data) {
    Node* n = &root;
    for (const auto& part : splitPath(key))
        n = n->ensureChild(part);
    // Overwriting may change the type along with the data, but leaves the name's existing spelling
    // in place.
    if (Value* v = n->value(name)) {
        v->type = type;
        v->data = data;
    } else {
        n->values.push_back(Value{name, type, data});
    }
    return true;
}
} // namespace

bool Registry::writeString(const QString& key, const QString& name, const QString& value) {
    return d->mutate([&](Node& r) { return setValue(r, key, name, RegistryValueType::String, value); });
}

bool Registry::writeInteger(const QString& key, const QString& name, qint64 value) {
    return d->mutate([&](Node& r) { return setValue(r, key, name, RegistryValueType::Integer, value); });
}

bool Registry::writeBinary(const QString& key, const QString& name, const QByteArray& value) {
    return d->mutate([&](Node& r) { return setValue(r, key, name, RegistryValueType::Binary, value); });
}

bool Registry::deleteValue(const QString& key, const QString& name) {
    return d->mutate([&](Node& root) {
        // find searches the same tree that root refers to and takes no lock, so it can run while
        // mutate holds the mutex.
        Node* n = d->find(key);
        (void)root;
        if (!n)
            return false;
        for (auto it = n->values.begin(); it != n->values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                n->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

QString Registry::lastError() const {
    return d->error;
}

} // namespace platform
