#pragma once

#include <QString>

// A new, empty catalogue at the current structure, as the program needs it to open it and nothing more
// (the tables, views and version rows, the property domains, the codifier's topics and the root groups
// the tools start from; no materials, no sortaments).
struct TNewCatalogueResult {
    bool Ok = false;
    bool ConfigWritten = false; // config.xml was missing and now names the new catalogue
    QString ConnectionString;   // the new catalogue's, as config.xml takes it
    QString Message;            // what went wrong, in Russian
};

// target: the path of a SQLite file that does not exist or is empty, or a connection string
// ("Provider=..."; SQLite or Firebird) of an empty database. A file is made beside itself and put in
// place only when complete; an existing file or database that holds anything is refused and left as it
// was. config.xml is written only when the user has none.
TNewCatalogueResult CreateNewCatalogue(const QString& target);

// The empty catalogue's structure in the database of the connection string (either engine), which must
// hold no table yet; throws std::runtime_error when a step fails. Nothing else is written.
void CreateCatalogueIn(const QString& connectionString);

// The empty catalogue in a new SQLite file (the file must not exist); throws std::runtime_error when a
// step fails.
void CreateCatalogueFile(const QString& path);

// The connection string of a SQLite catalogue file.
QString SQLiteConnectionString(const QString& path);

// Writes config.xml naming the catalogue when the user has none, or has one that names no catalogue (the
// empty one a first start leaves): the connection goes into it, the rest of the file kept. A file that
// names a catalogue, cannot be read or is no regular file is never touched; onlyWhenMissing: no existing
// file is touched at all. True when it was written.
bool WriteConfigWhenNoneNamed(const QString& connectionString, bool onlyWhenMissing = false);
// The user's config.xml.
QString UserConfigPath();
