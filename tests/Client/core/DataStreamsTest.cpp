/*
 * Pins the exact bytes and characters that the stream code produces: the checksum, text hashes,
 * little-endian fields, and the text forms of binary data and pictures. CRC64 is checked against
 * literals first, because later expectations are computed with it. The packing tests run through
 * encode and decode, each of which uses a fresh TDataStream, so no state passes between cases.
 */
#include "Client/core/DataStreams.h"

#include <QSet>
#include <gtest/gtest.h>

#include "platform/system/AnsiCodec.h"

TEST(CRC64, CheckValues) {
    EXPECT_EQ(CRC64("123456789", 9), 0x66A2364420E6C605ULL);
    // Empty input gives all ones, not zero; the zero of an unwritten stream is therefore a
    // separate case in GetHash.
    EXPECT_EQ(CRC64("", 0), 0xFFFFFFFFFFFFFFFFULL);
}

TEST(TextHash64, Table) {
    const char zero = 0;
    struct Row {
        QString text;
        uint64_t expected;
    } rows[] = {
        {"abc", 0x27337D98278C8A45ULL},
        // An empty text still writes its terminating zero byte.
        {"", CRC64(&zero, 1)},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TextHash64(r.text), r.expected) << r.text.toStdString();

    // Cyrillic text is hashed as its Windows-1251 bytes plus the zero byte, not as UTF-8.
    const QByteArray ansi = QByteArray("\xD1\xF2\xE0\xEB\xFC", 5) + QByteArray(1, '\0');
    EXPECT_EQ(TextHash64("Сталь"), CRC64(ansi.constData(), ansi.size()));
    EXPECT_NE(TextHash64("Сталь"), TextHash64("сталь"));
}

TEST(DataStream, WritersAppendLittleEndianBytes) {
    TDataStream s;
    s.WriteInteger(-2);
    s.WriteCardinal(0x01020304u);
    s.WriteBoolean(true);
    s.WriteFloat(1.0);
    s.WriteString("Ж");
    // -2 is stored in two's complement, a boolean takes four bytes, and the text is one
    // Windows-1251 byte plus a zero with no length in front. Explicit lengths keep the embedded
    // zeros, at which a plain C string would stop.
    const QByteArray expected = QByteArray("\xFE\xFF\xFF\xFF", 4) + QByteArray("\x04\x03\x02\x01", 4) +
                                QByteArray("\x01\x00\x00\x00", 4) +
                                QByteArray("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8) + QByteArray("\xC6\x00", 2);
    EXPECT_EQ(s.Memory(), expected);
}

TEST(DataStream, HashIsZeroUntilSomethingIsWritten) {
    TDataStream s;
    s.SetSize(16); // a size but nothing written
    EXPECT_EQ(s.GetHash(), 0u);
    s.WriteInteger(1);
    // The hash covers all Size() bytes, including those that came from SetSize, not just the four
    // of the integer.
    EXPECT_EQ(s.GetHash(), CRC64(s.Memory().constData(), s.Size()));
}

TEST(Int64ToHex16, SixteenUpperCaseDigits) {
    EXPECT_EQ(Int64ToHex16(0x27337D98278C8A45ULL), "27337D98278C8A45");
    EXPECT_EQ(Int64ToHex16(0xABC), "0000000000000ABC");
}

TEST(EncodingAlphabet, Has128DistinctAnsiCharacters) {
    const QString a = EncodingAlphabet();
    // One character for each value of a 7-bit group, 0 to 127.
    ASSERT_EQ(a.size(), 128);
    EXPECT_TRUE(a.startsWith("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    EXPECT_EQ(QSet<QChar>(a.begin(), a.end()).size(), 128);
    EXPECT_FALSE(platform::toAnsi(a).contains('?'));
}

namespace {
// The stream isn't rewound after the write, so StreamToText has to start from the first byte by
// itself.
QString encode(const QByteArray& bytes, int bits) {
    TDataStream s;
    s.Write(bytes.constData(), bytes.size());
    QString t;
    StreamToText(s, bits, t);
    return t;
}
QByteArray decode(const QString& text, int bits) {
    TDataStream s;
    TextToStream(text, s, bits);
    return s.Memory();
}
} // namespace

TEST(StreamToText, OneByteWithSevenBitsIsTwoCharacters) {
    const QString a = EncodingAlphabet();
    // 0xB5 is 10110101: the first seven bits give index 90 and the remaining bit gives index 1,
    // where padding on the right would give 64.
    const QString t = encode(QByteArray(1, char(0xB5)), 7);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0], a[0xB5 >> 1]);
    EXPECT_EQ(t[1], a[1]); // the lowest bit, not shifted up
    EXPECT_EQ(decode(t, 7), QByteArray(1, char(0xB5)));
}

TEST(StreamToText, RoundTripsForEveryWidthAndLength) {
    QByteArray data;
    for (int i = 0; i < 2100; ++i) // crosses the 1024-byte blocks
        data.append(char((i * 37 + 11) & 0xFF));
    for (int bits = 1; bits <= 7; ++bits) {
        for (int len : {1, 2, 3, 7, 8, 1023, 1024, 1025, 2100}) {
            const QByteArray part = data.left(len);
            const QString t = encode(part, bits);
            // The bit count divided by the width, rounded up: 3 bytes at 7 bits give (24 + 6) / 7
            // = 4 characters.
            EXPECT_EQ(t.size(), (len * 8 + bits - 1) / bits) << bits << " " << len;
            EXPECT_EQ(decode(t, bits), part) << bits << " " << len;
        }
    }
    // 56 bits fill eight characters exactly, so no extra one is added.
    EXPECT_EQ(encode(QByteArray(7, 'x'), 7).size(), 8);
    EXPECT_EQ(encode(QByteArray(3, 'x'), 9), encode(QByteArray(3, 'x'), 7)); // more than 7 counts as 7
    EXPECT_TRUE(decode("", 7).isEmpty());
}

TEST(BitmapText, PictureRoundTripAndEmptyCases) {
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.setPixel(1, 1, qRgb(0, 0, 255));
    const QString text = BitmapToText(img);
    ASSERT_FALSE(text.isEmpty());
    QImage back;
    ASSERT_TRUE(TextToBitmap(back, text));
    EXPECT_EQ(back.size(), img.size());
    EXPECT_EQ(back.pixel(1, 1), img.pixel(1, 1));

    EXPECT_TRUE(BitmapToText(QImage()).isEmpty());
    // The image still holds the decoded picture here, so the null check shows that an empty text
    // also clears the target.
    EXPECT_FALSE(TextToBitmap(back, ""));
    EXPECT_TRUE(back.isNull());
    QImage keep = img;
    EXPECT_FALSE(TextToBitmap(keep, "not a picture"));
}
