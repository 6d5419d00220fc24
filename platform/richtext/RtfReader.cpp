/*
 * Reads RTF bytes into a QTextDocument in one forward pass. Reader keeps a stack of groups with
 * the current format and destination; parse sends control words to word_ and plain bytes to
 * textByte, and characters gather in ansi_ and text_ until a format change, paragraph or brace
 * makes flushText lay them into the document. Pictures that decode become image resources; those
 * that do not, and embedded objects and shapes, are kept as raw RTF behind a placeholder. read()
 * wraps a run: it clears the document before it and again on an error, and takes Full as a normal
 * end.
 */
#include "platform/richtext/Rtf.h"
#include "platform/richtext/RtfSupport.h"

#include "platform/system/AnsiCodec.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <vector>

namespace richtext {

// what() holds the text as UTF-8, the encoding message() reads it back from.
RtfError::RtfError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

// Where the bytes of a group go. A nested group starts with its parent's destination and word_ has
// no way out of Skip, so everything nested in a skipped group is skipped too.
enum class Dest : quint8 { Text, FontTable, ColorTable, Pict, Skip };

// The defaults are also what \plain restores; 24 half-points are 12 points.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 24;
    int font = -1; // -1: the default font
    int foreground = 0;
    int background = 0;
    int valign = 0; // 1 superscript, -1 subscript
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;  // twips
    int right = 0; // twips
    int first = 0; // twips
    QList<int> tabs;
};

// parse pushes a copy of the enclosing group at "{" and drops it at "}", which is how formats,
// destination and uc return to their former values when a group ends.
struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    qsizetype start = 0; // offset of the group's "{"
};

enum class PictKind : quint8 { None, Png, Jpeg, Dib, Other };

struct Pict {
    PictKind kind = PictKind::None;
    QByteArray data;
    // First hex digit of a byte whose second has not come yet; -1 when none waits.
    int nibble = -1;
    int w = 0, h = 0, wGoal = 0, hGoal = 0, scaleX = 100, scaleY = 100;
};

const QHash<QByteArray, Dest>& skippedDestinations() {
    // Destinations whose text is not part of the document body.
    static const QHash<QByteArray, Dest> d = [] {
        QHash<QByteArray, Dest> h;
        for (const char* w : {"stylesheet",   "info",       "header",   "headerl",   "headerr",
                              "headerf",      "footer",     "footerl",  "footerr",   "footerf",
                              "footnote",     "annotation", "filetbl",  "listtable", "listoverridetable",
                              "revtbl",       "rsidtbl",    "template", "fldinst",   "nonshppict",
                              "pn",           "xe",         "tc",       "txe",       "objdata",
                              "private",      "userprops",  "pgdsctbl", "themedata", "colorschememapping",
                              "latentstyles", "datastore",  "xmlnstbl", "generator", "mmathPr",
                              "bkmkstart",    "bkmkend"})
            h.insert(w, Dest::Skip);
        // word_ asks only whether a word is in the table; the stored value is not read.
        return h;
    }();
    return d;
}

// Takes either case, so "F" and "f" both give 15; -1 tells the callers that the character is no
// hex digit.
int hexValue(char c) {
    const int digit = QChar::fromLatin1(c).toLower().unicode();
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
        if (digits[i] == digit)
            return i;
    return -1;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Little-endian whatever the host's byte order. There is no bounds check: the caller must have
// made sure that at + 3 lies inside b.
quint32 le32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// A device-independent bitmap (header, palette, bits) made a BMP file; empty when it is none.
QByteArray dibAsBmp(const QByteArray& dib) {
    // 40 bytes cover every fixed field read below; the last one takes bytes 32 to 35.
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = le32(dib, 0);
    if (headerSize < 40 || headerSize > quint32(dib.size()))
        return {};
    const int bitCount = quint8(dib[14]) | quint8(dib[15]) << 8;
    const quint32 compression = le32(dib, 16);
    quint32 colours = le32(dib, 32);
    // Zero colours means a full palette at 8 bits and below: 8 bits give 256 entries, 4 bits give
    // 16. Deeper bitmaps have a palette only when they declare one.
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    if (colours > 256)
        return {};
    // Where the pixels start in the finished file: 14 bytes of file header, the bitmap header,
    // then 4 bytes per palette entry. An 8-bit bitmap with a 40-byte header and a full palette
    // gives 14 + 40 + 1024 = 1078.
    quint32 offset = 14 + headerSize + colours * 4;
    if (headerSize == 40 && compression == 3) // BI_BITFIELDS: three masks follow the header
        offset += 12;
    // The 14 bytes of the file header are not part of dib, so they are taken off before the offset
    // is held against its size.
    if (offset - 14 > quint32(dib.size()))
        return {};
    QByteArray file("BM");
    const quint32 size = 14 + quint32(dib.size());
    // With "BM" these three little-endian fields make up the 14 bytes: file size, reserved zero,
    // pixel offset.
    for (quint32 v : {size, 0u, offset})
        for (int i = 0; i < 4; ++i)
            file.append(char((v >> (8 * i)) & 0xFF));
    file.append(dib);
    return file;
}

// The picture decoded when its header declares no more pixels than the budget has left; a null image
// otherwise. The header is read first, so a small picture declaring a huge image is never decoded.
QImage decodeWithin(const QByteArray& bytes, const char* format, qint64& pixelBudget) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > pixelBudget)
        return {};
    QImage image = reader.read();
    // The budget goes down by what was really decoded, so a broken picture takes nothing from the
    // ones after it.
    if (!image.isNull())
        pixelBudget -= qint64(image.width()) * image.height();
    return image;
}

