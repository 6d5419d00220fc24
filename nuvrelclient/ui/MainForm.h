#pragma once

#include "nuvrelclient/ui/MainFormIntf.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QDropEvent;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeView;
class QTreeWidgetItem;
class TAbstractNode;
struct NvTester;
struct TSelfTestControls;
class TAbstractPartNode;
class TMainListModel;
class TOGLViewer;
class TPreviewGetter;
class TItemSelector;
class TParamTable;
class TfrFilteredTable;
class TfrParamTable;
class TfrFXCConfig;
class TfrmParamTable;

// What the selection window reads of its caller's command and parameter texts.
namespace mainform {
// The low byte names a measurement the CAD system comes back from.
inline bool IsMeasureCommand(int command) {
    return (command & 0xFF) != 0;
}
// Any bit above the low byte (every value outside 0..255, negative ones too): the placement type of a
// design element being positioned.
inline bool HasPlacementBits(int command) {
    return (quint32(command) & ~quint32(0xFF)) != 0;
}
// The text between "<tag>" and "</tag>"; empty when either is missing.
QString TagText(const QString& parameters, const QString& tag);
// The folder code the tree starts at: the "FORCEFOLDER" text, or "rxFMPack" without the tags.
QString ForcedFolder(const QString& parameters);
// Whether the content node with that identifier is "UserClassificationPack" or lies under it; an
// identifier the content model does not hold answers false.
bool UnderUserClassification(const QString& code);

constexpr int TabCount = 5;
struct TabInputs {
    int partClasses = 0;
    int designElements = 0;
    int sets = 0;
    quint32 showParams = 0;
    QString documentId;
    bool forcedUnderUserClassification = false;
};
// Which of the five catalogue tabs are shown.
std::array<bool, TabCount> VisibleTabs(const TabInputs& in);

// Whether a location survives a part whose key tables have no rows: only a design element's location
// that carries placement text ("KTE:" + id + "{...}" with something between the braces).
bool KeepsLocationWithoutInstances(const QString& location);

// One derived value as the server gave it.
struct DerivedValue {
    QString internalName;
    QString value;
};
// One row of the derived-data list: the index of its value, or -1 for the part-code row.
struct DerivedRow {
    int valueIndex = -1;
    QString value;
};
// The rows of the derived-data list. A zero "[МЦХ][Масса]" and "NULL_VALUE" values are left out; for a
// part class the part-code row (the code, or "<Код не задан>") follows the first value, and is left out
// with it when that first value is a skipped zero mass.
QList<DerivedRow> DerivedRows(const QList<DerivedValue>& values, bool partClass, const QString& partCode);

// The move question over a target (a text longer than 20 characters is cut to 17 and "...").
QString MoveQuestion(const QString& targetText);

// The preview's zoom factor for a position of the zoom bar (1..100, 25 is one to one).
inline double ZoomFactor(int position) {
    return (position + 1) / 25.0;
}

// Which node-bound commands the tree's selection enables: the number of selected nodes and the first
// one's type, whether it is the favourites root, the user's right to change sets and whether the
// outside document system is there.
struct CommandStates {
    bool addToFavPopup = false, addToFavMenu = false, addToFavButton = false;
    bool createFXC = false, refreshFXC = false, editFXC = false, renameFXC = false, deleteFXC = false;
    bool favGoto = false, favAddFolder = false, favRename = false, favDelete = false;
    bool perlax = false, limits = false, nodeBound = false;
    bool operator==(const CommandStates&) const = default;
};
CommandStates EnabledCommands(int selectedCount, int nodeType, bool favoritesRoot, bool userCanChangeFXC,
                              bool perlaxAvailable);

// The export's filter list, "name|pattern|name|pattern..." (the last entry translated).
QString ExportFilterText(bool solid, bool assembly);
// The filter list as the file chooser spells it ("name;;name").
QString FileChooserFilter(const QString& filterText);
// The chosen file with the extension of the chosen filter (1-based) appended when its own differs
// (letter case counts).
QString ExportTargetFile(const QString& chosen, const QString& filterText, int filterIndex);
// The format name of the first file format with exactly that extension (".step"); empty: the CAD
// system's own.
QString FileFormatOfExtension(const QString& extension);
// Copies an exported method file (or, for an assembly, its whole folder) to the target. Only files under
// the vault are copied. askNonEmpty is asked before an assembly goes into a folder that holds files; its
// No gives cancelled. Returns the error text, empty on success.
QString CopyExportedMethod(const QString& methodFile, const QString& target, const QString& vault,
                           const std::function<bool()>& askNonEmpty, bool& cancelled);
} // namespace mainform

