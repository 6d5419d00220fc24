#pragma once

#include "Client/core/space/search/CustomSearch.h"
#include "Client/core/space/search/qorSearchPropValues.h"

class TExternalPropDef;
class TExternalProp;
class TExternalEnum;
class TMeasurementUnit;

// Conditions on objects of an outside classification: the objects live in the classification
// library, not in the catalogue's tables, so each condition walks the scope's objects in memory, with
// progress and a stop button when the search shows them. A stop keeps what was found so far.

class TCustomSearchLegacyItem : public TCustomSearchItem {
public:
    using TCustomSearchItem::TCustomSearchItem;
    static const TSearchItemClass* StaticClass();

    virtual bool Matches(osys::Object* object) = 0;
    virtual QString GetProgressCaption() const = 0;

    void Execute(bool restricted) override;
    bool IsValid() const override;
};

// The object's search value against a text.
class TqorSearchTextLegacyItem : public TCustomSearchLegacyItem {
public:
    TqorSearchTextLegacyItem(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    quint16 GetOperations() const override { return 0x0F81; }
    bool Matches(osys::Object* object) override;
    QString GetProgressCaption() const override { return {}; }
    void GetText(QString& text) const override;
    void GetKindText(QString& text) const override;
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    const QString& Text() const { return text_; }
    void SetTextValue(const QString& text);

private:
    QString text_;
};

// A property of the leaf by its outside definition. The definition is held through a reference that
// clears on deletion, which makes the condition invalid and unchecked.
class TCustomSearchPropValueLegacyItem : public TCustomSearchLegacyItem {
public:
    TCustomSearchPropValueLegacyItem(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();

    virtual bool MatchesProp(TExternalProp* prop) = 0;

    bool Matches(osys::Object* object) override;
    QString GetProgressCaption() const override;
    bool IsValid() const override;
    bool IsDefined() const override { return GetPropDef() != nullptr; }
    bool CarriesValue() const override { return GetPropDef() != nullptr || valueGiven_; }
    void GetKindText(QString& text) const override;
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    TExternalPropDef* GetPropDef() const;
    void SetPropDef(TExternalPropDef* propDef);

protected:
    QString PropDefName() const;

private:
    TSearchObjectReference propDef_;
    // A saved condition without a key gave a value: it is no blank row.
    bool valueGiven_ = false;
};

class TqorSearchPropValueLegacyNumber : public TCustomSearchPropValueLegacyItem {
public:
    TqorSearchPropValueLegacyNumber(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 127; }
    bool MatchesProp(TExternalProp* prop) override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    double NumberValue() const { return number_; }
    void SetNumberValue(double value);
    // The unit when the definition has one, else none.
    TMeasurementUnit* GetUnit() const;
    // None clears; a unit is taken only when the definition has a unit of the same measurement entity.
    void SetUnit(TMeasurementUnit* unit);

private:
    double number_ = 0;
    TSearchObjectReference unit_;
};

class TqorSearchPropValueLegacyEnum : public TCustomSearchPropValueLegacyItem {
public:
    TqorSearchPropValueLegacyEnum(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 7; }
    bool MatchesProp(TExternalProp* prop) override;
    bool IsDefined() const override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    TExternalEnum* GetEnumValue() const;
    void SetEnumValue(TExternalEnum* value);

private:
    TSearchObjectReference enum_;
};

class TqorSearchPropValueLegacyText : public TCustomSearchPropValueLegacyItem {
public:
    TqorSearchPropValueLegacyText(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 1921; }
    bool MatchesProp(TExternalProp* prop) override;
    bool IsDefined() const override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    const QString& Text() const { return text_; }
    void SetTextValue(const QString& text);

private:
    QString text_;
};

class TqorSearchPropValueLegacyBoolean : public TCustomSearchPropValueLegacyItem {
public:
    TqorSearchPropValueLegacyBoolean(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    bool ComparesWhenFresh() const override { return true; }
    quint16 GetOperations() const override { return 7; }
    bool MatchesProp(TExternalProp* prop) override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    void SetBoolValue(bool value);
};

// The class for an outside definition by its property type; none for a type the search does not take.
const TSearchItemClass* GetLegacyItemClass(TExternalPropDef* propDef);
