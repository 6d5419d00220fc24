// The group picker driven through its window: each caller's roots and caption, the default help
// context, a new group under the focused node with the kept domain, the search of kind 11 limited to
// the kept domain, roots expressions that only take a model class.
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "testsupport/QtPrinting.h"

#include <QLineEdit>
#include <QPushButton>

using namespace wizardtest;

namespace {

// Each test gets a small tree to pick from: docs and matDocs stand at the top of two different
// group classes, and docsSub lies under docs, so a list of roots must leave it out.
class GroupSelect : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        InstallEditorDispatch();
        InstallTreeElementLocator();
        RegisterGroupSelect();
        RegisterGroupWizard();
        docs = named<TGostTUGroup>(QStringLiteral("ТУ на прокат"));
        docsSub = leaf<TGostTUGroup>(QStringLiteral("ТУ на трубы"), docs);
        matDocs = named<TGostMatGroup>(QStringLiteral("Документы на материалы"));
        // The groups are stored before a test opens the picker, so they are in place when its
        // roots expression runs.
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        // Assigning a default-constructed table empties every service slot at once, so nothing
        // registered in SetUp carries over to the next test.
        ClientServices() = TClientServices{};
        DriverFixture::TearDown();
    }
    // Reads only top-level rows, because index(r, 0) is asked without a parent; a nested group
    // never gets into the list, even when its parent is shown.
    QStringList RootNames(TfrmGroupSelect* w) {
        QStringList names;
        for (int r = 0; r < w->btv->model()->rowCount(); ++r)
            names << w->btv->model()->index(r, 0).data().toString();
        return names;
    }

    TGostTUGroup* docs = nullptr;
    TGostTUGroup* docsSub = nullptr;
    TGostMatGroup* matDocs = nullptr;
};

TEST_F(GroupSelect, RootsCaptionHelpAndChoice) {
    // help is what the caller passes and wantHelp what the window must report. A null start means
    // that the picker opens with no group given to focus.
    struct Case {
        const char* name;
        const char* groupClass;
        const char* roots;
        int help;
        int wantHelp;
        osys::Object* start;
        QString shownName, hiddenName;
    };
    // The class name takes the place of %s, so the second expression becomes
    // GostMatGroup.allInstances->select(partOf=nil). The first starts from the wider GostGroup and
    // narrows by type. Passing help 0 gives 703, while 712 is kept as it is.
    const std::vector<Case> cases = {
        {"document kind",
         "GostTUGroup",
         "GostGroup.allInstances->select(partOf=nil)->filterOnType(%s)",
         0,
         703,
         docsSub,
         {"ТУ на прокат"}},
        {"automation: the class's own roots", "GostMatGroup", "%s.allInstances->select(partOf=nil)", 712, 712,
         nullptr, "Документы на материалы", "ТУ на прокат"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        int help = 0;
        QString caption;
        osys::Object* focused = nullptr;
        // The handler has to exist before SelectGroup is called, since that call returns only
        // after the choice. It copies what it needs into locals for the checks that follow.
        reftest::OnShow<TfrmGroupSelect> on([&](TfrmGroupSelect* w) {
            shown = RootNames(w);
            help = w->GetHelpContext();
            caption = w->windowTitle();
            // Taken before Locate moves the selection, so it stays null when no start was given
            // and can be compared with c.start afterwards.
            focused = w->SelectedGroup();
            if (!focused)
                w->Locate(matDocs);
            w->btnSelect->click();
        });
        osys::Object* chosen =
            ClientServices().SelectGroup(&space, c.start, cls(c.groupClass), nullptr, c.help, 3,
                                         QString::fromUtf8(c.roots), QStringLiteral("Выбор группы"));
        // The seeded catalogue's own groups of the class are roots too; only the class's groups are.
        EXPECT_TRUE(shown.contains(c.shownName));
        EXPECT_FALSE(shown.contains(c.hiddenName)) << shown.join(", ").toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("ТУ на трубы")));
        EXPECT_EQ(help, c.wantHelp);
        EXPECT_EQ(caption, QStringLiteral("Выбор группы"));
        EXPECT_EQ(focused, c.start);
        EXPECT_EQ(chosen, c.start ? c.start : matDocs);
    }
    // Cancel answers nothing.
    reftest::OnShow<TfrmGroupSelect> cancel([](TfrmGroupSelect* w) { w->btnCancel->click(); });
    // docs is passed as the start group, yet the result is null: cancelling does not hand back the
    // group that was focused on opening.
    EXPECT_EQ(SelectGroup(&space, docs, cls("GostTUGroup"), nullptr, 0, 5, QStringLiteral("%s.allInstances"),
                          QStringLiteral("x")),
              nullptr);
}

