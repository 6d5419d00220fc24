// Property values: their derived texts and numbers, the value record in and out, copies and set
// texts; an owner's own and inherited values and the order the property grids show them in.
#include "Client/base/StringSets.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/values/PrefixSuffix.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/core/StoreAccess.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Sorted ignoring case, each text once (repeats compared ignoring case too).
QStringList sortedDistinct(const QStringList& texts) {
    // Built by insertion into a list that is kept sorted. Of texts that differ only in case the
    // first spelling stays: "b", "A", "a" gives "A", "b".
    QStringList out;
    for (const QString& t : texts) {
        const auto at = std::lower_bound(out.begin(), out.end(), t, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        // The position found is the first text not less than t, so a repeat can only stand exactly
        // there.
        if (at == out.end() || QString::compare(*at, t, Qt::CaseInsensitive) != 0)
            out.insert(at, t);
    }
    return out;
}

// A new object of the class in the space; without APersistent a memory-only one that no save writes.
template <class T> T* createIn(osys::ObjectSpace& space, bool APersistent) {
    const QString name = QString::fromUtf8(T::ClassName);
    return static_cast<T*>(APersistent ? space.create(name)
                                       : osys::StoreAccess::createTransient(space, name));
}

// Deletes every object of the list (a copy of it is walked: deleting takes an object off the list).
void deleteAll(const osys::ObjectList& list) {
    const std::vector<osys::Object*> objects = list.items();
    for (osys::Object* o : objects)
        if (!o->isDeleted())
            o->deleteObject();
}

} // namespace

// ---- derived members ----

// What a value's display text reads, decided from the value's kind as it is now.
void TPropValue::followText(osys::DeriveContext& ctx, bool withUserUnit) {
    // The kind is followed whatever it is now. When it changes, the derivation runs again and
    // chooses the remaining subscriptions anew, so a text value does not depend on numbers it does
    // not show.
    ctx.subscribe(this, M_isNumeric);
    ctx.subscribe(this, M_isSize);
    ctx.subscribe(this, M_formatType);
    ctx.subscribe(this, M_textValue);
    const bool numeric = GetIsNumeric();
    const qint32 formatType = GetFormatType();
    // Format type 6 is a boolean kept as a number in bu_Origin, so it needs the numbers even when
    // the value does not count as numeric.
    if (numeric || formatType == 6)
        for (int member : {M_bu_Origin, M_bu_Min, M_bu_Max})
            ctx.subscribe(this, member);
    if (numeric && withUserUnit)
        ctx.subscribe(this, M_userUnit);
    // Both the link and the text behind it are followed: choosing another item changes the first,
    // renaming the chosen item changes the second.
    if (formatType == 5 || formatType == 7) {
        ctx.subscribe(this, M_enumItem);
        ctx.subscribePath(QStringLiteral("enumItem.itemValue"));
    }
    if (formatType == 7) {
        ctx.subscribe(this, M_propSubValue);
        ctx.subscribePath(QStringLiteral("propSubValue.format"));
    }
}

void TPropValue::DeriveFormat(osys::DeriveContext& ctx) {
    // The subscriptions are made by the same rule for both texts; only this one takes in the
    // user's unit.
    followText(ctx, true);
    QString text;
    PropValueToText(this, GetUserUnit(), false, text);
    ctx.setValue(osys::Value::string(text));
}

// The text in basic units: without a unit to format by, it does not subscribe to userUnit.
void TPropValue::DeriveFormatBasic(osys::DeriveContext& ctx) {
    followText(ctx, false);
    QString text;
    PropValueToText(this, nullptr, true, text);
    ctx.setValue(osys::Value::string(text));
}

