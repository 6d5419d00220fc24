/*
 * Carries a catalogue database from structure 1.3.3 to 2.0 in a chain of patches, some written as
 * plain SQL and others working through the object system. The patches hand nothing to each other
 * in memory; the database is their shared state, so a later patch reads the tables and rows an
 * earlier one left. The structure is extended first, then descriptions, group tables, property
 * values, documents and defined sizes are moved, and designation patterns are repaired before the
 * definitions marked for removal are deleted. Moved rows mostly keep their BOLD_ID, so links held
 * elsewhere still find them, while new rows take identities from Reserve.
 */
#include "Client/core/upgrade/qorPatches133.h"

#include "Client/base/ShellUtils.h"
#include "Client/core/upgrade/PatchStatements.h"
#include "Client/core/upgrade/SchemaProcedures.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

using patchsql::Exec;
using patchsql::Int;
using patchsql::Reserve;
using patchsql::Rows;
using patchsystem::Extent;
using patchsystem::SystemOf;

// Checks the persistence as well as the system, though only the system is returned.
// T133RepairDesignationPatternsPatch relies on this when it dereferences SystemPersistence()
// straight after the call.
osys::ObjectSpace& patchsystem::SystemOf(TqorADOConnectionPatch& patch) {
    IPatcherObjectSpace* space = patch.GetObjectSpace();
    if (!space || !space->System() || !space->SystemPersistence())
        throw EPatchError(QStringLiteral("Объектная система недоступна"));
    return *space->System();
}

// --- the gathered definitions ---

TtmpPropDef& TtmpPropDefList::Add(int oldId, const QString& name, const QString& mentityObjectId,
                                  const QString& objectId, int mentityId) {
    // The two parts are joined with no separator, and a caller of Find has to build its key the
    // same way: entity "VAB" and name "L" give "VABL". A definition without a measurement entity
    // arrives with an empty identifier, so its key is the name alone.
    const QString key = mentityObjectId + name;
    // The search is linear and case-sensitive, so "D" and "d" of one entity become two entries.
    qsizetype index = keys_.indexOf(key);
    if (index < 0) {
        // keys_ and items_ grow together, one element each, because a position found in keys_ is
        // used directly as the position in items_.
        keys_.append(key);
        // Each entry has its own heap block, so a reference returned by Add or a pointer returned
        // by Find stays valid when the vector grows.
        auto item = std::make_unique<TtmpPropDef>();
        item->Name = name;
        item->MEntityObjectId = mentityObjectId;
        item->MEntityId = mentityId;
        items_.push_back(std::move(item));
        index = keys_.size() - 1;
    }
    TtmpPropDef& def = *items_.at(size_t(index));
    // Runs for new and existing entries alike, so OldIds is never empty once Add has returned.
    // T133DefinedSizesPatch depends on that when it builds its IN list.
    def.OldIds.append(oldId);
    // Overwritten on every call, while Name and MEntityId stay as the first call set them. With
    // old definitions 10 and 12 under one key, added in that order, the entry ends with the object
    // identifier of 12.
    def.ObjectId = objectId;
    return def;
}

// The list keeps ownership of the entry; the pointer lives as long as the list does.
const TtmpPropDef* TtmpPropDefList::Find(const QString& key) const {
    const qsizetype index = keys_.indexOf(key);
    return index < 0 ? nullptr : items_.at(size_t(index)).get();
}

namespace {

// Turns a failed precondition into an EPatchError, so that Execute stops before the statements
// that depend on it.
void Require(bool ok, const QString& what) {
    if (!ok)
        throw EPatchError(what);
}

// Has to come before the other patches, since they insert into tables such as ABSTREENODE,
// SORTAMENTMEMBER, PROPDEFDOMAIN and GOST_PROXY. The procedures are handed over as one ordered
// list; keep the order when adding to it, because a later one may build on a table made earlier.
class T133UpdateStructurePatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        RunSchemaProcedures(*this, Editor(),
                            {"EnsureTypoSizeValueColumns",
                             "EnsureCodificationTableOwner",
                             "DropCodificationCodeGroupingItem",
                             "EnsureAbsTreeNodeTable",
                             "EnsurePropDefDomainTable",
                             "EnsureSortamentMemberTable",
                             "EnsureDescriptionTable",
                             "EnsureGostTables",
                             "EnsureConfigTables",
                             "CreatePropDefFilterTable",
                             "CreateSortamentPropDefTable",
                             "UpdateAssemblyColumns",
                             "UpdateContextColumns",
                             "UpdateDesignationPatternColumns",
                             "UpdateExtAppColumns",
                             "UpdateFieldDefColumns",
                             "UpdateCatalogueColumns",
                             "AddPropValueLinks",
                             "EnsureCustomTreeLeafTable",
                             "EnsureDescriptionOwnerId",
                             "CreateMeasurementTables"});
        return true;
    }
};

