// The analogs window over the search content (with its property values) on a SQLite catalogue. The
// window opens through ClientServices().Analogs, as the catalogue window and the properties panel
// open it, and is driven through its controls while it runs modally.
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/core/space/search/qorSearchAnalogs.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/LocationKinds.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

using namespace conditioncases;

// The properties zone beside the results: records what it is shown; its "Информация об источнике
// свойства..." is a plain action the test enables.
class RecordingZone : public QWidget, public IWizardPropertiesZone {
public:
    explicit RecordingZone(QWidget* parent) : QWidget(parent) {
        info = new QAction(this);
        info->setObjectName(QStringLiteral("ActionInheritedInfo"));
        info->setEnabled(false);
        addAction(info);
        QObject::connect(info, &QAction::triggered, [this] { ++infoRuns; });
    }
    QWidget* Widget() override { return this; }
    void SetViewOptions(int) override {}
    void SetObjectSpace(TObjectSpace*) override {}
    void SetPropHavingObject(osys::Object* object) override { shown.push_back(object); }
    void SetEditable(bool) override {}
    void SetShowInherited(bool) override {}
    quint64 GetValuesHash() override { return 0; }

    std::vector<osys::Object*> shown;
    QAction* info;
    int infoRuns = 0;
};

// Lock hooks that record, and one definition whose lock raises (an error while the window opens).
class AnalogsSpace : public testsupport::RecordingSpace {
public:
    osys::Object* failOn = nullptr;
    int LockObject(osys::Object* object, int mode, bool flag) override {
        if (object && object == failOn)
            throw std::runtime_error("Блокировка недоступна");
        return RecordingSpace::LockObject(object, mode, flag);
    }
};

// The class of the next modal window other than the outer one, once it shows; it is rejected after.
// Shared, so that a window that never shows leaves nothing dangling behind the wait.
std::shared_ptr<QString> WhenInnerModal(QWidget* outer) {
    auto seen = std::make_shared<QString>();
    const std::weak_ptr<QString> wanted = seen;
    // A wait whose answer the caller dropped (it asked for the next window) takes no window.
    testsupport::WhenModalWindow(
        [outer, wanted](QDialog* dialog) { return dialog != outer && !wanted.expired(); },
        [wanted](QDialog* dialog) {
            if (std::shared_ptr<QString> answer = wanted.lock())
                *answer = QString::fromLatin1(dialog->metaObject()->className());
        },
        nullptr);
    return seen;
}

class ObjectAnalogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        RegisterCatalogueSearchItemClasses();
    }
    void SetUp() override {
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        pictures = std::make_unique<TdmCommonUtils>();
        savedServices = ClientServices();
        savedWizard = WizardSlots();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = testsupport::BuildSearchContent(S());
        p = BuildConditionContent(space, c);
        space.SystemPersistence()->save();
        RegisterObjectAnalogs();
        WizardSlots().PropertiesZone = [this](QWidget* panel) -> IWizardPropertiesZone* {
            zone = new RecordingZone(panel);
            return zone;
        };
    }
    void TearDown() override {
        ClientServices() = savedServices;
        WizardSlots() = savedWizard;
    }

    osys::ObjectSpace& S() { return *space.GetSystem(); }
    TPropValue* ValueOf(osys::Object* owner, TPropDef* def) {
        for (TPropValue* v : static_cast<TPropHavingObject*>(owner)->GetPropValue())
            if (v->GetPropDef() == def)
                return v;
        ADD_FAILURE() << "no value";
        return nullptr;
    }

    // Opens the window through the services slot and runs the act on it while it is shown.
    void Open(osys::Object* start, osys::Object* holder, const std::function<void(TfrmObjectAnalogs&)>& act,
              bool editing = false, TClientServices::TLocateCallback locate = {}) {
        bool ran = false;
        WhenModal(
            [&](QDialog* dialog) {
                auto* form = qobject_cast<TfrmObjectAnalogs*>(dialog);
                ASSERT_NE(form, nullptr);
                act(*form);
            },
            &ran);
        TClientServices::TWindowArgs args;
        args.start = start;
        args.holder = holder;
        args.editing = editing;
        args.locate = std::move(locate);
        ClientServices().Analogs(args);
        EXPECT_TRUE(ran) << "the window did not show";
    }

    // The grid's rows: the definition name, ticked, and the inherited mark (picture and bit).
    struct GridRow {
        QString name;
        bool ticked;
        bool inherited;
        bool operator==(const GridRow&) const = default;
    };
    static std::vector<GridRow> Grid(TfrmObjectAnalogs& f) {
        std::vector<GridRow> rows;
        for (int r = 0; r < f.tvProperties->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = f.tvProperties->topLevelItem(r);
            const bool mark = !item->icon(1).isNull();
            rows.push_back({item->text(2), item->checkState(0) == Qt::Checked, mark});
        }
        return rows;
    }
    // Clicks the check of the grid row of the definition, as the user does.
    static void TickRow(TfrmObjectAnalogs& f, TPropDef* def, bool on) {
        for (int r = 0; r < f.tvProperties->topLevelItemCount(); ++r)
            if (f.tvProperties->topLevelItem(r)->text(2) == def->GetName())
                f.tvProperties->topLevelItem(r)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // Runs "&Найти" on the inherited mark alone (over the kinds ticked).
    void FindByMark(TfrmObjectAnalogs& f) {
        f.ActionUnselectAll->trigger();
        TickRow(f, p.mark, true);
        f.btnOK->click();
    }
    // Makes the object's row of the list the current one, as a click on it does.
    static void FocusListed(TfrmObjectAnalogs& f, osys::Object* object) {
        const std::vector<osys::Object*> listed = f.ListedObjects();
        for (int r = 0; r < int(listed.size()); ++r)
            if (listed[size_t(r)] == object)
                f.tvResults->setCurrentItem(f.tvResults->topLevelItem(r));
        ASSERT_EQ(f.CurrentObject(), object);
    }
    static QStringList Names(TfrmObjectAnalogs& f) {
        QStringList names;
        for (osys::Object* o : f.FoundObjects().items())
            names << static_cast<TBusinessClassesRoot*>(o)->GetDisplayValue();
        names.sort();
        return names;
    }
    static std::set<osys::Object*> Found(TfrmObjectAnalogs& f) {
        const auto& items = f.FoundObjects().items();
        return {items.begin(), items.end()};
    }

    // Every way out leaves no prototype, no copy and no lock behind.
    void ExpectNothingLeft(int valuesBefore, const char* way) {
        SCOPED_TRACE(way);
        for (osys::Object* o : S().extent(S().model().findClass(QStringLiteral("Material"))))
            EXPECT_NE(static_cast<TMaterial*>(o)->GetName(), QStringLiteral("$$$_tempObject"));
        EXPECT_EQ(S().extent(S().model().findClass(QStringLiteral("PropValue"))).count(), valuesBefore);
        std::map<osys::Object*, int> held;
        for (const testsupport::HookCall& call : space.calls)
            held[call.object] += call.what == QLatin1String("lock") ? 1 : -1;
        for (const auto& [object, count] : held)
            EXPECT_EQ(count, 0) << "a lock left or an unlock too many";
    }
    int Values() { return S().extent(S().model().findClass(QStringLiteral("PropValue"))).count(); }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    AnalogsSpace space;
    std::unique_ptr<TdmCommonUtils> pictures;
    TClientServices savedServices;
    TWizardSlots savedWizard;
    SearchContent c;
    Properties p;
    RecordingZone* zone = nullptr;
};

