/*
 * Lists the property values of one object in a grid and runs the commands that add, change,
 * delete, copy and paste them. The zone turns another zone's current object into one that can hold
 * properties and hands it to the form, which feeds it, with the chosen filter, to an object-query
 * list behind the grid. The delegate paints the rows and edits measurement units in place.
 * SetObjectSpace has to come before SetPropHavingObject, or nothing is bound. Writing commands
 * lock the shown object, and insertion, deletion, paste and the value dialog work inside an undo
 * block that BeginChange opens and EndChange or DropChange closes. UpdateActions derives the state
 * of the commands from the zone, focus, selection, rights and clipboard after such steps.
 */
#include "Client/catalogue/properties/Properties.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/properties/InheritedPropValueInfo.h"
#include "Client/catalogue/properties/OrderingProperties.h"
#include "Client/catalogue/properties/PropDefFilter.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/access/Admin.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/PlainText.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The values of the shown object that the chosen filter lets through (the "all" filter lets every
// value through; another one only values whose group it checks).
const char* const kPropertiesExpression =
    "reallyPropHavingObject.\rcoPropValues->select(propDef.categoriesPermited and\r(\rvarFilter.isAll or "
    "\rpropDef.partOf.safeCast(PropDefGroup).propDefFilterItem->\rselect(propDefFilter=varFilter)->first."
    "checked)\r)";
// The user's filters, the "all" filter first, the others by name.
const char* const kFiltersExpression = "propDefFilter->orderby((not isAll).asString+name)";

// BeginChange hands the journal the address of this constant, so it has static storage and
// outlives any journal level opened with it.
const TUpdatesListenerClass kPropHavingObjectListener{
    "TPropHavingObjectUpdatesListener",
    &TEventJournalUpdatesListener::Make<TPropHavingObjectUpdatesListener>};

// The balloon over the corner of a value cell: 10 x 8 pixels, shown for 10 seconds.
constexpr int kCornerWidth = 10, kCornerHeight = 8, kHintMs = 10000;

// A null object is of no class, so callers can test an owner or the shown object without checking
// it first.
bool IsA(const osys::Object* object, const char* className) {
    return object && object->isA(QString::fromLatin1(className));
}

// Null at either step, no value or no definition, gives null; IsDesignationValue and DomainIdOf
// turn that into "no" and 0.
TPropDefDomain* DomainOf(TPropValue* value) {
    TPropDef* def = value ? value->GetPropDef() : nullptr;
    return def ? def->GetPropDefDomain() : nullptr;
}

// Designation values follow rules of their own: they are left out of copying, they disable the
// delete commands while focused, and UpdateExecute edits them in a separate wizard.
bool IsDesignationValue(TPropValue* value) {
    TPropDefDomain* domain = DomainOf(value);
    return domain && domain->GetIsDesignation();
}

// The domain id of a value's definition: 0 common ... 4 supplier properties.
int DomainIdOf(TPropValue* value) {
    // A value without a domain counts as a common one, so PasteExecute accepts it for an ordinary
    // object and passes it over for a supplier.
    TPropDefDomain* domain = DomainOf(value);
    return domain ? domain->GetId() : 0;
}

// Supplier owners differ in two ways: paste takes values of domain 4 instead of 0, and adding or
// deleting values needs the right to change the owner instead of the create or delete right.
bool IsSupplierOwner(const osys::Object* object) {
    return IsA(object, "Supplier") || IsA(object, "SupplierGroup");
}

// The cell as the view draws it, without its text.
void DrawCellBackground(QPainter* painter, const QStyleOptionViewItem& cell) {
    // The option is copied because the caller still needs its text and state; selection and
    // background are drawn from the copy, and the caller then paints its picture or mark on top.
    QStyleOptionViewItem empty = cell;
    empty.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &empty, painter, cell.widget);
}

// A row without an object, or with one of another class, gives null, and the delegate then falls
// back to default painting or offers no editor.
TPropValue* RowValue(const QModelIndex& index) {
    auto* object = index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>();
    return dynamic_cast<TPropValue*>(object);
}

} // namespace

// ============================================================================ zone

TPropertiesZone::~TPropertiesZone() {
    // form_ is cleared before the form is deleted: the form's destructor looks at this pointer and
    // leaves the zone alone when it no longer points to that form.
    if (form_) {
        TfrmProperties* form = form_;
        form_ = nullptr;
        // A standalone form owns the manager that frees this zone: it is going already.
        if (!form->inDestructor_) {
            // Must come before the delete: UpdateActions, if it runs during the form's teardown,
            // would otherwise still ask this half-destroyed zone for its state.
            form->zoneGone();
            delete form;
        }
    }
}

// The options set here replace those of the form's constructor, and CreateStandalonePanel replaces
// them once more for a docked page, so the last caller decides what is shown.
void TPropertiesZone::Initialize() {
    form_ = new TfrmProperties(this);
    form_->SetViewOptions(126);
    form_->SetHolderColumnVisible(false);
}

// Lets go of the shown object but keeps the form, which lives until the zone is destroyed.
void TPropertiesZone::Finalize() {
    if (form_)
        form_->SetPropHavingObject(nullptr);
}

QWidget* TPropertiesZone::GetControl() {
    return form_;
}

// Maps the source zone's current object to the object whose properties are shown. A null result
// has two meanings, told apart by keep: false empties the panel, true leaves what it shows. The
// tests run in order, so an object that fits several of them is handled by the first.
osys::Object* TPropertiesZone::ObjectForSource(TCustomZone* source, bool& keep) {
    keep = false;
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (!object)
        return nullptr;
    if (IsA(object, "SortamentMaterial"))
        return source->GetCurrentElement();
    if (IsA(object, "PropHavingObject"))
        return object;
    if (auto* leaf = dynamic_cast<TClassificationLeaf*>(object))
        return leaf->GetProtoType();
    // A part stands for its whole composite: the object holding the composite's members is shown,
    // and a part without a composite empties the panel.
    if (auto* part = dynamic_cast<TCompositePart*>(object)) {
        TComposite* composite = part->GetComposite();
        return composite ? composite->GetCompositeMembers() : nullptr;
    }
    // A classification node has nothing to show here, so the panel is emptied instead of keeping
    // the values of the previous object.
    if (IsA(object, "ClassificationNode"))
        return nullptr;
    // An object of a kind not handled above leaves the panel as it is; moving through such objects
    // does not lose the values on show.
    keep = true;
    return nullptr;
}

// A missing source, or one without a current object, also arrives here as null with keep off, and
// so empties the panel.
void TPropertiesZone::SourceChanged(TCustomZone* source) {
    if (!form_)
        return;
    bool keep = false;
    osys::Object* object = ObjectForSource(source, keep);
    if (!keep)
        form_->SetPropHavingObject(object);
}

// The filter combo, the grid and the grid's children, such as an open unit editor, count as the
// zone's own controls; the tool bar and the side buttons do not.
bool TPropertiesZone::OwnsControl(QWidget* control) {
    if (!form_ || !control)
        return false;
    return control == form_->cbFilters || control == form_->tv || form_->tv->isAncestorOf(control);
}

void TPropertiesZone::Deactivated() {
    TCustomZone::Deactivated();
    if (!form_ || !form_->tv->selectionModel())
        return;
    // Without a current row the first one is taken. The later NoUpdate flag moves the focus cell
    // and leaves the selection alone, which matters because the commands count selected rows.
    const QModelIndex current = form_->tv->currentIndex();
    // The value's name column takes the focus when the user comes back.
    form_->tv->selectionModel()->setCurrentIndex(
        form_->tv->model().index(current.isValid() ? current.row() : 0, TfrmProperties::colPropDef),
        QItemSelectionModel::NoUpdate);
}

// The 102 comes from the panel layout in BuildControls: the editing buttons stand at 0, 34 and 68,
// so the next place in steps of 34 is 102. Changing that spacing means changing it here too.
void TPropertiesZone::SetEditMode(bool value) {
    TCustomZone::SetEditMode(value);
    if (!form_)
        return;
    // The details button stands below the three editing buttons when they show, at the top otherwise.
    form_->btnInform->move(form_->btnInform->x(), value ? 102 : 0);
    form_->UpdateActions();
}

void TPropertiesZone::UpdateView() {
    TCustomZone::UpdateView();
    if (form_)
        form_->UpdateActions();
}

// ============================================================================ delegate

