/*
 * Builds the codifier window with its group tree, template item grid and optional grid of coded
 * objects, together with the information window on one coded object, the template picker and small
 * helpers for pictures and state texts. A selection in the tree goes into one reference handle,
 * from which the item and object lists derive their contents, so GroupSelected is the step that
 * brings the right side into line. Commands are actions whose visibility and enabled state are
 * recomputed in one place after a command, selection or focus change. Each window builds its
 * handles on a system handle and detaches its views before the models and handles are deleted.
 * ExecuteCodifierDialog is the entry that takes the locks, configures the shared window and runs
 * it.
 */
#include "Client/tools/codifier/Codification.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/CodificationDelete.h"
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationObjectForm.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/codifier/CodificationTSV.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/LoadObjects.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

// Indexed by the codification state number, so the order of the entries is part of the contract
// with the state checks. An invalid colour means the application's normal text colour, and picture
// -1 means no picture at all.
const TCodificationIncompleteRec CodificationStateTable[5] = {
    {QColor(), -1, ""},
    {QColor(Qt::red), 2, "Шаблон не предназначен для кодификации данного объекта"},
    {QColor(), 1, "Шаблон не соответствует данному объекту"},
    {QColor(Qt::red), 2, "Отсутствует код обязательного элемента кодификации"},
    {QColor(Qt::red), 2, "Отсутствует шаблон"},
};

// A state outside 0..4 falls back to entry 0, the one without text or picture: 7 and -1 both give
// it, while 3 gives the missing code message. The reference points into the static table, so
// callers may keep it.
const TCodificationIncompleteRec& CodificationStateRec(int state) {
    return CodificationStateTable[state >= 0 && state < 5 ? state : 0];
}

// Either label may be null, and then only the other one is updated. The raw picture number is kept
// in the "imageIndex" property as well, so it can be read back even when no pixmap is shown.
void ShowCodificationState(QLabel* image, QLabel* text, int state) {
    const TCodificationIncompleteRec& rec = CodificationStateRec(state);
    if (image) {
        // Picture 1 tells, picture 2 warns.
        const QStyle::StandardPixmap kinds[] = {QStyle::SP_MessageBoxInformation,
                                                QStyle::SP_MessageBoxWarning};
        // The table's numbers start at 1 and the array at 0, hence the minus one: picture 2 takes
        // kinds[1], the warning icon. The range test keeps -1 from indexing the array, and the
        // label is cleared so that the last state's icon does not stay.
        image->setProperty("imageIndex", rec.image);
        if (rec.image == 1 || rec.image == 2)
            image->setPixmap(image->style()->standardIcon(kinds[rec.image - 1]).pixmap(16, 16));
        else
            image->clear();
    }
    if (text) {
        text->setText(*rec.message ? LocalizeCodificationText(QString::fromUtf8(rec.message)) : QString());
        // The colour is written for a state without one too: the label keeps its palette between
        // calls, so red from an earlier error would otherwise remain on a later harmless text.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, rec.colour.isValid()
                                                   ? rec.colour
                                                   : QApplication::palette().color(QPalette::WindowText));
        text->setPalette(palette);
    }
}

// Describes the tree with a single node kind that names itself as its children's kind, so one
// description serves every depth. The filter applies at each level, which means that a group left
// out takes its whole branch with it. Nothing happens without a tree or a root handle.
void SetCodificationGroupTree(TcxBoldTreeView* tree, osys::ExpressionHandle* roots, bool byCode,
                              bool incompletesOnly, bool emptyRoots) {
    if (!tree || !roots)
        return;
    // orderby is stable: the second key orders, the first breaks its ties.
    const QString order = byCode ? QStringLiteral("->orderby(name)->orderby(code)")
                                 : QStringLiteral("->orderby(code)->orderby(name)");
    const QString filter = incompletesOnly ? QStringLiteral("->select(inComplete)") : QString();
    osys::NodeDescription group;
    group.name = QStringLiteral("Group");
    group.contextClass = QStringLiteral("CodificationGroup");
    // The node text starts with the key that orders the tree: with byCode a group reads "01 -
    // Steel", without it "Steel - 01".
    group.textExpression =
        byCode ? QStringLiteral("code + ' - ' + name") : QStringLiteral("name + ' - ' + code");
    group.parts = {{QStringLiteral("members") + filter + order, QStringLiteral("Group"), {}, {}}};
    osys::ObjectTreeModel* model = tree->GetBoldProperties();
    // The handle is taken off while the descriptions change and put back last, so the tree is
    // never built from a new node description combined with the old root parts. The caller loses
    // the current node by this and has to locate it again.
    tree->SetBoldHandle(nullptr);
    model->setNodeDescriptions({group});
    // Roots with an empty code are left out unless emptyRoots is set. The test is made on the
    // roots only, so a member with an empty code still appears under its parent.
    model->setRootParts(
        {{QStringLiteral("self") + (emptyRoots ? QString() : QStringLiteral("->select(code<>'')")) + filter +
              order,
          QStringLiteral("Group"),
          {},
          {}}});
    tree->SetBoldHandle(roots);
}

// The base call fills the option from the model first, otherwise it would overwrite the colours
// set here. The colour goes into the highlighted role as well, so a row keeps it while selected. A
// missing callback or an invalid colour leaves the row as it is.
void TRowColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QColor colour = colour_ ? colour_(index) : QColor();
    if (colour.isValid()) {
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
    }
}

namespace {
// A grid whose columns take their texts' width: whatever model it is given.
class TCodificationGrid : public QTreeView {
public:
    using QTreeView::QTreeView;
    // The fitting is applied after the base call because the header has its sections only once a
    // model is set. As an override it also covers the models that the windows assign long after
    // the grid was made.
    void setModel(QAbstractItemModel* model) override {
        QTreeView::setModel(model);
        KeepColumnsFitToTexts(this);
    }
};
} // namespace

