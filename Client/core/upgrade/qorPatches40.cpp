/*
 * Brings a structure 4.0 catalogue to the current layout through separate patch classes, each
 * registered under its own name at the end. Patches built on TqorADOConnectionPatch change tables
 * through the connection editor and rows through patchsql, while those on
 * TqorWithSystemADOConnectionPatch load model objects from the object space and use their setters.
 * Rows that move to another table keep their BOLD_ID, so links to them stay valid, and a source
 * table is dropped only after its rows are copied. T40ReportsPatch and T40ReportRangePatch work in
 * turn on the report group and category tables, the second consuming what the first ensures. The
 * two functions outside the unnamed namespaces besides the registration can be called by other
 * code; the settings migration uses Ensure1CTables.
 */
#include "Client/core/upgrade/qorPatches40.h"

#include "Client/base/ShellUtils.h"
#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"

#include <QHash>

using patchsql::Exec;
using patchsql::First;
using patchsql::Int;
using patchsql::Rows;
using patchsystem::Extent;
using patchsystem::SystemOf;

namespace {

// Column shapes shared by the definitions below: type, length, index kind. kIntIndexed serves the
// columns that link to another row and are used in look-ups, kInt plain numbers, kText strings of
// up to 255 characters.
const TADOColumnDesc kInt{ftInteger, 0, ikNone};
const TADOColumnDesc kIntIndexed{ftInteger, 0, ikIndex};
const TADOColumnDesc kText{ftString, 255, ikNone};

TADOFieldDef F(const char* name, const TADOColumnDesc& desc) {
    return NewFieldDef(QString::fromLatin1(name), desc);
}

// A table that exists is left exactly as it is, even if its columns differ from defs. A column
// added to a definition here therefore reaches only catalogues that lack the whole table; others
// need an AddColumn step.
void Create(TADOConnectionEditor& editor, const char* table, const QList<TADOFieldDef>& defs) {
    if (!editor.TableExists(QString::fromLatin1(table)))
        editor.CreateTable(QString::fromLatin1(table), defs);
}

// Every sortament runs its creation initialisation again; its identifier stays as it was.
class T40EnsureSortamentCompleteCreatePatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        patchsystem::ForEach<TSortament>(*this, SystemOf(*this), [](TSortament* s) {
            // Taken before CompleteCreate and set again after it. The order matters: read any
            // later, this would save whatever identifier the creation step left behind.
            const QString objectId = s->GetObjectID();
            s->CompleteCreate();
            s->SetObjectID(objectId);
        });
        return true;
    }
};

// Adds one empty table and moves no data, so running it on a catalogue that has PROPHAVINGPROXY
// changes nothing.
class T40UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Create(Editor(), "PROPHAVINGPROXY", {F("CLASSIFICATIONELEMENT", kIntIndexed), F("OPTIONS", kInt)});
        return true;
    }
};

// The report fields' expressions of the older templates, each with the attribute number that replaces
// it (compared without regard to case).
const std::pair<int, const char*> kReportFieldExpressions[] = {
    {1, "if oclIsTypeOf(Material) then oclAsType(Material).name else if oclIsTypeOf(SortamentEx) then "
        "oclAsType(SortamentEx).sortamentMaterial.material.name else '' endif endif"},
    {2, "if oclIsTypeOf(Material) then oclAsType(Material).nameAndDocument else if oclIsTypeOf(SortamentEx) "
        "then oclAsType(SortamentEx).sortamentMaterial.material.nameAndDocument else '' endif endif"},
    {3, "if oclIsTypeOf(Material) then oclAsType(Material).code else if oclIsTypeOf(SortamentEx) then "
        "oclAsType(SortamentEx).sortamentMaterial.material.code else '' endif endif"},
    {4, "if oclIsTypeOf(Material) then oclAsType(Material).gost_MAT.gost.name else if "
        "oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.material.gost_MAT.gost.name "
        "else '' endif endif"},
    {5, "if oclIsTypeOf(Material) then oclAsType(Material).abilited else if oclIsTypeOf(SortamentEx) then "
        "oclAsType(SortamentEx).sortamentMaterial.material.abilited else false endif endif"},
    {6, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.sortament.name else '' "
        "endif"},
    {7, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.sortament.nameAndDocument "
        "else '' endif"},
    {8, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.sortament.gost_Sort.gost."
        "name else '' endif"},
    {9, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.sortament.shape.name "
        "else '' endif"},
    {10, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.sortament.processing."
         "name else '' endif"},
    {11, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).name else '' endif"},
    {12, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).status else -1 endif"},
    {13, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).typoSizeValue.itemValue else '' endif"},
    {14, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).sortamentMaterial.gost_TU.gost.name else "
         "'' endif"},
    {15, "if oclIsTypeOf(SortamentEx) then oclAsType(SortamentEx).code else '' endif"},
};

