/*
 * Holds the lookup tables for views, joining types, threads and holes, with the number and text
 * conversions around them. The small tables are plain arrays searched from the start, and for
 * views and joining types the array position is also the enum value, so array and enum order must
 * change together. The thread table is parsed once from an embedded resource, and ThreadDiameters
 * and StepsForDiameter then compare its rows as text, while hole lookups compare numbers.
 */
#include "nuvrelclient/ui/FXCConsts.h"

#include "nuvrelclient/core/TextUtils.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <cstdlib>

const char* const StViewNames[StViewCount] = {"Спереди", "Сверху", "Слева", "Справа", "Снизу", "Сзади"};
// Indexed by TStView, so svTop at index 1 gives 5 and svBehind at index 5 gives 2.
const int StViewRepositoryNumbers[StViewCount] = {1, 5, 4, 3, 6, 2};

int StViewByName(const QString& name) {
    for (int i = 0; i < StViewCount; ++i)
        if (name == QString::fromUtf8(StViewNames[i]))
            return i;
    return -1;
}

const char* const JoiningTypeOIDs[JoiningTypeCount] = {
    "",
    "A259_9F066DC33FC24FFC",
    "A259_3A46F059F284433A",
    "A259_F4D238A4931D4C02",
    "A259_6DCF7C3500054692",
    "A259_839C6856C6D54DC4",
    "A259_3CB139A5195440D1",
    "A259_9A2B707D7A8344E4",
    "A259_F5B7986EB22E4B73",
};

TJoiningType JoiningTypeByOID(const QString& oid) {
    for (int i = 1; i < JoiningTypeCount; ++i)
        if (oid == QLatin1String(JoiningTypeOIDs[i]))
            return TJoiningType(i);
    return jtUnknown;
}

bool IsStudSetOID(const QString& oid) {
    const TJoiningType jt = JoiningTypeByOID(oid);
    return jt == jtStud || jt == jtStudAperture;
}

namespace {

std::vector<TThreadRow> loadThreadTable() {
    std::vector<TThreadRow> rows;
    QFile f(QStringLiteral(":/nuvrelclient/ui/fxc_threads.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("FXCConsts: the thread table resource is missing");
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(';');
        // A row needs exactly three fields; an empty field still counts, because split keeps empty
        // parts by default.
        if (parts.size() != 3)
            qFatal("FXCConsts: malformed thread table row");
        rows.push_back({parts[0], parts[1], parts[2]});
    }
    return rows;
}

} // namespace

const std::vector<TThreadRow>& ThreadTable() {
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together.
    static const std::vector<TThreadRow> table = loadThreadTable();
    return table;
}

// Only the last collected diameter is compared, so duplicates are dropped only while equal
// diameters sit in adjacent rows.
QStringList ThreadDiameters() {
    QStringList result;
    for (const TThreadRow& r : ThreadTable())
        if (result.isEmpty() || result.last() != r.Diameter)
            result << r.Diameter;
    return result;
}

void StepsForDiameter(const QString& diameter, QStringList& firstSteps, QStringList& secondSteps) {
    firstSteps.clear();
    secondSteps.clear();
    for (const TThreadRow& r : ThreadTable())
        if (r.Diameter == diameter) {
            // Both lists grow together, so the same index in each refers to one table row.
            firstSteps << r.FirstStep;
            secondSteps << r.SecondStep;
        }
}

// Each FirstHole equals the SecondHole of the row before, so the half-open ranges run from 1.1 up
// to 165 without gaps or overlaps.
const THoleRow HoleTable[HoleTableCount] = {
    {1.1, 1.3, 1},   {1.3, 1.5, 1.2}, {1.5, 1.8, 1.4}, {1.8, 2.2, 1.6}, {2.2, 2.7, 2},   {2.7, 3.2, 2.5},
    {3.2, 3.7, 3},   {3.7, 4.3, 3.5}, {4.3, 4.8, 4},   {4.8, 5.3, 4.5}, {5.3, 6.4, 5},   {6.4, 7.4, 6},
    {7.4, 8.4, 7},   {8.4, 10.5, 8},  {10.5, 13, 10},  {13, 15, 12},    {15, 17, 14},    {17, 19, 16},
    {19, 21, 18},    {21, 23, 20},    {23, 25, 22},    {25, 28, 24},    {28, 31, 27},    {31, 34, 30},
    {34, 37, 33},    {37, 40, 36},    {40, 43, 39},    {43, 46, 42},    {46, 50, 45},    {50, 54, 48},
    {54, 58, 52},    {58, 62, 56},    {62, 66, 60},    {66, 70, 64},    {70, 74, 68},    {74, 78, 72},
    {78, 82, 76},    {82, 87, 80},    {87, 93, 85},    {93, 98, 90},    {98, 104, 95},   {104, 109, 100},
    {109, 114, 105}, {114, 119, 110}, {119, 124, 115}, {124, 127, 120}, {127, 134, 125}, {134, 144, 130},
    {144, 155, 140}, {155, 165, 150},
};

double HoleDiameterForThread(double threadDiameter) {
    for (const THoleRow& r : HoleTable)
        if (r.ThreadDiameter == threadDiameter)
            return r.SecondHole;
    return 0;
}

// A boundary value belongs to the upper row: a hole of 13 gives thread 12, although
// HoleDiameterForThread(10) gives 13.
double ThreadDiameterForHole(double holeDiameter) {
    for (const THoleRow& r : HoleTable)
        if (r.FirstHole <= holeDiameter && holeDiameter < r.SecondHole)
            return r.ThreadDiameter;
    return 0;
}

QString FloatToText(QChar separator, double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    text.replace('.', separator);
    return text;
}

double TextToFloat(const QString& text) {
    QString t = text;
    t.replace(',', '.');
    double v = 0;
    return TryTextToFloat(t, v, QLocale::c()) ? v : 0;
}
