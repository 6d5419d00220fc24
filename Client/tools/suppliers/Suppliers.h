#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/ToolEditMode.h"
#include "Client/tools/common/ToolZones.h"
#include "Client/ui/Zones.h"

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TcxBoldTreeView;
class TfrmDescriptionEditor;
class TfrmSuppliers;
class TkxSearchBoxBarManager;
class TStatusPanelBar;
class TSupplier;
namespace osys {
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The product view shown, from the two page controls.
enum TSupplierProductView : int {
    spvMaterialList = 0,
    spvMaterialTree = 1,
    spvInstanceList = 2,
    spvInstanceTree = 3
};

// The base of the window's own zones: the window is reached through the manager.
class TSuppliersZone : public TCustomZone {
protected:
    TfrmSuppliers* Form() const;
};

// The comment of the product link whose product is the source's current object; stored first when it
// was being edited.
class TCommentaryZone : public TSuppliersZone {
public:
    void SourceChanged(TCustomZone* source) override;
    void SetEditMode(bool value) override;
    QWidget* GetControl() override;
};

// The four product views of the current supplier.
class TProductZone : public TSuppliersZone {
public:
    osys::Object* GetCurrentObject() override;
    bool OwnsControl(QWidget* control) override;
    void Activated() override;
    void UpdateView() override;
    void SourceChanged(TCustomZone* source) override;
    QWidget* GetControl() override;
};

class TSuppliersZonesManager : public TZonesManager {
    Q_OBJECT
public:
    explicit TSuppliersZonesManager(TfrmSuppliers* form);
    // Tree active: properties, description and products follow it; products active: properties,
    // description and commentary.
    void BuildDependencies() override;
    TfrmSuppliers* Form() const { return form_; }
    TToolTreeZone* Tree = nullptr;
    TToolDescriptionZone* Description = nullptr;
    TCommentaryZone* Commentary = nullptr;
    TProductZone* Product = nullptr;
    TCustomZone* Properties = nullptr; // none while the properties slot is empty

private:
    TfrmSuppliers* form_;
};

// The suppliers tool "Производители и поставщики": the tree of suppliers and, for the supplier chosen
// there, the vodudorud and sortament instances it supplies, as lists or trees, each with the comment
// of its link. Editing needs the tool's edit mode. One window serves every call (ShowSuppliers).
class TfrmSuppliers : public TObjectSpaceForm,
                      public ITrackedForm,
                      public IActionListener,
                      public IClosedOnNotify,
                      public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmSuppliers(QWidget* parent = nullptr);
    ~TfrmSuppliers() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void Prepare(TClientServices::TLocateCallback locate);

    osys::Object* TreeObject() const;
    TSupplier* CurrentSupplier() const { return supplier_; }
    void SetCurrentSupplier(TSupplier* supplier);
    int ProductView() const;
    // The product view's current object (a sortament-material node stands for its material).
    osys::Object* ProductObject() const;
    // The product views read the current supplier's products again, keeping the current object.
    void RefreshProducts();
    // Shows the object in the product view: the focused row of a list, the selected node of a tree.
    void ShowProduct(osys::Object* object);
    bool EditMode() const { return editMode_->Editing(); }
    bool SetSuppliersEditMode(bool on) { return editMode_->Set(on); }
    TToolEditMode& EditModeControl() const { return *editMode_; }
    TSuppliersZonesManager* Zones() const { return zones_.get(); }
    // Stores the comment being edited; false (the failure shown, the text kept) when it failed.
    bool StoreComment();
    void UpdateActions();

    void TrackedFormNotify(quint8 code) override;
    void ActionChanged(QAction*) override {}
    void Notify(int) override {}
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TcxBoldTreeView* Tree = nullptr;
    QTabWidget* ProductPages = nullptr;
    QTabWidget* MaterialPages = nullptr;
    QTabWidget* InstancePages = nullptr;
    QTreeWidget* MaterialList = nullptr;
    TcxBoldTreeView* MaterialTree = nullptr;
    QTreeWidget* InstanceList = nullptr;
    TcxBoldTreeView* InstanceTree = nullptr;
    TfrmDescriptionEditor* Commentary = nullptr;
    QWidget* CommentaryPanel = nullptr;
    TfrmDescriptionEditor* DescriptionView = nullptr;
    QTabWidget* RightPages = nullptr;
    QWidget* PropertiesSite = nullptr;
    QWidget* RightPanel = nullptr;
    QSplitter* RightSplitter = nullptr;
    QSplitter* ProductSplitter = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    TStatusPanelBar* SelectedBar = nullptr;
    QMenu* SelectedMenu = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr, *SearchBar = nullptr;
    TkxSearchBoxBarManager* SearchBox = nullptr;
    QAction *ActionAddSupplier, *ActionAddSupplierGroup, *ActionUpdateSupplier, *ActionDeleteSupplier,
        *ActionInformSupplier, *ActionInformProductElement, *ActionFindProductElement, *ActionAddMaterial,
        *ActionDeleteMaterial, *ActionAddSortamentEx, *ActionDeleteSortamentEx, *ActionMaterialAsTreeView,
        *ActionSortamentExAsTreeView, *ActionExpand, *ActionCollapse, *ActionExpandProductTreeView,
        *ActionCollapseProductTreeView, *ActionPropDefs, *ActionEditMode, *ActionCopyToClipBoard,
        *ActionShowFastSearch, *ActionViewToolBar, *ActionViewStatusBar, *ActionViewProperties,
        *ActionViewSelected, *ActionViewCommentary, *ActionSelect, *ActionExit;
    static constexpr int kModePanel = 0;
    // The fast search's button (TTreeExplorer::TSearchMode) in the supplier tree.
    void Search(int button);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildLayout();
    void BuildCommands();
    void ApplyViewCommands();
    void TreeChanged();
    void ProductChanged();
    void SetTreeView(bool tree);
    void AddMaterials();
    void AddInstances();
    void DeleteLinks();
    std::vector<osys::Object*> CollectUnlinked() const;
    void CollapseTree(TcxBoldTreeView* tree);
    bool SelectPath(TcxBoldTreeView* tree, const std::vector<osys::Object*>& path);
    void ShowInstanceInTree(osys::Object* instance);
    TcxBoldTreeView* ProductTree() const;
    QTreeWidget* ProductList() const;

    std::unique_ptr<TToolEditMode> editMode_;
    std::unique_ptr<TSuppliersZonesManager> zones_;
    TSupplier* supplier_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> treeHandle_;
    std::unique_ptr<osys::ReferenceHandle> supplierHandle_;
    std::unique_ptr<osys::OclVariables> variables_;
    bool syncing_ = false;
};

// Opens the tool modally (made on first use), bound to the space, with the catalogue window's locate
// callback for "Показать объект в справочнике".
void ShowSuppliers(TObjectSpace* space, TClientServices::TLocateCallback locate, QWidget* owner = nullptr);
TfrmSuppliers* ExistingSuppliers();

// Fills the window-services slot of the tool.
void RegisterSuppliersTool();