// The attribute number of an expression of the table; 0 when it is none of them.
template <size_t N>
int AttributeNumberOf(const QString& expression, const std::pair<int, const char*> (&table)[N]) {
    // The whole text has to match apart from case; a different space or bracket is no match. The
    // first entry that fits wins. With kFieldExpressions, "CODE" gives 15 and "code + 1" gives 0.
    for (const auto& [number, text] : table) {
        if (expression.compare(QString::fromLatin1(text), Qt::CaseInsensitive) == 0)
            return number;
    }
    return 0;
}

} // namespace

int ReportOptions40(int old) {
    // Old bits 0 and 3 each choose between two new bits, so a result holds one of 16 and 32 and
    // one of 1 and 2 and is never zero. Old 0 gives 16 + 2 = 18; old 5 (bits 0 and 2) gives 32 +
    // 512 + 2 = 546; old 10 (bits 1 and 3) gives 16 + 256 + 1 = 273. The old and new layouts share
    // bit positions, so the function must see an old value only: 18 passed in again would come out
    // as 274.
    int options = (old & 1) ? 32 : 16;
    if (old & 4)
        options += 512;
    if (old & 2)
        options += 256;
    options += (old & 8) ? 1 : 2;
    return options;
}

namespace {

// Works in three stages: the report tables and columns, then the OPTIONS bits of the templates,
// then the expressions of the designation fields that belong to a template.
class T40ReportsPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        const QString table = QStringLiteral("REPORTTEMPLATE");
        // Every addition before the first data statement (see T40AdminPatch).
        const bool existed = e.TableExists(table);
        if (existed && !e.ColumnExists(table, QStringLiteral("OBJECTID")))
            e.AddColumn(table, QStringLiteral("OBJECTID"), {}, TADOColumnDesc{ftString, 35, ikNone});
        if (!existed)
            e.CreateTable(table, {F("NAME", kText), F("TITLE", kText), F("OPTIONS", kInt),
                                  F("OBJECTID", TADOColumnDesc{ftString, 35, ikNone})});
        Create(e, "REPORTGROUP", {F("REPORTTEMPLATE", kIntIndexed), F("PGROUP", kIntIndexed)});
        Create(e, "REPORTCATEGORY", {F("REPORTTEMPLATE", kIntIndexed), F("PCATEGORY", kIntIndexed)});
        // The flag was read before the table was created, so a table made a moment ago ends here:
        // it has no templates to convert.
        if (!existed)
            return true;
        // The new bits are computed in code, so each template is read and written back on its own
        // by BOLD_ID.
        for (const QVariantList& row :
             Rows(*this, QStringLiteral("SELECT BOLD_ID,OPTIONS FROM REPORTTEMPLATE")))
            Exec(*this, QStringLiteral("UPDATE REPORTTEMPLATE SET OPTIONS=:OPTIONS WHERE BOLD_ID=:BOLD_ID"),
                 {{"OPTIONS", ReportOptions40(Int(row.at(1)))}, {"BOLD_ID", Int(row.at(0))}});
        // The join below needs both tables. A catalogue without one of them has no template fields
        // to convert, which counts as success.
        if (!e.TableExists(QStringLiteral("DESIGNATIONPATTERN")) ||
            !e.TableExists(QStringLiteral("FIELDDEF")))
            return true;
        // The join starts at REPORTTEMPLATE and follows DESIGNATIONPATTERN.OWNER, so only fields
        // of patterns owned by a report template come back. Fields are also handled by
        // T40FieldDefPatch, which has its own, shorter list of expressions.
        for (const QVariantList& row : Rows(
                 *this, QStringLiteral("SELECT FIELDDEF.BOLD_ID, FIELDDEF.EXPRESSION FROM (REPORTTEMPLATE "
                                       "INNER JOIN DESIGNATIONPATTERN ON "
                                       "REPORTTEMPLATE.BOLD_ID=DESIGNATIONPATTERN.OWNER) INNER JOIN FIELDDEF "
                                       "ON DESIGNATIONPATTERN.BOLD_ID=FIELDDEF.DESIGNATIONPATTERN"))) {
            // Zero means the expression is not in the table, and the field then keeps its text.
            // The long conditional that ends in the code of a SortamentEx alone, for example, is
            // entry 15 and is replaced by the text IdToExpression makes of 15.
            const int number = AttributeNumberOf(row.at(1).toString(), kReportFieldExpressions);
            if (number > 0)
                Exec(*this,
                     QStringLiteral("UPDATE FIELDDEF SET EXPRESSION=:EXPRESSION WHERE BOLD_ID=:BOLD_ID"),
                     {{"EXPRESSION", TFDAItem::IdToExpression(number)}, {"BOLD_ID", Int(row.at(0))}});
        }
        return true;
    }
};

