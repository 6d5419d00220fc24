/*
 * Pairs LockResource with at most one UnlockResource: held_ is true only after a zero answer from
 * a real space, and is cleared before the unlock.
 */
#include "Client/core/space/ResourceLock.h"

#include "Client/core/space/ObjectSpaceImpl.h"

TResourceLock::TResourceLock(TObjectSpace* space, QString resource, int mode)
    : space_(space), resource_(std::move(resource)) {
    if (!space_) {
        granted_ = true;
        return;
    }
    granted_ = space_->LockResource(resource_, mode) == 0;
    held_ = granted_;
}

TResourceLock::~TResourceLock() {
    Release();
}

void TResourceLock::Release() {
    if (!held_)
        return;
    held_ = false;
    space_->UnlockResource(resource_);
}
