#include "Client/tools/categories/CategoryTree.h"

#include "Client/model/BusinessClasses.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

namespace {

constexpr int kElementRole = Qt::UserRole;

template <class T> void SortByName(std::vector<T*>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](T* a, T* b) { return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0; });
}

QTreeWidgetItem* MakeItem(TAdmElement* element) {
    auto* item = new QTreeWidgetItem(QStringList(element->GetName()));
    item->setData(0, kElementRole, QVariant::fromValue(reinterpret_cast<quintptr>(element)));
    return item;
}

// Adds the kept children of the group under the item; answers how many it added.
int AddChildren(QTreeWidgetItem* item, TAdmCategoryGroup* group,
                const std::function<bool(TAdmElement*)>& keep) {
    int added = 0;
    for (TAdmElement* child : CategoryTreeChildren(group)) {
        if (keep && !keep(child))
            continue;
        QTreeWidgetItem* childItem = MakeItem(child);
        item->addChild(childItem);
        ++added;
        if (auto* sub = dynamic_cast<TAdmCategoryGroup*>(child))
            AddChildren(childItem, sub, keep);
    }
    return added;
}

} // namespace

std::vector<TAdmCategoryGroup*> RootCategoryGroups(osys::ObjectSpace& system) {
    std::vector<TAdmCategoryGroup*> roots;
    for (TAdmCategoryGroup* group : extentOf<TAdmCategoryGroup>(system))
        if (!group->GetPartOf() && !group->GetTemporary())
            roots.push_back(group);
    SortByName(roots);
    return roots;
}

std::vector<TAdmElement*> CategoryTreeChildren(TAdmCategoryGroup* group) {
    std::vector<TAdmCategoryGroup*> groups;
    std::vector<TAdmCategory*> categories;
    if (group) {
        for (TAdmElement* part : group->GetParts()) {
            if (!part || part->isDeleted())
                continue;
            if (auto* sub = dynamic_cast<TAdmCategoryGroup*>(part)) {
                if (!sub->GetTemporary())
                    groups.push_back(sub);
            } else if (auto* category = dynamic_cast<TAdmCategory*>(part)) {
                if (category->GetEnabled())
                    categories.push_back(category);
            }
        }
    }
    SortByName(groups);
    SortByName(categories);
    std::vector<TAdmElement*> out(groups.begin(), groups.end());
    out.insert(out.end(), categories.begin(), categories.end());
    return out;
}

std::vector<TAdmCategory*> AllCategories(osys::ObjectSpace& system) {
    return extentOf<TAdmCategory>(system);
}

void FillCategoryTree(QTreeWidget* tree, osys::ObjectSpace& system, bool hideEmptyRoots,
                      const std::function<bool(TAdmElement*)>& keep) {
    tree->clear();
    for (TAdmCategoryGroup* root : RootCategoryGroups(system)) {
        if (keep && !keep(root))
            continue;
        QTreeWidgetItem* item = MakeItem(root);
        if (AddChildren(item, root, keep) == 0 && hideEmptyRoots) {
            delete item;
            continue;
        }
        tree->addTopLevelItem(item);
    }
}

TAdmElement* CategoryTreeElement(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TAdmElement*>(item->data(0, kElementRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* CategoryTreeItem(QTreeWidget* tree, const TAdmElement* element) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (CategoryTreeElement(*it) == element)
            return *it;
    return nullptr;
}