// Report groups and categories become report ranges under their own identities.
class T40ReportRangePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        Create(e, "REPORTRANGE",
               {F("REPORTTEMPLATE", kIntIndexed), F("RANGEOBJECT", kIntIndexed), F("OPTIONS", kInt)});
        // For each source: the table to read, the column that holds the linked group or category,
        // and the type number its objects carry in BOLD_OBJECT.
        const struct {
            const char* table;
            const char* column;
            int oldType;
        } sources[] = {{"REPORTGROUP", "PGROUP", 601}, {"REPORTCATEGORY", "PCATEGORY", 602}};
        for (const auto& s : sources) {
            const QString table = QString::fromLatin1(s.table);
            if (!e.TableExists(table))
                continue;
            // Table and column names cannot be bound as parameters, so they are put into the text;
            // both come from the constants above. A REPORTGROUP row 50 with PGROUP 7 becomes range
            // 50 of type 603 with RANGEOBJECT 7 and OPTIONS 0.
            Exec(*this, QStringLiteral("INSERT INTO REPORTRANGE(BOLD_ID,BOLD_TYPE,REPORTTEMPLATE,RANGEOBJECT,"
                                       "OPTIONS) SELECT BOLD_ID,603,REPORTTEMPLATE,%1,0 FROM %2")
                            .arg(QString::fromLatin1(s.column), table));
            // The type number stands both in the row itself and in BOLD_OBJECT. The two have to
            // agree, so the identity rows change together with the copied ones.
            Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=603 WHERE BOLD_TYPE=:OLD"),
                 {{"OLD", s.oldType}});
            // The drop also marks the source as done: a later pass finds no table and skips it, so
            // the same identities are not inserted twice.
            e.DropTable(table);
        }
        return true;
    }
};

