/*
 * Checks the persistence adapters of the business classes model: member numbers, order of
 * operations, error texts, interface identifiers, and reads and writes of links and booleans. The
 * fixture registers the adapters in an ExternalStorage and builds an ObjectSpace from the loaded
 * model; a test then creates an object by class name and asks the storage for its adapter. What is
 * written through an adapter is read back through it or from the object itself. Objects that get
 * linked are marked saved first, so that they carry an id to link by.
 */
#include "Client/model/PersistenceAdapters.h"

#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/core/StoreAccess.h"

#include <gtest/gtest.h>

using namespace osys;

namespace {

class CatalogueAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBusinessClassesPersistenceAdapters(storage);
        space = std::make_unique<ObjectSpace>(LoadBusinessClassesModel());
    }
    const ClassInfo* cls(const char* name) const { return space->model().findClass(name); }
    std::shared_ptr<PersistenceAdapter> adapter(Object* o) { return storage.adapterFor(o); }
    // Creates an object and marks it saved under the next free id: the first one in a test gets
    // 1000, the second 1001. Link tests depend on this, because setId writes the target's id and
    // getLink has to find the object again.
    Object* stored(const char* className) {
        Object* o = space->create(className);
        StoreAccess::markSaved(o, nextId++);
        return o;
    }
    // Turns the expected exception into a text that can be compared. A call that does not throw
    // gives "no error", so it shows up as a readable mismatch. An exception that is not an Error
    // passes through and fails the test.
    static QString failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.message();
        }
        return "no error";
    }

    // Declared before the space, so the space and its objects are destroyed first, while the
    // storage still exists.
    ExternalStorage storage;
    std::unique_ptr<ObjectSpace> space;
    qint32 nextId = 1000;
};

// The covered members a class declares, with their numbers: "19 description; ...".
QString ownCovered(const ClassInfo* cls) {
    QStringList out;
    // The owner test drops members taken over from base classes, so a class lists just what it
    // adds. The class pointer is dereferenced here, so callers check it for null first.
    for (const MemberInfo* m : cls->members)
        if (m->owner == cls && PersistenceAdapter::covers(m))
            out << QString("%1 %2").arg(m->index).arg(m->name);
    return out.join("; ");
}

TEST_F(CatalogueAdapters, CoveredMembersKeepTheirNumbers) {
    // The numbers are the members' indexes in the model. A derived class counts on from its base,
    // which is why the sibling classes ClassificationNode and ClassificationLeaf both start at 46.
    // Numbers missing from a row, such as 47 to 53 of ClassificationNode, are not covered members
    // of that class. Inserting a member in a base class shifts the numbers of the classes below it
    // and breaks these rows.
    const struct {
        const char* cls;
        const char* members;
    } table[] = {
        {"BusinessClassesRoot", "19 description"},
        {"SelectedAbleObject", "34 admCategory; 37 reportTemplate"},
        {"ClassificationElement", "40 extKey; 45 propHavingProxy"},
        {"ClassificationNode", "46 name; 54 partOfG; 55 partsG; 57 externalProp; 58 partsM"},
        {"ClassificationLeaf",
         "46 code; 47 designation; 48 extClassID; 52 externalProp; 55 partOfM; 57 protoType"},
        {"ExternalPropDefCategory", "46 name; 47 priority; 48 externalPropDef"},
        {"ExternalPropDef", "46 code; 48 name; 49 options; 50 priority; 51 propType; 55 measurementUnit; "
                            "56 externalProp; 57 category; 58 externalEnum"},
        {"ExternalProp",
         "46 value; 48 numberOriginal; 50 enumValue; 51 classificationLeaf; 52 externalPropDef; "
         "53 inhFrom"},
        {"ExternalEnum", "46 value; 47 externalProp; 48 externalPropDef"},
        {"PropValue", "22 bu_Origin; 23 bu_Min; 24 bu_Max; 25 textValue; 26 formatType; 33 options; "
                      "49 propSubValue; 52 propDef; 53 propHavingObject; 54 enumItem; 55 context"},
        {"MeasurementUnit", "28 designation; 29 isBasic; 30 toBasicFormula; 31 fromBasicFactor; "
                            "32 fromBasicFormula; 37 fieldDef; 38 externalPropDef; 39 compositePart"},
        {"HavingCategory", "22 havingObject; 23 admCategory"},
    };
    for (const auto& row : table) {
        // Stops the test at a class the model lacks, before ownCovered would dereference the null
        // pointer.
        ASSERT_NE(cls(row.cls), nullptr) << row.cls;
        EXPECT_EQ(ownCovered(cls(row.cls)), row.members) << row.cls;
    }
}

TEST_F(CatalogueAdapters, TheInterfacesHaveTheirOperationsInOrder) {
    const QStringList ops = adapter(space->create("ExternalPropDef"))->operations();
    EXPECT_EQ(ops.size(), 43); // 1 base, 4 root, 4 selectable, 7 classification element, 27 own
    EXPECT_EQ(ops.mid(0, 5), QStringList({"Contents", "Get_M_description", "Get_description",
                                          "Set_description", "Get_descriptionClass"}));
    // Base class operations come first: 1 + 4 + 4 + 7 = 16, so index 16 holds the first operation
    // of ExternalPropDef itself.
    EXPECT_EQ(ops.mid(16, 3), QStringList({"Get_M_code", "Get_code", "Set_code"}));
    // Transient classes and classes without covered members of their own add nothing.
    for (const auto& [own, base] :
         {std::pair{"Coating", "AbsTreeLeaf"}, std::pair{"MaterialGroup", "AbsTreeNode"},
          std::pair{"UserConfig", "BusinessClassesRoot"}})
        EXPECT_EQ(PersistenceAdapter(space->create(own), cls(own)).operations(),
                  PersistenceAdapter(space->create(own), cls(base)).operations())
            << own;
}

