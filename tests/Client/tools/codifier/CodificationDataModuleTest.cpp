// The codifier's data module and shared functions over the fixture's codifier content: node pictures
// per class and state, the code-size renderer following changes, the painter of unused values by its
// pixels, the group locator on a tree of three levels, and the attribute value editor driven through
// its dialog.
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/codifier/CodifierTestSupport.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

using DataModuleTest = CodifierTest;

// ---- Node pictures ---------------------------------------------------------------------------------

TEST_F(DataModuleTest, NodePicturesByClassAndState) {
    auto* shape = Make<TShape>();
    // A table entry stands between the table and its sub-object and has no picture of its own. It
    // is expected to yield the material's pair, because its sub-object is a steel.
    TSubObjectInTable* steelEntry = c.gradeTable->GetSubObjectInTable()[0];
    // Pictures mostly come in pairs, the plain one followed by the one for a selected node: a
    // closed group uses 0 and 1, an open one 2 and 3. The open pair needs children as well as the
    // expanded state, so an expanded but empty group falls back to 0 and 1.
    const struct {
        const char* label;
        osys::Object* object;
        osys::Object* data;
        bool expanded;
        bool hasChildren;
        int image;
        int selected;
    } cases[] = {
        {"group closed", c.metals, nullptr, false, true, 0, 1},
        {"group expanded with children", c.metals, nullptr, true, true, 2, 3},
        {"group expanded without children", c.thin, nullptr, true, false, 0, 1},
        {"material", c.steel, nullptr, false, false, 4, 5},
        {"sortament", c.sortament, nullptr, false, false, 6, 7},
        {"shape", shape, nullptr, false, false, 8, 9},
        {"code table", c.gradeTable, nullptr, false, false, 10, 11},
        {"template", c.rolled, nullptr, false, false, 12, 13},
        {"attribute", c.grade, nullptr, false, false, 14, 15},
        {"template item", c.gradeItem, nullptr, false, false, 16, 17},
        {"attribute value", c.st3, nullptr, false, false, 18, 19},
        {"sortament instance, one picture", c.instance, nullptr, false, false, 20, 20},
        {"code, one picture", c.code12, nullptr, false, false, 22, 22},
        {"table entry shows its sub-object", steelEntry, nullptr, false, false, 4, 5},
        {"data's class before the object's", c.sortament, c.steel, false, false, 4, 5},
        {"another class: none", c.topics[0], nullptr, false, false, -1, -1},
        {"no object: none", nullptr, nullptr, false, false, -1, -1},
    };
    for (const auto& k : cases) {
        TTreeNodeImage node;
        node.object = k.object;
        node.data = k.data;
        node.expanded = k.expanded;
        // No case expects 99, so an index that the function leaves alone makes the comparison
        // fail, also for the nodes that should end up with -1.
        node.ImageIndex = node.SelectedIndex = 99; // whatever a node had before
        SetCodificationNodeImage(node, k.hasChildren);
        EXPECT_EQ(node.ImageIndex, k.image) << k.label;
        EXPECT_EQ(node.SelectedIndex, k.selected) << k.label;
    }
    // Every index the rule hands out has a picture.
    TCodificationDM dm(&space);
    // The highest index expected above is 22 and counting starts at 0, hence at least 23 pictures.
    // The loop also covers 21, which none of the cases uses.
    EXPECT_GE(dm.ImageListTreeView->Count(), 23);
    EXPECT_EQ(dm.ImageListTopic->Count(), 3);
    for (int i = 0; i <= 22; ++i)
        EXPECT_FALSE(dm.ImageListTreeView->Image(i).isNull()) << i;
}

// ---- The code-size renderer and the variables ---------------------------------------------------------

