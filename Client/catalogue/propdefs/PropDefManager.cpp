/*
 * Runs the window that browses, edits and picks property definitions, one tab per domain, and
 * registers it as services for the rest of the client. SetObjectSpace binds the frames to a space,
 * ApplySettings shapes the window for a visit, and BeginOwnBlock opens the visit's undo block,
 * which done commits or cancels by accepted_. UpdateActions derives the state of the commands from
 * settings_, the rights and the current element, and the editing commands call it again before
 * they act. Unbind and Bind drop and rebuild what hangs on the space, so an empty frames_ means an
 * unbound window.
 */
#include "Client/catalogue/propdefs/PropDefManager.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CutPaste.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SqlEngine.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>
#include <utility>

namespace {

// Rows of the rights table: property-definition groups, property definitions, categories.
constexpr int kGroupsRow = 34;
constexpr int kPropDefsRow = 35;
constexpr int kCategoriesRow = 50;
// A domain's id is also its tab index, its position in frames_ and its bit number in the settings'
// Domains mask, so the order of the tabs must not change on its own.
constexpr int kDomainCount = 5;
constexpr int kCommonDomain = 0, kSortamentDomain = 1, kDesignationDomain = 2, kCoatingDomain = 3;
// Property types: number, enumeration, text, boolean, enumeration set, colour.
constexpr int kEnum = 1, kBoolean = 3, kEnumSet = 4, kColour = 5;
// The resource WithPropertiesLock holds while a new group or definition is being made.
const char* const kResource = "service.properties";
const char* const kSection = "frmPropDefManager";

// The one kept window. The QPointer turns null when the window is deleted, and ShowPropDefManager
// then makes a new one.
QPointer<TfrmPropDefManager>& NonModalManager() {
    static QPointer<TfrmPropDefManager> manager;
    return manager;
}

QAction* MakeAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& key = {}) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    // The shortcut works while the focus is in the owner or its children, so a docked manager does
    // not take Insert or Delete from the window around it. For this the action must also be added
    // to the owner, as below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

QPushButton* MakeButton(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default in Qt, so Enter could press whichever has the
    // focus. Here the default button is set by ApplySettings instead.
    button->setAutoDefault(false);
    return button;
}

QString Localized(const char* text) {
    return Localizer().Translate(QString::fromUtf8(text), QString::fromLatin1(kSection));
}

// Whether a visit with the settings runs in an undo block of its own while the window shows.
bool OwnBlockOf(const TPropDefManagerSettings& settings) {
    // Viewing alone opens no block, and neither does editing when OwnUndoBlock is off. CanCreate
    // without EditMode does open one if OwnUndoBlock is on, because new elements are changes too.
    return (settings.EditMode || settings.CanCreate) && settings.OwnUndoBlock;
}

// The property types a new definition of a domain may not take.
QSet<int> ForbiddenTypes(int domainId, bool hasCondition) {
    // The set holds the type numbers 0 to 5 without kEnum. A designation may therefore be an
    // enumeration and nothing else, while a sortament property keeps 0, 1 and 2: number,
    // enumeration and text. A coating property has the same three choices until a condition is
    // set, which leaves the enumeration. Other domains forbid nothing.
    const QSet<int> allButEnum{0, 2, kBoolean, kEnumSet, kColour};
    switch (domainId) {
    case kDesignationDomain:
        return allButEnum;
    case kSortamentDomain:
        return {kBoolean, kEnumSet, kColour};
    case kCoatingDomain:
        return hasCondition ? allButEnum : QSet<int>{kBoolean, kEnumSet, kColour};
    default:
        return {};
    }
}

// Answers none for a null element and for an object that is neither a definition nor a group;
// callers rely on this instead of checking first.
TPropDefDomain* DomainOf(osys::Object* element) {
    if (auto* def = dynamic_cast<TPropDef*>(element))
        return def->GetPropDefDomain();
    if (auto* group = dynamic_cast<TPropDefGroup*>(element))
        return group->GetPropDefDomain();
    return nullptr;
}

// The walk starts at the element itself, so a group counts as lying under itself. A null element
// lies under nothing.
bool LiesUnder(osys::Object* element, TPropDefGroup* group) {
    for (auto* e = dynamic_cast<TAbsTreeElement*>(element); e; e = e->GetPartOf())
        if (e == group)
            return true;
    return false;
}

// The explorer's view over a domain frame: hits are located through the frame.
class TFrameExplorerView : public ITreeExplorerView {
public:
    explicit TFrameExplorerView(TfrmDomainPropDefs* frame) : frame_(frame) {}
    osys::Object* CurrentObject() const override { return frame_->CurrentElement(); }
    void ClearSelection() override { frame_->btv->clearSelection(); }
    void Locate(osys::Object* object) override { frame_->LocateElement(object); }
    void Focus() override { frame_->btv->setFocus(); }

private:
    TfrmDomainPropDefs* frame_;
};

// A command run from an action: an error is shown (a refused save in the program's words), never raised
// into the event loop.
std::function<void()> Guarded(TfrmPropDefManager* form, void (TfrmPropDefManager::*command)()) {
    // Nothing of the form is touched after the command returns or throws, because a command may
    // end with the form gone.
    return [form, command] {
        try {
            (form->*command)();
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
        }
    };
}

// Every group with its parts, in one fetch of the extent and one of the link.
void LoadGroupsWithParts(TObjectSpace* space) {
    osys::persist::Persistence* persistence = space->SystemPersistence();
    osys::ObjectSpace* system = space->GetSystem();
    if (!persistence || !system)
        return;
    try {
        const osys::ClassInfo* cls = system->model().findClass(QString::fromLatin1(TPropDefGroup::ClassName));
        const osys::ObjectList& groups = persistence->loadExtent(cls);
        const int parts = cls ? cls->memberIndex(QStringLiteral("parts")) : -1;
        if (parts >= 0 && !groups.isEmpty())
            persistence->fetchLink(groups.items(), parts);
    } catch (const platform::sql::SqlError&) {
        // A read the database turned down (another program holds it, the connection is gone) is no empty
        // list: the trees would show no groups, and say nothing.
        throw;
    } catch (const std::exception&) {
        // The trees then fetch each group's parts as it opens.
    }
}

} // namespace

void InitPropDefManagerSettings(TPropDefManagerSettings& settings) {
    settings = TPropDefManagerSettings{};
}

