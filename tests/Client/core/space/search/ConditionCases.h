#pragma once

// The tables of the catalogue search's conditions, run on SQLite and on Firebird: property content on
// top of the search fixture, and each table run through the search as the search window runs it
// (object kind, conditions, Execute) against the ids expected.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/SearchFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace conditioncases {

using testsupport::SearchContent;
using Ids = std::set<qint32>;

// Property content on top of the search fixture (not saved: the caller saves).
struct Properties {
    TMeasurementUnit* metre = nullptr;
    TMeasurementUnit* kilometre = nullptr; // worth 1000 metres
    TMeasurementUnit* third = nullptr;     // worth 1/3 metre
    TPropDef* length = nullptr;            // M1 10..10, M2 5..20, M3 12..15, M4 5..15
    TPropDef* mark = nullptr;              // 1 on groups and members of every kind
    TPropDef* execution = nullptr;         // enumeration: M1 A, M2 B, M3 no item
    TPropDefEnumItem *itemA = nullptr, *itemB = nullptr;
    TPropDef* grade = nullptr;    // text: M1 'Сталь 20', M2 'СТАЛЬ 20', M3 'Сталь 20А'
    TPropDef* magnetic = nullptr; // Boolean: M1 yes, M2 no
    TPropDef* colour = nullptr;   // colour text: M1 with a quote, M2 'синий'
    TPropDef* usage = nullptr;    // enumeration set (codes a, b, c): M1 [a,b], M2 [c], M3 [a]
    TPropDef* size = nullptr;     // defining size: 20 on the typo-size of S1, 30 on that of S2
    TPropValue* m1Length = nullptr;
};

template <class T> T* Make(osys::ObjectSpace& s) {
    return static_cast<T*>(s.create(QString::fromUtf8(T::ClassName)));
}

inline TPropValue* Value(osys::ObjectSpace& s, osys::Object* owner, TPropDef* def, double low, double high) {
    auto* v = Make<TPropValue>(s);
    v->SetPropDef(def);
    v->SetPropHavingObject(static_cast<TPropHavingObject*>(owner));
    v->SetFormatType(low == high ? 1 : 2);
    v->SetBu_Origin(low);
    v->SetBu_Min(low);
    v->SetBu_Max(high);
    return v;
}

// A plain RTF text; a line break becomes a paragraph.
inline QByteArray Rtf(const QString& text) {
    QByteArray rtf("{\\rtf1\\ansi ");
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            rtf += "\\par ";
        else
            rtf += ch.unicode() < 128 ? QByteArray(1, char(ch.unicode()))
                                      : "\\u" + QByteArray::number(ch.unicode()) + "?";
    }
    return rtf + "}";
}

// A unit of the quantity worth 1/fromBasic of its basic units.
inline TMeasurementUnit* MakeUnit(osys::ObjectSpace& s, TMeasurementEntity* entity, const QString& id,
                                  const QString& designation, double fromBasic, bool basic) {
    auto* u = Make<TMeasurementUnit>(s);
    u->SetId(id);
    u->SetDesignation(designation);
    u->SetIsBasic(basic);
    u->SetFromBasicFactor(fromBasic);
    u->SetPartOf(entity);
    return u;
}

// A density definition of a quantity of its own (kg/m³ basic, g/cm³ worth 1000 of them), without
// values, in the group of the length (not saved: the caller saves).
struct Density {
    TPropDef* def = nullptr;
    TMeasurementUnit* kgPerM3 = nullptr;
    TMeasurementUnit* gPerCm3 = nullptr;
};

inline Density MakeDensity(osys::ObjectSpace& s, const Properties& p) {
    Density d;
    auto* entity = Make<TMeasurementEntity>(s);
    entity->SetId(QStringLiteral("SEARCHDENS"));
    d.kgPerM3 = MakeUnit(s, entity, QStringLiteral("SKGM3"), QStringLiteral("кг/м³"), 1.0, true);
    d.gPerCm3 = MakeUnit(s, entity, QStringLiteral("SGCM3"), QStringLiteral("г/см³"), 0.001, false);
    d.def = Make<TPropDef>(s);
    d.def->SetName(QStringLiteral("Поиск: плотность"));
    d.def->SetPropType(0);
    d.def->SetPartOf(p.length->GetPartOf());
    d.def->SetMeasurementEntity(entity);
    return d;
}

