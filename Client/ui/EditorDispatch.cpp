#include "Client/ui/EditorDispatch.h"

#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ModelSlots.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/TreeElementLocator.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/model/Model.h"
#include "platform/objectsystem/ocl/Error.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QHash>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

const TDialogSettings DialogSettingsInform{dmInform, nullptr};
const TDialogSettings DialogSettingsNew{dmAdd, nullptr};
const TDialogSettings DialogSettingsEdit{dmEdit, nullptr};

void InitNewObjectParams(TNewObjectParams& params) {
    params = TNewObjectParams{};
    params.Settings = DialogSettingsInform;
}

namespace {

struct Registry {
    QHash<int, TEditorOpener> openers;
    ICustomTracerPtr tracer;
};

Registry& registry() {
    static Registry r;
    return r;
}

void trace(const QString& text) {
    if (registry().tracer)
        registry().tracer->Trace(text);
}

// The single link of that name; none when the class has no such link or it is empty.
osys::Object* LinkOf(osys::Object* object, const char* member) {
    const osys::MemberInfo* info = object ? object->findMember(QString::fromLatin1(member)) : nullptr;
    if (!info || !info->isLink() || info->isMulti())
        return nullptr;
    return object->link(info->index);
}

const osys::ObjectList* ListOf(osys::Object* object, const char* member) {
    const osys::MemberInfo* info = object ? object->findMember(QString::fromLatin1(member)) : nullptr;
    if (!info || !info->isMulti())
        return nullptr;
    return &object->list(info->index);
}

// How a row finds the object it opens the window for and the parent it passes.
enum class Target {
    Self,         // the object; no parent
    SelfInGroup,  // the object; its partOf as parent
    Group,        // the object; its partOf, its class (and a property group's domain)
    GroupInfo,    // the object; its class (and a property group's domain)
    NativeObject, // the codification object's native object
    FirstProxy,   // the document's first proxy; its partOf
    Template,     // the object; its template as parent
    SubObject,    // the dispatch starts again with the sub-object
};

constexpr int kCallersMode = -1;

struct Row {
    const char* className;
    TEditorKind kind;
    Target target;
    int mode;          // a fixed mode, or the caller's
    bool resultCounts; // false: the row answers false whatever the editor did
};

using K = TEditorKind;
using T = Target;

// First matching class wins.
const Row kEditRows[] = {
    {"SortamentEx", K::SortamentExWizard, T::Self, kCallersMode, true},
    {"Material", K::MaterialWizard, T::SelfInGroup, kCallersMode, true},
    {"GOST_Proxy", K::DocumentWizard, T::SelfInGroup, kCallersMode, true},
    {"Sortament", K::SortamentWizard, T::SelfInGroup, kCallersMode, true},
    {"SortamentMember", K::SortamentMemberWizard, T::SelfInGroup, kCallersMode, true},
    {"Context", K::ContextWizard, T::SelfInGroup, kCallersMode, true},
    {"PropDef", K::PropDefWizard, T::SelfInGroup, kCallersMode, true},
    {"AbsTreeNode", K::GroupWizard, T::Group, kCallersMode, true},
    {"ClassificationLeaf", K::ClassificationLeafEditor, T::Self, kCallersMode, true},
    {"ClassificationNode", K::ClassificationNodeEditor, T::Self, kCallersMode, true},
    {"Coating", K::CoatingWizard, T::SelfInGroup, kCallersMode, true},
    {"TypoSizeValue", K::TypoSizesEditor, T::Self, dmEdit, false},
    {"CodificationObject", K::CodifierWindow, T::NativeObject, dmEdit, false},
    {"CompositePart", K::CompositePartEditor, T::Self, dmEdit, false},
    {"Supplier", K::SupplierWizard, T::SelfInGroup, kCallersMode, true},
};

const Row kInfoRows[] = {
    {"SortamentEx", K::SortamentExWizard, T::Self, kCallersMode, true},
    {"Material", K::MaterialWizard, T::SelfInGroup, kCallersMode, true},
    {"GOST_Proxy", K::DocumentWizard, T::SelfInGroup, kCallersMode, true},
    {"GOST", K::DocumentWizard, T::FirstProxy, kCallersMode, true},
    {"Sortament", K::SortamentWizard, T::Self, kCallersMode, true},
    {"SortamentMember", K::SortamentMemberWizard, T::Self, kCallersMode, true},
    {"Context", K::ContextWizard, T::Self, kCallersMode, true},
    {"PropDef", K::PropDefWizard, T::Self, kCallersMode, true},
    {"AbsTreeNode", K::GroupWizard, T::GroupInfo, kCallersMode, true},
    {"PropValue", K::PropValueDialog, T::Self, dmInform, true},
    {"ClassificationLeaf", K::ClassificationLeafEditor, T::Self, kCallersMode, true},
    {"ClassificationNode", K::ClassificationNodeEditor, T::Self, kCallersMode, true},
    {"DesignationPattern", K::DesignationPatternEditor, T::Self, dmInform, true},
    {"Coating", K::CoatingWizard, T::Self, kCallersMode, true},
    {"CodificationObject", K::CodifiedObjectInfo, T::Self, kCallersMode, true},
    {"CodificationGroup", K::CodificationGroupWizard, T::SelfInGroup, kCallersMode, true},
    {"CodificationAttribute", K::CodificationAttributeWizard, T::Self, kCallersMode, true},
    {"CodificationTable", K::CodificationTableWizard, T::Self, kCallersMode, true},
    {"CodificationTemplate", K::CodificationTemplateWizard, T::Self, kCallersMode, true},
    {"CodificationTemplateItem", K::CodificationTemplateItemWizard, T::Template, kCallersMode, true},
    {"SubObjectInTable", K::SortamentExWizard, T::SubObject, kCallersMode, true},
    {"CompositePart", K::CompositePartEditor, T::Self, dmInform, true},
    {"Supplier", K::SupplierWizard, T::Self, kCallersMode, true},
    {"CoatingEx", K::CoatingAssignment, T::Self, dmInform, true},
    {"AdmElement", K::AdmElementEditor, T::Self, dmInform, true},
};

// A sub-object in a table hands on to its sub-object; the cap guards against a damaged catalogue.
constexpr int kMaxHops = 4;

// The first row of the object's class, a sub-object handing on to its sub-object (object then is
// the one the row opens); none when no row matches.
template <size_t N> const Row* MatchRow(const Row (&rows)[N], osys::Object*& object) {
    for (int hop = 0; object && hop <= kMaxHops; ++hop) {
        const Row* row = nullptr;
        for (const Row& r : rows) {
            if (object->isA(QString::fromLatin1(r.className))) {
                row = &r;
                break;
            }
        }
        if (!row || row->target != T::SubObject)
            return row;
        object = LinkOf(object, "subObject");
    }
    return nullptr;
}

// Opens the window of the first matching row. Answers whether a row matched and what the window
// gave back.
template <size_t N>
bool Dispatch(const Row (&rows)[N], osys::Object* object, const TDialogSettings& settings,
              osys::Object*& result, const Row*& matched, const TAcceptedProc& accepted = {}) {
    const Row* row = MatchRow(rows, object);
    if (!row)
        return false;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings = settings;
    params.Accepted = accepted;
    if (row->mode != kCallersMode)
        params.Settings.Mode = quint8(row->mode);
    osys::Object* target = object;
    switch (row->target) {
    case T::SelfInGroup:
        params.Parent = LinkOf(object, "partOf");
        break;
    case T::Group:
    case T::GroupInfo:
        if (row->target == T::Group)
            params.Parent = LinkOf(object, "partOf");
        params.ObjectClass = object->classInfo();
        if (object->isA(QStringLiteral("PropDefGroup")))
            params.PropDefDomain = LinkOf(object, "propDefDomain");
        break;
    case T::NativeObject:
        target = LinkOf(object, "nativeObject");
        break;
    case T::FirstProxy: {
        const osys::ObjectList* proxies = ListOf(object, "gost_Proxy");
        target = proxies && proxies->count() > 0 ? proxies->at(0) : nullptr;
        params.Parent = LinkOf(target, "partOf");
        break;
    }
    case T::Template:
        params.Parent = LinkOf(object, "template");
        break;
    default:
        break;
    }
    if (!target)
        return false;
    matched = row;
    const auto it = registry().openers.constFind(int(row->kind));
    if (it == registry().openers.constEnd() || !*it) {
        trace(QStringLiteral("No editor registered for %1 (row %2)")
                  .arg(object->classInfo()->name)
                  .arg(int(row->kind)));
        return true;
    }
    result = (*it)(target, params);
    return true;
}

} // namespace

