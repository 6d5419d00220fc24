// The codifier window over the codifier fixture: its tree, commands and status, the dialog entry with
// its locks, template assignment and removal, moving groups and unlinking objects; the information
// window and the template picker. Modal windows are driven through their actions; answers come from the
// test dialog service.
#include "Client/base/UndoManager.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/Codification2.h"
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationObjectForm.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/tools/codifier/CodifierWindowTestSupport.h"
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/WizardShown.h"
#include <QLineEdit>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>

namespace {

// Fixture shared by the tests below. A test gets a window either from Window(), which configures
// one without a modal loop, or through the modal entry functions, where an act scheduled
// beforehand drives the dialog while the call blocks. Objects under test come from the base
// fixture: the codes 01, 07 and 1 nest as Металлы, Листы and Тонкие, and most expectations below
// are built from that chain.
class CodificationWindowTest : public CodifierWindowTest {
protected:
    void TearDown() override {
        // The modal entry can leave its window alive after closing, so it goes before the base
        // fixture is torn down. When there is no such window this is a delete of null, which does
        // nothing.
        delete ExistingCodifierWindow();
        CodifierWindowTest::TearDown();
    }
    // The window as ExecuteCodifierDialog configures it, not shown.
    TfrmCodification* Window(bool editing, TNameAbleObject* object = nullptr) {
        // The caller gets a borrowed pointer. Ownership passes to windows_ before Configure runs,
        // so the window is freed even if configuring throws.
        auto* w = new TfrmCodification(&space);
        windows_.emplace_back(w);
        w->Configure(editing, object, QString());
        return w;
    }
    // Opens the codifier modally and runs the act on it.
    bool Open(bool editing, osys::Object* object, std::function<void(TfrmCodification*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(qobject_cast<TfrmCodification*>(d)); }, &ran);
        const bool result = ExecuteCodifierDialog(&space, editing, object, QString(), true);
        EXPECT_TRUE(ran) << "the codifier did not show";
        return result;
    }
    // Makes current the row whose codification object stands for the given catalogue object. The
    // rows hold codification objects, so the match goes through GetNativeObject. When no row
    // matches, the current index stays as it was, and the caller's later expectations are what
    // fail.
    static void FocusObject(TfrmCodification* w, osys::Object* native) {
        auto* model = static_cast<osys::ObjectListModel*>(w->tvObjects->model());
        // Pending changes are delivered and the model refreshed before rows are read. Otherwise a
        // panel that has just been switched on could be searched while its rows are stale.
        osys::displayAll();
        model->refreshAll();
        for (int r = 0; r < model->rowCount(); ++r)
            if (auto* o = osys::codeCast<TCodificationObject>(model->objectAt(r));
                o && o->GetNativeObject() == native)
                w->tvObjects->setCurrentIndex(model->index(r, 0));
    }
    // Runs the act; a modal window it opens is closed at once. Answers the window's object name, empty
    // when none showed. The timer goes with the call, so it never reaches a later window.
    static QString ModalShownBy(const std::function<void()>& act) {
        // act() blocks inside the modal window's own event loop, so only something running in that
        // loop can close it. The timer polls there every 10 ms, notes the dialog's name and
        // rejects it, which lets act() return. The caller therefore sees the outcome of a
        // cancelled dialog. If several dialogs open one after another, the last name is answered.
        QString shown;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = d->objectName();
                d->reject();
            }
        });
        closer.start();
        act();
        closer.stop();
        return shown;
    }
    // Keyboard tests need the window to be active, because shortcuts and focus depend on it. The
    // ASSERT leaves only this helper: a failure is recorded, but the calling test goes on.
    static void Activate(QWidget* w) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Keeps each window from Window() alive to the end of the test, which is why loops hide a
    // window when done with it instead of deleting it. As a member of the derived class it is
    // destroyed after TearDown but before the members of the base.
    std::vector<std::unique_ptr<TfrmCodification>> windows_;
};

// ---- Tree ------------------------------------------------------------------------------------------

TEST_F(CodificationWindowTest, TreeShowsCodedRootsInEitherOrderAndOnlyIncompletesWhenAsked) {
    TfrmCodification* w = Window(true);
    w->show();
    // In these texts each leading slash is one level of depth, so "//1 - Тонкие" is a grandchild
    // of a root.
    EXPECT_EQ(TreeTexts(w->TreeView),
              (QStringList{"01 - Металлы", "/07 - Листы", "//1 - Тонкие", "02 - Пластики", "03 - Прочие"}))
        << "the root without a code is left out";
    // The roots happen to stand in the same order by name and by code, so what visibly changes is
    // the caption, which now puts the name first.
    w->ActionSortByName->trigger();
    EXPECT_EQ(TreeTexts(w->TreeView),
              (QStringList{"Металлы - 01", "/Листы - 07", "//Тонкие - 1", "Пластики - 02", "Прочие - 03"}));
    w->ActionSortByCode->trigger();
    // The filter keeps the ancestors of an incomplete group, so Металлы and Листы stay as the path
    // to Тонкие, while Пластики and Прочие disappear.
    w->ActionShowIncompletes->trigger();
    EXPECT_EQ(TreeTexts(w->TreeView), (QStringList{"01 - Металлы", "/07 - Листы", "//1 - Тонкие"}))
        << "the instance in Тонкие has no typo-size code";
    ASSERT_TRUE(w->LocateGroup(c.thin));
    w->ActionShowObjects->trigger();
    auto* objects = w->tvObjects->model();
    ASSERT_EQ(objects->rowCount(), 3) << "Тонкие holds three objects, all incomplete";
    // A second trigger switches the filter off again. The labels and items checked next belong to
    // the located group and must survive that.
    w->ActionShowIncompletes->trigger();
    EXPECT_EQ(w->lbTemplate->text(), "Прокат");
    // The full group code joins the codes from the root down: 01, 07 and 1 give 01071.
    EXPECT_EQ(w->lbGroupCode->text(), "01071");
    EXPECT_EQ(w->tvItems->model()->rowCount(), 3) << "the effective template's items";
}

