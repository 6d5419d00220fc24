// An in-process server library for tests: serves the test provider through the four entry points.
#include "platform/automation/InprocServer.h"
#include "testsupport/automation/TestProvider.h"

namespace {
const automation::inproc::ServerClass serverClasses[] = {
    {automation::fixtures::inprocProviderClass, automation::fixtures::inprocProviderProgId,
     QStringLiteral("Поставщик запросов для тестов"), &automation::fixtures::createTestProvider},
};
} // namespace

AUTOMATION_INPROC_SERVER(serverClasses)
