// The tree zone's commands: their enabling (UpdateView), their effects and locating a location text.
#include "Client/base/IdleExecutor.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CutPaste.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/TreeElementLocator.h"

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/sql/SqlEngine.h"

#include <QAction>
#include <QMenu>

namespace mainwindow {

namespace {

// A null object, a name the class lacks and a link member all read as false, so callers may pass
// an element without checking it.
bool BoolMember(osys::Object* object, const char* name) {
    if (!object)
        return false;
    const osys::MemberInfo* m = object->findMember(QString::fromLatin1(name));
    return m && m->isAttribute() && object->getBoolean(m->index);
}

// Answers only for a single link; an attribute or a multi link gives null, the same as a missing
// member.
osys::Object* LinkMember(osys::Object* object, const char* name) {
    if (!object)
        return nullptr;
    const osys::MemberInfo* m = object->findMember(QString::fromLatin1(name));
    return m && !m->isAttribute() && !m->isMulti() ? object->link(m->index) : nullptr;
}

// Whether objects of the named class may be created.
bool ClassCreateGranted(const osys::ObjectSpace* system, const char* className) {
    // The null class name is a real case: the class tables below return null for a kind outside 0
    // to 7, and creation is then refused.
    if (!system || !className)
        return false;
    const osys::ClassInfo* cls = system->model().findClass(QString::fromLatin1(className));
    return cls && TdmAdmin::Rights().CanCreateObjectOfClass(cls);
}

// A document group without a parent: never edited or deleted here.
bool IsRootDocumentGroup(osys::Object* object) {
    return IsA(object, "GostGroup") && !LinkMember(object, "partOf");
}

// The wizard row of a location kind's leaf class.
bool LeafWizardOf(int kind, TEditorKind& row) {
    // The row is written only when the answer is true, so callers must test the result before
    // using it. Kind 7 has no case and thus no leaf wizard.
    switch (kind) {
    case 0:
        row = TEditorKind::MaterialWizard;
        return true;
    case 1:
    case 2:
        row = TEditorKind::SortamentMemberWizard;
        return true;
    case 3:
    case 4:
    case 5:
        row = TEditorKind::DocumentWizard;
        return true;
    case 6:
        row = TEditorKind::SortamentWizard;
        return true;
    default:
        return false;
    }
}

// Whether the classification routine in use grants the named right (canUpdateClassificationNode...);
// false without one.
bool RoutineGrants(TObjectSpace* space, const char* right) {
    // Each missing step of the chain from configuration to dispatcher denies the right; a null
    // active routine does too, because BoolMember reads it as false.
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
    return dispatcher && BoolMember(dispatcher->GetActiveRoutine(), right);
}

bool HasLeafWizard(int kind) {
    TEditorKind row;
    // A row for the kind is not enough; an editor must also be registered for it, or the command
    // would have nothing to open.
    return LeafWizardOf(kind, row) && RegisteredEditor(row);
}

} // namespace

const char* TTreeViewZone::LeafClassOf(int kind) {
    // Indexed by location kind, so the order must agree with GetLocationKind and ShowTab. Kinds 3
    // to 5 share one leaf class, while their group classes differ.
    static const char* const leaves[] = {"Material",   "Processing", "Shape",     "GOST_Proxy",
                                         "GOST_Proxy", "GOST_Proxy", "Sortament", "ClassificationLeaf"};
    return kind >= 0 && kind < 8 ? leaves[kind] : nullptr;
}

const char* TTreeViewZone::GroupClassOf(int kind) {
    // Same index as the leaf table: kind 4 gives GostSortGroup. A documents tree without a
    // selection reports 33, which falls outside the range and gives null.
    static const char* const groups[] = {"MaterialGroup",  "ProcessingGroup",   "ShapeGroup",
                                         "GostMatGroup",   "GostSortGroup",     "GostTUGroup",
                                         "SortamentGroup", "ClassificationNode"};
    return kind >= 0 && kind < 8 ? groups[kind] : nullptr;
}

void TTreeViewZone::UpdateView() {
    // A disabled zone leaves the commands exactly as they were, neither enabling nor disabling
    // them.
    if (!Enabled())
        return;
    try {
        // The update may fail halfway with some commands already enabled, which is why the handler
        // switches off the whole list and not just the command being computed.
        UpdateCommands();
    } catch (const platform::sql::SqlError&) {
        // The enabling reads what the tree has not loaded yet; a read the database turned down (another
        // program holds the file, the server is away) leaves the commands off and says nothing: the step
        // that needs the data tells the user when it is taken.
        for (const char* name : {"ActionShowPrototypeMaterial",
                                 "ActionNewTreeNode",
                                 "ActionNewTreeLeaf",
                                 "ActionUpdate",
                                 "ActionCloneObject",
                                 "ActionDelete",
                                 "ActionCut",
                                 "ActionPaste",
                                 "ActionInform",
                                 "ActionAnalogs",
                                 "ActionPerlax",
                                 "ActionAddToFavorites",
                                 "ActionAbilityEditor",
                                 "ActionCategoriesManager",
                                 "ActionWithPrototype",
                                 "ActionWithoutPrototype",
                                 "ActionApplyLegacyFilters",
                                 "Action1CInsert",
                                 "ActionSelectExt",
                                 "ActionShowAtToolGlue",
                                 "ActionShowAtToolPair",
                                 "ActionShowAtToolCoating",
                                 "ActionShowAtToolComposite"})
            if (QAction* action = form_->Action(QString::fromLatin1(name)))
                action->setEnabled(false);
    }
}

// Collects the tree, kind, element and model once, then sets the commands one after another. The
// order counts: the inform result feeds the analogs and card commands, the edit right feeds
// cutting, and the select command is narrowed in several steps.
void TTreeViewZone::UpdateCommands() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    const bool editing = form_->IsEditing();
    const bool active = IsActive();
    const int kind = GetLocationKind();
    const bool legacy = tree && tree->objectName() == QLatin1String("btvLegacy");
    const bool documents = tree && tree->objectName() == QLatin1String("btvGOST");
    osys::Object* element = nullptr;
    try {
        // This is the object a pair node shows, not the pair, so the rights and class tests below
        // apply to what the user sees. A failure counts as no element.
        element = GetCurrentElement();
    } catch (...) {
        TellLater(std::current_exception());
        element = nullptr;
    }
    const TClientServices& services = ClientServices();
    // Names the form has no action for are skipped. Visibility and enabling are separate: most
    // editing commands are visible throughout editing and merely disabled when they do not fit the
    // element.
    auto set = [this](const char* name, bool visible, bool enabled) {
        if (QAction* action = form_->Action(QString::fromLatin1(name))) {
            action->setVisible(visible);
            action->setEnabled(enabled);
        }
    };
    // The session's model answers the classes, also on a tree that shows nothing yet (a new catalogue
    // has no group there until the user makes the first one).
    osys::Object* any = element ? element : RootObject();
    // The model is looked for in the element, then the root of the selection, then the first top
    // row of the tree, and last in the session. An empty tree can therefore still offer its first
    // group.
    if (!any && tree && tree->model()->rowCount() > 0)
        any = tree->NodeOf(tree->model()->index(0, 0)).Object();
    const osys::ObjectSpace* probe = any ? &any->space() : nullptr;
    if (!probe && form_->Space())
        probe = form_->Space()->GetSystem();

