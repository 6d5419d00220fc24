/*
 * Runs a wizard's window: it borrows the panels of the wizard's steps, shows them on pages, and
 * turns button clicks into moves between steps, an apply or a close. SetWizard builds the pages
 * and takes the first checksum, showEvent resets captions and starts a timer, and the timer enters
 * the first step once the window is up. After that, each move ends in UpdateStep, which refreshes
 * page, heading, status text and buttons in that order. Buttons mirror QActions, so code changes
 * the actions and the buttons follow. Closing passes through closeEvent, where confirmed_ decides
 * both whether questions are asked and the dialog's result.
 */
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/kxIndicator.h"
#include "Client/ui/PlainText.h"
#include "platform/system/CommandReasons.h"

#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// The list is built on the first call and shared afterwards. Callers pick texts by position, so
// inserting an entry in the middle would shift the captions of several actions and the question
// used in FormCloseQuery.
const QStringList& WizardButtonCaptions() {
    static const QStringList captions{
        QStringLiteral("OK"),      QStringLiteral("Закрыть"),
        QStringLiteral("Готово"),  QStringLiteral("Далее >"),
        QStringLiteral("< Назад"), QStringLiteral("Отмена"),
        QStringLiteral("Справка"), QStringLiteral("Отказываетесь от внесенных изменений?")};
    return captions;
}

namespace {
// The wizard's own buttons, named apart from the navigator buttons of Client/base/kxTypes.h.
enum { wbAdditional, wbPrior, wbNext, wbOK, wbCancel, wbHelp };
// Free space in pixels left of the additional button, right of the rightmost one, and between
// neighbours placed from the right.
constexpr int ButtonGap = 6;

// Changes the action only; the sync link made in ArrangeButtons carries text and tool tip to the
// button. The index must lie within 0 to 7.
void SetActionCaption(QAction* action, int index) {
    action->setText(WizardButtonCaptions()[index]);
    platform::setOwnToolTip(action, WizardButtonCaptions()[index]);
}
} // namespace

