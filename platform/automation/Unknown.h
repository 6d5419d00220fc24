#pragma once

#include "platform/automation/Result.h"

#include <QUuid>
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace automation {

// An interface or class id written the usual way, "{8FA91A6F-C560-452D-AF37-F1EA3456E961}", turned
// into a QUuid at compile time (a malformed text does not compile).
namespace detail {
consteval unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    throw "not a hexadecimal digit";
}
consteval unsigned hexValue(const char* s, int digits) {
    unsigned v = 0;
    for (int i = 0; i < digits; ++i)
        v = v * 16 + hexDigit(s[i]);
    return v;
}
} // namespace detail

consteval QUuid uuid(const char (&s)[39]) {
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "expected {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    using detail::hexValue;
    return QUuid(hexValue(s + 1, 8), ushort(hexValue(s + 10, 4)), ushort(hexValue(s + 15, 4)),
                 uchar(hexValue(s + 20, 2)), uchar(hexValue(s + 22, 2)), uchar(hexValue(s + 25, 2)),
                 uchar(hexValue(s + 27, 2)), uchar(hexValue(s + 29, 2)), uchar(hexValue(s + 31, 2)),
                 uchar(hexValue(s + 33, 2)), uchar(hexValue(s + 35, 2)));
}

// The root of every automation interface: a reference count and a question for other interfaces by id.
// Interfaces are abstract classes that name their id (`static constexpr QUuid iid`) and the interface
// they extend (`using Base = ...`); objects come from Object<> below.
class IUnknown {
public:
    static constexpr QUuid iid = uuid("{00000000-0000-0000-C000-000000000046}");

    // On success *out holds the interface asked for, already counted; else nullptr and hr::NoInterface.
    virtual HResult queryInterface(const QUuid& iid, void** out) = 0;
    virtual quint32 addRef() = 0;
    virtual quint32 release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// A counted reference to an interface (the object stays alive while a Ptr holds it).
template <class T> class Ptr {
public:
    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    Ptr(T* p) noexcept : p_(p) {
        if (p_)
            p_->addRef();
    }
    Ptr(const Ptr& o) noexcept : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& o) noexcept : Ptr(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U>&& o) noexcept : p_(static_cast<T*>(o.detach())) {}
    ~Ptr() { reset(); }

    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a reference the caller already counted (the result of queryInterface, for instance).
    static Ptr adopt(T* p) noexcept {
        Ptr r;
        r.p_ = p;
        return r;
    }
    // Gives the counted reference to the caller.
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr))
            p->release();
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // The same object's interface I, or an empty Ptr when it has none.
    template <class I> Ptr<I> query() const {
        if (!p_)
            return {};
        void* out = nullptr;
        if (failed(p_->queryInterface(I::iid, &out)) || !out)
            return {};
        return Ptr<I>::adopt(static_cast<I*>(out));
    }

    // The same object (compared through IUnknown, as identity is defined for these objects).
    template <class U> bool sameObject(const Ptr<U>& o) const {
        return query<IUnknown>().get() == o.template query<IUnknown>().get();
    }

    friend bool operator==(const Ptr& a, const Ptr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ptr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// The interface I of any object, or an empty Ptr.
template <class I, class T> Ptr<I> query(T* p) {
    return Ptr<T>(p).template query<I>();
}

namespace detail {
// Counters of the module (executable or shared library) that compiles the code calling them: hidden
// inline functions are not shared between modules, so each server library counts its own objects
// and server locks, which is what tells whether it may be unloaded.
[[gnu::visibility("hidden")]] inline std::atomic<long>& moduleObjects() {
    static std::atomic<long> count{0};
    return count;
}
[[gnu::visibility("hidden")]] inline std::atomic<long>& moduleLocks() {
    static std::atomic<long> count{0};
    return count;
}

template <class I, class = void> struct HasBase : std::false_type {};
template <class I> struct HasBase<I, std::void_t<typename I::Base>> : std::true_type {};

template <class I> void* findInterface(I* p, const QUuid& iid) {
    if (iid == I::iid)
        return p;
    if constexpr (HasBase<I>::value)
        return findInterface<typename I::Base>(static_cast<typename I::Base*>(p), iid);
    else
        return nullptr;
}

template <class First, class... Rest> struct FirstOf { using type = First; };
} // namespace detail

// Live objects and server locks of the calling module (see detail::moduleObjects).
inline long moduleObjectCount() {
    return detail::moduleObjects().load();
}
inline long moduleLockCount() {
    return detail::moduleLocks().load();
}

// The implementation of IUnknown for an object with the interfaces given (each with its bases).
// Objects start with no reference; make<>() hands out the first one. Every object counts in its module.
template <class Derived, class... Interfaces> class Object : public Interfaces... {
public:
    Object() { detail::moduleObjects().fetch_add(1); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HResult queryInterface(const QUuid& iid, void** out) override {
        if (!out)
            return hr::InvalidPointer;
        void* found = nullptr;
        ((found = found ? found : detail::findInterface<Interfaces>(static_cast<Interfaces*>(this), iid)),
         ...);
        if (!found && iid == IUnknown::iid)
            found = static_cast<IUnknown*>(static_cast<typename detail::FirstOf<Interfaces...>::type*>(this));
        *out = found;
        if (!found)
            return hr::NoInterface;
        addRef();
        return hr::Ok;
    }
    quint32 addRef() override { return ++refs_; }
    quint32 release() override {
        const quint32 n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    // The object as its interface I (one of those it implements), counted.
    template <class I> Ptr<I> as() { return Ptr<I>(static_cast<I*>(static_cast<Derived*>(this))); }

protected:
    ~Object() override { detail::moduleObjects().fetch_sub(1); }

private:
    std::atomic<quint32> refs_{0};
};

// A new object of class T, counted once.
template <class T, class... Args> Ptr<T> make(Args&&... args) {
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace automation
