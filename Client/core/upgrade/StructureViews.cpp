/*
 * Builds the queries, indexes and version rows that make up the current structure of a catalogue.
 * The applicability queries are put together from small SQL text helpers and go through one
 * routine that makes them one by one and gathers refusals instead of stopping. Two functions
 * repair a catalogue already in use, adding just the views and indexes it lacks. Another builds a
 * whole new catalogue, where a refused view is an error, and the tables have to come before the
 * views that read them. Indexes and column lengths are taken from the object mapping of the
 * business classes model, so a change of that model changes what is made here.
 */
#include "Client/core/upgrade/StructureViews.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/CatalogueEssentials.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SqlEngine.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Materials, sortaments and sortament-material pairs with an active instance.
const char* const kActivePairs =
    "SELECT SORTAMENTMATERIAL.%1 FROM SORTAMENTMATERIAL INNER JOIN SORTAMENTEX ON "
    "SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL WHERE SORTAMENTEX.OPTIONS<2";

// Gives a one-column subquery over SORTAMENTMATERIAL, made to stand inside In().
// Active("GOST_TU"), for example, selects SORTAMENTMATERIAL.GOST_TU of the pairs that have an
// instance with OPTIONS below 2.
QString Active(const char* column) {
    return QString::fromLatin1(kActivePairs).arg(QLatin1String(column));
}

// The parent nodes of the rows of table whose ids satisfy where.
QString ParentsOf(const QString& table, const QString& where) {
    // DISTINCT is needed because a node with three matching rows would come out of the join three
    // times. The condition has to qualify its columns with the table name, since ABSTREENODE has a
    // BOLD_ID too. Both texts are put in by a single arg call, so nothing inside the condition is
    // taken for a placeholder.
    return QStringLiteral("SELECT DISTINCT ABSTREENODE.BOLD_ID FROM ABSTREENODE INNER JOIN %1 ON "
                          "ABSTREENODE.BOLD_ID=%1.PARTOF WHERE %2")
        .arg(table, where);
}

// The counterpart of ParentsOf for the same condition: the rows themselves instead of the nodes
// they hang under. CreateAbilityViews gives one condition to both, so that a group view and its
// row view agree.
QString RowsOf(const QString& table, const QString& where) {
    return QStringLiteral("SELECT DISTINCT %1.BOLD_ID FROM %1 WHERE %2").arg(table, where);
}

QString In(const QString& column, const QString& subquery) {
    return QStringLiteral("%1 IN (%2)").arg(column, subquery);
}

} // namespace

namespace {

// Takes the views in list order and goes on after a refusal. MoveIndexAside runs before each one,
// whether the caller's creator or CreateStoredQuery makes it, because an index may hold the view's
// name.
QStringList CreateViews(QSqlDatabase& connection, const QList<std::pair<QString, QString>>& views,
                        const TViewCreator& create = {}) {
    QStringList errors;
    for (const auto& [name, sql] : views) {
        MoveIndexAside(connection, name);
        const QString error = create ? create(name, sql) : CreateStoredQuery(connection, name, sql);
        // EnsureCurrentViews finds a view's refusal by this "NAME: " prefix, so the two have to
        // change together.
        if (!error.isEmpty())
            errors << name + QStringLiteral(": ") + error;
    }
    return errors;
}

} // namespace