// ---- Commands ----------------------------------------------------------------------------------------

TEST_F(CodificationWindowTest, CommandsFollowRightModeGroupObjectAndFocus) {
    // Each row sets up one situation and lists the commands by the state they must show. A command
    // absent from all three lists is not checked in that row, so a row names just what its
    // situation decides.
    const struct {
        const char* name;
        bool editing;
        bool single;
        bool group;
        bool object; // an object focused in the shown objects panel, the grid having the focus
        QStringList shownEnabled, shownDisabled, hidden;
    } cases[] = {
        {"viewing, no group",
         false,
         false,
         false,
         false,
         {"ActionCollapse", "ActionSetup", "ActionShowObjects", "ActionShowIncompletes"},
         {"ActionInformGroup", "ActionInformObject", "ActionAllCodes"},
         {"ActionNew", "ActionUpdate", "ActionDelete", "ActionCut", "ActionPaste", "ActionSelectTemplate",
          "ActionUnSelectTemplate", "ActionEditCode", "ActionDisConnect", "ActionEditCodeSingleObject",
          "ActionDisConnectSingleObject"}},
        {"editing, group in the tree",
         true,
         false,
         true,
         false,
         {"ActionNew", "ActionUpdate", "ActionDelete", "ActionInformGroup", "ActionCut",
          "ActionSelectTemplate", "ActionUnSelectTemplate"},
         {"ActionPaste", "ActionEditCode", "ActionDisConnect", "ActionInformObject"},
         {"ActionEditCodeSingleObject", "ActionDisConnectSingleObject"}},
        {"editing, object in the grid",
         true,
         false,
         true,
         true,
         {"ActionEditCode", "ActionDisConnect", "ActionInformObject"},
         {"ActionInformGroup"},
         {}},
        {"single object",
         true,
         true,
         true,
         false,
         {"ActionEditCodeSingleObject", "ActionDisConnectSingleObject"},
         {},
         {"ActionNew", "ActionSetup", "ActionShowObjects", "ActionShowIncompletes", "ActionEditCode",
          "ActionDisConnect", "ActionSelectTemplate"}},
        {"single object, viewing",
         false,
         true,
         true,
         false,
         {},
         {},
         {"ActionEditCodeSingleObject", "ActionDisConnectSingleObject", "ActionNew"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A given object puts the window in single-object mode, where the commands with the
        // SingleObject suffix take the place of those for the grid.
        TfrmCodification* w = Window(row.editing, row.single ? c.steel : nullptr);
        w->show();
        if (row.group) {
            ASSERT_TRUE(w->LocateGroup(c.sheets));
        }
        // Focus is part of the input: with it in the tree the group's information command is
        // enabled, and with it in the objects grid the object's commands are. The grid rows move
        // it on below.
        w->TreeView->setFocus();
        if (row.object) {
            w->ActionShowObjects->trigger();
            FocusObject(w, c.steel);
            w->tvObjects->setFocus();
        }
        // Called directly so that the states read next reflect the focus and selection just set,
        // without waiting for the window to update by itself.
        w->UpdateCodifierActions();
        const auto action = [w](const QString& name) { return w->findChild<QAction*>(name); };
        for (const QString& name : row.shownEnabled) {
            // The lookup is by object name, so a renamed action gives null here. The ASSERT stops
            // the test before the pointer is used.
            ASSERT_NE(action(name), nullptr) << name.toStdString();
            EXPECT_TRUE(action(name)->isVisible() && action(name)->isEnabled()) << name.toStdString();
        }
        for (const QString& name : row.shownDisabled)
            EXPECT_TRUE(action(name)->isVisible() && !action(name)->isEnabled()) << name.toStdString();
        for (const QString& name : row.hidden)
            EXPECT_FALSE(action(name)->isVisible()) << name.toStdString();
        w->hide();
    }
}

// Walks through the five states from 0 to 4. Two of them are reached by opening the window for a
// given object, the others by focusing an object in the grid or by the group alone.
TEST_F(CodificationWindowTest, StatusShowsTheStateWithPictureMessageAndColour) {
    auto* bare = Make<TMaterial>();
    bare->SetName(QStringLiteral("Сталь 10"));
    // A codification object in Пластики, a group with no template of its own or inherited, is what
    // produces state 4.
    auto* orphan = Make<TCodificationObject>();
    orphan->SetNativeObject(bare);
    orphan->SetCodificationGroup(c.plastics);
    const struct {
        const char* name;
        TNameAbleObject* given; // single mode: the template is checked for it
        TCodificationGroup* group;
        osys::Object* focused; // else: the focused object's state
        // An image of -1 stands for no picture. In this table image 2 goes together with red text,
        // while image 1, used for the mismatch in state 2, keeps the ordinary colour.
        int state, image;
        const char* message;
        bool red;
    } cases[] = {
        {"complete", nullptr, c.sheets, c.steel, 0, -1, "", false},
        {"template not for the object", c.steel, others, nullptr, 1, 2,
         "Шаблон не предназначен для кодификации данного объекта", true},
        {"template does not match", c.instance, c.sheets, nullptr, 2, 1,
         "Шаблон не соответствует данному объекту", false},
        {"mandatory code missing", nullptr, c.thin, c.instance, 3, 2,
         "Отсутствует код обязательного элемента кодификации", true},
        {"no template", nullptr, c.plastics, bare, 4, 2, "Отсутствует шаблон", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TfrmCodification* w = Window(true, row.given);
        w->show();
        ASSERT_TRUE(w->LocateGroup(row.group));
        // Rows with a given object leave the grid closed: there the state follows from the object
        // the window was opened for and the located group.
        if (row.focused) {
            w->ActionShowObjects->trigger();
            FocusObject(w, row.focused);
        }
        w->UpdateCodifierActions();
        EXPECT_EQ(w->State(), row.state);
        EXPECT_EQ(w->lbStatusImage->property("imageIndex").toInt(), row.image);
        EXPECT_EQ(w->lbStatus->text(), QString::fromUtf8(row.message));
        // Comparing two booleans checks both directions, so a message that is red when it should
        // not be fails as well.
        EXPECT_EQ(w->lbStatus->palette().color(QPalette::WindowText) == QColor(Qt::red), row.red);
        if (row.state == 1) {
            EXPECT_FALSE(w->ActionEditCodeSingleObject->isEnabled())
                << "no code by a template not meant for it";
        }
        w->hide();
    }
}

// ---- Grids --------------------------------------------------------------------------------------------

// The picture of a grid row's first cell as an image; null when none is drawn.
QImage RowPicture(QTreeView* view, int row) {
    // A column with another kind of delegate gives a null image too, and that differs from any
    // picture expected below. Converting to one pixel format makes the comparison depend on the
    // pixels rather than on how each image was stored.
    auto* pictures = qobject_cast<TGridPictureDelegate*>(view->itemDelegateForColumn(0));
    const QIcon icon = pictures ? pictures->Picture(view->model()->index(row, 0)) : QIcon();
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Both objects grids draw each row's catalogue object with the picture the catalogue trees give it:
// the codifier's rows are codification objects, the classifier's their catalogue objects.
TEST_F(CodificationWindowTest, ObjectGridsShowTheCatalogueObjectsPictures) {
    // The pictures come from the shared dmCommonUtils() object. One is made only if none exists
    // yet, and it then lasts until the end of this test.
    std::unique_ptr<TdmCommonUtils> made;
    if (!dmCommonUtils())
        made = std::make_unique<TdmCommonUtils>();
    const auto picture = [](int index) {
        return dmCommonUtils()->ImageListTreeView->Icon(index).pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    // If the two pictures were equal, the row checks below would pass even with the pictures
    // swapped.
    ASSERT_NE(picture(4), picture(12)) << "an instance and a material must look apart";
    // Lookups use at(), so an object that is not among these three throws and fails the test
    // instead of silently getting picture 0.
    const std::map<osys::Object*, int> expected{
        {c.instance, 4}, {thinMaterials[0], 12}, {thinMaterials[1], 12}};

    TfrmCodification* w = Window(false);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.thin));
    w->ActionShowObjects->trigger();
    auto* coded = static_cast<osys::ObjectListModel*>(w->tvObjects->model());
    ASSERT_EQ(coded->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // A codifier row has to be unwrapped to its catalogue object first. The classifier below
        // holds the catalogue objects themselves and looks them up directly.
        osys::Object* native = osys::codeCast<TCodificationObject>(coded->objectAt(r))->GetNativeObject();
        EXPECT_EQ(RowPicture(w->tvObjects, r), picture(expected.at(native))) << "codifier row " << r;
    }

    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* k = qobject_cast<TfrmCodification2*>(d);
            ASSERT_EQ(k->Objects->rowCount(), 3);
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(RowPicture(k->tvObjects, r), picture(expected.at(k->Objects->objectAt(r))))
                    << "classifier row " << r;
            // Closes the classifier from inside the act, since SelectByCodeClassifier does not
            // return until its window closes.
            k->ActionExit->trigger();
        },
        &ran);
    // The text ends in 01071, the full code of Тонкие, so the same three objects are expected in
    // this window.
    SelectByCodeClassifier(&space, false, QStringLiteral("C01071"), 0, {});
    EXPECT_TRUE(ran);
    // The classifier window remains after closing, and TearDown deletes only the codifier's
    // window, so this one is deleted here.
    delete GetCodeClassifierForm(&space);
}

// "Элемент шаблона" carries its ellipsis inside the focused row's cell: a click on it opens the item's
// codes (the table's window, or the typo-size codes for the typo-size item); beside it nothing opens.
TEST_F(CodificationWindowTest, TheItemCellsEllipsisOpensTheItemsCodes) {
    TfrmCodification* w = Window(true);
    w->show();
    // The clicks use cell rectangles, which are meaningful only once the window has been laid out
    // and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    auto* ellipsis = qobject_cast<TGridEllipsisDelegate*>(w->tvItems->itemDelegateForColumn(1));
    ASSERT_NE(ellipsis, nullptr);
    auto* items = static_cast<osys::ObjectListModel*>(w->tvItems->model());
    // Both helpers derive the point from the cell's rectangle at the time of the click. They
    // capture nothing, so they convert to the plain function pointer held in the table.
    const auto onButton = [](const QRect& cell) { return TGridEllipsisDelegate::ButtonRect(cell).center(); };
    const auto beside = [](const QRect& cell) { return cell.topLeft() + QPoint(3, 3); };
    const struct {
        const char* name;
        TCodificationTemplateItem* item;
        QPoint (*at)(const QRect& cell);
        const char* opened;
    } clicks[] = {
        {"the ellipsis of a table item", c.gradeItem, onButton, "frmCodificationObjectAll"},
        {"the ellipsis of the typo-size item", c.typoSizeItem, onButton, "frmCodificationTSV"},
        {"beside the ellipsis", c.gradeItem, beside, ""},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        const QModelIndex cell = items->index(items->rowOf(click.item), 1);
        ASSERT_TRUE(cell.isValid());
        w->tvItems->setCurrentIndex(cell);
        // The button belongs to the current row alone. The profile item is never one of the
        // clicked rows, so it serves as the row that must not have a button.
        EXPECT_TRUE(ellipsis->HasButton(cell));
        EXPECT_FALSE(ellipsis->HasButton(items->index(items->rowOf(c.profileItem), 1)))
            << "only the focused row has one";
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the view itself.
        const QPoint at = click.at(w->tvItems->visualRect(cell));
        EXPECT_EQ(ModalShownBy([&] { QTest::mouseClick(w->tvItems->viewport(), Qt::LeftButton, {}, at); }),
                  click.opened);
    }
}

// Both windows hold two "Подробнее" commands on F3: the grid that has the focus decides which one runs.
TEST_F(CodificationWindowTest, F3OpensTheDetailsOfTheFocusedGrid) {
    using Opened = std::vector<std::pair<TEditorKind, osys::Object*>>;
    // Collects which kind of editor was asked for and on which object, in the order of the calls.
    Opened opened;
    // The real wizards are replaced by recorders that return null, so no wizard window opens and a
    // key press leaves just an entry in the list. The recorders refer to a local variable, which
    // is why the real wizards are registered again at the end.
    for (TEditorKind kind :
         {TEditorKind::CodificationTemplateWizard, TEditorKind::CodificationTemplateItemWizard,
          TEditorKind::CodificationGroupWizard})
        RegisterEditor(kind, [&opened, kind](osys::Object* object, const TNewObjectParams& params) {
            EXPECT_EQ(params.Settings.Mode, dmInform);
            opened.emplace_back(kind, object);
            return nullptr;
        });

    TfrmCodificationSelectTemplate picker(&space, c.rolled);
    Activate(&picker);
    // The items grid needs a current row before F3 can have an object to show. The templates grid
    // already has one, since the picker was opened with a preselected template.
    picker.tvItems->setCurrentIndex(picker.Items->index(picker.Items->rowOf(c.profileItem), 0));
    // The templates grid comes up a second time to show that the choice follows the focus at each
    // press and does not stick to the grid used last.
    const struct {
        const char* name;
        QWidget* grid;
        Opened opened;
    } presses[] = {
        {"picker: templates", picker.tvTemplates, {{TEditorKind::CodificationTemplateWizard, c.rolled}}},
        {"picker: items", picker.tvItems, {{TEditorKind::CodificationTemplateItemWizard, c.profileItem}}},
        {"picker: templates again",
         picker.tvTemplates,
         {{TEditorKind::CodificationTemplateWizard, c.rolled}}},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        opened.clear();
        press.grid->setFocus();
        QTest::keyClick(press.grid, Qt::Key_F3);
        EXPECT_EQ(opened, press.opened);
    }
    picker.hide();

    // The codifier: the tree's group, or the grid's object in the information window.
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    w->ActionShowObjects->trigger();
    FocusObject(w, c.steel);
    // The tree is tried before and after the grid for the same reason. A group goes to the
    // registered editor and opens no modal window here, while an object opens the information
    // window and calls no editor.
    for (const bool inGrid : {false, true, false}) {
        SCOPED_TRACE(inGrid ? "codifier: objects" : "codifier: tree");
        opened.clear();
        QWidget* grid = inGrid ? static_cast<QWidget*>(w->tvObjects) : w->TreeView;
        Activate(w); // again after the information window closed
        grid->setFocus();
        const QString shown = ModalShownBy([&] { QTest::keyClick(grid, Qt::Key_F3); });
        EXPECT_EQ(shown, inGrid ? "frmCodificationObjectInfo" : "");
        const Opened group{{TEditorKind::CodificationGroupWizard, c.sheets}};
        EXPECT_EQ(opened, inGrid ? Opened() : group);
    }
    // Puts the real editors back before the list captured by the recorders goes out of scope.
    RegisterCodificationWizards();
}

// ---- The dialog entry --------------------------------------------------------------------------------

TEST_F(CodificationWindowTest, DialogEntryTakesAndReleasesItsLocks) {
    // The locks nest: the resource is taken first and released last. A refused resource ends the
    // call before anything needs releasing, while a refused object lock still has to give the
    // resource back.
    const struct {
        const char* name;
        // What the space answers to each request. For both, 0 is a grant. For the object, 15 also
        // lets the window open and still leads to one unlock, while 11 keeps it from showing.
        int resource, object;
        bool shown;
        QStringList resourceCalls;
        int objectUnlocks;
    } cases[] = {
        {"resource refused", 1, 0, false, {"lock resource"}, 0},
        {"object lock granted", 0, 0, true, {"lock resource", "unlock resource"}, 1},
        {"object locked by this session", 0, 15, true, {"lock resource", "unlock resource"}, 1},
        {"object lock refused", 0, 11, false, {"lock resource", "unlock resource"}, 0},
    };
    // The object must have no code yet: a coded one is handled without the codifier window
    // showing, and then there would be no window to observe.
    auto* bare = Make<TMaterial>();
    bare->SetName(QStringLiteral("Сталь 10"));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        space.lockResourceAnswer = row.resource;
        space.lockAnswer = row.object;
        // The logs are cleared for each row, since they would otherwise carry the calls of the
        // rows before.
        space.resourceCalls.clear();
        space.calls.clear();
        const QString shown =
            ModalShownBy([&] { EXPECT_FALSE(ExecuteCodifierDialog(&space, true, bare, QString(), true)); });
        EXPECT_EQ(shown == "frmCodification", row.shown);
        QStringList calls;
        for (const auto& call : space.resourceCalls)
            calls << call.what;
        EXPECT_EQ(calls, row.resourceCalls);
        int unlocks = 0;
        for (const auto& call : space.calls)
            unlocks += call.what == "unlock";
        EXPECT_EQ(unlocks, row.objectUnlocks);
    }
}

