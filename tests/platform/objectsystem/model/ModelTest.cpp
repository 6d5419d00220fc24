/*
 * Checks the class model that ModelLoader builds from JSON. The structure tests mostly load the
 * shared test model and compare its class order, member numbers, associations, storage and
 * derivations with fixed expectations, so editing that model means updating the tables here. The
 * loading tests feed small inline models to the loader: several texts are merged by addJson() and
 * resolved by build(), while a malformed one has to raise a ModelError with a particular code.
 * Member numbers are the thread through it all, as a subclass continues the numbering of its base.
 */
#include "platform/objectsystem/model/ModelLoader.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace osys;
using osys::test::testModel;

namespace {
// gtest compares and prints std::string as readable text, which keeps failure messages legible.
std::string str(const QString& s) {
    return s.toStdString();
}
} // namespace

TEST(ModelStructure, TopSortedOrderAndNumbering) {
    const auto model = testModel();
    // count includes inherited members, and firstOwn equals the member count of the base. Named
    // ends at 14, so TreeElement starts at 14 and ends at 18, and Material runs from 18 to 26 with
    // eight members of its own. Group has 20 and 20: it adds none to TreeNode.
    struct Row {
        const char* name;
        int firstOwn;
        int count;
    } expected[] = {
        // Breadth-first from the root, siblings by name ignoring case ("bookmark" before "Folder").
        {"Root", 0, 5},
        {"Card", 5, 7},
        {"Config", 5, 7},
        {"Description", 5, 8},
        {"Named", 5, 14},
        {"SortamentMaterial", 5, 9},
        {"TransientElement", 5, 5},
        {"Instance", 14, 19},
        {"TreeElement", 14, 18},
        {"bookmark", 5, 8},
        {"Folder", 5, 7},
        {"Material", 18, 26},
        {"Sortament", 18, 21},
        {"TreeNode", 18, 20},
        {"Group", 20, 20},
    };
    // Fatal on purpose: the loop below indexes classes() by the length of the table.
    ASSERT_EQ(model->classes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ClassInfo* c = model->classes()[i];
        EXPECT_EQ(str(c->name), expected[i].name) << i;
        // A class knows its own position in the sorted list. Bases come before their subclasses
        // there, so one pass in this order meets a base before anything derived from it.
        EXPECT_EQ(c->index, int(i));
        EXPECT_EQ(c->firstOwnMember, expected[i].firstOwn) << expected[i].name;
        EXPECT_EQ(c->memberCount(), expected[i].count) << expected[i].name;
    }
    EXPECT_EQ(model->root()->name, "Root");
    // The largest count in the table, that of Material. It is a maximum over classes, not the
    // number of distinct members in the model.
    EXPECT_EQ(model->maxMemberCount(), 26);
}

