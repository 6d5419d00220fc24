/*
 * Runs the modal window for glues that join two materials: two trees choose the members, one grid
 * lists the gluings found for them, and a second grid shows the property values of the focused
 * gluing. A tree selection or a view toggle goes through ApplyFilter to RefreshGluings, which
 * rebuilds the list, rebinds the grid and ends in RebindProperties, so that values, commands and
 * clipboard follow the focused row. BindHandles ties the grids to an object space and DropHandles
 * unties them. Edits run in undo blocks and are followed by a reread. The small dialog at the end
 * shows one gluing's members and turns its area, for a new gluing as well as for a listed one.
 */
#include "Client/tools/pairs/MainGlue.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/pairs/PairSearch.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRightsRow = 41;
constexpr int kHelpContext = 810;
const char* const kResource = "tools.gluings";
// The root of each order expression the list handle gets, for example
// varGluings->orderby(material.displayValue). RefreshGluings puts its narrowed list under this
// name, so the handle never reads the class extent by itself.
const QString kGluingsVariable = QStringLiteral("varGluings");
const QString kOrderByGlue = QStringLiteral("->orderby(material.displayValue)");

// A function-local static is built at the first call, so the holder does not depend on the order
// in which global objects are initialised.
TSingleInstance<TfrmMainGlue>& Window() {
    static TSingleInstance<TfrmMainGlue> window;
    return window;
}

TTwoTreeToolSetup GluingToolSetup() {
    TTwoTreeToolSetup setup;
    setup.objectName = QStringLiteral("frmMainGlue");
    setup.title = QStringLiteral("Склеиваемые материалы");
    setup.helpContext = kHelpContext;
    setup.editMode.rightsRow = kRightsRow;
    setup.editMode.resource = QString::fromLatin1(kResource);
    // AddGluing casts the edit mode's module back to this type to hold the two members; with
    // another module type the cast gives null and that step is skipped.
    setup.editMode.moduleFactory = [](rc::TCustomRCManager& manager) {
        return std::make_unique<rc::TqorRCModuleGluing>(manager);
    };
    setup.trees.tool = QStringLiteral("pairs");
    setup.trees.treeName = QStringLiteral("btvGluing");
    setup.trees.leftCaption = QStringLiteral("Первый склеиваемый материал");
    setup.trees.rightCaption = QStringLiteral("Второй склеиваемый материал");
    setup.trees.searchContext = 0;
    setup.trees.searchFlags = 66;
    setup.trees.notFoundReasons = 8;
    return setup;
}

// Null and objects that are not business classes both fail the cast and give an empty text.
QString DisplayOf(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

// Used while messages are put together, so it must not throw: a glue that cannot be read is
// reported through TellLater and shown as an empty name.
QString GlueText(TGluing* gluing) {
    try {
        return gluing ? DisplayOf(gluing->GetMaterial()) : QString();
    } catch (...) {
        TellLater(std::current_exception());
        return {};
    }
}

// The gluing as a refused save names it.
QString GluingWhat(TGluing* gluing) {
    return LocalizeString(QStringLiteral("клей «%1» для выбранных материалов")).arg(GlueText(gluing));
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------------

TfrmMainGlue::TfrmMainGlue(QWidget* parent) : TTwoTreeToolWindow(parent, GluingToolSetup()) {
    // The clipboard knows the window through these four callbacks: the gluing to paste into, the
    // edit mode, and the two notices after which commands or values are refreshed.
    Clipboard = new TfrmClipBoardGlue(this);
    Clipboard->GluingTarget = [this]() -> TPropHavingObject* { return CurrentGluing(); };
    Clipboard->GluingEditMode = [this] { return EditMode(); };
    Clipboard->GluingCommandsChanged = [this] { UpdateActions(); };
    Clipboard->GluingPasted = [this] { RebindProperties(); };
    // The layout comes first: BuildCommands attaches actions and a menu to GluingGrid and fills
    // PropBar, and both are made in BuildLayout.
    BuildLayout();
    BuildCommands();
    UpdateActions();
}

TfrmMainGlue::~TfrmMainGlue() {
    Detach();
    // The callbacks capture this window, and the clipboard is not deleted in this body. They are
    // cleared so that nothing the clipboard does later reaches a half-destroyed window.
    Clipboard->GluingTarget = nullptr;
    Clipboard->GluingEditMode = nullptr;
    Clipboard->GluingCommandsChanged = nullptr;
    Clipboard->GluingPasted = nullptr;
    // The views go before the handles they read.
    delete GluingGrid;
    // PropGrid reads values_, a member that is destroyed right after this body, so it cannot be
    // left to the later deletion of child widgets.
    delete PropGrid;
    // CurrentGluing tests GluingGrid for null, so a call that arrives during the rest of the
    // destruction finds no gluing instead of a deleted grid.
    GluingGrid = PropGrid = nullptr;
}

void TfrmMainGlue::BuildLayout() {
    // The property commands of edit mode get a row of their own beside nothing.
    Main->addToolBarBreak();
    PropBar = Main->addToolBar(QStringLiteral("Свойства"));
    PropBar->setObjectName(QStringLiteral("tbProperties"));
    auto* lower = new QSplitter(Qt::Horizontal, Central);
    lower->setObjectName(QStringLiteral("spGrids"));
    GluingGrid = new TcxBoldGridTableView(lower);
    GluingGrid->setObjectName(QStringLiteral("grdGluings"));
    lower->addWidget(GluingGrid);
    // Adding the existing property grid to this splitter moves it here from its former parent,
    // beside the gluing grid.
    lower->addWidget(PropGrid);
    Central->addWidget(lower);
    // The first pane gets three parts of the space to two for the pair of grids.
    Central->setStretchFactor(0, 3);
    Central->setStretchFactor(1, 2);

    // The order of these columns matters: the picture delegates, the width loop and kDeniedColumn
    // address them by position. A column put in front of them shifts all of those indexes.
    GluingGrid->AddColumn(QStringLiteral("isAbility"), QString());
    GluingGrid->AddColumn(QStringLiteral("isInherited"), QString());
    GluingGrid->AddColumn(QStringLiteral("not abilityArea"), QString());
    GluingGrid->AddColumn(QStringLiteral("material.displayValue"), QStringLiteral("Наименование"));
    GluingGrid->setItemDelegateForColumn(0, FlagPictureColumn(13, GluingGrid));
    GluingGrid->setItemDelegateForColumn(1, FlagPictureColumn(20, GluingGrid));
    GluingGrid->setItemDelegateForColumn(kDeniedColumn, FlagPictureColumn(107, GluingGrid));
    GluingGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, because the property grid and the gluing commands work on a single
    // current gluing.
    GluingGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GluingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GluingGrid->verticalHeader()->hide();
    GluingGrid->horizontalHeader()->setStretchLastSection(true);
    // The first three columns show just a flag picture and need no more than its width; the name
    // takes the rest as the last section.
    for (int c = 0; c < 3; ++c)
        GluingGrid->setColumnWidth(c, 24);
    connect(GluingGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == kDeniedColumn)
            SortByDenial();
    });
    AddPropertyColumns(PropGrid);

    // The object space holds the chosen members, so the selection is written there before the list
    // is read again. An element that is not a TAbsTreeElement is passed on as null.
    connect(Trees, &TTwoTreeFrame::leftChanged, this, [this](osys::Object* element) {
        ApplyFilter([this, element] {
            if (ObjectSpace)
                ObjectSpace->SetGluingLeftMember(dynamic_cast<TAbsTreeElement*>(element));
        });
    });
    connect(Trees, &TTwoTreeFrame::rightChanged, this, [this](osys::Object* element) {
        ApplyFilter([this, element] {
            if (ObjectSpace)
                ObjectSpace->SetGluingRightMember(dynamic_cast<TAbsTreeElement*>(element));
        });
    });
    // The double click goes through the action and so obeys the same condition as the menu:
    // without a permitted glue it does nothing.
    connect(GluingGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionMembers->isEnabled())
            ActionMembers->trigger();
    });
}

