// How an upgraded catalogue's structure compares with a new catalogue's: the structure as facts (tables,
// views, columns with their declared types, NOT NULL, indexes, the key on BOLD_ID), and the differences an
// upgrade may leave, each with its reason.
#include "SchemaComparison.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/core/upgrade/Patches.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace {

// Each column of a table as the engine declares it: the type with its width or precision, exactly
// (FLOAT and DOUBLE PRECISION apart), and whether it is NOT NULL.
struct DeclaredColumn {
    // In upper case, whatever case the engine keeps, since Schema compares it with "BOLD_ID" by
    // exact equality and builds its facts from it.
    QString name;
    // Compared as text. For SQLite it is the declaration itself in upper case with runs of spaces
    // made one, so "varchar(80)" becomes "VARCHAR(80)"; for Firebird it is put together by
    // FirebirdTypeText from the system tables.
    QString type;
    bool notNull = false;
};

// Firebird keeps a type as numbers, not as the text of the declaration, so the text is rebuilt
// here. The caller turns nulls into 0 first, and the tests below rely on that: a plain integer has
// to arrive with scale and subtype 0.
QString FirebirdTypeText(int type, int subType, int scale, int length, int precision) {
    switch (type) {
    case 7:
    case 8:
    case 16:
        // The three integer storage types also hold the fixed-point numbers. The scale is stored
        // negative, hence the minus: precision 15 and scale -2 give NUMERIC(15,2). The subtype is
        // tested too because NUMERIC(9,0) has scale 0 and would otherwise pass for a plain
        // INTEGER.
        if (scale != 0 || subType != 0)
            return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-scale);
        return type == 7   ? QStringLiteral("SMALLINT")
               : type == 8 ? QStringLiteral("INTEGER")
                           : QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 14:
        // The length is in characters, not bytes (the query reads RDB$CHARACTER_LENGTH), so the
        // character set doesn't change the width shown.
        return QStringLiteral("CHAR(%1)").arg(length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case 261:
        // The subtype stays in the text, so a text blob and a binary one count as different types.
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default:
        // A type not listed above still gets a text of its own from its two numbers, so a change
        // to or from it shows up as a difference and does not vanish.
        return QStringLiteral("TYPE %1.%2").arg(type).arg(subType);
    }
}

QList<DeclaredColumn> DeclaredColumns(const QSqlDatabase& db, const QString& table) {
    QList<DeclaredColumn> out;
    QSqlQuery q(db);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        q.prepare(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"));
        q.addBindValue(table);
        if (q.exec())
            while (q.next())
                out.append({q.value(0).toString().toUpper(), q.value(1).toString().toUpper().simplified(),
                            q.value(2).toInt() != 0});
        return out;
    }
    // A column's type sits in RDB$FIELDS under the domain named by RDB$FIELD_SOURCE, hence the
    // join. NOT NULL may be set on the column or on its domain, so the column's flag is taken
    // first, then the domain's, then 0. TRIM removes the padding of system names. The CAST gives
    // the parameter a type, which a bare ? inside UPPER lacks, and UPPER matches the way Firebird
    // stores unquoted names.
    q.prepare(QStringLiteral(
        "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
        "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_LENGTH, 0), "
        "COALESCE(f.RDB$FIELD_PRECISION, 0), "
        "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS rf "
        "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$RELATION_NAME = UPPER(CAST(? AS VARCHAR(63))) ORDER BY rf.RDB$FIELD_POSITION"));
    q.addBindValue(table);
    // The values go by position in the SELECT: 0 is the name, 1 to 5 are the arguments of
    // FirebirdTypeText in its own order, 6 is the NOT NULL flag. A field added in the middle of
    // the SELECT shifts them.
    if (q.exec())
        while (q.next())
            out.append({q.value(0).toString().toUpper(),
                        FirebirdTypeText(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                         q.value(4).toInt(), q.value(5).toInt()),
                        q.value(6).toInt() != 0});
    return out;
}

// The structure of a database as facts, each a line: "table T", "view V", "column T.C type DECLARED",
// "not null T.C", "index T (C1,C2)", "key T (BOLD_ID)". Two structures compare as sets of facts, both
// ways.
} // namespace

