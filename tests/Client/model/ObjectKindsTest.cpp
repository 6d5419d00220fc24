// The object kinds table: standard content and flags, restriction of the choice, copies, look-ups by
// class and by name, captions; and the rights element of an object's property values.
#include "Client/model/ObjectKinds.h"
#include "Client/base/MessageCatalogue.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/access/Admin.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

namespace {

const QStringList kStandardKinds = {
    "Material",           "MaterialGroup",   "Shape",        "ShapeGroup",
    "Processing",         "ProcessingGroup", "Sortament",    "SortamentGroup",
    "SortamentEx",        "GOST_Mat",        "GOST_SORT",    "GOST_TU",
    "GostMatGroup",       "GostSortGroup",   "GostTUGroup",  "ClassificationLeaf",
    "ClassificationNode", "Context",         "ContextGroup", "PropDef",
    "PropDefGroup",       "CoatingEx",       "CoatingGroup", "Supplier",
    "SupplierGroup"};
const QStringList kCreatableOnly = {"GOST",      "SortamentMaterial", "TypoSizeValue", "PropDefEnumItem",
                                    "PropValue", "Substitution"};

std::shared_ptr<const osys::Model> Model() {
    static std::shared_ptr<const osys::Model> model = LoadBusinessClassesModel();
    return model;
}

TEST(ObjectKinds, StandardContentInOrderWithFlags) {
    TAPIElements table(Model());
    ASSERT_EQ(table.GetCount(), 31);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afVisible), 25);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afVisible | TAPIClass::afAvailable | TAPIClass::afCreatable),
              25);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afCreatable), 31);
    EXPECT_EQ(table.CountWithFlags(0), 31);
    const QStringList all = kStandardKinds + kCreatableOnly;
    for (int i = 0; i < table.GetCount(); ++i) {
        const TAPIClass* item = table.GetItem(i);
        SCOPED_TRACE(all[i].toStdString());
        EXPECT_EQ(item->ClassName(), all[i]);
        EXPECT_EQ(item->Owner(), &table);
        // every kind is a class of the model
        ASSERT_NE(Model()->findClass(item->ClassName()), nullptr);
        EXPECT_EQ(item->GetName(), Model()->findClass(item->ClassName())->expressionName());
        EXPECT_EQ(item->GetVisible(), i < 25);
        EXPECT_EQ(item->GetAvailable(), i < 25);
        EXPECT_TRUE(item->GetCreatable());
    }
    EXPECT_EQ(table.GetItem(-1), nullptr);
    EXPECT_EQ(table.GetItem(31), nullptr);
}

TEST(ObjectKinds, RestrictingTheChoice) {
    TAPIElements table(Model());
    const osys::Model& model = *Model();
    for (const QString& name : kStandardKinds)
        EXPECT_TRUE(table.IsAvailable(model.findClass(name))) << name.toStdString();
    for (const QString& name : kCreatableOnly)
        EXPECT_FALSE(table.IsAvailable(model.findClass(name))) << name.toStdString();

    // nothing may be chosen: no restriction, every listed kind counts as available
    table.SetFlagAll(1, false);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afAvailable), 0);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afVisible), 25); // other flags untouched
    for (const QString& name : kStandardKinds + kCreatableOnly)
        EXPECT_TRUE(table.IsAvailable(model.findClass(name))) << name.toStdString();

    table.FindByClass(QStringLiteral("SortamentEx"))->SetAvailable(true);
    for (const QString& name : kStandardKinds + kCreatableOnly)
        EXPECT_EQ(table.IsAvailable(model.findClass(name)), name == "SortamentEx") << name.toStdString();
    // a class without an entry under a restriction
    EXPECT_FALSE(table.IsAvailable(model.findClass(QStringLiteral("Coating"))));
    EXPECT_FALSE(table.IsAvailable(static_cast<const osys::ClassInfo*>(nullptr)));

    // a copy has the standard flags and the type information, and leaves the original alone
    auto copy = TAPIElements::CreateCopy(table);
    EXPECT_EQ(copy->TypeInfo(), table.TypeInfo());
    EXPECT_EQ(copy->CountWithFlags(TAPIClass::afAvailable), 25);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afAvailable), 1);
    copy->SetFlagAll(2, false);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afCreatable), 31);

    // flag numbers outside 0..2 change nothing
    table.SetFlagAll(3, true);
    table.SetFlagAll(-1, false);
    EXPECT_EQ(table.CountWithFlags(TAPIClass::afAvailable), 1);
    EXPECT_EQ(table.CountWithFlags(8), 0);
}

