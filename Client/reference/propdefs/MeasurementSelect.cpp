/*
 * Offers two modal pickers over the tree of measurement entities, one choosing an entity and one
 * choosing a unit. Each constructor fills its tree once, recursively from the root entities or, in
 * the unit picker, from one given entity, and each tree item carries the object it stands for.
 * Locate preselects the current object by following its chain of owners down the tree, and the
 * launch functions call it before the window is run. The choice is then read back from the focused
 * item. The entity picker also has a grid of the focused entity's units, whose visibility and
 * width are kept in the form settings.
 */
#include "Client/reference/propdefs/MeasurementSelect.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A strict comparison, as sorting requires: captions that differ only in case count as equal, and
// stable_sort leaves those in their incoming order.
bool ByCaption(TMeasurementElement* a, TMeasurementElement* b) {
    return a->GetCaption().compare(b->GetCaption(), Qt::CaseInsensitive) < 0;
}

// The parts of an entity can be sub-entities as well as units; the cast keeps the former and drops
// the rest.
std::vector<TMeasurementEntity*> SubEntities(TMeasurementEntity* entity) {
    std::vector<TMeasurementEntity*> list;
    for (TMeasurementElement* part : entity->GetParts())
        if (auto* sub = osys::codeCast<TMeasurementEntity>(part))
            list.push_back(sub);
    std::stable_sort(list.begin(), list.end(), ByCaption);
    return list;
}

// The chain from the top entity down to the element.
std::vector<osys::Object*> Bookmark(TMeasurementElement* element) {
    // Owners are put in front as the walk climbs, so a unit u of entity B inside entity A gives
    // {A, B, u}. A null element gives an empty chain.
    std::vector<osys::Object*> chain;
    for (TMeasurementElement* e = element; e; e = e->GetPartOf())
        chain.insert(chain.begin(), e);
    return chain;
}

// Walks the bookmark down the tree; the deepest item reached when the whole chain was found.
QTreeWidgetItem* FindByBookmark(QTreeWidget* tree, const std::vector<osys::Object*>& chain) {
    // Each step searches only among the children of the item matched before it, so no other
    // branches are visited. Items are matched by the object pointer stored under UserRole, not by
    // caption, which need not be unique. One missing link ends the search with null, and so does
    // an empty chain.
    QTreeWidgetItem* found = nullptr;
    for (size_t depth = 0; depth < chain.size(); ++depth) {
        QTreeWidgetItem* next = nullptr;
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->data(0, Qt::UserRole).value<void*>() == chain[depth])
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// Runs the expression with the text bound to varText, so quotes in the text need no escaping. With
// several matches the first one is answered. Null means nothing was found, the space cannot
// evaluate, or the evaluation failed for a reason other than the database.
TMeasurementEntity* FindEntity(TObjectSpace* space, const char* expression, const QString& text) {
    if (!space || !space->Evaluator() || !space->GetSystem())
        return nullptr;
    osys::ocl::Variables variables;
    variables.set(QStringLiteral("varText"), osys::Value::string(text));
    try {
        const osys::ObjectList found =
            space->Evaluator()->evaluate(QString::fromUtf8(expression), nullptr, &variables).objects();
        return found.isEmpty() ? nullptr : osys::codeCast<TMeasurementEntity>(found.at(0));
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        return nullptr;
    }
}

// The space given by the caller wins, then the element's own, then the one FindObjectSpace gives
// without an argument.
TObjectSpace* SpaceOf(TMeasurementElement* element, TObjectSpace* given) {
    if (given)
        return given;
    return element ? FindObjectSpace(element) : FindObjectSpace();
}

} // namespace

// The manager's list can hold units and nested entities too, so an element is kept only when it is
// an entity without an owner. The nested ones are reached later through their parents. A missing
// configuration or manager gives an empty list, and the pickers then show an empty tree.
std::vector<TMeasurementEntity*> RootMeasurementEntities(TUserConfig* config) {
    std::vector<TMeasurementEntity*> list;
    TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
    if (!manager)
        return list;
    for (TMeasurementElement* element : manager->GetMeasurementElement())
        if (auto* entity = osys::codeCast<TMeasurementEntity>(element); entity && !entity->GetPartOf())
            list.push_back(entity);
    std::stable_sort(list.begin(), list.end(), ByCaption);
    return list;
}

TMeasurementEntity* FindMeasurementEntityByCaption(TObjectSpace* space, const QString& caption) {
    return FindEntity(space, "MeasurementEntity.allInstances->select(caption=varText)", caption);
}

