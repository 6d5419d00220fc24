/*
 * Lists the partners of the object focused in another zone and offers actions on the focused row.
 * The zone takes the source's object in SourceChanged, replaces a sortament-material pair by one
 * of its halves and passes it to the form's SetRoot. SetRoot binds handles to the object's space,
 * evaluates the partners and puts the list behind the grid. Each focus move recomputes the actions
 * and notifies the dependent zones, which can ask the zone for the focused partner. The handles go
 * when the object system closes, and the next SetRoot with an object makes them again.
 */
#include "Client/catalogue/related/PartnersForm.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/related/UframeSummary.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/UndoBlock.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

// The form's own list of related objects as a handle: a copy made at binding, so the rows stay as they
// were listed while the user works on them; a deleted object leaves the list.
class TObjectListHandle : public osys::ElementHandle {
public:
    // Starts with an empty list typed by the root business class, so the grid can be bound before
    // SetList supplies any rows.
    explicit TObjectListHandle(osys::SystemHandle* system) : system_(system) {
        cls_ = system->space().model().findClass(QStringLiteral("BusinessClassesRoot"));
        value_ = osys::ocl::Result::ofList(osys::ObjectList(), cls_);
        connect(system, &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
            // Deletions anywhere in the space arrive here; one that is not listed must not make
            // the grid read its rows again.
            if (list_.indexOf(object) < 0)
                return;
            list_.remove(object);
            value_ = osys::ocl::Result::ofList(list_, cls_);
            emit changed();
        });
    }
    // value_ is rebuilt with every change of list_ and before changed() goes out, so a listener
    // that reads value() at once gets the new rows.
    void SetList(const osys::ObjectList& list) {
        list_ = list;
        value_ = osys::ocl::Result::ofList(list_, cls_);
        emit changed();
    }
    const osys::ObjectList& List() const { return list_; }

    const osys::ocl::Result& value() override { return value_; }
    osys::ocl::Type staticType() override { return value_.type(); }
    osys::SystemHandle* system() const override { return system_; }

private:
    osys::SystemHandle* system_;
    const osys::ClassInfo* cls_ = nullptr;
    osys::ObjectList list_;
    osys::ocl::Result value_;
};

namespace {

// The name column: a SortamentEx row shows the translated word for a code, and any other row shows
// its own display name.
const char* const kParameterExpression =
    "if oclIsTypeOf(SortamentEx) then\r  'Код'.translate\relse\r  displayName\rendif";
// The value column, tested from the top: a document proxy shows its document's name and title, a
// SortamentEx its code, a CodificationObject its full code, the rest displayValue. In OCL
// oclIsKindOf also accepts subclasses, while oclIsTypeOf wants the exact class.
const char* const kValueExpression =
    "if oclIsKindOf(Gost_Proxy)then\r  safeCast(Gost_Proxy).gost.nameAndTitle\relse if "
    "oclIsTypeOf(SortamentEx)then\r  safeCast(SortamentEx).code\relse if oclIsTypeOf(CodificationObject) "
    "then\r  safeCast(CodificationObject).fullCode\relse\r  displayValue\rendif\rendif\rendif";

// The literals hold Cyrillic text, so their bytes are read as UTF-8 before the translation is
// looked up.
QString Text(const char* text) {
    return LocalizeString(QString::fromUtf8(text));
}

// A null object is of no class, so callers can pass the focused row without testing it first.
bool IsA(osys::Object* object, const char* className) {
    return object && object->isA(QString::fromLatin1(className));
}

// The object an OCL path leads to from the object; none on any error.
osys::Object* Follow(osys::Object* object, const char* path) {
    if (!object)
        return nullptr;
    try {
        TObjectSpace* space = FindObjectSpace(object);
        if (!space || !space->Evaluator())
            return nullptr;
        return space->Evaluator()->evaluate(QString::fromLatin1(path), object).object();
    } catch (...) {
        // The error is reported later instead of thrown, so a bad path cannot break off
        // UpdateActions halfway. The caller sees the same null as for a path that leads nowhere.
        TellLater(std::current_exception());
        return nullptr;
    }
}

// The document a proxy stands for, with the proxy of a kind (3, 4, 5) of that document.
osys::Object* DocumentProxyOfKind(osys::Object* proxy, int kind) {
    switch (kind) {
    case lkGostMat:
        return Follow(proxy, "gost.gost_Mat");
    case lkGostSort:
        return Follow(proxy, "gost.gost_Sort");
    case lkGostTU:
        return Follow(proxy, "gost.gost_TU");
    default:
        return nullptr;
    }
}

} // namespace

