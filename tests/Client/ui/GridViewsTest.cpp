/*
 * Exercises the grids as a user and the surrounding code meet them: record counts, focus,
 * selection, writes, painting, grouping and column widths. Most tests share a table view bound to
 * a list handle of three materials; changes to the objects reach its rows in the display pass that
 * displayAll runs, so tests change data, call it and then look. The other tests feed a list data
 * source through events that supply each value, alone or beneath a grouping proxy. Handles, lists
 * and event captures are referred to and not owned by the views, which makes the order of binding
 * and teardown matter.
 */
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "Client/ui/grids/ListDataSource.h"
#include "tests/platform/objectsystem/qtmodels/MaterialListFixture.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <utility>

namespace osys::test {

namespace {

// A bound table view over three materials ordered by name.
class GridViewsTest : public MaterialListTest {
protected:
    // The base comes first, since it provides the list handle bound here. The closing displayAll
    // fills the rows, so each test starts from a grid already up to date.
    void SetUp() override {
        MaterialListTest::SetUp();
        view = std::make_unique<TcxBoldGridTableView>();
        view->AddColumn("name", "Наименование");
        view->AddColumn("code", "Код");
        view->SetBoldHandle(list.get());
        view->resize(400, 300);
        displayAll();
    }
    // The view is bound to the base's list handle, so it goes before the base takes its own
    // objects down.
    void TearDown() override {
        view.reset();
        MaterialListTest::TearDown();
    }
    QString cell(int row, int column) { return view->model().index(row, column).data().toString(); }
    // Replaces the selection by whole rows, given by record index. Each row is named by its first
    // cell and the Rows flag extends it to all columns.
    void select(std::initializer_list<int> rows) {
        view->ClearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model().index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Owned here and rebuilt by each SetUp, so a pointer to an earlier view must not be kept
    // across a call of TearDown.
    std::unique_ptr<TcxBoldGridTableView> view;
};

// The edge cases of the bound grid views, one row each.
TEST_F(GridViewsTest, BoundGridEdgeCases) {
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    // The checks reach view and list through the captured this, not through copies. They are built
    // once before the loop and still work on the grid that is made afresh for each of them.
    const Case cases[] = {
        {"a list of three gives three records", [&] { EXPECT_EQ(view->GetRecordCount(), 3); }},
        {"an unreadable list gives none",
         [&] {
             // The expression breaks off after the opening bracket, so it cannot be evaluated. The
             // handle is local to this check, which is why the view is bound back to the list
             // before it ends.
             ListHandle bad(system.get(), "Material.allInstances->select(");
             view->SetBoldHandle(&bad);
             EXPECT_EQ(view->GetRecordCount(), 0);
             view->SetBoldHandle(list.get());
         }},
        {"an empty or disabled column is empty but OnGetElementValue fills it",
         [&] {
             const int empty = view->AddColumn("");
             // Column 1 is the code column, which has an expression but is switched off; the new
             // column is enabled but has no expression. Both have to read as empty.
             view->SetColumnEnabled(1, false);
             EXPECT_EQ(cell(0, empty), "");
             EXPECT_EQ(cell(0, 1), "");
             // Set after the first reads, so the same two cells are seen empty before and filled
             // after.
             view->SetOnGetElementValue([](Object*, int, bool&) -> QVariant { return "из события"; });
             EXPECT_EQ(cell(0, empty), "из события");
             EXPECT_EQ(cell(0, 1), "из события");
         }},
        {"Null writes ''",
         [&] {
             // A text is put in first, so the empty string read afterwards is the result of the
             // write and not just an unset member.
             view->GetObject(0)->setString(code, "было");
             EXPECT_TRUE(view->model().setData(view->model().index(0, 1), QVariant()));
             EXPECT_EQ(view->GetObject(0)->getString(code), "");
         }},
        {"not writable: unchanged, no error, re-read",
         [&] {
             // A computed expression has no member behind it that could take a value, so the write
             // has to be refused.
             const int c = view->AddColumn("name.toUpper");
             QSignalSpy changed(&view->model(), &QAbstractItemModel::dataChanged);
             EXPECT_FALSE(view->model().setData(view->model().index(0, c), "x"));
             EXPECT_EQ(view->GetObject(0)->getString(name), "Бронза");
             // The refused write still announces one change, which makes the view read the cell
             // again and show the stored name in place of what was typed.
             EXPECT_EQ(changed.count(), 1);
         }},
        {"LocateObject of an absent object: index -1, nothing focused",
         [&] {
             // A group is never in a list of materials, so there is no record to go to.
             Object* other = make("Group", "чужой");
             view->LocateObject(other);
             EXPECT_EQ(view->GetCurrentIndex(), -1);
             EXPECT_EQ(view->GetFocusedRecordIndex(), -1);
             EXPECT_EQ(view->GetFocusedObject(), nullptr);
         }},
        {"LocateObject of a shown object focuses and selects it",
         [&] {
             Object* o = view->GetObject(2);
             view->LocateObject(o);
             EXPECT_EQ(view->GetCurrentIndex(), 2);
             EXPECT_EQ(view->GetFocusedObject(), o);
             EXPECT_EQ(view->GetSelectedRecordCount(), 1);
         }},
        {"SyncFocusedRecord at -1 focuses the first",
         [&] {
             // Takes away the handle's current element, the state in which the view has to choose
             // a record by itself.
             list->setCurrentIndex(-1);
             view->SyncFocusedRecord();
             EXPECT_EQ(view->GetFocusedRecordIndex(), 0);
         }},
        {"GetSelectedObjects: two selected",
         [&] {
             select({0, 2});
             QList<Object*> objects;
             view->GetSelectedObjects(objects);
             EXPECT_EQ(objects, QList<Object*>({view->GetObject(0), view->GetObject(2)}));
         }},
        {"GetSelectedObjects: none selected gives the focused one",
         [&] {
             // Focus and selection are separate: clearing the selection leaves record 1 focused,
             // and that one is then returned in place of an empty result.
             view->FocusRecord(1);
             view->ClearSelection();
             QList<Object*> objects;
             view->GetSelectedObjects(objects);
             EXPECT_EQ(objects, QList<Object*>({view->GetObject(1)}));
         }},
        {"GetSelectedObjects: an element already in the list is not added again",
         [&] {
             select({0, 1});
             // The list already holds record 1 while records 0 and 1 are selected. What was there
             // keeps its place and record 0 alone is appended, giving 1, 0.
             QList<Object*> objects{view->GetObject(1)};
             view->GetSelectedObjects(objects);
             EXPECT_EQ(objects, QList<Object*>({view->GetObject(1), view->GetObject(0)}));
             // Starts empty, so both selected records go in.
             ObjectList plain;
             view->GetSelectedObjectList(plain);
             EXPECT_EQ(plain.count(), 2);
         }},
        {"[nmNavigation] shows six buttons and hides nine",
         [&] {
             view->SetNavigatorMacros(nmNavigation);
             int shown = 0;
             // isVisibleTo asks whether a button would show if the navigator did. The grid is not
             // on screen in this check, so isVisible would answer false for all of them.
             for (int i = 0; i < GridNavigator::ButtonCount; ++i)
                 shown += view->navigator()->button(i)->isVisibleTo(view->navigator()) ? 1 : 0;
             EXPECT_EQ(shown, 6);
             // With the count of six already established, this pins down which ones they are: the
             // first six.
             for (int i = 0; i < 6; ++i)
                 EXPECT_TRUE(view->navigator()->button(i)->isVisibleTo(view->navigator())) << i;
         }},
        {"an all-hidden popup does not pop and the own handler runs",
         [&] {
             QMenu menu;
             // Together with the separator below this gives a menu that is not empty but offers
             // nothing to choose.
             menu.addAction("a")->setVisible(false);
             menu.addSeparator();
             view->SetPopupMenu(&menu);
             int popped = 0, own = 0;
             // Takes the place of the real popping, so the test can count it without a menu
             // opening on the screen.
             view->popupExec = [&](QMenu*, const QPoint&) { ++popped; };
             view->OnContextPopup = [&](const QPoint&, bool& handled) {
                 // The handler is told the event is already dealt with, even when no menu was
                 // popped.
                 EXPECT_TRUE(handled);
                 ++own;
             };
             QContextMenuEvent e(QContextMenuEvent::Mouse, {5, 5});
             QCoreApplication::sendEvent(view->viewport(), &e);
             EXPECT_EQ(popped, 0);
             EXPECT_EQ(own, 1);
             // With one visible entry the same event pops the menu and also runs the own handler,
             // so both counters go up by one.
             menu.actions().first()->setVisible(true);
             QCoreApplication::sendEvent(view->viewport(), &e);
             EXPECT_EQ(popped, 1);
             EXPECT_EQ(own, 2);
             view->SetPopupMenu(nullptr); // no menu: handled, nothing else
             QCoreApplication::sendEvent(view->viewport(), &e);
             EXPECT_TRUE(e.isAccepted());
             EXPECT_EQ(own, 2);
             view->OnContextPopup = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each check alters columns, handles or objects, so the fixture is rebuilt before every
        // one. The first pass merely replaces what the framework has just set up, and the
        // framework's own TearDown clears up after the last.
        TearDown();
        SetUp();
        c.check();
    }
}

// The shared column kinds as the user meets them. A check box over a flag: a click on the box and
// Space on the focused cell switch it, written through the bound member (an Integer and a Boolean
// member); a click beside the box and a read-only member switch nothing.
// A picture column draws the event's picture centred; a failing event leaves the cell as drawn.
TEST_F(GridViewsTest, CheckBoxAndPictureColumnsAsTheUserUsesThem) {
    Object* first = view->GetObject(0);
    const int ability = no("Material.ability"), approved = no("Material.approved");
    const int options = no("Named.options");
    // The starting values matter to the cases below: the integer flag begins ticked, so its first
    // click has to untick it, while the Boolean one begins unticked.
    first->setInteger(ability, 1);
    first->setBoolean(approved, false);
    first->setInteger(options, 4); // "locked", a read-only flag of the word
    const int cAbility = view->AddColumn("ability");
    const int cApproved = view->AddColumn("approved");
    const int cLocked = view->AddColumn("locked");
    for (int c : {cAbility, cApproved, cLocked})
        view->SetColumnCheckBox(c);
    // Without edit triggers neither a click nor a key can open a cell editor, so a changed value
    // must come from the check box itself.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->resize(900, 300);
    view->show();
    // The input below is sent to positions in the viewport, so the window has to be exposed and
    // laid out first; going on without it would make every case fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    displayAll();
    // Asks the delegate's own geometry for the box in row 0, with an option filled from the view.
    // The test thus clicks where the box is drawn and does not repeat its layout.
    const auto box = [&](int column) {
        return TGridCheckBoxDelegate::CheckRect([&] {
            QStyleOptionViewItem option;
            option.initFrom(view.get());
            option.widget = view.get();
            option.rect = view->visualRect(view->model().index(0, column));
            return option;
        }());
    };
    // Reads the state as the delegate shows it, not the member. It is also false when the column
    // has no check box delegate.
    const auto checked = [&](int column) {
        auto* d = qobject_cast<TGridCheckBoxDelegate*>(view->itemDelegateForColumn(column));
        return d && d->IsChecked(view->model().index(0, column));
    };
    enum Input { Click, ClickBeside, Space };
    struct Case {
        const char* what;
        int column;
        Input input;
        std::function<bool()> holds;
    };
    // The cases build on each other and their order counts: the integer flag goes from 1 to 0,
    // back to 1 and stays there, and the Boolean goes to true and back to false.
    const Case cases[] = {
        {"click unticks the integer flag", cAbility, Click, [&] { return first->getInteger(ability) == 0; }},
        {"Space ticks it again", cAbility, Space, [&] { return first->getInteger(ability) == 1; }},
        {"beside the box: unchanged", cAbility, ClickBeside, [&] { return first->getInteger(ability) == 1; }},
        {"click ticks the Boolean member", cApproved, Click, [&] { return first->getBoolean(approved); }},
        {"Space unticks it", cApproved, Space, [&] { return !first->getBoolean(approved); }},
        {"a read-only member stays", cLocked, Click, [&] { return (first->getInteger(options) & 4) != 0; }},
        {"Space on it too", cLocked, Space, [&] { return (first->getInteger(options) & 4) != 0; }},
    };
    for (const Case& c : cases) {
        const QRect r = box(c.column);
        switch (c.input) {
        case Click:
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            break;
        case ClickBeside:
            // One pixel in from the cell's left edge, at the height of the box: still within the
            // cell but outside the box.
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {},
                QPoint(view->visualRect(view->model().index(0, c.column)).left() + 1, r.center().y()));
            break;
        case Space:
            // The key goes to the current cell, so the focus has to be moved first; a mouse click
            // carries its own position.
            view->setCurrentIndex(view->model().index(0, c.column));
            QTest::keyClick(view.get(), Qt::Key_Space);
            break;
        }
        // The display pass runs before the check, so a late write or refresh is included and the
        // next case starts from a settled grid.
        displayAll();
        EXPECT_TRUE(c.holds()) << c.what;
    }
    // The end state of the cases, this time as the delegates show it: 1, false, and the flag that
    // could not be changed.
    EXPECT_TRUE(checked(cAbility)) << "the box shows the member";
    EXPECT_FALSE(checked(cApproved));
    EXPECT_TRUE(checked(cLocked));

    // The picture column: the event's picture in the middle of the cell; a failing event draws none.
    const int cPicture = view->AddColumn("");
    // The new column is now the last one, and stretching would give it the rest of the row, so the
    // width compared below would not be its own.
    view->horizontalHeader()->setStretchLastSection(false);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    bool fail = false;
    // Refers to the local flag, so the same column can be made to fail later without being set up
    // again.
    view->SetColumnPicture(cPicture, [&](const QModelIndex& index) {
        if (fail)
            throw std::runtime_error("no picture");
        return index.row() == 0 ? QIcon(red) : QIcon();
    });
    // At least 24, unless the header's minimum is larger: a minimum of 20 gives 24, a minimum of
    // 30 gives 30.
    EXPECT_EQ(view->columnWidth(cPicture), std::max(24, view->horizontalHeader()->minimumSectionSize()));
    // Paints the viewport into an image and takes the pixel in the middle of the cell, which a
    // centred picture of 16 by 16 covers.
    const auto centre = [&](int row) {
        const QImage shot = view->viewport()->grab().toImage();
        return shot.pixelColor(view->visualRect(view->model().index(row, cPicture)).center());
    };
    view->viewport()->update();
    EXPECT_EQ(centre(0), QColor(Qt::red));
    EXPECT_NE(centre(1), QColor(Qt::red)) << "no picture for the row";
    fail = true;
    view->viewport()->update();
    // The event now throws while the cell is painted. Reaching this line shows that the exception
    // did not leave the painting, and the colour shows that no older picture was drawn.
    EXPECT_NE(centre(0), QColor(Qt::red));
}

// The direction matters: focusing a record moves the list handle and the reference handle at once,
// while moving the handle has no effect on the grid until it is refreshed.
TEST_F(GridViewsTest, FocusDrivesTheHandleAndReferenceButNotBack) {
    ReferenceHandle ref(system.get(), "Material");
    view->SetBoldReferenceHandle(&ref);
    int told = 0;
    view->OnCurrentBoldObjectChanged = [&](BoldGridViewBase* sender) {
        EXPECT_EQ(sender, view.get());
        ++told;
    };
    view->FocusRecord(1);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(ref.object(), view->GetObject(1));
    // One focus change is told once, although two handles were moved by it.
    EXPECT_EQ(told, 1);
    list->setCurrentIndex(2); // code moves the handle: the grid stays
    EXPECT_EQ(view->GetFocusedRecordIndex(), 1);
    // A refresh takes up the handle's index, so the focus goes from record 1 to record 2.
    view->RefreshData();
    EXPECT_EQ(view->GetFocusedRecordIndex(), 2);
}

// Both views are bound to the list the fixture's table already shows, so its records serve as the
// reference for theirs.
TEST_F(GridViewsTest, BandedAndCardViews) {
    TcxBoldGridBandedTableView banded;
    banded.AddColumn("name", "Наименование");
    banded.AddColumn("partOf.name", "Группа");
    banded.AddBand("Материал", 0, 2);
    banded.SetBoldHandle(list.get());
    // Moved before the sync, which then has to carry row 2 over from the handle into the view.
    list->setCurrentIndex(2);
    banded.SyncFocusedRecord();
    EXPECT_EQ(banded.currentIndex().row(), 2);
    EXPECT_EQ(banded.GetSelectedRecordCount(), 0) << "the banded view focuses without selecting";
    EXPECT_EQ(banded.BandCaptions(), QStringList({"Материал"}));
    banded.resize(300, 200);
    // Grabbing makes the view paint itself without being shown, so the drawing of the bands is run
    // as well.
    EXPECT_FALSE(banded.grab().isNull());

    TcxBoldGridCardView cards;
    cards.AddRow("name", "Наименование");
    cards.SetBoldHandle(list.get());
    EXPECT_EQ(cards.GetBoldHandle(), list.get());
    cards.setCurrentIndex(cards.model().index(1, 0));
    // Both views show the same list in the same order, so card 1 and record 1 of the table must be
    // the same object.
    EXPECT_EQ(cards.GetFocusedObject(), view->GetObject(1));
    cards.resize(500, 300);
    EXPECT_FALSE(cards.grab().isNull());
}

// Deleted and released objects shown in a painted grid: the display pass removes their rows first.
TEST_F(GridViewsTest, DeleteReleaseDisplayAndRepaint) {
    view->show();
    // Paints once with all three objects, so the grid has really shown the ones about to be
    // deleted.
    view->grab();
    view->GetObject(0)->deleteObject();
    // Rows leave in the display pass and not at the deletion, so index 2 still means the third
    // material here.
    view->GetObject(2)->deleteObject();
    // Released while their rows are still in the grid, which is the state the next painting has to
    // survive.
    space->releaseDeleted();
    view->grab(); // before the pass: the rows read nothing of the deleted objects
    displayAll();
    space->releaseDeleted();
    view->grab();
    EXPECT_EQ(view->GetRecordCount(), 1);
    // The first and the third are gone, so the middle one of the name order has moved up to row 0.
    EXPECT_EQ(cell(0, 0), "Латунь");
}

// The grouped grid regroups by reading the source's values, and a read may wait for the database server, the
// window painting the grid meanwhile through the rows it showed: those rows still read as they were until the
// regrouping is done.
TEST_F(GridViewsTest, GroupedRowsReadAsTheyWereWhileTheGridRegroups) {
    // Three different texts, so grouping by the column gives three groups of one row each.
    TStringObjectList rows;
    for (const char* text : {"1", "2", "3"})
        rows << TStringListItem{QString::fromUtf8(text)};
    TStringListTableView flat;
    flat.DataSource().AddColumn("Раздел");
    TGroupedGridView grouped;
    // Stays invalid until the first grouping is finished, which keeps the event from reading
    // through the proxy while that is still being built.
    QPersistentModelIndex shown;
    QStringList readMeanwhile;
    // Reading the shown row asks the source for its value and so enters the same event again. The
    // flag lets the inner call go straight to the plain answer; without it the event would call
    // itself without end.
    bool painting = false;
    flat.DataSource().DataController().OnGetValueEvent = [&](TCustomListDataSource*, QObject*, int r, int) {
        if (shown.isValid() && !std::exchange(painting, true)) {
            // Plays the part of the window painting in the middle of a read. It notes the source
            // row and the text that the shown index gives at that moment, as in 1:2.
            readMeanwhile << QStringLiteral("%1:%2")
                                 .arg(grouped.proxy().mapToSource(shown).row())
                                 .arg(grouped.proxy().data(shown).toString());
            painting = false;
        }
        return QVariant(rows[r].text);
    };
    flat.Loaded();
    flat.DataSource().SetList(&rows);
    grouped.proxy().setSourceModel(&flat.DataSource());
    grouped.proxy().setGroupColumn(0);
    ASSERT_EQ(grouped.proxy().groupTexts(), QStringList({"1", "2", "3"}));
    // The first row beneath the second group, which is source row 1 with the text 2.
    shown = grouped.proxy().index(0, 0, grouped.proxy().index(1, 0));
    ASSERT_EQ(shown.data().toString(), "2");
    grouped.proxy().setGroupOrder({"3", "2", "1"});
    // Without a read during the regrouping the loop below would have nothing to compare and would
    // pass without proving anything.
    ASSERT_FALSE(readMeanwhile.isEmpty()) << "the regrouping read no value";
    // Source row 1 with text 2, for every read made during the regrouping. A mapping that was half
    // rebuilt would show another row or an empty text.
    for (const QString& read : readMeanwhile)
        EXPECT_EQ(read, "1:2");
    EXPECT_EQ(grouped.proxy().groupTexts(), QStringList({"3", "2", "1"}));
}

// First a list fed by an event, then a grouping over the fixture's bound table that must take in a
// group added later.
TEST_F(GridViewsTest, GroupedGridKeepsGivenOrderAndFollowsTheList) {
    // Twelve groups in the order given: never "10" before "2".
    TStringObjectList rows;
    // Twelve, because sorting as text shows from ten on: it would give 1, 10, 11, 12, 2.
    for (int i = 1; i <= 12; ++i)
        rows << TStringListItem{QString::number(i)};
    TStringListTableView flat;
    flat.DataSource().AddColumn("Раздел");
    flat.DataSource().DataController().OnGetValueEvent = [&](TCustomListDataSource*, QObject*, int r, int) {
        return QVariant(rows[r].text);
    };
    flat.Loaded();
    flat.DataSource().SetList(&rows);
    TGroupedGridView grouped;
    grouped.proxy().setSourceModel(&flat.DataSource());
    grouped.proxy().setGroupColumn(0);
    grouped.ExpandAll();
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected << QString::number(i);
    EXPECT_EQ(grouped.proxy().groupTexts(), expected);

    // Grouped by a column of a bound list, it follows the list.
    TGroupedGridView byGroup;
    byGroup.proxy().setSourceModel(&view->model());
    // The fixture already has columns 0 and 1, so this one is column 2, the one grouped by below.
    // It is added after the proxy got its source, so the proxy has to notice new columns too.
    view->AddColumn("partOf.name");
    byGroup.proxy().setGroupColumn(2);
    byGroup.ExpandAll();
    // All three materials lie in one group. An ASSERT, because the second group looked up later is
    // counted from this state.
    ASSERT_EQ(byGroup.proxy().groupTexts(), QStringList({"Металлы"}));
    // Creates a material inside a new group in one step; the proxy learns of both in the display
    // pass that follows.
    make("Material", "Олово", make("Group", "Сплавы"));
    displayAll();
    EXPECT_EQ(byGroup.proxy().groupTexts(), QStringList({"Металлы", "Сплавы"}));
    const QModelIndex g = byGroup.proxy().index(1, 0);
    ASSERT_EQ(byGroup.proxy().rowCount(g), 1);
    EXPECT_EQ(byGroup.proxy().index(0, 0, g).data().toString(), "Олово");
    // The group came after ExpandAll, so it has to be opened on arrival and not left closed.
    EXPECT_TRUE(byGroup.isExpanded(g));
}

// Columns kept as wide as their texts: the bound grid's name column widens to a longer name the list gets
// later and keeps a width the user made wider. Then the grids go as a closing window takes them: a table
// that owns its model (a QTableWidget, whose model clears itself while the table's widget part deletes its
// children) and the bound grid, the fitting touching nothing of either while they are destroyed.
TEST_F(GridViewsTest, ColumnsKeptAsWideAsTheirTextsUntilTheGridGoes) {
    QHeaderView* header = view->horizontalHeader();
    // What the column's texts need, as the view measures them.
    const auto needed = [](QAbstractItemView* v) { return v->sizeHintForColumn(0); };
    KeepColumnsFitToTexts(view.get());
    // Kept as the starting width, to show later that the longer name really widened the column.
    const int fitted = header->sectionSize(0);
    EXPECT_GE(fitted, needed(view.get()));
    // Forty wide letters, far longer than the names in the fixture, so the column cannot already
    // be wide enough.
    make("Material", QString(40, QChar(0x0416)), group);
    displayAll();
    EXPECT_GT(header->sectionSize(0), fitted);
    EXPECT_GE(header->sectionSize(0), needed(view.get()));
    // Plays the user dragging the column wider than its texts need.
    header->resizeSection(0, 900);
    // Another change to the list makes the fitting run again. It may widen a column but must not
    // pull this one back to the width of the texts.
    make("Material", "Олово", group);
    displayAll();
    EXPECT_EQ(header->sectionSize(0), 900);

    auto table = std::make_unique<QTableWidget>(1, 2);
    table->setItem(0, 0, new QTableWidgetItem(QString(40, QChar(0x0416))));
    KeepColumnsFitToTexts(table.get());
    EXPECT_GE(table->horizontalHeader()->sectionSize(0), needed(table.get()));
    // No expectation follows: the test passes when the destruction goes through with the fitting
    // still attached.
    table.reset();
    // The pointer is empty after this, so the reset in TearDown finds nothing left to do.
    view.reset();
}

// A row narrower than its columns: the last column, which takes the rest of the row, keeps its caption
// whole (the view scrolls) instead of being squeezed to what is left, fitted once or kept fitted.
TEST(ColumnFitTest, TheLastCaptionStaysWholeWhereTheRowIsNarrowerThanItsColumns) {
    // Runs the one-time fitting and the lasting one through the same checks, as both have to
    // respect the caption.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept fitted" : "fitted once");
        QTreeWidget tree;
        tree.setHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Значение атрибута кодификации")});
        // The item is handed to the tree as its parent, which deletes it. Sixty wide letters make
        // the first column alone wider than the 240 pixels set below.
        new QTreeWidgetItem(&tree, {QString(60, QChar(0x0416)), QStringLiteral("1")});
        tree.resize(240, 160);
        if (kept)
            KeepColumnsFitToTexts(&tree);
        else
            FitColumnsToTexts(&tree);
        tree.show();
        // Lets the events that follow the showing run, so the sizes are read after the header has
        // been laid out.
        QCoreApplication::processEvents();
        QHeaderView* header = tree.header();
        // Called through the base class because the tree view overrides this function as
        // protected.
        EXPECT_GE(header->sectionSize(0), static_cast<QAbstractItemView&>(tree).sizeHintForColumn(0));
        // The section's own hint covers the caption. A last column squeezed into the rest of the
        // row would fall below it.
        EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
    }
}

// Goes through the life of a list source in order: columns, events, loading, no list, a list, the
// same list again, rebinding and writing. A source of strings with objects attached follows at the
// end.
TEST(ListDataSourceTest, EdgeCases) {
    TListTableView view;
    TListDataSource& source = view.DataSource();
    source.AddColumn("a");
    source.AddColumn("b");
    QStringList prepared;
    // Set before Loaded, which calls it for each column. The expected 0 and 1 show that a column
    // is bound to its own number unless told otherwise.
    source.DataController().OnPrepareColumn = [&](int c) {
        prepared << QString::number(source.BindingIndex(c));
    };
    // Puts object name, row and binding index into the text, so one comparison shows all that the
    // event was given: b:1:1 is the second object in the second column.
    source.DataController().OnGetValueEvent = [](TCustomListDataSource*, QObject* o, int r, int b) {
        return QVariant(QString("%1:%2:%3").arg(o->objectName()).arg(r).arg(b));
    };
    view.Loaded();
    EXPECT_EQ(prepared, QStringList({"0", "1"}));

    // No list: no rows, no error.
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_EQ(source.GetRecordObject(0), nullptr);

    QObject a, b;
    a.setObjectName("a");
    b.setObjectName("b");
    const QList<QObject*> list{&a, &b};
    // The source takes the address of the list and gives the same pointer back below, so the list
    // has to live as long as it is in use.
    source.SetList(&list);
    EXPECT_EQ(source.rowCount(), 2);
    EXPECT_EQ(source.index(1, 1).data().toString(), "b:1:1");
    EXPECT_EQ(source.GetRecordObject(2), nullptr) << "beyond the end";
    EXPECT_EQ(source.GetRecordObject(-1), nullptr);

    // The same list again still refreshes twice.
    QSignalSpy resets(&source, &QAbstractItemModel::modelReset);
    source.SetList(&list);
    EXPECT_EQ(resets.count(), 2);

    view.FocusObject(&b);
    // The object was looked up in the list: the second entry gives index 1.
    EXPECT_EQ(view.FocusedRecordIndex(), 1);
    view.SelectIndex(0);
    EXPECT_EQ(view.FocusedRecordIndex(), 0);
    EXPECT_EQ(view.GetList(), &list);
    view.ClearSelection();
    EXPECT_EQ(view.GetSelectedRecordCount(), 0);

    // A later binding to another index, and writes through the event.
    source.BindColumn(1, 7);
    EXPECT_EQ(source.index(0, 1).data().toString(), "a:0:7");
    QVariant written;
    // Joins object, value and binding index. Writing an exclamation mark to row 1, column 0 gives
    // b!0.
    source.DataController().OnSetValueEvent = [&](TCustomListDataSource*, QObject* o, int, int bi,
                                                  const QVariant& v) {
        written = o->objectName() + v.toString() + QString::number(bi);
    };
    EXPECT_TRUE(source.setData(source.index(1, 0), "!"));
    EXPECT_EQ(written.toString(), "b!0");

    TStringListDataSource strings;
    EXPECT_EQ(strings.rowCount(), 0);
    // The second entry has a text but no object, which has to be told apart from a missing entry.
    TStringObjectList items{{"x", &a}, {"y", nullptr}};
    strings.SetList(&items);
    EXPECT_EQ(strings.GetRecordObject(0), &a);
    // Null for an entry without an object and, on the next line, for an index beyond the end: the
    // result alone does not tell the two apart.
    EXPECT_EQ(strings.GetRecordObject(1), nullptr);
    EXPECT_EQ(strings.GetRecordObject(5), nullptr);
    EXPECT_EQ(strings.IndexOfObject(&a), 0);
}

} // namespace

} // namespace osys::test
