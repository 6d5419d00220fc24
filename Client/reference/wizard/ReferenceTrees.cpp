/*
 * Sets up trees of groups and leaves, finds elements in them and starts the creation of new ones.
 * BindGroupLeafTree describes the nodes to the tree's model, and LocateTreeElement and the search
 * box then work on that tree. The two creation functions pack the tree and the commit choice into
 * a parameter record and hand it to the editor dispatch, which does the rest.
 */
#include "Client/reference/wizard/ReferenceTrees.h"

#include "Client/base/Localization.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

void BindGroupLeafTree(TcxBoldTreeView* tree, osys::SystemHandle* system, const QString& groupClass,
                       const QString& leafClass) {
    osys::NodeDescription group;
    group.name = QStringLiteral("Group");
    group.contextClass = groupClass;
    group.textExpression = QStringLiteral("name");
    group.iconExpression = QStringLiteral("-1");
    // The first part refers back to "Group", which makes the tree recursive to any depth; the
    // second ends in "Leaf", which has no parts. Sub-groups come before leaves because the parts
    // are listed in that order.
    group.parts = {{QStringLiteral("parts->filterOnType(%1)->orderby(name)").arg(groupClass),
                    QStringLiteral("Group"),
                    {},
                    {}},
                   {QStringLiteral("parts->filterOnType(%1)->orderby(name)").arg(leafClass),
                    QStringLiteral("Leaf"),
                    {},
                    {}}};
    osys::NodeDescription leaf;
    leaf.name = QStringLiteral("Leaf");
    leaf.contextClass = leafClass;
    leaf.textExpression = QStringLiteral("name");
    leaf.iconExpression = QStringLiteral("-1");
    osys::ObjectTreeModel* model = tree->GetBoldProperties();
    model->setNodeDescriptions({group, leaf});
    // Only groups without a parent are roots; without the partOf=nil test a sub-group would appear
    // both at the top and under its parent. A leaf outside any group is not shown.
    model->setRootParts(
        {{QStringLiteral("%1.allInstances->select(partOf=nil)->orderby(name)").arg(groupClass),
          QStringLiteral("Group"),
          {},
          {}}});
    tree->SetBoldHandle(system);
}

bool LocateTreeElement(TcxBoldTreeView* tree, osys::Object* element) {
    if (!tree || !element || element->isDeleted())
        return false;
    const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(tree, element, false);
    // A node that stands for a different object counts as not found, so the selection is left
    // alone.
    if (!node || node.Object() != element)
        return false;
    tree->SetSelected(node);
    tree->scrollTo(node.Index());
    return true;
}

TkxSearchBoxBarManager* AddTreeSearchBox(QWidget* window, QToolBar* bar, TcxBoldTreeView* tree,
                                         std::function<TObjectSpace*()> space, int kind,
                                         unsigned char flags) {
    bar->setObjectName(QStringLiteral("tbSearch"));
    auto* box = new TkxSearchBoxBarManager(window);
    box->setObjectName(QStringLiteral("sbSearch"));
    box->SetBarManager(window);
    box->SetBarName(QStringLiteral("tbSearch"));
    box->SetCaption(LocalizeString(QStringLiteral("Найти")));
    // The callbacks can outlive the tree; the guarded pointer then turns null and a click does
    // nothing.
    QPointer<TcxBoldTreeView> guarded(tree);
    box->OnButtonClick = [box, guarded, space = std::move(space), kind, flags](QObject*,
                                                                               TkxButtonType button) {
        // The space is asked for on each click, not when the box is made, so a later change of
        // space is followed.
        TObjectSpace* s = space ? space() : nullptr;
        TTreeExplorer* explorer = s ? s->TreeExplorer() : nullptr;
        if (!explorer || !guarded)
            return;
        // Both adapters live on the stack and are valid only until FindWithCallback returns.
        TkxSearchBoxExplorerAdapter adapter(*box);
        TBoldTreeViewExplorerAdapter view(*guarded);
        explorer->FindWithCallback(kind, flags, nullptr, &view, int(button), &adapter);
    };
    // A second Escape in the field goes back to the tree it searches.
    box->FocusBack = [guarded]() -> QWidget* { return guarded.data(); };
    box->Loaded();
    return box;
}

namespace {

// The defaults go in first and the fields after them, so that they are not overwritten. One commit
// value sets both flags.
TNewObjectParams TreeRecord(TcxBoldTreeView* tree, const osys::ClassInfo* cls, bool commit) {
    TNewObjectParams record;
    InitNewObjectParams(record);
    record.ObjectClass = cls;
    record.Tree = tree;
    record.Flag = commit;
    record.Flag2 = commit;
    return record;
}

} // namespace

osys::Object* NewGroupInTree(TObjectSpace* space, TcxBoldTreeView* tree, const char* groupClass,
                             bool commit) {
    if (!space || !space->GetSystem())
        return nullptr;
    const osys::ClassInfo* cls = space->GetSystem()->model().findClass(QString::fromLatin1(groupClass));
    return NewGroupFromTree(space, TreeRecord(tree, cls, commit));
}

osys::Object* NewLeafInTree(TObjectSpace* space, TcxBoldTreeView* tree, const TEditorOpener& wizard,
                            bool commit) {
    if (!space)
        return nullptr;
    // The class stays null here: what kind of leaf is made is left to the given wizard.
    return NewObjectFromTree(space, wizard, TreeRecord(tree, nullptr, commit));
}
