/*
 * Gives the nodes of a parsed expression their static types and resolutions, so that the evaluator
 * need not look names up in the model. The Binder class walks the tree from the root, binds
 * children before it types their parent, and writes into the BoundExpression that bindExpression
 * hands out once it is complete. A stack of element types stands for the current element: the
 * context lies at the bottom, and the arguments of select, collect and orderby are bound with one
 * more type pushed. A name or type that does not fit ends the walk with a BindError.
 */
#include "platform/objectsystem/ocl/Binder.h"

namespace osys::ocl {

namespace {

// The collection that gathering values from each element of `from` gives: it keeps the order of a
// sequence; from a set it may hold duplicates (a bag).
Type gathered(const Type& element, CollectionKind from) {
    // element.element() drops a collection level first, so gathering Integers and gathering
    // collections of Integers both give one flat collection. Over a sequence the result is a
    // sequence; over a set or a bag it is a bag, since two elements may give the same value.
    return element.element().asCollection(from == CollectionKind::Sequence ? CollectionKind::Sequence
                                                                           : CollectionKind::Bag);
}

bool isBooleanLike(const Type& t) {
    return t.is(TypeKind::Boolean) || t.isNil();
}

// Receivers of the single-value operations by the type of the value.
bool appliesTo(OpReceiver r, const Type& e) {
    switch (r) {
    case OpReceiver::Any:
        return true;
    case OpReceiver::Object:
        return e.kind == TypeKind::Object || e.kind == TypeKind::Nil;
    case OpReceiver::String:
        return e.kind == TypeKind::String || e.kind == TypeKind::Nil;
    case OpReceiver::Integer:
        return e.kind == TypeKind::Integer || e.kind == TypeKind::Nil;
    default:
        return false;
    }
}

// Chooses the comparison from the static types alone, or gives nothing when the operands cannot be
// compared. A nil on one side takes the kind of the other when ordering: nil < 'a' becomes Text
// and nil < 5 becomes Number, while nil = 5 needs just the null test of Nullness.
std::optional<CompareMode> compareMode(const Type& a, const Type& b, bool ordering) {
    if (a.isCollection() || b.isCollection())
        return std::nullopt;
    // nil < nil has no kind to borrow, so it is compared as Number, where two nils count as level:
    // nil <= nil is true and nil < nil is false.
    if (a.isNil() && b.isNil())
        return ordering ? CompareMode::Number : CompareMode::Nullness;
    if ((a.isNil() || b.isNil()) && !ordering)
        return CompareMode::Nullness;
    const Type& x = a.isNil() ? b : a;
    const Type& y = b.isNil() ? a : b;
    if (x.isNumber() && y.isNumber())
        return CompareMode::Number;
    if (x.kind != y.kind)
        return std::nullopt;
    switch (x.kind) {
    case TypeKind::String:
        return CompareMode::Text;
    case TypeKind::Boolean:
        return CompareMode::Boolean;
    case TypeKind::DateTime:
    case TypeKind::Blob:
        return CompareMode::Value;
    case TypeKind::Object:
    case TypeKind::Class:
        if (ordering)
            return std::nullopt;
        return CompareMode::Identity;
    default:
        return std::nullopt;
    }
}

} // namespace

class Binder {
public:
    Binder(const Model& model, const Variables* variables, BoundExpression& out)
        : model_(model), variables_(variables), out_(out), e_(*out.expression_) {}

    // Sizing nodes_ first lets set() store by node id in whatever order the nodes get bound. The
    // context type becomes the bottom entry of elements_, so elements_.back() is valid throughout
    // the walk.
    void run() {
        out_.nodes_.resize(e_.nodeCount());
        elements_.push_back(out_.self_);
        bindNode(e_.root());
    }

private:
    [[noreturn]] void fail(NodeId id, const QString& message) const {
        throw BindError(e_.position(id), message);
    }

    Type set(NodeId id, const NodeBinding& b) {
        out_.nodes_[id] = b;
        return b.type;
    }
    static NodeBinding binding(Resolution how, const Type& type) {
        NodeBinding b;
        b.how = how;
        b.type = type;
        return b;
    }

