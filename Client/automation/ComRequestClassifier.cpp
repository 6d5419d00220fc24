/*
 * Answers the automation requests that browse the group trees and let the user pick a group, a
 * context or a property definition. A topic declares its parameters in Prepare and keeps pointers
 * to them; Execute then reads the resolved values, so Prepare has to run first. The picking topics
 * take their windows from the slots of ClientServices and answer "not implemented" when a slot is
 * empty. When nothing is found or chosen, Execute returns with the reply left empty. Two helpers
 * at the end translate group classes and domain numbers into the values the pickers take.
 */
#include "Client/automation/ComRequestClassifier.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/base/qorDataBase.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QSet>

using automation::Ptr;

namespace {

// Group levels written below one another; a loop in the data must not run away.
constexpr int kMaxDepth = 64;

// The groups whose PARTOF is the group (the roots for none), written with their own sub-groups.
void WriteGroupTree(TAbsTreeManager& tree, const osys::ClassInfo* groupClass, osys::Object* group,
                    const Ptr<trelmo::IBOObjectCollection>& objects, QSet<osys::Object*>& seen, int depth) {
    // Depth 0 writes the roots. Recursion stops after the call at depth 64, so at most 65 levels
    // are written. The seen set is shared by the whole walk, so a group reachable by two paths is
    // written once, where it is met first.
    osys::ObjectList children;
    tree.GetChildObjects(groupClass, groupClass, tsGroups, false, group, children);
    for (osys::Object* child : children) {
        if (!dynamic_cast<TAbsTreeNode*>(child) || seen.contains(child))
            continue;
        // Marked before the descent, so a group that is its own descendant is skipped when it
        // turns up again below itself.
        seen.insert(child);
        const Ptr<trelmo::IBOObject> object = AddReplyObject(objects, child, DisplayValueOf(child));
        // The sub-groups go into the collection of the object just added, which gives the reply
        // the nesting of the tree; without that object the branch is not followed.
        if (object && depth < kMaxDepth)
            WriteGroupTree(tree, groupClass, child, object->objects(), seen, depth + 1);
    }
}

class TComRequestClassifier : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        class_ = e.Params().AddClass(ModelClassOf(e, "AbsTreeNode"), QStringLiteral("ClassID"));
    }
    void Execute(TComRequestEvaluator& e) override {
        osys::persist::Persistence* persistence = e.ObjectSpace()->SystemPersistence();
        if (!persistence)
            return;
        TAbsTreeManager tree(*persistence);
        QSet<osys::Object*> seen;
        WriteGroupTree(tree, class_->FoundClass, nullptr, e.Response()->objects(), seen, 0);
    }

private:
    TBOParamClass* class_ = nullptr;
};

// Lists the direct members of one group, without descending into its sub-groups.
class TComRequestGroupMembers : public TObjectTopic {
public:
    TComRequestGroupMembers() : TObjectTopic({"AbsTreeNode"}) {}
    void Execute(TComRequestEvaluator& e) override {
        auto* group = dynamic_cast<TAbsTreeNode*>(object_->FoundObject);
        // A group without a leaf class has no members to list, and the reply stays empty.
        const osys::ClassInfo* leafClass = group ? group->LeafClass() : nullptr;
        if (!leafClass)
            return;
        osys::ocl::Variables vars;
        // The name must match varLeafClass in the expression below, which uses it to keep only
        // parts of the leaf class before ordering them by display value.
        vars.setClass(QStringLiteral("varLeafClass"), leafClass);
        const osys::ObjectList members = EvaluateObjects(
            e, QStringLiteral("parts->filterOnType(varLeafClass)->orderby(displayValue)"), group, &vars);
        for (osys::Object* member : members)
            AddReplyObject(e.Response()->objects(), member, DisplayValueOf(member));
    }
};