// The description texts leave the catalogue tables for description objects. The columns are dropped
// only after every table was copied; the objects are stored with the patch, and a failed store rolls
// the drops back with it.
class T133MoveDescriptionsPatch1 : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        const QStringList tables = {"MATERIAL",
                                    "SORTAMENT",
                                    "SHAPE",
                                    "PROCESSING",
                                    "PROPDEF",
                                    "CONTEXT",
                                    "SUBSTITUTION",
                                    "CLASSIFICATIONNODE",
                                    "CODIFICATIONATTRIBUTE",
                                    "CODIFICATIONGROUP",
                                    "CODIFICATIONTABLE",
                                    "CODIFICATIONTEMPLATE",
                                    "ADMCATEGORY",
                                    "ADMCATEGORYGROUP"};
        for (const QString& table : tables) {
            // A table name cannot be a bound parameter, so it is put into the text; it comes only
            // from the fixed list above. The rows are read in full before the first object is
            // created.
            const QList<QVariantList> rows =
                Rows(*this, QStringLiteral("SELECT BOLD_ID,DESCRIPTION FROM %1").arg(table));
            // Progress starts anew for each table, so the count runs from 1 to that table's number
            // of rows.
            ProgressStart(int(rows.size()));
            int n = 0;
            for (const QVariantList& row : rows) {
                const QByteArray bytes = row.at(1).toByteArray();
                // A NULL description also converts to an empty array, so rows without text get no
                // description object.
                if (!bytes.isEmpty()) {
                    auto* d =
                        static_cast<TDescription*>(space.create(QString::fromUtf8(TDescription::ClassName)));
                    d->SetStrings(bytes);
                    // Only the plain integer is set here. T133MoveDescriptionsPatch2 copies it
                    // into the OWNER column afterwards.
                    d->SetOwner_id(Int(row.at(0)));
                }
                ProgressStep(++n);
            }
            ProgressEnd();
        }
        for (const QString& table : tables)
            Editor().DropColumn(table, QStringLiteral("DESCRIPTION"));
        return true;
    }
};

// Fills the owner link from the integer that T133MoveDescriptionsPatch1 set. It works on the rows
// of DESCRIPTION in the database, so the objects of the first patch must already have been stored.
class T133MoveDescriptionsPatch2 : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        Exec(*this, QStringLiteral("UPDATE DESCRIPTION SET OWNER=OWNER_ID"));
        return true;
    }
};

