/*
 * Drives one run of an object wizard, from opening the edit to committing or undoing it, and adds
 * the name handling that tree leaves need. Start must come before Execute: it opens the undo
 * block, creates or takes the object and builds the shared pages, while Execute adds the object
 * lock, the journal level and the lock module around the modal window. The flags undoOpen_,
 * levelOpen_ and moduleStarted_ record what is still open, and Cancel or EndApplied clears each as
 * it closes that part. The wizard control calls back into the driver through events chained in the
 * constructor. ShowObjectWizard performs the whole sequence for a registered entry.
 */
#include "Client/reference/wizard/qorWizard.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/qorWizardFormImpl.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

// Replaces the marks "%s" and "%d" from left to right in one pass over the format, so a mark
// inside an inserted value is not expanded. Marks left when the values run out stay as written:
// "%s-%s" with the single value "A" gives "A-%s". There is no escape, so "%%s" gives a percent
// sign followed by the value.
QString FillMarks(const QString& format, const QStringList& values) {
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() &&
            (format[i + 1] == QLatin1Char('s') || format[i + 1] == QLatin1Char('d')) &&
            next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

namespace {

std::vector<TqorWizard*>& liveWizards() {
    static auto* list = new std::vector<TqorWizard*>; // never destroyed: members may leave it at exit
    return *list;
}

// A null control, or one that is neither a line edit nor a combo box, reads as empty text.
// CanFinish of a leaf wizard then refuses to finish.
QString ControlText(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    return {};
}

// Decides which objects Execute locks in the object space; for other classes the run goes on
// without that lock.
bool IsTreeElementOrInstance(osys::Object* object) {
    return dynamic_cast<TAbsTreeElement*>(object) || dynamic_cast<TSortamentEx*>(object);
}

// The application's idle jobs and the object space's (the automatic save) when they differ.
std::vector<TIdleExecutor*> IdleExecutorsOf(TObjectSpace* space) {
    std::vector<TIdleExecutor*> list;
    if (TCustomApplication* app = ApplicationInstance())
        list.push_back(&app->IdleExecutor());
    if (space && std::find(list.begin(), list.end(), &space->IdleExecutor()) == list.end())
        list.push_back(&space->IdleExecutor());
    return list;
}

} // namespace

// ---- TqorWizard ------------------------------------------------------------------------------------

TqorWizard::TqorWizard(TkxCustomWizard* wizard, TObjectSpace* objectSpace, const TNewObjectParams& params,
                       const QMetaObject* formClass, int flags, const osys::ClassInfo* objectClass)
    : wizard_(wizard), formClass_(formClass), objectSpace_(objectSpace), objectClass_(objectClass),
      flags_(flags), params_(params) {
    if (!wizard_ || !objectSpace_)
        throw std::invalid_argument("TqorWizard: a wizard control and an object space are required");
    const quint8 mode = params_.Settings.Mode;
    // A mode other than insert and update becomes inform, where the driver's own apply steps
    // change nothing.
    mode_ = mode == wmInsert ? wmInsert : mode == wmUpdate ? wmUpdate : wmInform;
    if (mode_ == wmInsert && (!objectClass_ || objectClass_->abstract || !objectClass_->persistent))
        throw std::invalid_argument("TqorWizard: the object class must be a concrete persistent class");
    // Registered after the argument checks above: when one of them throws, the destructor that
    // takes the pointer off the list does not run.
    liveWizards().push_back(this);

    TkxWizardLaunchParams launch;
    launch.Mode = quint8(mode_);
    wizard_->Setup(launch);
    wizard_->OnBeforeApply = [](TkxCustomWizard*, QVariant& value) { value = true; };
    wizard_->OnShowHelp = [](int context) { ShowHelpTopic(context); };

    // The form's events: the form's own handler first, then the driver's.
    auto chainNotify = [](TkxWizardNotifyEvent& slot, std::function<void()> own) {
        // The form's handler is copied before the slot is overwritten. Calling the slot itself
        // from the new handler would recurse without end.
        TkxWizardNotifyEvent before = slot;
        slot = [before, own](TkxCustomWizard* w) {
            if (before)
                before(w);
            own();
        };
    };
    auto chainBool = [](TkxWizardGetValueEvent& slot, std::function<bool()> own) {
        TkxWizardGetValueEvent before = slot;
        slot = [before, own](TkxCustomWizard* w, QVariant& value) {
            // A false answer from the form's handler ends the chain, so the driver's part does not
            // run. When the form refuses OnApply, for example over a duplicate name, ApplyPages
            // writes nothing.
            if (before) {
                before(w, value);
                if (!value.toBool())
                    return;
            }
            value = own();
        };
    };
    // These handlers call the driver's methods through this, so events raised after construction
    // reach the leaf driver's overrides.
    chainNotify(wizard_->OnSetup, [this] { UpdateButtons(); });
    chainNotify(wizard_->OnShow, [this] { AfterApply(); });
    chainNotify(wizard_->OnGetCheckSum, [this] { CommitPages(); });
    chainNotify(wizard_->OnStepChange, [this] {
        if (GetCurrentStepKind() == wkSummary)
            FillSummary();
    });
    chainBool(wizard_->OnApply, [this] { return ApplyPages(); });
    chainBool(wizard_->OnStepComplete, [this] { return CanFinish(); });
    // The form says first what its own fields miss.
    TkxWizardGetValueEvent hintBefore = wizard_->OnGetIncompleteHint;
    wizard_->OnGetIncompleteHint = [this, hintBefore](TkxCustomWizard* w, QVariant& value) {
        if (hintBefore)
            hintBefore(w, value);
        // The driver's hint fills in only when the form gave none and the driver itself is what
        // refuses to finish.
        if (value.toString().isEmpty() && !CanFinish())
            value = IncompleteHint();
    };

    editable_ = mode_ != wmInform;
    dependents_ = std::make_unique<osys::ObjectList>();
    if (osys::ocl::Evaluator* ocl = objectSpace_->Evaluator()) {
        // Without an evaluator the handle stays null, and the leaf driver then makes no parent
        // handle.
        systemHandle_ = std::make_unique<osys::SystemHandle>(*ocl);
        wizard_->WizardSystem = systemHandle_.get();
    }
    // The default lock module; ShowObjectWizard replaces it when its entry brings a factory.
    SetLockModuleClass(
        [](rc::TCustomRCManager& manager) { return std::make_unique<rc::TqorRCModuleDefault>(manager); });
}

TqorWizard::~TqorWizard() {
    auto& list = liveWizards();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A run cut off before Execute's own guard (a read refused while the pages are built, or while the
    // caller fills the form) still holds the block Start opened: left open, every later edit of the session
    // would land in it and nothing be written until the program ends. What it made goes with it.
    if (undoOpen_ || levelOpen_ || moduleStarted_) {
        // Cancel rethrows the first failure it met. It must not leave the destructor, where an
        // escaping exception would end the program.
        try {
            Cancel();
        } catch (...) {
            // Everything was closed; what failed was told where the run was cut off.
        }
    }
    // Start bound the pages to this driver, so they have to let go of it before it is gone.
    if (pages_)
        pages_->Bind(nullptr);
    // The control's system is cleared only while it is still this driver's handle, which is
    // destroyed with the driver's members right after this body.
    if (wizard_ && wizard_->WizardSystem == systemHandle_.get())
        wizard_->WizardSystem = nullptr;
    lockModule_.reset();
}

QString TqorWizard::GetObjectText() const {
    return DisplayValueOrEmpty(object_);
}

osys::Object* TqorWizard::Start(osys::Object* object) {
    // Opens the undo block for insert and update. undoOpen_ stays false without an undo manager,
    // and that is what lets Cancel use the manager unchecked.
    if (editable_) {
        if (TUndoManager* undo = objectSpace_->UndoManager()) {
            undo->BeginChanges();
            undoOpen_ = true;
        }
    }
    // Insert mode ignores the passed object and creates a new one. That happens after
    // BeginChanges, so the creation itself belongs to the block that Cancel takes back.
    if (mode_ == wmInsert)
        object = objectSpace_->GetSystem()->create(objectClass_);
    object_ = object;
    wizard_->WizardObject = object_;
    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object_))
        dependents_->addAll(root->GetRdDependentObjects().items().items());
    wizard_->SetModeCaption(wmUpdate, QStringLiteral("Изменение"));
    wizard_->SetModeCaption(wmInform, QStringLiteral("Информация"));

    // Without a page flag no shared pages are made and pages_ stays null, which is why the later
    // methods test it.
    if ((flags_ & (wfSummary | wfProperties | wfDescription | wfSuppliers)) == 0)
        return object_;
    pages_ = new TfrmCommonWizardPages();
    wizard_->AddPage(pages_);
    pages_->SetObjectSpace(objectSpace_);
    pages_->Bind(this);

    // Properties.
    bool properties = false;
    if (HasFlag(wfProperties) && dynamic_cast<TPropHavingObject*>(object_)) {
        if (WizardSlots().PropertiesZone)
            properties = pages_->CreatePropertiesZone();
        else
            TraceEmptyWizardSlot("PropertiesZone");
    }
    if (properties) {
        TkxWizardStep* step = wizard_->Steps().Add();
        step->SetPanel(pages_->pnProperties);
        step->SetAllCaptions(QStringLiteral("Свойства"));
        wizard_->BindStepControl(step, wkProperties, pages_->PropertiesZone->Widget());
    } else {
        // The step is left out when the flag is missing, the object has no properties, or the zone
        // could not be made. Dropping the flag keeps CommitPages and FillSummary from reading a
        // zone that is not shown.
        wizard_->UnbindStepControl(nullptr, wkProperties);
        RemoveFlag(wfProperties);
    }

    // Description, docked into the caller's panel, no step of its own.
    if (HasFlag(wfDescription)) {
        if (WizardSlots().DescriptionEditor && pages_->CreateDescriptionEditor()) {
            // The panel has to be known by now, so SetDescriptionPanel must be called before
            // Start.
            pages_->DockDescription(descriptionPanel_);
            wizard_->BindStepControl(nullptr, wkDescription, pages_->DescriptionEditor->Widget());
        } else {
            if (!WizardSlots().DescriptionEditor)
                TraceEmptyWizardSlot("DescriptionEditor");
            // With the flag gone, ApplyPages and CommitPages pass over the description.
            RemoveFlag(wfDescription);
        }
    }

    // Suppliers: only vodudorud and sortament instances keep them.
    if (HasFlag(wfSuppliers) && dynamic_cast<TNameAbleObject*>(object_) &&
        (dynamic_cast<TMaterial*>(object_) || dynamic_cast<TSortamentEx*>(object_))) {
        // Objects that fail the casts get no step but keep wfSuppliers set. FillSummary therefore
        // asks the pages whether suppliers are shown instead of testing the flag.
        pages_->ShowSuppliers();
        TkxWizardStep* step = wizard_->Steps().Add();
        step->SetPanel(pages_->pnSuppliersPage);
        step->SetAllCaptions(QStringLiteral("Производители/поставщики"));
        wizard_->BindStepControl(step, wkSuppliers, pages_->tvSuppliers);
        pages_->UpdateActions();
    }

    // Summary.
    if (HasFlag(wfSummary) && mode_ == wmInsert) {
        // Made for new objects only, and after the other steps, so the summary comes once the rest
        // has been filled in.
        TkxWizardStep* step = wizard_->Steps().Add();
        step->SetPanel(pages_->pnSummaryPage);
        step->SetAllCaptions(QStringLiteral("Проверьте введенную информацию"));
        wizard_->BindStepControl(step, wkSummary, pages_->SummaryPage);
    } else {
        RemoveFlag(wfSummary);
    }
    return object_;
}

