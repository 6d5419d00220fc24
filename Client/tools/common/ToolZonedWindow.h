#pragma once

#include "Client/tools/common/ToolEditMode.h"

#include <functional>
#include <memory>
#include <utility>

// The edit mode and the zones of a zoned tool window, made and undone in their order.

// Made in the window's constructor: the edit mode first, then the window's layout and commands
// (build), then the zones over them (a TManager made on the window), none active. Each later change
// of the mode runs the window's own step (when given), tells every zone the mode, then refreshes the
// window's commands.
template <class TManager, class TWindow>
void SetUpToolZones(TWindow* window, TToolEditModeSetup setup, std::unique_ptr<TToolEditMode>& mode,
                    std::unique_ptr<TManager>& zones, const std::function<void()>& build,
                    std::function<void()> onModeChanged = {}) {
    mode = std::make_unique<TToolEditMode>(window, std::move(setup));
    TToolEditMode* editMode = mode.get();
    mode->OnChanged = [window, editMode, &zones, onModeChanged = std::move(onModeChanged)] {
        if (onModeChanged)
            onModeChanged();
        if (zones)
            zones->SetEditMode(editMode->Editing());
        window->UpdateActions();
    };
    build();
    zones = std::make_unique<TManager>(window);
    zones->SetActiveZone(nullptr);
    window->UpdateActions();
}

// Undone first in the window's destructor, while its controls still exist: the mode left without
// telling the window, then the zones deactivated and freed.
template <class TManager> void TearDownToolZones(TToolEditMode& mode, std::unique_ptr<TManager>& zones) {
    mode.OnChanged = nullptr;
    mode.Leave();
    zones->Activate(false);
    zones.reset();
}
