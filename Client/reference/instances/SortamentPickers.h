#pragma once

// The sortament picker and the window of all instances of one sortament.
#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <memory>
#include <new>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TcxBoldGridTableView;
class TfrmSortamentExViewer;
class TkxSearchBoxBarManager;
class TSortament;
class TSortamentEx;
class TUndoManager;
namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// ---- The sortament picker ----

// The statements that list sortaments: all of them, and those with instances.
extern const char* const kAllSortamentsSQL;
extern const char* const kSortamentsWithInstancesSQL;

// The sortaments of the statement's rows (rows whose type code is not the sortament class's, or a
// subclass's, by the mapping, are skipped) followed by every group above them.
QList<osys::Object*> ReadSortamentElements(TObjectSpace* space, bool onlyWithInstances);
// Whether the search stops at the object: every node without the limit; with it a sortament with
// instances and any sortament group, nothing else.
bool SortamentSearchMatches(osys::Object* object, bool onlyWithInstances);
// The tree explorer's flags of the picker's search: 2 limited to sortaments with instances, else 18
// (without the visibility rules).
unsigned char SortamentSearchFlags(bool onlyWithInstances);

class TfrmSelectSortament : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmSelectSortament(TObjectSpace* space, osys::Object* start, bool onlyWithInstances,
                        QWidget* parent = nullptr);

    // The listed elements (sortaments and their groups).
    const QList<osys::Object*>& Elements() const { return elements_; }
    osys::Object* Selected() const;
    // The search box's button (TkxButtonType): the tree explorer's hit (tree kind 6) of the box's text
    // before or after the current node, among the listed nodes that SortamentSearchMatches; false
    // when there is none.
    bool Search(int button);

    QTreeWidget* btv = nullptr;
    QToolBar* tbSearch = nullptr;
    TkxSearchBoxBarManager* sbSearch = nullptr;
    QPushButton *btnSelect = nullptr, *btnExit = nullptr;
    QAction *ActionSelect = nullptr, *ActionExit = nullptr, *ActionFullCollapse = nullptr,
            *ActionSearchNext = nullptr, *ActionSearchPrior = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    QTreeWidgetItem* AddGroup(osys::Object* group, QTreeWidgetItem* parent);
    void btvChange();

    QList<osys::Object*> elements_;
    osys::Object* start_;
    bool onlyWithInstances_;
};

osys::Object* ShowSelectSortament(TObjectSpace* space, osys::Object* start, bool onlyWithInstances);

// ---- All instances of one sortament ----

