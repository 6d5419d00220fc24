/*
 * Ties tree items to business objects by keeping a raw object pointer in the user data of column
 * 0: AddObjectItem writes it, ItemObject reads it back and FocusObjectItem compares it.
 */
#include "Client/reference/propdefs/TreePickerTools.h"

#include "Client/base/Localization.h"

#include <QAction>
#include <QTreeWidget>

QTreeWidgetItem* AddObjectItem(QTreeWidget* tree, QTreeWidgetItem* parent, osys::Object* object,
                               const QString& text) {
    auto* item = parent ? new QTreeWidgetItem(parent, QStringList{text})
                        : new QTreeWidgetItem(tree, QStringList{text});
    // The tree does not own the object. The void* stored here must match the type ItemObject asks
    // for, or the lookup gives null.
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(object));
    return item;
}

osys::Object* ItemObject(const QTreeWidgetItem* item) {
    return item ? static_cast<osys::Object*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

bool FocusObjectItem(QTreeWidget* tree, const osys::Object* object) {
    if (!object)
        return false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (ItemObject(*it) == object) {
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it);
            return true;
        }
    return false;
}
