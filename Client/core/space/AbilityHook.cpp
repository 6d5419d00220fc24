#include "Client/core/space/AbilityHook.h"

#include "Client/base/PendingSaveWork.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/AbilityViews.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QStringList>
#include <exception>

namespace {

// The members whose unsaved change makes the applicability lists stale when the object's group is
// written last (update type 3), by the class that has them.
struct TWatched {
    const char* className;
    std::vector<const char*> members;
};
const std::vector<TWatched>& WatchedMembers() {
    static const std::vector<TWatched> watched = {
        {"AbilityAbsTreeLeaf", {"partOf"}},
        {"AbilityAbsTreeNode", {"partOf"}},
        {"SortamentEx", {"options"}},
        {"Material", {"ability", "gost_Mat"}},
        {"Sortament", {"gost_SORT", "shape", "processing"}},
    };
    return watched;
}

bool WatchedMemberDirty(const osys::Object* object) {
    for (const TWatched& w : WatchedMembers()) {
        if (!object->isA(QString::fromLatin1(w.className)))
            continue;
        for (const char* name : w.members)
            if (const osys::MemberInfo* mi = object->findMember(QString::fromLatin1(name));
                mi && osys::StoreAccess::isMemberDirty(object, mi->index))
                return true;
    }
    return false;
}

} // namespace

const QStringList& AbilityOrphanQueries() {
    static const QStringList queries{
        QStringLiteral("SELECT GOST.BOLD_ID, GOST.BOLD_TYPE FROM GOST LEFT JOIN GOST_PROXY ON "
                       "GOST.BOLD_ID=GOST_PROXY.GOST WHERE (GOST_PROXY.GOST IS NULL)"),
        QStringLiteral(
            "SELECT PROPSUBVALUE.BOLD_ID FROM PROPSUBVALUE LEFT JOIN PROPSUBVALUEITEM ON "
            "PROPSUBVALUE.BOLD_ID=PROPSUBVALUEITEM.PROPSUBVALUE WHERE PROPSUBVALUEITEM.PROPSUBVALUE "
            "IS NULL"),
        QStringLiteral(
            "SELECT PROPVALUE.BOLD_ID FROM PROPDEF INNER JOIN (PROPVALUE LEFT JOIN PROPSUBVALUE ON "
            "PROPVALUE.BOLD_ID=PROPSUBVALUE.OWNERPROPVALUE) ON PROPDEF.BOLD_ID=PROPVALUE.PROPDEF WHERE "
            "(PROPSUBVALUE.OWNERPROPVALUE IS NULL) AND (PROPDEF.PROPTYPE=4)"),
    };
    return queries;
}

std::function<void(TAbilityPMUpdateHook& hook)>& PendingAbilityManagerSlot() {
    static std::function<void(TAbilityPMUpdateHook & hook)> slot;
    return slot;
}

TAbilityPMUpdateHook::TAbilityPMUpdateHook()
    // The categories a refused save flagged are not stale: nothing of it was written.
    : pendingKey_(RegisterPendingSaveWork([this] {
          for (bool& f : flags_)
              f = false;
      })) {}

TAbilityPMUpdateHook::~TAbilityPMUpdateHook() {
    UnregisterPendingSaveWork(pendingKey_);
}

void TAbilityPMUpdateHook::SetConnection(const QSqlDatabase& connection) {
    connection_ = connection;
    sql_.reset();
    if (system_ && connection_.isValid())
        sql_ = std::make_unique<TBoldADOSQLDirect>(*system_, connection_);
}

void TAbilityPMUpdateHook::SetSystem(osys::persist::Persistence* system) {
    system_ = system;
    sql_.reset();
    if (system_ && connection_.isValid())
        sql_ = std::make_unique<TBoldADOSQLDirect>(*system_, connection_);
}