TEST(ModelStructure, MemberNumbersAndKinds) {
    const auto model = testModel();
    // number is the position within the whole class, inherited members included. Group.parts is 18
    // because TreeNode, which declares it, starts at 18. part tells apart members that an
    // association creates: the role itself, the list of link objects beside it, and the ends that
    // a link object holds.
    struct Row {
        const char* cls;
        const char* member;
        int number;
        MemberKind kind;
        LinkPart part;
    } rows[] = {
        {"Root", "tmpOptions", 0, MemberKind::Attribute, LinkPart::None},
        {"Root", "description", 2, MemberKind::SingleLink, LinkPart::Role},
        {"Root", "bookmarks", 3, MemberKind::MultiLink,
         LinkPart::Role}, // non-navigable end of a plain association
        {"Root", "currentConfig", 4, MemberKind::SingleLink, LinkPart::Role},
        {"Description", "owner", 7, MemberKind::SingleLink, LinkPart::Role},
        {"Named", "displayName", 13, MemberKind::Attribute, LinkPart::None},
        {"TreeElement", "partOf", 16, MemberKind::SingleLink,
         LinkPart::Role}, // "node" of AllMembers is no member
        {"TreeElement", "rootNode", 17, MemberKind::SingleLink, LinkPart::Role},
        {"Group", "parts", 18, MemberKind::MultiLink, LinkPart::Role}, // inherited from TreeNode
        {"Group", "allMembers", 19, MemberKind::MultiLink, LinkPart::Role},
        {"Material", "sortament", 22, MemberKind::MultiLink, LinkPart::Role},
        {"Material", "SortamentMaterial", 23, MemberKind::MultiLink, LinkPart::LinkObjects},
        {"Material", "card", 24, MemberKind::SingleLink, LinkPart::Role},
        {"Material", "inFavourites", 25, MemberKind::MultiLink, LinkPart::Role},
        {"Sortament", "material", 19, MemberKind::MultiLink, LinkPart::Role},
        {"Sortament", "SortamentMaterial", 20, MemberKind::MultiLink, LinkPart::LinkObjects},
        // Link class: own attributes, own roles, then the end named after the second role.
        {"SortamentMaterial", "note", 5, MemberKind::Attribute, LinkPart::None},
        {"SortamentMaterial", "instances", 6, MemberKind::MultiLink, LinkPart::Role},
        {"SortamentMaterial", "sortament", 7, MemberKind::SingleLink, LinkPart::LinkEnd},
        {"SortamentMaterial", "material", 8, MemberKind::SingleLink, LinkPart::LinkEnd},
        {"Instance", "massText", 17, MemberKind::Attribute, LinkPart::None},
        {"Instance", "sortamentMaterial", 18, MemberKind::SingleLink, LinkPart::Role},
        {"bookmark", "folder", 7, MemberKind::SingleLink, LinkPart::Role},
    };
    for (const Row& r : rows) {
        const ClassInfo* c = model->findClass(r.cls);
        // Both lookups are fatal on failure, because the checks after them dereference the result.
        ASSERT_TRUE(c) << r.cls;
        const MemberInfo* m = c->findMember(r.member);
        ASSERT_TRUE(m) << r.cls << "." << r.member;
        EXPECT_EQ(str(m->name), r.member);
        EXPECT_EQ(m->index, r.number) << r.cls << "." << r.member;
        EXPECT_EQ(m->kind, r.kind) << r.cls << "." << r.member;
        EXPECT_EQ(m->linkPart, r.part) << r.cls << "." << r.member;
        // Name and number have to lead to the same MemberInfo, for inherited members as well.
        EXPECT_EQ(c->member(r.number), m);
    }
    // The ends of a link object point at the associated classes: number 7, sortament, leads to
    // Sortament and number 8, material, to Material.
    const ClassInfo* link = model->findClass("SortamentMaterial");
    EXPECT_EQ(link->member(7)->target->name, "Sortament");
    EXPECT_EQ(link->member(8)->target->name, "Material");
}

TEST(ModelStructure, LookupsIgnoreCase) {
    const auto model = testModel();
    EXPECT_EQ(model->findClass("SORTAMENTMATERIAL"), model->findClass("SortamentMaterial"));
    // Lookup ignores case but the stored spelling is kept, so the class found is still called
    // "bookmark". Expressions use another form with a capital first letter.
    EXPECT_EQ(model->findClass("Bookmark")->name, "bookmark");
    EXPECT_EQ(model->findClass("Bookmark")->expressionName(), "Bookmark");
    EXPECT_EQ(model->findClass("Nothing"), nullptr);
    const ClassInfo* material = model->findClass("material");
    // partOf is declared in TreeElement and keeps its number 16 when it is looked up through
    // Material.
    EXPECT_EQ(material->findMember("PARTOF")->index, 16);
    // The exact spelling wins over a member that only differs in case.
    EXPECT_EQ(material->findMember("sortament")->linkPart, LinkPart::Role);
    EXPECT_EQ(material->findMember("sortamentmaterial")->linkPart, LinkPart::LinkObjects);
    EXPECT_EQ(material->findMember("noSuchMember"), nullptr);
    // The two lookups report a miss differently: findMember() gives null and memberIndex() gives
    // -1, so a caller of the latter has to test the number before using it.
    EXPECT_EQ(material->memberIndex("noSuchMember"), -1);
}

