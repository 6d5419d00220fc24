/*
 * Finds the tree node of a model object and words the reasons why an object cannot be seen. The
 * lookups read the object's list of parents by member name, turn it round so the root comes first,
 * and make a bookmark of object identities that the tree view follows down. Members are looked up
 * by name at run time, so the same code serves classes that share no C++ type with these members.
 * The last function hooks the catalogue lookup into the tree views as their default locator.
 */
#include "Client/ui/TreeElementLocator.h"

#include "Client/base/DialogTools.h"
#include "Client/model/BusinessClasses.h"

#include "platform/objectsystem/core/Object.h"

namespace {

// A boolean or list member read by name; a missing member counts as false or empty. A read the database
// turned down goes up: the locate that asks tells it, and never names a reason it could not read.
bool BoolOf(osys::Object* object, const char* name) {
    if (!object)
        return false;
    const osys::MemberInfo* m = object->findMember(QString::fromLatin1(name));
    return m && m->isAttribute() && object->getBoolean(m->index);
}

// Copies the members of a list into a plain list, so callers can reverse and extend it without
// touching the model. A name that belongs to an attribute gives an empty list, as a missing one
// does.
QList<osys::Object*> ListOf(osys::Object* object, const char* name) {
    QList<osys::Object*> out;
    if (!object)
        return out;
    const osys::MemberInfo* m = object->findMember(QString::fromLatin1(name));
    if (!m || m->isAttribute())
        return out;
    for (osys::Object* o : object->list(m->index).items())
        out << o;
    return out;
}

QString DisplayValueOf(osys::Object* object) {
    const osys::MemberInfo* m = object->findMember(QStringLiteral("displayValue"));
    return m && m->isAttribute() ? object->getString(m->index) : QString();
}

struct TReason {
    int bit;
    const char* text;
    bool (*holds)(osys::Object* object);
};

// The order of the rows is the order of the lines in the message. Each test runs only when its bit
// is set, and gets an object that is not null.
const TReason kReasons[] = {
    {vmAbility, "включен режим \"Показать материалы с учетом применяемости\"",
     [](osys::Object* o) {
         // An object that is not a TBusinessClassesRoot has no configuration to ask, so this
         // reason does not hold for it. The configuration's own switch must also be on, whatever
         // the mode bit says.
         auto* root = dynamic_cast<TBusinessClassesRoot*>(o);
         TUserConfig* config = root ? root->GetCurrentConfig() : nullptr;
         return config && config->GetAbilityChecked() && !BoolOf(o, "abilited");
     }},
    {vmCategories, "используется фильтр по категориям",
     [](osys::Object* o) { return !BoolOf(o, "categoriesPermited") || !BoolOf(o, "categoriesVisible"); }},
    {vmComposites, "включен режим \"Показать материалы с учетом композитов\"",
     [](osys::Object* o) {
         // A material group gets this reason without its flag being read; a material gets it only
         // when its flag is false. Other classes do not get it.
         return o->isA(QStringLiteral("MaterialGroup")) ||
                (o->isA(QStringLiteral("Material")) && !BoolOf(o, "visibleAsComposite"));
     }},
    {vmGluing, "включен режим \"Показать материалы с учетом склеиваемости\"",
     [](osys::Object*) { return true; }},
    {vmCouple, "включен режим \"Показать материалы с учетом пар\"", [](osys::Object*) { return true; }},
    {vmOther, "не удовлетворяет текущему режиму", [](osys::Object*) { return true; }},
};

osys::TreeBookMark BookMarkOfChain(const QList<osys::Object*>& rootFirst, bool expand) {
    osys::TreeBookMark mark;
    for (osys::Object* o : rootFirst)
        mark.path << osys::ObjectIdentity::of(o);
    mark.expand = expand;
    return mark;
}

} // namespace

QString ObjectNotFoundText(osys::Object* object, int modes) {
    if (!object || modes == 0)
        return QString();
    QString text = QStringLiteral("%1\n\nНе удается найти объект\nПричина:").arg(DisplayValueOf(object));
    for (const TReason& reason : kReasons) {
        // With modes 3 (1 and 2) only the first two tests run; the bit test comes first and
        // short-circuits the rest.
        const bool holds = (modes & reason.bit) && reason.holds(object);
        if (holds)
            text += QStringLiteral("\n- ") + QString::fromUtf8(reason.text);
    }
    return text;
}

