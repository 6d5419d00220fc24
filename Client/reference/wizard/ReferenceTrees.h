#pragma once

// What the pickers and managers of the reference objects whose tree is groups and leaves share (the
// suppliers, the contexts): the tree over the root groups, the quick-find box searching it through the
// object space's tree explorer, and the creation of a group or a leaf from the tree.

#include "Client/ui/EditorDispatch.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
class TObjectSpace;
namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// The tree of the root groups of the group class by name; under each group its sub-groups, then its
// leaves of the leaf class, each by name; a node shows its name.
void BindGroupLeafTree(TcxBoldTreeView* tree, osys::SystemHandle* system, const QString& groupClass,
                       const QString& leafClass);
// Focuses the element's node (its groups opened); false when it is not in the tree.
bool LocateTreeElement(TcxBoldTreeView* tree, osys::Object* element);

// The quick-find box "Найти" on the window's tool bar: each of its four buttons searches the tree with
// the explorer's tree kind and flags, from the focused node, and shows the hit in the tree.
TkxSearchBoxBarManager* AddTreeSearchBox(QWidget* window, QToolBar* bar, TcxBoldTreeView* tree,
                                         std::function<TObjectSpace*()> space, int kind, unsigned char flags);

// A new group or leaf under the tree's focused group (or the focused leaf's group); none focused: a root
// group. commitToBase and unlockAfter go to the record. Answers what was made, none when nothing was.
osys::Object* NewGroupInTree(TObjectSpace* space, TcxBoldTreeView* tree, const char* groupClass, bool commit);
osys::Object* NewLeafInTree(TObjectSpace* space, TcxBoldTreeView* tree, const TEditorOpener& wizard,
                            bool commit);
