// The favourites window: the user's folders and references to catalogue objects, the operations other
// windows add references through, the picker, drag and drop, and the XML export and import.
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/base/SlotGuard.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/XMLElement.h"
#include "Client/catalogue/favourites/MsgLoadFavorites.h"
#include "Client/catalogue/favourites/SelFolderEditor.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/PlainText.h"
#include "platform/objectsystem/core/Subscription.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// The tree's text expression puts this between single quotes, so an apostrophe in it would break
// the expression.
const char* const kNotAvailable = "[Объект недоступен]";
const char* const kNewFolderName = "Новая папка";
const char* const kStructureError = "Неправильная структура файла!\n%1";

// The windows made for catalogue windows, to find a session's favourites.
QList<QPointer<TfrmFavorites>>& ClientWindows() {
    // An entry turns null by itself when its window is destroyed, so readers of the list test each
    // pointer before use. The destructor also takes its own entry out, which keeps the list from
    // growing with dead entries.
    static QList<QPointer<TfrmFavorites>> windows;
    return windows;
}

// The commands: name, caption, key.
struct TCommand {
    // The name serves as the action's object name and as its key in actions_; the menus, the
    // toolbar and UpdateActions look actions up by it. Renaming one here means renaming it in all
    // those places.
    const char* name;
    const char* caption;
    const char* key;
};
const TCommand kCommands[] = {
    {"ActionSelect", "Выбрать", "Ctrl+Return"},
    {"ActionExit", "Выход", "Esc"},
    {"ActionNewFolder", "Новая группа избранного...", ""}, // Ctrl+Ins while shown
    {"ActionRename", "Изменить наименование...", "F4"},
    {"ActionExclude", "Исключить из избранного", "Del"},
    {"ActionLocate", "Показать объект в справочнике", "Alt+F"},
    {"ActionInform", "Подробнее...", "F3"},
    {"ActionPerlax", "Открыть в системе Перлакс/Сантрел", ""},
    {"ActionCollapse", "Свернуть дерево", "F5"},
    {"ActionCopy", "Копировать", "Ctrl+C"},
    {"ActionClipBoard", "Буфер обмена...", "Shift+F3"},
    {"ActionExport", "Сохранить избранное в файл", ""},
    {"ActionImport", "Загрузить избранное из файла", ""},
    {"ActionDesignationImage", "Изображение", ""},
    {"ActionDesignationText", "Текст", ""},
    {"ActionHelp", "&Справка", ""},
};

// Watches the object system the handles were made over: once it is gone, nothing is taken down on it.
class TSpaceWatch : public osys::Subscriber {
public:
    using osys::Subscriber::Subscriber;
    // The events themselves are of no interest. The subscription is held for space(), which Unbind
    // reads to learn whether the system still exists.
    void receive(const osys::Event&) override {}
};

// These names go into the ClassName elements of an export, and the import compares against the
// same literals with case respected. Changing one makes earlier exported files unreadable for that
// kind. An element of another kind gives an empty name.
QString ClassIdOf(TSelElement* element) {
    if (dynamic_cast<TSelFolder*>(element))
        return QStringLiteral("SelFolder");
    if (dynamic_cast<TSelReference*>(element))
        return QStringLiteral("SelReference");
    return {};
}