// ---- TPartnersZone ----

TPartnersZone::~TPartnersZone() {
    // Both links are cut before the delete, so the form's destructor finds no zone to write into.
    // When the form goes first, it clears form_ itself and nothing is deleted twice here.
    if (form_) {
        TfrmPartners* form = form_;
        form_ = nullptr;
        form->zone_ = nullptr;
        delete form;
    }
}

void TPartnersZone::Initialize() {
    form_ = new TfrmPartners(this);
    // The zone starts in view mode, which keeps the change and delete actions hidden until edit
    // mode is switched on.
    SetEditMode(false);
}

QWidget* TPartnersZone::GetControl() {
    return form_;
}

// A pair is judged by the source's location kind: under lkGostMat the root becomes its sortament,
// under lkGostTU its material. With a kind in neither group the pair itself stays the root. No
// source, or no current object in it, empties the pane.
void TPartnersZone::SourceChanged(TCustomZone* source) {
    if (!form_)
        return;
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object)) {
        // Under a material the pair stands for its sortament, under a sortament for its material.
        const int kind = source->GetLocationKind();
        if (kind == lkMaterials || kind == lkGostMat)
            object = pair->GetSortament();
        else if (kind == lkProcessings || kind == lkShapes || kind == lkGostSort || kind == lkGostTU ||
                 kind == lkSortaments)
            object = pair->GetMaterial();
    }
    form_->SetRoot(object);
}

osys::Object* TPartnersZone::GetCurrentObject() {
    return form_ ? form_->FocusedPartner() : nullptr;
}

// Disabling drops the root and with it the rows. This override does not bring them back on
// enabling; they return with the next SetRoot.
void TPartnersZone::SetEnabled(bool value) {
    TCustomZone::SetEnabled(value);
    if (!value && form_)
        form_->SetRoot(nullptr);
}

// The grid and its descendants count, because a scroll area such as this one gives mouse events to
// its inner viewport.
bool TPartnersZone::OwnsControl(QWidget* control) {
    return form_ && control && (control == form_->tv || form_->tv->isAncestorOf(control));
}

void TPartnersZone::UpdateView() {
    TCustomZone::UpdateView();
    if (form_)
        form_->UpdateActions();
}

// ---- TPartnersGrid ----

QMimeData* TPartnersGrid::CreateDragData() {
    osys::Object* object = ObjectOfRow(this, GetFocusedRecordIndex());
    // Only an object of this class with a non-empty location text can be dragged; for anything
    // else startDrag gets null and begins no drag.
    if (!IsA(object, "SelectedAbleObject"))
        return nullptr;
    const QString text = GetObjectLocationText(object);
    return text.isEmpty() ? nullptr : new TLocationDragObject(text, &object->space());
}

void TPartnersGrid::startDrag(Qt::DropActions) {
    QMimeData* data = CreateDragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, so nothing is freed here.
    drag->setMimeData(data);
    // Copy is the one action offered, so a drop target is never asked to move the partner out of
    // its place.
    drag->exec(Qt::CopyAction);
}

// ---- TfrmPartners ----

