/*
 * Builds the table of persistent types: number, class name, table name and columns to index.
 * QorDataBase creates the one shared list on its first call by running RegisterCatalogueTypes,
 * which appends the entries through Add and AddWithTable. Entries stay in the order of
 * registration, and Get takes that position, not the type number. Class and column names are
 * written in upper case here, as neither method converts them.
 */
#include "Client/base/qorDataBase.h"

void TqorDataBase::Add(int typeNumber, const QString& className) {
    // The braces fill TqorType in the order of its fields, so reordering the struct changes what
    // lands where. The empty third value is what marks a class without a table of its own.
    types_.append({typeNumber, className, {}, {}});
}

// Puts the two common columns in front of the given ones. Type 26 with PARTOF, PROPDEFDOMAIN and
// OBJECTID ends with the table ABSTREENODE and five columns: BOLD_ID, BOLD_TYPE, PARTOF,
// PROPDEFDOMAIN, OBJECTID. Callers pass only the extra columns; naming BOLD_ID again would list it
// twice.
void TqorDataBase::AddWithTable(int typeNumber, const QString& className, const QStringList& indexedColumns,
                                const QString& tableName) {
    types_.append({typeNumber, className, tableName.isEmpty() ? className : tableName,
                   QStringList{QStringLiteral("BOLD_ID"), QStringLiteral("BOLD_TYPE")} + indexedColumns});
}