TPropertiesDelegate::TPropertiesDelegate(TfrmProperties* form) : QStyledItemDelegate(form->tv), form_(form) {}

// Cases that draw the whole cell return by themselves; leaving the switch by break means the
// default painting does the job. An exception must not leave a paint call, so it is caught here
// and reported later.
void TPropertiesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    try {
        TPropValue* value = RowValue(index);
        if (!value) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        switch (index.column()) {
        // This column has no text of its own, only a picture. The inherited mark wins: a
        // designation value that is also inherited gets the inherited picture, and an own value
        // that is no designation gets none.
        case TfrmProperties::colInherited: {
            DrawCellBackground(painter, cell);
            // Centres a 16 x 16 picture vertically: in a row 24 pixels high it starts (24 - 16) /
            // 2 = 4 pixels below the top edge.
            const QRect r(cell.rect.x() + 1, cell.rect.y() + (cell.rect.height() - 16) / 2, 16, 16);
            if (form_->IsInherited(value))
                DrawCommonImage(painter, r, 20);
            else if (IsDesignationValue(value) && dmCommonUtils())
                DrawImageListBitmap(painter, r, 4, dmCommonUtils()->ImageListTreeView);
            return;
        }
        case TfrmProperties::colFormat: {
            TPropDef* def = value->GetPropDef();
            const bool mark =
                form_->ActionShowDescriptionInHint->isChecked() && !value->PropDefDescription().isEmpty();
            // The colour drawing is tested before the corner mark, so a value of this type that
            // also has a description goes to DrawColorValueCell and the mark is not drawn from
            // here.
            if (def && def->GetPropType() == 5) {
                DrawColorValueCell(painter, cell, value);
            } else if (mark) {
                // The mark's painter writes the text itself: the cell's background goes first, empty.
                DrawCellBackground(painter, cell);
                // The view uses the same painter for the following cells, so the pen is put back
                // afterwards. On a selected row the text takes the highlighted colour, or it would
                // be hard to read on the selection.
                painter->save();
                painter->setPen(cell.palette.color(
                    cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
                DrawCellCornerMark(painter, cell);
                painter->restore();
            } else {
                QStyledItemDelegate::paint(painter, option, index);
            }
            return;
        }
        case TfrmProperties::colMUnit: {
            TPropDef* def = value->GetPropDef();
            // The user's unit is asked for only when the definition has a measurement entity; a
            // value without one goes to the default painting.
            TMeasurementUnit* unit = def && def->GetMeasurementEntity() ? value->GetUserUnit() : nullptr;
            if (!unit || !unit->GetIsBasic())
                break;
            // A basic unit: bold and navy, by its unique designation.
            cell.font.setBold(true);
            // This palette role colours unselected rows; on a selected row the style takes the
            // highlighted text colour instead, so there the basic unit stands out by its bold
            // font.
            cell.palette.setColor(QPalette::Text, QColor(0, 0, 128));
            cell.text = unit->GetUniqueDesignation();
            QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
            return;
        }
        default:
            break;
        }
        QStyledItemDelegate::paint(painter, option, index);
    } catch (...) {
        // A cell that cannot be drawn stays as the default paints it; a failed read is told after the
        // repaint.
        TellLater(std::current_exception());
    }
}

// Offers in-place editing for the unit column alone; a null editor tells the view that the cell
// cannot be edited. Values themselves are changed through the dialog of UpdateExecute.
QWidget* TPropertiesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    if (index.column() != TfrmProperties::colMUnit)
        return nullptr;
    try {
        TPropValue* value = RowValue(index);
        TPropDef* def = value ? value->GetPropDef() : nullptr;
        TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
        if (!entity)
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cbMUnit"));
        // The combo's rows follow the order of GetUnitsOrdered, and setEditorData and setModelData
        // translate between row and unit by that position. Adding an extra row here, or sorting
        // the combo, would make them pick the wrong unit.
        for (TMeasurementUnit* unit : entity->GetUnitsOrdered()) {
            combo->addItem(unit->GetIsBasic() ? unit->GetUniqueDesignation() : unit->GetDesignation());
            if (unit->GetIsBasic()) {
                QFont bold = combo->font();
                bold.setBold(true);
                combo->setItemData(combo->count() - 1, bold, Qt::FontRole);
                combo->setItemData(combo->count() - 1, QColor(0, 0, 128), Qt::ForegroundRole);
            }
        }
        // The choice takes effect at once: the user need not leave the cell.
        connect(combo, &QComboBox::activated, this,
                [this, combo] { emit const_cast<TPropertiesDelegate*>(this)->commitData(combo); });
        return combo;
    } catch (...) {
        // No editor for a unit list that could not be read: told after the click.
        TellLater(std::current_exception());
        return nullptr;
    }
}

void TPropertiesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    TPropValue* value = RowValue(index);
    if (!combo || !value || !value->GetPropDef() || !value->GetPropDef()->GetMeasurementEntity())
        return;
    // Positions the combo on the unit in use by its place in the same ordered list that filled the
    // rows.
    combo->setCurrentIndex(
        value->GetPropDef()->GetMeasurementEntity()->GetUnitsOrdered().IndexOf(value->GetUserUnit()));
}

void TPropertiesDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    // The unit is the entity's, not the cell's: the model's own write-back (the unit's designation)
    // is never used.
    auto* combo = qobject_cast<QComboBox*>(editor);
    // The row's value is looked up again at write time, as the row may hold another object, or
    // none, by then; in the latter case nothing is written.
    TPropValue* value = RowValue(index);
    if (!combo || !value)
        return;
    try {
        TPropDef* def = value->GetPropDef();
        TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
        if (!entity)
            return;
        // The list is read afresh, not kept from createEditor, so the index is checked against its
        // present length; an index of -1, meaning no choice, is turned away by the same test.
        const TMeasurementUnitList units = entity->GetUnitsOrdered();
        const int i = combo->currentIndex();
        // Writing the unit already in use is skipped, so choosing the same row again does not mark
        // the entity as changed.
        if (i >= 0 && i < units.Count() && entity->GetUserUnit() != units[i])
            entity->SetUserUnit(units[i]);
    } catch (...) {
        // Called from inside the view's handling of the choice: told after it.
        TellLater(std::current_exception());
    }
}

// ============================================================================ form

TfrmProperties::TfrmProperties(TCustomZone* zone) : TqorActiveZoneForm(zone) {
    setObjectName(QStringLiteral("frmProperties"));
    // The controls have to exist before SetViewOptions runs, because it shows and hides them
    // without checking for null.
    BuildControls();
    SetViewOptions(pvoToolBar | pvoFilterCombo);
}

TfrmProperties::~TfrmProperties() {
    // Set before anything else: the zone's destructor reads it and must not delete a form that is
    // already being destroyed.
    inDestructor_ = true;
    // Puts back the setting read when the space was bound. It has to run before DropSpace, since
    // afterwards there is no configuration left to write to.
    WriteViewInherited(SavedViewInherited);
    DropSpace();
    // The zone may live longer than the form, so its pointer is cleared here, but not when it
    // already points elsewhere.
    if (auto* zone = static_cast<TPropertiesZone*>(Zone()); zone && zone->form_ == this)
        zone->form_ = nullptr;
    // A standalone form owns the manager and through it the zone. Both are freed here explicitly,
    // while the form's other members still exist.
    standaloneManager_.reset();
}

void TfrmProperties::zoneGone() {
    // The zone is being freed by its manager: nothing may reach it any more.
    zoneAlive_ = false;
}

