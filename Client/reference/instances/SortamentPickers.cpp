/*
 * Picks a sortament from a tree of groups, and shows a sortament's instances in a grid where they
 * can be edited, categorised, coded or deleted. Both windows get their sortaments from
 * ReadSortamentElements; the grid follows a chain of handles from system to sortament to instance
 * list, and moving the focus feeds the summary and viewer frames. An editing session is one undo
 * block: BeginRun opens it, commands work inside it, and EndRun commits or cancels it, then
 * settles the pending deletion modules and journal records. Commands can outlive a refresh, so
 * they hold a TOnStack and test released_ after each nested dialog.
 */
#include "Client/reference/instances/SortamentPickers.h"

#include "Client/base/DialogTools.h"
#include "Client/base/HelpCommands.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// Both statements return the object id and the type code, in that order, the pair from which
// FillObjectListOf builds the objects.
const char* const kAllSortamentsSQL = "SELECT BOLD_ID, BOLD_TYPE FROM SORTAMENT";
// The joins give one row per instance, so DISTINCT is needed: a sortament with two typo-size rows
// of three instances each joins to six rows but is wanted once.
const char* const kSortamentsWithInstancesSQL =
    "SELECT DISTINCT SORTAMENT.BOLD_ID, SORTAMENT.BOLD_TYPE FROM (SORTAMENT INNER JOIN TYPOSIZEVALUE ON "
    "SORTAMENT.BOLD_ID=TYPOSIZEVALUE.SORTAMENT) INNER JOIN SORTAMENTEX ON "
    "TYPOSIZEVALUE.BOLD_ID=SORTAMENTEX.TYPOSIZEVALUE";

namespace {

// Rights-table row of category assignment.
constexpr int kCategoriesRow = 50;

// The literals are UTF-8 Cyrillic, so they are decoded as such before the lookup; a Latin-1
// conversion would garble them.
QString Text(const char* text) {
    return LocalizeString(QString::fromUtf8(text));
}

// Null counts as not alive, so callers can pass the result of a failed dynamic_cast straight in.
bool Alive(const osys::Object* object) {
    return object && !object->isDeleted();
}

// Falls back to the bare name when the text with the document can't be built. Used both as item
// text and as sort key, so one failing sortament neither stops the filling of a list nor throws
// out of std::sort.
QString NameAndDocument(TSortament* sortament) {
    try {
        return sortament->GetNameAndDocument();
    } catch (...) {
        TellLater(std::current_exception());
        return sortament->GetName();
    }
}

// The explorer's view over the picker's tree: a hit becomes the current item.
class TTreeWidgetExplorerView : public ITreeExplorerView {
public:
    // The tree is borrowed: the view lives on the stack of one Search call, and the form owns the
    // widget.
    explicit TTreeWidgetExplorerView(QTreeWidget* tree) : tree_(tree) {}
    osys::Object* CurrentObject() const override { return ItemObject(tree_->currentItem()); }
    void ClearSelection() override { tree_->clearSelection(); }
    void Locate(osys::Object* object) override { FocusObjectItem(tree_, object); }
    void Focus() override { tree_->setFocus(); }

private:
    QTreeWidget* tree_;
};

// Goes through the sortament's pairs and stops at the first live one with an instance. A sortament
// whose pairs are all deleted or empty gives false.
bool HasInstances(TSortament* sortament) {
    for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
        if (Alive(pair) && pair->GetSortamentEx().Count() > 0)
            return true;
    return false;
}

} // namespace

// ---- The sortament picker ----

QList<osys::Object*> ReadSortamentElements(TObjectSpace* space, bool onlyWithInstances) {
    // The result holds the sortaments first and their groups after them, without duplicates. It is
    // a flat membership set: the picker rebuilds the hierarchy from the groups' parts, and
    // FillCombo skips the groups. Without a space or its persistence the result is empty; a
    // failing query throws to the caller.
    QList<osys::Object*> elements;
    osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr;
    if (!persistence)
        return elements;
    const osys::Model& model = space->GetSystem()->model();
    const osys::ClassInfo* sortamentClass = model.findClass(QStringLiteral("Sortament"));
    // The type codes of the class and its subclasses, as the mapping stores them.
    QList<int> codes;
    // Classes that have no mapping, or a negative type code in it, contribute no code.
    for (const osys::ClassInfo* cls : model.classes())
        if (cls->isA(sortamentClass))
            if (const osys::persist::ClassMap* map = persistence->mapping().of(cls);
                map && map->typeCode >= 0)
                codes << map->typeCode;
    TBoldADOSQLDirect sql(*persistence, space->Connection());
    osys::ObjectList list;
    const char* statement = onlyWithInstances ? kSortamentsWithInstancesSQL : kAllSortamentsSQL;
    sql.FillObjectListOf(list, codes, QString::fromLatin1(statement));
    // The cast drops null and foreign objects, which makes the static_cast in the group loop below
    // valid.
    for (osys::Object* o : list.items())
        if (auto* sortament = dynamic_cast<TSortament*>(o); Alive(sortament) && !elements.contains(o))
            elements << o;
    // The groups above them, each once.
    const qsizetype listed = elements.size();
    // The bound is fixed before the loop because groups are appended to the same list; the loop
    // must not reach them, as they are not sortaments. Indexing also survives the reallocation
    // that an append can cause, which an iterator would not. For a sortament in group B under
    // group A, B and then A are added; a second sortament in B adds nothing.
    for (qsizetype i = 0; i < listed; ++i)
        for (TAbsTreeNode* group = static_cast<TSortament*>(elements[i])->GetPartOf(); Alive(group);
             group = group->GetPartOf())
            if (!elements.contains(group))
                elements << group;
    return elements;
}

// Groups stay valid hits in the restricted mode: those in the tree are there because a listed
// sortament lies below them. The caller checks separately that the object is in the tree.
bool SortamentSearchMatches(osys::Object* object, bool onlyWithInstances) {
    if (!onlyWithInstances)
        return true;
    if (auto* sortament = dynamic_cast<TSortament*>(object))
        return Alive(sortament) && HasInstances(sortament);
    return dynamic_cast<TSortamentGroup*>(object) != nullptr;
}

// The same onlyWithInstances value must go to SortamentSearchMatches, so that the flags and the
// filter describe the same search.
unsigned char SortamentSearchFlags(bool onlyWithInstances) {
    return onlyWithInstances ? TTreeExplorer::efNoLinks
                             : TTreeExplorer::efNoLinks | TTreeExplorer::efNoVisibility;
}