    // Binds one node and, through the methods it calls, what lies below it; the return value is
    // the node's static type. preferClass matters to a feature name alone and is dropped for other
    // kinds of node.
    Type bindNode(NodeId id, bool preferClass = false) {
        switch (e_.kind(id)) {
        case NodeKind::Literal:
            return set(id, binding(Resolution::Literal, literalType(id)));
        case NodeKind::Self:
            return set(id, binding(Resolution::Self, out_.self_));
        case NodeKind::Unary:
            return bindUnary(id);
        case NodeKind::Binary:
            return bindBinary(id);
        case NodeKind::If:
            return bindIf(id);
        case NodeKind::Feature:
            return bindFeature(id, preferClass);
        }
        fail(id, QStringLiteral("unknown expression"));
    }

    Type literalType(NodeId id) const {
        switch (e_.literalKind(id)) {
        case LiteralKind::Nil:
            return Type::nil();
        case LiteralKind::Boolean:
            return Type::of(TypeKind::Boolean);
        case LiteralKind::Integer:
            return Type::of(TypeKind::Integer);
        case LiteralKind::Double:
            return Type::of(TypeKind::Double);
        case LiteralKind::String:
            return Type::of(TypeKind::String);
        }
        return Type::nil();
    }

    // `not` gives a Boolean even for nil, while `-` keeps the type of its operand: -2.5 stays
    // Double and -nil stays nil.
    Type bindUnary(NodeId id) {
        const Type t = bindNode(e_.operand(id));
        if (e_.unaryOp(id) == UnaryOp::Not) {
            if (!isBooleanLike(t))
                fail(id, QStringLiteral("'not' needs a Boolean, not %1").arg(t.name()));
            return set(id, binding(Resolution::Unary, Type::of(TypeKind::Boolean)));
        }
        if (!t.isNumber() && !t.isNil())
            fail(id, QStringLiteral("'-' needs a number, not %1").arg(t.name()));
        return set(id, binding(Resolution::Unary, t));
    }

    // Both sides are bound before the operator is looked at, so an error inside an operand is
    // reported ahead of a misfit between the two. The binding starts as Boolean, which suits the
    // logical and comparing operators; the arithmetic cases replace that type.
    Type bindBinary(NodeId id) {
        const Type a = bindNode(e_.left(id));
        const Type b = bindNode(e_.right(id));
        const BinaryOp op = e_.binaryOp(id);
        const QString text = operatorText(op);
        const auto mismatch = [&] {
            fail(id, QStringLiteral("'%1' does not apply to %2 and %3").arg(text, a.name(), b.name()));
        };
        NodeBinding n = binding(Resolution::Binary, Type::of(TypeKind::Boolean));
        switch (op) {
        case BinaryOp::And:
        case BinaryOp::Or:
            if (!isBooleanLike(a) || !isBooleanLike(b))
                mismatch();
            break;
        case BinaryOp::Equal:
        case BinaryOp::NotEqual:
        case BinaryOp::Less:
        case BinaryOp::LessOrEqual:
        case BinaryOp::Greater:
        case BinaryOp::GreaterOrEqual: {
            const bool ordering = op != BinaryOp::Equal && op != BinaryOp::NotEqual;
            const auto mode = compareMode(a, b, ordering);
            if (!mode)
                fail(id, QStringLiteral("'%1' cannot compare %2 with %3").arg(text, a.name(), b.name()));
            n.compare = *mode;
            break;
        }
        case BinaryOp::Plus:
            // One String and one nil still join as text, so 'a' + nil is a String. Two nils do not
            // count as text and fall through to arithmetic, where their sum is nil; 'a' + 1 falls
            // through as well and ends in the mismatch message.
            if ((a.is(TypeKind::String) || a.isNil()) && (b.is(TypeKind::String) || b.isNil()) &&
                !(a.isNil() && b.isNil())) {
                n.type = Type::of(TypeKind::String);
                break;
            }
            [[fallthrough]];
        case BinaryOp::Minus:
        case BinaryOp::Times:
        case BinaryOp::Divide:
            if (a.isNil() && b.isNil()) {
                n.type = Type::nil();
                break;
            }
            if (!(a.isNumber() || a.isNil()) || !(b.isNumber() || b.isNil()))
                mismatch();
            // Division is Double even between Integers, so 6 / 3 gives 2.0; the evaluator relies
            // on this, because its Integer branch knows just plus, minus and times. Otherwise one
            // Double operand makes the result Double, and a nil beside an Integer leaves it
            // Integer.
            n.type = op == BinaryOp::Divide || a.is(TypeKind::Double) || b.is(TypeKind::Double)
                         ? Type::of(TypeKind::Double)
                         : Type::of(TypeKind::Integer);
            break;
        }
        return set(id, n);
    }

