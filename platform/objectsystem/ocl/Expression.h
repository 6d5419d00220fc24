#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <vector>

namespace osys::ocl {

// A parsed OCL expression: an immutable tree kept as a flat array of nodes. Node ids are dense
// (0 .. nodeCount()-1) and every child has a smaller id than its parent, so a binder keeps its
// annotations (static type, resolved member, operation, variable or class) in arrays indexed by node
// id, and one parsed text can be bound against several contexts. The evaluator walks from root().
using NodeId = std::uint32_t;
inline constexpr NodeId NoNode = 0xFFFFFFFFu;

enum class NodeKind : std::uint8_t {
    Literal, // literalKind() and the value accessors
    Self,    // `self`: the expression's context, also inside iterator arguments
    // A name with an optional receiver and an optional argument list: `name`, `name(a, b)`,
    // `r.name`, `r.name(a)`, `r->name`, `r->name(a)`. Without a receiver it may be a member of the
    // current element, an operation with implicit self, a variable or a class; the binder decides.
    Feature,
    Unary,  // unaryOp(), operand()
    Binary, // binaryOp(), left(), right()
    If,     // condition(), thenBranch(), elseBranch()
};

enum class LiteralKind : std::uint8_t { Nil, Boolean, Integer, Double, String };

enum class UnaryOp : std::uint8_t { Not, Minus };

enum class BinaryOp : std::uint8_t {
    Or,
    And,
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Plus,
    Minus,
    Times,
    Divide,
};

QString operatorText(UnaryOp op);
QString operatorText(BinaryOp op);

class Expression {
public:
    const QString& text() const { return text_; }
    NodeId root() const { return root_; }
    std::size_t nodeCount() const { return nodes_.size(); }

    NodeKind kind(NodeId id) const { return nodes_[id].kind; }
    // Offset of the node's own token: the name of a feature, the operator of a unary or binary
    // node, `if`, the literal, `self`. Errors about the node point here.
    qsizetype position(NodeId id) const { return nodes_[id].pos; }
    // The node's whole text, receiver and operands included.
    qsizetype start(NodeId id) const { return nodes_[id].start; }
    qsizetype end(NodeId id) const { return nodes_[id].end; }
    QStringView source(NodeId id) const;

    // Feature
    const QString& name(NodeId id) const { return names_[nodes_[id].payload]; }
    bool isArrow(NodeId id) const { return nodes_[id].flags & ArrowFlag; }
    // True when the name was followed by parentheses, even empty ones.
    bool hasArgumentList(NodeId id) const { return nodes_[id].flags & ArgumentListFlag; }
    // NoNode when the feature has an implicit receiver.
    NodeId receiver(NodeId id) const;
    std::span<const NodeId> arguments(NodeId id) const;

    // Unary and Binary
    UnaryOp unaryOp(NodeId id) const { return static_cast<UnaryOp>(nodes_[id].op); }
    BinaryOp binaryOp(NodeId id) const { return static_cast<BinaryOp>(nodes_[id].op); }
    NodeId operand(NodeId id) const { return child(id, 0); }
    NodeId left(NodeId id) const { return child(id, 0); }
    NodeId right(NodeId id) const { return child(id, 1); }

    // If
    NodeId condition(NodeId id) const { return child(id, 0); }
    NodeId thenBranch(NodeId id) const { return child(id, 1); }
    NodeId elseBranch(NodeId id) const { return child(id, 2); }

    // Literal
    LiteralKind literalKind(NodeId id) const { return static_cast<LiteralKind>(nodes_[id].op); }
    bool booleanValue(NodeId id) const { return nodes_[id].payload != 0; }
    qint32 integerValue(NodeId id) const { return static_cast<qint32>(nodes_[id].payload); }
    double doubleValue(NodeId id) const { return doubles_[nodes_[id].payload]; }
    const QString& stringValue(NodeId id) const { return strings_[nodes_[id].payload]; }

    // The tree in a fully parenthesised form, for tests and diagnostics:
    // "(a.b = 1)", "c->select((x or y))", "if c then 1 else 2 endif", "(not a)", "'text'".
    QString dump() const;
    QString dump(NodeId id) const;

private:
    friend class Parser;

    enum : std::uint8_t { ArrowFlag = 1, ArgumentListFlag = 2, ReceiverFlag = 4 };

    struct Node {
        NodeKind kind;
        std::uint8_t op; // UnaryOp, BinaryOp or LiteralKind
        std::uint8_t flags;
        std::uint8_t reserved = 0;
        std::uint32_t pos;
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t firstChild; // into children_
        std::uint32_t childCount;
        std::uint32_t payload; // name or string index, boolean, integer, double index
    };

    NodeId child(NodeId id, std::uint32_t index) const { return children_[nodes_[id].firstChild + index]; }

    QString text_;
    NodeId root_ = NoNode;
    std::vector<Node> nodes_;
    std::vector<NodeId> children_;
    std::vector<QString> names_;
    std::vector<QString> strings_;
    std::vector<double> doubles_;
};

} // namespace osys::ocl
