/*
 * Exercises reading, editing and writing XML both through TXMLElement and through free functions
 * that work on raw libxml2 nodes. The tests usually parse a short literal or build a document in
 * memory, change or query it, then compare the serialized text, a value read back or a second
 * parse. The two routes meet on one tree: a change made through the raw node shows in the element
 * that holds it. Raw node pointers belong to their document, so that document has to stay alive
 * while they are used. Refused input arrives as EXMLError.
 */
#include "Client/base/XMLElement.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(XMLElement, CreateFromXMLSkipsAnythingBeforeTheFirstTag) {
    // The three prefixes are a byte order mark, stray text with a line break, and nothing at all.
    // Each must give the same root.
    for (const QString& prefix : {QString(QChar(0xFEFF)), QString("garbage\n "), QString()}) {
        TXMLElement e = TXMLElement::CreateFromXML(prefix + "<root a=\"1\"><child/></root>");
        ASSERT_NE(e.Node(), nullptr);
        // GetXML returns the element alone: no prefix and no XML declaration is added.
        EXPECT_EQ(e.GetXML(), "<root a=\"1\"><child/></root>");
    }
    // The text is already decoded: a declared single-byte encoding does not apply to it.
    TXMLElement e =
        TXMLElement::CreateFromXML("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>Сталь</r>");
    EXPECT_EQ(e.GetText(), "Сталь");
}

TEST(XMLElement, MalformedTextRaisesAClearErrorAndKeepsNoNode) {
    // Starting from a loaded element makes the null check below meaningful: a failed load must
    // drop the old node, not leave it in place.
    TXMLElement e = TXMLElement::CreateFromXML("<a/>");
    try {
        // The mismatch is found on the second line, where b is still open when a is closed, hence
        // the line number expected in the message.
        e.LoadXML("<a>\n<b></a>");
        FAIL() << "no error";
    } catch (const EXMLError& err) {
        EXPECT_TRUE(err.Text().startsWith("Ошибка в XML (строка 2)")) << err.Text().toStdString();
    }
    EXPECT_EQ(e.Node(), nullptr);
    // With no node, GetXML gives an empty string while GetText throws, so callers cannot treat the
    // two alike.
    EXPECT_EQ(e.GetXML(), "");
    EXPECT_THROW(e.GetText(), EXMLError);
    // With no tag to skip forward to, the text is refused instead of giving an empty element.
    EXPECT_THROW(TXMLElement::CreateFromXML("no markup at all"), EXMLError);
}

TEST(XMLElement, AttributesReadWriteAndDefaults) {
    TXMLElement e = TXMLElement::CreateFromXML("<r flag=\"true\" n=\"12\" x=\"abc\"/>");
    EXPECT_TRUE(e.ReadBool("flag"));
    EXPECT_EQ(e.ReadInt("n"), 12);
    // A value that is not a number reads as 0 here; the free function tested below returns the
    // caller's default instead.
    EXPECT_EQ(e.ReadInt("x"), 0);
    // Only the exact lowercase word counts as true. Other spellings, 1 and the empty string read
    // as false and raise no error.
    for (const char* text : {"True", "TRUE", "1", "yes", ""}) {
        e.WriteAttribute("b", text);
        EXPECT_FALSE(e.ReadBool("b")) << text;
    }
    // Reading a missing attribute adds it, empty.
    EXPECT_FALSE(e.HasAttribute("missing"));
    EXPECT_EQ(e.ReadAttribute("missing"), "");
    EXPECT_TRUE(e.HasAttribute("missing"));
    e.WriteBool("w", false);
    e.WriteInt("i", -7);
    e.WriteAttribute("q", "a\"b<c&");
    EXPECT_EQ(GetXMLAttribute(e.Node(), "w"), "false");
    EXPECT_EQ(GetXMLAttributeInt(e.Node(), "i", 5), -7);
    // The quote, less-than sign and ampersand come back as written, so callers pass plain text and
    // never escape it themselves.
    EXPECT_EQ(GetXMLAttribute(e.Node(), "q"), "a\"b<c&");

    // The defaults work differently for the two types. An integer falls back when the attribute is
    // absent or not a number: x holds abc, so 9 comes back. A boolean falls back only when the
    // attribute is absent: x is present but is not true, so the result is false although the
    // default is true.
    struct Row {
        const char* name;
        int intDefault;
        int intResult;
        bool boolDefault;
        bool boolResult;
    } rows[] = {
        {"absent", 5, 5, true, true}, {"absent", 5, 5, false, false}, {"x", 9, 9, true, false},
        {"n", 0, 12, true, false},    {"flag", 0, 0, false, true},
    };
    for (const Row& r : rows) {
        // This read must not add the absent attribute, unlike ReadAttribute: if it did, the
        // boolean read on the next line would find an empty value and return false instead of the
        // default true in the first row.
        EXPECT_EQ(GetXMLAttributeInt(e.Node(), r.name, r.intDefault), r.intResult) << r.name;
        EXPECT_EQ(GetXMLAttributeBool(e.Node(), r.name, r.boolDefault), r.boolResult) << r.name;
    }
    // A null node counts as having no attributes, so the default is returned and nothing throws.
    EXPECT_FALSE(HasXMLAttribute(nullptr, "n"));
    EXPECT_EQ(GetXMLAttribute(nullptr, "n", "d"), "d");
    RemoveXMLAttribute(e.Node(), "n");
    EXPECT_FALSE(e.HasAttribute("n"));
}