// The group tables go into the common tree table; the sortament root and the property domains are made.
class T133MoveTablesPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // These groups belong to no property domain and get -1. PROPDEFGROUP is left for later in
        // this method, because it needs the identity of a domain that is not inserted yet.
        for (const char* table : {"MATERIALGROUP", "PROCESSINGGROUP", "SHAPEGROUP", "CONTEXTGROUP"})
            MoveGroup(QString::fromLatin1(table), -1);
        // Reserve takes a count and a type and gives back the first identity, here the only one.
        // The same type number, 113, is written to BOLD_TYPE below.
        const int root = Reserve(*this, 1, 113);
        Exec(*this,
             QStringLiteral(
                 "INSERT INTO ABSTREENODE(BOLD_ID,BOLD_TYPE,OBJECTID,NAME,PARTOF,PROPDEFDOMAIN,OPTIONS) "
                 "VALUES(:ID,113,:OBJECTID,:NAME,-1,-1,0)"),
             {{"ID", root},
              {"OBJECTID", QStringLiteral("V2B691038FD4C4D9F9E9B40ABC0544DC0")},
              {"NAME", QStringLiteral("Сортаменты")}});
        // There is no WHERE clause: every sortament is hung under the new root, whatever its
        // PARTOF was before.
        Exec(*this, QStringLiteral("UPDATE SORTAMENT SET PARTOF=:ID"), {{"ID", root}});
        // The rows keep BOLD_ID, OBJECTID and PARTOF, and STATUS is carried over as OPTIONS.
        // Unlike the group tables, PROCESSING and SHAPE are not dropped; only their common columns
        // are copied.
        for (const char* table : {"PROCESSING", "SHAPE"})
            Exec(*this,
                 QStringLiteral("INSERT INTO SORTAMENTMEMBER(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,NAME,PARTOF) "
                                "SELECT BOLD_ID,BOLD_TYPE,OBJECTID,STATUS,NAME,PARTOF FROM %1")
                     .arg(QString::fromLatin1(table)));
        static const std::pair<const char*, const char*> domains[] = {
            {"V7780B0CAC7054642B9D9DFBC3163E88A", "Общие свойства"},
            {"VAD24CFB1E78148D89A882554CD403D27", "Свойства сортаментов"},
            {"V5BC78DC2703949E7A672CD1E9E908A2A", "Свойства для обозначений"},
            {"V31CB3203BEE142E3895FF5A5B5A50396", "Свойства покрытий"},
            {"V6B14AAD8DAD942A4BFF80B06E878CDD7", "Свойства производителей/поставщиков"}};
        // The count must equal the number of entries in domains, since the loop takes consecutive
        // identities: a first identity of 200 gives 200 to 204.
        int id = Reserve(*this, 5, 112);
        for (const auto& [objectId, name] : domains)
            Exec(*this,
                 QStringLiteral("INSERT INTO PROPDEFDOMAIN(BOLD_ID,BOLD_TYPE,OBJECTID,NAME) "
                                "VALUES(:ID,112,:OBJECTID,:NAME)"),
                 {{"ID", id++},
                  {"OBJECTID", QString::fromLatin1(objectId)},
                  {"NAME", QString::fromUtf8(name)}});
        TqorPatcher* patcher = GetQorPatcher();
        Require(patcher != nullptr, QStringLiteral("Нет программы обновления"));
        // Placed after the inserts above and before GeneralDomainId() and SortamentDomainId() are
        // asked for, so that the lookup can meet the new domains.
        patcher->LookupKnownIds();
        MoveGroup(QStringLiteral("PROPDEFGROUP"), patcher->GeneralDomainId());
        // This node becomes the parent of the definitions that T133DefinedSizesPatch makes out of
        // the old defined sizes.
        const int sizes = Reserve(*this, 1, 34);
        Exec(*this,
             QStringLiteral(
                 "INSERT INTO ABSTREENODE(BOLD_ID,BOLD_TYPE,OBJECTID,NAME,PARTOF,PROPDEFDOMAIN,OPTIONS) "
                 "VALUES(:ID,34,:OBJECTID,:NAME,-1,:DOMAIN,0)"),
             {{"ID", sizes},
              {"OBJECTID", QStringLiteral("V22C0B57E92C248D88F7A1711E4EAA404")},
              {"NAME", QStringLiteral("Определяемые размеры")},
              {"DOMAIN", patcher->SortamentDomainId()}});
        // Repeated now that the node of the defined sizes exists; the first lookup ran before it
        // was inserted.
        patcher->LookupKnownIds();
        return true;
    }

private:
    // Copies a whole group table into ABSTREENODE and then drops it, so it can run only once per
    // table. BOLD_ID and PARTOF are unchanged, which keeps the parent links inside the moved tree
    // intact. The domain goes into the select list as a constant: -1 and SHAPEGROUP give "SELECT
    // ...,PARTOF,-1 FROM SHAPEGROUP".
    void MoveGroup(const QString& table, int domain) {
        Exec(*this,
             QStringLiteral(
                 "INSERT INTO ABSTREENODE(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,NAME,PARTOF,PROPDEFDOMAIN) "
                 "SELECT BOLD_ID,BOLD_TYPE,OBJECTID,STATUS,NAME,PARTOF,%1 FROM %2")
                 .arg(domain)
                 .arg(table));
        Editor().DropTable(table);
    }
};

