// A stand-in for the outside administration server: the servers-connection, administration and
// application-registration classes in one in-process server library. It keeps application
// properties and records the calls made on it. Tests steer it through the members whose names begin
// with "Fixture" on the administration object.
#include "platform/automation/InprocServer.h"

#include <QHash>
#include <QStringList>

namespace {

using namespace automation;

// One instance serves every object this library creates, so a property set through one Admin is
// read through another, and calls made on different objects land in one ordered log.
struct State {
    // A declared property without a value is held as a null string, which is also what a lookup of
    // an unknown key gives, so AppProperty cannot tell the two apart.
    QHash<QString, QString> properties; // "appId|name" -> value
    QStringList calls;
    bool connectionWithoutDispatch = false;
};

State& state() {
    static State s;
    return s;
}

// Folds the id to upper and the name to lower case, so both match regardless of case: ("{ab}",
// "Path") and ("{AB}", "PATH") both give "{AB}|path".
QString key(const QString& appId, const QString& name) {
    return appId.toUpper() + QLatin1Char('|') + name.toLower();
}

QString argsText(const QVariantList& args) {
    QStringList parts;
    for (const QVariant& a : args)
        parts << a.toString();
    return parts.join(QLatin1Char(','));
}

const QUuid connectionClass = uuid("{6E1B7C47-7F0B-4F5B-9A55-3C9C27C3B0A1}");
const QUuid adminClass = uuid("{094E6008-6816-43E7-A4C3-EFD7E94DE32A}");
const QUuid registerClass = uuid("{10A14A69-C0CB-4EB2-9FD7-7C1AA4217878}");

class Admin final : public DispatchObject<Admin, IDispatch> {
public:
    static const DispatchTable<Admin>& dispatchTable() {
        static const auto t =
            DispatchTable<Admin>()
                .property(1, "AppProperty", 2,
                          [](Admin&, QVariantList& a) {
                              // Logged before the lookup and with the caller's own spelling, not
                              // the folded key, so a test sees requests for absent properties too.
                              state().calls << QStringLiteral("AppProperty(%1)").arg(argsText(a));
                              return QVariant(
                                  state().properties.value(key(a[0].toString(), a[1].toString())));
                          })
                .method(100, "FixtureReset", 0, 0,
                        [](Admin&, QVariantList&) {
                            // Drops the properties, the log and the connection switch together.
                            // Objects already handed out go on working with the new state, though
                            // a RegisterApplication keeps its id and declared names.
                            state() = State();
                            return QVariant();
                        })
                .method(101, "FixtureSetProperty", 3, 3,
                        [](Admin&, QVariantList& a) {
                            state().properties.insert(key(a[0].toString(), a[1].toString()), a[2].toString());
                            return QVariant();
                        })
                .method(102, "FixtureCalls", 0, 0,
                        [](Admin&, QVariantList&) { return QVariant(state().calls); })
                .method(103, "FixtureConnectionWithoutDispatch", 1, 1, [](Admin&, QVariantList& a) {
                    // Read only by createConnection, so it affects connections created afterwards
                    // and not existing ones.
                    state().connectionWithoutDispatch = a[0].toBool();
                    return QVariant();
                });
        return t;
    }
};

// Collects one registration in its own fields: RevisionApplication sets the id, AddAppProperty
// gathers names, and nothing reaches the shared properties until Apply, so the id has to be set
// before Apply.
class RegisterApplication final : public DispatchObject<RegisterApplication, IDispatch> {
public:
    static const DispatchTable<RegisterApplication>& dispatchTable() {
        static const auto t =
            DispatchTable<RegisterApplication>()
                .method(1, "RevisionApplication", 3, 3,
                        [](RegisterApplication& self, QVariantList& a) {
                            self.appId_ = a[0].toString();
                            state().calls << QStringLiteral("RevisionApplication(%1)").arg(argsText(a));
                            return QVariant();
                        })
                .method(2, "AddAppProperty", 3, 3,
                        [](RegisterApplication& self, QVariantList& a) {
                            // Only the first argument, the name, is kept; the other two appear
                            // just in the log.
                            self.declared_ << a[0].toString();
                            state().calls << QStringLiteral("AddAppProperty(%1)").arg(argsText(a));
                            return QVariant();
                        })
                .method(3, "Apply", 0, 0, [](RegisterApplication& self, QVariantList&) {
                    // The insert below replaces an existing entry, so a test that wants a declared
                    // property to have a value sets it after this call.
                    state().calls << QStringLiteral("Apply()");
                    // A declared property exists, still without a value.
                    for (const QString& name : self.declared_)
                        state().properties.insert(key(self.appId_, name), QString());
                    return QVariant();
                });
        return t;
    }

private:
    QString appId_;
    QStringList declared_;
};

Ptr<IUnknown> createAdmin() {
    return make<Admin>()->as<IUnknown>();
}
// Makes a new object for each request, so no id or declared names carry over from an earlier
// registration.
Ptr<IUnknown> createRegister() {
    return make<RegisterApplication>()->as<IUnknown>();
}

class ServersConnection final : public DispatchObject<ServersConnection, IDispatch> {
public:
    static const DispatchTable<ServersConnection>& dispatchTable() {
        static const auto t = DispatchTable<ServersConnection>().method(
            1, "GetOleServer", 3, 3, [](ServersConnection&, QVariantList& a) {
                // Logged before the ProgID is examined, so a request that ends in the error below
                // is recorded as well. Of the three arguments only the second selects the object.
                state().calls << QStringLiteral("GetOleServer(%1)").arg(argsText(a));
                const QString progId = a[1].toString();
                if (progId.compare(QLatin1String("AdminServer.Admin"), Qt::CaseInsensitive) == 0)
                    return toVariant(createAdmin().query<IDispatch>());
                if (progId.compare(QLatin1String("AdminServer.AdminRegisterApplication"),
                                   Qt::CaseInsensitive) == 0)
                    return toVariant(createRegister().query<IDispatch>());
                throw Error(hr::ClassNotRegistered, QStringLiteral("Нет сервера %1").arg(progId));
            });
        return t;
    }
};

// A servers connection as some installations have it: no late binding at all.
class PlainServersConnection final : public Object<PlainServersConnection, IUnknown> {};

Ptr<IUnknown> createConnection() {
    if (state().connectionWithoutDispatch)
        return make<PlainServersConnection>()->as<IUnknown>();
    return make<ServersConnection>()->as<IUnknown>();
}

// The last two classes use the same factories as GetOleServer, so creating them directly or
// through a connection gives objects of the same kind over the same state.
const inproc::ServerClass serverClasses[] = {
    {connectionClass, QStringLiteral("ServersConnections.ServersConnection"),
     QStringLiteral("Соединение с серверами (тест)"), &createConnection},
    {adminClass, QStringLiteral("AdminServer.Admin"), QStringLiteral("Сервер администрирования (тест)"),
     &createAdmin},
    {registerClass, QStringLiteral("AdminServer.AdminRegisterApplication"),
     QStringLiteral("Регистрация приложения (тест)"), &createRegister},
};

} // namespace

AUTOMATION_INPROC_SERVER(serverClasses)
