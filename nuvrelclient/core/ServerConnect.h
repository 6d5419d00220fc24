#pragma once

#include "nuvrelclient/core/RemoteConnection.h"
#include "nuvrelclient/core/ServerDispAdapter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TVXSystemState;

// What the named requests take from the content model and give back to it. The content model keeps
// its nodes, instance holders and tables; a request reads the values below from them and the caller
// applies what the reply brought.

// One value of an instance's key arguments as a request carries it: the attribute's index text and its
// value (or, for the free values of a size table, the column's index code and the current filter).
struct TIndexedValue {
    QString Index;
    QString Value;
};
using TIndexedValues = QList<TIndexedValue>;

// The class node a request is about.
struct TRequestNode {
    QString OID;
    QString MethodCode2D;
    QString MethodCode3D;
    // The 2D method code for the document kind "2D", the 3D one for every other kind.
    const QString& MethodCodeFor(const QString& docId) const {
        return docId == QLatin1String("2D") ? MethodCode2D : MethodCode3D;
    }
};

// The instance holder a request is about.
struct TRequestHolder {
    TIndexedValues Attributes; // in the holder's order
    QString BigLocation;
    QString Designation; // set from the derived value "Обозначение"
};

// One key-argument table of a part class as the server sends it.
struct TOrtText {
    QString NameText;  // CR LF pairs turned into CR
    QString TableText; // line feeds removed
};

// What a "GetPartClass" reply holds for the node.
struct TPartClassData {
    // The node's new key arguments (those of the last "KeyArguments" object); empty when none came.
    std::optional<QList<TOrtText>> KeyArguments;
    // A "DerivedNames" object came: the node's derived data is to be replaced by an empty one.
    bool ResetDerivedData = false;
};

struct TDerivedAttribute {
    QString Name;
    QString Code;
    QString Value;
};

// The derived data of an instance: values the server computed for one big location.
struct TDerivedValues {
    QString DerLocation;
    QList<TDerivedAttribute> Attributes;
};

// What a "GetSpecialHookParameters" reply sets on the instance holder, in the order received.
struct THookParameters {
    QStringList ProductTypes; // each sets the holder's part type
    QStringList AttrTypes;    // each sets the holder's attribute types
};

// The placement of a design element.
struct TPlacementData {
    int PlacementType = -1;
    QString PlacementName;
    QString PlacementParams;
};

// The key-argument tables of a class node, for the request that asks again for several of them.
struct TOrtAccess {
    // The index code of a column of an ort; raises when there is no such column.
    std::function<QString(int ort, int column)> ColumnIndexCode;
    // Puts the new table text into the ort and regenerates the holder's size table of that ort.
    std::function<void(int ort, const QString& tableText)> SetTableText;
};

// Placement type of a placement name (1 .. 23); 16777215 for a name outside the list.
int PlacementTypeOfName(const QString& name);
// Key-value text of the parts protocol: key, "$#$1", value, "$#$2" for each pair; without the last
// "$#$2" when closing is false.
QString KeyValueText(const QList<TIndexedValue>& pairs, bool closing = true);

// The library's link to the parts server: opens and checks the connection and carries every named
// request. Each request writes an event line beginning "REQUEST " to the log, with "...ok" once the
// server executed it.
class TServerConnect : public TServerDispAdapter {
public:
    TServerConnect();
    ~TServerConnect() override;

    // With boShowDialog the connection dialog, filled from the string, decides; in every other case
    // (no dialog, or the dialog cancelled) the empty string is applied: the local server.
    void SetConnectionParams(const QString& stConnectionString, bool boShowDialog);
    // 0 connected; 4 the connection failed (ErrMes: message, LF CR, "Host: " and the display name in
    // quotes); 5 no server object; any other number: the server's non-zero status.
    int Connect(QString& ErrMes);
    int DisConnect();
    int reConnect(QString& ErrMes);

    bool NeedReload() const { return FNeedReload; }
    void SetNeedReload(bool value) { FNeedReload = value; }
    TRemoteConnection& RemoteConnection() { return FRemoteConnection; }

    // The server's response object itself (valid until the next request).
    automation::Dispatch GetMethod(const QString& AMethodCode, const QString& AobjectCode,
                                   const QString& PreFilters, const QString& AFormat,
                                   const TVXSystemState& session, const TIndexedValues& holderAttributes);
    // The method of a location for automation callers. findNode tells whether the content model knows
    // the part; nodeOID receives the part's identifier (empty when the location names none). An empty
    // result when the location is not a part location or holds no parameters.
    automation::Dispatch SilentGetMethod(const QString& ALocation, const QString& AMethodName,
                                         const TVXSystemState& session,
                                         const std::function<bool(const QString&)>& findNode,
                                         QString& nodeOID);
    // True when key arguments arrived. Failures are logged, never raised.
    bool GetPartClass(const QString& ASelectedCategories, const QString& APreFilters, const QString& DocID,
                      const TRequestNode& node, TPartClassData& data);
    // finished is set in every case; the result tells whether the reply was read whole (a failure is
    // logged and changes nothing in holder and derived).
    bool GetDerivedData(const QString& AobjectCode, const QString& AmethodCode, const QString& APreFilters,
                        TRequestHolder& holder, TDerivedValues& derived, bool& finished);
    // The ort's new table text; nullopt after a failure (logged).
    std::optional<QString> ReGetPartClass(const QString& OrtNuber, const QString& SelectedCategories,
                                          const TRequestNode& node, const TIndexedValues& freeValueFilters,
                                          const QString& DocID, const QString& PreFilter);
    // FreeValsCommaText: triples of ort number, column number and value, each item ended by "^%&".
    // Failures are logged as warnings.
    void ReGetWholePartClass(const TRequestNode& node, const QString& FreeValsCommaText,
                             const TVXSystemState& session, const QString& APreFilter,
                             const TOrtAccess& orts);
    // "GetSpecialHookParameters". False after a failure (logged).
    bool GetAttrTypes(const QString& AMethodCode, const QString& AobjectCode, const TRequestHolder& holder,
                      const QString& ADocID, const QString& PreFilters, THookParameters& parameters);
    // Raises after logging.
    void GetPlacementForClass(const TRequestNode& node, TPlacementData& placement);

    QString GetMethodID(const QString& ObjectID, const QString& MethodName);
    QString GetObjectName(const QString& AObjectID);

    // Extra parameters (user attributes).
    void AddExtraParamDesc(const QString& AttrName, const QString& AttrCode, const QString& AttrData,
                           int AttrSys, int AttrType);
    void SetExtraValue(int ParValInd, const QString& ParValue);
    QString GetExtraParams();
    // Empty on failure (logged).
    QString GetExtraValuedParams(const QString& LIID);
    void SetParentFolderForExtraParams(const QString& ParentOID, const QString& SmallLocation);

private:
    QString SendReGetPartClass(const TRequestNode& node, const QString& methodCode,
                               const QString& selectedCategories, const QString& ortNumber,
                               const QString& preFilter, const TIndexedValues& keyArguments,
                               bool asComplexAttr);

    TRemoteConnection FRemoteConnection;
    bool FNeedReload = true;
};
