#pragma once

#include "Client/base/DialogToolsForm.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

// Messages and questions of the program. Every call goes through the dialog service
// (DialogService.h), so a test answers them from its queue.

void InitDialogRec(TDialogRec& rec);
// Shows the box through the dialog service; mrNone when it could not be shown.
int ExecuteDialogRec(const TDialogRec& rec);
// Runs tell at once when no box of ExecuteDialogRec is up, else once the last one is closed, in the
// order given: news that arrives while the user reads a box (the box's own loop runs the program's timers)
// comes after it instead of on top of it. Dropped when context is gone by then.
void AfterMessageBoxes(QObject* context, std::function<void()> tell);

// The caption of every box the wrappers below show; the application sets it to the product name.
void SetDialogCaption(const QString& text);
QString GetDialogCaption();

void ShowMessageDlg(const QString& text, quint8 dialogType);
void ShowError(const QString& text);
void ShowWarning(const QString& text);
void ShowInfo(const QString& text);
// Runs what the user started; an error it raises is told as a command's failure (ShowCommandFailure)
// instead of reaching the event loop.
void ShowErrorsOf(const std::function<void()>& body);
// Yes/No questions; true for Yes.
bool ConfirmDlg(const QString& text);
bool ConfirmWarningDlg(const QString& text);
// A warning whose Yes throws the user's work away: Enter, like Escape, answers No.
bool ConfirmLossDlg(const QString& text);
// "Отказываетесь от внесенных изменений?" and its kind: a question whose Yes drops the edits of a window;
// No is the default, so Enter keeps them.
bool ConfirmDiscardDlg(const QString& text);
// "Удалить объект\n\n\"name\"?", or "Удалить?" without a name.
bool ConfirmDelete(const QString& name = {});

// Modes of an editor call.
enum : quint8 { dmAdd = 0, dmEdit = 1, dmInform = 2 };
// "Добавление", "Изменение" or "Информация"; any other mode leaves the text as it is.
void GetEditModeCaption(int mode, QString& text);

// The small record an editor is called with: the mode and the caller's data.
struct TDialogSettings {
    quint8 Mode = dmAdd;
    void* Data = nullptr;
    // Another program's window that owns the editor (an automation client's "Client"), as the native
    // handle SetWindowOwner takes; 0 for none.
    quintptr OwnerWindow = 0;
};
using PDialogSettings = TDialogSettings*;
// From the source record when given, else from the mode and pointer.
void FillDialogRec(const TDialogSettings* source, quint8 mode, void* data, TDialogSettings& target);
// From the source record when given, else from the fallback.
void CopyDialogRec(const TDialogSettings* source, const TDialogSettings& fallback, TDialogSettings& target);

// Keeps the window above its owner (transient parent) when an owner is given.
void SetWindowOwner(QWidget* window, QWidget* owner);
// The same for a window of another program, named by its native handle (an X11 window id from an
// automation client): where the platform can wrap a foreign window it becomes the window's transient
// parent and the answer is true. Otherwise (no handle, a platform without foreign windows, a handle
// that names no window) nothing changes, and *reason says why for the caller's trace.
bool SetWindowOwner(QWidget* window, quintptr ownerHandle, QString* reason = nullptr);
// Shows the window, raises it and gives it the focus.
void ForceForegroundWindow(QWidget* window);
