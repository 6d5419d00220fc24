#pragma once
// A small supplier catalogue built on a session's space: two supplier groups, a supplier whose
// products are vodudorud of two groups and instances of two sortaments (each link with a comment,
// the link list in another order than the product list) and a supplier without products.
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/richtext/Rtf.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QString>
#include <QTextDocument>

struct SupplierContent {
    TSupplierGroup *suppliers = nullptr, *plants = nullptr;
    TSupplier *works = nullptr, *traders = nullptr;
    TMaterialGroup *metals = nullptr, *plastics = nullptr;
    // steel, brass and polyamide are supplied; bronze (a metal) is not.
    TMaterial *steel = nullptr, *brass = nullptr, *bronze = nullptr, *polyamide = nullptr;
    TSortamentGroup* rolled = nullptr;
    TSortament *round = nullptr, *sheet = nullptr;
    TSortamentMaterial *roundSteel = nullptr, *sheetBrass = nullptr;
    // round10, round20 (round steel) and sheet2 (sheet brass) are supplied; sheet3 is not.
    TSortamentEx *round10 = nullptr, *round20 = nullptr, *sheet2 = nullptr, *sheet3 = nullptr;

    static SupplierContent Build(osys::ObjectSpace& space) {
        using C = testsupport::Catalogue;
        SupplierContent c;
        auto named = [&](auto* object, const char* name) {
            object->SetName(QString::fromUtf8(name));
            return object;
        };
        c.suppliers = named(C::make<TSupplierGroup>(space), "Поставщики");
        c.plants = named(C::make<TSupplierGroup>(space), "Заводы");
        c.plants->SetPartOf(c.suppliers);
        c.works = named(C::make<TSupplier>(space), "Завод <№1> & Ко");
        c.works->SetPartOf(c.plants);
        c.traders = named(C::make<TSupplier>(space), "Торговый дом");
        c.traders->SetPartOf(c.suppliers);
        c.metals = named(C::make<TMaterialGroup>(space), "Металлы");
        c.plastics = named(C::make<TMaterialGroup>(space), "Пластики");
        auto material = [&](const char* name, TMaterialGroup* group) {
            auto* m = named(C::make<TMaterial>(space), name);
            m->SetPartOf(group);
            return m;
        };
        c.steel = material("Сталь 20", c.metals);
        c.brass = material("Латунь Л63", c.metals);
        c.bronze = material("Бронза", c.metals);
        c.polyamide = material("Полиамид <ПА> & Ко", c.plastics);
        c.rolled = named(C::make<TSortamentGroup>(space), "Прокат");
        c.round = C::sortament(space, QStringLiteral("Круг"), 2, c.rolled);
        c.sheet = C::sortament(space, QStringLiteral("Лист"), 2, c.rolled);
        c.roundSteel = C::pair(c.round, c.steel);
        c.sheetBrass = C::pair(c.sheet, c.brass);
        c.round10 =
            C::instance(space, c.roundSteel, testsupport::FirstTypoSize(c.round), QStringLiteral("Круг 10"));
        c.round20 =
            C::instance(space, c.roundSteel, c.round->GetTypoSizeValue()[1], QStringLiteral("Круг 20"));
        c.sheet2 =
            C::instance(space, c.sheetBrass, testsupport::FirstTypoSize(c.sheet), QStringLiteral("Лист 2"));
        c.sheet3 = C::instance(space, c.sheetBrass, c.sheet->GetTypoSizeValue()[1], QStringLiteral("Лист 3"));
        for (TNameAbleObject* product : std::initializer_list<TNameAbleObject*>{
                 c.steel, c.round10, c.brass, c.sheet2, c.polyamide, c.round20})
            c.works->GetProduct().Add(product);
        for (TSupplierProduct* link : c.works->GetProductSupplierProduct())
            Comment(link, QStringLiteral("Комментарий: ") + Display(link->GetProduct()));
        return c;
    }
    // The text as the link's description, rich text as the description editor keeps it.
    static void Comment(TSupplierProduct* link, const QString& text) {
        QTextDocument document;
        document.setPlainText(text);
        auto* description =
            static_cast<TDescription*>(link->space().create(QString::fromUtf8(TDescription::ClassName)));
        description->SetStrings(richtext::writeRtf(document));
        link->SetDescription(description);
    }
    static QString Display(osys::Object* object) {
        auto* named = dynamic_cast<TBusinessClassesRoot*>(object);
        return named ? named->GetDisplayValue() : QString();
    }
};
