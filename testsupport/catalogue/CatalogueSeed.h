#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

class TFieldDef;
class TPropDefEnumItem;
class TPropDefGroup;
class TSortamentEx;

namespace testsupport {

struct FirebirdServer;

// The seed of the catalogue fixture: a small set of real-looking catalogue content kept in one JSON
// file, {"objects": [{"key", "class", "values": {attribute: value}, "links": {single link: key}}]}.
// The whole file is checked against the model before anything is made: an unknown class, an abstract
// one, an unknown member, a derived one, a multi-link, a value of the wrong kind or a link to a key of
// another class refuses the seed (std::runtime_error with a Russian message naming the object and
// the member). Then the objects are made in the space in the file's order and linked; saving is the
// caller's. Returns the objects by key.
QHash<QString, osys::Object*> LoadCatalogueSeed(osys::ObjectSpace& space, const QByteArray& json);

// The checked-in seed file.
QByteArray CatalogueSeedFile();
// The seed's pairs have no technical conditions, so no designation of their instances is formed: this
// gives every pair with instances a document of its own whose pattern names the sortament and the
// typo-size ("<sortament> <typo-size>"). Not saved.
void GiveInstancesDesignations(osys::ObjectSpace& space);
// An enumeration that the instance's designation ends with: a definition "Категория поставки" in the
// group, its value "В" held by the instance, and a field of the instance's technical-conditions pattern
// after the last of its main line (call GiveInstancesDesignations first). Returns the value; the
// field made, when asked for. Not saved.
TPropDefEnumItem* GiveInstanceADeliveryCategory(TSortamentEx* instance, TPropDefGroup* group,
                                                TFieldDef** field = nullptr);

// The checked-in additions of the demo catalogue over the seed (demo-additions.json: the objects of
// the seed it adds to are found by their ids): the formats of the seed's numbers, Сталь 20's density and
// strength, the sortaments' documents, defining sizes and typo-sizes, the pairs' technical conditions.
QByteArray DemoAdditionsFile();

// Completes loaded objects as the program's windows complete such objects: sortaments and
// technical-conditions documents without a pattern set up get the default ones, and typo-sizes and
// instances take the designations these form.
void CompleteSeededObjects(const QHash<QString, osys::Object*>& made);

// A new catalogue at the current structure (CreateCurrentStructure) on the empty database of the
// connection, with the checked-in seed loaded through the object system and saved: the start of a demo
// catalogue. Throws std::runtime_error when a step fails.
void CreateSeededCatalogue(QSqlDatabase& connection);

// A seeded catalogue (CreateSeededCatalogue) in a new database `name` on the Firebird test server;
// answers the connection string an object space opens it with. Throws std::runtime_error when a
// step fails.
QString CreateSeededFirebirdCatalogue(const QString& name);
// The same on another server (a test's own, PrivateFirebirdServer).
QString CreateSeededFirebirdCatalogue(const FirebirdServer& server, const QString& name);

} // namespace testsupport
