#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/ui/FXCManager.h"
#include "platform/automation/Dispatch.h"
#include "platform/trelmo/Trelmo.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

class IMainForm;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOGLViewer;
class TParamTable;
class TVXSystemState;

// The per-user defaults of the sets and the advice switch.
inline const QString FXCRecentItemsKey =
    QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS\\RecentItems");
inline const QString FXCDefaults3DKey = FXCRecentItemsKey + QStringLiteral("\\FXCDefaults3D");
inline const QString FXCDefaults2DKey = FXCRecentItemsKey + QStringLiteral("\\FXCDefaults2D");

enum TFXCSavingType { stSaveToReg, stSaveExisting, stSaveAsNew };

// Item data of the content tree: the element's instance on element rows, the size table on table and
// column rows.
namespace fxcrole {
constexpr int Instance = Qt::UserRole + 11;
constexpr int Table = Qt::UserRole + 12;
} // namespace fxcrole

// The page of the selection window on which the user builds a fastener connection set: the parts the
// set type accepts, the set's content with its size tables, the connection parameters and a preview.
// It drives one TFXCManager and reaches the selection window only through IMainForm.
class TfrFXCConfig : public QWidget {
public:
    // What a preview reply may be: larger replies and pictures are refused unread.
    static constexpr qint64 MaxPreviewBytes = 32 * 1024 * 1024;
    static constexpr int MaxPreviewSide = 8192;

    explicit TfrFXCConfig(QWidget* parent = nullptr);
    ~TfrFXCConfig() override;

    void init();
    void SetSSS(TVXSystemState* AVXSystemState);
    void Localize();

    // A new set of the type selected in the selection window's tree (from the user's defaults for it, when
    // stored), or a fresh set of the given type; false when the type is refused (the user was told).
    bool CreateFXCConfig(const QString& DocType);
    bool CreateFXCConfig(const QString& typeOID, const QString& DocType);
    bool EditFXCConfig(const QString& ConfigOID) { return LoadFXCConfig(ConfigOID); }
    void DeleteFXCConfig();
    // False when the location names no set type or the type is refused.
    bool GoToFXCLocation(QString Location, const QString& DocType);
    bool ReturnFromFXCPositioning(const QString& Location);
    void FXCConfigShow();
    void FXCConfigHide();
    // The location without the text of its class-code field (between the 6th and 7th ";").
    static QString UnAttachLocation(const QString& Location);
    void MainFormClosed();
    void OnFrameHide();

    // Saved sets; none of them raises.
    void SaveFXCConfig(const QString& nCode, TFXCSavingType SavingType, const QString& ClassName);
    bool LoadFXCConfig(const QString& nCode);
    // What the CAD system receives for the set; empty on failure (logged).
    automation::Ptr<trelmo::IBOResponse> GetFXCMethodResponse(const QString& FileFormat);

    void ShowPT(TParamTable* APT, bool AfterMeasure);
    void ShowAdvice();
    void DischargeFilter();
    void FillFiltersAccordingFXCConfig();
    void FillParamsAccordingFXCMgr();
    void FillFXCContentAccordingFXCMgr();
    void FillFXCtlParamsFromPT();
    bool MakeTLParamNodes(TAbstractPartNode* ANodeD, QTreeWidgetItem* ARootNode);
    void FillFXCPartsTree(const TPartTypesSet& APartTypesSet);
    void RiseFXCWarning(TInstanceHolder* AIH, int Flags);
    bool InstantizeFXCNode(TAbstractPartNode* ANodeD);
    void InitViewer();
    void DoneViewer();
    void RepaintPreview();
    void UpdateWarnings();
    void UpdateCutMask();
    void FillViews();

    // The defaults value name of a set type; any unknown type gives the eye-bolt-with-hole name.
    static QString DefaultsValueName(const QString& typeOID);
    // Content groups and offered part types of a joining type.
    static TPartTypesSet PartTypesOf(TJoiningType type);

    // Handlers of the page's commands.
    void tbAddElementTopClick();
    void tbAddElementBottomClick();
    void bbAddApertureClick();
    void tlFXCElementsDblClick();
    void tlFXCElementsSelectionChanged();
    void tbFilterTreeClick();
    void tlFXCContentSelectionChanged();
    void tlFXCContentDblClick();
    void tbMoveUpClick();
    void tbMoveDownClick();
    void tbRotateClick();
    void tbDeleteClick();
    void tbBackClick();
    void tbSaveClick();
    void tbSaveAsClick();
    void btnPositioningClick();
    void btnRepaintPreviewClick();
    void PackLengthButtonClick();
    void ThreadDiameterChange();
    void ThreadStepChange();
    void SecondThreadStepChange();
    void View2DChange();