// Builds the widgets, wires the buttons to the actions and fills the tree at once. The start
// object is only remembered here and gets the focus in showEvent.
TfrmSelectSortament::TfrmSelectSortament(TObjectSpace* space, osys::Object* start, bool onlyWithInstances,
                                         QWidget* parent)
    : TObjectSpaceForm(parent), start_(start), onlyWithInstances_(onlyWithInstances) {
    setObjectName(QStringLiteral("frmSelectSortament"));
    setWindowTitle(Text("Выбор сортамента"));
    SetHelpContext(901);
    resize(420, 480);
    ObjectSpace = space;
    ActionSelect = NamedWindowAction("ActionSelect", "Выбрать", {}, this);
    ActionExit = NamedWindowAction("ActionExit", "О&тмена", {}, this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", {}, this);
    ActionSearchNext = NamedWindowAction("ActionSearchNext", "Следующий", QKeySequence(Qt::Key_F3), this);
    ActionSearchPrior =
        NamedWindowAction("ActionSearchPrior", "Предыдущий", QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    auto* layout = new QVBoxLayout(this);
    tbSearch = AddPickerBars(this, layout, {ActionFullCollapse, ActionSearchPrior, ActionSearchNext});
    // The search box finds its bar by name.
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    btv = new QTreeWidget(this);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    layout->addWidget(btv, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(Text("Выбрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnExit = new QPushButton(Text("О&тмена"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    // Double click, button and action all end here, so the one enabled state set by btvChange
    // decides whether a choice can be accepted.
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        if (ActionSelect->isEnabled())
            accept();
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, [this] { reject(); });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &QTreeWidget::collapseAll);
    sbSearch =
        AddContainsSearchBar(this, QStringLiteral("tbSearch"), 200, [this](int button) { Search(button); });
    ConnectGuarded(ActionSearchNext, &QAction::triggered, this, [this] { Search(btNext); });
    ConnectGuarded(ActionSearchPrior, &QAction::triggered, this, [this] { Search(btPrior); });
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnExit, &QPushButton::clicked, ActionExit, &QAction::trigger);
    // The button triggers the action but is a separate widget, so its enabled state has to be
    // copied over whenever the action changes.
    connect(ActionSelect, &QAction::changed, btnSelect,
            [this] { btnSelect->setEnabled(ActionSelect->isEnabled()); });
    connect(btv, &QTreeWidget::currentItemChanged, this, [this] { btvChange(); });
    connect(btv, &QTreeWidget::itemDoubleClicked, ActionSelect, &QAction::trigger);
    // Filling must come after the actions and the search bar exist, since a change of the current
    // item calls btvChange, which uses ActionSelect. The explicit call after it covers an empty
    // tree, where no such change is signalled.
    Fill();
    btvChange();
}

// Adds the group's item and then, recursively, what lies below it, subgroups before sortaments and
// both sorted by their texts. Parts outside elements_ are skipped; that is how the restricted
// picker leaves out sortaments without instances and the groups that hold none with instances. The
// argument must be a TSortamentGroup, as the cast is unchecked.
QTreeWidgetItem* TfrmSelectSortament::AddGroup(osys::Object* group, QTreeWidgetItem* parent) {
    auto* node = static_cast<TSortamentGroup*>(group);
    QTreeWidgetItem* item = AddObjectItem(btv, parent, group, node->GetName());
    QList<TSortamentGroup*> groups;
    QList<TSortament*> sortaments;
    for (TAbsTreeElement* part : node->GetParts()) {
        if (!elements_.contains(part))
            continue;
        if (auto* g = dynamic_cast<TSortamentGroup*>(part))
            groups << g;
        else if (auto* s = dynamic_cast<TSortament*>(part))
            sortaments << s;
    }
    std::sort(groups.begin(), groups.end(),
              [](TSortamentGroup* a, TSortamentGroup* b) { return a->GetName() < b->GetName(); });
    std::sort(sortaments.begin(), sortaments.end(),
              [](TSortament* a, TSortament* b) { return NameAndDocument(a) < NameAndDocument(b); });
    for (TSortamentGroup* g : groups)
        AddGroup(g, item);
    for (TSortament* s : sortaments)
        AddObjectItem(btv, item, s, NameAndDocument(s));
    return item;
}

// Reads the elements anew and rebuilds the tree. On a failed read the list is emptied before the
// message, so the window stays usable with an empty tree instead of showing stale objects.
void TfrmSelectSortament::Fill() {
    btv->clear();
    try {
        elements_ = ReadSortamentElements(ObjectSpace, onlyWithInstances_);
    } catch (const std::exception& e) {
        elements_.clear();
        ShowCommandFailure(e);
    }
    // Only groups without a parent start a branch; whatever else the tree shows is reached from
    // them through AddGroup.
    QList<TSortamentGroup*> roots;
    for (osys::Object* o : elements_)
        if (auto* g = dynamic_cast<TSortamentGroup*>(o); g && !g->GetPartOf())
            roots << g;
    std::sort(roots.begin(), roots.end(),
              [](TSortamentGroup* a, TSortamentGroup* b) { return a->GetName() < b->GetName(); });
    for (TSortamentGroup* g : roots)
        AddGroup(g, nullptr);
}

void TfrmSelectSortament::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // With no start object the tree keeps its current item. The selection state is refreshed
    // afterwards in both cases.
    if (start_)
        FocusObjectItem(btv, start_);
    btvChange();
}

// A group as current item gives null, which disables the choice in btvChange and makes it
// impossible to return a group from the picker.
osys::Object* TfrmSelectSortament::Selected() const {
    osys::Object* o = ItemObject(btv->currentItem());
    return dynamic_cast<TSortament*>(o) && Alive(o) ? o : nullptr;
}

void TfrmSelectSortament::btvChange() {
    ActionSelect->setEnabled(Selected() != nullptr);
}

// Runs one search step from the button given: the box, or the next and prior actions. Returns
// false without searching when the text is blank or there is no explorer. A hit is made current
// through the view, after which the state of the choice is refreshed.
bool TfrmSelectSortament::Search(int button) {
    TTreeExplorer* explorer = ObjectSpace ? ObjectSpace->TreeExplorer() : nullptr;
    if (!explorer || sbSearch->GetText().trimmed().isEmpty())
        return false;
    TkxSearchBoxExplorerAdapter box(*sbSearch);
    TTreeWidgetExplorerView view(btv);
    // Only what the tree shows can be a hit.
    const bool found = explorer->FindForForm(
        6, SortamentSearchFlags(onlyWithInstances_),
        [this](osys::Object* object, bool& accept) {
            // Membership is tested first, so objects the tree doesn't show are rejected without
            // walking their pairs for instances.
            accept = elements_.contains(object) && SortamentSearchMatches(object, onlyWithInstances_);
        },
        &view, button, &box);
    btvChange();
    return found;
}

// Returns null on cancel. The selection is read while the form still exists, because it comes from
// the tree's current item; the object itself belongs to the space and outlives the form.
osys::Object* ShowSelectSortament(TObjectSpace* space, osys::Object* start, bool onlyWithInstances) {
    if (!space)
        return nullptr;
    TfrmSelectSortament form(space, start, onlyWithInstances);
    if (form.ShowModal() != QDialog::Accepted)
        return nullptr;
    return form.Selected();
}

// ---- All instances ----

namespace {

// Draws the codifier's code over the cell, in red when it differs from the code stored in the
// instance. A stored code 12 against a codifier's 15 therefore shows a red 15.
class TCodeDelegate : public QStyledItemDelegate {
public:
    TCodeDelegate(TfrmSortamentExAll* form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base call draws the background and the selection first; the code goes on top of
        // them.
        QStyledItemDelegate::paint(painter, option, index);
        try {
            auto* instance = dynamic_cast<TSortamentEx*>(form_->tv->GetObject(index.row()));
            if (!Alive(instance))
                return;
            const QString code = instance->GetCodificationCode();
            painter->save();
            painter->setPen(code != instance->GetCode() ? QColor(Qt::red)
                                                        : option.palette.color(QPalette::Text));
            painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, code);
            painter->restore();
        } catch (...) {
            // Exceptions must not leave a paint handler, as Qt can't carry them through its event
            // dispatch. The message is put off for the same reason: a dialog opened from here
            // would repaint the cell.
            TellLater(std::current_exception());
            // The cell stays as drawn.
        }
    }

private:
    TfrmSortamentExAll* form_;
};

// Draws the configured picture for the instance's options, centred in the cell. The base painting
// is not called, so the raw options value is not shown as text.
class TStatusDelegate : public QStyledItemDelegate {
public:
    TStatusDelegate(TfrmSortamentExAll* form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        try {
            auto* instance = dynamic_cast<TSortamentEx*>(form_->tv->GetObject(index.row()));
            TUserConfig* config = form_->ObjectSpace ? form_->ObjectSpace->GetCurrentConfig() : nullptr;
            if (!Alive(instance) || !config)
                return;
            // Centring is by half the difference: in a cell 22 wide, a picture 16 wide starts 3 to
            // the right of the cell's edge. An options value without a bitmap leaves the cell
            // empty.
            if (const QImage* picture = config->EnsureSortamentExDrawing(instance->GetOptions())->GetBitmap())
                painter->drawImage(QPoint(option.rect.x() + (option.rect.width() - picture->width()) / 2,
                                          option.rect.y() + (option.rect.height() - picture->height()) / 2),
                                   *picture);
        } catch (...) {
            TellLater(std::current_exception());
        }
    }

private:
    TfrmSortamentExAll* form_;
};

} // namespace

