// The catalogue window: the commands that act on the trees or open windows of other subsystems, and
// the refresh that reopens the catalogue under the open window.
#include "Client/base/DialogTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CutPaste.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/Setup.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/grids/GridViews.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <iterator>

namespace {

// The commands that open a window through a slot of the services table: the slot, whether the
// current element is the start object, whether the session's kinds go with it while selecting.
struct TSlotCommand {
    const char* action;
    // A pointer to member, not a copy of the slot: OpenWindow looks it up in the services table at
    // each click, so a slot filled after ConnectCommands has run still opens its window.
    TClientServices::TWindowSlot TClientServices::*slot;
    // With this set and no current element in the tree zone, OpenWindow returns without opening
    // anything.
    bool withStart;
    // The kinds are passed on only while ActionSelectExt is visible; at other times WindowArgs
    // leaves them out even for a row with true here.
    bool withApi;
};

// Two rows may share a slot and differ in the start object: ActionGlue opens Glue without one,
// ActionShowAtToolGlue opens the same slot on the current element. Each name must be in the
// window's table of actions before ConnectCommands runs, which connects them without testing for
// null.
const TSlotCommand kSlotCommands[] = {
    {"ActionSearch", &TClientServices::Search, false, false},
    {"ActionContextManager", &TClientServices::ContextManager, false, false},
    {"ActionSortamentExAll", &TClientServices::SortamentExAll, false, false},
    {"ActionCodificator", &TClientServices::Codificator, false, false},
    {"ActionAdminCategoryAll", &TClientServices::AdminCategoryAll, false, false},
    {"ActionGlue", &TClientServices::Glue, false, false},
    {"ActionPairProperties", &TClientServices::PairProperties, false, false},
    {"ActionCoating", &TClientServices::Coating, false, true},
    {"ActionComposites", &TClientServices::Composites, false, false},
    {"ActionSuppliers", &TClientServices::Suppliers, false, false},
    {"ActionShowAtToolGlue", &TClientServices::Glue, true, false},
    {"ActionShowAtToolPair", &TClientServices::PairProperties, true, false},
    {"ActionShowAtToolCoating", &TClientServices::Coating, true, true},
    {"ActionShowAtToolComposite", &TClientServices::Composites, true, false},
    {"ActionAnalogs", &TClientServices::Analogs, true, false},
};

// Commands enabled only by a filled slot (the tree zone decides those that depend on the element).
struct TSlotEnabled {
    const char* action;
    // A predicate, not a pointer to member as above, because the slots tested here differ in type:
    // FilterCategories answers a bool, Codification2 an object, while the window slots answer
    // nothing that is used.
    bool (*filled)(const TClientServices& s);
};
// UpdateSlotCommands calls setEnabled on each of these actions without a null test, so a row may
// be added only together with its action. The same table answers CommandWorks, which keeps the two
// in step.
const TSlotEnabled kSlotEnabled[] = {
    {"ActionSearch", [](const TClientServices& s) { return bool(s.Search); }},
    {"ActionContextManager", [](const TClientServices& s) { return bool(s.ContextManager); }},
    {"ActionSortamentExAll", [](const TClientServices& s) { return bool(s.SortamentExAll); }},
    {"ActionCodification2", [](const TClientServices& s) { return bool(s.Codification2); }},
    {"ActionCodificator", [](const TClientServices& s) { return bool(s.Codificator); }},
    {"ActionAdminCategoryAll", [](const TClientServices& s) { return bool(s.AdminCategoryAll); }},
    {"ActionFilterCategories", [](const TClientServices& s) { return bool(s.FilterCategories); }},
    {"ActionGlue", [](const TClientServices& s) { return bool(s.Glue); }},
    {"ActionPairProperties", [](const TClientServices& s) { return bool(s.PairProperties); }},
    {"ActionCoating", [](const TClientServices& s) { return bool(s.Coating); }},
    {"ActionComposites", [](const TClientServices& s) { return bool(s.Composites); }},
    {"ActionSuppliers", [](const TClientServices& s) { return bool(s.Suppliers); }},
    {"ActionPropDefManager", [](const TClientServices& s) { return bool(s.PropDefManager); }},
    {"ActionSetup", [](const TClientServices& s) { return bool(s.ShowSetup); }},
    {"ActionFavorites", [](const TClientServices& s) { return bool(s.Favorites); }},
};

} // namespace

