/*
 * Exercises the selection window's commands, from the plain functions that decide what is enabled
 * or how an export is named up to whole commands run on a window with a fixture server. The window
 * tests load a small catalogue, choose a row or location, queue answers for the message, input and
 * file boxes, and then run a command. Results are read from the tree, the nodes, the recorded
 * questions, the server calls and the files written. Further fixtures build on this one for
 * exporting and for the batch self-test.
 */
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/MainFormSelfTest.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/ui/MainFormTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(MainFormCommands, EnablingBySelection) {
    using S = mainform::CommandStates;
    // Takes pointers to members, so a row of the table names just the commands that are on. The
    // whole structure is compared, so a command wrongly switched on fails the case as well as a
    // missing one.
    auto states = [](std::initializer_list<bool S::*> on) {
        S s;
        s.nodeBound = true;
        for (bool S::*m : on)
            s.*m = true;
        return s;
    };
    struct Case {
        const char* what;
        int count;
        int type;
        bool root;
        bool canChangeFXC;
        bool perlax;
        S expected;
    };
    // The pairs of similar rows isolate one input each. Without the right to change sets, editing
    // stays while renaming and deleting go; the root flag takes renaming and deleting from a
    // favourites folder; a second selected item turns off the popup and button entries for adding
    // a favourite.
    const Case cases[] = {
        {"nothing selected", 0, 1, false, true, true, S{}},
        {"a part class", 1, 1, false, true, true,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton, &S::perlax, &S::limits})},
        {"a part class without the outside system", 1, 1, false, true, false,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton, &S::limits})},
        {"two design elements", 2, 3, false, true, true, states({&S::addToFavMenu, &S::perlax})},
        {"a set folder", 1, 6, false, true, true,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton, &S::createFXC, &S::refreshFXC})},
        {"a set", 1, 5, false, true, true,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton, &S::editFXC, &S::renameFXC,
                 &S::deleteFXC})},
        {"a set without the right to change sets", 1, 5, false, false, true,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton, &S::editFXC})},
        {"a further set folder", 1, 8, false, true, true,
         states({&S::addToFavPopup, &S::addToFavMenu, &S::addToFavButton})},
        {"a favourite", 1, 11, false, true, true,
         states({&S::addToFavPopup, &S::favGoto, &S::favRename, &S::favDelete})},
        {"a favourites folder", 1, 12, false, true, true,
         states({&S::addToFavPopup, &S::favAddFolder, &S::favRename, &S::favDelete})},
        {"the favourites root", 1, 12, true, true, true, states({&S::addToFavPopup, &S::favAddFolder})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainform::EnabledCommands(c.count, c.type, c.root, c.canChangeFXC, c.perlax), c.expected)
            << c.what;
}

TEST(MainFormExport, TargetNameAndFormat) {
    const QString solid = mainform::ExportFilterText(true, false);
    const QString drawing = mainform::ExportFilterText(false, false);
    EXPECT_TRUE(mainform::ExportFilterText(true, true).endsWith("|*.a3d"));
    EXPECT_TRUE(solid.endsWith("|*.m3d"));
    // The filter text itself separates descriptions and patterns with "|", while Qt's file chooser
    // wants the pattern in brackets and ";;" between entries.
    EXPECT_EQ(mainform::FileChooserFilter(drawing),
              QStringLiteral("AutoCAD DXF (*.dxf);;BMP (*.bmp);;JPEG (*.jpg);;Teskar-Фрагменты (*.frw)"));
    struct Case {
        const char* chosen;
        // A reference to solid or drawing above, both of which outlive the table.
        const QString& filters;
        int index;
        const char* target;
        const char* format;
    };
    // The index counts filters from 1. The extension of the chosen filter is appended unless the
    // path already ends with exactly that text, so "part.wrl" with the STEP filter becomes
    // "part.wrl.step" instead of having its ending replaced.
    const Case cases[] = {
        {"/d/part.STEP", solid, 1, "/d/part.STEP.step", "STEP"}, // the comparison counts letter case
        {"/d/part.step", solid, 1, "/d/part.step", "STEP"},
        {"/d/part", solid, 2, "/d/part.wrl", "WRL"},
        {"/d/part.wrl", solid, 1, "/d/part.wrl.step", "STEP"},
        {"/d/part.x_t", solid, 4, "/d/part.x_t", "XT"},
        {"/d/part", solid, 7, "/d/part.m3d", "M3D"},
        {"/d/part", drawing, 3, "/d/part.jpg", "JPG"}, // the first row with the extension
        {"/d/part", drawing, 4, "/d/part.frw", "FRW"},
    };
    for (const Case& c : cases) {
        const QString target = mainform::ExportTargetFile(c.chosen, c.filters, c.index);
        EXPECT_EQ(target, QString::fromUtf8(c.target)) << c.chosen << ' ' << c.index;
        // The format is derived from the finished name, so this also checks that name and format
        // agree. QFileInfo::suffix gives what follows the last dot: "part.STEP.step" yields
        // "step".
        EXPECT_EQ(mainform::FileFormatOfExtension('.' + QFileInfo(target).suffix()), c.format) << c.target;
    }
    // The lookup counts letter case as well, and an extension it does not know gives an empty
    // format.
    EXPECT_EQ(mainform::FileFormatOfExtension(".STEP"), "");
    EXPECT_EQ(mainform::FileFormatOfExtension(""), "");
}

