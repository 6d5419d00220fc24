/*
 * Builds the sheets shown by a wizard's steps and runs the supplier list and the property and
 * description editors placed on them. Bind stores the driver and hands its object to the root
 * handle; the supplier list is built on that handle, so ShowSuppliers does nothing until Bind has
 * made it. Editors come from the WizardSlots() factories when a Create method or ShowSuppliers
 * asks for them. Focus moves in the supplier grid drive the comment editor: the old comment is
 * applied first, then the commands are updated and the editor gets the new supplier's link. Links
 * to suppliers and property values are preceded by a lock or selection call on the object space.
 */
#include "Client/reference/wizard/CommonWizardPages.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The panel gets a box layout even without a caption, because callers add widgets through layout()
// without checking it. The caption label takes the first place, so later widgets stand below it;
// its object name is derived, for example pnComment gives pnCommentCaption.
QWidget* MakePanel(QWidget* parent, const QString& name, const QString& caption) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption, panel);
        label->setObjectName(name + QStringLiteral("Caption"));
        layout->addWidget(label);
    }
    return panel;
}

QWidget* MakeSheet(QWidget* parent, const QString& name) {
    auto* sheet = new QWidget(parent);
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

// The element and its groups up to the top (a supplier with its supplier groups).
osys::ObjectList SelfAndParentsOf(osys::Object* object) {
    // A null object gives an empty list and an object outside the tree gives a list of one, so
    // callers can pass the result of a getter without checking it first.
    osys::ObjectList list;
    if (auto* element = dynamic_cast<TAbsTreeElement*>(object))
        list = element->GetSelfAndParents().items();
    else if (object)
        list.add(object);
    return list;
}

} // namespace

// Creates the widgets and commands but binds no data: the supplier grid has no handle until
// ShowSuppliers, and the editors are made on request. Signals are connected last, when the widgets
// their handlers use exist.
TfrmCommonWizardPages::TfrmCommonWizardPages(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCommonWizardPages"));
    auto* layout = new QVBoxLayout(this);

    tsDescription = MakeSheet(this, QStringLiteral("tsDescription"));
    DescriptionPage = MakePanel(tsDescription, QStringLiteral("DescriptionPage"), {});
    tsDescription->layout()->addWidget(DescriptionPage);

    tsProperties = MakeSheet(this, QStringLiteral("tsProperties"));
    // The properties and suppliers pages are named by their steps' headings, not a caption of their own.
    pnProperties = MakePanel(tsProperties, QStringLiteral("pnProperties"), {});
    tsProperties->layout()->addWidget(pnProperties);

    tsSuppliers = MakeSheet(this, QStringLiteral("tsSuppliers"));
    pnSuppliersPage = MakePanel(tsSuppliers, QStringLiteral("pnSuppliersPage"), {});
    tsSuppliers->layout()->addWidget(pnSuppliersPage);
    auto* buttons = new QHBoxLayout;
    ActionInsertSupplier = new QAction(QStringLiteral("Добавить"), this);
    ActionDeleteSupplier = new QAction(QStringLiteral("Удалить"), this);
    ActionInformSupplier = new QAction(QStringLiteral("Подробнее"), this);
    ActionInsertSupplier->setObjectName(QStringLiteral("ActionInsertSupplier"));
    ActionDeleteSupplier->setObjectName(QStringLiteral("ActionDeleteSupplier"));
    ActionInformSupplier->setObjectName(QStringLiteral("ActionInformSupplier"));
    // A tool button takes its text and enabled state from its default action, but not its
    // visibility. UpdateActions therefore shows and hides the buttons themselves as well as the
    // actions.
    auto makeButton = [this, buttons](QAction* action) {
        auto* button = new QToolButton(pnSuppliersPage);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
        return button;
    };
    btnInsertSupplier = makeButton(ActionInsertSupplier);
    btnDeleteSupplier = makeButton(ActionDeleteSupplier);
    btnInformSupplier = makeButton(ActionInformSupplier);
    buttons->addStretch();
    splitter = new QSplitter(Qt::Vertical, pnSuppliersPage);
    tvSuppliers = new TcxBoldGridTableView(splitter);
    tvSuppliers->setObjectName(QStringLiteral("tvSuppliers"));
    tvSuppliers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvSuppliers->setSelectionBehavior(QAbstractItemView::SelectRows);
    colSelfObj = tvSuppliers->AddColumn(QStringLiteral("self.displayValue"), {});
    colName = tvSuppliers->AddColumn(QStringLiteral("name"), QStringLiteral("Наименование"));
    tvSuppliers->setColumnHidden(colSelfObj, true);
    pnComment = MakePanel(splitter, QStringLiteral("pnComment"), QStringLiteral("Комментарий"));
    pnSuppliersPage->layout()->addWidget(splitter);
    // The cast holds because MakePanel gives its panels a QVBoxLayout; addLayout is not available
    // on the QLayout base.
    static_cast<QVBoxLayout*>(pnSuppliersPage->layout())->addLayout(buttons);

    tsSummary = MakeSheet(this, QStringLiteral("tsSummary"));
    pnSummaryPage = MakePanel(tsSummary, QStringLiteral("pnSummaryPage"), {});
    tsSummary->layout()->addWidget(pnSummaryPage);
    SummaryPage = new TframeSummaryPage(pnSummaryPage);
    pnSummaryPage->layout()->addWidget(SummaryPage);

    for (QWidget* sheet : {tsDescription, tsProperties, tsSuppliers, tsSummary})
        layout->addWidget(sheet);

    ConnectGuarded(ActionInsertSupplier, &QAction::triggered, this,
                   [this] { ActionInsertSupplierExecute(); });
    ConnectGuarded(ActionDeleteSupplier, &QAction::triggered, this,
                   [this] { ActionDeleteSupplierExecute(); });
    ConnectGuarded(ActionInformSupplier, &QAction::triggered, this,
                   [this] { ActionInformSupplierExecute(); });
    // The row index from the signal is dropped; the handler asks the grid for the focused object
    // instead, so it can also be called directly.
    connect(tvSuppliers, &GridTableView::focusedRecordChanged, this,
            [this](int) { tvSuppliersFocusedRecordChanged(); });
}

