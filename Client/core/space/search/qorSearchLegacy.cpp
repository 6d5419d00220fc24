/*
 * Search conditions for classified objects that are decided in C++ on loaded objects, not by SQL.
 * The run takes its candidate ids from the scope condition, loads the objects and, when
 * restricted, keeps those that Matches accepts. Property conditions share one Matches, which finds
 * the leaf's property of the chosen definition and leaves the comparison to the subclass's
 * MatchesProp. Loading is ordered the same way: the base reads the definition first, because a
 * saved unit or enumeration item can only be resolved against it. GetLegacyItemClass ties property
 * types to condition classes, and loading uses it to refuse a definition whose type does not fit
 * the condition.
 */
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/base/Localization.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/ocl/TextComparer.h"
#include "platform/objectsystem/persist/Persistence.h"

// ---- TCustomSearchLegacyItem ----

const TSearchItemClass* TCustomSearchLegacyItem::StaticClass() {
    // The function-local static registers the class once, at the first call. The parent's
    // StaticClass is called for the arguments, so the parent's entry exists before this one. The
    // factory is empty because the class still has pure virtual methods and cannot be made.
    static const TSearchItemClass* entry = RegisterSearchItemClass(QStringLiteral("TCustomSearchLegacyItem"),
                                                                   TCustomSearchItem::StaticClass(), {});
    return entry;
}

// The condition applies only while the search seeks objects of kind 7 (skClassified); a search for
// catalogue kinds makes it invalid.
bool TCustomSearchLegacyItem::IsValid() const {
    return SearchObjectKind(GetSearch()) == 7;
}

// Fills Ids with a subset of the scope's ids, in the scope's order. The scope is not run from
// here, so it must have been executed earlier for its list to hold this run's candidates.
void TCustomSearchLegacyItem::Execute(bool restricted) {
    // Cleared before the scope is looked up, so that a search without a scope condition ends with
    // an empty answer and not with the ids of an earlier run.
    Ids().Clear();
    auto* search = dynamic_cast<TqorSearch*>(&GetSearch());
    TqorSearchClassifierItem* scope = search ? search->GetScopeItem() : nullptr;
    if (!scope)
        return;
    // A reference to the scope's own list, not a copy: the scope must not be run again or cleared
    // while the loop walks it.
    const TObjectIdList& candidates = scope->Ids();
    // Loads the candidates before the walk, since the loop below looks them up one at a time by
    // id.
    LoadObjectsWithProgress(GetSystem(), candidates);
    const osys::ObjectSpace& space = GetSystem().space();
    GetSearch().BeginProgress(candidates.Count(), GetProgressCaption());
    bool stop = false;
    for (int i = 0; i < candidates.Count() && !stop; ++i) {
        // An id may have no object in the space; such a candidate is passed over and does not
        // enter the answer.
        osys::Object* object = space.findById(candidates.At(i));
        if (object && (!restricted || Matches(object)))
            Ids().AddUnique(candidates.At(i));
        // Reported after the object has been judged, so a stop asked for here still keeps that
        // object's result. The step counts from one, so the last candidate reports the full count.
        GetSearch().StepProgress(i + 1, stop);
    }
    // Reached after a stop as well as after a full walk, which closes the progress begun above in
    // both cases.
    GetSearch().EndProgress();
}

// ---- text ----

const TSearchItemClass* TqorSearchTextLegacyItem::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchTextLegacyItem"), TCustomSearchLegacyItem::StaticClass(),
        SearchItemFactory<TqorSearchTextLegacyItem>());
    return entry;
}

