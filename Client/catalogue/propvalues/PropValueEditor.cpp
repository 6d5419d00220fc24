/*
 * Runs the modal dialog in which a property value is entered, edited or viewed, with the
 * definition and context fields above an editor docked to suit the definition's type. An opener
 * builds the dialog, binds the object space, settings, mode and owner in that order, then sets the
 * definition, which creates the docked editor, and the context. Edits come back through a change
 * handler that enables OK, and OK looks for a value already held for that definition and context
 * before it stores. Closing tells the caller first and clears the editor after. The last
 * definition and context are remembered by key across dialogs, and registration at the end puts
 * the openers into the window-services table.
 */
#include "Client/catalogue/propvalues/PropValueEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propvalues/BooleanPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/ColorPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/EnumPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/EnumSetPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/NumericPropValueEditorImpl.h"
#include "Client/catalogue/propvalues/TextPropValueEditorImpl.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// The choice of the run: kept until the program ends (the tests reset it).
QString& lastPropDefKey() {
    static QString key;
    return key;
}
// Goes with the definition key: when the remembered definition cannot be used, both are cleared
// together, while a context that is not found clears this key alone.
QString& lastContextKey() {
    static QString key;
    return key;
}

constexpr int kDefaultHelpContext = 29;

// Repaints the caller's window while the dialog idles.
class TRepaintJob : public TIdleJob {
public:
    // The weak pointer turns null when the caller's window is destroyed, so a job still queued
    // after that does nothing instead of touching a dead widget.
    explicit TRepaintJob(QPointer<QWidget> window) : window_(std::move(window)) {}
    void Execute() override {
        if (window_)
            window_->update();
    }

private:
    QPointer<QWidget> window_;
};

// Builds a read-only line edit with a trailing icon action, and hands the action back through the
// out parameter so that the constructor can connect it. The action's object name is derived from
// the field's: "edPropDef" gives "edPropDefButton".
QLineEdit* buttonField(const char* name, QWidget* parent, QAction** button) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    *button = edit->addAction(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                              QLineEdit::TrailingPosition);
    (*button)->setObjectName(QStringLiteral("%1Button").arg(QLatin1String(name)));
    return edit;
}

// A field that cannot be changed takes the window brush of its parent and so blends into the
// dialog, while a usable one takes the application's normal base brush. Only the Base role of the
// palette copy changes.
void setParentColour(QLineEdit* edit, bool parentColour) {
    edit->setAutoFillBackground(true);
    QPalette palette = edit->palette();
    palette.setBrush(QPalette::Base, parentColour ? edit->parentWidget()->palette().window()
                                                  : QApplication::palette().base());
    edit->setPalette(palette);
}

// Whether the definition lies in the group or below it.
bool liesUnder(TPropDef* definition, TPropDefGroup* group) {
    // A missing group contains nothing, so a material pair opened without a root group accepts no
    // remembered definition.
    if (!group)
        return false;
    // The walk starts at the definition's parent and climbs until the root's null parent, so a
    // group at any depth above the definition counts.
    for (TAbsTreeNode* node = definition->GetPartOf(); node; node = node->GetPartOf())
        if (node == group)
            return true;
    return false;
}

} // namespace

// Picks the editor class by the numeric property type, 0 to 5. A null definition or any other type
// gives null. A new property type needs a case here before its values can be edited in the dialog.
const TPropValueEditorClass* EditorClassForPropDef(TPropDef* definition) {
    if (!definition)
        return nullptr;
    switch (definition->GetPropType()) {
    case 0:
        return &TfrmNumericPropValueEditor::Class;
    case 1:
        return &TfrmEnumPropValueEditor::Class;
    case 2:
        return &TfrmTextPropValueEditor::Class;
    case 3:
        return &TfrmBooleanPropValueEditor::Class;
    case 4:
        return &TfrmEnumSetPropValueEditor::Class;
    case 5:
        return &TfrmColorPropValueEditor::Class;
    default:
        return nullptr;
    }
}

QString TfrmPropValueEditor::LastPropDefKey() {
    return lastPropDefKey();
}
QString TfrmPropValueEditor::LastContextKey() {
    return lastContextKey();
}
void TfrmPropValueEditor::ResetLastChoice() {
    lastPropDefKey().clear();
    lastContextKey().clear();
}

