/*
 * Holds two modal pickers. The first ticks the items of an enumeration definition:
 * ShowEnumSetEditor fills the form's fields, showEvent lists the items, and OK gathers the ticked
 * rows into a candidate set, turns it down when another set of the value has the same text, and
 * otherwise keeps it or moves its items into the edited set. The second shows external property
 * definitions in a grid fed by an OCL list handle, and SelectExternalPropDef reads the focused
 * object after the dialog has closed with a choice.
 */
#include "Client/search/windows/EnumSetEditor.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Refresh stores the item's pointer in the first cell of its row; a row without that cell gives
// null.
TPropDefEnumItem* RowItem(const QTableWidget* table, int row) {
    const QTableWidgetItem* cell = table->item(row, 0);
    return cell ? static_cast<TPropDefEnumItem*>(cell->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Empties the set's item list (the links between the set and its items).
void EmptyItems(TPropSubValue* sub) {
    // The links are copied into a vector first, because deleting a link changes the list it is
    // taken from.
    const std::vector<osys::Object*> links = sub->GetPropSubValueItem().items().items();
    for (osys::Object* link : links)
        link->deleteObject();
}

} // namespace

// ---- TfrmEnumSetEditor ----

TfrmEnumSetEditor::TfrmEnumSetEditor(QWidget* parent)
    : TManagedForm(parent), tvEnums(new QTableWidget(this)), ActionCheckAll(new QAction(this)),
      ActionUncheckAll(new QAction(this)), ActionInvert(new QAction(this)) {
    setObjectName(QStringLiteral("frmEnumSetEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор значения")));
    SetHelpContext(843);
    tvEnums->setObjectName(QStringLiteral("tvEnums"));
    tvEnums->setColumnCount(3);
    tvEnums->setHorizontalHeaderLabels({QString(), LocalizeString(QStringLiteral("Значение")),
                                        LocalizeString(QStringLiteral("Описание значения"))});
    tvEnums->horizontalHeader()->setStretchLastSection(true);
    tvEnums->verticalHeader()->hide();
    tvEnums->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvEnums->setSelectionMode(QAbstractItemView::SingleSelection);
    tvEnums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ActionCheckAll->setObjectName(QStringLiteral("ActionCheckAll"));
    ActionCheckAll->setText(LocalizeString(QStringLiteral("Выделить все")));
    ActionCheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionUncheckAll->setObjectName(QStringLiteral("ActionUncheckAll"));
    ActionUncheckAll->setText(LocalizeString(QStringLiteral("Снять выделение со всех")));
    ActionUncheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionInvert->setObjectName(QStringLiteral("ActionInvert"));
    ActionInvert->setText(LocalizeString(QStringLiteral("Изменить выделение")));
    // The actions belong to the dialog, so their shortcuts work wherever the focus is in it, and
    // further down to the table as well, whose context menu is made of its own actions.
    for (QAction* a : {ActionCheckAll, ActionUncheckAll, ActionInvert}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    tvEnums->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvEnums->addActions({ActionCheckAll, ActionUncheckAll, ActionInvert});
    btnOK = DialogButton(this, "btnOK", "O&K");
    btnOK->setDefault(true);
    btnCancel = DialogButton(this, "btnCancel", "О&тмена");
    btnHelp = DialogButton(this, "btnHelp", "С&правка");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvEnums, 1);
    layout->addLayout(ButtonRow({btnOK, btnCancel, btnHelp}));
    resize(420, 360);

    ConnectGuarded(ActionCheckAll, &QAction::triggered, this, [this] { CheckAll(true); });
    ConnectGuarded(ActionUncheckAll, &QAction::triggered, this, [this] { CheckAll(false); });
    ConnectGuarded(ActionInvert, &QAction::triggered, this, [this] { InvertFocused(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmEnumSetEditor::OK);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tvEnums, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        // Refresh writes the same cells while filling_ is set, and those writes must not go back
        // to the items. The texts in the other columns carry no state.
        if (filling_ || cell->column() != 0)
            return;
        // A check mark is written to the item at once.
        if (TPropDefEnumItem* item = RowItem(tvEnums, cell->row()))
            item->SetChecked(cell->checkState() == Qt::Checked);
        UpdateCommands();
    });
    connect(tvEnums, &QTableWidget::currentCellChanged, this, [this] { UpdateCommands(); });
}