TqorSearchTextLegacyItem::TqorSearchTextLegacyItem(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchLegacyItem(search, tag, isNew) {
    SetOperation(10);
}

// An object that is not a TBusinessClassesRoot has no search value and never matches, whatever the
// operation. The comparison is the search's own comparer, shared with the property text condition.
bool TqorSearchTextLegacyItem::Matches(osys::Object* object) {
    auto* element = dynamic_cast<TBusinessClassesRoot*>(object);
    return element && GetSearch().Comparer().match(element->GetSearchValue(), text_, Operation());
}

void TqorSearchTextLegacyItem::GetText(QString& text) const {
    text = SearchTextConditionText(QStringLiteral("Наименование"), Operation(), text_);
}

void TqorSearchTextLegacyItem::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("наименованию объекта"));
}

void TqorSearchTextLegacyItem::SetTextValue(const QString& text) {
    text_ = text;
    Changed();
}

// A target of another class receives only what the base copies; the text passes only between two
// conditions of this class.
void TqorSearchTextLegacyItem::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchItem::AssignTo(item);
    if (auto* other = dynamic_cast<TqorSearchTextLegacyItem*>(&item))
        other->text_ = text_;
}

// Sets the field directly, so Changed is not called here for the text, unlike the property text
// condition, which loads through its setter.
void TqorSearchTextLegacyItem::LoadFromXML(TXMLElement& element) {
    TCustomSearchItem::LoadFromXML(element);
    text_ = TCustomSearch::SavedPattern(element.GetText());
}

void TqorSearchTextLegacyItem::SaveToXML(TXMLElement& element) const {
    TCustomSearchItem::SaveToXML(element);
    element.SetText(text_);
}

// ---- properties ----

namespace {

// "значению свойства" of an outside classification before a definition is chosen (the condition
// dialog's base entry); never defined, so it neither runs nor survives loading or editing.
class TLegacyPropValuePlaceholder final : public TCustomSearchPropValueLegacyItem {
public:
    using TCustomSearchPropValueLegacyItem::TCustomSearchPropValueLegacyItem;
    // Reports the base entry as its class, the same entry whose factory makes it, so there is no
    // separate registered class for the placeholder.
    const TSearchItemClass* ItemClass() const override {
        return TCustomSearchPropValueLegacyItem::StaticClass();
    }
    quint16 GetOperations() const override { return 1; }
    bool MatchesProp(TExternalProp*) override { return false; }
    // Stays false even if a definition is set, unlike the base, which counts a definition as
    // enough.
    bool IsDefined() const override { return false; }
    void GetText(QString& text) const override { text.clear(); }
};

} // namespace

const TSearchItemClass* TCustomSearchPropValueLegacyItem::StaticClass() {
    // The base is abstract, yet its entry has a factory: it makes the placeholder, so a row can
    // exist before the property type, and with it the real class, is known.
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TCustomSearchPropValueLegacyItem"), TCustomSearchLegacyItem::StaticClass(),
        SearchItemFactory<TLegacyPropValuePlaceholder>());
    return entry;
}

// Deletion of the definition marks the condition invalid through the callback. The callbacks hold
// this pointer, so the condition must stay at its address while propDef_ lives.
TCustomSearchPropValueLegacyItem::TCustomSearchPropValueLegacyItem(TCustomSearch& search, int tag,
                                                                   quint8 isNew)
    : TCustomSearchLegacyItem(search, tag, isNew),
      propDef_(search, QStringLiteral("ExternalPropDef"), [this] { SetInvalid(true); }) {
    // Runs while the definition can still be read. Once the reference is cleared PropDefName
    // returns an empty string, and the condition's text would lose the property's name.
    propDef_.SetBeforeLost([this] { KeepCaption(); });
}

TExternalPropDef* TCustomSearchPropValueLegacyItem::GetPropDef() const {
    return dynamic_cast<TExternalPropDef*>(propDef_.Get());
}

void TCustomSearchPropValueLegacyItem::SetPropDef(TExternalPropDef* propDef) {
    propDef_.Set(propDef);
}

QString TCustomSearchPropValueLegacyItem::PropDefName() const {
    TExternalPropDef* def = GetPropDef();
    return def ? def->GetName() : QString();
}

