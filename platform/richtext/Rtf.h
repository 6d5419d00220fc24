#pragma once

#include <QByteArray>
#include <QString>
#include <QTextFormat>
#include <stdexcept>

class QTextDocument;

// Rich text in the RTF form: read into a QTextDocument, written from one (README.md).
namespace richtext {

// Bad input or a document that cannot be written; the message is a user text.
class RtfError : public std::runtime_error {
public:
    explicit RtfError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Caps on what the reader takes from outside (and the writer produces, so what is written can be
// read again).
inline constexpr int kMaxDepth = 64;                     // nested groups
inline constexpr qsizetype kMaxBytes = 64 * 1024 * 1024; // size of one RTF text
inline constexpr int kMaxPictures = 1000;                // pictures and kept objects of one text
// Pixels of the images one text may make, pictures and placeholders together (128 MiB at 4 bytes a
// pixel): a small picture may declare a huge image. A picture beyond it is kept as it came.
inline constexpr qint64 kMaxPixels = 32 * 1024 * 1024;

// Properties of the image formats the reader makes.
enum ImageProperty {
    // QByteArray: the RTF group of an object the layer cannot show (a metafile picture, an OLE
    // object, a drawing shape), written back unchanged.
    KeptGroupProperty = QTextFormat::UserProperty + 0x5210,
    // QByteArray: the picture's file bytes as they came, written back without re-encoding.
    PictureBytesProperty,
    // QString: "png" or "jpeg", the kind of PictureBytesProperty.
    PictureKindProperty,
};

// Replaces the content of `document` with the RTF text. Empty input gives an empty document.
// Throws RtfError when the input is not RTF, is truncated, nests deeper than kMaxDepth, holds a
// \bin length beyond its end, or passes a cap; the document is then left empty.
void readRtf(const QByteArray& rtf, QTextDocument& document);

// How much of a text a window lays out to show it (a stored text may hold megabytes, and laying out
// a paragraph takes time with the square of its length where it has no place to break a line).
struct ShownBounds {
    qsizetype chars;            // characters; a picture counts as one
    int paragraphs;             // paragraphs
    qsizetype longestParagraph; // characters of one paragraph; a longer one is cut into paragraphs
};
// What the program's windows show of a description: enough to read, bounded to lay out at once.
inline constexpr ShownBounds kShownBounds{256 * 1024, 4096, 4096};
// readRtf within the bounds: reading ends where the document holds what they let it, and a paragraph
// that reaches the longest goes on in a paragraph of its own. True when the text was cut.
bool readRtf(const QByteArray& rtf, QTextDocument& document, const ShownBounds& bounds);

// readRtf for a text from outside the catalogue (a file a user or a caller gives): also throws
// RtfError when the 8-bit bytes written as they are in the text are not text of the code page the file
// declares (1251 when it declares none) but form UTF-8: a file saved as UTF-8 would read as nonsense.
// What the catalogue stored is read by readRtf, which takes every byte in the code page.
void readOutsideRtf(const QByteArray& rtf, QTextDocument& document);

// The document as RTF (Windows-1251 with \u for other characters). Throws RtfError when a picture
// of the document cannot be had (an image whose resource the document cannot load) or the result
// would pass kMaxBytes.
QByteArray writeRtf(const QTextDocument& document);

// The plain text of an RTF text: paragraphs and line breaks as "\n", pictures left out. Throws as
// readRtf does.
QString plainText(const QByteArray& rtf);
// plainText of the text as readRtf within the bounds reads it; *cut (when given) tells whether it was cut.
QString plainText(const QByteArray& rtf, const ShownBounds& bounds, bool* cut = nullptr);

} // namespace richtext