// Builds the grid, the commands, the side buttons, the tool bar and the menu, in that order, since
// the later ones are made from the earlier ones. Nothing is bound to data here; SetObjectSpace
// does that.
void TfrmProperties::BuildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    root->addWidget(ToolBar);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    root->addLayout(body, 1);

    tv = new TcxBoldGridTableView(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tv->verticalHeader()->setVisible(true); // the indicator column
    // A click on a selected cell or the edit key starts editing; in columns other than the unit's
    // the delegate returns no editor, so nothing opens there.
    tv->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // Without tracking, mouse moves arrive only while a button is held, and ShowHint would not
    // learn that the pointer has reached a cell's corner.
    tv->setMouseTracking(true);
    tv->viewport()->installEventFilter(this);
    body->addWidget(tv, 1);

    // The order of these calls fixes the column numbers, and the col constants used by the
    // delegate, the hints and the width code must agree with it. Inserting a column in the middle
    // means renumbering them.
    tv->AddColumn(QStringLiteral("addrAsInteger"), QStringLiteral("selfObj"));
    // No expression and no heading: the delegate draws the inherited or designation picture here
    // directly from the row's value.
    tv->AddColumn({}, {});
    tv->AddColumn(QStringLiteral("propHavingObject.displayName"), QStringLiteral("Объект"));
    tv->AddColumn(QStringLiteral("propDef.name"), QStringLiteral("Наименование"));
    ShowPropValuesAsRead(
        tv->ColumnProperties(tv->AddColumn(QStringLiteral("format"), QStringLiteral("Значение"))));
    tv->AddColumn(QStringLiteral("userUnit.designation"), QStringLiteral("Ед.изм."));
    tv->AddColumn(QStringLiteral("context.name"), QStringLiteral("Контекст"));
    tv->setColumnHidden(colSelfObj, true);
    tv->setColumnWidth(colInherited, 18);
    // The delegate takes the grid as its parent, so the grid must already exist, and the delegate
    // is freed with it.
    tv->setItemDelegate(new TPropertiesDelegate(this));
    // The names are read whole: the name column follows its longest name as the rows change.
    QAbstractItemModel* rows = static_cast<QAbstractItemView*>(tv)->model();
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { FitNameColumn(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { FitNameColumn(); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { FitNameColumn(); });
    connect(rows, &QAbstractItemModel::dataChanged, this, [this] { FitNameColumn(); });

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFixedWidth(100);
    body->addWidget(pnButtons);

    cbFilters = new QComboBox(this);
    cbFilters->setObjectName(QStringLiteral("cbFilters"));
    cbFilters->setMinimumWidth(150);
    // This signal is sent when the user picks an entry, not when the code sets the index; that is
    // why SelectFilter calls FilterChosen itself.
    connect(cbFilters, &QComboBox::activated, this, &TfrmProperties::FilterChosen);

    // Makes a command and ties it to its method. After each run, failed or not, UpdateActions is
    // called, because the command may have changed the selection, the clipboard or the object.
    auto action = [this](const char* name, const QString& caption, const QKeySequence& key,
                         void (TfrmProperties::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The key works while the focus is inside this form, so Insert, Delete or Ctrl+C pressed
        // in another pane is left to that pane. It needs the command to be added to the form,
        // which the next line does.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        ConnectGuarded(a, &QAction::triggered, this, [this, run] {
            try {
                (this->*run)();
            } catch (const std::exception& e) {
                // Nothing a command raises reaches the event loop; a refused save is told in the
                // program's words.
                ShowCommandFailure(e);
            }
            UpdateActions();
        });
        return a;
    };
    ActionViewInherited = action("ActionViewInherited", QStringLiteral("Унаследованные свойства"),
                                 QKeySequence(Qt::ALT | Qt::Key_I), &TfrmProperties::ViewInheritedExecute);
    ActionViewInherited->setCheckable(true);
    // showEvent writes the state of this switch to the user's configuration, so a panel first
    // shows with inherited values on unless SetShowInherited has turned them off before.
    ActionViewInherited->setChecked(true);
    ActionInheritedInfo = action("ActionInheritedInfo", QStringLiteral("Информация об источнике свойства..."),
                                 QKeySequence(Qt::ALT | Qt::Key_F3), &TfrmProperties::InheritedInfoExecute);
    ActionInsert = action("ActionInsert", QStringLiteral("Добавить свойство..."),
                          QKeySequence(Qt::Key_Insert), &TfrmProperties::InsertExecute);
    ActionUpdate = action("ActionUpdate", QStringLiteral("Изменить значение..."), QKeySequence(Qt::Key_F4),
                          &TfrmProperties::UpdateExecute);
    ActionDelete = action("ActionDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete),
                          &TfrmProperties::DeleteExecute);
    ActionCopy = action("ActionCopy", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C),
                        &TfrmProperties::CopyExecute);
    ActionPaste = action("ActionPaste", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V),
                         &TfrmProperties::PasteExecute);
    ActionClipBoard = action("ActionClipBoard", QStringLiteral("Буфер обмена..."),
                             QKeySequence(Qt::SHIFT | Qt::Key_F3), &TfrmProperties::ClipBoardExecute);
    ActionInform = action("ActionInform", QStringLiteral("Подробнее..."), QKeySequence(Qt::Key_F3),
                          &TfrmProperties::InformExecute);
    ActionChangeFilter = action("ActionChangeFilter", QStringLiteral("Изменить фильтр..."),
                                QKeySequence(Qt::ALT | Qt::Key_F), &TfrmProperties::ChangeFilterExecute);
    ActionOrdering = action("ActionOrdering", QStringLiteral("Порядок сортировки"),
                            QKeySequence(Qt::ALT | Qt::Key_S), &TfrmProperties::OrderingExecute);
    ActionShowDescriptionInHint =
        action("ActionShowDescriptionInHint", QStringLiteral("Показать описания значений свойств"), {},
               &TfrmProperties::RefreshGrid);
    ActionShowDescriptionInHint->setCheckable(true);
    ActionShowDescriptionInHint->setChecked(true);
    ActionAnalogs =
        action("ActionAnalogs", QStringLiteral("Поиск аналога..."), {}, &TfrmProperties::AnalogsExecute);
    // A second set of commands for the side buttons, with the same methods but shorter captions
    // and no keys, as two enabled commands with one key would be ambiguous. UpdateActions shows
    // one set or the other, depending on the buttons option.
    ActionInsert2 = action("ActionInsert2", QStringLiteral("Добавить"), {}, &TfrmProperties::InsertExecute);
    ActionUpdate2 = action("ActionUpdate2", QStringLiteral("Изменить"), {}, &TfrmProperties::UpdateExecute);
    ActionDelete2 = action("ActionDelete2", QStringLiteral("Удалить"), {}, &TfrmProperties::DeleteExecute);
    ActionInform2 = action("ActionInform2", QStringLiteral("Подробнее"), {}, &TfrmProperties::InformExecute);

    // The buttons of the right-hand panel; the details button moves with the edit mode.
    auto button = [this](QAction* a, int top, const char* name) {
        auto* b = new QPushButton(a->text(), pnButtons);
        b->setObjectName(QString::fromLatin1(name));
        // The left margin of 2 and the width of 94 end at 96, within the panel's fixed width of
        // 100. Positions are set by hand because SetEditMode moves the details button without a
        // layout.
        b->setGeometry(2, top, 94, 28);
        ConnectGuarded(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        });
        return b;
    };
    // The tops are 34 apart: 28 for the height and 6 for the gap. The details button starts at 0,
    // over the hidden editing buttons, and goes to 102 in edit mode.
    btnInsert = button(ActionInsert2, 0, "btnInsert");
    btnUpdate = button(ActionUpdate2, 34, "btnUpdate");
    btnDelete = button(ActionDelete2, 68, "btnDelete");
    btnInform = button(ActionInform2, 0, "btnInform");

    // The filter combo first: a bar pushes what does not fit into its overflow menu, which can hold
    // commands but not a combo.
    filterComboItem_ = ToolBar->addWidget(cbFilters);
    ToolBar->addAction(ActionViewInherited);
    ToolBar->addAction(ActionInheritedInfo);
    ToolBar->addAction(ActionInform);
    ToolBar->addAction(ActionAnalogs);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionInsert);
    ToolBar->addAction(ActionUpdate);
    ToolBar->addAction(ActionDelete);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionCopy);
    ToolBar->addAction(ActionPaste);
    ToolBar->addAction(ActionClipBoard);
    ToolBar->addSeparator();
    ToolBar->addAction(ActionChangeFilter);
    ToolBar->addAction(ActionOrdering);
    SetSharedCommandPictures(this);
    // The commands no shared picture names get the picture of their kind: the bar draws every command as
    // its picture, with its caption as tool tip, so that all of them fit the pane's width in the
    // catalogue window.
    const std::pair<QAction*, TCommandPicture> ownPictures[] = {
        {ActionInheritedInfo, TCommandPicture::Up},   {ActionAnalogs, TCommandPicture::Find},
        {ActionInsert, TCommandPicture::New},         {ActionUpdate, TCommandPicture::Change},
        {ActionDelete, TCommandPicture::Remove},      {ActionCopy, TCommandPicture::Copy},
        {ActionPaste, TCommandPicture::Paste},        {ActionClipBoard, TCommandPicture::Paste},
        {ActionInform, TCommandPicture::Information}, {ActionChangeFilter, TCommandPicture::Filter},
        {ActionOrdering, TCommandPicture::Down}};
    // Runs after SetSharedCommandPictures on purpose: a command that already has a picture keeps
    // it, and the table fills in the rest.
    for (const auto& [command, kind] : ownPictures)
        if (command->icon().isNull())
            command->setIcon(CommandPicture(kind));
    ShowCommandsAsPictures(ToolBar);

    ppm = new QMenu(this);
    ppm->setObjectName(QStringLiteral("ppm"));
    for (QAction* a : {ActionViewInherited, ActionInheritedInfo, ActionInform, ActionAnalogs})
        ppm->addAction(a);
    ppm->addSeparator();
    for (QAction* a : {ActionInsert, ActionUpdate, ActionDelete})
        ppm->addAction(a);
    ppm->addSeparator();
    for (QAction* a : {ActionCopy, ActionPaste, ActionClipBoard})
        ppm->addAction(a);
    ppm->addSeparator();
    for (QAction* a : {ActionChangeFilter, ActionOrdering})
        ppm->addAction(a);
    // The switch of the values' tool tips has no button of its own: the menu offers it.
    ppm->addSeparator();
    ppm->addAction(ActionShowDescriptionInHint);
    tv->SetPopupMenu(ppm);

    // The commands are brought up to date before the host is told, so a host that reads their
    // state in its callback sees the state for the new row.
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] {
        UpdateActions();
        if (OnFocusChanged)
            OnFocusChanged();
    });
    // In the unit column a double click belongs to the in-place editor, so it must not also open
    // the value dialog.
    connect(tv, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != colMUnit)
            DoubleClicked();
    });
}

