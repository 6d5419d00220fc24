// Classes kept partly in an outside store: members read on first use through the class's handlers
// and persistence adapters, handlers called by the save inside its transaction.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/model/ModelLoader.h"
#include "platform/objectsystem/persist/Schema.h"

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

// Nodes and leaves whose names, priorities, codes, weights and tree live outside; the database
// keeps their keys and the leaves' prototypes.
const char* kOutsideModel = R"({
  "model": "Outside",
  "classes": [
    { "name": "Root", "table": "BOLD_OBJECT", "typeCode": 0 },
    { "name": "Element", "base": "Root", "abstract": true, "tableMapping": "children",
      "attributes": [ { "name": "extKey", "type": "String", "length": 80 } ] },
    { "name": "Node", "base": "Element", "typeCode": 39, "storage": "partiallyExternal",
      "attributes": [ { "name": "name", "type": "String", "external": true },
                      { "name": "priority", "type": "Integer", "external": true } ] },
    { "name": "Leaf", "base": "Element", "typeCode": 40, "storage": "partiallyExternal",
      "attributes": [ { "name": "code", "type": "String", "external": true },
                      { "name": "weight", "type": "Double", "external": true } ] },
    { "name": "Proto", "base": "Root", "typeCode": 50,
      "attributes": [ { "name": "title", "type": "String" } ] }
  ],
  "associations": [
    { "name": "NodeTree", "ends": [
        { "role": "partOfG", "on": "Node", "multiplicity": "0..1", "external": true },
        { "role": "partsG", "on": "Node", "multiplicity": "0..*", "external": true } ] },
    { "name": "Prototype", "ends": [
        { "role": "protoType", "on": "Leaf", "multiplicity": "0..1" },
        { "role": "leaves", "on": "Proto", "multiplicity": "0..*" } ] }
  ]
})";

// Parsed once and then shared. The mapping, the adapters and every space must be built on the same
// model object, because classes and members are passed about as pointers into it.
std::shared_ptr<const Model> outsideModel() {
    static const auto model = ModelLoader::loadJson(kOutsideModel, "outside");
    return model;
}

// The outside store: records by key, and what its handlers were asked.
struct OutsideStore {
    // Serves nodes and leaves alike; for a leaf, name holds its code. The records are filled by
    // position in braces, so the order of the fields matters: a created node gives name, number
    // and parent, and weight stays 0.
    struct Record {
        QString name;
        qint32 number = 0; // priority of a node
        QString parent;    // key of the parent node
        double weight = 0;
    };
    // QMap keeps its keys sorted, which gives the key list a fixed order, such as N1 before N2.
    QMap<QString, Record> records;
    // The tests compare this log as a whole, so an extra, missing or reordered handler call fails
    // them.
    QStringList calls;
    int nextKey = 1;
    // Makes the delete handler throw, which lets a test see how a save ends when the outside store
    // fails.
    bool refuseDelete = false;
};

// The adapters, handlers and outside records live as long as the test, while space and store are
// replaced by reopen(). SetUp opens no session, so a test has to call reopen() or saveTree()
// before it uses either.
class External : public PersistTest {
protected:
    // SetUp creates the tables itself, from the outside model.
    External() { withSchema = false; }
    void SetUp() override {
        PersistTest::SetUp();
        // A skip in the base's SetUp returns only from that function, so it has to be checked here
        // before a connection is opened.
        if (IsSkipped())
            return;
        mapping = Mapping::of(outsideModel());
        QSqlDatabase db = connect();
        createSchema(db, *mapping, 1);
        storage.registerAdapters(*outsideModel());
        install();
    }
    void TearDown() override {
        // The persistence refers to the space, so it goes first, and both go before the base
        // clears up.
        store.reset();
        space.reset();
        PersistTest::TearDown();
    }

    // A new session: its own space and persistence over a new connection.
    void reopen() {
        // The old persistence must be gone before the assignment below destroys the space it works
        // on.
        store.reset();
        space = std::make_unique<ObjectSpace>(outsideModel());
        store = std::make_unique<Persistence>(*space, connect(), mapping);
        store->setExternalStorage(&storage);
    }

