#pragma once

#include "Client/ui/PickerTools.h" // NamedWindowAction

#include <QKeySequence>
#include <QString>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace osys {
class Object;
}

// What the picker windows of the reference objects share: trees whose items
// stand for business objects (modal windows over objects that live while they are shown).

// An item (under the parent item, else at the top of the tree) standing for the object.
QTreeWidgetItem* AddObjectItem(QTreeWidget* tree, QTreeWidgetItem* parent, osys::Object* object, const QString& text);
// The object an item stands for; none for none.
osys::Object* ItemObject(const QTreeWidgetItem* item);
// Makes the first item (at any depth) standing for the object current; false when there is none.
bool FocusObjectItem(QTreeWidget* tree, const osys::Object* object);