    // 1
    set("ActionShowPrototypeMaterial", false, false);
    // 2: the group opener of the dispatch; on the documents tree the kind (and so the group class)
    // is that of the root of the selection.
    const bool groupGranted = ClassCreateGranted(probe, GroupClassOf(kind));
    set("ActionNewTreeNode", editing,
        editing && active && groupGranted && ((!documents && !legacy) || element) &&
            RegisteredEditor(TEditorKind::GroupWizard));
    // 3: nothing makes an object of the external classifier from the tree yet (no leaf wizard there).
    set("ActionNewTreeLeaf", editing,
        element && editing && active && ClassCreateGranted(probe, LeafClassOf(kind)) && !legacy &&
            HasLeafWizard(kind));
    // 4
    bool update = false;
    // Ordinary elements are judged by their own rights, and a parentless document group is
    // excluded. A classification node needs both the routine's grant and the general right, a
    // classification leaf only the latter. A null element matches no branch and update stays
    // false.
    if (element && !IsA(element, "ClassificationElement"))
        update =
            editing && active && !IsRootDocumentGroup(element) && TdmAdmin::Rights().CanChangeObject(element);
    else if (IsA(element, "ClassificationNode"))
        update = editing && RoutineGrants(form_->Space(), "canUpdateClassificationNode") &&
                 TdmAdmin::Rights().CanChange(32);
    else if (IsA(element, "ClassificationLeaf"))
        update = editing && TdmAdmin::Rights().CanChange(32);
    // Cutting moves the element and needs no editor: the editor gates the edit command alone.
    const bool mayChange = update;
    set("ActionUpdate", editing, update && HasEditorFor(element, true));
    // 5
    set("ActionCloneObject", editing,
        editing && active && IsA(element, "AbsTreeLeaf") &&
            TAbsTreeElementCutPasteManager::FitsKind(element, kind) && !IsA(element, "GOST_Proxy") &&
            TdmAdmin::Rights().HasRight(GetObjectRightsElementID(element), TdmAdmin::akCreate) &&
            bool(services.CopyObject));
    // 6: a group goes through the group flow, a leaf through the object flow; the elements of the
    // external classifier have no deletion flow yet.
    const bool deleteFlow = IsA(element, "AbsTreeNode") ? bool(services.DeleteGroupWithCheck)
                                                        : bool(services.DeleteObjectWithCheck);
    set("ActionDelete", editing,
        editing && TAbsTreeElementCutPasteManager::FitsKind(element, kind) && active && element &&
            TdmAdmin::Rights().CanDeleteObject(element) && !IsRootDocumentGroup(element) && !legacy &&
            deleteFlow);
    // 7, 8
    TClientServices::ICutPaste* cutPaste = form_->CutPaste();
    // The kind is handed over before CanCut and CanPaste are asked, so that the manager knows the
    // current tab by then.
    if (cutPaste)
        cutPaste->SetLocationKind(kind); // also the tab shown first, which no tab change announces
    set("ActionCut", editing,
        mayChange && editing && active && element && cutPaste && cutPaste->CanCut(element));
    set("ActionPaste", editing, editing && active && element && cutPaste && cutPaste->CanPaste(element));
    // 9 to 12
    const bool inform = active && element && HasEditorFor(element, false);
    set("ActionInform", true, inform);
    set("ActionAnalogs", true,
        inform && IsA(element, "AbsTreeElement") && services.Analogs && services.AnalogsAccept &&
            services.AnalogsAccept(element));
    // Unlike the commands around it, the card command is hidden altogether when it does not apply.
    // The availability slot is tested before it is called, as an empty std::function would throw.
    const bool card = inform && services.DocumentCard && services.DocumentCardAvailable &&
                      services.DocumentCardAvailable(element);
    set("ActionPerlax", card, card);
    set("ActionAddToFavorites", true, active && element && bool(services.AddToFavorites));
    // 13
    set("ActionAbilityEditor", editing,
        editing && active && element && !legacy && TdmAdmin::Rights().CanChange(2) &&
            TdmAdmin::Rights().CanChange(22) && TdmAdmin::Rights().CanDelete(22) &&
            bool(services.AbilityEditor));
    // 14
    const bool categories = editing && TdmAdmin::Rights().CanChange(50);
    set("ActionCategoriesManager", categories,
        categories && IsA(element, "SelectedAbleObject") && BoolMember(element, "categoryManaged") &&
            bool(services.CategoriesManager));
    // 15, 16
    set("ActionWithPrototype", legacy, legacy);
    set("ActionWithoutPrototype", legacy, legacy);
    set("ActionApplyLegacyFilters", legacy, legacy && bool(services.ApplyLegacyFilters));
    set("Action1CInsert", false, false);
    // 17
    QAction* select = form_->Action("ActionSelectExt");
    // Visibility is only read here, never set: where the action is hidden it also stays disabled.
    // The later steps touch it only while it is enabled, so they can take the permission away but
    // not give it back.
    select->setEnabled(active && select->isVisible() && element);
    // 18
    struct TShowAt {
        const char* name;
        // A pointer to the table's member, so one loop can pair each action with the slot that
        // must be filled for it.
        TClientServices::TWindowSlot TClientServices::*slot;
    };
    const TShowAt showAt[] = {{"ActionShowAtToolGlue", &TClientServices::Glue},
                              {"ActionShowAtToolPair", &TClientServices::PairProperties},
                              {"ActionShowAtToolCoating", &TClientServices::Coating},
                              {"ActionShowAtToolComposite", &TClientServices::Composites}};
    // Reset before the location is examined; without this, a selection with no element or an empty
    // location would keep the commands of the previous one.
    for (const TShowAt& s : showAt)
        set(s.name, false, false);
    if (element) {
        std::unique_ptr<TLocationObject> location = GetLocation();
        // The decision rests on the location's target and not on the element. A target that is a
        // material or a material group shows the four commands, and each is enabled only if its
        // slot is filled.
        if (location && location->GetCount() > 0) {
            osys::Object* target = location->GetTarget();
            const bool material = IsA(target, "Material") || IsA(target, "MaterialGroup");
            for (const TShowAt& s : showAt)
                set(s.name, material, material && bool(services.*(s.slot)));
            // The target must be alive and of a class the caller's element list accepts.
            if (select->isEnabled())
                select->setEnabled(target && !target->isDeleted() &&
                                   form_->ApiElements()->IsAvailable(target->classInfo()));
        }
    }
    // The submenu holding them is shown only with something in it (else it opens empty).
    if (QMenu* menu = form_->ShowAtMenu()) {
        // Reads the visibility just set above, so it has to follow that loop. This variable is
        // separate from the object of the same name further up.
        bool any = false;
        for (const TShowAt& s : showAt)
            any = any || form_->Action(QString::fromLatin1(s.name))->isVisible();
        menu->menuAction()->setVisible(any);
        menu->menuAction()->setEnabled(any);
    }
    // 19
    if (select->isEnabled() && IsA(element, "Material") && !BoolMember(element, "abilited"))
        select->setEnabled(TdmAdmin::Rights().CanExecute(27));
    // Collapsing works on whichever tree is shown.
    set("ActionCollapse", true, tree != nullptr);

