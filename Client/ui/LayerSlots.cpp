/*
 * Runs the four installers in turn, the stored text captions first and the editor dispatch last.
 */
#include "Client/ui/LayerSlots.h"

#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/LockWindows.h"
#include "Client/ui/StoredTextField.h"

void InstallLayerSlots() {
    InstallStoredTextCaptions();
    InstallCommonUtilsDataModule();
    InstallLockWindows();
    InstallEditorDispatch();
}
