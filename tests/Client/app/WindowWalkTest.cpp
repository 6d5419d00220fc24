// Every window of the program opened as a user opens it, at its default size on a 1280x800 and on a
// 1600x1000 screen, over a copy of the demo catalogue with a few codifier objects added, and read as
// drawn: a frame that is not wholly on the screen, a command the window's bars push into "››", a label,
// button or cell whose text is cut, a push button that shows neither a caption nor a picture, a status
// line ending in a class id. The walk goes again after a 255-character name was typed and selected and
// after a restart over the placements that left, where only the frames and the bars are read. A window
// the table does not open names itself and why.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/typosizes/CanDeleteSortamentEx.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/app/WindowTable.h"
#include "testsupport/ui/DrawnFaults.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <iostream>

namespace {

class WindowWalkTest : public WindowTableTest {
protected:
    // Every window of the table opened in turn and read: its frame and bars, and its texts too when
    // asked.
    void WalkEveryWindow(bool texts);
    // The program started again over the placements the last run left: the catalogue window hidden
    // (which stores its placement) and freed with its session, and a new session's window shown.
    void Restart() {
        form->close();
        QCoreApplication::processEvents();
        delete session;
        session = new TqorClient(app, nullptr, nullptr);
        form = dynamic_cast<TfrmClient*>(session->CreateForm());
        ASSERT_NE(form, nullptr);
        form->show();
        QCoreApplication::processEvents();
        form->SetEditMode(true);
        form->UpdateCommands();
    }
};

// A frame not wholly inside the screen's available area: a part of the window the user cannot see or
// reach without a window manager.
QStringList OffTheScreen(const QWidget* window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (area.contains(frame))
        return {};
    return {QStringLiteral("off the screen: %1x%2 at %3,%4")
                .arg(frame.width())
                .arg(frame.height())
                .arg(frame.x())
                .arg(frame.y())};
}

// The faults the walk reads in every round: the frame, and commands a bar pushes into "››".
QStringList FrameAndBars(QDialog* window) {
    testsupport::LayOutNow();
    QStringList faults = OffTheScreen(window);
    for (const QString& fault : testsupport::DrawnFaults(window))
        if (fault.startsWith(QStringLiteral("››")))
            faults << fault;
    return faults;
}

// The actions a bar or a menu of the window offers, the menus' own entries and the submenus' too.
QSet<QAction*> OfferedActions(QWidget* window) {
    QSet<QAction*> offered;
    std::function<void(const QList<QAction*>&)> take = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (offered.contains(action))
                continue;
            offered << action;
            if (QMenu* menu = action->menu())
                take(menu->actions());
        }
    };
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        take(bar->actions());
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        take(bar->actions());
    for (QMenu* menu : window->findChildren<QMenu*>())
        take(menu->actions());
    return offered;
}

// Commands of a tool window (one with bars) that no bar or menu of it offers: without a window manager
// and its keys a user reaches them only by keys nobody tells, or not at all. A hidden command is not
// offered while it is hidden, and a command a button of the window runs is reached by that button.
QStringList UnreachableCommands(QDialog* window) {
    if (window->findChildren<QToolBar*>().isEmpty())
        return {};
    const QSet<QAction*> offered = OfferedActions(window);
    // Buttons run their commands by name: a shown button that says what the command says reaches it.
    auto plain = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); };
    QSet<QAction*> buttons;
    QSet<QString> buttonTexts;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction())
            buttons << tool->defaultAction();
        // On any page of the window: a button of another tab is reached by that tab.
        if (!button->isHidden() && !button->text().isEmpty())
            buttonTexts << plain(button->text());
    }
    // "Выход" does what the window's close button does.
    const bool closeButton =
        buttonTexts.contains(QStringLiteral("Закрыть")) || buttonTexts.contains(QStringLiteral("Отмена"));
    QStringList faults;
    for (QAction* action : window->findChildren<QAction*>()) {
        // An action with no text is a key of a panel (the arrows that move between a pattern's boxes),
        // not a command a bar or a menu could name.
        if (!action->objectName().startsWith(QStringLiteral("Action")) || !action->isVisible() ||
            action->isSeparator() || action->text().isEmpty() || offered.contains(action) ||
            buttons.contains(action) || buttonTexts.contains(plain(action->text())) ||
            (action->objectName() == QStringLiteral("ActionExit") && closeButton))
            continue;
        // The commands of a window of another (a tool opened from this one) are that window's; a wizard's
        // own commands are its buttons, placed as its mode has them.
        QWidget* owner = qobject_cast<QWidget*>(action->parent());
        if ((owner && owner->window() != window) || qobject_cast<TkxWizardForm*>(action->parent()))
            continue;
        faults
            << QStringLiteral("no bar or menu offers: %1 \"%2\"").arg(action->objectName(), action->text());
    }
    faults.sort();
    return faults;
}