TEST(ModelStructure, InheritanceTests) {
    const auto model = testModel();
    // Gives null for a misspelt class. isA() accepts null as its argument, but the object it is
    // called on must exist.
    auto c = [&](const char* n) { return model->findClass(n); };
    EXPECT_TRUE(c("Group")->isA(c("TreeNode")));
    EXPECT_TRUE(c("Group")->isA(c("Root")));
    // A class counts as its own kind, and the relation runs upwards: a Group is a TreeNode, not
    // the reverse. Sharing a distant base is not enough, as Material and TreeNode show.
    EXPECT_TRUE(c("Group")->isA(c("Group")));
    EXPECT_FALSE(c("TreeNode")->isA(c("Group")));
    EXPECT_FALSE(c("Material")->isA(c("TreeNode")));
    EXPECT_FALSE(c("Instance")->isA(c("TreeElement")));
    EXPECT_FALSE(c("Material")->isA(nullptr));
    // Depth counts the steps from the root: Root 0, Named 1, TreeElement 2, TreeNode 3, Group 4.
    EXPECT_EQ(c("Group")->depth, 4);
    EXPECT_EQ(c("Group")->base, c("TreeNode"));
}

TEST(ModelStructure, AssociationsAndQualifiedKeys) {
    const auto model = testModel();
    const AssociationInfo* tree = model->findAssociation("tree::ownership");
    const AssociationInfo* folders = model->findAssociation("Folders::Ownership");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(folders);
    EXPECT_NE(tree, folders);
    // An unqualified name that fits two associations finds neither, so the result does not depend
    // on the order of declaration. A unique name such as "objectdescription" works without a
    // qualifier and in any case.
    EXPECT_EQ(model->findAssociation("Ownership"), nullptr); // two share the name
    EXPECT_EQ(model->findAssociation("objectdescription")->key, "ObjectDescription");
    EXPECT_EQ(tree->ends[0].member->name, "parts");
    // Each end's member refers to the other's, so a change on one side can find the member to
    // update on the opposite side.
    EXPECT_EQ(tree->ends[0].member->otherEnd, tree->ends[1].member);
    EXPECT_EQ(tree->ends[1].member->otherEnd, tree->ends[0].member);
    EXPECT_EQ(folders->ends[0].member->aggregation, Aggregation::Composite);

    const AssociationInfo* sm = model->findAssociation("SortamentMaterials");
    // Association and link class refer to each other. From a role member, linkObjects leads to the
    // member that lists the link objects, and role leads back. linkEndMember[0] belongs to
    // ends[0]: it is the link object's own member, sortament, for that end.
    EXPECT_EQ(sm->linkClass, model->findClass("SortamentMaterial"));
    EXPECT_EQ(model->findClass("SortamentMaterial")->linkOf, sm);
    EXPECT_EQ(sm->ends[0].member->linkObjects->role, sm->ends[0].member);
    EXPECT_EQ(sm->linkEndMember[0]->name, "sortament");

    const AssociationInfo* derived = model->findAssociation("AllMembers");
    EXPECT_TRUE(derived->derived);
    EXPECT_FALSE(derived->persistent);
    // The second end of the derived association creates no member, which leaves the first without
    // an opposite. Code that follows otherEnd has to expect null.
    EXPECT_EQ(derived->ends[1].member, nullptr);
    EXPECT_EQ(derived->ends[0].member->otherEnd, nullptr);
}

TEST(ModelStructure, StorageOfMembers) {
    const auto model = testModel();
    auto m = [&](const char* cls, const char* member) { return model->findClass(cls)->findMember(member); };
    // stored says that the member has a value kept in the database; embedded says that it is a
    // link whose reference sits on this side. An ordinary attribute such as Named.name is stored
    // but not embedded, TreeElement.partOf is both, and the opposite parts is neither, since its
    // content follows from partOf.
    struct Row {
        const MemberInfo* member;
        bool stored;
        bool embedded;
    } rows[] = {
        {m("Named", "name"), true, false},
        {m("Root", "tmpOptions"), false, false},  // transient attribute
        {m("Named", "hidden"), false, false},     // derived
        {m("TreeElement", "partOf"), true, true}, // single end of one-to-many
        {m("TreeNode", "parts"), false, false},   // the many end has no column
        {m("Description", "owner"), true, true},  // one-to-one kept on the description
        {m("Root", "description"), false, false},
        {m("Card", "material"), true, true},
        {m("Material", "card"), false, false},
        {m("SortamentMaterial", "sortament"), true, true}, // ends of a link object
        {m("Material", "sortament"), false, false},
        {m("bookmark", "caption"), false, false}, // transient class
        {m("bookmark", "target"), false, false},
    };
    // The failure text names the owner and the member, as the rows carry pointers rather than
    // names.
    for (const Row& r : rows) {
        EXPECT_EQ(r.member->isStored(), r.stored) << str(r.member->owner->name + "." + r.member->name);
        EXPECT_EQ(r.member->embedded, r.embedded) << str(r.member->owner->name + "." + r.member->name);
    }
    EXPECT_TRUE(model->findClass("Root")->persistent);
    EXPECT_FALSE(model->findClass("Config")->persistent);
    EXPECT_FALSE(model->findClass("bookmark")->persistent); // inherits its base's persistence
    // Group is mapped to its parent's table, and it has no members of its own beyond those of
    // TreeNode.
    EXPECT_EQ(model->findClass("Group")->tableMapping, TableMapping::Parent);
    EXPECT_EQ(model->findClass("TreeNode")->table, "TREENODE");
    EXPECT_EQ(model->findClass("Material")->typeCode, 15);
    EXPECT_EQ(m("Named", "code")->length, 32);
    EXPECT_EQ(m("SortamentMaterial", "note")->length, 255);
    EXPECT_EQ(m("Named", "displayName")->length, -1);
}

