// The window that creates, edits and shows a sortament instance: the instance's own enumeration
// values with the live designation and its pattern, the code and status, the description and the
// related objects, followed by the wizard driver's common pages.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/instances/SortamentExWindows.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TfrmSortamentExViewer;
class TkxDesignationPattern;
class TkxFieldDef;
class TPropDef;
class TSortamentEx;
class TSortamentMaterial;
class TTypoSizeValue;
class IWizardSummaryFrame;
namespace osys {
class ReferenceHandle;
}

// The status texts of an instance's `options` 0, 1, 2.
QString SortamentExStatusText(int status);

class TfrmSortamentExWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    enum Step { stDesignation = 0, stCode = 1, stDescription = 2, stRelated = 3 };
    enum Column { colProperty = 0, colValue = 1 };

    TfrmSortamentExWizard();
    ~TfrmSortamentExWizard() override;

    // IWizardHostForm.
    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return &kxWizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescription; }
    void SetRootObject(osys::Object* object) override;
    void BindDriver(TqorWizard* driver) override;

    // The definition whose row is focused when the window opens.
    void SetPropDefToFocus(TPropDef* propDef) { propDefToFocus_ = propDef; }
    // A new instance gets these before the run (CreateSortamentEx).
    void SetNewInstanceLinks(TSortamentMaterial* pair, TTypoSizeValue* typoSize);

    TSortamentEx* Instance() const;
    TqorWizard* Driver() const { return driver_; }
    IWizardSummaryFrame* SummaryFrame() const { return summaryFrame_; }

    // The rows of the designation step: the property fields' definitions in the pattern's order.
    const std::vector<TPropDef*>& RowPropDefs() const { return rowDefs_; }
    // Refills the rows' values and the designation picture.
    void RefreshValues();
    // The entries of a row's drop-down, in order (the empty entry as none).
    std::vector<osys::Object*> ValueChoices(int row) const;
    // What choosing an entry does: the item becomes the instance's value, none removes it.
    void ChooseValue(int row, osys::Object* item);
    // True when the instance duplicates another (the user was asked whether to show it).
    bool CheckDuplicate();

    TkxCustomWizard kxWizard;
    // Step 0.
    QWidget* pnDesignation;
    QTableWidget* gridValues;
    QLabel* lblPropDefDescription;
    QTabWidget* tabsDesignation;
    TfrmSortamentExViewer* Viewer;
    QScrollArea* pnPattern;
    TkxDesignationPattern* Pattern;
    // Step 1.
    QWidget* pnCode;
    QLineEdit* edCode;
    QToolButton* btnUnlink;
    QToolButton* btnInfo;
    QComboBox* cbStatus;
    // Step 2.
    QWidget* pnDescriptionStep;
    QWidget* pnDescription;
    // Step 3.
    QWidget* pnRelated;
    QPushButton* btnRelatedInfo;

private:
    void Setup();
    void ShowInstance();
    void LoadPattern();
    void FillRows();
    void UpdateRelatedButton();
    void PatternBoxEntered(TkxFieldDef* box);
    bool ApplyChecks();
    void WriteCheckSum();
    void FillOwnSummary();
    int StepHelpContext(int fallback);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TqorWizard* driver_ = nullptr;
    std::unique_ptr<osys::ReferenceHandle> instance_;
    osys::Object* boundInstance_ = nullptr; // for telling a deletion from a first binding
    TPropDef* propDefToFocus_ = nullptr;
    TSortamentMaterial* newPair_ = nullptr;
    TTypoSizeValue* newTypoSize_ = nullptr;
    std::vector<TPropDef*> rowDefs_;
    IWizardSummaryFrame* summaryFrame_ = nullptr; // owned by its widget
    bool filling_ = false;
};

// The screen's dots per inch the size limits follow; tests put in their own.
using TScreenDpiSource = std::function<int()>;
void SetScreenDpiSource(TScreenDpiSource source);
int ScreenDpi();

// Edits or shows the instance (the mode in the parameters) with the definition's row focused (none:
// the first); true when an instance resulted.
bool ShowSortamentExWizard(TObjectSpace* space, const TNewObjectParams& params, TSortamentEx* instance,
                           TPropDef* propDefToFocus = nullptr);
// Creates an instance of the pair on the typo-size row through the wizard; none when cancelled. The
// caller's `accepted` runs on the new instance in the wizard's block (TNewObjectParams::Accepted).
TSortamentEx* CreateSortamentEx(TObjectSpace* space, TSortamentMaterial* pair, TTypoSizeValue* typoSize,
                                const TAcceptedProc& accepted = {});