// Measurement entities and units of their own tables; the property definitions refer to their entity
// by identity.
class T40MeasurementPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // Entities come from one of two older layouts: from MEASUREMENTELEMENT, which holds entities
    // and units together, or else from the distinct texts in MENTITYREFERENCE. Once they exist,
    // each property definition is linked by looking up its old text in MEASUREMENTENTITY.ID. The
    // old reference column and table can go only after that.
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        const QString propDef = QStringLiteral("PROPDEF");
        const QString reference = QStringLiteral("MENTITYREFERENCE");
        Create(e, "MEASUREMENTENTITY", {F("ID", kText), F("CAPTION", kText), F("PARTOF", kIntIndexed)});
        Create(e, "MEASUREMENTUNIT",
               {F("ID", kText), F("CAPTION", kText), F("PARTOF", kIntIndexed), F("DESIGNATION", kText),
                F("FROMBASICFORMULA", kText), F("TOBASICFORMULA", kText),
                F("FROMBASICFACTOR", TADOColumnDesc{ftFloat, 0, ikNone}), F("ISBASIC", kInt)});
        // Minus one stands for no entity. The linking loop below overwrites it only where a
        // matching entity is found.
        if (!e.ColumnExists(propDef, QStringLiteral("MEASUREMENTENTITY")))
            e.AddColumn(propDef, QStringLiteral("MEASUREMENTENTITY"), QStringLiteral("-1"), kIntIndexed);
        if (e.TableExists(QStringLiteral("EXTERNALPROPDEF")) &&
            !e.ColumnExists(QStringLiteral("EXTERNALPROPDEF"), QStringLiteral("MEASUREMENTUNIT")))
            e.AddColumn(QStringLiteral("EXTERNALPROPDEF"), QStringLiteral("MEASUREMENTUNIT"),
                        QStringLiteral("-1"), kInt);
        // Read once and used three times: to choose the source of the entities, to decide whether
        // a numeric reference can be resolved, and for the drop near the end.
        const bool hadReferences = e.TableExists(reference);
        // One table is split by type number: 110 goes to the entities, 111 to the units. Identity
        // and type stay the same, so BOLD_OBJECT needs no change. Only ID is carried over; the
        // inserts name no caption, formula or factor.
        if (e.TableExists(QStringLiteral("MEASUREMENTELEMENT"))) {
            Exec(*this,
                 QStringLiteral("INSERT INTO MEASUREMENTENTITY(BOLD_ID,BOLD_TYPE,ID) SELECT BOLD_ID, 110, "
                                "ID FROM MEASUREMENTELEMENT WHERE BOLD_TYPE=110"));
            Exec(*this,
                 QStringLiteral("INSERT INTO MEASUREMENTUNIT(BOLD_ID,BOLD_TYPE,ID) SELECT BOLD_ID, 111, ID "
                                "FROM MEASUREMENTELEMENT WHERE BOLD_TYPE=111"));
            e.DropTable(QStringLiteral("MEASUREMENTELEMENT"));
        } else if (hadReferences) {
            // Many references can share one text, and DISTINCT makes a single entity of them,
            // which the look-up by ID below relies on.
            const QList<QVariantList> ids =
                Rows(*this, QStringLiteral("SELECT DISTINCT OBJECTID FROM MENTITYREFERENCE"));
            if (!ids.isEmpty()) {
                // One call reserves a run of identities of type 110, and the loop takes them in
                // sequence: three texts with a first identity of 500 get 500, 501 and 502. The
                // reserved count and the number of inserts must stay equal.
                int id = patchsql::Reserve(*this, int(ids.size()), 110);
                for (const QVariantList& row : ids)
                    Exec(*this,
                         QStringLiteral(
                             "INSERT INTO MEASUREMENTENTITY(BOLD_ID,BOLD_TYPE,ID) VALUES(:ID,110,:OBJECTID)"),
                         {{"ID", id++}, {"OBJECTID", row.at(0).toString()}});
            }
        }
        if (e.ColumnExists(propDef, reference)) {
            // The old column has two forms. As text it holds the entity's ID itself; otherwise it
            // holds the BOLD_ID of a MENTITYREFERENCE row, whose OBJECTID is that ID. Both queries
            // return the definition and the text, so the loop need not tell them apart. A numeric
            // column without its table gives no rows.
            const bool text = e.GetColumnType(propDef, reference) == ftString;
            QList<QVariantList> rows;
            if (text)
                rows = Rows(*this, QStringLiteral("SELECT BOLD_ID, MENTITYREFERENCE FROM PROPDEF"));
            else if (hadReferences)
                rows = Rows(*this,
                            QStringLiteral("SELECT PROPDEF.BOLD_ID, MENTITYREFERENCE.OBJECTID FROM PROPDEF "
                                           "INNER JOIN MENTITYREFERENCE ON "
                                           "PROPDEF.MENTITYREFERENCE=MENTITYREFERENCE.BOLD_ID"));
            ProgressStart(int(rows.size()));
            int n = 0;
            for (const QVariantList& row : rows) {
                const QString id = row.at(1).toString();
                if (!id.isEmpty()) {
                    const QVariant found =
                        First(*this, QStringLiteral("SELECT BOLD_ID FROM MEASUREMENTENTITY WHERE ID=:ID"),
                              {{"ID", id}});
                    // An unknown text yields no row and so -1, and the definition keeps the value
                    // it has. If definition 20 refers to a text stored as entity 500, its
                    // MEASUREMENTENTITY becomes 500.
                    const int entity = found.isValid() ? Int(found) : -1;
                    if (entity > 0)
                        Exec(*this,
                             QStringLiteral(
                                 "UPDATE PROPDEF SET MEASUREMENTENTITY=:ENTITY WHERE BOLD_ID=:BOLD_ID"),
                             {{"ENTITY", entity}, {"BOLD_ID", Int(row.at(0))}});
                }
                ProgressStep(++n);
            }
            ProgressEnd();
        }
        // The old reference column goes whether or not its table is still there: the structure has
        // no such column.
        if (e.ColumnExists(propDef, reference))
            e.DropColumn(propDef, reference);
        // Dropped only now, because the join above still reads it when the column is numeric.
        if (hadReferences)
            e.DropTable(reference);
        // The unit is removed from its own table and from BOLD_OBJECT together, so that no
        // identity is left without data. The test on type 111 keeps an object of another type with
        // the same number.
        Exec(*this, QStringLiteral("DELETE FROM MEASUREMENTUNIT WHERE (BOLD_ID=928793) AND (BOLD_TYPE=111)"));
        Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE (BOLD_ID=928793) AND (BOLD_TYPE=111)"));
        e.DropColumn(propDef, QStringLiteral("STATUS"));
        e.DropColumn(propDef, QStringLiteral("VERSIONID"));
        return true;
    }
};

