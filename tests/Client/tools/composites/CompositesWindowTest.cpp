// The composites tool: the tree and the pages over the current material, the zones' dependencies and
// page kinds, the commands' enabling, adding, changing and removing components with their locks, edit
// mode and the settings.
#include "Client/catalogue/properties/Properties.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/composites/BandedList.h"
#include "Client/tools/composites/ComponentEditor.h"
#include "Client/tools/composites/Composites.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "tests/Client/tools/common/ToolTestSupport.h"
#include "tests/Client/tools/composites/CompositesTestSupport.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/BarCommands.h"
#include "testsupport/ui/DrawnText.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

using namespace compositestest;

using tooltest::Column;
using tooltest::Focus;

namespace {

// Counts the recorded calls of one name, whatever object they were for, so tests can check that a
// lock was given back exactly once.
int Count(const std::vector<testsupport::HookCall>& calls, const char* what) {
    return int(std::count_if(calls.begin(), calls.end(), [what](const testsupport::HookCall& c) {
        return c.what == QLatin1String(what);
    }));
}

// Runs the tool's window inside its modal loop and looks at it from there. Edit mode works against
// a recording module, so a test can read which codes the module received.
class CompositesWindowTest : public CompositesTest {
protected:
    void SetUp() override {
        CompositesTest::SetUp();
        InstallTreeElementLocator();
        modules.manager.Active = false; // switched off: every module starts
        modules.manager.System = space.GetSystem();
    }
    void TearDown() override {
        // The window outlives its modal run, so it is deleted here while the space it shows still
        // exists. Tests that need a newly built window delete it in the same way between two
        // openings.
        delete ExistingComposites();
        CompositesTest::TearDown();
    }
    // Showing the window blocks until it closes, so the checks are passed in as an action that
    // runs while it is open. The flag proves that the action ran; without it a window that never
    // appeared would pass unnoticed.
    void Open(osys::Object* start, std::function<void(TfrmComposites*)> act) {
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmComposites*>(d);
                ASSERT_NE(w, nullptr);
                // Replaces the module before the action can enter edit mode, so that entering and
                // leaving are recorded in the test's manager.
                w->EditModeControl().SetModuleFactory([this](rc::TCustomRCManager&) {
                    return std::make_unique<rc::TqorRCModuleComposites>(modules.manager);
                });
                QCoreApplication::processEvents();
                act(w);
            },
            &ran);
        ShowComposites(&space, start, {});
        EXPECT_TRUE(ran);
    }
    // The tree at the material, then the grid zone active on the page.
    static void AtPage(TfrmComposites* w, osys::Object* material, int page) {
        // The order matters: the tree has the focus while the material is located, so the pages
        // follow it, and the page takes the focus last, which makes the grid the active zone.
        Focus(w->Tree);
        TAbsTreeElementTreeViewManager::LocateNode(w->Tree, material, false);
        QCoreApplication::processEvents();
        w->GridPages->setCurrentIndex(page);
        Focus(w->Page(page));
    }
    // A failed assertion leaves this helper only, and the calling test goes on in view mode.
    static void Enter(TfrmComposites* w) { ASSERT_TRUE(w->SetCompositesEditMode(true)); }

    testsupport::ModuleRecorder modules;
};

// Page 0 is the composition, page 1 the recipe and page 2 the composites the material is part of.
// A material node has no children in the tree: its components appear on the pages.
TEST_F(CompositesWindowTest, PagesShowTheTreeMaterialAndMaterialNodesHaveNoChildren) {
    Open(c.laminate, [&](TfrmComposites* w) {
        EXPECT_EQ(w->TreeObject(), c.laminate);
        EXPECT_EQ(w->CurrentMaterial(), c.laminate);
        const QModelIndex node = w->Tree->currentIndex();
        EXPECT_FALSE(w->Tree->model()->hasChildren(node));
        EXPECT_EQ(Column(w->Page(0), 0), (QStringList{"Препрег", "Смола ЭД-20"}));
        EXPECT_EQ(Column(w->Page(0), 1), (QStringList{"60", "40"}));
        // The resin's recipe share is never filled in by the fixture, so it reads as a dash next
        // to the prepreg's range.
        EXPECT_EQ(Column(w->Page(1), 1), (QStringList{"100 .. 120", "-"}));
        EXPECT_TRUE(Column(w->Page(0), 2)[0].startsWith("%"));
        EXPECT_TRUE(w->SelectedPath->text().contains("Стеклотекстолит"));
        // Where the prepreg is used.
        AtPage(w, c.prepreg, 2);
        // The prepreg stands on both sides: it is a component of the laminate, and itself consists
        // of the fibre, which its own composition page lists.
        EXPECT_EQ(Column(w->Page(2), 0), (QStringList{"Стеклотекстолит"}));
        EXPECT_EQ(Column(w->Page(0), 0), (QStringList{"Стекловолокно"}));
    });
}

