#pragma once
// The search window: the kind of objects sought and the scope on top, the list of conditions, the run
// and its answer as a list of the objects found or as a tree that places them in the structure of the
// scope. The catalogue window opens the one desktop window ("Поиск..."); the automation request
// "Search" opens a window over a search it built, to let the user pick objects.

#include "Client/base/CustomApplication.h"
#include "Client/base/PMUpdateHook.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TcxBoldTreeView;
class TfrmDescriptionEditor;
class TListTableView;
class TqorSearch;
class TqorSearchClassifierTreeViewManager;
class TCustomSearch;
class TCustomSearchItem;
namespace osys {
class ListHandle;
class ObjectIdListModel;
class ObjectListModel;
class OclVariables;
class SystemHandle;
} // namespace osys

// Keeps an id grid in step with what a save writes: rows of deleted objects leave it, changed ones are
// shown again.
class TBoldObjectIdListPMUpdateHook : public TCustomPMUpdateHook {
public:
    explicit TBoldObjectIdListPMUpdateHook(osys::ObjectIdListModel* model) : model_(model) {}
    void SetModel(osys::ObjectIdListModel* model) { model_ = model; }
    void UpdateNotification(int eventKind, const std::vector<qint32>& ids, int updateType) override;

private:
    osys::ObjectIdListModel* model_;
};