TEST_F(DataModuleTest, CodeSizeRendererFollowsTheTableAndItsSize) {
    TCodificationDM dm(&space);
    osys::SystemHandle system(*space.Evaluator());
    // The follower shows the object held by this handle, and the handle gets its type from the
    // system handle. Replacing the handle's value later is enough to point the follower at another
    // item.
    osys::ReferenceHandle item(&system, QStringLiteral("CodificationTemplateItem"));
    item.setValue(c.gradeItem);
    osys::StringFollower follower;
    follower.setExpression(QStringLiteral("self"));
    follower.setRenderer(dm.bsrCodeSize);
    follower.setHandle(&item);
    // Changes are gathered and shown later, so each step runs the pending updates before it reads
    // the text.
    osys::displayAll();
    EXPECT_EQ(follower.text(), "2");

    // The text depends on a path from the item to its table and on to the table's size. The steps
    // change one link of it at a time: first the size, then the table, then no table, and finally
    // the item itself.
    c.gradeTable->SetCodeSize(5);
    osys::displayAll();
    EXPECT_EQ(follower.text(), "5") << "a change of the size";
    c.gradeItem->SetCodificationTable(c.profileTable);
    osys::displayAll();
    EXPECT_EQ(follower.text(), "3") << "another table";
    c.gradeItem->SetCodificationTable(nullptr);
    osys::displayAll();
    EXPECT_EQ(follower.text(), "") << "no table";
    item.setValue(c.typoSizeItem);
    osys::displayAll();
    EXPECT_EQ(follower.text(), "");
}

TEST_F(DataModuleTest, WindowObjectsReachExpressionsAsTypedVariables) {
    TCodificationDM dm(&space);
    ASSERT_TRUE(dm.Variables);
    dm.varTable->setValue(c.gradeTable);
    dm.varAttributeItem->setValue(c.grade20);
    osys::SystemHandle system(*space.Evaluator());
    // The names varTable and varAttributeItem are resolved through the variables passed as the
    // last argument. Both are used with their attributes and links, so the expression depends on
    // their types as well as their values.
    osys::ExpressionHandle used(
        &system,
        QStringLiteral("varTable.subObjectInTable->select(attributeItem->includes(varAttributeItem))->size"),
        dm.Variables);
    EXPECT_EQ(used.value().value().asInteger(), 1);
    // The same handle is read again without a display pass in between, so a changed variable must
    // invalidate the result already computed. The table has one entry, coded for grade20 and not
    // for Ст3, hence 1 and then 0.
    dm.varAttributeItem->setValue(c.st3);
    EXPECT_EQ(used.value().value().asInteger(), 0);
}

TEST_F(DataModuleTest, ClosingAndReconnectingTheCatalogueRebindsTheVariables) {
    TCodificationDM dm(&space);
    ASSERT_TRUE(dm.Variables);
    // Closing is announced to the module while it is still alive. Its pointers are expected to be
    // null right afterwards, before anything new is connected.
    space.Close(); // the evaluator goes; the module must not keep handles on it
    EXPECT_EQ(dm.Variables, nullptr);
    EXPECT_EQ(dm.varTable, nullptr);
    ASSERT_TRUE(space.Reconnect());
    ASSERT_TRUE(dm.Variables);
    // The handle is made only after reconnecting, because the evaluator it is built on belongs to
    // the newly opened object system.
    osys::SystemHandle system(*space.Evaluator());
    // An unset variable counts as an empty collection. A true result therefore shows both that the
    // name is known again and that no value was carried over from before the close.
    osys::ExpressionHandle unset(&system, QStringLiteral("varTable->isEmpty"), dm.Variables);
    EXPECT_TRUE(unset.value().isTrue()) << "the variables read in the new object system";
}

// ---- Unused values ------------------------------------------------------------------------------------

TEST_F(DataModuleTest, NotUsedCellIsRedText2PixelsFromTheLeftCentred) {
    EXPECT_EQ(NotUsedText(), "[не используется]");
    QImage image(240, 24, QImage::Format_ARGB32);
    image.fill(Qt::blue); // what the cell showed before: the painter fills it
    QStyleOptionViewItem cell;
    cell.rect = QRect(0, 0, 240, 24);
    // White is set explicitly so that the background does not depend on the palette of the machine
    // running the test.
    cell.palette.setColor(QPalette::Base, Qt::white);
    {
        // The inner block ends the painter before the pixels are read, so the drawing on the image
        // is complete.
        QPainter painter(&image);
        DrawNotUsedCell(&painter, cell);
    }
    // The bounds start at the opposite extremes, so the first red pixel replaces them. A bottom
    // still at -1 means that no red was found.
    int left = image.width(), top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            EXPECT_NE(px, QColor(Qt::blue)) << x << "," << y;
            if (px.red() > 150 && px.green() < 120 && px.blue() < 120) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(bottom, 0) << "no red text";
    // The text starts 2 pixels in, and the upper limit of 4 leaves room for the blank edge of the
    // first glyph.
    EXPECT_GE(left, 2);
    EXPECT_LE(left, 4);
    // The rows run from 0 to 23, so their middle is 11.5. The tolerance of 3 allows for glyphs
    // that do not fill the line height evenly.
    EXPECT_NEAR((top + bottom) / 2.0, 11.5, 3.0);
    // The far corner lies beyond the text, so white there shows that the whole cell was filled and
    // not just the area behind the words.
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0), QColor(Qt::white));
}

