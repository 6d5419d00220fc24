#include "Client/base/CustomApplication.h"
#include "Client/base/SaveFailure.h"

#include "Client/base/ComponentStyles.h"
#include "Client/base/ConfigFile.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Dummy.h"
#include "Client/base/EndingUnasked.h"
#include "Client/base/ErrorsFile.h"
#include "Client/base/HelpCommands.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/Tracer.h"
#include "platform/system/HelpCommands.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/TerminationSignal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <cstdio>
#include <utility>

// ---- Help ------------------------------------------------------------------------------------------

void THelpParams::SetHelpContext(int context) {
    HelpContext = context;
    if (context != 0)
        Flags |= 1;
    else
        Flags &= ~1;
}

void THelpParams::SetButtonName(const QString& name) {
    ButtonName = name;
    if (!name.isEmpty())
        Flags |= 2;
    else
        Flags &= ~2;
}

namespace {
QString g_helpFolder;

void TraceLine(const QString& text) {
    if (TCustomApplication* app = ApplicationInstance())
        if (ICustomTracerPtr tracer = app->Tracer())
            tracer->Trace(text);
}
} // namespace

void SetHelpFolder(const QString& folder) {
    g_helpFolder = folder;
}

QString HelpFolder() {
    return g_helpFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/help")
                                  : g_helpFolder;
}

bool HelpShipped() {
    return !QDir(HelpFolder()).entryList({QStringLiteral("*.html")}, QDir::Files).isEmpty();
}

