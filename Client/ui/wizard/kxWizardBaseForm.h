#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/ui/ElidedLabel.h"
#include "Client/ui/wizard/kxWizardBase.h"

#include <QAction>
#include <QDialog>
#include <QTimer>

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TkxIndicator;

// The eight texts of the wizard window: 0 "OK", 1 "Закрыть", 2 "Готово", 3 "Далее >", 4 "< Назад",
// 5 "Отмена", 6 "Справка", 7 the question asked before unsaved changes are dropped.
const QStringList& WizardButtonCaptions();

// The modal window of a wizard: a top box with the step caption and the step indicator (insert mode),
// the steps' panels on the pages of a page control, a bottom panel with six buttons arranged by mode
// and a one-panel status bar.
//
// It derives from QDialog and applies the read-only and style processors directly until the managed
// forms of the form manager exist.
class TkxWizardForm : public TManagedForm {
    Q_OBJECT
public:
    explicit TkxWizardForm(QWidget* parent = nullptr);
    ~TkxWizardForm() override;

    // Takes the wizard's steps onto its pages (nullptr puts the panels back and forgets the wizard).
    virtual void SetWizard(TkxCustomWizard* wizard);
    // The window's caption; the base answers the wizard's caption.
    virtual QString GetCaption() const;
    // The window's key, followed by the class of the form the wizard's steps come from: each wizard
    // keeps a placement of its own, so one that a long name made wide leaves the others as they were.
    QString GetSettingsKey() const override;
    TkxCustomWizard* Wizard() const { return wizard_; }

    void UpdateView();
    void UpdateStep(bool noFocus);
    void UpdateButtons(bool noFocus);
    // Whether the window closes as confirmed (inform mode: from the start).
    bool Confirmed() const { return confirmed_; }

    // Components.
    QWidget* pnButtons = nullptr;
    QTabWidget* PageControl = nullptr;
    QGroupBox* gbTop = nullptr;
    QWidget* pnTop = nullptr;
    QWidget* pnIndicator = nullptr;
    TkxIndicator* Indicator = nullptr;
    QLabel* LabTopCaption = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* pnStatusBar = nullptr;
    QStatusBar* dxStatusBar = nullptr;
    TElidedLabel* StatusPanel = nullptr; // the status bar's one text panel, elided where it is long
    QAction* ActionNext = nullptr;
    QAction* ActionPrior = nullptr;
    QAction* ActionOK = nullptr;
    QAction* ActionCancel = nullptr;
    QAction* ActionHelp = nullptr;
    QTimer TimerOnShow;
    // By index: 0 additional, 1 prior, 2 next, 3 OK, 4 cancel, 5 help.
    QPushButton* Buttons[6] = {};

    // The status panel's text and the status bar's hint.
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // Escape and the window's close box go through the closing rules.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ArrangeButtons();
    void BuildPages();
    void RestorePanels();
    bool FormCloseQuery();
    void FormClose();
    void TimerOnShowTimer();
    bool AskValue(const TkxWizardGetValueEvent& event, bool start = true);
    // Enables the command by the step's completeness; grey, its tool tip says what is missing.
    void EnableByStep(QAction* action);

    void ActionNextExecute();
    void ActionPriorExecute();
    void ActionOKExecute();
    void IndicatorChanged();

    QPointer<TkxCustomWizard> wizard_;
    bool confirmed_ = false;
    // The tag of ActionNext: 0 moves on, 1 applies.
    int nextTag_ = 0;
    bool closing_ = false;
    bool building_ = false;
    QMetaObject::Connection buttonLinks_[6];
};
