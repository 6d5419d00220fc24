#include "platform/system/ShellOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
ShellOpenHandler& handler() {
    static ShellOpenHandler h;
    return h;
}

bool looksLikeUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && target.contains("://");
}
// How long the desktop handler may take to tell whether it could open the document.
constexpr int kVerdictMs = 1500;

int verdictOf(const QProcess& process) {
    switch (process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1) {
    case 0:
        return shell::Success;
    case 2:
        return shell::FileNotFound;
    case 5:
        return shell::AccessDenied;
    default:
        return shell::NoAssociation;
    }
}

// The desktop's handler gets the document as its one argument. Success is reported only once it handed
// the document to an application: xdg-open exits 0 then, 2 for a missing file, 5 for one it may not
// read, and 3 or 4 when no application takes the type or the application failed. Where xdg-open runs
// the application itself in the foreground it is still running after the wait: the document is open
// as far as can be told, and the process is left to end on its own; a handler that was only slow and
// fails later is reported through lateFailure.
int openWithDesktop(const QString& document, const ShellLateFailure& lateFailure) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty())
        return shell::NoAssociation;
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({document});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return shell::NoAssociation;
    }
    if (!process->waitForFinished(kVerdictMs)) {
        // The opener goes on by itself; the application owns it from now on, so one still running
        // when the program ends is freed with the application rather than lost.
        if (QCoreApplication* app = QCoreApplication::instance())
            process->setParent(app);
        QObject::connect(process, &QProcess::finished, process, [process, lateFailure] {
            const int result = verdictOf(*process);
            process->deleteLater();
            if (result <= 32 && lateFailure)
                lateFailure(result);
        });
        return shell::Success;
    }
    const int result = verdictOf(*process);
    delete process;
    return result;
}
} // namespace

void setShellOpenHandler(ShellOpenHandler h) {
    handler() = std::move(h);
}

QStringList splitArguments(const QString& parameters) {
    return QProcess::splitCommand(parameters);
}

int shellOpen(const QString& target, const QStringList& arguments, const QString& verb,
              ShellLateFailure lateFailure) {
    if (handler())
        return handler()(target, arguments, verb);
    if (target.isEmpty())
        return shell::FileNotFound;
    if (looksLikeUrl(target) && arguments.isEmpty())
        return openWithDesktop(target, lateFailure);
    const QFileInfo fi(target);
    if (!fi.exists())
        return QFileInfo::exists(fi.absolutePath()) ? shell::FileNotFound : shell::PathNotFound;
    if (!fi.isReadable())
        return shell::AccessDenied;
    if (!arguments.isEmpty()) {
        if (!fi.isExecutable() || fi.isDir())
            return shell::BadFormat;
        return QProcess::startDetached(fi.absoluteFilePath(), arguments) ? shell::Success : shell::BadFormat;
    }
    return openWithDesktop(fi.absoluteFilePath(), lateFailure);
}

int shellOpenIn(const QString& folder, const QString& fileName, const QStringList& arguments,
                const QString& verb, ShellLateFailure lateFailure) {
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return shell::FileNotFound;
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    const QString target = dir.absoluteFilePath(fileName);
    if (handler())
        return handler()(target, arguments, verb);
    if (!dir.exists())
        return shell::PathNotFound;
    const QFileInfo fi(target);
    if (!fi.exists())
        return shell::FileNotFound;
    if (!fi.isReadable())
        return shell::AccessDenied;
    if (fi.isFile() && fi.isExecutable())
        return QProcess::startDetached(target, arguments, dir.absolutePath()) ? shell::Success
                                                                              : shell::BadFormat;
    if (!arguments.isEmpty() || fi.isDir())
        return shell::BadFormat;
    return openWithDesktop(target, lateFailure);
}

} // namespace platform
