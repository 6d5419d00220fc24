#pragma once
// The modal-window driver moved to testsupport/ui, where every test folder shares it.
#include "testsupport/ui/ModalDriver.h"
