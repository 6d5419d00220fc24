/*
 * Finds the gluings or couples that a material or a material group takes part in and shows them in
 * a modal window. FindPairOwners matches candidate ids against the ids SQL reads from the pair
 * tables, and Bind hands the surviving objects to an OCL expression whose result fills the upper
 * grid. The pair focused there passes through current_ to the property list below. UpdateActions
 * derives the state of the commands from the focus, the panel switch and what the owner supplies,
 * so code that changes one of these has to call it. ShowGluingsOfObject and ShowCouplesOfObject
 * build the window on the stack, search first and open it only when the grid has rows.
 */
#include "Client/tools/pairs/PairSearch.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/pairs/MainGlue.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The result expressions of both setups spell this name out, so renaming it here means changing
// them too.
const QString kOwnersVariable = QStringLiteral("varOwners");
// Evaluated from current_, so the list belongs to whichever pair that reference holds, sorted by
// the name of the property definition.
const QString kValuesExpression = QStringLiteral("propValue->orderby(propDef.name)");

// Dereferences the space without a test: both callers make sure it exists before they get here.
const osys::ClassInfo* ClassNamed(TObjectSpace* space, const char* name) {
    return space->GetSystem()->model().findClass(QString::fromUtf8(name));
}

// A member cell of the result grid: bold when it holds the start element, with an ellipsis button at
// its right end that opens the information dialog of the cell's object.
class TMemberCellDelegate : public TGridEllipsisDelegate {
public:
    // The raw window pointer is enough because the delegate is a child of ResultGrid, which the
    // window's destructor deletes. A click resolves row to pair and column to member through
    // MemberOf; a cell with no live member, or an empty ShowInformation, opens nothing.
    TMemberCellDelegate(TfrmPartOfPairs* window, QObject* parent)
        : TGridEllipsisDelegate(
              [window](const QModelIndex& index) {
                  auto* pair = dynamic_cast<TAbsCouple*>(window->ResultGrid->GetObject(index.row()));
                  if (osys::Object* object = TfrmPartOfPairs::MemberOf(pair, index.column());
                      object && window->ShowInformation)
                      window->ShowInformation(object);
              },
              parent),
          window_(window) {}

    // The base fills the option first, so that its font is not written over the bold set here.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        TGridEllipsisDelegate::initStyleOption(option, index);
        if (window_->StartCell(index.row(), index.column()))
            option->font.setBold(true);
    }

private:
    TfrmPartOfPairs* window_;
};

} // namespace

// ---- Setups ----------------------------------------------------------------------------------------

TPairSearchSetup TPairSearchSetup::Gluings() {
    // A gluing has three roles, left member, right member and glue, and the queries, the
    // expression and the columns each cover the three.
    TPairSearchSetup s;
    s.objectName = QStringLiteral("frmPartOfGluing");
    s.caption = QStringLiteral("Склеиваемые материалы");
    // Each query yields an object id with its type number, which FindPairOwners needs to pick out
    // materials and groups. The inner join drops rows whose member is null or has no entry in
    // BOLD_OBJECT.
    s.queries = {
        QStringLiteral(
            "SELECT GLUING.LEFTMEMBER, BOLD_OBJECT.BOLD_TYPE FROM GLUING INNER JOIN BOLD_OBJECT ON "
            "GLUING.LEFTMEMBER=BOLD_OBJECT.BOLD_ID"),
        QStringLiteral(
            "SELECT GLUING.RIGHTMEMBER, BOLD_OBJECT.BOLD_TYPE FROM GLUING INNER JOIN BOLD_OBJECT ON "
            "GLUING.RIGHTMEMBER=BOLD_OBJECT.BOLD_ID"),
        QStringLiteral("SELECT GLUING.MATERIAL, BOLD_OBJECT.BOLD_TYPE FROM GLUING INNER JOIN BOLD_OBJECT ON "
                       "GLUING.MATERIAL=BOLD_OBJECT.BOLD_ID"),
    };
    // A gluing whose two members are both owners arrives through the left and the right branch,
    // and asSet keeps it once. Glue is looked for among materials only, since the third branch
    // filters the owners to Material. The sort key joins both names: members "A" and "B" sort as
    // "AB".
    s.resultExpression = QStringLiteral("varOwners.absCoupleLeft->filterOnType(Gluing)->"
                                        " union(varOwners.absCoupleRight->filterOnType(Gluing))->"
                                        " union(varOwners->filterOnType(Material).gluing)->"
                                        " asSet->select(visible)->"
                                        " orderby(leftMember.displayValue+rightMember.displayValue)");
    // Names the class of the reference that Bind creates for the focused row, so it has to agree
    // with the type the expression above filters on.
    s.resultClass = QStringLiteral("Gluing");
    s.columns = {QStringLiteral("Первый материал"), QStringLiteral("Второй материал"),
                 QStringLiteral("Клей")};
    // ShowPairsOfObject puts the display name of the start object in place of %1.
    s.emptyMessage = QStringLiteral("Объект \"%1\" не применяется для склеивания");
    return s;
}