TkxWizardForm::TkxWizardForm(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("kxWizardForm"));
    resize(340, 181);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    gbTop = new QGroupBox(this);
    gbTop->setObjectName(QStringLiteral("gbTop"));
    gbTop->setFixedHeight(60);
    gbTop->hide();
    auto* top = new QHBoxLayout(gbTop);
    Panel1 = new QWidget(gbTop);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(8);
    pnTop = new QWidget(gbTop);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    auto* topLayout = new QHBoxLayout(pnTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    LabTopCaption = new QLabel(pnTop);
    LabTopCaption->setObjectName(QStringLiteral("LabTopCaption"));
    QFont bold = LabTopCaption->font();
    bold.setBold(true);
    LabTopCaption->setFont(bold);
    // A long heading wraps onto a second line beside the step dots instead of running under them.
    LabTopCaption->setWordWrap(true);
    // With the horizontal policy Ignored the label's text width does not count in the layout, so a
    // long caption cannot force the window wider and word wrap takes effect instead.
    LabTopCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    topLayout->addWidget(LabTopCaption);
    pnIndicator = new QWidget(gbTop);
    pnIndicator->setObjectName(QStringLiteral("pnIndicator"));
    Indicator = new TkxIndicator(pnIndicator);
    Indicator->setObjectName(QStringLiteral("Indicator"));
    // A starting count; BuildPages replaces it with the number of pages.
    Indicator->SetCount(3);
    Indicator->OnChanged = [this] { IndicatorChanged(); };
    auto* indicatorLayout = new QHBoxLayout(pnIndicator);
    indicatorLayout->setContentsMargins(3, 0, 3, 0); // the indicator at left 3
    indicatorLayout->addWidget(Indicator, 0, Qt::AlignVCenter);
    top->addWidget(Panel1);
    top->addWidget(pnTop, 1);
    top->addWidget(pnIndicator);
    layout->addWidget(gbTop);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    // tabBarClicked comes from the user's mouse only, so page changes made by UpdateStep do not
    // come back here as moves. A click beside the tabs gives -1 and is dropped.
    connect(PageControl, &QTabWidget::tabBarClicked, this, [this](int tab) {
        if (!wizard_ || building_ || tab < 0)
            return;
        // The step number is read from the sheet, where BuildPages stored it, and not taken from
        // the tab position.
        const int step = PageControl->widget(tab)->property("stepIndex").toInt();
        wizard_->Steps().SetCurrentIndex(step);
    });

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->installEventFilter(this);
    // The loop index is the wb* constant of the button, which also gives the names Button0 to
    // Button5. Texts, sizes and final positions come later from ArrangeButtons.
    for (int i = 0; i < 6; ++i) {
        Buttons[i] = new QPushButton(pnButtons);
        Buttons[i]->setObjectName(QStringLiteral("Button%1").arg(i));
        Buttons[i]->move(0, 5);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press whichever has the focus. With this off, the default button is the one
        // UpdateButtons chooses.
        Buttons[i]->setAutoDefault(false);
    }
    // This button has no action behind it. ArrangeButtons does not pass it to place(), which
    // clears clicked connections, so this link made once here survives every rearrangement.
    ConnectGuarded(Buttons[wbAdditional], &QPushButton::clicked, this, [this] {
        if (wizard_ && wizard_->OnAdditionalClick)
            wizard_->OnAdditionalClick(wizard_);
    });
    layout->addWidget(pnButtons);

    pnStatusBar = new QWidget(this);
    pnStatusBar->setObjectName(QStringLiteral("pnStatusBar"));
    auto* statusLayout = new QVBoxLayout(pnStatusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    dxStatusBar = new QStatusBar(pnStatusBar);
    dxStatusBar->setObjectName(QStringLiteral("dxStatusBar"));
    dxStatusBar->setSizeGripEnabled(false);
    // The status line shows names of the edited objects: data, never markup, and elided where a long
    // name does not fit, so that no name widens the wizard past the screen.
    StatusPanel = new TElidedLabel(dxStatusBar);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    dxStatusBar->addWidget(StatusPanel, 1);
    statusLayout->addWidget(dxStatusBar);
    layout->addWidget(pnStatusBar);

    auto makeAction = [this](const char* name, const QString& text) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(text);
        addAction(action);
        return action;
    };
    ActionNext = makeAction("ActionNext", QStringLiteral("Далее >"));
    ActionPrior = makeAction("ActionPrior", QStringLiteral("< Назад"));
    ActionOK = makeAction("ActionOK", QStringLiteral("OK"));
    ActionCancel = makeAction("ActionCancel", QStringLiteral("Отмена"));
    ActionHelp = makeAction("ActionHelp", QStringLiteral("Справка"));
    ActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    ActionHelp->setShortcutContext(Qt::WindowShortcut);
    ConnectGuarded(ActionNext, &QAction::triggered, this, &TkxWizardForm::ActionNextExecute);
    ConnectGuarded(ActionPrior, &QAction::triggered, this, &TkxWizardForm::ActionPriorExecute);
    ConnectGuarded(ActionOK, &QAction::triggered, this, &TkxWizardForm::ActionOKExecute);
    // Cancel only asks the window to close; whether it may is decided in closeEvent.
    ConnectGuarded(ActionCancel, &QAction::triggered, this, [this] { close(); });
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this] {
        if (wizard_)
            wizard_->ShowHelp();
    });

    // The timer repeats by setting, so TimerOnShowTimer has to stop it to run once per showing.
    TimerOnShow.setSingleShot(false);
    TimerOnShow.setInterval(100);
    connect(&TimerOnShow, &QTimer::timeout, this, &TkxWizardForm::TimerOnShowTimer);
}

// The panels belong to other parents and only sit on the sheets for a while. Without this step Qt
// would delete them together with the pages. If the wizard is already gone, the QPointer is null
// and there are no steps to restore from.
TkxWizardForm::~TkxWizardForm() {
    if (wizard_)
        RestorePanels();
}

