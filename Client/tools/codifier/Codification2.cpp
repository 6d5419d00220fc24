/*
 * Shows the codification groups as a tree beside a grid of the current group's objects, and lets
 * the user pick objects or open one in the catalogue. One window serves repeated calls: Prepare
 * stores the call's arguments, showEvent clears the old selection and applies the locate text, and
 * Select gathers the choice that the caller reads after the modal run. A change of group flows
 * from the tree through GroupSelected into brhCurrentGroup, from which the grid's list is derived,
 * and then on to the path line and the commands. The registration at the end makes the codifier
 * windows reachable through the service, wizard and editor tables.
 */
#include "Client/tools/codifier/Codification2.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/LoadObjects.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// The captions are UTF-8 literals, so they are decoded before the localization looks them up.
QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

// A function-local static is made on the first call, so nothing depends on the order in which
// static objects are initialised.
TSingleInstance<TfrmCodification2>& Holder() {
    static TSingleInstance<TfrmCodification2> holder;
    return holder;
}

// The longest full code a locate text may carry.
constexpr int kMaxFullCode = 255;

} // namespace

// The space has to be set before Build, which reads ObjectSpace to decide whether it can make the
// handles.
TfrmCodification2::TfrmCodification2(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCodification2"));
    setWindowTitle(Text("Классификатор материалов по коду"));
    SetHelpContext(332);
    SetObjectSpace(space);
    Build();
    resize(760, 520);
}

// Takes the chain down from its user end: the view lets go of the model, the model goes before the
// list it reads, and the system handle goes last. Objects and objects_ were made without a parent,
// so they are deleted here by hand.
TfrmCodification2::~TfrmCodification2() {
    tvObjects->setModel(nullptr);
    delete Objects;
    tvGroups->SetBoldHandle(nullptr);
    delete objects_;
    system_.reset();
}