// Gathers what a window of another subsystem needs from this one: the owner, the edit mode at the
// moment of opening, a way back into the trees and, where asked for, the kinds that may be chosen
// and the start object. The edit mode is a snapshot; switching it later does not change arguments
// already handed out.
TClientServices::TWindowArgs TfrmClient::WindowArgs(osys::Object* start, bool withApi) {
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = IsEditing();
    args.locate = LocateCallback();
    if (withApi && Action("ActionSelectExt")->isVisible())
        args.apiElements = ApiElements();
    // The start object stays the pair itself even when its material is filled in below; a caller
    // that wants the material as the start replaces it, as ActionCategoriesManager does.
    args.start = start;
    // A pair stands for its material.
    if (start && start->isA(QStringLiteral("SortamentMaterial"))) {
        // isA asks the model's class name, the cast gives access to GetMaterial. If the cast
        // fails, material stays unset and start is still passed.
        if (auto* pair = dynamic_cast<TSortamentMaterial*>(start))
            args.material = pair->GetMaterial();
    } else if (start && start->isA(QStringLiteral("Material"))) {
        args.material = start;
    }
    return args;
}

// Runs the effect synchronously, so lambdas given to it may refer to the caller's locals. After a
// std::exception it returns normally, and whatever the caller does next still runs, such as the
// UpdateView after a zone command.
void TfrmClient::RunCommand(const char* name, const std::function<void()>& effect) {
    try {
        effect();
    } catch (const std::exception& e) {
        // The tracer is optional; the user is told of the failure with or without it.
        if (GetTracer())
            GetTracer()->Trace(
                QStringLiteral("%1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
        // A command never fails in silence (a refused save above all).
        ShowCommandFailure(e);
    }
}

bool TfrmClient::DatabaseAnswers() {
    TObjectSpace* space = Space();
    // With no object space there is no database to ask, so the command goes on and its own null
    // tests decide what it does.
    return !space || space->AnswersForCommand();
}

// An empty slot, or a missing current element where one is required, ends this quietly. The slot
// is tested again here because the enabling of the action may be older than the state of the
// table.
void TfrmClient::OpenWindow(const char* action, const TClientServices::TWindowSlot TClientServices::*slot,
                            bool withStart, bool withApi) {
    const TClientServices::TWindowSlot& open = ClientServices().*slot;
    if (!open)
        return;
    osys::Object* start = nullptr;
    if (withStart) {
        start = TreeZone() ? TreeZone()->GetCurrentElement() : nullptr;
        if (!start)
            return;
    }
    open(WindowArgs(start, withApi));
}

// Tries the sources in turn: the action's "working" property, the slot table, then the three
// commands with rules of their own. For example, ActionSetup without the property is answered by
// whether ShowSetup is filled, while ActionAnalogs has no row in that table and so depends on the
// property alone. An unknown name gives false.
bool TfrmClient::CommandWorks(const char* name) const {
    const QString command = QString::fromLatin1(name);
    if (QAction* action = Action(command); action && action->property("working").toBool())
        return true;
    const TClientServices& services = ClientServices();
    for (const TSlotEnabled& c : kSlotEnabled) {
        if (command == QLatin1String(c.action))
            return c.filled(services);
    }
    if (command == QLatin1String("ActionDataDoctor"))
        return bool(services.DataDoctor);
    if (command == QLatin1String("ActionSubsAddToFavorites"))
        return bool(services.AddToFavorites);
    return command == QLatin1String("ActionRefreshSystem") && !refreshing_;
}

// Has to be called again after refreshing_ or a slot changes, since nothing here watches them.
// BeforeRefresh and AfterRefresh both call it after they have set refreshing_.
void TfrmClient::UpdateSlotCommands() {
    const TClientServices& services = ClientServices();
    for (const TSlotEnabled& c : kSlotEnabled)
        Action(QString::fromLatin1(c.action))->setEnabled(c.filled(services));
    // Needs the edit command to be visible as well as the slot to be filled; CommandWorks looks at
    // the slot alone.
    Action("ActionDataDoctor")
        ->setEnabled(bool(services.DataDoctor) && Action("ActionEditMode")->isVisible());
    Action("ActionRefreshSystem")->setEnabled(!refreshing_);
}

// Wires the actions to their effects and is meant to run once, as a second run would connect
// everything twice. The actions, trees, tab control, search bar and search box must exist by then,
// because they are used without null tests. The tree zone may be missing: it is looked up when a
// command runs.
void TfrmClient::ConnectCommands() {
    using mainwindow::TTreeViewZone;
    auto zoneCommand = [this](const char* name, void (TTreeViewZone::*effect)()) {
        ConnectGuarded(Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, name, effect] {
            RunCommand(name, [this, effect] {
                // Folding the tree reads nothing.
                if (effect != &TTreeViewZone::Collapse && !DatabaseAnswers())
                    return;
                if (TreeZone())
                    (TreeZone()->*effect)();
            });
            // Outside RunCommand on purpose: the commands are brought up to date even when the
            // effect failed or the database did not answer.
            if (TreeZone())
                TreeZone()->UpdateView();
        });
    };
    zoneCommand("ActionNewTreeNode", &TTreeViewZone::NewGroup);
    zoneCommand("ActionNewTreeLeaf", &TTreeViewZone::NewObject);
    zoneCommand("ActionUpdate", &TTreeViewZone::Edit);
    zoneCommand("ActionInform", &TTreeViewZone::Inform);
    zoneCommand("ActionDelete", &TTreeViewZone::Delete);
    zoneCommand("ActionCloneObject", &TTreeViewZone::Copy);
    zoneCommand("ActionCut", &TTreeViewZone::Cut);
    zoneCommand("ActionPaste", &TTreeViewZone::Paste);
    zoneCommand("ActionCollapse", &TTreeViewZone::Collapse);

    for (const TSlotCommand& c : kSlotCommands)
        ConnectGuarded(Action(QString::fromLatin1(c.action)), &QAction::triggered, this, [this, c] {
            RunCommand(c.action, [this, c] {
                if (DatabaseAnswers())
                    OpenWindow(c.action, c.slot, c.withStart, c.withApi);
            });
        });
    // Those that only end the selection loop or read anew on their own terms do not ask the database.
    auto command = [this](const char* name, std::function<void()> effect) {
        static const char* const kWithoutDatabase[] = {"ActionSelectExt", "ActionSelectSortamentEx",
                                                       "ActionRefreshSystem"};
        // Settled once at connection time. qstrcmp compares the text, since equal literals need
        // not share an address.
        const bool asks = std::none_of(std::begin(kWithoutDatabase), std::end(kWithoutDatabase),
                                       [name](const char* n) { return qstrcmp(n, name) == 0; });
        ConnectGuarded(Action(QString::fromLatin1(name)), &QAction::triggered, this,
                       [this, name, asks, effect = std::move(effect)] {
                           // The inner lambda may hold effect by reference because RunCommand
                           // finishes with it before this handler returns.
                           RunCommand(name, [this, asks, &effect] {
                               if (!asks || DatabaseAnswers())
                                   effect();
                           });
                       });
    };
    command("ActionSelectExt", [this] {
        // Set before the loop is told to quit, so the code that resumes after the loop finds the
        // choice already made. With no loop running selectLoop_ is null and just the flag is set.
        selected_ = true;
        if (selectLoop_)
            selectLoop_->quit();
    });
    command("ActionSelectSortamentEx", [this] { RunSelectSortamentEx(); });
    command("ActionCodification2", [this] { RunCodification2(); });
    command("ActionPropDefManager", [this] { RunPropDefManager(); });
    command("ActionRefreshSystem", [this] { RefreshSystem(); });
    command("ActionSetup", [this] { RunSetup(); });
    command("ActionDataDoctor", [this] { RunDataDoctor(); });
    command("ActionAddToFavorites", [this] {
        std::unique_ptr<TLocationObject> location = TreeZone() ? TreeZone()->GetLocation() : nullptr;
        if (location && ClientServices().AddToFavorites)
            ClientServices().AddToFavorites(location->GetText(), 2, this);
    });
    // Checks itself; closes the favourites window when it is shown, else shows it with fresh options.
    command("ActionFavorites", [this] {
        QAction* action = Action("ActionFavorites");
        // A click toggles a checkable action before its handler runs, so each path below sets the
        // check mark explicitly to match whether the window is shown.
        if (favorites_ && favorites_->isVisible()) {
            favorites_->close();
            action->setChecked(false);
            return;
        }
        if (!ClientServices().Favorites) {
            action->setChecked(false);
            return;
        }
        // The callbacks may be kept by the favourites window, so they hold a guarded pointer
        // instead of this. Once the catalogue window is destroyed, locate answers false and closed
        // does nothing.
        QPointer<TfrmClient> self(this);
        TClientServices::TWindowArgs args = WindowArgs(nullptr, true);
        args.locate = [self](const QString& text, int) { return self && self->LocateFavourite(text); };
        args.closed = [self] {
            if (self)
                self->Action("ActionFavorites")->setChecked(false);
        };
        ClientServices().Favorites(args);
        // Read from the window itself and not assumed: the call may have returned without showing
        // it.
        action->setChecked(favorites_ && favorites_->isVisible());
    });
    command("ActionPerlax", [this] {
        osys::Object* element = TreeZone() ? TreeZone()->GetCurrentElement() : nullptr;
        if (element && ClientServices().DocumentCard)
            ClientServices().DocumentCard(WindowArgs(element));
    });
    command("ActionCategoriesManager", [this] {
        osys::Object* element = TreeZone() ? TreeZone()->GetCurrentObject() : nullptr;
        if (!element || !ClientServices().CategoriesManager)
            return;
        TClientServices::TWindowArgs args = WindowArgs(element);
        // A pair gives its material.
        if (args.material)
            args.start = args.material;
        ClientServices().CategoriesManager(args);
        // A repaint is enough here: the rows and the selection stay as they are and only their
        // drawing is renewed.
        if (CurrentTree())
            CurrentTree()->viewport()->update();
        UpdateCommands();
    });
    command("ActionAbilityEditor", [this] {
        osys::Object* element = TreeZone() ? TreeZone()->GetCurrentObject() : nullptr;
        if (!element || !ClientServices().AbilityEditor)
            return;
        ClientServices().AbilityEditor(WindowArgs(element));
        if (CurrentTree())
            CurrentTree()->viewport()->update();
    });
    command("ActionFilterCategories", [this] {
        TcxBoldTreeView* tree = CurrentTree();
        if (!tree || !ClientServices().FilterCategories)
            return;
        // Taken before the window opens, while the tree still shows the rows of the old filter. It
        // is used only when the answer is true; on a cancel the tree is left alone.
        const osys::TreeBookMark mark = tree->BookMark(false);
        if (ClientServices().FilterCategories(WindowArgs())) {
            UpdateCategoryFilterPanel();
            tree->LocateBookMarkLater(mark);
        }
    });
    command("ActionApplyLegacyFilters", [this] {
        // A real change goes to the library, which then answers another tree: its roots are read anew.
        if (!ClientServices().ApplyLegacyFilters || !ClientServices().ApplyLegacyFilters(WindowArgs()))
            return;
        TObjectSpace* space = Space();
        TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
        TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
        if (!dispatcher)
            return;
        // The filters go to the dispatcher before the roots are evaluated below, otherwise the
        // roots would be read under the old ones. The space needs no further test, because the
        // dispatcher was reached through it.
        dispatcher->ApplyFilters();
        if (space->Evaluator())
            EvaluateClassificationRoots(*space->Evaluator());
    });
    // The focused substitution's substitute: shown in the catalogue, or added to the favourites.
    auto substituteText = [this] {
        // With no focused row, or a focused object of another class, the cast gives null and the
        // text is empty; both commands below then do nothing.
        auto* substitution = dynamic_cast<TSubstitution*>(tvSubs_->GetFocusedObject());
        return substitution ? GetObjectLocationText(substitution->GetSubstitutes()) : QString();
    };
    command("ActionSubsFind", [this, substituteText] {
        // 7 includes the bits 1 and 2 of LocateInCatalogue: a failure is explained to the user,
        // and the object's default location is tried as well.
        if (const QString text = substituteText(); !text.isEmpty())
            LocateInCatalogue(text, 7);
    });
    command("ActionSubsAddToFavorites", [this, substituteText] {
        const QString text = substituteText();
        if (!text.isEmpty() && ClientServices().AddToFavorites)
            ClientServices().AddToFavorites(text, 2, this);
    });

    // The quick search: first, previous, next and last.
    static const char* const buttons[][3] = {{"SearchBox_dbiFirst", "Найти первый", "Ctrl+Home"},
                                             {"SearchBox_dbiPrior", "Найти предыдущий", "Ctrl+Up"},
                                             {"SearchBox_dbiNext", "Найти следующий", "Ctrl+Down"},
                                             {"SearchBox_dbiLast", "Найти последний", "Ctrl+End"}};
    // The row number is the direction passed to QuickSearch, so the order of the table matters:
    // row 2 is SearchBox_dbiNext with Ctrl+Down and runs QuickSearch(2), the search for the next
    // match.
    for (int mode = 0; mode < 4; ++mode) {
        QAction* button =
            AddAction(QString::fromLatin1(buttons[mode][0]), QString::fromUtf8(buttons[mode][1]),
                      QKeySequence(QString::fromLatin1(buttons[mode][2])));
        // Confines the keys to the widgets that carry the action and their children, such as the
        // search bar with its box, so that Ctrl+Home and the others stay free for controls
        // elsewhere.
        button->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        barSearch_->addAction(button);
        searchButtons_[mode] = button;
        ConnectGuarded(button, &QAction::triggered, this,
                       [this, mode] { RunCommand("SearchBox", [this, mode] { QuickSearch(mode); }); });
    }
    connect(searchBox_, &QLineEdit::textChanged, this, [this] {
        // Another text may be found in any direction again, so a button disabled for the old text
        // must not stay so.
        for (QAction* button : searchButtons_)
            button->setEnabled(true);
    });

    // The commands follow the selection, the tab and the edit mode.
    for (TcxBoldTreeView* tree : std::as_const(trees_))
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree, [this] {
            if (TreeZone())
                TreeZone()->UpdateView();
        });
    // The signal comes for a change of the check mark and also of the enabling or visibility, so
    // the zone follows the edit mode however it is altered.
    connect(Action("ActionEditMode"), &QAction::changed, this, [this] {
        if (TreeZone())
            TreeZone()->UpdateView();
    });
    connect(pcTreeView_, &QTabWidget::currentChanged, this, [this] {
        // The manager has to know which kind of location the current tab shows. Both tests are
        // needed: cutPaste_ is empty between BeforeRefresh and AfterRefresh, and stays empty
        // without a factory.
        if (cutPaste_ && TreeZone())
            cutPaste_->SetLocationKind(TreeZone()->GetLocationKind());
    });
    if (ClientServices().CutPasteManager)
        cutPaste_ = ClientServices().CutPasteManager(this);
    // Sets the initial state of the slot commands. Slots filled after this need another call to
    // enable their actions.
    UpdateSlotCommands();
}

