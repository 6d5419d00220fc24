/*
 * Checks the item selector's change notifications, the greyed pictures for disabled buttons, and
 * the dialog that adds favourites. The first two tests work on objects they build themselves. The
 * dialog tests share a fixture that puts a favourites root and one folder into TContent, mirrors
 * them as tree rows, and answers input boxes from a queue filled beforehand.
 */
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextFiles.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/QueuedClientUI.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(ItemSelectorTest, SelectionAndFolderCallbacks) {
    TItemSelector selector;
    QStringList calls;
    selector.SetCallBackOnSelectionChange([&](QObject*, const QString& text) { calls << "sel " + text; });
    selector.SetCallBackOnFolderChange([&](QObject*, const QString& oid) { calls << "folder " + oid; });
    EXPECT_TRUE(selector.RestoreOnLastTabLoc());

    // The text is split at commas, empty parts and repeats are dropped and the rest is sorted,
    // which leaves A and B. The callback still receives the text as it was passed in.
    selector.SetSelections(nullptr, "B,,A,B");
    ASSERT_EQ(selector.SelectionCount(), 2);
    EXPECT_EQ(selector.GetSelections(0), "A");
    EXPECT_EQ(selector.GetSelections(1), "B");
    // Compared as a set of items, not as text, so this call notifies nobody although the string
    // differs from the first.
    selector.SetSelections(nullptr, "A,B"); // the same selection
    selector.SetActiveFolder(nullptr, "F");
    selector.SetActiveFolder(nullptr, "F"); // the active folder again

    // Changes made between BeginUpdate and EndUpdate are dropped, not postponed: afterwards the
    // selection and folder are the old ones and no call was recorded.
    selector.BeginUpdate();
    selector.SetSelections(nullptr, "C");
    selector.SetActiveFolder(nullptr, "G");
    selector.EndUpdate();
    EXPECT_EQ(selector.SelectionCount(), 2);
    EXPECT_EQ(selector.ActiveFolderOID(), "F");
    EXPECT_EQ(calls, (QStringList{"sel B,,A,B", "folder F"}));

    selector.SetTabSelections(4, "TOP", "SEL", true, "PART:X[1]");
    EXPECT_EQ(selector.GetTabSelections(4).InstantizedNodeLoc, "PART:X[1]");
    EXPECT_TRUE(selector.GetTabSelections(4).isInstantized);
    EXPECT_EQ(selector.GetTabSelections(0).TopNodeOID, "");
    EXPECT_EQ(selector.GetTabSelections(5).TopNodeOID, "") << "no such tab";
}

TEST(DisabledImagesTest, GreyLevelsAndTransparentBlack) {
    struct Case {
        QRgb color;
        int level;
    };
    // The levels fit 96 plus a sixth of the channel sum, rounded down: pure red gives 255 / 6 =
    // 42, hence 138, and 10 + 20 + 31 = 61 gives 10, hence 106.
    const Case cases[] = {
        {qRgb(255, 255, 255), 223}, {qRgb(0, 0, 0), 96}, {qRgb(255, 0, 0), 138}, {qRgb(10, 20, 31), 106}};
    for (const Case& c : cases)
        EXPECT_EQ(THaldmarkImageList::GreyLevel(c.color), c.level) << std::hex << c.color;

    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    // Black is the transparent colour. It is recognised before greying, since its grey level of 96
    // would no longer show it.
    picture.setPixel(1, 0, qRgb(0, 0, 0));
    // A picture smaller than the list leaves black, hence transparent, around it.
    const QImage grey = THaldmarkImageList::GreyImage(picture, 3, 2);
    EXPECT_EQ(grey.pixel(0, 0), qRgb(223, 223, 223));
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(grey.pixel(2, 1)), 0);

    THaldmarkImageList list(3, 2);
    list.Add(picture);
    // The disabled list is taken before and after the second Add. The later one must include the
    // new picture, while the one already handed out keeps its single image.
    const THaldmarkImageList first = list.DisabledImages();
    list.Add(picture);
    const THaldmarkImageList second = list.DisabledImages();
    EXPECT_EQ(first.Count(), 1);
    ASSERT_EQ(second.Count(), 2);
    EXPECT_EQ(second.Image(1), grey);
    const QImage disabled = list.Icon(0).pixmap(QSize(3, 2), QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.pixel(0, 0), qRgb(223, 223, 223));
}