// The shorter paths used by designation fields outside the long conditionals. Number 6 occurs
// twice because two spellings lead to the same attribute. Numbers 2, 3, 5, 7 and 10 to 12 have no
// entry, so such paths are not converted here.
const std::pair<int, const char*> kFieldExpressions[] = {
    {1, "sortamentMaterial.material.name"},
    {14, "sortamentMaterial.gost_TU.gost.name"},
    {4, "sortamentMaterial.material.gost_MAT.gost.name"},
    {8, "sortamentMaterial.sortament.gost_Sort.gost.name"},
    {9, "sortamentMaterial.sortament.shape.name"},
    {13, "typoSizeValue.itemValue"},
    {6, "sortamentMaterial.sortament.name"},
    {6, "sortament.name"},
    {15, "code"},
};

// Designation fields name their attribute by number.
class T40FieldDefPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        // The fields are gathered in a vector of its own first, so the loop can delete objects
        // without depending on the extent it came from.
        const std::vector<TFieldDef*> fields = Extent<TFieldDef>(space);
        ProgressStart(int(fields.size()));
        int n = 0;
        for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
            TFieldDef* f = *it;
            // A field without a pattern is deleted and not touched again in this pass. Otherwise
            // the field type decides: type 1 loses its expression, type 4 gets one fixed text, and
            // type 0 has its path replaced by an attribute number. Fields of other types stay as
            // they are.
            if (!f->GetDesignationPattern()) {
                f->deleteObject();
            } else if (f->GetFieldType() == 1) {
                f->SetExpression(QString());
            } else if (f->GetFieldType() == 4) {
                f->SetExpression(QStringLiteral("_line"));
            } else if (f->GetFieldType() == 0) {
                const int number = AttributeNumberOf(f->GetExpression(), kFieldExpressions);
                // A path that is not in the list gives 0 and is kept, so expressions written by
                // hand survive.
                if (number > 0)
                    f->SetExpression(TFDAItem::IdToExpression(number));
            }
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Merges two link tables into one, where PRODUCT holds the identity of either a material or a
// sortament instance. The rows keep their BOLD_ID, which requires that the two old tables share
// none.
class T40SupplierPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        Create(e, "SUPPLIERPRODUCT", {F("SUPPLIER", kIntIndexed), F("PRODUCT", kIntIndexed)});
        if (e.TableExists(QStringLiteral("SUPPLIERMATERIAL")))
            Exec(*this,
                 QStringLiteral("INSERT INTO SUPPLIERPRODUCT (BOLD_ID,BOLD_TYPE,SUPPLIER,PRODUCT) SELECT "
                                "BOLD_ID,137,SUPPLIER,MATERIAL FROM SUPPLIERMATERIAL"));
        if (e.TableExists(QStringLiteral("SUPPLIERSORTAMENTEX")))
            Exec(*this,
                 QStringLiteral("INSERT INTO SUPPLIERPRODUCT (BOLD_ID,BOLD_TYPE,SUPPLIER,PRODUCT) SELECT "
                                "BOLD_ID,137,SUPPLIER,SORTAMENTEX FROM SUPPLIERSORTAMENTEX"));
        // The rows copied from both tables were written as type 137, so the identity rows of the
        // second kind have to follow from 138.
        Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=137 WHERE BOLD_TYPE=138"));
        e.DropTable(QStringLiteral("SUPPLIERMATERIAL"));
        e.DropTable(QStringLiteral("SUPPLIERSORTAMENTEX"));
        return true;
    }
};