QString TkxWizardForm::GetCaption() const {
    return wizard_ ? wizard_->Caption() : QString();
}

// Without a wizard, or with a wizard that has no parent, the plain key is used. Otherwise a base
// key K and a parent of class OrderForm give "K.OrderForm".
QString TkxWizardForm::GetSettingsKey() const {
    const QString key = TManagedForm::GetSettingsKey();
    if (!wizard_ || !wizard_->parent())
        return key;
    return QStringLiteral("%1.%2").arg(key, QLatin1String(wizard_->parent()->metaObject()->className()));
}

// The panel may cut the text short, so the tool tip carries it in full.
void TkxWizardForm::SetStatusText(const QString& text) {
    StatusPanel->SetText(text);
    dxStatusBar->setToolTip(PlainToolTip(text));
}

QString TkxWizardForm::StatusText() const {
    return StatusPanel->text();
}

// The start value goes in as the handler's default and is the answer when there is no handler or
// the handler leaves it alone. With the default of true, a wizard without a given check is not
// held back by it.
bool TkxWizardForm::AskValue(const TkxWizardGetValueEvent& event, bool start) {
    QVariant value = start;
    if (event)
        event(wizard_, value);
    return value.toBool();
}

// The hint is asked for only when the step is incomplete, so its handler can assume something is
// missing. Callers must have checked wizard_ first.
void TkxWizardForm::EnableByStep(QAction* action) {
    const bool complete = AskValue(wizard_->OnStepComplete);
    QVariant hint = QString();
    if (!complete && wizard_->OnGetIncompleteHint)
        wizard_->OnGetIncompleteHint(wizard_, hint);
    platform::enableCommand(action, complete, hint.toString());
}

void TkxWizardForm::SetWizard(TkxCustomWizard* wizard) {
    if (!wizard) {
        // The panels go back before the pointer is cleared, because RestorePanels finds the steps
        // through wizard_ and does nothing without it.
        RestorePanels();
        wizard_ = nullptr;
        return;
    }
    wizard_ = wizard;
    BuildPages();
    ArrangeButtons();
    if (wizard->HasOption(woOneStepOnly))
        SetActionCaption(ActionNext, 0);
    gbTop->setVisible(wizard->Mode() == wmInsert && !wizard->HasOption(woHideTopPanel));
    // Each dimension is applied on its own, so a MinSize of 500 by 0 widens the window to 500 and
    // keeps its height. The maximum further down needs both dimensions above zero.
    if (wizard->MinSize.width() > 0)
        resize(wizard->MinSize.width(), height());
    if (wizard->MinSize.height() > 0)
        resize(width(), wizard->MinSize.height());
    if (wizard->MinSize.width() > 0 || wizard->MinSize.height() > 0)
        setMinimumSize(wizard->MinSize);
    if (wizard->MaxSize.width() > 0 && wizard->MaxSize.height() > 0)
        setMaximumSize(wizard->MaxSize);
    UpdateView();
    // An inform wizard has nothing to lose, so it counts as confirmed from the start:
    // FormCloseQuery lets it go without a question and the dialog ends as Accepted.
    confirmed_ = wizard->Mode() == wmInform;
    if (wizard->OnSetup)
        wizard->OnSetup(wizard);
    // Taken after OnSetup, so that values filled in by the setup do not count as the user's
    // changes. TimerOnShowTimer takes it again once the first step has been entered.
    wizard->SavedCheckSum = wizard->Mode() == wmInform ? 0 : wizard->GetWizardCheckSum();
}

