// The copy dialog driven through its controls over the seeded catalogue: what the new object has per
// choice, the check-group rule of a sortament, the duplicate questions, the progress display, a copy
// that fails and a cancel; the catalogue window's "Создать копию..." once.
#include "tests/Client/catalogue/copy/CopyFixture.h"
#include "tests/Client/tools/categories/ModalDriver.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/ShellUtils.h"
#include "Client/catalogue/copy/BoldObjectCopier.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/DescriptionServices.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/TypoSizeRows.h"
#include "testsupport/catalogue/UpgradeBench.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QStatusBar>

using namespace copytest;

namespace {

class CloneObjectTest : public ::testing::Test, public CopyFixture {
protected:
    void SetUp() override {
        file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
        ASSERT_TRUE(Open(file->connectionString()));
        InstallEditorDispatch();
        for (int k = 0; k <= int(TEditorKind::AdmElementEditor); ++k)
            RegisterEditor(TEditorKind(k), [this](osys::Object* o, const TNewObjectParams&) {
                informed.push_back(o);
                return o;
            });
        RegisterCloneObject(&FindMaterialByName);
    }
    void TearDown() override {
        for (int k = 0; k <= int(TEditorKind::AdmElementEditor); ++k)
            RegisterEditor(TEditorKind(k), {});
        ClientServices() = TClientServices{};
    }

    // The catalogue window's slot on the source, the act run on the window once it shows.
    osys::Object* Run(TAbsTreeElement* source, const std::function<void(TfrmCloneObject*)>& act) {
        osys::Object* result = nullptr;
        EXPECT_TRUE(
            DriveModal<TfrmCloneObject>([&] { result = ClientServices().CopyObject(source, nullptr); }, act));
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        return result;
    }
    // The user's clicks: each named choice set as asked.
    static void Choose(TfrmCloneObject* w, const std::map<QString, bool>& choices) {
        for (const auto& [role, on] : choices) {
            QCheckBox* item = w->Item(role);
            ASSERT_NE(item, nullptr) << role.toStdString();
            if (item->isChecked() != on)
                item->click();
        }
    }
    static void Rename(TfrmCloneObject* w, const QString& name) {
        w->edName->clear();
        TypeText(w->edName, name);
    }
    int SortamentsNamed(const QString& name) {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM SORTAMENT WHERE NAME=?"), {name}).toInt();
    }

