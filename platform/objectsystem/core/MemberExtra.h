#pragma once

#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Subscription.h"

#include <memory>
#include <vector>

namespace osys {

// What a member needs besides its slot, made on first touch: the list of a multi-link, who depends
// on the member, the subscriber entry of a derived member, and changes made to a multi-link before
// it was loaded. Internal to the core.
struct MemberExtra {
    SubscriptionList subscribers;
    std::unique_ptr<ObjectList> list;
    quint32 derivedSlot = 0;
    std::vector<Object*> pendingAdd;
    std::vector<Object*> pendingRemove;
};

} // namespace osys