namespace {
bool IsHelpCommand(const QObject* o) {
    const QString name = o->objectName();
    return name.compare(QLatin1String("ActionHelp"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("btnHelp"), Qt::CaseInsensitive);
}

// Whether the command may be enabled: not when it was marked for pages that do not ship.
bool HelpMayEnable(const QObject* command) {
    const QVariant shipped = command->property("helpShipped");
    return shipped.isValid() ? shipped.toBool() : HelpShipped();
}
} // namespace

void SetHelpCommandEnabled(QWidget* command, bool enabled) {
    if (command)
        command->setEnabled(enabled && HelpMayEnable(command));
}

void SetHelpCommandEnabled(QAction* command, bool enabled) {
    if (command)
        command->setEnabled(enabled && HelpMayEnable(command));
}

void MarkHelpCommands(QWidget* window) {
    if (!window)
        return;
    const bool shipped = HelpShipped();
    for (QAction* a : window->findChildren<QAction*>())
        if (IsHelpCommand(a))
            platform::markHelpCommand(a, shipped);
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (IsHelpCommand(b))
            platform::markHelpCommand(b, shipped);
}

void ShowHelpTopic(int context) {
    const QString page =
        context == -1 ? QStringLiteral("index.html") : QStringLiteral("%1.html").arg(context);
    const QString path = QDir(HelpFolder()).filePath(page);
    if (!QFileInfo(path).isFile()) {
        TraceLine(QStringLiteral("Help page not shipped: %1").arg(path));
        return;
    }
    try {
        DialogService().ExecuteFile(path);
    } catch (const std::exception& e) {
        // The page is shipped and the desktop could not open it: the user is told, with its path.
        TraceLine(QString::fromUtf8(e.what()));
        ShowError(QString::fromUtf8(e.what()));
    }
}

// ---- Component styles ------------------------------------------------------------------------------

namespace {
// The control library's look-and-feel manager is the program's one processor; it is registered with
// the list itself so that no start-up order decides whether windows get their look.
std::vector<std::pair<QString, TComponentProcessorClass>>& Processors() {
    static std::vector<std::pair<QString, TComponentProcessorClass>> list{
        {QStringLiteral("TcxComponentStyleManager"),
         {&TcxComponentStyleManager::ApplyStyle, &TcxComponentStyleManager::ApplyEditable}}};
    return list;
}

// The owned components first (depth first), then the component itself.
void WalkStyle(QObject* component, const TComponentProcessorClass& processor) {
    for (QObject* child : component->children())
        WalkStyle(child, processor);
    if (processor.ApplyStyle)
        processor.ApplyStyle(component);
}
} // namespace

void RegisterComponentProcessor(const QString& key, const TComponentProcessorClass& processor) {
    for (const auto& entry : Processors())
        if (entry.first == key)
            return;
    Processors().emplace_back(key, processor);
}

void ApplyComponentStyles(QObject* component) {
    if (!component)
        return;
    for (const auto& entry : Processors())
        WalkStyle(component, entry.second);
}

void ApplyComponentProcessors(QObject* component, bool editable) {
    if (!component)
        return;
    for (const auto& entry : Processors()) {
        for (QObject* child : component->children())
            WalkStyle(child, entry.second);
        if (entry.second.ApplyEditable)
            if (auto* widget = qobject_cast<QWidget*>(component))
                entry.second.ApplyEditable(widget, editable);
    }
}

// ---- Managed forms ---------------------------------------------------------------------------------

namespace {
// The form managers that exist. A freed form leaves the lists of each of them, whichever manager its
// Manager names by then: a form put into a second manager's list, or whose Manager was pointed
// elsewhere, would otherwise stay in a list as a freed pointer.
QList<TFormManager*>& LiveFormManagers() {
    // Never freed: a manager of an application that is itself a static ends after the other statics.
    static auto* managers = new QList<TFormManager*>;
    return *managers;
}

// The session a window serves when made or shown: a session's own window that session, whoever shows
// it; a window opened from another the same session as that one, whichever call is running meanwhile;
// else the session whose call is running (the desktop's outside automation calls).
TApplicationClient* ServedSession(const TManagedForm* form) {
    if (auto* own = qobject_cast<const TApplicationClientForm*>(form); own && own->ClientSession())
        return own->ClientSession();
    for (QWidget* owner = form->parentWidget(); owner; owner = owner->parentWidget())
        if (auto* parent = qobject_cast<TManagedForm*>(owner))
            return parent->Session.Get();
    TCustomApplication* app = ApplicationInstance();
    return app ? app->ActiveClient() : nullptr;
}
} // namespace

TSessionHandle::TSessionHandle(TApplicationClient* session) : session_(session) {
    if (session)
        alive_ = session->alive_;
}

TManagedForm::TManagedForm(QWidget* parent) : QDialog(parent) {
    if (TCustomApplication* app = ApplicationInstance())
        Manager = app->FormManager();
    Session = ServedSession(this);
    if (Manager) {
        Manager->Forms.prepend(this);
        Manager->FormCreated(this);
    }
    Placed = true;
}

TManagedForm::~TManagedForm() {
    // Freed during its own modal run (by a client's call or a slot of its own): the run ends with it.
    if (modalLoop_)
        modalLoop_->exit();
    // The bars lose their actions as the children go, after this form is gone: nothing of it may hear.
    delete barWatcher_;
    const QList<TFormManager*> managers = LiveFormManagers();
    for (TFormManager* manager : managers) {
        if (manager->Forms.contains(this)) {
            manager->FormDestroyed(this);
            manager->Forms.removeAll(this);
        }
        manager->ShownForms.removeAll(this);
    }
}

QString TManagedForm::FormClassName() const {
    return QString::fromLatin1(metaObject()->className());
}

QString TManagedForm::GetSettingsKey() const {
    if (OwnerForm)
        return QStringLiteral("%1.%2").arg(OwnerForm->GetSettingsKey(), FormClassName());
    return FormClassName();
}

void TManagedForm::GetHelpParams(THelpParams& params) {
    params.SetButtonName(QStringLiteral("btnHelp"));
}

void TManagedForm::ShowHelp(int context) {
    ShowHelpTopic(context);
}

ICustomTracerPtr TManagedForm::GetTracer() const {
    TCustomApplication* app = ApplicationInstance();
    return app ? app->Tracer() : nullptr;
}

int TManagedForm::ShowModal() {
    if (isVisible()) {
        ShowError(LocalizeString(QStringLiteral("\"%s\" уже используется!"))
                      .replace(QStringLiteral("%s"), windowTitle()));
        return mrCancel;
    }
    const int result = exec();
    return result == QDialog::Rejected ? int(mrCancel) : result;
}

int TManagedForm::exec() {
    if (modalLoop_) {
        qWarning("TManagedForm::exec: the window already runs modally");
        return -1;
    }
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    setResult(0);
    const QPointer<TManagedForm> guard(this);
    show();
    // The opening itself may end the window: a read it makes refused and told, the user's or a
    // client's close while a message of the opening was up. Hidden by then, it has nothing left to run.
    if (guard && !isVisible()) {
        // Qt makes the native window visible after the show event, whatever the event did: one left
        // showing for a hidden window would stay modal, keeping the user's input from every other window.
        if (QWindow* native = windowHandle(); native && native->isVisible())
            destroy();
    } else if (guard) {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (guard)
            modalLoop_ = nullptr;
    }
    if (!guard)
        return QDialog::Rejected;
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    const int answer = result();
    if (deleteOnClose)
        delete this;
    return answer;
}

void TManagedForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // A window kept between showings serves whoever shows it now: one first made for a client's
        // call is the desktop's when the user opens it again.
        Session = ServedSession(this);
        FormShow();
    }
}

