/*
 * Keeps a growable byte buffer with a read/write position, writes numbers and texts into it in a
 * fixed layout, hashes it, and spells it as printable text and back. Pictures take the same path:
 * an image is saved as BMP bytes into a stream, which becomes text, and the way back checks the
 * BMP header before Qt decodes anything. Encoder and decoder must be given the same number of bits
 * per character, because the text does not record it.
 */
#include "Client/base/DataStreams.h"

#include "platform/system/AnsiCodec.h"

#include <QBuffer>
#include <array>
#include <cstring>

namespace {

constexpr uint64_t kReflectedPoly = 0xC96C5795D7870F42ULL;

// Built once, on first use. Entry i is what eight right shifts of byte i through the polynomial
// leave, so CRC64 needs one lookup per byte.
const std::array<uint64_t, 256>& crcTable() {
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ kReflectedPoly : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Shifting an unsigned copy gives the low byte first whatever the host's byte order: the int32 -2
// is written as FE FF FF FF.
template <typename T> void writeLE(TDataStream& s, T v) {
    unsigned char b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = static_cast<unsigned char>((static_cast<std::make_unsigned_t<T>>(v) >> (8 * i)) & 0xFF);
    s.Write(b, sizeof(T));
}

// Seven is the ceiling because the alphabet has 128 characters, one for each 7-bit value.
int clampBits(int b) {
    return b > 7 ? 7 : (b < 1 ? 1 : b);
}

} // namespace

// The register starts at all ones and is not inverted at the end, so empty input answers all ones.
// Changing either changes the hashes.
uint64_t CRC64(const void* data, qsizetype length) {
    const auto& t = crcTable();
    uint64_t crc = ~0ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < length; ++i)
        crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Overwrites from the position on and grows the buffer only past its end: 4 bytes written at
// position 2 of a 4-byte buffer leave 6.
void TDataStream::Write(const void* data, qsizetype size) {
    if (size <= 0)
        return;
    if (pos_ + size > bytes_.size())
        bytes_.resize(pos_ + size);
    std::memcpy(bytes_.data() + pos_, data, size);
    pos_ += size;
}

qsizetype TDataStream::Read(void* data, qsizetype size) {
    const qsizetype n = std::min(size, bytes_.size() - pos_);
    if (n <= 0)
        return 0;
    std::memcpy(data, bytes_.constData() + pos_, n);
    pos_ += n;
    return n;
}

// A cut below the position pulls the position back to the new end.
void TDataStream::SetSize(qsizetype size) {
    bytes_.resize(std::max<qsizetype>(0, size));
    pos_ = std::min(pos_, bytes_.size());
}

void TDataStream::Clear() {
    bytes_.clear();
    pos_ = 0;
}

void TDataStream::WriteInteger(int32_t value) {
    writeLE(*this, value);
}
void TDataStream::WriteInt64(int64_t value) {
    writeLE(*this, value);
}
void TDataStream::WriteCardinal(uint32_t value) {
    WriteInteger(static_cast<int32_t>(value));
}
void TDataStream::WriteUInt64(uint64_t value) {
    writeLE(*this, value);
}

void TDataStream::WriteFloat(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeLE(*this, bits);
}

void TDataStream::WriteString(const QString& text) {
    const QByteArray ansi = platform::toAnsi(text);
    Write(ansi.constData(), ansi.size());
    const char zero = 0;
    Write(&zero, 1);
}

// Takes four bytes, like any integer: true is 01 00 00 00.
void TDataStream::WriteBoolean(bool value) {
    WriteInteger(static_cast<int32_t>(value ? 1 : 0) & 0x7F);
}

// The position decides whether there is a hash, but the hash covers the whole buffer: a stream
// rewound to 0 answers 0 even when it holds bytes.
uint64_t TDataStream::GetHash() const {
    if (pos_ == 0)
        return 0;
    return CRC64(bytes_.constData(), bytes_.size());
}

uint64_t TextHash64(const QString& text) {
    TDataStream s;
    // The terminating zero is hashed too, so an empty text hashes one byte instead of getting the
    // 0 of an unwritten stream.
    s.WriteString(text);
    return s.GetHash();
}

QString Int64ToHex16(uint64_t value) {
    return QString("%1").arg(value, 16, 16, QChar('0')).toUpper();
}

QString EncodingAlphabet() {
    // Base64 in its standard order, then 62 Cyrillic letters and "!" and "-". Stored texts are
    // readable only with the alphabet that wrote them, so this order never changes.
    static const QString alphabet =
        QString::fromUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                          "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэ!-");
    return alphabet;
}

