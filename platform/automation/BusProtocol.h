#pragma once

#include <QString>
#include <limits>

// Names and payload keys shared by the bus server and the client-side proxies. Every payload is one
// CBOR map in a byte array, so object trees of any depth never meet the bus's own nesting limits.
//
//   factory (path /automation, interface org.vornik.Automation.Factory)
//     CreateObject(s classId) -> ay {path, mirrored: [dispId...]} or {hr, msg}
//     Release(s path)
//     ObjectCount() -> i
//   object (path /automation/o<N>, interface org.vornik.Automation.Object)
//     GetIdOfName(s name) -> (i hr, i dispId)
//     Invoke(i dispId, ay {kind, args, mirror: {dispId: bytes}, held: [dispId...]})
//        -> ay {hr, msg, result, args, mirror: {dispId: bytes}}
namespace automation::bus {

inline const QString factoryPath = QStringLiteral("/automation");
inline const QString objectPathPrefix = QStringLiteral("/automation/o");
inline const QString factoryInterface = QStringLiteral("org.vornik.Automation.Factory");
inline const QString objectInterface = QStringLiteral("org.vornik.Automation.Object");
inline const QString errorUnknownObject = QStringLiteral("org.vornik.Automation.Error.UnknownObject");
inline const QString errorAccessDenied = QStringLiteral("org.vornik.Automation.Error.AccessDenied");
inline const QString errorBadMessage = QStringLiteral("org.vornik.Automation.Error.BadMessage");

// Calls wait for their answer however long a server's dialog stays open.
constexpr int noTimeout = std::numeric_limits<int>::max();

namespace key {
inline const QString path = QStringLiteral("path");
inline const QString mirrored = QStringLiteral("mirrored");
inline const QString hr = QStringLiteral("hr");
inline const QString message = QStringLiteral("msg");
inline const QString kind = QStringLiteral("kind");
inline const QString args = QStringLiteral("args");
inline const QString result = QStringLiteral("result");
inline const QString mirror = QStringLiteral("mirror");
inline const QString held = QStringLiteral("held");
} // namespace key

} // namespace automation::bus