    std::unique_ptr<testsupport::CatalogueFile> file;
    TTestDialogService dialogs;
    std::vector<osys::Object*> informed;
};

// The window as it opens: the name, the choices of the source's class in order, all checked, the
// height by class; a name of blanks disables OK.
TEST_F(CloneObjectTest, OpensWithNameChoicesAndHeightByClass) {
    struct Case {
        const char* label;
        TAbsTreeElement* source;
        QStringList roles;
        int height;
    };
    const Case cases[] = {
        {"material", material, {"gost_Mat", "description", "substitutes", "propValue"}, 318},
        {"sortament",
         sortament,
         {"gost_Sort", "shape", "processing", "description", "propDef", "material", "typoSizeValue",
          "propValue"},
         420},
        {"shape", shape, {"description", "propValue"}, 318},
        {"processing", rolled, {"description", "propValue"}, 318},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Run(c.source, [&](TfrmCloneObject* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Создание копии объекта"));
            EXPECT_EQ(w->edName->text(), c.source->GetName() + QStringLiteral(" (копия)"));
            EXPECT_EQ(w->height(), c.height);
            QStringList roles;
            for (int i = 0; i < w->ItemCount(); ++i) {
                EXPECT_TRUE(w->Item(i)->isChecked());
                roles << w->MemberList[i].section('=', 0, 0);
            }
            EXPECT_EQ(roles, c.roles);
            EXPECT_TRUE(w->btnOK->isEnabled());
            // A picture for a person when VD_SCREENSHOT names a file: the sortament's window.
            const QString path = qEnvironmentVariable("VD_SCREENSHOT");
            if (!path.isEmpty() && c.source == sortament)
                EXPECT_TRUE(w->grab().save(path));

            for (const QString& blank : {QStringLiteral(""), QStringLiteral("   ")}) {
                Rename(w, blank);
                EXPECT_FALSE(w->btnOK->isEnabled());
            }
            Rename(w, QStringLiteral(" x "));
            EXPECT_TRUE(w->btnOK->isEnabled());
            EXPECT_FALSE(w->StatusBar->isVisible());
            EXPECT_EQ(w->GetHelpContext(), 915);
            w->btnExit->click();
        });
    }
    EXPECT_EQ(space.calls.front().what, QStringLiteral("lock"));
    EXPECT_EQ(space.calls.front().mode, 4);
}

// A refused lock opens no window; Cancel commits an empty block.
TEST_F(CloneObjectTest, RefusedLockAndCancelChangeNothing) {
    space.lockAnswer = 1;
    // A window that opened anyway is closed by the first event served, and noticed.
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    EXPECT_EQ(ClientServices().CopyObject(material, nullptr), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    space.lockAnswer = 0;
    EXPECT_EQ(Run(material, [](TfrmCloneObject* w) { w->btnExit->click(); }), nullptr);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(space.UndoManager()->Level(), 0);
}

// A material per choice set: the document, description, substitutes and values go exactly when chosen.
TEST_F(CloneObjectTest, MaterialCopyFollowsTheChoices) {
    struct Case {
        const char* label;
        std::map<QString, bool> choices;
        bool document, description, substitutes, values;
    };
    const Case cases[] = {
        {"all", {}, true, true, true, true},
        {"none",
         {{"gost_Mat", false}, {"description", false}, {"substitutes", false}, {"propValue", false}},
         false,
         false,
         false,
         false},
        {"document and values", {{"description", false}, {"substitutes", false}}, true, false, false, true},
        {"description and substitutes",
         {{"gost_Mat", false}, {"propValue", false}},
         false,
         true,
         true,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("Сталь копия %1").arg(++n);
        auto* copy = dynamic_cast<TMaterial*>(Run(material, [&](TfrmCloneObject* w) {
            Choose(w, c.choices);
            Rename(w, QStringLiteral("  ") + name + QStringLiteral(" "));
            w->btnOK->click();
        }));
        ASSERT_NE(copy, nullptr);
        EXPECT_GT(copy->id(), 0); // the block committed and saved it
        EXPECT_EQ(copy->GetName(), name);
        EXPECT_EQ(copy->GetPartOf(), material->GetPartOf());
        EXPECT_EQ(copy->GetGost_Mat(), c.document ? materialDocument : nullptr);
        EXPECT_EQ(GetDescriptionPlainText(copy).contains(QStringLiteral("Сталь качественная")),
                  c.description);
        EXPECT_EQ(copy->GetSubstitutes().Includes(substitute), c.substitutes);
        EXPECT_EQ(copy->GetPropValue().Count(), c.values ? 1 : 0);
    }
}

// A sortament per choice set, through the SQL copier: links, description, defining sizes with the
// pattern, pairs with their documents, typo-sizes with their values, own values.
TEST_F(CloneObjectTest, SortamentCopyFollowsTheChoices) {
    struct Case {
        const char* label;
        std::map<QString, bool> choices;
        bool links, description, sizes, pairs, rows, values;
    };
    const Case cases[] = {
        {"all", {}, true, true, true, true, true, true},
        {"none",
         {{"gost_Sort", false},
          {"shape", false},
          {"processing", false},
          {"description", false},
          {"material", false},
          {"typoSizeValue", false},
          {"propValue", false},
          {"propDef", false}},
         false,
         false,
         false,
         false,
         false,
         false},
        {"rows without defining sizes the pattern uses",
         {{"propDef", false}},
         true,
         true,
         false,
         true,
         false,
         true},
        {"defining sizes and pairs",
         {{"typoSizeValue", false}, {"description", false}, {"propValue", false}},
         true,
         false,
         true,
         true,
         false,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("Лист копия %1").arg(++n);
        auto* copy = dynamic_cast<TSortament*>(Run(sortament, [&](TfrmCloneObject* w) {
            Choose(w, c.choices);
            Rename(w, name);
            w->btnOK->click();
        }));
        ASSERT_NE(copy, nullptr);
        EXPECT_GT(copy->id(), 0);
        EXPECT_EQ(copy->GetName(), name);
        EXPECT_EQ(SortamentsNamed(name), 1);
        EXPECT_EQ(copy->GetPartOf(), sheets);
        EXPECT_EQ(copy->GetGost_SORT(), c.links ? document : nullptr);
        EXPECT_EQ(copy->GetShape(), c.links ? shape : nullptr);
        EXPECT_EQ(copy->GetProcessing(), c.links ? rolled : nullptr);
        EXPECT_EQ(GetDescriptionPlainText(copy).contains(QStringLiteral("Лист стальной")), c.description);
        EXPECT_EQ(copy->GetPropDef().Count(), c.sizes ? 3 : 0);
        bool patternUsesSize = false;
        for (TFieldDef* field : copy->GetDesignationPattern()->GetFieldDef())
            patternUsesSize = patternUsesSize || field->GetPropDef() == sizes[0];
        EXPECT_EQ(patternUsesSize, c.sizes);
        EXPECT_EQ(copy->GetSortamentMaterial().Count(), c.pairs ? 3 : 0);
        for (TSortamentMaterial* pair : copy->GetSortamentMaterial())
            EXPECT_NE(pair->GetGost_TU(), nullptr);
        // Without the list the copy has no row until the user enters one, in the file too.
        EXPECT_EQ(copy->GetTypoSizeValue().Count(), c.rows ? 20 : 0);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM TYPOSIZEVALUE WHERE SORTAMENT=?"), {copy->id()})
                      .toInt(),
                  c.rows ? 20 : 0);
        if (c.rows)
            EXPECT_EQ(testsupport::FirstTypoSize(copy)->GetPropValue().Count(), 3);
        EXPECT_EQ(copy->GetPropValue().Count(), c.values ? 1 : 0);
    }
}

// Unchecking the defining sizes disables the typo-size item, and unchecks it only when the pattern
// uses one of them; checking them again enables it without checking it.
TEST_F(CloneObjectTest, DefiningSizesRuleTheTypoSizeItem) {
    struct Case {
        const char* label;
        TSortament* source;
        bool uncheckedWhenOff;
    };
    const Case cases[] = {{"pattern uses a size", sortament, true}, {"pattern uses none", namesake, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Run(c.source, [&](TfrmCloneObject* w) {
            QCheckBox* sizesItem = w->Item(4);
            QCheckBox* rows = w->Item(6);
            sizesItem->click();
            EXPECT_FALSE(rows->isEnabled());
            EXPECT_EQ(rows->isChecked(), !c.uncheckedWhenOff);
            sizesItem->click();
            EXPECT_TRUE(rows->isEnabled());
            EXPECT_EQ(rows->isChecked(), !c.uncheckedWhenOff);
            w->btnExit->click();
        });
    }
    // Disabled but checked, the list is still copied.
    auto* copy = dynamic_cast<TSortament*>(Run(namesake, [](TfrmCloneObject* w) {
        w->Item(4)->click();
        w->btnOK->click();
    }));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypoSizeValue().Count(), 2);
}

// Duplicates by class: the question with the names filled in once, Yes opening the found object's
// information, the window staying open; names that differ only in letter case are the same name.
TEST_F(CloneObjectTest, DuplicatesAreAskedAndShown) {
    auto* strip = named<TSortament>(QStringLiteral("Полоса"), sheets);
    strip->SetProcessing(cold);
    strip->SetGost_SORT(document);
    auto* marked = named<TSortament>(QStringLiteral("Лист \"%s\""), sheets);
    marked->SetProcessing(rolled);
    marked->SetGost_SORT(document);
    space.SystemPersistence()->save();
    const QString documentName = QStringLiteral("ГОСТ 19903-74");
    struct Case {
        const char* label;
        TAbsTreeElement* source;
        QString name;
        std::map<QString, bool> choices;
        osys::Object* found; // none: no duplicate, a copy is made
        QString question;
    };
    const Case cases[] = {
        {"material with its document",
         material,
         QStringLiteral("СТАЛЬ 45"),
         {},
         material,
         QStringLiteral("Материал уже присутствует в справочнике.\n  Наименование: Сталь 45\nДокумент: ГОСТ "
                        "1050-88\nПоказать указанный материал в справочнике?")},
        {"material without document among those without",
         material,
         QStringLiteral("сталь 50"),
         {{"gost_Mat", false}},
         bareMaterial,
         QStringLiteral(
             "Материал уже присутствует в справочнике.\n  Наименование: Сталь 50\nДокумент: \nПоказать "
             "указанный материал в справочнике?")},
        {"sortament in another letter case",
         sortament,
         QStringLiteral("ЛИСТ"),
         {},
         sortament,
         QStringLiteral(
             "Сортамент уже присутствует в справочнике.\n  Наименование: Лист\n  Документ: %1\n  "
             "Обработка: Горячекатаный\n  Группа: Листы\nПоказать указанный сортамент в справочнике?")
             .arg(documentName)},
        {"sortament name holding a mark",
         sortament,
         QStringLiteral("лист \"%s\""),
         {},
         marked,
         QStringLiteral(
             "Сортамент уже присутствует в справочнике.\n  Наименование: Лист \"%s\"\n  Документ: %1\n  "
             "Обработка: Горячекатаный\n  Группа: Листы\nПоказать указанный сортамент в справочнике?")
             .arg(documentName)},
        {"shape",
         shape,
         QStringLiteral("прямоугольник"),
         {},
         shape,
         QStringLiteral(
             "Объект \"Прямоугольник\" уже присутствует в выбранной группе.\nПоказать указанный объект в "
             "справочнике?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.Clear();
        informed.clear();
        dialogs.Answer(mrYes);
        bool stayed = false;
        EXPECT_EQ(Run(c.source,
                      [&](TfrmCloneObject* w) {
                          Choose(w, c.choices);
                          Rename(w, c.name);
                          w->btnOK->click();
                          stayed = w->isVisible();
                          w->btnExit->click();
                      }),
                  nullptr);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{c.question});
        EXPECT_EQ(informed, std::vector<osys::Object*>{c.found});
    }
    // The same name with another processing (or none) is no duplicate.
    dialogs.Clear();
    auto* copy = dynamic_cast<TSortament*>(Run(sortament, [](TfrmCloneObject* w) {
        Rename(w, QStringLiteral("ПОЛОСА"));
        w->btnOK->click();
    }));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    EXPECT_EQ(copy->GetName(), QStringLiteral("ПОЛОСА"));
    // No answered question opens nothing.
    dialogs.Clear();
    informed.clear();
    dialogs.Answer(mrNo);
    Run(material, [](TfrmCloneObject* w) {
        Rename(w, QStringLiteral("Сталь 45"));
        w->btnOK->click();
        w->btnExit->click();
    });
    EXPECT_TRUE(informed.empty());
}

// While the copier reports progress the status bar shows and the buttons are hidden; afterwards the
// buttons are back.
TEST_F(CloneObjectTest, ProgressShowsTheStatusBarInsteadOfTheButtons) {
    std::vector<std::pair<bool, bool>> seen;
    QStringList captions;
    auto* copy = Run(sortament, [&](TfrmCloneObject* w) {
        QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, w, [&seen, w](int value) {
            if (value > 0)
                seen.emplace_back(w->StatusBar->isVisible(), w->pnButtons->isVisible());
        });
        w->Indicator.SetHandler(true, [&captions, w](int event, int value, const QString& text) {
            if (event == peCaption && !text.isEmpty())
                captions << text;
            return w->ProgressHandler(event, value, text);
        });
        w->btnOK->click();
    });
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(seen.empty());
    for (const auto& [status, buttons] : seen) {
        EXPECT_TRUE(status);
        EXPECT_FALSE(buttons);
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("Создание типоразмеров")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Копирование типоразмеров")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Свойства типоразмеров")));
}

// A copy the database refuses half-way: the error is shown, the window stays open, and nothing new is
// left once the dialog's block commits.
TEST_F(CloneObjectTest, FailedCopyLeavesNoNewObject) {
    QSqlQuery ddl(space.Connection());
    ASSERT_TRUE(ddl.exec(QStringLiteral("CREATE TRIGGER FAIL_VALUES BEFORE INSERT ON PROPVALUE BEGIN "
                                        "SELECT RAISE(ABORT,'injected'); END")));
    const int sortaments = Count(QStringLiteral("SORTAMENT"));
    bool stayed = false;
    EXPECT_EQ(Run(sortament,
                  [&](TfrmCloneObject* w) {
                      w->btnOK->click();
                      stayed = w->isVisible() && w->pnButtons->isVisible() && w->edName->isEnabled();
                      w->btnExit->click();
                  }),
              nullptr);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("Копия не создана")))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_EQ(Count(QStringLiteral("SORTAMENT")), sortaments);
    EXPECT_EQ(SortamentsNamed(QStringLiteral("Лист (копия)")), 0);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

