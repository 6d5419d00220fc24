#include "Client/base/PendingSaveWork.h"

#include <map>

namespace {

std::map<int, std::function<void()>>& Queues() {
    // Never destroyed: queues of statics may unregister after the end of main.
    static auto* queues = new std::map<int, std::function<void()>>;
    return *queues;
}

} // namespace

int RegisterPendingSaveWork(std::function<void()> drop) {
    static int next = 0;
    Queues().emplace(++next, std::move(drop));
    return next;
}

void UnregisterPendingSaveWork(int key) {
    Queues().erase(key);
}

void DropPendingSaveWork() {
    // A drop may register or unregister another queue: a copy is walked.
    const auto queues = Queues();
    for (const auto& [key, drop] : queues)
        drop();
}
