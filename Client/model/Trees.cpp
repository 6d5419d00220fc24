// Moving elements between the groups of the classifier trees, and the item class of each kind of group.
#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"

namespace {

// The property-definition domain of an element: that of a definition group or a definition, none for
// the elements of the other trees.
TPropDefDomain* domainOf(TAbsTreeElement* e) {
    if (auto* group = dynamic_cast<TPropDefGroup*>(e))
        return group->GetPropDefDomain();
    if (auto* def = dynamic_cast<TPropDef*>(e))
        return def->GetPropDefDomain();
    return nullptr;
}

struct LeafKind {
    const char* group;
    const char* leafClass; // null: the group's own class
    const char* leafClassId;
};

// First match wins; a group class matches its descendants too.
constexpr LeafKind kLeafKinds[] = {
    {"MaterialGroup", "Material", "Material"},
    {"SortamentGroup", "Sortament", "Sortament"},
    {"ProcessingGroup", "Processing", "Processing"},
    {"ShapeGroup", "Shape", "Shape"},
    {"CoatingGroup", nullptr, "Coating"},
    {"PropDefGroup", nullptr, "PropDef"},
    {"ContextGroup", nullptr, "Context"},
    {"GostMatGroup", "GOST_Mat", "Gost_Mat"},
    {"GostSortGroup", "GOST_SORT", "Gost_Sort"},
    {"GostTUGroup", "GOST_TU", "Gost_TU"},
};

const LeafKind* leafKindOf(const TAbsTreeNode* node) {
    const osys::Model& model = node->space().model();
    for (const LeafKind& k : kLeafKinds)
        if (node->isA(model.findClass(QString::fromUtf8(k.group))))
            return &k;
    return nullptr;
}

} // namespace

TAbsTreeNode* TAbsTreeElement::asNode() {
    if (auto* node = dynamic_cast<TAbsTreeNode*>(this))
        return node;
    return GetPartOf();
}

bool TAbsTreeElement::CanPaste(TAbsTreeElement* NewMember, bool UniqueNames) {
    if (!NewMember || NewMember == this)
        return false;
    // A group cannot go into a group below it.
    bool ok = dynamic_cast<TAbsTreeLeaf*>(NewMember) != nullptr;
    if (!ok) {
        auto* node = static_cast<TAbsTreeNode*>(NewMember);
        ok = !GetAllParents().Includes(node);
    }
    if (ok && UniqueNames) {
        const bool byDisplay = dynamic_cast<TSortament*>(NewMember) || dynamic_cast<TMaterial*>(NewMember);
        const QString key = byDisplay ? NewMember->GetDisplayValue() : NewMember->GetReallyName();
        // The names of the elements of NewMember's class in the target group; a name that cannot be
        // computed ends the collection with what it has, but a group the catalogue did not let be read
        // is no group free of the name.
        if (TAbsTreeNode* target = asNode()) {
            const osys::ClassInfo* cls = NewMember->classInfo();
            try {
                for (TAbsTreeElement* part : target->GetParts()) {
                    if (!part->isA(cls))
                        continue;
                    const QString& name = byDisplay ? part->GetDisplayValue() : part->GetReallyName();
                    if (name.compare(key, Qt::CaseInsensitive) == 0) {
                        ok = false;
                        break;
                    }
                }
            } catch (const std::exception& e) {
                if (IsReadFailure(e))
                    throw;
            }
        }
    }
    return ok && domainOf(this) == domainOf(NewMember);
}

void TAbsTreeElement::Paste(TAbsTreeElement* NewMember, bool UniqueNames) {
    if (CanPaste(NewMember, UniqueNames))
        NewMember->SetPartOf(asNode());
}

const osys::ClassInfo* TAbsTreeNode::LeafClass() const {
    const LeafKind* k = leafKindOf(this);
    if (k && k->leafClass)
        return space().model().findClass(QString::fromUtf8(k->leafClass));
    return classInfo();
}

QString TAbsTreeNode::LeafClassID() const {
    const LeafKind* k = leafKindOf(this);
    return k ? QString::fromUtf8(k->leafClassId) : QString();
}
