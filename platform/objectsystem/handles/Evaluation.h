#pragma once

#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

namespace osys::handles_detail {

// True when the result holds the object (as its value or as an element).
bool holds(const ocl::Result& result, const Object* object);
// The failure of an evaluation as one line.
QString failureText(const std::exception& e);
// A statement the database did not answer (another program's lock, a lost connection, a refused
// statement): what the evaluation would have given is unknown, never none.
bool isDatabaseFailure(const std::exception& e);
// Traces a failed evaluation of an expression (nothing without a system).
void traceFailure(SystemHandle* system, const QString& expression, const std::exception& e);
// The type an expression on the handle's value binds against: the handle's static type, else the
// value's own type.
ocl::Type contextType(ElementHandle* handle, const ocl::Result& element);

// The evaluation behind an expression or list handle: root, expression, variables, the kept result
// and one subscriber for what it read. A change of any of them makes it stale and, once per
// staleness, tells the owner (changed()).
//
// An evaluation the database did not answer gives what it gave before (none after a change of the
// root, the expression or the variables: that was for another context), reports the failure once
// (setReadFailureReporter) and reads again at the user's next step or the next change of what it read,
// not at each read of a view in between: that read would wait for the same lock again.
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
    // True until the next read after a change, and while what it gives is kept from before a read the
    // database did not answer.
    bool isStale() const { return stale_ || failed_; }
    // Whether the next get() evaluates.
    bool mustRead() const { return stale_; }
    const QString& error() const { return error_; }
    void invalidate();
    // Stale, with nothing kept from before: the context changed (root, expression, variables).
    void restart();
    // After a read the database did not answer: stale, to read again.
    void retry();

private:
    class Watch;
    ElementHandle* owner_;
    QPointer<ElementHandle> root_;
    QPointer<OclVariables> variables_;
    QPointer<SystemHandle> system_;
    QMetaObject::Connection rootChanged_, rootGone_, variablesChanged_, deleted_;
    QString expression_;
    ocl::Result result_;
    // What it gave before it went stale, for a read the database does not answer.
    ocl::Result previous_;
    QString error_;
    std::unique_ptr<Watch> watch_;
    bool stale_ = true;
    bool evaluating_ = false;
    bool failed_ = false; // the last read met a database failure; result_ is kept from before
    // The user's act (userActed's count) in which that failure was reported, -1 when it was not: again
    // in a later act, or after a read that succeeded.
    int toldIn_ = -1;
};

} // namespace osys::handles_detail
