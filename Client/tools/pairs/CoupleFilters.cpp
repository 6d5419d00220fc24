/*
 * Modal dialog that lists the pair filters and lets the user add or delete them, each tied to one
 * property group. The constructor builds the controls and, if the space has an evaluator, binds
 * the grid to an evaluated list through two handles. Add and Delete make their change in an undo
 * block and finish in Refresh, which rereads the grid, places the focus and sets the actions. The
 * grid must go before the handles it reads, which the destructor sees to.
 */
#include "Client/tools/pairs/CoupleFilters.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kHelpContext = 904;
constexpr int kPickerHelpContext = 708;
// The pair tool's main window fills its filter box with the same expression, so both show the
// filters in one order; a new ordering has to be made in both places to keep that.
const char* const kFilters = "CoupleFilter.allInstances->orderby(name)";
// Limits the picker's roots to groups without a parent, and of these to the ones whose domain is
// common.
const char* const kRootGroups = "PropDefGroup.allInstances->select((partOf=nil)and(propDefDomain.isCommon))";
// The localizer's section of the dialog's messages.
const char* const kSection = "CoupleFilter";
} // namespace

TfrmCoupleFilters::TfrmCoupleFilters(QWidget* parent, TObjectSpace* space, bool editable)
    : TObjectSpaceForm(parent), editable_(editable) {
    setObjectName(QStringLiteral("frmCoupleFilters"));
    setWindowTitle(QStringLiteral("Добавление/Удаление групп свойств"));
    SetHelpContext(kHelpContext);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbFilters"));
    layout->addWidget(bar);
    Grid = new TcxBoldGridTableView(this);
    Grid->setObjectName(QStringLiteral("grdFilters"));
    Grid->AddColumn(QStringLiteral("name"), QStringLiteral("Группа свойств"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    ActionAdd = MakeToolAction(this, "ActionAdd", "Добавить...", QKeySequence(Qt::Key_Insert));
    ActionDelete = MakeToolAction(this, "ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete));
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::Key_Escape));
    for (QAction* a : {ActionAdd, ActionDelete, ActionExit})
        bar->addAction(a);
    ConnectGuarded(ActionAdd, &QAction::triggered, this, [this] { Add(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    SetObjectSpace(space);
    // Without an evaluator no handle is made: the grid stays unbound, Refresh skips it and only
    // the actions are set.
    if (space && space->Evaluator()) {
        // The list handle is built on the system handle, so this one comes first. The members are
        // declared in the same order, which destroys the list before the system handle.
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        filters_ = std::make_unique<osys::ListHandle>(system_.get(), QString::fromLatin1(kFilters));
        Grid->SetBoldHandle(filters_.get());
        Grid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
    }
    Refresh(nullptr);
}

TfrmCoupleFilters::~TfrmCoupleFilters() {
    // As a child widget the grid would be destroyed by the base class, after the handle members
    // are gone. Deleting it here keeps it from outliving the list it is bound to.
    delete Grid;
    Grid = nullptr;
}

// Gives null for no grid, no focus or a deleted filter. A failure while reading the focus is told
// later instead of thrown, because UpdateActions calls this from the grid's focus callback.
TCoupleFilter* TfrmCoupleFilters::FocusedFilter() const {
    try {
        auto* filter = Grid ? dynamic_cast<TCoupleFilter*>(Grid->GetFocusedObject()) : nullptr;
        return filter && !filter->isDeleted() ? filter : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

void TfrmCoupleFilters::UpdateActions() {
    ActionAdd->setEnabled(editable_ && static_cast<bool>(ClientServices().SelectGroupOfClass));
    ActionDelete->setEnabled(editable_ && FocusedFilter());
}

// Rereads the list, then focuses the given object, or the first row when there is none. The
// actions are set last because Delete depends on the new focus.
void TfrmCoupleFilters::Refresh(osys::Object* focus) {
    if (Grid->GetBoldHandle()) {
        Grid->RefreshData();
        if (focus)
            Grid->LocateObject(focus);
        else if (Grid->GetRecordCount() > 0)
            Grid->FocusRecord(0);
    }
    UpdateActions();
}

void TfrmCoupleFilters::Add() {
    const auto& picker = ClientServices().SelectGroupOfClass;
    // The enabled state carries the edit right, so this test also keeps a read-only dialog from
    // adding.
    if (!ActionAdd->isEnabled() || !picker || !ObjectSpace)
        return;
    TCoupleFilter* focused = FocusedFilter();
    osys::ObjectSpace* system = ObjectSpace->GetSystem();
    const osys::ClassInfo* groupClass =
        system->model().findClass(QString::fromUtf8(TPropDefGroup::ClassName));
    osys::Object* chosen = picker(ObjectSpace, focused ? focused->GetPropDefGroup() : nullptr, groupClass,
                                  nullptr, kPickerHelpContext, ObjectSpace->GetPropDefDomain(0),
                                  QString::fromLatin1(kRootGroups), QStringLiteral("Выбор группы"));
    // A null choice and an object of another class both give null here, and nothing is changed.
    auto* group = dynamic_cast<TPropDefGroup*>(chosen);
    if (!group || group->isDeleted())
        return;
    // A group that already has a filter is ignored.
    for (int i = 0; i < Grid->GetRecordCount(); ++i)
        if (auto* filter = dynamic_cast<TCoupleFilter*>(Grid->GetObject(i));
            filter && filter->GetPropDefGroup() == group) {
            Refresh(filter);
            return;
        }
    // A new filter is one edit, saved now; refused, nothing is added.
    TCoupleFilter* filter = nullptr;
    // The pointer is assigned inside the block, so it is still set when the change is refused and
    // taken back. It is cleared then, and Refresh falls back to the first row.
    if (!ChangeInUndoBlock(ObjectSpace->UndoManager(), QStringLiteral("«%1»").arg(group->GetName()), [&] {
            filter = static_cast<TCoupleFilter*>(system->create(QString::fromUtf8(TCoupleFilter::ClassName)));
            filter->SetPropDefGroup(group);
        }))
        filter = nullptr;
    Refresh(filter);
}

void TfrmCoupleFilters::Delete() {
    TCoupleFilter* filter = FocusedFilter();
    if (!ActionDelete->isEnabled() || !filter)
        return;
    // The name replaces %s only after the translation, so the localizer looks up one constant text
    // whatever the filter is called.
    const QString question = Localizer().Translate(
        QStringLiteral("При удалении группы будут удалены значения свойств.\nУдалить группу "
                       "\"%s\"?"),
        QString::fromLatin1(kSection));
    if (!ConfirmDlg(QString(question).replace(QLatin1String("%s"), filter->GetName())))
        return;
    // The filter and the values of its group go as one edit, saved now.
    ChangeInUndoBlock(ObjectSpace ? ObjectSpace->UndoManager() : nullptr,
                      QStringLiteral("«%1»").arg(filter->GetName()), [filter] { filter->deleteObject(); });
    // No focus is asked for, since the deleted filter has no row left: the first row takes it, if
    // there is one.
    Refresh(nullptr);
}

void ShowCoupleFilters(TObjectSpace* space, bool editable, QWidget* owner) {
    if (!space)
        return;
    TfrmCoupleFilters dialog(owner, space, editable);
    dialog.exec();
}
