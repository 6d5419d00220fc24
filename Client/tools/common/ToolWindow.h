#pragma once

#include "Client/base/DialogButtons.h"
#include "Client/ui/UndoBlock.h"

#include <QAbstractItemView>
#include <QKeySequence>
#include <QString>
#include <exception>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QDialog;
class QMainWindow;
class QToolBar;
class TFormSettings;
class TStatusPanelBar;
class QPushButton;
class QTreeWidget;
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
// The body of a tool window with bars: a main window filling the dialog as a plain child, with the
// main bar "Главная" (tbMain) and the tool bar "Инструменты" (tbTools).
struct TToolWindowBody {
    QMainWindow* main = nullptr;
    QToolBar* mainBar = nullptr;
    QToolBar* toolBar = nullptr;
};
TToolWindowBody AddToolWindowBody(QDialog* dialog, const QString& name);
// The status bar of a tool with an edit mode: "Режим" and the access mode's panel, with the program's
// command pictures.
TStatusPanelBar* AddToolStatusBar(QMainWindow* main);
// The check marks of view commands in a window's settings (property "checked" of each command).
void ReadCheckedCommands(TFormSettings* settings, std::initializer_list<QAction*> commands);
void WriteCheckedCommands(TFormSettings* settings, std::initializer_list<QAction*> commands);
// AddOkCancelButtons, the "O&K" and "О&тмена" buttons at the foot of a dialog: DialogButtons.h.

// ExecInUndoBlock and MayCloseDiscarding, a dialog run inside one undo block: Client/ui/UndoBlock.h.

// A list or tree row standing for a business object; the object it stands for (none for no row).
QTreeWidgetItem* MakeObjectItem(osys::Object* object, const QString& text);
osys::Object* ObjectOfItem(const QTreeWidgetItem* item);

// A flat read-only list of rows (no tree lines) with the given columns and selection.
QTreeWidget* MakeToolList(QWidget* parent, const char* name, const QStringList& headers,
                          QAbstractItemView::SelectionMode selection);
// A tool window's fill of a list (a combo, a grid) whose read raised: a read the database did not answer
// is never a list of nothing, so the caller keeps what the window shows and fills it again at the next
// step. The user hears it once in the program's words: `told` is the window's mark that it was said
// since its last fill that read (the caller clears it then), and a window not shown yet says nothing (its
// showing reads again). True for such a read; any other error is only traced under `what`, as the fills
// always did, and false returned.
bool ToolListUnread(QWidget* window, const std::exception& e, const char* what, bool& told);

// What the reader gives, or empty when it raises: a cell or a caption that cannot be read stays blank
// instead of failing the whole view.
QString ReadOrEmpty(const std::function<QString()>& read);
// The display value of a business object; empty for none, another kind of object or an unreadable one.
QString DisplayOfObject(osys::Object* object);
// The objects as a message names them: «a», «b», «c» (the first few, then how many more).
QString ObjectsText(const std::vector<osys::Object*>& objects);