TEST(ModelStructure, Derivations) {
    const auto model = testModel();
    auto m = [&](const char* cls, const char* member) { return model->findClass(cls)->findMember(member); };
    const MemberInfo* shown = m("Named", "shown");
    EXPECT_EQ(shown->derivation.kind, DerivationKind::Flag);
    // The word is referred to by member number, so this compares with the index of options instead
    // of a literal that would shift with the model.
    EXPECT_EQ(shown->derivation.flag.wordMember, m("Named", "options")->index);
    // Inverted means the attribute is true while its bit in the word is clear.
    EXPECT_TRUE(shown->derivation.flag.inverted);
    EXPECT_TRUE(shown->isMutable());
    // Being derived does not settle whether a member can be written. The flag shown can be while
    // locked is read-only; checked can be, displayName and the list of link objects cannot. Of the
    // two members derived by code, massText has a way back and path has none.
    EXPECT_FALSE(m("Named", "locked")->isMutable());
    EXPECT_TRUE(m("Named", "checked")->isMutable());
    EXPECT_FALSE(m("Named", "displayName")->isMutable());
    EXPECT_FALSE(m("Material", "SortamentMaterial")->isMutable());
    EXPECT_TRUE(m("Instance", "massText")->isMutable());
    EXPECT_FALSE(m("TreeElement", "path")->isMutable());
    const MemberInfo* path = m("TreeElement", "path");
    EXPECT_EQ(path->derivation.kind, DerivationKind::Code);
    // Fatal because the next line reads the second entry. A path is kept split into steps: partOf
    // first, then path on the object it leads to.
    ASSERT_EQ(path->derivation.paths.size(), 2u);
    EXPECT_EQ(path->derivation.paths[1], QStringList({"partOf", "path"}));
    EXPECT_EQ(m("Root", "currentConfig")->derivation.expression, "Config.allInstances->first");
}

