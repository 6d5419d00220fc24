/*
 * Implements the catalogue's search on top of TCustomSearch, with a scope condition at index 0
 * whose object kind decides which other conditions apply. Searches saved in the older form pass
 * from LoadOldFormat through SetScope, which settles the kind, to AddPropValueCondition, which
 * picks the condition class and translates operator indexes into operation codes. Property keys
 * and units that cannot be resolved raise a bad structure error instead of being dropped, because
 * a search short of a condition would find more than was asked. The search binds to the space's
 * object system and unbinds when that system closes.
 */
#include "Client/core/space/search/qorSearch.h"
#include "Client/base/Localization.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/objectsystem/persist/Persistence.h"

// The returned classes are ignored: the calls are made for the registration they bring about, so
// that FindSearchItemClass can find a condition class by its name. A new catalogue condition
// belongs in this list.
void RegisterCatalogueSearchItemClasses() {
    TCustomSearchItem::StaticClass();
    THighPrioritySearchItem::StaticClass();
    TqorSearchClassifierItem::StaticClass();
    TqorSearchTextAttribute::StaticClass();
    TqorSearchMaterialByCode::StaticClass();
    TqorSearchSortamentExByCode::StaticClass();
    TqorSearchSortamentExByDSV_Custom::StaticClass();
    TqorSearchSortamentExByDSV_Number::StaticClass();
    TqorSearchSortamentExByDSV_Enum::StaticClass();
    TqorSearchSortamentExByDSV_Text::StaticClass();
    TqorSearchSortamentExByStatus::StaticClass();
    TqorSearchGost_ProxyByDesignation::StaticClass();
    TqorSearchDescriptionItem::StaticClass();
    TqorSearchPropValueNumber::StaticClass();
    TqorSearchPropValueEnum::StaticClass();
    TqorSearchPropValueEnumSet::StaticClass();
    TqorSearchPropValueText::StaticClass();
    TqorSearchPropValueBoolean::StaticClass();
    TqorSearchPropValueColor::StaticClass();
    TqorSearchTextLegacyItem::StaticClass();
    TqorSearchPropValueLegacyNumber::StaticClass();
    TqorSearchPropValueLegacyEnum::StaticClass();
    TqorSearchPropValueLegacyText::StaticClass();
    TqorSearchPropValueLegacyBoolean::StaticClass();
}

// Gives null for a search that is not a TqorSearch and for a space without a current
// configuration, so callers test the result.
TMeasurementManager* SearchMeasurementManager(const TCustomSearch& search) {
    const auto* catalogue = dynamic_cast<const TqorSearch*>(&search);
    TUserConfig* config = catalogue ? catalogue->ObjectSpace().GetCurrentConfig() : nullptr;
    return config ? config->GetMeasurementManager() : nullptr;
}

// There are three outcomes: the object, null for an empty key or one found nowhere, and an error
// for a key that belongs to an object of another class. The caller decides whether null is
// acceptable; "what" only names the thing in the message.
osys::Object* FindSavedObject(const TCustomSearch& search, const QString& className, const QString& key,
                              const QString& what) {
    if (key.isEmpty())
        return nullptr;
    osys::ObjectSpace& space = search.System().space();
    if (osys::Object* found = FindObjectByKey(&space, className, key))
        return found;
    // The look-up by class finds no other class's object, so the key is tried once more against every
    // class: as a database id, and as the identity text the catalogue's objects carry.
    const osys::ClassInfo* root = space.model().root();
    const osys::ClassInfo* identified = space.model().findClass(QStringLiteral("IDAbleObject"));
    // The objects found here are not returned; that one exists is enough to tell a misdirected key
    // from a deleted object.
    if ((root && FindObjectByKey(&space, root->name, key)) ||
        (identified && FindObjectByKey(&space, identified->name, key)))
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("%1: ключ \"%2\" указывает на объект другого класса"))
                .arg(what, key));
    return nullptr;
}

// An empty key gives null, meaning that no property was named. A key that is present but leads to
// no definition raises, so callers with a non-empty key can use the result without a test.
TPropDef* SavedPropDef(const TCustomSearch& search, const QString& key) {
    auto* def = dynamic_cast<TPropDef*>(
        FindSavedObject(search, QStringLiteral("PropDef"), key, LocalizeString(QStringLiteral("Свойство"))));
    if (!def && !key.isEmpty())
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Свойство \"%1\" не найдено (удалено)")).arg(key));
    return def;
}