// The order follows the dependencies: the grid releases the list handle, then the list goes, then
// the root handle it was built on. The grid is a child widget and outlives the members, so it must
// not keep a pointer to the list.
TfrmCommonWizardPages::~TfrmCommonWizardPages() {
    tvSuppliers->SetBoldHandle(nullptr);
    suppliers_.reset();
    root_.reset();
}

// The root handle is created once, when a driver first offers a system handle, and later calls
// reuse it. A null driver is stored and nothing else changes; RootObject then gives null and
// InformMode true.
void TfrmCommonWizardPages::Bind(TqorWizard* driver) {
    driver_ = driver;
    if (!driver_)
        return;
    if (!root_ && driver_->SystemHandle())
        root_ = std::make_unique<osys::ReferenceHandle>(driver_->SystemHandle());
    SetRootObject(driver_->Object());
}

// Moves the handle, not the driver: RootObject still answers from the driver. Without an object
// the remembered supplier is dropped too, so a later focus move does not try to apply a comment
// for it.
void TfrmCommonWizardPages::SetRootObject(osys::Object* object) {
    if (root_)
        root_->setValue(object);
    if (!object) {
        commentSupplier_ = nullptr;
        if (suppliers_)
            suppliers_->setEnabled(false);
    }
}

osys::Object* TfrmCommonWizardPages::RootObject() const {
    return driver_ ? driver_->Object() : nullptr;
}

// No driver counts as inform mode, so nothing can be edited before Bind.
bool TfrmCommonWizardPages::InformMode() const {
    return !driver_ || driver_->Mode() == wmInform;
}

// Call it after Bind: the object and the mode are read once here, and without a driver the zone
// would get no object and be read-only. False means the slot gave no zone and the page stays
// empty. Edits come back through OnChanged to PropertiesChanged.
bool TfrmCommonWizardPages::CreatePropertiesZone() {
    PropertiesZone = WizardSlots().PropertiesZone(pnProperties);
    if (!PropertiesZone)
        return false;
    pnProperties->layout()->addWidget(PropertiesZone->Widget());
    PropertiesZone->SetViewOptions(1);
    PropertiesZone->OnChanged = [this](int kind, const std::vector<osys::Object*>& values) {
        PropertiesChanged(kind, values);
    };
    PropertiesZone->SetObjectSpace(ObjectSpace);
    PropertiesZone->SetPropHavingObject(RootObject());
    PropertiesZone->SetEditable(!InformMode());
    PropertiesZone->SetShowInherited(true);
    return true;
}

