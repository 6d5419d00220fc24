#pragma once
// Groups and definitions in every property domain over a seeded catalogue: per domain a group with
// members and an empty group; a definition named with a quote, names that differ only in letter case,
// a reserved definition.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "platform/objectsystem/persist/Persistence.h"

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

// The seeded catalogue's uses of its definitions: "Масса погонного метра" held by a material only;
// "Диаметр" held by typo-size values of two sortaments (one added here) and used by a designation
// pattern field of one. Saved.
struct SeedUses {
    TPropDef* meterMass = nullptr;
    TPropDef* diameter = nullptr;
    osys::Object* roundBar = nullptr;
    osys::Object* sheet = nullptr;

    static osys::Object* Named(TObjectSpace& space, const char* cls, const char* name) {
        const osys::ClassInfo* info = space.GetSystem()->model().findClass(QString::fromLatin1(cls));
        for (osys::Object* o : space.SystemPersistence()->loadExtent(info).items())
            if (auto* e = dynamic_cast<TNameAbleObject*>(o); e && e->GetName() == QString::fromUtf8(name))
                return e;
        return nullptr;
    }
    static void SetLink(osys::Object* from, const char* role, osys::Object* to) {
        from->setLink(from->classInfo()->memberIndex(QString::fromLatin1(role)), to);
    }
    // A designation pattern of the owner with one field of the definition.
    static void AddPatternField(osys::ObjectSpace& system, osys::Object* owner, TPropDef* def) {
        osys::Object* pattern = system.create("DesignationPattern");
        SetLink(pattern, "owner", owner);
        osys::Object* field = system.create("FieldDef");
        SetLink(field, "designationPattern", pattern);
        SetLink(field, "propDef", def);
    }
    // Empty members when the seed lacks one of them.
    static SeedUses Build(TObjectSpace& space) {
        SeedUses u;
        u.meterMass = static_cast<TPropDef*>(Named(space, "PropDef", "Масса погонного метра"));
        u.diameter = static_cast<TPropDef*>(Named(space, "PropDef", "Диаметр"));
        u.roundBar = Named(space, "Sortament", "Круг горячекатаный");
        u.sheet = Named(space, "Sortament", "Лист горячекатаный");
        if (!u.meterMass || !u.diameter || !u.roundBar || !u.sheet)
            return {};
        osys::ObjectSpace& system = *space.GetSystem();
        osys::Object* size = system.create("TypoSizeValue");
        size->setString(size->classInfo()->memberIndex("itemValue"), "4");
        SetLink(size, "sortament", u.sheet);
        osys::Object* value = system.create("PropValue");
        SetLink(value, "propDef", u.diameter);
        SetLink(value, "propHavingObject", size);
        AddPatternField(system, u.roundBar, u.diameter);
        space.SystemPersistence()->save();
        return u;
    }
};

} // namespace testsupport
