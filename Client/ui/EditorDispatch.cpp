#include "Client/ui/EditorDispatch.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/model/Model.h"

#include <QHash>
#include <exception>
#include <optional>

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

bool NameEquals(osys::Object* object, const QString& name) {
    const osys::MemberInfo* info = object->findMember(QStringLiteral("name"));
    return info && info->isAttribute() &&
           object->getString(info->index).compare(name, Qt::CaseInsensitive) == 0;
}

// What one row of a dispatch table does with an object.
struct Call {
    TEditorKind kind = TEditorKind::SortamentExWizard;
    osys::Object* object = nullptr;
    std::optional<quint8> mode; // a fixed mode, else the caller's
    bool withPartOf = false;
    osys::Object* parent = nullptr;
    bool groupClass = false;
    bool resultCounts = true; // false: the row answers false whatever the editor did
};

Call MakeCall(TEditorKind kind, osys::Object* object, std::optional<quint8> mode = std::nullopt,
              bool withPartOf = false, osys::Object* parent = nullptr, bool groupClass = false,
              bool resultCounts = true) {
    Call call;
    call.kind = kind;
    call.object = object;
    call.mode = mode;
    call.withPartOf = withPartOf;
    call.parent = parent;
    call.groupClass = groupClass;
    call.resultCounts = resultCounts;
    return call;
}

osys::Object* Open(const Call& call, const TDialogSettings& settings) {
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings = settings;
    if (call.mode)
        params.Settings.Mode = *call.mode;
    params.Parent = call.withPartOf ? LinkOf(call.object, "partOf") : call.parent;
    if (call.groupClass) {
        params.ObjectClass = call.object->classInfo();
        if (call.object->isA(QStringLiteral("PropDefGroup")))
            params.PropDefDomain = LinkOf(call.object, "propDefDomain");
    }
    const auto it = registry().openers.constFind(int(call.kind));
    if (it == registry().openers.constEnd() || !*it) {
        trace(QStringLiteral("No editor registered for %1 (row %2)")
                  .arg(call.object->classInfo()->name)
                  .arg(int(call.kind)));
        return nullptr;
    }
    return (*it)(call.object, params);
}

std::optional<Call> EditCall(osys::Object* o) {
    auto is = [o](const char* cls) { return o->isA(QString::fromLatin1(cls)); };
    using K = TEditorKind;
    if (is("SortamentEx"))
        return MakeCall(K::SortamentExWizard, o);
    if (is("Material"))
        return MakeCall(K::MaterialWizard, o, std::nullopt, true);
    if (is("GOST_Proxy"))
        return MakeCall(K::DocumentWizard, o, std::nullopt, true);
    if (is("Sortament"))
        return MakeCall(K::SortamentWizard, o, std::nullopt, true);
    if (is("SortamentMember"))
        return MakeCall(K::SortamentMemberWizard, o, std::nullopt, true);
    if (is("Context"))
        return MakeCall(K::ContextWizard, o, std::nullopt, true);
    if (is("PropDef"))
        return MakeCall(K::PropDefWizard, o, std::nullopt, true);
    if (is("AbsTreeNode"))
        return MakeCall(K::GroupWizard, o, std::nullopt, true, nullptr, true);
    if (is("ClassificationLeaf"))
        return MakeCall(K::ClassificationLeafEditor, o);
    if (is("ClassificationNode"))
        return MakeCall(K::ClassificationNodeEditor, o);
    if (is("Coating"))
        return MakeCall(K::CoatingWizard, o, std::nullopt, true);
    if (is("TypoSizeValue"))
        return MakeCall(K::TypoSizesEditor, o, dmEdit, false, nullptr, false, false);
    if (is("CodificationObject")) {
        osys::Object* native = LinkOf(o, "nativeObject");
        if (!native)
            return std::nullopt;
        return MakeCall(K::CodifierWindow, native, dmEdit, false, nullptr, false, false);
    }
    if (is("CompositePart"))
        return MakeCall(K::CompositePartEditor, o, dmEdit, false, nullptr, false, false);
    if (is("Supplier"))
        return MakeCall(K::SupplierWizard, o, std::nullopt, true);
    return std::nullopt;
}

constexpr int kMaxInfoHops = 4; // a sub-object in a table hands on to its sub-object

