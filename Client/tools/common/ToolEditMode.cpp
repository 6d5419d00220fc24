/*
 * Switches a tool window between viewing and editing and mirrors the state in a status panel and a
 * checkable command. The panel click and the command both go through Set, which asks for the right
 * to change, then the resource lock, then the module's start, and stays in viewing if one is
 * refused. Leaving rolls the module back and releases the lock. Apply redraws both controls from
 * the current state.
 */
#include "Client/tools/common/ToolEditMode.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"

#include <QAction>
#include <QSignalBlocker>

TToolEditMode::TToolEditMode(QObject* parent, TToolEditModeSetup setup)
    : QObject(parent), setup_(std::move(setup)) {
    SetModuleFactory(setup_.moduleFactory);
}

TToolEditMode::~TToolEditMode() {
    // A window that goes while editing gives back what it holds; it hears of it no longer.
    OnChanged = nullptr;
    Set(false);
}

void TToolEditMode::SetModuleFactory(TToolEditModeSetup::TModuleFactory factory) {
    // Editing must end while the old module still exists, because Set rolls that module back. When
    // no competition object is available module_ stays empty, and with a factory set, Set then
    // refuses to start editing.
    if (editing_)
        Set(false);
    module_.reset();
    setup_.moduleFactory = std::move(factory);
    if (!setup_.moduleFactory)
        return;
    if (TqorSocketClient* client = QorSocketClient())
        if (auto* competition = client->GetResourceCompetition())
            module_ = setup_.moduleFactory(competition->Manager());
}

void TToolEditMode::Bind(TObjectSpace* space, TStatusPanelBar* bar, int panel, QAction* command) {
    space_ = space;
    // Binding the same bar again must not connect twice, or one click would toggle the mode twice.
    // The handler reads panel_ when clicked, so a new index alone needs no reconnection.
    if (bar_ != bar) {
        if (bar_)
            disconnect(bar_, nullptr, this, nullptr);
        bar_ = bar;
        if (bar_)
            connect(bar_, &TStatusPanelBar::panelClicked, this, [this](int index) {
                // The panel toggles only while the command may be used.
                if (index == panel_ && command_ && command_->isVisible() && command_->isEnabled())
                    Set(!editing_);
            });
    }
    panel_ = panel;
    if (command_ != command) {
        if (command_)
            disconnect(command_, nullptr, this, nullptr);
        command_ = command;
        if (command_) {
            command_->setCheckable(true);
            ConnectGuarded(command_.data(), &QAction::triggered, this, [this](bool checked) {
                Set(checked);
                // A refused request leaves the check mark where the state is.
                Apply();
            });
        }
    }
    Apply();
}

bool TToolEditMode::ReadOnly() const {
    return !space_ || space_->ReadOnly();
}

bool TToolEditMode::Set(bool editing) {
    // The result tells whether the wanted state holds, not whether it changed: while viewing a
    // read-only space, Set(false) gives true and Set(true) gives false.
    if (ReadOnly() || editing == editing_)
        return editing == editing_;
    if (editing) {
        // A negative rights row refuses editing outright, while an empty resource name or a
        // missing factory only skips its own step.
        if (setup_.rightsRow < 0 || !TdmAdmin::Rights().CanChange(setup_.rightsRow))
            return false;
        if (!setup_.resource.isEmpty()) {
            if (space_->LockResource(setup_.resource, 4) != 0)
                return false;
            // Remembers that the lock was obtained here, so that only a held lock is given back.
            resourceHeld_ = true;
        }
        if (setup_.moduleFactory && (!module_ || !module_->Start())) {
            // A module that is absent or fails to start returns the lock first, so a refused entry
            // leaves nothing held.
            if (resourceHeld_) {
                space_->UnlockResource(setup_.resource);
                resourceHeld_ = false;
            }
            return false;
        }
        editing_ = true;
    } else {
        editing_ = false;
        // The rollback comes before the unlock, so the module's work is undone while the resource
        // is still held.
        if (module_ && module_->Started)
            module_->Rollback();
        if (resourceHeld_ && space_)
            space_->UnlockResource(setup_.resource);
        resourceHeld_ = false;
    }
    // The controls are updated first, so OnChanged already finds them in the new state.
    Apply();
    if (OnChanged)
        OnChanged();
    return true;
}

void TToolEditMode::ShowState() {
    Apply();
}

void TToolEditMode::Apply() {
    // An index past the bar's end is skipped: with three panels, 2 is drawn and 3 is not.
    if (bar_ && panel_ < bar_->PanelCount())
        ShowAccessMode(bar_, panel_, ReadOnly(), editing_);
    if (command_) {
        const QSignalBlocker quiet(command_);
        command_->setVisible(!ReadOnly());
        command_->setChecked(editing_);
    }
}
