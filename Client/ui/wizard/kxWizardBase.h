#pragma once

#include "Client/base/DataStreams.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TkxCustomWizard;
class TkxWizardForm;

namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// The step-by-step dialogs that create, edit and show an object. A wizard is a plain QObject that owns
// its steps (one panel of controls each), its captions per mode and its events; Execute shows the
// steps one at a time in a modal wizard window made by a form factory.

enum TkxWizardMode : quint8 { wmInsert = 0, wmUpdate = 1, wmInform = 2 };

// Option bits.
enum TkxWizardOption : quint8 {
    woUseCheckSum = 1,      // closing without confirming compares checksums
    woUseStdCloseQuery = 2, // a changed wizard asks the standard question before it closes
    woHideTopPanel = 4,     // the top panel with the step caption and indicator is never shown
    woOneStepOnly = 8,      // the last button reads "OK", the page control stays flat
};
using TkxWizardOptions = quint8;

// 0 insert, 1 update, anything else inform.
TkxWizardMode WizardModeOrdinal(int modeCode);
// "wmInsert", "wmUpdate", "wmInform": the key names of the localizer.
QString WizardModeName(TkxWizardMode mode);

// (Sender, Value): the engine fills Value before the call and reads it after.
using TkxWizardGetValueEvent = std::function<void(TkxCustomWizard*, QVariant&)>;
using TkxWizardNotifyEvent = std::function<void(TkxCustomWizard*)>;

// What the driver launches a wizard with: a mode code (0 insert, 1 update, other inform) and the
// window to bring back to the front afterwards.
struct TkxWizardLaunchParams {
    quint8 Mode = 2;
    QPointer<QWidget> OwnerWindow;
};

class TkxWizardSteps;

class TkxWizardStep {
public:
    explicit TkxWizardStep(TkxWizardSteps* collection);

    int Index() const;
    QWidget* Panel() const { return panel_; }
    void SetPanel(QWidget* panel);
    // The panel's object name.
    QString DisplayName() const;

    // The caption of the wizard's current mode; an empty one falls back to the update caption (insert
    // and inform) or to the inform caption (update), and with that empty too to the mode's default.
    QString Caption() const;
    // Sets the current mode's caption and every other mode caption that is still empty.
    void SetCaption(const QString& text);
    // A mode's caption, or "Добавление", "Изменение", "Информация" when it is empty.
    QString GetModeCaption(TkxWizardMode mode) const;
    QString RawModeCaption(TkxWizardMode mode) const { return captions_[mode]; }
    void SetModeCaption(TkxWizardMode mode, const QString& text);
    void SetAllCaptions(const QString& text);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The kind the driver bound the step to (BindStepControl); -1 once unbound.
    int Key = 0;

    // Where the panel was before the wizard window took it (kept while it sits there).
    QPointer<QWidget> SavedParent;
    QRect SavedBounds;
    bool SavedVisible = true;
    bool PanelMoved = false;
    // The sheet that shows the step (while the window exists).
    QPointer<QWidget> Sheet;

private:
    TkxWizardSteps* collection_;
    QPointer<QWidget> panel_;
    QString captions_[3];
    bool visible_ = true;
};

class TkxWizardSteps {
public:
    explicit TkxWizardSteps(TkxCustomWizard* wizard) : wizard_(wizard) {}
    TkxCustomWizard* Wizard() const { return wizard_; }

    TkxWizardStep* Add();
    TkxWizardStep* GetItem(int index) const;
    int Count() const { return int(items_.size()); }
    int IndexOf(const TkxWizardStep* step) const;

    int CurrentIndex() const { return current_; }
    // Sets the index and refreshes the current step of the window, when one runs.
    void SetCurrentIndex(int index);
    TkxWizardStep* GetCurrent() const { return GetItem(current_); }

    // The first visible step after `from` (forward) or the nearest one before it (backward) becomes
    // current; none found leaves the index at -1 and answers false.
    bool FindVisibleStep(int from, bool forward);
    bool First() { return FindVisibleStep(-1, true); }
    bool Next() { return FindVisibleStep(current_, true); }
    bool Prior() { return FindVisibleStep(current_, false); }
    // Whether Next/Prior would find a step; the current index stays.
    bool HasNext();
    bool HasPrior();
    int VisibleCount() const;

    // A step changed: the window refreshes unless updates are held.
    void Changed();

private:
    TkxCustomWizard* wizard_;
    std::vector<std::unique_ptr<TkxWizardStep>> items_;
    int current_ = -1;
};

// The controls made read-only while the wizard only shows data.
class TkxWizardManagedControls {
public:
    explicit TkxWizardManagedControls(TkxCustomWizard* wizard) : wizard_(wizard) {}
    void Add(QWidget* control);
    int Count() const { return int(controls_.size()); }
    QWidget* Control(int index) const { return controls_.value(index); }
    // Every control goes through the component processors, editable unless the mode is inform.
    void UpdateReadOnly();

private:
    TkxCustomWizard* wizard_;
    QList<QPointer<QWidget>> controls_;
};

// A visible element with a caption; a change refreshes the current step of the window.
class TkxWizardElement {
public:
    explicit TkxWizardElement(TkxCustomWizard* wizard) : wizard_(wizard) {}
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& text);

protected:
    TkxCustomWizard* wizard_;

private:
    bool visible_ = true;
    QString caption_;
};

class TkxWizardAdditional : public TkxWizardElement {
public:
    using TkxWizardElement::TkxWizardElement;
    // 1.5 times the caption's text width ("Additional" when empty) in the button panel's font; 0 when
    // no window runs.
    int GetWidth() const;
};

class TkxWizardStatusBar : public TkxWizardElement {
public:
    using TkxWizardElement::TkxWizardElement;
};

