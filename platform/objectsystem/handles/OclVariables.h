#pragma once

#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace osys {

// Named OCL variables for the handles and followers of a window: a value, an object, a list, or the
// value of a handle (followed: a change of the handle reaches every reader). Each is an
// osys::Variable handed to evaluations as a live variable, so whoever read it is told when it
// changes. An object or list element that is deleted leaves the variable at once.
class OclVariables : public QObject {
    Q_OBJECT
public:
    explicit OclVariables(SystemHandle* system, QObject* parent = nullptr);
    ~OclVariables() override;

    // A value of its own type; give the type for a null value.
    void setValue(const QString& name, const Value& value, const ocl::Type& type = ocl::Type::nil());
    // An object of the class (null: the object's class).
    void setObject(const QString& name, Object* object, const ClassInfo* cls = nullptr);
    void setList(const QString& name, const ObjectList& list, const ClassInfo* elementClass = nullptr);
    // Follows the handle: the variable holds the handle's value (its list for a list handle), typed by
    // the handle's static type.
    void setHandle(const QString& name, ElementHandle* handle);
    void remove(const QString& name);

    // What an evaluation passes; values of followed handles are brought up to date first. Call it
    // outside the delivery of a change (it evaluates the handles).
    const ocl::Variables& variables();

signals:
    // A variable came or went, or a followed handle changed: readers mark themselves out of date.
    // (Changes of a variable's own value reach the readers through their subscriptions.)
    void changed();

private:
    struct Entry;
    Entry& put(const QString& name, const ocl::Type& type);
    void refreshHandle(Entry& e);
    void dropDeleted(Object* object);

    QPointer<SystemHandle> system_;
    std::vector<std::unique_ptr<Entry>> entries_;
    ocl::Variables vars_;
};

} // namespace osys
