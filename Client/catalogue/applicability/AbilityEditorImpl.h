#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace rc {
class TqorRCAbilityEditor;
}
namespace osys {
class Object;
}

// "Изменение применяемости материалов": switches the applicability of every material under a catalogue
// element and the status of every sortament instance under it, in one undo block that the close
// commits, or cancels after a stop.
class TfrmAbilityEditor : public TObjectSpaceForm, public ITrackedForm, public INoFormPlacement {
    Q_OBJECT
public:
    explicit TfrmAbilityEditor(QWidget* parent = nullptr);
    ~TfrmAbilityEditor() override;

    // The root element: its picture, its text and the material scope.
    void SetRoot(osys::Object* root);
    osys::Object* Root() const { return root_; }
    bool MaterialScope() const { return materialScope_; }
    // Code 1 asks a running change to stop (and the close to undo it).
    void TrackedFormNotify(quint8 code) override;
    bool StopRequested() const { return stop_; }
    bool Running() const { return running_; }

    const osys::ObjectList& Materials() const { return materials_; }
    const osys::ObjectList& Instances() const { return instances_; }
    // The lists under the root, read by SQL joins (on show).
    void FillLists();
    // The module of the competition manager, when there is one; owned.
    std::unique_ptr<rc::TqorRCAbilityEditor> Module;

    QLabel* Image;
    QLabel* cxBoldLabel1;
    QLabel* LabSortamentExCount;
    QLabel* LabMaterialCount;
    QWidget* pnMain;
    QGroupBox* rgMatAbility;
    QStackedWidget* PageControl;
    QWidget* tsYes;
    QWidget* tsNo;
    QGroupBox* rgSortamentExAbilityYes;
    QGroupBox* rgSortamentExAbilityNo;
    QProgressBar* ProgressBar;
    QPushButton* btnOK;
    QPushButton* btnExit;
    QPushButton* btnHelp;

    // The checked item of a radio group (its buttons in order); -1 when none is.
    static int ItemIndex(QGroupBox* group);
    static void SetItemIndex(QGroupBox* group, int index);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OkClick();
    void UpdateCounters();
    void Advance(int position);

    osys::Object* root_ = nullptr;
    osys::ObjectList materials_;
    osys::ObjectList instances_;
    bool materialScope_ = false;
    bool stop_ = false;
    bool running_ = false;
    bool filled_ = false;
    bool closed_ = false;
};

// Steps 1 to 4: the window on the root, the competition module locked and started (its answer is
// not consulted), the undo block; answers the modal result.
int ShowAbilityEditor(TObjectSpace* space, osys::Object* root);

// Start-up: fills the catalogue window's AbilityEditor slot (the object space of the owner window).
void RegisterAbilityEditor();
