#pragma once

#include "platform/automation/Unknown.h"

#include <QByteArray>

namespace automation {

// Objects that cross a process boundary by value (request and response objects, for instance) offer
// this interface. The receiving side makes an empty object of cborClassId() through the process's class
// table (registerClassObject) and reads the bytes into it; in-out arguments are written back into the
// caller's own object with fromCbor, so the caller keeps its reference.
class ISerializable : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr QUuid iid = uuid("{D6C09161-18A9-454B-B1C1-7A6E72C265B8}");

    virtual QUuid cborClassId() const = 0;
    virtual QByteArray toCbor() const = 0;
    // Replaces the whole content. Malformed bytes leave the object unchanged and give a failure code
    // with its text in *error.
    virtual HResult fromCbor(const QByteArray& bytes, ErrorInfo* error) = 0;
};

} // namespace automation