void TManagedForm::FormShow() {
    // The localizer trims and translates the captions once the form's children exist.
    if (!localized_) {
        localized_ = true;
        if (Manager && Manager->LocalizeForms)
            Localizer().LocalizeComponent(this);
    }
    ApplyComponentStyles(this);
    THelpParams params;
    GetHelpParams(params);
    int context = params.HelpContext;
    if (context == 0)
        context = GetHelpContext();
    helpContext_ = context;
    if (!params.ButtonName.isEmpty())
        BindHelpButton(params.ButtonName, context);
    MarkHelpCommands(this);
    // The window's default size takes the room its bars and layout need before it is centred and
    // stored; a stored placement (the size the user left) then wins, and whatever came out is moved,
    // then narrowed, onto the screen. From here on only contents that need more widen it again, so a
    // window the user narrowed stays narrow.
    const int need = ContentsWidth();
    if (need > width())
        resize(need, height());
    if (Manager) {
        Manager->ShownForms.prepend(this);
        inShownForms_ = true;
        if (Placed)
            Manager->BeforeShow(this);
        Manager->FormShown(this);
    }
    widestNeed_ = std::max(widestNeed_, need);
    KeepOnScreen(this);
    WatchBars();
}

namespace {
// Passes the events of the objects it watches to a handler; never takes them.
class TEventWatcher : public QObject {
public:
    TEventWatcher(QObject* parent, std::function<void(QEvent*)> handler)
        : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        handler_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> handler_;
};
} // namespace

bool TManagedForm::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A text that changes while the window shows (a wizard's status line names its object once the
    // window is up) asks the layout again: the window takes the room the layout now needs.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        WidenForContents();
    return handled;
}

void TManagedForm::WatchBars() {
    // Commands that show once the window is up (a selection made, the focus come to a pane) need their
    // room too: the window grows when its bars' commands change, once the change is over.
    if (!barWatcher_)
        barWatcher_ = new TEventWatcher(this, [this](QEvent* event) {
            const QEvent::Type type = event->type();
            if (widenPending_ || (type != QEvent::ActionChanged && type != QEvent::ActionAdded &&
                                  type != QEvent::ActionRemoved))
                return;
            widenPending_ = true;
            QTimer::singleShot(0, this, [this] {
                widenPending_ = false;
                if (isVisible())
                    WidenForContents();
            });
        });
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (!bar->property("vdWidthWatched").toBool()) {
            bar->setProperty("vdWidthWatched", true);
            bar->installEventFilter(barWatcher_);
        }
}

int TManagedForm::ContentsWidth() const {
    // A command a bar has no room for goes to its "››" menu, where a user does not look for it, and a
    // text the layout cannot give its width (the window's minimum set smaller) is cut: the window is at
    // least as wide as its widest bar and its layout need, within the screen.
    int need = layout() ? minimumSizeHint().width() : 0;
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        if (bar->isHidden() || bar->orientation() != Qt::Horizontal || bar->window() != this)
            continue;
        // Every shown item at its preferred width, as the bar lays them out side by side.
        const QStyle* style = bar->style();
        int items = 0, count = 0;
        for (QAction* action : bar->actions()) {
            if (!action->isVisible())
                continue;
            QWidget* item = bar->widgetForAction(action);
            items += action->isSeparator()
                         ? style->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, bar)
                     : item ? item->sizeHint().width()
                            : 0;
            ++count;
        }
        const QMargins margins = bar->contentsMargins();
        const int frame = 2 * (style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, bar) +
                               style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, bar));
        const int handle =
            bar->isMovable() ? style->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar) : 0;
        const int spacing = bar->layout() ? bar->layout()->spacing() : 0;
        // The bar where it stands, with what lies left and right of it as it is: the window needs what
        // the bar lacks, and no more (a bar in a right-hand pane does not double the pane beside it).
        const int left = std::max(0, bar->mapTo(this, QPoint(0, 0)).x());
        const int right = std::max(0, width() - left - bar->width());
        need = std::max(need, left + right + margins.left() + margins.right() + frame + handle + items +
                                  spacing * std::max(0, count - 1));
    }
    if (const QScreen* shown = screen())
        need = std::min(need, shown->availableGeometry().width() - (frameGeometry().width() - width()));
    return std::min(need, maximumWidth());
}

void TManagedForm::WidenForContents() {
    // Only contents that need more than they did widen the window: a layout run or a changed command
    // that needs no more leaves the width the user gave it.
    const int need = ContentsWidth();
    if (need <= widestNeed_)
        return;
    widestNeed_ = need;
    if (need > width()) {
        resize(need, height());
        KeepOnScreen(this);
    }
}

QRect KeptInside(QRect frame, const QRect& area) {
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.left() + area.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.top() + area.height() - frame.height()));
    return frame;
}

void KeepOnScreen(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect fitted = KeptInside(frame, area);
    // The frame's borders and title are the window system's: the window's own size is what is left.
    const QSize size = (fitted.size() - (frame.size() - window->size())).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // A window whose minimum is wider or taller than the screen starts at the area's left or top edge.
    QPoint place = fitted.topLeft();
    if (window->frameGeometry().width() > area.width())
        place.setX(area.left());
    if (window->frameGeometry().height() > area.height())
        place.setY(area.top());
    if (place != frame.topLeft())
        window->move(place);
}