    // Both calls come after the enabling above is settled. The element may be null here, with
    // nothing selected or after a failed read.
    form_->ApplyCommandCaptions(element);
    form_->UpdateSlotCommands();
}

osys::Object* TTreeViewZone::NearestGroup() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree)
        return nullptr;
    // The search starts at the selected node itself: a selected group is its own answer, and a
    // leaf gives the closest group above it. Null means no selection or no group on the way up.
    for (TBoldTreeNode node = tree->GetSelected(); node; node = node.Parent())
        if (IsA(node.Object(), "AbsTreeNode"))
            return node.Object();
    return nullptr;
}

// Returns whether a node for the object was found. Callers rely on a false answer to tell the user
// why a new object or a copy does not show.
bool TTreeViewZone::SelectInTree(osys::Object* object, bool expand) {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree || !object)
        return false;
    const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(tree, object, expand);
    if (node)
        tree->ShowNode(node, expand);
    return bool(node);
}

void TTreeViewZone::NewObject() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    // Kind 7 has no leaf wizard, so the method ends before a parent is looked for.
    if (!tree || GetLocationKind() == 7)
        return;
    osys::Object* parent = NearestGroup();
    if (!parent)
        return;
    bool expanded = false;
    // NearestGroup returns an object, not its node, so the path is walked again to read whether
    // the group is expanded. This is done before the wizard runs, so the state is the one the user
    // left.
    for (TBoldTreeNode node = tree->GetSelected(); node; node = node.Parent())
        if (node.Object() == parent) {
            expanded = node.Expanded();
            break;
        }
    // A group marked this way takes no new leaves: the space gives its notice and the wizard does
    // not open.
    if (BoolMember(parent, "lockedDelete")) {
        if (TObjectSpace* space = form_->Space())
            space->Notify(1);
        return;
    }
    TEditorKind row;
    if (!LeafWizardOf(GetLocationKind(), row))
        return;
    const TEditorOpener wizard = RegisteredEditor(row);
    if (!wizard)
        return;
    TNewObjectParams params;
    // Initialisation goes first, since it could otherwise overwrite the parent and class set
    // below.
    InitNewObjectParams(params);
    params.Parent = parent;
    // The class name cannot be null here: LeafWizardOf has already turned away kinds outside 0 to
    // 6.
    params.ObjectClass =
        parent->space().model().findClass(QString::fromLatin1(LeafClassOf(GetLocationKind())));
    // The tree selects the result, expanding it as the group was; a result the tree's view hides
    // is explained as locating explains it.
    if (osys::Object* created = NewObjectFromTree(form_->Space(), wizard, params))
        if (!SelectInTree(created, expanded))
            ExplainObjectNotFound(created, vmAbility | vmCategories);
}

