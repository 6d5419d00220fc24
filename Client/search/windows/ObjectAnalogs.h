#pragma once
// The analogs window: other catalogue objects, of the kinds the user ticks, with the same values of
// the properties the user ticks. The object's values are copied to a memory-only prototype where the
// user ticks and edits them; one analog search per ticked kind runs and their answers are united.

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class IWizardPropertiesZone;
class TMaterial;
class TPropValue;
class TqorSearchAnalogsByPropValues;
namespace osys {
class SystemHandle;
}

// Bits of tmpOptions on the prototype's copies: an inherited value, and a value the search takes.
enum : int { tmpCanAccept = 4, tmpSelected = 8 };

class TfrmObjectAnalogs : public TObjectSpaceForm, public IFormSettingsClient {
    Q_OBJECT
public:
    static constexpr int KindCount = 6;
    // Check-group item to object kind (of the catalogue search) and to class name.
    static int ItemKind(int item);
    static const char* ItemClassName(int item);
    // The item an object's class ticks; -1 for a class no item stands for.
    static int PreselectItem(osys::Object* object);

    explicit TfrmObjectAnalogs(QWidget* parent = nullptr);
    ~TfrmObjectAnalogs() override;

    void SetObjectSpace(TObjectSpace* space) override;

    // Opening: the prototype (memory-only) in the space, then an object or one property value.
    void CreatePrototype();
    void SetSourceObject(osys::Object* object);
    void SetSourceValue(TPropValue* value);
    void PreselectKind(osys::Object* object);
    // Locks the definitions of the prototype's values (a refused one loses its value); the lock and
    // the prototype are undone by ReleasePrototype, which every way out of ShowObjectAnalogs runs.
    void LockDefinitions();
    void ReleasePrototype();

    // The values of the prototype the grid lists (type 5 left out), by definition name.
    std::vector<TPropValue*> GridValues() const;
    std::vector<TPropValue*> TickedValues() const;
    bool KindTicked(int item) const;
    void SetKindTicked(int item, bool on);
    void RebuildSearches();
    void Find();
    quint64 ConditionsHash();
    bool ConditionsChanged() const;
    int FoundCount() const;
    void UpdateActions();
    osys::Object* CurrentObject() const;
    // The objects the list shows, in order.
    std::vector<osys::Object*> ListedObjects() const;

    TMaterial* Prototype() const { return prototype_; }
    osys::Object* SourceObject() const { return source_; }
    const osys::ObjectList& FoundObjects() const { return found_; }
    const osys::ObjectList& TreeElements() const { return treeElements_; }
    const std::vector<std::unique_ptr<TqorSearchAnalogsByPropValues>>& Searches() const { return searches_; }
    qint64 LastHash() const { return lastHash_; }
    bool Running() const { return running_; }
    // The owner of the value a copy was made from ("Информация об источнике свойства...").
    osys::Object* CopySource(TPropValue* copy) const;
    IWizardPropertiesZone* PropertiesPanel() const { return propertiesPanel_; }
    // The object the properties panel shows.
    osys::Object* PanelObject() const { return panelObject_; }

    TClientServices::TLocateCallback LocateCallback;

    QGroupBox* cgSearchClasses;
    QCheckBox* cbKinds[KindCount];
    QWidget* pnSettings;
    QSplitter* spMain;
    QSplitter* spResults;
    QToolBar* tbConditions;
    QTreeWidget* tvProperties;
    QToolBar* tbResults;
    QToolBar* tbResultsView;
    QLabel* lbCount;
    QStackedWidget* pcResults;
    QTreeWidget* tvResults;
    QTreeWidget* btv;
    QWidget* pnSubProperties;
    QStatusBar* sbStatus;
    QLabel* lbStatusPicture;
    QLabel* lbStatusText;
    // Names the ticked values the last run left out: values that give no condition (a number without
    // a format, a type the search does not take) would otherwise stand for the whole kind.
    QLabel* lbLeftOut;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QMenu* pmResults;