// For an object that already has a code the entry goes straight to the code form. The codifier
// window may exist behind it but must stay hidden.
TEST_F(CodificationWindowTest, ACodedObjectIsCodedWithoutTheWindowShowing) {
    bool ran = false;
    // Starts as true so that the expectation fails if the act never runs.
    bool windowVisible = true;
    QString dialog;
    WhenModal(
        [&](QDialog* d) {
            dialog = d->objectName();
            TfrmCodification* w = ExistingCodifierWindow();
            windowVisible = w && w->isVisible();
            auto* form = qobject_cast<TfrmCodificationObjectForm*>(d);
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->btnOK->isEnabled());
            form->btnOK->click();
        },
        &ran);
    // Pressing OK in the code form makes the whole entry answer true, and the object stays in the
    // group it was coded in.
    EXPECT_TRUE(ExecuteCodifierDialog(&space, true, c.steel, QString(), true));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(windowVisible);
    EXPECT_EQ(c.steel->GetCodificationObject()->GetCodificationGroup(), c.sheets);
}

// ---- Templates ---------------------------------------------------------------------------------------

TEST_F(CodificationWindowTest, RemovingATemplateTheParentAlsoHasKeepsEveryCode) {
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    // Листы has a template of its own, which is what makes the removal available.
    ASSERT_TRUE(w->ActionUnSelectTemplate->isEnabled());
    bool ran = false;
    int listed = 0;
    // Removal first lists the objects whose codes depend on the template, and the act confirms
    // that list. Objects of subgroups count too: one in Листы and three in Тонкие make 4.
    WhenModal(
        [&](QDialog* d) {
            auto* deps = qobject_cast<TfrmCodificationDependentObjects*>(d);
            ASSERT_NE(deps, nullptr);
            listed = deps->tvObjects->model()->rowCount();
            deps->btnOK->click();
        },
        &ran);
    w->ActionUnSelectTemplate->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(listed, 4) << "Сталь 20 in Листы; the instance and two materials in Тонкие";
    EXPECT_EQ(c.sheets->GetTemplate(), nullptr);
    // With its own template gone, Листы takes the one of Металлы, so the effective template now
    // comes from the parent group.
    EXPECT_EQ(c.sheets->GetTemplateGroup(), c.metals);
    // Compares identity, not just the code: the object must have the same codification object as
    // before, not a new one with equal contents.
    EXPECT_EQ(c.steel->GetCodificationObject(), c.steelCoded) << "the codes came back";
    // The group code 0107 followed by the grade's code 12.
    EXPECT_EQ(c.steelCoded->GetFullCode(), "010712");
    EXPECT_TRUE(w->TemplateRemoved());
}

