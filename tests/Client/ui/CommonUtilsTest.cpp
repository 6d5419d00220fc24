// Pictures of the catalogue's objects: the rows of GetObjectImageIndex and the model's imageIndex,
// which follows the same rows and changes with what it depends on.
#include "Client/ui/CommonUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Each row pairs an object with the index expected from the plain function, and the loop then asks
// the object itself for the same number. A codification takes the picture of its native object and
// a pattern that of its owner, so a codification of a material gives 12 and a pattern of a
// sortament gives 14. With no native object set, the answer is -1.
TEST(ObjectImages, IndexByClass) {
    Catalogue c;
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    auto* codification = c.make<TCodificationObject>();
    codification->setLink(TCodificationObject::M_nativeObject, material);
    auto* emptyCodification = c.make<TCodificationObject>();
    auto* pattern = c.make<TDesignationPattern>();
    pattern->setLink(TDesignationPattern::M_owner, sortament);
    auto* item = c.make<TCodificationTemplateItem>(); // no table: topic 2
    auto* proxy = c.document<TGOST_Mat>(QStringLiteral("ГОСТ 1050"));
    const struct {
        const char* what;
        osys::Object* object;
        int index;
    } rows[] = {
        {"codification of a material", codification, 12},
        {"codification without native object", emptyCodification, -1},
        {"pattern of a sortament", pattern, 14},
        {"material group", c.make<TMaterialGroup>(), 1},
        {"property group", c.make<TPropDefGroup>(), 1},
        {"category", c.make<TAdmCategory>(), 35},
        {"material", material, 12},
        {"shape", c.make<TShape>(), 8},
        {"processing", c.make<TProcessing>(), 10},
        {"document", proxy->GetGost(), 6},
        {"document proxy", proxy, 6},
        {"sortament", sortament, 14},
        {"coating", c.make<TCoating>(), 22},
        {"supplier", c.make<TSupplier>(), 29},
        {"template item", item, 2},
        {"classification node", c.make<TClassificationNode>(), 1},
        {"context", c.make<TContext>(), -1},
        {"couple", c.make<TCouple>(), -1},
        {"none", nullptr, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(GetObjectImageIndex(row.object), row.index);
        // The cast gives null for the null row and for an object outside this base class, so the
        // second check is skipped there instead of calling through a null pointer.
        if (auto* o = dynamic_cast<TBusinessClassesRoot*>(row.object)) {
            EXPECT_EQ(o->GetImageIndex(), row.index);
        }
    }
}

// The index is read between the link changes on purpose. A value kept from the earlier read would
// show as stale: the codification must go from -1 to 12 to 8 as its native object goes from none
// to a material to a shape, and the pattern from 14 to 12.
TEST(ObjectImages, ModelIndexFollowsItsSources) {
    Catalogue c;
    auto* codification = c.make<TCodificationObject>();
    EXPECT_EQ(codification->GetImageIndex(), -1);
    codification->setLink(TCodificationObject::M_nativeObject, c.make<TMaterial>());
    EXPECT_EQ(codification->GetImageIndex(), 12);
    codification->setLink(TCodificationObject::M_nativeObject, c.make<TShape>());
    EXPECT_EQ(codification->GetImageIndex(), 8);
    auto* pattern = c.make<TDesignationPattern>();
    pattern->setLink(TDesignationPattern::M_owner, c.make<TSortament>());
    EXPECT_EQ(pattern->GetImageIndex(), 14);
    pattern->setLink(TDesignationPattern::M_owner, c.make<TMaterial>());
    EXPECT_EQ(pattern->GetImageIndex(), 12);

    auto* deleted = c.make<TMaterial>();
    deleted->deleteObject();
    // A material gives 12 while it lives, so -1 here comes from the deletion alone.
    EXPECT_EQ(GetObjectImageIndex(deleted), -1);
}

// Neither function takes a catalogue or a space, so a registration is not tied to one catalogue.
// Registering the same ID twice is harmless, and case matters in the lookup.
TEST(CatalogueObjectUtils, ReservedDefinitions) {
    const QString id = QStringLiteral("V469B8020C5FD42FB89A5D619A301930C");
    EXPECT_FALSE(IsReservedPropDefID(QStringLiteral("VNOTREGISTERED")));
    RegisterReservedPropDefID(id);
    RegisterReservedPropDefID(id);
    EXPECT_TRUE(IsReservedPropDefID(id));
    EXPECT_FALSE(IsReservedPropDefID(id.toLower())); // objectIDs compare exactly
    // An empty ID is ignored on registration, so a definition without an ID does not count as
    // reserved afterwards.
    RegisterReservedPropDefID(QString());
    EXPECT_FALSE(IsReservedPropDefID(QString()));
}

// Given a pair and one of its sides, the name is that of the other side: seen from the material,
// the pair is called by its sortament. Without a side the pair's own name is used, an object that
// is no pair gives its own name, and null gives an empty string.
TEST(CatalogueObjectUtils, PairNamesAndCategories) {
    Catalogue c;
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TSortamentMaterial* pair = Catalogue::pair(sortament, material);
    EXPECT_EQ(GetPairDisplayName(pair, material), sortament->GetDisplayValue());
    EXPECT_EQ(GetPairDisplayName(pair, sortament), material->GetDisplayValue());
    EXPECT_EQ(GetPairDisplayName(pair), pair->GetDisplayValue());
    EXPECT_EQ(GetPairDisplayName(material, sortament), material->GetDisplayValue());
    EXPECT_EQ(GetPairDisplayName(nullptr, material), QString());

    auto* first = c.named<TAdmCategory>(QStringLiteral("Первая"));
    auto* second = c.named<TAdmCategory>(QStringLiteral("Вторая"));
    EXPECT_FALSE(HasAdmCategory(material, first));
    AddAdmCategory(material, first);
    AddAdmCategory(material, second);
    EXPECT_TRUE(HasAdmCategory(material, first));
    EXPECT_TRUE(HasAdmCategory(material, second));
    RemoveAdmCategory(material, second);
    EXPECT_FALSE(HasAdmCategory(material, second));
    EXPECT_TRUE(HasAdmCategory(material, first));
    // Two categories were added and one removed, so the count of 1 shows that the removal took out
    // just the link asked for.
    EXPECT_EQ(material->GetHavingCategory().Count(), 1);
    RemoveAdmCategory(material, second); // absent: nothing happens
    RemoveAdmCategory(nullptr, first);
    EXPECT_FALSE(HasAdmCategory(nullptr, first));
    EXPECT_EQ(material->GetHavingCategory().Count(), 1);
}

// The first call builds the whole set: the reserved definition, its group in the given domain,
// eight items and the coating filter. Later calls must find that set by its fixed ID, both among
// the objects in memory and after a reopen, or each start would add another copy.
TEST(CatalogueObjectUtils, CoatingConditionsAreMadeOnceAndFoundAfterReopen) {
    Catalogue c;
    auto* coatings = c.make<TPropDefDomain>();
    TPropDef* def = EnsureCoatingPropDefs(c.space(), coatings);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(IsReservedPropDefID(QString::fromLatin1(kCoatingConditionsPropDefID)));
    EXPECT_EQ(def->GetObjectID(), QString::fromLatin1(kCoatingConditionsPropDefID));
    EXPECT_EQ(def->GetName(), QStringLiteral("Условия эксплуатации"));
    EXPECT_EQ(def->GetCode(), def->GetName());
    EXPECT_EQ(def->GetPropType(), 1);
    auto* group = dynamic_cast<TPropDefGroup*>(def->GetPartOf());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), QStringLiteral("Свойства покрытий"));
    EXPECT_EQ(group->GetPropDefDomainNative(), coatings);
    ASSERT_EQ(def->GetItems().Count(), 8);
    // Positions start at zero, so index 7 is the eighth and last item; its code and its value are
    // the same text.
    EXPECT_EQ(def->GetItems()[7]->GetCode(), QStringLiteral("УЭ8"));
    EXPECT_EQ(def->GetItems()[7]->GetItemValue(), QStringLiteral("УЭ8"));
    ASSERT_NE(def->GetCoatingFilter(), nullptr);

    // Counts the objects the space knows at this moment, which is enough to notice a second
    // definition or group made by the repeated call.
    const auto count = [&](const char* cls) {
        return c.space().knownExtent(c.model().findClass(cls)).count();
    };
    EXPECT_EQ(EnsureCoatingPropDefs(c.space(), coatings), def);
    EXPECT_EQ(count("PropDef"), 1);
    EXPECT_EQ(count("PropDefGroup"), 1);

    // Stored and not loaded yet: found in the database, not made again.
    c.save();
    c.reopen();
    // No domain is passed here. Finding the stored definition does not need one, and the pointers
    // taken before the reopen are not used again.
    TPropDef* again = EnsureCoatingPropDefs(c.space(), nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetObjectID(), QString::fromLatin1(kCoatingConditionsPropDefID));
    // Counts through the persistence layer, because the reopened space need not have loaded these
    // classes yet.
    const auto stored = [&](const char* cls) {
        return c.persistence().loadExtent(c.model().findClass(cls)).count();
    };
    EXPECT_EQ(stored("PropDef"), 1);
    EXPECT_EQ(stored("PropDefGroup"), 1);
    EXPECT_EQ(stored("CoatingFilter"), 1);
}

