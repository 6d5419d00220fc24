/*
 * Runs bound expressions over the objects of a space and reports what they read, so that
 * subscribers and derived members can follow changes. A text passes through prepare, which parses,
 * binds and caches it, and then through Impl::run, where a Run walks the tree and returns a
 * Result. The Reads object handed down is told of the members, extents and live variables read on
 * the way. Derivations and text representations start nested runs on the same Impl, which share
 * one step count, one depth count and the caches. derive serves the space, with which the
 * evaluator registers itself.
 */
#include "platform/objectsystem/ocl/Evaluator.h"

#include "platform/objectsystem/core/DeriveContext.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/TextComparer.h"

#include <QCache>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace osys::ocl {

// A named namespace of this file, not an anonymous one: Run (a friend of Evaluator, so it has
// linkage) holds a Reads, and a member of a class with linkage should have a type with linkage, or
// gcc warns where units share a batch.
namespace evaluation {

// Where an evaluation reports what it read.
class Reads {
public:
    virtual ~Reads() = default;
    virtual void member(const Object* object, int member) = 0;
    virtual void extent(const ClassInfo* cls) = 0;
    virtual void variable(Variable& variable) = 0;
};

} // namespace evaluation

namespace {

using evaluation::Reads;

// Subscribes through whatever records sources: a derivation's DeriveContext or a Subscriber.
template <class Sink> class ReadsInto : public Reads {
public:
    explicit ReadsInto(Sink& sink) : sink_(sink) {}
    void member(const Object* object, int member) override { sink_.subscribe(object, member); }
    void extent(const ClassInfo* cls) override { sink_.subscribeExtent(cls); }
    void variable(Variable& variable) override { sink_.subscribe(variable); }

private:
    Sink& sink_;
};

bool isNumber(const Value& v) {
    return v.type() == ValueType::Integer || v.type() == ValueType::Double;
}

// Expects a value that isNumber accepts. A 32-bit integer converts to double exactly, so comparing
// 3 with 3.0 loses nothing.
double number(const Value& v) {
    return v.type() == ValueType::Integer ? double(v.asInteger()) : v.asDouble();
}

// Equality of elements (includes, indexOf, union ...): objects by identity, numbers by value
// whatever their type, everything else by type and value.
bool same(const Value& a, const Value& b) {
    if (isNumber(a) && isNumber(b))
        return number(a) == number(b);
    return a == b;
}

// Must agree with same(): values that are equal there need one hash here, or a ValueSet would keep
// both. That is why an Integer is hashed as a double, so that 3 and 3.0 land together.
struct ValueHash {
    size_t operator()(const Value& v) const {
        switch (v.type()) {
        case ValueType::Null:
            return 0;
        case ValueType::Boolean:
            return v.asBoolean() ? 1 : 2;
        case ValueType::Integer:
        case ValueType::Double: {
            // Zero and negative zero compare equal, so both are hashed as 0.0.
            const double d = number(v);
            return std::hash<double>()(d == 0 ? 0.0 : d);
        }
        case ValueType::String:
            return qHash(v.asString());
        case ValueType::Blob:
            return qHash(v.asBlob());
        case ValueType::DateTime:
            return std::hash<qint64>()(v.asDateTime().toMSecsSinceEpoch());
        case ValueType::Object:
            return std::hash<const void*>()(v.asObject());
        }
        return 0;
    }
};

struct ValueSame {
    bool operator()(const Value& a, const Value& b) const { return same(a, b); }
};

using ValueSet = std::unordered_set<Value, ValueHash, ValueSame>;

// Ordering of orderby keys: nil first, texts ignoring case, numbers by value, false before true,
// moments in time order, objects in the order they became known, mixed kinds by kind.
int orderKeys(const Value& a, const Value& b) {
    // The difference puts nil first: with a nil alone it is 0 - 1 = -1, with b nil alone it is 1,
    // and with both nil it is 0.
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (isNumber(a) && isNumber(b)) {
        const double x = number(a);
        const double y = number(b);
        return x < y ? -1 : y < x ? 1 : 0;
    }
    // A sort needs a consistent answer for mixed kinds as well, and the order of the type
    // enumeration gives one.
    if (a.type() != b.type())
        return int(a.type()) < int(b.type()) ? -1 : 1;
    switch (a.type()) {
    case ValueType::String:
        return QString::compare(a.asString(), b.asString(), Qt::CaseInsensitive);
    case ValueType::Boolean:
        return int(a.asBoolean()) - int(b.asBoolean());
    case ValueType::DateTime:
        return a.asDateTime() < b.asDateTime() ? -1 : b.asDateTime() < a.asDateTime() ? 1 : 0;
    case ValueType::Blob:
        return a.asBlob().compare(b.asBlob());
    case ValueType::Object: {
        const qint32 x = a.asObject()->sessionSerial();
        const qint32 y = b.asObject()->sessionSerial();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Text of a value without a look at the representations. nil gives an empty text, and so does an
// object: textOf deals with objects before it calls this, and an object that a representation
// expression itself yields is not followed further.
QString plainText(const Value& v) {
    switch (v.type()) {
    case ValueType::Null:
        return {};
    case ValueType::Boolean:
        return v.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case ValueType::Integer:
        return QString::number(v.asInteger());
    case ValueType::Double:
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads 0.3.
        return QString::number(v.asDouble(), 'g', 15);
    case ValueType::String:
        return v.asString();
    case ValueType::Blob:
        return QString::fromUtf8(v.asBlob());
    case ValueType::DateTime:
        return v.asDateTime().toString(Qt::ISODate);
    case ValueType::Object:
        break;
    }
    return {};
}

// The narrowed value means something only while overflow is false, so the caller must test the
// flag first.
Value integerOrOverflow(qint64 v, bool& overflow) {
    overflow = v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max();
    return Value::integer(qint32(v));
}

} // namespace

// ---- Result ----

Result Result::ofValue(const Value& value, const Type& type) {
    Result r;
    r.value_ = value;
    r.type_ = type;
    return r;
}

// The type follows the actual class of the object, so the expression is bound for that class; a
// null object gives the nil type and thus a binding without a context.
Result Result::ofObject(Object* object) {
    Result r;
    r.value_ = Value::object(object);
    r.type_ = object ? Type::object(object->classInfo()) : Type::nil();
    return r;
}

// The element type comes from elementClass, else from the list, else it is worked out from the
// objects: the first gives its own class, and each further one is combined with the class found so
// far. An empty list with neither leaves the type without a class.
Result Result::ofList(const ObjectList& list, const ClassInfo* elementClass) {
    Result r;
    r.collection_ = true;
    const ClassInfo* cls = elementClass ? elementClass : list.elementClass();
    r.items_.reserve(size_t(list.count()));
    for (Object* o : list) {
        r.items_.push_back(Value::object(o));
        if (!elementClass && !list.elementClass())
            cls = r.items_.size() == 1 ? o->classInfo() : commonClass(cls, o->classInfo());
    }
    r.type_ = Type::object(cls).asCollection(CollectionKind::Sequence);
    return r;
}

ObjectList Result::objects() const {
    ObjectList list(nullptr, ObjectList::Duplicates::Allow);
    if (!collection_) {
        list.add(value_.asObject());
        return list;
    }
    for (const Value& v : items_)
        list.add(v.asObject());
    return list;
}

// ---- the evaluator's state ----

struct Evaluator::Impl {
    // Holds either a bound expression or the error that binding gave. Keeping the error too means
    // that a text which does not bind is tried once and then fails at once on later use.
    struct BoundEntry {
        std::shared_ptr<const BoundExpression> bound;
        std::optional<BindError> error;
    };

    Impl(ObjectSpace& space) : space(space) {}

    // Evaluates the expression, or only its node `node` (evaluated in the expression's context).
    Result run(const BoundExpression& b, const Result& self, const Variables* variables, Reads* reads,
               NodeId node = NoNode, const Reachable* reachable = nullptr);
    QString textOf(const Value& v, int representation, Reads* reads);
    std::shared_ptr<const BoundExpression> prepare(const QString& text, const Type& self,
                                                   const Variables* vars);
    std::shared_ptr<const BoundExpression> derivation(const MemberInfo* m);

    ObjectSpace& space;
    ExpressionCache parsed;
    // At most 1024 entries stay, and the least recently used go first. The expressions are shared
    // pointers, so one that is still running survives being dropped from here.
    QCache<QString, BoundEntry> bound{1024};
    std::unordered_map<const MemberInfo*, BoundEntry> derivations;
    QHash<QPair<const ClassInfo*, int>, QString> representations;
    Limits limits;
    std::function<QString(const QString&)> translator;
    std::function<Object*(qint32)> lookup;
    // Of the evaluation under way; nested evaluations (derivations read by it) share them.
    int runs = 0;
    // Grows over a whole outermost evaluation and starts again from 0 with the next.
    qint64 steps = 0;
    int depth = 0;
    // regExpMatch over many elements uses one pattern.
    QString regexPattern;
    QRegularExpression regex;
};

// One evaluation of a bound expression. Recursive over the tree; the parser keeps trees shallow and
// the depth limit covers derivations nested inside.
class Run {
public:
    Run(Evaluator::Impl& ev, const BoundExpression& b, const Result& self, const Variables* vars,
        Reads* reads, const Reachable* reachable = nullptr)
        : ev_(ev), b_(b), e_(b.expression()), self_(self), vars_(vars), reads_(reads), reachable_(reachable) {
        // The context is the bottom entry. The vector holds pointers, so self must stay alive as
        // long as the Run.
        elements_.push_back(&self);
    }

    Result eval(NodeId id) {
        struct Depth {
            Evaluator::Impl& ev;
            Depth(Evaluator::Impl& ev, qsizetype pos) : ev(ev) {
                if (++ev.depth > ev.limits.maxDepth) {
                    // The destructor does not run when the constructor throws, so the count is
                    // taken back here first. Otherwise each refusal would leave the evaluator one
                    // level deeper for good.
                    --ev.depth;
                    throw EvaluationError(pos, QStringLiteral("expressions nested too deeply"));
                }
            }
            ~Depth() { --ev.depth; }
        } depth(ev_, e_.position(id));
        step(id);
        switch (e_.kind(id)) {
        case NodeKind::Literal:
            return literal(id);
        case NodeKind::Self:
            return self_;
        case NodeKind::Unary:
            return unary(id);
        case NodeKind::Binary:
            return binary(id);
        case NodeKind::If:
            // Just the chosen branch is evaluated, so the reads of the other are not recorded. A
            // nil condition counts as false and takes the else branch.
            return truth(eval(e_.condition(id))) ? eval(e_.thenBranch(id)) : eval(e_.elseBranch(id));
        case NodeKind::Feature:
            return feature(id);
        }
        return {};
    }

private:
    [[noreturn]] void fail(NodeId id, const QString& message) const {
        throw EvaluationError(e_.position(id), message);
    }

    void step(NodeId id) {
        if (++ev_.steps > ev_.limits.maxSteps)
            fail(id, QStringLiteral("the evaluation takes more than %1 steps").arg(ev_.limits.maxSteps));
    }
    // A scan of n elements that does not evaluate a node per element still costs n steps.
    void steps(NodeId id, size_t n) {
        ev_.steps += qint64(n);
        if (ev_.steps > ev_.limits.maxSteps)
            fail(id, QStringLiteral("the evaluation takes more than %1 steps").arg(ev_.limits.maxSteps));
    }
    void checkItems(size_t n, NodeId id) const {
        if (n > size_t(ev_.limits.maxItems))
            fail(id, QStringLiteral("a collection of more than %1 elements").arg(ev_.limits.maxItems));
    }
    void checkTextLength(qsizetype n, NodeId id) const {
        if (n > ev_.limits.maxTextLength)
            fail(id, QStringLiteral("a text of more than %1 characters").arg(ev_.limits.maxTextLength));
    }
    Value checkedText(const QString& s, NodeId id) const {
        checkTextLength(s.size(), id);
        return Value::string(s);
    }

    static Result single(Value v) {
        Result r;
        r.value_ = std::move(v);
        return r;
    }
    static Result many(std::vector<Value> items) {
        Result r;
        r.collection_ = true;
        r.items_ = std::move(items);
        return r;
    }
    static bool truth(const Result& r) { return r.value_.asBoolean(); }
    static qint32 integerOf(const Value& v) { return v.asInteger(); }
    QString text(const Value& v) { return ev_.textOf(v, 1, reads_); }

    // The elements of a collection result, or the single value as a collection of one (nil: none).
    static const std::vector<Value>& itemsOf(const Result& r, std::vector<Value>& hold) {
        // The reference returned points either into r or to hold, so both must outlive its use.
        if (r.collection_)
            return r.items_;
        hold.clear();
        if (!r.value_.isNull())
            hold.push_back(r.value_);
        return hold;
    }

    Result literal(NodeId id) const {
        switch (e_.literalKind(id)) {
        case LiteralKind::Nil:
            return {};
        case LiteralKind::Boolean:
            return single(Value::boolean(e_.booleanValue(id)));
        case LiteralKind::Integer:
            return single(Value::integer(e_.integerValue(id)));
        case LiteralKind::Double:
            return single(Value::real(e_.doubleValue(id)));
        case LiteralKind::String:
            return single(Value::string(e_.stringValue(id)));
        }
        return {};
    }

    // ---- operators ----

    Result unary(NodeId id) {
        // `not nil` is true because nil reads as false, and `-nil` is nil.
        const Value v = eval(e_.operand(id)).value_;
        if (e_.unaryOp(id) == UnaryOp::Not)
            return single(Value::boolean(!v.asBoolean()));
        if (v.type() == ValueType::Integer) {
            // The 32-bit range reaches one further down than up: -2147483648 has no positive
            // counterpart, so negating it is an overflow.
            if (v.asInteger() == std::numeric_limits<qint32>::min())
                fail(id, QStringLiteral("integer overflow"));
            return single(Value::integer(-v.asInteger()));
        }
        if (v.type() == ValueType::Double)
            return single(Value::real(-v.asDouble()));
        return {};
    }

    Result binary(NodeId id) {
        const BinaryOp op = e_.binaryOp(id);
        if (op == BinaryOp::And || op == BinaryOp::Or) {
            // Only what decides the result is read (and subscribed).
            const bool l = truth(eval(e_.left(id)));
            // The left side decides when it is true for `or` or false for `and`; in both cases l
            // equals (op == Or), and the right side is left alone.
            if (l == (op == BinaryOp::Or))
                return single(Value::boolean(l));
            return single(Value::boolean(truth(eval(e_.right(id)))));
        }
        const NodeBinding& n = b_.node(id);
        // Identity is left out because a class travels in class_ and not in the value that
        // operand() returns. The range test leans on the comparing operators standing together in
        // BinaryOp, from Equal to GreaterOrEqual.
        if (n.compare != CompareMode::Identity && op >= BinaryOp::Equal && op <= BinaryOp::GreaterOrEqual) {
            // Values compared in place: a select over many objects copies no text.
            Result lh, rh;
            // lh and rh hold what could not be read in place, so they have to live as long as a
            // and b.
            const Value& a = operand(e_.left(id), lh);
            const Value& b = operand(e_.right(id), rh);
            // For `<>` the right-hand test is false, which turns the answer round: equal values
            // give true == false, hence false.
            if (op == BinaryOp::Equal || op == BinaryOp::NotEqual)
                return single(Value::boolean(equalValues(a, b, n.compare) == (op == BinaryOp::Equal)));
            return single(Value::boolean(ordered(op, a, b, n.compare)));
        }
        const Result l = eval(e_.left(id));
        const Result r = eval(e_.right(id));
        switch (op) {
        case BinaryOp::Equal:
            return single(Value::boolean(equal(l, r, n.compare)));
        case BinaryOp::NotEqual:
            return single(Value::boolean(!equal(l, r, n.compare)));
        case BinaryOp::Less:
        case BinaryOp::LessOrEqual:
        case BinaryOp::Greater:
        case BinaryOp::GreaterOrEqual:
            return single(Value::boolean(ordered(op, l.value_, r.value_, n.compare)));
        default:
            return arithmetic(id, op, n.type, l.value_, r.value_);
        }
    }

    // Two classes are compared by class_. If just one side carries a class, the other class_ is
    // null and the answer is false; without any class the objects are compared, and nil = nil
    // holds.
    static bool equal(const Result& l, const Result& r, CompareMode mode) {
        if (mode == CompareMode::Identity) {
            if (l.class_ || r.class_)
                return l.class_ == r.class_;
            return l.value_.asObject() == r.value_.asObject();
        }
        return equalValues(l.value_, r.value_, mode);
    }
    static bool equalValues(const Value& a, const Value& b, CompareMode mode) {
        switch (mode) {
        case CompareMode::Text:
            return a.asString() == b.asString();
        case CompareMode::Boolean:
            return a.asBoolean() == b.asBoolean();
        case CompareMode::Identity:
            return a.asObject() == b.asObject();
        default:
            // Covers Nullness, Number and Value: nil equals nil and nothing else, and 3 equals 3.0
            // through same().
            if (a.isNull() || b.isNull())
                return a.isNull() && b.isNull();
            return same(a, b);
        }
    }

    // The single value of an operand, read in place where it can be (an attribute of the current
    // element, a variable) and evaluated into `hold` otherwise. Counts the same steps as eval.
    const Value& operand(NodeId id, Result& hold) {
        // The short way is open to a bare name. It goes around eval(), so it has to call step()
        // itself, and it reports the read of a member just as readValue does.
        if (e_.kind(id) == NodeKind::Feature && e_.receiver(id) == NoNode && !e_.hasArgumentList(id)) {
            const NodeBinding& n = b_.node(id);
            if (n.how == Resolution::Member && n.member->isAttribute() && !elements_.back()->collection_) {
                step(id);
                Object* o = elements_.back()->value_.asObject();
                // An attribute of nil is nil; nil_ gives the returned reference something lasting
                // to point at.
                if (!o)
                    return nil_;
                checkMember(o, n.member, id);
                const Value& v = o->value(n.member->index);
                if (reads_)
                    reads_->member(o, n.member->index);
                return v;
            }
            if (n.how == Resolution::Variable && !n.type.isCollection() && !n.type.is(TypeKind::Class)) {
                const Variables::Entry* v = variableEntry(id, n);
                // A live variable has to be subscribed, which variable() does on the long way
                // through eval.
                if (!v->live) {
                    step(id);
                    return v->value;
                }
            }
        }
        hold = eval(id);
        return hold.value_;
    }

    // The variable of a node, looked up once per evaluation.
    const Variables::Entry* variableEntry(NodeId id, const NodeBinding& n) {
        if (size_t(n.variable) >= variables_.size())
            variables_.resize(size_t(n.variable) + 1, nullptr);
        const Variables::Entry*& v = variables_[size_t(n.variable)];
        if (!v) {
            // The variables passed in may be others than those the expression was bound with, so a
            // name can still be missing here.
            v = vars_ ? vars_->find(b_.variableName(n.variable)) : nullptr;
            if (!v)
                fail(id, QStringLiteral("the variable '%1' is not set").arg(e_.name(id)));
        }
        return v;
    }

    // `<`, `<=`, `>`, `>=`: false where the two are not ordered.
    static bool ordered(BinaryOp op, const Value& a, const Value& b, CompareMode mode) {
        // A nil number beside another number makes all four operators false, so nil < 5 and nil >=
        // 5 both fail. Otherwise order() gives a negative, zero or positive number that the
        // operator is read from.
        const auto c = order(a, b, mode);
        if (!c)
            return false;
        return op == BinaryOp::Less          ? *c < 0
               : op == BinaryOp::LessOrEqual ? *c <= 0
               : op == BinaryOp::Greater     ? *c > 0
                                             : *c >= 0;
    }

    // Nothing when the two are not ordered (a nil number).
    static std::optional<int> order(const Value& a, const Value& b, CompareMode mode) {
        switch (mode) {
        case CompareMode::Text:
            // Case counts here, other than in orderKeys: 'B' < 'a' is true by code unit, while
            // orderby puts a before B. A nil text compares as ''.
            return a.asString().compare(b.asString());
        case CompareMode::Boolean:
            return int(a.asBoolean()) - int(b.asBoolean());
        default:
            if (a.isNull() && b.isNull())
                return 0;
            if (a.isNull() || b.isNull())
                return std::nullopt;
            return orderKeys(a, b);
        }
    }

    // type is the static result type that the binder chose, and it picks the branch: text, Integer
    // or Double. A nil operand counts as an empty text when joining and makes arithmetic nil. That
    // test comes ahead of the one for division, so nil / 0 is nil and no error.
    Result arithmetic(NodeId id, BinaryOp op, const Type& type, const Value& a, const Value& b) {
        if (type.is(TypeKind::String))
            return single(checkedText(a.asString() + b.asString(), id));
        if (a.isNull() || b.isNull())
            return {};
        if (type.is(TypeKind::Integer)) {
            // Worked out in 64 bits: even the largest product of two 32-bit numbers, 2 to the
            // power 62, fits, so the check afterwards sees the true value.
            const qint64 x = a.asInteger();
            const qint64 y = b.asInteger();
            const qint64 v = op == BinaryOp::Plus ? x + y : op == BinaryOp::Minus ? x - y : x * y;
            bool overflow = false;
            const Value res = integerOrOverflow(v, overflow);
            if (overflow)
                fail(id, QStringLiteral("integer overflow"));
            return single(res);
        }
        const double x = number(a);
        const double y = number(b);
        switch (op) {
        case BinaryOp::Plus:
            return single(Value::real(x + y));
        case BinaryOp::Minus:
            return single(Value::real(x - y));
        case BinaryOp::Times:
            return single(Value::real(x * y));
        default:
            // Zero is refused, where floating-point division would give infinity or NaN.
            if (y == 0)
                fail(id, QStringLiteral("division by zero"));
            return single(Value::real(x / y));
        }
    }

    // ---- names ----

    Result feature(NodeId id) {
        const NodeBinding& n = b_.node(id);
        switch (n.how) {
        case Resolution::Variable:
            return variable(id, n);
        case Resolution::Class: {
            // A class travels in class_ with the value left nil; class operations, comparisons and
            // class arguments read it from there.
            Result r;
            r.class_ = n.cls;
            return r;
        }
        case Resolution::Member:
            return member(id, n);
        case Resolution::Operation:
            return operation(id, n);
        default:
            fail(id, QStringLiteral("'%1' is not bound").arg(e_.name(id)));
        }
    }

    // The receiver of a feature: its receiver node, or the current element.
    const Result& receiver(NodeId id, Result& hold) {
        // The current element is returned by reference to a Result that lives outside elements_,
        // so it stays valid when nested iterations make the vector grow.
        const NodeId r = e_.receiver(id);
        if (r == NoNode)
            return *elements_.back();
        hold = eval(r);
        return hold;
    }

    // Gives the variable in the shape the binding asks for, which may differ from how it is
    // stored: a single value wanted as a collection becomes one item, or none for nil.
    Result variable(NodeId id, const NodeBinding& n) {
        const Variables::Entry* v = variableEntry(id, n);
        if (v->type.is(TypeKind::Class)) {
            Result r;
            r.class_ = v->type.cls;
            return r;
        }
        const bool wantsMany = n.type.isCollection();
        if (v->live) {
            if (reads_)
                reads_->variable(*v->live);
            if (!wantsMany)
                return single(v->live->value());
            if (!v->live->isList())
                return many(v->live->value().isNull() ? std::vector<Value>{}
                                                      : std::vector<Value>{v->live->value()});
            std::vector<Value> items;
            for (Object* o : v->live->list())
                items.push_back(Value::object(o));
            return many(std::move(items));
        }
        if (!wantsMany)
            return single(v->value);
        if (v->items.empty() && !v->value.isNull())
            return many({v->value});
        return many(v->items);
    }

    void checkMember(Object* o, const MemberInfo* m, NodeId id) const {
        // The context handed to a run need not be of the class the expression was bound for, so
        // the class is tested again before the member's index is used; in an unrelated class that
        // index would mean another member or none.
        if (!o->isA(m->owner))
            fail(id, QStringLiteral("%1 has no member '%2'").arg(o->classInfo()->name, m->name));
    }

    // Reads first, then subscribes: loading a member on its first read is no change the reader
    // should hear of.
    Value readValue(Object* o, const MemberInfo* m, NodeId id) {
        checkMember(o, m, id);
        Value v = o->value(m->index);
        if (reads_)
            reads_->member(o, m->index);
        // Attributes are not filtered. A link to an object outside reach reads as nil, though the
        // read has been reported all the same.
        if (!m->isAttribute() && !reaches(v.asObject()))
            return Value();
        return v;
    }

    bool reaches(const Object* o) const { return !o || !reachable_ || (*reachable_)(o); }

    // Appends what one object contributes. A nil attribute is kept and a nil link is dropped: over
    // three objects, the attribute values 5, nil, 7 give three items, and the links A, nil, B give
    // two.
    void gatherMember(Object* o, const MemberInfo* m, std::vector<Value>& out, NodeId id) {
        checkMember(o, m, id);
        if (m->isMulti()) {
            const ObjectList& list = o->list(m->index);
            // Checked before copying and with the unfiltered count, so a huge list is refused
            // before memory is spent on it.
            checkItems(out.size() + size_t(list.count()), id);
            for (Object* x : list)
                if (reaches(x))
                    out.push_back(Value::object(x));
            if (reads_)
                reads_->member(o, m->index);
            return;
        }
        Value v = readValue(o, m, id);
        if (m->isAttribute() || !v.isNull())
            out.push_back(std::move(v));
    }

    // Over a collection, nil elements are skipped and each object costs a step. On a single nil, a
    // multi member gives an empty collection and any other member gives nil, so navigating through
    // a missing object does not fail.
    Result member(NodeId id, const NodeBinding& n) {
        Result hold;
        const Result& recv = receiver(id, hold);
        const MemberInfo* m = n.member;
        if (recv.collection_) {
            std::vector<Value> out;
            out.reserve(recv.items_.size());
            for (const Value& v : recv.items_)
                if (Object* o = v.asObject()) {
                    step(id);
                    gatherMember(o, m, out, id);
                }
            return many(std::move(out));
        }
        Object* o = recv.value_.asObject();
        if (m->isMulti()) {
            std::vector<Value> out;
            if (o)
                gatherMember(o, m, out, id);
            return many(std::move(out));
        }
        return o ? single(readValue(o, m, id)) : Result();
    }

    // ---- operations ----

    Result operation(NodeId id, const NodeBinding& n) {
        Result hold;
        const Result& recv = receiver(id, hold);
        switch (opInfo(n.op).receiver) {
        case OpReceiver::Collection:
            return collectionOperation(id, n, recv);
        case OpReceiver::Class:
            return classOperation(id, n.op, recv.class_);
        default:
            return valueOperation(id, n, recv);
        }
    }

    // The argument evaluated with `element` as the current element.
    Result iterate(NodeId arg, const Value& element) {
        // current lives in this frame and elements_ keeps just its address, so the guard has to
        // take it off before the frame ends, on an exception too. pop is declared after current
        // and is therefore destroyed first.
        const Result current = single(element);
        elements_.push_back(&current);
        struct Pop {
            std::vector<const Result*>& s;
            ~Pop() { s.pop_back(); }
        } pop{elements_};
        return eval(arg);
    }

    const ClassInfo* classArgument(NodeId arg) {
        const NodeBinding& n = b_.node(arg);
        // A class written by name needs no evaluation. Otherwise the expression runs, and it may
        // give no class, which is null here.
        return n.how == Resolution::Class ? n.cls : eval(arg).class_;
    }

    // Keeps the first of equal elements in the order met: 3, 1, 3 gives 3, 1.
    std::vector<Value> unique(const std::vector<Value>& items, NodeId id) {
        ValueSet seen;
        std::vector<Value> out;
        for (const Value& v : items) {
            step(id);
            if (seen.insert(v).second)
                out.push_back(v);
        }
        return out;
    }

    // Works on items alone, so a single value behaves as a collection of one and nil as an empty
    // one. items refers into recv or hold, so neither may change below. The scans charge steps of
    // their own, besides those that evaluating an argument costs, so that long collections count
    // against the limit even where nothing is evaluated per element.
    Result collectionOperation(NodeId id, const NodeBinding& n, const Result& recv) {
        std::vector<Value> hold;
        const std::vector<Value>& items = itemsOf(recv, hold);
        const auto args = e_.arguments(id);
        switch (n.op) {
        case Op::Select: {
            std::vector<Value> out;
            for (const Value& v : items) {
                step(id);
                if (truth(iterate(args[0], v)))
                    out.push_back(v);
            }
            return many(std::move(out));
        }
        case Op::Collect: {
            // The static type decides whether nil is dropped: links that lead nowhere vanish and
            // nil attribute values stay, just as in gatherMember.
            const Type& t = b_.type(args[0]);
            const bool dropNil = t.kind == TypeKind::Object || t.kind == TypeKind::Nil;
            std::vector<Value> out;
            for (const Value& v : items) {
                step(id);
                Result r = iterate(args[0], v);
                // A collection given by one element is poured in flat: (1, 2) and then (3) end as
                // 1, 2, 3. The size is tested after each element, before the next can add more.
                if (r.collection_)
                    out.insert(out.end(), r.items_.begin(), r.items_.end());
                else if (!dropNil || !r.value_.isNull())
                    out.push_back(std::move(r.value_));
                checkItems(out.size(), id);
            }
            return many(std::move(out));
        }
        case Op::OrderBy: {
            // Keys are computed once per element, not per comparison, and positions are sorted
            // instead of values. With the keys b, nil, A the order becomes 1, 2, 0. The stable
            // sort leaves elements with equal keys as they stood.
            std::vector<Value> keys;
            keys.reserve(items.size());
            for (const Value& v : items) {
                step(id);
                keys.push_back(iterate(args[0], v).value_);
            }
            std::vector<size_t> order(items.size());
            std::iota(order.begin(), order.end(), size_t(0));
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return orderKeys(keys[a], keys[b]) < 0; });
            std::vector<Value> out;
            out.reserve(items.size());
            for (size_t i : order)
                out.push_back(items[i]);
            return many(std::move(out));
        }
        case Op::First:
            return items.empty() ? Result() : single(items.front());
        case Op::Last:
            return items.empty() ? Result() : single(items.back());
        case Op::Size:
            return single(Value::integer(qint32(items.size())));
        case Op::IsEmpty:
            return single(Value::boolean(items.empty()));
        case Op::NotEmpty:
            return single(Value::boolean(!items.empty()));
        case Op::Includes:
        case Op::IndexOf: {
            const Value x = eval(args[0]).value_;
            steps(id, items.size());
            const auto it =
                std::find_if(items.begin(), items.end(), [&](const Value& v) { return same(v, x); });
            if (n.op == Op::Includes)
                return single(Value::boolean(it != items.end()));
            // Positions count from 0, and -1 says that nothing was found.
            return single(Value::integer(it == items.end() ? -1 : qint32(it - items.begin())));
        }
        case Op::Union:
        case Op::Intersection:
        case Op::Difference: {
            const Result other = eval(args[0]);
            std::vector<Value> otherHold;
            const std::vector<Value>& b = itemsOf(other, otherHold);
            steps(id, items.size() + b.size());
            std::vector<Value> out;
            ValueSet seen;
            if (n.op == Op::Union) {
                // Duplicates go even within one side: 1, 1, 2 with 2, 3 gives 1, 2, 3.
                for (const auto* list : {&items, &b})
                    for (const Value& v : *list)
                        if (seen.insert(v).second)
                            out.push_back(v);
                checkItems(out.size(), id);
                return many(std::move(out));
            }
            const ValueSet inB(b.begin(), b.end());
            const bool keepCommon = n.op == Op::Intersection;
            // Equal to keepCommon means in b for an intersection and not in b for a difference.
            // seen drops repeats, so 1, 1, 2 minus 2 gives 1. The order is the receiver's.
            for (const Value& v : items)
                if (bool(inB.count(v)) == keepCommon && seen.insert(v).second)
                    out.push_back(v);
            return many(std::move(out));
        }
        case Op::AsSet:
            return many(unique(items, id));
        case Op::AsSequence:
            return many(items);
        case Op::FilterOnType: {
            const ClassInfo* cls = classArgument(args[0]);
            steps(id, items.size());
            std::vector<Value> out;
            for (const Value& v : items)
                if (Object* o = v.asObject(); o && cls && o->isA(cls))
                    out.push_back(v);
            return many(std::move(out));
        }
        case Op::IndexOfString: {
            const QString s = text(eval(args[0]).value_);
            for (size_t i = 0; i < items.size(); ++i) {
                step(id);
                if (text(items[i]).compare(s, Qt::CaseInsensitive) == 0)
                    return single(Value::integer(qint32(i)));
            }
            return single(Value::integer(-1));
        }
        case Op::AsCommaList: {
            // Representations are counted from 1 here, so 0 and negative numbers are raised to it.
            const int representation = std::max(1, integerOf(eval(args[0]).value_));
            QStringList texts;
            qsizetype length = 0;
            for (const Value& v : items) {
                step(id);
                texts << ev_.textOf(v, representation, reads_);
                // One more for the separator. Testing the running length stops a long list before
                // its whole text is built.
                length += texts.back().size() + 1;
                checkTextLength(length, id);
            }
            return single(checkedText(commaText(texts), id));
        }
        default:
            fail(id, QStringLiteral("unknown operation"));
        }
    }

    Result classOperation(NodeId id, Op op, const ClassInfo* cls) {
        switch (op) {
        case Op::AllInstances:
        case Op::AllLoadedObjects: {
            if (!cls)
                return many({});
            // Read before subscribing: fetching the extent adds objects, which is no change for us.
            const ObjectList& extent =
                op == Op::AllInstances ? ev_.space.extent(cls) : ev_.space.knownExtent(cls);
            // The whole extent is measured and charged, before unloaded or unreachable objects are
            // left out.
            checkItems(size_t(extent.count()), id);
            steps(id, size_t(extent.count()));
            std::vector<Value> out;
            out.reserve(size_t(extent.count()));
            for (Object* o : extent)
                if ((op == Op::AllInstances || o->isLoaded()) && reaches(o))
                    out.push_back(Value::object(o));
            // Reported even when nothing was found, so that a first object appearing later is
            // noticed.
            if (reads_)
                reads_->extent(cls);
            return many(std::move(out));
        }
        case Op::EmptyList:
            return many({});
        default:
            return single(Value::string(cls ? cls->name : QString()));
        }
    }

    struct Arguments {
        const ClassInfo* cls = nullptr;
        Value a;
        Value b;
    };

    Result valueOperation(NodeId id, const NodeBinding& n, const Result& recv) {
        // The arguments do not depend on the receiver: evaluated once, also over a collection.
        const auto args = e_.arguments(id);
        Arguments a;
        switch (n.op) {
        case Op::OclIsTypeOf:
        case Op::OclIsKindOf:
        case Op::OclAsType:
        case Op::SafeCast:
            a.cls = classArgument(args[0]);
            break;
        default:
            if (args.size() > 0)
                a.a = eval(args[0]).value_;
            if (args.size() > 1)
                a.b = eval(args[1]).value_;
            break;
        }
        // The one operation here that gives a class, so it cannot go through apply(), which
        // returns a Value. A nil receiver gives no class.
        if (n.op == Op::OclType) {
            Result r;
            if (Object* o = recv.value_.asObject())
                r.class_ = o->classInfo();
            return r;
        }
        if (!n.collect) {
            // A class has a nil value, so its name has to be taken here, before apply() would turn
            // it into an empty text.
            if (n.op == Op::AsString && recv.class_)
                return single(Value::string(recv.class_->name));
            return single(apply(id, n.op, recv.value_, a));
        }
        // Operations that give objects drop what came out as nil, so casting five objects of which
        // two fit leaves two. Other results keep their nils and stay in step with the receiver.
        const bool dropNil = n.type.kind == TypeKind::Object;
        std::vector<Value> out;
        out.reserve(recv.items_.size());
        for (const Value& v : recv.items_) {
            step(id);
            Value r = apply(id, n.op, v, a);
            if (!dropNil || !r.isNull())
                out.push_back(std::move(r));
        }
        return many(std::move(out));
    }

    // Works on one value with arguments already evaluated. o is null for nil and for values that
    // are no object, and the operations that ask about an object answer that with false or nil.
    Value apply(NodeId id, Op op, const Value& v, const Arguments& a) {
        Object* o = v.asObject();
        switch (op) {
        case Op::OclIsTypeOf:
            return Value::boolean(o && o->classInfo() == a.cls);
        case Op::OclIsKindOf:
            return Value::boolean(o && o->isA(a.cls));
        case Op::OclAsType:
        case Op::SafeCast:
            return Value::object(o && o->isA(a.cls) ? o : nullptr);
        case Op::AsString:
            return checkedText(text(v), id);
        case Op::SubString: {
            const QString s = text(v);
            // Positions count from 1 and both ends belong to the part: 'Hello' from 2 to 4 gives
            // 'ell', taken as mid(1, 3). Ends beyond the text are pulled in, and a range that then
            // runs backwards gives ''.
            const qint64 from = std::max<qint64>(1, integerOf(a.a));
            const qint64 to = std::min<qint64>(s.size(), integerOf(a.b));
            return Value::string(to < from ? QString() : s.mid(from - 1, to - from + 1));
        }
        case Op::Length:
            return Value::integer(qint32(text(v).size()));
        case Op::ToUpper:
            return Value::string(text(v).toUpper());
        case Op::Trim:
            return Value::string(trimControl(text(v)));
        case Op::RegExpMatch: {
            const QString s = text(v);
            const QString pattern = text(a.a);
            if (pattern != ev_.regexPattern) {
                ev_.regexPattern = pattern;
                ev_.regex = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                            QRegularExpression::UseUnicodePropertiesOption);
            }
            // An invalid pattern matches nothing and is not reported. A match anywhere in the text
            // is enough.
            return Value::boolean(ev_.regex.isValid() && ev_.regex.match(s).hasMatch());
        }
        case Op::SqlLikeCaseInsensitive:
            return Value::boolean(TextComparer::like(text(v).toUpper(), text(a.a).toUpper()));
        case Op::StrToIntDef:
            return Value::integer(parseIntegerText(text(v)).value_or(integerOf(a.a)));
        case Op::StrIsInteger:
            return Value::boolean(parseIntegerText(text(v)).has_value());
        case Op::Translate: {
            const QString s = text(v);
            return Value::string(ev_.translator ? ev_.translator(s) : s);
        }
        case Op::TextConform: {
            const QString s = text(v);
            const QString pattern = text(a.b);
            const int mode = integerOf(a.a);
            // An empty pattern, an empty text and mode -1 conform without the comparer being
            // asked.
            return Value::boolean(pattern.isEmpty() || s.isEmpty() || mode == -1 ||
                                  textComparer().compare(s, pattern, mode));
        }
        case Op::BoldObjectByID:
            return Value::object(objectById(text(v)));
        case Op::Flagged:
            // True when at least one bit of the mask is set: 6 with mask 2 is true, 6 with mask 1
            // is false.
            return Value::boolean((integerOf(v) & integerOf(a.a)) != 0);
        case Op::InnerBoldID:
            return o ? Value::integer(o->id()) : Value();
        case Op::AddrAsInteger:
            return o ? Value::integer(o->sessionSerial()) : Value();
        case Op::BoldObjectIsNew:
            // The core keeps a changed stored object Modified too; a new one has no database id yet.
            return Value::boolean(
                o &&
                (o->isTransient() || (o->existenceState() == ExistenceState::Existing &&
                                      o->persistenceState() == PersistenceState::Modified && o->id() < 0)));
        case Op::BoldObjectIsDeleted:
            return Value::boolean(o && o->isDeleted());
        case Op::BoldObjectExists:
            return Value::boolean(o && o->existenceState() == ExistenceState::Existing);
        case Op::PersistenceState:
            return o ? Value::string(persistenceStateName(int(o->persistenceState()))) : Value();
        case Op::InnerTopSortedIndex:
            return o ? Value::integer(o->classInfo()->index) : Value();
        default:
            fail(id, QStringLiteral("unknown operation"));
        }
    }

