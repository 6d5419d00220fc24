#pragma once
// A catalogue file with the elements of the test classification library (testsupport/catalogue/
// classifier): its routine in use, filters F1 and F2, leaf 10 with the external properties V0 (numeric,
// "Length"), V1 (enumeration "Grade": ABC, Other), V3 (type 3, validatable) and V7 (type 7, "Note").
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/classifier/ClassifierContent.h"
#include "testsupport/catalogue/classifier/ClassifierFixture.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <gtest/gtest.h>

class LegacyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
    }
    void SetUp() override {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        // The catalogue keeps the keys of the properties, their definitions and enumeration values
        // too (Build adds the tree's and saves them all), written while nothing outside is wired.
        space.SystemPersistence()->setExternalStorage(nullptr);
        testsupport::AddClassifierPropertyKeys(*space.GetSystem());
        ASSERT_NO_FATAL_FAILURE(c.Build(space));
        c.routine->SetAbility(127);
    }
    void TearDown() override { c.Close(); }

    QStringList Calls() const { return testsupport::classifierCalls(c.library); }
    void ResetCalls() { testsupport::resetClassifierCalls(c.library); }
    TClassificationFilter* Filter(const char* code) {
        for (TClassificationFilter* f : c.routine->GetFilters())
            if (f->GetCode() == QLatin1String(code))
                return f;
        return nullptr;
    }
    // The leaf's external property of the key's tail ("V0").
    TExternalProp* Prop(TClassificationLeaf* leaf, const char* key) {
        for (TExternalProp* p : leaf->GetExternalProp())
            if (p->GetExtKey().endsWith(QLatin1String(key)))
                return p;
        return nullptr;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TObjectSpace space;
    testsupport::ClassifierContent c;
};