void TqorWizard::UpdateButtons() {
    UpdateCodeButtons();
}

// Answers the control's OnApply once the form's own handler agreed. The code is written first and
// the description last, and a description editor that refuses makes the whole apply fail.
bool TqorWizard::ApplyPages() {
    // Inform mode writes nothing.
    if (!editable_ || !object_)
        return true;
    // Only a bound code edit writes the code: a wizard without one leaves the object's code alone.
    if (codeEdit_)
        if (auto* named = dynamic_cast<TNameAbleObject*>(object_))
            named->SetCode(codeEdit_->text().trimmed());
    if (pages_ && pages_->DescriptionEditor && HasFlag(wfDescription) && !pages_->DescriptionEditor->Apply())
        return false;
    return true;
}

void TqorWizard::AfterApply() {}

// Undoes the run in order: the new object, the undo block, the journal level, the lock module.
// Each flag is cleared before its part is closed, so a second call, such as the one from the
// destructor, does not close it again even when the first attempt threw.
void TqorWizard::Cancel() {
    // Each part is undone whatever an earlier one meets (a refused read while the new object goes, a
    // lock release the database turns down): a block left open would take the session's later edits. The
    // first failure goes up once all is done.
    std::exception_ptr failed;
    const auto undoing = [&failed](const std::function<void()>& part) {
        try {
            part();
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    };
    if (mode_ == wmInsert && object_) {
        // The control and the driver forget the object before it is deleted, so nothing called
        // during the deletion reaches it through them.
        wizard_->WizardObject = nullptr;
        osys::Object* created = object_;
        object_ = nullptr;
        undoing([&] {
            if (pages_)
                pages_->SetRootObject(nullptr);
            // The object may have been deleted during the run already; deleting it twice is
            // avoided here.
            if (!created->isDeleted())
                created->deleteObject();
        });
    }
    object_ = nullptr;
    if (editable_) {
        if (undoOpen_) {
            undoOpen_ = false;
            undoing([&] { objectSpace_->UndoManager()->CancelChanges(); });
        }
        if (levelOpen_) {
            levelOpen_ = false;
            undoing([&] { objectSpace_->JournalManager()->PopLevel(); });
        }
    }
    // Stands outside the editable_ test because Execute starts the lock module in inform mode too.
    if (lockModule_ && moduleStarted_) {
        moduleStarted_ = false;
        undoing([&] { lockModule_->Rollback(); });
    }
    if (failed)
        std::rethrow_exception(failed);
}

bool TqorWizard::CanFinish() {
    return true;
}

QString TqorWizard::IncompleteHint() {
    return {};
}

// Answers the control's request for a checksum by writing the pages' own sums to its stream,
// description before properties. Pages whose flag Start removed add nothing. The leaf driver
// appends the name, so a changed name changes the sum as well.
void TqorWizard::CommitPages() {
    TDataStream& stream = wizard_->CheckSumStream;
    if (pages_ && pages_->DescriptionEditor && HasFlag(wfDescription))
        stream.WriteUInt64(pages_->DescriptionEditor->GetCheckSum());
    if (pages_ && pages_->PropertiesZone && HasFlag(wfProperties))
        stream.WriteUInt64(pages_->PropertiesZone->GetValuesHash());
}

// Runs the modal window and closes what Start opened. It gives the object when the wizard was
// accepted, null when the lock was refused, the lock module did not start or the user cancelled,
// and throws on a failure after undoing the run.
osys::Object* TqorWizard::Execute() {
    const std::vector<TIdleExecutor*> idle = IdleExecutorsOf(objectSpace_);
    for (TIdleExecutor* e : idle)
        e->SuspendAll();
    // Whatever happens, the steps are forgotten and the idle jobs resumed.
    struct Finally {
        TkxCustomWizard* wizard;
        const std::vector<TIdleExecutor*>& idle;
        // Runs on each way out, by return or by exception. The reference to the list stays valid
        // because the list is declared earlier and so destroyed later.
        ~Finally() {
            ForgetWizardSteps(wizard);
            for (TIdleExecutor* e : idle)
                e->ResumeAll();
        }
    } finally{wizard_, idle};

    const bool unlockAfter = params_.Flag2;
    // Zero also stands for no lock having been asked for: inform mode, no object, or a class that
    // is not locked. Only 0 and 15 let the run go on; another answer cancels it before the window
    // is shown.
    int access = 0;
    if (editable_ && object_ && IsTreeElementOrInstance(object_))
        access = objectSpace_->LockObject(object_, mode_ == wmInsert ? 2 : 4, !unlockAfter);
    LocalizeWizard(wizard_);
    if (access != 0 && access != 15) {
        Cancel();
        return nullptr;
    }

    try {
        if (editable_) {
            TEventJournalManager* journal = objectSpace_->JournalManager();
            const TUpdatesListenerClass* listener =
                object_ ? UpdatesListenerClassFor(object_->classInfo()) : nullptr;
            if (listener)
                journal->PushWithListener(listener, object_, true, mode_ == wmInsert);
            else
                journal->PushLevel();
            // Set between the push and the activation, so that a failing ActivateLevel still has
            // its level popped by Cancel.
            levelOpen_ = true;
            journal->ActivateLevel();
        }
        bool ok = false;
        // A lock module that does not start counts as a cancelled wizard. moduleStarted_ is still
        // false then, so Cancel does not roll the module back.
        if (lockModule_ && !lockModule_->Start()) {
            ok = false;
        } else {
            moduleStarted_ = lockModule_ != nullptr;
            ok = wizard_->Execute(formFactory_ ? formFactory_ : [] { return new TqorWizardForm; });
        }
        if (!ok) {
            // The unlock comes before Cancel, which sets object_ to null and in insert mode
            // deletes the object; afterwards there would be nothing left to name in the unlock.
            if (unlockAfter && object_)
                objectSpace_->UnlockObject(object_);
            Cancel();
            return nullptr;
        }
        // The caller's write that goes with the accepted object is part of the run's block.
        if (editable_ && object_ && params_.Accepted)
            params_.Accepted(object_);
    } catch (...) {
        // The same order as for a cancelled window: unlock while object_ is still set, then undo,
        // then let the caller see the failure.
        if (unlockAfter && object_)
            objectSpace_->UnlockObject(object_);
        Cancel();
        throw;
    }

    if (editable_) {
        // Tested before the commit below, while the changes of this run are still unwritten.
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object_); root && root->isDirty())
            root->TmpFlagOn(tmpChangedInWizard);
        TUndoManager* undo = objectSpace_->UndoManager();
        // "Into the base" writes at once only where no window's edit encloses the wizard. Inside one (a
        // picker opened from a dialog, the property manager's visit) the object joins that edit: its
        // Cancel takes it back with the rest and its OK writes it, so no Cancel ever writes it.
        writeNow_ = params_.Flag && undo->Level() <= 1;
        try {
            // Cleared before the commit, because a failing commit has closed the block too, and
            // the destructor must not cancel it a second time.
            undoOpen_ = false;
            // With Flag set and just this run's block open, Level() is 1 and the changes go to the
            // base. Under a dialog's own block it is 2, and CommitChanges hands them to that
            // block.
            if (writeNow_)
                undo->CommitToBase();
            else
                undo->CommitChanges();
        } catch (...) {
            // The write failed: the block is closed and its changes were taken back. A new object went
            // with them (freed already), so the wizard lets go of it; an edited one is released as after
            // any edit. Nothing was applied: the journal level is dropped as a cancel drops it, its
            // listeners never reading the object.
            if (mode_ == wmInsert) {
                wizard_->WizardObject = nullptr;
                if (pages_)
                    pages_->SetRootObject(nullptr);
                object_ = nullptr;
            }
            // For a failed insert object_ is null by now, so EndApplied skips the unlock; for an
            // update it still releases the object.
            EndApplied(false);
            throw;
        }
        EndApplied(true);
    } else if (lockModule_ && moduleStarted_) {
        // Inform mode has no changes to commit, so a started module is rolled back even though the
        // window was accepted.
        moduleStarted_ = false;
        lockModule_->Rollback();
    }
    return object_;
}