// Codes, statuses, a document title, two descriptions and the property values of Properties.
inline Properties BuildConditionContent(TObjectSpace& space, const SearchContent& c) {
    osys::ObjectSpace& s = *space.GetSystem();
    Properties p;
    c.M1->SetCode(QStringLiteral("М-20"));
    c.M2->SetCode(QStringLiteral("М-45"));
    c.E11->SetCode(QStringLiteral("Э-11"));
    c.E12->SetOptions(1);
    c.E23->SetOptions(2);
    c.E34->SetOptions(0);
    c.DS1->GetGost()->SetTitle(QStringLiteral("Прокат стальной горячекатаный круглый"));
    auto* description = Make<TDescription>(s);
    description->SetStrings(Rtf(QStringLiteral("Сталь конструкционная\nкачественная")));
    c.M2->SetDescription(description);
    auto* standard = Make<TDescription>(s);
    standard->SetStrings(Rtf(QStringLiteral("Сортамент круглой стали")));
    c.DS1->GetGost()->SetDescription(standard);

    // Units convert through the first manager of the space.
    bool hasManager = false;
    for (osys::Object* o : s.extent(s.model().findClass(QStringLiteral("MeasurementManager"))))
        hasManager = hasManager || o;
    if (!hasManager)
        Make<TMeasurementManager>(s);
    auto* entity = Make<TMeasurementEntity>(s);
    entity->SetId(QStringLiteral("SEARCHLEN"));
    const auto unit = [&](const char* id, double fromBasic, bool basic) {
        return MakeUnit(s, entity, QString::fromLatin1(id), QString::fromLatin1(id), fromBasic, basic);
    };
    p.metre = unit("SM", 1.0, true);
    p.kilometre = unit("SKM", 0.001, false);
    p.third = unit("STHIRD", 3.0, false);

    auto* group = Make<TPropDefGroup>(s);
    group->SetName(QStringLiteral("Поиск: свойства"));
    group->SetPropDefDomainNative(space.GetPropDefDomain(0));
    const auto def = [&](const char* name, int type, TPropDefGroup* in) {
        auto* d = Make<TPropDef>(s);
        d->SetName(QString::fromUtf8(name));
        d->SetPropType(type);
        d->SetPartOf(in);
        return d;
    };
    p.length = def("Поиск: длина", 0, group);
    p.length->SetMeasurementEntity(entity);
    p.m1Length = Value(s, c.M1, p.length, 10, 10);
    Value(s, c.M2, p.length, 5, 20);
    Value(s, c.M3, p.length, 12, 15);
    Value(s, c.M4, p.length, 5, 15);

    p.mark = def("Поиск: отметка", 0, group);
    for (osys::Object* holder : std::initializer_list<osys::Object*>{c.MG2, c.SG2, c.Sh1, c.ShGX, c.P1, c.DGS,
                                                                     c.DT1->GetGost(), c.ShG1, c.PGX})
        Value(s, holder, p.mark, 1, 1);

    const auto item = [&](TPropDef* of, const char* value, const char* code) {
        auto* i = Make<TPropDefEnumItem>(s);
        i->SetItemValue(QString::fromUtf8(value));
        i->SetCode(QString::fromUtf8(code));
        i->SetPropDef(of);
        return i;
    };
    p.execution = def("Поиск: исполнение", 1, group);
    p.itemA = item(p.execution, "Нормальное", "N");
    p.itemB = item(p.execution, "Повышенное", "P");
    Value(s, c.M1, p.execution, 0, 0)->SetEnumItem(p.itemA);
    Value(s, c.M2, p.execution, 0, 0)->SetEnumItem(p.itemB);
    Value(s, c.M3, p.execution, 0, 0); // a value without an item

    p.grade = def("Поиск: марка", 2, group);
    Value(s, c.M1, p.grade, 0, 0)->SetTextValue(QStringLiteral("Сталь 20"));
    Value(s, c.M2, p.grade, 0, 0)->SetTextValue(QStringLiteral("СТАЛЬ 20"));
    Value(s, c.M3, p.grade, 0, 0)->SetTextValue(QStringLiteral("Сталь 20А"));

    p.magnetic = def("Поиск: магнитный", 3, group);
    Value(s, c.M1, p.magnetic, 1, 1);
    Value(s, c.M2, p.magnetic, 0, 0);

    p.colour = def("Поиск: цвет", 5, group);
    Value(s, c.M1, p.colour, 0, 0)->SetTextValue(QStringLiteral("крас'ный"));
    Value(s, c.M2, p.colour, 0, 0)->SetTextValue(QStringLiteral("синий"));

    p.usage = def("Поиск: применение", 4, group);
    for (const char* code : {"a", "b", "c"})
        item(p.usage, (QByteArray("Область ") + code).constData(), code);
    const auto set = [&](osys::Object* owner, const char* text) {
        TPropValue* v = Value(s, owner, p.usage, 0, 0);
        v->SetFormatType(7);
        v->AssignFromString(QString::fromLatin1(text), p.usage, true);
    };
    set(c.M1, "[a,b]");
    set(c.M2, "[c]");
    set(c.M3, "[a]");

    auto* sizes = Make<TPropDefGroup>(s);
    sizes->SetName(QStringLiteral("Поиск: размеры"));
    TPropDefDomain* sortamentDomain = nullptr;
    for (int k = 0; k < 6 && !sortamentDomain; ++k)
        if (TPropDefDomain* d = space.GetPropDefDomain(k); d && d->GetIsSortament())
            sortamentDomain = d;
    sizes->SetPropDefDomainNative(sortamentDomain);
    p.size = def("Поиск: диаметр", 0, sizes);
    Value(s, testsupport::FirstTypoSize(c.S1), p.size, 20, 20);
    Value(s, testsupport::FirstTypoSize(c.S2), p.size, 30, 30);
    return p;
}

