/*
 * Deletes one object together with its dependants and reports each step to a progress listener.
 * SetObject chooses the target and drops earlier groups; Collect evaluates the class's OCL rules
 * against it and keeps a group for a rule that finds two or more objects; DeleteAll collects if
 * needed, then deletes group by group and the object last. Target and dependants are held weakly
 * and looked up again right before deletion. Once a run has begun, its groups are dropped at the
 * end, whether it finished, stopped or failed.
 */
#include "Client/reference/delete/ObjectDetail.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/ocl/Evaluator.h"

TObjectDetailGroup* TObjectDetailGroupList::Add(const QString& caption) {
    groups_.push_back(std::make_unique<TObjectDetailGroup>(caption));
    return groups_.back().get();
}

TObjectDetailGroup* TObjectDetailGroupList::Find(const QString& caption) const {
    for (const auto& g : groups_)
        if (g->Caption() == caption)
            return g.get();
    return nullptr;
}

std::vector<TObjectDetailGroupRule> ObjectDetailGroupRules(const osys::Object* object) {
    static const TObjectDetailGroupRule instances{"Экземпляры сортаментов", "sortamentMaterial.sortamentEx"};
    static const TObjectDetailGroupRule pairs{"Пары \"Сортамент-материал\"", "sortamentMaterial"};
    if (!object)
        return {};
    // Instances stand before the pairs they are reached through, so a run deletes the instances
    // first.
    if (object->isA(QStringLiteral("Sortament")))
        return {instances, {"Типоразмеры", "typoSizeValue"}, pairs};
    if (object->isA(QStringLiteral("Material")) || object->isA(QStringLiteral("GOST_TU")))
        return {instances, pairs};
    if (object->isA(QStringLiteral("PropDef")))
        return {{"Значения свойств", "values"}};
    return {};
}

// The count is checked first because Alive(0) needs an entry: before SetObject and after a
// completed deletion the list is empty.
osys::Object* TObjectDetail::Object() const {
    return object_.Count() ? object_.Alive(0) : nullptr;
}

void TObjectDetail::SetObject(osys::Object* object) {
    object_.Clear();
    object_.Add(object);
    collected_ = false;
    groups_.Clear();
}

void TObjectDetail::Collect() {
    groups_.Clear();
    collected_ = true;
    osys::Object* object = Object();
    TObjectSpace* space = object ? FindObjectSpace(object) : nullptr;
    osys::ocl::Evaluator* ocl = space ? space->Evaluator() : nullptr;
    if (!ocl)
        return;
    for (const TObjectDetailGroupRule& rule : ObjectDetailGroupRules(object)) {
        const osys::ObjectList found = ocl->evaluate(QString::fromUtf8(rule.expression), object).objects();
        // A single dependant goes with the object itself.
        if (found.count() < 2)
            continue;
        TObjectDetailGroup* group = groups_.Add(QString::fromUtf8(rule.caption));
        for (osys::Object* o : found.items())
            group->Objects().Add(o);
    }
}

void TObjectDetail::DeleteAll(IDeleteProgress& progress) {
    if (!Object() || !(Options & odDeleteDependants))
        return;
    if (!collected_)
        Collect();
    progress.BeginDeletion();
    try {
        for (int g = 0; g < groups_.Count() && progress.ShouldContinue(); ++g) {
            TObjectDetailGroup& group = *groups_.At(g);
            if (group.Count() == 0)
                continue;
            progress.GroupStarted(group);
            int done = 0;
            // With three objects i runs 2, 1, 0 while Progress gets 1, 2, 3. An object that is
            // already gone is still counted, so the reported position keeps pace with the loop.
            for (int i = group.Count() - 1; i >= 0 && progress.ShouldContinue(); --i) {
                // Gone already: an earlier deletion of this run took it along.
                if (osys::Object* o = group.Objects().Alive(i))
                    o->deleteObject();
                progress.Progress(++done);
            }
            progress.GroupFinished(group);
        }
        // A stop during the groups leaves the object in place and still set here; a later
        // DeleteAll collects again and goes on with what is left.
        if (progress.ShouldContinue()) {
            if (osys::Object* object = Object())
                object->deleteObject();
            object_.Clear();
        }
    } catch (...) {
        groups_.Clear();
        collected_ = false;
        progress.EndDeletion();
        throw;
    }
    groups_.Clear();
    collected_ = false;
    progress.EndDeletion();
}
