#include "Client/ui/LayerSlots.h"

#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/LockWindows.h"

void InstallLayerSlots() {
    InstallCommonUtilsDataModule();
    InstallLockWindows();
    InstallEditorDispatch();
}
