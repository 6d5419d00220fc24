// Couples, gluings and coatings, administrative categories and report templates, each against a small
// catalogue (the favourites tree, which reads locations through the object space, is tested with it).
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Drives model objects through their setters and reads back what follows from them: packed option
// numbers, qualified names, visibility, filtered lists and the reach of a deletion. The fixture
// gives each test its own catalogue, so objects made in one test never show up in another. Where
// the rows of a table hold a change to run, they act on one shared object and build on each other,
// so their order is part of the test; the table of names and levels has independent rows.
std::string str(const QString& s) {
    return s.toStdString();
}

const QString Zeros = QStringLiteral("0000000000000000");

class ToolsCategoriesFavorites : public ::testing::Test {
protected:
    Catalogue catalogue;
    template <class T> T* make() { return catalogue.make<T>(); }
    // The names are written as UTF-8 literals, many of them Cyrillic, so they have to be converted
    // with fromUtf8; a Latin-1 conversion would garble them.
    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    // Asks the object itself, so it is also called on objects that have just been deleted.
    bool alive(osys::Object* o) const { return !o->isDeleted(); }
};

} // namespace

// ---- couples, gluings, coatings ----

TEST_F(ToolsCategoriesFavorites, NewCouplesGluingsAndCoatings) {
    auto* couple = make<TCouple>();
    EXPECT_EQ(couple->GetOptions(), 0);
    EXPECT_EQ(couple->GetHashP(), Zeros);
    auto* instance = make<TCoatingEx>();
    EXPECT_EQ(instance->GetOptions(), 0);
    EXPECT_EQ(instance->GetHashP(), Zeros);

    auto* gluing = make<TGluing>();
    EXPECT_EQ(gluing->GetHashA(), Zeros);
    EXPECT_EQ(gluing->GetHashP(), Zeros);
    // The steps run on the same gluing, from top to bottom. Options 5 reads as forbidden just as 1
    // does, and allowing it again gives 0 and not 4, so the setter leaves nothing of the earlier
    // number.
    const struct {
        const char* step;
        std::function<void()> change;
        qint32 options;
        bool abilityArea;
        const char* text;
    } rows[] = {
        {"new", [] {}, 0, true, "Применяется для групп и материалов"},
        {"forbidden", [&] { gluing->SetAbilityArea(false); }, 1, false, "Запрещается для групп и материалов"},
        {"options 5", [&] { gluing->SetOptions(5); }, 5, false, "Запрещается для групп и материалов"},
        {"allowed again", [&] { gluing->SetAbilityArea(true); }, 0, true,
         "Применяется для групп и материалов"},
    };
    for (const auto& r : rows) {
        // The change has to run before the three reads, because options, flag and text are all
        // expected to reflect this step.
        r.change();
        EXPECT_EQ(gluing->GetOptions(), r.options) << r.step;
        EXPECT_EQ(gluing->GetAbilityArea(), r.abilityArea) << r.step;
        EXPECT_EQ(gluing->GetAbilityAreaStr(), QString::fromUtf8(r.text)) << r.step;
    }

    auto* coating = named<TCoating>("Цинк");
    EXPECT_EQ(coating->GetHashA(), Zeros);
    TDesignationPattern* pattern = coating->GetDesignationPattern();
    ASSERT_NE(pattern, nullptr);
    // Compares addresses: the pattern has to live in the same object space as the coating that
    // owns it.
    EXPECT_EQ(&pattern->space(), &coating->space());
    EXPECT_NE(make<TCoating>()->GetDesignationPattern(), pattern) << "each coating has its own pattern";
}

TEST_F(ToolsCategoriesFavorites, CoatingFilterOffShowsEveryCoating) {
    auto* group = named<TCoatingGroup>("Металлические");
    auto* coating = named<TCoating>("Цинк");
    coating->SetPartOf(group);
    auto* loose = named<TCoating>("Хром");
    // The switch belongs to the user configuration and not to a coating. With it off, the grouped
    // coating, the loose one and the group all answer true, though nothing here ties them to a
    // material.
    catalogue.userConfig()->SetCoatingFilterOn(false);
    EXPECT_TRUE(coating->GetVisibleForMaterial());
    EXPECT_TRUE(loose->GetVisibleForMaterial());
    EXPECT_TRUE(group->GetVisibleForMaterial());
}