// Closes what is left after the commit: the journal level, then the lock module, then the object's
// lock. The lock goes last, so the object stays held until the other two are finished.
void TqorWizard::EndApplied(bool applied) {
    if (levelOpen_) {
        levelOpen_ = false;
        if (applied)
            objectSpace_->JournalManager()->EndLevel(writeNow_);
        else
            objectSpace_->JournalManager()->PopLevel();
    }
    if (lockModule_ && moduleStarted_) {
        moduleStarted_ = false;
        if (applied)
            lockModule_->Commit();
        else
            lockModule_->Rollback();
    }
    if (params_.Flag2 && object_)
        objectSpace_->UnlockObject(object_);
}

TframeSummaryPage* TqorWizard::GetSummaryPage() const {
    return qobject_cast<TframeSummaryPage*>(wizard_->FindStepControl(wkSummary));
}

IWizardPropertiesZone* TqorWizard::GetPropertiesPage() const {
    // Asks for a bound step control as well as for the pages, so the zone is answered only while
    // the wizard really has it bound.
    return pages_ && wizard_->FindStepControl(wkProperties) ? pages_->PropertiesZone : nullptr;
}

IWizardDescriptionEditor* TqorWizard::GetDescriptionPage() const {
    return pages_ && wizard_->FindStepControl(wkDescription) ? pages_->DescriptionEditor : nullptr;
}

