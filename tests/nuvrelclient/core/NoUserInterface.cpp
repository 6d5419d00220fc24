#include "nuvrelclient/core/ClientUI.h"

#include <gtest/gtest.h>

namespace {

// The core's tests run without the windows the library registers when it loads: a dialog they do not
// answer through QueuedClientUI is logged and cancelled instead of waiting for a user.
class NoUserInterface : public ::testing::Environment {
public:
    void SetUp() override { SetClientUI(nullptr); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new NoUserInterface);

} // namespace