// Lays out a small vault with a single part and an assembly that has a companion file and a
// subfolder, one file beside the vault, and an empty output folder.
class MainFormExportCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        vault = dir.filePath("vault");
        write("vault/methods/part.step", "step");
        write("vault/methods/asm/Frame.a3d", "assembly");
        write("vault/methods/asm/Frame.a3d.dat", "companion");
        write("vault/methods/asm/sub/Leg.m3d", "leg");
        write("outside/stolen.step", "secret");
        QDir().mkpath(dir.filePath("out"));
    }
    // Creates the parent folders as needed, so tests can name any path below dir. A failed ASSERT
    // here leaves just this helper; the test itself goes on.
    void write(const QString& relative, const QByteArray& text) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Runs one copy with a fixed reply to the question about a folder that is not empty. The count
    // of questions starts anew with each call. The result is the error text, which is empty both
    // on success and when the user declines, so cancelled has to be read to tell these apart.
    QString copy(const QString& method, const QString& target, bool answer, bool& cancelled) {
        asked = 0;
        return mainform::CopyExportedMethod(
            dir.filePath(method), dir.filePath(target), vault,
            [&] {
                ++asked;
                return answer;
            },
            cancelled);
    }
    QTemporaryDir dir;
    QString vault;
    int asked = 0;
};