// A basic number in the user's unit; a failed conversion gives the basic number (traced by the unit).
void TPropValue::deriveDu(osys::DeriveContext& ctx, int basicMember, int held, bool alsoBoolean) {
    // The kind is followed before it is tested, so a value that becomes numeric later is derived
    // again. While it is not numeric, the number last computed stays in heldDu_ and is given out
    // again, and neither the basic number nor the unit is followed.
    ctx.subscribe(this, M_isNumeric);
    if (alsoBoolean)
        ctx.subscribe(this, M_formatType);
    if (GetIsNumeric() || (alsoBoolean && GetFormatType() == 6)) {
        ctx.subscribe(this, basicMember);
        ctx.subscribe(this, M_userUnit);
        const double basic = getDouble(basicMember);
        TMeasurementUnit* unit = GetUserUnit();
        // Without a user unit the basic number is shown as it is. The slot numbers are fixed by
        // the callers: 0 for the minimum, 1 for the maximum, 2 for the origin; sharing one would
        // mix the held numbers.
        heldDu_[held] = unit ? unit->fromBasic(basic) : basic;
    }
    ctx.setValue(osys::Value::real(heldDu_[held]));
}

void TPropValue::DeriveDu_Min(osys::DeriveContext& ctx) {
    deriveDu(ctx, M_bu_Min, 0, false);
}

void TPropValue::DeriveDu_Max(osys::DeriveContext& ctx) {
    deriveDu(ctx, M_bu_Max, 1, false);
}

// Only the origin is also given for a boolean, whose 1 or 0 is stored there; the limits are not.
void TPropValue::DeriveDu_Origin(osys::DeriveContext& ctx) {
    deriveDu(ctx, M_bu_Origin, 2, true);
}

// Marked with a line feed and "2" for a tolerance the grids draw on two lines: one with deviations
// that are not both 0 and not a symmetric "±" pair.
void TPropValue::DeriveDerivedFormatType(osys::DeriveContext& ctx) {
    for (int member : {M_format, M_formatType, M_bu_Origin, M_bu_Min, M_bu_Max})
        ctx.subscribe(this, member);
    QString text = GetFormat();
    if (GetFormatType() == 3) {
        // Deviations are differences of the stored limits from the origin. With origin 10, maximum
        // 12 and minimum 9 they are +2 and -1, and the text is marked; with minimum 8 they are +2
        // and -2, a "±" pair that stays on one line.
        const double up = GetBu_Max() - GetBu_Origin();
        const double low = GetBu_Min() - GetBu_Origin();
        // Equal deviations such as +2 and +2 have equal magnitudes too, but are no "±" pair; the
        // first test keeps them out.
        const bool symmetric = up != low && std::fabs(up) == std::fabs(low);
        if (!(up == 0 && low == 0) && !symmetric)
            text += QStringLiteral("\n2");
    }
    ctx.setValue(osys::Value::string(text));
}

// The bare number text of a size value: format without its prefix and suffix.
void TPropValue::DeriveHintOfSize(osys::DeriveContext& ctx) {
    for (int member : {M_format, M_formatType, M_isSize, M_derivedFormatType})
        ctx.subscribe(this, member);
    // Prefix and suffix are followed only for a size. As isSize is followed in either case, a
    // value that turns into a size is derived again and picks them up here.
    if (GetIsSize()) {
        ctx.subscribe(this, M_prefix);
        ctx.subscribe(this, M_suffix);
    }
    ctx.setValue(osys::Value::string(SizeHintText(this, GetFormat())));
}

// Prefix and suffix are not stored: both are parsed out of textValue, and writing either one
// rewrites that text.
void TPropValue::DerivePrefix(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_textValue);
    QString prefix, suffix;
    ParsePrefixSuffix(GetTextValue(), prefix, suffix);
    ctx.setValue(osys::Value::string(prefix));
}

void TPropValue::DeriveSuffix(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_textValue);
    QString prefix, suffix;
    ParsePrefixSuffix(GetTextValue(), prefix, suffix);
    ctx.setValue(osys::Value::string(suffix));
}

// The other part has to be read before the text is replaced, because it is derived from the old
// text. Prefix and suffix are then derived again from the new one.
void TPropValue::ReverseDerivePrefix(const osys::Value& value) {
    QString text;
    FormatPrefixSuffix(value.asString(), GetSuffix(), text);
    SetTextValue(text);
}