// Widgets and commands are made in any case, the handles and the grid's model only when the space
// has an evaluator. That is why the other methods test brhCurrentGroup, objects_ and Objects for
// null.
void TfrmCodification2::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    auto* split = new QSplitter(Qt::Horizontal, this);
    tvGroups = MakeCodificationGroupTree(split, "tvGroups");
    tvObjects = MakeCodificationGrid(split, "tvObjects");
    split->addWidget(tvGroups);
    split->addWidget(tvObjects);
    layout->addWidget(split, 1);
    AddCodificationStateBar(this, layout, lbStateImage, lbState, "lbStateImage", "lbState");
    auto* path = new QStatusBar(this);
    lbPath = new QLabel(path);
    lbPath->setObjectName(QStringLiteral("lbPath"));
    path->addWidget(lbPath, 1);
    layout->addWidget(path);

    const QKeySequence none;
    ActionCollapse = MakeToolAction(this, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionSort = MakeToolAction(this, "ActionSort", "Сортировать", none);
    ActionSortByName =
        MakeToolAction(this, "ActionSortByName", "По имени", QKeySequence(Qt::ALT | Qt::Key_N));
    ActionSortByCode = MakeToolAction(this, "ActionSortByCode", "По коду", QKeySequence(Qt::ALT | Qt::Key_C));
    ActionShowObject = MakeToolAction(this, "ActionShowObject", "Показать объект в справочнике",
                                      QKeySequence(Qt::ALT | Qt::Key_F));
    ActionInformObj = MakeToolAction(this, "ActionInformObj", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionSelect = MakeToolAction(this, "ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionAddToSelected = MakeToolAction(this, "ActionAddToSelected", "Включить в избранное",
                                         QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::Key_Escape));
    ActionHelp = MakeToolAction(this, "ActionHelp", "&Справка", none);
    auto* sortGroup = new QActionGroup(this);
    for (QAction* a : {ActionSortByName, ActionSortByCode}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
    }
    // Has to agree with the code order given to SetCodificationGroupTree at the end of Build.
    // setChecked does not emit triggered, so SetOrder does not run from here.
    ActionSortByCode->setChecked(true);
    auto* sortMenu = new QMenu(this);
    sortMenu->addActions({ActionSortByCode, ActionSortByName});
    ActionSort->setMenu(sortMenu);
    // Pictures with the captions as tool tips: as captions "Справка" and "Выход" did not fit the
    // window's own width.
    ShowCommandsAsPictures(toolbar);
    const std::pair<QAction*, TCommandPicture> pictures[] = {{ActionSelect, TCommandPicture::Select},
                                                             {ActionShowObject, TCommandPicture::Find},
                                                             {ActionInformObj, TCommandPicture::Information},
                                                             {ActionAddToSelected, TCommandPicture::New},
                                                             {ActionSort, TCommandPicture::Down},
                                                             {ActionCollapse, TCommandPicture::Collapse},
                                                             {ActionHelp, TCommandPicture::Information},
                                                             {ActionExit, TCommandPicture::Up}};
    for (const auto& [action, picture] : pictures)
        action->setIcon(CommandPicture(picture));
    toolbar->addActions({ActionSelect, ActionShowObject, ActionInformObj, ActionAddToSelected, ActionSort,
                         ActionCollapse, ActionHelp, ActionExit});
    auto* objectsMenu = new QMenu(this);
    objectsMenu->addActions({ActionSelect, ActionShowObject, ActionInformObj, ActionAddToSelected});
    // With this policy Qt emits the signal used below instead of handling the menu itself. For a
    // scroll area the position is in viewport coordinates, so it is mapped through the viewport
    // and not through the view.
    tvObjects->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvObjects, &QWidget::customContextMenuRequested, this, [this, objectsMenu](const QPoint& at) {
        objectsMenu->popup(tvObjects->viewport()->mapToGlobal(at));
    });
    auto* treeMenu = new QMenu(this);
    treeMenu->addActions({ActionSort, ActionCollapse});
    tvGroups->SetPopupMenu(treeMenu);

    ConnectGuarded(ActionCollapse, &QAction::triggered, tvGroups, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(ActionSortByName, &QAction::triggered, this, [this] { SetOrder(false); });
    ConnectGuarded(ActionSortByCode, &QAction::triggered, this, [this] { SetOrder(true); });
    // When the callback answers true the window closes through reject, so done() empties the
    // choice and the caller gets no object. On false, or for an object of another type, the window
    // stays open.
    ConnectGuarded(ActionShowObject, &QAction::triggered, this, [this] {
        auto* object = dynamic_cast<TSelectedAbleObject*>(FocusedObject());
        if (object && showObject_ && showObject_(object->DefaultLocation(), 7))
            reject();
    });
    // An object without a codification object opens nothing. The commands and the state are read
    // afresh afterwards, since they may have changed while the information window was open.
    ConnectGuarded(ActionInformObj, &QAction::triggered, this, [this] {
        auto* object = dynamic_cast<TNameAbleObject*>(FocusedObject());
        if (object && object->GetCodificationObject())
            ShowErrorsOf(
                [object] { ShowCodificationObjectInfo(object->GetCodificationObject(), true, QString()); });
        UpdateActions();
    });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionAddToSelected, &QAction::triggered, this, [this] {
        auto* object = dynamic_cast<TSelectedAbleObject*>(FocusedObject());
        const auto& add = ClientServices().AddToFavorites;
        if (object && add)
            ShowErrorsOf([&] { add(object->DefaultLocation(), 2, owner_ ? owner_ : this); });
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(GetHelpContext()); });
    // The states are refreshed first so that they belong to the row just clicked. Choosing comes
    // before showing: in selecting mode a double click picks the object, otherwise it opens it
    // through the callback, if there is one.
    connect(tvObjects, &QAbstractItemView::doubleClicked, this, [this] {
        UpdateActions();
        if (ActionSelect->isVisible() && ActionSelect->isEnabled())
            ActionSelect->trigger();
        else if (ActionShowObject->isEnabled())
            ActionShowObject->trigger();
    });

    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    // A chosen object deleted before the caller reads the list leaves it.
    connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
        chosen_.erase(std::remove(chosen_.begin(), chosen_.end(), object), chosen_.end());
    });
    roots_ = new osys::ExpressionHandle(
        system_.get(), QStringLiteral("CodificationGroup.allInstances->select(partOf=nil)"), nullptr, this);
    brhCurrentGroup = new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationGroup"), this);
    // The list is evaluated from brhCurrentGroup, so giving that handle another group is enough to
    // change what the grid shows. Objects that are not visible are left out, so a group can hold
    // more objects than the grid has rows.
    objects_ = new osys::ListHandle(
        brhCurrentGroup,
        QStringLiteral("codificationObjects.nativeObject->select(visible)->orderby(displayValue)"), nullptr,
        nullptr);
    Objects = new osys::ObjectListModel(nullptr);
    // This column has no expression of its own; SetCodificationObjectPictures supplies its
    // picture. It also makes the code column number 1, the number the colour delegate below is set
    // for.
    Objects->addColumn({}, QString());
    Objects->addColumn(QStringLiteral("codificationCode"), Text("Код"));
    Objects->addColumn(QStringLiteral("reallyName"), Text("Объект"));
    Objects->setListHandle(objects_);
    tvObjects->setModel(Objects);
    SetCodificationObjectPictures(tvObjects, Objects);
    // The view does not take ownership of a column's delegate, so the delegate gets tvObjects as
    // its parent to be deleted with it. The 1 must follow any change in the order of the addColumn
    // calls.
    tvObjects->setItemDelegateForColumn(
        1, new TRowColourDelegate(
               [this](const QModelIndex& index) { return CodeColour(Objects->objectAt(index.row())); },
               tvObjects));
    // Starts in code order, with complete and incomplete groups alike and with roots whose code is
    // empty. SetOrder passes the same values except for the order.
    SetCodificationGroupTree(tvGroups, roots_, true, false, true);
    connect(tvGroups->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { GroupSelected(); });
    // A view gets its selection model from setModel, so this has to come after the call above;
    // setting another model later would silently lose the connection.
    connect(tvObjects->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                // Keeps the list handle's current element in step with the grid. Without a current
                // row the index is invalid and its row is -1.
                objects_->setCurrentIndex(i.row());
                WritePath();
                UpdateActions();
            });
}