// Builds the actions, menus, bars and buttons once and wires them up. No tab exists yet: pages
// come with Bind and go with Unbind, while the widgets made here stay for the life of the window.
TfrmPropDefManager::TfrmPropDefManager(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmPropDefManager"));
    setWindowTitle(QStringLiteral("Свойства"));
    ActionSelect = MakeAction(this, "ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionViewToolBar = MakeAction(this, "ActionViewToolBar", "Панель инструментов");
    ActionViewDescription = MakeAction(this, "ActionViewDescription", "Описание");
    ActionViewFind = MakeAction(this, "ActionViewFind", "Панель  быстрого поиска");
    // The checked state of these three drives the panels through the toggled signal, and it is
    // what LoadSettings and SaveSettings keep.
    for (QAction* view : {ActionViewToolBar, ActionViewDescription, ActionViewFind})
        view->setCheckable(true);
    ActionViewToolBar->setChecked(true);
    ActionCollapse = MakeAction(this, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionObjectsInfo = MakeAction(this, "ActionObjectsInfo", "Объекты с указанным свойством",
                                   QKeySequence(Qt::ALT | Qt::Key_F3));
    ActionInform = MakeAction(this, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionNewPropDefGroup =
        MakeAction(this, "ActionNewPropDefGroup", "Новая группа...", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    ActionNewPropDef =
        MakeAction(this, "ActionNewPropDef", "Новое свойство...", QKeySequence(Qt::Key_Insert));
    ActionUpdate = MakeAction(this, "ActionUpdate", "Изменить...", QKeySequence(Qt::Key_F4));
    ActionDelete = MakeAction(this, "ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete));
    ActionCategoriesManager = MakeAction(this, "ActionCategoriesManager", "Назначение категорий...");
    ActionCopy = MakeAction(this, "ActionCopy", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionCut = MakeAction(this, "ActionCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionPaste = MakeAction(this, "ActionPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionClipBoardInfo =
        MakeAction(this, "ActionClipBoardInfo", "Буфер обмена...", QKeySequence(Qt::SHIFT | Qt::Key_F3));

    // One menu serves the trees of all tabs: Bind hands it to each frame, and its commands act on
    // the active one.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ActionSelect);
    PopupMenu->addSeparator();
    ViewMenu = PopupMenu->addMenu(QStringLiteral("Вид"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->addActions({ActionViewToolBar, ActionViewDescription, ActionViewFind});
    PopupMenu->addSeparator();
    PopupMenu->addAction(ActionCollapse);
    PopupMenu->addSeparator();
    PopupMenu->addActions({ActionObjectsInfo, ActionInform});
    PopupMenu->addSeparator();
    PopupMenu->addActions(
        {ActionNewPropDefGroup, ActionNewPropDef, ActionUpdate, ActionDelete, ActionCategoriesManager});
    PopupMenu->addSeparator();
    PopupMenu->addActions({ActionCopy, ActionCut, ActionPaste, ActionClipBoardInfo});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    barMain = new QToolBar(this);
    barMain->setObjectName(QStringLiteral("barMain"));
    barMain->addActions({ActionNewPropDefGroup, ActionNewPropDef, ActionUpdate, ActionDelete});
    barMain->addSeparator();
    barMain->addActions({ActionInform, ActionObjectsInfo, ActionCollapse});
    barMain->addSeparator();
    layout->addWidget(barMain);
    barSearch = new QToolBar(this);
    barSearch->setObjectName(QStringLiteral("barSearch"));
    layout->addWidget(barSearch);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    pc = new QTabWidget(Splitter);
    pc->setObjectName(QStringLiteral("pc"));
    // Starts hidden to match the unchecked ActionViewDescription.
    DescriptionEditor = new TfrmDescriptionEditor(Splitter);
    DescriptionEditor->setObjectName(QStringLiteral("DescriptionEditor"));
    DescriptionEditor->hide();
    Splitter->setStretchFactor(0, 1);
    layout->addWidget(Splitter, 1);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* buttons = new QHBoxLayout(pnButtons);
    buttons->addStretch();
    btnOK = MakeButton(pnButtons, "btnOK", "O&K");
    btnHelp = MakeButton(pnButtons, "btnHelp", "С&правка");
    btnExit = MakeButton(pnButtons, "btnExit", "В&ыход");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnExit);
    layout->addWidget(pnButtons);

    SearchBox = new TkxSearchBoxBarManager(this);
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->SetBarManager(this);
    SearchBox->SetBarName(QStringLiteral("barSearch"));
    // The button's enumeration value is passed on to Search as a plain number.
    SearchBox->OnButtonClick = [this](QObject*, TkxButtonType button) { Search(int(button)); };
    SearchBox->Loaded();

    ConnectGuarded(ActionSelect, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Select));
    connect(ActionViewToolBar, &QAction::toggled, barMain, &QWidget::setVisible);
    // The panel is shown before it is filled, since UpdateDescription skips a hidden editor. Node
    // changes made while it was hidden are caught up with here.
    connect(ActionViewDescription, &QAction::toggled, this, [this](bool on) {
        DescriptionEditor->setVisible(on);
        UpdateDescription();
    });
    // With the search in the main bar the separate bar stays hidden whatever the check says. In
    // select mode it stays visible even when unchecked.
    connect(ActionViewFind, &QAction::toggled, this, [this](bool on) {
        if (!settings_.SearchInMainBar)
            barSearch->setVisible(on || settings_.SelectMode);
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Collapse));
    ConnectGuarded(ActionObjectsInfo, &QAction::triggered, this,
                   Guarded(this, &TfrmPropDefManager::ObjectsInfo));
    ConnectGuarded(ActionInform, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Inform));
    ConnectGuarded(ActionNewPropDefGroup, &QAction::triggered, this,
                   Guarded(this, &TfrmPropDefManager::NewGroup));
    ConnectGuarded(ActionNewPropDef, &QAction::triggered, this,
                   Guarded(this, &TfrmPropDefManager::NewPropDef));
    ConnectGuarded(ActionUpdate, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Change));
    ConnectGuarded(ActionDelete, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Delete));
    ConnectGuarded(ActionCategoriesManager, &QAction::triggered, this,
                   Guarded(this, &TfrmPropDefManager::Categories));
    ConnectGuarded(ActionCopy, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Copy));
    ConnectGuarded(ActionCut, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Cut));
    ConnectGuarded(ActionPaste, &QAction::triggered, this, Guarded(this, &TfrmPropDefManager::Paste));
    ConnectGuarded(ActionClipBoardInfo, &QAction::triggered, this, [this] {
        UpdateActions();
        if (ActionClipBoardInfo->isEnabled())
            ClipBoard()->show();
    });
    connect(pc, &QTabWidget::currentChanged, this, &TfrmPropDefManager::TabChanged);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, Guarded(this, &TfrmPropDefManager::Ok));
    // Leaves through reject with accepted_ still false, so done asks about discarding and cancels
    // the visit's block.
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    resize(480, 560);
}

TfrmPropDefManager::~TfrmPropDefManager() {
    // A block still open (the window was freed while shown) is dropped, as closing without OK does.
    if (blockOpen_)
        if (TUndoManager* undo = GetUndoManager(); undo && undo->InChanges()) {
            // Cleared before the cancel, so that nothing run by it takes the block for open.
            blockOpen_ = false;
            // An exception leaving a destructor would end the program, so a failed cancel is
            // swallowed here.
            try {
                undo->CancelChanges();
            } catch (const std::exception&) {
            }
        }
}

// Binding is skipped when the space is the same and the frames exist. The same space with empty
// frames_, as after a hide, does bind again.
void TfrmPropDefManager::SetObjectSpace(TObjectSpace* space) {
    if (space == ObjectSpace && !frames_.empty())
        return;
    if (space != ObjectSpace) {
        // Drops the hook on the former space, whose closing must not unbind a window that now
        // shows another one.
        disconnect(closingHook_);
        // The trees and the description hold handles on the space's evaluator: they go with it (a
        // reading again, another catalogue), and the next SetObjectSpace or show binds anew.
        if (space)
            closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { Unbind(); });
    }
    TObjectSpaceForm::SetObjectSpace(space);
    Bind();
}

// Deletes the pages first and system_ last, since the frames and the description editor use
// handles on the space. The signals of pc are blocked because each removed tab would otherwise run
// TabChanged over frames that are already deleted.
void TfrmPropDefManager::Unbind() {
    const QSignalBlocker block(pc);
    while (pc->count() > 0) {
        QWidget* page = pc->widget(0);
        // In Qt removeTab does not delete the page, hence the delete that follows.
        pc->removeTab(0);
        delete page;
    }
    frames_.clear();
    cutPaste_.reset();
    DescriptionEditor->SetSystemHandle(nullptr);
    system_.reset();
}

