// The condition tables of the catalogue search on the Firebird test server.
#include "tests/Client/core/space/search/ConditionCases.h"
#include "tests/Client/core/space/search/FirebirdSearchSession.h"

#include <gtest/gtest.h>

TEST(SearchConditionsFirebirdTest, ConditionTables) {
    ASSERT_NO_FATAL_FAILURE(RunOnFirebirdSearchSession(
        QStringLiteral("search_conditions"), [](TObjectSpace& space, const testsupport::SearchContent& content) {
            const conditioncases::Properties props = conditioncases::BuildConditionContent(space, content);
            space.SystemPersistence()->save();
            conditioncases::RunAll(space, content, props);
        }));
}
