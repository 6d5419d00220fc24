// Pictures of the settings file and of old catalogues: text decoded to a BMP file and read.
#include "Client/base/DataStreams.h"
#include "tests/fuzz/FuzzGuiApplication.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stored text is over the encoding alphabet; any other character decodes too.
    QImage bitmap;
    TextToBitmap(bitmap, QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
