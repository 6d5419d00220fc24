#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QSet>
#include <QSize>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolBar;
class QToolButton;
class TcxBoldGridTableView;
class TMeasurementEntity;
class TPropDef;
class TPropDefEnumItem;

namespace osys {
class ListHandle;
class ReferenceHandle;
} // namespace osys

// Property types: 0 numeric, 1 enumeration, 2 text, 3 boolean, 4 set, 5 colour and optical.
constexpr int kPropTypeCount = 6;

// The types a definition may not take: for a new one (none given) the caller's set; for an existing
// one the set its domain gives, whatever the caller passed (common and other domains: none; designation:
// all but enumeration; sortament and coating: all but numeric, enumeration and text).
QSet<int> PropDefForbiddenTypes(TPropDef* def, const QSet<int>& callerSet);
// The wizard's minimum size at a resolution (dots per inch).
QSize PropDefWizardMinSize(int dpi, bool inserting);
// Where the wizard reads the screen's resolution; none: the primary screen's logical resolution.
void SetPropDefWizardDpiSource(std::function<int()> source);
// The help topic of a step in insert mode (the type picks the values step's topic).
int PropDefWizardHelpContext(int stepIndex, int propType);
// The code stored for the typed code and name: the trimmed code, else the name cut to 50 characters
// (`cut` tells whether it was cut).
QString PropDefCodeFromName(const QString& code, const QString& name, bool* cut = nullptr);
// After the measured entity changed: a property-value field keeps a unit of the new entity and else
// takes its basic unit; every other field, and every field without entity or unit, gets none.
void RecheckDesignationFieldUnits(TPropDef* def);

// The driver of the property-definition wizard: the leaf wizard with the summary of a definition.
class TPropDefWizard : public TAbsTreeLeafWizard {
public:
    using TAbsTreeLeafWizard::TAbsTreeLeafWizard;
    osys::Object* Start(osys::Object* object) override;
    void FillSummary() override;
};

class TfrmPropDefWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    explicit TfrmPropDefWizard(QWidget* parent = nullptr);
    ~TfrmPropDefWizard() override;

    // IWizardHostForm.
    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return &Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescriptionHost; }
    QWidget* NameControl() override;
    QLabel* PartOfLabel() override { return edPartOf; }
    void SetRootObject(osys::Object* object) override;
    void BindDriver(TqorWizard* driver) override;

    TPropDef* PropDef() const;
    TPropDefWizard* Driver() const { return driver_; }
    bool UnitsPresent() const;

    // The actions of the values step and the controls.
    void ChooseType(int type);
    void SetMeasured(bool measured);
    void ChooseEntity();
    void AddValue();
    void EditValue();
    void DeleteValue();
    void UpdateValueActions();

    TkxCustomWizard Wizard;
    QSet<int> forbiddenTypes;
    TMeasurementEntity* setupEntity = nullptr;
    int lastType = 1;

    QWidget* pnName;
    QLineEdit* edName;
    QLineEdit* edCode;
    QLabel* edPartOf;
    QWidget* pnPropDefType;
    QGroupBox* rgPropDefType;
    QButtonGroup* typeButtons;
    QCheckBox* cbMeasurementEntity;
    QWidget* pnMeasurementEntity;
    QLineEdit* edMeasurementEntity;
    QToolButton* btnMeasurementEntity;
    QLabel* pnWarning;
    QWidget* pnEnums;
    QToolBar* barEnums;
    TcxBoldGridTableView* tvEnums;
    QAction* ActionAdd;
    QAction* ActionDelete;
    QAction* ActionEdit;
    QPlainTextEdit* EnumsDescription;
    QWidget* pnDescription;
    QWidget* pnDescriptionHost;
    int colCode = -1;
    int colValue = -1;

    QRadioButton* TypeButton(int type) const;

private:
    void Setup();
    void ApplyTypeRules();
    void StepChange();
    bool StepComplete();
    void Shown();
    void CodeChanged(const QString& text);
    void ShowEntity();
    void ShowValueDescription();
    // The value editor in the mode on the value (insert: none); the grid then stands on the value.
    void OpenValueEditor(quint8 mode, TPropDefEnumItem* item);
    void Apply(TkxCustomWizard* w, QVariant& value);

    TPropDefWizard* driver_ = nullptr;
    std::unique_ptr<osys::ReferenceHandle> root_;
    std::unique_ptr<osys::ListHandle> items_;
    bool unitsPresent_ = false;
};

// Creates (no definition given: insert mode under params.Parent, forbidden types as given) or edits or
// shows a property definition; answers the definition after OK, none otherwise.
TPropDef* ShowPropDefWizard(TObjectSpace* space, const TNewObjectParams& params, TPropDef* propDef,
                            const QSet<int>& forbiddenSet);

// Start-up: the editor dispatch opens a definition in this wizard (with the full forbidden set, which the
// definition's domain replaces), and the window services get the wizard and the unit picker.
void RegisterPropDefWizard();
