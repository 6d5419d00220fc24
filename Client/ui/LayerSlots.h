#pragma once

// Fills the slots through which the layers below the UI foundation reach it: the shared pictures the
// application makes with its data modules, the lock windows of the multi-user link, the editors behind
// the business objects' edit and information calls. The main block does it before the application
// starts; test harnesses that start the application do the same.
void InstallLayerSlots();
