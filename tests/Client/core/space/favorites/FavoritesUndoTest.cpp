// A favourites reference made while a window has an undo block open goes into the block that
// outlives the window's edit; with no block open it opens none.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/core/UndoLog.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace {

class FavoritesUndo : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPatchClasses();
        TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        root = static_cast<TFavorites*>(space.GetSystem()->create(QString::fromUtf8(TFavorites::ClassName)));
        undo = UndoManagerOf(root);
        ASSERT_NE(undo, nullptr);
    }

    testsupport::CatalogueFile file;
    TTestDialogService dialogs;
    TObjectSpace space;
    const osys::ClassInfo* folderClass() const {
        return space.GetSystem()->model().findClass(QString::fromUtf8(TSelFolder::ClassName));
    }

    TUndoManager* undo = nullptr;
    TFavorites* root = nullptr;
};

TEST_F(FavoritesUndo, NoBlockOpenedWithoutOne) {
    ASSERT_FALSE(undo->InChanges());
    EXPECT_NE(root->AddReference(QStringLiteral("6нет такого")), nullptr);
    EXPECT_FALSE(undo->InChanges());
    EXPECT_EQ(undo->Level(), 0);
}

// The window's own edits go with its block; the reference was closed into the base block and stays.
TEST_F(FavoritesUndo, ReferenceOutlivesTheCancelledBlock) {
    undo->BeginChanges();
    osys::UndoLog& log = space.GetSystem()->undoLog();
    const int blocks = log.blockCount();
    TSelFolder* folder = root->AddFolder(QStringLiteral("Папка"));
    TSelReference* reference = root->AddReference(QStringLiteral("0нет такого"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(undo->Level(), 1) << "the nested block is closed again";
    EXPECT_EQ(log.blockCount(), blocks);
    const qint32 folderSerial = folder->sessionSerial();
    undo->CancelChanges();
    EXPECT_FALSE(undo->InChanges());
    // Undone, and freed with the cancelled block: looked for by its serial, not through the pointer.
    bool folderLives = false;
    for (osys::Object* o : space.GetSystem()->knownExtent(folderClass()))
        folderLives = folderLives || o->sessionSerial() == folderSerial;
    EXPECT_FALSE(folderLives) << "made in the window's block";
    EXPECT_FALSE(reference->isDeleted());
    EXPECT_EQ(reference->GetPartOf(), root);
    EXPECT_EQ(reference->GetPage(), QStringLiteral("Вкладка \"Материалы\""));
}

} // namespace
