/*
 * Deletes a codifier object, or a catalogue object coded in it, after either a plain question or a
 * window that shows in a tree what depends on the object. DeleteCodificationObject evaluates
 * hasCodificationLinks to choose between the two; on the window route SetDeletingObject has to run
 * before exec, because it picks the page and makes the root node. The tree is read level by level:
 * expanding a node calls Fill, which first lets NodeChosen set varDependedObjects and then
 * evaluates the child expressions against the shared variables_. Both routes end in
 * DeleteWithEntry, and the window reports success through deleted_.
 */
#include "Client/tools/codifier/CodificationDelete.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/LoadObjects.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QAction>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

namespace {

// Data kept in column 0 of a tree item: the object's pointer as an integer, the name of its node
// description, and the mark that its children were read. A new item has no such mark, which reads
// as false, so it counts as not yet read.
constexpr int kObjectRole = Qt::UserRole + 1;
constexpr int kDescriptionRole = Qt::UserRole + 2;
constexpr int kFilledRole = Qt::UserRole + 3;

const QString& Tool() {
    static const QString tool = QStringLiteral("codifier");
    return tool;
}

// The name is the key under which the page's node descriptions are looked up, and the same strings
// serve as object names of the widgets in the constructor. SubObject leaves the switch to share
// the last return, which also gives a value outside the enum an answer.
QString TreeName(TCodificationDeletePage page) {
    switch (page) {
    case TCodificationDeletePage::GroupOrCode:
        return QStringLiteral("tvGroupOrCode");
    case TCodificationDeletePage::TableBased:
        return QStringLiteral("tvTableBased");
    case TCodificationDeletePage::SubObject:
        break;
    }
    return QStringLiteral("tvSubObject");
}

// Lets a caller test one pointer: a missing space and a space without an evaluator both come back
// as null.
osys::ocl::Evaluator* EvaluatorOf(TObjectSpace* space) {
    return space ? space->Evaluator() : nullptr;
}

// The objects an object's derived "dependedObjects" gives; deleted ones left out.
osys::ObjectList DependedOf(osys::ocl::Evaluator* ocl, osys::Object* object) {
    osys::ObjectList list;
    if (!ocl || !object || object->isDeleted())
        return list;
    // The indexOf test keeps the first occurrence and its place, so a result of A, B, A becomes A,
    // B.
    for (osys::Object* o : ocl->evaluate(QStringLiteral("dependedObjects"), object).objects())
        if (o && !o->isDeleted() && list.indexOf(o) < 0)
            list.add(o);
    return list;
}

// Objects of the codifier itself (groups, tables, entries, codes ...), as against catalogue objects.
bool IsCodifierObject(const osys::Object* object) {
    // Null answers false, and NodeChosen counts on it: ObjectOf gives null for a deleted object,
    // and the climb then goes on to the parent.
    return object && object->isA(QStringLiteral("CodificationRootObject"));
}

// The texts stay plain UTF-8 literals here and are translated at each lookup, so building the
// table does not depend on the localization being ready.
struct TDeleteRow {
    const char* cls;
    const char* caption;
    const char* question;
    int help;
    TCodificationDeletePage page;
};

// By class, exact: the first row the object's class is.
const TDeleteRow kDeleteRows[] = {
    {"CodificationGroup", "Удаление группы кодификации", "Удалить группу кодификации?", 327,
     TCodificationDeletePage::GroupOrCode},
    {"CodificationTable", "Удаление таблицы кодификации", "Удалить таблицу кодификации?", 328,
     TCodificationDeletePage::TableBased},
    {"CodificationAttribute", "Удаление атрибута кодификации", "Удалить атрибут кодификации?", 321,
     TCodificationDeletePage::TableBased},
    {"CodificationAttributeItem", "Удаление значения атрибута кодификации",
     "Удалить значение атрибута кодификации?", 324, TCodificationDeletePage::TableBased},
    {"CodificationTemplate", "Удаление шаблона кодификации", "Удалить шаблон кодификации?", 329,
     TCodificationDeletePage::TableBased},
    {"CodificationTemplateItem", "Удаление элемента шаблона кодификации",
     "Удалить элемент шаблона кодификации?", 330, TCodificationDeletePage::TableBased},
    {"CodificationCode", "Удаление кода", "Удалить код?", 325, TCodificationDeletePage::GroupOrCode},
};

} // namespace

