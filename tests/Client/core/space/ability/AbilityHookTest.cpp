// The applicability hook over the catalogue fixture: which categories a save's groups flag (event kind,
// active flag, update types against a selection reference, an ordinary object, an identity not
// loaded, and the watched members of type 3), the reload inverting the flagged triggers only, and the
// orphans deleted after a save on SQLite and on the Firebird test server, keeping what memory holds and
// passing over a deletion that fails.
#include "Client/core/space/AbilityHook.h"
#include "Client/base/HookManagers.h"
#include "Client/base/PMUpdateHook.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QSqlQuery>
#include <array>
#include <gtest/gtest.h>
#include <memory>

using testsupport::Catalogue;

namespace {

using Flags = std::array<bool, 4>;

Flags FlagsOf(const TAbilityPMUpdateHook& hook) {
    return {hook.Flag(0), hook.Flag(1), hook.Flag(2), hook.Flag(3)};
}

// A catalogue with one object of each kind the table needs, saved.
class HookFixture {
public:
    explicit HookFixture(Catalogue::Engine engine = Catalogue::Engine::SQLite) : c(engine) {
        AttachPMUpdateHooks(c.persistence());
        hook.SetConnection(c.persistence().connection());
        hook.SetSystem(&c.persistence());
        hook.SetUserConfigSource([this] { return c.userConfig(); });
        hook.SetTracer(nullptr);
        group = c.named<TMaterialGroup>(QStringLiteral("Стали"));
        other = c.named<TMaterialGroup>(QStringLiteral("Чугуны"));
        material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
        material->SetPartOf(group);
        sortament = Catalogue::sortament(c.space(), QStringLiteral("Лист"), 1);
        shape = c.named<TShape>(QStringLiteral("Плоский"));
        instance = c.instance(Catalogue::pair(sortament, material));
        proxy = c.document<TGOST_Mat>(QStringLiteral("ГОСТ 1050-88"));
        sortProxy = c.document<TGOST_SORT>(QStringLiteral("ГОСТ 19903-74"));
        reference = c.make<TSelReference>();
        c.save();
        clear();
    }
    void clear() {
        for (int k = 0; k < 4; ++k)
            hook.SetFlag(k, false);
    }

