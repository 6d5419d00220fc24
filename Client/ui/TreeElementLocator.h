#pragma once

#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"

namespace osys {
class Object;
}

// Why an object cannot be seen under the active view modes (a set of bits): each bit whose test
// holds on the object adds its reason, in the order 1, 2, 4, 8, 16, 32; the message is a warning,
// shown even when no reason was added. Nothing for modes 0 or no object.
enum TObjectViewMode : int {
    vmAbility = 1,    // applicability view, the object not applicable
    vmCategories = 2, // category filter, the object not permitted or not visible by its categories
    vmComposites = 4, // composites view, a material (group) not visible as a composite
    vmGluing = 8,
    vmCouple = 16,
    vmOther = 32,
};
// The text the warning shows (empty when nothing is shown).
QString ObjectNotFoundText(osys::Object* object, int modes);
void ExplainObjectNotFound(osys::Object* object, int modes);

// Finding catalogue tree elements in the trees of the windows. LocateNode is the program's default
// object-to-node locator (InstallTreeElementLocator).
class TAbsTreeElementTreeViewManager {
public:
    // The bookmark of a tree element: its selfAndParents, root first; empty for any other object.
    static osys::TreeBookMark BookMarkOf(osys::Object* element, bool expand);
    // Goes to the element at once (pending changes shown first); none for an object that is not a
    // tree element or has no node.
    static TBoldTreeNode LocateNode(TcxBoldTreeView* view, osys::Object* element, bool expand);
    // The tree goes to the element at its next display pass.
    static void LocateNodeLater(TcxBoldTreeView* view, osys::Object* element);
    // Walks down from the start node to the node of the object (the start node's object one of the
    // object's parents); the walk stops where a step fails; none when the object's node is not reached.
    static TBoldTreeNode FindChildNode(TcxBoldTreeView* view, const TBoldTreeNode& start,
                                       osys::Object* object);
};

// A classification element (its allParentNodes, then itself) and an administration category element
// (its allParents, then itself), found at once.
TBoldTreeNode LocateLeafInTreeView(TcxBoldTreeView* view, osys::Object* element);
void LocateAdmElementInTreeView(TcxBoldTreeView* view, osys::Object* element);

// Installs LocateNode as the default node locator of every tree view (the program's start-up).
void InstallTreeElementLocator();
