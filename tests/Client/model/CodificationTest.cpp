// The codification model over a small catalogue: composed codes and their placeholders, the topic
// sets and completeness, template fit and state, the group look-up by full code, the topics, and
// the typo-size codes tied to instances.
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// Searches the extent for the topic number and returns null when no topic has it. The tests use
// the result unchecked where they rely on a new Catalogue already holding topics 0, 1 and 2.
TCodificationTopic* Topic(Catalogue& c, int number) {
    for (osys::Object* o : c.space().extent(c.model().findClass(QStringLiteral("CodificationTopic"))))
        if (static_cast<TCodificationTopic*>(o)->GetTopic() == number)
            return static_cast<TCodificationTopic*>(o);
    return nullptr;
}

// A material "Сталь 20" made as the sortament "Уголок" (code size of its typo-size table 2), one
// instance of it; a material-grade table of code size 2 with the code "12" for the material; a
// template with the grade item (num 1) and a typo-size item without table (num 2), used by the root
// group "A".
class Scene {
public:
    // Must stay the first member: members are initialised in the order of declaration, and the
    // initialisers below call c. It is also destroyed last, after the pointers into it are gone.
    Catalogue c;
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Уголок"));
    TSortamentMaterial* pair = nullptr;
    TSortamentEx* instance = c.make<TSortamentEx>();
    TCodificationAttribute* grade = c.make<TCodificationAttribute>();
    TCodificationTable* gradeTable = c.make<TCodificationTable>();
    TCodificationCode* code12 = nullptr;
    TCodificationTemplate* tmpl = c.make<TCodificationTemplate>();
    TCodificationTemplateItem* gradeItem = c.make<TCodificationTemplateItem>();
    TCodificationTemplateItem* sizeItem = c.make<TCodificationTemplateItem>();
    TCodificationGroup* group = c.make<TCodificationGroup>();

    Scene() {
        // Adding the sortament to the material's list also produces the link object between the
        // two, which the next line fetches as the first and so far sole entry.
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(testsupport::FirstTypoSize(sortament));
        grade->SetCodificationTopic(Topic(c, 0));
        // The attribute has to be set before codeFor runs on this table, since codeFor takes the
        // attribute item from it.
        gradeTable->SetAttribute(grade);
        gradeTable->SetCodeSize(2);
        code12 = codeFor(gradeTable, material, QStringLiteral("12"));
        gradeItem->SetTemplate(tmpl);
        gradeItem->SetNum(1);
        gradeItem->SetCodificationTable(gradeTable);
        sizeItem->SetTemplate(tmpl);
        sizeItem->SetNum(2);
        group->SetCode(QStringLiteral("A"));
        group->SetTemplate(tmpl);
    }

    // The code of a sub-object in a table: its row, then the code of the row's first attribute item.
    TCodificationCode* codeFor(TCodificationTable* table, TPropHavingObject* sub, const QString& text) {
        // Adding the sub-object appends a row to the table, so the row just made is the last one.
        // The same holds below for the code that appears when an attribute item is added to the
        // row.
        table->GetSubObject().Add(sub);
        TSubObjectInTable* row = table->GetSubObjectInTable()[table->GetSubObjectInTable().Count() - 1];
        TCodificationAttribute* attribute = table->GetAttribute();
        // A new attribute already has one item, with an empty value, so index 0 is valid without
        // further setup; ModelOperations checks this.
        row->GetAttributeItem().Add(attribute->GetItems()[0]);
        TCodificationCode* code = row->GetCodificationCode()[row->GetCodificationCode().Count() - 1];
        code->SetCode(text);
        return code;
    }
    // The object takes its template from the group it is put in, so a group without a template
    // gives it an empty code.
    TCodificationObject* coded(TNameAbleObject* native, TCodificationGroup* in) {
        auto* o = c.make<TCodificationObject>();
        o->SetNativeObject(native);
        o->SetCodificationGroup(in);
        return o;
    }
};

} // namespace

