/*
 * Answers the parts client's calls from a catalogue read from JSON and index files.
 * Catalogue::load builds the data, which stays constant afterwards; makeModel derives from it a
 * changeable graph of Entity objects for the class model calls. ServerObject is what a client
 * talks to: it fills a request object, calls ExecuteRequest, and execute() writes the answer for
 * the topic into the response. Simpler calls run through the plainCalls table and plain().
 * Records, test-set answers and canned replies sit in SharedState, shared with the test thread and
 * guarded by its mutex.
 */
#include "testsupport/partsserver/PartsServerObjects.h"

#include "nuvrelclient/core/PartsServerProtocol.h"
#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>

namespace partsfixture {

using automation::DispatchPtr;
using automation::DispatchTable;
using automation::Error;
using automation::Ptr;
namespace hr = automation::hr;
namespace ids = nvserver::dispid;
namespace ent = nvserver::entity;

// ---------------------------------------------------------------------------------------------------
// Catalogue

namespace {

// Lenient on purpose of its callers' optional keys: a missing key or a value that is no array
// gives an empty list, and an entry that is no string becomes an empty string.
QStringList strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& s : v.toArray())
        out.append(s.toString());
    return out;
}

// Each entry is a two-element array such as ["d", "8"]. A list of pairs instead of a map keeps the
// order of the file, which is the order the attributes are later added to a response.
QList<QPair<QString, QString>> pairs(const QJsonValue& v) {
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& p : v.toArray())
        out.append({p.toArray().at(0).toString(), p.toArray().at(1).toString()});
    return out;
}

QList<Catalogue::Method> methods(const QJsonValue& v) {
    QList<Catalogue::Method> out;
    for (const QJsonValue& m : v.toArray())
        out.append({m[QLatin1String("name")].toString(), m[QLatin1String("id")].toString(),
                    m[QLatin1String("abstract")].toBool()});
    return out;
}

} // namespace

// Ids are compared exactly, and with duplicates the first class in load order wins. The pointer
// leads into the classes list, so it holds as long as the catalogue exists and the list is not
// changed.
const Catalogue::PartClass* Catalogue::find(const QString& id) const {
    for (const PartClass& c : classes)
        if (c.id == id)
            return &c;
    return nullptr;
}

namespace {

// A file that cannot be read or parsed ends the process through qFatal, so a broken fixture shows
// up at once rather than as odd answers later. Valid JSON whose root is not an object passes as an
// empty one.
QJsonObject readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture parts server: cannot read %s", qPrintable(path));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture parts server: %s: %s", qPrintable(path), qPrintable(error.errorString()));
    return root;
}

// Folders, base methods and classes of one file are added to what earlier files gave.
void appendParts(Catalogue& c, const QJsonObject& root) {
    for (const QJsonValue& v : root[QLatin1String("folders")].toArray())
        c.folders.append({v[QLatin1String("id")].toString(), v[QLatin1String("name")].toString(),
                          v[QLatin1String("parent")].toString(), v[QLatin1String("description")].toString()});
    c.baseMethods += methods(root[QLatin1String("baseMethods")]);
    // Packages reuse the Folder record; the description stays empty because packages in the file
    // have none to read.
    for (const QJsonValue& v : root[QLatin1String("packages")].toArray())
        c.packages.append({v[QLatin1String("id")].toString(), v[QLatin1String("name")].toString(),
                           v[QLatin1String("parent")].toString(), QString()});
    for (const QJsonValue& v : root[QLatin1String("classes")].toArray()) {
        Catalogue::PartClass p;
        p.id = v[QLatin1String("id")].toString();
        p.name = v[QLatin1String("name")].toString();
        p.folder = v[QLatin1String("folder")].toString();
        p.methods = methods(v[QLatin1String("methods")]);
        // An ort without "emptyWhen" gets an empty code, and tableText takes that as "no such
        // rule".
        for (const QJsonValue& o : v[QLatin1String("orts")].toArray())
            p.orts.append({o[QLatin1String("name")].toString(), strings(o[QLatin1String("table")]),
                           o[QLatin1String("emptyWhen")][QLatin1String("code")].toString(),
                           strings(o[QLatin1String("emptyWhen")][QLatin1String("values")])});
        const QJsonObject defaults = v[QLatin1String("defaults")].toObject();
        // Defaults must be written as strings: toString() turns a JSON number into an empty
        // string, which fill() would then insert as the value.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            p.defaults.insert(it.key(), it.value().toString());
        p.derived = strings(v[QLatin1String("derived")]);
        p.hookParameters = pairs(v[QLatin1String("hookParameters")]);
        p.hotSpots = strings(v[QLatin1String("hotSpots")]);
        p.placementName = v[QLatin1String("placement")][QLatin1String("name")].toString();
        p.placementParams = pairs(v[QLatin1String("placement")][QLatin1String("params")]);
        p.methodFile = v[QLatin1String("methodFile")].toString();
        p.description = v[QLatin1String("description")].toString();
        p.picture = v[QLatin1String("picture")].toString();
        p.isAbstract = v[QLatin1String("abstract")].toBool();
        for (const QJsonValue& a : v[QLatin1String("attributes")].toArray())
            p.attrDefs.append({a[QLatin1String("name")].toString(), a[QLatin1String("code")].toString(),
                               a[QLatin1String("kind")].toString(), a[QLatin1String("type")].toString()});
        c.classes.append(p);
    }
}

} // namespace