void TfrmMainGlue::BuildCommands() {
    // Commands whose keys others share act where they belong: the trees or the gluing grid.
    ActionAddGluing = MakeToolAction(Trees, "ActionAddGluing", "Выбрать клей для материалов...",
                                     QKeySequence(Qt::Key_Insert));
    ActionFindGluings = MakeToolAction(Trees, "ActionFindGluings", "Поиск склеиваемых материалов...",
                                       QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionDeleteGluing =
        MakeToolAction(GluingGrid, "ActionDeleteGluing", "Удалить клей...", QKeySequence(Qt::Key_Delete));
    ActionGlueInform = MakeToolAction(GluingGrid, "ActionGlueInform", "Подробнее о клее...",
                                      QKeySequence(Qt::CTRL | Qt::Key_F3));
    ActionGlueShowInCatalogue = MakeToolAction(GluingGrid, "ActionGlueShowInCatalogue",
                                               "Показать в справочнике", QKeySequence(Qt::ALT | Qt::Key_F));
    ActionMembers = MakeToolAction(GluingGrid, "ActionMembers", "Информация об источнике назначения...",
                                   QKeySequence(Qt::ALT | Qt::Key_Return));
    // Same text and key as ActionFindGluings, but the search starts from the focused gluing's glue
    // and not from the tree element. The parent widget decides which of the two gets Ctrl+F.
    ActionFindGluingsGlue =
        MakeToolAction(GluingGrid, "ActionFindGluingsGlue", "Поиск склеиваемых материалов...",
                       QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionAbilityOnly = MakeToolAction(this, "ActionAbilityOnly", "Показать с учетом применямости");
    ActionShowInherited = MakeToolAction(this, "ActionShowInherited", "Показать унаследованные");
    ActionShowDenied = MakeToolAction(this, "ActionShowDenied", "Показать исключенные");
    ActionGluingAbility =
        MakeToolAction(this, "ActionGluingAbility", "Показать материалы с учетом склеиваемости");
    const std::pair<QAction*, TCommandPicture> toolPictures[] = {
        {ActionAddGluing, TCommandPicture::New},
        {ActionFindGluings, TCommandPicture::Find},
        {ActionMembers, TCommandPicture::Table},
        {ActionDeleteGluing, TCommandPicture::Remove},
        {ActionGlueInform, TCommandPicture::Information},
        {ActionGlueShowInCatalogue, TCommandPicture::Select},
        {ActionFindGluingsGlue, TCommandPicture::Find}};
    for (const auto& [action, picture] : toolPictures)
        action->setIcon(CommandPicture(picture));
    for (QAction* a : {ActionAbilityOnly, ActionShowInherited, ActionShowDenied, ActionGluingAbility})
        a->setCheckable(true);
    // The mark alone changes no list: the handlers listen to triggered, which setChecked does not
    // emit. showEvent passes the state to the object space.
    ActionShowInherited->setChecked(true);

    ViewMenu->addAction(ActionGluingAbility);
    ViewMenu->addSeparator();
    for (QAction* a : {ActionAbilityOnly, ActionShowInherited, ActionShowDenied})
        ViewMenu->addAction(a);
    for (QAction* a : {ActionAddGluing, ActionFindGluings})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    for (QAction* a : {ActionMembers, ActionDeleteGluing, ActionGlueInform, ActionGlueShowInCatalogue,
                       ActionFindGluingsGlue})
        ToolBar->addAction(a);
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        PropBar->addAction(a);
    // Both trees share this one menu; commands such as the gluing search find out through
    // ActiveElement which tree is meant.
    auto* treeMenu = new QMenu(this);
    for (QAction* a : {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionAddGluing,
                       ActionFindGluings, ActionFindPair})
        treeMenu->addAction(a);
    Trees->Left()->SetPopupMenu(treeMenu);
    Trees->Right()->SetPopupMenu(treeMenu);
    auto* gluingMenu = new QMenu(GluingGrid);
    for (QAction* a : {ActionMembers, ActionDeleteGluing, ActionGlueInform, ActionGlueShowInCatalogue,
                       ActionFindGluingsGlue})
        gluingMenu->addAction(a);
    GluingGrid->SetPopupMenu(gluingMenu);

    ConnectGuarded(ActionAddGluing, &QAction::triggered, this, [this] { AddGluing(); });
    ConnectGuarded(ActionDeleteGluing, &QAction::triggered, this, [this] { DeleteGluing(); });
    // GluePermitted is true only for a current gluing with an existing glue, so the call chain
    // after it needs no null checks of its own.
    ConnectGuarded(ActionGlueInform, &QAction::triggered, this, [this] {
        if (GluePermitted())
            ShowObjectInfo(CurrentGluing()->GetMaterial());
    });
    ConnectGuarded(ActionGlueShowInCatalogue, &QAction::triggered, this, [this] {
        if (GluePermitted())
            Locate(CurrentGluing()->GetMaterial());
    });
    ConnectGuarded(ActionAbilityOnly, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingAbilityOnly(on);
        });
    });
    ConnectGuarded(ActionShowInherited, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingShowInherited(on);
        });
    });
    // Like its two neighbours this toggle writes one flag into the object space and rereads the
    // list; the flag stays set there even when the reread fails.
    ConnectGuarded(ActionShowDenied, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingShowDenied(on);
        });
    });
    ConnectGuarded(ActionMembers, &QAction::triggered, this, [this] { ShowMembers(); });
    // The search may end with this window gone (the catalogue took over): it is not touched then.
    auto search = [this](osys::Object* start) {
        QPointer<TfrmMainGlue> self(this);
        ShowGluingsOfObject(ObjectSpace, start);
        if (self)
            UpdateActions();
    };
    ConnectGuarded(ActionFindGluings, &QAction::triggered, this, [this, search] {
        if (osys::Object* element = Trees->ActiveElement())
            search(element);
    });
    ConnectGuarded(ActionFindGluingsGlue, &QAction::triggered, this, [this, search] {
        if (GluePermitted())
            search(CurrentGluing()->GetMaterial());
    });
    // Connected to triggered and not to toggled: when showEvent loads the stored mark with
    // setChecked, the setting is not written back and the trees are not rebuilt a second time.
    ConnectGuarded(ActionGluingAbility, &QAction::triggered, this, [this](bool on) {
        // The choice lives in the user's configuration, where showEvent picks it up again. Without
        // a configuration the trees are still rebuilt.
        if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
            config->SetGluingAbilityChecked(on);
        Trees->Rebuild();
    });
}

