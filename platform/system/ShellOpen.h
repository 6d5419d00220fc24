#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Result codes in the convention the programs expect of a shell start: above 32 is success.
namespace shell {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int OutOfMemory = 8;
constexpr int BadFormat = 11;
constexpr int NoAssociation = 31;
constexpr int DllNotFound = 32;
constexpr int Success = 42;
} // namespace shell

// Opens a document or URL with the desktop's handler, or starts a program with arguments.
// - target is a URL (scheme://...) or a file path;
// - when arguments are given, target must be an executable file: it is started with exactly those
//   arguments, never through a shell command line;
// - otherwise the desktop handler (xdg-open) gets target as its one argument; NoAssociation when the
//   desktop has no application for it (or no handler at all), success only once it was handed on.
// verb is kept for callers that pass one ("open"); "open" and empty are the same here.
// The desktop handler may still be deciding when the result is due (it is then success: an
// application may run in its foreground); when it fails afterwards, lateFailure gets the failure's
// result on the thread's event loop, so that the user still learns of it.
using ShellLateFailure = std::function<void(int result)>;
int shellOpen(const QString& target, const QStringList& arguments = {}, const QString& verb = {},
              ShellLateFailure lateFailure = {});

// Starts the file of that bare name in the folder, with the folder as working folder: a program with
// exactly the arguments (no shell, no search of PATH, so another program of the same name elsewhere is
// never started); a document without arguments goes to the desktop handler as in shellOpen. A name
// holding a folder ("/", "\\", "." or "..") is refused with FileNotFound.
int shellOpenIn(const QString& folder, const QString& fileName, const QStringList& arguments = {},
                const QString& verb = {}, ShellLateFailure lateFailure = {});

// Tests replace the real start; the handler gets what shellOpen was given and answers its result.
using ShellOpenHandler =
    std::function<int(const QString& target, const QStringList& arguments, const QString& verb)>;
void setShellOpenHandler(ShellOpenHandler handler);

// Splits a parameter text the way a command line is split (quotes group words), without a shell.
QStringList splitArguments(const QString& parameters);

} // namespace platform
