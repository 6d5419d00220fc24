/*
 * Shows the codifier's attributes, values, tables, templates and template items in five grids,
 * with a frame for typo-size codes, and runs the commands on them. A TGrid value indexes three
 * parallel arrays: the view, its list model and the list handle feeding it. Moving a grid's
 * current row moves its handle, and dependent lists follow. active_ names the grid in use, and
 * UpdateActions derives the commands' state from it. Toolbar commands go through Run, which shows
 * errors and refreshes the models. Execute wraps a visit in an undo block, kept once OK has set
 * saved_.
 */
#include "Client/tools/codifier/CodificationSetup.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <set>

namespace {

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

TSingleInstance<TfrmCodificationSetup>& Holder() {
    // A function-local static is made at first use and then shared, so ShowCodificationSetup and
    // ExistingCodificationSetup look at the same window.
    static TSingleInstance<TfrmCodificationSetup> holder;
    return holder;
}

// An item carrying this number is shown as "[Новый элемент]". Being negative, it also gets no
// place number and no topic picture, and it sorts ahead of numbered items in Renumber.
constexpr int kNewItemNum = -999;

using TTemplates = std::set<TCodificationTemplate*>;

// The templates whose items take codes from the table.
void AddTemplatesOf(TCodificationTable* table, TTemplates& templates) {
    // Items without a template are skipped. The set keeps a template once even when several of its
    // items use the table, so it is renumbered once.
    for (TCodificationTemplateItem* item : table->GetItems())
        if (item->GetTemplate())
            templates.insert(item->GetTemplate());
}

// The picture of the codification topic a row belongs to: an attribute's, a table's attribute's, a
// template item's (none for an item without a place). None without the codifier's data module.
QIcon TopicPicture(osys::Object* object) {
    TCodificationDM* dm = dmCodification();
    if (!dm || !dm->ImageListTopic || !object)
        return {};
    // -1 stands for "no topic" and yields an empty icon. A table has no topic of its own here: it
    // takes that of its attribute, and an attribute that of its owning topic.
    int topic = -1;
    if (auto* item = osys::codeCast<TCodificationTemplateItem>(object)) {
        topic = item->GetNum() < 0 ? -1 : item->GetTopic();
    } else {
        auto* attribute = osys::codeCast<TCodificationAttribute>(object);
        if (auto* table = osys::codeCast<TCodificationTable>(object))
            attribute = table->GetAttribute();
        TCodificationTopic* owner = attribute ? attribute->GetCodificationTopic() : nullptr;
        topic = owner ? owner->GetTopic() : -1;
    }
    return topic >= 0 ? dm->ImageListTopic->Icon(topic) : QIcon();
}

// One link of every object of the class, read in one pass: the lists then need no further reads.
template <class T> void FetchLinkOfAll(osys::ObjectSpace& system, int member) {
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(system.persistenceHandler());
    // The link is fetched for the whole extent in one call. With a different persistence handler,
    // or with no objects, nothing is fetched here.
    const std::vector<T*> objects = extentOf<T>(system);
    if (persistence && !objects.empty())
        persistence->fetchLink(std::vector<osys::Object*>(objects.begin(), objects.end()), member);
}

// The deletion with its checks; when the object went, the templates left behind are numbered again.
void DeleteRenumbering(osys::Object* object, const TTemplates& templates) {
    // The caller has to collect the templates before calling, since a deleted table or item can no
    // longer lead to them. When the deletion is refused the numbers are left untouched.
    if (!object || !DeleteCodificationObject(object))
        return;
    for (TCodificationTemplate* t : templates)
        if (!t->isDeleted())
            TfrmCodificationSetup::Renumber(t);
}

} // namespace

TfrmCodificationSetup::TfrmCodificationSetup(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCodificationSetup"));
    setWindowTitle(Text("Настройка кодификатора"));
    SetObjectSpace(space);
    Build();
    resize(720, 520);
}

TfrmCodificationSetup::~TfrmCodificationSetup() {
    for (int g = 0; g < gNone; ++g) {
        // Views are detached before their models are deleted, and the models go before the list
        // handles they read from. Without a catalogue evaluator the models and lists were never
        // made, and deleting null does nothing.
        grids_[g]->setModel(nullptr);
        delete models_[g];
    }
    // Dependent lists first: they are rooted in the master lists.
    for (TGrid g : {gValues, gItems, gAttributes, gTables, gTemplates})
        delete lists_[g];
    // The system handle goes last because the master lists are rooted in it.
    system_.reset();
}

