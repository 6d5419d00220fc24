/*
 * Turns deletions and member events of model objects into queued follow-up work. Each hook narrows
 * the object to TBusinessClassesRoot and hands it on, and prepareDelete and receiveEvent then
 * choose a branch by dynamic_cast and fill the queues for renaming, typo-size designations, enum
 * sets and material validation. A few cases act at once instead: hashes are refreshed and a
 * document's proxies are renamed. RegisterQorBoldHooks must have run before the managers know
 * these hooks. The validation list is shared through ValidateMaterialList, and the functions at
 * the end read, clear and prune it.
 */
#include "Client/model/QorBoldHooks.h"

#include "Client/base/PendingSaveWork.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/values/EnumSetUtils.h"

namespace {

// Walks a list by index up to the count it had when the walk began; a list that shrank meanwhile
// ends the walk at its end.
template <class L, class F> void walkList(const L& list, F&& visit) {
    // The count is taken once, so objects appended by a visit are not visited. The second loop
    // test guards the index: if 5 entries shrink to 3 during the walk, it stops at i = 3.
    const int count = list.Count();
    for (int i = 0; i < count && i < list.Count(); ++i)
        visit(list[i]);
}

template <class L> void queueAllForRenaming(const L& list) {
    walkList(list, [](TBusinessClassesRoot* o) { RenameSortamentExQueue().AddAffected(o); });
}

void queueForRenaming(TBusinessClassesRoot* object) {
    RenameSortamentExQueue().AddAffected(object);
}

// Lets callers pass the result of a getter directly, even when the link is empty.
void ensureHashes(TBusinessClassesRoot* object) {
    if (object)
        object->EnsureHashes();
}

// Compares the index alone, not the class that declares the member, so ask only after a cast has
// settled what the object is. A null originator matches no member.
bool is(const osys::MemberInfo* member, int number) {
    return member && member->index == number;
}

// Runs before the object goes, while the objects that depend on it can still be reached through
// its links. The first test stands outside the chain because an instance is a property owner too
// and needs both steps.
void prepareDelete(TBusinessClassesRoot* object) {
    if (auto* owner = dynamic_cast<TPropHavingObject*>(object))
        owner->GetPropValue(); // the values are loaded, in one fetch, before the object goes
    // An instance's name is built from its values, so losing one makes the name stale. Values held
    // by other owners queue nothing here.
    if (auto* value = dynamic_cast<TPropValue*>(object)) {
        if (auto* instance = dynamic_cast<TSortamentEx*>(value->GetPropHavingObject()))
            queueForRenaming(instance);
    } else if (auto* gostMat = dynamic_cast<TGOST_Mat*>(object)) {
        queueAllForRenaming(gostMat->GetMaterial());
    } else if (auto* gostSort = dynamic_cast<TGOST_SORT*>(object)) {
        queueAllForRenaming(gostSort->GetSortament());
    } else if (auto* shape = dynamic_cast<TShape*>(object)) {
        queueAllForRenaming(shape->GetSortament());
    } else if (auto* item = dynamic_cast<TPropDefEnumItem*>(object)) {
        EnumSetManager().Add(item);
        // Values of this item that belong to something other than a typo-size row are passed over.
        walkList(item->GetPropValue(), [](TPropValue* value) {
            if (auto* row = dynamic_cast<TTypoSizeValue*>(value->GetPropHavingObject()))
                TypoSizesDesignationBuilder().Add(row);
        });
    } else if (auto* pair = dynamic_cast<TSortamentMaterial*>(object)) {
        // A pair that no instance uses leaves the material's applicability alone, so the material
        // is not listed.
        if (pair->GetSortamentEx().Count() > 0)
            ValidateMaterialList().Include(pair->GetMaterial());
    } else if (auto* instance = dynamic_cast<TSortamentEx*>(object)) {
        if (instance->GetSortamentMaterial())
            ValidateMaterialList().Include(instance->GetMaterial());
    }
}

// A document's proxies carry its designation as their name, wherever they are made or the designation
// changes: the trees, pickers and look-ups by name read the proxy's own name.
void nameProxies(TGOST* gost) {
    // Writing only names that differ leaves proxies that are already right unmodified.
    const QString& name = gost->GetName();
    for (TGOST_Proxy* proxy : gost->GetGost_Proxy())
        if (proxy && !proxy->isDeleted() && proxy->GetName() != name)
            proxy->SetName(name);
}

// First refreshes the hashes of an owner whose set of values changed, then runs the one branch for
// the object's class. A new dependency belongs in the branch of the class that reports the event,
// not of the class that becomes stale.
void receiveEvent(TBusinessClassesRoot* object, const osys::MemberInfo* originator, osys::EventKind event) {
    // The cases that test this flag do their work at once, so they wait for that one kind of
    // event. Queue entries are made at other kinds too, which is harmless because a queue holds an
    // object once.
    const bool completed = event == osys::EventKind::Completed;
    if (auto* owner = dynamic_cast<TPropHavingObject*>(object))
        if (is(originator, TPropHavingObject::M_propValue) && completed)
            owner->EnsureHashes();

    if (auto* material = dynamic_cast<TMaterial*>(object)) {
        if (is(originator, TMaterial::M_ability))
            ValidateMaterialList().Include(material);
        else if (is(originator, TNameAbleObject::M_name) || is(originator, TMaterial::M_gost_Mat))
            queueForRenaming(material);
    } else if (auto* instance = dynamic_cast<TSortamentEx*>(object)) {
        if (is(originator, TPropHavingObject::M_options))
            ValidateMaterialList().Include(instance->GetMaterial());
        if (is(originator, TSortamentEx::M_code))
            queueForRenaming(instance);
    } else if (auto* sortament = dynamic_cast<TSortament*>(object)) {
        // The sortament itself is queued and stands for its instances, as a material does above. A
        // shape or a document has to be resolved to its sortaments, materials or instances first.
        if (is(originator, TNameAbleObject::M_name) || is(originator, TSortament::M_gost_SORT))
            queueForRenaming(sortament);
    } else if (auto* shape = dynamic_cast<TShape*>(object)) {
        if (is(originator, TNameAbleObject::M_name))
            queueAllForRenaming(shape->GetSortament());
    } else if (auto* row = dynamic_cast<TTypoSizeValue*>(object)) {
        if (is(originator, TTypoSizeValue::M_itemValue))
            queueAllForRenaming(row->GetSortamentEx());
    } else if (auto* gost = dynamic_cast<TGOST*>(object)) {
        // A change in the set of proxies counts as well as a new name, because a proxy just
        // attached may still carry another name.
        if ((is(originator, TNameAbleObject::M_name) || is(originator, TGOST::M_gost_Proxy)) && completed)
            nameProxies(gost);
        if (is(originator, TNameAbleObject::M_name)) {
            // The three roles are tested independently, since nothing here rules out a document
            // having more than one. The TU role leads straight to instances, the other two to
            // materials and sortaments.
            if (TGOST_TU* tu = gost->GetGost_TU())
                queueAllForRenaming(tu->GetSortamentEx());
            if (TGOST_Mat* mat = gost->GetGost_Mat())
                queueAllForRenaming(mat->GetMaterial());
            if (TGOST_SORT* sort = gost->GetGost_Sort())
                queueAllForRenaming(sort->GetSortament());
        } else if (is(originator, TGOST::M_gost_Proxy)) {
            gost->EnsureHashes();
        }
    } else if (auto* value = dynamic_cast<TPropValue*>(object)) {
        TPropHavingObject* owner = value->GetPropHavingObject();
        // A value gets its definition and its owner in separate steps, as AddEnumPropValue does,
        // so an event can arrive with one of them still missing. The hashes wait until both are
        // there.
        if (owner && value->GetPropDef() && completed)
            owner->EnsureHashes();
        if (auto* instance = dynamic_cast<TSortamentEx*>(owner))
            if (originator && originator->isAttribute() && !originator->isDerived())
                queueForRenaming(instance);
    } else if (auto* def = dynamic_cast<TPropDef*>(object)) {
        if (is(originator, TPropDef::M_items) && completed)
            def->EnsureHashes();
    } else if (auto* item = dynamic_cast<TPropDefEnumItem*>(object)) {
        // Done for whichever member of the item reported, since the item is part of its
        // definition's hashes.
        ensureHashes(item->GetPropDef());
        if (is(originator, TPropDefEnumItem::M_code))
            EnumSetManager().Add(item);
        if (is(originator, TPropDefEnumItem::M_itemValue)) {
            // A new item text reaches names by two ways: through the typo-size rows built from it
            // and through the owners of values that hold it.
            TypoSizesDesignationBuilder().Add(item);
            // The names built from a value with this item: the instance that holds the value, or
            // the instances of the material, sortament or pair that holds it.
            walkList(item->GetPropValue(),
                     [](TPropValue* value) { queueForRenaming(value->GetPropHavingObject()); });
        }
    } else if (auto* description = dynamic_cast<TDescription*>(object)) {
        if (auto* owner = dynamic_cast<TPropDefEnumItem*>(description->GetOwner()))
            ensureHashes(owner->GetPropDef());
    } else if (auto* pattern = dynamic_cast<TDesignationPattern*>(object)) {
        // Works in two steps: other events only bring the pattern's hashes up to date in the last
        // branch, and an event from hashA itself is what queues the dependants.
        if (is(originator, TDesignationPattern::M_hashA)) {
            TBusinessClassesRoot* owner = pattern->GetOwner();
            if (auto* tu = dynamic_cast<TGOST_TU*>(owner))
                queueAllForRenaming(tu->GetSortamentEx());
            else if (auto* sort = dynamic_cast<TGOST_SORT*>(owner))
                queueAllForRenaming(sort->GetSortament());
            // A sortament's stored rows are built again at the save, and their new texts rename the
            // instances; the rows of a sortament not yet stored are built by whoever makes them.
            else if (auto* sortament = dynamic_cast<TSortament*>(owner); sortament && !sortament->isNew())
                TypoSizesDesignationBuilder().Add(sortament);
        } else {
            pattern->EnsureHashes();
        }
    } else if (auto* field = dynamic_cast<TFieldDef*>(object)) {
        // The field queues nothing itself. If refreshing the pattern changes hashA, the pattern's
        // own branch above deals with the dependants.
        ensureHashes(field->GetDesignationPattern());
    }
}

} // namespace

