// The model's hooks: what a change, a deletion or a save queues, each object once; the validation
// list; the objects that vanish from a queue before it runs.
#include "tests/Client/model/hooks/HookScene.h"

#include "platform/objectsystem/core/UndoLog.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

using Objects = std::vector<osys::Object*>;

// Upcasts each pointer to osys::Object*, so lists of instances and of materials compare the same
// way: by identity and in order.
template <class T> Objects objects(const std::vector<T*>& list) {
    return Objects(list.begin(), list.end());
}

// The first two members are compared object by object, order included; the two counts tell only
// how many entries a queue holds, not which objects they are.
struct Queues {
    Objects renamed, validated;
    int typoSizes, enumSets;
};

// Renamed() leaves out entries whose object no longer exists, so a case sees just the living
// instances in `renamed`, whatever RenameSortamentExQueue().Count() says.
Queues queues() {
    return {objects(HookScene::Renamed()), HookScene::Validated(), TypoSizesDesignationBuilder().Count(),
            EnumSetManager().Count()};
}

// One scripted step on a fresh scene and what it must leave in the queues.
struct Case {
    const char* label;
    // Both functions take the scene as an argument because its objects don't exist yet when the
    // table is built.
    std::function<void(HookScene&)> step;
    // Called after the step, so it can name objects the step itself created, as the case with a
    // third instance does.
    std::function<Queues(HookScene&)> expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        // The queues are shared by the whole process. The scene's constructor drains them after
        // building the objects and its destructor drains them again, so a case sees neither the
        // set-up nor the case before it.
        HookScene s;
        k.step(s);
        // Taken before expected() runs, so nothing its getters do to the scene can show up in the
        // result.
        const Queues got = queues();
        const Queues want = k.expected(s);
        EXPECT_EQ(got.renamed, want.renamed) << k.label;
        EXPECT_EQ(got.validated, want.validated) << k.label;
        EXPECT_EQ(got.typoSizes, want.typoSizes) << k.label;
        EXPECT_EQ(got.enumSets, want.enumSets) << k.label;
    }
}

} // namespace

TEST(QorBoldHooks, RegisteredOnceWithPrepareUpdateOff) {
    // The second call is the point: registering again must leave one hook of each class, otherwise
    // a single change would run its rules twice.
    RegisterQorBoldHooks();
    RegisterQorBoldHooks();
    const auto count = [](const TCustomBoldHookManager& m, const TBoldHookClass& cls) {
        int n = 0;
        for (int i = 0; i < m.Count(); ++i)
            n += cls.IsInstance(m.GetHook(i));
        return n;
    };
    EXPECT_EQ(count(PrepareDeleteHooks(), TBoldHookClass::Of<TqorPrepareDeleteHook>()), 1);
    EXPECT_EQ(count(PrepareUpdateHooks(), TBoldHookClass::Of<TqorPrepareUpdateHook>()), 1);
    EXPECT_EQ(count(ReceiveEventFromOwnerHooks(), TBoldHookClass::Of<TqorReceiveEventFromOwnerHook>()), 1);
    EXPECT_FALSE(PrepareUpdateHooks().FindHook<TqorPrepareUpdateHook>()->Enabled());
    EXPECT_TRUE(PrepareDeleteHooks().FindHook<TqorPrepareDeleteHook>()->Enabled());
    EXPECT_TRUE(PrepareDeleteHooks().FindHook<TqorPrepareDeleteHook>()->ClassFilter().isEmpty());
}

