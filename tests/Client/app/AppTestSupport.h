#pragma once

// The application harness lives with the catalogue fixture; the app tests keep this name for it.
#include "testsupport/catalogue/app/AppHarness.h"

#include <QProcess>
#include <QProcessEnvironment>

// Another process holds the single-instance guard of the program (in the runtime folder of the
// environment given: the test's own by default).
class GuardHolder {
public:
    explicit GuardHolder(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VD_GUARD_HOLDER), {QStringLiteral("VodudorudMutexName")});
        EXPECT_TRUE(process_.waitForReadyRead(10000));
        EXPECT_EQ(process_.readLine().trimmed(), "held");
    }
    ~GuardHolder() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    GuardHolder(const GuardHolder&) = delete;
    GuardHolder& operator=(const GuardHolder&) = delete;

private:
    QProcess process_;
};

// Another program holding the SQLite file in an exclusive transaction (a backup tool, an administrator's
// query left open), a process of its own, until it lets go.
class OtherProgramHolding {
public:
    explicit OtherProgramHolding(const QString& file) {
        process_.start(QStringLiteral(VD_FILE_HOLDER), {file});
        held_ = process_.waitForStarted(10000) && process_.waitForReadyRead(10000) &&
                process_.readAllStandardOutput().startsWith("held");
    }
    ~OtherProgramHolding() { LetGo(); }
    OtherProgramHolding(const OtherProgramHolding&) = delete;
    OtherProgramHolding& operator=(const OtherProgramHolding&) = delete;
    bool Holds() const { return held_; }
    void LetGo() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(10000);
        }
        held_ = false;
    }

private:
    QProcess process_;
    bool held_ = false;
};