void TfrmClient::RunCodification2() {
    const TClientServices& services = ClientServices();
    if (!services.Codification2)
        return;
    // Read before the window opens, so what happens to the chosen object depends on whether a
    // selection was under way when the command was given.
    const bool selecting = Action("ActionSelectExt")->isVisible();
    osys::Object* chosen = services.Codification2(WindowArgs(nullptr, true));
    // The object may have been deleted while the window was open, and its class may not be among
    // the kinds the client accepts. In either case nothing is taken and the selection goes on.
    if (selecting && chosen && !chosen->isDeleted() && ApiElements()->IsAvailable(chosen->classInfo()))
        TakeCommand(GetObjectLocationText(chosen));
}

void TfrmClient::RunPropDefManager() {
    const TClientServices& services = ClientServices();
    TObjectSpace* space = Space();
    if (!services.PropDefManager || !space)
        return;
    // Refused, the manager still opens, for viewing only.
    const TResourceLock lock(space, QStringLiteral("service.properties"));
    TClientServices::TPropDefManagerArgs args;
    args.owner = this;
    // Both conditions are needed: edit mode alone does not allow changes when the resource is held
    // elsewhere. The lock is a local object, so it is held until the manager's call has returned.
    args.editing = IsEditing() && lock.Granted();
    services.PropDefManager(args);
}