// catalogue.json holds the options and the root package; every file in "parts" (in name order)
// adds folders and classes, so separate groups of parts can be kept apart.
Catalogue Catalogue::load(const QString& folder, const QString& vault) {
    const QJsonObject root = readJson(folder + QStringLiteral("/catalogue.json"));
    Catalogue c;
    c.vault = vault;
    c.options = strings(root[QLatin1String("options")]);
    c.rootPackageId = root[QLatin1String("rootPackage")][QLatin1String("id")].toString();
    c.rootPackageName = root[QLatin1String("rootPackage")][QLatin1String("name")].toString();
    appendParts(c, root);
    const QDir parts(folder + QStringLiteral("/parts"));
    // Sorting by name makes the load order the same on each machine. That order decides which of
    // two equal ids find() returns, and the order in which makeModel hands out handles.
    for (const QFileInfo& info : parts.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        appendParts(c, readJson(info.filePath()));
    const QDir index(folder + QStringLiteral("/index"));
    for (const QFileInfo& info :
         index.entryInfoList({QStringLiteral("*.xml"), QStringLiteral("*.txt")}, QDir::Files)) {
        QFile reply(info.filePath());
        if (!reply.open(QIODevice::ReadOnly))
            qFatal("fixture parts server: cannot read %s", qPrintable(info.filePath()));
        QString text = QString::fromUtf8(reply.readAll());
        // Replies kept as text use CR between lines where the file has LF, so they can be edited
        // as ordinary text files; XML replies are passed on as they are.
        if (info.suffix() == QLatin1String("txt"))
            text.replace('\n', '\r');
        // The file name without its last suffix is the key plain() looks up, so
        // "GetIndexFolders.xml" answers the call GetIndexFolders. Adding a reply for another text
        // call takes no code, just a file with that call's name.
        c.indexReplies.insert(info.completeBaseName(), text);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------------
// Class model

class Entity;

// Owns the entities and finds them by identifier or by handle. The list "all" holds a reference to
// each entity made, which keeps the raw pointers in byHandle good even after an entity was deleted
// or lost its identifier. Entities point back here without owning, so none may be used once the
// model is gone.
class Model {
public:
    QHash<QString, Ptr<Entity>> byId;
    QHash<qint32, Entity*> byHandle;
    QList<Ptr<Entity>> all; // every entity made, so handles stay valid while the model lives
    qint32 nextHandle = 1000;
    SharedState* state = nullptr; // where linking calls are recorded; none records nothing

    // Linking calls arrive on entities and not on the server object, so they are recorded here
    // into the same list of calls. The mutex is taken inside; do not call this with it already
    // held.
    void recordLink(qint32 id, const QString& entity, const QString& parent) {
        if (!state)
            return;
        QMutexLocker lock(&state->mutex);
        state->calls.append({id, {entity, parent}});
    }

    Ptr<Entity> make(int kind, const QString& id, const QString& name);
    Entity& byHandleOf(const QVariant& handle, int kind) const;
    void setId(Entity& e, const QString& id);
};

// One class plays the six kinds of object in the class model. The kind decides which members
// answer and what a shared dispatch number means; fields that belong to another kind stay empty.
// Relations go two ways: parents by identifier in parentId, and methods, entries and attribute
// definitions by direct reference.
class Entity final : public automation::DispatchObject<Entity, automation::IDispatch> {
public:
    enum Kind { Package, Folder, Class, Method, MethodEntry, AttrDef };

    Model* model = nullptr;
    int kind = Package;
    QString id;
    QString name;
    qint32 handle = 0;
    bool isAbstract = false;
    bool deleted = false;
    QString parentId;
    QList<Ptr<Entity>> entries;  // a class's methods
    QList<Ptr<Entity>> attrDefs; // a class's attribute definitions
    Ptr<Entity> target;          // an entry's method
    Entity* entryOf = nullptr;   // a method's entry
    // Values of simple properties by their dispatch number. Reading one that was never written
    // gives an invalid QVariant and not an error.
    QHash<qint32, QVariant> props;

    // A method entry has no name of its own to show; it forwards to the method it stands for, so
    // renaming the method shows through the entry.
    QString shownName() const { return kind == MethodEntry && target ? target->name : name; }

    // Members that make sense for one kind raise "member not found" on another, so the client sees
    // the same error as for a member that does not exist.
    void require(int k, const char* what) const {
        if (kind != k)
            throw Error(hr::MemberNotFound,
                        QStringLiteral("%1: не для этой сущности.").arg(QLatin1String(what)));
    }

    // A folder's part classes or child folders, in the order they were made.
    QList<Ptr<Entity>> contents(int k) const {
        QList<Ptr<Entity>> out;
        // Without the check for an empty identifier, a new entity not yet given one would count as
        // its contents each entity that has no parent. The scan runs over "all", so handles rise
        // in the resulting order and deleted entities are left out.
        for (const Ptr<Entity>& e : model->all)
            if (e->kind == k && !e->deleted && !id.isEmpty() && e->parentId == id)
                out.append(e);
        return out;
    }
    // Indexes start at 0; a negative one or one equal to the size raises BadIndex.
    static QVariant at(const QList<Ptr<Entity>>& list, const QVariantList& a) {
        const int i = automation::argInt(a, 0);
        if (i < 0 || i >= list.size())
            throw Error(hr::BadIndex);
        return automation::toVariant(list[i]);
    }

    static const DispatchTable<Entity>& dispatchTable();
};

// Each entity gets the next handle, starting with 1000, and handles are not reused. An empty id is
// allowed: the entity can then be reached by its handle until SetIdentifier gives it an id.
Ptr<Entity> Model::make(int kind, const QString& id, const QString& name) {
    Ptr<Entity> e = automation::make<Entity>();
    e->model = this;
    e->kind = kind;
    e->name = name;
    e->handle = nextHandle++;
    byHandle.insert(e->handle, e.get());
    all.append(e);
    setId(*e, id);
    return e;
}

// Linking calls name other entities by handle, and this turns one into an entity of the wanted
// kind. An unknown handle, an entity of another kind and a deleted one raise the same error, so
// callers can use the result without further checks.
Entity& Model::byHandleOf(const QVariant& handle, int kind) const {
    Entity* e = byHandle.value(automation::variantToInt(handle));
    if (!e || e->kind != kind || e->deleted)
        throw Error(hr::InvalidArgument, QStringLiteral("Нет сущности нужного вида с описателем %1.")
                                             .arg(automation::variantToString(handle)));
    return *e;
}

void Model::setId(Entity& e, const QString& id) {
    // Two entities may carry the same id, and then byId leads to the one set last. The old entry
    // is removed only if it is still this entity's: if A and later B took id "x", renaming A to
    // "y" must leave "x" leading to B.
    if (!e.id.isEmpty() && byId.value(e.id).get() == &e)
        byId.remove(e.id);
    e.id = id;
    if (!id.isEmpty())
        byId.insert(id, Ptr<Entity>(&e));
}

// The table is built once and shared, so the lambdas keep no state and get the entity as an
// argument. Several numbers serve more than one kind: the same call gives a count for one kind and
// an item for another, so a change to one branch has to leave the other intact.
const DispatchTable<Entity>& Entity::dispatchTable() {
    static const auto t =
        DispatchTable<Entity>()
            .property(
                ent::Name, "Name", 0, [](Entity& e, QVariantList&) { return QVariant(e.shownName()); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.name = automation::variantToString(v); })
            .property(ent::Identifier, "Identifier", 0,
                      [](Entity& e, QVariantList&) {
                          return QVariant(e.kind == MethodEntry && e.target ? e.target->id : e.id);
                      })
            .property(
                ent::Description, "Description", 0, [](Entity& e, QVariantList&) { return e.props.value(7); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.props.insert(7, v); })
            .property(ent::Handle, "Handle", 0, [](Entity& e, QVariantList&) { return QVariant(e.handle); })
            .property(ent::MethodCount, "MethodCount", 0,
                      [](Entity& e, QVariantList&) {
                          e.require(Class, "MethodCount");
                          return QVariant(int(e.entries.size()));
                      })
            .property(ent::MethodAt, "Methods", 1,
                      [](Entity& e, QVariantList& a) {
                          e.require(Class, "Methods");
                          const int i = automation::argInt(a, 0);
                          if (i < 0 || i >= e.entries.size())
                              throw Error(hr::BadIndex);
                          return automation::toVariant(e.entries[i]);
                      })
            .method(2, "Item2", 0, 0,
                    [](Entity& e, QVariantList&) -> QVariant {
                        // Calling this on a package makes a new class each time, so it is not a
                        // harmless read. The class starts without id, name or folder; the client
                        // fills those in with later calls. For the other kinds it just reads: an
                        // entry's method, a folder's parent or the value an attribute definition
                        // holds under 2.
                        if (e.kind == Package) { // a new part class
                            Ptr<Entity> c = e.model->make(Class, QString(), QString());
                            return automation::toVariant(c);
                        }
                        if (e.kind == MethodEntry)
                            return automation::toVariant(e.target);
                        if (e.kind == Folder)
                            return automation::toVariant(e.model->byId.value(e.parentId));
                        if (e.kind == AttrDef)
                            return e.props.value(2);
                        throw Error(hr::MemberNotFound);
                    })
            .property(ent::EntityKind, "EntityKind", 0,
                      [](Entity& e, QVariantList&) {
                          return QVariant(e.kind == Class    ? nvserver::entitykind::PartClass
                                          : e.kind == Folder ? nvserver::entitykind::ClassificationNode
                                                             : nvserver::entitykind::Other);
                      })
            .method(ent::NodeClassCount, "ClassCount", 0, 0,
                    [](Entity& e, QVariantList&) {
                        e.require(Folder, "ClassCount");
                        return QVariant(int(e.contents(Class).size()));
                    })
            .method(ent::NodeClassAt, "Item3", 0, 1,
                    [](Entity& e, QVariantList& a) {
                        // On a class this number is the count of its attribute definitions and the
                        // argument may be left out; on a folder it is the part class at the given
                        // index. The next number is the mirror image, an item for a class and a
                        // count for a folder.
                        if (e.kind == Class)
                            return QVariant(int(e.attrDefs.size()));
                        e.require(Folder, "Classes");
                        return at(e.contents(Class), a);
                    })
            .method(ent::NodeChildCount, "Item4", 0, 1,
                    [](Entity& e, QVariantList& a) {
                        if (e.kind == Class)
                            return at(e.attrDefs, a);
                        e.require(Folder, "NodeCount");
                        return QVariant(int(e.contents(Folder).size()));
                    })
            .method(ent::NodeChildAt, "Nodes", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        e.require(Folder, "Nodes");
                        return at(e.contents(Folder), a);
                    })
            .property(ent::ClassificationNode, "ClassificationNode", 0,
                      [](Entity& e, QVariantList&) {
                          e.require(Class, "ClassificationNode");
                          return automation::toVariant(e.model->byId.value(e.parentId));
                      })
            .method(ent::CreatePackage, "CreatePackage", 0, 0,
                    [](Entity& e, QVariantList&) {
                        e.require(Package, "CreatePackage");
                        return automation::toVariant(e.model->make(Package, QString(), QString()));
                    })
            .property(
                ent::IsAbstract, "IsAbstract", 0,
                [](Entity& e, QVariantList&) { return QVariant(e.isAbstract); },
                [](Entity& e, QVariantList&, const QVariant& v) {
                    e.isAbstract = automation::variantToBool(v);
                })
            .property(
                ent::PackageText8, "Text8", 0, [](Entity& e, QVariantList&) { return e.props.value(8); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.props.insert(8, v); })
            .property(
                ent::PictureOrText9, "Text9", 0, [](Entity& e, QVariantList&) { return e.props.value(9); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.props.insert(9, v); })
            .property(
                ent::FXCLocationText, "FXCLocation", 0,
                [](Entity& e, QVariantList&) { return e.props.value(ent::FXCLocationText); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.props.insert(ent::FXCLocationText, v); })
            .property(
                ent::MethodBodyPath, "BodyPath", 0,
                [](Entity& e, QVariantList&) { return e.props.value(36); },
                [](Entity& e, QVariantList&, const QVariant& v) { e.props.insert(36, v); })
            .method(ent::Delete, "Delete", 0, 0,
                    [](Entity& e, QVariantList&) {
                        // Deleting marks the entity and takes it out of byId; it stays in "all"
                        // and byHandle, so references a client still holds keep working. Lookups
                        // by handle and folder contents skip it because of the mark.
                        e.deleted = true;
                        if (e.model->byId.value(e.id).get() == &e)
                            e.model->byId.remove(e.id);
                        return QVariant(true);
                    })
            .method(ent::LinkParentClass, "LinkParentClass", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        // The parent class is kept as its id at this moment; giving that class
                        // another id later does not change the stored value.
                        e.props.insert(ent::LinkParentClass, e.model->byHandleOf(a[0], Class).id);
                        return QVariant();
                    })
            .method(ent::LinkClassification, "LinkClassification", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        // The fixture's set types are classes; a saved set is classified under its type.
                        const Entity* type = e.model->byHandle.value(automation::variantToInt(a[0]));
                        e.parentId = type && type->kind == Class && !type->deleted
                                         ? type->id
                                         : e.model->byHandleOf(a[0], Folder).id;
                        e.model->recordLink(ent::LinkClassification, e.id, e.parentId);
                        return QVariant();
                    })
            .method(ent::LinkMethodClass, "LinkMethodClass", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        e.require(Method, "LinkMethodClass");
                        Entity& cls = e.model->byHandleOf(a[0], Class);
                        // The class receives the method's entry, not the method itself. Methods
                        // from CreateMethod and those of catalogue classes have an entry; a base
                        // method has none, and linking it adds nothing.
                        if (e.entryOf)
                            cls.entries.append(Ptr<Entity>(e.entryOf));
                        return QVariant();
                    })
            .method(ent::CreateMethod, "CreateMethod", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        e.require(Package, "CreateMethod");
                        // The new method takes just the name of the base method; its id comes
                        // later. The caller gets the entry and reaches the method through Item2,
                        // and the two refer to each other so that LinkMethodClass can find the
                        // entry again.
                        const Entity& base = e.model->byHandleOf(a[0], Method);
                        Ptr<Entity> method = e.model->make(Method, QString(), base.name);
                        Ptr<Entity> entry = e.model->make(MethodEntry, QString(), QString());
                        entry->target = method;
                        method->entryOf = entry.get();
                        return automation::toVariant(entry);
                    })
            .method(ent::LinkPackage, "LinkPackage", 1, 1,
                    [](Entity& e, QVariantList& a) {
                        // A folder of the catalogue moves under another folder the same way.
                        e.parentId = e.model->byHandleOf(a[0], e.kind == Folder ? Folder : Package).id;
                        e.model->recordLink(ent::LinkPackage, e.id, e.parentId);
                        return QVariant();
                    })
            .method(ent::SetIdentifier, "SetIdentifier", 1, 1, [](Entity& e, QVariantList& a) {
                e.model->setId(e, automation::argString(a, 0));
                return QVariant();
            });
    return t;
}