// The catalogue window's properties panel as the tool docks it: tool bar, filter combo, copy and
// paste and ordering, no "Объект" column, bound to the window's space so that it lists the material
// of the tree and of the focused share row.
TEST_F(CompositesWindowTest, PropertiesPanelTakesTheToolsOptionsAndFollowsTheMaterial) {
    // Done before the window opens, since the window docks the panel while it is being built.
    RegisterPropertiesPanel();
    Open(c.laminate, [&](TfrmComposites* w) {
        ASSERT_NE(w->Zones()->Properties, nullptr);
        auto* panel = dynamic_cast<TfrmProperties*>(w->Zones()->Properties->GetControl());
        ASSERT_NE(panel, nullptr);
        // The whole option value is compared, so one option more or less fails the test.
        EXPECT_EQ(panel->ViewOptions, 54);
        EXPECT_TRUE(panel->tv->isColumnHidden(TfrmProperties::colPropHavingObject));
        EXPECT_TRUE(panel->ToolBar->isVisibleTo(panel));
        EXPECT_FALSE(panel->pnButtons->isVisibleTo(panel));
        Focus(w->Tree);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->PropHavingObject(), c.laminate);
        // The same material stays selected in the tree, but the panel now follows the grid: its
        // current row is the first share, whose component is the prepreg.
        AtPage(w, c.laminate, 0);
        EXPECT_EQ(panel->PropHavingObject(), c.prepreg) << "the focused share's component";
    });
}

// Share numbers are drawn as the user reads numbers (decimal comma), on the share pages and on
// "Входит в состав", also after the editor changed one; the share's "format" text, which automation
// answers, keeps its decimal point.
TEST_F(CompositesWindowTest, SharesAreDrawnWithADecimalComma) {
    // Halves and quarters are exact in binary, so the expected texts do not depend on rounding.
    // The recipe of 1.5e9 covers the exponent form, which is drawn as "1,5E+9".
    CompositeContent::Share(c.laminatePrepreg->GetPartSostav(), 0.5, 0.5, c.percent, 0, false);
    CompositeContent::Share(c.laminatePrepreg->GetPartRecept(), 100.5, 120.25, c.gram, 1, true);
    CompositeContent::Share(c.laminateResin->GetPartRecept(), 1.5e9, 1.5e9, c.gram, 1, false);
    // The cells of a page as its view draws them.
    const auto drawn = [](QTreeWidget* page, int column) {
        QStringList out;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            out << page->model()->index(row, column).data(Qt::DisplayRole).toString();
        return out;
    };
    Open(c.laminate, [&](TfrmComposites* w) {
        EXPECT_EQ(drawn(w->Page(0), 1), (QStringList{"0,5", "40"}));
        EXPECT_EQ(drawn(w->Page(1), 1), (QStringList{"100,5 .. 120,25", "1,5E+9"}));
        AtPage(w, c.prepreg, 2);
        EXPECT_EQ(drawn(w->Page(2), 1), (QStringList{"0,5"}));
        // On this page the composition share stands in column 1 and the recipe share in column 3,
        // so both are checked in the one row.
        EXPECT_EQ(drawn(w->Page(2), 3), (QStringList{"100,5 .. 120,25"}));

        Enter(w);
        // The page was left on the prepreg, so the laminate is located again before its recipe is
        // changed.
        AtPage(w, c.laminate, 1);
        w->Page(1)->setCurrentItem(w->Page(1)->topLevelItem(0));
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* e = static_cast<TfrmComponentEditor*>(d);
                // The editor's field uses the comma too, and the new value is entered in the same
                // form.
                EXPECT_EQ(e->edMin->text(), "100,5");
                e->edMin->setText("110,75");
                QTest::mouseClick(e->btnOK, Qt::LeftButton);
            },
            &ran);
        // The key press opens the editor and returns when it has closed, so the action for the
        // dialog had to be prepared first.
        QTest::keyClick(w->Page(1), Qt::Key_F4);
        EXPECT_TRUE(ran);
        EXPECT_EQ(drawn(w->Page(1), 1)[0], "110,75 .. 120,25");
    });
    EXPECT_EQ(c.laminatePrepreg->GetPartSostav()->GetFormat(), "0.5");
    EXPECT_EQ(c.laminatePrepreg->GetPartRecept()->GetFormat(), "110.75 .. 120.25");
}

// At the window's own size every share cell shows its whole text, also a range of two decimals: the
// columns follow what their rows hold.
TEST_F(CompositesWindowTest, EveryShareCellShowsItsWholeText) {
    // Long numbers in a single row force the recipe column to widen; the resin's range of
    // seven-digit values is the widest text here.
    CompositeContent::Share(c.laminatePrepreg->GetPartRecept(), 110.75, 120.25, c.gram, 1, true);
    CompositeContent::Share(c.laminateResin->GetPartRecept(), 1234567.125, 1234567.5, c.gram, 1, true);
    // Collects the texts that are cut off. Comparing the result with an empty list makes a failure
    // print the cells concerned.
    const auto cut = [](QTreeWidget* page) {
        QStringList out;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            for (int column = 0; column < page->model()->columnCount(); ++column) {
                const QModelIndex cell = page->model()->index(row, column);
                if (!testsupport::CellShowsWholeText(page, cell, false))
                    out << cell.data(Qt::DisplayRole).toString();
            }
        return out;
    };
    Open(c.laminate, [&](TfrmComposites* w) {
        for (int page : {0, 1}) {
            // The page is brought to the front before its cells are measured, and the events are
            // processed so that its layout has settled.
            AtPage(w, c.laminate, page);
            QCoreApplication::processEvents();
            EXPECT_EQ(cut(w->Page(page)), QStringList()) << "page " << page;
        }
        AtPage(w, c.prepreg, 2);
        QCoreApplication::processEvents();
        EXPECT_EQ(cut(w->Page(2)), QStringList());
    });
}

