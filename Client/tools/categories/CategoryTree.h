#pragma once

#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TAdmCategory;
class TAdmCategoryGroup;
class TAdmElement;
namespace osys {
class ObjectSpace;
}

// The tree of category groups and categories as the category windows show it: the root groups by
// name; under a group its subgroups that are not being created, by name, then its categories the
// user may see (enabled), by name. Names sort ignoring case.
std::vector<TAdmCategoryGroup*> RootCategoryGroups(osys::ObjectSpace& system);
std::vector<TAdmElement*> CategoryTreeChildren(TAdmCategoryGroup* group);
// Every category, in the order of the space's instances.
std::vector<TAdmCategory*> AllCategories(osys::ObjectSpace& system);

// Fills the tree anew; a read refused leaves it as it was. keep (when given) decides which elements show; a
// group that is kept shows with whatever of its children are kept. With hideEmptyRoots a root group without
// shown children is left out.
void FillCategoryTree(QTreeWidget* tree, osys::ObjectSpace& system, bool hideEmptyRoots,
                      const std::function<bool(TAdmElement*)>& keep = {});
// The element an item of such a tree stands for; none for no item.
TAdmElement* CategoryTreeElement(const QTreeWidgetItem* item);
// The item of an element, searched in the whole tree; none when it does not show.
QTreeWidgetItem* CategoryTreeItem(QTreeWidget* tree, const TAdmElement* element);