TEST_F(CatalogueAdapters, ErrorsNameTheAdapterThatDeclaresTheMember) {
    // Three classes at different places in the hierarchy inherit the same member, yet the message
    // names the root's adapter, because that is where the member is declared.
    for (const char* className : {"PropValue", "ClassificationLeaf", "Material"})
        EXPECT_EQ(failure([&] { adapter(space->create(className))->getString("description"); }),
                  "TBusinessClassesRootPersistenceAdapter.Get_M_description: Invalid interface... does not "
                  "support IBoldStringContent")
            << className;
    auto value = adapter(space->create("PropValue"));
    // A member read through the wrong kind of getter fails with the name of the interface that was
    // asked for; bu_Origin holds a floating-point number, not an integer.
    EXPECT_EQ(failure([&] { value->getInteger("bu_Origin"); }),
              "TPropValuePersistenceAdapter.Get_M_bu_Origin: Invalid interface... does not support "
              "IBoldIntegerContent");
    auto node = adapter(space->create("ClassificationNode"));
    EXPECT_EQ(failure([&] { node->getId("partsG"); }),
              "TClassificationNodePersistenceAdapter.Get_M_partsG: Invalid interface... does not support "
              "IBoldObjectIdRef");
}

TEST_F(CatalogueAdapters, TheEngineFindsItsInterfacesByIdentifier) {
    Object* leaf = stored("ClassificationLeaf");
    auto a = adapter(leaf);
    EXPECT_EQ(a->adapterClassName(), "TClassificationLeafPersistenceAdapter");
    // The leaf answers for its own interface and for those of its base classes with the same
    // adapter object, while the interface of the sibling class below gives null.
    for (const char* name : {"IPersistentClassificationLeaf", "IPersistentClassificationElement",
                             "IPersistentSelectedAbleObject", "IPersistentBusinessClassesRoot"})
        EXPECT_EQ(a->queryInterface(BusinessClassesAdapterInterfaceId(name)), a) << name;
    EXPECT_EQ(a->queryInterface(BusinessClassesAdapterInterfaceId("IPersistentClassificationNode")), nullptr);
    // A name without an identifier gives a null QUuid instead of an error.
    EXPECT_TRUE(BusinessClassesAdapterInterfaceId("IPersistentMaterial").isNull());
    EXPECT_EQ(BusinessClassesAdapterInterfaceId("IPersistentExternalPropDef"),
              QUuid::fromString(QStringLiteral("{F6931685-59F6-4F9A-A345-52F5BAEB213F}")));
    // Every class has its adapter, tmpCoatingEx under the name "TmpCoatingEx".
    EXPECT_TRUE(storage.hasAdapter("TmpCoatingEx"));
    // The adapter class name is "T" plus the model's spelling of the class, so the small "t"
    // survives here although the storage key has a capital.
    EXPECT_EQ(adapter(space->create("tmpCoatingEx"))->adapterClassName(), "TtmpCoatingExPersistenceAdapter");
}

TEST_F(CatalogueAdapters, LinksAndBooleans) {
    Object* leaf = stored("ClassificationLeaf");
    Object* node = stored("ClassificationNode");
    auto a = adapter(leaf);
    EXPECT_EQ(a->getLink("partOfM"), nullptr); // no node in the space under that link yet
    a->setId("partOfM", node->id());
    auto parent = a->getLink("partOfM");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->adapterClassName(), "TClassificationNodePersistenceAdapter");
    EXPECT_EQ(parent->contents(), node);
    EXPECT_EQ(a->linkClass("partOfM"), cls("ClassificationNode"));
    a->setLink("partOfM", nullptr);
    // Clearing the link through setLink also resets the stored id to -1, the value for no link.
    EXPECT_EQ(a->getId("partOfM"), -1);
    EXPECT_EQ(a->getLink("partOfM"), nullptr);

    // The declared class, not the linked object's: a property value owned by a material.
    Object* value = stored("PropValue");
    Object* material = stored("Material");
    auto v = adapter(value);
    // setLink takes a raw pointer; the temporary shared pointer lives until the end of this
    // statement, long enough for the call.
    v->setLink("propHavingObject", adapter(material).get());
    auto owner = v->getLink("propHavingObject");
    EXPECT_EQ(owner->adapterClassName(), "TPropHavingObjectPersistenceAdapter");
    EXPECT_EQ(owner->contents(), material);

    Object* unit = stored("MeasurementUnit");
    auto u = adapter(unit);
    // Booleans travel through the integer access as 1 and 0. The object is also read directly
    // below, to show that the member itself changed and not just the adapter's answer.
    u->setInteger("isBasic", 1);
    EXPECT_EQ(u->getInteger("isBasic"), 1);
    EXPECT_TRUE(unit->getBoolean(unit->findMember("isBasic")->index));
    u->setInteger("isBasic", 0);
    EXPECT_EQ(u->getInteger("isBasic"), 0);
}

} // namespace
