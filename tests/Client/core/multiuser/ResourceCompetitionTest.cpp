// Resource competition over the catalogue model with a client connected to the fixture service:
// the switched-off manager, the announcements on the wire, conflicts and committed modules.
#include "tests/Client/core/multiuser/CompetitionTestSupport.h"
#include "testsupport/multiuser/RemoteDataFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace rc;
using testsupport::Catalogue;

namespace {

// Runs a real socket client against a local fixture service and checks what resource modules
// claim, announce and refuse. A module collects resources, each with an object and status bits,
// and Start either enters it in its manager or reports the conflicts through OnStartFail. Start,
// Resend, Commit and Rollback each send one message with the full resource list. Other clients are
// imitated by extra managers added next to the client's own, and their commits arrive as events
// through the client's queue. The last two tests use managers without any client.
struct CompetitionTest : ::testing::Test {
    Catalogue c;
    RemoteDataFixture service;
    std::unique_ptr<TqorSocketClient> client;
    // Belongs to the client's resource competition, so it is valid only while the client lives.
    TCustomRCManager* manager = nullptr;
    // One element for each refused start, holding the conflicts reported. Tests that start several
    // modules clear it before each attempt.
    std::vector<TRCConflicts> failures;

    MaterialTree tree{c};
    TMaterialGroup* top = tree.top;
    TMaterialGroup* group = tree.group;
    TMaterial* material = nullptr;
    TGOST_Mat* document = nullptr;

    void SetUp() override {
        material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
        material->SetPartOf(group);
        document = c.make<TGOST_Mat>();
        material->SetGost_Mat(document);
        c.save();

        client = std::make_unique<TqorSocketClient>(nullptr);
        client->SetPort(service.port());
        client->SetHost(QStringLiteral("127.0.0.1"));
        client->SetActive(true);
        // Connecting is asynchronous: the wait runs the event loop until the client reports a
        // connection. The manager is set up only after that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->IsConnected(); }, 5000));
        manager = &client->GetResourceCompetition()->Manager();
        manager->System = &c.space();
        manager->OnStartFail = [this](const TRCConflicts& conflicts) { failures.push_back(conflicts); };
    }

    // Another client's manager, as the service would list it.
    TCustomRCManager* other(const QString& publicId) {
        return AddOtherManager(*manager, publicId, c.space());
    }

    // The messages other than pings, after waiting for n of them.
    QList<QStringList> announcements(int n) {
        // Returns whatever has arrived even when the wait runs out, so callers assert the size
        // before they index into it.
        QList<QStringList> out;
        QTest::qWaitFor(
            [&] {
                // The condition is evaluated repeatedly and reads all messages each time; without
                // the clear, earlier ones would be counted again.
                out.clear();
                for (const QStringList& m : service.messages())
                    if (!m.contains(QStringLiteral("cmd=ping")))
                        out << m;
                return out.size() >= n;
            },
            n == 0 ? 200 : 5000);
        return out;
    }

    // The lines with the sender removed and the identities named.
    static QStringList golden(QStringList lines, const TCustomRCModule& module) {
        // The sender text depends on where the test runs, so it cannot be part of a fixed
        // expectation.
        lines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("sender=")); });
        for (QString& l : lines) {
            l.replace(QStringLiteral("module.id=") + module.GetId(), QStringLiteral("module.id=<module>"));
            // A module can be without a manager, for instance after the manager was freed; its
            // manager.id line then stays as it is.
            if (module.Manager())
                l.replace(QStringLiteral("manager.id=") + module.Manager()->GetId(),
                          QStringLiteral("manager.id=<manager>"));
        }
        return lines;
    }

    QString caption(TBusinessClassesRoot* o) { return o->GetDisplayValue(); }
};

