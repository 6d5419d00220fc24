// The multi-user link's reader: received bytes cut into messages, each read as a list of objects.
#include "Client/core/multiuser/ExchangeObjects.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TExchangeMessageReader reader(TidExchangeObjectTransport::DefaultMaxMessageBytes);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto takeAll = [&reader] {
        QStringList lines;
        while (reader.TakeMessage(lines)) {
            TListCursor cursor;
            cursor.Lines = lines;
            TExchangeObjectList list;
            try {
                cursor.ReadList(list);
            } catch (const EExchangeFormatError&) {
            }
        }
    };
    try {
        // Two chunks, as a socket delivers them.
        reader.Append(bytes.left(bytes.size() / 2));
        takeAll();
        reader.Append(bytes.mid(bytes.size() / 2));
        takeAll();
    } catch (const EExchangeFormatError&) {
        // An oversized message: the connection would be dropped.
    }
    return 0;
}