// Replaces the whole option set, so a caller that wants to change one option has to combine it
// with the present ViewOptions, as SetAnalogSearch does.
void TfrmProperties::SetViewOptions(int options) {
    ViewOptions = options;
    pnButtons->setVisible(options & pvoButtons);
    ToolBar->setVisible(options & pvoToolBar);
    // A tool bar shows or hides an embedded widget through the action that addWidget returned;
    // hiding the combo directly would not be lasting.
    if (filterComboItem_)
        filterComboItem_->setVisible(options & pvoFilterCombo);
    UpdateActions();
}

void TfrmProperties::SetAnalogSearch(bool offered) {
    SetViewOptions(offered ? ViewOptions | pvoAnalogs : ViewOptions & ~pvoAnalogs);
}

void TfrmProperties::SetHolderColumnVisible(bool visible) {
    tv->setColumnHidden(colPropHavingObject, !visible);
}

void TfrmProperties::SetGridFont(const QFont& font) {
    SetGridViewFont(tv, font);
}

// The zone's SetEditMode already refreshes the commands; the call below it covers a form whose
// zone is missing or already gone.
void TfrmProperties::SetEditable(bool editable) {
    if (zoneAlive_ && Zone())
        Zone()->SetEditMode(editable);
    UpdateActions();
}

// Replaces the earlier set. Definitions are compared as objects, and a focused value whose
// definition is in the set gets its change commands disabled by UpdateActions.
void TfrmProperties::SetNotEditablePropDefs(const std::vector<osys::Object*>& propDefs) {
    notEditable_ = QSet<osys::Object*>(propDefs.begin(), propDefs.end());
    UpdateActions();
}

// Makes a form together with a private zone manager. When no form comes out, the local manager is
// freed on return with what it owns; otherwise it is moved into the form, whose destructor then
// frees manager and zone.
TfrmProperties* TfrmProperties::CreateStandalonePanel(QWidget* panel) {
    std::unique_ptr<TZonesManager> manager = CreateStandalone<TPropertiesZone>(panel, {});
    auto* zone = manager->FindZone<TPropertiesZone>();
    TfrmProperties* form = zone ? zone->Form() : nullptr;
    if (!form)
        return nullptr;
    // A docked page shows only what its host asks for (the host sets the options).
    form->SetViewOptions(pvoToolBar | pvoFilterCombo);
    form->standaloneManager_ = std::move(manager);
    return form;
}

// ---------------------------------------------------------------------------- binding

void TfrmProperties::SetObjectSpace(TObjectSpace* space) {
    // Binding the same space twice does nothing while its handles exist. Without them the call
    // goes through, so a space whose evaluator was not ready the first time can be bound by
    // calling again.
    if (space == space_ && system_)
        return;
    DropSpace();
    space_ = space;
    if (!space_ || !space_->Evaluator())
        return;
    // Each handle is built on earlier ones: the references on the system handle, the variable on
    // the filter reference, the lists on references and variables. DropSpace frees them in the
    // opposite order.
    system_ = std::make_unique<osys::SystemHandle>(*space_->Evaluator());
    brhPropHavingObject_ =
        std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropHavingObject"));
    brhCurrentFilter_ =
        std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropDefFilter"));
    brhUserConfig_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("UserConfig"));
    brhUserConfig_->setValue(space_->GetCurrentConfig());
    variables_ = std::make_unique<osys::OclVariables>(system_.get());
    variables_->setHandle(QStringLiteral("varFilter"), brhCurrentFilter_.get());
    blhProperties_ = std::make_unique<osys::ListHandle>(
        brhPropHavingObject_.get(), QString::fromUtf8(kPropertiesExpression), variables_.get());
    // The list stays off until SetPropHavingObject supplies an object, so nothing is evaluated for
    // an empty panel.
    blhProperties_->setEnabled(false);
    blhFilters_ =
        std::make_unique<osys::ListHandle>(brhUserConfig_.get(), QString::fromUtf8(kFiltersExpression));
    tv->SetBoldHandle(blhProperties_.get());
    tv->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
    connect(tv->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(tv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // A deleted shown object leaves the panel before anything reads it again.
    deletedHook_ = connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* o) {
        if (o == shown_)
            shown_ = nullptr;
    });
    spaceHook_ = connect(space_, &TObjectSpace::ObjectSystemClosing, this, [this] {
        // The catalogue is read again (the window's refresh): the shown object is found again by its
        // identity once the new object system is there.
        TObjectSpace* space = space_;
        // The object itself disappears with the closing system, so its identity is kept, with 0
        // standing for "nothing was shown"; Reopened looks it up again.
        reopenId_ = shown_ ? shown_->id() : 0;
        const bool saved = SavedViewInherited;
        DropSpace();
        // DropSpace has just cleared the pointer. It is put back without handles, and this state,
        // a space but no system handle, is what Reopened recognises as waiting to be bound.
        space_ = space;
        SavedViewInherited = saved;
        // A one-time connection that cuts itself on the first signal. The zero timer lets the
        // other receivers of the opening finish before the panel reads anything, and it does not
        // fire if the form is destroyed first.
        reopenHook_ = connect(space_, &TObjectSpace::ObjectSystemOpened, this, [this] {
            disconnect(reopenHook_);
            QTimer::singleShot(0, this, [this] { Reopened(); });
        });
    });
    if (TUserConfig* config = space_->GetCurrentConfig())
        SavedViewInherited = config->GetCoViewInherited();
    savedKnown_ = true;
    // Fills the combo without choosing a filter; the first one is taken when the panel is shown or
    // receives an object.
    BindFilters();
}

void TfrmProperties::Reopened() {
    TObjectSpace* space = space_;
    // Nothing to do if the space was dropped while the timer waited, or if someone has already
    // bound the form again.
    if (!space || system_)
        return;
    const bool saved = SavedViewInherited;
    space_ = nullptr;
    SetObjectSpace(space);
    SavedViewInherited = saved; // the setting of the first binding is the one put back
    // An object set by someone else during the binding takes precedence over the remembered one,
    // and an identity of 0 or less means there is nothing to restore.
    if (!system_ || shown_ || reopenId_ <= 0)
        return;
    // Objects already in memory are searched first, and the database is asked only when that
    // fails. An object that is not found, or is deleted, leaves the panel empty.
    osys::Object* object = space->GetSystem()->findById(reopenId_);
    if (!object && space->SystemPersistence())
        object = GetObjectByID(*space->SystemPersistence(), QString::number(reopenId_));
    reopenId_ = 0;
    SetPropHavingObject(object && !object->isDeleted() ? object : nullptr);
}