// An empty id is valid and means no unit. Otherwise the unit is sought within the given quantity
// only, so the id of a mass unit on a length property fails just like an unknown id or a missing
// measurement manager.
TMeasurementUnit* SavedUnit(const TCustomSearch& search, const QString& unitId, TMeasurementEntity* entity,
                            const QString& propertyName) {
    if (unitId.isEmpty())
        return nullptr;
    TMeasurementManager* manager = SearchMeasurementManager(search);
    TMeasurementUnit* unit = manager ? manager->GetMeasurementUnitOf(unitId, entity) : nullptr;
    if (!unit)
        TCustomSearch::RaiseBadStructure(
            LocalizeString(
                QStringLiteral("Свойство \"%1\": единица измерения \"%2\" не относится к его величине"))
                .arg(propertyName, unitId));
    return unit;
}

// The first raise leaves the function, so the second message is reached only with a value to
// quote.
void RaiseUnknownSavedItem(const QString& propertyName, const QString& value) {
    if (value.isEmpty())
        TCustomSearch::RaiseBadStructure(
            LocalizeString(QStringLiteral("Свойство \"%1\": значение не задано")).arg(propertyName));
    TCustomSearch::RaiseBadStructure(
        LocalizeString(QStringLiteral("Свойство \"%1\": значения \"%2\" нет в перечислении"))
            .arg(propertyName, value));
}

quint8 SearchObjectKind(const TCustomSearch& search) {
    const auto* catalogue = dynamic_cast<const TqorSearch*>(&search);
    return catalogue ? catalogue->GetObjectKind() : 0;
}

// The space's persistence is dereferenced for the base class, so a search can be made only while
// the space has an object system.
TqorSearch::TqorSearch(TObjectSpace& objectSpace, quint8 options)
    : TCustomSearch(*objectSpace.SystemPersistence(), options, objectSpace.Connection()), space_(objectSpace),
      closingGuard_(std::make_unique<QObject>()) {
    // Connected before any condition exists, so the search lets go of the system before the
    // conditions' references forget their objects.
    QObject::connect(&space_, &TObjectSpace::ObjectSystemClosing, closingGuard_.get(), [this] { Unbind(); });
    RegisterCatalogueSearchItemClasses();
    // Added before any other condition so that it lands at index 0, the only place GetScopeItem
    // looks.
    AddItem(TqorSearchClassifierItem::StaticClass(), 1, -1);
}

// Counterpart of the Unbind made on closing. With no persistence available the search simply stays
// unbound.
void TqorSearch::Rebind() {
    if (osys::persist::Persistence* system = space_.SystemPersistence())
        Bind(*system, space_.Connection());
}

// Returns null when the first condition is of another class, even if a scope stands further down.
// SetScope and ItemsLoaded therefore move the scope to the front, and the accessors below cope
// with null.
TqorSearchClassifierItem* TqorSearch::GetScopeItem() const {
    TCustomSearchItem* first = GetItem(0);
    return first && first->ItemClass()->InheritsFrom(TqorSearchClassifierItem::StaticClass())
               ? static_cast<TqorSearchClassifierItem*>(first)
               : nullptr;
}

quint8 TqorSearch::GetObjectKind() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->ObjectKind() : 0;
}

// Without a scope condition the kind has nowhere to be kept and the call does nothing; SetScope
// creates the scope first for that reason.
void TqorSearch::SetObjectKind(int kind) {
    if (TqorSearchClassifierItem* scope = GetScopeItem())
        scope->SetObjectKind(kind);
}

osys::Object* TqorSearch::GetRootNode() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->ScopeNode() : nullptr;
}

void TqorSearch::SetRootNode(osys::Object* node) {
    if (TqorSearchClassifierItem* scope = GetScopeItem())
        scope->SetScopeNode(node);
}

quint8 TqorSearch::GetRootKind() const {
    TqorSearchClassifierItem* scope = GetScopeItem();
    return scope ? scope->GetScopeKind() : 0;
}

// Cuts up to and including the first colon and keeps at most 255 characters after it: "7:ABC"
// gives "ABC", "a:b:c" gives "b:c". A text without a colon comes back whole, whatever its length.
QString TqorSearch::StripIdPrefix(const QString& text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? text : text.mid(colon + 1, 255);
}

// Only stage 2 of a search over classified objects has work here; the ids come from the scope
// condition.
void TqorSearch::Stage(int stage) {
    // The classifier conditions test objects one by one: they find them loaded.
    if (stage == 2 && GetObjectKind() == skClassified)
        if (TqorSearchClassifierItem* scope = GetScopeItem())
            LoadObjectsWithProgress(System(), scope->Ids());
}