    // Both branches must share a type because the parent sees a single static type, whichever
    // branch runs later. An error about the condition points at the condition, one about the
    // branches at the `if` itself.
    Type bindIf(NodeId id) {
        const Type c = bindNode(e_.condition(id));
        if (!isBooleanLike(c))
            fail(e_.condition(id),
                 QStringLiteral("the condition of 'if' must be a Boolean, not %1").arg(c.name()));
        const Type a = bindNode(e_.thenBranch(id));
        const Type b = bindNode(e_.elseBranch(id));
        const auto t = commonType(a, b);
        if (!t)
            fail(id, QStringLiteral("the branches of 'if' have no common type (%1 and %2)")
                         .arg(a.name(), b.name()));
        return set(id, binding(Resolution::If, *t));
    }

    // ---- names ----

    static const MemberInfo* memberOf(const Type& t, const QString& name) {
        // A collection of objects passes this test as well, since its kind is that of its
        // elements; member() then turns the access into a collect. A member that is not navigable
        // is treated as absent, so the search goes on as if the class had no such name.
        if (t.kind != TypeKind::Object || !t.cls)
            return nullptr;
        const MemberInfo* m = t.cls->findMember(name);
        return m && m->navigable ? m : nullptr;
    }

    bool isBareName(NodeId id) const {
        return e_.kind(id) == NodeKind::Feature && e_.receiver(id) == NoNode && !e_.hasArgumentList(id);
    }

    // Without a receiver the name is looked up from the current element outwards; with one, just
    // the members and operations of the receiver's type are tried, and after an arrow just the
    // operations. When nothing is found, the message tells a known operation on the wrong type
    // from a name that is not known at all.
    Type bindFeature(NodeId id, bool preferClass) {
        const QString& name = e_.name(id);
        const bool args = e_.hasArgumentList(id);
        const NodeId r = e_.receiver(id);
        if (r == NoNode) {
            if (preferClass && !args)
                if (const ClassInfo* c = model_.findClass(name))
                    return classReference(id, c);
            const Type cur = elements_.back();
            if (const MemberInfo* m = memberOf(cur, name)) {
                // `select(code = code)` with a variable `code` would compare the member with itself.
                if (const Variables::Entry* v = variables_ && !args ? variables_->find(name) : nullptr)
                    fail(id, QStringLiteral("the variable '%1' has the name of the member %2.%3")
                                 .arg(v->name, m->owner->name, m->name));
                return member(id, m, cur, true);
            }
            // Operations come before variables, so a variable named like an operation that fits
            // the current element is hidden by it. Collection operations count here too, because
            // the receiver is implicit.
            if (const auto t = operation(id, cur, false, true))
                return *t;
            if (!args) {
                if (const Variables::Entry* v = variables_ ? variables_->find(name) : nullptr)
                    return variable(id, *v);
                if (const ClassInfo* c = model_.findClass(name))
                    return classReference(id, c);
            }
            if (isOpName(name))
                fail(id, QStringLiteral("operation '%1' does not apply to %2").arg(name, cur.name()));
            fail(id, QStringLiteral("unknown name '%1'").arg(name));
        }
        // `Sortament.emptyList`: the receiver is the class even where an element has a member
        // `sortament`.
        const Type rt = bindNode(r, isBareName(r) && findOp(name, OpReceiver::Class).has_value());
        if (e_.isArrow(id)) {
            if (const auto t = operation(id, rt, true, false))
                return *t;
            fail(id, QStringLiteral("unknown operation '%1' on %2").arg(name, rt.name()));
        }
        if (const MemberInfo* m = memberOf(rt, name))
            return member(id, m, rt, false);
        if (const auto t = operation(id, rt, false, false))
            return *t;
        if (isOpName(name))
            fail(id, QStringLiteral("operation '%1' does not apply to %2").arg(name, rt.name()));
        fail(id, QStringLiteral("%1 has no member '%2'").arg(rt.element().name(), name));
    }