// Accepts null and answers false. The node type is tested before the name is read, and letter case
// is ignored, so "object" passes for "Object".
bool NameIs(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE &&
           QString::fromUtf8(reinterpret_cast<const char*>(node->name))
                   .compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Text between the tags, such as indentation, and comments are skipped, so a hand-formatted file
// reads the same as an exported one. A null node gives an empty list.
QList<xmlNodePtr> ElementChildren(xmlNodePtr node) {
    QList<xmlNodePtr> list;
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            list << c;
    return list;
}

// An Object element holds only ClassName, Name and valid Object elements, at most MaxDepth deep.
bool ValidObject(xmlNodePtr node, int depth) {
    // ImportFile starts the depth at 1 for the children of Favorites, and the test comes before
    // the recursion, so the recursion is bounded too. If MaxDepth were 3, an Object at depth 3
    // would be element level 4 of the file and its Name level 5, which matches the reader's cap of
    // MaxDepth + 2.
    if (!NameIs(node, "Object") || depth > TFavoritesImportLimits::MaxDepth)
        return false;
    for (xmlNodePtr c : ElementChildren(node))
        if (!NameIs(c, "ClassName") && !NameIs(c, "Name") && !ValidObject(c, depth + 1))
            return false;
    return true;
}

// What the counting pass learned of one Object element, used again by the creation pass so that the
// file's texts are resolved once.
struct TImportItem {
    // The class name is trimmed and the name is not: blanks around a class name come from
    // formatting, while a folder's name or a location text is kept as written.
    QString className;
    QString name;
    // Stays null for a folder and for a reference whose text resolves to nothing; CreateObjects
    // tells the two apart by className.
    osys::Object* target = nullptr;
};

// Filled by CountObjects and read by CreateObjects. The keys are node pointers, so the entries
// hold only while the document they came from is alive and unchanged; ImportFile keeps it through
// both passes.
struct TImportCount {
    int folders = 0, found = 0, missing = 0;
    QHash<xmlNodePtr, TImportItem> items;
};

// The counting pass: every Object has a ClassName and a Name; references are resolved.
bool CountObjects(xmlNodePtr node, osys::ObjectSpace* system, TImportCount& count) {
    xmlNodePtr className = nullptr, name = nullptr;
    const QList<xmlNodePtr> children = ElementChildren(node);
    if (children.isEmpty())
        return false;
    // The first ClassName and the first Name count; further ones are ignored. Their order inside
    // the Object does not matter.
    for (xmlNodePtr c : children) {
        if (NameIs(c, "ClassName") && !className)
            className = c;
        else if (NameIs(c, "Name") && !name)
            name = c;
    }
    if (!className || !name)
        return false;
    TImportItem item;
    item.className = GetXMLNodeText(className).trimmed();
    item.name = GetXMLNodeText(name);
    if (item.className == QLatin1String("SelReference")) {
        // Only the location parser reads the text; it never raises and refuses oversized texts.
        item.target = ResolveLocationText(system, item.name);
        // The conditional yields the counter itself, and that counter is incremented. A folder
        // holding two references of which one resolves ends with folders = 1, found = 1 and
        // missing = 1.
        ++(item.target ? count.found : count.missing);
    } else if (item.className == QLatin1String("SelFolder")) {
        ++count.folders;
    }
    count.items.insert(node, item);
    // Parts are visited whatever became of the element itself, so the references under an
    // unresolved reference are counted as well. One bad descendant makes the whole pass fail.
    for (xmlNodePtr c : children)
        if (NameIs(c, "Object") && !CountObjects(c, system, count))
            return false;
    return true;
}

// The creation pass. The parts of a reference that does not resolve go to that reference's parent,
// where the reference would have stood, so that nothing of the file is left without a place.
void CreateObjects(xmlNodePtr node, TSelElement* parent, const TImportCount& count) {
    // The entry made by the counting pass; no text is resolved here a second time.
    const TImportItem item = count.items.value(node);
    TSelElement* made = nullptr;
    if (item.className == QLatin1String("SelReference")) {
        if (item.target) {
            TSelReference* reference = parent->AddReference(item.name);
            // The reference is made from text, and what it points to by itself may differ from the
            // object the counting pass found. The counted object wins, so that what is created
            // agrees with the numbers shown to the user.
            if (reference && reference->GetRefObject() != item.target)
                reference->SetRefObject(dynamic_cast<TSelectedAbleObject*>(item.target));
            made = reference;
        } else {
            made = parent;
        }
    } else if (item.className == QLatin1String("SelFolder")) {
        made = parent->AddFolder(item.name);
    }
    // Reached with null for a class name other than the two known ones and when the element could
    // not be added. That element is left out together with its parts.
    if (!made)
        return;
    for (xmlNodePtr c : ElementChildren(node))
        if (NameIs(c, "Object"))
            CreateObjects(c, made, count);
}

void ExportParts(xmlNodePtr node, TSelElement* parent) {
    // Walks the tree depth first. Each part becomes an Object with ClassName and Name first and
    // its own parts after them as nested Objects, which is the shape ValidObject and CountObjects
    // accept. A folder "A" with one reference gives one Object named "A" containing a second
    // Object.
    for (TSelElement* part : parent->GetParts()) {
        xmlNodePtr object = nullptr, className = nullptr, name = nullptr;
        AppendXMLElement(node, QStringLiteral("Object"), nullptr, object);
        AppendXMLElement(object, QStringLiteral("ClassName"), nullptr, className);
        SetXMLNodeText(className, ClassIdOf(part));
        AppendXMLElement(object, QStringLiteral("Name"), nullptr, name);
        SetXMLNodeText(name, part->GetName());
        ExportParts(object, part);
    }
}

// The node pictures of the favourites (normal, selected).
void FavoritesNodeImage(const TBoldTreeNode& node, int& image, int& selected) {
    auto* element = dynamic_cast<TSelElement*>(node.Object());
    // The picture of a node without an element, and of a reference that has no object.
    image = selected = 4;
    if (!element)
        return;
    // Comes before the tests of the kind, so a disabled element shows picture 20 whatever it
    // refers to.
    if (!element->GetEnabled()) {
        image = selected = 20;
        return;
    }
    osys::Object* object = element->asRefObject();
    // Closed folders use pictures 0 and 1, open ones 2 and 3. References to tree nodes of the
    // catalogue share them, so they open and close like folders.
    auto folder = [&] {
        image = node.Expanded() ? 2 : 0;
        selected = node.Expanded() ? 3 : 1;
    };
    // Splits two cases: a folder gets the folder pictures, while a reference without an object
    // keeps picture 4 set above.
    if (!object || dynamic_cast<TSelFolder*>(element)) {
        if (dynamic_cast<TSelFolder*>(element))
            folder();
        return;
    }
    // The first class that matches decides, so the order of this chain matters wherever an object
    // belongs to more than one of the classes. A new, narrower class has to go before the wider
    // one.
    if (object->isA(QStringLiteral("AbsTreeNode")) || object->isA(QStringLiteral("ClassificationNode")))
        folder();
    else if (object->isA(QStringLiteral("Material")))
        image = 11, selected = 12;
    else if (object->isA(QStringLiteral("GOST")) || object->isA(QStringLiteral("GOST_Proxy")))
        image = 5, selected = 6;
    else if (object->isA(QStringLiteral("Sortament")))
        image = 13, selected = 14;
    else if (object->isA(QStringLiteral("Shape")))
        image = 7, selected = 8;
    else if (object->isA(QStringLiteral("Processing")))
        image = 9, selected = 10;
    else if (object->isA(QStringLiteral("CoatingEx")))
        image = 23, selected = 22;
    else if (auto* leaf = dynamic_cast<TClassificationLeaf*>(object)) {
        // A leaf takes the picture of what its prototype is: 11 and 12 for a material, 13 and 14
        // for a "SortamentEx". Without a prototype, or with one of another class, it gets 16 in
        // both states.
        osys::Object* prototype = leaf->GetProtoType();
        if (prototype && prototype->isA(QStringLiteral("Material")))
            image = 11, selected = 12;
        else if (prototype && prototype->isA(QStringLiteral("SortamentEx")))
            image = 13, selected = 14;
        else
            image = selected = 16;
    }
}

} // namespace

void InitFavoritesOptions(TFavoritesOptions& options) {
    options = TFavoritesOptions{};
}

// ---- The window --------------------------------------------------------------------------------------

TfrmFavorites::TfrmFavorites(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmFavorites"));
    setWindowTitle(QStringLiteral("Избранное"));
    // On top of the program's own windows, not of the desktop.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetHelpContext(62);
    InitFavoritesOptions(options_);
    // The order is fixed: CreateLayout puts the actions into the menus and the toolbar, and
    // UpdateActions needs the tree and the designation submenu as well as the actions. No object
    // space is bound yet, so Root() is null and the commands that need it start disabled.
    CreateActions();
    CreateLayout();
    resize(360, 480);
    UpdateActions();
}

TfrmFavorites::~TfrmFavorites() {
    // Runs while the QObject part of the window still exists, so the temporary pointer still
    // equals the stored one. Unbind follows here because the tree must let go of the handles
    // before both are destroyed.
    ClientWindows().removeAll(QPointer<TfrmFavorites>(this));
    Unbind();
}

void TfrmFavorites::CreateActions() {
    for (const TCommand& c : kCommands) {
        auto* action = new QAction(QString::fromUtf8(c.caption), this);
        action->setObjectName(QString::fromLatin1(c.name));
        // An empty key in the table leaves the action without a shortcut. "ActionNewFolder" is
        // such an entry and gets its key in showEvent.
        if (*c.key)
            action->setShortcut(QKeySequence(QString::fromLatin1(c.key)));
        action->setShortcutContext(Qt::WindowShortcut);
        // Attaching the action to the window itself makes its shortcut work throughout the window,
        // independently of the menus it appears in.
        addAction(action);
        actions_.insert(action->objectName(), action);
    }
    // Joins a command to its effect through Run, so errors are shown and the actions refreshed in
    // one place. The name is captured as a bare pointer and read when the action fires, so it must
    // be a string literal or live as long as the window.
    auto command = [this](const char* name, std::function<void()> effect) {
        ConnectGuarded(Action(QString::fromLatin1(name)), &QAction::triggered, this,
                       [this, name, effect = std::move(effect)] { Run(name, effect); });
    };
    command("ActionSelect", [this] { Select(); });
    command("ActionExit", [this] { close(); });
    command("ActionNewFolder", [this] { NewFolder(); });
    command("ActionRename", [this] { RenameFolder(); });
    command("ActionExclude", [this] { Exclude(); });
    command("ActionLocate", [this] { Locate(); });
    command("ActionInform", [this] { Inform(); });
    command("ActionPerlax", [this] { OpenDocument(); });
    command("ActionCollapse", [this] { Collapse(); });
    command("ActionCopy", [this] { CopyToClipboard(); });
    command("ActionClipBoard", [this] { ShowClipboard(); });
    command("ActionExport", [this] { Export(); });
    command("ActionImport", [this] { Import(); });
    command("ActionDesignationImage", [this] { CopyDesignationImage(); });
    command("ActionDesignationText", [this] { CopyDesignationText(); });
    command("ActionHelp", [] { ShowHelpTopic(62); });
}

