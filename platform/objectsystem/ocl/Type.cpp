/*
 * Names, combines and checks the static types of expressions. Attributes and links of the model
 * are turned into types, two types can be joined into one that holds both, and a type can be
 * tested against the member it is to be stored in. Type names are written and read here with the
 * same words for the simple kinds. A type without a class is legal throughout and stands for an
 * object or class not known more closely.
 */
#include "platform/objectsystem/ocl/Type.h"

namespace osys::ocl {

namespace {

// `typeFromName` compares against these words too, so changing one changes both what is displayed
// and which names are accepted.
const char* kindName(TypeKind k) {
    switch (k) {
    case TypeKind::Nil:
        return "nil";
    case TypeKind::Boolean:
        return "Boolean";
    case TypeKind::Integer:
        return "Integer";
    case TypeKind::Double:
        return "Double";
    case TypeKind::String:
        return "String";
    case TypeKind::Blob:
        return "Blob";
    case TypeKind::DateTime:
        return "DateTime";
    case TypeKind::Object:
        return "Object";
    case TypeKind::Class:
        return "Class";
    }
    return "?";
}

const char* collectionName(CollectionKind k) {
    switch (k) {
    case CollectionKind::Set:
        return "Set";
    case CollectionKind::Sequence:
        return "Sequence";
    case CollectionKind::Bag:
        return "Bag";
    case CollectionKind::None:
        break;
    }
    return "";
}

// Names the type without its collection; `name` adds the wrapper. An object type with no class
// reads "Object", a class type with none "Class(?)".
QString singleName(const Type& t) {
    if (t.kind == TypeKind::Object)
        return t.cls ? t.cls->name : QStringLiteral("Object");
    if (t.kind == TypeKind::Class)
        return QStringLiteral("Class(%1)").arg(t.cls ? t.cls->name : QStringLiteral("?"));
    return QLatin1String(kindName(t.kind));
}

} // namespace

Type Type::attribute(AttributeType type) {
    switch (type) {
    case AttributeType::Boolean:
        return of(TypeKind::Boolean);
    case AttributeType::Integer:
        return of(TypeKind::Integer);
    case AttributeType::Double:
        return of(TypeKind::Double);
    case AttributeType::String:
        return of(TypeKind::String);
    case AttributeType::Blob:
        return of(TypeKind::Blob);
    case AttributeType::DateTime:
        return of(TypeKind::DateTime);
    }
    return nil();
}

// An attribute gives its simple type. A link gives the target class, wrapped as a Sequence if
// multiple and ordered, as a Set if multiple and unordered. `m` must not be null.
Type Type::member(const MemberInfo* m) {
    if (m->isAttribute())
        return attribute(m->type);
    const Type target = object(m->target);
    return m->isMulti() ? target.asCollection(m->ordered ? CollectionKind::Sequence : CollectionKind::Set)
                        : target;
}

QString Type::name() const {
    if (!isCollection())
        return singleName(*this);
    return QStringLiteral("%1(%2)").arg(QLatin1String(collectionName(collection)), singleName(element()));
}

// Climbs from `a` through its bases and returns the first class that `b` also belongs to, hence
// the nearest shared one. If B is the base of both C and D, C and D give B. Null if either is null
// or nothing is shared.
const ClassInfo* commonClass(const ClassInfo* a, const ClassInfo* b) {
    if (!a || !b)
        return nullptr;
    for (const ClassInfo* c = a; c; c = c->base)
        if (b->isA(c))
            return c;
    return nullptr;
}

// Finds the type that can hold values of both, or nothing if they do not mix, as with String and
// Integer. A plain nil adapts to the other side unchanged, even to a collection.
std::optional<Type> commonType(const Type& a, const Type& b) {
    if (a == b)
        return a;
    if (a.isNil())
        return b;
    if (b.isNil())
        return a;
    // A single value joins a collection of its kind; two collections of different kinds give a
    // sequence.
    CollectionKind k = CollectionKind::None;
    if (a.isCollection() || b.isCollection()) {
        k = a.collection == b.collection           ? a.collection
            : a.collection == CollectionKind::None ? b.collection
            : b.collection == CollectionKind::None ? a.collection
                                                   : CollectionKind::Sequence;
    }
    // Element types are joined separately from the collection kind: Integer with Set(Double) takes
    // the kind Set from the right and Double from the two numbers, giving Set(Double).
    const Type x = a.element();
    const Type y = b.element();
    Type joined;
    if (x == y || y.kind == TypeKind::Nil)
        joined = x;
    else if (x.kind == TypeKind::Nil)
        joined = y;
    else if (x.isNumber() && y.isNumber())
        joined = Type::of(TypeKind::Double);
    else if (x.kind == TypeKind::Object && y.kind == TypeKind::Object)
        joined = Type::object(commonClass(x.cls, y.cls));
    else if (x.kind == TypeKind::Class && y.kind == TypeKind::Class)
        joined = Type::classType(commonClass(x.cls, y.cls));
    else
        return std::nullopt;
    return k == CollectionKind::None ? joined : joined.asCollection(k);
}

// Tells whether a value of type `t` may be stored in the member. Integer widens to a Double
// attribute, but Double does not fit an Integer one. A single object fits a multiple link, while a
// collection does not fit a single one.
bool fitsMember(const Type& t, const MemberInfo* m) {
    if (t.isNil())
        return true;
    if (m->isAttribute())
        return !t.isCollection() && (t == Type::attribute(m->type) ||
                                     (m->type == AttributeType::Double && t.kind == TypeKind::Integer));
    if (t.isCollection() && !m->isMulti())
        return false;
    // Plain nil has returned above, so this accepts a collection whose elements are nil.
    if (t.kind == TypeKind::Nil)
        return true;
    // An object of unknown class is let through, because its type alone cannot rule it out.
    return t.kind == TypeKind::Object && (!t.cls || t.cls->isA(m->target));
}

// Reads a type name, ignoring the case of wrappers and simple kinds. "Collection(X)" is taken as a
// Sequence. Gives nothing for an unknown name.
std::optional<Type> typeFromName(const Model& model, const QString& name) {
    const QString n = name.trimmed();
    static const struct {
        const char* name;
        CollectionKind kind;
    } wrappers[] = {{"Sequence", CollectionKind::Sequence},
                    {"Set", CollectionKind::Set},
                    {"Bag", CollectionKind::Bag},
                    {"Collection", CollectionKind::Sequence}};
    for (const auto& w : wrappers) {
        // The parenthesis is part of the prefix, so a class whose name merely begins with "Set" is
        // not mistaken for a wrapper.
        const QString open = QLatin1String(w.name) + QLatin1Char('(');
        if (n.startsWith(open, Qt::CaseInsensitive) && n.endsWith(QLatin1Char(')'))) {
            // For "Set(Integer)" the prefix has 4 of the 12 characters, so 12 - 4 - 1 = 7 remain:
            // "Integer". The recursive call trims blanks inside the parentheses.
            const auto inner = typeFromName(model, n.mid(open.size(), n.size() - open.size() - 1));
            // Collections do not nest: "Set(Set(Integer))" gives nothing.
            if (!inner || inner->isCollection())
                return std::nullopt;
            return inner->asCollection(w.kind);
        }
    }
    // Tried before the model, so a simple kind wins over a class of the same name.
    for (TypeKind k : {TypeKind::Boolean, TypeKind::Integer, TypeKind::Double, TypeKind::String,
                       TypeKind::Blob, TypeKind::DateTime}) {
        if (n.compare(QLatin1String(kindName(k)), Qt::CaseInsensitive) == 0)
            return Type::of(k);
    }
    if (const ClassInfo* c = model.findClass(n))
        return Type::object(c);
    return std::nullopt;
}

} // namespace osys::ocl
