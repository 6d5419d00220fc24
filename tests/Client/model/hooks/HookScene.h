#pragma once

#include "Client/model/QorBoldHooks.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "Client/model/values/EnumSetUtils.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

// A material "Сталь 20" under the material document "ГОСТ 1050", a sortament "Лист" of shape "Круг"
// under the sortament document "ГОСТ 2590", their pair under the technical conditions "ТУ 1", and
// two instances of the pair on the sortament's typo-size. The hooks are on; the queues start empty.
struct HookScene {
    testsupport::Catalogue c;
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TGOST_Mat* materialDoc = c.make<TGOST_Mat>();
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TShape* shape = c.named<TShape>(QStringLiteral("Круг"));
    TGOST_SORT* sortamentDoc = c.make<TGOST_SORT>();
    TGOST_TU* tu = c.make<TGOST_TU>();
    TSortamentMaterial* pair = nullptr;
    TSortamentEx* first = c.make<TSortamentEx>();
    TSortamentEx* second = c.make<TSortamentEx>();
    TTypoSizeValue* size = nullptr;

    explicit HookScene(testsupport::Catalogue::Engine engine = testsupport::Catalogue::Engine::SQLite)
        : c(engine) {
        RegisterQorBoldHooks();
        SwitchHooks(true);
        materialDoc->SetGost(c.named<TGOST>(QStringLiteral("ГОСТ 1050")));
        material->SetGost_Mat(materialDoc);
        sortamentDoc->SetGost(c.named<TGOST>(QStringLiteral("ГОСТ 2590")));
        sortament->SetGost_SORT(sortamentDoc);
        sortament->SetShape(shape);
        tu->SetGost(c.named<TGOST>(QStringLiteral("ТУ 1")));
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        size = testsupport::FirstTypoSize(sortament);
        for (TSortamentEx* instance : {first, second}) {
            instance->SetSortamentMaterial(pair);
            instance->SetTypoSizeValue(size);
        }
        Drain();
    }
    ~HookScene() { Drain(); }

    // Empties every queue without running it.
    static void Drain() {
        RenameSortamentExQueue().Clear();
        TypoSizesDesignationBuilder().Clear();
        ClearValidateMaterialList();
        EnumSetManager().UpdateValues();
    }
    // The receive-event hook on or off (the prepare-update hook stays off, as in an ordinary run).
    static void SwitchHooks(bool on) {
        ReceiveEventFromOwnerHooks().FindHook<TqorReceiveEventFromOwnerHook>()->SetEnabled(on);
    }
    // The queued instances that still exist.
    static std::vector<TSortamentEx*> Renamed() {
        std::vector<TSortamentEx*> out;
        for (int i = 0; i < RenameSortamentExQueue().Count(); ++i)
            if (TSortamentEx* o = RenameSortamentExQueue().Item(i))
                out.push_back(o);
        return out;
    }
    static std::vector<osys::Object*> Validated() {
        std::vector<osys::Object*> out;
        for (TMaterial* m : ValidatedVodudorud())
            out.push_back(m);
        return out;
    }
    // A pattern for the instances' names: the sortament's name, a blank, the instance's code.
    void NameInstancesBySortamentAndCode() {
        TDesignationPattern* p = tu->GetDesignationPattern();
        testsupport::Catalogue::clearFieldDefs(p);
        TFieldDef* name = c.fieldDef(p, 0, QStringLiteral("6"));
        c.fieldDef(p, 0, QStringLiteral("15"), name, 1, QStringLiteral(" "));
    }
};

// A set definition with the items a and b, one value of it on the material and one on the first
// instance, and a value of a second set definition on the sortament.
struct SetValues {
    TPropDef* def;
    TPropDefEnumItem* a;
    TPropValue* onMaterial;
    TPropValue* onInstance;
    TPropValue* other;
};

inline SetValues makeSetValues(HookScene& s) {
    const auto def = [&](const char* name) {
        auto* d = s.c.named<TPropDef>(QString::fromUtf8(name));
        d->SetPropType(4);
        for (const char* code : {"a", "b"}) {
            auto* item = s.c.make<TPropDefEnumItem>();
            item->SetPropDef(d);
            item->SetCode(QString::fromUtf8(code));
        }
        return d;
    };
    const auto value = [&](TPropDef* d, TPropHavingObject* owner) {
        auto* v = s.c.make<TPropValue>();
        v->SetPropDef(d);
        v->SetPropHavingObject(owner);
        v->SetFormatType(7);
        v->AssignFromString(QStringLiteral("[a,b]"), nullptr, true);
        v->SetTextValue(v->GetFormat());
        return v;
    };
    SetValues v;
    v.def = def("Исполнение");
    v.a = v.def->GetItems()[0];
    v.onMaterial = value(v.def, s.material);
    v.onInstance = value(v.def, s.first);
    v.other = value(def("Покрытие"), s.sortament);
    HookScene::Drain();
    return v;
}