// ---- Locating a group ---------------------------------------------------------------------------------

class LocateTest : public CodifierTest {
protected:
    void SetUp() override {
        CodifierTest::SetUp();
        system = std::make_unique<osys::SystemHandle>(*space.Evaluator());
        // The description refers to itself for its members, so one entry serves groups at every
        // depth. The root parts then start from the groups that belong to no other group.
        osys::NodeDescription group;
        group.name = QStringLiteral("Group");
        group.textExpression = QStringLiteral("name");
        group.parts = {{QStringLiteral("members->orderby(code)"), QStringLiteral("Group"), {}, {}}};
        tree.GetBoldProperties()->setNodeDescriptions({group});
        tree.GetBoldProperties()->setRootParts(
            {{QStringLiteral("CodificationGroup.allInstances->select(partOf=nil)->orderby(code)"),
              QStringLiteral("Group"),
              {},
              {}}});
        // The handle is connected after the descriptions and root parts are in place, so the tree
        // has its rules when it begins to build nodes.
        tree.SetBoldHandle(system.get());
        tree.resize(300, 200);
    }
    // Declared before the tree on purpose to matter in destruction: members go in reverse order,
    // so the tree is destroyed while the handle it uses still exists.
    std::unique_ptr<osys::SystemHandle> system;
    TcxBoldTreeView tree;
};

TEST_F(LocateTest, FindsAGroupThreeLevelsDownAndReportsOneItCannotShow) {
    EXPECT_TRUE(LocateCodificationGroup(&tree, c.thin));
    ASSERT_TRUE(tree.currentIndex().isValid());
    EXPECT_EQ(tree.currentIndex().data().toString(), "Тонкие");
    EXPECT_TRUE(tree.isExpanded(tree.currentIndex().parent())) << "its parents opened";
    // A second search starts from a tree already opened elsewhere and has to move the current
    // node, not merely find one in a fresh tree.
    EXPECT_TRUE(LocateCodificationGroup(&tree, c.plastics));
    EXPECT_EQ(tree.currentIndex().data().toString(), "Пластики");

    // A group the tree does not show (a filtered tree) and none at all.
    tree.GetBoldProperties()->setRootParts(
        {{QStringLiteral("CodificationGroup.allInstances->select((partOf=nil) and (code='02'))"),
          QStringLiteral("Group"),
          {},
          {}}});
    // The roots are now limited to the group with code 02, and the wanted group does not lie
    // beneath it. The function must answer false instead of settling for the nearest node.
    EXPECT_FALSE(LocateCodificationGroup(&tree, c.thin));
    EXPECT_FALSE(LocateCodificationGroup(&tree, nullptr));
}

// ---- The attribute value editor -----------------------------------------------------------------------

