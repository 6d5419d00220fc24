/*
 * Takes a catalogue through two further structure levels and turns generic assemblies into
 * gluings, material pairs and coating instances with tables of their own. Two structure patches
 * create the tables and columns, and the data patches fill them with plain SQL, without loading
 * objects. Converted records keep their BOLD_ID and get a new type, so references to them stay
 * valid. The assembly tables are the common source of three patches, and T31CoatingExPatch drops
 * them at its end, so the gluing and couple patches must come before it. The applicability views
 * are made last.
 */
#include "Client/core/upgrade/qorPatches30.h"

#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/SchemaProcedures.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"

using patchsql::Exec;
using patchsql::First;
using patchsql::Int;
using patchsql::Rows;

namespace {

// The two forms of an integer column. The columns that hold references to other objects take the
// indexed form, plain option values the one without an index. The 0 is the size, which an integer
// does not need.
const TADOColumnDesc kInt{ftInteger, 0, ikNone};
const TADOColumnDesc kIntIndexed{ftInteger, 0, ikIndex};

// A table that already exists is left as it is, even if its columns differ from defs. The lists
// passed in name neither BOLD_ID nor BOLD_TYPE although later inserts fill both, so these two have
// to come from CreateTable itself.
void Create(TADOConnectionEditor& editor, const char* table, const QList<TADOFieldDef>& defs) {
    if (!editor.TableExists(QString::fromLatin1(table)))
        editor.CreateTable(QString::fromLatin1(table), defs);
}

TADOFieldDef F(const char* name, const TADOColumnDesc& desc) {
    return NewFieldDef(QString::fromLatin1(name), desc);
}

// The column and the tables spelled out here are made only where they are missing, so a database
// that already has some of them gets just the rest.
class T30UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        if (!e.ColumnExists(QStringLiteral("CONFIGKEY"), QStringLiteral("OPTIONS")))
            e.AddColumn(QStringLiteral("CONFIGKEY"), QStringLiteral("OPTIONS"), QStringLiteral("0"), kInt);
        Create(e, "SMTSV", {F("SORTAMENTMATERIAL", kIntIndexed), F("TYPOSIZEVALUE", kIntIndexed)});
        // Written out and not left to Create, because the standard columns belong only to a table
        // made just now. Outside this check, AddStandardColumns would also be applied to a table
        // that was there before.
        if (!e.TableExists(QStringLiteral("SUPPLIER"))) {
            e.CreateTable(QStringLiteral("SUPPLIER"), {});
            AddStandardColumns(QStringLiteral("SUPPLIER"));
        }
        Create(e, "SUPPLIERMATERIAL", {F("SUPPLIER", kIntIndexed), F("MATERIAL", kIntIndexed)});
        Create(e, "SUPPLIERSORTAMENTEX", {F("SUPPLIER", kIntIndexed), F("SORTAMENTEX", kIntIndexed)});
        Create(e, "PROPHAVINGPROXY", {F("CLASSIFICATIONELEMENT", kIntIndexed), F("OPTIONS", kInt)});
        EnsureDescriptionOwnerId(*this, e);
        return true;
    }
};