class TComRequestSelectGroup : public TComRequestTopic {
public:
    bool OpensWindow() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        class_ = e.Params().AddClass(ModelClassOf(e, "AbsTreeElement"), QStringLiteral("ClassID"));
        client_ = e.Params().AddClient();
    }
    // ClassID may name a group class or a leaf class. A group class is used as it is, and a leaf
    // class is turned into the class of the groups that hold it. In the remaining cases the
    // general AbsTreeNode class stays in force.
    void Execute(TComRequestEvaluator& e) override {
        const osys::ClassInfo* node = ModelClassOf(e, "AbsTreeNode");
        const osys::ClassInfo* groupClass = node;
        if (class_->FoundClass->isA(node)) {
            groupClass = class_->FoundClass;
        } else if (class_->FoundClass->isA(ModelClassOf(e, "AbsTreeLeaf"))) {
            if (osys::persist::Persistence* persistence = e.ObjectSpace()->SystemPersistence())
                groupClass = TAbsTreeManager(*persistence).GroupClassOf(class_->FoundClass);
        }
        const auto& picker = ClientServices().SelectGroup;
        if (!picker)
            return SetNotImplemented(e);
        const TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(), 0);
        // Has to stay in scope until the picker returns, since the caller's window is the owner
        // only while this object lives.
        TForeignOwnerScope owner(settings.OwnerWindow);
        osys::Object* group =
            picker(e.ObjectSpace(), nullptr, groupClass, &settings, 0, GroupPickerKind(groupClass),
                   QStringLiteral("%s.allInstances->select(partOf=nil)"),
                   LocalizeString(QStringLiteral("Выбор группы")));
        if (!group)
            return;
        const Ptr<trelmo::IBOAttributeCollection> reply = e.Response()->attributes();
        reply->add(QStringLiteral("ObjectID"), ObjectIDOf(group));
        auto* root = dynamic_cast<TBusinessClassesRoot*>(group);
        // ClassID describes the group that was picked, not the class the client asked with.
        reply->add(QStringLiteral("ClassID"), root ? root->GetClassID() : QString());
        reply->add(QStringLiteral("Name"), NameOf(group));
    }

private:
    TBOParamClass* class_ = nullptr;
    TBOParam* client_ = nullptr;
};

class TComRequestSelectContext : public TComRequestTopic {
public:
    bool OpensWindow() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        current_ = e.Params().AddObjectOfClass(ModelClassOf(e, "Context"), QStringLiteral("ObjectID"));
        // Without an ObjectID the picker gets a null current context and opens with none given.
        current_->SetRequired(false);
        e.Params().AddClient();
    }
    void Execute(TComRequestEvaluator& e) override {
        const auto& picker = ClientServices().ShowSelectContext;
        if (!picker)
            return SetNotImplemented(e);
        // The context picker takes no owner: the caller's window is checked, not used.
        osys::Object* context = picker(e.ObjectSpace(), current_->FoundObject, false);
        if (!context)
            return;
        const Ptr<trelmo::IBOAttributeCollection> reply = e.Response()->attributes();
        reply->add(QStringLiteral("ObjectID"), ObjectIDOf(context));
        reply->add(QStringLiteral("Name"), NameOf(context));
    }

private:
    TBOParamObject* current_ = nullptr;
};

