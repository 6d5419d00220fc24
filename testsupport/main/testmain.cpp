#include "testsupport/main/EventErrors.h"
#include "testsupport/main/TestSelection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <sqlite3.h>
#include <stdexcept>
#include <stdlib.h>

namespace {

testsupport::TEventErrorHandler& EventErrorHandler() {
    static testsupport::TEventErrorHandler handler;
    return handler;
}

// Catches what a handler of an event raises only while a test asked for it (testsupport/main/EventErrors.h).
class TTestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!EventErrorHandler())
            return QApplication::notify(receiver, event);
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            // A copy: the handler may set another.
            const testsupport::TEventErrorHandler handler = EventErrorHandler();
            if (handler)
                handler(receiver, e);
        } catch (...) {
            const testsupport::TEventErrorHandler handler = EventErrorHandler();
            if (handler)
                handler(receiver, std::runtime_error("Unknown exception"));
        }
        return false;
    }
};

// Every SQLite file a test opens, through a fixture builder or through the program's own connection
// code, lives no longer than its test: waiting for the disk at each commit protects nothing there and
// made the test programs wait on the disk for most of their run. The program itself keeps SQLite's
// default. The pragma reads the schema, which another connection's write may hold locked for a moment:
// it waits for that as the program's connections do, and a pragma that still fails leaves the connection
// as SQLite opened it rather than failing the open (only the speed-up is lost). The wait is taken off
// again: the connection's own code sets its own.
int writeWithoutSync(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 0);
    return SQLITE_OK;
}

// "--vd_test_files=a.cpp,b.cpp": the program of a test group to run, by its source files (removed from
// the arguments; empty when not given).
std::vector<std::string> TakeProgramFiles(int& argc, char** argv) {
    static const char kOption[] = "--vd_test_files=";
    std::vector<std::string> files;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kOption, sizeof kOption - 1) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string list = argv[i] + sizeof kOption - 1;
        size_t start = 0;
        while (start < list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                files.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return files;
}

// Narrows the run to the tests of FILES; false (with the reason on stderr) when they cannot be told
// apart from the group's other programs.
bool SelectProgram(const std::vector<std::string>& files) {
    std::vector<vdtest::RegisteredTest> tests;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            tests.push_back({info.test_suite_name(), info.name(), info.file()});
        }
    }
    const vdtest::TestSelection selection = vdtest::SelectProgramTests(tests, files, GTEST_FLAG_GET(filter));
    if (!selection.error.empty()) {
        std::cerr << "Test selection: " << selection.error << std::endl;
        return false;
    }
    GTEST_FLAG_SET(filter, selection.filter);
    return true;
}

} // namespace

// Every test executable starts with an empty private home (HOME, XDG folders, registry roots all
// point below VD_TEST_HOME), so no test depends on what an earlier run or the developer left behind.
int main(int argc, char** argv) {
    // Run by hand, outside ctest: make a private home anyway, so a test never writes into the real one.
    const std::vector<std::string> programFiles = TakeProgramFiles(argc, argv);
    QByteArray ownHome;
    if (qEnvironmentVariableIsEmpty("VD_TEST_HOME")) {
        char tmpl[] = "/tmp/vd-test-home-XXXXXX";
        if (mkdtemp(tmpl)) {
            ownHome = tmpl;
            qputenv("VD_TEST_HOME", ownHome);
            qputenv("HOME", ownHome);
            qputenv("XDG_CONFIG_HOME", ownHome + "/config");
            qputenv("XDG_DATA_HOME", ownHome + "/data");
            qputenv("XDG_CACHE_HOME", ownHome + "/cache");
            qputenv("XDG_RUNTIME_DIR", ownHome + "/run");
            qputenv("VD_REGISTRY_USER", ownHome + "/registry/user");
            qputenv("VD_REGISTRY_MACHINE", ownHome + "/registry/machine");
        }
    }
    const QString home = qEnvironmentVariable("VD_TEST_HOME");
    if (!home.isEmpty()) {
        QDir(home).removeRecursively();
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = qEnvironmentVariable(var);
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
            }
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&writeWithoutSync));
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = programFiles.empty() || SelectProgram(programFiles) ? RUN_ALL_TESTS() : 2;
    if (!ownHome.isEmpty())
        QDir(QString::fromLocal8Bit(ownHome)).removeRecursively();
    return result;
}

testsupport::TEventErrorHandler testsupport::SetEventErrorHandler(TEventErrorHandler handler) {
    TEventErrorHandler previous = std::move(EventErrorHandler());
    EventErrorHandler() = std::move(handler);
    return previous;
}
