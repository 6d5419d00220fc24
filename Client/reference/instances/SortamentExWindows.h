#pragma once

// Start-up: the editor dispatch's opener of the sortament-instance wizard and the window-services
// slots of the instance wizard and the instance viewer frame.
void RegisterSortamentExWindows();
