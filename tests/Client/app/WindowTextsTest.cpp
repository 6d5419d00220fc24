// Texts a user reads in the program's windows, over a copy of the demo catalogue with the program's real
// windows: captions shown once and under the right name, command captions that follow the selection, a
// disabled command that says what to choose first, a name list that closes when nothing matches, name
// fields that open at the start of their text.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/app/PropDefWizardSteps.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/CaptionsSeen.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

class WindowTextsTest : public ProgramWindowTest {
public:
    using ProgramWindowTest::RunEnabled;
    // Runs the command on the object (shown first) with the act on the wizard window once it has settled
    // on its first step.
    void OnWizard(osys::Object* object, const char* command, const std::function<void(TkxWizardForm*)>& act) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(object));
        bool ran = false;
        testsupport::WhenWizardShown(act, &ran);
        RunEnabled(command);
        ASSERT_TRUE(ran) << command;
    }
    // Runs the tool's command with the act on its window.
    void OnTool(const char* command, const std::function<void(QDialog*)>& act) {
        bool ran = false;
        WhenModal(act, &ran);
        RunEnabled(command);
        ASSERT_TRUE(ran) << command;
    }
    template <class T> T* ByName(const char* name) { return Named<T>(name); }
    TObjectSpace* Space() { return space; }
    QAction* WindowCommand(const char* name) { return A(name); }

protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1280, 800)), nullptr);
    }
    void TearDown() override {
        delete ExistingPropDefManager();
        delete CoatingManagerInstance();
        ProgramWindowTest::TearDown();
    }
};

// Clicks the tab of the caption in the window's page control that has one, as the user does.
void ClickTab(QWidget* window, const QString& caption) {
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        for (int tab = 0; tab < bar->count(); ++tab)
            if (bar->isVisible() && testsupport::CaptionAsRead(bar->tabText(tab)) == caption) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                testsupport::LayOutNow();
                return;
            }
    ADD_FAILURE() << "no tab " << caption.toStdString();
}

// What is wrong with the captions the window shows now: a caption read twice ("Описание" over
// "Описание"), and a text the window names itself (a comment, a replacement condition) titled
// "Описание" as well (a tab "Описание" names a page of its own).
QStringList CaptionFaults(QWidget* window, const QString& where) {
    testsupport::LayOutNow();
    QStringList faults;
    for (const QString& twice : testsupport::CaptionsSeenTwice(window))
        faults << QStringLiteral("%1: \"%2\" twice").arg(where, twice);
    const QString description = QStringLiteral("Описание");
    bool descriptionTab = false;
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        for (int tab = 0; tab < bar->count(); ++tab)
            descriptionTab = descriptionTab || (testsupport::SeenByUser(bar) &&
                                                testsupport::CaptionAsRead(bar->tabText(tab)) == description);
    const QStringList seen = testsupport::CaptionsSeen(window);
    for (const char* own : {"Комментарий", "Условие замены"})
        if (seen.contains(QString::fromUtf8(own)) && seen.contains(description) && !descriptionTab)
            faults
                << QStringLiteral("%1: \"%2\" titled \"%3\"").arg(where, QString::fromUtf8(own), description);
    return faults;
}

