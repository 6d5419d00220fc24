// The category filter window and its entry point.
#include "Client/tools/categories/CategoryFilter.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolWindow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Lets the user tick categories and reports whether the set of checked ones changed. Each category
// carries two flags: Checked is the applied filter, TmpChecked the working copy that the ticks in
// the window show and edit. Execute copies Checked into TmpChecked, runs the window, and on cancel
// copies it again to drop the edits; Ok copies the other way. ShowCategoryFilter reuses one
// window, so SetObjectSpace has to rebind it and refill the tree before each Execute.
constexpr int kHelpContext = 44;
constexpr int kExpandedLevels = 10;

// The static local is created on the first call, and both entry points at the end reach the same
// holder through it.
TSingleInstance<TfrmAdminUserRights>& FilterWindow() {
    static TSingleInstance<TfrmAdminUserRights> holder;
    return holder;
}

} // namespace

// Hashes the IDs of the checked categories in the order AllCategories gives them, so two results
// are comparable only while that order holds. TmpChecked plays no part: edits show up here only
// after Ok. Without a system space the result is 0.
quint64 CheckedCategoriesFingerprint(TObjectSpace* space) {
    osys::ObjectSpace* system = space ? space->GetSystem() : nullptr;
    if (!system)
        return 0;
    TDataStream stream;
    for (TAdmCategory* category : AllCategories(*system))
        if (category->GetChecked())
            stream.WriteString(category->GetObjectID());
    return stream.GetHash();
}

TfrmAdminUserRights::TfrmAdminUserRights(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmAdminUserRights"));
    setWindowTitle(QStringLiteral("Фильтр по категориям"));
    SetHelpContext(kHelpContext);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    ActionSelectAll = new QAction(QStringLiteral("Выделить все"), this);
    ActionSelectAll->setObjectName(QStringLiteral("ActionSelectAll"));
    ActionUnselectAll = new QAction(QStringLiteral("Отменить выделение"), this);
    ActionUnselectAll->setObjectName(QStringLiteral("ActionUnselectAll"));
    ActionChangeSelection = new QAction(QStringLiteral("Изменить выделение"), this);
    ActionChangeSelection->setObjectName(QStringLiteral("ActionChangeSelection"));
    for (QAction* action : {ActionSelectAll, ActionUnselectAll, ActionChangeSelection}) {
        bar->addAction(action);
        addAction(action);
    }
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("tvCategories"));
    Tree->setHeaderHidden(true);
    // With this policy Qt builds the context menu from the tree's own actions, which is why they
    // are added to the tree as well as to the toolbar.
    Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    Tree->addActions({ActionSelectAll, ActionUnselectAll, ActionChangeSelection});
    layout->addWidget(Tree, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);

    ConnectGuarded(ActionSelectAll, &QAction::triggered, this, [this] { SetAllEnabledTicks(true); });
    ConnectGuarded(ActionUnselectAll, &QAction::triggered, this, [this] { SetAllEnabledTicks(false); });
    ConnectGuarded(ActionChangeSelection, &QAction::triggered, this, [this] { Toggle(); });
    // Double-clicking a group must not toggle anything; UpdateActions has disabled the action for
    // such a row.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionChangeSelection->isEnabled())
            Toggle();
    });
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        RefreshImages();
    });
    connect(Tree, &QTreeWidget::itemExpanded, this, [this] { RefreshImages(); });
    connect(Tree, &QTreeWidget::itemCollapsed, this, [this] { RefreshImages(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmAdminUserRights::Ok);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 480);
}

void TfrmAdminUserRights::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    {
        // The rows of the last visit hold the categories of the catalogue read then, which "Обновить"
        // may have freed since: the clear must not let the current row's change read them.
        const QSignalBlocker quiet(Tree);
        Tree->clear();
    }
    if (osys::ObjectSpace* system = space ? space->GetSystem() : nullptr) {
        FillCategoryTree(Tree, *system, true);
        // expandToDepth counts from zero, so ten levels mean a depth of 9.
        Tree->expandToDepth(kExpandedLevels - 1);
    }
    // The clear above ran with signals blocked, so the handler for a changed current row did not
    // run for it; icons and action state are brought up to date by hand.
    RefreshImages();
    UpdateActions();
}