// Composes every condition as text first and then hands CreateViews the whole list; the database
// sees nothing before that. Most conditions serve two views, one of parent nodes and one of rows,
// so a change to a condition reaches both.
QStringList CreateAbilityViews(QSqlDatabase& connection, const TViewCreator& create) {
    const QString material = QStringLiteral("MATERIAL");
    const QString sortament = QStringLiteral("SORTAMENT");
    const QString member = QStringLiteral("SORTAMENTMEMBER");
    const QString proxy = QStringLiteral("GOST_PROXY");
    // A material counts by either test: it has an active instance, or its own ABILITY is 1 even
    // with no instance at all.
    const QString abilitedMaterial =
        In(QStringLiteral("MATERIAL.BOLD_ID"), Active("MATERIAL")) + QStringLiteral(" OR MATERIAL.ABILITY=1");
    const QString abilitedSortament = In(QStringLiteral("SORTAMENT.BOLD_ID"), Active("SORTAMENT"));
    // Goes two levels down: sortamentMembers("SHAPE") accepts a member whose id is in
    // SORTAMENT.SHAPE of a sortament that itself has an active instance. "PROCESSING" does the
    // same through the other column.
    const auto sortamentMembers = [&](const char* column) {
        return In(QStringLiteral("SORTAMENTMEMBER.BOLD_ID"),
                  QStringLiteral("SELECT SORTAMENT.%1 FROM SORTAMENT WHERE %2")
                      .arg(QLatin1String(column), abilitedSortament));
    };
    // Rests on active instances alone; ABILITY=1, which is enough for abilitedMaterial, does not
    // bring in the row that MATERIAL.GOST_MAT points to.
    const QString gostMat = In(QStringLiteral("GOST_PROXY.BOLD_ID"),
                               QStringLiteral("SELECT MATERIAL.GOST_MAT FROM MATERIAL WHERE ") +
                                   In(QStringLiteral("MATERIAL.BOLD_ID"), Active("MATERIAL")));
    const QString gostSort =
        In(QStringLiteral("GOST_PROXY.BOLD_ID"),
           QStringLiteral("SELECT SORTAMENT.GOST_SORT FROM SORTAMENT WHERE ") + abilitedSortament);
    // GOST_TU is a column of the pair itself, so no step through MATERIAL or SORTAMENT is needed
    // here.
    const QString gostTu = In(QStringLiteral("GOST_PROXY.BOLD_ID"), Active("GOST_TU"));
    // Accepts a material that any of the given link columns points to. For COUPLE with LEFTMEMBER
    // and RIGHTMEMBER the result is "MATERIAL.BOLD_ID IN (SELECT COUPLE.LEFTMEMBER FROM COUPLE) OR
    // MATERIAL.BOLD_ID IN (SELECT COUPLE.RIGHTMEMBER FROM COUPLE)".
    const auto namedBy = [](const QString& table, const QStringList& columns) {
        QStringList parts;
        for (const QString& c : columns)
            parts << In(QStringLiteral("MATERIAL.BOLD_ID"),
                        QStringLiteral("SELECT %1.%2 FROM %1").arg(table, c));
        return parts.join(QStringLiteral(" OR "));
    };
    // A second SELECT to append to ParentsOf. It adds the tree nodes that are themselves named as
    // left or right member, which the join through MATERIAL.PARTOF would not find. UNION without
    // ALL drops a node that both halves give.
    const auto nodesNamedBy = [](const QString& table) {
        return QStringLiteral(" UNION SELECT ABSTREENODE.BOLD_ID FROM ABSTREENODE WHERE ") +
               In(QStringLiteral("ABSTREENODE.BOLD_ID"),
                  QStringLiteral("SELECT %1.LEFTMEMBER FROM %1").arg(table)) +
               QStringLiteral(" OR ") +
               In(QStringLiteral("ABSTREENODE.BOLD_ID"),
                  QStringLiteral("SELECT %1.RIGHTMEMBER FROM %1").arg(table));
    };
    const QString composite = namedBy(
        QStringLiteral("COMPOSITE"), {QStringLiteral("COMPOSITEMEMBERS"), QStringLiteral("COMPOSITEOWNERS")});
    const QString gluing =
        namedBy(QStringLiteral("GLUING"),
                {QStringLiteral("LEFTMEMBER"), QStringLiteral("RIGHTMEMBER"), QStringLiteral("MATERIAL")});
    const QString couple =
        namedBy(QStringLiteral("COUPLE"), {QStringLiteral("LEFTMEMBER"), QStringLiteral("RIGHTMEMBER")});
    const QString anyGost = QStringLiteral("%1 OR %2 OR %3").arg(gostMat, gostSort, gostTu);
    return CreateViews(
        connection,
        {
            {QStringLiteral("ABILITED_ENDMATERIALGROUP"), ParentsOf(material, abilitedMaterial)},
            {QStringLiteral("ABILITED_MATERIAL"), RowsOf(material, abilitedMaterial)},
            {QStringLiteral("ABILITED_ENDSORTAMENTGROUP"), ParentsOf(sortament, abilitedSortament)},
            {QStringLiteral("ABILITED_SORTAMENT"), RowsOf(sortament, abilitedSortament)},
            {QStringLiteral("ABILITED_ENDSHAPEGROUP"), ParentsOf(member, sortamentMembers("SHAPE"))},
            {QStringLiteral("ABILITED_SHAPE"), RowsOf(member, sortamentMembers("SHAPE"))},
            {QStringLiteral("ABILITED_ENDPROCESSINGGROUP"),
             ParentsOf(member, sortamentMembers("PROCESSING"))},
            {QStringLiteral("ABILITED_PROCESSING"), RowsOf(member, sortamentMembers("PROCESSING"))},
            {QStringLiteral("ABILITED_ENDGOSTGROUP"), ParentsOf(proxy, anyGost)},
            {QStringLiteral("ABILITED_GOST_MAT"), RowsOf(proxy, gostMat)},
            {QStringLiteral("ABILITED_GOST_SORT"), RowsOf(proxy, gostSort)},
            {QStringLiteral("ABILITED_GOST_TU"), RowsOf(proxy, gostTu)},
            {QStringLiteral("COMPOSITES_ENDMATERIALGROUP"), ParentsOf(material, composite)},
            {QStringLiteral("COMPOSITES_MATERIAL"), RowsOf(material, composite)},
            {QStringLiteral("GLUING_ENDMATERIALGROUP"),
             ParentsOf(material, gluing) + nodesNamedBy(QStringLiteral("GLUING"))},
            {QStringLiteral("GLUING_MATERIAL"), RowsOf(material, gluing)},
            {QStringLiteral("COUPLE_ENDMATERIALGROUP"),
             ParentsOf(material, couple) + nodesNamedBy(QStringLiteral("COUPLE"))},
            {QStringLiteral("COUPLE_MATERIAL"), RowsOf(material, couple)},
        },
        create);
}