// The lost scope is put before the base class's reasons, so the user reads it first.
QStringList TqorSearch::UnusableConditions() const {
    QStringList reasons = TCustomSearch::UnusableConditions();
    if (TqorSearchClassifierItem* scope = GetScopeItem(); scope && !scope->LostScope().isEmpty())
        reasons.prepend(
            LocalizeString(QStringLiteral("Область поиска \"%1\" удалена. Выберите область поиска заново."))
                .arg(scope->LostScope()));
    return reasons;
}

void TqorSearch::WriteXMLAttributes(QStringList& lines) const {
    TCustomSearch::WriteXMLAttributes(lines);
    lines << QStringLiteral("ability=\"%1\"").arg(XMLBoolStr(abilityOnly_));
}

// Reads the attribute that WriteXMLAttributes puts on the root element; the two names have to stay
// equal.
void TqorSearch::ReadXMLAttributes(TXMLElement& root) {
    TCustomSearch::ReadXMLAttributes(root);
    abilityOnly_ = XMLStrToBool(GetXMLAttribute(root.Node(), QStringLiteral("ability")));
}

// The class depends on the kind sought, so the scope must have its kind before a new line is asked
// for.
TCustomSearchItem* TqorSearch::CreateDefaultItem() {
    // The text conditions register themselves with their units; until then a new line has none.
    const QString name = GetObjectKind() == skClassified ? QStringLiteral("TqorSearchTextLegacyItem")
                                                         : QStringLiteral("TqorSearchTextAttribute");
    return AddItem(FindSearchItemClass(name), 1, -1);
}

// The tag is reset first, so a condition prepared again under another kind does not keep the old
// one. Only a description sought among documents gets 0, the same tag AddPropValueCondition gives
// it.
void TqorSearch::PrepareItem(TCustomSearchItem& item) {
    item.SetTag(-1);
    const TSearchItemClass* description = FindSearchItemClass(QStringLiteral("TqorSearchDescriptionItem"));
    if (description && item.ItemClass()->InheritsFrom(description) && GetObjectKind() == skDocument)
        item.SetTag(0);
}

// A loaded text may hold its scope anywhere or not at all. None: one is added. One: it is moved to
// index 0. Two or more: the text is refused, since only the first would ever be consulted.
void TqorSearch::ItemsLoaded() {
    std::vector<TCustomSearchItem*> scopes;
    for (TCustomSearchItem* item : Items().Items())
        if (item->ItemClass()->InheritsFrom(TqorSearchClassifierItem::StaticClass()))
            scopes.push_back(item);
    if (scopes.size() > 1)
        RaiseBadStructure();
    TCustomSearchItem* scope =
        scopes.empty() ? AddItem(TqorSearchClassifierItem::StaticClass(), 0, -1) : scopes.front();
    MoveItem(scope, 0);
}

// Loads the text into a throwaway search, so an error in it reaches the caller as an exception
// while this search's own conditions stay untouched.
void TqorSearch::CheckReadsBack(const QString& text) const {
    // The probe's constructor dereferences the persistence, so without one there is nothing to
    // check against.
    if (!IsBound() || !space_.SystemPersistence())
        return;
    TqorSearch probe(space_, 0);
    probe.LoadFromXML(text);
}

// ---- numbered codes ----

namespace {

// The operation code of an index by the kind of condition; -2 leaves the condition's own code.
enum class IndexTable { Number, Item, Set, Text, None };

// Numbers shift by one: index 0 gives code 1 and index 5 gives 6. Texts give 7 for index -1 and 8
// to 11 for 0 to 3. Sets jump from 2 to 10, because indexes 2 and 3 mean codes 10 and 11. An index
// outside its table gives -2, as the table None does for any index.
int OperationOfIndex(IndexTable table, int index) {
    switch (table) {
    case IndexTable::Number:
        return index >= 0 && index <= 5 ? index + 1 : -2;
    case IndexTable::Item:
        return index == 0 ? 1 : index == 1 ? 2 : -2;
    case IndexTable::Set:
        return index == 0 ? 1 : index == 1 ? 2 : index == 2 ? 10 : index == 3 ? 11 : -2;
    case IndexTable::Text:
        return index == -1 ? 7 : index >= 0 && index <= 3 ? index + 8 : -2;
    default:
        return -2;
    }
}

} // namespace

