// What both reports of the program stand on: the DOM helpers, the XSL transform with every outside
// access refused, and the private reports folder.
#include "Client/base/ReportsFolder.h"
#include "Client/base/XMLElement.h"
#include "Client/base/XSLTransform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link is described by itself and not by its target. Only the permission bits are
// kept, and -1 cannot be mistaken for a mode.
int ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Wraps templates into a complete stylesheet. The exsl prefix is declared as an extension so that
// exsl:document is treated as an instruction and not copied as plain output. Without the XML
// declaration, results can be compared as bare elements.
QString Stylesheet(const QString& body) {
    return QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
                          " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                          "<xsl:output method=\"xml\" encoding=\"UTF-8\" omit-xml-declaration=\"yes\"/>%1"
                          "</xsl:stylesheet>")
        .arg(body);
}

// The reports folder of the test's own home: cleared before and after each case.
class ReportsFolderTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        const QString folder = ReportsFolder();
        // ReportsFolder returns an empty path when it refuses the folder. QDir takes an empty path
        // for the working directory, so without this check removeRecursively would delete that
        // instead.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
};

TEST(DOMHelpers, ElementTextCarriesEveryNamedAttributeAndNoText) {
    struct Case {
        const char* label;
        QStringList names, values;
        const char* expected;
    };
    // The list of names decides what is written: a name without a value gets an empty one, and an
    // empty name drops its value too, so "1" disappears while B keeps "2".
    const Case cases[] = {
        {"span", {"ROWSPAN"}, {"2"}, "<th ROWSPAN=\"2\"/>"},
        {"no attributes", {}, {}, "<th/>"},
        {"values shorter than names", {"A", "B"}, {"1"}, "<th A=\"1\" B=\"\"/>"},
        {"empty names are skipped", {"", "B"}, {"1", "2"}, "<th B=\"2\"/>"},
        {"markup in a value", {"A"}, {"<&\""}, "<th A=\"&lt;&amp;&quot;\"/>"},
    };
    for (const Case& c : cases) {
        const QString text = XMLElementText(QStringLiteral("th"), c.names, c.values);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.label;
        // Parsing the result again proves that it is well-formed, including the value made of
        // markup characters.
        TXMLElement back = XMLNodeFromText(text);
        ASSERT_NE(back.Node(), nullptr) << c.label;
        EXPECT_EQ(back.GetText(), QString()) << c.label;
    }
    // A space cannot be part of an XML name, so the call throws instead of producing broken
    // markup.
    EXPECT_THROW(XMLElementText(QStringLiteral("a b")), EXMLError);
}

TEST(DOMHelpers, NodeFromTextAndTheAppendHelpers) {
    // Empty text gives a holder without a node, while text that is present but malformed throws.
    // Callers have to handle the two differently.
    EXPECT_EQ(XMLNodeFromText(QString()).Node(), nullptr);
    EXPECT_THROW(XMLNodeFromText(QStringLiteral("<a>")), EXMLError);

    TXMLElement root = XMLNodeFromText(XMLElementText(QStringLiteral("ObjectInfo")));
    ASSERT_NE(root.Node(), nullptr);
    // The returned pointers are nodes inside root's tree; they belong to its document and are not
    // freed separately.
    xmlNodePtr first = XMLAppendElement(QStringLiteral("Empty"), root.Node());
    xmlNodePtr named =
        XMLAppendTextElement(QStringLiteral("Name"), root.Node(), QStringLiteral("Сталь <20> & ]]> \"x\""));
    XMLAppendTextElement(QStringLiteral("Blank"), root.Node(), QString());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(first->parent, root.Node());
    // Appended in order, as last children; a text with markup reads back as written.
    TXMLElement back = XMLNodeFromText(root.GetXML());
    // The pattern * selects child elements only, so text nodes between them would not disturb the
    // count.
    const QList<xmlNodePtr> children = back.SelectNodes(QStringLiteral("*"));
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(children[0]->name)), "Empty");
    EXPECT_EQ(GetXMLNodeText(children[1]), "Сталь <20> & ]]> \"x\"");
    EXPECT_EQ(GetXMLNodeText(children[2]), "");
    // Without a parent nothing is made.
    EXPECT_EQ(XMLAppendElement(QStringLiteral("X"), nullptr), nullptr);
    EXPECT_EQ(XMLAppendTextElement(QStringLiteral("X"), nullptr, QStringLiteral("v")), nullptr);
}