void TManagedForm::BindHelpButton(const QString& name, int context) {
    for (QObject* child : findChildren<QObject*>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        child->setProperty("helpContext", context);
        if (child->property("helpBound").toBool())
            return;
        child->setProperty("helpBound", true);
        QPointer<QObject> source(child);
        auto show = [source] {
            if (source)
                ShowHelpTopic(source->property("helpContext").toInt());
        };
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            ConnectGuarded(button, &QAbstractButton::clicked, this, show);
        else if (auto* action = qobject_cast<QAction*>(child))
            ConnectGuarded(action, &QAction::triggered, this, show);
        return;
    }
}

void TManagedForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Minimised, the window is still open: its modal run goes on.
    if (modalLoop_ && !isVisible())
        modalLoop_->exit();
    if (event->spontaneous() || !Manager)
        return;
    if (Placed)
        Manager->AfterHide(this);
    Manager->FormHidden(this);
}

void TManagedForm::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    if (event->isAccepted())
        FormClosed();
}

void TManagedForm::done(int result) {
    QDialog::done(result);
    FormClosed();
}

void TManagedForm::FormClosed() {
    if (!Manager || !inShownForms_)
        return;
    inShownForms_ = false;
    Manager->ShownForms.removeOne(this);
    Manager->FormClosed(this);
}

// ---- Form manager ----------------------------------------------------------------------------------

TFormManager::TFormManager(TCustomApplication* application) : application_(application) {
    LiveFormManagers().append(this);
}

TFormManager::~TFormManager() {
    LiveFormManagers().removeOne(this);
    // Forms that outlive the manager no longer report to it; a form listed here that reports to
    // another manager keeps that one.
    for (const QList<TManagedForm*>* list : {&Forms, &ShownForms})
        for (TManagedForm* form : *list)
            if (form->Manager == this)
                form->Manager = nullptr;
}

namespace {
// A form docked into another window is laid out by its host: it neither takes a stored placement
// (which would move it off the host's area, or size it to the window it is shown alone as) nor
// stores its place inside the host under the key of that window.
bool TakesPlacement(TManagedForm* form) {
    return form->isWindow() && !dynamic_cast<INoFormPlacement*>(form);
}
} // namespace

void TFormManager::BeforeShow(TManagedForm* form) {
    if (TakesPlacement(form))
        RestorePlacement(form);
    if (auto* client = dynamic_cast<IFormSettingsClient*>(form))
        client->LoadSettings(GetFormSettings(form));
}

void TFormManager::AfterHide(TManagedForm* form) {
    if (TakesPlacement(form))
        SavePlacement(form);
    if (auto* client = dynamic_cast<IFormSettingsClient*>(form))
        client->SaveSettings(GetFormSettings(form));
}

bool TFormManager::BroadcastCommand(const QString& command) {
    for (TManagedForm* form : Forms)
        if (auto* target = dynamic_cast<IFormCommandTarget*>(form))
            return target->ExecuteCommand(command);
    return true;
}

namespace {
QList<QPointer<TManagedForm>> Guarded(const QList<TManagedForm*>& forms) {
    QList<QPointer<TManagedForm>> list;
    for (TManagedForm* form : forms)
        list << QPointer<TManagedForm>(form);
    return list;
}
} // namespace

bool TFormManager::Notify(int parameter, QString* failure) {
    QString why;
    if (!CanReload(&why)) {
        if (failure)
            *failure = why;
        return false;
    }
    const auto forms = Guarded(Forms);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (auto* closed = dynamic_cast<IClosedOnNotify*>(it->data())) {
            closed->Notify(parameter);
            delete it->data();
        }
    const auto listeners = Guarded(Forms);
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        if (auto* listener = dynamic_cast<INotifyListener*>(it->data()))
            listener->BeforeNotify(parameter);
    // A failed reading leaves the session as it was: the listeners bind to it again, or the windows
    // would stay empty and their commands off.
    bool read = true;
    try {
        Activate();
    } catch (const std::exception& e) {
        read = false;
        // A read the database turned down is said in the program's words, never the driver's.
        why = FailureText(e);
    }
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        if (auto* listener = dynamic_cast<INotifyListener*>(it->data()))
            listener->AfterNotify(parameter);
    if (failure)
        *failure = why;
    return read;
}

void TFormManager::ShowHiddenClientForm() {
    for (TManagedForm* form : Forms) {
        auto* clientForm = qobject_cast<TApplicationClientForm*>(form);
        if (!clientForm)
            continue;
        const quint8 flags = clientForm->StateFlags;
        if (clientForm->GetCOMClient() == nullptr && (flags & 4) && (flags & 8) && !(flags & 16)) {
            clientForm->show();
            return;
        }
    }
}

// ---- UI sessions -----------------------------------------------------------------------------------

namespace {
TClientFormFactory& ClientFormFactory() {
    static TClientFormFactory factory;
    return factory;
}
} // namespace

