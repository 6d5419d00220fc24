/*
 * Reads JSON descriptions of a business model and builds one Model from them. addFile and addJson
 * check the form of a document and collect its classes and associations as pending declarations
 * that refer to each other by name. build resolves the names once the documents are in, so a class
 * may be used before it is declared. Its steps lean on each other: inheritance, persistence,
 * associations, role members, numbering, slots, then the handover to the Model and the checksum. A
 * breach found on the way throws ModelError with its place.
 */
#include "platform/objectsystem/model/ModelLoader.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

namespace osys {

QString modelErrorCodeName(ModelErrorCode code) {
    switch (code) {
    case ModelErrorCode::FileUnreadable:
        return "FileUnreadable";
    case ModelErrorCode::InvalidJson:
        return "InvalidJson";
    case ModelErrorCode::UnknownKey:
        return "UnknownKey";
    case ModelErrorCode::MissingValue:
        return "MissingValue";
    case ModelErrorCode::InvalidValue:
        return "InvalidValue";
    case ModelErrorCode::ModelNameMismatch:
        return "ModelNameMismatch";
    case ModelErrorCode::DuplicateClass:
        return "DuplicateClass";
    case ModelErrorCode::UnknownClass:
        return "UnknownClass";
    case ModelErrorCode::CyclicInheritance:
        return "CyclicInheritance";
    case ModelErrorCode::NoRootClass:
        return "NoRootClass";
    case ModelErrorCode::SeveralRootClasses:
        return "SeveralRootClasses";
    case ModelErrorCode::UnknownAttributeType:
        return "UnknownAttributeType";
    case ModelErrorCode::DuplicateMember:
        return "DuplicateMember";
    case ModelErrorCode::DuplicateAssociation:
        return "DuplicateAssociation";
    case ModelErrorCode::InvalidLinkClass:
        return "InvalidLinkClass";
    case ModelErrorCode::InvalidDerivation:
        return "InvalidDerivation";
    case ModelErrorCode::PersistenceConflict:
        return "PersistenceConflict";
    case ModelErrorCode::InvalidComposite:
        return "InvalidComposite";
    case ModelErrorCode::OneToOneStoredTwice:
        return "OneToOneStoredTwice";
    }
    // Reached just for a value that has no case above.
    return "Unknown";
}

// The loader's pending declarations and the description's nodes they keep have a named namespace
// of this file, not an anonymous one: ModelLoader::Impl holds them, and a member of a class with
// linkage should have a type with linkage, or gcc warns where units share a batch. The functions
// stay file-local.
namespace model_loading {

// Being noreturn, it lets functions such as Node::choice end in a call of it without returning a
// value.
[[noreturn]] static void fail(ModelErrorCode code, const QString& where, const QString& what) {
    throw ModelError(code, where + ": " + what);
}

// One JSON object of the description, with the place it came from for messages.
class Node {
public:
    Node(QJsonObject obj, QString where) : obj_(std::move(obj)), where_(std::move(where)) {}

    const QString& where() const { return where_; }
    const QJsonObject& json() const { return obj_; }

    // An unlisted key is an error, so a misspelled optional key fails instead of quietly leaving
    // its default in force.
    void allowKeys(std::initializer_list<const char*> keys) const {
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == QLatin1String(k);
            if (!known)
                fail(ModelErrorCode::UnknownKey, where_, QString("unknown key \"%1\"").arg(it.key()));
        }
    }
    bool has(const char* key) const { return obj_.contains(QLatin1String(key)); }

    // A missing key and a JSON null both give the default; a number or another non-text value
    // fails rather than being converted.
    QString text(const char* key, const QString& def = {}) const {
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isString())
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be a text").arg(key));
        return v.toString();
    }
    // A text of blanks alone counts as missing, and the result comes back trimmed.
    QString required(const char* key) const {
        const QString s = text(key).trimmed();
        if (s.isEmpty())
            fail(ModelErrorCode::MissingValue, where_, QString("\"%1\" is missing").arg(key));
        return s;
    }
    bool flag(const char* key, bool def) const {
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isBool())
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be true or false").arg(key));
        return v.toBool();
    }
    int integer(const char* key, int def) const {
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        // For a value that is no number the 0.5 is a mere filler, since isDouble refuses it below.
        // A fraction fails the last test: 2.5 becomes 2 as qint64, and 2 differs from 2.5, while
        // 3.0 passes.
        const double d = v.toDouble(0.5);
        // The range first: converting a number outside it (1e99) to an integer is undefined.
        if (!v.isDouble() || !(d >= -2147483648.0 && d <= 2147483647.0) || d != double(qint64(d)))
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be a whole number").arg(key));
        return int(d);
    }
    // One of the given keywords (ignoring case); returns its position.
    int choice(const char* key, const QStringList& words, int def) const {
        // Callers cast the returned position to an enum, so the order of the words must match the
        // enum's declaration: with own, parent, children the word "parent" gives 1, which is
        // TableMapping::Parent. An empty text counts as not given.
        const QString s = text(key);
        if (s.isEmpty())
            return def;
        for (int i = 0; i < words.size(); ++i)
            if (s.compare(words[i], Qt::CaseInsensitive) == 0)
                return i;
        fail(ModelErrorCode::InvalidValue, where_,
             QString("\"%1\" must be one of %2, not \"%3\"").arg(key, words.join(", "), s));
    }
    // Each object of the list becomes a Node whose place extends this one's, so a message names
    // the whole way down to the fault. A missing list is an empty one.
    std::vector<Node> list(const char* key, const QString& what) const {
        std::vector<Node> out;
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return out;
        if (!v.isArray())
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be a list").arg(key));
        const QJsonArray arr = v.toArray();
        for (int i = 0; i < arr.size(); ++i) {
            if (!arr[i].isObject())
                fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must hold objects").arg(key));
            const QJsonObject o = arr[i].toObject();
            // Ends of associations have a role instead of a name. An entry with neither is called
            // by its position counted from 1, so the second one is "#2".
            const QString name = o.value("name").toString(o.value("role").toString());
            out.emplace_back(o, where_ + ", " + what + " " +
                                    (name.isEmpty() ? QString("#%1").arg(i + 1) : "'" + name + "'"));
        }
        return out;
    }
    // Blank entries fail instead of being skipped, and the others are trimmed.
    QStringList texts(const char* key) const {
        QStringList out;
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return out;
        if (!v.isArray())
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be a list of texts").arg(key));
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString() || e.toString().trimmed().isEmpty())
                fail(ModelErrorCode::InvalidValue, where_,
                     QString("\"%1\" must be a list of texts").arg(key));
            out << e.toString().trimmed();
        }
        return out;
    }
    // Unlike an empty object, a missing key or a null gives no Node, so callers can tell "not
    // stated" from "stated without content".
    std::optional<Node> child(const char* key) const {
        const QJsonValue v = obj_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isObject())
            fail(ModelErrorCode::InvalidValue, where_, QString("\"%1\" must be an object").arg(key));
        return Node(v.toObject(), where_ + ", " + key);
    }