// What the deletions of one run hold until the window's block is committed or cancelled.
struct TfrmSortamentExAll::TPendingDeletion {
    std::unique_ptr<rc::TqorRCModuleDelete> module;
    QList<TEventRecord> records;
};

// Builds the controls and actions first and binds the space last, because SetObjectSpace fills the
// combo, the grid and the advanced tabs and updates the actions.
TfrmSortamentExAll::TfrmSortamentExAll(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSortamentExAll"));
    setWindowTitle(Text("Экземпляры сортаментов"));
    SetHelpContext(323);
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Text("Сортамент"), this));
    cbSortament = new QComboBox(this);
    cbSortament->setObjectName(QStringLiteral("cbSortament"));
    cbSortament->setMaxVisibleItems(15);
    cbSortament->setEditable(true);
    cbSortament->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(cbSortament, 1);
    cbSortamentButton = new QToolButton(this);
    cbSortamentButton->setObjectName(QStringLiteral("cbSortamentButton"));
    cbSortamentButton->setText(QStringLiteral("..."));
    top->addWidget(cbSortamentButton);
    layout->addLayout(top);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    tv = new TcxBoldGridTableView(Splitter);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Delegates, widths and the hidden state are set by column position, so the order of these
    // calls must agree with the col constants.
    tv->AddColumn(QStringLiteral("options"), QString());
    tv->AddColumn(QStringLiteral("name"), Text("Обозначение"));
    tv->AddColumn(QStringLiteral("code"), Text("Код"));
    tv->AddColumn(QStringLiteral("''"), Text("Код по кодификатору"));
    tv->setItemDelegateForColumn(colStatus, new TStatusDelegate(this));
    tv->setItemDelegateForColumn(colCodeByCodificator, new TCodeDelegate(this));
    tv->setColumnWidth(colStatus, 22);
    tv->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    tv->verticalHeader()->hide();
    pnAdvanced = new QWidget(Splitter);
    pnAdvanced->setObjectName(QStringLiteral("pnAdvanced"));
    auto* advanced = new QVBoxLayout(pnAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    pcAdvanced = new QTabWidget(pnAdvanced);
    pcAdvanced->setObjectName(QStringLiteral("pcAdvanced"));
    advanced->addWidget(pcAdvanced);
    layout->addWidget(Splitter, 1);
    Splitter->setStretchFactor(0, 1);
    Splitter->setSizes({300, 160});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(Text("Кол-во"), this));
    lbCount = new QLabel(QStringLiteral("0"), this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    bottom->addWidget(lbCount);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    bottom->addWidget(ProgressBar, 1);
    bottom->addStretch();
    btnHelp = new QPushButton(Text("С&правка"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnExit = new QPushButton(Text("&Закрыть"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnExit);
    layout->addLayout(bottom);

    ActionDelete = NamedWindowAction("ActionDelete", "Удалить", QKeySequence(Qt::Key_Delete), this);
    ActionUpdate = NamedWindowAction("ActionUpdate", "Изменить...", QKeySequence(Qt::Key_F4), this);
    ActionCodification = NamedWindowAction("ActionCodification", "Кодификатор...", {}, this);
    ActionCategory = NamedWindowAction("ActionCategory", "Категории...", {}, this);
    ActionShowObject = NamedWindowAction("ActionShowObject", "Показать объект в справочнике", {}, this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionSelectAll = NamedWindowAction("ActionSelectAll", "Выделить все", {}, this);
    ActionUnSelectAll = NamedWindowAction("ActionUnSelectAll", "Отменить выделение", {}, this);
    ActionViewAdvanced = NamedWindowAction("ActionViewAdvanced", "Дополнительные сведения", {}, this);
    ActionViewAdvanced->setCheckable(true);
    ActionViewAdvanced->setChecked(true);
    ActionCopyDesignationImage = NamedWindowAction("ActionCopyDesignationImage", "Изображение", {}, this);
    ActionCopyDesignationText = NamedWindowAction("ActionCopyDesignationText", "Текст", {}, this);
    // Each command is a member function without arguments, run through the guarded connection.
    auto run = [this](QAction* a, void (TfrmSortamentExAll::*f)()) {
        ConnectGuarded(a, &QAction::triggered, this, [this, f] { (this->*f)(); });
    };
    run(ActionDelete, &TfrmSortamentExAll::ActionDeleteExecute);
    run(ActionUpdate, &TfrmSortamentExAll::ActionUpdateExecute);
    run(ActionCodification, &TfrmSortamentExAll::ActionCodificationExecute);
    run(ActionCategory, &TfrmSortamentExAll::ActionCategoryExecute);
    run(ActionShowObject, &TfrmSortamentExAll::ActionShowObjectExecute);
    run(ActionInform, &TfrmSortamentExAll::ActionInformExecute);
    run(ActionSelectAll, &TfrmSortamentExAll::ActionSelectAllExecute);
    run(ActionUnSelectAll, &TfrmSortamentExAll::ActionUnSelectAllExecute);
    run(ActionViewAdvanced, &TfrmSortamentExAll::ActionViewAdvancedExecute);
    run(ActionCopyDesignationImage, &TfrmSortamentExAll::ActionCopyDesignationImageExecute);
    run(ActionCopyDesignationText, &TfrmSortamentExAll::ActionCopyDesignationTextExecute);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ppm"));
    for (QAction* a : {ActionUpdate, ActionDelete, ActionCodification, ActionCategory, ActionShowObject,
                       ActionInform, ActionSelectAll, ActionUnSelectAll})
        menu->addAction(a);
    QMenu* copy = menu->addMenu(Text("Копировать обозначение"));
    copy->addAction(ActionCopyDesignationImage);
    copy->addAction(ActionCopyDesignationText);
    menu->addAction(ActionViewAdvanced);
    tv->SetPopupMenu(menu);

    ConnectGuarded(btnExit, &QPushButton::clicked, this, [this] { close(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(cbSortamentButton, &QToolButton::clicked, this, [this] { cbSortamentButtonExClick(); });
    // The activated signal comes from the user's choice only, so the setCurrentIndex call in
    // SetSortament doesn't lead back here.
    connect(cbSortament, &QComboBox::activated, this,
            [this](int index) { SetSortament(comboSortaments_.value(index)); });
    // A typed text switches the sortament as soon as it equals a whole item text, case included;
    // partial input only updates the tooltip. QLineEdit sends textEdited for user edits, not for
    // setText, so filling the combo doesn't trigger it.
    connect(cbSortament->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        cbSortament->setToolTip(text);
        const int index = cbSortament->findText(text);
        if (index >= 0)
            SetSortament(comboSortaments_.value(index));
    });
    connect(tv, &QAbstractItemView::doubleClicked, this, [this] { tvDblClick(); });
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] { CurrentChanged(); });
    SetObjectSpace(space);
}

// GCC 12 pairs the class's destroying free, reached from the deleting destructor, with the global
// allocation the class's operator new inlines to, and warns of a mismatch that is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
TfrmSortamentExAll::~TfrmSortamentExAll() {
    // Ends a run that is still open while the grid, the handles and the space can still be used.
    EndRun();
    tv->SetBoldHandle(nullptr);
    // The frames are children, freed after the members: they go before the handles they hang on.
    DropFrames();
}
#pragma GCC diagnostic pop

// Tears down the old binding from the dependent end to the root, then builds the new one in the
// opposite order. A null space performs just the teardown, which is how Notify lets go of the
// objects.
void TfrmSortamentExAll::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    tv->SetBoldHandle(nullptr);
    // The frames hang on the system handle: they go before it.
    DropFrames();
    // The list handle hangs on the reference handle and that one on the system handle, so they are
    // released in this order.
    blhInstances_.reset();
    brhSortament_.reset();
    systemHandle_.reset();
    if (space && space->Evaluator()) {
        systemHandle_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        brhSortament_ =
            std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("Sortament"));
        // The grid's content is the instances of the sortament held by brhSortament_, filtered by
        // the two category conditions and ordered by name. Changing the reference value is thus
        // enough to switch the list.
        blhInstances_ = std::make_unique<osys::ListHandle>(
            brhSortament_.get(), QStringLiteral("sortamentMaterial.sortamentEx->select(categoriesPermited "
                                                "and categoriesVisible)->orderby(name)"));
        tv->SetBoldHandle(blhInstances_.get());
        if (WizardSlots().SummaryFrame)
            if (IWizardSummaryFrame* summary = WizardSlots().SummaryFrame(pcAdvanced, systemHandle_.get())) {
                frameSummary = summary->Widget();
                // The interface pointer travels as void* and is cast back in CurrentChanged. It
                // must be stored as exactly IWizardSummaryFrame*, since a cast through void* makes
                // no base class adjustment.
                frameSummary->setProperty("summaryFrame", QVariant::fromValue<void*>(summary));
                pcAdvanced->addTab(frameSummary, Text("Связанные объекты"));
            }
        if (ClientServices().SortamentExViewer)
            if ((viewer = ClientServices().SortamentExViewer(pcAdvanced)))
                pcAdvanced->addTab(viewer->Widget(), Text("Обозначение"));
    }
    FillCombo();
    // Without a configuration, or with the drawing switched off in it, the status column has
    // nothing to draw and is hidden.
    const bool drawing = space && space->GetCurrentConfig() &&
                         space->GetCurrentConfig()->GetDrawSortamentEx() &&
                         space->GetCurrentConfig()->GetDrawSortamentEx()->GetEnabled();
    tv->setColumnHidden(colStatus, !drawing);
    RefreshList();
}

// The viewer is told to let go of its instance before its widget is deleted. Both pointers are
// cleared, so the method can be called repeatedly, and CurrentChanged and the settings methods see
// that the frames are gone.
void TfrmSortamentExAll::DropFrames() {
    if (viewer) {
        viewer->SetSortamentEx(nullptr);
        delete viewer->Widget();
        viewer = nullptr;
    }
    delete frameSummary;
    frameSummary = nullptr;
}

// comboSortaments_ and the combo's items run in parallel: item i stands for entry i. The list is
// therefore sorted before the items are added, and neither may be changed alone. A failed read is
// reported and leaves both empty.
void TfrmSortamentExAll::FillCombo() {
    comboSortaments_.clear();
    cbSortament->clear();
    if (!ObjectSpace)
        return;
    try {
        for (osys::Object* o : ReadSortamentElements(ObjectSpace, true))
            if (auto* s = dynamic_cast<TSortament*>(o))
                comboSortaments_ << s;
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
    std::sort(comboSortaments_.begin(), comboSortaments_.end(),
              [](TSortament* a, TSortament* b) { return a->GetDisplayValue() < b->GetDisplayValue(); });
    for (TSortament* s : comboSortaments_)
        cbSortament->addItem(NameAndDocument(s));
    // An editable combo takes its first added item as current; the window should start with no
    // sortament chosen.
    cbSortament->setCurrentIndex(-1);
}

// Several rows can be selected only when editing, where the delete and category commands take a
// list; a viewing window works on one instance.
void TfrmSortamentExAll::SetEditable(bool editable) {
    editable_ = editable;
    tv->setSelectionMode(editable ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
    UpdateActions();
}

TSortament* TfrmSortamentExAll::Sortament() const {
    return brhSortament_ ? dynamic_cast<TSortament*>(brhSortament_->object()) : nullptr;
}

// Makes the sortament the window's subject: loads its pairs and instances, moves the reference
// handle, synchronises the combo and focuses the first row. A null, deleted or unloadable
// sortament empties the list.
void TfrmSortamentExAll::SetSortament(TSortament* sortament) {
    if (!Alive(sortament))
        sortament = nullptr;
    if (sortament) {
        // The pairs (and their instances) of the sortament in one pass; one that fails is dropped.
        try {
            if (auto* persistence = ObjectSpace ? ObjectSpace->SystemPersistence() : nullptr) {
                // Two link fetches replace a load per object when the grid evaluates its
                // expression: first the sortament's pairs, then the instances of those pairs
                // together.
                persistence->fetchLink({sortament},
                                       sortament->findMember(QStringLiteral("sortamentMaterial"))->index);
                std::vector<osys::Object*> pairs;
                for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
                    pairs.push_back(pair);
                if (!pairs.empty())
                    persistence->fetchLink(pairs,
                                           pairs.front()->findMember(QStringLiteral("sortamentEx"))->index);
            }
        } catch (...) {
            TellLater(std::current_exception());
            sortament = nullptr;
        }
        // Tested again because the object may turn out to be deleted once the fetch has run.
        if (sortament && !Alive(sortament))
            sortament = nullptr;
    }
    // The selection goes before the value changes, as selected rows of the old list mean nothing
    // in the new one.
    tv->ClearSelection();
    if (brhSortament_)
        brhSortament_->setValue(sortament);
    // A sortament chosen in the picker has to be shown in the combo too; one that isn't in its
    // list leaves the combo as it is.
    const int at = int(comboSortaments_.indexOf(sortament));
    if (at >= 0 && cbSortament->currentIndex() != at)
        cbSortament->setCurrentIndex(at);
    RefreshList();
    tv->setFocus();
    if (tv->GetRecordCount() > 0)
        tv->FocusRecord(0);
    // Called explicitly, since an empty list focuses no record and the frames would otherwise keep
    // the previous instance.
    CurrentChanged();
}

void TfrmSortamentExAll::RefreshList() {
    tv->RefreshData();
    lbCount->setText(QString::number(blhInstances_ ? tv->GetRecordCount() : 0));
    UpdateActions();
}

// Without a list handle the grid is not asked for objects; the same guard stands in
// SelectedInstances and Current.
QList<TSortamentEx*> TfrmSortamentExAll::Instances() const {
    QList<TSortamentEx*> out;
    for (int i = 0; blhInstances_ && i < tv->GetRecordCount(); ++i)
        if (auto* e = dynamic_cast<TSortamentEx*>(tv->GetObject(i)); Alive(e))
            out << e;
    return out;
}

// Follows the grid's selection order, leaving out deleted instances and repeats, so that the count
// can be compared with 1 in UpdateActions.
QList<TSortamentEx*> TfrmSortamentExAll::SelectedInstances() const {
    QList<TSortamentEx*> out;
    for (int i = 0; blhInstances_ && i < tv->GetSelectedRecordCount(); ++i)
        if (auto* e = dynamic_cast<TSortamentEx*>(tv->GetObject(tv->GetSelectedRecord(i)));
            Alive(e) && !out.contains(e))
            out << e;
    return out;
}

TSortamentEx* TfrmSortamentExAll::Current() const {
    auto* e = blhInstances_ ? dynamic_cast<TSortamentEx*>(tv->GetFocusedObject()) : nullptr;
    return Alive(e) ? e : nullptr;
}

// Passes the focused instance to both frames, null included, which clears them when nothing is
// focused.
void TfrmSortamentExAll::CurrentChanged() {
    TSortamentEx* current = Current();
    if (frameSummary)
        if (auto* summary =
                static_cast<IWizardSummaryFrame*>(frameSummary->property("summaryFrame").value<void*>()))
            summary->SetCurrentObject(current);
    if (viewer)
        viewer->SetSortamentEx(current);
    UpdateActions();
}

// The one place that decides what can be done now. The commands call it first and then test their
// action, so a state gone stale since the last update can't let them through.
void TfrmSortamentExAll::UpdateActions() {
    const TdmAdmin& rights = TdmAdmin::Rights();
    TSortamentEx* current = Current();
    const QList<TSortamentEx*> selected = SelectedInstances();
    const int count = int(selected.size());
    // Changing commands need the editing mode, no deletion in progress and a focused live
    // instance; the selection's size and the rights are added per action.
    const bool base = editable_ && !busy_ && current;
    bool mayDelete = count > 0, mayChange = count > 0;
    // The rights must hold for the whole selection: with three instances selected and one of them
    // not deletable, Delete is disabled for all three.
    for (TSortamentEx* e : selected) {
        mayDelete = mayDelete && rights.CanDeleteObject(e);
        mayChange = mayChange && rights.CanChangeObject(e);
    }
    for (QAction* a : {ActionDelete, ActionUpdate, ActionCodification, ActionCategory})
        a->setVisible(editable_);
    ActionDelete->setEnabled(base && count >= 1 && mayDelete);
    ActionUpdate->setEnabled(base && count == 1 && mayChange);
    // The codifier has the same conditions as editing, so it reads them from ActionUpdate, which
    // must be set first.
    ActionCodification->setEnabled(ActionUpdate->isEnabled() && bool(WizardSlots().ExecuteCodifierDialog));
    ActionCategory->setEnabled(base && count >= 1 && mayChange && rights.CanChange(kCategoriesRow) &&
                               bool(ClientServices().AssignCategoriesToList));
    ActionShowObject->setEnabled(bool(callback_) && !busy_ && current && count == 1);
    ActionInform->setEnabled(current && !busy_ && count == 1);
    ActionSelectAll->setVisible(editable_ && !busy_);
    ActionUnSelectAll->setVisible(editable_ && !busy_);
    ActionSelectAll->setEnabled(tv->GetRecordCount() > 0);
    ActionUnSelectAll->setEnabled(count > 0);
    ActionCopyDesignationImage->setEnabled(current && !busy_);
    ActionCopyDesignationText->setEnabled(current && !busy_);
    btnExit->setEnabled(!busy_);
    SetHelpCommandEnabled(btnHelp, !busy_);
}

// Opens the block that takes in the window's changes. The level before it is kept, so that EndRun
// can unwind exactly to it and leave outer blocks alone: opened at level 1, a cancel stops again
// at 1. Without an undo manager, or with a run already open, nothing happens.
void TfrmSortamentExAll::BeginRun() {
    TUndoManager* undo = GetUndoManager();
    if (!undo || runOpen_)
        return;
    runLevel_ = undo->Level();
    undo->BeginChanges();
    runOpen_ = true;
}

// Closes the run once: stop_ cancels the block, otherwise it is committed. Deletion modules and
// journal records follow the outcome of the block, not the moment of the delete command. Further
// calls find no open run and no pending entries, so the close event, Notify, the destructor and
// ShowSortamentExAll can each call it.
void TfrmSortamentExAll::EndRun() {
    std::vector<std::unique_ptr<TPendingDeletion>>& pending = pending_;
    if (!runOpen_) {
        for (auto& p : pending)
            if (p->module)
                p->module->Rollback();
        pending.clear();
        return;
    }
    // Cleared before the commit and the messages, so a nested call, for example from a refresh
    // while the error is shown, takes the branch above instead of closing the block twice.
    runOpen_ = false;
    TUndoManager* undo = GetUndoManager();
    bool committed = false;
    try {
        if (stop_) {
            // A command may have left inner blocks open, so cancelling goes on until the starting
            // level is reached.
            while (undo && undo->Level() > runLevel_)
                undo->CancelChanges();
        } else if (undo && undo->Level() > runLevel_) {
            undo->CommitChanges();
            committed = true;
        }
    } catch (const std::exception& e) {
        // After a failed commit the block is undone, so the deleted instances exist again; the
        // committed flag stays false and the modules below are rolled back.
        while (undo && undo->Level() > runLevel_)
            undo->CancelChanges();
        // The window, still up behind the message, lists the instances back and counts them.
        if (isVisible()) {
            RefreshList();
            CurrentChanged();
        }
        ShowCommandFailure(e, Text("удаление экземпляров сортамента"));
        committed = false;
    }
    // The deletions' records and modules follow the block.
    TEventJournalManager* journal = ObjectSpace ? ObjectSpace->JournalManager() : nullptr;
    for (auto& p : pending) {
        if (committed) {
            // The records are written only after the commit, so a cancelled deletion leaves no
            // trace in the journal.
            if (journal && journal->Enabled()) {
                for (const TEventRecord& record : p->records)
                    journal->Write(record);
            }
            if (p->module)
                p->module->Commit();
        } else if (p->module) {
            p->module->Rollback();
        }
    }
    // The journal is written out just when none of its levels is open.
    if (committed && journal && journal->Enabled() && journal->Levels().Count() == 0)
        journal->WriteJournal();
    pending.clear();
}

void TfrmSortamentExAll::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // A close request during a deletion stops it; the window closes once it has stopped.
        stop_ = true;
        event->ignore();
        return;
    }
    // The run ends before the base class handles the close, while the window still has its space
    // and controls.
    EndRun();
    TObjectSpaceForm::closeEvent(event);
}

// Only code 1 matters. Setting stop_ ends a running deletion loop at its next step and turns the
// later EndRun into a cancel.
void TfrmSortamentExAll::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    editable_ = false;
    stop_ = true;
    UpdateActions();
}

// Lets go of the space for good: stops and rolls back a deletion, cancels the block, hides the
// window and drops the handles. The order matters, as rollback and cancel need the objects that
// SetObjectSpace(nullptr) releases. Afterwards released_ tells the commands still on the stack not
// to touch their instances, and makes a second call do nothing.
void TfrmSortamentExAll::Notify(int) {
    if (released_)
        return;
    editable_ = false;
    // Set before EndRun, which would otherwise commit the block.
    stop_ = true;
    busy_ = false;
    if (deleting_) {
        if (deleting_->module)
            deleting_->module->Rollback();
        deleting_.reset();
    }
    EndRun();
    // Hiding ends the modal run and stores the settings while the space is still there.
    if (isVisible())
        done(QDialog::Rejected);
    released_ = true;
    SetObjectSpace(nullptr);
    ProgressBar->setVisible(false);
    UpdateActions();
}

// Destroying delete: the language runs no destructor by itself here, so the function can refuse.
// While a command or the modal run is on the stack it only notes the request, and TOnStack frees
// the window later. Otherwise it must call the destructor and release the memory itself.
void TfrmSortamentExAll::operator delete(TfrmSortamentExAll* form, std::destroying_delete_t) {
    if (form->onStack_ > 0) {
        form->freeRequested_ = true;
        // A parent going away meanwhile must not leave the window pointing at it.
        if (form->parentWidget())
            form->setParent(nullptr, form->windowFlags());
        return;
    }
    form->~TfrmSortamentExAll();
    ::operator delete(form);
}

// Counts nested uses. With the modal run and a delete command active the count is 2; the command's
// end brings it to 1 and frees nothing, and the end of the modal run brings it to 0.
TfrmSortamentExAll::TOnStack::TOnStack(TfrmSortamentExAll* form) : form_(form) {
    ++form_->onStack_;
}

TfrmSortamentExAll::TOnStack::~TOnStack() {
    if (--form_->onStack_ == 0 && form_->freeRequested_) {
        // The request is cleared first, as it is now handed over to deleteLater; the count is 0,
        // so the delete that follows goes through.
        form_->freeRequested_ = false;
        // Whoever called the command may still use the window until the event loop comes back.
        form_->deleteLater();
    }
}

// The four per-user settings, each under its component's name: an item never written keeps the
// window's start state.
void TfrmSortamentExAll::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    const auto value = [settings](const char* name) {
        return settings->ReadValue(QString::fromLatin1(name));
    };
    bool ok = false;
    // A value that is missing, not a number or not positive leaves the splitter as it is.
    const int height = value("pnAdvanced.height").toInt(&ok);
    if (ok && height > 0) {
        // Leaves the grid at least 100. With a splitter of 460 and a saved 160 the sizes are 300
        // and 160; with a splitter of 200 the total becomes 260, giving 100 and 160, which
        // QSplitter scales to the real height.
        const int total = std::max(Splitter->height(), height + 100);
        Splitter->setSizes({total - height, height});
    }
    QComboBox* size =
        viewer ? viewer->Widget()->findChild<QComboBox*>(QStringLiteral("cbFontSize")) : nullptr;
    QCheckBox* italic =
        viewer ? viewer->Widget()->findChild<QCheckBox*>(QStringLiteral("cbItalic")) : nullptr;
    // The saved index is checked against the present items, since the viewer's list of sizes may
    // be shorter than when it was stored.
    const int index = value("cbFontSize.itemIndex").toInt(&ok);
    if (size && ok && index >= 0 && index < size->count())
        size->setCurrentIndex(index);
    if (italic && !value("cbItalic.checked").isEmpty())
        italic->setChecked(value("cbItalic.checked") == QLatin1String("1"));
    if (!value("ActionViewAdvanced.checked").isEmpty())
        ActionViewAdvanced->setChecked(value("ActionViewAdvanced.checked") == QLatin1String("1"));
    // Applied directly: setChecked doesn't emit triggered, so ActionViewAdvancedExecute isn't run
    // by the line above.
    pnAdvanced->setVisible(ActionViewAdvanced->isChecked());
}