// Gives each step a sheet and a tab, including steps without a panel, whose tab stays hidden; this
// keeps tab positions equal to step numbers. While building_ is set, UpdateView and tab clicks are
// ignored, so nothing works on half-built pages.
void TkxWizardForm::BuildPages() {
    building_ = true;
    TkxWizardSteps& steps = wizard_->Steps();
    for (int i = 0; i < steps.Count(); ++i) {
        TkxWizardStep* step = steps.GetItem(i);
        auto* sheet = new QWidget;
        sheet->setProperty("stepIndex", i);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        step->Sheet = sheet;
        const int tab = PageControl->addTab(sheet, step->Caption());
        PageControl->setTabVisible(tab, step->Panel() != nullptr);
        if (QWidget* panel = step->Panel()) {
            // Parent, bounds and visibility must be noted before the layout takes the panel, since
            // that changes its parent and geometry. isHidden is used because isVisible would also
            // be false for a panel whose window is merely not shown.
            step->SavedParent = panel->parentWidget();
            step->SavedBounds = panel->geometry();
            step->SavedVisible = !panel->isHidden();
            step->PanelMoved = true;
            sheetLayout->addWidget(panel); // the panel fills its sheet
            panel->show();
        }
    }
    // The indicator gets at least one step, even for a wizard with none.
    Indicator->SetCount(std::max(1, PageControl->count()));
    building_ = false;
}

// Undoes BuildPages in two passes: first the panels move back to their old parents, then the
// emptied sheets are deleted. The order matters, because deleting a sheet deletes the widgets
// still on it.
void TkxWizardForm::RestorePanels() {
    if (!wizard_)
        return;
    TkxWizardSteps& steps = wizard_->Steps();
    for (int i = 0; i < steps.Count(); ++i) {
        TkxWizardStep* step = steps.GetItem(i);
        if (QWidget* panel = step->Panel(); panel && step->PanelMoved) {
            // The parent comes first: the geometry is relative to it, and setParent hides the
            // widget, so visibility can only be restored at the end.
            panel->setParent(step->SavedParent);
            panel->setGeometry(step->SavedBounds);
            panel->setVisible(step->SavedVisible);
        }
        // Clearing both marks makes a second call harmless: a panel already returned is not moved
        // again, and no step keeps a pointer to a deleted sheet.
        step->PanelMoved = false;
        step->Sheet = nullptr;
    }
    building_ = true;
    while (PageControl->count() > 0) {
        QWidget* sheet = PageControl->widget(0);
        // removeTab only takes the page out of the tab widget; the sheet itself still has to be
        // deleted.
        PageControl->removeTab(0);
        delete sheet;
    }
    building_ = false;
}

// Starts from scratch each time: all buttons are hidden and their action links cut, then those of
// the current mode are placed from the right edge leftwards. It runs again on every resize of the
// panel, so it must leave no connections piling up.
void TkxWizardForm::ArrangeButtons() {
    if (!wizard_)
        return;
    for (int i = 0; i < 6; ++i) {
        Buttons[i]->hide();
        disconnect(buttonLinks_[i]);
    }
    const TkxWizardMode mode = wizard_->Mode();
    int right = pnButtons->width();
    QList<int> placed;
    auto place = [&](int index, QAction* action) {
        QPushButton* button = Buttons[index];
        // Copies the action's state to the button, now and at each later change. A button whose
        // action is hidden, such as "back" on the first step, disappears but keeps its place in
        // the row.
        auto sync = [button, action] {
            button->setText(action->text());
            button->setToolTip(action->toolTip());
            button->setEnabled(action->isEnabled());
            button->setVisible(action->isVisible());
        };
        buttonLinks_[index] = connect(action, &QAction::changed, button, sync);
        // Drops the click link of an earlier arrangement; otherwise one click would trigger the
        // action several times.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        ConnectGuarded(button, &QPushButton::clicked, action, &QAction::trigger);
        button->adjustSize();
        // In a panel 340 wide with buttons 75 wide, the first lands at 340 - 6 - 75 = 259 and the
        // next at 259 - 6 - 75 = 178.
        button->move(right - ButtonGap - button->width(), 5);
        right = button->x();
        sync();
        placed << index;
    };
    place(wbHelp, ActionHelp);
    place(wbCancel, ActionCancel);
    if (mode == wmInsert) {
        place(wbNext, ActionNext);
        place(wbPrior, ActionPrior);
    } else if (mode == wmUpdate) {
        place(wbOK, ActionOK);
    } else {
        SetActionCaption(ActionCancel, 1);
        // The optional button shows only once a wizard has given it a caption: a button that says
        // nothing does nothing a user could tell.
        if (wizard_->Additional().Visible() && !wizard_->Additional().Caption().isEmpty()) {
            QPushButton* button = Buttons[wbAdditional];
            button->setText(wizard_->Additional().Caption());
            button->resize(wizard_->Additional().GetWidth(), button->sizeHint().height());
            button->move(ButtonGap, 5);
            button->show();
            placed << wbAdditional;
        }
    }
    int height = 0;
    for (int i : placed)
        height = std::max(height, Buttons[i]->height());
    // Buttons sit 5 pixels from the top, so 10 extra leaves the same below the tallest. The new
    // height can bring a resize event and a second run through eventFilter; that run sets the same
    // height and it ends there.
    pnButtons->setFixedHeight(height + 10);
    // Placement went from right to left, while the wb* constants rise from left to right. In
    // insert mode 5, 4, 2, 1 becomes 1, 2, 4, 5, so Tab goes from back and next to cancel and
    // help.
    std::sort(placed.begin(), placed.end());
    for (int i = 1; i < placed.size(); ++i)
        setTabOrder(Buttons[placed[i - 1]], Buttons[placed[i]]);
}