// Picks the class of the new group, then leaves the rest to NewGroupFromTree. The parent may be
// null, which happens when nothing is selected, so the first group of an empty tree can be made
// this way.
void TTreeViewZone::NewGroup() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree || GetLocationKind() == 7)
        return;
    osys::Object* parent = NearestGroup();
    const bool documents = tree->objectName() == QLatin1String("btvGOST");
    osys::Object* root = RootObject();
    const osys::ClassInfo* cls = nullptr;
    // On the documents tree a new group takes the class of its root: under a GostSortGroup root it
    // is a GostSortGroup. With nothing selected there is no class, and the method ends at the
    // check below. Other trees take the class from the kind table and need an object or the
    // session only to reach the model.
    if (documents)
        cls = root ? root->classInfo() : nullptr;
    else if (osys::Object* any = parent ? parent : root; any)
        cls = any->space().model().findClass(QString::fromLatin1(GroupClassOf(GetLocationKind())));
    else if (TObjectSpace* space = form_->Space(); space && space->GetSystem())
        cls = space->GetSystem()->model().findClass(QString::fromLatin1(GroupClassOf(GetLocationKind())));
    if (!cls)
        return;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.ObjectClass = cls;
    params.Parent = parent;
    params.Tree = tree;
    NewGroupFromTree(form_->Space(), params);
}