// Validity concerns the definition and the kind sought, not the value: an enumeration or text
// condition can be valid here and still not be defined.
bool TCustomSearchPropValueLegacyItem::IsValid() const {
    return !Invalid() && GetPropDef() && TCustomSearchLegacyItem::IsValid();
}

QString TCustomSearchPropValueLegacyItem::GetProgressCaption() const {
    return PropDefName();
}

void TCustomSearchPropValueLegacyItem::GetKindText(QString& text) const {
    text = LocalizeString(QStringLiteral("значению свойства"));
}

// Finds the leaf's property of the definition and asks MatchesProp about it. A leaf without such a
// property never matches, not even for "not equal": with operation 2 on an enumeration, a leaf
// lacking the property is left out.
bool TCustomSearchPropValueLegacyItem::Matches(osys::Object* object) {
    auto* leaf = dynamic_cast<TClassificationLeaf*>(object);
    TExternalPropDef* def = GetPropDef();
    if (!leaf || !def)
        return false;
    // The leaf's property of the definition, found by comparing the definitions' ids here rather
    // than by an expression that would carry the id as text.
    const QString id = def->GetObjectID();
    // The first property of the definition decides; a later one of the same definition is not
    // looked at.
    for (TExternalProp* prop : leaf->GetExternalProp()) {
        TExternalPropDef* own = prop->GetExternalPropDef();
        // The pointer test is the quick path; the id test also accepts another instance of the
        // same definition. A property without a definition is skipped.
        if (own && (own == def || own->GetObjectID() == id))
            return MatchesProp(prop);
    }
    return false;
}

void TCustomSearchPropValueLegacyItem::AssignTo(TCustomSearchItem& item) const {
    TCustomSearchItem::AssignTo(item);
    if (auto* other = dynamic_cast<TCustomSearchPropValueLegacyItem*>(&item))
        other->SetPropDef(GetPropDef());
}

void TCustomSearchPropValueLegacyItem::SaveToXML(TXMLElement& element) const {
    TCustomSearchItem::SaveToXML(element);
    // Without a definition no key is written, and loading then reads an empty key as a condition
    // whose property was not chosen.
    if (TExternalPropDef* def = GetPropDef())
        element.WriteAttribute(QStringLiteral("propDef"), def->GetObjectID());
}

// Restores the definition or fails the load. The subclasses call this first and read their values
// afterwards, since the unit and the enumeration item depend on the definition set here.
void TCustomSearchPropValueLegacyItem::LoadFromXML(TXMLElement& element) {
    // Asked while the condition is as made (the subclasses read their values after this).
    const QString key = GetXMLAttribute(element.Node(), QStringLiteral("propDef"));
    // Matters only without a key: CarriesValue then still reports the condition as carrying
    // something. With a key the definition itself answers that.
    valueGiven_ = key.isEmpty() && SavedValueGiven(element);
    TCustomSearchItem::LoadFromXML(element);
    // A key that names nothing (the definition deleted since), one of another class, or a definition of
    // another property type than the condition compares, fails the load: dropped, the condition would
    // leave the search wider than saved.
    const QString what = LocalizeString(QStringLiteral("Свойство внешнего классификатора"));
    auto* def = static_cast<TExternalPropDef*>(
        FindSavedObject(GetSearch(), QStringLiteral("ExternalPropDef"), key, what));
    // An empty key is no error and leaves the condition without a definition; only a key that was
    // given and found nothing is refused.
    if (!def && !key.isEmpty())
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("%1 \"%2\" не найдено (удалено)")).arg(what, key));
    // Entries are compared by pointer, which works because each class is registered once. For
    // example, a definition of type 2 under a number condition yields the text entry, differs from
    // ItemClass and is refused. A type outside 0 to 3 yields null and is refused too, as is any
    // found definition under the placeholder, whose base entry GetLegacyItemClass never returns.
    if (def && GetLegacyItemClass(def) != ItemClass())
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Свойство \"%1\": условие \"%2\" не подходит к типу свойства"))
                .arg(def->GetName(), ItemClass()->Name));
    SetPropDef(def);
}

