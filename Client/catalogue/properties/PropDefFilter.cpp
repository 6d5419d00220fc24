/*
 * Lets the user choose, create, rename and delete property filters and tick the property groups a
 * filter covers. ShowPropDefFilters gives the window its object space, then the filter, brackets
 * the modal run with the undo manager and commits or cancels by the Accepted flag. The current
 * filter is held by brhCurrentFilter_, which the code reads through CurrentFilter and the tree's
 * picture expression reads as varFilter, so a switch goes through that handle and a repaint.
 * SetObjectSpace must come before SetCurrentFilter, which does nothing while the handle is
 * missing. Changed records the user's edits for the question done asks on closing without OK.
 */
#include "Client/catalogue/properties/PropDefFilter.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/SlotGuard.h"

#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StoredTextField.h"
#include "platform/objectsystem/core/Errors.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// 2 checked, 1 partly checked below, 0 not checked.
const char* const kPictureExpression =
    "if varFilter.isAll or\r(propDefFilterItem->\rselect(propDefFilter=varFilter)->first.checked) then\r  "
    "2\relse\r  if subgroups.propDefFilterItem->\r    select((propDefFilter=varFilter) and checked)->size>0 "
    "then\r    1\r  else\r    0\r  endif\rendif";

// The three check pictures of the group tree, drawn here: an empty box, a box with a square, a box
// with a tick.
TImageList* CheckPictures(QObject* owner) {
    auto* list = new TImageList(owner);
    // A picture's position in the list is the number the picture expression answers, so the states
    // have to be added in the order 0, 1, 2.
    for (int state = 0; state < 3; ++state) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 11, 11);
        if (state == 1)
            p.fillRect(5, 5, 6, 6, QColor(0, 0, 128));
        if (state == 2) {
            p.setPen(QPen(QColor(0, 0, 128), 2));
            p.drawLine(4, 8, 7, 11);
            p.drawLine(7, 11, 12, 4);
        }
        // Painting ends before the image is handed to the list, so no painter is still active on
        // it when it is copied.
        p.end();
        list->Add(image);
    }
    return list;
}

// Changes only the items that tie this group to this filter. A group without such an item is
// passed over, none is created here, and SetChecked is not called where the value already matches.
void SetGroupChecked(TPropDefGroup* group, TPropDefFilter* filter, bool checked) {
    for (TPropDefFilterItem* item : group->GetPropDefFilterItem())
        if (item->GetPropDefFilter() == filter && item->GetChecked() != checked)
            item->SetChecked(checked);
}

} // namespace

// ============================================================================ name dialog

TfrmPropDefFilterEditor::TfrmPropDefFilterEditor(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmPropDefFilterEditor"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Наименование"), this));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, {TPropDefFilter::ClassName, "name"});
    root->addWidget(edName);
    const std::vector<QPushButton*> buttons = AddButtonRow(
        root, this, {{"btnOK", QStringLiteral("O&K")}, {"btnCancel", QStringLiteral("О&тмена")}});
    btnOK = buttons[0];
    btnCancel = buttons[1];
    root->setSizeConstraint(QLayout::SetFixedSize); // its height cannot change
    // A name of blanks alone counts as empty, in line with EditFilterName, which trims what it
    // returns.
    auto update = [this] { btnOK->setEnabled(!edName->text().trimmed().isEmpty()); };
    connect(edName, &QLineEdit::textChanged, this, update);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        if (!edName->text().trimmed().isEmpty())
            accept();
    });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The untouched field has sent no textChanged yet, so the rule is applied once by hand and OK
    // starts disabled.
    update();
}

// The name goes in as the initial text and comes back trimmed. It is left as it was when the
// dialog is cancelled, and the answer is then false. In mode 2 the field can be read but not
// edited.
bool EditFilterName(int mode, QString& name) {
    TfrmPropDefFilterEditor dialog;
    QString caption;
    GetEditModeCaption(mode, caption);
    dialog.setWindowTitle(caption);
    dialog.edName->setText(name);
    dialog.edName->setReadOnly(mode == 2);
    if (mode != 2)
        dialog.edName->setFocus();
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    name = dialog.edName->text().trimmed();
    return !name.isEmpty();
}

