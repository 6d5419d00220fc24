// Operations of property definitions: item searches, copies and the defaults of a new value.
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/values/PropDefCommon.h"

namespace {

// The member number selects the text to compare, so one walk serves codes and values. When several
// items match, the first in list order wins; an empty text matches an item whose text is empty.
TPropDefEnumItem* firstItem(TPropDef* def, const QString& text, int member) {
    // The list is fetched whole once, then walked in its order.
    for (TPropDefEnumItem* item : def->GetItems())
        if (item->getString(member).compare(text, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

} // namespace

TPropDefEnumItem* TPropDef::GetItemByCode(const QString& ACode) {
    return firstItem(this, ACode, TPropDefEnumItem::M_code);
}

TPropDefEnumItem* TPropDef::GetItemByValue(const QString& AItemValue) {
    return firstItem(this, AItemValue, TPropDefEnumItem::M_itemValue);
}

// Makes the copy in the source's object space and returns it; neither argument may be null. It
// joins the target group before its name is chosen, which is why the name test has to leave it
// out.
TPropDef* TPropDef::CreateFrom(TPropDef* Source, TPropDefGroup* TargetGroup) {
    auto* copy = static_cast<TPropDef*>(Source->space().create(QString::fromUtf8(TPropDef::ClassName)));
    copy->SetPartOf(TargetGroup);

    // The copy itself is already among the parts: it does not count against its own name.
    const QString suffix = QLatin1Char(' ') + Localizer().Translate(QStringLiteral("(копия)"));
    QString name = Source->GetName();
    const auto taken = [&](const QString& candidate) {
        for (TAbsTreeElement* part : TargetGroup->GetParts())
            if (part != copy && dynamic_cast<TPropDef*>(part) &&
                part->GetName().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The suffix is added again until the name is free: with "Width" and "Width (копия)" both in
    // the group, a copy of "Width" becomes "Width (копия) (копия)". Only property definitions
    // count; another kind of element may bear the same name.
    while (taken(name))
        name += suffix;
    copy->SetName(name);

    copy->SetDescription(CopyDescription(Source->GetDescription()));
    copy->SetPropType(Source->GetPropType());
    copy->setString(M_code, Source->GetCode());
    copy->SetOptions(Source->GetOptions());
    copy->SetMeasurementEntity(Source->GetMeasurementEntity());
    // An item belongs to one definition, so the copy gets new item objects and the source keeps
    // its own.
    for (TPropDefEnumItem* item : Source->GetItems()) {
        auto* c = static_cast<TPropDefEnumItem*>(
            Source->space().create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
        c->SetPropDef(copy);
        c->SetItemValue(item->GetItemValue());
        c->setString(TPropDefEnumItem::M_code, item->GetCode());
        c->SetDescription(CopyDescription(item->GetDescription()));
    }
    return copy;
}

void TPropDef::PrepareDefaultRecord(TPropValueRec& PVR) {
    TMeasurementEntity* entity = GetMeasurementEntity();
    PVR.MUnit = entity ? entity->GetUserUnit() : nullptr;
    PVR.PropDef = this;
    PVR.EnumItem = nullptr;
    static constexpr qint32 kFormatOfType[] = {1, 5, 4, 6, 7, 8};
    const qint32 type = GetPropType();
    // The property type is the index: type 0 gives format 1, type 1 gives 5 (one enumerated item)
    // and type 4 gives 7 (sets of items). A type outside 0 to 5 leaves FormatType as the caller
    // had it.
    if (type >= 0 && type < qint32(std::size(kFormatOfType)))
        PVR.FormatType = kFormatOfType[type];
    PVR.Text.clear();
    PVR.Origin = PVR.Min = PVR.Max = PVR.High = PVR.Low = 0;
    // A factor of 1.0 makes LoadFromRecord take the numbers as basic ones. A caller that enters
    // numbers in MUnit has to set the factor to 0 to get them converted.
    PVR.Factor = 1.0;
    PVR.Options = 0;
}
