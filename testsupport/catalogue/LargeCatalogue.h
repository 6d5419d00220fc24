#pragma once

#include "Client/base/db/ObjectLists.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace osys::persist {
class Mapping;
}

namespace testsupport {

// The one generator of large catalogues, for the benchmarks: rows written with bound inserts inside one
// transaction, sizes as parameters, choices from a fixed seed, so every run writes the same catalogue.
struct LargeCatalogueSizes {
    int fanOut = 10;           // material groups under each group (and at the top)
    int levels = 3;            // levels of material groups
    int materials = 100000;    // spread over the groups of the lowest level, in turn
    int sortaments = 0;        // in one sortament group
    int pairsPerSortament = 0; // vodudorud paired with each sortament, drawn with the seed
    int instancesPerPair = 0;  // sortament instances of each pair (each with a typo-size of its sortament)
    unsigned seed = 20261214;
    // Typo-sizes of each sortament (the instances are on the first), values of one numeric property
    // definition on each typo-size (the definition is one of each sortament's), and every defectEvery-th
    // typo-size without a designation and value with an inverted range (0: none). The defaults keep
    // the catalogue as it was.
    int typoSizesPerSortament = 1;
    int propValuesPerTypoSize = 0;
    int defectEvery = 0;
};

// The ids written, by kind, in the order of writing.
struct LargeCatalogue {
    TObjectIdList materialGroups, materials, sortamentGroups, sortaments, pairs, instances;
    int groups() const { return materialGroups.Count(); }
};

// Writes the content into a catalogue whose schema exists (the mapping's); raises std::runtime_error.
LargeCatalogue WriteLargeCatalogue(QSqlDatabase& db, const osys::persist::Mapping& mapping,
                                   const LargeCatalogueSizes& sizes);

// A SQLite catalogue file of the sizes in the folder, kept between runs: made (structure and content)
// when it is missing or incomplete, otherwise only its ids are read back. The connection is opened
// under the name given. The structure is the mapping's schema unless a maker is given (the object
// space's current structure, for a session that connects to the file).
LargeCatalogue OpenLargeCatalogueFile(const QString& folder, const QString& connectionName,
                                      const osys::persist::Mapping& mapping, const LargeCatalogueSizes& sizes,
                                      QSqlDatabase* db,
                                      const std::function<void(QSqlDatabase&)>& makeStructure = {});

} // namespace testsupport
