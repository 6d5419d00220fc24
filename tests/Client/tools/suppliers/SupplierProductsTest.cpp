// A product's link is found by the product's identity; objects that are no products of the supplier
// have none.
#include "Client/tools/suppliers/SupplierProducts.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how the links between a supplier and its products are looked up, singly and for a list of
// objects. SetUp appends steel and brass and then inserts glass at the front, so the products
// stand as glass, steel, brass, which is not the order they were linked in. A lookup that relied
// on matching positions in the two lists could therefore return a neighbour's link.
class SupplierProductsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto material = [&](const char* name) {
            auto* m = catalogue.make<TMaterial>();
            m->SetName(QString::fromUtf8(name));
            return m;
        };
        steel = material("Сталь 20");
        brass = material("Латунь Л63");
        glass = material("Стекло <b>&1");
        other = material("Бронза");
        supplier = catalogue.make<TSupplier>();
        supplier->SetName(QStringLiteral("Завод"));
        supplier->GetProduct().Add(steel);
        supplier->GetProduct().Add(brass);
        supplier->GetProduct().Insert(0, glass);
    }

    testsupport::Catalogue catalogue;
    TMaterial *steel = nullptr, *brass = nullptr, *glass = nullptr, *other = nullptr;
    TSupplier* supplier = nullptr;
};

TEST_F(SupplierProductsTest, LinkIsThatOfTheProductWhateverTheOrder) {
    ASSERT_EQ(supplier->GetProduct().Count(), 3);
    ASSERT_EQ(supplier->GetProductSupplierProduct().Count(), 3);
    for (TMaterial* product : {steel, brass, glass}) {
        SCOPED_TRACE(product->GetName().toStdString());
        TSupplierProduct* link = FindProductLink(supplier, product);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetProduct(), product);
    }
    // Bronze exists but was not given to the supplier; a null on either side also gives null.
    EXPECT_EQ(FindProductLink(supplier, other), nullptr);
    EXPECT_EQ(FindProductLink(nullptr, steel), nullptr);
    EXPECT_EQ(FindProductLink(supplier, nullptr), nullptr);
}

TEST_F(SupplierProductsTest, EachObjectTurnsIntoItsOwnLink) {
    // Four objects give two links: bronze has none, and the second glass adds nothing. The links
    // follow the order of the objects passed.
    const std::vector<TSupplierProduct*> links = FindProductLinks(supplier, {glass, other, steel, glass});
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->GetProduct(), glass);
    EXPECT_EQ(links[1]->GetProduct(), steel);
}

} // namespace
