#pragma once

// The body the catalogue windows over a tree of groups and leaves share (the contexts, the coating
// kinds): the menu "Вид" with its switches, the main tool bar, the search bar and the tree with the
// read-only description of the focused element beside it.

#include <initializer_list>

class QAction;
class QMenu;
class QSplitter;
class QString;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TcxBoldTreeView;
class TfrmDescriptionEditor;

struct TTreeWindowParts {
    QMenu* mnView = nullptr;
    QToolBar* tbMain = nullptr;
    QToolBar* tbSearch = nullptr;
    QSplitter* splitter = nullptr;
    TcxBoldTreeView* tree = nullptr;
    TfrmDescriptionEditor* description = nullptr;
};

// The switches that show and hide the description, the main tool bar and the search bar; made checkable
// and checked.
struct TTreeWindowSwitches {
    QAction* description;
    QAction* toolbar;
    QAction* searchPanel;
};

// Adds the menu bar (its menu "Вид" lists menuOrder), "tbMain", "tbSearch" and the splitter holding the
// read-only tree named treeName (no header, its actions as context menu) and the read-only description,
// to the window's layout in that order.
TTreeWindowParts AddTreeWindowParts(QWidget* window, QVBoxLayout* layout, const QString& treeName,
                                    const TTreeWindowSwitches& switches,
                                    std::initializer_list<QAction*> menuOrder);
