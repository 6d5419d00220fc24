#pragma once

#include "platform/automation/Dispatch.h"

#include <QCborArray>
#include <QCborValue>
#include <functional>
#include <optional>

namespace remotedata {

// How one side names objects that stay with the other side: handles inside tag 28. Everything else
// travels as on the bus (automation::wire): plain values by kind, objects with a CBOR form by value.
struct ObjectRefs {
    // The handle under which an object goes by reference; nullopt sends it by value.
    std::function<std::optional<qint64>(const automation::DispatchPtr&)> handleOf;
    // The object behind a handle received; throws automation::Error for an unknown handle.
    std::function<automation::DispatchPtr(qint64)> objectOf;
};

// Both throw automation::Error(hr::TypeMismatch) for what they cannot carry or read.
QCborValue encodeValue(const QVariant& value, const ObjectRefs& refs);
QVariant decodeValue(const QCborValue& value, const ObjectRefs& refs);
QCborArray encodeValues(const QVariantList& values, const ObjectRefs& refs);
QVariantList decodeValues(const QCborValue& value, const ObjectRefs& refs);

// By-reference arguments after a call: plain values are replaced, objects keep their identity and
// take the other side's content.
void writeBack(QVariantList& args, const QVariantList& back);

} // namespace remotedata