// One instance reads one text. It refers to the input and the document, which must outlive it, and
// run is for a single call, since position, tables and counters are not reset.
class Reader {
public:
    // Thrown when the document holds what the bounds let it: reading ends there.
    struct Full {};

    Reader(const QByteArray& in, QTextDocument& doc, bool checkCodePage, const ShownBounds* bounds = nullptr)
        : in_(in), doc_(doc), cursor_(&doc), checkCodePage_(checkCodePage), bounds_(bounds) {}

    bool cut() const { return cut_; }

    void run() {
        qsizetype i = 0;
        const qsizetype n = in_.size();
        while (i < n && (in_[i] == ' ' || in_[i] == '\r' || in_[i] == '\n' || in_[i] == '\t'))
            ++i;
        // Input of nothing but white space counts as an empty text, not as an error.
        if (i == n)
            return;
        if (!in_.mid(i, 5).startsWith("{\\rtf"))
            throw RtfError(QStringLiteral("Описание не в формате RTF"));
        pos_ = i;
        parse();
        // parse returns at the last brace without its own rawTextEnds, so a sequence left open
        // there is settled here, ahead of the check.
        rawTextEnds();
        // Judged once the whole text is read: at least one good sequence and not a single byte
        // against UTF-8. Plain ASCII makes no sequence and passes.
        if (checkCodePage_ && rawUtf8Sequences_ > 0 && !rawNotUtf8_)
            throw RtfError(QStringLiteral("Текст RTF записан не в объявленной кодовой странице %1: его "
                                          "байты составляют текст UTF-8")
                               .arg(codePage_));
        flushText();
        // The last paragraph has no \par to format it. The stack is empty by now, so its format
        // comes from lastPara_.
        applyBlockFormat();
    }

private:
    Group& top() { return stack_.back(); }

    [[noreturn]] void truncated() { throw RtfError(QStringLiteral("Текст RTF обрывается")); }

    void parse() {
        const qsizetype n = in_.size();
        while (pos_ < n) {
            const char c = in_[pos_];
            if (c == '{') {
                // The text gathered so far belongs to the enclosing group, so it goes out before
                // the new group is on the stack.
                flushText();
                if (int(stack_.size()) >= kMaxDepth)
                    throw RtfError(
                        QStringLiteral("Слишком глубокая вложенность групп RTF (больше %1)").arg(kMaxDepth));
                Group g = stack_.empty() ? Group{} : top();
                g.start = pos_;
                stack_.push_back(g);
                skipChars_ = 0;
                ignorable_ = false;
                ++pos_;
            } else if (c == '}') {
                // The order matters: the text needs the closing group's format, so it is flushed
                // before the pop, and pos_ stays on the brace until endGroup is done because
                // keptGroup cuts the input up to it.
                flushText();
                endGroup();
                ++pos_;
                skipChars_ = 0;
                if (stack_.empty())
                    return; // the end of the document; what follows is not read
            } else if (c == '\\') {
                if (stack_.empty())
                    truncated();
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Bare line breaks only lay out the RTF source; they give no text.
                ++pos_;
            } else {
                if (stack_.empty())
                    truncated();
                if (top().dest == Dest::Text && skipChars_ == 0)
                    rawTextByte(uchar(c));
                textByte(c);
                ++pos_;
                // Passes by the rawTextEnds below, which would break a multi-byte sequence after
                // its first byte.
                continue;
            }
            rawTextEnds();
        }
        // Reached when the input ends before the outermost group closes.
        truncated();
    }