// Starts from an unbound window, so calling it twice does not double the tabs. Without a space or
// an evaluator the window simply stays empty. ApplySettings has to follow, because new pages know
// nothing of the domain mask, the root group or the condition.
void TfrmPropDefManager::Bind() {
    Unbind();
    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    DescriptionEditor->SetSystemHandle(system_.get());
    // Every group with its parts in one fetch, so that the trees open without a query per group.
    LoadGroupsWithParts(ObjectSpace);
    cutPaste_ = std::make_unique<TAbsTreeElementCutPasteManager>(ObjectSpace);
    cutPaste_->SetKind(lkPropDefs);
    // Adding the first page changes the current tab, and TabChanged should not run while the rest
    // are missing.
    const QSignalBlocker block(pc);
    // A page is made for each id even when the space has no such domain; it then has an empty
    // caption. Skipping one would shift the later tabs away from their domain ids.
    for (int id = 0; id < kDomainCount; ++id) {
        TPropDefDomain* domain = ObjectSpace->GetPropDefDomain(id);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("ts%1").arg(id));
        auto* frame = CreateDomainPropDefs(ObjectSpace, domain, page);
        frame->SetPopupMenu(PopupMenu);
        connect(frame, &TfrmDomainPropDefs::TreeChanged, this, &TfrmPropDefManager::TreeChanged);
        connect(frame, &TfrmDomainPropDefs::ElementDoubleClicked, this,
                Guarded(this, &TfrmPropDefManager::DoubleClick));
        frames_.push_back(frame);
        pc->addTab(page, domain ? domain->GetName() : QString());
    }
}

// Answers none outside the range, which covers the index -1 of a tab widget without pages and an
// unbound window.
TfrmDomainPropDefs* TfrmPropDefManager::FrameOf(int domainId) const {
    return domainId >= 0 && domainId < int(frames_.size()) ? frames_[size_t(domainId)] : nullptr;
}

TfrmDomainPropDefs* TfrmPropDefManager::ActiveFrame() const {
    return FrameOf(pc->currentIndex());
}

int TfrmPropDefManager::ActiveDomainId() const {
    return pc->currentIndex();
}

TPropDefDomain* TfrmPropDefManager::ActiveDomain() const {
    TfrmDomainPropDefs* frame = ActiveFrame();
    return frame ? frame->GetDomain() : nullptr;
}

// An element that has been deleted but is still shown in the tree counts as none, so commands do
// not have to check for it.
osys::Object* TfrmPropDefManager::CurrentElement() const {
    TfrmDomainPropDefs* frame = ActiveFrame();
    osys::Object* element = frame ? frame->CurrentElement() : nullptr;
    return element && !element->isDeleted() ? element : nullptr;
}

// Shapes the whole window for a visit and may be called again on a bound one. The frames must
// exist already, since the mask, root group and condition go straight to them. It resets the
// current tab, so a caller who wants to keep the tab has to restore it afterwards.
void TfrmPropDefManager::ApplySettings(const TPropDefManagerSettings& settings) {
    settings_ = settings;
    // 1. The tabs of the domains asked for.
    int visible = 0, first = -1, single = -1;
    for (int id = 0; id < int(frames_.size()); ++id) {
        // Bit n of the mask shows tab n. Domains = 5 is binary 101 and shows tabs 0 and 2, which
        // leaves visible = 2, first = 0 and single = 2; single matters when one tab alone is
        // shown.
        const bool shown = id <= 7 && (settings_.Domains & (1 << id)) != 0;
        pc->setTabVisible(id, shown);
        if (shown) {
            ++visible;
            if (first < 0)
                first = id;
            single = id;
        }
    }
    if (first >= 0)
        pc->setCurrentIndex(first);
    // With exactly one tab there is nothing to switch, so the bar goes and the tab widget no
    // longer takes the focus.
    pc->tabBar()->setVisible(visible != 1);
    pc->setFocusPolicy(visible != 1 ? Qt::TabFocus : Qt::NoFocus);
    // 2. The caption.
    if (settings_.SelectMode)
        setWindowTitle(Localized("Выбор свойства"));
    else if (visible == 1)
        setWindowTitle(pc->tabText(single));
    else
        setWindowTitle(LocalizeString(QStringLiteral("Свойства")));
    // 3. The located definition's tab.
    if (TPropDefDomain* domain = DomainOf(settings_.LocateObject))
        if (TfrmDomainPropDefs* frame = FrameOf(domain->GetId()); frame && pc->isTabVisible(domain->GetId()))
            pc->setCurrentIndex(domain->GetId());
    // 4. Edit mode.
    SetEditMode(settings_.EditMode);
    // 5. The buttons and the always-there commands.
    btnOK->setText(settings_.SelectMode ? Localized("Вы&брать") : QStringLiteral("O&K"));
    // isVisibleTo tells whether the button will show with the window. Plain isVisible would be
    // false here before the window's first show.
    btnOK->setDefault(btnOK->isVisibleTo(this));
    ActionCollapse->setVisible(true);
    ActionInform->setVisible(true);
    ActionSelect->setVisible(settings_.SelectMode);
    ViewMenu->menuAction()->setVisible(!settings_.SelectMode);
    // 6. The quick search: short in the main bar, or complete in a bar of its own.
    if (settings_.SearchInMainBar) {
        MoveSearchBox(QStringLiteral("barMain"));
        // The short form in the main bar leaves one way of matching and hides the combo box and
        // the first and last buttons. The other branch has to set each of these back, because the
        // kept window may change between the two forms.
        SearchBox->Controller()->Methods.SetAvailable({lmContain});
        SearchBox->Controller()->Methods.SetCurrent(lmContain);
        SearchBox->SetCaption(QStringLiteral("Найти"));
        SearchBox->SetVisibleComboBox(false);
        SearchBox->SetButtonVisible(btFirst, false);
        SearchBox->SetButtonVisible(btLast, false);
        barSearch->hide();
    } else {
        MoveSearchBox(QStringLiteral("barSearch"));
        SearchBox->Controller()->Methods.SetAvailable(TkxLocatorMethods::All());
        SearchBox->SetCaption(LocalizeString(QStringLiteral("Вид поиска")));
        SearchBox->SetVisibleComboBox(true);
        for (TkxButtonType button : {btFirst, btPrior, btNext, btLast})
            SearchBox->SetButtonVisible(button, true);
        // Without the "Вид" sub-menu (select mode) nothing could show the bar: it shows.
        barSearch->setVisible(ActionViewFind->isChecked() || settings_.SelectMode);
    }
    SearchBox->RefreshBar();
    // 7. The usage window's command.
    ActionObjectsInfo->setVisible(settings_.OwnUndoBlock && !settings_.SearchInMainBar);
    // 8. Root group, condition, icon, help.
    if (TfrmDomainPropDefs* common = FrameOf(kCommonDomain))
        common->SetRootGroup(settings_.RootGroup);
    // The answer is not needed here: a condition that does not bind leaves the coating tab without
    // definitions.
    if (TfrmDomainPropDefs* coating = FrameOf(kCoatingDomain))
        coating->SetPropDefCondition(settings_.PropDefCondition);
    setWindowIcon(settings_.Icon);
    // A HelpKind outside 0 to 2 falls back to the first entry: 1 gives 824, while 5 gives 27.
    // Select mode has its own topic and ignores HelpKind.
    static constexpr int kHelp[] = {27, 824, 925};
    SetHelpContext(settings_.SelectMode
                       ? 803
                       : kHelp[settings_.HelpKind >= 0 && settings_.HelpKind < 3 ? settings_.HelpKind : 0]);
    UpdateActions();
}

