/*
 * Shows messages and questions through the dialog service and holds small helpers for dialog
 * settings and windows. The message and question functions fill a TDialogRec with the shared
 * caption, a type and a text, and pass it to ExecuteDialogRec, which turns an exception into
 * mrNone. A question thus counts as confirmed on mrYes alone, and a dialog that failed to show
 * reads as a refusal.
 */
#include "Client/core/DialogTools.h"

#include "Client/core/DialogService.h"
#include "Client/core/Localization.h"

#include <QWidget>
#include <QWindow>

namespace {
// One caption shared by the whole program; it stays in force for later dialogs until
// SetDialogCaption replaces it.
QString& DialogCaption() {
    static QString caption;
    return caption;
}

int AskYesNo(const QString& text, quint8 dialogType) {
    TDialogRec rec;
    InitDialogRec(rec);
    rec.Buttons = mbYesNo;
    rec.DialogType = dialogType;
    rec.Caption = GetDialogCaption();
    rec.Text = text;
    return ExecuteDialogRec(rec);
}
} // namespace

// Assigns a fresh record, so a reused one carries over no buttons, caption or text from an earlier
// dialog.
void InitDialogRec(TDialogRec& rec) {
    rec = TDialogRec();
}

int ExecuteDialogRec(const TDialogRec& rec) {
    try {
        return DialogService().ExecuteDialog(rec);
    } catch (...) {
        return mrNone;
    }
}

void SetDialogCaption(const QString& text) {
    DialogCaption() = text;
}

QString GetDialogCaption() {
    return DialogCaption();
}

void ShowMessageDlg(const QString& text, quint8 dialogType) {
    TDialogRec rec;
    InitDialogRec(rec);
    rec.Caption = GetDialogCaption();
    rec.DialogType = dialogType;
    rec.Text = text;
    ExecuteDialogRec(rec);
}

void ShowError(const QString& text) {
    ShowMessageDlg(text, mtError);
}

void ShowWarning(const QString& text) {
    ShowMessageDlg(text, mtWarning);
}

void ShowInfo(const QString& text) {
    ShowMessageDlg(text, mtInformation);
}

bool ConfirmDlg(const QString& text) {
    return AskYesNo(text, mtConfirmation) == mrYes;
}

bool ConfirmWarningDlg(const QString& text) {
    return AskYesNo(text, mtWarning) == mrYes;
}

bool ConfirmDelete(const QString& name) {
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%1" is
    // shown unchanged.
    const QString text = name.isEmpty()
                             ? LocalizeString("Удалить?")
                             : QString("%1\n\n\"%2\"?").arg(LocalizeString("Удалить объект"), name);
    return ConfirmDlg(text);
}

void GetEditModeCaption(int mode, QString& text) {
    switch (mode) {
    case dmAdd:
        text = LocalizeString("Добавление");
        break;
    case dmEdit:
        text = LocalizeString("Изменение");
        break;
    case dmInform:
        text = LocalizeString("Информация");
        break;
    // An unlisted mode leaves the caller's text as it was, so a default can be set beforehand.
    default:
        break;
    }
}

void FillDialogRec(const TDialogSettings* source, quint8 mode, void* data, TDialogSettings& target) {
    if (source) {
        target = *source;
    } else {
        // Without a source just these two fields are written; the target's other fields keep their
        // values.
        target.Mode = mode;
        target.Data = data;
    }
}

void CopyDialogRec(const TDialogSettings* source, const TDialogSettings& fallback, TDialogSettings& target) {
    target = source ? *source : fallback;
}

void SetWindowOwner(QWidget* window, QWidget* owner) {
    // Ownership applies between top-level windows: an embedded widget is left alone, while the
    // owner may be any widget, since its window() is used.
    if (!window || !owner || !window->isWindow())
        return;
    QWidget* ownerWindow = owner->window();
    window->winId(); // the native windows must exist before one can own the other
    ownerWindow->winId();
    if (QWindow* w = window->windowHandle())
        w->setTransientParent(ownerWindow->windowHandle());
}

void ForceForegroundWindow(QWidget* window) {
    if (!window)
        return;
    // Shown first, because a hidden window cannot be activated.
    window->show();
    window->raise();
    window->activateWindow();
}
