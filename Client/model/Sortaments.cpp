// Sortaments, their typo-sizes and instances: creation, keys, designations.
#include "Client/base/Localization.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/TypoSizeEntry.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/system/AnsiCodec.h"

#include <vector>

namespace {

// Starting text of the hash members that the completeCreate methods below set, so a new object
// does not begin with an empty hash.
const QString ZeroHash = QStringLiteral("0000000000000000");
constexpr qsizetype ItemKeyLength = 80;

// The normalised number text, or empty when the text holds a run that is no number.
QString NormalizedOrEmpty(const QString& text) {
    try {
        return NormalizeNumberText(text);
    } catch (const EConvertError&) {
        // Text that is no number is ordinary input here, so the error ends in an empty key and
        // does not break the derivation that asked for it.
        return {};
    }
}

// The cast is unchecked: it relies on the space creating, for T::ClassName, an object that really
// is a T.
template <class T> T* Create(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

// Windows-1251 bytes, except that the filler of an empty field (code 255) stays byte 255 so that it
// sorts after every letter.
QByteArray OrderBytes(const QString& text) {
    QByteArray out;
    qsizetype start = 0;
    // Runs one step past the end so that the last stretch is converted too. For "AB", code 255,
    // "C", the stretch "AB" is written at i = 2, followed by byte 255, and "C" at i = 4, giving 41
    // 42 FF 43. The filler is kept out of the conversion because Windows-1251 has no such
    // character.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QChar(0xFF))
            continue;
        out += platform::toAnsi(text.mid(start, i - start));
        if (i < text.size())
            out += char(0xFF);
        start = i + 1;
    }
    return out;
}

} // namespace

// ---- creation ----

void TSortament::completeCreate() {
    // The base class goes first. The pattern and the table are then made only where missing, so
    // ones already present are kept.
    TAbsTreeLeaf::completeCreate();
    // No typo-size row until the user enters one: a row made here would be stored blank, with no
    // designation and no sizes, wherever the new sortament is saved before its table is filled.
    if (!GetDesignationPattern()) {
        auto* pattern = Create<TDesignationPattern>(space());
        pattern->SetOwner(this);
        // Only a field that the new pattern already has is reset, to one bound to no property and
        // with an empty expression. No field is added here.
        if (TFieldDef* first = pattern->GetFieldDef().Count() ? pattern->GetFieldDef()[0] : nullptr) {
            first->SetFieldType(5);
            first->SetPropDef(nullptr);
            first->SetAlignment(0);
            first->SetExpression(QString());
        }
    }
    if (!GetBaseCodificationTable()) {
        auto* table = Create<TCodificationTable>(space());
        table->SetTableOwner(this);
        table->SetStatus(1);
        table->SetAttribute(TypoSizeCodeAttribute(space()));
        table->SetCodeSize(defaultCodeSize());
    }
}

void TSortamentEx::completeCreate() {
    TNameAbleObject::completeCreate();
    SetHashA(ZeroHash);
    SetHashP(ZeroHash);
}

void TSortamentMaterial::completeCreate() {
    TPropHavingObject::completeCreate();
    SetHashR(ZeroHash);
}

void TSortamentPropDef::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetHashA(ZeroHash);
}

void TTypoSizeValue::completeCreate() {
    TPropHavingObject::completeCreate();
    SetHashP(ZeroHash);
}

// ---- entry ----

namespace {
// A size the user gave no value: none, a zero number (or range), an empty text, no item chosen.
bool EmptySize(TPropValue* value) {
    if (!value)
        return true;
    // All three numbers must be zero, so a range from 0 to 5 counts as filled, while a single size
    // entered as 0 counts as not given.
    if (value->GetIsNumeric())
        return value->GetBu_Origin() == 0.0 && value->GetBu_Min() == 0.0 && value->GetBu_Max() == 0.0;
    return value->GetFormat().trimmed().isEmpty();
}
} // namespace

