#pragma once

#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Subscription.h"
#include "platform/objectsystem/core/Value.h"
#include "platform/objectsystem/ocl/Type.h"

#include <QHash>
#include <vector>

namespace osys::ocl {

// The type a value has on its own: its value type, or the class of its object; nil for null.
Type typeOfValue(const Value& value);

// The typed values an expression reads by name: keys, patterns and objects that the program passes
// instead of writing them into the text, so the text stays fixed (one parse, one binding) and no
// value can change what the expression means. Names ignore case. The binder sees the names and
// types; setting another value of the same type keeps the binding.
class Variables {
public:
    struct Entry {
        QString name;
        Type type;
        Value value;              // a single value or object
        std::vector<Value> items; // a collection
        Variable* live = nullptr; // read through the object space: readers subscribe to it
    };

    // A value of the type it has (Boolean, Integer, Double, String, Blob, DateTime, object of its
    // class). A null value has no type of its own: give one with the overload below.
    void set(const QString& name, const Value& value);
    void set(const QString& name, const Value& value, const Type& type);
    // An object of the given class (null: of the object's class); a null object is nil of the class.
    void setObject(const QString& name, Object* object, const ClassInfo* cls);
    // A class named from outside (a caller's choice of class): `cls.allInstances`,
    // `filterOnType(cls)`, `oclIsKindOf(cls)` read it as the class written in the text would be.
    void setClass(const QString& name, const ClassInfo* cls);
    // A collection of objects, of the given element class (null: the list's element class, else the
    // common class of its objects).
    void setList(const QString& name, const ObjectList& list, const ClassInfo* elementClass = nullptr);
    // A collection of values of one type (Strings, Integers ...).
    void setValues(const QString& name, std::vector<Value> items, const Type& elementType);
    // A variable of the object space, read when the expression reads it; an evaluation that records
    // its reads subscribes to it. Its type is declared here: a value type, an object of a class, or
    // a collection of objects for a list variable.
    void setLive(Variable& variable, const Type& type);
    void remove(const QString& name);
    void clear();

    int count() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    // Null when there is no variable of that name.
    const Entry* find(const QString& name) const;
    // Names and types in a fixed order: equal signatures bind alike.
    const QString& signature() const;

private:
    Entry& put(const QString& name, const Type& type);

    std::vector<Entry> entries_;
    QHash<QString, int> byName_; // case-folded name -> index
    mutable QString signature_;
    mutable bool signatureValid_ = false;
};

// A class or member name from outside, checked before it goes into OCL text: the model's spelling
// of a class, or of a member of one of its classes. Anything else raises BindError, so no text from
// outside becomes part of an expression.
QString checkedIdent(const Model& model, const QString& name);

} // namespace osys::ocl