QTreeView* TfrmCodificationSetup::AddGrid(TGrid grid, QWidget* page, const QString& name) {
    auto* view = new QTreeView(page);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sits on both the view and its viewport: focus arrives at the view, but mouse
    // presses are delivered to the viewport. eventFilter needs both to tell which grid is active.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    grids_[grid] = view;
    return view;
}

void TfrmCodificationSetup::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(toolbar);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages, 1);

    auto* attributes = new QSplitter(pcPages);
    AddGrid(gAttributes, attributes, QStringLiteral("tvAttributes"));
    AddGrid(gValues, attributes, QStringLiteral("tvValues"));
    attributes->addWidget(grids_[gAttributes]);
    attributes->addWidget(grids_[gValues]);
    pcPages->addTab(attributes, Text("Темы кодификации - атрибуты"));
    pcPages->addTab(AddGrid(gTables, pcPages, QStringLiteral("tvTables")), Text("Таблицы кодификации"));
    auto* templates = new QSplitter(pcPages);
    AddGrid(gTemplates, templates, QStringLiteral("tvTemplates"));
    AddGrid(gItems, templates, QStringLiteral("tvItems"));
    templates->addWidget(grids_[gTemplates]);
    templates->addWidget(grids_[gItems]);
    pcPages->addTab(templates, Text("Шаблоны"));
    tsOptions = new QWidget(pcPages);
    pcPages->addTab(tsOptions, Text("Опции"));
    // The page is hidden rather than left out, so it keeps index 3 and the typo-size page keeps
    // index 4. PageChanged relies on these positions.
    pcPages->setTabVisible(3, false);
    auto* typoSizes = new QWidget(pcPages);
    auto* typoLayout = new QVBoxLayout(typoSizes);
    auto* typoBar = new QToolBar(typoSizes);
    typoLayout->addWidget(typoBar);
    // The frame's delete command gets Ctrl+Delete, apart from the plain Delete that the grids'
    // delete commands use.
    Frame = new TframeTSVCodes(ObjectSpace, QKeySequence(Qt::CTRL | Qt::Key_Delete), typoSizes);
    typoLayout->addWidget(Frame, 1);
    // Pictures here too: the three switches' captions alone are wider than the window.
    ShowCommandsAsPictures(typoBar);
    const std::pair<QAction*, TCommandPicture> typoCommands[] = {
        {Frame->actOnlyAssigned, TCommandPicture::Filter},
        {Frame->actAbility, TCommandPicture::Instances},
        {Frame->actLocator, TCommandPicture::Find},
        {Frame->actDeleteCode, TCommandPicture::Remove}};
    for (const auto& [action, picture] : typoCommands) {
        action->setIcon(CommandPicture(picture));
        typoBar->addAction(action);
    }
    pcPages->addTab(typoSizes, Text("Кодификация типоразмеров"));
    pcPages->setCurrentIndex(0);
    // Connected after the pages are in place, because adding the first tab already signals a
    // change. PageChanged ends in UpdateActions, which needs actions, separators and buttons that
    // are made further down.
    connect(pcPages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        // Must come before accept, which leads into done: there an unset saved_ would bring up the
        // question about discarding the changes.
        saved_ = true;
        accept();
    });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The bar draws pictures: the commands of the templates page do not fit 720 px as captions.
    ShowCommandsAsPictures(toolbar);
    // Builds one toolbar command and stores it in the given member. The handler is copied into the
    // connection, so it outlives this function, and runs through Run so that errors are shown and
    // the grids refreshed afterwards.
    const auto make = [&](QAction*& action, const char* name, const char* caption, QKeySequence key,
                          TCommandPicture picture, std::function<void()> act) {
        action = MakeToolAction(this, name, caption, key);
        action->setIcon(CommandPicture(picture));
        ConnectGuarded(action, &QAction::triggered, this, [this, act] { Run(act); });
        toolbar->addAction(action);
    };
    using P = TCommandPicture;
    using K = TEditorKind;
    // These keys are shared by the commands of several grids. Qt triggers nothing when two enabled
    // actions hold the same key, so UpdateActions has to leave just the active grid's command
    // enabled.
    const QKeySequence ins(Qt::Key_Insert), f4(Qt::Key_F4), del(Qt::Key_Delete), f3(Qt::Key_F3),
        f2(Qt::Key_F2);
    make(ActionNewAttribute, "ActionNewAttribute", "Новый атрибут...", ins, P::New,
         [this] { NewAttribute(); });
    make(ActionUpdateAttribute, "ActionUpdateAttribute", "Изменить атрибут...", f4, P::Change,
         [this] { Wizard(int(K::CodificationAttributeWizard), dmEdit, Focused(gAttributes)); });
    make(ActionDeleteAttribute, "ActionDeleteAttribute", "Удалить атрибут", del, P::Remove,
         [this] { DeleteAttribute(); });
    make(ActionInformAttribute, "ActionInformAttribute", "Подробнее об атрибуте...", f3, P::Information,
         [this] { Wizard(int(K::CodificationAttributeWizard), dmInform, Focused(gAttributes)); });
    // Kept in a member because a separator does not hide along with the commands beside it;
    // UpdateActions shows it on the attributes page alone.
    valuesSeparator_ = toolbar->addSeparator();
    make(ActionNewAttributeItem, "ActionNewAttributeItem", "Новое значение атрибута...", ins, P::New,
         [this] { NewAttributeItem(); });
    make(ActionUpdateAttributeItem, "ActionUpdateAttributeItem", "Изменить значение атрибута...", f4,
         P::Change, [this] { UpdateAttributeItem(); });
    make(ActionDeleteAttributeItem, "ActionDeleteAttributeItem", "Удалить значение атрибута", del, P::Remove,
         [this] { DeleteCodificationObject(Focused(gValues)); });
    make(ActionNewTable, "ActionNewTable", "Новая таблица...", ins, P::New,
         [this] { Focus(gTables, Wizard(int(K::CodificationTableWizard), dmAdd, nullptr)); });
    make(ActionUpdateTable, "ActionUpdateTable", "Изменить таблицу...", f4, P::Change,
         [this] { Wizard(int(K::CodificationTableWizard), dmEdit, Focused(gTables)); });
    make(ActionDeleteTable, "ActionDeleteTable", "Удалить таблицу...", del, P::Remove,
         [this] { DeleteTable(); });
    make(ActionInformTable, "ActionInformTable", "Подробнее о таблице...", f3, P::Information,
         [this] { Wizard(int(K::CodificationTableWizard), dmInform, Focused(gTables)); });
    make(ActionAllCodes, "ActionAllCodes", "Показать таблицу кодификации...", f2, P::Table, [this] {
        ShowCodificationTable(ObjectSpace, editable_, osys::codeCast<TCodificationTable>(Focused(gTables)),
                              nullptr, nullptr);
    });
    make(ActionNewTemplate, "ActionNewTemplate", "Новый шаблон...", ins, P::New,
         [this] { Focus(gTemplates, Wizard(int(K::CodificationTemplateWizard), dmAdd, nullptr)); });
    make(ActionUpdateTemplate, "ActionUpdateTemplate", "Изменить шаблон...", f4, P::Change,
         [this] { Wizard(int(K::CodificationTemplateWizard), dmEdit, Focused(gTemplates)); });
    make(ActionDeleteTemplate, "ActionDeleteTemplate", "Удалить шаблон", del, P::Remove,
         [this] { DeleteCodificationObject(Focused(gTemplates)); });
    make(ActionInformTemplate, "ActionInformTemplate", "Подробнее о шаблоне...", f3, P::Information,
         [this] { Wizard(int(K::CodificationTemplateWizard), dmInform, Focused(gTemplates)); });
    itemsSeparator_ = toolbar->addSeparator();
    make(ActionNewTemplateItem, "ActionNewTemplateItem", "Новый элемент шаблона...", ins, P::New,
         [this] { NewTemplateItem(); });
    make(ActionUpdateTemplateItem, "ActionUpdateTemplateItem", "Изменить элемент шаблона...", f4, P::Change,
         [this] {
             Wizard(int(K::CodificationTemplateItemWizard), dmEdit, Focused(gItems), Focused(gTemplates));
         });
    make(ActionDeleteTemplateItem, "ActionDeleteTemplateItem", "Удалить элемент шаблона", del, P::Remove,
         [this] { DeleteTemplateItem(); });
    make(ActionInformTemplateItem, "ActionInformTemplateItem", "Подробнее об элементе шаблона...", f3,
         P::Information, [this] {
             Wizard(int(K::CodificationTemplateItemWizard), dmInform, Focused(gItems), Focused(gTemplates));
         });
    make(ActionMoveUp, "ActionMoveUp", "Вверх на одну позицию", QKeySequence(Qt::CTRL | Qt::Key_Up), P::Up,
         [this] { Move(-1); });
    make(ActionMoveDown, "ActionMoveDown", "Вниз на одну позицию", QKeySequence(Qt::CTRL | Qt::Key_Down),
         P::Down, [this] { Move(1); });
    make(ActionTableTemplateItem, "ActionTableTemplateItem", "Показать таблицу кодификации...", f2, P::Table,
         [this] { TableTemplateItem(); });

    // A double click runs the grid's update command when that is enabled.
    const std::pair<TGrid, QAction*> updates[] = {{gAttributes, ActionUpdateAttribute},
                                                  {gValues, ActionUpdateAttributeItem},
                                                  {gTables, ActionUpdateTable},
                                                  {gTemplates, ActionUpdateTemplate},
                                                  {gItems, ActionUpdateTemplateItem}};
    for (const auto& [grid, action] : updates)
        connect(grids_[grid], &QAbstractItemView::doubleClicked, this, [this, grid = grid, action = action] {
            // Enabled states depend on active_, so the grid is made active and the states
            // recomputed before the command is tested. In a read-only window the update commands
            // are disabled and the double click does nothing.
            active_ = grid;
            UpdateActions();
            if (action->isEnabled())
                action->trigger();
        });

    Frame->OnChange = [this] { UpdateActions(); };
    // Without a catalogue the window still has its grids and commands, but models_ and lists_ stay
    // null. That is why the methods below test them before use.
    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    evaluator_ = ObjectSpace->Evaluator();
    system_ = std::make_unique<osys::SystemHandle>(*ObjectSpace->Evaluator());
    lists_[gAttributes] = new osys::ListHandle(
        system_.get(),
        QStringLiteral("CodificationAttribute.allInstances->select(status=0)->orderby(fullName)"), nullptr,
        this);
    // Rooted in the attribute list, this one shows the values of the attribute that is current
    // there. Values with empty text are not listed.
    lists_[gValues] = new osys::ListHandle(lists_[gAttributes],
                                           QStringLiteral("items->select(itemValue<>'')->orderby(itemValue)"),
                                           nullptr, this);
    // Tables that belong to an owner, or whose options differ from 0, are left out of this grid.
    lists_[gTables] = new osys::ListHandle(
        system_.get(),
        QStringLiteral(
            "CodificationTable.allInstances->select((tableOwner->isEmpty)and(options=0))->orderby(name)"),
        nullptr, this);
    lists_[gTemplates] = new osys::ListHandle(
        system_.get(), QStringLiteral("CodificationTemplate.allInstances->orderby(name)"), nullptr, this);
    // Rooted in the template list in the same way, so it follows the current template. The order
    // comes from the itemsOrdered expression, not from a sort here.
    lists_[gItems] = new osys::ListHandle(lists_[gTemplates], QStringLiteral("itemsOrdered"), nullptr, this);
    // The grids with a topic picture have it in a first column of their own.
    const struct {
        TGrid grid;
        bool picture;
        std::vector<std::pair<const char*, const char*>> columns;
    } columns[] = {
        {gAttributes, true, {{"fullName", "Наименование"}}},
        {gValues, false, {{"itemValue", "Значение"}}},
        {gTables, true, {{"name", "Наименование"}, {"codeSize", "Разм."}, {"attribute.fullName", "Атрибут"}}},
        {gTemplates, false, {{"name", "Наименование"}}},
        {gItems,
         true,
         {{"", "№"},
          {"", "Элемент"},
          {"codificationTable.name", "Таблица"},
          {"codificationTable.codeSize", "Разм."}}},
    };
    for (const auto& grid : columns) {
        auto* model = new osys::ObjectListModel(this);
        if (grid.picture) {
            // The added column has no expression and no caption; its delegate draws the picture.
            // It shifts the data columns by one, so a table's name is column 1, its size 2 and its
            // attribute 3.
            model->addColumn(QString());
            grids_[grid.grid]->setItemDelegateForColumn(
                0, new TGridPictureDelegate(
                       [](const QModelIndex& index) {
                           return TopicPicture(
                               index.data(osys::ObjectListModel::ObjectRole).value<osys::Object*>());
                       },
                       QSize(16, 16), grids_[grid.grid]));
        }
        // The item grid's two empty expressions reserve columns 1 and 2, which the callback set
        // after this loop fills.
        for (const auto& [expression, caption] : grid.columns)
            model->addColumn(QString::fromUtf8(expression), Text(caption));
        model->setListHandle(lists_[grid.grid]);
        models_[grid.grid] = model;
        if (grid.grid == gValues)
            grids_[gValues]->setItemDelegateForColumn(0, new TNotUsedValueDelegate(grids_[gValues]));
        grids_[grid.grid]->setModel(model);
        if (grid.picture)
            grids_[grid.grid]->header()->resizeSection(0, 24);
        // Has to follow setModel, which gives the view a new selection model; a connection made
        // earlier would listen to the old one.
        connect(grids_[grid.grid]->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, g = grid.grid](const QModelIndex& current) {
                    // Moving the handle changes what the dependent list is rooted in, displayAll
                    // brings the dependent grids up to date, and only then can UpdateActions read
                    // the right focused objects.
                    lists_[g]->setCurrentIndex(current.row());
                    osys::displayAll();
                    UpdateActions();
                });
    }
    models_[gItems]->setOnGetElementValue([](osys::Object* element, int column, bool& done) -> QVariant {
        // Column 0 is the picture; 1 the place, 2 the caption.
        auto* item = osys::codeCast<TCodificationTemplateItem>(element);
        // Leaving done untouched hands the picture, table and size columns back to the model's
        // ordinary handling.
        if (!item || column < 1 || column > 2)
            return {};
        done = true;
        const int num = item->GetNum();
        // Numbers count from 0 and are shown from 1: number 0 appears as "1". A negative number,
        // such as that of a new item, gives an empty place.
        if (column == 1)
            return num < 0 ? QString() : QString::number(num + 1);
        return num == kNewItemNum ? Text("[Новый элемент]") : item->GetDerivedCaption();
    });
}

