#pragma once

// What the picker windows of every layer above share: named window actions and the selection of a
// tree kept in the order the user made it.

#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QKeySequence>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QString;
class QToolBar;
class QVBoxLayout;
class TkxSearchBoxBarManager;
class QWidget;
class TcxBoldTreeView;
namespace osys {
class Object;
}

// A window-wide action with its object name, localized caption and key, added to the window.
QAction* NamedWindowAction(const char* name, const char* caption, const QKeySequence& key, QWidget* window);

// A level of a picker tree whose description is named after its context class, with the text and the
// parts below it; a part is an expression with the level its objects take.
osys::NodeDescription TreeLevel(const char* contextClass, const char* text, QList<osys::ListPart> parts = {});
osys::ListPart TreePart(const char* expression, const char* description);

// The picker's tool bar "tbActions" with the actions, then the empty search tool bar the search box goes
// on, added to the layout; answers the search bar.
QToolBar* AddPickerBars(QWidget* window, QVBoxLayout* layout, std::initializer_list<QAction*> actions);

// The picker's tree ("btv") appended to the layout with the stretch: read-only, no header, the actions
// as its context menu, and the catalogue's tree pictures unless the caller draws its own.
TcxBoldTreeView* AddPickerTree(QWidget* window, QVBoxLayout* layout, std::initializer_list<QAction*> actions,
                               bool treePictures = true);

// A search bar "sbSearch" on the window's tool bar barName that searches by "contains" only: no method
// box, no first and last buttons. onButton gets the button pressed (a TkxButtonType).
TkxSearchBoxBarManager* AddContainsSearchBar(QWidget* window, const QString& barName, int editWidth,
                                             std::function<void(int button)> onButton);

// The objects of a tree's selected nodes in the order they were selected (a picker hands them on in
// that order): call Update on every change of the selection.
class TTreeSelectionOrder {
public:
    // Those still selected stay in place, newly selected ones go last.
    void Update(const TcxBoldTreeView* tree);
    // The selected objects still alive.
    std::vector<osys::Object*> Objects() const;

private:
    std::vector<osys::Object*> order_;
};
