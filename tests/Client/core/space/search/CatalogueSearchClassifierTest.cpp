// The scope of objects of the outside classification under a classifier node, with the test
// classification library active: the node, its nodes at any depth and their leaves, and the saved
// scope found again by the node's key.
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/search/ClassifierSearchTest.h"
#include "tests/Client/core/space/search/SearchTestItems.h"

#include <gtest/gtest.h>
#include <set>

namespace {

class CatalogueSearchClassifierTest : public ClassifierSearchTest {};

TEST_F(CatalogueSearchClassifierTest, ObjectsUnderAClassifierNode) {
    osys::Object* root = byKey("ClassificationNode", "R011");
    ASSERT_NE(root, nullptr);
    std::set<qint32> expected;
    for (const char* key : {"R011", "R012"})
        expected.insert(byKey("ClassificationNode", key)->id());
    for (const char* key : {"R0110", "R0111"})
        expected.insert(byKey("ClassificationLeaf", key)->id());

    TqorSearch search(space, 0);
    search.SetObjectKind(7);
    search.SetRootNode(root);
    EXPECT_EQ(search.GetRootKind(), 7);
    // A condition makes the run load the scope's objects for it (the classifier conditions test them
    // one by one).
    auto* condition = static_cast<TTestCondition*>(search.AddItem(TTestCondition::StaticClass(), 0));
    condition->answer = {int(byKey("ClassificationLeaf", "R0110")->id())};
    ASSERT_TRUE(search.Execute());
    const std::vector<qint32>& scope = search.GetScopeItem()->Ids().Ids();
    EXPECT_EQ(std::set<qint32>(scope.begin(), scope.end()), expected);
    EXPECT_EQ(search.Result().Ids(), condition->answer);

    // The scope is saved with the node's key and found again as a classifier node.
    const QString saved = search.SaveToXML();
    TqorSearch other(space, 0);
    other.LoadFromXML(saved);
    EXPECT_EQ(other.GetObjectKind(), 7);
    EXPECT_EQ(other.GetRootNode(), root);
}

} // namespace