    // A text that is no identity, -1, or an identity of no object give nil; a look-up the store turned
    // down raises its error (an object not read is no object that is not there).
    Object* objectById(const QString& text) const {
        const auto id = parseIntegerText(text);
        if (!id || *id == -1)
            return nullptr;
        return ev_.lookup ? ev_.lookup(*id) : ev_.space.findById(*id);
    }

    Evaluator::Impl& ev_;
    const BoundExpression& b_;
    const Expression& e_;
    const Result& self_;
    const Variables* vars_;
    Reads* reads_;
    // The objects navigation may reach (none: every object).
    const Reachable* reachable_;
    std::vector<const Result*> elements_;
    std::vector<const Variables::Entry*> variables_; // by BoundExpression variable index
    const Value nil_;
};

// ---- Impl ----

Result Evaluator::Impl::run(const BoundExpression& b, const Result& self, const Variables* variables,
                            Reads* reads, NodeId node, const Reachable* reachable) {
    // Counts open runs, so the steps start at 0 just for the outermost one. Derivations and
    // representations evaluated on the way go on counting, which limits the evaluation as a whole.
    // The destructor keeps the count right after an exception.
    struct Outer {
        Impl& ev;
        explicit Outer(Impl& ev) : ev(ev) {
            if (ev.runs++ == 0)
                ev.steps = 0;
        }
        ~Outer() { --ev.runs; }
    } outer(*this);
    // The context as the binding expects it: a collection for a collection context.
    Result context;
    const Result* ctx = &self;
    // The shapes can differ because the expression may have been bound for the other one. A single
    // value becomes a collection of one and nil an empty collection; a collection is cut to its
    // first element, or nil if it has none.
    if (b.selfType().isCollection() != self.collection_) {
        context = self;
        context.collection_ = b.selfType().isCollection();
        if (context.collection_) {
            if (!self.value_.isNull())
                context.items_ = {self.value_};
        } else {
            context.value_ = self.items_.empty() ? Value() : self.items_.front();
            context.items_.clear();
        }
        ctx = &context;
    }
    if (node == NoNode)
        node = b.expression().root();
    Result r = Run(*this, b, *ctx, variables, reads, reachable).eval(node);
    // Results built inside a run carry no type, so the static type of the node is put on here.
    r.type_ = b.type(node);
    return r;
}