QTreeView* MakeCodificationGrid(QWidget* parent, const char* name) {
    auto* view = new TCodificationGrid(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRootIsDecorated(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

// Makes the tree without contents; SetCodificationGroupTree supplies them later. Pictures are set
// only when the codification data module exists.
TcxBoldTreeView* MakeCodificationGroupTree(QWidget* parent, const char* name) {
    auto* tree = new TcxBoldTreeView(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    if (TCodificationDM* dm = dmCodification())
        tree->SetImages(dm->ImageListTreeView);
    // The callback runs while the tree is being drawn, and an exception must not travel through
    // Qt's event handling. It is caught here and reported later, and the node keeps the picture
    // numbers it came with.
    tree->SetOnGetImageIndex([](TcxBoldTreeView* view, const TBoldTreeNode& node, int& image, int& selected) {
        try {
            TTreeNodeImage picture(node);
            SetCodificationNodeImage(picture, view->model()->hasChildren(node.Index()));
            image = picture.ImageIndex;
            selected = picture.SelectedIndex;
        } catch (...) {
            TellLater(std::current_exception());
        }
    });
    return tree;
}

// Both labels are handed back through the reference parameters and belong to the status bar, so
// callers use them but do not delete them. The text label takes the spare width.
void AddCodificationStateBar(QWidget* window, QVBoxLayout* layout, QLabel*& image, QLabel*& text,
                             const char* imageName, const char* textName) {
    auto* status = new QStatusBar(window);
    image = new QLabel(status);
    image->setObjectName(QString::fromLatin1(imageName));
    text = new QLabel(status);
    text->setObjectName(QString::fromLatin1(textName));
    status->addWidget(image);
    status->addWidget(text, 1);
    status->setSizeGripEnabled(false);
    layout->addWidget(status);
}

// Takes over column 0, which the models here leave without an expression so that it can hold just
// the picture. The delegate keeps the bare model pointer: the view must be detached from the model
// before the model is deleted.
void SetCodificationObjectPictures(QTreeView* view, osys::ObjectListModel* model) {
    view->setItemDelegateForColumn(
        0, new TGridPictureDelegate(
               [model](const QModelIndex& index) {
                   // A codification object shows its catalogue object's.
                   osys::Object* object = model->objectAt(index.row());
                   // A row can still stand for an object that was deleted before the list was
                   // refreshed. Such a row, like an object without a picture (-1), gets an empty
                   // icon.
                   TdmCommonUtils* dm = dmCommonUtils();
                   const int picture = object && !object->isDeleted() ? GetObjectImageIndex(object) : -1;
                   return dm && dm->ImageListTreeView && picture >= 0 ? dm->ImageListTreeView->Icon(picture)
                                                                      : QIcon();
               },
               QSize(16, 16), view));
    view->setColumnWidth(0, 24);
}

// Stored numbers start at 0 and shown ones at 1, so 0 gives "1" and 4 gives "5". The number 1000
// is reserved and gives an empty text, as does a null item.
QString TemplateItemNumberText(TCodificationTemplateItem* item) {
    if (!item || item->GetNum() == 1000)
        return {};
    return QString::number(item->GetNum() + 1);
}

// The excluded number here is 999, not the 1000 that TemplateItemNumberText leaves blank; the two
// tests are independent and must not be merged.
bool TemplateItemHasPicture(TCodificationTemplateItem* item) {
    return item && item->GetNum() != 999;
}

namespace {

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

// The one codifier window of the application is reached through this function-local static, which
// is constructed at the first call and shared by ExistingCodifierWindow and CodifierWindow.
TSingleInstance<TfrmCodification>& Holder() {
    static TSingleInstance<TfrmCodification> holder;
    return holder;
}

// Common end of the "current" and "focused" getters: a failed read and a deleted object both come
// back as null, so their callers test for null only. The failure itself is reported later, which
// lets the getters be used while actions are updated or cells painted.
template <class T> T* Guarded(const std::function<T*()>& get) {
    try {
        T* object = get();
        return object && !object->isDeleted() ? object : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// A topic picture column: the first column of an item grid.
void SetTopicPictures(QTreeView* view, osys::ObjectListModel* model) {
    // The icon is looked up by the item's topic at each painting, so a changed topic needs only a
    // repaint. A row without an item, an item without a picture and a missing data module all draw
    // nothing.
    view->setItemDelegateForColumn(0, new TGridPictureDelegate(
                                          [model](const QModelIndex& index) {
                                              auto* item = osys::codeCast<TCodificationTemplateItem>(
                                                  model->objectAt(index.row()));
                                              TCodificationDM* dm = dmCodification();
                                              if (!dm || !TemplateItemHasPicture(item))
                                                  return QIcon();
                                              return dm->ImageListTopic->Icon(item->GetTopic());
                                          },
                                          QSize(16, 16), view));
}

// The current group's objects whose native object is visible, by its display value.
QString ObjectsExpression(bool incompletesOnly) {
    // With incompletesOnly the result is
    // codificationObjects->select(nativeObject.visible)->select(inComplete)->orderby(nativeObject.displayValue).
    // The sorting stays last so that it works on the filtered rows only.
    return QStringLiteral("codificationObjects->select(nativeObject.visible)") +
           (incompletesOnly ? QStringLiteral("->select(inComplete)") : QString()) +
           QStringLiteral("->orderby(nativeObject.displayValue)");
}

// Opens the editor registered for the kind and returns what that editor returns. Null comes back
// when no editor is registered, or when a mode other than dmAdd has no object to work on; callers
// may therefore pass a focused object without testing it.
osys::Object* OpenWizard(TEditorKind kind, int mode, osys::Object* object, osys::Object* parent) {
    TEditorOpener opener = RegisteredEditor(kind);
    if (!opener || (mode != dmAdd && !object))
        return nullptr;
    TNewObjectParams params;
    // The defaults are filled in first, because the mode and the parent set below would be lost if
    // the initialisation came after them.
    InitNewObjectParams(params);
    params.Settings.Mode = quint8(mode);
    params.Parent = parent;
    return opener(object, params);
}

} // namespace

// ---- The codifier window ---------------------------------------------------------------------------

TfrmCodification::TfrmCodification(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    // Build runs after SetObjectSpace since it takes the evaluator from the object space. Without
    // an evaluator the window still has its controls, but no handles or models.
    setObjectName(QStringLiteral("frmCodification"));
    setWindowTitle(Text("Кодификатор"));
    SetHelpContext(333);
    SetObjectSpace(space);
    Build();
    resize(760, 540);
}

TfrmCodification::~TfrmCodification() {
    // The order matters: the views let go of their models, the models are deleted, the tree drops
    // its root handle, and then the list handles go. The system handle they are built on is
    // released last. All these deletes also work when Build stopped early and the pointers are
    // null.
    tvItems->setModel(nullptr);
    tvObjects->setModel(nullptr);
    delete itemsModel_;
    delete objectsModel_;
    TreeView->SetBoldHandle(nullptr);
    delete blhTemplateItems;
    delete blhNativeObjects;
    system_.reset();
}

// Creates the controls first and the data part afterwards, returning between the two when there is
// no evaluator. The rest of the class therefore tests the handles and models for null before using
// them.
void TfrmCodification::Build() {
    auto* layout = new QVBoxLayout(this);
    // The menus and actions come first: the tree takes TreeMenu just below, and the status update
    // at the end of RebuildTree reads every action.
    BuildMenus(layout);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QSplitter(Qt::Vertical, split);
    TreeView = MakeCodificationGroupTree(left, "TreeView");
    TreeView->SetPopupMenu(TreeMenu);
    // The filter on the tree and on the object grid reports focus changes, which decide whether
    // the group's or the object's information command is enabled.
    TreeView->installEventFilter(this);
    pnlObjects = new QWidget(left);
    pnlObjects->setObjectName(QStringLiteral("pnlObjects"));
    auto* objectsLayout = new QVBoxLayout(pnlObjects);
    objectsLayout->setContentsMargins(0, 0, 0, 0);
    tvObjects = MakeCodificationGrid(pnlObjects, "tvObjects");
    tvObjects->setContextMenuPolicy(Qt::CustomContextMenu);
    tvObjects->installEventFilter(this);
    objectsLayout->addWidget(tvObjects);
    // Starts hidden, to match the disabled object list handle below; ApplyShowObjects switches the
    // two together.
    pnlObjects->hide();

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* labels = new QFormLayout;
    lbTemplate = DataLabel(new QLabel(right));
    lbTemplate->setObjectName(QStringLiteral("lbTemplate"));
    lbGroupCode = new QLabel(right);
    lbGroupCode->setObjectName(QStringLiteral("lbGroupCode"));
    labels->addRow(Text("Шаблон"), lbTemplate);
    labels->addRow(Text("Код группы"), lbGroupCode);
    rightLayout->addLayout(labels);
    tvItems = MakeCodificationGrid(right, "tvItems");
    tvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(tvItems, 1);
    // The ellipsis of "Элемент шаблона", on the focused row: the item's codes.
    ItemCodes = new TGridEllipsisDelegate({}, tvItems);
    ItemCodes->ShowOnCurrentRowOf(tvItems);
    // The ellipsis has no rule of its own: it follows ActionAllCodes, so the cell, the key, the
    // menu and the double click always agree on whether the codes can be shown.
    ItemCodes->Enabled = [this](const QModelIndex&) { return ActionAllCodes->isEnabled(); };
    ItemCodes->Pressed = [this](const QModelIndex&) { ActionAllCodes->trigger(); };
    tvItems->setItemDelegateForColumn(1, ItemCodes);
    split->addWidget(left);
    split->addWidget(right);
    layout->addWidget(split, 1);

    AddCodificationStateBar(this, layout, lbStatusImage, lbStatus, "lbStatusImage", "lbStatus");

    // Delays the reselection after the tree has rebuilt itself. Starting a running timer begins
    // its 100 ms again, so a burst of tree updates ends in a single GroupSelected, and TimerTick
    // stops it after one shot.
    TimerInvalidate = new QTimer(this);
    TimerInvalidate->setInterval(100);
    connect(TimerInvalidate, &QTimer::timeout, this, [this] { TimerTick(); });
    connect(tvObjects, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ObjectsMenu->popup(tvObjects->viewport()->mapToGlobal(at)); });
    connect(tvItems, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ItemsMenu->popup(tvItems->viewport()->mapToGlobal(at)); });
    connect(TreeView, &TcxBoldTreeView::AdaptedAfterMakeUptoDate, this, [this] { TimerInvalidate->start(); });

    if (!ObjectSpace || !ObjectSpace->Evaluator())
        return;
    evaluator_ = ObjectSpace->Evaluator();
    system_ = std::make_unique<osys::SystemHandle>(*evaluator_);
    // The roots are the groups without a parent; everything below them is reached through the
    // members of each node.
    roots_ = new osys::ExpressionHandle(
        system_.get(), QStringLiteral("CodificationGroup.allInstances->select(partOf=nil)"), nullptr, this);
    brhCurrentGroup_ = new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationGroup"), this);
    // Both lists hang on the current group handle, so setting its value in GroupSelected is enough
    // to change their contents. The template comes through templateGroup, which lets a group
    // without a template of its own show the items of the one it inherits.
    blhTemplateItems = new osys::ListHandle(
        brhCurrentGroup_, QStringLiteral("templateGroup.template.itemsOrdered"), nullptr, nullptr);
    blhNativeObjects = new osys::ListHandle(brhCurrentGroup_, ObjectsExpression(false), nullptr, nullptr);
    // The object list is not evaluated while its panel is hidden; ApplyShowObjects enables it.
    blhNativeObjects->setEnabled(false);
    // Runs before the two list models exist. It ends in GroupSelected, and that path copes because
    // RefreshLists and FocusedItem test the models for null.
    RebuildTree();

    itemsModel_ = new osys::ObjectListModel(nullptr);
    // The column without an expression is column 0, kept for the topic picture that
    // SetTopicPictures draws. The caption is thereby column 1, the one that carries the ellipsis
    // delegate.
    itemsModel_->addColumn({}, QString());
    itemsModel_->addColumn(QStringLiteral("derivedCaption"), Text("Элемент шаблона"));
    itemsModel_->addColumn(QStringLiteral("codificationTable.codeSize"), Text("Разм."));
    itemsModel_->setListHandle(blhTemplateItems);
    tvItems->setModel(itemsModel_);
    SetTopicPictures(tvItems, itemsModel_);

    objectsModel_ = new osys::ObjectListModel(nullptr);
    objectsModel_->addColumn({}, QString());
    objectsModel_->addColumn(QStringLiteral("fullCode"), Text("Код"));
    objectsModel_->addColumn(QStringLiteral("nativeObject.displayValue"), Text("Объект"));
    objectsModel_->setListHandle(blhNativeObjects);
    tvObjects->setModel(objectsModel_);
    SetCodificationObjectPictures(tvObjects, objectsModel_);

    // Connected only now because setModel gives a view a new selection model; a connection made
    // earlier would listen to the replaced one.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { GroupSelected(); });
    connect(tvItems->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                // The row goes into the list handle before the actions are updated, so that the
                // handle and the grid name the same item. An invalid index passes -1, which means
                // no current row.
                blhTemplateItems->setCurrentIndex(i.row());
                UpdateCodifierActions();
            });
    connect(tvObjects->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                blhNativeObjects->setCurrentIndex(i.row());
                UpdateCodifierActions();
            });
    connect(tvItems, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionAllCodes->isEnabled())
            ActionAllCodes->trigger();
    });
}

