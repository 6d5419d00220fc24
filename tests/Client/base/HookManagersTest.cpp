/*
 * Exercises the managers that keep hook objects and call them when a business object is changed,
 * updated or deleted. A manager creates hooks from a class, accepts only its own family, and on
 * Notify runs those that are enabled and whose class filter fits the object. The test hooks write
 * a line to a log shared through a global pointer, so the order of calls can be compared as text.
 * Most cases use local managers; the last one goes through the global managers, which are reached
 * from the callouts of TBusinessObject.
 */
#include "Client/base/HookManagers.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/model/ModelLoader.h"

#include <gtest/gtest.h>

using osys::EventKind;
using osys::MemberInfo;
using osys::Object;

namespace {

// Managers create hooks without arguments, so the hooks find the log through this pointer. It is
// null between tests, because hooks in the global managers outlive the fixture.
QStringList* hookLog = nullptr;

QString nameOf(const Object* o) {
    return o->getString(o->findMember("name")->index);
}

// Execute is shared with LogDeleteB; only the virtual Tag differs, which shows in the log which
// instance ran.
class LogDelete : public TPrepareDeleteHook {
public:
    void Execute(Object* object) override {
        if (hookLog)
            *hookLog << Tag() + " delete " + nameOf(object);
    }
    virtual QString Tag() const { return "A"; }
};
class LogDeleteB : public LogDelete {
public:
    QString Tag() const override { return "B"; }
};
class LogUpdate : public TPrepareUpdateHook {
public:
    void Execute(Object* object) override {
        if (hookLog)
            *hookLog << "update " + nameOf(object);
    }
};
class LogReceive : public TReceiveEventFromOwnerHook {
public:
    // Completion is spelled out and other events appear as their number, so an expected line such
    // as "receive item2.name 0" means event value 0.
    void Execute(Object* object, const MemberInfo* originator, EventKind event) override {
        if (hookLog)
            *hookLog << QString("receive %1.%2 %3")
                            .arg(nameOf(object), originator->name,
                                 event == EventKind::Completed ? "completed" : QString::number(int(event)));
    }
};

// A business class whose callouts hand the object to the global managers.
class TBusinessObject : public Object {
public:
    explicit TBusinessObject(const osys::ObjectInit& init) : Object(init) {}

protected:
    // The inherited handling runs first, so the hooks are told after it.
    void receiveEventFromOwned(const MemberInfo* member, EventKind event) override {
        Object::receiveEventFromOwned(member, event);
        ReceiveEventFromOwnerHooks().Notify(this, member, event);
    }
    void prepareDelete() override { PrepareDeleteHooks().Notify(this); }
    void prepareUpdate() override { PrepareUpdateHooks().Notify(this); }
};

class HookManagers : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any object exists, since naming an object already triggers the global receive
        // hook once it is registered.
        hookLog = &log;
        auto model = osys::ModelLoader::loadJson(R"({"model": "Hooks", "classes": [
            {"name": "Root", "attributes": [{"name": "name", "type": "String"}]},
            {"name": "Base", "base": "Root"}, {"name": "Derived", "base": "Base"}],
            "associations": [{"name": "Items", "ends": [{"role": "items", "on": "Root", "multiplicity": "*"},
                                                        {"role": "owner", "on": "Root"}]}]})");
        auto code = std::make_shared<osys::CodeClasses>("Hooks", model->checksum());
        // Only Root is bound to the C++ class; Base and Derived get the same callouts through
        // inheritance in the model.
        code->add<TBusinessObject>("Root");
        space = std::make_unique<osys::ObjectSpace>(model, code);
    }
    void TearDown() override {
        // The space goes while the log is still reachable; the pointer is then cleared because the
        // log dies with the fixture.
        space.reset();
        hookLog = nullptr;
    }
    // Setting the name may itself write log lines, so tests using the global managers clear the
    // log after calling this.
    Object* make(const char* cls, const QString& name) {
        Object* o = space->create(cls);
        o->setString(o->findMember("name")->index, name);
        return o;
    }

    QStringList log;
    std::unique_ptr<osys::ObjectSpace> space;
};

TEST_F(HookManagers, AddHookAcceptsOnlyConcreteClassesOfItsFamily) {
    TPrepareDeleteManager deletes;
    TReceiveEventFromOwnerManager receives;
    // A class of another family yields null and registers nothing, as the count of zero below
    // confirms.
    EXPECT_EQ(deletes.AddHook<LogUpdate>(), nullptr);
    EXPECT_EQ(deletes.AddHook<LogReceive>(), nullptr);
    EXPECT_EQ(deletes.AddHook(TBoldHookClass::Of<TPrepareDeleteHook>()), nullptr); // abstract
    EXPECT_EQ(receives.AddHook<LogDelete>(), nullptr);
    EXPECT_EQ(deletes.Count(), 0);

    LogDelete* a = deletes.AddHook<LogDelete>();
    // A subclass is an entry of its own, not a duplicate of LogDelete.
    LogDelete* b = deletes.AddHook<LogDeleteB>();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->Enabled());
    EXPECT_TRUE(a->ClassFilter().isEmpty());
    EXPECT_EQ(deletes.Count(), 2);
    EXPECT_EQ(deletes.GetHook(0), a);
    EXPECT_EQ(deletes.GetHook(1), b);
    EXPECT_NE(receives.AddHook<LogReceive>(), nullptr);
}