// Names are put in upper case so that the case a driver reports makes no difference. Being a set,
// the result drops order and repetition: the position of a column does not count, and two indexes
// of one table over the same columns make one fact. The spelling of the facts is shared with the
// patterns of kUpgradeHas and kWidthKept and with NotNullOpen, so a change of wording here has to
// be made there too.
QSet<QString> Schema(const QSqlDatabase& db) {
    QSet<QString> out;
    TADOConnectionEditor editor(db);
    for (const QString& table : db.tables(QSql::Tables)) {
        // Leaves out SQLite's internal tables and the table named by PendingTable(), so that a
        // catalogue which has them does not differ for that alone.
        if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            table.compare(TADOConnectionPatcher::PendingTable(), Qt::CaseInsensitive) == 0)
            continue;
        // Used in the facts only; the lookups below get `table` as the driver spells it.
        const QString t = table.toUpper();
        out.insert(QStringLiteral("table ") + t);
        // Set while the columns are read, so the key is asked for only after the loop and only for
        // a table that has the column.
        bool hasId = false;
        for (const DeclaredColumn& column : DeclaredColumns(db, table)) {
            const QString c = t + QLatin1Char('.') + column.name;
            hasId = hasId || column.name == QLatin1String("BOLD_ID");
            // The two-argument form of arg() fills both places at once, so a percent sign in a
            // name cannot be taken for a place marker. Example: "column PROPDEF.CODE type
            // VARCHAR(50)".
            out.insert(QStringLiteral("column %1 type %2").arg(c, column.type));
            // NOT NULL is a fact apart from the type, so one difference can be allowed without the
            // other. A nullable column has no such line, so a difference in NOT NULL shows on one
            // side alone.
            if (column.notNull)
                out.insert(QStringLiteral("not null ") + c);
        }
        // The index's name is not part of the fact, so indexes made under different names still
        // match. The order of the fields is kept, since an index on two columns is not the same as
        // one on them reversed. Spaces are removed so that "A, B" and "A,B" are one fact.
        for (const TADOIndexInfo& index : editor.GetIndexes(table))
            out.insert(
                QStringLiteral("index %1 (%2)").arg(t, index.Fields.toUpper().remove(QLatin1Char(' '))));
        // The key: a primary key on the identity or a unique index of its own.
        if (hasId && editor.HasUniqueKey(table, QStringLiteral("BOLD_ID")))
            out.insert(QStringLiteral("key %1 (BOLD_ID)").arg(t));
    }
    // A view counts by name alone: its query is not read, so two views of one name with different
    // queries compare as equal.
    for (const QString& view : db.tables(QSql::Views))
        out.insert(QStringLiteral("view ") + view.toUpper());
    return out;
}