TEST_F(MainFormExportCopy, APartIsCopiedOverTheTarget) {
    write("out/part.step", "old");
    // Starts as true so that the check below proves the function writes the flag itself and does
    // not leave the caller's value standing.
    bool cancelled = true;
    EXPECT_EQ(copy("vault/methods/part.step", "out/part.step", true, cancelled), "");
    EXPECT_FALSE(cancelled);
    // A single part replaces an existing target without a question, even though the output folder
    // already holds a file.
    EXPECT_EQ(asked, 0);
    QFile f(dir.filePath("out/part.step"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "step");
}

TEST_F(MainFormExportCopy, AnAssemblyIntoAnEmptyFolderAsksNothing) {
    bool cancelled = true;
    // The prepared reply is No, so a question would have stopped the copy. The assembly file takes
    // the new name, and its extension is recognised in capitals too.
    EXPECT_EQ(copy("vault/methods/asm/Frame.a3d", "out/Рама.A3D", false, cancelled), "");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("out/Рама.A3D")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out/Frame.a3d")));
    // The companion file named after the assembly stays behind, while the rest of the folder goes
    // along with its subfolders intact.
    EXPECT_FALSE(QFile::exists(dir.filePath("out/Frame.a3d.dat")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/sub/Leg.m3d")));
}

TEST_F(MainFormExportCopy, AnAssemblyIntoAFullFolderAsks) {
    // An unrelated file is enough to make the folder count as full; the target itself need not
    // exist.
    write("out/other.txt", "x");
    bool cancelled = false;
    EXPECT_EQ(copy("vault/methods/asm/Frame.a3d", "out/frame.a3d", false, cancelled), "");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFile::exists(dir.filePath("out/frame.a3d")));
    // The same call with Yes. The counter reads 1 again because the helper reset it, and cancelled
    // must go back to false although the previous call set it.
    EXPECT_EQ(copy("vault/methods/asm/Frame.a3d", "out/frame.a3d", true, cancelled), "");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(QFile::exists(dir.filePath("out/frame.a3d")));
}

TEST_F(MainFormExportCopy, WhatLiesOutsideTheVaultOrDoesNotCopyIsReported) {
    bool cancelled = false;
    // The reply is Yes here and in the calls below, so a failure cannot come from a declined
    // question.
    const QString outside = copy("outside/stolen.step", "out/x.step", true, cancelled);
    EXPECT_TRUE(outside.contains("вне хранилища")) << outside.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out/x.step")));
    // A climbing path is resolved before the check.
    EXPECT_FALSE(copy("vault/../outside/stolen.step", "out/x.step", true, cancelled).isEmpty());
    EXPECT_FALSE(copy("vault/methods/missing.step", "out/x.step", true, cancelled).isEmpty());
    // The target's folder does not exist: the copy fails and says so.
    const QString failed = copy("vault/methods/part.step", "out/none/x.step", true, cancelled);
    EXPECT_FALSE(failed.isEmpty());
    // An error is not a cancellation: the text reports it and the flag stays false.
    EXPECT_FALSE(cancelled);
}

// The selection window on the fixture server with a few classes of its catalogue.
class MainFormCommandsTest : public MainFormTest {
protected:
    // Prepares the catalogue and then the window. The nodes and the favourites are loaded before
    // firstSelection, so that the trees have something to show. The document id decides which kind
    // of model the commands work for, such as "2D" or "3DSolid".
    void open(const char* documentId) {
        session.SetDocContext(documentId, "3");
        TContent::AddNode("MF_PARTS", "Крепёж", 0, nodetype::PartFolder, nodeid::Root);
        int index = 100;
        for (const char* id : {"C_FXBOLT7798", "C_EXPORTPART", "C_EXPORTASM", "C_SELFTEST"}) {
            // The cast is unchecked and relies on AddNode creating a part node for the PartClass
            // type.
            auto* n = static_cast<TAbstractPartNode*>(
                TContent::AddNode(id, id, ++index, nodetype::PartClass, "MF_PARTS"));
            n->SetPartType(TPartType(1));
            n->SetMethodCode2D("M2D");
            // Dropping the two characters "C_" gives each class a 3D method code of its own:
            // "C_SELFTEST" gets "M3D_SELFTEST".
            n->SetMethodCode3D(QStringLiteral("M3D_") + QString::fromLatin1(id).mid(2));
        }
        TContent::LoadFavorite();
        firstSelection();
    }
    // Searches the whole tree and returns the first row whose node has this id, or null if there
    // is none. Rows without a node are skipped. Look a row up again after a command that rebuilds
    // the tree, since the old item may be gone.
    QTreeWidgetItem* row(const QString& oid) const {
        for (QTreeWidgetItemIterator it(window->TreeWidget()); *it; ++it)
            if (const TAbstractNode* n = TDMnvTrees::NodeOf(*it); n && n->OID() == oid)
                return *it;
        return nullptr;
    }
    // A missing row fails the test but ends just this helper, so the caller continues with the
    // earlier selection.
    void selectRow(const QString& oid) {
        QTreeWidgetItem* item = row(oid);
        ASSERT_NE(item, nullptr) << oid.toStdString();
        TDMnvTrees::SelectTreeNode(item, window->TreeWidget());
    }
    // An unknown command name is reported as a failure of its own, so a misspelt name cannot pass
    // as a disabled command.
    bool enabled(const char* command) const {
        QAction* a = window->CommandAction(QString::fromLatin1(command));
        EXPECT_NE(a, nullptr) << command;
        return a && a->isEnabled();
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& m : ui.messages)
            out << m.Message;
        return out;
    }
    // Collects favourites of one type in stored order, leaving out those marked as deleted. For
    // folders the list includes the favourites root.
    QList<TFavoriteNode*> favorites(int type) const {
        QList<TFavoriteNode*> out;
        for (int i = 0; i < TContent::FavInstances().Count(); ++i)
            if (TFavoriteNode* f = TContent::FavInstances().GetNode(i);
                f->NodeType() == type && !f->Deleted())
                out << f;
        return out;
    }
};

TEST_F(MainFormCommandsTest, EveryCommandHasItsShortcut) {
    const struct {
        const char* name;
        const char* keys;
    } cases[] = {{"mExport", "Ctrl+E"},
                 {"mPerlax", "Ctrl+T"},
                 {"mAddToFav", "Ctrl+D"},
                 {"mExtraProp", "Ctrl+P"},
                 {"mShowClassificationEditForm", "Ctrl+Alt+C"},
                 {"mShowLimitsListEditForm", "Ctrl+Alt+R"},
                 {"mHelpContent", "F1"}};
    for (const auto& c : cases) {
        QAction* a = window->CommandAction(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        // Comparing key sequences, not strings, checks the keys that Qt actually parsed.
        EXPECT_EQ(a->shortcut(), QKeySequence(c.keys)) << c.name;
    }
    EXPECT_FALSE(window->CommandAction("mDocID2D")->isVisible());
    // The show-banned check follows the session from the start.
    session.SetbShowBanned(true);
    window->initForm(session);
    EXPECT_TRUE(window->CommandAction("mShowBanned")->isChecked());
    EXPECT_TRUE(window->CommandAction("mShowBanned")->isCheckable());
}

TEST_F(MainFormCommandsTest, FavouritesFolderRenameAndDeleteButNeverTheRoot) {
    open("2D");
    // Tab 4 holds the favourites tree; the rows looked up below exist there.
    window->SetTcCurrentTree(4);
    selectRow(nodeid::FavoriteRoot);
    EXPECT_FALSE(enabled("tbFavRename"));
    EXPECT_FALSE(enabled("PM_FavDelete"));
    EXPECT_TRUE(enabled("tbFavAddFolder"));
    EXPECT_FALSE(enabled("tbAddToFav"));
    TAbstractNode* root = TContent::GetNodeByOID(nodeid::FavoriteRoot);
    // Renaming takes the node as an argument while deleting works on the selected row, so the
    // refusal has to hold on both routes. No answers are queued, and the empty lists show that
    // neither got as far as a question.
    window->RenameFavNode(root); // refused without asking
    window->DeleteFavNode();
    EXPECT_TRUE(ui.inputs.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());

    ui.inputAnswers.push_back({true, "Болты"});
    window->AddFavFolder();
    ASSERT_EQ(ui.inputs.size(), 1);
    EXPECT_TRUE(ui.inputs[0].contains(QStringLiteral("Cоздать папку в папке \"")));
    EXPECT_TRUE(ui.inputs[0].endsWith(QStringLiteral("|Создание папки|Новая папка")))
        << ui.inputs[0].toStdString();
    const QList<TFavoriteNode*> folders = favorites(nodetype::FavoriteFolder);
    // The root comes first and the new folder second, which is why index 1 is the one examined
    // below.
    ASSERT_EQ(folders.size(), 2);
    TFavoriteNode* folder = folders[1];
    EXPECT_EQ(folder->InternalName(), "Болты");
    EXPECT_EQ(folder->ParentOID(), nodeid::FavoriteRoot);
    EXPECT_EQ(folder->Location(), "folder");
    EXPECT_EQ(folder->IndexID(), -1);
    ASSERT_NE(row(folder->OID()), nullptr);

    selectRow(folder->OID());
    EXPECT_TRUE(enabled("tbFavRename"));
    EXPECT_TRUE(enabled("tbFavDelete"));
    ui.inputAnswers.push_back({true, "Винты"});
    window->RenameFavNode(folder);
    EXPECT_EQ(folder->InternalName(), "Винты");
    // A rename has to reach both the node and the row already on screen.
    EXPECT_EQ(row(folder->OID())->text(0), "Винты");

    // First No, then Yes to the same question. The recorded messages are compared between the two,
    // because they add up over the test.
    ui.messageAnswers.push_back(mrNo);
    window->DeleteFavNode();
    EXPECT_EQ(messages(), QStringList{"Удалить Винты?"});
    EXPECT_FALSE(folder->Deleted());
    ui.messageAnswers.push_back(mrYes);
    window->DeleteFavNode();
    // Deleting marks the node and removes its row, but the object stays alive, so the pointer can
    // still be read here.
    EXPECT_TRUE(folder->Deleted());
    EXPECT_EQ(row(folder->OID()), nullptr);
}

TEST_F(MainFormCommandsTest, AFavouriteOfTheChosenSizesOrOfATreeNode) {
    open("2D");
    // Going to a location with empty brackets loads the class with a set of sizes already chosen.
    // The holder of those sizes then supplies both the proposed name and the location of the
    // favourite.
    ASSERT_TRUE(window->GoToLocation("PART:C_FXBOLT7798[]", false));
    auto* part = dynamic_cast<TAbstractPartNode*>(window->InstantizedNode());
    ASSERT_TRUE(part && part->InstanceHolder());
    const QString favLocation = part->InstanceHolder()->FavLocation();
    ASSERT_TRUE(favLocation.startsWith("FAVLOC:C_FXBOLT7798[")) << favLocation.toStdString();
    QString proposed;
    // The handler runs inside AddToFavorite while the dialog is open, so the proposed name has to
    // be copied out before the dialog goes away.
    whenModal([&](QDialog* d) {
        auto* dialog = static_cast<TfrmAddToFav*>(d);
        proposed = dialog->EditName->text();
        EXPECT_EQ(dialog->TreeComboBox->currentItem()->text(0), "Избранное");
        dialog->EditName->setText("Мой болт");
        dialog->done(QDialog::Accepted);
    });
    window->AddToFavorite();
    EXPECT_EQ(proposed, part->InstanceHolder()->Designation());
    QList<TFavoriteNode*> added = favorites(nodetype::Favorite);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]->InternalName(), "Мой болт");
    EXPECT_EQ(added[0]->ParentOID(), nodeid::FavoriteRoot);
    EXPECT_EQ(added[0]->FavNodeType(), nodetype::PartClass);
    // Character 1 separates fields in the favourites file, so inside a stored location it is
    // replaced by character 2; otherwise the location would break apart into several fields.
    EXPECT_EQ(added[0]->Location(), QString(favLocation).replace(QChar(1), QChar(2)));

    // A placement command: the tree's node, not its sizes.
    window->SetCommand(0x300);
    whenModal([](QDialog* d) { d->done(QDialog::Accepted); });
    window->AddToFavorite();
    added = favorites(nodetype::Favorite);
    ASSERT_EQ(added.size(), 2);
    // The empty brackets show that no sizes were stored this time, although the same part is still
    // loaded with its sizes.
    EXPECT_EQ(added[1]->Location(), "PART:C_FXBOLT7798[]");

    // Cancelled: nothing added.
    whenModal([](QDialog* d) { d->done(QDialog::Rejected); });
    window->AddToFavorite();
    EXPECT_EQ(favorites(nodetype::Favorite).size(), 2);
    // The command frees its dialog on each run, whether it was accepted or cancelled.
    EXPECT_EQ(forms->AddToFavForm, nullptr);
}