void TPropValue::ReverseDeriveSuffix(const osys::Value& value) {
    QString text;
    FormatPrefixSuffix(GetPrefix(), value.asString(), text);
    SetTextValue(text);
}

// Only exactly 1.0 is true; 0.5 or 2 in bu_Origin reads as false. The reverse derivation therefore
// stores nothing but 1.0 and 0.0.
void TPropValue::DeriveAsBoolean(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_bu_Origin);
    ctx.setValue(osys::Value::boolean(GetBu_Origin() == 1.0));
}

void TPropValue::ReverseDeriveAsBoolean(const osys::Value& value) {
    SetBu_Origin(value.asBoolean() ? 1.0 : 0.0);
}

void TPropValue::DeriveAsText(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_textValue);
    ctx.setValue(osys::Value::string(GetTextValue()));
}

void TPropValue::ReverseDeriveAsText(const osys::Value& value) {
    SetTextValue(value.asString());
}

// The colour is the same textValue that asText shows, so writing one of them changes the other.
void TPropValue::DeriveAsColor(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_textValue);
    ctx.setValue(osys::Value::string(GetTextValue()));
}

void TPropValue::ReverseDeriveAsColor(const osys::Value& value) {
    SetTextValue(value.asString());
}

// The codes of the linked items, sorted ignoring case, each once: "[a,b]"; none: "[]".
void TPropSubValue::DeriveFormat(osys::DeriveContext& ctx) {
    // The links and the codes behind them are followed separately, since adding an item and
    // renaming a linked item's code both change the text. Items with the codes "b", "A" and "c"
    // give "[A,b,c]".
    ctx.subscribe(this, M_item);
    ctx.subscribePath(QStringLiteral("item.code"));
    QStringList codes;
    for (TPropDefEnumItem* item : GetItem())
        codes << item->GetCode();
    ctx.setValue(
        osys::Value::string(QStringLiteral("[%1]").arg(sortedDistinct(codes).join(QLatin1Char(',')))));
}

// ---- operations ----

void TPropValue::completeCreate() {
    // The base class completes the object first; the defaults of a new value are set afterwards.
    TBusinessClassesRoot::completeCreate();
    SetOptions(0);
    SetVisibleAtDesignation(true);
}

// The numbers leave as basic ones with a factor of 1.0, so LoadFromRecord multiplies by one and
// converts nothing. MUnit goes along as the user's unit but does not describe the numbers; it is
// null without a definition or a measured entity.
void TPropValue::SaveToRecord(TPropValueRec& PVR) {
    PVR.Options = GetOptions();
    TPropDef* def = GetPropDef();
    TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
    PVR.MUnit = entity ? entity->GetUserUnit() : nullptr;
    PVR.PropDef = def;
    PVR.EnumItem = GetEnumItem();
    PVR.FormatType = GetFormatType();
    // For an enumerated value the item's text goes out in place of textValue, and a value loaded
    // from the record stores it as its own text.
    PVR.Text = PVR.EnumItem ? PVR.EnumItem->GetItemValue() : GetTextValue();
    PVR.Origin = GetBu_Origin();
    PVR.Min = GetBu_Min();
    PVR.Max = GetBu_Max();
    // Limits 12 and 9 around origin 10 go out as High 2 and Low -1; loading a tolerance adds them
    // to the origin again.
    PVR.High = PVR.Max - PVR.Origin;
    PVR.Low = PVR.Min - PVR.Origin;
    PVR.Factor = 1.0;
}