// ---- number ----

const TSearchItemClass* TqorSearchPropValueLegacyNumber::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueLegacyNumber"), TCustomSearchPropValueLegacyItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueLegacyNumber>());
    return entry;
}

TqorSearchPropValueLegacyNumber::TqorSearchPropValueLegacyNumber(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueLegacyItem(search, tag, isNew),
      unit_(search, QStringLiteral("MeasurementUnit"), {}) {
    SetOperation(1);
}

void TqorSearchPropValueLegacyNumber::SetNumberValue(double value) {
    number_ = value;
    Changed();
}

// The chosen unit counts only while the definition has a unit of its own; otherwise it is hidden,
// though the reference may still hold it.
TMeasurementUnit* TqorSearchPropValueLegacyNumber::GetUnit() const {
    TExternalPropDef* def = GetPropDef();
    return def && def->GetMeasurementUnit() ? static_cast<TMeasurementUnit*>(unit_.Get()) : nullptr;
}

// Needs the definition to be set first, since the unit is checked against it. A unit that does not
// fit is ignored without an error, and the one held before stays.
void TqorSearchPropValueLegacyNumber::SetUnit(TMeasurementUnit* unit) {
    if (!unit) {
        unit_.Set(nullptr);
        return;
    }
    TExternalPropDef* def = GetPropDef();
    TMeasurementUnit* own = def ? def->GetMeasurementUnit() : nullptr;
    // The first GetPartOf test keeps two units that belong to no entity from passing as related
    // because both pointers are null.
    if (own && own->GetPartOf() && own->GetPartOf() == unit->GetPartOf())
        unit_.Set(unit);
}

// Converts the wanted number into the definition's unit and compares the property's original
// number with it. With 5 cm wanted and a definition in mm, wanted becomes 50 and is compared with
// the stored millimetres. The conversion works on a local copy, so number_ keeps what was entered.
bool TqorSearchPropValueLegacyNumber::MatchesProp(TExternalProp* prop) {
    const double value = prop->GetNumberOriginal();
    double wanted = number_;
    TMeasurementUnit* unit = GetUnit();
    TMeasurementUnit* own = GetPropDef() ? GetPropDef()->GetMeasurementUnit() : nullptr;
    // No conversion when no unit was chosen or it is the definition's own; the number is then
    // taken as already in the definition's unit.
    if (unit && own && unit != own) {
        // A number compared unconverted would find the wrong properties: the condition fails instead.
        try {
            TMeasurementManager* manager = unit->GetMeasurementManager();
            // Thrown inside the try so that a missing manager reaches the user as the same
            // ESearchError as a failed conversion, with the condition's text in it.
            if (!manager)
                throw std::invalid_argument("нет менеджера единиц измерения");
            wanted = manager->ToUnitOrRaise(wanted, unit, own);
        } catch (const std::exception& e) {
            QString text;
            GetText(text);
            // Execute does not catch this, so one failed conversion ends the walk instead of
            // skipping the object.
            throw ESearchError(LocalizeString(QStringLiteral("Условие \"%1\": значение не переведено в "
                                                             "единицу измерения свойства (%2)"))
                                   .arg(text, QString::fromUtf8(e.what())));
        }
    }
    // At ten significant digits, as the property conditions of the catalogue compare.
    return TTenDigits(wanted).Compare(value, Operation());
}

void TqorSearchPropValueLegacyNumber::GetText(QString& text) const {
    text = QStringLiteral("%1 %2 %3")
               .arg(PropDefName(), SearchConditionText(Operation()), DisplayNumberText(number_));
    if (TMeasurementUnit* unit = GetUnit())
        text += QLatin1Char(' ') + unit->GetDesignation();
}

void TqorSearchPropValueLegacyNumber::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueLegacyItem::SaveToXML(element);
    if (TMeasurementUnit* unit = GetUnit())
        element.WriteAttribute(QStringLiteral("measurementUnit"), unit->GetId());
    element.SetText(SavedNumberText(number_));
}