TEST(XMLElement, TextNeedingCDATAIsARealCDATASectionAndReadsBackUnchanged) {
    TXMLElement e = TXMLElement::CreateFromXML("<r/>");
    // A CDATA section cannot contain its own end marker, so the second and third texts only
    // survive if the marker is divided between sections or written another way. The third has two
    // markers in a row, and the last checks that empty text stays empty.
    const QString texts[] = {"a < b && c > d", "tricky ]]> end", "]]>]]>", "plain text", ""};
    for (const QString& text : texts) {
        e.SetText(text);
        EXPECT_EQ(e.GetText(), text);
        // And after a round trip through the document's text.
        TXMLElement copy = TXMLElement::CreateFromXML(e.GetXML());
        EXPECT_EQ(copy.GetText(), text) << e.GetXML().toStdString();
    }
    SetXMLNodeText(e.Node(), "x<y");
    EXPECT_EQ(e.GetXML(), "<r><![CDATA[x<y]]></r>");
    ASSERT_NE(e.Node()->children, nullptr);
    EXPECT_EQ(e.Node()->children->type, XML_CDATA_SECTION_NODE);
    SetXMLNodeText(e.Node(), "plain");
    // The new text replaces the earlier section instead of following it, and text without markup
    // characters gets no section.
    EXPECT_EQ(e.GetXML(), "<r>plain</r>");
    // Entity-like text is text, not markup.
    SetXMLNodeText(e.Node(), "&amp;");
    // Five characters go in and five come out; a result of a single ampersand would mean the text
    // had been parsed as markup.
    EXPECT_EQ(e.GetText(), "&amp;");
}