// One entry of the item list: the node identifier and the content node, in the order of the tree.
struct TListItem {
    QString OID;
    TAbstractNode* Node = nullptr;
};

// What the item list shows of one entry.
struct TListItemData {
    QString Caption;
    QString Description;
    TAbstractNode* Node = nullptr;
    int ImageIndex = -1; // in the large picture list
};

namespace mainform {
// What a list shows of a content node: translated name and description, the node, its large picture.
TListItemData ListItemData(TAbstractNode* node);
// Tree order: the content model's node order, then the texts ignoring case, then the node ids.
int TreeCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b);
// Item list order: the content model's node order, then the captions ignoring case.
int ListCompare(const TListItemData& a, const TListItemData& b);
// Sorts every level of the tree by TreeCompare and draws obsolete nodes in the grey-text colour.
void ArrangeTree(QTreeWidget* tree);
} // namespace mainform

// The modal selection window: the catalogue tabs and tree, the item list and the pages beside it.
class TfrmMain : public QDialog, public IMainForm {
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // IMainForm
    QWidget* Widget() override { return this; }
    QString Location() const override { return FLocation; }
    void SetLocation(const QString& v) override { FLocation = v; }
    int Command() const override { return FCommand; }
    void SetCommand(int v) override { FCommand = v; }
    QString Parametr() const override { return FParametr; }
    void SetParametr(const QString& v) override { FParametr = v; }
    bool IsAfterMeasure() const override { return FIsAfterMeasure; }
    void SetIsAfterMeasure(bool v) override { FIsAfterMeasure = v; }
    automation::Ptr<trelmo::IBOResponse> RetResponse() const override { return FRetResponse; }
    // Keeps a fresh copy of the response (its own object, read through XML); empty clears it.
    void SetRetResponse(const automation::Ptr<trelmo::IBOResponse>& response) override;
    bool User_Can_Change_FXC() const override { return FUserCanChangeFXC; }

    QString Caption() const override { return windowTitle(); }
    QIcon Icon() const override { return windowIcon(); }
    QList<QIcon> ILToolbar() const override { return FToolbarIcons; }
    QTreeView* Tree() override;
    int tcCurrentTree() const override;
    void SetTcCurrentTree(int index) override;
    QAbstractItemView* SRList() override;
    QAbstractButton* tbLastInserted() override;
    QAbstractButton* btnPick() override;
    QWidget* pnTree() override { return FTreePanel; }
    QWidget* FXCConfigPage() override { return FFXCConfigPage; }

    int TreePanelWidth() const override;
    void SetTreePanelWidth(int width) override;
    int LowerPanelHeight() const override;
    void SetLowerPanelHeight(int height) override;
    int PreviewWidth() const override;
    void SetPreviewWidth(int width) override;

    // Opens the size window on the table (after a measurement: the window kept from before, with the
    // measured value) and takes the sizes chosen there; a cancel restores the sizes.
    void CreatePT2(bool afterMeasure, TParamTable* table) override;
    void FillParamsAccordingToLastLocations() override;
    void FilterFXCConfigTree() override;
    bool GoToLocation(const QString& location, bool clearFilters) override;
    bool initEx() override;
    void initForm(TVXSystemState& session) override;
    void Pick() override;
    void SetControlsVisibility() override;
    void tcCurrentTreeChange() override;

