// Descriptions: RTF read into a document; whatever is read must be written again.
#include "platform/richtext/Rtf.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Documents lay out text: a GUI application, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument doc;
    try {
        richtext::readRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc);
        richtext::writeRtf(doc);
    } catch (const richtext::RtfError&) {
    }
    return 0;
}