TEST(Codification, ComposedCodesTakeChoicesAndPlaceholders) {
    Scene s;
    TCodificationObject* o = s.coded(s.instance, s.group);
    // Nothing is chosen yet, so both items show placeholders: two characters for the grade table's
    // code size and two for the typo-size table of the sortament.
    EXPECT_EQ(str(o->GetCode()), "????");
    ChooseObjectCode(o, s.gradeItem, s.code12);
    EXPECT_EQ(ChooseObjectCode(o, s.gradeItem), s.code12);
    EXPECT_EQ(str(o->GetCode()), "12??");
    EXPECT_EQ(str(o->GetDelimitedCode()), "12.??");
    EXPECT_EQ(str(o->GetFullCode()), "A12??");
    EXPECT_EQ(str(o->GetDelimitedFullCode()), "A.12.??");
    // The typo-size placeholder follows the sortament's table, the grade's its own.
    s.sortament->GetBaseCodificationTable()->SetCodeSize(3);
    EXPECT_EQ(str(o->GetCode()), "12???");
    // The object refers to the chosen code object and not to a copy of its text, so editing the
    // code changes the composed result from 12 to 77 without a new choice.
    s.code12->SetCode(QStringLiteral("77"));
    EXPECT_EQ(str(o->GetDelimitedCode()), "77.???");

    // A material: the typo-size item does not apply, no leading point.
    TCodificationObject* m = s.coded(s.material, s.group);
    // The same code object serves a second coded object; it already reads 77 because of the edit
    // above.
    ChooseObjectCode(m, s.gradeItem, s.code12);
    EXPECT_EQ(str(m->GetCode()), "77");
    EXPECT_EQ(str(m->GetDelimitedCode()), "77");

    // No template: empty codes, state 4, incomplete.
    TCodificationGroup* bare = s.c.make<TCodificationGroup>();
    TCodificationObject* none = s.coded(s.material, bare);
    EXPECT_EQ(str(none->GetCode()), "");
    EXPECT_EQ(GetCodificationState(none), 4);
    EXPECT_TRUE(none->GetInComplete());
    EXPECT_FALSE(none->GetHasNilMandatoryCode());
}

TEST(Codification, TopicSetsAndItemsFollowTheShape) {
    Scene s;
    // Bit n of a set stands for topic n. 0b101 is material (0) and typo-size (2); the profile bit
    // (1) is absent because the sortament has no shape yet. Of these, just the typo-size is
    // mandatory for an instance.
    EXPECT_EQ(s.instance->CodificationTopicSet(), TByteSet(0b101));
    EXPECT_EQ(s.instance->MandatoryCodificationTopicSet(), TByteSet(0b100));
    EXPECT_EQ(s.material->CodificationTopicSet(), TByteSet(0b1));
    // The template's size item has no table, yet it counts as topic 2. The grade item gives topic
    // 0 through its table's attribute.
    EXPECT_EQ(s.group->GetTemplate()->TopicSet(), TByteSet(0b101));

    auto* profileAttr = s.c.make<TCodificationAttribute>();
    profileAttr->SetCodificationTopic(Topic(s.c, 1));
    auto* profileTable = s.c.make<TCodificationTable>();
    profileTable->SetAttribute(profileAttr);
    profileTable->SetCodeSize(1);
    auto* profileItem = s.c.make<TCodificationTemplateItem>();
    profileItem->SetCodificationTable(profileTable);
    profileItem->SetTemplate(s.tmpl);
    profileItem->SetNum(3);
    TCodificationObject* o = s.coded(s.instance, s.group);
    // Without a shape the profile item finds no sub-object and adds nothing to the code, not even
    // a placeholder, so the code stays at four characters.
    EXPECT_FALSE(profileItem->conformsTo(s.instance));
    EXPECT_EQ(profileItem->extractSubObject(s.instance), nullptr);
    EXPECT_EQ(str(o->GetCode()), "????");

    auto* shape = s.c.named<TShape>(QStringLiteral("Равнополочный"));
    // Giving the sortament a shape makes topic 1 apply to the instance, and the existing coded
    // object follows without being rebuilt: 2 + 2 + 1 = 5 placeholders.
    s.sortament->SetShape(shape);
    EXPECT_TRUE(profileItem->conformsTo(s.instance));
    EXPECT_EQ(profileItem->extractSubObject(s.instance), shape);
    EXPECT_EQ(s.gradeItem->extractSubObject(s.instance), s.material);
    EXPECT_EQ(s.sizeItem->extractSubObject(s.instance), s.instance->GetTypoSizeValue());
    EXPECT_EQ(s.gradeItem->extractSubObject(s.material), s.material);
    EXPECT_FALSE(s.sizeItem->conformsTo(s.material));
    EXPECT_EQ(s.instance->CodificationTopicSet(), TByteSet(0b111));
    EXPECT_EQ(str(o->GetCode()), "?????");
    EXPECT_EQ(CheckTemplateForObject(s.instance, s.tmpl), 0);
    // The instance still has topics 0b111 while the template is back to 0b101. The uncovered
    // profile topic turns the result from 0 to 2.
    profileItem->deleteObject();
    EXPECT_EQ(CheckTemplateForObject(s.instance, s.tmpl), 2);
}