    // The 8-bit bytes written as they are (not as \'hh) in the text: a file written in the code page
    // it declares seldom has them form UTF-8 of Cyrillic, Latin or punctuation, a file saved as UTF-8
    // always does. Followed byte by byte as a UTF-8 decoder would; a control word or a group between
    // them ends a sequence.
    void rawTextByte(uchar c) {
        if (c < 0x80) {
            rawTextEnds();
            return;
        }
        // The bytes D0 9F as an example: D0 leaves the point at 0x10 with one byte to come, then
        // 9F makes it 0x10 << 6 | 0x1F = 0x41F, a Cyrillic letter that Utf8OfText accepts.
        if (rawUtf8Need_ > 0) {
            if ((c & 0xC0) != 0x80) {
                // The byte is not tried as the start of a new sequence: rawNotUtf8_ is never
                // cleared, so the verdict already stands.
                rawNotUtf8_ = true;
                rawUtf8Need_ = 0;
                return;
            }
            rawUtf8Point_ = (rawUtf8Point_ << 6) | (c & 0x3F);
            if (--rawUtf8Need_ == 0) {
                if (Utf8OfText(rawUtf8Point_))
                    ++rawUtf8Sequences_;
                else
                    rawNotUtf8_ = true;
            }
            return;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            rawUtf8Need_ = 1;
            rawUtf8Point_ = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            rawUtf8Need_ = 2;
            rawUtf8Point_ = c & 0x0F;
        } else {
            // A stray continuation byte, C0, C1 or anything from F0 up; a four-byte character
            // therefore counts against UTF-8 too.
            rawNotUtf8_ = true;
        }
    }
    // The characters a description saved as UTF-8 is written in: Latin-1 letters and signs, the
    // Russian alphabet with its neighbours, punctuation, the number sign, the euro.
    static bool Utf8OfText(uint point) {
        return (point >= 0xA0 && point <= 0xFF) || (point >= 0x400 && point <= 0x45F) ||
               (point >= 0x2000 && point <= 0x206F) || point == 0x20AC || point == 0x2116;
    }
    void rawTextEnds() {
        // A sequence broken off by an ASCII byte, a control word, a brace or a line break is no
        // UTF-8.
        if (rawUtf8Need_ > 0)
            rawNotUtf8_ = true;
        rawUtf8Need_ = 0;
    }

    void endGroup() {
        if (stack_.empty())
            truncated();
        const Group closing = top();
        if (stack_.size() == 1)
            lastPara_ = closing.para; // the format of the last paragraph, which has no \par
        // keepDepth_ and pictDepth_ hold the stack size at which their group was opened, so the
        // end of a group nested inside does not match and the reading of the outer one goes on.
        if (keepDepth_ == int(stack_.size())) {
            // word_ ignores the words of a kept group, so the goals are still the zeros of a fresh
            // Pict and the placeholder gets its default size.
            keepObject(keptGroup(closing.start), pict_.wGoal, pict_.hGoal);
            keepDepth_ = 0;
        } else if (pictDepth_ == int(stack_.size())) {
            endPicture(closing.start);
            pictDepth_ = 0;
        }
        stack_.pop_back();
    }

