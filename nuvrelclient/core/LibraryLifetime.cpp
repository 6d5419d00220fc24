#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/trees/History.h"

namespace {

// Class-level services that live from the library's load to its unload.
struct LibraryLifetime {
    LibraryLifetime() {
        try {
            InitTranslator();
        } catch (...) {
            // Loading the library must not fail over its texts: they then show as written.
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
