/*
 * Keeps the typed values an expression reads by name in a vector of entries, with a hash from the
 * case-folded name to the index. The setters go through put(), which finds or makes the entry, and
 * then fill in one of value, items or live. find() serves readers, and signature() gives the
 * binder a cached text of names and types that put(), remove() and clear() mark stale.
 */
#include "platform/objectsystem/ocl/Variables.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Error.h"

#include <algorithm>

namespace osys::ocl {

Type typeOfValue(const Value& v) {
    switch (v.type()) {
    case ValueType::Null:
        return Type::nil();
    case ValueType::Boolean:
        return Type::of(TypeKind::Boolean);
    case ValueType::Integer:
        return Type::of(TypeKind::Integer);
    case ValueType::Double:
        return Type::of(TypeKind::Double);
    case ValueType::String:
        return Type::of(TypeKind::String);
    case ValueType::Blob:
        return Type::of(TypeKind::Blob);
    case ValueType::DateTime:
        return Type::of(TypeKind::DateTime);
    case ValueType::Object:
        // Relies on a value of this type holding a non-null object, since its class is read
        // unchecked.
        return Type::object(v.asObject()->classInfo());
    }
    return Type::nil();
}

// Reuses the entry of a name that differs only in case and wipes its old content, so a variable
// that was a list or live does not keep that state. The returned reference holds only until
// entries_ next grows or shrinks. A new value of the same name and type leaves the signature
// valid.
Variables::Entry& Variables::put(const QString& name, const Type& type) {
    const QString key = name.toCaseFolded();
    auto it = byName_.constFind(key);
    if (it == byName_.constEnd()) {
        it = byName_.insert(key, int(entries_.size()));
        entries_.emplace_back();
    }
    Entry& e = entries_[size_t(*it)];
    if (e.name != name || e.type != type)
        signatureValid_ = false;
    e.name = name;
    e.type = type;
    e.value = Value();
    e.items.clear();
    e.live = nullptr;
    return e;
}

void Variables::set(const QString& name, const Value& value) {
    set(name, value, typeOfValue(value));
}

void Variables::set(const QString& name, const Value& value, const Type& type) {
    put(name, type).value = value;
}

void Variables::setObject(const QString& name, Object* object, const ClassInfo* cls) {
    put(name, Type::object(cls ? cls : object ? object->classInfo() : nullptr)).value = Value::object(object);
}

void Variables::setClass(const QString& name, const ClassInfo* cls) {
    put(name, Type::classType(cls));
}

void Variables::setList(const QString& name, const ObjectList& list, const ClassInfo* elementClass) {
    const ClassInfo* cls = elementClass ? elementClass : list.elementClass();
    if (!cls) {
        // The first object starts the fold because commonClass gives null when one side is null.
        // An empty list leaves the class null, which means objects of any class.
        for (int i = 0; i < list.count(); ++i)
            cls = i == 0 ? list.at(0)->classInfo() : commonClass(cls, list.at(i)->classInfo());
    }
    Entry& e = put(name, Type::object(cls).asCollection(CollectionKind::Sequence));
    e.items.reserve(size_t(list.count()));
    for (Object* o : list)
        e.items.push_back(Value::object(o));
}

void Variables::setValues(const QString& name, std::vector<Value> items, const Type& elementType) {
    put(name, elementType.element().asCollection(CollectionKind::Sequence)).items = std::move(items);
}

void Variables::setLive(Variable& variable, const Type& type) {
    // Only the pointer is stored, so the variable must outlive the entry or its next overwrite.
    put(variable.name(), type).live = &variable;
}

void Variables::remove(const QString& name) {
    const auto it = byName_.constFind(name.toCaseFolded());
    if (it == byName_.constEnd())
        return;
    entries_.erase(entries_.begin() + *it);
    // Erasing shifts the later entries down: with a, b, c the removal of a moves b from 1 to 0, so
    // the indexes are built anew.
    byName_.clear();
    for (int i = 0; i < int(entries_.size()); ++i)
        byName_.insert(entries_[size_t(i)].name.toCaseFolded(), i);
    signatureValid_ = false;
}

void Variables::clear() {
    entries_.clear();
    byName_.clear();
    signatureValid_ = false;
}

const Variables::Entry* Variables::find(const QString& name) const {
    const auto it = byName_.constFind(name.toCaseFolded());
    return it == byName_.constEnd() ? nullptr : &entries_[size_t(*it)];
}

const QString& Variables::signature() const {
    if (!signatureValid_) {
        QStringList parts;
        for (const Entry& e : entries_)
            parts << e.name.toCaseFolded() + QLatin1Char(':') + e.type.name();
        // Sorting makes the order of the set calls irrelevant: b then a still gives
        // "a:Integer;b:String".
        std::sort(parts.begin(), parts.end());
        signature_ = parts.join(QLatin1Char(';'));
        signatureValid_ = true;
    }
    return signature_;
}

QString checkedIdent(const Model& model, const QString& name) {
    if (const ClassInfo* c = model.findClass(name))
        return c->name;
    // The first class with such a member decides the spelling; a class of that name has already
    // won.
    for (const ClassInfo* c : model.classes())
        if (const MemberInfo* m = c->findMember(name))
            return m->name;
    throw BindError(0, QStringLiteral("'%1' is no class or member of the model").arg(name.left(100)));
}

} // namespace osys::ocl