// ---- opening ----

TEST_F(ObjectAnalogsTest, OpeningForAnObjectCopiesItsValues) {
    // Own values ticked, the value inherited from the group unticked with its mark, colours (type 5)
    // not listed; the material's kind ticked; the title names the object.
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Поиск аналога \"Сталь 45\""));
        const std::vector<GridRow> expected = {{QStringLiteral("Поиск: длина"), true, false},
                                               {QStringLiteral("Поиск: магнитный"), true, false},
                                               {QStringLiteral("Поиск: марка"), true, false},
                                               {QStringLiteral("Поиск: отметка"), false, true},
                                               {QStringLiteral("Поиск: применение"), true, false},
                                               {QStringLiteral("Поиск: исполнение"), true, false}};
        std::vector<GridRow> rows = Grid(f);
        std::vector<GridRow> want = expected;
        const auto byName = [](const GridRow& a, const GridRow& b) { return a.name < b.name; };
        std::sort(rows.begin(), rows.end(), byName);
        std::sort(want.begin(), want.end(), byName);
        EXPECT_EQ(rows, want);
        for (int i = 0; i < TfrmObjectAnalogs::KindCount; ++i)
            EXPECT_EQ(f.cbKinds[i]->isChecked(), i == 0) << i;
        // The copies live on the prototype, never on the source.
        for (TPropValue* v : f.GridValues())
            EXPECT_EQ(v->GetPropHavingObject(), f.Prototype());
        EXPECT_EQ(f.CopySource(f.GridValues()[0]) != nullptr, true);
        EXPECT_TRUE(f.btnOK->isEnabled());
    });
    // Every definition of a listed value was locked with mode 8 while the window was open.
    int locks = 0;
    for (const testsupport::HookCall& call : space.calls)
        if (call.what == QLatin1String("lock")) {
            EXPECT_EQ(call.mode, 8);
            ++locks;
        }
    EXPECT_EQ(locks, 7); // the six listed and the colour
}

TEST_F(ObjectAnalogsTest, OpeningForOneValueFromThePropertiesPanel) {
    // The properties panel's "Поиск аналога..." on the focused value: only that value, ticked, the
    // title with the definition and the value's full text in brackets, the holder's kind ticked.
    WizardSlots() = savedWizard; // the real panel in the host below
    QWidget host;
    new QVBoxLayout(&host);
    TfrmProperties* panel = TfrmProperties::CreateStandalonePanel(&host);
    host.layout()->addWidget(panel);
    space.GetCurrentConfig()->SetCoViewInherited(true);
    panel->SetObjectSpace(&space);
    panel->SetViewOptions(126 | 64);
    panel->SetEditable(true);
    panel->SetPropHavingObject(c.S2);
    host.show();
    QApplication::processEvents();
    osys::displayAll();
    TPropValue* mark = ValueOf(c.SG2, p.mark); // S2 shows it as inherited
    const int row = panel->tv->model().rowOf(mark);
    ASSERT_GE(row, 0);
    panel->tv->ClearSelection();
    panel->tv->FocusRecord(row);
    panel->UpdateActions();
    ASSERT_TRUE(panel->ActionAnalogs->isEnabled());
    bool ran = false;
    WhenModal(
        [&](QDialog* dialog) {
            auto* f = qobject_cast<TfrmObjectAnalogs*>(dialog);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(),
                      QStringLiteral("Поиск аналога \"Поиск: отметка\" [%1]").arg(mark->GetFormatFull()));
            EXPECT_EQ(Grid(*f), (std::vector<GridRow>{{QStringLiteral("Поиск: отметка"), true, false}}));
            for (int i = 0; i < TfrmObjectAnalogs::KindCount; ++i)
                EXPECT_EQ(f->cbKinds[i]->isChecked(), i == 1) << i;
        },
        &ran);
    panel->ActionAnalogs->trigger();
    EXPECT_TRUE(ran);
}