// Values other than objects are turned straight into text. For an object the classes are walked
// from its own up through the bases; each is asked for the wanted number and then for number 1, so
// a class's own number 1 wins over a base class's number 2. The first hit is evaluated, and
// without one the text is empty.
QString Evaluator::Impl::textOf(const Value& v, int representation, Reads* reads) {
    Object* o = v.asObject();
    if (!o)
        return plainText(v);
    for (const ClassInfo* c = o->classInfo(); c; c = c->base) {
        auto it = representations.constFind(qMakePair(c, representation));
        if (it == representations.constEnd() && representation != 1)
            it = representations.constFind(qMakePair(c, 1));
        if (it == representations.constEnd())
            continue;
        const auto b = prepare(*it, Type::object(c), nullptr);
        // A representation that asks for the text of its own object ends at the depth or step
        // limit, as this run counts on with the one around it.
        return plainText(run(*b, Result::ofObject(o), nullptr, reads).value_);
    }
    return {};
}

std::shared_ptr<const BoundExpression> Evaluator::Impl::prepare(const QString& text, const Type& self,
                                                                const Variables* vars) {
    // The parts are set off by the control character 0x1F, so that text, type and signature do not
    // run together into one key. The signature belongs in it because the declared variables decide
    // how names resolve.
    QString key = text;
    key += QChar(0x1F);
    key += self.name();
    if (vars) {
        key += QChar(0x1F);
        key += vars->signature();
    }
    if (BoundEntry* e = bound.object(key)) {
        if (e->error)
            throw *e->error;
        return e->bound;
    }
    // Owned by this function until insert() hands it to the cache, hence the delete on the way
    // out. A BindError is remembered in the entry; a parse error from parsed.get() is not kept
    // here and passes on.
    auto* entry = new BoundEntry;
    try {
        entry->bound = bindExpression(parsed.get(text), space.model(), self, vars);
    } catch (const BindError& err) {
        entry->error = err;
    } catch (...) {
        delete entry;
        throw;
    }
    // Copied before insert(), because from then on the cache owns entry and may delete it.
    const BoundEntry result = *entry;
    bound.insert(key, entry);
    if (result.error)
        throw *result.error;
    return result.bound;
}