    Type classReference(NodeId id, const ClassInfo* c) {
        NodeBinding b = binding(Resolution::Class, Type::classType(c));
        b.cls = c;
        return set(id, b);
    }

    // Each distinct variable gets one index, in order of first use: `x + y + X` uses 0, 1 and 0,
    // because the names are compared case-folded. The evaluator keeps the entries it has looked up
    // under that index.
    Type variable(NodeId id, const Variables::Entry& v) {
        NodeBinding b = binding(Resolution::Variable, v.type);
        const QString folded = v.name.toCaseFolded();
        auto& names = out_.variables_;
        auto it = std::find(names.begin(), names.end(), folded);
        if (it == names.end())
            it = names.insert(names.end(), folded);
        b.variable = int(it - names.begin());
        return set(id, b);
    }

    // Over a collection the member applies to each element and the results are flattened: a set of
    // objects with a multi member gives one bag of the linked objects, not a bag of collections.
    Type member(NodeId id, const MemberInfo* m, const Type& receiver, bool implicit) {
        if (e_.hasArgumentList(id))
            fail(id, QStringLiteral("'%1' is a member and takes no arguments").arg(m->name));
        NodeBinding b = binding(Resolution::Member, Type::member(m));
        b.member = m;
        b.implicitReceiver = implicit;
        if (receiver.isCollection()) {
            b.collect = true;
            b.type = gathered(b.type, receiver.collection);
        }
        return set(id, b);
    }

    // ---- operations ----

    // The operation of that name on a receiver of type rt: a class operation on a class, a collection
    // operation after `->` (or on the current element without `->`), else a single-value operation,
    // over each element of a collection receiver.
    std::optional<Type> operation(NodeId id, const Type& rt, bool arrow, bool implicit) {
        const QString& name = e_.name(id);
        if (rt.is(TypeKind::Class))
            if (const auto op = findOp(name, OpReceiver::Class))
                return bindOperation(id, *op, rt, false, implicit);
        if (!arrow) {
            const Type e = rt.element();
            // The first group that fits and knows the name wins. A nil element fits all four, so
            // for it this order alone decides.
            for (OpReceiver r :
                 {OpReceiver::Any, OpReceiver::Object, OpReceiver::String, OpReceiver::Integer}) {
                if (!appliesTo(r, e))
                    continue;
                if (const auto op = findOp(name, r))
                    return bindOperation(id, *op, rt, rt.isCollection(), implicit);
            }
        }
        // Without an arrow this is open to an implicit receiver only. A single value is typed as a
        // sequence of one, and the evaluator treats it in the same way through itemsOf.
        if (arrow || implicit)
            if (const auto op = findOp(name, OpReceiver::Collection)) {
                const Type c = rt.isCollection() ? rt : rt.asCollection(CollectionKind::Sequence);
                return bindOperation(id, *op, c, false, implicit);
            }
        return std::nullopt;
    }

    // Checks the argument count first, since the typing methods index args[0] and args[1] without
    // asking. A single-value operation is typed for one element e; over a collection that type is
    // then gathered, so asking each object of a set for an Integer gives a bag of Integers.
    Type bindOperation(NodeId id, Op op, const Type& rt, bool collect, bool implicit) {
        const OpInfo& info = opInfo(op);
        const auto args = e_.arguments(id);
        if (int(args.size()) < info.minArgs || int(args.size()) > info.maxArgs) {
            fail(id,
                 info.minArgs == 0   ? QStringLiteral("'%1' takes no arguments").arg(QLatin1String(info.name))
                 : info.minArgs == 1 ? QStringLiteral("'%1' takes 1 argument").arg(QLatin1String(info.name))
                                     : QStringLiteral("'%1' takes %2 arguments")
                                           .arg(QLatin1String(info.name))
                                           .arg(info.minArgs));
        }
        NodeBinding b = binding(Resolution::Operation, Type::nil());
        b.op = op;
        b.collect = collect;
        b.implicitReceiver = implicit;
        const Type e = rt.element();
        Type result;
        switch (info.receiver) {
        case OpReceiver::Collection:
            result = collectionOperation(id, op, rt);
            break;
        case OpReceiver::Class:
            result = classOperation(op, rt);
            break;
        default:
            result = valueOperation(id, op, e, collect);
            if (collect)
                result = gathered(result, rt.collection);
            break;
        }
        b.type = result;
        return set(id, b);
    }

