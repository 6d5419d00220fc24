/*
 * Runs the dialog that lists the coating filters and lets the user add or remove them. The grid
 * reads a ListHandle built on a SystemHandle, both made anew by SetObjectSpace, and the actions
 * follow the focused filter through UpdateActions. Add asks the property catalogue for a property
 * and passes it to AddProperty; Delete removes the focused filter after a confirmation. Both
 * changes run inside ChangeInUndoBlock and end by refreshing the grid and then the actions. The
 * grid must let go of its handle before the handles are destroyed, in SetObjectSpace as well as in
 * the destructor.
 */
#include "Client/tools/coatings/CoatingFilters.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpContext = 821;
const QString kTool = QStringLiteral("coatings");
} // namespace

TfrmCoatingFilters::TfrmCoatingFilters(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCoatingFilters"));
    setWindowTitle(QStringLiteral("Добавление/Удаление свойств"));
    resize(420, 360);
    SetHelpContext(kHelpContext);
    auto* layout = new QHBoxLayout(this);
    Grid = new TcxBoldGridTableView(this);
    Grid->setObjectName(QStringLiteral("grdFilters"));
    // The columns come from the same tool declaration whose expression later fills the list in
    // SetObjectSpace, so both are changed together.
    const TListDeclaration& list = ToolDeclarations(kTool).List(QStringLiteral("CoatingFilters"));
    for (const TListColumnDeclaration& column : list.columns)
        Grid->AddColumn(column.expression, column.caption);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    auto* buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    ActionAdd = MakeToolAction(this, "ActionAdd", "Добавить...", QKeySequence(Qt::Key_Insert));
    ActionDelete = MakeToolAction(this, "ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete));
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::Key_Escape));
    const struct {
        QPushButton** button;
        QAction* action;
        const char* name;
    } rows[] = {{&btnAdd, ActionAdd, "btnAdd"},
                {&btnDelete, ActionDelete, "btnDelete"},
                {&btnExit, ActionExit, "btnExit"}};
    for (const auto& row : rows) {
        *row.button = new QPushButton(row.action->text(), this);
        (*row.button)->setObjectName(QString::fromLatin1(row.name));
        (*row.button)->setAutoDefault(false);
        // The button only triggers its action, so a click and the shortcut share one command and
        // one enabled state.
        ConnectGuarded(*row.button, &QPushButton::clicked, row.action, &QAction::trigger);
        // The lambda copies the row because the table is local to the constructor; the copied
        // pointer refers to the dialog's own button member, which outlives the constructor. With
        // the button as context, the connection ends when the button is destroyed.
        connect(row.action, &QAction::changed, *row.button,
                [row] { (*row.button)->setEnabled(row.action->isEnabled()); });
        buttons->addWidget(*row.button);
    }
    buttons->addStretch(1);
    // A button's click and the key run the command inside Qt's handling of the event: an error of the
    // command is told once the event is over.
    ConnectGuarded(ActionAdd, &QAction::triggered, this, [this] { Add(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    UpdateActions();
}

// C++ destroys the unique_ptr members before the QWidget base deletes its children, so without the
// explicit delete the grid would still exist after its list handle was gone.
TfrmCoatingFilters::~TfrmCoatingFilters() {
    // The view goes before the handle it reads.
    delete Grid;
    Grid = nullptr;
}

void TfrmCoatingFilters::SetObjectSpace(TObjectSpace* space) {
    // The grid is detached first, then the list handle goes, and the system handle it was built on
    // goes last. This also covers a second call with another space.
    Grid->SetBoldHandle(nullptr);
    filters_.reset();
    system_.reset();
    TObjectSpaceForm::SetObjectSpace(space);
    // Without a space or an evaluator no handles are made and the grid stays detached;
    // UpdateActions at the end then finds no filter to remove.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        filters_ = std::make_unique<osys::ListHandle>(
            system_.get(), ToolDeclarations(kTool).List(QStringLiteral("CoatingFilters")).expression);
        Grid->SetBoldHandle(filters_.get());
        Grid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
        Grid->RefreshData();
        if (Grid->GetRecordCount() > 0)
            Grid->FocusRecord(0);
    }
    UpdateActions();
}