// ============================================================================ filter window

TfrmPropDefFilter::TfrmPropDefFilter(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmPropDefFilter"));
    setWindowTitle(QStringLiteral("Фильтр свойств"));
    SetHelpContext(38);
    auto* root = new QVBoxLayout(this);
    cbFilters = new QComboBox(this);
    cbFilters->setObjectName(QStringLiteral("cbFilters"));
    root->addWidget(cbFilters);
    btv = new TcxBoldTreeView(this);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    root->addWidget(btv, 1);
    const std::vector<QPushButton*> buttons = AddButtonRow(root, this,
                                                           {{"btnOK", QStringLiteral("O&K")},
                                                            {"btnHelp", QStringLiteral("С&правка")},
                                                            {"btnCancel", QStringLiteral("О&тмена")}});
    btnOK = buttons[0];
    QPushButton* btnHelp = buttons[1];
    btnCancel = buttons[2];
    btnOK->setToolTip(QStringLiteral("Выбрать"));
    // The flag goes up before accept(), because accept() leads into done(), which would otherwise
    // ask whether to discard the changes.
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        Accepted = true;
        accept();
    });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });

    // Makes an action that belongs to both the window, for its shortcut, and the tree, for its
    // context menu. The handler given is wrapped so that an osys::Error is shown as a message and
    // UpdateActions runs afterwards, whether the work succeeded or failed that way. Handlers
    // therefore need not refresh the actions before an early return.
    auto action = [this](const char* name, const QString& caption, const QKeySequence& key,
                         std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        btv->addAction(a);
        ConnectGuarded(a, &QAction::triggered, this, [this, run] {
            try {
                run();
            } catch (const osys::Error& e) {
                ShowError(e.message());
            }
            UpdateActions();
        });
        return a;
    };
    ActionExit =
        action("ActionExit", QStringLiteral("Выход"), QKeySequence(Qt::Key_Escape), [this] { reject(); });
    // Exit keeps its Escape shortcut through the window but is taken out of the tree's context
    // menu.
    btv->removeAction(ActionExit);
    ActionNew = action("ActionNew", QStringLiteral("Добавить новый фильтр..."), QKeySequence(Qt::Key_Insert),
                       [this] { NewFilter(); });
    ActionRename = action("ActionRename", QStringLiteral("Изменить наименование..."),
                          QKeySequence(Qt::Key_F4), [this] { RenameFilter(); });
    ActionDelete = action("ActionDelete", QStringLiteral("Удалить фильтр"), QKeySequence(Qt::Key_Delete),
                          [this] { DeleteFilter(); });
    ActionInform = action("ActionInform", QStringLiteral("Подробнее..."), QKeySequence(Qt::Key_F3), [this] {
        if (TPropDefGroup* group = FocusedGroup())
            group->RunInform();
    });
    ActionUnselectAll = action("ActionUnselectAll", QStringLiteral("Отменить выделение"),
                               QKeySequence(Qt::CTRL | Qt::Key_C), [this] { SetAll(false); });
    ActionReverse = action("ActionReverse", QStringLiteral("Изменить выделение"), {}, [this] { Reverse(); });
    ActionSelectAll = action("ActionSelectAll", QStringLiteral("Выделить все"),
                             QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SetAll(true); });
    ActionCollapse = action("ActionCollapse", QStringLiteral("Свернуть дерево"), QKeySequence(Qt::Key_F5),
                            [this] { btv->collapseAll(); });
    ActionExpand = action("ActionExpand", QStringLiteral("Развернуть дерево"),
                          QKeySequence(Qt::CTRL | Qt::Key_F5), [this] { btv->expandAll(); });
    btv->setContextMenuPolicy(Qt::ActionsContextMenu);
    // A double click reverses the group's check, so it must not expand or collapse the row as
    // well.
    btv->SetExpandOnDblClick(false);
    // Goes through the action rather than calling Reverse directly, which keeps the error handling
    // and the refresh of its wrapper.
    connect(btv, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionReverse->isEnabled())
            ActionReverse->trigger();
    });

    // QComboBox sends activated only for a choice by the user, so FillCombo does not set this off.
    // The index is good for a freshly built list because FillCombo adds the names in the order
    // Filters gives.
    connect(cbFilters, &QComboBox::activated, this, [this](int index) {
        const QList<TPropDefFilter*> filters = Filters();
        if (index >= 0 && index < filters.size())
            SetCurrentFilter(filters[index]);
        UpdateActions();
    });
    // One shot per deletion: DeleteFilter starts the timer and AfterDelete finishes the work.
    Timer.setSingleShot(true);
    Timer.setInterval(DeleteDelayMs);
    // The timer is the window's: once the window goes, nothing it would run is left.
    connect(&Timer, &QTimer::timeout, this, [this] { AfterDelete(); });
}

