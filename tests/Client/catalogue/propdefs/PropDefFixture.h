#pragma once
// Groups and definitions in every property domain over a seeded catalogue: per domain a group with
// members and an empty group; a definition named with a quote, names that differ only in letter case,
// a reserved definition.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"

#include <QString>
#include <array>

namespace testsupport {

struct PropDefFixture {
    struct Domain {
        TPropDefDomain* domain = nullptr;
        TPropDefGroup* group = nullptr;    // with members
        TPropDefGroup* subgroup = nullptr; // inside group, with one definition
        TPropDefGroup* empty = nullptr;    // no members
        TPropDef* def = nullptr;           // in group
        TPropDef* nested = nullptr;        // in subgroup
    };
    std::array<Domain, 5> d;
    TPropDef* quoted = nullptr; // common: a name with a quote
    TPropDef* upper = nullptr;  // common: "ДЛИНА"
    TPropDef* lower = nullptr;  // common: "длина"
    TPropDef* reserved = nullptr;
    TPropDef* coatingEnum = nullptr; // coating: an enumeration

    static TPropDefGroup* Group(osys::ObjectSpace& system, const QString& name, TPropDefDomain* domain,
                                TPropDefGroup* parent = nullptr) {
        auto* g = static_cast<TPropDefGroup*>(system.create(QString::fromLatin1(TPropDefGroup::ClassName)));
        g->SetName(name);
        if (parent)
            g->SetPartOf(parent);
        else
            g->SetPropDefDomainNative(domain);
        return g;
    }
    static TPropDef* Def(osys::ObjectSpace& system, const QString& name, TPropDefGroup* group, int type = 0) {
        auto* p = static_cast<TPropDef*>(system.create(QString::fromLatin1(TPropDef::ClassName)));
        p->SetName(name);
        p->SetPropType(type);
        p->SetPartOf(group);
        return p;
    }

    static PropDefFixture Build(TObjectSpace& space) {
        osys::ObjectSpace& system = *space.GetSystem();
        PropDefFixture f;
        static const char* const names[] = {"Общие", "Сортамент", "Обозначение", "Покрытие", "Поставщик"};
        for (int id = 0; id < 5; ++id) {
            Domain& x = f.d[size_t(id)];
            x.domain = space.GetPropDefDomain(id);
            const QString base = QString::fromUtf8(names[id]);
            x.group = Group(system, base + QStringLiteral(": группа"), x.domain);
            x.subgroup = Group(system, base + QStringLiteral(": подгруппа"), x.domain, x.group);
            x.empty = Group(system, base + QStringLiteral(": пустая"), x.domain);
            x.def = Def(system, base + QStringLiteral(": свойство"), x.group);
            x.nested = Def(system, base + QStringLiteral(": вложенное"), x.subgroup);
        }
        f.quoted = Def(system, QStringLiteral("Марка \"А\""), f.d[0].group);
        f.upper = Def(system, QStringLiteral("ДЛИНА"), f.d[0].group);
        f.lower = Def(system, QStringLiteral("длина"), f.d[0].group);
        f.reserved = Def(system, QStringLiteral("Встроенное"), f.d[0].group);
        f.reserved->SetObjectID(QStringLiteral("V00000000000000000000000000000086"));
        RegisterReservedPropDefID(f.reserved->GetObjectID());
        f.coatingEnum = Def(system, QStringLiteral("Покрытие: перечисление"), f.d[3].group, 1);
        return f;
    }
};

} // namespace testsupport
