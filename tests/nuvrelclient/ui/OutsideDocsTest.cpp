/*
 * Checks how opening a document in an outside system behaves, using a fake resolver registered
 * under the class id the client looks up. A test fills the global script, calls OpenPerlaxDocument
 * and compares the calls the fake recorded, the queued message boxes and the addresses handed to
 * the shell. The fixture registers the fake and stores the login before each test and revokes the
 * class afterwards. The availability test stands outside the fixture because it needs to start
 * with no class registered.
 */
#include "nuvrelclient/ui/OutsideDocs.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "platform/system/SecretStore.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

// How the fake resolver of the outside system behaves, and what it was asked.
struct ResolverScript {
    // Counts down by one with each failed log-in, so 1 means fail then succeed, and 2 means two
    // failures in a row.
    int failingLogIns = 0; // log-ins that fail before one succeeds
    QString address;
    int findCode = 0;
    QString findText;
    QStringList calls;
    QString lastPassword;
};
// Global because the class factory creates the fake without arguments; the handlers and the tests
// meet only here.
ResolverScript script;

class FakeResolver : public DispatchObject<FakeResolver, IDispatch> {
public:
    static const DispatchTable<FakeResolver>& dispatchTable() {
        // Built once on the first call and shared by all instances, so the handlers capture
        // nothing and take their answers from script.
        static const DispatchTable<FakeResolver> table = [] {
            DispatchTable<FakeResolver> t;
            t.method(perlax::DispLogIn, "LogIn", 5, 5, [](FakeResolver&, QVariantList& a) {
                script.calls << "login " + a[0].toString();
                script.lastPassword = a[1].toString();
                const bool fail = script.failingLogIns > 0;
                if (fail)
                    --script.failingLogIns;
                a[2] = fail ? "" : "session";
                a[3] = fail ? 7 : 0;
                // The failure text repeats the password, which lets a test prove that it is masked
                // before being shown or logged.
                a[4] = fail ? "wrong password " + a[1].toString() : "";
                return QVariant();
            });
            t.method(perlax::DispFind, "Find", 4, 4, [](FakeResolver&, QVariantList& a) {
                // The answer is copied from script unchecked, so a test can combine address, code
                // and text freely.
                script.calls << "find " + a[0].toString();
                a[1] = script.address;
                a[2] = script.findCode;
                a[3] = script.findText;
                return QVariant();
            });
            t.method(perlax::DispLogOut, "LogOut", 2, 2, [](FakeResolver&, QVariantList& a) {
                script.calls << "logout";
                a[0] = 0;
                a[1] = "";
                return QVariant();
            });
            return t;
        }();
        return table;
    }
};

class OutsideDocsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        // The script outlives each test, so leftover calls or failure counts would spoil the next
        // one.
        script = ResolverScript();
        script.address = "https://docs.example.org/gost/7798-70";
        registerClassObject(perlax::ResolverClassId, {},
                            makeClassFactory([] { return Ptr<IUnknown>(new FakeResolver); }));
        platform::secrets::setBackend(platform::secrets::Backend::File);
        ASSERT_TRUE(platform::secrets::write(perlax::SecretService, "perlax", "s3cret-Pw"));
        platform::RegistryKey key(platform::RegistryRoot::CurrentUser, perlax::SettingsKey);
        ASSERT_TRUE(key.writeString("Perlax_Login", "ivanov"));
        // The registry holds only a reference to the entry written to the secret store above; the
        // log-in test checks that the resolver receives the stored value.
        ASSERT_TRUE(key.writeString("Perlax_Passw", "{secret:perlax}"));
    }
    void TearDown() override {
        revokeClassObject(perlax::ResolverClassId);
        TSystemLog::Done();
    }
    QueuedClientUI ui;
    ShellRecorder shell;
};

TEST(OutsideDocsAvailabilityTest, AnswerIsKeptWithoutTryingAgain) {
    // The answer is cached for the process, so one left by an earlier test has to be dropped
    // first.
    perlax::ForgetAvailability();
    EXPECT_FALSE(IsPerlaxAvailable());
    registerClassObject(perlax::ResolverClassId, {},
                        makeClassFactory([] { return Ptr<IUnknown>(new FakeResolver); }));
    EXPECT_FALSE(IsPerlaxAvailable());
    perlax::ForgetAvailability();
    EXPECT_TRUE(IsPerlaxAvailable());
    revokeClassObject(perlax::ResolverClassId);
    // Still true after the class is revoked: a positive answer is kept just as the negative one
    // was.
    EXPECT_TRUE(IsPerlaxAvailable());
    perlax::ForgetAvailability();
    EXPECT_FALSE(TnvOptionsManager::GetBoolOption(TnvOption::nvoClearFiltersOnPartEdit));
}