TfrmPartners::TfrmPartners(TPartnersZone* zone) : TqorActiveZoneForm(zone), zone_(zone) {
    // Builds the grid, then the actions, then the menus that hold them. UpdateActions comes last
    // because it touches every action and the submenu, which must all exist by then.
    setObjectName(QStringLiteral("frmPartners"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tv = new TPartnersGrid(this);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->setSelectionMode(QAbstractItemView::SingleSelection);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setDragEnabled(true);
    tv->setDragDropMode(QAbstractItemView::DragOnly);
    // The first column has no text of its own; the picture delegate set below draws it, hence the
    // fixed width of 18 pixels.
    tv->AddColumn(QStringLiteral("''"), QString());
    tv->AddColumn(QString::fromUtf8(kParameterExpression), Text("Параметр"));
    tv->AddColumn(QString::fromUtf8(kValueExpression), Text("Значение"));
    tv->setItemDelegateForColumn(0, new TObjectPictureDelegate(tv));
    tv->setColumnWidth(0, 18);
    tv->horizontalHeader()->setStretchLastSection(true);
    tv->verticalHeader()->hide();
    layout->addWidget(tv);

    // Makes one action and stores it in the given member. The method pointer is captured by value,
    // since the parameter is gone by the time the action is triggered.
    auto action = [this](QAction*& slot, const char* name, const char* caption, const QKeySequence& key,
                         void (TfrmPartners::*run)()) {
        slot = new QAction(Text(caption), this);
        slot->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            slot->setShortcut(key);
            // The key works only while the focus is in this pane, so other panes can use F3 or F4
            // for themselves.
            slot->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Without being added to the form the action would have no widget for its shortcut to work
        // in.
        addAction(slot);
        ConnectGuarded(slot, &QAction::triggered, this, [this, run] { (this->*run)(); });
    };
    action(ActionDetails, "ActionDetails", "Подробнее...", QKeySequence(Qt::Key_F3),
           &TfrmPartners::DetailsExecute);
    action(ActionChange, "ActionChange", "Изменить...", QKeySequence(Qt::Key_F4),
           &TfrmPartners::ChangeExecute);
    action(ActionAddToFavorites, "ActionAddToFavorites", "Включить в избранное",
           QKeySequence(Qt::SHIFT | Qt::Key_Insert), &TfrmPartners::AddToFavoritesExecute);
    action(ActionPerlax, "ActionPerlax", "Открыть в системе Перлакс/Сантрел", {},
           &TfrmPartners::OpenInSystemExecute);
    action(ActionDelete1C, "ActionDelete1C", "Удалить связь с элементом 1С", {},
           &TfrmPartners::DeleteBindingExecute);

    mnShowOnTab = new QMenu(Text("Показать на вкладке"), this);
    mnShowOnTab->menuAction()->setObjectName(QStringLiteral("ActionShowOnTab"));
    struct TShowItem {
        QAction** slot;
        const char* name;
        const char* caption;
        int kind;
    };
    // Each row ties a menu item to the location kind that ShowOnTab receives, so a new tab needs a
    // row here and a rule in UpdateActions; without the rule the item stays hidden.
    const TShowItem items[] = {
        {&ActionShowMaterials, "ActionShowMaterials", "Материалы", lkMaterials},
        {&ActionShowSortaments, "ActionShowSortaments", "Сортаменты", lkSortaments},
        {&ActionShowProcessings, "ActionShowProcessings", "Обработки", lkProcessings},
        {&ActionShowShapes, "ActionShowShapes", "Формы", lkShapes},
        {&ActionShowGostMat, "ActionShowGostMat", "Документы на материалы", lkGostMat},
        {&ActionShowGostSort, "ActionShowGostSort", "Документы на сортаменты", lkGostSort},
        {&ActionShowGostTU, "ActionShowGostTU", "Документы на технические условия", lkGostTU},
    };
    for (const TShowItem& item : items) {
        QAction* a = mnShowOnTab->addAction(Text(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        // Copied out of the table, which is local to the constructor, so that the handler keeps a
        // valid number.
        const int kind = item.kind;
        ConnectGuarded(a, &QAction::triggered, this, [this, kind] { ShowOnTab(kind); });
        *item.slot = a;
    }

    ppm = new QMenu(this);
    ppm->addAction(ActionDetails);
    ppm->addAction(ActionChange);
    ppm->addSeparator();
    ppm->addAction(ActionAddToFavorites);
    ppm->addAction(ActionPerlax);
    ppm->addMenu(mnShowOnTab);
    ppm->addSeparator();
    ppm->addAction(ActionDelete1C);
    tv->SetPopupMenu(ppm);

    connect(tv, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] { FocusChanged(); });
    UpdateActions();
}

TfrmPartners::~TfrmPartners() {
    // Done while the grid still exists, because Unbind takes the handle away from it.
    Unbind();
    if (zone_)
        zone_->form_ = nullptr;
}

// Lets go in the reverse order of Bind: first the signals, then the grid, then the list handles,
// the root and last the system handle they were built on. It may be called with nothing bound.
// Clearing system_ makes the next Bind build everything anew.
void TfrmPartners::Unbind() {
    QObject::disconnect(deletedHook_);
    QObject::disconnect(closingHook_);
    tv->SetBoldHandle(nullptr);
    blhPartners_.reset();
    brhPartners_.reset();
    brhRoot_.reset();
    systemHandle_.reset();
    system_ = nullptr;
}

// Leaves the present handles alone when the object has no space or no evaluator, and also when
// they already belong to the object's space, so moving from object to object within one catalogue
// does not rebuild them.
void TfrmPartners::Bind(osys::Object* object) {
    TObjectSpace* space = FindObjectSpace(object);
    if (!space || !space->Evaluator())
        return;
    if (systemHandle_ && system_ == &object->space())
        return;
    Unbind();
    system_ = &object->space();
    // Everything below hangs on this handle, so it comes first. The grid gets blhPartners_, a list
    // handle that passes on the form's own list through the expression "self".
    systemHandle_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    brhRoot_ =
        std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("BusinessClassesRoot"));
    brhPartners_ = std::make_unique<TObjectListHandle>(systemHandle_.get());
    blhPartners_ = std::make_unique<osys::ListHandle>(brhPartners_.get(), QStringLiteral("self"));
    tv->SetBoldHandle(blhPartners_.get());
    // A root deleted in the object space unbinds the pane.
    deletedHook_ =
        connect(systemHandle_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* o) {
            if (brhRoot_ && brhRoot_->object() == o)
                brhRoot_->setValue(nullptr);
        });
    // The catalogue is read again or closed (the window's refresh, the data check): the rows, the root
    // and the handles on its evaluator go before the objects do; the window binds the pane again.
    closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] {
        // UpdateActions must follow Unbind: with no rows left there is no focused partner, and the
        // actions for it disappear.
        Unbind();
        UpdateActions();
    });
}