void TfrmFavorites::CreateLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("miFile"));
    file->addActions({Action("ActionSelect"), Action("ActionExit")});
    QMenu* service = menuBar->addMenu(QStringLiteral("С&ервис"));
    service->setObjectName(QStringLiteral("miService"));
    // "|" stands for a separator; the toolbar and the popup menu below use the same notation.
    for (const char* name : {"ActionNewFolder", "ActionRename", "ActionExclude", "|", "ActionLocate",
                             "ActionInform", "|", "ActionCollapse", "|", "ActionCopy", "ActionClipBoard", "|",
                             "ActionExport", "ActionImport", "|", "ActionHelp"}) {
        if (*name == '|')
            service->addSeparator();
        else
            service->addAction(Action(QString::fromLatin1(name)));
    }
    layout->setMenuBar(menuBar);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    for (const char* name : {"ActionSelect", "|", "ActionNewFolder", "ActionRename", "ActionExclude", "|",
                             "ActionLocate", "ActionInform", "ActionCollapse", "|", "ActionCopy",
                             "ActionClipBoard", "|", "ActionExport", "ActionImport"}) {
        if (*name == '|')
            toolBar_->addSeparator();
        else
            toolBar_->addAction(Action(QString::fromLatin1(name)));
    }
    SetSharedCommandPictures(this);
    ShowCommandsAsPictures(toolBar_);
    layout->addWidget(toolBar_);

    tree_ = new TcxBoldTreeView(this);
    tree_->setObjectName(QStringLiteral("btvFavorites"));
    tree_->SetMultiSelect(true);
    // Children of a node appear in the model only once fetched. SelectElement therefore has to
    // fetch level by level before it can find an element.
    tree_->SetNodeExpansion(osys::NodeExpansion::neDemand);
    if (TdmCommonUtils* dm = dmCommonUtils())
        tree_->SetImages(dm->ImageListTreeView);
    tree_->SetOnGetImageIndex([](TcxBoldTreeView*, const TBoldTreeNode& node, int& image, int& selected) {
        FavoritesNodeImage(node, image, selected);
    });
    osys::NodeDescription description;
    description.name = QStringLiteral("SelElement");
    description.contextClass = QStringLiteral("SelElement");
    // A folder shows its display value. A reference does so only while it is enabled and still has
    // an object; otherwise the fixed "not available" text stands in its place, and the status line
    // built from the node texts shows it too.
    description.textExpression =
        QStringLiteral(
            "if oclIsTypeOf(SelReference) then if enabled and safeCast(SelReference).refObject->notEmpty "
            "then displayValue else '%1' endif else displayValue endif")
            .arg(QString::fromUtf8(kNotAvailable));
    // The parts of a node are again "SelElement" nodes under this one description, so it serves
    // every level. The root list below sorts by the same derivedOrder, which keeps the order
    // uniform throughout the tree.
    description.parts = {
        osys::ListPart{QStringLiteral("parts->orderby(derivedOrder)"), QStringLiteral("SelElement"), {}, {}}};
    tree_->GetBoldProperties()->setNodeDescriptions({description});
    // Evaluated from the user configuration that Bind puts into config_. The favourites root
    // itself is not a node; its parts are the top level. That is why no selection stands for the
    // root in the commands and why SelectElement leaves the root out of its path.
    tree_->GetBoldProperties()->setRootParts({osys::ListPart{
        QStringLiteral("favorites.parts->orderby(derivedOrder)"), QStringLiteral("SelElement"), {}, {}}});
    // Children are fetched under the database-wait cursor.
    connect(tree_, &TcxBoldTreeView::BeforeLoadChildren, this, [] { CursorManager().PushSQLWait(); });
    // Pairs with the push before loading. A push without its pop would leave the wait cursor on.
    connect(tree_, &TcxBoldTreeView::AfterLoadChildren, this, [] { CursorManager().Pop(); });
    tree_->SetDragDataFactory([this] { return CreateDragData(); });
    tree_->GetBoldProperties()->setDropHandler(
        {{TLocationDragObject::MimeType(), TMultiDragObject::MimeType()},
         [this](const QMimeData* data, osys::Object* target) { return CanDrop(data, target); },
         [this](const QMimeData* data, osys::Object* target) {
             // Run catches what Drop raises, so done stays false and the drop is reported as not
             // carried out.
             bool done = false;
             Run("Drop", [&] { done = Drop(data, target); });
             return done;
         }});
    tree_->SetTakesDrops(true);
    // Mouse presses in an item view arrive at its viewport, not at the view, so eventFilter has to
    // watch the viewport.
    tree_->viewport()->installEventFilter(this);
    // Three signals lead to SelectionChanged: the selection and the current node can change
    // independently under multiple selection, and a refresh of the tree can alter texts or
    // references while both stay put.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionChanged(); });
    connect(tree_, &TcxBoldTreeView::AdaptedAfterMakeUptoDate, this, [this] { SelectionChanged(); });
    // The actions are refreshed first because the enabled state tested next must belong to the
    // node just clicked. Triggering the action instead of calling Locate keeps the error handling
    // of Run.
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this] {
        UpdateActions();
        if (Action("ActionLocate")->isEnabled())
            Action("ActionLocate")->trigger();
    });
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu"));
    for (const char* name : {"ActionSelect", "|", "ActionNewFolder", "ActionRename", "ActionExclude", "|",
                             "ActionLocate", "ActionInform", "ActionPerlax", "|", "ActionCollapse", "|",
                             "ActionCopy", "ActionClipBoard", "|", "ActionExport", "ActionImport"}) {
        if (*name == '|')
            popup_->addSeparator();
        else
            popup_->addAction(Action(QString::fromLatin1(name)));
    }
    // The submenu has no action of its own in the table; UpdateActions shows or hides it through
    // its menuAction().
    designationMenu_ = popup_->addMenu(QStringLiteral("Копировать обозначение"));
    designationMenu_->setObjectName(QStringLiteral("miCopyDesignation"));
    designationMenu_->addActions({Action("ActionDesignationImage"), Action("ActionDesignationText")});
    tree_->SetPopupMenu(popup_);
    layout->addWidget(tree_, 1);

    auto* selected = new QLabel(QStringLiteral("Выбранный объект"), this);
    layout->addWidget(selected);
    upperStatus_ = DataLabel(new QLabel(this));
    upperStatus_->setObjectName(QStringLiteral("StatusBarPath"));
    upperStatus_->setFrameShape(QFrame::Panel);
    upperStatus_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(upperStatus_);
    lowerStatus_ = DataLabel(new QLabel(this));
    lowerStatus_->setObjectName(QStringLiteral("StatusBarPage"));
    lowerStatus_->setFrameShape(QFrame::Panel);
    lowerStatus_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(lowerStatus_);
}