void TTreeViewZone::Edit() {
    osys::Object* element = GetCurrentElement();
    TObjectSpace* space = form_->Space();
    if (!element || !space)
        return;
    // Checked again at the moment of the command, as the enabling was computed earlier; a refusal
    // gives a notice and opens no editor.
    if (!space->CanEditObject(element, true)) {
        space->Notify(1);
        return;
    }
    // The tree view selects what it shows anew by itself (nodes inserted by the editor included). The
    // header and the panes show the object as it now is also when the save did not go through: a change
    // kept for the automatic save is what the tree shows, a change taken back is the object as before.
    const bool treeElement = IsA(element, "AbsTreeElement");
    EditObject(element);
    // The flag was read before the editor opened, so the element is not touched again once the
    // editor has returned.
    if (treeElement) {
        NotifyDependants();
        form_->RefreshStatus();
    }
}

void TTreeViewZone::Inform() {
    ShowObjectInfo(GetCurrentElement());
}

// Notes a neighbour, deletes through the group or the leaf flow, and moves the selection to the
// neighbour if the deletion took place. Elements of kind 7 are turned away first.
void TTreeViewZone::Delete() {
    TcxBoldTreeView* tree = form_->CurrentTree();
    const TClientServices& services = ClientServices();
    osys::Object* element = GetCurrentElement();
    if (!tree || !element || GetLocationKind() == 7)
        return;
    // The neighbour: the next sibling, else the previous one, else the parent.
    osys::TreeBookMark neighbour;
    const TBoldTreeNode node = tree->GetSelected();
    if (node) {
        const QModelIndex index = node.Index();
        // Among rows 0 to 2, deleting row 1 picks row 2 and deleting row 2 picks row 1. A lone row
        // 0 has neither sibling and falls back to its parent.
        QModelIndex other = index.sibling(index.row() + 1, 0);
        if (!other.isValid())
            other = index.row() > 0 ? index.sibling(index.row() - 1, 0) : QModelIndex();
        osys::Object* next = other.isValid() ? tree->NodeOf(other).Object() : node.Parent().Object();
        // A bookmark is kept instead of the node or index, because the rows change once the object
        // is deleted.
        neighbour = TAbsTreeElementTreeViewManager::BookMarkOf(next, false);
    }
    bool deleted = false;
    if (IsA(element, "AbsTreeNode")) {
        if (!services.DeleteGroupWithCheck)
            return;
        // The guarded pointer turns null if the tree is destroyed while the group deletion runs,
        // and both the callback and the code after the call test it.
        QPointer<TcxBoldTreeView> guarded(tree);
        deleted = services.DeleteGroupWithCheck(
            element, 3,
            [this, guarded](void*) {
                if (!guarded)
                    return;
                // Switches off the tree's lists before the panes and the status are refreshed.
                // They are switched on again after the flow returns, whether or not anything was
                // deleted.
                form_->SetTreeListsEnabled(guarded, false);
                NotifyDependants();
                form_->RefreshStatus();
            },
            nullptr);
        // If the tree is gone the method must end here, since the last step would use the plain
        // tree pointer.
        if (guarded)
            form_->SetTreeListsEnabled(guarded, true);
        else
            return;
    } else if (IsA(element, "AbsTreeLeaf")) {
        if (!services.DeleteObjectWithCheck)
            return;
        deleted = services.DeleteObjectWithCheck(element, 15, QString());
    }
    // When the deletion did not happen the selection stays where it was. An empty bookmark means
    // there is no neighbour to go to.
    if (deleted && !neighbour.isEmpty())
        tree->LocateBookMarkLater(neighbour);
}

