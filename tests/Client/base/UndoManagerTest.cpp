#include "Client/base/UndoManager.h"
#include "platform/objectsystem/persist/Errors.h"

#include "Client/base/DialogService.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Waiting.h"
#include "platform/automation/BusServer.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/core/UndoLog.h"
#include "platform/objectsystem/model/ModelLoader.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using osys::Object;
using osys::StoreAccess;

namespace {

const char* kModel = R"({
  "model": "UndoManagerTest",
  "classes": [
    { "name": "Root", "table": "BOLD_OBJECT", "typeCode": 0,
      "attributes": [ { "name": "tmpOptions", "type": "Integer", "persistence": "transient", "initial": "0" } ] },
    { "name": "Item", "base": "Root", "typeCode": 1, "attributes": [ { "name": "name", "type": "String" } ] },
    { "name": "CustomDummy", "base": "Root", "persistence": "transient",
      "attributes": [ { "name": "name", "type": "String" } ] }
  ]
})";

const QString kDiscard = QStringLiteral("Отказываетесь от внесенных изменений?");

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const auto model = osys::ModelLoader::loadJson(kModel, "undo-manager");
        space = std::make_unique<osys::ObjectSpace>(model);
        manager = std::make_unique<TUndoManager>("CustomDummy");
        manager->SetSystemHandle(space.get(), [this] { write(); });
        manager->SetCallback(
            [this](void* context, TUndoManager* m, int kind) {
                EXPECT_EQ(context, this);
                EXPECT_EQ(m, manager.get());
                kinds.push_back(kind);
            },
            this);
    }
    void TearDown() override {
        manager.reset();
        space.reset();
    }

    // The database write: every dirty object is stored.
    void write() {
        ++writes;
        waitShown = WaitForm() ? WaitForm()->CaptionText() : QString();
        if (failWrite)
            throw std::runtime_error("the database refused");
        if (connectionLost)
            throw osys::persist::SaveError(osys::persist::SaveError::Reason::ConnectionLost, "away");
        const std::vector<Object*> dirty = space->dirtyObjects();
        for (Object* o : dirty)
            StoreAccess::markSaved(o, o->id() > 0 || o->isDeleted() ? 0 : nextId++);
    }
    Object* item(const QString& name) {
        Object* o = space->create("Item");
        o->setString(nameNo, name);
        return o;
    }
    Object* stored(const QString& name) {
        Object* o = item(name);
        StoreAccess::markSaved(o, nextId++);
        return o;
    }
    int markers() const { return space->knownExtent(space->model().findClass("CustomDummy")).count(); }
    std::vector<Object*> items() const {
        return space->knownExtent(space->model().findClass("Item")).items();
    }

    std::unique_ptr<osys::ObjectSpace> space;
    std::unique_ptr<TUndoManager> manager;
    TTestDialogService dialogs;
    std::vector<int> kinds;
    int writes = 0;
    bool failWrite = false;
    bool connectionLost = false;
    QString waitShown;
    qint32 nextId = 1;
    const int nameNo = 1;
    const int tmpOptions = 0;
};

TEST_F(UndoManagerTest, OutermostCommitWritesAndNotifies) {
    Object* a = stored("a");
    manager->BeginChanges();
    EXPECT_EQ(manager->Level(), 1);
    EXPECT_EQ(space->undoLog().blockCount(), 3);
    EXPECT_EQ(markers(), 3);
    a->setString(nameNo, "b");
    manager->CommitChanges();
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(a->isDirty());
    EXPECT_EQ(kinds, (std::vector<int>{unBeginChanges, unBeforeUpdate, unAfterUpdate, unEndChanges}));
    EXPECT_EQ(space->undoLog().blockCount(), 0);
    EXPECT_EQ(markers(), 0); // the check points' markers go with their blocks
}