void TfrmMainGlue::DropHandles() {
    // The handles go in the reverse order of their making. The grid lets go of gluings_ first, and
    // values_ goes before current_, on which it was built.
    GluingGrid->SetBoldHandle(nullptr);
    values_.reset();
    current_.reset();
    gluings_.reset();
    // The list holds plain object pointers, which must not outlast the binding to their object
    // space.
    listed_.clear();
}

void TfrmMainGlue::BindHandles() {
    Clipboard->Bind(ObjectSpace);
    if (osys::SystemHandle* system = System()) {
        const osys::ClassInfo* gluingClass =
            ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName));
        // The variable gets its list and element class before the handle is made, because the
        // handle's expression names it.
        Variables()->setList(kGluingsVariable, listed_, gluingClass);
        gluings_ = std::make_unique<osys::ListHandle>(system, kGluingsVariable + kOrderByGlue, Variables());
        GluingGrid->SetBoldHandle(gluings_.get());
        current_ = std::make_unique<osys::ReferenceHandle>(system, QString::fromUtf8(TGluing::ClassName));
        // The values hang on current_, not on the grid: putting another gluing into current_ makes
        // the same expression yield that gluing's values.
        values_ = std::make_unique<osys::ListHandle>(
            current_.get(),
            ToolDeclarations(QStringLiteral("pairs")).List(QStringLiteral("GluingProperties")).expression);
        PropGrid->SetBoldHandle(values_.get());
        // While RefreshGluings unbinds, rebinds and refocuses the grid, the current row can change
        // several times. Those changes are ignored, since RefreshGluings calls RebindProperties
        // once at its end.
        GluingGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) {
            if (!refreshing_)
                RebindProperties();
        };
        // A gluing deleted anywhere leaves the grid once the change has been delivered.
        connect(system, &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
            // The deleted gluing leaves listed_ at once, but the grid is rebuilt later. Deletions
            // of objects that are not listed set no flag and cost no reread.
            if (listed_.remove(object))
                deletedPending_ = true;
        });
        connect(system, &osys::SystemHandle::changesDelivered, this, [this] {
            if (deletedPending_) {
                // The flag is cleared before the refresh, so that changes delivered because of the
                // refresh do not start it again.
                deletedPending_ = false;
                RefreshGluings();
            }
        });
    }
    RefreshGluings();
}

void TfrmMainGlue::EditModeChanged() {
    UpdateActions();
    // The clipboard asks for the edit mode through its callback and has to be told when the answer
    // may have changed.
    if (Clipboard)
        Clipboard->RefreshCommands();
}

