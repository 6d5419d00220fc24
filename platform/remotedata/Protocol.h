#pragma once

#include "platform/automation/Result.h"

#include <QString>
#include <QtCborCommon>
#include <QtGlobal>

// The remote-data protocol: one persistent TCP connection between a client and a server object.
// Every message is a 4-byte big-endian length followed by that many bytes holding one CBOR map. The
// client speaks first and sends its next message only after the answer to the previous one; the server
// answers every message, in order, echoing its "seq".
//
//   hello  {op: "hello", seq, v, class: "{clsid}"}
//          -> {seq, v, hr, msg, mirrored: [dispId...]}
//   name   {op: "name", seq, obj, name}
//          -> {seq, hr, msg, id}
//   invoke {op: "invoke", seq, obj, id, kind, args: [...], held: [dispId...], mirror: {dispId: bytes},
//           drop: [handle...]}
//          -> {seq, hr, msg, result, args: [...], mirror: {dispId: bytes}}
//
// "obj" 0 is the server object the hello asked for; other numbers are handles the server gave out for
// objects that stay on its side (tag 28 around the handle, inside results and arguments). Objects with
// a CBOR form (the request/response objects) travel by value, as tag 27 [class id, bytes].
// Mirrored members: the server object's members (named in the hello answer) whose objects the client
// keeps as local copies; before each invoke on the server object the client sends the copies it
// changed ("mirror") and lists those it holds ("held"), and the answer carries the server's state of
// the held ones. "drop" releases handles the client no longer uses.
namespace remotedata {

constexpr int protocolVersion = 1;
// A larger announced length is refused: the peer is not speaking this protocol, or is hostile.
constexpr quint32 maxMessageSize = 64u * 1024u * 1024u;
// Items (values, containers, map keys) one message may decode to, the items of objects it carries by
// value included: a message of many one-byte items would decode to far more memory than its length.
// Neither side sends, nor accepts, more.
constexpr qint64 maxMessageItems = qint64(1) << 20;
// Containers nested deeper than this in a message (outside the objects it carries) are refused, as the
// CBOR decoder would refuse them.
constexpr int maxMessageNesting = 1024;
constexpr qint64 serverObject = 0;
inline constexpr QCborTag handleTag = QCborTag(28);

// The result code of a call that got no answer in time (the system's "timeout" code).
constexpr automation::HResult hrTimeout = static_cast<automation::HResult>(0x800705B4u);

namespace op {
inline const QString hello = QStringLiteral("hello");
inline const QString name = QStringLiteral("name");
inline const QString invoke = QStringLiteral("invoke");
} // namespace op

namespace key {
inline const QString op = QStringLiteral("op");
inline const QString seq = QStringLiteral("seq");
inline const QString version = QStringLiteral("v");
inline const QString classId = QStringLiteral("class");
inline const QString hr = QStringLiteral("hr");
inline const QString message = QStringLiteral("msg");
inline const QString mirrored = QStringLiteral("mirrored");
inline const QString object = QStringLiteral("obj");
inline const QString name = QStringLiteral("name");
inline const QString id = QStringLiteral("id");
inline const QString kind = QStringLiteral("kind");
inline const QString args = QStringLiteral("args");
inline const QString result = QStringLiteral("result");
inline const QString held = QStringLiteral("held");
inline const QString mirror = QStringLiteral("mirror");
inline const QString drop = QStringLiteral("drop");
} // namespace key

} // namespace remotedata