void TfrmProperties::DropSpace() {
    // The hooks are cut first so that the teardown cannot call back into the form. Then the grid
    // is taken off its list before the list is freed, and the handles go in the reverse order of
    // their creation. Calling this on an unbound form is harmless.
    disconnect(deletedHook_);
    disconnect(spaceHook_);
    tv->OnCurrentBoldObjectChanged = nullptr;
    tv->SetBoldHandle(nullptr);
    cbFilters->clear();
    shown_ = nullptr;
    blhFilters_.reset();
    blhProperties_.reset();
    variables_.reset();
    brhUserConfig_.reset();
    brhCurrentFilter_.reset();
    brhPropHavingObject_.reset();
    system_.reset();
    space_ = nullptr;
    savedKnown_ = false;
}

osys::Object* TfrmProperties::PropHavingObject() const {
    return shown_;
}

void TfrmProperties::SetPropHavingObject(osys::Object* object) {
    // Without a bound space the request is not remembered; the caller has to set the object again
    // after binding.
    if (!brhPropHavingObject_) {
        shown_ = nullptr;
        return;
    }
    // An object that cannot hold properties is treated like null: the list is switched off and the
    // panel becomes empty.
    auto* holder = dynamic_cast<TPropHavingObject*>(object);
    blhProperties_->setEnabled(holder != nullptr);
    brhUserConfig_->setValue(space_->GetCurrentConfig());
    // The preloading is done when the object changes, not when the same one is set again. Without
    // it, the definition and context of each row would be read one by one as the grid draws.
    if (holder && holder != shown_) {
        if (TPropHavingObject* real = holder->GetReallyPropHavingObject()) {
            // One pass for the definitions and contexts of every listed value.
            const std::vector<osys::Object*> values = real->GetInhPropValue().items().items();
            if (osys::persist::Persistence* persistence = space_->SystemPersistence();
                persistence && !values.empty()) {
                persistence->fetchLink(values, TPropValue::M_propDef);
                persistence->fetchLink(values, TPropValue::M_context);
            }
        }
    }
    // Set before the filter is chosen, since FilterChosen refreshes the grid and the commands, and
    // those read shown_.
    shown_ = holder;
    // A panel bound before it was ever shown has no current filter yet: the first one (all
    // properties) is taken, or nothing would be listed.
    if (holder && !CurrentFilter())
        SelectFilter(0);
    // The reference is set after the filter, so the list's expression already has a value for
    // varFilter when it is evaluated for the new object.
    brhPropHavingObject_->setValue(holder);
    tv->ClearSelection();
    RefreshGrid();
    if (holder && tv->GetRecordCount() > 0)
        tv->FocusRecord(0);
    UpdateActions();
}

void TfrmProperties::BindFilters() {
    // Rebuilds the combo with its signals off, so that passing states are not taken for a choice.
    // Its rows must stay in the order of blhFilters_, because FilterChosen uses the row as an
    // index into that list. With one filter or none the combo is disabled, as there is nothing to
    // choose.
    cbFilters->blockSignals(true);
    cbFilters->clear();
    if (blhFilters_)
        for (osys::Object* filter : blhFilters_->list())
            cbFilters->addItem(static_cast<TPropDefFilter*>(filter)->GetName());
    cbFilters->blockSignals(false);
    cbFilters->setEnabled(cbFilters->count() > 1);
}

void TfrmProperties::SelectFilter(int index) {
    if (!blhFilters_)
        return;
    BindFilters();
    const osys::ObjectList& filters = blhFilters_->list();
    // An index out of range falls back to the first filter, or to -1 when there are none. With
    // three filters, 3 and -1 both give 0.
    if (index < 0 || index >= filters.count())
        index = filters.count() > 0 ? 0 : -1;
    cbFilters->setCurrentIndex(index);
    // Setting the index from code does not send the combo's activated signal, so the choice is
    // carried out by a direct call.
    FilterChosen(index);
}

void TfrmProperties::FilterChosen(int index) {
    if (!blhFilters_ || !brhCurrentFilter_)
        return;
    // An index of -1 gives a null filter, which empties the reference; CurrentFilter then returns
    // null, and the next show or the next object picks the first filter.
    const osys::ObjectList& filters = blhFilters_->list();
    auto* filter =
        index >= 0 && index < filters.count() ? static_cast<TPropDefFilter*>(filters.at(index)) : nullptr;
    brhCurrentFilter_->setValue(filter);
    RefreshGrid();
    UpdateActions();
}

TPropDefFilter* TfrmProperties::CurrentFilter() const {
    return brhCurrentFilter_ ? dynamic_cast<TPropDefFilter*>(brhCurrentFilter_->object()) : nullptr;
}

void TfrmProperties::showEvent(QShowEvent* event) {
    TqorActiveZoneForm::showEvent(event);
    // The switch on the panel, not the stored setting, decides: each time the form is shown, its
    // state is written to the configuration. The destructor puts the earlier setting back.
    WriteViewInherited(ActionViewInherited->isChecked());
    try {
        if (!CurrentFilter())
            SelectFilter(0);
    } catch (...) {
        // Shown without a filter: a failed read is told after the window is shown.
        TellLater(std::current_exception());
    }
}

void TfrmProperties::WriteViewInherited(bool on) {
    // Writes only over an open object system and only when the setting differs, so that merely
    // showing the panel does not create a change to be saved.
    if (!space_ || !space_->GetSystem())
        return;
    if (TUserConfig* config = space_->GetCurrentConfig())
        if (config->GetCoViewInherited() != on)
            config->SetCoViewInherited(on);
}

void TfrmProperties::SetShowInherited(bool on) {
    // Checking the action from code does not trigger its command, so the setting is written here.
    // The grid is not refreshed; a caller that needs it does so itself.
    ActionViewInherited->setChecked(on);
    WriteViewInherited(on);
}

void TfrmProperties::ViewInheritedExecute() {
    // The action has already switched its state when its command runs, so isChecked gives the new
    // value.
    WriteViewInherited(ActionViewInherited->isChecked());
    RefreshGrid();
}

void TfrmProperties::RefreshGrid() {
    if (!blhProperties_)
        return;
    // The data refresh covers the rows; the repaint covers what the delegate draws by itself, such
    // as the corner marks, which change with a switch while the row data stay the same.
    tv->RefreshData();
    tv->viewport()->update();
}

// ---------------------------------------------------------------------------- notification listener

void TfrmProperties::BeforeNotify(int) {
    // While the notification runs, the form holds on to no filter and evaluates no list, because
    // the objects behind them may be changing. AfterNotify undoes these steps.
    inNotify_ = true;
    // Read before the combo is cleared, as clearing it resets the index to -1.
    rememberedFilter_ = cbFilters->currentIndex();
    cbFilters->clear();
    if (blhProperties_)
        blhProperties_->setEnabled(false);
    if (brhCurrentFilter_)
        brhCurrentFilter_->setValue(nullptr);
}

void TfrmProperties::AfterNotify(int) {
    inNotify_ = false;
    try {
        // The filter is restored before the list is switched on again, so the list is not
        // evaluated without one. If restoring fails, the failure is reported later and the first
        // filter is tried.
        SelectFilter(rememberedFilter_);
    } catch (...) {
        TellLater(std::current_exception());
        SelectFilter(0);
    }
    if (blhProperties_)
        blhProperties_->setEnabled(shown_ != nullptr);
    RefreshGrid();
    UpdateActions();
}

// ---------------------------------------------------------------------------- rules

bool TfrmProperties::IsInherited(TPropValue* value) const {
    // A value is inherited when its owner is not the shown object: with a group on show, a value
    // owned by its parent group counts as inherited. For a GOST_Proxy, values owned by a GOST
    // count as its own. Without a shown object the answer is no.
    if (!value || !shown_)
        return false;
    osys::Object* owner = value->GetPropHavingObject();
    if (IsA(shown_, "GOST_Proxy"))
        return !IsA(owner, "GOST");
    return owner != shown_;
}

TPropValue* TfrmProperties::GetFocusedPropValue() {
    try {
        if (!shown_ || !blhProperties_)
            return nullptr;
        return dynamic_cast<TPropValue*>(tv->GetFocusedObject());
    } catch (...) {
        // No focused value while its row cannot be read; the failure is told after the event.
        TellLater(std::current_exception());
        return nullptr;
    }
}

osys::Object* TfrmProperties::FocusedPropValue() {
    return GetFocusedPropValue();
}

