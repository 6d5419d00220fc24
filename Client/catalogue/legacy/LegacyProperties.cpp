/*
 * Shows the external properties of one classification leaf in a grid and runs the commands on the
 * focused one. The zone passes its source's current object to the form, which binds a chain of
 * handles on the leaf's object space: system, leaf reference, variables, then the evaluated
 * property list that feeds the grid through a picture model and a grouping proxy. Later leaves of
 * the same space only replace the reference value; another space, or the closing of the current
 * one, tears the chain down. Commands read the focused row afresh and end by refreshing the
 * enabled states. The same form also serves as a standalone pane, created through a factory in the
 * client services.
 */
#include "Client/catalogue/legacy/LegacyProperties.h"

#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/legacy/ExternalPropEditor.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// With varViewInherited true each property passes; with it false only those whose inhFrom is nil
// remain. The variable name must match the one set in Bind and ViewInherited.
const char* const kExtPropExpression =
    "externalProp->\rselect(varViewInherited or (inhFrom=nil))->\rorderby(externalPropDef.name)";
constexpr int kInheritedPicture = 20;
// The location kind of "Найти сопоставленный объект".
constexpr int kPrototypeLocationKind = 7;

// Gives null for an invalid index, a row without an object or an object of another class, so
// callers test the result instead of the row kind.
TExternalProp* PropOf(const QModelIndex& index) {
    return dynamic_cast<TExternalProp*>(index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
}

} // namespace

// ============================================================================ zone

TLegacyPropertiesZone::~TLegacyPropertiesZone() {
    // The pointer has already turned null if a docking panel destroyed the form first, and
    // deleting null does nothing, so the form is never freed twice.
    delete form_.data();
}

// The command for the mapped object is switched on here for each zone; the standalone pane
// switches it off again after its zone exists.
void TLegacyPropertiesZone::Initialize() {
    form_ = new TfrmLegacyProperties(this);
    form_->SetShowPrototype(true);
}

QWidget* TLegacyPropertiesZone::GetControl() {
    return form_;
}

void TLegacyPropertiesZone::SourceChanged(TCustomZone* source) {
    if (!form_)
        return;
    // A missing source counts as no current object, so it empties the pane just as a node does.
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (auto* leaf = dynamic_cast<TClassificationLeaf*>(object))
        form_->SetLeaf(leaf);
    else if (!object || dynamic_cast<TClassificationNode*>(object))
        form_->SetLeaf(nullptr);
}

bool TLegacyPropertiesZone::OwnsControl(QWidget* control) {
    if (!form_ || !control)
        return false;
    // The grid is matched with its descendants because the focus may sit on an inner widget such
    // as its viewport; the tree of the mapped object is matched only as itself.
    if (control == form_->tv || form_->tv->isAncestorOf(control) || control == form_->tlPrototype)
        return true;
    // The viewer frame's own controls (its font size and italic switches).
    QWidget* viewer = form_->viewer ? form_->viewer->Widget() : nullptr;
    return viewer && viewer->isAncestorOf(control);
}

void TLegacyPropertiesZone::UpdateView() {
    TCustomZone::UpdateView();
    if (form_)
        form_->UpdateActions();
}

// ============================================================================ picture column