// The ids the search finds.
inline Ids RunSearch(TqorSearch& search) {
    EXPECT_TRUE(search.Execute());
    return Ids(search.Result().Ids().begin(), search.Result().Ids().end());
}

template <class T> T* Add(TqorSearch& search) {
    return static_cast<T*>(search.AddItem(T::StaticClass(), 1));
}

struct Case {
    const char* what;
    int kind;
    std::function<void(TqorSearch&)> add;
    Ids expected;
};

inline void RunTable(TObjectSpace& space, const std::vector<Case>& cases) {
    for (const Case& r : cases) {
        TqorSearch search(space, 0);
        search.SetObjectKind(r.kind);
        r.add(search);
        EXPECT_EQ(RunSearch(search), r.expected) << r.what;
    }
}

// Names, codes, designations, statuses and descriptions by object kind.
inline void AttributeTable(TObjectSpace& space, const SearchContent& c) {
    const auto name = [](int op, const char* value) {
        return [=](TqorSearch& s) {
            auto* i = Add<TqorSearchTextAttribute>(s);
            i->SetOperation(op);
            i->SetValue(QString::fromUtf8(value));
        };
    };
    RunTable(
        space,
        {
            // Material groups are found by their names as well.
            {"name over vodudorud", 1, name(10, "стали"), SearchContent::Ids({c.MG2, c.MG3})},
            // Case is ignored: 'Ст' is in every name but these two.
            {"name does not contain", 1, name(11, "Ст"), SearchContent::Ids({c.MG1, c.M4})},
            {"name over sortaments", 2, name(9, "квадрат"), SearchContent::Ids({c.S2})},
            {"document title", 3, name(10, "горячекатаный"), SearchContent::Ids({c.DS1})},
            {"shape and group names", 4, name(10, "прутков"), SearchContent::Ids({c.ShGX})},
            {"processing names", 5, name(8, "калиброванный"), SearchContent::Ids({c.P2})},
            {"pattern", 1, name(7, "сталь _0"), SearchContent::Ids({c.M1})},
            {"material code", 1,
             [](TqorSearch& s) {
                 auto* i = Add<TqorSearchMaterialByCode>(s);
                 i->SetOperation(8);
                 i->SetValue(QStringLiteral("м-45"));
             },
             SearchContent::Ids({c.M2})},
            {"instance code", 6,
             [](TqorSearch& s) { Add<TqorSearchSortamentExByCode>(s)->SetValue(QStringLiteral("11")); },
             SearchContent::Ids({c.E11})},
            {"designation", 3,
             [](TqorSearch& s) {
                 Add<TqorSearchGost_ProxyByDesignation>(s)->SetValue(QStringLiteral("2590"));
             },
             SearchContent::Ids({c.DS1})},
            {"status other than allowed", 6,
             [](TqorSearch& s) {
                 auto* i = Add<TqorSearchSortamentExByStatus>(s);
                 i->SetOperation(2);
                 i->SetValue(0);
             },
             SearchContent::Ids({c.E12, c.E23})},
            {"status forbidden", 6, [](TqorSearch& s) { Add<TqorSearchSortamentExByStatus>(s)->SetValue(2); },
             SearchContent::Ids({c.E23})},
            // A line break of the description reads as a blank.
            {"description over two lines", 1,
             [](TqorSearch& s) {
                 Add<TqorSearchDescriptionItem>(s)->SetTextValue(
                     QStringLiteral("конструкционная качественная"));
             },
             SearchContent::Ids({c.M2})},
            // Over documents the standards' descriptions answer their document entries.
            {"document description", 3,
             [](TqorSearch& s) {
                 Add<TqorSearchDescriptionItem>(s)->SetTextValue(QStringLiteral("круглой"));
             },
             SearchContent::Ids({c.DS1})},
            // Two conditions intersect, or unite.
            {"name and code", 1,
             [](TqorSearch& s) {
                 Add<TqorSearchTextAttribute>(s)->SetValue(QStringLiteral("сталь"));
                 Add<TqorSearchMaterialByCode>(s)->SetValue(QStringLiteral("м-"));
             },
             SearchContent::Ids({c.M1, c.M2})},
            {"name or code", 1,
             [](TqorSearch& s) {
                 s.SetUnion(true);
                 Add<TqorSearchTextAttribute>(s)->SetValue(QStringLiteral("полиамид"));
                 Add<TqorSearchMaterialByCode>(s)->SetValue(QStringLiteral("м-45"));
             },
             SearchContent::Ids({c.M2, c.M4})},
        });
}

