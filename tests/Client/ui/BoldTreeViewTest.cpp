/*
 * Tests a tree view over an object space: selection, keys, hit testing, the popup menu, locating
 * objects, bookmarks, refresh events and nodes drawn in columns. The fixture shows a small tree of
 * group, subgroup and two materials, and tests address its nodes by row path. Children are loaded
 * on demand, so a level has to be fetched before its rows can be reached, and changes in the
 * objects arrive with a DisplayAll pass. Column widths are measured per parent and shared by its
 * children. The last test works without the fixture and opens one SQLite file twice, to find a
 * bookmarked node in a second object space.
 */
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "tests/platform/objectsystem/qtmodels/TreeFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

namespace osys::test {

namespace {

// Gives a view its node descriptions, its top level of groups and its root handle. Column
// definitions are tied to these descriptions by name, so a view must pass through here before it
// reads or adds any.
void declareTree(TcxBoldTreeView& view, ElementHandle* root) {
    view.GetBoldProperties()->setNodeDescriptions(treeDescriptions());
    view.GetBoldProperties()->setRootParts({{kRootGroups, "Group", {}, {}}});
    view.SetBoldHandle(root);
}

// A group with two subgroups of materials in a shown tree view.
class BoldTreeViewTest : public TreeSpaceTest {
protected:
    // Builds the tree whose row paths the tests use: {0} is the group, {0, 0} the subgroup, {0, 0,
    // 0} "Сталь 20" and {0, 0, 1} "Сталь 45". The view is shown and events are processed because
    // item rectangles, mouse clicks and grabbed pictures need a finished layout.
    void SetUp() override {
        TreeSpaceTest::SetUp();
        group = make("Group", "Стали");
        sub = make("Group", "Конструкционные", group);
        steel = make("Material", "Сталь 20", sub);
        steel45 = make("Material", "Сталь 45", sub);
        view = std::make_unique<TcxBoldTreeView>();
        view->resize(300, 200);
        declareTree(*view, system.get());
        view->show();
        QCoreApplication::processEvents();
    }
    // The view goes first, as it still refers to the system handle and the objects that the base
    // class tears down.
    void TearDown() override {
        view.reset();
        TreeSpaceTest::TearDown();
    }

    // Walks down from the root, one row number per level, and fetches each level before taking its
    // row, since children are not loaded until asked for. Every row on the path has to exist: an
    // invalid index on the way stands for the root, and the next number would be counted from the
    // top level again.
    TBoldTreeNode node(const QList<int>& rows) {
        QModelIndex i;
        for (int r : rows) {
            if (view->model()->canFetchMore(i))
                view->model()->fetchMore(i);
            i = view->model()->index(r, 0, i);
        }
        return view->NodeOf(i);
    }