void InstallEditorDispatch() {
    TModelSlots& hooks = ModelSlots();
    hooks.EditObject = [](osys::Object* object, const TDialogSettings* settings) {
        return EditObject(object, settings);
    };
    hooks.ShowObjectInfo = [](osys::Object* object, const TDialogSettings* settings) {
        ShowObjectInfo(object, settings);
    };
}

void RegisterEditor(TEditorKind kind, TEditorOpener opener) {
    // The business objects' RunUpdate and RunInform open editors from the moment one exists.
    InstallEditorDispatch();
    if (opener)
        registry().openers.insert(int(kind), std::move(opener));
    else
        registry().openers.remove(int(kind));
}

TEditorOpener RegisteredEditor(TEditorKind kind) {
    return registry().openers.value(int(kind));
}

bool HasEditorFor(osys::Object* object, bool edit) {
    if (!object || object->isDeleted())
        return false;
    try {
        const Row* row = edit ? MatchRow(kEditRows, object) : MatchRow(kInfoRows, object);
        return row && registry().openers.value(int(row->kind));
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

void SetEditorDispatchTracer(ICustomTracerPtr tracer) {
    registry().tracer = std::move(tracer);
}

namespace {

// What the user knows the object by, as a refused save names it; empty when it has no display value.
QString KnownAs(osys::Object* object) {
    if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object))
        if (const QString shown = root->GetDisplayValue(); !shown.trimmed().isEmpty())
            return QStringLiteral("«%1»").arg(shown);
    return {};
}

// The editor's acceptance, which first reads what the user knows the object by as the editor accepts it
// (before its save; a refused save may free a new object or take the edit back): the refusal names the object
// as the user saw it last. A name that cannot be read leaves `known` as it was.
TAcceptedProc NamingAccepted(QString& known, const TAcceptedProc& accepted) {
    return [&known, accepted](osys::Object* object) {
        try {
            if (const QString now = KnownAs(object); !now.isEmpty())
                known = now;
        } catch (...) {
            // Only the name the refusal would give: the save's own failure is the one told.
            TellLater(std::current_exception());
        }
        if (accepted)
            accepted(object);
    };
}

} // namespace

