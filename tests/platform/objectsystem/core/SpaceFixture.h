/*
 * Gives each object system test a fresh object space, hooks into its objects and a readable log of
 * its events. SpaceTest::SetUp installs the test's Callouts and builds a space whose objects are
 * HookedObjects; their overridden callouts then forward to whatever functions the test has filled
 * in. Recorder listens from the subscriber's side and turns events into text lines through
 * kindName and label, so order and content can be compared as one string list. A derived fixture
 * that overrides SetUp has to run this one before it creates objects.
 */
#pragma once

#include "platform/objectsystem/core/DeriveContext.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace osys::test {

// What a test wants its objects' callouts to do.
struct Callouts {
    // Any of these functions may stay empty: the callout then does nothing, and derive and reverse
    // answer false.
    std::function<void(Object*)> completeCreate;
    std::function<void(Object*)> prepareDelete;
    std::function<void(Object*)> prepareUpdate;
    std::function<void(Object*, const MemberInfo*, EventKind)> receive;
    std::function<bool(Object*, int, DeriveContext&)> derive;
    std::function<bool(Object*, int, const Value&)> reverse;
};

// The code class of every object in these tests: its callouts run the test's functions.
class HookedObject : public Object {
public:
    explicit HookedObject(const ObjectInit& init) : Object(init) {}
    // One pointer serves all objects, since the space constructs them and a test cannot hand its
    // hooks to the constructor. SpaceTest sets it before the space exists and clears it after the
    // space is gone.
    static inline Callouts* callouts = nullptr;

protected:
    void completeCreate() override {
        if (callouts && callouts->completeCreate)
            callouts->completeCreate(this);
    }
    void prepareDelete() override {
        if (callouts && callouts->prepareDelete)
            callouts->prepareDelete(this);
    }
    void prepareUpdate() override {
        if (callouts && callouts->prepareUpdate)
            callouts->prepareUpdate(this);
    }
    void receiveEventFromOwned(const MemberInfo* member, EventKind event) override {
        if (callouts && callouts->receive)
            callouts->receive(this, member, event);
    }
    bool deriveMember(int member, DeriveContext& ctx) override {
        return callouts && callouts->derive && callouts->derive(this, member, ctx);
    }
    bool reverseDeriveMember(int member, const Value& value) override {
        return callouts && callouts->reverse && callouts->reverse(this, member, value);
    }
};

inline const char* kindName(EventKind k) {
    // There is no default case, so a compiler can warn when a kind is added without a name here.
    switch (k) {
    case EventKind::ValueChanged:
        return "changed";
    case EventKind::ItemAdded:
        return "added";
    case EventKind::ItemRemoved:
        return "removed";
    case EventKind::ItemMoved:
        return "moved";
    case EventKind::Invalidated:
        return "invalidated";
    case EventKind::Completed:
        return "completed";
    case EventKind::ObjectAdded:
        return "entered";
    case EventKind::ObjectRemoved:
        return "left";
    }
    return "?";
}

// Objects are named by a test through their `name` or `caption` where they have one.
inline QString label(const Object* o) {
    if (!o)
        return "nil";
    for (const char* m : {"name", "caption", "userName", "title"})
        if (const MemberInfo* mi = o->findMember(m); mi && !o->value(mi->index).asString().isEmpty())
            return o->value(mi->index).asString();
    return o->classInfo()->name;
}

// Writes every event it hears into a shared log, as "<tag> <kind> <object>.<member> [item@index]".
class Recorder : public Subscriber {
public:
    Recorder(ObjectSpace& space, QStringList& log, QString tag = "sub")
        : Subscriber(space), log_(log), tag_(tag) {}
    void receive(const Event& e) override {
        QString line = tag_ + " " + kindName(e.kind) + " ";
        // The extent is tested first, then the variable; what remains is a member event, which
        // needs a non-null object. The label is read while the event is handled, so a name change
        // is logged under the new name, as in "sub changed a.name".
        if (e.extent)
            line += e.extent->name + " " + label(e.object);
        else if (e.variable)
            line += "var";
        else
            line += label(e.object) + "." + e.object->memberInfo(e.member)->name;
        if (e.item)
            line += " " + label(e.item) + "@" + QString::number(e.index);
        log_ << line;
    }

private:
    // Held by reference: the list must outlive the recorder, and several recorders can share it to
    // show their relative order.
    QStringList& log_;
    QString tag_;
};

class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        HookedObject::callouts = &callouts;
        auto code = std::make_shared<CodeClasses>("TestModel", testModel()->checksum());
        code->add<HookedObject>("Root");
        space = std::make_unique<ObjectSpace>(testModel(), code);
    }
    void TearDown() override {
        // The space is destroyed while the callouts are still installed; only then is the pointer
        // cleared, so it does not dangle once this fixture is gone.
        space.reset();
        HookedObject::callouts = nullptr;
    }

    const ClassInfo* cls(const char* name) const { return testModel()->findClass(name); }
    // Writes the name into the first of the four members that the class has. A class with none of
    // them ignores the name without an error, and an empty name writes nothing.
    Object* make(const char* className, const QString& name = {}) {
        Object* o = space->create(className);
        if (!name.isEmpty()) {
            for (const char* m : {"name", "caption", "userName", "title"})
                if (const MemberInfo* mi = o->findMember(m)) {
                    o->setString(mi->index, name);
                    break;
                }
        }
        return o;
    }
    static int no(const char* classDotMember) { return memberNo(classDotMember); }
    static QStringList names(const ObjectList& list) {
        QStringList out;
        for (const Object* o : list)
            out << label(o);
        return out;
    }
    // Owner callouts go into the log as "owner <kind> <object>.<member>".
    void logOwnerEvents(QStringList& log) {
        // Replaces any receive hook already set. The log is captured by reference, so it must live
        // as long as events can arrive.
        callouts.receive = [&log](Object* o, const MemberInfo* m, EventKind k) {
            log << QString("owner %1 %2.%3").arg(kindName(k), label(o), m->name);
        };
    }

    // Declared before the space, so it is destroyed after it.
    Callouts callouts;
    std::unique_ptr<ObjectSpace> space;
    // Members most tests use.
    const int name = no("Named.name");
    const int partOf = no("TreeElement.partOf");
    const int parts = no("TreeNode.parts");
    const int path = no("TreeElement.path");
};

} // namespace osys::test