// Takes the PROPERTIES row out of the path between a value and its owner by writing owner and
// definition onto the value itself. A PROPERTIES row with BOLD_ID 7, owner 40 and definition 12
// sets PROPHAVINGOBJECT=40 and PROPDEF=12 on the values whose PROPERTIES is 7; a row without
// values changes nothing.
class T133UpdatePropValuesPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        const QList<QVariantList> rows =
            Rows(*this, QStringLiteral("SELECT BOLD_ID,PROPHAVINGOBJECT,PROPDEF FROM PROPERTIES"));
        ProgressStart(int(rows.size()));
        int n = 0;
        for (const QVariantList& row : rows) {
            Exec(*this,
                 QStringLiteral(
                     "UPDATE PROPVALUE SET PROPHAVINGOBJECT=:PROPHAVINGOBJECT,PROPDEF=:PROPDEF WHERE "
                     "PROPERTIES=:BOLD_ID"),
                 {{"PROPHAVINGOBJECT", Int(row.at(1))},
                  {"PROPDEF", Int(row.at(2))},
                  {"BOLD_ID", Int(row.at(0))}});
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// Documents of one exact name (case counts) become one document with a proxy per old document. The
// rows are grouped here, by exact name: a column that compares without regard to case may sort "A",
// "a", "A" and a test of the previous row alone would make three documents.
class T133DocumsPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // The first number is the type of the root node, not of the documents below it; the proxy
        // types are matched to these roots at the end of the loop.
        static const std::pair<int, const char*> rootsOf[] = {{501, "Документы на материалы"},
                                                              {502, "Документы на сортаменты"},
                                                              {503, "Документы на технические условия"}};
        QHash<int, int> roots; // proxy type -> root node
        for (const auto& [type, name] : rootsOf) {
            const int id = Reserve(*this, 1, type);
            Exec(*this,
                 QStringLiteral(
                     "INSERT INTO ABSTREENODE(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,NAME,PARTOF,PROPDEFDOMAIN) "
                     "VALUES(:ID,:TYPE,:OBJECTID,0,:NAME,-1,-1)"),
                 {{"ID", id},
                  {"TYPE", type},
                  {"OBJECTID", CreateGUIDName()},
                  {"NAME", QString::fromUtf8(name)}});
            // Root type 501 serves proxy type 19, 502 serves 21, and anything else falls to 22. A
            // further root added to rootsOf needs its own branch here, or it would replace the
            // entry of 503.
            roots.insert(type == 501 ? 19 : type == 502 ? 21 : 22, id);
        }
        // BOLD_ID is among the selected columns, so UNION does not merge different documents that
        // share a name and URL. Sorting by name and then by type makes the lowest type come first
        // among rows of one name.
        const QList<QVariantList> rows = Rows(
            *this, QStringLiteral("SELECT BOLD_TYPE,NAME,URL,BOLD_ID,OBJECTID FROM GOST_MAT UNION SELECT "
                                  "BOLD_TYPE,NAME,URL,BOLD_ID,OBJECTID FROM GOST_SORT UNION SELECT "
                                  "BOLD_TYPE,NAME,URL,BOLD_ID,OBJECTID FROM GOST_TU ORDER BY 2,1"));
        ProgressStart(int(rows.size()));
        QHash<QString, int> documents; // exact name -> new document
        int n = 0;
        for (const QVariantList& row : rows) {
            const QString name = row.at(1).toString();
            auto found = documents.constFind(name);
            int document = 0;
            if (found == documents.constEnd()) {
                // Only the first row of a name gets here, so the new document takes its URL from
                // that row. If "X" occurs as type 19 and as type 21, the URL of the type 19 row is
                // used and the second row only adds a proxy.
                document = Reserve(*this, 1, 16);
                Exec(*this,
                     QStringLiteral("INSERT INTO GOST(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,NAME,URL) "
                                    "VALUES(:ID,16,:OBJECTID,0,:NAME,:URL)"),
                     {{"ID", document},
                      {"OBJECTID", CreateGUIDName()},
                      {"NAME", name},
                      {"URL", row.at(2).toString()}});
                documents.insert(name, document);
            } else {
                document = found.value();
            }
            const int type = Int(row.at(0));
            // The proxy takes over the identity, type and object identifier of the old document,
            // so a link to the old document now leads to the proxy, and through GOST to the common
            // document. The name is not written here; it lives in the GOST row.
            Exec(*this,
                 QStringLiteral("INSERT INTO GOST_PROXY(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,PARTOF,GOST) "
                                "VALUES(:ID,:TYPE,:OBJECTID,0,:PARTOF,:GOST)"),
                 {{"ID", Int(row.at(3))},
                  {"TYPE", type},
                  {"OBJECTID", row.at(4).toString()},
                  {"PARTOF", roots.value(type, 0)},
                  {"GOST", document}});
            ProgressStep(++n);
        }
        ProgressEnd();
        return true;
    }
};

