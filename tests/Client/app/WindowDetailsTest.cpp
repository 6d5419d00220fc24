// Details a user sees in the program's windows, over a copy of the demo catalogue with the program's
// real windows: texts read as the windows draw them (whole or cut), lists that drop down while typing,
// fields that show the start of their text.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/typosizes/TypoSizeLines.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/DrawnText.h"
#include "testsupport/ui/WizardShown.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class WindowDetailsTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1600, 1000)), nullptr);
    }
    // The coating kinds catalogue is kept between visits and still holds the space of the test that
    // opened it, which ends with the test: it goes with the test too.
    void TearDown() override {
        delete CoatingManagerInstance();
        ProgramWindowTest::TearDown();
    }

    // Runs the command ("new material" beside Сталь 20, or its edit) with the act on the material
    // wizard's window once it shows.
    void RunMaterialWizard(const std::function<void(TfrmMaterialWizard*, TkxWizardForm*)>& act,
                           const char* command = "ActionNewTreeLeaf") {
        RunWizard<TfrmMaterialWizard>(Named<TMaterial>("Сталь 20"), command, act);
    }

    // Runs the command on the selected object with the act on the wizard window of the form class once
    // it shows.
    template <class F>
    void RunWizard(osys::Object* selected, const char* command,
                   const std::function<void(F*, TkxWizardForm*)>& act) {
        ShowInTree(selected);
        ASSERT_TRUE(A(command)->isEnabled()) << command;
        bool ran = false;
        // The act starts once the window has taken its first step, which it does on a timer after
        // showing: a step the act moves to is never undone under it.
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* window) {
                auto* wizard = qobject_cast<F*>(window->Wizard()->parent());
                ASSERT_NE(wizard, nullptr);
                act(wizard, window);
            },
            &ran);
        A(command)->trigger();
        ASSERT_TRUE(ran);
    }
};

// The texts of the view's cells (every row under every group, the columns shown) that the view draws
// cut.
QStringList CutCells(const QTreeView* view) {
    QStringList cut;
    const QAbstractItemModel* model = view->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex cell = model->index(row, column, parent);
                if (!view->isColumnHidden(column) &&
                    !testsupport::CellShowsWholeText(view, cell, view->wordWrap()))
                    cut << cell.data().toString();
            }
    }
    return cut;
}

// The summary of a new material shows every row whole, the substitute's name (a row without a value)
// and the parameter names among them, at the window's smallest size and larger.
TEST_F(WindowDetailsTest, TheWizardSummaryShowsEveryRowWhole) {
    TMaterial* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    QStringList shown;
    QList<QStringList> cut;
    RunMaterialWizard([&](TfrmMaterialWizard* wizard, TkxWizardForm* window) {
        wizard->edName->setFocus();
        TypeText(wizard->edName, QStringLiteral("Сталь 45"));
        wizard->Material()->SetGost_Mat(steel->GetGost_Mat());
        wizard->Material()->GetSubstitutes().Add(steel);
        window->Wizard()->UpdateStep();
        const int last = window->Wizard()->Steps().Count() - 1;
        while (window->Wizard()->Steps().CurrentIndex() < last && window->ActionNext->isEnabled())
            window->ActionNext->trigger();
        TframeSummaryPage* page = wizard->Driver()->GetSummaryPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        auto* view = static_cast<QTreeView*>(page->cxGridSummary);
        for (const QSize size : {window->minimumSize(), QSize(1024, 700)}) {
            window->resize(size);
            QCoreApplication::processEvents();
            cut << CutCells(view);
        }
        const QAbstractItemModel* model = view->model();
        for (int group = 0; group < model->rowCount(); ++group)
            for (int row = 0; row < model->rowCount(model->index(group, 0)); ++row)
                shown << model->index(row, TframeSummaryPage::colParam, model->index(group, 0))
                             .data()
                             .toString();
    });
    EXPECT_TRUE(shown.contains(steel->GetDisplayValue())) << shown.join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], QStringList()) << "at the smallest size";
    EXPECT_EQ(cut[1], QStringList()) << "at 1024x700";
}

