#pragma once

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/ToolEditMode.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QToolBar;
class TcxBoldGridTableView;
class TCouple;
class TCoupleFilter;
class TfrmCoupleClipboard;
class TPropValue;
class TStatusPanelBar;
struct TPropValueEditorSettings;
class TTwoTreeFrame;
namespace osys {
class ListHandle;
class Object;
class OclVariables;
class SystemHandle;
} // namespace osys

// The material-pairs tool "Свойства пар материалов": property values that belong to a pair of
// materials or material groups. Two trees choose the members; the grid shows the values of their pair
// and, inherited, of the pairs of their parent groups, narrowed to the chosen pair filter's property
// group. A pair lives only while it has values: every path that may have made one deletes it again
// when it is left empty. Editing needs the tool's edit mode. One window serves every call.
class TfrmCoupleMain : public TObjectSpaceForm,
                       public ITrackedForm,
                       public IActionListener,
                       public IClosedOnNotify,
                       public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmCoupleMain(QWidget* parent = nullptr);
    ~TfrmCoupleMain() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void Prepare(osys::Object* start, TClientServices::TLocateCallback locate);

    // Reading never fails: none when there is none or it cannot be read. Reading the current pair
    // makes it the clipboard's paste target.
    TCouple* CurrentCouple();
    TCoupleFilter* ChosenFilter() const;
    TPropValue* FocusedValue() const;
    // The value comes from a parent groups' pair.
    bool IsInherited(TPropValue* value) const;
    std::vector<TPropValue*> ShownValues() const;
    bool EditMode() const { return editMode_->Editing(); }
    bool SetCoupleEditMode(bool on);
    TToolEditMode& EditModeControl() const { return *editMode_; }
    // The pair values computed again for the two selections and the grid read again.
    void RecomputeValues();
    void UpdateActions();
    // The members of the chosen pair in the two trees (the pair search's "Выбрать").
    void SelectMembers(osys::Object* left, osys::Object* right);

    void TrackedFormNotify(quint8 code) override;
    void ActionChanged(QAction* action) override;
    void Notify(int) override {}
    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;

    TTwoTreeFrame* Trees = nullptr;
    TcxBoldGridTableView* PropGrid = nullptr;
    QComboBox* FilterBox = nullptr;
    TStatusPanelBar* StatusBar = nullptr;
    TfrmCoupleClipboard* Clipboard = nullptr;
    QToolBar *MainBar = nullptr, *ToolBar = nullptr;
    QAction *ActionInform, *ActionCollapse, *ActionShowInCatalogue, *ActionAddProp, *ActionEditProp,
        *ActionDeleteProp, *ActionCopyProps, *ActionPasteProps, *ActionShowClipboard, *ActionClearClipboard,
        *ActionExit, *ActionToolBar, *ActionStatusBar, *ActionPathStrips, *ActionSearchBar, *ActionEditMode,
        *ActionShowInherited, *ActionFilters, *ActionCoupleAbility, *ActionFindCouples, *ActionFindPair,
        *ActionHelp;
    static constexpr int kModePanel = 0;
    static constexpr int kInheritedColumn = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildLayout();
    void BuildCommands();
    void ApplyViewCommands();
    void FillFilters(TCoupleFilter* keep);
    void ChooseFilter();
    void FocusMoved(QWidget* now);
    void Locate(osys::Object* object);
    // The current pair, or a new one of the two selections.
    TCouple* TargetCouple();
    // Deletes the pair when it has no values (none or deleted: nothing).
    static void DropIfEmpty(TCouple* couple);
    // The value editor's settings: the after-save method and the chosen filter's group as the limit.
    TPropValueEditorSettings EditorSettings();
    void AddProperty();
    void EditProperty();
    void DeleteProperties();
    void CopyProperties();
    void PasteProperties();
    void ShowClipboard();
    std::vector<TPropValue*> SelectedValues() const;

    std::unique_ptr<TToolEditMode> editMode_;
    osys::Object* start_ = nullptr;
    TClientServices::TLocateCallback locate_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> values_;
    bool propGridFocused_ = false;
};

// Opens the tool modally (made on first use): bound to the space, the start element opened in both
// trees, the locate callback used by "Показать в справочнике".
TfrmCoupleMain* PrepareCoupleMain(TObjectSpace* space, TClientServices::TLocateCallback locate,
                                  QWidget* owner = nullptr);
void ShowCoupleMain(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                    QWidget* owner = nullptr);
TfrmCoupleMain* ExistingCoupleMain();

// Fills the window-services slot of the tool (the tools' registration).
void RegisterCoupleTool();
