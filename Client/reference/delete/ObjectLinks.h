#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/base/WeakObjectList.h"
#include "Client/ui/TreeDeclarations.h"

#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class TcxBoldTreeView;
class TBoldTreeNode;
namespace osys {
class Object;
class OclVariables;
class SystemHandle;
} // namespace osys

// The links view of an object: what else a deletion touches, one tree per class, each starting from
// the object (the OCL variable varFatObject) with header nodes that hide when nothing is under them.
class TfrmObjectExInfo : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmObjectExInfo(QWidget* parent = nullptr);
    ~TfrmObjectExInfo() override;

    // Binds the tree of the object's class (none for a class without links); the caption names it.
    void SetObject(osys::Object* object);
    osys::Object* Object() const;
    // Unbinds the tree: it shows nothing from now on (the object is about to go).
    void Detach();
    // No header shows.
    bool IsEmpty() const;

    // The object "Подробнее..." opens for a node: a sortament-material pair stands for the member its
    // text names, a designation pattern for its owner, a header for nothing.
    osys::Object* InfoTarget(const TBoldTreeNode& node) const;
    // Whether "Подробнее..." may open the object: tree elements and instances, selectable objects
    // only when their categories permit it.
    static bool CanShowInfo(osys::Object* object);

    TcxBoldTreeView* Tree() const { return tree_; }
    QAction* ActionInfo() const { return actInfo_; }
    QAction* ActionCollapse() const { return actCollapse_; }
    QAction* ActionExpand() const { return actExpand_; }
    QMenu* PopupMenu() const { return popup_; }
    QPushButton* CloseButton() const { return btnClose_; }
    void UpdateActions();

private:
    TcxBoldTreeView* tree_;
    QAction* actInfo_;
    QAction* actCollapse_;
    QAction* actExpand_;
    QMenu* popup_;
    QPushButton* btnClose_;
    std::unique_ptr<osys::SystemHandle> system_;
    QPointer<osys::OclVariables> variables_;
    QString treeName_;
    TWeakObjectList object_;
    bool attached_ = false;
};

// The declarations of the links trees (the program's resource).
const QList<TCatalogueTreeDeclaration>& ObjectLinksTrees();
// The declaration for the object's class; none for a class without links.
const TCatalogueTreeDeclaration* ObjectLinksTreeFor(const osys::Object* object);

// Without a dock site: shown modally with its own "Закрыть" and freed (answers none). With one: docked
// there, filling it, shown and answered (the dock site owns it).
TfrmObjectExInfo* ShowObjectLinks(osys::Object* object, QWidget* dockSite);