void TfrmPropDefManager::MoveSearchBox(const QString& barName) {
    if (SearchBox->BarName() == barName)
        return;
    SearchBox->SetBarName(barName);
}

// Stores the mode and sets what is visible; UpdateActions then decides what is enabled. Two
// choices depend on the active tab, so UpdateActions calls this again at each refresh with the
// stored mode.
void TfrmPropDefManager::SetEditMode(bool editMode) {
    settings_.EditMode = editMode;
    const bool edit = settings_.EditMode;
    // Creating may be permitted without editing: the two new-element commands then show while
    // change, delete and cut stay hidden.
    const bool create = edit || settings_.CanCreate;
    btnOK->setVisible(edit || settings_.SelectMode);
    ActionNewPropDefGroup->setVisible(create);
    ActionNewPropDef->setVisible(create);
    ActionUpdate->setVisible(edit);
    ActionDelete->setVisible(edit);
    ActionCut->setVisible(edit);
    // Categories are offered on the common domain's tab alone, the one whose definitions are
    // filtered by them.
    ActionCategoriesManager->setVisible(edit && ActiveDomainId() == kCommonDomain);
    const bool copy = edit || (settings_.SelectMode && ActiveDomainId() == kDesignationDomain);
    ActionCopy->setVisible(copy);
    ActionPaste->setVisible(copy);
    ActionClipBoardInfo->setVisible(copy);
    // Provisional: in select mode OK depends on the current element, which UpdateActions settles
    // at its end.
    btnOK->setEnabled(edit);
    btnExit->setText(edit ? LocalizeString(QStringLiteral("О&тмена"))
                          : LocalizeString(QStringLiteral("&Закрыть")));
}

// Deleted definitions and those of other domains do not count, so a clipboard holding nothing else
// answers false. Paste applies the same test to choose what it copies.
bool TfrmPropDefManager::ClipBoardHasPropDefsOf(TPropDefDomain* domain) const {
    if (!ClipBoardExists() || !domain)
        return false;
    osys::ObjectList list;
    ClipBoard()->GetObjectsOf(QString::fromLatin1(TPropDef::ClassName), list);
    for (osys::Object* object : list.items())
        if (auto* def = dynamic_cast<TPropDef*>(object);
            def && !def->isDeleted() && def->GetPropDefDomain() == domain)
            return true;
    return false;
}

// Works out which commands are enabled from the mode, the user's rights and the current element.
// Visibility carries the mode and comes first, so a hidden command is not enabled by rights alone.
// Commands run this before acting because their shortcuts may come after the selection or the
// rights have changed.
void TfrmPropDefManager::UpdateActions() {
    if (closing_)
        return;
    // The copy commands depend on the tab in select mode.
    SetEditMode(settings_.EditMode);
    const TdmAdmin& rights = TdmAdmin::Rights();
    osys::Object* x = CurrentElement();
    auto* def = dynamic_cast<TPropDef*>(x);
    auto* group = dynamic_cast<TPropDefGroup*>(x);
    const bool edit = settings_.EditMode;

    ActionCategoriesManager->setEnabled(x && rights.CanChange(kCategoriesRow));
    ActionInform->setEnabled(x != nullptr);
    ActionNewPropDefGroup->setEnabled(ActionNewPropDefGroup->isVisible() && rights.CanCreate(kGroupsRow));
    // A new definition needs a current element, as its group is taken from there. A new group does
    // not.
    ActionNewPropDef->setEnabled(ActionNewPropDef->isVisible() && x && rights.CanCreate(kPropDefsRow));
    bool change = ActionUpdate->isVisible() && x;
    if (change)
        change = def ? rights.CanChange(kPropDefsRow) : rights.CanChange(kGroupsRow);
    ActionUpdate->setEnabled(change);
    bool del = ActionDelete->isVisible() && x;
    // Reserved elements cannot be deleted whatever the rights say. An object that is not a tree
    // element has no id to test and is refused as well.
    if (del) {
        auto* element = dynamic_cast<TAbsTreeElement*>(x);
        del = element && !IsReservedPropDefID(element->GetObjectID());
    }
    // A definition needs the delete right for its row; a group must also have no parts, so its
    // contents have to go first.
    if (del)
        del = def ? rights.CanDelete(kPropDefsRow)
                  : group && group->GetParts().IsEmpty() && rights.CanDelete(kGroupsRow);
    ActionDelete->setEnabled(del);
    const bool copyMode = edit || (settings_.SelectMode && ActiveDomainId() == kDesignationDomain);
    ActionCopy->setEnabled(copyMode && change && def);
    ActionCut->setEnabled(edit && x && change);
    // Pasting changes the element pasted into, so the change right is needed besides something to
    // paste.
    bool paste = ActionPaste->isVisible() && x && change;
    if (paste) {
        osys::Object* cut = cutPaste_ ? cutPaste_->CutObject() : nullptr;
        // The model lets any group take a cut element; a domain keeps its own.
        const bool movable =
            cut && !cut->isDeleted() && DomainOf(cut) == ActiveDomain() && cutPaste_->CanPaste(x);
        // Either source is enough: an element cut within this domain, or copied definitions of it
        // on the clipboard. Paste tries them in the same order.
        paste = movable || ClipBoardHasPropDefsOf(ActiveDomain());
    }
    ActionPaste->setEnabled(paste);
    ActionClipBoardInfo->setEnabled(ActionClipBoardInfo->isVisible() && ClipBoardExists() &&
                                    ClipBoard()->CountOf(QString::fromLatin1(TPropDef::ClassName)) > 0);
    ActionObjectsInfo->setEnabled(def != nullptr);
    ActionSelect->setEnabled(ActionSelect->isVisible() && def);
    // In edit mode OK closes and saves whatever the selection is; in select mode alone it needs a
    // definition.
    btnOK->setEnabled(ActionSelect->isEnabled() || edit);
}

// Brings up the element's domain tab before looking for the node, so that UpdateActions sees the
// right frame. An element without a domain, or an unbound window, is ignored.
void TfrmPropDefManager::LocatePropDef(osys::Object* element) {
    TPropDefDomain* domain = DomainOf(element);
    if (!domain)
        return;
    TfrmDomainPropDefs* frame = FrameOf(domain->GetId());
    if (!frame)
        return;
    pc->setCurrentIndex(domain->GetId());
    frame->LocateElement(element);
    UpdateActions();
}

// May be called repeatedly: blockOpen_ keeps a second block from being opened, which matters
// because ShowPropDefManager calls it before the window shows and showEvent calls it again.
void TfrmPropDefManager::BeginOwnBlock() {
    if (blockOpen_ || !OwnBlockOf(settings_))
        return;
    if (TUndoManager* undo = GetUndoManager()) {
        undo->BeginChanges();
        // Set after BeginChanges has returned, so a refusal leaves no block recorded as open.
        blockOpen_ = true;
    }
}

void TfrmPropDefManager::SetButtonsVisible(bool visible) {
    pnButtons->setVisible(visible);
}

// Binding and settings come before the search for the element, because LocatePropDef needs the
// frames. LocateObject is looked up at each show, so a window shown again returns to it.
void TfrmPropDefManager::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Let go at the last hide or at the closing of its space: bound again to what the space holds now.
    if (frames_.empty() && ObjectSpace && ObjectSpace->Evaluator()) {
        Bind();
        ApplySettings(TPropDefManagerSettings(settings_));
    }
    if (settings_.LocateObject && !settings_.LocateObject->isDeleted())
        LocatePropDef(settings_.LocateObject);
    BeginOwnBlock();
    UpdateActions();
    ForceForegroundWindow(this);
}

