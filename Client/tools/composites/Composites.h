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
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QSplitter;
class TComposite;
class TCompositePart;
class TcxBoldTreeView;
class TfrmDescriptionEditor;
class TkxSearchBoxBarManager;
class TMaterial;
class TMeasurementUnit;
class TStatusPanelBar;
class TfrmComposites;
namespace osys {
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The page kinds of the grid zone: none while the zone is not active, else by page.
enum TCompositesPageKind : int { cpkNone = 0, cpkSostav = 1, cpkRecept = 2, cpkMemberOf = 3 };

// The three pages over the current material: the shares (composition, recipe) and where it is used.
class TCompositesGridZone : public TCustomZone {
public:
    explicit TCompositesGridZone(TfrmComposites* form) : form_(form) {}
    osys::Object* GetCurrentObject() override;
    bool OwnsControl(QWidget* control) override;
    void Activated() override;
    void SourceChanged(TCustomZone* source) override;
    QWidget* GetControl() override;
    int PageKind();

private:
    TfrmComposites* form_;
};

class TCompositesZonesManager : public TZonesManager {
    Q_OBJECT
public:
    TCompositesZonesManager(TfrmComposites* form);
    // Tree active: properties, description and grid follow it; grid active: properties and description.
    void BuildDependencies() override;
    TToolTreeZone* Tree = nullptr;
    TCompositesGridZone* Grid = nullptr;
    // The description of the source's current object; for a share, of its component material.
    TToolDescriptionZone* Description = nullptr;
    TCustomZone* Properties = nullptr; // none while the properties slot is empty
};

// The composites tool "Композиционные материалы": which materials a composite consists of, with a
// composition and a recipe share for each, and which composites a material belongs to. Editing needs
// the tool's edit mode. One window serves every call (ShowComposites).
class TfrmComposites : public TObjectSpaceForm,
                       public ITrackedForm,
                       public IActionListener,
                       public IClosedOnNotify,
                       public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmComposites(QWidget* parent = nullptr);
    ~TfrmComposites() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void Prepare(osys::Object* start, TClientServices::TLocateCallback locate);

    // Reading never fails: none when there is none or it cannot be read.
    osys::Object* TreeObject() const;
    TMaterial* CurrentMaterial() const { return material_; }
    void SetCurrentMaterial(TMaterial* material);
    // The focused link of the current page and, on the first two pages, its share of the page.
    TComposite* FocusedLink() const;
    TCompositePart* CurrentShare() const;
    int PageIndex() const;
    // The grid of a page (0 composition, 1 recipe, 2 member of).
    QTreeWidget* Page(int index) const { return pages_[index]; }
    bool EditMode() const { return editMode_->Editing(); }
    bool SetCompositesEditMode(bool on) { return editMode_->Set(on); }
    TToolEditMode& EditModeControl() const { return *editMode_; }
    TCompositesZonesManager* Zones() const { return zones_.get(); }
    TMeasurementUnit* LastUnit() const { return lastUnit_; }
    void UpdateActions();
    // The pages read the current material's links again, keeping the focused row.
    void RefreshPages();

    void TrackedFormNotify(quint8 code) override;
    void ActionChanged(QAction* action) override;
    void Notify(int) override {}
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TcxBoldTreeView* Tree = nullptr;
    QTabWidget* GridPages = nullptr;
    QTabWidget* RightPages = nullptr;
    TfrmDescriptionEditor* DescriptionView = nullptr;
    QWidget* PropertiesSite = nullptr;
    QSplitter* RightSplitter = nullptr;
    QWidget* RightPanel = nullptr;
    QLabel* SelectedPath = nullptr;
    QWidget* SelectedStrip = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr, *SearchBar = nullptr;
    TkxSearchBoxBarManager* SearchBox = nullptr;
    // The fast search's button (TTreeExplorer::TSearchMode) in the tree, context 0 and flags 6.
    void Search(int button);
    QAction *ActionInform, *ActionShowInCatalogue, *ActionNewComponent, *ActionEditComponent,
        *ActionDeleteComponent, *ActionComponentInform, *ActionComponentInTree, *ActionOwnerInform,
        *ActionOwnerInTree, *ActionCollapse, *ActionToolBar, *ActionStatusBar, *ActionPropertiesPanel,
        *ActionSelectedStrip, *ActionSearchBar, *ActionAbility, *ActionCopyPath, *ActionAddToFavorites,
        *ActionEditMode, *ActionExit, *ActionHelp;
    static constexpr int kModePanel = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildLayout();
    void BuildCommands();
    QTreeWidget* MakeMemberOfList(QWidget* parent);
    void ApplyViewCommands();
    void TreeChanged();
    void RebuildTree();
    void GridFocusChanged(int page);
    void LocateInTree(osys::Object* object);
    bool LockLink(TComposite* link);
    void NewComponent();
    void EditComponent();
    void DeleteComponent();
    void RowActivated(int page);

    std::unique_ptr<TToolEditMode> editMode_;
    std::unique_ptr<TCompositesZonesManager> zones_;
    QTreeWidget* pages_[3] = {};
    TMaterial* material_ = nullptr;
    TMeasurementUnit* lastUnit_ = nullptr;
    osys::Object* start_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> treeHandle_;
    bool syncing_ = false;
};

// Opens the tool modally (made on first use): bound to the space, the start element opened in the
// tree, the locate callback used by "Показать в справочнике".
void ShowComposites(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                    QWidget* owner = nullptr);
TfrmComposites* ExistingComposites();

// Fills the window-services slot of the tool and the share editor's dispatch row.
void RegisterCompositesTool();