void TqorPrepareDeleteHook::Execute(osys::Object* object) {
    if (auto* o = dynamic_cast<TBusinessClassesRoot*>(object))
        prepareDelete(o);
}

void TqorReceiveEventFromOwnerHook::Execute(osys::Object* object, const osys::MemberInfo* originator,
                                            osys::EventKind event) {
    if (auto* o = dynamic_cast<TBusinessClassesRoot*>(object))
        receiveEvent(o, originator, event);
}

void TqorPrepareUpdateHook::Execute(osys::Object* object) {
    // The cast gives null both for a null pointer and for an object outside the business model, so
    // the test below covers both.
    auto* o = dynamic_cast<TBusinessClassesRoot*>(object);
    if (o && !o->isDeleted())
        o->EnsureHashes();
}

void RegisterQorBoldHooks() {
    // The initialiser of a function-local static runs once, and a concurrent first caller waits
    // for it, so the hooks cannot be added twice.
    static const bool registered = [] {
        if (TCustomBoldHook* update = PrepareUpdateHooks().AddHook<TqorPrepareUpdateHook>())
            update->SetEnabled(false);
        PrepareDeleteHooks().AddHook<TqorPrepareDeleteHook>();
        ReceiveEventFromOwnerHooks().AddHook<TqorReceiveEventFromOwnerHook>();
        return true;
    }();
    (void)registered;
}