bool EditObject(osys::Object* object, const TDialogSettings* settings, const TAcceptedProc& accepted) {
    if (!object || object->isDeleted())
        return false;
    // What the user knows the object by, read before the edit and again as the editor accepts it (a rename
    // the save could not write yet is what the window shows): a refused save names it.
    QString known;
    try {
        known = KnownAs(object);
        TDialogSettings s;
        CopyDialogRec(settings, DialogSettingsEdit, s);
        osys::Object* result = nullptr;
        const Row* row = nullptr;
        return Dispatch(kEditRows, object, s, result, row, NamingAccepted(known, accepted)) &&
               row->resultCounts && result != nullptr;
    } catch (const std::exception& e) {
        trace(QStringLiteral("EditObject: %1").arg(QString::fromUtf8(e.what())));
        // The window closed on a failure the user must hear of (a refused save above all).
        ShowCommandFailure(e, known);
    }
    return false;
}

void ShowObjectInfo(osys::Object* object, const TDialogSettings* settings) {
    if (!object || object->isDeleted())
        return;
    try {
        TDialogSettings s;
        CopyDialogRec(settings, DialogSettingsInform, s);
        osys::Object* result = nullptr;
        const Row* row = nullptr;
        Dispatch(kInfoRows, object, s, result, row);
    } catch (const std::exception& e) {
        trace(QStringLiteral("ShowObjectInfo: %1").arg(QString::fromUtf8(e.what())));
        // The information did not show: the user is told why (another program holding the file).
        ShowCommandFailure(e);
    }
}

