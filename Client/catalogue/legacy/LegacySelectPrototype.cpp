/*
 * Lets the user pick the material or sortament instance to be mapped to a classification leaf. One
 * window is kept and reused: each call sets the object space, then the leaf, which rebuilds the
 * tree, runs the window modally, reads the result and releases both again. The kind of leaf
 * decides how deep the tree goes and what may be chosen; a sortament choice leads on to a second
 * picker for the instance. Shortly after showing, the window goes to the object mapped at present.
 * Favourites offer another way to the same result, and commands run through a common wrapper that
 * reports failures and refreshes the actions.
 */
#include "Client/catalogue/legacy/LegacySelectPrototype.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/pickers/SelectSortamentEx.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

namespace {

// The font page of the material tree (colours of applicable and other elements).
constexpr int kMaterialFontPage = 1;
// The tree explorer's material tree; only elements, no groups.
constexpr int kSearchKind = 0;
constexpr unsigned char kSearchFlags = 2;

// The guarded pointer turns null when the window is destroyed, whoever does it, so the next call
// simply creates a new one.
QPointer<TfrmLegacySelectPrototype>& Window() {
    static QPointer<TfrmLegacySelectPrototype> window;
    return window;
}

// Gives null for null, for another class and for a deleted object, so one test covers all three.
template <class T> T* Alive(osys::Object* object) {
    auto* typed = dynamic_cast<T*>(object);
    return typed && !typed->isDeleted() ? typed : nullptr;
}

// The sortament's pair with the material; none when they are not linked.
TSortamentMaterial* PairOf(TSortament* sortament, const TMaterial* material) {
    if (!sortament || !material)
        return nullptr;
    // Null entries are skipped and the first pair with this material wins.
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (pair && pair->GetMaterial() == material)
            return pair;
    return nullptr;
}

} // namespace

