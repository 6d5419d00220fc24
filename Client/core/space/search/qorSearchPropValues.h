#pragma once

#include "Client/core/space/search/CustomSearch.h"
#include "Client/core/space/search/SearchObjectReference.h"

#include <QVariantList>
#include <functional>
#include <memory>

class TPropDef;
class TPropDefEnumItem;
class TPropValue;
class TMeasurementUnit;
namespace osys {
class Object;
} // namespace osys

// Conditions on the values of one property definition. The database filters numbers, items, Booleans
// and colours by a condition on the PROPVALUE row whose values are bound, never written into the
// statement; texts and enumeration sets are compared in the program. Unless own values only are
// asked for, a value held by a group counts for everything below it.

// The numbers that read the same as a value at ten significant digits, the digits the program writes
// numbers with: [Low, High]. Numbers are compared at these digits, so that a value converted between
// units (7.85 g/cm³ is 7849.999999999999 kg/m³ in binary) still equals the stored one. Zero is itself.
struct TTenDigits {
    explicit TTenDigits(double value);
    // The stored number against the value by the operation codes 1 to 6 ("=", "<>", ">", "<", "<=",
    // ">=", the stored number on the left); any other code: false.
    bool Compare(double stored, int operation) const;
    double Low;
    double High;
};

// The number of a saved condition; a text that is not a number fails the load ("Неправильная
// структура файла"): a number read as 0 would find other objects than the saved search.
double SavedNumber(const QString& text);
// The text a saved condition keeps a number in: the program's number form when it reads back as the
// same number, otherwise the shortest form that does (ten digits of a number near the largest double
// round above it, and the file could not be read again).
QString SavedNumberText(double value);
// The working set of a saved enumeration-set condition from its text ("[a,b][c]"), for both saved forms
// and the automation request: no more groups, and no more codes in a group, than the definition has
// items; every code an item of the definition; no empty text or group. What does not fit fails the
// load naming it, before anything is made of the text.
void AssignSavedSet(TPropValue& working, TPropDef& def, const QString& text);

class TCustomSearchPropValueItem : public TCustomSearchItem {
public:
    TCustomSearchPropValueItem(TCustomSearch& search, int tag, quint8 isNew);
    ~TCustomSearchPropValueItem() override;
    static const TSearchItemClass* StaticClass();

    // The extra condition on the PROPVALUE row with "?"-free named parameters (":V1", ...) and their
    // values; empty text for none.
    virtual void GetSQLCondition(QString& text, QVariantList& values) const;
    // Called after the answer was collected.
    virtual void ProjectResult() {}
    virtual void SetPropDef(TPropDef* propDef);

    void Execute(bool restricted) override;
    void GetText(QString& text) const override { text.clear(); }
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
    bool IsDefined() const override { return GetPropDef() != nullptr; }
    bool CarriesValue() const override { return IsDefined() || valueGiven_; }
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    TPropDef* GetPropDef() const;
    bool NativeOnly() const { return nativeOnly_; }
    void SetNativeOnly(bool value);
    bool ShowInherited() const { return showInherited_; }

    // The holder ids whose rows passed; the classes that compare in the program filter them here.
    virtual void CollectFound(TObjectIdList& found);
    // The property type (TPropDef::GetPropType) the condition compares; -1 for none (the editor's
    // placeholders, the colour text that no property type is searched by).
    virtual int SearchedPropType() const { return -1; }

protected:
    // The name of the definition, or empty.
    QString PropDefName() const;
    // Widens the holders by the search's object kind (groups to everything below them, shapes and
    // processings to their sortaments, standards to their document entries, all to instances).
    void Widen(const TObjectIdList& found, TObjectIdList& answer);
    // The classes of the found holders, from the type codes of the rows held.
    std::vector<const osys::ClassInfo*> HolderClasses(const TObjectIdList& found);

private:
    TSearchObjectReference propDef_;
    // A saved condition without a key gave a value: it is no blank row.
    bool valueGiven_ = false;
    bool nativeOnly_ = false;
    bool showInherited_ = false;
};

class TqorSearchPropValueNumber : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueNumber(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    int SearchedPropType() const override { return 0; }
    quint16 GetOperations() const override { return 127; }
    void GetSQLCondition(QString& text, QVariantList& values) const override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    double NumberValue() const { return number_; }
    void SetNumberValue(double value);
    bool RangeStrong() const { return rangeStrong_; }
    void SetRangeStrong(bool value);
    TMeasurementUnit* Unit() const;
    void SetUnit(TMeasurementUnit* unit);
    // The value in the basic unit of its measurement entity; a unit that cannot convert it raises
    // ESearchError with the user's message.
    double BasicValue() const;

private:
    double number_ = 0;
    bool rangeStrong_ = true;
    // A unit deleted from the units list leaves the condition: its number counts in the basic unit.
    TSearchObjectReference unit_;
};