TEST(ObjectKinds, LookUps) {
    TAPIElements table(Model());
    const osys::Model& model = *Model();
    EXPECT_EQ(table.FindByClass(model.findClass(QStringLiteral("GOST_Mat"))), table.GetItem(9));
    // exact class: the base of listed classes has no entry
    EXPECT_EQ(table.FindByClass(model.findClass(QStringLiteral("GOST_Proxy"))), nullptr);
    EXPECT_EQ(table.FindByClass(QStringLiteral("material")), nullptr);
    EXPECT_EQ(table.FindByClass(static_cast<const osys::ClassInfo*>(nullptr)), nullptr);

    const struct {
        const char* name;
        int index;
    } names[] = {{"Material", 0},   {"material", 0}, {"SORTAMENTEX", 8}, {"gost_sort", 10},
                 {"PropValue", 29}, {"", -1},        {"Сталь", -1},      {"Coating", -1}};
    for (const auto& row : names)
        EXPECT_EQ(table.FindByName(QString::fromUtf8(row.name)), table.GetItem(row.index)) << row.name;

    // without type information (the default table before the space opens) names are the model names
    TAPIElements bare;
    EXPECT_EQ(bare.TypeInfo(), nullptr);
    EXPECT_EQ(bare.FindByName(QStringLiteral("sortamentex")), bare.GetItem(8));
    EXPECT_EQ(ClassExpressionName(nullptr, QStringLiteral("Material")), QString());
    EXPECT_EQ(ClassExpressionName(&model, QStringLiteral("Material")), QStringLiteral("Material"));
    EXPECT_EQ(ClassExpressionName(&model, QStringLiteral("NoSuchClass")), QString());
    EXPECT_EQ(DefaultObjectKinds().GetCount(), 31);
}

TEST(ObjectKinds, Captions) {
    const osys::Model& model = *Model();
    const struct {
        const char* className;
        const char* caption;
    } rows[] = {
        {"Material", "Материал"},
        {"SortamentEx", "Экземпляр сортамента"},
        {"GOST_Proxy", "Документ"},
        {"GOST", "Документ"},
        {"GostTUGroup", "Группа документов"},
        {"CoatingEx", "Экземпляры покрытий"},
        {"SupplierGroup", "Группа производителей/поставщиков"},
        {"Couple", "Пары материалов"},
        {"PropValue", "TPropValue"},          // not in the caption table: its code class name
        {"GOST_Mat", "Документ на материал"}, // its own row, not its base's
    };
    for (const auto& row : rows) {
        const osys::ClassInfo* cls = model.findClass(QString::fromLatin1(row.className));
        ASSERT_NE(cls, nullptr) << row.className;
        EXPECT_EQ(APIClassCaption(cls), QString::fromUtf8(row.caption)) << row.className;
        EXPECT_EQ(APIClassCaption(QString::fromLatin1(row.className)), QString::fromUtf8(row.caption));
    }
    EXPECT_EQ(APIClassCaption(static_cast<const osys::ClassInfo*>(nullptr)), QString());
    // a class the table does not know, even one named like a listed one, gets its code class name
    EXPECT_EQ(APIClassCaption(QStringLiteral("materialSpecial")), QStringLiteral("TMaterialSpecial"));
    EXPECT_EQ(APIClassCaption(QStringLiteral("material")), QStringLiteral("TMaterial"));
}

TEST(ObjectKinds, PropertiesRightsElementOfAnObject) {
    testsupport::Catalogue c;
    EXPECT_EQ(GetPropertiesRightsElementID(c.make<TMaterial>()), 3);
    EXPECT_EQ(GetPropertiesRightsElementID(c.make<TSortamentEx>()), 25);
    EXPECT_EQ(GetPropertiesRightsElementID(c.make<TContext>()), -1);
    EXPECT_EQ(GetPropertiesRightsElementID(nullptr), -1);
}

} // namespace