void TAbilityPMUpdateHook::Trace(const QString& text) const {
    if (tracer_)
        tracer_->Trace(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

bool TAbilityPMUpdateHook::AnyFlag() const {
    for (bool f : flags_)
        if (f)
            return true;
    return false;
}

void TAbilityPMUpdateHook::UpdateNotification(int eventKind, const std::vector<qint32>& ids, int updateType) {
    TCustomPMUpdateHook::UpdateNotification(eventKind, ids, updateType);
    if (!GetActive() || eventKind != EventBeforeWrite || !system_)
        return;
    // Inside the save: what it looks at is in memory (the objects known by identity and their unsaved
    // members), so it reads nothing the database could refuse.
    Notify(ids, updateType);
}

void TAbilityPMUpdateHook::Notify(const std::vector<qint32>& ids, int updateType) {
    for (int category = 0; category < CategoryCount; ++category) {
        if (flags_[category])
            continue;
        for (qint32 id : ids)
            if (Touches(category, id, updateType)) {
                flags_[category] = true;
                break;
            }
    }
}

bool TAbilityPMUpdateHook::Touches(int category, qint32 id, int updateType) const {
    if (updateType == UpdateDeleted && category != caAbility)
        return true;
    const osys::Object* object = osys::StoreAccess::known(system_->space(), id);
    if (updateType == UpdateDeleted)
        return object && WatchedMemberDirty(object);
    if (!object || !object->isLoaded())
        return true;
    return !object->isA(QString::fromUtf8(TSelReference::ClassName));
}

osys::ObjectList TAbilityPMUpdateHook::LoadIdListFromView(const osys::ClassInfo* cls,
                                                          const QString& viewName) const {
    if (!system_)
        return osys::ObjectList(cls);
    return ::LoadIdListFromView(system_->space(), cls, viewName);
}

namespace {

// Whether memory still holds what the database lacks for the orphan.
bool HeldInMemory(osys::Object* object) {
    auto alive = [](const osys::ObjectList& list) {
        for (osys::Object* o : list)
            if (o && !o->isDeleted())
                return true;
        return false;
    };
    if (auto* document = dynamic_cast<TGOST*>(object))
        return alive(document->GetGost_Proxy().items());
    if (auto* subValue = dynamic_cast<TPropSubValue*>(object))
        return alive(subValue->GetItem().items());
    if (auto* value = dynamic_cast<TPropValue*>(object))
        return alive(value->GetPropSubValue().items());
    return false;
}

void DeleteOrphans(TAbilityPMUpdateHook& hook) {
    TBoldADOSQLDirect* sql = hook.SQLDirect();
    osys::persist::Persistence* system = hook.System();
    if (!sql || !system)
        return;
    const QStringList& queries = AbilityOrphanQueries();
    // A query or a deletion the database turns down goes up: the save is written, and the user hears
    // that what follows it could not be read; the orphans stay for the next save's turn. A deletion a
    // rule of the model refuses is traced and passed over.
    for (int q = 0; q < queries.size(); ++q) {
        osys::ObjectList list;
        {
            sql->Open(queries[q]);
            QList<int> types;
            if (q == 0) {
                // The documents' rows say their class, so each block is read from its table at once.
                const osys::ClassInfo* cls =
                    system->space().model().findClass(QString::fromUtf8(TGOST::ClassName));
                if (const osys::persist::ClassMap* map = cls ? system->mapping().of(cls) : nullptr) {
                    types << map->typeCode;
                    for (const osys::persist::TableSlice& slice : map->extent)
                        for (int code : slice.typeCodes)
                            if (!types.contains(code))
                                types << code;
                }
            }
            sql->FillObjectList(list, types, false);
            sql->Close();
        }
        for (osys::Object* object : list.items()) {
            try {
                if (!object || object->isDeleted() || HeldInMemory(object))
                    continue;
                system->space().deleteObject(object);
            } catch (const std::exception& e) {
                // A deletion a rule of the model refuses is passed over; one the database turned down is
                // not.
                if (IsReadFailure(e))
                    throw;
                hook.Trace(QStringLiteral("Применяемость: не удалось удалить объект %1: %2")
                               .arg(object->id())
                               .arg(QString::fromUtf8(e.what())));
            }
        }
    }
}

void InvertTrigger(TUserConfig* config, int category) {
    switch (category) {
    case TAbilityPMUpdateHook::caAbility:
        config->SetAbilityTriggered(!config->GetAbilityTriggered());
        break;
    case TAbilityPMUpdateHook::caComposites:
        config->SetCompositesTriggered(!config->GetCompositesTriggered());
        break;
    case TAbilityPMUpdateHook::caGluing:
        config->SetGluingTriggered(!config->GetGluingTriggered());
        break;
    default:
        config->SetCoupleTriggered(!config->GetCoupleTriggered());
        break;
    }
}

} // namespace

void AbilityHookReloadCategories(TAbilityPMUpdateHook& hook) {
    if (!hook.GetActive())
        return;
    // A category is cleared only once its lists are to be read again: one whose trigger could not be
    // inverted (the read the database turned down goes up) stays flagged for the next save.
    TUserConfig* config = hook.UserConfig();
    for (int category = 0; category < TAbilityPMUpdateHook::CategoryCount; ++category) {
        if (!hook.Flag(category))
            continue;
        if (config && !config->isDeleted())
            InvertTrigger(config, category);
        hook.SetFlag(category, false);
    }
    DeleteOrphans(hook);
}