// The deleter travels with the pointer because the model's type is known in this file alone, and
// the holder elsewhere cannot delete it by itself. Parents are stored as ids and looked up on use,
// so a folder may come before its parent in the catalogue.
std::unique_ptr<Model, void (*)(Model*)> makeModel(const Catalogue& c, SharedState* state) {
    std::unique_ptr<Model, void (*)(Model*)> m(new Model, [](Model* p) { delete p; });
    m->state = state;
    m->make(Entity::Package, c.rootPackageId, c.rootPackageName);
    for (const Catalogue::Folder& p : c.packages) {
        Ptr<Entity> pack = m->make(Entity::Package, p.id, p.name);
        // A package without a parent in the file belongs to the root package; folders, by
        // contrast, keep an empty parent and so form the top level.
        pack->parentId = p.parent.isEmpty() ? c.rootPackageId : p.parent;
    }
    for (const Catalogue::Method& b : c.baseMethods) {
        Ptr<Entity> e = m->make(Entity::Method, b.id, b.name);
        e->isAbstract = b.isAbstract;
    }
    for (const Catalogue::Folder& f : c.folders) {
        Ptr<Entity> folder = m->make(Entity::Folder, f.id, f.name);
        folder->parentId = f.parent;
        if (!f.description.isEmpty())
            folder->props.insert(ent::Description, f.description);
    }
    for (const Catalogue::PartClass& p : c.classes) {
        Ptr<Entity> cls = m->make(Entity::Class, p.id, p.name);
        cls->parentId = p.folder;
        cls->isAbstract = p.isAbstract;
        if (!p.description.isEmpty())
            cls->props.insert(ent::Description, p.description);
        if (!p.picture.isEmpty())
            cls->props.insert(ent::PictureOrText9, p.picture);
        for (const Catalogue::PartClass::AttrDef& d : p.attrDefs) {
            // Attribute definitions are reached through their class only.
            Ptr<Entity> def = m->make(Entity::AttrDef, QString(), d.name);
            // The code is written to the field directly and not through setId, which would enter
            // it in byId. Classes can share attribute codes, and an indexed code could be taken
            // for the id of a folder or class.
            def->id = d.code;
            def->props.insert(ent::AttrKind, d.kind);
            def->props.insert(ent::AttrValueType, d.valueType);
            cls->attrDefs.append(def);
        }
        for (const Catalogue::Method& method : p.methods) {
            Ptr<Entity> me = m->make(Entity::Method, method.id, method.name);
            me->isAbstract = method.isAbstract;
            // The class lists entries, each standing for one method. The entry has no id of its
            // own and reports that of its target.
            Ptr<Entity> entry = m->make(Entity::MethodEntry, QString(), QString());
            entry->target = me;
            me->entryOf = entry.get();
            cls->entries.append(entry);
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------------------------
// The server object

namespace {

// Chooses what plain() falls back on when the test has set no result: a reply file's text, the
// number 0, or an empty value for both None and Variant.
enum class Result { None, Text, Int, Variant };

// Describes one call that needs no code of its own. The argument count is passed as both minimum
// and maximum, and byRef lists the positions, counted from 0, that plain() writes back. Each
// position must be below args.
struct PlainCall {
    qint32 id;
    const char* name;
    int args;
    Result result;
    QList<int> byRef;
};

// Server calls that only record what came and answer what the test set (or an empty value).
const PlainCall plainCalls[] = {
    {ids::SetTool, "SetTool", 2, Result::None, {}},
    {ids::PutFile, "PutFile", 6, Result::Variant, {}},
    {ids::BanClass, "BanClass", 4, Result::None, {2, 3}},
    {ids::UnBanClass, "UnBanClass", 4, Result::None, {2, 3}},
    {ids::GetBanClasses, "GetBanClasses", 3, Result::Text, {}},
    {ids::IdentClass, "IdentClass", 2, Result::None, {}},
    {ids::GetIndexAttrTypes, "GetIndexAttrTypes", 1, Result::Text, {}},
    {ids::GetIndexFolders, "GetIndexFolders", 0, Result::Text, {}},
    {ids::AddIndexClass, "AddIndexClass", 10, Result::Int, {}},
    {ids::DelIndexClass, "DelIndexClass", 1, Result::None, {}},
    {ids::GetIndexClassesForAttrTypes, "GetIndexClassesForAttrTypes", 2, Result::Text, {}},
    {ids::GetIndexClassTypesForFolders, "GetIndexClassTypesForFolders", 1, Result::Text, {}},
    {ids::SetIndexParentFolder, "SetIndexParentFolder", 2, Result::None, {}},
    {ids::SetIndexParentFolderForClass, "SetIndexParentFolderForClass", 2, Result::None, {}},
    {ids::UpdateIndexClass, "UpdateIndexClass", 11, Result::None, {}},
    {ids::UpdateIndexFolder, "UpdateIndexFolder", 5, Result::None, {}},
    {ids::GetIndexNVClasses, "GetIndexNVClasses", 0, Result::Text, {}},
    {ids::GetIndexUserClasses, "GetIndexUserClasses", 0, Result::Text, {}},
    {ids::AddExtraParamDesc, "AddExtraParamDesc", 5, Result::None, {}},
    {ids::SetExtraValue, "SetExtraValue", 2, Result::None, {}},
    {ids::GetExtraParams, "GetExtraParams", 0, Result::Text, {}},
    {ids::GetExtraValuedParams, "GetExtraValuedParams", 1, Result::Text, {}},
    {ids::SetParentFolderForExtraParams, "SetParentFolderForExtraParams", 2, Result::None, {}},
    {ids::ClearUsage, "ClearUsage", 0, Result::None, {}},
    {ids::GetUsedPartsCount, "GetUsedPartsCount", 1, Result::Int, {}},
    {ids::SetUsed, "SetUsed", 2, Result::None, {}},
    {ids::GetPartUsed, "GetPartUsed", 1, Result::Text, {}},
    {ids::GetUsedParts, "GetUsedParts", 1, Result::Text, {}},
    {ids::FindPartsByCode, "FindPartsByCode", 1, Result::Text, {}},
    {ids::GetPartsByIDs, "GetPartsByIDs", 1, Result::Text, {}},
    {ids::FindClassesByCode, "FindClassesByCode", 1, Result::Text, {}},
    {ids::FindPartsByCodeAndClass, "FindPartsByCodeAndClass", 2, Result::Text, {}},
    {ids::GetFXCPrew2, "GetFXCPrew2", 2, Result::None, {1}},
};

QVariantList recordable(const QVariantList& args) {
    QVariantList out;
    for (const QVariant& v : args)
        out.append(automation::holdsObject(v) ? QVariant(QStringLiteral("<object>")) : v);
    return out;
}

// Key-value text of the parts protocol; a pair without its key mark is a fault of the client.
QHash<QString, QString> keyValues(const QString& text) {
    QHash<QString, QString> out;
    // Empty parts are skipped so that an end mark after the last pair does not produce one more
    // pair that would raise.
    for (const QString& pair : text.split(nvserver::PairEndMark, Qt::SkipEmptyParts)) {
        // Just the first mark separates key and value, so a value may contain the mark itself.
        // When a key comes twice the later value stays.
        const qsizetype mark = pair.indexOf(nvserver::KeyValueMark);
        if (mark < 0)
            throw Error(hr::InvalidArgument, QStringLiteral("Пара без разделителя: «%1».").arg(pair));
        out.insert(pair.left(mark), pair.mid(mark + nvserver::KeyValueMark.size()));
    }
    return out;
}

// Replaces each %name% by the request's value, else by the class's default, else leaves it
// standing. With d = 8 and l = 40, "%d%x%l%" becomes "8x%l%" and then "8x40". A name may hold no
// blank, so ordinary text with percent signs and blanks between them is not taken for a
// placeholder.
QString fill(QString text, const QHash<QString, QString>& values, const QHash<QString, QString>& defaults) {
    static const QRegularExpression placeholder(QStringLiteral("%([^%\\s]+)%"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = placeholder.match(text, from)).hasMatch()) {
        const QString name = m.captured(1);
        const QString value = values.contains(name)     ? values.value(name)
                              : defaults.contains(name) ? defaults.value(name)
                                                        : m.captured(0);
        text.replace(m.capturedStart(), m.capturedLength(), value);
        // The search goes on behind the inserted text. Inserted values are therefore not expanded
        // again, and a placeholder left standing is not found a second time, which would loop
        // forever.
        from = m.capturedStart() + value.size();
    }
    return text;
}

// One part of a set's response: the attributes of its "PartAttrs" object.
struct SetPart {
    int partType = 0;
    double distance = 0;
    double width = 0;
};

// The parts a set's response (its XML form) lists, in order.
QList<SetPart> setPartsOf(const QString& responseXml) {
    QList<SetPart> parts;
    QXmlStreamReader xml(responseXml);
    // Works as a stack: an object start pushes an empty class, its "classid" fills it in, and its
    // end pops it. Values are thus judged by the innermost open object, and those of an object
    // nested inside a part are not taken for the part's own. The class must come before the
    // values, since a value read earlier finds an empty class and is skipped.
    QStringList classes; // of the open objects
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("object")) {
            classes.append(QString());
        } else if (xml.isEndElement() && xml.name() == QLatin1String("object")) {
            classes.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("classid") && !classes.isEmpty()) {
            classes.last() = xml.readElementText();
            // The part is added as soon as its class is known, so the list follows the order of
            // the document and parts.last() is valid when the values follow.
            if (classes.last() == QLatin1String("PartAttrs"))
                parts.append(SetPart{});
        } else if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            // readElementText moves past the closing tag, so the name is kept here until the
            // matching "value" element arrives.
            name = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("value") && !classes.isEmpty() &&
                   classes.last() == QLatin1String("PartAttrs")) {
            const QString value = xml.readElementText();
            if (name == QLatin1String("PartType"))
                parts.last().partType = value.toInt();
            else if (name == QLatin1String("Distance"))
                parts.last().distance = value.toDouble();
            else if (name == QLatin1String("Width"))
                parts.last().width = value.toDouble();
        }
    }
    return parts;
}

// A prism round the z axis (n sides, circumradius r, from z0 up to z1) as one face set with flat side
// normals, and its two rims as closed curves.
QString prismShape(int n, double r, double z0, double z1) {
    // Fixed notation: the model reader takes no exponents.
    const auto num = [](double v) { return QString::number(v, 'f', 4); };
    // Corner i lies at the angle i/n of a full turn. Index n falls on corner 0 again, which closes
    // the last side.
    const auto corner = [&](int i, double z) {
        const double a = 2 * M_PI * i / n;
        return QStringLiteral("        %1 %2 %3,\n").arg(num(r * std::cos(a)), num(r * std::sin(a)), num(z));
    };
    QString points, normals, faces;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // The normal points through the middle of the side, half a step past corner i: with 6
        // sides the first one looks to 30 degrees.
        const double a = 2 * M_PI * (i + 0.5) / n;
        // Each side brings its own four points although neighbours share corners. Normals go by
        // the same index as the points, so a shared point could carry just one direction and the
        // edges would be shaded round.
        points += corner(i, z0) + corner(i + 1, z0) + corner(i + 1, z1) + corner(i, z1);
        for (int k = 0; k < 4; ++k)
            normals += QStringLiteral("        %1 %2 0,\n").arg(num(std::cos(a)), num(std::sin(a)));
        // The four points form two triangles, 0-1-2 and 0-2-3 for the first side; -1 ends a face.
        faces += QStringLiteral("      %1, %2, %3, -1,\n      %1, %3, %4, -1,\n")
                     .arg(count)
                     .arg(count + 1)
                     .arg(count + 2)
                     .arg(count + 3);
        count += 4;
    }
    // Each cap is a fan of triangles round a centre point, with n + 1 points of its own and as
    // many normals. With 6 sides the sides use points 0 to 23, so the top centre is 24 and the
    // bottom centre 31.
    for (const double z : {z1, z0}) {
        const int centre = count;
        points += QStringLiteral("        0 0 %1,\n").arg(num(z));
        for (int i = 0; i < n; ++i)
            points += corner(i, z);
        for (int i = 0; i <= n; ++i)
            normals += QStringLiteral("        0 0 %1,\n").arg(z == z1 ? 1 : -1);
        for (int i = 0; i < n; ++i) {
            // The remainder closes the fan: with centre 24 and n = 6 the last triangle joins 30
            // back to 25. The bottom cap swaps the two rim points, so that its front looks down as
            // its normal does.
            const int a = centre + 1 + i, b = centre + 1 + (i + 1) % n;
            faces += QStringLiteral("      %1, %2, %3, -1,\n")
                         .arg(centre)
                         .arg(z == z1 ? a : b)
                         .arg(z == z1 ? b : a);
        }
        count += n + 1;
    }
    QString rims, rimIndexes;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < n; ++i) {
            rims += corner(i, k == 0 ? z1 : z0);
            rimIndexes += QStringLiteral("      %1,\n").arg(k * n + i);
        }
        // Repeating the rim's first index closes the curve and -1 ends it; for n = 6 the second
        // rim reads 6 to 11, then 6 again.
        rimIndexes += QStringLiteral("      %1,\n      -1,\n").arg(k * n);
    }
    return QStringLiteral("Shape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n") +
           points + QStringLiteral("      ]\n    }\n    normal Normal {\n      vector [\n") + normals +
           QStringLiteral("      ]\n    }\n    coordIndex [\n") + faces +
           QStringLiteral("    ]\n  }\n}\nShape {\n  geometry IndexedLineSet {\n    coord Coordinate {\n"
                          "      point [\n") +
           rims + QStringLiteral("      ]\n    }\n    coordIndex [\n") + rimIndexes +
           QStringLiteral("    ]\n  }\n}\n");
}