    // Initialisation pieces.
    bool initContent();
    void InitControlsVisibility();
    // Raises when no tab is left visible.
    void SetTabsVisibility();
    void UpdateCurrentTree();
    void LoadRegSettings();
    void SetDocumentID(const QString& documentId);
    void ReloadContent();
    void SetWarningMessage(const QString& text);
    void Localize();
    // The window came to the front: "ONTOP" once from the parameter text.
    void FormActivate();
    // Navigation and loading of a node.
    bool FillTreeAccordingToLocation(const QString& location);
    bool FillTreeAccordingToOID(const QString& oid);
    bool TryToInstantize(TAbstractNode* node);
    bool DoInstantationOrPositioning(TAbstractNode* node);
    // Opens a node as a double click does: a class shows its sizes, a set opens in the configurator, a
    // favourite goes to its location.
    void InstantizeNode(TAbstractNode* node);
    bool GoToPartElement(TAbstractNode* node);
    bool GoToFavElement(TAbstractNode* node);
    // Shows the configurator on the set the location names.
    void GoToFXCConfig(const QString& location);
    // Opens the set in the configurator for editing.
    void EditFXCConfig(TAbstractNode* node);
    bool NeedPlacement(const TAbstractNode* node) const;
    // Fetches the node's derived data and rebuilds the derived-data list; false when the server gives none.
    bool DoGetDerived(TAbstractNode* node);
    // Whether the loaded part has instances: when a key table has no rows the user is told (outside test
    // mode), the selection ends as "NoInstances" and the location is cleared unless it carries a
    // placement; false then, and without key tables.
    bool FilltlParamsFromPart(TAbstractNode* node);
    QTreeWidget* DerivedList() const { return FDerived; }
    // The size list row of each column takes the value of the table's chosen row.
    void FilltlParamsFromPT(TParamTable* table);
    // Shows the parameter page for the chosen node and rebuilds the used-sizes and presentation frames;
    // a location selects its row among the used sizes.
    void ShowParamsPanel(const QString& location);
    // The sizes of the location; false (and the node loaded afresh) when they cannot be restored.
    bool FillParamsAccordingToLocation(const QString& location, TAbstractNode* node, bool clearFilters);
    // A drawing without a last location shows the front view; false without the table "Отображение".
    bool SetFrontView(TAbstractNode* node);
    // The tables' chosen rows follow the size list, the attributes the rows; false without a chosen node.
    bool FillPartParamsFromTL();
    bool SelectNodeInPT(TParamTable* table);
    // The chosen row of the used-sizes frame becomes the sizes (only on the used-sizes page).
    void TakeUsedRow();
    // The part-code editor of the derived-data list.
    void EditPartCode();
    // One tick of the measurement recovery timer.
    void MeasureCheck();
    // SelectEx starts it before each modal run.
    void StartAfterMeasureRecovery() override { FAfterMeasureRecoveryTimer.start(); }
    QTimer& AfterMeasureRecoveryTimer() { return FAfterMeasureRecoveryTimer; }
    // The "Увеличить/Уменьшить" toggle of the preview.
    void SetBigPreview(bool big);
    // The presentation table beside the used sizes, made afresh (only with used sizes and more than one row).
    void BuildPresentationTable(int usedCount);
    QTreeWidget* TLPartParam() const { return FTLPartParam; }
    QTabWidget* ParamPages() const { return FParamPages; }
    QWidget* UsedSizesPage() const { return FUsedPage; }
    QWidget* AllSizesPage() const { return FAllPage; }
    TfrFilteredTable* UsedSizesFrame() const { return frFTUsedList; }
    TfrParamTable* PresentationFrame() const { return frPTPresentationParams; }
    QWidget* PresentationPanel() const { return FPresentationPanel; }
    QLabel* DesignationLabel() const { return FlbDesignation; }
    QLabel* InternalNameLabel() const { return FlbInternalName; }
    QAbstractButton* PartCodeButton() const;
    QAbstractButton* BigPreviewButton() const;
    // The size window kept alive for a measurement.
    TfrmParamTable* KeptSizeWindow() const;
    // DoGetDerived, then the preview refresh, for the node (none: the tree's first selected node).
    bool ReGetDerivedAndPreview(TAbstractNode* node = nullptr);
    // Preview: on its second page the chosen node's preview is loaded ("PREVPNG" pictures for drawings,
    // "WRL" models for 3D documents); on the picture page the 3D viewer is released.
    void RefreshPreview();
    void LoadPreview();
    void Set2DPreview(const QString& fileName);
    void Set3DPreview(const QString& fileName);
    // The 3D viewer is made on the first 3D preview and lives until the picture page is shown, the
    // fastener-connection tab is chosen or the window closes.
    void InitViewer();
    void DoneViewer();
    // Shows the part's picture; false when pictures are hidden, in test mode or when the file is missing or
    // does not read.
    bool GetPic(const QString& fileName);
    TOGLViewer* Viewer() const { return FViewer.get(); }
    QTabWidget* PreviewPages() const { return FPreviewPages; }
    QLabel* PartPicture() const { return FPartPicture; }
    QLabel* Preview2D() const { return FPicture; }
    QWidget* PaintBox() const { return FPaintBox; }
    QSlider* ZoomBar() const { return FZoomBar; }
    QPushButton* ZoomToFitButton() const { return FbtnZoomToFit; }
    // The reply of the chosen node's method for the file format (empty: the CAD system's own); true when
    // its method file exists.
    bool GetMethodResponse(const QString& fileFormat, QString& errorText);
    TAbstractNode* InstantizedNode() const { return FInstantizedNode; }
    const QString& PositioningCommandText() const { return PositioningCommand; }
    // The help context of the window's state.
    int HelpContext() const;

