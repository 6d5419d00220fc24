// The code-derived members that need nothing beyond the model: each subscribes to what it reads.
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/AbilityViews.h"
#include "Client/model/access/Admin.h"
#include "Client/model/values/ValueTexts.h"

#include <QSet>

namespace {

// A codification code that is not chosen: one "?" per character of the code.
QString NilCode(qint32 codeSize) {
    return codeSize > 0 ? QString(codeSize, QLatin1Char('?')) : QString();
}

} // namespace

// ---- applicability ----

// The objects of one of the configuration's lists, hashed, so that every object of a grid asks in
// constant time; made again when the list changes.
struct UserConfigListIndex {
    // One list's set of objects together with the subscription that tells when the set is out of
    // date.
    struct Entry : osys::Subscriber {
        using Subscriber::Subscriber;
        // Only marks the set as stale. ListIncludes rebuilds it at the next question, so many
        // changes in a row cost one rebuild.
        void receive(const osys::Event&) override { valid = false; }
        QSet<const osys::Object*> objects;
        bool valid = false;
    };
    // Keyed by the member index of the list; an entry is made at the first question about its
    // list.
    std::unordered_map<int, std::unique_ptr<Entry>> entries;
};

// Answers from the hashed copy of the list. The first question about a list, and the first after a
// change, costs a pass over the whole list; the others cost one hash look-up. A null object is in
// no list.
bool TUserConfig::ListIncludes(int member, const osys::Object* object) {
    if (!object)
        return false;
    if (!listIndex_)
        listIndex_ = std::make_shared<UserConfigListIndex>();
    auto& slot = listIndex_->entries[member];
    if (!slot)
        slot = std::make_unique<UserConfigListIndex::Entry>(space());
    if (!slot->valid) {
        const osys::ObjectList& items = list(member);
        slot->objects = QSet<const osys::Object*>(items.begin(), items.end());
        // The old subscription goes before the new one is made, so that rebuilds do not pile up
        // subscriptions to the same list.
        slot->unsubscribeAll();
        slot->subscribe(this, member);
        // Set last: if reading the list or subscribing throws, the entry stays invalid and the
        // next question starts over.
        slot->valid = true;
    }
    return slot->objects.contains(object);
}

// Decides by class whether the object is applicable: by its own fields, by a list of the current
// configuration, or by the objects it joins. The tests run from top to bottom and the first class
// that matches settles the answer, so a new branch must stand before any branch that would also
// accept its class. An object that no branch accepts is not applicable.
void TSelectedAbleObject::DeriveAbilited(osys::DeriveContext& ctx) {
    // In the configuration's list `member`, following the list.
    const auto listed = [&](int member) {
        // The link to the configuration is followed before it is read. Without a configuration the
        // answer is no, and setting one later derives the member again.
        ctx.subscribe(this, M_currentConfig);
        TUserConfig* config = GetCurrentConfig();
        if (!config)
            return false;
        ctx.subscribe(config, member);
        return config->ListIncludes(member, this);
    };
    bool abilited = false;
    if (auto* material = osys::codeCast<TMaterial>(this)) {
        ctx.subscribe(this, TMaterial::M_ability);
        // A nonzero ability is enough by itself; the list is asked, and subscribed to, only when
        // it is 0. That loses no change, because ability is followed in either case and a drop to
        // 0 runs this again.
        abilited = material->GetAbility() != 0 || listed(TUserConfig::M_abilitedMaterial);
    } else if (auto* instance = osys::codeCast<TSortamentEx>(this)) {
        ctx.subscribe(this, TSortamentEx::M_options);
        // An instance is judged by its options alone: values below 2 are applicable, and the
        // configuration's lists are not asked.
        abilited = instance->GetOptions() < 2;
    } else if (osys::codeCast<TMaterialGroup>(this))
        abilited = listed(TUserConfig::M_abilitedMaterialGroup);
    else if (osys::codeCast<TSortamentMaterial>(this))
        abilited = listed(TUserConfig::M_abilitedSortamentMaterial);
    else if (osys::codeCast<TSortamentGroup>(this))
        abilited = listed(TUserConfig::M_abilitedSortamentGroup);
    else if (osys::codeCast<TSortament>(this))
        abilited = listed(TUserConfig::M_abilitedSortament);
    else if (osys::codeCast<TShapeGroup>(this))
        abilited = listed(TUserConfig::M_abilitedShapeGroup);
    else if (osys::codeCast<TShape>(this))
        abilited = listed(TUserConfig::M_abilitedShape);
    else if (osys::codeCast<TProcessingGroup>(this))
        abilited = listed(TUserConfig::M_abilitedProcessingGroup);
    else if (osys::codeCast<TProcessing>(this))
        abilited = listed(TUserConfig::M_abilitedProcessing);
    else if (osys::codeCast<TGostGroup>(this))
        abilited = listed(TUserConfig::M_abilitedGostGroup);
    else if (osys::codeCast<TGOST_Mat>(this))
        abilited = listed(TUserConfig::M_abilitedGost_Mat);
    else if (osys::codeCast<TGOST_SORT>(this))
        abilited = listed(TUserConfig::M_abilitedGost_Sort);
    else if (osys::codeCast<TGOST_TU>(this))
        abilited = listed(TUserConfig::M_abilitedGost_TU);
    else if (auto* couple = osys::codeCast<TAbsCouple>(this);
             couple && (osys::codeCast<TCouple>(this) || osys::codeCast<TGluing>(this))) {
        // Reads the derived flag of a joined object and follows it, so that a change there carries
        // over to the couple or gluing. A missing object counts as not applicable.
        const auto memberAbilited = [&](TSelectedAbleObject* o) {
            if (!o)
                return false;
            ctx.subscribe(o, TSelectedAbleObject::M_abilited);
            return o->GetAbilited();
        };
        ctx.subscribe(this, TAbsCouple::M_leftMember);
        ctx.subscribe(this, TAbsCouple::M_rightMember);
        // One applicable member is enough. When the left one is, the right one is neither read nor
        // followed; should the left one change, the derivation runs again and reaches the right
        // one.
        abilited = memberAbilited(couple->GetLeftMember()) || memberAbilited(couple->GetRightMember());
        if (auto* gluing = osys::codeCast<TGluing>(this)) {
            ctx.subscribe(this, TGluing::M_material);
            // The adhesive counts like a member: a gluing whose two members are not applicable
            // still is when its material is.
            abilited = abilited || memberAbilited(gluing->GetMaterial());
        }
    } else if (auto* supplier = osys::codeCast<TSupplier>(this)) {
        ctx.subscribe(this, TSupplier::M_productAbilited);
        // One entry in the list is enough for the supplier.
        abilited = supplier->GetProductAbilited().Count() > 0;
    } else
        abilited = osys::codeCast<TClassificationElement>(this) || osys::codeCast<TCoating>(this) ||
                   osys::codeCast<TCoatingGroup>(this) || osys::codeCast<TPropDef>(this) ||
                   osys::codeCast<TPropDefGroup>(this);
    ctx.setValue(osys::Value::boolean(abilited));
}

