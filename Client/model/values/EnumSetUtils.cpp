/*
 * Keeps a queue of set values whose stored text must be derived again, and compares set texts for
 * search conditions. Add filters what enters the queue, UpdateValues rewrites the texts and
 * empties it, and the shared manager also registers an action that empties it without writing. The
 * comparison is independent of the queue and splits both texts into groups first.
 */
#include "Client/model/values/EnumSetUtils.h"

#include "Client/base/PendingSaveWork.h"
#include "Client/base/StringSets.h"
#include "Client/model/BusinessClasses.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr int SetPropType = 4;

bool isSetDefinition(const TPropDef* def) {
    return def && def->GetPropType() == SetPropType;
}

QStringList groupsOf(const QString& text) {
    QStringList groups;
    TStringSet().ParseList(text, groups);
    return groups;
}

TStringSet codesOf(const QString& group) {
    TStringSet set;
    set.SetText(group);
    return set;
}

} // namespace

void TEnumSetManager::Add(TBusinessClassesRoot* object) {
    if (auto* item = dynamic_cast<TPropDefEnumItem*>(object)) {
        TPropDef* def = item->GetPropDef();
        if (!isSetDefinition(def))
            return;
        for (TPropValue* value : def->GetValues())
            values_.Add(value);
    } else if (auto* value = dynamic_cast<TPropValue*>(object)) {
        if (isSetDefinition(value->GetPropDef()))
            values_.Add(value);
    }
}

void TEnumSetManager::UpdateValues() {
    // Up to the count at the start; a queue that shrank meanwhile ends the walk at its end.
    const int count = values_.Count();
    // The cast relies on Add, which puts nothing but TPropValue objects in the list. Both bounds
    // matter: values queued during the walk do not lengthen it, and the list may shrink while
    // texts are being set.
    for (int i = 0; i < count && i < values_.Count(); ++i)
        if (auto* value = static_cast<TPropValue*>(values_.Alive(i)))
            value->SetTextValue(value->GetFormat());
    values_.Clear();
}

TEnumSetManager& EnumSetManager() {
    static TEnumSetManager manager;
    // A static initializer makes the registration happen once, on the first call, however often
    // the manager is asked for.
    static const int pending = RegisterPendingSaveWork([] { manager.Clear(); });
    Q_UNUSED(pending);
    return manager;
}

bool CompareEnumSetTexts(int operation, const QString& a, const QString& b) {
    switch (operation) {
    case 1:
    case 2: {
        const QStringList groupsA = groupsOf(a);
        const bool same =
            groupsA.count() == groupsOf(b).count() &&
            std::all_of(groupsA.begin(), groupsA.end(), [&](const QString& g) { return b.contains(g); });
        return operation == 1 ? same : !same;
    }
    case 10:
    case 11: {
        const QStringList groupsB = groupsOf(b);
        const QStringList groupsA = groupsOf(a);
        // A group with codes 1 and 2 lies within one with 1, 2 and 3, but not within two separate
        // groups 1 and 2, since one group of b must hold all its codes. When b has no groups, only
        // an a without groups passes.
        const bool within = std::all_of(groupsA.begin(), groupsA.end(), [&](const QString& g) {
            const TStringSet codes = codesOf(g);
            return std::any_of(groupsB.begin(), groupsB.end(),
                               [&](const QString& h) { return codes.IsSubsetOf(codesOf(h)); });
        });
        return operation == 10 ? within : !within;
    }
    default:
        return false;
    }
}