TEST_F(ObjectAnalogsTest, PreselectedKindByClass) {
    auto* supplier = Make<TSupplier>(S());
    const std::vector<std::pair<osys::Object*, int>> rows = {
        {c.M1, 0},   {c.MG1, 0},     {c.S1, 1},     {c.SG2, 1}, {c.P1, 2},  {c.PG1, 2}, {c.Sh1, 3},
        {c.ShG1, 3}, {c.DM1, 4},     {c.DS1, 4},    {c.DGM, 4}, {c.DGS, 4}, {c.DGT, 4}, {c.DT1->GetGost(), 4},
        {c.E11, 5},  {supplier, -1}, {p.length, -1}};
    TfrmObjectAnalogs f;
    for (const auto& [object, item] : rows) {
        for (QCheckBox* box : f.cbKinds)
            box->setChecked(false);
        f.PreselectKind(object);
        for (int i = 0; i < TfrmObjectAnalogs::KindCount; ++i)
            EXPECT_EQ(f.cbKinds[i]->isChecked(), i == item) << object->classInfo()->name.toStdString();
    }
}

TEST_F(ObjectAnalogsTest, RefusedDefinitionsLeaveBeforeTheWindowShows) {
    space.refused << p.grade;
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        for (const GridRow& row : Grid(f))
            EXPECT_NE(row.name, p.grade->GetName());
        EXPECT_EQ(Grid(f).size(), 5u);
    });
    EXPECT_EQ(space.notified, (std::vector<int>{2}));
}

// ---- running ----

TEST_F(ObjectAnalogsTest, FindUnitesTheKindsWithoutSourceOrPrototype) {
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        // Nothing ticked in "Искать": "&Найти" and the save are off.
        f.cbKinds[0]->click();
        EXPECT_FALSE(f.btnOK->isEnabled());
        EXPECT_FALSE(f.ActionSaveConditions->isEnabled());
        f.cbKinds[0]->click();
        // No value ticked: off as well.
        f.ActionUnselectAll->trigger();
        EXPECT_FALSE(f.btnOK->isEnabled());
        // The inherited mark over vodudorud and sortaments.
        TickRow(f, p.mark, true);
        f.cbKinds[1]->click();
        ASSERT_TRUE(f.btnOK->isEnabled());
        f.btnOK->click();
        EXPECT_EQ(f.Searches().size(), 2u);
        // Sortaments take the mark from their group, shape, processing or document as well.
        EXPECT_EQ(Found(f), (std::set<osys::Object*>{c.MG2, c.MG3, c.M3, c.SG2, c.S1, c.S2, c.S3}))
            << Names(f).join(", ").toStdString();
        EXPECT_FALSE(f.FoundObjects().contains(c.M2));
        EXPECT_FALSE(f.FoundObjects().contains(f.Prototype()));
        EXPECT_EQ(f.lbCount->text(), QStringLiteral("Найдено объектов: 7"));
        EXPECT_EQ(f.ListedObjects().size(), 7u);
        // The list's current object is what the properties zone shows.
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->shown.back(), f.ListedObjects().front());
        f.tvResults->setCurrentItem(f.tvResults->topLevelItem(2));
        EXPECT_EQ(zone->shown.back(), f.ListedObjects()[2]);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        // Ctrl+F3 follows the panel's own "Информация об источнике свойства..." and runs it.
        EXPECT_FALSE(f.ActionInheritedSubInfo->isEnabled());
        zone->info->setEnabled(true);
        EXPECT_TRUE(f.ActionInheritedSubInfo->isEnabled());
        QApplication::setActiveWindow(&f);
        f.tvResults->setFocus();
        QTest::keyClick(f.tvResults, Qt::Key_F3, Qt::ControlModifier);
        EXPECT_EQ(zone->infoRuns, 1);
        zone->info->setEnabled(false);
        EXPECT_FALSE(f.ActionInheritedSubInfo->isEnabled());
        // Nothing found: the information, the window stays usable.
        f.ActionUnselectAll->trigger();
        TickRow(f, p.grade, true);
        f.cbKinds[1]->click(); // materials only: 'СТАЛЬ 20' is M2's own
        f.btnOK->click();
        EXPECT_EQ(Found(f), (std::set<osys::Object*>{c.M1}));
        f.ActionUnselectAll->trigger();
        TickRow(f, p.magnetic, true); // only M2 is not magnetic
        f.btnOK->click();
        EXPECT_TRUE(Found(f).empty());
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Поиск не дал результатов")});
        EXPECT_TRUE(f.btnCancel->isEnabled());
        EXPECT_TRUE(f.tvProperties->isEnabled());
    });
}

