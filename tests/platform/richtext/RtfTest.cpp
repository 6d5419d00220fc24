// The RTF reader and writer over the samples of testsupport/richtext, and damaged input.
#include "platform/richtext/Rtf.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace richtext;

namespace {

QByteArray sample(const char* name) {
    QFile f(QStringLiteral(VD_RTF_FIXTURES "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no sample " << name;
    return f.readAll();
}

// The formats of the document's text, one line per fragment (images by their kind).
QString describe(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out << QStringLiteral("block align=%1 li=%2 fi=%3 tabs=%4")
                   .arg(int(bf.alignment()))
                   .arg(bf.leftMargin())
                   .arg(bf.textIndent())
                   .arg(bf.tabPositions().size());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat im = f.toImageFormat();
                out << QStringLiteral("  image %1x%2 kept=%3")
                           .arg(im.width())
                           .arg(im.height())
                           .arg(im.hasProperty(KeptGroupProperty));
                continue;
            }
            out << QStringLiteral("  [%1] b=%2 i=%3 u=%4 s=%5 pt=%6 fg=%7 bg=%8 font=%9")
                       .arg(it.fragment().text())
                       .arg(f.fontWeight() >= QFont::DemiBold)
                       .arg(f.fontItalic())
                       .arg(f.fontUnderline())
                       .arg(f.fontStrikeOut())
                       .arg(f.fontPointSize())
                       .arg(f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name())
                       .arg(f.background().style() == Qt::NoBrush ? QString() : f.background().color().name())
                       .arg(f.fontFamilies().toStringList().value(0));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// One format per picture: pictures side by side with the same format share a fragment.
QList<QTextImageFormat> images(const QTextDocument& doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (const QChar c : it.fragment().text())
                    if (c == QChar::ObjectReplacementCharacter)
                        out << it.fragment().charFormat().toImageFormat();
    return out;
}

QString errorOf(const QByteArray& rtf) {
    QTextDocument doc;
    try {
        readRtf(rtf, doc);
    } catch (const RtfError& e) {
        EXPECT_TRUE(doc.isEmpty()) << "a refused text leaves an empty document";
        return e.message();
    }
    return {};
}

struct Row {
    const char* sample;
    const char* plain;                               // expected plain text; null: an error is expected
    const char* error;                               // part of the expected error
    std::function<void(const QTextDocument&)> check; // more checks of the read document
};

} // namespace

TEST(Rtf, Samples) {
    const Row rows[] = {
        {"plain.rtf", "Plain text of a description.\nSecond line\n", nullptr, {}},
        {"formatted.rtf",
         "Заголовок\nItalic\tunderlined\tstruck\nafter a break\nred Times marked x2 blue bold blue\n"
         "Unknown controlwords  and link text\n",
         nullptr,
         [](const QTextDocument& doc) {
             const QTextBlock title = doc.begin();
             EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
             const QTextCharFormat t = title.begin().fragment().charFormat();
             EXPECT_GE(t.fontWeight(), QFont::Bold);
             EXPECT_EQ(t.fontPointSize(), 14);
             EXPECT_EQ(t.fontFamilies().toStringList().value(0), "Arial");
             const QTextBlock second = title.next();
             EXPECT_EQ(second.blockFormat().leftMargin(), 24);
             EXPECT_EQ(second.blockFormat().textIndent(), -12);
             EXPECT_EQ(second.blockFormat().tabPositions().size(), 2);
             const QString d = describe(doc);
             EXPECT_TRUE(d.contains("[Italic] b=0 i=1")) << d.toStdString();
             EXPECT_TRUE(d.contains("[underlined] b=0 i=0 u=1")) << d.toStdString();
             EXPECT_TRUE(d.contains("[struck] b=0 i=0 u=0 s=1")) << d.toStdString();
             EXPECT_TRUE(d.contains("[red Times] b=0 i=0 u=0 s=0 pt=16 fg=#ff0000 bg= font=Times New Roman"))
                 << d.toStdString();
             EXPECT_TRUE(d.contains("[marked] b=0 i=0 u=0 s=0 pt=16 fg= bg=#ffff00")) << d.toStdString();
             EXPECT_TRUE(d.contains("[bold blue] b=1 i=0 u=0 s=0 pt=16 fg=#0000ff")) << d.toStdString();
             EXPECT_EQ(doc.lastBlock().previous().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                       Qt::AlignJustify);
         }},
        // \uN with its fallback skipped, \ucN, a surrogate pair.
        {"unicode.rtf", "Привет № 5 — \U0001F600\n", nullptr, {}},
        {"png.rtf", "Before  after\n", nullptr,
         [](const QTextDocument& doc) {
             const auto im = images(doc);
             ASSERT_EQ(im.size(), 1);
             EXPECT_EQ(im[0].width(), 32); // 480 twips
             EXPECT_EQ(im[0].height(), 24);
             EXPECT_EQ(doc.resource(QTextDocument::ImageResource, QUrl(im[0].name())).value<QImage>().size(),
                       QSize(16, 12));
         }},
        // The shape picture is read, its plain alternative is not.
        {"jpeg.rtf", "JPEG \n", nullptr,
         [](const QTextDocument& doc) {
             const auto im = images(doc);
             ASSERT_EQ(im.size(), 1);
             EXPECT_EQ(im[0].property(PictureKindProperty).toString(), "jpeg");
             EXPECT_EQ(doc.resource(QTextDocument::ImageResource, QUrl(im[0].name())).value<QImage>().size(),
                       QSize(16, 12));
         }},
        {"dib.rtf", "DIB \n", nullptr,
         [](const QTextDocument& doc) {
             const auto im = images(doc);
             ASSERT_EQ(im.size(), 1);
             const QImage pic =
                 doc.resource(QTextDocument::ImageResource, QUrl(im[0].name())).value<QImage>();
             ASSERT_EQ(pic.size(), QSize(16, 12));
             EXPECT_EQ(QColor(pic.pixel(15, 11)),
                       QColor(240, 220, 50)); // bottom-up rows are the right way up
         }},
        {"metafile.rtf", "Meta   and OLE  end\n", nullptr,
         [](const QTextDocument& doc) {
             const auto im = images(doc);
             ASSERT_EQ(im.size(), 2);
             EXPECT_TRUE(im[0].property(KeptGroupProperty).toByteArray().startsWith("{\\pict\\wmetafile8"));
             EXPECT_TRUE(im[1].property(KeptGroupProperty).toByteArray().startsWith("{\\object\\objemb"));
             EXPECT_EQ(im[0].width(), 76); // 1134 twips
         }},
        {"truncated.rtf", nullptr, "обрывается", {}},
        {"badbin.rtf", nullptr, "\\bin99999", {}},
        {"notrtf.rtf", nullptr, "не в формате RTF", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sample);
        const QByteArray rtf = sample(row.sample);
        if (!row.plain) {
            EXPECT_TRUE(errorOf(rtf).contains(QString::fromUtf8(row.error))) << errorOf(rtf).toStdString();
            continue;
        }
        QTextDocument doc;
        ASSERT_NO_THROW(readRtf(rtf, doc));
        EXPECT_EQ(plainText(rtf), QString::fromUtf8(row.plain));
        if (row.check)
            row.check(doc);
        // document -> RTF -> document: the same text, formats and pictures.
        const QByteArray written = writeRtf(doc);
        QTextDocument again;
        ASSERT_NO_THROW(readRtf(written, again)) << written.constData();
        EXPECT_EQ(describe(again), describe(doc));
        EXPECT_EQ(plainText(written), QString::fromUtf8(row.plain));
        EXPECT_EQ(writeRtf(again), written);
        for (const QTextImageFormat& im : images(doc)) {
            const QByteArray kept = im.property(KeptGroupProperty).toByteArray();
            if (!kept.isEmpty()) {
                EXPECT_TRUE(rtf.contains(kept));     // the group exactly as it came ...
                EXPECT_TRUE(written.contains(kept)); // ... and exactly as it goes back
            }
        }
    }
}

TEST(Rtf, MalformedInput) {
    const struct {
        const char* name;
        QByteArray rtf;
        const char* error; // empty: read without error
    } rows[] = {
        {"empty blob", "", ""},
        {"deep nesting", "{\\rtf1 " + QByteArray(kMaxDepth, '{') + "x" + QByteArray(kMaxDepth + 1, '}'),
         "вложенность"},
        {"nesting at the cap", "{\\rtf1 " + QByteArray(kMaxDepth - 1, '{') + "x" + QByteArray(kMaxDepth, '}'),
         ""},
        {"negative bin", "{\\rtf1 {\\pict\\pngblip\\bin-5 }}", "\\bin-5"},
        {"bin to the end", "{\\rtf1 {\\pict\\pngblip\\bin4 abcd}}", ""},
        {"ends in a control word", "{\\rtf1 text\\", "обрывается"},
        {"ends in a hex escape", "{\\rtf1 text\\'c", "обрывается"},
        {"unbalanced close ends the text", "{\\rtf1 text}} more", ""},
        {"broken png data is kept", "{\\rtf1 {\\pict\\pngblip 0102}}", ""},
        {"broken dib is kept", "{\\rtf1 {\\pict\\dibitmap0 28000000ffffff7f}}", ""},
        {"huge parameter", "{\\rtf1 \\fs99999999999999999999 \\u99999999999 x}", ""},
        {"too many pictures",
         "{\\rtf1 " + QByteArray("{\\pict\\wmetafile8 00}").repeated(kMaxPictures + 1) + "}", "картинок"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString error = errorOf(row.rtf);
        if (*row.error)
            EXPECT_TRUE(error.contains(QString::fromUtf8(row.error))) << error.toStdString();
        else
            EXPECT_EQ(error, QString());
    }
}

TEST(Rtf, WriterRefusesAPictureItCannotHave) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText("text ");
    QTextImageFormat missing;
    missing.setName("http://example.invalid/picture.png");
    cursor.insertImage(missing);
    try {
        writeRtf(doc);
        FAIL() << "a picture that cannot be had was written";
    } catch (const RtfError& e) {
        EXPECT_TRUE(e.message().contains("picture.png")) << e.message().toStdString();
    }
    // A picture added by the program (a resource, no bytes of its own) goes as PNG.
    QTextDocument made;
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    made.addResource(QTextDocument::ImageResource, QUrl("added"), image);
    QTextCursor(&made).insertImage("added");
    const QByteArray rtf = writeRtf(made);
    EXPECT_TRUE(rtf.contains("\\pngblip\\picw5\\pich4")) << rtf.constData();
    QTextDocument back;
    readRtf(rtf, back);
    ASSERT_EQ(images(back).size(), 1);
}

TEST(Rtf, TextThatCodePageCannotHoldGoesAsUnicode) {
    QTextDocument doc;
    doc.setPlainText(QString::fromUtf8("Ёж {x}\\ ü € 中"));
    const QByteArray rtf = writeRtf(doc);
    EXPECT_TRUE(rtf.contains("\\'a8")) << rtf.constData(); // Ё in Windows-1251
    EXPECT_TRUE(rtf.contains("\\{x\\}\\\\")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\u20013?")) << rtf.constData();
    EXPECT_EQ(plainText(rtf), QString::fromUtf8("Ёж {x}\\ ü € 中"));
}

// Damaged copies of every sample: cut, bytes changed, braces and control words thrown in. The reader
// answers each with a document or an RtfError, never a crash (this runs under ASan in the sanitizer
// build).
TEST(Rtf, MutatedSamplesNeverCrash) {
    const char* names[] = {"plain.rtf", "formatted.rtf", "unicode.rtf", "png.rtf",
                           "jpeg.rtf",  "dib.rtf",       "metafile.rtf"};
    const QByteArray inserts[] = {"{",         "}",           "\\",        "\\bin",   "\\bin2000000 ",
                                  "\\'",       "\\u-1",       "\\uc9 ",    "{\\*",    "{\\pict\\pngblip ",
                                  "{\\object", "\\par\\pard", "\\f99999 ", "\\cf-3 ", "\\picwgoal-9999999 "};
    QRandomGenerator random(65);
    int refused = 0, read = 0;
    for (int round = 0; round < 3500; ++round) {
        QByteArray rtf = sample(names[round % std::size(names)]);
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits && !rtf.isEmpty(); ++e) {
            const int at = int(random.bounded(int(rtf.size())));
            switch (random.bounded(5)) {
            case 0:
                rtf.truncate(at);
                break;
            case 1:
                rtf[at] = char(random.bounded(256));
                break;
            case 2:
                rtf.remove(at, int(random.bounded(40)));
                break;
            case 3:
                rtf.insert(at, inserts[random.bounded(int(std::size(inserts)))]);
                break;
            default:
                rtf.insert(at, rtf.mid(int(random.bounded(int(rtf.size()))), 30));
                break;
            }
        }
        QTextDocument doc;
        try {
            readRtf(rtf, doc);
            ++read;
            writeRtf(doc); // whatever was read can be written
        } catch (const RtfError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

namespace {

QByteArray pictureGroup(const QImage& image, const QByteArray& words) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "{\\pict\\pngblip" + words + " " + png.toHex() + "}";
}

QSet<QString> resourceNames(const QList<QTextImageFormat>& formats) {
    QSet<QString> names;
    for (const QTextImageFormat& f : formats)
        names.insert(f.name());
    return names;
}

qint64 pixelsOf(const QTextDocument& doc) {
    qint64 pixels = 0;
    for (const QString& name : resourceNames(images(doc))) {
        const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        pixels += qint64(image.width()) * image.height();
    }
    return pixels;
}

} // namespace

// What the layer cannot show becomes a placeholder; a thousand of them (49 kB of text) made a
// thousand 4 MiB images. Objects of one size share one image, and the images of a text stay within
// the pixel budget whatever sizes the text asks for; each object keeps its own size and group.
TEST(Rtf, PlaceholdersAreSharedAndWithinThePixelBudget) {
    QByteArray same = "{\\rtf1 ";
    QByteArray sizes = "{\\rtf1 ";
    for (int i = 0; i < kMaxPictures; ++i) {
        same += "{\\pict\\wmetafile8\\picwgoal15360\\pichgoal15360 00}";
        sizes += "{\\pict\\wmetafile8\\picwgoal15360\\pichgoal" + QByteArray::number(15000 - 12 * i) + " 0" +
                 QByteArray::number(i % 10) + "}";
    }
    same += "}";
    sizes += "}";

    QTextDocument doc;
    ASSERT_NO_THROW(readRtf(same, doc));
    const auto formats = images(doc);
    ASSERT_EQ(formats.size(), kMaxPictures);
    EXPECT_EQ(resourceNames(formats).size(), 1);
    EXPECT_EQ(formats.last().width(), 1024);

    QTextDocument varied;
    ASSERT_NO_THROW(readRtf(sizes, varied));
    const auto variedFormats = images(varied);
    ASSERT_EQ(variedFormats.size(), kMaxPictures);
    EXPECT_LE(pixelsOf(varied), kMaxPixels);
    EXPECT_EQ(variedFormats.last().height(), qRound((15000 - 12 * (kMaxPictures - 1)) / 15.0));
    EXPECT_EQ(variedFormats.last().property(KeptGroupProperty).toByteArray(),
              "{\\pict\\wmetafile8\\picwgoal15360\\pichgoal3012 09}");
    // Written back unchanged.
    EXPECT_TRUE(writeRtf(varied).contains("\\pichgoal3012 09}"));
}

// A picture whose few bytes declare an image beyond the budget is not decoded but kept as it came;
// pictures within the budget are shown until it is spent.
TEST(Rtf, PicturesBeyondThePixelBudgetAreKept) {
    QImage huge(6000, 6000, QImage::Format_Mono); // 36 M pixels, a few kB as PNG
    huge.fill(0);
    QImage large(4500, 4500, QImage::Format_Mono); // 20 M pixels: room for one
    large.fill(1);
    const QByteArray rtf =
        "{\\rtf1 " + pictureGroup(huge, {}) + pictureGroup(large, {}) + pictureGroup(large, {}) + "}";
    QTextDocument doc;
    ASSERT_NO_THROW(readRtf(rtf, doc));
    const auto formats = images(doc);
    ASSERT_EQ(formats.size(), 3);
    EXPECT_TRUE(formats[0].hasProperty(KeptGroupProperty));
    EXPECT_FALSE(formats[1].hasProperty(KeptGroupProperty));
    EXPECT_TRUE(formats[2].hasProperty(KeptGroupProperty)) << "the first large one spent the budget";
    EXPECT_LE(pixelsOf(doc), kMaxPixels);
}

// Goals and scales multiply: their product overflowed an int (undefined, shown by the sanitizers).
TEST(Rtf, HugeGoalsAndScalesAreClamped) {
    QImage small(4, 3, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QByteArray rtf =
        "{\\rtf1 " +
        pictureGroup(small,
                     "\\picwgoal2147483647\\pichgoal2147483647\\picscalex2147483647\\picscaley2000000") +
        pictureGroup(small, "\\picscalex-5\\picscaley2147483647") + "}";
    QTextDocument doc;
    ASSERT_NO_THROW(readRtf(rtf, doc));
    const auto formats = images(doc);
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(QSizeF(formats[0].width(), formats[0].height()), QSizeF(4000, 4000));
    EXPECT_EQ(QSizeF(formats[1].width(), formats[1].height()), QSizeF(4, 4000));
}

// Text before a kept destination in the same group is text, and only text: the kept group starts at
// the destination, so reading and writing again neither doubles nor loses it.
TEST(Rtf, TextBeforeAKeptDestinationIsWrittenOnce) {
    const QByteArray rows[] = {
        "{\\rtf1{x\\object}}",
        "{\\rtf1{x\\shp{\\*\\shpinst y}}}",
        "{\\rtf1{x\\pict\\wmetafile8 00}}",
        "{\\rtf1{x\\*\\object\\objemb z}}",
        "{\\rtf1{\\b x\\object}}",
    };
    for (const QByteArray& rtf : rows) {
        SCOPED_TRACE(rtf.constData());
        EXPECT_EQ(plainText(rtf), QStringLiteral("x"));
        QTextDocument doc;
        readRtf(rtf, doc);
        const QByteArray once = writeRtf(doc);
        EXPECT_EQ(plainText(once), QStringLiteral("x")) << once.constData();
        QTextDocument again;
        readRtf(once, again);
        EXPECT_EQ(writeRtf(again), once);
        ASSERT_EQ(images(again).size(), 1);
        EXPECT_FALSE(images(again)[0].property(KeptGroupProperty).toByteArray().contains('x'));
    }
}

namespace {

// A text of `count` paragraphs of `text` each, as a catalogue may hold it.
QByteArray paragraphs(const QByteArray& text, qsizetype count) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\n\\pard ";
    rtf.reserve(rtf.size() + count * (text.size() + 12));
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            rtf += "\\par\n\\pard ";
        rtf += text;
    }
    return rtf + "}";
}

} // namespace

// A bounded reading lays into the document no more than the bounds let it, whatever the text holds,
// and says when it cut; a text within them reads as the whole reading reads it.
TEST(Rtf, ABoundedReadingHoldsNoMoreThanItsBounds) {
    const ShownBounds bounds{1000, 10, 300};
    const struct {
        const char* what;
        QByteArray rtf;
        bool cut;
        QString shown; // the plain text of the document
    } rows[] = {
        {"within the bounds", paragraphs("a b", 3), false, QStringLiteral("a b\na b\na b")},
        {"too many paragraphs", paragraphs("x", 100000), true, QStringLiteral("x\n").repeated(9) + "x"},
        {"one long paragraph", paragraphs(QByteArray(5000, 'y'), 1), true,
         (QString(300, QLatin1Char('y')) + "\n").repeated(3) + QString(100, QLatin1Char('y'))},
        {"line breaks in one paragraph", paragraphs(QByteArray("z\\line ").repeated(2000), 1), true,
         (QStringLiteral("z\n").repeated(150) + "\n").repeated(3) + QStringLiteral("z\n").repeated(50)},
        {"escaped letters past the characters", paragraphs(QByteArray("\\'e6").repeated(200), 20), true,
         (QString(200, QChar(0x0436)) + "\n").repeated(5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTextDocument doc;
        EXPECT_EQ(readRtf(row.rtf, doc, bounds), row.cut);
        EXPECT_LE(doc.blockCount(), bounds.paragraphs);
        EXPECT_LE(doc.characterCount(), bounds.chars + bounds.paragraphs);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            EXPECT_LE(b.length() - 1, bounds.longestParagraph);
        bool cut = !row.cut;
        const QString plain = plainText(row.rtf, bounds, &cut);
        EXPECT_EQ(cut, row.cut);
        EXPECT_EQ(plain.left(200).toStdString(), row.shown.left(200).toStdString());
        EXPECT_EQ(plain.size(), row.shown.size());
        if (!row.cut)
            EXPECT_EQ(plain, plainText(row.rtf));
    }
    // Broken text is refused as the whole reading refuses it.
    QTextDocument doc;
    EXPECT_THROW(readRtf("{\\rtf1 abc", doc, bounds), RtfError);
}
