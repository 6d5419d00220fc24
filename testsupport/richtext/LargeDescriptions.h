#pragma once

#include <QByteArray>

// Descriptions as large as a catalogue may hold them, as stored rich text, for the tests and benchmarks
// of the windows that show descriptions.
namespace testsupport {

inline QByteArray RtfHeader() {
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\n\\pard ";
}

// One paragraph of `bytes` letters with no place to break a line: the worst to lay out.
inline QByteArray OneParagraphRtf(qsizetype bytes = 4 * 1024 * 1024) {
    return RtfHeader() + QByteArray(bytes, 'x') + "}\n";
}

// `breaks` empty paragraphs, as the rich text of a text of that many line breaks was stored (eleven
// bytes each: 4 MiB of line breaks, 46 MB).
inline QByteArray LineBreaksRtf(qsizetype breaks = 4 * 1024 * 1024) {
    return RtfHeader() + QByteArray("\\par\n\\pard ").repeated(breaks) + "}\n";
}

} // namespace testsupport