// Each change on a fresh scene, and what it leaves in the queues.
TEST(QorBoldHooks, ChangesQueueWhatTheyMakeStale) {
    // The order matters, since the lists are compared element by element: first was created before
    // second. The cases capture this lambda by reference, so it has to outlive the call to
    // check().
    const auto both = [](HookScene& s) { return Objects{s.first, s.second}; };
    const std::vector<Case> cases = {
        {"material renamed", [](HookScene& s) { s.material->SetName(QStringLiteral("Сталь 45")); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"material's applicability set, twice",
         [](HookScene& s) {
             s.material->SetAbility(1);
             s.material->SetAbility(0);
         },
         [](HookScene& s) {
             // Two changes of the same material leave one entry, and no instance is renamed: the
             // applicability concerns the validation list alone.
             return Queues{{}, {s.material}, 0, 0};
         }},
        {"material document replaced", [](HookScene& s) { s.material->SetGost_Mat(s.c.make<TGOST_Mat>()); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"instance status", [](HookScene& s) { s.second->SetOptions(2); },
         [](HookScene& s) {
             // The status is set on the instance, but what gets listed is the material of its
             // pair; the name isn't queued.
             return Queues{{}, {s.material}, 0, 0};
         }},
        {"instance code", [](HookScene& s) { s.second->SetCode(QStringLiteral("7")); },
         [](HookScene& s) {
             // Unlike a change of the shared material or sortament, a code concerns its own
             // instance, so first stays out.
             return Queues{{s.second}, {}, 0, 0};
         }},
        {"sortament renamed", [](HookScene& s) { s.sortament->SetName(QStringLiteral("Лента")); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"sortament document replaced",
         [](HookScene& s) { s.sortament->SetGost_SORT(s.c.make<TGOST_SORT>()); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"shape renamed", [](HookScene& s) { s.shape->SetName(QStringLiteral("Квадрат")); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"typo-size designation", [](HookScene& s) { s.size->SetItemValue(QStringLiteral("10")); },
         [&](HookScene& s) {
             // The typo-size count stays 0: a designation set directly makes the instances' names
             // stale, but the row itself isn't queued for rebuilding.
             return Queues{both(s), {}, 0, 0};
         }},
        {"material document's name",
         [](HookScene& s) { s.materialDoc->GetGost()->SetName(QStringLiteral("ГОСТ 1050-88")); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"technical conditions' name", [](HookScene& s) { s.tu->GetGost()->SetName(QStringLiteral("ТУ 2")); },
         [&](HookScene& s) {
             return Queues{both(s), {}, 0, 0};
         }},
        {"stored attribute of an instance's value",
         [](HookScene& s) { makeSetValues(s).onInstance->SetTextValue(QStringLiteral("[a]")); },
         [](HookScene& s) {
             // makeSetValues drains the queues before it returns, so what is counted here comes
             // from SetTextValue alone, not from building the values.
             return Queues{{s.first}, {}, 0, 0};
         }},
        {"item code of a set definition: the definition's values",
         [](HookScene& s) { makeSetValues(s).a->SetCode(QStringLiteral("z")); },
         [](HookScene& s) {
             // The two are the values on the material and on the first instance; the one on the
             // sortament belongs to another definition and isn't counted. The first instance isn't
             // queued for renaming, as the stored texts are rewritten only when EnumSetManager
             // runs.
             return Queues{{}, {}, 0, 2};
         }},
        {"item value", [](HookScene& s) { makeSetValues(s).a->SetItemValue(QStringLiteral("Первое")); },
         [](HookScene& s) {
             // The typo-size queue counts entries, not rows: it holds one here although no
             // typo-size of the scene has a value with this item.
             return Queues{{}, {}, 1, 0};
         }},
        {"pattern of the technical conditions saved with a new hash",
         [](HookScene& s) { s.tu->GetDesignationPattern()->SetHashA(QStringLiteral("1")); },
         [&](HookScene& s) {
             // The step changes no field of the pattern; the new hash alone is enough to queue the
             // instances named by it.
             return Queues{both(s), {}, 0, 0};
         }},
        {"material group: nothing", [](HookScene& s) { s.material->SetPartOf(s.c.make<TMaterialGroup>()); },
         [](HookScene&) {
             // The counter-example: a change of the material that no queue may react to.
             return Queues{{}, {}, 0, 0};
         }},
    };
    check(cases);
}

// Each deletion on a fresh scene, and what it leaves in the queues.
TEST(QorBoldHooks, DeletionsQueueWhatTheyMakeStale) {
    const std::vector<Case> cases = {
        {"material document listing no vodudorud",
         [](HookScene& s) {
             // Taking the document off the material queues instances by itself, as replacing it
             // does, so the queues are drained before the deletion that is being tested.
             s.material->SetGost_Mat(nullptr);
             HookScene::Drain();
             s.materialDoc->deleteObject();
         },
         [](HookScene&) {
             return Queues{{}, {}, 0, 0};
         }},
        {"material document listing two vodudorud",
         [](HookScene& s) {
             auto* other = s.c.named<TMaterial>(QStringLiteral("Сталь 45"));
             other->SetGost_Mat(s.materialDoc);
             // Both materials share one sortament, so the new instance hangs on a second pair but
             // is still found among that sortament's instances.
             other->GetSortament().Add(s.sortament);
             TSortamentEx* third = s.c.make<TSortamentEx>();
             third->SetSortamentMaterial(other->GetSortamentMaterial()[0]);
             HookScene::Drain();
             s.materialDoc->deleteObject();
         },
         [](HookScene& s) {
             // Index 2 because the scene's own two instances come first. The expected order is
             // therefore first, second, third, across both materials.
             TSortamentEx* third = s.sortament->GetSortamentEx()[2];
             return Queues{{s.first, s.second, third}, {}, 0, 0};
         }},
        {"sortament document", [](HookScene& s) { s.sortamentDoc->deleteObject(); },
         [](HookScene& s) {
             return Queues{{s.first, s.second}, {}, 0, 0};
         }},
        {"shape", [](HookScene& s) { s.shape->deleteObject(); },
         [](HookScene& s) {
             return Queues{{s.first, s.second}, {}, 0, 0};
         }},
        {"pair without instances",
         [](HookScene& s) {
             // Each of these deletions lists the material for validation; without the drain that
             // follows, their entry would be taken for the pair's.
             s.first->deleteObject();
             s.second->deleteObject();
             HookScene::Drain();
             s.pair->deleteObject();
         },
         [](HookScene&) {
             return Queues{{}, {}, 0, 0};
         }},
        {"pair with instances: its material once", [](HookScene& s) { s.pair->deleteObject(); },
         [](HookScene& s) {
             // Two instances hang on the pair, yet the material they share is listed once.
             return Queues{{}, {s.material}, 0, 0};
         }},
        {"instance", [](HookScene& s) { s.first->deleteObject(); },
         [](HookScene& s) {
             return Queues{{}, {s.material}, 0, 0};
         }},
        {"value of an instance", [](HookScene& s) { makeSetValues(s).onInstance->deleteObject(); },
         [](HookScene& s) {
             // The instance outlives its value, and its name may have been made from it, so the
             // owner is queued.
             return Queues{{s.first}, {}, 0, 0};
         }},
        {"item of a set definition used by a typo-size",
         [](HookScene& s) {
             SetValues v = makeSetValues(s);
             auto* sizeValue = s.c.make<TPropValue>();
             sizeValue->SetPropDef(s.c.named<TPropDef>(QStringLiteral("Марка")));
             sizeValue->SetPropHavingObject(s.size);
             // The value's own definition differs from the item's; the link to the item is what
             // counts. Deleting the item then queues one typo-size entry for this value and the
             // two set values of the item's definition.
             sizeValue->SetEnumItem(v.a);
             HookScene::Drain();
             v.a->deleteObject();
         },
         [](HookScene&) {
             return Queues{{}, {}, 1, 2};
         }},
    };
    check(cases);
}

// The rule for property values reacts to stored attributes only: a derived one going stale queues
// nothing.
TEST(QorBoldHooks, DerivedAttributeOfAnInstanceValueQueuesNothing) {
    HookScene s;
    SetValues v = makeSetValues(s);
    // A hook of the test's own, called directly, so each event can be given by hand without
    // changing the value.
    TqorReceiveEventFromOwnerHook hook;
    const osys::MemberInfo* format = v.onInstance->memberInfo(TPropValue::M_format);
    hook.Execute(v.onInstance, format, osys::EventKind::Invalidated);
    hook.Execute(v.onInstance, format, osys::EventKind::Completed);
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
    // The same hook and object with a stored attribute do queue the owner, which shows that the
    // zero above comes from the rule and not from a hook that does nothing.
    hook.Execute(v.onInstance, v.onInstance->memberInfo(TPropValue::M_bu_Origin),
                 osys::EventKind::ValueChanged);
    EXPECT_EQ(HookScene::Renamed(), std::vector<TSortamentEx*>{s.first});
}

// A read-only session switches the receive-event hook off: edits fill no queue, deletions still run
// their rules.
TEST(QorBoldHooks, WithoutTheReceiveEventHookEditsQueueNothing) {
    HookScene s;
    HookScene::SwitchHooks(false);
    s.material->SetName(QStringLiteral("Сталь 45"));
    s.material->SetAbility(1);
    s.size->SetItemValue(QStringLiteral("10"));
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);
    EXPECT_EQ(ValidateMaterialList().Count(), 0);
    EXPECT_EQ(TypoSizesDesignationBuilder().Count(), 0);
    // Deletions go through the prepare-delete hook, which SwitchHooks leaves alone, so this one
    // still lists the material.
    s.first->deleteObject();
    EXPECT_EQ(HookScene::Validated(), Objects{s.material});
    // The hook is shared by the process and the switch outlives the scene, so it is put back for
    // code that doesn't build a HookScene, whose constructor turns it on.
    HookScene::SwitchHooks(true);
}

TEST(QorBoldHooks, ValidationList) {
    HookScene s;
    TValidateMaterialList& list = ValidateMaterialList();
    auto* gone = s.c.named<TMaterial>(QStringLiteral("Сталь 45"));
    list.Include(nullptr);
    list.Include(gone);
    list.Include(s.sortament); // not a material: an entry, never read as one
    list.Include(s.material);
    list.Include(gone);
    // Traced through the calls: null adds nothing, then gone, the sortament and the material make
    // 1, 2 and 3, and the repeated gone leaves 3.
    EXPECT_EQ(list.Count(), 3);
    gone->deleteObject();
    // Of the three entries only one is read out: gone is deleted and the sortament isn't a
    // material.
    EXPECT_EQ(HookScene::Validated(), Objects{s.material});
    auto* deleted = s.c.make<TMaterial>();
    deleted->deleteObject();
    list.Include(deleted);
    EXPECT_FALSE(InValidateMaterialList(deleted));

    RemoveFromValidateMaterialList(s.shape);
    // Removing an object that was never listed changes nothing; removing the material next brings
    // the count to 2.
    EXPECT_EQ(list.Count(), 3);
    RemoveFromValidateMaterialList(s.material);
    EXPECT_FALSE(InValidateMaterialList(s.material));
    EXPECT_EQ(list.Count(), 2);
    ClearValidateMaterialList();
    EXPECT_EQ(list.Count(), 0);
}

// Objects can vanish between queuing and the save: deleted, their creation undone, or their whole
// session closed. The runs pass over them.
TEST(QorBoldHooks, QueuedObjectsThatVanishAreSkipped) {
    HookScene s;
    s.NameInstancesBySortamentAndCode();
    s.first->SetCode(QStringLiteral("1"));
    s.second->SetCode(QStringLiteral("2"));
    ASSERT_EQ(RenameSortamentExQueue().Count(), 2);
    s.first->deleteObject();
    EXPECT_NO_THROW(RenameSortamentExQueue().Execute(nullptr));
    EXPECT_EQ(s.second->GetName(), QStringLiteral("Лист 2"));
    EXPECT_EQ(RenameSortamentExQueue().Count(), 0);

    HookScene::Drain(); // the deletion listed the material
    osys::UndoLog& log = s.c.space().undoLog();
    log.setEnabled(true);
    // Placed after the drain and before the new objects, so that undoLatest() takes back their
    // creation and leaves the scene's own objects in place.
    log.setCheckPoint();
    auto* fresh = s.c.make<TSortamentEx>();
    fresh->SetSortamentMaterial(s.pair);
    fresh->SetCode(QStringLiteral("3"));
    auto* material = s.c.named<TMaterial>(QStringLiteral("Сталь 45"));
    ValidateMaterialList().Include(material);
    // Makes sure something was queued; otherwise the empty lists after the undo would prove
    // nothing.
    ASSERT_EQ(HookScene::Renamed(), std::vector<TSortamentEx*>{fresh});
    log.undoLatest();
    s.c.space().releaseDeleted(); // the lists keep what they hold in memory
    EXPECT_TRUE(HookScene::Renamed().empty());
    EXPECT_TRUE(HookScene::Validated().empty());
    EXPECT_NO_THROW(RenameSortamentExQueue().Execute(nullptr));

    TWeakObjectList list;
    {
        // This catalogue is destroyed at the closing brace together with its object, while the
        // list lives on.
        Catalogue other;
        list.Add(other.make<TMaterial>());
        EXPECT_EQ(list.Count(), 1);
    }
    EXPECT_EQ(list.Count(), 0);
    // Index 0 is past the end by now, and At() answers null instead of failing.
    EXPECT_EQ(list.At(0), nullptr);
}

// An object is listed once; taken out and added again it goes to the end, and clearing forgets it.
TEST(QorBoldHooks, AWeakListHoldsEachObjectOnceInTheOrderAdded) {
    Catalogue c;
    auto* a = c.make<TMaterial>();
    auto* b = c.make<TMaterial>();
    TWeakObjectList list;
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    // Add returns the position of the object: a repeat gives the old one, 0, and the count stays
    // 2.
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Remove(a));
    EXPECT_FALSE(list.Contains(a));
    // Removing a moved b from 1 to 0, so a comes back at position 1, behind it.
    EXPECT_EQ(list.Add(a), 1);
    EXPECT_EQ(list.At(0), b);
    list.Clear();
    // Position 0 again: had Clear left b's old place remembered, this would return that instead.
    EXPECT_EQ(list.Add(b), 0);
    EXPECT_EQ(list.Count(), 1);
}

// A walk goes up to the count at its start; a queue that shrank meanwhile ends it at its end.
TEST(QorBoldHooks, AWalkEndsAtTheEndOfAQueueThatShrank) {
    HookScene s;
    RenameSortamentExQueue().Add(s.first);
    RenameSortamentExQueue().Add(s.second);
    TRenameSortamentExListIndicator job(RenameSortamentExQueue());
    ASSERT_EQ(job.GetCount(), 2);
    bool stop = false;
    job.ExecuteItem(0, stop);
    EXPECT_FALSE(stop);
    // Emptied behind the walk's back: the count it started with is still 2, but index 1 no longer
    // exists, so the next step must set stop.
    RenameSortamentExQueue().Clear();
    job.ExecuteItem(1, stop);
    EXPECT_TRUE(stop);
}
