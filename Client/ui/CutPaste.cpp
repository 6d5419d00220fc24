// Cut and paste of tree elements between the groups of one catalogue tree.
#include "Client/ui/CutPaste.h"

#include "Client/base/UndoManager.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/handles/Handles.h"

namespace {

// With no space all three members stay null. Bind takes that as having no objects to follow, and
// Paste as having no undo block and no journal record.
TCutPasteSpace SpaceOf(TObjectSpace* space) {
    TCutPasteSpace s;
    if (space) {
        s.Evaluator = space->Evaluator();
        s.Undo = space->UndoManager();
        s.Journal = space->JournalManager();
    }
    return s;
}

// Whether another child of the group (not `excluded`) of the given sort has the text in any letter
// case. Names are compared here rather than placed into an expression, so quotes in them are ordinary
// characters.
enum class ChildSort { GroupsByName, LeavesByDisplay };
// Both texts are put in upper case, so a child "Steel" is found by "STEEL". A child of the other
// sort does not count: a leaf called "Steel" does not block a group of that name.
bool HasChildNamed(TAbsTreeNode* group, ChildSort sort, const QString& text,
                   const TAbsTreeElement* excluded) {
    const QString key = text.toUpper();
    for (TAbsTreeElement* part : group->GetParts()) {
        // The moved element must not clash with itself when it is already a child of this group.
        if (part == excluded)
            continue;
        if (sort == ChildSort::GroupsByName) {
            if (auto* node = dynamic_cast<TAbsTreeNode*>(part); node && node->GetName().toUpper() == key)
                return true;
        } else if (auto* leaf = dynamic_cast<TAbsTreeLeaf*>(part);
                   leaf && leaf->GetDisplayValue().toUpper() == key) {
            return true;
        }
    }
    return false;
}

template <class G, class L> bool IsOf(osys::Object* object) {
    return dynamic_cast<G*>(object) || dynamic_cast<L*>(object);
}

} // namespace

// ---- TCustomCutPasteManager --------------------------------------------------------------------------

TCustomCutPasteManager::TCustomCutPasteManager(TObjectSpace* space) : space_(SpaceOf(space)) {}

TCustomCutPasteManager::~TCustomCutPasteManager() = default;

bool TCustomCutPasteManager::CanPaste(osys::Object* target) {
    return cutObject_ && target;
}

// A refused object leaves the earlier cut as it was.
bool TCustomCutPasteManager::Cut(osys::Object* object) {
    const bool can = CanCut(object);
    if (can)
        SetCutObject(object);
    return can;
}

// ---- TAbsTreeElementCutPasteManager ------------------------------------------------------------------

TAbsTreeElementCutPasteManager::TAbsTreeElementCutPasteManager(TObjectSpace* space) {
    Attach(space);
}

TAbsTreeElementCutPasteManager::~TAbsTreeElementCutPasteManager() {
    ReleaseHandles();
}

// The reference handle was made on the system handle, so it goes first.
void TAbsTreeElementCutPasteManager::ReleaseHandles() {
    cutHandle_.reset();
    system_.reset();
}

void TAbsTreeElementCutPasteManager::Unfollow() {
    disconnect(closing_);
    disconnect(opened_);
    followed_ = nullptr;
}

// The old space is let go before the new one is bound, so a late signal from it cannot rebind the
// manager.
void TAbsTreeElementCutPasteManager::Attach(TObjectSpace* space) {
    Unfollow();
    Bind(SpaceOf(space));
    if (!space)
        return;
    followed_ = space;
    // Closing empties the cut, the handles and the pointers but keeps both connections, so the
    // opened signal can fill them again from the same space.
    closing_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { Bind({}); });
    opened_ =
        connect(space, &TObjectSpace::ObjectSystemOpened, this, [this, space] { Bind(SpaceOf(space)); });
}

void TAbsTreeElementCutPasteManager::Attach(const TCutPasteSpace& space) {
    Unfollow();
    Bind(space);
}

// The cut object belongs to the old space, so it is forgotten before the handles and pointers are
// replaced. Without an evaluator no handles are made, which is why SetCutObject and ClearCut test
// cutHandle_.
void TAbsTreeElementCutPasteManager::Bind(const TCutPasteSpace& space) {
    ClearCut();
    ReleaseHandles();
    space_ = space;
    if (!space_.Evaluator)
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space_.Evaluator);
    cutHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeElement"));
    // A deleted cut element (or one whose creation was undone) is forgotten at once.
    connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
        if (object == cutObject_)
            cutObject_ = nullptr;
    });
}

