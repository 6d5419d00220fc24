#include "platform/objectsystem/ocl/ExpressionCache.h"

#include <gtest/gtest.h>

using namespace osys::ocl;

TEST(OclExpressionCache, ParsesEachTextOnce) {
    ExpressionCache cache;
    const auto a = cache.get("parts->select(visible)");
    EXPECT_EQ(cache.get("parts->select(visible)"), a);
    // The key is the exact text: another spelling is another expression.
    const auto b = cache.get("parts->select(Visible)");
    EXPECT_NE(b, a);
    EXPECT_EQ(b->name(b->arguments(b->root())[0]), "Visible");
    EXPECT_EQ(cache.size(), 2);
}

TEST(OclExpressionCache, RemembersTextsThatDoNotParse) {
    ExpressionCache cache;
    for (int i = 0; i < 2; ++i) {
        try {
            cache.get("a->select(");
            FAIL();
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), 10);
            EXPECT_TRUE(e.message().startsWith("expected an expression"));
        }
    }
    EXPECT_EQ(cache.size(), 1);
}

TEST(OclExpressionCache, DropsTheLeastRecentlyUsedText) {
    ExpressionCache cache(2);
    const auto a = cache.get("a");
    const auto b = cache.get("b");
    EXPECT_EQ(cache.get("a"), a); // now b is the oldest
    cache.get("c");
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.get("a"), a);
    // b was dropped and is parsed anew; the caller's copy stays valid.
    const auto b2 = cache.get("b");
    EXPECT_NE(b2, b);
    EXPECT_EQ(b->dump(), "b");
    EXPECT_EQ(b2->dump(), "b");
}