// Brings the window in line with the settings after the setup dialog, whether it was accepted or
// cancelled.
void TfrmClient::AfterSetupSteps() {
    // The pane is given the root it already has, so that it is filled again under the new settings
    // while showing the same object.
    if (IPartnersPane* partners = zonesManager_ ? zonesManager_->PartnersForm : nullptr)
        partners->SetRoot(partners->GetRoot());
    HideLegacyTab();
    UpdateToolsMenu();
    ApplyFonts();
    for (TcxBoldTreeView* tree : std::as_const(trees_))
        if (tree->objectName() != QLatin1String("btvLegacy"))
            tree->viewport()->update();
}

void TfrmClient::RunSetup() {
    const TClientServices& services = ClientServices();
    if (!services.ShowSetup)
        return;
    // A true answer means that the catalogue must be reloaded. The search is freed first, as in
    // RefreshSystem, so that it lets go of its objects before the notification reopens the space.
    if (services.ShowSetup(this, IsEditing())) {
        if (services.FreeSearch)
            services.FreeSearch();
        if (TFormManager* manager = GetClientData() ? GetClientData()->FormManager() : nullptr)
            manager->Notify(0);
    }
    AfterSetupSteps();
}

void TfrmClient::RunDataDoctor() {
    const TClientServices& services = ClientServices();
    if (!services.DataDoctor)
        return;
    // Reloads only after a true answer. When the reload is refused, the reason is shown if there
    // is one; an empty reason is passed over in silence.
    if (services.DataDoctor(WindowArgs())) {
        if (services.FreeSearch)
            services.FreeSearch();
        QString why;
        if (TFormManager* manager = GetClientData() ? GetClientData()->FormManager() : nullptr;
            manager && !manager->Notify(0, &why) && !why.isEmpty())
            ShowError(why);
    }
}

