#pragma once
// The properties panel: the own and inherited property values of one catalogue object, where the user
// adds, changes, deletes, copies and pastes values, filters them by groups, orders them and asks where
// an inherited value comes from. The catalogue window docks its zone into the "Свойства" tab; the
// wizards and the tool windows dock a standalone zone (RegisterPropertiesPanel fills both slots).

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/ui/Zones.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/WizardSlots.h"

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class TObjectSpace;
class TPropValue;
class TPropHavingObject;
class TUserConfig;
class TPropDefFilter;
namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
class PlaceableSubscriber;
namespace ocl {
class Evaluator;
}
} // namespace osys

class TfrmProperties;

// Bits of TfrmProperties::ViewOptions.
enum : int {
    pvoButtons = 1,      // the buttons panel on the right ("button" actions instead of "menu" ones)
    pvoToolBar = 2,      // the tool bar
    pvoFilterCombo = 4,  // the filter combo on the tool bar
    pvoFilterAction = 8, // "Изменить фильтр..."
    pvoClipboard = 16,   // copy, paste and the clipboard
    pvoOrdering = 32,    // "Порядок сортировки"
    pvoAnalogs = 64,     // "Поиск аналога..."
};

// Kinds told through OnValuesChanged.
enum : int { pvcAdded = 2, pvcChanged = 4, pvcDeleting = 8 };

// The pane zone: follows the current object of its source zone.
class TPropertiesZone : public TCustomZone {
public:
    ~TPropertiesZone() override;
    TfrmProperties* Form() const { return form_; }

    void SourceChanged(TCustomZone* source) override;
    bool OwnsControl(QWidget* control) override;
    void Deactivated() override;
    void Initialize() override;
    void Finalize() override;
    QWidget* GetControl() override;
    void SetEditMode(bool value) override;
    void UpdateView() override;

    // The object a source's current object stands for in this panel; `keep` is set when the panel
    // should stay as it is (a kind the panel does not follow).
    static osys::Object* ObjectForSource(TCustomZone* source, bool& keep);

private:
    friend class TfrmProperties;
    friend class TZonesManager;
    TPropertiesZone() = default;
    TfrmProperties* form_ = nullptr;
};

// The grid's cell painting: the inherited mark, the colour swatch with the description mark, the
// unit drop-down. Errors while painting are swallowed (a cell then shows its text).
class TPropertiesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPropertiesDelegate(TfrmProperties* form);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TfrmProperties* form_;
};

