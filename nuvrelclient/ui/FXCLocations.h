#pragma once

#include "nuvrelclient/ui/FXCConsts.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TPivot;
class TVXSystemState;

// One part of a set as the location text writes it: its favourite location (with its prefix; empty
// for an element that has no part yet) and its orientation.
struct TFXCEntry {
    QString FavLocation;
    bool Orientation = true;
};

// The parts of a set in the order the location text lists them: the pivot, its external elements in
// list order (the packet among them at PacketIndex, 0-based, -1 without one), the packet's holes and
// the placement parameter text of the first hole's design element.
struct TFXCSetParts {
    TFXCEntry Pivot;
    QVector<TFXCEntry> Elements;
    int PacketIndex = -1;
    bool HasFirstHole = false;
    TFXCEntry FirstHole;
    bool HasSecondHole = false;
    TFXCEntry SecondHole;
    QString Placement;
};

// The text by which a configured fastener connection travels: written from the set's parts, read back
// into fields and per-part arrays. Reading raises EConvertError (TextUtils.h) when a part count, pack
// index, cut mask or part flag does not read; it never reads past the text.
class TFXCLocations {
public:
    TFXCLocations() = default;
    ~TFXCLocations();

    // The text from the parts; also parsed into this object. A failure is logged as fatal and gives
    // empty text.
    QString GenerateFXCLocation(const TFXCSetParts& parts, const QString& OID, double APackWidth,
                                double AThreadDiameter, double AThreadStep, double ASecondThreadStep,
                                bool InEditMode, const QString& ClassCode, int View, int ACutMask,
                                bool DropOldTreadDiametr);

    // The same from the pivot and its elements (the packet's holes and the first hole's placement,
    // read through the content model with the bound session).
    QString GenerateFXCLocation(TPivot* Pivot, const QString& OID, double APackWidth, double AThreadDiameter,
                                double AThreadStep, double ASecondThreadStep, bool InEditMode,
                                const QString& ClassCode, int View, int ACutMask, bool DropOldTreadDiametr);
    static TFXCSetParts PartsOf(TPivot* Pivot, TVXSystemState* State);

    QString FXCLocation() const { return FFXCLocation; }
    void SetFXCLocation(const QString& value);

    bool ParametrizeLocation(QString& Location, const QString& PosLocation = QString());
    static QString GetUnPosLocation(const QString& Location);
    // The positioning block "{...}" from a template and a placement parameter text.
    static QString BuildPositioningBlock(const QString& Template, const QString& Placement);

    // Out-of-range indexes answer empty text or false.
    QString GetPartLocations(int i) const;
    bool GetPartPositions(int i) const;
    bool GetPartKinds(int i) const;
    bool GetPartOrientations(int i) const;
    QString GetPartOIDs(int i) const;
    // The entries actually read (the part count may be larger when an element had no part).
    int EntryCount() const { return int(FPartLocations.size()); }

    int PartCount() const { return FPartCount; }
    int PackIndex() const { return FPackIndex; }
    QString FXCOID() const { return FFXCOID; }
    QString FXCCode() const { return FClassCode; }
    TStView FXCView() const { return FFXCView; }
    int FXCCutMask() const { return fCutMask; }
    QString PreFilter() const { return FAprPreFilter; }
    double PackWidth() const { return FPackWidth; }
    double ThreadDiameter() const { return FThreadDiam; }
    double ThreadStep() const { return FThreadStep; }
    double SecondThreadStep() const { return FSecondThreadStep; }
    double PosPackWidth() const { return FPosPackWidth; }
    // The thread diameter for the measured hole diameter (0 when no hole row brackets it) when no
    // step was measured; else the measured hole diameter itself.
    double PosThreadDiameter() const;
    double PosThreadStep() const { return FPosThreadStep; }
    double PosSecondThreadStep() const { return FPosSecondThreadStep; }
    double PosApertureDiam() const { return FPosApertureDiam; }
    double PosScrLength() const { return FPosScrLength; }
    bool IsPosLocation() const { return FIsPosLocation; }
    TVXSystemState* VXSystemState() const { return FVXSystemState; }
    void SetVXSystemState(TVXSystemState* state) { FVXSystemState = state; }

    static const QString BaseTemplate;

private:
    void Reset();
    void Parse(const QString& text);
    void ParsePositioning(const QString& block);

    QString FFXCLocation;
    QStringList FPartLocations;
    QVector<bool> FPartOrientations, FPartPositions, FPartKinds;
    QStringList FPartOIDs;
    int FPartCount = 0;
    int FPackIndex = -1;
    QString FFXCOID;
    QString FClassCode;
    TStView FFXCView = svFront;
    QString FAprPreFilter;
    int fCutMask = 0;
    double FPosPackWidth = -1, FPosThreadStep = -1, FPosSecondThreadStep = -1, FPosApertureDiam = -1,
           FPosScrLength = -1;
    double FPackWidth = -1, FThreadDiam = -1, FThreadStep = -1, FSecondThreadStep = -1;
    bool FIsPosLocation = false;
    TVXSystemState* FVXSystemState = nullptr;
};