// A picker field shows the start of a text longer than itself (the document's number, not the end of its
// title), as drawn.
TEST_F(WindowDetailsTest, PickerFieldsShowTheStartOfALongText) {
    testsupport::TFieldScroll shown;
    RunMaterialWizard(
        [&](TfrmMaterialWizard* wizard, TkxWizardForm* window) {
            window->resize(window->minimumSize());
            QCoreApplication::processEvents();
            QLineEdit* field = wizard->edDocum;
            ASSERT_TRUE(field->isVisible());
            shown = testsupport::FieldScroll(field);
        },
        "ActionUpdate");
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("ГОСТ 1050-2013 Металлопродукция")))
        << shown.text.toStdString();
    ASSERT_GT(shown.textWidth, shown.fieldWidth) << "the text is longer than the field";
    EXPECT_EQ(shown.cursor, 0);
    EXPECT_LT(shown.drawnAt, 8) << "the text is drawn from its first letter";
}

// The name list of a new sortament drops down with the first letter typed, lists the names holding what
// is typed, and the typing goes on in the field.
TEST_F(WindowDetailsTest, TheNameListDropsDownWithTheFirstLetterTyped) {
    bool droppedAtOnce = false;
    QStringList listed;
    QString typed;
    RunWizard<TfrmSortamentWizard>(Named<TSortament>("Круг горячекатаный"), "ActionNewTreeLeaf",
                                   [&](TfrmSortamentWizard* wizard, TkxWizardForm*) {
                                       QComboBox* name = wizard->edName;
                                       ASSERT_TRUE(name->isVisible() && name->lineEdit());
                                       name->lineEdit()->setFocus();
                                       TypeText(name->lineEdit(), QStringLiteral("к"));
                                       QCoreApplication::processEvents();
                                       // The field's completion list, or the box's own list.
                                       auto shownList = [name]() -> QAbstractItemView* {
                                           QCompleter* completer = name->completer();
                                           if (completer &&
                                               completer->completionMode() != QCompleter::InlineCompletion &&
                                               completer->popup()->isVisible())
                                               return completer->popup();
                                           return name->view()->isVisible() ? name->view() : nullptr;
                                       };
                                       droppedAtOnce = shownList() != nullptr;
                                       TypeText(name->lineEdit(), QStringLiteral("руг"));
                                       QCoreApplication::processEvents();
                                       typed = name->currentText();
                                       if (const QAbstractItemView* shown = shownList())
                                           for (int row = 0; row < shown->model()->rowCount(); ++row)
                                               listed << shown->model()->index(row, 0).data().toString();
                                   });
    EXPECT_TRUE(droppedAtOnce);
    EXPECT_EQ(typed, QStringLiteral("круг"));
    EXPECT_TRUE(listed.contains(QStringLiteral("Круг горячекатаный")))
        << listed.join(QStringLiteral("; ")).toStdString();
}