    // Window commands: favourites, sets, usage, the outside documents, export, and the enabling of the
    // node-bound commands by the tree's selection.
    void SetControlsEnability();
    void AddToFavorite();
    void AddFavFolder();
    void RenameFavNode(TAbstractNode* node);
    void DeleteFavNode();
    void CreateFXCConfigFrame();
    void createFXCConfig();
    void RenameFXCNode(QTreeWidgetItem* item);
    void refreshFXC();
    void DeleteFXCConfig();
    void CreateLimitsListEditForm();
    void StartClassificationEdit();
    void ClearUsageSettings();
    // The show-banned item was clicked (its check already changed).
    void ShowBannedClick();
    void FillTreeAccordingToUsage();
    void SetUsageEditing();
    void ShowInPerlax();
    void CreateAbout();
    void ExportToAnyFormat();
    // A command by its name ("tbFavRename", "PM_CutNode", "mShowBanned"...); none for an unknown name.
    QAction* CommandAction(const QString& name) const;

    // Moving favourites: the cut list takes the selected tree nodes (not on tab 3, never the roots); a
    // paste moves its first node under the selected favourites folder once the move is confirmed.
    void CutNode();
    bool PasteNode();
    // Paste, free the cut list, rebuild the tree.
    void PasteAndRebuild();
    // Asks through the advice window unless "DoShowAnnoyingUserDragNDropWarning" is 0.
    bool ConfirmMove(const QString& targetText);
    const QList<TAbstractNode*>& CuttedNodes() const { return fCuttedNode; }

    // Test mode: the batch test, the diagnostics page, the hidden commands and the tree's check column.
    TSelfTestControls& SelfTest() const;
    // One line into the test memo and the test log.
    void TestLog(const QString& line);
    void btnTestClick();
    void btnStopClick();
    // Stops a running batch test or designation dump (the window closes).
    void StopSelfTest();
    // The tested table: the first of the chosen node's tables with the most real-valued columns; with
    // fillList the test-parameter list takes its columns, all checked.
    bool GetTestOrt(bool fillList);
    const QString& TestedOrtName() const { return FTestedOrtName; }
    void ToggleTestCheck();
    void FindClassByID(const QString& id);
    void CheckLocations();
    void GenerateLocation();
    void ShowLocation();
    void ShowIndexParams();
    void GenerateAllDesignations();
    // The item list. SetList refills it for the tree's first selected node (its children when it is
    // expanded, else its level); the list page is shown when asked. False when nothing was filled.
    bool SetList(bool forceFill, bool showListPage);
    // Points the list at the node's children (or, without showChildren, at its parent's); without
    // forceFill a list that already shows that parent stays. No node empties the list.
    bool FillList(QTreeWidgetItem* node, bool showChildren, bool forceFill);
    // Shows the list page and disables what needs a chosen size (Pick, "Применить", export).
    void ShowList();
    // The list page is wanted unless the search or the last-inserted page is down.
    bool ListPageWanted() const;
    // The virtual list's supply: false (logged) for an index past the list.
    bool mainListData(int index, TListItemData& item) const;
    QTreeView* mainList() const { return FmainList; }
    // Tree and list behaviour: the selector's call-back (which side changed), the tree's and the
    // list's selection handed to the selector, opening, collapsing and the key table (true: the key is
    // taken; inTree: pressed in the tree, not in the list).
    void SelectionChanged(QObject* sender);
    void TreeSelectionChanged();
    void mainListSelectItem();
    void TreeDblClick();
    void mainListDblClick(int row);
    void TreeCollapsed(QTreeWidgetItem* item);
    bool TreeKeyDown(int key, Qt::KeyboardModifiers modifiers, bool inTree);
    QTreeWidgetItem* FindNodeByOID(const QString& oid) const;
    // The row of the list item with that id, -1 when none.
    int FindListItemByOID(const QString& oid) const;
    // One tick of the picture loader: pictures of the tree's and the list's visible nodes.
    void ImageUpdateTimer();
    QTimer& PictureTimer() { return FImageUpdateTimer; }
    // What loads a node's pictures in the timer's ticks (the picture files by default; a test puts a
    // loader that fails).
    void SetNodePictureLoader(std::function<void(TAbstractNode*)> loader) {
        FNodePictureLoader = std::move(loader);
    }
    // The search and last-inserted pages: their frames are made on first use; the page shows while
    // its tool button is down, else the list page.
    void CreateFind();
    void CreateHistory();
    // The search list takes the search frame's results anew.
    void FillSRList();
    // The search list's supply, as mainListData over the search frame's results.
    bool SRListData(int index, TListItemData& item) const;
    void SRListDblClick(int row);
    QWidget* SearchPage() const { return FSearchPage; }
    QWidget* HistoryPage() const { return FHistoryPage; }
    QAbstractButton* tbFind() const;
    // The item list as large icons or as the two-column table; the search list follows.
    enum class TListViewStyle { Icon, Report };
    void SetListViewStyle(TListViewStyle style);
    TListViewStyle ListViewStyle() const { return FListViewStyle; }
    // The view the item list shows in now (the table or the icons).
    QAbstractItemView* ShownList() const;
    QTimer& IncSearchClearTimer() { return FIncSearchClearTimer; }
    const QList<TListItem>& ListItems() const { return fListItems; }
    QTreeWidgetItem* ListParentNode() const { return CurrListParentNode; }
    QWidget* ListPage() const { return FListPage; }