// The model of a set as a server renders it for the preview: the pivot's head above its bearing face
// (z = 0) and its shank down through the stack, every nut and washer a prism at its distance along the
// axis; holes are not drawn. Empty when the response lists no parts.
QByteArray setModelOf(const QString& responseXml) {
    const QList<SetPart> parts = setPartsOf(responseXml);
    if (parts.isEmpty())
        return {};
    // The stack's far end, at least 20 deep, sets the length of the shank, which reaches 5
    // further. A nut at distance 30 with width 8 makes it 38: the nut spans z from -38 to -30 and
    // the shank goes down to -43. Part types that are not drawn still count here.
    double end = 20;
    for (const SetPart& p : parts)
        end = std::max(end, p.distance + p.width);
    QString text = QStringLiteral("#VRML V2.0 utf8\n");
    for (const SetPart& p : parts) {
        switch (p.partType) {
        case 1:
        case 2:
        case 14: // bolt, screw, eye bolt: a hexagonal head and the shank
            text += prismShape(6, 9, 0, 7) + prismShape(24, 5, -end - 5, 0);
            break;
        case 3: // stud: the shank only, out on both sides
            text += prismShape(24, 5, -end - 5, 15);
            break;
        case 4: // nut
            text += prismShape(6, 9, -p.distance - p.width, -p.distance);
            break;
        case 5:
        case 6:
        case 21: // washers
            text += prismShape(24, 10.5, -p.distance - p.width, -p.distance);
            break;
        default:
            break;
        }
    }
    return text.toUtf8();
}

