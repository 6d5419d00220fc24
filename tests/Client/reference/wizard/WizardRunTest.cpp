// The driver's run over the seeded catalogue: modes, OK, Cancel and the close box, the access hook's
// codes, the module, the undo block, the journal level, unlocking, idle jobs and nested wizards.
#include "Client/base/CustomApplication.h"
#include "Client/base/UndoManager.h"
#include "Client/model/values/PropDefCommon.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/ui/wizard/qorWizardFormImpl.h"

#include <QTest>

using namespace wizardtest;

namespace {

// A module on a manager of the test's own: the default module of the driver.
struct ModuleRecorder : testsupport::ModuleRecorder {
    // The manager the driver passes in is ignored: the module is built on the recorder's own
    // manager, so that its notifications and failures land in this recorder. The lambda keeps a
    // bare `this`, so the recorder has to outlive the run that uses the factory.
    TRCModuleFactory Factory() {
        return [this](rc::TCustomRCManager&) { return std::make_unique<rc::TqorRCModuleDefault>(manager); };
    }
};

class WizardRun : public DriverFixture {
protected:
    TUndoManager* undo() { return space.UndoManager(); }
    TEventJournalManager* journal() { return space.JournalManager(); }
};

// One table drives each mode with an ending. The expectations split three ways: checks made inside
// the open window through `act`, checks common to all endings after the run, and checks that
// depend on mode and ending.
TEST_F(WizardRun, ModesEndingsAndWhatTheyLeave) {
    enum End { Ok, CancelButton, CloseBox };
    struct Case {
        const char* name;
        // Held as a plain number, not an enumeration, so that a code such as 7 can be put in the
        // table beside the named modes.
        quint8 mode;
        End end;
        bool returnsObject;
        // The full sequence the module must report, in order. In this table just the OK row ends
        // in a commit; closing a view rolls the module back too, although the object is returned.
        std::vector<int> moduleCodes;
    };
    const Case cases[] = {
        {"insert OK", wmInsert, Ok, true, {rc::rcnStart, rc::rcnCommit}},
        {"insert Cancel", wmInsert, CancelButton, false, {rc::rcnStart, rc::rcnRollback}},
        {"insert close box", wmInsert, CloseBox, false, {rc::rcnStart, rc::rcnRollback}},
        {"update Cancel", wmUpdate, CancelButton, false, {rc::rcnStart, rc::rcnRollback}},
        {"view close box", wmInform, CloseBox, true, {rc::rcnStart, rc::rcnRollback}},
        {"mode 7 close box", 7, CloseBox, true, {rc::rcnStart, rc::rcnRollback}},
    };
    // The property definition is prepared and saved before the loop. Left unsaved it would count
    // as a dirty object, and the view rows, which demand that nothing in the system is dirty,
    // would fail because of it.
    auto* colour = named<TPropDef>(QStringLiteral("Цвет"));
    colour->SetPropType(2);
    space.SystemPersistence()->save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRecorder module;
        // The fixture's recorders live through the whole loop, so they are emptied for each row.
        // Otherwise the record written by the first row would still be there when the cancelled
        // insert expects none.
        writer.records.clear();
        space.calls.clear();
        const int materialsBefore = storedCount("Material");
        // Insert and update open one undo block and one journal level; other modes open neither.
        // For mode 7 the condition is false and 0 is expected, the same as for `wmInform`.
        const int undoInside = c.mode == wmInsert || c.mode == wmUpdate ? 1 : 0;
        // The expectations inside `act` count only if the window is really shown. This flag turns
        // a run that never called `act` into a failure instead of a silent pass.
        bool checkedInside = false;
        act = [&](TestWizardForm* f, TkxWizardForm* w) {
            checkedInside = true;
            EXPECT_EQ(undo()->Level(), undoInside);
            EXPECT_EQ(journal()->Levels().Count(), undoInside);
            if (c.mode == wmUpdate) {
                // Changes the Cancel must undo: the name and a supplier.
                auto* m = static_cast<TMaterial*>(f->driver->Object());
                m->SetName(QStringLiteral("Переименована"));
                m->GetSupplier().Add(bolt);
                TPropValueRec rec;
                rec.FormatType = 4;
                rec.Text = QStringLiteral("синий");
                // Adds a property value to a material that has none, so the undo has to cover a
                // created child object as well as changed attributes. The check after the run
                // expects the collection to be empty again.
                m->EnsurePropValue(colour, nullptr, rec, true);
            }
            if (c.mode == wmInsert)
                f->TypeName(QStringLiteral("Новый материал"));
            switch (c.end) {
            case Ok:
                Confirm(w);
                break;
            case CancelButton:
                w->ActionCancel->trigger();
                break;
            case CloseBox:
                w->close();
                break;
            }
        };
        // The entry is made anew for each row because its factory points to the `module` local to
        // that row.
        TWizardEntry entry = Entry(0, "Material");
        entry.ModuleFactory = module.Factory();
        dialogs.Answer(mrYes); // "Отказываетесь от внесенных изменений?" after a change
        osys::Object* result = ShowObjectWizard(&space, steel, Params(c.mode, steels), entry);
        // Rows that end without a question leave the prepared answer unused. Clearing it keeps it
        // from answering a dialog in a later row.
        dialogs.Clear();
        EXPECT_TRUE(checkedInside);
        EXPECT_EQ(undo()->Level(), 0);
        EXPECT_EQ(journal()->Levels().Count(), 0);
        EXPECT_EQ(module.codes, c.moduleCodes);
        // A null result means the edit was given up. View rows return the object although they
        // were closed with the close box, since there was no edit to give up.
        EXPECT_EQ(result != nullptr, c.returnsObject);
        if (c.mode == wmInsert && c.end == Ok) {
            // `steel` is passed to the insert rows as well, but the result must be another object:
            // it has the typed name, sits under `steels`, and raises the stored count by one.
            auto* m = dynamic_cast<TMaterial*>(result);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->GetName(), QStringLiteral("Новый материал"));
            EXPECT_EQ(m->GetPartOf(), steels);
            // Neither new nor dirty means that the save has already happened by the time the call
            // returns, not merely that the object was accepted.
            EXPECT_FALSE(m->isNew());
            EXPECT_FALSE(m->isDirty());
            EXPECT_TRUE(m->GetTmpFlag(tmpChangedInWizard));
            EXPECT_EQ(storedCount("Material"), materialsBefore + 1);
            ASSERT_EQ(writer.records.size(), 1);
            EXPECT_EQ(writer.records[0].Code, 2);
        } else if (c.mode == wmInsert) {
            EXPECT_EQ(storedCount("Material"), materialsBefore);
            EXPECT_TRUE(writer.records.isEmpty());
        } else if (c.mode == wmUpdate) {
            // All rows share the one `steel`, so these checks also guard the rows that follow: a
            // change left behind here would make the view rows start from a dirty object.
            EXPECT_EQ(steel->GetName(), QStringLiteral("Сталь тестовая"));
            EXPECT_FALSE(steel->GetSupplier().Includes(bolt));
            EXPECT_EQ(steel->GetPropValue().Count(), 0);
            EXPECT_FALSE(steel->isDirty());
        } else {
            EXPECT_EQ(result, steel);
            EXPECT_FALSE(steel->isDirty());
            EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
            EXPECT_TRUE(space.calls.empty()); // view mode checks no access
        }
        // The expression can be true just for an update or view row that ends without OK. If the
        // update Cancel left one dirty object, all three parts would hold and the check would
        // fail.
        EXPECT_FALSE(space.GetSystem()->dirtyObjects().size() > 0 && c.end != Ok && c.mode != wmInsert);
    }
}

