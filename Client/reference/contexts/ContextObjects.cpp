/*
 * Sorts the property values attached to one context by what owns them (single object, gluing or
 * other couple) and shows them in grids, either as a question before the context is deleted or as
 * a working window. ContextValues does the sorting into three lists, and both windows feed those
 * lists to the same MakeGrid and FillGrid helpers, so a row carries its value and owner objects as
 * pointers in item data. The working window reads the focused row back from the active grid to
 * decide which actions are enabled. After an edit or a move it queries the context again and
 * rebuilds its rows, so no row outlives a change made through it.
 */
#include "Client/reference/contexts/ContextObjects.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/UndoBlock.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The colour values' format type.
constexpr int kColorFormat = 8;
// Both roles hold bare pointers stored as void*, so a reader must cast back to exactly the type
// that was stored: TPropValue* under kValueRole, which is set on column 0 only, and osys::Object*
// under kObjectRole, set on each object column. The rows own neither.
constexpr int kValueRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;

// A null pointer or an object that is not a TBusinessClassesRoot gives an empty name, so callers
// may pass missing couple members or materials straight in.
QString NameOf(osys::Object* o) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(o);
    return root ? root->GetDisplayValue() : QString();
}

// A value without a property definition sorts and shows as an empty name.
QString PropName(TPropValue* v) {
    return v->GetPropDef() ? v->GetPropDef()->GetName() : QString();
}

// Orders by owner name, then by property name, both ignoring letter case. Owners "Болт" and "болт"
// compare as 0, so their rows mix and the property name decides between them; rows equal in both
// keep the order they arrived in.
void SortByOwner(std::vector<TPropValue*>& list) {
    std::stable_sort(list.begin(), list.end(), [](TPropValue* a, TPropValue* b) {
        const int byOwner =
            NameOf(a->GetPropHavingObject()).compare(NameOf(b->GetPropHavingObject()), Qt::CaseInsensitive);
        return byOwner != 0 ? byOwner < 0 : PropName(a).compare(PropName(b), Qt::CaseInsensitive) < 0;
    });
}

void SortByProperty(std::vector<TPropValue*>& list) {
    std::stable_sort(list.begin(), list.end(), [](TPropValue* a, TPropValue* b) {
        return PropName(a).compare(PropName(b), Qt::CaseInsensitive) < 0;
    });
}

// Fixes how many leading object columns a grid has: two for Objects (picture and name), three for
// Gluings, two for Pairs. MakeGrid's captions and RowObjects must agree on these counts, because
// FillGrid places the property columns right after them.
enum class TGridKind { Objects, Gluings, Pairs };

// Builds an empty grid whose headers are the object columns of its kind followed by property,
// value and unit. The kind is kept on the widget as a property, so FillGrid needs only the grid to
// know its layout.
QTreeWidget* MakeGrid(QWidget* parent, const char* name, TGridKind kind) {
    auto* grid = new QTreeWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setRootIsDecorated(false);
    // Several rows can be selected at once, which is what lets MoveToContext reassign a whole
    // group of values.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList columns;
    switch (kind) {
    case TGridKind::Objects:
        columns = {QString(), QStringLiteral("Объект")};
        break;
    case TGridKind::Gluings:
        columns = {QStringLiteral("Первый материал"), QStringLiteral("Второй материал"),
                   QStringLiteral("Клей")};
        break;
    case TGridKind::Pairs:
        columns = {QStringLiteral("Первый материал"), QStringLiteral("Второй материал")};
        break;
    }
    columns << QStringLiteral("Свойство") << QStringLiteral("Значение") << QStringLiteral("Ед.изм.");
    for (QString& c : columns)
        if (!c.isEmpty())
            c = LocalizeString(c);
    grid->setHeaderLabels(columns);
    grid->setProperty("gridKind", int(kind));
    return grid;
}

// The objects a row's leading columns stand for.
std::vector<osys::Object*> RowObjects(TPropValue* value, TGridKind kind) {
    // The owner is cast to a couple up front; for an owner that is not one the member columns get
    // null and show as blank cells instead of failing.
    TPropHavingObject* owner = value->GetPropHavingObject();
    auto* couple = dynamic_cast<TAbsCouple*>(owner);
    switch (kind) {
    case TGridKind::Objects:
        // The owner appears twice because the picture column and the name column both stand for
        // it.
        return {owner, owner};
    case TGridKind::Gluings:
        return {couple ? couple->GetLeftMember() : nullptr, couple ? couple->GetRightMember() : nullptr,
                dynamic_cast<TGluing*>(owner) ? static_cast<TGluing*>(owner)->GetMaterial() : nullptr};
    case TGridKind::Pairs:
        return {couple ? couple->GetLeftMember() : nullptr, couple ? couple->GetRightMember() : nullptr};
    }
    return {};
}