// The keys must match those in LoadSettings. The font settings are written only while the viewer
// exists, so a window without one leaves the stored values alone.
void TfrmSortamentExAll::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    settings->WriteIntegerValue(QStringLiteral("pnAdvanced.height"), pnAdvanced->height());
    if (viewer)
        if (auto* size = viewer->Widget()->findChild<QComboBox*>(QStringLiteral("cbFontSize")))
            settings->WriteIntegerValue(QStringLiteral("cbFontSize.itemIndex"), size->currentIndex());
    if (viewer)
        if (auto* italic = viewer->Widget()->findChild<QCheckBox*>(QStringLiteral("cbItalic")))
            settings->WriteBooleanValue(QStringLiteral("cbItalic.checked"), italic->isChecked());
    settings->WriteBooleanValue(QStringLiteral("ActionViewAdvanced.checked"),
                                ActionViewAdvanced->isChecked());
}

// Deletes the selected instances inside the run's block: starts a deletion module on them, asks,
// deletes one by one while events are processed, and leaves the module and the collected records
// in pending_ for EndRun. The instances are gone from the list at once, but the deletion is final
// only when the window's block is committed.
void TfrmSortamentExAll::ActionDeleteExecute() {
    UpdateActions();
    // deleting_ is set before the question is asked and busy_ only after it, so this test keeps
    // out a second delete while the question is open.
    if (!ActionDelete->isEnabled() || deleting_)
        return;
    const TOnStack onStack(this);
    const QList<TSortamentEx*> selected = SelectedInstances();
    deleting_ = std::make_unique<TPendingDeletion>();
    if (rc::TCustomRCManager* manager = DeleteModuleManager()) {
        deleting_->module = std::make_unique<rc::TqorRCModuleDelete>(*manager);
        for (TSortamentEx* e : selected)
            deleting_->module->AddObject(e);
        // The question isn't asked when the module can't start; resetting deleting_ allows another
        // attempt.
        if (!deleting_->module->Start()) {
            deleting_.reset();
            return;
        }
    }
    const bool yes = selected.size() == 1 ? ConfirmDelete(selected.front()->GetDisplayValue())
                                          : ConfirmWarningDlg(Text("Удалить выделенные объекты?"));
    // A refresh while asking (or deleting) rolled the deletion back and let go of the instances.
    if (released_)
        return;
    if (yes) {
        busy_ = true;
        UpdateActions();
        ProgressBar->setRange(0, int(selected.size()));
        ProgressBar->setValue(0);
        ProgressBar->setVisible(true);
        // Events go to a local collector, because the real journal must not see them before the
        // commit.
        TEventJournalManager collector(nullptr);
        // stop_ is tested before each instance: a close request, a notification or a failed
        // deletion ends the loop there.
        for (qsizetype i = selected.size() - 1; i >= 0 && !stop_; --i) {
            TSortamentEx* e = selected[i];
            if (!Alive(e))
                continue;
            try {
                // The event is written while the instance still exists, since it describes the
                // object about to be deleted.
                WriteSortamentExEvent(e, &collector);
                e->deleteObject();
            } catch (const std::exception& ex) {
                ShowError(QString::fromUtf8(ex.what()));
                // One failure gives up more than this instance: stop_ rolls the module back and
                // closes the window below, and EndRun then cancels the whole block, including
                // deletions that had succeeded earlier in the run.
                stop_ = true;
                break;
            }
            ProgressBar->setValue(ProgressBar->value() + 1);
            if (OnDeleted)
                OnDeleted(e);
            // Keeps the progress bar moving and lets a close request or a refresh in. Such an
            // event can change stop_ and released_, which is why both are tested afterwards.
            QCoreApplication::processEvents();
        }
        // Notify has already reset deleting_ and dropped the handles, so nothing below may run.
        if (released_)
            return;
        deleting_->records = collector.Base().Records;
        busy_ = false;
        ProgressBar->setVisible(false);
    }
    // Moved out first, so deleting_ is empty again before the refreshes and the closing that
    // follow.
    std::unique_ptr<TPendingDeletion> run = std::move(deleting_);
    if (!yes || stop_) {
        if (run->module)
            run->module->Rollback();
    } else {
        pending_.push_back(std::move(run));
    }
    RefreshList();
    CurrentChanged();
    // Carries out the close that closeEvent refused while busy_ was set; by now busy_ is false, so
    // it goes through.
    if (stop_ && isVisible())
        close();
}