// Prepares the targets of the data patches below: COATING for the copied leaves, HIDDEN for the
// former property, and the remaining tables for the converted assemblies and their filters. Those
// patches write without checking that a table exists, so this one has to come first.
class T31UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        TADOConnectionEditor& e = Editor();
        // The width of 255 is also the length to which T31DiscardHiddenPropValuePatch cuts its
        // texts, so the two numbers have to change together.
        if (!e.ColumnExists(QStringLiteral("TYPOSIZEVALUE"), QStringLiteral("HIDDEN")))
            e.AddColumn(QStringLiteral("TYPOSIZEVALUE"), QStringLiteral("HIDDEN"), {},
                        TADOColumnDesc{ftString, 255, ikNone});
        // The next patch fills OBJECTID, OPTIONS, PARTOF and NAME in this table. None of them is
        // listed here, so AddStandardColumns has to supply them.
        if (!e.TableExists(QStringLiteral("COATING"))) {
            e.CreateTable(QStringLiteral("COATING"), {});
            AddStandardColumns(QStringLiteral("COATING"));
        }
        // LEFTMEMBER and RIGHTMEMBER hold the identities of the two partners. In this table
        // T31CoatingExPatch puts the material on the left and the coating on the right; the order
        // carries meaning.
        Create(e, "COATINGEX",
               {F("OPTIONS", kInt), F("LEFTMEMBER", kIntIndexed), F("RIGHTMEMBER", kIntIndexed),
                F("ENUMITEM", kIntIndexed)});
        Create(e, "COUPLE",
               {F("OPTIONS", kInt), F("LEFTMEMBER", kIntIndexed), F("RIGHTMEMBER", kIntIndexed)});
        Create(e, "COUPLEFILTER", {F("PROPDEFGROUP", kIntIndexed)});
        Create(e, "GLUING",
               {F("OPTIONS", kInt), F("LEFTMEMBER", kIntIndexed), F("RIGHTMEMBER", kIntIndexed),
                F("MATERIAL", kIntIndexed)});
        Create(e, "COATINGFILTER", {F("PROPDEF", kIntIndexed)});
        return true;
    }
};

// Copies the leaves with identity and type unchanged, so their BOLD_OBJECT rows and the references
// in ASSEMBLYMEMBER.REFPHO still lead to the same objects. The old table stays until
// T31CoatingExPatch, which looks the coatings up in COATING and drops CUSTOMTREELEAF afterwards.
class T31EnsureCoatingFromCustomTreeLeafPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Exec(*this,
             QStringLiteral("INSERT INTO COATING(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,PARTOF,NAME) SELECT "
                            "BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,PARTOF,NAME FROM CUSTOMTREELEAF"));
        return true;
    }
};

// The values of the former hidden property move into the typo-size values' own flag.
class T31DiscardHiddenPropValuePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // The old values are deleted only after all of them have been written to TYPOSIZEVALUE, and
    // the definition goes after the rows that refer to it.
    bool Execute() override {
        // The definition is recognised by its OBJECTID text; the number found here is what the
        // statements below use.
        const int hidden =
            Int(First(*this, QStringLiteral("SELECT BOLD_ID FROM PROPDEF WHERE OBJECTID=:OBJECTID"),
                      {{"OBJECTID", QStringLiteral("HiddenPropDefObjectID")}}));
        // Without the definition there are no property values to move: HIDDEN is filled from
        // ITEMVALUE for the whole table, and the removal steps below do not apply.
        if (hidden <= 0) {
            Exec(*this, QStringLiteral("UPDATE TYPOSIZEVALUE SET HIDDEN=ITEMVALUE"));
            return true;
        }
        const QList<QVariantList> rows =
            Rows(*this, QStringLiteral("SELECT TEXTVALUE,PROPHAVINGOBJECT FROM PROPVALUE WHERE PROPDEF=:ID"),
                 {{"ID", hidden}});
        ProgressStart(int(rows.size()));
        int n = 0;
        for (const QVariantList& row : rows) {
            // PROPHAVINGOBJECT is used as the identity of a typo-size value. A value whose owner
            // is not in TYPOSIZEVALUE matches no row, and its UPDATE changes nothing. A null text
            // is written as an empty string.
            Exec(*this, QStringLiteral("UPDATE TYPOSIZEVALUE SET HIDDEN=:HIDDEN WHERE BOLD_ID=:BOLD_ID"),
                 {{"HIDDEN", row.at(0).toString().left(255)}, {"BOLD_ID", Int(row.at(1))}});
            ProgressStep(++n);
        }
        ProgressEnd();
        // Field definitions that used the property are kept, but their reference is set to -1, so
        // that they do not name a definition about to be deleted.
        Exec(*this, QStringLiteral("UPDATE FIELDDEF SET PROPDEF=-1 WHERE PROPDEF=:ID"), {{"ID", hidden}});
        Exec(*this, QStringLiteral("DELETE FROM PROPVALUE WHERE PROPDEF=:ID"), {{"ID", hidden}});
        Exec(*this, QStringLiteral("DELETE FROM PROPDEF WHERE BOLD_ID=:ID"), {{"ID", hidden}});
        Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=:ID"), {{"ID", hidden}});
        // The property values deleted above still have their identity rows. The left join gives
        // null on the PROPVALUE side for each type 13 identity without a value row, and these
        // identities are removed, including any left over from earlier. It has to follow the
        // DELETE on PROPVALUE, because before that those identities still find their rows.
        Exec(*this,
             QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID IN (SELECT BOLD_OBJECT.BOLD_ID FROM "
                            "BOLD_OBJECT LEFT JOIN PROPVALUE ON BOLD_OBJECT.BOLD_ID=PROPVALUE.BOLD_ID WHERE "
                            "(BOLD_OBJECT.BOLD_TYPE=13) AND (PROPVALUE.BOLD_ID IS NULL))"));
        return true;
    }
};