// False means no editor was made. The owner and the mode are taken at the time of the call; a
// later SetRootObject does not move this editor to another object.
bool TfrmCommonWizardPages::CreateDescriptionEditor() {
    DescriptionEditor =
        WizardSlots().DescriptionEditor(DescriptionPage, driver_ ? driver_->SystemHandle() : nullptr);
    if (!DescriptionEditor)
        return false;
    DescriptionPage->layout()->addWidget(DescriptionEditor->Widget());
    // The step's heading names the page.
    DescriptionEditor->ShowCaption(false);
    // A document proxy shows the description of the document behind it.
    DescriptionEditor->SetOwnerObject(ResolveGostProxy(RootObject()));
    DescriptionEditor->SetEditable(!InformMode());
    return true;
}

// Moves the page together with its editor out of tsDescription, since adding a widget to another
// panel's layout changes its parent. A panel without a layout receives one; a null panel leaves
// the page where it is.
void TfrmCommonWizardPages::DockDescription(QWidget* panel) {
    if (!panel)
        return;
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(DescriptionPage);
    // Qt hides a widget when its parent changes, so the page is shown explicitly.
    DescriptionPage->show();
}

void TfrmCommonWizardPages::ShowSuppliers() {
    if (!root_)
        return;
    suppliers_ = std::make_unique<osys::ListHandle>(root_.get(), QStringLiteral("supplier"));
    tvSuppliers->SetBoldHandle(suppliers_.get());
    // Must be set before the focus handling at the end: until then FocusedSupplier returns null
    // and UpdateActions returns at once.
    suppliersShown_ = true;
    // An empty slot is traced but does not stop the page: the suppliers are still listed, and the
    // add command makes the same check when it is run.
    if (WizardSlots().ShowSupplierSelect == nullptr)
        TraceEmptyWizardSlot("ShowSupplierSelect");
    if (WizardSlots().DescriptionEditor) {
        SuppliersDescription =
            WizardSlots().DescriptionEditor(pnComment, driver_ ? driver_->SystemHandle() : nullptr);
        if (SuppliersDescription) {
            pnComment->layout()->addWidget(SuppliersDescription->Widget());
            // The panel's caption "Комментарий" names it.
            SuppliersDescription->ShowCaption(false);
            SuppliersDescription->SetEditable(!InformMode());
            SuppliersDescription->OnFocusLeft = [this] { SuppliersDescriptionRichEditExit(); };
        }
    }
    tvSuppliers->RefreshData();
    // Called directly so that the first row, the commands and the comment editor are set up even
    // if the refresh reports no focus change.
    tvSuppliersFocusedRecordChanged();
}

void TfrmCommonWizardPages::RefreshSuppliers(osys::Object* focus) {
    tvSuppliers->RefreshData();
    if (focus)
        tvSuppliers->LocateObject(focus);
}

osys::Object* TfrmCommonWizardPages::FocusedSupplier() const {
    return suppliersShown_ ? tvSuppliers->GetFocusedObject() : nullptr;
}

// The comment editor is owned by this link, not by the supplier, so a comment belongs to one pair
// of root object and supplier. Null when the root is not a TNameAbleObject, the supplier is null
// or the two are not linked.
osys::Object* TfrmCommonWizardPages::SupplierLink(osys::Object* supplier) const {
    auto* named = dynamic_cast<TNameAbleObject*>(RootObject());
    if (!named || !supplier)
        return nullptr;
    for (TSupplierProduct* link : named->GetSupplierProduct())
        if (link->GetSupplier() == supplier)
            return link;
    return nullptr;
}

