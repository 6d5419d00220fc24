/*
 * Keeps the state of a step-by-step dialog and runs it in a modal window. Changes to steps,
 * captions and mode end in UpdateView or UpdateStep, which reach the window only while one runs
 * and no update is held, so a wizard can be filled before it is shown. Execute lends the wizard to
 * a window for one run and takes it back on every way out. Localization rewrites the captions in
 * place and remembers each step by its address, so a step has to be forgotten before it is
 * destroyed.
 */
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/base/CustomApplication.h"

#include "Client/base/Localization.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <cmath>
#include <memory>

TkxWizardMode WizardModeOrdinal(int modeCode) {
    switch (modeCode) {
    case 0:
        return wmInsert;
    case 1:
        return wmUpdate;
    default:
        return wmInform;
    }
}

// The names stand in the order of the enum values, because the mode itself is the index.
QString WizardModeName(TkxWizardMode mode) {
    static const char* const names[] = {"wmInsert", "wmUpdate", "wmInform"};
    return QString::fromLatin1(names[mode]);
}

// ---- steps ----

TkxWizardStep::TkxWizardStep(TkxWizardSteps* collection) : collection_(collection) {}

int TkxWizardStep::Index() const {
    return collection_->IndexOf(this);
}

void TkxWizardStep::SetPanel(QWidget* panel) {
    panel_ = panel;
    collection_->Changed();
}

QString TkxWizardStep::DisplayName() const {
    return panel_ ? panel_->objectName() : QString();
}

QString TkxWizardStep::Caption() const {
    const TkxWizardMode mode = collection_->Wizard()->Mode();
    if (!captions_[mode].isEmpty())
        return captions_[mode];
    // Only one other mode is consulted: in wmInform with just the insert caption set, the update
    // caption is empty too, so the result is "Информация" and not the insert text.
    const QString& fallback = captions_[mode == wmUpdate ? wmInform : wmUpdate];
    // With neither caption set the step names its own mode.
    return fallback.isEmpty() ? GetModeCaption(mode) : fallback;
}

void TkxWizardStep::SetCaption(const QString& text) {
    const TkxWizardMode mode = collection_->Wizard()->Mode();
    // On a new step the first call fills all three captions, since all are empty; a second call in
    // wmInsert then replaces the insert caption alone.
    for (int m = 0; m < 3; ++m)
        if (m == mode || captions_[m].isEmpty())
            captions_[m] = text;
    collection_->Changed();
}

QString TkxWizardStep::GetModeCaption(TkxWizardMode mode) const {
    if (!captions_[mode].isEmpty())
        return captions_[mode];
    static const QString defaults[] = {QStringLiteral("Добавление"), QStringLiteral("Изменение"),
                                       QStringLiteral("Информация")};
    return defaults[mode];
}

void TkxWizardStep::SetModeCaption(TkxWizardMode mode, const QString& text) {
    captions_[mode] = text;
    collection_->Changed();
}

void TkxWizardStep::SetAllCaptions(const QString& text) {
    for (QString& c : captions_)
        c = text;
    collection_->Changed();
}

void TkxWizardStep::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    collection_->Changed();
}

TkxWizardStep* TkxWizardSteps::Add() {
    items_.push_back(std::make_unique<TkxWizardStep>(this));
    Changed();
    return items_.back().get();
}

TkxWizardStep* TkxWizardSteps::GetItem(int index) const {
    return index >= 0 && index < Count() ? items_[index].get() : nullptr;
}

int TkxWizardSteps::IndexOf(const TkxWizardStep* step) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == step)
            return i;
    return -1;
}

void TkxWizardSteps::SetCurrentIndex(int index) {
    current_ = index;
    if (wizard_->Form())
        wizard_->UpdateStep(true);
}

// Next and Prior pass the current index by value, so it can be cleared here before the search
// starts from it. The index is written directly, without refreshing the window. After a failed
// search it stays at -1, from where Next starts again at the first step and Prior finds nothing.
bool TkxWizardSteps::FindVisibleStep(int from, bool forward) {
    current_ = -1;
    if (forward) {
        for (int i = std::max(from + 1, 0); i < Count(); ++i)
            if (items_[i]->Visible()) {
                current_ = i;
                return true;
            }
    } else {
        // The cap lets a start beyond the end work: with 3 steps and from = 10 the search begins
        // at index 2.
        for (int i = std::min(from, Count()) - 1; i >= 0; --i)
            if (items_[i]->Visible()) {
                current_ = i;
                return true;
            }
    }
    return false;
}

// Runs the real search and puts the index back, which is needed because the search moves it even
// when it fails.
bool TkxWizardSteps::HasNext() {
    const int saved = current_;
    const bool found = Next();
    current_ = saved;
    return found;
}