// Cancelling in the list of dependent objects must leave the group, the object's code, the undo
// level and the stored rows as they were.
TEST_F(CodificationWindowTest, ACancelledTemplateRemovalChangesNothing) {
    // Taken before the window opens, as the reference for the count read again after saving.
    const QStringList before = Stored(QStringLiteral("select count(*) from CODIFICATIONOBJECT"));
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    bool ran = false;
    WhenModal([](QDialog* d) { qobject_cast<TfrmCodificationDependentObjects*>(d)->btnCancel->click(); },
              &ran);
    w->ActionUnSelectTemplate->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(c.sheets->GetTemplate(), c.rolled);
    EXPECT_EQ(c.steel->GetCodificationObject(), c.steelCoded);
    EXPECT_FALSE(w->TemplateRemoved());
    // No undo level may stay open after the cancel.
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    // Saving comes before the second count so that a deletion still waiting to be stored would
    // show up in it.
    space.UndoManager()->SaveChanges(2);
    EXPECT_EQ(Stored(QStringLiteral("select count(*) from CODIFICATIONOBJECT")), before);
}

// Пластики starts without a template. The act picks one in the modal picker, and both the group
// and the window's label must then show it.
TEST_F(CodificationWindowTest, AssigningATemplateThroughThePicker) {
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.plastics));
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* picker = qobject_cast<TfrmCodificationSelectTemplate*>(d);
            ASSERT_NE(picker, nullptr);
            // The row is looked up from the template, so the test does not depend on the order in
            // which the picker sorts.
            const int row = picker->Templates->rowOf(c.gradeOnly);
            picker->tvTemplates->setCurrentIndex(picker->Templates->index(row, 0));
            picker->ActionSelect->trigger();
        },
        &ran);
    w->ActionSelectTemplate->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(c.plastics->GetTemplate(), c.gradeOnly);
    EXPECT_EQ(w->lbTemplate->text(), "Марочный");
}