// Every command and drop passes through here. The name is only for the trace. The actions are
// refreshed after success and after failure alike, since a command that failed halfway may still
// have changed the favourites.
void TfrmFavorites::Run(const char* name, const std::function<void()>& effect) {
    // Nothing raises into the event loop: an error is shown, as every command of the window does.
    try {
        effect();
    } catch (const EXMLError& e) {
        ShowError(e.Text());
    } catch (const std::exception& e) {
        if (GetTracer())
            GetTracer()->Trace(
                QStringLiteral("Избранное, %1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
        ShowCommandFailure(e);
    }
    UpdateActions();
}

void TfrmFavorites::SetOptions(const TFavoritesOptions& options) {
    options_ = options;
    // Without a space in the options the window keeps the one it has, so a caller that cannot tell
    // the space does not empty the window.
    if (options.ObjectSpace)
        SetObjectSpace(options.ObjectSpace);
    UpdateActions();
}

void TfrmFavorites::SetObjectSpace(TObjectSpace* space) {
    // Having the same space is not enough to return early. If an earlier Bind found no evaluator
    // or no configuration, system_ is still null and the call tries again. A null space leaves the
    // window unbound.
    if (space == space_ && system_)
        return;
    Unbind();
    space_ = space;
    Bind();
}

void TfrmFavorites::Bind() {
    // If one of these is missing the window stays unbound: system_ remains null, Root() answers
    // null and the commands that need a root are disabled. A later SetObjectSpace or AfterNotify
    // can complete the binding.
    if (!space_ || !space_->Evaluator() || !space_->GetCurrentConfig())
        return;
    watch_ = std::make_unique<TSpaceWatch>(*space_->GetSystem());
    // The system handle must exist before config_, which is made over it. The tree is attached
    // last, when config_ already holds the configuration its expressions start from.
    system_ = std::make_unique<osys::SystemHandle>(*space_->Evaluator());
    config_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("UserConfig"));
    config_->setValue(space_->GetCurrentConfig());
    tree_->SetBoldHandle(config_.get());
    SelectionChanged();
}

// Takes the binding down in the reverse order of Bind: the tree first, so that it no longer uses
// the handles, then config_, then the system_ it was made over. space_ is kept, which lets
// AfterNotify bind to the same space again. Calling it twice does no harm, as the pointers are
// null by then.
void TfrmFavorites::Unbind() {
    if (tree_)
        tree_->SetBoldHandle(nullptr);
    // Handles are taken down while their system lives; after it is gone they are left alone.
    if (system_ && (!watch_ || !watch_->space())) {
        (void)config_.release();
        (void)system_.release();
    }
    config_.reset();
    system_.reset();
    watch_.reset();
}

// The handles are dropped before the change that is being notified and made anew by AfterNotify,
// so none of them spans it. Between the two calls Root() is null.
void TfrmFavorites::BeforeNotify(int) {
    Unbind();
}

void TfrmFavorites::AfterNotify(int) {
    Bind();
}

// Asks for system_ as well as space_, because space_ stays set after Unbind. Null therefore means
// "not bound", and callers have to test for it.
TSelElement* TfrmFavorites::Root() const {
    TUserConfig* config = space_ && system_ ? space_->GetCurrentConfig() : nullptr;
    return config ? config->GetFavorites() : nullptr;
}

// Either a selection or a current node is enough, so making this null takes clearing both, as
// eventFilter and Collapse do.
TSelElement* TfrmFavorites::CurrentElement() const {
    if (!tree_->selectionModel()->hasSelection() && !tree_->currentIndex().isValid())
        return nullptr;
    return dynamic_cast<TSelElement*>(tree_->GetCurrentObject());
}

// The parent for new elements. A hidden window counts as having no selection, so references added
// from other windows go to the root then instead of to a node the user cannot see. The result need
// not be a folder: with a reference selected it is that reference.
TSelElement* TfrmFavorites::CurrentFolder() const {
    TSelElement* element = isVisible() ? CurrentElement() : nullptr;
    return element ? element : Root();
}

TSelReference* TfrmFavorites::SelectedReference() const {
    return dynamic_cast<TSelReference*>(CurrentElement());
}

void TfrmFavorites::SelectElement(TSelElement* element) {
    if (!element)
        return;
    // Brings the tree up to date first; an element made a moment ago has no node before that.
    tree_->DisplayAll();
    std::vector<TSelElement*> chain;
    // Climbs from the element to just below the root, putting each step in front. For a reference
    // in folder B inside folder A the chain becomes A, B, reference, the order in which the model
    // has to be walked.
    for (TSelElement* e = element; e && e != Root(); e = e->GetPartOf())
        chain.insert(chain.begin(), e);
    osys::ObjectTreeModel* model = tree_->GetBoldProperties();
    QModelIndex parent;
    for (TSelElement* e : chain) {
        // Makes the children of this level exist; without it a folder never opened would appear to
        // have none.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QModelIndex found;
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->objectAt(model->index(r, 0, parent)) == e)
                found = model->index(r, 0, parent);
        // An element with no node, for example one outside these favourites, leaves the selection
        // as it was.
        if (!found.isValid())
            return;
        // Expands the levels above the element but not the element itself, since the loop ends
        // once its own node is found.
        if (parent.isValid())
            tree_->expand(parent);
        parent = found;
    }
    tree_->selectionModel()->setCurrentIndex(parent, QItemSelectionModel::ClearAndSelect);
}

void TfrmFavorites::SetTreeFont(const QFont& font) {
    tree_->setFont(font);
}

QString TfrmFavorites::UpperStatusText() const {
    return upperStatus_->text();
}

QString TfrmFavorites::LowerStatusText() const {
    return lowerStatus_->text();
}

// Rebuilds both status lines and then the actions; this is the one place to call after the
// selection or the tree has changed.
void TfrmFavorites::SelectionChanged() {
    QStringList path;
    // Walks from the node up to the top level, prepending the texts, so a reference "C" in folder
    // "B" inside "A" reads A\B\C.
    for (TBoldTreeNode node = tree_->GetSelected(); node; node = node.Parent())
        path.prepend(node.Text());
    upperStatus_->setText(CurrentElement() ? path.join(QLatin1Char('\\')) : QString());
    auto* reference = SelectedReference();
    lowerStatus_->setText(reference ? reference->GetPage() : QString());
    UpdateActions();
}

// Decides both whether "ActionSelect" is enabled and whether Select goes through. Null is accepted
// and answers false.
bool TfrmFavorites::CanSelect(TSelReference* reference) const {
    osys::Object* object = reference ? reference->GetRefObject() : nullptr;
    if (!object || !reference->GetEnabled())
        return false;
    // Without a list of allowed classes objects of every class may be chosen.
    if (options_.AllowedClasses && !options_.AllowedClasses->IsAvailable(object->classInfo()))
        return false;
    const TdmAdmin& rights = TdmAdmin::Rights();
    // A material that is not GetAbilited() can be chosen only by a user with right 27, and that
    // answer is final.
    if (auto* material = dynamic_cast<TMaterial*>(object); material && !material->GetAbilited())
        return rights.CanExecute(27);
    if (auto* instance = dynamic_cast<TSortamentEx*>(object)) {
        // Options 1 asks for right 30 and options 2 for right 31. With any other value the
        // function falls through to true and no right is needed.
        if (instance->GetOptions() == 1)
            return rights.CanExecute(30);
        if (instance->GetOptions() == 2)
            return rights.CanExecute(31);
    }
    return true;
}