// Document groups by kind: bit 0 of OPTIONS is vodudorud documents, bit 1 sortament documents, bit 2
// technical conditions; the lowest bit wins.
class T31GostGroupPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // Only type 108 is selected, so groups that have been converted are not picked up by another
    // run.
    bool Execute() override {
        for (const QVariantList& row :
             Rows(*this, QStringLiteral("SELECT BOLD_ID,OPTIONS FROM ABSTREENODE WHERE BOLD_TYPE=108"))) {
            const int options = Int(row.at(1));
            // Options 6 have bits 1 and 2 set and give 502; options 5 give 501 and options 4 give
            // 503. With none of the three bits set, as in 8, the result is 0 and the group keeps
            // type 108.
            const int type = (options & 1) ? 501 : (options & 2) ? 502 : (options & 4) ? 503 : 0;
            if (type == 0)
                continue;
            const int id = Int(row.at(0));
            // The type is stored twice, in the node's own row and in its identity row. Both must
            // change together, or one identity would carry two different types.
            Exec(*this, QStringLiteral("UPDATE ABSTREENODE SET BOLD_TYPE=:TYPE WHERE BOLD_ID=:ID"),
                 {{"TYPE", type}, {"ID", id}});
            Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=:TYPE WHERE BOLD_ID=:ID"),
                 {{"TYPE", type}, {"ID", id}});
        }
        return true;
    }
};

// Gives the first column of the row at index, or 0 when there are too few rows, so that an
// incomplete assembly still yields a record: a single member 17 gives LEFTMEMBER 17 and
// RIGHTMEMBER 0. The index must not be negative.
int FirstRef(const QList<QVariantList>& rows, int index) {
    return index < rows.size() ? Int(rows.at(index).at(0)) : 0;
}

