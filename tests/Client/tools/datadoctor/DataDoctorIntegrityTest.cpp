// The integrity check over the damaged catalogue (the seed made clean, then clean.sql's opposite,
// defects.sql): one section per step with its header and rows, the repairs, the captions and the stop
// button per step, and the clean catalogue without any finding.
#include "tests/Client/tools/datadoctor/DataDoctorTestSupport.h"

#include "Client/base/XMLElement.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QWidget>

using namespace datadoctortest;

namespace {

class Integrity : public DataDoctorFixture {
protected:
    // Runs the integrity check alone over the space; the captions it showed are kept.
    bool RunCheck() {
        actions = std::make_unique<TDataDoctorActions>(&space, &doctor, &panel);
        actions->SetProgressHandler([this](int event, int, const QString&) {
            if (event == peCaptionChanged && !actions->Indicator().Caption().isEmpty())
                captions << actions->Indicator().Caption();
            return true;
        });
        actions->SetThinned(true);
        auto* integrity = actions->RegisterAction<TDataDoctorActionIntegrity>();
        return integrity->Execute();
    }
    // The XML of the findings element of that name; empty when there is none.
    QString Section(const QString& name) {
        for (xmlNodePtr n = actions->FindingsRoot()->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE &&
                QString::fromUtf8(reinterpret_cast<const char*>(n->name)) == name) {
                TXMLElement e;
                e.SetNode(n);
                xmlBufferPtr buffer = xmlBufferCreate();
                xmlNodeDump(buffer, n->doc, n, 0, 0);
                const QString xml =
                    QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
                xmlBufferFree(buffer);
                return xml;
            }
        return {};
    }
    QStringList Sections() {
        QStringList names;
        for (xmlNodePtr n = actions->FindingsRoot()->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE)
                names << QString::fromUtf8(reinterpret_cast<const char*>(n->name));
        return names;
    }
    int Count(const QString& sql) { return file.value(sql).toInt(); }

    QWidget panel;
    RecordingDoctor doctor;
    std::unique_ptr<TDataDoctorActions> actions;
    QStringList captions;
};

QString Th(const QStringList& cells) {
    QString s = QStringLiteral("<thead><tr>");
    for (const QString& c : cells)
        s += QStringLiteral("<th>%1</th>").arg(c);
    return s + QStringLiteral("</tr></thead>");
}

QString Tr(const QStringList& cells) {
    QString s = QStringLiteral("<tr>");
    for (const QString& c : cells)
        s += QStringLiteral("<td>%1</td>").arg(c);
    return s + QStringLiteral("</tr>");
}

// Each defect of defects.sql and the section it shows in (the two repairs show none: their objects go).
TEST_F(Integrity, EachDefectShowsInItsStep) {
    Open(Damaged);
    Deprecate();
    ASSERT_TRUE(RunCheck());
    const struct {
        const char* element;
        QString xml;
    } rows[] = {
        {"TMeasurementSyncPropDef",
         Th({"Определение свойства", "Группа"}) + Tr({"Масса погонного метра", "Физические свойства"})},
        {"TMeasurementSyncFieldDef",
         Th({"Тип", "Объект"}) + Tr({"Сортамент", "Круг горячекатаный ГОСТ 2590-2006"})},
        {"TMeasurementSyncComposites",
         Th({"Материал", "Группа"}) + Tr({"Сталь 20 ГОСТ 1050-2013", "Металлы\\Стали"})},
        {"TTypoSizeValuesWithEmptyPropValues",
         Th({"Сортамент", "Типоразмер"}) + Tr({"Прокат\\Круг горячекатаный ГОСТ 2590-2006", "25"})},
        {"TSortamentWithEmptyTypoSizeValue", Tr({"Прокат\\Лист горячекатаный ГОСТ 2590-2006"})},
        {"TSortamentWithoutDocument", Tr({"Прокат\\Уголок"})},
        {"TSortamentWithoutVodudorud", Tr({"Прокат\\Уголок"})},
        {"TSortamentMaterialWithoutDocument",
         Th({"Сортамент", "Материал"}) +
             Tr({"Прокат\\Лист горячекатаный ГОСТ 2590-2006", "Металлы\\Стали\\Сталь 20 ГОСТ 1050-2013"})},
        {"TSortamentExDuplicates",
         Th({"Сортамент", "Материал", "Типоразмер", "Экземпляр сортамента", "Кол-во"}) +
             Tr({"Прокат\\Круг горячекатаный ГОСТ 2590-2006", "Металлы\\Стали\\Сталь 20 ГОСТ 1050-2013", "20",
                 "Не настроен шаблон", "2"}) +
             Tr({"Прокат\\Круг горячекатаный ГОСТ 2590-2006", "Металлы\\Цветные сплавы\\Д16", "20",
                 "Не настроен шаблон", "2"})},
        {"TTypoSizeValueDuplicates", Th({"Сортамент", "Типоразмер", "Кол-во"}) +
                                         Tr({"Прокат\\Лист горячекатаный ГОСТ 2590-2006", "10", "2"}) +
                                         Tr({"Прокат\\Лист горячекатаный ГОСТ 2590-2006", "20", "3"})},
        {"TPropDefWhithoutEnumItem", Tr({"Физические свойства\\Цвет"})},
        {"TIncorrectNumberPropValueSimple",
         Th({"Объект", "Свойство", "Значение"}) +
             Tr({"Металлы\\Стали\\Сталь 20 ГОСТ 1050-2013", "Масса погонного метра", "5 - 1"})},
    };
    QStringList expected;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.element);
        expected << QString::fromUtf8(row.element);
        EXPECT_EQ(Section(QString::fromUtf8(row.element)),
                  QStringLiteral("<%1>%2</%1>").arg(QString::fromUtf8(row.element), row.xml));
    }
    // The sections come in the order of the steps.
    EXPECT_EQ(Sections(), (QStringList{"TMeasurementSyncPropDef", "TMeasurementSyncFieldDef",
                                       "TMeasurementSyncComposites", "TTypoSizeValuesWithEmptyPropValues",
                                       "TSortamentWithEmptyTypoSizeValue", "TSortamentWithoutDocument",
                                       "TSortamentWithoutVodudorud", "TSortamentMaterialWithoutDocument",
                                       "TSortamentExDuplicates", "TTypoSizeValueDuplicates",
                                       "TPropDefWhithoutEnumItem", "TIncorrectNumberPropValueSimple"}));
    // The repairs: the instance without a typo-size, the value of an enumerated definition that is
    // no set, and the value whose owner is gone, both in the database and in memory.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SORTAMENTEX WHERE TYPOSIZEVALUE=-1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPVALUE WHERE BOLD_ID IN (900201, 900202)"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_ID IN (900101, 900201, 900202)"), 0);
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());
}