// Makes the object the root and lists its partners. Null, a deleted object or one that is not a
// PropHavingObject gives an empty list. With null the handles stay bound and only their contents
// are cleared.
void TfrmPartners::SetRoot(osys::Object* object) {
    if (object && object->isDeleted())
        object = nullptr;
    // Binding comes first because it may replace the handles; the root and the list are then set
    // on the new ones.
    if (object)
        Bind(object);
    osys::ObjectList partners;
    if (IsA(object, "PropHavingObject")) {
        TObjectSpace* space = FindObjectSpace(object);
        try {
            // The list is read once into a local, so a failure halfway leaves no partial rows in
            // the grid.
            partners = space->Evaluator()->evaluate(QStringLiteral("partners"), object).objects();
            // The documents of every row in one pass, not one fetch per row as the grid draws.
            CollectRelatedDocuments(space, partners);
        } catch (const std::exception& e) {
            TellLater(std::current_exception());
            // The rows read so far are dropped; the pane stays usable.
            partners = osys::ObjectList();
            if (TCustomApplication* app = ApplicationInstance(); app && app->Tracer())
                app->Tracer()->Trace(
                    QStringLiteral("TfrmPartners.SetRoot: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Binding the same object again (after the settings dialog, a refresh) keeps the focused row.
    osys::Object* focused = object && object == GetRoot() ? FocusedPartner() : nullptr;
    if (brhRoot_)
        brhRoot_->setValue(object);
    if (brhPartners_)
        brhPartners_->SetList(partners);
    tv->RefreshData();
    tv->ClearSelection();
    // The partner is looked up by identity, since its position may have moved: focused in row 2
    // before and found at 4 now, it is focused in row 4. If it has left the list, no row is
    // restored.
    if (focused && partners.indexOf(focused) >= 0)
        tv->FocusRecord(partners.indexOf(focused));
    UpdateActions();
}

osys::Object* TfrmPartners::GetRoot() {
    return brhRoot_ ? brhRoot_->object() : nullptr;
}

// Focuses the row of the object, if it is listed. Null and unlisted objects leave the selection
// and the keyboard focus alone.
void TfrmPartners::LocateObject(osys::Object* object) {
    // A binding not listed yet is listed with the object it binds.
    if (object && !Partners().contains(object) && IsA(object, "Binding1C"))
        if (osys::Object* owner = Follow(object, "propHavingObject"))
            SetRoot(owner);
    // Read again here because SetRoot above may have replaced the list.
    const QList<osys::Object*> rows = Partners();
    const int row = rows.indexOf(object);
    if (row < 0)
        return;
    tv->ClearSelection();
    tv->FocusRecord(row);
    tv->setFocus();
    UpdateActions();
}

void TfrmPartners::SetGridFont(const QFont& font) {
    SetGridViewFont(tv, font);
}

// The partner of the focused grid row. The actions work on this object, and the zone reports it as
// its current one.
osys::Object* TfrmPartners::FocusedPartner() {
    return ObjectOfRow(tv, tv->GetFocusedRecordIndex());
}

QList<osys::Object*> TfrmPartners::Partners() const {
    QList<osys::Object*> rows;
    if (brhPartners_)
        for (osys::Object* o : brhPartners_->List())
            rows << o;
    return rows;
}

// Like the two methods below, this answers for a form without a zone too: not active, no edit
// mode, no back link.
bool TfrmPartners::ZoneActive() const {
    return zone_ && zone_->IsActive();
}

bool TfrmPartners::ZoneEditMode() const {
    return zone_ && zone_->EditMode();
}

TCustomZone* TfrmPartners::BackLink() const {
    return zone_ ? zone_->BackLink() : nullptr;
}

// The actions are brought up to date before the dependants are told, so the menu already matches
// the new row if one of them looks back at this pane.
void TfrmPartners::FocusChanged() {
    UpdateActions();
    if (zone_)
        zone_->NotifyDependants();
}

// Recomputes every action from the focused row, the zone's state and the user's rights. The
// commands that change data call it again before they run and then test their action, so a state
// left over from an earlier focus or mode does not count.
void TfrmPartners::UpdateActions() {
    // An action is never enabled while hidden, which matters because its shortcut would otherwise
    // be open to use without a visible menu item.
    auto set = [](QAction* action, bool visible, bool enabled) {
        action->setVisible(visible);
        action->setEnabled(visible && enabled);
    };
    osys::Object* p = FocusedPartner();
    auto* business = dynamic_cast<TBusinessClassesRoot*>(p);
    const bool active = ZoneActive();
    const bool editing = ZoneEditMode();
    const TClientServices& services = ClientServices();

    // Changing needs edit mode, an active zone and the right to the object. A TypoSizeValue has no
    // check of its own: the right is asked for its sortament, and without a sortament the change
    // is refused.
    bool mayChange = false;
    if (editing && active && p) {
        if (IsA(p, "SortamentEx"))
            mayChange = TdmAdmin::Rights().CanChangeObject(p);
        else if (IsA(p, "TypoSizeValue"))
            if (osys::Object* sortament = Follow(p, "sortament"))
                mayChange = TdmAdmin::Rights().CanChangeObject(sortament);
    }
    set(ActionChange, mayChange, mayChange);
    // These three build on each other: the favourites and the document card are offered only where
    // details are, and each also depends on its service being registered.
    const bool details = active && business && business->CanRunInform();
    set(ActionDetails, details, details);
    set(ActionAddToFavorites, details, details && bool(services.AddToFavorites));
    const bool card = details && services.DocumentCard && services.DocumentCardAvailable &&
                      services.DocumentCardAvailable(p);
    set(ActionPerlax, card, card);
    // Here visible and enabled differ: in edit mode a binding without the needed right still shows
    // the item, but greyed.
    const bool binding = editing && IsA(p, "Binding1C");
    set(ActionDelete1C, binding, binding && TdmAdmin::Rights().CanChange(56));

    // All tabs are hidden first, since the branches below only decide about the items that fit the
    // row's class; the others would keep the state of the previous row.
    for (QAction* a : mnShowOnTab->actions())
        set(a, false, false);
    auto show = [&set](QAction* a, bool on) { set(a, on, on); };
    // A tree element goes to the tab of its own class. A document proxy goes to each document tab
    // for which its document has a proxy.
    if (IsA(p, "AbsTreeElement")) {
        show(ActionShowMaterials, IsA(p, "Material") || IsA(p, "MaterialGroup"));
        show(ActionShowShapes, IsA(p, "Shape") || IsA(p, "ShapeGroup"));
        show(ActionShowProcessings, IsA(p, "Processing") || IsA(p, "ProcessingGroup"));
        show(ActionShowSortaments, IsA(p, "Sortament") || IsA(p, "SortamentGroup"));
        if (IsA(p, "GOST_Proxy")) {
            show(ActionShowGostMat, DocumentProxyOfKind(p, lkGostMat) != nullptr);
            show(ActionShowGostSort, DocumentProxyOfKind(p, lkGostSort) != nullptr);
            show(ActionShowGostTU, DocumentProxyOfKind(p, lkGostTU) != nullptr);
        }
    } else if (IsA(p, "SortamentEx") && BackLink()) {
        // A SortamentEx belongs to both a material and a sortament, so these two are offered
        // without a test. The others need a path that ends at an object: no shape on the
        // sortament, no shapes tab.
        show(ActionShowMaterials, true);
        show(ActionShowSortaments, true);
        show(ActionShowProcessings, Follow(p, "sortamentMaterial.sortament.processing") != nullptr);
        show(ActionShowShapes, Follow(p, "sortamentMaterial.sortament.shape") != nullptr);
        show(ActionShowGostMat, Follow(p, "sortamentMaterial.material.gost_Mat") != nullptr);
        show(ActionShowGostSort, Follow(p, "sortamentMaterial.sortament.gost_SORT") != nullptr);
        show(ActionShowGostTU, Follow(p, "sortamentMaterial.gost_TU") != nullptr);
    }
    // The submenu itself is shown only when at least one of its items is, so this has to come
    // after they are set.
    bool any = false;
    for (QAction* a : mnShowOnTab->actions())
        any = any || a->isVisible();
    set(mnShowOnTab->menuAction(), any, any);
}

void TfrmPartners::DetailsExecute() {
    auto* p = dynamic_cast<TBusinessClassesRoot*>(FocusedPartner());
    if (p && p->CanRunInform())
        p->RunInform();
}

void TfrmPartners::ChangeExecute() {
    UpdateActions();
    auto* p = dynamic_cast<TBusinessClassesRoot*>(FocusedPartner());
    if (!p || !ActionChange->isEnabled())
        return;
    p->RunUpdate();
    // The update may have changed the texts shown in the row, so the grid reads them again; the
    // list itself stays as it was.
    tv->RefreshData();
}

// Change wins over details: with both enabled the row is opened for editing, with neither the
// double click does nothing.
void TfrmPartners::DoubleClicked() {
    UpdateActions();
    if (ActionChange->isEnabled())
        ChangeExecute();
    else if (ActionDetails->isEnabled())
        DetailsExecute();
}

// Turns the focused partner into a location text for the wanted tab and has the back-link zone
// find it. When there is no zone, no target or no text, the tab stays as it is.
void TfrmPartners::ShowOnTab(int kind) {
    osys::Object* p = FocusedPartner();
    TCustomZone* backLink = BackLink();
    if (!p || !backLink)
        return;
    osys::Object* target = p;
    // For the document tabs the row's proxy is exchanged for the proxy of the same document that
    // belongs to that tab. On the other tabs the partner itself is the target.
    if (IsA(p, "GOST_Proxy") && (kind == lkGostMat || kind == lkGostSort || kind == lkGostTU))
        target = DocumentProxyOfKind(p, kind);
    if (!target)
        return;
    std::unique_ptr<TLocationObject> location =
        TLocationObject::CreateForObject(target, nullptr, kind, &target->space());
    const QString text = location ? location->GetText() : QString();
    if (!text.isEmpty())
        backLink->LocateText(text, 7);
}

// The location text to store for the focused row, empty when there is none. A binding or a
// SortamentEx is placed on the back link's tab; other rows, and these two when no tab is known,
// get their general location.
QString TfrmPartners::FavoriteLocationText() {
    osys::Object* p = FocusedPartner();
    if (!p)
        return {};
    TCustomZone* backLink = BackLink();
    const int kind = backLink ? backLink->GetLocationKind() : lkInvalid;
    if (IsA(p, "Binding1C") && kind != lkInvalid) {
        // The bound object's location with the binding at its end, on the tab the user works in.
        osys::Object* owner = Follow(p, "propHavingObject");
        std::unique_ptr<TLocationObject> location =
            owner ? TLocationObject::CreateForObject(owner, nullptr, kind, &p->space()) : nullptr;
        // An empty location of the owner is refused, otherwise the text would hold the binding
        // alone with no path to it.
        if (!location || location->GetCount() == 0)
            return {};
        location->Add(p);
        return location->GetText();
    }
    if (IsA(p, "SortamentEx") && kind != lkInvalid) {
        std::unique_ptr<TLocationObject> location =
            TLocationObject::CreateForObject(p, nullptr, kind, &p->space());
        return location ? location->GetText() : QString();
    }
    return GetObjectLocationText(p);
}

void TfrmPartners::AddToFavoritesExecute() {
    const QString text = FavoriteLocationText();
    if (!text.isEmpty() && ClientServices().AddToFavorites)
        ClientServices().AddToFavorites(text, 2, window());
}

void TfrmPartners::OpenInSystemExecute() {
    osys::Object* p = FocusedPartner();
    if (!p || !ClientServices().DocumentCard)
        return;
    TClientServices::TWindowArgs args;
    args.owner = window();
    args.start = p;
    ClientServices().DocumentCard(args);
}

// Deletes the focused binding after a question. The menu state is recomputed first, so the edit
// mode and the right are tested as they are now.
void TfrmPartners::DeleteBindingExecute() {
    UpdateActions();
    osys::Object* p = FocusedPartner();
    if (!IsA(p, "Binding1C") || !ActionDelete1C->isEnabled())
        return;
    if (!ConfirmDelete())
        return;
    TObjectSpace* space = FindObjectSpace(p);
    TUndoManager* undo = space ? space->UndoManager() : nullptr;
    // A block is opened only when no change is already under way; inside a running one, or without
    // an undo manager, null is passed instead.
    const bool own = undo && !undo->InChanges();
    auto* binding = dynamic_cast<TBinding1C*>(p);
    // The name is taken while the binding still exists, as it labels the block after the deletion.
    const QString what =
        binding ? Text("связь с элементом 1С «%1»").arg(binding->GetName()) : Text("связь с элементом 1С");
    // Written at once in a block of its own; a refused save brings the binding back and is told.
    ChangeInUndoBlock(own ? undo : nullptr, what, [p] { p->deleteObject(); });
    // Reads the partners of the same root again, so the list agrees with the space whether the
    // deletion held or was taken back.
    SetRoot(GetRoot());
}

// Registers the maker of the pane, through which a zones manager gets it without knowing the
// class.
void RegisterPartnersPane() {
    ClientServices().PartnersZone = [](TZonesManager& manager) -> TCustomZone* {
        // The first zone becomes the back link, whose tab decides the locations. It is taken
        // before the pane is added, so the pane cannot become its own back link; with no zones yet
        // the link is null.
        TCustomZone* treeZone = manager.Zones().Count() > 0 ? manager.Zones().Items(0) : nullptr;
        auto* zone = manager.AddZone<TPartnersZone>();
        zone->SetBackLink(treeZone);
        return zone;
    };
}