// ---- Moving, unlinking, notifications --------------------------------------------------------------

TEST_F(CodificationWindowTest, PasteIsRefusedIntoOwnDescendantsAndKeepsAnInheritedTemplate) {
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    w->ActionCut->trigger();
    // A group can be pasted neither into itself nor into its child. The cut of Металлы further
    // down repeats the check two levels deep, against Тонкие.
    for (TCodificationGroup* target : {c.sheets, c.thin}) {
        ASSERT_TRUE(w->LocateGroup(target));
        EXPECT_FALSE(w->ActionPaste->isEnabled()) << target->GetName().toStdString();
    }
    ASSERT_TRUE(w->LocateGroup(c.metals));
    w->ActionCut->trigger();
    ASSERT_TRUE(w->LocateGroup(c.thin));
    EXPECT_FALSE(w->ActionPaste->isEnabled());
    // Тонкие has been using the template of Листы. Пластики offers none, so after the move the
    // template would be lost unless the paste gave it to the group directly.
    ASSERT_TRUE(w->LocateGroup(c.thin));
    w->ActionCut->trigger();
    ASSERT_TRUE(w->LocateGroup(c.plastics));
    ASSERT_TRUE(w->ActionPaste->isEnabled());
    w->ActionPaste->trigger();
    EXPECT_EQ(c.thin->GetPartOf(), c.plastics);
    EXPECT_EQ(c.thin->GetTemplate(), c.rolled) << "the inherited template became its own";
    // A completed paste uses up the cut group, and the moved group becomes the current one at its
    // new place.
    EXPECT_EQ(w->CutGroup(), nullptr);
    EXPECT_EQ(w->CurrentGroup(), c.thin);
}