    // Properties.
    bool inEditMode() const { return FInEditMode; }
    bool ReadyConfig() const { return fFXCManager->Compatible(); }
    QString FXCLocation() { return fFXCManager->GetFXCLocation(false, false); }
    QString FXCDesignation() { return fFXCManager->FXCDesignation(); }
    QString EditingFXCOID() const { return fFXCManager->FXCOID(); }
    bool DontCloseConfig() const { return FDontCloseConfig; }
    void SetDontCloseConfig(bool v) { FDontCloseConfig = v; }
    TFXCManager* Manager() const { return fFXCManager.get(); }
    TJoiningType JoiningType() const { return FJoiningType; }
    const QString& DocType() const { return FDocType; }
    int CutFlags() const { return fCutFlags; }
    bool WasPositioning() const { return FWasPositioning; }
    TOGLViewer* Viewer() const { return fViewer.get(); }
    const QImage& PreviewImage() const { return FPreviewBMP; }
    bool FilterRunning() const { return FFiltering; }
    QTreeWidgetItem* RootFXCContent() const { return fRootFXCContent; }

    // Controls.
    QWidget* pnFXCElements = nullptr;
    QToolButton *tbBack = nullptr, *tbAddElementTop = nullptr, *tbAddElementBottom = nullptr,
                *tbFilterTree = nullptr;
    QTreeWidget* tlFXCElements = nullptr;
    QLabel* imPicture = nullptr;
    QProgressBar* pbFilteringProgress = nullptr;
    QToolButton *tbSaveFXCConfig = nullptr, *tbSaveFXCConfigEx = nullptr, *tbMoveFXCElementUp = nullptr,
                *tbMoveFXCElementDown = nullptr, *tbRotateFXCElement = nullptr, *tbDeleteFXCElement = nullptr;
    QTreeWidget* tlFXCContent = nullptr;
    QLabel* ImageWarning = nullptr;
    QLabel* mmWarnings = nullptr;
    QPushButton* btnPositioning = nullptr;
    QLabel *lbPackLenght = nullptr, *lbFXCThreadDiameter = nullptr, *lbFXCThreadStep = nullptr,
           *lbFXCSecondThreadStep = nullptr, *lbFXCView2D = nullptr;
    QLineEdit* beFXCPackLength = nullptr;
    QToolButton* beFXCPackLengthButton = nullptr;
    QComboBox *cbFXCThreadDiameter = nullptr, *cbFXCThreadStep = nullptr, *cbFXCSecondThreadStep = nullptr,
              *cbFXCView2D = nullptr;
    QWidget *pnSecondThreadStep = nullptr, *pn2DViews = nullptr;
    QGroupBox* gb2dCutMask = nullptr;
    QCheckBox *cbDrawLeftSide = nullptr, *cbDrawMiddle = nullptr, *cbDrawRightSide = nullptr;
    QPushButton* btnRepaintPreview = nullptr;
    QWidget* pnPreviewImage = nullptr;
    QWidget* pbPreview = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IMainForm* mainForm() const;
    QString sessionDocType() const;
    bool isStudSet() const { return FJoiningType == jtStud || FJoiningType == jtStudAperture; }
    bool isElementNode(const QTreeWidgetItem* item) const;
    TInstanceHolder* instanceOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* elementNodeOf(TInstanceHolder* IH) const;
    QString elementCaption(TInstanceHolder* IH) const;
    void addElement(bool top);
    bool prepareNode(QTreeWidgetItem* item, TAbstractPartNode* node);
    void showAdded(TAbstractPartNode* copy, QTreeWidgetItem* group);
    void moveElement(bool up);
    void refillSteps(const QString& diameter);
    void applyInputs();
    void afterParameterChange();
    void setEnabledWhileFiltering(bool enabled);
    void writeDefault(const QString& location);
    void paintPreview(QPainter& painter);
    void previewMouse(QEvent* event);
    void addPartMethod(const automation::Ptr<trelmo::IBOResponse>& response, TElement* element, int index,
                       int holeIndex);

    TVXSystemState* fVXSystemState = nullptr;
    std::unique_ptr<TFXCManager> fFXCManager;
    std::unique_ptr<TOGLViewer> fViewer;
    QImage FPreviewBMP;
    QTreeWidgetItem* fRootFXCContent = nullptr;
    TJoiningType FJoiningType = jtUnknown;
    QString FDocType;
    QString FParameter;
    QString FCurrJTName;
    int fCutFlags = 0;
    bool FFXCContentDblClicked = false;
    bool FInEditMode = false;
    bool FWasPositioning = false;
    bool FInSlaveSpcMode = false;
    bool FPositioningClose = false;
    bool FDontCloseConfig = false;
    bool FFiltering = false;
    bool FStopFilter = false;
    bool FFilling = false;
    int FMouseDownX = 0, FMouseDownY = 0;
    Qt::MouseButton FMouseButton = Qt::NoButton;
    bool FMouseDowned = false;
    QWidget* fWatchedPage = nullptr;
};