    // Reads the control word or symbol at pos_ (a backslash).
    void controlWord() {
        const qsizetype n = in_.size();
        wordStart_ = pos_;
        ++pos_;
        if (pos_ >= n)
            truncated();
        const char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (pos_ < n && isLetter(in_[pos_])) {
            // Letters past the 32nd are read over but not stored; no word known here is that long.
            if (word.size() < 32)
                word.append(in_[pos_]);
            ++pos_;
        }
        bool hasParam = false;
        bool negative = false;
        qint64 value = 0;
        // A minus is a sign only with a digit after it; otherwise it stays in the input as text.
        if (pos_ < n && in_[pos_] == '-' && pos_ + 1 < n && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < n && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParam = true;
            // Ten digits fit in 64 bits; further ones are consumed without counting. Eleven nines
            // are read as 9999999999, which the clamp below turns into 2147483647.
            if (++digits <= 10)
                value = value * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        // One space ends the word and belongs to it; a second one is text.
        if (pos_ < n && in_[pos_] == ' ')
            ++pos_;
        if (negative)
            value = -value;
        const int param = int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
        // Comes before the fallback skipping: the raw bytes must be stepped over in any
        // destination, or braces among them would be read as groups. The length is passed
        // unclamped for the bounds check.
        if (word == "bin") {
            binary(hasParam ? value : 0);
            return;
        }
        const bool ignorable = ignorable_;
        ignorable_ = false;
        if (skipChars_ > 0 && top().dest == Dest::Text && word != "u") {
            --skipChars_;
            return;
        }
        word_(word, hasParam, param, ignorable);
    }

    void binary(qint64 length) {
        if (length < 0 || length > in_.size() - pos_)
            throw RtfError(QStringLiteral("Неверная длина двоичных данных RTF (\\bin%1)").arg(length));
        // These bytes are raw, unlike the hex digits that textByte pairs up; both ways fill the
        // same data.
        if (top().dest == Dest::Pict && keepDepth_ == 0)
            pict_.data.append(in_.mid(pos_, length));
        pos_ += length;
    }

    void controlSymbol(char c) {
        Group& g = top();
        if (c == '*') {
            // Holds until the next control word of the group. pos_ is already past the star, so
            // the backslash lies two back.
            ignorable_ = true;
            starStart_ = pos_ - 2;
            return;
        }
        if (c == '\'') {
            if (pos_ + 2 > in_.size())
                truncated();
            const int hi = hexValue(in_[pos_]);
            const int lo = hexValue(in_[pos_ + 1]);
            pos_ += 2;
            // Bad digits drop the escape; its two characters are consumed by then.
            if (hi < 0 || lo < 0)
                return;
            if (skipChars_ > 0 && g.dest == Dest::Text) {
                --skipChars_;
                return;
            }
            // \'cf gives 12 * 16 + 15 = 207. The byte goes the way of a plain one, so escapes work
            // in font names as well as in the body.
            textByte(char(hi * 16 + lo));
            return;
        }
        if (skipChars_ > 0 && g.dest == Dest::Text) {
            --skipChars_;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            textByte(c);
            break;
        case '~':
            textChar(QChar::Nbsp);
            break;
        case '_':
            textChar(QChar(0x2011));
            break;
        case '\r':
        case '\n':
            // A backslash before a line break means the same as \par.
            if (g.dest == Dest::Text)
                paragraph();
            break;
        default: // "\-" optional hyphen, "\|", "\:": nothing to show
            break;
        }
    }

    // Tries the word as a destination first, then as a word of the destination the group is in. A
    // skipped group or a picture returns before that, so destination words inside them change
    // nothing.
    void word_(const QByteArray& w, bool hasParam, int p, bool ignorable) {
        Group& g = top();
        if (w == "ansicpg" && hasParam)
            codePage_ = p;
        if (g.dest == Dest::Skip)
            return;
        if (g.dest == Dest::Pict) {
            // Groups inside a picture (its properties, its id) hold no picture data.
            if (ignorable)
                g.dest = Dest::Skip;
            else
                pictWord(w, hasParam, p);
            return;
        }
        // Destinations.
        if (w == "fonttbl") {
            g.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            g.dest = Dest::ColorTable;
            colours_.clear();
            return;
        }
        if (w == "pict") {
            if (keepDepth_ || pictDepth_) {
                g.dest = Dest::Skip;
                return;
            }
            g.dest = Dest::Pict;
            pict_ = Pict{};
            // endGroup knows the end of the picture by this depth, and keptGroup uses destStart_
            // to leave out text that came before the destination.
            pictDepth_ = int(stack_.size());
            destStart_ = ignorable ? starStart_ : wordStart_;
            return;
        }
        if (w == "object" || w == "shp") {
            if (keepDepth_ || pictDepth_) {
                g.dest = Dest::Skip;
                return;
            }
            // The content is skipped while parsing; endGroup then cuts it from the input in one
            // piece.
            g.dest = Dest::Skip;
            pict_ = Pict{};
            keepDepth_ = int(stack_.size());
            destStart_ = ignorable ? starStart_ : wordStart_;
            return;
        }
        // Has to come before the test for "\*": this word is usually starred, and skipping its
        // group would lose the picture inside.
        if (w == "shppict")
            return; // its picture is read; the plain alternative (nonshppict) is skipped
        if (skippedDestinations().contains(w)) {
            g.dest = Dest::Skip;
            return;
        }
        // A starred word that no test above took marks a group that a reader may leave out whole.
        if (ignorable) {
            g.dest = Dest::Skip;
            return;
        }
        if (g.dest == Dest::FontTable) {
            if (w == "f") {
                // Stores a name that had no ";" after it before the next font number takes its
                // place.
                flushFontName();
                currentFont_ = hasParam ? p : 0;
            }
            return;
        }
        if (g.dest == Dest::ColorTable) {
            if (w == "red")
                red_ = std::clamp(p, 0, 255);
            else if (w == "green")
                green_ = std::clamp(p, 0, 255);
            else if (w == "blue")
                blue_ = std::clamp(p, 0, 255);
            return;
        }
        textWord(w, hasParam, p);
    }

    void textWord(const QByteArray& w, bool hasParam, int p) {
        Group& g = top();
        CharState& ch = g.ch;
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || p != 0;
        if (w == "u") {
            flushAnsi();
            text_.append(QChar(ushort(p < 0 ? p + 65536 : p)));
            skipChars_ = g.uc;
        } else if (w == "uc") {
            // Kept in the group, so the closing brace brings the former count back.
            g.uc = std::clamp(p, 0, 16);
        } else if (w == "par" || w == "page" || w == "row") {
            // Tables are flattened: a row ends a paragraph, and a cell, below, ends in a tab.
            paragraph();
        } else if (w == "line") {
            textChar(QChar::LineSeparator);
        } else if (w == "tab" || w == "cell") {
            textChar(QLatin1Char('\t'));
        } else if (w == "emdash") {
            textChar(QChar(0x2014));
        } else if (w == "endash") {
            textChar(QChar(0x2013));
        } else if (w == "bullet") {
            textChar(QChar(0x2022));
        } else if (w == "lquote") {
            textChar(QChar(0x2018));
        } else if (w == "rquote") {
            textChar(QChar(0x2019));
        } else if (w == "ldblquote") {
            textChar(QChar(0x201C));
        } else if (w == "rdblquote") {
            textChar(QChar(0x201D));
        } else if (w == "deff") {
            defaultFont_ = p;
        } else {
            // From here on words may change the format, so the text gathered under the old one has
            // to be laid first.
            flushText();
            if (w == "b")
                ch.bold = on;
            else if (w == "i")
                ch.italic = on;
            else if (w == "ul")
                ch.underline = on;
            else if (w == "ulnone")
                ch.underline = false;
            else if (w == "strike")
                ch.strike = on;
            else if (w == "fs")
                ch.halfPoints = hasParam && p > 0 ? std::min(p, 3276) : 24;
            else if (w == "f")
                ch.font = p;
            else if (w == "cf")
                ch.foreground = p;
            else if (w == "cb" || w == "highlight")
                ch.background = p;
            else if (w == "super")
                ch.valign = on ? 1 : 0;
            else if (w == "sub")
                ch.valign = on ? -1 : 0;
            else if (w == "nosupersub")
                ch.valign = 0;
            else if (w == "plain")
                ch = CharState{};
            else if (w == "pard")
                g.para = ParaState{};
            else if (w == "ql")
                g.para.align = Qt::AlignLeft;
            else if (w == "qr")
                g.para.align = Qt::AlignRight;
            else if (w == "qc")
                g.para.align = Qt::AlignHCenter;
            else if (w == "qj")
                g.para.align = Qt::AlignJustify;
            else if (w == "li")
                g.para.left = std::clamp(p, -31680, 31680);
            else if (w == "ri")
                g.para.right = std::clamp(p, -31680, 31680);
            else if (w == "fi")
                g.para.first = std::clamp(p, -31680, 31680);
            else if (w == "tx" && g.para.tabs.size() < 64)
                g.para.tabs.append(std::clamp(p, 0, 31680));
        }
    }

    // A kind left at None or set to Other gives no image in endPicture, so such a picture is kept
    // as its group.
    void pictWord(const QByteArray& w, bool hasParam, int p) {
        if (w == "pngblip")
            pict_.kind = PictKind::Png;
        else if (w == "jpegblip")
            pict_.kind = PictKind::Jpeg;
        else if (w == "dibitmap")
            pict_.kind = PictKind::Dib;
        else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "pmmetafile" || w == "wbitmap")
            pict_.kind = PictKind::Other;
        else if (w == "picw")
            pict_.w = p;
        else if (w == "pich")
            pict_.h = p;
        else if (w == "picwgoal")
            pict_.wGoal = p;
        else if (w == "pichgoal")
            pict_.hGoal = p;
        else if (w == "picscalex" && hasParam)
            pict_.scaleX = p;
        else if (w == "picscaley" && hasParam)
            pict_.scaleY = p;
    }