// The old defined sizes become property definitions under the node of the former defined sizes, one
// per measurement entity and name, with their sortament links and values.
class T133DefinedSizesPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // The new definitions need a parent node, so a missing patcher or an unknown node stops
        // the patch before anything is written.
        TqorPatcher* patcher = GetQorPatcher();
        Require(patcher != nullptr, QStringLiteral("Нет программы обновления"));
        patcher->LookupKnownIds();
        Require(patcher->RootNodeId() != 0, QStringLiteral("Нет узла определяемых размеров"));
        TtmpPropDefList list;
        // The outer join keeps definitions that have no measurement entity. Sorting by BOLD_ID
        // fixes both the order of the gathered entries and which old definition is the last to
        // give its object identifier.
        for (const QVariantList& row :
             Rows(*this, QStringLiteral(
                             "SELECT DEFINEDSIZEDEF.BOLD_ID,DEFINEDSIZEDEF.NAME,MENTITYREFERENCE.OBJECTID,"
                             "DEFINEDSIZEDEF.OBJECTID,MENTITYREFERENCE.BOLD_ID FROM DEFINEDSIZEDEF LEFT "
                             "OUTER JOIN MENTITYREFERENCE ON "
                             "(DEFINEDSIZEDEF.MENTITYREFERENCE=MENTITYREFERENCE.BOLD_ID) ORDER BY 1")))
            list.Add(Int(row.at(0)), row.at(1).toString(), row.at(2).toString(), row.at(3).toString(),
                     Int(row.at(4)));
        // Nothing is reserved for an empty list. Otherwise one identity of type 38 is taken per
        // gathered entry, and id advances together with i, so entry i gets the first identity plus
        // i.
        int id = list.Count() > 0 ? Reserve(*this, list.Count(), 38) : 0;
        ProgressStart(list.Count());
        for (int i = 0; i < list.Count(); ++i, ++id) {
            const TtmpPropDef& def = list.Get(i);
            // The old name is used twice, as the name and as the code of the new definition.
            Exec(*this,
                 QStringLiteral(
                     "INSERT INTO PROPDEF(BOLD_ID,BOLD_TYPE,OBJECTID,OPTIONS,NAME,PARTOF,PROPTYPE,CODE,"
                     "MENTITYREFERENCE) VALUES (:ID,38,:OBJECTID,0,:NAME,:PARTOF,0,:CODE,:MENTITY)"),
                 {{"ID", id},
                  {"OBJECTID", def.ObjectId},
                  {"NAME", def.Name},
                  {"PARTOF", patcher->RootNodeId()},
                  {"CODE", def.Name},
                  {"MENTITY", def.MEntityId}});
            // The old identities are integers read from the database; the list is made of them only.
            QStringList ids;
            for (int old : def.OldIds)
                ids << QString::number(old);
            // Never empty, because each entry holds at least one old identity; an empty IN() would
            // be invalid SQL. Old definitions 10 and 12 give "10,12".
            const QString in = ids.join(QLatin1Char(','));
            const QList<QVariantList> sortaments = Rows(
                *this, QStringLiteral("SELECT SORTAMENT FROM DEFINEDSIZEDEF WHERE BOLD_ID IN(%1)").arg(in));
            if (!sortaments.isEmpty()) {
                // One link is made per row read, that is per old definition and not per new one.
                // Two rows with a first identity of 300 give links 300 and 301, both pointing at
                // the same new definition.
                int link = Reserve(*this, int(sortaments.size()), 115);
                for (const QVariantList& s : sortaments)
                    Exec(*this,
                         QStringLiteral(
                             "INSERT INTO SORTAMENTPROPDEF(BOLD_ID,BOLD_TYPE,OPTIONS,PROPDEF,SORTAMENT) "
                             "VALUES(:ID,115,0,:PROPDEF,:SORTAMENT)"),
                         {{"ID", link++}, {"PROPDEF", id}, {"SORTAMENT", Int(s.at(0))}});
            }
            // The values of all merged old definitions move to the one new definition in a single
            // statement. They keep their BOLD_ID and are written with type 13, and the old
            // TYPOSIZEVALUE becomes the object that has the property.
            Exec(*this,
                 QStringLiteral(
                     "INSERT INTO PROPVALUE(BOLD_ID,BOLD_TYPE,BU_MAX,BU_MIN,BU_ORIGIN,FORMATTYPE,ENUMITEM,"
                     "CONTEXT,PROPDEF,PROPHAVINGOBJECT) SELECT BOLD_ID,13,BU_MAX,BU_MIN,BU_ORIGIN,"
                     "FORMATTYPE,-1,-1,:PROPDEF,TYPOSIZEVALUE FROM DEFINEDSIZEVALUE WHERE "
                     "DEFINEDSIZEVALUE.DEFINEDSIZEDEF IN(%1)")
                     .arg(in),
                 {{"PROPDEF", id}});
            ProgressStep(i + 1);
        }
        ProgressEnd();
        // The old definitions are replaced by the new ones (new identities): their identity rows go.
        // Retyped, they named definitions that have no row. The values keep their identities; the
        // value type changes in both the identity rows and the value rows, so the two agree.
        Exec(*this, QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_TYPE=36"));
        Exec(*this, QStringLiteral("UPDATE BOLD_OBJECT SET BOLD_TYPE=13 WHERE BOLD_TYPE=12"));
        Exec(*this, QStringLiteral("UPDATE PROPVALUE SET BOLD_TYPE=13 WHERE BOLD_TYPE=12"));
        // Both tables are read inside the loop above for every entry, so they can go only after it
        // has finished.
        Editor().DropTable(QStringLiteral("DEFINEDSIZEDEF"));
        Editor().DropTable(QStringLiteral("DEFINEDSIZEVALUE"));
        return true;
    }
};

