#include "platform/system/ShellOpen.h"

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
// The desktop's handler gets the document as its one argument.
int openWithDesktop(const QString& document) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty())
        return shell::NoAssociation;
    return QProcess::startDetached(opener, {document}) ? shell::Success : shell::NoAssociation;
}
} // namespace

void setShellOpenHandler(ShellOpenHandler h) {
    handler() = std::move(h);
}

QStringList splitArguments(const QString& parameters) {
    return QProcess::splitCommand(parameters);
}

int shellOpen(const QString& target, const QStringList& arguments, const QString& verb) {
    if (handler())
        return handler()(target, arguments, verb);
    if (target.isEmpty())
        return shell::FileNotFound;
    if (looksLikeUrl(target) && arguments.isEmpty())
        return openWithDesktop(target);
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
    return openWithDesktop(fi.absoluteFilePath());
}

} // namespace platform