// The tree is a child widget and is destroyed by the base class only after this window's members
// are gone, so it is detached from them first. The members then go in the reverse order of their
// making: variables before the filter handle they refer to, and the system handle, which the
// others were built on, last.
TfrmPropDefFilter::~TfrmPropDefFilter() {
    Timer.stop();
    btv->SetReferenceHandle(nullptr);
    btv->SetVariables(nullptr);
    btv->SetBoldHandle(nullptr);
    variables_.reset();
    brhCurrentFilter_.reset();
    brhPropDefDomain_.reset();
    system_.reset();
}

// Builds the handles and describes the tree. With no space or no evaluator it stops early, the
// handles stay empty, CurrentFilter answers null and SetCurrentFilter does nothing.
void TfrmPropDefFilter::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    brhPropDefDomain_ =
        std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropDefDomain"));
    brhPropDefDomain_->setValue(space->GetPropDefDomain(0));
    brhCurrentFilter_ =
        std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropDefFilter"));
    variables_ = std::make_unique<osys::OclVariables>(system_.get());
    // The variable is bound to the handle, not to one filter, so a later setValue on the handle
    // changes what the picture expression reads without a new binding.
    variables_->setHandle(QStringLiteral("varFilter"), brhCurrentFilter_.get());
    // The picture expression reads the current filter: the variables go in before the descriptions.
    btv->SetVariables(variables_.get());
    osys::NodeDescription group;
    group.name = QStringLiteral("PropDefGroup");
    group.contextClass = QStringLiteral("PropDefGroup");
    group.textExpression = QStringLiteral("name");
    group.iconExpression = QString::fromUtf8(kPictureExpression);
    // The parts of a group use the description of the group itself, so a single description serves
    // every depth of the tree. The root parts below start from the groups that are part of no
    // other.
    group.parts = {
        {QStringLiteral("parts->filterOnType(PropDefGroup)->orderby(name)"), QStringLiteral("PropDefGroup")}};
    btv->GetBoldProperties()->setNodeDescriptions({group});
    btv->GetBoldProperties()->setRootParts(
        {{QStringLiteral("propDefGroup->select(partOf=nil)->orderby(name)"),
          QStringLiteral("PropDefGroup")}});
    btv->SetImages(CheckPictures(this));
    // The root comes last, when the variables, descriptions and pictures it is shown with are in
    // place.
    btv->SetBoldHandle(brhPropDefDomain_.get());
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
}

