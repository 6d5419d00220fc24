/*
 * Lets client programs announce which objects they are working on and refuse work that collides
 * with another client's. A module holds resources, each naming an object by id with status bits.
 * Start compares it with the modules of the other managers and, if nothing collides, lists it in
 * its own manager and notifies. Commit, Rollback and Resend notify through the same OnNotify hook,
 * which the client feature turns into a socket message. Incoming commit events move the other
 * client's module to the Committed list. Kind and resources should be set before Start, because
 * captions and status bits are derived from them.
 */
#include "Client/core/multiuser/ResourceCompetition.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"

#include <algorithm>
#include <atomic>

namespace rc {

namespace {

// A number unique within the running program: the identity of a manager or a module.
QString newIdentity() {
    // Managers and modules draw from the same counter, so a manager may get "1" and its first
    // module "2". The atomic keeps ids distinct across threads.
    static std::atomic<qint64> next{0};
    return QString::number(++next);
}

// Indexed by the notification code in notify, so the order of these texts must follow the rcn
// codes.
const char* const kCommands[] = {"start module", "commit module", "rollback module", "changed module"};

} // namespace

// ---- Lists ------------------------------------------------------------------------------------------

TRCModuleList::~TRCModuleList() {
    Clear();
}

// Does not look for duplicates; Start checks Contains first, because Remove takes out just one
// entry.
void TRCModuleList::Add(TCustomRCModule* module) {
    items_.push_back(module);
}

// Only unlinks the module, even in an owning list, so whoever removes it becomes responsible for
// it. HandleCommitted relies on this to move a module between lists.
bool TRCModuleList::Remove(TCustomRCModule* module) {
    const auto it = std::find(items_.begin(), items_.end(), module);
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

TCustomRCModule* TRCModuleList::FindById(const QString& id) const {
    for (TCustomRCModule* m : items_)
        if (m->GetId() == id)
            return m;
    return nullptr;
}

bool TRCModuleList::Contains(const TCustomRCModule* module) const {
    return std::find(items_.begin(), items_.end(), module) != items_.end();
}

void TRCModuleList::Clear() {
    std::vector<TCustomRCModule*> items;
    // The list is emptied before anything is deleted: a module's destructor calls Remove on its
    // manager's list, which would otherwise change the vector during this loop.
    items.swap(items_);
    if (owns_)
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            delete *it;
}

// Takes ownership; the returned pointer stays valid while the list keeps the manager, since growth
// moves only the smart pointers.
TCustomRCManager* TRCManagerList::Add(std::unique_ptr<TCustomRCManager> manager) {
    items_.push_back(std::move(manager));
    return items_.back().get();
}

TCustomRCManager* TRCManagerList::FindById(const QString& id) const {
    for (const auto& m : items_)
        if (m->GetId() == id)
            return m.get();
    return nullptr;
}

// ---- Manager ----------------------------------------------------------------------------------------

TCustomRCManager::TCustomRCManager(bool otherClient) : Modules(otherClient) {
    SetValue(QStringLiteral("manager.id"), newIdentity());
}

TCustomRCManager::~TCustomRCManager() {
    // Started modules that windows still keep must not point here any more.
    if (!Modules.OwnsObjects())
        for (int i = 0; i < Modules.Count(); ++i) {
            // Clearing the back pointer stops the module's destructor, which may run much later,
            // from calling into a destroyed manager.
            Modules.Items(i)->Started = false;
            Modules.Items(i)->manager_ = nullptr;
        }
    // Cleared here in the body, while all members still exist, because the destructors of owned
    // modules reach back into Modules.
    Committed.Clear();
    Modules.Clear();
    Managers.Clear();
}

// The text is nested by order alone: the manager first, then each module followed directly by its
// resources.
void TCustomRCManager::WriteText(QString& target) const {
    TRCManagerExchangeObject::WriteText(target);
    for (int i = 0; i < Modules.Count(); ++i)
        Modules.Items(i)->WriteText(target);
}

// Finds the sender by manager id and then the module by its id; an event naming an unknown one is
// ignored.
void TCustomRCManager::HandleCommitted(const TExchangeObject& event) {
    TCustomRCManager* other = Managers.FindById(event.GetValue(QStringLiteral("manager.id")));
    if (!other)
        return;
    TCustomRCModule* module = other->Modules.FindById(event.GetValue(QStringLiteral("module.id")));
    if (!module)
        return;
    // Once out of the other manager's list, the module no longer counts as a conflict in Start.
    other->Modules.Remove(module);
    Committed.Add(module);
    // Without a manager the module is detached: Start returns true at once, Commit and Rollback do
    // nothing, and Resend only rebuilds the children.
    module->manager_ = nullptr;
    module->CommittedElsewhere = true;
}

// An explicitly set System takes precedence over the one reached through ObjectSpace; null when
// neither is set.
osys::ObjectSpace* TCustomRCManager::ObjectSystem() const {
    if (System)
        return System;
    return ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
}

// ---- Resources --------------------------------------------------------------------------------------

TCustomRCResource::TCustomRCResource(TCustomRCModule& module, const QString& className) : module_(module) {
    SetInt(QStringLiteral("resource.status"), 0);
    SetValue(QStringLiteral("resource.class.id"), className);
}

// Copies only status and id; the class id, caption and owning module of the target stay as they
// were.
void TCustomRCResource::AssignFrom(const TExchangeObject& source) {
    SetValue(QStringLiteral("resource.status"), source.GetValue(QStringLiteral("resource.status")));
    SetValue(QStringLiteral("resource.id"), source.GetValue(QStringLiteral("resource.id")));
}

// Changes only the given bits: status 2 with bits 4 on becomes 6, and 6 with bits 2 off becomes 4.
void TCustomRCResource::SetStatus(int bits, bool on) {
    const int status = GetStatus();
    SetInt(QStringLiteral("resource.status"), on ? (status | bits) : (status & ~bits));
}

TqorObjectResource::TqorObjectResource(TCustomRCModule& module)
    : TCustomRCResource(module, QStringLiteral("TqorObjectResource")) {
    SetObject(nullptr);
}

// Looks the object up by id on each call, so the resource holds no pointer that could outlive the
// object. The result is null if the module has no object system, the id is not a number, or it is
// -1, the mark for no object.
osys::Object* TqorObjectResource::GetObject() const {
    auto* module = dynamic_cast<TqorRCModule*>(&Module());
    osys::ObjectSpace* system = module ? module->System() : nullptr;
    bool ok = false;
    const qint32 id = GetValue(QStringLiteral("resource.id")).toInt(&ok, 10);
    if (!system || !ok || id == -1)
        return nullptr;
    return system->findById(id);
}

// Empty when there is no object or it is not a business object.
QString TqorObjectResource::GetCaption() const {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(GetObject());
    return object ? object->GetDisplayValue() : QString();
}

void TqorObjectResource::SetObject(osys::Object* object) {
    SetValue(QStringLiteral("resource.id"), object ? QString::number(object->id()) : QStringLiteral("-1"));
}

// ---- Modules ----------------------------------------------------------------------------------------

TCustomRCModule::TCustomRCModule(TCustomRCManager& manager, const QString& className) : manager_(&manager) {
    SetValue(QStringLiteral("module.class.id"), className);
    SetValue(QStringLiteral("module.id"), newIdentity());
    SetValue(QStringLiteral("manager.id"), manager.GetId());
}

TCustomRCModule::~TCustomRCModule() {
    // A window freeing a module it did not end takes it out of the list that does not own it.
    if (manager_)
        manager_->Modules.Remove(this);
}

void TCustomRCModule::WriteText(QString& target) const {
    TRCModuleExchangeObject::WriteText(target);
    for (const auto& r : resources_)
        r->WriteText(target);
}

// The children are copies taken at this moment. A later change to a resource does not show in them
// until the next rebuild, so Start and Resend both call this before notifying.
void TCustomRCModule::rebuildChildren() {
    Children().Clear();
    for (const auto& r : resources_) {
        r->SetValue(QStringLiteral("resource.caption"), r->GetCaption());
        Children().AddCopy(*r);
    }
}

// A slot that does not exist yet is skipped, so Prepare can mark slots that a window has not
// filled. The index must not be negative.
void TCustomRCModule::addStatusAt(int index, int bits) {
    if (index < int(resources_.size()))
        resources_[size_t(index)]->AddStatus(bits);
}

bool TCustomRCModule::Start() {
    // Without an active manager there is no competition to check: the caller may go on, but the
    // module is neither listed nor announced.
    if (!manager_ || !manager_->Active)
        return true;
    SetValue(QStringLiteral("module.caption"), GetCaption());
    // Prepare sets the status bits, so it must run before the children are copied from the
    // resources.
    Prepare();
    rebuildChildren();
    TRCConflicts conflicts;
    // Only the modules of other managers are compared; modules of this manager do not compete with
    // each other.
    for (int m = 0; m < manager_->Managers.Count(); ++m) {
        const TCustomRCManager* other = manager_->Managers.Items(m);
        for (int i = 0; i < other->Modules.Count(); ++i) {
            TCustomRCModule* theirs = other->Modules.Items(i);
            // A module of kind 5, such as TqorRCDataDoctor, blocks the start whatever its
            // resources are. The module itself is reported, and the rest of that manager's modules
            // need no look.
            if (theirs->GetKind() == 5) {
                conflicts.push_back(theirs);
                break;
            }
            for (const auto& resource : theirs->Resources()) {
                // This module judges the other side's resource, so the rule depends on the type
                // being started.
                CheckConflict(*resource, conflicts);
                // Ends the scan of this module's resources only; later modules are still visited,
                // so the list can hold several conflicts.
                if (!conflicts.empty())
                    break;
            }
        }
    }
    if (conflicts.empty()) {
        // Starting a listed module again must not add it twice, since end removes a single entry.
        if (!manager_->Modules.Contains(this))
            manager_->Modules.Add(this);
        Started = true;
        if (manager_->OnNotify)
            manager_->OnNotify(*this, rcnStart);
    } else if (manager_->OnStartFail) {
        // The module has not been listed or announced at this point; the handler receives what
        // stands in the way.
        manager_->OnStartFail(conflicts);
    }
    return conflicts.empty();
}

// Takes the module off the list without deleting it. The handler runs before Started is cleared,
// so it still sees the module as started.
void TCustomRCModule::end(int code) {
    if (!manager_ || !manager_->Active)
        return;
    manager_->Modules.Remove(this);
    if (manager_->OnNotify)
        manager_->OnNotify(*this, code);
    Started = false;
}

void TCustomRCModule::Commit() {
    end(rcnCommit);
}

void TCustomRCModule::Rollback() {
    end(rcnRollback);
}

// Can be called before Start: the children are refreshed, but nothing is sent until the module has
// started.
void TCustomRCModule::Resend() {
    rebuildChildren();
    if (Started && manager_ && manager_->OnNotify)
        manager_->OnNotify(*this, rcnChanged);
}

// The object system is taken from the manager here, once, so the manager should have it before
// modules are created.
TqorRCModule::TqorRCModule(TCustomRCManager& manager, const QString& className)
    : TCustomRCModule(manager, className), system_(manager.ObjectSystem()) {}

// Resources of other kinds are passed over and cause no conflict here; object resources go to the
// overridable check.
void TqorRCModule::CheckConflict(TCustomRCResource& resource, TRCConflicts& conflicts) {
    if (auto* r = dynamic_cast<TqorObjectResource*>(&resource))
        CheckObjectConflict(*r, conflicts);
}

// Only ever adds slots, each starting with id -1 and status 0; a larger list is left as it is.
void TqorRCModule::EnsureResources(int n) {
    while (int(Resources().size()) < n)
        Resources().push_back(std::make_unique<TqorObjectResource>(*this));
}

// Creates missing slots up to the index: index 3 on an empty module makes slots 0 to 3. The index
// must not be negative.
TqorObjectResource& TqorRCModule::resourceAt(int index) {
    EnsureResources(index + 1);
    auto* r = dynamic_cast<TqorObjectResource*>(Resources()[size_t(index)].get());
    if (!r) // a resource of another kind at the index gives way to an object resource
        Resources()[size_t(index)] = std::make_unique<TqorObjectResource>(*this);
    return static_cast<TqorObjectResource&>(*Resources()[size_t(index)]);
}

// Leaves the status bits alone, so a slot marked earlier keeps its marks for the new object. A
// null object stores -1.
void TqorRCModule::SetResourceObject(int index, osys::Object* object) {
    resourceAt(index).SetObject(object);
}

// The bits are added to those the slot already has, not put in their place: 4 with bits 2 gives 6.
void TqorRCModule::SetResourceObjectStatus(int index, osys::Object* object, int bits) {
    TqorObjectResource& r = resourceAt(index);
    r.SetObject(object);
    r.AddStatus(bits);
}

// Using the current size as the index makes the list grow by exactly one: with two resources the
// new one gets index 2.
int TqorRCModule::AddResource(osys::Object* object, int bits) {
    const int index = int(Resources().size());
    SetResourceObjectStatus(index, object, bits);
    return index;
}

// Unlike resourceAt this creates nothing; an index out of range, negative ones included, gives
// null.
osys::Object* TqorRCModule::GetResourceObject(int index) const {
    if (index < 0 || index >= int(Resources().size()))
        return nullptr;
    return Resources()[size_t(index)]->GetObject();
}

// ---- The program's modules --------------------------------------------------------------------------

TqorRCModuleDefault::TqorRCModuleDefault(TCustomRCManager& manager, const QString& className)
    : TqorRCModule(manager, className.isEmpty() ? QStringLiteral("TqorRCModuleDefault") : className) {}

QString TqorRCModuleDefault::GetCaption() const {
    return QStringLiteral("DefaultRCModule");
}

// Start calls this, so a kind set beforehand is replaced by 3.
void TqorRCModuleDefault::Prepare() {
    SetKind(3);
}

TqorRCModuleDelete::TqorRCModuleDelete(TCustomRCManager& manager)
    : TqorRCModule(manager, QStringLiteral("TqorRCModuleDelete")) {}

QString TqorRCModuleDelete::GetCaption() const {
    return QStringLiteral("Удаление");
}

void TqorRCModuleDelete::Prepare() {
    SetKind(2);
}

// Kinds 0, 1 and 4 select the texts for adding, changing and viewing, in that order in captions().
// Start reads this before Prepare, so the kind must be set by then.
QString TqorRCModuleAbsTreeElement::GetCaption() const {
    const char* const* texts = captions();
    if (!texts)
        return {};
    switch (GetKind()) {
    case 0:
        return QString::fromUtf8(texts[0]);
    case 1:
        return QString::fromUtf8(texts[1]);
    case 4:
        return QString::fromUtf8(texts[2]);
    default:
        return {};
    }
}

// Slot 0 holds the parent node and slot 1 the element, as LockTreeNodeModule fills them. The
// element gets 14 (8+4+2) for kind 1 and 6 (4+2) for kind 4; for kind 0 it gets no bits.
void TqorRCModuleAbsTreeElement::Prepare() {
    addStatusAt(0, 2);
    if (GetKind() == 1)
        addStatusAt(1, 14);
    else if (GetKind() == 4)
        addStatusAt(1, 6);
}

TqorRCModuleMaterial::TqorRCModuleMaterial(TCustomRCManager& manager)
    : TqorRCModuleAbsTreeElement(manager, QStringLiteral("TqorRCModuleMaterial")) {}

// The three texts must keep the order add, change, view, because GetCaption picks them by
// position.
const char* const* TqorRCModuleMaterial::captions() const {
    static const char* const texts[] = {"Добавление нового материала", "Изменение материала",
                                        "Информация о материале"};
    return texts;
}

void TqorRCModuleMaterial::Prepare() {
    TqorRCModuleAbsTreeElement::Prepare();
    // Slot 2 is the one LockMaterialModule fills from GetGost_Mat.
    addStatusAt(2, 2);
}

TqorRCModuleSortament::TqorRCModuleSortament(TCustomRCManager& manager)
    : TqorRCModuleAbsTreeElement(manager, QStringLiteral("TqorRCModuleSortament")) {}

const char* const* TqorRCModuleSortament::captions() const {
    static const char* const texts[] = {"Добавление нового сортамента", "Изменение сортамента",
                                        "Информация о сортаменте"};
    return texts;
}

void TqorRCModuleSortament::Prepare() {
    TqorRCModuleAbsTreeElement::Prepare();
    // Slots 2 to 4 are the standard, shape and processing that LockSortamentModule fills in.
    for (int i = 2; i <= 4; ++i)
        addStatusAt(i, 2);
}

TqorRCModuleShape::TqorRCModuleShape(TCustomRCManager& manager)
    : TqorRCModuleAbsTreeElement(manager, QStringLiteral("TqorRCModuleShape")) {}

const char* const* TqorRCModuleShape::captions() const {
    static const char* const texts[] = {"Добавление новой формы", "Изменение формы", "Информация о форме"};
    return texts;
}

TqorRCModuleProcessing::TqorRCModuleProcessing(TCustomRCManager& manager)
    : TqorRCModuleAbsTreeElement(manager, QStringLiteral("TqorRCModuleProcessing")) {}

const char* const* TqorRCModuleProcessing::captions() const {
    static const char* const texts[] = {"Добавление новой обработки", "Изменение обработки",
                                        "Информация об обработке"};
    return texts;
}

TqorRCModuleAbsTreeNode::TqorRCModuleAbsTreeNode(TCustomRCManager& manager)
    : TqorRCModuleAbsTreeElement(manager, QStringLiteral("TqorRCModuleAbsTreeNode")) {}

const char* const* TqorRCModuleAbsTreeNode::captions() const {
    static const char* const texts[] = {"Добавление новой группы", "Изменение группы", "Информация о группе"};
    return texts;
}

void TqorRCModuleAbsTreeNode::Prepare() {
    TqorRCModuleAbsTreeElement::Prepare();
    // For a group the parent claim is stronger than for other elements: slot 0 goes from 2 to 6.
    addStatusAt(0, 6);
    if (GetKind() == 1 || GetKind() == 4)
        addStatusAt(1, 6);
}

// Reports a conflict when the node claimed by the other side is this module's parent node or one
// above it. If slot 0 holds C, which lies in B, which lies in A, a claim on A is found by walking
// C, B, A. A claim on a node beside or below C does not match.
void TqorRCModuleAbsTreeNode::CheckObjectConflict(TqorObjectResource& resource, TRCConflicts& conflicts) {
    auto* parent = dynamic_cast<TAbsTreeNode*>(GetResourceObject(0));
    if (!parent || !resource.HasStatus(4 | 2))
        return;
    auto* claimed = dynamic_cast<TAbsTreeNode*>(resource.GetObject());
    if (!claimed)
        return;
    // Bounded by the objects of the space: a cycle in a damaged tree must not hang the start.
    int guard = 100000;
    // Nodes are compared by address, so both sides must resolve their ids in the same object
    // space.
    for (TAbsTreeNode* n = parent; n && guard-- > 0; n = n->GetPartOf())
        if (n == claimed) {
            // Reports this module's own parent resource, not the other side's; one entry is
            // enough.
            conflicts.push_back(Resources()[0].get());
            return;
        }
}

void TqorRCModuleAbsTreeNode::LockTreeNode(osys::Object* element) {
    LockTreeNodeModule(*this, element);
}

TqorRCModuleComposites::TqorRCModuleComposites(TCustomRCManager& manager)
    : TqorRCModuleDefault(manager, QStringLiteral("TqorRCModuleComposites")) {}

QString TqorRCModuleComposites::GetCaption() const {
    return QStringLiteral("Инструменты. Композиционные материалы");
}

// Slot 1 here and slot 0 in LockObjectReadOnly keep the two claims apart, so setting one leaves
// the other in place. Both use status 2.
void TqorRCModuleComposites::LockObject(osys::Object* object) {
    SetResourceObjectStatus(1, object, 2);
    Resend();
}

void TqorRCModuleComposites::LockObjectReadOnly(osys::Object* object) {
    SetResourceObjectStatus(0, object, 2);
    Resend();
}

TqorRCModuleGluing::TqorRCModuleGluing(TCustomRCManager& manager)
    : TqorRCModuleDefault(manager, QStringLiteral("TqorRCModuleGluing")) {}

QString TqorRCModuleGluing::GetCaption() const {
    return QStringLiteral("Инструменты. Склеиваемые материалы");
}

// The slots are the other way round from TqorRCModuleComposites: LockObject uses slot 0 here, and
// LockObjectWrite uses slot 1.
void TqorRCModuleGluing::LockObject(osys::Object* object) {
    SetResourceObjectStatus(0, object, 2);
    Resend();
}

void TqorRCModuleGluing::LockObjectWrite(osys::Object* object) {
    SetResourceObjectStatus(1, object, 2);
    Resend();
}

TqorRCAbilityEditor::TqorRCAbilityEditor(TCustomRCManager& manager)
    : TqorRCModuleDefault(manager, QStringLiteral("TqorRCAbilityEditor")) {}

QString TqorRCAbilityEditor::GetCaption() const {
    return QStringLiteral("Изменение применяемости материалов");
}

// Slot 0 is reused, so a new object replaces the previous claim and null leaves the slot without
// an object.
void TqorRCAbilityEditor::LockObject(osys::Object* object) {
    SetResourceObjectStatus(0, object, 2);
    Resend();
}

TqorRCAdminCategoryAssign::TqorRCAdminCategoryAssign(TCustomRCManager& manager)
    : TCustomRCModule(manager, QStringLiteral("TqorRCAdminCategoryAssign")) {}

QString TqorRCAdminCategoryAssign::GetCaption() const {
    return QStringLiteral("Назначение категорий объектам");
}

void TqorRCAdminCategoryAssign::Prepare() {
    SetKind(3);
}

TqorRCDataDoctor::TqorRCDataDoctor(TCustomRCManager& manager)
    : TCustomRCModule(manager, QStringLiteral("TqorRCDataDoctor")) {}

QString TqorRCDataDoctor::GetCaption() const {
    return QStringLiteral("Проверка данных");
}

void TqorRCDataDoctor::Prepare() {
    // This is the kind that Start looks for in other managers' modules: while such a module is
    // listed there, no module can start under an active manager.
    SetKind(5);
}

// ---- Program operations -----------------------------------------------------------------------------

void LockObjectForEdit(TqorRCModule& module, osys::Object* object) {
    module.SetResourceObjectStatus(0, object, 2);
    module.Resend();
}

void LockTreeNodeModule(TqorRCModule& module, osys::Object* element) {
    // The element goes to slot 1 and its parent to slot 0, the layout that Prepare and the tree
    // conflict check expect. If the element is not a TAbsTreeElement, slot 0 is left as it was.
    module.SetResourceObject(1, element);
    if (auto* e = dynamic_cast<TAbsTreeElement*>(element))
        LockObjectForEdit(module, e->GetPartOf());
    module.Resend();
}

void LockMaterialModule(TqorRCModule& module, osys::Object* material) {
    LockTreeNodeModule(module, material);
    auto* m = dynamic_cast<TMaterial*>(material);
    // Null for anything but a material, which clears an object left in the slot by an earlier
    // call.
    module.SetResourceObject(2, m ? m->GetGost_Mat() : nullptr);
}

void LockSortamentModule(TqorRCModule& module, osys::Object* sortament) {
    LockTreeNodeModule(module, sortament);
    auto* s = dynamic_cast<TSortament*>(sortament);
    // Slots 2 to 4 match the range marked in TqorRCModuleSortament::Prepare. Filling them before
    // Start lets it copy them into the children.
    module.SetResourceObject(2, s ? s->GetGost_SORT() : nullptr);
    module.SetResourceObject(3, s ? s->GetShape() : nullptr);
    module.SetResourceObject(4, s ? s->GetProcessing() : nullptr);
}

// ---- The client feature -----------------------------------------------------------------------------

TResourceCompetitionClientFeature::TResourceCompetitionClientFeature()
    : manager_(std::make_unique<TCustomRCManager>()) {
    // The hook captures this, so the feature must stay at one address while its manager lives.
    manager_->OnNotify = [this](TCustomRCModule& module, int code) { notify(module, code); };
}

TResourceCompetitionClientFeature::~TResourceCompetitionClientFeature() = default;

// Answers true for any event, including one that names an unknown manager or module.
bool TResourceCompetitionClientFeature::HandleEvent(const TExchangeObject& event) {
    manager_->HandleCommitted(event);
    return true;
}

void TResourceCompetitionClientFeature::notify(TCustomRCModule& module, int code) {
    TCustomSocketClient& client = Client();
    // The code is checked because it indexes kCommands. While the client is not connected the
    // notification is dropped, not queued.
    if (code < rcnStart || code > rcnChanged || !client.IsConnected())
        return;
    // The command is written into the module itself and stays there until the next notification
    // replaces it.
    module.SetCmd(QString::fromLatin1(kCommands[code]));
    client.Send(module);
}

} // namespace rc
