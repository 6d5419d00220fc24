#pragma once

#include "Client/ui/EditorDispatch.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "Client/ui/wizard/kxWizardBase.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TcxBoldGridTableView;
class TframeSummaryPage;
class TfrmCommonWizardPages;
class TObjectSpace;
struct QMetaObject;

namespace osys {
class Object;
class ObjectList;
class ReferenceHandle;
class SystemHandle;
struct ClassInfo;
} // namespace osys

namespace rc {
class TCustomRCManager;
class TCustomRCModule;
} // namespace rc

// The driver of every create, edit and view window of a reference object: it binds a wizard control
// to one business object, creates it for a new one, checks access, runs the undo block, the event
// journal level and the resource-competition module around the modal run, adds the common pages and
// commits or cancels the whole run. README.md of this folder shows a Show...Wizard entry.

// The page set of a driver.
enum TqorWizardFlag : int {
    wfSummary = 2,        // summary page, insert mode only
    wfProperties = 4,     // properties page, property-having objects only
    wfDescription = 8,    // description page (docked into the form's description panel)
    wfSuppliers = 16,     // suppliers page, vodudorud and sortament instances only
    wfNameList = 32,      // the name combo box lists the class's names
    wfDuplicateCheck = 64 // the leaf wizard's duplicate-name check
};

// The keys (step kinds) of the common pages.
enum TqorWizardPageKey : int { wkSummary = 1, wkProperties = 2, wkDescription = 3, wkSuppliers = 4 };

// The tmpOptions bit of an object changed through a wizard.
constexpr qint32 tmpChangedInWizard = 16;

// Makes a resource-competition module on the program's manager (the module class of a driver).
using TRCModuleFactory = std::function<std::unique_ptr<rc::TCustomRCModule>(rc::TCustomRCManager& manager)>;

class TqorWizard {
public:
    // The object class must be a concrete persistent model class (checked before anything is made;
    // none is allowed when the wizard never inserts). Raises std::invalid_argument otherwise.
    TqorWizard(TkxCustomWizard* wizard, TObjectSpace* objectSpace, const TNewObjectParams& params,
               const QMetaObject* formClass, int flags, const osys::ClassInfo* objectClass);
    virtual ~TqorWizard();
    TqorWizard(const TqorWizard&) = delete;
    TqorWizard& operator=(const TqorWizard&) = delete;

    // The operations of the form's events (the constructor installs them on the wizard control, each
    // after the handler the form set before).
    virtual QString GetObjectText() const;
    virtual osys::Object* Start(osys::Object* object);
    virtual void UpdateButtons();
    // False keeps the wizard open (a description the page could not store).
    virtual bool ApplyPages();
    virtual void AfterApply();
    void Cancel();
    virtual bool CanFinish();
    // What the user has still to enter while CanFinish refuses (the grey button's tool tip).
    virtual QString IncompleteHint();
    virtual void CommitPages();

    // The modal run: the object after OK, none after a cancel or a refusal. After OK the parameters'
    // Accepted runs on the object before the block is committed. Every way out (an exception too)
    // resumes the idle jobs, forgets the steps, closes the journal level it opened and ends a started
    // module.
    osys::Object* Execute();

    // Page access by key; none when the page is not there.
    TframeSummaryPage* GetSummaryPage() const;
    IWizardPropertiesZone* GetPropertiesPage() const;
    IWizardDescriptionEditor* GetDescriptionPage() const;
    TcxBoldGridTableView* GetSuppliersView() const;
    TfrmCommonWizardPages* CommonPages() const { return pages_; }
    // The summary sections "Свойства" and "Производители/поставщики".
    void FillSummaryProperties();
    void FillSummarySuppliers();
    // Clears the summary page, fills what the pages show and refreshes it (the summary step entered).
    virtual void FillSummary();

    int GetCurrentStepKind() const;
    TkxWizardStep* FindStep(int kind) const;

    // Lock module: an empty factory frees the module and leaves none.
    void SetLockModuleClass(const TRCModuleFactory& factory);
    void SetLockMode(int kind);
    rc::TCustomRCModule* LockModule() const { return lockModule_.get(); }

