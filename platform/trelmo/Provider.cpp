/*
 * Binds the ids and names of the provider interface to calls on an ITrelmoProvider, so that an
 * implementer can answer late-bound callers by forwarding here. One table, built on first use and
 * shared by all providers, holds a small function for each member: it unpacks the argument list,
 * makes the early-bound call, passes the result code through ok() and packs the answer. Var
 * arguments go back to the caller through the same argument list. The table keeps no provider; it
 * gets one with each invocation.
 */
#include "platform/trelmo/Provider.h"

namespace trelmo {

using namespace automation;

namespace {

// A failure code of an early-bound method becomes an exception with the text the method left.
void ok(HResult r) {
    if (succeeded(r))
        return;
    // The text is used only if it was left for this very code; if the thread's info belongs to
    // another failure, the exception carries r with an empty text instead of a misleading one.
    const ErrorInfo info = takeErrorInfo();
    throw Error(r, info.code == r ? info.message : QString());
}

// Serves GetObjectInfo and GetObjectInfoEx, which differ only in the method called. The two ids
// come back through args[1] and args[2]; these are written by plain index, so the entries below
// register both members with exactly three arguments. ok() throws before the writes, so a failed
// call leaves the caller's arguments as they were.
QVariant objectInfo(ITrelmoProvider& p, QVariantList& args, bool extended) {
    QString classId;
    QString objectId;
    const QString location = argString(args, 0);
    ok(extended ? p.GetObjectInfoEx(location, classId, objectId)
                : p.GetObjectInfo(location, classId, objectId));
    args[1] = classId;
    args[2] = objectId;
    return {};
}

const DispatchTable<ITrelmoProvider>& table() {
    namespace id = dispid::provider;
    using P = ITrelmoProvider;
    // A static local is initialised once, on the first call, even when several threads arrive
    // together. The lambdas capture nothing and get the provider as a parameter, so one table can
    // serve different providers.
    static const auto t =
        DispatchTable<P>()
            .method(id::GetRequest, "GetRequest", 0, 0,
                    [](P& p, QVariantList&) {
                        Ptr<IBORequest> r;
                        ok(p.GetRequest(r));
                        return toVariant(r);
                    })
            .method(id::Noop, "Noop", 0, 0,
                    [](P& p, QVariantList&) {
                        ok(p.Noop());
                        return QVariant();
                    })
            .method(id::GetSourceID, "GetSourceID", 0, 0,
                    [](P& p, QVariantList&) {
                        QString s;
                        ok(p.GetSourceID(s));
                        return QVariant(s);
                    })
            .method(id::Execute, "Execute", 0, 0,
                    [](P& p, QVariantList&) {
                        ok(p.Execute());
                        return QVariant();
                    })
            .method(id::GetResponse, "GetResponse", 0, 0,
                    [](P& p, QVariantList&) {
                        Ptr<IBOResponse> r;
                        ok(p.GetResponse(r));
                        return toVariant(r);
                    })
            .method(id::GetObject, "GetObject", 3, 3,
                    [](P& p, QVariantList& a) {
                        Ptr<IBOObject> o;
                        ok(p.GetObject(argString(a, 0), argString(a, 1), argInt(a, 2), o));
                        return toVariant(o);
                    })
            .method(id::GetProperties, "GetProperties", 2, 2,
                    [](P& p, QVariantList& a) {
                        Ptr<IBOObjectCollection> c;
                        ok(p.GetProperties(argString(a, 0), argString(a, 1), c));
                        return toVariant(c);
                    })
            .method(id::Select, "Select", 3, 3,
                    [](P& p, QVariantList& a) {
                        // Select both reads and rewrites the location, so it works on a local
                        // copy, which replaces the argument only after ok() has let the call
                        // through.
                        QString location = argString(a, 1);
                        bool result = false;
                        ok(p.Select(argBool(a, 0), location, argInt(a, 2), result));
                        a[1] = location;
                        return QVariant(result);
                    })
            .method(id::GetObjectInfo, "GetObjectInfo", 3, 3,
                    [](P& p, QVariantList& a) { return objectInfo(p, a, false); })
            .method(id::SetClientName, "SetClientName", 1, 1,
                    [](P& p, QVariantList& a) {
                        ok(p.SetClientName(argString(a, 0)));
                        return QVariant();
                    })
            .method(id::ResetClientName, "ResetClientName", 0, 0,
                    [](P& p, QVariantList&) {
                        ok(p.ResetClientName());
                        return QVariant();
                    })
            .method(id::GetClientID, "GetClientID", 0, 0,
                    [](P& p, QVariantList&) {
                        qint32 v = 0;
                        ok(p.GetClientID(v));
                        return QVariant(v);
                    })
            .method(id::GetStatus, "GetStatus", 0, 0,
                    [](P& p, QVariantList&) {
                        qint32 v = 0;
                        ok(p.GetStatus(v));
                        return QVariant(v);
                    })
            .method(id::NewCall, "NewCall", 0, 0,
                    [](P& p, QVariantList&) {
                        Ptr<IBOCall> c;
                        ok(p.NewCall(c));
                        return toVariant(c);
                    })
            .method(id::ExecuteCall, "ExecuteCall", 3, 3,
                    [](P& p, QVariantList& a) {
                        // The Ptr holds the call object while the provider works with the raw
                        // pointer. The error code and message are the provider's answer and go
                        // back as arguments; only a failed result code becomes an exception.
                        const Ptr<IBOCall> call = argObjectAs<IBOCall>(a, 0);
                        qint32 code = 0;
                        QString message;
                        ok(p.ExecuteCall(call.get(), code, message));
                        a[1] = code;
                        a[2] = message;
                        return QVariant();
                    })
            .method(id::SelectText, "SelectText", 4, 4,
                    [](P& p, QVariantList& a) {
                        // Unlike in Select, the new location has an argument of its own: a[2]
                        // stays as passed and a[3] receives the result, whatever it held before.
                        QString newLocation;
                        bool result = false;
                        ok(p.SelectText(argBool(a, 0), argInt(a, 1), argString(a, 2), newLocation, result));
                        a[3] = newLocation;
                        return QVariant(result);
                    })
            .method(id::GetObjectInfoEx, "GetObjectInfoEx", 3, 3,
                    [](P& p, QVariantList& a) { return objectInfo(p, a, true); })
            .method(id::GetObjectEx, "GetObjectEx", 3, 3,
                    [](P& p, QVariantList& a) {
                        Ptr<IBOObject> o;
                        ok(p.GetObjectEx(argString(a, 0), argString(a, 1), argInt(a, 2), o));
                        return toVariant(o);
                    })
            .method(id::GetPropertiesEx, "GetPropertiesEx", 2, 2, [](P& p, QVariantList& a) {
                Ptr<IBOObjectCollection> c;
                ok(p.GetPropertiesEx(argString(a, 0), argString(a, 1), c));
                return toVariant(c);
            });
    return t;
}

} // namespace

// Only the provider's own request and response are listed; the objects that NewCall or GetObject
// return are not.
QList<qint32> providerMirroredMembers() {
    return {dispid::provider::GetRequest, dispid::provider::GetResponse};
}

HResult providerIdOfName(const QString& name, qint32* dispId) {
    return table().idOfName(name, dispId);
}

HResult invokeProvider(ITrelmoProvider& provider, qint32 dispId, int kind, QVariantList& args,
                       QVariant* result, ErrorInfo* error) {
    return table().invoke(provider, dispId, kind, args, result, error);
}

bool isProviderMember(qint32 dispId) {
    return table().has(dispId);
}

} // namespace trelmo
