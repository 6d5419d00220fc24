#pragma once

#include "Client/base/ADOConnectionEditor.h" // MoveIndexAside

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The stored queries of the current structure and a new catalogue at that structure.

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
// The stored queries of the current structure that the program reads and no patch of every chain
// makes (those of the two functions above): each one missing is made where the tables it reads are.
// Answers the names still missing after that, with the database's refusal ("view: error").
QStringList EnsureCurrentViews(QSqlDatabase& connection);

// Gives every table of the current structure that the catalogue has its key and the plain indexes a
// new catalogue has on it (BOLD_TYPE, the link columns, the indexed attributes), where the column is
// there and no index of that one column is: the older structures made no index on a column a later one
// indexes, and left some tables without a key. The key is a unique index on BOLD_ID where the table has
// neither a primary key nor a unique index on it.
// A refused index is skipped; the answer lists the refusals ("table.column: error").
QStringList EnsureMappedIndexes(QSqlDatabase& connection);
// The length a new catalogue gives a text column of the current structure; the fallback for a column
// it has not or one of unbounded length.
int MappedTextLength(const QString& table, const QString& column, int fallback);

// Makes an empty catalogue at the current structure in an empty database: the mapped tables and
// indexes, the type tables, the views and VERSION ("VERSION" "4.0", "HASH" "T40TransientSettings" and
// the catalogue's identity).
// The program never calls it by itself. Raises std::runtime_error when a step fails.
void CreateCurrentStructure(QSqlDatabase& connection);

// The catalogue's identity: a value made once per catalogue and kept in its VERSION row "CATALOGUE",
// so that what a user keeps outside the catalogue (favourites, kept searches) is told apart from what
// another catalogue with the same object ids left there.
QString CatalogueIdentityRow();
QString NewCatalogueIdentity();
// The stored identity, empty when the catalogue has none yet; raises platform::sql::SqlError when
// VERSION cannot be read.
QString ReadCatalogueIdentity(QSqlDatabase& connection);
// The stored identity, made and stored first when there is none (a catalogue of an older program);
// empty when none is stored and the database refuses the write.
QString EnsureCatalogueIdentity(QSqlDatabase& connection);
