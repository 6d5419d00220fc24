#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

// An in-memory stream with typed little-endian writers whose whole content reduces to a 64-bit CRC.
// Wizards fingerprint their pages with it, hash lists fingerprint objects, dictionaries derive keys.
class TDataStream {
public:
    virtual ~TDataStream() = default;

    virtual void WriteInteger(int32_t value);
    virtual void WriteInt64(int64_t value);
    virtual void WriteCardinal(uint32_t value);
    virtual void WriteFloat(double value);
    // The text's Windows-1251 bytes, then one zero byte.
    virtual void WriteString(const QString& text);
    // The value masked with 0x7F, written as a 4-byte integer.
    virtual void WriteBoolean(bool value);
    virtual void WriteUInt64(uint64_t value);
    void WriteDouble(double value) { WriteFloat(value); }

    void Write(const void* data, qsizetype size);
    qsizetype Read(void* data, qsizetype size);

    // 0 when nothing was written (position 0), else the CRC-64 of the whole memory.
    uint64_t GetHash() const;

    qsizetype Position() const { return pos_; }
    void SetPosition(qsizetype pos) { pos_ = std::clamp<qsizetype>(pos, 0, bytes_.size()); }
    qsizetype Size() const { return bytes_.size(); }
    void SetSize(qsizetype size);
    const QByteArray& Memory() const { return bytes_; }
    void Clear();

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

// CRC-64, ECMA-182 polynomial in reflected form, initial value all ones, no final XOR.
uint64_t CRC64(const void* data, qsizetype length);
uint64_t TextHash64(const QString& text);
QString Int64ToHex16(uint64_t value);

// Binary-to-text encoding of up to 7 bits per character (more counts as 7) over the program's
// 128-character alphabet: Base64's 64, then Cyrillic letters, "!" and "-".
QString EncodingAlphabet();
void StreamToText(TDataStream& stream, int bitsPerChar, QString& text);
void TextToStream(const QString& text, TDataStream& stream, int bitsPerChar);

// Pictures kept as element text of settings files; the stored form is the BMP format. TextToBitmap
// refuses (false, the bitmap unchanged) a picture wider or higher than MaxSettingsBitmapSide, or one
// whose header declares more pixels than its bytes hold.
constexpr int MaxSettingsBitmapSide = 1024;
QString BitmapToText(const QImage& bitmap);
bool TextToBitmap(QImage& bitmap, const QString& text);