bool TkxWizardSteps::HasPrior() {
    const int saved = current_;
    const bool found = Prior();
    current_ = saved;
    return found;
}

int TkxWizardSteps::VisibleCount() const {
    int n = 0;
    for (const auto& s : items_)
        n += s->Visible() ? 1 : 0;
    return n;
}

void TkxWizardSteps::Changed() {
    wizard_->UpdateView();
}

// ---- managed controls, elements ----

void TkxWizardManagedControls::Add(QWidget* control) {
    controls_.append(control);
}

// Controls are held by guarded pointers, so one destroyed in the meantime reads as null and is
// skipped. Adding a control does not process it; that happens the next time this runs.
void TkxWizardManagedControls::UpdateReadOnly() {
    const bool editable = wizard_->Mode() != wmInform;
    for (const QPointer<QWidget>& control : controls_)
        if (control)
            ApplyComponentProcessors(control, editable);
}

void TkxWizardElement::SetVisible(bool visible) {
    visible_ = visible;
    wizard_->UpdateStep(true);
}

void TkxWizardElement::SetCaption(const QString& text) {
    caption_ = text;
    wizard_->UpdateStep(true);
}

int TkxWizardAdditional::GetWidth() const {
    TkxWizardForm* form = wizard_->Form();
    if (!form)
        return 0;
    const QString text = Caption().isEmpty() ? QStringLiteral("Additional") : Caption();
    // A text 81 pixels wide gives 121.5, rounded to 122.
    return int(std::lround(1.5 * QFontMetrics(form->pnButtons->font()).horizontalAdvance(text)));
}

// ---- wizard ----

TkxCustomWizard::TkxCustomWizard(QObject* owner)
    : QObject(owner), statusBar_(this), steps_(this), managedControls_(this), additional_(this) {}

TkxCustomWizard::~TkxCustomWizard() {
    // Must come first, while the steps still exist: the translated set holds bare addresses, and a
    // later step allocated at the same address would otherwise pass for translated.
    ForgetWizardSteps(this);
    // A page already deleted elsewhere, by its parent widget for instance, has become null here,
    // and deleting null does nothing.
    for (const QPointer<QWidget>& page : pages_)
        delete page.data();
}

void TkxCustomWizard::SetCaption(const QString& text) {
    captions_[mode_] = text;
    UpdateView();
}

void TkxCustomWizard::SetMode(TkxWizardMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    managedControls_.UpdateReadOnly();
    UpdateView();
}

void TkxCustomWizard::AddPage(QWidget* page) {
    if (!page || pages_.contains(page))
        return;
    pages_.append(page);
}

void TkxCustomWizard::BindStepControl(TkxWizardStep* step, int key, QWidget* control) {
    stepControls_.insert(key, control);
    if (step)
        step->Key = key;
}

void TkxCustomWizard::UnbindStepControl(TkxWizardStep* step, int key) {
    stepControls_.remove(key);
    if (step)
        step->Key = -1;
}

QWidget* TkxCustomWizard::FindStepControl(int key) const {
    return stepControls_.value(key);
}

// Calls nest: only the outermost one refreshes, and it refreshes the whole view even if just a
// step update was held back. A surplus call is ignored, so the count never drops below zero.
void TkxCustomWizard::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0)
        UpdateView();
}

void TkxCustomWizard::UpdateView() {
    if (form_ && updateCount_ == 0)
        form_->UpdateView();
}

void TkxCustomWizard::UpdateStep(bool noFocus) {
    if (form_ && updateCount_ == 0)
        form_->UpdateStep(noFocus);
}

void TkxCustomWizard::Setup(const TkxWizardLaunchParams& params) {
    LaunchParams = params;
    SetMode(WizardModeOrdinal(params.Mode));
}

bool TkxCustomWizard::Execute(const TkxWizardFormFactory& factory) {
    // A run after a cancelled one starts afresh.
    cancelled_ = false;
    // Declared before the guard below, so it is destroyed after it: the guard still has a live
    // window to detach from.
    const std::unique_ptr<TkxWizardForm> form(factory ? factory() : new TkxWizardForm);
    form_ = form.get();
    // The window gives the steps' panels back and goes however the run ends: a run cut short (a read
    // refused while its pages are built) must not leave a hidden window for the rest of the session.
    const auto end = qScopeGuard([&] {
        form->SetWizard(nullptr);
        form_ = nullptr;
    });
    // Asked before the window receives the wizard, so that limits the handler puts in MinSize and
    // MaxSize are already in place by then.
    if (OnGetConstraints)
        OnGetConstraints(this);
    form->setSizeGripEnabled(Sizeable);
    form->SetWizard(this);
    form->exec();
    // Cancelling outranks confirming: a run that was both gives 2 here and false as the return
    // value.
    ExecuteResult = cancelled_ ? 2 : form->Confirmed() ? 0 : 1;
    return !cancelled_ && form->Confirmed();
}

