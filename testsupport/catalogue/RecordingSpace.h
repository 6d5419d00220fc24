#pragma once

#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// An object space whose lock and permission hooks record what they were asked and answer what the
// test sets: lock codes, objects that may not be edited, refused resource and object-set locks.
struct HookCall {
    QString what;
    osys::Object* object = nullptr;
    int mode = 0;
    bool flag = false;
};

class RecordingSpace : public TObjectSpace {
public:
    int lockAnswer = 0;
    std::vector<HookCall> calls;
    QList<osys::Object*> refused;
    std::vector<int> notified;
    std::vector<std::vector<osys::Object*>> lockedLists;
    std::vector<std::vector<osys::Object*>> preparedLists;

    int LockObject(osys::Object* object, int mode, bool flag) override {
        calls.push_back({QStringLiteral("lock"), object, mode, flag});
        return lockAnswer;
    }
    int UnlockObject(osys::Object* object) override {
        calls.push_back({QStringLiteral("unlock"), object});
        return 0;
    }
    bool CanEditObject(osys::Object* object, bool) override { return !refused.contains(object); }
    void Notify(int kind) override { notified.push_back(kind); }
    // The resource and object-set locks: each call is kept in resourceCalls ("lock resource",
    // "unlock resource", "lock objects", "unlock objects", "lock array") with the answers below, so
    // that a test can have a lock refused.
    int lockResourceAnswer = 0;
    bool lockObjectsAnswer = true;
    std::vector<HookCall> resourceCalls;
    QStringList lockedResources;

    int LockResource(const QString& resource, int mode) override {
        resourceCalls.push_back({QStringLiteral("lock resource"), nullptr, mode});
        lockedResources << resource;
        return lockResourceAnswer;
    }
    int UnlockResource(const QString& resource) override {
        resourceCalls.push_back({QStringLiteral("unlock resource")});
        lockedResources.removeOne(resource);
        return 0;
    }
    bool LockObjects(osys::Object* owner, const std::vector<osys::Object*>&) override {
        resourceCalls.push_back({QStringLiteral("lock objects"), owner});
        return lockObjectsAnswer;
    }
    int UnlockObjects(osys::Object* owner, const std::vector<osys::Object*>&) override {
        resourceCalls.push_back({QStringLiteral("unlock objects"), owner});
        return 0;
    }
    bool LockObjectArray(const std::vector<osys::Object*>&) override {
        resourceCalls.push_back({QStringLiteral("lock array")});
        return lockObjectsAnswer;
    }
    // The list locks (each list kept in lockedLists), answered with lockListAnswer.
    bool lockListAnswer = true;
    bool LockObjectList(osys::Object*, const osys::ObjectList& list) override {
        lockedLists.push_back(list.items());
        return lockListAnswer;
    }
    void PrepareSelection(const osys::ObjectList&, osys::Object*, osys::ObjectList& objects) override {
        preparedLists.push_back(objects.items());
    }
    QStringList CallNames() const {
        QStringList out;
        for (const HookCall& c : calls)
            out << c.what;
        return out;
    }
};

// A module manager of a test's own, switched on: the codes its modules were told, in order, and the
// conflicts of the starts it refused.
struct ModuleRecorder {
    rc::TCustomRCManager manager;
    std::vector<int> codes;
    std::vector<rc::TRCConflicts> failures;
    ModuleRecorder() {
        manager.Active = true;
        manager.OnNotify = [this](rc::TCustomRCModule&, int code) { codes.push_back(code); };
        manager.OnStartFail = [this](const rc::TRCConflicts& c) { failures.push_back(c); };
    }
};

class RecordingWriter : public TCustomEventJournalWriter {
public:
    QList<TEventRecord> records;
    int batches = 0;
    void WriteEvent(const TEventRecord& record) override { records << record; }
    void BeginWriteEvents() override { ++batches; }
    void EndWriteEvents() override {}
};

} // namespace testsupport