TEST_F(UndoManagerTest, CancelRestoresPersistentAndTransientMembers) {
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "b");
    a->setInteger(tmpOptions, 7);
    item("new");
    manager->CancelChanges();
    EXPECT_EQ(a->getString(nameNo), "a");
    EXPECT_EQ(a->getInteger(tmpOptions), 0);
    EXPECT_EQ(items(), std::vector<Object*>{a}); // the new one is gone, and released
    EXPECT_TRUE(space->dirtyObjects().empty());
    EXPECT_EQ(writes, 0); // nothing left to write
    EXPECT_EQ(kinds, (std::vector<int>{unBeginChanges, unEndChanges}));
}

TEST_F(UndoManagerTest, ANestedCommitIsUndoneWithTheOuterBlock) {
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "outer");
    manager->BeginChanges();
    EXPECT_EQ(manager->Level(), 2);
    a->setInteger(tmpOptions, 3);
    item("nested");
    manager->CommitChanges();
    EXPECT_EQ(manager->Level(), 1);
    EXPECT_EQ(writes, 0);
    manager->CancelChanges();
    EXPECT_EQ(a->getString(nameNo), "a");
    EXPECT_EQ(a->getInteger(tmpOptions), 0);
    EXPECT_EQ(items(), std::vector<Object*>{a});
    EXPECT_TRUE(space->dirtyObjects().empty());
}

TEST_F(UndoManagerTest, ANestedCancelKeepsTheOuterChanges) {
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "outer");
    manager->BeginChanges();
    a->setString(nameNo, "inner");
    manager->CancelChanges();
    EXPECT_EQ(a->getString(nameNo), "outer");
    EXPECT_TRUE(a->isDirty());
    EXPECT_EQ(manager->Level(), 1);
    EXPECT_EQ(kinds, std::vector<int>{unBeginChanges});
}

TEST_F(UndoManagerTest, ChangesCommittedToTheBaseSurviveTheOuterCancel) {
    Object* a = stored("a");
    Object* b = stored("b");
    manager->BeginChanges();
    a->setString(nameNo, "outer");
    manager->BeginNestedChanges();
    b->setString(nameNo, "kept");
    manager->CommitNestedChanges();
    EXPECT_EQ(manager->Level(), 1);
    EXPECT_EQ(writes, 0);
    manager->CancelChanges();
    EXPECT_EQ(a->getString(nameNo), "a");
    EXPECT_EQ(b->getString(nameNo), "kept");
    EXPECT_EQ(writes, 1); // the outermost cancel writes what the base block holds
    EXPECT_FALSE(b->isDirty());
}

TEST_F(UndoManagerTest, CommitToBaseAtTheOutermostLevelWritesWithoutClearing) {
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "b");
    manager->CommitToBase();
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(kinds.back(), unEndChanges);
    EXPECT_EQ(space->undoLog().blockCount(), 2); // not cleared here
}

TEST_F(UndoManagerTest, ClearingTheBlocksReleasesWhatOnlyTheyHeld) {
    Object* kept = stored("kept");
    const auto edit = [&](const QString& name) {
        manager->BeginChanges();
        kept->setString(nameNo, name);
        item(name)->deleteObject(); // created and deleted inside the block: nothing to write
        manager->CommitChanges();
    };
    edit("first");
    const int held = space->objectCount();
    for (int i = 0; i < 10; ++i)
        edit(QString("edit %1").arg(i));
    // The markers of the check points and the deleted objects do not pile up edit after edit.
    EXPECT_EQ(space->objectCount(), held);
    EXPECT_EQ(kept->getString(nameNo), "edit 9");
}

TEST_F(UndoManagerTest, CommittingWithoutAnOpenBlockIsRefused) {
    EXPECT_THROW(manager->CommitChanges(), EUndoManagerError);
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_FALSE(manager->InChanges());
    // Nested calls and the others do nothing outside a block.
    manager->BeginNestedChanges();
    manager->CommitNestedChanges();
    manager->CommitToBase();
    manager->CancelChanges();
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_TRUE(kinds.empty());
    manager->BeginChanges(); // the next block starts at the outermost level as ever
    EXPECT_EQ(kinds, std::vector<int>{unBeginChanges});
}