TEST(Codification, CompletenessAndState) {
    Scene s;
    TCodificationObject* o = s.coded(s.instance, s.group);
    // The typo-size is the mandatory topic of an instance and has no code yet. That makes the
    // object incomplete, and its group with it.
    EXPECT_TRUE(o->GetHasNilMandatoryCode());
    EXPECT_TRUE(o->GetInComplete());
    EXPECT_TRUE(s.group->GetInComplete());
    EXPECT_EQ(GetCodificationState(o), 3);

    // The typo-size gets a code in its sortament's table; tying it completes the object.
    TTypoSizeValue* size = s.instance->GetTypoSizeValue();
    TCodificationTable* sizeTable = s.sortament->GetBaseCodificationTable();
    auto* sizeAttr = s.c.make<TCodificationAttribute>();
    sizeAttr->SetCodificationTopic(Topic(s.c, 2));
    // The attribute must be in place before codeFor, which reads it from the table. Its topic is
    // 2, so codes of this table count as typo-size codes.
    sizeTable->SetAttribute(sizeAttr);
    s.codeFor(sizeTable, size, QStringLiteral("05"));
    ApplyTypoSizeCodes(s.c.space(), 1, size);
    EXPECT_FALSE(o->GetHasNilMandatoryCode());
    EXPECT_FALSE(o->GetInComplete());
    EXPECT_FALSE(s.group->GetInComplete());
    EXPECT_EQ(GetCodificationState(o), 0);
    EXPECT_EQ(str(o->GetCode()), "??05");

    // A material under a template of typo-size items only: no mandatory topic, so incomplete though
    // no mandatory code is missing.
    auto* sizesOnly = s.c.make<TCodificationTemplate>();
    auto* item = s.c.make<TCodificationTemplateItem>();
    item->SetTemplate(sizesOnly);
    auto* g = s.c.make<TCodificationGroup>();
    g->SetTemplate(sizesOnly);
    TCodificationObject* m = s.coded(s.material, g);
    EXPECT_FALSE(m->GetHasNilMandatoryCode());
    EXPECT_TRUE(m->GetInComplete());
    EXPECT_EQ(GetCodificationState(m), 1);
    // The template offers topic 2 alone, while the material has topic 0 alone, so they share no
    // topic. The result is 1, unlike the 2 given for a template that covers part of the object's
    // topics.
    EXPECT_EQ(CheckTemplateForObject(s.material, sizesOnly), 1);
}