class TfrmQorSearch : public TObjectSpaceForm,
                      public IFontListener,
                      public ITrackedForm,
                      public INotifyListener,
                      public IFormSettingsClient {
    Q_OBJECT
public:
    // Rows of cbObjectKind: the kind of each and its picture in the common tree list.
    static constexpr int KindRows = 7;
    static int RowKind(int row);
    static int KindRow(int kind);
    static int KindPicture(int kind); // the scope picture of a kind (-1: none)

    explicit TfrmQorSearch(QWidget* parent = nullptr);
    ~TfrmQorSearch() override;

    // ---- state, in the order the window keeps it
    TClientServices::TLocateCallback LocateCallback;
    QPointer<QWidget> OwnerWindow; // the catalogue window that opened the window (disabled meanwhile)
    bool OwnsSearch = false;
    TqorSearch* Search = nullptr;
    // Ids of an answer are unique: the lists take objects without looking for them first.
    osys::ObjectList ResultObjects{nullptr, osys::ObjectList::Duplicates::Allow};
    osys::ObjectList* SelectionList = nullptr;
    osys::ObjectList TreeObjects{nullptr, osys::ObjectList::Duplicates::Allow};
    bool TreeBuilt = false;
    bool ObjectsLoaded = false;
    int LastObjectKind = 0;
    int LastScopeKind = 0;
    // The conditions of the last run, as the window keeps them ("Восстановить" reads them back).
    TKeptConditions LastConditions;
    bool Searched = false;
    int DocGroupKind = -1;
    osys::Object* FocusedBeforeSwitch = nullptr;
    std::unique_ptr<TBoldObjectIdListPMUpdateHook> UpdateHook;
    bool Refreshing = false;

    // ---- the one desktop window and the conditions kept for the next one
    static TfrmQorSearch* DesktopWindow();
    static TKeptConditions& KeptConditions();
    // What the window keeps for the next one: its conditions, or those it could not restore.
    TKeptConditions ConditionsToKeep() const;
    // The kept conditions of the catalogue the window's space has open: those kept on another
    // catalogue (the refresh opened another one) are put aside until that catalogue is open again.
    TKeptConditions& KeptOfOpenCatalogue();
    // The conditions as the window shows them, with the catalogue they name objects of.
    TKeptConditions CurrentConditions() const;

    // Binds the window to a search (events, grids) and to its object space.
    void BindSearch(TqorSearch* search, bool owns);
    void SetObjectSpace(TObjectSpace* space) override;

    // ---- what the Part names
    void RemoveExternalKind();
    void ShowScope();
    void RefreshFromSearch();
    void RefreshConditions();
    void UpdateActions();
    void ShowCount();
    // The count of the shown grid's rows under it.
    void RecountFound();
    int FoundCount() const;
    osys::Object* CurrentObject() const;
    // The focused condition (none when no row is focused).
    TCustomSearchItem* FocusedCondition() const;
    // The conditions the grid shows, in order.
    std::vector<TCustomSearchItem*> ConditionRows() const;
    void FocusCondition(TCustomSearchItem* item);
    // The object kind the selected row of cbObjectKind stands for.
    int SelectedKind() const;
    void SelectKind(int kind);
    // Whether a run is going on (commands, the top panel and closing are held back).
    bool Running() const { return running_; }
    // Whether a command of the window is under way (it may wait in a modal run of a dialog it opened).
    bool InCommand() const { return commands_ > 0; }
    // Asks that the window be freed once its command under way has ended.
    void FreeAfterCommand() { freeAfterCommand_ = true; }
    // The text of a result row's name column.
    QString ResultName(osys::Object* object) const;
    // The shown grid's selected objects (the table page).
    std::vector<osys::Object*> SelectedObjects() const;
    TqorSearchClassifierTreeViewManager* TreeManager() const { return treeManager_.get(); }
    osys::OclVariables* Variables() const { return variables_.get(); }
    osys::ObjectIdListModel* IdModel() const { return idModel_; }
    osys::ObjectListModel* ObjectModel() const { return objectModel_; }

    // ---- controls
    QMainWindow* MainArea;
    QComboBox* cbObjectKind;
    QCheckBox* cbRangeContext;
    QLineEdit* edContext;
    QToolButton* btnContext;
    QLabel* ImageContext;
    QGroupBox* gbUnion;
    QRadioButton* rbUnionAll;
    QRadioButton* rbUnionAny;
    QToolBar* tbConditions;
    TListTableView* tvConditions;
    QPushButton* btnSearch;
    QSplitter* spMain;
    QSplitter* spResults;
    QWidget* pnConditions;
    QStackedWidget* pcResults;
    QStackedWidget* pcAsTable;
    QTableView* tvResultIDs;
    QTableView* tvResults;
    TcxBoldTreeView* btv;
    QToolBar* tbResults;
    QLabel* lbCount;
    TfrmDescriptionEditor* DescriptionEditor;
    QFrame* pnConditionsChanged;
    QPushButton* btnRestore;
    QMenu* pmConditions;
    QMenu* pmResults;
    QMenu* pmCopyDesignation;

    // ---- commands
    QAction* ActionAddCondition;
    QAction* ActionUpdateCondition;
    QAction* ActionDeleteCondition;
    QAction* ActionViewCondition;
    QAction* ActionMoveUp;
    QAction* ActionMoveDown;
    QAction* ActionSearch;
    QAction* ActionResultsAsTree;
    QAction* ActionCollapseTree;
    QAction* ActionSelect;
    QAction* ActionAddToFavorites;
    QAction* ActionFindAtQor;
    QAction* ActionInform;
    QAction* ActionAbilityOnly;
    QAction* ActionCategoriesManager;
    QAction* ActionCopyDesignation;
    QAction* ActionCopyDesignationImage;
    QAction* ActionCopyDesignationText;
    QAction* ActionLoadFromFile;
    QAction* ActionSaveToFile;
    QAction* ActionFavorites;
    QAction* ActionExit;
    QAction* ActionHelp;

    // ---- form interfaces
    void SetFont(const QFont& font) override;
    void TrackedFormNotify(quint8 code) override;
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildCommands();
    void FormShow();
    void ObjectKindChosen(int row);
    void RangeContextClicked();
    void SelectScope();
    void AddCondition();
    void UpdateCondition();
    void DeleteCondition();
    void ViewCondition();
    void MoveCondition(bool up);
    void ConditionDoubleClicked();
    void UnionChosen(int row);
    void RunSearch();
    void SearchDone(TCustomSearch& search, TCustomSearchItem* item);
    void LoadResultObjects();
    void BindIdGrid(bool bind);
    void EnableResultHandles(bool on);
    void ResultsAsTree();
    void SwitchPage(bool toTree);
    void BuildTree();
    void LocateAfterSwitch();
    void CollapseTree();
    void SelectObjects();
    void AddToFavorites();
    void FindAtQor();
    void Inform();
    void AbilityOnly();
    void AssignCategories();
    void CopyDesignationImage();
    void CopyDesignationText();
    void LoadFromFile();
    void SaveToFile();
    void Favorites();
    void Restore();
    void ResultDoubleClicked();
    void ShowDescription();
    void SetVariable(const QString& name, int value);
    bool Permitted(osys::Object* object) const;
    bool CategoryManaged(osys::Object* object) const;
    bool CanAssignCategories(osys::Object* object) const;
    // The conditions on the screen as the window keeps them.
    // Reads kept conditions back, as many as still read, and tells the user, once the window is
    // drawn, which it could not ("Не восстановлены условия: …").
    void RestoreKept(const TKeptConditions& kept);
    // The text that names the conditions dropped on reading kept ones; empty when none was.
    static QString DroppedText(const QStringList& dropped);
    // Unbinds the trees, lists and description from the object system.
    void DropSpaceHandles();
    // Runs an action that replaces every condition (restore, a file, the kept conditions): the grid's
    // rows are dropped before and made again from the new conditions after, whatever the action did.
    // Answers what the action answered.
    bool ReplaceConditions(const std::function<bool()>& replace);
    void DropConditionRows();
    // Runs a command of the window (errors told to the user); a free asked while it ran follows it.
    void RunCommand(const std::function<void()>& command);

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> resultsList_;
    osys::ObjectIdListModel* idModel_ = nullptr;
    osys::ObjectListModel* objectModel_ = nullptr;
    QMetaObject::Connection closingHook_;
    std::unique_ptr<TqorSearchClassifierTreeViewManager> treeManager_;
    std::vector<std::unique_ptr<QObject>> conditionRows_;
    QList<QObject*> conditionList_;
    bool abilityChecked_ = false;
    bool running_ = false;
    int commands_ = 0;
    bool freeAfterCommand_ = false;
    bool shownOnce_ = false;
    // Kept conditions whose restore the database did not answer, and what the window showed instead.
    TKeptConditions notRead_;
    TKeptConditions shownInstead_;
    bool filling_ = false;
    bool loading_ = false;
};

// The desktop window over the object space: created once and kept hidden between openings; a second
// opening while it shows gives "Поиск уже используется!". With an owner the owner is disabled while
// the window shows; without one the window shows modally and is freed afterwards.
void ShowSearch(TObjectSpace* space, QWidget* owner, bool editMode, TClientServices::TLocateCallback locate);
// A window over a search the caller built and keeps; the caller sets SelectionList, shows it modally
// and frees it.
TfrmQorSearch* CreateSearchForm(TqorSearch* search);
// Keeps the desktop window's conditions and frees the window.
void FreeSearch();

// Fills ClientServices().Search and FreeSearch.
void RegisterSearchForm();