// Search bars that show no field to type into (only their buttons, or a field squeezed to nothing).
QStringList SearchBarsWithoutField(QDialog* window) {
    QStringList faults;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!testsupport::SeenByUser(bar) ||
            !bar->objectName().contains(QStringLiteral("search"), Qt::CaseInsensitive))
            continue;
        bool field = false;
        for (QLineEdit* edit : bar->findChildren<QLineEdit*>())
            field = field || (testsupport::SeenByUser(edit) && edit->width() >= 60);
        if (!field)
            faults << QStringLiteral("search bar without its field: %1").arg(bar->objectName());
    }
    return faults;
}

// The window's faults as drawn, on each tab of its page controls in turn (a wizard's steps in its edit
// and information modes are tabs).
QStringList WalkWindow(QDialog* window) {
    testsupport::LayOutNow();
    QStringList faults = OffTheScreen(window);
    faults << testsupport::DrawnFaults(window) << UnreachableCommands(window)
           << SearchBarsWithoutField(window);
    for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
        if (!testsupport::SeenByUser(pages))
            continue;
        const int shown = pages->currentIndex();
        for (int tab = 0; tab < pages->count(); ++tab) {
            if (tab == shown || !pages->isTabVisible(tab) || !pages->isTabEnabled(tab))
                continue;
            pages->setCurrentIndex(tab);
            testsupport::LayOutNow();
            for (const QString& fault : testsupport::DrawnFaults(window))
                faults << QStringLiteral("%1 [%2]").arg(fault, pages->tabText(tab));
        }
    }
    // A status line that ends in a class id ("Атрибут кодификации: CodificationAttribute").
    static const QRegularExpression classId(QStringLiteral(":\\s*[A-Z][a-z]+[A-Z][A-Za-z]+\\s*$"));
    // Nor one that says nothing after its colon ("Атрибут кодификации:", "Элемент шаблона кодификации:  ()").
    static const QRegularExpression emptyValue(QStringLiteral(":[\\s()]*$"));
    if (auto* wizard = qobject_cast<TkxWizardForm*>(window))
        if (wizard->StatusText().contains(classId) || wizard->StatusText().contains(emptyValue))
            faults << QStringLiteral("status: %1").arg(wizard->StatusText());
    faults.removeDuplicates();
    return faults;
}

void WindowWalkTest::WalkEveryWindow(bool texts) {
    // The catalogue window itself, as it stands.
    {
        SCOPED_TRACE("TfrmClient");
        const QStringList faults = texts ? WalkWindow(form) : FrameAndBars(form);
        EXPECT_EQ(faults, QStringList()) << "at " << form->width() << "x" << form->height();
    }
    // VD_WINDOW_WALK_ONLY=name,name...: those windows alone, to repeat what the walk found there.
    const QStringList only =
        qEnvironmentVariable("VD_WINDOW_WALK_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const TWindowCase& c : CatalogueWindows()) {
        SCOPED_TRACE(c.window);
        if (!c.open || (!only.isEmpty() && !only.contains(QString::fromUtf8(c.window))))
            continue;
        QStringList faults, seen;
        QSize size;
        auto read = [texts](QDialog* window) { return texts ? WalkWindow(window) : FrameAndBars(window); };
        dialogs.Clear();
        const bool ran = InCaseWindow(
            c,
            [&](QDialog* window) {
                size = window->size();
                faults = read(window);
            },
            &seen);
        seen.removeDuplicates();
        EXPECT_TRUE(ran) << "not shown; shown instead: " << seen.join(QStringLiteral(", ")).toStdString()
                         << "; messages: "
                         << dialogs.MessageTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(faults, QStringList()) << "at " << size.width() << "x" << size.height();
    }
    if (texts)
        std::cout << WindowTableCount().toStdString() << "\n";
}

