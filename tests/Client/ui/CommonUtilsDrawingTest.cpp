// Node pictures, the cell painters (by pixel probes on an image), the record object of a grid row,
// tree navigation and the drag objects.
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/kxImageListTransformer.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// These tests pin down picture indices, painted pixels, record lookups, tree navigation and drag
// data by exact expected values. The picture tests fill a small node struct, pass it to a
// Set...Image function and compare the normal and selected index it comes back with. The painter
// tests draw on an image prefilled with a marker colour, so a probe can tell "not painted" from
// "cleared" and from "drawn". Objects come from a catalogue that each test makes for itself, and
// the tree tests share a fixture holding one branch three levels deep. The shared picture lists
// belong to a module object that has to be alive while a painter relies on its default list.
TTreeNodeImage NodeOf(osys::Object* object, bool expanded = false) {
    TTreeNodeImage node;
    node.object = object;
    node.expanded = expanded;
    return node;
}

// Normal picture first, selected second, the same order as in the expected pairs of the tables, so
// that one comparison checks both.
std::pair<int, int> Pictures(const TTreeNodeImage& node) {
    return {node.ImageIndex, node.SelectedIndex};
}

// A lock of another connection on an object (its "locked" becomes true).
void LockByOthers(Catalogue& c, osys::Object* object) {
    // The lock names its object by id written as text, not by pointer, so the save comes first and
    // the id is read only at the end.
    c.save();
    auto* root = c.make<TRDRoot>();
    root->SetPublicID(QStringLiteral("мы"));
    auto* theirs = c.make<TConnection>();
    theirs->SetPublicID(QStringLiteral("они"));
    auto* lock = c.make<TLock>();
    lock->SetConnection(theirs);
    lock->SetLockType(8);
    lock->SetId(QString::number(object->id()));
}