TEST_F(CompetitionTest, SwitchedOffStartsAtOnceAndSendsNothing) {
    // With the manager inactive, Start returns true so the caller can go on, but the module is
    // neither marked as started nor entered in Modules.
    manager->Active = false;
    TqorRCModuleMaterial module(*manager);
    module.SetKind(1);
    LockMaterialModule(module, material);
    EXPECT_TRUE(module.Start());
    EXPECT_FALSE(module.Started);
    EXPECT_EQ(manager->Modules.Count(), 0);
    // Both endings must be harmless on a module that never really started, so callers need not ask
    // whether competition is switched on.
    module.Commit();
    module.Rollback();
    EXPECT_TRUE(announcements(0).isEmpty());
}

TEST_F(CompetitionTest, AnnouncementsCarryKeysAndOneChildPerResource) {
    TqorRCModuleMaterial module(*manager);
    module.SetKind(1);
    LockMaterialModule(module, material); // not started: nothing is sent
    ASSERT_TRUE(module.Start());
    EXPECT_TRUE(module.Started);
    EXPECT_EQ(manager->Modules.Count(), 1);
    // Three children in the order group, material, document. The material being edited has status
    // 14, while its group and its document have 2. Each child closes with its own end mark and an
    // empty list.
    const QStringList resources = {
        "<BeginList>",
        "resource.status=2",
        "resource.class.id=TqorObjectResource",
        "resource.id=" + QString::number(group->id()),
        "resource.caption=" + caption(group),
        "<EndObject>",
        "<EmptyList>",
        "resource.status=14",
        "resource.class.id=TqorObjectResource",
        "resource.id=" + QString::number(material->id()),
        "resource.caption=" + caption(material),
        "<EndObject>",
        "<EmptyList>",
        "resource.status=2",
        "resource.class.id=TqorObjectResource",
        "resource.id=" + QString::number(document->id()),
    };
    const QString docCaption = caption(document);
    // An object with an empty caption gets no resource.caption line at all, so the expected text
    // depends on what the document shows.
    QStringList tail = docCaption.isEmpty() ? QStringList{} : QStringList{"resource.caption=" + docCaption};
    tail << "<EndObject>"
         << "<EmptyList>"
         << "<EndList>";
    // The lines are compared in order: the kind, set before the resources were locked, comes ahead
    // of the caption.
    const QStringList head = {"module.class.id=TqorRCModuleMaterial", "module.id=<module>",
                              "manager.id=<manager>", "module.kind=1", "module.caption=Изменение материала"};
    auto sent = announcements(1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(golden(sent[0], module),
              (head + QStringList{"cmd=start module", "<EndObject>"} + resources + tail));

    // A changed resource list is announced again in full, with the same head and another command.
    module.Resend();
    TqorRCModuleDelete other(*manager);
    // Both modules claim the material, yet the second one starts: they share a manager, and claims
    // within one client do not block each other here.
    other.AddResource(material, 30);
    ASSERT_TRUE(other.Start());
    other.Rollback();
    module.Commit();
    EXPECT_FALSE(module.Started);
    EXPECT_EQ(manager->Modules.Count(), 0);
    // Five messages in order: start, changed, the delete module's start, its rollback, and the
    // commit. That is why indexes 1, 3 and 4 are examined below.
    sent = announcements(5);
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(golden(sent[1], module),
              (head + QStringList{"cmd=changed module", "<EndObject>"} + resources + tail));
    EXPECT_EQ(golden(sent[4], module),
              (head + QStringList{"cmd=commit module", "<EndObject>"} + resources + tail));
    const QStringList removal = {"<BeginList>",
                                 "resource.status=30",
                                 "resource.class.id=TqorObjectResource",
                                 "resource.id=" + QString::number(material->id()),
                                 "resource.caption=" + caption(material),
                                 "<EndObject>",
                                 "<EmptyList>",
                                 "<EndList>"};
    // Here the caption comes before the kind, the reverse of the material module. The comparison
    // is by position, so this order is part of the expectation.
    const QStringList deleteHead = {"module.class.id=TqorRCModuleDelete", "module.id=<module>",
                                    "manager.id=<manager>", "module.caption=Удаление", "module.kind=2"};
    EXPECT_EQ(golden(sent[3], other),
              (deleteHead + QStringList{"cmd=rollback module", "<EndObject>"} + removal));
}

TEST_F(CompetitionTest, ExclusiveModuleOfAnotherClientBlocksEveryStart) {
    auto* theirs = other(QStringLiteral("them"));
    auto* doctor = new TqorRCDataDoctor(*theirs);
    ASSERT_TRUE(doctor->Start()); // their manager owns it from here
    EXPECT_EQ(theirs->Modules.Count(), 1);

    TqorRCModuleDefault tool(*manager);
    TqorRCModuleMaterial wizard(*manager);
    // The wizard is given a kind and no tree node, and the tool claims nothing at all. Neither
    // shares an object with the other client's module, so the refusal comes from that module being
    // exclusive.
    wizard.SetKind(0);
    LockTreeNodeModule(wizard, nullptr);
    // The element type is spelled out because the two addresses have different pointer types and
    // no common type would be deduced.
    for (TCustomRCModule* m : std::initializer_list<TCustomRCModule*>{&tool, &wizard}) {
        failures.clear();
        EXPECT_FALSE(m->Start());
        EXPECT_FALSE(m->Started);
        ASSERT_EQ(failures.size(), 1u);
        // The conflict reported is the blocking module itself, not one of its resources.
        EXPECT_EQ(failures[0], (TRCConflicts{doctor}));
    }
    EXPECT_EQ(manager->Modules.Count(), 0);
    EXPECT_TRUE(announcements(0).isEmpty());
}

// Another client's claim on a group conflicts with a group module when the claim has bit 4 or 2 and
// the group is the module's parent group or one of its ancestors.
TEST_F(CompetitionTest, GroupModuleConflicts) {
    // The chain is top, group, child, with one group outside it. The module under test locks the
    // child, so group is the parent and top an ancestor further up.
    auto* child = c.named<TMaterialGroup>(QStringLiteral("Нержавеющие"));
    child->SetPartOf(group);
    auto* unrelated = c.named<TMaterialGroup>(QStringLiteral("Пластмассы"));
    c.save();
    const struct {
        osys::Object* claimed;
        // For example, 6 holds bits 4 and 2 and conflicts on top, while 8 and 16 hold neither and
        // pass. The same 6 on the child itself, on an unrelated group, on a material or on no
        // object also passes.
        int bits;
        bool conflicts;
    } cases[] = {
        {group, 2, true}, {group, 4, true},  {top, 2, true},        {top, 6, true},       {group, 8, false},
        {top, 16, false}, {child, 6, false}, {unrelated, 6, false}, {material, 6, false}, {nullptr, 6, false},
    };
    for (const auto& k : cases) {
        // Removes the other client of the previous case, so that just one claim is in play each
        // time.
        manager->Managers.Clear();
        auto* theirs = other(QStringLiteral("them"));
        auto* module = new TqorRCModuleDefault(*theirs);
        // Entered directly instead of started, so the claim can be added afterwards and no start
        // check takes part.
        theirs->Modules.Add(module);
        module->AddResource(k.claimed, k.bits);

        TqorRCModuleAbsTreeNode mine(*manager);
        mine.SetKind(1);
        mine.LockTreeNode(child); // resource 0 is the parent group
        ASSERT_EQ(mine.GetResourceObject(0), group);
        failures.clear();
        EXPECT_EQ(mine.Start(), !k.conflicts) << k.bits;
        if (k.conflicts) {
            ASSERT_EQ(failures.size(), 1u);
            // What is reported is this module's own resource for the parent group, even when the
            // other client's claim is on top.
            EXPECT_EQ(failures[0], (TRCConflicts{mine.Resources()[0].get()}));
        }
        // Called after refused starts as well; it leaves no started module behind for the next
        // case.
        mine.Rollback();
    }
}

TEST_F(CompetitionTest, ResourcesWithoutObjectsAndResendBeforeStart) {
    TqorRCModuleGluing module(*manager);
    // Makes sure two resources exist before any object is known; the unset one shows an ID of -1
    // and resolves to nothing.
    module.EnsureResources(2);
    module.LockObjectWrite(material); // resource 1; resource 0 stays without an object
    ASSERT_EQ(module.Children().Count(), 2);
    EXPECT_EQ(module.Children().Items(0)->GetValue("resource.id"), "-1");
    EXPECT_EQ(module.GetResourceObject(0), nullptr);
    EXPECT_EQ(module.Children().Items(1)->GetValue("resource.id"), QString::number(material->id()));
    EXPECT_EQ(module.Children().Items(1)->GetValue("resource.caption"), caption(material));

    // A resource naming an object that is not there, or not a number, finds nothing.
    module.Resources()[0]->SetValue("resource.id", "999999");
    EXPECT_EQ(module.GetResourceObject(0), nullptr);
    // An ID that is no number must give null and not fail, and the quote in it must have no
    // effect.
    module.Resources()[0]->SetValue("resource.id", "x'1");
    EXPECT_EQ(module.GetResourceObject(0), nullptr);

    module.AddResource(group, 2);
    // The module was never started, so Resend must stay silent, although the added resource is
    // already among its children.
    module.Resend();
    EXPECT_EQ(module.Children().Count(), 3);
    EXPECT_TRUE(announcements(0).isEmpty());
}

TEST_F(CompetitionTest, CommittedEventsMoveTheMatchingModule) {
    auto* theirs = other(QStringLiteral("them"));
    auto* module = new TqorRCModuleDefault(*theirs);
    theirs->Modules.Add(module);
    // Builds one event as the service would word it. The list is local to the lambda, so a clone
    // is handed out.
    const auto event = [](const QString& managerId, const QString& moduleId) {
        TExchangeObjectList list;
        TExchangeObject* e = list.AddNew();
        e->SetCmd("event");
        e->SetValue("manager.id", managerId);
        e->SetValue("module.id", moduleId);
        return list.Items(0)->Clone();
    };
    // Events naming nothing known change nothing.
    const std::unique_ptr<TExchangeObject> misses[] = {
        event(theirs->GetId(), "0"),
        event(manager->GetId(), module->GetId()), // this client's own manager is not another's
        event("", module->GetId()),
        event(theirs->GetId(), ""),
        event(theirs->GetId() + "'", module->GetId()),
        event(theirs->GetId(), " " + module->GetId()),
    };
    // The event counts as handled even when it matches nothing; only the module lists show that it
    // had no effect.
    for (const auto& e : misses)
        EXPECT_TRUE(client->GetResourceCompetition()->HandleEvent(*e));
    EXPECT_EQ(theirs->Modules.Count(), 1);
    EXPECT_EQ(manager->Committed.Count(), 0);

    // Through the client's queue, as the service delivers it.
    TExchangeObjectList batch;
    // The event is a temporary that dies at the end of this statement, so the batch takes a copy.
    batch.AddCopy(*event(theirs->GetId(), module->GetId()));
    client->Queue.Push(batch);
    client->Queue.Process();
    // The module object itself changes lists: it leaves the other manager, stands in this
    // manager's Committed list under the same address, and has no manager any more.
    EXPECT_EQ(theirs->Modules.Count(), 0);
    ASSERT_EQ(manager->Committed.Count(), 1);
    EXPECT_EQ(manager->Committed.Items(0), module);
    EXPECT_EQ(module->Manager(), nullptr);
    EXPECT_TRUE(module->CommittedElsewhere);

    // Refreshing the view empties the Committed list. The module is read only before this call.
    client->RefreshLockView();
    EXPECT_EQ(manager->Committed.Count(), 0);
}

TEST(ResourceCompetitionModules, CaptionsAndClaims) {
    Catalogue c;
    auto* parent = c.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* element = c.named<TSortament>(QStringLiteral("Круг"));
    element->SetPartOf(parent);
    element->SetShape(c.make<TShape>());
    element->SetProcessing(c.make<TProcessing>());
    element->SetGost_SORT(c.make<TGOST_SORT>());
    c.save();
    // No client is attached to this manager, and modules can still be started and ended on it.
    TCustomRCManager manager;
    manager.System = &c.space();
    // Statuses in resource order, so a position in the expected lists is a resource index.
    const auto statuses = [](const TCustomRCModule& m) {
        std::vector<int> out;
        for (const auto& r : m.Resources())
            out.push_back(r->GetStatus());
        return out;
    };
    const struct {
        int kind;
        const char* caption;
        // Only resource 1 follows the kind: 0 for adding, 14 for changing and 6 for information.
        // Kind 5 has no caption in these modules and claims the same as kind 0.
        std::vector<int> sortament, group;
    } cases[] = {
        {0, "Добавление нового сортамента", {2, 0, 2, 2, 2}, {6, 0}},
        {1, "Изменение сортамента", {2, 14, 2, 2, 2}, {6, 14}},
        {4, "Информация о сортаменте", {2, 6, 2, 2, 2}, {6, 6}},
        {5, "", {2, 0, 2, 2, 2}, {6, 0}},
    };
    for (const auto& k : cases) {
        TqorRCModuleSortament s(manager);
        s.SetKind(k.kind);
        LockSortamentModule(s, element);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(s.GetValue("module.caption"), QString::fromUtf8(k.caption));
        EXPECT_EQ(s.GetResourceObject(3), element->GetShape());
        EXPECT_EQ(s.GetResourceObject(4), element->GetProcessing());
        EXPECT_EQ(statuses(s), k.sortament) << k.kind;
        // Ended in every round, as is the group module below, so that neither is counted in the
        // total at the end.
        s.Commit();

        TqorRCModuleAbsTreeNode g(manager);
        g.SetKind(k.kind);
        g.LockTreeNode(parent); // a top group: resource 0 without an object
        ASSERT_TRUE(g.Start());
        EXPECT_EQ(statuses(g), k.group) << k.kind;
        g.Rollback();
    }
    // These modules bring their own kind and caption; SetKind is not called. The array is declared
    // after the manager, so the modules are destroyed before it.
    const struct {
        std::unique_ptr<TCustomRCModule> module;
        const char* caption;
        int kind;
    } fixed[] = {
        {std::make_unique<TqorRCModuleComposites>(manager), "Инструменты. Композиционные материалы", 3},
        {std::make_unique<TqorRCAbilityEditor>(manager), "Изменение применяемости материалов", 3},
        {std::make_unique<TqorRCAdminCategoryAssign>(manager), "Назначение категорий объектам", 3},
        {std::make_unique<TqorRCDataDoctor>(manager), "Проверка данных", 5},
    };
    for (const auto& f : fixed) {
        // All four stay started side by side under one manager, including the data doctor, which
        // blocks the starts of other clients.
        ASSERT_TRUE(f.module->Start());
        EXPECT_EQ(f.module->GetValue("module.caption"), QString::fromUtf8(f.caption));
        EXPECT_EQ(f.module->GetKind(), f.kind);
    }
    EXPECT_EQ(manager.Modules.Count(), 4);
}

// A window may free a module it did not end: the manager must not keep it.
TEST(ResourceCompetitionModules, FreedModuleLeavesTheManager) {
    TCustomRCManager manager;
    {
        // Goes out of scope while still started, without Commit or Rollback. Its destruction has
        // to take it out of Modules, or the manager would hold a dangling pointer.
        TqorRCModuleDefault tool(manager);
        ASSERT_TRUE(tool.Start());
        EXPECT_EQ(manager.Modules.Count(), 1);
    }
    EXPECT_EQ(manager.Modules.Count(), 0);

    // And a manager freed first leaves its started modules without a manager.
    auto gone = std::make_unique<TCustomRCManager>();
    TqorRCModuleDefault kept(*gone);
    ASSERT_TRUE(kept.Start());
    // The module outlives its manager here. It must be detached and marked as not started, so that
    // its own later destruction does not reach into freed memory.
    gone.reset();
    EXPECT_EQ(kept.Manager(), nullptr);
    EXPECT_FALSE(kept.Started);
}

} // namespace
