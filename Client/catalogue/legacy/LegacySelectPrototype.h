#pragma once

// The picker of the catalogue object an outside-classifier leaf stands for: a material for a material
// leaf, a sortament instance (through the pair picker) for the others. One window serves the whole
// program; each call binds it to the caller's object space and leaf and lets both go at its end.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;
class TcxBoldTreeView;
class TfrmFavorites;
class TkxSearchBoxBarManager;
class TClassificationLeaf;
class TMaterial;
class TSortament;
namespace osys {
class Object;
class OclVariables;
class Subscriber;
class SystemHandle;
} // namespace osys

class TfrmLegacySelectPrototype : public TObjectSpaceForm, public IFontListener {
    Q_OBJECT
public:
    explicit TfrmLegacySelectPrototype(QWidget* parent = nullptr);
    ~TfrmLegacySelectPrototype() override;

    QString FormClassName() const override { return QStringLiteral("TfrmLegacySelectPrototype"); }

    // Binds the tree to the space (none: lets the tree and the space go, keeping only the bookmark of
    // its current node).
    void SetObjectSpace(TObjectSpace* space) override;
    // The leaf of this call: the result starts as its prototype; a material leaf's tree ends at the
    // vodudorud and also shows those not applicable. Binds the tree anew (call after SetObjectSpace).
    void SetLeaf(TClassificationLeaf* leaf);
    TClassificationLeaf* Leaf() const { return leaf_; }
    bool IsMaterialLeaf() const;
    osys::Object* Result() const { return result_; }
    // What the selected node and its ancestors stand for (UpdateActions sets them).
    TMaterial* ChosenMaterial() const { return chosenMaterial_; }
    TSortament* ChosenSortament() const { return chosenSortament_; }
    TfrmFavorites* Favorites() const { return favorites_; }
    void UpdateActions();

    // IFontListener: the program's font reaches the favourites tree.
    void SetFont(const QFont& font) override;

    TcxBoldTreeView* btvMaterial;
    QToolBar* tbMain;
    TkxSearchBoxBarManager* sbSearch;
    QMenu* pmTree;
    QPushButton* btnSelect;
    QPushButton* btnHelp;
    QPushButton* btnExit;
    QTimer* TimerAfterShow;
    QAction* ActionSelect;
    QAction* ActionCollapse;
    QAction* ActionExit;
    QAction* ActionFavorites;
    QAction* ActionInform;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BindTree();
    void UnbindTree();
    osys::NodeStyle Render(osys::Object* object, osys::Subscriber& subscriber);
    void AfterShow();
    void Select();
    void Inform();
    void ShowFavorites();
    void Search(int mode);
    // Runs a command of the user: what fails is shown, never raised into the event loop.
    void Run(const std::function<void()>& command);

    TClassificationLeaf* leaf_ = nullptr;
    osys::Object* result_ = nullptr;
    TMaterial* chosenMaterial_ = nullptr;
    TSortament* chosenSortament_ = nullptr;
    TfrmFavorites* favorites_ = nullptr;
    osys::TreeBookMark bookMark_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
};

// The modal picker for the leaf on the space: the chosen TMaterial or TSortamentEx; when nothing is
// chosen, the leaf's present prototype (possibly none).
osys::Object* SelectLegacyPrototype(TObjectSpace* space, osys::Object* leaf);
// The program's one picker window (none before the first call or after FreeLegacySelectPrototype).
TfrmLegacySelectPrototype* LegacySelectPrototypeWindow();
// Frees the picker window (the program's end; tests).
void FreeLegacySelectPrototype();
