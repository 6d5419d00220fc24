/*
 * Adds the extra values a client asked for to one reply object. Each name is tried first as a
 * member of the object's class, through a program-wide cache of lookups, and otherwise evaluated
 * as an expression with the object as its context. Both ways end in text added under the
 * lower-cased name. The space's evaluator does all conversion to text, so without an evaluator or
 * an object nothing is written.
 */
#include "Client/automation/ComRequestSearchAttributes.h"

#include "Client/base/SaveFailure.h"
#include "Client/core/space/ClientOcl.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QHash>
#include <memory>

namespace {

// Keyed by class and name together, because the same name can be a member of one class and an
// expression for another.
class THolder {
public:
    // The member of the class named so (by its expression name); none for an expression.
    const osys::MemberInfo* Member(const osys::ClassInfo* cls, const QString& name) {
        const auto key = std::make_pair(cls, name);
        const auto found = members_.constFind(key);
        // A stored null is an answer too: it marks a name already found to be no member, so the
        // model is not searched again for it.
        if (found != members_.constEnd())
            return *found;
        const osys::MemberInfo* member = cls ? cls->findMember(name) : nullptr;
        members_.insert(key, member);
        return member;
    }

private:
    QHash<std::pair<const osys::ClassInfo*, QString>, const osys::MemberInfo*> members_;
};

std::unique_ptr<THolder>& Holder() {
    static std::unique_ptr<THolder> holder;
    return holder;
}

// Clears "any" for a nil or class result, which then adds no attribute. A collection leaves it
// set, so an empty one still gives an attribute with empty text, and items "A" and "B" give "A,
// B".
QString ResultText(osys::ocl::Evaluator& ocl, const osys::ocl::Result& result, bool& any) {
    any = true;
    if (!result.isCollection()) {
        if (result.type().kind == osys::ocl::TypeKind::Nil ||
            result.type().kind == osys::ocl::TypeKind::Class)
            any = false;
        return ocl.text(result.value());
    }
    QStringList texts;
    for (const osys::Value& item : result.items())
        texts << ocl.text(item);
    return texts.join(QStringLiteral(", "));
}

} // namespace

QStringList SplitRequiredAttributes(const QString& text) {
    QStringList names = text.split(QLatin1Char(';'));
    // For example "a;b;" gives a and b, "a;;b" keeps the empty middle piece, and an empty text
    // gives an empty list.
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    return names;
}

void WriteRequiredAttributes(TObjectSpace* space, osys::Object* object, const QStringList& names,
                             const automation::Ptr<trelmo::IBOObject>& target) {
    osys::ocl::Evaluator* ocl = space ? space->Evaluator() : nullptr;
    if (!ocl || !object)
        return;
    if (!Holder())
        CreateRequiredAttributesHolder();
    for (const QString& given : names) {
        const QString name = given.toLower();
        if (name.isEmpty())
            continue;
        const osys::MemberInfo* member = Holder()->Member(object->classInfo(), name);
        // A multi-link has no single value to read by index, so it goes on to the evaluator, which
        // joins its items.
        if (member && member->kind != osys::MemberKind::MultiLink) {
            target->attributes()->add(name, ocl->text(object->value(member->index)));
            continue;
        }
        try {
            // The bounds hold for this one expression and are lifted when the try block is left,
            // also by an exception.
            TClientOclScope bounded(ocl);
            bool any = false;
            const QString text = ResultText(*ocl, ocl->evaluate(name, object), any);
            if (any)
                target->attributes()->add(name, text);
        } catch (const std::exception& error) {
            // The client's expression failed: no value for this name. A read the database turned down is
            // the request's failure, not an empty value.
            if (IsReadFailure(error))
                throw;
        }
    }
}

void CreateRequiredAttributesHolder() {
    if (!Holder())
        Holder() = std::make_unique<THolder>();
}
