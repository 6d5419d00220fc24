// DeleteObjectWithCheck over the seeded catalogue: the flags against a plain object, a fat object with
// an empty links tree and a fat object with links; lock codes, a refused module, the window's buttons,
// the progress window, a deletion inside an enclosing edit and bad input.
#include "tests/Client/reference/delete/DeleteTestSupport.h"

#include "Client/reference/delete/ObjectLinks.h"

#include <QPushButton>

using namespace deletetest;
using testsupport::Catalogue;

namespace {

// Calls DeleteObjectWithCheck on saved materials and one sortament, then compares the answer with
// the object, the stored counts, the module codes, the journal records, the lock calls and the
// recorded messages and windows. A test first makes its object, then wipes the recorders with
// clearRecords, then sets answers and window steps, and only then deletes. That order matters
// because clearRecords also drops the window steps. A step runs from a queued timer while the
// deletion call is still waiting in its window, and it presses the button a user would press.
enum Kind { Plain, FatEmpty, FatLinks };

class DeleteObject : public DeleteFixture {
protected:
    // A material of the kind, saved: plain (no links), fat with an empty links tree (its only link an
    // assigned coating instance that names no coating) or fat with links (a pair with instances).
    TMaterial* Make(Kind kind, const QString& name) {
        TMaterial* m = nullptr;
        switch (kind) {
        case Plain:
            m = named<TMaterial>(name, steels);
            break;
        case FatEmpty: {
            m = named<TMaterial>(name, steels);
            auto* coating = make<TCoatingEx>();
            coating->SetLeftMember(m);
            break;
        }
        case FatLinks:
            m = Catalogue::fatMaterial(system(), name, steels);
            break;
        }
        // Saved here so that counts taken with stored() after Make already include the new
        // material, and the deletion starts with no unsaved objects of the test's own.
        save();
        return m;
    }
};

// The flags add up bit by bit: 7 is 1+2+4, 15 adds 8 (the record) and 31 adds 16 (the lock is
// released). With 0 nothing happens. A plain object gets a question at most. A fat one shows the
// delete window from 7 upwards, and with links in the tree that window's button takes the place of
// the question.
TEST_F(DeleteObject, FlagsAgainstPlainAndFatObjects) {
    // The "%s" and the tags are there to show that a caller's question is neither used as a format
    // nor rewritten on its way to the dialog.
    const QString question = QStringLiteral("Удалить свойство \"%s\" <b>со всеми значениями</b>?");
    struct Case {
        const char* name;
        Kind kind;
        int flags;
        bool withQuestion;
        const char* asked; // "": nothing; "own": the caller's question; "standard"
        bool window;       // the delete window shows
        bool progress;     // the progress window shows
        bool deleted;
    };
    const Case cases[] = {
        {"plain 1", Plain, 1, false, "", false, false, true},
        {"plain 7 question", Plain, 7, true, "own", false, false, true},
        {"plain 15", Plain, 15, false, "standard", false, false, true},
        {"plain 31 question", Plain, 31, true, "own", false, false, true},
        {"plain 0", Plain, 0, false, "", false, false, false},
        {"empty links 1", FatEmpty, 1, false, "", false, true, true},
        {"empty links 7 question", FatEmpty, 7, true, "own", true, true, true},
        {"empty links 15", FatEmpty, 15, false, "standard", true, true, true},
        {"empty links 31 question", FatEmpty, 31, true, "own", true, true, true},
        {"empty links 0", FatEmpty, 0, false, "", false, false, false},
        {"links 1", FatLinks, 1, false, "", false, true, true},
        {"links 7 question", FatLinks, 7, true, "", true, true, true},
        {"links 15", FatLinks, 15, false, "", true, true, true},
        {"links 31 question", FatLinks, 31, true, "", true, true, true},
        {"links 0", FatLinks, 0, false, "", false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter fills "%1" and gives each round a name of its own, while "%s" and the markup
        // stay in the name and must come through the standard question unchanged.
        TMaterial* m = Make(c.kind, QStringLiteral("Сталь %1 <i>&amp;</i> %s").arg(++n));
        const QString name = m->GetDisplayValue();
        clearRecords();
        // Taken after Make has saved, so a deleted case must end exactly one lower and a refused
        // one at the same number.
        const int before = stored("Material");
        // Queued even in rounds that should ask nothing: a question asked by mistake is still
        // recorded and fails the comparison of the texts below.
        dialogs.Answer(mrYes);
        // "O&K" of the window with links.
        windows.steps["TfrmCanDeleteObjectEx"] = [](QWidget* w) {
            auto* form = static_cast<TfrmCanDeleteObjectEx*>(w);
            // With an empty tree the step presses nothing, yet the "empty links" cases from 7
            // upwards expect a deletion, so the window has to go on without its button there.
            if (form->Links() && !form->Links()->IsEmpty())
                form->OkButton()->click();
        };
        const bool result = DeleteObjectWithCheck(m, c.flags, c.withQuestion ? question : QString());
        EXPECT_EQ(result, c.deleted);
        EXPECT_EQ(m->isDeleted(), c.deleted);
        EXPECT_EQ(stored("Material"), before - (c.deleted ? 1 : 0));
        const QStringList asked = dialogs.MessageTexts();
        // Wrapped in QByteArray because comparing two char pointers with == would compare
        // addresses and not the text.
        if (QByteArray(c.asked) == "own")
            EXPECT_EQ(asked, QStringList{question}) << "the caller's text as it stands";
        else if (QByteArray(c.asked) == "standard")
            EXPECT_EQ(asked, QStringList{QStringLiteral("Удалить объект\n\n\"%1\"?").arg(name)});
        else
            EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
        EXPECT_EQ(windows.shown.contains("TfrmCanDeleteObjectEx"), c.window);
        EXPECT_EQ(windows.shown.contains("TfrmDeleteObject"), c.progress);
        // The record (bit 8), the module, the block.
        EXPECT_EQ(writer.records.size(), c.deleted && (c.flags & 8) ? 1 : 0);
        // Flags 0 must end before the module hears of it, so not even the start code is there. The
        // other rounds give a start and one closing code, which is a commit throughout this table.
        if (c.flags == 0)
            EXPECT_TRUE(module.codes.empty());
        else
            EXPECT_EQ(module.codes,
                      (std::vector<int>{rc::rcnStart, c.deleted ? rc::rcnCommit : rc::rcnRollback}));
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        EXPECT_TRUE(system().dirtyObjects().empty());
        if (c.deleted) {
            EXPECT_TRUE(m->GetTmpFlag(tmpChangedInWizard));
        }
        // The lock: kept unless bit 16, then released while the object was still there.
        if (c.flags != 0) {
            // An assertion, since the next lines index the first call and would read past the end
            // of an empty list.
            ASSERT_FALSE(space.calls.empty());
            EXPECT_EQ(space.calls[0].what, QStringLiteral("lock"));
            EXPECT_EQ(space.calls[0].mode, 8);
            // With 15 the flag passed to the lock is true, with 31 it is false because bit 16 is
            // set.
            EXPECT_EQ(space.calls[0].flag, !(c.flags & 16));
            // DeleteSpace adds one entry per unlock, so {true} means a single unlock made before
            // the object was deleted, and an empty vector means no unlock at all.
            EXPECT_EQ(space.unlockedWhileAlive,
                      (c.flags & 16) ? std::vector<bool>{true} : std::vector<bool>{});
        }
    }
}

TEST_F(DeleteObject, TheRecordNamesTheParentGroup) {
    TMaterial* m = Make(Plain, QStringLiteral("Сталь с записью"));
    clearRecords();
    dialogs.Answer(mrYes);
    // Bit 8 of the 15 asks for the record, and the bits below it bring up the question that the
    // queued Yes answers.
    ASSERT_TRUE(DeleteObjectWithCheck(m, 15));
    ASSERT_EQ(writer.records.size(), 1);
    EXPECT_EQ(writer.records[0].Code, 3);
    EXPECT_EQ(writer.records[0].Object, QStringLiteral("Сталь с записью"));
    EXPECT_EQ(writer.records[0].Kind, GetRightsElementID(m->classInfo()));
    EXPECT_EQ(writer.records[0].Details, QStringLiteral("Родительская группа \"%1\"").arg(steels->GetPath()));
    // The single record must reach the writer in one batch.
    EXPECT_EQ(writer.batches, 1);
}

// Codes 0, 11 and 15 let the deletion go on, 16 stops it. By then the module has had its start
// code and the block may be open, so a refusal must still end with a rollback code and an undo
// level of 0.
TEST_F(DeleteObject, LockCodes) {
    for (const auto& [code, goesOn] : {std::pair{0, true}, {11, true}, {15, true}, {16, false}}) {
        SCOPED_TRACE(code);
        TMaterial* m = Make(Plain, QStringLiteral("Сталь под замком %1").arg(code));
        clearRecords();
        // clearRecords leaves lockAnswer alone, so every round has to set its own code.
        space.lockAnswer = code;
        EXPECT_EQ(DeleteObjectWithCheck(m, 1), goesOn);
        EXPECT_EQ(m->isDeleted(), goesOn);
        EXPECT_EQ(module.codes.back(), goesOn ? rc::rcnCommit : rc::rcnRollback);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
}

TEST_F(DeleteObject, ARefusedModuleShowsNothing) {
    // A second manager joins the same list as the fixture's own, and the module of kind 5 added to
    // it makes the deletion fail. The list takes the manager by unique_ptr, so the pointer kept
    // here does not own it.
    auto* theirs = module.manager.Managers.Add(std::make_unique<rc::TCustomRCManager>(true));
    auto* exclusive = new rc::TqorRCModuleDefault(*theirs);
    exclusive->SetKind(5);
    theirs->Modules.Add(exclusive);
    // With links and flags 15 this material would normally bring up the delete window, so its
    // absence shows that the modules are asked before any window or lock.
    TMaterial* m = Make(FatLinks, QStringLiteral("Сталь чужая"));
    clearRecords();
    EXPECT_FALSE(DeleteObjectWithCheck(m, 15));
    EXPECT_FALSE(m->isDeleted());
    EXPECT_EQ(module.failures.size(), 1u);
    EXPECT_TRUE(windows.shown.isEmpty());
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_TRUE(space.calls.empty()) << "no lock asked";
}

TEST_F(DeleteObject, TheWindowsButtonsAndCloseRequest) {
    enum End { Ok, Cancel, CloseRequest };
    for (End end : {Ok, Cancel, CloseRequest}) {
        SCOPED_TRACE(int(end));
        TMaterial* m = Make(FatLinks, QStringLiteral("Сталь окна %1").arg(int(end)));
        clearRecords();
        // Counts the instances, which are stored apart from the material and have to go with it.
        const int instances = stored("SortamentEx");
        QString okText, cancelText, caption;
        bool okEnabled = false;
        int help = 0;
        // The texts are copied out while the window exists and checked after the call returns. The
        // captured locals belong to this round, and clearRecords drops the step before the next
        // one.
        windows.steps["TfrmCanDeleteObjectEx"] = [&](QWidget* w) {
            auto* form = static_cast<TfrmCanDeleteObjectEx*>(w);
            okText = form->OkButton()->text();
            cancelText = form->CancelButton()->text();
            okEnabled = form->OkButton()->isEnabled();
            caption = form->windowTitle();
            help = form->GetHelpContext();
            if (end == Ok)
                form->OkButton()->click();
            else if (end == Cancel)
                form->CancelButton()->click();
            else
                form->TrackedFormNotify(1);
        };
        EXPECT_EQ(DeleteObjectWithCheck(m, 15), end == Ok);
        EXPECT_EQ(okText, QStringLiteral("O&K"));
        EXPECT_EQ(cancelText, QStringLiteral("О&тмена"));
        EXPECT_TRUE(okEnabled);
        EXPECT_EQ(help, 10000);
        EXPECT_EQ(caption, QStringLiteral("Удаление объекта \"Сталь окна %1\"").arg(int(end)));
        EXPECT_EQ(m->isDeleted(), end == Ok);
        // The pair made by fatMaterial holds two instances, so OK lowers the count by 2, while
        // Cancel and a close request leave it as it was.
        EXPECT_EQ(stored("SortamentEx"), instances - (end == Ok ? 2 : 0));
        EXPECT_TRUE(system().dirtyObjects().empty());
    }
}

// A close request to the progress window after its first deletion: the run stops, everything comes
// back in memory, the database is untouched and the answer is false.
TEST_F(DeleteObject, AStoppedProgressRestoresEverything) {
    TSortament* s = Catalogue::sortament(system(), QStringLiteral("Лента"), 250);
    TMaterial* m = named<TMaterial>(QStringLiteral("Сталь ленточная"), steels);
    Catalogue::instance(system(), Catalogue::pair(s, m), nullptr, QStringLiteral("Лента 1"));
    save();
    clearRecords();
    const int rows = stored("TypoSizeValue");
    // The stop leaves the run early, and any wait cursor it pushed must be popped on that path
    // too.
    const int cursors = CursorManager().Depth();
    windows.steps["TfrmDeleteObject"] = [](QWidget* w) {
        static_cast<TfrmDeleteObject*>(w)->TrackedFormNotify(1);
    };
    // Flags 1 asks nothing and skips the delete window, so the progress window is the one place
    // where this run can be stopped.
    EXPECT_FALSE(DeleteObjectWithCheck(s, 1));
    EXPECT_FALSE(s->isDeleted());
    // The collection in memory must have all 250 rows again, including those deleted before the
    // stop; the next check looks at the database.
    EXPECT_EQ(s->GetTypoSizeValue().Count(), 250);
    EXPECT_EQ(stored("TypoSizeValue"), rows);
    EXPECT_EQ(module.codes.back(), rc::rcnRollback);
    EXPECT_TRUE(system().dirtyObjects().empty());
    EXPECT_EQ(CursorManager().Depth(), cursors);
}

// The property-definition and document wizards delete inside their own edit: the record goes with it.
TEST_F(DeleteObject, InsideAnEnclosingEditTheRecordFollowsIt) {
    TMaterial* m = Make(Plain, QStringLiteral("Сталь внутри"));
    clearRecords();
    TUndoManager* undo = space.UndoManager();
    TEventJournalManager* journal = space.JournalManager();
    // The edit and the journal level are opened by the test, so the deletion runs nested and its
    // own end must not write to the database or the journal.
    undo->BeginChanges();
    journal->PushLevel();
    // True here means the deletion was carried out inside the outer edit, which can still take it
    // back.
    ASSERT_TRUE(DeleteObjectWithCheck(m, 1 | 8));
    ASSERT_TRUE(journal->Levels().Top());
    EXPECT_EQ(journal->Levels().Top()->Records.size(), 1);
    EXPECT_TRUE(writer.records.isEmpty());
    // Popping the level discards the record held in it, and cancelling the edit then brings the
    // material back, so neither trace reaches the writer.
    journal->PopLevel();
    undo->CancelChanges();
    EXPECT_FALSE(m->isDeleted());
    EXPECT_TRUE(writer.records.isEmpty());
}

// A null pointer and an object deleted beforehand are both turned down before the module gets a
// start code, hence no codes, questions or windows.
TEST_F(DeleteObject, BadInput) {
    clearRecords();
    EXPECT_FALSE(DeleteObjectWithCheck(nullptr, 15));
    TMaterial* m = Make(Plain, QStringLiteral("Сталь удаленная"));
    m->deleteObject();
    EXPECT_FALSE(DeleteObjectWithCheck(m, 15));
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_TRUE(writer.records.isEmpty());
    EXPECT_TRUE(module.codes.empty());
    EXPECT_TRUE(windows.shown.isEmpty());
}

// A failing write at the outermost commit is shown, answers false and takes the deletion back: the
// material is what the database holds, and no later save writes or fails on the deletion.
TEST_F(DeleteObject, AFailingWriteIsShownAndNothingIsLost) {
    TMaterial* m = Make(Plain, QStringLiteral("Сталь незаписанная"));
    clearRecords();
    auto* persistence = space.SystemPersistence();
    persistence->setWriteGroupObserver(
        [](osys::persist::Persistence::WriteGroup group, const std::vector<qint32>&) {
            // Throws only for the group of deletes, so the failure comes in the middle of the
            // commit, after the deletion has been made in memory.
            if (group == osys::persist::Persistence::WriteGroup::Deletes)
                throw std::runtime_error("Нет связи с базой");
        });
    EXPECT_FALSE(DeleteObjectWithCheck(m, 1 | 8));
    // Taken off before the checks, so that later writes to this database do not fail as well.
    persistence->setWriteGroupObserver({});
    // Flags 1 | 8 ask no question, so the one message counted here is the error itself.
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(writer.records.isEmpty());
    EXPECT_EQ(module.codes.back(), rc::rcnRollback);
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    EXPECT_FALSE(m->isDeleted()) << "the deletion stayed pending for a later save";
    EXPECT_EQ(m->GetName(), QStringLiteral("Сталь незаписанная"));
}

} // namespace
