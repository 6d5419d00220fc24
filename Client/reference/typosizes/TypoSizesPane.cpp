/*
 * Shows the typo-sizes of one sortament and material pair in a single-column grid, with a text
 * filter, a switch between two list expressions, pasting of clipboard instances and access to the
 * editor. The zone translates its source's current object into a binding on the form. The form
 * builds its object-system handles on the first real binding and drops them when the object system
 * closes, so code here tests for them before use. A bare sortament can be bound too: the list is
 * then disabled, but the editor command still has a target. A raised quiet_ keeps focus moves made
 * while binding from reaching dependent zones.
 */
#include "Client/reference/typosizes/TypoSizesPane.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

// Evaluated on the pair. Several visible instances may share one typo-size; asSet lists it once,
// and the ordering follows because a set has none of its own.
const char* const TfrmTypoSizes::kWithInstancesExpression =
    "sortamentEx->select(visible).typoSizeValue->asSet->orderby(itemOrder)";
// Evaluated on the same pair but without going through its instances, so the switch between the
// lists changes only the expression and leaves the binding alone.
const char* const TfrmTypoSizes::kAllowedExpression = "allowedTSV->orderby(itemOrder)";

namespace {

// The rights-table row "Типоразмеры без экземпляров сортамента": its view right offers the switch
// between the two lists.
constexpr int kTypoSizesRightsRow = 28;
// The locator's text, upper-cased, reaches the list's expression as this variable, never as text.
const char* const kArgument = "varArgument";

QString Text(const char* text) {
    return LocalizeString(QString::fromUtf8(text));
}

// The text with each "%d" replaced by the next number.
QString WithNumbers(QString text, std::initializer_list<int> numbers) {
    // Each search starts again at the beginning, which works because the digits just inserted
    // never form a new "%d". With {4, 2} the first mark becomes 4 and the second 2; surplus
    // numbers are ignored and surplus marks stay in the text.
    for (int n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(n));
    }
    return text;
}

void Trace(const QString& text) {
    if (TCustomApplication* app = ApplicationInstance(); app && app->Tracer())
        app->Tracer()->Trace(text);
}