// The applicability lists: read from their views, again each time their trigger is inverted.
#define VD_ABILITY_LIST(Role, Target, Trigger, View)                                                         \
    void TUserConfig::Derive##Role(osys::DeriveContext& ctx) {                                               \
        ctx.subscribe(this, M_##Trigger);                                                                    \
        const osys::ObjectList found = LoadIdListFromView(                                                   \
            space(), space().model().findClass(QString::fromUtf8(Target::ClassName)), QStringLiteral(View)); \
        for (osys::Object * o : found)                                                                       \
            ctx.list().add(o);                                                                               \
    }
// The first argument names the method, so AbilitedShape defines TUserConfig::DeriveAbilitedShape.
// The second gives the class whose objects the identifiers of the view are loaded as, the third
// the member to subscribe to. The trigger is the only subscription, so code that changes what a
// view shows must also invert the trigger for the list to be read again. Objects are added in the
// order LoadIdListFromView returns them.
VD_ABILITY_LIST(AbilitedShape, TShape, abilityTriggered, "ABILITED_SHAPE")
VD_ABILITY_LIST(AbilitedGost_Sort, TGOST_SORT, abilityTriggered, "ABILITED_GOST_SORT")
VD_ABILITY_LIST(AbilitedSortament, TSortament, abilityTriggered, "ABILITED_SORTAMENT")
VD_ABILITY_LIST(AbilitedEndSortamentGroup, TSortamentGroup, abilityTriggered, "ABILITED_ENDSORTAMENTGROUP")
VD_ABILITY_LIST(AbilitedEndGostGroup, TGostGroup, abilityTriggered, "ABILITED_ENDGOSTGROUP")
VD_ABILITY_LIST(GluingEndMaterialGroup, TMaterialGroup, gluingTriggered, "GLUING_ENDMATERIALGROUP")
VD_ABILITY_LIST(AbilitedSortamentMaterial, TSortamentMaterial, abilityTriggered, "ABILITED_SORTAMENTMATERIAL")
VD_ABILITY_LIST(CompositesMaterial, TMaterial, compositesTriggered, "COMPOSITES_MATERIAL2")
VD_ABILITY_LIST(AbilitedEndMaterialGroup, TMaterialGroup, abilityTriggered, "ABILITED_ENDMATERIALGROUP")
VD_ABILITY_LIST(AbilitedEndProcessingGroup, TProcessingGroup, abilityTriggered, "ABILITED_ENDPROCESSINGGROUP")
VD_ABILITY_LIST(AbilitedProcessing, TProcessing, abilityTriggered, "ABILITED_PROCESSING")
VD_ABILITY_LIST(CoupleEndMaterialGroup, TMaterialGroup, coupleTriggered, "COUPLE_ENDMATERIALGROUP")
VD_ABILITY_LIST(GluingMaterial, TMaterial, gluingTriggered, "GLUING_MATERIAL")
VD_ABILITY_LIST(AbilitedGost_Mat, TGOST_Mat, abilityTriggered, "ABILITED_GOST_MAT")
VD_ABILITY_LIST(AbilitedEndShapeGroup, TShapeGroup, abilityTriggered, "ABILITED_ENDSHAPEGROUP")
VD_ABILITY_LIST(AbilitedGost_TU, TGOST_TU, abilityTriggered, "ABILITED_GOST_TU")
VD_ABILITY_LIST(AbilitedMaterial, TMaterial, abilityTriggered, "ABILITED_MATERIAL")
VD_ABILITY_LIST(CoupleMaterial, TMaterial, coupleTriggered, "COUPLE_MATERIAL")
VD_ABILITY_LIST(CompositesEndMaterialGroup, TMaterialGroup, compositesTriggered,
                "COMPOSITES_ENDMATERIALGROUP2")