// An error while reading is reported later and counts as no focus, so the callers need no error
// handling of their own. A missing grid, an object of another type and a deleted filter also give
// null.
TCoatingFilter* TfrmCoatingFilters::FocusedFilter() const {
    try {
        auto* filter = Grid ? dynamic_cast<TCoatingFilter*>(Grid->GetFocusedObject()) : nullptr;
        return filter && !filter->isDeleted() ? filter : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

std::vector<TCoatingFilter*> TfrmCoatingFilters::ListedFilters() const {
    std::vector<TCoatingFilter*> out;
    for (int i = 0; i < Grid->GetRecordCount(); ++i)
        if (auto* filter = dynamic_cast<TCoatingFilter*>(Grid->GetObject(i)))
            out.push_back(filter);
    return out;
}

void TfrmCoatingFilters::UpdateActions() {
    TCoatingFilter* filter = FocusedFilter();
    // Deletion stays disabled unless the property was read and its ID is not a reserved one. A
    // filter without a property, or an error during the read, leaves this at false.
    bool removable = false;
    try {
        TPropDef* propDef = filter ? filter->GetPropDef() : nullptr;
        removable = propDef && !IsReservedPropDefID(propDef->GetObjectID());
    } catch (...) {
        TellLater(std::current_exception());
    }
    ActionAdd->setEnabled(true);
    ActionDelete->setEnabled(removable);
}

void TfrmCoatingFilters::Add() {
    TObjectSpace* space = ObjectSpace;
    const auto& picker = ClientServices().SelectPropDef;
    if (!space || !picker)
        return;
    TClientServices::TPropDefManagerArgs args;
    args.owner = this;
    args.selectMode = true;
    args.domains = kCoatingPropDefDomains;
    args.condition = QStringLiteral("propType=1");
    args.icon = windowIcon();
    TCoatingFilter* focused = FocusedFilter();
    // The catalogue opens at the focused filter's property; if there is none, at the property that
    // EnsureCoatingPropDefs returns.
    args.locate = focused ? static_cast<osys::Object*>(focused->GetPropDef()) : nullptr;
    if (!args.locate)
        args.locate = EnsureCoatingPropDefs(space);
    // The catalogue's answer is passed on unchecked, because AddProperty itself turns away null
    // and deleted properties.
    AddProperty(picker(space, args));
}

void TfrmCoatingFilters::AddProperty(TPropDef* propDef) {
    TObjectSpace* space = ObjectSpace;
    if (!space || !propDef || propDef->isDeleted())
        return;
    if (propDef->GetLockedDelete()) {
        space->Notify(1);
        return;
    }
    // The property's own filter, found by the object itself.
    TCoatingFilter* filter = nullptr;
    const osys::ClassInfo* cls =
        space->GetSystem()->model().findClass(QString::fromUtf8(TCoatingFilter::ClassName));
    // The scan covers the whole extent and not the grid's list. It does not stop at a match, so of
    // several filters for one property the last one is taken.
    for (osys::Object* o : space->GetSystem()->extent(cls))
        if (auto* f = dynamic_cast<TCoatingFilter*>(o); f && !f->isDeleted() && f->GetPropDef() == propDef)
            filter = f;
    // A new filter is one edit, saved now; refused, nothing is added.
    if (!filter &&
        !ChangeInUndoBlock(space->UndoManager(), QStringLiteral("«%1»").arg(propDef->GetName()), [&] {
            // The pointer is set inside the edit, so after a refused edit it could refer to an
            // object that was not kept; the branch below resets it to null. When a filter was
            // already found, the edit is skipped altogether and that filter is just focused.
            filter = static_cast<TCoatingFilter*>(
                space->GetSystem()->create(QString::fromUtf8(TCoatingFilter::ClassName)));
            filter->SetPropDef(propDef);
        }))
        filter = nullptr;
    // The grid has to read the list again before it can locate a filter made a moment ago.
    Grid->RefreshData();
    Grid->LocateObject(filter);
    UpdateActions();
}

void TfrmCoatingFilters::Delete() {
    TCoatingFilter* filter = FocusedFilter();
    if (!filter || !ActionDelete->isEnabled())
        return;
    // The property is fetched while the filter still exists; its name serves both the question and
    // the title of the undo step.
    TPropDef* propDef = filter->GetPropDef();
    if (!ConfirmDlg(
            QStringLiteral("Удалить \"%1\" из списка?").arg(propDef ? propDef->GetName() : QString())))
        return;
    ChangeInUndoBlock(ObjectSpace ? ObjectSpace->UndoManager() : nullptr,
                      QStringLiteral("«%1»").arg(propDef ? propDef->GetName() : QString()),
                      [filter] { filter->deleteObject(); });
    Grid->RefreshData();
    // If nothing is focused after the refresh, the first remaining record takes the focus, so the
    // actions have a filter to work on.
    if (!FocusedFilter() && Grid->GetRecordCount() > 0)
        Grid->FocusRecord(0);
    UpdateActions();
}

void ShowCoatingFilters(TObjectSpace* space, QWidget* owner) {
    if (!space)
        return;
    // The dialog lives on the stack, so its grid and handles last just for this one modal run.
    TfrmCoatingFilters dialog(owner);
    dialog.SetObjectSpace(space);
    dialog.ShowModal();
}