// The chosen suppliers come back through the callback to AddSuppliers, which checks them again;
// the focused supplier is passed along with the request.
void TfrmCommonWizardPages::ActionInsertSupplierExecute() {
    const TShowSupplierSelect& select = WizardSlots().ShowSupplierSelect;
    if (!select) {
        TraceEmptyWizardSlot("ShowSupplierSelect");
        return;
    }
    select(
        ObjectSpace, FocusedSupplier(),
        [this](void*, const std::vector<osys::Object*>& chosen) { AddSuppliers(chosen); }, nullptr);
    UpdateActions();
}

void TfrmCommonWizardPages::AddSuppliers(const std::vector<osys::Object*>& chosen) {
    auto* named = dynamic_cast<TNameAbleObject*>(RootObject());
    if (!named || InformMode() || !ObjectSpace)
        return;
    // Example: A is already linked, C may not be edited, and A, B, B, C are chosen. Then present
    // holds A, accepted holds B twice and refused holds C; B is linked once, A is named in the
    // message and C leads to the notification. Objects that are not suppliers are skipped.
    std::vector<osys::Object*> present, accepted, refused;
    for (osys::Object* o : chosen) {
        auto* supplier = dynamic_cast<TSupplier*>(o);
        if (!supplier)
            continue;
        if (named->GetSupplier().Includes(supplier))
            present.push_back(supplier);
        else if (ObjectSpace->CanEditObject(supplier, false))
            accepted.push_back(supplier);
        else
            refused.push_back(supplier);
    }
    // Stays null when nothing was linked, and the grid is then neither refreshed nor refocused;
    // otherwise the last supplier added gets the focus.
    osys::Object* last = nullptr;
    for (osys::Object* supplier : accepted) {
        if (named->GetSupplier().Includes(supplier))
            continue; // chosen twice
        // The lock covers the supplier and its groups and has to come before the link is added.
        ObjectSpace->LockObjectList(named, SelfAndParentsOf(supplier));
        named->GetSupplier().Add(static_cast<TSupplier*>(supplier));
        last = supplier;
    }
    if (last)
        RefreshSuppliers(last);
    if (present.size() == 1)
        ShowError(QStringLiteral("Производитель/поставщик \"%1\" уже выбран")
                      .arg(static_cast<TSupplier*>(present.front())->GetName()));
    else if (present.size() > 1)
        ShowError(QStringLiteral("%1 из производителей/поставщиков уже выбрано").arg(present.size()));
    // One notification stands for all refused suppliers, however many there are.
    if (!refused.empty())
        ObjectSpace->Notify(2);
    UpdateActions();
}

void TfrmCommonWizardPages::ActionDeleteSupplierExecute() {
    auto* named = dynamic_cast<TNameAbleObject*>(RootObject());
    if (!named || InformMode())
        return;
    QList<osys::Object*> selected;
    tvSuppliers->GetSelectedObjects(selected);
    if (selected.isEmpty())
        return;
    // A single supplier is named in the question; several are counted, so three selected rows give
    // "(3 шт)".
    const QString question =
        selected.size() == 1
            ? QStringLiteral("Удалить связь с производителем/поставщиком: \"%1\"?")
                  .arg(static_cast<TSupplier*>(selected.front())->GetName())
            : QStringLiteral("Удалить связи с выбранными производителями/поставщиками (%1 шт)?")
                  .arg(selected.size());
    if (!ConfirmDlg(question))
        return;
    {
        TWaitCursor wait;
        for (osys::Object* supplier : selected) {
            if (ObjectSpace && driver_) {
                // The selection is prepared with the supplier and its groups while the link still
                // exists, before the removal below.
                osys::ObjectList parents = SelfAndParentsOf(supplier);
                ObjectSpace->PrepareSelection(driver_->Dependents(), named, parents);
            }
            // Forgotten before the link goes, so neither a focus move nor the editor losing focus
            // tries to apply a comment for the removed supplier.
            if (supplier == commentSupplier_)
                commentSupplier_ = nullptr;
            if (dynamic_cast<TMaterial*>(named) || dynamic_cast<TSortamentEx*>(named))
                osys::LinkList(named, TNameAbleObject::M_supplier).remove(supplier);
        }
    }
    RefreshSuppliers(nullptr);
    // After a deletion another supplier can stand at the same row index, so the handler is run
    // directly rather than relying on a signal.
    tvSuppliersFocusedRecordChanged();
}