TfrmLegacySelectPrototype::TfrmLegacySelectPrototype(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmLegacySelectPrototype"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор материала/сортамента")));
    SetHelpContext(309);
    resize(518, 459);
    setMinimumSize(460, 200);
    // The actions come first, since the toolbar, the context menu and the button captions below
    // are all taken from them.
    ActionSelect =
        NamedWindowAction("ActionSelect", "Вы&брать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionCollapse = NamedWindowAction("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5), this);
    ActionExit = NamedWindowAction("ActionExit", "В&ыход", QKeySequence(Qt::Key_Escape), this);
    ActionFavorites = NamedWindowAction("ActionFavorites", "Избранное...", QKeySequence(Qt::Key_F6), this);
    ActionFavorites->setCheckable(true);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);

    auto* layout = new QVBoxLayout(this);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->addActions({ActionSelect, ActionCollapse, ActionFavorites, ActionInform});
    tbMain->addSeparator();
    layout->addWidget(tbMain);

    btvMaterial = new TcxBoldTreeView(this);
    btvMaterial->setObjectName(QStringLiteral("btvMaterial"));
    btvMaterial->setHeaderHidden(true);
    btvMaterial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btvMaterial->setDragEnabled(true);
    btvMaterial->setDragDropMode(QAbstractItemView::DragOnly);
    // The selection stays visible when the focus leaves the tree.
    QPalette palette = btvMaterial->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                     palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    btvMaterial->setPalette(palette);
    // Children are loaded only when a node is expanded; AfterShow therefore has to fetch them
    // itself before it can look for a row.
    btvMaterial->SetNodeExpansion(osys::NodeExpansion::neDemand);
    if (TdmCommonUtils* dm = dmCommonUtils())
        btvMaterial->SetImages(dm->ImageListTreeView);
    btvMaterial->SetOnGetImageIndex(TreeNodeImageHandler(false));
    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    for (QAction* action : {ActionSelect, ActionCollapse, ActionFavorites, ActionInform, ActionExit}) {
        // Puts a separator before each entry except the first, so the menu neither starts nor ends
        // with one.
        if (!pmTree->isEmpty())
            pmTree->addSeparator();
        pmTree->addAction(action);
    }
    btvMaterial->SetPopupMenu(pmTree);
    layout->addWidget(btvMaterial, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(ActionSelect->text(), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefault(true);
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("С&правка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnExit = new QPushButton(ActionExit->text(), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnSelect, btnHelp, btnExit})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Delays AfterShow by 100 ms, because it may open a second modal window, which should appear
    // over this one once it is on screen. Being single shot, it has to be started again at each
    // showing.
    TimerAfterShow = new QTimer(this);
    TimerAfterShow->setObjectName(QStringLiteral("TimerAfterShow"));
    TimerAfterShow->setInterval(100);
    TimerAfterShow->setSingleShot(true);

    // Must exist before the first UpdateActions, which uses sbSearch without a check. The exit
    // action is added to the toolbar afterwards so that it stands behind the search box.
    sbSearch =
        AddContainsSearchBar(this, QStringLiteral("tbMain"), 80, [this](int button) { Search(button); });
    tbMain->addSeparator();
    tbMain->addAction(ActionExit);

    // Its own favourites: no Qt owner (a window of its own), kept above this one, its settings under
    // this window's.
    favorites_ = new TfrmFavorites;
    favorites_->setWindowFlags(Qt::Window);
    favorites_->OwnerForm = this;

    // The buttons trigger the actions instead of calling the commands, so click, shortcut and menu
    // share one path and one enabled state.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnExit, &QPushButton::clicked, ActionExit, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Run([this] { Select(); }); });
    ConnectGuarded(ActionCollapse, &QAction::triggered, btvMaterial, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionFavorites, &QAction::triggered, this, [this] { Run([this] { ShowFavorites(); }); });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] { Run([this] { Inform(); }); });
    connect(TimerAfterShow, &QTimer::timeout, this, [this] { Run([this] { AfterShow(); }); });
    // Selection and current node can change separately, so both signals refresh the actions. The
    // model reset needs its own connection, as a selection model emits neither of them when it is
    // reset.
    connect(btvMaterial->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    connect(btvMaterial->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    connect(btvMaterial->model(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    UpdateActions();
}

TfrmLegacySelectPrototype::~TfrmLegacySelectPrototype() {
    // The tree model is a child widget's and outlives the handle members, so it must let go of
    // them first.
    UnbindTree();
    // The favourites window has no Qt parent that would delete it.
    delete favorites_;
}

void TfrmLegacySelectPrototype::SetObjectSpace(TObjectSpace* space) {
    // The tree is released while the old space is still set, before the base class forgets it.
    if (!space)
        UnbindTree();
    TObjectSpaceForm::SetObjectSpace(space);
}

bool TfrmLegacySelectPrototype::IsMaterialLeaf() const {
    return leaf_ && ClassificationLeafIsMaterial(leaf_);
}

void TfrmLegacySelectPrototype::SetLeaf(TClassificationLeaf* leaf) {
    // The leaf is stored before BindTree, which asks it how deep the tree may go. The result
    // starts as the object mapped at present, so leaving without a choice hands that one back.
    leaf_ = leaf && !leaf->isDeleted() ? leaf : nullptr;
    result_ = leaf_ ? leaf_->GetProtoType() : nullptr;
    chosenMaterial_ = nullptr;
    chosenSortament_ = nullptr;
    BindTree();
    UpdateActions();
}

// The tree is made afresh for every call: the object space may have been replaced by a refresh since
// the last one, so only the ids of the bookmark are carried over.
void TfrmLegacySelectPrototype::BindTree() {
    // Everything is released even if no new tree can be built, so without a space or evaluator the
    // tree is left empty and not on old objects.
    UnbindTree();
    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    variables_ = std::make_unique<osys::OclVariables>(system_.get());
    const bool isMaterial = IsMaterialLeaf();
    // Read by the expressions below. For a material leaf it is true, and each visible group or
    // material passes; otherwise an element must be visible and also abilited. A visible material
    // with abilited false thus appears only for a material leaf.
    variables_->setValue(QStringLiteral("varIsMaterial"), osys::Value::boolean(isMaterial));

    QList<osys::NodeDescription> levels{
        TreeLevel("MaterialGroup", "name",
                  {TreePart("parts->filterOnType(MaterialGroup)->select(visible and (varIsMaterial or "
                            "abilited))->orderby(name)",
                            "MaterialGroup"),
                   TreePart("parts->filterOnType(Material)->select(visible and (varIsMaterial or "
                            "abilited))->orderby(name)",
                            "Material")}),
        // A material leaf takes a material: its tree ends at the vodudorud.
        TreeLevel("Material", "nameAndDocument",
                  isMaterial ? QList<osys::ListPart>{}
                             : QList<osys::ListPart>{TreePart(
                                   "sortamentMaterial->select(visible and (varIsMaterial or "
                                   "abilited))->orderby(sortament.nameAndDocument)",
                                   "SortamentMaterial")}),
        TreeLevel("SortamentMaterial", "sortament.nameAndDocument")};
    // The renderer keeps a plain pointer to the window, which holds because the destructor unbinds
    // the tree before the window goes.
    for (osys::NodeDescription& level : levels)
        level.renderer = [this](osys::Object* object, osys::Subscriber& subscriber) {
            return Render(object, subscriber);
        };
    if (TUserConfig* config = ObjectSpace->GetCurrentConfig())
        config->EnsureFontManagedPage(kMaterialFontPage);
    // Variables, levels and root parts are all in place before the handle is set below, as setting
    // it gives the tree its objects and the expressions name varIsMaterial.
    osys::ObjectTreeModel* model = btvMaterial->GetBoldProperties();
    model->setVariables(variables_.get());
    model->setNodeDescriptions(levels);
    model->setRootParts(
        {TreePart("MaterialGroup.allInstances->select((partOf=nil) and visible and (varIsMaterial or "
                  "abilited))->orderby(name)",
                  "MaterialGroup")});
    btvMaterial->SetBoldHandle(system_.get());
    // Only now are there nodes to find; the position comes from the last tree that UnbindTree
    // released.
    if (!bookMark_.isEmpty())
        btvMaterial->LocateBookMark(bookMark_);
}

void TfrmLegacySelectPrototype::UnbindTree() {
    osys::ObjectTreeModel* model = btvMaterial->GetBoldProperties();
    // A tree without a root handle has no position to save, so repeated calls keep the earlier
    // bookmark; an empty mark does not overwrite it either.
    if (model->rootHandle()) {
        const osys::TreeBookMark mark = btvMaterial->BookMark(false);
        if (!mark.isEmpty())
            bookMark_ = mark;
    }
    // The model drops the handle and variables before they are destroyed, and the system handle
    // goes last because the variables were built on it.
    model->setRootHandle(nullptr);
    model->setVariables(nullptr);
    variables_.reset();
    system_.reset();
    // These point to objects of the space being released and must not survive it.
    chosenMaterial_ = nullptr;
    chosenSortament_ = nullptr;
}

// Computes a node's colour and registers what it depends on. Each evaluation passes the
// subscriber, so a later change of a name, of abilited or of the page's settings draws the node
// again.
osys::NodeStyle TfrmLegacySelectPrototype::Render(osys::Object* object, osys::Subscriber& subscriber) {
    osys::NodeStyle style;
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    if (!object || !config || !system_)
        return style;
    osys::ocl::Evaluator& ocl = system_->evaluator();
    try {
        // What repaints the node: the names it shows and its applicability.
        if (dynamic_cast<TSortamentMaterial*>(object)) {
            // The value is thrown away; the evaluation is there only for its subscription.
            ocl.evaluate(QStringLiteral("material.name"), object, nullptr, &subscriber);
            ocl.evaluate(QStringLiteral("sortament.name"), object, nullptr, &subscriber);
        } else if (dynamic_cast<TNameAbleObject*>(object)) {
            ocl.evaluate(QStringLiteral("name"), object, nullptr, &subscriber);
        }
        const bool abilited = ocl.evaluate(QStringLiteral("abilited"), object, nullptr, &subscriber).isTrue();
        TFontManagedPage* page = config->EnsureFontManagedPage(kMaterialFontPage);
        // With the page's own colours unchecked the default style is returned, but the
        // subscription made here still notices when they are checked later.
        if (!ocl.evaluate(QStringLiteral("checked"), page, nullptr, &subscriber).isTrue())
            return style;
        const QString color = abilited ? QStringLiteral("colorAbilited") : QStringLiteral("colorNotAbilited");
        style.color =
            ColorToQColor(TColor(ocl.evaluate(color, page, nullptr, &subscriber).value().asInteger()));
    } catch (...) {
        // An exception must not escape into the tree's painting, so it is handed over to be told
        // later and the node is drawn with the default style.
        TellLater(std::current_exception());
        // A node that cannot tell its applicability keeps the tree's colours.
    }
    return style;
}

void TfrmLegacySelectPrototype::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Read at each showing, so a font changed in the settings since the last call takes effect.
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        btvMaterial->setFont(config->EnsureFontManagedPage(kMaterialFontPage)->GetFont());
    btnSelect->setIcon(QIcon());
    btnExit->setIcon(QIcon());
    TimerAfterShow->start();
}

// Moves to the mapped object. A material is located directly; for a sortament instance its
// material is located, its children are loaded, the row of its pair is shown and the instance
// picker opens at once. With nothing mapped only the actions are refreshed.
void TfrmLegacySelectPrototype::AfterShow() {
    TimerAfterShow->stop();
    osys::Object* prototype = leaf_ && !leaf_->isDeleted() ? leaf_->GetProtoType() : nullptr;
    if (auto* material = Alive<TMaterial>(prototype)) {
        btvMaterial->LocateObject(material, false);
    } else if (auto* instance = Alive<TSortamentEx>(prototype)) {
        TSortamentMaterial* pair = instance->GetSortamentMaterial();
        TMaterial* material = pair ? pair->GetMaterial() : nullptr;
        if (const TBoldTreeNode node =
                material ? btvMaterial->LocateObject(material, false) : TBoldTreeNode()) {
            QAbstractItemModel* model = btvMaterial->model();
            const QModelIndex parent = node.Index();
            // The children may not have been loaded yet, in which case rowCount below would be 0
            // and the pair would never be found.
            if (model->canFetchMore(parent))
                model->fetchMore(parent);
            btvMaterial->expand(parent);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const TBoldTreeNode child = btvMaterial->NodeOf(model->index(row, 0, parent));
                // Compares object identity, not names, so pairs with equal captions are not mixed
                // up.
                if (child.Object() == pair) {
                    btvMaterial->ShowNode(child, false);
                    break;
                }
            }
        }
        // The selection may just have moved, and the picker that follows blocks this function
        // until it closes.
        UpdateActions();
        if (pair) {
            QPointer<TfrmLegacySelectPrototype> self(this);
            osys::Object* chosen = ShowSelectSortamentEx(ObjectSpace, pair, true, instance);
            // The picker runs its own event loop, in which this window may be destroyed; no member
            // may be touched after that.
            if (!self)
                return;
            // A cancelled picker leaves this window open on the located pair, so the user can
            // choose another.
            if (chosen) {
                result_ = chosen;
                accept();
                return;
            }
        }
    }
    UpdateActions();
}

void TfrmLegacySelectPrototype::UpdateActions() {
    // Both choices are worked out anew from the selection each time, so nothing remains from a
    // node selected before.
    chosenMaterial_ = nullptr;
    chosenSortament_ = nullptr;
    const TBoldTreeNode selected = btvMaterial->GetSelected();
    const bool any = selected && selected.Object();
    ActionSelect->setEnabled(any);
    ActionInform->setEnabled(any);
    btnSelect->setEnabled(any);
    sbSearch->Controller()->UpdateActions();
    if (!any)
        return;
    // Walks from the selected node up to the root. For group, material, pair with the pair
    // selected, it first yields the sortament and then the material; with the material selected
    // only the material is set, and with the group neither.
    for (TBoldTreeNode node = selected; node; node = node.Parent()) {
        if (auto* material = Alive<TMaterial>(node.Object()))
            chosenMaterial_ = material;
        else if (auto* pair = Alive<TSortamentMaterial>(node.Object()))
            chosenSortament_ = pair->GetSortament();
    }
    // A material leaf is content with a material, another leaf needs both parts. Details stay
    // available for any node with an object, even where selecting is off.
    const bool select = IsMaterialLeaf() ? chosenMaterial_ != nullptr : chosenMaterial_ && chosenSortament_;
    ActionSelect->setEnabled(select);
    btnSelect->setEnabled(select);
}

void TfrmLegacySelectPrototype::Select() {
    // The choice is worked out again before use instead of relying on the last selection signal.
    UpdateActions();
    if (!ActionSelect->isEnabled())
        return;
    if (IsMaterialLeaf()) {
        result_ = chosenMaterial_;
        accept();
        return;
    }
    // The walk kept only material and sortament, so the pair linking them is looked up again; if
    // they are no longer linked, nothing happens.
    TSortamentMaterial* pair = PairOf(chosenSortament_, chosenMaterial_);
    if (!pair)
        return;
    // The instance mapped so far is offered as the preselection; a mapped material or a deleted
    // instance gives none.
    osys::Object* preselected = leaf_ ? Alive<TSortamentEx>(leaf_->GetProtoType()) : nullptr;
    QPointer<TfrmLegacySelectPrototype> self(this);
    osys::Object* chosen = ShowSelectSortamentEx(ObjectSpace, pair, true, preselected);
    if (self && chosen) {
        result_ = chosen;
        accept();
    }
}

void TfrmLegacySelectPrototype::Inform() {
    osys::Object* object = btvMaterial->GetCurrentObject();
    if (!ActionInform->isEnabled() || !object)
        return;
    // A pair stands for its sortament here, so the details shown are those of the sortament.
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        object = pair->GetSortament();
    if (auto* having = Alive<TPropHavingObject>(object))
        having->RunInform();
}

void TfrmLegacySelectPrototype::ShowFavorites() {
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    // Which kinds the favourites may hand back: all kinds of the program, none available, then those
    // the leaf takes (none at all for another leaf: nothing is restricted).
    std::unique_ptr<TAPIElements> allowed = TAPIElements::CreateCopy(DefaultObjectKinds());
    allowed->SetFlagAll(1, false);
    auto available = [&allowed](const char* cls) {
        if (TAPIClass* kind = allowed->FindByClass(QString::fromLatin1(cls)))
            kind->SetAvailable(true);
    };
    // A material leaf admits both kinds, an instance leaf only instances. For a leaf of neither
    // sort both branches are skipped.
    if (IsMaterialLeaf()) {
        available(TMaterial::ClassName);
        available(TSortamentEx::ClassName);
    } else if (leaf_ && ClassificationLeafIsSortamentEx(leaf_)) {
        available(TSortamentEx::ClassName);
    }
    // The options hold a plain pointer, so the copy has to stay alive until SelectModal below has
    // returned.
    options.AllowedClasses = allowed.get();
    options.ObjectSpace = ObjectSpace;
    options.OwnerWindow = this;
    QPointer<TfrmLegacySelectPrototype> self(this);
    options.OnClose = [self](TfrmFavorites*) {
        if (self)
            self->ActionFavorites->setChecked(false);
    };
    // Marks the action while the favourites are open. Setting the mark in code triggers nothing,
    // so the command does not start itself again.
    ActionFavorites->setChecked(true);
    const QString text = SelectModal(favorites_, options);
    // The window may have been destroyed while the favourites were open; the space is checked
    // separately because it can be taken away without the window going.
    if (!self)
        return;
    ActionFavorites->setChecked(false);
    if (text.isEmpty() || !ObjectSpace)
        return;
    // The favourites answer with a text, which is resolved to an object in the current space; a
    // text that leads nowhere ends without a result.
    const std::unique_ptr<TLocationObject> location =
        TLocationObject::CreateFromText(text, ObjectSpace->GetSystem());
    osys::Object* target = location ? location->GetTarget() : nullptr;
    // The answer is a material or a sortament instance, whatever else the favourites hold.
    if (!Alive<TMaterial>(target) && !Alive<TSortamentEx>(target))
        return;
    result_ = target;
    accept();
}

void TfrmLegacySelectPrototype::Search(int mode) {
    TTreeExplorer* explorer = ObjectSpace ? ObjectSpace->TreeExplorer() : nullptr;
    if (!explorer)
        return;
    // The adapters live on the stack and are lent to the explorer for this one call; a null kind
    // of explorer has already ended the function.
    TkxSearchBoxExplorerAdapter box(*sbSearch);
    TBoldTreeViewExplorerAdapter view(*btvMaterial);
    Run([&] { explorer->FindWithCallback(kSearchKind, kSearchFlags, nullptr, &view, mode, &box); });
}

// Common frame for the commands: a standard exception is traced and shown to the user, and the
// actions are refreshed whether the command failed or not. Other exception types pass through.
void TfrmLegacySelectPrototype::Run(const std::function<void()>& command) {
    QPointer<TfrmLegacySelectPrototype> self(this);
    try {
        command();
    } catch (const std::exception& e) {
        if (self && GetTracer())
            GetTracer()->Trace(
                QStringLiteral("Выбор материала/сортамента: %1").arg(QString::fromUtf8(e.what())));
        ShowCommandFailure(e);
    }
    // A command may end with the window destroyed, so the guard is asked before any member is
    // used.
    if (self)
        UpdateActions();
}

// Reaches the favourites' tree only; this window's own tree takes its font from the configuration
// in showEvent.
void TfrmLegacySelectPrototype::SetFont(const QFont& font) {
    favorites_->SetTreeFont(font);
}

// Both accept and reject come through here. Stopping the timer matters when the window closes
// within its 100 ms: otherwise AfterShow could open the instance picker after the dialog has
// ended.
void TfrmLegacySelectPrototype::done(int result) {
    TimerAfterShow->stop();
    favorites_->close();
    TObjectSpaceForm::done(result);
}

osys::Object* SelectLegacyPrototype(TObjectSpace* space, osys::Object* object) {
    auto* leaf = Alive<TClassificationLeaf>(object);
    osys::Object* present = leaf ? leaf->GetProtoType() : nullptr;
    // Without a space nothing can be chosen, so the present object is handed back unchanged; for a
    // null, deleted or foreign object that is null.
    if (!space || !leaf)
        return present;
    QPointer<TfrmLegacySelectPrototype>& window = Window();
    if (!window) {
        window = new TfrmLegacySelectPrototype;
        // The window has no parent, so its end is tied to that of the application, provided an
        // application object exists.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window.data(),
                             &QObject::deleteLater);
    }
    // A call while the window is open elsewhere leaves that call's leaf alone (ShowModal reports it).
    if (window->isVisible()) {
        window->ShowModal();
        return present;
    }
    // The space must be set before the leaf, because SetLeaf builds the tree on it.
    window->SetObjectSpace(space);
    window->SetLeaf(leaf);
    window->ShowModal();
    // The window can be destroyed during its modal run; the mapping then stays as it was.
    if (!window)
        return present;
    // Has to be read before the leaf is cleared, since SetLeaf(nullptr) resets the result too.
    osys::Object* result = window->Result();
    // Nothing of this call stays with the window: a refresh may replace the space before the next.
    window->SetObjectSpace(nullptr);
    // With no space left this builds no new tree; it only clears the leaf, the result and the
    // choices. The bookmark stays for the next call.
    window->SetLeaf(nullptr);
    return result;
}

// Null until the first selection has created the window, and again after it has been freed.
TfrmLegacySelectPrototype* LegacySelectPrototypeWindow() {
    return Window();
}

void FreeLegacySelectPrototype() {
    // The guarded pointer clears itself on deletion, so a second call deletes null and has no
    // effect.
    delete Window().data();
}