// A couple has no glue, so there is one query, one branch and one column fewer than for gluings.
// The two columns keep the numbers 0 and 1 that MemberOf expects.
TPairSearchSetup TPairSearchSetup::Couples() {
    TPairSearchSetup s;
    s.objectName = QStringLiteral("frmPartOfCouple");
    s.caption = QStringLiteral("Пары материалов");
    s.queries = {
        QStringLiteral(
            "SELECT COUPLE.LEFTMEMBER, BOLD_OBJECT.BOLD_TYPE FROM COUPLE INNER JOIN BOLD_OBJECT ON "
            "COUPLE.LEFTMEMBER=BOLD_OBJECT.BOLD_ID"),
        QStringLiteral(
            "SELECT COUPLE.RIGHTMEMBER, BOLD_OBJECT.BOLD_TYPE FROM COUPLE INNER JOIN BOLD_OBJECT ON "
            "COUPLE.RIGHTMEMBER=BOLD_OBJECT.BOLD_ID"),
    };
    s.resultExpression = QStringLiteral("varOwners.absCoupleLeft->filterOnType(Couple)->"
                                        " union(varOwners.absCoupleRight->filterOnType(Couple))->"
                                        " asSet->select(visible)->"
                                        " orderby(leftMember.displayValue+rightMember.displayValue)");
    s.resultClass = QStringLiteral("Couple");
    s.columns = {QStringLiteral("Первый материал"), QStringLiteral("Второй материал")};
    s.emptyMessage = QStringLiteral("Объект \"%1\" не имеет пар");
    return s;
}

// ---- Owners ----------------------------------------------------------------------------------------

osys::ObjectList FindPairOwners(TObjectSpace* space, osys::Object* start, const QStringList& queries) {
    // Stays empty on every early return below, which the caller sees as a search without results,
    // not as an error.
    osys::ObjectList owners;
    osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr;
    if (!persistence || !start || start->isDeleted())
        return owners;
    const osys::ClassInfo* materialClass = ClassNamed(space, TMaterial::ClassName);
    const osys::ClassInfo* groupClass = ClassNamed(space, TMaterialGroup::ClassName);
    // Candidates in a hash set: a large group costs one pass over the query rows.
    QSet<qint32> candidates;
    // A group stands for what SelectIds gathers from it, any other start object just for itself.
    if (dynamic_cast<TMaterialGroup*>(start)) {
        TObjectIdList ids;
        TAbsTreeManager(*persistence)
            .SelectIds(groupClass, materialClass, tsGroups | tsElements | tsStartGroups, start, ids);
        for (qint32 id : ids.Ids())
            candidates.insert(id);
    } else {
        candidates.insert(start->id());
    }
    // Leaves before the queries, which read whole pair tables whatever the start object is.
    if (candidates.isEmpty())
        return owners;
    // The type numbers the store gives to materials and material groups, from the mapping.
    QList<int> types;
    // A class without a mapping, or with a negative type code, adds no number to the filter.
    for (const osys::ClassInfo* cls : {materialClass, groupClass})
        if (const osys::persist::ClassMap* map = persistence->mapping().of(cls); map && map->typeCode >= 0)
            types << map->typeCode;
    // Shared by the queries and read after the last one, so an object counts whichever role it
    // plays.
    TObjectIdList found;
    TBoldADOSQLDirect sql(*persistence, space->Connection());
    // One SQL object serves the queries in turn, so each result is closed before the next is
    // opened.
    for (const QString& query : queries) {
        sql.Open(query);
        sql.FillIdListByTypes(found, types);
        sql.Close();
    }
    // Intersects the two id sets in the order of the query results: candidates 10, 11, 12 and
    // found 40, 12, 11 give 12, 11.
    std::vector<qint32> kept;
    for (qint32 id : found.Ids())
        if (candidates.contains(id))
            kept.push_back(id);
    if (kept.empty())
        return owners;
    // The ids are not split by class, so the same list is fetched once as groups and once as
    // materials. The contains test keeps an object returned by both calls from being listed twice,
    // and groups end up ahead of materials.
    for (const osys::ClassInfo* cls : {groupClass, materialClass}) {
        const osys::ObjectList loaded = persistence->fetchIds(cls, kept);
        for (osys::Object* o : loaded.items())
            if (o && !o->isDeleted() && !owners.contains(o))
                owners.add(o);
    }
    return owners;
}

