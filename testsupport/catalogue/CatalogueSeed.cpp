/*
 * Turns a JSON description of catalogue objects into live objects of an object space, and builds
 * test databases from it. Loading takes two passes: the first checks the entries against the model
 * and gathers a plan, the second finds or makes the objects and sets their values and links, so a
 * refused file has made no object. An entry may link only to keys listed above it, which lets the
 * second pass resolve a link at once. The designation helpers work afterwards on objects already
 * in the space and leave saving to the caller; CreateSeededCatalogue is the path that prepares the
 * structure, loads and saves.
 */
#include "testsupport/catalogue/CatalogueSeed.h"

#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {
// The seed is small; anything far larger is not a seed.
constexpr qsizetype MaxSeedBytes = 4 * 1024 * 1024;
// Bounds the plan apart from the byte size: short entries, under about 209 bytes each (4194304 /
// 20000), reach this limit first.
constexpr qsizetype MaxSeedObjects = 20000;

// Ends the load by throwing. Being [[noreturn]], it lets callers use a pointer straight after
// checking it, and lets valueOf end without a return.
[[noreturn]] void refuse(const QString& text) {
    throw std::runtime_error(QStringLiteral("Файл начальных данных отклонён: %1").arg(text).toStdString());
}

// The member's declared type picks the case and the JSON value has to match it. A mismatch, or a
// type without a case, leaves the switch and reaches the refusal at the end, so nothing is
// coerced: the text "5" for an Integer member is refused.
osys::Value valueOf(const osys::MemberInfo& member, const QJsonValue& v, const QString& where) {
    using osys::AttributeType;
    // Null is accepted for a member of any type. The empty value is still set on the object later,
    // so it overwrites what creation put there, unlike a member left out of the entry.
    if (v.isNull())
        return osys::Value();
    switch (member.type) {
    case AttributeType::Boolean:
        if (v.isBool())
            return osys::Value::boolean(v.toBool());
        break;
    case AttributeType::Integer:
        // JSON numbers arrive as double, so range and wholeness are tested before narrowing to
        // qint32: 5.0 passes, while 5.5 and 2147483648 are refused. The bound is symmetric, so
        // -2147483648 is refused too.
        if (v.isDouble() && std::abs(v.toDouble()) <= 2147483647.0 &&
            v.toDouble() == std::trunc(v.toDouble()))
            return osys::Value::integer(qint32(v.toDouble()));
        break;
    case AttributeType::Double:
        if (v.isDouble())
            return osys::Value::real(v.toDouble());
        break;
    case AttributeType::String:
        if (v.isString())
            return osys::Value::string(v.toString());
        break;
    case AttributeType::DateTime:
        if (v.isString())
            return osys::Value::fromText(AttributeType::DateTime, v.toString());
        break;
    case AttributeType::Blob:
        // A blob is written as text (the RTF of a description): its bytes are the text's, 7-bit only,
        // so that the file says exactly what is stored.
        if (v.isString()) {
            const QString text = v.toString();
            bool ascii = true;
            // Below 0x80 toLatin1 gives one byte of the same value for each character; a single
            // Cyrillic letter is enough to refuse the text instead of storing a substitute for it.
            for (const QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii)
                return osys::Value::blob(text.toLatin1());
        }
        break;
    }
    refuse(QStringLiteral("%1: значение члена «%2» неподходящего вида").arg(where, member.name));
}

// One checked entry, its names already resolved to the model's class and members. Links stay as
// keys because the objects they name do not exist until the second pass. The pointers belong to
// the model, which has to outlive the plan.
struct Planned {
    QString key;
    const osys::ClassInfo* cls = nullptr;
    // The attribute an object that the catalogue may have already is found by; null: always made.
    const osys::MemberInfo* findBy = nullptr;
    std::vector<std::pair<const osys::MemberInfo*, osys::Value>> values;
    std::vector<std::pair<const osys::MemberInfo*, QString>> links;
};

// The object of the class whose attribute holds the value; none when there is none.
osys::Object* findExisting(osys::ObjectSpace& space, const Planned& p) {
    // The checking pass made sure that the findBy member is among the values, so the loop does
    // fill this in. When several objects hold the value, the first in the extent's order is taken.
    osys::Value wanted;
    for (const auto& [member, value] : p.values)
        if (member == p.findBy)
            wanted = value;
    const osys::ObjectList& all = space.extent(p.cls);
    for (int i = 0; i < all.count(); ++i)
        if (all.at(i)->value(p.findBy->index) == wanted)
            return all.at(i);
    return nullptr;
}