// The position in the array is the number stored in the older form: 0 is skMaterial, 5 is
// skSortamentEx. Reordering the entries would change what old searches look for. Any other number
// gives skNone, which SetScope refuses.
quint8 TqorSearch::ObjectKindOfSearchType(int searchType) {
    static const quint8 kinds[] = {skMaterial, skSortament, skProcessing, skShape, skDocument, skSortamentEx};
    return searchType >= 0 && searchType < 6 ? kinds[searchType] : skNone;
}

// Works in a fixed order: the scope condition must exist, then it gets the kind, and only then the
// node, which is checked against that kind.
void TqorSearch::SetScope(int searchType, int /*contextType*/, const QString& contextNode, bool rangeContext,
                          bool asAnd) {
    if (!FindItemByClass(TqorSearchClassifierItem::StaticClass())) {
        AddItem(TqorSearchClassifierItem::StaticClass(), 0, -1);
        // Relies on AddItem appending at the end, so the new scope is the last item and is moved
        // to the front from there.
        MoveItem(Items().Items().back(), 0);
    }
    SetObjectKind(ObjectKindOfSearchType(searchType));
    if (GetObjectKind() == skNone)
        RaiseBadStructure();
    // The node is checked as a saved search's is: a group of a kind sought or nothing.
    TqorSearchClassifierItem* scope = GetScopeItem();
    // A node counts only together with rangeContext. In the other cases the root is cleared, so a
    // scope set earlier does not survive into this search.
    if (scope && rangeContext && !contextNode.isEmpty())
        scope->SetSavedScopeNode(StripIdPrefix(contextNode));
    else
        SetRootNode(nullptr);
    SetUnion(!asAnd);
}

