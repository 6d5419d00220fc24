#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/trees/History.h"

#include <QDir>

namespace {

// Class-level services that live from the library's load to its unload.
struct LibraryLifetime {
    LibraryLifetime() {
        try {
            InitTranslator();
        } catch (...) {
            // Loading the library must not fail over its texts: they then show as written.
        }
        try {
            const QString installDir = GetInstallDir();
            LogEventTo(QStringLiteral("Install path: ") + installDir);
            HelpRouter().SetApplicationHelpFile(
                QDir(installDir).filePath(QStringLiteral("Clients/NuvrelClient.chm")));
        } catch (...) {
            // Nor over its log or help: the library works without them.
        }
        TLastInsertedStorage::Load();
    }
    ~LibraryLifetime() {
        TLastInsertedStorage::Save();
        DoneTranslator();
        TSystemLog::Done();
    }
};

const LibraryLifetime lifetime;

} // namespace