TEST_F(UndoManagerTest, AFailedCancelIsReportedAndTheLevelStillGoesDown) {
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "b");
    a->deleteObject();
    StoreAccess::markSaved(a); // written behind the manager's back: the deletion cannot be taken back
    EXPECT_THROW(manager->CancelChanges(), osys::Error);
    EXPECT_EQ(manager->Level(), 0);
    EXPECT_EQ(kinds.back(), unEndChanges);
    EXPECT_EQ(writes, 0); // a half-undone state is not written
    manager->BeginChanges();
    EXPECT_EQ(manager->Level(), 1);
}

TEST_F(UndoManagerTest, TheWaitWindowShowsForMoreThan200Objects) {
    struct Case {
        int objects;
        int flags;
        bool shown;
    } cases[] = {{200, 0, false}, {201, 0, true}, {201, usNoWaitForm, false}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.objects; ++i)
            item(QString::number(i));
        waitShown.clear();
        manager->SaveChanges(c.flags);
        EXPECT_EQ(waitShown, c.shown ? "Сохранение изменений" : "") << c.objects << " " << c.flags;
        EXPECT_EQ(WaitForm(), nullptr);
        EXPECT_TRUE(space->dirtyObjects().empty());
    }
}

TEST_F(UndoManagerTest, AFailedWriteClosesTheWaitWindowAndPropagates) {
    for (int i = 0; i < 201; ++i)
        item(QString::number(i));
    failWrite = true;
    EXPECT_THROW(manager->SaveChanges(0), std::runtime_error);
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_EQ(kinds, std::vector<int>{unBeforeUpdate}); // no kind 3
    EXPECT_THROW(manager->BeginChanges(), std::runtime_error);
    EXPECT_EQ(manager->Level(), 0);
}

// While an edit of more than 200 objects is written under the wait window, and its refused write
// undone, nothing else runs: a timer, an idle job, a client's call and the idle save run only after the
// save, and the idle save's own refusal raises nothing.
TEST_F(UndoManagerTest, NothingRunsInsideASaveOrItsUndo) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "written");
        failWrite = refused;
        std::vector<std::string> inside;
        const auto probe = [&](const char* what) {
            if (manager->Saving() || automation::CallHold::active())
                inside.push_back(what);
        };
        struct TProbeJob : TIdleJob {
            std::function<void()> run;
            void Execute() override { run(); }
        };
        TIdleExecutor idle;
        auto job = std::make_unique<TProbeJob>();
        bool jobRan = false;
        job->run = [&] {
            probe("an idle job");
            jobRan = true;
        };
        idle.AddJob(0, std::move(job));
        idle.AddJob(1, std::make_unique<TidleAutoUpdateDataBase>(manager.get()));
        idle.AttachToEventLoop();

        manager->BeginChanges();
        for (int i = 0; i < 201; ++i)
            item(QString::number(i));
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] { probe("a timer"); });
        timer.start(0);
        const int writesBefore = writes;
        if (refused)
            EXPECT_THROW(manager->CommitChanges(), std::runtime_error);
        else
            EXPECT_NO_THROW(manager->CommitChanges());
        EXPECT_EQ(writes, writesBefore + 1) << "a save inside the save";
        EXPECT_FALSE(automation::CallHold::active());

        // Afterwards all of it runs, the idle save quietly.
        EXPECT_NO_THROW(QTest::qWaitFor([&] { return jobRan && !timer.isActive(); }, 5000));
        EXPECT_TRUE(inside.empty()) << inside.front();
        EXPECT_TRUE(space->dirtyObjects().empty());
        idle.DetachFromEventLoop();
    }
    // The idle save that is refused leaves the changes for the next save and raises nothing.
    failWrite = true;
    item(QStringLiteral("вне блока"));
    EXPECT_NO_THROW(TidleAutoUpdateDataBase(manager.get()).Execute());
    EXPECT_EQ(space->dirtyObjects().size(), 1u);
}