    // Gives the static type of a collection operation on c. Arguments computed per element go
    // through iterate(); the others are bound with bindNode(), so names in them mean the
    // surrounding element and not an element of c.
    Type collectionOperation(NodeId id, Op op, const Type& c) {
        const Type e = c.element();
        const auto args = e_.arguments(id);
        switch (op) {
        case Op::Select: {
            const Type t = iterate(args[0], e);
            if (!isBooleanLike(t))
                fail(args[0],
                     QStringLiteral("the condition of 'select' must be a Boolean, not %1").arg(t.name()));
            return c;
        }
        case Op::Collect:
            return gathered(iterate(args[0], e), c.collection);
        case Op::OrderBy: {
            const Type t = iterate(args[0], e);
            if (t.isCollection())
                fail(args[0],
                     QStringLiteral("'orderby' needs a single value to order by, not %1").arg(t.name()));
            return e.asCollection(CollectionKind::Sequence);
        }
        case Op::First:
        case Op::Last:
            return e;
        case Op::Size:
            return Type::of(TypeKind::Integer);
        case Op::IsEmpty:
        case Op::NotEmpty:
            return Type::of(TypeKind::Boolean);
        case Op::Includes:
        case Op::IndexOf: {
            const Type t = bindNode(args[0]);
            if (t.isCollection() || !commonType(e, t))
                fail(args[0], QStringLiteral("a collection of %1 cannot hold %2").arg(e.name(), t.name()));
            return Type::of(op == Op::Includes ? TypeKind::Boolean : TypeKind::Integer);
        }
        case Op::Union:
        case Op::Intersection:
        case Op::Difference: {
            const Type t = bindNode(args[0]);
            const auto joined = commonType(e, t.element());
            if (!joined)
                fail(args[0], QStringLiteral("'%1' cannot join %2 with %3")
                                  .arg(QLatin1String(opInfo(op).name), c.name(), t.name()));
            // Only a union can bring in elements of the argument's type; the other two keep a part
            // of the receiver, so e still describes them. The collection kind is the receiver's
            // for all three.
            return (op == Op::Union ? *joined : e).asCollection(c.collection);
        }
        case Op::AsSet:
            return e.asCollection(CollectionKind::Set);
        case Op::AsSequence:
            return e.asCollection(CollectionKind::Sequence);
        case Op::FilterOnType: {
            const ClassInfo* cls = classArgument(args[0]);
            if (e.kind != TypeKind::Object && !e.isNil())
                fail(id,
                     QStringLiteral("'filterOnType' needs a collection of objects, not %1").arg(c.name()));
            return Type::object(cls).asCollection(c.collection);
        }
        case Op::IndexOfString:
            if (!e.is(TypeKind::String) && !e.isNil())
                fail(id,
                     QStringLiteral("'indexofString' needs a collection of Strings, not %1").arg(c.name()));
            argument(args[0], TypeKind::String);
            return Type::of(TypeKind::Integer);
        case Op::AsCommaList:
            argument(args[0], TypeKind::Integer);
            return Type::of(TypeKind::String);
        default:
            break;
        }
        fail(id, QStringLiteral("unknown operation"));
    }

    static Type classOperation(Op op, const Type& c) {
        switch (op) {
        case Op::AllInstances:
        case Op::AllLoadedObjects:
            return Type::object(c.cls).asCollection(CollectionKind::Set);
        case Op::EmptyList:
            return Type::object(c.cls).asCollection(CollectionKind::Sequence);
        default:
            return Type::of(TypeKind::String);
        }
    }