TEST_F(MainFormCommandsTest, UsageSettingsAskFirst) {
    open("2D");
    // After No the server must not have been called at all; after Yes there is exactly one call.
    ui.messageAnswers.push_back(mrNo);
    window->ClearUsageSettings();
    EXPECT_EQ(messages(), QStringList{"Удалить настройки применяемости и ограничительные перечни?"});
    EXPECT_TRUE(callsOf(nvserver::dispid::ClearUsage).isEmpty());
    ui.messageAnswers.push_back(mrYes);
    window->ClearUsageSettings();
    EXPECT_EQ(callsOf(nvserver::dispid::ClearUsage).size(), 1);

    QAction* banned = window->CommandAction("mShowBanned");
    // Emptied so that the counts below cover the show-banned question alone.
    ui.messages.clear();
    ui.messageAnswers.push_back(mrNo);
    // Triggering a checkable action flips its check before the handler runs, so after No the
    // command has to take the check back as well as leave the session unchanged.
    banned->trigger();
    EXPECT_FALSE(banned->isChecked());
    EXPECT_FALSE(session.bShowBanned());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message,
              QStringLiteral("Будут показаны изделия, которые не разрешены к применению.\n\rПродолжить?"));
    ui.messageAnswers.push_back(mrYes);
    banned->trigger();
    EXPECT_TRUE(banned->isChecked());
    EXPECT_TRUE(session.bShowBanned());
    banned->trigger(); // unchecking asks nothing
    EXPECT_FALSE(session.bShowBanned());
    // Three triggers made two questions, as switching the display off is not confirmed.
    EXPECT_EQ(ui.messages.size(), 2);
}

TEST_F(MainFormCommandsTest, TheUsageDialogsRunModallyAndGoAway) {
    open("2D");
    selectRow("C_FXBOLT7798");
    // Runs the dialog once for each outcome. The flag proves that a dialog really appeared, since
    // a command that returned early would otherwise pass unnoticed.
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        bool shown = false;
        whenModal([&](QDialog* d) {
            shown = true;
            d->done(answer);
        });
        window->StartClassificationEdit();
        EXPECT_TRUE(shown) << answer;
        // The tree is there after a refresh too.
        EXPECT_NE(row("C_FXBOLT7798"), nullptr) << answer;
    }
    // Selected anew, because the accepted dialog above may have refreshed the tree, and the limits
    // dialog works from the selection.
    selectRow("C_FXBOLT7798");
    bool shown = false;
    whenModal([&](QDialog* d) {
        shown = true;
        d->done(QDialog::Rejected);
    });
    window->CreateLimitsListEditForm();
    EXPECT_TRUE(shown);
    EXPECT_EQ(forms->MultiUsageAddForm, nullptr);
    EXPECT_NE(window->InstantizedNode(), nullptr); // loaded for the dialog
}

