/*
 * Routes message boxes, file choosers and process starts to whichever service is installed. One
 * shared pointer holds that choice, and null in it stands for the real service, which passes
 * requests to the program's box, Qt's choosers and the shell. The test service puts itself into
 * the pointer when constructed and restores the former value when destroyed. In between it takes
 * answers from three separate queues and records each request, so an answer queued for a message
 * is never used up by a file chooser.
 */
#include "Client/base/DialogService.h"

#include <cstdio>

#include "Client/base/ShellUtils.h"

#include "platform/system/ShellOpen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace {
// Returns a reference to the pointer itself, so SetDialogService can assign through the call.
IDialogService*& Installed() {
    static IDialogService* service = nullptr;
    return service;
}

TDialogService& RealService() {
    static TDialogService service;
    return service;
}

// Without a parent the chooser belongs to the active window; if no window is active either, the
// result is null and the chooser has no parent.
QWidget* ParentOrActive(QWidget* parent) {
    return parent ? parent : QApplication::activeWindow();
}
} // namespace

IDialogService& DialogService() {
    IDialogService* s = Installed();
    return s ? *s : RealService();
}

// The answer is the raw pointer, so it is null when the real service was in use; passing it back
// later restores exactly that state.
IDialogService* SetDialogService(IDialogService* service) {
    IDialogService* previous = Installed();
    Installed() = service;
    return previous;
}

int TDialogService::ExecuteDialog(const TDialogRec& rec) {
    return RunCustomDialog(rec);
}

// Returns at once without waiting for input, so code that asks a question goes on as if the user
// had pressed Escape.
int TConsoleDialogService::ExecuteDialog(const TDialogRec& rec) {
    std::fprintf(stderr, "%s: %s\n", rec.Caption.toLocal8Bit().constData(),
                 rec.Text.toLocal8Bit().constData());
    return TfrmCustomDialog::EscapeResult(rec.Buttons);
}

QString FileChooserFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const int paren = text.indexOf(QLatin1Char('('));
        // Patterns already shown in the text are cut off, since the pair's own are appended below.
        // A text that starts with the parenthesis is kept whole, as cutting it would leave
        // nothing.
        if (paren > 0)
            text = text.left(paren).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        filters << QStringLiteral("%1 (%2)").arg(text, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

// The filter reaches Qt unchanged, so a caller holding the pair form converts it with
// FileChooserFilter first.
QString TDialogService::GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter) {
    return QFileDialog::getOpenFileName(ParentOrActive(parent), caption, directory, filter);
}

QString TDialogService::GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter) {
    return QFileDialog::getSaveFileName(ParentOrActive(parent), caption, directory, filter);
}

QString TDialogService::GetExistingDirectory(QWidget* parent, const QString& caption,
                                             const QString& directory) {
    return QFileDialog::getExistingDirectory(ParentOrActive(parent), caption, directory);
}

void TDialogService::ExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                                 const QString& workDir) {
    ShellExecuteFile(file, parameters, verb, workDir);
}

// Keeps what was installed before, possibly null, so that nested test services unwind to the outer
// one.
TTestDialogService::TTestDialogService() : previous_(SetDialogService(this)) {}

TTestDialogService::~TTestDialogService() {
    // Only the service still installed hands back; one that outlived a later one must not reinstall it.
    if (&DialogService() == this)
        SetDialogService(previous_);
}

void TTestDialogService::Answer(int modalResult) {
    results_.push_back(modalResult);
}

void TTestDialogService::AnswerFile(const QString& path) {
    files_.push_back(path);
}

void TTestDialogService::AnswerExecute(int shellResult) {
    executes_.push_back(shellResult);
}

QStringList TTestDialogService::MessageTexts() const {
    QStringList texts;
    for (const TDialogRequest& r : asked_)
        if (r.Kind == TDialogRequest::Message)
            texts << r.Text;
    return texts;
}

// Counts requests that found their queue empty. Answers still queued that nothing asked for do not
// show here.
int TTestDialogService::Unanswered() const {
    return static_cast<int>(std::count_if(asked_.begin(), asked_.end(), [](auto& r) { return !r.Answered; }));
}

void TTestDialogService::Clear() {
    results_.clear();
    files_.clear();
    executes_.clear();
    asked_.clear();
}

int TTestDialogService::ExecuteDialog(const TDialogRec& rec) {
    TDialogRequest r;
    r.Kind = TDialogRequest::Message;
    r.Caption = rec.Caption;
    r.Text = rec.Text;
    r.Buttons = rec.Buttons;
    r.Default = rec.Default;
    r.DialogType = rec.DialogType;
    // Settled before the pop below, which needs a queue that isn't empty.
    r.Answered = !results_.empty();
    if (r.Answered) {
        r.Result = results_.front();
        results_.pop_front();
    } else {
        r.Result = TfrmCustomDialog::EscapeResult(rec.Buttons);
    }
    asked_.push_back(r);
    return r.Result;
}

// Serves the three choosers from one queue, in the order they are called. With nothing queued the
// path stays empty, which callers read as cancelled; a queued empty path looks the same to them
// but counts as answered.
QString TTestDialogService::ChooseFile(TDialogRequest::TKind kind, const QString& caption,
                                       const QString& directory, const QString& filter) {
    TDialogRequest r;
    r.Kind = kind;
    r.Caption = caption;
    r.Directory = directory;
    r.Filter = filter;
    r.Answered = !files_.empty();
    if (r.Answered) {
        r.Path = files_.front();
        files_.pop_front();
    }
    asked_.push_back(r);
    return r.Path;
}

QString TTestDialogService::GetOpenFileName(QWidget*, const QString& caption, const QString& directory,
                                            const QString& filter) {
    return ChooseFile(TDialogRequest::OpenFile, caption, directory, filter);
}

QString TTestDialogService::GetSaveFileName(QWidget*, const QString& caption, const QString& directory,
                                            const QString& filter) {
    return ChooseFile(TDialogRequest::SaveFile, caption, directory, filter);
}

QString TTestDialogService::GetExistingDirectory(QWidget*, const QString& caption, const QString& directory) {
    return ChooseFile(TDialogRequest::ChooseDirectory, caption, directory, {});
}

void TTestDialogService::ExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                                     const QString& workDir) {
    TDialogRequest r;
    r.Kind = TDialogRequest::Execute;
    r.File = file;
    r.Parameters = parameters;
    r.Verb = verb;
    r.WorkDir = workDir;
    r.Answered = !executes_.empty();
    r.Result = platform::shell::Success;
    if (r.Answered) {
        r.Result = executes_.front();
        executes_.pop_front();
    }
    // Recorded before the throw, so a test can also inspect a start that failed.
    asked_.push_back(r);
    // Follows the ShellExecute convention that results above 32 mean success: a queued 2 throws, a
    // queued 33 returns normally. The message names the file inside the working folder when one is
    // given, so "a.exe" with "/opt" is reported as "/opt/a.exe".
    if (r.Result <= 32)
        throw EShellExecuteError(
            r.Result, ShellFailureText(r.Result, workDir.isEmpty() ? file : QDir(workDir).filePath(file)));
}