// Returns an empty text for an acceptable row, otherwise the message for the user. The designation
// is checked before the sizes, and one filled size is enough. The position serves only to name a
// row that has no designation, and is ignored unless above zero.
QString TypoSizeEntryFault(TTypoSizeValue* row, int position) {
    if (!row)
        return {};
    const QString designation = row->GetItemValue().trimmed();
    const QString name = !designation.isEmpty() ? QStringLiteral("\"%1\"").arg(designation)
                         : position > 0 ? LocalizeString(QStringLiteral("в строке %1")).arg(position)
                                        : LocalizeString(QStringLiteral("без обозначения"));
    auto fault = [&name](const char* why) {
        return LocalizeString(QStringLiteral("Типоразмер %1 не заполнен: %2"))
            .arg(name, LocalizeString(QString::fromUtf8(why)));
    };
    if (designation.isEmpty())
        return fault("пустое обозначение.");
    // Without size definitions there is nothing to fill in, so the designation alone makes the row
    // complete.
    TSortament* sortament = row->GetSortament();
    if (!sortament || sortament->GetPropDef().Count() == 0)
        return {};
    for (TPropDef* def : sortament->GetPropDef())
        if (!EmptySize(FindPropValue(row, def)))
            return {};
    return fault("не задано значение ни одного размера.");
}

// ---- look-ups ----

TTypoSizeValue* TSortament::GetTypoSizeValueByItemValue(const QString& itemValue) {
    // Case is ignored, so of two rows differing only in case the first in list order is returned.
    const TTypoSizeValueList sizes = GetTypoSizeValue();
    for (TTypoSizeValue* size : sizes)
        if (size->GetItemValue().compare(itemValue, Qt::CaseInsensitive) == 0)
            return size;
    return nullptr;
}

// Sets the instance's value for the item's definition, reusing the one it has so that a second
// call changes the choice and adds no duplicate. The item must not be null, since its definition
// is read at once.
TPropValue* TSortamentEx::AddEnumPropValue(TPropDefEnumItem* Value) {
    TPropDef* def = Value->GetPropDef();
    TPropValue* value = GetOwnPropValueAnyContext(def);
    if (!value) {
        value = Create<TPropValue>(space());
        value->SetPropDef(def);
    }
    value->SetEnumItem(Value);
    value->SetFormatType(5);
    value->SetTextValue(Value->GetItemValue());
    // The owner is linked last, so a new value already has its definition, item and text when it
    // joins the instance.
    value->SetPropHavingObject(this);
    return value;
}

TPropDefEnumItem* TSortamentEx::GetEnumPropValue(TPropDef* PropDef) {
    TPropValue* value = GetOwnPropValueAnyContext(PropDef);
    // Null means either that the instance has no such value or that the value has no item chosen.
    return value ? value->GetEnumItem() : nullptr;
}

void TSortamentEx::DeleteEnumPropValue(TPropDef* PropDef) {
    if (TPropValue* value = GetOwnPropValueAnyContext(PropDef))
        space().deleteObject(value);
}

// ---- keys and designations ----

QString TTypoSizeValue::GetItemKey() {
    QString key;
    TSortament* sortament = GetSortament();
    const QString& itemValue = getString(M_itemValue);
    if (sortament && sortament->GetIsNumeric()) {
        TDesignationPattern* pattern = sortament->GetDesignationPattern();
        const TFieldDefList fields = pattern ? pattern->GetFieldDefNativeOrdered() : TFieldDefList(space());
        for (TFieldDef* field : fields) {
            TPropDef* def = field->GetPropDef();
            if (!def || def->GetPropType() != 0)
                continue;
            // A row without this value contributes a formatted zero and not a gap, so the sizes
            // after it keep their place in the key.
            double x = 0;
            if (TPropValue* value = GetOwnPropValueAnyContext(def)) {
                x = value->GetBu_Origin();
                // Stored numbers are in the basic unit; the key uses the unit the field is shown
                // in.
                if (TMeasurementUnit* unit = field->GetMeasurementUnit())
                    x = unit->fromBasic(x);
            }
            key += FormatSizeValue(x);
        }
        key = (key + itemValue).left(255);
    } else
        key = NormalizedOrEmpty(itemValue);
    // The cut takes from the end, so the designation gives way before the sizes. With 60
    // characters of sizes and a designation of 30, only its first 20 remain.
    return key.left(ItemKeyLength);
}