TEST_F(MainFormCommandsTest, AnUnknownDocumentDesignationIsSaid) {
    open("2D");
    // Without a document designation from the server the class name stands for it; a class without
    // either has none.
    TContent::AddNode("C_NONAME", "", 200, nodetype::PartClass, "MF_PARTS");
    // The node was added after the window filled its tree, so without this rebuild it would have
    // no row to select.
    window->UpdateCurrentTree();
    selectRow("C_NONAME");
    ui.messageAnswers.push_back(mrOk);
    window->ShowInPerlax();
    EXPECT_EQ(messages(), QStringList{"Обозначение документа не известно."});
}

class MainFormExportTest : public MainFormCommandsTest {
protected:
    // Opens a solid model document and loads the sizes of the part. The list of file choosers is
    // emptied so that the first entry afterwards belongs to the export itself.
    void choose(const char* location) {
        open("3DSolid");
        ASSERT_TRUE(window->GoToLocation(location, false));
        ASSERT_NE(window->InstantizedNode(), nullptr);
        ui.files.clear();
    }
    QTemporaryDir out;
};

TEST_F(MainFormExportTest, ThePartGoesOutInTheChosenFiltersExtension) {
    choose("PART:C_EXPORTPART[]");
    // A file answer is the path and the chosen filter joined by "|". The filter decides the
    // format, and as ".STEP" does not match ".step" in letter case, the file receives a second
    // extension.
    ui.fileAnswers.push_back(out.filePath("part.STEP") + "|STEP AP203 (*.step)");
    window->ExportToAnyFormat();
    ASSERT_EQ(ui.files.size(), 1);
    // The chooser is offered a name made for the part, and the STEP filter comes first in the
    // list.
    EXPECT_TRUE(ui.files[0].contains("|Шайба 10_ГОСТ 11371-78|STEP AP203 (*.step);;"))
        << ui.files[0].toStdString();
    EXPECT_TRUE(ui.files[0].endsWith("(*.m3d)"));
    EXPECT_TRUE(ui.messages.isEmpty()) << messages().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(out.filePath("part.STEP.step")));
    EXPECT_FALSE(QFile::exists(out.filePath("part.STEP")));
}

TEST_F(MainFormExportTest, AnAssemblyGoesOutWithItsFolder) {
    choose("PART:C_EXPORTASM[]");
    ui.fileAnswers.push_back(out.filePath("Рама.a3d") + "|Teskar-Сборки (*.a3d)");
    window->ExportToAnyFormat();
    EXPECT_TRUE(ui.messages.isEmpty()) << messages().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(out.filePath("Рама.a3d")));
    // The other files of the assembly's folder land beside the renamed main file, without the
    // companion file.
    EXPECT_TRUE(QFile::exists(out.filePath("Leg.m3d")));
    EXPECT_FALSE(QFile::exists(out.filePath("Frame.a3d.dat")));
    // Again into the folder that now holds files: the question, answered No.
    ui.messageAnswers.push_back(mrNo);
    ui.fileAnswers.push_back(out.filePath("Рама2.a3d") + "|Teskar-Сборки (*.a3d)");
    window->ExportToAnyFormat();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].Message.startsWith(QStringLiteral("Указанная папка не пуста.")));
    // The question comes before anything is written, so after No there is no trace of the new
    // name.
    EXPECT_FALSE(QFile::exists(out.filePath("Рама2.a3d")));
}

TEST_F(MainFormExportTest, AMethodOutsideTheVaultIsRefused) {
    choose("PART:C_EXPORTPART[]");
    QTemporaryDir otherVault;
    // The server now names a different folder as the vault, so the method file it delivers lies
    // outside and the copy must be refused.
    server.setResult(nvserver::dispid::VaultPath, otherVault.path());
    ui.fileAnswers.push_back(out.filePath("part.step") + "|STEP AP203 (*.step)");
    ui.messageAnswers.push_back(mrOk);
    window->ExportToAnyFormat();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].Message.startsWith(
        QStringLiteral("Произошла ошибка при экспорте модели.\n\rЭкспорт отменен.\n\r")));
    // The refusal appears as a warning to the user and also leaves an entry in the log under
    // FATAL.
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_FALSE(QFile::exists(out.filePath("part.step")));
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("ERROR IN EXPORT2:"));
}