// A material takes with it its gluings and every couple and coating instance it is a member of, on
// either side; records between other elements stay.
TEST_F(ToolsCategoriesFavorites, DeletingAMaterialDeletesWhatItIsAMemberOf) {
    auto* material = named<TMaterial>("Сталь 20");
    auto* other = named<TMaterial>("Сталь 45");
    auto* adhesive = named<TMaterial>("Клей");
    auto* coating = named<TCoating>("Цинк");
    // Left and right are set separately, so that the same two elements can be coupled both ways
    // round.
    const auto couple = [&](TAbsTreeElement* left, TAbsTreeElement* right) {
        auto* c = make<TCouple>();
        c->SetLeftMember(left);
        c->SetRightMember(right);
        return c;
    };
    auto* coated = make<TCoatingEx>();
    coated->SetLeftMember(material);
    coated->SetRightMember(coating);
    // The material takes each of the three places of a gluing in turn, then each side of a couple,
    // then the left side of a coating instance. A deletion that overlooked one of these places
    // would leave that record alive.
    osys::Object* doomed[] = {catalogue.gluing(other, adhesive, material),
                              catalogue.gluing(material, other, adhesive),
                              catalogue.gluing(other, material, adhesive),
                              couple(material, other),
                              couple(other, material),
                              coated};
    // None of these records has the material as a member. The coating is listed too: its instance
    // goes, but the coating on the other side of it stays.
    osys::Object* kept[] = {catalogue.gluing(other, adhesive, other), couple(other, adhesive), coating};
    material->deleteObject();
    // The class name goes into the message because the loop runs over records of several kinds,
    // and a bare failure would not tell which kind it was.
    for (osys::Object* o : doomed)
        EXPECT_FALSE(alive(o)) << str(o->classInfo()->name);
    for (osys::Object* o : kept)
        EXPECT_TRUE(alive(o)) << str(o->classInfo()->name);
}

// ---- categories and report templates ----

TEST_F(ToolsCategoriesFavorites, NewCategoriesAndGroups) {
    // A capital V and then 32 hexadecimal digits in capitals, without hyphens or braces.
    const QRegularExpression guidName(QStringLiteral("^V[0-9A-F]{32}$"));
    auto* category = named<TAdmCategory>("Сталь");
    auto* group = named<TAdmCategoryGroup>("Металлы");
    // The casts give both pointers the common base type; a braced list in a range loop needs
    // elements of one type.
    for (TAdmElement* e : {static_cast<TAdmElement*>(category), static_cast<TAdmElement*>(group)}) {
        EXPECT_TRUE(guidName.match(e->GetObjectID()).hasMatch()) << str(e->GetObjectID());
        EXPECT_TRUE(e->GetIsNew());
    }
    EXPECT_NE(category->GetObjectID(), group->GetObjectID());
    EXPECT_FALSE(category->GetChecked());
    EXPECT_TRUE(category->GetEnabled());
}

