/*
 * Fills a catalogue database with rows of chosen sizes and keeps the resulting SQLite files for
 * reuse. The number of ids is worked out first and reserved as one block; the writer then hands
 * them out one by one, parents before the rows that refer to them. Opening a file either generates
 * the content or, when a finished file of the same sizes exists, reads the ids back in the same
 * order. Counting and writing have to agree: a new kind of row needs its share in both.
 */
#include "testsupport/catalogue/LargeCatalogue.h"
#include "platform/objectsystem/model/Model.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/IdCounter.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/MappedRowWriter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <memory>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace {

using osys::persist::Mapping;

// Counts the ids WriteLargeCatalogue can take. The total may exceed what is used, since pairs are
// counted even with no materials, but must not fall short, or the writer would run past its
// reserved block.
int countOf(const LargeCatalogueSizes& s, int* groups) {
    *groups = 0;
    // Each level is fanOut times wider than the one above: fanOut 10 and 3 levels give 10 + 100 +
    // 1000 = 1110 groups.
    for (int level = 1, width = s.fanOut; level <= s.levels; ++level, width *= s.fanOut)
        *groups += width;
    const int pairs = s.sortaments * s.pairsPerSortament;
    const int typoSizes = s.sortaments * std::max(1, s.typoSizesPerSortament);
    // One shared definition, one link per sortament and the values themselves: 2 sortaments with 3
    // typo-sizes of 2 values each need 1 + 2 + 12 = 15 ids.
    const int values =
        s.propValuesPerTypoSize > 0 ? 1 + s.sortaments + typoSizes * s.propValuesPerTypoSize : 0;
    return *groups + s.materials + (s.sortaments > 0 ? 1 : 0) + s.sortaments + typoSizes + pairs +
           pairs * s.instancesPerPair + values;
}

// Gives -1 when the model has no such class or the mapping does not map it.
int typeCodeOf(const Mapping& mapping, const char* className) {
    const osys::ClassInfo* cls = mapping.model().findClass(QString::fromUtf8(className));
    const osys::persist::ClassMap* map = cls ? mapping.of(cls) : nullptr;
    return map ? map->typeCode : -1;
}

// Appends to ids without clearing it. Forward-only reading spares the caching of rows already
// passed.
void readIds(const QSqlDatabase& db, const QString& sql, TObjectIdList& ids) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    while (q.next())
        ids.Add(q.value(0).toInt());
}

} // namespace