    // Code editor: the edit gets its own button (the codifier), the unlink and the info buttons.
    void BindCodeEditor(QLineEdit* codeEdit, QToolButton* unlinkButton, QToolButton* infoButton,
                        std::function<void()> onCodeChanged);
    void LayoutCodeButtons();
    void UpdateCodeButtons();
    // True when another object has the code (the user was asked whether to show it).
    bool CheckDuplicateCode();
    QAction* CodeEditButton() const { return codeEditButton_; }

    // Accessors.
    TkxCustomWizard* Wizard() const { return wizard_; }
    const QMetaObject* FormClass() const { return formClass_; }
    TObjectSpace* ObjectSpace() const { return objectSpace_; }
    const osys::ClassInfo* ObjectClass() const { return objectClass_; }
    osys::Object* Object() const { return object_; }
    int Flags() const { return flags_; }
    TkxWizardMode Mode() const { return mode_; }
    bool Editable() const { return editable_; }
    const TNewObjectParams& Params() const { return params_; }
    osys::ObjectList& Dependents() const { return *dependents_; }
    osys::SystemHandle* SystemHandle() const { return systemHandle_.get(); }
    // The caller's panel the description page is docked into (the group wizard reads it too).
    QWidget* DescriptionPanel() const { return descriptionPanel_; }
    void SetDescriptionPanel(QWidget* panel) { descriptionPanel_ = panel; }
    osys::Object* ParentObject() const { return params_.Parent; }
    osys::Object* Domain() const { return params_.PropDefDomain; }
    // What makes the modal window (a TqorWizardForm unless set).
    void SetWizardFormFactory(TkxWizardFormFactory factory) { formFactory_ = std::move(factory); }

protected:
    void RemoveFlag(int flag) { flags_ &= ~flag; }
    bool HasFlag(int flag) const { return (flags_ & flag) != 0; }
    // After OK: ends the journal level and commits the module when the edit was applied; after a failed
    // write drops the level and rolls the module back. Releases the lock when asked.
    void EndApplied(bool applied);
    void CodeEditChanged();
    void CodeEditButtonClick();
    void CodeUnlinkClick();
    void CodeInfoClick();

    TkxCustomWizard* wizard_;
    const QMetaObject* formClass_;
    TObjectSpace* objectSpace_;
    const osys::ClassInfo* objectClass_;
    osys::Object* object_ = nullptr;
    int flags_;
    QPointer<QWidget> descriptionPanel_;
    QPointer<QLineEdit> codeEdit_;
    QPointer<QToolButton> unlinkButton_;
    QPointer<QToolButton> infoButton_;
    QAction* codeEditButton_ = nullptr;
    std::function<void()> onCodeChanged_;
    std::unique_ptr<osys::ObjectList> dependents_;
    TNewObjectParams params_;
    std::unique_ptr<rc::TCustomRCModule> lockModule_;
    bool editable_;
    TkxWizardMode mode_;
    TfrmCommonWizardPages* pages_ = nullptr; // owned by the wizard control
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    TkxWizardFormFactory formFactory_;
    bool undoOpen_ = false;
    // The accepted work went into the base block and was written at once (see Execute).
    bool writeNow_ = false;
    bool levelOpen_ = false;
    bool moduleStarted_ = false;
};

// A driver for leaves of a catalogue tree group edited through a name field.
class TAbsTreeLeafWizard : public TqorWizard {
public:
    // nameControl: a QLineEdit or an editable QComboBox; partOfLabel shows the parent's "path". Either
    // may be none. The class name is checked against the model (std::invalid_argument).
    TAbsTreeLeafWizard(TkxCustomWizard* wizard, TObjectSpace* objectSpace, const TNewObjectParams& params,
                       const QMetaObject* formClass, int flags, const osys::ClassInfo* objectClass,
                       const QString& className, QWidget* nameControl, QLabel* partOfLabel);
    ~TAbsTreeLeafWizard() override;

