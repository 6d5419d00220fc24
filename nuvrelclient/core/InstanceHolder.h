#pragma once

#include "nuvrelclient/core/ParamTables.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TVXSystemState;
class TExtraValuedParams;

// Location forms: how the library names an instance to the CAD system, the favourites and the history.
namespace loctype {
constexpr int Unknown = 0;
constexpr int Small = 1;
constexpr int Big = 2;
constexpr int KTE = 3;
constexpr int Favorite = 4;
constexpr int New = 5;
constexpr int Short = 6;
} // namespace loctype

// Texts of the location forms.
namespace locmark {
inline const QString PositioningParam = QStringLiteral("_PositioningParam");
inline const QString ValueMissed = QStringLiteral("C_VALUE_MISSED");
inline const QString FavEntryEnd = QStringLiteral("$$&");
inline const QString FavValueMark = QStringLiteral("##@");
} // namespace locmark

// A location text as the CAD system, a favourite or the history hands it back. Every look-up stays
// inside the text; a text of no known form is type 0 and has no part code.
class TLocationParser {
public:
    explicit TLocationParser(const QString& ALocation);
    int LocType() const { return FLocType; }
    const QString& PartCode() const { return FPartCode; }
    // The field at that 1-based position of a positional form (types 2, 3, 6), or empty.
    QString AttrValueByInLocIndex(int AttrInLocIndex) const;
    // The value of the code in a "NEWLOC:" form, or empty.
    QString AttrValueByID(const QString& AttrCode) const;
    // The value of a favourite entry; "C_VALUE_MISSED" (logged) when the location has none.
    QString FavValue(const QString& AOrtName, const QString& AColName) const;
    // The fields of a positional form in order.
    const QStringList& Fields() const { return FFields; }

    static int TypeOf(const QString& ALocation);

private:
    QString FLocation;
    int FLocType = loctype::Unknown;
    QString FPartCode;
    QStringList FFields;
};

// True when the text has a non-empty part between its first "[" and the next "]".
bool HasBracketedPart(const QString& text);

// A location may name at most this many positions: a text from outside cannot make the positional
// forms grow without bound (columns beyond it are left out of those forms).
constexpr int MaxLocationPositions = 4096;

// The chosen instance of a part class: its parameter tables with filters and chosen rows, one attribute
// per table column, the derived data and the extra valued parameters; it writes and reads the location
// forms. Owned by its class node.
class TInstanceHolder {
public:
    // Raises ETableText when a table cannot be built (too many rows).
    TInstanceHolder(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState, const QString& APrefilter);
    ~TInstanceHolder();
    TInstanceHolder(const TInstanceHolder&) = delete;
    TInstanceHolder& operator=(const TInstanceHolder&) = delete;

    void ReInit(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState, const QString& APrefilter);

    QString BigLocation() const;
    QString SmallLocation() const;
    QString ShortLocation() const;
    QString FavLocation() const;
    QString NewLocation() const;
    QString KTELocation() const { return BigLocation(); }
    // The names the windows use.
    QString GetShortLocation() const { return ShortLocation(); }
    QString GetNewLocation() const { return NewLocation(); }
    // 0 big, 1 small, 2 big, 3 KTE, 4 favourite, 5 new, 6 short; raises for any other number.
    QString LocationByType(int LocType) const;

    TAttribute* GetAttrByCode(const QString& attrCode) const;
    TAttribute* GetAttribute(int i) const { return FAttributes[i].get(); }
    int AttrCount() const { return int(FAttributes.size()); }
    TAttribute* GetAttributeI(int ind) const;
    TParamTable* GetPT(const QString& AOrtName) const;
    TParamTable* GetPTI(int i) const { return FPT[i].get(); }
    int PTCount() const { return int(FPT.size()); }
    TParamTable* GetPTbyOrtIndex(int AOrtIndex) const;
    TParamTable* getMainPT() const;
    TParamTable* GetPresentationPT() const;
    TParamTable* getCoveringsPT() const;
    TParamTable* getVodudorudPT() const;
    int HasCovering();
    int HasMaterial();
    QString GetPreviewParamsText() const;

    TPartType PartType() const;
    void SetPartType(const QString& APartType);
    // Reloaded from the server first when computed for another big location.
    TDerivedData* DerivedData();
    // Reloaded from the server first when loaded for another small location.
    TExtraValuedParams* ExtraValuedParams();
    TExtraValuedParams* LoadedExtraValuedParams() const { return FExtraValuedParams.get(); }
    void SetExtraValuedParams(std::unique_ptr<TExtraValuedParams> AExtraValuedParams);
    // The server's attribute types: records "code|name|x|type" joined by "||".
    void SetAttrTypes(const QString& AnAttrTypes);
    void SetAttrValuesFromPT();
    void SetAttrsFromPT();
    void SetZvezdecToFilters();
    // Filters the tables by the attribute values and chooses their first visible rows; false (logged)
    // when the big location changed on the way.
    bool SetPTSelectedRowFromAttrs();
    // The hot-spot blocks; empty with ErrMessage set when a code names no attribute.
    QString GetHotSpotsTable(QString& ErrMessage);
    bool ApplyHotSpotsValues(const QString& Location, const QString& HSValues,
                             TVXSystemState* AVXSystemState);

    const QString& NodeOID() const { return FNodeOID; }
    const QString& Designation() const { return FDesignation; }
    void SetDesignation(const QString& v) { FDesignation = v; }
    const QString& Prefilter() const { return fPrefilter; }
    void SetPrefilter(const QString& v) { fPrefilter = v; }
    const QString& DocID() const { return fDocID; }
    TAbstractPartNode* AbsNode() const { return FAbsNode; }
    TVXSystemState* SystemState() const { return FVXSystemState; }
    const QString& NodePlacementParams() const { return FNodePlacementParams; }

private:
    int HighestIndex() const;
    QString Positional(const QString& prefix, bool small) const;
    bool UsesKTEForm() const;
    int SetFilterValue(const QString& ortPart, const QString& column, const QString& value);

    QString FNodeOID;
    quint8 FNodeType = 0;
    TVXSystemState* FVXSystemState = nullptr;
    QString FNodePlacementParams;
    QString FDesignation;
    QString fPrefilter;
    std::vector<std::unique_ptr<TParamTable>> FPT;
    QString fDocID;
    std::unique_ptr<TExtraValuedParams> FExtraValuedParams;
    TAbstractPartNode* FAbsNode = nullptr;
    std::vector<std::unique_ptr<TAttribute>> FAttributes;
};