// Makes the wizard window of a run (the form class of a Delphi-like call).
using TkxWizardFormFactory = std::function<TkxWizardForm*()>;

class TkxCustomWizard : public QObject {
    Q_OBJECT
public:
    explicit TkxCustomWizard(QObject* owner = nullptr);
    ~TkxCustomWizard() override;

    // Published properties.
    bool Sizeable = true; // the window's border style: sizeable or a fixed dialog frame
    QSize MinSize;        // the constraints of the window (0: none)
    QSize MaxSize;
    QString Caption() const { return captions_[mode_]; }
    void SetCaption(const QString& text);
    TkxWizardMode Mode() const { return mode_; }
    void SetMode(TkxWizardMode mode);
    TkxWizardStatusBar& StatusBar() { return statusBar_; }
    TkxWizardSteps& Steps() { return steps_; }
    TkxWizardManagedControls& ManagedControls() { return managedControls_; }
    TkxWizardAdditional& Additional() { return additional_; }
    TkxWizardOptions Options = woUseCheckSum | woUseStdCloseQuery;
    bool HasOption(TkxWizardOption option) const { return (Options & option) != 0; }
    // The key path of the wizard in the localizer.
    QString WizardClass;

    // The sixteen events.
    TkxWizardGetValueEvent OnApply;
    TkxWizardNotifyEvent OnShow;
    TkxWizardNotifyEvent OnSetup;
    TkxWizardNotifyEvent OnAdditionalClick;
    TkxWizardGetValueEvent OnStepComplete;
    // Asked while the step is not complete: what the user has still to enter or choose (a text, empty
    // when nothing is to be said), the tool tip of the grey "Далее" or OK.
    TkxWizardGetValueEvent OnGetIncompleteHint;
    TkxWizardGetValueEvent OnCanNext;
    TkxWizardGetValueEvent OnCanPrior;
    std::function<void(TkxCustomWizard*, bool& canClose)> OnCloseQuery;
    std::function<void(TkxCustomWizard*, int& action)> OnClose;
    TkxWizardNotifyEvent OnGetCheckSum;
    TkxWizardGetValueEvent OnGetHelpContext;
    TkxWizardNotifyEvent OnStepChange;
    TkxWizardGetValueEvent OnGetStatusBar;
    TkxWizardNotifyEvent OnGetConstraints;
    TkxWizardNotifyEvent OnRegistryRead;
    TkxWizardNotifyEvent OnRegistryWrite;
    // Set by the driver: asked first when OK is pressed; the help request with its context number.
    TkxWizardGetValueEvent OnBeforeApply;
    std::function<void(int helpContext)> OnShowHelp;

    QString GetModeCaption(TkxWizardMode mode) const { return captions_[mode]; }
    void SetModeCaption(TkxWizardMode mode, const QString& text) { captions_[mode] = text; }

    // The business object the driver runs the wizard for, and the system handle its window follows it
    // through; the engine does not interpret them.
    osys::Object* WizardObject = nullptr;
    QPointer<osys::SystemHandle> WizardSystem;
    int HelpContext = 0;
    TDataStream CheckSumStream;
    quint64 SavedCheckSum = 0;
    // 0 confirmed, 1 closed without confirming, 2 cancelled through Cancel.
    quint8 ExecuteResult = 1;
    bool Cancelled() const { return cancelled_; }
    TkxWizardLaunchParams LaunchParams;

    // Page frames shared between steps, owned (none and duplicates are ignored).
    void AddPage(QWidget* page);
    const QList<QPointer<QWidget>>& Pages() const { return pages_; }
    // Controls by step kind; binding with a step stores the key in it, unbinding sets it to -1.
    void BindStepControl(TkxWizardStep* step, int key, QWidget* control);
    void UnbindStepControl(TkxWizardStep* step, int key);
    QWidget* FindStepControl(int key) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // Copies the launch parameters and sets the mode from their mode code.
    void Setup(const TkxWizardLaunchParams& params);
    // The modal run on a window the factory makes; true when confirmed and not cancelled.
    bool Execute(const TkxWizardFormFactory& factory);
    // Closes the running window as cancelled.
    void Cancel();
    void ShowHelp();
    // Refreshes the current step of the running window.
    void UpdateStep(bool noFocus = true);
    // The hash of what OnGetCheckSum writes (with woUseCheckSum); 0 when nothing is written.
    quint64 GetWizardCheckSum();

    TkxWizardForm* Form() const { return form_; }

    // The "Extras" list written beside the published properties: the wizard's three captions after
    // the marker "{ self.Captions }", then for every step "{ Step[i] name }" and its three captions.
    QStringList WriteExtras() const;
    // Reads the same order back, skipping the markers; a short list leaves the rest as it is.
    void ReadExtras(const QStringList& extras);

    // The window refreshes its whole view (unless updates are held).
    void UpdateView();

private:
    QString captions_[3];
    TkxWizardMode mode_ = wmInform;
    TkxWizardStatusBar statusBar_;
    TkxWizardSteps steps_;
    TkxWizardManagedControls managedControls_;
    TkxWizardAdditional additional_;
    QPointer<TkxWizardForm> form_;
    QList<QPointer<QWidget>> pages_;
    QHash<int, QPointer<QWidget>> stepControls_;
    int updateCount_ = 0;
    bool cancelled_ = false;
};

// Passes the wizard's mode captions, its steps' captions (each step once per run of the program) and
// the additional caption through the localizer, key WizardClass in section "Wizards".
void LocalizeWizard(TkxCustomWizard* wizard);
// Forgets the wizard's steps in the list of translated steps (the driver calls it after Execute).
void ForgetWizardSteps(TkxCustomWizard* wizard);
