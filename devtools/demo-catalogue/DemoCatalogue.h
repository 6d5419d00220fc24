#pragma once

#include <QString>

// The small demo catalogue of `scripts/run`: a SQLite catalogue at the current structure in the user's
// data folder ("Vornik\Vodudorud"), filled from the catalogue fixture's seed. Only when the user has
// no config.xml is one written whose connection string names it; an existing config.xml is never
// touched.
struct TDemoCatalogueResult {
    bool Ok = false;
    bool Created = false;       // false: the catalogue was there already
    bool ConfigWritten = false; // false: the user's config.xml was kept
    QString CataloguePath;
    QString Message; // what went wrong, in Russian
};

// The catalogue's file in the user's data folder.
QString DemoCataloguePath();
// Creates the catalogue when it is missing (into a temporary file, renamed when complete) and writes
// config.xml when there is none. seedJson: the seed file's content; additionsJson: the demo's additions
// over it (testsupport::DemoAdditionsFile), loaded after it, then both completed as the program's windows
// complete such objects (none: the seed alone, as the window tests' catalogue has it).
TDemoCatalogueResult CreateDemoCatalogue(const QByteArray& seedJson, const QByteArray& additionsJson = {});
// The catalogue made as CreateDemoCatalogue makes it (nothing else written): in a new SQLite file at the
// path, or in the empty database a connection string names ("Provider=...", a Firebird server's).
// Throws std::runtime_error when a step fails.
void CreateDemoCatalogueFile(const QString& target, const QByteArray& seedJson,
                             const QByteArray& additionsJson);
