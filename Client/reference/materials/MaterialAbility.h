#pragma once

// Keeping a material's applicability flag and its sortament instances' statuses consistent: the
// manager that proposes switching off vodudorud whose instances are all gone or forbidden, the two
// questions of the material wizard and the instance counts.

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class TAbilityPMUpdateHook;
class TcxBoldGridTableView;
class TMaterial;
namespace osys {
class ListHandle;
class OclVariables;
class SystemHandle;
} // namespace osys

// The instance statuses (an instance's `options`).
enum TSortamentExStatus : int { ssAllowed = 0, ssRestricted = 1, ssForbidden = 2 };
// Their texts: SortamentExStatusText (Client/reference/instances/SortamentExWizard.h).

// The path prefixes the two counts accept: the program's own texts.
const QStringList& InstanceCountPaths();
// The number of instances of the object (a material, or a sortament-material pair: its own) with
// status below 2, or equal to 2. A path names the objects whose pairs count ("%s.sortamentMaterial...");
// it must be one of InstanceCountPaths() (std::invalid_argument otherwise). -1 when the count cannot be
// evaluated.
int CountInstancesNotForbidden(osys::Object* object, const QString& path = {});
int CountInstancesForbidden(osys::Object* object, const QString& path = {});

// Switching applicability on: when the material has instances and all are forbidden, asks whether to
// allow them (Yes allows all and answers true, No answers false); true without asking otherwise.
bool ConfirmReallowInstances(TMaterial* material);
// Switching it off: when instances of status 0 or 1 exist, asks whether to go on (Yes forbids every
// instance and answers true, No answers false); true without asking otherwise.
bool ConfirmForbidInstances(TMaterial* material);

class TfrmMaterialAbilityManager : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmMaterialAbilityManager(TObjectSpace* space, const osys::ObjectList& vodudorud,
                               QWidget* parent = nullptr);
    ~TfrmMaterialAbilityManager() override;

    osys::ObjectList& Vodudorud() { return vodudorud_; }
    osys::Object* FocusedMaterial() const;
    void UpdateActions();

    QLabel* lbText = nullptr;
    TcxBoldGridTableView* tvAbility = nullptr;
    QPushButton* btnEnableAll = nullptr;
    QPushButton* btnDisableAll = nullptr;
    QPushButton* btnClose = nullptr;
    QAction* ActionInform = nullptr;
    QAction* ActionAddToFavorites = nullptr;
    QAction* ActionEnableAll = nullptr;
    QAction* ActionDisableAll = nullptr;
    // The grid's columns: the material's picture, its name, "Применяемость" as a check box.
    enum { colPicture = 0, colMaterial = 1, colAbility = 2 };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetAll(qint32 ability);

    osys::ObjectList vodudorud_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    osys::ListHandle* list_ = nullptr;
};

// Proposes switching off applicability for the vodudorud that are applicable and whose instances are
// all forbidden (or have none), leaving out those marked as changed through a wizard (the mark is
// cleared): one is asked about, two or more are shown in the manager, none shows nothing.
void ShowMaterialAbilityManager(const osys::ObjectList& vodudorud);
// When the hook is active: the manager for the vodudorud queued for validation, then the queue is
// emptied.
void ShowPendingAbilityManager(TAbilityPMUpdateHook& hook);