TcxBoldGridTableView* TqorWizard::GetSuppliersView() const {
    return qobject_cast<TcxBoldGridTableView*>(wizard_->FindStepControl(wkSuppliers));
}

void TqorWizard::FillSummaryProperties() {
    TframeSummaryPage* page = GetSummaryPage();
    auto* owner = dynamic_cast<TPropHavingObject*>(object_);
    if (!page || !owner)
        return;
    TSummarySection* section = page->Sections().Add(QStringLiteral("Свойства"));
    // The values may belong to another object than the one edited; without such an object the
    // edited one supplies them itself.
    TPropHavingObject* really = owner->GetReallyPropHavingObject();
    if (!really)
        really = owner;
    // The pointers are copied so that the sorting leaves the object's own list in its order.
    std::vector<TPropValue*> values;
    for (TPropValue* value : really->GetPropValue())
        values.push_back(value);
    // Values without a definition take an empty name and so come first. Equal names keep the order
    // the object gave them.
    std::stable_sort(values.begin(), values.end(), [](TPropValue* a, TPropValue* b) {
        const QString na = a->GetPropDef() ? a->GetPropDef()->GetName() : QString();
        const QString nb = b->GetPropDef() ? b->GetPropDef()->GetName() : QString();
        return na < nb;
    });
    for (TPropValue* value : values)
        section->Add(value->GetPropDef() ? value->GetPropDef()->GetName() : QString(),
                     PropValueDisplayFull(value));
}

void TqorWizard::FillSummarySuppliers() {
    TframeSummaryPage* page = GetSummaryPage();
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    if (!page || !named)
        return;
    TSummarySection* section = page->Sections().Add(QStringLiteral("Производители/поставщики"));
    QStringList names;
    // Names are collected and sorted as text, and two suppliers with the same display value both
    // stay in the list.
    for (TSupplier* supplier : named->GetSupplier())
        names << supplier->GetDisplayValue();
    std::stable_sort(names.begin(), names.end());
    for (const QString& name : names)
        section->Add(name, {});
}