TEST(XSLTransform, AppliesTheStylesheetAndEscapesTheData) {
    const TXMLDocumentPtr style = LoadXMLDocument(
        Stylesheet("<xsl:template match=\"/r\"><p><xsl:value-of select=\"n\"/></p></xsl:template>"));
    TXMLElement data = XMLNodeFromText(XMLElementText(QStringLiteral("r")));
    // The value holds a tag opener, an ampersand and the sequence that closes a CDATA section,
    // each of which would damage the XML if inserted unescaped.
    XMLAppendTextElement(QStringLiteral("n"), data.Node(), QStringLiteral("a<b & ]]> c"));
    const QByteArray out = TransformXML(data.Document(), style.get());
    // The stylesheet reads the plain value, and escaping happens again on output. A possible line
    // break at the end is trimmed before comparing.
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), "<p>a&lt;b &amp; ]]&gt; c</p>");
}

TEST(XSLTransform, RefusesEveryOutsideAccess) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret.xml"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file really exists and holds a recognisable word, so a read that got through would
        // be visible in the output.
        f.write("<secret>password</secret>");
    }
    const QString written = dir.filePath(QStringLiteral("planted.txt"));
    const QString url = QUrl::fromLocalFile(secret).toString();
    struct Case {
        const char* label;
        QString body;
    };
    // The writing cases also emit an ok element. A transform that merely skipped the write and
    // carried on would therefore return normally and be reported as a failure.
    const Case cases[] = {
        {"exsl:document writes a file",
         QStringLiteral(
             "<xsl:template match=\"/\"><exsl:document href=\"%1\"><x/></exsl:document><ok/></xsl:template>")
             .arg(written)},
        {"xsl:document writes a file",
         QStringLiteral(
             "<xsl:template match=\"/\"><xsl:document href=\"%1\"><x/></xsl:document><ok/></xsl:template>")
             .arg(written)},
        {"document() reads another file",
         QStringLiteral(
             "<xsl:template match=\"/\"><x><xsl:value-of select=\"document('%1')\"/></x></xsl:template>")
             .arg(url)},
        {"xsl:include reads another file", QStringLiteral("<xsl:include href=\"%1\"/>").arg(url)},
        {"network", QStringLiteral("<xsl:template match=\"/\"><x><xsl:value-of "
                                   "select=\"document('http://127.0.0.1:9/x.xml')\"/></x></xsl:template>")},
    };
    TXMLElement data = XMLNodeFromText(XMLElementText(QStringLiteral("r")));
    for (const Case& c : cases) {
        // Loading stands outside the try block because it only parses the XML. The include is
        // resolved later, inside TransformXML, which is where the refusal must come from.
        const TXMLDocumentPtr style = LoadXMLDocument(Stylesheet(c.body));
        QByteArray out;
        try {
            out = TransformXML(data.Document(), style.get());
            // Recording the failure does not throw, so the checks after the catch still run for
            // this case.
            ADD_FAILURE() << c.label << ": not refused, gave " << out.constData();
        } catch (const EXMLError& e) {
            EXPECT_FALSE(e.Text().isEmpty()) << c.label;
        }
        EXPECT_FALSE(out.contains("password")) << c.label;
        // An exception alone is not enough: the file must not have been created before the
        // transform gave up.
        EXPECT_FALSE(QFile::exists(written)) << c.label;
    }
}

TEST(XSLTransform, MalformedStylesheetAndEndlessRecursionFailCleanly) {
    TXMLElement data = XMLNodeFromText(XMLElementText(QStringLiteral("r")));
    // Well-formed XML that is no stylesheet, so it loads normally and the error arises in
    // TransformXML.
    const TXMLDocumentPtr notXsl = LoadXMLDocument(QStringLiteral("<html/>"));
    EXPECT_THROW(TransformXML(data.Document(), notXsl.get()), EXMLError);
    // Template t calls itself with no end condition. The transform has to stop at some depth and
    // throw EXMLError instead of exhausting the stack.
    const TXMLDocumentPtr endless = LoadXMLDocument(
        Stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"t\"/></xsl:template>"
                   "<xsl:template name=\"t\"><xsl:call-template name=\"t\"/></xsl:template>"));
    EXPECT_THROW(TransformXML(data.Document(), endless.get()), EXMLError);
    // A missing data document is reported through the same exception type.
    EXPECT_THROW(TransformXML(nullptr, endless.get()), EXMLError);
}