// A write the database refuses when an edit closes takes the whole edit back: nothing of it stays
// dirty for the save of the next edit (which would fail again, or write it late), and the next edit is
// written on its own. The same for every way an outermost block ends with a write.
TEST_F(UndoManagerTest, ARefusedWriteAtTheEndOfAnEditTakesTheEditBack) {
    struct Case {
        const char* how;
        std::function<void(TUndoManager&)> close;
    } cases[] = {
        {"commit", [](TUndoManager& m) { m.CommitChanges(); }},
        {"commit to the base", [](TUndoManager& m) { m.CommitToBase(); }},
        {"cancel after a nested commit to the base",
         [](TUndoManager& m) {
             m.BeginNestedChanges();
             m.CommitNestedChanges();
             m.CancelChanges();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Object* kept = stored("kept");
        Object* gone = stored("gone");
        const size_t before = items().size();
        manager->BeginChanges();
        if (std::string(c.how).starts_with("cancel")) {
            // The changes that the outermost cancel writes are those committed to the base block.
            manager->BeginNestedChanges();
            kept->setString(nameNo, "changed");
            item("new");
            gone->deleteObject();
            manager->CommitNestedChanges();
        } else {
            kept->setString(nameNo, "changed");
            item("new");
            gone->deleteObject();
        }
        failWrite = true;
        writes = 0;
        kinds.clear();
        EXPECT_THROW(c.close(*manager), std::runtime_error);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(manager->Level(), 0);
        EXPECT_EQ(kinds.back(), unEndChanges);
        EXPECT_EQ(space->undoLog().blockCount(), 0);
        EXPECT_EQ(markers(), 0);
        // What the database holds is what the objects show, and nothing waits for a write.
        EXPECT_EQ(kept->getString(nameNo), "kept");
        EXPECT_FALSE(gone->isDeleted());
        EXPECT_EQ(items().size(), before);
        EXPECT_TRUE(space->dirtyObjects().empty());

        // The next edit starts and is written alone.
        failWrite = false;
        writes = 0;
        manager->BeginChanges();
        kept->setString(nameNo, "next");
        manager->CommitChanges();
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(kept->getString(nameNo), "next");
        EXPECT_TRUE(space->dirtyObjects().empty());
        EXPECT_EQ(items().size(), before);
        gone->deleteObject();
        kept->deleteObject();
        manager->SaveChanges(0);
    }
}

// A database that is away has refused nothing: the window's edit stays, to be written once the
// connection is back; a caller that answers its client with the failure (an automation request) has
// its edit taken back instead, so that nothing is written later behind the client's back.
TEST_F(UndoManagerTest, AWriteThatFindsTheDatabaseAwayKeepsTheEditOnlyWhereAsked) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "taken back");
        Object* kept = stored(keep ? "kept1" : "kept2");
        manager->SetKeepsWorkOnLostConnection(keep);
        manager->BeginChanges();
        kept->setString(nameNo, "changed");
        connectionLost = true;
        EXPECT_THROW(manager->CommitChanges(), osys::persist::SaveError);
        EXPECT_EQ(manager->Level(), 0);
        EXPECT_EQ(space->undoLog().blockCount(), 0);
        EXPECT_EQ(kept->getString(nameNo), keep ? "changed" : "kept2");
        EXPECT_EQ(space->dirtyObjects().empty(), !keep);
        // Back: what was kept is written by the next save.
        connectionLost = false;
        writes = 0;
        manager->SaveChanges(0);
        EXPECT_EQ(writes, keep ? 1 : 0);
        EXPECT_TRUE(space->dirtyObjects().empty());
    }
    manager->SetKeepsWorkOnLostConnection(true);
}