// What a request's pre-filter asks of the rows: pairs "[Ort][Column] = "value"" and a designation
// mask "MatchMask(LowerCase([Обозначение]),'*text*')=1", items joined by char 1 and closed by char 2.
// Any other item filters nothing.
struct PreFilter {
    struct Pair {
        QString ort, column, value;
    };
    QList<Pair> pairs;
    QStringList designationParts; // lower case

    // Splits the text into items and sorts them into pairs and masks. The item [Bolt][d] = "8"
    // gives ort "Bolt", column "d" and value "8". The patterns cover the whole item after
    // trimming, so one with anything extra before or after matches neither and is dropped without
    // an error.
    static PreFilter parse(const QString& text) {
        static const QRegularExpression pair(QStringLiteral("^\\[(.+?)\\]\\[(.+?)\\]\\s*=\\s*\"(.*)\"$"));
        static const QRegularExpression mask(
            QStringLiteral("^MatchMask\\(LowerCase\\(\\[Обозначение\\]\\),'\\*(.*)\\*'\\)=1$"));
        PreFilter f;
        QString body = text;
        // The closing mark is removed first; otherwise it would stick to the last item and keep it
        // from matching.
        body.remove(QChar(2));
        for (const QString& item : body.split(QChar(1), Qt::SkipEmptyParts)) {
            QRegularExpressionMatch m = pair.match(item.trimmed());
            if (m.hasMatch()) {
                f.pairs.append({m.captured(1), m.captured(2), m.captured(3)});
                continue;
            }
            m = mask.match(item.trimmed());
            if (m.hasMatch())
                f.designationParts.append(m.captured(1).toLower());
        }
        return f;
    }
};