// A spontaneous hide comes from the window system, such as minimising, and keeps the trees. Docked
// and modal managers are not the kept window and stay bound too.
void TfrmPropDefManager::hideEvent(QHideEvent* event) {
    TObjectSpaceForm::hideEvent(event);
    // The kept window holds nothing of the space while hidden: the space may be read again or closed
    // before it shows next.
    if (!event->spontaneous() && isWindow() && NonModalManager() == this)
        Unbind();
}

namespace {
// Zero stands for no object, and FoundAgain answers none for it, so the two can be chained without
// a check between them.
qint64 IdOf(const osys::Object* object) {
    return object && !object->isDeleted() ? qint64(object->id()) : 0;
}

// The object of the identity in the catalogue read anew, or none.
osys::Object* FoundAgain(TObjectSpace* space, qint64 id) {
    // The object system is asked first, and persistence when that has no such object. A failure
    // other than the database's own counts as not found.
    if (id <= 0 || !space || !space->GetSystem())
        return nullptr;
    osys::Object* object = space->GetSystem()->findById(id);
    if (!object && space->SystemPersistence()) {
        try {
            object = GetObjectByID(*space->SystemPersistence(), QString::number(id));
        } catch (const std::exception& e) {
            // The database's refusal is no answer of this kind: it goes up to be told.
            if (IsDatabaseError(e))
                throw;
            object = nullptr;
        }
    }
    return object && !object->isDeleted() ? object : nullptr;
}
} // namespace

// First half of a reload; AfterNotify is the second. Object pointers do not outlive the reload, so
// the current element, the located one and the root group are kept as ids. The order matters:
// save, take the ids, clear the pointers, then unbind, since CurrentElement needs the frames.
void TfrmPropDefManager::BeforeNotify(int) {
    // The reading anew drops the session's undo manager: the visit's block ends here, saved as the
    // reading saves everything pending, or undone and told when the save is refused.
    if (blockOpen_) {
        // Cleared whether the save succeeds or not, so that neither done nor the destructor ends
        // the block a second time.
        blockOpen_ = false;
        if (TUndoManager* undo = GetUndoManager(); undo && undo->InChanges()) {
            try {
                undo->CommitChanges();
            } catch (const std::exception&) {
                // Told once the catalogue is read anew: a message now would run the event loop with
                // the windows let go of the catalogue half-way.
                reloadFailure_ = std::current_exception();
            }
        }
    }
    // Taken after the save: a new element has its stored identity now.
    reloadTab_ = frames_.empty() ? -1 : pc->currentIndex();
    reloadCurrent_ = IdOf(CurrentElement());
    reloadLocate_ = IdOf(settings_.LocateObject);
    reloadRoot_ = IdOf(settings_.RootGroup);
    // The settings point into the catalogue that goes.
    settings_.LocateObject = nullptr;
    settings_.RootGroup = nullptr;
    Unbind();
}

// Turns the ids back into objects and, for a visible window, rebuilds the trees, the tab and the
// current node. An object that no longer exists comes back as none, and the visit goes on without
// it.
void TfrmPropDefManager::AfterNotify(int) {
    settings_.LocateObject = FoundAgain(ObjectSpace, reloadLocate_);
    settings_.RootGroup = dynamic_cast<TPropDefGroup*>(FoundAgain(ObjectSpace, reloadRoot_));
    osys::Object* current = FoundAgain(ObjectSpace, reloadCurrent_);
    // Copied out and reset so that the next reload does not start from old values.
    const int tab = reloadTab_;
    reloadTab_ = -1;
    reloadCurrent_ = reloadLocate_ = reloadRoot_ = 0;
    // A catalogue that reads anew as one that cannot be written (its writes refused) takes no edits.
    if (ObjectSpace && ObjectSpace->ReadOnly())
        settings_.EditMode = settings_.CanCreate = false;
    // A hidden window binds at its next show.
    if (isVisible() && ObjectSpace && ObjectSpace->Evaluator()) {
        Bind();
        // This selects the first shown tab or the located element's, so the former tab is restored
        // after it. LocatePropDef comes last, because the current element decides the tab if it
        // still exists.
        ApplySettings(TPropDefManagerSettings(settings_));
        if (tab >= 0 && tab < pc->count() && pc->isTabVisible(tab))
            pc->setCurrentIndex(tab);
        if (current)
            LocatePropDef(current);
        // BeforeNotify has ended the old block, so the visit goes on in a new one. For a read-only
        // catalogue the flags cleared above keep it from opening.
        BeginOwnBlock();
        UpdateActions();
    }
    // The exchange empties reloadFailure_ while reading it, so the failure is told once. It is
    // left to the end, when the window is usable again.
    if (const std::exception_ptr failure = std::exchange(reloadFailure_, nullptr)) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
        }
    }
}

// Ends the visit. Without acceptance the user may refuse to discard, and the window then stays
// open with its block untouched. Otherwise the block is committed or cancelled by accepted_, not
// by the result code, and after that the caller is told.
void TfrmPropDefManager::done(int result) {
    if ((settings_.EditMode || settings_.CanCreate) && !accepted_ && blockOpen_)
        if (TUndoManager* undo = GetUndoManager(); undo && !undo->ConfirmDiscard(0))
            return;
    if (blockOpen_) {
        blockOpen_ = false;
        if (TUndoManager* undo = GetUndoManager(); undo && undo->InChanges()) {
            // A refused save has taken the whole visit back: told once in the program's words, and the
            // window closes as after a cancel (nothing it shows is dropped twice).
            try {
                if (accepted_)
                    undo->CommitChanges();
                else
                    undo->CancelChanges();
            } catch (const std::exception& e) {
                // From here on the visit counts as cancelled, so a caller that asks Accepted gets
                // no choice from a refused save.
                accepted_ = false;
                ShowCommandFailure(e);
            }
        }
    }
    NotifyCaller(1, CurrentElement());
    if (settings_.ShowMainFormOnClose && !TCustomApplication::CommandLineComStarted())
        if (TCustomApplication* app = ApplicationInstance(); app && app->MainForm())
            app->MainForm()->show();
    TObjectSpaceForm::done(result);
}

// Tells the caller an event by number: 0 for a chosen definition, 1 for the closing window, 2 for
// a new current node. handled starts as true, so a callback that leaves it alone has handled the
// event, and Select then keeps the window open.
bool TfrmPropDefManager::NotifyCaller(int kind, osys::Object* object) {
    bool handled = true;
    // HasNotifyTarget tells a target that has since gone from one that was not given at all: the
    // first silences the callback, the second does not.
    if (!settings_.OnNotify || (settings_.HasNotifyTarget && !settings_.NotifyTarget))
        return handled;
    // The callback may close or free this window: nothing of it is touched afterwards by the caller.
    settings_.OnNotify(kind, object, handled);
    return handled;
}

void TfrmPropDefManager::TreeChanged() {
    UpdateActions();
    UpdateDescription();
    NotifyCaller(2, CurrentElement());
    if (SearchBox->Controller())
        SearchBox->Controller()->UpdateActions();
}

// Sends no notification of its own to the caller; the chooser listens to the tab widget for that
// reason.
void TfrmPropDefManager::TabChanged() {
    UpdateActions();
    UpdateDescription();
    if (SearchBox->Controller())
        SearchBox->Controller()->EnableActions(true, 15);
}

