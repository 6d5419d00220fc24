// The bytes of an object call on the session bus as the serving side reads them: one CBOR map with
// the changed copies of the objects the client mirrors ("mirror": member id -> the object's bytes),
// the arguments ("args", objects among them by value) and the members the client holds ("held"); and
// the reply's "result" as the calling side reads it. Every part goes through the transport's decoder;
// the mirrored copies are written into a request and a response of the request library, as the server
// writes them into the objects it serves. The oracle beyond the sanitizers: what was read is written
// again and read back to the same bytes.
#include "platform/automation/BusProtocol.h"
#include "platform/automation/Result.h"
#include "platform/automation/ValueCodec.h"
#include "platform/trelmo/Trelmo.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace automation;

// Each list read again from what it wrote gives the same bytes: no value changes on a second trip.
void SameAfterATrip(const QVariantList& values) {
    const QByteArray once = QCborValue(wire::encodeList(values)).toCbor();
    const QVariantList again = wire::decodeList(QCborValue::fromCbor(once));
    const QByteArray twice = QCborValue(wire::encodeList(again)).toCbor();
    if (once != twice) {
        std::fprintf(stderr, "a value read back differs: %s / %s\n", once.toHex().constData(),
                     twice.toHex().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    trelmo::registerClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QCborParserError error;
    const QCborValue message = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !message.isMap())
        return 0;
    const QCborMap call = message.toMap();
    const DispatchPtr mirrored[] = {DispatchPtr(trelmo::newRequest()), DispatchPtr(trelmo::newResponse())};
    const QCborMap mirror = call.value(bus::key::mirror).toMap();
    for (auto m = mirror.begin(); m != mirror.end(); ++m) {
        try {
            const DispatchPtr& target = mirrored[quint32(wire::int32Of(m.key(), DispIdUnknown)) % 2];
            wire::assignObject(target, m.value().toByteArray());
            // What was taken is written out again, as the reply's copy would be.
            wire::objectBytes(target);
        } catch (const Error&) {
        }
    }
    for (const char* part : {"args", "result"}) {
        try {
            const QCborValue value = call.value(QString::fromLatin1(part));
            const QVariantList values =
                value.isArray() ? wire::decodeList(value) : QVariantList{wire::decode(value)};
            SameAfterATrip(values);
        } catch (const Error&) {
        }
    }
    for (const QCborValue& held : call.value(bus::key::held).toArray())
        (void)wire::int32Of(held, DispIdUnknown);
    (void)wire::int32Of(call.value(bus::key::kind), invoke::Method);
    (void)wire::int32Of(call.value(bus::key::hr), hr::Fail);
    return 0;
}