namespace {

// How an upgraded fixture may differ from a new catalogue, each fact with its reason; a fact is a
// regular expression over the lines of Schema, or (NOT NULL) a listed column. Anything else in either
// direction fails.
struct Difference {
    // Has to describe the whole fact, since Unexplained puts it between ^( and )$. It is matched
    // with case, against names in upper case; dots and brackets meant literally need a backslash,
    // doubled in the C++ string.
    const char* fact;
    // For the reader of the table; the comparison goes by `fact`.
    const char* reason;
};
// The upgraded fixture has it, a new catalogue has not.
const Difference kUpgradeHas[] = {
    {"(table|index|key) EXTOBJECTPROXY\\b.*|(column|not null) EXTOBJECTPROXY\\..*",
     "the old 1C proxies: the migration reads them and no step of the chain drops the table"},
    {"column PROPVALUE\\.HASHA type .*", "the hash patch gives the property values this column"},
    {"index [A-Z0-9_]+ \\(BOLD_ID\\)",
     "a table the chain makes, or one an older structure left without a key, has its key as a unique index "
     "on BOLD_ID; a new catalogue has the primary key (both sides have the fact \"key T (BOLD_ID)\")"},
    {"index (GOST|GOST_PROXY|SORTAMENTMEMBER|SUPPLIER) \\(OBJECTID\\)",
     "the schema procedures that make these tables index OBJECTID (the standard columns)"},
};

// Columns an older catalogue has wider than a new one, one row per column, both sides' widths: the
// upgrade never narrows a column, which would cut texts the catalogue holds (and Firebird refuses it).
// The program writes no more than the new width.
const Difference kWidthKept[] = {
    {"column CLASSIFICATIONLEAF\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the 2.0 patch writes the root key before each external key, longer than 80 characters"},
    {"column CLASSIFICATIONNODE\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the 2.0 patch writes the root key before each external key, longer than 80 characters"},
    {"column EXTERNALENUM\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROP\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROPDEF\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROPDEFCATEGORY\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the older structure's 255 characters"},
    {"column CODIFICATIONATTRIBUTEITEM\\.ITEMVALUE type VARCHAR\\((80|255)\\)",
     "the 2.0 structure patch widens the codifier's values to 255 characters"},
    {"column PROPDEFENUMITEM\\.ITEMVALUE type VARCHAR\\((80|255)\\)",
     "the older structure's 255 characters: stored values may be longer than 80"},
    {"column PROPDEF\\.CODE type VARCHAR\\((50|255)\\)",
     "the 1.3.3 patch fills the codes with the old defined sizes' names, of up to 255 characters"},
    {"column MEASUREMENTENTITY\\.ID type VARCHAR\\((35|255)\\)",
     "the measurement patch makes the table with texts of 255 and fills it from the older reference texts"},
    {"column MEASUREMENTUNIT\\.ID type VARCHAR\\((35|255)\\)",
     "the measurement patch makes the table with texts of 255 and fills it from the older element texts"},
};

// A column of the structure, with the reason it may differ.
struct Column {
    // TABLE.COLUMN in upper case, exactly as Schema writes it. It is looked up as plain text, not
    // as a pattern, so the dot takes no backslash and a different case would match nothing.
    const char* column;
    const char* reason;
};
// A new catalogue declares these columns NOT NULL, an upgraded one does not: one row per column, with
// why. A NOT NULL difference of any other column fails.
const char* const kMadeKey =
    "a table the chain makes: the schema editor makes its key columns without NOT NULL (BOLD_ID has its "
    "unique index)";
// For the ordinary columns of such a table; its BOLD_ID and BOLD_TYPE rows carry kMadeKey.
const char* const kMade =
    "a table the chain makes: the schema editor declares no NOT NULL, and the program writes the column "
    "with every object";
const char* const kOlder =
    "the older structure declares it without NOT NULL, and SQLite cannot add NOT NULL to an existing column";
const char* const kAdded =
    "added by the chain to a table that holds rows: NOT NULL would need a value for every old row, and "
    "SQLite cannot add it afterwards";
// The joined reasons are for columns whose cause depends on the structure the upgrade started
// from: GOST.OBJECTID may already be there in one catalogue and come with the table in another.
// GOST.BOLD_ID still has kMadeKey.
const char* const kMadeOrOlder = "in an older structure without NOT NULL, or in a table the chain makes";
const char* const kAddedOrOlder =
    "in an older structure without NOT NULL, or added by the chain to a table that holds rows";
const char* const kAddedOrMade =
    "added by the chain to a table that holds rows, or in a table the chain makes";
// A row excuses the missing NOT NULL and nothing else: the column's presence and type are separate
// facts. MEASUREMENTUNIT.ID therefore has a row here for NOT NULL and another in kWidthKept for
// its width. Rows are permissions, not demands, so one that no catalogue needs any longer goes
// unnoticed. Their order has no effect.
const Column kNotNullOpen[] = {
    {"ABSTREENODE.BOLD_ID", kMadeKey},
    {"ABSTREENODE.BOLD_TYPE", kMadeKey},
    {"ABSTREENODE.OBJECTID", kMadeOrOlder},
    {"ABSTREENODE.PARTOF", kMadeOrOlder},
    {"ABSTREENODE.PROPDEFDOMAIN", kMadeOrOlder},
    {"ADMELEMENT.BOLD_ID", kMadeKey},
    {"ADMELEMENT.BOLD_TYPE", kMadeKey},
    {"ADMELEMENT.NAME", kMade},
    {"ADMELEMENT.OBJECTID", kMade},
    {"ADMELEMENT.PARTOF", kMade},
    {"BINDING1C.BOLD_ID", kMadeKey},
    {"BINDING1C.BOLD_TYPE", kMadeKey},
    {"BINDING1C.CODE", kMade},
    {"BINDING1C.LIBRARY1C", kMade},
    {"BINDING1C.NAME", kMade},
    {"BINDING1C.PROPHAVINGOBJECT", kMade},
    {"CLASSIFICATIONLEAF.EXTKEY", kOlder},
    {"CLASSIFICATIONLEAF.PROTOTYPE", kOlder},
    {"CLASSIFICATIONNODE.EXTKEY", kOlder},
    {"COATING.BOLD_ID", kMadeKey},
    {"COATING.BOLD_TYPE", kMadeKey},
    {"COATING.OBJECTID", kMade},
    {"COATING.PARTOF", kMade},
    {"COATINGEX.BOLD_ID", kMadeKey},
    {"COATINGEX.BOLD_TYPE", kMadeKey},
    {"COATINGEX.ENUMITEM", kMade},
    {"COATINGEX.LEFTMEMBER", kMade},
    {"COATINGEX.RIGHTMEMBER", kMade},
    {"COATINGFILTER.BOLD_ID", kMadeKey},
    {"COATINGFILTER.BOLD_TYPE", kMadeKey},
    {"COATINGFILTER.PROPDEF", kMade},
    {"CODIFICATIONATTRIBUTE.CODIFICATIONTOPIC", kOlder},
    {"CODIFICATIONATTRIBUTE.NAME", kOlder},
    {"CODIFICATIONATTRIBUTE.STATUS", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.ATTRIBUTE", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.ITEMVALUE", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.STATUS", kOlder},
    {"CODIFICATIONCODE.ATTRIBUTEITEM", kOlder},
    {"CODIFICATIONCODE.CODE", kOlder},
    {"CODIFICATIONCODE.INTABLE", kOlder},
    {"CODIFICATIONGROUP.CODE", kOlder},
    {"CODIFICATIONGROUP.NAME", kOlder},
    {"CODIFICATIONGROUP.PARTOF", kOlder},
    {"CODIFICATIONGROUP.STATUS", kOlder},
    {"CODIFICATIONGROUP.TEMPLATE", kOlder},
    {"CODIFICATIONOBJECT.CODIFICATIONGROUP", kOlder},
    {"CODIFICATIONOBJECT.OBJECTS", kOlder},
    {"CODIFICATIONOBJECTCODE.CODIFICATIONCODE", kOlder},
    {"CODIFICATIONOBJECTCODE.CODIFICATIONOBJECT", kOlder},
    {"CODIFICATIONOBJECTCODE.TEMPLATEITEM", kOlder},
    {"CODIFICATIONOBJECTINTABLE.CODIFICATIONTABLE", kOlder},
    {"CODIFICATIONOBJECTINTABLE.NAMEABLEOBJECT", kOlder},
    {"CODIFICATIONTABLE.ATTRIBUTE", kOlder},
    {"CODIFICATIONTABLE.CODESIZE", kOlder},
    {"CODIFICATIONTABLE.NAME", kOlder},
    {"CODIFICATIONTABLE.OPTIONS", kOlder},
    {"CODIFICATIONTABLE.STATUS", kOlder},
    {"CODIFICATIONTABLE.TABLEOWNER", kAddedOrOlder},
    {"CODIFICATIONTEMPLATE.NAME", kOlder},
    {"CODIFICATIONTEMPLATE.STATUS", kOlder},
    {"CODIFICATIONTEMPLATEITEM.CODIFICATIONTABLE", kOlder},
    {"CODIFICATIONTEMPLATEITEM.NUM", kOlder},
    {"CODIFICATIONTEMPLATEITEM.TEMPLATE", kOlder},
    {"CODIFICATIONTOPIC.NAME", kOlder},
    {"CODIFICATIONTOPIC.NEEDATTRIBUTE", kOlder},
    {"CODIFICATIONTOPIC.STATUS", kOlder},
    {"CODIFICATIONTOPIC.TOPIC", kOlder},
    {"COMPOSITE.BOLD_ID", kMadeKey},
    {"COMPOSITE.BOLD_TYPE", kMadeKey},
    {"COMPOSITE.COMPOSITEMEMBERS", kMadeOrOlder},
    {"COMPOSITE.COMPOSITEOWNERS", kMadeOrOlder},
    {"COMPOSITEPART.BOLD_ID", kMadeKey},
    {"COMPOSITEPART.BOLD_TYPE", kMadeKey},
    {"COMPOSITEPART.COMPOSITE", kMadeOrOlder},
    {"COMPOSITEPART.KIND", kMadeOrOlder},
    {"COMPOSITEPART.MEASUREMENTUNIT", kMadeOrOlder},
    {"COMPOSITEPART.OPTIONS", kMadeOrOlder},
    {"CONTEXT.OBJECTID", kOlder},
    {"CONTEXT.PARTOF", kOlder},
    {"COUPLE.BOLD_ID", kMadeKey},
    {"COUPLE.BOLD_TYPE", kMadeKey},
    {"COUPLE.LEFTMEMBER", kMade},
    {"COUPLE.RIGHTMEMBER", kMade},
    {"COUPLEFILTER.BOLD_ID", kMadeKey},
    {"COUPLEFILTER.BOLD_TYPE", kMadeKey},
    {"COUPLEFILTER.PROPDEFGROUP", kMade},
    {"DESCRIPTION.BOLD_ID", kMadeKey},
    {"DESCRIPTION.BOLD_TYPE", kMadeKey},
    {"DESCRIPTION.OWNER", kMadeOrOlder},
    {"DESCRIPTION.OWNER_ID", kMadeOrOlder},
    {"DESCRIPTION.STRINGS", kMadeOrOlder},
    {"DESIGNATIONPATTERN.OPTIONS", kAddedOrOlder},
    {"DESIGNATIONPATTERN.OWNER", kAddedOrOlder},
    {"DESIGNATIONPATTERNMASK.BOLD_ID", kMadeKey},
    {"DESIGNATIONPATTERNMASK.BOLD_TYPE", kMadeKey},
    {"DESIGNATIONPATTERNMASK.PVALUE", kMade},
    {"EXTERNALENUM.EXTKEY", kOlder},
    {"EXTERNALPROP.EXTKEY", kOlder},
    {"EXTERNALPROPDEF.EXTKEY", kOlder},
    {"EXTERNALPROPDEF.MEASUREMENTUNIT", kAdded},
    {"EXTERNALPROPDEFCATEGORY.EXTKEY", kOlder},
    {"FIELDDEF.BASEDON", kOlder},
    {"FIELDDEF.DESIGNATIONPATTERN", kOlder},
    {"FIELDDEF.MEASUREMENTUNIT", kAddedOrOlder},
    {"FIELDDEF.PROPDEF", kOlder},
    {"GLUING.BOLD_ID", kMadeKey},
    {"GLUING.BOLD_TYPE", kMadeKey},
    {"GLUING.LEFTMEMBER", kMade},
    {"GLUING.MATERIAL", kMade},
    {"GLUING.RIGHTMEMBER", kMade},
    {"GOST.BOLD_ID", kMadeKey},
    {"GOST.BOLD_TYPE", kMadeKey},
    {"GOST.OBJECTID", kMadeOrOlder},
    {"GOST_PROXY.BOLD_ID", kMadeKey},
    {"GOST_PROXY.BOLD_TYPE", kMadeKey},
    {"GOST_PROXY.GOST", kMadeOrOlder},
    {"GOST_PROXY.OBJECTID", kMadeOrOlder},
    {"GOST_PROXY.PARTOF", kMadeOrOlder},
    {"HAVINGCATEGORY.ADMCATEGORY", kMade},
    {"HAVINGCATEGORY.BOLD_ID", kMadeKey},
    {"HAVINGCATEGORY.BOLD_TYPE", kMadeKey},
    {"HAVINGCATEGORY.HAVINGOBJECT", kMade},
    {"LIBRARY1C.BOLD_ID", kMadeKey},
    {"LIBRARY1C.BOLD_TYPE", kMadeKey},
    {"LIBRARY1C.CONFIGURATION", kMade},
    {"LIBRARY1C.FOLDERNAME", kMade},
    {"LIBRARY1C.OPTIONS", kMade},
    {"LIBRARY1C.PAUTOMATIONSERVER", kMade},
    {"LIBRARY1C.PCATALOGNAME", kMade},
    {"LIBRARY1C.PSERVERNAME", kMade},
    {"LIBRARY1C.REF", kMade},
    {"MATERIAL.ABILITY", kOlder},
    {"MATERIAL.GOST_MAT", kOlder},
    {"MATERIAL.OBJECTID", kOlder},
    {"MATERIAL.PARTOF", kOlder},
    {"MEASUREMENTENTITY.BOLD_ID", kMadeKey},
    {"MEASUREMENTENTITY.BOLD_TYPE", kMadeKey},
    {"MEASUREMENTENTITY.CAPTION", kMade},
    {"MEASUREMENTENTITY.ID", kMade},
    {"MEASUREMENTENTITY.PARTOF", kMade},
    {"MEASUREMENTUNIT.BOLD_ID", kMadeKey},
    {"MEASUREMENTUNIT.BOLD_TYPE", kMadeKey},
    {"MEASUREMENTUNIT.CAPTION", kMade},
    {"MEASUREMENTUNIT.FROMBASICFACTOR", kMade},
    {"MEASUREMENTUNIT.ID", kMade},
    {"MEASUREMENTUNIT.PARTOF", kMade},
    {"PROPDEF.MEASUREMENTENTITY", kAdded},
    {"PROPDEF.OBJECTID", kOlder},
    {"PROPDEF.PARTOF", kOlder},
    {"PROPDEF.PROPTYPE", kOlder},
    {"PROPDEFDOMAIN.BOLD_ID", kMadeKey},
    {"PROPDEFDOMAIN.BOLD_TYPE", kMadeKey},
    {"PROPDEFDOMAIN.OBJECTID", kMadeOrOlder},
    {"PROPDEFENUMITEM.PROPDEF", kOlder},
    {"PROPHAVINGPROXY.BOLD_ID", kMadeKey},
    {"PROPHAVINGPROXY.BOLD_TYPE", kMadeKey},
    {"PROPHAVINGPROXY.CLASSIFICATIONELEMENT", kMadeOrOlder},
    {"PROPSUBVALUE.OWNERPROPVALUE", kOlder},
    {"PROPSUBVALUEITEM.ITEM", kOlder},
    {"PROPSUBVALUEITEM.PROPSUBVALUE", kOlder},
    {"PROPVALUE.CONTEXT", kOlder},
    {"PROPVALUE.ENUMITEM", kOlder},
    {"PROPVALUE.FORMATTYPE", kOlder},
    {"PROPVALUE.OPTIONS", kAddedOrOlder},
    {"PROPVALUE.PROPDEF", kAddedOrOlder},
    {"PROPVALUE.PROPHAVINGOBJECT", kAddedOrOlder},
    {"REPORTRANGE.BOLD_ID", kMadeKey},
    {"REPORTRANGE.BOLD_TYPE", kMadeKey},
    {"REPORTRANGE.OPTIONS", kMade},
    {"REPORTRANGE.RANGEOBJECT", kMade},
    {"REPORTRANGE.REPORTTEMPLATE", kMade},
    {"REPORTTEMPLATE.BOLD_ID", kMadeKey},
    {"REPORTTEMPLATE.BOLD_TYPE", kMadeKey},
    {"REPORTTEMPLATE.OBJECTID", kAddedOrMade},
    {"REPORTTEMPLATE.TITLE", kMadeOrOlder},
    {"SMTSV.BOLD_ID", kMadeKey},
    {"SMTSV.BOLD_TYPE", kMadeKey},
    {"SMTSV.SORTAMENTMATERIAL", kMadeOrOlder},
    {"SMTSV.TYPOSIZEVALUE", kMadeOrOlder},
    {"SORTAMENT.GOST_SORT", kOlder},
    {"SORTAMENT.OBJECTID", kOlder},
    {"SORTAMENT.PARTOF", kAddedOrOlder},
    {"SORTAMENT.PROCESSING", kOlder},
    {"SORTAMENT.SHAPE", kOlder},
    {"SORTAMENTEX.OBJECTID", kOlder},
    {"SORTAMENTEX.SORTAMENTMATERIAL", kOlder},
    {"SORTAMENTEX.TYPOSIZEVALUE", kOlder},
    {"SORTAMENTMATERIAL.GOST_TU", kOlder},
    {"SORTAMENTMATERIAL.MATERIAL", kOlder},
    {"SORTAMENTMATERIAL.SORTAMENT", kOlder},
    {"SORTAMENTMEMBER.BOLD_ID", kMadeKey},
    {"SORTAMENTMEMBER.BOLD_TYPE", kMadeKey},
    {"SORTAMENTMEMBER.OBJECTID", kMadeOrOlder},
    {"SORTAMENTMEMBER.PARTOF", kMadeOrOlder},
    {"SORTAMENTPROPDEF.BOLD_ID", kMadeKey},
    {"SORTAMENTPROPDEF.BOLD_TYPE", kMadeKey},
    {"SORTAMENTPROPDEF.PROPDEF", kMadeOrOlder},
    {"SORTAMENTPROPDEF.SORTAMENT", kMadeOrOlder},
    {"SUBSTITUTION.SUBSTITUTEDBY", kOlder},
    {"SUBSTITUTION.SUBSTITUTES", kOlder},
    {"SUPPLIER.BOLD_ID", kMadeKey},
    {"SUPPLIER.BOLD_TYPE", kMadeKey},
    {"SUPPLIER.OBJECTID", kMadeOrOlder},
    {"SUPPLIER.PARTOF", kMadeOrOlder},
    {"SUPPLIERPRODUCT.BOLD_ID", kMadeKey},
    {"SUPPLIERPRODUCT.BOLD_TYPE", kMadeKey},
    {"SUPPLIERPRODUCT.PRODUCT", kMade},
    {"SUPPLIERPRODUCT.SUPPLIER", kMade},
    {"TYPOSIZEVALUE.HIDDEN", kAdded},
    {"TYPOSIZEVALUE.ITEMKEY", kOlder},
    {"TYPOSIZEVALUE.SORTAMENT", kOlder},
};

// The facts of one side that the other lacks and no listed difference explains: a regular expression
// of `allowed` or of the widths kept, or a "not null" fact of a listed column.
QStringList Unexplained(const QSet<QString>& side, const QSet<QString>& other,
                        std::vector<Difference> allowed, const QSet<QString>& exact = {}) {
    // The widths are added for both directions because a kept width leaves a fact on each side:
    // "column PROPDEF.CODE type VARCHAR(50)" in the new catalogue and the same with VARCHAR(255)
    // in the upgraded one. With VARCHAR(100) in the upgraded one, the new side's fact is still
    // explained, but the upgraded side's matches no pattern and is reported. `allowed` is a copy,
    // so the caller's list stays as it was.
    allowed.insert(allowed.end(), std::begin(kWidthKept), std::end(kWidthKept));
    QStringList out;
    for (const QString& fact : side) {
        // Facts both sides have, and those listed word for word, are settled by a set lookup
        // before any pattern is tried.
        if (other.contains(fact) || exact.contains(fact))
            continue;
        const bool explained = std::any_of(allowed.begin(), allowed.end(), [&](const Difference& d) {
            // The brackets matter because a pattern may hold alternatives, as the one for
            // EXTOBJECTPROXY does: without them ^ would bind to the first alternative and $ to the
            // last, and part of a fact could match. So "index GOST (OBJECTID)" is explained and
            // "index GOST (OBJECTID,NAME)" is not.
            return QRegularExpression(QStringLiteral("^(%1)$").arg(QString::fromUtf8(d.fact)))
                .match(fact)
                .hasMatch();
        });
        if (!explained)
            out << fact;
    }
    // The iteration order of a QSet is not fixed and may change from run to run; sorting keeps the
    // report stable.
    out.sort();
    return out;
}

// Turns the listed columns into facts in Schema's wording: PROPVALUE.CONTEXT becomes "not null
// PROPVALUE.CONTEXT". The prefix has to stay equal to the one Schema writes, or no row would
// match.
QSet<QString> NotNullOpen() {
    QSet<QString> out;
    for (const Column& c : kNotNullOpen)
        out.insert(QStringLiteral("not null ") + QString::fromUtf8(c.column));
    return out;
}

} // namespace

// Takes two results of Schema, and their order matters: swapped, an allowed extra such as
// PROPVALUE.HASHA would be reported as missing. An empty string means that the listed differences
// explain everything; otherwise there is one line for each fact left over, the new catalogue's
// first.
QString UnexplainedDifferences(const QSet<QString>& fresh, const QSet<QString>& upgraded) {
    QStringList out;
    // Everything a new catalogue has, the views the program reads among it, an upgraded one has too
    // (a NOT NULL of a listed column apart).
    for (const QString& fact : Unexplained(fresh, upgraded, {}, NotNullOpen()))
        out << QStringLiteral("only new: ") + fact;
    // The braces hold a pair of iterators, so the vector gets a copy of the rows of kUpgradeHas.
    // The NOT NULL list is not passed in this direction: it excuses a constraint the upgrade
    // lacks, not one it has in excess. An index on BOLD_ID is excused here, but a lost key is
    // still caught by the first loop, through the fact "key T (BOLD_ID)".
    for (const QString& fact : Unexplained(upgraded, fresh, {std::begin(kUpgradeHas), std::end(kUpgradeHas)}))
        out << QStringLiteral("only upgraded: ") + fact;
    return out.join(QLatin1Char('\n'));
}
