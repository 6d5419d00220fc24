#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace osys {

class SystemHandle;
class OclVariables;

// What windows show business objects through: a value (an object, a plain value or a collection) with
// its static type, and a signal when it may have changed. Reading never throws: an expression that
// does not parse, bind or evaluate gives none and is traced through the system handle.
//
// changed() may come while the object space is delivering a change (a deletion, a member a handle
// read): whoever hears it only takes note (a follower marks itself out of date) and reads the value
// later, never inside the signal.
class ElementHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const ocl::Result& value() = 0;
    // The single object of the value; null for none, a plain value or a collection.
    Object* object();
    // The declared type of value() (nil when nothing is declared or the expression does not bind).
    virtual ocl::Type staticType() = 0;
    // The root of the chain; null when the handle hangs on nothing.
    virtual SystemHandle* system() const = 0;

signals:
    void changed();
};

// The root of every chain: an object space and its evaluator. Its own value is none, so expressions
// on it run without a context (`Material.allInstances`). It must go before its evaluator and space.
class SystemHandle : public ElementHandle {
    Q_OBJECT
public:
    explicit SystemHandle(ocl::Evaluator& evaluator, QObject* parent = nullptr);
    ~SystemHandle() override;

    ObjectSpace& space() const { return evaluator_.space(); }
    ocl::Evaluator& evaluator() const { return evaluator_; }

    const ocl::Result& value() override { return none_; }
    ocl::Type staticType() override { return ocl::Type::nil(); }
    SystemHandle* system() const override { return const_cast<SystemHandle*>(this); }

    // Where the handles, followers and controls of this system report failures; qWarning when unset.
    void setTrace(std::function<void(const QString&)> trace) { trace_ = std::move(trace); }
    void trace(const QString& line) const;

signals:
    // An object was deleted (in the middle of the change): drop it, evaluate nothing.
    void objectDeleted(osys::Object* object);
    // The outermost change of the space has been delivered completely.
    void changesDelivered();

private:
    class Observer;
    ocl::Evaluator& evaluator_;
    ocl::Result none_;
    std::unique_ptr<Observer> observer_;
    std::function<void(const QString&)> trace_;
};

// An object set by the program (the selected node, the wizard's object). With a declared value type
// (a model class name) an object of another class becomes none; a subclass is kept. Its object's
// deletion clears it, with changed().
class ReferenceHandle : public ElementHandle {
    Q_OBJECT
public:
    explicit ReferenceHandle(SystemHandle* system, const QString& valueTypeName = {},
                             QObject* parent = nullptr);

    // Unknown class names declare nothing (and are traced).
    void setValueTypeName(const QString& className);
    const ClassInfo* valueType() const { return valueType_; }

    void setValue(Object* object);
    const ocl::Result& value() override { return value_; }
    ocl::Type staticType() override;
    SystemHandle* system() const override { return system_; }

private:
    void dropDeleted(Object* object);
    QPointer<SystemHandle> system_;
    const ClassInfo* valueType_ = nullptr;
    ocl::Result value_;
};

namespace handles_detail {
class Evaluation;
}

// A handle computed from a root handle, an expression on the root's value and OCL variables: evaluated
// when read, and kept until something it read (or the root, the expression, the variables) changes. An
// empty expression gives the root's value.
class RootedHandle : public ElementHandle {
    Q_OBJECT
public:
    ~RootedHandle() override;

    void setRoot(ElementHandle* root);
    ElementHandle* root() const;
    void setExpression(const QString& expression);
    const QString& expression() const;
    void setVariables(OclVariables* variables);
    OclVariables* variables() const;

    SystemHandle* system() const override;
    // True until the next read after a change of what the last evaluation read.
    virtual bool isStale() const;
    // The message of the last failed evaluation; empty after a good one.
    const QString& lastError() const;

protected:
    RootedHandle(ElementHandle* root, const QString& expression, OclVariables* variables, QObject* parent);
    std::unique_ptr<handles_detail::Evaluation> eval_;
};

// The value of the expression.
class ExpressionHandle : public RootedHandle {
    Q_OBJECT
public:
    explicit ExpressionHandle(ElementHandle* root = nullptr, const QString& expression = {},
                              OclVariables* variables = nullptr, QObject* parent = nullptr);

    const ocl::Result& value() override;
    ocl::Type staticType() override;
};

// A list (the expression's collection) with a current index. Its value is the current element (so a
// handle rooted here follows the current element); list() is the whole list. The current element is
// always element currentIndex() of the list: -1 and none once the list no longer reaches that index.
// A disabled handle has an empty list.
class ListHandle : public RootedHandle {
    Q_OBJECT
public:
    explicit ListHandle(ElementHandle* root = nullptr, const QString& expression = {},
                        OclVariables* variables = nullptr, QObject* parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Asks for evaluation in the database where the expression allows it; the results are those of
    // the evaluation in memory, so the flag is kept for the views that pass it on.
    void setEvaluateInDatabase(bool on) { evaluateInDatabase_ = on; }
    bool evaluateInDatabase() const { return evaluateInDatabase_; }

    const ObjectList& list();
    int count() { return list().count(); }
    int currentIndex();
    // An index outside the list gives -1.
    void setCurrentIndex(int index);
    Object* currentElement();

    const ocl::Result& value() override;
    // The element type of the list.
    ocl::Type staticType() override;
    bool isStale() const override;

signals:
    void currentIndexChanged(int index);

private:
    void refresh();
    ObjectList list_;
    ocl::Result current_;
    int index_ = -1;
    bool enabled_ = true;
    bool evaluateInDatabase_ = false;
    bool listValid_ = false;
};

} // namespace osys