class TComRequestSelectProperty : public TComRequestTopic {
public:
    // Depends on the request's own ShowDialog value. Before Prepare has run the pointer is null
    // and the answer is false.
    bool OpensWindow() const override { return showDialog_ && showDialog_->Value.toBool(); }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        TBOParams& p = e.Params();
        current_ = p.AddObjectOfClass(ModelClassOf(e, "PropDef"), QStringLiteral("ObjectID"));
        current_->SetRequired(false);
        showDialog_ = p.Add(QStringLiteral("ShowDialog"), 0, TBOParam::vtBoolean);
        // A request that leaves ShowDialog out opens the picker; a client has to send false to get
        // a definition described without a window.
        showDialog_->Default = true;
        client_ = p.AddClient();
        client_->SetRequired(false);
        client_->Default = 0;
        domain_ = p.Add(QStringLiteral("propdefdomain"), 0, TBOParam::vtInteger);
        // -1 falls into the default branch of PropDefDomainMask and gives 31, so an omitted domain
        // does not narrow the choice.
        domain_->Default = -1;
    }
    // With the dialog, the definition from ObjectID is only the starting position and the user's
    // choice replaces it. Without the dialog that same definition is described directly, and
    // neither the picker slot nor the client window is needed.
    void Execute(TComRequestEvaluator& e) override {
        auto* definition = dynamic_cast<TPropDef*>(current_->FoundObject);
        if (showDialog_->Value.toBool()) {
            const auto& picker = ClientServices().SelectPropDef;
            if (!picker)
                return SetNotImplemented(e);
            TClientServices::TPropDefManagerArgs args;
            args.locate = definition;
            args.selectMode = true;
            args.domains = PropDefDomainMask(domain_->Value.toInt());
            const TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(), 0);
            TForeignOwnerScope owner(settings.OwnerWindow);
            definition = picker(e.ObjectSpace(), args);
        }
        if (!definition)
            return;
        const Ptr<trelmo::IBOAttributeCollection> reply = e.Response()->attributes();
        reply->add(QStringLiteral("ObjectID"), definition->GetObjectID());
        reply->add(QStringLiteral("Name"), definition->GetName());
        const int type = definition->GetPropType();
        const Ptr<trelmo::IBOAttribute> typeEntry =
            reply->add(QStringLiteral("PropType"), QString::number(type));
        // Only types 1 and 4 carry a list of items; for the others the reply ends with PropType.
        if (type != 1 && type != 4)
            return;
        const Ptr<trelmo::IBOAttributeCollection> items = typeEntry->attributes();
        items->setListMode(true);
        std::vector<osys::Object*> ordered;
        for (TPropDefEnumItem* item : definition->GetItemsOrdered())
            ordered.push_back(item);
        // The items are fetched in one call before the loop reads their codes and values.
        if (auto* persistence = e.ObjectSpace()->SystemPersistence(); persistence && !ordered.empty())
            persistence->fetchObjects(ordered);
        for (osys::Object* o : ordered) {
            // The static cast holds because the list was filled only with TPropDefEnumItem
            // pointers just above.
            auto* item = static_cast<TPropDefEnumItem*>(o);
            items->add(item->GetCode(), item->GetItemValue());
        }
    }

private:
    TBOParamObject* current_ = nullptr;
    TBOParam* showDialog_ = nullptr;
    TBOParam* client_ = nullptr;
    TBOParam* domain_ = nullptr;
};

} // namespace

// Compares the exact class name, so a class derived from a listed one is not recognised by its
// base. A null or unlisted class gives -1. The kinds are not consecutive: "CoatingGroup" gives 19
// and "SupplierGroup" 28, so a new entry needs its number stated and cannot rely on its position.
int GroupPickerKind(const osys::ClassInfo* groupClass) {
    static const std::pair<const char*, int> kinds[] = {
        {"MaterialGroup", 0}, {"ProcessingGroup", 1}, {"ShapeGroup", 2},     {"GostMatGroup", 3},
        {"GostSortGroup", 4}, {"GostTUGroup", 5},     {"SortamentGroup", 6}, {"ClassificationNode", 7},
        {"ContextGroup", 9},  {"CoatingGroup", 19},   {"SupplierGroup", 28}};
    if (!groupClass)
        return -1;
    for (const auto& [name, kind] : kinds)
        if (groupClass->expressionName() == QLatin1String(name))
            return kind;
    return -1;
}

// Turns a domain number into a bit mask. Domains 0 to 4 have one bit each, so 3 gives 8. The
// numbers 9 and 10 are combinations: 9 gives 3, the bits of domains 0 and 1, and 10 gives 7, which
// adds domain 2. Other values, negative ones included, give 31, the five bits together.
int PropDefDomainMask(int propDefDomain) {
    switch (propDefDomain) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    case 4:
        return 16;
    case 9:
        return 3;
    case 10:
        return 7;
    default:
        return 31;
    }
}

// The topic classes are local to this unit, so other code reaches them through the names bound
// here.
void RegisterComRequestClassifier() {
    RegisterRequestTopic<TComRequestClassifier>(QStringLiteral("Classifier"));
    RegisterRequestTopic<TComRequestGroupMembers>(QStringLiteral("GroupMembers"));
    RegisterRequestTopic<TComRequestSelectGroup>(QStringLiteral("SelectGroup"));
    RegisterRequestTopic<TComRequestSelectContext>(QStringLiteral("SelectContext"));
    RegisterRequestTopic<TComRequestSelectProperty>(QStringLiteral("SelectProperty"));
}
