/*
 * Runs the ticked checks and repairs over an object space from a modal window and turns what they
 * find into an HTML report. ShowDataDoctor takes the locks and the work-area module, then opens
 * the form. The form's Run renews the findings document and calls RunAll, which executes the
 * actions in their order of registration and ends at the first one that does not complete.
 * Progress comes back through HandleProgress, where a confirmed stop becomes a false answer that
 * the running action must obey. Writes go through RunRepairUnit or WritePending, and both raise a
 * refusal as EDataDoctorWriteError.
 */
#include "Client/tools/datadoctor/DataDoctor.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/DatabaseKind.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/FileErrors.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/ReportsFolder.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/XSLTransform.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"
#include "Client/tools/datadoctor/DataDoctorMaintenance.h"
#include "platform/automation/BusServer.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/SpecialFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include <cstdio>

// Kept outside the unnamed namespace because Q_INIT_RESOURCE declares an external function, which
// must not land inside a namespace.
static void InitDataDoctorResources() {
    Q_INIT_RESOURCE(DataDoctor);
}

namespace {

// UTF-8 bytes, so each use goes through QString::fromUtf8.
const char* const kWaiting = "Ожидание начала проверки...";
// Height of one option's row. LayoutActions uses it both to place the boxes and to size the panel,
// so the two stay in step.
constexpr int kActionHeight = 25;
constexpr int kActionsMinWidth = 360;

// Not owned. While it is null, ShowDataDoctor takes the manager of the socket client.
rc::TCustomRCManager* moduleManager = nullptr;
// Set only once a report stands under its final name, so a later report that fails leaves the
// former path here.
QString lastReport;

// The three known types carry their text as a QString and are asked for it directly; anything else
// goes through RefusalReason. The pointer form of dynamic_cast answers null on a mismatch instead
// of throwing.
QString ErrorText(const std::exception& e) {
    if (auto* write = dynamic_cast<const EDataDoctorWriteError*>(&e))
        return write->Text();
    if (auto* xml = dynamic_cast<const EXMLError*>(&e))
        return xml->Text();
    if (auto* shell = dynamic_cast<const EShellExecuteError*>(&e))
        return shell->Text();
    // A refused write in the program's words, never the driver's text; what the run wrote is taken
    // back, what waited for its write stays unsaved, so nothing more is claimed.
    return RefusalReason(e);
}

// The idle jobs of the application and of the space, suspended for exactly the time of a run.
class TRunIdleSuspension {
public:
    explicit TRunIdleSuspension(TObjectSpace* space) {
        TIdleExecutor* app = ApplicationInstance() ? &ApplicationInstance()->IdleExecutor() : nullptr;
        if (app)
            held_.push_back(std::make_unique<TIdleSuspender>(app));
        // The space may use the application's own executor, which must not be suspended a second
        // time. With no application, app is null and the space's executor always qualifies.
        if (space && &space->IdleExecutor() != app)
            held_.push_back(std::make_unique<TIdleSuspender>(&space->IdleExecutor()));
    }

private:
    // The suspension lasts as long as these objects live.
    std::vector<std::unique_ptr<TIdleSuspender>> held_;
};

// Cancels blocks until the given level is reached again. With level 0 noted and a nested block
// left open at level 2, CancelChanges runs twice. The loop ends only because the level drops even
// when a cancel throws.
void CancelBlock(TUndoManager* undo, int level) {
    while (undo->Level() > level) {
        try {
            undo->CancelChanges();
        } catch (const std::exception& e) {
            // Kept for later instead of thrown, because the callers are about to raise the failure
            // that led to the cancel, and this one must not take its place.
            TellLater(std::current_exception());
            // The level went down all the same; the first failure is the one reported.
            qWarning().noquote() << QStringLiteral("Проверка данных: %1").arg(ErrorText(e));
        }
    }
}

// Writes what the session holds unsaved; a refusal is the run's write failure.
void WritePending(TObjectSpace* space) {
    try {
        // SaveChanges is used only when no block is open. Inside an open block, or without an undo
        // manager, the persistence is saved directly; with neither, nothing happens.
        if (TUndoManager* undo = space->UndoManager(); undo && !undo->InChanges())
            undo->SaveChanges(usNoWaitForm);
        else if (space->SystemPersistence())
            space->SystemPersistence()->save();
    } catch (const std::exception& e) {
        // One exception type for every refusal lets RunAll tell a failed write from any other
        // error.
        throw EDataDoctorWriteError(ErrorText(e));
    }
}

} // namespace