void TTypoSizeValue::DeriveItemOrder(osys::DeriveContext& ctx) {
    // All three sources are subscribed whichever one is used now, because a change of isNumeric
    // switches between the stored key and the designation.
    for (const char* path : {"sortament.isNumeric", "itemValue", "itemKey"})
        ctx.subscribePath(QString::fromUtf8(path));
    TSortament* sortament = GetSortament();
    ctx.setValue(osys::Value::string(
        sortament && sortament->GetIsNumeric() ? getString(M_itemKey) : NormalizedOrEmpty(GetItemValue())));
}

void TSortamentEx::DeriveDerivedName(osys::DeriveContext& ctx) {
    // The designation's sources, then what the instance's attribute fields show.
    SubscribeDesignation(ctx);
    // The value is built with ordinary getters, so a source read there but not subscribed here
    // would leave the name stale when it changes.
    for (const char* path :
         {"typoSizeValue.itemValue", "sortamentMaterial.sortament.name",
          "sortamentMaterial.sortament.gost_Sort.gost.name", "sortamentMaterial.gost_TU.gost.name",
          "sortamentMaterial.sortament.shape.name", "sortamentMaterial.material.name",
          "sortamentMaterial.material.gost_Mat.gost.name", "code"})
        ctx.subscribePath(QString::fromUtf8(path));
    ctx.setValue(osys::Value::string(BuildInstanceName(this)));
}

void TSortamentEx::DeriveDerivedOrder(osys::DeriveContext& ctx) {
    for (const char* path :
         {"derivedDesignationPattern.fieldDef.numb", "derivedDesignationPattern.orderingCustom",
          "derivedDesignationPattern.orderingUseStatus", "propValue.enumItem", "name", "options"})
        ctx.subscribePath(QString::fromUtf8(path));
    // The name is the default order text. A pattern with custom ordering replaces it by a text
    // built from its ordered fields, and the status option then puts the options number in front:
    // options 2 and the text "A10" give "2A10", so the options outweigh the rest.
    QString s = GetName();
    if (TDesignationPattern* p = GetDerivedDesignationPattern()) {
        if (p->GetOrderingCustom()) {
            const TFieldDefList ordered = p->GetFieldDefOrdered();
            const std::vector<TFieldDef*> fields(ordered.begin(), ordered.end());
            s = BuildDesignationPart(this, fields, dmSort);
        }
        if (p->GetOrderingUseStatus())
            s = QString::number(GetOptions()) + s;
    }
    // Stored as bytes, not text, so that the order follows the byte values OrderBytes arranged.
    ctx.setValue(osys::Value::blob(OrderBytes(s)));
}

// Rebuilds and stores the designation of a row or the name of an instance. False is returned only
// for a row whose designation comes out as the unformed one, and that text is stored even so.
// Other kinds of object have nothing to build and report true.
bool TPropHavingObject::EnsureValidDesignation() {
    if (auto* size = osys::codeCast<TTypoSizeValue>(this)) {
        if (TSortament* sortament = size->GetSortament()) {
            const TPropDefList defs = sortament->GetPropDef();
            for (TPropDef* def : defs) {
                // Missing sizes get their default values first, because the designation and the
                // key below are built from the row's values. Sizes already present are left as
                // they are.
                if (HasPropValue(def, nullptr))
                    continue;
                TPropValueRec record;
                def->PrepareDefaultRecord(record);
                EnsurePropValue(def, nullptr, record, true);
            }
        }
        const QString designation = BuildDesignation(this, DesignationMode);
        size->SetItemValue(designation);
        // Must follow SetItemValue, since GetItemKey reads the stored designation; the other way
        // round, the key would be made from the old text.
        size->SetItemKey(size->GetItemKey());
        return designation != UnformedDesignation();
    }
    if (auto* instance = osys::codeCast<TSortamentEx>(this)) {
        // A designation longer than the name column is cut to it, so an instance's name always follows
        // its designation; an empty one, or that of a pattern not set up, never replaces the name.
        StoreInstanceName(instance, BuildInstanceName(instance));
        return true;
    }
    return true;
}