// The refusal comes first on purpose: it leaves the link in place, so the second round still has
// something to delete.
TEST_F(CodificationWindowTest, UnlinkingAsksAndDeletesOnlyOnYes) {
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        TfrmCodification* w = Window(true);
        w->show();
        ASSERT_TRUE(w->LocateGroup(c.sheets));
        w->ActionShowObjects->trigger();
        FocusObject(w, c.steel);
        // Unlinking is a grid command, so the grid must have the focus before the command states
        // are worked out.
        w->tvObjects->setFocus();
        w->UpdateCodifierActions();
        ASSERT_TRUE(w->ActionDisConnect->isEnabled());
        // The answer is queued before the command runs, because the question is asked during the
        // trigger.
        dialogs.Answer(answer);
        w->ActionDisConnect->trigger();
        // The ASSERT guards the next line, as back() on an empty list is undefined.
        ASSERT_FALSE(dialogs.Asked().empty());
        EXPECT_EQ(dialogs.Asked().back().Text, "Удалить связь объекта \"Сталь 20\" с кодификатором?");
        EXPECT_EQ(c.steel->GetCodificationObject() != nullptr, answer == mrNo);
        w->hide();
    }
}

TEST_F(CodificationWindowTest, SiblingCodesOfTwoLengthsWarn) {
    // The root without a code is a length of its own: with it every root would warn.
    noCode->deleteObject();
    // A group is compared with the others under the same parent. The roots have codes of two
    // characters, so 033 warns and 04 does not; under Металлы the code 8 stands beside 07 and
    // warns.
    const struct {
        const char* name;
        const char* code;
        TCodificationGroup* parent;
        bool warned;
    } cases[] = {
        {"a root of three characters", "033", nullptr, true},
        {"a root of two", "04", nullptr, false},
        {"a member of one character beside 07", "8", c.metals, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TCodificationGroup* g = Group("Новая", row.code, row.parent);
        // Earlier questions stay in the list, so the number asked by this check is a difference
        // and not the total.
        const int asked = int(dialogs.Asked().size());
        EXPECT_EQ(TfrmCodification::CheckSiblingCodeLengths(g), row.warned);
        EXPECT_EQ(int(dialogs.Asked().size()) - asked, row.warned ? 1 : 0);
        if (row.warned) {
            EXPECT_EQ(dialogs.Asked().back().Text,
                      "Внимание !\nКоды групп одного уровня должны иметь одинаковую размерность!");
        }
        // Each group is removed before the next row. If 033 stayed among the roots, 04 would no
        // longer match all its siblings.
        g->deleteObject();
    }
}

// A new group with a name and no code cannot be finished by any command of its wizard, "Далее" nor the
// "OK" action; the group is made only once the code is typed.
TEST_F(CodificationWindowTest, ANewGroupWithoutACodeCannotBeFinished) {
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.metals));
    // The reference for both rounds: the first must leave the tree exactly like this, the second
    // must add a single line.
    const QStringList before = TreeTexts(w->TreeView);
    for (const bool coded : {false, true}) {
        SCOPED_TRACE(coded ? "with a code" : "without a code");
        bool shown = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* wizard) {
                auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("edName"));
                ASSERT_TRUE(name);
                name->setFocus();
                TypeText(name, QStringLiteral("Трубы"));
                if (coded)
                    TypeText(wizard->findChild<QLineEdit*>(QStringLiteral("edCode")), QStringLiteral("11"));
                EXPECT_EQ(wizard->ActionNext->isEnabled(), coded);
                // Both finishing commands are tried, each only while the wizard is still the
                // active modal window, so a wizard that closed on the first is not triggered
                // again.
                for (QAction* press : {wizard->ActionOK, wizard->ActionNext})
                    if (QApplication::activeModalWidget() == wizard)
                        press->trigger();
                // The wizard has closed exactly when a code was typed.
                EXPECT_EQ(QApplication::activeModalWidget() != wizard, coded);
                // Gives a Yes in advance for any question raised while the wizard is being
                // rejected. The rejection itself ends the modal loop in the round without a code,
                // so that the trigger below can return.
                dialogs.Answer(mrYes);
                if (QApplication::activeModalWidget() == wizard)
                    wizard->reject();
            },
            &shown);
        w->ActionNew->trigger();
        EXPECT_TRUE(shown);
        const QStringList drawn = TreeTexts(w->TreeView);
        if (coded) {
            EXPECT_EQ(drawn.size(), before.size() + 1);
            // One slash, because the new group is a child of Металлы, which was current when the
            // command ran.
            EXPECT_TRUE(drawn.contains(QStringLiteral("/11 - Трубы"))) << drawn.join('|').toStdString();
        } else {
            EXPECT_EQ(drawn, before);
        }
    }
}