// Creates every action before the menus and the tool bar pick them up. The commands only capture
// the window and look up the tree and the grids when triggered, which is why this may run before
// those controls are made.
void TfrmCodification::BuildMenus(QVBoxLayout* layout) {
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(ToolBar);
    // Makes one action and routes its command through Run, so that errors are shown and the
    // commands updated in the same way for all. With an empty command nothing is connected: such
    // an action either opens a submenu or gets its own connection below.
    const auto make = [this](const char* name, const char* caption, QKeySequence key,
                             std::function<void()> act) {
        QAction* action = MakeToolAction(this, name, caption, key);
        if (act)
            ConnectGuarded(action, &QAction::triggered, this, [this, act] { Run(act); });
        return action;
    };
    const auto none = QKeySequence();
    ActionCollapse = make("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5),
                          [this] { TreeView->FullCollapse(); });
    ActionNew = make("ActionNew", "Новая группа...", QKeySequence(Qt::Key_Insert), [this] { NewGroup(); });
    ActionUpdate =
        make("ActionUpdate", "Изменить группу...", QKeySequence(Qt::Key_F4), [this] { UpdateGroup(); });
    ActionDelete =
        make("ActionDelete", "Удалить группу", QKeySequence(Qt::Key_Delete), [this] { DeleteGroup(); });
    ActionInformGroup = make("ActionInformGroup", "Подробнее...", QKeySequence(Qt::Key_F3),
                             [this] { GroupWizard(dmInform, CurrentGroup(), nullptr); });
    // Shares F3 with ActionInformGroup. Qt triggers neither of two enabled actions with the same
    // key in one window, so UpdateCodifierActions must keep at most one of them enabled.
    ActionInformObject = make("ActionInformObject", "Подробнее...", QKeySequence(Qt::Key_F3), [this] {
        if (TCodificationObject* o = FocusedObject())
            ShowCodificationObjectInfo(o, true, QString());
    });
    ActionSelectTemplate =
        make("ActionSelectTemplate", "Назначить шаблон...", none, [this] { SelectTemplate(); });
    ActionUnSelectTemplate =
        make("ActionUnSelectTemplate", "Отменить назначение шаблона", none, [this] { UnSelectTemplate(); });
    // Cutting only remembers the group; the tree stays unchanged until Paste moves it.
    ActionCut =
        make("ActionCut", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cut_ = CurrentGroup(); });
    ActionPaste = make("ActionPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); });
    ActionSort = make("ActionSort", "Сортировать", none, {});
    ActionSortByName = make("ActionSortByName", "По имени", QKeySequence(Qt::ALT | Qt::Key_N), [this] {
        orderByCode_ = false;
        RebuildTree();
    });
    ActionSortByCode = make("ActionSortByCode", "По коду", QKeySequence(Qt::ALT | Qt::Key_C), [this] {
        orderByCode_ = true;
        RebuildTree();
    });
    // An action group is exclusive by default, so checking one order unchecks the other.
    auto* sortGroup = new QActionGroup(this);
    for (QAction* a : {ActionSortByName, ActionSortByCode}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
    }
    // Setting the check in code emits toggled but not triggered, so no tree rebuild is started
    // here, before the tree exists.
    ActionSortByCode->setChecked(true);
    auto* sortMenu = new QMenu(this);
    sortMenu->addAction(ActionSortByCode);
    sortMenu->addAction(ActionSortByName);
    ActionSort->setMenu(sortMenu);
    // The setup is opened with the window's current editing flag, and the window is made active
    // again when the call returns.
    ActionSetup = make("ActionSetup", "Настройка кодификатора...", none, [this] {
        ShowCodificationSetup(ObjectSpace, editing_);
        activateWindow();
    });
    ActionShowObjects =
        make("ActionShowObjects", "Показать кодифицированные объекты", none, [this] { ApplyShowObjects(); });
    ActionShowObjects->setCheckable(true);
    ActionShowIncompletes = make("ActionShowIncompletes", "Показать объекты с ошибками кодификации", none,
                                 [this] { ApplyShowIncompletes(); });
    ActionShowIncompletes->setCheckable(true);
    ActionEditCode = make("ActionEditCode", "Назначить код...", none, [this] { EditCode(); });
    ActionDisConnect = make("ActionDisConnect", "Удалить связь с кодификатором", none, [this] {
        if (TCodificationObject* o = FocusedObject())
            DisConnect(osys::codeCast<TNameAbleObject>(o->GetNativeObject()));
    });
    ActionEditCodeSingleObject =
        make("ActionEditCodeSingleObject", "Назначить код...", none, [this] { EditCodeSingleObject(); });
    ActionDisConnectSingleObject = make("ActionDisConnectSingleObject", "Удалить связь с кодификатором", none,
                                        [this] { DisConnect(object_); });
    ActionAllCodes = make("ActionAllCodes", "Показать таблицу кодификации...", QKeySequence(Qt::Key_F2),
                          [this] { AllCodes(); });
    ActionViewToolBar = make("ActionViewToolBar", "Панель инструментов", none, {});
    ActionViewToolBar->setCheckable(true);
    ActionViewToolBar->setChecked(true);
    // Works on toggled rather than triggered, so the bar also follows a check that is set in code.
    connect(ActionViewToolBar, &QAction::toggled, ToolBar, &QWidget::setVisible);
    ActionExit = make("ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X), {});
    // Bypasses Run because there is nothing to refresh in a window that is being closed.
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    ActionHelp = make("ActionHelp", "&Справка", none, {});
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(GetHelpContext()); });

    QMenu* file = bar->addMenu(LocalizeString(QStringLiteral("&Файл")));
    file->addAction(ActionExit);
    QMenu* editor = bar->addMenu(LocalizeString(QStringLiteral("&Редактор")));
    editor->addActions({ActionNew, ActionUpdate, ActionDelete, ActionInformGroup, ActionInformObject});
    editor->addSeparator();
    editor->addActions({ActionCut, ActionPaste});
    editor->addSeparator();
    editor->addActions({ActionSelectTemplate, ActionUnSelectTemplate});
    QMenu* view = bar->addMenu(LocalizeString(QStringLiteral("&Вид")));
    view->addActions({ActionSort, ActionCollapse, ActionShowObjects, ActionShowIncompletes});
    view->addSeparator();
    view->addAction(ActionViewToolBar);
    QMenu* service = bar->addMenu(LocalizeString(QStringLiteral("С&ервис")));
    service->addActions(
        {ActionEditCodeSingleObject, ActionDisConnectSingleObject, ActionEditCode, ActionDisConnect});
    service->addSeparator();
    service->addAction(ActionSetup);
    QMenu* help = bar->addMenu(LocalizeString(QStringLiteral("&Справка")));
    help->addAction(ActionHelp);

    TreeMenu = new QMenu(this);
    TreeMenu->addActions({ActionEditCodeSingleObject, ActionDisConnectSingleObject, ActionSort,
                          ActionCollapse, ActionShowObjects, ActionShowIncompletes});
    TreeMenu->addSeparator();
    TreeMenu->addActions({ActionNew, ActionUpdate, ActionDelete, ActionInformGroup, ActionCut, ActionPaste});
    TreeMenu->addSeparator();
    TreeMenu->addActions({ActionSelectTemplate, ActionUnSelectTemplate, ActionSetup});
    ObjectsMenu = new QMenu(this);
    ObjectsMenu->addActions({ActionEditCode, ActionDisConnect, ActionInformObject});
    ItemsMenu = new QMenu(this);
    ItemsMenu->addAction(ActionAllCodes);

    // The bar draws pictures with the captions as tool tips: as captions most of its commands, "Выход"
    // and the setup among them, were pushed into the bar's overflow menu at the window's own size.
    ShowCommandsAsPictures(ToolBar);
    using P = TCommandPicture;
    const std::pair<QAction*, TCommandPicture> pictures[] = {{ActionEditCodeSingleObject, P::Select},
                                                             {ActionDisConnectSingleObject, P::Remove},
                                                             {ActionNew, P::New},
                                                             {ActionUpdate, P::Change},
                                                             {ActionDelete, P::Remove},
                                                             {ActionInformGroup, P::Information},
                                                             {ActionInformObject, P::Information},
                                                             {ActionCut, P::Export},
                                                             {ActionPaste, P::Paste},
                                                             {ActionSelectTemplate, P::Import},
                                                             {ActionUnSelectTemplate, P::ClearClipboard},
                                                             {ActionSort, P::Down},
                                                             {ActionCollapse, P::Collapse},
                                                             {ActionShowObjects, P::Instances},
                                                             {ActionShowIncompletes, P::Filter},
                                                             {ActionEditCode, P::Select},
                                                             {ActionDisConnect, P::Remove},
                                                             {ActionAllCodes, P::Table},
                                                             {ActionSetup, P::Change},
                                                             {ActionExit, P::Up}};
    for (const auto& [action, picture] : pictures)
        action->setIcon(CommandPicture(picture));
    ToolBar->addActions({ActionEditCodeSingleObject, ActionDisConnectSingleObject, ActionNew, ActionUpdate,
                         ActionDelete, ActionInformGroup, ActionCut, ActionPaste, ActionSelectTemplate,
                         ActionUnSelectTemplate, ActionSort, ActionCollapse, ActionShowObjects,
                         ActionShowIncompletes, ActionEditCode, ActionDisConnect, ActionAllCodes, ActionSetup,
                         ActionExit});
}