void TfrmFavorites::UpdateActions() {
    TSelElement* element = CurrentElement();
    TSelReference* reference = SelectedReference();
    osys::Object* object = reference ? reference->GetRefObject() : nullptr;
    const bool enabledReference = reference && object && reference->GetEnabled();
    // A hidden action is also disabled, whatever is asked for. Code that tests only isEnabled()
    // before triggering, such as the double click and Ctrl+Enter, therefore cannot run a command
    // the window does not offer.
    auto set = [this](const char* name, bool visible, bool enabled) {
        QAction* action = Action(QString::fromLatin1(name));
        action->setVisible(visible);
        action->setEnabled(visible && enabled);
    };
    // Mode is a set of bits: 1 offers the choice and hides the copy and clipboard commands, 2
    // makes Select record the choice for SelectModal instead of broadcasting it, and 4 closes the
    // opener after locating. A mode of 3 is thus a choosing window whose result is read by its
    // caller.
    const bool selecting = options_.Mode & 1;
    set("ActionSelect", selecting, CanSelect(reference));
    set("ActionExit", true, true);
    set("ActionNewFolder", true, bool(Root()));
    set("ActionRename", true, dynamic_cast<TSelFolder*>(element) != nullptr);
    set("ActionExclude", true, element && element != Root());
    set("ActionLocate", bool(options_.OnLocate), enabledReference);
    auto* business = dynamic_cast<TBusinessClassesRoot*>(object);
    const bool inform = enabledReference && business && business->CanRunInform();
    set("ActionInform", true, inform);
    const auto& available = ClientServices().DocumentCardAvailable;
    // Requires everything "ActionInform" requires, both hooks of the document service being set,
    // and the service accepting this object. Otherwise the command is hidden, not just greyed.
    const bool document = inform && ClientServices().DocumentCard && available && available(object);
    set("ActionPerlax", document, document);
    set("ActionCollapse", true, true);
    set("ActionCopy", !selecting, enabledReference && TfrmClipBoard::CanHold(reference));
    set("ActionClipBoard", !selecting, ClipBoardExists() && ClipBoard()->GetCount() > 0);
    TSelElement* root = Root();
    set("ActionExport", true, root && root->GetParts().Count() > 0);
    set("ActionImport", true, bool(root));
    const bool instance = enabledReference && object->isA(QStringLiteral("SortamentEx"));
    set("ActionDesignationImage", instance, instance);
    set("ActionDesignationText", instance, instance);
    // The submenu follows its two actions; left visible alone it would open with nothing in it.
    designationMenu_->menuAction()->setVisible(instance);
    designationMenu_->menuAction()->setEnabled(instance);
    set("ActionHelp", true, true);
}

void TfrmFavorites::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // the owner is already set then. The owner is assigned before the base class handles the
    // showing.
    if (options_.OwnerWindow && !event->spontaneous())
        SetWindowOwner(this, options_.OwnerWindow);
    TManagedForm::showEvent(event);
    Action("ActionNewFolder")->setShortcut(QKeySequence(QStringLiteral("Ctrl+Ins")));
    // Elements or rights may have changed while the window was hidden, and CurrentFolder gives
    // another answer once it is visible.
    SelectionChanged();
}

void TfrmFavorites::closeEvent(QCloseEvent* event) {
    TManagedForm::closeEvent(event);
    Action("ActionNewFolder")->setShortcut(QKeySequence());
    // The callback's target may be gone: the caller's callback checks it.
    if (options_.OnClose) {
        // Called through a copy, because the callback receives this window and may set new
        // options, which would replace the stored function while it is running.
        auto onClose = options_.OnClose;
        onClose(this);
    }
}

void TfrmFavorites::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter chooses (the dialog would otherwise take Enter for its default button).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        // Shortcuts and key presses do not wait for a refresh, so the state is brought up to date
        // before it is tested. The key is consumed even when nothing can be chosen.
        UpdateActions();
        if (Action("ActionSelect")->isEnabled())
            Action("ActionSelect")->trigger();
        return;
    }
    // Plain Enter is swallowed so that the dialog does not act on it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    TManagedForm::keyPressEvent(event);
}

// The path in the status line is brought up to date whenever the window becomes active.
void TfrmFavorites::changeEvent(QEvent* event) {
    TManagedForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SelectionChanged();
}

// A left click off the nodes clears the selection: the root is then the target of the next command.
bool TfrmFavorites::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !tree_->indexAt(mouse->position().toPoint()).isValid()) {
            // The selection and the current index are both cleared, since CurrentElement answers
            // from either. The press is then passed on, so the tree still handles it.
            tree_->clearSelection();
            tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
            SelectionChanged();
        }
    }
    return TManagedForm::eventFilter(watched, event);
}

// ---- Commands --------------------------------------------------------------------------------------

void TfrmFavorites::NewFolder() {
    TSelElement* root = Root();
    if (!root)
        return;
    // The name and toRoot are starting values that the dialog changes in place. When it answers
    // false nothing is created.
    QString name = QStringLiteral("<Новая группа избранного>");
    bool toRoot = true;
    if (!EditFavoritesFolder(dmAdd, true, name, toRoot))
        return;
    // With toRoot off the folder goes under the selected element, or to the root when nothing is
    // selected.
    TSelElement* parent = toRoot ? root : CurrentFolder();
    TSelFolder* folder = parent->AddFolder(name);
    tree_->DisplayAll();
    SelectElement(folder);
}

void TfrmFavorites::RenameFolder() {
    auto* folder = dynamic_cast<TSelFolder*>(CurrentElement());
    TSelElement* root = Root();
    if (!folder || !root)
        return;
    QString name = folder->GetName();
    // Remembered before the dialog, because toRoot may come back changed. Only a folder that was
    // elsewhere and is now wanted at the root is moved; for one already there the flag changes
    // nothing.
    const bool atRoot = folder->GetPartOf() == root;
    bool toRoot = atRoot;
    if (!EditFavoritesFolder(dmEdit, !atRoot, name, toRoot))
        return;
    folder->SetName(name);
    if (toRoot && !atRoot)
        folder->SetPartOf(root);
    tree_->DisplayAll();
    SelectElement(folder);
}

void TfrmFavorites::Exclude() {
    TSelElement* focused = CurrentElement();
    if (!focused)
        return;
    std::vector<TSelElement*> list;
    // Keeps each element once, in the order met. If a folder with two references is selected
    // together with one of those references, the list holds 3 elements and the question speaks of
    // 1 group and 2 objects.
    auto add = [&list](TSelElement* e) {
        if (e && std::find(list.begin(), list.end(), e) == list.end())
            list.push_back(e);
    };
    // Each selected element brings in all its descendants, so the numbers in the question cover
    // everything that will go, including nodes in closed folders.
    for (int i = 0; i < tree_->GetSelectionCount(); ++i) {
        auto* element = dynamic_cast<TSelElement*>(tree_->GetSelections(i).Object());
        add(element);
        if (element)
            for (TSelElement* part : element->GetPartsAll())
                add(part);
    }
    // Nothing is selected but there is a current node: it is taken with its descendants, as if it
    // were selected.
    if (list.empty()) {
        add(focused);
        for (TSelElement* part : focused->GetPartsAll())
            add(part);
    }
    QString question;
    if (list.size() < 2) {
        question = QStringLiteral("Исключить объект \"%1\" из избранного?").arg(focused->GetDisplayValue());
    } else {
        // Folders are counted and the remainder are objects, so the two numbers add up to the size
        // of the list.
        const auto folders = std::count_if(
            list.begin(), list.end(), [](TSelElement* e) { return dynamic_cast<TSelFolder*>(e) != nullptr; });
        question =
            QStringLiteral("Внимание!\nИз избранного будут исключены:\nгрупп (%1), объектов (%2)\nИсключить?")
                .arg(folders)
                .arg(qsizetype(list.size()) - folders);
    }
    if (!ConfirmWarningDlg(question))
        return;
    // From the last collected: descendants go before their folders. A part already taken with its
    // folder (a node selected together with its ancestor) is passed over.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->isDeleted())
            (*it)->deleteObject();
    tree_->DisplayAll();
    tree_->viewport()->update();
}