// A link object is made by linking the two objects it joins; the pair's object is then found beside
// the role.
osys::Object* makeLinkObject(const Planned& p, const QHash<QString, osys::Object*>& made) {
    // The ends are sorted into the association's own order, whichever way the entry lists them.
    // Both slots get an object because the checking pass requires both ends and lets them name
    // only earlier entries.
    const osys::AssociationInfo* assoc = p.cls->linkOf;
    osys::Object* at[2] = {};
    for (const auto& [member, key] : p.links)
        for (int k = 0; k < 2; ++k)
            if (member == assoc->linkEndMember[k])
                at[k] = made.value(key);
    // The association may have a role member on one side only, so the pair is linked from a side
    // that has one: with no member on ends[0], from is 1 and x is the second object.
    const int from = assoc->ends[0].member ? 0 : 1;
    const osys::MemberInfo* role = assoc->ends[from].member;
    osys::Object* x = at[from];
    osys::Object* y = at[1 - from];
    // Adding only an absent partner keeps the pair single. For a pair linked already, the existing
    // link object is returned and takes the entry's values.
    if (!x->list(role->index).contains(y))
        x->links(role->index).add(y);
    // The role's list and its list of link objects run in parallel, so the partner's position in
    // the first is the link object's position in the second.
    return x->list(role->linkObjects->index).at(x->list(role->index).indexOf(y));
}
} // namespace

// Separate passes, because the hash gives its objects in no useful order and designations depend
// on patterns: those of the sortaments and of the technical conditions come first, then the
// typo-sizes take their designations, then the instances.
void CompleteSeededObjects(const QHash<QString, osys::Object*>& made) {
    for (osys::Object* o : made) {
        auto* sortament = dynamic_cast<TSortament*>(o);
        if (!sortament || sortament->isDeleted())
            continue;
        MakeDefaultDesignationPattern(sortament);
    }
    for (osys::Object* o : made)
        if (auto* conditions = dynamic_cast<TGOST_TU*>(o)) {
            EnsureDesignationPattern(conditions);
            MakeDefaultDesignationPattern(conditions);
        }
    for (osys::Object* o : made)
        if (auto* row = dynamic_cast<TTypoSizeValue*>(o); row && !row->isDeleted())
            row->EnsureValidDesignation();
    for (osys::Object* o : made)
        if (auto* instance = dynamic_cast<TSortamentEx*>(o); instance && !instance->isDeleted())
            instance->EnsureValidDesignation();
}

