/*
 * Checks the loaded business model against tables written out by hand: its size, member numbers,
 * code-computed members, flag masks, externally kept members, link object lists and derivation
 * texts. The tests reach the model through small lookup helpers that throw on an unknown name,
 * then compare what they find with the rows of a local table. Several tests also walk the classes
 * in the other direction, so that a member present in the model but absent from the table is
 * noticed too. Such walks start at a class's first own member, which counts an inherited member
 * once, at the class that declares it. A deliberate change to the model therefore usually needs
 * its table and its totals changed together.
 */
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/ocl/Parser.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace osys;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The shared pointer returned here is a temporary in most callers, while cls() and member() hand
// out raw pointers into the model. Those pointers, and the loops over model()->classes(), stay
// valid only because the loader itself keeps the model alive between calls.
std::shared_ptr<const Model> model() {
    return LoadBusinessClassesModel();
}

// Throws on an unknown name instead of returning null, so a misspelt table row ends the test with
// the name in the message and callers can use the result without a check.
const ClassInfo* cls(const char* name) {
    const ClassInfo* c = model()->findClass(name);
    if (!c)
        throw std::invalid_argument(std::string("no class ") + name);
    return c;
}

// Resolves the class first, so an unknown class is reported as such and not as a missing member.
// Like cls(), it never returns null. The pointer can be compared directly with other MemberInfo
// pointers, because both come from the one loaded model.
const MemberInfo* member(const char* className, const char* memberName) {
    const MemberInfo* m = cls(className)->findMember(memberName);
    if (!m)
        throw std::invalid_argument(std::string("no member ") + className + "." + memberName);
    return m;
}

// Members of a class that its code computes: code-derived ones and the flags and held values, whose
// write-back the object system does itself.
bool computedByCode(const MemberInfo* m) {
    // Members derived by an OCL text are not counted here; DerivationTextsParse deals with those.
    // Widening this condition changes the expected lists and both totals in MembersComputedByCode.
    const DerivationKind k = m->derivation.kind;
    return k == DerivationKind::Code || k == DerivationKind::Flag || k == DerivationKind::Held;
}

} // namespace

TEST(BusinessClassesModel, LoadsFromTheProgramsResources) {
    const QStringList files = BusinessClassesModelFiles();
    // Has to stop the test when the count is wrong, because front() on the next line must not be
    // called on an empty list.
    ASSERT_EQ(files.size(), 17);
    // The prefix ":/" is Qt's notation for resources compiled into the program, so loading does
    // not depend on files lying beside the executable.
    EXPECT_TRUE(files.front().startsWith(":/"));
    EXPECT_EQ(str(model()->name()), BusinessClassesModelName);
    EXPECT_EQ(str(model()->root()->name), "BusinessClassesRoot");
    // Comparing shared pointers compares addresses, so an equal but separately loaded model would
    // fail here. The other tests need this identity, since they compare ClassInfo and MemberInfo
    // pointers obtained through separate calls.
    EXPECT_EQ(model(), LoadBusinessClassesModel()); // loaded once
}

// Each class is counted twice, once as abstract or concrete and once as persistent or transient.
// Both pairs must add up to the number of classes: 110 + 22 = 132 and 92 + 40 = 132. A new class
// therefore changes the total and one number of each pair.
TEST(BusinessClassesModel, Counts) {
    int concrete = 0, abstract = 0, persistent = 0, transient = 0;
    for (const ClassInfo* c : model()->classes()) {
        (c->abstract ? abstract : concrete)++;
        (c->persistent ? persistent : transient)++;
    }
    EXPECT_EQ(model()->classes().size(), 132u);
    EXPECT_EQ(concrete, 110);
    EXPECT_EQ(abstract, 22);
    EXPECT_EQ(persistent, 92);
    EXPECT_EQ(transient, 40);
    EXPECT_EQ(model()->associations().size(), 248u);
    // The root occupies numbers 0 to 21. One more member in the root would push the own members of
    // its subclasses up by one, and with them the numbers expected in MemberNumbers and the
    // generated constants.
    EXPECT_EQ(cls("BusinessClassesRoot")->memberCount(), 22); // its subclasses' own members start at 22
}

// Two associations may share a name if they come from different parts of the model. Their keys
// then take the form qualifier::name, and the qualifier may itself contain dots and spaces, as in
// "Tools.Gluing package::GluingMaterial".
TEST(BusinessClassesModel, NamesUsedTwiceHaveQualifiedKeys) {
    struct Row {
        const char* key;
        const char* owner;
        const char* role;
    } rows[] = {
        {"TreeBase Classificator::AllParents", "AbsTreeElement", "allParents"},
        {"Measurement::AllParents", "MeasurementElement", "allParents"},
        {"Tools.Gluing package::GluingMaterial", "Gluing", "material"},
        {"UserSettings::GluingMaterial", "UserConfig", "gluingMaterial"},
    };
    for (const Row& r : rows) {
        const AssociationInfo* a = model()->findAssociation(r.key);
        // Stops before the null pointer would be used on the next line. Streaming the key tells
        // which row failed, as a line number alone would be the same for the whole table.
        ASSERT_TRUE(a) << r.key;
        // Finding some association under the key is not enough: the two sharing a name could have
        // been swapped. The member at the first end tells them apart, for example Gluing.material
        // against UserConfig.gluingMaterial.
        EXPECT_EQ(a->ends[0].member, member(r.owner, r.role)) << r.key;
    }
    // The bare name of a shared association finds nothing, so a caller cannot get one of the two
    // by chance and must give the qualified key.
    EXPECT_EQ(model()->findAssociation("AllParents"), nullptr);
    EXPECT_EQ(model()->findAssociation("GluingMaterial"), nullptr);
    // A set drops duplicates, so its size equals the 248 associations only if the keys are all
    // different. Folding the case first makes keys that differ only in upper and lower case count
    // as duplicates too.
    QSet<QString> keys;
    for (const AssociationInfo* a : model()->associations())
        keys.insert(a->key.toCaseFolded());
    EXPECT_EQ(keys.size(), 248);
}