void TValidateMaterialList::Include(osys::Object* object) {
    // Turns away objects in any other existence state; the check for duplicates is left to Add.
    if (object && object->existenceState() == osys::ExistenceState::Existing)
        Add(object);
}

TValidateMaterialList& ValidateMaterialList() {
    static TValidateMaterialList list;
    // The list is declared first because this callback clears it; being static, it needs no
    // capture. The int exists only to tie the registration to a one-time initialiser.
    static const int pending = RegisterPendingSaveWork([] { list.Clear(); });
    Q_UNUSED(pending);
    return list;
}

TMaterialList ValidatedVodudorud() {
    TMaterialList result;
    const TValidateMaterialList& list = ValidateMaterialList();
    // An entry whose object is gone yields no material and is skipped, but it is not removed from
    // the list here.
    for (int i = 0; i < list.Count(); ++i)
        if (auto* material = dynamic_cast<TMaterial*>(list.Alive(i)))
            result.Add(material);
    return result;
}

void ClearValidateMaterialList() {
    ValidateMaterialList().Clear();
}

bool InValidateMaterialList(const osys::Object* object) {
    return ValidateMaterialList().Contains(object);
}

void RemoveFromValidateMaterialList(const osys::Object* object) {
    ValidateMaterialList().Remove(object);
}
