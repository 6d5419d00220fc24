#pragma once

// An object space on an empty SQLite catalogue file, for the tests of the catalogue search.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QStringList>
#include <gtest/gtest.h>

struct SearchSpace {
    static void RegisterClasses() {
        RegisterPatchClasses();
        TdmAdmin::Create();
    }
    // Call with ASSERT_NO_FATAL_FAILURE.
    void Connect() {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
    }
    osys::persist::Persistence& system() { return *space.SystemPersistence(); }
    // The statements the body runs, seen through the persistence's observer.
    template <class F> QStringList statementsOf(F&& body) {
        QStringList seen;
        system().setStatementObserver([&](const QString& sql) { seen << sql; });
        body();
        system().setStatementObserver({});
        return seen;
    }

    TTestDialogService dialogs;
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TObjectSpace space;
};

class SearchSpaceTest : public ::testing::Test, public SearchSpace {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
};
