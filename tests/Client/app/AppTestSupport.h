#pragma once

// The application harness lives with the catalogue fixture; the app tests keep this name for it.
#include "Client/base/Waiting.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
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
// query left open), a process of its own, until it lets go. `how`: as the holder (FileHolder.cpp) takes it;
// `letGoAfterMs`, when given, it lets go by itself after that long.
class OtherProgramHolding {
public:
    explicit OtherProgramHolding(const QString& file, const QString& how = QStringLiteral("exclusive"),
                                 int letGoAfterMs = 0) {
        QStringList arguments{file, how};
        if (letGoAfterMs > 0)
            arguments << QString::number(letGoAfterMs);
        process_.start(QStringLiteral(VD_FILE_HOLDER), arguments);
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

// When the program's wait window first showed and painted, counted from Start().
class TWaitWindowSeen : public QObject {
public:
    TWaitWindowSeen() { QCoreApplication::instance()->installEventFilter(this); }
    ~TWaitWindowSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
    void Start() {
        since_.start();
        shownAfterMs = paintedAfterMs = -1;
        captions.clear();
    }
    qint64 shownAfterMs = -1;
    qint64 paintedAfterMs = -1;
    QStringList captions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<TfrmWait*>(watched);
        if (!window || !since_.isValid())
            return false;
        if (event->type() == QEvent::Show && shownAfterMs < 0) {
            shownAfterMs = since_.elapsed();
            captions << window->CaptionText();
        }
        if (event->type() == QEvent::Paint && paintedAfterMs < 0)
            paintedAfterMs = since_.elapsed();
        return false;
    }

private:
    QElapsedTimer since_;
};
