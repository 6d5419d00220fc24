#pragma once

#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Value.h"

#include <QStringList>
#include <exception>

namespace osys {

class Object;
class ObjectSpace;
class Variable;

// Handed to whatever computes a derived member (the code class's deriveMember, the OCL evaluator).
// It records the sources: when one of them changes, the derived member goes stale and is computed
// again on its next read. The result is stored with setValue / setLink / list().
class DeriveContext {
public:
    Object* object() const { return object_; }
    const MemberInfo* member() const { return member_; }
    // How many derivations are being computed, this one included.
    int depth() const { return depth_; }

    // Makes a member of an object a source. A derived source is computed first (so that it can tell
    // of its own changes later).
    void subscribe(const Object* object, int member);
    void subscribe(const Object* object, const MemberInfo* member) { subscribe(object, member->index); }
    void subscribeExtent(const ClassInfo* cls);
    void subscribe(Variable& variable);
    // Every member along a path of member names from the object, e.g. {"partOf", "path"}: the links
    // on the way and the last member of every object reached. Names are looked up on each object's
    // own class (ignoring case); an object without the member ends that branch of the path.
    void subscribePath(const QStringList& steps);
    void subscribePath(const QString& path) { subscribePath(path.split('.')); }

    // The result: a value for attributes, an object for single links, the list for multi-links.
    void setValue(const Value& value);
    void setLink(Object* target) { setValue(Value::object(target)); }
    ObjectList& list() { return list_; }

private:
    friend class ObjectSpace;
    DeriveContext(ObjectSpace* space, Object* object, const MemberInfo* member, quint32 slot,
                  quint32 generation, int depth);

    ObjectSpace* space_;
    Object* object_;
    const MemberInfo* member_;
    quint32 slot_;
    quint32 generation_;
    int depth_;
    bool restale_ = false;
    Value value_;
    ObjectList list_;
};

// While it lives, a read waits for the database with the event loop turning (the window painting). A
// derived member whose computation is inside that wait may be read again meanwhile (a repaint draws
// it): that read is no cycle, and it ends as the waiting read would if the wait gave up, raising
// `refusal` (what the waiting read met). A member read again from its own derivation outside such a
// wait is still a cycle.
class ReadWaitScope {
public:
    explicit ReadWaitScope(std::exception_ptr refusal);
    ~ReadWaitScope();
    ReadWaitScope(const ReadWaitScope&) = delete;
    ReadWaitScope& operator=(const ReadWaitScope&) = delete;
};

} // namespace osys
