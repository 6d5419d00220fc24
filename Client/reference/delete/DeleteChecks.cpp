#include "Client/reference/delete/DeleteChecks.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include "platform/objectsystem/persist/Persistence.h"

#include <exception>
#include <memory>

namespace {

rc::TCustomRCManager* deleteManager = nullptr;

// What both checks start with: the object's space and undo manager, and the delete module started on
// the object. A module that cannot start (another user holds the object) has reported the holders.
struct TCheckStart {
    TObjectSpace* space = nullptr;
    TUndoManager* undo = nullptr;
    std::unique_ptr<rc::TqorRCModuleDelete> module;
    int levelBefore = 0;

    explicit TCheckStart(osys::Object* object) {
        space = FindObjectSpace(object);
        undo = space ? space->UndoManager() : nullptr;
        if (!undo)
            return;
        rc::TCustomRCManager& manager =
            deleteManager ? *deleteManager : QorSocketClient()->GetResourceCompetition()->Manager();
        module = std::make_unique<rc::TqorRCModuleDelete>(manager);
        module->AddObject(object);
        if (!module->Start())
            module.reset();
        levelBefore = undo->Level();
    }
    bool Started() const { return module != nullptr; }
};

// Where the record goes: into the current level of the journal while an enclosing edit is open (it
// goes or stays with that edit), else straight to the journal's writer, the administration module.
void WriteRecord(TObjectSpace* space, const TEventRecord& record, bool enclosing) {
    TEventJournalManager* journal = space->JournalManager();
    if (!journal || !journal->Enabled())
        return;
    if (enclosing) {
        journal->Write(record);
        return;
    }
    if (TCustomEventJournalWriter* writer = journal->Writer()) {
        writer->BeginWriteEvents();
        writer->WriteEvent(record);
        writer->EndWriteEvents();
    }
}

// Closes what a check left open after a failure: the block (when the failure left it open) and the
// module; the failure is shown, the answer is false.
bool Fail(TUndoManager* undo, int levelBefore, rc::TCustomRCModule& module, std::exception_ptr failure) {
    while (undo && undo->Level() > levelBefore) {
        try {
            undo->CancelChanges();
        } catch (...) {
            TellLater(std::current_exception());
            // The level went down all the same; the first failure is the one to show.
        }
    }
    module.Rollback();
    // Told as every command's failure is: a read another program's lock turned down is told once for the
    // user's act, though the window's repaint in the same act met the lock first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

bool IsFat(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root && root->GetIsFatObject();
}

} // namespace

void SetDeleteModuleManager(rc::TCustomRCManager* manager) {
    deleteManager = manager;
}

rc::TCustomRCManager* DeleteModuleManager() {
    if (deleteManager)
        return deleteManager;
    auto* client = QorSocketClient();
    auto* competition = client ? client->GetResourceCompetition() : nullptr;
    return competition ? &competition->Manager() : nullptr;
}

TEventRecord DeletionRecord(osys::Object* object) {
    TEventRecord record;
    if (!object)
        return record;
    record.Kind = GetRightsElementID(object->classInfo());
    record.Code = 3;
    record.Object = DisplayValueOrEmpty(object);
    if (auto* element = dynamic_cast<TAbsTreeElement*>(object))
        if (TAbsTreeNode* parent = element->GetPartOf())
            record.Details = QStringLiteral("Родительская группа \"%1\"").arg(parent->GetPath());
    return record;
}

bool DeleteObjectWithCheck(osys::Object* object, int flags, const QString& question) {
    if (!object || object->isDeleted() || !(flags & dofDelete))
        return false;
    TCheckStart start(object);
    if (!start.Started())
        return false;
    TObjectSpace* space = start.space;
    TUndoManager* undo = start.undo;
    rc::TqorRCModuleDelete* module = start.module.get();
    const int levelBefore = start.levelBefore;
    const bool enclosing = levelBefore > 0;
    std::unique_ptr<TfrmCanDeleteObjectEx> form;
    bool deleted = false;
    bool cancelled = false;
    TEventRecord record;
    try {
        form = std::make_unique<TfrmCanDeleteObjectEx>(object, flags, question);
        form->SetObjectSpace(space);
        undo->BeginChanges();
        const int lock = space->LockObject(object, 8, !(flags & dofUnlockFirst));
        if (lock == 0 || lock == 11 || lock == 15) {
            if (flags & dofRecord)
                record = DeletionRecord(object);
            if (!IsFat(object)) {
                bool yes = true;
                if ((flags & dofInteractive) && (flags & dofAsk))
                    yes = question.isEmpty() ? ConfirmDelete(DisplayValueOrEmpty(object))
                                             : ConfirmDlg(question);
                if (yes) {
                    if (flags & dofUnlockFirst)
                        space->UnlockObject(object);
                    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object))
                        root->TmpFlagOn(tmpChangedInWizard);
                    object->deleteObject();
                    deleted = true;
                }
            } else {
                if (flags & dofInteractive)
                    form->Execute();
                else
                    form->DeleteNow();
                if (form->Failure)
                    std::rethrow_exception(form->Failure);
                deleted = form->Deleted();
                cancelled = form->Cancelled();
            }
        }
        if (deleted && !cancelled) {
            // A failing write closes the block and leaves the deletion pending in memory.
            undo->CommitChanges();
            module->Commit();
            if (flags & dofRecord)
                WriteRecord(space, record, enclosing);
            return true;
        }
    } catch (...) {
        return Fail(undo, levelBefore, *module, std::current_exception());
    }
    while (undo->Level() > levelBefore)
        undo->CancelChanges();
    module->Rollback();
    return false;
}

