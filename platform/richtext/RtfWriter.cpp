/*
 * Serializes a QTextDocument into RTF bytes. The body is built first, paragraph by paragraph and
 * fragment by fragment, and the fonts and colours met on the way collect in two lists whose
 * positions become the numbers used in the body. The header, with the tables made from those
 * lists, can be assembled only afterwards and is put in front. Failures leave as RtfError: output
 * over kMaxBytes, or an image that is missing or cannot be encoded.
 */
#include "platform/richtext/Rtf.h"
#include "platform/richtext/RtfSupport.h"

#include "platform/system/AnsiCodec.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

namespace richtext {

namespace {

// Unicode -> Windows-1251 byte for the upper half of the code page, built once.
const QHash<QChar, char>& ansiUpperHalf() {
    static const QHash<QChar, char> table = [] {
        QHash<QChar, char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString s = platform::fromAnsi(QByteArray(1, char(b)));
            // A byte that decodes to a substitute instead of a real character must stay out, or
            // that substitute would later be written as this byte.
            if (s.size() == 1 && s[0] != QChar::ReplacementCharacter && s[0] != QLatin1Char('?'))
                t.insert(s[0], char(b));
        }
        return t;
    }();
    return table;
}

// Takes the first family of the fragment's own format; with none set, falls back to the document's
// default font, so the font table gets a usable name.
QString familyOf(const QTextCharFormat& f, const QTextDocument& doc) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc.defaultFont().family();
}

// Good for one run: the tables keep growing and are never reset. Holds the document by reference,
// so it must outlive the writer.
class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}

    QByteArray run() {
        QByteArray body;
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            // \par separates paragraphs and does not end them: three blocks give two \par, so no
            // empty paragraph is added at the end.
            if (block != doc_.begin())
                body += "\\par\n";
            paragraph(block, body);
            // Checked after each paragraph so that a huge document stops early; the check at the
            // end adds the header's size.
            if (body.size() > kMaxBytes)
                tooBig();
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 " + escaped(fonts_[i]) + ";}";
        // \deff0 in the header refers to font 0, so a document without text still needs that
        // entry.
        if (fonts_.isEmpty())
            out += "{\\f0\\fnil\\fcharset204 " + escaped(doc_.defaultFont().family()) + ";}";
        out += "}\n";
        if (!colours_.isEmpty()) {
            // The lone semicolon is the empty entry 0, the automatic colour; real colours
            // therefore start at 1.
            out += "{\\colortbl ;";
            for (const QColor& c : colours_)
                out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                       "\\blue" + QByteArray::number(c.blue()) + ';';
            out += "}\n";
        }
        out += body;
        out += "}\n";
        if (out.size() > kMaxBytes)
            tooBig();
        return out;
    }