QVariant TLegacyPictureModel::data(const QModelIndex& index, int role) const {
    // Only the decoration of the first column is answered here; other roles and columns pass
    // through to the object model, so ObjectRole keeps working for PropOf on this proxy.
    if (index.column() == TfrmLegacyProperties::colPicture && role == Qt::DecorationRole) {
        TExternalProp* prop = PropOf(index);
        const TImageList* pictures = dmCommonUtils() ? dmCommonUtils()->ImageList : nullptr;
        // The index is checked against the list's size, so a shorter image list gives an empty
        // cell instead of a read past its end.
        if (prop && prop->GetInhFrom() && pictures && kInheritedPicture < pictures->Count())
            return pictures->Pixmap(kInheritedPicture);
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}

// ============================================================================ form

TfrmLegacyProperties::TfrmLegacyProperties(TCustomZone* zone) : TqorActiveZoneForm(zone) {
    setObjectName(QStringLiteral("frmLegacyProperties"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    root->addWidget(pcMain);

    auto* tsProperties = new QWidget(pcMain);
    tsProperties->setObjectName(QStringLiteral("tsProperties"));
    auto* propertiesLayout = new QVBoxLayout(tsProperties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    // The columns must be added in the order of the enum colPicture to colCategory, since the
    // picture model, the section width and the grouping address them by number. The first has no
    // expression, as its only content is the decoration.
    model_ = new osys::ObjectListModel(this);
    model_->addColumn(QString(), QString());
    model_->addColumn(QStringLiteral("externalPropDef.name"), QStringLiteral("Наименование"));
    model_->addColumn(QStringLiteral("display"), QStringLiteral("Значение"));
    model_->addColumn(QStringLiteral("externalPropDef.mUnitDesignation"), QStringLiteral("Ед.изм."));
    model_->addColumn(QStringLiteral("externalPropDef.category.name"), QStringLiteral("Категория"));
    // Rows travel from model_ through pictures_ to the grid's own proxy. An index taken from the
    // grid therefore belongs to the last proxy, and the object is fetched by role rather than by
    // casting internal pointers.
    pictures_ = new TLegacyPictureModel(this);
    pictures_->setSourceModel(model_);
    tv = new TGroupedGridView(tsProperties);
    tv->setObjectName(QStringLiteral("tv"));
    tv->proxy().setSourceModel(pictures_);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setRootIsDecorated(false);
    tv->header()->resizeSection(colPicture, 20);
    propertiesLayout->addWidget(tv, 1);
    pnPrototype = new QWidget(tsProperties);
    pnPrototype->setObjectName(QStringLiteral("pnPrototype"));
    auto* prototypeLayout = new QHBoxLayout(pnPrototype);
    auto* label = new QLabel(QStringLiteral("Сопоставленный объект"), pnPrototype);
    prototypeLayout->addWidget(label);
    btnPrototype = new QPushButton(pnPrototype);
    btnPrototype->setObjectName(QStringLiteral("btnPrototype"));
    btnPrototype->setFlat(true);
    prototypeLayout->addWidget(btnPrototype, 1);
    pnPrototype->hide();
    propertiesLayout->addWidget(pnPrototype);
    pcMain->addTab(tsProperties, QStringLiteral("Свойства"));

    // The pages of the mapped object; nothing fills them yet.
    tsViewer = new QWidget(pcMain);
    tsViewer->setObjectName(QStringLiteral("tsViewer"));
    auto* viewerLayout = new QVBoxLayout(tsViewer);
    // The factory is optional, and it may also return null; the page then stays empty and
    // OwnsControl skips the viewer.
    if (ClientServices().SortamentExViewer)
        viewer = ClientServices().SortamentExViewer(tsViewer);
    if (viewer)
        viewerLayout->addWidget(viewer->Widget());
    pcMain->addTab(tsViewer, QStringLiteral("Сопоставленный объект"));
    tlPrototype = new QTreeWidget(pcMain);
    tlPrototype->setObjectName(QStringLiteral("tlPrototype"));
    tlPrototype->setHeaderHidden(true);
    tlPrototype->setItemsExpandable(false); // it cannot be collapsed
    pcMain->addTab(tlPrototype, QStringLiteral("Сопоставленный объект"));
    connect(tlPrototype, &QTreeWidget::itemDoubleClicked, this, [this] { FindPrototype(); });

    // Builds a command that lives on both the form and the grid: the grid's copy fills its context
    // menu, and the shortcut works while the focus is anywhere inside. Each run is followed by
    // UpdateActions, because a command may change what the others depend on.
    auto action = [this](const char* name, const QString& caption, const QKeySequence& key,
                         std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        tv->addAction(a);
        ConnectGuarded(a, &QAction::triggered, this, [this, run] {
            run();
            UpdateActions();
        });
        return a;
    };
    // The lambda reads the member only when triggered, by which time the assignment on this line
    // is complete.
    ActionViewInherited = action("ActionViewInherited", QStringLiteral("Унаследованные свойства"),
                                 QKeySequence(Qt::ALT | Qt::Key_I),
                                 [this] { ViewInherited(ActionViewInherited->isChecked()); });
    ActionViewInherited->setCheckable(true);
    // Setting the check mark in code emits no triggered signal, so ViewInherited does not run
    // here; Bind reads the mark when it creates the variable.
    ActionViewInherited->setChecked(true);
    ActionInheritedSource =
        action("ActionInheritedSource", QStringLiteral("Информация об источнике свойства"),
               QKeySequence(Qt::Key_F3), [this] { InheritedSource(); });
    ActionChange = action("ActionChange", QStringLiteral("Изменить значение..."), QKeySequence(Qt::Key_F4),
                          [this] { ChangeValue(); });
    ActionGrouping =
        action("ActionGrouping", QStringLiteral("Группировка по категориям"),
               QKeySequence(Qt::ALT | Qt::Key_F), [this] { Group(ActionGrouping->isChecked()); });
    ActionGrouping->setCheckable(true);
    ActionFindPrototype = action("ActionFindPrototype", QStringLiteral("Найти сопоставленный объект"), {},
                                 [this] { FindPrototype(); });
    ActionFindPrototype->setVisible(false);
    tv->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The connection belongs to the selection model the grid has now. It must come after the grid
    // has its model, and replacing the selection model later would lose it.
    connect(tv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // The states are refreshed first so that the test sees the row just clicked; a double click on
    // a group row finds no property and triggers nothing.
    connect(tv, &QAbstractItemView::doubleClicked, this, [this] {
        UpdateActions();
        if (ActionChange->isEnabled())
            ActionChange->trigger();
    });
    // The mapped object is looked up at the click, not remembered from SetLeaf, so a leaf deleted
    // in between makes the button do nothing.
    ConnectGuarded(btnPrototype, &QPushButton::clicked, this, [this] {
        TClassificationLeaf* leaf = Leaf();
        if (auto* proto = leaf ? dynamic_cast<TBusinessClassesRoot*>(leaf->GetProtoType()) : nullptr;
            proto && proto->CanRunInform())
            proto->RunInform();
    });
    UpdateActions();
}

// The models are Qt children and are destroyed after the handle members. Without this call the
// object model would still point at a list handle that no longer exists.
TfrmLegacyProperties::~TfrmLegacyProperties() {
    Unbind();
}

// Takes the chain down from its user to its root: the model lets go of the list, then the list
// goes before the variables and the reference it was built on, and the system handle goes last.
// Calling it with nothing bound does no harm.
void TfrmLegacyProperties::Unbind() {
    disconnect(closingHook_);
    model_->setListHandle(nullptr);
    blhExtProp_.reset();
    variables_.reset();
    brhClassificationLeaf_.reset();
    system_.reset();
}

void TfrmLegacyProperties::Bind(TClassificationLeaf* leaf) {
    TObjectSpace* space = leaf ? FindObjectSpace(leaf) : nullptr;
    // Two leaves share a binding when their spaces use the same evaluator. Then the chain stays
    // and only the reference value changes, which keeps the cost of moving from leaf to leaf low.
    const bool sameSpace = system_ && space && &system_->evaluator() == space->Evaluator();
    if (!sameSpace && space && space->Evaluator()) {
        // Also drops the hook on the previous space, so at most one closing connection exists at a
        // time.
        Unbind();
        // The catalogue is read again or closed: the rows and the handles on its evaluator go before
        // its objects do; the next leaf binds the pane again.
        closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] {
            Unbind();
            btnPrototype->setText(QString());
            UpdateActions();
        });
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        brhClassificationLeaf_ =
            std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("ClassificationLeaf"));
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // The variable starts from the check mark, so a choice made while nothing was bound, or
        // under an earlier space, holds for the new list. It has to be set before the list handle
        // is built with these variables.
        variables_->setValue(QStringLiteral("varViewInherited"),
                             osys::Value::boolean(ActionViewInherited->isChecked()));
        blhExtProp_ = std::make_unique<osys::ListHandle>(
            brhClassificationLeaf_.get(), QString::fromUtf8(kExtPropExpression), variables_.get());
        model_->setListHandle(blhExtProp_.get());
    }
    // Runs for a null leaf too: the handles stay, the reference is emptied and the list with it.
    if (brhClassificationLeaf_)
        brhClassificationLeaf_->setValue(leaf);
}

void TfrmLegacyProperties::SetLeaf(TClassificationLeaf* leaf) {
    Bind(leaf);
    // The leaf is read back through Leaf() instead of using the argument, so a deleted leaf, or
    // one that could not be bound, leaves the button without text.
    TClassificationLeaf* bound = Leaf();
    osys::Object* proto = bound ? bound->GetProtoType() : nullptr;
    auto* named = dynamic_cast<TBusinessClassesRoot*>(proto);
    // A button's text reads '&' as a mnemonic: the display value is shown as it stands.
    btnPrototype->setText(
        named ? QString(named->GetDisplayValue()).replace(QLatin1Char('&'), QStringLiteral("&&"))
              : QString());
    UpdateActions();
}

// The reference handle is the only place the current leaf is kept. An unbound pane, a deleted
// object and an object of another class all read as no leaf.
TClassificationLeaf* TfrmLegacyProperties::Leaf() const {
    osys::Object* leaf = brhClassificationLeaf_ ? brhClassificationLeaf_->object() : nullptr;
    return leaf && !leaf->isDeleted() ? dynamic_cast<TClassificationLeaf*>(leaf) : nullptr;
}

void TfrmLegacyProperties::SetShowPrototype(bool on) {
    showPrototype_ = on;
    ActionFindPrototype->setVisible(on);
    UpdateActions();
}

// The first page is selected even when the tabs are shown, because with the bar hidden the user
// could not return from another page.
void TfrmLegacyProperties::SetTabsVisible(bool on) {
    pcMain->tabBar()->setVisible(on);
    pcMain->setCurrentIndex(0);
}

// Group rows of the proxy carry no property and are ruled out before the object is asked for. A
// property deleted while its row is still on screen counts as none.
TExternalProp* TfrmLegacyProperties::FocusedProp() const {
    const QModelIndex current = tv->currentIndex();
    if (!current.isValid() || tv->proxy().isGroupRow(current))
        return nullptr;
    TExternalProp* prop = PropOf(current);
    return prop && !prop->isDeleted() ? prop : nullptr;
}

// Reads the evaluated list rather than the grid, so grouping does not affect the order or add
// rows; properties hidden by varViewInherited are absent.
QList<TExternalProp*> TfrmLegacyProperties::Props() const {
    QList<TExternalProp*> props;
    if (blhExtProp_)
        for (osys::Object* o : blhExtProp_->list())
            if (auto* prop = dynamic_cast<TExternalProp*>(o))
                props << prop;
    return props;
}

// Must run after a change of focus, leaf or service-dependent state. The source command needs an
// inherited property as well as a filled service; the find command needs both its switch and a
// mapped object.
void TfrmLegacyProperties::UpdateActions() {
    TExternalProp* prop = FocusedProp();
    TClassificationLeaf* leaf = Leaf();
    ActionChange->setEnabled(prop != nullptr);
    ActionInheritedSource->setEnabled(prop && prop->GetInhFrom() &&
                                      bool(ClientServices().ShowInheritedPropValueInfo));
    ActionFindPrototype->setEnabled(showPrototype_ && leaf && leaf->GetProtoType());
}

// Without a binding there is no variable to set, and Bind picks the state up from the check mark
// later.
void TfrmLegacyProperties::ViewInherited(bool on) {
    if (variables_)
        variables_->setValue(QStringLiteral("varViewInherited"), osys::Value::boolean(on));
    // The grid shows the new list at once rather than on the next turn of the event loop.
    osys::DisplayQueue::instance().displayAll();
}

// Column -1 means no grouping. The category column is hidden while its values form the group rows,
// and the root decoration comes back with it so that groups can be collapsed.
void TfrmLegacyProperties::Group(bool on) {
    tv->proxy().setGroupColumn(on ? colCategory : -1);
    tv->setColumnHidden(colCategory, on);
    tv->setRootIsDecorated(on);
    if (on)
        tv->ExpandAll();
}

void TfrmLegacyProperties::ChangeValue() {
    TExternalProp* prop = FocusedProp();
    if (!prop)
        return;
    // A failing library or object system leaves the value as it was; the pane carries on.
    try {
        // Type 3 is flipped in place without the editor: \"0\" becomes \"1\", and \"1\", an empty
        // text or anything else becomes \"0\".
        if (prop->GetPropType() == 3) {
            prop->SetValue(prop->GetValue() == QLatin1String("0") ? QStringLiteral("1")
                                                                  : QStringLiteral("0"));
        } else if (ShowExternalPropEditor(prop)) {
            // Only an edit confirmed in the editor evaluates the classification roots again, and
            // only if the property's space still has an evaluator.
            if (TObjectSpace* space = FindObjectSpace(prop); space && space->Evaluator())
                EvaluateClassificationRoots(*space->Evaluator());
        }
        // Called after either branch, also when the editor returned false, so a listener must not
        // take the call as proof of a different value. An exception above skips it.
        if (OnValueChanged)
            OnValueChanged(prop);
    } catch (const std::exception& e) {
        // The user's change of the value: a refusal is told, never only traced.
        ShowCommandFailure(e);
    }
}

void TfrmLegacyProperties::InheritedSource() {
    TExternalProp* prop = FocusedProp();
    if (prop && prop->GetInhFrom() && ClientServices().ShowInheritedPropValueInfo)
        ClientServices().ShowInheritedPropValueInfo(prop->GetInhFrom());
}

// Reached from the command and from a double click in the tree, which ignores the command's
// enabled state; hence the checks for a leaf, a mapped object and a listener here.
void TfrmLegacyProperties::FindPrototype() {
    TClassificationLeaf* leaf = Leaf();
    osys::Object* proto = leaf ? leaf->GetProtoType() : nullptr;
    if (proto && OnLocate)
        OnLocate(GetObjectLocationText(proto), kPrototypeLocationKind);
}

// Forms a pair with AfterNotify: the check mark is kept over the notification and put back
// afterwards. The parameter is not used.
void TfrmLegacyProperties::BeforeNotify(int) {
    savedViewInherited_ = ActionViewInherited->isChecked();
}

void TfrmLegacyProperties::AfterNotify(int) {
    ActionViewInherited->setChecked(savedViewInherited_);
    // Restoring the mark alone would not reach the list, since setChecked does not trigger the
    // command; the variable is therefore set explicitly.
    ViewInherited(savedViewInherited_);
    UpdateActions();
}

// ============================================================================ standalone pane

namespace {

// Wraps a standalone zone behind the service interface. The manager owns the zone, and each call
// looks the form up again, because the panel may have destroyed it meanwhile; the calls then do
// nothing and Widget() gives null.
class TLegacyPropertiesPane : public TClientServices::ILegacyPropertiesPane {
public:
    explicit TLegacyPropertiesPane(QWidget* panel)
        : manager_(CreateStandalone<TLegacyPropertiesZone>(panel, nullptr)) {
        if (TfrmLegacyProperties* form = Form()) {
            form->SetShowPrototype(false);
            form->SetTabsVisible(false);
        }
    }
    QWidget* Widget() override { return Form(); }
    void SetLeaf(osys::Object* leaf) override {
        // An object that is not a leaf arrives as null after the cast and empties the pane.
        if (TfrmLegacyProperties* form = Form())
            form->SetLeaf(dynamic_cast<TClassificationLeaf*>(leaf));
    }
    void SetOnValueChanged(std::function<void(osys::Object* prop)> onChanged) override {
        // The callback is copied into the form's handler, which adapts the property type to the
        // general object type. An empty function is accepted and simply not called.
        if (TfrmLegacyProperties* form = Form())
            form->OnValueChanged = [onChanged](TExternalProp* prop) {
                if (onChanged)
                    onChanged(prop);
            };
    }

private:
    TfrmLegacyProperties* Form() const {
        auto* zone = manager_ ? manager_->FindZone<TLegacyPropertiesZone>() : nullptr;
        return zone ? zone->Form() : nullptr;
    }
    std::unique_ptr<TZonesManager> manager_;
};

} // namespace

// Only stores the factory; a pane is created at each call of it and belongs to the caller.
void RegisterLegacyPropertiesPane() {
    ClientServices().LegacyPropertiesPane =
        [](QWidget* panel) -> std::unique_ptr<TClientServices::ILegacyPropertiesPane> {
        return std::make_unique<TLegacyPropertiesPane>(panel);
    };
}