TEST(ModelStructure, PendingTextsAndColumnHints) {
    // A small model with what this test needs: an OCL derivation marked as pending and without a
    // text, the two forms of "indexed" (true, or a list of classes), and a link class whose
    // association gives a column for one end and none for the other.
    const auto model = ModelLoader::loadJson(R"({"classes": [
        {"name": "Root", "attributes": [{"name": "caption", "type": "String", "derived": {"kind": "ocl", "pending": true}},
                                        {"name": "tag", "type": "String", "indexed": ["a"]}]},
        {"name": "A", "base": "Root", "attributes": [{"name": "key", "type": "String", "indexed": true}]},
        {"name": "Row", "base": "Root"}],
      "associations": [{"name": "Rows", "linkClass": "Row", "ends": [
        {"role": "members", "on": "A", "multiplicity": "*", "column": "MEMBER_ID", "linkRole": "memberRows"},
        {"role": "owners", "on": "A", "multiplicity": "*", "linkRole": "ownerRows"}]}]})");
    const MemberInfo* caption = model->root()->findMember("caption");
    // A pending derivation loads with an empty expression. Without the pending mark an empty OCL
    // derivation is refused, as the table of malformed models below shows.
    EXPECT_EQ(caption->derivation.kind, DerivationKind::Ocl);
    EXPECT_TRUE(caption->derivation.pending);
    EXPECT_TRUE(caption->derivation.expression.isEmpty());
    // The link object's end named after a role takes that role's column hint.
    const ClassInfo* row = model->findClass("Row");
    EXPECT_EQ(row->findMember("members")->column, "MEMBER_ID");
    // No column hint was given for owners, and the loader leaves the field empty instead of
    // inventing a name.
    EXPECT_TRUE(row->findMember("owners")->column.isEmpty());
    EXPECT_TRUE(row->findMember("members")->hasColumn());
    // The plain form: "indexed": true sets the flag on the member itself and leaves no list of
    // classes to consult.
    EXPECT_TRUE(model->findClass("A")->findMember("key")->indexed);
    EXPECT_FALSE(caption->indexed);
    // Indexed only where the objects of the classes named are kept.
    const MemberInfo* tag = model->root()->findMember("tag");
    // The list form leaves the general flag off and records the classes in indexedIn. The JSON
    // says "a" and resolves to class A, so these names ignore case too.
    EXPECT_FALSE(tag->indexed);
    EXPECT_EQ(tag->indexedIn, std::vector<const ClassInfo*>{model->findClass("A")});
}

TEST(ModelStructure, ChecksumFollowsTheModel) {
    QFile f(osys::test::testModelPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray json = f.readAll();
    // Two separate loads of the same bytes must agree, so the checksum cannot depend on addresses
    // or on anything else that differs between loads.
    const auto a = ModelLoader::loadJson(json);
    const auto b = ModelLoader::loadJson(json);
    EXPECT_EQ(a->checksum(), b->checksum());
    QByteArray changed = json;
    changed.replace("\"name\": \"ability\", \"type\": \"Integer\"",
                    "\"name\": \"ability\", \"type\": \"Double\"");
    // Guards the test itself: if the test model no longer contained this exact text, spaces
    // included, replace() would change nothing and the comparison after it would say nothing about
    // the type change.
    ASSERT_NE(changed, json);
    EXPECT_NE(ModelLoader::loadJson(changed)->checksum(), a->checksum());
}

TEST(ModelLoading, FilesOfOneModelAreMerged) {
    ModelLoader loader;
    loader.addJson(R"({"model": "M", "classes": [{"name": "Root"}, {"name": "A", "base": "Root"}]})",
                   "one.json");
    // The second text derives B from A, a class of the first, so references are resolved in
    // build() and not while a text is added. The model names "M" and "m" count as equal, and the
    // first spelling is kept.
    loader.addJson(R"({"model": "m", "classes": [{"name": "B", "base": "A"}],
                       "associations": [{"name": "AB", "ends": [{"role": "bs", "on": "A", "multiplicity": "*"},
                                                                 {"role": "a", "on": "B"}]}]})",
                   "two.json");
    const auto model = loader.build();
    EXPECT_EQ(model->name(), "M");
    EXPECT_EQ(model->classes().size(), 3u);
    // "on" names the class that owns the member, and the member's target is the class at the
    // opposite end: role a on B points to A.
    EXPECT_EQ(model->findClass("B")->findMember("a")->target, model->findClass("A"));
    // The multiplicity "*" is held as an upper bound of -1, so a comparison with the bound has to
    // treat that value separately.
    EXPECT_EQ(model->findClass("A")->findMember("bs")->upper, -1);
}