void TqorWizard::FillSummary() {
    TframeSummaryPage* page = GetSummaryPage();
    if (!page)
        return;
    // The summary is filled anew each time its step is entered. Without clearing, going back and
    // forward would add the sections again.
    page->Clear();
    if (HasFlag(wfProperties))
        FillSummaryProperties();
    if (pages_ && pages_->SuppliersShown())
        FillSummarySuppliers();
    page->Refresh();
}

int TqorWizard::GetCurrentStepKind() const {
    TkxWizardStep* step = wizard_->Steps().GetCurrent();
    // A step's Key holds its kind, and -1 means that no step is current.
    return step ? step->Key : -1;
}

TkxWizardStep* TqorWizard::FindStep(int kind) const {
    // The first step of the kind wins, and null means the wizard has none, which callers have to
    // test because Start leaves steps out.
    for (int i = 0; i < wizard_->Steps().Count(); ++i)
        if (TkxWizardStep* step = wizard_->Steps().GetItem(i); step->Key == kind)
            return step;
    return nullptr;
}

void TqorWizard::SetLockModuleClass(const TRCModuleFactory& factory) {
    // The former module is destroyed before the new one is made, and the started flag is reset
    // without a rollback, so this belongs before Execute. An empty factory leaves the run without
    // a module, and Execute then opens the window directly.
    lockModule_.reset();
    moduleStarted_ = false;
    if (factory)
        lockModule_ = factory(QorSocketClient()->GetResourceCompetition()->Manager());
}

void TqorWizard::SetLockMode(int kind) {
    // Sets the kind on the module present now. A later SetLockModuleClass makes a new module, so
    // the kind has to be set after it.
    if (lockModule_)
        lockModule_->SetKind(kind);
}

// ---- Code editor -----------------------------------------------------------------------------------

void TqorWizard::BindCodeEditor(QLineEdit* codeEdit, QToolButton* unlinkButton, QToolButton* infoButton,
                                std::function<void()> onCodeChanged) {
    codeEdit_ = codeEdit;
    unlinkButton_ = unlinkButton;
    infoButton_ = infoButton;
    onCodeChanged_ = std::move(onCodeChanged);
    if (codeEdit_) {
        codeEditButton_ = new QAction(QStringLiteral("Кодификатор"), codeEdit_);
        AddEllipsisButton(codeEdit_, codeEditButton_);
        // textEdited reports the user's typing only, so filling the field from code does not write
        // the code back to the object.
        QObject::connect(codeEdit_, &QLineEdit::textEdited, codeEdit_,
                         [this](const QString&) { CodeEditChanged(); });
        ConnectGuarded(codeEditButton_, &QAction::triggered, codeEdit_, [this] { CodeEditButtonClick(); });
    }
    // A button the form left without picture or caption gets the caption the other wizards show.
    for (auto [button, caption] : {std::pair{unlinkButton_, "X"}, std::pair{infoButton_, "?"}})
        if (button && button->icon().isNull() && button->text().isEmpty())
            button->setText(QString::fromLatin1(caption));
    if (unlinkButton_) {
        unlinkButton_->setToolTip(QStringLiteral("Удалить связь с кодификатором"));
        ConnectGuarded(unlinkButton_.data(), &QToolButton::clicked, unlinkButton_.data(),
                       [this] { CodeUnlinkClick(); });
    }
    if (infoButton_) {
        infoButton_->setToolTip(QStringLiteral("Подробнее"));
        ConnectGuarded(infoButton_.data(), &QToolButton::clicked, infoButton_.data(),
                       [this] { CodeInfoClick(); });
    }
    LayoutCodeButtons();
}

// Places the buttons from the right edge inwards and narrows the edit to make room. For an edit at
// x 10, 200 wide, with buttons 20 wide, the right edge is 210, the info button goes to 190 and the
// unlink button to 168, and the edit becomes 154 wide; in inform mode it ends before the info
// button and is 178 wide. It measures the edit's current width, so a second call would narrow it
// again.
void TqorWizard::LayoutCodeButtons() {
    if (!codeEdit_)
        return;
    const bool edit = mode_ != wmInform;
    const QRect r = codeEdit_->geometry();
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the added
    // one.
    int right = r.right() + 1;
    if (infoButton_) {
        infoButton_->move(right - infoButton_->width(), r.top() - 2);
        right = infoButton_->x() - 2;
    }
    if (unlinkButton_) {
        unlinkButton_->setVisible(edit);
        unlinkButton_->move(right - unlinkButton_->width(), r.top() - 2);
    }
    int editRight = r.right() + 1;
    if (unlinkButton_ && edit)
        editRight = unlinkButton_->x() - 4;
    else if (infoButton_)
        editRight = infoButton_->x() - 2;
    // The lower bound of zero covers an edit too narrow to hold its buttons.
    codeEdit_->resize(std::max(0, editRight - r.left()), r.height());
    if (codeEditButton_)
        codeEditButton_->setVisible(edit);
}

void TqorWizard::UpdateCodeButtons() {
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    // Both buttons need a linked codification object; info works in each mode, while unlinking
    // changes the object and is therefore off in inform mode.
    const bool coded = named && named->GetCodificationObject();
    if (infoButton_)
        infoButton_->setEnabled(coded);
    if (unlinkButton_)
        unlinkButton_->setEnabled(coded && mode_ != wmInform);
}

// Writes the trimmed code to the object with each edit, not just at apply, so the form's callback
// and the step's check already see it. Cancelling the undo block takes it back.
void TqorWizard::CodeEditChanged() {
    if (!codeEdit_)
        return;
    if (editable_)
        if (auto* named = dynamic_cast<TNameAbleObject*>(object_))
            named->SetCode(codeEdit_->text().trimmed());
    if (mode_ != wmInform && onCodeChanged_)
        onCodeChanged_();
    UpdateCodeButtons();
    wizard_->UpdateStep();
}

