#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Every test executable starts with an empty private home (HOME, XDG folders, registry roots all
// point below VD_TEST_HOME), so no test depends on what an earlier run or the developer left behind.
int main(int argc, char** argv) {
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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