// Starts from the general texts and lets a matching row overwrite them. Null, or a class without a
// row, keeps the defaults: help context 0 and the SubObject page. An object matched by the first
// row gets the group's texts, help context 327 and the GroupOrCode page.
TCodificationDeleteKind CodificationDeleteKind(osys::Object* object) {
    TCodificationDeleteKind kind;
    kind.caption = LocalizeString(QStringLiteral("Удаление..."));
    kind.question = LocalizeString(QStringLiteral("Удалить...?"));
    if (!object)
        return kind;
    // The search stops at the first match, so the order of the rows would decide for an object
    // that isA accepts for two of them.
    for (const TDeleteRow& row : kDeleteRows)
        if (object->isA(QString::fromUtf8(row.cls))) {
            kind.caption = LocalizeString(QString::fromUtf8(row.caption));
            kind.question = LocalizeString(QString::fromUtf8(row.question));
            kind.helpContext = row.help;
            kind.page = row.page;
            break;
        }
    return kind;
}

// The space is only referred to, not owned. With a null space the window still builds, but no
// variable is declared and the nodes get neither expression texts nor children, since both need
// its evaluator.
TfrmCodificationDelete::TfrmCodificationDelete(TObjectSpace* space, QWidget* parent)
    : TManagedForm(parent), space_(space), variables_(std::make_unique<osys::ocl::Variables>()),
      depended_(std::make_unique<osys::ObjectList>()) {
    setObjectName(QStringLiteral("frmCodificationDelete"));
    setWindowTitle(LocalizeString(QStringLiteral("Удаление...")));
    auto* layout = new QVBoxLayout(this);
    // The pages have no tabs: the deleted object's class chooses the one shown.
    pcPages = new QStackedWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    auto makeTree = [this](const char* name) {
        auto* tree = new QTreeWidget(pcPages);
        tree->setObjectName(QString::fromLatin1(name));
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setIconSize(QSize(16, 16));
        // Children are read when a node is opened and not when it is made, so a large dependency
        // tree costs only the branches the user looks at.
        connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
        // The signal also carries the previous item, which the lambda leaves out. The current one
        // is null when nothing is chosen; NodeChosen then empties the dependent objects.
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* item) { NodeChosen(item); });
        pcPages->addWidget(tree);
        return tree;
    };
    tvGroupOrCode = makeTree("tvGroupOrCode");
    tvTableBased = makeTree("tvTableBased");
    tvSubObject = makeTree("tvSubObject");
    layout->addWidget(pcPages, 1);

    AddCodifierButtons(layout, this, btnInfo, btnOK, btnCancel);
    btnOK->setDefault(true);

    actDelete = new QAction(LocalizeString(QStringLiteral("Удалить")), this);
    actDelete->setShortcut(Qt::Key_Delete);
    actCancel = new QAction(LocalizeString(QStringLiteral("О&тмена")), this);
    actCollapse = new QAction(LocalizeString(QStringLiteral("Свернуть дерево")), this);
    actCollapse->setShortcut(Qt::Key_F5);
    actInfo = new QAction(LocalizeString(QStringLiteral("Подробнее...")), this);
    actInfo->setShortcut(Qt::Key_F3);
    // A shortcut works only once its action belongs to a widget, hence addAction. actCancel has no
    // shortcut and is left out.
    for (QAction* a : {actDelete, actCollapse, actInfo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    ConnectGuarded(actDelete, &QAction::triggered, this, [this] {
        try {
            DeleteObject();
        } catch (const std::exception& e) {
            // The window stays open: nothing was deleted.
            ShowCommandFailure(e);
        }
    });
    ConnectGuarded(actCancel, &QAction::triggered, this, [this] { reject(); });
    ConnectGuarded(actCollapse, &QAction::triggered, this, [this] {
        if (QTreeWidget* tree = VisibleTree())
            tree->collapseAll();
    });
    ConnectGuarded(actInfo, &QAction::triggered, this, [this] { ShowInfo(); });
    // The buttons trigger the actions instead of calling the methods, so a click and a shortcut
    // take the same path, including the failure handling around the deletion.
    ConnectGuarded(btnOK, &QPushButton::clicked, actDelete, &QAction::trigger);
    ConnectGuarded(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    ConnectGuarded(btnInfo, &QPushButton::clicked, actInfo, &QAction::trigger);
    connect(actInfo, &QAction::changed, btnInfo, [this] { btnInfo->setEnabled(actInfo->isEnabled()); });
    // The variables are declared with their class while still null or empty, so that an expression
    // naming one of them finds a typed variable from the start. Later calls under the same names
    // replace the values.
    if (space_ && space_->GetSystem()) {
        const osys::Model& model = space_->GetSystem()->model();
        variables_->setObject(QStringLiteral("varDeletingObject"), nullptr,
                              model.findClass(QStringLiteral("BusinessClassesRoot")));
        variables_->setList(QStringLiteral("varDependedObjects"), osys::ObjectList(),
                            model.findClass(QStringLiteral("BusinessClassesRoot")));
        // The node whose children are read: compared by identity, never written into the text.
        variables_->setObject(QStringLiteral("varNode"), nullptr,
                              model.findClass(QStringLiteral("BusinessClassesRoot")));
    }
    resize(480, 420);
    UpdateActions();
}

// Defined here because the header only declares Variables and ObjectList, and a unique_ptr needs
// the complete type to destroy what it holds.
TfrmCodificationDelete::~TfrmCodificationDelete() = default;

QTreeWidget* TfrmCodificationDelete::VisibleTree() const {
    return qobject_cast<QTreeWidget*>(pcPages->currentWidget());
}

const osys::ObjectList& TfrmCodificationDelete::DependedObjects() const {
    return *depended_;
}

// Can be called again for another object. The old nodes go first because they hold raw pointers to
// the former objects, and page_ has to be set before MakeItem runs, which looks up the node
// description among those of that page.
void TfrmCodificationDelete::SetDeletingObject(osys::Object* object) {
    for (QTreeWidget* tree : {tvGroupOrCode, tvTableBased, tvSubObject})
        tree->clear();
    deleting_ = object;
    depended_->clear();
    const TCodificationDeleteKind kind = CodificationDeleteKind(object);
    setWindowTitle(kind.caption);
    question_ = kind.question;
    if (kind.helpContext)
        SetHelpContext(kind.helpContext);
    page_ = kind.page;
    QTreeWidget* tree = page_ == TCodificationDeletePage::GroupOrCode  ? tvGroupOrCode
                        : page_ == TCodificationDeletePage::TableBased ? tvTableBased
                                                                       : tvSubObject;
    pcPages->setCurrentWidget(tree);
    // Set before the root is made, since MakeItem already evaluates the root's text expression
    // with these variables.
    if (space_ && space_->GetSystem())
        variables_->setObject(QStringLiteral("varDeletingObject"), object,
                              space_->GetSystem()->model().findClass(QStringLiteral("BusinessClassesRoot")));
    if (!object)
        return;
    // The root's description is the page's first node of the object's class.
    for (const osys::NodeDescription& node : ToolDeclarations(Tool()).Tree(TreeName(page_)).nodes)
        if (object->isA(node.contextClass)) {
            QTreeWidgetItem* root = MakeItem(node.name, object);
            tree->addTopLevelItem(root);
            // Making the root current fires NodeChosen, so the dependent objects of the deleted
            // object are known before a node is opened.
            tree->setCurrentItem(root);
            break;
        }
    UpdateActions();
}

// A deleted object is answered as null, so callers need only the null test. The deletion flag is
// read through the stored pointer, which means the object's memory must outlive the item that
// refers to it.
osys::Object* TfrmCodificationDelete::ObjectOf(const QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    auto* object = reinterpret_cast<osys::Object*>(item->data(0, kObjectRole).value<quintptr>());
    return object && !object->isDeleted() ? object : nullptr;
}

// The object must not be null: its class is asked below without a test, and both callers check
// before they call. The returned item belongs to no tree yet, so the caller has to attach or
// delete it.
QTreeWidgetItem* TfrmCodificationDelete::MakeItem(const QString& description, osys::Object* object) {
    // Held here until handed out: the text below is read from the catalogue, which may turn the read down.
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    item->setData(0, kDescriptionRole, description);
    // The loop does not stop at a match, so with two descriptions of one name the last would be
    // used. Fill searches in the same way, which keeps a node's text and its children on the same
    // description.
    const osys::NodeDescription* node = nullptr;
    for (const osys::NodeDescription& n : ToolDeclarations(Tool()).Tree(TreeName(page_)).nodes)
        if (n.name == description)
            node = &n;
    QString text;
    // Without an evaluator or a matching description the text stays empty; the node is still made
    // and keeps its object.
    if (osys::ocl::Evaluator* ocl = EvaluatorOf(space_); ocl && node) {
        const osys::ocl::Result r = ocl->evaluate(node->textExpression, object, variables_.get());
        text = r.value().asString();
    }
    // An empty attribute value is one no object can be coded with: it says so in red.
    if (object->isA(QStringLiteral("CodificationAttributeItem")) && text.trimmed().isEmpty()) {
        text = NotUsedText();
        item->setForeground(0, QBrush(Qt::red));
    }
    item->setText(0, text);
    // A pair stands for its material here (under its sortament).
    TTreeNodeImage image;
    image.object = object;
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        image.data = pair->GetMaterial();
    // The second argument tells whether this kind of node can have children. An index that is
    // negative afterwards leaves the item without an icon.
    SetCodificationNodeImage(image, node && !node->parts.isEmpty());
    if (TCodificationDM* dm = dmCodification(); dm && image.ImageIndex >= 0)
        item->setIcon(0, dm->ImageListTreeView->Icon(image.ImageIndex));
    // The arrow is a promise made from the description alone, as the children have not been read.
    // Without it a childless item would offer nothing to expand and Fill would not be reached;
    // Fill takes the arrow back when no child turns up.
    if (node && !node->parts.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item.release();
}

// The dependent objects of a node are those of its nearest codifier node: a sortament under a group
// shows that group's objects only, whichever node was chosen before. Under a deleted attribute value
// only the objects coded with that value count.
void TfrmCodificationDelete::NodeChosen(QTreeWidgetItem* item) {
    TWaitCursor wait;
    depended_->clear();
    osys::ocl::Evaluator* ocl = EvaluatorOf(space_);
    const QTreeWidgetItem* owner = item;
    // The item itself is tried first, then its parents. For a sortament node under a group the
    // climb ends at the group; if no codifier node is met, owner ends as null and the dependent
    // objects stay empty.
    while (owner && !IsCodifierObject(ObjectOf(owner)))
        owner = owner->parent();
    if (owner) {
        *depended_ = DependedOf(ocl, ObjectOf(owner));
        // Keeps what both lists hold, in the order of the node's own list: if the node gives A, B,
        // C and the deleted value gives B, D, only B remains. On the value's own node the two
        // lists would be the same, so the step is passed over.
        if (deleting_ && deleting_->isA(QStringLiteral("CodificationAttributeItem")) &&
            ObjectOf(owner) != deleting_) {
            const osys::ObjectList ofValue = DependedOf(ocl, deleting_);
            osys::ObjectList both;
            for (osys::Object* o : *depended_)
                if (ofValue.indexOf(o) >= 0)
                    both.add(o);
            *depended_ = both;
        }
    }
    // Published even when the list is empty; otherwise the child expressions would go on reading
    // the objects of the node chosen before.
    if (space_ && space_->GetSystem())
        variables_->setList(QStringLiteral("varDependedObjects"), *depended_,
                            space_->GetSystem()->model().findClass(QStringLiteral("BusinessClassesRoot")));
    UpdateActions();
}

// Reads one level of children, once per node. The dependent objects are switched to this node for
// the reading and back to the chosen node at the end, because a node can be expanded without being
// the current one.
void TfrmCodificationDelete::Fill(QTreeWidgetItem* item) {
    if (!item || item->data(0, kFilledRole).toBool())
        return;
    // Marked before anything is read, so that expanding the node again, during the reading or
    // after it, does not add the same children twice.
    item->setData(0, kFilledRole, true);
    osys::Object* object = ObjectOf(item);
    osys::ocl::Evaluator* ocl = EvaluatorOf(space_);
    if (!object || !ocl)
        return;
    TWaitCursor wait;
    const QString description = item->data(0, kDescriptionRole).toString();
    const osys::NodeDescription* node = nullptr;
    for (const osys::NodeDescription& n : ToolDeclarations(Tool()).Tree(TreeName(page_)).nodes)
        if (n.name == description)
            node = &n;
    if (!node)
        return;
    // The children read the dependent objects of this node's codifier ancestor.
    NodeChosen(item);
    // The new items are gathered apart from the tree. If a later child fails, the catch below
    // deletes them and the branch does not show half its children; on success addChildren hands
    // them to the item.
    QList<QTreeWidgetItem*> children;
    // A non-null evaluator above implies a non-null space_, so the pointer is used here without a
    // test.
    variables_->setObject(QStringLiteral("varNode"), object,
                          space_->GetSystem()->model().findClass(QStringLiteral("BusinessClassesRoot")));
    try {
        // A table's entries are ordered by their objects' display values: fetched first, with progress.
        if (auto* table = dynamic_cast<TCodificationTable*>(object)) {
            osys::ObjectList subObjects;
            for (TPropHavingObject* sub : table->GetSubObject())
                if (sub && !sub->isDeleted())
                    subObjects.add(sub);
            if (subObjects.count() > 0)
                LoadObjects(this, subObjects, QStringLiteral("displayValue"), QString(), true, windowTitle());
        }
        // Children come in the order of the parts and, within a part, in the order its expression
        // gives. The part's descriptionName is stored on the child, and that is how the next Fill
        // finds the parts for the level below.
        for (const osys::ListPart& part : node->parts)
            for (osys::Object* child :
                 ocl->evaluate(part.elementExpression, object, variables_.get()).objects())
                if (child && !child->isDeleted())
                    children << MakeItem(part.descriptionName, child);
    } catch (const std::exception& e) {
        qDeleteAll(children);
        ShowCommandFailure(e);
        return;
    }
    item->addChildren(children);
    if (children.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // What is chosen decides the dependent objects again.
    NodeChosen(VisibleTree() ? VisibleTree()->currentItem() : item);
}

void TfrmCodificationDelete::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    btnOK->setFocus();
}

// Deletion depends on deleting_ alone, so moving through the tree does not change what will be
// deleted. The information command depends on the current node and its class.
void TfrmCodificationDelete::UpdateActions() {
    osys::Object* current = VisibleTree() ? ObjectOf(VisibleTree()->currentItem()) : nullptr;
    bool info = current != nullptr;
    if (info) {
        if (current->isA(QStringLiteral("CodificationAttributeItem")) ||
            current->isA(QStringLiteral("CodificationCode")))
            info = false;
        else if (auto* entry = dynamic_cast<TSubObjectInTable*>(current)) {
            // A table entry is judged by the object it stands for. Only a TSelectedAbleObject can
            // refuse, through GetCategoriesPermited; with another kind of object the information
            // stays available.
            auto* sub = dynamic_cast<TSelectedAbleObject*>(entry->GetSubObject());
            info = !sub || sub->GetCategoriesPermited();
        } else if (!IsCodifierObject(current)) {
            if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(current))
                info = selectable->GetCategoriesPermited();
            // An instance's information is its codification's, opened by the codifier window.
            if (info && current->isA(QStringLiteral("SortamentEx")))
                info = bool(WizardSlots().ShowCodificationObjectInfo);
        }
    }
    actInfo->setEnabled(info);
    btnInfo->setEnabled(info);
    actDelete->setEnabled(deleting_ && !deleting_->isDeleted());
    btnOK->setEnabled(actDelete->isEnabled());
}

// The state is worked out anew first, because the object may have been deleted since the last
// update. An enabled action then also means that the current node has a live object, so current
// needs no null test.
void TfrmCodificationDelete::ShowInfo() {
    UpdateActions();
    if (!actInfo->isEnabled())
        return;
    osys::Object* current = ObjectOf(VisibleTree()->currentItem());
    // An instance is shown through its codification object by the wizard slot, not by
    // ShowObjectInfo, and the method ends here even if the slot is empty.
    if (auto* instance = dynamic_cast<TSortamentEx*>(current)) {
        if (WizardSlots().ShowCodificationObjectInfo)
            WizardSlots().ShowCodificationObjectInfo(instance->GetCodificationObject(), false, QString());
        return;
    }
    ShowObjectInfo(current);
}

namespace {

// The last code of an entry goes with the entry (an entry without codes would still count the object
// as a member of the table): deleting the entry takes its codes along in one atomic deletion, so a
// refusal leaves both as they were.
void DeleteWithEntry(osys::Object* object) {
    osys::Object* target = object;
    // Both conditions are needed. An entry holding codes X and Y loses only X when X is deleted;
    // an entry holding X alone becomes the target itself. The identity test makes sure that the
    // single code is this one.
    if (auto* code = dynamic_cast<TCodificationCode*>(object))
        if (TSubObjectInTable* entry = code->GetInTable();
            entry && entry->GetCodificationCode().Count() == 1 && entry->GetCodificationCode()[0] == code)
            target = entry;
    target->deleteObject();
}

} // namespace

void TfrmCodificationDelete::DeleteObject() {
    if (!deleting_ || deleting_->isDeleted())
        return;
    TWaitCursor wait;
    // If this throws, neither the flag nor accept is reached: the window stays open and Deleted()
    // still answers false.
    DeleteWithEntry(deleting_);
    deleted_ = true;
    accept();
}

bool DeleteCodificationObject(osys::Object* object) {
    if (!object || object->isDeleted())
        return false;
    TObjectSpace* space = FindObjectSpace(object);
    osys::ocl::Evaluator* ocl = EvaluatorOf(space);
    try {
        // Without an evaluator links is false and the plain question is asked.
        const bool links = ocl && ocl->evaluate(QStringLiteral("hasCodificationLinks"), object).isTrue();
        if (!links) {
            if (!ConfirmWarningDlg(CodificationDeleteKind(object).question))
                return false;
            DeleteWithEntry(object);
            return true;
        }
        // The result of exec is not used. Deleted() is the measure, as it turns true only after
        // the deletion has returned. The window's delete action shows its own failures, so the
        // catch below serves the direct route and the work of preparing the window.
        TfrmCodificationDelete form(space);
        form.SetDeletingObject(object);
        form.exec();
        return form.Deleted();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return false;
    }
}
