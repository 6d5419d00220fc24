#pragma once

#include "platform/objectsystem/core/Interfaces.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Value.h"
#include "platform/objectsystem/ocl/Binder.h"
#include "platform/objectsystem/ocl/ExpressionCache.h"

#include <functional>
#include <memory>
#include <vector>

namespace osys {
class ObjectSpace;
class Subscriber;
} // namespace osys

namespace osys::ocl {

// What an evaluation gives: a single value (an object is a Value too), a class, or a collection.
class Result {
public:
    Result() = default;
    static Result ofValue(const Value& value, const Type& type = Type::nil());
    static Result ofObject(Object* object);
    static Result ofList(const ObjectList& list, const ClassInfo* elementClass = nullptr);

    // The static type of the expression (the context's type for a context).
    const Type& type() const { return type_; }
    bool isCollection() const { return collection_; }
    // A single value; null for a collection.
    const Value& value() const { return value_; }
    Object* object() const { return value_.asObject(); }
    bool isTrue() const { return value_.asBoolean(); }
    // The class of a class-valued result (`self.oclType`).
    const ClassInfo* classValue() const { return class_; }
    // The elements of a collection; empty for a single value.
    const std::vector<Value>& items() const { return items_; }
    // The objects of a collection, or the single object (none for nil).
    ObjectList objects() const;

private:
    friend class Run;
    friend class Evaluator;
    Type type_;
    bool collection_ = false;
    Value value_;
    const ClassInfo* class_ = nullptr;
    std::vector<Value> items_;
};

// Where an expression's last step leads: the object and the member it navigates to last
// (`partOf.name` on an element: its group and `name`). Empty when the expression does not end in a
// member of one object: an operation, a variable, a literal, a member collected over a collection, or
// nil on the way.
struct MemberTarget {
    Object* object = nullptr;
    int member = -1;
    explicit operator bool() const { return object && member >= 0; }
};

// Which objects an evaluation's navigation may reach.
using Reachable = std::function<bool(const Object*)>;

// Bounds of one evaluation, derivations computed inside it included. An automation client may send
// expressions: whatever it sends ends within these bounds (and can never change data).
struct Limits {
    int maxSteps = 10'000'000;      // nodes evaluated and elements iterated
    int maxItems = 1'000'000;       // elements of any collection built
    int maxTextLength = 16'000'000; // characters of any text built
    int maxDepth = 4000;            // nesting of evaluations, derivations inside them included
};

// Evaluates bound expressions over the objects of one space and computes its OCL-derived members.
// Every read is recorded: a derived member subscribes to what its expression read (so it goes stale
// exactly when one of those changes), and a caller may pass a Subscriber to hear of changes to
// whatever an expression read (views). Evaluation never changes an object; reading may load objects
// through the space's persistence handler, and allInstances asks it for the whole extent.
//
// Nil rules: navigation from nil is nil (an empty collection for a multi-link); objects compare by
// identity (nil = nil); a nil String counts as '' in comparisons and in `+`; a nil Boolean counts as
// false in comparisons, `and`, `or`, `not` and `if`; a nil number equals only nil and is neither
// smaller nor greater than anything, and arithmetic with it gives nil; collection operations take
// nil as an empty collection and a single object as a collection of one; collecting drops nil
// objects. `orderby` is stable and orders texts ignoring case.
class Evaluator : public DerivationEvaluator {
public:
    // Installs itself as the space's derivation evaluator, and removes itself when destroyed (which
    // must happen before the space goes).
    explicit Evaluator(ObjectSpace& space);
    ~Evaluator() override;
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    ObjectSpace& space() const;

    // Parses and binds (both cached by text, context type and the variables' names and types).
    // Throws ParseError, BindError.
    std::shared_ptr<const BoundExpression> prepare(const QString& text, const Type& self,
                                                   const Variables* variables = nullptr);

    // Evaluates a text on an object (null: no context) or on a list. With a subscriber, everything
    // the evaluation reads is subscribed. Throws ParseError, BindError, EvaluationError, and the
    // object system's errors of the derivations it reads.
    Result evaluate(const QString& text, Object* self, const Variables* variables = nullptr,
                    Subscriber* subscriber = nullptr);
    Result evaluate(const QString& text, const ObjectList& self, const Variables* variables = nullptr,
                    Subscriber* subscriber = nullptr);
    Result evaluate(const BoundExpression& expression, const Result& self,
                    const Variables* variables = nullptr, Subscriber* subscriber = nullptr);
    // The same, with navigation reaching only the objects `reachable` accepts: a link to any other leads
    // nowhere (nil, or left out of the collection), nor does anything behind it, and allInstances leaves it
    // out. Derived members read on the way answer their own values, which every reader shares.
    Result evaluateReaching(const QString& text, Object* self, const Reachable& reachable,
                            const Variables* variables = nullptr);

    // The object and member an expression's last step navigates to (for writing a value back).
    // Only the part before that member is evaluated; with a subscriber, what it reads is subscribed.
    // Throws as evaluate does.
    MemberTarget evaluateMember(const QString& text, Object* self, const Variables* variables = nullptr,
                                Subscriber* subscriber = nullptr);
    MemberTarget evaluateMember(const BoundExpression& expression, const Result& self,
                                const Variables* variables = nullptr, Subscriber* subscriber = nullptr);

    // The default text of a value, as `asString` gives it: '' for nil, "true"/"false", decimal
    // numbers with a point, ISO date and time, and for an object its text representation.
    QString text(const Value& value, Subscriber* subscriber = nullptr);
    // The same in another representation (see setTextRepresentation).
    QString text(const Value& value, int representation, Subscriber* subscriber = nullptr);

    // The text of the objects of a class (and its subclasses) in a representation: an expression
    // evaluated on the object. Objects of a class without one have an empty text. A representation
    // without an expression of its own falls back to representation 1.
    void setTextRepresentation(const ClassInfo* cls, const QString& expression, int representation = 1);

    void setLimits(const Limits& limits);
    const Limits& limits() const;

    // `translate` passes texts through this (the program's localizer); unset, texts stay as they are.
    void setTranslator(std::function<QString(const QString&)> translator);
    // `boldObjectByID` finds objects by database id through this (the program loads the object when
    // it is not in memory); unset, only objects the space knows are found.
    void setObjectLookup(std::function<Object*(qint32 id)> lookup);

    ExpressionCache& expressionCache();

    void derive(Object* object, const MemberInfo* member, DeriveContext& ctx) override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace osys::ocl