// Answers the object of the grid's current row, or null when the grid has no model. Reading can
// throw, and this is called from focus and selection handlers as well as commands, so the
// exception is kept for later telling and the caller sees null.
osys::Object* TfrmCodificationSetup::Focused(TGrid grid) const {
    try {
        QTreeView* view = grids_[grid];
        return models_[grid] ? models_[grid]->objectAt(view->currentIndex().row()) : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

void TfrmCodificationSetup::Focus(TGrid grid, osys::Object* object) {
    if (!object || !models_[grid])
        return;
    // Lets pending changes reach the models first; an object made a moment ago has no row to be
    // found before that.
    osys::displayAll();
    const int row = models_[grid]->rowOf(object);
    if (row >= 0)
        grids_[grid]->setCurrentIndex(models_[grid]->index(row, 0));
    // The grid becomes active even when the object has no row in it, for example because the
    // list's filter leaves it out. The action states are not renewed here; after a command, Run
    // does that.
    active_ = grid;
}

// The common frame of the toolbar commands. The models are refreshed and the actions recomputed
// after a failed command as well, since it may have changed something before it failed.
void TfrmCodificationSetup::Run(const std::function<void()>& act) {
    ShowErrorsOf(act);
    osys::displayAll();
    for (osys::ObjectListModel* model : models_)
        if (model)
            model->refreshAll();
    UpdateActions();
}

// Opens the registered editor of the given kind and returns its result. It returns null when no
// editor is registered, and also when a mode other than adding comes without an object, so
// commands can pass an empty focus straight in. The parent matters to editors of owned objects,
// such as template items.
osys::Object* TfrmCodificationSetup::Wizard(int kind, int mode, osys::Object* object, osys::Object* parent) {
    TEditorOpener opener = RegisteredEditor(TEditorKind(kind));
    if (!opener || (mode != dmAdd && !object))
        return nullptr;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings.Mode = quint8(mode);
    params.Parent = parent;
    return opener(object, params);
}

void TfrmCodificationSetup::NewAttribute() {
    osys::Object* previous = Focused(gAttributes);
    osys::Object* made = Wizard(int(TEditorKind::CodificationAttributeWizard), dmAdd, nullptr);
    // When the wizard makes nothing, the attribute focused before it is focused again.
    Focus(gAttributes, made ? made : previous);
}

void TfrmCodificationSetup::DeleteAttribute() {
    auto* attribute = osys::codeCast<TCodificationAttribute>(Focused(gAttributes));
    if (!attribute)
        return;
    // Deleting an attribute can affect its tables and, through them, template items, so the
    // templates of each of its tables are gathered while the links still exist.
    TTemplates templates;
    for (TCodificationTable* table : attribute->GetTables())
        AddTemplatesOf(table, templates);
    DeleteRenumbering(attribute, templates);
}

void TfrmCodificationSetup::NewAttributeItem() {
    auto* attribute = osys::codeCast<TCodificationAttribute>(Focused(gAttributes));
    if (!attribute)
        return;
    TCodificationAttributeItemEditor editor(ObjectSpace->GetSystem(), 0, nullptr, attribute, 0);
    Focus(gValues, editor.Execute());
}

void TfrmCodificationSetup::UpdateAttributeItem() {
    auto* item = osys::codeCast<TCodificationAttributeItem>(Focused(gValues));
    if (!item)
        return;
    TCodificationAttributeItemEditor editor(ObjectSpace->GetSystem(), 0, item, item->GetAttribute(), 1);
    editor.Execute();
    // The values are ordered by their text, so an edited value may have moved to another row;
    // focusing the object rather than the row follows it there.
    Focus(gValues, item);
}

void TfrmCodificationSetup::DeleteTable() {
    auto* table = osys::codeCast<TCodificationTable>(Focused(gTables));
    if (!table)
        return;
    TTemplates templates;
    AddTemplatesOf(table, templates);
    DeleteRenumbering(table, templates);
}

void TfrmCodificationSetup::NewTemplateItem() {
    auto* owner = osys::codeCast<TCodificationTemplate>(Focused(gTemplates));
    if (!owner)
        return;
    // The template is passed as the parent, and a cancelled wizard ends the command before
    // anything is numbered.
    auto* item = osys::codeCast<TCodificationTemplateItem>(
        Wizard(int(TEditorKind::CodificationTemplateItemWizard), dmAdd, nullptr, owner));
    if (!item)
        return;
    // The count already includes the new item, so it takes the last place: a template that had
    // items 0, 1 and 2 now counts 4, and the new item gets 3.
    item->SetNum(owner->GetItems().Count() - 1);
    Focus(gItems, item);
    ApplyTypoSizeCodes(*ObjectSpace->GetSystem(), 2, item);
}

void TfrmCodificationSetup::DeleteTemplateItem() {
    auto* item = osys::codeCast<TCodificationTemplateItem>(Focused(gItems));
    // The set is built from the item's template before the call, while the item can still name it.
    if (item && item->GetTemplate())
        DeleteRenumbering(item, {item->GetTemplate()});
}

// Restores the numbering 0 to n-1 without changing the order. Items numbered 0, 2 and 3 after a
// deletion become 0, 1 and 2. Move depends on this, because it looks for a neighbour exactly one
// number away.
void TfrmCodificationSetup::Renumber(TCodificationTemplate* codificationTemplate) {
    std::vector<TCodificationTemplateItem*> items;
    for (TCodificationTemplateItem* item : codificationTemplate->GetItems())
        items.push_back(item);
    // Stable, so items with equal numbers keep the order in which the template holds them.
    std::stable_sort(
        items.begin(), items.end(),
        [](TCodificationTemplateItem* a, TCodificationTemplateItem* b) { return a->GetNum() < b->GetNum(); });
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->SetNum(int(i));
}

// Swaps the item with its neighbour by exchanging numbers: moving item 2 by -1 gives the item
// numbered 1 the number 2, and the item gets 1. At either end, or next to a gap in the numbers, no
// neighbour is found and nothing changes.
void TfrmCodificationSetup::Move(int by) {
    auto* item = osys::codeCast<TCodificationTemplateItem>(Focused(gItems));
    TCodificationTemplate* owner = item ? item->GetTemplate() : nullptr;
    if (!owner)
        return;
    // The neighbour is found by its number in code: no number is written into an expression.
    const int num = item->GetNum();
    TCodificationTemplateItem* neighbour = nullptr;
    for (TCodificationTemplateItem* other : owner->GetItems())
        if (other != item && other->GetNum() == num + by) {
            neighbour = other;
            break;
        }
    if (!neighbour)
        return;
    // Both assignments use num as read before the search, so the first one cannot disturb the
    // second.
    neighbour->SetNum(num);
    item->SetNum(num + by);
    Focus(gItems, item);
}

void TfrmCodificationSetup::TableTemplateItem() {
    auto* item = osys::codeCast<TCodificationTemplateItem>(Focused(gItems));
    if (!item)
        return;
    // Items of topic 2 without a table take their codes from typo-sizes, so that window is opened.
    // Otherwise the item's table is shown in all-codes mode, since neither a focused value nor a
    // sub-object is passed.
    if (item->GetTopic() == 2 && !item->GetCodificationTable())
        ShowTypoSizeCodes(nullptr, editable_);
    else
        ShowCodificationTable(ObjectSpace, editable_, item->GetCodificationTable(), nullptr, nullptr);
}

void TfrmCodificationSetup::PageChanged() {
    // Indexed by tab position: the hidden options page and the typo-size page have no grid of this
    // window, and gNone there disables the grid commands. The list must be kept in step with the
    // tabs added in Build.
    const TGrid byPage[] = {gAttributes, gTables, gTemplates, gNone, gNone};
    const int page = pcPages->currentIndex();
    // The range test covers a current index of -1, which a tab widget without a current page
    // reports.
    active_ = page >= 0 && page < 5 ? byPage[page] : gNone;
    // Coming to a page makes its master grid active, so the attributes page starts at the
    // attributes even if the values were active when it was left.
    if (active_ != gNone)
        grids_[active_]->setFocus();
    UpdateActions();
}

// Records which grid the user entered, by focus or by mouse, and switches the commands to it. The
// event is not consumed: it goes on to the base class, so selection and focus work as usual.
bool TfrmCodificationSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
        for (int g = 0; g < gNone; ++g)
            if (watched == grids_[g] || watched == grids_[g]->viewport()) {
                active_ = TGrid(g);
                UpdateActions();
            }
    return TObjectSpaceForm::eventFilter(watched, event);
}

void TfrmCodificationSetup::UpdateActions() {
    const bool e = editable_;
    const auto on = [this](TGrid grid) { return active_ == grid; };
    // The attribute is also read while the values grid is active, because a new value needs it as
    // owner; the template is read for the items grid for the same reason. Objects of grids not in
    // use stay null, which disables their commands.
    osys::Object* attribute = on(gAttributes) || on(gValues) ? Focused(gAttributes) : nullptr;
    osys::Object* value = on(gValues) ? Focused(gValues) : nullptr;
    osys::Object* table = on(gTables) ? Focused(gTables) : nullptr;
    osys::Object* templ = on(gTemplates) || on(gItems) ? Focused(gTemplates) : nullptr;
    auto* item = on(gItems) ? osys::codeCast<TCodificationTemplateItem>(Focused(gItems)) : nullptr;
    // Gives the upper end for moving down: with three items, number 2 fails the test 2 < 2 and
    // cannot go lower, while number 0 cannot go higher.
    const int count = item && item->GetTemplate() ? item->GetTemplate()->GetItems().Count() : 0;
    // The bar carries the commands of the page in front (the typo-size page has a bar of its own).
    const int page = pcPages->currentIndex();
    // One row per toolbar command. changes marks those that alter the catalogue, enabled combines
    // edit right, active grid and focused object, and page is the tab the command belongs to. A
    // command added in Build needs a row here, or its state is not managed.
    const struct {
        QAction* action;
        bool changes;
        bool enabled;
        int page;
    } rows[] = {
        {ActionNewAttribute, true, e && on(gAttributes), 0},
        {ActionUpdateAttribute, true, e && on(gAttributes) && attribute, 0},
        {ActionDeleteAttribute, true, e && on(gAttributes) && attribute, 0},
        {ActionInformAttribute, false, on(gAttributes) && attribute, 0},
        {ActionNewAttributeItem, true, e && on(gValues) && attribute, 0},
        {ActionUpdateAttributeItem, true, e && value, 0},
        {ActionDeleteAttributeItem, true, e && value, 0},
        {ActionNewTable, true, e && on(gTables), 1},
        {ActionUpdateTable, true, e && table, 1},
        {ActionDeleteTable, true, e && table, 1},
        {ActionInformTable, false, bool(table), 1},
        {ActionAllCodes, false, bool(table), 1},
        {ActionNewTemplate, true, e && on(gTemplates), 2},
        {ActionUpdateTemplate, true, e && on(gTemplates) && templ, 2},
        {ActionDeleteTemplate, true, e && on(gTemplates) && templ, 2},
        {ActionInformTemplate, false, on(gTemplates) && templ, 2},
        {ActionNewTemplateItem, true, e && on(gItems) && templ, 2},
        {ActionUpdateTemplateItem, true, e && item, 2},
        {ActionDeleteTemplateItem, true, e && item, 2},
        {ActionInformTemplateItem, false, bool(item), 2},
        {ActionMoveUp, true, e && item && item->GetNum() > 0, 2},
        {ActionMoveDown, true, e && item && item->GetNum() < count - 1, 2},
        {ActionTableTemplateItem, false, bool(item), 2},
    };
    for (const auto& row : rows) {
        // In a read-only visit the changing commands vanish instead of turning grey. Commands of
        // the other grid on the same page stay visible but disabled, so the bar does not jump as
        // the focus moves.
        row.action->setVisible(row.page == page && (!row.changes || e));
        row.action->setEnabled(row.enabled);
    }
    valuesSeparator_->setVisible(page == 0);
    itemsSeparator_->setVisible(page == 2);
    btnOK->setVisible(e);
    // Without edit rights there is nothing to confirm: OK is hidden and the remaining button reads
    // as closing rather than cancelling.
    btnCancel->setText(e ? LocalizeString(QStringLiteral("О&тмена"))
                         : LocalizeString(QStringLiteral("&Закрыть")));
    Frame->SetEditable(e);
}

void TfrmCodificationSetup::Refresh() {
    osys::displayAll();
    // Gives the master grids a current row if they have none, so the dependent values and items
    // have something to show. A row still current from an earlier visit is kept, as the window is
    // reused.
    if (models_[gAttributes] && models_[gAttributes]->rowCount() > 0 &&
        !grids_[gAttributes]->currentIndex().isValid())
        grids_[gAttributes]->setCurrentIndex(models_[gAttributes]->index(0, 0));
    if (models_[gTemplates] && models_[gTemplates]->rowCount() > 0 &&
        !grids_[gTemplates]->currentIndex().isValid())
        grids_[gTemplates]->setCurrentIndex(models_[gTemplates]->index(0, 0));
}

// Runs one visit to the window and returns the dialog result. The window survives between visits,
// so the edit right and saved_ are set afresh; a saved_ left over from an earlier OK would keep
// the changes of a cancelled visit.
int TfrmCodificationSetup::Execute(bool editable) {
    TWaitCursor wait;
    editable_ = editable;
    saved_ = false;
    // The documents the lists show, read at once: every document proxy's document and every
    // sortament's document.
    if (ObjectSpace && ObjectSpace->Evaluator()) {
        osys::ObjectSpace& system = *ObjectSpace->GetSystem();
        FetchLinkOfAll<TSortament>(system, TSortament::M_gost_SORT);
        FetchLinkOfAll<TGOST_Proxy>(system, TGOST_Proxy::M_gost);
        (void)extentOf<TCodificationAttribute>(system);
    }
    // Done after the links were fetched in bulk, so that the lists fill from objects already read.
    // Null entries occur when the window was built without an evaluator.
    for (osys::ListHandle* list : lists_)
        if (list)
            list->setEnabled(true);
    Refresh();
    // Called directly because reopening on the same tab signals no page change, yet the active
    // grid and the commands still have to match the new edit right.
    PageChanged();
    Frame->Rebuild();
    int result = QDialog::Rejected;
    // saved_ is handed over as a function so that it is read when asked for; its value at the time
    // of this call is still false.
    ExecInUndoBlock(*this, GetUndoManager(), [this] { return saved_; });
    result = this->result();
    // Ending the block may have taken changes back, so the frame is built again from the codes as
    // they now stand.
    if (Frame)
        Frame->Rebuild();
    return result;
}

// Accepting and rejecting both come through here. Returning without calling the base class keeps
// the window open, which is what happens when the user declines to discard the changes. After OK
// the question is skipped.
void TfrmCodificationSetup::done(int result) {
    if (!saved_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

void TfrmCodificationSetup::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    // Code 1 turns an open window read-only: it stays up, but UpdateActions hides the changing
    // commands and OK. Other codes are ignored.
    editable_ = false;
    UpdateActions();
}

void TfrmCodificationSetup::BeforeNotify(int) {
    // The frame lets go of its sortament before the notification is carried out; AfterNotify does
    // not set it again.
    Frame->SetSortament(nullptr);
}

void TfrmCodificationSetup::AfterNotify(int) {}

int ShowCodificationSetup(TObjectSpace* space, bool editable) {
    TfrmCodificationSetup* window = Holder().Get([space] { return new TfrmCodificationSetup(space); });
    // The evaluator is compared along with the space because a catalogue opened again can keep the
    // same space object but has a new evaluator, and the window's handles are bound to the old
    // one.
    if (window->ObjectSpace != space || window->Evaluator() != (space ? space->Evaluator() : nullptr)) {
        // Another catalogue, or the catalogue opened again: the window's lists belong to the old one.
        delete window;
        window = Holder().Get([space] { return new TfrmCodificationSetup(space); });
    }
    return window->Execute(editable);
}

TfrmCodificationSetup* ExistingCodificationSetup() {
    // No maker function is passed, unlike in ShowCodificationSetup, so asking for the window does
    // not create one.
    return Holder().Existing();
}