// A line of the typo-size editor whose status is not set draws no text in the status column (it drew
// "-1" beside the other lines' pictures); a line with a status draws its picture.
TEST_F(WindowDetailsTest, TheLinesGridDrawsNoNumberForAnUnsetStatus) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(round, nullptr);
    // The demo's pattern names every defining size; a size it leaves out has lines without a status.
    TDesignationPattern* pattern = round->GetDerivedDesignationPattern();
    ASSERT_NE(pattern, nullptr);
    for (TFieldDef* field : pattern->GetFieldDef())
        if (field->GetPropDef() && field->GetPropDef()->GetName() == QStringLiteral("Диаметр"))
            field->SetPropDef(nullptr);
    ShowInTree(round);
    auto* pane = dynamic_cast<TfrmTypoSizes*>(form->ZonesManager()->TypoSizesForm);
    ASSERT_NE(pane, nullptr);
    pane->tv->FocusRecord(1);
    // The user clicks into the pane, which makes it the active zone.
    pane->tv->setFocus();
    form->ZonesManager()->SetActiveZone(form->ZonesManager()->TypoSizesZone);
    pane->UpdateActions();
    ASSERT_TRUE(pane->ActionUpdate->isEnabled());
    QStringList unsetDrawn, setBlank;
    int unset = 0;
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* editor = qobject_cast<TfrmSortamentTypoSizes*>(d);
            ASSERT_NE(editor, nullptr);
            editor->resize(900, 600);
            for (int row = 0; row < editor->tvTypoSizes->GetRecordCount(); ++row) {
                editor->tvTypoSizes->FocusRecord(row);
                QCoreApplication::processEvents();
                QAbstractItemView* lines = editor->tvPropValue;
                lines->clearSelection();
                lines->setCurrentIndex({});
                const QImage shot = lines->viewport()->grab().toImage();
                const QList<osys::Object*> shown = editor->Lines();
                for (int line = 0; line < shown.size(); ++line) {
                    const QModelIndex cell = lines->model()->index(line, 0);
                    const bool drawn = testsupport::DrawsInside(shot, lines->visualRect(cell));
                    const int status = TypoSizeLineStatus(shown[line]);
                    const QString name = lines->model()->index(line, 1).data().toString();
                    if (status != 0 && status != 1) {
                        ++unset;
                        if (drawn)
                            unsetDrawn << name;
                    } else if (!drawn) {
                        setBlank << name;
                    }
                }
            }
        },
        &ran);
    pane->ActionUpdate->trigger();
    ASSERT_TRUE(ran);
    ASSERT_GT(unset, 0) << "the demo has lines without a status";
    EXPECT_EQ(unsetDrawn, QStringList());
    EXPECT_EQ(setBlank, QStringList());
}

// Every step's heading of a new material shows whole beside the step dots, at the window's smallest size.
TEST_F(WindowDetailsTest, WizardHeadingsShowWholeBesideTheStepDots) {
    QStringList headings, cut;
    RunMaterialWizard([&](TfrmMaterialWizard* wizard, TkxWizardForm* window) {
        window->resize(window->minimumSize());
        wizard->edName->setFocus();
        TypeText(wizard->edName, QStringLiteral("Сталь 45"));
        const int count = window->Wizard()->Steps().Count();
        for (int step = 0; step < count; ++step) {
            ASSERT_EQ(window->Wizard()->Steps().CurrentIndex(), step) << "the wizard is at the step read";
            testsupport::LayOutNow();
            QLabel* heading = window->LabTopCaption;
            headings << heading->text();
            const int right = heading->mapTo(window->gbTop, QPoint(heading->width(), 0)).x();
            const bool besideDots = !window->pnIndicator->isVisible() || right <= window->pnIndicator->x();
            if (!testsupport::LabelShowsWholeText(heading) || !besideDots)
                cut << heading->text();
            if (step + 1 < count)
                window->ActionNext->trigger();
        }
    });
    EXPECT_TRUE(
        headings.contains(QStringLiteral("Добавьте информацию о производителях и поставщиках материала")))
        << headings.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(cut, QStringList());
}

// Every option of the data check shows its whole text, as the window lays it out.
TEST_F(WindowDetailsTest, EveryDataCheckOptionShowsItsWholeText) {
    form->UpdateCommands();
    QAction* command = A("ActionDataDoctor");
    ASSERT_TRUE(command->isVisible() && command->isEnabled());
    QStringList options, cut;
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* window = qobject_cast<TfrmToolsDataDoctor*>(d);
            ASSERT_NE(window, nullptr);
            QCoreApplication::processEvents();
            for (int i = 0; i < window->Actions().Count(); ++i) {
                QCheckBox* option = window->Actions().Action(i)->CheckBox();
                if (!option->isVisible())
                    continue;
                options << option->text();
                // Idle, and drawn bold while it runs.
                for (const bool running : {false, true}) {
                    window->Actions().Action(i)->SetRunning(running);
                    const QRect inPanel = option->geometry();
                    if (!testsupport::ButtonShowsWholeText(option) ||
                        inPanel.right() >= window->pnlActions->width() ||
                        inPanel.bottom() >= window->pnlActions->height())
                        cut << option->text() + (running ? QStringLiteral(" (running)") : QString());
                }
                window->Actions().Action(i)->SetRunning(false);
            }
            QTest::mouseClick(window->btnClose, Qt::LeftButton);
        },
        &ran);
    command->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(options.size(), 4) << options.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(cut, QStringList());
}