// Builds the list anew on each call, in the order the combo shows; index lookups in the combo's
// handler and in FillCombo depend on that shared order. Without a space or a current configuration
// it is empty.
QList<TPropDefFilter*> TfrmPropDefFilter::Filters() const {
    QList<TPropDefFilter*> filters;
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    if (!config)
        return filters;
    for (TPropDefFilter* f : config->GetPropDefFilter())
        filters << f;
    // The "all" filter first, the others by name (ignoring case), as the panel's combo lists them.
    std::stable_sort(filters.begin(), filters.end(), [](TPropDefFilter* a, TPropDefFilter* b) {
        // The flag decides only when the two differ; otherwise the names do. An "all" filter named
        // "zeta" with "beta" and "Alpha" comes out as zeta, Alpha, beta. Names that differ only in
        // case keep the configuration's order, as the sort is stable.
        if (a->GetIsAll() != b->GetIsAll())
            return a->GetIsAll();
        return QString::compare(a->GetName(), b->GetName(), Qt::CaseInsensitive) < 0;
    });
    return filters;
}

// Signals are blocked while the entries are replaced. When there is no current filter indexOf
// gives -1, which leaves the combo with no selection.
void TfrmPropDefFilter::FillCombo() {
    const QList<TPropDefFilter*> filters = Filters();
    cbFilters->blockSignals(true);
    cbFilters->clear();
    for (TPropDefFilter* f : filters)
        cbFilters->addItem(f->GetName());
    cbFilters->setCurrentIndex(filters.indexOf(CurrentFilter()));
    cbFilters->blockSignals(false);
}

// Null before SetObjectSpace has made the handle, and also while a deletion waits for AfterDelete.
TPropDefFilter* TfrmPropDefFilter::CurrentFilter() const {
    return brhCurrentFilter_ ? dynamic_cast<TPropDefFilter*>(brhCurrentFilter_->object()) : nullptr;
}

// Makes the filter current for both the code and the tree. The handle is set first because
// FillCombo, Repaint and UpdateActions all read the current filter back from it. Null is allowed
// and means no filter.
void TfrmPropDefFilter::SetCurrentFilter(TPropDefFilter* filter) {
    if (!brhCurrentFilter_)
        return;
    brhCurrentFilter_->setValue(filter);
    // The "all" filter is not attached to the domain: GroupChecked and the picture expression
    // answer for it from its flag, without looking at any item.
    if (filter && !filter->GetIsAll() && ObjectSpace)
        AttachPropDefFilter(ObjectSpace->GetPropDefDomain(0), filter);
    FillCombo();
    Repaint();
    UpdateActions();
}

// Null when no row is current or the row's object is not a group; callers test for it.
TPropDefGroup* TfrmPropDefFilter::FocusedGroup() const {
    return dynamic_cast<TPropDefGroup*>(btv->GetBoldProperties()->objectAt(btv->currentIndex()));
}

// Tells only whether the group itself is checked. A group drawn as partly checked, off itself with
// a checked subgroup, answers false here, so Reverse turns it on. A group with no item for the
// filter counts as unchecked.
bool TfrmPropDefFilter::GroupChecked(TPropDefGroup* group, TPropDefFilter* filter) {
    if (!group || !filter)
        return false;
    if (filter->GetIsAll())
        return true;
    for (TPropDefFilterItem* item : group->GetPropDefFilterItem())
        if (item->GetPropDefFilter() == filter)
            return item->GetChecked();
    return false;
}

void TfrmPropDefFilter::Repaint() {
    btv->GetBoldProperties()->displayAll();
    btv->viewport()->update();
}

// Editing needs a current filter that is not the "all" filter. It is called after each action and
// each change of focus, so the enabled states follow the filter, the focused group and the timer.
void TfrmPropDefFilter::UpdateActions() {
    TPropDefFilter* filter = CurrentFilter();
    const bool editable = filter && !filter->GetIsAll();
    ActionDelete->setEnabled(editable);
    ActionRename->setEnabled(editable);
    ActionSelectAll->setEnabled(editable);
    ActionUnselectAll->setEnabled(editable);
    ActionInform->setEnabled(FocusedGroup() != nullptr);
    // Combines two states set just above, a focused group and an editable filter, so it has to
    // stay after them.
    ActionReverse->setEnabled(ActionInform->isEnabled() && ActionDelete->isEnabled());
    // The list stays off while a deletion waits for its timer.
    cbFilters->setEnabled(Filters().size() > 1 && !Timer.isActive());
}