class TfrmProperties : public TqorActiveZoneForm,
                       public INotifyListener,
                       public INoFormPlacement,
                       public IPropertiesPane,
                       public IWizardPropertiesZone {
    Q_OBJECT
public:
    explicit TfrmProperties(TCustomZone* zone);
    ~TfrmProperties() override;

    // ---- Columns of the grid, in order ----
    enum { colSelfObj, colInherited, colPropHavingObject, colPropDef, colFormat, colMUnit, colContext };

    // ---- Fields its users set ----
    int ViewOptions = pvoToolBar | pvoFilterCombo;
    // Told after values were added (2: the new value or the pasted ones), changed (4) and before they
    // are deleted (8).
    std::function<void(int kind, const std::vector<osys::Object*>& values)> OnValuesChanged;
    std::function<void(QObject* sender)> OnActionsUpdated;
    // Handed to the analog search to show a found object.
    TLocateInCatalogue OnLocateObject;
    // Domains of clipboard values that make paste possible (0 common ... 4 supplier properties).
    QSet<int> PasteDomains{0};
    // The configuration's coViewInherited when the form was bound to the object space; written back
    // when the form goes.
    bool SavedViewInherited = false;

    // ---- Operations ----
    void SetObjectSpace(TObjectSpace* space) override;
    TObjectSpace* ObjectSpace() const { return space_; }
    void SetPropHavingObject(osys::Object* object) override;
    osys::Object* PropHavingObject() const;
    void SetViewOptions(int options) override;
    void SetAnalogSearch(bool offered) override;
    void SetShowInherited(bool on) override;
    TPropValue* GetFocusedPropValue();
    quint64 GetValuesHash() override;
    void SetGridFont(const QFont& font) override;
    // Hides or shows the "Объект" column (the composites and suppliers tool lists values of several
    // holders).
    void SetHolderColumnVisible(bool visible) override;
    void SetPasteDomains(const QSet<int>& domains) override { PasteDomains = domains; }
    osys::Object* FocusedPropValue() override;
    QAction* InheritedInfoAction() override { return ActionInheritedInfo; }
    void UpdateActions();
    // The filter whose groups the grid shows (none before the first binding).
    TPropDefFilter* CurrentFilter() const;
    // The value is inherited by the shown object (a document proxy owns its document's values).
    bool IsInherited(TPropValue* value) const;
    // The definitions whose values this page must not change (a wizard's other page sets them).
    void SetNotEditablePropDefs(const std::vector<osys::Object*>& propDefs) override;

    // IPropertiesPane
    void SetClientForm(TApplicationClientForm* form) override { clientForm_ = form; }
    void SetLocateInCatalogue(TLocateInCatalogue locate) override { OnLocateObject = std::move(locate); }
    // IWizardPropertiesZone
    QWidget* Widget() override { return this; }
    void SetEditable(bool editable) override;

    // INotifyListener
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;

    // A standalone zone made into the panel (the wizards and tool windows); the form owns its manager.
    static TfrmProperties* CreateStandalonePanel(QWidget* panel);

    // ---- Controls ----
    QToolBar* ToolBar = nullptr;
    QComboBox* cbFilters = nullptr;
    TcxBoldGridTableView* tv = nullptr;
    QWidget* pnButtons = nullptr;
    QPushButton *btnInsert = nullptr, *btnUpdate = nullptr, *btnDelete = nullptr, *btnInform = nullptr;
    QMenu* ppm = nullptr;

    QAction *ActionViewInherited = nullptr, *ActionInheritedInfo = nullptr, *ActionInsert = nullptr,
            *ActionUpdate = nullptr, *ActionDelete = nullptr, *ActionCopy = nullptr, *ActionPaste = nullptr,
            *ActionClipBoard = nullptr, *ActionInform = nullptr, *ActionChangeFilter = nullptr,
            *ActionOrdering = nullptr, *ActionShowDescriptionInHint = nullptr, *ActionAnalogs = nullptr,
            *ActionInsert2 = nullptr, *ActionUpdate2 = nullptr, *ActionDelete2 = nullptr,
            *ActionInform2 = nullptr;

    // ---- Commands (the actions run them) ----
    void InsertExecute();
    void UpdateExecute();
    void DeleteExecute();
    void CopyExecute();
    void PasteExecute();
    void InformExecute();
    void InheritedInfoExecute();
    void ChangeFilterExecute();
    void OrderingExecute();
    void AnalogsExecute();
    void ClipBoardExecute();
    void ViewInheritedExecute();
    void DoubleClicked();

    // The undo block of one change: opened (with a journal level and the object's listener) only when
    // the undo manager is outside a block. Its end saves: a refused save is told, naming what (as
    // PropValuesText says it), and answers false.
    void BeginChange();
    bool EndChange(const QString& what = {});
    // The change taken back without a save (a step of it failed): its block cancelled, its journal level
    // dropped.
    void DropChange();
    bool ChangeOpen() const { return ownBlock_; }

    // The description shown in the balloon for the cell at the point of the grid's viewport; empty
    // when the point is not over the corner of a "Значение" cell whose value has a description.
    QString DescriptionAt(const QPoint& viewportPos);
    void RefreshGrid();
    int EditMode() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Sizes the name column to the names shown.
    void FitNameColumn();

private:
    friend class TPropertiesZone;
    void BuildControls();
    void BindFilters();
    void SelectFilter(int index);
    void FilterChosen(int index);
    bool LockShown();
    bool ZoneActive() const;
    bool ZoneEditMode() const;
    void Subscribe(osys::Object* object);
    void ObjectDeleted(osys::Object* object);
    void UnitChosen(osys::Object* value, osys::Object* unit);
    bool RightOnShown(int accessKind) const;
    bool PassesPasteDomains(osys::Object* value) const;
    void WriteViewInherited(bool on);
    void DropSpace();
    void RunValueDialog(TPropValueDialogMode mode, TPropValue* value, int kind);
    void ShowHint(const QPoint& viewportPos);
    // Binds again after the object system was read anew, and shows the object found by its id.
    void Reopened();
    // The zone is being freed by its manager.
    void zoneGone();

    TObjectSpace* space_ = nullptr;
    TApplicationClientForm* clientForm_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> brhPropHavingObject_;
    std::unique_ptr<osys::ReferenceHandle> brhCurrentFilter_;
    std::unique_ptr<osys::ReferenceHandle> brhUserConfig_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> blhProperties_;
    std::unique_ptr<osys::ListHandle> blhFilters_;
    QMetaObject::Connection deletedHook_, spaceHook_, reopenHook_;
    QAction* filterComboItem_ = nullptr;
    bool zoneAlive_ = true;
    qint32 reopenId_ = 0;
    bool hintShown_ = false;
    osys::Object* shown_ = nullptr;
    bool ownBlock_ = false;
    bool journalLevel_ = false;
    bool inNotify_ = false;
    bool savedKnown_ = false;
    int rememberedFilter_ = -1;
    QSet<osys::Object*> notEditable_;
    QPoint lastHintPos_{-1, -1};
    std::unique_ptr<TZonesManager> standaloneManager_;
    bool inDestructor_ = false;
};

// Fills ClientServices().PropertiesZone (the catalogue window's pane), WizardSlots().PropertiesZone
// (the standalone zone the wizards and tools dock) and ClientServices().ShowInheritedPropValueInfo.
void RegisterPropertiesPanel();