// The properties pane shows each property's name whole in the catalogue window, at a large and at the
// smallest sensible window size.
TEST_F(WindowDetailsTest, ThePropertiesPaneShowsEveryNameWhole) {
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(pane, nullptr);
    QStringList names, cut;
    for (const QSize size : {QSize(1600, 1000), QSize(1024, 700)}) {
        form->resize(size);
        ShowInTree(Named<TMaterial>("Сталь 20"));
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = static_cast<QAbstractItemView*>(pane->tv)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex name = model->index(row, TfrmProperties::colPropDef);
            names << name.data().toString();
            if (!testsupport::CellShowsWholeText(pane->tv, name, pane->tv->wordWrap()))
                cut << QStringLiteral("%1 at %2").arg(name.data().toString()).arg(size.width());
        }
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Масса погонного метра")))
        << names.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(cut, QStringList());
}

// The properties pane's bar, docked in the catalogue window at the sizes a user has, draws every command
// within it as a picture with a tool tip, in reading and in edit mode.
TEST_F(WindowDetailsTest, ThePropertiesPaneBarFitsTheWindow) {
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(pane, nullptr);
    for (const bool edit : {false, true}) {
        form->SetEditMode(edit);
        for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
            SCOPED_TRACE(testing::Message() << size.width() << (edit ? " edit" : " reading"));
            form->resize(size);
            ShowInTree(Named<TMaterial>("Сталь 20"));
            QCoreApplication::processEvents();
            ASSERT_TRUE(pane->ToolBar->isVisible());
            testsupport::ExpectEveryCommandDrawn(testsupport::BarCommands(pane->ToolBar));
        }
    }
}

// The keys of a user go to the widget with the focus.
void Press(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no widget has the focus";
    QTest::keyClick(focused, key);
}

// In a tool window: edit mode on (where the tool has one), its quick-search bar shown, "20" typed into
// the search field, then Enter and Escape twice, each key where the focus is. Answers what went wrong.
QStringList SearchThenEscapeTwice(QDialog* tool) {
    auto* editMode = tool->findChild<QAction*>(QStringLiteral("ActionEditMode"));
    if (editMode && !editMode->isChecked())
        editMode->trigger();
    for (const char* name : {"ActionSearchBar", "ActionShowFastSearch", "ActionSearchPanel"})
        if (auto* command = tool->findChild<QAction*>(QLatin1String(name)); command && !command->isChecked())
            command->trigger();
    // A bar shown now places its fields when its layout runs.
    testsupport::LayOutNow();
    QLineEdit* field = nullptr;
    for (TkxSearchBoxBarManager* box : tool->findChildren<TkxSearchBoxBarManager*>())
        if (box->GetEdit() && box->GetBarVisible())
            field = box->GetEdit();
    // The bar places its field once its layout has run on the loop.
    if (!field || !QTest::qWaitFor([field] { return field->isVisible(); }, 10000))
        return {QStringLiteral("no search field shown")};
    tool->activateWindow();
    QApplication::setActiveWindow(tool);
    field->setFocus(Qt::MouseFocusReason);
    if (!field->hasFocus())
        return {QStringLiteral("the search field takes no focus")};
    TypeText(field, QStringLiteral("20"));
    QStringList faults;
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Return, "Enter"},
                                                    {Qt::Key_Escape, "the first Escape"},
                                                    {Qt::Key_Escape, "the second Escape"}};
    for (const auto& [key, name] : keys) {
        Press(key);
        if (QApplication::activeModalWidget() != tool || !tool->isVisible())
            return {QStringLiteral("closed on %1").arg(QLatin1String(name))};
    }
    if (editMode && !editMode->isChecked())
        faults << QStringLiteral("edit mode left");
    return faults;
}

