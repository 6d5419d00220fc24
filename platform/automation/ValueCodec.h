#pragma once

#include "platform/automation/Dispatch.h"

#include <QCborValue>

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

// A new local object of the serialised form's class, read from the bytes.
DispatchPtr makeObject(const QUuid& clsid, const QByteArray& bytes);
// The serialised form of an object, or an error when the object cannot travel by value.
QByteArray objectBytes(const DispatchPtr& object, QUuid* clsid = nullptr);
// Writes bytes into an existing object (in-out arguments, mirrored objects).
void assignObject(const DispatchPtr& object, const QByteArray& bytes);

} // namespace automation::wire
