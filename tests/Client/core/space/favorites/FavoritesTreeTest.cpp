// The favourites tree against a small catalogue: folders, references that find their object through
// its location text, and the tab page a reference shows.
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

class FavoritesTree : public ::testing::Test {
protected:
    // The references read their locations through the program's location services, as every object
    // space of the program has them.
    void SetUp() override { InstallSpaceModelSlots(); }

    Catalogue catalogue;
    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    bool alive(osys::Object* o) const { return !o->isDeleted(); }
};

TEST_F(FavoritesTree, FoldersAndReferences) {
    TFavorites* root = catalogue.userConfig()->GetFavorites();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->AddFolder(QString()), nullptr);
    EXPECT_EQ(root->AddReference(QString()), nullptr);
    EXPECT_EQ(root->GetParts().Count(), 0) << "empty names and locations change nothing";

    TSelFolder* folder = root->AddFolder(QStringLiteral("Стали"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetName(), "Стали");
    EXPECT_EQ(folder->GetPartOf(), root);
    EXPECT_EQ(folder->asRefObject(), nullptr);
    EXPECT_EQ(root->asRefObject(), nullptr);

    auto* material = named<TMaterial>("Сталь 20");
    catalogue.save();
    const QString location =
        TLocationObject::CreateForObject(material, nullptr, lkMaterials, &catalogue.space())->GetText();
    ASSERT_FALSE(location.isEmpty());
    TSelReference* reference = folder->AddReference(location);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetName(), location);
    EXPECT_EQ(reference->GetPartOf(), folder);
    EXPECT_EQ(reference->GetRefObject(), material);
    EXPECT_EQ(reference->asRefObject(), material);
    EXPECT_EQ(reference->GetPage(), LocationTabCaption(lkMaterials));

    // Deleting the object takes its references off the tree; the folder stays.
    material->deleteObject();
    EXPECT_TRUE(reference->isDeleted());
    EXPECT_EQ(folder->GetParts().Count(), 0);
    EXPECT_TRUE(alive(folder));
}

// The page comes from the first character of the text alone, whether or not the text leads anywhere.
TEST_F(FavoritesTree, ReferencePages) {
    TFavorites* root = catalogue.userConfig()->GetFavorites();
    const struct {
        const char* location;
        const char* page;
    } rows[] = {
        {"6Sortament:P999999;^P999998", "Вкладка \"Сортаменты\""},
        {"0", "Вкладка \"Материалы\""},
        {"7нет такого", "Вкладка \"Внешний классификатор\""},
        {"9;ctx", ""},
        {"ctx:Material:P1", ""},
        {"Материал", ""},
        {"\u0666Material", ""}, // a digit of another script is no tab kind
        {" 6", ""},
    };
    for (const auto& r : rows) {
        TSelReference* reference = root->AddReference(QString::fromUtf8(r.location));
        ASSERT_NE(reference, nullptr) << r.location;
        EXPECT_EQ(reference->GetRefObject(), nullptr) << r.location;
        EXPECT_EQ(reference->GetName(), QString::fromUtf8(r.location));
        EXPECT_EQ(reference->GetPage(), QString::fromUtf8(r.page)) << r.location;
    }
    TSelReference* reference = root->AddReference(QStringLiteral("6"));
    reference->SetName(QStringLiteral("3"));
    EXPECT_EQ(reference->GetPage(), LocationTabCaption(lkGostMat)) << "the page follows the name";
    reference->SetName(QString());
    EXPECT_EQ(reference->GetPage(), QString());
}

} // namespace