void TTreeViewZone::Copy() {
    const TClientServices& services = ClientServices();
    osys::Object* element = GetCurrentElement();
    if (!element || !services.CopyObject)
        return;
    osys::Object* created = services.CopyObject(element, form_);
    // No copy means there is nothing to show or explain, and the selection is left alone.
    if (!created)
        return;
    TObjectSpace* space = form_->Space();
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    if (config && config->GetAbilityChecked()) {
        // The applicability view may hide the copy: the source is shown again, and when the view does
        // hide the copy the user is told why it does not show.
        const bool shown = SelectInTree(created, false);
        // Asked for after the attempt to show the copy, so the source is what ends up selected
        // even when the copy was found.
        if (TcxBoldTreeView* tree = form_->CurrentTree())
            TAbsTreeElementTreeViewManager::LocateNodeLater(tree, element);
        if (!shown)
            ExplainObjectNotFound(created, vmAbility | vmCategories);
        return;
    }
    // The tree shows the copy; one the category filter hides leaves the source selected, and the user
    // is told why the copy does not show.
    if (SelectInTree(created, true))
        return;
    // The failed attempt may have disturbed the selection, so the source is selected again before
    // the explanation appears.
    SelectInTree(element, false);
    ExplainObjectNotFound(created, vmAbility | vmCategories);
}

void TTreeViewZone::Cut() {
    TClientServices::ICutPaste* manager = form_->CutPaste();
    // The commands are refreshed only after a successful cut, as pasting may then become possible.
    if (manager && manager->Cut(GetCurrentObject()))
        form_->UpdateCommands();
}