// Builds the widgets and connections only. The reference handles do not exist until
// SetObjectSpace, which is why the getters test them for null, and why the setters may be called
// only after it.
TfrmPropValueEditor::TfrmPropValueEditor(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmPropValueEditor"));
    setWindowTitle(QStringLiteral("Значение свойства"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    resize(459, 478);
    setMinimumWidth(415);
    auto* layout = new QVBoxLayout(this);

    pnContext = new QWidget(this);
    pnContext->setObjectName(QStringLiteral("pnContext"));
    auto* contextRow = new QHBoxLayout(pnContext);
    contextRow->setContentsMargins(0, 0, 0, 0);
    contextRow->addWidget(new QLabel(QStringLiteral("Контекст"), pnContext));
    edContext = buttonField("edContext", pnContext, &actContextButton);
    contextRow->addWidget(edContext, 1);
    btnDelContext = new QToolButton(pnContext);
    btnDelContext->setObjectName(QStringLiteral("btnDelContext"));
    btnDelContext->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    contextRow->addWidget(btnDelContext);
    layout->addWidget(pnContext);

    pnPropDef = new QWidget(this);
    pnPropDef->setObjectName(QStringLiteral("pnPropDef"));
    auto* propDefRow = new QHBoxLayout(pnPropDef);
    propDefRow->setContentsMargins(0, 0, 0, 0);
    propDefRow->addWidget(new QLabel(QStringLiteral("Свойство"), pnPropDef));
    edPropDef = buttonField("edPropDef", pnPropDef, &actPropDefButton);
    propDefRow->addWidget(edPropDef, 1);
    layout->addWidget(pnPropDef);

    pnDescription = new QWidget(this);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    auto* descriptionLayout = new QVBoxLayout(pnDescription);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    PropDefDescription = new TfrmDescriptionEditor(pnDescription);
    PropDefDescription->setObjectName(QStringLiteral("PropDefDescription"));
    PropDefDescription->SetEditable(false);
    PropDefDescription->ShowCaption(false);
    if (PropDefDescription->GroupBox)
        PropDefDescription->GroupBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    descriptionLayout->addWidget(PropDefDescription);
    layout->addWidget(pnDescription);

    gbMeaning = new QGroupBox(QStringLiteral("Значение"), this);
    gbMeaning->setObjectName(QStringLiteral("gbMeaning"));
    auto* meaningLayout = new QVBoxLayout(gbMeaning);
    pnDockSite = new QWidget(gbMeaning);
    pnDockSite->setObjectName(QStringLiteral("pnDockSite"));
    auto* dockLayout = new QVBoxLayout(pnDockSite);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    meaningLayout->addWidget(pnDockSite);
    layout->addWidget(gbMeaning, 1);

    auto* bottom = new QHBoxLayout;
    cbContinue = new QCheckBox(QStringLiteral("Непрерывный ввод"), this);
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    bottom->addWidget(cbContinue);
    bottom->addStretch(1);
    // Help stands rightmost: without it OK and Close move one place right.
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter presses the default button, so it confirms the value whenever OK is enabled.
    btnOK->setDefault(true);
    btnExit = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnHelp = new QPushButton(QStringLiteral("С&правка"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    bottom->addWidget(btnOK);
    bottom->addWidget(btnExit);
    bottom->addWidget(btnHelp);
    layout->addLayout(bottom);

    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { ConfirmValue(); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnDelContext, &QToolButton::clicked, this, [this] { SetContext(nullptr); });
    ConnectGuarded(actPropDefButton, &QAction::triggered, this, [this] { PropDefButtonClick(); });
    ConnectGuarded(actContextButton, &QAction::triggered, this, [this] { ContextButtonClick(); });
    // From here on settings_ is never null: it points to the dialog's own defaults until
    // ApplySettings replaces it, and falls back to them when that is given null. Much of the code
    // below dereferences it without a test.
    settings_ = &defaults_;
}

// The order matters. The docked editor is cleared and deleted while the handles still exist, and
// the idle job is taken out if done() has not already done so. Child widgets left to Qt would be
// deleted in the base class destructor, after the members, system_ included, are gone.
TfrmPropValueEditor::~TfrmPropValueEditor() {
    FreeEditor();
    if (idleJob_ && ObjectSpace)
        ObjectSpace->IdleExecutor().RemoveJob(idleJob_);
    // The description frame follows its owner through the system handle: it goes first.
    delete PropDefDescription;
}

// Has to run before any setter, since those dereference the handles made here. All four reference
// handles and the description frame hang on the one system handle, which is therefore created
// first.
void TfrmPropValueEditor::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    brhPropDef = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropDef"));
    brhContext = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("Context"));
    brhPropHavingObject =
        std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropHavingObject"));
    brhEditingPropValue = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropValue"));
    PropDefDescription->SetSystemHandle(system_.get());
    UpdateButtons();
}

TPropDef* TfrmPropValueEditor::GetPropDef() const {
    return brhPropDef ? dynamic_cast<TPropDef*>(brhPropDef->object()) : nullptr;
}
TContext* TfrmPropValueEditor::GetContext() const {
    return brhContext ? dynamic_cast<TContext*>(brhContext->object()) : nullptr;
}
TPropHavingObject* TfrmPropValueEditor::GetOwner() const {
    return brhPropHavingObject ? dynamic_cast<TPropHavingObject*>(brhPropHavingObject->object()) : nullptr;
}
TPropValue* TfrmPropValueEditor::GetEditingValue() const {
    return brhEditingPropValue ? dynamic_cast<TPropValue*>(brhEditingPropValue->object()) : nullptr;
}

// Normalises the mode, so that the rest of the code can rely on 0, 1 or 2: a mode of 7, for
// example, becomes 2. It must precede SetPropDef, which reads the mode when it docks the editor as
// editable or not.
void TfrmPropValueEditor::ApplyMode(const TPropValueDialogMode& mode) {
    // Anything but a new or an edited value is only looked at.
    mode_ = mode.Mode == 0 || mode.Mode == 1 ? mode.Mode : 2;
    window_ = mode.Window;
    cbContinue->setVisible(mode_ == 0);
    // Continuous entry is on by default for new values. An opener that wants a single value has to
    // untick or hide the box after this call.
    cbContinue->setChecked(mode_ == 0);
    btnOK->setVisible(mode_ != 2);
    btnDelContext->setVisible(mode_ != 2);
    UpdateFieldColours();
    if (mode_ == 2) {
        edPropDef->setMinimumWidth(std::max(0, pnPropDef->width() - 2));
        edContext->setMinimumWidth(std::max(0, pnPropDef->width() - 2));
    }
    UpdateButtons();
}

// Keeps the pointer, not a copy, so the settings must outlive the dialog. The openers below ensure
// this by declaring their local settings before the dialog, which is then destroyed first.
void TfrmPropValueEditor::ApplySettings(TPropValueEditorSettings* settings) {
    settings_ = settings ? settings : &defaults_;
    if (!settings_->Caption.isEmpty())
        setWindowTitle(settings_->Caption);
    if (settings_->Flags & pveShowHelp) {
        SetHelpContext(settings_->HelpContext == -1 ? kDefaultHelpContext : settings_->HelpContext);
        btnHelp->show();
    } else {
        btnHelp->hide();
    }
}

// The context field looks usable only when the mode allows changes and a definition is set,
// because a context cannot be picked without a definition. SetPropDef calls this again for that
// reason.
void TfrmPropValueEditor::UpdateFieldColours() {
    setParentColour(edPropDef, mode_ == 2);
    setParentColour(edContext, !(mode_ != 2 && GetPropDef()));
}

// Recomputes the three buttons from the current mode, owner, definition and context, so every
// setter that changes one of these ends with it. When an existing value is edited, the definition
// button stays disabled while the context may still be changed or removed.
void TfrmPropValueEditor::UpdateButtons() {
    TPropDef* definition = GetPropDef();
    TPropHavingObject* owner = GetOwner();
    const bool coatingOwner = dynamic_cast<TCoatingEx*>(owner) != nullptr;
    // Mode 0 chooses a definition through the property-definition catalogue (the single manager for a
    // material pair, else a picker), view mode opens the definition's information; either only once
    // its window is in the program. The context picker likewise.
    const bool choose = dynamic_cast<TCouple*>(owner) ? bool(ClientServices().PropDefManager)
                                                      : bool(ClientServices().SelectPropDef);
    actPropDefButton->setEnabled(!coatingOwner &&
                                 (mode_ == 2 ? definition != nullptr : mode_ == 0 && choose));
    actContextButton->setEnabled(
        definition && (mode_ == 2 ? GetContext() != nullptr : bool(ClientServices().ShowSelectContext)));
    btnDelContext->setEnabled(GetContext() && mode_ != 2);
}

// Call it before SetPropDef: the docked editor is given the owner once, when it is created, and a
// later change here does not reach it.
void TfrmPropValueEditor::SetOwner(TPropHavingObject* owner) {
    brhPropHavingObject->setValue(owner);
    UpdateButtons();
}

void TfrmPropValueEditor::SetEditingValue(TPropValue* value) {
    brhEditingPropValue->setValue(value);
}

void TfrmPropValueEditor::FreeEditor() {
    if (!editor_)
        return;
    TfrmCustomPropValueEditor* editor = editor_;
    // The member is emptied before the editor is cleared, so that a change notice raised during
    // the clearing finds no editor in UpdateOK and merely disables OK.
    editor_ = nullptr;
    editor->ClearValue();
    delete editor;
}

// Shows the definition and makes the docked editor match it. An editor already made for the same
// definition is kept, and with it what the user has typed. For another definition, or null, it is
// freed first. If no editor can be made, the dock site stays empty and OK disabled.
void TfrmPropValueEditor::SetPropDef(TPropDef* definition) {
    brhPropDef->setValue(definition);
    const QString path = definition ? definition->GetPath() : QString();
    ShowFieldText(edPropDef, path);
    UpdateFieldColours();
    PropDefDescription->SetOwnerObject(definition);
    PropDefDescription->EscapeButton = btnExit;
    if (editor_ && editor_->GetPropDef() != definition)
        FreeEditor();
    if (!editor_ && definition) {
        // The last argument is true unless the settings ask for transient values. The flag is read
        // only here and in ConfirmValue, so the settings must be applied before the first
        // definition is set.
        editor_ = TfrmCustomPropValueEditor::CreateEditor(EditorClassForPropDef(definition), ObjectSpace,
                                                          !(settings_->Flags & pveTransientValues));
        if (editor_) {
            editor_->SetPropHavingObject(GetOwner());
            editor_->SetPropDef(definition);
            editor_->ShowDocked(pnDockSite, mode_ != 2, [this](TfrmCustomPropValueEditor*) { UpdateOK(); });
            editor_->FocusFirst();
        }
    }
    UpdateButtons();
    UpdateOK();
}

void TfrmPropValueEditor::SetContext(TContext* context) {
    brhContext->setValue(context);
    const QString path = context ? context->GetPath() : QString();
    ShowFieldText(edContext, path);
    UpdateButtons();
}

// OK is enabled only when changes are allowed and the editor reports content. The check runs from
// inside the editor's change notices, so an exception is caught here, reported later through
// TellLater, and counts as "not enabled".
void TfrmPropValueEditor::UpdateOK() {
    bool enabled = false;
    try {
        enabled = mode_ != 2 && editor_ && !editor_->IsEmpty();
    } catch (...) {
        TellLater(std::current_exception());
    }
    btnOK->setEnabled(enabled);
}

void TfrmPropValueEditor::ShowPanels(bool propDef, bool context, bool description) {
    int shrink = 0;
    const std::pair<QWidget*, bool> panels[] = {
        {pnPropDef, propDef}, {pnContext, context}, {pnDescription, description}};
    for (const auto& [panel, shown] : panels) {
        // isHidden tells whether the panel itself was hidden, and works before the dialog is on
        // screen, where isVisible would be false for every panel. A panel hidden earlier is not
        // subtracted again.
        if (!shown && !panel->isHidden())
            shrink += panel->sizeHint().height();
        panel->setVisible(shown);
    }
    // The dialog gives up the height of the panels it loses, but not below its minimum hint. At a
    // height of 478, hiding panels with hints of 30 and 100 leaves 348, or the minimum if that is
    // larger.
    if (shrink)
        resize(width(), std::max(minimumSizeHint().height(), height() - shrink));
}

// Finds the number of the definition's domain by comparing it with the object space's domains 0 to
// 4. The result is -1 for a null definition, one without a domain, or a domain that is none of the
// five.
int TfrmPropValueEditor::DomainKind(TPropDef* definition) const {
    TPropDefDomain* domain = definition ? definition->GetPropDefDomain() : nullptr;
    if (!domain || !ObjectSpace)
        return -1;
    for (int kind = 0; kind < 5; ++kind)
        if (ObjectSpace->GetPropDefDomain(kind) == domain)
            return kind;
    return -1;
}

// Tells whether a remembered definition suits the present owner, who may be of another type than
// the one it was chosen for. A pair is decided by the root group alone and a supplier or supplier
// group by kind 4 alone. For other owners kind 3 needs a coating, kind 1 a typo-size value, kind 4
// never fits, and the rest, -1 included, do.
bool TfrmPropValueEditor::Fits(TPropDef* definition) const {
    TPropHavingObject* owner = GetOwner();
    const int kind = DomainKind(definition);
    if (dynamic_cast<TCouple*>(owner))
        return settings_->RootGroup && liesUnder(definition, settings_->RootGroup);
    const bool supplier = dynamic_cast<TSupplier*>(owner) || dynamic_cast<TSupplierGroup*>(owner);
    if (supplier)
        return kind == 4;
    switch (kind) {
    case 3:
        return dynamic_cast<TCoatingEx*>(owner) != nullptr;
    case 4:
        return false;
    case 1:
        return dynamic_cast<TTypoSizeValue*>(owner) != nullptr;
    default:
        return true;
    }
}

// Takes up the choice of the previous dialog when no value is given. The remembered object may
// have gone since, or may not suit this owner. In either case both keys are cleared and the dialog
// starts without a definition.
void TfrmPropValueEditor::RestoreLastChoice() {
    edPropDef->clear();
    TPropDef* definition = nullptr;
    if (!lastPropDefKey().isEmpty())
        definition = dynamic_cast<TPropDef*>(FindPropDefByKey(lastPropDefKey(), ObjectSpace->GetSystem()));
    // A definition of kind 2 is taken up again in view mode only.
    if (definition && mode_ != 2 && DomainKind(definition) == 2)
        definition = nullptr;
    if (!definition || !Fits(definition)) {
        lastPropDefKey().clear();
        lastContextKey().clear();
        return;
    }
    SetPropDef(definition);
    auto* context = lastContextKey().isEmpty()
                        ? nullptr
                        : dynamic_cast<TContext*>(FindObjectByKey(
                              ObjectSpace->GetSystem(), QStringLiteral("Context"), lastContextKey()));
    if (context)
        SetContext(context);
    else
        lastContextKey().clear();
}

bool TfrmPropValueEditor::AcceptChosenPropDef(TPropDef* definition) {
    if (!definition)
        return false;
    // A definition locked for deletion is refused with a notification, and the current one stays
    // in place together with its editor. AcceptChosenContext follows the same rule.
    if (definition->GetLockedDelete()) {
        ObjectSpace->Notify(1);
        return false;
    }
    SetPropDef(definition);
    return true;
}

bool TfrmPropValueEditor::AcceptChosenContext(TContext* context) {
    if (!context)
        return false;
    if (context->GetLockedDelete()) {
        ObjectSpace->Notify(1);
        return false;
    }
    SetContext(context);
    return true;
}

// A new value chooses its definition here, while view mode shows information on the present one.
// In mode 1 a click does nothing, since an existing value keeps its definition.
void TfrmPropValueEditor::PropDefButtonClick() {
    if (mode_ == 0) {
        ChoosePropDef();
        return;
    }
    if (mode_ == 2)
        if (TPropDef* definition = GetPropDef())
            definition->RunInform();
}

void TfrmPropValueEditor::ChoosePropDef() {
    TPropHavingObject* owner = GetOwner();
    // The catalogue's default settings, at the current definition.
    TClientServices::TPropDefManagerArgs args;
    args.owner = this;
    args.domains = 1;
    args.newDefinition = true;
    args.searchBox = true;
    args.wizard = true;
    args.selectMode = true;
    args.locate = GetPropDef();
    if (dynamic_cast<TCouple*>(owner)) {
        // A pair's definitions lie under the root group; the single manager stays open until a
        // definition is chosen, and tells this dialog only while it lives.
        const auto& show = ClientServices().PropDefManager;
        if (!show)
            return;
        args.rootGroup = settings_ ? settings_->RootGroup : nullptr;
        args.notifyTarget = this;
        // The manager's callback can outlive this dialog, so it captures a weak pointer and
        // returns when the dialog is gone. Notices of another kind, or for objects that are not
        // definitions, are passed over.
        QPointer<TfrmPropValueEditor> self(this);
        args.onNotify = [self](int kind, osys::Object* object, bool& handled) {
            auto* definition = dynamic_cast<TPropDef*>(object);
            if (kind != 0 || !self || !definition)
                return;
            self->SetPropDef(definition);
            handled = false;
        };
        show(args);
        return;
    }
    const auto& select = ClientServices().SelectPropDef;
    if (!select)
        return;
    // The domains are a bit mask over the same numbers that DomainKind returns: suppliers get 1 <<
    // 4 = 16 and coatings 1 << 3 = 8, which matches the kinds Fits demands of them. Other owners
    // keep the value 1, which is bit 0.
    if (dynamic_cast<TSupplier*>(owner) || dynamic_cast<TSupplierGroup*>(owner))
        args.domains = 1 << 4;
    else if (dynamic_cast<TCoatingEx*>(owner))
        args.domains = 1 << 3;
    if (TPropDef* chosen = select(ObjectSpace, args))
        AcceptChosenPropDef(chosen);
}

void TfrmPropValueEditor::ContextButtonClick() {
    if (mode_ == 2) {
        if (TContext* context = GetContext())
            context->RunInform();
        return;
    }
    const auto& select = ClientServices().ShowSelectContext;
    if (!select || !GetPropDef())
        return;
    // The picker answers the current context when nothing was chosen.
    TContext* current = GetContext();
    // Because the picker answers the current context on cancel, comparing the two keeps a
    // cancelled choice from running the lock check and its notification.
    auto* chosen = dynamic_cast<TContext*>(select(ObjectSpace, current, false));
    if (chosen && chosen != current)
        AcceptChosenContext(chosen);
}

// Stores the entered content and returns true only when the dialog closes. False therefore does
// not mean failure: it also follows a refused question, missing input, or a value that was stored
// while continuous entry keeps the dialog open.
bool TfrmPropValueEditor::ConfirmValue() {
    TPropDef* definition = GetPropDef();
    TPropHavingObject* owner = GetOwner();
    if (mode_ == 2 || !definition || !owner || !editor_ || editor_->IsEmpty())
        return false;
    TContext* context = GetContext();
    TPropValue* editing = GetEditingValue();
    bool inherited = false;
    // Looks for a value the owner already has for this definition and context. The out parameter
    // tells whether it is inherited rather than the owner's own, and this decides both the
    // question asked and the object written to.
    TPropValue* found = owner->GetAnyPropValueWithContext2(definition, context, inherited);
    const QString overwrite = QStringLiteral("В данном контексте уже имеется это свойство\nИзменить?");
    if (found) {
        // An edited value that finds itself needs no question. If its context is changed to one
        // where the owner has another value of its own, the user must agree, as that value is
        // deleted further down. A new value asks in both cases: to add an own value beside an
        // inherited one, or to overwrite the own one.
        if (mode_ == 1) {
            // An inherited value in the new context stays as it is, as beside a new value.
            if (found != editing && !inherited && !ConfirmWarningDlg(overwrite))
                return false;
        } else if (inherited) {
            if (!ConfirmWarningDlg(QStringLiteral("Имеется унаследованное свойство.\nВвести собственное?")))
                return false;
        } else if (!ConfirmWarningDlg(overwrite)) {
            return false;
        }
    }
    TPropValue* target = nullptr;
    TPropValue* created = nullptr;
    try {
        // Chooses the object to write. Mode 1 writes the edited value itself. In mode 0 an own
        // value is overwritten in place, while nothing found, or only an inherited value, calls
        // for a new object, so that the inherited one remains untouched.
        if (mode_ == 1) {
            target = editing;
        } else if (!found || inherited) {
            osys::ObjectSpace& space = definition->space();
            created = static_cast<TPropValue*>(
                settings_->Flags & pveTransientValues
                    ? osys::StoreAccess::createTransient(space, QStringLiteral("PropValue"))
                    : space.create(QStringLiteral("PropValue")));
            target = created;
        } else {
            target = found;
        }
        // Reached in mode 1 when no value is being edited. Nothing has been written yet.
        if (!target)
            return false;
        editor_->StoreValue(target);
        target->SetPropDef(definition);
        target->SetPropHavingObject(owner);
        target->SetContext(context);
        // The own value the edited one replaces goes only once the edited one holds the new content.
        if (mode_ == 1 && found && found != editing && !inherited)
            found->deleteObject();
    } catch (const std::exception& e) {
        // Nothing half-made remains: a value made for this OK goes again and the dialog stays open.
        if (created && !created->isDeleted())
            created->deleteObject();
        ShowCommandFailure(e);
        return false;
    }
    // Besides marking the new value as the current one, this is how it reaches the caller:
    // ShowPropValueEditor returns the editing value after the dialog closes. In continuous entry
    // the latest created value replaces the one before.
    if (created)
        SetEditingValue(created);
    // Both tests are needed: ApplyMode ticks the box in mode 0, and ShowPropValueEditorForValue
    // hides it without unticking, so the tick alone would keep that dialog open.
    const bool keepOpen = cbContinue->isChecked() && !cbContinue->isHidden();
    if (mode_ == 0 && settings_->OnNewValue)
        settings_->OnNewValue(target);
    if (mode_ == 1 && settings_->OnValueChanged)
        settings_->OnValueChanged(target);
    // The callbacks have run by now, so in continuous entry the caller hears of each stored value
    // while the dialog stays up with its editor.
    if (keepOpen)
        return false;
    accepted_ = true;
    accept();
    return true;
}

void TfrmPropValueEditor::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (PropDefDescription->GroupBox)
        PropDefDescription->GroupBox->setTitle(LocalizeString(QStringLiteral("Описание свойства")));
    btnDelContext->setToolTip(LocalizeString(QStringLiteral("Очистить")));
    if (editor_)
        editor_->FocusFirst();
    // A dialog may be shown more than once, but the job is added only the first time. The executor
    // owns it, and idleJob_ is a plain pointer kept to remove it again, so it must be reset
    // whenever the job goes.
    if (window_ && !idleJob_ && ObjectSpace) {
        auto job = std::make_unique<TRepaintJob>(window_);
        idleJob_ = job.get();
        ObjectSpace->IdleExecutor().AddJob(ObjectSpace->IdleExecutor().Count(), std::move(job));
    }
}

// OK, Close and the window's close button all end here. The flag makes the closing work run once
// even if done() is called again, for instance from within the caller's OnClose.
void TfrmPropValueEditor::done(int result) {
    if (!closed_) {
        closed_ = true;
        // Repainting stops before the caller's handler runs, and the pointer is reset so that the
        // destructor does not remove the job a second time.
        if (idleJob_ && ObjectSpace) {
            ObjectSpace->IdleExecutor().RemoveJob(idleJob_);
            idleJob_ = nullptr;
        }
        // The close ends the caller's change, which saves it: the editor lets go of its scratch value
        // and bindings only after, so that behind the message of a refused or lost save the dialog still
        // shows what the user entered. Should that failure close the object system the scratch value
        // lives in (a reconnection), the editor lets go of it first, while it is still there.
        QMetaObject::Connection closing;
        if (ObjectSpace && editor_)
            closing = connect(ObjectSpace, &TObjectSpace::ObjectSystemClosing, this, [this] {
                if (editor_)
                    editor_->ClearValue();
            });
        if (settings_->OnClose)
            settings_->OnClose();
        // The connection is needed only while OnClose runs. Without an editor it was never made,
        // and disconnecting an empty connection has no effect.
        disconnect(closing);
        if (editor_)
            editor_->ClearValue();
        // The choice is remembered however the dialog was closed, by cancelling or viewing too.
        // Keys are kept instead of pointers, so the objects may disappear before the next dialog
        // looks them up.
        if (TPropDef* definition = GetPropDef()) {
            lastPropDefKey() = definition->GetObjectID();
            if (TContext* context = GetContext())
                lastContextKey() = context->GetObjectID();
        }
    }
    TObjectSpaceForm::done(result);
}

namespace {

// The order of the calls is fixed by what each needs: the object space creates the handles the
// others write to, and settings, mode and owner are read when SetPropDef creates the editor. The
// callers therefore set the definition only on the finished dialog.
std::unique_ptr<TfrmPropValueEditor> makeDialog(TObjectSpace* space, const TPropValueDialogMode& mode,
                                                TPropHavingObject* owner, TPropValue* value,
                                                TPropValueEditorSettings* settings) {
    auto dialog = std::make_unique<TfrmPropValueEditor>();
    dialog->SetObjectSpace(space);
    dialog->ApplySettings(settings);
    dialog->ApplyMode(mode);
    dialog->SetEditingValue(value);
    dialog->SetOwner(owner);
    return dialog;
}

// Centres within the screen area free of task bars. It is called after ShowPanels, which may
// change the height. For an available area of 1920 by 1040 at the origin and a dialog of 459 by
// 478, the corner lands at 959 - 229 = 730 and 519 - 238 = 281.
void centre(QWidget* dialog) {
    if (QScreen* screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

} // namespace

TPropValue* ShowPropValueEditor(TObjectSpace* space, const TPropValueDialogMode& mode, TPropValue* value,
                                TPropValueEditorSettings& settings, TPropHavingObject* owner) {
    if (!space || !space->GetSystem())
        return nullptr;
    auto dialog = makeDialog(space, mode, owner, value, &settings);
    if (value) {
        dialog->SetPropDef(value->GetPropDef());
        dialog->SetContext(value->GetContext());
        // The editor exists only once the definition is set. The unit is handed over before the
        // value is loaded, so that it is already known when the numbers are displayed.
        if (TfrmCustomPropValueEditor* editor = dialog->Editor()) {
            editor->SetMeasurementSource(settings.MeasurementUnit);
            editor->LoadValue(value);
            editor->FocusFirst();
        }
    } else {
        dialog->RestoreLastChoice();
    }
    dialog->UpdateOK();
    dialog->cbContinue->setChecked(dialog->Mode() == 0);
    dialog->ShowPanels(settings.Flags & pveShowPropDef, settings.Flags & pveShowContext,
                       settings.Flags & pveShowDescription);
    centre(dialog.get());
    dialog->exec();
    // Read after exec while the dialog still lives. A cancelled edit returns the value that was
    // passed in, so a non-null result does not show that OK was pressed. The callbacks in the
    // settings do.
    return dialog->GetEditingValue();
}

void ShowPropValueEditorForValue(TObjectSpace* space, const TPropValueDialogMode& mode, TPropValue* value,
                                 TPropHavingObject* owner) {
    if (!space || !space->GetSystem())
        return;
    TPropValueEditorSettings settings;
    auto dialog = makeDialog(space, mode, owner, value, &settings);
    if (value) {
        dialog->SetPropDef(value->GetPropDef());
        dialog->SetContext(value->GetContext());
    }
    // The definition and context panels appear only where the value leaves them open, since a
    // caller who names a value has normally settled both. No value leaves both visible, and then
    // there is no editor to load into.
    dialog->ShowPanels(!dialog->GetPropDef(), !dialog->GetContext(), settings.Flags & pveShowDescription);
    dialog->cbContinue->hide();
    if (TfrmCustomPropValueEditor* editor = dialog->Editor()) {
        editor->LoadValue(value);
        editor->FocusFirst();
    }
    dialog->UpdateOK();
    centre(dialog.get());
    dialog->exec();
}

void ShowPropValueEditorForPropDef(TObjectSpace* space, const TPropValueDialogMode& mode,
                                   TPropHavingObject* owner, TContext* context, TPropDef* definition) {
    if (!space || !space->GetSystem())
        return;
    TPropValueEditorSettings settings;
    TPropValueDialogMode newValue = mode;
    // Whatever mode the caller passes, this opener enters a new value. Only the window to repaint
    // is taken from the mode record.
    newValue.Mode = 0;
    auto dialog = makeDialog(space, newValue, owner, nullptr, &settings);
    dialog->SetPropDef(definition);
    dialog->SetContext(context);
    dialog->ShowPanels(!dialog->GetPropDef(), !dialog->GetContext(), settings.Flags & pveShowDescription);
    dialog->cbContinue->setChecked(false);
    dialog->cbContinue->hide();
    dialog->UpdateOK();
    centre(dialog.get());
    dialog->exec();
}

void RegisterPropValueEditor() {
    TClientServices& services = ClientServices();
    services.ShowPropValueEditor = [](TObjectSpace* space, const TPropValueDialogMode& mode,
                                      TPropValue* value, TPropValueEditorSettings& settings,
                                      TPropHavingObject* owner) {
        return ShowPropValueEditor(space, mode, value, settings, owner);
    };
    services.ShowPropValueEditorForValue = &ShowPropValueEditorForValue;
    services.ShowPropValueEditorForPropDef = &ShowPropValueEditorForPropDef;
    // The information window of a value: view only, in the user's unit of the definition.
    RegisterEditor(TEditorKind::PropValueDialog,
                   [](osys::Object* object, const TNewObjectParams&) -> osys::Object* {
                       auto* value = dynamic_cast<TPropValue*>(object);
                       TObjectSpace* space = value ? FindObjectSpace(object) : nullptr;
                       if (!space)
                           return nullptr;
                       TPropValueEditorSettings settings;
                       // Prefers the user's unit of the measurement entity and falls back to its
                       // basic unit. Without a definition or an entity the unit stays null, as it
                       // does for values that are not measured.
                       if (TPropDef* definition = value->GetPropDef())
                           if (TMeasurementEntity* entity = definition->GetMeasurementEntity())
                               settings.MeasurementUnit =
                                   entity->GetUserUnit() ? entity->GetUserUnit() : entity->GetBasicUnit();
                       // All five flags: 1 + 2 + 4 + 8 + 16 = 31. Compared with the default of 15
                       // this adds pveTransientValues, so the editor is created with false as its
                       // last argument.
                       settings.Flags = 31;
                       ShowPropValueEditor(space, PropValueDialogModeView(), value, settings,
                                           value->GetPropHavingObject());
                       // Viewing creates no object, so the dispatcher gets null here as well as
                       // when the object is no property value or has no object space.
                       return nullptr;
                   });
}