// Assemblies of the gluing application become gluings under their own identities.
class T31GluingPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // Each assembly yields one gluing. Members with STATUS 0 are the partners and those with
    // STATUS 1 the material; rows beyond the first two partners and the first material are not
    // carried over. The source rows stay, since T31CoatingExPatch drops their tables later.
    bool Execute() override {
        const QList<QVariantList> assemblies =
            Rows(*this,
                 QStringLiteral("SELECT ASSEMBLY.BOLD_ID,ASSEMBLY.OPTIONS FROM EXTAPP INNER JOIN ASSEMBLY ON "
                                "EXTAPP.BOLD_ID=ASSEMBLY.EXTAPP WHERE EXTAPP.OBJECTID=:OBJECTID"),
                 {{"OBJECTID", QStringLiteral("VB514CDCCB60A4435B8E07574BF987128")}});
        ProgressStart(int(assemblies.size()));
        int n = 0;
        for (const QVariantList& a : assemblies) {
            const int id = Int(a.at(0));
            const QList<QVariantList> members = Rows(
                *this, QStringLiteral("SELECT REFPHO FROM ASSEMBLYMEMBER WHERE (ASSEMBLY=:ID)AND(STATUS=0)"),
                {{"ID", id}});
            const QList<QVariantList> material = Rows(
                *this, QStringLiteral("SELECT REFPHO FROM ASSEMBLYMEMBER WHERE (ASSEMBLY=:ID)AND(STATUS=1)"),
                {{"ID", id}});
            // The gluing takes the assembly's BOLD_ID, so no new identity is reserved. Assembly 50
            // with partners 17 and 23, material 31 and options 2 becomes ID 50, LEFTMEMBER 17,
            // RIGHTMEMBER 23, MATERIAL 31, OPTIONS 2. The type 300 has to agree with the one
            // written to BOLD_OBJECT below.
            Exec(*this,
                 QStringLiteral(
                     "INSERT INTO GLUING(BOLD_ID,BOLD_TYPE,LEFTMEMBER,RIGHTMEMBER,MATERIAL,OPTIONS) "
                     "VALUES(:ID,300,:LEFTMEMBER,:RIGHTMEMBER,:MATERIAL,:OPTIONS)"),
                 {{"ID", id},
                  {"LEFTMEMBER", FirstRef(members, 0)},
                  {"RIGHTMEMBER", FirstRef(members, 1)},
                  {"MATERIAL", FirstRef(material, 0)},
                  {"OPTIONS", Int(a.at(1))}});
            // Where the identity row is missing, an UPDATE would change nothing without reporting
            // it, and the gluing would have no entry in BOLD_OBJECT. The count decides between
            // changing the row and adding it.
            if (Int(First(*this, QStringLiteral("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_ID=:ID"),
                          {{"ID", id}})) != 0)
                Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=300 WHERE BOLD_ID=:ID"),
                     {{"ID", id}});
            else
                Exec(*this, QStringLiteral("INSERT INTO BOLD_OBJECT(BOLD_ID,BOLD_TYPE) VALUES(:ID,300)"),
                     {{"ID", id}});
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Assemblies of the applications that have a tree node of their own become material pairs.
class T31CouplePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // Uses the same condition twice: an application qualifies when its OBJECTID also occurs in
    // ABSTREENODE. The matching nodes become filters first, then the assemblies of those
    // applications become pairs.
    bool Execute() override {
        const QList<QVariantList> nodes =
            Rows(*this, QStringLiteral("SELECT ABSTREENODE.BOLD_ID FROM EXTAPP INNER JOIN ABSTREENODE ON "
                                       "EXTAPP.OBJECTID=ABSTREENODE.OBJECTID"));
        if (!nodes.isEmpty()) {
            // One block of identities is reserved for all the filters, and the loop counts upwards
            // from the number returned: with three nodes and 1000 returned, the filters get 1000,
            // 1001 and 1002. The size of the block must equal the number of inserts, and the type
            // 202 must match the one inserted.
            int id = patchsql::Reserve(*this, int(nodes.size()), 202);
            for (const QVariantList& node : nodes)
                Exec(*this,
                     QStringLiteral(
                         "INSERT INTO COUPLEFILTER(BOLD_ID,BOLD_TYPE,PROPDEFGROUP) VALUES(:ID,202,:GROUP)"),
                     {{"ID", id++}, {"GROUP", Int(node.at(0))}});
        }
        const QList<QVariantList> assemblies = Rows(
            *this,
            QStringLiteral(
                "SELECT ASSEMBLY.BOLD_ID FROM (ASSEMBLY INNER JOIN EXTAPP ON ASSEMBLY.EXTAPP=EXTAPP.BOLD_ID) "
                "INNER JOIN ABSTREENODE ON EXTAPP.OBJECTID=ABSTREENODE.OBJECTID"));
        ProgressStart(int(assemblies.size()));
        int n = 0;
        for (const QVariantList& a : assemblies) {
            const int id = Int(a.at(0));
            // Unlike T31GluingPatch, this does not look at STATUS: the first two members returned
            // become the partners, whatever their status.
            const QList<QVariantList> members = Rows(
                *this, QStringLiteral("SELECT REFPHO FROM ASSEMBLYMEMBER WHERE ASSEMBLY=:ID"), {{"ID", id}});
            // The pair reuses the assembly's identity. Its OPTIONS start at 0; those of the
            // assembly are not carried over.
            Exec(*this,
                 QStringLiteral("INSERT INTO COUPLE(BOLD_ID,BOLD_TYPE,LEFTMEMBER,RIGHTMEMBER,OPTIONS) "
                                "VALUES(:ID,201,:LEFTMEMBER,:RIGHTMEMBER,0)"),
                 {{"ID", id}, {"LEFTMEMBER", FirstRef(members, 0)}, {"RIGHTMEMBER", FirstRef(members, 1)}});
            Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=201 WHERE BOLD_ID=:ID"),
                 {{"ID", id}});
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Assembly members with an enumeration item become coating instances; the old assembly tables go.
class T31CoatingExPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    // Runs in three phases: a filter per property definition in use, a coating instance per
    // qualifying member, and the removal of the old tables, which has to be last because the first
    // two phases read them.
    bool Execute() override {
        // DISTINCT keeps it to one filter per definition: two members whose enumeration items
        // belong to the same definition give a single row.
        const QList<QVariantList> defs = Rows(
            *this, QStringLiteral(
                       "SELECT DISTINCT PROPDEF.BOLD_ID FROM (ASSEMBLYMEMBER INNER JOIN PROPDEFENUMITEM ON "
                       "ASSEMBLYMEMBER.ENUMITEM=PROPDEFENUMITEM.BOLD_ID) INNER JOIN PROPDEF ON "
                       "PROPDEFENUMITEM.PROPDEF=PROPDEF.BOLD_ID"));
        if (!defs.isEmpty()) {
            int id = patchsql::Reserve(*this, int(defs.size()), 401);
            for (const QVariantList& d : defs)
                Exec(*this,
                     QStringLiteral(
                         "INSERT INTO COATINGFILTER(BOLD_ID,BOLD_TYPE,PROPDEF) VALUES(:ID,401,:PROPDEF)"),
                     {{"ID", id++}, {"PROPDEF", Int(d.at(0))}});
        }
        // The selection is by member, not by assembly. An assembly with two members that have an
        // enumeration item gives two coating instances with the same material and coating.
        const QList<QVariantList> members =
            Rows(*this,
                 QStringLiteral(
                     "SELECT ASSEMBLYMEMBER.BOLD_ID, ASSEMBLY.BOLD_ID, ASSEMBLYMEMBER.ENUMITEM FROM ASSEMBLY "
                     "INNER JOIN ASSEMBLYMEMBER ON ASSEMBLY.BOLD_ID=ASSEMBLYMEMBER.ASSEMBLY WHERE "
                     "ASSEMBLYMEMBER.ENUMITEM<>-1"));
        ProgressStart(int(members.size()));
        int n = 0;
        for (const QVariantList& m : members) {
            const int assembly = Int(m.at(1));
            // The partners are sought among all members of the assembly, not just the current one.
            // The coating is the member whose reference is found in COATING, so
            // T31EnsureCoatingFromCustomTreeLeafPatch must have filled that table before.
            const int coating = Int(First(
                *this,
                QStringLiteral("SELECT COATING.BOLD_ID FROM (ASSEMBLYMEMBER INNER JOIN COATING ON "
                               "ASSEMBLYMEMBER.REFPHO=COATING.BOLD_ID) WHERE ASSEMBLYMEMBER.ASSEMBLY=:ID"),
                {{"ID", assembly}}));
            // The material is recognised by the type of the referenced identity, 28 or 33, and not
            // by the table it is stored in.
            const int material = Int(First(
                *this,
                QStringLiteral(
                    "SELECT ASSEMBLYMEMBER.REFPHO FROM ASSEMBLYMEMBER INNER JOIN BOLD_OBJECT ON "
                    "ASSEMBLYMEMBER.REFPHO = BOLD_OBJECT.BOLD_ID WHERE (ASSEMBLYMEMBER.ASSEMBLY=:ID) AND "
                    "(BOLD_OBJECT.BOLD_TYPE IN (28,33))"),
                {{"ID", assembly}}));
            const int id = Int(m.at(0));
            // The instance takes the identity of the member, because one assembly can yield
            // several. Member 71 of assembly 50, with enumeration item 9, material 34 and coating
            // 12, becomes ID 71, LEFTMEMBER 34, RIGHTMEMBER 12, ENUMITEM 9.
            Exec(
                *this,
                QStringLiteral(
                    "INSERT INTO COATINGEX(BOLD_ID,BOLD_TYPE,LEFTMEMBER,RIGHTMEMBER,OPTIONS,ENUMITEM) "
                    "VALUES(:ID,400,:LEFTMEMBER,:RIGHTMEMBER,0,:ENUMITEM)"),
                {{"ID", id}, {"LEFTMEMBER", material}, {"RIGHTMEMBER", coating}, {"ENUMITEM", Int(m.at(2))}});
            Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=400 WHERE BOLD_ID=:ID"),
                 {{"ID", id}});
            ProgressStep(++n);
        }
        ProgressEnd();
        // From here on the assemblies exist only in their converted form. Any further step that
        // needs the old tables has to be placed before this patch.
        for (const char* table : {"ASSEMBLY", "ASSEMBLYMEMBER", "EXTAPP", "CUSTOMTREELEAF"})
            Editor().DropTable(QString::fromLatin1(table));
        return true;
    }
};