// A value that gives no condition (a number stored without a format) is left out with a note; alone,
// the search is refused. It never stands for the whole kind.
TEST_F(ObjectAnalogsTest, AValueWithoutAConditionIsLeftOutNeverWidenedToTheKind) {
    auto* mass = Make<TPropDef>(S());
    mass->SetName(QStringLiteral("Масса погонного метра"));
    mass->SetPropType(0);
    mass->SetPartOf(p.length->GetPartOf());
    Value(S(), c.M2, mass, 3.5, 3.5)->SetFormatType(0);
    space.SystemPersistence()->save();
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        const auto* note = f.findChild<QLabel*>(QStringLiteral("lbLeftOut"));
        ASSERT_NE(note, nullptr);
        f.ActionUnselectAll->trigger();
        TickRow(f, mass, true);
        ASSERT_TRUE(f.btnOK->isEnabled());
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_TRUE(Found(f).empty()) << Names(f).join(", ").toStdString();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("ни одно из них не дает условия")))
            << dialogs.MessageTexts()[0].toStdString();
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(QStringLiteral("Масса погонного метра")));
        EXPECT_TRUE(f.tvProperties->isEnabled());

        // Beside a value that gives a condition it is still refused: run without it, the search would
        // answer more than the ticks ask. It is named, in the message and under the grid.
        TickRow(f, p.grade, true);
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_TRUE(Found(f).empty()) << Names(f).join(", ").toStdString();
        EXPECT_EQ(
            dialogs.MessageTexts(),
            QStringList{QStringLiteral("Поиск не выполнен:\n\"Масса погонного метра\": по этому значению "
                                       "искать нельзя, снимите отметку")});
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(),
                  QStringLiteral("Не учтены значения, по которым нельзя искать: Масса погонного метра"));

        // Its tick taken off: the rest searches, no note.
        TickRow(f, mass, false);
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_EQ(Found(f), (std::set<osys::Object*>{c.M1})) << Names(f).join(", ").toStdString();
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        EXPECT_FALSE(note->isVisible());
    });
}

// A ticked value whose definition another session or a client deletes while the window is open: "Найти"
// is refused naming the row as it showed, never run over what the other ticks find alone. Told once,
// the row is gone from the grid, and the next "Найти" runs what the grid shows.
TEST_F(ObjectAnalogsTest, ATickedValueWhosePropertyIsDeletedRefusesTheRunNamingIt) {
    auto* diameter = Make<TPropDef>(S());
    diameter->SetName(QStringLiteral("Диаметр поиска"));
    diameter->SetPropType(0);
    diameter->SetPartOf(p.length->GetPartOf());
    Value(S(), c.M2, diameter, 20, 20)->SetFormatType(1);
    space.SystemPersistence()->save();
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        f.ActionUnselectAll->trigger();
        TickRow(f, p.grade, true);
        TickRow(f, diameter, true);
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_TRUE(Found(f).empty())
            << "nothing else has the diameter: " << Names(f).join(", ").toStdString();
        QString shown;
        for (int r = 0; r < f.tvProperties->topLevelItemCount(); ++r)
            if (f.tvProperties->topLevelItem(r)->text(2) == diameter->GetName())
                shown = f.tvProperties->topLevelItem(r)->text(2) + QLatin1Char(' ') +
                        f.tvProperties->topLevelItem(r)->text(3);
        ASSERT_FALSE(shown.isEmpty());

        for (TPropValue* v : static_cast<TPropHavingObject*>(c.M2)->GetPropValue())
            if (v->GetPropDef() == diameter)
                v->deleteObject();
        diameter->deleteObject();
        space.SystemPersistence()->save();
        QApplication::processEvents();
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_TRUE(Found(f).empty()) << "wider than ticked: " << Names(f).join(", ").toStdString();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(QStringLiteral("Поиск не выполнен:")))
            << dialogs.MessageTexts()[0].toStdString();
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(shown.trimmed()))
            << dialogs.MessageTexts()[0].toStdString();
        for (const GridRow& row : Grid(f))
            EXPECT_NE(row.name, QStringLiteral("Диаметр поиска"));

        // Told, and gone from the grid: what the grid shows runs.
        dialogs.Clear();
        f.btnOK->click();
        EXPECT_EQ(Found(f), (std::set<osys::Object*>{c.M1})) << Names(f).join(", ").toStdString();
    });
}

// Saving is refused as "Найти" is: a file without the row whose definition went would answer wider
// than ticked, with that row alone the whole kind.
TEST_F(ObjectAnalogsTest, SavingATickedValueWhosePropertyIsDeletedIsRefusedNamingIt) {
    auto* diameter = Make<TPropDef>(S());
    diameter->SetName(QStringLiteral("Диаметр поиска"));
    diameter->SetPropType(0);
    diameter->SetPartOf(p.length->GetPartOf());
    Value(S(), c.M2, diameter, 20, 20)->SetFormatType(1);
    space.SystemPersistence()->save();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("условия.xml"));
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        f.ActionUnselectAll->trigger();
        TickRow(f, diameter, true);
        ASSERT_TRUE(f.ActionSaveConditions->isEnabled());
        for (TPropValue* v : static_cast<TPropHavingObject*>(c.M2)->GetPropValue())
            if (v->GetPropDef() == diameter)
                v->deleteObject();
        diameter->deleteObject();
        space.SystemPersistence()->save();
        QApplication::processEvents();
        dialogs.Clear();
        dialogs.AnswerFile(file);
        f.ActionSaveConditions->trigger();
        EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(dialogs.Asked().size(), 1u);
        EXPECT_EQ(dialogs.Asked()[0].DialogType, mtError);
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(QStringLiteral("Условия поиска не сохранены:\n")))
            << dialogs.MessageTexts()[0].toStdString();
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("Диаметр поиска")))
            << dialogs.MessageTexts()[0].toStdString();
    });
}