TEST_F(HookManagers, FindHookGivesTheFirstInstanceOfTheClassOrASubclass) {
    TPrepareDeleteManager deletes;
    EXPECT_EQ(deletes.FindHook<LogDelete>(), nullptr);
    // The subclass is registered first on purpose: a search for LogDelete must then return it and
    // not the exact match added later.
    LogDelete* b = deletes.AddHook<LogDeleteB>();
    LogDelete* a = deletes.AddHook<LogDelete>();
    EXPECT_EQ(deletes.FindHook<LogDelete>(), b);
    EXPECT_EQ(deletes.FindHook<LogDeleteB>(), b);
    // The abstract family class cannot be added, yet it works for searching and matches the first
    // hook.
    EXPECT_EQ(deletes.FindHook(TBoldHookClass::Of<TPrepareDeleteHook>()), b);
    EXPECT_EQ(deletes.FindHook<LogUpdate>(), nullptr);
    (void)a;
}

TEST_F(HookManagers, NotifyRunsEnabledHooksInRegistrationOrder) {
    TPrepareDeleteManager deletes;
    LogDelete* b = deletes.AddHook<LogDeleteB>();
    deletes.AddHook<LogDelete>();
    Object* x = make("Base", "x");
    deletes.Notify(x);
    EXPECT_EQ(log, QStringList({"B delete x", "A delete x"}));
    log.clear();
    // Disabling keeps the hook in its place, so after it is enabled again B still runs before A.
    b->SetEnabled(false);
    EXPECT_FALSE(deletes.Applies(b, x));
    deletes.Notify(x);
    EXPECT_EQ(log, QStringList({"A delete x"}));
    log.clear();
    b->SetEnabled(true);
    deletes.Notify(x);
    EXPECT_EQ(log, QStringList({"B delete x", "A delete x"}));
}

TEST_F(HookManagers, ClassFilterMatchesTheExactClassOnly) {
    TPrepareUpdateManager updates;
    LogUpdate* hook = updates.AddHook<LogUpdate>();
    Object* base = make("Base", "base");
    Object* derived = make("Derived", "derived");
    // An empty filter admits all classes. Names are compared without regard to case, so "DERIVED"
    // matches, while "Root" alone matches neither object although both descend from it.
    struct Row {
        QStringList filter;
        bool base;
        bool derived;
    } rows[] = {
        {{}, true, true},           {{"Base"}, true, false}, // a descendant does not match its base
        {{"DERIVED"}, false, true}, {{"Root"}, false, false}, {{"Root", "base", "Derived"}, true, true},
    };
    for (const Row& r : rows) {
        // ClassFilter gives access to the hook's own list, so the assignment takes effect for the
        // next call.
        hook->ClassFilter() = r.filter;
        EXPECT_EQ(updates.Applies(hook, base), r.base) << r.filter.join(",").toStdString();
        EXPECT_EQ(updates.Applies(hook, derived), r.derived) << r.filter.join(",").toStdString();
        log.clear();
        updates.Notify(derived);
        EXPECT_EQ(log.size(), r.derived ? 1 : 0);
    }
}

TEST_F(HookManagers, BusinessObjectsHandTheirCalloutsToTheGlobalManagers) {
    // The global managers last as long as the process. If the test is repeated in one run, adding
    // the hooks again would double the log lines.
    static bool registered = false;
    if (!registered) {
        ASSERT_NE(ReceiveEventFromOwnerHooks().AddHook<LogReceive>(), nullptr);
        ASSERT_NE(PrepareDeleteHooks().AddHook<LogDelete>(), nullptr);
        ASSERT_NE(PrepareUpdateHooks().AddHook<LogUpdate>(), nullptr);
        registered = true;
    }
    EXPECT_NE(static_cast<TCustomBoldHookManager*>(&PrepareDeleteHooks()),
              static_cast<TCustomBoldHookManager*>(&PrepareUpdateHooks()));
    Object* owner = make("Base", "owner");
    Object* item = make("Derived", "item");
    log.clear();
    item->setString(item->findMember("name")->index, "item2");
    // One assignment is reported twice, first with event 0 and then as completed, and the new name
    // is already readable at the first.
    EXPECT_EQ(log, QStringList({"receive item2.name 0", "receive item2.name completed"}));

    log.clear();
    item->setLink(item->findMember("owner")->index, owner);
    // Setting one end of the link changes the other too, so both objects report. The filter leaves
    // the remaining events unspecified.
    EXPECT_EQ(log.filter("completed"),
              QStringList({"receive item2.owner completed", "receive owner.items completed"}));

    log.clear();
    // Silenced so that only update and delete lines are logged; enabled again below because later
    // tests share this hook.
    ReceiveEventFromOwnerHooks().FindHook<LogReceive>()->SetEnabled(false);
    space->prepareUpdatePass();
    item->deleteObject();
    ReceiveEventFromOwnerHooks().FindHook<LogReceive>()->SetEnabled(true);
    // The update pass reaches both objects, whereas deleting the item leaves its owner alone.
    EXPECT_EQ(log, QStringList({"update owner", "update item2", "A delete item2"}));
}

} // namespace