TEST_F(GroupSelect, RootsTakeOnlyAModelClass) {
    EXPECT_EQ(GroupRootsExpression(&space, QStringLiteral("%s.allInstances"), cls("GostTUGroup")),
              QStringLiteral("GostTUGroup.allInstances"));
    EXPECT_EQ(GroupRootsExpression(&space, QStringLiteral("%s.allInstances"), nullptr), QString());
    // This class is built here instead of coming from the model, and its name carries expression
    // text. Plain substitution would yield GostTUGroup)->union(Material.allInstances.allInstances,
    // so the answer must be an empty expression, as for a null class.
    osys::ClassInfo stranger;
    stranger.name = QStringLiteral("GostTUGroup)->union(Material.allInstances");
    EXPECT_EQ(GroupRootsExpression(&space, QStringLiteral("%s.allInstances"), &stranger), QString());
    EXPECT_EQ(GroupSearchKindOfClass(cls("PropDefGroup")), 11);
    EXPECT_EQ(GroupSearchKindOfClass(cls("MaterialGroup")), 0);
    EXPECT_EQ(GroupSearchKindOfClass(cls("GostTUGroup")), -1);
}

TEST_F(GroupSelect, NewGroupUnderTheFocusedNodeWithTheKeptDomain) {
    TPropDefDomain* domain = nullptr;
    // Keeps the first domain of the extent; later passes leave the pointer unchanged.
    for (osys::Object* o : space.SystemPersistence()->loadExtent(cls("PropDefDomain")))
        domain = domain ? domain : static_cast<TPropDefDomain*>(o);
    ASSERT_TRUE(domain);
    auto* parent = make<TPropDefGroup>();
    parent->SetName(QStringLiteral("Свойства для выбора"));
    parent->SetPropDefDomainNative(domain);
    space.SystemPersistence()->save();
    osys::Object* made = nullptr;
    bool insertWithoutNode = false;
    reftest::OnShow<TfrmGroupSelect> on([&](TfrmGroupSelect* w) {
        EXPECT_EQ(w->SearchKind(), 11);
        EXPECT_EQ(w->SelectedGroup(), parent);
        // Set up before ActionInsert is triggered, because the wizard runs inside that trigger.
        // The loop stops once the wizard is hidden, and the limit of four steps keeps a wizard
        // that refuses to advance from looping forever.
        reftest::OnWizard<TfrmGroupWizard> wizard([](TfrmGroupWizard* g, TkxWizardForm* gw) {
            g->edName->setText(QStringLiteral("Новая подгруппа"));
            for (int i = 0; i < 4 && gw->isVisible(); ++i)
                gw->ActionNext->trigger();
        });
        insertWithoutNode = w->ActionInsert->isEnabled();
        w->ActionInsert->trigger();
        // Read after the wizard has ended, so it also shows that the selection moved from parent
        // to the new group.
        made = w->SelectedGroup();
        // Kind 11: only the kept domain's groups and definitions are hits.
        auto* other = make<TPropDefGroup>();
        EXPECT_TRUE(w->AcceptFound(parent));
        // other was made without a domain, so it is turned down although its class is the same as
        // parent's.
        EXPECT_FALSE(w->AcceptFound(other));
        EXPECT_TRUE(w->AcceptFound(steel));
    });
    SelectGroupOfClass(&space, parent, cls("PropDefGroup"), nullptr, 0, domain,
                       QStringLiteral("PropDefGroup.allInstances->select(partOf=nil)"),
                       QStringLiteral("Выбор группы"));
    EXPECT_TRUE(insertWithoutNode);
    ASSERT_TRUE(made);
    auto* group = dynamic_cast<TPropDefGroup*>(made);
    ASSERT_TRUE(group);
    // The wizard handler typed only a name, so the parent must come from the focused node and the
    // domain from the argument given to SelectGroupOfClass.
    EXPECT_EQ(group->GetPartOf(), parent);
    EXPECT_EQ(group->GetPropDefDomainNative(), domain);
}

} // namespace