private:
    QJsonObject obj_;
    QString where_;
};

// Folds the model's spellings into the six stored types, so Currency and Float both become Double.
// The caller keeps the spelling in typeName, which MemberInfo::textWidth needs to tell a Text from
// other strings.
static bool parseAttributeType(const QString& s, AttributeType& type) {
    static const struct {
        const char* name;
        AttributeType type;
    } types[] = {
        {"Boolean", AttributeType::Boolean},   {"Integer", AttributeType::Integer},
        {"SmallInt", AttributeType::Integer},  {"Double", AttributeType::Double},
        {"Float", AttributeType::Double},      {"Currency", AttributeType::Double},
        {"String", AttributeType::String},     {"ShortString", AttributeType::String},
        {"Text", AttributeType::String},       {"Blob", AttributeType::Blob},
        {"DateTime", AttributeType::DateTime}, {"Date", AttributeType::DateTime},
        {"Time", AttributeType::DateTime},
    };
    for (const auto& t : types)
        if (s.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            type = t.type;
            return true;
        }
    return false;
}

// Checks the initial value while loading, so that a bad one is reported with its place in the
// description. An empty text is no Integer, Double, Boolean or DateTime and fails for them; String
// and Blob take whatever is given.
static bool initialParses(AttributeType type, const QString& text) {
    bool ok = true;
    switch (type) {
    case AttributeType::Boolean:
        return QStringList{"true", "false", "0", "1"}.contains(text, Qt::CaseInsensitive);
    case AttributeType::Integer:
        text.trimmed().toInt(&ok);
        return ok;
    case AttributeType::Double:
        text.trimmed().toDouble(&ok);
        return ok;
    case AttributeType::DateTime:
        return QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs).isValid();
    case AttributeType::String:
    case AttributeType::Blob:
        return true;
    }
    return false;
}

// "0..1", "1", "0..*", "*", "1..3": lower and upper (-1 for unbounded).
static bool parseMultiplicity(const QString& s, int& lower, int& upper) {
    // Reads one side of the range. A star becomes -1, and a negative number is refused so that it
    // cannot pass for unbounded.
    auto bound = [](const QString& t, int& v) {
        if (t.trimmed() == "*") {
            v = -1;
            return true;
        }
        bool ok = false;
        v = t.trimmed().toInt(&ok);
        return ok && v >= 0;
    };
    const int dots = s.indexOf("..");
    // A single bound sets both: "1" gives 1..1 and "3" gives 3..3, but "*" gives 0 to unbounded.
    // "0" is refused, since such an end could hold nothing.
    if (dots < 0) {
        if (!bound(s, upper))
            return false;
        lower = upper < 0 ? 0 : upper;
        return upper != 0;
    }
    // The lower bound must be a number, so "*..3" fails here.
    if (!bound(s.left(dots), lower) || lower < 0 || !bound(s.mid(dots + 2), upper))
        return false;
    // "0..*" passes through the first test with upper -1; "0..0" and "3..2" fail the second.
    return upper < 0 || (upper >= 1 && upper >= lower);
}

// FNV-1a over the bytes, with the product wrapping at 32 bits. It takes no seed, unlike qHash, so
// the same model gives the same checksum in each run of the program.
static quint32 fnv1a(const QByteArray& bytes) {
    quint32 h = 2166136261u;
    for (char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the result between platforms.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

// An attribute indexed in the tables of some classes only, named before they are known.
struct PendingIndex {
    // Points into the attributes of the same PendingClass. The member is held by a unique_ptr, so
    // the pointer survives the moves of its owner.
    MemberInfo* member = nullptr;
    QStringList classes;
    QString where;
};

// A class as declared, its base still a name. The ClassInfo made here is the very one the Model
// ends up owning: only the unique_ptr moves, so pointers taken to it during build stay good in the
// finished model.
struct PendingClass {
    std::unique_ptr<ClassInfo> info;
    QString baseName;
    std::vector<std::unique_ptr<MemberInfo>> attributes;
    std::vector<PendingIndex> indexes;
    QString where;
    // Kept apart from ClassInfo::persistent because "inherit" can be settled only when the base
    // class is known.
    int persistenceChoice = -1; // -1 inherit, 0 persistent, 1 transient
};

struct PendingEnd {
    QString role;
    QString on;
    int lower = 0;
    int upper = 1;
    bool navigable = true;
    bool ordered = false;
    Aggregation aggregation = Aggregation::None;
    DeleteAction deleteAction = DeleteAction::Allow;
    bool embed = true;
    bool external = false;
    QString column;
    QString linkRole;
    // Left unparsed until build, for it is parsed straight into the MemberInfo of the role, which
    // is made there.
    std::optional<Node> derivation;
    QString where;
};

// An association as declared, with the classes of its ends and its link class still names that
// build looks up.
struct PendingAssociation {
    std::unique_ptr<AssociationInfo> info;
    QString linkClassName;
    int persistenceChoice = -1;
    PendingEnd ends[2];
    QString where;
};

} // namespace model_loading

using namespace model_loading;

struct ModelLoader::Impl {
    QString modelName;
    // The document that gave modelName, quoted when a later one disagrees.
    QString modelNameSource;
    // Gives the message a place when the documents hold no class at all.
    QString firstSource;
    std::vector<PendingClass> classes;
    std::vector<PendingAssociation> associations;

    void addDocument(const QJsonObject& doc, const QString& source);
    void parseDerivation(const Node& node, MemberInfo& m, bool attribute);
    std::shared_ptr<const Model> build();
};

ModelLoader::ModelLoader() : d(std::make_unique<Impl>()) {}
ModelLoader::~ModelLoader() = default;

void ModelLoader::addFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(ModelErrorCode::FileUnreadable, path, f.errorString());
    addJson(f.readAll(), path);
}