class AttributeValueEditorTest : public CodifierTest {
protected:
    // The editor in a mode with the text typed and OK pressed (then the window is cancelled if it stayed
    // open); answers what Execute gave and the warnings shown.
    TCodificationAttributeItem* Run(int mode, TCodificationAttributeItem* item, const QString& typed,
                                    bool cancel = false) {
        dialogs.Clear();
        bool ran = false;
        // The steps are prepared before Execute, which blocks until the window closes. The flag
        // set at the end lets Run report a window that never opened.
        WhenModal(
            [&](QDialog* d) {
                auto* edit = d->findChild<QLineEdit*>("edValue");
                // In edit mode the field already holds the item's value, so it is emptied first.
                // Otherwise the typed text would be added to the old one.
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                TypeText(edit, typed);
                d->findChild<QPushButton*>(cancel ? "btnCancel" : "btnOk")->click();
            },
            &ran);
        TCodificationAttributeItemEditor editor(space.GetSystem(), 0, item, c.grade, mode);
        TCodificationAttributeItem* result = editor.Execute();
        EXPECT_TRUE(ran);
        return result;
    }
    // Sorted, so that comparing two snapshots depends on the values alone and not on the order in
    // which the attribute lists them.
    QStringList Values() {
        QStringList values;
        for (TCodificationAttributeItem* item : c.grade->GetItems())
            values << item->GetItemValue();
        values.sort();
        return values;
    }
};

TEST_F(AttributeValueEditorTest, ValuesAreJudgedTrimmedAndIgnoringLetterCase) {
    const QStringList before = Values();
    // The edit cases share one item and build on each other. "СТ3" is accepted because an item is
    // not a duplicate of itself, so the two refused edits after it expect "СТ3" to remain, and the
    // last case replaces it. Blanks are cut before judging: "   " counts as empty, and " ст3 "
    // collides with "Ст3".
    const struct {
        const char* label;
        int mode;
        bool edited; // mode 1 edits "Ст3"
        QString typed;
        const char* warning; // empty: accepted
        QString stored;      // the edited or new value
    } cases[] = {
        {"new: empty", 0, false, "   ", "Пустые значения недопустимы!", {}},
        {"new: another value's letters in another case",
         0,
         false,
         " ст3 ",
         "Дубликаты значений недопустимы!",
         {}},
        {"new: a duplicate in Cyrillic capitals", 0, false, "СТ3", "Дубликаты значений недопустимы!", {}},
        {"edit: the item's own value in another case", 1, true, "СТ3", "", "СТ3"},
        {"edit: another value", 1, true, "20", "Дубликаты значений недопустимы!", "СТ3"},
        {"edit: emptied", 1, true, "", "Пустые значения недопустимы!", "СТ3"},
        {"edit: quotes kept, blanks trimmed", 1, true, "  Ст\"3' ", "", "Ст\"3'"},
    };
    for (const auto& k : cases) {
        TCodificationAttributeItem* result = Run(k.mode, k.edited ? c.st3 : nullptr, k.typed);
        const QString warning = QString::fromUtf8(k.warning);
        if (warning.isEmpty()) {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << k.label;
            // The accepted cases are edits, so the editor must hand back the very item it was
            // given and not a new one.
            EXPECT_EQ(result, c.st3) << k.label;
        } else {
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{warning}) << k.label;
            EXPECT_EQ(result, nullptr) << k.label << ": the window stayed open and was cancelled";
        }
        if (k.edited)
            EXPECT_EQ(c.st3->GetItemValue(), k.stored) << k.label;
        // Refused new values must not leave an item behind, and edits must not add one, so the
        // number of values stays the same throughout.
        EXPECT_EQ(c.grade->GetItems().Count(), before.size()) << k.label;
    }
}

TEST_F(AttributeValueEditorTest, NewModeLinksANewValueAndCancelChangesNothing) {
    TCodificationAttributeItem* made = Run(0, nullptr, "  09Г2С ");
    ASSERT_TRUE(made);
    // The link is checked from both ends: the new value knows its attribute, and the attribute
    // lists the value.
    EXPECT_EQ(made->GetAttribute(), c.grade);
    EXPECT_EQ(made->GetItemValue(), "09Г2С");
    EXPECT_TRUE(c.grade->GetItems().Includes(made));

    // Taken after the successful entry, so the new value is part of the state that cancelling has
    // to preserve.
    const QStringList before = Values();
    // Valid text is typed before the cancel button is pressed in both modes, so a null answer
    // comes from cancelling and not from a refused value.
    EXPECT_EQ(Run(0, nullptr, "Новое", true), nullptr);
    EXPECT_EQ(Run(1, c.st3, "Изменено", true), nullptr);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(c.st3->GetItemValue(), "Ст3");
}

} // namespace