// The format type decides which numbers or links are written; a type without a case takes only the
// options, the type and the text, and keeps its numbers. The record's definition is not assigned
// to the value: it only serves to find items by code for type 7, so the caller sets the value's
// own definition.
void TPropValue::LoadFromRecord(const TPropValueRec& source, bool APersistent) {
    const TPropValueRec PVR = source;
    SetOptions(PVR.Options);
    SetFormatType(PVR.FormatType);
    SetTextValue(PVR.Text);
    // A factor other than 0 takes precedence over the unit: with factor 1000 the number 2 becomes
    // 2000 and MUnit is not asked. With factor 0 the unit converts, and without a unit the number
    // counts as basic.
    const auto toBasic = [&](double number) {
        if (PVR.Factor != 0)
            return number * PVR.Factor;
        return PVR.MUnit ? PVR.MUnit->toBasic(number) : number;
    };
    switch (PVR.FormatType) {
    // A single number fills the origin and both limits, so a reader of the range finds an interval
    // of zero width.
    case 1: {
        const double v = toBasic(PVR.Origin);
        SetBu_Origin(v);
        SetBu_Min(v);
        SetBu_Max(v);
        break;
    }
    // A range has no nominal number of its own: the lower limit serves as the origin, so 5 to 8 is
    // stored with origin 5.
    case 2: {
        const double min = toBasic(PVR.Min);
        SetBu_Min(min);
        SetBu_Max(toBasic(PVR.Max));
        SetBu_Origin(min);
        break;
    }
    case 3:
        // The limits are converted as values, not the deviations alone: a unit with an offset (degrees
        // Celsius) would otherwise shift the limits by the offset.
        SetBu_Origin(toBasic(PVR.Origin));
        // With kelvins as the basic unit, 20 °C with Low -1 gives 19 °C = 292.15. Converting -1
        // alone gives 272.15, and adding that to 293.15 would put the limit at 565.3.
        SetBu_Min(toBasic(PVR.Origin + PVR.Low));
        SetBu_Max(toBasic(PVR.Origin + PVR.High));
        break;
    case 5:
        SetEnumItem(PVR.EnumItem);
        break;
    // Any number but 0 counts as true and is stored as exactly 1.0, the only number
    // DeriveAsBoolean accepts.
    case 6:
        SetAsBoolean(PVR.Origin != 0);
        break;
    // The sets of items are objects of their own, so they are built anew from the text instead of
    // being assigned like a number.
    case 7:
        AssignFromString(PVR.Text, PVR.PropDef, APersistent);
        break;
    default:
        break;
    }
}

// A null source leaves the value untouched. The transfer goes through a record, which carries no
// context and whose definition is not assigned, so this value keeps its own definition and
// context.
void TPropValue::AssignFrom(TPropValue* Source, bool APersistent) {
    if (!Source)
        return;
    TPropValueRec PVR;
    Source->SaveToRecord(PVR);
    LoadFromRecord(PVR, APersistent);
}

// A null source gives null. The members are copied directly in basic units, without a record, and
// the owner is not set: the caller attaches the copy to its object.
TPropValue* TPropValue::CreateFrom(TPropValue* Source, bool APersistent) {
    if (!Source)
        return nullptr;
    auto* copy = createIn<TPropValue>(Source->space(), APersistent);
    copy->SetPropDef(Source->GetPropDef());
    copy->SetTextValue(Source->GetTextValue());
    copy->SetFormatType(Source->GetFormatType());
    copy->SetBu_Origin(Source->GetBu_Origin());
    copy->SetBu_Min(Source->GetBu_Min());
    copy->SetBu_Max(Source->GetBu_Max());
    copy->SetContext(Source->GetContext());
    copy->SetEnumItem(Source->GetEnumItem());
    // Sub-values belong to one value, so the copy does not share them: it builds its own from the
    // source's format text, looking codes up in the same definition.
    if (Source->GetFormatType() == 7)
        copy->AssignFromString(Source->GetFormat(), Source->GetPropDef(), APersistent);
    return copy;
}

// Replaces the sub-values by one per group of the template. A definition passed in takes
// precedence over the value's own, which matters while the value has none yet.
void TPropValue::AssignFromString(const QString& Template, TPropDef* InputPropDef, bool APersistent) {
    TPropDef* def = InputPropDef ? InputPropDef : GetPropDef();
    QStringList groups;
    TStringSet().ParseList(Template, groups);
    // Repeated groups are merged and the rest sorted ignoring case, so the order of the groups in
    // the template does not affect the order in which the sub-values are created.
    groups = sortedDistinct(groups);
    deleteAll(list(M_propSubValue));
    for (const QString& group : groups) {
        // The sub-value will be linked to items of the definition, so it is created in the
        // definition's space when there is one.
        auto* sub = createIn<TPropSubValue>(def ? def->space() : space(), APersistent);
        // The owner is set before the codes are read, since the sub-value falls back on its
        // owner's definition.
        sub->SetOwnerPropValue(this);
        sub->AssignFromString(group, def, APersistent);
    }
}