// An enumeration of the common properties with one value, written to the catalogue, that the property
// windows show.
TPropDef* EnumerationWithAValue(WindowTextsTest* test) {
    osys::ObjectSpace& system = *test->Space()->GetSystem();
    auto* group = test->ByName<TPropDefGroup>("Физические свойства");
    EXPECT_NE(group, nullptr);
    if (!group)
        return nullptr;
    TUndoManager* undo = test->Space()->UndoManager();
    undo->BeginChanges();
    auto* definition = static_cast<TPropDef*>(system.create(QString::fromUtf8(TPropDef::ClassName)));
    definition->SetName(QStringLiteral("Категория поставки"));
    definition->SetPropType(1);
    definition->SetPartOf(group);
    auto* item =
        static_cast<TPropDefEnumItem*>(system.create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
    item->SetPropDef(definition);
    item->SetItemValue(QStringLiteral("В"));
    undo->CommitChanges();
    return definition;
}

// One window of the table: how the user opens it and reads its captions (on each page or step where
// it has several).
struct TCaptionCase {
    const char* window;
    std::function<QStringList(WindowTextsTest*)> read;
};

// The tool of the command, on its tab of the caption (none: as it opens), read.
std::function<QStringList(WindowTextsTest*)> ToolOnTab(const char* command, const char* tab) {
    return [command, tab](WindowTextsTest* test) {
        QStringList faults;
        test->OnTool(command, [&](QDialog* tool) {
            if (tab)
                ClickTab(tool, QString::fromUtf8(tab));
            faults = CaptionFaults(tool, tool->windowTitle());
        });
        return faults;
    };
}

const TCaptionCase kCaptionCases[] = {
    {"the value editor of an enumeration",
     [](WindowTextsTest* test) {
         QStringList faults;
         TPropDef* definition = EnumerationWithAValue(test);
         if (!definition)
             return faults;
         test->RunEnabled("ActionPropDefManager");
         TfrmPropDefManager* manager = ExistingPropDefManager();
         EXPECT_NE(manager, nullptr);
         if (!manager)
             return faults;
         manager->LocatePropDef(definition);
         manager->UpdateActions();
         EXPECT_TRUE(manager->ActionUpdate->isEnabled());
         bool editorShown = false;
         testsupport::WhenWizardShown([&](TkxWizardForm* wizard) {
             TfrmPropDefWizard* page = nullptr;
             ASSERT_NO_FATAL_FAILURE(GoToTheFirstEnumValue(wizard, &page));
             WhenModalOf<TfrmEnumItemEditor>(
                 [&](TfrmEnumItemEditor* editor) {
                     faults = CaptionFaults(editor, QStringLiteral("Ввод значения"));
                 },
                 &editorShown);
             page->ActionEdit->trigger();
         });
         manager->ActionUpdate->trigger();
         EXPECT_TRUE(editorShown);
         return faults;
     }},
    {"the coatings tool", ToolOnTab("ActionCoating", nullptr)},
    {"the composites tool on its description tab", ToolOnTab("ActionComposites", "Описание")},
    {"the suppliers tool on its description tab", ToolOnTab("ActionSuppliers", "Описание")},
    {"the material wizard, every step",
     [](WindowTextsTest* test) {
         QStringList faults;
         test->OnWizard(test->ByName<TMaterial>("Сталь 20"), "ActionUpdate", [&](TkxWizardForm* window) {
             const int count = window->Wizard()->Steps().Count();
             for (int step = 0; step < count; ++step) {
                 ASSERT_TRUE(
                     QTest::qWaitFor([&] { return window->Wizard()->Steps().CurrentIndex() == step; }));
                 faults << CaptionFaults(window, window->LabTopCaption->text());
                 if (step + 1 < count)
                     window->ActionNext->trigger();
             }
         });
         return faults;
     }},
};

// Each caption names one part of the window once: the description's own caption does not repeat the
// window's "Описание" (a label, a tab, a step heading), nor title a comment or a replacement condition.
TEST_F(WindowTextsTest, EveryCaptionIsReadOnceAndNamesItsPart) {
    for (const TCaptionCase& c : kCaptionCases) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(c.read(this), QStringList());
    }
}

// The captions of the catalogue window's tree commands as its menus and bar show them: change, delete,
// information, new group, new object.
QStringList TreeCommandCaptions(WindowTextsTest* test) {
    QStringList captions;
    for (const char* name :
         {"ActionUpdate", "ActionDelete", "ActionInform", "ActionNewTreeNode", "ActionNewTreeLeaf"})
        captions << test->WindowCommand(name)->text();
    return captions;
}

