#pragma once

#include "nuvrelclient/ui/FXCConsts.h"
#include "nuvrelclient/ui/FXCElements.h"
#include "nuvrelclient/ui/FXCLocations.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTreeWidgetItem;
class TAbstractPartNode;
class TInstanceHolder;
class TParamTable;
class TVXSystemState;

// Where AddElement puts an external element: above the fastened parts (between the pivot head and the
// packet) or below them.
enum TPosition { pOnPacket, pUnderPacket };

using TCompatNotify = std::function<void(TInstanceHolder*, int)>;
using TChangeSelectedRowNotify = std::function<void(TParamTable*)>;
using TChangeParametersNotify = std::function<void()>;

// The model of one fastener connection being configured: its joining type, the pivot with its stack of
// external elements (the packet among them, with its holes) and the connection parameters. It pushes
// parameter changes into every element, runs the compatibility pass after every change and builds the
// warning texts, description, designation and location text of the set; it restores a set from its
// location text. Nothing raises out of it: failures are logged and answered with a neutral result.
//
// Element indexing: 0 is the pivot, i >= 1 the pivot's external element i - 1; the holes hang on the
// packet and are not numbered.
class TFXCManager {
public:
    TFXCManager();
    ~TFXCManager();
    TFXCManager(const TFXCManager&) = delete;
    TFXCManager& operator=(const TFXCManager&) = delete;

    void Init(TVXSystemState* AVXSystemState, TJoiningType JoiningType, const QString& DocType,
              bool InEditMode);
    void Done();

    // The element's private node copy (the frame keeps it on its tree node), or none.
    TAbstractPartNode* AddElement(TAbstractPartNode* AbsPN, TPosition Position);
    // Index 0 is the first hole (head or thrust end), 1 the second (screwed-in end).
    TAbstractPartNode* AddAperture(TAbstractPartNode* AbsPN, int Index);
    void ApplyPrefilter(const QString& Prefilter, TElement* Element);
    // Empty text is complete; otherwise every value after "=" must be "0" or a non-zero number.
    static bool PrefilterIsComplete(const QString& Text);
    void RemoveElement(TInstanceHolder* InstanceHolder);
    void RemoveAperture(TInstanceHolder* InstanceHolder);

    void SetParametrs(const QString& View2D, double PacketWidth, double ThreadDiameter, double ThreadStep,
                      double SecondThreadStep, bool KeepFilters);
    // Applies the location info's parameters again, whatever the current ones are.
    void SetParameters2();
    void ApplyParameters();
    // The compatibility pass without length change (after the user picked rows by hand).
    void ChangeSelection() { CheckCompatibility(false); }
    void CheckCompatibility(bool NeedChangeLength);

    bool Compatible() const;
    // "|" alone when the element breaks no rule; empty for none.
    QString GetElementWarningString(TInstanceHolder* InstanceHolder);

    bool CanMoveUp(TInstanceHolder* IH) const;
    bool CanMoveDown(TInstanceHolder* IH) const;
    // The element's new index, -1 on any failure.
    int MoveUp(TInstanceHolder* IH);
    int MoveDown(TInstanceHolder* IH);
    int IndexOf(TInstanceHolder* IH) const;
    TElement* GetElement(int Index) const;
    TElement* GetElementByIH(TInstanceHolder* IH) const;

    // Both lists "0" for a diameter the thread table does not have.
    static void GetStepsForDiameter(const QString& Diameter, QStringList* FirstStep, QStringList* SecondStep);

    QString GetFXCLocation(bool InEditMode, bool DropThreadDiametr);
    bool ParametrizeLocation(QString& Location);
    bool IsPosLocation(const QString& Location);
    bool RestoreByPosParams(const QString& Location);
    bool RestoreOnFXCLocation(const QString& Location);

    // 1-based view index of a translated or raw view name, -1 when none; with AccordingRepository the
    // CAD system's numbering.
    static int GetViewIndexFromName(const QString& Name, bool AccordingRepository);
    // The joining type's picture in the vault; empty for none or without a server.
    QString GetConfigImagePath() const;
    // The joining type's picture as the vault names it (relative); empty for none.
    QString ConfigPicture() const;
    static float GetOptimalScale(float aspect);
    bool InstantizeFXCNode(TAbstractPartNode* ANodeD);