    bool TabVisible(int index) const;
    const QString& ForcedDirCode() const { return fForcedDirCode; }
    const QString& PreFilter() const { return FPreFilter; }
    bool WarningShown() const;
    QString WarningText() const;
    QTabBar* Tabs() const { return FTabs; }
    QTreeWidget* TreeWidget() const { return FTree; }
    QTabWidget* Pages() const { return FPages; }
    QAction* mInsert() const { return FmInsert; }
    TVXSystemState* Session() const { return fVXSystemState; }
    int OldTreeTabIndex() const { return FOldTreeTabIndex; }
    TItemSelector* ItemSelector() const { return Selector.get(); }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Resizing the window repaints the search list.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A run that ends other than for a measurement frees the size window kept for it.
    void done(int result) override;
    // The 3D paint box's mouse, paint and resize.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void buildCommands();
    void buildSelfTest();
    void buildTreeList();
    bool treeListKeyEvent(QObject* watched, QEvent* event);
    // Loads the node's pictures when not loaded yet; true when they are loaded now.
    bool loadNodePicture(TAbstractNode* node);
    void repaintList();
    void setRunning(bool running);
    // Drag and drop over the tree's rows; true when handled.
    bool treeDragEvent(QEvent* event);
    // Drops of cut favourites on the item list's favourites folders; true when handled.
    bool listDragEvent(QEvent* event);
    // Cuts what a drag from the tree carries when it enters; accepts over a favourites folder only.
    void acceptCutDrag(QDropEvent* event, bool entering, const TAbstractNode* over, bool tabAllows);
    // The search or last-inserted page while its button is down (the other raised, Pick and "Применить"
    // off); else the list page. False when the list page was shown.
    bool showButtonPage(QToolButton* own, QToolButton* other, QWidget* page);
    void testNode(TAbstractPartNode* part, int startRow, NvTester* tester, int& successes, int& withoutMethod,
                  int& notInsertable, qint64& accumulatedRows, int& lastRowCount);
    // The list shows the tree's selection anew after a change of the tree's nodes.
    void refreshListForced();
    void buildParamsPage(QWidget* page);
    // The session's configurator frame, made when missing.
    TfrFXCConfig* configurator();
    void styleSizeList();
    void sizeListActivated(QTreeWidgetItem* item);
    void derivedSelectionChanged();
    void freeKeptSizeWindow();
    void freeParamFrames();
    TAbstractPartNode* chosenPart() const;
    QTreeWidgetItem* findTreeItem(const TAbstractNode* node) const;
    TAbstractNode* firstSelectedNode() const;
    // The tree is refilled or the content cleared: the list must not point into the old rows.
    void forgetList();
    // Runs a slot's work; what the core raises is logged "ERROR IN " + the operation.
    void guarded(const QString& operation, const std::function<void()>& work);