// Category groups without an identifier get one; the root group the well-known one.
class T40AdminWSPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        patchsystem::ForEach<TAdmCategoryGroup>(*this, SystemOf(*this), [](TAdmCategoryGroup* g) {
            // Groups that have an identifier are passed over, so a second run changes nothing and
            // existing references to a group hold.
            if (!g->GetObjectID().isEmpty())
                return;
            g->SetObjectID(g->GetPartOf() ? CreateGUIDName() : QStringLiteral("V_ROOT_ADMCATEGORYGROUP"));
        });
        return true;
    }
};

// The values of enumeration sets keep their text form as their text.
class T40EnumSetPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    // Runs in two phases: first the values are collected and their sub-values loaded under a wait
    // text, then the texts are written with a progress bar sized by the number collected.
    bool Execute() override {
        ShowStatus(QStringLiteral("Получение данных"));
        std::vector<TPropValue*> values;
        try {
            // A typed look-up in place of the query text: the value kind is compared in code.
            for (TPropValue* v : Extent<TPropValue>(SystemOf(*this))) {
                if (v->GetFormatType() == 7) {
                    values.push_back(v);
                    v->GetPropSubValue(); // the sub-values, read while the wait text shows
                }
            }
        } catch (...) {
            // The wait text has to go on failure too; the exception is then passed on so that the
            // patch does not count as done.
            ShowStatus({});
            throw;
        }
        ShowStatus({});
        ProgressStart(int(values.size()));
        int n = 0;
        for (TPropValue* v : values) {
            // GetFormat supplies the text form of the whole set, and the setter stores it as the
            // value's own text.
            v->SetTextValue(v->GetFormat());
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

class T40CreateAbilityViewsPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // QSqlDatabase is a handle, so this copy refers to the same connection and the views are
        // created on the one the patch runs on.
        QSqlDatabase connection = GetConnection();
        CreateCompositeOwnerViews(connection);
        return true;
    }
};

