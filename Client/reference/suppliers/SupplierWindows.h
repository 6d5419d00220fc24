#pragma once

// Manufacturers and suppliers: their wizard and their picker. The picker serves the suppliers page of
// every wizard (through the driver's slot) and hands the chosen suppliers to its caller's callback.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/wizard/WizardSlots.h"

#include <QSize>
#include <vector>

class QAction;
class QCheckBox;
class QPushButton;
class QToolBar;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
class TSupplier;
namespace osys {
class OclVariables;
class SystemHandle;
} // namespace osys

// ---- The wizard ----

// The wizard's minimum size: width 450; height at 96 dots per inch 345 inserting, else 330; at other
// resolutions 425 inserting, else 400.
QSize SupplierWizardMinSize(int dpi, bool inserting);
// The help topic of a step: 920, 921, 922 for the steps of insert mode, 924 otherwise.
int SupplierWizardHelpContext(bool inserting, int stepIndex);
// The supplier (of any group) whose name is the trimmed name ignoring letter case (Cyrillic too),
// other than `except`; none for an empty name. The name never enters the query text.
TSupplier* FindSupplierByName(TObjectSpace* space, const QString& name, osys::Object* except);

class TfrmSupplierWizard : public TfrmTreeLeafWizard {
    Q_OBJECT
public:
    explicit TfrmSupplierWizard(QWidget* parent = nullptr);
    void BindDriver(TqorWizard* driver) override;
    TSupplier* Supplier() const;
};

// Creates (no supplier: insert mode under params.Parent), edits or shows a supplier; answers the
// supplier after OK, none otherwise.
TSupplier* ShowSupplierWizard(TObjectSpace* space, TSupplier* supplier, const TNewObjectParams& params);

// ---- The picker ----

// The suppliers of the chosen elements, each once, in the order of the elements: a supplier counts
// itself, a group every supplier among all its members at any depth.
std::vector<osys::Object*> CollectSuppliers(TObjectSpace* space, const std::vector<osys::Object*>& elements);

class TfrmSupplierSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmSupplierSelect(TObjectSpace* space, TSupplierChosenProc onChosen, void* data,
                       QWidget* parent = nullptr);
    ~TfrmSupplierSelect() override;

    // Focuses the element; false when it is not in the tree.
    bool Locate(osys::Object* element);
    osys::Object* FocusedElement() const;
    // The selected elements in the order of the selection.
    std::vector<osys::Object*> SelectedElements() const;
    void UpdateActions();

    TcxBoldTreeView* btv;
    QCheckBox* cbContinuedSelect;
    QToolBar* tbSearch;
    TkxSearchBoxBarManager* sbSearch;
    QPushButton* btnSelect;
    QPushButton* btnHelp;
    QPushButton* btnClose;
    QAction* ActionSelect;
    QAction* ActionAddSupplier;
    QAction* ActionAddGroup;
    QAction* ActionFullCollapse;
    QAction* ActionInform;

private:
    void Select();
    void AddSupplier();
    void AddGroup();
    void Search(int mode);

    TSupplierChosenProc onChosen_;
    void* data_;
    // The selected elements in the order the user selected them.
    TTreeSelectionOrder selectionOrder_;
    std::unique_ptr<osys::SystemHandle> system_;
};

// The modal picker; `current` is focused when it shows. Several elements and "Непрерывный ввод" only
// with a callback.
void ShowSupplierSelect(TObjectSpace* space, osys::Object* current, TSupplierChosenProc onChosen, void* data);

// Start-up (tests too): the editor dispatch opens suppliers in the wizard, the driver's suppliers page
// gets the picker, and the window services the wizard.
void RegisterSupplierWindows();