// The captions of the tree commands follow what the tree shows chosen: the material's, the sortament's,
// and the neutral ones once nothing is chosen (the tree collapsed, another tree with nothing chosen in it),
// never those of an object no longer chosen.
TEST_F(WindowTextsTest, TreeCommandCaptionsFollowTheSelection) {
    const QStringList materials = {QStringLiteral("Новая группа материалов..."),
                                   QStringLiteral("Новый материал...")};
    const QStringList shapes = {QStringLiteral("Новая группа форм..."), QStringLiteral("Новая форма...")};
    const QStringList sortaments = {QStringLiteral("Новая группа сортаментов..."),
                                    QStringLiteral("Новый сортамент...")};
    const QStringList material = {QStringLiteral("Изменить материал..."), QStringLiteral("Удалить материал"),
                                  QStringLiteral("Подробнее о материале...")};
    const QStringList sortament = {QStringLiteral("Изменить сортамент..."),
                                   QStringLiteral("Удалить сортамент"),
                                   QStringLiteral("Подробнее о сортаменте...")};
    const QStringList none = {QStringLiteral("Изменить объект..."), QStringLiteral("Удалить объект"),
                              QStringLiteral("Подробнее...")};
    // The page of the trees' page control that holds the tree, as the user opens it in the outlook bar.
    const auto openTree = [this](const char* page) {
        QTabWidget* pages = form->PageControl();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->objectName() == QLatin1String(page))
                pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
        form->UpdateCommands();
    };
    struct TStep {
        const char* what;
        std::function<void()> act;
        QStringList captions;
    };
    const TStep steps[] = {
        {"Сталь 20 chosen", [this] { ShowInTree(Named<TMaterial>("Сталь 20")); }, material + materials},
        {"the tree collapsed", [this] { A("ActionCollapse")->trigger(); }, none + materials},
        {"Круг горячекатаный chosen", [this] { ShowInTree(Named<TSortament>("Круг горячекатаный")); },
         sortament + sortaments},
        {"the shapes tree with nothing chosen",
         [&] {
             openTree("tsShape");
             A("ActionCollapse")->trigger();
         },
         none + shapes},
        {"back to the sortaments, collapsed before", [&] { openTree("tsSortament"); }, QStringList()},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        QCoreApplication::processEvents();
        const QStringList shown = TreeCommandCaptions(this);
        if (!step.captions.isEmpty()) {
            EXPECT_EQ(shown, step.captions);
            continue;
        }
        // Whatever the sortaments tree shows chosen now, the captions are its own, not the shapes'.
        osys::Object* chosen = form->TreeZone()->GetCurrentElement();
        EXPECT_EQ(shown.mid(3), sortaments);
        EXPECT_EQ(shown.mid(0, 3), chosen && dynamic_cast<TSortament*>(chosen) ? sortament : none)
            << (chosen ? chosen->classInfo()->name.toStdString() : std::string("nothing chosen"));
    }
}

// The material picker of a new sortament's pairs: "Выбрать" stays disabled until the technical
// conditions document is chosen, and the pointer resting on it reads what to choose first; with the
// document chosen it selects.
TEST_F(WindowTextsTest, TheMaterialPickerSaysWhatToChooseBeforeItSelects) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    auto* steel = Named<TMaterial>("Сталь 20");
    auto* conditions = Named<TGOST_TU>("ГОСТ 1050-2013");
    ASSERT_TRUE(round && steel && conditions);
    bool picked = false, disabled = false, enabledWithDocument = false;
    QString hint, hintWithDocument;
    OnWizard(round, "ActionNewTreeLeaf", [&](TkxWizardForm* window) {
        auto* wizard = qobject_cast<TfrmSortamentWizard*>(window->Wizard()->parent());
        ASSERT_NE(wizard, nullptr);
        wizard->edName->setFocus();
        TypeText(wizard->edName->lineEdit(), QStringLiteral("Круг опытный"));
        wizard->Sortament()->SetGost_SORT(round->GetGost_SORT());
        window->Wizard()->UpdateStep();
        while (window->ActionNext->isEnabled() && !wizard->tvSortamentMaterial->isVisible())
            window->ActionNext->trigger();
        ASSERT_TRUE(wizard->tvSortamentMaterial->isVisible()) << "the pairs step";
        WhenModalOf<TfrmVodudoruDelect>(
            [&](TfrmVodudoruDelect* picker) {
                ASSERT_TRUE(LocateTreeElement(picker->btv, steel));
                QCoreApplication::processEvents();
                disabled = !picker->btnSelect->isEnabled();
                hint = testsupport::ToolTipShown(picker->btnSelect);
                WhenModalOf<TfrmDocumSelect>([&](TfrmDocumSelect* documents) {
                    ASSERT_TRUE(LocateTreeElement(documents->btv, conditions));
                    QCoreApplication::processEvents();
                    ASSERT_TRUE(documents->btnSelect->isEnabled());
                    QTest::mouseClick(documents->btnSelect, Qt::LeftButton);
                });
                QTest::mouseClick(picker->btnDocum, Qt::LeftButton);
                enabledWithDocument = picker->btnSelect->isEnabled();
                hintWithDocument = testsupport::ToolTipShown(picker->btnSelect);
                QTest::mouseClick(picker->btnSelect, Qt::LeftButton);
            },
            &picked);
        wizard->ActionInsertSortamentMaterial->trigger();
    });
    ASSERT_TRUE(picked);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(hint.contains(QStringLiteral("документ на ТУ"), Qt::CaseInsensitive)) << hint.toStdString();
    EXPECT_TRUE(enabledWithDocument);
    EXPECT_FALSE(hintWithDocument.contains(QStringLiteral("документ на ТУ"), Qt::CaseInsensitive))
        << hintWithDocument.toStdString();
}

