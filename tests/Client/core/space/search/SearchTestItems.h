/*
 * Supplies two scripted search items whose result is whatever ids a test puts in answer: Execute
 * replaces Ids() with that list and counts the run, so a test can check both what a search was
 * given and how often it asked. StaticClass registers a class on its first call, with the parent's
 * entry and a factory lambda, and ItemClass hands back that same entry. Only value travels through
 * saving, loading and assignment; answer, runs, broken and the hooks stay with the object they
 * were set on.
 */
#pragma once

// Conditions of the tests' own: a fixed answer, a count of their runs and a value saved as the
// element's text, registered by the tests as any condition unit registers its classes.
#include "Client/core/space/search/CustomSearch.h"

#include <vector>

class TTestCondition : public TCustomSearchItem {
public:
    using TCustomSearchItem::TCustomSearchItem;
    static const TSearchItemClass* StaticClass() {
        // The function-local static registers the class once, however often this is called; until
        // the first call the class is not registered.
        static const TSearchItemClass* entry =
            RegisterSearchItemClass(QStringLiteral("TTestCondition"), TCustomSearchItem::StaticClass(),
                                    [](TCustomSearch& s, int tag, quint8 isNew) -> TCustomSearchItem* {
                                        return new TTestCondition(s, tag, isNew);
                                    });
        return entry;
    }
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    // Codes 0 to 11.
    quint16 GetOperations() const override { return 0x0FFF; }
    void Execute(bool) override {
        ++runs;
        // Cleared first, so a second run replaces the ids of the first instead of adding to them.
        Ids().Clear();
        for (qint32 id : answer)
            Ids().Add(id);
        // Called after the ids are filled: the hook sees this run's result, and a change it makes
        // to answer counts from the next run.
        if (onRun)
            onRun();
    }
    void GetText(QString& text) const override {
        if (onText)
            onText(); // what reading the condition's text meets
        // Copied after the hook, so a value changed inside onText is the text returned.
        text = value;
    }
    void GetKindText(QString& text) const override { text = QStringLiteral("тексту"); }
    bool IsValid() const override { return !broken && TCustomSearchItem::IsValid(); }
    bool IsDefined() const override { return !value.isEmpty(); }
    void SaveToXML(TXMLElement& element) const override {
        TCustomSearchItem::SaveToXML(element);
        element.SetText(value);
    }
    void LoadFromXML(TXMLElement& element) override {
        TCustomSearchItem::LoadFromXML(element);
        value = element.GetText();
    }
    void AssignTo(TCustomSearchItem& item) const override {
        TCustomSearchItem::AssignTo(item);
        // The cast is unchecked: the target must itself be a TTestCondition.
        static_cast<TTestCondition&>(item).value = value;
    }

    std::vector<qint32> answer;
    QString value = QStringLiteral("x");
    bool broken = false;
    int runs = 0;
    std::function<void()> onRun;
    std::function<void()> onText;
};

class TTestScope : public THighPrioritySearchItem {
public:
    using THighPrioritySearchItem::THighPrioritySearchItem;
    static const TSearchItemClass* StaticClass() {
        static const TSearchItemClass* entry =
            RegisterSearchItemClass(QStringLiteral("TTestScope"), THighPrioritySearchItem::StaticClass(),
                                    [](TCustomSearch& s, int tag, quint8 isNew) -> TCustomSearchItem* {
                                        return new TTestScope(s, tag, isNew);
                                    });
        return entry;
    }
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }
    quint16 GetOperations() const override { return 0; }
    void Execute(bool) override {
        ++runs;
        Ids().Clear();
        for (qint32 id : answer)
            Ids().Add(id);
    }
    void GetText(QString& text) const override { text.clear(); }
    void GetKindText(QString& text) const override { text.clear(); }
    bool IsMovable() const override { return false; }
    bool IsFixed() const override { return true; }

    std::vector<qint32> answer;
    int runs = 0;
};
