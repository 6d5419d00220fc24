#pragma once

#include "Client/core/space/search/CustomSearch.h"

#include <QVariant>

// The type codes of the classes in this catalogue's mapping (exact classes), as an SQL list for
// "BOLD_TYPE IN (...)": statements hold no code written by hand. "-1" when no class has that name.
QString ClassTypeCodes(const TCustomSearchItem& item, std::initializer_list<const char*> classes);

class TqorSearch;

// Conditions that read one column for every candidate: the statement gives (id, value) rows and the
// values are compared in the program, so letter case and the text operations follow the comparer.

// The value types of an attribute condition.
enum TAttributeValueType : quint8 {
    avtNone = 0,
    avtText = 1,
    avtInteger = 2,
    avtFloat = 3,
    avtTransientText = 4, // compared like a text, never saved
    avtBoolean = 5,
};

class TBoldSearchAttributeItem : public TCustomSearchItem {
public:
    TBoldSearchAttributeItem(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();

    // The statement: column 0 the object id, column 1 the value. Empty when there is none.
    virtual QString GetSQL() const = 0;
    virtual qint32 GetRowId(int row) const;
    virtual QString GetRowValue(int row) const;
    // Hears each row whose id was just added.
    virtual void RowMatched(int row) {}
    // The number of columns of GetSQL.
    virtual int GetSQLColumnCount() const { return 2; }
    // The model classes of every row GetSQL reads, when the statement reads only those (they become
    // the answer's classes); empty when not known.
    virtual QStringList GetSQLClasses() const { return {}; }

    quint16 GetOperations() const override;
    void Execute(bool restricted) override;
    void GetText(QString& text) const override;
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void AssignTo(TCustomSearchItem& item) const override;

    const QVariant& Value() const { return value_; }
    void SetValue(const QVariant& value);
    quint8 ValueType() const { return valueType_; }
    void SetValueType(quint8 type);
    bool AllowDuplicates() const { return allowDuplicates_; }
    void SetAllowDuplicates(bool value) { allowDuplicates_ = value; }

    // Whether the row value satisfies the condition.
    bool ValueMatches(const QString& rowValue) const;

protected:
    // The search's object kind; 0 outside a catalogue search.
    quint8 ObjectKind() const;
    // Tests the rows held and adds the ids of those that match.
    void TakeRows(bool restricted);

private:
    QVariant value_;
    quint8 valueType_ = avtNone;
    bool allowDuplicates_ = false;
};

// The name of the object (groups included) for every kind but external-classification objects.
class TqorSearchTextAttribute : public TBoldSearchAttributeItem {
public:
    TqorSearchTextAttribute(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    virtual QString GetCaption() const;
    QString GetSQL() const override;
    QStringList GetSQLClasses() const override;
    void GetText(QString& text) const override;
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
    bool IsDefined() const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;
};

class TqorSearchMaterialByCode : public TqorSearchTextAttribute {
public:
    using TqorSearchTextAttribute::TqorSearchTextAttribute;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    QString GetCaption() const override;
    QString GetSQL() const override;
    QStringList GetSQLClasses() const override { return {QStringLiteral("Material")}; }
    int GetSQLColumnCount() const override { return 2; }
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
};

class TqorSearchSortamentExByCode : public TqorSearchTextAttribute {
public:
    using TqorSearchTextAttribute::TqorSearchTextAttribute;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    QString GetCaption() const override;
    QString GetSQL() const override;
    QStringList GetSQLClasses() const override { return {QStringLiteral("SortamentEx")}; }
    int GetSQLColumnCount() const override { return 2; }
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
};

class TqorSearchGost_ProxyByDesignation : public TqorSearchTextAttribute {
public:
    using TqorSearchTextAttribute::TqorSearchTextAttribute;
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    QString GetCaption() const override;
    QString GetSQL() const override;
    QStringList GetSQLClasses() const override { return {}; }
    int GetSQLColumnCount() const override { return 2; }
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
};

// The status of a sortament instance (its OPTIONS): 0 allowed, 1 restricted, 2 forbidden.
class TqorSearchSortamentExByStatus : public TBoldSearchAttributeItem {
public:
    TqorSearchSortamentExByStatus(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    // The localized text of a status; empty for any other number.
    static QString StatusText(int status);

    QString GetSQL() const override;
    QStringList GetSQLClasses() const override { return {QStringLiteral("SortamentEx")}; }
    QString GetRowValue(int row) const override;
    void GetText(QString& text) const override;
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;
};

// The plain text of an object's description; over documents (tag 0) the descriptions of the standards,
// answered as their document entries.
class TqorSearchDescriptionItem : public TCustomSearchItem {
public:
    TqorSearchDescriptionItem(TCustomSearch& search, int tag, quint8 isNew);
    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    quint16 GetOperations() const override { return 0x0F81; }
    void Execute(bool restricted) override;
    void GetText(QString& text) const override;
    void GetKindText(QString& text) const override;
    bool IsValid() const override;
    bool IsDefined() const override { return !text_.isEmpty(); }
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    void AssignTo(TCustomSearchItem& item) const override;
    const TSearchItemEditorClass* GetEditorClass() const override;
    void InitEditor(TCustomSearchItemEditor& editor) override;
    void ReadEditor(TCustomSearchItemEditor& editor) override;

    const QString& Text() const { return text_; }
    void SetTextValue(const QString& text);

private:
    QString text_;
};

// The format "(caption)->operation "value"" of the text conditions.
QString SearchTextConditionText(const QString& caption, int operation, const QString& value);