// A new object's wizard with its "Далее" grey says in its tool tip what the step still misses, and
// says nothing of it once the step is complete: a material without a name, a sortament with a name but
// no document.
TEST_F(WindowTextsTest, AGreyNextSaysWhatTheStepStillMisses) {
    struct TCase {
        const char* wizard;
        osys::Object* beside;
        const char* name;    // typed into the name field
        const char* missing; // what the grey "Далее" says
    };
    const TCase cases[] = {
        {"a new material", Named<TMaterial>("Сталь 20"), "", "Введите наименование"},
        {"a new sortament", Named<TSortament>("Круг горячекатаный"), "Круг опытный",
         "Выберите документ на сортамент"},
    };
    auto* round = Named<TSortament>("Круг горячекатаный");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.wizard);
        bool grey = false, completed = false;
        QString hint, hintCompleted;
        OnWizard(c.beside, "ActionNewTreeLeaf", [&](TkxWizardForm* window) {
            QWidget* control = window->findChild<QWidget*>(QStringLiteral("edName"));
            ASSERT_NE(control, nullptr);
            auto* combo = qobject_cast<QComboBox*>(control);
            QLineEdit* field = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
            ASSERT_NE(field, nullptr);
            field->setFocus();
            TypeText(field, QString::fromUtf8(c.name));
            QPushButton* next = nullptr;
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == window->ActionNext->text())
                    next = button;
            ASSERT_NE(next, nullptr);
            grey = !next->isEnabled();
            hint = testsupport::ToolTipShown(next);
            // What the step missed, given.
            if (field->text().isEmpty())
                TypeText(field, QStringLiteral("Сталь опытная"));
            if (auto* sortament = dynamic_cast<TSortament*>(window->Wizard()->WizardObject))
                sortament->SetGost_SORT(round->GetGost_SORT());
            window->Wizard()->UpdateStep();
            completed = next->isEnabled();
            hintCompleted = testsupport::ToolTipShown(next);
        });
        EXPECT_TRUE(grey);
        EXPECT_TRUE(hint.contains(QString::fromUtf8(c.missing))) << hint.toStdString();
        EXPECT_TRUE(completed);
        EXPECT_FALSE(hintCompleted.contains(QString::fromUtf8(c.missing))) << hintCompleted.toStdString();
    }
}

// Types the text as the keyboard delivers it: to the open pop-up (a drop-down list takes the keys and
// hands them on to its field) or else to the field.
void TypeAsKeyboard(QWidget* field, const QString& text) {
    for (const QChar ch : text) {
        QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field,
                                &release);
        QCoreApplication::processEvents();
    }
}

// The drop-down of the name field shown now (the completion list or the box's own list), if any.
QAbstractItemView* NameListShown(QComboBox* name) {
    if (QCompleter* completer = name->completer())
        if (completer->popup() && completer->popup()->isVisible())
            return completer->popup();
    return name->view()->isVisible() ? name->view() : nullptr;
}