void TPropSubValue::AssignFromString(const QString& Template, TPropDef* PropDef, bool /*APersistent*/) {
    TStringSet set;
    set.SetText(Template);
    // The old links are deleted, not the items they lead to, which belong to the definition. This
    // happens before the definition is known, so without one the sub-value ends up empty.
    deleteAll(list(M_PropSubValueItem));
    TPropDef* def = PropDef;
    // Serves a direct call without a definition; it needs the owner to be set already.
    if (!def)
        if (TPropValue* owner = GetOwnerPropValue())
            def = owner->GetPropDef();
    if (!def)
        return;
    // A code the definition does not know is left out silently, and case does not matter in the
    // search.
    for (const QString& code : set.GetList())
        if (TPropDefEnumItem* item = def->GetItemByCode(code))
            GetItem().Add(item);
}

// Explains the value by its definition's type: type 1 gives the chosen item's description, type 4
// the item texts of each sub-value, and the rest an empty text.
QString TPropValue::PropDefDescription() {
    TPropDef* def = GetPropDef();
    if (!def)
        return QString();
    // An item without a description does not return here; the test for type 4 below then yields
    // the empty text.
    if (def->GetPropType() == 1)
        if (TPropDefEnumItem* item = GetEnumItem(); item && item->GetDescription())
            return GetDescriptionPlainText(item);
    const TPropSubValueList subs = GetPropSubValue();
    if (def->GetPropType() != 4 || subs.Count() == 0)
        return QString();
    QString text;
    for (int i = 0; i < subs.Count(); ++i) {
        std::vector<TPropDefEnumItem*> items;
        for (TPropDefEnumItem* item : subs[i]->GetItem())
            items.push_back(item);
        // The items are sorted by code although their values are shown, so the line follows the
        // order of the codes in format. Codes that differ only in case keep their list order.
        std::stable_sort(items.begin(), items.end(), [](TPropDefEnumItem* a, TPropDefEnumItem* b) {
            return QString::compare(a->GetCode(), b->GetCode(), Qt::CaseInsensitive) < 0;
        });
        QStringList values;
        for (TPropDefEnumItem* item : items)
            values << item->GetItemValue();
        // Items with the values "Red" and "Blue" give "[Red; Blue]"; a sub-value with nothing to
        // show adds no empty brackets.
        const QString joined = values.join(QStringLiteral("; "));
        if (!joined.isEmpty())
            text += QStringLiteral("[%1]").arg(joined);
        // The test for text keeps empty sub-values at the start from producing blank lines.
        if (i + 1 < subs.Count() && !text.isEmpty())
            text += QLatin1Char('\n');
    }
    return text;
}

// ---- an owner's values ----

TPropValue* TPropHavingObject::GetOwnPropValueWithContext(TPropDef* PropDef, TContext* Context) {
    // The methods named Own ask the plain finders about this object; those named Any ask the
    // effective finders.
    return FindPropValueInContext(this, PropDef, Context);
}

TPropValue* TPropHavingObject::GetOwnPropValueAnyContext(TPropDef* PropDef) {
    return FindPropValue(this, PropDef);
}

TPropValue* TPropHavingObject::GetAnyPropValueWithContext2(TPropDef* PropDef, TContext* Context, bool& inh) {
    return FindEffectivePropValueInContext(this, PropDef, Context, inh);
}

// What the finder writes to inh is dropped. A caller that needs it has to use
// GetAnyPropValueWithContext2, which also asks for a context.
TPropValue* TPropHavingObject::GetAnyPropValueAnyContext(TPropDef* PropDef) {
    bool inh = false;
    return FindEffectivePropValue(this, PropDef, inh);
}