quint64 TfrmProperties::GetValuesHash() {
    auto* holder = dynamic_cast<TPropHavingObject*>(shown_);
    if (!holder)
        return 0;
    // The list routine writes nothing for lists, so the stream stays empty: the answer is the hash of
    // an empty stream, 0. Kept as the wizards expect it.
    TDataStream stream;
    AddListToCheckSum(holder->GetPropValue(), stream);
    return stream.GetHash();
}

bool TfrmProperties::ZoneActive() const {
    return zoneAlive_ && Zone() && Zone()->IsActive();
}

bool TfrmProperties::ZoneEditMode() const {
    return zoneAlive_ && Zone() && Zone()->EditMode();
}

int TfrmProperties::EditMode() const {
    return ZoneEditMode() ? 1 : 0;
}

bool TfrmProperties::RightOnShown(int accessKind) const {
    const TdmAdmin& admin = TdmAdmin::Rights();
    // A row outside 0 to kRightsRowCount - 1 means the shown object has no line in the rights
    // table, so the general right is asked for instead. Any kind of access other than create or
    // delete is judged as change.
    const int row = GetPropertiesRightsElementID(shown_);
    if (row < 0 || row >= kRightsRowCount)
        return admin.HasRight(-1, accessKind);
    switch (accessKind) {
    case TdmAdmin::akCreate:
        return admin.CanCreate(row);
    case TdmAdmin::akDelete:
        return admin.CanDelete(row);
    default:
        return admin.CanChange(row);
    }
}

// The host chooses in PasteDomains which domains enable the paste command; the filtering by owner
// kind happens later, in PasteExecute.
bool TfrmProperties::PassesPasteDomains(osys::Object* object) const {
    auto* value = dynamic_cast<TPropValue*>(object);
    return value && PasteDomains.contains(DomainIdOf(value));
}

void TfrmProperties::UpdateActions() {
    // A call that arrives before the controls are built finds no commands and does nothing.
    if (!ActionInsert2)
        return;
    const bool A = ZoneActive();
    const bool E = ZoneEditMode();
    const bool buttons = ViewOptions & pvoButtons;
    osys::Object* O = shown_;
    TPropValue* V = GetFocusedPropValue();
    // Without a shown object the count is 0, so the commands that need a selection stay off even
    // if the grid still reports selected rows.
    const int N = O ? tv->GetSelectedRecordCount() : 0;
    const bool own = V && !IsInherited(V);
    const bool designation = V && IsDesignationValue(V);
    const bool supplier = IsSupplierOwner(O);
    int clipValues = 0;
    bool clipPastable = false;
    // The clipboard is asked for only if it exists already. One value from an accepted domain is
    // enough to make the paste possible; PasteExecute passes over those that do not fit.
    if (ClipBoardExists()) {
        clipValues = ClipBoard()->CountOf(QStringLiteral("PropValue"));
        if (clipValues > 0) {
            osys::ObjectList values;
            ClipBoard()->GetObjectsOf(QStringLiteral("PropValue"), values);
            for (osys::Object* v : values)
                clipPastable = clipPastable || PassesPasteDomains(v);
        }
    }
    // A hidden command is disabled as well, so neither its key nor the double click can run it
    // while the panel does not offer it.
    auto set = [](QAction* a, bool visible, bool enabled) {
        a->setVisible(visible);
        a->setEnabled(visible && enabled);
    };
    const bool add = O && A && E && RightOnShown(supplier ? TdmAdmin::akChange : TdmAdmin::akCreate);
    // The test of own comes before the look at V's definition because own is false when there is
    // no focused value; changing the order could read through a null pointer.
    const bool change = A && E && own && N == 1 && RightOnShown(TdmAdmin::akChange) &&
                        !notEditable_.contains(V->GetPropDef());
    // Judged by the focused value alone. The selection may also hold inherited values;
    // DeleteExecute leaves those out.
    const bool del = A && E && own && !designation && N > 0 &&
                     RightOnShown(supplier ? TdmAdmin::akChange : TdmAdmin::akDelete);
    const bool inform = A && V && N == 1;
    set(ActionInsert, E && !buttons, add);
    set(ActionInsert2, E && buttons, add);
    set(ActionUpdate, E && !buttons, change);
    set(ActionUpdate2, E && buttons, change);
    set(ActionDelete, E && !buttons, del);
    set(ActionDelete2, E && buttons, del);
    set(ActionInform, !buttons, inform);
    set(ActionInform2, buttons, inform);
    const bool clipVisible = E && (ViewOptions & pvoClipboard);
    set(ActionCopy, clipVisible, A && V && !designation && N > 0);
    // For a supplier the right is asked for on this very object, while for other owners it depends
    // on their line in the rights table.
    const bool pasteRight =
        supplier ? TdmAdmin::Rights().CanChangeObject(O) : RightOnShown(TdmAdmin::akCreate);
    set(ActionPaste, clipVisible, A && O && clipPastable && pasteRight);
    set(ActionClipBoard, clipVisible, A && clipValues > 0);
    set(ActionInheritedInfo, true, V && IsInherited(V) && N == 1);
    set(ActionViewInherited, true, A && O);
    set(ActionChangeFilter, ViewOptions & pvoFilterAction, A);
    set(ActionOrdering, ViewOptions & pvoOrdering, A);
    set(ActionShowDescriptionInHint, true, A);
    const TClientServices& services = ClientServices();
    set(ActionAnalogs, ViewOptions & pvoAnalogs,
        A && V && services.Analogs && services.AnalogsAccept &&
            services.AnalogsAccept(V->GetPropHavingObject()));
    // Comes last, so the host can adjust the commands without having its changes overwritten by
    // this same call.
    if (OnActionsUpdated)
        OnActionsUpdated(this);
}

// ---------------------------------------------------------------------------- changes

bool TfrmProperties::LockShown() {
    if (!space_ || !shown_)
        return false;
    const int answer = space_->LockObject(shown_, 4, true);
    // The calling commands go on with the answers 0 and 15 and stop without changing anything on
    // any other; a missing space or object also stops them.
    return answer == 0 || answer == 15;
}

void TfrmProperties::BeginChange() {
    TUndoManager* undo = space_ ? space_->UndoManager() : nullptr;
    // When a block is already open, for example by a surrounding dialog, the change joins it:
    // ownBlock_ stays off, so EndChange and DropChange do nothing and whoever opened the block
    // decides about saving.
    if (!undo || undo->InChanges())
        return;
    undo->BeginChanges();
    ownBlock_ = true;
    TEventJournalManager* journal = space_->JournalManager();
    if (!journal)
        return;
    // The listener's first look at the object reads it: a read the database turns down ends the change.
    try {
        // The journal watches the object that really holds the properties, which may differ from
        // the one shown; the shown one is taken when there is no such object.
        auto* holder = dynamic_cast<TPropHavingObject*>(shown_);
        osys::Object* real =
            holder && holder->GetReallyPropHavingObject() ? holder->GetReallyPropHavingObject() : shown_;
        journal->PushWithListener(&kPropHavingObjectListener, real, true, false);
        // Marked after the push has succeeded, so that DropChange removes a level only if there is
        // one.
        journalLevel_ = true;
        journal->ActivateLevel();
    } catch (...) {
        DropChange();
        throw;
    }
}

void TfrmProperties::DropChange() {
    if (!ownBlock_)
        return;
    // Both flags are cleared before any work, so a second call, or an EndChange after this one,
    // finds nothing left to close.
    ownBlock_ = false;
    if (std::exchange(journalLevel_, false))
        if (TEventJournalManager* journal = space_ ? space_->JournalManager() : nullptr)
            journal->PopLevel();
    if (TUndoManager* undo = space_ ? space_->UndoManager() : nullptr) {
        try {
            undo->CancelChanges();
        } catch (...) {
            // The block is closed all the same; what stopped the change is the failure told, this one only
            // when that was none of the database's.
            TellLater(std::current_exception());
        }
    }
}