// Looks at the owner side only. For a composite with member A and owner B, COMPOSITES_MATERIAL
// lists both materials, while COMPOSITES_MATERIAL2 lists B alone.
QStringList CreateCompositeOwnerViews(QSqlDatabase& connection) {
    return CreateViews(
        connection,
        {{QStringLiteral("COMPOSITES_ENDMATERIALGROUP2"),
          QStringLiteral("SELECT  DISTINCT ABSTREENODE.BOLD_ID FROM (ABSTREENODE INNER JOIN MATERIAL ON "
                         "ABSTREENODE.BOLD_ID=MATERIAL.PARTOF) INNER JOIN COMPOSITE ON "
                         "MATERIAL.BOLD_ID=COMPOSITE.COMPOSITEOWNERS")},
         {QStringLiteral("COMPOSITES_MATERIAL2"),
          QStringLiteral("SELECT DISTINCT MATERIAL.BOLD_ID FROM MATERIAL INNER JOIN COMPOSITE ON "
                         "MATERIAL.BOLD_ID=COMPOSITE.COMPOSITEOWNERS")}});
}

// Uses the same OPTIONS<2 test as Active(), but needs DISTINCT because its rows are the answer
// itself: a pair with two active instances would otherwise be listed twice.
QStringList CreateSortamentMaterialView(QSqlDatabase& connection) {
    return CreateViews(connection,
                       {{QStringLiteral("ABILITED_SORTAMENTMATERIAL"),
                         QStringLiteral("SELECT DISTINCT SORTAMENTMATERIAL.BOLD_ID FROM SORTAMENTMATERIAL "
                                        "INNER JOIN SORTAMENTEX ON "
                                        "SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL WHERE "
                                        "SORTAMENTEX.OPTIONS<2")}});
}

// Works group by group: a group is passed over when one of its tables is missing or all its views
// are there, and is otherwise made as a whole. Success is judged by which views exist afterwards,
// not by what the creating function answered.
QStringList EnsureCurrentViews(QSqlDatabase& connection) {
    // Each view with the tables it reads: a database without them (not a catalogue's) needs none.
    struct Group {
        QStringList views;
        QStringList tables;
        QStringList (*create)(QSqlDatabase&);
    };
    // The table list of a group has to name every table its views read, since it is the only test
    // made before the views are created.
    const Group groups[] = {
        {{QStringLiteral("COMPOSITES_ENDMATERIALGROUP2"), QStringLiteral("COMPOSITES_MATERIAL2")},
         {QStringLiteral("ABSTREENODE"), QStringLiteral("MATERIAL"), QStringLiteral("COMPOSITE")},
         &CreateCompositeOwnerViews},
        {{QStringLiteral("ABILITED_SORTAMENTMATERIAL")},
         {QStringLiteral("SORTAMENTMATERIAL"), QStringLiteral("SORTAMENTEX")},
         &CreateSortamentMaterialView},
    };
    // Asks the connection anew at each call, so the sets taken before and after a group's creation
    // can differ. Names are put in upper case because drivers may report them in another case than
    // the lists above.
    auto present = [&connection] {
        QSet<QString> out;
        for (const QString& view : connection.tables(QSql::Views))
            out.insert(view.toUpper());
        return out;
    };
    TADOConnectionEditor editor(connection);
    QStringList out;
    for (const Group& group : groups) {
        if (!std::all_of(group.tables.begin(), group.tables.end(),
                         [&editor](const QString& table) { return editor.TableExists(table); }))
            continue;
        const QSet<QString> before = present();
        if (std::all_of(group.views.begin(), group.views.end(),
                        [&before](const QString& view) { return before.contains(view); }))
            continue;
        // A view already there is refused again ("exists"): only the refusals of views still missing
        // count.
        const QStringList refusals = group.create(connection);
        const QSet<QString> after = present();
        for (const QString& view : group.views) {
            if (after.contains(view))
                continue;
            // The bare name stands when the view is missing but no refusal was given for it, so a
            // missing view is reported in either case.
            QString text = view;
            for (const QString& refusal : refusals)
                if (refusal.startsWith(view + QStringLiteral(": ")))
                    text = refusal;
            out << text;
        }
    }
    return out;
}