// Row n of the composition and row n of the recipe belong to the same link, so selecting a row on
// one page selects it on the other.
TEST_F(CompositesWindowTest, ShareRowsMoveTogetherAndEditTargetsThePageShare) {
    Open(c.laminate, [&](TfrmComposites* w) {
        AtPage(w, c.laminate, 0);
        w->Page(0)->setCurrentItem(w->Page(0)->topLevelItem(1));
        EXPECT_EQ(w->Page(1)->indexOfTopLevelItem(w->Page(1)->currentItem()), 1);
        AtPage(w, c.laminate, 1);
        w->Page(1)->setCurrentItem(w->Page(1)->topLevelItem(0));
        EXPECT_EQ(w->Page(0)->indexOfTopLevelItem(w->Page(0)->currentItem()), 0);
        // The row alone does not name the share: the current page decides which of the link's two
        // shares is meant. Switching the page below changes the answer while the row stays.
        EXPECT_EQ(w->CurrentShare(), c.laminatePrepreg->GetPartRecept());
        w->GridPages->setCurrentIndex(0);
        EXPECT_EQ(w->CurrentShare(), c.laminatePrepreg->GetPartSostav());
    });
}

// The active zone decides who follows whom. With the tree active the grid, description and
// properties follow it; with the grid active the tree has no followers and the grid has the other
// two.
TEST_F(CompositesWindowTest, DependenciesAndPageKindsFollowTheActiveZone) {
    Open(c.laminate, [&](TfrmComposites* w) {
        TCompositesZonesManager* z = w->Zones();
        Focus(w->Tree);
        EXPECT_EQ(z->ActiveZone(), z->Tree);
        EXPECT_EQ(z->Grid->PageKind(), cpkNone);
        std::vector<TCustomZone*> treeFollowers = {z->Description, z->Grid};
        // The properties zone is there only if its panel could be docked, so it is expected when
        // present, and then in first place, because the order of the followers is compared too.
        if (z->Properties)
            treeFollowers.insert(treeFollowers.begin(), z->Properties);
        EXPECT_EQ(z->Tree->Dependants(), treeFollowers);
        EXPECT_EQ(z->Description->Shown(), c.laminate);
        const struct {
            int page;
            int kind;
        } pages[] = {{0, cpkSostav}, {1, cpkRecept}, {2, cpkMemberOf}};
        for (const auto& row : pages) {
            SCOPED_TRACE(row.page);
            // The prepreg has rows on all three pages: the fibre as its component on the share
            // pages and the laminate as its composite on the last.
            AtPage(w, c.prepreg, row.page);
            EXPECT_EQ(z->ActiveZone(), z->Grid);
            EXPECT_EQ(z->Grid->PageKind(), row.kind);
            EXPECT_TRUE(z->Tree->Dependants().empty());
            std::vector<TCustomZone*> gridFollowers = {z->Description};
            if (z->Properties)
                gridFollowers.insert(gridFollowers.begin(), z->Properties);
            EXPECT_EQ(z->Grid->Dependants(), gridFollowers);
            // A share describes its component; a "member of" row its composite.
            EXPECT_EQ(z->Description->Shown(), row.page < 2 ? static_cast<osys::Object*>(c.fibre)
                                                            : static_cast<osys::Object*>(c.laminate));
        }
    });
}

TEST_F(CompositesWindowTest, CommandsFollowZonePageAndEditMode) {
    // One state of the window and the commands expected in it. The change column covers both
    // changing and deleting a component, since the two are enabled together.
    struct Row {
        const char* name;
        bool edit;
        int page; // -1: the tree active
        bool inform, newComponent, change, componentInform, ownerInform;
    };
    const Row rows[] = {
        {"tree, view", false, -1, true, false, false, false, false},
        {"tree, edit", true, -1, true, false, false, false, false},
        {"composition, view", false, 0, false, false, false, true, false},
        {"composition, edit", true, 0, false, true, true, true, false},
        {"recipe, edit", true, 1, false, true, true, true, false},
        {"member of, edit", true, 2, false, false, false, false, true},
    };
    // The rows share one window, so they also check that the commands are updated when the mode
    // and the page change, not just when the window opens.
    Open(c.laminate, [&](TfrmComposites* w) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            w->SetCompositesEditMode(row.edit);
            if (row.page < 0) {
                Focus(w->Tree);
            } else {
                // The laminate is part of nothing, so its last page would be empty and the
                // composite's information command would have no row; the prepreg has one.
                AtPage(w, row.page == 2 ? c.prepreg : c.laminate, row.page);
            }
            EXPECT_EQ(w->ActionInform->isEnabled(), row.inform);
            EXPECT_EQ(w->ActionNewComponent->isEnabled(), row.newComponent);
            // Visibility follows edit mode alone, while being enabled also needs a share page: in
            // edit mode with the tree active the command is visible but disabled.
            EXPECT_EQ(w->ActionNewComponent->isVisible(), row.edit);
            EXPECT_EQ(w->ActionEditComponent->isEnabled(), row.change);
            EXPECT_EQ(w->ActionDeleteComponent->isEnabled(), row.change);
            EXPECT_EQ(w->ActionComponentInform->isEnabled(), row.componentInform);
            EXPECT_EQ(w->ActionOwnerInform->isEnabled(), row.ownerInform);
        }
    });
}