// Reads the whole stream from its start, highest bits first, and leaves the position at the end.
void StreamToText(TDataStream& stream, int bitsPerChar, QString& text) {
    const int b = clampBits(bitsPerChar);
    const uint32_t mask = (1u << b) - 1;
    const QString alphabet = EncodingAlphabet();
    const qsizetype size = stream.Size();
    text.clear();
    text.reserve((size * 8 + b - 1) / b);
    uint32_t acc = 0;
    int count = 0;
    stream.SetPosition(0);
    unsigned char block[1024];
    qsizetype got;
    while ((got = stream.Read(block, sizeof block)) > 0) {
        for (qsizetype i = 0; i < got; ++i) {
            if (count < b) {
                // Sixteen bits are enough: at most 6 are left over from the previous byte, and 8
                // join them.
                acc = ((acc << 8) | block[i]) & 0xFFFF;
                count += 8;
            }
            while (count >= b) {
                text += alphabet[(acc >> (count - b)) & mask];
                count -= b;
            }
        }
    }
    // The leftover bits go out right-aligned, without padding. With 6 bits, the byte FF gives 63
    // and then the last two bits as 3, so "/D".
    if (count > 0)
        text += alphabet[acc & ((1u << count) - 1)];
}

// Writes from position 0 without shortening the stream, so longer earlier contents keep their
// tail. An empty text leaves the stream untouched.
void TextToStream(const QString& text, TDataStream& stream, int bitsPerChar) {
    if (text.isEmpty())
        return;
    const int b = clampBits(bitsPerChar);
    const QString alphabet = EncodingAlphabet();
    stream.SetPosition(0);
    QByteArray out;
    out.reserve(text.size() * b / 8 + 1);
    uint32_t acc = 0;
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const int value = static_cast<int>(alphabet.indexOf(text[i]));
        acc = (acc << b) + static_cast<uint32_t>(value); // -1 for a foreign character, as written
        count += b;
        while (count > 7) {
            out.append(static_cast<char>((acc >> (count - 8)) & 0xFF));
            count -= 8;
        }
        acc &= (1u << count) - 1; // only the bits not yet written matter
    }
    // The last character carries just the bits that complete the final byte, so it is shifted by
    // those and not by b. For "/D" with 6 bits, 63 << 2 plus 3 gives FF again.
    const int last = static_cast<int>(alphabet.indexOf(text.back()));
    acc = (acc << (8 - count)) + static_cast<uint32_t>(last);
    out.append(static_cast<char>(acc & 0xFF));
    stream.Write(out.constData(), out.size());
}

QString BitmapToText(const QImage& bitmap) {
    if (bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0)
        return {};
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buf, "BMP"))
        return {};
    TDataStream s;
    s.Write(bytes.constData(), bytes.size());
    QString text;
    StreamToText(s, 7, text);
    return text;
}

namespace {

// Reads an unsigned little-endian number: 2C 01 gives 300. The caller must have checked that the
// bytes exist.
qint64 le(const QByteArray& b, qsizetype at, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return qint64(v);
}

// Whether the BMP file's header declares a picture the bytes can hold, no wider or higher than
// MaxSettingsBitmapSide. The text comes from a settings file or an old catalogue: a few characters
// declaring a huge image would otherwise be decoded into that much memory.
bool plausibleBmp(const QByteArray& file) {
    // 26 bytes are the 14-byte file header and the shortest picture header, of 12 bytes.
    if (file.size() < 26 || !file.startsWith("BM"))
        return false;
    const qint64 offset = le(file, 10, 4);
    const qint64 header = le(file, 14, 4);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) {
        width = le(file, 18, 2);
        height = le(file, 20, 2);
        bits = le(file, 24, 2);
    } else if (header >= 40 && file.size() >= 34) {
        // The cast restores the sign, which le drops; a top-down picture has a negative height.
        width = qint32(le(file, 18, 4));
        height = qint32(le(file, 22, 4));
        bits = le(file, 28, 2);
        compression = le(file, 30, 4);
    } else {
        return false;
    }
    height = qAbs(height); // negative: rows top down
    if (width < 1 || height < 1 || width > MaxSettingsBitmapSide || height > MaxSettingsBitmapSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (compression == 1 || compression == 2) // run-length coded: bounded by the sides alone
        return offset < file.size();
    // BMP rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, hence 12 bytes.
    const qint64 row = (width * bits + 31) / 32 * 4;
    return offset >= 14 + header && offset + row * height <= file.size();
}

} // namespace

// An empty text clears the bitmap and answers false; after any other failure the bitmap keeps its
// former picture.
bool TextToBitmap(QImage& bitmap, const QString& text) {
    if (text.isEmpty()) {
        bitmap = QImage();
        return false;
    }
    TDataStream s;
    TextToStream(text, s, 7);
    if (!plausibleBmp(s.Memory()))
        return false;
    QImage img;
    if (!img.loadFromData(s.Memory(), "BMP"))
        return false;
    bitmap = img;
    return true;
}