#undef VD_ABILITY_LIST

// ---- codification ----

void TCodificationRootObject::DeriveEmptyAttributeItem(osys::DeriveContext& ctx) {
    // A constant, so there is nothing to subscribe to.
    ctx.setValue(osys::Value::string(QString()));
}

// An identity for the object's life in memory: not stored, so new in every run.
void TCodificationNamedObject::DeriveObjectID(osys::DeriveContext& ctx) {
    // Nothing is subscribed to, so no change in the model asks for a new identity.
    ctx.setValue(osys::Value::string(CreateGUIDName()));
}

// A written value is dropped; the identity comes from the derivation alone.
void TCodificationNamedObject::ReverseDeriveObjectID(const osys::Value&) {}

// Made the same way as the identity of TCodificationNamedObject, without subscriptions.
void TCodificationAttributeItem::DeriveObjectID(osys::DeriveContext& ctx) {
    ctx.setValue(osys::Value::string(CreateGUIDName()));
}

void TCodificationAttributeItem::ReverseDeriveObjectID(const osys::Value&) {}

void TCodificationTable::DeriveNilCode(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_codeSize);
    ctx.setValue(osys::Value::string(NilCode(GetCodeSize())));
}

// The instance's codification object follows this member through SubscribeInstance, so a new code
// size of the sortament reaches its codes as well.
void TSortament::DeriveNilCode(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_codeSize);
    ctx.setValue(osys::Value::string(NilCode(GetCodeSize())));
}

// Built from the key, unlike the generated identities above, so the same key gives the same text
// in every run: "12" gives "EK_12".
void TClassificationElement::DeriveObjectID(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_nativeKey);
    ctx.setValue(osys::Value::string(QStringLiteral("EK_") + GetNativeKey()));
}

// ---- documents and property definitions ----

void TGOST::DeriveTypes(osys::DeriveContext& ctx) {
    // One entry per proxy in the order of the link, repeated types included; a document without
    // proxies gets an empty text.
    ctx.subscribe(this, M_gost_Proxy);
    QStringList kinds;
    for (TGOST_Proxy* proxy : GetGost_Proxy())
        kinds << proxy->GetGostTypeAsString();
    ctx.setValue(osys::Value::string(kinds.join(QLatin1Char(','))));
}

// Follows the type as well as the items' codes: a definition that stops being a set loses its text.
void TPropDef::DeriveAsEnumSet(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_propType);
    QString text;
    // Codes A and B give "[A,B]", and a set without items gives "[]", which keeps it apart from
    // the empty text of the other types. The items are followed only while the type is 4; the
    // subscription to the type brings them in when it becomes 4.
    if (GetPropType() == 4) {
        ctx.subscribePath(QStringLiteral("items.code"));
        QStringList codes;
        for (TPropDefEnumItem* item : GetItems())
            codes << item->GetCode();
        text = QStringLiteral("[%1]").arg(codes.join(QLatin1Char(',')));
    }
    ctx.setValue(osys::Value::string(text));
}

void TPropDefDomain::DeriveId(osys::DeriveContext& ctx) {
    // The first flag that is set wins, so a domain marked both sortament and coating gets 1. A
    // domain with no flag gets 0.
    const qint32 id = GetIsSortament()     ? 1
                      : GetIsDesignation() ? 2
                      : GetIsCoating()     ? 3
                      : GetIsSupplier()    ? 4
                                           : 0;
    ctx.setValue(osys::Value::integer(id));
}