    TVXSystemState* fVXSystemState = nullptr;
    std::unique_ptr<TSelfTestControls> FSelfTest;
    QString FTestedOrtName;
    QList<TAbstractNode*> fCuttedNode;
    std::function<void(TAbstractNode*)> FNodePictureLoader; // none: LoadNodeImages
    // The selection and each tab's memory; its call-backs belong to the tree-and-list behaviour.
    std::unique_ptr<TItemSelector> Selector;
    QString FLocation;
    int FCommand = 0;
    QString FParametr;
    QString FPreFilter;
    QString PositioningCommand;
    QString fForcedDirCode = QStringLiteral("rxFMPack");
    bool FIsAfterMeasure = true;
    bool FUserCanChangeFXC = true;
    bool HidePictures = false;
    int FOldTreeTabIndex = 0;
    TAbstractNode* FInstantizedNode = nullptr;
    automation::Ptr<trelmo::IBOResponse> FRetResponse;
    QList<QIcon> FToolbarIcons;
    std::array<bool, mainform::TabCount> FTabVisible{};

    QTabBar* FTabs = nullptr;
    QWidget* FTreePanel = nullptr;
    QTreeWidget* FTree = nullptr;
    QSplitter* FTreeSplitter = nullptr;
    QSplitter* FLowerSplitter = nullptr;
    QSplitter* FPreviewSplitter = nullptr;
    QStackedWidget* FRightStack = nullptr;
    QTabWidget* FPages = nullptr;
    QWidget* FListPage = nullptr;
    QTreeView* FmainList = nullptr;
    // The icon view of the same model and selection.
    QListView* FListIcons = nullptr;
    TListViewStyle FListViewStyle = TListViewStyle::Report;
    TMainListModel* FListModel = nullptr;
    QList<TListItem> fListItems;
    // The tree row whose children the list shows (the tree's invisible root for the top level).
    QTreeWidgetItem* CurrListParentNode = nullptr;
    QListWidget* FSearchResults = nullptr;
    QWidget* FWarningPanel = nullptr;
    QPlainTextEdit* FWarningText = nullptr;
    QWidget* FFXCConfigPage = nullptr;
    QWidget* FSearchPage = nullptr;
    QWidget* FHistoryPage = nullptr;
    QTreeWidget* FDerived = nullptr;
    QLabel* FlbInternalName = nullptr;
    QToolButton* FbtnPartCode = nullptr;
    QWidget* FDesignationPanel = nullptr;
    QLabel* FlbDesignation = nullptr;
    QLabel* FSizesHint = nullptr;
    QTabWidget* FParamPages = nullptr;
    QWidget* FUsedPage = nullptr;
    QWidget* FAllPage = nullptr;
    QSplitter* FUsedSplitter = nullptr;
    QWidget* FUsedHost = nullptr;
    QWidget* FPresentationPanel = nullptr;
    QTreeWidget* FTLPartParam = nullptr;
    QWidget* FSizeListViewport = nullptr;
    TfrFilteredTable* frFTUsedList = nullptr;
    TfrParamTable* frPTPresentationParams = nullptr;
    QPointer<TfrmParamTable> FPTForm;
    QTimer FAfterMeasureRecoveryTimer;
    QTimer FImageUpdateTimer;
    QTimer FIncSearchClearTimer;
    QToolButton* FtbBigPreview = nullptr;
    QTabWidget* FPreviewPages = nullptr;
    QLabel* FPartPicture = nullptr;
    QLabel* FPicture = nullptr;
    QWidget* FPaintBox = nullptr;
    QSlider* FZoomBar = nullptr;
    QPushButton* FbtnZoomToFit = nullptr;
    std::unique_ptr<TOGLViewer> FViewer;
    std::unique_ptr<TPreviewGetter> FPreviewGetter;
    // The 3D paint box's drag: the last point and whether a button is down.
    QPoint FLastMouse;
    bool FDragging = false;
    QToolButton* FtbLastInserted = nullptr;
    QToolButton* FtbFind = nullptr;
    QToolBar* ToolBarFXC = nullptr;
    QToolBar* ToolBarUserParts = nullptr;
    QToolBar* ToolBarFavorite = nullptr;
    QPushButton* FbtnPick = nullptr;
    QPushButton* FbtnClose = nullptr;
    QPushButton* FbtnHelp = nullptr;
    QMenu* MFile = nullptr;
    QMenu* MService = nullptr;
    QMenu* MView = nullptr;
    QMenu* MHelp = nullptr;
    QAction* FmInsert = nullptr;
    QAction* mExport = nullptr;
    QAction* mExit = nullptr;
    QAction* mFind = nullptr;
    QAction* mInsertHistroy = nullptr;
    QAction* mHelpContent = nullptr;
    QAction* mAbout = nullptr;
};