// The sortament and material view has a patch of its own, so it is registered and run separately
// from the composite owner views.
class T40CreateAbilityViewsPatch1 : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        QSqlDatabase connection = GetConnection();
        CreateSortamentMaterialView(connection);
        return true;
    }
};

// FILENAME is a reserved word on some engines.
class T40ReservedWords_Linter : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        const QString table = QStringLiteral("CLASSIFICATIONLIBRARY");
        // Once the column is called PFILENAME this condition is false, and a repeated run leaves
        // the table alone.
        if (Editor().TableExists(table) && Editor().ColumnExists(table, QStringLiteral("FILENAME")))
            Editor().ReplaceColumn(table, QStringLiteral("FILENAME"), kText, QStringLiteral("PFILENAME"));
        return true;
    }
};

// Creates the same two tables as the settings migration, through the same function. Whichever runs
// first makes them, and the other finds them in place.
class T40Integrator1CPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Ensure1CTables(Editor());
        return true;
    }
};

} // namespace

// BINDING1C links an object of the catalogue, in PROPHAVINGOBJECT, to a library row. Both tables
// must exist before the first TLibrary1C or TBinding1C object is stored, which is why the settings
// migration calls this before anything else.
void Ensure1CTables(TADOConnectionEditor& editor) {
    Create(editor, "LIBRARY1C",
           {F("PAUTOMATIONSERVER", kText), F("PCATALOGNAME", kText), F("NAME", kText),
            F("PSERVERNAME", kText), F("FOLDERNAME", kText), F("REF", kText), F("CONFIGURATION", kInt),
            F("OPTIONS", kInt)});
    Create(editor, "BINDING1C",
           {F("LIBRARY1C", kIntIndexed), F("PROPHAVINGOBJECT", kIntIndexed), F("CODE", kText),
            F("NAME", kText)});
}

// Registration only ties a name and a caption to a class and runs no patch. An empty caption is
// given where there is no text to show.
void RegisterQorPatches40() {
    RegisterPatchClass(MakePatchClass<T40EnsureSortamentCompleteCreatePatch>(
        QStringLiteral("T40EnsureSortamentCompleteCreatePatch"), QStringLiteral("Изменение сортаментов"), 2));
    RegisterPatchClass(
        MakePatchClass<T40UpdateStructurePatch>(QStringLiteral("T40UpdateStructurePatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40ReportsPatch>(QStringLiteral("T40ReportsPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40ReportRangePatch>(QStringLiteral("T40ReportRangePatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40MeasurementPatch>(QStringLiteral("T40MeasurementPatch"),
                                                           QStringLiteral("Единицы измерения"), 6));
    RegisterPatchClass(MakePatchClass<T40FieldDefPatch>(
        QStringLiteral("T40FieldDefPatch"), QStringLiteral("Коррекция полей шаблонов обозначений"), 2));
    RegisterPatchClass(MakePatchClass<T40SupplierPatch>(QStringLiteral("T40SupplierPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40AdminWSPatch>(QStringLiteral("T40AdminWSPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40EnumSetPatch>(QStringLiteral("T40EnumSetPatch"),
                                                       QStringLiteral("Множественные свойства"), 2));
    RegisterPatchClass(
        MakePatchClass<T40CreateAbilityViewsPatch>(QStringLiteral("T40CreateAbilityViewsPatch"), {}, 1));
    RegisterPatchClass(
        MakePatchClass<T40CreateAbilityViewsPatch1>(QStringLiteral("T40CreateAbilityViewsPatch1"), {}, 1));
    RegisterPatchClass(
        MakePatchClass<T40ReservedWords_Linter>(QStringLiteral("T40ReservedWords_Linter"), {}, 1));
    RegisterPatchClass(MakePatchClass<T40Integrator1CPatch>(QStringLiteral("T40Integrator1CPatch"), {}, 1));
}