// Replaces all rows of the grid, one per value in the order given, so callers sort beforehand. The
// column counter runs on from the object columns: in an Objects grid the property lands in column
// 2, the value in 3 and the unit in 4, while in a Gluings grid they land in 3, 4 and 5.
void FillGrid(QTreeWidget* grid, const std::vector<TPropValue*>& values) {
    grid->clear();
    const auto kind = TGridKind(grid->property("gridKind").toInt());
    for (TPropValue* value : values) {
        // Constructing the item with the grid as parent appends it as a top-level row and hands
        // its ownership to the grid.
        auto* item = new QTreeWidgetItem(grid);
        item->setData(0, kValueRole, QVariant::fromValue<void*>(value));
        const std::vector<osys::Object*> objects = RowObjects(value, kind);
        int column = 0;
        for (osys::Object* o : objects) {
            item->setData(column, kObjectRole, QVariant::fromValue<void*>(o));
            // The objects window's first column is the object's picture: no text.
            if (!(kind == TGridKind::Objects && column == 0))
                item->setText(column, NameOf(o));
            ++column;
        }
        item->setText(column++, PropName(value));
        if (value->GetFormatType() == kColorFormat) {
            // A colour is drawn as a swatch.
            QPixmap swatch(28, 12);
            // The cell has no text in this case, so the readable form of the colour goes into the
            // tooltip below.
            swatch.fill(ColorToQColor(TextToColor(value->GetTextValue())));
            item->setData(column, Qt::DecorationRole, swatch);
            item->setToolTip(column, PropValueDisplayText(value));
        } else {
            item->setText(column, PropValueDisplayText(value));
        }
        ++column;
        TMeasurementUnit* unit = value->GetUserUnit();
        item->setText(column, unit ? unit->GetDesignation() : QString());
    }
    grid->header()->resizeSections(QHeaderView::ResizeToContents);
}

// Accepts null, which is what a grid without a current row returns.
TPropValue* ItemValue(const QTreeWidgetItem* item) {
    return item ? static_cast<TPropValue*>(item->data(0, kValueRole).value<void*>()) : nullptr;
}

} // namespace

// Collects the live values of a context, split by kind of owner. A null or deleted context gives
// three empty lists; null and deleted values are skipped.
TContextValues ContextValues(TObjectSpace* space, TContext* context) {
    TContextValues result;
    if (!context || context->isDeleted())
        return result;
    std::vector<TPropValue*> all;
    for (TPropValue* v : context->GetContextPropValue())
        if (v && !v->isDeleted())
            all.push_back(v);
    // The property definition and owner links are requested for the whole list at once, ahead of
    // the loop and the later sorting that follow them value by value. Without a space or
    // persistence this step is skipped and the links are simply read as they are.
    if (space && space->SystemPersistence() && !all.empty()) {
        std::vector<osys::Object*> objects(all.begin(), all.end());
        for (int member : {TPropValue::M_propDef, TPropValue::M_propHavingObject})
            space->SystemPersistence()->fetchLink(objects, member);
    }
    for (TPropValue* v : all) {
        // The gluing test comes before the couple test, since an owner that passes both must land
        // in gluings, not in pairs. An owner that is neither, including a missing one, goes to
        // objects.
        TPropHavingObject* owner = v->GetPropHavingObject();
        if (dynamic_cast<TGluing*>(owner))
            result.gluings.push_back(v);
        else if (dynamic_cast<TAbsCouple*>(owner))
            result.pairs.push_back(v);
        else
            result.objects.push_back(v);
    }
    return result;
}

// ---- The deletion check ----