TMeasurementEntity* FindMeasurementEntityById(TObjectSpace* space, const QString& id) {
    return FindEntity(space, "MeasurementEntity.allInstances->select(id=varText)", id);
}

// ---- the entity picker ----

TfrmMeasurementEntitySelect::TfrmMeasurementEntitySelect(TUserConfig* config, QWidget* parent)
    : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmMeasurementEntitySelect"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор измеряемой сущности")));
    SetHelpContext(704);
    resize(520, 400);
    ActionMore = NamedWindowAction("ActionMore", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    // Checkable, because its state is the setting itself: ApplyMore and SaveSettings read it to
    // know whether the grid is shown.
    ActionMore->setCheckable(true);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Вы&брать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barEntities"));
    bar->addAction(ActionMore);
    layout->addWidget(bar);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Neither pane can be dragged down to nothing, so a visible grid keeps a width worth saving.
    splitter->setChildrenCollapsible(false);
    tvEntities = new QTreeWidget(splitter);
    tvEntities->setObjectName(QStringLiteral("tvEntities"));
    tvEntities->setHeaderHidden(true);
    cxGridUnits = new QTreeWidget(splitter);
    cxGridUnits->setObjectName(QStringLiteral("cxGridUnits"));
    cxGridUnits->setRootIsDecorated(false);
    cxGridUnits->setHeaderLabels(
        {LocalizeString(QStringLiteral("Наименование")), LocalizeString(QStringLiteral("Обозначение"))});
    // The tree takes what the grid leaves, so the grid keeps its width when the window is resized.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    layout->addWidget(splitter, 1);
    auto* buttons = new QDialogButtonBox(this);
    btnSelect = buttons->addButton(ActionSelect->text(), QDialogButtonBox::AcceptRole);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    auto* cancel = buttons->addButton(LocalizeString(QStringLiteral("Отмена")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    for (TMeasurementEntity* root : RootMeasurementEntities(config)) {
        // A std::function held by name lets the lambda call itself; it captures by reference,
        // which is fine as it is used only within this pass of the loop. Each parent item is made
        // before its children, which need it as their parent.
        std::function<void(QTreeWidgetItem*, TMeasurementEntity*)> add = [&](QTreeWidgetItem* parentItem,
                                                                             TMeasurementEntity* entity) {
            QTreeWidgetItem* item = AddObjectItem(tvEntities, parentItem, entity, entity->GetCaption());
            for (TMeasurementEntity* sub : SubEntities(entity))
                add(item, sub);
        };
        add(nullptr, root);
    }

    // The button goes through the action, so a click, the shortcut and a double click share one
    // handler.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (FocusedEntity())
            accept();
    });
    // toggled also fires when LoadSettings changes the check from code, not just on the user's
    // click.
    connect(ActionMore, &QAction::toggled, this, [this] { ApplyMore(); });
    connect(tvEntities, &QTreeWidget::currentItemChanged, this, [this] {
        FillUnits();
        UpdateActions();
    });
    connect(tvEntities, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    // The action starts unchecked and no toggled signal has fired yet, so the grid has to be
    // hidden by a direct call.
    ApplyMore();
    UpdateActions();
}

// Answers false for a null entity or one outside the tree, and then leaves the current item as it
// was.
bool TfrmMeasurementEntitySelect::Locate(TMeasurementEntity* entity) {
    if (!entity)
        return false;
    QTreeWidgetItem* item = FindByBookmark(tvEntities, Bookmark(entity));
    if (!item)
        return false;
    tvEntities->setCurrentItem(item);
    tvEntities->scrollToItem(item);
    return true;
}

TMeasurementEntity* TfrmMeasurementEntitySelect::FocusedEntity() const {
    return osys::codeCast<TMeasurementEntity>(ItemObject(tvEntities->currentItem()));
}

void TfrmMeasurementEntitySelect::FillUnits() {
    // Cleared before the entity is tested, so losing the focus also empties the grid.
    cxGridUnits->clear();
    TMeasurementEntity* entity = FocusedEntity();
    if (!entity)
        return;
    for (TMeasurementUnit* unit : entity->GetUnitsOrdered())
        AddObjectItem(cxGridUnits, nullptr, unit, unit->GetCaption())->setText(1, unit->GetDesignation());
}

void TfrmMeasurementEntitySelect::UpdateActions() {
    // The button does not follow the action by itself, so its state is copied right after.
    ActionSelect->setEnabled(FocusedEntity() != nullptr);
    btnSelect->setEnabled(ActionSelect->isEnabled());
}

// Gives the live width while the grid is shown and the remembered one while it is hidden.
// isVisibleTo asks whether the grid itself is hidden within the window, not whether the window is
// on screen. That matters because SaveSettings runs after exec has returned and the window is
// already closed.
int TfrmMeasurementEntitySelect::UnitsWidth() const {
    if (!cxGridUnits->isVisibleTo(const_cast<TfrmMeasurementEntitySelect*>(this)))
        return savedWidth_;
    const QList<int> sizes = splitter->sizes();
    return sizes.size() > 1 && sizes[1] > 0 ? sizes[1] : savedWidth_;
}

// The grid's width is kept through the splitter: the tree takes what the grid leaves.
void TfrmMeasurementEntitySelect::SetUnitsWidth(int width) {
    if (width <= 0)
        return;
    savedWidth_ = width;
    // Leaves the tree at least 100 in the sizes passed on. With a splitter 500 wide and a width of
    // 180 they are {320, 180}; with one only 200 wide the total becomes 280 and they are {100,
    // 180}, which QSplitter then scales to the room it has.
    const int total = std::max(splitter->width(), width + 100);
    splitter->setSizes({total - width, width});
}

void TfrmMeasurementEntitySelect::ApplyMore() {
    const bool more = ActionMore->isChecked();
    // Has to be read before the grid is hidden, because from then on UnitsWidth only repeats
    // savedWidth_ and a width the user dragged would be lost.
    if (!more)
        savedWidth_ = UnitsWidth();
    cxGridUnits->setVisible(more);
    if (more)
        SetUnitsWidth(savedWidth_);
}

// The width is taken before the check is set, because setChecked can fire toggled and lay out the
// grid at once with savedWidth_. A stored width of 0 or less means none, and the present one
// stays.
void TfrmMeasurementEntitySelect::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    const int width = settings->ReadInteger(WidthSetting(), 0);
    if (width > 0)
        savedWidth_ = width;
    ActionMore->setChecked(settings->ReadBoolean(MoreSetting(), false));
    // setChecked emits nothing when the state does not change, so the layout is applied here for
    // that case; a second run with the same width does no harm.
    ApplyMore();
}

