#pragma once

#include "Client/tools/common/TwoTreeToolWindow.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TfrmClipBoardGlue;
class TGluing;
namespace osys {
class ListHandle;
class Object;
class ReferenceHandle;
} // namespace osys

// The gluing tool "Склеиваемые материалы": which glue suits which two materials or material groups.
// Two material trees choose the members, the grid lists their gluings (the object space's gluing filter
// narrowed to the two elements and their parent groups), the property grid shows the current gluing's
// property values. Editing needs the tool's edit mode. One window serves every call (ShowMainGlue).
class TfrmMainGlue : public TTwoTreeToolWindow {
    Q_OBJECT
public:
    explicit TfrmMainGlue(QWidget* parent = nullptr);
    ~TfrmMainGlue() override;

    // Reading never fails: none when there is none or it cannot be read.
    TGluing* CurrentGluing() const;
    // The glue of the current gluing exists and the user's categories permit it.
    bool GluePermitted() const;
    bool SetGluingEditMode(bool on) { return editMode_->Set(on); }
    // The gluings the grid lists, in its order.
    std::vector<TGluing*> ListedGluings() const;
    void UpdateActions() override;
    // The gluing list read again, the current gluing kept when it is still listed.
    void RefreshGluings();
    // The duplicate rule on a gluing just added or edited.
    void CheckGluingDuplicate(TGluing* gluing);

    TcxBoldGridTableView* GluingGrid = nullptr;
    TfrmClipBoardGlue* Clipboard = nullptr;
    QToolBar* PropBar = nullptr;
    QAction *ActionAddGluing = nullptr, *ActionDeleteGluing = nullptr, *ActionGlueInform = nullptr,
            *ActionGlueShowInCatalogue = nullptr, *ActionAbilityOnly = nullptr,
            *ActionShowInherited = nullptr, *ActionShowDenied = nullptr, *ActionMembers = nullptr,
            *ActionFindGluings = nullptr, *ActionFindGluingsGlue = nullptr, *ActionGluingAbility = nullptr;
    static constexpr int kDeniedColumn = 2;

protected:
    void showEvent(QShowEvent* event) override;
    void DropHandles() override;
    void BindHandles() override;
    void FocusMovedTo(QWidget* now) override;
    void EditModeChanged() override;
    void AddProperty() override;
    void EditProperty() override;
    void DeleteProperties() override;
    void CopyToClipboard(TPropValue* value) override;
    void PasteProperties() override;
    void ShowClipboard() override;
    void ClearClipboard() override;

private:
    void BuildCommands();
    void BuildLayout();
    void ApplyFilter(const std::function<void()>& set);
    void RebindProperties();
    void SortByDenial();
    void AddGluing();
    void DeleteGluing();
    void ShowMembers();

    std::unique_ptr<osys::ListHandle> gluings_;
    std::unique_ptr<osys::ReferenceHandle> current_;
    std::unique_ptr<osys::ListHandle> values_;
    osys::ObjectList listed_;
    bool gluingGridFocused_ = false;
    bool deniedAscending_ = false;
    bool deletedPending_ = false;
    bool refreshing_ = false;
    bool unreadTold_ = false; // the user heard the database did not answer since the last read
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