// ---- Repair units ---------------------------------------------------------------------------------

bool RunRepairUnit(TObjectSpace* space, const std::function<bool()>& body) {
    TUndoManager* undo = space ? space->UndoManager() : nullptr;
    osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr;
    // Without an undo manager or a persistence there is no block to cancel: the body runs bare and
    // its answer is passed on.
    if (!undo || !persistence)
        return body();
    // A repair is a save like any other: a client's call waits for its end rather than running in its
    // block (the progress it shows turns the event loop).
    const automation::CallHold calls;
    // Must come before BeginChanges. Otherwise a cancel would also take back the user's earlier
    // unsaved changes. If this write is refused, no block has been opened yet.
    WritePending(space);
    // Noted before the block opens, so CancelBlock also closes any block the body left open above
    // it.
    const int level = undo->Level();
    undo->BeginChanges();
    bool keep = false;
    try {
        keep = body();
    } catch (...) {
        // Catches everything, not just std::exception, since any way out of the body must close
        // the block.
        CancelBlock(undo, level);
        throw;
    }
    if (!keep) {
        CancelBlock(undo, level);
        return false;
    }
    // Written while the block is open: a refusal still lets the block take every change back.
    try {
        persistence->save();
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        CancelBlock(undo, level);
        throw EDataDoctorWriteError(text);
    }
    // Reached only after the save went through; from here on the changes can no longer be
    // cancelled by this unit.
    undo->CommitChanges();
    return true;
}

// ---- Actions --------------------------------------------------------------------------------------

TDataDoctorAction::TDataDoctorAction(TDataDoctorActions& list) : list_(list) {}

// The box is also a child of the panel. Deleting it here takes it out of the panel's children, so
// it is not deleted twice, but the panel must still be alive at this moment.
TDataDoctorAction::~TDataDoctorAction() {
    delete checkBox_;
}

void TDataDoctorAction::SetDone(bool done) {
    done_ = done;
    if (!checkBox_)
        return;
    // A completed action cannot be ticked or unticked again in this window.
    checkBox_->setEnabled(!done);
    QPalette palette = checkBox_->palette();
    // Setting the role without a group changes it for all states, so a completed option is drawn
    // in the disabled colour, and one set back to undone takes the application's colour.
    palette.setColor(QPalette::WindowText,
                     done ? checkBox_->palette().color(QPalette::Disabled, QPalette::WindowText)
                          : QApplication::palette().color(QPalette::WindowText));
    checkBox_->setPalette(palette);
}

// LayoutActions measures the text in bold, so this change does not cut it off.
void TDataDoctorAction::SetRunning(bool running) {
    if (!checkBox_)
        return;
    QFont font = checkBox_->font();
    font.setBold(running);
    checkBox_->setFont(font);
}

TDataDoctorActions::TDataDoctorActions(TObjectSpace* space, IDataDoctor* doctor, QWidget* panel)
    : space_(space), doctor_(doctor), panel_(panel) {
    // Gives the list a valid root from the start, before the first run renews it.
    NewFindings();
}

TDataDoctorActions::~TDataDoctorActions() = default;

// Takes ownership and builds the check box. The position in the list is the place on the panel and
// the turn in the run.
void TDataDoctorActions::Append(std::unique_ptr<TDataDoctorAction> action) {
    auto* box = new QCheckBox(action->GetCaption(), panel_);
    // Numbered from 0 by position: the first registered action gets "chkAction0".
    box->setObjectName(QStringLiteral("chkAction%1").arg(actions_.size()));
    box->setChecked(false);
    // Showing the box clears its hidden flag, which UpdateStart, LayoutActions and RunAll test to
    // leave an action out. Without a panel the box has no parent, and show() would open it as a
    // window of its own.
    if (panel_)
        box->show();
    action->checkBox_ = box;
    // The box is also the context object, so the connection ends with it.
    QObject::connect(box, &QCheckBox::toggled, box, [this] {
        if (doctor_)
            doctor_->SetStartEnabled(false);
        UpdateStart();
    });
    actions_.push_back(std::move(action));
}

void TDataDoctorActions::NewFindings() {
    // The assignment drops the former document with all its nodes, so root_ has to be read again
    // at once, and nobody may keep a node of the old tree.
    findings_ = LoadXMLDocument(XMLHeaderText(QStringLiteral("DataDoctorInfo")));
    root_ = xmlDocGetRootElement(findings_.get());
}