// The comparison is exact, unlike the sorting: "Alpha" and "alpha" count as two names. The second
// argument leaves one filter out, so that a rename does not clash with itself.
TPropDefFilter* TfrmPropDefFilter::FindByName(const QString& name, TPropDefFilter* except) const {
    // Compared here, in code: a name is never part of an expression.
    for (TPropDefFilter* f : Filters())
        if (f != except && f->GetName() == name)
            return f;
    return nullptr;
}

void TfrmPropDefFilter::NewFilter() {
    QString name;
    if (!EditFilterName(dmAdd, name))
        return;
    // A name already taken brings a warning and creates nothing; the current filter stays.
    if (FindByName(name, nullptr)) {
        ShowWarning(QStringLiteral("Фильтр \"%1\" уже существует").arg(name));
    } else if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        auto* filter = static_cast<TPropDefFilter*>(
            config->space().create(QString::fromUtf8(TPropDefFilter::ClassName)));
        filter->SetName(name);
        filter->SetIsAll(false);
        // The link to the configuration is what makes the new filter appear in Filters, so it must
        // be set before SetCurrentFilter refills the combo and looks up its index.
        filter->SetConfig(config);
        Changed = true;
        SetCurrentFilter(filter);
    }
    Repaint();
    UpdateActions();
}

// Asks for a new name, starting from the present one. Accepting it unchanged is no clash, because
// the filter itself is left out of the search.
void TfrmPropDefFilter::RenameFilter() {
    TPropDefFilter* filter = CurrentFilter();
    if (!filter || filter->GetIsAll())
        return;
    QString name = filter->GetName();
    cbFilters->setEnabled(false);
    const bool accepted = EditFilterName(dmEdit, name);
    // Switched on without conditions here; the action's wrapper calls UpdateActions afterwards,
    // which turns the combo off again when there is only one filter.
    cbFilters->setEnabled(true);
    if (!accepted)
        return;
    if (TPropDefFilter* other = FindByName(name, filter)) {
        ShowWarning(QStringLiteral("Фильтр \"%1\" уже существует").arg(name));
        // On a clash nothing is renamed; the window switches to the filter that already has the
        // name.
        SetCurrentFilter(other);
        return;
    }
    filter->SetName(name);
    Changed = true;
    // The new name can change the filter's place in the sorted list, so the combo is refilled
    // rather than one entry edited.
    FillCombo();
}

// Deletes the current filter after a question and leaves the choice of the next one to
// AfterDelete, which the timer runs. In between there is no current filter, so the editing actions
// are off, and UpdateActions keeps the combo disabled while the timer is active.
void TfrmPropDefFilter::DeleteFilter() {
    TPropDefFilter* filter = CurrentFilter();
    if (!filter || filter->GetIsAll())
        return;
    if (!ConfirmDlg(QStringLiteral("Удалить фильтр \"%1\"?").arg(filter->GetName())))
        return;
    const QList<TPropDefFilter*> filters = Filters();
    // The successor is picked while the list still holds the filter: the first one, or the second
    // when the first is being deleted. From A, B and C, deleting C leads to A and deleting A leads
    // to B; deleting the only filter leads to none.
    afterDelete_ = filters.isEmpty() ? nullptr : filters.first();
    if (afterDelete_ == filter)
        afterDelete_ = filters.size() > 1 ? filters[1] : nullptr;
    cbFilters->setEnabled(false);
    // The handle lets go of the filter before it is deleted, so neither the tree's variable nor
    // CurrentFilter refers to a deleted object.
    brhCurrentFilter_->setValue(nullptr);
    filter->deleteObject();
    Changed = true;
    Timer.start();
}

