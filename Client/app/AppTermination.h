#pragma once

#include <QObject>
#include <memory>

class TCustomApplication;

// SIGTERM ends the program as closing its windows does (TCustomApplication::CloseOnTermination) instead
// of killing it with the user's work. The handler is installed here, before anything connects; the
// catalogue connection puts it back after a client library replaced it. The link lives as long as the
// answer: keep it while the application runs.
std::unique_ptr<QObject> InstallTerminationHandling(TCustomApplication* application);