TEST_F(ReportsFolderTest, ReportsArePrivateNewFilesAndOnlyTheyAreCleared) {
    const QString folder = ReportsFolder();
    ASSERT_FALSE(folder.isEmpty());
    // The path ends with a slash, so file names can be appended directly, as is done below.
    EXPECT_TRUE(folder.endsWith(QStringLiteral("VodudorudReports/")));
    // In the user's own runtime or cache folder, never the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    EXPECT_TRUE((!runtime.isEmpty() && folder.startsWith(runtime + QLatin1Char('/'))) ||
                folder.startsWith(cache + QLatin1Char('/')))
        << folder.toStdString();
    EXPECT_NE(folder, QDir::tempPath() + QStringLiteral("/VodudorudReports/"));
    EXPECT_EQ(ModeOf(folder), 0700);

    QString error;
    // Both calls pass the same suffix, and the names must still differ so that one report does not
    // overwrite another.
    const QString a = WriteReportFile(QStringLiteral(".html"), "<p>a</p>", &error);
    const QString b = WriteReportFile(QStringLiteral(".html"), "<p>b</p>", &error);
    ASSERT_FALSE(a.isEmpty()) << error.toStdString();
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    // Only the owner may read or write a report, in addition to the 0700 mode of the folder around
    // it.
    EXPECT_EQ(ModeOf(a), 0600);
    EXPECT_TRUE(IsReportFileName(QFileInfo(a).fileName())) << a.toStdString();
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), "<p>a</p>");

    // What the folder holds besides the reports: a link under a report's name, a file of another name.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // The name has the form of a report's, so clearing cannot decide by name alone; it must also
    // notice that the entry is a link.
    const QString link = folder + QStringLiteral("TMPV0123456789ABCDEF0123456789ABCDEF.html");
    ASSERT_TRUE(QFile::link(target, link));
    const QString other = folder + QStringLiteral("notes.txt");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Writing under the link's name neither follows nor replaces it; nothing is left of the attempt.
    EXPECT_EQ(WriteReportFileAs(QFileInfo(link).fileName(), "planted", &error), QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удается сохранить отчет"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // A name with a path in it is refused, which keeps the written file inside the folder.
    EXPECT_EQ(WriteReportFileAs(QStringLiteral("../escape.html"), "x", &error), QString());
    // Removes the two real reports and leaves the link and notes.txt. As the folder is then not
    // empty, it stays.
    ClearReportsFolder();
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(other));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    // The link's target is neither written through nor emptied by the attempts above.
    EXPECT_EQ(victim.readAll(), "keep");

    // Once only reports were left, the folder goes too.
    QFile::remove(link);
    QFile::remove(other);
    // The error argument may be omitted, and a .bmp file counts as a report as well: clearing
    // removes it and then the empty folder.
    WriteReportFile(QStringLiteral(".bmp"), "BM");
    ClearReportsFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ReportsFolderTest, AFolderNotOwnedPrivatelyIsNarrowedOrRefused) {
    const QString folder = ReportsFolder();
    ASSERT_FALSE(folder.isEmpty());
    // The folder still belongs to the user, so wide permissions are corrected to 0700 on the next
    // call and the folder is not rejected.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_EQ(ReportsFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700);

    // A link put in the folder's place is not followed: no report is written through it.
    QTemporaryDir elsewhere;
    QDir(folder).removeRecursively();
    // The final slash has to go, because the link is to be created under the folder's own name.
    const QString bare = folder.chopped(1);
    ASSERT_TRUE(QFile::link(elsewhere.path(), bare));
    // An empty path is the sign of refusal, and WriteReportFile passes it on as an empty file name
    // with an error text.
    EXPECT_EQ(ReportsFolder(), QString());
    QString error;
    EXPECT_EQ(WriteReportFile(QStringLiteral(".html"), "x", &error), QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удается сохранить отчет"))) << error.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    ClearReportsFolder(); // leaves the link and what it points to alone
    EXPECT_TRUE(QFileInfo(bare).isSymLink());
    // Removed by hand: Reset gets an empty path while the link stands and would leave it for the
    // next test. This deletes the link, not its target.
    QFile::remove(bare);
}

} // namespace