// Two separate signals: the tracked form's code 1 ends editing and hides the editing commands,
// while Notify drops the current group and the cut group and unchecks the filter.
TEST_F(CodificationWindowTest, CodeOneWithdrawsEditingAndTheNotificationClearsTheWindow) {
    TfrmCodification* w = Window(true);
    w->show();
    ASSERT_TRUE(w->LocateGroup(c.sheets));
    ASSERT_TRUE(w->ActionNew->isVisible());
    w->TrackedFormNotify(1);
    EXPECT_FALSE(w->ActionNew->isVisible());
    EXPECT_FALSE(w->Editing());
    w->ActionShowIncompletes->trigger();
    w->ActionCut->trigger();
    w->Notify(0);
    EXPECT_EQ(w->CurrentGroup(), nullptr);
    EXPECT_EQ(w->CutGroup(), nullptr);
    EXPECT_FALSE(w->ActionShowIncompletes->isChecked());
}

// ---- Information and the template picker -----------------------------------------------------------

TEST_F(CodificationWindowTest, InformationShowsTheLabelsAndTheCodeStructure) {
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmCodificationObjectInfo*>(d);
            ASSERT_NE(w, nullptr);
            // The window shows the name passed in by the caller, not the one the object has.
            EXPECT_EQ(w->lbObject->text(), "Новое имя");
            EXPECT_EQ(w->lbFullCode->text(), c.instanceCoded->GetFullCode());
            EXPECT_EQ(w->lbTemplate->text(), "Прокат");
            EXPECT_EQ(w->lbTemplateGroup->text(), c.sheets->GetFullName())
                << "Листы has its own template here";
            // The template comes from Листы (0107) while the object sits in Тонкие (01071), so the
            // two pairs of labels must differ.
            EXPECT_EQ(w->lbTemplateGroupCode->text(), "0107");
            EXPECT_EQ(w->lbGroup->text(), c.thin->GetFullName());
            EXPECT_EQ(w->lbGroupCode->text(), "01071");
            // Asked relative to the window, so the answer concerns the button's own visibility and
            // not whether the window is on screen.
            EXPECT_FALSE(w->btnObject->isVisibleTo(w));
            EXPECT_TRUE(w->btnTemplate->isEnabled());
            QStringList rows;
            osys::displayAll();
            QAbstractItemModel* m = w->tvStructure->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                // Column 0 is left out; the cells from column 1 on are joined into one text per
                // row.
                for (int col = 1; col < m->columnCount(); ++col)
                    cells << m->index(r, col).data().toString();
                rows << cells.join(QLatin1Char('|'));
            }
            EXPECT_EQ(rows, (QStringList{"Сталь 20|12|" + c.gradeItem->GetDerivedCaption() + "|2|20"}));
            w->btnClose->click();
        },
        &ran);
    // Gives the instance the grade code 12 before the window opens. It is the 12 in the expected
    // row.
    ChooseObjectCode(c.instanceCoded, c.gradeItem, c.code12);
    // With the slot empty, the call below opens the window itself, which is what the act expects
    // to find.
    WizardSlots().ShowCodificationObjectInfo = {};
    ShowCodificationObjectInfo(c.instanceCoded, false, QStringLiteral("Новое имя"));
    EXPECT_TRUE(ran);
}