// Loads the pair's instances and their typo-sizes in one pass each, before the list reads them row by
// row. A catalogue without persistence (or a failing one) is read as the list goes.
void FetchPairRows(TSortamentMaterial* pair) {
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(pair->space().persistenceHandler());
    if (!persistence)
        return;
    try {
        // The order matters: the instances must be loaded before they can be collected, and only
        // then can their typo-sizes be fetched as one batch.
        persistence->fetchLink({pair}, pair->findMember(QStringLiteral("sortamentEx"))->index);
        std::vector<osys::Object*> instances;
        for (TSortamentEx* instance : pair->GetSortamentEx())
            instances.push_back(instance);
        // The member index is taken from the first instance and serves the whole batch, hence the
        // test for an empty one.
        if (!instances.empty())
            persistence->fetchLink(instances,
                                   instances.front()->findMember(QStringLiteral("typoSizeValue"))->index);
    } catch (const std::exception& e) {
        // The failure is reported but not rethrown. BindPair calls this with quiet_ raised, and an
        // exception leaving here would skip the decrement and silence the dependants from then on.
        TellLater(std::current_exception());
        Trace(QStringLiteral("TfrmTypoSizes: loading the pair: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

// ---- TTypoSizesZone ----

TTypoSizesZone::~TTypoSizesZone() {
    // Zone and form point at each other, and either may be destroyed first. Both links are cut
    // before the delete, so the form's destructor finds no zone to write to; when the form goes
    // first, it clears form_ and nothing is deleted twice.
    if (form_) {
        TfrmTypoSizes* form = form_;
        form_ = nullptr;
        form->zone_ = nullptr;
        delete form;
    }
}

// An instance binds its pair first and is located second, since its typo-size can only be found in
// the list of that pair. An object of another class, or no source at all, clears the binding.
void TTypoSizesZone::SourceChanged(TCustomZone* source) {
    if (!form_)
        return;
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (auto* instance = dynamic_cast<TSortamentEx*>(object)) {
        form_->SetSortamentMaterial(instance->GetSortamentMaterial());
        form_->LocateTypoSize(instance->GetTypoSizeValue());
    } else if (auto* pair = dynamic_cast<TSortamentMaterial*>(object)) {
        form_->SetSortamentMaterial(pair);
    } else if (auto* sortament = dynamic_cast<TSortament*>(object)) {
        form_->SetSortament(sortament);
    } else {
        form_->SetSortamentMaterial(nullptr);
    }
}

osys::Object* TTypoSizesZone::GetCurrentObject() {
    return form_ ? form_->GetFocusedTypoSize() : nullptr;
}

void TTypoSizesZone::ShowObject(osys::Object* object) {
    if (!form_ || !dynamic_cast<TTypoSizeValue*>(object))
        return;
    form_->LocateTypoSize(object);
    // LocateTypoSize moves the focus quietly, so the dependants have to be told here. They are
    // told even when the object is not in the list and the focus stays where it was.
    NotifyDependants();
}

bool TTypoSizesZone::OwnsControl(QWidget* control) {
    if (!form_ || !control)
        return false;
    // isAncestorOf is false for the widget itself, so the grid and the locator are each compared
    // directly as well as searched for the control.
    return control == form_->tv || form_->tv->isAncestorOf(control) || control == form_->kxLocator ||
           form_->kxLocator->isAncestorOf(control);
}

void TTypoSizesZone::Initialize() {
    form_ = new TfrmTypoSizes(this);
}

QWidget* TTypoSizesZone::GetControl() {
    return form_;
}

void TTypoSizesZone::UpdateView() {
    if (form_)
        form_->UpdateActions();
}

// ---- TfrmTypoSizes ----

TfrmTypoSizes::TfrmTypoSizes(TTypoSizesZone* zone) : TqorActiveZoneForm(zone), zone_(zone) {
    FormCreate();
}

// Builds the widgets and commands without any handles; the grid stays unbound until EnsureHandles
// runs. UpdateActions comes last because it touches the commands created here.
void TfrmTypoSizes::FormCreate() {
    setObjectName(QStringLiteral("frmTypoSizes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    kxLocator = new TkxLocator(this);
    kxLocator->setObjectName(QStringLiteral("kxLocator"));
    kxLocator->SetMethod(lmContain);
    kxLocator->SetAttribute(QStringLiteral("itemValue"));
    kxLocator->SetArgument(QString::fromLatin1(kArgument));
    kxLocator->SetBaseExpression(QString::fromLatin1(kWithInstancesExpression));
    kxLocator->SetLocatorButton(false);
    kxLocator->SetCancelShortCut(QKeySequence(Qt::Key_Escape));
    kxLocator->setVisible(false);
    kxLocator->setEnabled(false);
    kxLocator->OnValueChange = [this](TkxLocator*) { kxLocatorValueChange(); };
    kxLocator->OnMethodChange = [this](TkxLocator*) { kxLocatorMethodChange(); };
    kxLocator->OnCancelShortCut = [this](TkxLocator*) { kxLocatorCancelShortCut(); };
    layout->addWidget(kxLocator);

    tv = new TcxBoldGridTableView(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected because ActionPasteExecute takes the selected rows, not the
    // focused one, as its targets.
    tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->AddColumn(QStringLiteral("itemValue"), Text("Типоразмеры"));
    tv->horizontalHeader()->setStretchLastSection(true);
    tv->verticalHeader()->hide();
    layout->addWidget(tv, 1);

    // Makes a command owned by the form and runs its method through ConnectGuarded. Only triggered
    // is connected, so setChecked from code changes the check mark without running the command.
    auto action = [this](const char* name, const char* caption, void (TfrmTypoSizes::*run)()) {
        auto* a = new QAction(Text(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        ConnectGuarded(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    ActionUpdate = action("ActionUpdate", "Редактор типоразмеров...", &TfrmTypoSizes::ActionUpdateExecute);
    ActionPaste = action("ActionPaste", "Вставить", &TfrmTypoSizes::ActionPasteExecute);
    ActionLocator = action("ActionLocator", "Показать фильтр", &TfrmTypoSizes::ActionLocatorExecute);
    ActionLocator->setCheckable(true);
    ActionAbilityCmd = action("ActionAbility", "Показать типоразмеры с экземплярами сортамента",
                              &TfrmTypoSizes::ActionAbilityExecute);
    ActionAbilityCmd->setCheckable(true);
    // Checked matches kWithInstancesExpression, the list shown at first. As setChecked does not
    // emit triggered, no refilter starts here.
    ActionAbilityCmd->setChecked(true);

    ppm = new QMenu(this);
    ppm->setObjectName(QStringLiteral("ppm"));
    ppm->addAction(ActionUpdate);
    ppm->addAction(ActionPaste);
    ppm->addSeparator();
    ppm->addAction(ActionLocator);
    ppm->addAction(ActionAbilityCmd);
    tv->SetPopupMenu(ppm);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // A second double click within the 300 ms restarts the countdown, so the pair of them opens
    // the editor once.
    Timer->setSingleShot(true);
    Timer->setInterval(300);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(tv, &QAbstractItemView::doubleClicked, this, [this] { tvDblClick(); });
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] { tvFocusedRecordChanged(); });

    // Who may switch to every allowed typo-size is known once the user is: the host may hide it still.
    const TdmAdmin* admin = TdmAdmin::Instance();
    ActionAbilityCmd->setVisible(!admin ||
                                 admin->HasRight(RightsRow(kTypoSizesRightsRow).id, TdmAdmin::akView));
    UpdateActions();
}

TfrmTypoSizes::~TfrmTypoSizes() {
    QObject::disconnect(closingHook_);
    // The grid is a child widget and still exists in this body, so it can be released from the
    // list handle before that handle is destroyed.
    DropHandles();
    if (zone_)
        zone_->form_ = nullptr;
}

void TfrmTypoSizes::SetObjectSpace(TObjectSpace* space) {
    // The same space is skipped only while handles exist. After a closing has dropped them the
    // call goes through again, and disconnecting the old hook first keeps it to a single
    // connection.
    if (space == space_ && systemHandle_)
        return;
    QObject::disconnect(closingHook_);
    DropHandles();
    space_ = space;
    // Nothing of a closing object system stays bound; the next binding takes the reopened one.
    if (space)
        closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { DropHandles(); });
    UpdateActions();
}

bool TfrmTypoSizes::EnsureHandles(osys::Object* object) {
    // A space set earlier wins over the one the object belongs to; the object is asked only while
    // none is set.
    TObjectSpace* space = space_ ? space_.data() : FindObjectSpace(object);
    if (!space || !space->Evaluator())
        return false;
    // Handles are tied to one evaluator. If the space now has a different one, they are rebuilt
    // rather than reused.
    if (systemHandle_ && &systemHandle_->evaluator() == space->Evaluator())
        return true;
    DropHandles();
    // Adopting the space also installs the closing hook. It has to come before the handles are
    // made, because SetObjectSpace drops whatever handles exist.
    if (!space_)
        SetObjectSpace(space);
    systemHandle_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    systemHandle_->setTrace(
        [](const QString& line) { Trace(QStringLiteral("TfrmTypoSizes: %1").arg(line)); });
    variables_ = std::make_unique<osys::OclVariables>(systemHandle_.get());
    variables_->setValue(QString::fromLatin1(kArgument), osys::Value::string(QString()));
    brhSortamentMaterial_ =
        std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("SortamentMaterial"));
    brhSortament_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("Sortament"));
    // The list is rooted in the pair handle, so a new pair is bound by setting that handle's
    // value. It starts disabled and BindPair enables it once there is a pair.
    blhTypoSizes_ =
        std::make_unique<osys::ListHandle>(brhSortamentMaterial_.get(), ListExpression(), variables_.get());
    blhTypoSizes_->setEnabled(false);
    tv->SetBoldHandle(blhTypoSizes_.get());
    return true;
}

// Releases in the reverse order of creation, the grid first, because each handle was given raw
// pointers to those made before it. Afterwards GetSortamentMaterial, GetSortament and
// GetFocusedTypoSize answer null.
void TfrmTypoSizes::DropHandles() {
    tv->SetBoldHandle(nullptr);
    blhTypoSizes_.reset();
    brhSortament_.reset();
    brhSortamentMaterial_.reset();
    variables_.reset();
    systemHandle_.reset();
}

void TfrmTypoSizes::SetSortamentMaterial(osys::Object* pair) {
    if (auto* sortament = dynamic_cast<TSortament*>(pair)) {
        SetSortament(sortament);
        return;
    }
    BindPair(dynamic_cast<TSortamentMaterial*>(pair));
}

void TfrmTypoSizes::BindPair(TSortamentMaterial* pair) {
    if (pair && pair->isDeleted())
        pair = nullptr;
    // Without a pair this is a repeat only if no sortament is bound either. With a bare sortament
    // bound, the old and new pair are both null, yet the sortament must still be cleared.
    if (pair == GetSortamentMaterial() && (pair || !GetSortament()))
        return;
    if (pair && !EnsureHandles(pair))
        return;
    // Reached without handles only when clearing: there is nothing to unbind, but the commands
    // still need their state.
    if (!systemHandle_) {
        UpdateActions();
        return;
    }
    ++quiet_;
    blhTypoSizes_->setEnabled(pair != nullptr);
    // Fetched before the pair is set on the handle, so that evaluating the list finds the objects
    // already loaded.
    if (pair)
        FetchPairRows(pair);
    brhSortamentMaterial_->setValue(pair);
    // The sortament handle follows the pair, so the rights check and EditorRow can use
    // GetSortament whichever way the form was bound.
    brhSortament_->setValue(pair ? pair->GetSortament() : nullptr);
    tv->RefreshData();
    tv->ClearSelection();
    FocusRow(0);
    --quiet_;
    UpdateActions();
}

void TfrmTypoSizes::SetSortament(TSortament* sortament) {
    if (sortament && sortament->isDeleted())
        sortament = nullptr;
    // With a pair bound the call goes on even for that pair's own sortament, because the pair must
    // be removed and its list disabled.
    if (!GetSortamentMaterial() && sortament == GetSortament())
        return;
    if (sortament && !EnsureHandles(sortament))
        return;
    if (!systemHandle_) {
        UpdateActions();
        return;
    }
    ++quiet_;
    blhTypoSizes_->setEnabled(false);
    brhSortamentMaterial_->setValue(nullptr);
    brhSortament_->setValue(sortament);
    tv->RefreshData();
    tv->ClearSelection();
    --quiet_;
    UpdateActions();
}

osys::Object* TfrmTypoSizes::GetSortamentMaterial() {
    return brhSortamentMaterial_ ? brhSortamentMaterial_->object() : nullptr;
}

TSortament* TfrmTypoSizes::GetSortament() {
    return brhSortament_ ? dynamic_cast<TSortament*>(brhSortament_->object()) : nullptr;
}

osys::Object* TfrmTypoSizes::GetFocusedTypoSize() {
    return blhTypoSizes_ ? tv->GetFocusedObject() : nullptr;
}

QString TfrmTypoSizes::GetFocusedTypoSizeText() {
    auto* row = dynamic_cast<TTypoSizeValue*>(GetFocusedTypoSize());
    return row ? row->GetItemValue() : QString();
}

// The order is that of the grid records, so an index in this list is also a record index; Refilter
// relies on that.
QList<osys::Object*> TfrmTypoSizes::TypoSizes() const {
    QList<osys::Object*> rows;
    for (int i = 0; blhTypoSizes_ && i < tv->GetRecordCount(); ++i)
        rows << tv->GetObject(i);
    return rows;
}

void TfrmTypoSizes::LocateTypoSize(osys::Object* typoSize) {
    // A typo-size the current filter or list leaves out is ignored, and the focus stays on its
    // present row.
    if (blhTypoSizes_ && typoSize && TypoSizes().contains(typoSize)) {
        ++quiet_;
        tv->LocateObject(typoSize);
        --quiet_;
    }
    UpdateActions();
}

void TfrmTypoSizes::SetGridFont(const QFont& font) {
    SetGridViewFont(tv, font);
}

// Not a plain getter: it also hands the chosen base expression to the locator and sets its Active
// flag from the typed text. With text, the result is the locator's expression over that base;
// without it, the base alone.
QString TfrmTypoSizes::ListExpression() {
    const QString base = QString::fromLatin1(
        ActionAbilityCmd && !ActionAbilityCmd->isChecked() ? kAllowedExpression : kWithInstancesExpression);
    kxLocator->SetBaseExpression(base);
    kxLocator->Active = !kxLocator->Value().isEmpty();
    return kxLocator->Active ? kxLocator->Expression() : base;
}

// Applies the switch and the filter text together and keeps the focus on the same object where it
// can. A focused row that moves from index 7 to 2 is focused at 2; one that is filtered out gives
// -1 and the first row is taken. quiet_ is not raised, so the dependants hear of a changed focus.
void TfrmTypoSizes::Refilter() {
    if (!blhTypoSizes_)
        return;
    osys::Object* focused = GetFocusedTypoSize();
    // The variable is set before the expression that reads it, so the list is not evaluated with
    // the previous text.
    variables_->setValue(QString::fromLatin1(kArgument), osys::Value::string(kxLocator->Value().toUpper()));
    blhTypoSizes_->setExpression(ListExpression());
    tv->RefreshData();
    tv->ClearSelection();
    const int row = TypoSizes().indexOf(focused);
    FocusRow(row < 0 ? 0 : row);
    UpdateActions();
}

// Clamps the index to the present rows: 9 in a list of 4 focuses row 3. An empty grid is left
// alone, as there is no valid upper bound.
void TfrmTypoSizes::FocusRow(int index) {
    const int count = tv->GetRecordCount();
    if (count == 0)
        return;
    tv->FocusRecord(qBound(0, index, count - 1));
}

bool TfrmTypoSizes::ZoneActive() const {
    return zone_ && zone_->IsActive();
}

bool TfrmTypoSizes::ZoneEditMode() const {
    return zone_ && zone_->EditMode();
}

// Chooses the row for the editor: the focused one, else the sortament's first. UpdateActions and
// ActionUpdateExecute both use it, so the command is enabled for the same row it opens. Null means
// the sortament has no rows, there is no evaluator, or the evaluation failed.
TTypoSizeValue* TfrmTypoSizes::EditorRow() {
    if (auto* row = dynamic_cast<TTypoSizeValue*>(GetFocusedTypoSize()))
        return row;
    // The editor focuses the sortament's first row by the same order when given none.
    TSortament* sortament = GetSortament();
    TObjectSpace* space = sortament ? FindObjectSpace(sortament) : nullptr;
    if (!space || !space->Evaluator())
        return nullptr;
    try {
        return dynamic_cast<TTypoSizeValue*>(
            space->Evaluator()
                ->evaluate(QStringLiteral("typoSizeValue->orderby(itemOrder)->first"), sortament)
                .object());
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        Trace(QStringLiteral("TfrmTypoSizes: the editor's row: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void TfrmTypoSizes::OpenEditor(TTypoSizeValue* row) {
    // The editor commits or cancels its own changes.
    if (row) {
        EditObject(row, &DialogSettingsEdit); // never raises
        return;
    }
    TSortament* sortament = GetSortament();
    // Without a row there is nothing to give EditObject, so the registered opener is called
    // directly on the sortament.
    const TEditorOpener open = RegisteredEditor(TEditorKind::TypoSizesEditor);
    if (!sortament || !open)
        return;
    try {
        TNewObjectParams params;
        params.Settings = DialogSettingsEdit;
        open(sortament, params);
    } catch (const std::exception& e) {
        // The user's command: a failure is told, never only traced.
        ShowCommandFailure(e);
    }
}

// Recomputes the state of each command from the zone, the binding, the rights and the clipboard.
// Edit mode alone decides whether the editor and paste commands are visible; the other conditions
// only enable them.
void TfrmTypoSizes::UpdateActions() {
    const bool active = ZoneActive();
    const bool editing = ZoneEditMode();
    TSortament* sortament = GetSortament();
    const TdmAdmin& rights = TdmAdmin::Rights();

    // The editor's own rule; the editor itself opens through the editor dispatch, on a row of the
    // sortament.
    const bool mayEdit = editing && active && sortament && rights.CanChangeObject(sortament);
    // Looked up only when editing is allowed, since EditorRow may evaluate an expression and this
    // method runs on each focus change.
    TTypoSizeValue* row = mayEdit ? EditorRow() : nullptr;
    ActionUpdate->setVisible(editing);
    // A sortament without rows opens the editor on the sortament, where its first row is entered.
    ActionUpdate->setEnabled(row ? HasEditorFor(row, true)
                                 : mayEdit && bool(RegisteredEditor(TEditorKind::TypoSizesEditor)));

    ActionPaste->setVisible(editing);
    const osys::ClassInfo* instanceClass =
        sortament ? sortament->space().model().findClass(QStringLiteral("SortamentEx")) : nullptr;
    // Pasting needs a pair, a bare sortament is not enough. mayEdit stands first and implies a
    // sortament, so the class looked up above is not used when there was no sortament to look it
    // up from.
    ActionPaste->setEnabled(mayEdit && GetSortamentMaterial() && ClipBoardExists() &&
                            ClipBoard()->CountOf(QStringLiteral("SortamentEx")) > 0 &&
                            rights.CanCreateObjectOfClass(instanceClass));

    // Filtering does not change data, so it needs an active zone and a pair but no edit mode.
    const bool filter = active && GetSortamentMaterial() != nullptr;
    ActionLocator->setEnabled(filter);
    ActionAbilityCmd->setEnabled(ActionAbilityCmd->isVisible() && filter);
}

// ---- Commands ----

void TfrmTypoSizes::ActionLocatorExecute() {
    // The check mark has already changed when a triggered command arrives here, so it gives the
    // new state.
    const bool shown = ActionLocator->isChecked();
    kxLocator->setVisible(shown);
    kxLocator->setEnabled(shown);
    if (shown)
        kxLocator->SetFocus();
}

void TfrmTypoSizes::ActionAbilityExecute() {
    Refilter();
}

void TfrmTypoSizes::ActionUpdateExecute() {
    // The rights, edit mode or clipboard may have changed since the last refresh, so the enabled
    // flag is renewed before it is trusted.
    UpdateActions();
    if (!ActionUpdate->isEnabled())
        return;
    // The position is kept rather than the object, because the editor can delete the row. If the
    // last of 5 rows is deleted, position 4 is clamped to 3.
    const int position = tv->GetFocusedRecordIndex();
    OpenEditor(EditorRow());
    // The object system may close while the editor is open, and the closing hook then drops the
    // handles.
    if (!blhTypoSizes_)
        return;
    tv->RefreshData();
    tv->ClearSelection();
    FocusRow(position < 0 ? 0 : position);
    UpdateActions();
}

void TfrmTypoSizes::ActionPasteExecute() {
    UpdateActions();
    auto* pair = dynamic_cast<TSortamentMaterial*>(GetSortamentMaterial());
    if (!ActionPaste->isEnabled() || !pair)
        return;
    QList<osys::Object*> selected;
    tv->GetSelectedObjects(selected);
    QList<TTypoSizeValue*> rows;
    for (osys::Object* o : selected)
        if (auto* row = dynamic_cast<TTypoSizeValue*>(o))
            rows << row;
    osys::ObjectList held;
    ClipBoard()->GetObjectsOf(QStringLiteral("SortamentEx"), held);
    QList<TSortamentEx*> instances;
    for (osys::Object* o : held)
        if (auto* instance = dynamic_cast<TSortamentEx*>(o))
            instances << instance;
    if (rows.isEmpty() || instances.isEmpty())
        return;

    // The instances made are kept (saved) as one change, or none of them on a failure.
    TObjectSpace* space = FindObjectSpace(pair);
    TUndoManager* undo = space ? space->UndoManager() : nullptr;
    // A block of its own is opened only when no change is under way; otherwise null is passed and
    // the new instances belong to the change already open.
    const bool own = undo && !undo->InChanges();
    int made = 0;
    if (!ChangeInUndoBlock(own ? undo : nullptr, Text("новые экземпляры сортамента"), [&] {
            for (TSortamentEx* instance : instances)
                made += PasteTypoSizeValues(instance, pair, rows);
        })) {
        Refilter();
        return;
    }
    // Each clipboard instance is tried on each selected row: 2 instances on 3 rows make 6
    // attempts. If 4 succeed, the message reports 4 copied and 2 refused.
    const int expected = int(rows.size() * instances.size());
    if (made == expected)
        ShowInfo(WithNumbers(Text("Скопировано объектов : %d"), {made}));
    else
        ShowInfo(
            WithNumbers(Text("Скопировано объектов : %d\nОтменено копирование : %d\nПричина: объекты уже "
                             "существуют или несовместимы!"),
                        {made, expected - made}));
    Refilter();
}

void TfrmTypoSizes::kxLocatorValueChange() {
    Refilter();
}

void TfrmTypoSizes::kxLocatorMethodChange() {
    Refilter();
}

void TfrmTypoSizes::kxLocatorCancelShortCut() {
    ActionLocator->setChecked(false);
    // Called explicitly because setChecked does not trigger the command; without it the locator
    // would stay visible with its menu item unchecked.
    ActionLocatorExecute();
    tv->setFocus();
}

void TfrmTypoSizes::tvDblClick() {
    // The editor opens from the timer, after the grid has finished handling the double click, and
    // not from inside that handler.
    Timer->start();
}

void TfrmTypoSizes::TimerTimer() {
    Timer->stop();
    UpdateActions();
    // Goes through the command rather than its method, so the guarded connection applies here as
    // it does from the menu.
    if (ActionUpdate->isEnabled())
        ActionUpdate->trigger();
}

void TfrmTypoSizes::tvFocusedRecordChanged() {
    UpdateActions();
    // The commands follow each focus change, but dependants are told only of those outside a quiet
    // section. quiet_ is a counter, so nested sections end with the outermost one.
    if (!quiet_ && zone_)
        zone_->NotifyDependants();
}

// ---- Notification listener ----

void TfrmTypoSizes::BeforeNotify(int) {
    // There is one saved text, so each BeforeNotify has to be followed by its AfterNotify before
    // the next one begins.
    savedLocatorText_ = kxLocator->Edit()->text();
}

void TfrmTypoSizes::AfterNotify(int) {
    {
        // The text comes back without a refilter of its own: one follows with the variable set.
        const QSignalBlocker blocker(kxLocator->Edit());
        // With signals unblocked, restoring the text could reach kxLocatorValueChange and filter
        // the list twice.
        kxLocator->SetValue(savedLocatorText_);
    }
    Refilter();
}

void RegisterTypoSizesPane() {
    // Only the factory is stored here. The manager creates the zone when asked, and the form comes
    // later, in the zone's Initialize; until then the zone's methods meet a null form_.
    ClientServices().TypoSizesZone = [](TZonesManager& manager) -> TCustomZone* {
        return manager.AddZone<TTypoSizesZone>();
    };
}
