#pragma once

// The application harness lives with the catalogue fixture; the app tests keep this name for it.
#include "testsupport/catalogue/app/AppHarness.h"
