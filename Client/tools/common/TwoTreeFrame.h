#pragma once

#include "platform/objectsystem/handles/OclVariables.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QToolBar;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
class TObjectSpace;
namespace osys {
class Object;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// The two material trees of the pair tools (gluings, material pairs, composites): both show the tree
// a tool declares as data (its roots and node descriptions carry the tool's visibility member), each
// with a path strip of its element under it. The tree holding the focus is the active tree: its strip
// is painted RGB(166, 202, 240), the other the button face; focus that goes into the fast-search bar
// keeps the active tree, focus anywhere else leaves none active. The fast-search bar runs the object
// space's tree explorer in the active tree with the tool's context and flags.
struct TTwoTreeSpec {
    QString tool;     // the tool whose declarations hold the tree
    QString treeName; // the declared tree both views show
    QString leftCaption, rightCaption;
    int searchContext = 0;
    unsigned char searchFlags = 66;
    int notFoundReasons = 8; // ExplainObjectNotFound's mask when the start element does not show
    // A right tree of its own (the coatings tool: coating kinds beside the materials); empty: both
    // trees show treeName.
    QString rightTreeName;
    int rightSearchContext = -1; // the fast search's context in the right tree; -1: searchContext
};

class TTwoTreeFrame : public QWidget {
    Q_OBJECT
public:
    TTwoTreeFrame(QWidget* parent, TTwoTreeSpec spec);
    ~TTwoTreeFrame() override;

    // Binds both trees to the space's object system (none: unbinds).
    void Bind(TObjectSpace* space);
    TObjectSpace* Space() const { return space_; }

    TcxBoldTreeView* Left() const { return left_; }
    TcxBoldTreeView* Right() const { return right_; }
    // The tree holding the focus, or none.
    TcxBoldTreeView* Active() const;
    // The elements; reading never fails: none when there is none or it cannot be read.
    osys::Object* LeftElement() const;
    osys::Object* RightElement() const;
    osys::Object* ActiveElement() const;
    static osys::Object* ElementOf(const TcxBoldTreeView* tree);

    QFrame* LeftStrip() const { return leftStrip_; }
    QFrame* RightStrip() const { return rightStrip_; }
    QLabel* LeftPath() const { return leftPath_; }
    QLabel* RightPath() const { return rightPath_; }
    // Shows or hides both path strips.
    void SetStripsVisible(bool visible);

    QToolBar* SearchBar() const { return searchBar_; }
    TkxSearchBoxBarManager* SearchBox() const { return searchBox_; }
    // The fast search's button (TTreeExplorer::TSearchMode): nothing without an active tree.
    void Search(int button);

    // Both trees open the path from the top group down to the element; when the left tree cannot
    // show it, the user is told why (ExplainObjectNotFound with the tool's reasons).
    void OpenStart(osys::Object* element);
    // The element of the active tree located in the other tree, which takes the focus, when it is
    // the left or the right selection.
    void FindPair();
    // Collapses every node of the active tree.
    void CollapseActive();
    // Both trees read their nodes again, keeping their positions.
    void Rebuild();
    // Makes the tree active as when it takes the focus (none: no tree active).
    void SetActive(TcxBoldTreeView* tree);
    // The variables the right tree's expressions read (none: no variables); kept across Bind.
    void SetRightVariables(osys::OclVariables* variables);
    // Whether the right tree lists its roots: a tree whose roots depend on an element of the window
    // shows nothing while there is none.
    void SetRightRooted(bool rooted);
    // The right tree reads its nodes again, keeping its element when it is still listed.
    void RebuildRight();

signals:
    void leftChanged(osys::Object* element);
    void rightChanged(osys::Object* element);
    // A tree became active or none is.
    void activeChanged();

private:
    TcxBoldTreeView* MakeTree(const char* name, const QString& treeName);
    const QString& TreeNameOf(const TcxBoldTreeView* tree) const;
    void RebuildTree(TcxBoldTreeView* tree);
    QFrame* MakeStrip(const QString& caption, QLabel*& path);
    void TreeChanged(TcxBoldTreeView* tree);
    void PaintStrips();
    void FocusMoved(QWidget* now);
    void LoadChildren(osys::Object* parent);

    TTwoTreeSpec spec_;
    QPointer<TObjectSpace> space_;
    TcxBoldTreeView* left_ = nullptr;
    TcxBoldTreeView* right_ = nullptr;
    QPointer<TcxBoldTreeView> active_;
    QFrame* leftStrip_ = nullptr;
    QFrame* rightStrip_ = nullptr;
    QLabel* leftPath_ = nullptr;
    QLabel* rightPath_ = nullptr;
    QToolBar* searchBar_ = nullptr;
    TkxSearchBoxBarManager* searchBox_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> leftHandle_, rightHandle_;
    QPointer<osys::OclVariables> rightVariables_;
    bool rightRooted_ = true;
};