    std::unique_ptr<TcxBoldTreeView> view;
    Object *group = nullptr, *sub = nullptr, *steel = nullptr, *steel45 = nullptr;
};

TEST_F(BoldTreeViewTest, ReferenceHandleFollowsTheSelectionWithItsTypeCheck) {
    // The handle accepts materials. Selecting the subgroup therefore empties it, while the view's
    // own current object still moves to the subgroup.
    ReferenceHandle selected(system.get(), "Material");
    view->SetReferenceHandle(&selected);
    view->SetSelected(node({0, 0, 1}));
    EXPECT_EQ(view->GetCurrentObject(), steel45);
    EXPECT_EQ(selected.object(), steel45);
    view->SetSelected(node({0, 0}));
    EXPECT_EQ(view->GetCurrentObject(), sub);
    EXPECT_EQ(selected.object(), nullptr) << "a group is no material";
    EXPECT_EQ(view->GetSelected().Parent().Object(), group);
    EXPECT_EQ(view->GetSelectionCount(), 1);
    EXPECT_EQ(view->GetSelections(0).Object(), sub);
}

TEST_F(BoldTreeViewTest, TabAndEnterAreLeftToTheWindow) {
    view->SetSelected(node({0}));
    QSignalSpy activated(view.get(), &QAbstractItemView::activated);
    // The view may neither activate the node on Enter nor move the selection on Tab, so the
    // current object stays the group after each key and the spy counts nothing.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Tab)}) {
        SCOPED_TRACE(key);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        press.setAccepted(true);
        QCoreApplication::sendEvent(view.get(), &press);
        EXPECT_EQ(view->GetCurrentObject(), group);
    }
    EXPECT_EQ(activated.count(), 0);
    // A fresh event starts out accepted. It is ignored afterwards only if the view turned it down,
    // and an ignored key event is what Qt passes on to the parent widget.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted()) << "goes on to the window";
}

TEST_F(BoldTreeViewTest, NodeAtAPointOfTheViewAndDoubleClickWithoutExpanding) {
    view->setFrameShape(QFrame::Box);
    view->setLineWidth(7); // the inner area is offset from the view's corner
    const TBoldTreeNode first = node({0});
    // visualRect answers in coordinates of the viewport, while GetNodeAt and GetHitTestInfoAt take
    // those of the view. With the thick frame the two differ, so mixing them up would show.
    const QPoint inner = view->visualRect(first.Index()).center();
    const QPoint outer = inner + view->viewport()->geometry().topLeft();
    EXPECT_EQ(view->GetNodeAt(outer.x(), outer.y()).Object(), group);
    // The view is 200 pixels high, so a point 400 below the first row lies past every node.
    EXPECT_FALSE(view->GetNodeAt(outer.x(), outer.y() + 400).IsValid());
    const QPoint offset = view->viewport()->geometry().topLeft();
    const QRect item = view->visualRect(first.Index()).translated(offset);
    // Two pixels inside the item's left edge counts as the item, three pixels before it as the
    // expand button. The tree is still collapsed to one row, so 150 pixels further down is empty
    // space, and x = 2 falls within the 7 pixel frame.
    EXPECT_EQ(view->GetHitTestInfoAt(item.left() + 2, item.center().y()), TcxBoldTreeView::htOnItem);
    EXPECT_EQ(view->GetHitTestInfoAt(item.left() - 3, item.center().y()), TcxBoldTreeView::htOnButton);
    EXPECT_EQ(view->GetHitTestInfoAt(outer.x(), outer.y() + 150), TcxBoldTreeView::htBelow);
    EXPECT_EQ(view->GetHitTestInfoAt(2, outer.y()), TcxBoldTreeView::htToLeft);

    view->SetExpandOnDblClick(false);
    QSignalSpy doubleClicked(view.get(), &QAbstractItemView::doubleClicked);
    auto doubleClick = [&] { // a real double click starts with a press
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inner);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, inner);
    };
    // With expanding switched off the signal must still be sent once, so that a form can react to
    // the double click; the node itself stays closed.
    doubleClick();
    EXPECT_FALSE(view->isExpanded(first.Index()));
    EXPECT_EQ(doubleClicked.count(), 1);
    view->SetExpandOnDblClick(true);
    doubleClick();
    EXPECT_TRUE(view->isExpanded(first.Index()));
}