bool TfrmProperties::EndChange(const QString& what) {
    // In a block opened elsewhere this reports success without saving anything. False comes back
    // only when the save of the form's own block was refused.
    if (!ownBlock_)
        return true;
    ownBlock_ = false;
    TUndoManager* undo = space_ ? space_->UndoManager() : nullptr;
    // The flags are taken over into locals before the commit, so that a nested or repeated call
    // cannot end the same change twice.
    const bool level = journalLevel_;
    journalLevel_ = false;
    TEventJournalManager* journal = level && space_ ? space_->JournalManager() : nullptr;
    try {
        if (undo)
            undo->CommitChanges();
    } catch (const std::exception& e) {
        // A refused save took the changes back: the level goes without a record, and the grid shows
        // what the database holds. The end may come from a closing dialog: nothing is thrown on.
        if (journal)
            journal->PopLevel();
        RefreshGrid();
        ShowCommandFailure(e, what);
        return false;
    }
    // The journal level is closed after the commit, so that a record is written only for changes
    // that were really saved.
    if (journal)
        journal->EndLevel(true);
    return true;
}

// The value dialog on the shown object, in an undo block of its own when none is open: the value it
// writes is located in the grid and told with the kind; closing the dialog ends the change.
void TfrmProperties::RunValueDialog(TPropValueDialogMode mode, TPropValue* value, int kind) {
    auto* holder = dynamic_cast<TPropHavingObject*>(shown_);
    const TClientServices& services = ClientServices();
    if (!holder || !services.ShowPropValueEditor)
        return;
    // The dialog can outlast the form, so both callbacks and the lines after it check this pointer
    // before touching the form.
    QPointer<TfrmProperties> self(this);
    BeginChange();
    // What a refused save names: the value edited and every one the dialog wrote (it stays open for the
    // next value when asked), all in the one block its close ends.
    std::vector<osys::Object*> touched;
    // What the dialog reads as it opens may be turned down by the database (another program holds the
    // file): the change ends with it, so that no later edit of the session is kept in its block.
    try {
        TPropValueEditorSettings settings;
        InitPropValueEditorSettings(settings);
        if (value)
            touched.push_back(value);
        // Both callbacks hold touched by reference, so the dialog must be finished with them
        // before this method returns. For an edit the list begins with the edited value; for two
        // new values it ends up holding those two.
        auto written = [self, kind, &touched](TPropValue* written) {
            touched.push_back(written);
            if (!self)
                return;
            self->RefreshGrid();
            self->tv->LocateObject(written);
            if (self->OnValuesChanged)
                self->OnValuesChanged(kind, {written});
        };
        (kind == pvcAdded ? settings.OnNewValue : settings.OnValueChanged) = written;
        settings.OnClose = [self, &touched] {
            if (self)
                self->EndChange(PropValuesText(touched));
        };
        // The dialog starts in the unit the user has chosen for the value's entity; a new value,
        // or one without an entity, leaves the setting as initialised.
        if (TPropDef* def = value ? value->GetPropDef() : nullptr)
            if (TMeasurementEntity* entity = def->GetMeasurementEntity())
                settings.MeasurementUnit = entity->GetUserUnit();
        mode.Window = tv;
        services.ShowPropValueEditor(space_, mode, value, settings, holder->GetReallyPropHavingObject());
    } catch (...) {
        if (self)
            self->DropChange();
        throw;
    }
    // If the dialog's close has already ended the change, this second EndChange finds no own block
    // and does nothing.
    if (self) {
        self->EndChange(PropValuesText(touched)); // a dialog that never showed
        self->RefreshGrid();
    }
}

void TfrmProperties::InsertExecute() {
    // The lock is asked for last, so no lock is taken when there is no object or no dialog to
    // open.
    if (!shown_ || !ClientServices().ShowPropValueEditor || !LockShown())
        return;
    RunValueDialog(PropValueDialogModeNew(), nullptr, pvcAdded);
}

void TfrmProperties::UpdateExecute() {
    TPropValue* value = GetFocusedPropValue();
    const TClientServices& services = ClientServices();
    // Inherited values belong to another object and are not changed from here. The test is
    // repeated because the method can be reached from more than one command.
    if (!value || IsInherited(value) || !LockShown())
        return;
    // Designation values are edited as a whole by their wizard, so no undo block is opened here
    // for them.
    if (IsDesignationValue(value)) {
        if (!services.ShowSortamentExWizard)
            return;
        TNewObjectParams params;
        InitNewObjectParams(params);
        params.Settings = DialogSettingsEdit;
        services.ShowSortamentExWizard(space_, params, shown_, value->GetPropDef());
        RefreshGrid();
        return;
    }
    RunValueDialog(PropValueDialogModeEdit(), value, pvcChanged);
}

void TfrmProperties::DoubleClicked() {
    try {
        // The states are refreshed first, because the enabled commands decide what the double
        // click does: changing comes first, then the details, then the source of an inherited
        // value.
        UpdateActions();
        if (ActionUpdate->isEnabled() || ActionUpdate2->isEnabled())
            UpdateExecute();
        else if (ActionInform->isEnabled() || ActionInform2->isEnabled())
            InformExecute();
        else if (ActionInheritedInfo->isEnabled())
            InheritedInfoExecute();
    } catch (const std::exception& e) {
        // The command the double click runs fails as it does from its button.
        ShowCommandFailure(e);
    }
    UpdateActions();
}

void TfrmProperties::DeleteExecute() {
    auto* holder = dynamic_cast<TPropHavingObject*>(shown_);
    if (!holder || !LockShown())
        return;
    TPropHavingObject* real = holder->GetReallyPropHavingObject();
    QList<osys::Object*> objects;
    tv->GetSelectedObjects(objects);
    std::vector<osys::Object*> doomed;
    // Only values owned by the real holder are deleted; inherited ones in the selection are passed
    // over, since removing them would change another object.
    for (osys::Object* o : objects)
        if (auto* v = dynamic_cast<TPropValue*>(o); v && real && v->GetPropHavingObject() == real)
            doomed.push_back(v);
    // The one value is named with its owner: the question says which object loses it.
    QString question = QStringLiteral("Удалить выделенные значения свойств?");
    // Three selected rows get the plural question, one own value is named with its owner, and one
    // row without a deletable value gets the plain question.
    if (tv->GetSelectedRecordCount() <= 1) {
        auto* value = doomed.size() == 1 ? static_cast<TPropValue*>(doomed.front()) : nullptr;
        TPropDef* def = value ? value->GetPropDef() : nullptr;
        question = def ? QStringLiteral("Удалить значение свойства \"%1\" объекта \"%2\"?")
                             .arg(def->GetName(), real->GetDisplayValue())
                       : QStringLiteral("Удалить значение свойства?");
    }
    if (!ConfirmDlg(question))
        return;
    BeginChange();
    QString what;
    try {
        // The texts are gathered while the values still exist; after the deletion they could no
        // longer be read for the message of a refused save.
        what = PropValuesText(doomed);
        // The host is told before the deletion, so it can still read the values it receives.
        if (OnValuesChanged)
            OnValuesChanged(pvcDeleting, doomed);
        // Deleting one value may take others with it: each is checked alive first.
        for (osys::Object* v : doomed)
            if (!v->isDeleted())
                v->deleteObject();
    } catch (...) {
        // The block is ended even after a failure, or later edits would be collected in it; the
        // failure then goes on to the command's handler.
        EndChange(what);
        throw;
    }
    EndChange(what);
    RefreshGrid();
}

void TfrmProperties::CopyExecute() {
    QList<osys::Object*> objects;
    tv->GetSelectedObjects(objects);
    // Inherited values are copied as well as own ones; designation values in the selection are
    // passed over without a message.
    for (osys::Object* o : objects)
        if (auto* v = dynamic_cast<TPropValue*>(o); v && !IsDesignationValue(v))
            ClipBoard()->Add(v);
    // The focused row is read before the selection is cleared and set again afterwards, so the
    // user's place in the grid is kept.
    const int focused = tv->GetFocusedRecordIndex();
    tv->ClearSelection();
    if (focused >= 0)
        tv->FocusRecord(focused);
}

