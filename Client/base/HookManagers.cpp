/*
 * Keeps registered hooks and passes object events to those that apply. AddHook creates a hook from
 * its class descriptor, Notify walks the list in registration order, and the concrete manager's
 * ExecuteHook makes the call. The accessors at the end share one set of managers.
 */
#include "Client/base/HookManagers.h"

TCustomBoldHook* TCustomBoldHookManager::AddHook(const TBoldHookClass& hookClass) {
    // ExecuteHook downcasts without a check, so a class outside this manager's family must not get
    // in.
    if (hookClass.IsAbstract() || !hookClass.InheritsFrom(HookClass()))
        return nullptr;
    hooks_.emplace_back(hookClass.create_());
    return hooks_.back().get();
}

TCustomBoldHook* TCustomBoldHookManager::FindHook(const TBoldHookClass& hookClass) const {
    // The earliest registered match wins, even a disabled one.
    for (const auto& hook : hooks_)
        if (hookClass.IsInstance(hook.get()))
            return hook.get();
    return nullptr;
}

bool TCustomBoldHookManager::Applies(const TCustomBoldHook* hook, const osys::Object* object) const {
    if (!hook->Enabled())
        return false;
    const QStringList& filter = hook->ClassFilter();
    // An empty filter accepts any object, even null; otherwise null is refused and only the
    // object's own class name counts, not its ancestors'.
    return filter.isEmpty() || (object && filter.contains(object->classInfo()->name, Qt::CaseInsensitive));
}

void TCustomBoldHookManager::Notify(osys::Object* object, const osys::MemberInfo* member,
                                    osys::EventKind event) {
    // By index: a hook may register further hooks while it runs.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        // Points at the hook itself, which stays put when hooks_ grows during the call.
        TCustomBoldHook* hook = hooks_[i].get();
        if (Applies(hook, object))
            ExecuteHook(hook, object, member, event);
    }
}

void TReceiveEventFromOwnerManager::ExecuteHook(TCustomBoldHook* hook, osys::Object* object,
                                                const osys::MemberInfo* member, osys::EventKind event) {
    static_cast<TReceiveEventFromOwnerHook*>(hook)->Execute(object, member, event);
}

namespace {
struct GlobalHookManagers {
    TReceiveEventFromOwnerManager receiveEvent;
    TPrepareDeleteManager prepareDelete;
    TPrepareUpdateManager prepareUpdate;
};

GlobalHookManagers& globalHookManagers() {
    // Built on first call, so registration during static initialization works.
    static GlobalHookManagers managers;
    return managers;
}
} // namespace

TReceiveEventFromOwnerManager& ReceiveEventFromOwnerHooks() {
    return globalHookManagers().receiveEvent;
}
TPrepareDeleteManager& PrepareDeleteHooks() {
    return globalHookManagers().prepareDelete;
}
TPrepareUpdateManager& PrepareUpdateHooks() {
    return globalHookManagers().prepareUpdate;
}