// Every command made by BuildMenus goes through here: its errors are shown, pending display
// changes are applied, and only then are the actions updated, so that they are judged on the new
// state. The last two steps also run after a command that failed and was reported.
void TfrmCodification::Run(const std::function<void()>& act) {
    ShowErrorsOf(act);
    osys::displayAll();
    UpdateCodifierActions();
}

// Sets the tree up again for the present order and filter. The current group is read first,
// because replacing the tree's handle loses the selection, and it is located again afterwards if
// it still has a node.
void TfrmCodification::RebuildTree() {
    TCodificationGroup* current = CurrentGroup();
    // Reading incomplete groups reads every template, object and group: fetched under the progress.
    if (showIncompletes_ && ObjectSpace && ObjectSpace->GetSystem()) {
        osys::ObjectSpace& space = *ObjectSpace->GetSystem();
        (void)extentOf<TCodificationTemplate>(space);
        (void)extentOf<TCodificationObject>(space);
        // The derived inComplete value is computed for all groups here, with the progress shown,
        // instead of one by one while the tree evaluates its filter.
        osys::ObjectList groups;
        for (osys::Object* g : extentOf<TCodificationGroup>(space))
            groups.add(g);
        LoadObjects(this, groups, QStringLiteral("inComplete"), {}, true, windowTitle());
    }
    SetCodificationGroupTree(TreeView, roots_, orderByCode_, showIncompletes_, false);
    if (current)
        LocateGroup(current);
    // Also needed when there was no current group, where LocateGroup has not made this call: the
    // labels and lists must follow the empty selection.
    GroupSelected();
}

// The single place where the tree's selection reaches the rest of the window: the handle for the
// lists, then the labels, then the refresh and the actions. It may be called at any time after the
// controls exist, with or without a current group.
void TfrmCodification::GroupSelected() {
    TCodificationGroup* group = osys::codeCast<TCodificationGroup>(TreeView->GetCurrentObject());
    if (brhCurrentGroup_)
        brhCurrentGroup_->setValue(group);
    // Cleared before the reads, so that no text of the previous group remains if there is no group
    // or a read fails. A failure is reported later and does not stop the refresh below.
    lbTemplate->setText({});
    lbGroupCode->setText({});
    if (group && !group->isDeleted()) {
        try {
            TCodificationGroup* templateGroup = group->GetTemplateGroup();
            TCodificationTemplate* t = templateGroup ? templateGroup->GetTemplate() : nullptr;
            lbTemplate->setText(t ? t->GetName() : QString());
            lbGroupCode->setText(group->GetFullCode());
        } catch (...) {
            TellLater(std::current_exception());
        }
    }
    RefreshLists();
    UpdateCodifierActions();
}

// Pending updates of the handles are applied first; refreshing the models before that would redraw
// the old rows. Either model may still be null during Build.
void TfrmCodification::RefreshLists() {
    osys::displayAll();
    if (itemsModel_)
        itemsModel_->refreshAll();
    if (objectsModel_)
        objectsModel_->refreshAll();
}

// Takes the visibility of the action as well as its check, so hiding the command in single mode
// hides the panel too. The panel and the list handle are always switched to the same state.
void TfrmCodification::ApplyShowObjects() {
    const bool shown = ActionShowObjects->isVisible() && ActionShowObjects->isChecked();
    pnlObjects->setVisible(shown);
    if (blhNativeObjects)
        blhNativeObjects->setEnabled(shown);
    RefreshLists();
}

// The flag has two users, the filter of the object list and the filter of the tree, and must be
// stored before either is rebuilt. It is called directly where the check is changed in code, as
// setChecked does not trigger the action.
void TfrmCodification::ApplyShowIncompletes() {
    showIncompletes_ = ActionShowIncompletes->isChecked();
    if (blhNativeObjects)
        blhNativeObjects->setExpression(ObjectsExpression(showIncompletes_));
    RebuildTree();
}

TCodificationGroup* TfrmCodification::CurrentGroup() const {
    return Guarded<TCodificationGroup>(
        [this] { return osys::codeCast<TCodificationGroup>(TreeView->GetCurrentObject()); });
}

// The cut group may have been deleted since it was cut; it then reads as null here. Commands must
// use this getter instead of cut_ itself.
TCodificationGroup* TfrmCodification::CutGroup() const {
    return Guarded<TCodificationGroup>([this] { return cut_; });
}

// The template that applies to the current group, whether its own or inherited: the template group
// is the one that supplies it. Null when there is no group or none in its line has a template.
TCodificationTemplate* TfrmCodification::EffectiveTemplate() const {
    return Guarded<TCodificationTemplate>([this]() -> TCodificationTemplate* {
        TCodificationGroup* group = CurrentGroup();
        TCodificationGroup* templateGroup = group ? group->GetTemplateGroup() : nullptr;
        return templateGroup ? templateGroup->GetTemplate() : nullptr;
    });
}

TCodificationTemplateItem* TfrmCodification::FocusedItem() const {
    return Guarded<TCodificationTemplateItem>([this] {
        const QModelIndex index = tvItems->currentIndex();
        return itemsModel_ && index.isValid()
                   ? osys::codeCast<TCodificationTemplateItem>(itemsModel_->objectAt(index.row()))
                   : nullptr;
    });
}

// A hidden panel keeps its current row, so the row counts only while the panel is shown.
// isVisibleTo asks about the panel relative to this window and so also gives the right answer
// before the window itself is on screen.
TCodificationObject* TfrmCodification::FocusedObject() const {
    return Guarded<TCodificationObject>([this]() -> TCodificationObject* {
        const QModelIndex index = tvObjects->currentIndex();
        if (!pnlObjects->isVisibleTo(this) || !objectsModel_ || !index.isValid())
            return nullptr;
        return osys::codeCast<TCodificationObject>(objectsModel_->objectAt(index.row()));
    });
}

// The selection is applied even when the group was not found, for instance because the filter
// leaves it out, and even when it was current already and the tree sent no signal.
bool TfrmCodification::LocateGroup(TCodificationGroup* group) {
    const bool found = LocateCodificationGroup(TreeView, group);
    GroupSelected();
    return found;
}