// The laminate contains the prepreg and the prepreg contains the fibre, so adding the laminate to
// the fibre would close a circle through two links. The resin picked with it must still be added.
TEST_F(CompositesWindowTest, NewComponentRefusesACycleAtDepthTwoAndAddsTheRest) {
    std::vector<int> helpContexts;
    // Stands in for the picker: it answers with two materials at once and hands the filled record
    // to the callback, as a user's choice would.
    ClientServices().SelectMaterialOrGroup = [&](TObjectSpace*, TVodudoruDelectParams& record) {
        helpContexts.push_back(record.HelpContext);
        EXPECT_TRUE(record.MultiSelect);
        *record.Result = {c.laminate, c.resin};
        record.Callback(record);
        return true;
    };
    // Queued before the window opens, because the refusal message appears while the key press is
    // still being handled.
    dialogs.Answer(mrOk);
    Open(c.fibre, [&](TfrmComposites* w) {
        Enter(w);
        AtPage(w, c.fibre, 0);
        ASSERT_TRUE(w->ActionNewComponent->isEnabled());
        QTest::keyClick(w->Page(0), Qt::Key_Insert);
        EXPECT_EQ(Column(w->Page(0), 0), (QStringList{"Смола ЭД-20"}));
    });
    // Comparing the whole list also shows that the picker was opened once.
    EXPECT_EQ(helpContexts, std::vector<int>{40});
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Text, "Материал не может прямо или косвенно состоять из самого себя!");
    EXPECT_EQ(c.fibre->GetCompositeMembers().Count(), 1);
    // The tree object was given back after the picker.
    EXPECT_EQ(Count(space.calls, "unlock"), 1);
}

// A material the space refuses to edit is skipped and the space told with kind 2.
TEST_F(CompositesWindowTest, NewComponentSkipsMaterialsTheSpaceRefuses) {
    // The resin is refused and the other picked material is not, so one pick covers both outcomes.
    space.refused << c.resin;
    ClientServices().SelectMaterialOrGroup = [&](TObjectSpace*, TVodudoruDelectParams& record) {
        *record.Result = {c.resin, c.marked};
        record.Callback(record);
        return true;
    };
    Open(c.fibre, [&](TfrmComposites* w) {
        Enter(w);
        AtPage(w, c.fibre, 1);
        QTest::keyClick(w->Page(1), Qt::Key_Insert);
        EXPECT_EQ(Column(w->Page(1), 0), (QStringList{"Ткань <b>&1"}));
    });
    // One notification for the one refused material. The refusal goes through the space and raises
    // no message box.
    EXPECT_EQ(space.notified, std::vector<int>{2});
    EXPECT_TRUE(dialogs.Asked().empty());
}

// Double-clicking a share row changes it in edit mode and shows its information otherwise; a row of
// "Входит в состав" shows the composite's information.
TEST_F(CompositesWindowTest, DoubleClickChangesInEditModeAndInformsOtherwise) {
    std::vector<std::pair<osys::Object*, bool>> opened;
    // Recorders take the place of the real editors, so the test sees which object was opened and
    // in which mode without a dialog.
    RegisterEditor(TEditorKind::CompositePartEditor,
                   [&](osys::Object* object, const TNewObjectParams& params) {
                       opened.emplace_back(object, params.Settings.Mode != dmInform);
                       return object;
                   });
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        opened.emplace_back(object, params.Settings.Mode != dmInform);
        return object;
    });
    InstallEditorDispatch();
    Open(c.laminate, [&](TfrmComposites* w) {
        AtPage(w, c.laminate, 0);
        QTreeWidgetItem* row = w->Page(0)->topLevelItem(0);
        w->Page(0)->setCurrentItem(row);
        // The signal is emitted directly, so the test does not depend on where the row is drawn.
        emit w->Page(0)->itemDoubleClicked(row, 0);
        AtPage(w, c.prepreg, 2);
        // The prepreg's single row on this page is the laminate, so the laminate's own editor is
        // expected and not that of a share.
        emit w->Page(2)->itemDoubleClicked(w->Page(2)->topLevelItem(0), 0);
        bool ran = false;
        // In edit mode the double click opens a modal dialog, which is dismissed here. The
        // recorders are not called for it, which is why the list holds two entries at the end.
        WhenModal([&](QDialog* d) { d->reject(); }, &ran);
        Enter(w);
        AtPage(w, c.laminate, 0);
        emit w->Page(0)->itemDoubleClicked(w->Page(0)->currentItem(), 0);
        EXPECT_TRUE(ran);
    });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, c.laminatePrepreg->GetPartSostav());
    EXPECT_FALSE(opened[0].second);
    EXPECT_EQ(opened[1].first, c.laminate);
    // Handlers registered here refer to this test's local list, so they must not stay behind when
    // it ends.
    RegisterEditor(TEditorKind::CompositePartEditor, {});
    RegisterEditor(TEditorKind::MaterialWizard, {});
}