// Enter in the information window closes it, whichever of its buttons has the focus when it opens: the
// ellipsis beside the template (focused first) opens the template's wizard only when pressed.
TEST_F(CodificationWindowTest, EnterClosesTheInformation) {
    // The current opener is kept so that it can be put back afterwards; the counting one refers to
    // a local variable and must not outlast this test.
    const TEditorOpener before = RegisteredEditor(TEditorKind::CodificationTemplateWizard);
    int wizards = 0;
    RegisterEditor(TEditorKind::CodificationTemplateWizard,
                   [&wizards](osys::Object*, const TNewObjectParams&) {
                       ++wizards;
                       return nullptr;
                   });
    ChooseObjectCode(c.instanceCoded, c.gradeItem, c.code12);
    WizardSlots().ShowCodificationObjectInfo = {};
    bool closedByEnter = false;
    WhenModal([&](QDialog* d) {
        auto* w = qobject_cast<TfrmCodificationObjectInfo*>(d);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->btnTemplate->isEnabled());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* focused = QApplication::focusWidget();
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // window if none has it.
        QTest::keyClick(focused ? focused : w, Qt::Key_Return);
        closedByEnter = !w->isVisible();
        // Closes the window even when Enter did not, so that the modal call returns and the
        // failure is reported by the expectation below.
        if (w->isVisible())
            w->btnClose->click();
    });
    ShowCodificationObjectInfo(c.instanceCoded, false, QStringLiteral("Новое имя"));
    RegisterEditor(TEditorKind::CodificationTemplateWizard, before);
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(wizards, 0);
}

// Adds two items on either side of the limit: number 999 on one without a table and 1000 on one
// with a table. With the item the template already has, that makes three rows.
TEST_F(CodificationWindowTest, TemplatePickerShowsTheItemsWithTheirNumbers) {
    auto* spare = Make<TCodificationTemplateItem>();
    spare->SetTemplate(typoOnly);
    spare->SetNum(999);
    auto* pending = Make<TCodificationTemplateItem>();
    pending->SetTemplate(typoOnly);
    pending->SetNum(1000);
    pending->SetCodificationTable(c.gradeTable);
    TfrmCodificationSelectTemplate w(&space, typoOnly);
    EXPECT_EQ(w.FocusedTemplate(), typoOnly) << "the preselected template is focused";
    osys::displayAll();
    w.Items->refreshAll();
    ASSERT_EQ(w.Items->rowCount(), 3);
    const struct {
        TCodificationTemplateItem* item;
        const char* number;
        bool picture;
    } cases[] = {{spare, "1000", false}, {pending, "", true}};
    for (const auto& row : cases) {
        const int r = w.Items->rowOf(row.item);
        ASSERT_GE(r, 0);
        // The text is the stored number plus one, so 999 reads "1000". The item numbered 1000
        // shows no text and has a picture instead.
        EXPECT_EQ(w.Items->index(r, 1).data().toString(), row.number);
        EXPECT_EQ(TemplateItemHasPicture(row.item), row.picture);
        w.tvItems->setCurrentIndex(w.Items->index(r, 0));
        EXPECT_EQ(w.lbTable->text(), row.item->GetCodificationTable() ? "Марки стали" : "");
    }
    // The loop ends on the item that has a table, and that current row is what enables the
    // command. Swapping the two cases would change this result.
    EXPECT_TRUE(w.ActionTable->isEnabled());
    w.ActionCancel->trigger();
    // Cancelling chooses nothing, even though a template was focused all along.
    EXPECT_EQ(w.Chosen(), nullptr);
}

// The window shows at its own size; every command of its bar shows there as a picture with its
// caption as tool tip, none pushed into the bar's "››" menu.
TEST_F(CodificationWindowTest, TheToolBarFitsTheDefaultSize) {
    // The two modes show different sets of commands, so each is measured separately, with one
    // command typical of its mode.
    const struct {
        const char* name;
        TNameAbleObject* object; // the object the codifier was opened for, if any
        QString shown;           // a command that must be within the bar
    } cases[] = {{"whole codifier", nullptr, QStringLiteral("ActionSetup")},
                 {"one object", c.steel, QStringLiteral("ActionEditCodeSingleObject")}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TfrmCodification* w = Window(true, row.object);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(w->LocateGroup(c.sheets));
        // The set of visible commands must be settled before the bar is measured, since each
        // change makes it lay itself out again.
        w->UpdateCodifierActions();
        // The bar lays out the commands shown anew on its next turns of the event loop.
        QTest::qWait(20);
        // The size is fixed first, because the room in the bar depends on it.
        EXPECT_EQ(w->size(), QSize(760, 540));
        const testsupport::TBarCommands drawn = testsupport::BarCommands(w->ToolBar);
        testsupport::ExpectEveryCommandDrawn(drawn);
        EXPECT_TRUE(drawn.inside.contains(row.shown)) << drawn.inside.join(',').toStdString();
        EXPECT_TRUE(drawn.inside.contains(QStringLiteral("ActionExit")));
        w->hide();
    }
}

} // namespace
