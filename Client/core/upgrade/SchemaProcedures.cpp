/*
 * Upgrades the schema of a catalogue database through a set of named steps, each of which creates
 * tables or adds, renames, retypes and drops columns through the connection editor.
 * RunSchemaProcedures resolves the requested names through kProcedures, queues the functions in
 * the editor's own list and runs them in the caller's order, reporting progress. A TolerantStep
 * surrounds each run and, for steps named in kTolerant, swaps the editor's refusal handler for one
 * that asks AlreadySo whether the refused statement had anything left to do. The steps keep no
 * state of their own: what they share is the database and that handler.
 */
#include "Client/core/upgrade/SchemaProcedures.h"

#include "Client/base/Localization.h"
#include "Client/core/upgrade/Patches.h"

#include <QRegularExpression>

namespace {

// The size is the column length, so Str(35, ikIndex) yields {ftString, 35, ikIndex}: a string of
// 35 with an index.
TADOColumnDesc Str(int size, int index = ikNone) {
    return {ftString, size, index};
}
// The size stays 0 here, as in kFloat and kBlob, because a length is given for strings alone.
TADOColumnDesc Int(int index = ikNone) {
    return {ftInteger, 0, index};
}
const TADOColumnDesc kFloat{ftFloat, 0, ikNone};
const TADOColumnDesc kBlob{ftBlob, 0, ikNone};

TADOFieldDef F(const char* name, const TADOColumnDesc& desc) {
    return NewFieldDef(QString::fromLatin1(name), desc);
}

QString L(const char* text) {
    return QString::fromLatin1(text);
}

// The editor takes the fill before the description; here it comes last so that it can be left out.
// It is text even for integer columns, as in "-1" or "0".
void Add(TADOConnectionEditor& editor, const char* table, const char* column, const TADOColumnDesc& desc,
         const QString& fill = {}) {
    editor.AddColumn(L(table), L(column), fill, desc);
}

// Sends one DropColumn per name, in the order given, and looks for neither the table nor the
// column first. A step that may meet a column already gone relies on the refusal handler.
void Drop(TADOConnectionEditor& editor, const char* table, std::initializer_list<const char*> columns) {
    for (const char* column : columns)
        editor.DropColumn(L(table), L(column));
}

// STATUS becomes OPTIONS (integer), keeping its values.
void StatusToOptions(TADOConnectionEditor& editor, const char* table) {
    editor.ReplaceColumn(L(table), QStringLiteral("STATUS"), Int(), QStringLiteral("OPTIONS"));
}

// The steps share this one signature so that they fit a single table, though none of them uses the
// patch it is handed.
struct Named {
    const char* name;
    void (*proc)(TCustomPatch&, TADOConnectionEditor&);
};

// A new step has to be entered here, or FindSchemaProcedure will not find it and
// RunSchemaProcedures throws. The order of entries shows up in SchemaProcedureNames but does not
// decide the order of execution, which comes from the caller's list.
const Named kProcedures[] = {
    {"EnsureTypoSizeValueColumns", EnsureTypoSizeValueColumns},
    {"EnsureCodificationTableOwner", EnsureCodificationTableOwner},
    {"DropCodificationCodeGroupingItem", DropCodificationCodeGroupingItem},
    {"EnsureAbsTreeNodeTable", EnsureAbsTreeNodeTable},
    {"EnsurePropDefDomainTable", EnsurePropDefDomainTable},
    {"EnsureSortamentMemberTable", EnsureSortamentMemberTable},
    {"EnsureDescriptionTable", EnsureDescriptionTable},
    {"EnsureGostTables", EnsureGostTables},
    {"EnsureConfigTables", EnsureConfigTables},
    {"CreateMeasurementTables", CreateMeasurementTables},
    {"CreatePropDefFilterTable", CreatePropDefFilterTable},
    {"CreateSortamentPropDefTable", CreateSortamentPropDefTable},
    {"UpdateAssemblyColumns", UpdateAssemblyColumns},
    {"UpdateContextColumns", UpdateContextColumns},
    {"UpdateDesignationPatternColumns", UpdateDesignationPatternColumns},
    {"UpdateExtAppColumns", UpdateExtAppColumns},
    {"UpdateFieldDefColumns", UpdateFieldDefColumns},
    {"UpdateCatalogueColumns", UpdateCatalogueColumns},
    {"AddPropValueLinks", AddPropValueLinks},
    {"CreateStructure20Tables", CreateStructure20Tables},
    {"EnsureCustomTreeLeafTable", EnsureCustomTreeLeafTable},
    {"EnsureDescriptionOwnerId", EnsureDescriptionOwnerId},
};

// The steps whose refusals may change nothing, each with its reason. A refusal inside one of them passes
// (traced) only when the catalogue shows that reason for the very statement refused (AlreadySo); any
// other refusal, here as in every other step, ends the patch.
struct Tolerant {
    // Must be spelled exactly as in kProcedures: a name that differs matches nothing in
    // IsTolerant, and the step then runs as a strict one.
    const char* name;
    const char* reason;
};

// The steps listed here send their statements without asking first whether the table or column
// exists, so running them on a partly upgraded catalogue draws refusals that mean nothing is left
// to do.
const Tolerant kTolerant[] = {
    {"CreateMeasurementTables", "a catalogue upgraded in part by an older program may hold the tables"},
    {"CreatePropDefFilterTable", "a catalogue upgraded in part by an older program may hold the table"},
    {"CreateSortamentPropDefTable", "a catalogue upgraded in part by an older program may hold the table"},
    {"CreateStructure20Tables", "a catalogue upgraded in part by an older program may hold the tables"},
    {"UpdateAssemblyColumns",
     "the assembly tables were optional: a catalogue without them has nothing to change"},
    {"UpdateContextColumns", "the column may be there already, the old ones gone"},
    {"UpdateDesignationPatternColumns", "the column may be there already, the old ones gone"},
    {"UpdateExtAppColumns", "the external applications' table was optional"},
    {"UpdateFieldDefColumns", "the columns may be there already, the old ones gone"},
    {"UpdateCatalogueColumns", "the columns may be there already, the old ones gone"},
    {"AddPropValueLinks", "the columns may be there already"},
};

bool IsTolerant(const QString& name) {
    for (const Tolerant& t : kTolerant) {
        if (name == QLatin1String(t.name))
            return true;
    }
    return false;
}

// Whether what the refused statement would have done is already so, or has nothing to work on: a table
// to make that is there, a column to add that is there, an index to make that is there; a table to
// change, fill or index that is gone, a column to change, drop or index that is gone.
bool AlreadySo(TADOConnectionEditor& editor, const QString& statement) {
    // The patterns are static, so they are built once. Each allows an optional quote before a
    // name, and \w+ stops at the closing one: CREATE TABLE "GOST" (...) captures GOST.
    static const QRegularExpression createTable(QStringLiteral(R"re(^\s*CREATE\s+TABLE\s+"?(\w+))re"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Captures the index name, the table and the first indexed column, in that order. Further
    // columns of a composite index are not captured and so play no part in the answer.
    static const QRegularExpression createIndex(
        QStringLiteral(R"re(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+"?(\w+)"?\s+ON\s+"?(\w+)"?\s*\(\s*"?(\w+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The word COLUMN is optional, since SQL dialects differ: ALTER TABLE EXTAPP ADD COLUMN
    // OPTIONS INTEGER and the same without COLUMN both capture EXTAPP and OPTIONS.
    static const QRegularExpression addColumn(
        QStringLiteral(R"re(^\s*ALTER\s+TABLE\s+"?(\w+)"?\s+ADD\s+(?:COLUMN\s+)?"?(\w+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // DROP and ALTER share a pattern because both need the column to be present, so its absence
    // excuses either.
    static const QRegularExpression changeColumn(
        QStringLiteral(R"re(^\s*ALTER\s+TABLE\s+"?(\w+)"?\s+(?:DROP|ALTER)\s+(?:COLUMN\s+)?"?(\w+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // Captures the table alone. A statement on rows is therefore excused when its table is gone,
    // while one refused over a column or a value still counts as a real refusal.
    static const QRegularExpression changeRows(
        QStringLiteral(R"re(^\s*(?:UPDATE|DELETE\s+FROM|INSERT\s+INTO)\s+"?(\w+))re"),
        QRegularExpression::CaseInsensitiveOption);
    try {
        // The first pattern that matches decides the answer, with no fall-through to the later
        // ones.
        if (const auto m = createTable.match(statement); m.hasMatch())
            return editor.TableExists(m.captured(1));
        // The table is asked about before its column, so the column and index queries run only on
        // a table that exists. Index names are compared without regard to case, as databases may
        // store them in another case than the statement used.
        if (const auto m = createIndex.match(statement); m.hasMatch())
            return !editor.TableExists(m.captured(2)) || !editor.ColumnExists(m.captured(2), m.captured(3)) ||
                   editor.GetIndexNames(m.captured(2)).contains(m.captured(1), Qt::CaseInsensitive);
        // A missing table counts as well as a column already added, which lets the steps for
        // optional tables pass.
        if (const auto m = addColumn.match(statement); m.hasMatch())
            return !editor.TableExists(m.captured(1)) || editor.ColumnExists(m.captured(1), m.captured(2));
        if (const auto m = changeColumn.match(statement); m.hasMatch())
            return !editor.TableExists(m.captured(1)) || !editor.ColumnExists(m.captured(1), m.captured(2));
        if (const auto m = changeRows.match(statement); m.hasMatch())
            return !editor.TableExists(m.captured(1));
    } catch (const std::exception&) {
        // The catalogue could not be asked: the refusal stands.
    }
    // Reached by a statement of a form not recognised above, or after a failed query. Answering
    // false keeps the refusal in force, so doubt ends on the strict side.
    return false;
}

// While a tolerant step runs, its harmless refusals are traced and pass; the patcher's handler takes the
// others.
class TolerantStep {
public:
    // Keeps the current handler in outer_ before replacing it. A strict step, or an editor with no
    // handler, is left as it was, since the replacement needs an outer handler to forward to. The
    // new handler captures this object and the patch by reference, so it must not stay installed
    // after either is gone.
    TolerantStep(TCustomPatch& patch, TADOConnectionEditor& editor, bool tolerant)
        : editor_(editor), outer_(editor.GetRefusalHandler()) {
        if (!tolerant || !outer_)
            return;
        editor_.SetRefusalHandler(
            [this, &patch](const QString& sender, const QString& statement, const QString& error) {
                // Asked at the moment of refusal, so the answer reflects what earlier statements
                // of the same step have already changed. A refusal that is not excused reaches the
                // outer handler with its arguments unaltered.
                if (!AlreadySo(editor_, statement)) {
                    outer_(sender, statement, error);
                    return;
                }
                // Without a tracer the harmless refusal passes silently. The three-argument arg()
                // substitutes in one pass, so a "%1" inside the SQL or the error text is not taken
                // for a placeholder.
                if (const ICustomTracerPtr tracer = patch.GetTracer())
                    tracer->Trace(QStringLiteral("%1\n%2\n%3").arg(sender, statement, error));
            });
    }
    // Puts the handler back also when the step leaves by an exception. If nothing was replaced,
    // this sets the same handler again.
    ~TolerantStep() { editor_.SetRefusalHandler(outer_); }
    // A copy would restore the handler at its own end, while the installed lambda would still
    // point at the first object.
    TolerantStep(const TolerantStep&) = delete;
    TolerantStep& operator=(const TolerantStep&) = delete;

private:
    TADOConnectionEditor& editor_;
    TADOConnectionEditor::RefusalHandler outer_;
};

} // namespace

// The steps here call this right after creating the table, so the columns cannot be there yet and
// no fill is needed for existing rows.
void AddStandardColumns(TADOConnectionEditor& editor, const QString& table) {
    editor.AddColumn(table, QStringLiteral("OPTIONS"), {}, Int());
    editor.AddColumn(table, QStringLiteral("OBJECTID"), {}, Str(35, ikIndex));
    editor.AddColumn(table, QStringLiteral("NAME"), {}, Str(255));
    editor.AddColumn(table, QStringLiteral("PARTOF"), {}, Int(ikIndex));
}

void EnsureTypoSizeValueColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("TYPOSIZEVALUE");
    // Three cases: a missing ITEMKEY is added with length 80, one of another length, say 50, is
    // altered to VARCHAR(80), and one of exactly 80 is left alone. The three mentions of 80 must
    // change together, or the step would alter the column again on each run.
    if (!editor.ColumnExists(table, QStringLiteral("ITEMKEY")))
        Add(editor, "TYPOSIZEVALUE", "ITEMKEY", Str(80));
    else if (editor.GetColumnSize(table, QStringLiteral("ITEMKEY")) != 80)
        editor.AlterColumnType(table, QStringLiteral("ITEMKEY"), QStringLiteral("VARCHAR(80)"));
    if (!editor.ColumnExists(table, QStringLiteral("HIDDEN")))
        Add(editor, "TYPOSIZEVALUE", "HIDDEN", Str(255));
}

void EnsureCodificationTableOwner(TCustomPatch&, TADOConnectionEditor& editor) {
    // The fill is given only along with a newly added column, so a second run does not overwrite
    // owners already stored.
    if (!editor.ColumnExists(QStringLiteral("CODIFICATIONTABLE"), QStringLiteral("TABLEOWNER")))
        Add(editor, "CODIFICATIONTABLE", "TABLEOWNER", Int(ikIndex), QStringLiteral("-1"));
}

void DropCodificationCodeGroupingItem(TCustomPatch&, TADOConnectionEditor& editor) {
    Drop(editor, "CODIFICATIONCODE", {"GROUPINGITEM"});
}

void EnsureAbsTreeNodeTable(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("ABSTREENODE");
    if (editor.TableExists(table))
        return;
    // The table starts with its one particular column and AddStandardColumns brings four more, so
    // five are defined in all.
    editor.CreateTable(table, {F("PROPDEFDOMAIN", Int(ikIndex))});
    AddStandardColumns(editor, table);
}

void EnsurePropDefDomainTable(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("PROPDEFDOMAIN");
    if (!editor.TableExists(table))
        editor.CreateTable(table, {F("OBJECTID", Str(35)), F("NAME", Str(255))});
}

void EnsureSortamentMemberTable(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("SORTAMENTMEMBER");
    if (editor.TableExists(table))
        return;
    // No definitions are passed here: the four standard columns come from the next call.
    editor.CreateTable(table, {});
    AddStandardColumns(editor, table);
}

void EnsureDescriptionTable(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("DESCRIPTION");
    // A table made here has OWNER_ID from the start, so EnsureDescriptionOwnerId finds nothing to
    // add. That step serves tables that were already there without the column.
    if (!editor.TableExists(table))
        editor.CreateTable(table, {F("STRINGS", kBlob), F("OWNER", Int(ikIndex)), F("OWNER_ID", Int())});
}

void EnsureGostTables(TCustomPatch&, TADOConnectionEditor& editor) {
    // A database with GOST has its document tables already; a missing GOST_PROXY is not made here.
    if (editor.TableExists(QStringLiteral("GOST")))
        return;
    // Spelled out rather than left to AddStandardColumns, because this table has no PARTOF and
    // carries URL and TITLE besides.
    editor.CreateTable(QStringLiteral("GOST"),
                       {F("OPTIONS", Int()), F("OBJECTID", Str(35, ikIndex)), F("NAME", Str(255)),
                        F("URL", Str(255)), F("TITLE", Str(255))});
    editor.CreateTable(QStringLiteral("GOST_PROXY"), {F("GOST", Int(ikIndex))});
    AddStandardColumns(editor, QStringLiteral("GOST_PROXY"));
}

void EnsureConfigTables(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString key = QStringLiteral("CONFIGKEY");
    // A new CONFIGKEY gets OPTIONS at once, an existing one without it has the column added with
    // fill "0", and one that has it is not touched. USERCONFIG is tested separately, so either
    // table may be missing alone.
    if (!editor.TableExists(key))
        editor.CreateTable(key, {F("ID", Str(255)), F("DATA", Str(255)), F("PARTOF", Int(ikIndex)),
                                 F("USERCONFIG", Int(ikIndex)), F("OPTIONS", Int())});
    else if (!editor.ColumnExists(key, QStringLiteral("OPTIONS")))
        Add(editor, "CONFIGKEY", "OPTIONS", Int(), QStringLiteral("0"));
    if (!editor.TableExists(QStringLiteral("USERCONFIG")))
        editor.CreateTable(QStringLiteral("USERCONFIG"), {F("ID", Str(255)), F("CONFIG", kBlob)});
}

// Creates both tables without looking first. Refusals are judged statement by statement: if just
// MEASUREMENTENTITY is there, its refusal is traced and MEASUREMENTUNIT is still attempted.
void CreateMeasurementTables(TCustomPatch&, TADOConnectionEditor& editor) {
    editor.CreateTable(QStringLiteral("MEASUREMENTENTITY"),
                       {F("ID", Str(255)), F("CAPTION", Str(255)), F("PARTOF", Int(ikIndex))});
    editor.CreateTable(QStringLiteral("MEASUREMENTUNIT"),
                       {F("ID", Str(255)), F("CAPTION", Str(255)), F("PARTOF", Int(ikIndex)),
                        F("DESIGNATION", Str(255)), F("FROMBASICFORMULA", Str(255)),
                        F("TOBASICFORMULA", Str(255)), F("FROMBASICFACTOR", kFloat), F("ISBASIC", Int())});
}

void CreatePropDefFilterTable(TCustomPatch&, TADOConnectionEditor& editor) {
    editor.CreateTable(QStringLiteral("PROPDEFFILTER"),
                       {F("OPTIONS", Int()), F("PROPDEFGROUP", Int(ikIndex)), F("CONFIGKEY", Int(ikIndex))});
}

void CreateSortamentPropDefTable(TCustomPatch&, TADOConnectionEditor& editor) {
    editor.CreateTable(QStringLiteral("SORTAMENTPROPDEF"),
                       {F("OPTIONS", Int()), F("PROPDEF", Int(ikIndex)), F("SORTAMENT", Int(ikIndex))});
}

// In a catalogue without these tables each statement is refused separately, and AlreadySo excuses
// it because the table named in it is missing.
void UpdateAssemblyColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    StatusToOptions(editor, "ASSEMBLY");
    Drop(editor, "ASSEMBLY", {"OBJECTID", "VERSIONID", "NAME", "DESCRIPTION"});
    Drop(editor, "ASSEMBLYMEMBER", {"DENIED", "SVALUE"});
}

void UpdateContextColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    // Unlike StatusToOptions, this starts OPTIONS at "0" and drops STATUS with its values, so the
    // old status is not carried over.
    Add(editor, "CONTEXT", "OPTIONS", Int(), QStringLiteral("0"));
    Drop(editor, "CONTEXT", {"VERSIONID", "STATUS"});
}

void UpdateDesignationPatternColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    Add(editor, "DESIGNATIONPATTERN", "OPTIONS", Int(), QStringLiteral("0"));
    Drop(editor, "DESIGNATIONPATTERN", {"OBJECTID", "VERSIONID", "NAME"});
    // Patterns of 1.3.3 belong to technical-conditions documents (GOST_TU); from 2.0 on any object
    // owns one (OWNER), which the repair of the same node and the later patches read.
    editor.ReplaceColumn(QStringLiteral("DESIGNATIONPATTERN"), QStringLiteral("GOST_TU"), Int(ikIndex),
                         QStringLiteral("OWNER"));
}

void UpdateExtAppColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    StatusToOptions(editor, "EXTAPP");
    Drop(editor, "EXTAPP", {"VERSIONID"});
}

void UpdateFieldDefColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    StatusToOptions(editor, "FIELDDEF");
    Drop(editor, "FIELDDEF", {"OBJECTID", "VERSIONID", "NAME", "GROUPINDEX"});
    Add(editor, "FIELDDEF", "NUMB", Int(), QStringLiteral("0"));
    Add(editor, "FIELDDEF", "NATIVENUMB", Int(), QStringLiteral("0"));
    // The link column is filled with "-1", while the two plain numbers above start at "0".
    Add(editor, "FIELDDEF", "MEASUREMENTUNIT", Int(ikIndex), QStringLiteral("-1"));
}

void UpdateCatalogueColumns(TCustomPatch&, TADOConnectionEditor& editor) {
    for (const char* table : {"MATERIAL", "SORTAMENT", "SORTAMENTEX"}) {
        StatusToOptions(editor, table);
        Drop(editor, table, {"VERSIONID"});
    }
    // Kept out of the loop because VERSIONID is not dropped from this table.
    StatusToOptions(editor, "SORTAMENTMATERIAL");
    Add(editor, "SORTAMENT", "PARTOF", Int(ikIndex), QStringLiteral("-1"));
    Drop(editor, "SORTAMENTEX", {"HASHCODE"});
    Drop(editor, "TYPOSIZEVALUE", {"CODE"});
    Add(editor, "TYPOSIZEVALUE", "OPTIONS", Int(), QStringLiteral("0"));
    // Copies values and leaves both columns in place, so PROPDEF must already have OPTIONS as well
    // as STATUS when this step runs.
    editor.ExecSQL(QStringLiteral("UPDATE PROPDEF SET OPTIONS=STATUS"));
}

void AddPropValueLinks(TCustomPatch&, TADOConnectionEditor& editor) {
    // No fill is given for either link, in contrast to the "-1" that other steps pass for new
    // indexed integers.
    Add(editor, "PROPVALUE", "PROPHAVINGOBJECT", Int(ikIndex));
    Add(editor, "PROPVALUE", "PROPDEF", Int(ikIndex));
}

// Besides making new tables, this step changes PROPVALUE, ASSEMBLYMEMBER and
// CODIFICATIONATTRIBUTEITEM, which it expects to find. Being tolerant, it can run over a catalogue
// that holds some of the tables, but it does not compare their columns with the definitions here.
void CreateStructure20Tables(TCustomPatch&, TADOConnectionEditor& editor) {
    editor.CreateTable(
        QStringLiteral("COMPOSITE"),
        {F("COMPOSITEMEMBERS", Int(ikIndex)), F("COMPOSITEOWNERS", Int(ikIndex)), F("OPTIONS", Int())});
    editor.CreateTable(QStringLiteral("COMPOSITEPART"),
                       {F("COMPOSITE", Int(ikIndex)), F("MEASUREMENTUNIT", Int(ikIndex)), F("OPTIONS", Int()),
                        F("KIND", Int()), F("VMIN", kFloat), F("VMAX", kFloat)});
    editor.CreateTable(QStringLiteral("CLASSIFICATIONLIBRARY"),
                       {F("OPTIONS", Int()), F("FILENAME", Str(255))});
    editor.CreateTable(QStringLiteral("CLASSIFICATIONROUTINE"),
                       {F("CODE", Str(3, ikIndex)), F("NAME", Str(255)), F("OPTIONS", Int()),
                        F("CLASSIFICATIONLIBRARY", Int(ikIndex))});
    editor.CreateTable(QStringLiteral("CLASSIFICATIONFILTER"),
                       {F("CODE", Str(3, ikIndex)), F("NAME", Str(255)), F("OPTIONS", Int()),
                        F("CLASSIFICATIONROUTINE", Int(ikIndex))});
    editor.CreateTable(QStringLiteral("CLASSIFICATIONDISPATCHER"), {});
    Add(editor, "PROPVALUE", "OPTIONS", Int(), QStringLiteral("0"));
    Add(editor, "ASSEMBLYMEMBER", "OPTIONS", Int(), QStringLiteral("0"));
    Add(editor, "ASSEMBLYMEMBER", "ENUMITEM", Int(ikIndex), QStringLiteral("-1"));
    // A refusal here is excused only if the table or ITEMVALUE is gone. When both exist, a
    // database that rejects the type change reaches the outer handler.
    editor.AlterColumnType(QStringLiteral("CODIFICATIONATTRIBUTEITEM"), QStringLiteral("ITEMVALUE"),
                           QStringLiteral("VARCHAR(255)"));
    editor.CreateTable(QStringLiteral("EXTOBJECTPROXY"),
                       {F("CODE", Str(255)), F("OBJECTID", Str(255)), F("PARTOF", Int(ikIndex)),
                        F("PROPHAVINGOBJECT", Int(ikIndex)), F("OPTIONS", Int())});
}

void EnsureCustomTreeLeafTable(TCustomPatch&, TADOConnectionEditor& editor) {
    const QString table = QStringLiteral("CUSTOMTREELEAF");
    if (!editor.TableExists(table))
        editor.CreateTable(table, {F("OPTIONS", Int()), F("OBJECTID", Str(35)), F("NAME", Str(255)),
                                   F("PARTOF", Int(ikIndex)), F("CONFIGKEY", Int(ikIndex))});
}

void EnsureDescriptionOwnerId(TCustomPatch&, TADOConnectionEditor& editor) {
    // Only where there are descriptions: nothing to link otherwise.
    if (editor.TableExists(QStringLiteral("DESCRIPTION")) &&
        !editor.ColumnExists(QStringLiteral("DESCRIPTION"), QStringLiteral("OWNER_ID")))
        Add(editor, "DESCRIPTION", "OWNER_ID", Int());
}

// The match is exact and case-sensitive. An unknown name gives an empty procedure, which the
// caller must test before using it.
TEditorProc FindSchemaProcedure(const QString& name) {
    for (const Named& n : kProcedures) {
        if (name == QLatin1String(n.name))
            return n.proc;
    }
    return {};
}

// Lists the names in table order, each of them accepted by FindSchemaProcedure.
QStringList SchemaProcedureNames() {
    QStringList names;
    for (const Named& n : kProcedures)
        names.append(QLatin1String(n.name));
    return names;
}

// Works in two passes: all names are resolved before the first step runs, so an unknown name
// throws while the database is still unchanged.
void RunSchemaProcedures(TCustomPatch& patch, TADOConnectionEditor& editor, const QStringList& names) {
    TEditorProcList& list = editor.ProcList();
    // The list belongs to the editor and may hold entries from earlier use. Clearing it also keeps
    // position i in the list equal to position i in names, which the tolerance lookup below
    // depends on.
    list.Clear();
    for (const QString& name : names) {
        TEditorProc proc = FindSchemaProcedure(name);
        if (!proc)
            throw EPatchError(
                LocalizeString(QStringLiteral("Неизвестная процедура обновления: \"%1\"")).arg(name));
        list.Add(std::move(proc));
    }
    patch.ProgressStart(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        {
            // The inner block ends the TolerantStep before progress is reported, so the outer
            // handler is back in place between steps and one step's tolerance cannot reach the
            // next.
            TolerantStep step(patch, editor, IsTolerant(names.at(i)));
            list.Run(i, patch);
        }
        // Counts finished steps from one: a list of three reports 1, 2 and 3.
        patch.ProgressStep(i + 1);
    }
    // Not reached when a step throws. With an empty list of names the progress starts at a count
    // of 0 and ends here at once.
    patch.ProgressEnd();
}
