// The scope table of the catalogue search on the Firebird test server.
#include "tests/Client/core/space/search/FirebirdSearchSession.h"
#include "tests/Client/core/space/search/ScopeCases.h"

#include <gtest/gtest.h>

TEST(CatalogueSearchFirebirdTest, ScopeTable) {
    ASSERT_NO_FATAL_FAILURE(RunOnFirebirdSearchSession(
        QStringLiteral("catalogue_search"),
        [](TObjectSpace& space, const testsupport::SearchContent& content) { scopecases::RunCases(space, content); }));
}