void TqorWizard::CodeEditButtonClick() {
    const TExecuteCodifierDialog& dialog = WizardSlots().ExecuteCodifierDialog;
    if (!dialog) {
        TraceEmptyWizardSlot("ExecuteCodifierDialog");
        return;
    }
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    if (!named || !codeEdit_)
        return;
    if (dialog(objectSpace_, int(mode_), object_, GetObjectText(), false)) {
        const QString code = named->GetCodificationCode();
        // The field is touched only when the accepted dialog left a code that differs from the one
        // shown, so an empty code does not wipe what the user typed.
        if (!code.isEmpty() && code != codeEdit_->text().trimmed()) {
            codeEdit_->setText(code);
            // setText does not raise textEdited, so the handler is called by hand to store the
            // code and refresh the step.
            CodeEditChanged();
        }
    }
    UpdateCodeButtons();
}

void TqorWizard::CodeUnlinkClick() {
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    if (!named || !editable_)
        return;
    // The link is removed by deleting the codification object itself. This falls into the undo
    // block of the run, so cancelling the wizard restores it.
    if (TCodificationObject* codification = named->GetCodificationObject())
        codification->deleteObject();
    wizard_->UpdateStep();
    UpdateCodeButtons();
}

void TqorWizard::CodeInfoClick() {
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    if (!named || !named->GetCodificationObject())
        return;
    const TShowCodificationObjectInfo& info = WizardSlots().ShowCodificationObjectInfo;
    if (!info) {
        TraceEmptyWizardSlot("ShowCodificationObjectInfo");
        return;
    }
    info(named->GetCodificationObject(), false, GetObjectText());
}

// True means another object has the code, whether or not the user chose to look at it, so the
// caller can stop on it. An empty code, an unused one and the object's own code all give false.
bool TqorWizard::CheckDuplicateCode() {
    const QString code = codeEdit_ ? codeEdit_->text().trimmed() : QString();
    if (code.isEmpty())
        return false;
    // Both kinds having the code: the instance wizard is shown the material, every other the instance.
    const bool preferMaterial = dynamic_cast<TSortamentEx*>(object_) != nullptr;
    osys::Object* found = FindObjectByCode(objectSpace_, preferMaterial, code);
    if (!found || found == object_)
        return false;
    const QString question =
        FillMarks(QStringLiteral("Объект с кодом \"%s\" уже присутствует в справочнике.\n"
                                 "Наименование: %s\nПоказать указанный объект в справочнике?"),
                  {code, DisplayValueOrEmpty(found)});
    if (ConfirmDlg(question)) {
        auto* selectable = dynamic_cast<TSelectedAbleObject*>(found);
        // An object in categories closed to the user is reported as unavailable instead of being
        // opened.
        if (selectable && !selectable->GetCategoriesPermited())
            ShowError(QStringLiteral("[Объект недоступен]"));
        else if (auto* root = dynamic_cast<TBusinessClassesRoot*>(found))
            root->RunInform();
    }
    return true;
}

// ---- TAbsTreeLeafWizard ----------------------------------------------------------------------------

TAbsTreeLeafWizard::TAbsTreeLeafWizard(TkxCustomWizard* wizard, TObjectSpace* objectSpace,
                                       const TNewObjectParams& params, const QMetaObject* formClass,
                                       int flags, const osys::ClassInfo* objectClass,
                                       const QString& className, QWidget* nameControl, QLabel* partOfLabel)
    : TqorWizard(wizard, objectSpace, params, formClass, flags, objectClass), className_(className),
      nameControl_(nameControl), partOfLabel_(partOfLabel) {
    const osys::ClassInfo* cls =
        objectSpace->GetSystem() ? objectSpace->GetSystem()->model().findClass(className) : nullptr;
    if (!cls || cls->name != className) {
        // Only a model class's own spelling is taken.
        auto& list = liveWizards();
        list.erase(std::remove(list.begin(), list.end(), static_cast<TqorWizard*>(this)), list.end());
        throw std::invalid_argument("TAbsTreeLeafWizard: unknown class name " + className.toStdString());
    }
    // Both signals also fire for text set by code. That is why SetNameText and UpdateNameList
    // raise nameHandlerDetached_ around their own changes.
    if (auto* edit = qobject_cast<QLineEdit*>(nameControl))
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& t) { NameChange(t); });
    else if (auto* combo = qobject_cast<QComboBox*>(nameControl))
        QObject::connect(combo, &QComboBox::editTextChanged, combo,
                         [this](const QString& t) { NameChange(t); });
    TkxWizardGetValueEvent statusBefore = wizard->OnGetStatusBar;
    wizard->OnGetStatusBar = [this, statusBefore](TkxCustomWizard* w, QVariant& value) {
        if (statusBefore)
            statusBefore(w, value);
        // Replaces whatever text the form's handler put there, so that handler cannot set the
        // status line itself.
        value = GetStatusText(QString());
    };
    if (systemHandle_) {
        parentHandle_ =
            std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("AbsTreeNode"));
        parentHandle_->setValue(params.Parent);
    }
    if (partOfLabel_) {
        // Without a parent, or with one that is no tree element, the label is emptied.
        auto* parent = dynamic_cast<TAbsTreeElement*>(params.Parent);
        partOfLabel_->setText(parent ? parent->GetPath() : QString());
    }
}

TAbsTreeLeafWizard::~TAbsTreeLeafWizard() {
    if (nameControl_)
        QObject::disconnect(nameControl_, nullptr, nameControl_, nullptr);
}