LargeCatalogue WriteLargeCatalogue(QSqlDatabase& db, const Mapping& mapping, const LargeCatalogueSizes& s) {
    LargeCatalogue out;
    int groups = 0;
    const int total = countOf(s, &groups);
    // From here next is the id of the next row, and each row written must advance it exactly once.
    int next = platform::sql::reserveIds(db, total);
    std::mt19937 random(s.seed);
    if (!db.transaction())
        throw std::runtime_error("no transaction");
    try {
        // The writers live inside the try block, so they are destroyed before the rollback or
        // commit runs.
        MappedRowWriter groupRows(db, mapping, "MaterialGroup"), materialRows(db, mapping, "Material");
        // Holds the groups of the level just written, starting with -1 as the parent of the top
        // groups. With levels 0 it stays so, and the materials get that parent.
        std::vector<int> level{-1};
        for (int depth = 0; depth < s.levels; ++depth) {
            std::vector<int> below;
            for (int parent : level)
                for (int k = 0; k < s.fanOut; ++k) {
                    groupRows.write(next, {{"PARTOF", parent}, {"NAME", QString("Группа %1").arg(next)}});
                    out.materialGroups.Add(next);
                    below.push_back(next++);
                }
            level = std::move(below);
        }
        for (int i = 0; i < s.materials; ++i) {
            // Dealt out in turn: with 1000 lowest groups, materials 0 and 1000 both land in the
            // first one.
            materialRows.write(
                next, {{"PARTOF", level[size_t(i) % level.size()]}, {"NAME", QString("Материал %1").arg(i)}});
            out.materials.Add(next++);
        }
        if (s.sortaments > 0) {
            MappedRowWriter sortamentGroupRows(db, mapping, "SortamentGroup"),
                sortamentRows(db, mapping, "Sortament"), typoSizeRows(db, mapping, "TypoSizeValue"),
                pairRows(db, mapping, "SortamentMaterial"), instanceRows(db, mapping, "SortamentEx");
            const int group = next++;
            sortamentGroupRows.write(group, {{"NAME", QString("Сортаменты")}});
            std::unique_ptr<MappedRowWriter> valueRows, sortamentDefRows;
            int definition = -1;
            int sizeCount = 0;
            int valueCount = 0;
            // Counts across the whole catalogue, not per sortament: with defectEvery 3 the 3rd,
            // 6th and 9th are defective. Typo-sizes and values have separate counters.
            auto defect = [&](int& count) { return s.defectEvery > 0 && ++count % s.defectEvery == 0; };
            if (s.propValuesPerTypoSize > 0) {
                valueRows = std::make_unique<MappedRowWriter>(db, mapping, "PropValue");
                sortamentDefRows = std::make_unique<MappedRowWriter>(db, mapping, "SortamentPropDef");
                definition = next++;
                MappedRowWriter(db, mapping, "PropDef").write(definition, {{"NAME", QString("Диаметр")}});
            }
            out.sortamentGroups.Add(group);
            // The upper bound is held at 0 when there are no materials, since the distribution
            // needs a valid range; the pair loop then draws nothing.
            std::uniform_int_distribution<int> pick(0, std::max(0, out.materials.Count() - 1));
            for (int i = 0; i < s.sortaments; ++i) {
                const int sortament = next++;
                sortamentRows.write(sortament, {{"PARTOF", group}, {"NAME", QString("Сортамент %1").arg(i)}});
                out.sortaments.Add(sortament);
                if (sortamentDefRows)
                    sortamentDefRows->write(next++, {{"SORTAMENT", sortament}, {"PROPDEF", definition}});
                // The first typo-size takes this id, and all instances of the sortament refer to
                // it. One typo-size is written even when 0 are asked for, so the reference has a
                // target.
                const int typoSize = next;
                for (int t = 0; t < std::max(1, s.typoSizesPerSortament); ++t) {
                    const int size = next++;
                    // Numbered only where the benchmark asks for it: the other catalogues stay as they were.
                    if (s.typoSizesPerSortament != 1 || s.defectEvery > 0)
                        typoSizeRows.write(
                            size, {{"SORTAMENT", sortament},
                                   {"ITEMVALUE", defect(sizeCount) ? QString() : QString::number(t + 1)}});
                    else
                        typoSizeRows.write(size, {{"SORTAMENT", sortament}});
                    for (int v = 0; v < s.propValuesPerTypoSize; ++v) {
                        // A normal range runs from 1 to 2; an inverted one has minimum 3 above
                        // maximum 2.
                        const bool inverted = defect(valueCount);
                        valueRows->write(next++, {{"PROPDEF", definition},
                                                  {"PROPHAVINGOBJECT", size},
                                                  {"FORMATTYPE", 2},
                                                  {"BU_ORIGIN", double(t + 1)},
                                                  {"BU_MIN", inverted ? 3.0 : 1.0},
                                                  {"BU_MAX", 2.0}});
                    }
                }
                // Each material is drawn independently, so a sortament may be paired with the same
                // one twice.
                for (int p = 0; p < s.pairsPerSortament && !out.materials.IsEmpty(); ++p) {
                    const int pair = next++;
                    pairRows.write(pair,
                                   {{"SORTAMENT", sortament}, {"MATERIAL", out.materials.At(pick(random))}});
                    out.pairs.Add(pair);
                    for (int e = 0; e < s.instancesPerPair; ++e) {
                        instanceRows.write(next, {{"SORTAMENTMATERIAL", pair}, {"TYPOSIZEVALUE", typoSize}});
                        out.instances.Add(next++);
                    }
                }
            }
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw std::runtime_error("commit");
    return out;
}

LargeCatalogue OpenLargeCatalogueFile(const QString& folder, const QString& connectionName,
                                      const Mapping& mapping, const LargeCatalogueSizes& s, QSqlDatabase* db,
                                      const std::function<void(QSqlDatabase&)>& makeStructure) {
    QDir().mkpath(folder);
    // The last three sizes join the name only when one of them differs from its default, for
    // example as -5-2-100, so files with the defaults keep the shorter name.
    const QString name = QString("large-%1-%2-%3-%4-%5-%6-%7")
                             .arg(s.fanOut)
                             .arg(s.levels)
                             .arg(s.materials)
                             .arg(s.sortaments)
                             .arg(s.pairsPerSortament)
                             .arg(s.instancesPerPair)
                             .arg(s.seed) +
                         (s.typoSizesPerSortament != 1 || s.propValuesPerTypoSize || s.defectEvery
                              ? QString("-%1-%2-%3")
                                    .arg(s.typoSizesPerSortament)
                                    .arg(s.propValuesPerTypoSize)
                                    .arg(s.defectEvery)
                              : QString()) +
                         ".db";
    const QString path = QDir(folder).filePath(name);
    // The marker, not the database file, tells that the content is complete; without it a leftover
    // file is removed before the connection opens.
    const QString done = path + ".complete";
    if (!QFile::exists(done))
        QFile::remove(path);
    *db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db->setDatabaseName(path);
    // SQLite keeps collations per connection, so they are registered on every open, also for a
    // finished file.
    if (!db->open() || !platform::sql::registerSQLiteCollations(*db))
        throw std::runtime_error(db->lastError().text().toStdString());
    LargeCatalogue out;
    if (QFile::exists(done)) {
        // Both kinds of group are read from this table and told apart by type code. Ids rise in
        // the order of writing, so sorting by id restores the order WriteLargeCatalogue returned.
        const QString groupsOf = "SELECT BOLD_ID FROM ABSTREENODE WHERE BOLD_TYPE=%1 ORDER BY BOLD_ID";
        readIds(*db, groupsOf.arg(typeCodeOf(mapping, "MaterialGroup")), out.materialGroups);
        readIds(*db, "SELECT BOLD_ID FROM MATERIAL ORDER BY BOLD_ID", out.materials);
        readIds(*db, groupsOf.arg(typeCodeOf(mapping, "SortamentGroup")), out.sortamentGroups);
        readIds(*db, "SELECT BOLD_ID FROM SORTAMENT ORDER BY BOLD_ID", out.sortaments);
        readIds(*db, "SELECT BOLD_ID FROM SORTAMENTMATERIAL ORDER BY BOLD_ID", out.pairs);
        readIds(*db, "SELECT BOLD_ID FROM SORTAMENTEX ORDER BY BOLD_ID", out.instances);
        return out;
    }
    if (makeStructure)
        makeStructure(*db);
    else
        osys::persist::createSchema(*db, mapping, 1);
    out = WriteLargeCatalogue(*db, mapping, s);
    // The marker comes last: a run broken off while writing leaves no marker, and the next run starts over.
    QFile marker(done);
    // Only the marker's existence counts, so it stays empty.
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    return out;
}

} // namespace testsupport
