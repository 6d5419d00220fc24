// Pictures of the catalogue's objects: the rows of GetObjectImageIndex and the model's imageIndex,
// which follows the same rows and changes with what it depends on.
#include "Client/ui/CommonUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/CatalogueObjectUtils.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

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
        if (auto* o = dynamic_cast<TBusinessClassesRoot*>(row.object)) {
            EXPECT_EQ(o->GetImageIndex(), row.index);
        }
    }
}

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
    EXPECT_EQ(GetObjectImageIndex(deleted), -1);
}

TEST(CatalogueObjectUtils, ReservedDefinitions) {
    const QString id = QStringLiteral("V469B8020C5FD42FB89A5D619A301930C");
    EXPECT_FALSE(IsReservedPropDefID(QStringLiteral("VNOTREGISTERED")));
    RegisterReservedPropDefID(id);
    RegisterReservedPropDefID(id);
    EXPECT_TRUE(IsReservedPropDefID(id));
    EXPECT_FALSE(IsReservedPropDefID(id.toLower())); // objectIDs compare exactly
    RegisterReservedPropDefID(QString());
    EXPECT_FALSE(IsReservedPropDefID(QString()));
}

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
    EXPECT_EQ(material->GetHavingCategory().Count(), 1);
    RemoveAdmCategory(material, second); // absent: nothing happens
    RemoveAdmCategory(nullptr, first);
    EXPECT_FALSE(HasAdmCategory(nullptr, first));
    EXPECT_EQ(material->GetHavingCategory().Count(), 1);
}

} // namespace
