/*
 * Changes the component list of a composite material and writes the amount of a share as text.
 * CheckCompositionCycle is the guarded way in: it searches the closure of the component's members
 * and only then calls AddCompositeComponent, which tests for duplicates but not for cycles.
 */
#include "Client/model/Composites.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"

bool AddCompositeComponent(TMaterial* material, TMaterial* component) {
    if (!material || !component)
        return false;
    TMaterialList members = material->GetCompositeMembers();
    if (members.Includes(component))
        return false;
    members.Add(component);
    return true;
}

void RemoveCompositeComponent(TMaterial* material, TMaterial* component) {
    if (!material || !component)
        return;
    osys::LinkList(material, TMaterial::M_compositeMembers).remove(component);
}

bool CheckCompositionCycle(TMaterial* material, TMaterial* component, bool showMessage) {
    if (!material || !component)
        return false;
    // If A contains B, adding A to B is refused because A's closure includes B. A component
    // already present gives false without a message.
    if (component != material && !component->GetCompositeMembersAll().Includes(material))
        return AddCompositeComponent(material, component);
    if (showMessage)
        ShowError(
            LocalizeString(QStringLiteral("Материал не может прямо или косвенно состоять из самого себя!")));
    return false;
}

QString CompositePartDisplayText(TCompositePart* part) {
    if (!part)
        return {};
    if (part->GetIsUnknown())
        return QStringLiteral("-");
    const double low = part->GetVMin(), high = part->GetVMax();
    // A range with equal ends, such as 5 and 5, reads as the single number.
    if (part->GetIsRange() && low != high)
        return DisplayNumberText(low) + QStringLiteral(" .. ") + DisplayNumberText(high);
    return DisplayNumberText(low);
}