void RegisterClientFormClass(TClientFormFactory factory) {
    ClientFormFactory() = std::move(factory);
}

TClientFormFactory ClientFormClass() {
    return ClientFormFactory();
}

TApplicationClient::TApplicationClient(TCustomApplication* application, QObject* comClient)
    : application_(application), comClient_(comClient) {
    if (application_)
        application_->Clients.append(this);
    if (!comClient_)
        SetActive(true);
}

TApplicationClient::~TApplicationClient() {
    if (application_)
        application_->Clients.removeAll(this);
    try {
        delete form_.data();
    } catch (...) {
        // Freeing the session's window must not stop the session's end.
    }
}

TApplicationClientForm* TApplicationClient::CreateForm() {
    if (form_)
        return form_;
    const TClientFormFactory factory = ClientFormClass();
    if (!factory)
        return nullptr;
    form_ = factory();
    if (form_)
        form_->SetClient(this);
    return form_;
}

bool TApplicationClient::HasVisibleForm() const {
    return form_ && form_->isVisible();
}

void TApplicationClient::SetActive(bool active) {
    if (active && application_)
        for (TApplicationClient* other : application_->Clients)
            if (other != this)
                other->active_ = false;
    active_ = active;
}

TFormManager* TApplicationClient::GetFormManager() const {
    return application_ ? application_->FormManager() : nullptr;
}

TActiveSessionScope::TActiveSessionScope(TApplicationClient* session)
    : application_(session ? session->Application() : nullptr), session_(session),
      previous_(application_ ? application_->ActiveClient() : nullptr) {
    if (session)
        session->SetActive(true);
}

TActiveSessionScope::~TActiveSessionScope() {
    TApplicationClient* back = previous_.Get();
    if (!back && application_)
        back = application_->MainClient();
    if (back)
        back->SetActive(true);
    else if (TApplicationClient* session = session_.Get())
        session->SetActive(false);
}

bool TApplicationClient::OwnsFlaggedForm() const {
    if (TFormManager* manager = GetFormManager())
        for (TManagedForm* form : manager->ShownForms)
            if (form->Session == this && form->isModal() && form->isVisible())
                return true;
    return false;
}

TApplicationClientForm::TApplicationClientForm(QWidget* parent) : TManagedForm(parent) {}

bool TApplicationClientForm::SelectLocation(QString& text) {
    const QString chosen = ExecuteSelect();
    if (chosen.isEmpty())
        return false;
    text = chosen;
    return true;
}

TCustomApplication* TApplicationClientForm::GetClientData() const {
    return client_ ? client_->Application() : nullptr;
}

QObject* TApplicationClientForm::GetCOMClient() const {
    return client_ ? client_->COMClient() : nullptr;
}

void TApplicationClientForm::showEvent(QShowEvent* event) {
    StateFlags &= ~sfHidden;
    TManagedForm::showEvent(event);
}

void TApplicationClientForm::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        StateFlags |= sfHidden | sfHiddenFlag;
    TManagedForm::hideEvent(event);
}

void TApplicationClientForm::changeEvent(QEvent* event) {
    TManagedForm::changeEvent(event);
    // Minimising is not passed on: the window disappears after 100 ms and the application's
    // activation shows it again.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (TCustomApplication* app = GetClientData())
            app->StartHideTimer(this);
    }
}

void TApplicationClientForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (TCustomApplication* app = GetClientData())
        app->CloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TManagedForm::closeEvent(event);
}

// ---- The platform application -----------------------------------------------------------------------

namespace {
TExceptionEvent g_exceptionEvent;
} // namespace

TPlatformApplication::TPlatformApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPlatformApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // An event handled while a call to the database server waits for its answer (a repaint) whose read
        // was refused unasked: the act tells what its own call meets.
        if (IsRefusedInServerWait(e))
            return false;
        HandleApplicationException(receiver, e);
    } catch (...) {
        HandleApplicationException(receiver, std::runtime_error("Unknown exception"));
    }
    return false;
}

void SetApplicationExceptionEvent(TExceptionEvent handler) {
    g_exceptionEvent = std::move(handler);
}

bool ApplicationExceptionEventBound() {
    return bool(g_exceptionEvent);
}