void TfrmMeasurementEntitySelect::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    // Saved for a hidden grid as well, so it comes back at its former width when it is shown in a
    // later session.
    const int width = UnitsWidth();
    if (width > 0)
        settings->WriteIntegerValue(WidthSetting(), width);
    settings->WriteBooleanValue(MoreSetting(), ActionMore->isChecked());
}

// Answers null on cancel, unlike SelectMeasurementUnit, which gives the current unit back; a
// caller must not take null as a request to clear the value. Without a space or configuration the
// window opens with an empty tree and no settings.
TMeasurementEntity* ShowMeasurementEntitySelect(TMeasurementEntity* current, TObjectSpace* space) {
    space = SpaceOf(current, space);
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TfrmMeasurementEntitySelect form(config);
    // Without the program's form manager the window reads and writes its settings itself.
    TFormSettings* settings = config ? config->EnsureFormSettings(form.GetSettingsKey()) : nullptr;
    if (!form.Manager)
        form.LoadSettings(settings);
    form.tvEntities->setFocus();
    // Done before exec so that the window opens on the current entity, with its units already in
    // the grid.
    form.Locate(current);
    const bool chosen = form.exec() == QDialog::Accepted;
    // Runs whether the choice was accepted or cancelled, so the layout is remembered either way.
    if (!form.Manager)
        form.SaveSettings(settings);
    return chosen ? form.FocusedEntity() : nullptr;
}

// ---- the unit picker ----

QString TfrmMeasurementSelect::UnitText(TMeasurementUnit* unit) {
    // Designation first, then the caption: "kg" and "kilogram" give "kg (kilogram)". No unit gives
    // an empty text.
    return unit ? unit->GetDesignation() + QStringLiteral(" (") + unit->GetCaption() + QLatin1Char(')')
                : QString();
}

