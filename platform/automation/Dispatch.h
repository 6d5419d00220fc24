#pragma once

#include "platform/automation/Unknown.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace automation {

// How a member is called; a caller may combine Method | PropertyGet (both are accepted for members
// that give a value).
namespace invoke {
constexpr int Method = 1;
constexpr int PropertyGet = 2;
constexpr int PropertyPut = 4;
constexpr int PropertyPutRef = 8;
} // namespace invoke

constexpr qint32 DispIdUnknown = -1;

// Late binding: members are reached by dispatch id (or by name, turned into an id first) with QVariant
// arguments and results. Objects travel inside QVariants as DispatchPtr (toVariant/dispatchOf).
class IDispatch : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr QUuid iid = uuid("{00020400-0000-0000-C000-000000000046}");

    // The id of a member name, compared without regard to letter case; hr::UnknownName when unknown.
    virtual HResult getIdOfName(const QString& name, qint32* dispId) = 0;
    // Calls member dispId. args are in the caller's order; by-reference arguments are written back into
    // args. A property put passes the new value as the last argument (after any index arguments).
    // result and error may be null. On failure *error holds the code and the text.
    virtual HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                           ErrorInfo* error) = 0;
};

using DispatchPtr = Ptr<IDispatch>;

} // namespace automation

Q_DECLARE_METATYPE(automation::DispatchPtr)

namespace automation {

// An object (or an empty object reference) as a variant, and back.
QVariant toVariant(const DispatchPtr& object);
template <class T> QVariant toVariant(const Ptr<T>& object) {
    return toVariant(object.template query<IDispatch>());
}
// True when v holds an object reference (possibly empty).
bool holdsObject(const QVariant& v);
// The object v holds; empty when v holds none.
DispatchPtr dispatchOf(const QVariant& v);
template <class I> Ptr<I> objectOf(const QVariant& v) {
    return dispatchOf(v).template query<I>();
}

// Argument readers for member implementations. They throw Error (hr::BadParamCount when the argument
// is missing, hr::TypeMismatch when it cannot be read as asked), naming the argument's position.
void requireArgs(const QVariantList& args, int minCount, int maxCount);
QString argString(const QVariantList& args, int index);
qint32 argInt(const QVariantList& args, int index);
double argDouble(const QVariantList& args, int index);
bool argBool(const QVariantList& args, int index);
DispatchPtr argObject(const QVariantList& args, int index); // an empty reference is allowed
template <class I> Ptr<I> argObjectAs(const QVariantList& args, int index) {
    const DispatchPtr d = argObject(args, index);
    if (!d)
        return {};
    Ptr<I> r = d.template query<I>();
    if (!r)
        throw Error(hr::TypeMismatch, QStringLiteral("Аргумент %1: объект не того вида.").arg(index + 1));
    return r;
}

// Variant conversions with the rules of automation clients: numbers from texts, "True"/"False" and
// -1/0 as Booleans. They throw Error(hr::TypeMismatch) when the value cannot be converted.
QString variantToString(const QVariant& v);
// The longest text read as a number: a longer one is no number (and is not read through, which for a
// text of megabytes held the caller's thread for seconds).
inline constexpr qsizetype kMaxNumberChars = 256;
qint32 variantToInt(const QVariant& v);
double variantToDouble(const QVariant& v);
bool variantToBool(const QVariant& v);

// The members of one class for late binding: ids, names, argument counts and the code behind them.
// Exceptions thrown by the code become the call's code and text (Error keeps its code).
template <class T> class DispatchTable {
public:
    using Getter = std::function<QVariant(T&, QVariantList&)>;
    using Putter = std::function<void(T&, QVariantList&, const QVariant&)>;
    using Method = std::function<QVariant(T&, QVariantList&)>;

    // A property with argCount index arguments; put may be empty (read-only property).
    DispatchTable& property(qint32 id, const QString& name, int argCount, Getter get, Putter put = {}) {
        add(Entry{id, name, argCount, argCount, std::move(get), std::move(put), {}});
        return *this;
    }
    DispatchTable& method(qint32 id, const QString& name, int minArgs, int maxArgs, Method call) {
        add(Entry{id, name, minArgs, maxArgs, {}, {}, std::move(call)});
        return *this;
    }

    bool has(qint32 id) const { return byId_.contains(id); }
    QString nameOf(qint32 id) const { return has(id) ? entries_[byId_.value(id)].name : QString(); }

    HResult idOfName(const QString& name, qint32* id) const {
        const auto it = byName_.constFind(name.toLower());
        if (it == byName_.constEnd()) {
            if (id)
                *id = DispIdUnknown;
            return hr::UnknownName;
        }
        if (id)
            *id = *it;
        return hr::Ok;
    }

    HResult invoke(T& self, qint32 id, int kind, QVariantList& args, QVariant* result,
                   ErrorInfo* error) const {
        const auto it = byId_.constFind(id);
        if (it == byId_.constEnd())
            return report(error, hr::MemberNotFound);
        const Entry& e = entries_[*it];
        try {
            const bool wantsValue = kind & (invoke::Method | invoke::PropertyGet);
            const bool puts = kind & (invoke::PropertyPut | invoke::PropertyPutRef);
            if (e.call && wantsValue) {
                if (args.size() < e.minArgs || args.size() > e.maxArgs)
                    return report(error, hr::BadParamCount);
                QVariant r = e.call(self, args);
                if (result)
                    *result = std::move(r);
                return hr::Ok;
            }
            if (e.put && puts) {
                if (args.size() != e.minArgs + 1)
                    return report(error, hr::BadParamCount);
                QVariantList index = args.mid(0, e.minArgs);
                e.put(self, index, args.last());
                if (result)
                    *result = QVariant();
                return hr::Ok;
            }
            if (e.get && wantsValue) {
                if (args.size() != e.minArgs)
                    return report(error, hr::BadParamCount);
                QVariant r = e.get(self, args);
                if (result)
                    *result = std::move(r);
                return hr::Ok;
            }
            return report(error, hr::MemberNotFound);
        } catch (...) {
            return failFromException(error);
        }
    }

private:
    struct Entry {
        qint32 id;
        QString name;
        int minArgs;
        int maxArgs;
        Getter get;
        Putter put;
        Method call;
    };

    void add(Entry e) {
        byName_.insert(e.name.toLower(), e.id);
        byId_.insert(e.id, int(entries_.size()));
        entries_.push_back(std::move(e));
    }

    std::vector<Entry> entries_;
    QHash<qint32, int> byId_;
    QHash<QString, qint32> byName_;
};

// An object whose late binding is its class's table: Derived provides
//   static const DispatchTable<Derived>& dispatchTable();
template <class Derived, class... Interfaces> class DispatchObject : public Object<Derived, Interfaces...> {
public:
    HResult getIdOfName(const QString& name, qint32* dispId) override {
        return Derived::dispatchTable().idOfName(name, dispId);
    }
    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result, ErrorInfo* error) override {
        return Derived::dispatchTable().invoke(static_cast<Derived&>(*this), dispId, kind, args, result,
                                               error);
    }
};