// Binds a member's expression once, for the class that owns the member and not for the object's
// own class, so one entry serves derived classes as well. Success and failure both stay in
// derivations.
std::shared_ptr<const BoundExpression> Evaluator::Impl::derivation(const MemberInfo* m) {
    auto it = derivations.find(m);
    if (it == derivations.end()) {
        BoundEntry entry;
        const QString where = m->owner->name + QLatin1Char('.') + m->name;
        try {
            entry.bound =
                bindExpression(parsed.get(m->derivation.expression), space.model(), Type::object(m->owner));
            const Type& t = entry.bound->resultType();
            // A result type that the member cannot hold is found here, before a value is derived.
            // The error concerns the expression as a whole, so it points at its start.
            if (!fitsMember(t, m))
                throw BindError(0, QStringLiteral("the expression gives %1, but %2 holds %3")
                                       .arg(t.name(), where, Type::member(m).name()));
        } catch (const Error& err) {
            // The expression may have been bound before the type check failed, so it is cleared.
            // Parse and bind errors alike are kept as a BindError, with the member named in front
            // of the message and the position left as it was.
            entry.bound.reset();
            entry.error = BindError(err.position(), where + QStringLiteral(": ") + err.message());
        }
        it = derivations.emplace(m, std::move(entry)).first;
    }
    if (it->second.error)
        throw *it->second.error;
    return it->second.bound;
}