TEST_F(BoldTreeViewTest, PopupOnlyWithAVisibleItemHandledEitherWay) {
    QMenu menu;
    QAction* a = menu.addAction("Открыть");
    // Leaves the menu without a visible item. The event must still count as handled, but no empty
    // menu may open.
    a->setVisible(false);
    view->SetPopupMenu(&menu);
    const QPoint at = view->visualRect(node({0}).Index()).center();
    QContextMenuEvent hidden(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    // Events are created accepted, so the flag is cleared first; finding it set afterwards proves
    // that the view did it.
    hidden.ignore();
    QCoreApplication::sendEvent(view->viewport(), &hidden);
    EXPECT_TRUE(hidden.isAccepted());
    EXPECT_FALSE(menu.isVisible());
    a->setVisible(true);
    QContextMenuEvent shown(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &shown);
    EXPECT_TRUE(shown.isAccepted());
    // sendEvent has already returned here, so the menu is opened without waiting for a choice. A
    // blocking menu would hold up the test at the line before.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(BoldTreeViewTest, LocateObjectAsksTheDefaultLocatorOnlyForAnObject) {
    int calls = 0;
    int data = 7;
    // The locator is set for the class and not for one view, and this one refers to local
    // variables. It has to be removed before the test ends, or a later LocateObject would call it
    // with dead references.
    TcxBoldTreeView::SetDefaultNodeLocator(
        [&calls](void* d, TcxBoldTreeView* v, Object* o, bool expand) {
            ++calls;
            EXPECT_EQ(*static_cast<int*>(d), 7);
            // Brings the model up to date first, so that the object has an index to be found by.
            v->DisplayAll();
            const TBoldTreeNode n = v->NodeOf(v->GetBoldProperties()->indexOf(o));
            v->ShowNode(n, expand);
            return n;
        },
        &data);
    // A null object is answered with an invalid node without asking the locator, which is why the
    // counter is still 0.
    EXPECT_FALSE(view->LocateObject(nullptr, true).IsValid());
    EXPECT_EQ(calls, 0);
    const TBoldTreeNode found = view->LocateObject(group, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(found.Object(), group);
    EXPECT_TRUE(found.Expanded());
    EXPECT_TRUE(found.Selected());
    TcxBoldTreeView::SetDefaultNodeLocator({}, nullptr);
    // With no locator set there is nobody to ask, so even an object that is in the tree gives an
    // invalid node.
    EXPECT_FALSE(view->LocateObject(group, true).IsValid());
}

TEST_F(BoldTreeViewTest, BookmarksLocateAtOnceAndAtTheNextDisplayPass) {
    view->SetSelected(node({0, 0, 1}));
    const TreeBookMark mark = view->BookMark(false);
    // Collapsing and clearing the selection removes what the bookmark describes, so the checks
    // below can pass only if LocateBookMark restores it.
    view->FullCollapse();
    view->SetSelected({});

    QSignalSpy located(view.get(), &TcxBoldTreeView::BookMarkManagerLocate);
    const TBoldTreeNode now = view->LocateBookMark(mark);
    EXPECT_EQ(now.Object(), steel45);
    EXPECT_TRUE(now.Selected());
    EXPECT_TRUE(now.Parent().Expanded()) << "the path is opened";
    // The nodes above are opened to make the target visible, but the target itself was not open
    // when the bookmark was taken and stays closed.
    EXPECT_FALSE(now.Expanded());
    EXPECT_EQ(located.count(), 1);

    // With multi-selection the other selected nodes come back too.
    view->SetMultiSelect(true);
    // Adds "Сталь 20" to the selection without clearing "Сталь 45". The bookmark then has one main
    // path and one extra entry.
    view->selectionModel()->select(node({0, 0, 0}).Index(), QItemSelectionModel::Select);
    const TreeBookMark both = view->BookMark(false);
    ASSERT_EQ(both.extra.size(), 1);
    view->SetSelected({});
    view->LocateBookMark(both);
    EXPECT_EQ(view->GetSelectionCount(), 2);
    EXPECT_TRUE(node({0, 0, 0}).Selected());

    // Later: the object is only there after the next display pass.
    Object* tin = make("Material", "Олово", sub);
    view->SetSelected({});
    TreeBookMark later = mark;
    // Reuses the path through the group and the subgroup and swaps its last step for the new
    // material, which the view has not displayed yet.
    later.path.last() = ObjectIdentity::of(tin);
    EXPECT_FALSE(view->LocateBookMark(later).IsValid()) << "not yet displayed";
    // Unlike LocateBookMark, which failed just above, this keeps the request until the next
    // display pass has brought the new row in.
    view->LocateBookMarkLater(later);
    view->DisplayAll();
    EXPECT_EQ(view->GetCurrentObject(), tin);
}

TEST_F(BoldTreeViewTest, ManagerPassesTheRefreshEvents) {
    TcxBoldTreeViewManager manager;
    manager.SetcxBoldTreeView(view.get());
    QSignalSpy before(&manager, &TcxBoldTreeViewManager::AdaptedBeforeMakeUptoDate);
    QSignalSpy after(&manager, &TcxBoldTreeViewManager::AdaptedAfterMakeUptoDate);
    node({0}); // loaded and shown
    // Reads the node's data once before the name changes, so that the pass below has something
    // shown to bring up to date.
    view->GetBoldProperties()->data(node({0}).Index());
    group->setString(name, "Стали и сплавы");
    view->DisplayAll();
    EXPECT_EQ(before.count(), 1);
    EXPECT_EQ(after.count(), 1);
    // Detaches the manager. The second rename is displayed as before, but its signals no longer
    // arrive, so the count stays at 1.
    manager.SetcxBoldTreeView(nullptr);
    group->setString(name, "Стали");
    view->DisplayAll();
    EXPECT_EQ(after.count(), 1);
}

TEST_F(BoldTreeViewTest, WithoutAppliedSubNodesNodesDrawUnchanged) {
    // The written form starts with the number of definitions, so an empty set is a list with a
    // single 0.
    EXPECT_EQ(view->WriteSubNodes(), QVariantList{0});
    node({0, 0, 1});
    view->expandAll();
    QCoreApplication::processEvents();
    // The reference picture, taken with all nodes loaded and open; the same view is drawn again
    // below and compared pixel by pixel.
    const QImage plain = view->grab().toImage();
    TBoldTreeViewSubNode* disabled = view->SubNodes().Add("Material");
    disabled->Items << TBoldTreeViewSubNodeItem{"name", {}, true, {}};
    // Two ways for a definition to have no effect: this one is switched off as a whole, the next
    // is on but its only item is not shown. Neither may alter the drawing or leave measured widths
    // behind.
    disabled->Enabled = false;
    TBoldTreeViewSubNode* hidden = view->SubNodes().Add("Group");
    hidden->Items << TBoldTreeViewSubNodeItem{"name", {}, false, {}};
    view->MeasureSubNodes({});
    view->viewport()->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->grab().toImage(), plain);
    EXPECT_EQ(view->SubNodeOf(node({0, 0, 1}).Index()), nullptr);
    EXPECT_EQ(view->ExpandInfos().Count(), 0) << "nothing measured";
}

TEST_F(BoldTreeViewTest, ColumnsOfSiblingsLineUp) {
    steel45->setString(no("Named.code"), "45");
    steel->setString(no("Named.code"), "20");
    // The long name makes this row the one that sets the width of the first column for both
    // materials.
    steel45->setString(name, "Сталь 45 конструкционная углеродистая");
    TBoldTreeViewSubNode* columns = view->SubNodes().Add("Material");
    // A negative indent is raised to 0 and not refused.
    columns->SetIndent(-5);
    EXPECT_EQ(columns->Indent(), 0);
    columns->SetIndent(4);
    // One item takes its text from the first expression and one from the second, while the last
    // has neither and yields an empty text. It still takes part in the layout.
    columns->Items << TBoldTreeViewSubNodeItem{"name", {}, true, {}}
                   << TBoldTreeViewSubNodeItem{{}, "code", true, {}}
                   << TBoldTreeViewSubNodeItem{}; // both expressions empty
    EXPECT_EQ(columns->Name(), "Material_3");
    view->SetSelected(node({0, 0, 1})); // loads the materials: measured as they come
    view->DisplayAll();
    const QModelIndex a = node({0, 0, 0}).Index(), b = node({0, 0, 1}).Index();
    ASSERT_EQ(view->SubNodeOf(a), columns);
    const auto la = columns->LayoutNode(view.get(), a, false, view->ExpandInfos());
    const auto lb = columns->LayoutNode(view.get(), b, false, view->ExpandInfos());
    ASSERT_EQ(la.texts, (QStringList{"Сталь 20", "20", ""}));
    EXPECT_EQ(la.textX[1], lb.textX[1]) << "second columns at the same x";
    EXPECT_EQ(la.textX[2], lb.textX[2]);
    const QFontMetrics fm(view->font());
    // The second column starts after the widest text of the first, plus the indent of 4, plus 2,
    // with 1 pixel before the text. If the long name were 200 pixels wide, both rows would have it
    // at 1 + 200 + 4 + 2 = 207.
    EXPECT_EQ(la.textX[1], 1 + fm.horizontalAdvance(lb.texts[0]) + 4 + 2) << "the widest sibling decides";
    // A text starts 1 pixel inside its column, so textX[2] - 1 is the column's left edge. What
    // remains up to the total is the width of the empty column: 0 + 4 + 2 = 6.
    EXPECT_EQ(la.total - (la.textX[2] - 1), 0 + 4 + 2) << "an empty column still takes Indent + 2";

    // The widths go with their parent.
    EXPECT_EQ(view->ExpandInfos().Count(), 1);
    sub->deleteObject();
    view->DisplayAll();
    EXPECT_EQ(view->ExpandInfos().Count(), 0);
}

TEST_F(BoldTreeViewTest, GreyIconWhenNotSelectedColouredWhenSelected) {
    TImageList images;
    // One solid colour makes the expected pixels exact: pure red gives the grey value (255 + 0 +
    // 0) / 3 = 85, so the icon must be either (255, 0, 0) or (85, 85, 85).
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    images.Add(red);
    view->SetImages(&images);
    TBoldTreeViewSubNode* columns = view->SubNodes().Add("Group");
    TBoldTreeViewSubNodeItem item{"name", {}, true, {}};
    item.IconSelectedImageIndex = 0;
    item.IconUseGrayMask = true;
    columns->Items << item;
    // The group's row was loaded before the columns were added, so its widths have to be measured
    // by hand.
    view->MeasureSubNodes({});
    const TBoldTreeNode first = node({0});
    auto probe = [&] {
        view->viewport()->repaint();
        const QImage shot = view->viewport()->grab().toImage();
        const QRect r = view->visualRect(first.Index());
        // Inside the icon: it starts 2 pixels into the text area.
        for (int x = r.left(); x < r.left() + 30; ++x) {
            const QColor c = shot.pixelColor(x, r.top() + 8);
            if (c == QColor(255, 0, 0) || c == QColor(85, 85, 85))
                return c;
        }
        return QColor();
    };
    EXPECT_EQ(probe(), QColor(85, 85, 85)) << "grey while not selected";
    view->SetSelected(first);
    EXPECT_EQ(probe(), QColor(255, 0, 0)) << "coloured once selected";
}

TEST_F(BoldTreeViewTest, SubNodesStreamFormRoundTripsAndRefusesWrongLists) {
    TBoldTreeViewSubNode* columns = view->SubNodes().Add("Material");
    columns->Enabled = false;
    columns->SetIndent(4);
    TBoldTreeViewSubNodeItem item{"name", "length", true, "Имя"};
    item.IconKind = useExpression;
    item.IconExpression = "ability";
    item.IconSelectedImageIndex = 2;
    columns->Items << item << TBoldTreeViewSubNodeItem{"code", {}, false, {}};
    // No node description has this name. The definition is kept and written all the same, so a
    // list is not cut short when a description is absent.
    view->SubNodes().Add("NoSuchDescription");
    const QVariantList written = view->WriteSubNodes();
    // The list holds the count and then five entries for each definition: 1 + 2 * 5 = 11. The
    // fifth entry is itself a list, with a count and twelve entries per item: 1 + 2 * 12 = 25.
    ASSERT_EQ(written.size(), 1 + 2 * 5);
    EXPECT_EQ(written[1].toString(), "[ContextType=Material]");
    EXPECT_EQ(written[5].toList().size(), 1 + 2 * 12);
    EXPECT_EQ(written[5].toList()[5].toString(), "[IconController]");

    TcxBoldTreeView other;
    declareTree(other, system.get());
    QString error;
    ASSERT_TRUE(other.ReadSubNodes(written, &error)) << error.toStdString();
    // Writing again must give the same list, which covers every streamed value at once, including
    // the unbound definition.
    EXPECT_EQ(other.WriteSubNodes(), written);
    // The lookup does not depend on upper or lower case: the definition was added as "Material".
    EXPECT_EQ(other.SubNodes().FindByName("material")->Items[0].IconExpression, "ability");
    EXPECT_FALSE(other.SubNodes().At(1)->IsBound()) << "an unknown description leaves it unbound";
    EXPECT_EQ(other.SubNodes().FindByName("NoSuchDescription"), nullptr);

    QVariantList wrongCount = written;
    // Each copy is wrong in one place: a count of 3 with two definitions present, a text where
    // another type belongs, and an item with an unknown icon kind. The empty list lacks even the
    // count.
    wrongCount[0] = 3;
    QVariantList wrongType = written;
    wrongType[4] = QStringLiteral("4");
    QVariantList wrongItem = written;
    QVariantList items = wrongItem[5].toList();
    items[8] = 7; // an icon kind that does not exist
    wrongItem[5] = items;
    for (const QVariantList& bad : {wrongCount, wrongType, wrongItem, QVariantList{}}) {
        error.clear();
        EXPECT_FALSE(other.ReadSubNodes(bad, &error));
        EXPECT_TRUE(error.startsWith("Колонки узлов дерева не прочитаны")) << error.toStdString();
        // A refused list must leave the definitions read before as they were, so a reader may not
        // replace them until the whole list has been accepted.
        EXPECT_EQ(other.WriteSubNodes(), written) << "nothing changed";
    }
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: materials
// drawn in three columns (name, code with an icon, density) that line up over the siblings.
TEST_F(BoldTreeViewTest, ScreenshotOfNodeColumns) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    // Skipped and not passed, so that a normal run reports that no picture was taken.
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    const struct {
        const char* name;
        const char* code;
        double density;
    } materials[] = {
        {"Сталь 12Х18Н10Т", "12Х18Н10Т", 7.9}, {"Сталь 40Х", "40Х", 7.82}, {"Сталь 08кп", "08кп", 7.87}};
    // These come after the fixture's two steels under the same subgroup. Those have no code or
    // density, so the picture also shows rows with empty columns.
    for (const auto& m : materials) {
        Object* o = make("Material", m.name, sub);
        o->setString(no("Named.code"), m.code);
        o->setDouble(no("Material.density"), m.density);
    }
    TImageList images;
    QImage glyph(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is cleared before the circle is drawn.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setBrush(QColor(200, 60, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(3, 3, 10, 10);
    // Painting has to be finished before the image is handed to the list.
    painter.end();
    images.Add(glyph);
    view->SetImages(&images);
    TBoldTreeViewSubNode* columns = view->SubNodes().Add("Material");
    TBoldTreeViewSubNodeItem code{{}, "code", true, "Марка"};
    // The icon is coloured in the selected row and grey in the others, so the picture shows both
    // forms once a material is selected below.
    code.IconSelectedImageIndex = 0;
    code.IconUseGrayMask = true;
    columns->Items << TBoldTreeViewSubNodeItem{"name", {}, true, "Название"} << code
                   << TBoldTreeViewSubNodeItem{{}, "density", true, "Плотность"};
    view->resize(460, 220);
    view->FullExpand();
    view->SetSelected(node({0, 0, 1}));
    view->DisplayAll();
    // Lets pending layout and paint events run, so the grabbed picture has the final state.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->grab().save(dir + "/tree-node-columns.png"));
}

// A bookmark keeps database ids: it finds its node in a new object space over the same file.
TEST(BoldTreeViewBookmarks, LocateAfterTheObjectSpaceWasReopened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both sessions use the same mapping, so the second reads the tables just as the first wrote
    // them.
    const auto mapping = persist::Mapping::of(testModel());
    // Opens the shared file under a connection name of its own. SQLite keeps collations per
    // connection, so they are registered on every opening. EXPECT is used because the fatal ASSERT
    // macros cannot stand in a function that returns a value.
    auto open = [&](const QString& connection) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(dir.filePath("tree.db"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        EXPECT_TRUE(platform::sql::registerSQLiteCollations(db));
        return db;
    };
    // An object space with its store, evaluator and system handle. Members are constructed in the
    // order they are declared, and each later one is built on an earlier one, so the declarations
    // must not be reordered; destruction runs the other way round.
    struct Space {
        Space(QSqlDatabase db, const std::shared_ptr<const persist::Mapping>& mapping)
            : space(testModel(), std::make_shared<CodeClasses>("TestModel", testModel()->checksum())),
              store(space, db, mapping), ocl(space), system(ocl) {}
        ObjectSpace space;
        persist::Persistence store;
        ocl::Evaluator ocl;
        SystemHandle system;
    };
    // Lives outside both blocks, as it is the one thing carried from the first session to the
    // second besides the file.
    TreeBookMark mark;
    {
        QSqlDatabase db = open("tree1");
        // The schema is created in the first session only; the second finds the tables in the
        // file.
        persist::createSchema(db, *mapping, 1);
        Space s(db, mapping);
        Object* g = s.space.create("Group");
        g->setString(memberNo("Named.name"), "Стали");
        Object* sg = s.space.create("Group");
        sg->setString(memberNo("Named.name"), "Легированные");
        sg->setLink(memberNo("TreeElement.partOf"), g);
        Object* m = s.space.create("Material");
        m->setString(memberNo("Named.name"), "40Х");
        m->setLink(memberNo("TreeElement.partOf"), sg);
        // Saved before the bookmark is taken, so that the objects have database ids for it to
        // keep.
        s.store.save();
        TcxBoldTreeView view;
        declareTree(view, &s.system);
        view.SetSelected(view.NodeOf(view.GetBoldProperties()->indexOf(g)));
        view.LocateObject(nullptr, false);
        QModelIndex i = view.GetBoldProperties()->index(0, 0);
        // Opens the tree level by level, group, subgroup, material, since index gives no valid row
        // for a level that has not been fetched.
        view.GetBoldProperties()->fetchMore(i);
        i = view.GetBoldProperties()->index(0, 0, i);
        view.GetBoldProperties()->fetchMore(i);
        i = view.GetBoldProperties()->index(0, 0, i);
        ASSERT_EQ(view.GetBoldProperties()->objectAt(i), m);
        view.SetSelected(view.NodeOf(i));
        mark = view.BookMark(true);
        // The store is closed while its connection is still open; the block's end then releases
        // the objects that hold the connection.
        s.store.close();
    }
    // Qt requires that no QSqlDatabase object for a connection is in use when it is removed, which
    // is why db and the space live in a block of their own.
    QSqlDatabase::removeDatabase("tree1");
    {
        Space s(open("tree2"), mapping);
        TcxBoldTreeView view;
        declareTree(view, &s.system);
        // Nothing has been fetched or selected in this view, so LocateBookMark has to load the
        // levels along the path itself.
        const TBoldTreeNode found = view.LocateBookMark(mark);
        ASSERT_TRUE(found.IsValid());
        // Compared by text because the object pointers of the first session are gone; the nodes
        // here stand for new objects with the same ids.
        EXPECT_EQ(found.Text(), "40Х");
        EXPECT_EQ(found.Parent().Text(), "Легированные");
        s.store.close();
    }
    QSqlDatabase::removeDatabase("tree2");
}

} // namespace osys::test

} // namespace