// Handles each mapped table in a fixed order: first the key on the identity column, then the
// existing indexes are read, then the missing plain ones are made. Tables the database lacks are
// passed over without an entry in the answer.
QStringList EnsureMappedIndexes(QSqlDatabase& connection) {
    const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
    const platform::sql::Engine engine = platform::sql::engineOf(connection);
    const bool sqlite = connection.driverName() == QLatin1String("QSQLITE");
    QStringList errors;
    TADOConnectionEditor editor(connection);
    // Adds the database's own text to the same list that receives the "table.column" entries. The
    // list is declared before the editor and so outlives the sink that refers to it.
    editor.SetErrorSink([&errors](const QString& text) { errors << text; });
    for (const osys::persist::Table& t : mapping->tables()) {
        if (!editor.TableExists(t.name))
            continue;
        auto create = [&](const QString& column, bool unique) {
            QString name = platform::sql::indexName(engine, t.name, column);
            // SQLite keeps indexes and views in one name space: an index named like a view (the
            // mapping's GLUING_MATERIAL) takes the name a new catalogue gives it.
            if (sqlite) {
                // Checks the name alone, without regard to case, so a table or another index that
                // bears it leads to the suffix just as a view does.
                QSqlQuery q(connection);
                q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"));
                q.addBindValue(name);
                if (q.exec() && q.next())
                    name += QStringLiteral("_I");
            }
            if (!editor.ExecSQL(
                    QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), name, t.name, column)))
                errors << t.name + QLatin1Char('.') + column;
        };
        // The identity column is the key: a table an older structure made without one gets a unique
        // index on it, as the tables the upgrade makes have.
        const QString id = t.columns.front().name;
        // Starts as true so that a table whose keys cannot be read is reported but gets no unique
        // index on a guess. A table without the identity column counts as keyed too, as there is
        // nothing to index.
        bool keyed = true;
        try {
            keyed = !editor.ColumnExists(t.name, id) || editor.HasUniqueKey(t.name, id);
        } catch (const std::exception& e) {
            errors << t.name + QLatin1Char('.') + id + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
        if (!keyed)
            create(id, true);
        QSet<QString> indexed;
        // Each index is kept as its whole column list, in upper case and without spaces. An index
        // over several columns therefore never equals a single column name, and the column still
        // gets an index of its own.
        for (const TADOIndexInfo& index : editor.GetIndexes(t.name))
            indexed.insert(index.Fields.toUpper().remove(QLatin1Char(' ')));
        for (const QString& column : t.indexedColumns()) {
            if (indexed.contains(column.toUpper()) || !editor.ColumnExists(t.name, column))
                continue;
            create(column, false);
        }
    }
    return errors;
}

// Matches the table without regard to case and looks the column up in upper case. The first table
// of that name decides, so an unknown column in it gives the fallback at once. A mapped length of
// 35 is answered as 35, whereas a length of 0 gives the fallback.
int MappedTextLength(const QString& table, const QString& column, int fallback) {
    const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
    for (const osys::persist::Table& t : mapping->tables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const int i = t.columnIndex(column.toUpper());
        return i >= 0 && t.columns[size_t(i)].length > 0 ? t.columns[size_t(i)].length : fallback;
    }
    return fallback;
}

