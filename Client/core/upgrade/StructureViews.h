#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The stored queries of the current structure and a new catalogue at that structure.

// SQLite keeps indexes and views in one namespace, and the mapping names an index after its table and
// column: GLUING.MATERIAL gives the index GLUING_MATERIAL, the name of a view that readers ask for by
// name. Before a view is made the index of that name gives way: it is made again under the name with
// "_I" appended. Does nothing on other engines or when no index has the name.
void MoveIndexAside(QSqlDatabase& connection, const QString& view);

// Makes one view (name, query text); answers the error text, empty on success.
using TViewCreator = std::function<QString(const QString& name, const QString& queryText)>;

// The eighteen applicability views (which objects the user may apply, and which take part in
// composites, gluings and couples). Each view that the database refuses is skipped; the answer lists
// the refusals ("view: error"). Each view is made by create when given (an upgrade patch makes them in
// its own transaction), by CreateStoredQuery otherwise.
QStringList CreateAbilityViews(QSqlDatabase& connection, const TViewCreator& create = {});
// COMPOSITES_ENDMATERIALGROUP2 and COMPOSITES_MATERIAL2; refusals answered as above.
QStringList CreateCompositeOwnerViews(QSqlDatabase& connection);
// ABILITED_SORTAMENTMATERIAL; refusals answered as above.
QStringList CreateSortamentMaterialView(QSqlDatabase& connection);

// Makes an empty catalogue at the current structure in an empty database: the mapped tables and
// indexes, the type tables, the views and VERSION ("VERSION" "4.0", "HASH" "T40TransientSettings").
// The program never calls it by itself. Raises std::runtime_error when a step fails.
void CreateCurrentStructure(QSqlDatabase& connection);