TEST_F(ObjectAnalogsTest, ChangedConditionsAfterARun) {
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_EQ(f.LastHash(), -1);
        TickRow(f, p.mark, true);
        EXPECT_TRUE(f.lbStatusText->text().isEmpty()); // no run yet
        f.btnOK->click();
        EXPECT_NE(f.LastHash(), -1);
        EXPECT_TRUE(f.lbStatusText->text().isEmpty());
        TickRow(f, p.mark, false);
        EXPECT_EQ(f.lbStatusText->text(), QStringLiteral("Условия поиска изменились"));
        EXPECT_NE(f.lbStatusPicture->pixmap().isNull(), true);
        // Ticking back restores the conditions of the run.
        TickRow(f, p.mark, true);
        EXPECT_TRUE(f.lbStatusText->text().isEmpty());
        f.cbKinds[2]->click();
        EXPECT_EQ(f.lbStatusText->text(), QStringLiteral("Условия поиска изменились"));
        f.btnOK->click();
        EXPECT_TRUE(f.lbStatusText->text().isEmpty());
    });
}

TEST_F(ObjectAnalogsTest, ConditionsHashFollowsTicksKindsAndValuesOnly) {
    // The value dialog changes the value it is given (one more in its origin).
    std::vector<TPropValue*> edited;
    std::vector<int> flags;
    ClientServices().ShowPropValueEditor = [&](TObjectSpace*, const TPropValueDialogMode&, TPropValue* value,
                                               TPropValueEditorSettings& settings,
                                               TPropHavingObject*) -> TPropValue* {
        edited.push_back(value);
        flags.push_back(settings.Flags);
        value->SetBu_Origin(value->GetBu_Origin() + 1);
        value->SetBu_Min(value->GetBu_Origin());
        value->SetBu_Max(value->GetBu_Origin());
        return value;
    };
    Open(c.M1, nullptr, [&](TfrmObjectAnalogs& f) {
        const quint64 start = f.ConditionsHash();
        struct Row {
            const char* what;
            std::function<void()> change, back;
        };
        const std::vector<Row> rows = {
            {"a value's tick", [&] { TickRow(f, p.grade, false); }, [&] { TickRow(f, p.grade, true); }},
            {"a kind", [&] { f.cbKinds[3]->click(); }, [&] { f.cbKinds[3]->click(); }},
            {"inverting twice", [&] { f.ActionInvertSelection->trigger(); },
             [&] { f.ActionInvertSelection->trigger(); }},
        };
        for (const Row& r : rows) {
            r.change();
            EXPECT_NE(f.ConditionsHash(), start) << r.what;
            r.back();
            EXPECT_EQ(f.ConditionsHash(), start) << r.what;
        }
        // Not a change: ticking what is ticked, and saving the conditions (which empties the searches).
        f.ActionSelectAll->trigger();
        EXPECT_EQ(f.ConditionsHash(), start) << "all were ticked";
        QTemporaryDir dir;
        dialogs.AnswerFile(dir.filePath(QStringLiteral("условия.xml")));
        f.ActionSaveConditions->trigger();
        ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("условия.xml"))));
        EXPECT_EQ(f.ConditionsHash(), start) << "saved";
        // An edited value, through the ellipsis of its "Значение" cell.
        TPropValue* copy = nullptr;
        for (TPropValue* v : f.GridValues())
            if (v->GetPropDef() == p.length)
                copy = v;
        ASSERT_NE(copy, nullptr);
        auto* button = qobject_cast<QAbstractButton*>(f.ValueButton(copy));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_EQ(edited, std::vector<TPropValue*>{copy});
        EXPECT_EQ(flags, std::vector<int>{16});
        EXPECT_NE(f.ConditionsHash(), start) << "an edited value";
    });
    // The source kept its own value.
    EXPECT_EQ(p.m1Length->GetBu_Origin(), 10.0);
}

TEST_F(ObjectAnalogsTest, CountWithTheApplicabilityFilter) {
    // The length of M2 (5..20) finds M1, M3 and M4; M3 is not applicable (its only instance is
    // forbidden), the others are through their instances.
    c.M3->SetAbility(0);
    space.SystemPersistence()->save();
    const auto byLength = [&](TfrmObjectAnalogs& f) {
        f.ActionUnselectAll->trigger();
        TickRow(f, p.length, true);
        f.btnOK->click();
        ASSERT_EQ(Found(f), (std::set<osys::Object*>{c.M1, c.M3, c.M4}));
    };
    const auto listed = [](TfrmObjectAnalogs& f) {
        const std::vector<osys::Object*> objects = f.ListedObjects();
        return std::set<osys::Object*>(objects.begin(), objects.end());
    };
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_TRUE(f.ActionAbilityOnly->isVisible());
        EXPECT_FALSE(f.ActionAbilityOnly->isChecked());
        byLength(f);
        EXPECT_EQ(f.FoundCount(), 3);
        f.ActionAbilityOnly->trigger();
        EXPECT_EQ(f.FoundCount(), 2);
        EXPECT_EQ(f.lbCount->text(), QStringLiteral("Найдено объектов: 2"));
        EXPECT_EQ(listed(f), (std::set<osys::Object*>{c.M1, c.M4}));
        f.ActionAbilityOnly->trigger();
        EXPECT_EQ(f.ListedObjects().size(), 3u);
        EXPECT_EQ(f.lbCount->text(), QStringLiteral("Найдено объектов: 3"));
    });
    // Without the applicability right the filter is on and its command hidden.
    testsupport::ScopedRights refused = testsupport::ScopedRights::RefuseAll();
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_FALSE(f.ActionAbilityOnly->isVisible());
        EXPECT_TRUE(f.ActionAbilityOnly->isChecked());
        byLength(f);
        EXPECT_EQ(listed(f), (std::set<osys::Object*>{c.M1, c.M4}));
        EXPECT_EQ(f.lbCount->text(), QStringLiteral("Найдено объектов: 2"));
    });
}

