// The outside storage of the six classification classes: each handler reaches the object through
// its persistence adapter and the library through the engine. All of them do nothing while no
// routine is active.
#include "Client/base/PluginLoader.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/AnsiCodec.h"

#include <QDebug>
#include <QDir>
#include <QLocale>
#include <cmath>
#include <cstring>

using osys::PersistenceAdapter;

namespace {

// One spelling serves three uses: it picks the handler set in the outside storage, completes the
// name of the adapter interface, and is the class name passed to the library. The three have to
// agree, so a change here reaches all of them.
const QString kNode = QStringLiteral("ClassificationNode");
const QString kLeaf = QStringLiteral("ClassificationLeaf");
const QString kCategory = QStringLiteral("ExternalPropDefCategory");
const QString kPropDef = QStringLiteral("ExternalPropDef");
const QString kProp = QStringLiteral("ExternalProp");
const QString kEnum = QStringLiteral("ExternalEnum");
// Keys per internal-key statement, within every engine's limit of bound values.
constexpr int kKeysPerStatement = 500;

// Null while no engine exists. Code that has already got a non-null result from active() may use
// this without a check, because active() needs the engine to answer.
TClassificationEngine* engine() {
    return TClassificationEngine::Instance();
}

// The loaded library of the active routine; null when no routine is active.
const TClassificationEntryPoints* active() {
    // Asked afresh at the start of each operation. The result points into the library object, so a
    // handler that kept it would go on using the old library after the active routine changed.
    TClassificationEngine* e = engine();
    TClassificationLibrary* library = e ? e->ActiveLibrary() : nullptr;
    return library ? &library->entryPoints : nullptr;
}

// Narrows an adapter to the view of one class, for example "IPersistentClassificationLeaf" for a
// leaf. The result is never null: an adapter without that interface raises InvalidInterface, so
// callers use it unchecked.
std::shared_ptr<PersistenceAdapter> face(PersistenceAdapter& a, const QString& cls) {
    std::shared_ptr<PersistenceAdapter> q = a.queryInterface(QStringLiteral("IPersistent") + cls);
    if (!q)
        throw osys::Error(osys::ErrorCode::InvalidInterface,
                          QStringLiteral("%1 does not support IPersistent%2").arg(a.adapterClassName(), cls));
    return q;
}

// The stored extKey carries the routine code, which the library does not expect, so it is cut off
// before the text is encoded. The bytes are returned by value: calling constData() on the result
// is valid only within the same full expression, so longer use needs a named variable.
QByteArray libraryKeyOf(const PersistenceAdapter& a) {
    return ClassificationAnsi(TClassificationEngine::LibraryKey(a.getString(QStringLiteral("extKey"))));
}

// Null when the space has no persistence handler or one of another type; the callers test for that
// before using it.
osys::persist::Persistence* persistenceOf(osys::ObjectSpace& space) {
    return dynamic_cast<osys::persist::Persistence*>(space.persistenceHandler());
}

// The ids of the stored objects of the class with those qualified keys, in the keys' order; keys
// without a stored object are left out.
std::vector<qint32> idsOf(osys::ObjectSpace& space, const osys::ClassInfo* cls, const QStringList& keys) {
    std::vector<qint32> ids;
    osys::persist::Persistence* store = persistenceOf(space);
    TClassificationEngine* e = engine();
    if (!store || !cls || !e || keys.isEmpty())
        return ids;
    QHash<QString, qint32> found;
    // Works in batches: 1200 keys take three statements with 500, 500 and 200 keys, and the
    // answers gather in one hash.
    for (qsizetype i = 0; i < keys.size(); i += kKeysPerStatement) {
        // The keys travel to the statement through the engine, not as an argument: the
        // internalKeySql and internalKeyBinds handlers set up below read them from there. They
        // must therefore be in place before internalKeys is called.
        e->SetPendingKeys(keys.mid(i, kKeysPerStatement));
        found.insert(store->internalKeys(cls));
    }
    // With the list emptied, a key statement built outside this loop gets the condition "1=0" and
    // matches nothing, instead of asking for the last batch again.
    e->SetPendingKeys({});
    // Walks the caller's list, not the hash, whose order is arbitrary. A key that was not found
    // yields 0 and is skipped; a key listed twice gives its id twice.
    for (const QString& key : keys)
        if (const qint32 id = found.value(key); id > 0)
            ids.push_back(id);
    return ids;
}

// Links the member to the object of the library key; an empty key leaves it.
void linkByKey(PersistenceAdapter& q, const QString& member, const QString& libraryKey) {
    if (libraryKey.isEmpty())
        return;
    // The record holds the library's own key while stored rows hold the qualified one, so the
    // active routine's code is put in front before the lookup.
    const std::vector<qint32> ids =
        idsOf(q.contents()->space(), q.linkClass(member), {engine()->QualifiedKey(libraryKey)});
    // A key with no stored object leaves the member as it was; the link is not cleared.
    if (!ids.empty())
        q.setId(member, ids.front());
}

// A number as the library writes it: "," or "." as decimal separator, a Cyrillic "Е" as exponent;
// 0 for anything else, infinities and NaN included.
double readNumber(QString text) {
    text = text.trimmed();
    // Both cases of the Cyrillic letter are turned into the Latin one, since they look alike but
    // would not parse. Traced: " 1,5Е3 " is trimmed, becomes "1,5E3" here, then "1.5E3", and gives
    // 1500.
    text.replace(QChar(0x0415), QLatin1Char('E')).replace(QChar(0x0435), QLatin1Char('e'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // The parser can accept words for infinity and NaN, so success alone is not enough. Text such
    // as "1,234.5" has become "1.234.5" by now, fails to parse and gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

// Asks the library for the leaf's present class, designation and code, and overwrites all three
// members. The leaf's extKey must be set already, as the library finds the element by it. Shared
// by reading, creating and updating, so the three fill these members alike.
void refreshDesignation(const TClassificationEntryPoints& lib, PersistenceAdapter& leaf) {
    TClassificationLeafRec r{};
    lib.dllGetDesignationAndClassID(libraryKeyOf(leaf).constData(), &r);
    leaf.setString(QStringLiteral("extClassID"), ClassificationFieldText(r.classID));
    leaf.setString(QStringLiteral("designation"), ClassificationFieldText(r.designation));
    leaf.setString(QStringLiteral("code"), ClassificationFieldText(r.code));
}

// Fills a whole object from one library record. Records start zeroed, so a field the library does
// not fill reads as empty text or 0, and linkByKey then leaves the link alone. The buffers for key
// and class name are named variables because the library call needs them alive.
void readObject(const QString& cls, PersistenceAdapter& a) {
    const TClassificationEntryPoints* lib = active();
    if (!lib)
        return;
    std::shared_ptr<PersistenceAdapter> q = face(a, cls);
    const QByteArray key = libraryKeyOf(*q);
    const QByteArray name = ClassificationAnsi(cls);
    if (cls == kNode) {
        TClassificationNodeRec r{};
        lib->dllReadObject(name.constData(), key.constData(), &r);
        q->setString(QStringLiteral("name"), ClassificationFieldText(r.name));
        linkByKey(*q, QStringLiteral("partOfG"), ClassificationFieldText(r.parentKey));
    } else if (cls == kLeaf) {
        TClassificationLeafRec r{};
        lib->dllReadObject(name.constData(), key.constData(), &r);
        q->setString(QStringLiteral("code"), ClassificationFieldText(r.code));
        linkByKey(*q, QStringLiteral("partOfM"), ClassificationFieldText(r.parentKey));
        // Runs after the record has been read and sets the code a second time, so the code from
        // this call is the one that stays.
        refreshDesignation(*lib, *q);
    } else if (cls == kCategory) {
        TExternalPropDefCategoryRec r{};
        lib->dllReadObject(name.constData(), key.constData(), &r);
        q->setString(QStringLiteral("name"), ClassificationFieldText(r.name));
        q->setInteger(QStringLiteral("priority"), r.priority);
    } else if (cls == kPropDef) {
        TExternalPropDefRec r{};
        // Preset before the call, so a library that does not fill in the type leaves 2 instead of
        // the zeroed record's 0, which readers of this member treat as a number.
        r.propType = 2;
        lib->dllReadObject(name.constData(), key.constData(), &r);
        q->setString(QStringLiteral("name"), ClassificationFieldText(r.name));
        q->setInteger(QStringLiteral("options"), r.options);
        // Types from 4 upwards are stored as 2: a 7 becomes 2, while a 3 stays 3.
        q->setInteger(QStringLiteral("propType"), r.propType >= 4 ? 2 : r.propType);
        q->setString(QStringLiteral("code"), ClassificationFieldText(r.code));
        q->setInteger(QStringLiteral("priority"), r.priority);
        linkByKey(*q, QStringLiteral("category"), ClassificationFieldText(r.categoryKey));
    } else if (cls == kProp) {
        TExternalPropRec r{};
        lib->dllReadObject(name.constData(), key.constData(), &r);
        const QString value = ClassificationFieldText(r.value);
        q->setString(QStringLiteral("value"), value);
        linkByKey(*q, QStringLiteral("externalPropDef"), ClassificationFieldText(r.propDefKey));
        linkByKey(*q, QStringLiteral("classificationLeaf"), ClassificationFieldText(r.objectKey));
        linkByKey(*q, QStringLiteral("inhFrom"), ClassificationFieldText(r.inhFromKey));
        linkByKey(*q, QStringLiteral("enumValue"), ClassificationFieldText(r.enumKey));
        // The definition's type, asked of the library itself: the definition may not be in memory.
        TExternalPropDefRec def{};
        // The same preset as for a definition read on its own: without a definition key, or with a
        // type left unfilled, the value does not count as a number.
        def.propType = 2;
        if (r.propDefKey[0])
            lib->dllReadObject(ClassificationAnsi(kPropDef).constData(),
                               ClassificationAnsi(ClassificationFieldText(r.propDefKey)).constData(), &def);
        // Type 0 marks a numeric property. A value "12,5" is then kept as text in "value" and as
        // 12.5 in "numberOriginal"; for other types numberOriginal is not touched.
        if (def.propType == 0)
            q->setFloat(QStringLiteral("numberOriginal"), readNumber(value));
    } else if (cls == kEnum) {
        TExternalEnumRec r{};
        lib->dllReadObject(name.constData(), key.constData(), &r);
        q->setString(QStringLiteral("value"), ClassificationFieldText(r.value));
    }
}

// The list members the library serves by ReadMember; every other outside member comes with the
// whole object.
void readMember(const QString& cls, const QStringList& roles, PersistenceAdapter& a,
                const osys::MemberInfo& m) {
    const TClassificationEntryPoints* lib = active();
    if (!lib)
        return;
    // An empty role list lets any list member through. For a ClassificationNode, "partsG" goes on
    // to ReadMember, while "name", being no list, is answered by reading the whole object.
    if (!m.isMulti() || (!roles.isEmpty() && !roles.contains(m.name))) {
        readObject(cls, a);
        return;
    }
    std::shared_ptr<PersistenceAdapter> q = face(a, cls);
    const QByteArray key = libraryKeyOf(*q);
    const QByteArray name = ClassificationAnsi(cls), role = ClassificationAnsi(m.name);
    // The lambda captures local buffers by reference, which holds because the library reports its
    // keys synchronously, before CollectKeys returns.
    const QStringList keys = engine()->CollectKeys([&](TClassificationKeyRec* rec) {
        lib->dllReadMember(name.constData(), key.constData(), role.constData(), rec);
    });
    // The list takes the library's order. Keys it reports that have no stored object do not appear
    // in the member.
    q->setIds(m.name, idsOf(q->contents()->space(), q->linkClass(m.name), keys));
}

void createObject(const QString& cls, PersistenceAdapter& a) {
    const TClassificationEntryPoints* lib = active();
    if (!lib || !lib->dllCreateObject)
        return;
    std::shared_ptr<PersistenceAdapter> q = face(a, cls);
    // The parent hangs on a different member for a leaf than for a node. A root has no parent and
    // passes an empty key.
    const std::shared_ptr<PersistenceAdapter> parent =
        q->getLink(cls == kLeaf ? QStringLiteral("partOfM") : QStringLiteral("partOfG"));
    const QByteArray parentKey = parent ? libraryKeyOf(*parent) : QByteArray();
    // The library writes the new key here without being told the size, so the 256 bytes are part
    // of the agreement with it, as in the key fields of the records. The text is read up to that
    // size, terminated or not.
    char buffer[256] = {};
    lib->dllCreateObject(ClassificationAnsi(cls).constData(), parentKey.constData(), buffer);
    const QString newKey = ClassificationFieldText(buffer);
    // Must come before refreshDesignation, which takes the key from the leaf's extKey.
    q->setString(QStringLiteral("extKey"), engine()->QualifiedKey(newKey));
    // A leaf takes its designation from the library, whereas a node hands its own name over. The
    // new key goes back as received, since it carries no routine code yet.
    if (cls == kLeaf)
        refreshDesignation(*lib, *q);
    else if (lib->dllSetValue)
        lib->dllSetValue(ClassificationAnsi(cls).constData(), ClassificationAnsi(newKey).constData(),
                         ClassificationAnsi(q->getString(QStringLiteral("name"))).constData());
}

void updateObject(const QString& cls, PersistenceAdapter& a,
                  const std::vector<const osys::MemberInfo*>& changed) {
    const TClassificationEntryPoints* lib = active();
    if (!lib || !lib->dllSetValue)
        return;
    std::shared_ptr<PersistenceAdapter> q = face(a, cls);
    const QByteArray key = libraryKeyOf(*q);
    // For a node only the name is sent, and only when it is among the changed members; other
    // changes make no library call.
    if (cls == kNode) {
        for (const osys::MemberInfo* m : changed)
            if (m->name == QLatin1String("name"))
                lib->dllSetValue(ClassificationAnsi(cls).constData(), key.constData(),
                                 ClassificationAnsi(q->getString(QStringLiteral("name"))).constData());
        return;
    }
    // ExternalProp: a number goes as the text of its numeric value.
    QString value = q->getString(QStringLiteral("value"));
    const std::shared_ptr<PersistenceAdapter> def = q->getLink(QStringLiteral("externalPropDef"));
    // Fifteen significant digits drop the noise of binary fractions: 0.1 + 0.2 goes out as "0.3".
    // The decimal separator is a point whatever the locale. Without a linked definition the text
    // value is sent.
    if (def && def->getInteger(QStringLiteral("propType")) == 0)
        value = QString::number(q->getFloat(QStringLiteral("numberOriginal")), 'g', 15);
    lib->dllSetValue(ClassificationAnsi(cls).constData(), key.constData(),
                     ClassificationAnsi(value).constData());
    // Asked after the value has been handed over, so the leaf takes the designation that the
    // library gives with the new value in effect.
    if (const std::shared_ptr<PersistenceAdapter> leaf = q->getLink(QStringLiteral("classificationLeaf")))
        refreshDesignation(*lib, *leaf);
}

void deleteObject(const QString& cls, PersistenceAdapter& a) {
    const TClassificationEntryPoints* lib = active();
    if (!lib || !lib->dllDeleteObject)
        return;
    lib->dllDeleteObject(ClassificationAnsi(cls).constData(), libraryKeyOf(*face(a, cls)).constData());
}

} // namespace

void SetupClassificationPersistence(TClassificationDispatcher* dispatcher) {
    if (!dispatcher)
        return;
    const QString path = PluginFolder(QStringLiteral("Legacy_data"));
    dispatcher->SetPath(path);
    // Decided once, at set-up: a folder created later does not enable the dispatcher until this
    // runs again.
    dispatcher->SetEnabled(QDir(path).exists());
    osys::ExternalStorage* storage = dispatcher->bephed;
    if (!storage) {
        qWarning().noquote() << QStringLiteral("Classification dispatcher has no outside storage");
        return;
    }
    // The statement handlers keep this raw pointer, so the space has to outlive them.
    osys::ObjectSpace* space = &dispatcher->space();
    struct Kind {
        const QString& cls;
        bool members, keys, create, update, remove;
        QStringList roles; // empty: any list member
    };
    // The flags follow the order of Kind's fields. A leaf, for example, can read members, list its
    // keys, be created and be deleted, but its updates are not sent to the library.
    const Kind kinds[] = {
        {kNode, true, true, true, true, true, {QStringLiteral("partsG"), QStringLiteral("partsM")}},
        {kLeaf, true, true, true, false, true, {}},
        {kCategory, true, true, false, false, false, {}},
        {kPropDef,
         true,
         false,
         false,
         false,
         false,
         {QStringLiteral("externalProp"), QStringLiteral("externalEnum")}},
        {kProp, false, false, false, true, false, {}},
        {kEnum, false, false, false, false, false, {}},
    };
    for (const Kind& k : kinds) {
        const QString cls = k.cls;
        osys::ExternalHandlers& h = storage->handlers(cls);
        // Builds the text of the key lookup; the values come from internalKeyBinds, and the binds
        // filled here are discarded. Both read the same pending keys, so these must not change
        // between the two calls. Two keys end the text with "EXTKEY IN (?, ?)". Without a store or
        // a known class the table name falls back to the class name in capitals.
        h.internalKeySql = [space, cls] {
            QVariantList binds;
            const TClassificationEngine* e = engine();
            const QString condition =
                TClassificationEngine::KeyCondition(e ? e->PendingKeys() : QStringList(), binds);
            osys::persist::Persistence* store = persistenceOf(*space);
            const osys::ClassInfo* info = space->model().findClass(cls);
            const QString table =
                store && info ? store->mapping().table(store->mapping().of(info)->table).name : cls.toUpper();
            return QStringLiteral("SELECT BOLD_ID, EXTKEY FROM %1 WHERE %2").arg(table, condition);
        };
        h.internalKeyBinds = [] {
            QVariantList binds;
            const TClassificationEngine* e = engine();
            TClassificationEngine::KeyCondition(e ? e->PendingKeys() : QStringList(), binds);
            return binds;
        };
        // The class name is passed as null, so the library has only the key to go by. Without an
        // active routine the answer is false.
        h.exists = [](const QString& key) {
            const TClassificationEntryPoints* lib = active();
            return lib &&
                   lib->dllExistsObject(
                       nullptr, ClassificationAnsi(TClassificationEngine::LibraryKey(key)).constData()) != 0;
        };
        h.readObject = [cls](PersistenceAdapter& a) { readObject(cls, a); };
        if (k.members) {
            const QStringList roles = k.roles;
            h.readMember = [cls, roles](PersistenceAdapter& a, const osys::MemberInfo& m) {
                readMember(cls, roles, a, m);
            };
        } else {
            // Cleared explicitly, so no member handler set earlier stays in force for ExternalProp
            // and ExternalEnum.
            h.readMember = {};
        }
        if (k.keys)
            h.keyList = [cls] {
                const TClassificationEntryPoints* lib = active();
                if (!lib)
                    return QStringList();
                const QByteArray name = ClassificationAnsi(cls);
                return engine()->CollectKeys(
                    [&](TClassificationKeyRec* rec) { lib->dllGetKeyList(name.constData(), rec); });
            };
        if (k.create)
            h.createObject = [cls](PersistenceAdapter& a) { createObject(cls, a); };
        // Nodes and properties send their changes to the library. Leaves and property definitions
        // get a handler that does nothing, so a change to them ends without a library call.
        if (k.update)
            h.updateObject = [cls](PersistenceAdapter& a,
                                   const std::vector<const osys::MemberInfo*>& changed) {
                updateObject(cls, a, changed);
            };
        else if (cls == kLeaf || cls == kPropDef)
            h.updateObject = [](PersistenceAdapter&, const std::vector<const osys::MemberInfo*>&) {};
        // Deleting a node or a leaf is passed on to the library. ExternalProp gets an empty
        // handler, and the remaining classes have none set here.
        if (k.remove)
            h.deleteObject = [cls](PersistenceAdapter& a) { deleteObject(cls, a); };
        else if (cls == kProp)
            h.deleteObject = [](PersistenceAdapter&) {};
    }
}

namespace {
// Tells the object system that the rows of these objects of the class changed outside it.
void rereadObjects(osys::persist::Persistence& store, const osys::ClassInfo* cls,
                   const std::vector<qint32>& ids) {
    const osys::persist::Mapping& map = store.mapping();
    // The object system is told by table name and ids, so the class is first resolved through the
    // mapping.
    store.directWrite(map.table(map.of(cls)->table).name, ids);
}
} // namespace

void ReloadClassificationElement(osys::Object* element) {
    if (!element || element->id() <= 0)
        return;
    osys::persist::Persistence* store = persistenceOf(element->space());
    if (!store)
        return;
    // Checked before anything is announced as changed, so the error leaves the element and its
    // edits as they were.
    if (element->isDirty())
        throw osys::Error(
            osys::ErrorCode::NotMutable,
            QStringLiteral("%1 %2 has unsaved changes")
                .arg(element->classInfo()->name, element->getString(TClassificationElement::M_extKey)));
    rereadObjects(*store, element->classInfo(), {element->id()});
    // The row alone brings back nothing the library holds: one of its members is asked for again,
    // which reads the whole element from the library.
    for (const osys::MemberInfo* m : element->classInfo()->members)
        if (m->external && m->isAttribute() && !m->isDerived()) {
            store->fetchMember(element, m->index);
            // One attribute is enough, because readObject fills the element's outside attributes
            // from a single record; going on would repeat the same library call.
            break;
        }
}

void ReloadClassificationTree(osys::ObjectSpace& space) {
    osys::persist::Persistence* store = persistenceOf(space);
    const osys::ClassInfo* cls = space.model().findClass(QString::fromUtf8(TClassificationNode::ClassName));
    if (!store || !cls)
        return;
    std::vector<qint32> ids;
    std::vector<TClassificationNode*> todo;
    for (osys::Object* o : space.extent(cls))
        if (auto* node = osys::codeCast<TClassificationNode>(o); node && !node->GetPartOfG())
            todo.push_back(node);
    // Walks down from the roots with a list of its own instead of recursion, so the depth of the
    // tree does not weigh on the call stack. Children come through GetPartsG, which may itself ask
    // the library.
    while (!todo.empty()) {
        TClassificationNode* node = todo.back();
        todo.pop_back();
        // A single changed node stops the whole reload. As nothing has been announced yet, the
        // tree is then left as it was, not half renewed.
        if (node->isDirty())
            throw osys::Error(
                osys::ErrorCode::NotMutable,
                QStringLiteral("ClassificationNode %1 has unsaved changes").arg(node->GetExtKey()));
        ids.push_back(node->id());
        for (TClassificationNode* child : node->GetPartsG())
            todo.push_back(child);
    }
    // One call for the whole tree, made after all the nodes reached have passed the check above.
    rereadObjects(*store, cls, ids);
}