// The table text of an ort: its fields with the placeholders filled, each ended by CR LF; the rows
// the pre-filter (and the ort's empty-when rule) leave. designation fills the class's designation for
// a row's values by global index.
QString tableText(const Catalogue::Ort& ort, const QHash<QString, QString>& values,
                  const QHash<QString, QString>& defaults, const PreFilter& filter = {},
                  const std::function<QString(const QHash<QString, QString>&)>& designation = {}) {
    QStringList fields;
    for (const QString& field : ort.fields)
        fields.append(fill(field, values, defaults));
    // The value the rule looks at comes from the request, or from the class's defaults when the
    // request does not give it. If it is one of the listed values the table keeps its head and
    // columns but loses its rows.
    const bool empty =
        !ort.emptyWhenCode.isEmpty() &&
        ort.emptyWhenValues.contains(values.value(ort.emptyWhenCode, defaults.value(ort.emptyWhenCode)));
    // The table is taken apart only when something can change it: the empty rule, a designation
    // mask, or a pair that names this ort. Otherwise the filled fields go out exactly as the
    // catalogue has them.
    const bool filters = empty || !filter.designationParts.isEmpty() ||
                         std::any_of(filter.pairs.begin(), filter.pairs.end(),
                                     [&](const PreFilter::Pair& p) { return p.ort == ort.name; });
    if (filters && fields.size() >= 2) {
        // The fields are the column count, the row count, one header per column, and then the
        // cells column by column. A header is split by "{|}"; its part 1 is the column's name,
        // part 2 its index and part 4 a number of flags.
        const int cols = fields[0].toInt();
        const int rows = fields[1].toInt();
        QStringList head = fields.mid(0, 2);
        QStringList names, indexes;
        qsizetype next = 2;
        for (int c = 0; c < cols && next < fields.size(); ++c) {
            const QStringList header = fields[next].split(QStringLiteral("{|}"));
            names.append(header.value(1));
            indexes.append(header.value(2));
            // With bit 2 set in the flags, three more fields belong to the header. They must be
            // copied and stepped over with it, or the cells after them would be read from the
            // wrong place.
            const int extra = (header.value(4).toInt() & 2) ? 3 : 0;
            head += fields.mid(next, 1 + extra);
            next += 1 + extra;
        }
        QList<int> kept;
        for (int r = 0; r < rows && !empty; ++r) {
            // Cells lie column after column. With 2 columns, 3 rows and plain headers the cells
            // start at field 4, so the last cell of the second column is field 4 + 1 * 3 + 2 = 9.
            // A field that is absent reads as empty.
            const auto cell = [&](int c) { return fields.value(next + qsizetype(c) * rows + r); };
            bool keep = true;
            // Pairs must all hold for a row to stay, and the comparison is exact. A pair that
            // names another ort or an unknown column does not touch the row.
            for (const PreFilter::Pair& p : filter.pairs)
                if (p.ort == ort.name && names.contains(p.column) &&
                    cell(int(names.indexOf(p.column))) != p.value)
                    keep = false;
            if (keep && !filter.designationParts.isEmpty() && designation) {
                // The row's own cells replace the request's values under their column index, so
                // the designation comes out as it would if this row were chosen. Each mask text
                // must occur in it; both sides are in lower case by now.
                QHash<QString, QString> byIndex = values;
                for (int c = 0; c < cols; ++c)
                    byIndex.insert(indexes[c], cell(c));
                const QString d = designation(byIndex).toLower();
                for (const QString& part : filter.designationParts)
                    keep = keep && d.contains(part);
            }
            if (keep)
                kept.append(r);
        }
        // The count has to match the cells that follow, since a reader finds the columns by it.
        // Keeping rows 0 and 2 of 3 writes "2" here, and each column then gives its cells 0 and 2.
        head[1] = QString::number(kept.size());
        for (int c = 0; c < cols; ++c)
            for (int r : std::as_const(kept))
                head.append(fields.value(next + qsizetype(c) * rows + r));
        fields = head;
    }
    QString text;
    for (const QString& field : std::as_const(fields))
        text += field + QStringLiteral("\r\n");
    return text;
}

// The class's designation ("Обозначение" of its derived lines) for the given values.
std::function<QString(const QHash<QString, QString>&)> designationOf(const Catalogue::PartClass& c) {
    // The lambda holds the class by reference, so the class must outlive it; execute() passes
    // elements of the shared catalogue, which do. A class without such a derived line gives an
    // empty designation, which no mask with text in it matches.
    return [&c](const QHash<QString, QString>& values) {
        for (const QString& line : c.derived)
            if (line.section(QStringLiteral("{|}"), 1, 1) == QStringLiteral("Обозначение"))
                return fill(line, values, c.defaults).section(QStringLiteral("{|}"), 2);
        return QString();
    };
}

// The object a client's calls reach. Request, response and the result of the last entity lookup
// belong to this object, while the state, catalogue and model are shared with the other server
// objects. The calls are therefore independent in what they ask, but a change to the model through
// one is seen by the others.
class ServerObject final : public automation::DispatchObject<ServerObject, automation::IDispatch> {
public:
    ServerObject(std::shared_ptr<SharedState> state, std::shared_ptr<const Catalogue> catalogue, Model* model)
        : state_(std::move(state)), catalogue_(std::move(catalogue)), model_(model),
          request_(trelmo::newRequest()), response_(trelmo::newResponse()) {}

    QString topic() const { return request_->topic(); }

    static const DispatchTable<ServerObject>& dispatchTable() {
        static const DispatchTable<ServerObject> t = [] {
            DispatchTable<ServerObject> t;
            t.property(ids::Request, "Request", 0,
                       [](ServerObject& s, QVariantList&) { return automation::toVariant(s.request_); })
                .property(ids::Response, "Response", 0,
                          [](ServerObject& s, QVariantList&) { return automation::toVariant(s.response_); })
                .method(ids::ExecuteRequest, "ExecuteRequest", 0, 0,
                        [](ServerObject& s, QVariantList&) {
                            s.execute();
                            return QVariant();
                        })
                .property(ids::Status, "Status", 0,
                          [](ServerObject& s, QVariantList&) {
                              QMutexLocker lock(&s.state_->mutex);
                              return QVariant(s.state_->status);
                          })
                .method(ids::GetLastError, "GetLastError", 0, 0,
                        [](ServerObject& s, QVariantList&) {
                            QMutexLocker lock(&s.state_->mutex);
                            return QVariant(s.state_->lastError);
                        })
                .method(ids::GetDBOptions, "GetDBOptions", 0, 0,
                        [](ServerObject& s, QVariantList&) {
                            return QVariant(s.catalogue_->options.join(QStringLiteral("\r\n")));
                        })
                .property(ids::VaultPath, "VaultPath", 0,
                          [](ServerObject& s, QVariantList&) {
                              {
                                  // A value set by the test wins over the machine setting and the
                                  // catalogue's own vault. The inner block releases the mutex
                                  // before the registry is read, which needs no shared state.
                                  QMutexLocker lock(&s.state_->mutex);
                                  if (s.state_->results.contains(ids::VaultPath))
                                      return s.state_->results.value(ids::VaultPath);
                              }
                              // The server works on the data link of the machine settings when one is set.
                              const QString link =
                                  platform::Registry::root(platform::RegistryRoot::LocalMachine)
                                      .readString(nvserver::OptionsKey, nvserver::DataLinkValue);
                              return QVariant(link.isEmpty() ? s.catalogue_->vault : link);
                          })
                .property(ids::Entity, "Entity", 1,
                          [](ServerObject& s, QVariantList& a) {
                              const Ptr<Entity> e = s.model_->byId.value(automation::argString(a, 0));
                              // The outcome is kept for EntityFound, which tells about the latest
                              // lookup on this object and is 0 before the first. A deleted entity
                              // counts as not found.
                              s.lastFound_ = e && !e->deleted;
                              return automation::toVariant(s.lastFound_ ? e : Ptr<Entity>());
                          })
                .property(ids::EntityFound, "EntityFound", 0,
                          [](ServerObject& s, QVariantList&) { return QVariant(s.lastFound_ ? 1 : 0); })
                .method(ids::SaveModelChanges, "SaveModelChanges", 0, 0,
                        [](ServerObject& s, QVariantList& a) {
                            // record() takes the mutex itself, so it has to come before the lock
                            // in the next step.
                            s.record(ids::SaveModelChanges, a);
                            QMutexLocker lock(&s.state_->mutex);
                            ++s.state_->modelSaves;
                            return QVariant();
                        })
                .method(ids::GetObject, "GetObject", 3, 3,
                        [](ServerObject& s, QVariantList& a) {
                            s.record(ids::GetObject, a);
                            const QString id = automation::argString(a, 1);
                            // The second argument picks the class; the first is just passed on as
                            // the class id of the object returned.
                            const Catalogue::PartClass* c = s.catalogue_->find(id);
                            if (!c)
                                throw Error(hr::InvalidArgument, QStringLiteral("Нет объекта «%1».").arg(id));
                            Ptr<trelmo::IBOObject> o = trelmo::newObject();
                            o->setClassId(automation::argString(a, 0));
                            o->setObjectId(c->id);
                            o->setDisplayName(c->name);
                            o->attributes()->add(QStringLiteral("Folder"), c->folder);
                            return automation::toVariant(o);
                        })
                .method(ids::GetObjectInfo, "GetObjectInfo", 3, 3,
                        [](ServerObject& s, QVariantList& a) {
                            s.record(ids::GetObjectInfo, a);
                            const QString location = automation::argString(a, 0);
                            // Takes the text between "PART:" and the first "[": in "PART:B1[x]"
                            // the start is 0 and the bracket is at 7, so 7 - 0 - 5 = 2 characters
                            // from position 5 give "B1". A missing bracket gives -1, which is
                            // below the start and raises as well.
                            const qsizetype start = location.indexOf(QLatin1String("PART:"));
                            const qsizetype end = location.indexOf('[');
                            if (start < 0 || end < start)
                                throw Error(
                                    hr::InvalidArgument,
                                    QStringLiteral("Недопустимое местоположение «%1».").arg(location));
                            // Arguments 1 and 2 are results: the values written into the list are
                            // what the caller gets back.
                            a[1] = QStringLiteral("PART");
                            a[2] = location.mid(start + 5, end - start - 5);
                            return QVariant();
                        })
                .method(ids::SetPartCode, "SetPartCode", 2, 2,
                        [](ServerObject& s, QVariantList& a) {
                            s.record(ids::SetPartCode, a);
                            QMutexLocker lock(&s.state_->mutex);
                            s.state_->partCodes.insert(automation::argString(a, 0),
                                                       automation::argString(a, 1));
                            return QVariant();
                        })
                .method(ids::GetPartCode, "GetPartCode", 1, 1, [](ServerObject& s, QVariantList& a) {
                    s.record(ids::GetPartCode, a);
                    QMutexLocker lock(&s.state_->mutex);
                    return QVariant(s.state_->partCodes.value(automation::argString(a, 0)));
                });
            // The handlers keep a reference to their table row, which is good for the life of the
            // process because plainCalls is a static array. A copy of the loop's element would be
            // gone by the time a call comes in.
            for (const PlainCall& p : plainCalls)
                t.method(p.id, QString::fromLatin1(p.name), p.args, p.args,
                         [&p](ServerObject& s, QVariantList& a) { return s.plain(p, a); });
            return t;
        }();
        return t;
    }

private:
    void record(qint32 id, const QVariantList& args) {
        QMutexLocker lock(&state_->mutex);
        state_->calls.append({id, recordable(args)});
    }