    void textByte(char c) {
        Group& g = top();
        switch (g.dest) {
        case Dest::Text:
            if (skipChars_ > 0) {
                --skipChars_;
                return;
            }
            ansi_.append(c);
            break;
        case Dest::FontTable:
            // The ";" ends an entry, so a table with a group per font and a flat one read alike.
            if (c == ';')
                flushFontName();
            else
                fontName_.append(c);
            break;
        case Dest::ColorTable:
            if (c == ';') {
                // An entry without \red is the automatic colour, held as an invalid QColor:
                // "\colortbl;\red255\green0\blue0;" gives entry 0 automatic and entry 1 red. The
                // reset keeps components from leaking into the next entry.
                colours_.append(red_ < 0 ? QColor() : QColor(red_, green_, blue_));
                red_ = green_ = blue_ = -1;
                if (colours_.size() > 4096)
                    throw RtfError(QStringLiteral("Слишком большая таблица цветов RTF"));
            }
            break;
        case Dest::Pict:
            // Pairs hex digits into bytes: "8" waits in nibble, then "9" makes 8 * 16 + 9 = 137.
            // Spaces and other characters that are no hex digits are passed over without breaking
            // a pair.
            if (keepDepth_ == 0)
                if (const int v = hexValue(c); v >= 0) {
                    if (pict_.nibble < 0) {
                        pict_.nibble = v;
                    } else {
                        pict_.data.append(char(pict_.nibble * 16 + v));
                        pict_.nibble = -1;
                    }
                }
            break;
        case Dest::Skip:
            break;
        }
    }

    // Needs no look at skipChars_, since controlWord and controlSymbol drop fallbacks before they
    // get here. Waiting bytes are decoded first so that the character lands after them.
    void textChar(QChar c) {
        if (top().dest != Dest::Text)
            return;
        flushAnsi();
        text_.append(c);
    }