// A member named by id or by name.
struct Member {
    Member(qint32 dispId) : id(dispId) {}
    Member(const QString& memberName) : name(memberName) {}
    Member(const char* memberName) : name(QString::fromUtf8(memberName)) {}
    qint32 id = DispIdUnknown;
    QString name;
};

// Late-bound calls on an object, for callers that write `obj.get("Count")` or `obj.call(6, {...})`.
// Every failure throws Error with the callee's code and text.
class Dispatch {
public:
    Dispatch() = default;
    Dispatch(DispatchPtr object) : object_(std::move(object)) {}
    template <class T> Dispatch(const Ptr<T>& object) : object_(object.template query<IDispatch>()) {}
    explicit Dispatch(const QVariant& v) : object_(dispatchOf(v)) {}

    bool isNull() const { return !object_; }
    const DispatchPtr& ptr() const { return object_; }
    template <class I> Ptr<I> as() const { return object_.template query<I>(); }

    qint32 idOf(const QString& name) const;
    QVariant get(const Member& m, QVariantList args = {}) const;
    void put(const Member& m, const QVariant& value) const;
    void put(const Member& m, QVariantList indexArgs, const QVariant& value) const;
    QVariant call(const Member& m, QVariantList args = {}) const;
    // By-reference arguments come back in args.
    QVariant callRef(const Member& m, QVariantList& args) const;
    Dispatch getObject(const Member& m, QVariantList args = {}) const {
        return Dispatch(get(m, std::move(args)));
    }
    Dispatch callObject(const Member& m, QVariantList args = {}) const {
        return Dispatch(call(m, std::move(args)));
    }

private:
    QVariant run(const Member& m, int kind, QVariantList& args) const;
    DispatchPtr object_;
};

} // namespace automation