bool TkxWizardForm::eventFilter(QObject* watched, QEvent* event) {
    // The placed buttons keep to the right edge of the panel.
    if (watched == pnButtons && event->type() == QEvent::Resize && wizard_)
        ArrangeButtons();
    return TManagedForm::eventFilter(watched, event);
}

// Brings the window in line with the wizard's options and the steps' captions and visibility. It
// does not change the page or ask the step handlers; UpdateStep does that.
void TkxWizardForm::UpdateView() {
    if (!wizard_ || building_)
        return;
    TkxCustomWizard* w = wizard_;
    pnStatusBar->setVisible(w->StatusBar().Visible());
    gbTop->setVisible(w->Mode() == wmInsert && !w->HasOption(woHideTopPanel));
    building_ = true;
    TkxWizardSteps& steps = w->Steps();
    for (int i = 0; i < steps.Count(); ++i) {
        TkxWizardStep* step = steps.GetItem(i);
        const int tab = PageControl->indexOf(step->Sheet);
        if (tab < 0)
            continue;
        PageControl->setTabText(tab, step->Caption());
        // A tab needs both a visible step and a panel to show.
        PageControl->setTabVisible(tab, step->Visible() && step->Panel());
        if (i < Indicator->Count())
            Indicator->SetStepVisible(i, step->Visible());
    }
    building_ = false;
    // In insert mode the user moves by the buttons, so the tabs are hidden; elsewhere they appear
    // once there are at least two visible steps to choose from.
    PageControl->tabBar()->setVisible(w->Mode() != wmInsert && steps.VisibleCount() > 1);
    const bool flat = w->Mode() == wmInsert || w->HasOption(woOneStepOnly);
    PageControl->setDocumentMode(flat);
    PageControl->setProperty("tag", flat ? -1 : 0);
    ArrangeButtons();
    setWindowTitle(GetCaption());
    const TkxWizardStep* current = steps.GetCurrent();
    LabTopCaption->setText(current ? current->Caption() : QString());
    if (steps.CurrentIndex() >= 0)
        Indicator->SetStep(steps.CurrentIndex());
    ApplyComponentStyles(this);
}

