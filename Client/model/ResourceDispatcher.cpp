// The resource dispatcher's mirror objects and the resource-competition objects: transient, filled
// by the multi-user code; the model only gives them their starting state.
#include "Client/model/BusinessClasses.h"

void TRDElement::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetInvalid(false);
}

void TRCManager::completeCreate() {
    TRCElement::completeCreate();
    SetIsCurrent(false);
}
