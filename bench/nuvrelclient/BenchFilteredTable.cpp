// A restrictive list of 20,000 sizes (4 columns) added to a filtered table, which recalculates its
// visible rows and each column's possible values, against a hand-written loop that parses the same row
// items and collects the possible values with hash sets in the same run. Prints the ratio.

#include "bench/RunTimes.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// Only makeItems uses this count. The part node itself holds a single row of sizes, so the 20,000
// rows come from the text given to AddRows.
constexpr int RowCount = 20000;
const QChar c1(1);
const QChar c2(2);

std::unique_ptr<TPartNode> makeNode() {
    auto node = std::make_unique<TPartNode>(QStringLiteral("C_BENCH"), nodetype::PartClass,
                                            QStringLiteral("rxFMPack"), QStringLiteral("Бенчмарк"));
    auto keys = std::make_unique<TKeyArguments>();
    // Column count, row count, one descriptor per column, then the cells. With one row each column
    // has a single value: 10, 20, 1,5 and А.
    const QStringList fields{"4",
                             "1",
                             "d{|}Диаметр{|}1{|}real{|}0",
                             "l{|}Длина{|}2{|}real{|}0",
                             "s{|}Шаг{|}3{|}real{|}0",
                             "v{|}Исполнение{|}4{|}string{|}0",
                             "10",
                             "20",
                             "1,5",
                             "А"};
    keys->AddOrt(QStringLiteral("Размеры"), fields.join('\r') + '\r');
    node->SetKeyArguments(std::move(keys));
    // The holder gets a plain pointer to the node that then owns it. Returning the unique_ptr
    // leaves the node at the same address, so the pointer stays valid.
    node->SetInstanceHolder(std::make_unique<TInstanceHolder>(node.get(), nullptr, QString()));
    return node;
}

// Items "location char2 code char2 char1", values repeating as in real lists.
QString makeItems() {
    QString items;
    // Row 85 gives [7;20;1,5;Исп. 1]: 85 % 40 + 2 = 7, then 85 / 40 = 2 in whole numbers, times 5
    // plus 10 = 20. The columns hold 40, 500, 3 and 7 different values, and the first two together
    // differ in every row, so no location repeats.
    for (int r = 0; r < RowCount; ++r)
        items += QStringLiteral("PART:C_BENCH[%1;%2;%3;Исп. %4]")
                     .arg(r % 40 + 2)
                     .arg(r / 40 * 5 + 10)
                     .arg(QString::number(r % 3) + QStringLiteral(",5"))
                     .arg(r % 7) +
                 c2 + QStringLiteral("P-%1").arg(r) + c2 + c1;
    return items;
}

void filteredTable(benchmark::State& state) {
    const std::unique_ptr<TPartNode> node = makeNode();
    const QString items = makeItems();
    for (auto _ : state) {
        // A new table in each iteration, so no rows carry over and building it is timed too.
        TFilteredTable table(node.get());
        table.AddRows(items);
        benchmark::DoNotOptimize(table.GetPossibleFilters(0).size());
    }
}

void handLoop(benchmark::State& state) {
    const QString items = makeItems();
    for (auto _ : state) {
        std::vector<QStringList> rows;
        QHash<QString, int> locations;
        std::vector<QSet<QString>> seen(4);
        std::vector<QStringList> possible(4, QStringList{QStringLiteral("*")});
        // Each item ends with c1, which leaves an empty part after the last one to skip.
        for (const QStringView item : QStringView(items).split(c1, Qt::SkipEmptyParts)) {
            const qsizetype cut = item.indexOf(c2);
            const QStringView location = item.left(cut);
            const qsizetype open = location.indexOf('[');
            // Keeps what stands between the brackets: PART:C_BENCH[7;20;1,5;Исп. 1] has 29
            // characters and open is 12, so 15 are taken.
            const QStringList values =
                location.mid(open + 1, location.size() - open - 2).toString().split(';');
            // Runs before the push_back below, so rows.size() is the index this row is about to
            // get.
            locations.insert(location.toString().toLower(), int(rows.size()));
            // Values that differ only in case count as one, and the list keeps the spelling met
            // first.
            for (int c = 0; c < 4; ++c)
                if (!seen[c].contains(values[c].toLower())) {
                    seen[c].insert(values[c].toLower());
                    possible[c].append(values[c]);
                }
            rows.push_back(values);
        }
        benchmark::DoNotOptimize(possible[0].size());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::map<std::string, double> times =
        RunInTurns({{"filtered_table", filteredTable}, {"hand_loop", handLoop}}, 8);
    // A name without a time reads as 0.0 here, and the ratio is then printed as 0.00 instead of
    // dividing by zero.
    const double hand = times["hand_loop"];
    std::printf(
        "\nfiltered table of 20000 row items added and recalculated / hand loop = %.2f (goal <= 1.5)\n",
        hand > 0 ? times["filtered_table"] / hand : 0.0);
    benchmark::Shutdown();
    return 0;
}