// May be called repeatedly before build; the declarations of the documents add up.
void ModelLoader::addJson(const QByteArray& json, const QString& sourceName) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        fail(ModelErrorCode::InvalidJson, sourceName,
             QString("%1 at offset %2").arg(err.errorString()).arg(err.offset));
    // An array is valid JSON too, but has no keys to read.
    if (!doc.isObject())
        fail(ModelErrorCode::InvalidJson, sourceName, "the file must hold one JSON object");
    d->addDocument(doc.object(), sourceName);
}

std::shared_ptr<const Model> ModelLoader::build() {
    return d->build();
}

// Uses a loader of its own for the one model, so nothing collected elsewhere mixes in.
std::shared_ptr<const Model> ModelLoader::loadFiles(const QStringList& paths) {
    ModelLoader loader;
    for (const QString& p : paths)
        loader.addFile(p);
    return loader.build();
}

std::shared_ptr<const Model> ModelLoader::loadJson(const QByteArray& json, const QString& sourceName) {
    ModelLoader loader;
    loader.addJson(json, sourceName);
    return loader.build();
}

// Fills m.derivation from a "derived" object. For an attribute, m.type must be set beforehand,
// because the flag case tests it. With attribute false (an association end) only the kinds ocl and
// code without a write-back are accepted.
void ModelLoader::Impl::parseDerivation(const Node& node, MemberInfo& m, bool attribute) {
    node.allowKeys(
        {"kind", "expression", "pending", "subscribes", "reverse", "word", "mask", "inverted", "readOnly"});
    Derivation& der = m.derivation;
    // A missing kind gives -1 and ends in the default case, which reports it.
    const int kind = node.choice("kind", {"ocl", "code", "flag", "held"}, -1);
    // Refuses keys that are known but belong to another kind, which allowKeys lets through: a
    // "mask" beside an OCL expression, for example.
    auto only = [&](std::initializer_list<const char*> keys) {
        for (const char* k :
             {"expression", "pending", "subscribes", "reverse", "word", "mask", "inverted", "readOnly"}) {
            bool allowed = false;
            for (const char* a : keys)
                allowed = allowed || qstrcmp(a, k) == 0;
            if (!allowed && node.has(k))
                fail(ModelErrorCode::InvalidDerivation, node.where(),
                     QString("\"%1\" does not belong to this kind of derivation").arg(k));
        }
    };
    switch (kind) {
    case 0:
        only({"expression", "pending"});
        der.kind = DerivationKind::Ocl;
        der.expression = node.text("expression").trimmed();
        der.pending = node.flag("pending", false);
        // A pending text is stated explicitly, so a forgotten expression still fails here.
        if (der.pending && node.has("expression"))
            fail(ModelErrorCode::InvalidDerivation, node.where(),
                 "a pending OCL derivation has no expression yet");
        if (!der.pending && der.expression.isEmpty())
            fail(ModelErrorCode::InvalidDerivation, node.where(), "an OCL derivation needs an expression");
        break;
    case 1:
        only({"subscribes", "reverse", "pending"});
        der.kind = DerivationKind::Code;
        der.pending = node.flag("pending", false);
        der.subscribes = node.texts("subscribes");
        for (const QString& path : der.subscribes) {
            // "partOf.path" becomes the steps partOf and path. A doubled or trailing dot leaves an
            // empty step, which fails. The steps are trimmed one by one, so blanks around a dot do
            // no harm.
            QStringList steps = path.split('.');
            for (QString& s : steps) {
                s = s.trimmed();
                if (s.isEmpty())
                    fail(ModelErrorCode::InvalidDerivation, node.where(),
                         QString("malformed subscription path \"%1\"").arg(path));
            }
            der.paths.push_back(steps);
        }
        der.reverse = node.flag("reverse", false);
        if (der.reverse && !attribute)
            fail(ModelErrorCode::InvalidDerivation, node.where(), "association ends have no write-back");
        break;
    case 2:
        only({"word", "mask", "inverted", "readOnly"});
        if (!attribute || (m.type != AttributeType::Boolean && m.type != AttributeType::Integer))
            fail(ModelErrorCode::InvalidDerivation, node.where(),
                 "only Boolean and Integer attributes can be flags");
        der.kind = DerivationKind::Flag;
        // Only a name at this point. build finds the member and fills wordMember when the class's
        // members are numbered.
        der.flag.word = node.required("word");
        // The number is read as a signed 32-bit one, so the top bit has to be written as
        // -2147483648; 2147483648 is out of range. A missing mask reads as 0 and is refused below.
        der.flag.mask = node.integer("mask", 0);
        der.flag.inverted = node.flag("inverted", false);
        der.flag.readOnly = node.flag("readOnly", false);
        if (der.flag.mask == 0)
            fail(ModelErrorCode::InvalidDerivation, node.where(), "a flag needs a non-zero mask");
        // Inversion turns "bit set" into false, which has no meaning for a field that yields a
        // number.
        if (der.flag.inverted && m.type != AttributeType::Boolean)
            fail(ModelErrorCode::InvalidDerivation, node.where(), "only Boolean flags can be inverted");
        break;
    case 3:
        only({});
        if (!attribute)
            fail(ModelErrorCode::InvalidDerivation, node.where(), "association ends cannot be held");
        der.kind = DerivationKind::Held;
        break;
    default:
        fail(ModelErrorCode::InvalidDerivation, node.where(), "a derivation needs a \"kind\"");
    }
}

