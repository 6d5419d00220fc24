#pragma once

#include "platform/automation/Dispatch.h"

#include <QCborValue>
#include <functional>
#include <optional>

namespace automation::wire {

// The CBOR form of call arguments and results between processes. Plain values keep their kind (an
// empty variant, Boolean, integer, floating, text, bytes, date-time, lists and text-keyed maps); an
// object travels by value as tag 27 [class id text, its own CBOR bytes] and needs ISerializable on the
// sending side and its class in the receiving process's class table (registerClassObject). An empty
// object reference is CBOR null. Both directions throw Error(hr::TypeMismatch) for what they cannot carry.
QCborValue encode(const QVariant& value);
QVariant decode(const QCborValue& value);
QCborArray encodeList(const QVariantList& values);
QVariantList decodeList(const QCborValue& value);

// For a transport that keeps some objects on its own side and sends only a reference to them: the
// same form, with that transport's own items for such objects.
struct ObjectHooks {
    // The item for an object (never empty) that does not go by value; nullopt sends it by value.
    std::function<std::optional<QCborValue>(const DispatchPtr&)> encodeObject;
    // The value of a tagged item this form does not know; nullopt rejects it.
    std::function<std::optional<QVariant>(const QCborValue&)> decodeTagged;
};
QCborValue encode(const QVariant& value, const ObjectHooks& hooks);
QVariant decode(const QCborValue& value, const ObjectHooks& hooks);
QCborArray encodeList(const QVariantList& values, const ObjectHooks& hooks);
QVariantList decodeList(const QCborValue& value, const ObjectHooks& hooks);

// The 32-bit integer of a message's item (a member id, a result code, a call kind): an integer item in
// range as it is, anything else (a floating number, a text, an integer out of range) the fallback. A
// peer's floating number is never converted: most of them fit no integer.
qint32 int32Of(const QCborValue& value, qint32 fallback);

// A new local object of the serialised form's class, read from the bytes.
DispatchPtr makeObject(const QUuid& clsid, const QByteArray& bytes);
// The serialised form of an object, or an error when the object cannot travel by value.
QByteArray objectBytes(const DispatchPtr& object, QUuid* clsid = nullptr);
// Writes bytes into an existing object (in-out arguments, mirrored objects).
void assignObject(const DispatchPtr& object, const QByteArray& bytes);

} // namespace automation::wire