TEST_F(ObjectAnalogsTest, ResultCommandsThroughTheirKeys) {
    // Alt+F shows the current object in the catalogue (true closes the window, false keeps it);
    // Shift+Ins adds it to the favourites with reference kind 2.
    QStringList favourites;
    ClientServices().AddToFavorites = [&favourites](const QString& text, int flags, QWidget*) {
        favourites << QStringLiteral("%1 %2").arg(text).arg(flags);
    };
    for (const bool located : {false, true}) {
        SCOPED_TRACE(located ? "located" : "not located");
        QStringList asked;
        bool openAfter = false;
        const auto locate = [&asked, located](const QString& text, int flags) {
            asked << QStringLiteral("%1 %2").arg(text).arg(flags);
            return located;
        };
        favourites.clear();
        Open(
            c.M2, nullptr,
            [&](TfrmObjectAnalogs& f) {
                FindByMark(f);
                FocusListed(f, c.M3);
                ASSERT_TRUE(f.ActionFind->isVisible());
                QApplication::setActiveWindow(&f);
                f.tvResults->setFocus();
                QTest::keyClick(f.tvResults, Qt::Key_Insert, Qt::ShiftModifier);
                QTest::keyClick(f.tvResults, Qt::Key_F, Qt::AltModifier);
                openAfter = f.isVisible();
            },
            false, locate);
        const QString text = GetObjectLocationText(c.M3);
        EXPECT_EQ(asked, QStringList{text + QStringLiteral(" 7")});
        EXPECT_EQ(favourites, QStringList{text + QStringLiteral(" 2")});
        EXPECT_EQ(openAfter, !located);
    }
    // Without a locate callback the command is not offered.
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) { EXPECT_FALSE(f.ActionFind->isVisible()); });
}

// ---- the tree ----

TEST_F(ObjectAnalogsTest, TreeOfInstancesThroughTheirSortamentsAndPairs) {
    // A number on three instances and a sortament besides the source instance; M2 renamed so that
    // its pair comes before M1's under S1.
    TPropDef* coating = Make<TPropDef>(S());
    coating->SetName(QStringLiteral("Поиск: толщина покрытия"));
    coating->SetPropType(0);
    coating->SetPartOf(p.length->GetPartOf());
    for (osys::Object* holder : std::initializer_list<osys::Object*>{c.E11, c.E12, c.E23, c.E34, c.S3})
        Value(S(), holder, coating, 7, 7);
    c.M2->SetName(QStringLiteral("Сталь 10"));
    space.SystemPersistence()->save();
    Open(c.E23, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_TRUE(f.cbKinds[5]->isChecked());
        f.ActionUnselectAll->trigger();
        TickRow(f, coating, true);
        f.cbKinds[1]->click();
        f.btnOK->click();
        ASSERT_EQ(Found(f), (std::set<osys::Object*>{c.E11, c.E12, c.E34, c.S3}));
        // The list's E12 is located in the tree under its sortament and pair.
        FocusListed(f, c.E12);
        f.ActionResultsAsTree->trigger();
        ASSERT_EQ(f.pcResults->currentWidget(), f.btv);
        QTreeWidgetItem* node = f.btv->currentItem();
        ASSERT_NE(node, nullptr);
        const auto objectOf = [](QTreeWidgetItem* item) {
            return static_cast<osys::Object*>(item->data(0, Qt::UserRole + 1).value<void*>());
        };
        EXPECT_EQ(objectOf(node), c.E12);
        ASSERT_NE(node->parent(), nullptr);
        auto* pair = dynamic_cast<TSortamentMaterial*>(objectOf(node->parent()));
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->GetMaterial(), c.M2);
        EXPECT_EQ(objectOf(node->parent()->parent()), c.S1);
        EXPECT_EQ(node->parent()->parent()->parent()->parent(), f.RootPart(5));
        // S1's pairs by their material's name and document: "Сталь 10" before "Сталь 20 ГОСТ ...".
        QTreeWidgetItem* s1 = node->parent()->parent();
        ASSERT_EQ(s1->childCount(), 2);
        EXPECT_EQ(s1->child(0)->text(0), QStringLiteral("Сталь 10"));
        EXPECT_EQ(s1->child(1)->text(0), QStringLiteral("Сталь 20 ГОСТ 1050-2013"));
        // Root parts: enabled only for ticked kinds with content; bold, in the check group's order.
        const std::vector<bool> enabled = {false, true, false, false, false, true};
        for (int i = 0; i < TfrmObjectAnalogs::KindCount; ++i) {
            EXPECT_EQ(!f.RootPart(i)->isDisabled(), enabled[i]) << i;
            EXPECT_TRUE(f.RootPart(i)->font(0).bold());
            EXPECT_EQ(f.RootPart(i)->text(0), f.cbKinds[i]->text());
        }
        // A pair stands for its material: in the properties zone and back in the list.
        f.btv->setCurrentItem(node->parent());
        EXPECT_EQ(zone->shown.back(), c.M2);
        EXPECT_EQ(f.CurrentObject(), c.M2);
        f.btv->setCurrentItem(node);
        f.ActionResultsAsTree->trigger();
        EXPECT_EQ(f.CurrentObject(), c.E12);
        // F5 on the tree page only.
        EXPECT_FALSE(f.ActionCollapseTree->isVisible());
    });
}