TEST_F(WizardRun, AccessHookCodes) {
    struct Case {
        int answer;
        bool runs;
    };
    // Answers 0 and 15 let the wizard run, 11 refuses it. With 11 the window count stays 0, the
    // result is null and the number of stored suppliers is `before + 0`.
    for (const Case c : {Case{0, true}, Case{15, true}, Case{11, false}}) {
        SCOPED_TRACE(c.answer);
        space.lockAnswer = c.answer;
        space.calls.clear();
        shown = 0;
        const int before = storedCount("Supplier");
        act = [&](TestWizardForm* f, TkxWizardForm* w) {
            f->TypeName(QStringLiteral("Новый"));
            Confirm(w);
        };
        osys::Object* result =
            ShowObjectWizard(&space, nullptr, Params(wmInsert, suppliers), Entry(0, "Supplier"));
        // Asserted, not just expected, because the next lines index the first call and must not
        // run on an empty list.
        ASSERT_FALSE(space.calls.empty());
        EXPECT_EQ(space.calls[0].what, QStringLiteral("lock"));
        EXPECT_EQ(space.calls[0].mode, 2);
        EXPECT_TRUE(space.calls[0].flag); // kept: unlockAfter is off
        EXPECT_EQ(shown, c.runs ? 1 : 0);
        EXPECT_EQ(result != nullptr, c.runs);
        EXPECT_EQ(storedCount("Supplier"), before + (c.runs ? 1 : 0));
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        EXPECT_EQ(space.JournalManager()->Levels().Count(), 0);
        EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    }
    // A class outside the check (a document is no tree element) is never asked.
    space.lockAnswer = 11;
    // The hook would still answer 11, a refusal, so a run that succeeds and an empty call list
    // together show that the hook was not consulted.
    space.calls.clear();
    auto* gost = named<TGOST>(QStringLiteral("ГОСТ 1"));
    space.SystemPersistence()->save();
    act = [](TestWizardForm*, TkxWizardForm* w) { Confirm(w); };
    EXPECT_EQ(ShowObjectWizard(&space, gost, Params(wmUpdate), Entry(0, "GOST", false)), gost);
    EXPECT_TRUE(space.calls.empty());
}