TEST_F(OutsideDocsTest, OneFailedLogInThenSuccessOpensTheDocumentSilently) {
    script.failingLogIns = 1;
    OpenPerlaxDocument("ГОСТ 7798-70");
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(script.calls, QStringList({"login ivanov", "login ivanov", "find ГОСТ 7798-70", "logout"}));
    EXPECT_EQ(script.lastPassword, "s3cret-Pw"); // taken from the secret store
    EXPECT_EQ(shell.calls, QStringList{"https://docs.example.org/gost/7798-70"});
}

TEST_F(OutsideDocsTest, TwoFailedLogInsAreShownAndLoggedWithoutThePassword) {
    // Both attempts use up the counter, so a third would succeed; the two recorded calls show that
    // none is made.
    script.failingLogIns = 2;
    ui.messageAnswers = {mrOk};
    OpenPerlaxDocument("ГОСТ 7798-70");
    const QString text = "Ошибка при подключении к системе Перлакс/Сантрел\n\rwrong password *** (7)";
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message, text);
    EXPECT_EQ(ui.messages[0].Caption, "Библиотека Nuvrel");
    EXPECT_EQ(ui.messages[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(LogSubjects("FATAL"), QStringList{text});
    // The log is searched for the UTF-16LE bytes, since a search in another encoding could pass
    // without proving anything.
    EXPECT_FALSE(readAll(LibraryLogPath()).contains(utf16le("s3cret-Pw")));
    EXPECT_EQ(script.calls, QStringList({"login ivanov", "login ivanov"})); // no log-out without a log-in
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(OutsideDocsTest, FindAnswersGiveTheirBoxesAndEveryLogInIsFollowedByLogOut) {
    struct Case {
        const char* what;
        QString address;
        int code;
        QString text;
        QString message;
        TMsgDlgType type;
    };
    // With code 0 an empty address means not found, while a non-zero code is an error. An address
    // that is not a web one is also an error, and the address itself replaces the resolver's text.
    const Case cases[] = {
        {"not found", "", 0, "нет такого", "Документ в системе Перлакс/Сантрел не найден\n\rнет такого",
         TMsgDlgType::mtInformation},
        {"find error", "", 12, "сбой поиска",
         "Ошибка при поиске документа в системе Перлакс/Сантрел\n\rсбой поиска", TMsgDlgType::mtError},
        {"not a web address", "/usr/bin/xterm", 0, "",
         "Ошибка при поиске документа в системе Перлакс/Сантрел\n\r/usr/bin/xterm", TMsgDlgType::mtError},
        {"file address", "file:///etc/passwd", 0, "",
         "Ошибка при поиске документа в системе Перлакс/Сантрел\n\rfile:///etc/passwd", TMsgDlgType::mtError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all cases, so calls and messages are cleared to keep the exact
        // comparisons valid.
        script.calls.clear();
        ui.messages.clear();
        script.address = c.address;
        script.findCode = c.code;
        script.findText = c.text;
        ui.messageAnswers = {mrOk};
        OpenPerlaxDocument("ГОСТ 1");
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].Message, c.message);
        EXPECT_EQ(ui.messages[0].Type, c.type);
        EXPECT_EQ(script.calls, QStringList({"login ivanov", "find ГОСТ 1", "logout"}));
    }
    // The shell's record is not cleared between cases, so this covers all of them.
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(OutsideDocsTest, WithoutTheResolverTheWorkErrorIsShown) {
    revokeClassObject(perlax::ResolverClassId);
    ui.messageAnswers = {mrOk};
    OpenPerlaxDocument("ГОСТ 1");
    ASSERT_EQ(ui.messages.size(), 1);
    // Only the heading is compared; the detail after it is left open.
    EXPECT_TRUE(ui.messages[0].Message.startsWith("Ошибка при работе с системой Перлакс/Сантрел\n\r"));
}

} // namespace
