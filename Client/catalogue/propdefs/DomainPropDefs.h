#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <memory>

class QLabel;
class QMenu;
class TcxBoldTreeView;
class TPropDefDomain;
class TPropDefGroup;
namespace osys {
class ExpressionHandle;
class Object;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// One property domain's groups and definitions as a tree: the top groups of the domain by name (or one
// root group alone), under a group its subgroups, then its definitions (in the common domain only those
// the user's categories permit), each by name. The property-definition manager shows one per tab.
class TfrmDomainPropDefs : public TObjectSpaceForm, public INoFormPlacement {
    Q_OBJECT
public:
    explicit TfrmDomainPropDefs(QWidget* parent = nullptr);
    ~TfrmDomainPropDefs() override;

    void SetObjectSpace(TObjectSpace* space) override;
    void SetDomain(TPropDefDomain* domain);
    TPropDefDomain* GetDomain() const;
    // None: the domain's top groups again. A group shows alone, with its path above the tree.
    void SetRootGroup(TPropDefGroup* group);
    TPropDefGroup* GetRootGroup() const;
    // An extra condition on the definitions (an OCL boolean on a definition, from the program's own
    // callers only). A text that does not parse and bind in a definition's context lists no definitions
    // and is traced once; answers whether the text was taken as given.
    bool SetPropDefCondition(const QString& condition);
    const QString& GetPropDefCondition() const { return condition_; }
    void SetPopupMenu(QMenu* menu);

    TcxBoldTreeView* Tree() const { return btv; }
    // The element of the current node (a group or a definition), or none.
    osys::Object* CurrentElement() const;
    // Shows and selects the element's node (expanding its groups); false when it is not in the tree.
    bool LocateElement(osys::Object* element);
    // Collapses the tree and shows its first level again.
    void Collapse();

    TcxBoldTreeView* btv = nullptr;
    QLabel* pnRootGroup = nullptr;

signals:
    // The current node changed.
    void TreeChanged();
    // A node was double-clicked.
    void ElementDoubleClicked();

private:
    void Bind();
    void ApplyNodes();

    std::unique_ptr<osys::SystemHandle> system_;
    osys::ReferenceHandle* brhDomain = nullptr;
    osys::ExpressionHandle* behGroups = nullptr;
    osys::ReferenceHandle* brhRootGroup = nullptr;
    osys::OclVariables* variables_ = nullptr;
    QString condition_;
    bool conditionBinds_ = true;
};

// The frame for a domain (owner: the application unless a dock site is given), bound to the space; with
// a dock site it fills the site and shows.
TfrmDomainPropDefs* CreateDomainPropDefs(TObjectSpace* space, TPropDefDomain* domain, QWidget* dockSite);