    // Types the operation for a single element; e is that element even when the receiver is a
    // collection. bindOperation gathers the result afterwards, so collect is needed here just to
    // refuse oclType.
    Type valueOperation(NodeId id, Op op, const Type& e, bool collect) {
        const auto args = e_.arguments(id);
        switch (op) {
        case Op::OclIsTypeOf:
        case Op::OclIsKindOf:
        case Op::OclAsType:
        case Op::SafeCast: {
            const ClassInfo* cls = classArgument(args[0]);
            if (e.kind != TypeKind::Object && !e.isNil())
                fail(id, QStringLiteral("'%1' needs an object, not %2").arg(e_.name(id), e.name()));
            // A cast is typed as the target class; an object that does not fit becomes nil when
            // the expression runs and raises no error.
            return op == Op::OclIsTypeOf || op == Op::OclIsKindOf ? Type::of(TypeKind::Boolean)
                                                                  : Type::object(cls);
        }
        case Op::OclType:
            if (collect)
                fail(id, QStringLiteral("'oclType' needs a single object, not a collection"));
            return Type::classType(e.cls);
        case Op::AsString:
        case Op::SubString:
        case Op::ToUpper:
        case Op::Trim:
        case Op::Translate:
        case Op::PersistenceState:
            if (op == Op::SubString) {
                argument(args[0], TypeKind::Integer);
                argument(args[1], TypeKind::Integer);
            }
            return Type::of(TypeKind::String);
        case Op::RegExpMatch:
        case Op::SqlLikeCaseInsensitive:
            argument(args[0], TypeKind::String);
            return Type::of(TypeKind::Boolean);
        case Op::TextConform:
            argument(args[0], TypeKind::Integer);
            argument(args[1], TypeKind::String);
            return Type::of(TypeKind::Boolean);
        case Op::StrToIntDef:
            argument(args[0], TypeKind::Integer);
            return Type::of(TypeKind::Integer);
        case Op::Flagged:
            argument(args[0], TypeKind::Integer);
            return Type::of(TypeKind::Boolean);
        case Op::StrIsInteger:
        case Op::BoldObjectIsNew:
        case Op::BoldObjectIsDeleted:
        case Op::BoldObjectExists:
            return Type::of(TypeKind::Boolean);
        case Op::Length:
        case Op::InnerBoldID:
        case Op::AddrAsInteger:
        case Op::InnerTopSortedIndex:
            return Type::of(TypeKind::Integer);
        case Op::BoldObjectByID:
            // The identity alone does not tell the class, so the result is typed as the root of
            // the model.
            return Type::object(model_.root());
        default:
            break;
        }
        fail(id, QStringLiteral("unknown operation"));
    }

    // An argument evaluated with `element` as the current element.
    Type iterate(NodeId arg, const Type& element) {
        // If bindNode throws, the pushed type stays behind. classArgument, which catches a
        // BindError, goes on just for a bare name, and a bare name opens no iteration.
        elements_.push_back(element);
        const Type t = bindNode(arg);
        elements_.pop_back();
        return t;
    }

    void argument(NodeId arg, TypeKind kind) {
        const Type t = bindNode(arg);
        if (!t.is(kind) && !t.isNil())
            fail(arg, QStringLiteral("expected %1, not %2").arg(Type::of(kind).name(), t.name()));
    }

    // A class argument: a class name, or an expression that gives a class (known only when it runs).
    const ClassInfo* classArgument(NodeId arg) {
        // The model is asked first, so a class name wins over a member or variable of the same
        // name.
        if (isBareName(arg)) {
            if (const ClassInfo* c = model_.findClass(e_.name(arg))) {
                classReference(arg, c);
                return c;
            }
        }
        std::optional<Type> t;
        // A bare name that does not bind is reported as an unknown class below, which says more
        // than the general message would. Errors from other expressions pass on unchanged.
        try {
            t = bindNode(arg);
        } catch (const BindError&) {
            if (!isBareName(arg))
                throw;
        }
        // t is empty just for a bare name whose binding failed, so the other branch may read
        // t->name().
        if (!t || !t->is(TypeKind::Class))
            fail(arg, isBareName(arg) ? QStringLiteral("unknown class '%1'").arg(e_.name(arg))
                                      : QStringLiteral("expected a class, not %1").arg(t->name()));
        return t->cls;
    }

    const Model& model_;
    const Variables* variables_;
    BoundExpression& out_;
    const Expression& e_;
    std::vector<Type> elements_;
};

std::shared_ptr<const BoundExpression> bindExpression(std::shared_ptr<const Expression> expression,
                                                      const Model& model, const Type& self,
                                                      const Variables* variables) {
    // The target is filled in place. expression_ and self_ have to be set before the Binder runs:
    // its constructor dereferences the first and run() starts from the second. If binding throws,
    // the half-filled object goes with its pointer and no caller sees it.
    auto b = std::make_shared<BoundExpression>();
    b->expression_ = std::move(expression);
    b->self_ = self;
    Binder(model, variables, *b).run();
    return b;
}

} // namespace osys::ocl
