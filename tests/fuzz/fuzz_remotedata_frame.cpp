// The remote-data protocol's framing: a stream of length-prefixed CBOR maps, counted before decoding.
#include "platform/remotedata/Framing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    remotedata::FrameReader reader;
    reader.append(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QCborMap message;
    QString error;
    while (reader.next(message, &error)) {
    }
    return 0;
}
