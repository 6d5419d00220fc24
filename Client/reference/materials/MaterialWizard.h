#pragma once

// The material wizard: creates, edits and shows a material with its document, code, applicability,
// description, substitute vodudorud with their replacement conditions, and the common pages.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QSize>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TcxBoldGridTableView;
class TGOST_Mat;
class TMaterial;
namespace osys {
class ListHandle;
class ObjectSpace;
class ReferenceHandle;
} // namespace osys

// Another material (not `excluded`) whose name is the trimmed name ignoring letter case: with a
// document among that document's vodudorud, without one among the vodudorud without a document. None
// for an empty name. The name is bound into the look-up, never put into a query's text.
TMaterial* FindMaterialByName(osys::ObjectSpace* system, osys::Object* document, osys::Object* excluded,
                              const QString& name);

// Help in insert mode by step index: 721, 722, 724, 726, 727, then 927; 24 otherwise.
int MaterialWizardHelpContext(bool inserting, int stepIndex);
// 500 x 400 at 96 dots per inch; else 550 x 465 inserting, 550 x 440 otherwise.
QSize MaterialWizardMinSize(int dpi, bool inserting);

class TfrmMaterialWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    explicit TfrmMaterialWizard(QWidget* parent = nullptr);
    ~TfrmMaterialWizard() override;

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescriptionEditor; }
    QWidget* NameControl() override { return edName; }
    QLabel* PartOfLabel() override { return lbPartOf; }
    void SetRootObject(osys::Object* object) override;
    void BindDriver(TqorWizard* driver) override;

    TAbsTreeLeafWizard* Driver() const { return driver_; }
    TMaterial* Material() const;
    // The ability shown when the run started (the apply compares against it).
    int RememberedAbility() const { return ability_; }

    // The published handlers.
    void WizardSetup();
    void WizardShow();
    bool WizardCanNext();
    bool WizardApply();
    void WizardAdditionalClick();
    QString WizardGetStatusBar() const;
    void WizardGetCheckSum();
    void WizardStepChange();
    void FillSummary();
    void edDocumPropertiesButtonClick();
    void btnInformDocumClick();
    void btnDeleteDocumClick();
    void cbAbilityPropertiesChange();
    void ActionInsertSubstitutionExecute();
    void ActionDeleteSubstitutionExecute();
    void ActionInformSubstitutionExecute();
    void tvSubstitutionsFocusedRecordChanged();
    void SubstitutionsDescriptionRichEditExit();
    // True when another material has the name (the user was asked whether to show it).
    bool CheckDuplicateMaterial();
    void UpdateDocumButtons();
    void UpdateSubstitutionButtons();

    TkxCustomWizard* Wizard = nullptr;
    // Step 0.
    QWidget* pnName = nullptr;
    QLineEdit* edName = nullptr;
    QLabel* lbPartOf = nullptr;
    QLineEdit* edDocum = nullptr;
    QToolButton* btnSelectDocum = nullptr;
    QToolButton* btnDeleteDocum = nullptr;
    QToolButton* btnInformDocum = nullptr;
    QLineEdit* edCode = nullptr;
    QToolButton* btnUnlinkCode = nullptr;
    QToolButton* btnInformCode = nullptr;
    QCheckBox* cbAbility = nullptr;
    QLabel* lbAbilityNote = nullptr;
    // Step 1.
    QWidget* pnDescription = nullptr;
    QWidget* pnDescriptionEditor = nullptr;
    // Step 2.
    QWidget* SubstitutionsPage = nullptr;
    TcxBoldGridTableView* tvSubstitutions = nullptr;
    QPushButton* btnInsertSubstitution = nullptr;
    QPushButton* btnDeleteSubstitution = nullptr;
    QPushButton* btnInformSubstitution = nullptr;
    QWidget* pnSubstitutionDescription = nullptr;
    IWizardDescriptionEditor* SubstitutionsDescriptionRichEdit = nullptr;
    QAction* ActionInsertSubstitution = nullptr;
    QAction* ActionDeleteSubstitution = nullptr;
    QAction* ActionInformSubstitution = nullptr;

private:
    void BuildPages();
    void ShowDocument();
    osys::Object* FocusedSubstitute() const;
    bool Editable() const;

    TAbsTreeLeafWizard* driver_ = nullptr;
    osys::Object* root_ = nullptr;
    int ability_ = 0;
    bool settingUp_ = false;
    osys::ReferenceHandle* brhMaterial_ = nullptr;
    osys::ListHandle* blhSubstitutions_ = nullptr;
    osys::Object* descriptionOwner_ = nullptr;
};

// The wizard on a material (insert mode: a new one under params.Parent): the material after OK,
// none otherwise.
osys::Object* ShowMaterialWizard(TObjectSpace* space, osys::Object* material, const TNewObjectParams& params);