// ---- the windows the commands open ----

TEST_F(ObjectAnalogsTest, CommandsOpenTheRealWindows) {
    // The value dialog, the source of an inherited value and the category assignment as the program
    // registers them; each is closed as soon as it shows.
    RegisterPropValueEditor();
    RegisterPropertiesPanel();
    RegisterCategoryTools();
    WizardSlots().PropertiesZone = [this](QWidget* panel) -> IWizardPropertiesZone* {
        zone = new RecordingZone(panel);
        return zone;
    };
    Open(
        c.M2, nullptr,
        [&](TfrmObjectAnalogs& f) {
            // Alt+F3 on the inherited row: where the value comes from.
            for (int r = 0; r < f.tvProperties->topLevelItemCount(); ++r)
                if (f.tvProperties->topLevelItem(r)->text(2) == p.mark->GetName())
                    f.tvProperties->setCurrentItem(f.tvProperties->topLevelItem(r));
            ASSERT_TRUE(f.ActionInheritedInfo->isEnabled());
            std::shared_ptr<QString> seen = WhenInnerModal(&f);
            QApplication::setActiveWindow(&f);
            f.tvProperties->setFocus();
            QTest::keyClick(f.tvProperties, Qt::Key_F3, Qt::AltModifier);
            EXPECT_EQ(*seen, QStringLiteral("TfrmInheritedPropValueInfo"));
            // An own row has no source to show.
            f.tvProperties->setCurrentItem(f.tvProperties->topLevelItem(0));
            EXPECT_FALSE(f.ActionInheritedInfo->isEnabled());
            // The ellipsis of "Значение": the value dialog on the copy.
            TPropValue* copy = f.GridValues().front();
            auto* button = qobject_cast<QAbstractButton*>(f.ValueButton(copy));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            seen = WhenInnerModal(&f);
            button->click();
            EXPECT_EQ(*seen, QStringLiteral("TfrmPropValueEditor"));
            // "Назначить категорию..." (edit mode) for the material found.
            FindByMark(f);
            FocusListed(f, c.M3);
            f.tvResults->clearSelection();
            f.tvResults->currentItem()->setSelected(true);
            ASSERT_TRUE(f.ActionCategoriesManager->isVisible());
            ASSERT_TRUE(f.ActionCategoriesManager->isEnabled());
            seen = WhenInnerModal(&f);
            f.ActionCategoriesManager->trigger();
            EXPECT_EQ(*seen, QStringLiteral("TfrmAdminCategoryAssign"));
        },
        true);
}

// ---- saving the conditions ----

TEST_F(ObjectAnalogsTest, SavingOneFileAKindThatLoadsBack) {
    QTemporaryDir dir;
    const QString material = dir.filePath(QStringLiteral("аналоги(Material).xml"));
    QFile old(material);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        f.cbKinds[1]->click();
        // The chosen name without an extension takes the default one; the existing material file is
        // kept when the user says no.
        dialogs.AnswerFile(dir.filePath(QStringLiteral("аналоги")));
        dialogs.Answer(mrNo);
        f.ActionSaveConditions->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Файл \"%1\" уже существует. Заменить?")
                                                          .arg(QDir::toNativeSeparators(material))});
        QFile kept(material);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old"));
        // Yes replaces it; each file loads back into a search with the same conditions.
        dialogs.Clear();
        dialogs.AnswerFile(dir.filePath(QStringLiteral("аналоги.xml")));
        dialogs.Answer(mrYes);
        f.ActionSaveConditions->trigger();
        EXPECT_TRUE(f.Searches().empty());
        f.RebuildSearches();
        ASSERT_EQ(f.Searches().size(), 2u);
        const QStringList names = {QStringLiteral("аналоги(Material).xml"),
                                   QStringLiteral("аналоги(Sortament).xml")};
        for (int i = 0; i < 2; ++i) {
            TqorSearch loaded(space, 0);
            ASSERT_TRUE(loaded.LoadFromFile(dir.filePath(names[i]))) << names[i].toStdString();
            EXPECT_EQ(loaded.SaveToXML(), f.Searches()[i]->SaveToXML()) << names[i].toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        // One kind: one file of the chosen name.
        f.cbKinds[1]->click();
        dialogs.Clear();
        dialogs.AnswerFile(dir.filePath(QStringLiteral("один.xml")));
        f.ActionSaveConditions->trigger();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("один.xml"))));
        // A folder that cannot be written: the error, nothing written, nothing raised.
        const QString blocker = dir.filePath(QStringLiteral("файл"));
        QFile block(blocker);
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
        block.close();
        f.cbKinds[1]->click();
        dialogs.Clear();
        dialogs.AnswerFile(blocker + QStringLiteral("/условия.xml"));
        f.ActionSaveConditions->trigger();
        ASSERT_EQ(dialogs.Asked().size(), 2u);
        EXPECT_EQ(dialogs.Asked()[1].DialogType, mtError);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4); // the three saved and the blocker
    });
}