// Gives each test a dialog whose tree has the root and one folder, with the folder chosen. The
// home scope takes its path from dir, so dir has to be declared before it.
class AddToFavTest : public ::testing::Test {
protected:
    void SetUp() override {
        TContent::AddNode(nodeid::FavoriteRoot, "Избранное", 0, nodetype::FavoriteFolder, "NULL");
        TContent::AddNode("FAVF", "Крепёж", 0, nodetype::FavoriteFolder, nodeid::FavoriteRoot);
        forms = TGUIForms::Of(session);
        forms->CreateAddToFavForm();
        dialog = forms->AddToFavForm;
        dialog->SetSSS(&session);
        auto* root = new QTreeWidgetItem(dialog->TreeComboBox, QStringList{"Избранное"});
        // Rows carry raw node pointers, so the nodes must be in TContent before the rows are made
        // and stay there while the dialog is used.
        root->setData(0, treerole::Node,
                      QVariant::fromValue<void*>(TContent::GetNodeByOID(nodeid::FavoriteRoot)));
        auto* folder = new QTreeWidgetItem(root, QStringList{"Крепёж"});
        folder->setData(0, treerole::Node, QVariant::fromValue<void*>(TContent::GetNodeByOID("FAVF")));
        dialog->TreeComboBox->setCurrentItem(dialog->FindNodeByOID("FAVF"));
    }
    QTemporaryDir dir;
    DataHomeScope home{dir.path()};
    ContentScope content;
    QueuedClientUI ui;
    TVXSystemState session;
    TGUIForms* forms = nullptr;
    TfrmAddToFav* dialog = nullptr;
};

TEST_F(AddToFavTest, NewFolderIsAFavouritesFolderUnderTheChosenOneAndReachesTheFile) {
    // The answer has to be queued before the click, because the click runs the whole input
    // dialogue before it returns.
    ui.inputAnswers.push_back({true, "Болты"});
    dialog->btnAddFolder->click();
    ASSERT_EQ(ui.inputs.size(), 1);
    // The queue records an input box as fields joined by "|"; those after the first are the
    // prompt, the title and the proposed name.
    const QStringList input = ui.inputs[0].split('|');
    EXPECT_EQ(input[1], "Cоздать папку в папке \"Крепёж\"");
    EXPECT_EQ(input[1].at(0), QChar('C')) << "Latin capital C";
    EXPECT_EQ(input[2], "Создание папки");
    EXPECT_EQ(input[3], "Новая папка");

    QTreeWidgetItem* made = dialog->TreeComboBox->currentItem();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->text(0), "Болты");
    EXPECT_EQ(made->parent(), dialog->FindNodeByOID("FAVF"));
    const auto* node = dynamic_cast<const TFavoriteNode*>(TDMnvTrees::NodeOf(made));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->NodeType(), nodetype::FavoriteFolder);
    EXPECT_EQ(node->ParentOID(), "FAVF");
    EXPECT_EQ(node->Location(), "folder");
    EXPECT_EQ(node->SImage(), 1);
    EXPECT_EQ(TContent::GetNodeByOID(node->OID()), node);

    ASSERT_TRUE(TContent::SaveFavorite());
    const QString file = DecodeTextBytes(readAll(TContent::FavoriteFileName()));
    // In the saved file character 1 separates the fields, here the name from the location.
    EXPECT_TRUE(file.contains("Болты" + QString(QChar(1)) + "folder")) << file.toStdString();

    // Cancelling the name makes nothing.
    ui.inputAnswers.push_back({false, ""});
    dialog->btnAddFolder->click();
    EXPECT_EQ(dialog->TreeComboBox->currentItem(), made);
}

TEST_F(AddToFavTest, CancelAnswersMinusOne) {
    // exec blocks, so the click is registered beforehand and runs while the dialog is open. Cancel
    // yields -1, which differs from QDialog::Rejected, whose value is 0.
    whenModal([](QDialog* d) { static_cast<TfrmAddToFav*>(d)->btnCancel->click(); });
    EXPECT_EQ(dialog->exec(), -1);
    whenModal([](QDialog* d) { static_cast<TfrmAddToFav*>(d)->btnAdd->click(); });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    // Freeing clears the pointer held by forms but not the fixture's own copy, so dialog must not
    // be used after this.
    forms->FreeAddToFavForm();
    EXPECT_EQ(forms->AddToFavForm, nullptr);
}

} // namespace