// The member numbers that generated access and the persistence adapters use; the kind says what the
// member holds (an Integer member may be a Boolean, which the adapters read as 0 or 1).
TEST(BusinessClassesModel, MemberNumbers) {
    // The first four kinds are attributes by value type. One and Many are links, to a single
    // object and to a list of objects, and for these the class at the other end is compared as
    // well.
    enum class K { String, Integer, Double, Blob, One, Many };
    // A row names the class that declares the member, since the loop rejects an inherited one. The
    // target is filled in for links only and stays empty for attributes, where it is not read. The
    // table is a selection: CompositePart has rows for 26 and 28 but none for 27, and such a gap
    // is simply not checked.
    struct Row {
        const char* cls;
        int number;
        const char* member;
        K kind;
        const char* target;
    } rows[] = {
        {"BusinessClassesRoot", 19, "description", K::One, "Description"},
        {"CoatingFilter", 22, "propDef", K::One, "PropDef"},
        {"CodificationObject", 29, "codificationCode", K::Many, "CodificationCode"},
        {"CodificationObject", 31, "codificationGroup", K::One, "CodificationGroup"},
        {"CodificationObject", 33, "nativeObject", K::One, "NameAbleObject"},
        {"CodificationObjectCode", 22, "templateItem", K::One, "CodificationTemplateItem"},
        {"CodificationObjectCode", 24, "codificationCode", K::One, "CodificationCode"},
        {"CodificationObjectCode", 25, "codificationObject", K::One, "CodificationObject"},
        {"CompositePart", 24, "vMin", K::Double, ""},
        {"CompositePart", 25, "vMax", K::Double, ""},
        {"CompositePart", 26, "options", K::Integer, ""},
        {"CompositePart", 28, "kind", K::Integer, ""},
        {"CompositePart", 36, "measurementUnit", K::One, "MeasurementUnit"},
        {"CompositePart", 37, "composite", K::One, "Composite"},
        {"CoupleFilter", 23, "propDefGroup", K::One, "PropDefGroup"},
        {"Description", 22, "strings", K::Blob, ""},
        {"Description", 23, "hashA", K::String, ""},
        {"Description", 24, "owner_id", K::Integer, ""},
        {"Description", 25, "owner", K::One, "BusinessClassesRoot"},
        {"DesignationPatternMask", 22, "value", K::String, ""},
        {"FieldDef", 22, "expression", K::String, ""},
        {"FieldDef", 23, "prefix", K::String, ""},
        {"FieldDef", 24, "alignment", K::Integer, ""},
        {"FieldDef", 25, "fieldType", K::Integer, ""},
        {"FieldDef", 26, "options", K::Integer, ""},
        {"FieldDef", 28, "numb", K::Integer, ""},
        {"FieldDef", 30, "nativeNumb", K::Integer, ""},
        {"FieldDef", 39, "measurementUnit", K::One, "MeasurementUnit"},
        {"FieldDef", 40, "designationPattern", K::One, "DesignationPattern"},
        {"FieldDef", 41, "basedOn", K::One, "FieldDef"},
        {"FieldDef", 42, "baseTo", K::Many, "FieldDef"},
        {"FieldDef", 46, "propDef", K::One, "PropDef"},
        {"HavingCategory", 22, "havingObject", K::One, "SelectedAbleObject"},
        {"HavingCategory", 23, "admCategory", K::One, "AdmCategory"},
        {"Library1C", 22, "automationServer", K::String, ""},
        {"Library1C", 23, "folderName", K::String, ""},
        {"Library1C", 24, "serverName", K::String, ""},
        {"Library1C", 25, "catalogName", K::String, ""},
        {"Library1C", 26, "configuration", K::Integer, ""},
        {"Library1C", 29, "name", K::String, ""},
        {"Library1C", 30, "options", K::Integer, ""},
        {"Library1C", 32, "ref", K::String, ""},
        {"Library1C", 40, "binding1C", K::Many, "Binding1C"},
        {"MeasurementElement", 22, "id", K::String, ""},
        {"MeasurementElement", 23, "caption", K::String, ""},
        {"MeasurementElement", 27, "partOf", K::One, "MeasurementEntity"},
        {"PropDefDomain", 28, "objectID", K::String, ""},
        {"PropDefDomain", 29, "name", K::String, ""},
        {"PropDefDomain", 31, "propDefGroupNative", K::Many, "PropDefGroup"},
        {"PropSubValue", 23, "ownerPropValue", K::One, "PropValue"},
        {"PropSubValue", 24, "item", K::Many, "PropDefEnumItem"},
        {"PropSubValueItem", 22, "propSubValue", K::One, "PropSubValue"},
        {"PropSubValueItem", 23, "item", K::One, "PropDefEnumItem"},
        {"PropValue", 22, "bu_Origin", K::Double, ""},
        {"PropValue", 23, "bu_Min", K::Double, ""},
        {"PropValue", 24, "bu_Max", K::Double, ""},
        {"PropValue", 25, "textValue", K::String, ""},
        {"PropValue", 26, "formatType", K::Integer, ""},
        {"PropValue", 33, "options", K::Integer, ""},
        {"PropValue", 49, "propSubValue", K::Many, "PropSubValue"},
        {"PropValue", 52, "propDef", K::One, "PropDef"},
        {"PropValue", 53, "propHavingObject", K::One, "PropHavingObject"},
        {"PropValue", 54, "enumItem", K::One, "PropDefEnumItem"},
        {"PropValue", 55, "context", K::One, "Context"},
        {"ReportRange", 22, "options", K::Integer, ""},
        {"ReportRange", 26, "rangeObject", K::One, "SelectedAbleObject"},
        {"ReportRange", 27, "reportTemplate", K::One, "ReportTemplate"},
        {"SelectedAbleObject", 34, "admCategory", K::Many, "AdmCategory"},
        {"SelectedAbleObject", 37, "reportTemplate", K::Many, "ReportTemplate"},
        {"SortamentMaterialTypoSizeValue", 22, "typoSizeValue", K::One, "TypoSizeValue"},
        {"SortamentMaterialTypoSizeValue", 23, "sortamentMaterial", K::One, "SortamentMaterial"},
        {"SortamentPropDef", 22, "options", K::Integer, ""},
        {"SortamentPropDef", 23, "hashA", K::String, ""},
        {"SortamentPropDef", 24, "propDef", K::One, "PropDef"},
        {"SortamentPropDef", 25, "sortament", K::One, "Sortament"},
        {"SupplierProduct", 22, "product", K::One, "NameAbleObject"},
        {"SupplierProduct", 23, "supplier", K::One, "Supplier"},
        {"CodificationAttributeItem", 23, "itemValue", K::String, ""},
        {"CodificationAttributeItem", 25, "status", K::Integer, ""},
        {"CodificationAttributeItem", 26, "attribute", K::One, "CodificationAttribute"},
        {"CodificationAttributeItem", 27, "inTable", K::Many, "SubObjectInTable"},
        {"CodificationCode", 23, "code", K::String, ""},
        {"CodificationCode", 24, "codificationObject", K::Many, "CodificationObject"},
        {"CodificationCode", 26, "attributeItem", K::One, "CodificationAttributeItem"},
        {"CodificationCode", 27, "inTable", K::One, "SubObjectInTable"},
        {"CodificationNamedObject", 23, "name", K::String, ""},
        {"CodificationNamedObject", 25, "status", K::Integer, ""},
        {"CodificationTemplateItem", 24, "num", K::Integer, ""},
        {"CodificationTemplateItem", 28, "objectCode", K::Many, "CodificationObjectCode"},
        {"CodificationTemplateItem", 29, "codificationTable", K::One, "CodificationTable"},
        {"CodificationTemplateItem", 30, "template", K::One, "CodificationTemplate"},
        {"SubObjectInTable", 23, "attributeItem", K::Many, "CodificationAttributeItem"},
        {"SubObjectInTable", 25, "codificationTable", K::One, "CodificationTable"},
        {"SubObjectInTable", 26, "subObject", K::One, "PropHavingObject"},
        {"MeasurementEntity", 32, "parts", K::Many, "MeasurementElement"},
        {"MeasurementEntity", 35, "propDef", K::Many, "PropDef"},
        {"MeasurementUnit", 28, "designation", K::String, ""},
        {"MeasurementUnit", 29, "isBasic", K::Integer, ""},
        {"MeasurementUnit", 30, "toBasicFormula", K::String, ""},
        {"MeasurementUnit", 31, "fromBasicFactor", K::Double, ""},
        {"MeasurementUnit", 32, "fromBasicFormula", K::String, ""},
        {"MeasurementUnit", 37, "fieldDef", K::Many, "FieldDef"},
        {"MeasurementUnit", 38, "externalPropDef", K::Many, "ExternalPropDef"},
        {"MeasurementUnit", 39, "compositePart", K::Many, "CompositePart"},
        {"AdmElement", 40, "name", K::String, ""},
        {"AdmElement", 44, "objectID", K::String, ""},
        {"AdmElement", 46, "partOf", K::One, "AdmCategoryGroup"},
        {"Binding1C", 40, "code", K::String, ""},
        {"Binding1C", 41, "name", K::String, ""},
        {"Binding1C", 42, "propHavingObject", K::One, "PropHavingObject"},
        {"Binding1C", 43, "library1C", K::One, "Library1C"},
        {"ClassificationElement", 40, "extKey", K::String, ""},
        {"ClassificationElement", 45, "propHavingProxy", K::One, "PropHavingProxy"},
        {"DesignationPattern", 40, "options", K::Integer, ""},
        {"DesignationPattern", 54, "hashA", K::String, ""},
        {"DesignationPattern", 56, "fieldDef", K::Many, "FieldDef"},
        {"DesignationPattern", 65, "owner", K::One, "PropHavingObject"},
        {"PropDefEnumItem", 40, "itemValue", K::String, ""},
        {"PropDefEnumItem", 41, "code", K::String, ""},
        {"PropDefEnumItem", 43, "propValue", K::Many, "PropValue"},
        {"PropDefEnumItem", 44, "propSubValue", K::Many, "PropSubValue"},
        {"PropDefEnumItem", 47, "propDef", K::One, "PropDef"},
        {"PropDefEnumItem", 48, "coatingEx", K::Many, "CoatingEx"},
        {"PropHavingObject", 40, "options", K::Integer, ""},
        {"PropHavingObject", 45, "codificationTable", K::Many, "CodificationTable"},
        {"PropHavingObject", 49, "designationPattern", K::One, "DesignationPattern"},
        {"PropHavingObject", 50, "binding1C", K::Many, "Binding1C"},
        {"PropHavingObject", 53, "classificationLeaf", K::Many, "ClassificationLeaf"},
        {"PropHavingObject", 59, "propValue", K::Many, "PropValue"},
        {"Substitution", 40, "substitutedby", K::One, "Material"},
        {"Substitution", 41, "substitutes", K::One, "Material"},
        {"CodificationAttribute", 29, "items", K::Many, "CodificationAttributeItem"},
        {"CodificationAttribute", 30, "codificationTopic", K::One, "CodificationTopic"},
        {"CodificationAttribute", 31, "tables", K::Many, "CodificationTable"},
        {"CodificationGroup", 27, "code", K::String, ""},
        {"CodificationGroup", 32, "template", K::One, "CodificationTemplate"},
        {"CodificationGroup", 33, "codificationObjects", K::Many, "CodificationObject"},
        {"CodificationGroup", 36, "partOf", K::One, "CodificationGroup"},
        {"CodificationGroup", 37, "members", K::Many, "CodificationGroup"},
        {"CodificationTable", 27, "codeSize", K::Integer, ""},
        {"CodificationTable", 28, "options", K::Integer, ""},
        {"CodificationTable", 32, "items", K::Many, "CodificationTemplateItem"},
        {"CodificationTable", 33, "attribute", K::One, "CodificationAttribute"},
        {"CodificationTable", 34, "tableOwner", K::One, "Sortament"},
        {"CodificationTable", 35, "subObject", K::Many, "PropHavingObject"},
        {"CodificationTemplate", 27, "groups", K::Many, "CodificationGroup"},
        {"CodificationTemplate", 29, "items", K::Many, "CodificationTemplateItem"},
        {"CodificationTopic", 27, "needAttribute", K::Integer, ""},
        {"CodificationTopic", 28, "topic", K::Integer, ""},
        {"CodificationTopic", 33, "attributes", K::Many, "CodificationAttribute"},
        {"AdmCategory", 50, "havingObject", K::Many, "SelectedAbleObject"},
        {"AdmCategoryGroup", 50, "parts", K::Many, "AdmElement"},
        {"ClassificationLeaf", 46, "code", K::String, ""},
        {"ClassificationLeaf", 47, "designation", K::String, ""},
        {"ClassificationLeaf", 48, "extClassID", K::String, ""},
        {"ClassificationLeaf", 52, "externalProp", K::Many, "ExternalProp"},
        {"ClassificationLeaf", 55, "partOfM", K::One, "ClassificationNode"},
        {"ClassificationLeaf", 57, "protoType", K::One, "PropHavingObject"},
        {"ClassificationNode", 46, "name", K::String, ""},
        {"ClassificationNode", 54, "partOfG", K::One, "ClassificationNode"},
        {"ClassificationNode", 55, "partsG", K::Many, "ClassificationNode"},
        {"ClassificationNode", 57, "externalProp", K::Many, "ExternalProp"},
        {"ClassificationNode", 58, "partsM", K::Many, "ClassificationLeaf"},
        {"ExternalEnum", 46, "value", K::String, ""},
        {"ExternalEnum", 47, "externalProp", K::Many, "ExternalProp"},
        {"ExternalEnum", 48, "externalPropDef", K::One, "ExternalPropDef"},
        {"ExternalProp", 46, "value", K::String, ""},
        {"ExternalProp", 48, "numberOriginal", K::Double, ""},
        {"ExternalProp", 50, "enumValue", K::One, "ExternalEnum"},
        {"ExternalProp", 51, "classificationLeaf", K::One, "ClassificationLeaf"},
        {"ExternalProp", 52, "externalPropDef", K::One, "ExternalPropDef"},
        {"ExternalProp", 53, "inhFrom", K::One, "ClassificationNode"},
        {"ExternalPropDef", 46, "code", K::String, ""},
        {"ExternalPropDef", 48, "name", K::String, ""},
        {"ExternalPropDef", 49, "options", K::Integer, ""},
        {"ExternalPropDef", 50, "priority", K::Integer, ""},
        {"ExternalPropDef", 51, "propType", K::Integer, ""},
        {"ExternalPropDef", 55, "measurementUnit", K::One, "MeasurementUnit"},
        {"ExternalPropDef", 56, "externalProp", K::Many, "ExternalProp"},
        {"ExternalPropDef", 57, "category", K::One, "ExternalPropDefCategory"},
        {"ExternalPropDef", 58, "externalEnum", K::Many, "ExternalEnum"},
        {"ExternalPropDefCategory", 46, "name", K::String, ""},
        {"ExternalPropDefCategory", 47, "priority", K::Integer, ""},
        {"ExternalPropDefCategory", 48, "externalPropDef", K::Many, "ExternalPropDef"},
        {"AbsCouple", 60, "leftMember", K::One, "AbsTreeElement"},
        {"AbsCouple", 61, "rightMember", K::One, "AbsTreeElement"},
        {"Composite", 60, "hashA", K::String, ""},
        {"Composite", 63, "parts", K::Many, "CompositePart"},
        {"Composite", 65, "compositeOwners", K::One, "Material"},
        {"Composite", 66, "compositeMembers", K::One, "Material"},
        {"IDAbleObject", 60, "objectID", K::String, ""},
        {"PropHavingProxy", 60, "classificationElement", K::One, "ClassificationElement"},
        {"SortamentMaterial", 60, "hashR", K::String, ""},
        {"SortamentMaterial", 61, "sortamentEx", K::Many, "SortamentEx"},
        {"SortamentMaterial", 62, "typoSizeValue", K::Many, "TypoSizeValue"},
        {"SortamentMaterial", 65, "gost_TU", K::One, "GOST_TU"},
        {"SortamentMaterial", 66, "material", K::One, "Material"},
        {"SortamentMaterial", 67, "sortament", K::One, "Sortament"},
        {"TypoSizeValue", 60, "itemValue", K::String, ""},
        {"TypoSizeValue", 61, "itemKey", K::String, ""},
        {"TypoSizeValue", 63, "hidden", K::String, ""},
        {"TypoSizeValue", 67, "hashP", K::String, ""},
        {"TypoSizeValue", 70, "sortamentEx", K::Many, "SortamentEx"},
        {"TypoSizeValue", 71, "sortamentMaterial", K::Many, "SortamentMaterial"},
        {"TypoSizeValue", 73, "sortament", K::One, "Sortament"},
        {"CoatingEx", 63, "hashP", K::String, ""},
        {"CoatingEx", 64, "enumItem", K::One, "PropDefEnumItem"},
        {"Couple", 62, "hashP", K::String, ""},
        {"Gluing", 66, "hashA", K::String, ""},
        {"Gluing", 67, "hashP", K::String, ""},
        {"Gluing", 68, "material", K::One, "Material"},
        {"NameAbleObject", 61, "name", K::String, ""},
        {"NameAbleObject", 65, "codificationObject", K::One, "CodificationObject"},
        {"NameAbleObject", 66, "supplier", K::Many, "Supplier"},
        {"ReportTemplate", 61, "name", K::String, ""},
        {"ReportTemplate", 62, "title", K::String, ""},
        {"ReportTemplate", 68, "hashA", K::String, ""},
        {"ReportTemplate", 70, "rangeObject", K::Many, "SelectedAbleObject"},
        {"AbsTreeElement", 73, "hashA", K::String, ""},
        {"AbsTreeElement", 74, "hashP", K::String, ""},
        {"AbsTreeElement", 75, "hashR", K::String, ""},
        {"AbsTreeElement", 76, "absCoupleLeft", K::Many, "AbsCouple"},
        {"AbsTreeElement", 77, "absCoupleRight", K::Many, "AbsCouple"},
        {"AbsTreeElement", 84, "partOf", K::One, "AbsTreeNode"},
        {"GOST", 68, "url", K::String, ""},
        {"GOST", 69, "title", K::String, ""},
        {"GOST", 72, "hashP", K::String, ""},
        {"GOST", 73, "hashA", K::String, ""},
        {"GOST", 74, "hashR", K::String, ""},
        {"GOST", 75, "gost_Proxy", K::Many, "GOST_Proxy"},
        {"SortamentEx", 68, "code", K::String, ""},
        {"SortamentEx", 72, "hashA", K::String, ""},
        {"SortamentEx", 73, "hashP", K::String, ""},
        {"SortamentEx", 79, "sortamentMaterial", K::One, "SortamentMaterial"},
        {"SortamentEx", 80, "typoSizeValue", K::One, "TypoSizeValue"},
        {"AbsTreeNode", 91, "parts", K::Many, "AbsTreeElement"},
        {"Context", 90, "contextPropValue", K::Many, "PropValue"},
        {"PropDef", 90, "propType", K::Integer, ""},
        {"PropDef", 91, "code", K::String, ""},
        {"PropDef", 94, "fieldDefs", K::Many, "FieldDef"},
        {"PropDef", 95, "values", K::Many, "PropValue"},
        {"PropDef", 96, "measurementEntity", K::One, "MeasurementEntity"},
        {"PropDef", 98, "items", K::Many, "PropDefEnumItem"},
        {"PropDef", 100, "sortament", K::Many, "Sortament"},
        {"PropDef", 102, "coatingFilter", K::One, "CoatingFilter"},
        {"Supplier", 95, "product", K::Many, "NameAbleObject"},
        {"PropDefGroup", 98, "propDefDomainNative", K::One, "PropDefDomain"},
        {"PropDefGroup", 99, "coupleFilter", K::One, "CoupleFilter"},
        {"GOST_Proxy", 92, "gost", K::One, "GOST"},
        {"Material", 90, "code", K::String, ""},
        {"Material", 92, "ability", K::Integer, ""},
        {"Material", 99, "gost_Mat", K::One, "GOST_Mat"},
        {"Material", 100, "substitutes", K::Many, "Material"},
        {"Material", 102, "substitutedby", K::Many, "Material"},
        {"Material", 108, "compositeMembers", K::Many, "Material"},
        {"Material", 110, "compositeOwners", K::Many, "Material"},
        {"Material", 112, "sortament", K::Many, "Sortament"},
        {"Material", 114, "gluing", K::Many, "Gluing"},
        {"Sortament", 95, "baseCodificationTable", K::One, "CodificationTable"},
        {"Sortament", 96, "material", K::Many, "Material"},
        {"Sortament", 99, "shape", K::One, "Shape"},
        {"Sortament", 100, "propDef", K::Many, "PropDef"},
        {"Sortament", 104, "gost_SORT", K::One, "GOST_SORT"},
        {"Sortament", 105, "typoSizeValue", K::Many, "TypoSizeValue"},
        {"Sortament", 106, "processing", K::One, "Processing"},
        {"GOST_Mat", 93, "material", K::Many, "Material"},
        {"GOST_SORT", 93, "sortament", K::Many, "Sortament"},
        {"GOST_TU", 94, "sortamentMaterial", K::Many, "SortamentMaterial"},
        {"Processing", 91, "sortament", K::Many, "Sortament"},
        {"Shape", 91, "sortament", K::Many, "Sortament"},
        {"Sortament", 97, "SortamentMaterial", K::Many, "SortamentMaterial"},
    };
    // Numbers count through the inheritance chain, with inherited members before a class's own.
    // CoatingFilter.propDef has number 22 because the root uses 0 to 21. Inserting a member in a
    // base class therefore shifts the rows of the classes below it, even though nothing in those
    // classes changed.
    for (const Row& r : rows) {
        const ClassInfo* c = cls(r.cls);
        // Guards the lookup by number on the next line against an index past the end. It is an
        // ASSERT, so the first number out of range ends the test and the rows after it are not
        // looked at.
        ASSERT_LT(r.number, c->memberCount()) << r.cls << "." << r.member;
        const MemberInfo* m = c->member(r.number);
        EXPECT_EQ(str(m->name), r.member) << r.cls << " " << r.number;
        // The name alone would also match when the number falls among inherited members. Comparing
        // the owner makes sure that the class of the row declares the member itself.
        EXPECT_EQ(m->owner, c) << r.cls << "." << r.member << " is declared by " << str(m->owner->name);
        // Without a default branch, a kind added to the enum but not handled here would have its
        // type go unchecked, though a compiler can warn about the missing case.
        switch (r.kind) {
        case K::String:
            EXPECT_EQ(m->type, AttributeType::String) << r.member;
            break;
        case K::Integer:
            EXPECT_TRUE(m->type == AttributeType::Integer || m->type == AttributeType::Boolean) << r.member;
            break;
        case K::Double:
            EXPECT_EQ(m->type, AttributeType::Double) << r.member;
            break;
        case K::Blob:
            EXPECT_EQ(m->type, AttributeType::Blob) << r.member;
            break;
        case K::One:
        case K::Many:
            // One branch serves both link kinds: One expects a SingleLink and Many a MultiLink. So
            // PropValue.propDef must be single, while its opposite PropDef.values must be a list.
            EXPECT_EQ(m->kind, r.kind == K::One ? MemberKind::SingleLink : MemberKind::MultiLink) << r.member;
            // The target is dereferenced on the next line, so a link without one has to stop the
            // test here.
            ASSERT_TRUE(m->target) << r.member;
            EXPECT_EQ(str(m->target->name), r.target) << r.cls << "." << r.member;
            break;
        }
        // Attribute rows must also hold a value of their own and not a derived one, because a
        // number used to read and write a column is of no use for a computed member. Links are
        // left out, as their kind was already compared in the switch.
        if (r.kind != K::One && r.kind != K::Many) {
            EXPECT_TRUE(m->isAttribute() && !m->isDerived()) << r.cls << "." << r.member;
        }
    }
}