// ---- every way out ----

TEST_F(ObjectAnalogsTest, EveryWayOutReleasesThePrototypeAndTheLocks) {
    const int values = Values();
    const QString rows = file.value(QStringLiteral("SELECT COUNT(*) FROM PropValue"));
    // Cancel.
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        EXPECT_GT(Values(), values);
        f.btnCancel->click();
    });
    ExpectNothingLeft(values, "the close button");
    // The window's own close.
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) { f.close(); });
    ExpectNothingLeft(values, "closing the window");
    // An error during a run: the catalogue loses a table the search reads.
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        TickRow(f, p.mark, true);
        file.exec(QStringLiteral("ALTER TABLE PropValue RENAME TO PropValueAway"));
        f.btnOK->click();
        file.exec(QStringLiteral("ALTER TABLE PropValueAway RENAME TO PropValue"));
        EXPECT_FALSE(f.Running());
        EXPECT_TRUE(f.btnCancel->isEnabled());
        EXPECT_TRUE(f.btnOK->isEnabled());
        EXPECT_EQ(dialogs.Asked().size(), 1u);
        f.btnCancel->click();
    });
    ExpectNothingLeft(values, "an error in a search");
    // An error while opening: the lock of one definition raises.
    dialogs.Clear();
    space.failOn = p.execution;
    // Should the window show after all, it is closed so that the test ends.
    QObject guard;
    bool shown = false;
    QTimer::singleShot(3000, &guard, [&shown] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    TClientServices::TWindowArgs args;
    args.start = c.M2;
    ClientServices().Analogs(args);
    EXPECT_FALSE(shown);
    ASSERT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Блокировка недоступна")});
    ExpectNothingLeft(values, "an error while opening");
    // Nothing reached the catalogue.
    space.SystemPersistence()->save();
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM PropValue")), rows);
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: the window
// with a list answer and the real properties panel beside it.
TEST_F(ObjectAnalogsTest, ScreenshotWithAListAnswer) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    RegisterPropertiesPanel();
    space.GetCurrentConfig()->SetCoViewInherited(true);
    Open(c.M2, nullptr, [&](TfrmObjectAnalogs& f) {
        f.resize(900, 700);
        f.ActionUnselectAll->trigger();
        TickRow(f, p.mark, true);
        f.cbKinds[1]->click();
        f.btnOK->click();
        f.tvResults->setCurrentItem(f.tvResults->topLevelItem(2));
        TickRow(f, p.mark, false); // the change marker in the status bar
        f.resize(900, 700);
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QDir(dir).filePath(QStringLiteral("analogs-list.png"))));
    });
}

// ---- from the catalogue window ----

class AnalogsFromCatalogueWindowTest : public CatalogueWindowTest {
protected:
    // The window's information command (which the analog search goes with) needs an editor of
    // the element; the wizards are not part of this program.
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        for (TEditorKind kind : {TEditorKind::GroupWizard, TEditorKind::MaterialWizard})
            RegisterEditor(kind,
                           [](osys::Object*, const TNewObjectParams&) -> osys::Object* { return nullptr; });
    }
    void TearDown() override {
        for (TEditorKind kind : {TEditorKind::GroupWizard, TEditorKind::MaterialWizard})
            RegisterEditor(kind, {});
        CatalogueWindowTest::TearDown();
    }
};

TEST_F(AnalogsFromCatalogueWindowTest, SearchForAnAnalogOpensOnTheCurrentMaterial) {
    // "Поиск аналога..." of the catalogue window on a material of the demo catalogue: the real window,
    // on that material, with the catalogue window's locate callback.
    ASSERT_NE(OpenWindow(), nullptr);
    osys::ObjectSpace& s = *space->GetSystem();
    TMaterial* material = nullptr;
    for (osys::Object* o : s.extent(s.model().findClass(QStringLiteral("Material"))))
        if (!material && TqorSearchAnalogsByPropValues::CanSearchAnalogs(o))
            material = static_cast<TMaterial*>(o);
    ASSERT_NE(material, nullptr);
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    form->PageControl()->setCurrentWidget(tree->parentWidget());
    QCoreApplication::processEvents();
    ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(tree, material, false));
    form->TreeZone()->UpdateView();
    QAction* command = form->Action(QStringLiteral("ActionAnalogs"));
    ASSERT_TRUE(command->isEnabled());
    bool ran = false;
    WhenModal(
        [&](QDialog* dialog) {
            auto* f = qobject_cast<TfrmObjectAnalogs*>(dialog);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->SourceObject(), material);
            EXPECT_EQ(f->windowTitle(),
                      QStringLiteral("Поиск аналога \"%1\"").arg(material->GetDisplayValue()));
            EXPECT_TRUE(f->cbKinds[0]->isChecked());
            EXPECT_TRUE(f->ActionFind->isVisible());
            EXPECT_FALSE(f->ActionCategoriesManager->isVisible()) << "not in edit mode";
            EXPECT_FALSE(f->GridValues().empty());
        },
        &ran);
    command->trigger();
    EXPECT_TRUE(ran);
}

} // namespace
