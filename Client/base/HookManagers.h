#pragma once

#include "platform/objectsystem/core/Object.h"

#include <QStringList>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TCustomBoldHook;

// A hook class as a value (what a class reference is elsewhere): made with TBoldHookClass::Of<H>().
// It can tell whether it descends from another hook class without making a hook, whether a hook is
// an instance of it, and make a hook when the class is not abstract.
class TBoldHookClass {
    // The hook base, named through H so that it is complete where it is used.
    template <class H> using AnyHook = std::conditional_t<true, TCustomBoldHook, H>;

public:
    template <class H> static TBoldHookClass Of() {
        static_assert(std::is_base_of_v<TCustomBoldHook, H>, "hook classes descend from TCustomBoldHook");
        TBoldHookClass c;
        c.type_ = &typeid(H);
        c.throwPointer_ = [] { throw static_cast<H*>(nullptr); };
        c.catches_ = [](void (*thrower)()) {
            // A handler for a base pointer catches a pointer to any descendant.
            // Every thrower throws a hook pointer: one of another class is no descendant.
            try {
                thrower();
            } catch (H*) {
                return true;
            } catch (AnyHook<H>*) {
            }
            return false;
        };
        c.isInstance_ = [](const TCustomBoldHook* hook) { return dynamic_cast<const H*>(hook) != nullptr; };
        if constexpr (!std::is_abstract_v<H>)
            c.create_ = []() -> TCustomBoldHook* { return new H(); };
        return c;
    }

    bool InheritsFrom(const TBoldHookClass& base) const { return base.catches_(throwPointer_); }
    bool IsInstance(const TCustomBoldHook* hook) const { return hook && isInstance_(hook); }
    bool IsAbstract() const { return !create_; }
    const std::type_info& Type() const { return *type_; }

private:
    friend class TCustomBoldHookManager;
    TBoldHookClass() = default;

    const std::type_info* type_ = nullptr;
    void (*throwPointer_)() = nullptr;
    bool (*catches_)(void (*)()) = nullptr;
    bool (*isInstance_)(const TCustomBoldHook*) = nullptr;
    TCustomBoldHook* (*create_)() = nullptr;
};

// A hook: switched on after construction, applying to every class until its class filter names
// some (model class names, matched against an object's exact class ignoring letter case).
class TCustomBoldHook {
public:
    TCustomBoldHook() = default;
    virtual ~TCustomBoldHook() = default;
    TCustomBoldHook(const TCustomBoldHook&) = delete;
    TCustomBoldHook& operator=(const TCustomBoldHook&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    QStringList& ClassFilter() { return classFilter_; }
    const QStringList& ClassFilter() const { return classFilter_; }

private:
    bool enabled_ = true;
    QStringList classFilter_;
};

// Runs for every business object just before it is deleted.
class TPrepareDeleteHook : public TCustomBoldHook {
public:
    virtual void Execute(osys::Object* object) = 0;
};

// Runs for every business object just before it is written to the database.
class TPrepareUpdateHook : public TCustomBoldHook {
public:
    virtual void Execute(osys::Object* object) = 0;
};

// Runs for every event that a member of a business object reports to the object.
class TReceiveEventFromOwnerHook : public TCustomBoldHook {
public:
    virtual void Execute(osys::Object* object, const osys::MemberInfo* originator, osys::EventKind event) = 0;
};

// Holds and owns the hooks of one moment of an object's life; calls them in registration order.
class TCustomBoldHookManager {
public:
    virtual ~TCustomBoldHookManager() = default;
    TCustomBoldHookManager(const TCustomBoldHookManager&) = delete;
    TCustomBoldHookManager& operator=(const TCustomBoldHookManager&) = delete;

    // The class of hooks the manager accepts.
    virtual TBoldHookClass HookClass() const = 0;

    // A new hook of the class, appended; none when the class is abstract or not of the manager's
    // family (then nothing is made).
    TCustomBoldHook* AddHook(const TBoldHookClass& hookClass);
    template <class H> H* AddHook() { return static_cast<H*>(AddHook(TBoldHookClass::Of<H>())); }
    // The first hook that is an instance of the class or of a subclass; none when there is none.
    TCustomBoldHook* FindHook(const TBoldHookClass& hookClass) const;
    template <class H> H* FindHook() const { return static_cast<H*>(FindHook(TBoldHookClass::Of<H>())); }
    int Count() const { return int(hooks_.size()); }
    TCustomBoldHook* GetHook(int index) const { return hooks_.at(size_t(index)).get(); }

    // The hook is switched on and its class filter is empty or holds the object's exact class.
    bool Applies(const TCustomBoldHook* hook, const osys::Object* object) const;
    // Calls every hook that applies to the object, in registration order.
    void Notify(osys::Object* object, const osys::MemberInfo* member, osys::EventKind event);

protected:
    TCustomBoldHookManager() = default;
    virtual void ExecuteHook(TCustomBoldHook* hook, osys::Object* object, const osys::MemberInfo* member,
                             osys::EventKind event) = 0;

private:
    std::vector<std::unique_ptr<TCustomBoldHook>> hooks_;
};

class TReceiveEventFromOwnerManager : public TCustomBoldHookManager {
public:
    TBoldHookClass HookClass() const override { return TBoldHookClass::Of<TReceiveEventFromOwnerHook>(); }
    using TCustomBoldHookManager::Notify;

protected:
    void ExecuteHook(TCustomBoldHook* hook, osys::Object* object, const osys::MemberInfo* member,
                     osys::EventKind event) override;
};

// The managers whose hooks take the object alone.
template <class Hook> class TObjectHookManager : public TCustomBoldHookManager {
public:
    TBoldHookClass HookClass() const override { return TBoldHookClass::Of<Hook>(); }
    void Notify(osys::Object* object) {
        TCustomBoldHookManager::Notify(object, nullptr, osys::EventKind::Completed);
    }

protected:
    void ExecuteHook(TCustomBoldHook* hook, osys::Object* object, const osys::MemberInfo*,
                     osys::EventKind) override {
        static_cast<Hook*>(hook)->Execute(object);
    }
};

class TPrepareDeleteManager : public TObjectHookManager<TPrepareDeleteHook> {};
class TPrepareUpdateManager : public TObjectHookManager<TPrepareUpdateHook> {};

// The process-wide managers. They exist from the first call (before any module registers a hook)
// until the program ends; the three are made together, receive-event first.
TReceiveEventFromOwnerManager& ReceiveEventFromOwnerHooks();
TPrepareDeleteManager& PrepareDeleteHooks();
TPrepareUpdateManager& PrepareUpdateHooks();