TEST(MainFormSelfTest, RowsCombinationsAndLocationLines) {
    struct Case {
        int rows, start, step;
        QList<int> hidden, tested;
    };
    // Rows count from 0 here, while the test page counts from 1. Of 10 rows, a start at 4 with
    // step 2 gives 4, 6 and 8; the next would be 10, which is past the end.
    const Case cases[] = {
        {10, 4, 2, {}, {4, 6, 8}}, // start row 5, step 2: rows 5, 7, 9
        {10, 4, 2, {6}, {4, 8}},   // a hidden row is passed over in the same step
        {3, 0, 0, {}, {0, 1, 2}},  // no step is step 1
        {3, 5, 1, {}, {}},         // a start past the end tests nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(selftest::TestedRows(c.rows, c.start, c.step, [&](int r) { return c.hidden.contains(r); }),
                  c.tested)
            << c.rows << ' ' << c.start << ' ' << c.step;

    QList<int> rows = {0, 0};
    // NextCombination moves on from the current state, so the first combination has to be recorded
    // before the loop. The last position turns fastest, and after 2 × 3 = 6 combinations the
    // function returns false.
    QList<QList<int>> seen = {rows};
    while (selftest::NextCombination(rows, {2, 3}))
        seen << rows;
    EXPECT_EQ(seen, (QList<QList<int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(selftest::CombinationCount({2, 3}, 100), 6);
    // One table without rows leaves no combination at all.
    EXPECT_EQ(selftest::CombinationCount({2, 0}, 100), 0);
    // The product would be a thousand million; the second argument caps the count.
    EXPECT_EQ(selftest::CombinationCount({1000, 1000, 1000}, 5000), 5000);

    const QString ok = QStringLiteral("Восстановление на деталь ...ОК");
    EXPECT_EQ(selftest::LocationCheckLine(ok, true), ok);
    // A failed check swaps the closing word of the line and keeps the rest.
    EXPECT_EQ(selftest::LocationCheckLine(ok, false), QStringLiteral("Восстановление на деталь ...FAILED"));
}

TEST(MainFormSelfTest, TheCheckColumnGoesDownAndUp) {
    QTreeWidget tree;
    tree.setColumnCount(2);
    // The items belong to the tree through their parents and are deleted with it. Column 1 holds
    // the check as text: "True", "False", or "Gray" when the children differ.
    auto* root = new QTreeWidgetItem(&tree, {"root", "False"});
    auto* a = new QTreeWidgetItem(root, {"a", "False"});
    auto* b = new QTreeWidgetItem(root, {"b", "False"});
    auto* b1 = new QTreeWidgetItem(b, {"b1", "False"});
    auto* b2 = new QTreeWidgetItem(b, {"b2", "False"});
    auto* unread = new QTreeWidgetItem(root, {"c", "False"});
    auto* placeholder = new QTreeWidgetItem(unread, {"_Данные_не_доступны_", "False"});
    // Setting one leaf works upwards: b has one child of two checked, so it and the root turn
    // grey.
    selftest::SetTestCheck(b1, true);
    EXPECT_EQ(b->text(1), "Gray");
    EXPECT_EQ(root->text(1), "Gray");
    // With both children checked b becomes "True", but the root stays grey because a and c are
    // still off.
    selftest::SetTestCheck(b2, true);
    EXPECT_EQ(b->text(1), "True");
    EXPECT_EQ(root->text(1), "Gray");
    selftest::SetTestCheck(root, true);
    for (QTreeWidgetItem* i : {root, a, b, b1, b2, unread})
        EXPECT_EQ(i->text(1), "True") << i->text(0).toStdString();
    EXPECT_EQ(placeholder->text(1), "False"); // a folder not yet read keeps its placeholder
    // Unchecking a folder clears its children too, and the root drops back to grey because a and c
    // remain checked.
    selftest::SetTestCheck(b, false);
    EXPECT_EQ(b1->text(1), "False");
    EXPECT_EQ(root->text(1), "Gray");
    selftest::SetTestCheck(a, false);
    selftest::SetTestCheck(unread, false);
    // The root leaves grey only when its last checked child is cleared.
    EXPECT_EQ(root->text(1), "False");
}

// Adds the self-test page and a log file for the fake tester library, which learns its path
// through an environment variable.
class MainFormBatchTest : public MainFormCommandsTest {
protected:
    void SetUp() override {
        MainFormCommandsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        qputenv("NV_FAKE_TESTER_LOG", dir.filePath("tester.log").toUtf8());
    }
    void TearDown() override {
        // The variables belong to the process, so they are removed here lest a later test inherit
        // the log path or the prepared answers.
        qunsetenv("NV_FAKE_TESTER_LOG");
        qunsetenv("NV_FAKE_TESTER_ANSWERS");
        MainFormCommandsTest::TearDown();
    }
    // The test page set for the start from one class in a model, from size 5 in steps of 2.
    TSelfTestControls& prepare(const char* library) {
        // Opens a solid document, sets the page and selects the class, in that order, since the
        // selection needs the filled tree. An empty library path means the sizes are walked
        // without inserting anything. The page's 5 is a row number counted from 1.
        open("3DSolid");
        session.SetTestMode(true);
        session.SetInstrumentDllPath(QString::fromUtf8(library));
        TSelfTestControls& c = window->SelfTest();
        c.rbSelected->setChecked(true);
        c.SEBeginFrom->setValue(5);
        c.SEStep->setValue(2);
        c.CBShowSucc->setChecked(true);
        selectRow("C_SELFTEST");
        return c;
    }
    QStringList memo() const { return window->SelfTest().Memo->toPlainText().split('\n'); }
    // One entry for each line in the tester's log. A missing file gives an empty list, so no calls
    // and no log look the same.
    QStringList testerCalls() const {
        QFile f(dir.filePath("tester.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    QTemporaryDir dir;
};

TEST_F(MainFormBatchTest, ALeafFromRowFiveInStepsOfTwoWithoutTheLibrary) {
    TSelfTestControls& c = prepare("");
    c.CBShowPTRowCount->setChecked(true);
    window->btnTestClick();
    const QStringList lines = memo();
    // The class has 10 sizes; from 5 in steps of 2 that leaves 5, 7 and 9.
    EXPECT_EQ(lines.filter("Parameters(").size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("     [5] Parameters(5)( 5)")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("     [7] Parameters(7)( 7)"));
    EXPECT_TRUE(lines.contains("     [9] Parameters(9)( 9)"));
    EXPECT_TRUE(lines.contains("Конструктивных размеров[Размеры]: 10"));
    EXPECT_EQ(lines.filter("Тестирование окончено").size(), 1);
    EXPECT_TRUE(lines.last().endsWith("] Конструктивно различных элементов:0")) << lines.last().toStdString();
    EXPECT_EQ(c.lbTested->text(), "   Всего:3   Нет метода:0   Невозможно вставить:0");
    // After the run the page must be ready for the next one: start enabled, stop disabled and the
    // tree usable again.
    EXPECT_TRUE(c.btnTest->isEnabled());
    EXPECT_FALSE(c.btnStop->isEnabled());
    EXPECT_TRUE(window->TreeWidget()->parentWidget()->isEnabled());
}

TEST_F(MainFormBatchTest, TheTesterInsertsEachRowAndReportsItsAnswers) {
    // One answer for each tested row, in order: size 5 succeeds, size 7 reports error 7 and size 9
    // is refused. This has to be set before the test starts.
    qputenv("NV_FAKE_TESTER_ANSWERS", "ok,error:7,refuse");
    TSelfTestControls& c = prepare(VD_FAKE_INSTRUMENT);
    c.CBInsertToCad->setChecked(true);
    window->btnTestClick();
    const QStringList lines = memo();
    EXPECT_EQ(testerCalls().size(), 3);
    EXPECT_TRUE(lines.contains("Проверка [5] Parameters(5)( 5)")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Error(7): fault 7   [7] Parameters(7)( 7)"));
    EXPECT_TRUE(lines.contains("    Невозможно вставить:  [9] Parameters(9)( 9)"));
    // The row with an error still counts as tested, while the refused one is counted separately:
    // three calls give 2 and 1.
    EXPECT_EQ(c.lbTested->text(), "   Всего:2   Нет метода:0   Невозможно вставить:1");
    // Not in "all" mode and without the row counts: no final count line.
    EXPECT_TRUE(lines.last().endsWith("Тестирование окончено"));
}

// The library itself can be loaded but does not export the function that hands out the tester. The
// run ends before the first row, with the reason as the last line, and the buttons return to their
// idle state.
TEST_F(MainFormBatchTest, ALibraryWithoutTheTesterEndsTheTest) {
    TSelfTestControls& c = prepare(VD_PLAIN_LIBRARY);
    window->btnTestClick();
    const QStringList lines = memo();
    EXPECT_EQ(lines.last(),
              QStringLiteral("Ошибка при попытке получить указатель на функцию \"GetITester\" из ") +
                  VD_PLAIN_LIBRARY);
    EXPECT_TRUE(lines.filter("Parameters(").isEmpty());
    EXPECT_TRUE(c.btnTest->isEnabled());
    EXPECT_FALSE(c.btnStop->isEnabled());
}

TEST_F(MainFormBatchTest, DiagnosticsAndTheDesignationDump) {
    TSelfTestControls& c = prepare("");
    c.btnCheckLocations->click();
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Восстановление на деталь ...FAILED"); // none of them is in this catalogue
    EXPECT_EQ(lines[3], "Восстановление на отверстие ...FAILED");

    // So far a class is selected but no sizes are loaded, so there is no location to write and the
    // command asks for a choice instead.
    ui.messageAnswers.push_back(mrOk);
    c.btnGenerateLocation->click();
    EXPECT_EQ(messages(), QStringList{"Выберите элемент, дважды щелкнув по нему."});

    // Loading the part is what makes both the location and the designations below available.
    ASSERT_TRUE(window->GoToLocation("PART:C_SELFTEST[]", false));
    c.Memo->clear();
    c.btnGenerateLocation->click();
    EXPECT_TRUE(c.Memo->toPlainText().startsWith("PART:C_SELFTEST[")) << c.Memo->toPlainText().toStdString();
    window->CommandAction("ShowLocation")->trigger();
    ASSERT_EQ(window->DerivedList()->topLevelItemCount(), 4);
    EXPECT_EQ(window->DerivedList()->topLevelItem(2)->text(0), "FavLocation");

    const QString file = dir.filePath("designations.txt");
    ui.fileAnswers.push_back(file);
    window->CommandAction("GenerateAllDesignations")->trigger();
    EXPECT_TRUE(ui.files.last().contains("Designation_Location.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList designations = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Ten sizes in two views make 20 lines.
    ASSERT_EQ(designations.size(), 20);
    // The holder keeps the views first: the sizes, its last table, vary fastest.
    const TInstanceHolder* holder =
        dynamic_cast<TAbstractPartNode*>(window->InstantizedNode())->InstanceHolder();
    ASSERT_EQ(holder->GetPTI(holder->PTCount() - 1)->OrtName(), "Размеры");
    EXPECT_EQ(designations.mid(0, 3),
              (QStringList{"Втулка 1 Спереди", "Втулка 2 Спереди", "Втулка 3 Спереди"}));
    // Index 10 is where the second view starts, again from the first size.
    EXPECT_EQ(designations[10], "Втулка 1 Сверху");
    // The header of the parameter list serves as the sign that the dump is complete.
    EXPECT_EQ(window->TLPartParam()->headerItem()->text(0), "Done!");
}

TEST_F(MainFormCommandsTest, MovingFavouritesByCutAndPaste) {
    open("2D");
    // Long names are cut to 17 characters plus three dots, 20 in all; shorter ones are quoted
    // whole.
    EXPECT_EQ(mainform::MoveQuestion("Крепёж для панелей кровли"), // 25 characters
              QStringLiteral("Перенести выбраные элементы в \"Крепёж для панеле...\"?\r\n\r\n\r\n"));
    EXPECT_EQ(mainform::MoveQuestion("Болты"),
              QStringLiteral("Перенести выбраные элементы в \"Болты\"?\r\n\r\n\r\n"));

    TFavoriteNode* target = AddFavoriteFolderNode("Болты", nodeid::FavoriteRoot);
    TFavoriteNode* other = AddFavoriteFolderNode("Гайки", nodeid::FavoriteRoot);
    TFavoriteNode* inner = AddFavoriteFolderNode("Внутри", target->OID());
    // The folders were added straight to the content, so the tree has to be rebuilt before they
    // have rows to select.
    window->SetTcCurrentTree(4);
    window->UpdateCurrentTree();

    // The roots are never cut; on tab 3 nothing is.
    selectRow(nodeid::FavoriteRoot);
    window->CutNode();
    EXPECT_TRUE(window->CuttedNodes().isEmpty());
    selectRow(other->OID());
    window->CutNode();
    ASSERT_EQ(window->CuttedNodes().size(), 1);

    // Asked through the advice window; the check box decides the next time.
    selectRow(target->OID());
    QString asked;
    // Handles the advice window that PasteAndRebuild opens. Ticking the box before Yes is what
    // stores the setting checked further down.
    whenModal([&](QDialog* d) {
        auto* advice = static_cast<TfrmAdvice*>(d);
        asked = advice->lbMessage->text();
        advice->cbNeverShowAgain->setChecked(true);
        advice->btnYes->click();
    });
    window->PasteAndRebuild();
    EXPECT_EQ(asked, QStringLiteral("Перенести выбраные элементы в \"Болты\"?\r\n\r\n\r\n"));
    EXPECT_EQ(other->ParentOID(), target->OID());
    EXPECT_TRUE(window->CuttedNodes().isEmpty());
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, MainFormSettingsKey);
    // The default of 1 sets a stored 0 apart from a value that was not written.
    EXPECT_EQ(key.readInteger("DoShowAnnoyingUserDragNDropWarning", 1), 0);

    // With 0 the move goes at once; a folder cannot go under itself: "Операция некорректна.".
    selectRow(target->OID());
    // Cuts the folder that contains inner and then pastes it there, which would close a loop in
    // the tree. The move is refused with a message and the parent stays as it was.
    window->CutNode();
    selectRow(inner->OID());
    ui.messageAnswers.push_back(mrOk);
    window->PasteAndRebuild();
    EXPECT_EQ(messages(), QStringList{"Операция некорректна."});
    EXPECT_EQ(target->ParentOID(), nodeid::FavoriteRoot);

    // Only the first of several cut favourites moves.
    window->TreeWidget()->setSelectionMode(QAbstractItemView::MultiSelection);
    window->TreeWidget()->clearSelection();
    row(inner->OID())->setSelected(true);
    row(other->OID())->setSelected(true);
    window->CutNode();
    ASSERT_EQ(window->CuttedNodes().size(), 2);
    // Which of the two comes first is read from the list, not assumed. Both lie under the first
    // folder at this point, so a move to the root is a visible change for either.
    TAbstractNode* first = window->CuttedNodes().first();
    TAbstractNode* second = window->CuttedNodes().last();
    const QString secondParent = second->ParentOID();
    window->TreeWidget()->clearSelection();
    // The selected row is the target of the paste, so the cut rows are deselected first.
    row(nodeid::FavoriteRoot)->setSelected(true);
    window->PasteAndRebuild();
    EXPECT_EQ(first->ParentOID(), nodeid::FavoriteRoot);
    EXPECT_EQ(second->ParentOID(), secondParent);
}

TEST_F(MainFormCommandsTest, CutFavouritesDropOnTheListsFavouritesFolders) {
    open("2D");
    // With 0 stored the move runs without the advice window, which would otherwise open in the
    // middle of the drop and wait for an answer.
    storeSetting("DoShowAnnoyingUserDragNDropWarning", 0);
    TFavoriteNode* target = AddFavoriteFolderNode("Болты", nodeid::FavoriteRoot);
    TFavoriteNode* other = AddFavoriteFolderNode("Гайки", nodeid::FavoriteRoot);
    window->SetTcCurrentTree(4);
    window->UpdateCurrentTree();
    window->resize(900, 700);
    // The list has to be shown and laid out before the position of a row can be asked for.
    window->show();
    row(nodeid::FavoriteRoot)->setExpanded(true);
    // Selecting the root makes the list show the folders below it, among them the drop target.
    selectRow(nodeid::FavoriteRoot);
    QApplication::processEvents();
    const int targetRow = window->FindListItemByOID(target->OID());
    ASSERT_GE(targetRow, 0);
    QWidget* viewport = window->mainList()->viewport();
    const QPoint over =
        window->mainList()->visualRect(window->mainList()->model()->index(targetRow, 0)).center();
    QMimeData mime;
    // Offscreen, a drag event reaches the window's filter only from a real drag: handed to it here.
    QObject* filter = window;
    // Sends a move over the target row and reports whether the window would take a drop there. A
    // new event is made for each call, so no earlier answer carries over.
    auto accepts = [&] {
        QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        filter->eventFilter(viewport, &move);
        return move.isAccepted();
    };

    EXPECT_FALSE(accepts()); // nothing cut
    selectRow(other->OID());
    window->CutNode();
    ASSERT_EQ(window->CuttedNodes().size(), 1);
    EXPECT_TRUE(accepts());

    QDropEvent drop(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // True means that the filter has dealt with the drop itself. The move is complete on return,
    // and the cut list is emptied as it is after a paste.
    EXPECT_TRUE(filter->eventFilter(viewport, &drop));
    EXPECT_EQ(other->ParentOID(), target->OID());
    EXPECT_TRUE(window->CuttedNodes().isEmpty());
    EXPECT_NE(row(other->OID()), nullptr); // the tree was rebuilt with the moved folder
    window->hide();
}

} // namespace
