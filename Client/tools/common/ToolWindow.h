#pragma once

#include "Client/core/DialogButtons.h"
#include "Client/ui/UndoBlock.h"

#include <QKeySequence>
#include <functional>

class QAction;
class QDialog;
class QPushButton;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
namespace osys {
class Object;
}

// What the tool windows share in building and running themselves.

// A command of the window: named, captioned, with its shortcut active inside the window.
QAction* MakeToolAction(QWidget* owner, const char* name, const char* caption,
                        const QKeySequence& shortcut = {});
// AddOkCancelButtons, the "O&K" and "О&тмена" buttons at the foot of a dialog: DialogButtons.h.

// ExecInUndoBlock and MayCloseDiscarding, a dialog run inside one undo block: Client/ui/UndoBlock.h.

// A list or tree row standing for a business object; the object it stands for (none for no row).
QTreeWidgetItem* MakeObjectItem(osys::Object* object, const QString& text);
osys::Object* ObjectOfItem(const QTreeWidgetItem* item);