namespace {

// Add is used for a class without a table, AddWithTable for one that has its own. Each call
// appends without looking for an earlier entry, so a number or name registered twice would stand
// in the list twice.
void RegisterCatalogueTypes(TqorDataBase& db) {
    db.Add(200, "ABSCOUPLE");
    db.Add(23, "ABSTREEELEMENT");
    db.Add(25, "ABSTREELEAF");
    db.AddWithTable(26, "ABSTREENODE", {"PARTOF", "PROPDEFDOMAIN", "OBJECTID"});
    // Neither numbers nor names run in strict order here, so an entry can't be found by binary
    // search or by using its number as an index.
    db.AddWithTable(701, "HAVINGCATEGORY", {"ADMCATEGORY", "HAVINGOBJECT"});
    db.Add(45, "ADMCATEGORY");
    db.Add(60, "ADMCATEGORYGROUP");
    db.AddWithTable(57, "ADMELEMENT", {"PARTOF"});
    db.Add(0, "BUSINESSCLASSESROOT");
    db.Add(133, "CLASSIFICATIONDISPATCHER");
    db.Add(80, "CLASSIFICATIONELEMENT");
    db.Add(132, "CLASSIFICATIONFILTER");
    db.AddWithTable(40, "CLASSIFICATIONLEAF", {"EXTKEY", "PROTOTYPE"});
    db.Add(130, "CLASSIFICATIONLIBRARY");
    db.AddWithTable(39, "CLASSIFICATIONNODE", {"EXTKEY"});
    db.Add(131, "CLASSIFICATIONROUTINE");
    db.AddWithTable(122, "COATING", {"PARTOF", "OBJECTID"});
    db.AddWithTable(400, "COATINGEX", {"LEFTMEMBER", "RIGHTMEMBER", "ENUMITEM"});
    db.AddWithTable(401, "COATINGFILTER", {"PROPDEF"});
    db.Add(121, "COATINGGROUP");
    db.AddWithTable(72, "CODIFICATIONATTRIBUTE", {"CODIFICATIONTOPIC", "CODIFICATION"});
    db.AddWithTable(71, "CODIFICATIONATTRIBUTEITEM", {"ATTRIBUTE"});
    db.AddWithTable(68, "CODIFICATIONCODE", {"ATTRIBUTEITEM", "INTABLE"});
    db.AddWithTable(73, "CODIFICATIONGROUP", {"PARTOF", "TEMPLATE"});
    db.Add(83, "CODIFICATIONNAMEDOBJECT");
    db.AddWithTable(69, "CODIFICATIONOBJECT", {"CODIFICATIONGROUP", "OBJECTS"});
    db.AddWithTable(76, "CODIFICATIONOBJECTCODE", {"CODIFICATIONOBJECT", "CODIFICATIONCODE", "TEMPLATEITEM"});
    db.Add(127, "CODIFICATIONROOTOBJECT");
    db.AddWithTable(75, "CODIFICATIONTABLE", {"ATTRIBUTE", "TABLEOWNER"});
    // An empty column list still leaves two columns to index, BOLD_ID and BOLD_TYPE; this differs
    // from Add, which leaves both the table name and the columns empty.
    db.AddWithTable(74, "CODIFICATIONTEMPLATE", {});
    db.AddWithTable(67, "CODIFICATIONTEMPLATEITEM", {"TEMPLATE", "CODIFICATIONTABLE"});
    db.AddWithTable(77, "CODIFICATIONTOPIC", {});
    db.AddWithTable(125, "COMPOSITE", {"COMPOSITEOWNERS", "COMPOSITEMEMBERS"});
    db.AddWithTable(126, "COMPOSITEPART", {"COMPOSITE", "MEASUREMENTUNIT"});
    db.AddWithTable(27, "CONTEXT", {"PARTOF"});
    db.Add(32, "CONTEXTGROUP");
    db.AddWithTable(201, "COUPLE", {"LEFTMEMBER", "RIGHTMEMBER"});
    db.AddWithTable(202, "COUPLEFILTER", {"PROPDEFGROUP"});
    db.AddWithTable(106, "DESCRIPTION", {"OWNER"});
    db.AddWithTable(14, "DESIGNATIONPATTERN", {"OWNER"});
    db.AddWithTable(44, "EXTERNALENUM", {"EXTKEY"});
    db.AddWithTable(41, "EXTERNALPROP", {"EXTKEY"});
    db.AddWithTable(42, "EXTERNALPROPDEF", {"EXTKEY", "MEASUREMENTUNIT"});
    db.AddWithTable(78, "EXTERNALPROPDEFCATEGORY", {"EXTKEY"});
    db.AddWithTable(123, "EXTOBJECTPROXY", {"PARTOF", "PROPHAVINGOBJECT", "OBJECTID"});
    db.AddWithTable(15, "FIELDDEF", {"MEASUREMENTUNIT", "BASEDON", "PROPDEF", "DESIGNATIONPATTERN"});
    db.AddWithTable(300, "GLUING", {"LEFTMEMBER", "RIGHTMEMBER", "MATERIAL"});
    db.AddWithTable(16, "GOST", {});
    db.Add(19, "GOST_MAT");
    db.AddWithTable(107, "GOST_PROXY", {"PARTOF", "GOST"});
    db.Add(21, "GOST_SORT");
    db.Add(22, "GOST_TU");
    db.Add(501, "GOSTMATGROUP");
    db.Add(502, "GOSTSORTGROUP");
    db.Add(503, "GOSTTUGROUP");
    db.Add(2, "IDABLEOBJECT");
    db.AddWithTable(28, "MATERIAL", {"PARTOF", "GOST_MAT", "CODE"});
    db.Add(33, "MATERIALGROUP");
    db.Add(109, "MEASUREMENTELEMENT");
    db.AddWithTable(110, "MEASUREMENTENTITY", {"PARTOF"});
    db.AddWithTable(111, "MEASUREMENTUNIT", {"PARTOF"});
    db.Add(9, "NAMEABLEOBJECT");
    db.Add(29, "PROCESSING");
    db.Add(37, "PROCESSINGGROUP");
    db.AddWithTable(38, "PROPDEF", {"PARTOF", "MEASUREMENTENTITY"});
    db.AddWithTable(112, "PROPDEFDOMAIN", {"OBJECTID"});
    db.AddWithTable(10, "PROPDEFENUMITEM", {"PROPDEF"});
    db.Add(34, "PROPDEFGROUP");
    db.Add(17, "PROPHAVINGOBJECT");
    db.AddWithTable(140, "PROPHAVINGPROXY", {"CLASSIFICATIONELEMENT"});
    db.AddWithTable(91, "PROPSUBVALUE", {"OWNERPROPVALUE"});
    db.AddWithTable(92, "PROPSUBVALUEITEM", {"PROPSUBVALUE", "ITEM"});
    db.AddWithTable(13, "PROPVALUE", {"PROPDEF", "PROPHAVINGOBJECT", "ENUMITEM", "CONTEXT"});
    db.Add(124, "SELECTEDABLEOBJECT");
    db.Add(31, "SHAPE");
    db.Add(35, "SHAPEGROUP");
    db.AddWithTable(18, "SORTAMENT", {"PARTOF", "GOST_SORT", "SHAPE", "PROCESSING"});
    db.AddWithTable(24, "SORTAMENTEX", {"SORTAMENTMATERIAL", "TYPOSIZEVALUE", "CODE"});
    db.Add(113, "SORTAMENTGROUP");
    db.AddWithTable(6, "SORTAMENTMATERIAL", {"SORTAMENT", "MATERIAL", "GOST_TU"});
    // The last argument replaces the default table name, so the class
    // SORTAMENTMATERIALTYPOSIZEVALUE is kept in the table SMTSV. Code that needs the table has to
    // read TableName and not derive it from ClassName.
    db.AddWithTable(135, "SORTAMENTMATERIALTYPOSIZEVALUE", {"SORTAMENTMATERIAL", "TYPOSIZEVALUE"}, "SMTSV");
    db.AddWithTable(114, "SORTAMENTMEMBER", {"PARTOF"});
    db.AddWithTable(115, "SORTAMENTPROPDEF", {"SORTAMENT", "PROPDEF"});
    // Here too the table has another name than the class: SUBOBJECTINTABLE lives in
    // CODIFICATIONOBJECTINTABLE.
    db.AddWithTable(66, "SUBOBJECTINTABLE", {"CODIFICATIONTABLE", "NAMEABLEOBJECT"},
                    "CODIFICATIONOBJECTINTABLE");
    db.AddWithTable(7, "SUBSTITUTION", {"SUBSTITUTEDBY", "SUBSTITUTES"});
    db.AddWithTable(136, "SUPPLIER", {"PARTOF"});
    db.Add(139, "SUPPLIERGROUP");
    db.AddWithTable(137, "SUPPLIERPRODUCT", {"SUPPLIER", "PRODUCT"});
    db.AddWithTable(11, "TYPOSIZEVALUE", {"SORTAMENT", "ITEMKEY"});
    db.Add(510, "ABILITYABSTREELEAF");
    db.Add(511, "ABILITYABSTREENODE");
    db.Add(512, "GOSTGROUP");
    db.AddWithTable(600, "REPORTTEMPLATE", {});
    db.AddWithTable(603, "REPORTRANGE", {"REPORTTEMPLATE", "RANGEOBJECT"});
    db.AddWithTable(700, "DESIGNATIONPATTERNMASK", {});
    db.AddWithTable(710, "LIBRARY1C", {});
    db.AddWithTable(711, "BINDING1C", {"LIBRARY1C", "PROPHAVINGOBJECT"});
}

} // namespace

// The list is built in a local object and becomes the static only when complete; C++ runs this
// initialisation once, even when several threads call at the same time. The reference is not
// const, so an entry added by a caller is seen by all later callers, and such additions are not
// synchronised.
TqorDataBase& QorDataBase() {
    static TqorDataBase db = [] {
        TqorDataBase types;
        RegisterCatalogueTypes(types);
        return types;
    }();
    return db;
}

QString ClassNameWithoutT(const QString& className) {
    // The first character goes whatever it is, so a name passed without its prefix loses a real
    // letter: "Material" gives "aterial". A name of one character or none gives an empty string.
    return className.mid(1);
}
