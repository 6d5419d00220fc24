#pragma once

// The sortament wizard: creates, edits and shows a sortament with its document, shape, processing,
// description, defining sizes and the vodudorud it is made from (each pair with its technical-conditions
// document and its allowed typo-sizes), then the common pages. After a run the values of the typo-size
// rows follow the defining sizes, and the typo-size editor opens when the table needs work.

#include "Client/base/IndicatorFormImpl.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QSize>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TcxBoldGridTableView;
class TDataStream;
class TfrmSortamentPropDef;
class TPropDef;
class TShape;
class TSortament;
class TSortamentMaterial;
class TTypoSizeValue;
namespace osys {
class ListHandle;
class ObjectList;
class OclVariables;
class ReferenceHandle;
} // namespace osys

// ---- What the wizard computes ----

// Writes, for each defining size in the sortament's list order, its definition's name and its order
// number: the input of the defining-sizes hash and of the wizard's checksum.
void WriteDefiningSizes(TDataStream& stream, TSortament* sortament);
// The hash of that input; any addition, removal, renaming, reordering or re-flagging changes it.
quint64 DefiningSizesHash(TSortament* sortament);

// Another sortament of the sortament's document with the same processing (none equals none, compared
// by identity) whose name is the trimmed name, ignoring case. None without a document or a name.
TSortament* FindDuplicateSortament(TSortament* sortament, const QString& name);

// Help in insert mode: steps 0..3 give 751, 752, 755, 757; then 759 for the summary, 758 for the
// properties; 0 otherwise (the wizard keeps its default, 32).
int SortamentWizardHelpContext(bool inserting, int stepIndex, int stepKind);
// 450 x 400 at 96 dots per inch; else 510 x 465 inserting, 510 x 445 otherwise.
QSize SortamentWizardMinSize(int dpi, bool inserting);

// The instances of the sortament that a change of its shape touches: those depending on the shape
// (their codification) and those designated by a technical-conditions document whose pattern holds
// the shape. Read under the wait window through the instance projections of the search engine.
osys::ObjectList ShapeChangeAffectedInstances(TSortament* sortament, TShape* shape);

// The question before a shape change that touches the instances; true only for "Да". "Подробнее"
// shows the shape's dependents for the instances and refuses.
bool ConfirmShapeChange(TSortament* sortament, TShape* oldShape, const osys::ObjectList& instances);

// ---- Typo-size values after a run ----

// Deletes or creates the values of one definition on every typo-size row of a sortament, a row per
// step; fewer than two rows run without the progress window.
class TPropValuesIndicator : public TIndicatorManager {
public:
    TPropValuesIndicator(TSortament* sortament, TPropDef* def);
    int GetCount() override { return int(rows_.size()); }

protected:
    TPropDef* def_;
    QList<TTypoSizeValue*> rows_;
};

class TDeletePropValuesIndicator : public TPropValuesIndicator {
public:
    using TPropValuesIndicator::TPropValuesIndicator;
    QString GetCaption() override;
    void ExecuteItem(int index, bool& stop) override;
};

class TAddPropValuesIndicator : public TPropValuesIndicator {
public:
    using TPropValuesIndicator::TPropValuesIndicator;
    QString GetCaption() override;
    void ExecuteItem(int index, bool& stop) override;
};

// Brings the rows' values in step with the sortament's definitions against the list remembered before
// the run: values of removed definitions go, added ones get an empty value on every row that has none
// (the designation rebuild of a save may have made it). Writes nothing: the wizard runs it at OK, inside
// its block, whose write takes the rows' values with the sizes or refuses them all together.
void SynchronizeTypoSizeValues(TSortament* sortament, const std::vector<TPropDef*>& remembered);

// What one run remembers before the window opens and reads after it closes.
struct TSortamentWizardRun {
    std::vector<TPropDef*> PropDefs;
    osys::Object* ShapeAtStart = nullptr;
    quint64 DefiningSizesHash = 0;
    bool AllowedTSVChanged = false;
};

// ---- The window ----

class TfrmSortamentWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    explicit TfrmSortamentWizard(TSortamentWizardRun* run, QWidget* parent = nullptr);
    ~TfrmSortamentWizard() override;

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescriptionEditor; }
    QWidget* NameControl() override { return edName; }
    QLabel* PartOfLabel() override { return lbPartOf; }
    void SetRootObject(osys::Object* object) override;
    void BindDriver(TqorWizard* driver) override;

    TAbsTreeLeafWizard* Driver() const { return driver_; }
    TSortament* Sortament() const;
    TSortamentWizardRun* Run() const { return run_; }
    // The shape at setup (the shape-change check compares against it).
    osys::Object* OldShape() const;

    // The published handlers.
    void WizardSetup();
    void WizardShow();
    bool WizardCanNext();
    bool WizardStepComplete();
    // What the step still misses while WizardStepComplete refuses.
    QString WizardIncompleteHint();
    bool WizardApply();
    void WizardAdditionalClick();
    QString WizardGetStatusBar() const;
    void WizardGetCheckSum();
    void WizardStepChange();
    void FillSummary();
    void edDocumPropertiesButtonClick();
    void btnInformDocumentClick();
    void edShapePropertiesButtonClick();
    void btnDeleteShapeClick();
    void btnInformShapeClick();
    void edProcessingPropertiesButtonClick();
    void btnDeleteProcessingClick();
    void btnInformProcessingClick();
    void btnDesignationPatternClick();
    void btnInsertSortamentPropDefClick();
    void btnDeleteSortamentPropDefClick();
    void btnInformSortamentPropDefClick();
    void ActionOrderABCExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionInsertSortamentMaterialExecute();
    void ActionDeleteSortamentMaterialExecute();
    void ActionInformSortamentMaterialExecute();
    void erGostTUEditPropertiesButtonClick();
    void erTSVEditPropertiesButtonClick();
    // True when another sortament has the name (the user was asked whether to show it).
    bool CheckDuplicateSortament();
    // True when the shape may change now (asked at most once per run).
    bool CheckShapeChange();
    void UpdateButtons();

    TSortamentMaterial* FocusedPair() const;
    int PairCount() const;

    TkxCustomWizard* Wizard = nullptr;
    // Step 0.
    QWidget* pnName = nullptr;
    QComboBox* edName = nullptr;
    QLabel* lbPartOf = nullptr;
    QLineEdit* edDocum = nullptr;
    QToolButton* btnSelectDocument = nullptr;
    QToolButton* btnInformDocument = nullptr;
    QLineEdit* edShape = nullptr;
    QToolButton* btnSelectShape = nullptr;
    QToolButton* btnDeleteShape = nullptr;
    QToolButton* btnInformShape = nullptr;
    QLineEdit* edProcessing = nullptr;
    QToolButton* btnSelectProcessing = nullptr;
    QToolButton* btnDeleteProcessing = nullptr;
    QToolButton* btnInformProcessing = nullptr;
    QPushButton* btnDesignationPattern = nullptr;
    // Step 1.
    QWidget* pnDescription = nullptr;
    QWidget* pnDescriptionEditor = nullptr;
    // Step 2.
    QWidget* pnSortamentPropDef = nullptr;
    TfrmSortamentPropDef* frmSortamentPropDef = nullptr;
    QPushButton* btnInsertSortamentPropDef = nullptr;
    QPushButton* btnDeleteSortamentPropDef = nullptr;
    QPushButton* btnInformSortamentPropDef = nullptr;
    QToolBar* tbOrder = nullptr;
    QAction* ActionOrderABC = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;
    // Step 3.
    QWidget* pnSortamentMaterial = nullptr;
    TcxBoldGridTableView* tvSortamentMaterial = nullptr;
    int colMaterial = -1;
    int colGost_TU = -1;
    int colAllowedTSV = -1;
    QPushButton* btnInsertSortamentMaterial = nullptr;
    QPushButton* btnDeleteSortamentMaterial = nullptr;
    QPushButton* btnInformSortamentMaterial = nullptr;
    QAction* ActionInsertSortamentMaterial = nullptr;
    QAction* ActionDeleteSortamentMaterial = nullptr;
    QAction* ActionInformSortamentMaterial = nullptr;

protected:
    // Remembers where the pairs grid was pressed (a button cell acts only on its button).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void ShowFields();
    bool Editable() const;
    bool InformMode() const;
    void RefreshPairs(osys::Object* focus);
    // A chosen document, shape or processing: the hooks hear the old and the new one.
    void TellHooks(osys::Object* previous, osys::Object* chosen);
    // Deletes the pair's instances, last to first.
    static void DeleteInstances(TSortamentMaterial* pair);
    void ShowDocumentInfo(osys::Object* document);
    void AddChosenVodudorud(const std::vector<osys::Object*>& chosen, osys::Object* document,
                            osys::Object*& last, bool& refused);

    TSortamentWizardRun* run_;
    TAbsTreeLeafWizard* driver_ = nullptr;
    osys::Object* root_ = nullptr;
    bool pairsFetched_ = false;
    QPoint lastClick_;
    osys::ReferenceHandle* brhSortament_ = nullptr;
    osys::ReferenceHandle* brhOldShape_ = nullptr;
    osys::OclVariables* variables_ = nullptr;
    osys::ListHandle* blhSortamentMaterial_ = nullptr;
};

// The wizard on a sortament (insert mode: a new one under params.Parent): the sortament after OK,
// none otherwise.
osys::Object* ShowSortamentWizard(TObjectSpace* space, osys::Object* sortament,
                                  const TNewObjectParams& params);

// Start-up (tests too): the editor dispatch opens sortaments in the wizard.
void RegisterSortamentWizard();
