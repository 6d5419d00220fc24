#include "Client/base/PMUpdateHook.h"

#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

namespace {
// Never destroyed: a hook owned by something torn down at exit (a session closed by an exit handler)
// leaves the list after the statics made before it are gone.
std::vector<TCustomPMUpdateHook*>& List() {
    static auto* list = new std::vector<TCustomPMUpdateHook*>;
    return *list;
}
} // namespace

TCustomPMUpdateHook::TCustomPMUpdateHook() {
    List().push_back(this);
}

TCustomPMUpdateHook::~TCustomPMUpdateHook() {
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TCustomPMUpdateHook*>& TCustomPMUpdateHook::Hooks() {
    return List();
}

void AttachPMUpdateHooks(osys::persist::Persistence& persistence) {
    using Group = osys::persist::Persistence::WriteGroup;
    persistence.setWriteGroupObserver([](Group group, const std::vector<qint32>& ids) {
        const int updateType = group == Group::Inserts   ? TCustomPMUpdateHook::UpdateNew
                               : group == Group::Updates ? TCustomPMUpdateHook::UpdateChanged
                                                         : TCustomPMUpdateHook::UpdateDeleted;
        // A hook may make or drop hooks while it hears: walk a copy, skipping those gone meanwhile.
        const std::vector<TCustomPMUpdateHook*> hooks = TCustomPMUpdateHook::Hooks();
        for (TCustomPMUpdateHook* hook : hooks) {
            const auto& now = TCustomPMUpdateHook::Hooks();
            if (std::find(now.begin(), now.end(), hook) != now.end() && hook->GetActive())
                hook->UpdateNotification(TCustomPMUpdateHook::EventBeforeWrite, ids, updateType);
        }
    });
}