// The first group starts with an unrelated filter and the second with none. After two attachments
// of the same filter the counts must be 2 and 1, which shows that the repeat added nothing and the
// earlier filter stayed.
TEST(CatalogueObjectUtils, PropDefFilterIsAttachedOnceUnchecked) {
    Catalogue c;
    auto* domain = c.make<TPropDefDomain>();
    auto* first = c.named<TPropDefGroup>(QStringLiteral("Механические"));
    auto* second = c.named<TPropDefGroup>(QStringLiteral("Химические"));
    first->SetPropDefDomainNative(domain);
    second->SetPropDefDomainNative(domain);
    auto* other = c.make<TPropDefFilter>();
    first->GetPropDefFilter().Add(other);

    auto* all = c.make<TPropDefFilter>();
    all->SetIsAll(true);
    AttachPropDefFilter(domain, all);
    // A filter marked as covering all is not linked to the groups one by one.
    EXPECT_FALSE(first->GetPropDefFilter().Includes(all));

    auto* filter = c.make<TPropDefFilter>();
    AttachPropDefFilter(domain, filter);
    AttachPropDefFilter(domain, filter);
    for (TPropDefGroup* group : {first, second}) {
        const int index = group->GetPropDefFilter().IndexOf(filter);
        ASSERT_GE(index, 0) << group->GetName().toStdString();
        EXPECT_EQ(group->GetPropDefFilter().Count(), group == first ? 2 : 1);
        // The link object stands at the same position as its filter, so the index found above also
        // leads to the checked flag. The assertion before it keeps an index of -1 from being used
        // here.
        EXPECT_FALSE(group->GetPropDefFilterItem()[index]->GetChecked());
    }
    AttachPropDefFilter(nullptr, filter);
    AttachPropDefFilter(domain, nullptr);
}

