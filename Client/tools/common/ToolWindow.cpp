#include "Client/tools/common/ToolWindow.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
constexpr int kObjectRole = Qt::UserRole + 7;
}

QAction* MakeToolAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(action);
    return action;
}

QTreeWidgetItem* MakeObjectItem(osys::Object* object, const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    return item;
}

osys::Object* ObjectOfItem(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<osys::Object*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}
