#pragma once

#include "Client/tools/common/TwoTreeToolWindow.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class TCouple;
class TCoupleFilter;
class TfrmCoupleClipboard;
class TPropValue;
struct TPropValueEditorSettings;
namespace osys {
class ListHandle;
class Object;
} // namespace osys

// The material-pairs tool "Свойства пар материалов": property values that belong to a pair of
// materials or material groups. Two trees choose the members; the grid shows the values of their pair
// and, inherited, of the pairs of their parent groups, narrowed to the chosen pair filter's property
// group. A pair lives only while it has values: every path that may have made one deletes it again
// when it is left empty. Editing needs the tool's edit mode. One window serves every call.
class TfrmCoupleMain : public TTwoTreeToolWindow {
    Q_OBJECT
public:
    explicit TfrmCoupleMain(QWidget* parent = nullptr);
    ~TfrmCoupleMain() override;

    // Reading never fails: none when there is none or it cannot be read. Reading the current pair
    // makes it the clipboard's paste target.
    TCouple* CurrentCouple();
    TCoupleFilter* ChosenFilter() const;
    // The value comes from a parent groups' pair.
    bool IsInherited(TPropValue* value) const;
    bool SetCoupleEditMode(bool on) { return editMode_->Set(on); }
    // The pair values computed again for the two selections and the grid read again.
    void RecomputeValues();
    void UpdateActions() override;

    QComboBox* FilterBox = nullptr;
    TfrmCoupleClipboard* Clipboard = nullptr;
    QAction *ActionShowInherited = nullptr, *ActionFilters = nullptr, *ActionCoupleAbility = nullptr,
            *ActionFindCouples = nullptr;
    static constexpr int kInheritedColumn = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void DropHandles() override;
    void BindHandles() override;
    // Leaving edit mode deletes every pair of the catalogue left without values.
    void EditModeChanged() override;
    void AddProperty() override;
    void EditProperty() override;
    void DeleteProperties() override;
    void CopyToClipboard(TPropValue* value) override;
    void PasteProperties() override;
    void ShowClipboard() override;
    void ClearClipboard() override;

private:
    void BuildLayout();
    void BuildCommands();
    // False when the database did not answer: the combo keeps what it showed and is filled again at the
    // next reading of the values.
    bool FillFilters(TCoupleFilter* keep);
    void ChooseFilter();
    // The current pair, or a new one of the two selections.
    TCouple* TargetCouple();
    // Deletes the pair when it has no values (none or deleted: nothing).
    static void DropIfEmpty(TCouple* couple);
    // The value editor's settings: the after-save method and the chosen filter's group as the limit.
    TPropValueEditorSettings EditorSettings();

    std::unique_ptr<osys::ListHandle> values_;
    bool filtersUnread_ = false;
    bool unreadTold_ = false; // the user heard the database did not answer since the last read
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