// Reloads the catalogue under the open window. The order matters: first the question whether a
// reload is possible, then letting go of the search, then the notification, during which this
// window unbinds in BeforeNotify and binds again in AfterNotify. After a refusal in the first step
// nothing has been touched.
void TfrmClient::RefreshSystem() {
    TFormManager* manager = GetClientData() ? GetClientData()->FormManager() : nullptr;
    // Asked before the search or a window lets go of anything: while the database is away the
    // windows keep what they show, and the user learns why nothing was read.
    // No reason: the user chose to keep unsaved work the catalogue refused, and was asked already.
    QString why;
    if (manager && !manager->CanReload(&why)) {
        if (!why.isEmpty())
            ShowError(why);
        return;
    }
    TObjectSpace* space = Space();
    if (space && space->ActionAbilityOnly())
        space->ActionAbilityOnly()->setEnabled(false);
    if (ClientServices().FreeSearch)
        ClientServices().FreeSearch();
    if (manager && !manager->Notify(0, &why) && !why.isEmpty())
        ShowError(why);
    BindAbilityTriggered();
    // The space is asked for again instead of using the pointer from above, because the
    // notification may have replaced the object it points to.
    if (TObjectSpace* reopened = Space())
        reopened->UpdateAbilityAction();
}

void TfrmClient::SetTreeListsEnabled(TcxBoldTreeView* tree, bool enabled) {
    if (!tree)
        return;
    // The external-classifier tree has no list source at all.
    if (tree->objectName() == QLatin1String("btvLegacy")) {
        // Null whatever the flag says, so callers can loop over all the trees without leaving this
        // one out.
        tree->SetBoldHandle(nullptr);
        return;
    }
    // Off: the model forgets every row (a reset), so nothing is evaluated and no row keeps an object.
    tree->SetBoldHandle(enabled ? systemHandle_.get() : nullptr);
}

