#include "Client/ui/UndoBlock.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"

#include <QDialog>

bool ExecInUndoBlock(QDialog& dialog, TUndoManager* undo, const std::function<bool()>& committed) {
    if (undo) {
        // Closing with changes asks whether to drop them: that needs an explorer of the changes.
        if (!undo->Explorer())
            undo->SetExplorer(std::make_unique<TDefaultDirtyObjectsExplorer>(undo));
        undo->BeginChanges();
    }
    try {
        dialog.exec();
    } catch (...) {
        if (undo)
            undo->CancelChanges();
        throw;
    }
    return !undo || EndVisitBlock(undo, committed);
}

bool EndVisitBlock(TUndoManager* undo, const std::function<bool()>& committed) {
    try {
        if (committed())
            undo->CommitChanges();
        else
            undo->CancelChanges();
    } catch (const std::exception& e) {
        // The window is closed already: the user hears what became of the visit.
        ShowCommandFailure(e);
        return false;
    }
    return true;
}

bool ChangeInUndoBlock(TUndoManager* undo, const QString& what, const std::function<void()>& change) {
    try {
        if (undo)
            undo->BeginChanges();
        try {
            change();
        } catch (...) {
            if (undo)
                undo->CancelChanges();
            throw;
        }
        if (undo)
            undo->CommitChanges();
        return true;
    } catch (const std::exception& e) {
        ShowCommandFailure(e, what);
        return false;
    }
}

bool CommitDialogBlock(TUndoManager* undo) {
    if (!undo)
        return true;
    const bool keep = undo->KeepsWorkOnLostConnection();
    undo->SetKeepsWorkOnLostConnection(false);
    try {
        undo->CommitChanges();
        undo->SetKeepsWorkOnLostConnection(keep);
        return true;
    } catch (const std::exception& e) {
        undo->SetKeepsWorkOnLostConnection(keep);
        // A read another program's lock turned down is told once for the user's act: the window's own
        // reads of the same press (a row made current, a hash of what is saved) may have told it already.
        if (IsLockedReadFailure(e))
            ShowCommandFailure(e);
        else
            ShowError(RefusalReason(e));
    }
    try {
        undo->BeginChanges();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
    return false;
}

bool MayCloseDiscarding(TUndoManager* undo) {
    return !undo || !undo->InChanges() || undo->ConfirmDiscard(cdNewestBlock);
}