// Each tool, opened from the catalogue window: typing in its search field, Enter and Escape twice leave
// the tool open in edit mode. The coating kinds catalogue, opened from the coatings tool in edit mode,
// keeps the group made in its visit (closing would have dropped it with the visit's changes).
TEST_F(WindowDetailsTest, EscapeInAToolsSearchFieldKeepsTheToolAndItsWork) {
    const char* const tools[] = {"ActionGlue", "ActionPairProperties", "ActionCoating", "ActionComposites",
                                 "ActionSuppliers"};
    const QString groupName = QStringLiteral("Группа, сделанная до Escape");
    for (const char* command : tools) {
        SCOPED_TRACE(command);
        form->UpdateCommands();
        ASSERT_TRUE(A(command)->isEnabled());
        QStringList faults, kindsFaults;
        bool kinds = false, ran = false;
        WhenModal(
            [&](QDialog* tool) {
                faults = SearchThenEscapeTwice(tool);
                auto* kindsCommand = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
                if (!kindsCommand || !faults.isEmpty())
                    return;
                WhenModalOf<TfrmCoatingManager>(
                    [&](TfrmCoatingManager* manager) {
                        ASSERT_TRUE(manager->Editable());
                        auto* group = static_cast<TCoatingGroup*>(
                            space->GetSystem()->create(QString::fromUtf8(TCoatingGroup::ClassName)));
                        group->SetName(groupName);
                        kindsFaults = SearchThenEscapeTwice(manager);
                        if (!Named<TCoatingGroup>(groupName))
                            kindsFaults << QStringLiteral("the group made is gone");
                        if (kindsFaults.isEmpty())
                            QTest::mouseClick(manager->btnOK, Qt::LeftButton);
                    },
                    &kinds);
                kindsCommand->trigger();
            },
            &ran);
        dialogs.Clear();
        A(command)->trigger();
        ASSERT_TRUE(ran);
        EXPECT_EQ(faults, QStringList());
        if (QLatin1String(command) == QLatin1String("ActionCoating")) {
            EXPECT_TRUE(kinds);
            EXPECT_EQ(kindsFaults, QStringList()) << "the coating kinds catalogue";
            EXPECT_NE(Named<TCoatingGroup>(groupName), nullptr);
        }
        EXPECT_EQ(dialogs.MessageTexts().filter(QStringLiteral("Отказываетесь")), QStringList())
            << "no question about throwing work away";
    }
}

// The data check opens at the size it had when it was closed: four starts, one size.
TEST_F(WindowDetailsTest, TheDataCheckOpensAtTheSameSizeEachStart) {
    QList<QSize> sizes;
    for (int start = 0; start < 4; ++start) {
        form->UpdateCommands();
        ASSERT_TRUE(A("ActionDataDoctor")->isEnabled());
        bool ran = false;
        WhenModalOf<TfrmToolsDataDoctor>(
            [&](TfrmToolsDataDoctor* window) {
                testsupport::LayOutNow();
                sizes << window->size();
                QTest::mouseClick(window->btnClose, Qt::LeftButton);
            },
            &ran);
        A("ActionDataDoctor")->trigger();
        ASSERT_TRUE(ran);
    }
    ASSERT_EQ(sizes.size(), 4);
    EXPECT_EQ(sizes, QList<QSize>(4, sizes.front())) << sizes[0].height() << " " << sizes[1].height() << " "
                                                     << sizes[2].height() << " " << sizes[3].height();
}

} // namespace