// For a new object the text is built from the name field and the chosen standard: the name "Steel"
// with the standard "X 10" gives "Steel X 10". Existing objects use their stored display value.
QString TAbsTreeLeafWizard::GetObjectText() const {
    if (mode_ != wmInsert)
        return TqorWizard::GetObjectText();
    QString text = GetName();
    if (auto* material = dynamic_cast<TMaterial*>(object_); material && material->GetGost_Mat())
        text += QLatin1Char(' ') + DisplayValueOrEmpty(material->GetGost_Mat());
    else if (auto* sortament = dynamic_cast<TSortament*>(object_); sortament && sortament->GetGost_SORT())
        text += QLatin1Char(' ') + DisplayValueOrEmpty(sortament->GetGost_SORT());
    return text;
}

osys::Object* TAbsTreeLeafWizard::Start(osys::Object* object) {
    osys::Object* result = TqorWizard::Start(object);
    // Inform mode writes nothing, the group included.
    auto* element = dynamic_cast<TAbsTreeElement*>(result);
    auto* parent = dynamic_cast<TAbsTreeNode*>(params_.Parent);
    // The group is set only when it differs, so updating an element already in its place makes no
    // needless change.
    if (editable_ && element && parent && element->GetPartOf() != parent)
        element->SetPartOf(parent);
    return result;
}

void TAbsTreeLeafWizard::UpdateButtons() {
    TqorWizard::UpdateButtons();
    // The name is loaded before the list is filled, because UpdateNameList filters by the text in
    // the field. An object that carries no name leaves the field as it is.
    if (auto* named = dynamic_cast<TNameAbleObject*>(object_))
        SetNameText(named->GetName());
    UpdateNameList();
}

bool TAbsTreeLeafWizard::ApplyPages() {
    // The shared pages go first, so when they refuse, the name is not written.
    if (!TqorWizard::ApplyPages())
        return false;
    if (!editable_)
        return true;
    if (auto* named = dynamic_cast<TNameAbleObject*>(object_); named && nameControl_)
        if (named->GetName() != GetName())
            named->SetName(GetName());
    return true;
}

// Despite its name this is called from the control's OnShow. It puts the cursor into the name
// field when the window appears, unless the field is disabled or the mode is inform.
void TAbsTreeLeafWizard::AfterApply() {
    if (mode_ != wmInform && nameControl_ && nameControl_->isEnabled())
        nameControl_->setFocus();
}

bool TAbsTreeLeafWizard::CanFinish() {
    // GetName trims, so a name made of spaces counts as missing.
    return !GetName().isEmpty();
}

QString TAbsTreeLeafWizard::IncompleteHint() {
    return GetName().isEmpty() ? LocalizeString(QStringLiteral("Введите наименование")) : QString();
}

void TAbsTreeLeafWizard::CommitPages() {
    TqorWizard::CommitPages();
    wizard_->CheckSumStream.WriteString(GetName());
}

QString TAbsTreeLeafWizard::GetName() const {
    return ControlText(nameControl_).trimmed();
}

QString TAbsTreeLeafWizard::GetStatusText(const QString& caption) const {
    QString first = caption;
    // An empty caption is replaced by the object's display name, as OnGetStatusBar asks for it;
    // without an object the first part stays empty.
    if (first.isEmpty())
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object_))
            first = root->GetDisplayName();
    return WizardStatusLine(first, GetName());
}

// Looks for another leaf of the same name under the parent of this run, leaving out the edited
// object. The answer is true for a duplicate whichever button the user presses; agreeing also
// opens the found element and then returns the focus to the name.
bool TAbsTreeLeafWizard::CheckDuplicate(const QString& format) {
    if (!HasFlag(wfDuplicateCheck))
        return false;
    const QString name = GetName();
    osys::Object* found = FindLeafByName(name, params_.Parent, object_);
    if (!found)
        return false;
    if (ConfirmWarningDlg(FillMarks(format, {name}))) {
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(found))
            root->RunInform();
        if (nameControl_)
            nameControl_->setFocus();
    }
    return true;
}