// The steps build on each other: tables, type tables, views, VERSION with its rows, and last the
// objects the tools need. The explicit transaction covers the VERSION rows only, so an exception
// from a later step does not take back the tables and views made before it.
void CreateCurrentStructure(QSqlDatabase& connection) {
    const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
    osys::persist::createSchema(connection, *mapping, 1);
    try {
        // EPatchError is turned into std::runtime_error, the type the other checks here throw, so
        // that a caller need not know the patcher's own exception.
        TqorPatcher::ResetTypeTables(connection);
    } catch (const EPatchError& e) {
        throw std::runtime_error(e.Message().toStdString());
    }
    // The refusals of all three functions are gathered before the check, so that one exception
    // names every view that failed.
    QStringList errors = CreateAbilityViews(connection);
    errors += CreateCompositeOwnerViews(connection);
    errors += CreateSortamentMaterialView(connection);
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
    TADOConnectionEditor editor(connection);
    // The list is known to be empty at this point, so the message thrown below holds only what the
    // making of VERSION reported.
    editor.SetErrorSink([&errors](const QString& text) { errors << text; });
    const TADOColumnDesc text{ftString, 255, ikNone};
    if (!editor.CreateTable(TqorPatcher::VersionTable(), {NewFieldDef(QStringLiteral("ID"), text),
                                                          NewFieldDef(QStringLiteral("DATA"), text)}))
        throw std::runtime_error(("VERSION: " + errors.join(QLatin1Char('\n'))).toStdString());
    if (!connection.transaction())
        throw std::runtime_error(connection.lastError().text().toStdString());
    QSqlQuery q(connection);
    // Prepared once and run for three rows; the values are bound by position, so the id has to be
    // added before the data in each round.
    q.prepare(QStringLiteral("INSERT INTO VERSION(ID,DATA) VALUES(?,?)"));
    for (const auto& [id, data] : {std::pair{QStringLiteral("VERSION"), QStringLiteral("4.0")},
                                   std::pair{QStringLiteral("HASH"), QStringLiteral("T40TransientSettings")},
                                   std::pair{CatalogueIdentityRow(), NewCatalogueIdentity()}}) {
        q.addBindValue(id);
        q.addBindValue(data);
        if (!q.exec()) {
            // The text is taken before the rollback, which may replace the connection's error
            // state.
            const QString error = q.lastError().text();
            connection.rollback();
            throw std::runtime_error(error.toStdString());
        }
    }
    if (!connection.commit())
        throw std::runtime_error(connection.lastError().text().toStdString());
    // What the tools need is there from the start, stored by the object system in one transaction.
    osys::ObjectSpace space(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    // Persistence ties the object space to the connection with the same mapping the tables were
    // made from. It has to be connected before EnsureCatalogueEssentials fills the space, and
    // save() comes last because it writes what that call created.
    osys::persist::Persistence persistence(space, connection, mapping);
    osys::ocl::Evaluator ocl(space);
    ConnectBusinessClasses(ocl, &persistence);
    EnsureCatalogueEssentials(space);
    persistence.save();
}

// Creation, reading and later insertion all use this one key. With another text, identities
// already stored would no longer be found and EnsureCatalogueIdentity would make new ones.
QString CatalogueIdentityRow() {
    return QStringLiteral("CATALOGUE");
}

// Gives a different 36-character text at each call, so a value has to be stored before anything is
// filed under it.
QString NewCatalogueIdentity() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A missing row and a DATA of nothing but spaces both come back as an empty string; only a query
// that cannot run raises.
QString ReadCatalogueIdentity(QSqlDatabase& connection) {
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("SELECT DATA FROM VERSION WHERE ID = ?"));
    q.addBindValue(CatalogueIdentityRow());
    if (!q.exec())
        throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, q.lastError().text(),
                                      q.lastQuery(), q.lastError().nativeErrorCode());
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// Writes only when the read gives nothing, so later calls return the same value. A failed read
// raises through to the caller, while a failed write is answered with an empty string.
QString EnsureCatalogueIdentity(QSqlDatabase& connection) {
    const QString stored = ReadCatalogueIdentity(connection);
    if (!stored.isEmpty())
        return stored;
    const QString made = NewCatalogueIdentity();
    // The function opens its own transaction, so the caller should not have one open: SQLite, for
    // one, refuses a nested BEGIN, and the answer would then be empty.
    if (!connection.transaction())
        return {};
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("INSERT INTO VERSION(ID,DATA) VALUES(?,?)"));
    q.addBindValue(CatalogueIdentityRow());
    q.addBindValue(made);
    // The commit is tried only after a successful insert. The new value is not returned on
    // failure, because the next start would not find it and whatever was kept under it would be
    // lost to the user.
    if (!q.exec() || !connection.commit()) {
        connection.rollback();
        return {};
    }
    return made;
}
