/*
 * Converts between text and the bytes of text files, and cuts decoded text into lines. Decoding
 * picks the encoding from the leading mark, so the bytes must be passed from the very start of the
 * file.
 */
#include "nuvrelclient/core/TextFiles.h"

#include "platform/system/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray EncodeUtf16LE(const QString& text) {
    // The encoder adds no byte-order mark by default; a caller starting a file puts Utf16LEMark in
    // front itself.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

QString DecodeTextBytes(const QByteArray& bytes) {
    struct Mark {
        QByteArrayView bytes;
        QStringConverter::Encoding encoding;
    };
    static const Mark marks[] = {
        {"\xFF\xFE", QStringConverter::Utf16LE},
        {"\xFE\xFF", QStringConverter::Utf16BE},
        {"\xEF\xBB\xBF", QStringConverter::Utf8},
    };
    for (const Mark& m : marks) {
        if (bytes.startsWith(m.bytes)) {
            QStringDecoder decoder(m.encoding, QStringConverter::Flag::Stateless);
            QByteArray body = bytes.mid(m.bytes.size());
            // A file cut inside its last character loses that character only.
            if (m.encoding != QStringConverter::Utf8 && body.size() % 2 != 0)
                body.chop(1);
            return decoder.decode(body);
        }
    }
    return platform::fromAnsi(bytes);
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << text.mid(start, i - start);
        // Steps over the second half of "\r\n", so "a\r\n\nb" gives "a", an empty line and "b".
        if (c == '\r' && i + 1 < len && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Empty text therefore gives an empty list.
    if (start < len)
        lines << text.mid(start);
    return lines;
}
