/*
 * Reads a parsed expression back out of its flat node arrays: slices of the source text, the
 * receiver and arguments of a feature, and a parenthesised rendering of the tree. A feature's
 * receiver shares one run of children with its arguments, so receiver() and arguments() both go by
 * ReceiverFlag. The rendering recurses from the root through these accessors. Node ids are not
 * checked here, so callers pass ids below nodeCount().
 */
#include "platform/objectsystem/ocl/Expression.h"

#include <QStringList>

namespace osys::ocl {

QString operatorText(UnaryOp op) {
    return op == UnaryOp::Not ? QStringLiteral("not") : QStringLiteral("-");
}

QString operatorText(BinaryOp op) {
    switch (op) {
    case BinaryOp::Or:
        return QStringLiteral("or");
    case BinaryOp::And:
        return QStringLiteral("and");
    case BinaryOp::Equal:
        return QStringLiteral("=");
    case BinaryOp::NotEqual:
        return QStringLiteral("<>");
    case BinaryOp::Less:
        return QStringLiteral("<");
    case BinaryOp::LessOrEqual:
        return QStringLiteral("<=");
    case BinaryOp::Greater:
        return QStringLiteral(">");
    case BinaryOp::GreaterOrEqual:
        return QStringLiteral(">=");
    case BinaryOp::Plus:
        return QStringLiteral("+");
    case BinaryOp::Minus:
        return QStringLiteral("-");
    case BinaryOp::Times:
        return QStringLiteral("*");
    case BinaryOp::Divide:
        return QStringLiteral("/");
    }
    return {};
}

QStringView Expression::source(NodeId id) const {
    // The end offset is exclusive: start 2 and end 5 give characters 2 to 4. The view points into
    // text_ and must not outlive the expression.
    return QStringView(text_).mid(nodes_[id].start, nodes_[id].end - nodes_[id].start);
}

NodeId Expression::receiver(NodeId id) const {
    // Without the flag, child 0 is the first argument, as in `name(a)`, and must not be taken for
    // a receiver.
    return nodes_[id].flags & ReceiverFlag ? child(id, 0) : NoNode;
}

std::span<const NodeId> Expression::arguments(NodeId id) const {
    const Node& n = nodes_[id];
    // For `r.name(a, b)` childCount is 3 and one child is skipped, which leaves a and b; for
    // `name(a, b)` nothing is skipped.
    const std::uint32_t skip = n.flags & ReceiverFlag ? 1 : 0;
    return std::span<const NodeId>(children_.data() + n.firstChild + skip, n.childCount - skip);
}

QString Expression::dump() const {
    // NoNode must not reach kind(), which would index nodes_ with it.
    return root_ == NoNode ? QString() : dump(root_);
}

QString Expression::dump(NodeId id) const {
    switch (kind(id)) {
    case NodeKind::Literal:
        switch (literalKind(id)) {
        case LiteralKind::Nil:
            return QStringLiteral("nil");
        case LiteralKind::Boolean:
            return booleanValue(id) ? QStringLiteral("true") : QStringLiteral("false");
        case LiteralKind::Integer:
            return QString::number(integerValue(id));
        case LiteralKind::Double:
            // 17 significant digits tell any two doubles apart, at the price of 0.1 showing as
            // 0.10000000000000001.
            return QString::number(doubleValue(id), 'g', 17);
        case LiteralKind::String:
            return QLatin1Char('\'') + stringValue(id) + QLatin1Char('\'');
        }
        break;
    case NodeKind::Self:
        return QStringLiteral("self");
    case NodeKind::Feature: {
        QString s;
        if (const NodeId r = receiver(id); r != NoNode)
            s = dump(r) + (isArrow(id) ? QStringLiteral("->") : QStringLiteral("."));
        s += name(id);
        // Goes by the flag and not by the number of arguments, so `name()` keeps its parentheses
        // and stays distinct from `name`.
        if (hasArgumentList(id)) {
            QStringList args;
            for (NodeId a : arguments(id))
                args << dump(a);
            s += QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        return s;
    }
    case NodeKind::Unary:
        return QStringLiteral("(%1 %2)").arg(operatorText(unaryOp(id)), dump(operand(id)));
    case NodeKind::Binary:
        // One arg() call substitutes all three texts in a single pass, so a `%1` inside a dumped
        // string literal is left alone; chained calls would replace it.
        return QStringLiteral("(%1 %2 %3)").arg(dump(left(id)), operatorText(binaryOp(id)), dump(right(id)));
    case NodeKind::If:
        return QStringLiteral("if %1 then %2 else %3 endif")
            .arg(dump(condition(id)), dump(thenBranch(id)), dump(elseBranch(id)));
    }
    return {};
}

} // namespace osys::ocl