// Does nothing while the panel is off. With no current element the editor gets a null owner.
void TfrmPropDefManager::UpdateDescription() {
    if (!DescriptionEditor->isVisibleTo(this))
        return;
    DescriptionEditor->SetOwnerObject(dynamic_cast<TBusinessClassesRoot*>(CurrentElement()));
}

// Double clicks on groups are ignored. For a definition, choosing comes before changing, and a
// user without the change right gets the information window.
void TfrmPropDefManager::DoubleClick() {
    UpdateActions();
    if (!dynamic_cast<TPropDef*>(CurrentElement()))
        return;
    if (settings_.SelectMode)
        Select();
    else if (settings_.EditMode && TdmAdmin::Rights().CanChange(kPropDefsRow))
        Change();
    else
        Inform();
}

// With a callback, the choice goes there and the window closes when the callback sets handled to
// false. Without one, the definition is kept in answer_ for the caller to read after the window
// has closed.
void TfrmPropDefManager::Select() {
    UpdateActions();
    if (!ActionSelect->isVisible() || !ActionSelect->isEnabled())
        return;
    auto* def = dynamic_cast<TPropDef*>(CurrentElement());
    if (settings_.OnNotify) {
        // The callback may delete the window, so self is checked before a member is touched again.
        const QPointer<TfrmPropDefManager> self(this);
        if (NotifyCaller(0, def))
            return;
        if (!self)
            return;
    } else {
        answer_ = def;
    }
    // Set before close, because done reads it to choose between commit and cancel.
    accepted_ = true;
    close();
}

// Also reached in edit mode with no definition current; the window then closes accepted, with the
// changes saved and no answer.
void TfrmPropDefManager::Ok() {
    if (settings_.SelectMode && ActionSelect->isEnabled()) {
        Select();
        return;
    }
    accepted_ = true;
    close();
}

// Runs the work for the answers 0 and 15 and otherwise returns false without running it. Only 0
// leads to an unlock, so with 15 the resource is left as it was found.
bool TfrmPropDefManager::WithPropertiesLock(const std::function<void()>& run) {
    const int answer = ObjectSpace->LockResource(QString::fromLatin1(kResource), 4);
    if (answer != 0 && answer != 15)
        return false;
    // Released on every way out, also when the wizard raises.
    const auto release = qScopeGuard([this, answer] {
        if (answer == 0)
            ObjectSpace->UnlockResource(QString::fromLatin1(kResource));
    });
    run();
    return true;
}

// Collects what the two creation commands share, taken from the active tab. The parent is not
// filled in here; NewPropDef adds it.
TNewObjectParams TfrmPropDefManager::NewObjectParams(const char* className) const {
    TfrmDomainPropDefs* frame = ActiveFrame();
    TNewObjectParams params;
    params.Settings.Mode = dmAdd;
    params.ObjectClass = ObjectSpace->GetSystem()->model().findClass(QString::fromLatin1(className));
    params.PropDefDomain = frame ? frame->GetDomain() : nullptr;
    params.Tree = frame ? frame->btv : nullptr;
    // Not nested: the wizard commits to the base block.
    params.Flag = !settings_.UndoNested;
    return params;
}

void TfrmPropDefManager::NewGroup() {
    UpdateActions();
    if (!ActiveFrame() || !ActionNewPropDefGroup->isVisible() || !ActionNewPropDefGroup->isEnabled())
        return;
    WithPropertiesLock([this] {
        if (NewGroupFromTree(ObjectSpace, NewObjectParams(TPropDefGroup::ClassName))) {
            UpdateActions();
            UpdateDescription();
        }
    });
}

// Runs the wizard under the lock. A definition cannot hold another, so with a definition current
// the new one goes into the same group.
void TfrmPropDefManager::NewPropDef() {
    UpdateActions();
    TfrmDomainPropDefs* frame = ActiveFrame();
    osys::Object* x = CurrentElement();
    const auto& wizard = ClientServices().ShowPropDefWizard;
    if (!frame || !x || !wizard || !ActionNewPropDef->isVisible() || !ActionNewPropDef->isEnabled())
        return;
    WithPropertiesLock([&] {
        TNewObjectParams params = NewObjectParams(TPropDef::ClassName);
        params.Parent = x;
        if (auto* def = dynamic_cast<TPropDef*>(x))
            params.Parent = def->GetPartOf();
        // The condition is read from the frame, so a coating tab with a condition leaves
        // enumerations as the one type to create.
        const QSet<int> forbidden =
            ForbiddenTypes(ActiveDomainId(), !frame->GetPropDefCondition().trimmed().isEmpty());
        // The wizard runs its own window, during which this one may be deleted; the frame and the
        // actions are used after this check only.
        const QPointer<TfrmPropDefManager> self(this);
        TPropDef* created = wizard(ObjectSpace, params, nullptr, forbidden);
        if (!self)
            return;
        // The wizard may answer none, and then the current node stays where it is.
        if (created && !created->isDeleted())
            frame->LocateElement(created);
        UpdateActions();
    });
}

// Definitions and groups are listed by name, so a rename may move the node: the tree is redrawn
// and the element located again. Both self and the element are checked first, as the editor may
// have outlived either.
void TfrmPropDefManager::Change() {
    UpdateActions();
    osys::Object* x = CurrentElement();
    if (!x || !ActionUpdate->isVisible() || !ActionUpdate->isEnabled())
        return;
    auto* root = dynamic_cast<TBusinessClassesRoot*>(x);
    const QPointer<TfrmPropDefManager> self(this);
    if (root && root->RunUpdate(&DialogSettingsEdit) && self && !x->isDeleted())
        if (TfrmDomainPropDefs* frame = ActiveFrame()) {
            frame->btv->DisplayAll();
            frame->LocateElement(x);
        }
    if (self)
        UpdateActions();
}

void TfrmPropDefManager::Inform() {
    UpdateActions();
    if (osys::Object* x = CurrentElement(); x && ActionInform->isEnabled())
        ShowObjectInfo(x, &DialogSettingsInform);
}

// Deletes nothing itself. A definition goes to the usage window and a group to the registered
// deletion service; without that service nothing happens for a group.
void TfrmPropDefManager::Delete() {
    UpdateActions();
    osys::Object* x = CurrentElement();
    if (!x || !ActionDelete->isVisible() || !ActionDelete->isEnabled())
        return;
    const QPointer<TfrmPropDefManager> self(this);
    if (auto* def = dynamic_cast<TPropDef*>(x)) {
        ShowPropDefUsage(ObjectSpace, def, true, 9, windowIcon());
    } else if (dynamic_cast<TPropDefGroup*>(x)) {
        if (const auto& deleteGroup = ClientServices().DeleteGroupWithCheck)
            deleteGroup(x, 3, {}, nullptr);
    }
    if (self)
        UpdateActions();
}

void TfrmPropDefManager::ObjectsInfo() {
    UpdateActions();
    if (auto* def = dynamic_cast<TPropDef*>(CurrentElement()); def && ActionObjectsInfo->isEnabled())
        ShowPropDefUsage(ObjectSpace, def, false, -1, windowIcon());
}

// The first update checks that copying is allowed now; the second lets Paste and the clipboard
// command see the new content.
void TfrmPropDefManager::Copy() {
    UpdateActions();
    if (auto* def = dynamic_cast<TPropDef*>(CurrentElement()); def && ActionCopy->isEnabled())
        ClipBoard()->Add(def);
    UpdateActions();
}