void TfrmEnumSetEditor::Refresh() {
    filling_ = true;
    tvEnums->setRowCount(0);
    if (PropDef) {
        std::vector<TPropDefEnumItem*> items;
        // The items are sorted in a vector of their own, so the definition keeps its order.
        for (TPropDefEnumItem* item : PropDef->GetItems())
            items.push_back(item);
        // This is a plain text comparison, so "10" comes before "2". Being stable, the sort leaves
        // items with equal texts in the definition's order.
        std::stable_sort(items.begin(), items.end(), [](TPropDefEnumItem* a, TPropDefEnumItem* b) {
            return a->GetItemValue() < b->GetItemValue();
        });
        tvEnums->setRowCount(int(items.size()));
        for (int row = 0; row < int(items.size()); ++row) {
            auto* check = new QTableWidgetItem;
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            check->setCheckState(items[size_t(row)]->GetChecked() ? Qt::Checked : Qt::Unchecked);
            check->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(items[size_t(row)])));
            tvEnums->setItem(row, 0, check);
            // The second column shows the item's code and the third its value text, which is the
            // one the rows are sorted by.
            tvEnums->setItem(row, 1, new QTableWidgetItem(items[size_t(row)]->GetCode()));
            tvEnums->setItem(row, 2, new QTableWidgetItem(items[size_t(row)]->GetItemValue()));
        }
    }
    filling_ = false;
}

// Counts the check marks in the table. It relies on each row having a cell in the first column,
// which Refresh provides.
int TfrmEnumSetEditor::CheckedCount() const {
    int count = 0;
    for (int row = 0; row < tvEnums->rowCount(); ++row)
        if (tvEnums->item(row, 0)->checkState() == Qt::Checked)
            ++count;
    return count;
}

void TfrmEnumSetEditor::UpdateCommands() {
    ActionInvert->setEnabled(tvEnums->currentRow() >= 0);
    btnOK->setEnabled(CheckedCount() > 0);
}

void TfrmEnumSetEditor::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    // Centres the dialog on the free area of the primary screen. With an area of 1920 by 1040 at
    // the origin, whose centre is (959, 519), and a dialog of 420 by 360, whose centre is (209,
    // 179), the corner goes to (750, 340).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Refresh();
    // A current row from the start lets ActionInvert be used without a click first.
    if (tvEnums->rowCount() > 0)
        tvEnums->setCurrentCell(0, 0);
    UpdateCommands();
}

