#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/ToolEditMode.h"
#include "Client/tools/common/TwoTreeFrame.h"

#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QSplitter;
class QToolBar;
class TcxBoldGridTableView;
class TPropValue;
class TStatusPanelBar;
namespace osys {
class Object;
class OclVariables;
class SystemHandle;
} // namespace osys

// Shows the object in the catalogue through a tool's locate callback (every view of the object
// allowed); true when the catalogue found it. False without an object or a callback.
bool LocateInCatalogue(const TClientServices::TLocateCallback& locate, osys::Object* object);

// What tells one two-tree tool window from another when it is made.
struct TTwoTreeToolSetup {
    QString objectName; // "frm<Name>"; its main window inside is "mw<Name>"
    QString title;
    int helpContext = 0;
    TToolEditModeSetup editMode;
    TTwoTreeSpec trees;
    // Insert adds a property anywhere in the window; otherwise only in the property grid, where the
    // trees may give the key a command of their own.
    bool addPropertyAnywhere = false;
};

// The frame of the pair tools that keep property values of what two material trees choose: the two
// trees over a place for the tool's own views, the property grid, the status bar with the mode panel,
// the tool's edit mode, and the commands every such tool has with the same keys (information, collapse,
// showing in the catalogue, the pair object, the property commands, the view settings, exit, help).
// The property commands run the tool's own operations; the tool lays out its views and adds its own
// commands after the frame's.
class TTwoTreeToolWindow : public TObjectSpaceForm,
                           public ITrackedForm,
                           public IActionListener,
                           public IClosedOnNotify,
                           public IFormSettingsClient {
    Q_OBJECT
public:
    TTwoTreeToolWindow(QWidget* parent, const TTwoTreeToolSetup& setup);
    ~TTwoTreeToolWindow() override;

    // Binds the trees, the edit mode and the window's object system to the space; the tool drops its
    // handles before and makes them again after (DropHandles, BindHandles).
    void SetObjectSpace(TObjectSpace* space) override;
    // What the next run shows first and how it shows an object in the catalogue.
    void Prepare(osys::Object* start, TClientServices::TLocateCallback locate);
    TClientServices::TLocateCallback LocateCallback() const { return locate_; }
    // The left tree goes to the left element, the right tree to the right one (the pair search's
    // "Выбрать"); the commands follow.
    void SelectMembers(osys::Object* left, osys::Object* right);

    // Reading never fails: none when there is none or it cannot be read.
    TPropValue* FocusedValue() const;
    // The values the property grid lists, in its order.
    std::vector<TPropValue*> ShownValues() const;
    bool EditMode() const { return editMode_->Editing(); }
    TToolEditMode& EditModeControl() const { return *editMode_; }
    virtual void UpdateActions() = 0;

    // ITrackedForm: code 1 leaves edit mode; every code refreshes the commands.
    void TrackedFormNotify(quint8 code) override;
    // IActionListener: both trees read their nodes again, keeping their places.
    void ActionChanged(QAction* action) override;
    // IClosedOnNotify: the form manager frees the window.
    void Notify(int) override {}
    // IFormSettingsClient: the four view commands' check marks.
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TTwoTreeFrame* Trees = nullptr;
    TcxBoldGridTableView* PropGrid = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr;
    // "Вид": the four view commands; the tool adds its own after them.
    QMenu* ViewMenu = nullptr;
    QAction *ActionInform = nullptr, *ActionCollapse = nullptr, *ActionShowInCatalogue = nullptr,
            *ActionFindPair = nullptr, *ActionAddProp = nullptr, *ActionEditProp = nullptr,
            *ActionDeleteProp = nullptr, *ActionCopyProps = nullptr, *ActionPasteProps = nullptr,
            *ActionShowClipboard = nullptr, *ActionClearClipboard = nullptr, *ActionExit = nullptr,
            *ActionToolBar = nullptr, *ActionStatusBar = nullptr, *ActionSearchBar = nullptr,
            *ActionPathStrips = nullptr, *ActionEditMode = nullptr, *ActionHelp = nullptr;
    // The first panel of the status bar names it "Режим"; the mode shows in the next one.
    static constexpr int kModePanel = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    // For the tool's destructor, before it frees its views and handles: the window no longer hears of
    // focus moves or mode changes, and edit mode is left without the tool's reaction.
    void Detach();
    // The tool's handles over the window's object system: dropped before a new space, made after.
    virtual void DropHandles() {}
    virtual void BindHandles() {}
    // The focus moved to a widget of this window (the property grid's flag is already set).
    virtual void FocusMovedTo(QWidget*) {}
    // After every change of edit mode.
    virtual void EditModeChanged() { UpdateActions(); }
    // The tool's property operations, run by the frame's commands.
    virtual void AddProperty() = 0;
    virtual void EditProperty() = 0;
    virtual void DeleteProperties() = 0;
    virtual void CopyToClipboard(TPropValue* value) = 0;
    virtual void PasteProperties() = 0;
    virtual void ShowClipboard() = 0;
    virtual void ClearClipboard() = 0;

    // The frame's commands enabled by what the trees hold and edit mode; the property commands shown
    // only in edit mode. The tool's UpdateActions begins with it.
    void UpdateFrameActions();
    // The start element of the run opened in both trees, once.
    void OpenStartElement();
    // Locates the object in the catalogue; the window closes when that succeeded.
    void Locate(osys::Object* object);
    std::vector<TPropValue*> SelectedValues() const;
    bool PropGridFocused() const { return propGridFocused_; }
    osys::SystemHandle* System() const { return system_.get(); }
    osys::OclVariables* Variables() const { return variables_.get(); }

    QMainWindow* Main = nullptr;
    // Vertical: the trees, then what the tool adds below them.
    QSplitter* Central = nullptr;
    std::unique_ptr<TToolEditMode> editMode_;

private:
    void BuildFrame(const TTwoTreeToolSetup& setup);
    void BuildCommands(const TTwoTreeToolSetup& setup);
    void ApplyViewCommands();
    void FocusMoved(QWidget* now);
    void CopyProperties();

    osys::Object* start_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    bool propGridFocused_ = false;
};