// The screens the walk is run on (ctest runs it once on each).
void ExpectUsersScreen() {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_TRUE(screen == QSize(1280, 800) || screen == QSize(1600, 1000))
        << "the walk reads the windows on a 1280x800 or 1600x1000 screen: run it as ctest's "
           "test_client_app_window_walk or test_client_app_window_walk_1600, whose platforms give them";
}

TEST_F(WindowWalkTest, EveryWindowShowsItsCommandsAndTextsWholeAtItsDefaultSize) {
    // Windows grow for their bars and texts within the screen: what a user's screen shows is what counts.
    ExpectUsersScreen();
    WalkEveryWindow(true);
}

// A name as long as the catalogue takes (255 characters), typed into a new material's wizard and then
// selected in the catalogue; then every window again, and once more after a restart over the placements
// that left. A window the user narrowed stays as narrow, across the restart too.
TEST_F(WindowWalkTest, EveryWindowStaysOnTheScreenAfterALongNameAndARestart) {
    ExpectUsersScreen();
    const QString longName =
        QString(QStringLiteral("Сталь конструкционная легированная ")).repeated(8).left(255);
    ASSERT_EQ(longName.size(), 255);
    auto* steel = ByName<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);

    // Typed: the wizard of a new material in the group of "Сталь 20", the name typed key by key.
    Show(steel);
    bool typed = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* wizard) {
            auto* field = wizard->findChild<QLineEdit*>(QStringLiteral("edName"));
            ASSERT_NE(field, nullptr);
            field->setFocus();
            TypeText(field, longName);
            ASSERT_EQ(field->text(), longName);
            EXPECT_EQ(FrameAndBars(wizard), QStringList()) << "the wizard with the name typed";
            // Left without keeping the material: the question whether to drop the input is answered yes.
            dialogs.Answer(mrYes);
            wizard->reject();
            EXPECT_FALSE(wizard->isVisible());
        },
        &typed);
    Go("ActionNewTreeLeaf");
    EXPECT_TRUE(typed);

    // Selected: a material of that name in the same group, shown in its tree.
    auto* named = Make<TMaterial>();
    named->SetName(longName);
    named->SetPartOf(steel->GetPartOf());
    space->SystemPersistence()->save();
    Show(named);
    QCoreApplication::processEvents();
    EXPECT_EQ(OffTheScreen(form), QStringList()) << "the catalogue window with the name selected";
    {
        SCOPED_TRACE("after the long name");
        WalkEveryWindow(false);
    }

    // Started again over the placements that left.
    Restart();
    if (HasFatalFailure())
        return;
    Show(named);
    {
        SCOPED_TRACE("after the restart");
        WalkEveryWindow(false);
    }

    // Narrowed by the user, then the selection and the commands change under it: the width stays, and
    // it is the width the window comes back at after a restart.
    const int wide = form->width();
    form->resize((form->minimumSizeHint().width() + wide) / 2, form->height());
    QCoreApplication::processEvents();
    const int narrowed = form->width();
    ASSERT_LT(narrowed, wide);
    Show(steel);
    Show(named);
    testsupport::LayOutNow();
    EXPECT_EQ(form->width(), narrowed) << "the user's width sprang back";
    Restart();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(form->width(), narrowed) << "the user's width after the restart";
    EXPECT_EQ(OffTheScreen(form), QStringList()) << "the catalogue window after the restart";
    Show(named);
    testsupport::LayOutNow();
    EXPECT_EQ(form->width(), narrowed) << "the user's width with the name selected after the restart";
}

// A new object's wizard as a user meets it: opened at its default size, a name typed, "Далее >" pressed
// up to its last step (with what a step needs besides the name picked as a user picks it), the summary
// read as drawn without a resize: every row's parameter and value whole, the section rows below the
// header.
struct TSummaryCase {
    const char* window;
    std::function<void(WindowTableTest*)> open;
    // What the steps need besides the name, done before "Далее >" is pressed; may be empty.
    std::function<void(WindowTableTest*, TkxWizardForm*)> fill;
};