// Checks one document and appends its declarations to the pending lists. Names of other classes
// are only recorded, since a later document may declare them. Entries are appended as they are
// read, so after a throw those before the bad one remain in the loader.
void ModelLoader::Impl::addDocument(const QJsonObject& doc, const QString& source) {
    const Node root(doc, source);
    if (firstSource.isEmpty())
        firstSource = source;
    root.allowKeys({"model", "classes", "associations"});
    const QString name = root.text("model").trimmed();
    // A document may leave the model's name out. The first one that gives it decides the spelling,
    // and later ones must agree with it, ignoring case.
    if (!name.isEmpty()) {
        if (!modelName.isEmpty() && name.compare(modelName, Qt::CaseInsensitive) != 0)
            fail(ModelErrorCode::ModelNameMismatch, source,
                 QString("model \"%1\" differs from \"%2\" of %3").arg(name, modelName, modelNameSource));
        if (modelName.isEmpty()) {
            modelName = name;
            modelNameSource = source;
        }
    }

    for (const Node& c : root.list("classes", "class")) {
        c.allowKeys({"name", "base", "abstract", "persistence", "namespace", "table", "tableMapping",
                     "typeCode", "storage", "attributes"});
        PendingClass pc;
        pc.where = c.where();
        pc.info = std::make_unique<ClassInfo>();
        // The reference stays good when pc is moved into the list below, as the ClassInfo itself
        // lies on the heap.
        ClassInfo& ci = *pc.info;
        ci.name = c.required("name");
        pc.baseName = c.text("base").trimmed();
        ci.abstract = c.flag("abstract", false);
        // -1 records that nothing was stated, which build takes as "like the base class".
        pc.persistenceChoice = c.choice("persistence", {"persistent", "transient"}, -1);
        ci.nameSpace = c.text("namespace").trimmed();
        ci.table = c.text("table").trimmed();
        ci.tableMapping = TableMapping(c.choice("tableMapping", {"own", "parent", "children"}, 0));
        ci.typeCode = c.integer("typeCode", -1);
        ci.partiallyExternal = c.choice("storage", {"internal", "partiallyExternal"}, 0) == 1;
        for (const Node& a : c.list("attributes", "attribute")) {
            a.allowKeys({"name", "type", "length", "allowNull", "persistence", "initial", "column",
                         "external", "indexed", "derived"});
            auto m = std::make_unique<MemberInfo>();
            m->name = a.required("name");
            m->typeName = a.required("type");
            if (!parseAttributeType(m->typeName, m->type))
                fail(ModelErrorCode::UnknownAttributeType, a.where(),
                     QString("unknown attribute type \"%1\"").arg(m->typeName));
            // A string without a length gets 255, other types 0. An explicit -1 means unbounded,
            // so smaller numbers are refused.
            m->length = a.integer("length", m->type == AttributeType::String ? 255 : 0);
            if (m->length < -1)
                fail(ModelErrorCode::InvalidValue, a.where(), "\"length\" must be -1 or more");
            m->allowNull = a.flag("allowNull", false);
            // A list names the classes in whose tables the column is indexed, and these can be
            // looked up only in build. A plain true or false goes for every table and is settled
            // here.
            if (a.json().value("indexed").isArray())
                pc.indexes.push_back({m.get(), a.texts("indexed"), a.where()});
            else
                m->indexed = a.flag("indexed", false);
            m->persistent = a.choice("persistence", {"persistent", "transient"}, 0) == 0;
            // Kept beside the text so that an empty string given as the initial value of a String
            // differs from none given.
            m->hasInitial = a.has("initial");
            m->initial = a.text("initial");
            if (m->hasInitial && !initialParses(m->type, m->initial))
                fail(ModelErrorCode::InvalidValue, a.where(),
                     QString("initial value \"%1\" is no %2").arg(m->initial, attributeTypeName(m->type)));
            m->column = a.text("column").trimmed();
            m->external = a.flag("external", false);
            if (auto der = a.child("derived")) {
                parseDerivation(*der, *m, true);
                // A derived attribute is computed, so it is not stored even if its persistence
                // says "persistent", the default.
                m->persistent = false;
            }
            pc.attributes.push_back(std::move(m));
        }
        classes.push_back(std::move(pc));
    }

    for (const Node& a : root.list("associations", "association")) {
        a.allowKeys({"name", "namespace", "persistence", "derived", "linkClass", "ends"});
        PendingAssociation pa;
        pa.where = a.where();
        pa.info = std::make_unique<AssociationInfo>();
        AssociationInfo& ai = *pa.info;
        ai.name = a.required("name");
        ai.nameSpace = a.text("namespace").trimmed();
        // An association "Owns" in the namespace "shop" gets the key "shop::Owns", so another
        // "Owns" in a second namespace does not clash with it.
        ai.key = ai.nameSpace.isEmpty() ? ai.name : ai.nameSpace + "::" + ai.name;
        pa.persistenceChoice = a.choice("persistence", {"persistent", "transient"}, -1);
        ai.derived = a.flag("derived", false);
        pa.linkClassName = a.text("linkClass").trimmed();
        const std::vector<Node> ends = a.list("ends", "end");
        if (ends.size() != 2)
            fail(ModelErrorCode::InvalidValue, a.where(), "an association has exactly two ends");
        for (int k = 0; k < 2; ++k) {
            const Node& e = ends[size_t(k)];
            e.allowKeys({"role", "on", "multiplicity", "navigable", "ordered", "aggregation", "deleteAction",
                         "embed", "column", "linkRole", "derived", "external"});
            PendingEnd& pe = pa.ends[k];
            pe.where = e.where();
            pe.role = e.required("role");
            pe.on = e.required("on");
            // An end without a multiplicity holds at most one object.
            const QString mult = e.text("multiplicity", "0..1");
            if (!parseMultiplicity(mult, pe.lower, pe.upper))
                fail(ModelErrorCode::InvalidValue, e.where(),
                     QString("malformed multiplicity \"%1\"").arg(mult));
            pe.navigable = e.flag("navigable", true);
            pe.ordered = e.flag("ordered", false);
            pe.aggregation = Aggregation(e.choice("aggregation", {"none", "aggregate", "composite"}, 0));
            pe.deleteAction = DeleteAction(e.choice("deleteAction", {"allow", "cascade"}, 0));
            // Embedding is the default, so a persistent one-to-one association has to switch it
            // off on one end; build checks this.
            pe.embed = e.flag("embed", true);
            pe.external = e.flag("external", false);
            pe.column = e.text("column").trimmed();
            pe.linkRole = e.text("linkRole").trimmed();
            pe.derivation = e.child("derived");
        }
        associations.push_back(std::move(pa));
    }
}