class T133RepairDesignationPatternsPatch : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        osys::ObjectSpace& space = SystemOf(*this);
        // Passing this makes the shared repair use the patch's editor and report through the
        // patch; the connection serves only as the fallback for calls without one.
        RepairDesignationPatterns(space, *GetObjectSpace()->SystemPersistence(), GetConnection(), this);
        return true;
    }
};

// Removes the property definitions whose OPTIONS is -1, working from the dependent rows to the
// definitions. Each of the first three statements finds its rows through PROPDEF, and the first
// also through PROPDEFENUMITEM, so identity rows must go before the rows they are looked up by.
// With the order reversed, the subselects would find nothing and the identity rows would stay
// behind.
class T133WithoutSystemPatch : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // The items of such a definition go with it (their texts were kept by the designation repair
        // before); left behind they pointed at a definition no longer there.
        Exec(*this,
             QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID IN (SELECT BOLD_ID FROM PROPDEFENUMITEM "
                            "WHERE PROPDEF IN (SELECT BOLD_ID FROM PROPDEF WHERE OPTIONS=-1))"));
        Exec(*this, QStringLiteral("DELETE FROM PROPDEFENUMITEM WHERE PROPDEF IN (SELECT BOLD_ID FROM "
                                   "PROPDEF WHERE OPTIONS=-1)"));
        Exec(*this,
             QStringLiteral("DELETE FROM BOLD_OBJECT WHERE BOLD_ID IN (SELECT BOLD_ID FROM PROPDEF WHERE "
                            "OPTIONS=-1)"));
        // Last, because the three statements above all select by these rows.
        Exec(*this, QStringLiteral("DELETE FROM PROPDEF WHERE OPTIONS=-1"));
        return true;
    }
};

const QString kSettingsStoreType = QStringLiteral("{D1D0355E-FFD3-41C0-89AB-66C6E118D8A7}");
// One fixed identity used in two places: as OWNER_ID of the stored description and as BOLD_ID of
// the USERCONFIG row. Finding a description with this owner is what tells a later run that the
// values were already kept.
constexpr int kSettingsStoreId = -123456;

} // namespace