// ---- Evaluator ----

Evaluator::Evaluator(ObjectSpace& space) : d(std::make_unique<Impl>(space)) {
    // Makes this the evaluator that the space uses for derivations. The space is held by reference
    // and must outlive the evaluator, whose destructor still calls it.
    space.setDerivationEvaluator(this);
}

Evaluator::~Evaluator() {
    // Another evaluator may have registered since, and its entry must not be cleared.
    if (d->space.derivationEvaluator() == this)
        d->space.setDerivationEvaluator(nullptr);
}

ObjectSpace& Evaluator::space() const {
    return d->space;
}

std::shared_ptr<const BoundExpression> Evaluator::prepare(const QString& text, const Type& self,
                                                          const Variables* variables) {
    return d->prepare(text, self, variables);
}

Result Evaluator::evaluate(const QString& text, Object* self, const Variables* variables,
                           Subscriber* subscriber) {
    const Result context = Result::ofObject(self);
    return evaluate(*d->prepare(text, context.type(), variables), context, variables, subscriber);
}

Result Evaluator::evaluate(const QString& text, const ObjectList& self, const Variables* variables,
                           Subscriber* subscriber) {
    const Result context = Result::ofList(self);
    return evaluate(*d->prepare(text, context.type(), variables), context, variables, subscriber);
}