// A copy refused at each of its statements in turn (the sortament's: the SQL copier's reservations and
// rows, then the save of the dialog's block; the material's: its save), through the window: every table
// holds what it held before (the identity counter aside, which a refused save's reservation may advance),
// memory knows no object the file lacks, and the one message says the copy was not made; once the number
// passes the last statement the copy is made.
TEST_F(CloneObjectTest, RefusedAtAnyStatementLeavesTheCatalogueAsItWas) {
    const auto contents = [this] { return testsupport::databaseDigest(space.Connection(), {"BOLD_ID"}); };
    const auto inMemory = [this](const char* cls) {
        int n = 0;
        for (osys::Object* o : space.GetSystem()->knownExtent(space.GetSystem()->model().findClass(cls)))
            n += o->isDeleted() ? 0 : 1;
        return n;
    };
    const std::pair<const char*, TAbsTreeElement*> sources[] = {{"Sortament", sortament},
                                                                {"Material", material}};
    for (const auto& [cls, source] : sources) {
        SCOPED_TRACE(cls);
        bool made = false;
        for (int n = 1; n < 1000 && !made; ++n) {
            SCOPED_TRACE(n);
            const QString before = contents();
            const int known = inMemory(cls);
            dialogs.Clear();
            osys::persist::faults::refuseStatement(n);
            osys::Object* copy = Run(source, [](TfrmCloneObject* w) {
                w->btnOK->click();
                if (w->isVisible())
                    w->btnExit->click();
            });
            const int refused = osys::persist::faults::refused();
            osys::persist::faults::clear();
            if (refused == 0) {
                made = true;
                EXPECT_NE(copy, nullptr);
                EXPECT_TRUE(dialogs.MessageTexts().isEmpty())
                    << dialogs.MessageTexts().join('|').toStdString();
                break;
            }
            EXPECT_EQ(copy, nullptr);
            ASSERT_EQ(contents(), before) << "the file changed";
            EXPECT_EQ(inMemory(cls), known) << "memory holds a copy the file lacks";
            const QStringList told = dialogs.MessageTexts();
            ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("не создана")) ||
                        told[0].contains(QStringLiteral("не сохранены")))
                << told[0].toStdString();
            for (const char* wrong : {"disk is full", "осталс"})
                EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
            EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
        }
        EXPECT_TRUE(made) << "the copy was never made";
    }
}