    // Records the call, writes the by-reference arguments and then looks for a result in a fixed
    // order: the one the test set, the running number for AddIndexClass, and last the fallback for
    // the call's kind of result. By-reference values are written even when the test has set the
    // result.
    QVariant plain(const PlainCall& p, QVariantList& args) {
        record(p.id, args);
        QMutexLocker lock(&state_->mutex);
        // Unless the test set a value, the default goes by position: argument 2 becomes 0 and any
        // other an empty string, as BanClass with its arguments 2 and 3 shows. The preview is
        // worked out before the lookup and with the mutex held, so previewOf must not lock it.
        for (int i : p.byRef)
            args[i] = state_->refResults.value(p.id).value(
                i, p.id == ids::GetFXCPrew2 ? QVariant(previewOf(automation::argString(args, 0)))
                                            : QVariant(i == 2 ? QVariant(0) : QVariant(QString())));
        if (state_->results.contains(p.id))
            return state_->results.value(p.id);
        // Each class added gets a new number, so a test can tell several added classes apart; the
        // counter is shared by the server objects.
        if (p.id == ids::AddIndexClass)
            return state_->nextIndexId++;
        switch (p.result) {
        case Result::Text:
            // Without a file of that name the answer is an empty text, not an error.
            return catalogue_->indexReplies.value(QString::fromLatin1(p.name));
        case Result::Int:
            return 0;
        default:
            return {};
        }
    }

