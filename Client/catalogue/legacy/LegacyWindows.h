#pragma once
// What the external-classifier windows serve the catalogue window (the program's start calls it).

void RegisterLegacyWindows();
