// The coatings tool "Покрытия": which kind of coating a material or material group has for each value
// of a coating property. The material tree chooses the object, the coating tree (only the kinds the
// object or its groups have while "Показать назначенные покрытия" is on) the kind, the combo the
// property; the grid shows one row per item of the property with the object's own or inherited
// assignment. The window is also the coating picker of the catalogue window and of automation clients.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/ToolEditMode.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QTimer;
class QToolBar;
class QWidget;
class TAbsTreeElement;
class TAPIElements;
class TCoating;
class TCoatingEx;
class TcxBoldGridTableView;
class TfrmDescriptionEditor;
class TPropDef;
class TStatusPanelBar;
class TTmpCoatingEx;
class TTwoTreeFrame;
namespace osys {
class ListHandle;
class Object;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmCoatingMain : public TObjectSpaceForm,
                        public ITrackedForm,
                        public IActionListener,
                        public IClosedOnNotify,
                        public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmCoatingMain(QWidget* parent = nullptr);
    ~TfrmCoatingMain() override;

    // Binds the window: the built-in coating property is made when missing, every coating kind and
    // every assignment read in one fetch each.
    void SetObjectSpace(TObjectSpace* space) override;
    // What the next showing locates first, the kinds an automation client may choose (none: "Выбрать"
    // hidden) and how an element is shown in the catalogue (none: not offered). The result is cleared.
    void Prepare(osys::Object* start, TAPIElements* apiElements, TClientServices::TLocateCallback locate);
    // The assignment of the last "Выбрать" of this showing; none without one.
    TCoatingEx* Result() const;

    // Reading never fails: none when there is none or it cannot be read.
    TAbsTreeElement* Material() const;
    TCoating* CoatingKind() const;
    TPropDef* Property() const;
    TTmpCoatingEx* FocusedRow() const;
    // The rows in grid order.
    std::vector<TTmpCoatingEx*> ShownRows() const;
    // The properties the combo offers, in its order.
    std::vector<TPropDef*> Properties() const;
    void ChooseProperty(TPropDef* propDef);
    // The row whose assignment (own or inherited) is the given one takes the focus.
    bool FocusRowOf(TCoatingEx* assignment);

    bool EditMode() const { return editMode_->Editing(); }
    bool SetCoatingEditMode(bool on) { return editMode_->Set(on); }
    TToolEditMode& EditModeControl() const { return *editMode_; }
    void UpdateActions();
    // Deletes the rows and makes them again for the chosen material, kind and property.
    void RebuildRows();

    // ITrackedForm: code 1 leaves edit mode.
    void TrackedFormNotify(quint8 code) override;
    // IActionListener: the material tree reads its nodes again.
    void ActionChanged(QAction* action) override;
    // IClosedOnNotify: the form manager frees the window.
    void Notify(int) override {}
    // IFormSettingsClient: the five view commands' check marks.
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TTwoTreeFrame* Trees = nullptr;
    QComboBox* PropertyBox = nullptr;
    TcxBoldGridTableView* RowGrid = nullptr;
    QWidget* InfoPanel = nullptr;
    TfrmDescriptionEditor* CoatingDescription = nullptr;
    TfrmDescriptionEditor* ItemDescription = nullptr;
    QLabel* ItemCaption = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr;
    QTimer* RefreshTimer = nullptr;
    QAction *ActionInform, *ActionCollapse, *ActionShowInCatalogue, *ActionShowAssigned, *ActionEditList,
        *ActionSourceInfo, *ActionSelect, *ActionFavorites, *ActionCoatingKinds, *ActionCoatingProps,
        *ActionFilters, *ActionEditMode, *ActionExit, *ActionToolBar, *ActionStatusBar, *ActionPathStrips,
        *ActionInfoPanel, *ActionSearchBar, *ActionHelp;
    static constexpr int kModePanel = 1;
    static constexpr int kInheritedColumn = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildLayout();
    void BuildCommands();
    void ApplyViewCommands();
    void ApplyFilter();
    void MaterialChosen(osys::Object* element);
    void PropertyChosen();
    // The combo of properties; when the database does not answer it keeps what it showed and the next
    // rebuild of the rows reads it again.
    void FillProperties();
    // The property the window starts on: the user's last one, else the operating conditions.
    TPropDef* StartProperty();
    void RefreshGrid();
    void ShowDescriptions();
    void LocateStart();
    void EditList();
    void Select();
    void EditModeChanged();
    void Locate(osys::Object* object);
    void ClearRows();
    // A handle on the window's system holding the object (none without a system).
    std::unique_ptr<osys::ReferenceHandle> Hold(osys::Object* object) const;
    // The property's place in the combo; -1 for none or one not offered.
    int IndexOfProperty(TPropDef* propDef) const;

    std::unique_ptr<TToolEditMode> editMode_;
    TAPIElements* apiElements_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> rowList_;
    // The window is kept between openings, and what it shows may be deleted or taken back (an edit's
    // Cancel frees what the edit made) meanwhile: it holds those objects through handles that drop them,
    // never as bare pointers. The rows themselves are read from the grid's list handle.
    std::unique_ptr<osys::ReferenceHandle> start_;
    std::unique_ptr<osys::ReferenceHandle> result_;
    std::unique_ptr<osys::ReferenceHandle> propDef_;
    std::vector<std::unique_ptr<osys::ReferenceHandle>> properties_;
    bool wasEditing_ = false;
    bool filling_ = false;
    bool propertiesUnread_ = false;
    bool unreadTold_ = false; // the user heard the database did not answer since the last read
};

// Opens the tool modally (made on first use, bound to the space): the start object (an assignment or
// a tree element, may be none) located, "Выбрать" offered when the kinds are given, "Показать в
// справочнике" when the callback is. Answers the assignment of the last "Выбрать", or none.
TCoatingEx* SelectCoatingDialog(TObjectSpace* space, osys::Object* start, TAPIElements* apiElements,
                                TClientServices::TLocateCallback locate, QWidget* owner = nullptr);
// The tool window when it exists (tests).
TfrmCoatingMain* ExistingCoatingMain();