void TfrmProperties::PasteExecute() {
    auto* holder = dynamic_cast<TPropHavingObject*>(shown_);
    if (!holder || !ClipBoardExists() || !LockShown())
        return;
    TPropHavingObject* real = holder->GetReallyPropHavingObject();
    if (!real)
        return;
    BeginChange();
    int counted = 0;
    std::vector<osys::Object*> added;
    try {
        osys::ObjectList values;
        ClipBoard()->GetObjectsOf(QStringLiteral("PropValue"), values);
        // A supplier takes values of domain 4 and other objects those of domain 0. Pasting a mixed
        // clipboard on a supplier group therefore takes the 4s and skips the rest silently.
        const int wanted = IsSupplierOwner(shown_) ? 4 : 0;
        for (int i = values.count() - 1; i >= 0; --i) {
            auto* source = dynamic_cast<TPropValue*>(values.at(i));
            if (!source || source->isDeleted() || DomainIdOf(source) != wanted)
                continue;
            TPropDef* def = source->GetPropDef();
            // A clash needs both the same definition and the same context; the same property in
            // another context is added beside the existing value.
            TPropValue* existing = real->GetOwnPropValueWithContext(def, source->GetContext());
            if (existing) {
                if (!ConfirmDlg(QStringLiteral("Значение свойства \"%1\" уже существует. Заменить?")
                                    .arg(def ? def->GetName() : QString())))
                    continue;
                // A value pasted on its own owner is both source and target. It is kept as it is,
                // because deleting it would destroy the source before the copy.
                if (existing != source) {
                    existing->deleteObject();
                    existing = nullptr;
                }
            }
            if (!existing) {
                TPropValue* copy = TPropValue::CreateFrom(source, true);
                copy->SetPropHavingObject(real);
                added.push_back(copy);
            }
            // Counts the values handled, not the copies: of three values, one refused by the user,
            // one already the object's own and confirmed, and one new, two are counted and one is
            // added.
            ++counted;
        }
        if (OnValuesChanged)
            OnValuesChanged(pvcAdded, added);
    } catch (...) {
        EndChange(PropValuesText(added));
        throw;
    }
    RefreshGrid();
    tv->ClearSelection();
    if (tv->GetFocusedRecordIndex() >= 0)
        tv->FocusRecord(tv->GetFocusedRecordIndex());
    UpdateActions();
    // The count is told once the paste is written (or, inside a block of another window, kept for its
    // save): a refused write says so instead, and nothing was copied.
    if (EndChange(PropValuesText(added)) && counted > 0)
        ShowInfo(QStringLiteral("Скопировано объектов : %1").arg(counted));
}

void TfrmProperties::InformExecute() {
    if (TPropValue* value = GetFocusedPropValue())
        value->RunInform();
}

void TfrmProperties::InheritedInfoExecute() {
    TPropValue* value = GetFocusedPropValue();
    // The information window gets the owner of the value, that is, the object the value is
    // inherited from.
    if (value && IsInherited(value))
        ShowInheritedPropValueInfo(value->GetPropHavingObject());
}

void TfrmProperties::ChangeFilterExecute() {
    if (!space_)
        return;
    ShowPropDefFilters(space_, CurrentFilter());
    // The window may have added, renamed or deleted filters, so the combo is filled again and the
    // current filter is found by its object, not by its old position. One that is no longer listed
    // gives -1, which SelectFilter turns into the first.
    BindFilters();
    TPropDefFilter* current = CurrentFilter();
    int index = current && blhFilters_ ? blhFilters_->list().indexOf(current) : -1;
    SelectFilter(index);
    tv->setFocus();
    RefreshGrid();
}

void TfrmProperties::OrderingExecute() {
    if (space_ && space_->GetCurrentConfig())
        ShowOrderingProperties(space_->GetCurrentConfig());
    RefreshGrid();
}

void TfrmProperties::AnalogsExecute() {
    const TClientServices& services = ClientServices();
    TPropValue* value = GetFocusedPropValue();
    if (!value || !services.Analogs)
        return;
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = ZoneEditMode();
    args.locate = OnLocateObject;
    // The analogs of the focused value; the shown object only ticks the kind searched at the start.
    args.start = value;
    args.holder = shown_;
    services.Analogs(args);
}

void TfrmProperties::ClipBoardExecute() {
    ClipBoard()->ShowModal();
    UpdateActions();
}

// ---------------------------------------------------------------------------- description balloon

QString TfrmProperties::DescriptionAt(const QPoint& pos) {
    if (!ActionShowDescriptionInHint->isChecked())
        return {};
    const QModelIndex index = tv->indexAt(pos);
    if (!index.isValid() || index.column() != colFormat)
        return {};
    const QRect cell = tv->visualRect(index);
    // A rectangle's right() is its last pixel, hence the + 1: a cell from 100 to 159 gets a corner
    // that starts at 159 - 10 + 1 = 150 and covers 150 to 159.
    const QRect corner(cell.right() - kCornerWidth + 1, cell.top(), kCornerWidth, kCornerHeight);
    if (!corner.contains(pos))
        return {};
    try {
        TPropValue* value = RowValue(index);
        return value ? value->PropDefDescription() : QString();
    } catch (...) {
        TellLater(std::current_exception());
        return {};
    }
}

void TfrmProperties::ShowHint(const QPoint& pos) {
    // Repeated events at the same point are ignored, so the balloon is not restarted while the
    // mouse rests.
    if (pos == lastHintPos_)
        return;
    lastHintPos_ = pos;
    const QString text =
        QApplication::applicationState() == Qt::ApplicationActive ? DescriptionAt(pos) : QString();
    if (text.isEmpty()) {
        // Hides a tip only if this method showed it, so the grid's own cell tips are not taken
        // away by a mouse move.
        if (hintShown_)
            QToolTip::hideText();
        hintShown_ = false;
        return;
    }
    hintShown_ = true;
    QToolTip::showText(tv->viewport()->mapToGlobal(pos), PlainToolTip(text), tv->viewport(), QRect(),
                       kHintMs);
}

void TfrmProperties::FitNameColumn() {
    // As wide as the longest name needs (and its heading), never narrower than the grid's default
    // column, never more than a third of the grid so the values keep their room; longer names wrap.
    const QAbstractItemModel* rows = static_cast<QAbstractItemView*>(tv)->model();
    // Space around the text: with a frame margin of 2 this gives 2 * (2 + 1) + 2 = 8 pixels.
    const int margins = 2 * (tv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tv) + 1) + 2;
    const QFontMetrics metrics(tv->font());
    const QString heading = rows->headerData(colPropDef, Qt::Horizontal).toString();
    int need = QFontMetrics(tv->horizontalHeader()->font()).horizontalAdvance(heading) + 16;
    for (int row = 0; row < rows->rowCount(); ++row)
        need = std::max(need,
                        metrics.horizontalAdvance(rows->index(row, colPropDef).data().toString()) + margins);
    const int minimum = tv->horizontalHeader()->defaultSectionSize();
    // The cap is never below the minimum, as std::clamp requires. With a minimum of 100 and a grid
    // 900 wide, a need of 420 is cut to 300; at a width of 240 a third would be 80, so the cap
    // stays at 100.
    const int cap = std::max(minimum, tv->viewport()->width() / 3);
    tv->setColumnWidth(colPropDef, std::clamp(need, minimum, cap));
}

bool TfrmProperties::eventFilter(QObject* watched, QEvent* event) {
    // The cap depends on the grid's width, so the column is fitted again on a resize as well as on
    // changed rows.
    if (watched == tv->viewport() && event->type() == QEvent::Resize)
        FitNameColumn();
    if (watched == tv->viewport()) {
        if (event->type() == QEvent::MouseMove)
            ShowHint(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::ToolTip && hintShown_)
            return true; // the grid's own cell tips wait while the balloon shows
    }
    return TqorActiveZoneForm::eventFilter(watched, event);
}

// ============================================================================ registration

void RegisterPropertiesPanel() {
    // These hooks let other windows use the panel without knowing its classes; they have to be
    // registered before the first window asks for them.
    ClientServices().PropertiesZone = [](TZonesManager& manager) -> TCustomZone* {
        return manager.AddZone<TPropertiesZone>();
    };
    WizardSlots().PropertiesZone = [](QWidget* panel) -> IWizardPropertiesZone* {
        // A wizard gets a form with its own manager; the caller receives a null pointer when the
        // form could not be made.
        TfrmProperties* form = TfrmProperties::CreateStandalonePanel(panel);
        if (!form)
            return nullptr;
        // The wizard page tells its own host of changed values through OnChanged.
        form->OnValuesChanged = [form](int kind, const std::vector<osys::Object*>& values) {
            // OnChanged is looked up at each call, so the page may set it after it has received
            // the form. The callback is stored in the form it refers to, so the pointer does not
            // outlive it.
            if (form->OnChanged)
                form->OnChanged(kind, values);
        };
        return form;
    };
    ClientServices().ShowInheritedPropValueInfo = [](osys::Object* object) {
        ShowInheritedPropValueInfo(object);
    };
}
