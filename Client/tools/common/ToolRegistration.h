#pragma once

#include "Client/catalogue/mainwindow/ClientServices.h"

class TObjectSpace;

// Fills the slots and editor rows the tool windows serve (start-up, beside the catalogue window's
// registration). Each tool adds its line.
void RegisterTools();

// The object space a tool window opened from the catalogue window works on: the space of the start
// object, else the session's.
TObjectSpace* ToolSpace(const TClientServices::TWindowArgs& args);