void TkxCustomWizard::Cancel() {
    if (!form_)
        return;
    // Set before closing, so that code run by the close already sees the wizard as cancelled.
    cancelled_ = true;
    form_->close();
}

void TkxCustomWizard::ShowHelp() {
    if (!OnShowHelp)
        return;
    QVariant value = HelpContext;
    if (OnGetHelpContext)
        OnGetHelpContext(this, value);
    OnShowHelp(value.toInt());
}

quint64 TkxCustomWizard::GetWizardCheckSum() {
    // Cleared on each call so that the hash covers only what the handler writes this time.
    CheckSumStream.Clear();
    if (HasOption(woUseCheckSum) && OnGetCheckSum)
        OnGetCheckSum(this);
    return CheckSumStream.GetHash();
}

QStringList TkxCustomWizard::WriteExtras() const {
    QStringList list{QStringLiteral("{ self.Captions }")};
    for (const QString& c : captions_)
        list << c;
    for (int i = 0; i < steps_.Count(); ++i) {
        const TkxWizardStep* step = steps_.GetItem(i);
        list << QStringLiteral("{ Step[%1] %2 }").arg(i).arg(step->DisplayName());
        // Raw captions are written, so an empty one stays empty when read back and does not turn
        // into a stored default text.
        for (int m = 0; m < 3; ++m)
            list << step->RawModeCaption(TkxWizardMode(m));
    }
    return list;
}

void TkxCustomWizard::ReadExtras(const QStringList& extras) {
    // Groups of one marker and three captions: the wizard's, then one per step.
    const int groups = std::min<int>(int(extras.size()) / 4, steps_.Count() + 1);
    for (int g = 0; g < groups; ++g)
        for (int m = 0; m < 3; ++m) {
            const QString& text = extras[g * 4 + 1 + m];
            if (g == 0)
                captions_[m] = text;
            else
                steps_.GetItem(g - 1)->SetModeCaption(TkxWizardMode(m), text);
        }
}

// ---- localization ----

namespace {
// The steps translated in this run of the program.
QSet<const TkxWizardStep*>& TranslatedSteps() {
    static QSet<const TkxWizardStep*> steps;
    return steps;
}

// A second pass would feed translated text to the localizer as if it were the source, hence the
// check. Empty captions come in as their mode's default and are stored translated, so Caption no
// longer falls back to another mode for this step. The key joins mode and position, "wmInsert.0"
// for the first step, so it depends on the order of the steps at this moment.
void LocalizeWizardStep(TkxCustomWizard* wizard, TkxWizardStep* step) {
    if (TranslatedSteps().contains(step))
        return;
    TranslatedSteps().insert(step);
    wizard->BeginUpdate();
    for (int m = 0; m < 3; ++m) {
        const TkxWizardMode mode = TkxWizardMode(m);
        step->SetModeCaption(
            mode,
            Localizer().Translate(step->GetModeCaption(mode), QStringLiteral("Wizards"), wizard->WizardClass,
                                  {}, QStringLiteral("%1.%2").arg(WizardModeName(mode)).arg(step->Index())));
    }
    wizard->EndUpdate();
}
} // namespace

void LocalizeWizard(TkxCustomWizard* wizard) {
    if (!wizard)
        return;
    // Held over the whole pass, so the nested holds of the steps cause no refresh of their own and
    // a running window is redrawn once, at the end. Only steps are remembered as translated; the
    // wizard's captions and the additional caption go through the localizer on every call.
    wizard->BeginUpdate();
    for (int m = 0; m < 3; ++m) {
        const TkxWizardMode mode = TkxWizardMode(m);
        wizard->SetModeCaption(mode,
                               Localizer().Translate(wizard->GetModeCaption(mode), QStringLiteral("Wizards"),
                                                     wizard->WizardClass, {},
                                                     QStringLiteral("%1.caption").arg(WizardModeName(mode))));
    }
    for (int i = 0; i < wizard->Steps().Count(); ++i)
        LocalizeWizardStep(wizard, wizard->Steps().GetItem(i));
    wizard->Additional().SetCaption(Localizer().Translate(wizard->Additional().Caption(),
                                                          QStringLiteral("Wizards"), wizard->WizardClass, {},
                                                          QStringLiteral("additional")));
    wizard->EndUpdate();
}

// Steps forgotten here are translated again by the next LocalizeWizard, starting from the captions
// they hold then.
void ForgetWizardSteps(TkxCustomWizard* wizard) {
    if (!wizard)
        return;
    for (int i = 0; i < wizard->Steps().Count(); ++i)
        TranslatedSteps().remove(wizard->Steps().GetItem(i));
}