    void flushFontName() {
        // A name with no \f before it has no number to go under and is dropped. Once 4096 fonts
        // are held, further names are ignored without an error, unlike colours.
        if (currentFont_ >= 0) {
            QString name = platform::fromAnsi(fontName_).trimmed();
            if (!name.isEmpty() && fonts_.size() < 4096)
                fonts_.insert(currentFont_, name);
        }
        fontName_.clear();
        currentFont_ = -1;
    }

    void flushAnsi() {
        if (!ansi_.isEmpty()) {
            text_ += platform::fromAnsi(ansi_);
            ansi_.clear();
        }
    }

    QColor colour(int index) const {
        // Index 0 and indexes outside the table give an invalid colour, for which charFormat sets
        // nothing.
        return index > 0 && index < colours_.size() ? colours_[index] : QColor();
    }

    QTextCharFormat charFormat() const {
        const CharState& ch = stack_.empty() ? CharState{} : stack_.back().ch;
        QTextCharFormat f;
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        f.setFontPointSize(ch.halfPoints / 2.0);
        // A font missing from the table falls back to the default one; when that is missing too,
        // no family is set.
        const QString family = fonts_.value(ch.font < 0 ? defaultFont_ : ch.font, fonts_.value(defaultFont_));
        if (!family.isEmpty())
            f.setFontFamilies({family});
        if (const QColor c = colour(ch.foreground); c.isValid())
            f.setForeground(c);
        if (const QColor c = colour(ch.background); c.isValid())
            f.setBackground(c);
        if (ch.valign)
            f.setVerticalAlignment(ch.valign > 0 ? QTextCharFormat::AlignSuperScript
                                                 : QTextCharFormat::AlignSubScript);
        return f;
    }

    // Lays the gathered text in the format of the group on top, so it has to run before that
    // format or the stack changes.
    void flushText() {
        flushAnsi();
        if (text_.isEmpty())
            return;
        const QString text = std::move(text_);
        text_.clear();
        if (!bounds_) {
            cursor_.insertText(text, charFormat());
            return;
        }
        // Within bounds: a paragraph that reaches the longest is cut into paragraphs, and the text ends
        // where the characters do.
        const QTextCharFormat format = charFormat();
        QStringView rest(text);
        // The character limit is tested only while text remains, so a text that ends exactly at it
        // is not reported as cut.
        while (!rest.isEmpty()) {
            if (chars_ >= bounds_->chars)
                full();
            // With a longest paragraph of 4096 and 5000 characters in an empty block, the first
            // pass lays 4096, and the second opens a block and lays the other 904.
            if (blockChars_ >= bounds_->longestParagraph) {
                cut_ = true;
                newBlock(cursor_.blockFormat());
            }
            // With bounds above zero, the checks above leave room for at least one character, and
            // the test for take > 1 below keeps it so; a take of zero would loop forever.
            qsizetype take =
                std::min({rest.size(), bounds_->longestParagraph - blockChars_, bounds_->chars - chars_});
            // A surrogate pair stays together.
            if (take < rest.size() && take > 1 && rest[take - 1].isHighSurrogate())
                --take;
            cursor_.insertText(rest.left(take).toString(), format);
            chars_ += take;
            blockChars_ += take;
            rest = rest.mid(take);
        }
    }

    // Unwinds to read(), which keeps what the document already holds.
    [[noreturn]] void full() {
        cut_ = true;
        throw Full{};
    }

    void newBlock(const QTextBlockFormat& format) {
        if (bounds_) {
            // blocks_ starts at 1 for the block an empty document has: with a limit of 3 two
            // breaks pass, and the next one ends the reading before a block is added.
            if (++blocks_ > bounds_->paragraphs)
                full();
            blockChars_ = 0;
        }
        cursor_.insertBlock(format, charFormat());
    }

    // A picture or a kept object takes the place of one character.
    void chargeObject() {
        if (!bounds_)
            return;
        // Runs before the insertion, so a picture past the bound is not added.
        if (chars_ >= bounds_->chars)
            full();
        ++chars_;
        ++blockChars_;
    }

    // Paragraph words may come anywhere before \par, so a block gets its format at its end, from
    // the state then in force.
    void applyBlockFormat() {
        const ParaState& pa = stack_.empty() ? lastPara_ : stack_.back().para;
        QTextBlockFormat f;
        f.setAlignment(pa.align);
        f.setLeftMargin(twipsToPixels(pa.left));
        f.setRightMargin(twipsToPixels(pa.right));
        f.setTextIndent(twipsToPixels(pa.first));
        QList<QTextOption::Tab> tabs;
        for (int t : pa.tabs)
            tabs.append(QTextOption::Tab(twipsToPixels(t), QTextOption::LeftTab));
        f.setTabPositions(tabs);
        cursor_.setBlockFormat(f);
    }