class TqorSearchPropValueEnum : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueEnum(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    int SearchedPropType() const override { return 1; }
    quint16 GetOperations() const override { return 7; }
    void GetSQLCondition(QString& text, QVariantList& values) const override;
    void GetText(QString& text) const override;
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    TPropDefEnumItem* GetEnumItem() const;
    void SetEnumItem(TPropDefEnumItem* item);

private:
    TSearchObjectReference item_;
};

// The chosen set lives in a working property value of the condition's own, held in memory only: no
// save of the catalogue writes it.
class TqorSearchPropValueEnumSet : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueEnumSet(TCustomSearch& search, int tag, quint8 isNew);
    ~TqorSearchPropValueEnumSet() override;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    int SearchedPropType() const override { return 4; }
    quint16 GetOperations() const override { return 3079; }
    void SetPropDef(TPropDef* propDef) override;
    void GetText(QString& text) const override;
    void CollectFound(TObjectIdList& found) override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    TPropValue* GetSetValue() const;
    // The working value's set text.
    QString SetText() const;

private:
    void DropWorkingValue();
    TSearchObjectReference value_;
};

class TqorSearchPropValueText : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueText(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    int SearchedPropType() const override { return 2; }
    quint16 GetOperations() const override { return 1921; }
    void GetText(QString& text) const override;
    void CollectFound(TObjectIdList& found) override;
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    const QString& TextValue() const { return text_; }
    void SetTextValue(const QString& text);

private:
    QString text_;
};

class TqorSearchPropValueBoolean : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueBoolean(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    int SearchedPropType() const override { return 3; }
    bool ComparesWhenFresh() const override { return true; }
    quint16 GetOperations() const override { return 7; }
    void GetSQLCondition(QString& text, QVariantList& values) const override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    bool GetBoolValue() const { return Operation() == 1; }
    void SetBoolValue(bool value);
};

class TqorSearchPropValueColor : public TCustomSearchPropValueItem {
public:
    TqorSearchPropValueColor(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 7; }
    void GetSQLCondition(QString& text, QVariantList& values) const override;
    void AssignTo(TCustomSearchItem& item) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;

    // The editor shows no comparison for a colour: its own is kept.
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    const QString& ColorText() const { return text_; }
    void SetColorText(const QString& text);

private:
    QString text_;
};

// ---- defining sizes of sortament instances: the values of typo-sizes mapped onto the instances ----

// Own values only, valid over instances with a definition.
template <class Base> class TqorSearchSortamentExByDSV : public Base {
public:
    TqorSearchSortamentExByDSV(TCustomSearch& search, int tag, quint8 isNew) : Base(search, tag, isNew) {
        this->SetNativeOnly(true);
        this->SetOperation(1);
    }
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
    void ProjectResult() override {
        this->ProjectIds(QStringLiteral("SORTAMENTEX"), QStringLiteral("TYPOSIZEVALUE"));
    }
};

// The editor's placeholder before a definition is chosen.
class TqorSearchSortamentExByDSV_Custom : public TCustomSearchPropValueItem {
public:
    TqorSearchSortamentExByDSV_Custom(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 3; }
    void GetKindText(QString& text) const override;
};

class TqorSearchSortamentExByDSV_Number : public TqorSearchSortamentExByDSV<TqorSearchPropValueNumber> {
public:
    using TqorSearchSortamentExByDSV::TqorSearchSortamentExByDSV;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
};

class TqorSearchSortamentExByDSV_Enum : public TqorSearchSortamentExByDSV<TqorSearchPropValueEnum> {
public:
    using TqorSearchSortamentExByDSV::TqorSearchSortamentExByDSV;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
};

class TqorSearchSortamentExByDSV_Text : public TqorSearchSortamentExByDSV<TqorSearchPropValueText> {
public:
    using TqorSearchSortamentExByDSV::TqorSearchSortamentExByDSV;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
};

// The class for a definition by its property type (the defining-size variant for numbers,
// enumerations and texts of the sortament domain); none for a type the search does not take.
const TSearchItemClass* GetPropValueItemClass(TPropDef* propDef);