TEST(ModelLoading, MalformedModelsFailWithNamedErrors) {
    // The models are kept tiny so that the expected code is the first error met. Several pairs of
    // single ends therefore carry "embed": false on one side; without it both sides would store
    // the link, which is the error of the last row, OneToOneStoredTwice. When you add a row, make
    // the rest of its model valid.
    struct Row {
        const char* json;
        // Some codes cover several causes. InvalidLinkClass stands for an abstract link class, one
        // shared by two associations, and a many-to-many association without any.
        // InvalidDerivation covers, among others, a flag whose word is absent or not an Integer, a
        // flag that is not Boolean, an OCL derivation with no text, and a path with an empty step
        // such as "a..b".
        ModelErrorCode code;
    } rows[] = {
        {R"({"classes": [ {"name": "Root"} )", ModelErrorCode::InvalidJson},
        {R"([1, 2])", ModelErrorCode::InvalidJson},
        {R"({"classes": [{"name": "Root", "persistance": "transient"}]})", ModelErrorCode::UnknownKey},
        {R"({"classes": [{"base": "Root"}]})", ModelErrorCode::MissingValue},
        {R"({"classes": [{"name": "Root", "abstract": "yes"}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "tableMapping": "sideways"}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "a", "type": "String", "indexed": 1}]}]})",
         ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "a", "type": "String", "indexed": ["B"]}]}]})",
         ModelErrorCode::UnknownClass},
        {R"({"classes": [{"name": "Root"}, {"name": "B", "base": "Root"},
                         {"name": "A", "base": "Root", "attributes": [{"name": "a", "type": "String", "indexed": ["B"]}]}]})",
         ModelErrorCode::InvalidValue},
        {R"({"classes": []})", ModelErrorCode::NoRootClass},
        {R"({"classes": [{"name": "Root"}, {"name": "Other"}]})", ModelErrorCode::SeveralRootClasses},
        {R"({"classes": [{"name": "Root"}, {"name": "A", "base": "Nothing"}]})",
         ModelErrorCode::UnknownClass},
        {R"({"classes": [{"name": "Root"}, {"name": "A", "base": "B"}, {"name": "B", "base": "A"}]})",
         ModelErrorCode::CyclicInheritance},
        {R"({"classes": [{"name": "Root"}, {"name": "ROOT", "base": "Root"}]})",
         ModelErrorCode::DuplicateClass},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "a", "type": "Money"}]}]})",
         ModelErrorCode::UnknownAttributeType},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "a", "type": "Integer", "initial": "x"}]}]})",
         ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "a", "type": "String"}]},
                         {"name": "A", "base": "Root", "attributes": [{"name": "a", "type": "String"}]}]})",
         ModelErrorCode::DuplicateMember},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "r", "type": "String"}]}],
             "associations": [{"name": "X", "ends": [{"role": "r", "on": "Root"}, {"role": "s", "on": "Root", "embed": false}]}]})",
         ModelErrorCode::DuplicateMember},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [{"role": "a", "on": "Root"}]}]})",
         ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [
             {"role": "a", "on": "Root", "multiplicity": "2..1"}, {"role": "b", "on": "Root"}]}]})",
         ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [
             {"role": "a", "on": "Nowhere"}, {"role": "b", "on": "Root"}]}]})",
         ModelErrorCode::UnknownClass},
        {R"({"classes": [{"name": "Root"}], "associations": [
             {"name": "X", "ends": [{"role": "a", "on": "Root"}, {"role": "b", "on": "Root", "embed": false}]},
             {"name": "x", "ends": [{"role": "c", "on": "Root"}, {"role": "d", "on": "Root", "embed": false}]}]})",
         ModelErrorCode::DuplicateAssociation},
        {R"({"classes": [{"name": "Root"}, {"name": "L", "base": "Root", "abstract": true}], "associations": [
             {"name": "X", "linkClass": "L", "ends": [{"role": "a", "on": "Root", "multiplicity": "*"},
                                                      {"role": "b", "on": "Root", "multiplicity": "*"}]}]})",
         ModelErrorCode::InvalidLinkClass},
        {R"({"classes": [{"name": "Root"}, {"name": "L", "base": "Root"}], "associations": [
             {"name": "X", "linkClass": "L", "ends": [{"role": "a", "on": "Root", "multiplicity": "*"},
                                                      {"role": "b", "on": "Root", "multiplicity": "*"}]},
             {"name": "Y", "linkClass": "L", "ends": [{"role": "c", "on": "Root", "multiplicity": "*"},
                                                      {"role": "d", "on": "Root", "multiplicity": "*"}]}]})",
         ModelErrorCode::InvalidLinkClass},
        {R"({"classes": [{"name": "Root"}], "associations": [
             {"name": "X", "ends": [{"role": "a", "on": "Root", "multiplicity": "*"},
                                    {"role": "b", "on": "Root", "multiplicity": "*"}]}]})",
         ModelErrorCode::InvalidLinkClass},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "derived": true, "ends": [
             {"role": "a", "on": "Root", "multiplicity": "*"}, {"role": "b", "on": "Root", "navigable": false}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [
             {"role": "a", "on": "Root", "derived": {"kind": "ocl", "expression": "self"}}, {"role": "b", "on": "Root", "embed": false}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "Boolean",
             "derived": {"kind": "flag", "word": "options", "mask": 1}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "options", "type": "String"}, {"name": "f", "type": "Boolean",
             "derived": {"kind": "flag", "word": "options", "mask": 1}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "options", "type": "Integer"}, {"name": "f", "type": "String",
             "derived": {"kind": "flag", "word": "options", "mask": 1}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "String", "derived": {"kind": "ocl"}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "String",
             "derived": {"kind": "ocl", "pending": true, "expression": "'x'"}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "String",
             "derived": {"kind": "held", "pending": true}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "String", "derived": {"kind": "magic"}}]}]})",
         ModelErrorCode::InvalidValue},
        // Numbers out of range are refused before they are converted.
        {R"({"classes": [{"name": "Root", "typeCode": 1e99}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "typeCode": -1e99}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "typeCode": 2147483648}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "typeCode": 1.5}]})", ModelErrorCode::InvalidValue},
        {R"({"classes": [{"name": "Root", "attributes": [{"name": "f", "type": "String",
             "derived": {"kind": "code", "subscribes": ["a..b"]}}]}]})",
         ModelErrorCode::InvalidDerivation},
        {R"({"classes": [{"name": "Root", "persistence": "transient"}, {"name": "A", "base": "Root", "persistence": "persistent"}]})",
         ModelErrorCode::PersistenceConflict},
        {R"({"classes": [{"name": "Root"}, {"name": "T", "base": "Root", "persistence": "transient"}], "associations": [
             {"name": "X", "persistence": "persistent", "ends": [{"role": "a", "on": "Root", "multiplicity": "*"}, {"role": "b", "on": "T"}]}]})",
         ModelErrorCode::PersistenceConflict},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [
             {"role": "a", "on": "Root", "aggregation": "composite"}, {"role": "b", "on": "Root", "aggregation": "composite", "embed": false}]}]})",
         ModelErrorCode::InvalidComposite},
        {R"({"classes": [{"name": "Root"}], "associations": [{"name": "X", "ends": [
             {"role": "a", "on": "Root"}, {"role": "b", "on": "Root"}]}]})",
         ModelErrorCode::OneToOneStoredTwice},
    };
    // Rows are independent, because loadJson() starts a new model for each text. Bounds are probed
    // closely as well: 2147483648 is one more than the largest 32-bit int, and the multiplicity
    // "2..1" has its lower bound above its upper.
    for (const Row& r : rows) {
        try {
            ModelLoader::loadJson(r.json, "bad.json");
            // Reached when the loader accepts the text. The failure is not fatal, so the remaining
            // rows are still tried.
            ADD_FAILURE() << "accepted: " << r.json;
        } catch (const ModelError& e) {
            // Codes are compared by name, so a mismatch prints two readable names instead of two
            // numbers.
            EXPECT_EQ(str(modelErrorCodeName(e.code())), str(modelErrorCodeName(r.code))) << r.json << "\n"
                                                                                          << e.what();
            // The source name passed to loadJson() has to lead the message; with several files in
            // one model it tells the user where to look.
            EXPECT_TRUE(e.message().startsWith("bad.json")) << e.what();
        }
    }
}

TEST(ModelLoading, FileErrors) {
    try {
        // A file that cannot be opened is reported as a ModelError like the errors of content, so
        // callers have one exception type to handle.
        ModelLoader::loadFiles({"/nonexistent/model.json"});
        ADD_FAILURE();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), ModelErrorCode::FileUnreadable);
    }
    ModelLoader loader;
    loader.addJson(R"({"model": "One", "classes": [{"name": "Root"}]})", "a.json");
    try {
        // The mismatch is raised by addJson() itself, before any build(). The second text has an
        // empty class list, but a missing root is not what gets reported here.
        loader.addJson(R"({"model": "Two", "classes": []})", "b.json");
        ADD_FAILURE();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), ModelErrorCode::ModelNameMismatch);
        // The message names the earlier file as well, since the conflict lies between two files
        // and the one just added shows half of it.
        EXPECT_TRUE(e.message().contains("a.json")) << e.what();
    }
}
