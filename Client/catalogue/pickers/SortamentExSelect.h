#pragma once

// The picker of sortament instances over the whole sortament catalogue: groups, sortaments, their
// sortament-material pairs and the pairs' instances in one tree, several nodes chosen at once.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/PickerTools.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QPushButton;
class QToolBar;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
class TTreeExplorer;
namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// Told each chosen instance with the caller's data.
using TSortamentExChosenProc = std::function<void(void* data, osys::Object* instance)>;

class TfrmSortamentExSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmSortamentExSelect(TObjectSpace* space, osys::Object* preselected, TSortamentExChosenProc onChosen,
                          void* data, QWidget* parent = nullptr);
    ~TfrmSortamentExSelect() override;

    // The last instance chosen (none before the first choice).
    osys::Object* Result() const { return result_; }
    // Focuses, selects and shows the instance's node under its pair under its sortament; false when
    // a step finds no node.
    bool LocateSortamentEx(osys::Object* instance);
    // Focuses, selects and shows the pair's node under its sortament.
    bool LocateSortamentMaterial(osys::Object* pair);
    // The selected objects in the order the user selected them.
    std::vector<osys::Object*> SelectedObjects() const;
    void UpdateActions();

    TcxBoldTreeView* btv;
    QToolBar* tbSearch;
    TkxSearchBoxBarManager* sbSearch;
    QCheckBox* cbContinuedSelect;
    QPushButton* btnSelect;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QAction* ActionSelect;
    QAction* ActionFullCollapse;
    QAction* ActionInform;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Select();
    void Inform();
    void Search(int mode);
    void Found(TTreeExplorer& explorer);
    void Choose(osys::Object* instance);

    osys::Object* preselected_;
    TSortamentExChosenProc onChosen_;
    void* data_;
    osys::Object* result_ = nullptr;
    bool shown_ = false;
    TTreeSelectionOrder selectionOrder_;
    std::unique_ptr<osys::SystemHandle> system_;
};

// The modal picker: the preselected instance is located when its categories permit it; each chosen
// instance goes to the callback (when given); answers the last one chosen when the window closed by
// a choice, none otherwise.
osys::Object* ShowSortamentExSelect(TObjectSpace* space, osys::Object* preselected,
                                    TSortamentExChosenProc onChosen, void* data);

// Start-up (tests too): fills ClientServices().ShowSortamentExSelect.
void RegisterSortamentExPickers();
