#pragma once
// The data doctor ("Проверка данных"): the window that runs checks and repairs over the whole catalogue,
// the action framework, the run protocol and the findings report.

#include "Client/base/ProgressIndicator.h"
#include "Client/base/XMLElement.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TDataDoctorActions;

// What the actions may change on the window.
class IDataDoctor {
public:
    virtual ~IDataDoctor() = default;
    virtual void SetStopEnabled(bool enabled) = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
};

// A repair's write to the database was refused: the run ends with its text, the action stays undone.
class EDataDoctorWriteError : public std::runtime_error {
public:
    explicit EDataDoctorWriteError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// One action of the window: a check box and an execute operation.
class TDataDoctorAction {
public:
    explicit TDataDoctorAction(TDataDoctorActions& list);
    virtual ~TDataDoctorAction();
    TDataDoctorAction(const TDataDoctorAction&) = delete;
    TDataDoctorAction& operator=(const TDataDoctorAction&) = delete;

    virtual QString GetCaption() const = 0;
    // True when the action completed.
    virtual bool Execute() = 0;

    TDataDoctorActions& List() const { return list_; }
    QCheckBox* CheckBox() const { return checkBox_; }
    bool Done() const { return done_; }
    void SetDone(bool done);
    // Bold while the action runs.
    void SetRunning(bool running);

private:
    friend class TDataDoctorActions;
    TDataDoctorActions& list_;
    QCheckBox* checkBox_ = nullptr;
    bool done_ = false;
};

// Runs one repair as a unit: pending changes of the session are written first, the body's changes go
// into an undo block, and while the block is still open they are written in one transaction. A body
// that answers false (a stop) or raises, or a refused write, cancels the block, so neither the database
// nor memory keeps any of it; a refused write raises EDataDoctorWriteError with the database's text.
bool RunRepairUnit(TObjectSpace* space, const std::function<bool()>& body);

// The actions of one window, in order; owns them and the findings document.
class TDataDoctorActions {
public:
    TDataDoctorActions(TObjectSpace* space, IDataDoctor* doctor, QWidget* panel);
    ~TDataDoctorActions();
    TDataDoctorActions(const TDataDoctorActions&) = delete;
    TDataDoctorActions& operator=(const TDataDoctorActions&) = delete;

    // Every action of this system is available; the question stays for actions that are not.
    template <class A> A* RegisterAction() {
        if (!A::IsAvailable(space_))
            return nullptr;
        auto action = std::make_unique<A>(*this);
        A* raw = action.get();
        Append(std::move(action));
        return raw;
    }
    // The run over the ticked actions that are not done (see the README of this folder).
    bool RunAll();
    // The report of the last run's findings; nothing without findings.
    void WriteReport();
    int DoneCount() const;
    int Count() const { return int(actions_.size()); }
    TDataDoctorAction* Action(int index) const { return actions_.at(size_t(index)).get(); }
    // Enables "Пуск" when a shown, ticked action is not done.
    void UpdateStart();

    // A new empty "DataDoctorInfo" document.
    void NewFindings();
    xmlNodePtr FindingsRoot() const { return root_; }
    xmlDoc* Findings() const { return findings_.get(); }

    TObjectSpace* Space() const { return space_; }
    IDataDoctor* Doctor() const { return doctor_; }
    QWidget* Panel() const { return panel_; }
    TCustomProgressIndicator& Indicator() { return indicator_; }
    // The window's progress handler; thinning as the run asks (the designations switch it off until
    // the next run).
    void SetProgressHandler(TProgressHandler handler) { handler_ = std::move(handler); }
    void SetThinned(bool thinned) { indicator_.SetHandler(thinned, handler_); }

    bool Stopped = false;

private:
    void Append(std::unique_ptr<TDataDoctorAction> action);
    void SyncMeasurementUnits();

    TObjectSpace* space_;
    IDataDoctor* doctor_;
    QWidget* panel_;
    std::vector<std::unique_ptr<TDataDoctorAction>> actions_;
    TXMLDocumentPtr findings_;
    xmlNodePtr root_ = nullptr;
    TCustomProgressIndicator indicator_;
    TProgressHandler handler_;
};

// The window.
class TfrmToolsDataDoctor : public TObjectSpaceForm, public IDataDoctor {
    Q_OBJECT
public:
    explicit TfrmToolsDataDoctor(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmToolsDataDoctor() override;

    TDataDoctorActions& Actions() { return *actions_; }
    void SetStopEnabled(bool enabled) override;
    void SetStartEnabled(bool enabled) override;
    // The progress handler (events of the indicator); true means go on.
    bool HandleProgress(int event, int value, const QString& text);
    // "Пуск".
    void Run();
    bool Running() const { return running_; }
    bool CloseEnabled() const { return closeEnabled_; }
    const QString& StopQuestion() const { return stopQuestion_; }
    // Refused while a run goes on (the close box and Escape included).
    void reject() override;

    QWidget* pnlActions = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblProgress = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayoutActions();
    void SetCloseEnabled(bool enabled);

    std::unique_ptr<TDataDoctorActions> actions_;
    QString stopQuestion_;
    bool running_ = false;
    bool closeEnabled_ = true;
    bool laidOut_ = false;
};

// Opens the window modally over the space; true when at least one action completed. Refused resources
// or a work area another user holds: no window, false.
bool ShowDataDoctor(TObjectSpace* space, QWidget* owner = nullptr);

// Where the work-area module is started (none: the program's multi-user link); for tests.
namespace rc {
class TCustomRCManager;
}
void SetDataDoctorModuleManager(rc::TCustomRCManager* manager);

// The findings document turned into the HTML page by the style sheet, written into the private report
// folder as "DataDoctortInfo.html" and opened. Nothing for a document without findings. A style sheet
// that cannot be read or transformed raises EXMLError naming the file; nothing is written then.
void WriteDataDoctorReport(const xmlDoc* findings);
// The style sheet: "Utils/DataDoctortInfo.xsl" beside the executable when it exists, else the built-in
// one. Raises EXMLError naming the file when that file cannot be read.
QString GetDataDoctorXSL();
// The page the report was last written to (empty before).
QString DataDoctorReportPath();

// Fills the catalogue window's DataDoctor slot.
void RegisterDataDoctorTools();
