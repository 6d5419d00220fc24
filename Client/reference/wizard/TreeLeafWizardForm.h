#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h" // the wizard window the driver's pointers name

#include <QSize>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

// The wizard's minimum size at a resolution (dots per inch): one size at 96 and one at any other.
struct TWizardSizeLimits {
    QSize insert96, other96, insertOther, otherOther;
    QSize At(int dpi, bool inserting) const;
};
// The screen's resolution the leaf wizards size themselves by; a test sets a source of its own (none:
// the primary screen's logical resolution).
int LeafWizardScreenDpi();
void SetLeafWizardDpiSource(std::function<int()> source);

// A step of the wizard on the panel: the insert caption, and the caption of update and inform mode
// (both localized).
TkxWizardStep* AddModeStep(TkxCustomWizard* wizard, QWidget* panel, const char* insertCaption,
                           const char* otherCaption);
// The description step's panel "pnDescription" holding "pnDescriptionEditor", which the driver docks
// its description page into (answered in editorPanel).
QWidget* MakeDescriptionPanel(QWidget* parent, QWidget*& editorPanel);

// The one-step form of a tree leaf that is made of a name and a description (suppliers, contexts): the
// name edit (a plain edit, or the editable combo box the name list fills), the parent group's path and
// the description panel the driver docks into, on the step pnMain.
class TfrmTreeLeafWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    TfrmTreeLeafWizard(const QString& objectName, const QString& wizardClass, bool nameList,
                       const TWizardSizeLimits& limits, QWidget* parent = nullptr);
    ~TfrmTreeLeafWizard() override;

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescription; }
    QWidget* NameControl() override { return edName; }
    QLabel* PartOfLabel() override { return edPartOf; }
    void SetRootObject(osys::Object* object) override { Root = object; }
    void BindDriver(TqorWizard* driver) override;

    TAbsTreeLeafWizard* LeafDriver() const { return driver_; }
    // The own step's captions: when inserting and in the other modes.
    void SetStepCaptions(const QString& insert, const QString& other);

    TkxCustomWizard* Wizard = nullptr;
    QWidget* pnMain = nullptr;
    QWidget* edName = nullptr; // a QLineEdit, or an editable QComboBox with the name list
    QLabel* edPartOf = nullptr;
    QWidget* pnDescription = nullptr;
    osys::Object* Root = nullptr;
    // The duplicate question's format ("%s" is the name); the check runs at can-next and at apply.
    QString DuplicateQuestion;
    // The check itself: true while another element has the name (the user was asked). None: the leaf
    // driver's check among the parent group's leaves.
    std::function<bool()> DuplicateCheck;

private:
    bool HasDuplicate();
    TAbsTreeLeafWizard* driver_ = nullptr;
    TWizardSizeLimits limits_;
};