// Number predicates (codes 0 to 6, strong and partial) against the stored ranges of "length".
inline void NumberTable(TObjectSpace& space, const SearchContent& c, const Properties& p) {
    struct Row {
        int op;
        bool strong;
        double value;
        Ids expected;
    };
    const std::vector<Row> rows = {
        {1, true, 10, SearchContent::Ids({c.M1})},
        {1, false, 10, SearchContent::Ids({c.M1, c.M2, c.M4})},
        {2, true, 10, SearchContent::Ids({c.M2, c.M3, c.M4})}, // neither end is 10
        {2, false, 10, SearchContent::Ids({c.M3})},            // the range does not hold 10
        {3, true, 10, SearchContent::Ids({c.M3})},
        {3, false, 10, SearchContent::Ids({c.M2, c.M3, c.M4})},
        {4, true, 15, SearchContent::Ids({c.M1})},
        {4, false, 15, SearchContent::Ids({c.M1, c.M2, c.M3, c.M4})},
        {5, true, 15, SearchContent::Ids({c.M1, c.M3, c.M4})},
        {5, false, 10, SearchContent::Ids({c.M1, c.M2, c.M4})},
        {6, true, 10, SearchContent::Ids({c.M1, c.M3})},
        {6, false, 16, SearchContent::Ids({c.M2})},
        {0, true, 99, SearchContent::Ids({c.M1, c.M2, c.M3, c.M4})},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(1);
        auto* n = Add<TqorSearchPropValueNumber>(search);
        n->SetPropDef(p.length);
        n->SetNativeOnly(true);
        n->SetOperation(r.op);
        n->SetRangeStrong(r.strong);
        n->SetNumberValue(r.value);
        EXPECT_EQ(RunSearch(search), r.expected)
            << "code " << r.op << (r.strong ? " strong " : " partial ") << r.value;
    }
}

