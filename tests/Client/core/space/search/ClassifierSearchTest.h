#pragma once

// A catalogue with the keys of the test classification library's elements, the library open and its
// routine active: the group "R011", its subgroup "R012" and the leaves "R0110" (with the library's
// properties: length 1,5E3, grade "ABC", coated "1", note "free text") and "R0111" (none).
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/search/SearchSpaceTest.h"
#include "tests/Client/core/space/search/SearchTestItems.h"
#include "testsupport/catalogue/classifier/ClassifierContent.h"

#include <gtest/gtest.h>

class ClassifierSearchTest : public SearchSpaceTest {
protected:
    void SetUp() override {
        TTestCondition::StaticClass();
        ASSERT_NO_FATAL_FAILURE(Connect());
        // The catalogue keeps only the keys of the library's elements; they are written while nothing
        // outside is wired, as the library's own tests do.
        osys::persist::Persistence& store = *space.SystemPersistence();
        store.setExternalStorage(nullptr);
        for (const auto& [cls, key] :
             {std::pair{"ClassificationNode", "R011"}, std::pair{"ClassificationNode", "R012"},
              std::pair{"ClassificationLeaf", "R0110"}, std::pair{"ClassificationLeaf", "R0111"}})
            space.GetSystem()
                ->create(QString::fromLatin1(cls))
                ->setString(TClassificationElement::M_extKey, QString::fromLatin1(key));
        testsupport::AddClassifierPropertyKeys(*space.GetSystem());
        store.save();
        ASSERT_TRUE(space.Reconnect());
        TClassificationDispatcher* dispatcher = space.GetCurrentConfig()->GetClassificationDispatcher();
        ASSERT_NE(dispatcher, nullptr);
        library = dispatcher->EnsureLibrary(QStringLiteral("libtest.so"));
        ASSERT_TRUE(library->Open());
        library->Refresh();
        ASSERT_EQ(library->GetRoutines().Count(), 1);
        library->GetRoutines()[0]->SetActive(true);
        ASSERT_TRUE(library->GetActive());
    }
    void TearDown() override {
        if (library)
            library->Close();
    }
    osys::Object* byKey(const char* cls, const char* key) {
        for (osys::Object* o : space.SystemPersistence()->loadExtent(
                 space.GetSystem()->model().findClass(QString::fromLatin1(cls))))
            if (o->getString(TClassificationElement::M_extKey) == QString::fromLatin1(key))
                return o;
        return nullptr;
    }

    TClassificationLibrary* library = nullptr;
};