int TDataDoctorActions::DoneCount() const {
    int n = 0;
    for (const auto& a : actions_)
        n += a->Done() ? 1 : 0;
    return n;
}

void TDataDoctorActions::UpdateStart() {
    bool any = false;
    // Tests isHidden(), not isVisible(), because the latter is false for every box as long as the
    // window itself is not on screen.
    for (const auto& a : actions_)
        any = any || (!a->CheckBox()->isHidden() && a->CheckBox()->isChecked() && !a->Done());
    if (doctor_)
        doctor_->SetStartEnabled(any);
}

// Refreshes the measurement units as a repair unit of its own before the actions run, since
// several checks look for units and entities marked deprecated. Without a manager or its XML there
// is nothing to refresh.
void TDataDoctorActions::SyncMeasurementUnits() {
    TUserConfig* config = space_ ? space_->GetCurrentConfig() : nullptr;
    TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
    if (!manager || manager->GetXml().isEmpty())
        return;
    const bool oracle =
        space_->Connection().isValid() && DBKindOfConnection(space_->Connection()) == TDatabaseKind::Oracle;
    try {
        RunRepairUnit(space_, [&] {
            manager->Refresh(false, oracle);
            return true;
        });
    } catch (const EDataDoctorWriteError&) {
        // Has to stand before the runtime_error handler, its base class, or a refused write would
        // end up as a mere warning. It leaves RunAll too, so no report is written.
        throw;
    } catch (const std::runtime_error& e) {
        // A units description that does not load changes nothing; the checks still run. A read the
        // database turned down ends the run.
        if (IsReadFailure(e))
            throw;
        qWarning().noquote() << QStringLiteral("Проверка данных: единицы измерения: %1").arg(ErrorText(e));
    }
}

// Answers what the last executed action answered, and true when none was ticked. With three ticked
// and the second answering false, the first is done, the third never starts and the result is
// false.
bool TDataDoctorActions::RunAll() {
    // A refusal here leaves by exception before any action has started.
    if (space_)
        WritePending(space_);
    SyncMeasurementUnits();
    if (doctor_)
        doctor_->SetStartEnabled(false);
    bool result = true;
    for (const auto& action : actions_) {
        QCheckBox* box = action->CheckBox();
        if (box->isHidden() || !box->isChecked() || action->Done())
            continue;
        action->SetRunning(true);
        bool ok = false;
        try {
            ok = action->Execute();
        } catch (const EDataDoctorWriteError& e) {
            // A refused write ends the run; what the action found so far is still reported.
            action->SetRunning(false);
            // The action may have left the stop button enabled for a step it never finished.
            if (doctor_)
                doctor_->SetStopEnabled(false);
            ShowError(e.Text());
            result = false;
            // Leaves the loop rather than the method, so the start button and the caption below
            // are still brought up to date.
            break;
        } catch (...) {
            // Other failures pass on to the form's Run, which shows them. The action keeps its
            // undone state.
            action->SetRunning(false);
            if (doctor_)
                doctor_->SetStopEnabled(false);
            throw;
        }
        if (doctor_)
            doctor_->SetStopEnabled(false);
        action->SetRunning(false);
        action->SetDone(ok);
        ShowWaitForm(QStringLiteral("Ждите..."));
        try {
            // What the action changed but did not write itself is saved before the next action
            // starts.
            if (space_)
                WritePending(space_);
        } catch (const EDataDoctorWriteError& e) {
            HideWaitForm();
            // Takes back the mark set above: an action whose changes were refused is not complete
            // and can be started again.
            action->SetDone(false);
            ShowError(e.Text());
            result = false;
            break;
        }
        HideWaitForm();
        result = ok;
        if (!ok)
            break;
    }
    // An action that was stopped is still ticked and undone, so this enables the start button for
    // another try.
    UpdateStart();
    indicator_.SetCaption(QString());
    return result;
}

void TDataDoctorActions::WriteReport() {
    WriteDataDoctorReport(findings_.get());
}

// ---- Window ---------------------------------------------------------------------------------------