// A member copy that raises after the copier wrote its rows (the source's description cannot be read):
// the error is shown, the window stays open, and the sortament the copier wrote is gone again once the
// dialog's block commits.
TEST_F(CloneObjectTest, FailedMemberCopyLeavesNoNewObject) {
    const qint32 sourceId = sortament->id();
    const int sortaments = Count(QStringLiteral("SORTAMENT"));
    // A new session holds none of the source's parts: the description is read when it is copied.
    ASSERT_TRUE(space.Reconnect());
    auto* source = dynamic_cast<TSortament*>(GetObjectByIntID(*space.SystemPersistence(), sourceId));
    ASSERT_NE(source, nullptr);
    bool stayed = false;
    QStringList shown;
    EXPECT_EQ(
        Run(source,
            [&](TfrmCloneObject* w) {
                QSqlQuery ddl(space.Connection());
                ASSERT_TRUE(ddl.exec(QStringLiteral("ALTER TABLE DESCRIPTION RENAME TO DESCRIPTION_AWAY")));
                w->btnOK->click();
                shown = dialogs.MessageTexts();
                ASSERT_TRUE(ddl.exec(QStringLiteral("ALTER TABLE DESCRIPTION_AWAY RENAME TO DESCRIPTION")));
                stayed = w->isVisible() && w->btnOK->isEnabled();
                w->btnExit->click();
            }),
        nullptr);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(shown.size(), 1);
    // Said in the program's words, not the driver's.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Данные не прочитаны"))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("no such table"), Qt::CaseInsensitive))
        << shown[0].toStdString();
    EXPECT_EQ(Count(QStringLiteral("SORTAMENT")), sortaments);
    EXPECT_EQ(SortamentsNamed(QStringLiteral("Лист (копия)")), 0);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

// "Создать копию..." of the catalogue window copies the selected material and selects the copy.
TEST_F(CatalogueWindowTest, CopyCommandSelectsTheNewObject) {
    ClientServices() = TClientServices{};
    RegisterCatalogueWindow();
    RegisterCloneObject(&FindMaterialByName);
    ASSERT_NE(OpenWindow(), nullptr);
    form->SetEditMode(true);
    TMaterial* source = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (m->GetPartOf()) {
            source = m;
            break;
        }
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(SelectInMaterials(form, source));
    QAction* command = form->Action(QStringLiteral("ActionCloneObject"));
    ASSERT_TRUE(command->isEnabled());
    EXPECT_EQ(command->text().remove('&'), QStringLiteral("Создать копию..."));
    EXPECT_TRUE(DriveModal<TfrmCloneObject>([command] { command->trigger(); },
                                            [](TfrmCloneObject* w) { w->btnOK->click(); }));
    form->Tree(QStringLiteral("btvMaterial"))->DisplayAll();
    osys::Object* current = form->CurrentTree()->GetCurrentObject();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, source);
    EXPECT_EQ(static_cast<TMaterial*>(current)->GetName(), source->GetName() + QStringLiteral(" (копия)"));
    EXPECT_GT(current->id(), 0);
    form->close();
    ClientServices() = TClientServices{};
}

} // namespace