void TfrmSortamentExAll::ActionUpdateExecute() {
    UpdateActions();
    TSortamentEx* e = Current();
    if (!ActionUpdate->isEnabled() || !e)
        return;
    const TOnStack onStack(this);
    // The list is ordered by name. A changed name can move the row, so the old one is kept for
    // comparison and the row is located again after the refresh.
    const QString before = e->GetName();
    EditObject(e, &DialogSettingsEdit);
    // Tested before the instance is touched: a refresh during the edit has released the objects,
    // and e may no longer be used.
    if (released_)
        return;
    if (Alive(e) && e->GetName() != before) {
        RefreshList();
        tv->LocateObject(e);
    }
    CurrentChanged();
}

void TfrmSortamentExAll::ActionCodificationExecute() {
    UpdateActions();
    TSortamentEx* e = Current();
    if (!ActionCodification->isEnabled() || !e)
        return;
    const TOnStack onStack(this);
    WizardSlots().ExecuteCodifierDialog(ObjectSpace, 0, e, QString(), false);
    if (!released_)
        RefreshList();
}

void TfrmSortamentExAll::ActionCategoryExecute() {
    UpdateActions();
    if (!ActionCategory->isEnabled())
        return;
    // The list is copied before the dialog opens, so a selection change meanwhile doesn't alter
    // what is assigned.
    std::vector<osys::Object*> objects;
    for (TSortamentEx* e : SelectedInstances())
        objects.push_back(e);
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = editable_;
    const TOnStack onStack(this);
    ClientServices().AssignCategoriesToList(objects, args);
    if (released_)
        return;
    // The list's expression filters by category, so instances can drop out of it after the
    // assignment.
    RefreshList();
    CurrentChanged();
}