// The cut element is remembered by cutPaste_, which Unbind resets, so a cut does not survive a
// hide of the kept window or a reload.
void TfrmPropDefManager::Cut() {
    UpdateActions();
    if (osys::Object* x = CurrentElement(); x && ActionCut->isEnabled() && cutPaste_)
        cutPaste_->Cut(x);
    UpdateActions();
}

// Moves the cut element if it may go here, and otherwise copies the clipboard's definitions. A
// valid cut therefore wins, and the clipboard is not looked at in that case.
void TfrmPropDefManager::Paste() {
    UpdateActions();
    osys::Object* x = CurrentElement();
    TfrmDomainPropDefs* frame = ActiveFrame();
    if (!x || !frame || !ActionPaste->isVisible() || !ActionPaste->isEnabled())
        return;
    osys::Object* cut = cutPaste_ ? cutPaste_->CutObject() : nullptr;
    if (cut && !cut->isDeleted() && DomainOf(cut) == ActiveDomain() && cutPaste_->CanPaste(x)) {
        // The cut is forgotten after a successful move alone, so a refused one can be tried in
        // another group.
        if (cutPaste_->Paste(x)) {
            cutPaste_->ClearCut();
            frame->btv->DisplayAll();
            frame->LocateElement(cut);
        }
        UpdateActions();
        return;
    }
    // Copies need a group to go into: the current one, or the group of the current definition.
    auto* group = dynamic_cast<TPropDefGroup*>(x);
    if (!group)
        if (auto* def = dynamic_cast<TPropDef*>(x))
            group = dynamic_cast<TPropDefGroup*>(def->GetPartOf());
    if (!group)
        return;
    osys::ObjectList list;
    ClipBoard()->GetObjectsOf(QString::fromLatin1(TPropDef::ClassName), list);
    std::vector<TPropDef*> sources;
    for (osys::Object* object : list.items())
        if (auto* def = dynamic_cast<TPropDef*>(object);
            def && !def->isDeleted() && def->GetPropDefDomain() == ActiveDomain())
            sources.push_back(def);
    TUndoManager* undo = GetUndoManager();
    // Nesting needs an outer block, so it is used when the settings ask for it and changes are
    // already open. Otherwise the copies are made without a block of their own.
    const bool nested = settings_.UndoNested && undo && undo->InChanges();
    if (nested)
        undo->BeginNestedChanges();
    int copied = 0;
    try {
        for (TPropDef* source : sources)
            if (TPropDef::CreateFrom(source, group))
                ++copied;
    } catch (...) {
        // Ends the nested changes before the exception goes on, so the outer visit is not left
        // with a level open. The message is then shown by the Guarded wrapper.
        if (nested)
            undo->CancelChanges();
        throw;
    }
    if (nested)
        undo->CommitNestedChanges();
    frame->btv->DisplayAll();
    // The number is put in after translation, so translated texts must keep %d. Three copies
    // replace it with 3; with none copied no message appears.
    if (copied > 0)
        ShowInfo(LocalizeString(QStringLiteral("Скопировано объектов : %d"))
                     .replace(QLatin1String("%d"), QString::number(copied)));
    UpdateActions();
}

// Opens the category manager on the current element, passing on this window's edit mode. Without
// the registered service the command does nothing.
void TfrmPropDefManager::Categories() {
    UpdateActions();
    osys::Object* x = CurrentElement();
    const auto& categories = ClientServices().CategoriesManager;
    if (!x || !categories || !ActionCategoriesManager->isVisible() || !ActionCategoriesManager->isEnabled())
        return;
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = settings_.EditMode;
    args.start = x;
    const QPointer<TfrmPropDefManager> self(this);
    categories(args);
    if (self)
        UpdateActions();
}

void TfrmPropDefManager::Collapse() {
    if (TfrmDomainPropDefs* frame = ActiveFrame())
        frame->Collapse();
    UpdateActions();
}

// Lends the explorer an adapter for the search box and a view over the active frame. Both live on
// the stack, for this one call.
void TfrmPropDefManager::Search(int button) {
    TfrmDomainPropDefs* frame = ActiveFrame();
    TTreeExplorer* explorer = ObjectSpace ? ObjectSpace->TreeExplorer() : nullptr;
    if (!frame || !explorer)
        return;
    TPropDefDomain* domain = frame->GetDomain();
    // ApplySettings gives a root group to the common domain's frame alone, so on other tabs the
    // search covers the whole domain.
    TPropDefGroup* root = ActiveDomainId() == kCommonDomain ? frame->GetRootGroup() : nullptr;
    // A hit counts only in the active tab's domain and, with a root group, under it.
    auto filter = [domain, root](osys::Object* object, bool& accept) {
        accept = DomainOf(object) == domain && (!root || LiesUnder(object, root));
    };
    TkxSearchBoxExplorerAdapter box(*SearchBox);
    TFrameExplorerView view(frame);
    explorer->FindForForm(lkPropDefs, 0, filter, &view, button, &box);
    UpdateActions();
}

// Code 1 ends editing for the rest of the visit, since SetEditMode stores the mode that later
// updates read. The creation commands stay if CanCreate allows them.
void TfrmPropDefManager::TrackedFormNotify(quint8 code) {
    if (code == 1)
        SetEditMode(false);
    UpdateActions();
}

// Skipped in select mode, where ApplySettings hides the view menu, so ApplySettings has to run
// first. A value that is missing or empty leaves the action as it is.
void TfrmPropDefManager::LoadSettings(TFormSettings* settings) {
    if (!settings || !ViewMenu->menuAction()->isVisible())
        return;
    for (QAction* view : {ActionViewToolBar, ActionViewDescription, ActionViewFind}) {
        // The object name of the action is the key, so renaming an action loses its stored state.
        const QVariant value = settings->ReadValue(view->objectName());
        if (value.isValid() && !value.toString().isEmpty())
            view->setChecked(value.toBool());
    }
}

// Skipped under the same condition as the loading, so a select visit does not overwrite the stored
// layout.
void TfrmPropDefManager::SaveSettings(TFormSettings* settings) {
    if (!settings || !ViewMenu->menuAction()->isVisible())
        return;
    for (QAction* view : {ActionViewToolBar, ActionViewDescription, ActionViewFind})
        settings->WriteBooleanValue(view->objectName(), view->isChecked());
}

// ---- Entry points ----------------------------------------------------------------------------------

TfrmPropDefManager* ShowPropDefManager(TObjectSpace* space, const TPropDefManagerSettings& settings) {
    // Reuses the kept window for each call. It may still be open from an earlier visit, so the
    // steps below serve both a visible window and a hidden one.
    if (!space)
        return nullptr;
    QPointer<TfrmPropDefManager>& manager = NonModalManager();
    if (!manager)
        manager = new TfrmPropDefManager(nullptr);
    manager->SetObjectSpace(space);
    manager->ApplySettings(settings);
    // The flag may be left from the last visit, and done would then commit this one on a plain
    // close.
    manager->ClearAccepted();
    // Over a modal window (the value dialog of a material pair, the category manager) a window that is
    // not modal takes no input: the manager is then modal itself while it shows. So is a visit that holds
    // its own undo block: an edit made meanwhile in another window would join that block, go unsaved at
    // its own end and be dropped with the manager's Cancel.
    QWidget* modal = QApplication::activeModalWidget();
    const bool overModal = modal && modal != manager;
    const bool modalVisit = overModal || OwnBlockOf(settings);
    // Qt applies a change of modality when a window is next shown, so a visible one is hidden
    // first. The hide unbinds it, and the show further down binds it again through showEvent.
    if (manager->isVisible() && manager->isModal() != modalVisit)
        manager->hide();
    manager->setModal(modalVisit);
    // A window that is already visible gets no showEvent, so locating, the block and bringing it
    // to the front are done here.
    if (manager->isVisible()) {
        if (settings.LocateObject)
            manager->LocatePropDef(settings.LocateObject);
        manager->BeginOwnBlock();
        ForceForegroundWindow(manager);
    } else {
        // The visit's block begins before the window shows: where changes made earlier still wait for a
        // write the database refuses, the window stays closed and the user is told why.
        try {
            manager->BeginOwnBlock();
        } catch (const std::exception& e) {
            ShowCommandFailure(e);
            // The window is returned although it stays hidden, so a non-null answer does not mean
            // it is on the screen.
            return manager;
        }
        manager->show();
    }
    return manager;
}

