/*
 * Keeps a set of named variables for OCL evaluations and fills them from values, objects, lists or
 * a followed handle. The setters go through put, which finds or makes the entry for a name and
 * cuts it loose from a handle it followed. A followed handle is read lazily: its change only marks
 * the entry stale and emits changed, and variables() reads the stale handles before it gives out
 * the set. Deleted objects leave through the system's objectDeleted signal.
 */
#include "platform/objectsystem/handles/OclVariables.h"

#include "platform/objectsystem/handles/Evaluation.h"

namespace osys {

// Kept on the heap so that its address holds while entries_ grows: put hands out a reference to
// it, and the connection made in setHandle captures its address.
struct OclVariables::Entry {
    std::unique_ptr<Variable> variable;
    ocl::Type type;
    QPointer<ElementHandle> handle;
    QMetaObject::Connection handleChanged;
    bool handleStale = false;
};

OclVariables::OclVariables(SystemHandle* system, QObject* parent) : QObject(parent), system_(system) {
    if (system)
        connect(system, &SystemHandle::objectDeleted, this, &OclVariables::dropDeleted);
}

OclVariables::~OclVariables() = default;

OclVariables::Entry& OclVariables::put(const QString& name, const ocl::Type& type) {
    Q_ASSERT(system_);
    for (auto& e : entries_)
        if (e->variable->name().compare(name, Qt::CaseInsensitive) == 0) {
            // Without this the handle followed before could still mark the entry stale and
            // overwrite the value about to be set.
            disconnect(e->handleChanged);
            e->handle = nullptr;
            e->handleStale = false;
            if (e->type != type) {
                e->type = type;
                vars_.setLive(*e->variable, type);
                // Goes out before the caller stores the new value, so a slot must not evaluate at
                // once.
                emit changed();
            }
            return *e;
        }
    auto e = std::make_unique<Entry>();
    e->variable = std::make_unique<Variable>(system_->space(), name);
    e->type = type;
    vars_.setLive(*e->variable, type);
    entries_.push_back(std::move(e));
    emit changed();
    return *entries_.back();
}

void OclVariables::setValue(const QString& name, const Value& value, const ocl::Type& type) {
    const ocl::Type t = type.isNil() ? ocl::typeOfValue(value) : type;
    put(name, t).variable->setValue(value.asObject() && value.asObject()->isDeleted() ? Value() : value);
}

void OclVariables::setObject(const QString& name, Object* object, const ClassInfo* cls) {
    if (!cls && object)
        cls = object->classInfo();
    // The type keeps the class even when a null or deleted object makes the value null.
    put(name, ocl::Type::object(cls))
        .variable->setValue(Value::object(object && !object->isDeleted() ? object : nullptr));
}

void OclVariables::setList(const QString& name, const ObjectList& list, const ClassInfo* elementClass) {
    const ClassInfo* cls = elementClass ? elementClass : list.elementClass();
    if (!cls)
        for (const Object* o : list)
            cls = cls ? ocl::commonClass(cls, o->classInfo()) : o->classInfo();
    // Duplicates are allowed because the variable is a Sequence: an object listed twice stays
    // twice.
    ObjectList kept(nullptr, ObjectList::Duplicates::Allow);
    for (Object* o : list)
        if (!o->isDeleted())
            kept.add(o);
    put(name, ocl::Type::object(cls).asCollection(ocl::CollectionKind::Sequence)).variable->setList(kept);
}

void OclVariables::setHandle(const QString& name, ElementHandle* handle) {
    ocl::Type type = handle ? handle->staticType() : ocl::Type::nil();
    if (qobject_cast<ListHandle*>(handle))
        type = type.asCollection(ocl::CollectionKind::Sequence);
    Entry& e = put(name, type);
    e.handle = handle;
    e.handleStale = true;
    if (handle)
        e.handleChanged = connect(handle, &ElementHandle::changed, this, [this, entry = &e] {
            // Several changes between two reads give one signal; refreshHandle clears the flag and
            // so arms the next.
            if (!entry->handleStale) {
                entry->handleStale = true;
                emit changed();
            }
        });
    // put is silent when the name exists with the same type, so a swap of handles is announced
    // here.
    emit changed();
}

void OclVariables::remove(const QString& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if ((*it)->variable->name().compare(name, Qt::CaseInsensitive) == 0) {
            disconnect((*it)->handleChanged);
            vars_.remove(name);
            entries_.erase(it);
            emit changed();
            return;
        }
}

void OclVariables::refreshHandle(Entry& e) {
    // Cleared before the handle is read, so a change signalled during the evaluation marks the
    // entry stale again.
    e.handleStale = false;
    if (!e.handle) {
        e.variable->setValue(Value());
        return;
    }
    if (auto* list = qobject_cast<ListHandle*>(e.handle.data())) {
        e.variable->setList(list->list());
        return;
    }
    const ocl::Result& r = e.handle->value();
    if (r.isCollection())
        e.variable->setList(r.objects());
    else
        e.variable->setValue(r.value());
}

const ocl::Variables& OclVariables::variables() {
    for (auto& e : entries_)
        if (e->handleStale)
            refreshHandle(*e);
    return vars_;
}

void OclVariables::dropDeleted(Object* object) {
    for (auto& e : entries_) {
        Variable& v = *e->variable;
        if (v.isList()) {
            if (v.list().contains(object)) {
                ObjectList rest = v.list();
                // The list may hold the object more than once, so removal goes on until remove
                // finds none.
                while (rest.remove(object)) {
                }
                v.setList(rest);
            }
        } else if (v.value().asObject() == object) {
            v.setValue(Value());
        }
    }
}

} // namespace osys