// The order matters: the definition comes from the base call, and both SavedUnit and SetUnit need
// it. The saved unit is looked up within the entity of the definition's unit; without a definition
// the unit is cleared.
void TqorSearchPropValueLegacyNumber::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueLegacyItem::LoadFromXML(element);
    SetNumberValue(SavedNumber(element.GetText()));
    TExternalPropDef* def = GetPropDef();
    TMeasurementUnit* own = def ? def->GetMeasurementUnit() : nullptr;
    SetUnit(def ? SavedUnit(GetSearch(), GetXMLAttribute(element.Node(), QStringLiteral("measurementUnit")),
                            own ? own->GetPartOf() : nullptr, def->GetName())
                : nullptr);
}

// ---- enumeration ----

const TSearchItemClass* TqorSearchPropValueLegacyEnum::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueLegacyEnum"), TCustomSearchPropValueLegacyItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueLegacyEnum>());
    return entry;
}

TqorSearchPropValueLegacyEnum::TqorSearchPropValueLegacyEnum(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueLegacyItem(search, tag, isNew),
      enum_(search, QStringLiteral("ExternalEnum"), {}) {
    SetOperation(1);
}

TExternalEnum* TqorSearchPropValueLegacyEnum::GetEnumValue() const {
    return dynamic_cast<TExternalEnum*>(enum_.Get());
}

void TqorSearchPropValueLegacyEnum::SetEnumValue(TExternalEnum* value) {
    enum_.Set(value);
    Changed();
}

// A definition alone is not enough, unlike for a number. If the chosen item is deleted, the
// reference clears and the condition becomes undefined again.
bool TqorSearchPropValueLegacyEnum::IsDefined() const {
    return GetPropDef() && GetEnumValue();
}

// Items are compared as object pointers, not by their text. A property whose item is null passes
// operation 2, since null differs from the chosen item; operations other than 1 and 2 match
// nothing.
bool TqorSearchPropValueLegacyEnum::MatchesProp(TExternalProp* prop) {
    if (Operation() == 1)
        return prop->GetEnumValue() == GetEnumValue();
    if (Operation() == 2)
        return prop->GetEnumValue() != GetEnumValue();
    return false;
}

void TqorSearchPropValueLegacyEnum::GetText(QString& text) const {
    TExternalEnum* value = GetEnumValue();
    text = QStringLiteral("%1 %2 %3")
               .arg(PropDefName(), SearchConditionText(Operation()), value ? value->GetValue() : QString());
}

void TqorSearchPropValueLegacyEnum::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueLegacyItem::SaveToXML(element);
    if (TExternalEnum* value = GetEnumValue())
        element.SetText(value->GetValue());
}

// The item is saved by its value text, which means something only within its definition, so it is
// looked up there. Without a definition the text is not read here; valueGiven_ from the base load
// records whether a value was given.
void TqorSearchPropValueLegacyEnum::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueLegacyItem::LoadFromXML(element);
    if (TExternalPropDef* def = GetPropDef())
        SetEnumValue(SavedItem(*def, element.GetText()));
}

// ---- text ----

const TSearchItemClass* TqorSearchPropValueLegacyText::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueLegacyText"), TCustomSearchPropValueLegacyItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueLegacyText>());
    return entry;
}

TqorSearchPropValueLegacyText::TqorSearchPropValueLegacyText(TCustomSearch& search, int tag, quint8 isNew)
    : TCustomSearchPropValueLegacyItem(search, tag, isNew) {
    SetOperation(10);
}

void TqorSearchPropValueLegacyText::SetTextValue(const QString& text) {
    text_ = text;
    Changed();
}