// None is the answer for a missing grid, no focused row, a row of another type, a deleted gluing
// and a failed read. Callers therefore have just one case to test.
TGluing* TfrmMainGlue::CurrentGluing() const {
    try {
        auto* gluing = GluingGrid ? dynamic_cast<TGluing*>(GluingGrid->GetFocusedObject()) : nullptr;
        return gluing && !gluing->isDeleted() ? gluing : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Every missing link gives false: no gluing, no glue, a deleted glue, or a glue whose categories
// are not permitted. A failed read counts as not permitted, so the commands that depend on it stay
// off.
bool TfrmMainGlue::GluePermitted() const {
    try {
        TGluing* gluing = CurrentGluing();
        TMaterial* glue = gluing ? gluing->GetMaterial() : nullptr;
        return glue && !glue->isDeleted() && glue->GetCategoriesPermited();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

// The gluings come in the order the grid shows them, sorting included; rows that hold no TGluing
// are skipped.
std::vector<TGluing*> TfrmMainGlue::ListedGluings() const {
    std::vector<TGluing*> out;
    for (int i = 0; i < GluingGrid->GetRecordCount(); ++i)
        if (auto* gluing = dynamic_cast<TGluing*>(GluingGrid->GetObject(i)))
            out.push_back(gluing);
    return out;
}

// The order is essential: RefreshGluings asks the object space for its gluings and must find the
// new member or flag already set.
void TfrmMainGlue::ApplyFilter(const std::function<void()>& set) {
    // The current gluing stays current when the new list still has it.
    set();
    RefreshGluings();
}

void TfrmMainGlue::RefreshGluings() {
    // Taken before the grid is unbound, because unbinding loses the focused row.
    TGluing* keep = CurrentGluing();
    // Collected in a local list, so that a read that breaks off halfway can leave listed_ as it
    // was. Without an element in both trees the list stays empty.
    osys::ObjectList listed(listed_.elementClass());
    osys::Object* left = Trees->LeftElement();
    osys::Object* right = Trees->RightElement();
    if (ObjectSpace && left && right) {
        try {
            // The window's own narrowing: both members are the two elements or groups above them.
            QSet<osys::Object*> allowed{left, right};
            // With L in group G1 on the left and R in group G2 on the right, the set becomes L, R,
            // G1 and G2. Gluings declared for the groups are thus found for their materials too.
            for (osys::Object* element : {left, right})
                if (auto* e = dynamic_cast<TAbsTreeElement*>(element))
                    for (osys::Object* parent : e->GetAllParents())
                        allowed.insert(parent);
            for (osys::Object* o : ObjectSpace->Gluings()) {
                auto* gluing = dynamic_cast<TGluing*>(o);
                // Both members must be in the set: (G1, R) is listed, while (L, X) with a foreign
                // X is not. The set is shared by both sides, so a gluing stored the other way
                // round, (R, L), passes as well.
                if (gluing && !gluing->isDeleted() && allowed.contains(gluing->GetLeftMember()) &&
                    allowed.contains(gluing->GetRightMember()))
                    listed.add(gluing);
            }
            // A completed read resets the mark that is handed to ToolListUnread, so a later
            // failure counts as a new one.
            unreadTold_ = false;
        } catch (const std::exception& e) {
            // Not read: the grid keeps the gluings it showed; the next step reads them again.
            if (ToolListUnread(this, e, "gluing list", unreadTold_))
                return;
        }
    }
    // Reached after a complete read, without two elements, or when ToolListUnread did not claim
    // the failure; otherwise the old list is still in place.
    listed_ = listed;
    if (Variables() && ObjectSpace) {
        refreshing_ = true;
        // The flag is reset even when rebinding throws. If it stayed set, the property grid would
        // no longer follow the focused row.
        auto done = qScopeGuard([this] { refreshing_ = false; });
        // The grid is taken off the handle before the variable changes, so that it does not react
        // to the list while it is being exchanged.
        GluingGrid->SetBoldHandle(nullptr);
        Variables()->setList(
            kGluingsVariable, listed_,
            ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName)));
        GluingGrid->SetBoldHandle(gluings_.get());
        GluingGrid->RefreshData();
        // The focus returns to the former gluing if it is still listed, else goes to the first
        // row. With no rows nothing is focused and RebindProperties finds no gluing.
        if (keep && listed_.contains(keep))
            GluingGrid->LocateObject(keep);
        else if (GluingGrid->GetRecordCount() > 0)
            GluingGrid->FocusRecord(0);
    }
    RebindProperties();
}

void TfrmMainGlue::RebindProperties() {
    // Without a current gluing this is null, which leaves the property list without an object to
    // read from.
    if (current_)
        current_->setValue(CurrentGluing());
    // Before BindHandles the property grid may have no handle; then there is nothing to read
    // again, but commands and clipboard are still updated.
    if (PropGrid->GetBoldHandle())
        PropGrid->RefreshData();
    UpdateActions();
    Clipboard->RefreshCommands();
}

// Each click on the heading of the denied column turns the direction. The new expression stays on
// the handle, so later calls of RefreshGluings keep the chosen order.
void TfrmMainGlue::SortByDenial() {
    if (!gluings_)
        return;
    deniedAscending_ = !deniedAscending_;
    GluingGrid->horizontalHeader()->setSortIndicatorShown(true);
    GluingGrid->horizontalHeader()->setSortIndicator(kDeniedColumn, deniedAscending_ ? Qt::AscendingOrder
                                                                                     : Qt::DescendingOrder);
    // The key is the flag's text followed by the glue's name, so rows are grouped by the flag and
    // sorted by name within a group. The other direction does not reverse the list: it uses the
    // opposite flag in the key, so the groups change places while the names still run upwards.
    gluings_->setExpression(
        kGluingsVariable +
        (deniedAscending_ ? QStringLiteral("->orderby((not abilityArea).asString+material.displayValue)")
                          : QStringLiteral("->orderby(abilityArea.asString+material.displayValue)")));
    GluingGrid->RefreshData();
    // Called directly, because a new order need not change the current object and then might not
    // be announced by the grid.
    RebindProperties();
}

// Compared with the grid itself, so the mark is off when any other widget gets the focus.
// UpdateActions enables the deletion of a gluing only while it is on.
void TfrmMainGlue::FocusMovedTo(QWidget* now) {
    gluingGridFocused_ = now == GluingGrid;
}

void TfrmMainGlue::UpdateActions() {
    // This is the last action BuildCommands makes, so once it exists the others made there exist
    // too. Calls that come earlier leave here.
    if (!ActionGluingAbility)
        return;
    UpdateFrameActions();
    const bool editing = EditMode();
    osys::Object* element = Trees->ActiveElement();
    TGluing* gluing = CurrentGluing();
    const bool permitted = GluePermitted();
    const bool value = FocusedValue() != nullptr;
    const bool callback = static_cast<bool>(LocateCallback());
    bool inherited = false;
    try {
        inherited = gluing && gluing->GetIsInherited();
    } catch (...) {
        TellLater(std::current_exception());
    }
    // A gluing needs both members, so an active element is not enough: each tree must have one.
    // The command also stays off while no material picker is registered.
    ActionAddGluing->setEnabled(editing && element && Trees->LeftElement() && Trees->RightElement() &&
                                static_cast<bool>(ClientServices().SelectMaterialOrGroup));
    // An inherited gluing can be looked at here but not deleted. The focus condition separates
    // this command from the deletion of property values, which asks for the focus of the property
    // grid.
    ActionDeleteGluing->setEnabled(editing && gluing && !inherited && gluingGridFocused_ && permitted);
    ActionGlueInform->setEnabled(permitted);
    ActionGlueShowInCatalogue->setEnabled(callback && permitted);
    ActionMembers->setEnabled(permitted);
    ActionAddProp->setEnabled(editing && permitted);
    ActionEditProp->setEnabled(editing && value && permitted);
    ActionDeleteProp->setEnabled(editing && value && PropGridFocused() && permitted);
    ActionCopyProps->setEnabled(editing && value && permitted);
    // Pasting needs a gluing to receive the values; clearing the clipboard, just below, does not
    // depend on a gluing.
    ActionPasteProps->setEnabled(editing && gluing && Clipboard->Count() > 0 && permitted);
    ActionClearClipboard->setEnabled(editing && Clipboard->Count() > 0);
    ActionFindGluings->setEnabled(element);
    ActionFindGluingsGlue->setEnabled(permitted);
    // The property bar belongs to edit mode as its commands do.
    PropBar->setVisible(editing);
}

void TfrmMainGlue::showEvent(QShowEvent* event) {
    TTwoTreeToolWindow::showEvent(event);
    if (ObjectSpace && ObjectSpace->SystemPersistence()) {
        // Every gluing in one fetch, not one query per member later.
        try {
            const osys::ClassInfo* cls =
                ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName));
            ObjectSpace->SystemPersistence()->loadExtent(cls);
        } catch (...) {
            // Only a read ahead: the rows read what they show.
            TellLater(std::current_exception());
        }
    }
    // Loads the stored mark without running its handler, which listens to triggered.
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        ActionGluingAbility->setChecked(config->GetGluingAbilityChecked());
    // Opening the start element can change the selections and so cause rereads with the former
    // flags; the refresh at the end is the one that counts.
    OpenStartElement();
    if (ObjectSpace) {
        // The object space may still hold other flags than the check marks show, so all three are
        // written at each showing. They are set directly and not through ApplyFilter, which would
        // reread the list three times instead of once.
        ObjectSpace->SetGluingShowInherited(ActionShowInherited->isChecked());
        ObjectSpace->SetGluingShowDenied(ActionShowDenied->isChecked());
        ObjectSpace->SetGluingAbilityOnly(ActionAbilityOnly->isChecked());
    }
    RefreshGluings();
}