bool TAbsTreeElementCutPasteManager::FitsKind(osys::Object* object, int kind) {
    if (!object)
        return false;
    switch (kind) {
    case lkMaterials:
        return IsOf<TMaterialGroup, TMaterial>(object);
    case lkProcessings:
        return IsOf<TProcessingGroup, TProcessing>(object);
    case lkShapes:
        return IsOf<TShapeGroup, TShape>(object);
    // The three document kinds share their classes, so this test cannot tell them apart. CanPaste
    // does that by comparing LeafClass.
    case lkGostMat:
    case lkGostSort:
    case lkGostTU:
        return IsOf<TGostGroup, TGOST_Proxy>(object);
    case lkSortaments:
        return IsOf<TSortamentGroup, TSortament>(object);
    case lkClassifier:
        return dynamic_cast<TClassificationElement*>(object) != nullptr;
    case lkContexts:
        return IsOf<TContextGroup, TContext>(object);
    case lkPropDefs:
        return IsOf<TPropDefGroup, TPropDef>(object);
    case lkCoatings:
        return IsOf<TCoatingGroup, TCoating>(object);
    default:
        return false;
    }
}

bool TAbsTreeElementCutPasteManager::CanCut(osys::Object* object) {
    return dynamic_cast<TAbsTreeElement*>(object) && FitsKind(object);
}

void TAbsTreeElementCutPasteManager::SetCutObject(osys::Object* object) {
    TCustomCutPasteManager::SetCutObject(object);
    if (cutHandle_)
        cutHandle_->setValue(object);
}

void TAbsTreeElementCutPasteManager::ClearCut() {
    TCustomCutPasteManager::ClearCut();
    if (cutHandle_)
        cutHandle_->setValue(nullptr);
}

TAbsTreeElement* TAbsTreeElementCutPasteManager::GetCutElement() const {
    return dynamic_cast<TAbsTreeElement*>(cutObject_);
}

// Both ends are tested against the kind, as SetKind may have changed it since the cut. Then the
// target must be a group, its own rule must agree, and for some classes the name must be free.
bool TAbsTreeElementCutPasteManager::CanPaste(osys::Object* target) {
    TAbsTreeElement* cut = GetCutElement();
    auto* element = dynamic_cast<TAbsTreeElement*>(target);
    if (!TCustomCutPasteManager::CanPaste(target) || !cut || !element || !FitsKind(element) || !FitsKind(cut))
        return false;
    TAbsTreeNode* group = element->asNode();
    if (!group || !group->CanPaste(cut, true))
        return false;
    // Sortaments and materials skip the name check below, so equal display texts may stand side by
    // side in a group.
    if (dynamic_cast<TSortament*>(cut) || dynamic_cast<TMaterial*>(cut))
        return true;
    // Documents stay among groups of their own kind.
    if (auto* documents = dynamic_cast<TGostGroup*>(cut))
        return documents->LeafClass() == group->LeafClass() &&
               !HasChildNamed(group, ChildSort::GroupsByName, documents->GetName(), cut);
    // A document needs no free name, but it must have a group now, whose leaf class has to equal
    // the target's.
    if (auto* proxy = dynamic_cast<TGOST_Proxy*>(cut)) {
        TAbsTreeNode* current = proxy->GetPartOf();
        return current && current->LeafClass() == group->LeafClass();
    }
    const bool isGroup = dynamic_cast<TAbsTreeNode*>(cut) != nullptr;
    return !HasChildNamed(group, isGroup ? ChildSort::GroupsByName : ChildSort::LeavesByDisplay,
                          cut->GetDisplayValue(), cut);
}

// False means that nothing was cut or the target is no tree element. A move that fails is taken
// back and its exception goes on to the caller.
bool TAbsTreeElementCutPasteManager::Paste(osys::Object* target) {
    TAbsTreeElement* cut = GetCutElement();
    auto* element = dynamic_cast<TAbsTreeElement*>(target);
    if (!cut || !element)
        return false;
    // The evaluator is not renewed here, because the handles made in Bind stand on it.
    if (followed_) {
        const TCutPasteSpace now = SpaceOf(followed_);
        space_.Undo = now.Undo;
        space_.Journal = now.Journal;
    }
    TUndoManager* undo = space_.Undo;
    TEventJournalManager* journal = space_.Journal;
    // The handler compares with this level to see whether the block is still open: starting from
    // 0, a level of 1 there is cancelled, while 0 means that nothing is left to cancel.
    const int undoLevel = undo ? undo->Level() : 0;
    if (undo)
        undo->BeginChanges();
    bool journalOpen = false;
    try {
        if (journal) {
            if (const TUpdatesListenerClass* listener = UpdatesListenerClassFor(cut->classInfo()))
                journal->PushWithListener(listener, cut, true, false);
            else
                journal->PushLevel();
            // Set only after the push, so a push that throws is not followed by a pop.
            journalOpen = true;
            journal->ActivateLevel();
        }
        // The element's own rule checks again and sets the group.
        element->Paste(cut, true);
        // The undo block is committed while the journal level is still open, so a refused commit
        // can also drop the record.
        if (undo)
            undo->CommitChanges();
        if (journal) {
            // Cleared first, so if EndLevel itself throws, the handler does not pop the level as
            // well.
            journalOpen = false;
            journal->EndLevel(true);
        }
    } catch (...) {
        if (journalOpen)
            journal->PopLevel();
        if (undo && undo->Level() > undoLevel)
            undo->CancelChanges();
        throw;
    }
    return true;
}