void TTreeViewZone::Paste() {
    TClientServices::ICutPaste* manager = form_->CutPaste();
    osys::Object* current = GetCurrentObject();
    // A selected group receives the object itself, a selected leaf passes it to the group it is
    // part of, and any other object gives no target.
    osys::Object* target = IsA(current, "AbsTreeNode")   ? current
                           : IsA(current, "AbsTreeLeaf") ? LinkMember(current, "partOf")
                                                         : nullptr;
    if (!manager || !target)
        return;
    if (osys::Object* moved = manager->Paste(target)) {
        // The tree is redisplayed before the moved object is looked for, so that the search sees
        // it in its new place.
        if (TcxBoldTreeView* tree = form_->CurrentTree())
            tree->DisplayAll();
        SelectInTree(moved, true);
        // Reached only after a successful paste. If the paste returns null the cut object is still
        // remembered and can be pasted elsewhere.
        manager->Forget();
        form_->Action("ActionPaste")->setEnabled(false);
    }
}

void TTreeViewZone::Collapse() {
    if (TcxBoldTreeView* tree = form_->CurrentTree()) {
        tree->setFocus();
        tree->selectionModel()->clearSelection();
        // Clearing the selection does not clear the current index in Qt, so it is reset
        // separately.
        tree->setCurrentIndex(QModelIndex());
        tree->collapseAll();
    }
    // The selection is gone, so the dependent panes and the commands have to follow.
    NotifyDependants();
    UpdateView();
}

bool TTreeViewZone::LocateText(const QString& text, int flags) {
    TObjectSpace* space = form_->Space();
    if (!space || !space->GetSystem())
        return false;
    std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(text, space->GetSystem());
    // Unusable text is refused here, before the zone's state or the shown tab has been touched.
    if (!location || location->Kind() == lkInvalid || location->GetCount() == 0)
        return false;
    // The zone is enabled for the search and its earlier state restored below, so locating does
    // not leave a disabled zone enabled.
    const bool wasEnabled = Enabled();
    bool found = false;
    try {
        SetEnabled(true);
        {
            // The inner block ends the wait cursor before a failure is explained to the user.
            TWaitCursor wait;
            found = LocateLocation(*location);
            // Bit 2 allows a second try at the target's default location, and an empty text for it
            // means there is none. Flags 3 therefore tries both places and explains only if
            // neither worked.
            if (!found && (flags & 2)) {
                const QString other = GetObjectLocationText(location->GetTarget());
                std::unique_ptr<TLocationObject> moved =
                    other.isEmpty() ? nullptr : TLocationObject::CreateFromText(other, space->GetSystem());
                if (moved && moved->Kind() != lkInvalid && moved->GetCount() > 0)
                    found = LocateLocation(*moved);
            }
        }
        if (!found && (flags & 1))
            ExplainObjectNotFound(location->GetTarget(),
                                  location->Kind() == lkClassifier ? vmOther : vmAbility | vmCategories);
    } catch (const std::exception& e) {
        // The database's refusal is no answer of this kind: it goes up to be told.
        if (IsDatabaseError(e))
            throw;
        if (GetManager() && GetManager()->Tracer())
            GetManager()->Tracer()->Trace(QStringLiteral("LocateText: %1").arg(QString::fromUtf8(e.what())));
        found = false;
    }
    // Found, not found and a traced failure all arrive here, so the status is refreshed in each of
    // these cases.
    SetEnabled(wasEnabled);
    form_->RefreshStatus();
    return found;
}

bool TTreeViewZone::LocateLocation(TLocationObject& location) {
    // Normalising comes before the kind is read, so the tab is chosen by the normalised location.
    location.Normalize();
    const int kind = location.Kind();
    if ((kind >= 0 && kind <= 6) || kind == lkDocuments) {
        ShowTab(kind);
        return LocateInTab(location);
    }
    if (kind == lkClassifier) {
        ShowTab(kind);
        TcxBoldTreeView* tree = form_->Tree(QStringLiteral("btvLegacy"));
        // The classifier is searched for the target leaf directly instead of following the
        // location's path node by node.
        if (!LocateLeafInTreeView(tree, location.GetTarget()))
            return false;
        GetManager()->SetEnabled(true);
        Activate();
        return true;
    }
    // Kinds not handled above fail, except this one, which counts as located although no tab is
    // shown or node selected for it.
    return kind == lkCoatingEx;
}