// Tests with the own lookup, not the effective one, so true here means that DeletePropValue with
// the same arguments has a value to delete.
bool TPropHavingObject::HasPropValue(TPropDef* PropDef, TContext* Context) {
    return GetOwnPropValueWithContext(PropDef, Context) != nullptr;
}

void TPropHavingObject::DeletePropValue(TPropDef* PropDef, TContext* Context) {
    if (TPropValue* value = GetOwnPropValueWithContext(PropDef, Context))
        value->deleteObject();
}

// Finds the object's own value for the definition and context or creates it, then loads the record
// into it. APersistent decides how a new value and newly built sub-values are created; a value
// already there stays persistent or transient as it was.
TPropValue* TPropHavingObject::EnsurePropValue(TPropDef* PropDef, TContext* Context, const TPropValueRec& PVR,
                                               bool APersistent) {
    TPropValueRec copy = PVR;
    TPropValue* value = GetOwnPropValueWithContext(PropDef, Context);
    if (!value) {
        value = createIn<TPropValue>(space(), APersistent);
        // Definition and owner are set only on a new value, before the record is loaded, because
        // loading assigns neither.
        value->SetPropDef(PropDef);
        value->SetPropHavingObject(this);
    }
    value->SetContext(Context);
    // The caller's record may name another definition or none. Overwriting it in the copy makes
    // the item codes of type 7 resolve against PropDef and leaves the caller's record unchanged.
    copy.PropDef = PropDef;
    value->LoadFromRecord(copy, APersistent);
    return value;
}

namespace {

// The values ordered by their definition's name (ignoring case, stable; no definition first), as the
// OCL "->orderby(propDef.name)" orders them.
std::vector<TPropValue*> byName(std::vector<TPropValue*> values) {
    std::stable_sort(values.begin(), values.end(), [](TPropValue* a, TPropValue* b) {
        const TPropDef* x = a->GetPropDef();
        const TPropDef* y = b->GetPropDef();
        // The first value comes earlier only if it alone lacks a definition. Two values without
        // one compare as equal, which stable_sort needs for a consistent order, and keep their
        // places.
        if (!x || !y)
            return !x && y;
        return QString::compare(x->GetName(), y->GetName(), Qt::CaseInsensitive) < 0;
    });
    return values;
}

// The tests look at the domain of a value's definition. Designation and NotDesignation are exact
// opposites, so the two together divide a list without losing or repeating a value.
enum class DomainTest { Any, NotSortament, Designation, NotDesignation };

bool inDomain(TPropValue* value, DomainTest test) {
    if (test == DomainTest::Any)
        return true;
    const TPropDef* def = value->GetPropDef();
    // A missing definition or domain counts as no domain: such a value passes both Not tests and
    // fails Designation.
    const TPropDefDomain* domain = def ? def->GetPropDefDomain() : nullptr;
    switch (test) {
    case DomainTest::NotSortament:
        return !(domain && domain->GetIsSortament());
    case DomainTest::Designation:
        return domain && domain->GetIsDesignation();
    case DomainTest::NotDesignation:
        return !(domain && domain->GetIsDesignation());
    default:
        return true;
    }
}

} // namespace