// The section rows of a summary as drawn: each must start below the header's bottom edge and be tall
// enough for its bold caption, drawn 2 pixels down; answers the first that is not, or nothing.
QString SectionRowOutOfPlace(QTreeView* grid) {
    const QAbstractItemModel* shown = grid->model();
    const QRect header = grid->header()->isHidden()
                             ? QRect()
                             : QRect(grid->header()->mapTo(grid, QPoint(0, 0)), grid->header()->size());
    QFont bold = grid->font();
    bold.setBold(true);
    const int captionHeight = QFontMetrics(bold).height() + 2;
    for (int group = 0; shown && group < shown->rowCount(); ++group) {
        const QModelIndex index = shown->index(group, 0);
        // The caption is drawn across the row from its first shown column, the parameter's.
        const QRect row = grid->visualRect(shown->index(group, TframeSummaryPage::colParam));
        if (!row.isValid())
            continue;
        const QRect drawn(grid->viewport()->mapTo(grid, row.topLeft()), row.size());
        const QString name = index.data().toString();
        if (header.isValid() && drawn.top() <= header.bottom())
            return QStringLiteral("%1: row top %2, header bottom %3")
                .arg(name)
                .arg(drawn.top())
                .arg(header.bottom());
        if (row.height() < captionHeight)
            return QStringLiteral("%1: row %2 px high, its caption %3")
                .arg(name)
                .arg(row.height())
                .arg(captionHeight);
    }
    return {};
}

// A new property definition made numeric and measured, its measured entity picked.
void PickMeasuredEntity(WindowTableTest* test, TkxWizardForm* window) {
    auto* wizard = qobject_cast<TfrmPropDefWizard*>(window->Wizard()->parent());
    ASSERT_NE(wizard, nullptr);
    window->ActionNext->trigger();
    wizard->TypeButton(0)->click();
    if (!wizard->cbMeasurementEntity->isChecked())
        wizard->cbMeasurementEntity->click();
    auto* entity = test->Any<TMeasurementEntity>();
    ASSERT_NE(entity, nullptr);
    bool picked = false;
    WhenModalOf<TfrmMeasurementEntitySelect>(
        [&](TfrmMeasurementEntitySelect* picker) {
            ASSERT_TRUE(picker->Locate(entity));
            picker->ActionSelect->trigger();
        },
        &picked);
    wizard->btnMeasurementEntity->click();
    ASSERT_TRUE(picked);
}

// A new sortament's technical conditions chosen and a material paired with them, through the pickers.
void PickSortamentDocumentAndMaterial(WindowTableTest* test, TkxWizardForm* window) {
    auto* wizard = qobject_cast<TfrmSortamentWizard*>(window->Wizard()->parent());
    ASSERT_NE(wizard, nullptr);
    auto* round = test->ByName<TSortament>("Круг горячекатаный");
    auto* steel = test->ByName<TMaterial>("Сталь 20");
    auto* conditions = test->ByName<TGOST_TU>("ГОСТ 1050-2013");
    ASSERT_TRUE(round && steel && conditions);
    WhenModalOf<TfrmDocumSelect>([&](TfrmDocumSelect* documents) {
        ASSERT_TRUE(LocateTreeElement(documents->btv, round->GetGost_SORT()));
        QCoreApplication::processEvents();
        QTest::mouseClick(documents->btnSelect, Qt::LeftButton);
    });
    QTest::mouseClick(wizard->btnSelectDocument, Qt::LeftButton);
    window->Wizard()->UpdateStep();
    while (window->ActionNext->isEnabled() && !wizard->tvSortamentMaterial->isVisible())
        window->ActionNext->trigger();
    ASSERT_TRUE(wizard->tvSortamentMaterial->isVisible()) << "the pairs step";
    bool picked = false;
    WhenModalOf<TfrmVodudoruDelect>(
        [&](TfrmVodudoruDelect* picker) {
            ASSERT_TRUE(LocateTreeElement(picker->btv, steel));
            WhenModalOf<TfrmDocumSelect>([&](TfrmDocumSelect* documents) {
                ASSERT_TRUE(LocateTreeElement(documents->btv, conditions));
                QCoreApplication::processEvents();
                QTest::mouseClick(documents->btnSelect, Qt::LeftButton);
            });
            QTest::mouseClick(picker->btnDocum, Qt::LeftButton);
            QTest::mouseClick(picker->btnSelect, Qt::LeftButton);
        },
        &picked);
    wizard->ActionInsertSortamentMaterial->trigger();
    ASSERT_TRUE(picked);
}