void TfrmSortamentExAll::ActionShowObjectExecute() {
    UpdateActions();
    TSortamentEx* e = Current();
    if (!ActionShowObject->isEnabled() || !e || !callback_)
        return;
    const TOnStack onStack(this);
    // The window closes only when the callback reports that it could show the location; otherwise
    // the user stays in the list.
    if (callback_(e->DefaultLocation(), 7))
        close();
}

void TfrmSortamentExAll::ActionInformExecute() {
    UpdateActions();
    if (TSortamentEx* e = Current(); e && ActionInform->isEnabled()) {
        const TOnStack onStack(this);
        ShowObjectInfo(e);
    }
}

void TfrmSortamentExAll::ActionSelectAllExecute() {
    // A focused record is needed as well as a selection, because UpdateActions bases the changing
    // commands on the focused instance.
    if (tv->GetFocusedRecordIndex() < 0 && tv->GetRecordCount() > 0)
        tv->FocusRecord(0);
    tv->SelectAll();
    UpdateActions();
}

void TfrmSortamentExAll::ActionUnSelectAllExecute() {
    tv->ClearSelection();
    if (tv->GetRecordCount() > 0)
        tv->scrollToTop();
    UpdateActions();
}

void TfrmSortamentExAll::ActionViewAdvancedExecute() {
    pnAdvanced->setVisible(ActionViewAdvanced->isChecked());
}

