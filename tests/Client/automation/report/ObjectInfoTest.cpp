// The object report over the catalogue fixture: the ObjectInfo XML of every kind and section set
// against golden texts, the stylesheet's page read back as XHTML, and what the page shows for texts
// with markup.
#include "ReportScene.h"

#include "Client/automation/ObjectInfo.h"
#include "Client/automation/UHtmlReport.h"
#include "Client/base/XSLTransform.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using reporttest::ReportScene;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The XML without its declaration, the ids of the objects blanked (they depend on the store).
QString Normalized(const QString& xml) {
    // Works on a copy of the text. The pattern allows a minus sign, so <ID>-15</ID> and <ID>7</ID>
    // both become <ID>#</ID>.
    QString text = xml;
    text.replace(QRegularExpression(QStringLiteral("<ID>-?\\d+</ID>")), QStringLiteral("<ID>#</ID>"));
    return text;
}

// Tests cut this prefix off by its length, so it has to match the start of the built XML character
// for character.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// GoogleTest builds the fixture anew for each test, so a test may change the scene's objects
// without affecting the others.
class ObjectInfo : public ::testing::Test {
protected:
    ReportScene s;
    // The parent comes last here but second in BuildObjectInfoXML, which lets most callers leave
    // it out. A wrong declaration is reported with EXPECT, because ASSERT cannot be used in a
    // function that returns a value; the text is then cut at the same length anyway.
    QString Xml(osys::Object* o, TReportSections sections, const QString& picture = {},
                osys::Object* parent = nullptr) {
        const QString xml = BuildObjectInfoXML(o, parent, QStringLiteral("Отчет"), picture, sections);
        EXPECT_TRUE(xml.startsWith(Declaration + QStringLiteral("<ObjectInfo"))) << str(xml.left(80));
        return Normalized(xml.mid(Declaration.size()));
    }
};

TEST_F(ObjectInfo, GoldenDocumentsPerKindAndSections) {
    struct Case {
        const char* label;
        // A function rather than a pointer, so that a case's object is fetched, or prepared, when
        // the loop reaches it and not while the table is built.
        std::function<osys::Object*()> object;
        TReportSections sections;
        QString picture;
        const char* golden;
    };
    // The included text lands inside the braces, so it may hold nothing but initialisers in the
    // order of the fields above: label, object, sections, picture, golden.
    const Case cases[] = {
#include "ObjectInfoGolden.inc"
    };
    // Setting the variable is enough, even to an empty value. The comparison still runs, so the
    // test can print the new texts and fail in the same run.
    const bool print = qEnvironmentVariableIsSet("VD_PRINT_GOLDEN");
    for (const Case& c : cases) {
        const QString actual = Xml(c.object(), c.sections, c.picture);
        if (print)
            printf("=== %s\n%s\n", c.label, actual.toUtf8().constData());
        // Both sides are compared as UTF-8 bytes, after the declaration has been removed and the
        // ids blanked; a golden text has to be written in that form.
        EXPECT_EQ(str(actual), std::string(c.golden)) << c.label;
    }
}

TEST_F(ObjectInfo, APairIsReportedAsWhatItsTreeParentIsNot) {
    // The pair links a material and a sortament. Seen under the material it is described as the
    // sortament, and under the sortament as the material.
    const QString byMaterial = Xml(s.pair, rsName, {}, s.material);
    EXPECT_TRUE(byMaterial.contains(QStringLiteral("<ClassName>Sortament</ClassName>"))) << str(byMaterial);
    const QString bySortament = Xml(s.pair, rsName, {}, s.sortament);
    EXPECT_TRUE(bySortament.contains(QStringLiteral("<ClassName>Material</ClassName>"))) << str(bySortament);
    // Without a parent, and for kinds the report has no builder for, there is no text.
    EXPECT_EQ(BuildObjectInfoXML(s.pair, nullptr, {}, {}, AllReportSections), QString());
    // A null and an empty QString compare equal, so these checks ask for no text and do not tell
    // the two apart.
    EXPECT_EQ(BuildObjectInfoXML(s.catalogue.make<TContext>(), nullptr, {}, {}, AllReportSections),
              QString());
    EXPECT_EQ(BuildObjectInfoXML(nullptr, nullptr, {}, {}, AllReportSections), QString());
}

