#pragma once

// The body the catalogue windows over a tree of groups and leaves share (the contexts, the coating
// kinds): the menu "Вид" with its switches, the main tool bar, the search bar and the tree with the
// read-only description of the focused element beside it, and the binding of that tree and description
// to the window's object space.

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <initializer_list>
#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QString;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TcxBoldTreeView;
class TfrmDescriptionEditor;
class TkxSearchBoxBarManager;
class TObjectSpace;
namespace osys {
class Object;
class SystemHandle;
} // namespace osys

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

// The tree and the description of such a window bound to its object space: the tree shows the groups of
// the group class with their leaves of the leaf class through a handle on the space's evaluator, the
// description shows the focused element.
class TTreeWindowBinding {
public:
    TTreeWindowBinding(const QString& groupClass, const QString& leafClass);
    ~TTreeWindowBinding();
    TTreeWindowBinding(const TTreeWindowBinding&) = delete;
    TTreeWindowBinding& operator=(const TTreeWindowBinding&) = delete;

    // The window's tree and description, once they are made.
    void Attach(TcxBoldTreeView* tree, TfrmDescriptionEditor* description);
    // Unhooks the tree and the description from the objects they show; the window calls it before its
    // parts go.
    void Release();
    // Binds the window, the tree and the description to the space (a space without an evaluator leaves
    // them empty). False, changing nothing, when the window is bound to that space already. The binding
    // follows the space: when its catalogue closes (a refresh, the data check) the tree and the
    // description let go of it, and they show the reopened one.
    bool Bind(TObjectSpaceForm* window, TObjectSpace* space);
    // The tree's focused element; none when it was deleted.
    osys::Object* Focused() const;
    // The description shows the focused element.
    void ShowFocused() const;

private:
    void Unbind();
    void BindEvaluator(TObjectSpace* space);

    QString groupClass_;
    QString leafClass_;
    TcxBoldTreeView* tree_ = nullptr;
    TfrmDescriptionEditor* description_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    QMetaObject::Connection closing_;
    QMetaObject::Connection opened_;
};

// The window over such a tree: its parts beside the tree, and their binding to the window's space.
class TTreeWindowForm : public TObjectSpaceForm {
public:
    TTreeWindowForm(const QString& groupClass, const QString& leafClass, QWidget* parent);

    TfrmDescriptionEditor* Description = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* tbMain = nullptr;
    QToolBar* tbSearch = nullptr;
    TkxSearchBoxBarManager* sbSearch = nullptr;
    QMenu* mnView = nullptr;

protected:
    // Adds the parts (AddTreeWindowParts) and attaches the binding to them; answers the tree.
    TcxBoldTreeView* AddParts(QVBoxLayout* layout, const QString& treeName,
                              const TTreeWindowSwitches& switches, std::initializer_list<QAction*> menuOrder);

    TTreeWindowBinding binding_;
};
