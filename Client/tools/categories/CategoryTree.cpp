#include "Client/tools/categories/CategoryTree.h"

#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolDeclarations.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <memory>

namespace {

constexpr int kElementRole = Qt::UserRole;

const TCatalogueTreeDeclaration& CategoryTreeDeclaration() {
    return ToolDeclarations(QStringLiteral("categories")).Tree(QStringLiteral("tvCategories"));
}

// The objects of a declared expression as the class, in their order.
template <class T>
std::vector<T*> Declared(osys::ObjectSpace& system, const QString& expression, osys::Object* self) {
    std::vector<T*> out;
    for (osys::Object* object : DeclaredObjects(system, expression, self))
        if (auto* typed = dynamic_cast<T*>(object))
            out.push_back(typed);
    return out;
}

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

// The tree's expressions select; the names sort here, ignoring case in any alphabet.
std::vector<TAdmCategoryGroup*> RootCategoryGroups(osys::ObjectSpace& system) {
    std::vector<TAdmCategoryGroup*> roots = Declared<TAdmCategoryGroup>(
        system, CategoryTreeDeclaration().roots.value(0).elementExpression, nullptr);
    SortByName(roots);
    return roots;
}

std::vector<TAdmElement*> CategoryTreeChildren(TAdmCategoryGroup* group) {
    std::vector<TAdmElement*> out;
    if (!group)
        return out;
    // The group's node: its subgroups' part, then its categories' part.
    for (const osys::NodeDescription& node : CategoryTreeDeclaration().nodes) {
        if (node.name != QLatin1String(TAdmCategoryGroup::ClassName))
            continue;
        for (const osys::ListPart& part : node.parts) {
            std::vector<TAdmElement*> elements =
                Declared<TAdmElement>(group->space(), part.elementExpression, group);
            SortByName(elements);
            out.insert(out.end(), elements.begin(), elements.end());
        }
    }
    return out;
}

std::vector<TAdmCategory*> AllCategories(osys::ObjectSpace& system) {
    return Declared<TAdmCategory>(
        system,
        ToolDeclarations(QStringLiteral("categories")).List(QStringLiteral("AllCategories")).expression,
        nullptr);
}

void FillCategoryTree(QTreeWidget* tree, osys::ObjectSpace& system, bool hideEmptyRoots,
                      const std::function<bool(TAdmElement*)>& keep) {
    // Every item built before the tree is touched: a read the catalogue turns down (the file held by
    // another program) raises with the tree as it was, never emptied or half filled.
    std::vector<std::unique_ptr<QTreeWidgetItem>> items;
    for (TAdmCategoryGroup* root : RootCategoryGroups(system)) {
        if (keep && !keep(root))
            continue;
        std::unique_ptr<QTreeWidgetItem> item(MakeItem(root));
        if (AddChildren(item.get(), root, keep) == 0 && hideEmptyRoots)
            continue;
        items.push_back(std::move(item));
    }
    tree->clear();
    for (std::unique_ptr<QTreeWidgetItem>& item : items)
        tree->addTopLevelItem(item.release());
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