    // What the preview request gives by the format of the set's response: a small picture for
    // "PREVPNG", a small model for "WRL", else bytes of neither kind.
    QByteArray previewOf(const QString& responseXml) const {
        static const QRegularExpression format(
            QStringLiteral("<name>FORMAT</name>\\s*<value>([^<]*)</value>"));
        // Finds the format by pattern without reading the XML as a whole: the "value" element must
        // follow the name FORMAT with nothing but blanks between. No match gives an empty kind and
        // so the plain bytes at the end.
        const QString kind = format.match(responseXml).captured(1);
        if (kind == QLatin1String("PREVPNG")) // 8 x 4 red pixels
            return QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAECAIAAAA8r+mnAAAAEUlEQVR42mP4z8CAFTFQTwIAWl4f4"
                "Q122OMAAAAASUVORK5CYII=");
        if (kind == QLatin1String("WRL")) {
            // A response that lists no parts has no set to draw, so the model of a single part
            // from the vault is sent in its place. If that file cannot be opened either, the plain
            // bytes below are the answer.
            const QByteArray set = setModelOf(responseXml);
            if (!set.isEmpty())
                return set;
            QFile model(catalogue_->vault + QStringLiteral("methods/Nut_5915.wrl"));
            if (model.open(QIODevice::ReadOnly))
                return model.readAll();
        }
        return QByteArray("PREVIEW");
    }

    // A missing attribute and an empty one look the same to the caller; where the difference
    // matters, as in GetMethod, exists() is asked instead.
    QString attribute(const QString& name) const {
        const Ptr<trelmo::IBOAttribute> a = request_->attributes()->find(name);
        return a ? a->value() : QString();
    }

    // The key arguments the request's "KeyArguments" object carries: its "complexattr" pairs and its
    // other attributes by name.
    QHash<QString, QString> keyArguments() const {
        QHash<QString, QString> out;
        const Ptr<trelmo::IBOObjectCollection> objects = request_->objects();
        for (int i = 0; i < objects->count(); ++i) {
            const Ptr<trelmo::IBOObject> o = objects->item(i);
            // Compares the class of each object in the request, so several such objects are merged
            // into one table. Where they give the same name, the later one wins.
            if (o->classId() != nvserver::KeyArgumentsID)
                continue;
            const Ptr<trelmo::IBOAttributeCollection> attrs = o->attributes();
            for (int k = 0; k < attrs->count(); ++k) {
                const Ptr<trelmo::IBOAttribute> a = attrs->item(k);
                if (a->name() == nvserver::ComplexAttrName)
                    out.insert(keyValues(a->value()));
                else
                    out.insert(a->name(), a->value());
            }
        }
        return out;
    }

    // The raising counterpart of Catalogue::find, for topics that make no sense without a known
    // class. The reference leads into the shared catalogue and outlives the request.
    const Catalogue::PartClass& partClass(const QString& id) const {
        const Catalogue::PartClass* c = catalogue_->find(id);
        if (!c)
            throw Error(hr::InvalidArgument, QStringLiteral("Нет класса изделий «%1».").arg(id));
        return *c;
    }

    void execute() {
        // A copy is needed, because the topic in the request is cleared when this method ends.
        const QString topic = request_->topic();
        {
            // Recorded before anything can fail, so a test also sees requests that end in an error
            // or a canned reply. The bytes are taken now because the request object is emptied
            // afterwards.
            QMutexLocker lock(&state_->mutex);
            state_->requests.append({topic, request_.query<automation::ISerializable>()->toCbor()});
        }
        // The request is emptied whatever happens, for the next one to start clean.
        struct Clear {
            // As a local object its destructor also runs on an early return and on a raised error.
            // It is declared after the request was recorded and empties the same object the client
            // holds, so the client can fill it again without fetching a new one.
            Ptr<trelmo::IBORequest> r;
            ~Clear() {
                r->setTopic(QString());
                r->attributes()->clear();
                r->objects()->clear();
            }
        } clear{request_};
        // The response is emptied and refilled, not replaced, so a reference the client already
        // holds shows the new answer. After an error or an unknown class it is therefore free of
        // the previous answer's objects.
        response_->clear();
        QByteArray canned;
        {
            QMutexLocker lock(&state_->mutex);
            canned = state_->topicReplies.value(topic);
        }
        // A canned reply skips the rest, including the check of the topic, so a test can also
        // answer topics this method does not know.
        if (!canned.isEmpty()) {
            automation::wire::assignObject(response_.query<automation::IDispatch>(), canned);
            return;
        }
        // Taken apart before the topic is looked at, so a malformed pair raises for any topic that
        // reaches this point. A request without the attribute gives an empty table.
        const QHash<QString, QString> complex = keyValues(attribute(nvserver::ComplexAttrName));
        if (topic == nvserver::topic::GetPartClass) {
            // An unknown class leaves the response empty here, where the other topics raise
            // through partClass().
            const Catalogue::PartClass* c = catalogue_->find(complex.value(QStringLiteral("ClassID")));
            if (!c)
                return;
            const Ptr<trelmo::IBOObject> keys = response_->addObject(
                nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, nvserver::KeyArgumentsID);
            for (int i = 0; i < c->orts.size(); ++i) {
                // The object id is the ort's position in the class, the same number ReGetPartClass
                // expects back as "OrtNumber".
                const Ptr<trelmo::IBOObject> ort =
                    keys->objects()->add(QStringLiteral("Ort"), QString::number(i), c->orts[i].name);
                ort->attributes()->add(QStringLiteral("Name"), c->orts[i].name);
                // No values are chosen yet, so placeholders are filled from the class's defaults
                // alone. ReGetPartClass builds the same table with the request's key arguments on
                // top of them.
                ort->attributes()->add(
                    QStringLiteral("Table"),
                    tableText(c->orts[i], {}, c->defaults,
                              PreFilter::parse(complex.value(QStringLiteral("PreFilters"))),
                              designationOf(*c)));
            }
            const Ptr<trelmo::IBOObject> names =
                response_->addObject(QStringLiteral("DerivedNames"), c->id, QString());
            // Splits index{|}name{|}value: the index becomes the attribute's name and the readable
            // name its value. The values themselves come with GetDerivedData.
            for (const QString& line : c->derived)
                names->attributes()->add(line.section(QStringLiteral("{|}"), 0, 0),
                                         line.section(QStringLiteral("{|}"), 1, 1));
        } else if (topic == nvserver::topic::GetDerivedData) {
            const Catalogue::PartClass& c = partClass(complex.value(QStringLiteral("objectCode")));
            const QHash<QString, QString> values = keyArguments();
            QStringList lines;
            for (const QString& line : c.derived)
                lines.append(fill(line, values, c.defaults));
            // The lines go into a single attribute, separated by CR, in the order the class lists
            // them.
            response_->addObject(QStringLiteral("DerivedData"), c.id, QString())
                ->attributes()
                ->add(QStringLiteral("Data"), lines.join('\r'));
        } else if (topic == nvserver::topic::ReGetPartClass) {
            const Catalogue::PartClass& c = partClass(complex.value(QStringLiteral("ClassID")));
            bool ok = false;
            const int ortNumber = complex.value(QStringLiteral("OrtNumber")).toInt(&ok);
            // A missing number reads as an empty text, fails the conversion and ends in the same
            // error as one out of range.
            if (!ok || ortNumber < 0 || ortNumber >= c.orts.size())
                throw Error(hr::InvalidArgument, QStringLiteral("Нет таблицы с номером «%1».")
                                                     .arg(complex.value(QStringLiteral("OrtNumber"))));
            const Ptr<trelmo::IBOObject> keys = response_->addObject(
                nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, nvserver::KeyArgumentsID);
            const Ptr<trelmo::IBOObject> ort = keys->objects()->add(
                QStringLiteral("Ort"), QString::number(ortNumber), c.orts[ortNumber].name);
            ort->attributes()->add(QStringLiteral("Name"), c.orts[ortNumber].name);
            ort->attributes()->add(QStringLiteral("Table"),
                                   tableText(c.orts[ortNumber], keyArguments(), c.defaults,
                                             PreFilter::parse(complex.value(QStringLiteral("PreFilters"))),
                                             designationOf(c)));
        } else if (topic == nvserver::topic::GetMethod) {
            // The codes can come in two forms: packed as pairs in one attribute, or as attributes
            // of their own when that attribute is absent. In the second form there are no pairs to
            // read, so the FORMAT in the answer is empty.
            const bool silent = !request_->attributes()->exists(nvserver::ComplexAttrName);
            const QString objectCode = silent ? attribute(QStringLiteral("objectCode"))
                                              : complex.value(QStringLiteral("objectCode"));
            const QString methodCode = silent ? attribute(QStringLiteral("MethodCode"))
                                              : complex.value(QStringLiteral("MethodCode"));
            const Catalogue::PartClass& c = partClass(objectCode);
            const Ptr<trelmo::IBOObject> m =
                response_->addObject(QStringLiteral("Method"), methodCode, c.name);
            m->attributes()->add(QStringLiteral("URL"), catalogue_->vault + QStringLiteral("methods/"));
            m->attributes()->add(QStringLiteral("MethodBody"), c.methodFile);
            m->attributes()->add(QStringLiteral("FORMAT"), complex.value(QStringLiteral("FORMAT")));
        } else if (topic == nvserver::topic::GetSpecialHookParameters) {
            const Catalogue::PartClass& c = partClass(complex.value(QStringLiteral("objectCode")));
            const Ptr<trelmo::IBOObject> o =
                response_->addObject(QStringLiteral("SpecialHookParameters"), c.id, QString());
            for (const auto& [name, value] : c.hookParameters)
                o->attributes()->add(name, value);
        } else if (topic == nvserver::topic::GetPlacementForClass) {
            const Catalogue::PartClass& c = partClass(attribute(QStringLiteral("ClassID")));
            // A class without a placement is a valid case and gives an empty response, while an
            // unknown class raises one step earlier.
            if (c.placementName.isEmpty())
                return;
            const Ptr<trelmo::IBOObject> o =
                response_->addObject(QStringLiteral("Placement"), c.placementName, QString());
            // Placement values may hold placeholders; this topic evaluates no chosen sizes, so
            // they are filled from the class's defaults.
            for (const auto& [name, value] : c.placementParams)
                o->attributes()->add(name, fill(value, {}, c.defaults));
        } else if (topic == nvserver::topic::GetHotSpotAttrCodes) {
            const Catalogue::PartClass& c = partClass(attribute(QStringLiteral("PartCode")));
            const Ptr<trelmo::IBOObject> o =
                response_->addObject(QStringLiteral("HotSpots"), c.id, QString());
            // The attributes are numbered from 1, so the first hot spot is "Attr1".
            for (int i = 0; i < c.hotSpots.size(); ++i)
                o->attributes()->add(QStringLiteral("Attr%1").arg(i + 1), c.hotSpots[i]);
        } else {
            throw Error(hr::InvalidArgument, QStringLiteral("Неизвестный запрос «%1».").arg(topic));
        }
    }

    std::shared_ptr<SharedState> state_;
    std::shared_ptr<const Catalogue> catalogue_;
    // Not owned: the model must outlive each server object. The fixture sees to that by deleting
    // its server before it resets the model.
    Model* model_;
    Ptr<trelmo::IBORequest> request_;
    Ptr<trelmo::IBOResponse> response_;
    bool lastFound_ = false;
};

} // namespace

DispatchPtr makeServerObject(std::shared_ptr<SharedState> state, std::shared_ptr<const Catalogue> catalogue,
                             Model* model) {
    return automation::make<ServerObject>(std::move(state), std::move(catalogue), model)
        ->as<automation::IDispatch>();
}

QString currentTopic(const DispatchPtr& serverObject) {
    // The gate calls this before the call itself runs, while the topic is still in the request;
    // after execution it would be empty. An object of another type gives an empty topic and not an
    // error.
    const auto* s = dynamic_cast<const ServerObject*>(serverObject.get());
    return s ? s->topic() : QString();
}

} // namespace partsfixture
