#pragma once

#include "platform/objectsystem/qtmodels/TreeModel.h"
#include "tests/platform/objectsystem/ocl/OclFixture.h"

namespace osys::test {

// The declarations of the test trees: groups by name, under a group its subgroups then its materials.
inline QList<NodeDescription> treeDescriptions() {
    NodeDescription group;
    group.name = "Group";
    group.contextClass = "Group";
    group.textExpression = "name";
    group.parts = {{"parts->filterOnType(Group)->select(not hidden)->orderby(name)", "Group", {}, {}},
                   {"parts->filterOnType(Material)->orderby(name)", "Material", {}, {}}};
    NodeDescription material;
    material.name = "Material";
    material.contextClass = "Material";
    material.textExpression = "name";
    return {group, material};
}

inline const char* const kRootGroups = "Group.allInstances->select(partOf=nil)->orderby(name)";

// A space of the test model with a system handle whose traces are kept.
class TreeSpaceTest : public OclSpaceTest {
protected:
    void SetUp() override {
        OclSpaceTest::SetUp();
        system = std::make_unique<SystemHandle>(*ocl);
        system->setTrace([this](const QString& line) { traces << line; });
        displayAll(); // nothing left over from another test
    }
    void TearDown() override {
        system.reset();
        OclSpaceTest::TearDown();
    }

    std::unique_ptr<SystemHandle> system;
    QStringList traces;
};

} // namespace osys::test
