#pragma once

#include "platform/trelmo/Provider.h"

// A provider that stands in for the automation servers in tests. Topics of its requests:
//   "Echo"        the request's attributes (with their children) come back as the response's attributes,
//                 plus one object of class "Echo" whose id is the topic
//   "Deep"        attribute "Depth" = N: a response attribute and a response object, each nested N levels
//   "Dialog"      runs a nested event loop (as a modal dialog does) until "CloseDialog" arrives
//   "CloseDialog" ends a running "Dialog"; response attribute "closed" tells whether one ran
//   "Error"       response error 7 "Ошибка по запросу"
//   "Fail"        the execution itself fails with "Сбой по запросу"
//   anything else response error 1 "Неизвестный запрос: <topic>"
namespace automation::fixtures {

constexpr QUuid inprocProviderClass = uuid("{81F0C59D-363E-4AA2-8C6F-65FB62C67BED}");
constexpr QUuid busProviderClass = uuid("{7964091F-7851-47CD-AD80-0FFEC8DB37B8}");
inline const char* inprocProviderProgId = "AutomationTest.Provider";
inline const char* busProviderProgId = "AutomationTest.BusProvider";

Ptr<IUnknown> createTestProvider();
// Providers created in this process so far (the client ids handed out).
int testProvidersCreated();

} // namespace automation::fixtures