// "Входит в состав" groups its share columns under the bands "Состав" and "Рецептура", which keep to
// their columns when a column is resized; the ellipsis of a share's content opens the information of
// that share of the clicked row, a click beside it or on a unit opens nothing.
TEST_F(CompositesWindowTest, MemberOfBandsGroupTheSharesAndTheEllipsisInforms) {
    std::vector<std::pair<osys::Object*, bool>> opened;
    RegisterEditor(TEditorKind::CompositePartEditor,
                   [&](osys::Object* object, const TNewObjectParams& params) {
                       // The flag here is true for information, the reverse of the double-click
                       // test above.
                       opened.emplace_back(object, params.Settings.Mode == dmInform);
                       return object;
                   });
    InstallEditorDispatch();
    // The resin is a component of both composites: two rows, by the composite's name.
    TComposite* prepregResin = CompositeContent::Link(c.prepreg, c.resin);
    Open(c.resin, [&](TfrmComposites* w) {
        AtPage(w, c.resin, 2);
        auto* list = qobject_cast<TBandedList*>(w->Page(2));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(Column(list, 0), (QStringList{"Препрег", "Стеклотекстолит"}));
        QHeaderView* columns = list->header();
        QHeaderView* bands = list->Bands();
        // A column is resized before the bands are measured, so a band that kept its first width
        // would no longer match its columns.
        columns->resizeSection(1, 140);
        ASSERT_EQ(bands->count(), 3);
        // The columns each band must cover: the name column stands under an empty band, and each
        // share band spans a share's content and its unit.
        const struct {
            const char* caption;
            int first, last;
        } spans[] = {{"", 0, 0}, {"Состав", 1, 2}, {"Рецептура", 3, 4}};
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(spans[b].caption);
            EXPECT_EQ(bands->model()->headerData(b, Qt::Horizontal).toString(), spans[b].caption);
            EXPECT_EQ(bands->sectionViewportPosition(b), columns->sectionViewportPosition(spans[b].first));
            // The right edge is the section's position plus its size, and it must meet the right
            // edge of the band's last column.
            EXPECT_EQ(bands->sectionViewportPosition(b) + bands->sectionSize(b),
                      columns->sectionViewportPosition(spans[b].last) + columns->sectionSize(spans[b].last));
        }
        EXPECT_LE(bands->geometry().bottom(), columns->geometry().top());
        // A band header of no height would also lie above the columns, so the height is checked
        // separately.
        EXPECT_GT(bands->height(), 0);

        // Row 0 is the prepreg and row 1 the laminate. Columns 1 and 3 hold the two shares; the
        // last two rows click beside the ellipsis and on a unit, where nothing may open.
        const struct {
            int row, column;
            bool button;
            osys::Object* informed;
        } clicks[] = {
            {0, 1, true, prepregResin->GetPartSostav()},
            {0, 3, true, prepregResin->GetPartRecept()},
            {1, 1, true, c.laminateResin->GetPartSostav()},
            {1, 3, true, c.laminateResin->GetPartRecept()},
            {1, 1, false, nullptr},
            {1, 2, true, nullptr},
        };
        for (const auto& click : clicks) {
            SCOPED_TRACE(testing::Message() << "row " << click.row << " column " << click.column
                                            << (click.button ? " button" : " text"));
            // Emptied for each click, so a click that opens nothing is not judged by the one
            // before it.
            opened.clear();
            // The columns follow their texts, wider together than the page: the cell is scrolled to first.
            list->scrollTo(list->model()->index(click.row, click.column));
            const QRect cell = list->visualRect(list->model()->index(click.row, click.column));
            // The ellipsis sits at the right end of the cell, so 3 pixels inside that edge hits
            // it, while 4 pixels from the left edge falls on the text.
            const QPoint at = click.button ? QPoint(cell.right() - 3, cell.center().y())
                                           : QPoint(cell.left() + 4, cell.center().y());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            using Opened = std::vector<std::pair<osys::Object*, bool>>;
            const Opened expected = click.informed ? Opened{{click.informed, true}} : Opened{};
            EXPECT_EQ(opened, expected);
        }
    });
    RegisterEditor(TEditorKind::CompositePartEditor, {});
}

// The second row of the composition is the resin. The command must move the tree to it and also
// make the tree the active zone, although the grid had the focus.
TEST_F(CompositesWindowTest, ShowInTreeLocatesTheComponent) {
    Open(c.laminate, [&](TfrmComposites* w) {
        AtPage(w, c.laminate, 0);
        w->Page(0)->setCurrentItem(w->Page(0)->topLevelItem(1));
        ASSERT_TRUE(w->ActionComponentInTree->isEnabled());
        w->ActionComponentInTree->trigger();
        EXPECT_EQ(w->TreeObject(), c.resin);
        EXPECT_EQ(w->Zones()->ActiveZone(), w->Zones()->Tree);
    });
}