// ---- Gluings --------------------------------------------------------------------------------------

void TfrmMainGlue::AddGluing() {
    // Space and members are copied now, and the handler below captures the copies: the gluing is
    // made for the elements chosen at the start, whatever the trees select while the picker is
    // open.
    TObjectSpace* space = ObjectSpace;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    const auto& picker = ClientServices().SelectMaterialOrGroup;
    if (!space || !left || !right || !picker || !EditMode())
        return;
    // Both members are locked in one request before the picker opens; if that is refused, the
    // command ends without having changed anything.
    if (!space->LockObjectArray({left, right}))
        return;
    auto* module = dynamic_cast<rc::TqorRCModuleGluing*>(editMode_->Module());
    // The module keeps the left member in one slot and the right member in the other for as long
    // as the picker runs.
    if (module) {
        module->LockObject(left);
        module->LockObjectWrite(right);
    }
    // The slots are cleared however the picker ends, also when it raises.
    auto clearSlots = qScopeGuard([module] {
        if (module) {
            module->LockObject(nullptr);
            module->LockObjectWrite(nullptr);
        }
    });
    // The picker runs a window of its own, during which this one may be destroyed; the handler and
    // the code after the picker test this pointer first.
    QPointer<TfrmMainGlue> self(this);
    TVodudoruDelectParams record;
    InitVodudoruDelectParams(record, [self, space, left, right](TVodudoruDelectParams& chosen) {
        if (!self || !chosen.Result || chosen.Result->empty())
            return;
        auto* glue = dynamic_cast<TMaterial*>(chosen.Result->front());
        TUndoManager* undo = space->UndoManager();
        // Checked again because time has passed since the command started: the glue or a member
        // may have been deleted while the picker was open.
        if (!glue || glue->isDeleted() || left->isDeleted() || right->isDeleted() || !undo)
            return;
        undo->BeginChanges();
        bool open = true;
        // Every way out leaves the accepted gluing or nothing: the block is ended on every path.
        auto end = qScopeGuard([&] {
            if (open)
                undo->CancelChanges();
        });
        try {
            auto* gluing =
                static_cast<TGluing*>(space->GetSystem()->create(QString::fromUtf8(TGluing::ClassName)));
            gluing->SetLeftMember(left);
            gluing->SetRightMember(right);
            gluing->SetMaterial(glue);
            // The new gluing is listed and focused before its dialog opens, so that the user sees
            // it in the grid behind the dialog.
            self->RefreshGluings();
            self->GluingGrid->LocateObject(gluing);
            self->RebindProperties();
            // Editable, but without the way to the catalogue: leaving for it would abandon a
            // gluing that is still in an open undo block.
            if (ShowGluingMembers(gluing, true, false, self)) {
                // Done before the commit, so that a duplicate found here is dropped in the same
                // block that created it.
                self->CheckGluingDuplicate(gluing);
                // Marked as ended before the commit is tried: if the commit throws, the handler
                // below cancels the block, and the scope guard must not cancel it a second time.
                open = false;
                undo->CommitChanges();
            } else {
                open = false;
                undo->CancelChanges();
            }
        } catch (const std::exception& e) {
            open = false;
            undo->CancelChanges();
            ShowCommandFailure(
                e, LocalizeString(QStringLiteral("клей «%1» для выбранных материалов")).arg(glue->GetName()));
        }
        // The list may still show a gluing that was taken back or dropped as a duplicate, so it is
        // read again after each outcome.
        if (self)
            self->RefreshGluings();
    });
    // The handler reads just the first chosen object and casts it to TMaterial, so the picker is
    // limited to one choice and to materials.
    record.MultiSelect = false;
    record.GroupsAllowed = false;
    try {
        picker(space, record);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
    if (self) {
        RefreshGluings();
        UpdateActions();
    }
}

// Without an equal gluing nothing happens. With one, the gluing passed in is deleted in each case;
// what differs is whether the user sees an error or a question, and whether the existing gluing's
// area is turned. The caller must not use the gluing afterwards without checking it.
void TfrmMainGlue::CheckGluingDuplicate(TGluing* gluing) {
    if (!ObjectSpace || !gluing || gluing->isDeleted())
        return;
    TGluing* existing = ObjectSpace->FindEqualGluing(gluing);
    if (!existing)
        return;
    if (existing->GetAbilityArea() == gluing->GetAbilityArea())
        ShowError(QStringLiteral("\"%1\" - ввод невозможен.\nИнформация о склеиваемости уже существует")
                      .arg(GlueText(existing)));
    // The question is asked only when the areas differ; for equal areas the condition stops before
    // the dialog. The answer no still drops the new gluing and leaves the existing one as it was.
    const bool turn =
        existing->GetAbilityArea() != gluing->GetAbilityArea() &&
        ConfirmWarningDlg(
            QStringLiteral("Удалить информацию о склеиваемости\n\"%1\"?").arg(GlueText(existing)));
    // The dropped duplicate (and the other one's area turned) is one edit, saved now.
    ChangeInUndoBlock(GetUndoManager(), GluingWhat(gluing), [&] {
        // The areas differ, so turning the existing one gives it the area the user just entered:
        // existing true and new false ends with one gluing whose area is false.
        if (turn)
            existing->SetAbilityArea(!existing->GetAbilityArea());
        gluing->deleteObject();
    });
    RefreshGluings();
}

void TfrmMainGlue::DeleteGluing() {
    TGluing* gluing = CurrentGluing();
    // The action's state stands for the conditions set in UpdateActions: edit mode, not inherited,
    // grid focused and glue permitted.
    if (!gluing || !ActionDeleteGluing->isEnabled())
        return;
    if (!ConfirmDlg(QStringLiteral("Удалить информацию о склеиваемости\n\"%1\"?").arg(GlueText(gluing))))
        return;
    // The description is an argument and so is read before the block runs, while the gluing still
    // exists.
    ChangeInUndoBlock(GetUndoManager(), GluingWhat(gluing), [gluing] { gluing->deleteObject(); });
    RefreshGluings();
}

void TfrmMainGlue::ShowMembers() {
    TGluing* gluing = CurrentGluing();
    if (!gluing || !GluePermitted())
        return;
    bool inherited = false;
    try {
        inherited = gluing->GetIsInherited();
    } catch (...) {
        TellLater(std::current_exception());
    }
    bool located = false;
    QPointer<TfrmMainGlue> self(this);
    // An inherited gluing opens for viewing even in edit mode; undo then stays null and no block
    // is opened around the dialog.
    const bool editable = EditMode() && !inherited;
    // The area the dialog turns (and a duplicate that turning makes) is one edit: saved at "O&K", taken
    // back otherwise; a refused save takes it back and is told.
    TUndoManager* undo = editable ? GetUndoManager() : nullptr;
    // Read before the dialog, because afterwards the gluing may be deleted as a duplicate and the
    // failure message still needs its name.
    const QString what = GluingWhat(gluing);
    bool ok = false;
    try {
        if (undo)
            undo->BeginChanges();
        try {
            // Going to the catalogue closes the dialog as rejected and sets located, so ok is
            // false in that case.
            ok = ShowGluingMembers(gluing, editable, true, this, LocateCallback(), &located);
            // Turning the area can make this gluing clash with another one, so the same check runs
            // as for a new gluing, inside the block that is still open.
            if (ok && self && !located)
                CheckGluingDuplicate(gluing);
        } catch (...) {
            // The block is cancelled here whatever was thrown, and the exception goes on to the
            // outer handler, which tells the user.
            if (undo)
                undo->CancelChanges();
            throw;
        }
        if (undo) {
            if (ok && !located)
                undo->CommitChanges();
            else
                undo->CancelChanges();
        }
    } catch (const std::exception& e) {
        ShowCommandFailure(e, what);
    }
    // The dialog or the catalogue may have led to the end of this window; from here on its members
    // are used.
    if (!self)
        return;
    // The element is now shown in the catalogue, so this modal window closes to let the user reach
    // it; a refresh would serve nobody.
    if (located) {
        reject();
        return;
    }
    RefreshGluings();
}

// ---- Property values ------------------------------------------------------------------------------

void TfrmMainGlue::AddProperty() {
    TGluing* gluing = CurrentGluing();
    const auto& editor = ClientServices().ShowPropValueEditor;
    if (!gluing || !editor || !ActionAddProp->isEnabled())
        return;
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    TObjectSpace* space = ObjectSpace;
    TPropValue* value = nullptr;
    // Named once the dialog wrote the value; read by the failure's message (a reference).
    QString what;
    // The editor runs inside the block, so what it writes belongs to one edit. If the block fails,
    // the returned pointer refers to something that was taken back and must not be used.
    if (!ChangeInUndoBlock(GetUndoManager(), what, [&] {
            value = editor(space, PropValueDialogModeNew(), nullptr, settings, gluing);
            // The variable is empty when the block starts and is filled after the editor returns,
            // so a failure inside the editor is reported without a value text.
            what = PropValuesText({value});
        }))
        value = nullptr; // taken back with the block
    if (value)
        RebindProperties();
    Clipboard->Refresh();
}

void TfrmMainGlue::EditProperty() {
    TPropValue* old = FocusedValue();
    TGluing* gluing = CurrentGluing();
    const auto& editor = ClientServices().ShowPropValueEditor;
    if (!old || !gluing || !editor || !ActionEditProp->isEnabled())
        return;
    // The place is looked up before the editor runs, because the editor may return another object
    // than the one it was given. If the old value was at index 2, the returned one is put at index
    // 2; a negative position means it was not in the clipboard.
    const int position = Clipboard->IndexOf(old);
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    TObjectSpace* space = ObjectSpace;
    TPropValue* value = nullptr;
    // The text describes the value as it was before the edit, since it is built before the editor
    // opens.
    if (!ChangeInUndoBlock(GetUndoManager(), PropValuesText({old}),
                           [&] { value = editor(space, PropValueDialogModeEdit(), old, settings, gluing); }))
        value = nullptr; // taken back with the block
    if (value) {
        RebindProperties();
        // The clipboard keeps its order: the returned value takes the old one's place.
        if (position >= 0)
            Clipboard->ReplaceAt(position, old, value);
    }
    Clipboard->Refresh();
}

void TfrmMainGlue::DeleteProperties() {
    if (!ActionDeleteProp->isEnabled())
        return;
    // The selection is copied first: deleting values changes the grid, and with it the selection,
    // while the loop is running.
    const std::vector<TPropValue*> values = SelectedValues();
    if (values.empty() || !ConfirmDlg(QStringLiteral("Удалить значение свойства?")))
        return;
    // The texts for a failure message are collected before the first deletion.
    ChangeInUndoBlock(GetUndoManager(), PropValuesText({values.begin(), values.end()}), [&] {
        // A value may already be gone when its turn comes, for instance together with one deleted
        // before it; such values are passed over.
        for (TPropValue* value : values)
            if (!value->isDeleted())
                value->deleteObject();
    });
    RebindProperties();
    Clipboard->Refresh();
    // The confirmation took the focus away. The deletion command needs it in this grid, so it is
    // given back for the next use.
    PropGrid->setFocus();
}

void TfrmMainGlue::CopyToClipboard(TPropValue* value) {
    Clipboard->Add(value);
}

void TfrmMainGlue::ShowClipboard() {
    // Read again before showing, because values in the clipboard may have been changed or deleted
    // since it was last open.
    Clipboard->Refresh();
    Clipboard->exec();
    // The clipboard may have been filled or emptied in its window, and the paste and clear
    // commands depend on its count.
    UpdateActions();
}

void TfrmMainGlue::ClearClipboard() {
    Clipboard->Clear();
}

void TfrmMainGlue::PasteProperties() {
    if (!ActionPasteProps->isEnabled())
        return;
    // The window's command means the whole clipboard, so everything is selected first. The
    // receiver comes from the GluingTarget callback, which gives the focused gluing.
    Clipboard->SelectAll();
    Clipboard->Paste();
    RebindProperties();
}

// ---- Opening ---------------------------------------------------------------------------------------

void ShowMainGlue(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                  QWidget* owner) {
    if (!space)
        return;
    // The owner becomes the parent when the window is made; a call that finds the window already
    // there does not use it.
    TfrmMainGlue* window = Window().Get([owner] { return new TfrmMainGlue(owner); });
    // The order matters: the space is bound first, then the start element and the callback are
    // handed over, and showing the window opens that element in showEvent.
    window->SetObjectSpace(space);
    window->Prepare(start, std::move(locate));
    window->ShowModal();
}

TfrmMainGlue* ExistingMainGlue() {
    return Window().Existing();
}

void RegisterGlueTool() {
    // Registering stores just a function; the window is made when somebody calls it. The arguments
    // are unpacked here, and ShowMainGlue leaves at once when they yield no space.
    ClientServices().Glue = [](const TClientServices::TWindowArgs& args) {
        ShowMainGlue(ToolSpace(args), args.start, args.locate, args.owner);
    };
}

// ---- Information dialog ----------------------------------------------------------------------------

TfrmGlueMembers::TfrmGlueMembers(QWidget* parent, TGluing* gluing, bool editable,
                                 TClientServices::TLocateCallback locate)
    : TManagedForm(parent), gluing_(gluing), editable_(editable), locate_(std::move(locate)) {
    // The flag editable gives the dialog two forms: with it, the area can be turned and there is a
    // button to accept; without it, the area is locked and the one visible button closes the
    // dialog.
    setObjectName(QStringLiteral("frmGlueMembers"));
    setWindowTitle(QStringLiteral("Информация об источнике назначения"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMembers"));
    layout->addWidget(bar);
    Members = new QTreeWidget(this);
    Members->setObjectName(QStringLiteral("grdMembers"));
    Members->setHeaderLabels({QStringLiteral("Склеиваемые материалы")});
    Members->setRootIsDecorated(false);
    layout->addWidget(Members, 1);
    auto* glueRow = new QHBoxLayout;
    glueRow->addWidget(new QLabel(QStringLiteral("Клей"), this));
    edGlue = new QLineEdit(this);
    edGlue->setObjectName(QStringLiteral("edGlue"));
    edGlue->setReadOnly(true);
    glueRow->addWidget(edGlue, 1);
    layout->addLayout(glueRow);
    auto* area = new QGroupBox(QStringLiteral("Область применения"), this);
    area->setObjectName(QStringLiteral("rgArea"));
    auto* areaLayout = new QVBoxLayout(area);
    rbApplied = new QRadioButton(QStringLiteral("Применяется для подгрупп и материалов"), area);
    rbApplied->setObjectName(QStringLiteral("rbApplied"));
    rbDenied = new QRadioButton(QStringLiteral("Запрещается для подгрупп и материалов"), area);
    rbDenied->setObjectName(QStringLiteral("rbDenied"));
    areaLayout->addWidget(rbApplied);
    areaLayout->addWidget(rbDenied);
    layout->addWidget(area);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(editable ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOK->setVisible(editable);
    btnOK->setEnabled(editable);
    area->setEnabled(editable);

    ActionInform = MakeToolAction(this, "ActionInform", "Подробнее о материале...");
    ActionShowInCatalogue = MakeToolAction(this, "ActionShowInCatalogue", "Показать в справочнике");
    bar->addAction(ActionInform);
    bar->addAction(ActionShowInCatalogue);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* member = FocusedMember())
            ShowObjectInfo(member);
    });
    ConnectGuarded(ActionShowInCatalogue, &QAction::triggered, this, [this] {
        osys::Object* member = FocusedMember();
        // Closing follows only when the element was found. Rejecting also makes done put a changed
        // area back, and Located tells the caller why the dialog closed.
        if (LocateInCatalogue(locate_, member)) {
            Located = true;
            reject();
        }
    });

    if (gluing_) {
        for (osys::Object* member : DeclaredObjects(
                 gluing_->space(),
                 ToolDeclarations(QStringLiteral("pairs")).List(QStringLiteral("GluingMembers")).expression,
                 gluing_))
            Members->addTopLevelItem(MakeObjectItem(member, DisplayOf(member)));
        ShowFieldText(edGlue, GlueText(gluing_));
        // The area is remembered and the matching button checked before the toggled signal is
        // connected, so filling the dialog writes nothing to the gluing.
        remembered_ = gluing_->GetAbilityArea();
        (remembered_ ? rbApplied : rbDenied)->setChecked(true);
    }
    // A change of the area is written at once; leaving without "O&K" puts it back.
    connect(rbApplied, &QRadioButton::toggled, this, [this](bool on) {
        // One button's signal is enough, because the two in the group exclude each other: choosing
        // rbDenied switches rbApplied off, and false is written.
        if (gluing_ && !gluing_->isDeleted() && editable_)
            gluing_->SetAbilityArea(on);
    });
    connect(Members, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Selected after the signal is connected, so the commands follow the first member; the call
    // below covers a gluing without members.
    if (Members->topLevelItemCount() > 0)
        Members->setCurrentItem(Members->topLevelItem(0));
    UpdateActions();
}

osys::Object* TfrmGlueMembers::FocusedMember() const {
    // An item can outlive its object while the dialog is open, so a deleted member counts as none.
    osys::Object* member = ObjectOfItem(Members->currentItem());
    return member && !member->isDeleted() ? member : nullptr;
}

void TfrmGlueMembers::UpdateActions() {
    ActionInform->setEnabled(FocusedMember());
    // The callback is empty when the caller does not allow the way to the catalogue, as for a new
    // gluing; the command then stays off.
    ActionShowInCatalogue->setEnabled(FocusedMember() && locate_);
}

void TfrmGlueMembers::done(int result) {
    // Accepting and rejecting both end in done, so this one place covers each way of leaving. If
    // true was remembered and the user chose the denied area, the gluing already holds false; a
    // rejected dialog writes true again. An unchanged area is not written.
    if (result != QDialog::Accepted && gluing_ && !gluing_->isDeleted() &&
        gluing_->GetAbilityArea() != remembered_)
        gluing_->SetAbilityArea(remembered_);
    TManagedForm::done(result);
}

bool ShowGluingMembers(TGluing* gluing, bool editable, bool locateAllowed, QWidget* owner,
                       TClientServices::TLocateCallback locate, bool* located) {
    // In this case located is not written, so the caller has to give it a start value.
    if (!gluing || gluing->isDeleted())
        return false;
    // Without permission to locate, the callback is replaced by an empty one, which switches the
    // command off inside the dialog.
    TfrmGlueMembers dialog(owner, gluing, editable, locateAllowed ? std::move(locate) : nullptr);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Read while the dialog still exists; it is a local object and ends with this function.
    if (located)
        *located = dialog.Located;
    return ok;
}