namespace {
// The zones' controls that listen to the form manager's notification, the window itself left out.
QList<QPointer<QObject>> NotifiedPanes(mainwindow::TqorZonesManager* zones, const QWidget* window) {
    // Guarded pointers in a list of its own: if one listener destroys another pane, that entry
    // turns null, the cast in the caller's loop gives null and the pane is skipped.
    QList<QPointer<QObject>> panes;
    if (zones)
        for (TCustomZone* zone : zones->Zones().items())
            if (QWidget* control = zone->GetControl();
                control != window && dynamic_cast<INotifyListener*>(control))
                panes << QPointer<QObject>(control);
    return panes;
}
} // namespace

// The panes are told while this window's handles still exist; BeforeRefresh then destroys them.
// AfterNotify goes the other way round, binding the window first.
void TfrmClient::BeforeNotify(int parameter) {
    for (const QPointer<QObject>& pane : NotifiedPanes(zonesManager_.get(), this))
        if (auto* listener = dynamic_cast<INotifyListener*>(pane.data()))
            listener->BeforeNotify(parameter);
    BeforeRefresh();
}

void TfrmClient::AfterNotify(int parameter) {
    AfterRefresh();
    for (const QPointer<QObject>& pane : NotifiedPanes(zonesManager_.get(), this))
        if (auto* listener = dynamic_cast<INotifyListener*>(pane.data()))
            listener->AfterNotify(parameter);
}