void HandleApplicationException(QObject* sender, const std::exception& e) {
    // A read refused while a call to the database server waited for its answer (a display drawn during the
    // wait), handed on after it: the act told what its own call met.
    if (IsRefusedInServerWait(e)) {
        if (TCustomApplication* app = ApplicationInstance())
            if (ICustomTracerPtr tracer = app->Tracer())
                tracer->Trace(QStringLiteral("Not shown: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    NoteDatabaseErrorHandedOn(e);
    if (g_exceptionEvent) {
        // Copied: the handler may unbind itself.
        const TExceptionEvent handler = g_exceptionEvent;
        handler(sender, e);
        return;
    }
    // The platform's default handler: the message, no database probe.
    ShowError(QString::fromUtf8(e.what()));
}

void HideApplicationWindow() {
    // The platform has no taskbar window of its own apart from the top-level windows.
}

void ShowApplicationWindow() {}

// ---- The application object ------------------------------------------------------------------------

namespace {
TApplicationFactory& ApplicationFactory() {
    static TApplicationFactory factory;
    return factory;
}
std::unique_ptr<TCustomApplication>& ApplicationObject() {
    static std::unique_ptr<TCustomApplication> object;
    return object;
}
bool g_commandLineComStarted = false;
bool g_creating = false;
bool g_freeing = false; // nothing is created anew while the object goes
} // namespace

TCustomApplication* ApplicationInstance() {
    auto& object = ApplicationObject();
    if (!object && !g_creating && !g_freeing && ApplicationFactory()) {
        g_creating = true;
        object = ApplicationFactory()(0);
        if (object)
            object->Initialize();
        g_creating = false;
    }
    return object.get();
}

void RegisterApplicationClass(TApplicationFactory factory) {
    ApplicationFactory() = std::move(factory);
}

void FreeApplicationInstance() {
    g_freeing = true;
    ApplicationObject().reset();
    g_freeing = false;
}

bool TCustomApplication::CommandLineComStarted() {
    return g_commandLineComStarted;
}

void TCustomApplication::SetCommandLineComStarted(bool value) {
    g_commandLineComStarted = value;
}

TCustomApplication::TCustomApplication(quint8 flags) : flags_(flags) {
    hideTimer_.setSingleShot(false);
    hideTimer_.setInterval(100);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { HideTimerElapsed(); });
}

void TCustomApplication::Initialize() {
    try {
        tracer_ = std::make_shared<TAppDataFileTracer>(true, QStringLiteral(".txt"), QStringLiteral("Log"),
                                                       GetAppName(), QStringLiteral("Vornik"));
    } catch (const EInOutError&) {
        tracer_.reset(); // the program runs without a trace file
    }
    StateCode = 0;
    idle_.AttachToEventLoop();
    SetApplicationExceptionEvent(
        [this](QObject* sender, const std::exception& e) { ExceptionFilter(sender, e); });
    formManager_ = MakeFormManager();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        activation_ = std::make_unique<QObject>();
        ConnectGuarded(gui, &QGuiApplication::applicationStateChanged, activation_.get(),
                       [this](Qt::ApplicationState state) {
                           if (state == Qt::ApplicationActive)
                               DoActivate();
                       });
    }
}

TCustomApplication::~TCustomApplication() {
    SetActive(false);
    activation_.reset();
    idle_.DetachFromEventLoop();
    while (!Clients.isEmpty())
        delete Clients.takeLast();
    delete mainForm_.data();
    formManager_.reset();
    SetApplicationExceptionEvent(nullptr);
    tracer_.reset();
    // The program that ended on a signal is gone with its application: a start after it (the tests'
    // next) waits as any start does.
    platform::system::noteEndingOnSignal(false);
}

std::unique_ptr<TFormManager> TCustomApplication::MakeFormManager() {
    return std::make_unique<TFormManager>(this);
}

QString TCustomApplication::GetAppName() const {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString TCustomApplication::LocalizeText(const QString& text) const {
    return Localizer().Translate(text, QStringLiteral("CustomApplication"));
}

void TCustomApplication::TerminateWithMessage(const QString& text, bool terminate) {
    lastMessage_ = text;
    if (!text.isEmpty()) {
        // Nobody answers a message box in an unattended run: it would keep the run from ending.
        if (CanShowMessages() && !Unattended())
            ShowError(text);
        else if (tracer_)
            tracer_->Trace(text);
    }
    SetTerminated(terminate);
}

void TCustomApplication::SetTerminated(bool value) {
    terminated_ = value;
    if (value && !terminateNotified_) {
        terminateNotified_ = true;
        if (OnTerminate)
            OnTerminate(this);
        SetApplicationExceptionEvent(
            [this](QObject* sender, const std::exception& e) { ExceptionFilter(sender, e); });
        tracer_.reset();
    }
}

int TCustomApplication::VisibleClientCount() const {
    int n = 0;
    for (TApplicationClient* client : Clients)
        if (client->HasVisibleForm())
            ++n;
    return n;
}

TApplicationClient* TCustomApplication::MainClient() const {
    if (comStarted_ || Clients.isEmpty())
        return nullptr;
    return Clients.first();
}

TApplicationClient* TCustomApplication::ActiveClient() const {
    for (TApplicationClient* client : Clients)
        if (client->Active())
            return client;
    return nullptr;
}

void TCustomApplication::ExceptionFilter(QObject* sender, const std::exception& e) {
    for (const auto& ignored : IgnoredExceptions)
        if (ignored(e))
            return;
    // The filter stays for every later error: one that went unhandled would show the raw text, and a
    // lost database would never be noticed. An error raised while another's message is on the screen
    // (a window under it repainting and failing again) is traced only, so boxes never pile up.
    if (handlingException_) {
        if (tracer_)
            tracer_->Trace(QString::fromUtf8(e.what()));
        return;
    }
    handlingException_ = true;
    const auto handled = qScopeGuard([this] { handlingException_ = false; });
    HandleException(sender, e);
}

void TCustomApplication::CloseQuery(QObject* sender, bool& canClose) {
    if (qobject_cast<TfrmDummy*>(sender)) {
        canClose = MainClient() != nullptr && ClientCount() == 1;
        return;
    }
    auto* form = qobject_cast<TApplicationClientForm*>(sender);
    if (!form || form->GetCOMClient())
        return;
    if (ClientCount() <= 1) {
        // The last session ends with the program: its unwritten work is never dropped unasked.
        canClose = MayEndWithUnsavedWork();
        if (!canClose)
            return;
        if (mainForm_) {
            CloseClients(false);
            CloseMainForm();
        }
        return;
    }
    canClose = false;
    form->StateFlags |= TApplicationClientForm::sfClosedByUser;
    form->hide();
    HideApplicationWindow();
}

namespace {
// CloseOnTermination closes the modal windows of an act whose wait the signal ended (one a turn of the
// loop): they close unasked until the catalogue window's turn.
bool& EndingUnasked() {
    static bool unasked = false;
    return unasked;
}

// CloseOnTermination closes the windows: the loop's end that follows is the program's end on the signal.
bool& ClosingOnSignal() {
    static bool closing = false;
    return closing;
}
} // namespace

void TCustomApplication::CloseOnTermination() {
    if (starting_) {
        // Asked during the start (an upgrade running, its dialog open): the window there is closed now,
        // its work done or stopped as closing it does, and the start ends before the catalogue window.
        endAsked_ = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        return;
    }
    // The signal came while an act waited: the act's windows close unasked, and the program ends without
    // waiting for anyone.
    if (TEndingUnasked::On())
        EndingUnasked() = true;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Work that waits to be written is asked about before any window goes: after "Нет" the program
        // stays as the user left it, the tool's window with it.
        if (!EndingUnasked() && !MayEndWithUnsavedWork())
            return;
        const QPointer<QWidget> window = modal;
        {
            const TEndingUnasked unasked(EndingUnasked());
            window->close();
        }
        // Its own loop ends once this handler returns; the rest follows after it.
        if (!window || !window->isVisible())
            QTimer::singleShot(0, [this] { CloseOnTermination(); });
        else
            EndingUnasked() = false;
        return;
    }
    // What waited to be written is not: the database kept the act waiting until the end was asked.
    const TEndingUnasked unasked(std::exchange(EndingUnasked(), false));
    const QScopedValueRollback<bool> closing(ClosingOnSignal(), true);
    TApplicationClient* main = MainClient();
    const QPointer<TApplicationClientForm> form = main ? main->Form() : nullptr;
    if (form && form->isVisible()) {
        form->close();
        // Refused (the window kept itself open), or closed and the loop ends: nothing more to do.
        if (!form || form->isVisible() || !(form->StateFlags & TApplicationClientForm::sfClosedByUser))
            return;
    }
    // Automation sessions, or the catalogue window only hidden beside them: all sessions end, the
    // unwritten work not without the user's word.
    if (!MayEndWithUnsavedWork())
        return;
    CloseClients(false);
    if (mainForm_) {
        CloseMainForm();
    } else {
        platform::system::noteEndingOnSignal(true);
        QCoreApplication::exit(0);
    }
}

void TCustomApplication::ComLastRelease(bool& shutDown) {
    shutDown = false;
    TApplicationClient* main = MainClient();
    if (!main || (main->Form() && (main->Form()->StateFlags & TApplicationClientForm::sfClosedByUser))) {
        CloseClients(false);
        shutDown = true;
    }
}

void TCustomApplication::StartHideTimer(TApplicationClientForm* form) {
    hideTarget_ = form;
    hideTimer_.setInterval(100);
    hideTimer_.start();
}

void TCustomApplication::HideTimerElapsed() {
    hideTimer_.stop();
    if (hideTarget_)
        hideTarget_->hide();
    hideTarget_.clear();
}

void TCustomApplication::DoIdle() {
    if (idle_.Enabled)
        idle_.RunJobs();
}

QWidget* TCustomApplication::CreateMainForm() {
    auto* dummy = new TfrmDummy();
    dummy->CloseQueryHandler = [this](QObject* sender, bool& canClose) { CloseQuery(sender, canClose); };
    return dummy;
}

void TCustomApplication::SetActive(bool active) {
    if (active_ && !active) {
        if (flags_ & afSingleInstance)
            mutex_.reset();
    } else if (!active_ && active) {
        if (flags_ & afSingleInstance) {
            mutex_ = std::make_unique<platform::SingleInstanceGuard>(GetMutexName());
            if (!mutex_->tryAcquire()) {
                // A lock file the disk has no room for is no second copy of the program.
                const QString why =
                    mutex_->heldElsewhere()
                        ? LocalizeText(QStringLiteral("Приложение уже запущено."))
                        : LocalizeText(
                              QStringLiteral(
                                  "Файл «%1» не записан: нет места на диске или нет прав на запись."))
                              .arg(QDir::toNativeSeparators(mutex_->lockFilePath()));
                if (!mutex_->heldElsewhere())
                    ExitCode = kExitStartFailed;
                mutex_.reset();
                TerminateWithMessage(why, false);
                terminated_ = true;
            }
        }
        // The bus server's last release reaches ComLastRelease through the automation start.
    }
    active_ = active;
}

bool TCustomApplication::ErrorsFileAccepted() {
    // The catalogue's files are refused by name even while they do not exist. A configuration that
    // cannot be read names none; its failure is the start's own, reported when the catalogue connects.
    QString connection;
    try {
        connection = ReadConnectionString();
    } catch (const EConfigFileError&) {
    }
    const QString refusal = ErrorsFileRefusal(ErrorsFileName, connection);
    if (refusal.isEmpty())
        return true;
    if (tracer_)
        tracer_->Trace(refusal);
    std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
    ExitCode = kExitUnattendedUpgradeFailed;
    UnattendedOutcomeReported = true;
    return false;
}

void TCustomApplication::EndUnattendedRun() {
    if (UnattendedOutcomeReported)
        return;
    // The run ended before the catalogue's upgrade could run: the caller learns why from the file.
    ExitCode = kExitUnattendedUpgradeFailed;
    QString reason = lastMessage_;
    if (reason.isEmpty())
        reason = LocalizeText(loggedIn_ ? QStringLiteral("Обновление базы данных не выполнено.")
                                        : QStringLiteral("Вход в систему не выполнен."));
    WriteErrorsFile(ErrorsFileName, reason);
    UnattendedOutcomeReported = true;
}

void TCustomApplication::DoActivate() {
    if (formManager_)
        formManager_->ShowHiddenClientForm();
}

void TCustomApplication::NotifyForms(int parameter) {
    if (formManager_)
        formManager_->Notify(parameter);
}

void TCustomApplication::CloseMainForm() {
    if (!mainForm_)
        return;
    if (auto* dummy = qobject_cast<TfrmDummy*>(mainForm_.data()))
        dummy->CloseQueryHandler = nullptr;
    // The loop ends: on a signal, nothing that follows waits for anyone (the settings written on the
    // way out read nothing another program holds).
    if (ClosingOnSignal())
        platform::system::noteEndingOnSignal(true);
    mainForm_->close();
}

int TCustomApplication::Run() {
    starting_ = true;
    const auto started = qScopeGuard([this] { starting_ = false; });
    // Session windows hidden beside other sessions must not end the loop; the placeholder does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    InitTitle();
    SetDialogCaption(GetProductName());
    SetComStarted(CommandLineComStarted());
    // Before the single-instance check and the connection: their failures write the errors file.
    if (Unattended() && !ErrorsFileAccepted())
        return ExitCode;
    mainForm_ = CreateMainForm();
    SetActive(true);
    const bool secondInstance = !comStarted_ && terminated_;
    if (!secondInstance) {
        if (!comStarted_)
            BeforeLogin();
        SetHelpFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/help"));
        loggedIn_ = Login();
        if (!comStarted_)
            SetTerminated(!loggedIn_);
        if (comStarted_ || IsRunning())
            terminated_ = !CreateDataModules();
        // The system asked the program to end while the catalogue opened: it ends here.
        if (endAsked_ && !comStarted_)
            terminated_ = true;
        // After an unattended run the program ends: it never goes on to the catalogue window.
        if (Unattended())
            terminated_ = true;
        if (IsRunning() && !comStarted_) {
            QWidget* form = CreateClient();
            if (form)
                form->show();
            else {
                // Nothing can end a loop without a window: the start ends after opening.
                if (tracer_)
                    tracer_->Trace(QStringLiteral("No session window is registered: the start ends"));
                CloseMainForm();
                return 0;
            }
        }
    }
    if (!comStarted_ && terminated_) {
        CloseMainForm();
        if (Unattended())
            EndUnattendedRun();
        else if (ExitCode == 0 && (StateCode == 1 || StateCode == 8))
            return kExitStartFailed;
        return ExitCode;
    }
    if (!comStarted_)
        BeforeRun();
    loopRan_ = true;
    starting_ = false;
    // Asked to end since the catalogue opened: the ending runs once the loop does.
    if (endAsked_)
        QTimer::singleShot(0, [this] { CloseOnTermination(); });
    const int result = QCoreApplication::exec();
    AfterRun();
    return result;
}