TEST_F(CompositesWindowTest, PickerThatRaisesStillReleasesTheMaterial) {
    // The exception is thrown after the material has been locked, so the lock has to be released
    // on the way out.
    ClientServices().SelectMaterialOrGroup = [&](TObjectSpace*, TVodudoruDelectParams&) -> bool {
        throw std::runtime_error("picker failed");
    };
    Open(c.fibre, [&](TfrmComposites* w) {
        Enter(w);
        AtPage(w, c.fibre, 0);
        w->ActionNewComponent->trigger();
        // Checked while the window is still open, which shows that the release comes with the
        // failed command and not with closing the window.
        EXPECT_EQ(Count(space.calls, "unlock"), 1);
    });
    // Shown, not raised through the event loop.
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_TRUE(dialogs.Asked()[0].Text.contains("picker failed"));
}

// The recipe page is current, so F4 must edit the recipe share and leave the composition share of
// the same row alone; the caption and the changed value show it.
TEST_F(CompositesWindowTest, ChangeOpensTheEditorOnThePageShareAndKeepsTheUnit) {
    Open(c.laminate, [&](TfrmComposites* w) {
        Enter(w);
        AtPage(w, c.laminate, 1);
        w->Page(1)->setCurrentItem(w->Page(1)->topLevelItem(0));
        QString caption;
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                caption = d->windowTitle();
                auto* e = static_cast<TfrmComponentEditor*>(d);
                // Only the minimum is replaced, so the range 100 .. 120 becomes 110 .. 120 and its
                // unit, the gram, is the one remembered.
                e->edMin->setText("110");
                QTest::mouseClick(e->btnOK, Qt::LeftButton);
            },
            &ran);
        QTest::keyClick(w->Page(1), Qt::Key_F4);
        EXPECT_TRUE(ran);
        EXPECT_EQ(caption, "Изменение в рецептуре");
        EXPECT_DOUBLE_EQ(c.laminatePrepreg->GetPartRecept()->GetVMin(), 110);
        EXPECT_EQ(w->LastUnit(), c.gram);
        EXPECT_EQ(Column(w->Page(1), 1)[0], "110 .. 120");
    });
    ASSERT_GE(space.calls.size(), 2u);
    // The lock is taken before anything else, and on the composite that owns the share, not on the
    // share or its component. A single unlock matches it.
    EXPECT_EQ(space.calls[0].what, "lock");
    EXPECT_EQ(space.calls[0].object, c.laminate);
    EXPECT_EQ(space.calls[0].mode, 4);
    EXPECT_EQ(Count(space.calls, "unlock"), 1);
}

// Both commands begin with the lock, so a refusal must end them before an editor or a question
// appears.
TEST_F(CompositesWindowTest, RefusedLockEndsChangeAndRemovalWithNothingChanged) {
    const int keys[] = {Qt::Key_F4, Qt::Key_Delete};
    for (int key : keys) {
        SCOPED_TRACE(key);
        // The records and the window are renewed for each key, so the counts below belong to one
        // command.
        space.calls.clear();
        space.notified.clear();
        // A non-zero answer makes the space refuse the lock.
        space.lockAnswer = 1;
        Open(c.laminate, [&](TfrmComposites* w) {
            Enter(w);
            AtPage(w, c.laminate, 0);
            QTest::keyClick(w->Page(0), Qt::Key(key));
            EXPECT_EQ(Column(w->Page(0), 0).size(), 2);
        });
        EXPECT_EQ(space.notified, std::vector<int>{1});
        // The unlock is called once even though the lock was refused.
        EXPECT_EQ(Count(space.calls, "unlock"), 1);
        // For the Delete key this shows that the question is not asked until the lock has been
        // granted.
        EXPECT_TRUE(dialogs.Asked().empty());
        delete ExistingComposites();
    }
    space.lockAnswer = 0;
}

TEST_F(CompositesWindowTest, RemovalAsksAndRemovesTheLinkWithItsShares) {
    // The answer is queued before the question is asked; without a confirmation the removal would
    // not go ahead.
    dialogs.Answer(mrYes);
    Open(c.laminate, [&](TfrmComposites* w) {
        Enter(w);
        AtPage(w, c.laminate, 0);
        w->Page(0)->setCurrentItem(w->Page(0)->topLevelItem(1));
        QTest::keyClick(w->Page(0), Qt::Key_Delete);
        // The row disappears while the window is open, without the material being selected again.
        EXPECT_EQ(Column(w->Page(0), 0), (QStringList{"Препрег"}));
    });
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    // The question names the component first and the composite second, each in quotes on its own
    // line.
    EXPECT_EQ(dialogs.Asked()[0].Text, "Удалить \"Смола ЭД-20\"\nиз состава \"Стеклотекстолит\"?");
    // The removal is saved at once (the link is freed then): the laminate has no resin among its parts.
    for (TComposite* l : c.laminate->GetCompositeMembersComposite())
        EXPECT_NE(l->GetCompositeMembers(), c.resin);
    EXPECT_EQ(Count(space.calls, "unlock"), 1);
}

