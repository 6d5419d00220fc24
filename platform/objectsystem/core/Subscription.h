#pragma once

#include "platform/objectsystem/core/Events.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Value.h"

#include <memory>
#include <vector>

namespace osys {

class ObjectSpace;

// Who is to be told of changes to one publisher (a member of an object, a class extent, a variable).
// An entry names a subscriber by its slot in the space's subscriber table and the generation it had
// when it subscribed: a subscriber that died or renewed its subscriptions has another generation,
// so its old entries are skipped at once and dropped on the next pass.
struct SubscriptionEntry {
    quint32 slot = 0;
    quint32 generation = 0;
};

class SubscriptionList {
public:
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }

private:
    friend class ObjectSpace;
    std::vector<SubscriptionEntry> entries_;
    int delivering_ = 0;
    quint32 pruneAt_ = 8;
};

// A receiver of change events outside the object system (handles, item models, tests). It stays
// subscribed until unsubscribeAll() or its destruction; it is told of every change of what it
// subscribed to, possibly more than once for one change.
class Subscriber {
public:
    explicit Subscriber(ObjectSpace& space);
    virtual ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    virtual void receive(const Event& event) = 0;

    // A derived member is computed first: only a current derived member can tell of a change.
    void subscribe(const Object* object, int member);
    void subscribeExtent(const ClassInfo* cls);
    void subscribe(Variable& variable);
    // Drops every subscription at once; the old entries are skipped from now on.
    void unsubscribeAll();

    // Null once the space is gone.
    ObjectSpace* space() const { return space_; }

private:
    friend class ObjectSpace;
    ObjectSpace* space_;
    quint32 slot_ = 0;
};

// A named value or object list that expressions read (an OCL variable). Setting it tells those who
// read it; a derived member that read it is computed again.
class Variable {
public:
    Variable(ObjectSpace& space, const QString& name);
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    const QString& name() const { return name_; }
    bool isList() const { return list_ != nullptr; }
    const Value& value() const { return value_; }
    // Empty unless the variable holds a list.
    const ObjectList& list() const;
    void setValue(const Value& value);
    void setList(const ObjectList& list);

private:
    friend class ObjectSpace;
    friend class Subscriber;
    friend class DeriveContext;
    void changed();

    ObjectSpace* space_;
    QString name_;
    Value value_;
    std::unique_ptr<ObjectList> list_;
    SubscriptionList subscribers_;
};

} // namespace osys