TEST_F(UndoManagerTest, NothingIsWrittenInsideABlockOrWhenNothingChanged) {
    TidleAutoUpdateDataBase job(manager.get());
    job.Execute();
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(kinds.empty());
    Object* a = item("a");
    manager->BeginChanges(); // writes what was pending first
    EXPECT_EQ(writes, 1);
    a->setString(nameNo, "b");
    job.Execute();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(a->isDirty());
    manager->CommitChanges();
    EXPECT_EQ(writes, 2);
}

TEST_F(UndoManagerTest, ConfirmDiscardAsksOnlyWhenSomethingWouldBeLost) {
    Object* a = stored("a");
    EXPECT_TRUE(manager->ConfirmDiscard(cdNewestBlock)); // empty undo list
    manager->BeginChanges();
    EXPECT_TRUE(manager->ConfirmDiscard(cdNewestBlock));
    EXPECT_TRUE(manager->ConfirmDiscard(0));
    EXPECT_TRUE(dialogs.Asked().empty());

    a->setString(nameNo, "b");
    dialogs.Answer(mrYes);
    dialogs.Answer(mrNo);
    EXPECT_TRUE(manager->ConfirmDiscard(cdNewestBlock));
    EXPECT_FALSE(manager->ConfirmDiscard(0));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({kDiscard, kDiscard}));
    EXPECT_EQ(dialogs.Asked()[0].DialogType, mtConfirmation);
    EXPECT_EQ(dialogs.Asked()[0].Buttons, mbYesNo);
    // Yes drops the edits: Enter must not.
    EXPECT_EQ(dialogs.Asked()[0].Default, mbNo);

    // What a nested edit committed to the base block is not lost by closing the outer one.
    dialogs.Clear();
    manager->BeginNestedChanges();
    EXPECT_TRUE(manager->ConfirmDiscard(cdNewestBlock));
    manager->CommitNestedChanges();
    EXPECT_FALSE(manager->ConfirmDiscard(0)); // `a` was changed in the outer block itself
    manager->CancelChanges();

    manager->BeginChanges();
    manager->BeginNestedChanges();
    a->setString(nameNo, "c");
    manager->CommitNestedChanges();
    dialogs.Clear();
    EXPECT_TRUE(manager->ConfirmDiscard(0));
    EXPECT_TRUE(dialogs.Asked().empty());

    manager->SetExplorer(nullptr);
    EXPECT_FALSE(manager->ConfirmDiscard(cdNewestBlock));
}

TEST_F(UndoManagerTest, TheExplorerDecidesWhichChangesCount) {
    class IgnoreAll : public TCustomDirtyObjectsExplorer {
    public:
        using TCustomDirtyObjectsExplorer::TCustomDirtyObjectsExplorer;
        std::vector<int> blocks;
        void FilterObjects(int block, std::vector<Object*>& objects) override {
            blocks.push_back(block);
            objects.clear();
        }
    };
    auto explorer = std::make_unique<IgnoreAll>(manager.get());
    IgnoreAll* seen = explorer.get();
    manager->SetExplorer(std::move(explorer));
    Object* a = stored("a");
    manager->BeginChanges();
    a->setString(nameNo, "b");
    EXPECT_TRUE(manager->ConfirmDiscard(cdNewestBlock));
    EXPECT_EQ(seen->blocks, std::vector<int>{2});
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(UndoManagerTest, TheDefaultCallbackAndTheDestructorLeaveTheSystemAlone) {
    manager->SetCallback(nullptr, nullptr);
    manager->BeginChanges();
    stored("a")->setString(nameNo, "b");
    manager->CommitChanges();
    EXPECT_TRUE(kinds.empty());
    manager.reset();
    EXPECT_FALSE(space->undoLog().isEnabled());
}

} // namespace