TEST_F(ObjectInfo, TextsWithMarkupStayAsWritten) {
    // Each piece would do harm if written raw: the tag would become an element, the ampersand
    // would start an entity, and ]]> would close a CDATA section early.
    const QString name = QStringLiteral("Сталь <b>20</b> & ]]> \"X\"");
    s.material->SetName(name);
    const QString xml = BuildObjectInfoXML(s.material, nullptr, name, {}, AllReportSections);
    // The same string was passed as the object's name and as the header, so both places where it
    // enters the XML are checked below.
    TXMLElement back = XMLNodeFromText(xml.mid(Declaration.size()));
    EXPECT_EQ(GetXMLNodeText(back.SelectNodes(QStringLiteral("Name"))[0]), name);
    EXPECT_EQ(GetXMLNodeText(back.SelectNodes(QStringLiteral("DisplayHeader"))[0]), name);
    // On the page the name is text, not markup.
    const TXMLDocumentPtr page =
        LoadXMLDocument(QString::fromUtf8(TransformXML(back.Document(), LoadObjectInfoStylesheet().get())));
    // XHTML elements live in a namespace, where a plain //title would match nothing in XPath 1.0;
    // local-name() compares the name without the namespace.
    const QString title = GetXMLNodeText(SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()),
                                                        QStringLiteral("//*[local-name()='title']"))[0]);
    EXPECT_EQ(title, QStringLiteral("Сведения об объекте \"%1\"").arg(name));
    // The search covers the whole page, so it also relies on the stylesheet writing no b elements
    // of its own.
    EXPECT_TRUE(
        SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()), QStringLiteral("//*[local-name()='b']"))
            .isEmpty());
}

// The stylesheet's page for a report, read back as XHTML.
class ObjectInfoPage : public ObjectInfo {
protected:
    // Has to run before Texts, Cell or Widths, which read the page it leaves behind; each call
    // replaces the previous page. No parent is passed, so a pair, which gives no text without one,
    // cannot be rendered this way.
    void Render(osys::Object* o, TReportSections sections = AllReportSections) {
        const QString xml = BuildObjectInfoXML(o, nullptr, QStringLiteral("Отчет"), {}, sections);
        const TXMLDocumentPtr data = LoadXMLDocument(xml);
        const QByteArray html = TransformXML(data.get(), LoadObjectInfoStylesheet().get());
        EXPECT_TRUE(html.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\""))
            << html.left(120).constData();
        EXPECT_FALSE(html.contains("<?xml"));
        // Loading the page with the XML parser also requires the HTML to be well formed.
        page = LoadXMLDocument(QString::fromUtf8(html));
    }
    QStringList Texts(const QString& xpath) const {
        QStringList out;
        // Works for attribute nodes as well as elements, which Widths relies on. Empty cells stay
        // in the list as empty strings, so positions still match the columns.
        for (xmlNodePtr n : SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()), xpath))
            out << GetXMLNodeText(n).trimmed();
        return out;
    }
    // The value cell of the row with that caption.
    QString Cell(const QString& caption) const {
        // The caption is put between single quotes in the XPath, so it must not contain an
        // apostrophe. The sibling step takes the first element after the caption cell.
        const QStringList found = Texts(
            QStringLiteral("//*[@class='LeftHeader' and normalize-space()='%1']/following-sibling::*[1]")
                .arg(caption));
        // The marker keeps a missing row distinct from a row whose value is empty.
        return found.isEmpty() ? QStringLiteral("<no row>") : found[0];
    }
    // Gives an empty list both when the row is absent and when its cell holds no table columns.
    QStringList Widths(const QString& caption) const {
        return Texts(
            QStringLiteral("//*[@class='LeftHeader' and "
                           "normalize-space()='%1']/following-sibling::*[1]//*[local-name()='col']/@width")
                .arg(caption));
    }
    TXMLDocumentPtr page;
};

TEST_F(ObjectInfoPage, RowsInOrderOnlyForWhatTheReportHolds) {
    struct Case {
        const char* label;
        std::function<osys::Object*()> object;
        QStringList rows;
    };
    const Case cases[] = {
        {"material",
         [this] { return s.material; },
         {"Класс", "Входит в группу", "Наименование", "Документ", "Описание", "Заменители", "Код",
          "Применямость", "Свойства", "Компоненты"}},
        {"sortament",
         [this] { return s.sortament; },
         {"Класс", "Входит в группу", "Наименование", "Документ", "Форма", "Обработка", "Описание",
          "Типоразмеры", "Изготавливается из...", "Свойства"}},
        {"document",
         [this] { return s.standard; },
         {"Класс", "Обозначение", "Наименование", "Описание", "Местоположение", "Документ на ...",
          "Материалы", "Сортаменты", "Экземпляры сортамента", "Свойства"}},
        {"instance",
         [this] { return s.instance; },
         {"Класс", "Обозначение", "Код", "Статус", "Документ на ТУ", "Материал", "Сортамент", "Форма",
          "Обработка", "Типоразмер", "Описание", "Свойства"}},
        {"property value",
         [this] { return s.ownValue; },
         {"Класс", "Наименование", "Значение", "Контекст", "Описание", "Свойства"}},
        {"enumeration",
         [this] { return s.coating; },
         {"Класс", "Входит в группу", "Наименование", "Код", "Тип", "Описание", "Значения свойств"}},
        {"set",
         [this] { return s.marks; },
         {"Класс", "Входит в группу", "Наименование", "Код", "Тип", "Описание", "Коды и значения свойств"}},
        {"numeric",
         [this] { return s.density; },
         {"Класс", "Входит в группу", "Наименование", "Код", "Тип", "Описание", "Измеряемая сущность"}},
    };
    for (const Case& c : cases) {
        Render(c.object());
        // Whole lists are compared, so a missing, extra or misplaced row fails the case.
        EXPECT_EQ(Texts("//*[@class='LeftHeader']"), c.rows) << c.label;
        EXPECT_EQ(Texts("//*[@class='TopHeader']"), QStringList{"Отчет"}) << c.label;
    }
}