// The applicability views; a view the database refuses is left out, as everywhere they are made. They
// are made by statements of the patch, in its transaction: cut off, the patch leaves no view behind
// (the stored-query helper would commit at once on Firebird).
class T31CreateAbilityViewsPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // QSqlDatabase is a handle, so this copy refers to the patch's own connection and does not
        // open another.
        QSqlDatabase connection = GetConnection();
        // The total is fixed in advance while the steps are counted by the callback, so the 18 has
        // to follow the number of views that CreateAbilityViews offers.
        ProgressStart(18);
        int n = 0;
        // The callback answers with an error text, and an empty one means success. A refused view
        // still counts as a progress step, and the patch returns true all the same.
        CreateAbilityViews(connection, [&](const QString& name, const QString& queryText) {
            // The dialect turns the name and the query into the statement that suits the connected
            // database.
            const bool made =
                Editor().ExecSQLFor(ClassName(), Editor().Dialect().StoredQueryStatement(name, queryText));
            ProgressStep(++n);
            return made ? QString() : QStringLiteral("refused");
        });
        ProgressEnd();
        return true;
    }
};

} // namespace

// The order follows the dependencies: both structure patches first, the copy into COATING before
// the coating instances, and gluings and pairs before T31CoatingExPatch, which removes their
// source. Patches registered with {} have an empty title.
void RegisterQorPatches30() {
    RegisterPatchClass(MakePatchClass<T30UpdateStructurePatch>(QStringLiteral("T30UpdateStructurePatch"),
                                                               QStringLiteral("Изменение структуры 3.1"), 0));
    RegisterPatchClass(MakePatchClass<T31UpdateStructurePatch>(QStringLiteral("T31UpdateStructurePatch"),
                                                               QStringLiteral("Изменение структуры 4.0"), 0));
    RegisterPatchClass(MakePatchClass<T31EnsureCoatingFromCustomTreeLeafPatch>(
        QStringLiteral("T31EnsureCoatingFromCustomTreeLeafPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T31DiscardHiddenPropValuePatch>(
        QStringLiteral("T31DiscardHiddenPropValuePatch"), QStringLiteral("Корректировка типоразмеров"), 2));
    RegisterPatchClass(MakePatchClass<T31GostGroupPatch>(QStringLiteral("T31GostGroupPatch"), {}, 1));
    RegisterPatchClass(
        MakePatchClass<T31GluingPatch>(QStringLiteral("T31GluingPatch"), QStringLiteral("Склеиваемость"), 2));
    RegisterPatchClass(MakePatchClass<T31CouplePatch>(QStringLiteral("T31CouplePatch"),
                                                      QStringLiteral("Свойства пар материалов"), 0));
    RegisterPatchClass(MakePatchClass<T31CoatingExPatch>(QStringLiteral("T31CoatingExPatch"),
                                                         QStringLiteral("Экземпляры покрытий"), 2));
    RegisterPatchClass(MakePatchClass<T31CreateAbilityViewsPatch>(
        QStringLiteral("T31CreateAbilityViewsPatch"), QStringLiteral("Создание представлений"), 2));
}