// Works in inform mode too; with no focused supplier the cast gives null and nothing opens.
void TfrmCommonWizardPages::ActionInformSupplierExecute() {
    if (auto* supplier = dynamic_cast<TBusinessClassesRoot*>(FocusedSupplier()))
        supplier->RunInform();
}

void TfrmCommonWizardPages::UpdateActions() {
    if (!suppliersShown_)
        return;
    // A filled list gets a focused row, since deleting, details and the comment all depend on one.
    // Setting it can re-enter this method through the focus signal; the nested call finds the row
    // focused and does not set it again.
    if (tvSuppliers->GetFocusedRecordIndex() < 0 && tvSuppliers->GetRecordCount() > 0)
        tvSuppliers->SetFocusedRecordIndex(0);
    // In edit mode with an empty list, adding is enabled while deleting and details are disabled.
    // In inform mode with a focused row, adding and deleting are hidden, details stay enabled and
    // the comment is read-only.
    const bool edit = !InformMode();
    const bool focused = FocusedSupplier() != nullptr;
    ActionInsertSupplier->setVisible(edit);
    ActionInsertSupplier->setEnabled(edit);
    ActionDeleteSupplier->setVisible(edit);
    ActionDeleteSupplier->setEnabled(edit && focused);
    // Hidden buttons leave their row: in inform mode the info button takes the add button's place.
    btnInsertSupplier->setVisible(edit);
    btnDeleteSupplier->setVisible(edit);
    ActionInformSupplier->setEnabled(focused);
    if (SuppliersDescription)
        SuppliersDescription->SetEditable(edit && focused);
}

// The order matters when focus goes from A to B: A's comment is applied while the editor still
// belongs to A's link, and only then are commentSupplier_ and the owner switched to B. If the
// focused supplier is unchanged, nothing is applied.
void TfrmCommonWizardPages::tvSuppliersFocusedRecordChanged() {
    // The comment being left belongs to the supplier that was focused.
    if (commentSupplier_ && commentSupplier_ != FocusedSupplier())
        SuppliersDescriptionRichEditExit();
    UpdateActions();
    commentSupplier_ = FocusedSupplier();
    if (SuppliersDescription)
        SuppliersDescription->SetOwnerObject(SupplierLink(commentSupplier_));
}

// Reached both when the editor loses focus and when the grid's focus moves. It checks
// commentSupplier_ rather than the focused supplier, because the grid may already stand on another
// row.
void TfrmCommonWizardPages::SuppliersDescriptionRichEditExit() {
    if (!SuppliersDescription || InformMode() || !SupplierLink(commentSupplier_))
        return;
    SuppliersDescription->Apply();
}

void TfrmCommonWizardPages::PropertiesChanged(int kind, const std::vector<osys::Object*>& values) {
    osys::Object* owner = RootObject();
    if (!owner || !ObjectSpace)
        return;
    // Groups shared by several values are collected once: two definitions under one common top
    // group give three entries, not four. A value without a definition or context adds nothing to
    // that list.
    osys::ObjectList defs, contexts;
    for (osys::Object* o : values) {
        auto* value = dynamic_cast<TPropValue*>(o);
        if (!value)
            continue;
        for (osys::Object* p : SelfAndParentsOf(value->GetPropDef()))
            if (!defs.contains(p))
                defs.add(p);
        for (osys::Object* p : SelfAndParentsOf(value->GetContext()))
            if (!contexts.contains(p))
                contexts.add(p);
    }
    // Kind 2 locks the collected objects for the owner; kind 8 prepares the selection and needs
    // the driver for its dependents. For other kinds the lists are not used.
    if (kind == 2) {
        ObjectSpace->LockObjectList(owner, defs);
        ObjectSpace->LockObjectList(owner, contexts);
    } else if (kind == 8 && driver_) {
        ObjectSpace->PrepareSelection(driver_->Dependents(), owner, defs);
        ObjectSpace->PrepareSelection(driver_->Dependents(), owner, contexts);
    }
}