// Turns one condition of the older form into an item. It returns null for a condition that may be
// left out, raises for one whose loss would widen the search, and otherwise returns the item with
// value, operation and checked state set. Types 0 and 4 compare a property, 1, 3 and 6 a text
// attribute, 2 a description and 7 a status.
TCustomSearchItem* TqorSearch::AddPropValueCondition(int conditionType, int operationIndex,
                                                     const QString& valueText, bool enabled, bool rangeStrong,
                                                     double number, const QString& unitId,
                                                     const QString& propertyKey) {
    const QString key = StripIdPrefix(propertyKey);
    TPropDef* def =
        propertyKey.isEmpty() ? nullptr : dynamic_cast<TPropDef*>(FindPropDefByKey(key, &System().space()));
    // A key of an object of another class, or one that names nothing, fails as in a saved search.
    if (!def && !key.isEmpty())
        def = SavedPropDef(*this, key);
    const quint8 kind = GetObjectKind();
    TCustomSearchItem* item = nullptr;
    IndexTable table = IndexTable::None;
    // Cleared when a status text names no status; the item is then deleted and the error raised
    // after the operation step below.
    bool resolved = true;
    // A condition that does not fit fails the whole text; it is not left behind half made.
    try {
        switch (conditionType) {
        case 0:
        case 4: {
            if (!def) {
                // A blank row (no key, no value, the first operator or none) is skipped; one that carries
                // a value or another operator ("> 0") is refused, or the search would run without it.
                if (valueText.trimmed().isEmpty() && number == 0 && unitId.isEmpty() &&
                    (operationIndex == -2 || operationIndex == 0))
                    return nullptr;
                // The message quotes the value text or, if that is blank, the number followed by
                // its unit id when there is one.
                RaiseBadStructure(
                    LocalizeString(QStringLiteral("Условие \"%1\": не указано, с чем сравнивать "
                                                  "его значение"))
                        .arg(valueText.trimmed().isEmpty()
                                 ? SavedNumberText(number) +
                                       (unitId.isEmpty() ? QString() : QLatin1Char(' ') + unitId)
                                 : valueText.trimmed()));
            }
            const TSearchItemClass* cls = GetPropValueItemClass(def);
            if (!cls)
                // A colour: no condition compares it, and without one the search would widen silently.
                RaiseBadStructure(
                    LocalizeString(QStringLiteral("Свойство \"%1\": тип свойства не применяется для поиска"))
                        .arg(def->GetName()));
            if (conditionType == 4) {
                // The defining-size variant whatever the domain says; Booleans and sets have none.
                switch (def->GetPropType()) {
                case 0:
                    cls = TqorSearchSortamentExByDSV_Number::StaticClass();
                    break;
                case 1:
                    cls = TqorSearchSortamentExByDSV_Enum::StaticClass();
                    break;
                case 2:
                    cls = TqorSearchSortamentExByDSV_Text::StaticClass();
                    break;
                // Other property types keep the class GetPropValueItemClass chose.
                default:
                    break;
                }
            }
            item = AddItem(cls, 0, -1);
            if (!item)
                return nullptr;
            // The branch follows the class of the item and not the property type, so the classes
            // chosen for types 0 and 4 run through the same chain.
            if (auto* n = dynamic_cast<TqorSearchPropValueNumber*>(item)) {
                n->SetRangeStrong(rangeStrong);
                n->SetNumberValue(number);
                // A unit of another quantity, or none known, fails as in a saved search.
                n->SetUnit(SavedUnit(*this, unitId, def->GetMeasurementEntity(), def->GetName()));
                table = IndexTable::Number;
            } else if (auto* e = dynamic_cast<TqorSearchPropValueEnum*>(item)) {
                // Without its item the condition would find every value of the definition.
                e->SetEnumItem(SavedItem(*def, valueText));
                table = IndexTable::Item;
            } else if (auto* t = dynamic_cast<TqorSearchPropValueText*>(item)) {
                t->SetTextValue(valueText);
                table = IndexTable::Text;
            } else if (auto* b = dynamic_cast<TqorSearchPropValueBoolean*>(item)) {
                // True is the localized word for it, in any letter case, or "1". Any other text
                // counts as false, the empty one included.
                b->SetBoolValue(valueText.compare(Localizer().BoolToText(true), Qt::CaseInsensitive) == 0 ||
                                valueText == QLatin1String("1"));
            } else if (auto* set = dynamic_cast<TqorSearchPropValueEnumSet*>(item)) {
                set->SetPropDef(def);
                // The older text lists the items bare, so brackets are put round it before
                // AssignSavedSet reads it: "A" is passed as "[A]".
                if (TPropValue* working = set->GetSetValue())
                    AssignSavedSet(*working, *def, QStringLiteral("[%1]").arg(valueText));
                table = IndexTable::Set;
            }
            auto* property = static_cast<TCustomSearchPropValueItem*>(item);
            // Set explicitly, because this older form passes no native flag.
            property->SetNativeOnly(false);
            property->SetPropDef(def);
            break;
        }
        case 1:
        case 3:
        case 6: {
            // Type 1 means a designation over documents and a general text attribute elsewhere. A
            // code (type 3) exists only for skMaterial and skSortamentEx; for other kinds the
            // class stays null, no item comes of it, and the test after the switch decides between
            // refusing and skipping.
            const TSearchItemClass* cls = nullptr;
            if (conditionType == 1)
                cls = kind == skDocument ? TqorSearchGost_ProxyByDesignation::StaticClass()
                                         : TqorSearchTextAttribute::StaticClass();
            else if (conditionType == 3)
                cls = kind == skMaterial      ? TqorSearchMaterialByCode::StaticClass()
                      : kind == skSortamentEx ? TqorSearchSortamentExByCode::StaticClass()
                                              : nullptr;
            else
                cls = TqorSearchTextAttribute::StaticClass();
            item = AddItem(cls, 0, -1);
            if (auto* attribute = dynamic_cast<TBoldSearchAttributeItem*>(item))
                attribute->SetValue(valueText);
            table = IndexTable::Text;
            break;
        }
        case 2:
            item = AddItem(TqorSearchDescriptionItem::StaticClass(), 0, kind == skDocument ? 0 : -1);
            if (auto* description = dynamic_cast<TqorSearchDescriptionItem*>(item))
                description->SetTextValue(valueText);
            table = IndexTable::Text;
            break;
        case 7: {
            item = AddItem(TqorSearchSortamentExByStatus::StaticClass(), 0, -1);
            // Matches the text against the captions of statuses 0 to 2 without regard to case; -1
            // means none matched.
            int status = -1;
            for (int s = 0; s <= 2; ++s)
                if (valueText.compare(TqorSearchSortamentExByStatus::StatusText(s), Qt::CaseInsensitive) == 0)
                    status = s;
            // A text that names no status would compare as status 0.
            resolved = status >= 0;
            if (auto* statusItem = dynamic_cast<TqorSearchSortamentExByStatus*>(item); statusItem && resolved)
                statusItem->SetValue(status);
            table = IndexTable::Item;
            break;
        }
        // Type 5 and numbers not listed leave the item null, which is dealt with after the switch.
        default:
            break;
        }
    } catch (...) {
        // A unit, an enumeration item or a set that cannot be resolved raises after the item was
        // added, so it is taken out again before the error goes on.
        if (item)
            DeleteItem(item);
        throw;
    }
    if (!item) {
        // A condition of no type, or one the kind sought has none of (a code over processings): with a
        // value, run without it, the search would answer more than it was asked.
        if (!valueText.trimmed().isEmpty())
            RaiseBadStructure(
                LocalizeString(QStringLiteral("Условие \"%1\": не применяется к объектам этого вида"))
                    .arg(valueText.trimmed()));
        return nullptr;
    }
    // An index outside the table gives -2, and the item keeps the operation it was created with.
    const int code = OperationOfIndex(table, operationIndex);
    if (code >= 0)
        item->SetOperation(code);
    if (!resolved) {
        // A status text that names no status: run without it, the search would answer more.
        DeleteItem(item);
        RaiseBadStructure(
            LocalizeString(QStringLiteral("Условие \"%1\": такого статуса нет")).arg(valueText));
    }
    // An item that is still undefined after all its settings is dropped without an error, and the
    // caller gets null.
    if (!item->IsDefined()) {
        DeleteItem(item);
        return nullptr;
    }
    // A saved "enabled" is honoured only for a valid condition; an invalid one stays in the list
    // unchecked.
    item->SetChecked(enabled && item->IsValid());
    return item;
}

