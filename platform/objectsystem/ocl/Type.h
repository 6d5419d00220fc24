#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QString>
#include <optional>

namespace osys::ocl {

// The static types of the binder. A single value, an object of a class, a class itself (`Material` in
// `Material.allInstances` or `filterOnType(Material)`), or a collection of one of these; `Nil` is the
// type of the literal nil and of whatever is not known to be more. Collections are never nested:
// navigating a collection flattens.
enum class TypeKind : quint8 { Nil, Boolean, Integer, Double, String, Blob, DateTime, Object, Class };

// None marks a single value. The kind of a collection is informative: every operation keeps the
// order of its receiver, and only asSet, union, intersection and difference drop duplicates.
enum class CollectionKind : quint8 { None, Set, Sequence, Bag };

struct Type {
    TypeKind kind = TypeKind::Nil;
    CollectionKind collection = CollectionKind::None;
    // Object: the class (null: an object of any class). Class: the class named.
    const ClassInfo* cls = nullptr;

    static Type nil() { return {}; }
    static Type of(TypeKind kind, const ClassInfo* cls = nullptr) {
        return {kind, CollectionKind::None, cls};
    }
    static Type object(const ClassInfo* cls) { return of(TypeKind::Object, cls); }
    static Type classType(const ClassInfo* cls) { return of(TypeKind::Class, cls); }
    static Type attribute(AttributeType type);
    // The static type of a member: its attribute type, the target class, or a collection of it.
    static Type member(const MemberInfo* member);

    bool isCollection() const { return collection != CollectionKind::None; }
    bool isNil() const { return kind == TypeKind::Nil && !isCollection(); }
    bool isObject() const { return kind == TypeKind::Object && !isCollection(); }
    bool isNumber() const {
        return !isCollection() && (kind == TypeKind::Integer || kind == TypeKind::Double);
    }
    bool is(TypeKind k) const { return kind == k && !isCollection(); }
    // The type of the elements of a collection, or the type itself.
    Type element() const { return of(kind, cls); }
    // A collection of this type's elements (a single value becomes a collection of one).
    Type asCollection(CollectionKind k) const { return {kind, k, cls}; }

    // "Integer", "Material", "Class(Material)", "Sequence(Material)", "Set(String)", "nil".
    QString name() const;

    friend bool operator==(const Type& a, const Type& b) {
        return a.kind == b.kind && a.collection == b.collection && a.cls == b.cls;
    }
    friend bool operator!=(const Type& a, const Type& b) { return !(a == b); }
};

// The nearest class both are (null when one of them is null).
const ClassInfo* commonClass(const ClassInfo* a, const ClassInfo* b);

// The type both may take, for the branches of an `if`, the operands of a union and the like: nil
// joins anything, Integer joins Double, objects join at their common class, a single value joins a
// collection of its kind. Nothing when the types have nothing in common.
std::optional<Type> commonType(const Type& a, const Type& b);

// Whether a derived member can hold what an expression of type `t` gives: an attribute a value of its
// type (an Integer for a Double), a single link one object, a multi link one or more; objects of the
// member's class or below it (an object of no known class is left to the check when it is stored).
// Nil fits every member.
bool fitsMember(const Type& t, const MemberInfo* member);

// The inverse of Type::name for the names a developer or a tool writes: "Boolean", "Integer",
// "Double", "String", "Blob", "DateTime", a class of the model, and "Sequence(...)", "Set(...)",
// "Bag(...)" or "Collection(...)" around one of these. Ignores case.
std::optional<Type> typeFromName(const Model& model, const QString& name);

} // namespace osys::ocl
