#pragma once

#include "Client/base/DialogToolsForm.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

// The one door through which the program asks the user something or starts an outside program:
// message boxes and questions, file choosers, process starts. Windows never call QMessageBox,
// QFileDialog or the shell themselves, so every window can be tested without a screen.
//
// Program code uses the wrappers of DialogTools.h for messages (ShowError, ConfirmDlg, ...) and the
// service directly for the rest:
//
//     const QString file = DialogService().GetOpenFileName(this, "Импорт", dir, "XML (*.xml)");
//     DialogService().ExecuteFile(path); // raises EShellExecuteError with the user's message
//
// A test installs a TTestDialogService for its scope; it answers from queues, in order, and records
// every request:
//
//     TTestDialogService dialogs;        // installed until it goes out of scope
//     dialogs.Answer(mrYes);             // the next message box answers Yes
//     dialogs.AnswerFile("/tmp/in.xml"); // the next file chooser picks this ("" = cancelled)
//     dialogs.AnswerExecute(platform::shell::NoAssociation); // the next process start fails
//     window.actionDelete->trigger();
//     ASSERT_EQ(dialogs.Asked().size(), 1u);
//     EXPECT_EQ(dialogs.Asked()[0].Text, "Удалить?");
//     EXPECT_EQ(dialogs.Asked()[0].Buttons, mbYesNo);
//     EXPECT_EQ(dialogs.Asked()[0].DialogType, mtConfirmation);
//     EXPECT_EQ(dialogs.Unanswered(), 0);
//
// A request with nothing queued for it gets what Escape would give (the box's cancel result, an empty
// file name) or, for a process start, success; it is recorded and counted in Unanswered().
class IDialogService {
public:
    virtual ~IDialogService() = default;

    // Shows the message box; answers its modal result (mrYes, mrOk, ...), mrNone when it failed.
    virtual int ExecuteDialog(const TDialogRec& rec) = 0;
    // File choosers answer the chosen path, empty when the user cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter) = 0;
    virtual QString GetExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& directory) = 0;
    // Opens a document or starts a program as ShellExecuteFile does; raises EShellExecuteError. With
    // a working folder, file is a bare name started from that folder (no search path).
    virtual void ExecuteFile(const QString& file, const QString& parameters = {},
                             const QString& verb = "open", const QString& workDir = {}) = 0;
};

// The file chooser's filter of a "text|patterns|text|patterns" text (the form the program's localized
// filter texts keep; patterns separated by ";"): Qt's name filters, one per pair, "*.*" meaning every
// file. Qt's chooser lists nothing for a text in the pair form, so every filter passes through here.
QString FileChooserFilter(const QString& pairs);

// The service now installed: the last TTestDialogService alive, else the real one.
IDialogService& DialogService();
// Installs a service (not owned); nullptr puts back the real one. Answers the one it replaced.
IDialogService* SetDialogService(IDialogService* service);

// The real service: the program's message box, Qt's file dialogs and the desktop's handler.
class TDialogService : public IDialogService {
public:
    int ExecuteDialog(const TDialogRec& rec) override;
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) override;
    void ExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                     const QString& workDir) override;
};

// Where no one can see a window (the offscreen platform): message boxes are written to the standard
// error and answered as Escape would answer them; the rest is the real service's.
class TConsoleDialogService : public TDialogService {
public:
    int ExecuteDialog(const TDialogRec& rec) override;
};

// One request the test service received, with the answer it gave.
struct TDialogRequest {
    enum TKind { Message, OpenFile, SaveFile, ChooseDirectory, Execute };
    TKind Kind = Message;
    QString Caption;
    // Message boxes.
    QString Text;
    quint16 Buttons = 0;
    quint16 Default = 0;
    quint8 DialogType = 0;
    // File choosers.
    QString Directory;
    QString Filter;
    // Process starts.
    QString File;
    QString Parameters;
    QString Verb;
    QString WorkDir;
    // The answer: the modal result or shell result, or the path chosen.
    int Result = 0;
    QString Path;
    bool Answered = false;
};

class TTestDialogService : public IDialogService {
public:
    TTestDialogService();
    ~TTestDialogService() override;
    TTestDialogService(const TTestDialogService&) = delete;
    TTestDialogService& operator=(const TTestDialogService&) = delete;

    void Answer(int modalResult);
    void AnswerFile(const QString& path);
    void AnswerExecute(int shellResult);

    const std::vector<TDialogRequest>& Asked() const { return asked_; }
    // The texts of the message boxes asked, in order.
    QStringList MessageTexts() const;
    int Unanswered() const;
    // Forgets what was asked and what is still queued.
    void Clear();

    int ExecuteDialog(const TDialogRec& rec) override;
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) override;
    void ExecuteFile(const QString& file, const QString& parameters, const QString& verb,
                     const QString& workDir) override;

private:
    QString ChooseFile(TDialogRequest::TKind kind, const QString& caption, const QString& directory,
                       const QString& filter);

    IDialogService* previous_;
    std::deque<int> results_;
    std::deque<QString> files_;
    std::deque<int> executes_;
    std::vector<TDialogRequest> asked_;
};