TEST(Codification, ModelOperations) {
    Catalogue c;
    auto* table = c.make<TCodificationTable>();
    const struct {
        int size;
        const char* nil;
    } nils[] = {{3, "???"}, {0, ""}, {-1, ""}};
    for (const auto& n : nils) {
        table->SetCodeSize(n.size);
        EXPECT_EQ(str(table->GetNilCode()), n.nil) << n.size;
    }
    EXPECT_EQ(TCodificationCode::defaultNilChar(), QLatin1Char('?'));

    auto* attribute = c.make<TCodificationAttribute>();
    ASSERT_EQ(attribute->GetItems().Count(), 1);
    EXPECT_EQ(str(attribute->GetItems()[0]->GetItemValue()), "");

    auto* root = c.make<TCodificationGroup>();
    auto* child = c.make<TCodificationGroup>();
    auto* grandChild = c.make<TCodificationGroup>();
    child->SetPartOf(root);
    grandChild->SetPartOf(child);
    // The receiver is the group that would take the argument in. A group accepts neither itself
    // nor one of its ancestors, as either would close a loop in the tree; moving a grandchild up
    // to the root is fine.
    EXPECT_FALSE(root->CanPaste(root));
    EXPECT_FALSE(grandChild->CanPaste(root));
    EXPECT_FALSE(grandChild->CanPaste(child));
    EXPECT_TRUE(root->CanPaste(grandChild));

    // Hidden is the lowest bit of the status, and setting it must leave the others alone: 4 (100)
    // becomes 5 (101) and goes back to 4 when cleared.
    const struct {
        int from;
        bool hidden;
        int to;
    } flags[] = {{4, true, 5}, {5, false, 4}, {0, true, 1}};
    for (const auto& f : flags) {
        root->SetStatus(f.from);
        root->SetHidden(f.hidden);
        EXPECT_EQ(root->GetStatus(), f.to) << f.from;
    }
}

TEST(Codification, GroupByFullCode) {
    Catalogue c;
    const auto group = [&](const char* code, TCodificationGroup* parent) {
        auto* g = c.make<TCodificationGroup>();
        g->SetCode(QString::fromUtf8(code));
        g->SetPartOf(parent);
        return g;
    };
    TCodificationGroup* g01 = group("01", nullptr);
    TCodificationGroup* g02 = group("02", nullptr);
    TCodificationGroup* g0207 = group("07", g02);
    // A second 07, under 01, makes the code of a child ambiguous by itself. The search for 0207
    // has to go through 02 to reach the right one.
    group("07", g01);
    TCodificationGroup* gAb = group("ab", nullptr);
    // Groups without a code on both levels are no segment of any code and hide nothing.
    group("", nullptr);
    group("", g02);
    // The search goes down as far as segments match and returns the last group reached: in 0299 it
    // finds 02, has no child for 99 and stays at 02. A partial segment such as 0 matches nothing,
    // and AB finds ab because case is ignored.
    const struct {
        const char* code;
        TCodificationGroup* found;
    } cases[] = {{"0207", g0207}, {"02", g02},     {"0299", g02}, {"0", nullptr},
                 {"", nullptr},   {"99", nullptr}, {"AB", gAb}};
    for (const auto& k : cases)
        EXPECT_EQ(FindCodificationGroupByFullCode(c.space(), QString::fromUtf8(k.code)), k.found) << k.code;
    EXPECT_EQ(str(g0207->GetFullCode()), "0207");
    EXPECT_EQ(str(g02->GetFullCode()), "02");
}

TEST(Codification, TopicsAreMadeAndNamedAgain) {
    Catalogue c;
    const struct {
        int topic;
        const char* name;
        int needAttribute;
        const char* caption;
    } expected[] = {
        {0, "Материал", 1, "Материал"}, {1, "Профиль", 1, "Профиль"}, {2, "Типоразмер", 0, "Типоразмер"}};
    // Damages each topic in a different way, by a changed name, a changed flag and a deletion, so
    // that the calls below have to repair as well as create.
    Topic(c, 1)->SetName(QStringLiteral("Другое"));
    Topic(c, 2)->SetNeedAttribute(1);
    Topic(c, 0)->deleteObject();
    InitCodificationTopics(c.space());
    // The second call must change nothing. The count of 3 shows that existing topics are found
    // again and not duplicated.
    InitCodificationTopics(c.space());
    EXPECT_EQ(c.space().extent(c.model().findClass(QStringLiteral("CodificationTopic"))).count(), 3);
    for (const auto& e : expected) {
        TCodificationTopic* t = Topic(c, e.topic);
        // Stops here when a topic wasn't made again, since the lines below dereference the
        // pointer.
        ASSERT_TRUE(t) << e.topic;
        EXPECT_EQ(str(t->GetName()), e.name);
        EXPECT_EQ(t->GetNeedAttribute(), e.needAttribute);
        EXPECT_EQ(str(t->GetCaption()), e.caption);
    }
    EXPECT_EQ(str(Topic(c, 2)->GetCodesCaption()), "Коды типоразмеров");
}