// Declared by the model, read by nothing: never computed.
void TPropDefEnumItem::DerivePropDefOrdered(osys::DeriveContext&) {}
void TPropDefFilter::DeriveUserConfig(osys::DeriveContext&) {}

// ---- tools and settings ----

void TGluing::DeriveAbilityArea(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_options);
    ctx.setValue(osys::Value::boolean(GetOptions() == 0));
}

// Writes back through options, the field DeriveAbilityArea reads: true stores 0 and false stores
// 1, so either write replaces a value above 1.
void TGluing::ReverseDeriveAbilityArea(const osys::Value& value) {
    SetOptions(value.asBoolean() ? 0 : 1);
}

void TTmpCoatingEx::DeriveCheckState(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_nearest);
    ctx.subscribe(this, M_isInherited);
    // Without a nearest object the state is 1, whatever isInherited says; with one it is 2 when
    // inherited and 0 when not.
    ctx.setValue(osys::Value::integer(!GetNearest() ? 1 : GetIsInherited() ? 2 : 0));
}

// The program in the working folder when one is set, else where the settings name it; paths keep the
// separator they were written with.
void TExternalTool::DeriveFullFileName(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_executable);
    ctx.subscribe(this, M_workDir);
    const QString& executable = GetExecutable();
    QString dir = GetWorkDir();
    if (dir.isEmpty()) {
        ctx.setValue(osys::Value::string(executable));
        return;
    }
    // A missing trailing separator is added in the style of the folder: a backslash if the folder
    // contains one anywhere, else a slash. "C:\Tools" becomes "C:\Tools\" and "/opt/tools" becomes
    // "/opt/tools/".
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += dir.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    // The later of the two separators ends the folder part of the executable. When there is
    // neither, both searches give -1, and cut + 1 is 0, which keeps the whole name.
    const qsizetype cut =
        std::max(executable.lastIndexOf(QLatin1Char('/')), executable.lastIndexOf(QLatin1Char('\\')));
    // With "C:\Tools\" and "D:\bin\app.exe" the cut is at 6, and the result is "C:\Tools\app.exe".
    ctx.setValue(osys::Value::string(dir + executable.mid(cut + 1)));
}

// ---- categories ----

// A category the user may not view hides the objects it holds; every category is new to its maker.
void TAdmCategory::DeriveEnabled(osys::DeriveContext& ctx) {
    // Both members are followed because the right is looked up by boldID and only for a category
    // that is no longer new. Without an administration instance every category is enabled.
    ctx.subscribe(this, M_isNew);
    ctx.subscribe(this, M_boldID);
    const TdmAdmin* admin = TdmAdmin::Instance();
    ctx.setValue(
        osys::Value::boolean(GetIsNew() || !admin || admin->HasRight(GetBoldID(), TdmAdmin::akView)));
}

// ---- outside classification ----

void TExternalProp::DerivePropType(osys::DeriveContext& ctx) {
    ctx.subscribePath(QStringLiteral("externalPropDef.propType"));
    const TExternalPropDef* def = GetExternalPropDef();
    // A property without a definition gets 0, the type that DeriveDisplay shows as a number.
    ctx.setValue(osys::Value::integer(def ? def->GetPropType() : 0));
}

// The value as the user reads it: yes or no, a number in the user's notation, the enumeration's text.
void TExternalProp::DeriveDisplay(osys::DeriveContext& ctx) {
    // These are followed whatever the type is, since the type decides which of them is shown and
    // may itself change.
    for (int member : {M_value, M_numberOriginal, M_enumValue, M_propType})
        ctx.subscribe(this, member);
    ctx.subscribePath(QStringLiteral("externalPropDef.measurementUnit"));
    QString text = GetValue();
    switch (GetPropType()) {
    case 3:
        // Only the exact text "0" reads as no; an empty value reads as yes.
        text = LocalizeString(text != QStringLiteral("0") ? QStringLiteral("Да") : QStringLiteral("Нет"));
        break;
    case 0:
        text = DisplayNumberText(GetNumberOriginal());
        break;
    case 1: {
        // Following the path covers both another item being chosen and a new text in the chosen
        // one. Without an item the display is empty, not the stored value.
        ctx.subscribePath(QStringLiteral("enumValue.value"));
        const TExternalEnum* item = GetEnumValue();
        text = item ? item->GetValue() : QString();
        break;
    }
    // Types without a case of their own show the stored value unchanged.
    default:
        break;
    }
    ctx.setValue(osys::Value::string(text));
}