// Every member that the class's code computes, in model order; "*" marks one that can also be
// written (a write-back in code, a flag, or a held value).
TEST(BusinessClassesModel, MembersComputedByCode) {
    // One row holds the names of one class in a single string, separated by single spaces. A
    // doubled space would produce an empty name, which would be counted in the total and match no
    // member.
    struct Row {
        const char* cls;
        const char* members;
    } rows[] = {
        {"BusinessClassesRoot", "imageIndex"},
        {"ClassificationRoutine",
         "canCreateClassificationNode canCreateClassificationLeaf canUpdateClassificationNode "
         "canUpdateClassificationLeaf canDeleteClassificationLeaf canDeleteClassificationNode "
         "canUpdateExternalProp active*"},
        {"CodificationObject", "code inComplete delimitedCode hasNilMandatoryCode"},
        {"CodificationRootObject", "emptyAttributeItem"},
        {"CompositePart", "isUnknown* isRange* isByMass* isByObjem* isByNone*"},
        {"FieldDef", "fullName shortName decimalSeparatorPoint* masked* propHavingObjectPresentation"},
        {"FontManagedPage", "checked*"},
        {"Library1C", "singleBinding* importCodes* checked* connectionString fileVariant* clearCodes*"},
        {"PropDefDomain", "id"},
        {"PropSubValue", "format"},
        {"PropValue", "format du_Min du_Max du_Origin derivedFormatType visibleAtDesignation* prefix* "
                      "suffix* hintOfSize formatBasic asBoolean* asText* asColor*"},
        {"RDRoot", "publicID*"},
        {"Report1C", "fileName"},
        {"ReportRange", "isTemporary* isHidden*"},
        {"SelectedAbleObject", "abilited"},
        {"tmpCoatingEx", "checkState"},
        {"CodificationAttributeItem", "objectID*"},
        {"CodificationNamedObject", "objectID* hidden*"},
        {"UserConfig", "legacyConnectedChecked* legacyNotConnectedChecked* coViewInherited* abilitedShape "
                       "abilitedGost_Sort abilitedSortament abilitedEndSortamentGroup abilitedEndGostGroup "
                       "gluingEndMaterialGroup abilitedSortamentMaterial compositesMaterial "
                       "abilitedEndMaterialGroup abilitedEndProcessingGroup abilitedProcessing "
                       "coupleEndMaterialGroup gluingMaterial abilitedGost_Mat abilitedEndShapeGroup "
                       "abilitedGost_TU abilitedMaterial coupleMaterial compositesEndMaterialGroup"},
        {"AdmElement", "isNew*"},
        {"ClassificationElement", "objectID"},
        {"DesignationPattern", "deleteLeadingPrefix* orderingCustom* orderingUseStatus* hideEmptySizes* "
                               "hasSortamentDocument hasMaterialDocument hasShape hasMaterial hasSortament "
                               "hasGostTUName hasSortamentEx hasTypoSizeValue"},
        {"PropDefEnumItem", "checked* propDefOrdered"},
        {"PropHavingObject", "designation coPropValues"},
        {"SelReference", "page"},
        {"ExternalTool", "fullFileName"},
        {"PropDefFilter", "isAll* userConfig"},
        {"CodificationTable", "nilCode"},
        {"Dummy", "checked*"},
        {"AdmCategory", "enabled checked* tmpChecked*"},
        {"AdmCategoryGroup", "temporary*"},
        {"ExternalProp", "display propType"},
        {"ExternalPropDef", "updateable validateable"},
        {"TypoSizeValue", "itemOrder hiddenVisibleAtDesignation*"},
        {"Gluing", "abilityArea* isInherited*"},
        {"ReportTemplate", "viewType* onlyAbilited* includeVodudorud* rangeType*"},
        {"GOST", "types"},
        {"SortamentEx", "derivedOrder derivedName"},
        {"PropDef", "asEnumSet"},
        {"Sortament", "nilCode"},
    };
    // The totals are taken from the table and not from the model. They guard the table itself: a
    // name dropped from a row together with its member in the model would still compare equal row
    // by row, but would change the 122.
    int total = 0, writable = 0;
    // Remembers which classes have a row, so that the last loop can demand that the remaining ones
    // compute nothing in code.
    QSet<QString> listed;
    for (const Row& r : rows) {
        const ClassInfo* c = cls(r.cls);
        QStringList expected, got;
        for (QString name : QString(r.members).split(' ')) {
            expected << name;
            total++;
            // endsWith() gives a bool, which adds 1 for a starred name and 0 for a plain one. The
            // row "checked* propDefOrdered" adds 2 to the total and 1 to the writable count.
            writable += name.endsWith('*');
        }
        // Begins at the first own member so that an inherited one is expected only in the row of
        // its declaring class. imageIndex, for instance, stands in the root's row and is not
        // repeated for the subclasses.
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i) {
            const MemberInfo* m = c->member(i);
            if (computedByCode(m))
                got << m->name + (m->isMutable() ? "*" : "");
        }
        // Both lists are sorted, so the order of names within a row has no effect on the result. A
        // missing name, an extra one or a wrong star still makes them differ. The star is part of
        // the string, so it must be appended before sorting on both sides.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << r.cls;
        listed.insert(r.cls);
    }
    EXPECT_EQ(total, 122);
    EXPECT_EQ(writable, 47);
    // Covers the other direction. A class without a row must have no code-computed member of its
    // own, so adding the first such member to a class fails here until the class gets a row.
    for (const ClassInfo* c : model()->classes()) {
        if (listed.contains(c->name))
            continue;
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
            EXPECT_FALSE(computedByCode(c->member(i))) << str(c->name + "." + c->member(i)->name);
    }
}