    // The handlers capture the fixture and look up store and space when called, so one
    // installation stays valid through every reopen().
    void install() {
        ExternalHandlers& node = storage.handlers("Node");
        // Fills all four outside members in one call, so the first use of any of them makes the
        // others available too.
        node.readObject = [this](PersistenceAdapter& a) {
            auto n = a.queryInterface("IPersistentNode");
            if (!n)
                throw std::runtime_error("not a node");
            const QString key = n->getString("extKey");
            outside.calls << "read node " + key;
            // value() gives an empty record for an unknown key, so such a node reads as nameless
            // and without a parent.
            const OutsideStore::Record r = outside.records.value(key);
            n->setString("name", r.name);
            n->setInteger("priority", r.number);
            // The outside store knows nodes by key, but links are set by database id, so this
            // table translates between them.
            const QHash<QString, qint32> ids = store->internalKeys(space->model().findClass("Node"));
            // -1 stands for no parent.
            n->setId("partOfG", r.parent.isEmpty() ? -1 : ids.value(r.parent));
            // A record names only its parent, so the children are found by going through all
            // records. For N1 that yields the id of N2, whose parent is "N1".
            std::vector<qint32> children;
            for (auto it = outside.records.begin(); it != outside.records.end(); ++it)
                if (it->parent == key)
                    children.push_back(ids.value(it.key()));
            n->setIds("partsG", children);
        };
        // The outside store hands out the key. Setting it on the adapter during the save is what
        // brings it into the EXTKEY column of the row.
        node.createObject = [this](PersistenceAdapter& a) {
            const QString key = QString("N%1").arg(outside.nextKey++);
            a.setString("extKey", key);
            // The parent is recorded by its key, so it must have been given one already. In
            // saveTree() the top node becomes N1 first, and the child is then stored as N2 with
            // parent "N1".
            auto parent = a.getLink("partOfG");
            outside.records[key] = {a.getString("name"), a.getInteger("priority"),
                                    parent ? parent->getString("extKey") : QString()};
            outside.calls << "create " + key;
        };
        // The list of changed members serves only the log; name and priority are both written
        // whichever of them changed.
        node.updateObject = [this](PersistenceAdapter& a, const std::vector<const MemberInfo*>& changed) {
            QStringList names;
            for (const MemberInfo* m : changed)
                names << m->name;
            const QString key = a.getString("extKey");
            outside.records[key].name = a.getString("name");
            outside.records[key].number = a.getInteger("priority");
            outside.calls << "update " + key + " " + names.join(',');
        };
        node.deleteObject = [this](PersistenceAdapter& a) {
            // Throws before the record is removed or the call is logged, so a refused deletion
            // leaves the outside store as it was.
            if (outside.refuseDelete)
                throw std::runtime_error("the outside store refused");
            outside.records.remove(a.getString("extKey"));
            outside.calls << "delete " + a.getString("extKey");
        };
        node.keyList = [this] { return QStringList(outside.records.keys()); };
        node.exists = [this](const QString& key) { return outside.records.contains(key); };
        // Pairs each database id with its outside key; internalKeys() returns the same pairs
        // turned round, from key to id.
        node.internalKeySql = [] { return QStringLiteral("SELECT BOLD_ID, EXTKEY FROM NODE"); };

        ExternalHandlers& leaf = storage.handlers("Leaf");
        // Leaves have a handler for single members in place of one for the whole object, so each
        // member read is a call of its own. It logs before it sets anything, so a failing read is
        // recorded too.
        leaf.readMember = [this](PersistenceAdapter& a, const MemberInfo& m) {
            const QString key = a.getString("extKey");
            outside.calls << "read leaf " + key + " " + m.name;
            const OutsideStore::Record r = outside.records.value(key);
            if (m.name == "code")
                a.setString("code", r.name);
            else
                a.setInteger("weight", int(r.weight)); // the wrong content for a Double
        };
    }

    // Saves a node tree made in a first session (keys given by the outside store); returns the ids.
    QHash<QString, qint32> saveTree() {
        reopen();
        Object* top = space->create("Node");
        Object* child = space->create("Node");
        top->setString(top->findMember("name")->index, "верх");
        top->setInteger(top->findMember("priority")->index, 1);
        child->setString(child->findMember("name")->index, "низ");
        child->setLink(child->findMember("partOfG")->index, top);
        store->save();
        return {{"top", top->id()}, {"child", child->id()}};
    }

    // Declared before the store, which holds a pointer to it, and so destroyed after it.
    ExternalStorage storage;
    OutsideStore outside;
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<Persistence> store;
};

// Follows a key all the way: given by the handler, used as the child's parent key, and kept in the
// database row.
TEST_P(External, ASaveCreatesOutsideAndKeepsTheKeysInTheRows) {
    const QHash<QString, qint32> ids = saveTree();
    EXPECT_EQ(outside.calls, QStringList({"create N1", "create N2"}));
    EXPECT_EQ(outside.records["N2"].name, "низ");
    EXPECT_EQ(outside.records["N2"].parent, "N1");
    EXPECT_EQ(scalar("SELECT EXTKEY FROM NODE WHERE BOLD_ID=?", {ids["child"]}).toString(), "N2");
    EXPECT_TRUE(space->dirtyObjects().empty());
}