// Navigation from self gives just the objects that the filter accepts: a link to another reads as
// nil, and lists leave it out. self itself is not put to the filter, and nothing is subscribed.
Result Evaluator::evaluateReaching(const QString& text, Object* self, const Reachable& reachable,
                                   const Variables* variables) {
    d->space.checkThread();
    const Result context = Result::ofObject(self);
    return d->run(*d->prepare(text, context.type(), variables), context, variables, nullptr, NoNode,
                  &reachable);
}

Result Evaluator::evaluate(const BoundExpression& expression, const Result& self, const Variables* variables,
                           Subscriber* subscriber) {
    d->space.checkThread();
    if (!subscriber)
        return d->run(expression, self, variables, nullptr);
    ReadsInto<Subscriber> reads(*subscriber);
    return d->run(expression, self, variables, &reads);
}

MemberTarget Evaluator::evaluateMember(const QString& text, Object* self, const Variables* variables,
                                       Subscriber* subscriber) {
    const Result context = Result::ofObject(self);
    return evaluateMember(*d->prepare(text, context.type(), variables), context, variables, subscriber);
}

// Gives the object and member index at the end of a path in place of the value. For `a.b.c` it
// runs a.b and returns that object with the index of c; c itself is neither read nor subscribed.
// An empty target comes back when the expression does not end in a member, when that member
// applies to a collection, or when no fitting object was found.
MemberTarget Evaluator::evaluateMember(const BoundExpression& expression, const Result& self,
                                       const Variables* variables, Subscriber* subscriber) {
    const Expression& e = expression.expression();
    const NodeId last = e.root();
    const NodeBinding& n = expression.node(last);
    if (e.kind(last) != NodeKind::Feature || n.how != Resolution::Member || n.collect || !n.member)
        return {};
    Result owner;
    if (const NodeId receiver = e.receiver(last); receiver != NoNode) {
        std::optional<ReadsInto<Subscriber>> reads;
        if (subscriber)
            reads.emplace(*subscriber);
        owner = d->run(expression, self, variables, reads ? &*reads : nullptr, receiver);
    } else {
        owner = self;
    }
    Object* object = owner.isCollection() ? nullptr : owner.object();
    if (!object || !object->isA(n.member->owner))
        return {};
    return {object, n.member->index};
}