void TfrmEnumSetEditor::CheckAll(bool checked) {
    // Each mark that changes raises itemChanged, and the handler there writes it to its item and
    // updates the commands.
    for (int row = 0; row < tvEnums->rowCount(); ++row)
        tvEnums->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmEnumSetEditor::InvertFocused() {
    const int row = tvEnums->currentRow();
    if (row < 0)
        return;
    QTableWidgetItem* cell = tvEnums->item(row, 0);
    cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

bool TfrmEnumSetEditor::IsDuplicate(TPropSubValue* candidate) {
    const QString text = candidate->GetFormat();
    for (TPropSubValue* sub : PropValue->GetPropSubValue()) {
        // The candidate is skipped because a new set already belongs to the value and may be met
        // in its own list. The edited set is skipped because keeping its text makes no duplicate.
        if (sub == candidate || sub == SubValue)
            continue;
        if (sub->GetFormat().compare(text, Qt::CaseInsensitive) == 0) {
            ShowWarning(LocalizeString(QStringLiteral("Набор значений \"%s\" уже существует"))
                            .replace(QStringLiteral("%s"), text));
            // OK stays off until the next change of a mark or of the current row runs
            // UpdateCommands.
            btnOK->setEnabled(false);
            return true;
        }
    }
    return false;
}

void TfrmEnumSetEditor::OK() {
    if (!PropDef || !PropValue || !btnOK->isEnabled() || CheckedCount() == 0)
        return;
    osys::ObjectSpace& space = PropDef->space();
    const QString cls = QString::fromLatin1(TPropSubValue::ClassName);
    // Only a new set asked for as persistent is created as a stored object. The candidate of an
    // edit serves for comparing its text and is deleted again, so it is made in memory.
    const bool persistent = IsNewSet && Persistent;
    auto* candidate = static_cast<TPropSubValue*>(
        persistent ? space.create(cls) : osys::StoreAccess::createTransient(space, cls));
    if (IsNewSet)
        candidate->SetOwnerPropValue(PropValue);
    // The items are gathered in row order, that is by value text, whatever order the user ticked
    // them in.
    std::vector<TPropDefEnumItem*> checked;
    for (int row = 0; row < tvEnums->rowCount(); ++row)
        if (tvEnums->item(row, 0)->checkState() == Qt::Checked)
            if (TPropDefEnumItem* item = RowItem(tvEnums, row))
                checked.push_back(item);
    for (TPropDefEnumItem* item : checked)
        candidate->GetItem().Add(item);
    // A rejected candidate is deleted and the dialog stays open with its marks, so the user can
    // choose another combination.
    if (IsDuplicate(candidate)) {
        candidate->deleteObject();
        return;
    }
    // An edit keeps the SubValue object itself and replaces its links: the old ones go first, then
    // the ticked items are added. What refers to the set thus goes on referring to the same
    // object.
    if (!IsNewSet) {
        candidate->deleteObject();
        EmptyItems(SubValue);
        for (TPropDefEnumItem* item : checked)
            SubValue->GetItem().Add(item);
    }
    accept();
}

void ShowEnumSetEditor(TPropValue* value, TPropDef* propDef, TPropSubValue* subValue, bool persistent) {
    if (!value || !propDef || propDef->GetItems().Count() == 0)
        return;
    TfrmEnumSetEditor form;
    form.PropDef = propDef;
    form.PropValue = value;
    form.SubValue = subValue;
    // A missing subValue is what marks a new set; OK decides by this flag whether to attach the
    // candidate or to rewrite SubValue.
    form.IsNewSet = subValue == nullptr;
    form.Persistent = persistent;
    form.ShowModal();
}

// ---- TfrmSelectExternalPropDef ----

TfrmSelectExternalPropDef::TfrmSelectExternalPropDef(TObjectSpace* space, QWidget* parent)
    : TManagedForm(parent), tv(new TcxBoldGridTableView(this)), ActionSelect(new QAction(this)),
      ActionExit(new QAction(this)) {
    setObjectName(QStringLiteral("frmSelectExternalPropDef"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор типа свойства")));
    SetHelpContext(308);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->AddColumn(QStringLiteral("name"), LocalizeString(QStringLiteral("Наименование")));
    tv->AddColumn(QStringLiteral("mUnitDesignation"), LocalizeString(QStringLiteral("Ед.изм.")));
    tv->AddColumn(QStringLiteral("propTypeStr"), LocalizeString(QStringLiteral("Тип")));
    tv->AddColumn(QStringLiteral("category.name"), LocalizeString(QStringLiteral("Категория")));
    // A type's name ("Перечислимый") is wider than its caption: the columns take their texts' width.
    KeepColumnsFitToTexts(tv);
    // Without an evaluator the grid gets no handle. The list handle works over the system handle,
    // and as a member declared after it, it is destroyed before it.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        list_ = std::make_unique<osys::ListHandle>(
            system_.get(),
            QStringLiteral("ExternalPropDefCategory.allInstances.externalPropDef->orderby(name)"));
        tv->SetBoldHandle(list_.get());
    }
    ActionSelect->setObjectName(QStringLiteral("ActionSelect"));
    ActionSelect->setText(LocalizeString(QStringLiteral("Вы&брать")));
    ActionSelect->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    ActionExit->setObjectName(QStringLiteral("ActionExit"));
    ActionExit->setText(LocalizeString(QStringLiteral("В&ыход")));
    addAction(ActionSelect);
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnSelect->setDefault(true);
    btnExit = DialogButton(this, "btnExit", "В&ыход");
    btnHelp = DialogButton(this, "btnHelp", "С&правка");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tv, 1);
    layout->addLayout(ButtonRow({btnSelect, btnExit, btnHelp}));
    resize(560, 380);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (!ActionSelect->isEnabled())
            return;
        Chosen = true;
        accept();
    });
    // The button, the double click and the shortcuts end in one handler of ActionSelect, whose
    // enabled check covers each of these ways.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(btnExit, &QPushButton::clicked, ActionExit, &QAction::trigger);
    connect(tv, &QAbstractItemView::doubleClicked, ActionSelect, &QAction::trigger);
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] { UpdateCommands(); });
}

TfrmSelectExternalPropDef::~TfrmSelectExternalPropDef() {
    // The grid is a child widget and outlives the handle members, so it must let go of list_
    // before that is destroyed.
    tv->SetBoldHandle(nullptr);
}

void TfrmSelectExternalPropDef::UpdateCommands() {
    const bool focused = tv->GetFocusedRecord().isValid() && tv->GetFocusedObject();
    ActionSelect->setEnabled(focused);
    btnSelect->setEnabled(focused);
}

void TfrmSelectExternalPropDef::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    // The rows are read anew before the current definition is looked for among them.
    tv->RefreshData();
    if (Current)
        tv->LocateObject(Current);
    UpdateCommands();
}

TExternalPropDef* SelectExternalPropDef(TExternalPropDef* current, TObjectSpace* space) {
    TfrmSelectExternalPropDef form(space);
    form.Current = current;
    form.ShowModal();
    // The grid still lives after ShowModal, so its focused row can be read. Chosen is what tells a
    // selection from leaving, since the grid has a focused row in both cases.
    return form.Chosen ? dynamic_cast<TExternalPropDef*>(form.tv->GetFocusedObject()) : nullptr;
}
