// Persistence adapters: the typed view of an object's stored members that outside stores use.
#include "SpaceFixture.h"

#include "platform/objectsystem/core/ExternalStorage.h"

using namespace osys;
using namespace osys::test;

namespace {

// Fixture that prepares one ExternalStorage per test with adapters registered for the test model.
// Tests reach an object through adapter() and then check both what the adapter reports and what
// the object itself holds.
class Adapters : public SpaceTest {
protected:
    // The base set-up comes first because it builds the space that make() and stored() create
    // objects in. Pairing the interface name with elementId lets queryInterface find the same
    // adapter by name or by QUuid.
    void SetUp() override {
        SpaceTest::SetUp();
        storage.registerAdapters(*testModel());
        storage.registerInterface("IPersistentTreeElement", elementId);
    }
    // Gives the object an id and leaves it clean, so a later isDirty() check shows only what the
    // adapter did. Ids are handed out in turn: the first stored object gets 10, the next 11.
    Object* stored(const char* className, const QString& label) {
        Object* o = make(className, label);
        StoreAccess::markSaved(o, nextId++);
        return o;
    }
    // The use decides how writes count: through a Load adapter they leave the object clean,
    // through a Save adapter they mark the member dirty.
    std::shared_ptr<PersistenceAdapter> adapter(Object* o, AdapterUse use = AdapterUse::Load) {
        return storage.adapterFor(o, use);
    }
    // Turns an expected Error into its message so that tests can compare the full text. A call
    // that returns normally gives "no error", which matches none of the expected messages; an
    // exception of another type passes through and fails the test.
    static QString failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.message();
        }
        return "no error";
    }

    ExternalStorage storage;
    const QUuid elementId = QUuid::fromString(QStringLiteral("{0D107DE0-B6F1-45CF-A1AC-356CC48EA69E}"));
    qint32 nextId = 10;
};

TEST_F(Adapters, TheInterfaceListsTheCoveredMembersInMemberOrder) {
    Object* card = make("Card");
    // Contents comes first, then each member gives its content getter, its value getter and setter
    // and, for a link, the class getter. Here that is 1 for Contents, 4 for description, 3 for
    // number and 4 for material, so 12 names.
    EXPECT_EQ(adapter(card)->operations(),
              QStringList({"Contents", "Get_M_description", "Get_description", "Set_description",
                           "Get_descriptionClass", "Get_M_number", "Get_number", "Set_number",
                           "Get_M_material", "Get_material", "Set_material", "Get_materialClass"}));
    EXPECT_EQ(adapter(card)->adapterClassName(), "TCardPersistenceAdapter");
    EXPECT_EQ(adapter(card)->interfaceName(), "IPersistentCard");
    // Derived, transient, link-object members and transient associations are left out; lists have
    // no getter or setter.
    const QStringList material = adapter(make("Material"))->operations();
    // The total includes inherited members. The list member sortament appears with Get_M_ and its
    // class getter, but without a plain getter.
    EXPECT_EQ(material.size(), 36);
    EXPECT_TRUE(material.contains("Get_M_sortament"));
    EXPECT_TRUE(material.contains("Get_sortamentClass"));
    EXPECT_FALSE(material.contains("Get_sortament"));
    for (const char* absent : {"Get_M_displayName", "Get_M_hidden", "Get_M_SortamentMaterial",
                               "Get_M_inFavourites", "Get_M_tmpOptions", "Get_M_path"})
        EXPECT_FALSE(material.contains(absent)) << absent;
    // Classes without covered members of their own, and transient ones, add nothing to their base.
    const QStringList root = adapter(make("Config"))->operations();
    // Contents plus the four operations of the description link declared on Root; Config's own
    // userName adds none.
    EXPECT_EQ(root.size(), 5);
    // The second adapter is built by hand to view a Group as its base class TreeNode. Equal sizes
    // show that Group contributes nothing itself.
    EXPECT_EQ(adapter(make("Group"))->operations().size(),
              PersistenceAdapter(make("Group"), cls("TreeNode")).operations().size());
}