// Enumerations with and without item, texts, Booleans, colours and enumeration sets.
inline void ValueTable(TObjectSpace& space, const SearchContent& c, const Properties& p) {
    const auto enumOf = [&](TPropDefEnumItem* item, int op) {
        return [=](TqorSearch& s) {
            auto* e = Add<TqorSearchPropValueEnum>(s);
            e->SetPropDef(p.execution);
            e->SetEnumItem(item);
            e->SetOperation(op);
        };
    };
    const auto textOf = [&](const char* value, int op) {
        return [=](TqorSearch& s) {
            auto* t = Add<TqorSearchPropValueText>(s);
            t->SetPropDef(p.grade);
            t->SetTextValue(QString::fromUtf8(value));
            t->SetOperation(op);
        };
    };
    const auto boolOf = [&](bool value) {
        return [=](TqorSearch& s) {
            auto* b = Add<TqorSearchPropValueBoolean>(s);
            b->SetPropDef(p.magnetic);
            b->SetBoolValue(value);
        };
    };
    const auto colourOf = [&](const QString& value, int op) {
        return [=](TqorSearch& s) {
            auto* k = Add<TqorSearchPropValueColor>(s);
            k->SetPropDef(p.colour);
            k->SetColorText(value);
            k->SetOperation(op);
        };
    };
    const auto setOf = [&](const char* text, int op) {
        return [=](TqorSearch& s) {
            auto* e = Add<TqorSearchPropValueEnumSet>(s);
            e->SetPropDef(p.usage);
            e->GetSetValue()->AssignFromString(QString::fromLatin1(text), p.usage, false);
            e->SetOperation(op);
        };
    };
    RunTable(
        space,
        {
            {"item equal", 1, enumOf(p.itemA, 1), SearchContent::Ids({c.M1})},
            // A value without an item is no "other item".
            {"item not equal", 1, enumOf(p.itemA, 2), SearchContent::Ids({c.M2})},
            {"no item: every value", 1, enumOf(nullptr, 1), SearchContent::Ids({c.M1, c.M2, c.M3})},
            {"text same", 1, textOf("сталь 20", 8), SearchContent::Ids({c.M1, c.M2})},
            {"text contains", 1, textOf("20а", 10), SearchContent::Ids({c.M3})},
            {"text begins", 1, textOf("СТАЛЬ", 9), SearchContent::Ids({c.M1, c.M2, c.M3})},
            {"Boolean true", 1, boolOf(true), SearchContent::Ids({c.M1})},
            {"Boolean false", 1, boolOf(false), SearchContent::Ids({c.M2})},
            {"colour with a quote", 1, colourOf(QStringLiteral("крас'ный"), 1), SearchContent::Ids({c.M1})},
            {"colour other", 1, colourOf(QStringLiteral("крас'ный"), 2), SearchContent::Ids({c.M2})},
            {"a quote does not widen the colour", 1, colourOf(QStringLiteral("x' OR '1'='1"), 1), Ids{}},
            {"set equal", 1, setOf("[a,b]", 1), SearchContent::Ids({c.M1})},
            {"set not equal", 1, setOf("[a,b]", 2), SearchContent::Ids({c.M2, c.M3})},
            {"set within", 1, setOf("[a]", 10), SearchContent::Ids({c.M1, c.M3})},
            {"set not within", 1, setOf("[a]", 11), SearchContent::Ids({c.M2})},
        });
}