TfrmPropDefManager* ExistingPropDefManager() {
    return NonModalManager().data();
}

// With a dock site it returns at once with the manager embedded. Without one it runs modally and
// returns after the window has closed, when the caller can read the result and has to delete the
// window.
TfrmPropDefManager* CreatePropDefManager(TObjectSpace* space, const TPropDefManagerSettings& settings,
                                         QWidget* dockSite) {
    // Held until it is handed over: a read the database does not answer while the window binds or
    // opens leaves no window behind.
    std::unique_ptr<TfrmPropDefManager> manager(new TfrmPropDefManager(dockSite));
    manager->SetObjectSpace(space);
    manager->ApplySettings(settings);
    if (dockSite) {
        // A docked manager has no OK or exit of its own; the window around it decides when it
        // goes.
        manager->SetButtonsVisible(false);
        // Turns the dialog into a plain child widget. The change of flags hides it, so show has to
        // follow.
        manager->setWindowFlags(Qt::Widget);
        if (!dockSite->layout()) {
            auto* layout = new QVBoxLayout(dockSite);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        dockSite->layout()->addWidget(manager.get());
        manager->show();
    } else {
        manager->exec();
    }
    return manager.release();
}

// Forces select mode on a copy of the settings and runs the window modally. The unique_ptr deletes
// the window on return, which the answer outlives because it belongs to the catalogue. A
// definition that has been deleted meanwhile counts as no answer.
TPropDef* SelectPropDef(TObjectSpace* space, const TPropDefManagerSettings& settings) {
    if (!space)
        return nullptr;
    TPropDefManagerSettings own = settings;
    own.SelectMode = true;
    std::unique_ptr<TfrmPropDefManager> manager(CreatePropDefManager(space, own, nullptr));
    TPropDef* answer = manager->Accepted() ? manager->Answer() : nullptr;
    return answer && !answer->isDeleted() ? answer : nullptr;
}

namespace {

// Climbs from the owner through its parents to the first form that has a space. A null owner, or a
// chain without one, falls back to FindObjectSpace.
TObjectSpace* SpaceOf(QWidget* owner) {
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<TqorClientForm*>(w))
            if (TObjectSpace* space = form->GetObjectSpace())
                return space;
        // A dialog bound to its own object space (the property value dialog).
        if (auto* form = qobject_cast<TObjectSpaceForm*>(w); form && form->ObjectSpace)
            return form->ObjectSpace;
    }
    return FindObjectSpace();
}

// Carries the service arguments over by name. Fields not set here, such as OwnUndoBlock, keep the
// defaults of the settings type, and a rootGroup that is not a group becomes none.
TPropDefManagerSettings SettingsOf(const TClientServices::TPropDefManagerArgs& args) {
    TPropDefManagerSettings s;
    InitPropDefManagerSettings(s);
    s.EditMode = args.editing;
    s.Domains = args.domains;
    s.SelectMode = args.selectMode;
    s.CanCreate = args.newDefinition;
    s.SearchInMainBar = args.searchBox;
    s.UndoNested = args.wizard;
    s.OnNotify = args.onNotify;
    s.NotifyTarget = args.notifyTarget;
    s.HasNotifyTarget = args.notifyTarget != nullptr;
    s.LocateObject = args.locate;
    s.RootGroup = dynamic_cast<TPropDefGroup*>(args.rootGroup);
    s.PropDefCondition = args.condition;
    s.Icon = args.icon;
    s.HelpKind = args.helpKind;
    return s;
}

// Lets another window use a docked manager without knowing its class. The dock site may delete the
// manager first, so it is held by a QPointer and each call copes with its absence.
class TPropDefChooser : public TClientServices::IPropDefChooser {
public:
    explicit TPropDefChooser(TfrmPropDefManager* manager) : manager_(manager) {}
    QWidget* Widget() override { return manager_; }
    void LocatePropDef(osys::Object* element) override {
        if (manager_)
            manager_->LocatePropDef(element);
    }
    TPropDef* CurrentPropDef() override {
        return manager_ ? dynamic_cast<TPropDef*>(manager_->CurrentElement()) : nullptr;
    }
    void SetOnChange(std::function<void()> onChange) override {
        if (!manager_)
            return;
        // Removes the connection of an earlier call, so a new callback replaces the old one
        // instead of being called beside it.
        QObject::disconnect(connection_);
        // Needed beside the notification below, because a change of tab sends none. The lambda
        // takes its copy before onChange is moved from.
        connection_ = QObject::connect(manager_->pc, &QTabWidget::currentChanged, manager_, [onChange] {
            if (onChange)
                onChange();
        });
        onChange_ = std::move(onChange);
        // Only changes of the current node are passed on; choosing and closing are ignored.
        TPropDefNotify notify = [this](int kind, osys::Object*, bool&) {
            if (kind == 2 && onChange_)
                onChange_();
        };
        // OnNotify is replaced on a copy and the settings are applied as a whole, which also moves
        // the window to the first shown tab or to that of LocateObject.
        TPropDefManagerSettings s = manager_->Settings();
        s.OnNotify = notify;
        manager_->ApplySettings(s);
    }

private:
    QPointer<TfrmPropDefManager> manager_;
    QMetaObject::Connection connection_;
    std::function<void()> onChange_;
};

} // namespace

// Fills three services: the kept window, the modal choice and the docked chooser. Callers reach
// the manager through them, so this has to run before they are used.
void RegisterPropDefManager() {
    RegisterPropDefPropertiesItemClass();
    TClientServices& services = ClientServices();
    services.PropDefManager = [](const TClientServices::TPropDefManagerArgs& args) {
        ShowPropDefManager(SpaceOf(args.owner), SettingsOf(args));
    };
    services.SelectPropDef = [](TObjectSpace* space, const TClientServices::TPropDefManagerArgs& args) {
        // A space given by the caller is preferred; the owner's is looked up when there is none.
        return SelectPropDef(space ? space : SpaceOf(args.owner), SettingsOf(args));
    };
    services.PropDefChooser = [](TObjectSpace* space, const TClientServices::TPropDefManagerArgs& args,
                                 QWidget* dockSite) -> std::unique_ptr<TClientServices::IPropDefChooser> {
        // Without a dock site CreatePropDefManager would open a modal window instead of embedding
        // one.
        if (!dockSite)
            return nullptr;
        TPropDefManagerSettings s = SettingsOf(args);
        auto* manager = CreatePropDefManager(space ? space : SpaceOf(args.owner), s, dockSite);
        // A widget docked in a site that is still hidden gets no showEvent yet, so the element is
        // located here without waiting for it.
        if (args.locate)
            manager->LocatePropDef(args.locate);
        return std::make_unique<TPropDefChooser>(manager);
    };
}