    QAction* ActionSelectAll;
    QAction* ActionUnselectAll;
    QAction* ActionInvertSelection;
    QAction* ActionInheritedInfo;
    QAction* ActionSaveConditions;
    QAction* ActionFind;
    QAction* ActionObjectInform;
    QAction* ActionAddToSelected;
    QAction* ActionCategoriesManager;
    QAction* ActionAbilityOnly;
    QAction* ActionResultsAsTree;
    QAction* ActionCollapseTree;
    QAction* ActionViewSubProperties;
    QAction* ActionInheritedSubInfo;

    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    // Root parts of the tree in item order (each a single node of its own).
    QTreeWidgetItem* RootPart(int item) const;
    // The value editor's button of a grid row.
    QWidget* ValueButton(TPropValue* value) const;
    // The tree node of an object (first of its kind's root part); none when it is not in the tree.
    QTreeWidgetItem* TreeItemOf(osys::Object* object) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void FormShow();
    void FillPropertyGrid();
    void KindClicked();
    void RowTicked(QTreeWidgetItem* item, int column);
    void SetAllTicks(int how);
    void EditValue(TPropValue* value);
    void ShowCopySource();
    void SaveConditions();
    void RunFind();
    void EnableWorkArea(bool on);
    void ShowCount();
    void ShowChangeMarker();
    void FillList();
    void SyncPages();
    void BuildTree();
    void FillTree();
    void EnableRootParts();
    void ShowInPanel();
    void LocateInCatalogue();
    void ObjectInform();
    void AddToFavorites();
    void AssignCategories();
    void AbilityOnlyExecute();
    void ResultsAsTreeExecute();
    void CollapseTree();
    void ViewSubProperties();
    void CollectCategoryTargets();
    bool Admitted(osys::Object* object) const;
    QString DisplayValue(osys::Object* object) const;
    osys::Object* ItemObject(QTreeWidgetItem* item) const;
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, osys::Object* object, const QString& text, int picture);
    QAction* PanelInheritedAction() const;
    // An object deleted in the object space leaves the window: the source, the copies' sources, the
    // found objects with their rows, the object of the properties panel.
    void ObjectGone(osys::Object* object);
    static void RemoveRowsOf(QTreeWidget* tree, osys::Object* object);
    // After a change that took rows away: the count and the panel follow.
    void ShowWhatIsLeft();
    void ForgetResults();

    TMaterial* prototype_ = nullptr;
    osys::Object* source_ = nullptr;
    osys::ObjectList found_;
    osys::ObjectList treeElements_;
    bool treeBuilt_ = false;
    std::vector<std::unique_ptr<TqorSearchAnalogsByPropValues>> searches_;
    std::vector<osys::Object*> categoryTargets_;
    qint64 lastHash_ = -1;
    QStringList searchClasses_;
    bool abilityChecked_ = false;
    bool changed_ = false;
    // The definitions of the ticked values that give no condition, as the last rebuild found them.
    QStringList leftOut_;
    // Ticked rows whose value or property was deleted since they were drawn (another session, a client),
    // named as they showed: the next run is refused naming them, then they are gone from the grid.
    QStringList lostRows_;
    // The lost rows of the last rebuild: those kept and those the grid still shows.
    QStringList lost_;
    // The ticked rows of the grid whose value left the grid or lost its property, as they are drawn.
    QStringList LostTickedRows() const;
    // The ticked rows the last rebuild could not make conditions of, one line each as the user is told.
    QStringList RefusedRows() const;
    // Ticked values that give a condition, as the last rebuild found them.
    int usable_ = 0;
    bool running_ = false;
    bool filling_ = false;
    bool shownOnce_ = false;
    QHash<TPropValue*, osys::Object*> copySources_;
    std::vector<osys::Object*> lockedDefinitions_;
    QHash<osys::Object*, QTreeWidgetItem*> treeItems_;
    IWizardPropertiesZone* propertiesPanel_ = nullptr;
    osys::Object* panelObject_ = nullptr;
    std::unique_ptr<osys::SystemHandle> watch_;
    QMetaObject::Connection closingHook_;
    bool rowsGone_ = false;
};

// Opens the window modally for an object or one of its property values (owner: the object showing
// the value, used only for the kind ticked at the start). The prototype and its copies are deleted and
// every definition locked is unlocked on every way out, an error included.
void ShowObjectAnalogs(osys::Object* subject, osys::Object* owner, bool editMode,
                       TClientServices::TLocateCallback locateCallback);

// Fills ClientServices().Analogs and AnalogsAccept.
void RegisterObjectAnalogs();