void ExplainObjectNotFound(osys::Object* object, int modes) {
    const QString text = ObjectNotFoundText(object, modes);
    if (!text.isEmpty())
        ShowWarning(text);
}

osys::TreeBookMark TAbsTreeElementTreeViewManager::BookMarkOf(osys::Object* element, bool expand) {
    if (!element || element->isDeleted() || !element->isA(QStringLiteral("AbsTreeElement")))
        return {};
    // The list begins with the element itself, so after the reversal the element ends the path and
    // need not be appended.
    QList<osys::Object*> chain = ListOf(element, "selfAndParents");
    std::reverse(chain.begin(), chain.end());
    return BookMarkOfChain(chain, expand);
}

TBoldTreeNode TAbsTreeElementTreeViewManager::LocateNode(TcxBoldTreeView* view, osys::Object* element,
                                                         bool expand) {
    if (!view)
        return {};
    // The bookmark comes before the display pass, so an object that cannot be located does not
    // cost one.
    const osys::TreeBookMark mark = BookMarkOf(element, expand);
    if (mark.isEmpty())
        return {};
    view->DisplayAll();
    return view->LocateBookMark(mark);
}

void TAbsTreeElementTreeViewManager::LocateNodeLater(TcxBoldTreeView* view, osys::Object* element) {
    // The path is taken from the parents the element has now, not from those it has when the tree
    // is displayed.
    const osys::TreeBookMark mark = BookMarkOf(element, false);
    if (view && !mark.isEmpty())
        view->LocateBookMarkLater(mark);
}

TBoldTreeNode TAbsTreeElementTreeViewManager::FindChildNode(TcxBoldTreeView* view, const TBoldTreeNode& start,
                                                            osys::Object* object) {
    if (!view || !start || !object)
        return {};
    QAbstractItemModel* model = view->model();
    auto childHolding = [&](const TBoldTreeNode& node, osys::Object* wanted) -> TBoldTreeNode {
        const QModelIndex parent = node.Index();
        // A model that loads children on demand reports only the loaded rows in rowCount, so they
        // are fetched before the search.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const TBoldTreeNode child = view->NodeOf(model->index(r, 0, parent));
            if (child.Object() == wanted)
                return child;
        }
        return {};
    };
    // allParents: the direct parent first, the root last.
    const QList<osys::Object*> parents = ListOf(object, "allParents");
    // With parents P, G, R and the start on R, position is 2: the loop steps to G, then to P, and
    // the object is looked for under P. When the start's object is not among the parents, position
    // is -1, the loop is skipped and only the start's direct children are searched.
    int position = parents.indexOf(start.Object());
    TBoldTreeNode node = start;
    while (position > 0) {
        --position;
        const TBoldTreeNode next = childHolding(node, parents[position]);
        // After a failed step the object is still looked for among the children of the last node
        // reached.
        if (!next)
            break;
        view->expand(node.Index());
        node = next;
    }
    view->expand(node.Index());
    return childHolding(node, object);
}

TBoldTreeNode LocateLeafInTreeView(TcxBoldTreeView* view, osys::Object* element) {
    if (!view || !element)
        return {};
    // This list does not count on holding the element, so it is appended after the reversal. An
    // object without the member gives a path of itself alone.
    QList<osys::Object*> chain = ListOf(element, "allParentNodes");
    std::reverse(chain.begin(), chain.end());
    chain << element;
    view->DisplayAll();
    return view->LocateBookMark(BookMarkOfChain(chain, false));
}

void LocateAdmElementInTreeView(TcxBoldTreeView* view, osys::Object* element) {
    if (!view || !element)
        return;
    QList<osys::Object*> chain = ListOf(element, "allParents");
    std::reverse(chain.begin(), chain.end());
    chain << element;
    view->DisplayAll();
    view->LocateBookMark(BookMarkOfChain(chain, false));
}

void InstallTreeElementLocator() {
    // LocateNode is static and needs no state, so the first argument is ignored and nullptr is
    // passed.
    TcxBoldTreeView::SetDefaultNodeLocator(
        [](void*, TcxBoldTreeView* view, osys::Object* object, bool expand) {
            return TAbsTreeElementTreeViewManager::LocateNode(view, object, expand);
        },
        nullptr);
}
