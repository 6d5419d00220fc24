// The catalogue's generated business classes: their registration with the object system, their
// numbers, and how a space of the catalogue reaches them.
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace osys;
using testsupport::Catalogue;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

} // namespace

// Follows one registration from install to uninstall. The generated code has to carry the model's
// checksum and pass its check while registered, and the name must no longer resolve afterwards, so
// nothing registered here is left for the tests that follow.
TEST(BusinessClassesCode, RegisteredUnderTheModelNameAndInAgreementWithIt) {
    const auto model = LoadBusinessClassesModel();
    ASSERT_EQ(model->classes().size(), 132u);
    InstallBusinessClasses();
    const auto code = CodeClasses::registered(BusinessClassesModelName);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->checksum(), model->checksum());
    EXPECT_TRUE(code->check(*model).isEmpty()) << str(code->check(*model).join('\n'));
    {
        // The block destroys the space before UninstallBusinessClasses() runs, so the space does
        // not outlive the registration it was built on.
        ObjectSpace space(model); // takes the registered classes
        EXPECT_TRUE(space.codeErrors().isEmpty());
        // dynamic_cast gives null for an object of any other C++ type, so these lines prove that
        // create() made the generated class and not some general object.
        EXPECT_NE(dynamic_cast<TUserConfig*>(space.create("UserConfig")), nullptr);
        EXPECT_NE(dynamic_cast<TTmpCoatingEx*>(space.create("tmpCoatingEx")), nullptr);
    }
    UninstallBusinessClasses();
    EXPECT_FALSE(CodeClasses::registered(BusinessClassesModelName));

    // Numbers as the model gives them.
    EXPECT_EQ(TSortament::M_material, 96);
    // The list of link objects is numbered directly after the role it belongs to, hence 96 and
    // then 97.
    EXPECT_EQ(TSortament::M_SortamentMaterial, 97);
    EXPECT_EQ(THavingCategory::M_havingObject, 22);
    EXPECT_EQ(THavingCategory::M_admCategory, 23);
    EXPECT_TRUE(BusinessClassesRoutedMembers().contains("SelectedAbleObject.abilited"));
    EXPECT_TRUE(BusinessClassesRoutedMembers().contains("SelReference.page"));
    EXPECT_TRUE(BusinessClassesRoutedMembers().contains("BusinessClassesRoot.imageIndex"));
}

// Code made from another model: the checksum differs and no model class has code of its own.
TEST(BusinessClassesCode, StaleCodeIsReportedInTheFrameworkTexts) {
    const auto model = LoadBusinessClassesModel();
    const CodeClasses stale(BusinessClassesModelName, "1479115993");
    const QStringList errors = stale.check(*model);
    // One error for the checksum and one for each of the 132 classes make 133. The checksum error
    // comes first and the root class follows it.
    ASSERT_EQ(errors.size(), 133);
    EXPECT_EQ(errors[0],
              QString("Generated CRC differs from Model CRC (expected %1, found 1479115993). Please "
                      "regenerate code.")
                  .arg(model->checksum()));
    EXPECT_EQ(errors[1],
              "Generated code for BusinessClassesRoot not registered with framework, ensure that it is "
              "included in project");
}

class CatalogueSession : public ::testing::Test {
protected:
    Catalogue catalogue;
};

TEST_F(CatalogueSession, RootAccessorsReadSubclassObjects) {
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    catalogue.save();
    // The id is read only after save(), and a positive value is what the test requires of a saved
    // object.
    ASSERT_GT(material->id(), 0);
    const TBusinessClassesRoot* root = material;
    EXPECT_EQ(root->GetBoldID(), material->id());
    EXPECT_EQ(material->GetName(), "Сталь 20");
    EXPECT_EQ(material->GetCurrentConfig(), catalogue.userConfig());
}

// The evaluator finds stored objects not yet in memory by id, and passes texts through the localizer
// (inactive: unchanged).
TEST_F(CatalogueSession, EvaluatorIsConnectedToStoreAndLocalizer) {
    catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    catalogue.save();
    // The id is kept as a plain number because reopen() comes next. The null result of findById()
    // then shows that the object is not in memory, so the evaluation below can only succeed by
    // fetching it from the store.
    const qint32 id = catalogue.space().extent(catalogue.model().findClass("Material")).at(0)->id();
    catalogue.reopen();
    ASSERT_EQ(catalogue.space().findById(id), nullptr);
    ocl::Variables vars;
    vars.set("key", Value::string(QString::number(id)));
    const ocl::Result r = catalogue.ocl().evaluate("key.boldObjectByID", nullptr, &vars);
    auto* found = dynamic_cast<TMaterial*>(r.object());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "Сталь 20");
    EXPECT_EQ(catalogue.ocl().evaluate("'Материал'.translate", nullptr).value().asString(), "Материал");
}