    // The text must be in the block before the cursor leaves it, and the block must be formatted
    // before a new one is opened; the new one stays plain until its own end.
    void paragraph() {
        if (top().dest != Dest::Text)
            return;
        flushText();
        applyBlockFormat();
        newBlock(QTextBlockFormat());
    }

    void countObject() {
        // The 1001st object is an RtfError, in a bounded reading too, and loses the document; it
        // is no quiet cut like full().
        if (++pictures_ > kMaxPictures)
            throw RtfError(QStringLiteral("Слишком много картинок в описании (больше %1)").arg(kMaxPictures));
    }

    QSize displaySize(QSize natural) const {
        // Goals and scales are the text's to choose: worked out wide, then clamped.
        qint64 w = natural.width(), h = natural.height();
        // Both goals are needed, or the picture's own size stands. A 200 x 100 picture with
        // \picscalex50 and no goals shows at 200 * 50 / 100 = 100 by 100.
        if (pict_.wGoal > 0 && pict_.hGoal > 0) {
            w = qRound64(twipsToPixels(pict_.wGoal));
            h = qRound64(twipsToPixels(pict_.hGoal));
        }
        if (pict_.scaleX > 0 && pict_.scaleX != 100)
            w = w * pict_.scaleX / 100;
        if (pict_.scaleY > 0 && pict_.scaleY != 100)
            h = h * pict_.scaleY / 100;
        return QSize(int(std::clamp<qint64>(w, 1, 4000)), int(std::clamp<qint64>(h, 1, 4000)));
    }

    // The group of a destination the layer keeps, from its control word (or the "\*" before it) to
    // the closing brace. Text in the group before the destination was read as text; keeping it in the
    // group as well would show it twice and write it twice.
    QByteArray keptGroup(qsizetype groupStart) const {
        // In "{abc\pict ...}" this is "abc", and the result is "{\pict ...}"; in "{\pict ...}" it
        // is empty and the group is taken whole. pos_ is on the closing brace, hence the + 1 in
        // both cuts.
        const QByteArray before = in_.mid(groupStart + 1, destStart_ - groupStart - 1);
        if (before.trimmed().isEmpty())
            return in_.mid(groupStart, pos_ - groupStart + 1);
        return '{' + in_.mid(destStart_, pos_ - destStart_ + 1);
    }

    void endPicture(qsizetype start) {
        QImage image;
        QString kind;
        if (pict_.kind == PictKind::Png || pict_.kind == PictKind::Jpeg) {
            kind = pict_.kind == PictKind::Png ? QStringLiteral("png") : QStringLiteral("jpeg");
            image = decodeWithin(pict_.data, pict_.kind == PictKind::Png ? "PNG" : "JPEG", pixelBudget_);
        } else if (pict_.kind == PictKind::Dib) {
            image = decodeWithin(dibAsBmp(pict_.data), "BMP", pixelBudget_);
        }
        // Null alike for a kind not decoded here, for broken data and for a picture past the pixel
        // budget.
        if (image.isNull()) {
            // Not shown here, and kept as it came.
            keepObject(keptGroup(start), pict_.wGoal, pict_.hGoal);
            return;
        }
        countObject();
        // countObject has just raised pictures_, so no two pictures of a text share a name.
        const QString name = QStringLiteral("rtfpict:%1").arg(pictures_);
        doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        const QSize size = displaySize(image.size());
        f.setWidth(size.width());
        f.setHeight(size.height());
        // kind is empty for a bitmap from \dibitmap, which therefore carries no stored file bytes.
        if (!kind.isEmpty()) {
            f.setProperty(PictureBytesProperty, pict_.data);
            f.setProperty(PictureKindProperty, kind);
        }
        // Text that came before the picture is already in the document: parse flushes at "}"
        // before it calls endGroup.
        chargeObject();
        cursor_.insertImage(f);
    }

    void keepObject(const QByteArray& group, int wGoal, int hGoal) {
        countObject();
        flushText();
        // Stands when the two goals are not both given; given ones are held to 8 to 1024 pixels a
        // side.
        QSize size(64, 64);
        if (wGoal > 0 && hGoal > 0)
            size = QSize(std::clamp(qRound(twipsToPixels(wGoal)), 8, 1024),
                         std::clamp(qRound(twipsToPixels(hGoal)), 8, 1024));
        QTextImageFormat f;
        f.setName(placeholderFor(size));
        f.setWidth(size.width());
        f.setHeight(size.height());
        f.setProperty(KeptGroupProperty, group);
        chargeObject();
        cursor_.insertImage(f);
    }