    // Properties.
    int PacketIndex() const;
    int ElementCount() const;
    TExternalElement* FirstAperture() const;
    TExternalElement* SecondAperture() const;
    double FXCPackWidth() const { return FPacketWidth; }
    void SetFXCPackWidth(double v);
    double FXCThreadDiameter() const { return FThreadDiameter; }
    void SetFXCThreadDiameter(double v);
    double FXCThreadStep() const { return FThreadStep; }
    void SetFXCThreadStep(double v);
    double FXCSecondThreadStep() const { return FSecondThreadStep; }
    void SetFXCSecondThreadStep(double v);
    const QString& FXCView2D() const { return FView2D; }
    void SetFXCView2D(const QString& v);
    int CutMask() const { return FCutMask; }
    void SetCutMask(int v) { FCutMask = v; }
    TJoiningType FXCJoiningType() const { return FJoiningType; }
    void SetFXCJoiningType(TJoiningType v);
    TFXCChangeList* ChangeList() const { return FChangeList.get(); }
    int PivotLengthIndex() const;
    double PacketApertureLength();
    void SetPacketApertureLength(double v);
    QString FXCOID() const { return QString::fromLatin1(JoiningTypeOIDs[FJoiningType]); }
    QString FXCDesignation();
    QString FXCDescription();
    int FXCCommand() const;
    bool NeedCoupling() const { return FNeedCoupling; }
    void SetNeedCoupling(bool v) { FNeedCoupling = v; }
    bool DefPositioning() const { return FDefPositioning; }
    void SetDefPositioning(bool v) { FDefPositioning = v; }
    TFXCLocations* FXCLocInfo() const { return FFXCLocationInfo.get(); }
    const TCompatNotify& OnCheckCompatibility() const { return FCompatNotify; }
    void SetOnCheckCompatibility(TCompatNotify n) { FCompatNotify = std::move(n); }
    const TChangeSelectedRowNotify& OnChangeSelectedRow() const { return FChangeSRNotify; }
    void SetOnChangeSelectedRow(TChangeSelectedRowNotify n) { FChangeSRNotify = std::move(n); }
    const TChangeParametersNotify& OnChangeParameter() const { return FChangeParametersNotify; }
    void SetOnChangeParameter(TChangeParametersNotify n) { FChangeParametersNotify = std::move(n); }
    const QString& FXCCode() const { return FClassCode; }
    // A set saved as new takes its class code at once.
    void SetFXCCode(const QString& v) { FClassCode = v; }
    const QString& ReceivedLocation() const { return FReceivedLocation; }
    const QString& SavedLocation() const { return FSavedLocation; }
    void SetSavedLocation(const QString& v) { FSavedLocation = v; }
    bool ConfigIsChanged();
    TViewArray AvailableViews() const;
    TPivot* Pivot() const { return FPivot.get(); }
    TPacket* Packet() const { return FPacket; }
    const QString& DocType() const { return FDocType; }

    // The frame's group nodes (not owned; none for groups the joining type does not have).
    QTreeWidgetItem* TopElementsNode = nullptr;
    QTreeWidgetItem* BottomElementsNode = nullptr;
    QTreeWidgetItem* FirstHoleElementsNode = nullptr;
    QTreeWidgetItem* SecondHoleElementsNode = nullptr;

private:
    bool Is3D() const;
    bool IsStudType() const { return FJoiningType == jtStud || FJoiningType == jtStudAperture; }
    bool IsHoleType() const;
    bool HasBodyFor(const TAbstractPartNode* AbsPN) const;
    // The pivot's position among the list elements (-1 without one) for an instance.
    int ListIndexOf(TInstanceHolder* IH) const;
    bool IsPivotOrHole(TInstanceHolder* IH) const;
    double PacketWidthCoeff(double step, double secondStep) const;
    int Move(TInstanceHolder* IH, bool up);
    // Drops the tables of an instance that is about to go from the change list, so that the change
    // notification never hands out a freed table.
    void ForgetTables(const TInstanceHolder* IH);

    TVXSystemState* FVXSystemState = nullptr;
    std::unique_ptr<TFXCChangeList> FChangeList;
    std::unique_ptr<TPivot> FPivot;
    TPacket* FPacket = nullptr; // owned through the pivot's list
    double FThreadDiameter = 0, FThreadStep = 0, FSecondThreadStep = 0, FPacketWidth = 0;
    QString FView2D;
    int FCutMask = 0;
    double FOldThreadDiameter = 0, FOldThreadStep = 0, FOldSecondThreadStep = 0, FOldPacketWidth = 0;
    QString FOldView2D;
    TJoiningType FJoiningType = jtUnknown;
    TCompatNotify FCompatNotify;
    TChangeSelectedRowNotify FChangeSRNotify;
    TChangeParametersNotify FChangeParametersNotify;
    std::unique_ptr<TFXCLocations> FFXCLocationInfo;
    bool FNeedCoupling = false, FDefPositioning = false;
    QString FDocType;
    QString FClassCode;
    QString FReceivedLocation, FSavedLocation;
};