// ---- Window ----------------------------------------------------------------------------------------

TfrmPartOfPairs::TfrmPartOfPairs(QWidget* parent, TPairSearchSetup setup, TPairSearchOwner owner)
    : TObjectSpaceForm(parent), setup_(std::move(setup)), owner_(std::move(owner)) {
    setObjectName(setup_.objectName);
    setWindowTitle(setup_.caption);
    resize(760, 480);
    ShowInformation = [](osys::Object* object) { ShowObjectInfo(object); };
    // The layout comes first: BuildCommands looks up the toolbar and attaches its menus to the
    // grids made there. The focus follower is connected last, when the actions that FocusMoved
    // updates exist.
    BuildLayout();
    BuildCommands();
    ConnectFocusFollower(this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

TfrmPartOfPairs::~TfrmPartOfPairs() {
    // Cuts the signals of the application object to this window before the grids go, so that none
    // of them reaches a window half taken down.
    disconnect(qApp, nullptr, this, nullptr);
    // The views go before the handles they read.
    delete ResultGrid;
    delete PropGrid;
    // FocusedResult, ColumnObject and StartCell test ResultGrid for null, so a late call to them
    // comes back empty.
    ResultGrid = PropGrid = nullptr;
}

void TfrmPartOfPairs::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMain"));
    layout->addWidget(bar);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("spMain"));
    ResultGrid = new TcxBoldGridTableView(Splitter);
    ResultGrid->setObjectName(QStringLiteral("grdResults"));
    PropGrid = new TcxBoldGridTableView(Splitter);
    PropGrid->setObjectName(QStringLiteral("grdProperties"));
    Splitter->addWidget(ResultGrid);
    Splitter->addWidget(PropGrid);
    layout->addWidget(Splitter, 1);

    // Indexed by column number in step with setup_.columns, which may therefore hold at most three
    // captions; couples use the first two. MemberOf maps the same numbers to objects, so the order
    // has to match there as well.
    static const char* const kMembers[] = {"leftMember.displayValue", "rightMember.displayValue",
                                           "material.displayValue"};
    auto* cells = new TMemberCellDelegate(this, ResultGrid);
    for (int c = 0; c < setup_.columns.size(); ++c) {
        ResultGrid->AddColumn(QString::fromLatin1(kMembers[c]), setup_.columns[c]);
        ResultGrid->setItemDelegateForColumn(c, cells);
    }
    // Cells are selected instead of rows because the column decides which object of the pair the
    // commands act on.
    ResultGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ResultGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ResultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultGrid->verticalHeader()->hide();
    ResultGrid->horizontalHeader()->setStretchLastSection(true);
    KeepColumnsFitToTexts(ResultGrid);
    AddPropertyColumns(PropGrid);
    PropGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicking the cell that is already current emits no currentChanged, so clicks refresh the
    // actions as well.
    connect(ResultGrid, &QAbstractItemView::clicked, this, [this] { UpdateActions(); });
    connect(PropGrid, &QAbstractItemView::clicked, this, [this] { UpdateActions(); });
    // The state is refreshed before it is tested, so a double click obeys the same conditions as
    // the command itself.
    connect(ResultGrid, &QAbstractItemView::doubleClicked, this, [this] {
        UpdateActions();
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    connect(ResultGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    connect(PropGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
}

void TfrmPartOfPairs::BuildCommands() {
    ActionExit = MakeToolAction(this, "ActionExit", "В&ыход", QKeySequence(Qt::Key_Escape));
    ActionSelect = MakeToolAction(this, "ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionShowInCatalogue = MakeToolAction(this, "ActionShowInCatalogue", "Показать в справочнике",
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    ActionPropPanel = MakeToolAction(this, "ActionPropPanel", "Панель Свойства");
    ActionCopyProps =
        MakeToolAction(this, "ActionCopyProps", "Копировать свойства", QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionShowClipboard =
        MakeToolAction(this, "ActionShowClipboard", "Буфер обмена...", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ActionPropPanel->setCheckable(true);
    // Checked before toggled is connected below, so ApplyPanel does not run while the window is
    // still being built.
    ActionPropPanel->setChecked(true);
    // Found by the object name that BuildLayout gave it; the two strings have to stay equal.
    auto* bar = findChild<QToolBar*>(QStringLiteral("tbMain"));
    for (QAction* a : {ActionSelect, ActionShowInCatalogue, ActionPropPanel, ActionCopyProps,
                       ActionShowClipboard, ActionExit})
        bar->addAction(a);
    auto* menu = new QMenu(ResultGrid);
    for (QAction* a : {ActionSelect, ActionShowInCatalogue, ActionPropPanel})
        menu->addAction(a);
    ResultGrid->SetPopupMenu(menu);
    auto* propMenu = new QMenu(PropGrid);
    for (QAction* a : {ActionCopyProps, ActionShowClipboard})
        propMenu->addAction(a);
    PropGrid->SetPopupMenu(propMenu);

    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionShowInCatalogue, &QAction::triggered, this, [this] { ShowInCatalogue(); });
    connect(ActionPropPanel, &QAction::toggled, this, [this] { ApplyPanel(); });
    ConnectGuarded(ActionCopyProps, &QAction::triggered, this, [this] { CopyProperties(); });
    ConnectGuarded(ActionShowClipboard, &QAction::triggered, this, [this] { ShowClipboard(); });
}

// The space is set before Bind, which reads ObjectSpace, and start_ and owners_ are stored before
// the grid is filled, since painting a cell asks StartCell. Returns whether the grid has rows,
// which decides whether the window opens at all.
bool TfrmPartOfPairs::Search(TObjectSpace* space, osys::Object* start) {
    SetObjectSpace(space);
    start_ = start;
    owners_ = FindPairOwners(space, start, setup_.queries);
    Bind();
    return ResultGrid->GetRecordCount() > 0;
}

void TfrmPartOfPairs::Bind() {
    // The grids let go of their handles first, then the handles go from dependent to source:
    // values_ reads current_, results_ reads variables_, and they rest on system_. Another order
    // would leave a handle pointing at a destroyed one.
    ResultGrid->SetBoldHandle(nullptr);
    PropGrid->SetBoldHandle(nullptr);
    values_.reset();
    current_.reset();
    results_.reset();
    variables_.reset();
    system_.reset();
    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    variables_ = std::make_unique<osys::OclVariables>(system_.get());
    // The variable has to be filled before the list handle below is made, as its expression refers
    // to it. It is typed with the common tree element class because the owners mix materials and
    // groups.
    variables_->setList(kOwnersVariable, owners_, ClassNamed(ObjectSpace, TAbsTreeElement::ClassName));
    results_ = std::make_unique<osys::ListHandle>(system_.get(), setup_.resultExpression, variables_.get());
    ResultGrid->SetBoldHandle(results_.get());
    // Starts without a value; RebindProperties supplies the focused pair.
    current_ = std::make_unique<osys::ReferenceHandle>(system_.get(), setup_.resultClass);
    values_ = std::make_unique<osys::ListHandle>(current_.get(), kValuesExpression);
    PropGrid->SetBoldHandle(values_.get());
    ResultGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { RebindProperties(); };
    PropGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
    ResultGrid->RefreshData();
    if (ResultGrid->GetRecordCount() > 0)
        ResultGrid->FocusRecord(0);
    // Called directly as well, so that the property list and the actions are also brought up to
    // date when the result is empty and no row gets the focus.
    RebindProperties();
}

// Moves the focused pair into current_, from which values_ is evaluated, then rereads the property
// grid. The actions come last because they look at its row count and focused value.
void TfrmPartOfPairs::RebindProperties() {
    if (current_)
        current_->setValue(ActionPropPanel->isChecked() ? FocusedResult() : nullptr);
    if (PropGrid->GetBoldHandle())
        PropGrid->RefreshData();
    UpdateActions();
}

// Gives null for no focus, a row that is not a pair, and a deleted pair. An exception while
// reading goes to TellLater and also counts as no pair, so callers need a single test.
TAbsCouple* TfrmPartOfPairs::FocusedResult() const {
    try {
        auto* pair = ResultGrid ? dynamic_cast<TAbsCouple*>(ResultGrid->GetFocusedObject()) : nullptr;
        return pair && !pair->isDeleted() ? pair : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Column 0 is the left member, 1 the right and 2 the glue, which exists for gluings only: column 2
// of a couple gives null. Missing and deleted members and failed reads give null too.
osys::Object* TfrmPartOfPairs::MemberOf(TAbsCouple* pair, int column) {
    try {
        if (!pair || pair->isDeleted())
            return nullptr;
        osys::Object* member = nullptr;
        if (column == 0)
            member = pair->GetLeftMember();
        else if (column == 1)
            member = pair->GetRightMember();
        else if (column == 2)
            if (auto* gluing = dynamic_cast<TGluing*>(pair))
                member = gluing->GetMaterial();
        return member && !member->isDeleted() ? member : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Without a current cell the left member of the focused pair stands in, as column 0 is assumed.
osys::Object* TfrmPartOfPairs::ColumnObject() const {
    const QModelIndex index = ResultGrid ? ResultGrid->currentIndex() : QModelIndex();
    return MemberOf(FocusedResult(), index.isValid() ? index.column() : 0);
}

// An object that is not a TSelectedAbleObject, or whose categories cannot be read, counts as not
// permitted, which keeps the commands depending on it disabled.
bool TfrmPartOfPairs::ColumnObjectPermitted() const {
    try {
        auto* object = dynamic_cast<TSelectedAbleObject*>(ColumnObject());
        return object && object->GetCategoriesPermited();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

// Compares pointers and never dereferences start_. After a search for a group, cells holding the
// group itself are bold, while those holding its materials are not.
bool TfrmPartOfPairs::StartCell(int row, int column) const {
    auto* pair = ResultGrid ? dynamic_cast<TAbsCouple*>(ResultGrid->GetObject(row)) : nullptr;
    return start_ && MemberOf(pair, column) == start_;
}

// Rows without a pair are skipped, so a position in this list need not equal the grid row.
std::vector<TAbsCouple*> TfrmPartOfPairs::Results() const {
    std::vector<TAbsCouple*> out;
    for (int i = 0; i < ResultGrid->GetRecordCount(); ++i)
        if (auto* pair = dynamic_cast<TAbsCouple*>(ResultGrid->GetObject(i)))
            out.push_back(pair);
    return out;
}

std::vector<TPropValue*> TfrmPartOfPairs::ShownValues() const {
    std::vector<TPropValue*> out;
    for (int i = 0; i < PropGrid->GetRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(PropGrid->GetObject(i)))
            out.push_back(value);
    return out;
}

void TfrmPartOfPairs::FocusMoved(QWidget* now) {
    // Focus in another window (a dialog over this one) leaves the flag as it is.
    if (!now || now->window() != this)
        return;
    // Focus on any other widget of this window clears the flag, which frees the commands of the
    // result grid and blocks copying properties.
    propGridFocused_ = now == PropGrid;
    UpdateActions();
}

void TfrmPartOfPairs::UpdateActions() {
    // The grid signals are connected in BuildLayout, before BuildCommands creates the actions, so
    // a call can come this early.
    if (!ActionSelect)
        return;
    ActionSelect->setVisible(true);
    // Judged by the focused cell, not the whole pair: with the cursor on the glue it is the glue
    // that must exist and be permitted. While the property grid has the focus, both commands for
    // the result are off.
    const bool chosen = FocusedResult() && ColumnObjectPermitted() && !propGridFocused_;
    ActionSelect->setEnabled(chosen && owner_.tool && owner_.select);
    ActionShowInCatalogue->setEnabled(chosen && owner_.tool && owner_.locate);
    const bool panel = ActionPropPanel->isChecked();
    bool valueFocused = false;
    try {
        auto* value = dynamic_cast<TPropValue*>(PropGrid->GetFocusedObject());
        valueFocused = value && !value->isDeleted();
    } catch (...) {
        TellLater(std::current_exception());
    }
    ActionCopyProps->setVisible(panel);
    ActionShowClipboard->setVisible(panel);
    // Copying needs the panel, a clipboard, the focus in the property grid and a live focused
    // value at once, whereas opening the clipboard needs just the first two.
    ActionCopyProps->setEnabled(panel && owner_.clipboard && PropGrid->GetRecordCount() > 0 &&
                                propGridFocused_ && valueFocused);
    ActionShowClipboard->setEnabled(panel && owner_.clipboard);
}

void TfrmPartOfPairs::ApplyPanel() {
    const bool on = ActionPropPanel->isChecked();
    PropGrid->setVisible(on);
    // Handle 1 is the bar between the two grids; left visible, it would stay below the results
    // with nothing to resize.
    if (QSplitterHandle* handle = Splitter->handle(1))
        handle->setVisible(on);
    // A flag left set would keep Select and the catalogue command disabled although the property
    // grid is hidden, so it is cleared here before the focus goes to the results.
    if (!on && propGridFocused_) {
        propGridFocused_ = false;
        ResultGrid->setFocus();
    }
    // The property list follows the panel: off, it reads nothing.
    RebindProperties();
}

// Passes both members whichever cell is focused, and either may be null when it is missing or
// deleted. The glue is not passed on, and this method does not close the window.
void TfrmPartOfPairs::Select() {
    TAbsCouple* pair = FocusedResult();
    if (!pair || !owner_.tool || !owner_.select || !ActionSelect->isEnabled())
        return;
    owner_.select(MemberOf(pair, 0), MemberOf(pair, 1));
}

void TfrmPartOfPairs::ShowInCatalogue() {
    osys::Object* object = ColumnObject();
    if (!object || !owner_.locate || !ActionShowInCatalogue->isEnabled())
        return;
    // The tool is held guarded: a tool window gone meanwhile is not closed again.
    QPointer<QWidget> tool = owner_.tool;
    // The locate callback runs foreign code, so this window is watched too and left alone if it
    // was destroyed meanwhile. After the call the method works on its local copies and does not
    // touch owner_ again.
    QPointer<TfrmPartOfPairs> self(this);
    if (!LocateInCatalogue(owner_.locate, object))
        return;
    if (self)
        reject();
    // A tool that is a dialog is ended with reject so that its modal loop returns; another kind of
    // window is simply closed.
    if (auto* dialog = qobject_cast<QDialog*>(tool.data()))
        dialog->reject();
    else if (tool)
        tool->close();
}

void TfrmPartOfPairs::CopyProperties() {
    if (!owner_.clipboard || !ActionCopyProps->isEnabled())
        return;
    // Takes every selected row, not just the focused one, and leaves out objects that are not
    // property values or are deleted.
    QList<osys::Object*> objects;
    PropGrid->GetSelectedObjects(objects);
    for (osys::Object* o : objects)
        if (auto* value = dynamic_cast<TPropValue*>(o); value && !value->isDeleted())
            owner_.clipboard->Add(value);
    UpdateActions();
}

void TfrmPartOfPairs::ShowClipboard() {
    if (!owner_.clipboard || !ActionShowClipboard->isEnabled())
        return;
    // Refreshed before it opens, since exec does not return until the user closes it.
    owner_.clipboard->Refresh();
    owner_.clipboard->exec();
    UpdateActions();
}

void TfrmPartOfPairs::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Starting in the results keeps the property grid from holding the focus, which would disable
    // Select.
    ResultGrid->setFocus();
    UpdateActions();
}

TfrmPartOfGluing::TfrmPartOfGluing(QWidget* parent, TPairSearchOwner owner)
    : TfrmPartOfPairs(parent, TPairSearchSetup::Gluings(), std::move(owner)) {}

TfrmPartOfCouple::TfrmPartOfCouple(QWidget* parent, TPairSearchOwner owner)
    : TfrmPartOfPairs(parent, TPairSearchSetup::Couples(), std::move(owner)) {}

// ---- Opening ---------------------------------------------------------------------------------------

bool ShowPairsOfObject(TfrmPartOfPairs& window, TObjectSpace* space, osys::Object* start) {
    // A missing or deleted start object ends silently; the message below is for a valid object
    // without pairs.
    if (!space || !start || start->isDeleted())
        return false;
    if (!window.Search(space, start)) {
        ShowInfo(window.Setup().emptyMessage.arg(DisplayOfObject(start)));
        return false;
    }
    // Blocks until the window is closed, so true means that the results were shown, not that the
    // user chose anything.
    window.exec();
    return true;
}

TPairSearchOwner SearchOwnerOf(TTwoTreeToolWindow* tool, TfrmPropClipboard* clipboard) {
    TPairSearchOwner owner;
    // Without a tool the owner stays empty, clipboard included even if one was passed: the results
    // can be browsed, but selecting, locating and copying are disabled.
    if (!tool)
        return owner;
    owner.tool = tool;
    // The callback holds the tool guarded, so a call after the tool is destroyed does nothing.
    owner.select = [guarded = QPointer<TTwoTreeToolWindow>(tool)](osys::Object* left, osys::Object* right) {
        if (guarded)
            guarded->SelectMembers(left, right);
    };
    owner.locate = tool->LocateCallback();
    owner.clipboard = clipboard;
    return owner;
}

namespace {
// The window is no child of the tool: a tool destroyed while the search runs must not take the search
// window, which lives on this stack, with it. It only stays above the tool.
template <class TWindow> bool RunSearch(TObjectSpace* space, osys::Object* start, TPairSearchOwner owner) {
    // Copied before owner is moved into the window on the next line, after which its contents can
    // no longer be relied on.
    QPointer<QWidget> tool = owner.tool;
    TWindow window(nullptr, std::move(owner));
    if (tool)
        SetWindowOwner(&window, tool);
    return ShowPairsOfObject(window, space, start);
}
} // namespace

bool ShowGluingsOfObject(TObjectSpace* space, osys::Object* start) {
    // Null as long as the gluing tool has not been created; the search then runs without an owner
    // and serves for viewing only.
    TfrmMainGlue* tool = ExistingMainGlue();
    return RunSearch<TfrmPartOfGluing>(space, start, SearchOwnerOf(tool, tool ? tool->Clipboard : nullptr));
}

bool ShowCouplesOfObject(TObjectSpace* space, osys::Object* start, TPairSearchOwner owner) {
    // Unlike for gluings, the caller supplies the owner, and with it the tool, callbacks and
    // clipboard the window may use.
    return RunSearch<TfrmPartOfCouple>(space, start, std::move(owner));
}