// Follows the location's objects from the top down, one tree level for each, and selects the last
// node reached. For an instance it then continues in the panes, and the result depends on the
// instance getting the focus there.
bool TTreeViewZone::LocateInTab(TLocationObject& location) {
    TcxBoldTreeView* tree = form_->CurrentTree();
    if (!tree || location.GetCount() == 0)
        return false;
    osys::Object* target = location.GetTarget();
    TBoldTreeNode node = tree->LocateObject(location.GetObject(0), true);
    if (!node)
        return false;
    QAbstractItemModel* model = tree->model();
    if (node.Object() != target && !node.Expanded())
        tree->expand(node.Index());
    const bool instance = IsA(target, "SortamentEx");
    // Object 0 is already located, so a path of 4 objects needs 3 steps, indexes 1 to 3. With an
    // instance it is 2 steps, because the last object has no node in the tree and its pair is the
    // final node.
    const int steps = location.GetCount() - (instance ? 2 : 1);
    bool reached = true;
    for (int i = 1; i <= steps; ++i) {
        const QModelIndex parent = node.Index();
        // Children are loaded on demand; without the fetch, an unopened node could report no rows
        // and the search would miss an existing child.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        tree->expand(parent);
        TBoldTreeNode next;
        // Only direct children are compared, by object identity, so the same object under another
        // parent is not mistaken for this step.
        for (int r = 0; r < model->rowCount(parent) && !next; ++r) {
            const TBoldTreeNode child = tree->NodeOf(model->index(r, 0, parent));
            if (child.Object() == location.GetObject(i))
                next = child;
        }
        if (!next) {
            reached = false;
            break;
        }
        node = next;
    }
    // A broken path leaves the selection unchanged, though nodes opened on the way stay open.
    if (!reached)
        return false;
    tree->collapse(node.Index());
    tree->SetSelected(node);
    tree->scrollTo(node.Index());
    // Under a manager of another type the cast gives null; the tree part still works and the panes
    // are passed over.
    auto* zones = dynamic_cast<TqorZonesManager*>(GetManager());
    ITypoSizesPane* typoSizes = zones ? zones->TypoSizesForm : nullptr;
    if (typoSizes && IsA(node.Object(), "SortamentMaterial"))
        typoSizes->SetSortamentMaterial(node.Object());
    GetManager()->SetEnabled(true);
    Activate();
    if (!instance)
        return true;
    // The instance is shown in its panes: the pair's typo-size row, then the instance itself.
    ISortamentExPane* instances = zones ? zones->SortamentExForm : nullptr;
    // The pair is already selected in the tree, yet the answer is false because the instance
    // itself cannot be shown.
    if (!instances)
        return false;
    auto* sortamentEx = dynamic_cast<TSortamentEx*>(target);
    osys::Object* pair = sortamentEx ? sortamentEx->GetSortamentMaterial() : nullptr;
    osys::Object* typoSize = sortamentEx ? sortamentEx->GetTypoSizeValue() : nullptr;
    // Goes from the general to the particular: the first page, the pair and typo-size in the
    // typo-size pane, the same two in the instance pane, and last the instance, which is looked
    // for once its pane has both.
    instances->ShowFirstPage();
    if (typoSizes) {
        typoSizes->SetSortamentMaterial(pair);
        typoSizes->LocateTypoSize(typoSize);
    }
    instances->SetSortamentMaterial(pair);
    instances->SetTypoSizeValue(typoSize);
    instances->LocateSortamentEx(target);
    // The pane's focus is the proof of success: if another row or none has it, the instance was
    // not shown and its zone is not activated.
    if (instances->GetFocusedSortamentEx() != target)
        return false;
    if (zones->SortamentExZone)
        zones->SortamentExZone->Activate();
    return true;
}

} // namespace mainwindow