// Runs after the current step has changed. OnStepChange comes before the status text and the
// buttons, so whatever it alters is already seen by OnGetStatusBar and by the completeness check
// in UpdateButtons.
void TkxWizardForm::UpdateStep(bool noFocus) {
    if (!wizard_)
        return;
    TkxCustomWizard* w = wizard_;
    setWindowTitle(GetCaption());
    TkxWizardStep* current = w->Steps().GetCurrent();
    if (current && current->Sheet) {
        building_ = true;
        PageControl->setCurrentWidget(current->Sheet);
        building_ = false;
    }
    LabTopCaption->setText(current ? current->Caption() : QString());
    if (w->Steps().CurrentIndex() >= 0)
        Indicator->SetStep(w->Steps().CurrentIndex());
    if (w->OnStepChange)
        w->OnStepChange(w);
    if (w->OnGetStatusBar) {
        QVariant value = QString();
        w->OnGetStatusBar(w, value);
        SetStatusText(value.toString());
    }
    UpdateButtons(noFocus);
}

// Sets actions for the current step: update mode judges OK, insert mode judges next and back, and
// inform mode has nothing to refresh. With noFocus the keyboard focus stays where it is.
void TkxWizardForm::UpdateButtons(bool noFocus) {
    TkxCustomWizard* w = wizard_;
    if (!w)
        return;
    switch (w->Mode()) {
    case wmUpdate: {
        EnableByStep(ActionOK);
        const bool enabled = ActionOK->isEnabled();
        Buttons[wbOK]->setDefault(enabled);
        break;
    }
    case wmInform:
        break;
    case wmInsert: {
        const bool hasPrior = w->Steps().HasPrior();
        ActionPrior->setVisible(hasPrior);
        ActionPrior->setEnabled(hasPrior);
        if (w->Steps().HasNext()) {
            SetActionCaption(ActionNext, 3);
            // The caption and the tag change together: ActionNextExecute goes by the tag, so with
            // 0 the button moves on and with 1, on the last step, it applies.
            nextTag_ = 0;
        } else {
            SetActionCaption(ActionNext, w->HasOption(woOneStepOnly) ? 0 : 2);
            nextTag_ = 1;
        }
        EnableByStep(ActionNext);
        const bool enabled = ActionNext->isEnabled();
        Buttons[wbNext]->setDefault(enabled);
        // A control that cannot take the focus is no reason to fail the refresh.
        if (enabled && !noFocus && Buttons[wbNext]->isVisible())
            Buttons[wbNext]->setFocus();
        break;
    }
    }
}

void TkxWizardForm::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns. They must not restart the wizard at its first step.
    if (!wizard_ || event->spontaneous())
        return;
    SetActionCaption(ActionOK, 0);
    SetActionCaption(ActionNext, 3);
    SetActionCaption(ActionPrior, 4);
    SetActionCaption(ActionHelp, 6);
    SetActionCaption(ActionCancel, wizard_->Mode() == wmInform ? 1 : 5);
    if (wizard_->OnRegistryRead)
        wizard_->OnRegistryRead(wizard_);
    // The rest of the start waits 100 ms and runs in TimerOnShowTimer, after this event has been
    // handled.
    TimerOnShow.start();
}

void TkxWizardForm::TimerOnShowTimer() {
    TimerOnShow.stop();
    if (!wizard_)
        return;
    TkxCustomWizard* w = wizard_;
    w->Steps().First();
    if (w->OnShow)
        w->OnShow(w);
    UpdateStep(false);
    // The baseline for unsaved changes is taken last, after OnShow and the step handlers may have
    // filled in values of their own.
    w->SavedCheckSum = w->Mode() == wmInform ? 0 : w->GetWizardCheckSum();
    if (w->LaunchParams.OwnerWindow)
        ForceForegroundWindow(this);
}

// Asks OnCanNext, then either moves on or applies. A refusal greys the button until the next
// UpdateButtons. If OnApply answers false, the window stays open and unconfirmed.
void TkxWizardForm::ActionNextExecute() {
    if (!wizard_)
        return;
    // A step's check may read the catalogue (a duplicate name): a read the database did not answer is
    // said once, and the wizard stays on its step with what was typed.
    bool enabled = false;
    if (!RunReadingCommand([&] { enabled = AskValue(wizard_->OnCanNext); }))
        return;
    ActionNext->setEnabled(enabled);
    if (!enabled)
        return;
    if (nextTag_ == 0) {
        wizard_->Steps().Next();
        UpdateStep(false);
    } else if (wizard_->OnApply) {
        if (AskValue(wizard_->OnApply)) {
            confirmed_ = true;
            close();
        }
    }
}