class TfrmSortamentExAll : public TObjectSpaceForm,
                           public ITrackedForm,
                           public IFormSettingsClient,
                           public IClosedOnNotify {
    Q_OBJECT
public:
    using TShowCallback = TClientServices::TLocateCallback;

    explicit TfrmSortamentExAll(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmSortamentExAll() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void SetEditable(bool editable);
    void SetCallback(TShowCallback callback) { callback_ = std::move(callback); }
    // Rebinds to the sortament (a deleted one, or one that cannot be fetched, is dropped: none bound).
    void SetSortament(TSortament* sortament);
    TSortament* Sortament() const;
    // The combo's sortaments in their order.
    const QList<TSortament*>& ComboSortaments() const { return comboSortaments_; }
    QList<TSortamentEx*> Instances() const;
    QList<TSortamentEx*> SelectedInstances() const;
    TSortamentEx* Current() const;
    bool Busy() const { return busy_; }
    bool Stopped() const { return stop_; }
    void UpdateActions();
    // The undo block opened for the run and closed at close (committed unless stopped).
    void BeginRun();
    void EndRun();
    // Called after each deleted instance (tests stop the run there).
    std::function<void(TSortamentEx* deleted)> OnDeleted;

    // ITrackedForm: 1 leaves edit mode and stops the run.
    void TrackedFormNotify(quint8 code) override;
    // IClosedOnNotify: the object space reconnects right after a refresh, so the window stops its run
    // (the block cancelled, a deletion under way rolled back), ends its modal run and lets go of
    // everything it holds of the space. The form manager frees it next (see operator delete).
    void Notify(int parameter) override;
    // Whether a refresh notification let go of the object space.
    bool Released() const { return released_; }
    // The form manager frees a window closed on notification right after telling it, and this window
    // may be inside its modal run (or one of its commands' nested runs) then: the free waits until the
    // outermost of them has returned, and the window is freed then.
    void operator delete(TfrmSortamentExAll* form, std::destroying_delete_t);
    // Allocated by the class so that the free above pairs with it; the plain free only releases the
    // memory of a window whose constructor threw.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) { ::operator delete(memory); }
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    QComboBox* cbSortament = nullptr;
    QToolButton* cbSortamentButton = nullptr;
    TcxBoldGridTableView* tv = nullptr;
    QLabel* lbCount = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* pnAdvanced = nullptr;
    QSplitter* Splitter = nullptr;
    QTabWidget* pcAdvanced = nullptr;
    QWidget* frameSummary = nullptr;
    TClientServices::ISortamentExViewer* viewer = nullptr;
    QPushButton *btnExit = nullptr, *btnHelp = nullptr;
    QAction *ActionDelete = nullptr, *ActionUpdate = nullptr, *ActionCodification = nullptr,
            *ActionCategory = nullptr, *ActionShowObject = nullptr, *ActionInform = nullptr,
            *ActionSelectAll = nullptr, *ActionUnSelectAll = nullptr, *ActionViewAdvanced = nullptr,
            *ActionCopyDesignationImage = nullptr, *ActionCopyDesignationText = nullptr;
    enum { colStatus = 0, colName = 1, colCode = 2, colCodeByCodificator = 3 };

    void ActionDeleteExecute();
    void ActionUpdateExecute();
    void ActionCodificationExecute();
    void ActionCategoryExecute();
    void ActionShowObjectExecute();
    void ActionInformExecute();
    void ActionSelectAllExecute();
    void ActionUnSelectAllExecute();
    void ActionViewAdvancedExecute();
    void ActionCopyDesignationImageExecute();
    void ActionCopyDesignationTextExecute();
    void cbSortamentButtonExClick();
    void tvDblClick();

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    // Marks the window as running a modal or nested run (ShowSortamentExAll, the commands that open
    // other windows or serve the event loop) for its life.
    class TOnStack {
    public:
        explicit TOnStack(TfrmSortamentExAll* form);
        ~TOnStack();
        TOnStack(const TOnStack&) = delete;
        TOnStack& operator=(const TOnStack&) = delete;

    private:
        TfrmSortamentExAll* form_;
    };

private:
    void FillCombo();
    void CurrentChanged();
    void RefreshList();
    void DropFrames();

    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::ReferenceHandle> brhSortament_;
    std::unique_ptr<osys::ListHandle> blhInstances_;
    QList<TSortament*> comboSortaments_;
    TShowCallback callback_;
    bool editable_ = false;
    bool busy_ = false;
    bool stop_ = false;
    bool runOpen_ = false;
    int runLevel_ = 0;
    bool released_ = false;
    int onStack_ = 0;
    bool freeRequested_ = false;
    struct TPendingDeletion;
    std::vector<std::unique_ptr<TPendingDeletion>> pending_;
    // The deletion under way (its module and records), until it is kept in pending_ or dropped.
    std::unique_ptr<TPendingDeletion> deleting_;
};

// Runs the window modally; the window is freed when its run has returned.
void ShowSortamentExAll(TObjectSpace* space, bool editable, TfrmSortamentExAll::TShowCallback callback,
                        QWidget* owner = nullptr);

// Fills ClientServices().ShowSelectSortament and SortamentExAll (start-up).
void RegisterSortamentPickers();