// Takes the window off the object space that is about to close, in four steps: remember the
// position, empty the trees, release the handles, disable what must not be used meanwhile.
// AfterRefresh undoes this and relies on refreshTree_, refreshBookMark_ and savedEditMode_ being
// set here.
void TfrmClient::BeforeRefresh() {
    refreshing_ = true;
    refreshBookMark_ = {};
    refreshTree_.clear();
    TObjectSpace* space = Space();
    // 1: the reload saves what is pending, so a new object gets its database id now and the
    // bookmark follows it.
    if (TcxBoldTreeView* tree = CurrentTree()) {
        try {
            bool unsaved = false;
            // Goes from the selected node up to the root, as one new object anywhere on the path
            // would spoil the bookmark. A saved material under a group that is still new, for
            // example, makes unsaved true.
            for (TBoldTreeNode node = tree->GetSelected(); node; node = node.Parent())
                unsaved = unsaved || (node.Object() && node.Object()->isNew());
            if (unsaved && space && !space->ReadOnly())
                space->SaveSystem();
        } catch (...) {
            // The reload saves again and tells its refusal; this one is told with it, once.
            TellLater(std::current_exception());
        }
        // After the save, for the ids, and before the lists are switched off below, since that
        // resets the model and with it the selection.
        refreshBookMark_ = tree->BookMark(false);
        refreshTree_ = tree->objectName();
        AddPaneObjects(refreshBookMark_);
    }
    // 2
    for (TcxBoldTreeView* tree : std::as_const(trees_))
        SetTreeListsEnabled(tree, false);
    // 3: nothing of the space that closes stays bound.
    edProtoType_->setBoldHandle(nullptr);
    // The controls are unbound before the handles below are destroyed, so that neither is left
    // pointing to one that is gone.
    tvSubs_->SetBoldHandle(nullptr);
    bpsAbilityTriggered_.reset();
    brhConfig_.reset();
    blhSubs_.reset();
    brhMaterial_.reset();
    brhClassificationLeaf_.reset();
    if (mainwindow::TqorZonesManager* zones = zonesManager_.get()) {
        if (zones->SortamentExForm)
            zones->SortamentExForm->SetSortamentMaterial(nullptr);
        if (zones->TypoSizesForm)
            zones->TypoSizesForm->SetSortamentMaterial(nullptr);
        if (zones->PropertiesForm)
            zones->PropertiesForm->SetPropHavingObject(nullptr);
        if (zones->PartnersForm)
            zones->PartnersForm->SetRoot(nullptr);
    }
    RepaintTrees();
    // The trees were given these variables by plain pointer, so they are detached before
    // variables_ is freed.
    for (TcxBoldTreeView* tree : std::as_const(trees_))
        tree->SetVariables(nullptr);
    variables_.reset();
    brhGost_TU_.reset();
    // May go now because the trees were unbound from it in step 2.
    systemHandle_.reset();
    // The cut-and-paste manager watches the evaluator of the space that closes, and what was cut
    // belongs to it: a new manager comes with the reopened space.
    cutPaste_.reset();
    // 4
    statusBar_->setEnabled(false);
    Action("ActionEditMode")->setEnabled(false);
    currentObjectBar_->SetPanelText(1, QString());
    // Kept for AfterRefresh, which puts the edit mode back once the action is enabled again.
    savedEditMode_ = IsEditing();
    // refreshing_ is already true here, so this disables ActionRefreshSystem until AfterRefresh
    // has finished.
    UpdateSlotCommands();
}

