#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// Constant tables of the fastener-connection configurator: the metric thread table, the clearance-hole
// table, the six 2D view names and the joining types with their set-type ids. Built into the library,
// never changed at run time.

enum TStView { svFront, svTop, svLeft, svRight, svBottom, svBehind };
inline constexpr int StViewCount = 6;
using TViewArray = std::array<bool, StViewCount>;

enum TJoiningType {
    jtUnknown,
    jtBolt,
    jtBoltAperture,
    jtScrew,
    jtScrewAperture,
    jtStud,
    jtStudAperture,
    jtEyeBolt,
    jtEyeBoltAperture
};
inline constexpr int JoiningTypeCount = 9;

// The untranslated view names in TStView order and the CAD system's number of each view.
extern const char* const StViewNames[StViewCount];
extern const int StViewRepositoryNumbers[StViewCount];
// The view whose untranslated name is `name`; -1 when none.
int StViewByName(const QString& name);

// Server class id of the set type of each joining type (empty for jtUnknown).
extern const char* const JoiningTypeOIDs[JoiningTypeCount];
// The joining type whose set type id is `oid`; jtUnknown when none.
TJoiningType JoiningTypeByOID(const QString& oid);
// Whether `oid` names a stud set (whose pitch in a positioning block is the second thread step).
bool IsStudSetOID(const QString& oid);

// One row of the thread table: diameter, first and second step, written as FloatToText('.') writes.
struct TThreadRow {
    QString Diameter;
    QString FirstStep;
    QString SecondStep;
};
// 450 rows, diameters ascending, steps ascending within a diameter. Read from the library's resources
// on first use; a broken resource stops the program (it is part of the build, not outside input).
const std::vector<TThreadRow>& ThreadTable();
// Each distinct diameter once, in table order.
QStringList ThreadDiameters();
// The first and second steps of a diameter text, in table order; empty lists for an unknown diameter.
void StepsForDiameter(const QString& diameter, QStringList& firstSteps, QStringList& secondSteps);

struct THoleRow {
    double FirstHole;
    double SecondHole;
    double ThreadDiameter;
};
inline constexpr int HoleTableCount = 50;
extern const THoleRow HoleTable[HoleTableCount];
// The second hole diameter of the row for exactly this thread diameter; 0 when no row has it.
double HoleDiameterForThread(double threadDiameter);
// The thread diameter of the first row with first <= holeDiameter < second; 0 when no row brackets it.
double ThreadDiameterForHole(double holeDiameter);

// The shortest general text of `value` with `separator` as decimal separator; no process-wide setting
// is read or changed.
QString FloatToText(QChar separator, double value);
// Every "," read as "."; the whole text must be a number, otherwise 0.
double TextToFloat(const QString& text);