TfrmToolsDataDoctor::TfrmToolsDataDoctor(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmToolsDataDoctor"));
    setWindowTitle(QStringLiteral("Проверка данных"));
    SetObjectSpace(space);
    auto* layout = new QVBoxLayout(this);
    pnlActions = new QWidget(this);
    pnlActions->setObjectName(QStringLiteral("pnlActions"));
    pnlActions->setMinimumWidth(kActionsMinWidth);
    layout->addWidget(pnlActions);
    lblProgress = new QLabel(QString::fromUtf8(kWaiting), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setTextFormat(Qt::PlainText);
    layout->addWidget(lblProgress);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    layout->addWidget(pbProgress);
    auto* buttons = new QHBoxLayout;
    btnStart = new QPushButton(QStringLiteral("Пуск"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStop = new QPushButton(QStringLiteral("Стоп"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Without auto-default, Enter does not press one of these buttons by accident.
    for (QPushButton* b : {btnStart, btnStop, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    btnStart->setEnabled(false);
    btnStop->setEnabled(false);
    ConnectGuarded(btnStart, &QPushButton::clicked, this, [this] { Run(); });
    // Only raises a flag. HandleProgress sees it at the next progress step and asks the user
    // there.
    ConnectGuarded(btnStop, &QPushButton::clicked, this, [this] { actions_->Stopped = true; });
    ConnectGuarded(btnClose, &QPushButton::clicked, this, [this] { reject(); });

    // Needs the panel as parent for the check boxes and the start button for their toggle handler,
    // so it comes after both.
    actions_ = std::make_unique<TDataDoctorActions>(space, this, pnlActions);
    // Only stored here; the indicator receives the handler when Run calls SetThinned.
    actions_->SetProgressHandler(
        [this](int event, int value, const QString& text) { return HandleProgress(event, value, text); });
    // The order of these calls is the order of the options on the panel and of the run.
    actions_->RegisterAction<TDataDoctorActionCategories>();
    actions_->RegisterAction<TDataDoctorActionIntegrity>();
    actions_->RegisterAction<TDataDoctorActionSortamentExNames>();
    actions_->RegisterAction<TDataDoctorActionIndexes>();
    actions_->Stopped = false;
}

TfrmToolsDataDoctor::~TfrmToolsDataDoctor() {
    // The actions' check boxes go before the panel that holds them.
    actions_.reset();
}

void TfrmToolsDataDoctor::SetStopEnabled(bool enabled) {
    btnStop->setEnabled(enabled);
}

void TfrmToolsDataDoctor::SetStartEnabled(bool enabled) {
    btnStart->setEnabled(enabled);
}

void TfrmToolsDataDoctor::LayoutActions() {
    // The panel is as wide as its longest option needs, drawn bold as it is while it runs, so every
    // option shows its whole text.
    int widest = 0;
    for (int i = 0; i < actions_->Count(); ++i)
        if (QCheckBox* box = actions_->Action(i)->CheckBox(); !box->isHidden()) {
            QFont bold = box->font();
            bold.setBold(true);
            const int boldText = QFontMetrics(bold).horizontalAdvance(box->text());
            const int shownText = box->fontMetrics().horizontalAdvance(box->text());
            // The size hint covers the mark and the text in the normal font, so only the extra
            // width of bold is added. A hint of 300 with texts of 280 and 296 gives 316.
            widest = std::max(widest, box->sizeHint().width() + std::max(0, boldText - shownText));
        }
    // The 4 are the margins of 2 on each side that setGeometry leaves below. A widest option of
    // 400 gives a panel of 404 and boxes of 400; one of 316 stays at the minimum of 360.
    pnlActions->setMinimumWidth(std::max(kActionsMinWidth, widest + 4));
    // Applies the new minimum at once; otherwise the panel's width read next would still be the
    // old one.
    if (layout())
        layout()->activate();
    const int panelWidth = std::max(pnlActions->width(), pnlActions->minimumWidth());
    int visible = 0;
    for (int i = 0; i < actions_->Count(); ++i) {
        TDataDoctorAction* action = actions_->Action(i);
        QCheckBox* box = action->CheckBox();
        if (box->isHidden())
            continue;
        // Counts shown options only, so a hidden one leaves no gap: the third shown box sits at
        // 50.
        box->setGeometry(2, visible * kActionHeight, panelWidth - 4, kActionHeight);
        box->setEnabled(!action->Done());
        ++visible;
    }
    // The window grows to what its options need, never past it: the height restored from the last
    // visit already holds them, and adding the panel's growth to it again made the window taller at
    // every start.
    pnlActions->setMinimumHeight(kActionHeight * visible);
    // The panel's new height has to reach the window's minimum size hint before resize uses it.
    if (layout())
        layout()->activate();
    resize(std::max(width(), minimumSizeHint().width()), std::max(height(), minimumSizeHint().height()));
}

void TfrmToolsDataDoctor::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Only the first showing lays out and resets the controls; a later one keeps the size, the
    // buttons and the caption as they are.
    if (laidOut_)
        return;
    laidOut_ = true;
    LayoutActions();
    btnStart->setEnabled(false);
    btnStop->setEnabled(false);
    lblProgress->setText(QString::fromUtf8(kWaiting));
}

void TfrmToolsDataDoctor::SetCloseEnabled(bool enabled) {
    closeEnabled_ = enabled;
    btnClose->setEnabled(enabled);
}

void TfrmToolsDataDoctor::closeEvent(QCloseEvent* event) {
    if (running_ || !closeEnabled_) {
        event->ignore();
        return;
    }
    TObjectSpaceForm::closeEvent(event);
}

void TfrmToolsDataDoctor::reject() {
    // Closing is blocked while a run goes on (the close box and Escape included).
    if (running_ || !closeEnabled_)
        return;
    TObjectSpaceForm::reject();
}

// Called from inside a running action for each indicator event. The answer matters to the loop
// that reports its steps: false ends it.
bool TfrmToolsDataDoctor::HandleProgress(int event, int value, const QString& text) {
    bool goOn = true;
    switch (event) {
    case peStart:
        // Steps count from 1, so the range does too. A check without candidates starts with 0, and
        // qMax then keeps the range at 1..1 instead of a maximum below the minimum.
        pbProgress->setMinimum(1);
        pbProgress->setMaximum(qMax(1, value));
        pbProgress->setValue(1);
        pbProgress->reset();
        break;
    case peStep:
        pbProgress->setValue(value);
        // The run blocks the event loop, so this is where a click on the stop button gets through
        // and sets the flag tested next.
        QCoreApplication::processEvents();
        if (actions_->Stopped) {
            if (ConfirmDlg(stopQuestion_))
                goOn = false;
            else
                actions_->Stopped = false;
        }
        break;
    case peFinish:
        pbProgress->reset();
        break;
    case peCaption:
        lblProgress->setText(text);
        break;
    case peCaptionChanged:
        lblProgress->setText(actions_->Indicator().Caption());
        break;
    default:
        break;
    }
    // Draws at once, since no paint event is handled while the action is working.
    repaint();
    return goOn;
}

void TfrmToolsDataDoctor::Run() {
    // Events are processed during a run, so a second start could arrive while the first is still
    // going.
    if (running_)
        return;
    running_ = true;
    // Restored on every path: the idle jobs, the panel, closing and the waiting caption.
    struct TRunEnd {
        TfrmToolsDataDoctor* form;
        ~TRunEnd() {
            form->actions_->UpdateStart();
            form->pnlActions->setEnabled(true);
            form->SetCloseEnabled(true);
            form->lblProgress->setText(QString::fromUtf8(kWaiting));
            form->running_ = false;
        }
    };
    TRunIdleSuspension idle(ObjectSpace);
    // Declared after the suspension and therefore destroyed before it: the form is usable again
    // before the idle jobs resume.
    TRunEnd end{this};
    // The ticks must not change while RunAll goes through them.
    pnlActions->setEnabled(false);
    // Each run reports only its own findings.
    actions_->NewFindings();
    actions_->SetThinned(true);
    stopQuestion_ = QStringLiteral("Остановить проверку?");
    SetCloseEnabled(false);
    actions_->Stopped = false;
    try {
        if (actions_->RunAll())
            ShowInfo(QStringLiteral("Операция выполнена успешно"));
        // Also written after a stop or a refused write, where RunAll answers false; skipped when
        // it throws.
        actions_->WriteReport();
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
}

// ---- Opening --------------------------------------------------------------------------------------

void SetDataDoctorModuleManager(rc::TCustomRCManager* manager) {
    moduleManager = manager;
}

// Both locks are local and held until the return, so they cover the whole life of the window. If
// the second is refused, the first ends with this call.
bool ShowDataDoctor(TObjectSpace* space, QWidget* owner) {
    if (!space)
        return false;
    TResourceLock doctor(space, QStringLiteral("service.datadoctor"), 16);
    if (!doctor.Granted())
        return false;
    TResourceLock categories(space, QStringLiteral("service.categories"), 4);
    if (!categories.Granted())
        return false;
    rc::TCustomRCManager& manager =
        moduleManager ? *moduleManager : QorSocketClient()->GetResourceCompetition()->Manager();
    auto module = std::make_unique<rc::TqorRCDataDoctor>(manager);
    int done = 0;
    // When the module does not start, no window opens and the count stays 0, but Commit is called
    // on both paths.
    if (module->Start()) {
        TfrmToolsDataDoctor form(space, owner);
        form.exec();
        // Read while the form still exists, because the actions go with it.
        done = form.Actions().DoneCount();
    }
    module->Commit();
    return done > 0;
}

// ---- Report ---------------------------------------------------------------------------------------

QString GetDataDoctorXSL() {
    // Both the folder and the file are looked for without regard to case. Without the folder the
    // file is not searched at all.
    const QString utils =
        platform::findFileIgnoringCase(QCoreApplication::applicationDirPath(), QStringLiteral("Utils"));
    const QString path = utils.isEmpty()
                             ? QString()
                             : platform::findFileIgnoringCase(utils, QStringLiteral("DataDoctortInfo.xsl"));
    if (!path.isEmpty()) {
        // The file replaces the built-in sheet as a whole; one that cannot be read is an error naming it.
        QFile file(path);
        QString reason;
        if (!file.open(QIODevice::ReadOnly))
            reason = FileFailureReason(file);
        else if (file.size() > MaxReportInputBytes)
            reason = QStringLiteral("больше %1 байт").arg(MaxReportInputBytes);
        if (reason.isEmpty()) {
            const QString text = QString::fromUtf8(file.readAll());
            try {
                // Parsed only to prove that the text is well-formed; the result is dropped and the
                // text is parsed again for the transformation.
                LoadXMLDocument(text);
                return text;
            } catch (const EXMLError& e) {
                reason = e.Text();
            }
        }
        throw EXMLError(
            QStringLiteral("Файл \"%1\" не прочитан: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    // Registers the embedded resource before the ":/" path is opened.
    InitDataDoctorResources();
    QFile builtIn(QStringLiteral(":/Client/tools/datadoctor/DataDoctortInfo.xsl"));
    return builtIn.open(QIODevice::ReadOnly) ? QString::fromUtf8(builtIn.readAll()) : QString();
}

QString DataDoctorReportPath() {
    return lastReport;
}

void WriteDataDoctorReport(const xmlDoc* findings) {
    xmlNodePtr root = findings ? xmlDocGetRootElement(const_cast<xmlDoc*>(findings)) : nullptr;
    // Integrity steps without findings remove their elements, so a root without children means
    // there is nothing to report.
    if (!root || !root->children)
        return;
    const QString sheetText = GetDataDoctorXSL();
    QByteArray html;
    try {
        const TXMLDocumentPtr sheet = LoadXMLDocument(sheetText);
        html = TransformXML(findings, sheet.get());
    } catch (const EXMLError& e) {
        throw EXMLError(QStringLiteral("Отчет не составлен: %1").arg(e.Text()));
    }
    // A new private file first, then renamed over the report's name, so a reader never sees half a page.
    QString error;
    const QString written = WriteReportFile(QStringLiteral(".html"), html, &error);
    // An empty name is the sign of failure; the reason comes back in error.
    if (written.isEmpty())
        throw EXMLError(error);
    const QString target = ReportsFolder() + QStringLiteral("DataDoctortInfo.html");
    // A rename works only within one file system, so the new file has to lie on the same one as
    // the reports folder.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0) {
        // The temporary page is not left behind when it could not take the report's name.
        QFile::remove(written);
        throw EXMLError(QStringLiteral("Файл \"%1\" не записан").arg(QDir::toNativeSeparators(target)));
    }
    lastReport = target;
    // Comes last: the page and its recorded path already stand if opening it fails.
    DialogService().ExecuteFile(target);
}

// ---- Registration ---------------------------------------------------------------------------------

void RegisterDataDoctorTools() {
    // A missing space needs no test here, as ShowDataDoctor answers false for it.
    ClientServices().DataDoctor = [](const TClientServices::TWindowArgs& args) {
        return ShowDataDoctor(ToolSpace(args), args.owner);
    };
}
