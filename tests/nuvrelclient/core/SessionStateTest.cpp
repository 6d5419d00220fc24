/*
 * Tests the session object that keeps the document context, display parameters, database options,
 * the server connection and the window manager. Most cases work on a fresh session with no server,
 * so each starts from the defaults; only the vault test connects to a fixture server. The setters
 * remember earlier values, which makes the order of calls within a test matter.
 */
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <gtest/gtest.h>

TEST(SessionStateTest, StartsWithTheDocumentedDefaults) {
    TVXSystemState s;
    EXPECT_EQ(s.InstrumentID(), "Teskar");
    EXPECT_EQ(s.InstrumentVersion(), "99997");
    EXPECT_EQ(s.DocumentID(), "3DSolid");
    EXPECT_EQ(s.ContextID(), "3");
    EXPECT_EQ(s.ForceUDUniqueNames(), 1);
    EXPECT_EQ(s.ShowParams(), 0u);
    EXPECT_FALSE(s.DocContextChanged() || s.GUIShowParamChanged() || s.SPCMode() || s.PureClient());
    EXPECT_FALSE(s.GUI);
    EXPECT_EQ(s.ServerConnect, nullptr);
}

// A flag describes the last call only. The first call repeats the defaults and leaves it false, a
// change of either the document or the context sets it, and repeating the same pair clears it
// again.
TEST(SessionStateTest, ChangeFlagsTellWhetherSomethingChanged) {
    TVXSystemState s;
    s.SetDocContext("3DSolid", "3");
    EXPECT_FALSE(s.DocContextChanged());
    s.SetDocContext("3DSolid", "0");
    EXPECT_TRUE(s.DocContextChanged());
    s.SetDocContext("2D", "0");
    EXPECT_TRUE(s.DocContextChanged());
    EXPECT_EQ(s.DocumentID(), "2D");
    s.SetDocContext("2D", "0");
    EXPECT_FALSE(s.DocContextChanged());

    s.SetGUIShowParams(64);
    EXPECT_TRUE(s.GUIShowParamChanged());
    s.SetGUIShowParams(64);
    EXPECT_FALSE(s.GUIShowParamChanged());
}

TEST(SessionStateTest, InsertIsOfferedUnlessBit64IsSet) {
    // 65 is 64 + 1, so other bits do not hide the tested one; 63 sets all the bits below it and
    // 128 the one above.
    const std::pair<quint32, bool> cases[] = {{0, true}, {63, true}, {64, false}, {65, false}, {128, true}};
    for (const auto& [params, can] : cases) {
        TVXSystemState s;
        s.SetGUIShowParams(params);
        EXPECT_EQ(s.CanInsert(), can) << params;
    }
}

TEST(SessionStateTest, DatabaseOptionsTakeTwoKeysExactly) {
    TVXSystemState s;
    s.SetDBOptions("version=5.1\r\nForceUDUniqueNames=0");
    EXPECT_EQ(s.DBVersion(), "5.1");
    EXPECT_EQ(s.ForceUDUniqueNames(), 0);

    // "VERSION" does not match because keys are compared with case, and lines of other keys or
    // without a separator are skipped. "version==7" yields 7, and of two equal keys the last wins.
    s.SetDBOptions(
        "VERSION=9\na=b=c\r\r\nno separator\nversion==7\nForceUDUniqueNames=3\nForceUDUniqueNames=4");
    EXPECT_EQ(s.DBVersion(), "7");
    EXPECT_EQ(s.ForceUDUniqueNames(), 4);
}

TEST(SessionStateTest, ANonNumericUniqueNamesOptionRaisesAfterTheLinesBeforeIt) {
    TVXSystemState s;
    try {
        s.SetDBOptions("version=6.0\nForceUDUniqueNames=yes\nversion=8");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid integer value");
    }
    // Lines are applied one by one: 6.0 was stored before the error, while version=8 after it was
    // never reached.
    EXPECT_EQ(s.DBVersion(), "6.0");
    EXPECT_EQ(s.ForceUDUniqueNames(), 1);
}

TEST(SessionStateTest, TheVaultIsAskedOfTheServerAtEveryCall) {
    TVXSystemState s;
    EXPECT_THROW(s.GetVault(), automation::Error);

    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    TServerConnect link;
    s.ServerConnect = &link;
    QString error;
    ASSERT_EQ(link.Connect(error), 0) << error.toStdString();
    EXPECT_EQ(s.GetVault(), server.vaultPath());
    // With the server gone the path is no longer available, so the earlier answer was not kept.
    server.stop();
    EXPECT_THROW(s.GetVault(), automation::Error);
}

TEST(SessionStateTest, TheSessionFreesItsWindowManager) {
    // Static, because a local struct cannot use the automatic variables of the function around it.
    static int alive = 0;
    struct Forms : TGUIFormsBase {
        Forms() { ++alive; }
        ~Forms() override { --alive; }
    };
    {
        TVXSystemState s;
        s.GUI = std::make_unique<Forms>();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}