// To be called before the window is shown, since the same window serves many runs: it replaces the
// object, the name and the mode of the last run and clears its result. The object stays the
// caller's.
void TfrmCodification::Configure(bool editing, TNameAbleObject* object, const QString& newName) {
    editing_ = editing;
    object_ = object;
    newName_ = newName;
    result_ = false;
}

// Resets what belongs to one run, the cut group and the template flag, and fits the window to
// single mode, where the objects panel and the incomplete filter are not offered.
void TfrmCodification::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    templateRemoved_ = false;
    cut_ = nullptr;
    // Must come before ApplyShowObjects, which reads this visibility to decide whether the panel
    // may be shown.
    ActionShowObjects->setVisible(!SingleMode());
    if (SingleMode()) {
        ActionShowObjects->setChecked(false);
        if (ActionShowIncompletes->isChecked()) {
            ActionShowIncompletes->setChecked(false);
            ApplyShowIncompletes();
        }
    }
    ApplyShowObjects();
    UpdateCodifierActions();
}

// Only watches: the event always goes on to the base class. A focus change alone can move F3 from
// the group to the object, so the actions are updated although the selection is the same.
bool TfrmCodification::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == TreeView || watched == tvObjects))
        UpdateCodifierActions();
    return TObjectSpaceForm::eventFilter(watched, event);
}

// Recomputes the status line and all commands from the current selection, mode and focus. Nothing
// else decides on them, so a new condition belongs in the table below. It changes no data and can
// be called repeatedly.
void TfrmCodification::UpdateCodifierActions() {
    const bool e = editing_, single = SingleMode();
    const bool groupCommand = e && !single;
    TCodificationGroup* group = CurrentGroup();
    TCodificationObject* focused = FocusedObject();
    TCodificationTemplate* effective = EffectiveTemplate();
    TCodificationGroup* cut = CutGroup();
    bool ownTemplate = false, canPaste = false;
    // Reading the model can fail here. The two flags then stay false, which disables the commands
    // that depend on them, and the remaining commands are still updated.
    try {
        ownTemplate = group && group->GetTemplate();
        canPaste = group && cut && group->CanPaste(cut);
    } catch (...) {
        TellLater(std::current_exception());
    }

    // With a single object the question is whether the current group's template fits it; otherwise
    // the state is that of the focused coded object. With neither, state 0 empties the status
    // line.
    if (single && effective)
        state_ = CheckTemplateForObject(object_, effective);
    else if (focused) {
        try {
            state_ = GetCodificationState(focused);
        } catch (...) {
            TellLater(std::current_exception());
            state_ = 0;
        }
    } else
        state_ = 0;
    ShowCodificationState(lbStatusImage, lbStatus, state_);

    const bool objectsShown = pnlObjects->isVisibleTo(this);
    // The last of the two to have had the focus (the window's focus widget, active or not).
    const bool treeFocused = focusWidget() != tvObjects;
    const struct {
        QAction* action;
        bool shown;
        bool enabled;
    } rows[] = {
        {ActionNew, groupCommand, true},
        {ActionUpdate, groupCommand, bool(group)},
        {ActionDelete, groupCommand, bool(group)},
        {ActionInformGroup, true, group && treeFocused},
        {ActionInformObject, true, objectsShown && focused && !treeFocused},
        {ActionSelectTemplate, groupCommand, bool(group)},
        {ActionUnSelectTemplate, groupCommand, ownTemplate},
        {ActionCut, groupCommand, bool(group)},
        {ActionPaste, groupCommand, canPaste},
        {ActionSetup, !single, !single},
        {ActionShowObjects, !single, true},
        {ActionShowIncompletes, !single, !single},
        {ActionEditCode, e && !single, bool(focused)},
        {ActionDisConnect, groupCommand, bool(focused)},
        {ActionEditCodeSingleObject, e && single, effective && state_ != 1},
        {ActionDisConnectSingleObject, e && single,
         object_ && !object_->isDeleted() && object_->GetCodificationObject()},
        {ActionAllCodes, true, bool(FocusedItem())},
    };
    for (const auto& row : rows) {
        row.action->setVisible(row.shown);
        // A hidden command is disabled as well, so that its key cannot run it.
        row.action->setEnabled(row.shown && row.enabled);
    }
    // The ellipsis in the item grid asks ActionAllCodes for its state when it is painted, so the
    // grid must be repainted after that state may have changed.
    tvItems->viewport()->update();
}

// Returns true when the codes on the group's level differ in length, after showing the message.
// With codes "01", "02" and "003" the set is {2, 3} and the message appears; with "01" and "02" it
// is {2} and nothing is shown. It only reports: the new or changed group is kept.
bool TfrmCodification::CheckSiblingCodeLengths(TCodificationGroup* group) {
    if (!group || group->isDeleted())
        return false;
    // The lengths are counted in code: no code is written into an expression.
    QSet<int> lengths;
    if (TCodificationGroup* parent = group->GetPartOf()) {
        for (TCodificationGroup* g : parent->GetMembers())
            lengths.insert(g->GetCode().length());
    } else {
        // A root group has no parent to list its siblings, so all groups are walked and those
        // without a parent are compared.
        for (TCodificationGroup* g : extentOf<TCodificationGroup>(group->space()))
            if (!g->GetPartOf())
                lengths.insert(g->GetCode().length());
    }
    if (lengths.size() <= 1)
        return false;
    ShowError(Text("Внимание !") + QLatin1Char('\n') +
              Text("Коды групп одного уровня должны иметь одинаковую размерность!"));
    return true;
}

osys::Object* TfrmCodification::GroupWizard(int mode, osys::Object* group, osys::Object* parent) {
    return OpenWizard(TEditorKind::CodificationGroupWizard, mode, group, parent);
}

// The current group becomes the parent; with none selected the new group has no parent. A null
// result from the wizard leaves the tree and the selection alone.
void TfrmCodification::NewGroup() {
    auto* made = osys::codeCast<TCodificationGroup>(GroupWizard(dmAdd, nullptr, CurrentGroup()));
    if (!made)
        return;
    LocateGroup(made);
    CheckSiblingCodeLengths(made);
}

void TfrmCodification::UpdateGroup() {
    TCodificationGroup* group = CurrentGroup();
    if (!group)
        return;
    GroupWizard(dmEdit, group, group->GetPartOf());
    // The change may have moved the group to another place in the order, so the tree is brought up
    // to date before the group is located in it.
    osys::displayAll();
    LocateGroup(group);
    CheckSiblingCodeLengths(group);
}

// The cut group is forgotten in any case, since it may be the one that was deleted. The selection
// is then applied again for whatever node the tree has made current.
void TfrmCodification::DeleteGroup() {
    if (TCodificationGroup* group = CurrentGroup())
        DeleteCodificationObject(group);
    cut_ = nullptr;
    GroupSelected();
}

// Replaces the current group's template. An existing one must first be removed by
// UnSelectTemplate, which deals with the codes that depend on it, and the new one is set only if
// that went through.
void TfrmCodification::SelectTemplate() {
    TCodificationGroup* group = CurrentGroup();
    if (!group)
        return;
    // Preset to true for a group without its own template, where nothing has to be removed.
    // UnSelectTemplate sets it to false on entry and back to true only when it has finished, so a
    // removal that the user declined leaves the old template in place.
    templateRemoved_ = true;
    TCodificationTemplate* own = group->GetTemplate();
    TCodificationTemplate* chosen = SelectCodificationTemplate(ObjectSpace, own);
    if (!chosen || chosen == own)
        return;
    update();
    if (own)
        UnSelectTemplate();
    if (templateRemoved_)
        group->SetTemplate(chosen);
    GroupSelected();
}