TfrmCanDeleteContext::TfrmCanDeleteContext(const TContextValues& values, QWidget* parent)
    : TManagedForm(parent) {
    // Shows the values as a question: OK accepts, Cancel rejects, and nothing is changed here. The
    // lists are copied before sorting, so the caller's values stay as they were.
    setObjectName(QStringLiteral("frmCanDeleteContext"));
    setWindowTitle(LocalizeString(QStringLiteral("Свойства данного контекста")));
    SetHelpContext(1);
    resize(600, 360);
    auto* layout = new QVBoxLayout(this);
    pcValues = new QTabWidget(this);
    pcValues->setObjectName(QStringLiteral("pcValues"));
    tvObjects = MakeGrid(pcValues, "tvObjects", TGridKind::Objects);
    tvPairs = MakeGrid(pcValues, "tvPairs", TGridKind::Pairs);
    // Here the objects column shows the name beside the picture, and pairs are any two-member owners.
    std::vector<TPropValue*> objects = values.objects, pairs = values.pairs;
    // Gluings join the pairs here and lose their material column, since the Pairs layout has only
    // the two members.
    pairs.insert(pairs.end(), values.gluings.begin(), values.gluings.end());
    SortByProperty(objects);
    SortByProperty(pairs);
    FillGrid(tvObjects, objects);
    FillGrid(tvPairs, pairs);
    pcValues->addTab(tvObjects, LocalizeString(QStringLiteral("Свойства объектов")));
    pcValues->addTab(tvPairs, LocalizeString(QStringLiteral("Свойства пар объектов")));
    // The tab bar is useful only when both grids have rows. With no objects, two pairs and one
    // gluing, tvPairs gets three rows, becomes the current page and the bar is hidden.
    pcValues->tabBar()->setVisible(!objects.empty() && !pairs.empty());
    pcValues->setCurrentWidget(objects.empty() ? tvPairs : tvObjects);
    layout->addWidget(pcValues, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only asks; the deletion itself is left to the caller. A null or deleted context answers false
// without a question. A context without values gets the plain confirmation by name, while one that
// is in use shows the list of its values, and only OK there answers true.
bool CanDeleteContext(TContext* context) {
    if (!context || context->isDeleted())
        return false;
    TObjectSpace* space = FindObjectSpace(context);
    const TContextValues values = ContextValues(space, context);
    if (values.Empty())
        return ConfirmDelete(context->GetName());
    TfrmCanDeleteContext form(values);
    return form.exec() == QDialog::Accepted;
}

// ---- The values window ----

TfrmContextProperties::TfrmContextProperties(TObjectSpace* space, bool editable, TContext* context,
                                             QWidget* parent)
    : TObjectSpaceForm(parent), context_(context), editable_(editable) {
    // Builds the controls first, then the connections, then fills the grids. The order matters
    // because filling changes tabs and current rows, which calls UpdateActions, and that uses the
    // actions and all the grids.
    setObjectName(QStringLiteral("frmContextProperties"));
    setWindowTitle(LocalizeString(QStringLiteral("Объекты и свойства с указанным контекстом")));
    SetHelpContext(16);
    // Must come before the Refill at the end, which loads through ObjectSpace.
    SetObjectSpace(space);
    resize(720, 420);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMain"));
    layout->addWidget(bar);
    ActionFavorites = new QAction(LocalizeString(QStringLiteral("Включить в избранное")), this);
    ActionFavorites->setObjectName(QStringLiteral("ActionFavorites"));
    ActionEdit = new QAction(LocalizeString(QStringLiteral("Изменить...")), this);
    ActionEdit->setObjectName(QStringLiteral("ActionEdit"));
    ActionEdit->setShortcut(QKeySequence(Qt::Key_F4));
    ActionMove = new QAction(LocalizeString(QStringLiteral("Назначить другой контекст...")), this);
    ActionMove->setObjectName(QStringLiteral("ActionMove"));
    ActionMove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    for (QAction* a : {ActionFavorites, ActionEdit, ActionMove}) {
        // Window context together with addAction on the form makes F4 and Ctrl+F4 work wherever
        // the focus is inside the window, not only on the toolbar.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        bar->addAction(a);
    }
    ActionEdit->setVisible(editable);
    ActionMove->setVisible(editable);
    pcValues = new QTabWidget(this);
    pcValues->setObjectName(QStringLiteral("pcValues"));
    tvObjects = MakeGrid(pcValues, "tvObjects", TGridKind::Objects);
    tvGluings = MakeGrid(pcValues, "tvGluings", TGridKind::Gluings);
    tvPairs = MakeGrid(pcValues, "tvPairs", TGridKind::Pairs);
    layout->addWidget(pcValues, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionFavorites, &QAction::triggered, this, [this] { AddToFavorites(); });
    ConnectGuarded(ActionEdit, &QAction::triggered, this, [this] { Edit(); });
    ConnectGuarded(ActionMove, &QAction::triggered, this, [this] { MoveToContext(); });
    connect(pcValues, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    for (QTreeWidget* grid : {tvObjects, tvGluings, tvPairs}) {
        connect(grid, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
        // A double click goes through the action, so a read-only window ignores it and Edit
        // applies its own enabled check.
        connect(grid, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (ActionEdit->isVisible())
                ActionEdit->trigger();
        });
    }
    Refill();
}

// Reloads the context's values and rebuilds tabs, rows and cell buttons from scratch. It runs on
// opening and after an edit or a move, since either may take a value out of this context.
void TfrmContextProperties::Refill() {
    TContextValues values;
    ShowWaitForm(LocalizeString(QStringLiteral("Получение данных...")), this);
    // The wait form has to be hidden on both paths; the exception is passed on once it is gone.
    try {
        values = ContextValues(ObjectSpace, context_);
    } catch (...) {
        HideWaitForm();
        throw;
    }
    HideWaitForm();
    for (auto* list : {&values.objects, &values.gluings, &values.pairs})
        SortByOwner(*list);
    const QString captions[] = {LocalizeString(QStringLiteral("Свойства объектов")),
                                LocalizeString(QStringLiteral("Свойства клеевых соединений")),
                                LocalizeString(QStringLiteral("Свойства пар объектов"))};
    QTreeWidget* grids[] = {tvObjects, tvGluings, tvPairs};
    const std::vector<TPropValue*>* lists[] = {&values.objects, &values.gluings, &values.pairs};
    // removeTab takes the page out without deleting it, so the three grids survive and can be
    // added again. Removing all of them first keeps the order objects, gluings, pairs whichever
    // lists are empty this time.
    while (pcValues->count() > 0)
        pcValues->removeTab(0);
    for (int i = 0; i < 3; ++i) {
        FillGrid(grids[i], *lists[i]);
        // A tab shows only with rows; the first shown of objects, gluings and pairs is active.
        grids[i]->setVisible(!lists[i]->empty());
        if (!lists[i]->empty())
            pcValues->addTab(grids[i], captions[i]);
        // The cells of the object columns are buttons opening the object's information.
        const int objectColumns = i == 0 ? 1 : i == 1 ? 3 : 2;
        // Only the picture column of the objects grid gets a button, as its name column stays
        // plain text. In the other grids each object column gets one, captioned with the cell's
        // text because the button covers it.
        for (int row = 0; row < grids[i]->topLevelItemCount(); ++row)
            for (int column = i == 0 ? 0 : 0; column < objectColumns; ++column) {
                auto* button = new QToolButton(grids[i]);
                button->setObjectName(QStringLiteral("btnCell_%1_%2").arg(row).arg(column));
                button->setText(i == 0 ? QStringLiteral("…") : grids[i]->topLevelItem(row)->text(column));
                button->setAutoRaise(true);
                QTreeWidget* grid = grids[i];
                // The button remembers its row and column as numbers, not the item. This holds
                // because rows are not reordered after filling, and a refill replaces rows and
                // buttons together.
                ConnectGuarded(button, &QToolButton::clicked, this,
                               [this, grid, row, column] { ShowCellObject(grid, row, column); });
                grid->setItemWidget(grid->topLevelItem(row), column, button);
            }
        // Making the first row current gives FocusedValue something to return as soon as the
        // window opens, so the actions can be enabled without a click.
        if (grids[i]->topLevelItemCount() > 0)
            grids[i]->setCurrentItem(grids[i]->topLevelItem(0));
    }
    if (pcValues->count() > 0)
        pcValues->setCurrentIndex(0);
    // Called explicitly because with no values there may be no tab or row change to trigger it.
    UpdateActions();
}

// Null when no tab is shown, which happens when the context has no values; callers must check.
QTreeWidget* TfrmContextProperties::CurrentGrid() const {
    return qobject_cast<QTreeWidget*>(pcValues->currentWidget());
}

// The value of the current row on the active tab, or null if there is none or it has been deleted
// since the grid was filled.
TPropValue* TfrmContextProperties::FocusedValue() const {
    QTreeWidget* grid = CurrentGrid();
    TPropValue* value = grid ? ItemValue(grid->currentItem()) : nullptr;
    return value && !value->isDeleted() ? value : nullptr;
}

// The live values of the selected rows on the active tab. If the selection yields none, the
// focused value stands in for it, so an action enabled for the focused row still has something to
// work on.
std::vector<TPropValue*> TfrmContextProperties::SelectedValues() const {
    std::vector<TPropValue*> list;
    if (QTreeWidget* grid = CurrentGrid()) {
        for (QTreeWidgetItem* item : grid->selectedItems())
            if (TPropValue* v = ItemValue(item); v && !v->isDeleted())
                list.push_back(v);
        if (list.empty())
            if (TPropValue* v = FocusedValue())
                list.push_back(v);
    }
    return list;
}

// Null for a missing grid, a row out of range or a column that stands for no object, such as the
// property column.
osys::Object* TfrmContextProperties::CellObject(QTreeWidget* grid, int row, int column) {
    QTreeWidgetItem* item = grid ? grid->topLevelItem(row) : nullptr;
    return item ? static_cast<osys::Object*>(item->data(column, kObjectRole).value<void*>()) : nullptr;
}

void TfrmContextProperties::ShowCellObject(QTreeWidget* grid, int row, int column) {
    osys::Object* object = CellObject(grid, row, column);
    if (!object || object->isDeleted())
        return;
    // Only the objects grid applies this check: a selectable object whose categories are not
    // permitted opens nothing, and no message is shown.
    if (grid == tvObjects)
        if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
            selectable && !selectable->GetCategoriesPermited())
            return;
    ShowObjectInfo(object);
}

// Recomputes the three enabled states from the focused value; the handlers later rely on these
// states as their own guard, so a new condition belongs here.
void TfrmContextProperties::UpdateActions() {
    TPropValue* value = FocusedValue();
    TPropDef* def = value ? value->GetPropDef() : nullptr;
    TPropDefDomain* domain = def ? def->GetPropDefDomain() : nullptr;
    // Favourites are offered for single objects only, not for couples. A supplier property is
    // excluded, while a value with no definition or no domain counts as not being one. The hook
    // must also be set, since calling an empty one would throw.
    ActionFavorites->setEnabled(CurrentGrid() == tvObjects && value && !(domain && domain->GetIsSupplier()) &&
                                bool(ClientServices().AddToFavorites));
    // The right to change is looked up by the value's owner, so moving between rows can enable or
    // disable both actions. Editing also needs its hook, but moving does not: it is done by this
    // window itself.
    const bool change = value && value->GetPropHavingObject() &&
                        TdmAdmin::Rights().HasRight(
                            GetPropertiesRightsElementID(value->GetPropHavingObject()), TdmAdmin::akChange);
    ActionEdit->setEnabled(editable_ && change && bool(ClientServices().ShowPropValueEditor));
    ActionMove->setEnabled(editable_ && change);
}

void TfrmContextProperties::AddToFavorites() {
    TPropValue* value = FocusedValue();
    if (!ActionFavorites->isEnabled() || !value)
        return;
    // The object by its default location.
    ClientServices().AddToFavorites(GetObjectLocationText(value->GetPropHavingObject()), 0, this);
}

void TfrmContextProperties::Edit() {
    TPropValue* value = FocusedValue();
    if (!ActionEdit->isEnabled() || !value)
        return;
    // The defaults are filled in first, because setting Flags before that call could be undone by
    // it.
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    // The property panel only.
    settings.Flags = pveShowPropDef;
    TPropValueDialogMode mode = PropValueDialogModeEdit();
    mode.Window = this;
    ClientServices().ShowPropValueEditor(ObjectSpace, mode, value, settings, value->GetPropHavingObject());
    // Runs whatever the editor's outcome, as its result is not examined here.
    Refill();
}

// Gives the selected values another context. Cancelling the choice or picking the focused value's
// present context changes nothing and only reloads the grids.
void TfrmContextProperties::MoveToContext() {
    TPropValue* focused = FocusedValue();
    if (!ActionMove->isEnabled() || !focused)
        return;
    TContext* current = focused->GetContext();
    TContext* chosen = ShowSelectContext(ObjectSpace, current, false);
    if (!chosen || chosen == current) {
        Refill();
        return;
    }
    // A chosen context with GetLockedDelete set is refused as a target: the space is notified and
    // the values and rows stay as they are.
    if (chosen->GetLockedDelete()) {
        if (ObjectSpace)
            ObjectSpace->Notify(1);
        return;
    }
    // Collected before any change and before Refill, which clears the rows the selection is read
    // from.
    const std::vector<TPropValue*> values = SelectedValues();
    const QString what =
        LocalizeString(QStringLiteral("контекст «%1» выбранных значений свойств")).arg(chosen->GetName());
    // All reassignments run inside one undo block named after the target context, so they are
    // grouped as one change rather than one per value. Values already in the chosen context are
    // not written again.
    ChangeInUndoBlock(ObjectSpace ? ObjectSpace->UndoManager() : nullptr, what, [&values, chosen] {
        for (TPropValue* v : values)
            if (v->GetContext() != chosen)
                v->SetContext(chosen);
    });
    Refill();
}

// Runs the values window modally and returns its dialog code. A missing space or a null or deleted
// context returns Rejected without opening a window; the Close button returns the same code, so
// callers can't tell the two apart.
int ShowContextObjects(TObjectSpace* space, bool editable, TContext* context) {
    if (!space || !context || context->isDeleted())
        return QDialog::Rejected;
    TfrmContextProperties form(space, editable, context);
    return form.exec();
}