void TfrmPropDefFilter::AfterDelete() {
    cbFilters->setEnabled(true);
    TPropDefFilter* next = afterDelete_;
    afterDelete_ = nullptr;
    // The successor was remembered across the delay, so it is checked again; if it has been
    // deleted meanwhile, the window goes on with no filter.
    if (next && next->isDeleted())
        next = nullptr;
    SetCurrentFilter(next);
    UpdateActions();
}

// The new state comes from the focused group alone and is given to its subgroups as well; they are
// not flipped one by one. With the group off and one of its two subgroups on, the first use turns
// all three on and the next turns all three off, given that each has an item for the filter.
void TfrmPropDefFilter::Reverse() {
    TPropDefFilter* filter = CurrentFilter();
    TPropDefGroup* group = FocusedGroup();
    if (!filter || filter->GetIsAll() || !group)
        return;
    const bool checked = !GroupChecked(group, filter);
    SetGroupChecked(group, filter, checked);
    for (TPropDefGroup* sub : group->GetSubgroups())
        SetGroupChecked(sub, filter, checked);
    Changed = true;
    Repaint();
}

// Goes over the groups of the same domain the tree is rooted at, so collapsed rows are changed
// too. The "all" filter is left alone.
void TfrmPropDefFilter::SetAll(bool checked) {
    TPropDefFilter* filter = CurrentFilter();
    if (!filter || filter->GetIsAll() || !ObjectSpace)
        return;
    if (TPropDefDomain* domain = ObjectSpace->GetPropDefDomain(0))
        for (TPropDefGroup* group : domain->GetPropDefGroup())
            SetGroupChecked(group, filter, checked);
    Changed = true;
    Repaint();
}

// OK, Cancel and Escape all end here through accept() or reject(). Returning without the base call
// keeps the window open, which is how a refused question cancels the closing.
void TfrmPropDefFilter::done(int result) {
    // Closing without OK loses the changes: only when the undo manager (the user) agrees.
    if (!Accepted) {
        // The filters are transient objects, which the undo manager's dirty list never holds: the
        // window asks itself when it changed something.
        TUndoManager* undo = GetUndoManager();
        // Three cases: with changes the window asks; without changes and without an undo manager
        // closing is agreed at once; otherwise the undo manager decides.
        const bool agreed = Changed
                                ? ConfirmDiscardDlg(QStringLiteral("Отказываетесь от внесенных изменений?"))
                                : !undo || undo->ConfirmDiscard(cdNewestBlock);
        if (!agreed)
            return;
    }
    // Stopped only once the closing is certain: after a refused question a pending deletion still
    // needs AfterDelete to choose the next filter.
    Timer.stop();
    TObjectSpaceForm::done(result);
}

// Runs the window for a space and the filter to start with, which may be null. It does nothing
// without a space or its object system.
void ShowPropDefFilters(TObjectSpace* space, TPropDefFilter* filter) {
    if (!space || !space->GetSystem())
        return;
    TfrmPropDefFilter window;
    window.SetObjectSpace(space);
    // The groups and their parts in one pass.
    if (osys::persist::Persistence* persistence = space->SystemPersistence())
        if (const osys::ClassInfo* cls =
                space->GetSystem()->model().findClass(QStringLiteral("PropDefGroup")))
            persistence->fetchExtent(cls);
    window.SetCurrentFilter(filter);
    // The bracket opens after the first filter has been set, so it covers what happens in the
    // window and not the preparation. The undo manager may be absent, in which case nothing is
    // committed or cancelled.
    TUndoManager* undo = space->UndoManager();
    if (undo)
        undo->BeginChanges();
    window.Accepted = false;
    window.Changed = false;
    window.UpdateActions();
    // An osys::Error is caught here so that the bracket opened above is still closed; unless OK
    // was pressed before it, the changes are cancelled.
    try {
        window.ShowModal();
    } catch (const osys::Error& e) {
        ShowError(e.message());
    }
    if (undo) {
        if (window.Accepted)
            undo->CommitChanges();
        else
            undo->CancelChanges();
    }
}