// Takes the group's own template away together with the codes that rest on it, inside one undo
// block. SelectTemplate learns the outcome through templateRemoved_, which stays false on every
// early way out.
void TfrmCodification::UnSelectTemplate() {
    templateRemoved_ = false;
    TCodificationGroup* group = CurrentGroup();
    TCodificationTemplate* removed = group ? group->GetTemplate() : nullptr;
    if (!removed)
        return;
    // Collects the groups whose codes rest on this template: the group and those below it that
    // take their template from it. If A holds the template, B under it inherits and C has its own,
    // the list is A and B; C is not touched.
    QList<osys::Object*> groups{group};
    for (TCodificationGroup* member : group->GetAllMembers())
        if (member->GetTemplateGroup() == group)
            groups << member;
    TUndoManager* undo = GetUndoManager();
    if (undo)
        undo->BeginChanges();
    // The block is cancelled on every way out but the one that commits: the template and the codes
    // stay as they were.
    bool open = undo != nullptr;
    // The flag is cleared before the call, so a block is never cancelled twice, even if
    // CancelChanges itself throws and the handler below calls this again. Without an undo manager
    // it does nothing.
    const auto cancel = [&] {
        if (open) {
            open = false;
            undo->CancelChanges();
        }
    };
    try {
        // A false result means that the dependent objects were not dealt with, so the block is
        // dropped and the template stays.
        if (!ShowDependentObjects(groups, QStringLiteral("dependedObjects"), nullptr,
                                  DeleteCodificationObjectOf, nullptr)) {
            cancel();
            GroupSelected();
            return;
        }
        // Cleared before the lookup below, because only then does the template group show what the
        // group inherits from above.
        group->SetTemplate(nullptr);
        TCodificationGroup* inherited = group->GetTemplateGroup();
        if (inherited && inherited->GetTemplate() == removed) {
            // The parent codes the same way: the objects keep their codes.
            cancel();
            group->SetTemplate(nullptr);
        } else if (open) {
            // The block counts as closed before the commit, so a failing commit is not followed by
            // a cancel of the same block.
            open = false;
            undo->CommitChanges();
        }
    } catch (...) {
        cancel();
        throw;
    }
    templateRemoved_ = true;
    GroupSelected();
}

// Moves the cut group under the current one if the model allows it; CanPaste is asked again here
// because the state may have changed since the action was enabled.
void TfrmCodification::Paste() {
    TCodificationGroup* group = CurrentGroup();
    TCodificationGroup* cut = CutGroup();
    if (!group || !cut || !group->CanPaste(cut))
        return;
    // The template in effect is read before the move and made the group's own, since after it the
    // group would take the template of its new parent. A group that inherited T from its old
    // parent therefore still codes by T in its new place.
    TCodificationGroup* templateGroup = cut->GetTemplateGroup();
    if (TCodificationTemplate* t = templateGroup ? templateGroup->GetTemplate() : nullptr)
        cut->SetTemplate(t);
    cut->SetPartOf(group);
    // One cut serves one paste. The tree then takes in the move before the group is located at its
    // new place.
    cut_ = nullptr;
    osys::displayAll();
    LocateGroup(cut);
}

// Deletes the object's codification record after a confirmation; the object itself stays. An
// object without a record, a deleted one and null are ignored, so the callers need no tests.
void TfrmCodification::DisConnect(TNameAbleObject* object) {
    if (!object || object->isDeleted() || !object->GetCodificationObject())
        return;
    const QString question = Text("Удалить связь объекта \"%s\" с кодификатором?");
    // The display value is put in as plain text in place of "%s", so characters in it are not read
    // as format marks.
    if (!ConfirmDlg(QString(question).replace(QLatin1String("%s"), object->GetDisplayValue())))
        return;
    object->GetCodificationObject()->deleteObject();
    RefreshLists();
    // With the incomplete filter on, losing the last row may mean that the tree drops the group
    // too. The timer then applies the selection again once the tree has settled.
    if (FocusedObject() || !showIncompletes_)
        UpdateCodifierActions();
    else
        TimerInvalidate->start();
}

void TfrmCodification::TimerTick() {
    TimerInvalidate->stop();
    GroupSelected();
}

// Reassigns the code of the object focused in the list, within the current group. The list is
// refreshed in any case, as a cancelled dialog costs only a redraw.
void TfrmCodification::EditCode() {
    TCodificationObject* focused = FocusedObject();
    auto* native = focused ? osys::codeCast<TNameAbleObject>(focused->GetNativeObject()) : nullptr;
    if (native && CurrentGroup())
        ExecuteCodeAssignment(ObjectSpace, native, CurrentGroup(), newName_);
    RefreshLists();
}

void TfrmCodification::EditCodeSingleObject() {
    if (!object_ || !CurrentGroup())
        return;
    // The outcome is stored before the window closes, because ExecuteCodifierDialog returns it
    // after the modal run. A cancelled assignment leaves the window open for choosing another
    // group.
    result_ = ExecuteCodeAssignment(ObjectSpace, object_, CurrentGroup(), newName_);
    if (result_)
        accept();
}

// An item with a codification table opens that table. An item without one is treated as a
// typo-size item and opens the typo-size codes, with null when no suitable object is focused.
void TfrmCodification::AllCodes() {
    TCodificationTemplateItem* item = FocusedItem();
    if (!item)
        return;
    if (TCodificationTable* table = item->GetCodificationTable()) {
        ShowCodificationTable(ObjectSpace, editing_, table, nullptr, nullptr);
        return;
    }
    TCodificationObject* focused = FocusedObject();
    TNameAbleObject* native = focused ? osys::codeCast<TNameAbleObject>(focused->GetNativeObject()) : nullptr;
    // A typo-size item: the typo-size codes of the focused object when it can carry one.
    ShowTypoSizeCodes(native && native->CodificationTopicSet().test(2) ? focused : nullptr, editing_);
}

// Code 1 takes the window to view mode for the rest of the run; Configure sets the mode anew for
// the next one. Other codes are ignored.
void TfrmCodification::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    editing_ = false;
    UpdateCodifierActions();
}

// Lets go of every object the window refers to: the single object, the cut group, the handle's
// value and the tree's current node. The node is cleared before ApplyShowIncompletes, so that the
// tree rebuild there finds no current group to return to.
void TfrmCodification::Notify(int) {
    object_ = nullptr;
    cut_ = nullptr;
    if (brhCurrentGroup_)
        brhCurrentGroup_->setValue(nullptr);
    TreeView->setCurrentIndex({});
    ActionShowIncompletes->setChecked(false);
    ApplyShowIncompletes();
}

// Does not create the window, in contrast to CodifierWindow.
TfrmCodification* ExistingCodifierWindow() {
    return Holder().Existing();
}

namespace {

// Returns the shared window for the given object space. It can be reused only in the space it was
// built for, so pointers to an earlier window must not be kept across this call.
TfrmCodification* CodifierWindow(TObjectSpace* space) {
    TfrmCodification* window = Holder().Get([space] { return new TfrmCodification(space); });
    if (window->ObjectSpace != space) {
        // Another catalogue: the window's handles belong to the old one.
        delete window;
        window = Holder().Get([space] { return new TfrmCodification(space); });
    }
    return window;
}

// The object's edit lock, released when it goes when asked.
class TObjectLockGuard {
public:
    // Does not take the lock, it only gives it back; it must be made after LockObject has
    // succeeded. With a null object or release false the destructor does nothing, and copying is
    // forbidden so that the lock is released once.
    TObjectLockGuard(TObjectSpace* space, osys::Object* object, bool release)
        : space_(space), object_(object), release_(release) {}
    ~TObjectLockGuard() {
        if (object_ && release_)
            space_->UnlockObject(object_);
    }
    TObjectLockGuard(const TObjectLockGuard&) = delete;
    TObjectLockGuard& operator=(const TObjectLockGuard&) = delete;

private:
    TObjectSpace* space_;
    osys::Object* object_;
    bool release_;
};

} // namespace

// Runs the codifier modally, for one object or, with a null object, for the whole codifier. It
// returns false when there is no space, the object is of the wrong type or a lock is refused, and
// otherwise tells whether a code was assigned.
bool ExecuteCodifierDialog(TObjectSpace* space, bool editing, osys::Object* object, const QString& newName,
                           bool unlockAfterwards) {
    if (!space)
        return false;
    auto* native = osys::codeCast<TNameAbleObject>(object);
    if (object && !native)
        return false;
    // Held in a local until the function returns, hence for the whole modal run. It is taken
    // before the object's lock and released after it, as locals are destroyed in reverse order.
    const TResourceLock resource(space, QStringLiteral("service.codificator"), 4);
    if (!resource.Granted())
        return false;
    if (native) {
        const int access = space->LockObject(native, 4, !unlockAfterwards);
        // Only the answers 0 and 15 let the dialog go on; the return here comes before the guard
        // is made, so a lock that was refused is not released.
        if (access != 0 && access != 15)
            return false;
    }
    const TObjectLockGuard lock(space, native, unlockAfterwards);
    TfrmCodification* window = CodifierWindow(space);
    window->Configure(editing, native, newName);
    TCodificationObject* coded = native ? native->GetCodificationObject() : nullptr;
    // An object that already has a group goes straight to the code assignment there. If that is
    // cancelled, the full window opens with this group already selected, so another one can be
    // chosen.
    if (coded && coded->GetCodificationGroup()) {
        TCodificationGroup* group = coded->GetCodificationGroup();
        window->LocateGroup(group);
        if (ExecuteCodeAssignment(space, native, group, newName))
            return true;
    }
    window->ShowModal();
    return window->Result();
}

// ---- Information on a coded object -----------------------------------------------------------------