void TfrmFavorites::Locate() {
    TSelReference* reference = SelectedReference();
    if (!reference || !options_.OnLocate)
        return;
    // Copies: the window may close (and the options change) while the catalogue locates.
    const auto onLocate = options_.OnLocate;
    const QPointer<QWidget> opener = options_.OwnerWindow;
    const bool closeOpener = options_.Mode & 4;
    // When the catalogue does not accept the object the window stays open with its selection, so
    // another one can be tried.
    if (!onLocate(reference->GetName(), 7))
        return;
    // This window closes before its opener. The opener is reached through a QPointer because the
    // location or this closing may already have destroyed it.
    close();
    if (closeOpener && opener)
        opener->close();
}

void TfrmFavorites::Select() {
    TSelReference* reference = SelectedReference();
    if (!CanSelect(reference))
        return;
    // Bit 2 belongs to SelectModal, which reads the flag and the current reference after the
    // window has closed.
    if (options_.Mode & 2) {
        selectionMade_ = true;
        close();
        return;
    }
    // Without bit 2 the reference's text is broadcast through the form manager. The window closes
    // only if the broadcast reports success, so an unclaimed choice does not make it vanish.
    TFormManager* manager = ApplicationInstance() ? ApplicationInstance()->FormManager() : nullptr;
    if (manager && manager->BroadcastCommand(reference->GetName()))
        close();
}

void TfrmFavorites::Inform() {
    TSelReference* reference = SelectedReference();
    auto* object = reference ? dynamic_cast<TBusinessClassesRoot*>(reference->GetRefObject()) : nullptr;
    if (!object || !object->CanRunInform())
        return;
    // The information may open another window, so activation and keyboard focus are brought back
    // here afterwards.
    object->RunInform();
    activateWindow();
    tree_->setFocus();
}

void TfrmFavorites::OpenDocument() {
    TSelReference* reference = SelectedReference();
    if (!reference || !ClientServices().DocumentCard)
        return;
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.start = reference->GetRefObject();
    ClientServices().DocumentCard(args);
}

void TfrmFavorites::Collapse() {
    tree_->clearSelection();
    tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    tree_->FullCollapse();
    SelectionChanged();
}

void TfrmFavorites::CopyToClipboard() {
    TSelReference* reference = SelectedReference();
    if (reference && TfrmClipBoard::CanHold(reference))
        ClipBoard()->Add(reference->GetRefObject());
}

void TfrmFavorites::ShowClipboard() {
    if (ClipBoardExists())
        ClipBoard()->ShowModal();
}

void TfrmFavorites::CopyDesignationImage() {
    TSelReference* reference = SelectedReference();
    auto* object = reference ? dynamic_cast<TPropHavingObject*>(reference->GetRefObject()) : nullptr;
    if (!object)
        return;
    // The font comes from the user's font page 6; without a configuration the application font is
    // used.
    TUserConfig* config = space_ ? space_->GetCurrentConfig() : nullptr;
    const QFont font = config ? config->EnsureFontManagedPage(6)->GetFont() : QApplication::font();
    CopyDesignationImageToClipboard(object, &font);
}

void TfrmFavorites::CopyDesignationText() {
    TSelReference* reference = SelectedReference();
    auto* object = reference ? dynamic_cast<TBusinessClassesRoot*>(reference->GetRefObject()) : nullptr;
    if (object)
        QApplication::clipboard()->setText(object->GetDisplayValue());
}

// ---- Adding ----------------------------------------------------------------------------------------

bool AddObjectToFavoritesFolder(TSelElement* folder, osys::Object* object, int duplicateMode,
                                TSelReference* except) {
    // Only answers whether the object may be added; the adding is left to the caller. It compares
    // the direct parts of the folder, not those of nested folders, and the first duplicate found
    // settles the answer: mode 1 refuses, mode 2 asks the user, any other mode allows it.
    if (!folder || !object)
        return false;
    for (TSelElement* part : folder->GetParts()) {
        // Folders are passed over, and so is the exception. Drop names the dragged reference as
        // the exception, since otherwise moving it within its own folder would count as a
        // duplicate of itself.
        auto* reference = dynamic_cast<TSelReference*>(part);
        if (!reference || reference == except || reference->GetRefObject() != object)
            continue;
        if (duplicateMode == 1)
            return false;
        if (duplicateMode == 2) {
            auto* business = dynamic_cast<TBusinessClassesRoot*>(object);
            return ConfirmDlg(
                QStringLiteral("Внимание !\nОбъект \"%1\" уже включен в данный раздел\nДублировать?")
                    .arg(business ? business->GetDisplayValue() : QString()));
        }
        return true;
    }
    return true;
}

namespace {

TSelReference* AddToFolder(TSelElement* folder, std::unique_ptr<TLocationObject> location,
                           int duplicateMode) {
    // Null covers a missing location and one without a target. Callers cannot tell these from a
    // refused duplicate, as each returns null.
    osys::Object* target = location ? location->GetTarget() : nullptr;
    if (!folder || !target || !AddObjectToFavoritesFolder(folder, target, duplicateMode))
        return nullptr;
    TSelReference* reference = folder->AddReference(location->GetText());
    // The object the location was made for takes precedence over what the stored text resolves to
    // by itself.
    if (reference && reference->GetRefObject() != target)
        reference->SetRefObject(dynamic_cast<TSelectedAbleObject*>(target));
    return reference;
}

} // namespace

TSelReference* TfrmFavorites::AddReference(std::unique_ptr<TLocationObject> location, int duplicateMode) {
    osys::Object* target = location ? location->GetTarget() : nullptr;
    if (!target)
        return nullptr;
    // Has to come before CurrentFolder(), which looks in the favourites of the bound space. An
    // object from another space moves the whole window to that space.
    if (TObjectSpace* space = FindObjectSpace(target))
        SetObjectSpace(space);
    TSelReference* reference = AddToFolder(CurrentFolder(), std::move(location), duplicateMode);
    UpdateActions();
    return reference;
}

TSelReference* TfrmFavorites::AddReferenceText(const QString& text, int duplicateMode) {
    return AddReference(TLocationObject::CreateFromText(text, space_ ? space_->GetSystem() : nullptr),
                        duplicateMode);
}

TfrmFavorites* FavoritesOfClient(QWidget* client) {
    // Without this test a null client would match any window that has no client form.
    if (!client)
        return nullptr;
    for (const QPointer<TfrmFavorites>& window : std::as_const(ClientWindows()))
        if (window && window->ClientForm() == client)
            return window;
    return nullptr;
}