TEST_F(CompositesWindowTest, EditModeRollsTheModuleBackAndTellsEveryZone) {
    // With the manager active, edit mode goes through the module, whose codes are compared at the
    // end.
    modules.manager.Active = true;
    Open(nullptr, [&](TfrmComposites* w) {
        ASSERT_TRUE(w->ActionEditMode->isVisible());
        w->ActionEditMode->trigger();
        ASSERT_TRUE(w->EditMode());
        // The mode must reach the zones too, since each keeps its own state; the loop after the
        // notification checks the way back.
        for (TCustomZone* zone : w->Zones()->Zones().items())
            EXPECT_TRUE(zone->EditMode());
        EXPECT_EQ(w->StatusBar->PanelText(TfrmComposites::kModePanel), "Редактирование");
        // The notification ends edit mode from outside, without the user's command, and the module
        // must then be rolled back. The recorded codes are a start and a rollback, nothing between
        // them.
        w->TrackedFormNotify(1);
        EXPECT_FALSE(w->EditMode());
        for (TCustomZone* zone : w->Zones()->Zones().items())
            EXPECT_FALSE(zone->EditMode());
    });
    EXPECT_EQ(modules.codes, (std::vector<int>{rc::rcnStart, rc::rcnRollback}));
    // No named resource for this tool.
    EXPECT_TRUE(space.resourceCalls.empty());
}

TEST_F(CompositesWindowTest, EditModeRefusedWithoutTheRight) {
    // The refusal holds while this object lives, so it is made before the window opens and lasts
    // until the end of the test.
    testsupport::ScopedRights rights({{RightsRow(44).id, TdmAdmin::akChange}});
    Open(nullptr, [&](TfrmComposites* w) {
        w->ActionEditMode->trigger();
        EXPECT_FALSE(w->EditMode());
        EXPECT_FALSE(w->ActionNewComponent->isVisible());
    });
    // Edit mode could stay off for another reason, so the test also checks that this right was
    // asked for. The empty code list shows that the refusal came before the module was started.
    EXPECT_TRUE(rights.WasAsked(RightsRow(44).id, TdmAdmin::akChange));
    EXPECT_TRUE(modules.codes.empty());
}

// The command keeps its state in the user's configuration, and the window shows that state when it
// opens again.
TEST_F(CompositesWindowTest, AbilityCommandKeepsItsStateInTheConfiguration) {
    TUserConfig* config = space.GetCurrentConfig();
    ASSERT_NE(config, nullptr);
    Open(nullptr, [&](TfrmComposites* w) {
        EXPECT_FALSE(w->ActionAbility->isChecked());
        w->ActionAbility->trigger();
        EXPECT_TRUE(config->GetCompositesAbilityChecked());
    });
    // A window that was merely shown again would still have its command checked. Deleting it makes
    // the second one take its state from the configuration.
    delete ExistingComposites();
    Open(nullptr, [&](TfrmComposites* w) { EXPECT_TRUE(w->ActionAbility->isChecked()); });
    config->SetCompositesAbilityChecked(false);
}

// A node dragged with the mouse carries its own location, also when another node was selected; the
// location reads back to that node's object.
TEST_F(CompositesWindowTest, DraggingANodeCarriesItsLocation) {
    Open(c.laminate, [&](TfrmComposites* w) {
        // Three kinds of node are dragged: a component, a group, and the material that is already
        // selected.
        for (osys::Object* dragged :
             {static_cast<osys::Object*>(c.resin), static_cast<osys::Object*>(c.composites),
              static_cast<osys::Object*>(c.laminate)}) {
            SCOPED_TRACE(DisplayOfObject(dragged).toStdString());
            // A persistent index is kept because locating another node in between may change the
            // tree's rows, after which a plain index would no longer be valid.
            const QPersistentModelIndex node =
                TAbsTreeElementTreeViewManager::LocateNode(w->Tree, dragged, false).Index();
            ASSERT_TRUE(node.isValid());
            // Moves the selection away from the dragged node, so that the drag has to take the
            // node under the mouse. For the laminate itself nothing moves.
            TAbsTreeElementTreeViewManager::LocateNode(w->Tree, c.laminate, false);
            std::unique_ptr<QMimeData> data = tooltest::DragItem(w->Tree, node);
            ASSERT_TRUE(data);
            std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(
                TLocationDragObject::LocationText(data.get()), space.GetSystem());
            ASSERT_TRUE(location);
            EXPECT_EQ(location->GetTarget(), dragged);
            // The press that starts the drag also selects the node, so the tree's object follows
            // it.
            EXPECT_EQ(w->TreeObject(), dragged);
        }
    });
}

