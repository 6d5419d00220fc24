#pragma once

#include "Client/core/space/search/CustomSearch.h"
#include "Client/core/space/search/qorSearchClassifier.h"

#include <QObject>
#include <memory>

class TObjectSpace;
class TMeasurementManager;
class TMeasurementEntity;
class TMeasurementUnit;
class TPropDef;

// Registers the condition classes of the catalogue search: the scope item, the attribute, description
// and property-value conditions. The start-up code calls it; the catalogue search calls it too, so a
// search is never without them.
void RegisterCatalogueSearchItemClasses();

// The search's object kind when it is a catalogue search; 0 otherwise.
quint8 SearchObjectKind(const TCustomSearch& search);
// The measurement manager of the session's user, where saved and numbered units are found by id;
// none outside a catalogue search.
TMeasurementManager* SearchMeasurementManager(const TCustomSearch& search);

// The object of the class that a key of a saved search names; none when the key names nothing. A key
// that names an object of another class fails the load ("Неправильная структура файла", naming `what`
// and the key): read as no object it would drop the condition, or widen the scope, silently.
osys::Object* FindSavedObject(const TCustomSearch& search, const QString& className, const QString& key,
                              const QString& what);
// The definition a saved property condition names: none without a key; a key of another class, or one
// that names nothing (the property deleted since), fails the load naming it, since the search without
// the condition would be wider than what was saved.
TPropDef* SavedPropDef(const TCustomSearch& search, const QString& key);
// The unit a saved number is given in: none without an id (the number is in the basic unit, as older
// files hold it); an id that names no unit of the entity fails the load naming it, since the number
// would be compared in another unit than it was given in.
TMeasurementUnit* SavedUnit(const TCustomSearch& search, const QString& unitId, TMeasurementEntity* entity,
                            const QString& propertyName);

// The item of an enumeration (a definition's, or an outside definition's) that a saved value names, in
// either saved form and in the automation request. A value that names no item, or none at all, fails
// the load naming it: without its item the condition would find every value of the definition, or none.
[[noreturn]] void RaiseUnknownSavedItem(const QString& propertyName, const QString& value);
template <class Definition> auto SavedItem(Definition& def, const QString& value) {
    auto* item = value.isEmpty() ? nullptr : def.GetItemByValue(value);
    if (!item)
        RaiseUnknownSavedItem(def.GetName(), value);
    return item;
}

// The search over the catalogue: the engine bound to an object space, whose first condition is
// always the scope item.
class TqorSearch : public TCustomSearch {
public:
    TqorSearch(TObjectSpace& objectSpace, quint8 options);

    TObjectSpace& ObjectSpace() const { return space_; }
    // Binds the search to the space's current object system and connection; the search lets go of
    // the one before as it closes (a refresh of the catalogue, a reconnect), and a window that keeps
    // its conditions across the refresh calls this when it reads them again.
    void Rebind();
    bool AbilityOnly() const { return abilityOnly_; }
    void SetAbilityOnly(bool value) { abilityOnly_ = value; }
    bool WindowFlag() const { return windowFlag_; }
    void SetWindowFlag(bool value) { windowFlag_ = value; }

    // The first condition, the scope item.
    TqorSearchClassifierItem* GetScopeItem() const;
    // Besides the conditions, a scope whose group was deleted: saved, it would be written as its key
    // and refused on reading by that key; named here as the user saw it.
    QStringList UnusableConditions() const override;
    quint8 GetObjectKind() const;
    void SetObjectKind(int kind);
    osys::Object* GetRootNode() const;
    void SetRootNode(osys::Object* node);
    quint8 GetRootKind() const;

    // The text after the first ":" (at most 255 characters), or the whole text without one.
    static QString StripIdPrefix(const QString& text);

    // The object kind of a search type of the numbered codes; 0 for an unknown type.
    static quint8 ObjectKindOfSearchType(int searchType);
    // The scope from numbered codes: an unknown search type raises "Неправильная структура файла";
    // the node (a key, possibly with a prefix) counts only with rangeContext; asAnd intersects.
    void SetScope(int searchType, int contextType, const QString& contextNode, bool rangeContext, bool asAnd);
    // One condition from numbered codes; a condition that cannot be resolved is not added. Answers
    // the condition added, or none.
    TCustomSearchItem* AddPropValueCondition(int conditionType, int operationIndex, const QString& valueText,
                                             bool enabled, bool rangeStrong, double number,
                                             const QString& unitId, const QString& propertyKey);

    void Stage(int stage) override;
    // The older saved form: scope attributes on the root, numbered conditions below it.
    void LoadOldFormat(TXMLElement& root) override;
    void WriteXMLAttributes(QStringList& lines) const override;
    void ReadXMLAttributes(TXMLElement& root) override;
    TCustomSearchItem* CreateDefaultItem() override;
    void PrepareItem(TCustomSearchItem& item) override;
    // Exactly one scope item, first: a text without one gets a fresh one, one elsewhere moves first,
    // two or more are refused.
    void ItemsLoaded() override;
    void ScopeNotRestored(xmlNodePtr element, const QString& caption) override;
    void CheckReadsBack(const QString& text) const override;

private:
    TObjectSpace& space_;
    // The receiver of the space's closing signal; goes with the search.
    std::unique_ptr<QObject> closingGuard_;
    bool abilityOnly_ = false;
    bool windowFlag_ = false;
};