void TfrmSortamentExAll::ActionCopyDesignationImageExecute() {
    UpdateActions();
    TSortamentEx* e = Current();
    if (!e || !ActionCopyDesignationImage->isEnabled())
        return;
    // Starts from the window's font and takes over size and slant from the viewer's controls, so
    // the copied picture matches the one on the Обозначение tab. The point size comes from the
    // item's data, not its text.
    QFont font = this->font();
    if (viewer)
        if (auto* size = viewer->Widget()->findChild<QComboBox*>(QStringLiteral("cbFontSize")))
            font.setPointSize(size->currentData().toInt());
    if (viewer)
        if (auto* italic = viewer->Widget()->findChild<QCheckBox*>(QStringLiteral("cbItalic")))
            font.setItalic(italic->isChecked());
    CopyDesignationImageToClipboard(e, &font);
}

void TfrmSortamentExAll::ActionCopyDesignationTextExecute() {
    UpdateActions();
    if (TSortamentEx* e = Current(); e && ActionCopyDesignationText->isEnabled())
        QGuiApplication::clipboard()->setText(e->GetDisplayValue());
}

// Prefers the registered picker and falls back to the local one. The current sortament is the
// starting point, and a cancelled choice leaves it in place.
void TfrmSortamentExAll::cbSortamentButtonExClick() {
    const TOnStack onStack(this);
    osys::Object* chosen = ClientServices().ShowSelectSortament
                               ? ClientServices().ShowSelectSortament(ObjectSpace, Sortament(), true)
                               : ShowSelectSortament(ObjectSpace, Sortament(), true);
    if (auto* s = dynamic_cast<TSortament*>(chosen); s && !released_)
        SetSortament(s);
}

