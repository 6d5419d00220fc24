/*
 * Runs the shared forced-rename check on a Firebird catalogue, skipping it without a server.
 */
#include "tests/Client/model/hooks/ForcedRename.h"
#include "testsupport/FirebirdTestDb.h"

TEST(DesignationRebuild, ForcedRenameOnFirebird) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    CheckForcedRename(testsupport::Catalogue::Engine::Firebird);
}