// Works partly by SQL for lookups and partly on loaded objects for changes. It is built to be run
// repeatedly: a rewritten document path no longer matches the old one, and the hidden values are
// looked for before they are stored again. The field loop comes before the removal of line fields,
// so the pointers gathered at the start are not used after a deletion.
void RepairDesignationPatterns(osys::ObjectSpace& space, osys::persist::Persistence& store,
                               const QSqlDatabase& connection, TqorWithSystemADOConnectionPatch* patch) {
    TBoldADOConnectionEditor ownEditor(connection);
    // The local editor is the one in use only when there is no patch; otherwise statements go
    // through the patch's own editor.
    TADOConnectionEditor& editor = patch ? patch->Editor() : ownEditor;
    const QString sender = patch ? patch->ClassName() : QStringLiteral("RepairDesignationPatterns");
    // Gathered once at the start, both to give the progress its total and to serve the expression
    // loop further down.
    const std::vector<TFieldDef*> fields = Extent<TFieldDef>(space);
    if (patch)
        patch->ProgressStart(int(fields.size()));
    // The first domain marked as a designation domain is taken. If there is none, just the
    // regrouping below is skipped and the other repairs still run.
    TPropDefDomain* designation = nullptr;
    for (TPropDefDomain* d : Extent<TPropDefDomain>(space)) {
        if (d->GetIsDesignation()) {
            designation = d;
            break;
        }
    }
    if (designation) {
        // The groups holding property definitions that designation patterns of technical-conditions
        // documents use, with all their parents.
        const QList<QVariantList> nodes = Rows(
            editor,
            QStringLiteral(
                "SELECT DISTINCT ABSTREENODE.BOLD_ID, BOLD_OBJECT.BOLD_TYPE FROM (DESIGNATIONPATTERN INNER "
                "JOIN ((FIELDDEF INNER JOIN PROPDEF ON FIELDDEF.PROPDEF=PROPDEF.BOLD_ID) INNER JOIN "
                "ABSTREENODE ON PROPDEF.PARTOF = ABSTREENODE.BOLD_ID) ON "
                "DESIGNATIONPATTERN.BOLD_ID=FIELDDEF.DESIGNATIONPATTERN) INNER JOIN BOLD_OBJECT ON "
                "DESIGNATIONPATTERN.OWNER=BOLD_OBJECT.BOLD_ID WHERE BOLD_OBJECT.BOLD_TYPE=:TYPE"),
            {{"TYPE", 22}});
        for (const QVariantList& row : nodes) {
            // The cast also filters: an identity that yields no object or an object of another
            // kind is passed over.
            auto* node = dynamic_cast<TAbsTreeNode*>(store.fetchId(patchsql::Int(row.at(0))));
            if (!node)
                continue;
            // The chain starts at the group itself. For a group C inside B inside A, all three get
            // the designation domain; a shared parent may be reached several times, which only
            // sets the same value again.
            const TAbsTreeElementList chain = node->GetSelfAndParents();
            for (int i = 0; i < chain.Count(); ++i) {
                if (auto* n = dynamic_cast<TPropDefGroup*>(chain.GetItem(i)))
                    n->SetPropDefDomainNative(designation);
            }
        }
    }
    int step = 0;
    static const std::pair<const char*, const char*> documentNames[] = {
        {"sortamentMaterial.gost_TU.name", "sortamentMaterial.gost_TU.gost.name"},
        {"sortamentMaterial.sortament.gost_Sort.name", "sortamentMaterial.sortament.gost_Sort.gost.name"},
        {"sortamentMaterial.material.gost_MAT.name", "sortamentMaterial.material.gost_MAT.gost.name"}};
    for (TFieldDef* f : fields) {
        // The field type decides the expression: type 1 has it cleared, type 4 always gets
        // "_line", type 0 is changed only if it names a moved document, and other types keep what
        // they have.
        switch (f->GetFieldType()) {
        case 1:
            f->SetExpression({});
            break;
        case 4:
            f->SetExpression(QStringLiteral("_line"));
            break;
        case 0:
            for (const auto& [from, to] : documentNames) {
                // The whole expression must equal the old path, apart from case; one that merely
                // contains the path is left alone. The extra "gost" step is needed because
                // T133DocumsPatch puts a proxy where the document was and keeps the name in the
                // document behind it.
                if (f->GetExpression().compare(QString::fromLatin1(from), Qt::CaseInsensitive) == 0) {
                    f->SetExpression(QString::fromLatin1(to));
                    // Leaves only the search through documentNames; the break after the loop is
                    // the one that ends the case.
                    break;
                }
            }
            break;
        default:
            break;
        }
        if (patch)
            patch->ProgressStep(++step);
    }
    // The values of the former hidden property, kept once for the migration of the users' settings.
    const bool stored = !Rows(editor, QStringLiteral("SELECT BOLD_ID FROM DESCRIPTION WHERE OWNER_ID=:ID"),
                              {{"ID", kSettingsStoreId}})
                             .isEmpty();
    // The query below filters on STATUS, so without that column it would fail, and the step is
    // skipped. In the upgrade this has to precede T133WithoutSystemPatch, which deletes
    // enumeration items together with their definitions.
    if (!stored && editor.ColumnExists(QStringLiteral("PROPDEF"), QStringLiteral("STATUS"))) {
        QStringList values;
        for (const QVariantList& row :
             Rows(editor,
                  QStringLiteral(
                      "SELECT PROPDEFENUMITEM.ITEMVALUE FROM PROPDEF INNER JOIN PROPDEFENUMITEM ON "
                      "PROPDEF.BOLD_ID=PROPDEFENUMITEM.PROPDEF WHERE (PROPDEF.PARTOF=-1) AND (STATUS=-1)")))
            values << row.at(0).toString();
        // Created even if the query gave no values, so the step leaves its description behind in
        // that case too.
        auto* d = static_cast<TDescription*>(space.create(QString::fromUtf8(TDescription::ClassName)));
        // The values are kept as UTF-8 text, one per line: "a" and "b" are stored as "a", a line
        // feed and "b".
        d->SetStrings(values.join(QLatin1Char('\n')).toUtf8());
        d->SetOwner_id(kSettingsStoreId);
        patchsql::Exec(editor, sender,
                       QStringLiteral("INSERT INTO USERCONFIG (BOLD_ID,BOLD_TYPE,ID) VALUES(:ID,116,:KEY)"),
                       {{"ID", kSettingsStoreId}, {"KEY", kSettingsStoreType}});
    }
    // One line field is enough: the surplus ones nothing is based on go, last first.
    for (TDesignationPattern* p : Extent<TDesignationPattern>(space)) {
        std::vector<TFieldDef*> lines;
        int lineCount = 0;
        const TFieldDefList all = p->GetFieldDef();
        for (int i = 0; i < all.Count(); ++i) {
            TFieldDef* f = all.GetItem(i);
            if (f->GetFieldType() != 4)
                continue;
            ++lineCount;
            if (f->GetBaseTo().Count() == 0)
                lines.push_back(f);
        }
        if (lineCount > 1) {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                space.deleteObject(*it);
        }
    }
    // Every pattern's fields numbered again, part by part.
    for (TDesignationPattern* p : Extent<TDesignationPattern>(space))
        if (!p->isDeleted())
            p->OrderDefault();
    if (patch)
        patch->ProgressEnd();
}