// Hands the scope the kind and node key just as the element holds them, unresolved, with the
// caption to show; a missing kind is passed as 0.
void TqorSearch::ScopeNotRestored(xmlNodePtr element, const QString& caption) {
    if (TqorSearchClassifierItem* scope = GetScopeItem())
        scope->KeepLost(GetXMLAttributeInt(element, QStringLiteral("objectKind"), 0),
                        GetXMLAttribute(element, QStringLiteral("contextNode")), caption);
}

// The root is checked first, then the scope is set, then the conditions are added in document
// order. The scope has to come before them because AddPropValueCondition chooses classes by the
// kind sought.
void TqorSearch::LoadOldFormat(TXMLElement& root) {
    xmlNodePtr node = root.Node();
    const QString rootName = node ? QString::fromUtf8(reinterpret_cast<const char*>(node->name)) : QString();
    if (rootName != QLatin1String("conditionList") || !HasXMLAttribute(node, QStringLiteral("objectType")))
        RaiseBadStructure();
    const auto boolOf = [](xmlNodePtr n, const char* name) {
        return XMLStrToBool(GetXMLAttribute(n, QString::fromLatin1(name)));
    };
    SetScope(GetXMLAttributeInt(node, QStringLiteral("objectType"), 0),
             GetXMLAttributeInt(node, QStringLiteral("contextType"), 0),
             GetXMLAttribute(node, QStringLiteral("contextNode1")), boolOf(node, "rangeContext"),
             boolOf(node, "asAnd"));
    const QList<xmlNodePtr> conditions = root.SelectNodes(QStringLiteral("//condition"));
    // Checked before any condition is created; exactly MaxSavedConditions is still accepted.
    if (conditions.size() > MaxSavedConditions)
        RaiseBadStructure();
    for (xmlNodePtr condition : conditions) {
        // The wrapper is made from an empty element and then pointed at the real node, so that
        // GetText() can read that condition's text.
        TXMLElement element = TXMLElement::CreateFromXML(QStringLiteral("<condition/>"));
        element.SetNode(condition);
        // Conditions without a number carry none; a number that is there and does not read fails the
        // load (read as 0 it would find other objects than the saved search).
        const QString numberText = GetXMLAttribute(condition, QStringLiteral("numberValue"));
        const double number = numberText.trimmed().isEmpty() ? 0.0 : SavedNumber(numberText);
        // Missing attributes fall back on values that select nothing: type -1 fits no case and
        // operation -2 no table. A condition with no type is therefore skipped if its text is
        // blank and refused if it has one.
        AddPropValueCondition(GetXMLAttributeInt(condition, QStringLiteral("searchType"), -1),
                              GetXMLAttributeInt(condition, QStringLiteral("operation"), -2),
                              SavedPattern(element.GetText()), boolOf(condition, "enabled"),
                              boolOf(condition, "rangeStrong"), number,
                              GetXMLAttribute(condition, QStringLiteral("mUnitID")),
                              GetXMLAttribute(condition, QStringLiteral("propDef")));
    }
    // The older form has no applicability setting: its default, never what the file before left. Set
    // once the whole text read, so a refused file leaves the setting as it was.
    abilityOnly_ = false;
}
