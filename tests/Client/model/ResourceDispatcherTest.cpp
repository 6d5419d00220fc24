// The resource dispatcher's mirror objects: their starting state, the lock kinds, the locked
// catalogue object, the root's lists, and the objects that must be locked with a catalogue object.
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

template <class L> std::vector<const osys::Object*> sorted(const L& list) {
    std::vector<const osys::Object*> out(list.begin(), list.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(ResourceDispatcher, CreationDefaults) {
    Catalogue c;
    auto* user = c.make<TUser>();
    EXPECT_FALSE(user->GetInvalid());
    EXPECT_FALSE(c.make<TLock>()->GetInvalid());
    EXPECT_FALSE(c.make<TRCManager>()->GetIsCurrent());
    EXPECT_TRUE(user->isTransient());
    // A proxy keeps the object id it is given: the multi-user code finds it by that id.
    auto* proxy = c.make<TActionProxy>();
    EXPECT_TRUE(proxy->GetObjectID().isEmpty());
    proxy->SetObjectID(QStringLiteral("action:delete"));
    EXPECT_EQ(proxy->GetObjectID(), QStringLiteral("action:delete"));
}

TEST(ResourceDispatcher, LockKindsAndLockedObject) {
    Catalogue c;
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    c.save();
    const struct {
        qint32 type;
        bool insert, update, remove, locksMaterial;
    } cases[] = {
        {2, true, false, false, false}, // an insert lock names no object
        {4, false, true, false, true},
        {8, false, false, true, true},
        {6, false, false, false, true},
    };
    for (const auto& k : cases) {
        auto* lock = c.make<TLock>();
        lock->SetLockType(k.type);
        lock->SetId(QString::number(material->id()));
        EXPECT_EQ(lock->GetLockInsert(), k.insert) << k.type;
        EXPECT_EQ(lock->GetLockUpdate(), k.update) << k.type;
        EXPECT_EQ(lock->GetLockDelete(), k.remove) << k.type;
        EXPECT_EQ(lock->GetLockedObject() == material, k.locksMaterial) << k.type;
        if (k.locksMaterial)
            EXPECT_TRUE(material->GetLocks().Includes(lock)) << k.type;
        lock->deleteObject();
    }
    auto* stray = c.make<TLock>();
    stray->SetLockType(4);
    stray->SetId(QStringLiteral("999999"));
    EXPECT_EQ(stray->GetLockedObject(), nullptr);
}

// A lock's picture is its locked object's, none without one, and it follows a change of the lock's
// target.
TEST(ResourceDispatcher, LockPictureIsItsObjects) {
    Catalogue c;
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* shape = c.named<TShape>(QStringLiteral("Круг"));
    c.save();
    ASSERT_EQ(material->GetImageIndex(), 12);
    const struct {
        const char* what;
        qint32 type;
        QString id;
        int image;
    } rows[] = {
        {"update lock of a material", 4, QString::number(material->id()), 12},
        {"delete lock of a shape", 8, QString::number(shape->id()), 8},
        {"insert lock", 2, QString::number(material->id()), -1},
        {"lock of an object that is gone", 4, QStringLiteral("999999"), -1},
    };
    for (const auto& r : rows) {
        auto* lock = c.make<TLock>();
        lock->SetLockType(r.type);
        lock->SetId(r.id);
        EXPECT_EQ(lock->GetImageIndex(), r.image) << r.what;
        lock->deleteObject();
    }
    auto* lock = c.make<TLock>();
    lock->SetLockType(4);
    lock->SetId(QString::number(material->id()));
    ASSERT_EQ(lock->GetImageIndex(), 12);
    lock->SetId(QString::number(shape->id()));
    EXPECT_EQ(lock->GetImageIndex(), 8) << "follows the locked object";
    lock->SetLockType(2);
    EXPECT_EQ(lock->GetImageIndex(), -1) << "an insert lock names no object";
}

// The root lists users, hosts, connections and top-level locks; a child lock only through its
// owner. Closing a connection takes its locks and their child locks.
TEST(ResourceDispatcher, RootListsAndOwnership) {
    Catalogue c;
    auto* root = c.make<TRDRoot>();
    root->SetPublicID(QStringLiteral("we"));
    auto* user = c.make<TUser>();
    auto* host = c.make<THost>();
    auto* connection = c.make<TConnection>();
    connection->SetPublicID(QStringLiteral("we"));
    connection->SetUser(user);
    connection->SetHost(host);
    auto* action = c.make<TRDAction>();
    auto* top = c.make<TLock>();
    top->SetConnection(connection);
    top->SetAction(action);
    auto* child = c.make<TLock>();
    child->SetConnection(connection);
    child->SetAction(action);
    child->SetOwner(top);

    EXPECT_EQ(root->GetConnection(), connection);
    EXPECT_EQ(sorted(root->GetDynamicElements()),
              sorted(std::vector<const osys::Object*>{user, host, connection, top}));
    EXPECT_EQ(sorted(root->GetLocks()), sorted(std::vector<const osys::Object*>{top, child}));
    EXPECT_EQ(root->GetActions().Count(), 1);

    connection->deleteObject();
    EXPECT_TRUE(top->isDeleted());
    EXPECT_TRUE(child->isDeleted());
    EXPECT_EQ(root->GetLocks().Count(), 0);
}

// What a material depends on: its group and the group's ancestors, its document with the document's
// groups, the definitions and contexts of its values with their groups, its substitutes and its
// suppliers with their groups, each once.
TEST(ResourceDispatcher, DependentObjectsOfAMaterial) {
    Catalogue c;
    const auto node = [&](auto* made, TAbsTreeNode* parent) {
        made->SetPartOf(parent);
        return made;
    };
    auto* top = c.make<TMaterialGroup>();
    auto* group = node(c.make<TMaterialGroup>(), top);
    auto* material = node(c.named<TMaterial>(QStringLiteral("Сталь 20")), group);
    auto* docGroup = c.make<TGostMatGroup>();
    auto* doc = node(c.make<TGOST_Mat>(), docGroup);
    material->SetGost_Mat(doc);
    auto* defGroup = c.make<TPropDefGroup>();
    auto* def = node(c.named<TPropDef>(QStringLiteral("Плотность")), defGroup);
    auto* contextGroup = c.make<TContextGroup>();
    auto* context = node(c.named<TContext>(QStringLiteral("Условия")), contextGroup);
    for (int i = 0; i < 2; ++i) { // two values of one definition: the definition once
        auto* v = c.make<TPropValue>();
        v->SetPropDef(def);
        v->SetContext(context);
        v->SetPropHavingObject(material);
    }
    auto* substitute = node(c.named<TMaterial>(QStringLiteral("Сталь 10")), group);
    material->GetSubstitutes().Add(substitute);
    auto* supplierGroup = c.make<TSupplierGroup>();
    auto* supplier = node(c.named<TSupplier>(QStringLiteral("Завод")), supplierGroup);
    supplier->GetProduct().Add(material);

    const std::vector<const osys::Object*> expected = {
        group, top, doc, docGroup, def, defGroup, context, contextGroup, substitute, supplier, supplierGroup};
    const auto got = std::vector<const osys::Object*>(material->GetRdDependentObjects().begin(),
                                                      material->GetRdDependentObjects().end());
    EXPECT_EQ(sorted(got), sorted(expected));
}
