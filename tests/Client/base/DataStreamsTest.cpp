/*
 * Checks the route from typed values to bytes, to printable text, and back. TDataStream collects
 * little-endian bytes, CRC64 hashes them, and StreamToText packs their bits into characters of a
 * 128-letter alphabet, which TextToStream unpacks with the same width. The bitmap functions use
 * that text form for whole pictures. The two anonymous namespaces hold the helpers: a stream round
 * trip in both directions and a builder of BMP files with chosen header fields. Expected bytes and
 * hashes are written out, so a change of the stored format shows up here.
 */
#include "Client/base/DataStreams.h"

#include <QSet>
#include <gtest/gtest.h>

#include "platform/system/AnsiCodec.h"

TEST(CRC64, CheckValues) {
    EXPECT_EQ(CRC64("123456789", 9), 0x66A2364420E6C605ULL);
    // No bytes give all ones, so this result differs from the zero that GetHash returns for a
    // stream nothing was written to.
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
    // Letter case is not folded before hashing.
    EXPECT_NE(TextHash64("Сталь"), TextHash64("сталь"));
}

TEST(DataStream, WritersAppendLittleEndianBytes) {
    TDataStream s;
    s.WriteInteger(-2);
    s.WriteCardinal(0x01020304u);
    s.WriteBoolean(true);
    s.WriteFloat(1.0);
    s.WriteString("Ж");
    // The integer -2 is FE FF FF FF in two's complement, a Boolean takes four bytes, 1.0 is an
    // eight-byte IEEE double, and the text is the single Windows-1251 byte C6 closed by a zero,
    // with no length in front: 22 bytes in all.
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
    EXPECT_EQ(s.GetHash(), CRC64(s.Memory().constData(), s.Size()));
}

TEST(Int64ToHex16, SixteenUpperCaseDigits) {
    EXPECT_EQ(Int64ToHex16(0x27337D98278C8A45ULL), "27337D98278C8A45");
    // Three significant digits are padded with thirteen zeros, so the text has a fixed width.
    EXPECT_EQ(Int64ToHex16(0xABC), "0000000000000ABC");
}

TEST(EncodingAlphabet, Has128DistinctAnsiCharacters) {
    const QString a = EncodingAlphabet();
    // Seven bits have 128 values, so the widest group still finds its own character.
    ASSERT_EQ(a.size(), 128);
    EXPECT_TRUE(a.startsWith("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    // Decoding maps a character back to its value, so a repeated character would make two values
    // indistinguishable.
    EXPECT_EQ(QSet<QChar>(a.begin(), a.end()).size(), 128);
    EXPECT_FALSE(platform::toAnsi(a).contains('?'));
}

namespace {
// The stream is not rewound after the write, so StreamToText has to start from the first byte by
// itself.
QString encode(const QByteArray& bytes, int bits) {
    TDataStream s;
    s.Write(bytes.constData(), bytes.size());
    QString t;
    StreamToText(s, bits, t);
    return t;
}
// The text does not record its width; bits must be the value it was encoded with.
QByteArray decode(const QString& text, int bits) {
    TDataStream s;
    TextToStream(text, s, bits);
    return s.Memory();
}
} // namespace

TEST(StreamToText, OneByteWithSevenBitsIsTwoCharacters) {
    const QString a = EncodingAlphabet();
    const QString t = encode(QByteArray(1, char(0xB5)), 7);
    ASSERT_EQ(t.size(), 2);
    // 0xB5 is 1011 0101: the upper seven bits 1011010 give index 90, and the remaining 1 gives
    // index 1.
    EXPECT_EQ(t[0], a[0xB5 >> 1]);
    EXPECT_EQ(t[1], a[1]); // the lowest bit, not shifted up
    EXPECT_EQ(decode(t, 7), QByteArray(1, char(0xB5)));
}

TEST(StreamToText, RoundTripsForEveryWidthAndLength) {
    QByteArray data;
    // 37 is odd, so the sequence passes through all 256 byte values before it repeats.
    for (int i = 0; i < 2100; ++i) // crosses the 1024-byte blocks
        data.append(char((i * 37 + 11) & 0xFF));
    for (int bits = 1; bits <= 7; ++bits) {
        for (int len : {1, 2, 3, 7, 8, 1023, 1024, 1025, 2100}) {
            const QByteArray part = data.left(len);
            const QString t = encode(part, bits);
            // The bit count is rounded up to whole characters: 8 bytes at width 7 are 64 bits, and
            // (64 + 6) / 7 gives 10.
            EXPECT_EQ(t.size(), (len * 8 + bits - 1) / bits) << bits << " " << len;
            EXPECT_EQ(decode(t, bits), part) << bits << " " << len;
        }
    }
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
    EXPECT_FALSE(TextToBitmap(back, ""));
    // The bitmap held a picture before this call, so empty text clears it although the result is
    // false.
    EXPECT_TRUE(back.isNull());
    QImage keep = img;
    EXPECT_FALSE(TextToBitmap(keep, "not a picture"));
}

namespace {

// A BMP file with the given header fields and `pixels` bytes of pixel data, as settings text.
QString bmpText(qint32 width, qint32 height, int bits, int compression, int pixels) {
    QByteArray file("BM");
    // Writes the lowest byte first; a negative height comes out in two's complement, -2 as FE FF
    // FF FF.
    const auto put = [&file](qint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char((v >> (8 * i)) & 0xFF));
    };
    // 54 is the 14-byte file header plus the 40-byte info header. The sizes follow the bytes
    // really appended, while width and height may claim more.
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(bits, 2);
    put(compression, 4);
    put(pixels, 4);
    file.append(QByteArray(16, '\0')); // resolutions and palette counts
    file.append(QByteArray(pixels, '\x11'));
    TDataStream s;
    s.Write(file.constData(), file.size());
    QString text;
    StreamToText(s, 7, text);
    return text;
}

} // namespace

// Settings text is outside input (the user's settings file, an old catalogue's upgrade): 142
// characters made a 4096 x 8192 picture of 128 MiB. The header must fit the bytes and the sides the cap.
TEST(BitmapText, HeadersBeyondTheirBytesOrTheCapAreRefused) {
    constexpr int side = MaxSettingsBitmapSide;
    // 100 x 100 at 24 bits needs 30000 bytes but gets 100. In the accepted top-down row, 4 pixels
    // take 12 bytes, already a multiple of four, so two rows need exactly 24.
    const struct {
        const char* what;
        QString text;
        bool read;
    } rows[] = {
        {"huge, no pixels", bmpText(4096, 8192, 32, 0, 0), false},
        {"huge, run-length coded", bmpText(4096, 8192, 8, 1, 2), false},
        {"small, pixels missing", bmpText(100, 100, 24, 0, 100), false},
        {"top-down rows, pixels missing", bmpText(100, -100, 24, 0, 100), false},
        {"no width", bmpText(0, 10, 24, 0, 0), false},
        {"one beyond the cap", bmpText(side + 1, 1, 32, 0, (side + 1) * 4), false},
        {"at the cap", bmpText(side, 1, 32, 0, side * 4), true},
        {"top-down rows", bmpText(4, -2, 24, 0, 2 * 12), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_EQ(TextToBitmap(image, row.text), row.read);
        if (!row.read) {
            EXPECT_EQ(image.size(), QSize(2, 2)) << "a refused picture leaves the bitmap as it was";
        }
    }
    // The header alone is 432 bits, 62 characters at width 7, so a short text can still claim a
    // huge picture.
    EXPECT_LT(bmpText(4096, 8192, 32, 0, 0).size(), 160);
}