// Gives null on a group row, since the cast accepts categories only. UpdateActions and Toggle both
// rely on that.
TAdmCategory* TfrmAdminUserRights::SelectedCategory() const {
    return dynamic_cast<TAdmCategory*>(CategoryTreeElement(Tree->currentItem()));
}

void TfrmAdminUserRights::UpdateActions() {
    ActionChangeSelection->setEnabled(SelectedCategory() != nullptr);
}

// Touches only the categories enabled in the current configuration; the others keep the working
// tick they had. Nothing reaches the applied filter until Ok.
void TfrmAdminUserRights::SetAllEnabledTicks(bool ticked) {
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    if (!config)
        return;
    for (TAdmCategory* category : config->GetCategoriesEnabled())
        category->SetTmpChecked(ticked);
    RefreshImages();
}

void TfrmAdminUserRights::Toggle() {
    if (TAdmCategory* category = SelectedCategory()) {
        category->SetTmpChecked(!category->GetTmpChecked());
        RefreshImages();
    }
}

// Commits every category, not just those the user touched. Untouched ones get their own value
// back, because Execute seeded TmpChecked from Checked.
void TfrmAdminUserRights::Ok() {
    if (osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr)
        for (TAdmCategory* category : AllCategories(*system))
            category->SetChecked(category->GetTmpChecked());
    // Tells Execute, which resumes once the dialog closes, to leave the working ticks alone.
    confirmed_ = true;
    accept();
}

// Categories give 7 when ticked and -1 when not. Groups give 1 or 2 when expanded and 3 or 4 when
// collapsed, the higher number marking the current row: a collapsed current group gives 4.
int TfrmAdminUserRights::ImageIndexOf(QTreeWidgetItem* item) const {
    TAdmElement* element = CategoryTreeElement(item);
    if (auto* category = dynamic_cast<TAdmCategory*>(element))
        return category->GetTmpChecked() ? 7 : -1;
    if (!element)
        return -1;
    const bool selected = item == Tree->currentItem();
    if (item->isExpanded())
        return selected ? 2 : 1;
    return selected ? 4 : 3;
}

// Resets the icon of each row, hidden ones included. The paired group indexes share one picture,
// so being current does not alter the look. For -1 the empty icon is still set, which wipes the
// mark of a category just unticked.
void TfrmAdminUserRights::RefreshImages() {
    const QStyle* style = QApplication::style();
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        QIcon icon;
        switch (ImageIndexOf(*it)) {
        case 1:
        case 2:
            icon = style->standardIcon(QStyle::SP_DirOpenIcon);
            break;
        case 3:
        case 4:
            icon = style->standardIcon(QStyle::SP_DirClosedIcon);
            break;
        case 7:
            icon = style->standardIcon(QStyle::SP_DialogApplyButton);
            break;
        default:
            break;
        }
        (*it)->setIcon(0, icon);
    }
}

bool TfrmAdminUserRights::Execute() {
    osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
    if (!system)
        return false;
    // Taken before the window opens, as Ok overwrites the Checked flags it is computed from.
    const quint64 before = CheckedCategoriesFingerprint(ObjectSpace);
    for (TAdmCategory* category : AllCategories(*system))
        category->SetTmpChecked(category->GetChecked());
    RefreshImages();
    // The window is reused, so a confirmation from the previous visit has to be cleared.
    confirmed_ = false;
    exec();
    if (!confirmed_)
        for (TAdmCategory* category : AllCategories(*system))
            category->SetTmpChecked(category->GetChecked());
    // Compares states rather than answering how the window was closed: unticking a category,
    // ticking it again and pressing OK yields equal hashes and false.
    return CheckedCategoriesFingerprint(ObjectSpace) != before;
}

bool ShowCategoryFilter(TObjectSpace* space, QWidget* owner) {
    if (!space)
        return false;
    TfrmAdminUserRights* window = FilterWindow().Get([owner] { return new TfrmAdminUserRights(owner); });
    window->SetObjectSpace(space);
    return window->Execute();
}

TfrmAdminUserRights* ExistingCategoryFilterWindow() {
    return FilterWindow().Existing();
}