TEST_F(WizardRun, RefusedModuleShowsNoWindow) {
    ModuleRecorder module;
    // The conflict is staged before the run: a second manager is hung under the recorder's own
    // manager and already holds a module of kind 5. The driver's module, made on the parent
    // manager, then meets it when it starts.
    auto* theirs = module.manager.Managers.Add(std::make_unique<rc::TCustomRCManager>(true));
    auto* exclusive = new rc::TqorRCModuleDefault(*theirs);
    exclusive->SetKind(5);
    theirs->Modules.Add(exclusive);
    shown = 0;
    TWizardEntry entry = Entry(0, "Material");
    entry.ModuleFactory = module.Factory();
    TNewObjectParams params = Params(wmUpdate, steels);
    // Needed for the call list below: with this flag off the lock would be kept and no "unlock"
    // would be expected, so the test could not tell whether a refusal releases it.
    params.Flag2 = true; // unlockAfter
    EXPECT_EQ(ShowObjectWizard(&space, steel, params, entry), nullptr);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(module.failures.size(), 1u);
    // The failure carries the conflicting modules themselves, here a list with the one exclusive
    // module.
    EXPECT_EQ(module.failures[0], rc::TRCConflicts{exclusive});
    // The order matters: the access lock is taken before the module is tried, so a refused module
    // has to give the lock back even though no window was shown.
    EXPECT_EQ(space.CallNames(), (QStringList{"lock", "unlock"}));
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    EXPECT_EQ(space.JournalManager()->Levels().Count(), 0);
}

// The program's own manager switched on: the default module starts and commits.
TEST_F(WizardRun, DefaultModuleOnTheProgramsManager) {
    rc::TCustomRCManager& manager = QorSocketClient()->GetResourceCompetition()->Manager();
    // This manager belongs to the program's client, not to the test, so its state is remembered
    // here and put back at the end for the tests that follow.
    const bool active = manager.Active;
    manager.Active = true;
    std::vector<int> codes;
    manager.OnNotify = [&](rc::TCustomRCModule&, int code) { codes.push_back(code); };
    act = [&](TestWizardForm*, TkxWizardForm* w) {
        // The module exists for the length of the run only: one is registered while the window is
        // open and none after the call returns.
        EXPECT_EQ(manager.Modules.Count(), 1);
        Confirm(w);
    };
    EXPECT_EQ(ShowObjectWizard(&space, steel, Params(wmUpdate, steels), Entry(0, "Material")), steel);
    EXPECT_EQ(codes, (std::vector<int>{rc::rcnStart, rc::rcnCommit}));
    EXPECT_EQ(manager.Modules.Count(), 0);
    // The handler holds a reference to the local `codes`, so it must be removed before this
    // function ends; a later notification would otherwise write to a destroyed vector.
    manager.OnNotify = nullptr;
    manager.Active = active;
}

