/*
 * Fills the classification editor from a small content tree, changes its check boxes or presses
 * its buttons, and checks the rows, the description, the ban calls sent to the session and the
 * stored window size. The fixture builds the tree and the bans through static calls, so both must
 * stand before Fill, and rows can be looked up only after it. The dialog is never run modally: its
 * buttons are clicked directly and the outcome is read afterwards.
 */
#include "nuvrelclient/ui/trees/ClassificationEditor.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ids = nvserver::dispid;

namespace {

// Two parts folders (F: three classes, one banned; FB banned as a whole with one class) and a design
// element folder.
class ClassificationEditorTest : public ContentTest {
protected:
    // The stored form settings are deleted so that a window size saved by an earlier test cannot
    // reach this one. Parents are added before the children that name them.
    void SetUp() override {
        ContentTest::SetUp();
        platform::Registry::root(platform::RegistryRoot::CurrentUser).deleteKey(GUIFormsRegKey);
        TContent::AddNode("rxFMPack", "Хранилище", 0, 2, "NULL");
        TContent::AddNode(nodeid::KTERoot, "КЭ", 0, 4, "rxFMPack");
        TContent::AddNode("F", "Папка", 0, 2, "rxFMPack");
        part("C1", 1, "F", "m", "-");
        part("C2", 1, "F", "-", "m");
        part("C3", 1, "F", "m", "m");
        TContent::AddNode("FB", "Запрещённая", 0, 2, "rxFMPack");
        part("CB", 1, "FB", "m", "m");
        TContent::AddNode("K", "Фаски", 0, 4, nodeid::KTERoot);
        part("KC", 3, "K", "m", "m");
        // The ban is set on FB and not on CB below it, yet CB's row is expected unchecked too.
        TBanner::BanData("C3").SetBanned(true);
        TBanner::BanData("FB").SetBanned(true);
    }
    // The cast is unchecked, so type must be one for which AddNode makes a TAbstractPartNode; the
    // callers pass 1 and 3. A code of "-" counts as no method for that view: C1 has "m" and "-",
    // and is described as having 2D but no 3D.
    static void part(const QString& id, int type, const QString& parent, const QString& code2D,
                     const QString& code3D) {
        auto* node = static_cast<TAbstractPartNode*>(TContent::AddNode(id, id, 0, type, parent));
        node->SetMethodCode2D(code2D);
        node->SetMethodCode3D(code3D);
    }
    // The first row with exactly this text at any depth, null before Fill. Parts are found by id,
    // since part() makes the id their name as well.
    QTreeWidgetItem* row(const QString& name) {
        const auto found = dialog.Tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Bans are listed before unbans, whatever order they were sent in, so a test that compares the
    // list sorts it.
    QStringList banCalls() {
        QStringList out;
        for (const QVariantList& c : callsOf(ids::BanClass))
            out << "ban " + c.value(0).toString();
        for (const QVariantList& c : callsOf(ids::UnBanClass))
            out << "unban " + c.value(0).toString();
        return out;
    }
    TfrmEditClassification dialog;
};

TEST_F(ClassificationEditorTest, FillChecksTopRowsAndUnchecksTheBanned) {
    dialog.Fill(session);
    struct Case {
        const char* row;
        Qt::CheckState state;
    };
    // Папка is partial because C1 and C2 are allowed while C3 is banned; Фаски is checked because
    // its one class is.
    const Case cases[] = {{"Папка", Qt::PartiallyChecked},
                          {"C1", Qt::Checked},
                          {"C3", Qt::Unchecked},
                          {"Запрещённая", Qt::Unchecked},
                          {"CB", Qt::Unchecked},
                          {"Фаски", Qt::Checked},
                          {"KC", Qt::Checked}};
    for (const Case& c : cases) {
        QTreeWidgetItem* item = row(c.row);
        ASSERT_TRUE(item) << c.row;
        EXPECT_EQ(item->checkState(0), c.state) << c.row;
    }
    EXPECT_TRUE(dialog.Tree->isColumnHidden(1));
}

TEST_F(ClassificationEditorTest, DescriptionByNodeKind) {
    dialog.Fill(session);
    struct Case {
        const char* row;
        QStringList lines;
    };
    // In 2/3 the first number counts the classes of Папка that are not banned, C1 and C2.
    const Case cases[] = {
        {"Папка", {"Элемент: Nuvrel - Папка", "Описание: -", "Содержит элементов: 2/3"}},
        {"C1",
         {"Элемент: Nuvrel - C1", "Описание: -", "Имеет 2D-представление: Да",
          "Имеет 3D-представление: Нет"}},
        {"C2",
         {"Элемент: Nuvrel - C2", "Описание: -", "Имеет 2D-представление: Нет",
          "Имеет 3D-представление: Да"}},
        {"KC",
         {"Элемент: Конструктивные элементы - KC", "Описание: -", "Имеет 2D-представление: Да",
          "Имеет 3D-представление: Да"}},
    };
    for (const Case& c : cases) {
        dialog.Tree->setCurrentItem(row(c.row));
        EXPECT_EQ(dialog.lbInfo->text(), c.lines.join("\r\n")) << c.row;
    }
}

// The state at OK counts against the state after Fill: C2 goes from checked to unchecked and gives
// one ban, C1 ends where it began and gives none.
TEST_F(ClassificationEditorTest, OkSendsOnlyRealChanges) {
    dialog.Fill(session);
    row("C1")->setCheckState(0, Qt::Unchecked); // then back: no change
    row("C1")->setCheckState(0, Qt::Checked);
    row("C2")->setCheckState(0, Qt::Unchecked);
    row("C3")->setCheckState(0, Qt::Checked);
    row("CB")->setCheckState(0, Qt::Checked); // its folder stays banned
    row("KC")->setCheckState(0, Qt::Unchecked);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList calls = banCalls();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"ban C2", "ban KC", "unban C3", "unban CB"}));
    EXPECT_TRUE(TBanner::BanData("FB").Banned());
}

TEST_F(ClassificationEditorTest, CancelSendsNothingAndTheSizeIsKept) {
    dialog.Fill(session);
    row("C1")->setCheckState(0, Qt::Unchecked);
    row("Папка")->setCheckState(0, Qt::Checked);
    dialog.resize(420, 333);
    dialog.btnCancel->click();
    // Cancel drops the check changes but still stores the size.
    EXPECT_TRUE(banCalls().isEmpty());
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    EXPECT_EQ(key.readInteger("OPWIDTH"), 420);
    EXPECT_EQ(key.readInteger("OPHEIGHT"), 333);

    TfrmEditClassification again;
    again.Fill(session);
    EXPECT_EQ(again.size(), QSize(420, 333));
}

TEST_F(ClassificationEditorTest, PictureTimerLoadsTheVisibleNodes) {
    dialog.Fill(session);
    dialog.show();
    for (const char* id : {"F", "FB", "K"})
        EXPECT_FALSE(TContent::GetNodeByOID(id)->HasLoadedImage()) << id;
    // Neither Fill nor show has loaded a picture so far; calling the handler directly spares the
    // test the wait for a tick.
    dialog.ImageUpdateTimerTimer();
    for (const char* id : {"F", "FB", "K"})
        EXPECT_TRUE(TContent::GetNodeByOID(id)->HasLoadedImage()) << id;
    EXPECT_TRUE(dialog.ImageUpdateTimer->isActive());
    dialog.reject();
}

} // namespace