void TkxWizardForm::ActionPriorExecute() {
    if (!wizard_)
        return;
    const bool enabled = AskValue(wizard_->OnCanPrior);
    ActionPrior->setEnabled(enabled);
    if (!enabled)
        return;
    wizard_->Steps().Prior();
    UpdateStep(false);
}

void TkxWizardForm::ActionOKExecute() {
    // An incomplete step is never applied, whichever way the action was reached (a new object's run
    // has no "OK" button to disable).
    if (!wizard_ || !AskValue(wizard_->OnStepComplete))
        return;
    QVariant value = true;
    // The checks before the apply may read the catalogue: a read the database did not answer is said
    // once and is no refusal of the input, so "OK" stays as it was for the next try.
    if (!RunReadingCommand([&] {
            if (wizard_->OnBeforeApply)
                wizard_->OnBeforeApply(wizard_, value);
            if (value.toBool() && wizard_->OnApply)
                wizard_->OnApply(wizard_, value);
        }))
        return;
    if (value.toBool()) {
        // Must be set before close(), which reads it at once to skip the questions and report
        // Accepted.
        confirmed_ = true;
        close();
    } else {
        ActionOK->setEnabled(false);
        // The refresh judges the step again and may enable OK, which is why the action is disabled
        // once more afterwards.
        UpdateStep(false);
        // The refuse stands until the next refresh of the step.
        ActionOK->setEnabled(false);
    }
}

void TkxWizardForm::IndicatorChanged() {
    int visible = 0;
    for (int i = 0; i < Indicator->Count(); ++i)
        visible += Indicator->StepVisible(i) ? 1 : 0;
    pnIndicator->setVisible(visible > 0);
    // The added 6 are the layout's left and right margins of 3 each.
    pnIndicator->setFixedWidth(Indicator->GetCurrentWidth() + 6);
}

// The first rule that applies decides: a cancelled or confirmed wizard closes, then one whose
// checksum is unchanged, then OnCloseQuery answers, then the standard question is put. With none
// of these the window closes.
bool TkxWizardForm::FormCloseQuery() {
    TkxCustomWizard* w = wizard_;
    if (!w || w->Cancelled() || confirmed_)
        return true;
    if (w->HasOption(woUseCheckSum)) {
        const quint64 current = w->Mode() == wmInform ? 0 : w->GetWizardCheckSum();
        if (current == w->SavedCheckSum)
            return true;
    }
    if (w->OnCloseQuery) {
        // The handler has to allow the close explicitly; one that leaves the value alone keeps the
        // window open.
        bool canClose = false;
        w->OnCloseQuery(w, canClose);
        return canClose;
    }
    if (w->HasOption(woUseStdCloseQuery))
        return ConfirmDiscardDlg(WizardButtonCaptions()[7]);
    return true;
}

void TkxWizardForm::FormClose() {
    TkxCustomWizard* w = wizard_;
    if (!w)
        return;
    if (w->OnRegistryWrite)
        w->OnRegistryWrite(w);
    if (w->LaunchParams.OwnerWindow)
        ForceForegroundWindow(w->LaunchParams.OwnerWindow);
    int action = 1; // hide: the engine frees the window
    if (w->OnClose)
        w->OnClose(w, action);
}

// The single way out for buttons, Escape and the close box. The base handler is not called,
// because QDialog's would call reject(), which here leads back to close(). closing_ lets a further
// close event during done() pass without asking or running FormClose twice.
void TkxWizardForm::closeEvent(QCloseEvent* event) {
    if (closing_ || !isVisible()) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    closing_ = true;
    FormClose();
    event->accept();
    done(confirmed_ ? QDialog::Accepted : QDialog::Rejected);
    closing_ = false;
}

// Escape and the window's close box go through the same closing rules.
void TkxWizardForm::reject() {
    close();
}
