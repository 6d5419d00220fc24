#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files of the library: written as UTF-16LE with the byte-order mark FF FE; read by their mark
// (UTF-16LE, UTF-16BE, UTF-8) and as Windows-1251 when there is none.

inline constexpr char Utf16LEMark[] = "\xFF\xFE";

QByteArray EncodeUtf16LE(const QString& text);
QString DecodeTextBytes(const QByteArray& bytes);
// Lines end at "\r\n", "\r" or "\n"; a line end after the last line makes no empty line.
QStringList SplitTextLines(const QString& text);
