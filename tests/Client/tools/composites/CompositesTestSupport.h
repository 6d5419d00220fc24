/*
 * Gives each composites test a connected recording space over its own seeded catalogue file, with
 * the composite content built and saved before the test body runs. Tests reach the materials
 * through the content member and queue dialog answers in the dialog service.
 */
#pragma once
// The composites tests' fixture: a seeded SQLite catalogue with the composite content, a recording
// space and dialogs answered from the test dialog service.
#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "tests/Client/tools/composites/CompositesFixture.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <gtest/gtest.h>

namespace compositestest {

class CompositesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = CompositeContent::Build(*space.GetSystem());
        space.SystemPersistence()->save();
        // Kept so that TearDown can restore the shared services after a test has replaced one,
        // such as the material picker.
        services = ClientServices();
    }
    void TearDown() override { ClientServices() = services; }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    CompositeContent c;
    TClientServices services;
};

} // namespace compositestest
