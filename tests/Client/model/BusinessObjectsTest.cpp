// What every business object shares (flags, creation values, identity texts, applicability, hooks)
// and the derived members that the model's classes compute, each against a small catalogue.
#include "Client/base/HookManagers.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/Integrator1C.h"
#include "Client/model/access/AbilityViews.h"
#include "Client/model/access/Admin.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace osys;
using testsupport::Catalogue;

namespace {

// gtest writes failure messages to a std::ostream, which has no operator for QString, so texts are
// turned into UTF-8 std::string first.
std::string str(const QString& s) {
    return s.toStdString();
}

// gtest constructs a new fixture for each TEST_F, so objects made in one test are not in the
// catalogue of the next. Hooks are different: they are registered through free functions that take
// no catalogue, so a test that adds one has to disable it itself.
class BusinessObjects : public ::testing::Test {
protected:
    Catalogue catalogue;
    template <class T> T* make() { return catalogue.make<T>(); }
    // The name is decoded as UTF-8, so the Cyrillic literals match only while this source is
    // stored and compiled as UTF-8.
    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
};

TEST_F(BusinessObjects, TmpFlagOperations) {
    auto* m = make<TMaterial>();
    m->SetTmpOptions(1);
    EXPECT_EQ(m->InvertTmpFlag(3), 0); // one of the bits set: both cleared
    EXPECT_EQ(m->InvertTmpFlag(3), 3); // none set: both set
    // These calls build on the value left by the previous one, so their order matters: 3 without
    // bit 1 is 2, and 2 with bit 8 added is 10. The selected state is then read from that 10.
    EXPECT_EQ(m->TmpFlagOff(1), 2);
    EXPECT_EQ(m->SetTmpFlag(8, true), 10);
    EXPECT_TRUE(m->GetTmpSelected());
    // The mask 24 is 8 + 16, and one matching bit is enough: 8 gives true although 16 is missing,
    // while 4 shares no bit with the mask and gives false.
    const struct {
        qint32 options;
        bool any24;
    } rows[] = {{8, true}, {16, true}, {24, true}, {4, false}, {0, false}};
    for (const auto& r : rows) {
        m->SetTmpOptions(r.options);
        EXPECT_EQ(m->GetTmpFlag(24), r.any24) << r.options;
    }
}

TEST_F(BusinessObjects, ValuesOfNewObjects) {
    // A generated ID is the letter V and 32 upper-case hexadecimal digits, 33 characters in all.
    // The anchors reject a dashed or braced GUID.
    const QRegularExpression guidName(QStringLiteral("^V[0-9A-F]{32}$"));
    auto* material = make<TMaterial>();
    EXPECT_TRUE(guidName.match(material->GetObjectID()).hasMatch()) << str(material->GetObjectID());
    EXPECT_NE(make<TMaterial>()->GetObjectID(), material->GetObjectID());
    EXPECT_EQ(material->GetOptions(), 0);
    // An unset hash is a text of sixteen zeros, not an empty string, so code that tests for "no
    // hash" cannot use isEmpty().
    EXPECT_EQ(material->GetHashA(), "0000000000000000");
    EXPECT_EQ(material->GetHashP(), "0000000000000000");
    EXPECT_EQ(material->GetHashR(), "0000000000000000");
    // Not every class receives an ID on creation: an action proxy starts with an empty one, while
    // a report template gets a generated one like a material.
    EXPECT_TRUE(make<TActionProxy>()->GetObjectID().isEmpty());
    EXPECT_EQ(make<TDescription>()->GetHashA(), "0000000000000000");
    EXPECT_TRUE(guidName.match(make<TReportTemplate>()->GetObjectID()).hasMatch());
}

TEST_F(BusinessObjects, SetCodeTrimsAndComparesExactly) {
    auto* material = make<TMaterial>();
    // The second row differs only in the case of one letter. A comparison that ignores case would
    // take the codes as equal and keep the old spelling, so it guards the exact comparison.
    const struct {
        const char* stored;
        const char* argument;
        const char* result;
    } rows[] = {{"20Х13", "  20Х13 ", "20Х13"}, {"20х13", " 20Х13", "20Х13"}, {"", "12", "12"}};
    for (const auto& r : rows) {
        // The starting value goes in through the generic member setter, so the row's text is
        // stored without passing through SetCode, the method being checked.
        material->setString(TMaterial::M_code, QString::fromUtf8(r.stored));
        material->SetCode(QString::fromUtf8(r.argument));
        EXPECT_EQ(material->GetCode(), QString::fromUtf8(r.result)) << r.argument;
    }
    // Every named class with a code takes it through the one setter, property definitions too.
    auto* instance = make<TSortamentEx>();
    instance->SetCode(QStringLiteral(" 7 "));
    EXPECT_EQ(instance->GetCode(), "7");
    auto* definition = make<TPropDef>();
    definition->SetCode(QStringLiteral(" D1 "));
    EXPECT_EQ(definition->GetCode(), "D1");
    auto* shape = named<TShape>("Круг");
    shape->SetCode(QStringLiteral("9")); // a class without a code: nothing happens
    EXPECT_EQ(shape->GetName(), "Круг");
}

TEST_F(BusinessObjects, DisplayNameByExactType) {
    // MaterialGroup and Material, or GOST_Mat and GOST_TU, must not share a text through a common
    // base. The last two rows expect the class name followed by ".displayName" instead of a
    // translated text.
    const struct {
        const char* cls;
        const char* text;
    } rows[] = {
        {"SortamentEx", "Экземпляр сортамента"},
        {"MaterialGroup", "Группа материалов"},
        {"Material", "Материал"},
        {"GOST_Mat", "Документ на материал"},
        {"GOST_TU", "Документ на ТУ"},
        {"GostTUGroup", "Группа документов на технические условия"},
        {"TypoSizeValue", "Типоразмер"},
        {"PropValue", "Значение свойства"},
        {"Binding1C", "Элемент 1С"},
        {"CoatingGroup", "Группа видов покрытий"},
        {"Description", "Description.displayName"},
        {"Gluing", "Gluing.displayName"},
    };
    for (const auto& r : rows) {
        // The cast is not checked at run time, so a class added to the table must derive from
        // TBusinessClassesRoot.
        auto* o = static_cast<TBusinessClassesRoot*>(catalogue.space().create(QString::fromUtf8(r.cls)));
        EXPECT_EQ(o->GetDisplayName(), QString::fromUtf8(r.text)) << r.cls;
    }
}

TEST_F(BusinessObjects, SearchAndDisplayValues) {
    auto* group = named<TMaterialGroup>("Стали");
    auto* steel = named<TMaterial>("Сталь 20");
    auto* shape = named<TShape>("Круг");
    auto* gost = named<TGOST>("ГОСТ 1050");
    // The proxy is given no name of its own; its search text has to come from the linked document.
    auto* proxy = make<TGOST_Mat>();
    proxy->SetGost(gost);
    auto* def = named<TPropDef>("Покрытие");
    auto* item = make<TPropDefEnumItem>();
    item->SetPropDef(def);
    item->SetItemValue(QStringLiteral("цинк"));
    item->SetCode(QStringLiteral("Ц"));
    auto* couple = make<TCouple>();
    couple->SetLeftMember(steel);
    couple->SetRightMember(shape);
    EXPECT_EQ(group->GetSearchValue(), "Стали");
    EXPECT_EQ(shape->GetSearchValue(), "Круг");
    EXPECT_EQ(proxy->GetSearchValue(), "ГОСТ 1050");
    EXPECT_EQ(gost->GetSearchValue(), "ГОСТ 1050");
    EXPECT_EQ(item->GetSearchValue(), "цинк");
    // The item itself does not change here. Type 4 on its definition makes the text carry the code
    // in brackets, so "цинк" becomes "[Ц] цинк".
    def->SetPropType(4);
    EXPECT_EQ(item->GetSearchValue(), "[Ц] цинк");
    EXPECT_EQ(item->GetDisplayValue(), "[Ц] цинк");
    // The left part is compared with the steel's display value rather than a literal, so this
    // check covers just the joining with " - " and the order of the sides.
    EXPECT_EQ(couple->GetSearchValue(), steel->GetDisplayValue() + " - Круг");
    EXPECT_EQ(make<TUserConfig>()->GetSearchValue(), "UserConfig"); // no row: the class name
    EXPECT_EQ(steel->GetPersistentCode(), steel->GetCode());

    // A material that a category the user may not view holds is shown as unavailable.
    EXPECT_TRUE(steel->GetCategoriesPermited());
    auto* category = named<TAdmCategory>("Закрытые");
    category->GetHavingObject().Add(steel);
    catalogue.save();
    TdmAdmin::Create(); // every right granted: the category is enabled
    EXPECT_TRUE(steel->GetCategoriesPermited());
    EXPECT_EQ(shape->GetDisplayValue(), "Круг");
}

TEST_F(BusinessObjects, DerivedObjectIDs) {
    auto* a = make<TMaterial>();
    auto* b = make<TMaterial>();
    auto* left = make<TCouple>();
    left->SetLeftMember(a);
    left->SetRightMember(b);
    auto* right = make<TCouple>();
    right->SetLeftMember(b);
    right->SetRightMember(a);
    // A couple's identity ignores which side a member is on. The smaller ID is put first, so
    // members A and B give "AB" both for A-B and for B-A, and a swapped pair counts as the same
    // couple.
    EXPECT_EQ(left->DerivedObjectID(), right->DerivedObjectID());
    EXPECT_EQ(left->DerivedObjectID(),
              std::min(a->GetObjectID(), b->GetObjectID()) + std::max(a->GetObjectID(), b->GetObjectID()));

    auto* def = make<TPropDef>();
    auto* value = make<TPropValue>();
    value->SetPropHavingObject(a);
    value->SetPropDef(def);
    // Owner first, then definition. Setting a context below extends the same text with "0" and the
    // context's ID, so values of one property in different contexts stay distinct.
    EXPECT_EQ(value->DerivedObjectID(), a->GetObjectID() + def->GetObjectID());
    auto* context = make<TContext>();
    value->SetContext(context);
    EXPECT_EQ(value->DerivedObjectID(), a->GetObjectID() + def->GetObjectID() + "0" + context->GetObjectID());

    auto* gost = named<TGOST>("гост 8509");
    // The name is upper-cased, so documents that differ only in letter case get the same identity.
    EXPECT_EQ(gost->DerivedObjectID(), "ГОСТ 8509");
    // A class without an identity rule of its own answers with its plain object ID, which for a
    // new description is empty.
    EXPECT_EQ(a->DerivedObjectID(), a->GetObjectID());
    EXPECT_TRUE(make<TDescription>()->DerivedObjectID().isEmpty());

    // Empty links give empty parts, never a crash.
    EXPECT_EQ(make<TPropValue>()->DerivedObjectID(), "");
    auto* half = make<TCouple>();
    half->SetRightMember(b);
    // The missing left side contributes an empty text, so what remains is the ID of the one member
    // that is set.
    EXPECT_EQ(half->DerivedObjectID(), b->GetObjectID());
    EXPECT_EQ(make<TFieldDef>()->DerivedObjectID(), "3"); // a new field is a text field
    EXPECT_EQ(make<TCoatingEx>()->DerivedObjectID(), "");
}

TEST_F(BusinessObjects, AbilitedByClass) {
    auto* instance = make<TSortamentEx>();
    // For a sortament instance the answer follows the options: 0 and 1 leave it usable, 2 switches
    // it off.
    const struct {
        qint32 options;
        bool abilited;
    } statuses[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& s : statuses) {
        instance->SetOptions(s.options);
        EXPECT_EQ(instance->GetAbilited(), s.abilited) << s.options;
    }
    EXPECT_FALSE(make<TContext>()->GetAbilited());
    EXPECT_TRUE(make<TPropDef>()->GetAbilited());
    EXPECT_TRUE(make<TCoatingGroup>()->GetAbilited());
    EXPECT_FALSE(make<TDesignationPattern>()->GetAbilited());
    auto* material = make<TMaterial>();
    EXPECT_FALSE(material->GetAbilited()); // no view rows, ability 0
    material->SetAbility(1);
    EXPECT_TRUE(material->GetAbilited());
    // The material still has ability 1 from above, so the couple starts out usable. Nothing is set
    // on the couple between the two checks: it must read its member again and turn false once the
    // material's ability drops to 0.
    auto* couple = make<TCouple>();
    couple->SetLeftMember(make<TShape>());
    couple->SetRightMember(material);
    EXPECT_TRUE(couple->GetAbilited());
    material->SetAbility(0);
    EXPECT_FALSE(couple->GetAbilited());
}

TEST(AbilityViews, OnlyTheFixedViewsAreRead) {
    Catalogue catalogue;
    const ClassInfo* cls = catalogue.model().findClass("Material");
    // The whole name has to match a fixed view name. The first entry begins with a known name, yet
    // its two extra characters are enough for an exception, and an empty name throws as well.
    for (const char* name :
         {"ABILITED_MATERIAL x", "BOLD_OBJECT", "ABILITED_MATERIAL;DROP TABLE MATERIAL", ""})
        EXPECT_THROW(LoadIdListFromView(catalogue.space(), cls, QString::fromUtf8(name)),
                     std::invalid_argument)
            << name;
    // A permitted view without rows is not an error: the caller gets an empty list, unlike the
    // exception for an unknown name.
    EXPECT_EQ(LoadIdListFromView(catalogue.space(), cls, QStringLiteral("COUPLE_MATERIAL")).count(), 0);
    // This space is built from the model and the code classes alone, without the catalogue
    // fixture. A permitted view name must still give an empty list here rather than throw.
    ObjectSpace bare(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    EXPECT_EQ(LoadIdListFromView(bare, cls, QStringLiteral("ABILITED_MATERIAL")).count(), 0);
}

namespace {
// Stores class names in the order of the calls, so the order of deletion can be checked as well as
// the fact of it.
struct SeenDelete : TPrepareDeleteHook {
    QStringList seen;
    void Execute(Object* object) override { seen << object->classInfo()->name; }
};
} // namespace

TEST_F(BusinessObjects, DeletionRunsTheHooksAndTakesTheDescription) {
    auto* hook = PrepareDeleteHooks().AddHook<SeenDelete>();
    // Both classes must be in the filter, because the expected list holds the material and its
    // description.
    hook->ClassFilter() << QStringLiteral("Material") << QStringLiteral("Description");
    auto* material = make<TMaterial>();
    auto* description = make<TDescription>();
    material->SetDescription(description);
    material->deleteObject();
    // The hook list does not belong to the catalogue, so an enabled hook would go on recording
    // deletions in later tests. Disabling keeps the object itself, which is why its list can still
    // be read below.
    hook->SetEnabled(false);
    EXPECT_TRUE(description->isDeleted());
    // Only the material was deleted explicitly. Its hook runs first and the description follows as
    // a consequence.
    EXPECT_EQ(hook->seen, QStringList({"Material", "Description"}));
}

TEST_F(BusinessObjects, CodeDerivedMembers) {
    auto* table = make<TCodificationTable>();
    EXPECT_EQ(table->GetNilCode(), "");
    table->SetCodeSize(3);
    EXPECT_EQ(table->GetNilCode(), "???");

    auto* element = make<TClassificationNode>();
    element->SetExtKey(QStringLiteral("R01123"));
    // The ID is built from the external key instead of a generated GUID: of "R01123" the part
    // "123" is kept behind "EK_".
    EXPECT_EQ(element->GetObjectID(), "EK_123");

    auto* set = make<TPropDef>();
    set->SetPropType(4);
    // A set without items still shows its brackets, which keeps it apart from a definition of
    // another type, whose text is empty.
    EXPECT_EQ(set->GetAsEnumSet(), "[]");
    for (const char* code : {"a", "b", "c"}) {
        auto* item = make<TPropDefEnumItem>();
        item->SetCode(QString::fromUtf8(code));
        // Setting the definition on the item is what puts it into the definition's item list;
        // nothing is added to that list directly.
        item->SetPropDef(set);
    }
    EXPECT_EQ(set->GetAsEnumSet(), "[a,b,c]");
    // Index 1 is the second item linked. Changing its code must show in the set's text without any
    // refresh call on the definition, so a kept text has to be renewed when an item changes.
    set->GetItems()[1]->SetCode(QStringLiteral("x"));
    EXPECT_EQ(set->GetAsEnumSet(), "[a,x,c]");
    set->SetPropType(0); // the type alone changes the text
    EXPECT_EQ(set->GetAsEnumSet(), "");

    // An id of -1 means that the row's number is not checked by itself; such rows are covered by
    // the set comparison after the loop.
    const struct {
        const char* objectID;
        qint32 id;
    } domains[] = {{"VAD24CFB1E78148D89A882554CD403D27", 1},
                   {"V5BC78DC2703949E7A672CD1E9E908A2A", -1},
                   {"V31CB3203BEE142E3895FF5A5B5A50396", -1},
                   {"V6B14AAD8DAD942A4BFF80B06E878CDD7", -1},
                   {"V00000000000000000000000000000000", 0}};
    std::set<qint32> ids;
    for (const auto& d : domains) {
        auto* domain = make<TPropDefDomain>();
        domain->SetObjectID(QString::fromUtf8(d.objectID));
        if (d.id >= 0)
            EXPECT_EQ(domain->GetId(), d.id) << d.objectID;
        ids.insert(domain->GetId());
    }
    // The std::set drops duplicates, so two domains sharing a number would leave fewer than five
    // entries and fail. The numbers must be distinct and fill 0 to 4.
    EXPECT_EQ(ids, (std::set<qint32>{0, 1, 2, 3, 4}));

    // The types are derived from the proxies that point at the document: a material proxy adds one
    // text, a TU proxy the next, joined by a comma without a space.
    auto* gost = named<TGOST>("ГОСТ");
    make<TGOST_Mat>()->SetGost(gost);
    EXPECT_EQ(gost->GetTypes(), "материал");
    make<TGOST_TU>()->SetGost(gost);
    EXPECT_EQ(gost->GetTypes(), "материал,технические условия");

    auto* tool = make<TExternalTool>();
    // A working directory replaces the folder of the executable: only "calc.exe" is taken from
    // "D:\Bin\calc.exe". A separator is added when the directory lacks one, in the directory's own
    // style, so "/opt/tools" gets a slash. With no directory the executable's path stays whole.
    const struct {
        const char* workDir;
        const char* executable;
        const char* full;
    } tools[] = {{"C:\\Tools", "D:\\Bin\\calc.exe", "C:\\Tools\\calc.exe"},
                 {"C:\\Tools\\", "calc.exe", "C:\\Tools\\calc.exe"},
                 {"/opt/tools", "/usr/bin/calc", "/opt/tools/calc"},
                 {"", "D:\\Bin\\calc.exe", "D:\\Bin\\calc.exe"}};
    for (const auto& t : tools) {
        tool->SetWorkDir(QString::fromUtf8(t.workDir));
        tool->SetExecutable(QString::fromUtf8(t.executable));
        EXPECT_EQ(tool->GetFullFileName(), QString::fromUtf8(t.full)) << t.workDir;
    }

    // The area flag is stored inverted in the options: 0 reads as true, 5 as false. Setting true
    // resets 5 to 0 rather than clearing one bit to leave 4, and setting false then gives 1.
    auto* gluing = make<TGluing>();
    EXPECT_TRUE(gluing->GetAbilityArea());
    gluing->SetOptions(5);
    EXPECT_FALSE(gluing->GetAbilityArea());
    gluing->SetAbilityArea(true);
    EXPECT_EQ(gluing->GetOptions(), 0);
    gluing->SetAbilityArea(false);
    EXPECT_EQ(gluing->GetOptions(), 1);

    // With neither element nor coating set, the search ends as "none found" instead of failing on
    // the empty links.
    EXPECT_EQ(make<TTmpCoatingEx>()->GetCheckState(), 1);
    auto* named1 = make<TCodificationTopic>();
    EXPECT_TRUE(named1->GetObjectID().startsWith('V'));
    // Reading the ID twice must give the same text; a getter that generated a new ID on each call
    // would fail here.
    EXPECT_EQ(named1->GetObjectID(), named1->GetObjectID());
    EXPECT_EQ(make<TCodificationCode>()->GetEmptyAttributeItem(), "");
}

TEST(TdmAdminRights, GrantsEverythingAndMapsClasses) {
    TdmAdmin& admin = TdmAdmin::Create();
    EXPECT_EQ(TdmAdmin::Instance(), &admin);
    EXPECT_TRUE(admin.Login());
    // The rights include -1 and 99999 to show that granting does not depend on the number being a
    // known right.
    const struct {
        int right;
        int kind;
    } asks[] = {{-1, 3}, {99999, 1}, {391, 4}, {430, 5}};
    for (const auto& a : asks)
        EXPECT_TRUE(admin.HasRight(a.right, a.kind)) << a.right;
    Catalogue catalogue;
    const Model& model = catalogue.model();
    // The two lookups are independent, and -1 means no entry: CodificationObject has a right but
    // no properties row, Gluing the reverse, and Description neither.
    const struct {
        const char* cls;
        int right;
        int propertiesRow;
    } rows[] = {{"SortamentEx", 170, 25}, {"CodificationObject", 170, -1},
                {"GOST_TU", 50, 6},       {"ClassificationLeaf", 210, -1},
                {"Gluing", -1, 41},       {"Couple", -1, 42},
                {"MaterialGroup", 15, 3}, {"Description", -1, -1}};
    for (const auto& r : rows) {
        EXPECT_EQ(GetRightsElementID(model.findClass(r.cls)), r.right) << r.cls;
        EXPECT_EQ(GetPropertiesRightsElementIDByClass(model.findClass(r.cls)), r.propertiesRow) << r.cls;
    }
    // A null class is answered with -1, the same as a class without an entry, so callers need no
    // check of their own.
    EXPECT_EQ(GetRightsElementID(nullptr), -1);
    EXPECT_EQ(GetObjectRightsElementID(catalogue.make<TMaterial>()), 20);
}

TEST_F(BusinessObjects, ConnectionStringOf1CBases) {
    auto* library = make<TLibrary1C>();
    // The file variant uses the folder and ignores server and ref: the third row fills in both,
    // and neither appears. An empty field is left out together with its key. Inside a value a
    // quote is doubled, so p;w"d is written as pwd="p;w""d"; while its semicolon stays as it is.
    const struct {
        bool fileVariant;
        const char *folder, *server, *ref, *user, *password, *text;
    } rows[] = {
        {false, "", "S1", "Main", "user1", "", "srvr=\"S1\";ref=\"Main\";usr=\"user1\";"},
        {false, "", "", "", "", "", ""},
        {true, "D:\\Bases\\Main", "S1", "Main", "", "secret", "file=\"D:\\Bases\\Main\";pwd=\"secret\";"},
        {true, "D:\\Bases\\Main", "", "", "user1", "", "file=\"D:\\Bases\\Main\";usr=\"user1\";"},
        // A quote or a semicolon inside a value stays inside its quotes.
        {false, "", "S1", "", "a\";pwd=\"x", "p;w\"d",
         "srvr=\"S1\";usr=\"a\"\";pwd=\"\"x\";pwd=\"p;w\"\"d\";"},
    };
    // One library object serves all rows, so each pass sets all six fields; a skipped one would
    // carry over from the row before.
    for (const auto& r : rows) {
        library->SetFileVariant(r.fileVariant);
        library->SetFolderName(QString::fromUtf8(r.folder));
        library->SetServerName(QString::fromUtf8(r.server));
        library->SetRef(QString::fromUtf8(r.ref));
        library->SetUserName(QString::fromUtf8(r.user));
        library->SetPassword(QString::fromUtf8(r.password));
        EXPECT_EQ(library->GetConnectionString(), QString::fromUtf8(r.text)) << r.text;
        // The member and the free function must give the same text, so a change to one has to hold
        // for the other.
        EXPECT_EQ(BuildConnectionString1C(library), library->GetConnectionString());
    }
    QString built;
    // A null value adds nothing at all, not even an empty usr="" pair.
    AddConnectionParam1C(QStringLiteral("usr"), QString(), built);
    EXPECT_TRUE(built.isEmpty());
}

TEST_F(BusinessObjects, OneLibraryChecked) {
    auto* a = make<TLibrary1C>();
    auto* b = make<TLibrary1C>();
    // Both libraries must be in the user configuration's list for the exclusive check to mean
    // anything, so a wrong count ends the test here.
    ASSERT_EQ(catalogue.userConfig()->GetLibrary1C().Count(), 2);
    EXPECT_FALSE(a->GetChecked());
    b->SetChecked(true);
    EXPECT_TRUE(b->GetChecked());
    // Checking one library unchecks the other. Unchecking it afterwards does not hand the mark
    // back to b, so a state with no checked library is valid.
    a->SetChecked(true);
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    a->SetChecked(false);
    EXPECT_FALSE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());

    auto* report = make<TReport1C>();
    // The name starts after the last separator, and a drive colon counts as one: "D:Sales.erf"
    // gives "Sales.erf". A path without separators is returned whole.
    const struct {
        const char *path, *file;
    } paths[] = {
        {"C:\\Reports\\Sales.erf", "Sales.erf"}, {"D:Sales.erf", "Sales.erf"}, {"Sales.erf", "Sales.erf"}};
    for (const auto& p : paths) {
        report->SetPath(QString::fromUtf8(p.path));
        EXPECT_EQ(report->GetFileName(), QString::fromUtf8(p.file)) << p.path;
    }
}

TEST_F(BusinessObjects, DisplayOfExternalProperties) {
    auto* def = make<TExternalPropDef>();
    auto* prop = make<TExternalProp>();
    prop->SetExternalPropDef(def);
    // The definition's type picks the source of the text. Type 3 reads the value as yes or no,
    // type 0 shows the number and ignores the "x" in the value, type 2 shows the value itself, and
    // type 1 is empty until an enum value is linked. Numbers use a decimal comma, so 2.5 becomes
    // "2,5", and 1e20 switches to exponent form.
    const struct {
        qint32 propType;
        const char* value;
        double number;
        const char* display;
    } rows[] = {{3, "1", 0, "Да"},      {3, "да", 0, "Да"},       {3, "0", 0, "Нет"}, {0, "x", 2.5, "2,5"},
                {0, "", 1e20, "1E+20"}, {2, "текст", 0, "текст"}, {1, "x", 0, ""}};
    for (const auto& r : rows) {
        def->SetPropType(r.propType);
        prop->SetValue(QString::fromUtf8(r.value));
        prop->SetNumberOriginal(r.number);
        EXPECT_EQ(prop->GetPropType(), r.propType);
        EXPECT_EQ(prop->GetDisplay(), QString::fromUtf8(r.display)) << r.propType << " " << r.value;
    }
    // This relies on the last row having left the definition at type 1. The linked enum item now
    // supplies the text, and the "x" still stored as the value is ignored.
    auto* item = make<TExternalEnum>();
    item->SetValue(QStringLiteral("красный"));
    prop->SetEnumValue(item);
    EXPECT_EQ(prop->GetDisplay(), "красный");
}

namespace {
struct SeenUpdate : TPrepareUpdateHook {
    int count = 0;
    void Execute(Object*) override { ++count; }
};
struct SeenChange : TReceiveEventFromOwnerHook {
    QStringList members;
    void Execute(Object*, const MemberInfo* member, EventKind event) override {
        // Other event kinds are skipped, so a member is listed only once its change is complete.
        if (event == EventKind::Completed)
            members << member->name;
    }
};
} // namespace

TEST_F(BusinessObjects, SavingAndChangesRunTheHooks) {
    // Both hooks are added before the shape is made, so that its changes and its save happen while
    // they are listening. The filters keep objects of other classes out of the count.
    auto* update = PrepareUpdateHooks().AddHook<SeenUpdate>();
    update->ClassFilter() << QStringLiteral("Shape");
    auto* change = ReceiveEventFromOwnerHooks().AddHook<SeenChange>();
    change->ClassFilter() << QStringLiteral("Shape");
    auto* shape = make<TShape>();
    shape->SetName(QStringLiteral("Круг"));
    catalogue.save();
    update->SetEnabled(false);
    change->SetEnabled(false);
    // Creating the shape and naming it are two steps but lead to one save, so the update hook must
    // run once and not per change.
    EXPECT_EQ(update->count, 1);
    // The list is only searched for the name, as creation may report further members too.
    EXPECT_TRUE(change->members.contains("name")) << str(change->members.join(','));
}

TEST_F(BusinessObjects, MoreIdentityTexts) {
    auto* sortament = make<TSortament>();
    auto* material = make<TMaterial>();
    // Adding the sortament to the material's collection creates the link object, which is then
    // picked up from the material's list of links.
    material->GetSortament().Add(sortament);
    TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
    // Unlike a couple, this pair has a fixed order, sortament before material, whichever ID is
    // smaller.
    EXPECT_EQ(pair->DerivedObjectID(), sortament->GetObjectID() + material->GetObjectID());
    auto* size = make<TTypoSizeValue>();
    size->SetSortament(sortament);
    size->setString(TTypoSizeValue::M_itemValue, QStringLiteral("ф10"));
    // The item value is upper-cased in the identity, "ф10" to "Ф10"; the enum item below follows
    // the same rule behind its definition's ID.
    EXPECT_EQ(size->DerivedObjectID(), sortament->GetObjectID() + "Ф10");
    auto* def = make<TPropDef>();
    auto* item = make<TPropDefEnumItem>();
    item->SetPropDef(def);
    item->SetItemValue(QStringLiteral("цинк"));
    EXPECT_EQ(item->DerivedObjectID(), def->GetObjectID() + "ЦИНК");
    auto* gluing = make<TGluing>();
    auto* other = make<TMaterial>();
    gluing->SetLeftMember(other);
    gluing->SetRightMember(material);
    gluing->SetMaterial(material);
    // The two members are ordered as in a couple and the gluing material's ID is appended. The
    // same material is also the right member here, so its ID occurs twice.
    EXPECT_EQ(gluing->DerivedObjectID(), std::min(material->GetObjectID(), other->GetObjectID()) +
                                             std::max(material->GetObjectID(), other->GetObjectID()) +
                                             material->GetObjectID());
    auto* pattern = make<TDesignationPattern>();
    pattern->SetOwner(sortament);
    auto* field = make<TFieldDef>();
    field->SetDesignationPattern(pattern);
    field->SetFieldType(0);
    field->SetExpression(QStringLiteral("name"));
    // A pattern takes over its owner's ID. A field puts that first, then its type digit, then the
    // part that its type calls for.
    EXPECT_EQ(pattern->DerivedObjectID(), sortament->GetObjectID());
    EXPECT_EQ(field->DerivedObjectID(), sortament->GetObjectID() + "0name");
    // The expression "name" is still set after the switch to type 1 but must vanish from the
    // identity, which now ends with the definition's ID.
    field->SetFieldType(1);
    field->SetPropDef(def);
    EXPECT_EQ(field->DerivedObjectID(), sortament->GetObjectID() + "1" + def->GetObjectID());

    const struct {
        const char* cls;
        bool inform;
    } rows[] = {{"Material", true},     {"ActionProxy", true}, {"PropValue", true},
                {"CoatingEx", true},    {"Binding1C", true},   {"CompositePart", true},
                {"Description", false}, {"UserConfig", false}, {"SortamentMaterial", false}};
    for (const auto& r : rows)
        EXPECT_EQ(static_cast<TBusinessClassesRoot*>(catalogue.space().create(QString::fromUtf8(r.cls)))
                      ->CanRunInform(),
                  r.inform)
            << r.cls;
}

// The coating state of an element: none found (1), found on a group above (2), its own (0).
TEST_F(BusinessObjects, CoatingCheckState) {
    auto* group = make<TMaterialGroup>();
    auto* material = make<TMaterial>();
    // This link makes the group an ancestor of the material; without it the group's coating could
    // not be found from the material.
    material->SetPartOf(group);
    auto* coating = make<TCoating>();
    auto* item = make<TPropDefEnumItem>();
    // Stores a coating for the given element with the same coating and enum item that the state
    // object asks for, so the records differ only in the element they belong to.
    const auto coatingOf = [&](TAbsTreeElement* element) {
        auto* c = make<TCoatingEx>();
        c->SetLeftMember(element);
        c->SetRightMember(coating);
        c->SetEnumItem(item);
    };
    auto* state = make<TTmpCoatingEx>();
    state->SetLeftMember(material);
    state->SetCoating(coating);
    state->SetEnumItem(item);
    EXPECT_EQ(state->GetCheckState(), 1);
    // The state is worked out again at each read. The group's record alone gives 2; once the
    // material has its own, the answer is 0 although the group's record still exists, so the
    // nearest one wins.
    coatingOf(group);
    EXPECT_EQ(state->GetCheckState(), 2);
    coatingOf(material);
    EXPECT_EQ(state->GetCheckState(), 0);
}

} // namespace