TEST_F(WindowWalkTest, EveryWizardsSummaryReadsWholeAtTheDefaultSize) {
    ExpectUsersScreen();
    const TSummaryCase cases[] = {
        {"TfrmGroupWizard", On<TMaterial>("Сталь 20", "ActionNewTreeNode"), {}},
        {"TfrmMaterialWizard", On<TMaterial>("Сталь 20", "ActionNewTreeLeaf"), {}},
        {"TfrmDocumWizard", On<TGOST_Mat>(nullptr, "ActionNewTreeLeaf"), {}},
        {"TfrmSortamentWizard", On<TSortament>("Круг горячекатаный", "ActionNewTreeLeaf"),
         PickSortamentDocumentAndMaterial},
        {"TfrmPropDefWizard", Entry<TPropDefGroup>([](TObjectSpace* s, TPropDefGroup* group) {
             (void)ShowPropDefWizard(s, InsertUnder(group), nullptr, {});
         }),
         PickMeasuredEntity},
        {"TfrmCoatingWizard",
         [](WindowTableTest* t) {
             TCoatingGroup* group = t->NewCoatingGroup();
             (void)NewCoatingKind(t->Space(), group, InsertUnder(group));
         },
         {}},
    };
    for (const TSummaryCase& c : cases) {
        SCOPED_TRACE(c.window);
        QStringList cut;
        QString outOfPlace;
        bool read = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* window) {
                EXPECT_TRUE(IsWindow(window, QString::fromLatin1(c.window)))
                    << WindowName(window).toStdString();
                // The name typed where the first step asks for it.
                QLineEdit* name = window->findChild<QLineEdit*>(QStringLiteral("edName"));
                if (auto* box = window->findChild<QComboBox*>(QStringLiteral("edName"));
                    box && box->lineEdit())
                    name = box->lineEdit();
                if (name && name->isVisible()) {
                    name->setFocus();
                    TypeText(name, QStringLiteral("Сталь 45 повышенной обрабатываемости"));
                }
                if (c.fill)
                    ASSERT_NO_FATAL_FAILURE(c.fill(this, window));
                TkxCustomWizard* wizard = window->Wizard();
                const int last = wizard->Steps().Count() - 1;
                while (wizard->Steps().CurrentIndex() < last && window->ActionNext->isEnabled() &&
                       window->ActionNext->text() == QStringLiteral("Далее >"))
                    window->ActionNext->trigger();
                auto* page = window->findChild<TframeSummaryPage*>();
                ASSERT_NE(page, nullptr);
                ASSERT_TRUE(page->isVisible())
                    << "the summary not reached; step " << wizard->Steps().CurrentIndex() << ": "
                    << window->ActionNext->toolTip().toStdString() << " enabled "
                    << window->ActionNext->isEnabled() << " of " << last << ": "
                    << window->StatusText().toStdString();
                testsupport::LayOutNow();
                read = true;
                cut = testsupport::CutCellsShown(page->cxGridSummary);
                outOfPlace = SectionRowOutOfPlace(page->cxGridSummary);
                dialogs.Answer(mrYes);
                window->reject();
            },
            nullptr);
        c.open(this);
        EXPECT_TRUE(read);
        EXPECT_EQ(cut, QStringList());
        EXPECT_EQ(outOfPlace, QString());
    }
}

// The technical conditions of the demo's steels shown in their wizard and stepped on to their sortament
// instances, as a user reads them at the default size: every instance's name and code whole.
TEST_F(WindowWalkTest, DocumentsInstancesReadWholeAtTheDefaultSize) {
    ExpectUsersScreen();
    Show(ByName<TGOST_TU>("ГОСТ 1050-2013"));
    QStringList cut;
    bool read = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* window) {
            auto* wizard = qobject_cast<TfrmDocumWizard*>(window->Wizard()->parent());
            ASSERT_NE(wizard, nullptr);
            while (window->ActionNext->isEnabled() && !wizard->tvSortamentExs->isVisible())
                window->ActionNext->trigger();
            ASSERT_TRUE(wizard->tvSortamentExs->isVisible()) << "the instances step";
            testsupport::LayOutNow();
            ASSERT_GT(static_cast<QAbstractItemView*>(wizard->tvSortamentExs)->model()->rowCount(), 0)
                << "the demo's instances";
            read = true;
            cut = testsupport::CutCellsShown(wizard->tvSortamentExs);
            window->reject();
        },
        nullptr);
    Go("ActionInform");
    EXPECT_TRUE(read);
    EXPECT_EQ(cut, QStringList());
}

} // namespace