TEST(CatalogueObjectUtils, RelatedDocumentsAreLoaded) {
    Catalogue c;
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    material->SetGost_Mat(c.document<TGOST_Mat>(QStringLiteral("ГОСТ 1050")));
    c.save();
    c.reopen();
    const osys::ClassInfo* gost = c.model().findClass(QStringLiteral("GOST"));
    const osys::ObjectList list = c.persistence().loadExtent(c.model().findClass(QStringLiteral("Material")));
    ASSERT_EQ(list.count(), 1);
    // Loading the materials alone must not bring in their documents. The zero here proves that the
    // document found below was loaded by the collecting call.
    EXPECT_EQ(c.space().knownExtent(gost).count(), 0);
    CollectRelatedDocuments(c.ocl(), c.persistence(), list);
    ASSERT_EQ(c.space().knownExtent(gost).count(), 1);
    EXPECT_EQ(dynamic_cast<TGOST*>(c.space().knownExtent(gost).at(0))->GetName(),
              QStringLiteral("ГОСТ 1050"));
    CollectRelatedDocuments(c.ocl(), c.persistence(), osys::ObjectList());
}

// Each offset is half of the free space, cut to a whole number and held at zero or above. For
// 21x19 around 16x16 the free space is 5 and 3, giving (2, 1); for 10x30 it is -6 and 14, giving
// (0, 7). The rectangle starts at (5, 7), which must not show in the result, because the offsets
// are relative to its corner.
TEST(DrawingHelpers, CenterOffsets) {
    const struct {
        QSize rect, graphic;
        QPoint offsets;
    } rows[] = {
        {{20, 18}, {16, 16}, {2, 1}}, // even free space
        {{21, 19}, {16, 16}, {2, 1}}, // odd free space rounds toward zero
        {{16, 16}, {16, 16}, {0, 0}}, // exact fit
        {{10, 30}, {16, 16}, {0, 7}}, // wider than the rectangle: left edge
        {{8, 8}, {16, 16}, {0, 0}},   // larger both ways: top-left corner
    };
    for (const auto& r : rows)
        EXPECT_EQ(CenterOffsets(QRect(QPoint(5, 7), r.rect), r.graphic), r.offsets)
            << r.rect.width() << "x" << r.rect.height();
}

} // namespace