// A value given to a group counts for everything below it, by the kind sought; own values only
// find the holders themselves.
inline void WideningTable(TObjectSpace& space, const SearchContent& c, const Properties& p) {
    struct Row {
        int kind;
        bool nativeOnly;
        Ids expected;
    };
    // "mark" is held by MG2, SG2, Sh1, ShGX, P1, DGS, the standard of DT1, ShG1 and PGX.
    const std::vector<Row> rows = {
        {1, false, SearchContent::Ids({c.MG2, c.MG3, c.M2, c.M3})},
        {1, true, SearchContent::Ids({c.MG2})},
        // Sortament groups, and the sortaments of shapes and processings (and of those under groups).
        {2, false, SearchContent::Ids({c.SG2, c.S2, c.S1, c.S3})},
        {2, true, SearchContent::Ids({c.SG2})},
        {3, false, SearchContent::Ids({c.DGS, c.DS1, c.DT1})},
        {3, true, SearchContent::Ids({c.DGS})},
        {4, false, SearchContent::Ids({c.Sh1, c.ShGX, c.Sh3, c.ShG1, c.Sh2})},
        {5, false, SearchContent::Ids({c.P1, c.PGX, c.P2})},
        {5, true, SearchContent::Ids({c.P1, c.PGX})},
        // Instances of everything found: M2, M3 (under MG2), S2, S1 and S3 through shapes and processings.
        {6, false, SearchContent::Ids({c.E11, c.E12, c.E23, c.E34})},
        {6, true, Ids{}},
    };
    for (const Row& r : rows) {
        TqorSearch search(space, 0);
        search.SetObjectKind(r.kind);
        auto* n = Add<TqorSearchPropValueNumber>(search);
        n->SetPropDef(p.mark);
        n->SetNumberValue(1);
        n->SetNativeOnly(r.nativeOnly);
        EXPECT_EQ(RunSearch(search), r.expected) << "kind " << r.kind << (r.nativeOnly ? " own" : " widened");
    }
    // Instances only through a material group, three levels up.
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    auto* n = Add<TqorSearchPropValueNumber>(search);
    n->SetPropDef(p.length);
    n->SetNumberValue(12);
    n->SetOperation(6);
    n->SetRangeStrong(true);
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.E23})) << "instances of M3";
}

// The defining size of typo-sizes answers their sortament instances.
inline void DefiningSizes(TObjectSpace& space, const SearchContent& c, const Properties& p) {
    TqorSearch search(space, 0);
    search.SetObjectKind(6);
    auto* n = Add<TqorSearchSortamentExByDSV_Number>(search);
    n->SetPropDef(p.size);
    n->SetNumberValue(20);
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.E11, c.E12}));
    n->SetOperation(3);
    EXPECT_EQ(RunSearch(search), SearchContent::Ids({c.E23}));
}

// The attribute table through both reads: every row in one statement, and only the candidates' rows in
// blocks of ids. Both must give the ids expected.
inline void AttributeTableBothWays(TObjectSpace& space, const SearchContent& c) {
    const int limit = TBoldSearchAttributeItem::CandidateRowLimit();
    for (int each : {0, 1 << 30}) {
        SCOPED_TRACE(each ? "candidates' rows" : "all rows");
        TBoldSearchAttributeItem::SetCandidateRowLimit(each);
        AttributeTable(space, c);
    }
    TBoldSearchAttributeItem::SetCandidateRowLimit(limit);
}

inline void RunAll(TObjectSpace& space, const SearchContent& c, const Properties& p) {
    AttributeTableBothWays(space, c);
    NumberTable(space, c, p);
    ValueTable(space, c, p);
    WideningTable(space, c, p);
    DefiningSizes(space, c, p);
}

} // namespace conditioncases
