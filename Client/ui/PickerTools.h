#pragma once

// What the picker windows of every layer above share: named window actions and the selection of a
// tree kept in the order the user made it.

#include <QKeySequence>
#include <vector>

class QAction;
class QWidget;
class TcxBoldTreeView;
namespace osys {
class Object;
}

// A window-wide action with its object name, localized caption and key, added to the window.
QAction* NamedWindowAction(const char* name, const char* caption, const QKeySequence& key, QWidget* window);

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