// The values the property grids show, in the order of the user's sort setting.
void TPropHavingObject::DeriveCoPropValues(osys::DeriveContext& ctx) {
    // partOf is a member of tree elements only, so it is followed only after the cast succeeds.
    if (osys::codeCast<TAbsTreeElement>(this))
        ctx.subscribe(this, TAbsTreeElement::M_partOf);
    for (int member : {M_propValue, M_inhPropValue, M_onlyInhPropValue, M_currentConfig})
        ctx.subscribe(this, member);
    ctx.subscribePath(QStringLiteral("propValue.format"));
    ctx.subscribePath(QStringLiteral("currentConfig.sortProperties"));
    ctx.subscribePath(QStringLiteral("currentConfig.coViewInherited"));

    const TUserConfig* config = GetCurrentConfig();
    QString sort = config ? config->GetSortProperties() : QString();
    // Also covers a missing configuration, and guarantees the first character that is read below
    // without a length check.
    if (sort.isEmpty())
        sort = QStringLiteral("AIOD+"); // the configuration's default
    const bool viewInherited = config && config->GetCoViewInherited();
    // A sortament instance is shown differently: inherited values of the sortament domain are left
    // out, and its designation values can form a group of their own.
    const bool instance = osys::codeCast<TSortamentEx>(this) != nullptr;

    // A list filtered by domain and ordered by name, appended; it follows what it orders and filters by.
    const auto append = [&](int member, DomainTest test) {
        // The path must name the same list that member selects; otherwise renaming a definition in
        // the list would not bring about a new order.
        const QString path = QStringLiteral("%1.propDef")
                                 .arg(member == M_propValue      ? QStringLiteral("propValue")
                                      : member == M_inhPropValue ? QStringLiteral("inhPropValue")
                                                                 : QStringLiteral("onlyInhPropValue"));
        ctx.subscribePath(path + QStringLiteral(".name"));
        if (test != DomainTest::Any)
            ctx.subscribePath(path + QStringLiteral(".propDefDomain.") +
                              (test == DomainTest::NotSortament ? QStringLiteral("isSortament")
                                                                : QStringLiteral("isDesignation")));
        // Filtering comes before ordering, and each call adds behind what is already in the
        // result, so the order of the calls is the order of the groups.
        std::vector<TPropValue*> values;
        for (osys::Object* o : list(member))
            if (inDomain(static_cast<TPropValue*>(o), test))
                values.push_back(static_cast<TPropValue*>(o));
        for (TPropValue* v : byName(std::move(values)))
            ctx.list().add(v);
    };

    // With "A" first there is a single list by name and the later letters have no effect; the
    // default "AIOD+" is such a setting. Without inherited values in view it holds only the
    // object's own ones.
    if (sort.at(0) == QLatin1Char('A')) {
        if (!viewInherited)
            append(M_propValue, DomainTest::Any);
        else
            append(M_inhPropValue, instance ? DomainTest::NotSortament : DomainTest::Any);
        return;
    }
    // Otherwise the characters at 1 to 3 name the groups in the order shown: "GIOD+" puts
    // inherited values first, then own ones, then the designation. A shorter text reads as 0 at
    // the missing places and adds nothing there.
    for (int i = 1; i <= 3; ++i) {
        switch (i < sort.size() ? sort.at(i).unicode() : 0) {
        case 'I':
            if (viewInherited)
                append(M_onlyInhPropValue, instance ? DomainTest::NotSortament : DomainTest::Any);
            break;
        case 'O':
            // For an instance the designation values are held back for "D"; a setting without that
            // letter therefore does not show them.
            append(M_propValue, instance ? DomainTest::NotDesignation : DomainTest::Any);
            break;
        case 'D':
            if (!instance)
                break;
            // The character at 4 chooses the order within the designation group: "+" takes the
            // pattern's field order, anything else the order by name.
            if (sort.size() > 4 && sort.at(4) == QLatin1Char('+')) {
                // The designation's definitions in the pattern's field order, each with its own value.
                ctx.subscribePath(QStringLiteral("derivedDesignationPattern.fieldDefNativeOrdered.propDef"));
                const TDesignationPattern* pattern = GetDerivedDesignationPattern();
                // Leaves only the switch: the loop goes on with the next letter, so a missing
                // pattern costs this group alone.
                if (!pattern)
                    break;
                // A field without a definition, or whose definition has no own value here, is
                // skipped. The context is not considered in this search.
                for (TFieldDef* field : pattern->GetFieldDefNativeOrdered())
                    if (TPropDef* def = field->GetPropDef())
                        if (TPropValue* value = GetOwnPropValueAnyContext(def))
                            ctx.list().add(value);
            } else
                append(M_propValue, DomainTest::Designation);
            break;
        default:
            break;
        }
    }
}
