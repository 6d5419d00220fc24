#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Repair of part locations that older documents keep in an older form of their class's values:
// "PART:" + class OID + "[" + values joined by ";" + "]". The tables name the affected classes; the
// functions take them as an argument so a caller can hand in its own.
namespace locrepair {

// The classes of one riveting row (RivetingRows: 0 is the group whose heads are named, 1 to 13 the rows
// of the other groups and single classes, in the order they are tried).
constexpr int RivetingRows = 14;

struct TRepairTables {
    QList<QPair<QString, int>> Rules;         // class OID, rule 0..33; sorted by localeAwareCompare
    QStringList SpellingClasses;              // sorted by localeAwareCompare
    QList<QPair<QString, QString>> Spelling;  // old text, new text, in order
    QList<QPair<QString, QString>> Materials; // material, code, in order
    QList<QStringList> Riveting;              // RivetingRows class lists

    // Sorts the two looked-up lists as the binary search needs them and pads Riveting.
    void Prepare();
    // Reads the text form of the library's resource (sections "[rules]", "[spellingclasses]",
    // "[spelling]", "[materials]", "[riveting]", tab-separated rows, "#" comments).
    static TRepairTables FromText(const QString& text);
};

// The tables compiled into the library.
const TRepairTables& DefaultTables();

// Each takes the location in and out and answers whether it counts as repaired.
bool RepairBigByRule(QString& Location, const TRepairTables& t = DefaultTables());
bool RepairBigValues(QString& Location, const TRepairTables& t = DefaultTables());
bool RepairSmall(QString& Location, const TRepairTables& t = DefaultTables());

} // namespace locrepair