// Edits where editing is possible and otherwise shows the information, so a double click also
// works in a viewing window or without the right to change.
void TfrmSortamentExAll::tvDblClick() {
    UpdateActions();
    if (ActionUpdate->isVisible() && ActionUpdate->isEnabled())
        ActionUpdate->trigger();
    else if (ActionInform->isEnabled())
        ActionInform->trigger();
}

// Runs the window modally and returns when it is closed. The undo block is opened after the mode
// is set and before the window shows, so whatever the user does in it falls within the run.
void ShowSortamentExAll(TObjectSpace* space, bool editable, TfrmSortamentExAll::TShowCallback callback,
                        QWidget* owner) {
    if (!space)
        return;
    // On the heap: a refresh notification during the run asks the form manager to free it.
    std::unique_ptr<TfrmSortamentExAll> form(new TfrmSortamentExAll(space, owner));
    form->SetCallback(std::move(callback));
    form->SetEditable(editable);
    form->BeginRun();
    form->ProgressBar->setVisible(false);
    {
        // Turns a delete requested during the modal run into a deferred one, so form stays valid
        // until the block below has ended.
        const TfrmSortamentExAll::TOnStack onStack(form.get());
        form->ShowModal();
    }
    // Has nothing left to do if closing the window has ended the run already. The unique_ptr then
    // frees the window; a deleteLater still posted for it is dropped by the QObject destructor.
    form->EndRun();
}

// Must run before other parts ask ClientServices for these two windows. The instance window takes
// the space current at the time of the call, not at registration.
void RegisterSortamentPickers() {
    ClientServices().ShowSelectSortament = [](TObjectSpace* space, osys::Object* start,
                                              bool onlyWithInstances) {
        return ShowSelectSortament(space, start, onlyWithInstances);
    };
    ClientServices().SortamentExAll = [](const TClientServices::TWindowArgs& args) {
        ShowSortamentExAll(FindObjectSpace(), args.editing, args.locate, args.owner);
    };
}
