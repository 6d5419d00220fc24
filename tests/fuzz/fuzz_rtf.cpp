// Descriptions: RTF read into a document; whatever is read must be written again.
#include "platform/richtext/Rtf.h"
#include "tests/fuzz/FuzzGuiApplication.h"

#include <QTextDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument doc;
    try {
        richtext::readRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc);
        richtext::writeRtf(doc);
    } catch (const richtext::RtfError&) {
    }
    return 0;
}