namespace {

using osys::persist::Persistence;

// The objects of the class (or below it) whose stored members hold the values given (texts ignoring
// case), as the file holds them now: another session's rename, move or new object counts, a value it
// took away does not. This session's unsaved changes count as well. Without a store, the objects in
// memory. A read the database turns down goes up as it is: "no such object" is only known from rows
// that were read.
std::vector<osys::Object*> ObjectsHolding(osys::ObjectSpace& space, const osys::ClassInfo* cls,
                                          const std::vector<Persistence::MemberMatch>& match) {
    std::vector<osys::Object*> out;
    if (!cls)
        return out;
    for (const Persistence::MemberMatch& m : match)
        if (!cls->findMember(m.member))
            return out;
    if (auto* persistence = dynamic_cast<Persistence*>(space.persistenceHandler())) {
        for (osys::Object* o : persistence->findByMembers(cls, match))
            if (!o->isDeleted())
                out.push_back(o);
        return out;
    }
    for (osys::Object* o : space.knownExtent(cls)) {
        bool holds = !o->isDeleted();
        for (const Persistence::MemberMatch& m : match) {
            const osys::MemberInfo* mi = holds ? o->findMember(m.member) : nullptr;
            holds = mi && (mi->isLink() ? o->link(mi->index) == m.value.asObject()
                           : mi->type == osys::AttributeType::String
                               ? o->getString(mi->index).compare(m.value.asString(), Qt::CaseInsensitive) == 0
                               : o->value(mi->index) == m.value);
        }
        if (holds)
            out.push_back(o);
    }
    return out;
}

// The same with the "name" first among the members.
std::vector<osys::Object*> ObjectsNamed(osys::ObjectSpace& space, const osys::ClassInfo* cls,
                                        const QString& name, std::vector<Persistence::MemberMatch> match) {
    match.insert(match.begin(), {QStringLiteral("name"), osys::Value::string(name)});
    return ObjectsHolding(space, cls, match);
}

// The class of the objects a member of the object leads to; none without that member.
const osys::ClassInfo* TargetOf(osys::Object* object, const char* member) {
    const osys::MemberInfo* info = object ? object->findMember(QString::fromLatin1(member)) : nullptr;
    return info && info->isLink() ? info->target : nullptr;
}

} // namespace

osys::Object* FindLeafByName(const QString& name, osys::Object* group, osys::Object* excluded) {
    if (name.isEmpty() || !group)
        return nullptr;
    for (osys::Object* leaf : ObjectsNamed(group->space(), TargetOf(group, "leafs"), name,
                                           {{QStringLiteral("partOf"), osys::Value::object(group)}}))
        if (leaf != excluded)
            return leaf;
    return nullptr;
}

osys::Object* FindGroupByName(osys::Object* parent, osys::ObjectSpace* space, const osys::ClassInfo* cls,
                              osys::Object* propDefDomain, const QString& name, osys::Object* excluded) {
    const Persistence::MemberMatch top{QStringLiteral("partOf"), osys::Value::object(nullptr)};
    std::vector<osys::Object*> found;
    if (parent)
        found =
            ObjectsNamed(parent->space(), parent->space().model().findClass(QStringLiteral("AbsTreeNode")),
                         name, {{QStringLiteral("partOf"), osys::Value::object(parent)}});
    else if (propDefDomain)
        // The domain's top groups: its groups ("propDefGroup") without a parent.
        std::erase_if(
            found =
                ObjectsNamed(propDefDomain->space(), TargetOf(propDefDomain, "propDefGroup"), name, {top}),
            [propDefDomain](osys::Object* o) { return LinkOf(o, "propDefDomain") != propDefDomain; });
    else if (space && cls)
        found = ObjectsNamed(*space, cls, name, {top});
    for (osys::Object* o : found)
        if (o != excluded && o->isA(QStringLiteral("AbsTreeNode")))
            return o;
    return nullptr;
}

osys::Object* FindChildByName(osys::ocl::Evaluator& ocl, const QString& attribute, const QString& value,
                              osys::Object* owner, osys::Object* excluded, const QString& memberExpression) {
    if (!owner || value.isEmpty())
        return nullptr;
    try {
        // Where the attribute is a stored text, the file is asked first: the objects of that value as it
        // holds them now come into memory (another session's new object joins the lists it belongs to),
        // and only they are taken. An attribute the rows do not hold is compared as memory has it.
        std::optional<std::vector<osys::Object*>> stored;
        const osys::ClassInfo* elements =
            ocl.prepare(memberExpression, osys::ocl::Type::object(owner->classInfo()))->resultType().cls;
        const osys::MemberInfo* mi = elements ? elements->findMember(attribute) : nullptr;
        if (mi && mi->isAttribute() && !mi->isDerived() && mi->hasColumn() &&
            mi->type == osys::AttributeType::String &&
            dynamic_cast<Persistence*>(owner->space().persistenceHandler()))
            stored = ObjectsHolding(owner->space(), elements, {{attribute, osys::Value::string(value)}});
        const osys::ObjectList found = ocl.evaluate(memberExpression, owner).objects();
        if (auto* persistence = dynamic_cast<Persistence*>(owner->space().persistenceHandler()))
            persistence->fetchObjects(found.items());
        for (osys::Object* element : found) {
            if (!element || element == excluded || element->isDeleted())
                continue;
            if (stored && std::find(stored->begin(), stored->end(), element) == stored->end())
                continue;
            const osys::ocl::Result text = ocl.evaluate(attribute, element);
            if (text.value().asString().compare(value, Qt::CaseInsensitive) == 0)
                return element;
        }
    } catch (const osys::ocl::Error& e) {
        // The caller's expression does not fit the model: a fault of the code, traced, and no object.
        // A read the database turns down is no such error and goes up.
        trace(QStringLiteral("FindChildByName: %1").arg(QString::fromUtf8(e.what())));
    }
    return nullptr;
}