TfrmMeasurementSelect::TfrmMeasurementSelect(TObjectSpace* space, TMeasurementEntity* entity, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmMeasurementSelect"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор единицы измерения")));
    SetHelpContext(307);
    SetObjectSpace(space);
    resize(380, 420);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionExit = NamedWindowAction("ActionExit", "Выход", QKeySequence(Qt::Key_Escape), this);
    ActionCollapse = NamedWindowAction("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5), this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barUnits"));
    bar->addAction(ActionSelect);
    bar->addAction(ActionCollapse);
    bar->addAction(ActionExit);
    layout->addWidget(bar);
    tvUnits = new QTreeWidget(this);
    tvUnits->setObjectName(QStringLiteral("tvUnits"));
    tvUnits->setHeaderHidden(true);
    layout->addWidget(tvUnits, 1);

    // With an entity the tree has that one top item, opened at once to show its contents; without
    // one it holds all root entities, collapsed.
    if (entity) {
        AddEntity(nullptr, entity);
        if (QTreeWidgetItem* top = tvUnits->topLevelItem(0))
            top->setExpanded(true);
    } else {
        for (TMeasurementEntity* root : RootMeasurementEntities(space ? space->GetCurrentConfig() : nullptr))
            AddEntity(nullptr, root);
    }

    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        // Entities are in this tree only to group units; focusing one gives no unit, so the window
        // stays open.
        if (FocusedUnit())
            accept();
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionCollapse, &QAction::triggered, tvUnits, &QTreeWidget::collapseAll);
    connect(tvUnits, &QTreeWidget::currentItemChanged, this,
            [this] { ActionSelect->setEnabled(FocusedUnit() != nullptr); });
    connect(tvUnits, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    // Nothing is focused yet; the currentItemChanged handler enables the action once a unit is.
    ActionSelect->setEnabled(false);
}

// Adds the entity, then its sub-entities by recursion, then its units, so within a branch the
// nested entities stand above the units.
void TfrmMeasurementSelect::AddEntity(QTreeWidgetItem* parent, TMeasurementEntity* entity) {
    QTreeWidgetItem* item = AddObjectItem(tvUnits, parent, entity, entity->GetCaption());
    for (TMeasurementEntity* sub : SubEntities(entity))
        AddEntity(item, sub);
    // An entity's own units (the units of a sub-entity are its root's).
    std::vector<TMeasurementUnit*> units;
    for (TMeasurementElement* part : entity->GetParts())
        if (auto* unit = osys::codeCast<TMeasurementUnit>(part))
            units.push_back(unit);
    // Sorted by designation and not by caption, because UnitText starts with the designation.
    std::stable_sort(units.begin(), units.end(), [](TMeasurementUnit* a, TMeasurementUnit* b) {
        return a->GetDesignation().compare(b->GetDesignation(), Qt::CaseInsensitive) < 0;
    });
    for (TMeasurementUnit* unit : units)
        AddObjectItem(tvUnits, item, unit, UnitText(unit));
}

// The chain begins at the root entity, while a tree built from a nested entity B has B as its top
// item. For the chain {A, B, u} the walk then fails at its first step, and the unit is looked for
// by its object instead. The answer is false for a null unit.
bool TfrmMeasurementSelect::Locate(TMeasurementUnit* unit) {
    if (!unit)
        return false;
    QTreeWidgetItem* item = FindByBookmark(tvUnits, Bookmark(unit));
    if (!item)
        // From one entity alone the chain starts below the top.
        return FocusObjectItem(tvUnits, unit);
    tvUnits->setCurrentItem(item);
    tvUnits->scrollToItem(item);
    return true;
}

// Null also when an entity is focused, which is how the actions tell the two kinds of item apart.
TMeasurementUnit* TfrmMeasurementSelect::FocusedUnit() const {
    return osys::codeCast<TMeasurementUnit>(ItemObject(tvUnits->currentItem()));
}

// The space is taken from the current unit if there is one, otherwise from the entity. On cancel
// currentUnit comes back unchanged, so the caller can assign the result directly but cannot tell a
// cancel from choosing the same unit again.
TMeasurementUnit* SelectMeasurementUnit(TObjectSpace* space, TMeasurementUnit* currentUnit,
                                        TMeasurementEntity* entity, QWidget* ownerWindow) {
    space = SpaceOf(currentUnit ? static_cast<TMeasurementElement*>(currentUnit) : entity, space);
    TfrmMeasurementSelect form(space, entity);
    if (ownerWindow)
        SetWindowOwner(&form, ownerWindow);
    form.tvUnits->setFocus();
    form.Locate(currentUnit);
    if (form.exec() == QDialog::Accepted && form.FocusedUnit())
        return form.FocusedUnit();
    return currentUnit;
}
