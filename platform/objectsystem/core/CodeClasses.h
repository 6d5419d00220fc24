#pragma once

#include "platform/objectsystem/model/Model.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

namespace osys {

class Object;
class ObjectInit;

using ObjectFactory = Object* (*)(const ObjectInit& init);

// A member as the generated code numbers it, checked against the model when the code is used.
struct CodeMember {
    const char* className; // model name of the class that declares the member
    const char* name;
    int index;
    const char* kind; // CodeClasses::memberKindText of the member the code was made from
};

// The code classes generated for one model: a factory per model class and the checksum of the
// model they were generated from. An object space makes the objects of a class with the factory of
// the class, or of its nearest ancestor that has one, or as plain Objects.
class CodeClasses {
public:
    CodeClasses(const QString& modelName, const QString& checksum)
        : modelName_(modelName), checksum_(checksum) {}

    const QString& modelName() const { return modelName_; }
    const QString& checksum() const { return checksum_; }

    void add(const QString& className, ObjectFactory factory) {
        factories_.insert(className.toCaseFolded(), factory);
    }
    template <class T> void add(const QString& className) {
        add(className, [](const ObjectInit& init) -> Object* { return new T(init); });
    }
    ObjectFactory find(const QString& className) const { return factories_.value(className.toCaseFolded()); }

    // The members the code reads by fixed number; the array must outlive this object.
    void addMembers(const CodeMember* members, size_t count) {
        members_.insert(members_.end(), members, members + count);
    }

    // What does not fit the model: a different checksum, model classes without a code class, members
    // the code numbers or types differently from the model.
    QStringList check(const Model& model) const;

    // What a member holds as generated code sees it: the attribute type ("String"), the code class of
    // a single link's target ("TMaterial"), the typed list of a multi-link ("TMaterialList").
    static QString memberKindText(const MemberInfo& member);

    // The process-wide list of generated code: registered at program start, removed at its end.
    static void registerClasses(std::shared_ptr<const CodeClasses> code);
    static void unregisterClasses(const QString& modelName);
    static std::shared_ptr<const CodeClasses> registered(const QString& modelName);

private:
    QString modelName_;
    QString checksum_;
    QHash<QString, ObjectFactory> factories_;
    std::vector<CodeMember> members_;
};

} // namespace osys