// Resolves the pending declarations and moves them into a new Model. It throws at the first
// breach, so a caller gets a complete model or none. The model is filled through a mutable pointer
// and handed out as const.
std::shared_ptr<const Model> ModelLoader::Impl::build() {
    auto model = std::shared_ptr<Model>(new Model);
    model->name_ = modelName;

    // Classes and inheritance.
    QHash<QString, PendingClass*> byName;
    // The map points into the vector, which holds because classes neither grows nor shrinks until
    // the handover at the end. The folded key makes "Order" and "order" the same class.
    for (PendingClass& pc : classes) {
        const QString key = pc.info->name.toCaseFolded();
        if (byName.contains(key))
            fail(ModelErrorCode::DuplicateClass, pc.where,
                 QString("class \"%1\" is declared twice").arg(pc.info->name));
        byName.insert(key, &pc);
    }
    auto findPending = [&](const QString& name) -> PendingClass* {
        return byName.value(name.toCaseFolded());
    };

    ClassInfo* root = nullptr;
    // Runs after the map is complete, so a base class may be declared after its subclasses. One
    // class, and one only, may be without a base.
    for (PendingClass& pc : classes) {
        if (pc.baseName.isEmpty()) {
            if (root)
                fail(ModelErrorCode::SeveralRootClasses, pc.where,
                     QString("both \"%1\" and \"%2\" have no base class").arg(root->name, pc.info->name));
            root = pc.info.get();
            continue;
        }
        PendingClass* base = findPending(pc.baseName);
        if (!base)
            fail(ModelErrorCode::UnknownClass, pc.where,
                 QString("unknown base class \"%1\"").arg(pc.baseName));
        pc.info->base = base->info.get();
        base->info->subclasses.push_back(pc.info.get());
    }
    // If classes exist and each has a known base, following the bases must come back to a class
    // already met, hence the report of a cycle.
    if (!root) {
        if (classes.empty())
            fail(ModelErrorCode::NoRootClass, firstSource.isEmpty() ? QString("model") : firstSource,
                 "the model has no classes");
        fail(ModelErrorCode::CyclicInheritance, classes.front().where, "no class is free of a base class");
    }

    auto byNameIgnoringCase = [](const ClassInfo* a, const ClassInfo* b) {
        const int c = a->name.compare(b->name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->name < b->name;
    };
    // Sorting makes the class order, and with it the index and the intervals below, independent of
    // the order in which documents and classes were added.
    for (PendingClass& pc : classes)
        std::sort(pc.info->subclasses.begin(), pc.info->subclasses.end(), byNameIgnoringCase);

    // Top-sorted order: breadth-first from the root.
    std::vector<ClassInfo*> order;
    {
        // Each class comes after its base, which the later loops over order need: they read the
        // base's persistence and members as finished. With A and C below the root and B below A,
        // the order is root, A, C, B with the indexes 0 to 3.
        std::deque<ClassInfo*> queue{root};
        while (!queue.empty()) {
            ClassInfo* c = queue.front();
            queue.pop_front();
            c->index = int(order.size());
            order.push_back(c);
            for (const ClassInfo* s : c->subclasses) {
                // The objects are not const themselves; they still belong to the pending classes,
                // and only the links between them are const.
                auto* sc = const_cast<ClassInfo*>(s);
                sc->depth = c->depth + 1;
                queue.push_back(sc);
            }
        }
    }
    // A class in a cycle, or below one, is not reached from the root and keeps its index of -1.
    if (order.size() != classes.size()) {
        for (PendingClass& pc : classes)
            if (pc.info->index < 0)
                fail(ModelErrorCode::CyclicInheritance, pc.where,
                     QString("class \"%1\" does not descend from the root \"%2\"")
                         .arg(pc.info->name, root->name));
    }
    // Pre-order intervals make isA a constant-time test.
    {
        // A class gets the next number on entry, and its last_ is the highest number given below
        // it. For the root over A and C, with B below A: root 0..3, A 1..2, B 2..2, C 3..3. B is
        // an A since 2 lies in 1..2; C is not, since 3 lies outside.
        int counter = 0;
        std::function<void(ClassInfo*)> visit = [&](ClassInfo* c) {
            c->pre_ = counter++;
            for (const ClassInfo* s : c->subclasses)
                visit(const_cast<ClassInfo*>(s));
            c->last_ = counter - 1;
        };
        visit(root);
    }
    // Persistence follows the base class unless the class says otherwise.
    for (ClassInfo* c : order) {
        PendingClass* pc = findPending(c->name);
        // The root has no base to follow and is persistent unless it says otherwise. For the
        // others the base is already settled, as order lists it first.
        const bool basePersistent = c->base ? c->base->persistent : true;
        c->persistent = pc->persistenceChoice < 0 ? basePersistent : pc->persistenceChoice == 0;
        if (c->persistent && c->base && !c->base->persistent)
            fail(ModelErrorCode::PersistenceConflict, pc->where,
                 QString("persistent class \"%1\" below transient \"%2\"").arg(c->name, c->base->name));
        for (auto& a : pc->attributes) {
            a->owner = c;
            // An attribute is persistent only if its own declaration and its class both say so.
            // The numbering step below derives stored_ from this.
            a->persistent = a->persistent && c->persistent && !a->isDerived();
        }
        for (const PendingIndex& pi : pc->indexes)
            for (const QString& name : pi.classes) {
                const PendingClass* k = findPending(name);
                if (!k)
                    fail(ModelErrorCode::UnknownClass, pi.where, QString("unknown class \"%1\"").arg(name));
                // Holds for the class itself and those below it, since only their objects have the
                // member. The test needs the intervals computed above.
                if (!k->info->isA(c))
                    fail(ModelErrorCode::InvalidValue, pi.where,
                         QString("\"%1\" does not inherit \"%2\"").arg(k->info->name, pi.member->name));
                pi.member->indexedIn.push_back(k->info.get());
            }
    }

    // Associations.
    QHash<QString, PendingAssociation*> assocByKey;
    // Remembers which association took a link class, so that a second use can name the first.
    QHash<const ClassInfo*, PendingAssociation*> linkClassUse;
    int assocOrder = 0;
    for (PendingAssociation& pa : associations) {
        AssociationInfo& ai = *pa.info;
        ai.order = assocOrder++;
        const QString key = ai.key.toCaseFolded();
        if (assocByKey.contains(key))
            fail(ModelErrorCode::DuplicateAssociation, pa.where,
                 QString("association \"%1\" is declared twice; give one of them a namespace").arg(ai.key));
        // Like byName, this points into a vector that stays unchanged until the handover.
        assocByKey.insert(key, &pa);

        bool bothPersistent = true;
        for (int k = 0; k < 2; ++k) {
            PendingClass* on = findPending(pa.ends[k].on);
            if (!on)
                fail(ModelErrorCode::UnknownClass, pa.ends[k].where,
                     QString("unknown class \"%1\"").arg(pa.ends[k].on));
            ai.ends[k].role = pa.ends[k].role;
            ai.ends[k].on = on->info.get();
            bothPersistent = bothPersistent && on->info->persistent;
        }
        // Unless stated, an association is persistent when both its classes are and it is not
        // derived. A stated choice is taken as it is and then checked against the same two
        // conditions.
        ai.persistent = pa.persistenceChoice < 0 ? bothPersistent && !ai.derived : pa.persistenceChoice == 0;
        if (ai.persistent && ai.derived)
            fail(ModelErrorCode::PersistenceConflict, pa.where, "a derived association cannot be persistent");
        if (ai.persistent && !bothPersistent)
            fail(ModelErrorCode::PersistenceConflict, pa.where,
                 "a persistent association must join persistent classes");
        if (pa.ends[0].aggregation == Aggregation::Composite &&
            pa.ends[1].aggregation == Aggregation::Composite)
            fail(ModelErrorCode::InvalidComposite, pa.where, "only one end can own the other");

        if (!pa.linkClassName.isEmpty()) {
            PendingClass* lc = findPending(pa.linkClassName);
            if (!lc)
                fail(ModelErrorCode::UnknownClass, pa.where,
                     QString("unknown link class \"%1\"").arg(pa.linkClassName));
            ClassInfo* l = lc->info.get();
            if (ai.derived)
                fail(ModelErrorCode::InvalidLinkClass, pa.where, "a derived association has no link class");
            if (l->abstract)
                fail(ModelErrorCode::InvalidLinkClass, pa.where,
                     QString("link class \"%1\" is abstract").arg(l->name));
            // A link class has one linkOf and gets one pair of link ends, so it can serve one
            // association.
            if (linkClassUse.contains(l))
                fail(ModelErrorCode::InvalidLinkClass, pa.where,
                     QString("link class \"%1\" already serves \"%2\"")
                         .arg(l->name, linkClassUse.value(l)->info->key));
            // Only this direction is refused: a transient association may use a persistent link
            // class.
            if (ai.persistent && !l->persistent)
                fail(ModelErrorCode::PersistenceConflict, pa.where,
                     QString("persistent association with transient link class \"%1\"").arg(l->name));
            linkClassUse.insert(l, &pa);
            ai.linkClass = l;
            l->linkOf = &ai;
        } else if (ai.persistent && pa.ends[0].upper != 1 && pa.ends[1].upper != 1) {
            // With an upper bound other than 1 on both ends, as with 0..* and 1..3, neither side
            // has a single link that could be kept as a column, so the pairs need a table of their
            // own.
            fail(ModelErrorCode::InvalidLinkClass, pa.where,
                 "a persistent many-to-many association needs a link class");
        }
    }

    // Role members, with their link-object members, in association order.
    std::unordered_map<const ClassInfo*, std::vector<std::unique_ptr<MemberInfo>>> roleMembers;
    // Both maps gather members by class until the numbering step moves them out, since a class can
    // take part in several associations.
    std::unordered_map<const ClassInfo*, std::vector<std::unique_ptr<MemberInfo>>> linkEndMembers;
    for (PendingAssociation& pa : associations) {
        AssociationInfo& ai = *pa.info;
        // Stays null for an end that becomes no member; the links between the two roles below
        // depend on it.
        MemberInfo* roles[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k) {
            const PendingEnd& pe = pa.ends[k];
            const ClassInfo* on = ai.ends[k].on;
            // A role belongs to the class at its own end and leads to the class at the other. A
            // role "lines" on Order, with the second end on Line, has the target Line.
            const ClassInfo* target = ai.ends[1 - k].on;
            if (ai.derived) {
                if (!pe.navigable) {
                    if (pe.derivation)
                        fail(ModelErrorCode::InvalidDerivation, pe.where,
                             "a non-navigable end is not derived");
                    // No member is made, so the end's member pointer stays null and the opposite
                    // role gets no otherEnd. In an association that is not derived, a
                    // non-navigable end still becomes a member, with navigable false.
                    continue;
                }
                if (!pe.derivation)
                    fail(ModelErrorCode::InvalidDerivation, pe.where,
                         "a navigable end of a derived association needs a derivation");
            } else if (pe.derivation) {
                fail(ModelErrorCode::InvalidDerivation, pe.where,
                     "only ends of derived associations are derived");
            }
            auto m = std::make_unique<MemberInfo>();
            m->name = pe.role;
            m->owner = on;
            // Only an upper bound of exactly 1 makes a single link; unbounded (-1) and 1..3 both
            // give a list.
            m->kind = pe.upper == 1 ? MemberKind::SingleLink : MemberKind::MultiLink;
            m->linkPart = LinkPart::Role;
            m->association = &ai;
            m->end = k;
            m->target = target;
            m->lower = pe.lower;
            m->upper = pe.upper;
            m->navigable = pe.navigable;
            m->ordered = pe.ordered;
            m->aggregation = pe.aggregation;
            m->deleteAction = pe.deleteAction;
            m->persistent = ai.persistent;
            m->external = pe.external;
            m->column = pe.column;
            if (pe.derivation)
                parseDerivation(*pe.derivation, *m, false);
            // With a link class the pair is kept by the link object, and a list fits no column, so
            // in both cases the role is not embedded.
            m->embedded = ai.persistent && !ai.linkClass && m->kind == MemberKind::SingleLink && pe.embed;
            // For a role, stored means embedded; attributes get their stored_ in the numbering
            // step.
            m->stored_ = m->embedded;
            // The raw pointers outlive the move into the list, because the MemberInfo stays where
            // it is on the heap.
            roles[k] = m.get();
            ai.ends[k].member = m.get();
            auto& list = roleMembers[on];
            list.push_back(std::move(m));
            if (ai.linkClass) {
                // Like its role, but holding the link objects, which follow the pairs.
                auto lm = std::make_unique<MemberInfo>(*roles[k]);
                // The copy is taken before otherEnd is set, so that stays null here. embedded and
                // stored_ are false in it, as a role with a link class is not embedded.
                lm->name = pe.linkRole.isEmpty() ? ai.linkClass->name : pe.linkRole;
                lm->linkPart = LinkPart::LinkObjects;
                lm->target = ai.linkClass;
                lm->aggregation = Aggregation::None;
                lm->deleteAction = DeleteAction::Allow;
                lm->external = false;
                lm->column.clear();
                lm->role = roles[k];
                roles[k]->linkObjects = lm.get();
                list.push_back(std::move(lm));
            }
        }
        if (roles[0] && roles[1]) {
            roles[0]->otherEnd = roles[1];
            roles[1]->otherEnd = roles[0];
        }
        // Both ends embed by default, so this meets a one-to-one association where neither end
        // opted out. Two columns for one link could contradict each other.
        if (roles[0] && roles[1] && roles[0]->embedded && roles[1]->embedded)
            fail(ModelErrorCode::OneToOneStoredTwice, pa.where,
                 "a stored one-to-one association is kept on one end: mark the other \"embed\": false");
        if (ai.linkClass) {
            // First the member named after the second role (holding the object at end 0), then the
            // one named after the first role.
            auto& list = linkEndMembers[ai.linkClass];
            // Take end 0 with the role "groups" on User and end 1 with "users" on Group. For k = 0
            // the member is called "users" and holds a User; for k = 1 it is called "groups" and
            // holds a Group. Each is named after the role that leads to its object.
            for (int k = 0; k < 2; ++k) {
                auto m = std::make_unique<MemberInfo>();
                m->name = ai.ends[1 - k].role;
                // The link table's column for a role is named by the hint on that role's end.
                m->column = pa.ends[1 - k].column;
                m->owner = ai.linkClass;
                m->kind = MemberKind::SingleLink;
                m->linkPart = LinkPart::LinkEnd;
                m->association = &ai;
                m->end = k;
                m->target = ai.ends[k].on;
                // A link object joins exactly one object on each side, whatever the multiplicity
                // of the roles.
                m->lower = m->upper = 1;
                m->persistent = ai.persistent;
                m->embedded = ai.persistent;
                m->stored_ = ai.persistent;
                ai.linkEndMember[k] = m.get();
                list.push_back(std::move(m));
            }
        }
    }

    // Numbering: the base's members, then the class's attributes, roles and link ends.
    for (ClassInfo* c : order) {
        PendingClass* pc = findPending(c->name);
        // Copies the base's pointers, so an inherited member is one shared MemberInfo with the
        // same number in each subclass. If the base has three members, numbered 0 to 2, the first
        // one declared here gets 3. This needs the base finished first, as order ensures.
        if (c->base)
            c->members = c->base->members;
        c->firstOwnMember = int(c->members.size());
        // Only the owning pointers move, so those already stored in associations, roles and link
        // ends still hold.
        for (auto& a : pc->attributes)
            c->own_.push_back(std::move(a));
        for (auto& m : roleMembers[c])
            c->own_.push_back(std::move(m));
        for (auto& m : linkEndMembers[c])
            c->own_.push_back(std::move(m));
        for (auto& m : c->own_) {
            m->index = int(c->members.size());
            m->owner = c;
            // Roles and link ends had their stored_ set when they were made and must keep it.
            if (m->isAttribute())
                m->stored_ = m->persistent;
            c->members.push_back(m.get());
        }
        for (const MemberInfo* m : c->members) {
            // Covers inherited members too, so a class cannot redeclare a member of its base in
            // the same spelling.
            if (c->byName_.contains(m->name))
                fail(ModelErrorCode::DuplicateMember, pc->where,
                     QString("class \"%1\" has two members named \"%2\"").arg(c->name, m->name));
            c->byName_.insert(m->name, m);
            const QString folded = m->name.toCaseFolded();
            // Spellings that differ in case alone are allowed. The folded name then goes to the
            // member with the lower number, so the base's "Name" wins over a subclass's "name".
            if (!c->byFoldedName_.contains(folded))
                c->byFoldedName_.insert(folded, m);
        }
        // Flag words are Integer attributes of the same object.
        for (auto& m : c->own_) {
            if (m->derivation.kind != DerivationKind::Flag)
                continue;
            // Looked up after the members are complete, so the word may be inherited or declared
            // further down in the same class. A derived word is refused, because the bits need a
            // member that holds them itself.
            const MemberInfo* w = c->findMember(m->derivation.flag.word);
            if (!w || !w->isAttribute() || w->type != AttributeType::Integer || w->isDerived())
                fail(ModelErrorCode::InvalidDerivation, pc->where,
                     QString("flag \"%1\" needs an Integer attribute \"%2\"")
                         .arg(m->name, m->derivation.flag.word));
            // Replaces the spelling used by the flag with the one the word is declared in.
            m->derivation.flag.word = w->name;
            m->derivation.flag.wordMember = w->index;
        }
        model->maxMembers_ = std::max(model->maxMembers_, c->memberCount());
    }

    // Slots: computed derived members apart from the others (see ClassInfo::slotOf).
    for (ClassInfo* c : order) {
        c->slotOf.clear();
        c->plainSlots = c->computedSlots = 0;
        // Held members count as plain, since they keep a value of their own. For members that are
        // plain, Ocl, Held and Code the slots are 0, ~0 = -1, 1 and ~1 = -2, with two of each
        // kind. Inherited members come first, so they get the same slots as in the base class.
        for (const MemberInfo* m : c->members)
            c->slotOf.push_back(m->isDerived() && m->derivation.kind != DerivationKind::Held
                                    ? ~c->computedSlots++
                                    : c->plainSlots++);
    }

    // Hand everything over to the model.
    for (ClassInfo* c : order)
        model->classes_.push_back(c);
    for (PendingClass& pc : classes) {
        // The name is read before the next line moves the ClassInfo away and leaves pc.info null.
        model->classByFoldedName_.insert(pc.info->name.toCaseFolded(), pc.info.get());
        model->ownedClasses_.push_back(std::move(pc.info));
    }
    for (PendingAssociation& pa : associations) {
        AssociationInfo* a = pa.info.get();
        model->associations_.push_back(a);
        model->associationByFoldedKey_.insert(a->key.toCaseFolded(), a);
        // A list rather than one entry, so that findAssociation can tell a plain name used in
        // several namespaces from a unique one.
        model->associationsByFoldedName_[a->name.toCaseFolded()].append(a);
        model->ownedAssociations_.push_back(std::move(pa.info));
    }
    // The entries have given up their contents. A second build without new documents finds no
    // classes and fails.
    classes.clear();
    associations.clear();

    // The checksum is taken over a text that lists the classes in model order with the members
    // each declares. Lengths, initial values, column hints and OCL expressions are not part of it,
    // so a change to those alone leaves the checksum as it was.
    QByteArray canonical = model->name_.toUtf8();
    for (const ClassInfo* c : model->classes_) {
        // A concrete persistent class Order below Base begins as "Order<BaseP"; an abstract one
        // has an A before the P or T.
        canonical += '\n' + c->name.toUtf8() + '<' + (c->base ? c->base->name.toUtf8() : QByteArray()) +
                     (c->abstract ? "A" : "") + (c->persistent ? "P" : "T");
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const MemberInfo* m = c->member(i);
            // The enums enter as their numbers, so reordering one of them changes the checksum of
            // an unchanged model. A stored String attribute "Name" with number 3 gives
            // ";3Name:0030S": kind 0, link part 0, type 3, derivation 0, no target, stored.
            canonical += ';' + QByteArray::number(m->index) + m->name.toUtf8() + ':' +
                         QByteArray::number(int(m->kind)) + QByteArray::number(int(m->linkPart)) +
                         QByteArray::number(int(m->type)) + QByteArray::number(int(m->derivation.kind)) +
                         (m->target ? m->target->name.toUtf8() : QByteArray()) + (m->isStored() ? "S" : "");
        }
    }
    model->checksum_ = QString::number(fnv1a(canonical));
    return model;
}

} // namespace osys