QString Evaluator::text(const Value& value, Subscriber* subscriber) {
    return text(value, 1, subscriber);
}

QString Evaluator::text(const Value& value, int representation, Subscriber* subscriber) {
    if (!subscriber)
        return d->textOf(value, representation, nullptr);
    ReadsInto<Subscriber> reads(*subscriber);
    return d->textOf(value, representation, &reads);
}

// An expression already set for the same class and number is replaced. Texts made later use the
// new one, since textOf looks it up on each call and the cache of bound expressions goes by the
// text.
void Evaluator::setTextRepresentation(const ClassInfo* cls, const QString& expression, int representation) {
    d->representations.insert(qMakePair(cls, representation), expression);
}

void Evaluator::setLimits(const Limits& limits) {
    d->limits = limits;
}

const Limits& Evaluator::limits() const {
    return d->limits;
}

void Evaluator::setTranslator(std::function<QString(const QString&)> translator) {
    d->translator = std::move(translator);
}

// Takes the place of the space's findById when an expression looks an object up by its identity;
// an empty function restores that.
void Evaluator::setObjectLookup(std::function<Object*(qint32 id)> lookup) {
    d->lookup = std::move(lookup);
}

ExpressionCache& Evaluator::expressionCache() {
    return d->parsed;
}

// Computes the value of one derived member and hands it to ctx. It may run in the middle of
// another evaluation on this evaluator and then shares its steps and depth. What the expression
// reads is subscribed through ctx, and no variables are available to it.
void Evaluator::derive(Object* object, const MemberInfo* member, DeriveContext& ctx) {
    const auto b = d->derivation(member);
    ReadsInto<DeriveContext> reads(ctx);
    const Result r = d->run(*b, Result::ofObject(object), nullptr, &reads);
    if (member->isMulti()) {
        std::vector<Value> hold;
        // A single result for a multi member is treated as a list of one; assigning it to hold
        // gives the reference something that lasts. nil is skipped below.
        const std::vector<Value>& items = r.isCollection() ? r.items() : (hold = {r.value()});
        for (const Value& v : items)
            if (Object* o = v.asObject())
                ctx.list().add(o);
    } else if (member->isAttribute() && member->type == AttributeType::Double &&
               r.value().type() == ValueType::Integer) {
        // An Integer result would otherwise reach a Double attribute as an Integer, so 3 is turned
        // into 3.0.
        ctx.setValue(Value::real(r.value().asInteger()));
    } else {
        ctx.setValue(r.value());
    }
}

} // namespace osys::ocl