// Builds up again what BeforeRefresh took down and returns to the remembered position. The
// bindings come before the bookmark, as it can be located only in trees that have their rows; the
// edit mode and the commands come last, when the selection is settled.
void TfrmClient::AfterRefresh() {
    // 1
    UpdateToolsMenu();
    UpdateCategoryFilterPanel();
    Action("ActionWithPrototype")->setChecked(false);
    Action("ActionWithoutPrototype")->setChecked(false);
    if (ClientServices().CutPasteManager)
        cutPaste_ = ClientServices().CutPasteManager(this);
    // 2: bound to the reopened space, the list parts evaluated again from the roots; the handles
    // and the panes follow it.
    BindTrees();
    // BindHandles needs the system handle, so it is left out when BindTrees has not produced one.
    if (systemHandle_)
        BindHandles();
    BindPanes();
    if (IPropertiesPane* properties = zonesManager_ ? zonesManager_->PropertiesForm : nullptr)
        properties->SetShowInherited(true);
    // 4: the bookmark finds its objects again in the reloaded catalogue by their identities; where
    // an object is gone, the deepest node reached stays selected.
    if (TcxBoldTreeView* tree = Tree(refreshTree_); tree && !refreshBookMark_.isEmpty()) {
        try {
            tree->DisplayAll();
            // The full path is tried first, then one step shorter each time. For a path of four
            // whose last two objects are gone, the attempts use 4, 3 and 2 steps, and the second
            // object becomes the selected one. A path of one step is not shortened further.
            TBoldTreeNode node = tree->LocateBookMark(refreshBookMark_);
            if (!node) {
                osys::TreeBookMark part = refreshBookMark_;
                while (!node && part.path.size() > 1) {
                    part.path.removeLast();
                    node = tree->LocateBookMark(part);
                }
            }
            // Gets the full bookmark, not the shortened copy, because the extra objects for the
            // panes are kept in it. The node may still be null here, in which case the user is
            // told why.
            BookMarkLocated(tree, node, refreshBookMark_);
        } catch (const std::exception& e) {
            // The error is kept for later and the method goes on: the steps below must run, or the
            // status bar and the edit command would stay disabled.
            TellLater(std::current_exception());
            if (GetTracer())
                GetTracer()->Trace(QStringLiteral("AfterRefresh: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    refreshBookMark_ = {};
    // 5
    refreshing_ = false;
    statusBar_->setEnabled(true);
    Action("ActionEditMode")->setEnabled(true);
    // Follows the enabling of the action, and comes before UpdateStatus and UpdateView, which then
    // see the restored mode.
    SetEditMode(savedEditMode_);
    UpdateStatus();
    if (TreeZone())
        TreeZone()->UpdateView();
    // refreshing_ is false by now, so ActionRefreshSystem becomes available again.
    UpdateSlotCommands();
}

namespace {

TObjectSpace* SpaceOfOwner(QWidget* owner) {
    // Gives null for a null owner and for a widget that is not a TqorClientForm, so callers need
    // only test the result.
    auto* form = qobject_cast<TqorClientForm*>(owner);
    return form ? form->GetObjectSpace() : nullptr;
}

// The window's cut and paste over the tree-element manager. The window is made before its session
// is bound and a refresh may open another evaluator, so the manager follows the owner's object space
// whenever it is used.
class TTreeElementCutPaste : public TClientServices::ICutPaste {
public:
    explicit TTreeElementCutPaste(QWidget* owner) : owner_(owner) {}

    // Does not call Follow, because the kind can be set before any session is bound.
    void SetLocationKind(int kind) override { manager_.SetKind(kind); }
    // Follow comes first in each of these: it attaches the manager to the current space, and when
    // it answers false the manager is not asked at all.
    bool CanCut(osys::Object* element) override { return Follow() && manager_.CanCut(element); }
    bool Cut(osys::Object* element) override { return Follow() && manager_.Cut(element); }
    bool CanPaste(osys::Object* target) override { return Follow() && manager_.CanPaste(target); }
    osys::Object* Paste(osys::Object* target) override {
        // A refused move (another group, a name taken in the target) changes nothing.
        if (!CanPaste(target))
            return nullptr;
        // Read before the paste, so the answer does not depend on what Paste leaves of the cut
        // state. It is returned only if the move succeeded.
        osys::Object* moved = manager_.CutObject();
        return manager_.Paste(target) ? moved : nullptr;
    }
    void Forget() override { manager_.ClearCut(); }

private:
    // Compares the owner's present evaluator with the one the manager was attached to and attaches
    // anew when they differ. While they are the same the cut object is kept, so a cut followed by
    // a paste works across calls. False means there is no evaluator to work with, for instance
    // before the session is bound.
    bool Follow() {
        TObjectSpace* space = SpaceOfOwner(owner_);
        osys::ocl::Evaluator* evaluator = space ? space->Evaluator() : nullptr;
        if (evaluator != manager_.Space().Evaluator)
            manager_.Attach(space); // forgets what was cut in another space
        return evaluator != nullptr;
    }

    // Turns null when the window is destroyed; SpaceOfOwner then gives null and the cut and paste
    // calls are refused.
    QPointer<QWidget> owner_;
    TAbsTreeElementCutPasteManager manager_;
};

} // namespace

// Fills the two slots that this program part serves itself. It should run before ConnectCommands:
// the window asks for its cut-and-paste manager there, and otherwise gets one only at the next
// refresh, while ActionSetup stays disabled until UpdateSlotCommands is called again.
void RegisterOwnClientServices() {
    TClientServices& services = ClientServices();
    // Each window gets a manager of its own, so what is cut in one is not known to another.
    services.CutPasteManager = [](QWidget* owner) { return std::make_unique<TTreeElementCutPaste>(owner); };
    // The window runs its after-steps (among them UpdateToolsMenu) whatever the dialog answers.
    services.ShowSetup = [](QWidget* owner, bool editing) { return ShowSetup(SpaceOfOwner(owner), editing); };
}