TEST_F(Adapters, AMissingContentKindNamesTheDeclaringAdapter) {
    auto a = adapter(make("Material", "steel"));
    // Each call asks a covered member for a content kind it does not offer. The message starts
    // with the class that declares the member, so name is reported by TNamed although the object
    // is a Material. Setters look up the content first, which is why setString also fails in
    // Get_M_.
    struct Case {
        std::function<void()> call;
        QString text;
    } cases[] = {
        {[&] { a->getFloat("name"); },
         "TNamedPersistenceAdapter.Get_M_name: Invalid interface... does not support IBoldFloatContent"},
        {[&] { a->getString("description"); }, "TRootPersistenceAdapter.Get_M_description: Invalid "
                                               "interface... does not support IBoldStringContent"},
        {[&] { a->getIds("partOf"); },
         "TTreeElementPersistenceAdapter.Get_M_partOf: Invalid interface... does "
         "not support IBoldObjectIdListRef"},
        {[&] { a->setString("ability", "1"); }, "TMaterialPersistenceAdapter.Get_M_ability: Invalid "
                                                "interface... does not support IBoldStringContent"},
        {[&] { a->getLink("sortament"); },
         "TMaterialPersistenceAdapter.Get_M_sortament: Invalid interface... "
         "does not support IBoldObjectIdRef"},
        {[&] { a->getString("certified"); },
         "TMaterialPersistenceAdapter.Get_M_certified: Invalid interface... "
         "does not support IBoldStringContent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.call), c.text);
    EXPECT_EQ(failure([&] { a->getString("displayName"); }),
              "TMaterialPersistenceAdapter has no operation Get_M_displayName");
    // A missing operation is reported under the adapter's own class, unlike a missing content
    // kind: name is declared on Named, yet the message says TMaterial.
    EXPECT_EQ(failure([&] { a->linkClass("name"); }),
              "TMaterialPersistenceAdapter has no operation Get_nameClass");
    EXPECT_EQ(a->getString("name"), "steel"); // nothing was changed
}

TEST_F(Adapters, ValuesAreReadAndWrittenThroughTheirContent) {
    Object* m = stored("Material", "steel");
    auto a = adapter(m);
    // A boolean member is exchanged as an integer: 1 reads back as true on the object, 0 as false.
    a->setInteger("approved", 1);
    a->setFloat("density", 7.85);
    a->setInteger("ability", 3);
    EXPECT_TRUE(m->getBoolean(no("Material.approved")));
    EXPECT_EQ(a->getInteger("approved"), 1);
    EXPECT_DOUBLE_EQ(a->getFloat("density"), 7.85);
    a->setInteger("approved", 0);
    EXPECT_EQ(a->getInteger("approved"), 0);
    EXPECT_EQ(a->getInteger("ability"), 3);
    // A load changes nothing a save would write.
    EXPECT_FALSE(m->isDirty());

    // Written while saving (a key the outside store gave): counts as changed.
    adapter(m, AdapterUse::Save)->setString("code", "K-1");
    EXPECT_EQ(m->getString(no("Named.code")), "K-1");
    EXPECT_TRUE(StoreAccess::isMemberDirty(m, no("Named.code")));
    // The refusal depends on the use, not on the id: even -1, the id of an unset link, is rejected
    // in Save use.
    EXPECT_EQ(
        failure([&] { adapter(m, AdapterUse::Save)->setId("partOf", -1); }),
        "TTreeElementPersistenceAdapter.Set_partOf: links are read, not written, while the object is saved");
}

TEST_F(Adapters, LinksLeadToTheAdapterOfTheDeclaredClass) {
    Object* g = stored("Group", "G");
    Object* m = stored("Material", "steel");
    auto a = adapter(m);
    EXPECT_EQ(a->getLink("partOf"), nullptr);
    EXPECT_EQ(a->getId("partOf"), -1);

    // The shared pointer is a temporary, so the raw pointer is guaranteed only for the duration of
    // this call.
    a->setLink("partOf", adapter(g).get());
    EXPECT_EQ(m->link(partOf), g);
    EXPECT_EQ(names(g->list(parts)), QStringList({"steel"})); // the other end follows
    EXPECT_EQ(a->getId("partOf"), g->id());
    auto node = a->getLink("partOf");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->contents(), g);
    // The link is declared to TreeNode, so its adapter offers that class and its ancestors even
    // though the object behind it is a Group. Asking for the Group interface therefore gives null.
    EXPECT_EQ(node->adapterClassName(), "TTreeNodePersistenceAdapter"); // not TGroup...
    EXPECT_EQ(node->queryInterface("IPersistentGroup"), nullptr);
    EXPECT_EQ(node->queryInterface("IPersistentTreeElement"), node);
    EXPECT_EQ(node->queryInterface(elementId), node);
    EXPECT_EQ(node->queryInterface(QUuid::createUuid()), nullptr);
    EXPECT_EQ(a->linkClass("partOf"), cls("TreeNode"));
    EXPECT_EQ(a->linkClass("sortament"), cls("Sortament"));
    EXPECT_EQ(adapter(g)->getIds("parts"), std::vector<qint32>{m->id()});

    a->setLink("partOf", nullptr);
    EXPECT_EQ(a->getLink("partOf"), nullptr);
    EXPECT_EQ(a->getId("partOf"), -1);
    a->setId("partOf", g->id());
    EXPECT_EQ(m->link(partOf), g);
    EXPECT_EQ(failure([&] { a->setId("partOf", 999); }),
              "TTreeElementPersistenceAdapter.Set_partOf: there is no object 999");
    // An object known by id only: following the link would fetch it in the middle of a load or save.
    Object* shell = StoreAccess::shell(*space, cls("Group"), 777);
    a->setId("partOf", 777);
    // The id can be answered from the shell without a fetch, while getLink returns null. A null
    // link adapter therefore does not prove that the link is unset; compare the id with -1 for
    // that.
    EXPECT_EQ(a->getId("partOf"), 777);
    EXPECT_EQ(a->getLink("partOf"), nullptr);
    EXPECT_FALSE(shell->isLoaded());
    EXPECT_FALSE(m->isDirty());
}

TEST_F(Adapters, UnregisteredClassesGetTheBaseAdapter) {
    // A separate storage is needed because the fixture's own one already has adapters for the
    // model's classes.
    ExternalStorage bare;
    bare.registerAdapter("material"); // names are matched ignoring case
    Object* m = make("Material");
    Object* g = make("Group");
    EXPECT_EQ(bare.adapterFor(m)->adapterClassName(), "TMaterialPersistenceAdapter");
    // Group has no registered adapter, so it gets one that offers Contents alone and does not
    // answer for IPersistentRoot, yet still leads to the object.
    auto base = bare.adapterFor(g);
    EXPECT_EQ(base->adapterClassName(), "TBoldObjectPersistenceAdapter");
    EXPECT_EQ(base->operations(), QStringList({"Contents"}));
    EXPECT_EQ(base->contents(), g);
    EXPECT_EQ(base->queryInterface("IPersistentBoldObject"), base);
    EXPECT_EQ(base->queryInterface("IPersistentRoot"), nullptr);
}

TEST_F(Adapters, HandlersAreFoundByClassNameOrAncestor) {
    // handlers() gives a set of functions to fill in for a class name, here matched ignoring case.
    // findHandlers() takes the nearest set going up from the class and does not combine sets:
    // Material finds its own without a keyList, Group falls back to TreeElement's, and Card has
    // none on its way up and gets null.
    storage.handlers("treeelement").keyList = [] { return QStringList{"k"}; };
    storage.handlers("Material").exists = [](const QString&) { return true; };
    EXPECT_TRUE(storage.findHandlers(cls("Material"))->exists);
    EXPECT_FALSE(storage.findHandlers(cls("Material"))->keyList);
    EXPECT_TRUE(storage.findHandlers(cls("Group"))->keyList);
    EXPECT_EQ(storage.findHandlers(cls("Card")), nullptr);
}

} // namespace
