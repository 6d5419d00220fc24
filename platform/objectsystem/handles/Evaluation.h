#pragma once

#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

namespace osys::handles_detail {

// True when the result holds the object (as its value or as an element).
bool holds(const ocl::Result& result, const Object* object);
// The failure of an evaluation as one line.
QString failureText(const std::exception& e);
// Traces a failed evaluation of an expression (nothing without a system).
void traceFailure(SystemHandle* system, const QString& expression, const std::exception& e);
// The type an expression on the handle's value binds against: the handle's static type, else the
// value's own type.
ocl::Type contextType(ElementHandle* handle, const ocl::Result& element);

// The evaluation behind an expression or list handle: root, expression, variables, the kept result
// and one subscriber for what it read. A change of any of them makes it stale and, once per
// staleness, tells the owner (changed()).
class Evaluation : public QObject {
    Q_OBJECT
public:
    explicit Evaluation(ElementHandle* owner);
    ~Evaluation() override;

    void setRoot(ElementHandle* root);
    ElementHandle* root() const { return root_; }
    void setExpression(const QString& expression);
    const QString& expression() const { return expression_; }
    void setVariables(OclVariables* variables);
    OclVariables* variables() const { return variables_; }

    const ocl::Result& get();
    ocl::Type resultType();
    bool isStale() const { return stale_; }
    const QString& error() const { return error_; }
    void invalidate();

private:
    class Watch;
    ElementHandle* owner_;
    QPointer<ElementHandle> root_;
    QPointer<OclVariables> variables_;
    QPointer<SystemHandle> system_;
    QMetaObject::Connection rootChanged_, rootGone_, variablesChanged_, deleted_;
    QString expression_;
    ocl::Result result_;
    QString error_;
    std::unique_ptr<Watch> watch_;
    bool stale_ = true;
    bool evaluating_ = false;
};

} // namespace osys::handles_detail