// Checks members that are kept as bits of another, integer member of the same class. Mask,
// inversion, write protection and the word itself are compared, since a wrong mask would read or
// overwrite a neighbouring flag in the same word.
TEST(BusinessClassesModel, FlagWords) {
    // A mask usually has a single bit, but two ReportTemplate rows have four: 15 covers the lowest
    // four bits and 240 the next four. Together with 256 and 512 they share one word without
    // overlapping. With the word at 289, masking gives 1 for rangeType, 32 for viewType and 256
    // for onlyAbilited.
    struct Row {
        const char* cls;
        const char* member;
        int mask;
        bool inverted;
        bool readOnly;
        // Most flags live in the member called options, so only rows using another word, such as
        // status or ability, name it. The field must stay last for the shorter rows to pick up
        // this default.
        const char* word = "options";
    } rows[] = {
        {"DesignationPattern", "orderingCustom", 2, false, false},
        {"DesignationPattern", "orderingUseStatus", 4, false, false},
        {"DesignationPattern", "deleteLeadingPrefix", 8, false, false},
        {"DesignationPattern", "hideEmptySizes", 16, false, false},
        {"FieldDef", "masked", 1, false, false},
        {"FieldDef", "decimalSeparatorPoint", 2, false, false},
        {"CompositePart", "isByMass", 64, false, false},
        {"CompositePart", "isByObjem", 128, false, false},
        {"CompositePart", "isByNone", 256, false, false},
        {"CompositePart", "isRange", 512, false, false},
        {"CompositePart", "isUnknown", 1024, false, false},
        {"PropValue", "visibleAtDesignation", 1, true, false},
        {"TypoSizeValue", "hiddenVisibleAtDesignation", 1, true, false},
        {"ReportTemplate", "onlyAbilited", 256, false, false},
        {"ReportTemplate", "includeVodudorud", 512, false, false},
        {"ReportRange", "isTemporary", 1, false, false},
        {"ReportRange", "isHidden", 2, false, false},
        {"ExternalPropDef", "updateable", 1, false, true},
        {"ExternalPropDef", "validateable", 2, false, true},
        {"PropDefFilter", "isAll", 1, false, false},
        {"Library1C", "singleBinding", 2, false, false},
        {"Library1C", "importCodes", 4, false, false},
        {"Library1C", "fileVariant", 8, false, false},
        {"Library1C", "clearCodes", 16, false, false},
        // Small numbers kept in place in the word.
        {"ReportTemplate", "rangeType", 15, false, false},
        {"ReportTemplate", "viewType", 240, false, false},
        {"CodificationNamedObject", "hidden", 1, false, false, "status"},
        {"ClassificationRoutine", "canCreateClassificationNode", 1, false, true, "ability"},
        {"ClassificationRoutine", "canCreateClassificationLeaf", 2, false, true, "ability"},
        {"ClassificationRoutine", "canUpdateClassificationNode", 4, false, true, "ability"},
        {"ClassificationRoutine", "canUpdateClassificationLeaf", 8, false, true, "ability"},
        {"ClassificationRoutine", "canUpdateExternalProp", 16, false, true, "ability"},
        {"ClassificationRoutine", "canDeleteClassificationNode", 32, false, true, "ability"},
        {"ClassificationRoutine", "canDeleteClassificationLeaf", 64, false, true, "ability"},
    };
    // Counted over the model in a second pass and compared with the number of rows at the end. The
    // first loop alone would not notice a flag that the table lacks.
    int flags = 0;
    for (const Row& r : rows) {
        const MemberInfo* m = member(r.cls, r.member);
        // The flag details belong to this kind of derivation only, so the test stops before
        // reading them from a member derived in another way.
        ASSERT_EQ(m->derivation.kind, DerivationKind::Flag) << r.cls << "." << r.member;
        const FlagSpec& f = m->derivation.flag;
        EXPECT_EQ(f.mask, r.mask) << r.cls << "." << r.member;
        EXPECT_EQ(f.inverted, r.inverted) << r.cls << "." << r.member;
        // The read-only rows are the flags that stand without a star in MembersComputedByCode,
        // such as ExternalPropDef.updateable. Changing this property means changing both tables.
        EXPECT_EQ(f.readOnly, r.readOnly) << r.cls << "." << r.member;
        EXPECT_EQ(str(f.word), r.word) << r.cls << "." << r.member;
        // The model keeps the word both by name and by member number, and the two must agree. For
        // FieldDef.masked the name is options, which MemberNumbers lists as 26. A stale number
        // would make the flag read its bits from a different member.
        EXPECT_EQ(f.wordMember, member(r.cls, r.word)->index);
    }
    // Adds 1 for each own member derived as a flag. Since the rows are all different and each was
    // found to be a flag, equal counts mean that the table is complete.
    for (const ClassInfo* c : model()->classes())
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
            flags += c->member(i)->derivation.kind == DerivationKind::Flag;
    EXPECT_EQ(flags, int(std::size(rows)));
}