TEST_P(External, ExternalMembersAreReadOnFirstUse) {
    const QHash<QString, qint32> ids = saveTree();
    // Forgets the two create calls, so that the log shows only what reading causes.
    outside.calls.clear();
    reopen();
    Object* child = store->fetchId(ids["child"]);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(outside.calls.isEmpty()); // the row alone
    // The key comes from the row, so it needs no handler.
    EXPECT_EQ(child->getString(child->findMember("extKey")->index), "N2");
    EXPECT_EQ(child->getString(child->findMember("name")->index), "низ");
    EXPECT_EQ(child->getInteger(child->findMember("priority")->index), 0);
    EXPECT_EQ(outside.calls, QStringList({"read node N2"})); // one read for all its members
    // The parent was set by the same read of N2. Only the use of its own members below causes a
    // read of N1.
    Object* top = child->link(child->findMember("partOfG")->index);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->id(), ids["top"]);
    // The list of ids must lead to the child object already in memory, not to a second copy.
    EXPECT_EQ(top->list(top->findMember("partsG")->index).items(), std::vector<Object*>{child});
    EXPECT_EQ(top->getInteger(top->findMember("priority")->index), 1);
    EXPECT_TRUE(space->dirtyObjects().empty()); // reading changes nothing
}

TEST_P(External, AHandlerAskingTheWrongContentGetsTheAdapterError) {
    outside.records["L1"] = {"Л-1", 0, {}, 2.5};
    // The leaf is written by plain SQL, since no create handler is installed for its class. The
    // key L1 joins the row to the outside record, and -1 leaves the prototype empty.
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID,BOLD_TYPE) VALUES (7,40)");
    exec("INSERT INTO LEAF (BOLD_ID,BOLD_TYPE,EXTKEY,PROTOTYPE) VALUES (7,40,'L1',-1)");
    reopen();
    Object* leaf = store->fetchId(7);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->getString(leaf->findMember("code")->index), "Л-1");
    // The member is a Double and the handler sets an Integer. The error has to reach the code that
    // reads the member, naming the adapter, the member and the content it does not support.
    try {
        leaf->getDouble(leaf->findMember("weight")->index);
        ADD_FAILURE() << "the handler's mistake went unnoticed";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidInterface);
        EXPECT_EQ(e.message(), "TLeafPersistenceAdapter.Get_M_weight: Invalid interface... does not support "
                               "IBoldIntegerContent");
    }
    EXPECT_EQ(outside.calls, QStringList({"read leaf L1 code", "read leaf L1 weight"}));
}

// First an update, then a deletion that fails once and succeeds when repeated.
TEST_P(External, ChangedOutsideMembersAreUpdatedAndDeletionsReachTheOutsideStore) {
    const QHash<QString, qint32> ids = saveTree();
    outside.calls.clear();
    reopen();
    Object* top = store->fetchId(ids["top"]);
    // Setting one outside member reads the object first, so the log shows a read before the
    // update, and the name is still there when the handler writes both.
    top->setInteger(top->findMember("priority")->index, 9);
    store->save();
    EXPECT_EQ(outside.calls, QStringList({"read node N1", "update N1 priority"}));
    EXPECT_EQ(outside.records["N1"].number, 9);

    outside.calls.clear();
    Object* child = store->fetchId(ids["child"]);
    child->deleteObject();
    outside.refuseDelete = true;
    // An exception from a handler ends the save as a SaveError that gives the reason External and
    // keeps the handler's own text.
    try {
        store->save();
        ADD_FAILURE() << "the refusal went unnoticed";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.reason(), SaveError::Reason::External);
        EXPECT_TRUE(e.message().contains("the outside store refused"));
    }
    EXPECT_EQ(rows("NODE"), 2); // rolled back
    // The failed save leaves the deletion pending in memory, which is why the second save can
    // carry it out without another deleteObject().
    EXPECT_TRUE(child->isDirty());
    outside.refuseDelete = false;
    store->save();
    EXPECT_EQ(rows("NODE"), 1);
    EXPECT_FALSE(outside.records.contains("N2"));
    EXPECT_TRUE(space->dirtyObjects().empty());
}

// Asks for keys by class. Proto has no outside part, and for it the answers are empty or false
// rather than an error.
TEST_P(External, KeysAndExistenceComeFromTheHandlers) {
    const QHash<QString, qint32> ids = saveTree();
    const ClassInfo* node = space->model().findClass("Node");
    EXPECT_EQ(store->externalKeys(node), QStringList({"N1", "N2"}));
    EXPECT_TRUE(store->externalKeyExists(node, "N2"));
    EXPECT_FALSE(store->externalKeyExists(node, "N3"));
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(store->internalKeys(node), (QHash<QString, qint32>{{"N1", ids["top"]}, {"N2", ids["child"]}}));
    const ClassInfo* proto = space->model().findClass("Proto");
    EXPECT_TRUE(store->externalKeys(proto).isEmpty());
    EXPECT_FALSE(store->externalKeyExists(proto, "N1"));
    EXPECT_TRUE(store->internalKeys(proto).isEmpty());
}

PERSIST_TEST_SUITE(External);

} // namespace