namespace {

// The record in new mode with the parent (and its class) from the tree's selection when none is
// given; none when the parent is locked against deletion.
bool PrepareFromTree(TObjectSpace* space, const TNewObjectParams& record, TNewObjectParams& params) {
    params = record;
    params.Settings.Mode = dmAdd;
    auto* tree = qobject_cast<TcxBoldTreeView*>(record.Tree);
    if (tree && !params.Parent) {
        // A parent the database did not let the tree read goes up as the refusal: the new object must
        // not go to the top for it.
        osys::Object* selected = tree->GetSelected().Object();
        osys::Object* parent =
            selected && selected->isA(QStringLiteral("AbsTreeNode")) ? selected : LinkOf(selected, "partOf");
        if (parent) {
            params.Parent = parent;
            params.ObjectClass = parent->classInfo();
        }
    }
    if (params.Parent) {
        const osys::MemberInfo* locked = params.Parent->findMember(QStringLiteral("lockedDelete"));
        if (locked && locked->isAttribute() && params.Parent->value(locked->index).asBoolean()) {
            if (space)
                space->Notify(1);
            return false;
        }
    }
    return true;
}

osys::Object* RunFromTree(const TEditorOpener& wizard, const TNewObjectParams& params) {
    osys::Object* result = nullptr;
    // The name the user gave the new object, read as the wizard accepts it (before its save; a refused
    // save frees the object): the refusal names it so. An editor that is no wizard tells no name.
    QString typed;
    TNewObjectParams run = params;
    run.Accepted = NamingAccepted(typed, params.Accepted);
    try {
        result = wizard(nullptr, run);
    } catch (const std::exception& e) {
        trace(QStringLiteral("NewObjectFromTree: %1").arg(QString::fromUtf8(e.what())));
        // The wizard closed on a failure the user must hear of (a refused save above all).
        ShowCommandFailure(e, typed.isEmpty() ? LocalizeString(QStringLiteral("новый объект")) : typed);
        return nullptr;
    }
    if (auto* tree = qobject_cast<TcxBoldTreeView*>(params.Tree); tree && result) {
        const TBoldTreeNode node = tree->LocateObject(result, true);
        if (node)
            tree->ShowNode(node, true);
        else
            // Saved, but the tree's view hides it (an empty group is not applicable): the user is
            // told why, as locating tells it.
            ExplainObjectNotFound(result, result->isA(QStringLiteral("ClassificationElement"))
                                              ? vmOther
                                              : vmAbility | vmCategories);
    }
    return result;
}

} // namespace

osys::Object* NewGroupFromTree(TObjectSpace* space, const TNewObjectParams& record) {
    TNewObjectParams params;
    if (!PrepareFromTree(space, record, params))
        return nullptr;
    const auto it = registry().openers.constFind(int(TEditorKind::GroupWizard));
    if (it == registry().openers.constEnd() || !*it) {
        trace(QStringLiteral("No editor registered for a new group"));
        return nullptr;
    }
    return RunFromTree(*it, params);
}

osys::Object* NewObjectFromTree(TObjectSpace* space, const TEditorOpener& wizard,
                                const TNewObjectParams& record) {
    TNewObjectParams params;
    if (!PrepareFromTree(space, record, params) || !params.Parent || !wizard)
        return nullptr;
    return RunFromTree(wizard, params);
}