TfrmCodificationObjectInfo::TfrmCodificationObjectInfo(TCodificationObject* object, bool objectButton,
                                                       const QString& newName, QWidget* parent)
    : TObjectSpaceForm(parent), object_(object) {
    // The controls are made first and filled afterwards; without an object or its native object
    // the constructor stops between the two and the window stays empty. The labels show the values
    // read at this moment and do not follow later changes.
    setObjectName(QStringLiteral("frmCodificationObjectInfo"));
    setWindowTitle(Text("Информация о кодифицированном объекте"));
    SetHelpContext(312);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto label = [this](const char* name) {
        auto* l = DataLabel(new QLabel(this));
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    // The button is passed back through the reference, because the caller needs the member pointer
    // to connect it later.
    const auto withButton = [this, form](const char* caption, QLabel* l, QPushButton*& button,
                                         const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(l, 1);
        button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QString::fromLatin1(name));
        // Focused first when the window opens: Enter must not take it for the window's answer.
        button->setAutoDefault(false);
        row->addWidget(button);
        form->addRow(Text(caption), row);
    };
    lbObject = label("lbObject");
    lbFullCode = label("lbFullCode");
    lbTemplate = label("lbTemplate");
    lbTemplateGroup = label("lbTemplateGroup");
    lbTemplateGroupCode = label("lbTemplateGroupCode");
    lbGroup = label("lbGroup");
    lbGroupCode = label("lbGroupCode");
    lbCode = label("lbCode");
    withButton("Объект", lbObject, btnObject, "btnObject");
    form->addRow(Text("Код по кодификатору"), lbFullCode);
    withButton("Шаблон", lbTemplate, btnTemplate, "btnTemplate");
    form->addRow(Text("Группа, определяющая шаблон"), lbTemplateGroup);
    form->addRow(Text("Код группы"), lbTemplateGroupCode);
    form->addRow(Text("Группа кодификации"), lbGroup);
    form->addRow(Text("Код группы"), lbGroupCode);
    form->addRow(Text("Код"), lbCode);
    auto* box = new QGroupBox(Text(" Структура кода"), this);
    auto* boxLayout = new QVBoxLayout(box);
    tvStructure = MakeCodificationGrid(box, "tvStructure");
    boxLayout->addWidget(tvStructure);
    layout->addWidget(box, 1);
    btnMore = DialogButton(this, "btnMore", "Подробнее...");
    btnClose = DialogButton(this, "btnClose", "Закрыть");
    btnMore->setShortcut(QKeySequence(Qt::Key_F3));
    layout->addLayout(ButtonRow({btnMore, btnClose}));
    btnClose->setDefault(true);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 440);

    TNameAbleObject* native = object ? osys::codeCast<TNameAbleObject>(object->GetNativeObject()) : nullptr;
    btnObject->setVisible(objectButton);
    // Shared by the "..." button and F3. The object is tested at the click, as it may have been
    // deleted while the window was open.
    const auto info = [this] {
        if (object_ && !object_->isDeleted() && object_->GetNativeObject())
            ShowObjectInfo(object_->GetNativeObject());
    };
    ConnectGuarded(btnObject, &QPushButton::clicked, this, info);
    ConnectGuarded(btnMore, &QPushButton::clicked, this, info);
    if (!object || !native)
        return;
    TCodificationGroup* group = object->GetCodificationGroup();
    TCodificationGroup* templateGroup = group ? group->GetTemplateGroup() : nullptr;
    TCodificationTemplate* codificationTemplate = templateGroup ? templateGroup->GetTemplate() : nullptr;
    // A name passed by the caller takes precedence over the object's display value, so a name not
    // yet stored in the object can be shown.
    lbObject->setText(newName.isEmpty() ? native->GetDisplayValue() : newName);
    lbFullCode->setText(object->GetFullCode());
    lbTemplate->setText(codificationTemplate ? codificationTemplate->GetName() : QString());
    lbTemplateGroup->setText(templateGroup ? templateGroup->GetFullName() : QString());
    lbTemplateGroupCode->setText(templateGroup ? templateGroup->GetFullCode() : QString());
    lbGroup->setText(group ? group->GetFullName() : QString());
    lbGroupCode->setText(group ? group->GetFullCode() : QString());
    lbCode->setText(native->GetPersistentCode());
    // The connection below hands the template to the wizard as it was at this moment; without a
    // template the button is disabled.
    btnTemplate->setEnabled(codificationTemplate != nullptr);
    ConnectGuarded(btnTemplate, &QPushButton::clicked, this, [codificationTemplate] {
        OpenWizard(TEditorKind::CodificationTemplateWizard, dmInform, codificationTemplate, nullptr);
    });

    SetObjectSpace(FindObjectSpace(object));
    osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
    if (!ocl)
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ocl);
    root_ = new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationObject"), this);
    root_->setValue(object);
    // One row per code of the object, in the order of the template items, so the rows follow the
    // structure of the full code.
    list_ = new osys::ListHandle(root_, QStringLiteral("codificationObjectCode->orderby(templateItem.num)"),
                                 nullptr, nullptr);
    Structure = new osys::ObjectListModel(nullptr);
    // The column numbers are used in the value callback below: 1 is the element and 5 the
    // attribute value. A column inserted here must be counted there too.
    Structure->addColumn({}, QString());
    Structure->addColumn({}, Text("Элемент"));
    Structure->addColumn(QStringLiteral("codificationCode.code"), Text("Код"));
    Structure->addColumn(QStringLiteral("templateItem.derivedCaption"), Text("Элемент шаблона"));
    Structure->addColumn(QStringLiteral("derivedTable.codeSize"), Text("Разм."));
    Structure->addColumn(QStringLiteral("codificationCode.attributeItem.itemValue"),
                         Text("Значение атрибута"));
    auto* instance = osys::codeCast<TSortamentEx>(native);
    // Supplies the cells that a plain expression cannot. Setting done tells the model that the
    // value is final; for the other cells it is left alone and the column's expression applies.
    Structure->setOnGetElementValue([native, instance](osys::Object* element, int column,
                                                       bool& done) -> QVariant {
        auto* code = osys::codeCast<TCodificationObjectCode>(element);
        TCodificationTemplateItem* item = code ? code->GetTemplateItem() : nullptr;
        // Topic 2 on an object that is a TSortamentEx takes its element from the sortament and its
        // value from the typo-size, instead of a sub-object and the code's attribute.
        const bool typoSize = item && item->GetTopic() == 2 && instance;
        if (column == 1) {
            done = true;
            try {
                if (typoSize) {
                    TSortament* sortament = instance->GetSortament();
                    return sortament ? sortament->GetDisplayValue() : QString();
                }
                // For other topics the template item itself finds the part of the object it codes.
                // No item or no such part gives an empty cell.
                auto* sub = item ? osys::codeCast<TNameAbleObject>(item->extractSubObject(native)) : nullptr;
                return sub ? sub->GetDisplayValue() : QString();
            } catch (...) {
                TellLater(std::current_exception());
                return QString();
            }
        }
        if (column == 5 && typoSize) {
            done = true;
            TTypoSizeValue* value = instance->GetTypoSizeValue();
            return value ? value->GetItemValue() : QString();
        }
        return {};
    });
    Structure->setListHandle(list_);
    tvStructure->setModel(Structure);
    tvStructure->setItemDelegateForColumn(
        0, new TGridPictureDelegate(
               [this](const QModelIndex& index) {
                   auto* code = osys::codeCast<TCodificationObjectCode>(Structure->objectAt(index.row()));
                   TCodificationDM* dm = dmCodification();
                   TCodificationTemplateItem* item = code ? code->GetTemplateItem() : nullptr;
                   return dm && item ? dm->ImageListTopic->Icon(item->GetTopic()) : QIcon();
               },
               QSize(16, 16), tvStructure));
}

// The view is detached first because it still refers to the model, and the model goes before the
// list handle it reads. After an early return in the constructor both pointers are null and the
// deletes do nothing.
TfrmCodificationObjectInfo::~TfrmCodificationObjectInfo() {
    if (tvStructure)
        tvStructure->setModel(nullptr);
    delete Structure;
    delete list_;
}

// Accepts any object and returns quietly if it is not a coded object or has been deleted. The
// window lives on the stack and is gone when the modal run ends.
void ShowCodificationObjectInfo(osys::Object* codificationObject, bool objectButton, const QString& newName) {
    auto* object = osys::codeCast<TCodificationObject>(codificationObject);
    if (!object || object->isDeleted())
        return;
    TfrmCodificationObjectInfo window(object, objectButton, newName);
    window.ShowModal();
}

// ---- The template picker ---------------------------------------------------------------------------