TEST(XMLElement, TextHelpers) {
    // A root name yields a complete document with an empty root element; without a name only the
    // declaration is returned, ready for markup to follow.
    EXPECT_EQ(XMLHeaderText("settings"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings/>");
    EXPECT_EQ(XMLHeaderText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(WrapCDATA("a&b"), "<![CDATA[a&b]]>");
    EXPECT_EQ(WrapCDATA("ab"), "ab");
    // A wrapped text parses back to itself even when it holds the section's end marker.
    TXMLElement e = TXMLElement::CreateFromXML("<r>" + WrapCDATA("x]]>y<") + "</r>");
    EXPECT_EQ(e.GetText(), "x]]>y<");
    EXPECT_EQ(XMLBoolStr(true), "true");
    EXPECT_FALSE(XMLStrToBool("TRUE"));
}

TEST(XMLElement, ElementsAndXPath) {
    TXMLDocumentPtr doc = CreateDOMDocument();
    xmlNodePtr root = nullptr, second = nullptr, first = nullptr, none = nullptr;
    // The cast works because a libxml2 document starts with the same common fields as a node,
    // which lets the document act as the parent of the root element.
    AppendXMLElement(reinterpret_cast<xmlNodePtr>(doc.get()), "Favorites", nullptr, root);
    ASSERT_NE(root, nullptr);
    AppendXMLElement(reinterpret_cast<xmlNodePtr>(doc.get()), "Second", nullptr, none);
    EXPECT_EQ(none, nullptr); // a document holds one element
    AppendXMLTextElement(root, "Object", "b", second);
    // The last argument names the sibling to insert before, so this element, though added later,
    // comes first in the serialized text.
    AppendXMLTextElement(root, "Object", "a & b", first, second);
    EXPECT_EQ(XMLDocumentText(doc.get()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Favorites><Object><![CDATA[a & "
              "b]]></Object><Object>b</Object></Favorites>");
    xmlNodePtr found = nullptr;
    GetOrAddXMLElement(root, "Object", found);
    // With several elements of that name, the first in document order is returned and nothing is
    // added.
    EXPECT_EQ(found, first);
    GetOrAddXMLElement(root, "Name", found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, root);
    // The predicate compares the element's text, so only the element holding b matches.
    EXPECT_EQ(SelectXMLNodes(root, "Object[.='b']"), QList<xmlNodePtr>{second});
    EXPECT_EQ(SelectXMLNodes(reinterpret_cast<xmlNodePtr>(doc.get()), "//Object").size(), 2);
    // A broken expression and a null context node both raise, so an empty list can only mean that
    // nothing matched.
    EXPECT_THROW(SelectXMLNodes(root, "Object[@"), EXMLError);
    EXPECT_THROW(SelectXMLNodes(nullptr, "x"), EXMLError);
    AppendXMLElement(first->children, "x", nullptr, none); // under a text node: nothing
    EXPECT_EQ(none, nullptr);
}

// Text in attributes and elements is written as UTF-8 characters, in a document made in memory and
// in one read from a file of another encoding alike; markup characters stay references.
TEST(XMLElement, TextIsWrittenAsCharactersNotReferences) {
    TXMLDocumentPtr doc = CreateDOMDocument();
    xmlNodePtr root = nullptr, item = nullptr;
    AppendXMLElement(reinterpret_cast<xmlNodePtr>(doc.get()), "Properties", nullptr, root);
    AppendXMLTextElement(root, "Name", "Сталь 20", item);
    SetXMLAttribute(item, "PropName", "Масса <\"м\">");
    const QString expected = "<Name PropName=\"Масса &lt;&quot;м&quot;&gt;\">Сталь 20</Name>";
    EXPECT_EQ(XMLDocumentText(doc.get()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Properties>" + expected + "</Properties>");
    EXPECT_EQ(XMLNodeMarkup(doc.get(), item), expected);
    // The document keeps what it named: none.
    EXPECT_EQ(doc->encoding, nullptr);

    TXMLElement read = TXMLElement::CreateFromXML("<r a=\"Длина\">Сталь</r>");
    EXPECT_EQ(read.GetXML(), "<r a=\"Длина\">Сталь</r>");
}

TEST(XMLElement, FilesHonourTheirEncodingAndNeverLoadExternalEntities) {
    QTemporaryDir dir;
    const QString secret = dir.path() + "/secret.txt";
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET-CONTENT");
    }
    const QString file = dir.path() + "/a.xml";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The Cyrillic word is given as raw windows-1251 bytes because the file must really be in
        // the encoding it declares. The entity e points at the other file written above.
        f.write(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" +
            secret.toUtf8() + "\">]>\n<r>\xd1\xf2\xe0\xeb\xfc&e;</r>");
    }
    TXMLElement e;
    e.LoadFromFile(file);
    // Exact equality shows two things: the bytes were decoded by the declared encoding, and the
    // reference to e contributed nothing to the text.
    EXPECT_EQ(e.GetText(), "Сталь");

    const QString saved = dir.path() + "/out.xml";
    ASSERT_TRUE(SaveXMLDocument(e.Document(), saved));
    TXMLElement back;
    back.LoadFromFile(saved);
    EXPECT_EQ(back.GetText(), "Сталь");
    EXPECT_THROW(back.LoadFromFile(dir.path() + "/missing.xml"), EXMLError);
}

// The checked reader of outside XML: each cap and the document type refused with a clear error, from
// a text and from a file; a document within the caps reads as the plain reader reads it.
TEST(XMLElement, CheckedReaderRefusesWhatPassesItsCaps) {
    // In order: at most 200 bytes, 3 levels of nesting and 5 elements, as the expected messages
    // below repeat.
    const TXMLReadLimits limits{200, 3, 5};
    struct Row {
        const char* name;
        QByteArray text;
        const char* error; // start of the message; null: accepted
    };
    // Each refused row is meant to trip one rule only. The depth row has 4 levels but just 4
    // elements; the elements row has 6 elements on 2 levels; the size row is a single element of
    // 257 bytes. The first row sits exactly on the depth cap with 3 levels and must still be
    // accepted.
    const Row rows[] = {
        {"within", "<a><b><c>Сталь</c></b><b/></a>", nullptr},
        {"size", "<a>" + QByteArray(250, 'x') + "</a>",
         "XML-документ больше допустимого размера (200 байт)."},
        {"depth", "<a><b><c><d/></c></b></a>", "Вложенность элементов XML-документа больше 3."},
        {"elements", "<a><b/><b/><b/><b/><b/></a>", "В XML-документе больше 5 элементов."},
        {"entities", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;\">]><a>&y;</a>",
         "XML-документ с объявлением типа документа (DOCTYPE) не принимается."},
        {"external", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
         "XML-документ с объявлением типа документа (DOCTYPE) не принимается."},
        {"malformed", "<a><b></a>", "Ошибка в XML"},
    };
    QTemporaryDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QString::fromUtf8(r.name) + ".xml");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.text);
        // Closing flushes the content to disk before the loader opens the same path.
        f.close();
        // Runs either loader against the row's expectation, so the text and file readers are held
        // to the same messages.
        const auto check = [&](auto&& load) {
            try {
                TXMLDocumentPtr doc = load();
                EXPECT_EQ(r.error, nullptr);
                EXPECT_NE(doc, nullptr);
            } catch (const EXMLError& e) {
                // An error on an accepted row ends the lambda here, before the null message is
                // used as a prefix.
                ASSERT_NE(r.error, nullptr) << e.Text().toStdString();
                EXPECT_TRUE(e.Text().startsWith(QString::fromUtf8(r.error))) << e.Text().toStdString();
            }
        };
        check([&] { return LoadXMLDocument(QString::fromUtf8(r.text), limits); });
        check([&] { return LoadXMLDocumentFromFile(path, limits); });
    }
    // The one-argument reader of the program's own files keeps its ways.
    EXPECT_NO_THROW(LoadXMLDocument("<a><b><c><d/></c></b></a>"));
}
