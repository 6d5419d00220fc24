// The derivations of the catalogue model written as OCL from their prose rules, evaluated on small
// object graphs: visibility, inheritance of property values, related objects, codification captions.
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace osys;
using testsupport::Catalogue;

namespace {

// Builds a handful of linked objects in an in-test catalogue, then compares derived getters with
// values written out by hand. GoogleTest constructs the fixture anew for each test, so links,
// locks and checked categories set in one test do not reach the next. The helpers create objects
// through the catalogue and tie a property value to its definition and owner. Many tests change a
// link and read the same getter again, so the derivation has to follow the change. Where order is
// part of the rule, the result is compared as a whole sequence.
class ProseDerivations : public ::testing::Test {
protected:
    Catalogue catalogue;
    template <class T> T* make() { return catalogue.make<T>(); }
    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    // The value carries no content: the tests using it compare which value objects are inherited
    // and in what order, so identity is enough.
    TPropValue* value(TPropHavingObject* owner, const char* defName) {
        auto* v = make<TPropValue>();
        v->SetPropDef(named<TPropDef>(defName));
        v->SetPropHavingObject(owner);
        return v;
    }
};

// Copies a typed list into plain base pointers so lists of different element types compare with
// one expected vector. Order and duplicates are kept, so a wrong sequence or a repeated object
// fails the comparison.
template <class L> std::vector<const Object*> objects(const L& list) {
    std::vector<const Object*> out;
    for (auto* o : list)
        out.push_back(o);
    return out;
}

TEST_F(ProseDerivations, VisibilityFollowsAbilityCheck) {
    auto* material = make<TMaterial>();
    TUserConfig* config = catalogue.userConfig();
    config->SetAbilityChecked(false);
    EXPECT_TRUE(material->GetVisible());
    EXPECT_TRUE(material->GetVisibleAbilited());
    EXPECT_TRUE(material->GetCategoriesVisible()); // the category filter is off
    // The same material changes from visible to hidden although nothing on it was touched; its
    // ability is still unset, and that counts only while the check is on.
    config->SetAbilityChecked(true);
    EXPECT_FALSE(material->GetVisible()); // not applicable
    EXPECT_FALSE(material->GetVisibleAbilited());
    material->SetAbility(1);
    EXPECT_TRUE(material->GetVisible());
    EXPECT_FALSE(make<TPropHavingProxy>()->GetCanBinding1C()); // no checked 1C library
}

TEST_F(ProseDerivations, CategoryManagedAndReallyName) {
    auto* group = make<TMaterialGroup>();
    EXPECT_FALSE(group->GetCategoryManaged());
    // The group itself is not edited: pointing a material at it is enough to turn its answer to
    // true.
    make<TMaterial>()->SetPartOf(group);
    EXPECT_TRUE(group->GetCategoryManaged());
    // A new instance is managed with no links at all, while a new shape is not, so the class
    // matters as well as the content.
    EXPECT_TRUE(make<TSortamentEx>()->GetCategoryManaged());
    EXPECT_FALSE(make<TShape>()->GetCategoryManaged());
    auto* proxy = make<TGOST_Mat>();
    proxy->SetName(QStringLiteral("свое"));
    proxy->SetGost(named<TGOST>("ГОСТ 380"));
    // The name of the linked document wins over the proxy's own name; the shape below has no such
    // link and answers with its own.
    EXPECT_EQ(proxy->GetReallyName(), "ГОСТ 380");
    EXPECT_EQ(named<TShape>("Круг")->GetReallyName(), "Круг");
}

TEST_F(ProseDerivations, InheritedPropertyValuesInOrder) {
    auto* top = named<TMaterialGroup>("Металлы");
    auto* group = named<TMaterialGroup>("Стали");
    group->SetPartOf(top);
    auto* material = named<TMaterial>("Сталь 20");
    material->SetPartOf(group);
    TPropValue* fromTop = value(top, "Плотность");
    TPropValue* fromGroup = value(group, "Твердость");
    // By name this definition falls between the other two (Плотность, Предел, Твердость), so
    // finding its value last shows that the full list is ordered by owner and not by name.
    TPropValue* own = value(material, "Предел");
    // The nearer owner stands later, the object's own values last.
    EXPECT_EQ(objects(material->GetInhPropValue()), (std::vector<const Object*>{fromTop, fromGroup, own}));
    EXPECT_EQ(objects(material->GetOnlyInhPropValue()), (std::vector<const Object*>{fromTop, fromGroup}))
        << "ordered by the definition's name";
    // The value owners stop at the direct group, although the values themselves also come from the
    // group above; GetOwners climbs the whole chain, nearest first.
    EXPECT_EQ(objects(material->GetInhPropValueOwners()), (std::vector<const Object*>{group}));
    EXPECT_EQ(objects(material->GetOwners()), (std::vector<const Object*>{group, top}));

    // A sortament-material pair inherits from both sides; a value reached twice keeps its first place.
    auto* sortament = named<TSortament>("Круг");
    // With no group above it, the sortament can bring only its own value and itself as owner into
    // the pair's lists below.
    sortament->SetPartOf(nullptr);
    // Adding to the association creates the link object between the two sides; the next line
    // fetches it as the material's first pair.
    material->GetSortament().Add(sortament);
    TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
    TPropValue* ofSortament = value(sortament, "Диаметр");
    EXPECT_EQ(objects(pair->GetInhPropValue()),
              (std::vector<const Object*>{fromTop, fromGroup, own, ofSortament}));
    // Each side contributes itself followed by its direct group: material and group, then the
    // sortament, which has none. The top group is left out, as it was for the material alone.
    EXPECT_EQ(objects(pair->GetInhPropValueOwners()),
              (std::vector<const Object*>{material, group, sortament}));
    // Inheritors go down the tree through the levels, nearest first. The pair is not listed,
    // though it takes values from these groups through the material.
    EXPECT_EQ(objects(top->GetInheritors()), (std::vector<const Object*>{group, material}));
    EXPECT_EQ(objects(group->GetInheritors()), (std::vector<const Object*>{material}));
}

TEST_F(ProseDerivations, PartnersAndAccessObjects) {
    auto* group = named<TMaterialGroup>("Стали");
    auto* material = named<TMaterial>("Сталь 20");
    material->SetPartOf(group);
    auto* gost = named<TGOST>("ГОСТ 1050");
    auto* proxy = make<TGOST_Mat>();
    proxy->SetGost(gost);
    proxy->SetPartOf(named<TGostMatGroup>("Стандарты"));
    material->SetGost_Mat(proxy);
    // The object itself comes first and its document second. The relation is one-way: the proxy's
    // own list below does not name the material.
    EXPECT_EQ(objects(material->GetPartners()), (std::vector<const Object*>{material, proxy}));
    EXPECT_EQ(objects(proxy->GetPartners()), (std::vector<const Object*>{proxy}));
    EXPECT_TRUE(make<TPropValue>() && objects(make<TSortamentMaterial>()->GetPartners()).empty());

    const auto access = objects(material->GetNativeAccessObjects());
    // The list holds the material's group, its document and the document's group, but neither the
    // material itself nor the standard behind the proxy.
    EXPECT_EQ(access, (std::vector<const Object*>{group, proxy, proxy->GetPartOf()}));

    // Each object once, whichever rules reach it.
    const auto dependent = objects(material->GetRdDependentObjects());
    EXPECT_EQ(dependent, (std::vector<const Object*>{group, proxy, proxy->GetPartOf()}));
}

TEST_F(ProseDerivations, LinksThatMatterForDeletion) {
    auto* processing = make<TProcessing>();
    EXPECT_FALSE(processing->GetHasLinks());
    auto* sortament = make<TSortament>();
    sortament->SetProcessing(processing);
    // Being referred to is what counts: the sortament points at the processing, and the processing
    // becomes linked.
    EXPECT_TRUE(processing->GetHasLinks());
    EXPECT_TRUE(processing->GetIsFatObject());

    auto* material = make<TMaterial>();
    EXPECT_FALSE(material->GetHasLinks());
    // The sortament already refers to a processing, yet is not fat: its own outgoing reference
    // does not count.
    EXPECT_FALSE(sortament->GetIsFatObject());
    material->GetSortament().Add(sortament);
    auto* instance = make<TSortamentEx>();
    // The instance hangs on the pair and not on the material or sortament, so both ends have to be
    // reached through the link object.
    instance->SetSortamentMaterial(material->GetSortamentMaterial()[0]);
    EXPECT_TRUE(material->GetHasLinks());
    EXPECT_TRUE(sortament->GetIsFatObject());
    EXPECT_TRUE(sortament->GetHasLinks());

    auto* def = make<TPropDef>();
    EXPECT_FALSE(def->GetIsFatObject());
    def->GetSortament().Add(sortament);
    EXPECT_TRUE(def->GetIsFatObject());
    EXPECT_FALSE(make<TCodificationGroup>()->GetHasCodificationLinks());
    // The material has links by now, as checked above, so codification links are counted
    // separately from the general ones.
    EXPECT_FALSE(material->GetHasCodificationLinks());
}

TEST_F(ProseDerivations, CodificationCaptions) {
    // The full name takes the caption as a prefix for topics 0 and 1 only. Topic 2 has a caption
    // but still gives the bare attribute name, and the unknown topic 7 gives empty captions and
    // the bare name.
    const struct {
        qint32 topic;
        const char* caption;
        const char* codesCaption;
        const char* fullName;
        const char* derivedCodeCaption;
    } rows[] = {{0, "Материал", "Коды марок материалов", "Материал.Марка", "Код материала"},
                {1, "Профиль", "Коды профилей", "Профиль.Марка", "Код профиля"},
                {2, "Типоразмер", "Коды типоразмеров", "Марка", "Код типоразмера"},
                {7, "", "", "Марка", ""}};
    for (const auto& r : rows) {
        auto* topic = make<TCodificationTopic>();
        topic->SetTopic(r.topic);
        EXPECT_EQ(topic->GetCaption(), QString::fromUtf8(r.caption)) << r.topic;
        EXPECT_EQ(topic->GetCodesCaption(), QString::fromUtf8(r.codesCaption)) << r.topic;
        auto* attribute = named<TCodificationAttribute>("Марка");
        attribute->SetCodificationTopic(topic);
        EXPECT_EQ(attribute->GetFullName(), QString::fromUtf8(r.fullName)) << r.topic;
        auto* table = make<TCodificationTable>();
        table->SetAttribute(attribute);
        // The item knows its topic only through the chain of table, attribute and topic. For topic
        // 1 it therefore reads "Профиль.Марка", the attribute's full name.
        auto* item = make<TCodificationTemplateItem>();
        item->SetCodificationTable(table);
        EXPECT_EQ(item->GetTopic(), r.topic);
        EXPECT_EQ(item->GetDerivedCaption(), QString::fromUtf8(r.fullName));
        EXPECT_EQ(item->GetDerivedCodeCaption(), QString::fromUtf8(r.derivedCodeCaption));
    }
    // Without a table the chain is broken and the item falls back to topic 2 and its caption, not
    // to topic 0.
    auto* loose = make<TCodificationTemplateItem>();
    EXPECT_EQ(loose->GetTopic(), 2);
    EXPECT_EQ(loose->GetDerivedCaption(), "Типоразмер");

    auto* root = named<TCodificationGroup>("Металлы");
    auto* child = named<TCodificationGroup>("Стали");
    child->SetPartOf(root);
    auto* leaf = named<TCodificationGroup>("Качественные");
    leaf->SetPartOf(child);
    // The path runs from the root down, joined by single backslashes; the level counts the groups
    // above, so the root has 0 and the third group 2.
    EXPECT_EQ(leaf->GetFullName(), "Металлы\\Стали\\Качественные");
    EXPECT_EQ(root->GetLevel(), 0);
    EXPECT_EQ(leaf->GetLevel(), 2);
    EXPECT_EQ(leaf->GetTemplateGroup(), nullptr);
    // The template is put on the middle group: the leaf below finds it by looking upwards, while
    // the root above still finds none.
    child->SetTemplate(make<TCodificationTemplate>());
    EXPECT_EQ(leaf->GetTemplateGroup(), child);
    EXPECT_EQ(root->GetTemplateGroup(), nullptr);
    EXPECT_FALSE(root->GetInComplete());

    auto* sortament = named<TSortament>("Уголок");
    auto* table = named<TCodificationTable>("Таблица");
    // A table without an owner shows its own name; once an owner is set, the owner's display value
    // replaces it.
    EXPECT_EQ(table->GetDerivedName(), "Таблица");
    table->SetTableOwner(sortament);
    EXPECT_EQ(table->GetDerivedName(), sortament->GetDisplayValue());
}

TEST_F(ProseDerivations, SmallTexts) {
    // One page object serves all rows, so the text must be worked out again after each change of
    // id; ids 14 and 0 give an empty text.
    auto* page = make<TFontManagedPage>();
    const struct {
        qint32 id;
        const char* display;
    } pages[] = {{1, "Объекты вкладки Материалы"},
                 {7, "Избранное"},
                 {13, "Внешний классификатор.Свойства"},
                 {14, ""},
                 {0, ""}};
    for (const auto& p : pages) {
        page->SetId(p.id);
        EXPECT_EQ(page->GetDisplay(), QString::fromUtf8(p.display)) << p.id;
    }
    auto* field = make<TFieldDef>();
    // The index is the field type. Types 4 and 5 lie past the four named ones and must give an
    // empty text.
    const char* const kinds[] = {"Атрибут", "Значение свойства", "Спецсимвол", "Текст", "", ""};
    for (int t = 0; t < 6; ++t) {
        field->SetFieldType(t);
        EXPECT_EQ(field->GetFieldTypeAsString(), QString::fromUtf8(kinds[t])) << t;
    }
    auto* report = make<TReportTemplate>();
    // Read before the flag is touched, so this also fixes the starting state: a new template
    // reports on materials too.
    EXPECT_EQ(report->GetTypeStr(), "Отчет по материалам и их сортаментам");
    report->SetIncludeVodudorud(false);
    EXPECT_EQ(report->GetTypeStr(), "Отчет по сортаментам");
}

TEST_F(ProseDerivations, DesignationPatternByClass) {
    auto* sortament = make<TSortament>();
    auto* pattern = make<TDesignationPattern>();
    sortament->SetDesignationPattern(pattern);
    EXPECT_EQ(sortament->GetDerivedDesignationPattern(), pattern);
    auto* size = make<TTypoSizeValue>();
    size->SetSortament(sortament);
    // The size has no pattern of its own here and takes that of its sortament; a material has none
    // to offer and answers null.
    EXPECT_EQ(size->GetDerivedDesignationPattern(), pattern);
    EXPECT_EQ(make<TMaterial>()->GetDerivedDesignationPattern(), nullptr);
    auto* def = make<TPropDef>();
    auto* field = make<TFieldDef>();
    field->SetPropDef(def);
    field->SetDesignationPattern(pattern);
    // No direct link joins the definition and the pattern; the field that refers to both connects
    // them.
    EXPECT_EQ(objects(def->GetMemberOfDesignationPattern()), (std::vector<const Object*>{pattern}));
}

// A delete lock of another connection on the object, or on a group above a tree element, forbids
// deleting it; the session's own locks do not.
TEST_F(ProseDerivations, LockedDeleteLooksAtOwnLocksAndGroups) {
    auto* group = named<TMaterialGroup>("Стали");
    auto* material = named<TMaterial>("Сталь 20");
    material->SetPartOf(group);
    auto* instance = make<TSortamentEx>();
    // Saving comes before any lock is made, because a lock names its object by the text of its id.
    catalogue.save();
    auto* root = make<TRDRoot>();
    // The root's public id marks the current session: the connection with the same id is its own,
    // the other one is foreign.
    root->SetPublicID(QStringLiteral("мы"));
    auto* mine = make<TConnection>();
    mine->SetPublicID(QStringLiteral("мы"));
    auto* theirs = make<TConnection>();
    theirs->SetPublicID(QStringLiteral("они"));
    const auto lock = [&](TConnection* by, Object* what, qint32 type) {
        auto* l = make<TLock>();
        l->SetConnection(by);
        l->SetLockType(type);
        l->SetId(QString::number(what->id()));
    };
    // Locks pile up from row to row and are not removed, so the one expected to block stands last.
    // Before it, an own delete lock (8) and a foreign lock of type 4 leave deletion allowed.
    const struct {
        TConnection* by;
        qint32 type;
        bool groupLocked;
    } rows[] = {{nullptr, 0, false}, {mine, 8, false}, {theirs, 4, false}, {theirs, 8, true}};
    for (const auto& r : rows) {
        if (r.by)
            lock(r.by, group, r.type);
        // The locks are placed on the group alone, so the material's answer has to come from
        // looking up the tree.
        EXPECT_EQ(material->GetLockedDelete(), r.groupLocked) << r.type;
        EXPECT_EQ(group->GetLockedDelete(), r.groupLocked) << r.type;
    }
    // The group's lock does not spread to an object outside that tree; the instance is blocked
    // only after a lock of its own.
    EXPECT_FALSE(instance->GetLockedDelete());
    lock(theirs, instance, 8);
    EXPECT_TRUE(instance->GetLockedDelete());
}

TEST_F(ProseDerivations, CategoryFilter) {
    auto* inCategory = make<TMaterial>();
    auto* outside = make<TMaterial>();
    auto* def = make<TPropDef>();
    auto* category = named<TAdmCategory>("Выбранные");
    // Membership is set while the category is still unchecked, which shows that belonging to a
    // category filters nothing by itself.
    category->GetHavingObject().Add(inCategory);
    EXPECT_TRUE(outside->GetCategoriesVisible()) << "no category checked: the filter is off";
    category->SetChecked(true);
    EXPECT_TRUE(inCategory->GetCategoriesVisible());
    EXPECT_FALSE(outside->GetCategoriesVisible());
    EXPECT_FALSE(outside->GetVisible());
    EXPECT_TRUE(def->GetCategoriesVisible()) << "property definitions are never filtered";
}

} // namespace