TEST_F(WizardRun, UnlockAfterDecidesTheUnlock) {
    for (bool unlockAfter : {false, true}) {
        SCOPED_TRACE(unlockAfter);
        space.calls.clear();
        TNewObjectParams params = Params(wmUpdate, steels);
        params.Flag2 = unlockAfter;
        act = [](TestWizardForm*, TkxWizardForm* w) { Confirm(w); };
        EXPECT_EQ(ShowObjectWizard(&space, steel, params, Entry(0, "Material")), steel);
        ASSERT_FALSE(space.calls.empty());
        EXPECT_EQ(space.calls[0].mode, 4);
        // The hook gets the opposite of the option, as its flag says that the lock is kept. With
        // unlockAfter on, the flag is false and an "unlock" call follows; with it off, the flag is
        // true and none does.
        EXPECT_EQ(space.calls[0].flag, !unlockAfter);
        EXPECT_EQ(space.CallNames().contains("unlock"), unlockAfter);
    }
}

// "Into the base" writes at once only a wizard run on its own. Inside a caller's edit (a picker opened
// from a dialog) the object joins that edit, flag or not: nothing is written before the caller's OK, and
// the caller's Cancel takes it back.
TEST_F(WizardRun, CommitToBaseWritesNowOnlyOutsideAnEnclosingEdit) {
    for (bool enclosed : {true, false})
        for (bool toBase : {false, true}) {
            SCOPED_TRACE(testing::Message() << "enclosed " << enclosed << ", into the base " << toBase);
            writer.records.clear();
            if (enclosed) {
                // Stands in for the calling dialog: it opens an undo block and a journal level of
                // its own, so the wizard's block and level are nested in them.
                space.UndoManager()->BeginChanges();
                space.JournalManager()->PushLevel();
            }
            TNewObjectParams params = Params(wmInsert, steels);
            params.Flag = toBase;
            act = [](TestWizardForm* f, TkxWizardForm* w) {
                f->TypeName(QStringLiteral("База"));
                Confirm(w);
            };
            auto* m =
                dynamic_cast<TMaterial*>(ShowObjectWizard(&space, nullptr, params, Entry(0, "Material")));
            ASSERT_TRUE(m);
            if (!enclosed) {
                // Its record is written with its wizard's OK.
                EXPECT_EQ(writer.records.size(), 1);
                // A run on its own is finished here for both values of the flag. The rest deals
                // with the caller's level and block, which exist only in the enclosed case.
                continue;
            }
            EXPECT_EQ(writer.records.size(), 0);
            // The wizard's own level is gone after OK, so the top one is the caller's again, and
            // the single record must have been handed down to it instead of being written.
            EXPECT_EQ(space.JournalManager()->Levels().Top()->Records.size(), 1);
            // The caller cancels its edit: the object is undone and freed with the block, so it is looked
            // for by its serial.
            const qint32 serial = m->sessionSerial();
            // The serial is read before this point because `m` may dangle once the block is
            // cancelled. Popping the level drops the record, and cancelling the block takes the
            // object back.
            space.JournalManager()->PopLevel();
            space.UndoManager()->CancelChanges();
            osys::Object* kept = nullptr;
            for (osys::Object* o : space.GetSystem()->knownExtent(
                     space.GetSystem()->model().findClass(QString::fromUtf8(TMaterial::ClassName))))
                if (o->sessionSerial() == serial)
                    kept = o;
            // Two outcomes count as taken back: the object is no longer in the known extent, or it
            // is still there but not in the Existing state.
            EXPECT_TRUE(kept == nullptr || kept->existenceState() != osys::ExistenceState::Existing);
        }
}

// The two numberings differ: 0 and 1 stay as they are, while 2 becomes 4 and 7 becomes 5. The
// access hook is expected to receive 4 for an update run.
TEST_F(WizardRun, WizardModeToLockMode) {
    EXPECT_EQ(WizardModeToLockMode(0), 0);
    EXPECT_EQ(WizardModeToLockMode(1), 1);
    EXPECT_EQ(WizardModeToLockMode(2), 4);
    EXPECT_EQ(WizardModeToLockMode(7), 5);
}