TEST_F(ToolsCategoriesFavorites, QualifiedNamesLevelsAndChecks) {
    auto* a = named<TAdmCategoryGroup>("A");
    auto* b = named<TAdmCategoryGroup>("B");
    b->SetPartOf(a);
    auto* c = named<TAdmCategory>("C");
    c->SetPartOf(b);
    auto* loose = named<TAdmCategory>("D");
    // The names of the groups above are joined with ". ", and the level counts those groups: C in
    // B in A is "A. B. C" at level 2. A category without a group keeps the separator and reads ".
    // D", while a top group has none in front.
    const struct {
        TAdmElement* element;
        const char* qName;
        qint32 level;
    } rows[] = {{a, "A", 0}, {b, "A. B", 1}, {c, "A. B. C", 2}, {loose, ". D", 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.element->GetQName(), QString::fromUtf8(r.qName)) << r.qName;
        EXPECT_EQ(r.element->GetLevel(), r.level) << r.qName;
    }
    EXPECT_FALSE(a->GetChecked());
    // Only the category is set; both groups work out their state from what lies below them.
    c->SetChecked(true);
    EXPECT_TRUE(b->GetChecked());
    EXPECT_TRUE(a->GetChecked()) << "a category anywhere below checks the top group";
    // With the one checked category unchecked, the top group goes back to unchecked without being
    // touched itself.
    c->SetChecked(false);
    EXPECT_FALSE(a->GetChecked());
}

TEST_F(ToolsCategoriesFavorites, FilteredListsAreEmptyWithNoCategoryChecked) {
    auto* material = named<TMaterial>("Сталь 20");
    auto* group = named<TMaterialGroup>("Стали");
    material->SetPartOf(group);
    auto* category = named<TAdmCategory>("Сталь");
    category->GetHavingObject().Add(material);
    TUserConfig* config = catalogue.userConfig();
    // The material is already in the category here, so the empty list comes from the missing check
    // and not from a missing link.
    EXPECT_EQ(config->GetCategoriesFilteredHavingObjects().Count(), 0);
    EXPECT_EQ(config->GetCategoriesFilteredAccessObjects().Count(), 0);
    category->SetChecked(true);
    EXPECT_TRUE(config->GetCategoriesFilteredHavingObjects().Includes(material));
    // The group was never added to the category. It gets into this list through the material that
    // belongs to it.
    EXPECT_TRUE(config->GetCategoriesFilteredAccessObjects().Includes(group));
}

TEST_F(ToolsCategoriesFavorites, ReportTemplateOptions) {
    auto* report = named<TReportTemplate>("Отчет");
    EXPECT_EQ(report->GetHashA(), Zeros);
    ASSERT_NE(report->GetDesignationPattern(), nullptr);
    EXPECT_TRUE(report->GetObjectID().startsWith(QLatin1Char('V')));
    // 785 is 512 + 256 + 16 + 1: includeVodudorud, onlyAbilited, view type 16 and range type 1.
    // The getters below read these parts one by one.
    EXPECT_EQ(report->GetOptions(), 785);
    EXPECT_EQ(report->GetRangeType(), 1);
    EXPECT_EQ(report->GetViewType(), 16);
    EXPECT_TRUE(report->GetOnlyAbilited());
    EXPECT_TRUE(report->GetIncludeVodudorud());
    // Each step starts from the options of the one before; a value outside its field writes only the
    // field's own bits, so the neighbouring flags keep theirs.
    const struct {
        const char* step;
        std::function<void()> change;
        // The whole number expected after the step. The range type has the four lowest bits: 17
        // keeps 17 - 16 = 1, so 289 does not change, and -1 sets all four, which turns 32 + 3 into
        // 32 + 15 = 47.
        qint32 options;
    } rows[] = {
        {"viewType 32", [&] { report->SetViewType(32); }, 801},
        {"includeVodudorud off", [&] { report->SetIncludeVodudorud(false); }, 289},
        {"rangeType 17", [&] { report->SetRangeType(17); }, 289},
        {"rangeType 3", [&] { report->SetRangeType(3); }, 291},
        {"viewType 20", [&] { report->SetViewType(20); }, 275},
        {"onlyAbilited off", [&] { report->SetOnlyAbilited(false); }, 19},
        {"viewType 300", [&] { report->SetViewType(300); }, 35},
        {"rangeType -1", [&] { report->SetRangeType(-1); }, 47},
        {"higher bits kept", [&] { report->SetOptions(4096 | 785); }, 4881},
        {"includeVodudorud off above", [&] { report->SetIncludeVodudorud(false); }, 4369},
    };
    // The view type is cut to its own bits as well. 20 is 16 + 4 and writes 16: 291 - 32 + 16 =
    // 275. 300 is 256 + 32 + 8 + 4 and writes 32: 19 - 16 + 32 = 35, with neither the 256 flag nor
    // the range type changed.
    for (const auto& r : rows) {
        r.change();
        EXPECT_EQ(report->GetOptions(), r.options) << r.step;
    }
    // The last number is 4369 = 4096 + 256 + 16 + 1: the 512 is gone, and the 256 is back because
    // SetOptions replaced the whole number after onlyAbilited had been switched off.
    EXPECT_FALSE(report->GetIncludeVodudorud());
    EXPECT_TRUE(report->GetOnlyAbilited());
}

