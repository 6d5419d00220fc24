// A size table of three orts of one name (20 x 25 x 40 = 20,000 rows, 8 columns): built, its possible
// values generated and one filter changed, against a hand-written loop over the same values that makes
// the rows, the visible rows and each column's possible values in the same run. Prints the ratio.

#include "bench/RunTimes.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/TextUtils.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct OrtShape {
    int rows;
    int cols;
};
// The row counts must multiply to the 20,000 written out in handLoop. The column counts add up to
// 8, which puts the text column last, at index 7, the one both sides filter.
constexpr OrtShape shapes[] = {{20, 3}, {25, 3}, {40, 2}};

// Column c of ort o holds numbers (and one text column), some values repeating.
QString cellValue(int o, int c, int r) {
    if (o == 2 && c == 1)
        return QStringLiteral("Вариант %1").arg(r % 7);
    // A column gets 5 + c different numbers. Ort 0, column 0, row 7: 7 % 5 = 2, doubled is 4, plus
    // 0, so the text is 4,5.
    return QString::number((r % (5 + c)) * 2 + o) + (c == 0 ? QStringLiteral(",5") : QString());
}

QString ortText(int o) {
    const OrtShape s = shapes[o];
    QStringList fields{QString::number(s.cols), QString::number(s.rows)};
    // The third part numbers the columns 1 to 8 across the orts; o * 3 works because only the last
    // ort has fewer than three columns.
    for (int c = 0; c < s.cols; ++c)
        fields << QStringLiteral("c%1_%2{|}Столбец %1.%2{|}%3{|}real{|}0").arg(o).arg(c).arg(o * 3 + c + 1);
    // Cells go column by column: every row of one column comes before the first row of the next.
    for (int c = 0; c < s.cols; ++c)
        for (int r = 0; r < s.rows; ++r)
            fields << cellValue(o, c, r);
    return fields.join('\r') + '\r';
}

std::unique_ptr<TPartNode> makeNode() {
    auto node = std::make_unique<TPartNode>(QStringLiteral("C_BENCH"), nodetype::PartClass,
                                            QStringLiteral("rxFMPack"), QStringLiteral("Бенчмарк"));
    auto keys = std::make_unique<TKeyArguments>();
    for (int o = 0; o < 3; ++o)
        keys->AddOrt(QStringLiteral("Размеры"), ortText(o));
    node->SetKeyArguments(std::move(keys));
    return node;
}

void tableOfOrts(benchmark::State& state) {
    const std::unique_ptr<TPartNode> node = makeNode();
    for (auto _ : state) {
        TParamTable table(node.get(), nullptr, QStringLiteral("Размеры"));
        table.GenerateTable();
        // The new filter is picked from the possible values, so the first GenerateTable has to
        // come before it. On a list of fewer than three entries value(2) gives an empty string.
        table.SetFilter(7, table.GetPossibleFilters(7).value(2));
        table.GenerateTable();
        benchmark::DoNotOptimize(table.FirstVisibleRow());
    }
}

// The same work written out by hand: rows as value vectors, one visibility pass, and per column the
// values of the rows that only that column's filter hides or that are visible, sorted number-aware.
void handLoop(benchmark::State& state) {
    const std::unique_ptr<TPartNode> node = makeNode();
    const TKeyArguments& keys = *node->KeyArguments();
    for (auto _ : state) {
        // These point into lists that belong to the node's key arguments, so node has to outlive
        // them. columnOrt becomes 0, 0, 0, 1, 1, 1, 2, 2.
        std::vector<const QStringList*> columns;
        std::vector<int> columnOrt;
        for (int o = 0; o < keys.Ortcount(); ++o)
            for (int c = 0; c < keys.GetOrt(o)->ColCount(); ++c) {
                columns.push_back(&keys.GetOrt(o)->ColValues(c));
                columnOrt.push_back(o);
            }
        const int cols = int(columns.size());
        std::vector<std::vector<QString>> rows;
        std::vector<int> counter(3, 0);
        for (int r = 0; r < 20000; ++r) {
            std::vector<QString> row(cols);
            for (int c = 0; c < cols; ++c)
                row[c] = (*columns[c])[counter[columnOrt[c]]];
            rows.push_back(std::move(row));
            // Counts like an odometer with the last ort fastest: row 1045 has the counters 1, 1,
            // 5, as 1 * 1000 + 1 * 40 + 5. A counter that reaches its ort's row count returns to 0
            // and carries to the ort before it.
            for (int k = 2; k >= 0; --k) {
                if (++counter[k] < shapes[k].rows)
                    break;
                counter[k] = 0;
            }
        }
        std::vector<QString> filters(cols, QStringLiteral("*"));
        std::vector<bool> visible;
        auto generate = [&] {
            std::vector<QSet<QString>> seen(cols);
            std::vector<QStringList> offered(cols, QStringList{QStringLiteral("*")});
            visible.assign(rows.size(), true);
            for (size_t r = 0; r < rows.size(); ++r) {
                // failed keeps the last column whose filter rejects the row, so it names the
                // single culprit only when failing is 1.
                int failing = 0, failed = -1;
                for (int c = 0; c < cols; ++c)
                    if (filters[c] != QLatin1String("*") && TrimControls(rows[r][c]) != filters[c]) {
                        ++failing;
                        failed = c;
                    }
                // Has to stand before the continue, or rows that fail several filters would keep
                // the true set by assign.
                visible[r] = failing == 0;
                // Changing one filter cannot bring back a row that two of them hide, so no column
                // offers its values. With only filter 7 set, failing never exceeds 1 here.
                if (failing > 1)
                    continue;
                // A row hidden by one filter still counts for that filter's own column: with
                // column 7 set to Вариант 1, a row holding Вариант 3 offers that text in column 7
                // and nothing in the others.
                for (int c = 0; c < cols; ++c)
                    if ((failing == 0 || c == failed) && !seen[c].contains(rows[r][c])) {
                        seen[c].insert(rows[r][c]);
                        offered[c].append(rows[r][c]);
                    }
            }
            for (QStringList& list : offered)
                std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
                    return CompareNumberTexts(a, b) < 0;
                });
            return offered;
        };
        // Every filter is "*" in this pass, so all rows are visible. The lambda captures filters
        // by reference, so the second call sees the value set in between.
        const std::vector<QStringList> first = generate();
        filters[7] = first[7].value(2);
        benchmark::DoNotOptimize(generate());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("param_table", tableOfOrts)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("hand_loop", handLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Stays 0 when no time was collected for the loop, and the ratio is then printed as 0.00.
    const double hand = collector.seconds["hand_loop"];
    std::printf("\nsize table of 3 orts (20000 rows, 8 columns) with one filter change / hand loop = %.2f "
                "(goal <= 3)\n",
                hand > 0 ? collector.seconds["param_table"] / hand : 0.0);
    benchmark::Shutdown();
    return 0;
}