    QString GetObjectText() const override;
    osys::Object* Start(osys::Object* object) override;
    void UpdateButtons() override;
    bool ApplyPages() override;
    void AfterApply() override;
    bool CanFinish() override;
    QString IncompleteHint() override;
    void CommitPages() override;

    // The trimmed text of the name control.
    QString GetName() const;
    // "%s: %s" of the caption (the object's display name when none) and the trimmed name.
    QString GetStatusText(const QString& caption) const;
    // True when another leaf of the parent has the trimmed name, ignoring case; the user is asked
    // `format` with the name (Yes shows that leaf and focuses the name). False when bit 64 is off.
    bool CheckDuplicate(const QString& format);
    // Refills the name combo box from the class's names (bit 32, not in inform mode).
    void UpdateNameList();

    const QString& ClassName() const { return className_; }
    QWidget* NameControl() const { return nameControl_; }
    osys::ReferenceHandle* ParentHandle() const { return parentHandle_.get(); }
    // The chained handler of the name control's changes.
    std::function<void(const QString&)> OnNameChanged;

protected:
    // A new object is listed in the catalogue's trees and pickers while its wizard is open: it shows
    // there by the name typed so far (the trimmed text), not as an empty row that looks like data.
    // Only a new object in insert mode takes it; a driver whose object is named elsewhere overrides.
    virtual void ShowTypedName(const QString& name);

private:
    void NameChange(const QString& text);
    void SetNameText(const QString& text);

    QString className_;
    QPointer<QWidget> nameControl_;
    QPointer<QLabel> partOfLabel_;
    std::unique_ptr<osys::ReferenceHandle> parentHandle_;
    bool nameHandlerDetached_ = false;
};

// The first live driver made for that form class (exact class), or none.
TqorWizard* FindWizardByFormClass(const QMetaObject* formClass);
// The object's display value; empty for none.
QString DisplayValueOrEmpty(osys::Object* object);
// Fills the marks "%s" and "%d" of a message in one pass: a value holding a mark shows as it is.
QString FillMarks(const QString& format, const QStringList& values);
// The module kind callers set for a wizard mode: insert 0, update 1, inform 4, anything else 5.
int WizardModeToLockMode(int mode);

// The host form of a Show...Wizard entry: the form with the wizard control, its steps and the
// controls the driver binds.
class IWizardHostForm {
public:
    virtual ~IWizardHostForm() = default;
    virtual QWidget* FormWidget() = 0;
    virtual TkxCustomWizard* WizardControl() = 0;
    virtual void SetHostObjectSpace(TObjectSpace* space) = 0;
    virtual QWidget* DescriptionPanel() { return nullptr; }
    virtual QWidget* NameControl() { return nullptr; }
    virtual QLabel* PartOfLabel() { return nullptr; }
    // The form's reference handle of the wizard's object.
    virtual void SetRootObject(osys::Object* object) {}
    // Called once the driver exists (the form binds its own handlers to it).
    virtual void BindDriver(TqorWizard* driver) {}
};

// What a Show...Wizard entry passes to ShowObjectWizard.
struct TWizardEntry {
    std::function<IWizardHostForm*()> MakeForm;
    const QMetaObject* FormClass = nullptr;
    enum Driver { Plain, Leaf } DriverKind = Plain;
    // Makes another driver (TPropDefWizard); overrides DriverKind when set.
    std::function<std::unique_ptr<TqorWizard>(IWizardHostForm* form, TObjectSpace* space,
                                              const TNewObjectParams& params)>
        MakeDriver;
    int Flags = 0;
    const osys::ClassInfo* ObjectClass = nullptr;
    QString ClassName; // the leaf's model class name
    QString InsertCaption;
    // Step captions in insert mode by step kind.
    std::vector<std::pair<int, QString>> InsertStepCaptions;
    int HelpContext = 0;
    TRCModuleFactory ModuleFactory; // empty: the default module
};

// The Show...Wizard pattern: makes the form and the driver, starts it on the object (ignored in
// insert mode), runs it and frees both; answers Execute's result.
osys::Object* ShowObjectWizard(TObjectSpace* space, osys::Object* object, const TNewObjectParams& params,
                               const TWizardEntry& entry);
