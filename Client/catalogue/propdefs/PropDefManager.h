#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class TAbsTreeElementCutPasteManager;
class TfrmDescriptionEditor;
class TfrmDomainPropDefs;
class TkxSearchBoxBarManager;
class TPropDef;
class TPropDefDomain;
class TPropDefGroup;
struct TNewObjectParams;
namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// Told 0 when the user selects (handled starts true; the window closes only when it is set false),
// 1 when the window closes, 2 when the current tree element changes.
using TPropDefNotify = std::function<void(int kind, osys::Object* object, bool& handled)>;

// What a property-definition manager shows and lets the user do.
struct TPropDefManagerSettings {
    bool EditMode = false;   // definitions and groups may be changed, deleted and cut
    bool SelectMode = false; // the window picks a definition
    bool CanCreate = true;   // new groups and definitions even without EditMode
    bool OwnUndoBlock = true;
    // Bits of the domain ids shown (0 common, 1 sortament, 2 designation, 3 coating, 4 supplier);
    // bits above 7 are ignored.
    int Domains = 1;
    TPropDefNotify OnNotify;
    // When given, OnNotify is called only while this object lives (the caller's window, say).
    QPointer<QObject> NotifyTarget;
    bool HasNotifyTarget = false;
    TPropDefGroup* RootGroup = nullptr;   // the common tab shows only this group
    osys::Object* LocateObject = nullptr; // located at show; in select mode also the answer
    QIcon Icon;
    int HelpKind = 0; // 0 -> 27, 1 -> 824, 2 -> 925 (select mode: 803)
    bool ShowMainFormOnClose = false;
    bool SearchInMainBar = true;
    QString PropDefCondition; // on the definitions of the coating tab
    bool UndoNested = true;
};

void InitPropDefManagerSettings(TPropDefManagerSettings& settings);

// The catalogue of property definitions: one tab per property domain, each the tree of its groups and
// definitions. The catalogue window's single non-modal manager, a modal picker, or a frame docked into
// another window.
class TfrmPropDefManager : public TObjectSpaceForm,
                           public ITrackedForm,
                           public INotifyListener,
                           public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmPropDefManager(QWidget* parent = nullptr);
    ~TfrmPropDefManager() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void ApplySettings(const TPropDefManagerSettings& settings);
    const TPropDefManagerSettings& Settings() const { return settings_; }
    void SetEditMode(bool editMode);
    void UpdateActions();

    // For a definition or group: its domain's tab becomes active and the element is located there.
    void LocatePropDef(osys::Object* element);
    // The current element of the active tab, or none.
    osys::Object* CurrentElement() const;
    TfrmDomainPropDefs* ActiveFrame() const;
    // The frame of a domain id (0..4), or none.
    TfrmDomainPropDefs* FrameOf(int domainId) const;
    // The answer of a picker: the selected definition.
    TPropDef* Answer() const { return answer_; }
    bool Accepted() const { return accepted_; }
    void ClearAccepted() { accepted_ = false; }
    // Opens the own undo block when the settings ask for it (showing does so).
    void BeginOwnBlock();
    // Hides the button panel (docked use).
    void SetButtonsVisible(bool visible);

    // ITrackedForm: kind 1 turns edit mode off; the actions are updated for every kind.
    void TrackedFormNotify(quint8 code) override;
    // INotifyListener: the catalogue is read anew under a window that stays (open beside the catalogue
    // window, or docked). Before: the visit's changes are saved (refused: undone, and told once the
    // catalogue is read anew) and the trees let go of the catalogue that goes; after: a shown window
    // draws the catalogue read anew at once, on the tab and the element it showed, found again by their
    // identities, editable only when the catalogue read anew can be written.
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;
    // IFormSettingsClient: the three view switches, while the "Вид" sub-menu shows.
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    QTabWidget* pc = nullptr;
    QSplitter* Splitter = nullptr;
    TfrmDescriptionEditor* DescriptionEditor = nullptr;
    QToolBar* barMain = nullptr;
    QToolBar* barSearch = nullptr;
    QWidget* pnButtons = nullptr;
    QPushButton *btnOK = nullptr, *btnHelp = nullptr, *btnExit = nullptr;
    TkxSearchBoxBarManager* SearchBox = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QAction *ActionSelect, *ActionViewToolBar, *ActionViewDescription, *ActionViewFind, *ActionCollapse,
        *ActionObjectsInfo, *ActionInform, *ActionNewPropDefGroup, *ActionNewPropDef, *ActionUpdate,
        *ActionDelete, *ActionCategoriesManager, *ActionCopy, *ActionCut, *ActionPaste, *ActionClipBoardInfo;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    void Bind();
    // Drops the trees and every handle on the space's evaluator.
    void Unbind();
    void TreeChanged();
    void TabChanged();
    void DoubleClick();
    void Select();
    void Ok();
    // Runs the command under "service.properties" (mode 4); false when the lock was refused.
    bool WithPropertiesLock(const std::function<void()>& run);
    TNewObjectParams NewObjectParams(const char* className) const;
    void NewGroup();
    void NewPropDef();
    void Change();
    void Inform();
    void Delete();
    void ObjectsInfo();
    void Copy();
    void Cut();
    void Paste();
    void Categories();
    void Collapse();
    void Search(int button);
    void MoveSearchBox(const QString& barName);
    void UpdateDescription();
    bool NotifyCaller(int kind, osys::Object* object);
    int ActiveDomainId() const;
    TPropDefDomain* ActiveDomain() const;
    bool ClipBoardHasPropDefsOf(TPropDefDomain* domain) const;

    TPropDefManagerSettings settings_;
    std::vector<TfrmDomainPropDefs*> frames_; // by domain id
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<TAbsTreeElementCutPasteManager> cutPaste_;
    TPropDef* answer_ = nullptr;
    bool accepted_ = false;
    bool blockOpen_ = false;
    bool closing_ = false;
    QMetaObject::Connection closingHook_;
    // What the window showed before the catalogue was read anew: the tab, the current element's and
    // the settings' objects by their identities (0: none).
    int reloadTab_ = -1;
    qint64 reloadCurrent_ = 0, reloadLocate_ = 0, reloadRoot_ = 0;
    // The visit's save refused as the catalogue was read anew: told after the reading.
    std::exception_ptr reloadFailure_;
};

// The single non-modal manager (made on first use, owner: the application), bound to the space, with the
// settings applied, shown; answers it.
TfrmPropDefManager* ShowPropDefManager(TObjectSpace* space, const TPropDefManagerSettings& settings);
// The non-modal manager when it exists (cleared when it is destroyed).
TfrmPropDefManager* ExistingPropDefManager();
// A new manager: with a dock site the button panel is hidden and the form fills the site and shows;
// without one it runs modally and is answered after it closed (the caller frees it).
TfrmPropDefManager* CreatePropDefManager(TObjectSpace* space, const TPropDefManagerSettings& settings,
                                         QWidget* dockSite);
// A modal picker (select mode forced on): the chosen definition, or none.
TPropDef* SelectPropDef(TObjectSpace* space, const TPropDefManagerSettings& settings);

// Fills the window-services slots of the property-definition catalogue.
void RegisterPropDefManager();