TEST_F(ToolsCategoriesFavorites, HiddenRangeEntriesAreNotVisible) {
    auto* report = named<TReportTemplate>("Отчет");
    auto* shown = named<TMaterialGroup>("Стали");
    auto* hidden = named<TMaterialGroup>("Чугуны");
    auto* category = named<TAdmCategory>("Сталь");
    for (TSelectedAbleObject* o :
         {static_cast<TSelectedAbleObject*>(shown), static_cast<TSelectedAbleObject*>(hidden),
          static_cast<TSelectedAbleObject*>(category)})
        report->GetRangeObject().Add(o);
    TReportRange* hiddenRange = nullptr;
    // Adding an object to the range makes a TReportRange that links it to the report. The options
    // sit on this link and not on the group, so the link has to be found by the object it points
    // to.
    for (TReportRange* range : report->GetRangeObjectReportRange())
        if (range->GetRangeObject() == hidden)
            hiddenRange = range;
    ASSERT_NE(hiddenRange, nullptr);
    // The value 2 hides the entry and nothing else: the temporary and enabled readings are checked
    // to be unaffected.
    hiddenRange->SetOptions(2);
    EXPECT_TRUE(hiddenRange->GetIsHidden());
    EXPECT_FALSE(hiddenRange->GetIsTemporary());
    EXPECT_TRUE(hiddenRange->GetIsEnabled());
    const TSelectedAbleObjectList visible = report->GetVisibleRangeObject();
    EXPECT_TRUE(visible.Includes(shown));
    EXPECT_FALSE(visible.Includes(hidden));
    EXPECT_TRUE(visible.Includes(category));
    // Two groups were added, so a count of 1 shows that the hidden one is left out here too.
    EXPECT_EQ(report->GetReportGroup().Count(), 1);
    EXPECT_EQ(report->GetReportCategory().Count(), 1);
}

TEST_F(ToolsCategoriesFavorites, OrderEnabledAndVisible) {
    TFavorites* root = catalogue.userConfig()->GetFavorites();
    // The folder is called "Z" and the material "A", so by name alone the folder would come last.
    // The comparison below therefore shows that folders are put ahead of references.
    TSelFolder* folder = root->AddFolder(QStringLiteral("Z"));
    auto* material = named<TMaterial>("A");
    auto* reference = make<TSelReference>();
    reference->SetPartOf(root);
    reference->SetRefObject(material);
    EXPECT_LT(folder->GetDerivedOrder(), reference->GetDerivedOrder())
        << str(folder->GetDerivedOrder()) << " / " << str(reference->GetDerivedOrder());
    EXPECT_TRUE(reference->GetEnabled());
    EXPECT_TRUE(reference->GetVisible());
    EXPECT_TRUE(folder->GetEnabled());
    EXPECT_TRUE(folder->GetVisible());

    // An entry of a routine that is not the active one.
    auto* entry = make<TClassificationNode>();
    entry->SetExtKey(QStringLiteral("R01123"));
    auto* outside = make<TSelReference>();
    outside->SetPartOf(root);
    outside->SetRefObject(entry);
    // Enabled and visible are answered separately: the entry cannot be used, yet it still shows in
    // the tree.
    EXPECT_FALSE(outside->GetEnabled());
    EXPECT_TRUE(outside->GetVisible());
}