TEST_F(ObjectInfoPage, StatusApplicabilityAndTables) {
    Render(s.material);
    EXPECT_EQ(Cell("Применямость"), "Да");
    EXPECT_EQ(Cell("Наименование"), "Сталь 20");
    // Each set of widths fills the table: 2 + 24.5 + 24.5 + 12.5 + 36.5 and 40 + 4 × 15 both make
    // 100.
    EXPECT_EQ(Widths("Свойства"), (QStringList{"2%", "24.5%", "24.5%", "12.5%", "36.5%"}));
    EXPECT_EQ(Widths("Компоненты"), (QStringList{"40%", "15%", "15%", "15%", "15%"}));
    // The report's tables are copied as they stand, spans included.
    EXPECT_EQ(Texts("//*[local-name()='th' and @rowspan='2']"), QStringList{"Компонент"});
    // One heading two rows high and two headings two columns wide give 1 + 2 + 2 = 5 columns,
    // matching the five widths above.
    EXPECT_EQ(Texts("//*[local-name()='th' and @colspan='2']"), (QStringList{"Состав", "Рецептура"}));
    // The scene starts with 1, shown above as "Да". The page is a snapshot, so the change shows
    // only after another Render.
    s.material->SetAbility(0);
    Render(s.material);
    EXPECT_EQ(Cell("Применямость"), "Нет");

    Render(s.sortament);
    EXPECT_EQ(Widths("Типоразмеры"), (QStringList{"33.33%", "33.33%", "33.33%"}));
    Render(s.bare, rsTypedSizes);
    EXPECT_EQ(Widths("Типоразмеры"), QStringList());

    const std::pair<int, const char*> statuses[] = {
        {0, "Разрешен к применению"}, {1, "Ограниченно разрешен"}, {2, "Запрещен к применению"}};
    for (const auto& [status, text] : statuses) {
        s.instance->SetOptions(status);
        Render(s.instance, rsAbility);
        EXPECT_EQ(Cell("Статус"), QString::fromUtf8(text)) << status;
    }
    // A component's shares are read by the user: numbers as the user reads them.
    TComposite* link = s.material->GetCompositeMembersComposite()[0];
    // The first part gets equal bounds and no range, which reads "0,5"; the second gets 12.5 to
    // 1.5e9 as a range, which reads "12,5 .. 1,5E+9".
    for (TCompositePart* part : {link->GetPartSostav(), link->GetPartRecept()}) {
        part->SetIsUnknown(false);
        part->SetVMin(part == link->GetPartSostav() ? 0.5 : 12.5);
        part->SetVMax(part == link->GetPartSostav() ? 0.5 : 1.5e9);
        part->SetIsRange(part != link->GetPartSostav());
    }
    Render(s.material, rsComposites);
    EXPECT_EQ(Texts("//*[@class='LeftHeader' and normalize-space()='Компоненты']/following-sibling::*[1]"
                    "//*[local-name()='td']"),
              (QStringList{"Углерод", "0,5", "", "12,5 .. 1,5E+9", ""}));
    // A typo size's values too.
    TPropValue* thickness = nullptr;
    // The scene gives this size two values, for width and thickness, so the one that is not the
    // width is the thickness.
    for (TPropValue* v : s.size->GetPropValue())
        if (v->GetPropDef() != s.width)
            thickness = v;
    ASSERT_NE(thickness, nullptr);
    // All three numbers are set alike, so the cell does not depend on which of them is read. The
    // scene's user unit for length is MM, so 0.0055 is shown as 5,5.
    for (auto set : {&TPropValue::SetBu_Origin, &TPropValue::SetBu_Min, &TPropValue::SetBu_Max})
        (thickness->*set)(0.0055);
    Render(s.sortament, rsTypedSizes);
    EXPECT_TRUE(Texts("//*[local-name()='td']").contains("5,5"))
        << Texts("//*[local-name()='td']").join(" | ").toStdString();
    // The designation's areas: the left and right texts beside the two storeys.
    Render(s.instance, rsName);
    // Cells come in document order, so the right text "ТУ" stands before the lower storey. That
    // storey holds ГОСТ 1050, the material's document, not the sortament's ГОСТ 8509.
    EXPECT_EQ(Texts("//*[@class='SortamentExTable']//*[local-name()='td']"),
              (QStringList{"Сталь 20", "Уголок", "ТУ", "ГОСТ 1050"}));
    // The title uses the instance's own name, not the header "Отчет" that Render passes.
    EXPECT_EQ(Texts("//*[local-name()='title']"), QStringList{"Сведения об объекте \"Уголок 50x5\""});
}

} // namespace