// An empty text leaves the condition undefined, so it takes both a property and something to
// compare it with.
bool TqorSearchPropValueLegacyText::IsDefined() const {
    return GetPropDef() && !text_.isEmpty();
}

bool TqorSearchPropValueLegacyText::MatchesProp(TExternalProp* prop) {
    return GetSearch().Comparer().match(prop->GetValue(), text_, Operation());
}

void TqorSearchPropValueLegacyText::GetText(QString& text) const {
    text = QStringLiteral("%1 %2 %3").arg(PropDefName(), SearchConditionText(Operation()), text_);
}

void TqorSearchPropValueLegacyText::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueLegacyItem::SaveToXML(element);
    element.SetText(text_);
}

void TqorSearchPropValueLegacyText::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueLegacyItem::LoadFromXML(element);
    SetTextValue(TCustomSearch::SavedPattern(element.GetText()));
}

// ---- Boolean ----

const TSearchItemClass* TqorSearchPropValueLegacyBoolean::StaticClass() {
    static const TSearchItemClass* entry = RegisterSearchItemClass(
        QStringLiteral("TqorSearchPropValueLegacyBoolean"), TCustomSearchPropValueLegacyItem::StaticClass(),
        SearchItemFactory<TqorSearchPropValueLegacyBoolean>());
    return entry;
}

TqorSearchPropValueLegacyBoolean::TqorSearchPropValueLegacyBoolean(TCustomSearch& search, int tag,
                                                                   quint8 isNew)
    : TCustomSearchPropValueLegacyItem(search, tag, isNew) {
    SetOperation(1);
}

// There is no value field: the value is kept in the operation, 1 for true and 2 for false.
// SetBoolValue(false) sets operation 2, and MatchesProp then looks for "0".
void TqorSearchPropValueLegacyBoolean::SetBoolValue(bool value) {
    SetOperation(value ? 1 : 2);
    Changed();
}

// Compares the property's text exactly with "1" or "0", so an empty value matches neither true nor
// false. Any operation other than 1 is taken as false.
bool TqorSearchPropValueLegacyBoolean::MatchesProp(TExternalProp* prop) {
    return prop->GetValue() == (Operation() == 1 ? QLatin1String("1") : QLatin1String("0"));
}

// The equals sign is fixed because the operation holds the value here and not a comparison; the
// operation's own caption would mislead.
void TqorSearchPropValueLegacyBoolean::GetText(QString& text) const {
    text = QStringLiteral("%1 = %2").arg(PropDefName(), Localizer().BoolToText(Operation() == 1));
}

void TqorSearchPropValueLegacyBoolean::SaveToXML(TXMLElement& element) const {
    TCustomSearchPropValueLegacyItem::SaveToXML(element);
    element.SetText(XMLBoolStr(Operation() == 1));
}

// The element's text has the last word: SetBoolValue overwrites whatever operation the base load
// left.
void TqorSearchPropValueLegacyBoolean::LoadFromXML(TXMLElement& element) {
    TCustomSearchPropValueLegacyItem::LoadFromXML(element);
    SetBoolValue(XMLStrToBool(element.GetText()));
}

// Both choosing a condition for a definition and checking a saved one depend on this mapping, so a
// new property type needs its case here as well as its class; until then its definitions get null
// and a saved condition on them does not load.
const TSearchItemClass* GetLegacyItemClass(TExternalPropDef* propDef) {
    if (!propDef)
        return nullptr;
    switch (propDef->GetPropType()) {
    case 0:
        return TqorSearchPropValueLegacyNumber::StaticClass();
    case 1:
        return TqorSearchPropValueLegacyEnum::StaticClass();
    case 2:
        return TqorSearchPropValueLegacyText::StaticClass();
    case 3:
        return TqorSearchPropValueLegacyBoolean::StaticClass();
    default:
        return nullptr;
    }
}
