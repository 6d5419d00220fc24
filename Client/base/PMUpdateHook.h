#pragma once

#include <vector>

#include <QtGlobal>

namespace osys::persist {
class Persistence;
}

// A hook that hears the persistence's saves: the persistence tells every active hook of the process,
// with event kind 7, once before it writes each group of rows of a save, with the ids of the group:
// update type 2 for the new objects, then 1 for the changed ones, then 3 for the deleted ones.
// A hook enters the process-wide list when made and leaves it when destroyed; it is active from its
// making.
class TCustomPMUpdateHook {
public:
    static constexpr int EventBeforeWrite = 7;
    enum { UpdateChanged = 1, UpdateNew = 2, UpdateDeleted = 3 };

    TCustomPMUpdateHook();
    virtual ~TCustomPMUpdateHook();
    TCustomPMUpdateHook(const TCustomPMUpdateHook&) = delete;
    TCustomPMUpdateHook& operator=(const TCustomPMUpdateHook&) = delete;

    bool GetActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // Nothing in the base.
    virtual void UpdateNotification(int eventKind, const std::vector<qint32>& ids, int updateType) {}

    // Every hook of the process, in the order of making.
    static const std::vector<TCustomPMUpdateHook*>& Hooks();

private:
    bool active_ = true;
};

// The persistence tells the active hooks of the process before each group of a save.
void AttachPMUpdateHooks(osys::persist::Persistence& persistence);