// Filling the tree anew can lose the current node, so the group is read before and located again
// after. GroupSelected runs in any case, so the grid and the path also follow when the group is
// not found. The check marks are set here because AfterNotify calls this without a click.
void TfrmCodification2::SetOrder(bool byCode) {
    orderByCode_ = byCode;
    ActionSortByCode->setChecked(byCode);
    ActionSortByName->setChecked(!byCode);
    TCodificationGroup* current = CurrentGroup();
    SetCodificationGroupTree(tvGroups, roots_, byCode, false, true);
    if (current)
        LocateCodificationGroup(tvGroups, current);
    GroupSelected();
}

// Runs while the grid paints, so an exception must not escape into Qt's painting and is handed to
// TellLater. An invalid colour means the usual text colour: an uncoded object gets that, an
// incomplete one red, and one whose state cannot be read red as well.
QColor TfrmCodification2::CodeColour(osys::Object* object) {
    try {
        auto* named = dynamic_cast<TNameAbleObject*>(object);
        TCodificationObject* coded = named ? named->GetCodificationObject() : nullptr;
        return coded && coded->GetInComplete() ? QColor(Qt::red) : QColor();
    } catch (...) {
        TellLater(std::current_exception());
        return QColor(Qt::red);
    }
}

// A deleted group and a failed read both count as no group, so callers only have to test for null.
TCodificationGroup* TfrmCodification2::CurrentGroup() const {
    try {
        auto* group = osys::codeCast<TCodificationGroup>(tvGroups->GetCurrentObject());
        return group && !group->isDeleted() ? group : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Answers for the current row, not for the selection; with extended selection the two can differ,
// which is why Select reads the selected rows first. A deleted object counts as none.
osys::Object* TfrmCodification2::FocusedObject() const {
    try {
        const QModelIndex index = tvObjects->currentIndex();
        osys::Object* object = Objects && index.isValid() ? Objects->objectAt(index.row()) : nullptr;
        return object && !object->isDeleted() ? object : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// The order matters: the handle gets the group first, then the model is refreshed, and only then
// are the path and the commands worked out, because both read the focused row from that model.
void TfrmCodification2::GroupSelected() {
    if (brhCurrentGroup)
        brhCurrentGroup->setValue(CurrentGroup());
    osys::displayAll();
    if (Objects)
        Objects->refreshAll();
    WritePath();
    UpdateActions();
}

// Climbs from the current group to its root, putting each name in front, then appends the object.
// For object X in group B, whose parent is A, the names grow from B to A, B and then A, B, X,
// shown as A\B\X. If a read fails, the names gathered so far are still shown.
void TfrmCodification2::WritePath() {
    QStringList names;
    try {
        for (TCodificationGroup* g = CurrentGroup(); g; g = g->GetPartOf())
            names.prepend(g->GetName());
        if (auto* object = dynamic_cast<TNameAbleObject*>(FocusedObject()))
            names << object->GetReallyName();
    } catch (...) {
        TellLater(std::current_exception());
    }
    lbPath->setText(Text("Выбранный объект") + QStringLiteral(": ") + names.join(QLatin1Char('\\')));
}

// State 0 stands for no focused object, for one without a codification object and for a failed
// read. Showing needs the callback given to Prepare, and choosing is both hidden and disabled
// outside selecting mode, so its shortcut does nothing there.
void TfrmCodification2::UpdateActions() {
    osys::Object* object = FocusedObject();
    int state = 0;
    try {
        auto* named = dynamic_cast<TNameAbleObject*>(object);
        if (TCodificationObject* coded = named ? named->GetCodificationObject() : nullptr)
            state = GetCodificationState(coded);
    } catch (...) {
        TellLater(std::current_exception());
        state = 0;
    }
    ShowCodificationState(lbStateImage, lbState, state);
    ActionShowObject->setEnabled(showObject_ && object);
    ActionInformObj->setEnabled(object != nullptr);
    ActionSelect->setVisible(selecting_);
    ActionSelect->setEnabled(selecting_ && object);
    // Without the favourites in the program the command stays off.
    ActionAddToSelected->setEnabled(object && ClientServices().AddToFavorites);
}

// Has to be called before the window is shown, because showEvent reads the locate text and the
// owner. The window is reused, so the previous call's choice and its flag are cleared here.
void TfrmCodification2::Prepare(bool selecting, const QString& locate, quintptr ownerHandle, QWidget* owner,
                                TShowObjectCallback showObject) {
    showObject_ = std::move(showObject);
    selecting_ = selecting;
    locate_ = locate;
    ownerHandle_ = ownerHandle;
    owner_ = owner;
    chosenFlag_ = false;
    chosen_.clear();
}

void TfrmCodification2::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    ActionSort->setToolTip(ActionSort->text());
    // Each call starts without a selection; the locate text may give one.
    tvGroups->clearSelection();
    // Clearing the selection leaves the current index in place, and the group of the last call
    // would stay current without this line.
    tvGroups->setCurrentIndex({});
    // Called directly because currentChanged is not emitted when there was no current node to
    // begin with.
    GroupSelected();
    Locate();
    UpdateActions();
    // An owner widget takes precedence; the bare window handle serves only callers that gave no
    // widget.
    if (owner_)
        SetWindowOwner(this, owner_);
    else if (ownerHandle_)
        SetWindowOwner(this, ownerHandle_);
}

// Applies the locate text given to Prepare. An empty text, an unknown first letter or a failed
// read leaves the window open with nothing selected.
void TfrmCodification2::Locate() {
    if (locate_.isEmpty() || !ObjectSpace || !ObjectSpace->GetSystem())
        return;
    osys::ObjectSpace& space = *ObjectSpace->GetSystem();
    TCodificationGroup* group = nullptr;
    osys::Object* focus = nullptr;
    try {
        const QChar kind = locate_.at(0).toUpper();
        // The first letter, in either case, tells what the rest is: "c12.3" becomes kind C with
        // the full code "12.3", while L is followed by a location text. Only the letter is put in
        // upper case; the rest is used as given.
        if (kind == QLatin1Char('C')) {
            // The full code is the client's text: compared in code, never written into an expression.
            const QString fullCode = locate_.mid(1, kMaxFullCode);
            // The group can be found although none of its objects has exactly this code. Then
            // focus stays null, and the group is selected without a focused row.
            group = FindCodificationGroupByFullCode(space, fullCode);
            if (group)
                for (TCodificationObject* coded : group->GetCodificationObjects())
                    if (!coded->isDeleted() && coded->GetFullCode() == fullCode) {
                        focus = coded->GetNativeObject();
                        break;
                    }
        } else if (kind == QLatin1Char('L')) {
            QString text = locate_.mid(1);
            // An object that is not coded, or a location that gives no nameable object, leaves
            // group null, and the method ends below without a selection.
            auto* object = dynamic_cast<TNameAbleObject*>(ResolveLocationText(&space, text));
            if (TCodificationObject* coded = object ? object->GetCodificationObject() : nullptr) {
                group = coded->GetCodificationGroup();
                focus = object;
            }
        }
    } catch (...) {
        TellLater(std::current_exception());
        // A text that cannot be read opens the window without a selection.
        group = nullptr;
        focus = nullptr;
    }
    if (!group || !LocateCodificationGroup(tvGroups, group))
        return;
    // Makes the grid's list that of the located group, which the row lookup further down relies
    // on.
    GroupSelected();
    osys::ObjectList natives;
    for (TCodificationObject* coded : group->GetCodificationObjects())
        if (coded->GetNativeObject())
            natives.add(coded->GetNativeObject());
    // Hands over all native objects of the group in one call, together with displayValue, by which
    // the grid's list is ordered. The refresh that follows brings the model up to date before
    // rowOf searches it.
    LoadObjects(this, natives, QStringLiteral("displayValue"), {}, true, windowTitle());
    osys::displayAll();
    Objects->refreshAll();
    // Without an object found nothing is focused: the grid takes the focus only with one (it would
    // focus its first row on its own).
    const int row = focus ? Objects->rowOf(focus) : -1;
    if (row < 0)
        return;
    tvObjects->setCurrentIndex(Objects->index(row, 0));
    tvObjects->setFocus();
}

// Gathers the choice and closes the window. The command is enabled only in selecting mode with a
// live focused object, so refreshing the states first also guards against a call that comes when
// nothing can be chosen.
void TfrmCodification2::Select() {
    UpdateActions();
    if (!ActionSelect->isEnabled())
        return;
    // Must be set before accept(), because done() throws the list away without it.
    chosenFlag_ = true;
    chosen_.clear();
    QModelIndexList rows = tvObjects->selectionModel()->selectedRows();
    // selectedRows promises no order, so the rows are sorted to give the objects as the grid shows
    // them. Rows picked as 5, 2, 3 are stored as 2, 3, 5, and SelectByCodeClassifier then returns
    // the object of row 2.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        if (osys::Object* object = Objects->objectAt(row.row()); object && !object->isDeleted())
            chosen_.push_back(object);
    // Ctrl+click can take the last row out of the selection while it stays current; the focused
    // object is then the choice.
    if (chosen_.empty())
        chosen_.push_back(FocusedObject());
    accept();
}

// QDialog sends both accept and reject through here. Only Select sets the flag, so every other way
// of closing hands the caller an empty list.
void TfrmCodification2::done(int result) {
    if (!chosenFlag_)
        chosen_.clear();
    TObjectSpaceForm::done(result);
}

// Lets go of the current group and the chosen objects before the announced change, and switches
// the list off until AfterNotify. The model is refreshed after the list is disabled so that the
// grid follows it. The sort order is kept for rebuilding the tree.
void TfrmCodification2::BeforeNotify(int) {
    if (brhCurrentGroup)
        brhCurrentGroup->setValue(nullptr);
    tvGroups->setCurrentIndex({});
    chosen_.clear();
    rememberedOrder_ = orderByCode_;
    tvObjects->setEnabled(false);
    if (objects_)
        objects_->setEnabled(false);
    if (Objects)
        Objects->refreshAll();
}

// SetOrder rebuilds the tree while the list is still disabled, so the GroupSelected inside it
// cannot fill the grid. The second call, made once the list is enabled again, does that.
void TfrmCodification2::AfterNotify(int) {
    SetOrder(rememberedOrder_);
    if (objects_)
        objects_->setEnabled(true);
    tvObjects->setEnabled(true);
    GroupSelected();
}

// The handles are bound to the evaluator of the space the window was built with, so a hidden
// window of another space is replaced rather than switched over. A window on screen is returned as
// it is.
TfrmCodification2* GetCodeClassifierForm(TObjectSpace* space) {
    TfrmCodification2* window = Holder().Get([space] { return new TfrmCodification2(space); });
    if (window->ObjectSpace != space && !window->isVisible()) {
        delete window;
        window = Holder().Get([space] { return new TfrmCodification2(space); });
    }
    return window;
}

// Runs the window modally and returns the first chosen object, or null when nothing was chosen or
// the window is already on screen. The full list stays in the window for callers that need more
// than one object.
osys::Object* SelectByCodeClassifier(TObjectSpace* space, bool selecting, const QString& locate,
                                     quintptr ownerHandle, TShowObjectCallback showObject, QWidget* owner) {
    TfrmCodification2* window = GetCodeClassifierForm(space);
    if (window->isVisible())
        return nullptr;
    window->Prepare(selecting, locate, ownerHandle, owner, std::move(showObject));
    window->tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    window->ShowModal();
    // The window can be gone once the modal run ends, so it is asked for again instead of using
    // the pointer from before.
    if (TfrmCodification2* still = Holder().Existing()) {
        still->tvObjects->setSelectionMode(QAbstractItemView::SingleSelection);
        return still->Chosen().empty() ? nullptr : still->Chosen().front();
    }
    return nullptr;
}

// ---- Registration ----------------------------------------------------------------------------------

void RegisterCodifierWindows() {
    TClientServices& services = ClientServices();
    // No object is passed, so the codifier opens on the whole tree and not in single-object mode;
    // the answer is of no use here and is dropped.
    services.Codificator = [](const TClientServices::TWindowArgs& args) {
        ShowErrorsOf(
            [&] { ExecuteCodifierDialog(ToolSpace(args), args.editing, nullptr, QString(), false); });
    };
    services.Codification2 = [](const TClientServices::TWindowArgs& args) -> osys::Object* {
        TShowObjectCallback show;
        // The function is copied into the callback, so it does not depend on args outliving this
        // call. Without it show stays empty, and UpdateActions keeps the command for showing an
        // object disabled.
        if (args.locate)
            show = [locate = args.locate](const QString& text, int mode) { return locate(text, mode); };
        return SelectByCodeClassifier(ToolSpace(args), args.apiElements != nullptr, QString(), 0, show,
                                      args.owner);
    };
    services.SelectByCodeClassifier = [](TObjectSpace* space, bool selecting, const QString& locate,
                                         quintptr owner) {
        // The single object returned is ignored: this service hands back every chosen object, read
        // from the window, which keeps its list after closing. No callback is given, so showing in
        // the catalogue is off.
        SelectByCodeClassifier(space, selecting, locate, owner, {});
        TfrmCodification2* window = GetCodeClassifierForm(space);
        return window ? window->Chosen() : std::vector<osys::Object*>();
    };
    WizardSlots().ExecuteCodifierDialog = [](TObjectSpace* space, int mode, osys::Object* object,
                                             const QString& text, bool release) {
        // The wizards' number is reduced to the editing right: 0 means without it, any other
        // value, such as 2, means with it.
        return ExecuteCodifierDialog(space, mode != 0, object, text, release);
    };
    WizardSlots().ShowCodificationObjectInfo = [](osys::Object* object, bool button, const QString& text) {
        ShowCodificationObjectInfo(object, button, text);
    };
    // Success is reported by returning the object itself, and null means that no code was
    // assigned. The last argument asks for the object's edit lock to be released as well.
    RegisterEditor(
        TEditorKind::CodifierWindow, [](osys::Object* object, const TNewObjectParams&) -> osys::Object* {
            return ExecuteCodifierDialog(FindObjectSpace(object), true, object, QString(), true) ? object
                                                                                                 : nullptr;
        });
    // The window only informs, so there is no edited object to return and the answer is null.
    RegisterEditor(TEditorKind::CodifiedObjectInfo,
                   [](osys::Object* object, const TNewObjectParams&) -> osys::Object* {
                       ShowCodificationObjectInfo(object, true, QString());
                       return nullptr;
                   });
}