TEST_F(WizardRun, ModeSevenIsViewEverywhere) {
    // The caller's 7 is turned into `wmInform` inside the driver, so code that asks the driver for
    // its mode need not know about 7.
    act = [](TestWizardForm* f, TkxWizardForm* w) {
        EXPECT_EQ(f->driver->Mode(), wmInform);
        EXPECT_FALSE(f->driver->Editable());
        w->close();
    };
    // The parent given here differs from the one `steel` has, so that a move made on starting
    // would show up in the check of `GetPartOf` below.
    EXPECT_EQ(ShowObjectWizard(&space, steel, Params(7, otherSuppliers), Entry(wfDescription, "Material")),
              steel);
    // The leaf's Start moved nothing in view mode.
    EXPECT_EQ(steel->GetPartOf(), steels);
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

TEST_F(WizardRun, IdleJobsWaitForTheRun) {
    act = [this](TestWizardForm*, TkxWizardForm* w) {
        // The jobs are run by hand while the window is open. The executor must hold them back, and
        // the same call after the run must execute the job exactly once.
        space.IdleExecutor().RunJobs();
        EXPECT_EQ(job->runs, 0);
        Confirm(w);
    };
    ShowObjectWizard(&space, steel, Params(wmUpdate, steels), Entry(0, "Material"));
    space.IdleExecutor().RunJobs();
    EXPECT_EQ(job->runs, 1);
}

// An exception in the run (here the window cannot be made) leaves nothing suspended or open, and the
// changes are undone.
TEST_F(WizardRun, ExceptionInTheRunClosesEverything) {
    ModuleRecorder module;
    TkxCustomWizard probe;
    // The driver is a local object and still alive when the checks below are made, so they show
    // that `Execute` itself cleans up on an exception, without waiting for the destructor.
    TqorWizard driver(&probe, &space, Params(wmUpdate), nullptr, 0, nullptr);
    driver.SetLockModuleClass(module.Factory());
    driver.Start(steel);
    // Changed after `Start` and before `Execute`. That the old name is back afterwards shows that
    // the undo block already covers this stretch.
    steel->SetName(QStringLiteral("Сломанная"));
    driver.SetWizardFormFactory([]() -> TkxWizardForm* { throw std::runtime_error("window failed"); });
    EXPECT_THROW(driver.Execute(), std::runtime_error);
    space.IdleExecutor().RunJobs();
    EXPECT_EQ(job->runs, 1);
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    EXPECT_EQ(space.JournalManager()->Levels().Count(), 0);
    EXPECT_EQ(module.codes, (std::vector<int>{rc::rcnStart, rc::rcnRollback}));
    EXPECT_EQ(steel->GetName(), QStringLiteral("Сталь тестовая"));
    EXPECT_FALSE(steel->isDirty());
}

// A failing write at OK: the block and level are closed, the module rolled back, the lock released,
// the error reaches the caller and the changes are taken back, so that the object shows what the
// database holds and no later save writes or fails on them.
TEST_F(WizardRun, FailingWriteAtOkTakesTheChangesBack) {
    ModuleRecorder module;
    TkxCustomWizard probe;
    TNewObjectParams params = Params(wmUpdate);
    params.Flag2 = true;
    TqorWizard driver(&probe, &space, params, nullptr, 0, nullptr);
    driver.SetLockModuleClass(module.Factory());
    const QString stored = steel->GetName();
    driver.Start(steel);
    driver.SetWizardFormFactory([this, &probe] {
        auto* form = new TqorWizardForm;
        // A zero timer fires only when events are processed, so the edit and the OK happen after
        // the factory has returned the form and the run is waiting on it, not while the form is
        // being made.
        QTimer::singleShot(0, [form, this, &probe] {
            steel->SetName(QStringLiteral("Несохраняемая"));
            form->ActionOK->trigger();
            // If the failed OK left the window open, nobody would close it and `Execute` would not
            // return. The cancel ends the run, and the test can then report its result.
            if (form->isVisible())
                probe.Cancel();
        });
        return form;
    });
    QWidget panel;
    probe.Steps().Add()->SetPanel(&panel);
    // The write at OK fails.
    space.UndoManager()->SetSystemHandle(space.GetSystem(), [] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(driver.Execute(), std::runtime_error);
    // Puts a working save back before the checks, so that any later write through the undo manager
    // does not fail on the staged error again.
    space.UndoManager()->SetSystemHandle(space.GetSystem(), [this] { space.SystemPersistence()->save(); });
    EXPECT_EQ(space.UndoManager()->Level(), 0);
    EXPECT_EQ(space.JournalManager()->Levels().Count(), 0);
    // Although OK was pressed, the module ends with a rollback: a commit may be reported only
    // after the write has succeeded.
    EXPECT_EQ(module.codes, (std::vector<int>{rc::rcnStart, rc::rcnRollback}));
    EXPECT_TRUE(space.CallNames().contains("unlock"));
    EXPECT_EQ(steel->GetName(), stored);
    EXPECT_FALSE(steel->isDirty());
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    // The idle save finds nothing left to write.
    space.IdleExecutor().RunJobs();
    EXPECT_EQ(job->runs, 1);
    EXPECT_EQ(steel->GetName(), stored);
}

// Covers the four combinations of the inner wizard's flag and the outer ending. The outcome for
// the inner object must follow the outer ending alone.
TEST_F(WizardRun, NestedWizards) {
    for (bool innerToBase : {false, true}) {
        for (bool outerOk : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("inner to base %1, outer OK %2").arg(innerToBase).arg(outerOk).toStdString());
            writer.records.clear();
            TMaterial* inner = nullptr;
            qint32 innerSerial = 0;
            int innerRuns = 0;
            act = [&](TestWizardForm* outerForm, TkxWizardForm* outerWindow) {
                // `act` serves both windows. Its first call is for the outer one and opens the
                // inner wizard, which calls `act` again before the first call has finished. In
                // that second call the counter is 2, and the "outer" parameters are really the
                // inner form and window.
                if (++innerRuns > 1) {
                    // The inner window.
                    EXPECT_TRUE(FindWizardByFormClass(&TestWizardForm::staticMetaObject));
                    // Two of each: one block and one level from the outer run, one more from the
                    // inner run on top of them.
                    EXPECT_EQ(space.UndoManager()->Level(), 2);
                    EXPECT_EQ(space.JournalManager()->Levels().Count(), 2);
                    space.IdleExecutor().RunJobs();
                    EXPECT_EQ(job->runs, 0);
                    outerForm->TypeName(QStringLiteral("Внутренний"));
                    Confirm(outerWindow);
                    return;
                }
                TNewObjectParams params = Params(wmInsert, steels);
                params.Flag = innerToBase;
                inner =
                    dynamic_cast<TMaterial*>(ShowObjectWizard(&space, nullptr, params, Entry(0, "Material")));
                ASSERT_TRUE(inner);
                // Taken while the object is certainly alive. After an outer Cancel the pointer can
                // only be compared with null, and the search below relies on this number.
                innerSerial = inner->sessionSerial();
                EXPECT_TRUE(inner->isNew()); // saved only with the outermost block
                // Into the outer run's level, flag or not: the outer run decides.
                EXPECT_EQ(space.JournalManager()->Levels().Top()->Records.size(), 1);
                space.IdleExecutor().RunJobs();
                EXPECT_EQ(job->runs, 0); // still suspended by the outer run
                if (outerOk)
                    Confirm(outerWindow);
                else
                    outerWindow->ActionCancel->trigger();
            };
            dialogs.Answer(mrYes);
            osys::Object* outer =
                ShowObjectWizard(&space, steel, Params(wmUpdate, steels), Entry(0, "Material"));
            dialogs.Clear();
            EXPECT_EQ(outer != nullptr, outerOk);
            EXPECT_FALSE(FindWizardByFormClass(&TestWizardForm::staticMetaObject));
            ASSERT_TRUE(inner);
            // The outer Cancel takes the inner object back, into the base or not: it is looked for by its
            // serial, not through the pointer.
            const bool kept = outerOk;
            osys::Object* found = nullptr;
            for (osys::Object* o : space.GetSystem()->knownExtent(
                     space.GetSystem()->model().findClass(QString::fromUtf8(TMaterial::ClassName))))
                if (o->sessionSerial() == innerSerial)
                    found = o;
            // An object missing from the extent gives false here, the same as one found in another
            // state, so both satisfy the Cancel case.
            EXPECT_EQ(found && found->existenceState() == osys::ExistenceState::Existing, kept);
            if (kept && found) {
                EXPECT_FALSE(found->isNew());
                EXPECT_FALSE(found->isDirty());
            }
            // The outer run changes nothing itself, so the only record is the inner insert's: one
            // after the outer OK, none after the outer Cancel.
            EXPECT_EQ(writer.records.size(), kept ? 1 : 0);
            job->runs = 0;
            space.IdleExecutor().RunJobs();
            EXPECT_EQ(job->runs, 1);
            // Reset for the next combination, whose checks inside the windows expect the counter
            // to be 0.
            job->runs = 0;
        }
    }
}

TEST_F(WizardRun, RegistryFindsTheExactFormClass) {
    TkxCustomWizard a, b;
    {
        // A driver can be found from its construction on, without `Start` or `Execute`. The inner
        // braces end both lifetimes, and the lookup after them must then return null.
        TqorWizard outer(&a, &space, Params(wmInform), &TestWizardForm::staticMetaObject, 0, nullptr);
        TqorWizard inner(&b, &space, Params(wmInform), &InnerWizardForm::staticMetaObject, 0, nullptr);
        EXPECT_EQ(FindWizardByFormClass(&TestWizardForm::staticMetaObject), &outer);
        EXPECT_EQ(FindWizardByFormClass(&InnerWizardForm::staticMetaObject), &inner);
        EXPECT_EQ(FindWizardByFormClass(&TObjectSpaceForm::staticMetaObject), nullptr);
    }
    EXPECT_EQ(FindWizardByFormClass(&TestWizardForm::staticMetaObject), nullptr);
    EXPECT_EQ(DisplayValueOrEmpty(nullptr), QString());
    EXPECT_EQ(DisplayValueOrEmpty(bolt), QStringLiteral("Bolt"));
}

// The object class is checked before anything is made; the leaf's class name against the model.
TEST_F(WizardRun, ClassesAreChecked) {
    TkxCustomWizard w;
    // An abstract leaf class and a missing class are both refused in the constructor, which is why
    // no driver variable is needed here.
    EXPECT_THROW(TqorWizard(&w, &space, Params(wmInsert), nullptr, 0, cls("AbsTreeLeaf")),
                 std::invalid_argument);
    EXPECT_THROW(TqorWizard(&w, &space, Params(wmInsert), nullptr, 0, nullptr), std::invalid_argument);
    EXPECT_THROW(TAbsTreeLeafWizard(&w, &space, Params(wmUpdate), nullptr, 0, nullptr,
                                    QStringLiteral("Supplier.allInstances->select(true)"), nullptr, nullptr),
                 std::invalid_argument);
    EXPECT_EQ(FindWizardByFormClass(nullptr), nullptr);
    // An insert driver that made its object before checking the class would leave it here as a
    // dirty object.
    EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
}

namespace {

// The smallest application the instance function can build, with a mutex and product name of its
// own.
class TestApplication : public TCustomApplication {
public:
    using TCustomApplication::TCustomApplication;
    QString GetMutexName() const override { return QStringLiteral("WizardDriverTest"); }
    QString GetProductName() const override { return QStringLiteral("WizardDriverTest"); }
};

} // namespace

// The application's idle jobs are suspended as well as the object space's.
TEST_F(WizardRun, ApplicationIdleJobsWaitForTheRun) {
    // Registered first because the instance below is built by this function.
    RegisterApplicationClass([](quint8 flags) { return std::make_unique<TestApplication>(flags); });
    TCustomApplication* app = ApplicationInstance();
    ASSERT_TRUE(app);
    // The executor takes ownership, and the bare pointer is kept only to read the counter. It is
    // valid until the application is freed, so the last check on it comes before that.
    auto* appJob = new CountingJob;
    app->IdleExecutor().AddJob(0, std::unique_ptr<TIdleJob>(appJob));
    act = [&](TestWizardForm*, TkxWizardForm* w) {
        app->IdleExecutor().RunJobs();
        EXPECT_EQ(appJob->runs, 0);
        Confirm(w);
    };
    ShowObjectWizard(&space, steel, Params(wmUpdate, steels), Entry(0, "Material"));
    app->IdleExecutor().RunJobs();
    EXPECT_EQ(appJob->runs, 1);
    FreeApplicationInstance();
    // An empty function takes the test class out of the registration, so later tests do not get
    // this application.
    RegisterApplicationClass({});
}

} // namespace