bool DeleteGroupWithCheck(osys::Object* group, int flags, const TBeforeGroupDelete& beforeDelete,
                          void* data) {
    auto* node = dynamic_cast<TAbsTreeNode*>(group);
    if (!node || node->isDeleted())
        return false;
    TCheckStart start(group);
    if (!start.Started())
        return false;
    TObjectSpace* space = start.space;
    TUndoManager* undo = start.undo;
    rc::TqorRCModuleDelete* module = start.module.get();
    const int levelBefore = start.levelBefore;
    const bool enclosing = levelBefore > 0;
    const bool interactive = flags & dgfInteractive;
    bool result = false;
    try {
        TEventRecord record;
        if (flags & dgfRecord)
            record = DeletionRecord(group);
        if (node->GetParts().Count() > 0 || node->GetHasLinks()) {
            // A document group's proxies come with their documents in one pass, not one by one.
            if (dynamic_cast<TGostGroup*>(group) && space->SystemPersistence()) {
                osys::ObjectList proxies;
                TAbsTreeManager manager(*space->SystemPersistence());
                manager.GetChildObjects(group->classInfo(), node->LeafClass(), tsElements, true, group,
                                        proxies);
                if (const osys::ClassInfo* leaf = node->LeafClass(); leaf && !proxies.items().empty())
                    space->SystemPersistence()->fetchLink(proxies.items(),
                                                          leaf->memberIndex(QStringLiteral("gost")));
            }
            TfrmCanDeleteGroup form(group, flags, beforeDelete, data);
            if (interactive) {
                result = form.ShowModal() == QDialog::Accepted;
                if (form.Failure)
                    std::rethrow_exception(form.Failure);
            } else {
                result = form.RunDeletion();
            }
        } else {
            if (interactive && !ConfirmDelete(node->GetName())) {
                module->Rollback();
                return false;
            }
            // Like every other path: inside a block of its own, committed at once.
            undo->BeginChanges();
            if (beforeDelete)
                beforeDelete(data);
            node->TmpFlagOn(tmpChangedInWizard);
            node->deleteObject();
            undo->CommitChanges();
            result = true;
        }
        if (result && (flags & dgfRecord))
            WriteRecord(space, record, enclosing);
    } catch (...) {
        return Fail(undo, levelBefore, *module, std::current_exception());
    }
    if (result)
        module->Commit();
    else
        module->Rollback();
    return result;
}

void RegisterDeleteChecks() {
    TClientServices& services = ClientServices();
    services.DeleteObjectWithCheck = [](osys::Object* leaf, int flags, const QString& question) {
        return DeleteObjectWithCheck(leaf, flags, question);
    };
    services.DeleteGroupWithCheck = [](osys::Object* group, int flags, const TBeforeGroupDelete& before,
                                       void* data) {
        return DeleteGroupWithCheck(group, flags, before, data);
    };
}
