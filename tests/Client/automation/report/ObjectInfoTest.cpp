// The object report over the catalogue fixture: the ObjectInfo XML of every kind and section set
// against golden texts, the stylesheet's page read back as XHTML, and what the page shows for texts
// with markup.
#include "ReportScene.h"

#include "Client/automation/ObjectInfo.h"
#include "Client/automation/UHtmlReport.h"
#include "Client/core/XSLTransform.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using reporttest::ReportScene;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The XML without its declaration, the ids of the objects blanked (they depend on the store).
QString Normalized(const QString& xml) {
    QString text = xml;
    text.replace(QRegularExpression(QStringLiteral("<ID>-?\\d+</ID>")), QStringLiteral("<ID>#</ID>"));
    return text;
}

const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

class ObjectInfo : public ::testing::Test {
protected:
    ReportScene s;
    QString Xml(osys::Object* o, TReportSections sections, const QString& picture = {}, osys::Object* parent = nullptr) {
        const QString xml = BuildObjectInfoXML(o, parent, QStringLiteral("Отчет"), picture, sections);
        EXPECT_TRUE(xml.startsWith(Declaration + QStringLiteral("<ObjectInfo"))) << str(xml.left(80));
        return Normalized(xml.mid(Declaration.size()));
    }
};

} // namespace

TEST_F(ObjectInfo, GoldenDocumentsPerKindAndSections) {
    struct Case {
        const char* label;
        std::function<osys::Object*()> object;
        TReportSections sections;
        QString picture;
        const char* golden;
    };
    const Case cases[] = {
#include "ObjectInfoGolden.inc"
    };
    const bool print = qEnvironmentVariableIsSet("VD_PRINT_GOLDEN");
    for (const Case& c : cases) {
        const QString actual = Xml(c.object(), c.sections, c.picture);
        if (print)
            printf("=== %s\n%s\n", c.label, actual.toUtf8().constData());
        EXPECT_EQ(str(actual), std::string(c.golden)) << c.label;
    }
}

TEST_F(ObjectInfo, APairIsReportedAsWhatItsTreeParentIsNot) {
    const QString byMaterial = Xml(s.pair, rsName, {}, s.material);
    EXPECT_TRUE(byMaterial.contains(QStringLiteral("<ClassName>Sortament</ClassName>"))) << str(byMaterial);
    const QString bySortament = Xml(s.pair, rsName, {}, s.sortament);
    EXPECT_TRUE(bySortament.contains(QStringLiteral("<ClassName>Material</ClassName>"))) << str(bySortament);
    // Without a parent, and for kinds the report has no builder for, there is no text.
    EXPECT_EQ(BuildObjectInfoXML(s.pair, nullptr, {}, {}, AllReportSections), QString());
    EXPECT_EQ(BuildObjectInfoXML(s.catalogue.make<TContext>(), nullptr, {}, {}, AllReportSections), QString());
    EXPECT_EQ(BuildObjectInfoXML(nullptr, nullptr, {}, {}, AllReportSections), QString());
}

TEST_F(ObjectInfo, TextsWithMarkupStayAsWritten) {
    const QString name = QStringLiteral("Сталь <b>20</b> & ]]> \"X\"");
    s.material->SetName(name);
    const QString xml = BuildObjectInfoXML(s.material, nullptr, name, {}, AllReportSections);
    TXMLElement back = XMLNodeFromText(xml.mid(Declaration.size()));
    EXPECT_EQ(GetXMLNodeText(back.SelectNodes(QStringLiteral("Name"))[0]), name);
    EXPECT_EQ(GetXMLNodeText(back.SelectNodes(QStringLiteral("DisplayHeader"))[0]), name);
    // On the page the name is text, not markup.
    const TXMLDocumentPtr page = LoadXMLDocument(QString::fromUtf8(
        TransformXML(back.Document(), LoadObjectInfoStylesheet().get())));
    const QString title = GetXMLNodeText(SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()),
                                                        QStringLiteral("//*[local-name()='title']"))[0]);
    EXPECT_EQ(title, QStringLiteral("Сведения об объекте \"%1\"").arg(name));
    EXPECT_TRUE(SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()), QStringLiteral("//*[local-name()='b']")).isEmpty());
}
