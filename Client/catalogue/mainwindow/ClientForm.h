#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class TBoldTreeNode;
class TcxBoldButtonLabel;
class TcxBoldGridTableView;
class TcxBoldTreeView;
class TkxPageControlOutLook;
class TStatusPanelBar;
namespace mainwindow {
class TqorZonesManager;
class TTreeViewZone;
} // namespace mainwindow
namespace osys {
class ExpressionHandle;
class ListHandle;
class Object;
class OclVariables;
class ReferenceHandle;
class Subscriber;
class SystemHandle;
namespace ocl {
class Result;
}
} // namespace osys

// The property of a window command that keeps the caption it was made with.
inline constexpr const char* kDesignCaption = "designCaption";

// The catalogue's main window: six tabs of catalogue trees, the panes that follow the selected
// object, menus, bars and two status bars. One per UI session.
class TfrmClient : public TqorClientForm,
                   public ITrackedForm,
                   public IClipboardListener,
                   public IActionListener,
                   public IFontListener,
                   public IFormSettingsClient,
                   public INotifyListener,
                   public IFormCommandTarget {
    Q_OBJECT
public:
    // Status bar panels.
    enum { spMode = 0, spAccess, spCategoryFilter, spClipboardCaption, spClipboardCount, spLink };

    explicit TfrmClient(QWidget* parent = nullptr);
    ~TfrmClient() override;

    QString FormClassName() const override { return QStringLiteral("TfrmClient"); }

    // TApplicationClientForm
    void SetClient(TApplicationClient* session) override;
    void SessionChanged() override;
    QString ExecuteSelect() override;

    // ITrackedForm: 1 switches to read mode.
    void TrackedFormNotify(quint8 code) override;
    void ClipboardChanged() override { UpdateClipboardStatus(); }
    void ActionChanged(QAction* action) override;
    void SetFont(const QFont& font) override;
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    bool IsEditing() const;
    void SetEditMode(bool value);
    void UpdateCommands();
    void UpdateClipboardStatus();
    void UpdateCategoryFilterPanel();
    void UpdateLinkStatus();
    void HideLegacyTab();
    void UpdateToolsMenu();
    // The font pages of the current configuration to the trees and panes; page 7 to the program.
    void ApplyFonts();
    // Repaints the five catalogue trees (the applicability trigger changed).
    void RepaintTrees();
    // The applicability trigger follows the session's current configuration (again after a refresh).
    void BindAbilityTriggered();
    // Fetches what the tab's tree shows of the documents in few passes.
    void PreloadTabLinks();
    // The current-object path, descriptions, substitutes, captions and commands.
    void UpdateStatus();

    // Finders for the window's parts.
    QAction* Action(const QString& name) const { return actions_.value(name); }
    TcxBoldTreeView* Tree(const QString& name) const { return trees_.value(name); }
    TcxBoldTreeView* CurrentTree() const;
    int CurrentKind() const;
    QTabWidget* PageControl() const { return pcTreeView_; }
    // "Показать в" of the editor menu and the tree's context menu (docked panes have submenus of
    // their own, so the window keeps its own by pointer).
    QMenu* ShowAtMenu() const { return showAtMenu_; }
    TStatusPanelBar* StatusBar() const { return statusBar_; }
    TStatusPanelBar* CurrentObjectBar() const { return currentObjectBar_; }
    QMainWindow* MainWindow() const { return mainWindow_; }
    TObjectSpace* Space() const;
    mainwindow::TqorZonesManager* ZonesManager() const { return zonesManager_.get(); }
    mainwindow::TTreeViewZone* TreeZone() const;
    void ShowSheet(QWidget* page);
    // The material of the substitutes box, the variable handle of the documents tree, the leaf of
    // the prototype label.
    osys::ReferenceHandle* MaterialHandle() const { return brhMaterial_.get(); }
    osys::ReferenceHandle* Gost_TUHandle() const { return brhGost_TU_.get(); }
    osys::ReferenceHandle* ClassificationLeafHandle() const { return brhClassificationLeaf_.get(); }
    // The objects whose descriptions the two description boxes show.
    osys::Object* DescribedElement() const { return describedElement_; }
    osys::Object* DescribedSubstitution() const { return describedSubstitution_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void CreateTrees();
    void BindTrees();
    static int RendererPage(const QString& renderer);
    osys::NodeStyle RenderNode(int page, osys::Object* object, osys::Subscriber& subscriber);
    void ApplyViewSwitches();
    void pcTreeViewChange();
    void SelectionChanged();
    void StatusBarClick(int panel);
    void CreateSubstitutions(QWidget* tab);
    void BindHandles();
    void BindPanes();
    void TreeBeforeLoadChildren(TcxBoldTreeView* tree, const TBoldTreeNode& node);
    std::function<osys::ocl::Result(osys::Object*, osys::Subscriber&)>
    DocumentElementFilter(const QString& expression);
    void UpdateSubDescription();
    void UpdateSubsCommands();
    void ShowDescription(QTextEdit* editor, osys::Object* object);
    // A command whose effect is built: the condition decides; any other stays disabled.
    void EnableCommand(const char* name, bool on);
    QAction* AddAction(const QString& name, const QString& caption, const QKeySequence& key = {});
    void FillMenu(QWidget* menu, const QStringList& items);
    void SetCommandPictures();
    void UpdateNewLeafPicture();

    // Widgets named as the form's components.
    QMainWindow* mainWindow_ = nullptr;
    QTabWidget* pcTreeView_ = nullptr;
    TkxPageControlOutLook* pageControlOutLook_ = nullptr;
    QWidget* pnTree_ = nullptr;
    QWidget* pnRight_ = nullptr;
    QSplitter* splitterRight_ = nullptr;
    QSplitter* spProperties_ = nullptr;
    QTabWidget* pcProperties_ = nullptr;
    QWidget* pnProtoType_ = nullptr;
    TcxBoldButtonLabel* edProtoType_ = nullptr;
    QTabWidget* pcDock_ = nullptr;
    QSplitter* spPartners_ = nullptr;
    QSplitter* spTyposizes_ = nullptr;
    QWidget* pnTyposizes_ = nullptr;
    QWidget* pnSortamentEx_ = nullptr;
    QWidget* pnPartners_ = nullptr;
    QWidget* pnSelected_ = nullptr;
    TStatusPanelBar* currentObjectBar_ = nullptr;
    TStatusPanelBar* statusBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QToolBar* barSearch_ = nullptr;
    QToolBar* barLegacy_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* showAtMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* popupTree_ = nullptr;
    QHash<QString, QAction*> actions_;
    QHash<QString, TcxBoldTreeView*> trees_;
    QString legacyCaption_;

    // Bindings over the session's object space.
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::ReferenceHandle> brhGost_TU_;
    std::unique_ptr<osys::OclVariables> variables_;

    std::unique_ptr<mainwindow::TqorZonesManager> zonesManager_;

    // Substitutions of the current material, the description boxes and the prototype label.
    std::unique_ptr<osys::ReferenceHandle> brhMaterial_;
    std::unique_ptr<osys::ListHandle> blhSubs_;
    std::unique_ptr<osys::ReferenceHandle> brhClassificationLeaf_;
    std::unique_ptr<osys::ReferenceHandle> brhConfig_;
    std::unique_ptr<osys::ExpressionHandle> bpsAbilityTriggered_;
    QGroupBox* gbSubstitutions_ = nullptr;
    QSplitter* spSubstitutions_ = nullptr;
    TcxBoldGridTableView* tvSubs_ = nullptr;
    QTextEdit* subDescription_ = nullptr;
    QTextEdit* additionalDescription_ = nullptr;
    QMenu* popupMenuSubs_ = nullptr;
    // Compared only, never read through.
    osys::Object* describedElement_ = nullptr;
    osys::Object* describedSubstitution_ = nullptr;
    // The documents tree: the technical-conditions document each list of pairs was first loaded for
    // (by the list's subscriber), kept in variables of its own so that a later expanding elsewhere
    // does not change it.
    int loadingChildren_ = 0;
    QHash<const void*, std::shared_ptr<osys::OclVariables>> tuOfList_;

    // The favourites window (made at creation when its subsystem is there; freed with this window).
    QPointer<QWidget> favorites_;

    // Selection loop state.
    bool closed_ = false;
    bool selected_ = false;
    bool chosen_ = false;
    QString chosenLocation_;
    bool savedEditMode_ = false;

    // ---- Commands, locating, refresh, the selection loop and the quick search ----
public:
    // Locates a location text in the trees (the tree zone's LocateText); flags 1 explain a failure,
    // 2 retry with the object's default location.
    bool LocateInCatalogue(const QString& text, int flags);
    // A favourite's location text: kind 18 opens the coatings window on its target; any other kind
    // shows its tab and selects the location at once.
    bool LocateFavourite(const QString& text);
    // LocateInCatalogue for other windows: answers false once this window is gone.
    TClientServices::TLocateCallback LocateCallback();
    // The selection loop of an automation client (the caller set StateFlags: bit 0 selection for a
    // client, bit 1 a select command offered). The text locates at start and is the chosen location
    // text after a true answer.
    bool SelectLocation(QString& text) override;
    // Stores the text as the chosen location and ends a running selection loop.
    bool TakeCommand(const QString& text);
    bool ExecuteCommand(const QString& command) override { return TakeCommand(command); }
    // The panes are not managed forms: the window tells those that listen, before its refresh unbinds
    // them and after it has bound them again.
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;
    void BeforeRefresh();
    void AfterRefresh();
    // The favourites window of this catalogue window; none without the favourites subsystem.
    QWidget* FavoritesWindow() const { return favorites_; }
    void RefreshSystem();
    // After an applicability broadcast: the current position selected again at once.
    void RestoreTreePosition();
    // Off: no list part of the tree is evaluated and no row keeps an object; on: evaluated again.
    void SetTreeListsEnabled(TcxBoldTreeView* tree, bool enabled);
    // The kinds an automation client may choose (the session's table; the program's default until
    // sessions have their own).
    TAPIElements* ApiElements() const;
    void SetApiElements(TAPIElements* elements) { apiElements_ = elements; }
    TClientServices::ICutPaste* CutPaste() const { return cutPaste_.get(); }
    // Enabling of the commands that open windows of other subsystems (their slots filled).
    void UpdateSlotCommands();
    // Captions of the edit, delete and information commands by the element's class (first row wins).
    void ApplyCommandCaptions(osys::Object* element);
    // The command has an effect here: built into the window, or its subsystem's slot is filled.
    bool CommandWorks(const char* name) const;
    void RefreshStatus() { UpdateStatus(); }
    // The quick search in a direction (0 first, 1 previous, 2 next, 3 last); its start element.
    bool QuickSearch(int mode);
    osys::Object* QuickSearchStart();
    // A located bookmark: without a node the user is told why; extra objects go to their panes.
    void BookMarkLocated(TcxBoldTreeView* tree, const TBoldTreeNode& node, const osys::TreeBookMark& mark);

private:
    void ConnectCommands();
    TClientServices::TWindowArgs WindowArgs(osys::Object* start = nullptr, bool withApi = false);
    // Runs a command's effect; an error is traced and never reaches the event loop.
    void RunCommand(const char* name, const std::function<void()>& effect);
    // Before a command that reads or writes the catalogue: the database answers, or answers again after
    // a restart of its server; while it is away the user is told and the command does not run.
    bool DatabaseAnswers();
    void OpenWindow(const char* action, const TClientServices::TWindowSlot TClientServices::*slot,
                    bool withStart, bool withApi);
    void RunSetup();
    void RunDataDoctor();
    void RunPropDefManager();
    void RunCodification2();
    void RunSelectSortamentEx();
    // The focused sortament instance (after its typo-size row) when its zone is active, else the
    // focused typo-size row when that zone is: the bookmark's extra objects.
    void AddPaneObjects(osys::TreeBookMark& mark);
    void AfterSetupSteps();

    std::unique_ptr<TClientServices::ICutPaste> cutPaste_;
    TAPIElements* apiElements_ = nullptr;
    osys::TreeBookMark refreshBookMark_;
    QString refreshTree_;
    bool refreshing_ = false;
    QPointer<QEventLoop> selectLoop_;
    QAction* searchButtons_[4] = {};
};

// Enters the catalogue window as the session window class (the program's start-up calls it).
void RegisterCatalogueWindow();
