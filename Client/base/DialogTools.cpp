#include "Client/base/DialogTools.h"
#include "Client/base/EndingUnasked.h"

#include "Client/base/DialogService.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "platform/sql/SqlEngine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>

namespace {
QString& DialogCaption() {
    static QString caption;
    return caption;
}

int AskYesNo(const QString& text, quint8 dialogType, quint16 defaultButton = 0) {
    TDialogRec rec;
    InitDialogRec(rec);
    rec.Buttons = mbYesNo;
    rec.Default = defaultButton;
    rec.DialogType = dialogType;
    rec.Caption = GetDialogCaption();
    rec.Text = text;
    return ExecuteDialogRec(rec);
}
} // namespace

void InitDialogRec(TDialogRec& rec) {
    rec = TDialogRec();
}

namespace {
int g_boxesOpen = 0;

struct THeldTell {
    QPointer<QObject> context;
    std::function<void()> tell;
};

std::deque<THeldTell>& HeldTells() {
    static std::deque<THeldTell> held;
    return held;
}

void TellHeld() {
    // A tell may show a box of its own: what arrives meanwhile waits for it, and runs after it in turn.
    while (g_boxesOpen == 0 && !HeldTells().empty()) {
        const THeldTell held = std::move(HeldTells().front());
        HeldTells().pop_front();
        if (held.context)
            held.tell();
    }
}
} // namespace

int ExecuteDialogRec(const TDialogRec& rec) {
    ++g_boxesOpen;
    const auto closed = qScopeGuard([] {
        if (--g_boxesOpen == 0 && !HeldTells().empty())
            QTimer::singleShot(0, [] { TellHeld(); });
    });
    try {
        return DialogService().ExecuteDialog(rec);
    } catch (const platform::sql::SqlError&) {
        throw; // what the box's loop ran and the database turned down is told by the caller's handler
    } catch (...) {
        return mrNone;
    }
}

void AfterMessageBoxes(QObject* context, std::function<void()> tell) {
    HeldTells().push_back({context, std::move(tell)});
    TellHeld();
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

void ShowErrorsOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // A read the database turned down goes the way of every command's: the handler tells a lost
        // connection from a refused statement and opens the connection again; another program's lock is
        // said once per act, however many of its steps met it.
        ShowCommandFailure(e);
    }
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

bool ConfirmLossDlg(const QString& text) {
    return AskYesNo(text, mtWarning, mbNo) == mrYes;
}

bool ConfirmDiscardDlg(const QString& text) {
    if (TEndingUnasked::On())
        return true;
    return AskYesNo(text, mtConfirmation, mbNo) == mrYes;
}

bool ConfirmDelete(const QString& name) {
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
    default:
        break;
    }
}

void FillDialogRec(const TDialogSettings* source, quint8 mode, void* data, TDialogSettings& target) {
    if (source) {
        target = *source;
    } else {
        target.Mode = mode;
        target.Data = data;
    }
}

void CopyDialogRec(const TDialogSettings* source, const TDialogSettings& fallback, TDialogSettings& target) {
    target = source ? *source : fallback;
}

void SetWindowOwner(QWidget* window, QWidget* owner) {
    if (!window || !owner || !window->isWindow())
        return;
    QWidget* ownerWindow = owner->window();
    window->winId(); // the native windows must exist before one can own the other
    ownerWindow->winId();
    if (QWindow* w = window->windowHandle())
        w->setTransientParent(ownerWindow->windowHandle());
}

bool SetWindowOwner(QWidget* window, quintptr ownerHandle, QString* reason) {
    const auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!window || !window->isWindow())
        return refuse(QStringLiteral("нет окна, которому назначается владелец"));
    if (ownerHandle == 0)
        return refuse(QStringLiteral("окно владельца не задано"));
    // Only the X11 platform can wrap another program's window; elsewhere (offscreen, Wayland) an
    // X11 id means nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return refuse(QStringLiteral("платформа \"%1\" не поддерживает чужие окна")
                          .arg(QGuiApplication::platformName()));
    QWindow* foreign = QWindow::fromWinId(WId(ownerHandle));
    if (!foreign)
        return refuse(QStringLiteral("окно %1 не существует").arg(ownerHandle));
    // The wrapper goes with the window it owns.
    QObject::connect(window, &QObject::destroyed, foreign, &QObject::deleteLater);
    window->winId();
    if (QWindow* w = window->windowHandle())
        w->setTransientParent(foreign);
    return true;
}

void ForceForegroundWindow(QWidget* window) {
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