// Refills the combo box with the names that contain the typed text, ignoring case: "st" keeps
// "Steel" and "Cast". Blank text lists every name. It does nothing for a plain edit, without
// wfNameList, or in inform mode.
void TAbsTreeLeafWizard::UpdateNameList() {
    auto* combo = qobject_cast<QComboBox*>(nameControl_);
    if (!combo || !HasFlag(wfNameList) || mode_ == wmInform)
        return;
    // The class's objects, new ones included, by a typed look-up ordered by name.
    std::vector<osys::Object*> objects;
    if (const osys::ClassInfo* cls = objectSpace_->GetSystem()->model().findClass(className_))
        objects = objectSpace_->GetSystem()->extent(cls).items();
    auto nameOf = [](osys::Object* o) {
        auto* named = dynamic_cast<TNameAbleObject*>(o);
        return named ? named->GetName() : QString();
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&nameOf](osys::Object* a, osys::Object* b) { return nameOf(a) < nameOf(b); });
    // The new object is in the extent too and carries the text typed so far, so left in it would
    // offer the user their own input.
    if (mode_ == wmInsert)
        objects.erase(std::remove(objects.begin(), objects.end(), object_), objects.end());

    const QString typed = combo->currentText();
    const QString trimmed = typed.trimmed();
    // Refilling the box sets its text anew, which puts the cursor at the end: the user typing inside
    // the name keeps their place, and a name loaded into the box stays shown from its start.
    const int cursor = combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0;
    nameHandlerDetached_ = true;
    {
        const QSignalBlocker block(combo);
        if (combo->lineEdit())
            combo->lineEdit()->setProperty("selectAllOnEntry", true);
        // The list drops down with the first letter typed and the typing goes on in the field: the
        // field's completion list shows the names refilled below, whole (the box's own list would take
        // the keys), never completing the typed text inline.
        if (QCompleter* completer = combo->completer()) {
            completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
            completer->setMaxVisibleItems(12);
        }
        combo->setMaxVisibleItems(12);
        combo->clear();
        QStringList items;
        auto listed = [&items](const QString& name) {
            for (const QString& item : items)
                if (item.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        for (osys::Object* o : objects) {
            auto* named = dynamic_cast<TNameAbleObject*>(o);
            if (!named)
                continue;
            QString name = named->GetName();
            // The trimmed text decides whether to filter, but the match uses the text as typed, so
            // a trailing space takes part in it.
            if (!trimmed.isEmpty() && !name.contains(typed, Qt::CaseInsensitive))
                continue;
            // A name equal but for case takes on the typed spelling, so that the case-sensitive
            // indexOf below finds it: typing "steel" for "Steel" lists "steel" and selects it.
            if (name.compare(typed, Qt::CaseInsensitive) == 0)
                name = typed;
            // Names differing only by case are listed once, the first in sorted order winning.
            if (listed(name))
                continue;
            items << name;
        }
        combo->addItems(items);
        const int index = items.indexOf(typed);
        // The index is -1 when no name equals the text. Setting it changes the text in the field,
        // so the typed text is put back after it and the cursor last.
        combo->setCurrentIndex(index);
        combo->setEditText(typed);
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(cursor);
    }
    nameHandlerDetached_ = false;
}

// Gives the typed name to the new object at once, so that views of it follow the typing. An
// existing object keeps its old name until ApplyPages.
void TAbsTreeLeafWizard::ShowTypedName(const QString& name) {
    auto* named = dynamic_cast<TNameAbleObject*>(object_);
    if (mode_ == wmInsert && editable_ && named && named->isNew() && !named->isDeleted() &&
        named->GetName() != name)
        named->SetName(name);
}

void TAbsTreeLeafWizard::NameChange(const QString& text) {
    if (nameHandlerDetached_)
        return;
    // The object gets the trimmed name first, so the callback and the step update find it current.
    // The callback itself receives the text as typed, spaces included.
    ShowTypedName(GetName());
    if (OnNameChanged)
        OnNameChanged(text);
    if (nameControl_)
        nameControl_->setToolTip(text);
    UpdateNameList();
    wizard_->UpdateStep();
}

void TAbsTreeLeafWizard::SetNameText(const QString& text) {
    // Loading the object's name must not pass for typing, which would write it back, call
    // OnNameChanged and refill the list.
    nameHandlerDetached_ = true;
    LoadFieldText(nameControl_, text);
    nameHandlerDetached_ = false;
}

// ---- Free functions --------------------------------------------------------------------------------

TqorWizard* FindWizardByFormClass(const QMetaObject* formClass) {
    // Wizards built without a form class would match a null one, so null finds nothing. With
    // several live wizards of one class the earliest created is answered.
    if (!formClass)
        return nullptr;
    for (TqorWizard* wizard : liveWizards())
        if (wizard->FormClass() == formClass)
            return wizard;
    return nullptr;
}

QString DisplayValueOrEmpty(osys::Object* object) {
    // A null object, or one of another class, fails the cast and gives an empty string.
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

int WizardModeToLockMode(int mode) {
    // The result is the kind passed to SetLockMode. A value outside the three known modes gets 5,
    // apart from the 4 of inform mode.
    switch (mode) {
    case wmInsert:
        return 0;
    case wmUpdate:
        return 1;
    case wmInform:
        return 4;
    default:
        return 5;
    }
}

osys::Object* ShowObjectWizard(TObjectSpace* space, osys::Object* object, const TNewObjectParams& params,
                               const TWizardEntry& entry) {
    // The run works on its own copy, so changes to the caller's parameters while the window is
    // open do not reach it.
    const TNewObjectParams copy = params;
    std::unique_ptr<IWizardHostForm> form(entry.MakeForm());
    form->SetHostObjectSpace(space);
    std::unique_ptr<TqorWizard> driver;
    // The entry's own factory comes first, then the leaf driver for entries marked Leaf, and the
    // plain driver for the rest.
    if (entry.MakeDriver)
        driver = entry.MakeDriver(form.get(), space, copy);
    else if (entry.DriverKind == TWizardEntry::Leaf)
        driver = std::make_unique<TAbsTreeLeafWizard>(form->WizardControl(), space, copy, entry.FormClass,
                                                      entry.Flags, entry.ObjectClass, entry.ClassName,
                                                      form->NameControl(), form->PartOfLabel());
    else
        driver = std::make_unique<TqorWizard>(form->WizardControl(), space, copy, entry.FormClass,
                                              entry.Flags, entry.ObjectClass);
    driver->SetDescriptionPanel(form->DescriptionPanel());
    if (entry.ModuleFactory) {
        // The kind is set after the module is replaced, since it would otherwise go to the default
        // module that is thrown away here.
        driver->SetLockModuleClass(entry.ModuleFactory);
        driver->SetLockMode(WizardModeToLockMode(copy.Settings.Mode));
    }
    form->BindDriver(driver.get());
    // Start runs after the panel and the lock module are in place, and the form receives the
    // object Start answers, which in insert mode is the newly created one.
    form->SetRootObject(driver->Start(object));
    TkxCustomWizard* wizard = form->WizardControl();
    if (!entry.InsertCaption.isEmpty())
        wizard->SetModeCaption(wmInsert, entry.InsertCaption);
    wizard->HelpContext = entry.HelpContext;
    // The captions wait until after Start, which adds the shared steps; kinds that this run does
    // not have are passed over.
    for (const auto& [kind, caption] : entry.InsertStepCaptions)
        if (TkxWizardStep* step = driver->FindStep(kind))
            step->SetModeCaption(wmInsert, caption);
    osys::Object* result = driver->Execute();
    // The driver goes before the form because its destructor still uses the form's wizard control.
    // When an exception leaves this function, the order of declaration destroys them the same way.
    driver.reset();
    form.reset();
    return result;
}