TfrmCodificationSelectTemplate::TfrmCodificationSelectTemplate(TObjectSpace* space,
                                                               TCodificationTemplate* preselected,
                                                               QWidget* parent)
    : TObjectSpaceForm(parent) {
    // The grids are chained: the current row of the templates decides which items are listed.
    // Without an evaluator only the empty controls are made, and no template can be chosen.
    setObjectName(QStringLiteral("frmCodificationSelectTemplate"));
    setWindowTitle(Text("Выбор шаблона"));
    SetHelpContext(319);
    SetObjectSpace(space);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    auto* split = new QSplitter(Qt::Horizontal, this);
    tvTemplates = MakeCodificationGrid(split, "tvTemplates");
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    tvItems = MakeCodificationGrid(right, "tvItems");
    lbTable = DataLabel(new QLabel(right));
    lbTable->setObjectName(QStringLiteral("lbTable"));
    rightLayout->addWidget(tvItems, 1);
    auto* tableRow = new QFormLayout;
    tableRow->addRow(Text("Таблица кодификации"), lbTable);
    rightLayout->addLayout(tableRow);
    split->addWidget(tvTemplates);
    split->addWidget(right);
    layout->addWidget(split, 1);

    ActionSelect = MakeToolAction(this, "ActionSelect", "Выб&рать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionCancel = MakeToolAction(this, "ActionCancel", "О&тмена");
    ActionInformTemplate =
        MakeToolAction(this, "ActionInformTemplate", "Подробнее о шаблоне...", QKeySequence(Qt::Key_F3));
    ActionInformItem = MakeToolAction(this, "ActionInformItem", "Подробнее об элементе шаблона...",
                                      QKeySequence(Qt::Key_F3));
    ActionTable =
        MakeToolAction(this, "ActionTable", "Показать таблицу кодификации...", QKeySequence(Qt::Key_F2));
    toolbar->addActions({ActionInformTemplate, ActionInformItem, ActionTable});
    QPushButton* select = DialogButton(this, "btnSelect", "Выб&рать");
    QPushButton* cancel = DialogButton(this, "btnCancel", "О&тмена");
    layout->addLayout(ButtonRow({select, cancel}));
    // The buttons only trigger the actions, so a button, a key and a double click run the same
    // code.
    ConnectGuarded(select, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(cancel, &QPushButton::clicked, ActionCancel, &QAction::trigger);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] {
        // The window closes only with a template in hand; without one the command has no effect.
        chosen_ = FocusedTemplate();
        if (chosen_)
            accept();
    });
    ConnectGuarded(ActionCancel, &QAction::triggered, this, [this] {
        // Cleared so that Chosen gives null after a cancel, which SelectTemplate takes as "no
        // change".
        chosen_ = nullptr;
        reject();
    });
    ConnectGuarded(ActionInformTemplate, &QAction::triggered, this, [this] {
        ShowErrorsOf([this] {
            OpenWizard(TEditorKind::CodificationTemplateWizard, dmInform, FocusedTemplate(), nullptr);
        });
    });
    ConnectGuarded(ActionInformItem, &QAction::triggered, this, [this] {
        ShowErrorsOf([this] {
            OpenWizard(TEditorKind::CodificationTemplateItemWizard, dmInform, FocusedItem(),
                       FocusedTemplate());
        });
    });
    ConnectGuarded(ActionTable, &QAction::triggered, this, [this] {
        ShowErrorsOf([this] {
            TCodificationTemplateItem* item = FocusedItem();
            if (!item)
                return;
            // Opened for viewing only, hence the false; an item without a table leads to the
            // typo-size codes, as in the codifier window.
            if (TCodificationTable* table = item->GetCodificationTable())
                ShowCodificationTable(ObjectSpace, false, table, nullptr, nullptr);
            else
                ShowTypoSizeCodes(nullptr, false);
        });
    });
    connect(tvTemplates, &QAbstractItemView::doubleClicked, ActionSelect, &QAction::trigger);
    connect(tvItems, &QAbstractItemView::doubleClicked, this, [this] {
        // The click gave the items grid the focus: the item's command is the one enabled.
        itemsFocused_ = true;
        UpdateActions();
        if (ActionInformItem->isEnabled())
            ActionInformItem->trigger();
    });
    resize(620, 400);

    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    templates_ = new osys::ListHandle(
        system_.get(), QStringLiteral("CodificationTemplate.allInstances->orderby(name)"), nullptr, nullptr);
    // Built on the template list handle, so it follows that handle's current row without being
    // given a template.
    items_ = new osys::ListHandle(templates_, QStringLiteral("itemsOrdered"), nullptr, nullptr);
    Templates = new osys::ObjectListModel(nullptr);
    Templates->addColumn(QStringLiteral("name"), Text("Наименование"));
    Templates->setListHandle(templates_);
    tvTemplates->setModel(Templates);
    Items = new osys::ObjectListModel(nullptr);
    Items->addColumn({}, QString());
    Items->addColumn({}, Text("№"));
    Items->addColumn(QStringLiteral("derivedCaption"), Text("Тип"));
    Items->addColumn(QStringLiteral("codificationTable.codeSize"), Text("Разм."));
    // Column 1 has no expression and gets its number here: an item stored as 0 is shown as "1".
    // The other columns leave done unset and are evaluated by the model.
    Items->setOnGetElementValue([](osys::Object* element, int column, bool& done) -> QVariant {
        if (column != 1)
            return {};
        done = true;
        return TemplateItemNumberText(osys::codeCast<TCodificationTemplateItem>(element));
    });
    Items->setListHandle(items_);
    tvItems->setModel(Items);
    SetTopicPictures(tvItems, Items);
    connect(tvTemplates->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // The order counts: the new current row makes the item handle stale, displayAll
                // lets it evaluate again, and only then does the item model redraw and the actions
                // look at the focused item.
                templates_->setCurrentIndex(index.row());
                osys::displayAll();
                Items->refreshAll();
                UpdateActions();
            });
    connect(tvItems->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    tvTemplates->installEventFilter(this);
    tvItems->installEventFilter(this);
    // Fills the template list before the preselected one is looked up in it; the connections above
    // already exist, so making it current also loads its items.
    osys::displayAll();
    const int row = preselected ? Templates->rowOf(preselected) : -1;
    // A template that is null or not in the list gives -1, and the window opens without this
    // preselection.
    if (row >= 0)
        tvTemplates->setCurrentIndex(Templates->index(row, 0));
    UpdateActions();
}

// Views first, then models, then handles, with the item handle before the template handle it is
// built on.
TfrmCodificationSelectTemplate::~TfrmCodificationSelectTemplate() {
    tvItems->setModel(nullptr);
    tvTemplates->setModel(nullptr);
    delete Items;
    delete Templates;
    delete items_;
    delete templates_;
}

TCodificationTemplate* TfrmCodificationSelectTemplate::FocusedTemplate() const {
    return Guarded<TCodificationTemplate>([this] {
        const QModelIndex index = tvTemplates->currentIndex();
        return Templates && index.isValid()
                   ? osys::codeCast<TCodificationTemplate>(Templates->objectAt(index.row()))
                   : nullptr;
    });
}

TCodificationTemplateItem* TfrmCodificationSelectTemplate::FocusedItem() const {
    return Guarded<TCodificationTemplateItem>([this] {
        const QModelIndex index = tvItems->currentIndex();
        return Items && index.isValid()
                   ? osys::codeCast<TCodificationTemplateItem>(Items->objectAt(index.row()))
                   : nullptr;
    });
}

// Remembers which grid had the focus last, so that a click on a button, which takes the focus
// away, does not change what F3 refers to. The event is passed on in any case.
bool TfrmCodificationSelectTemplate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == tvTemplates || watched == tvItems)) {
        itemsFocused_ = watched == tvItems;
        UpdateActions();
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// Called after each change of row or focus. The table name below the items is brought up to date
// here too, and is empty for an item without a table.
void TfrmCodificationSelectTemplate::UpdateActions() {
    TCodificationTemplate* t = FocusedTemplate();
    TCodificationTemplateItem* item = FocusedItem();
    ActionSelect->setEnabled(t != nullptr);
    // Both answer F3: the grid that has (or last had) the focus decides which one does.
    ActionInformTemplate->setEnabled(t != nullptr && !itemsFocused_);
    ActionInformItem->setEnabled(item != nullptr && itemsFocused_);
    ActionTable->setEnabled(item != nullptr);
    TCodificationTable* table = item ? item->GetCodificationTable() : nullptr;
    lbTable->setText(table ? table->GetName() : QString());
}

// Runs the picker modally and returns the chosen template; the picker itself changes nothing, so
// assigning it is up to the caller.
TCodificationTemplate* SelectCodificationTemplate(TObjectSpace* space, TCodificationTemplate* preselected) {
    TfrmCodificationSelectTemplate window(space, preselected);
    window.ShowModal();
    return window.Chosen();
}