// Runs one table through two entries: SetNodeImageByClass, which is given the class and the flat
// flag, and SetTreeNodeImage, which works from the node's object. Both must give the same pair.
TEST(NodeImages, ByClass) {
    Catalogue c;
    TSortamentMaterial* pair = Catalogue::pair(c.make<TSortament>(), c.make<TMaterial>());
    const struct {
        const char* what;
        osys::Object* object;
        // A flat group keeps the closed pictures 0 and 1 even when its node is expanded.
        bool flat;
        bool expanded;
        std::pair<int, int> pictures; // normal, selected
    } rows[] = {
        {"group collapsed", c.make<TMaterialGroup>(), false, false, {0, 1}},
        {"group expanded", c.make<TMaterialGroup>(), false, true, {2, 3}},
        {"group flat though expanded", c.make<TMaterialGroup>(), true, true, {0, 1}},
        {"measurement entity", c.make<TMeasurementEntity>(), false, true, {2, 3}},
        {"category group", c.make<TAdmCategoryGroup>(), false, false, {0, 1}},
        {"property domain", c.make<TPropDefDomain>(), false, false, {0, 1}},
        {"document", c.make<TGOST>(), false, false, {5, 6}},
        {"document proxy", c.make<TGOST_Mat>(), false, false, {5, 6}},
        {"material", c.make<TMaterial>(), false, false, {11, 12}},
        {"shape", c.make<TShape>(), false, false, {7, 8}},
        {"processing", c.make<TProcessing>(), false, false, {9, 10}},
        {"sortament", c.make<TSortament>(), false, false, {13, 14}},
        {"pair", pair, false, false, {13, 14}},
        {"instance", c.instance(pair), false, false, {4, 4}},
        {"coating", c.make<TCoating>(), false, false, {23, 22}},
        {"coating instance", c.make<TCoatingEx>(), false, false, {23, 22}},
        {"supplier", c.make<TSupplier>(), false, false, {30, 29}},
        {"category", c.make<TAdmCategory>(), false, false, {35, 35}},
        {"connection", c.make<TConnection>(), false, false, {38, 38}},
        {"action", c.make<TRDAction>(), false, false, {37, 37}},
        {"context: no picture", c.make<TContext>(), false, false, {-1, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TTreeNodeImage node = NodeOf(row.object, row.expanded);
        // 99 is not expected in any row, so a function that leaves an index alone fails the
        // comparison. It is set again before the second call, otherwise the result of the first
        // one could pass for the second's.
        node.ImageIndex = node.SelectedIndex = 99; // replaced in every case
        SetNodeImageByClass(node, row.object->classInfo(), row.flat);
        EXPECT_EQ(Pictures(node), row.pictures);
        node.ImageIndex = node.SelectedIndex = 99;
        // SetTreeNodeImage is not given the flat flag. For an expanded group it gives 2 and 3, as
        // the second row shows, while the flat row expects 0 and 1.
        if (!row.flat) {
            SetTreeNodeImage(node, true);
            EXPECT_EQ(Pictures(node), row.pictures);
        }
    }
    // a class below two rows of the table takes the later one (no class of the model is)
    osys::ClassInfo material, below;
    // Class descriptions built by hand: a class with no row of its own, whose base carries
    // Material's name. The node has no object, so the picture can come from the class chain alone.
    // "Special" matches nothing itself and takes 11 and 12 from its base.
    material.name = QString::fromUtf8(TMaterial::ClassName);
    below.name = QStringLiteral("Special");
    below.base = &material;
    TTreeNodeImage special;
    SetNodeImageByClass(special, &below, false);
    EXPECT_EQ(Pictures(special), std::make_pair(11, 12));
    // Only the name changes and the base stays Material, so now two rows apply. The result moves
    // from 11 and 12 to 4 and 4.
    below.name = QString::fromUtf8(TSortamentEx::ClassName); // Material's row, then SortamentEx's
    SetNodeImageByClass(special, &below, false);
    EXPECT_EQ(Pictures(special), std::make_pair(4, 4));

    TTreeNodeImage none;
    // A null class is accepted and the node ends with -1 in both indices, meaning no picture.
    SetNodeImageByClass(none, nullptr, false);
    EXPECT_EQ(Pictures(none), std::make_pair(-1, -1));
}

// Checks the order of precedence: an object the user may not see gets 20 whether or not it is
// locked, a locked one gets 36 only when locks are asked for, and otherwise the class decides.
TEST(NodeImages, HiddenAndLockedObjects) {
    Catalogue c;
    auto* steel = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    // every category is granted to the user: a pair without its material is the object the user's
    // categories do not permit
    auto* hidden = c.make<TSortamentMaterial>();
    LockByOthers(c, steel);
    LockByOthers(c, hidden);
    // Preconditions of the cases below. Without them a changed lock or category rule would show up
    // as a puzzling wrong picture index.
    ASSERT_TRUE(steel->GetLocked());
    ASSERT_TRUE(steel->GetCategoriesPermited());
    ASSERT_FALSE(hidden->GetCategoriesPermited());

    for (bool showLocks : {false, true}) {
        SCOPED_TRACE(showLocks ? "with locks" : "without locks");
        TTreeNodeImage locked = NodeOf(steel);
        SetTreeNodeImage(locked, showLocks);
        EXPECT_EQ(Pictures(locked), showLocks ? std::make_pair(36, 36) : std::make_pair(11, 12));
        TTreeNodeImage notPermitted = NodeOf(hidden);
        SetTreeNodeImage(notPermitted, showLocks);
        EXPECT_EQ(Pictures(notPermitted), std::make_pair(20, 20));
    }
    // The single-index function agrees with the node function: 20, although this object is locked
    // too.
    EXPECT_EQ(GetObjectImageIndex(hidden), 20);

    // the node's data decides over its own object (a pair shown with its material's picture)
    TTreeNodeImage pair = NodeOf(hidden);
    // The node's own object would give 20. Its data is a permitted material, and since locks are
    // not asked for, steel's lock does not matter and the result is 11 and 12.
    pair.data = steel;
    SetTreeNodeImage(pair, false);
    EXPECT_EQ(Pictures(pair), std::make_pair(11, 12));

    // no object, or a deleted one: the node stays as it was
    TTreeNodeImage empty;
    empty.ImageIndex = 7;
    SetTreeNodeImage(empty, true);
    EXPECT_EQ(empty.ImageIndex, 7);
    auto* gone = c.make<TShape>();
    gone->deleteObject();
    // The node still points at the deleted object. Its indices stay at the -1 a new node starts
    // with, instead of becoming the 7 and 8 of a shape.
    TTreeNodeImage deleted = NodeOf(gone);
    SetTreeNodeImage(deleted, false);
    EXPECT_EQ(Pictures(deleted), std::make_pair(-1, -1));
}

TEST(NodeImages, OutsideClassifierTree) {
    Catalogue c;
    // Makes a leaf of the given external class. The prototype is optional; a leaf made with
    // nullptr stands for one that has none.
    auto leaf = [&](const char* extClass, osys::Object* proto) {
        auto* l = c.make<TClassificationLeaf>();
        l->SetExtClassID(QString::fromUtf8(extClass));
        if (proto)
            l->SetProtoType(static_cast<TPropHavingObject*>(proto));
        return l;
    };
    auto* material = c.make<TMaterial>();
    auto* instance = c.instance(Catalogue::pair(c.make<TSortament>(), material));
    // The picture of a leaf depends on its external class, on whether it has a prototype and on
    // whether prototypes are shown. A material leaf whose prototype is not shown looks like one
    // without any: 11 and 6. The lower-case "material" row gives the same pair, so letter case in
    // the class id does not count.
    const struct {
        const char* what;
        osys::Object* object;
        bool expanded;
        bool showPrototype;
        std::pair<int, int> pictures;
    } rows[] = {
        {"node collapsed", c.make<TClassificationNode>(), false, true, {0, 1}},
        {"node expanded", c.make<TClassificationNode>(), true, true, {2, 3}},
        {"material with prototype", leaf("MATERIAL", material), false, true, {4, 5}},
        {"material, prototype not shown", leaf("MATERIAL", material), false, false, {11, 6}},
        {"material without prototype", leaf("material", nullptr), false, true, {11, 6}},
        {"instance with prototype", leaf("SORTAMENTEX", instance), false, true, {7, 8}},
        {"instance without prototype", leaf("SORTAMENTEX", nullptr), false, true, {9, 10}},
        {"other leaf", leaf("GOST", nullptr), false, true, {12, 12}},
        {"not of the classifier: unchanged", material, false, true, {99, 98}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TTreeNodeImage node = NodeOf(row.object, row.expanded);
        // Two different start values, so the last row also proves that neither index was written
        // or swapped with the other.
        node.ImageIndex = 99;
        node.SelectedIndex = 98;
        SetClassificationNodeImage(node, row.showPrototype);
        EXPECT_EQ(Pictures(node), row.pictures);
    }
}

// ---- painters ----

constexpr QRgb kBackground = 0xFFFFFFFF;
// Fully opaque and different from the background and from the colours drawn below, so a pixel that
// still has this value was not painted.
constexpr QRgb kUntouched = 0xFF123456;

// The default size holds two cells of 30 by 30 side by side, at x 0 and x 30, which lets one
// canvas check two calls.
QImage Canvas(int width = 60, int height = 30) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kUntouched);
    return image;
}

QImage Solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The painter's brush is the fill colour of a cell. An index without a picture must leave the cell
// alone, while a valid index first fills the whole rectangle and then draws in its middle.
TEST(Painters, CentredPicturesAndTheirFill) {
    TImageList list;
    list.Add(Solid(16, 16, Qt::red));
    QImage canvas = Canvas();
    {
        // The inner block ends the painter before the canvas is probed. The other painter tests do
        // the same.
        QPainter p(&canvas);
        p.setBrush(QColor(kBackground));
        DrawImageListBitmap(&p, QRect(0, 0, 30, 30), -1, &list); // nothing at all, not even the fill
        DrawImageListBitmap(&p, QRect(0, 0, 30, 30), 5, &list);  // outside the list: the same
        DrawImageListBitmap(&p, QRect(30, 0, 30, 30), 0, &list);
    }
    EXPECT_EQ(canvas.pixel(15, 15), kUntouched);
    EXPECT_EQ(canvas.pixel(31, 1), kBackground);                // filled
    // A 16 pixel picture in a 30 pixel cell starts at (30 - 16) / 2 = 7 and covers offsets 7 to
    // 22. The probes at 6 and 23 are therefore the first background pixels on either side.
    EXPECT_EQ(canvas.pixel(30 + 7, 7), QColor(Qt::red).rgba()); // centred: offsets 7 and 7
    EXPECT_EQ(canvas.pixel(30 + 6, 7), kBackground);
    EXPECT_EQ(canvas.pixel(30 + 22, 22), QColor(Qt::red).rgba());
    EXPECT_EQ(canvas.pixel(30 + 23, 22), kBackground);

    // a graphic larger than its rectangle starts at the top-left corner
    EXPECT_EQ(CenterOffsets(QRect(0, 0, 10, 10), QSize(16, 12)), QPoint(0, 0));
    // An odd remainder is rounded down: 21 - 16 = 5 gives 2 across, and 20 - 16 = 4 gives 2 down.
    EXPECT_EQ(CenterOffsets(QRect(0, 0, 21, 20), QSize(16, 16)), QPoint(2, 2));
    QImage small = Canvas(10, 10);
    {
        QPainter p(&small);
        p.setBrush(QColor(kBackground));
        DrawGraphicCentered(&p, QRect(0, 0, 10, 10), Solid(16, 16, Qt::blue));
        // This comes after the blue picture on purpose: if an empty image still cleared the
        // rectangle, the probe at (0, 0) would find the background instead of blue.
        DrawGraphicCentered(&p, QRect(0, 0, 10, 10), QImage()); // no graphic: nothing
    }
    EXPECT_EQ(small.pixel(0, 0), QColor(Qt::blue).rgba());
}

TEST(Painters, ObjectPictures) {
    Catalogue c;
    TImageList list;
    // Thirteen pictures, of which only number 12 is green, so the colour of the probe tells which
    // index was used. 12 is the selected picture of a material in the class table, not its normal
    // picture 11.
    for (int i = 0; i < 13; ++i)
        list.Add(Solid(16, 16, i == 12 ? Qt::green : Qt::gray));
    QImage canvas = Canvas();
    {
        QPainter p(&canvas);
        p.setBrush(QColor(kBackground));
        // Unlike an invalid index given to DrawImageListBitmap, a null object still fills the cell
        // with the brush.
        DrawObjectImage(&p, QRect(0, 0, 30, 30), nullptr, &list); // no object: still cleared
        DrawObjectImage(&p, QRect(30, 0, 30, 30), c.make<TMaterial>(), &list);
    }
    EXPECT_EQ(canvas.pixel(15, 15), kBackground);
    EXPECT_EQ(canvas.pixel(45, 15), QColor(Qt::green).rgba());
}

TEST(Painters, ColourSwatch) {
    Catalogue c;
    auto* value = c.make<TPropValue>();
    // The text holds red, green and blue separated by dots, so this value must be painted as pure
    // blue.
    value->SetTextValue(QStringLiteral("0.0.255"));
    QImage canvas = Canvas(120, 24);
    QStyleOptionViewItem cell;
    cell.rect = QRect(10, 2, 100, 20); // the last pixels inside: x 109, y 21
    {
        QPainter p(&canvas);
        p.setBrush(QColor(kBackground));
        DrawColorValueCell(&p, cell, value);
    }
    // Along y = 10 the cell starts at x 10, the outline is at 12, blue runs from 13 to 50, the
    // other outline is at 51 and the background returns at 52. The swatch thus spans 12 to 51,
    // which is 40 pixels with its outline.
    EXPECT_EQ(canvas.pixel(9, 10), kUntouched); // outside the cell
    EXPECT_EQ(canvas.pixel(11, 10), kBackground);
    EXPECT_EQ(canvas.pixel(13, 10), QColor(Qt::blue).rgba()); // inside the swatch
    EXPECT_EQ(canvas.pixel(50, 10), QColor(Qt::blue).rgba());
    EXPECT_EQ(canvas.pixel(30, 17), QColor(Qt::blue).rgba());
    EXPECT_NE(canvas.pixel(12, 10), QColor(Qt::blue).rgba()); // its outline, 2 pixels in
    EXPECT_NE(canvas.pixel(51, 10), QColor(Qt::blue).rgba()); // 40 wide
    EXPECT_EQ(canvas.pixel(52, 10), kBackground);
    EXPECT_EQ(canvas.pixel(30, 20), kBackground); // the swatch ends 3 pixels above the bottom

    // no value: the cell is only cleared
    QImage empty = Canvas(120, 24);
    {
        QPainter p(&empty);
        p.setBrush(QColor(kBackground));
        DrawColorValueCell(&p, cell, nullptr);
    }
    EXPECT_EQ(empty.pixel(30, 10), kBackground);
}

TEST(Painters, CornerMark) {
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Очень длинный текст ячейки")));
    QStyleOptionViewItem cell;
    cell.rect = QRect(0, 0, 60, 20); // right edge just outside: 60
    // The cell's text is reached through this index, which does not own the model, so the model
    // has to live until the drawing is done.
    cell.index = model.index(0, 0);
    // Ten columns wider than the cell, so that x 60 to 69 show whether anything is painted past
    // its right edge.
    QImage canvas = Canvas(70, 20);
    {
        QPainter p(&canvas);
        p.setBrush(QColor(kBackground));
        // The pen is black and the brush white, yet the mark is expected in green: it does not
        // take its colour from the painter.
        p.setPen(Qt::black);
        DrawCellCornerMark(&p, cell);
    }
    const QRgb green = QColor(0, 128, 0).rgba();
    // The slanted side runs from (50,1) to (57,8), so its y is x - 49. At x 56 that is 7, and a
    // probe at y 2 lies above it, inside the mark. At x 51 it is 2, and a probe at y 6 lies below
    // it, outside.
    EXPECT_EQ(canvas.pixel(56, 2), green); // inside the triangle (57,1)-(57,8)-(50,1)
    EXPECT_EQ(canvas.pixel(57, 7), green);
    EXPECT_EQ(canvas.pixel(51, 6), kBackground); // below its slanted side
    EXPECT_EQ(canvas.pixel(59, 2), kBackground);
    EXPECT_EQ(canvas.pixel(56, 12), kBackground);
    EXPECT_EQ(canvas.pixel(65, 5), kUntouched);
    bool text = false; // the text is drawn and cut before the mark
    // One pixel that is not background is enough, so the check does not depend on the shapes of
    // the letters in the installed font.
    for (int x = 2; x < 48 && !text; ++x)
        for (int y = 2; y < 18 && !text; ++y)
            text = canvas.pixel(x, y) != kBackground;
    EXPECT_TRUE(text);
    // Columns 48 and 49 must stay clear: they are the gap between the cut text and the mark, whose
    // leftmost point is at x 50.
    for (int x = 48; x < 50; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(canvas.pixel(x, y), kBackground) << x << "," << y;
}

// ---- grid records ----

TEST(GridRecords, ObjectOfTheSerialColumn) {
    Catalogue c;
    auto* steel = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    QStandardItemModel model(1, 3);
    auto* first = new QStandardItem(QStringLiteral("Сталь 20"));
    // The record carries its object in the first cell's data and the object's session serial as
    // text in column 1. GetRecordObject is told which column holds the serial, and the two have to
    // agree.
    first->setData(QVariant::fromValue<osys::Object*>(steel), Qt::UserRole + 1);
    model.setItem(0, 0, first);
    model.setItem(0, 1, new QStandardItem(QString::number(steel->sessionSerial())));
    model.setItem(0, 2, new QStandardItem(QStringLiteral("не число")));
    const QModelIndex record = model.index(0, 0);
    EXPECT_EQ(GetRecordObject(record, 1), steel);
    EXPECT_EQ(GetRecordObject(model.index(0, 2), 1), steel); // any cell of the record
    EXPECT_EQ(GetRecordObject(record, 2), nullptr);          // not an integer
    // Column 0 exists but holds the name, which is not a number, so the result is null just as for
    // column 2.
    EXPECT_EQ(GetRecordObject(record, 0), nullptr);
    EXPECT_EQ(GetRecordObject(record, 7), nullptr); // no such item
    EXPECT_EQ(GetRecordObject(QModelIndex(), 1), nullptr);
    // The first cell still carries steel, but the number no longer matches it, so nothing is
    // returned.
    model.item(0, 1)->setText(QString::number(steel->sessionSerial() + 1)); // another object's serial
    EXPECT_EQ(GetRecordObject(record, 1), nullptr);
    // The right serial is put back first, so that the null after the deletion can only come from
    // the deletion.
    model.item(0, 1)->setText(QString::number(steel->sessionSerial()));
    steel->deleteObject();
    EXPECT_EQ(GetRecordObject(record, 1), nullptr);
}

TEST(GridRecords, FontOfAViewAndTheViewsInside) {
    QTableView outer;
    // The inner view is a child widget of the outer one and is never passed to SetGridViewFont
    // itself. It must receive the font and the colour through its parent.
    auto* inner = new QTableView(&outer);
    QFont font(QStringLiteral("Sans"), 13);
    SetGridViewFont(&outer, font, Qt::darkRed);
    EXPECT_EQ(outer.font().pointSize(), 13);
    EXPECT_EQ(inner->font().pointSize(), 13);
    EXPECT_EQ(inner->palette().color(QPalette::Text), QColor(Qt::darkRed));
    SetGridViewFont(&outer, QFont(QStringLiteral("Sans"), 9)); // no colour: kept
    EXPECT_EQ(outer.palette().color(QPalette::Text), QColor(Qt::darkRed));
    // A null view is accepted; the check is that the call returns.
    SetGridViewFont(nullptr, font);
}

// ---- a tree of groups and materials ----

class CatalogueTree : public ::testing::Test {
protected:
    // Builds the branch top, sub, steel and shows it in the view. The node descriptions and the
    // root expression are in place before the handle connects the view to the objects.
    void SetUp() override {
        top->GetParts().Add(sub);
        sub->GetParts().Add(steel);
        system = std::make_unique<osys::SystemHandle>(c.ocl());
        osys::NodeDescription group{QStringLiteral("MaterialGroup")};
        group.textExpression = QStringLiteral("name");
        // The parts of a group may be groups or materials. The last expression takes the class of
        // the part itself, which then picks one of the two descriptions.
        group.parts = {{QStringLiteral("parts"), {}, QStringLiteral("self.oclType")}};
        osys::NodeDescription material{QStringLiteral("Material")};
        material.textExpression = QStringLiteral("name");
        view.GetBoldProperties()->setNodeDescriptions({group, material});
        // Only groups without an owner become roots, so sub appears once, below top, and not a
        // second time at the root.
        view.GetBoldProperties()->setRootParts(
            {{QStringLiteral("MaterialGroup.allInstances->select(partOf=nil)"),
              QStringLiteral("MaterialGroup")}});
        view.SetBoldHandle(system.get());
        view.SetOnGetImageIndex(TreeNodeImageHandler(false));
        view.resize(300, 200);
        view.show();
        QCoreApplication::processEvents();
    }

    // Finds the node of an object after loading the whole branch, because the model fetches
    // children only on request. Following row 0 is enough, as there is one child at each level:
    // the first pass loads the root and steps to top, the second loads sub, the third loads steel.
    TBoldTreeNode Node(osys::Object* object) {
        osys::ObjectTreeModel* model = view.GetBoldProperties();
        QModelIndex i;
        for (int level = 0; level < 3; ++level) { // the tree is three levels deep
            if (model->canFetchMore(i))
                model->fetchMore(i);
            i = model->index(0, 0, i);
        }
        return view.NodeOf(model->indexOf(object));
    }

    // The order of these members matters. The catalogue is built first because the initialisers
    // after it create their objects in it, and it is destroyed last, after the view and the handle
    // that use those objects.
    Catalogue c;
    TMaterialGroup* top = c.named<TMaterialGroup>(QStringLiteral("Металлы"));
    TMaterialGroup* sub = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    TMaterial* steel = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    std::unique_ptr<osys::SystemHandle> system;
    TcxBoldTreeView view;
};

TEST_F(CatalogueTree, Navigation) {
    const TBoldTreeNode topNode = Node(top), subNode = Node(sub), steelNode = Node(steel);
    ASSERT_TRUE(topNode && subNode && steelNode);
    EXPECT_EQ(GetRootNode(steelNode), topNode);
    EXPECT_EQ(GetRootNode(topNode), topNode);
    EXPECT_FALSE(GetRootNode(TBoldTreeNode()));
    // GetOwnerGroupNode returns the group object and GetGroupNode returns the tree node. For both,
    // a node that is itself a group counts as its own group, and an empty node gives an empty
    // result.
    EXPECT_EQ(GetOwnerGroupNode(steelNode), sub);
    EXPECT_EQ(GetOwnerGroupNode(subNode), sub);
    EXPECT_EQ(GetOwnerGroupNode(TBoldTreeNode()), nullptr);
    EXPECT_EQ(GetGroupNode(steelNode), subNode);
    EXPECT_EQ(GetGroupNode(subNode), subNode);
    EXPECT_FALSE(GetGroupNode(TBoldTreeNode()));
}

TEST_F(CatalogueTree, NodePicturesFollowExpansion) {
    const TBoldTreeNode topNode = Node(top), steelNode = Node(steel);
    EXPECT_EQ(steelNode.ImageIndex(), 11);
    EXPECT_EQ(steelNode.SelectedIndex(), 12);
    // Collapsing first gives a known starting state. The same node value is asked again after each
    // change, so the index must follow the current expansion and not the moment the node was
    // obtained.
    view.collapse(topNode.Index());
    EXPECT_EQ(topNode.ImageIndex(), 0);
    view.expand(topNode.Index());
    EXPECT_EQ(topNode.ImageIndex(), 2);
    EXPECT_EQ(topNode.SelectedIndex(), 3);
    view.collapse(topNode.Index());
    EXPECT_EQ(topNode.ImageIndex(), 0);
}

TEST_F(CatalogueTree, DragObjects) {
    TBoldTreeViewDragObject nodes;
    EXPECT_EQ(nodes.GetCount(), 0);
    ASSERT_EQ(Node(steel).Object(), steel);
    // Add returns the position of the new entry, counted from 0, and the getters below take that
    // position.
    EXPECT_EQ(nodes.Add(Node(steel)), 0);
    EXPECT_EQ(nodes.Add(Node(sub)), 1);
    EXPECT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes.GetNode(1), Node(sub));
    EXPECT_EQ(nodes.GetReference(0), steel);
    EXPECT_EQ(nodes.GetItem(1), sub);
    // Positions outside 0 to 1 give an empty node or null, both past the end and below zero.
    EXPECT_FALSE(nodes.GetNode(2));
    EXPECT_EQ(nodes.GetReference(-1), nullptr);

    TMultiDragObject objects;
    EXPECT_EQ(objects.Add(steel), 0);
    EXPECT_EQ(objects.Add(top), 1);
    EXPECT_EQ(objects.GetItem(1), top);
    EXPECT_EQ(objects.GetItem(2), nullptr);

    // a drop target tells them apart by class; drag data of anyone else carries no objects
    const QMimeData* asDropped = &nodes;
    EXPECT_EQ(TBoldTreeViewDragObject::FromMimeData(asDropped), &nodes);
    EXPECT_EQ(TMultiDragObject::FromMimeData(asDropped), &nodes);
    // The test works in one direction only: a drag of tree nodes also passes as a drag of objects,
    // but a drag of plain objects is not one of tree nodes.
    EXPECT_EQ(TBoldTreeViewDragObject::FromMimeData(&objects), nullptr);
    QMimeData outside;
    // This data has the right format name but is a plain QMimeData. The format alone must not be
    // enough, since there is no object list behind it to read.
    outside.setData(TMultiDragObject::MimeType(), QByteArray("1"));
    EXPECT_EQ(TMultiDragObject::FromMimeData(&outside), nullptr);
    EXPECT_TRUE(objects.hasFormat(TMultiDragObject::MimeType()));

    steel->deleteObject(); // an object deleted during the drag is no longer handed out
    EXPECT_EQ(objects.GetItem(0), nullptr);
}

// ---- the shared picture lists ----

TEST(CommonPictures, EveryNamedIndexHasAPicture) {
    TdmCommonUtils dm;
    // Creating the module is what makes it the program's module, so the default lists used further
    // down are those of dm.
    ASSERT_EQ(dmCommonUtils(), &dm);
    // True at the first pixel that is not fully transparent. The conversion gives the image an
    // alpha channel to read, whatever format the list returns.
    const auto drawn = [](const TImageList* list, int index) {
        const QImage image = list->Image(index).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    // These are indices that must have a picture. Gaps in the numbers are deliberate, since an
    // index may have no picture and still keep its place in the list.
    const struct {
        const char* list;
        const TImageList* images;
        std::vector<int> indices;
    } lists[] = {
        {"tree", dm.ImageListTreeView, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        12, 13, 14, 17, 20, 22, 23, 24, 26, 29, 30, 31,
                                        34, 35, 36, 37, 38, 72, 73, 85, 94, 95, 115}},
        {"commands", dm.ImageList, {6, 13, 20, 34, 47, 53, 72, 77, 78, 107, 115, 124, 133}},
        {"legacy tree", dm.ImageListLegacyTree, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"status", dm.ImageListStatus, {0, 1, 2}},
        {"search", dm.ImageListSearch, {0, 1, 2, 3, 4}},
        {"icons", dm.ImageListIcons, {0, 1, 2, 3, 4}},
    };
    for (const auto& l : lists)
        for (int index : l.indices)
            EXPECT_TRUE(drawn(l.images, index)) << l.list << " " << index;
    EXPECT_FALSE(drawn(dm.ImageListTreeView, 15)); // no meaning, no picture: the numbering is kept
    // The transformer must hold as many pictures as the command list.
    EXPECT_EQ(dm.kxImageListTransformer->Count(), dm.ImageList->Count());

    // the painters' default lists are the module's
    QImage canvas = Canvas(16, 16);
    {
        QPainter p(&canvas);
        p.setBrush(QColor(kBackground));
        DrawCommonImage(&p, QRect(0, 0, 16, 16), 78);
    }
    // The expected image is built without the painter under test: background, then picture 78 at
    // the top-left corner. The whole images are compared, so any shift or missing fill shows.
    EXPECT_EQ(canvas, [&] {
        QImage expected = Canvas(16, 16);
        QPainter p(&expected);
        p.fillRect(expected.rect(), QColor(kBackground));
        p.drawImage(0, 0, dm.ImageList->Image(78));
        return expected;
    }());
}

TEST(CommonPictures, OnlyTheFirstModuleIsTheProgramsUntilItGoes) {
    // Held by pointer so that the test can choose when the first module goes, which must be after
    // the second has come and gone.
    auto first = std::make_unique<TdmCommonUtils>();
    {
        TdmCommonUtils second;
        EXPECT_EQ(dmCommonUtils(), first.get());
    }
    // The end of the second module must not clear the pointer to the first, because the second
    // never was the program's module.
    EXPECT_EQ(dmCommonUtils(), first.get());
    first.reset();
    EXPECT_EQ(dmCommonUtils(), nullptr);
    QImage canvas = Canvas(16, 16);
    QPainter p(&canvas);
    // Neither call names a list, so both depend on the module that is gone. They have to cope with
    // having no list at all.
    DrawCommonImage(&p, QRect(0, 0, 16, 16), 78); // no module: nothing
    DrawObjectImage(&p, QRect(0, 0, 16, 16), nullptr);
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder: every index of
// the tree picture list with its number, then the smaller lists.
TEST(Screenshots, SharedPictureLists) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    TdmCommonUtils dm;
    QWidget form;
    form.setWindowTitle(QStringLiteral("Картинки"));
    auto* layout = new QVBoxLayout(&form);
    const std::pair<const char*, TImageList*> lists[] = {
        {"ImageListTreeView", dm.ImageListTreeView},     {"ImageList", dm.ImageList},
        {"ImageListLegacyTree", dm.ImageListLegacyTree}, {"ImageListStatus", dm.ImageListStatus},
        {"ImageListSearch", dm.ImageListSearch},         {"ImageListIcons", dm.ImageListIcons}};
    for (const auto& [name, list] : lists) {
        auto* box = new QGroupBox(QString::fromUtf8(name));
        auto* grid = new QGridLayout(box);
        grid->setSpacing(2);
        // Counts the pictures shown, not the list positions, so blank entries leave no holes. The
        // label below a picture still gives its real index in the list.
        int shown = 0;
        for (int i = 0; i < list->Count(); ++i) {
            const QImage image = list->Image(i);
            bool blank = true;
            for (int y = 0; y < image.height() && blank; ++y)
                for (int x = 0; x < image.width() && blank; ++x)
                    blank = qAlpha(image.pixel(x, y)) == 0;
            if (blank)
                continue;
            auto* picture = new QLabel;
            picture->setPixmap(QPixmap::fromImage(image.scaled(32, 32)));
            auto* number = new QLabel(QString::number(i));
            number->setAlignment(Qt::AlignCenter);
            // Eighteen pictures to a line, and two grid rows to a line: pictures above, numbers
            // below. The picture with shown = 20 goes to row (20 / 18) * 2 = 2, column 2, and its
            // number to row 3.
            grid->addWidget(picture, (shown / 18) * 2, shown % 18, Qt::AlignCenter);
            grid->addWidget(number, (shown / 18) * 2 + 1, shown % 18, Qt::AlignCenter);
            ++shown;
        }
        layout->addWidget(box);
    }
    form.show();
    // The window must be on screen before it is grabbed, and the test stops here if that does not
    // happen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // save returns false when the file cannot be written, for example when the folder could not be
    // created, and then the test fails.
    EXPECT_TRUE(form.grab().save(dir + "/shared-picture-lists.png"));
}

} // namespace