// The plan keeps the file's order, and classOfKey knows only the entries above the current one. A
// forward link, a link to itself or a cycle is therefore refused as an unknown key.
QHash<QString, osys::Object*> LoadCatalogueSeed(osys::ObjectSpace& space, const QByteArray& json) {
    if (json.size() > MaxSeedBytes)
        refuse(QStringLiteral("файл слишком велик"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A document that parses but has another shape, such as an array at the top, is refused here
    // too. An empty "objects" list passes and gives an empty result.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value(u"objects").isArray())
        refuse(QStringLiteral("ожидается объект JSON со списком «objects» (%1)").arg(error.errorString()));
    const QJsonArray objects = doc.object().value(u"objects").toArray();
    if (objects.size() > MaxSeedObjects)
        refuse(QStringLiteral("слишком много объектов"));

    // Everything is checked before the first object is made.
    const osys::Model& model = space.model();
    std::vector<Planned> plan;
    QHash<QString, const osys::ClassInfo*> classOfKey;
    for (const QJsonValue& item : objects) {
        // An item that is not a JSON object turns into an empty one here, so its key is empty and
        // the check below refuses it.
        const QJsonObject o = item.toObject();
        Planned p;
        p.key = o.value(u"key").toString();
        const QString className = o.value(u"class").toString();
        const QString where = QStringLiteral("объект «%1»").arg(p.key);
        if (p.key.isEmpty() || classOfKey.contains(p.key))
            refuse(QStringLiteral("%1: ключ пуст или повторяется").arg(where));
        p.cls = model.findClass(className);
        // Comparing the name again accepts the exact spelling only, however loosely the lookup may
        // match; members are checked in the same way below.
        if (!p.cls || p.cls->name != className)
            refuse(QStringLiteral("%1: неизвестный класс «%2»").arg(where, className));
        if (p.cls->abstract)
            refuse(QStringLiteral("%1: класс «%2» абстрактный").arg(where, className));
        // The value to search for is taken from the entry's own "values", hence the demand that
        // the member is listed there.
        if (o.contains(u"find")) {
            const QString findBy = o.value(u"find").toString();
            p.findBy = p.cls->findMember(findBy);
            if (!p.findBy || p.findBy->name != findBy || !p.findBy->isAttribute() || p.findBy->isDerived() ||
                !o.value(u"values").toObject().contains(findBy))
                refuse(QStringLiteral("%1: объект ищется по члену «%2», которого нет среди значений")
                           .arg(where, findBy));
        }
        const QJsonObject values = o.value(u"values").toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const osys::MemberInfo* m = p.cls->findMember(it.key());
            if (!m || m->name != it.key())
                refuse(QStringLiteral("%1: у класса «%2» нет члена «%3»").arg(where, className, it.key()));
            if (!m->isAttribute() || m->isDerived())
                refuse(QStringLiteral("%1: член «%2» не задаётся значением").arg(where, it.key()));
            p.values.emplace_back(m, valueOf(*m, it.value(), where));
        }
        const QJsonObject links = o.value(u"links").toObject();
        for (auto it = links.begin(); it != links.end(); ++it) {
            const osys::MemberInfo* m = p.cls->findMember(it.key());
            if (!m || m->name != it.key())
                refuse(QStringLiteral("%1: у класса «%2» нет члена «%3»").arg(where, className, it.key()));
            if (m->kind != osys::MemberKind::SingleLink || m->isDerived())
                refuse(QStringLiteral("%1: член «%2» не одиночная хранимая связь").arg(where, it.key()));
            // A target that is not a string becomes an empty key, which no accepted entry has, so
            // it is refused as unknown.
            const QString target = it.value().toString();
            const osys::ClassInfo* targetClass = classOfKey.value(target);
            if (!targetClass)
                refuse(QStringLiteral("%1: связь «%2» ведёт к неизвестному или ещё не описанному ключу «%3»")
                           .arg(where, it.key(), target));
            // An object of a derived class is a fit target, since isA is asked of the target's
            // class and not an exact match.
            if (!targetClass->isA(m->target))
                refuse(QStringLiteral("%1: связь «%2» ведёт к объекту неподходящего класса")
                           .arg(where, it.key()));
            p.links.emplace_back(m, target);
        }
        // A link object comes into being by joining its two ends, so both must be given; it is
        // located through them, which leaves no place for a search by attribute.
        if (const osys::AssociationInfo* assoc = p.cls->linkOf) {
            for (const osys::MemberInfo* end : assoc->linkEndMember)
                if (!links.contains(end->name))
                    refuse(QStringLiteral("%1: у объекта связи нет конца «%2»").arg(where, end->name));
            if (p.findBy)
                refuse(QStringLiteral("%1: объект связи не ищется").arg(where));
        }
        // Registered only after the entry's own links were checked; doing it earlier would let an
        // entry link to itself, and the second pass would then find no object for that key.
        classOfKey.insert(p.key, p.cls);
        plan.push_back(std::move(p));
    }

    // Each object is made by its class's own creation (space.create runs its completeCreate: the
    // sortament's first typo-size and pattern, the hashes, the object ids), then takes the seed's values.
    QHash<QString, osys::Object*> made;
    for (const Planned& p : plan) {
        osys::Object* o = p.findBy ? findExisting(space, p) : nullptr;
        // An entry with "find" that matches nothing is made like one without it. A found object is
        // updated in place, and members the entry does not mention keep their values.
        if (!o)
            o = p.cls->linkOf ? makeLinkObject(p, made) : space.create(p.cls);
        for (const auto& [member, value] : p.values)
            o->setValue(member->index, value);
        // The ends of a link object were fixed when the pair was joined, so only its other links
        // are set here. The lookup succeeds because targets stand earlier in the plan.
        for (const auto& [member, key] : p.links)
            if (member->linkPart != osys::LinkPart::LinkEnd)
                o->setLink(member->index, made.value(key));
        made.insert(p.key, o);
    }
    return made;
}

// Pairs without instances are skipped before the counter moves, so the documents are numbered
// without gaps: "ТУ 14-1-1", "ТУ 14-1-2". A pair's present conditions are not looked at, so a
// second call gives it new ones.
void GiveInstancesDesignations(osys::ObjectSpace& space) {
    const auto make = [&space](const char* cls) { return space.create(QString::fromUtf8(cls)); };
    int n = 0;
    for (TSortamentMaterial* pair : extentOf<TSortamentMaterial>(space)) {
        if (pair->GetSortamentEx().Count() == 0)
            continue;
        auto* document = static_cast<TGOST*>(make(TGOST::ClassName));
        document->SetName(QStringLiteral("ТУ 14-1-%1").arg(++n));
        auto* conditions = static_cast<TGOST_TU*>(make(TGOST_TU::ClassName));
        conditions->SetGost(document);
        // Creating the conditions has to supply a pattern that already holds a field, as the first
        // one is used below without a check.
        TDesignationPattern* pattern = conditions->GetDesignationPattern();
        // The new pattern's one field names the sortament; the typo-size follows it.
        TFieldDef* first = pattern->GetFieldDef()[0];
        first->SetFieldType(0);
        first->SetExpression(QStringLiteral("6"));
        auto* size = static_cast<TFieldDef*>(make(TFieldDef::ClassName));
        size->SetDesignationPattern(pattern);
        size->SetFieldType(0);
        size->SetExpression(QStringLiteral("13"));
        size->SetPrefix(QStringLiteral(" "));
        // Basing the second field on the first sets their order, and its prefix puts the space
        // between the two parts.
        size->SetBasedOn(first);
        size->SetAlignment(0);
        size->SetNumb(1);
        size->SetNativeNumb(1);
        // The conditions are attached last, when both fields are set up, so the pair does not meet
        // a half-built pattern.
        pair->SetGost_TU(conditions);
    }
}

// Follows the instance to its pair, the pair's conditions and their pattern without null checks,
// so all of these must exist beforehand. It then makes the definition, its item, the pattern's
// field and the instance's value.
TPropDefEnumItem* GiveInstanceADeliveryCategory(TSortamentEx* instance, TPropDefGroup* group,
                                                TFieldDef** made) {
    osys::ObjectSpace& space = instance->space();
    const auto make = [&space](const char* cls) { return space.create(QString::fromUtf8(cls)); };
    TDesignationPattern* pattern = instance->GetSortamentMaterial()->GetGost_TU()->GetDesignationPattern();
    auto* category = static_cast<TPropDef*>(make(TPropDef::ClassName));
    category->SetName(QStringLiteral("Категория поставки"));
    category->SetPropType(1);
    category->SetPartOf(group);
    auto* item = static_cast<TPropDefEnumItem*>(make(TPropDefEnumItem::ClassName));
    item->SetPropDef(category);
    item->SetItemValue(QStringLiteral("В"));
    // The field follows the last of the main line.
    const TFieldDefList line = pattern->GetLeftSequence();
    auto* field = static_cast<TFieldDef*>(make(TFieldDef::ClassName));
    field->SetDesignationPattern(pattern);
    field->SetFieldType(1);
    field->SetPropDef(category);
    field->SetPrefix(QStringLiteral(" "));
    // With an empty main line there is nothing to follow, and the field stays without a base.
    if (line.Count() > 0)
        field->SetBasedOn(line[line.Count() - 1]);
    field->SetAlignment(1);
    field->SetNumb(pattern->GetFieldDef().Count());
    field->SetNativeNumb(pattern->GetFieldDef().Count());
    // Field and value meet through the shared definition. The field belongs to the pattern, which
    // other instances of the pair use as well, but the value is given to this instance alone.
    auto* value = static_cast<TPropValue*>(make(TPropValue::ClassName));
    value->SetPropDef(category);
    value->SetPropHavingObject(instance);
    value->SetFormatType(5);
    value->SetEnumItem(item);
    if (made)
        *made = field;
    return item;
}

QByteArray CatalogueSeedFile() {
    QFile file(QStringLiteral(VD_SEED_FILE));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the catalogue seed file cannot be read");
    // Reads one byte past the limit, so an oversized file reaches LoadCatalogueSeed as too large
    // and is refused, not silently cut to a size that passes.
    return file.read(MaxSeedBytes + 1);
}

// The structure comes first, as saving needs its tables. Evaluator and persistence are connected
// before the load, so that they are there while objects are created. Both are declared after the
// space they refer to and so are destroyed before it.
void CreateSeededCatalogue(QSqlDatabase& connection) {
    CreateCurrentStructure(connection);
    osys::ObjectSpace space(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    osys::persist::Persistence persistence(space, connection);
    osys::ocl::Evaluator ocl(space);
    ConnectBusinessClasses(ocl, &persistence);
    LoadCatalogueSeed(space, CatalogueSeedFile());
    persistence.save();
}

QString CreateSeededFirebirdCatalogue(const QString& name) {
    return CreateSeededFirebirdCatalogue(FirebirdServer::fromEnvironment(), name);
}

QString CreateSeededFirebirdCatalogue(const FirebirdServer& server, const QString& name) {
    const QString path = createFirebirdDatabase(server, name);
    const QString making = name + QStringLiteral("_make");
    {
        // The connection has a name of its own, "demo_make" for a database "demo". The inner scope
        // ends the life of db before removeDatabase, which requires that no handle to the
        // connection is left.
        openFirebirdConnection(server, making, path);
        QSqlDatabase db = QSqlDatabase::database(making);
        CreateSeededCatalogue(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(making);
    return firebirdConnectionString(server, path);
}

QByteArray DemoAdditionsFile() {
    QFile file(QStringLiteral(VD_DEMO_ADDITIONS_FILE));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the demo catalogue's additions cannot be read");
    // Reads up to one byte over the limit, as for the seed, so that the loader can refuse an
    // oversized file.
    return file.read(MaxSeedBytes + 1);
}

} // namespace testsupport
