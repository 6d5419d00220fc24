#pragma once

#include "platform/objectsystem/ocl/Error.h"
#include "platform/objectsystem/ocl/Expression.h"
#include "platform/objectsystem/ocl/Operations.h"
#include "platform/objectsystem/ocl/Type.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <memory>
#include <vector>

namespace osys::ocl {

// What a name or node turned out to be.
enum class Resolution : quint8 {
    Literal,
    Self,
    Member,    // a member of the receiver (or of the current element when there is none)
    Operation, // an operation on the receiver (or on the current element)
    Variable,
    Class, // a class named: `Material` in `Material.allInstances`
    Unary,
    Binary,
    If,
};

// How `=`, `<>`, `<` ... treat their operands, from their static types.
enum class CompareMode : quint8 {
    Nullness, // one side is nil: equal when the other is null too
    Text,     // a nil String counts as ''
    Boolean,  // a nil Boolean counts as false
    Number,   // a nil number equals only nil and is neither smaller nor greater than anything
    Value,    // DateTime and Blob: as numbers
    Identity, // objects and classes: the same one (nil = nil)
};

struct NodeBinding {
    Type type;
    Resolution how = Resolution::Literal;
    Op op = Op::Select;
    CompareMode compare = CompareMode::Nullness;
    // The receiver is a collection and the member or single-value operation applies to each element;
    // the results are gathered into one flat collection (implicit collect).
    bool collect = false;
    // No receiver was written: the current element is the receiver (the context, or the element of
    // the innermost select, collect or orderby).
    bool implicitReceiver = false;
    const MemberInfo* member = nullptr; // Member
    int variable = -1;                  // Variable: index into BoundExpression::variableName
    const ClassInfo* cls = nullptr;     // Class
};

// A parsed expression bound to a context type and a set of variable declarations: the static type
// and the resolution of every node, indexed by node id. Immutable, so it can be cached and shared.
class BoundExpression {
public:
    const Expression& expression() const { return *expression_; }
    const std::shared_ptr<const Expression>& sharedExpression() const { return expression_; }
    const Type& selfType() const { return self_; }
    const Type& resultType() const { return nodes_[expression_->root()].type; }
    const NodeBinding& node(NodeId id) const { return nodes_[id]; }
    const Type& type(NodeId id) const { return nodes_[id].type; }
    const QString& variableName(int index) const { return variables_[size_t(index)]; }

private:
    friend class Binder;
    friend std::shared_ptr<const BoundExpression> bindExpression(std::shared_ptr<const Expression> expression,
                                                                 const Model& model, const Type& self,
                                                                 const Variables* variables);
    std::shared_ptr<const Expression> expression_;
    Type self_;
    std::vector<NodeBinding> nodes_;
    std::vector<QString> variables_;
};

// Binds an expression evaluated on a context of type `self` (an object of a class, a collection of
// them, or nil when there is no context). Names ignore case and resolve in this order: a member of
// the current element, an operation on it, a variable, a class; a class is tried first where one is
// expected (`Sortament.emptyList`, `filterOnType(Sortament)`). Throws BindError, which names the
// name that is not known and points at it.
std::shared_ptr<const BoundExpression> bindExpression(std::shared_ptr<const Expression> expression,
                                                      const Model& model, const Type& self,
                                                      const Variables* variables = nullptr);

} // namespace osys::ocl
