#pragma once

// The material picker ("Выбор материала или группы" / "Выбор материала"): the material tree, groups
// standing for their vodudorud, an optional technical-conditions document, continuous input.

#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/PickerTools.h"

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
namespace osys {
class OclVariables;
class SystemHandle;
} // namespace osys

class TfrmVodudoruDelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmVodudoruDelect(TObjectSpace* space, TVodudoruDelectParams& record, QWidget* parent = nullptr);
    ~TfrmVodudoruDelect() override;

    // The vodudorud the selection stands for (a group: its own), in selection order, each once.
    std::vector<osys::Object*> SelectedVodudorud() const;
    void UpdateActions();

    // The published handlers.
    void FormShow();
    void ActionSelectExecute();
    void ActionNewMaterialExecute();
    void ActionNewGroupExecute();
    void ActionInformExecute();
    void edDocumPropertiesButtonClick();

    TcxBoldTreeView* btv = nullptr;
    QToolBar* tbSearch = nullptr;
    TkxSearchBoxBarManager* sbSearch = nullptr;
    QWidget* pnDocum = nullptr;
    QLineEdit* edDocum = nullptr;
    QToolButton* btnDocum = nullptr;
    QCheckBox* cbContinuous = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnExit = nullptr;
    QAction* ActionSelect = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionCollapse = nullptr;
    QAction* ActionNewMaterial = nullptr;
    QAction* ActionNewGroup = nullptr;
    QAction* ActionInform = nullptr;
    // Whether a choice was made (the window closed with OK, or continuous input chose at least once).
    bool Chosen = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void KeepSiblingsSelected();
    void ShowDocument();

    TVodudoruDelectParams& record_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    TTreeSelectionOrder order_;
    bool shown_ = false;
};

// The modal picker with the record: true when something was chosen (the record's result holds the
// last choice, and the callback heard each).
bool SelectMaterialOrGroup(TObjectSpace* space, TVodudoruDelectParams& record);

// Start-up (tests too): the editor dispatch opens vodudorud in the wizard; the window services get the
// picker; the object space's save proposes switching applicability off (ShowPendingAbilityManager).
void RegisterMaterialWindows();
