#pragma once

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/ToolEditMode.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolBar;
class QTreeWidget;
class TcxBoldGridTableView;
class TfrmClipBoardGlue;
class TGluing;
class TPropValue;
class TStatusPanelBar;
class TTwoTreeFrame;
namespace osys {
class ListHandle;
class Object;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The gluing tool "Склеиваемые материалы": which glue suits which two materials or material groups.
// Two material trees choose the members, the grid lists their gluings (the object space's gluing filter
// narrowed to the two elements and their parent groups), the property grid shows the current gluing's
// property values. Editing needs the tool's edit mode. One window serves every call (ShowMainGlue).
class TfrmMainGlue : public TObjectSpaceForm,
                     public ITrackedForm,
                     public IActionListener,
                     public IClosedOnNotify,
                     public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmMainGlue(QWidget* parent = nullptr);
    ~TfrmMainGlue() override;

    void SetObjectSpace(TObjectSpace* space) override;
    // What the next run shows first and how it shows an object in the catalogue.
    void Prepare(osys::Object* start, TClientServices::TLocateCallback locate);
    TClientServices::TLocateCallback LocateCallback() const { return locate_; }
    // The left tree goes to the left element, the right tree to the right one (the pair search's
    // "Выбрать"); the commands follow.
    void SelectMembers(osys::Object* left, osys::Object* right);

    // Reading never fails: none when there is none or it cannot be read.
    TGluing* CurrentGluing() const;
    TPropValue* FocusedValue() const;
    // The glue of the current gluing exists and the user's categories permit it.
    bool GluePermitted() const;
    bool EditMode() const { return editMode_->Editing(); }
    bool SetGluingEditMode(bool on) { return editMode_->Set(on); }
    TToolEditMode& EditModeControl() const { return *editMode_; }
    // The gluings the grid lists, in its order.
    std::vector<TGluing*> ListedGluings() const;
    std::vector<TPropValue*> ShownValues() const;
    void UpdateActions();
    // The gluing list read again, the current gluing kept when it is still listed.
    void RefreshGluings();
    // The duplicate rule on a gluing just added or edited.
    void CheckGluingDuplicate(TGluing* gluing);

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
    TcxBoldGridTableView* GluingGrid = nullptr;
    TcxBoldGridTableView* PropGrid = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    TfrmClipBoardGlue* Clipboard = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr, *PropBar = nullptr;
    QAction *ActionInform, *ActionCollapse, *ActionShowInCatalogue, *ActionAddGluing, *ActionDeleteGluing,
        *ActionGlueInform, *ActionGlueShowInCatalogue, *ActionAbilityOnly, *ActionShowInherited,
        *ActionShowDenied, *ActionMembers, *ActionAddProp, *ActionEditProp, *ActionDeleteProp,
        *ActionCopyProps, *ActionPasteProps, *ActionShowClipboard, *ActionClearClipboard, *ActionExit,
        *ActionToolBar, *ActionStatusBar, *ActionSearchBar, *ActionPathStrips, *ActionEditMode,
        *ActionFindGluings, *ActionFindGluingsGlue, *ActionFindPair, *ActionGluingAbility, *ActionHelp;
    static constexpr int kModePanel = 1;
    static constexpr int kDeniedColumn = 2;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildCommands();
    void BuildLayout();
    void BindGrids();
    void ApplyViewCommands();
    void ApplyFilter(const std::function<void()>& set);
    void RebindProperties();
    void SortByDenial();
    void FocusMoved(QWidget* now);
    void Locate(osys::Object* object);
    void AddGluing();
    void DeleteGluing();
    void ShowMembers();
    void AddProperty();
    void EditProperty();
    void DeleteProperty();
    void CopyProperties();
    void PasteProperties();
    std::vector<TPropValue*> SelectedValues() const;

    std::unique_ptr<TToolEditMode> editMode_;
    osys::Object* start_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> gluings_;
    std::unique_ptr<osys::ReferenceHandle> current_;
    std::unique_ptr<osys::ListHandle> values_;
    osys::ObjectList listed_;
    bool gluingGridFocused_ = false;
    bool propGridFocused_ = false;
    bool deniedAscending_ = false;
    bool deletedPending_ = false;
    bool refreshing_ = false;
};

// Opens the gluing tool modally (made on first use): bound to the space, the start element opened in
// both trees, the locate callback used by "Показать в справочнике".
void ShowMainGlue(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                  QWidget* owner = nullptr);
// The tool window when it exists (tests).
TfrmMainGlue* ExistingMainGlue();

// The information dialog "Информация об источнике назначения" of one gluing: its members, its glue
// and its area, editable when asked. True when the user left it with "O&K"; any other way out puts
// the area back.
class TfrmGlueMembers : public TManagedForm {
    Q_OBJECT
public:
    TfrmGlueMembers(QWidget* parent, TGluing* gluing, bool editable, TClientServices::TLocateCallback locate);

    QTreeWidget* Members = nullptr;
    QLineEdit* edGlue = nullptr;
    QRadioButton *rbApplied = nullptr, *rbDenied = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
    QAction *ActionInform, *ActionShowInCatalogue;
    // Set when locating the member succeeded: the caller closes its window too.
    bool Located = false;

protected:
    void done(int result) override;

private:
    osys::Object* FocusedMember() const;
    void UpdateActions();
    TGluing* gluing_;
    bool remembered_ = true;
    bool editable_;
    TClientServices::TLocateCallback locate_;
};
// Opens the dialog modally; locate: the gluing window's callback (none: locating not allowed).
bool ShowGluingMembers(TGluing* gluing, bool editable, bool locateAllowed, QWidget* owner = nullptr,
                       TClientServices::TLocateCallback locate = {}, bool* located = nullptr);

// Fills the window-services slot of the tool (the tools' registration).
void RegisterGlueTool();
