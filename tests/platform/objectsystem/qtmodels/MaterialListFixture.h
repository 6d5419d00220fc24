#pragma once

#include "platform/objectsystem/handles/Followers.h"
#include "tests/platform/objectsystem/ocl/OclFixture.h"

namespace osys::test {

// Three materials of one group ("Бронза", "Латунь", "Медь", codes "c-" + name) in a list handle
// ordered by name, with a system handle whose traces are kept.
class MaterialListTest : public OclSpaceTest {
protected:
    void SetUp() override {
        OclSpaceTest::SetUp();
        system = std::make_unique<SystemHandle>(*ocl);
        system->setTrace([this](const QString& line) { traces << line; });
        group = make("Group", "Металлы");
        for (const char* n : {"Бронза", "Латунь", "Медь"})
            make("Material", n, group)->setString(code, QString("c-") + n);
        list = std::make_unique<ListHandle>(system.get(), "Material.allInstances->orderby(name)");
    }
    void TearDown() override {
        list.reset();
        system.reset();
        OclSpaceTest::TearDown();
    }

    const int code = no("Named.code");
    std::unique_ptr<SystemHandle> system;
    std::unique_ptr<ListHandle> list;
    Object* group = nullptr;
    QStringList traces;
};

} // namespace osys::test