// The classes stored partly outside the database: their keys and catalogue links have columns, the
// members read through the classification engine have none.
TEST(BusinessClassesModel, MembersKeptOutsideTheDatabase) {
    // The attributes come first, followed by the links in pairs, one line for each end.
    // ExternalProp.enumValue is followed by ExternalEnum.externalProp, for example. A link kept
    // outside has to be marked at both ends, so a new one adds two lines.
    const char* outside[] = {"ExternalPropDefCategory.name",
                             "ExternalPropDefCategory.priority",
                             "ClassificationLeaf.code",
                             "ClassificationLeaf.designation",
                             "ClassificationLeaf.extClassID",
                             "ClassificationNode.name",
                             "ExternalEnum.value",
                             "ExternalProp.value",
                             "ExternalProp.numberOriginal",
                             "ExternalPropDef.code",
                             "ExternalPropDef.name",
                             "ExternalPropDef.options",
                             "ExternalPropDef.priority",
                             "ExternalPropDef.propType",
                             "ExternalProp.enumValue",
                             "ExternalEnum.externalProp",
                             "ExternalProp.classificationLeaf",
                             "ClassificationLeaf.externalProp",
                             "ExternalProp.externalPropDef",
                             "ExternalPropDef.externalProp",
                             "ClassificationNode.partOfG",
                             "ClassificationNode.partsG",
                             "ExternalPropDef.category",
                             "ExternalPropDefCategory.externalPropDef",
                             "ExternalProp.inhFrom",
                             "ClassificationNode.externalProp",
                             "ClassificationLeaf.partOfM",
                             "ClassificationNode.partsM",
                             "ExternalEnum.externalPropDef",
                             "ExternalPropDef.externalEnum"};
    QSet<QString> expected;
    for (const char* e : outside)
        expected.insert(e);
    // Collected from the model without looking at the expected names. Comparing the two sets
    // therefore catches a member wrongly marked as external as well as one that lost its mark.
    QSet<QString> got;
    int partlyOutside = 0;
    for (const ClassInfo* c : model()->classes()) {
        // Counts the marked classes by adding the bool as 0 or 1. The expected 6 equals the number
        // of different classes named in the list above.
        partlyOutside += c->partiallyExternal;
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
            if (c->member(i)->external)
                got.insert(c->name + "." + c->member(i)->name);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(partlyOutside, 6);
    // These members have a column although classes of this group keep others outside: a key, a
    // link to the catalogue object and a link to the unit. Marking a whole class as external would
    // lose them.
    EXPECT_TRUE(member("ClassificationElement", "extKey")->hasColumn());
    EXPECT_TRUE(member("ClassificationLeaf", "protoType")->hasColumn());
    EXPECT_TRUE(member("ExternalPropDef", "measurementUnit")->hasColumn());
    EXPECT_FALSE(member("ClassificationLeaf", "partOfM")->hasColumn());
    // A member can be stored and still have no column, as partOfM is here. Code that builds
    // database statements must therefore ask hasColumn(), because isStored() alone does not tell
    // that a column exists.
    EXPECT_TRUE(member("ClassificationLeaf", "partOfM")->isStored());
}

// A link class's own list on a class that also inherits the other end's list gets a name of its own.
TEST(BusinessClassesModel, LinkObjectLists) {
    // The role leads straight to the objects at the far end, while the list leads to the link
    // objects in between. The list is named either after the link class, as SortamentMaterial, or
    // by role and link class joined: compositeMembers + Composite gives compositeMembersComposite.
    // Material is at both ends of Composite, so the class name alone would be needed twice there.
    struct Row {
        const char* cls;
        const char* role;
        const char* list;
    } rows[] = {
        {"Sortament", "material", "SortamentMaterial"},
        {"Material", "sortament", "SortamentMaterial"},
        {"Material", "compositeMembers", "compositeMembersComposite"},
        {"Material", "compositeOwners", "compositeOwnersComposite"},
        {"Material", "substitutes", "substitutesSubstitution"},
        {"Material", "substitutedby", "substitutedbySubstitution"},
        {"SelectedAbleObject", "reportTemplate", "ReportRange"},
        {"ReportTemplate", "rangeObject", "rangeObjectReportRange"},
        {"SelectedAbleObject", "admCategory", "HavingCategory"},
        {"AdmCategory", "havingObject", "havingObjectHavingCategory"},
        {"NameAbleObject", "supplier", "SupplierProduct"},
        {"Supplier", "product", "productSupplierProduct"},
        {"PropHavingObject", "codificationTable", "SubObjectInTable"},
        {"CodificationObject", "codificationCode", "CodificationObjectCode"},
    };
    for (const Row& r : rows) {
        const MemberInfo* role = member(r.cls, r.role);
        // Only a role whose association has a link class is expected to have such a list. The
        // check must stop the test, because the following lines use the pointer.
        ASSERT_TRUE(role->linkObjects) << r.cls << "." << r.role;
        EXPECT_EQ(str(role->linkObjects->name), r.list);
        // The list takes the number directly after its role. Sortament.material is 96 and its
        // SortamentMaterial list 97, which are also the values expected of the generated
        // constants. The number after such a role is therefore taken and cannot go to another
        // member.
        EXPECT_EQ(role->linkObjects->index, role->index + 1);
        // The list must hold objects of the association's link class and not those of the far end.
        // For Sortament.material that means SortamentMaterial objects, where the role itself gives
        // Material ones.
        EXPECT_EQ(role->linkObjects->target, role->association->linkClass);
    }
}

// The texts are copied as the model gives them; each must at least be well-formed OCL.
TEST(BusinessClassesModel, DerivationTextsParse) {
    // Counts the texts that were really handed to the parser. Members of other kinds and pending
    // ones return early and are not included.
    int texts = 0;
    auto check = [&](const MemberInfo* m) {
        if (m->derivation.kind != DerivationKind::Ocl)
            return;
        if (m->derivation.pending)
            return; // the text is still to be written
        texts++;
        // The exception is caught for each text separately, so one bad expression is reported with
        // its class and member and the walk goes on to the next. Letting it escape would end the
        // test at the first error and hide the others. Only the syntax is tested: a text naming an
        // unknown member could still parse.
        try {
            ocl::parse(m->derivation.expression);
        } catch (const ocl::ParseError& e) {
            ADD_FAILURE() << str(m->owner->name + "." + m->name) << ": " << e.what();
        }
    };
    // Walking only own members parses an inherited text once, and the failure message names the
    // class that declares it.
    for (const ClassInfo* c : model()->classes())
        for (int i = c->firstOwnMember; i < c->memberCount(); ++i)
            check(c->member(i));
    // Without this the test would also pass if no text had been parsed at all, for example because
    // the derivations were not loaded or were all marked as pending.
    EXPECT_GT(texts, 0);
}
