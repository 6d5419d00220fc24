#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TkxCustomWizard;
class TqorWizard;
struct TNewObjectParams;

namespace osys {
class Object;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The one window every group of every hierarchy is made, edited and shown in: its own step holds the
// name, the root flag and the description; the wizard driver adds the properties step and, for a new
// group, the summary.
class TfrmGroupWizard : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmGroupWizard(QWidget* parent = nullptr);
    ~TfrmGroupWizard() override;

    // Binds the two reference handles to the space's object system.
    void SetObjectSpace(TObjectSpace* space) override;

    // True when another group of the same parent (or, for a root group, another root group of the
    // class or the property domain) has the name; the user was asked whether to show it.
    bool IsDuplicateName();

    QWidget* pnStep0 = nullptr;
    QWidget* pnRootGroup = nullptr;
    QCheckBox* cbRootGroup = nullptr;
    QWidget* pnName = nullptr;
    QLabel* lbName = nullptr;
    QLineEdit* edName = nullptr;
    QWidget* pnDescription = nullptr; // the driver docks the description editor here
    std::unique_ptr<osys::ReferenceHandle> brhGroup;
    std::unique_ptr<osys::ReferenceHandle> brhPartOf;
    TkxCustomWizard* Wizard = nullptr; // owned by the form

    TqorWizard* Driver = nullptr; // for one run
    bool HasProperties = false;
    QString TrimmedName;

    osys::Object* Group() const;

private:
    void WizardSetup();
    void WizardShow();
    void edNamePropertiesChange(const QString& text);
    void cbRootGroupPropertiesChange();
    bool WizardStepComplete() const;
    bool WizardApply();
    void WizardGetCheckSum();
    void WizardStepChange();
    QString WizardGetStatusBar() const;
    void WizardGetHelpContext(QVariant& value) const;
    void WizardAdditionalClick();
    // Writes are made only where the run may change the group (not in information mode).
    bool Editable() const;

    std::unique_ptr<osys::SystemHandle> system_;

    friend osys::Object* ExecuteGroupWizard(TObjectSpace*, osys::Object*, const TNewObjectParams&);
};

// Runs the group wizard in the record's mode: a new group of the record's class under the record's
// parent, or the given group. Answers the group, or none when the wizard was not confirmed.
osys::Object* ExecuteGroupWizard(TObjectSpace* space, osys::Object* group, const TNewObjectParams& params);

// Makes the group wizard the group opener of the editor dispatch (start-up; tests call it too).
void RegisterGroupWizard();
