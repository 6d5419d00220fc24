#pragma once

#include "Client/base/PMUpdateHook.h"
#include "Client/base/TracerIntf.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class TBoldADOSQLDirect;
class TUserConfig;

namespace osys {
class Object;
struct ClassInfo;
namespace persist {
class Persistence;
}
} // namespace osys

// Keeps the per-user applicability lists (and the composite, gluing and material-pair lists) fresh:
// while a save writes, it notes which categories the written objects touch; after the save the object
// space has the noted categories derived again (their triggers inverted) and the records left without
// their owners deleted (AbilityHookReloadCategories).
//
// The hook hears the save from inside the persistence, and reads nothing there: it looks at the objects
// in memory only. An object it cannot locate flags the category (the safe side).
class TAbilityPMUpdateHook : public TCustomPMUpdateHook {
public:
    enum TCategory { caAbility = 0, caComposites = 1, caGluing = 2, caCouple = 3, CategoryCount = 4 };

    TAbilityPMUpdateHook();
    ~TAbilityPMUpdateHook() override;

    // The SQL executor's connection and object system (the object space binds both when it opens).
    void SetConnection(const QSqlDatabase& connection);
    void SetSystem(osys::persist::Persistence* system);
    osys::persist::Persistence* System() const { return system_; }
    const QSqlDatabase& Connection() const { return connection_; }
    // The executor over the bound connection and system; none until both are bound.
    TBoldADOSQLDirect* SQLDirect() const { return sql_.get(); }
    // The user configuration whose triggers are inverted (asked at each reload: the user may change).
    void SetUserConfigSource(std::function<TUserConfig*()> source) { config_ = std::move(source); }
    TUserConfig* UserConfig() const { return config_ ? config_() : nullptr; }
    void SetTracer(ICustomTracerPtr tracer) { tracer_ = std::move(tracer); }
    void Trace(const QString& text) const;

    bool Flag(int category) const { return category >= 0 && category < CategoryCount && flags_[category]; }
    void SetFlag(int category, bool value) {
        if (category >= 0 && category < CategoryCount)
            flags_[category] = value;
    }
    bool AnyFlag() const;

    void UpdateNotification(int eventKind, const std::vector<qint32>& ids, int updateType) override;
    // The objects of the class whose identities the applicability view returns (one of the fixed
    // names of AbilityViewNames()).
    osys::ObjectList LoadIdListFromView(const osys::ClassInfo* cls, const QString& viewName) const;

private:
    void Notify(const std::vector<qint32>& ids, int updateType);
    // Whether the object of the identity makes the category stale.
    bool Touches(int category, qint32 id, int updateType) const;

    QSqlDatabase connection_;
    osys::persist::Persistence* system_ = nullptr;
    std::unique_ptr<TBoldADOSQLDirect> sql_;
    std::function<TUserConfig*()> config_;
    ICustomTracerPtr tracer_;
    bool flags_[CategoryCount] = {};
    int pendingKey_ = 0;
};

// When the hook is active: inverts the trigger of each flagged category (its derived lists are read
// again), clears the flags, then deletes the orphans of the three fixed queries (documents without a
// proxy, property sub-values without items, set-type property values without sub-values), each list
// from its first object; a deletion a rule of the model refuses is traced and passed over. Records that
// objects in memory still hold (a new proxy of the document, a new item of the sub-value, a new sub-value of
// the value) are kept: the queries see the database only. A read or a deletion the database turns down
// raises, to the save's caller; a category whose trigger was not inverted stays flagged.
void AbilityHookReloadCategories(TAbilityPMUpdateHook& hook);

// The three orphan queries in their order (the program's own texts).
const QStringList& AbilityOrphanQueries();

// The windows layer's applicability manager for the vodudorud queued for validation
// (ShowPendingAbilityManager, filled at start-up); the object space runs it before each save. Empty:
// nothing is proposed.
std::function<void(TAbilityPMUpdateHook& hook)>& PendingAbilityManagerSlot();