private:
    [[noreturn]] static void tooBig() {
        throw RtfError(QStringLiteral("Описание больше %1 МБ").arg(kMaxBytes / (1024 * 1024)));
    }

    // Numbers follow first use. Entries are only appended, because numbers already written into
    // the body must stay valid.
    int fontIndex(const QString& family) {
        int i = fonts_.indexOf(family);
        if (i < 0) {
            fonts_.append(family);
            i = int(fonts_.size()) - 1;
        }
        return i;
    }

    // Returns a 1-based number to match the empty entry 0 of the table. The comparison ignores
    // alpha, so colours that differ only in transparency share an entry.
    int colourIndex(const QColor& c) {
        const QColor rgb = c.toRgb();
        for (int i = 0; i < colours_.size(); ++i)
            if (colours_[i].rgb() == rgb.rgb())
                return i + 1;
        colours_.append(rgb);
        return int(colours_.size());
    }

    void paragraph(const QTextBlock& block, QByteArray& out) {
        const QTextBlockFormat bf = block.blockFormat();
        // Paragraph properties carry over in RTF; \pard resets them, so only values that differ
        // from the defaults need writing below, and left alignment needs no word.
        out += "\\pard";
        const Qt::Alignment h = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (h & Qt::AlignRight)
            out += "\\qr";
        else if (h & Qt::AlignHCenter)
            out += "\\qc";
        else if (h & Qt::AlignJustify)
            out += "\\qj";
        if (const int v = pixelsToTwips(bf.leftMargin()))
            out += "\\li" + QByteArray::number(v);
        if (const int v = pixelsToTwips(bf.rightMargin()))
            out += "\\ri" + QByteArray::number(v);
        if (const int v = pixelsToTwips(bf.textIndent()))
            out += "\\fi" + QByteArray::number(v);
        for (const QTextOption::Tab& tab : bf.tabPositions())
            out += "\\tx" + QByteArray::number(pixelsToTwips(tab.position));
        out += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat cf = fragment.charFormat();
            const QString text = fragment.text();
            if (cf.isImageFormat()) {
                // Neighbouring images with the same format share one fragment, one replacement
                // character each, so the picture is written once per character.
                for (QChar c : text)
                    if (c == QChar::ObjectReplacementCharacter)
                        image(cf.toImageFormat(), out);
                continue;
            }
            // The group confines the character properties to this fragment, so nothing has to be
            // switched off afterwards.
            out += '{';
            charFormat(cf, out);
            out += ' ';
            chars(text, out);
            out += '}';
        }
    }

    void charFormat(const QTextCharFormat& f, QByteArray& out) {
        out += "\\f" + QByteArray::number(fontIndex(familyOf(f, doc_)));
        qreal points = f.fontPointSize();
        if (points <= 0)
            points = doc_.defaultFont().pointSizeF();
        // The default font also reports no point size when it was set in pixels, hence a fixed
        // last resort.
        if (points <= 0)
            points = 12;
        // \fs counts half-points: 10.5 pt becomes \fs21.
        out += "\\fs" + QByteArray::number(qRound(points * 2));
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontUnderline())
            out += "\\ul";
        if (f.fontStrikeOut())
            out += "\\strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colourIndex(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(colourIndex(f.background().color()));
    }

    static QByteArray escaped(const QString& text) {
        QByteArray out;
        chars(text, out);
        return out;
    }

    static void chars(const QString& text, QByteArray& out) {
        static const char hex[] = "0123456789abcdef";
        for (QChar c : text) {
            const ushort u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u == '\t') {
                // The space ends the control word and is swallowed by the reader; without it a
                // following letter would join the word.
                out += "\\tab ";
            } else if (c == QChar::LineSeparator || u == '\n') {
                out += "\\line ";
            } else if (c == QChar::Nbsp) {
                out += "\\~";
            } else if (u == 0x2011) {
                out += "\\_";
            } else if (u < 0x20 || c == QChar::ObjectReplacementCharacter) {
                // control characters have no place in the text
            } else if (u < 0x80) {
                out += char(u);
            } else if (const auto it = ansiUpperHalf().constFind(c); it != ansiUpperHalf().constEnd()) {
                // Unsigned, because a negative char would index outside the hex digits. For
                // example U+0416 is byte 0xC6 and comes out as \'c6.
                const quint8 b = quint8(*it);
                out += "\\'";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
    }

    void image(const QTextImageFormat& f, QByteArray& out) {
        const QVariant kept = f.property(KeptGroupProperty);
        // A kept group goes out verbatim, unescaped, so it must already be a complete, balanced
        // RTF group.
        if (kept.isValid()) {
            out += kept.toByteArray();
            return;
        }
        QByteArray bytes = f.property(PictureBytesProperty).toByteArray();
        QString kind = f.property(PictureKindProperty).toString();
        QSize pixels;
        const QVariant resource = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage picture;
        if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage)
            picture = resource.value<QImage>();
        else if (resource.typeId() == QMetaType::QPixmap)
            picture = resource.value<QPixmap>().toImage();
        else if (resource.typeId() == QMetaType::QByteArray)
            picture.loadFromData(resource.toByteArray());
        // Stored bytes are reused unchanged only for the two kinds that have a \blip word below;
        // otherwise the document's resource is encoded as PNG. A missing resource is thus an error
        // only when there are no reusable bytes.
        if (bytes.isEmpty() || (kind != QLatin1String("png") && kind != QLatin1String("jpeg"))) {
            if (picture.isNull())
                throw RtfError(QStringLiteral("Картинка \"%1\" не найдена").arg(f.name()));
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!picture.save(&buffer, "PNG"))
                throw RtfError(QStringLiteral("Картинку \"%1\" не удалось записать").arg(f.name()));
            kind = QStringLiteral("png");
        }
        pixels = picture.isNull() ? QSize(qRound(f.width()), qRound(f.height())) : picture.size();
        // The displayed size comes from the format where it is set, else from the pixel size: 200
        // pixels wide gives \picwgoal3000.
        const qreal w = f.width() > 0 ? f.width() : pixels.width();
        const qreal h = f.height() > 0 ? f.height() : pixels.height();
        out += kind == QLatin1String("png") ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
        out += "\\picw" + QByteArray::number(pixels.width()) + "\\pich" + QByteArray::number(pixels.height());
        out += "\\picwgoal" + QByteArray::number(pixelsToTwips(w)) + "\\pichgoal" +
               QByteArray::number(pixelsToTwips(h)) + '\n';
        const QByteArray hexText = bytes.toHex();
        // 128 digits, or 64 bytes, per line; readers skip line breaks inside picture data.
        for (qsizetype i = 0; i < hexText.size(); i += 128) {
            out += hexText.mid(i, 128);
            out += '\n';
        }
        out += '}';
        // One paragraph can hold many pictures, so the limit is checked here too, before the
        // paragraph ends.
        if (out.size() > kMaxBytes)
            tooBig();
    }

    const QTextDocument& doc_;
    QStringList fonts_;
    QList<QColor> colours_;
};

} // namespace

// Each call gets a fresh Writer, so font and colour numbers start anew.
QByteArray writeRtf(const QTextDocument& document) {
    return Writer(document).run();
}

} // namespace richtext