// A start element the tree hides, by the composites view or by the user's categories, is not selected
// and the user is told why (the reasons of mask 7); one the tree shows opens without a word.
TEST_F(CompositesWindowTest, HiddenStartElementIsExplained) {
    TUserConfig* config = space.GetCurrentConfig();
    ASSERT_NE(config, nullptr);
    // The resin has no components, so the composites view hides it, while the laminate stays
    // visible there. The category row hides the prepreg with that view switched off, so each
    // reason is tested by itself.
    const struct {
        const char* name;
        bool compositesView, categoryRefused;
        osys::Object* start;
        const char* reason; // none: shown
    } rows[] = {
        {"shown", false, false, c.resin, nullptr},
        {"a component only, under the composites view", true, false, c.resin, "композитов"},
        {"a composite, under the composites view", true, false, c.laminate, nullptr},
        {"refused by a category", false, true, c.prepreg, "категориям"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The messages of the row before would otherwise be counted with this one's.
        dialogs.Clear();
        config->SetCompositesAbilityChecked(row.compositesView);
        // Left empty unless the row needs a refusal. It is declared outside the branch so that the
        // refusal lasts while the window is open and ends with the row.
        std::optional<testsupport::ScopedRights> rights;
        if (row.categoryRefused) {
            // Made here: a category's state is read once it is stored.
            auto* category = testsupport::Catalogue::make<TAdmCategory>(*space.GetSystem());
            category->SetName(QStringLiteral("Скрытые"));
            category->GetHavingObject().Add(c.prepreg);
            // Saved before the rights are set up, because the refusal is tied to the identifier of
            // the category.
            space.SystemPersistence()->save();
            rights.emplace(
                std::vector<testsupport::ScopedRights::TAsk>{{category->GetBoldID(), TdmAdmin::akView}});
            category->SetIsNew(false);
            // Confirms that the category really refuses the prepreg; otherwise the row would fail
            // later with a less telling message.
            ASSERT_FALSE(c.prepreg->GetCategoriesPermited());
        }
        Open(row.start, [&](TfrmComposites* w) {
            EXPECT_EQ(w->ActionAbility->isChecked(), row.compositesView);
            if (row.reason)
                EXPECT_NE(w->TreeObject(), row.start);
            else
                EXPECT_EQ(w->TreeObject(), row.start);
        });
        if (row.reason) {
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{ObjectNotFoundText(row.start, 7)});
            // The line above compares with the same function that builds the text, so this one
            // checks independently that the expected reason is named in it.
            EXPECT_TRUE(dialogs.MessageTexts().value(0).contains(QString::fromUtf8(row.reason)));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
        // The next row needs a window built under its own configuration and start element.
        delete ExistingComposites();
    }
    config->SetCompositesAbilityChecked(false);
}

TEST_F(CompositesWindowTest, FastSearchFindsInTheTree) {
    Open(nullptr, [&](TfrmComposites* w) {
        ASSERT_TRUE(w->SearchBar->isVisibleTo(w));
        // The text is set on the controller directly, and nothing is searched until the button for
        // the first match is triggered. Of the fixture's materials just the resin has this word in
        // its name.
        w->SearchBox->Controller()->SearchEdit.SetText(QStringLiteral("Смола"));
        QAction* first = w->SearchBox->ButtonItem(btFirst);
        ASSERT_TRUE(first);
        first->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->TreeObject(), c.resin);
    });
}

TEST_F(CompositesWindowTest, SettingsSurviveClosingAndReopening) {
    // A separate configuration, not the user's current one, so opening the window does not read
    // these settings; they take effect when they are loaded explicitly.
    auto* config = testsupport::Catalogue::make<TUserConfig>(*space.GetSystem());
    TFormSettings* settings = config->EnsureFormSettings(QStringLiteral("TfrmComposites"));
    Open(nullptr, [&](TfrmComposites* w) {
        w->ActionStatusBar->setChecked(false);
        w->ActionSearchBar->setChecked(false);
        w->SaveSettings(settings);
    });
    // The default of -1 makes a value that was never written fail the check.
    EXPECT_GT(settings->ReadInteger(QStringLiteral("pnlRight.width"), -1), 0);
    EXPECT_GT(settings->ReadInteger(QStringLiteral("pcProperties.height"), -1), 0);
    delete ExistingComposites();
    Open(nullptr, [&](TfrmComposites* w) {
        // The new window starts with its status bar on, which proves that the unchecked state
        // after loading comes from the settings.
        EXPECT_TRUE(w->ActionStatusBar->isChecked());
        w->LoadSettings(settings);
        EXPECT_FALSE(w->ActionStatusBar->isChecked());
        EXPECT_FALSE(w->ActionSearchBar->isChecked());
        // The tool bar was not switched off before saving, so it must stay on: loading restores
        // each bar by its own value.
        EXPECT_TRUE(w->ActionToolBar->isChecked());
        EXPECT_FALSE(w->StatusBar->isVisible());
    });
}

// At the window's default size the quick search has a row of its own: its field and buttons are seen.
TEST_F(CompositesWindowTest, TheSearchBarFitsTheDefaultSize) {
    Open(c.laminate, [&](TfrmComposites* w) {
        QCoreApplication::processEvents();
        const testsupport::TBarCommands drawn = testsupport::BarCommands(w->SearchBar);
        // Lists the commands that fall outside the visible part of the bar. An empty bar would
        // satisfy this as well, so the next check asks for the search field by name.
        EXPECT_EQ(drawn.outside, QStringList());
        EXPECT_TRUE(drawn.inside.contains(QStringLiteral("sbFastSearch_dbiEdit")));
    });
}

} // namespace
