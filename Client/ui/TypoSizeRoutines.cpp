/*
 * Fills a sortament or material with new rows and links. The copy routines share one scheme:
 * return on a null target, walk the source list, skip entries whose linked object is missing, add
 * the object through AddWithLink, then carry over what belongs to the link itself. Ordering
 * matters when a typo-size row is made, because its values must hang on it before the designation
 * is built.
 */
#include "Client/ui/TypoSizeRoutines.h"

#include "Client/base/DialogTools.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"

namespace {

// Adds the item to a link-class role and answers the link the addition made: the last one, when the
// link list grew; none when nothing was added.
template <class Items, class Links, class Item> auto* AddWithLink(Items items, Links links, Item* item) {
    // The count tells whether Add made a link: with 3 links before and 4 after, the new one is
    // links[3]. If the count stays at 3 the answer is null, so callers don't overwrite the data of
    // a link that was there before.
    const int before = links.Count();
    items.Add(item);
    return links.Count() > before ? links[links.Count() - 1] : nullptr;
}

} // namespace

int NewTypoSizeFormatType(int propType) {
    switch (propType) {
    case 0:
        return 1;
    case 2:
        return 4;
    default:
        return -1;
    }
}

TTypoSizeValue* AddTypoSizeValue(TSortament* sortament, bool warn) {
    if (!sortament)
        return nullptr;
    TTypoSizeValue* row = sortament->GetTypoSizeValue().AddNew();
    osys::ObjectSpace& space = sortament->space();
    for (TPropDef* def : sortament->GetPropDef()) {
        auto* value = static_cast<TPropValue*>(space.create(QString::fromUtf8(TPropValue::ClassName)));
        value->SetPropDef(def);
        value->SetPropHavingObject(row);
        // A negative answer means no call at all: property type 2 sets format 4, while type 1
        // gives -1 and the value keeps the format it was created with.
        if (const int format = NewTypoSizeFormatType(def->GetPropType()); format >= 0)
            value->SetFormatType(format);
    }
    // The designation is built whatever warn says, since the call stands left of the &&; warn
    // decides just whether a failure is shown. The row is returned in both cases.
    if (!row->EnsureValidDesignation() && warn)
        ShowError(QStringLiteral(
            "Не сформировано обозначение типоразмера.\nПревышена допустимая длина обозначения."));
    return row;
}

void CopyPropValues(TPropHavingObject* target, const TPropValueList& values) {
    if (!target)
        return;
    // A value for which CreateFrom answers null is passed over and the rest are still copied.
    for (TPropValue* value : values)
        if (TPropValue* copy = TPropValue::CreateFrom(value, true))
            copy->SetPropHavingObject(target);
}

void CopySortamentVodudorud(TSortament* target, const TSortamentMaterialList& pairs, bool withDocuments) {
    if (!target)
        return;
    for (TSortamentMaterial* source : pairs) {
        TMaterial* material = source->GetMaterial();
        if (!material)
            continue;
        TSortamentMaterial* pair =
            AddWithLink(target->GetMaterial(), target->GetSortamentMaterial(), material);
        // When no new pair came about, the document is left alone, even if withDocuments is set.
        if (pair && withDocuments)
            pair->SetGost_TU(source->GetGost_TU());
    }
}

void CopyDefiningSizes(TSortament* target, const TSortamentPropDefList& sizes) {
    if (!target)
        return;
    for (TSortamentPropDef* source : sizes) {
        TPropDef* def = source->GetPropDef();
        if (!def)
            continue;
        if (TSortamentPropDef* link = AddWithLink(target->GetPropDef(), target->GetSortamentPropDef(), def))
            link->SetOptions(source->GetOptions());
    }
}

void CopySubstitutes(TMaterial* target, const TSubstitutionList& links) {
    if (!target)
        return;
    for (TSubstitution* source : links) {
        TMaterial* substitute = source->GetSubstitutes();
        if (!substitute)
            continue;
        if (TSubstitution* link =
                AddWithLink(target->GetSubstitutes(), target->GetSubstitutesSubstitution(), substitute))
            link->SetDescription(CopyDescription(source->GetDescription()));
    }
}

const osys::ClassInfo* ObjectClassOfRole(const osys::Object* object, const QString& memberName) {
    if (!object)
        return nullptr;
    const osys::MemberInfo* member = object->classInfo()->findMember(memberName);
    // An attribute is turned away before target is read, so the caller gets null for it just as
    // for an unknown name.
    return member && member->isLink() ? member->target : nullptr;
}