namespace {

// The UI session of a form: a session window's own, else the session the form was made in.
TApplicationClient* SessionOf(TManagedForm* form) {
    if (auto* sessionForm = dynamic_cast<TApplicationClientForm*>(form);
        sessionForm && sessionForm->ClientSession())
        return sessionForm->ClientSession();
    return form ? form->Session.Get() : nullptr;
}

// The options of a showing for an owner window: its session's object space, the kinds and the mode.
TFavoritesOptions OptionsFor(QWidget* owner, TAPIElements* allowed, int mode) {
    TFavoritesOptions options;
    InitFavoritesOptions(options);
    // A negative mode means "not given".
    if (mode >= 0) // otherwise the options' own default
        options.Mode = mode;
    options.AllowedClasses = allowed;
    // An owner of another kind leaves the space unset; SetOptions then keeps the window's present
    // one, and SelectModal looks for one itself.
    if (auto* form = dynamic_cast<TqorClientForm*>(owner))
        options.ObjectSpace = form->GetObjectSpace();
    return options;
}

} // namespace

TSelReference* AddLocationToFavorites(TManagedForm* form, std::unique_ptr<TLocationObject> location,
                                      int duplicateMode) {
    // Tested before the session is asked for its form, so a location without a target does not
    // cause a catalogue window to be created.
    if (!location || !location->GetTarget())
        return nullptr;
    // The form's UI session, and that session's catalogue window: an automation client's session makes
    // its window only when a selection or a request needs it, as adding to its favourites does.
    TApplicationClient* session = SessionOf(form);
    TfrmFavorites* window =
        session ? FavoritesOfClient(session->Form() ? session->Form() : session->CreateForm()) : nullptr;
    if (!window)
        return nullptr;
    // Binds the favourites to the session's space first; AddReference may still move them to the
    // space of the object itself.
    if (auto* client = dynamic_cast<TqorClient*>(session); client && client->GetObjectSpace())
        window->SetObjectSpace(client->GetObjectSpace());
    return window->AddReference(std::move(location), duplicateMode);
}

TSelReference* AddObjectToFavorites(TManagedForm* form, const QString& text, int duplicateMode) {
    if (text.isEmpty())
        return nullptr;
    auto* client = dynamic_cast<TqorClient*>(SessionOf(form));
    TObjectSpace* space = client ? client->GetObjectSpace() : nullptr;
    return AddLocationToFavorites(
        form, TLocationObject::CreateFromText(text, space ? space->GetSystem() : nullptr), duplicateMode);
}

// ---- Picking ---------------------------------------------------------------------------------------

QString SelectModal(TfrmFavorites* window, const TFavoritesOptions& options) {
    std::unique_ptr<TfrmFavorites> own;
    // Without a window given, a temporary one is made and destroyed on return. It is an ordinary
    // dialog instead of the tool window the constructor sets up.
    if (!window) {
        own = std::make_unique<TfrmFavorites>();
        window = own.get();
        window->setWindowFlags(Qt::Dialog);
    }
    TFavoritesOptions applied = options;
    if (!applied.ObjectSpace)
        applied.ObjectSpace = FindObjectSpace();
    window->SetOptions(applied);
    // A window used before may still carry the flag of its last choice, which would turn a
    // cancelled showing into a result.
    window->ClearSelectionMade();
    // The window may already be open non-modally; it is hidden so that it can be shown again as
    // modal.
    window->hide();
    window->ShowModal();
    QString result;
    // The result is the reference's location text and stays empty when the window is closed
    // without a choice. CurrentElement, unlike CurrentFolder, does not depend on visibility, so it
    // still answers after the closing.
    if (window->SelectionMade() && (options.Mode & 2))
        if (auto* reference = dynamic_cast<TSelReference*>(window->CurrentElement()))
            result = reference->GetName();
    return result;
}

// ---- Drag and drop ---------------------------------------------------------------------------------

QMimeData* TfrmFavorites::CreateDragData() const {
    if (tree_->GetSelectionCount() == 0)
        return nullptr;
    auto* data = new TBoldTreeViewDragObject;
    for (int i = 0; i < tree_->GetSelectionCount(); ++i)
        data->Add(tree_->GetSelections(i));
    return data;
}

bool TfrmFavorites::CanDrop(const QMimeData* data, osys::Object* target) const {
    // Tells whether a drop would be taken, without changing anything. A location text from any
    // source is accepted first; otherwise the data must be nodes of this tree.
    if (!Root())
        return false;
    if (!TLocationDragObject::LocationText(data).isEmpty())
        return true;
    const TBoldTreeViewDragObject* nodes = TBoldTreeViewDragObject::FromMimeData(data);
    if (!nodes || nodes->GetCount() == 0)
        return false;
    // Only nodes of this tree move here.
    const TBoldTreeNode node = nodes->GetNode(0);
    if (!node || node.Index().model() != tree_->model())
        return false;
    auto* dragged = dynamic_cast<TSelElement*>(node.Object());
    // A null target is the empty area of the tree and stands for the root. A target that is not a
    // favourites element gives null and is refused.
    TSelElement* into = target ? dynamic_cast<TSelElement*>(target) : Root();
    if (!dragged || !into || into == dragged)
        return false;
    // Refuses to put an element under its own descendant, which would close a loop: with B inside
    // A, dropping A on B ends here.
    for (TSelElement* part : dragged->GetPartsAll())
        if (part == into)
            return false;
    return true;
}

bool TfrmFavorites::Drop(const QMimeData* data, osys::Object* target) {
    TSelElement* into = target ? dynamic_cast<TSelElement*>(target) : Root();
    if (!into)
        return false;
    // An object brought from elsewhere gets a new reference, and mode 2 asks before making a
    // duplicate. Dragged nodes of the tree, below, are moved and not copied.
    if (const QString text = TLocationDragObject::LocationText(data); !text.isEmpty()) {
        const bool added = AddToFolder(
            into, TLocationObject::CreateFromText(text, space_ ? space_->GetSystem() : nullptr), 2);
        tree_->DisplayAll();
        return added;
    }
    const TBoldTreeViewDragObject* nodes = TBoldTreeViewDragObject::FromMimeData(data);
    // The first node of the drag is moved. The test against loops is made in CanDrop and not
    // repeated here, so this must be called only for data and a target CanDrop has accepted.
    auto* dragged = nodes ? dynamic_cast<TSelElement*>(nodes->GetNode(0).Object()) : nullptr;
    if (!dragged)
        return false;
    // Only references are compared with what the target already holds; a folder moves without a
    // question.
    if (auto* reference = dynamic_cast<TSelReference*>(dragged))
        if (!AddObjectToFavoritesFolder(into, reference->GetRefObject(), 2, reference))
            return false;
    dragged->SetPartOf(into);
    tree_->DisplayAll();
    return true;
}

// ---- Export and import -----------------------------------------------------------------------------

namespace {
const char* const kFilter = "Файлы Избранного (*.xml);;Все файлы (*)";
}

void TfrmFavorites::Export() {
    const QString file = DialogService().GetSaveFileName(this, QStringLiteral("Сохранить избранное в файл"),
                                                         {}, QString::fromUtf8(kFilter));
    if (!file.isEmpty())
        ExportFile(file);
}