    // One placeholder image per size, shared by the objects of that size. Once the pixel budget cannot
    // take another size, the default one stands in, drawn at the object's size.
    QString placeholderFor(QSize size) {
        const QSize fallback(64, 64);
        const qint64 pixels = qint64(size.width()) * size.height();
        // A size made earlier costs nothing more, so it is used even when the budget is spent.
        if (size != fallback && !placeholders_.contains(size) && pixels > pixelBudget_)
            size = fallback;
        const QString name = QStringLiteral("rtfkeep:%1x%2").arg(size.width()).arg(size.height());
        if (!placeholders_.contains(size)) {
            placeholders_.insert(size);
            // The default size is made whatever is left, so the budget can fall below zero;
            // decodeWithin then refuses any picture.
            pixelBudget_ -= qint64(size.width()) * size.height();
            doc_.addResource(QTextDocument::ImageResource, QUrl(name), keptPlaceholder(size));
        }
        return name;
    }

    const QByteArray& in_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    std::vector<Group> stack_;
    qsizetype pos_ = 0;
    bool ignorable_ = false;
    int skipChars_ = 0;
    // Undecoded bytes that follow text_. Whatever adds to text_ must call flushAnsi first, or the
    // characters would change places.
    QByteArray ansi_;
    QString text_;
    ParaState lastPara_;
    // Tables.
    QHash<int, QString> fonts_;
    int defaultFont_ = 0;
    int currentFont_ = -1;
    QByteArray fontName_;
    QList<QColor> colours_;
    // -1 means that the component has not come since the last ";".
    int red_ = -1, green_ = -1, blue_ = -1;
    // Pictures and kept groups: the depth of the group being read, 0 when none.
    Pict pict_;
    int pictDepth_ = 0;
    int keepDepth_ = 0;
    int pictures_ = 0;
    // Where the control word being read starts, where the last "\*" started, and where the
    // destination of the picture or kept group being read starts.
    qsizetype wordStart_ = 0;
    qsizetype starStart_ = 0;
    qsizetype destStart_ = 0;
    qint64 pixelBudget_ = kMaxPixels;
    QSet<QSize> placeholders_;
    // The code page check of outside input: the declared code page (the one the text is read in when
    // none is declared), and what the raw 8-bit bytes of the text made so far.
    const bool checkCodePage_;
    int codePage_ = 1251;
    int rawUtf8Need_ = 0;
    uint rawUtf8Point_ = 0;
    int rawUtf8Sequences_ = 0;
    bool rawNotUtf8_ = false;
    // What a bounded reading has laid into the document so far.
    const ShownBounds* bounds_;
    qsizetype chars_ = 0;
    qsizetype blockChars_ = 0;
    int blocks_ = 1;
    bool cut_ = false;
};

} // namespace

// A grey box crossed from corner to corner. QPainter draws an outline one pixel past the width and
// height given, hence the - 1 that keeps the right and bottom edges inside the image.
QImage keptPlaceholder(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(235, 235, 235));
    QPainter p(&image);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    return image;
}

namespace {
bool read(const QByteArray& rtf, QTextDocument& document, bool checkCodePage,
          const ShownBounds* bounds = nullptr) {
    // Cleared ahead of the size check, so the document is empty after that error as well.
    document.clear();
    if (rtf.size() > kMaxBytes)
        throw RtfError(QStringLiteral("Описание больше %1 МБ").arg(kMaxBytes / (1024 * 1024)));
    Reader reader(rtf, document, checkCodePage, bounds);
    try {
        reader.run();
    } catch (const Reader::Full&) {
        // The document holds the text as far as the bounds let it.
    } catch (...) {
        // Whatever was thrown, no half-read text stays behind, and the caller gets the same
        // exception.
        document.clear();
        throw;
    }
    // Filling the document goes through a cursor and marks it modified, though nobody has edited
    // it.
    document.setModified(false);
    return reader.cut();
}

QString plainOf(const QTextDocument& document) {
    // toRawText leaves Qt's own separators and no-break spaces in place, so they are turned into
    // plain ones here. An image is one object replacement character and is taken out.
    QString text = document.toRawText();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}
} // namespace

void readRtf(const QByteArray& rtf, QTextDocument& document) {
    read(rtf, document, false);
}

bool readRtf(const QByteArray& rtf, QTextDocument& document, const ShownBounds& bounds) {
    return read(rtf, document, false, &bounds);
}

void readOutsideRtf(const QByteArray& rtf, QTextDocument& document) {
    read(rtf, document, true);
}

QString plainText(const QByteArray& rtf) {
    // The text goes through a throwaway document, pictures included, so this costs as much as
    // readRtf and fails on the same input.
    QTextDocument document;
    readRtf(rtf, document);
    return plainOf(document);
}

QString plainText(const QByteArray& rtf, const ShownBounds& bounds, bool* cut) {
    QTextDocument document;
    const bool wasCut = readRtf(rtf, document, bounds);
    if (cut)
        *cut = wasCut;
    return plainOf(document);
}

} // namespace richtext