// The name list of a new object drops down with the letters typed and closes, frame and all, once the
// typed name matches no name; typing on where something matches opens it again.
TEST_F(WindowTextsTest, TheNameListClosesWhenNothingMatches) {
    struct TCase {
        const char* wizard;
        osys::Object* beside;
        const char* matching;
    };
    const TCase cases[] = {
        {"a new sortament", Named<TSortament>("Круг горячекатаный"), "к"},
        {"a new shape", Named<TShape>("Круг"), "к"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.wizard);
        QStringList listedFirst;
        bool shownWhenNothingMatches = true, shownAgain = false;
        int rowsWhenNothingMatches = -1;
        OnWizard(c.beside, "ActionNewTreeLeaf", [&](TkxWizardForm* window) {
            auto* name = window->findChild<QComboBox*>(QStringLiteral("edName"));
            ASSERT_TRUE(name && name->isVisible() && name->lineEdit());
            name->lineEdit()->setFocus();
            TypeAsKeyboard(name->lineEdit(), QString::fromUtf8(c.matching));
            if (QAbstractItemView* shown = NameListShown(name))
                for (int row = 0; row < shown->model()->rowCount(); ++row)
                    listedFirst << shown->model()->index(row, 0).data().toString();
            TypeAsKeyboard(name->lineEdit(), QStringLiteral("ъъ"));
            QAbstractItemView* shown = NameListShown(name);
            shownWhenNothingMatches = shown != nullptr;
            rowsWhenNothingMatches = shown ? shown->model()->rowCount() : 0;
            for (int i = 0; i < 2; ++i)
                QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                  : static_cast<QWidget*>(name->lineEdit()),
                                Qt::Key_Backspace);
            QCoreApplication::processEvents();
            shownAgain = NameListShown(name) != nullptr;
        });
        EXPECT_FALSE(listedFirst.isEmpty()) << "the list drops down with the first letter";
        EXPECT_FALSE(shownWhenNothingMatches) << "a list of " << rowsWhenNothingMatches << " rows stays open";
        EXPECT_TRUE(shownAgain) << "the list comes back when the name matches again";
    }
}

// A name field opens showing the start of a name longer than itself, as drawn: the document's
// "Наименование" and "Обозначение", the names of a material, a sortament, a material group and a shape.
TEST_F(WindowTextsTest, NameFieldsOpenAtTheStartOfTheirText) {
    // Longer than any of the fields at the widest a wizard opens (a window grows for its texts).
    const QString longName = QStringLiteral(
        "Начало названия, которое длиннее поля мастера и не помещается в нём целиком, и ещё раз: название, "
        "которое длиннее поля мастера и не помещается в нём целиком, конец");
    struct TCase {
        const char* field;
        osys::Object* object;
        const char* name; // the field's object name in the window
        bool renamed;     // the object is given the long name first (a window may be wide enough for the demo's)
    };
    auto* document = Named<TGOST_Mat>("ГОСТ 1050-2013");
    const TCase cases[] = {
        {"the document's Наименование", document, "edTitle", true},
        {"the document's Обозначение", document, "edName", true},
        {"a material's name", Named<TMaterial>("Сталь 20"), "edName", true},
        {"a sortament's name", Named<TSortament>("Круг горячекатаный"), "edName", true},
        {"a material group's name", Named<TMaterialGroup>("Стали"), "edName", true},
        {"a shape's name", Named<TShape>("Лист"), "edName", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_NE(c.object, nullptr);
        if (c.renamed) {
            if (auto* gost = dynamic_cast<TGOST_Mat*>(c.object); gost && QLatin1String(c.name) == "edTitle")
                gost->GetGost()->SetTitle(longName);
            else if (gost)
                gost->GetGost()->SetName(longName);
            else
                ASSERT_NO_FATAL_FAILURE(dynamic_cast<TNameAbleObject*>(c.object)->SetName(longName));
        }
        testsupport::TFieldScroll shown;
        OnWizard(c.object, "ActionUpdate", [&](TkxWizardForm* window) {
            QWidget* control = window->findChild<QWidget*>(QLatin1String(c.name));
            ASSERT_NE(control, nullptr);
            auto* combo = qobject_cast<QComboBox*>(control);
            QLineEdit* field = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
            ASSERT_TRUE(field && field->isVisible());
            testsupport::LayOutNow();
            shown = testsupport::FieldScroll(field);
        });
        ASSERT_GT(shown.textWidth, shown.fieldWidth)
            << "the text is longer than the field: " << shown.text.toStdString();
        EXPECT_EQ(shown.cursor, 0) << shown.text.toStdString();
        EXPECT_LT(shown.drawnAt, 8) << "the text is drawn from its first letter";
    }
}

} // namespace