// The two repairs are one unit: a refused deletion of property values (a trigger of the fixture) takes
// back the deleted instance too, in the file and in memory, and ends the check with the refusal.
TEST_F(Integrity, RepairsAreOneUnit) {
    Open(Damaged);
    file.exec(QStringLiteral("CREATE TRIGGER REFUSE_PROPVALUE BEFORE DELETE ON PROPVALUE BEGIN "
                             "SELECT RAISE(ABORT, 'удаление запрещено'); END"));
    const QString before = Digest();
    try {
        RunCheck();
        ADD_FAILURE() << "no error";
    } catch (const EDataDoctorWriteError& e) {
        // In the program's words, never the database's own text.
        EXPECT_TRUE(e.Text().contains("база данных отказалась их записать")) << e.what();
        EXPECT_FALSE(e.Text().contains("удаление запрещено")) << e.what();
    }
    EXPECT_EQ(Digest(), before);
    osys::Object* orphan = space.GetSystem()->findById(900101);
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(orphan->isDeleted());
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());
    EXPECT_EQ(space.UndoManager()->Level(), 0);
}

// The clean catalogue: no section, so no page is written and nothing opens.
TEST_F(Integrity, CleanCatalogueFindsNothing) {
    Open(Clean);
    const QString before = Digest();
    ASSERT_TRUE(RunCheck());
    EXPECT_TRUE(Sections().isEmpty());
    actions->WriteReport();
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_EQ(Digest(), before);
}

// Captions "Шаг k/14. ..." in order, "Стоп" off for the two repairs only, no 1C step.
TEST_F(Integrity, StepsCaptionsAndStopButton) {
    Open(Clean);
    EXPECT_EQ(IntegritySteps(&space).size(), 14u);
    ASSERT_TRUE(RunCheck());
    ASSERT_EQ(captions.size(), 14);
    EXPECT_EQ(captions.first(), "Шаг 1/14. Удаление экз.сортаментов без типоразмеров");
    EXPECT_EQ(captions[1], "Шаг 2/14. Удаление некорректных значений свойств");
    EXPECT_EQ(captions.last(), "Шаг 14/14. Некорректные значения числовых свойств");
    std::vector<bool> expected(14, true);
    expected[0] = expected[1] = false;
    EXPECT_EQ(doctor.stop, expected);
}

// Stopping during a step removes its section; the sections of the steps before it stay.
TEST_F(Integrity, StopRemovesTheRunningSection) {
    Open(Damaged);
    actions = std::make_unique<TDataDoctorActions>(&space, &doctor, &panel);
    int step = 0;
    actions->SetProgressHandler([&](int event, int, const QString&) {
        if (event == peCaptionChanged)
            step = actions->Indicator()
                       .Caption()
                       .section(QLatin1Char('/'), 0, 0)
                       .section(QLatin1Char(' '), 1)
                       .toInt();
        if (event == peStep && step == 10) {
            actions->Stopped = true;
            return false;
        }
        return true;
    });
    actions->SetThinned(false);
    auto* integrity = actions->RegisterAction<TDataDoctorActionIntegrity>();
    EXPECT_FALSE(integrity->Execute());
    EXPECT_TRUE(Section("TSortamentMaterialWithoutDocument").isEmpty());
    EXPECT_FALSE(Section("TSortamentWithoutVodudorud").isEmpty());
    EXPECT_TRUE(Section("TSortamentExDuplicates").isEmpty());
}

// A query that fails (a table the catalogue lacks) ends the check with its error; the repairs before
// it stay written, nothing else changes.
TEST_F(Integrity, FailingQueryEndsTheCheck) {
    Open(Clean);
    file.exec(QStringLiteral("DROP TABLE PROPDEFENUMITEM"));
    const QString before = Digest();
    EXPECT_ANY_THROW(RunCheck());
    EXPECT_EQ(Digest(), before);
}

} // namespace