// The order of registration follows the data: descriptions are copied before their owner link is
// filled, the tree nodes exist before the defined sizes are hung under one of them, documents have
// their proxies before pattern expressions are pointed through them, and the repair reads the
// hidden values before the last patch deletes. Keep a new patch behind those whose tables or rows
// it reads.
void RegisterQorPatches133() {
    RegisterPatchClass(MakePatchClass<T133UpdateStructurePatch>(
        QStringLiteral("T133UpdateStructurePatch"), QStringLiteral("Изменение структуры 2.0"), 0));
    RegisterPatchClass(MakePatchClass<T133MoveDescriptionsPatch1>(
        QStringLiteral("T133MoveDescriptionsPatch1"), QStringLiteral("Копирование описаний"), 2));
    RegisterPatchClass(
        MakePatchClass<T133MoveDescriptionsPatch2>(QStringLiteral("T133MoveDescriptionsPatch2"), {}, 1));
    RegisterPatchClass(MakePatchClass<T133MoveTablesPatch>(QStringLiteral("T133MoveTablesPatch"), {}, 1));
    RegisterPatchClass(MakePatchClass<T133UpdatePropValuesPatch>(QStringLiteral("T133UpdatePropValuesPatch"),
                                                                 QStringLiteral("Обновление свойств"), 2));
    RegisterPatchClass(MakePatchClass<T133DocumsPatch>(QStringLiteral("T133DocumsPatch"),
                                                       QStringLiteral("Обновление документов"), 2));
    RegisterPatchClass(MakePatchClass<T133DefinedSizesPatch>(QStringLiteral("T133DefinedSizesPatch"),
                                                             QStringLiteral("Определямые размеры"), 2));
    RegisterPatchClass(MakePatchClass<T133RepairDesignationPatternsPatch>(
        QStringLiteral("T133RepairDesignationPatternsPatch"),
        QStringLiteral("Исправления в шаблонах обозначений"), 2));
    RegisterPatchClass(
        MakePatchClass<T133WithoutSystemPatch>(QStringLiteral("T133WithoutSystemPatch"), {}, 1));
}
