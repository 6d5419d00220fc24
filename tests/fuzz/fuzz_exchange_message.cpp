// The multi-user link's reader: received bytes cut into messages, each read as a list of objects.
#include "Client/core/multiuser/ExchangeObjects.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TExchangeMessageReader reader(TidExchangeObjectTransport::DefaultMaxMessageBytes);
    // Two chunks, as a socket delivers them.
    const qsizetype half = qsizetype(size / 2);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    reader.Append(bytes.left(half));
    QStringList lines;
    try {
        while (reader.TakeMessage(lines)) {
            TListCursor cursor;
            cursor.Lines = lines;
            TExchangeObjectList list;
            try {
                cursor.ReadList(list);
            } catch (const EExchangeFormatError&) {
            }
        }
        reader.Append(bytes.mid(half));
        while (reader.TakeMessage(lines)) {
            TListCursor cursor;
            cursor.Lines = lines;
            TExchangeObjectList list;
            try {
                cursor.ReadList(list);
            } catch (const EExchangeFormatError&) {
            }
        }
    } catch (const EExchangeFormatError&) {
        // An oversized message: the connection would be dropped.
    }
    return 0;
}