    Catalogue c;
    TAbilityPMUpdateHook hook;
    TMaterialGroup* group = nullptr;
    TMaterialGroup* other = nullptr;
    TMaterial* material = nullptr;
    TSortament* sortament = nullptr;
    TShape* shape = nullptr;
    TSortamentEx* instance = nullptr;
    TGOST_Mat* proxy = nullptr;
    TGOST_SORT* sortProxy = nullptr;
    TSelReference* reference = nullptr;
};

constexpr qint32 kUnknownId = 987654;

TEST(AbilityHook, NotificationFlagsTheCategoriesItsObjectsTouch) {
    HookFixture f;
    struct Case {
        const char* name;
        int eventKind;
        bool active;
        int updateType;
        std::function<qint32(HookFixture&)> change; // makes the change, answers the id told
        Flags expected;
    };
    const Flags none{false, false, false, false};
    const Flags all{true, true, true, true};
    const Flags notAbility{false, true, true, true};
    auto id = [](osys::Object* o) { return o->id(); };
    const std::vector<Case> cases = {
        {"another event kind", 6, true, 1, [&](HookFixture& h) { return id(h.material); }, none},
        {"inactive hook", 7, false, 1, [&](HookFixture& h) { return id(h.material); }, none},
        {"changed: an ordinary object", 7, true, 1, [&](HookFixture& h) { return id(h.material); }, all},
        {"new: an ordinary object", 7, true, 2, [&](HookFixture& h) { return id(h.shape); }, all},
        {"changed: an identity not loaded", 7, true, 1, [](HookFixture&) { return kUnknownId; }, all},
        {"new: an identity not loaded", 7, true, 2, [](HookFixture&) { return kUnknownId; }, all},
        {"deleted: an identity not loaded", 7, true, 3, [](HookFixture&) { return kUnknownId; }, notAbility},
        {"deleted: nothing watched changed", 7, true, 3,
         [&](HookFixture& h) {
             h.material->SetName(QStringLiteral("Сталь 25"));
             return id(h.material);
         },
         notAbility},
        {"deleted: partOf of a tree element with applicability", 7, true, 3,
         [&](HookFixture& h) {
             h.material->SetPartOf(h.other);
             return id(h.material);
         },
         all},
        {"deleted: options of an instance", 7, true, 3,
         [&](HookFixture& h) {
             h.instance->SetOptions(2);
             return id(h.instance);
         },
         all},
        {"deleted: ability of a material", 7, true, 3,
         [&](HookFixture& h) {
             h.material->SetAbility(h.material->GetAbility() == 1 ? 0 : 1);
             return id(h.material);
         },
         all},
        {"deleted: gost_Mat of a material", 7, true, 3,
         [&](HookFixture& h) {
             h.material->SetGost_Mat(h.proxy);
             return id(h.material);
         },
         all},
        {"deleted: gost_SORT of a sortament", 7, true, 3,
         [&](HookFixture& h) {
             h.sortament->SetGost_SORT(h.sortProxy);
             return id(h.sortament);
         },
         all},
        {"deleted: shape of a sortament", 7, true, 3,
         [&](HookFixture& h) {
             h.sortament->SetShape(h.shape);
             return id(h.sortament);
         },
         all},
        {"deleted: processing of a sortament", 7, true, 3,
         [&](HookFixture& h) {
             h.sortament->SetProcessing(h.c.named<TProcessing>(QStringLiteral("Горячекатаный")));
             return id(h.sortament);
         },
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.clear();
        f.hook.SetActive(c.active);
        const qint32 told = c.change(f);
        f.hook.UpdateNotification(c.eventKind, {told}, c.updateType);
        EXPECT_EQ(FlagsOf(f.hook), c.expected);
        // The change is written before the next row.
        f.c.save();
    }
    f.hook.SetActive(true);
}

TEST(AbilityHook, ASaveFlagsThroughThePersistenceAndNothingRaisesIntoIt) {
    HookFixture f;
    f.material->SetAbility(f.material->GetAbility() == 1 ? 0 : 1);
    f.c.save();
    EXPECT_EQ(FlagsOf(f.hook), (Flags{true, true, true, true}));
    // Selection references are transient: editing one writes nothing, so nothing is stale.
    f.clear();
    f.reference->SetName(QStringLiteral("Закладка"));
    f.c.save();
    EXPECT_EQ(FlagsOf(f.hook), (Flags{false, false, false, false}));
    // A hook without a system answers nothing and a bad id list raises nothing.
    TAbilityPMUpdateHook bare;
    EXPECT_NO_THROW(bare.UpdateNotification(7, {-1, 0, kUnknownId}, 3));
    EXPECT_FALSE(bare.AnyFlag());
}

TEST(AbilityHook, ReloadInvertsTheFlaggedTriggersOnlyAndClearsTheFlags) {
    HookFixture f;
    TUserConfig* config = f.c.userConfig();
    ASSERT_TRUE(config);
    const osys::Object* m = f.material;
    // The derived lists as read now: empty views.
    EXPECT_EQ(config->GetAbilitedMaterial().Count(), 0);
    EXPECT_EQ(config->GetGluingMaterial().Count(), 0);
    f.c.setAbilityView(QStringLiteral("ABILITED_MATERIAL"), {m->id()});
    f.c.setAbilityView(QStringLiteral("GLUING_MATERIAL"), {m->id()});
    const bool ability = config->GetAbilityTriggered();
    const bool composites = config->GetCompositesTriggered();
    const bool gluing = config->GetGluingTriggered();
    const bool couple = config->GetCoupleTriggered();
    f.hook.SetFlag(TAbilityPMUpdateHook::caAbility, true);
    AbilityHookReloadCategories(f.hook);
    EXPECT_FALSE(f.hook.AnyFlag());
    EXPECT_EQ(config->GetAbilityTriggered(), !ability);
    EXPECT_EQ(config->GetCompositesTriggered(), composites);
    EXPECT_EQ(config->GetGluingTriggered(), gluing);
    EXPECT_EQ(config->GetCoupleTriggered(), couple);
    // The applicability list was read again; the gluing list, not flagged, was not.
    EXPECT_EQ(config->GetAbilitedMaterial().Count(), 1);
    EXPECT_EQ(config->GetGluingMaterial().Count(), 0);
    // Inactive: nothing happens.
    f.hook.SetFlag(TAbilityPMUpdateHook::caGluing, true);
    f.hook.SetActive(false);
    AbilityHookReloadCategories(f.hook);
    EXPECT_TRUE(f.hook.Flag(TAbilityPMUpdateHook::caGluing));
    EXPECT_EQ(config->GetGluingTriggered(), gluing);
}

// Refuses the deletion of one object, as a rule of the model would.
class RefuseDelete : public TPrepareDeleteHook {
public:
    static osys::Object*& Refused() {
        static osys::Object* refused = nullptr;
        return refused;
    }
    void Execute(osys::Object* object) override {
        if (object == Refused())
            throw std::runtime_error("refused");
    }
};

void CheckOrphans(Catalogue::Engine engine) {
    HookFixture f(engine);
    Catalogue& c = f.c;
    // A document whose only proxy goes, one without any proxy, one whose proxy is new in memory, one
    // the model refuses to delete; a set value without sub-values, a sub-value without items, and a
    // set value that keeps its sub-value.
    TGOST* lost = f.proxy->GetGost();
    TGOST* bare = c.named<TGOST>(QStringLiteral("ТУ без раздела"));
    TGOST* pending = c.named<TGOST>(QStringLiteral("ТУ в работе"));
    TGOST* refused = c.named<TGOST>(QStringLiteral("ТУ запрещено удалять"));
    auto* setDef = c.named<TPropDef>(QStringLiteral("Набор"));
    setDef->SetPropType(4);
    auto* numberDef = c.named<TPropDef>(QStringLiteral("Число"));
    numberDef->SetPropType(0);
    auto* emptySet = c.make<TPropValue>();
    emptySet->SetPropDef(setDef);
    emptySet->SetPropHavingObject(f.material);
    auto* keptSet = c.make<TPropValue>();
    keptSet->SetPropDef(setDef);
    keptSet->SetPropHavingObject(f.sortament);
    auto* keptSub = c.make<TPropSubValue>();
    keptSub->SetOwnerPropValue(keptSet);
    auto* item = c.make<TPropDefEnumItem>();
    item->SetItemValue(QStringLiteral("Красный"));
    item->SetPropDef(setDef);
    keptSub->GetItem().Add(item);
    // Saved without items; its item comes later, only in memory.
    auto* pendingSub = c.make<TPropSubValue>();
    pendingSub->SetOwnerPropValue(keptSet);
    // Saved without sub-values; its sub-value comes later, only in memory.
    auto* pendingSet = c.make<TPropValue>();
    pendingSet->SetPropDef(setDef);
    pendingSet->SetPropHavingObject(f.shape);
    auto* holder = c.make<TPropValue>();
    holder->SetPropDef(numberDef);
    holder->SetPropHavingObject(f.material);
    auto* emptySub = c.make<TPropSubValue>();
    emptySub->SetOwnerPropValue(holder);
    c.save();
    f.proxy->deleteObject();
    auto* fresh = c.make<TGOST_Mat>();
    fresh->SetGost(pending);
    c.save();
    // The new proxy is unsaved again: only memory knows it.
    fresh->deleteObject();
    c.save();
    auto* inMemory = c.make<TGOST_Mat>();
    inMemory->SetGost(pending);
    pendingSub->GetItem().Add(item);
    auto* newSub = c.make<TPropSubValue>();
    newSub->SetOwnerPropValue(pendingSet);
    newSub->GetItem().Add(item);

    TPrepareDeleteManager& hooks = PrepareDeleteHooks();
    RefuseDelete::Refused() = refused;
    auto* refuse = hooks.AddHook<RefuseDelete>();
    AbilityHookReloadCategories(f.hook);
    refuse->SetEnabled(false);
    RefuseDelete::Refused() = nullptr;

    EXPECT_TRUE(lost->isDeleted());
    EXPECT_TRUE(bare->isDeleted());
    EXPECT_FALSE(pending->isDeleted()) << "a proxy only in memory keeps its document";
    EXPECT_FALSE(refused->isDeleted()) << "the failing deletion is passed over";
    EXPECT_TRUE(emptySet->isDeleted());
    EXPECT_TRUE(emptySub->isDeleted());
    EXPECT_FALSE(keptSet->isDeleted());
    EXPECT_FALSE(keptSub->isDeleted());
    EXPECT_FALSE(pendingSub->isDeleted()) << "an item only in memory keeps its sub-value";
    EXPECT_FALSE(pendingSet->isDeleted()) << "a sub-value only in memory keeps its value";
    EXPECT_FALSE(holder->isDeleted());
    EXPECT_FALSE(f.material->isDeleted());
    c.save();
    QSqlDatabase db = c.connect();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM GOST")));
    ASSERT_TRUE(q.next());
    // sortProxy's document, the pending one and the refused one stay.
    EXPECT_EQ(q.value(0).toInt(), 3);
}

TEST(AbilityHookOrphans, SQLite) {
    CheckOrphans(Catalogue::Engine::SQLite);
}

TEST(AbilityHookOrphans, Firebird) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    CheckOrphans(Catalogue::Engine::Firebird);
}

} // namespace