std::optional<Call> InfoCall(osys::Object*& o, int hops) {
    auto is = [&o](const char* cls) { return o->isA(QString::fromLatin1(cls)); };
    using K = TEditorKind;
    if (is("SortamentEx"))
        return MakeCall(K::SortamentExWizard, o);
    if (is("Material"))
        return MakeCall(K::MaterialWizard, o, std::nullopt, true);
    if (is("GOST_Proxy"))
        return MakeCall(K::DocumentWizard, o, std::nullopt, true);
    if (is("GOST")) {
        const osys::ObjectList* proxies = ListOf(o, "gost_Proxy");
        if (!proxies || proxies->count() == 0)
            return std::nullopt;
        return MakeCall(K::DocumentWizard, proxies->at(0), std::nullopt, true);
    }
    if (is("Sortament"))
        return MakeCall(K::SortamentWizard, o);
    if (is("SortamentMember"))
        return MakeCall(K::SortamentMemberWizard, o);
    if (is("Context"))
        return MakeCall(K::ContextWizard, o);
    if (is("PropDef"))
        return MakeCall(K::PropDefWizard, o);
    if (is("AbsTreeNode"))
        return MakeCall(K::GroupWizard, o, std::nullopt, false, nullptr, true);
    if (is("PropValue"))
        return MakeCall(K::PropValueDialog, o, dmInform);
    if (is("ClassificationLeaf"))
        return MakeCall(K::ClassificationLeafEditor, o);
    if (is("ClassificationNode"))
        return MakeCall(K::ClassificationNodeEditor, o);
    if (is("DesignationPattern"))
        return MakeCall(K::DesignationPatternEditor, o, dmInform);
    if (is("Coating"))
        return MakeCall(K::CoatingWizard, o);
    if (is("CodificationObject"))
        return MakeCall(K::CodifiedObjectInfo, o);
    if (is("CodificationGroup"))
        return MakeCall(K::CodificationGroupWizard, o, std::nullopt, true);
    if (is("CodificationAttribute"))
        return MakeCall(K::CodificationAttributeWizard, o);
    if (is("CodificationTable"))
        return MakeCall(K::CodificationTableWizard, o);
    if (is("CodificationTemplate"))
        return MakeCall(K::CodificationTemplateWizard, o);
    if (is("CodificationTemplateItem"))
        return MakeCall(K::CodificationTemplateItemWizard, o, std::nullopt, false, LinkOf(o, "template"));
    if (is("SubObjectInTable")) {
        osys::Object* sub = LinkOf(o, "subObject");
        if (!sub || hops >= kMaxInfoHops)
            return std::nullopt;
        o = sub;
        return InfoCall(o, hops + 1);
    }
    if (is("CompositePart"))
        return MakeCall(K::CompositePartEditor, o, dmInform);
    if (is("Supplier"))
        return MakeCall(K::SupplierWizard, o);
    if (is("CoatingEx"))
        return MakeCall(K::CoatingAssignment, o, dmInform);
    if (is("AdmElement"))
        return MakeCall(K::AdmElementEditor, o, dmInform);
    return std::nullopt;
}

} // namespace

void RegisterEditor(TEditorKind kind, TEditorOpener opener) {
    if (opener)
        registry().openers.insert(int(kind), std::move(opener));
    else
        registry().openers.remove(int(kind));
}

void SetEditorDispatchTracer(ICustomTracerPtr tracer) {
    registry().tracer = std::move(tracer);
}

bool EditObject(osys::Object* object, const TDialogSettings* settings) {
    if (!object || object->isDeleted())
        return false;
    try {
        const std::optional<Call> call = EditCall(object);
        if (!call)
            return false;
        TDialogSettings s;
        CopyDialogRec(settings, DialogSettingsEdit, s);
        osys::Object* result = Open(*call, s);
        return call->resultCounts && result != nullptr;
    } catch (const std::exception& e) {
        trace(QStringLiteral("EditObject: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        trace(QStringLiteral("EditObject: unknown error"));
    }
    return false;
}

void ShowObjectInfo(osys::Object* object, const TDialogSettings* settings) {
    if (!object || object->isDeleted())
        return;
    try {
        osys::Object* target = object;
        const std::optional<Call> call = InfoCall(target, 0);
        if (!call)
            return;
        TDialogSettings s;
        CopyDialogRec(settings, DialogSettingsInform, s);
        Open(*call, s);
    } catch (const std::exception& e) {
        trace(QStringLiteral("ShowObjectInfo: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        trace(QStringLiteral("ShowObjectInfo: unknown error"));
    }
}

osys::Object* FindLeafByName(const QString& name, osys::Object* group, osys::Object* excluded) {
    if (name.isEmpty() || !group)
        return nullptr;
    try {
        const osys::ObjectList* leafs = ListOf(group, "leafs");
        for (int i = 0; leafs && i < leafs->count(); ++i) {
            osys::Object* leaf = leafs->at(i);
            if (leaf && leaf != excluded && !leaf->isDeleted() && NameEquals(leaf, name))
                return leaf;
        }
    } catch (const std::exception& e) {
        trace(QStringLiteral("FindLeafByName: %1").arg(QString::fromUtf8(e.what())));
    }
    return nullptr;
}

osys::Object* FindGroupByName(osys::Object* parent, osys::ObjectSpace* space, const osys::ClassInfo* cls,
                              osys::Object* propDefDomain, const QString& name, osys::Object* excluded) {
    try {
        auto match = [&](osys::Object* o, bool topOnly) {
            return o && o != excluded && !o->isDeleted() && o->isA(QStringLiteral("AbsTreeNode")) &&
                   (!topOnly || !LinkOf(o, "partOf")) && NameEquals(o, name);
        };
        auto firstIn = [&](const osys::ObjectList* list, bool topOnly) -> osys::Object* {
            for (int i = 0; list && i < list->count(); ++i) {
                if (match(list->at(i), topOnly))
                    return list->at(i);
            }
            return nullptr;
        };
        if (parent)
            return firstIn(ListOf(parent, "parts"), false);
        if (propDefDomain)
            return firstIn(ListOf(propDefDomain, "propDefGroup"), true);
        if (space && cls)
            return firstIn(&space->extent(cls), true);
    } catch (const std::exception& e) {
        trace(QStringLiteral("FindGroupByName: %1").arg(QString::fromUtf8(e.what())));
    }
    return nullptr;
}