bool TfrmFavorites::ExportFile(const QString& fileName) {
    TSelElement* root = Root();
    if (!root)
        return false;
    // Starts from an empty document whose root element is the one ImportFile looks for. The
    // favourites root is not written as an Object, only its parts are.
    TXMLDocumentPtr doc =
        LoadXMLDocument(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Favorites></Favorites>"));
    ExportParts(xmlDocGetRootElement(doc.get()), root);
    QString error;
    // Written whole to a temporary file and then put in place: a failure leaves the earlier file.
    if (!SaveXMLDocument(doc.get(), fileName, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

void TfrmFavorites::Import() {
    const QString file = DialogService().GetOpenFileName(this, QStringLiteral("Загрузить избранное из файла"),
                                                         {}, QString::fromUtf8(kFilter));
    if (!file.isEmpty())
        ImportFile(file);
}

void TfrmFavorites::ImportFile(const QString& fileName) {
    TSelElement* root = Root();
    if (!root)
        return;
    const QString structureError = QString::fromUtf8(kStructureError).arg(fileName);
    // The file comes from outside: the checked reader with the caps, no DTD, no entities, no network.
    TXMLReadLimits limits;
    // The caps are applied while the file is read, so an oversized file is refused before its tree
    // is walked.
    limits.MaxTextSize = TFavoritesImportLimits::MaxFileSize;
    // Favorites, the Object elements and the ClassName and Name inside the deepest one.
    limits.MaxDepth = TFavoritesImportLimits::MaxDepth + 2;
    limits.MaxElements = TFavoritesImportLimits::MaxElements;
    TXMLDocumentPtr doc;
    try {
        // Whatever goes wrong in reading is caught here rather than in Run, so the user gets the
        // message naming the file.
        doc = LoadXMLDocumentFromFile(fileName, limits);
    } catch (const std::exception&) {
        ShowError(structureError);
        return;
    }
    xmlNodePtr favorites = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!favorites || !NameIs(favorites, "Favorites")) {
        ShowError(structureError);
        return;
    }
    const QList<xmlNodePtr> objects = ElementChildren(favorites);
    for (xmlNodePtr object : objects)
        if (!ValidObject(object, 1)) {
            ShowError(structureError);
            return;
        }
    // Every check runs before the first change.
    TImportCount count;
    // space_ cannot be null here, because Root() has already answered through it.
    for (xmlNodePtr object : objects)
        if (!CountObjects(object, space_->GetSystem(), count)) {
            ShowError(structureError);
            return;
        }
    // Nothing of the file names an object of this catalogue (another catalogue's export, or objects all
    // deleted since): nothing to load, and nothing of the user's is taken away for it.
    if (count.found == 0 && count.missing > 0) {
        // Missing references alone do not stop the import: with 1 found and 5 missing it goes on,
        // and a file of folders only has missing = 0 and also passes. With 0 found and 5 missing
        // it ends here.
        ShowWarning(
            QStringLiteral("В указанном файле нет ни одного объекта этого каталога: ссылок на объекты, "
                           "которых в каталоге нет: %1.\nИзбранное не изменено.")
                .arg(count.missing));
        return;
    }
    // The target is the root, both for empty favourites and after a replacement; only the choice
    // of a new folder changes it.
    TSelElement* into = root;
    bool told = false;
    if (root->GetParts().Count() > 0) {
        QString name = QString::fromUtf8(kNewFolderName);
        // The name is passed in as a proposal and may come back edited. A negative answer cancels,
        // 0 replaces the favourites, and anything else loads into a new folder.
        const int choice = AskFavoritesLoadMode(name);
        if (choice < 0)
            return;
        if (choice == 0) {
            // Before anything of the user's goes, what goes and what comes instead, in numbers.
            int present = 0;
            // Held in a std::function so that it can call itself. Every level is counted: one
            // top-level reference and a folder with two references make 4.
            const std::function<void(TSelElement*)> countParts = [&](TSelElement* element) {
                for (TSelElement* part : element->GetParts()) {
                    ++present;
                    countParts(part);
                }
            };
            countParts(root);
            QString question =
                QStringLiteral("Избранное будет заменено содержимым файла.\nБудет удалено элементов "
                               "избранного: %1.\nБудет загружено из файла ссылок на объекты: %2, папок: %3.")
                    .arg(present)
                    .arg(count.found)
                    .arg(count.folders);
            if (count.missing > 0)
                question +=
                    QStringLiteral("\nНе будет загружено ссылок на объекты, которых в каталоге нет: %1.")
                        .arg(count.missing);
            if (!ConfirmDlg(question + QStringLiteral("\nЗаменить избранное?")))
                return;
            // The question above has already given the number of missing references, so the
            // separate warning further down is skipped.
            told = true;
            // The first part is fetched afresh on each turn, because deleting changes the
            // collection and would upset an iterator running through it.
            while (root->GetParts().Count() > 0) {
                TSelElement* first = *root->GetParts().begin();
                first->deleteObject();
            }
        } else {
            into = root->AddFolder(name.isEmpty() ? QString::fromUtf8(kNewFolderName) : name);
        }
    }
    // Shown for an import into empty favourites or a new folder, where no question has mentioned
    // the missing references.
    if (count.missing > 0 && !told)
        ShowWarning(QStringLiteral("Внимание!\nВ указанном файле содержатся ссылки на удаленные объекты.\n"
                                   "Количество объектов: %1")
                        .arg(count.missing));
    // Runs last, after the checks and the user's answers. Top-level elements are created in the
    // order of the file.
    for (xmlNodePtr object : objects)
        CreateObjects(object, into, count);
    tree_->DisplayAll();
}

// ---- Registration ----------------------------------------------------------------------------------

void RegisterFavorites() {
    TClientServices& services = ClientServices();
    services.CreateFavorites = [](QWidget* client) -> QWidget* {
        auto* window = new TfrmFavorites;
        window->SetClientForm(client);
        // Its settings are kept under the catalogue window's ("TfrmClient.TfrmFavorites").
        window->OwnerForm = dynamic_cast<TManagedForm*>(client);
        // From here on FavoritesOfClient can find the window by its client; a window not entered
        // here receives no references from other windows.
        ClientWindows() << QPointer<TfrmFavorites>(window);
        return window;
    };
    services.Favorites = [](const TClientServices::TWindowArgs& args) {
        // The window must have been made through CreateFavorites for this same client; otherwise
        // nothing is shown.
        TfrmFavorites* window = FavoritesOfClient(args.owner);
        if (!window)
            return;
        // Shown without a modal end: "Выбрать" hands the choice to the selecting window.
        TFavoritesOptions options = OptionsFor(args.owner, args.apiElements, args.apiElements ? 1 : 0);
        // Without a locate callback UpdateActions hides "ActionLocate", and the double click then
        // does nothing.
        options.OnLocate = args.locate;
        if (args.closed)
            options.OnClose = [closed = args.closed](TfrmFavorites*) { closed(); };
        // Set before showing, so that showEvent and the first refresh of the actions already work
        // with the new options.
        window->SetOptions(options);
        window->show();
        window->raise();
    };
    // A window's "Включить в избранное" reads the object's place first: a read the database did not
    // answer is said here, and the window stays as it was.
    services.AddToFavorites = [](const QString& text, int flags, QWidget* owner) {
        // An owner that is not a managed form becomes null, has no session, and nothing is added.
        // The flags are the duplicate mode passed down to AddObjectToFavoritesFolder.
        RunReadingCommand([&] { AddObjectToFavorites(dynamic_cast<TManagedForm*>(owner), text, flags); });
    };
    services.SelectFavorite = [](TAPIElements* allowed, int mode, QWidget* owner) {
        TFavoritesOptions options = OptionsFor(owner, allowed, mode);
        // The owner is set here but not by the Favorites service above, so only the picker is tied
        // to the window that asked for it.
        options.OwnerWindow = owner;
        return SelectModal(nullptr, options);
    };
}
