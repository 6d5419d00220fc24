#pragma once

#include "Client/core/multiuser/ExchangeObjects.h"
#include "Client/core/multiuser/SocketClient.h"

#include <functional>
#include <memory>
#include <vector>

class TObjectSpace;
namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// Resource competition: editing windows take a module of named resources before they change
// anything, so that two users never change the same objects at once. The model has transient
// classes of the same names (TRCManager, TRCModule); these live apart in their own namespace.
namespace rc {

class TCustomRCManager;
class TCustomRCModule;
class TCustomRCResource;

// What a start met: modules (kind 5) and resources of this module, in order; nothing owned.
using TRCConflicts = std::vector<TExchangeObject*>;

// Modules of one manager. The list of this client's started modules does not own them (the window
// that made a module keeps it); the lists of other clients' and of committed modules do.
class TRCModuleList {
public:
    explicit TRCModuleList(bool ownsObjects) : owns_(ownsObjects) {}
    ~TRCModuleList();
    TRCModuleList(const TRCModuleList&) = delete;
    TRCModuleList& operator=(const TRCModuleList&) = delete;

    void Add(TCustomRCModule* module);
    // Takes the module out without freeing it; false when it was not listed.
    bool Remove(TCustomRCModule* module);
    int Count() const { return int(items_.size()); }
    TCustomRCModule* Items(int i) const { return items_.at(size_t(i)); }
    // The module whose "module.id" equals the text exactly.
    TCustomRCModule* FindById(const QString& id) const;
    bool Contains(const TCustomRCModule* module) const;
    bool OwnsObjects() const { return owns_; }
    // Frees the modules when the list owns them, else forgets them.
    void Clear();

private:
    std::vector<TCustomRCModule*> items_;
    bool owns_;
};

// Other clients' managers, owned.
class TRCManagerList {
public:
    int Count() const { return int(items_.size()); }
    TCustomRCManager* Items(int i) const { return items_.at(size_t(i)).get(); }
    TCustomRCManager* Add(std::unique_ptr<TCustomRCManager> manager);
    TCustomRCManager* FindById(const QString& id) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TCustomRCManager>> items_;
};

// One per client; its modules are the ones this client started.
class TCustomRCManager : public TRCManagerExchangeObject {
public:
    // A manager of another client owns its modules; this client's does not.
    explicit TCustomRCManager(bool otherClient = false);
    ~TCustomRCManager() override;

    void WriteText(QString& target) const override;

    QString GetId() const { return GetValue(QStringLiteral("manager.id")); }
    QString GetPublicId() const { return GetValue(QStringLiteral("publicID")); }
    // Moves the module named by the event's "manager.id" and "module.id" to Committed; an event that
    // names nothing known changes nothing.
    void HandleCommitted(const TExchangeObject& event);
    void ClearCommitted() { Committed.Clear(); }
    // The object system that resources are looked up in: the one given, else the object space's.
    osys::ObjectSpace* ObjectSystem() const;

    TRCManagerList Managers;
    TRCModuleList Modules;
    TRCModuleList Committed{true};
    bool Active = true;
    std::function<void(TCustomRCModule& module, int code)> OnNotify;
    std::function<void(const TRCConflicts& conflicts)> OnStartFail;
    TObjectSpace* ObjectSpace = nullptr;
    osys::ObjectSpace* System = nullptr;
};

// Notification codes.
enum { rcnStart = 0, rcnCommit = 1, rcnRollback = 2, rcnChanged = 3 };

// One named business object of a module with its claim bits (2, 4, 8, 16).
class TCustomRCResource : public TRCResourceExchangeObject {
public:
    TCustomRCResource(TCustomRCModule& module, const QString& className);

    virtual osys::Object* GetObject() const { return nullptr; }
    // Copies "resource.status" and "resource.id".
    virtual void AssignFrom(const TExchangeObject& source);
    virtual QString GetCaption() const = 0;

    bool HasStatus(int bits) const { return (GetStatus() & bits) != 0; }
    void SetStatus(int bits, bool on);
    void AddStatus(int bits) { SetStatus(bits, true); }
    int GetStatus() const { return GetInt(QStringLiteral("resource.status")); }
    TCustomRCModule& Module() const { return module_; }

private:
    TCustomRCModule& module_;
};

// A business object of the module's object system, named by its id; "-1" without an object.
class TqorObjectResource : public TCustomRCResource {
public:
    explicit TqorObjectResource(TCustomRCModule& module);

    osys::Object* GetObject() const override;
    QString GetCaption() const override;
    void SetObject(osys::Object* object);
};

// A work area: a kind, a caption and the resources it claims.
class TCustomRCModule : public TRCModuleExchangeObject {
public:
    TCustomRCModule(TCustomRCManager& manager, const QString& className);
    ~TCustomRCModule() override;

    void WriteText(QString& target) const override;
    virtual QString GetCaption() const = 0;
    // Gives the resources their bits; modules of a fixed kind set it here.
    virtual void Prepare() = 0;
    virtual void CheckConflict(TCustomRCResource& resource, TRCConflicts& conflicts) {}

    // Whether the work may go on: registers and announces the module unless another client's
    // module stands in the way.
    bool Start();
    void Commit();
    void Rollback();
    // Rebuilds the children from the resources; a started module announces the change.
    void Resend();

    void SetKind(int kind) { SetInt(QStringLiteral("module.kind"), kind); }
    int GetKind() const { return GetInt(QStringLiteral("module.kind")); }
    QString GetId() const { return GetValue(QStringLiteral("module.id")); }

    TCustomRCManager* Manager() const { return manager_; }
    std::vector<std::unique_ptr<TCustomRCResource>>& Resources() { return resources_; }
    const std::vector<std::unique_ptr<TCustomRCResource>>& Resources() const { return resources_; }
    bool Started = false;
    bool CommittedElsewhere = false;

protected:
    void rebuildChildren();
    void end(int code);
    // Adds the bits to the resource at the index when there is one.
    void addStatusAt(int index, int bits);

private:
    friend class TCustomRCManager;
    TCustomRCManager* manager_;
    std::vector<std::unique_ptr<TCustomRCResource>> resources_;
};

// A module whose resources are business objects of the manager's object system.
class TqorRCModule : public TCustomRCModule {
public:
    TqorRCModule(TCustomRCManager& manager, const QString& className);

    void CheckConflict(TCustomRCResource& resource, TRCConflicts& conflicts) override;
    virtual void CheckObjectConflict(TqorObjectResource& resource, TRCConflicts& conflicts) {}

    void EnsureResources(int n);
    void SetResourceObject(int index, osys::Object* object);
    void SetResourceObjectStatus(int index, osys::Object* object, int bits);
    int AddResource(osys::Object* object, int bits);
    osys::Object* GetResourceObject(int index) const;
    osys::ObjectSpace* System() const { return system_; }

private:
    TqorObjectResource& resourceAt(int index);
    osys::ObjectSpace* system_;
};

class TqorRCModuleDefault : public TqorRCModule {
public:
    explicit TqorRCModuleDefault(TCustomRCManager& manager, const QString& className = {});
    QString GetCaption() const override;
    void Prepare() override;
};

class TqorRCModuleDelete : public TqorRCModule {
public:
    explicit TqorRCModuleDelete(TCustomRCManager& manager);
    QString GetCaption() const override;
    void Prepare() override;
    // The object to delete, claimed with every bit (kind 30).
    void AddObject(osys::Object* object) { AddResource(object, 30); }
};

// Base of the tree modules: 0 the parent group, 1 the element.
class TqorRCModuleAbsTreeElement : public TqorRCModule {
public:
    using TqorRCModule::TqorRCModule;
    QString GetCaption() const override;
    void Prepare() override;

protected:
    // The captions of kinds 0, 1 and 4; empty for the base.
    virtual const char* const* captions() const { return nullptr; }
};

class TqorRCModuleMaterial : public TqorRCModuleAbsTreeElement {
public:
    explicit TqorRCModuleMaterial(TCustomRCManager& manager);
    void Prepare() override;

protected:
    const char* const* captions() const override;
};

class TqorRCModuleSortament : public TqorRCModuleAbsTreeElement {
public:
    explicit TqorRCModuleSortament(TCustomRCManager& manager);
    void Prepare() override;

protected:
    const char* const* captions() const override;
};

class TqorRCModuleShape : public TqorRCModuleAbsTreeElement {
public:
    explicit TqorRCModuleShape(TCustomRCManager& manager);

protected:
    const char* const* captions() const override;
};

class TqorRCModuleProcessing : public TqorRCModuleAbsTreeElement {
public:
    explicit TqorRCModuleProcessing(TCustomRCManager& manager);

protected:
    const char* const* captions() const override;
};

// The group module: another client's claim on this group's parent or one of its ancestors blocks it.
class TqorRCModuleAbsTreeNode : public TqorRCModuleAbsTreeElement {
public:
    explicit TqorRCModuleAbsTreeNode(TCustomRCManager& manager);
    void Prepare() override;
    void CheckObjectConflict(TqorObjectResource& resource, TRCConflicts& conflicts) override;
    void LockTreeNode(osys::Object* element);

protected:
    const char* const* captions() const override;
};

class TqorRCModuleComposites : public TqorRCModuleDefault {
public:
    explicit TqorRCModuleComposites(TCustomRCManager& manager);
    QString GetCaption() const override;
    void LockObject(osys::Object* object);
    void LockObjectReadOnly(osys::Object* object);
};

class TqorRCModuleGluing : public TqorRCModuleDefault {
public:
    explicit TqorRCModuleGluing(TCustomRCManager& manager);
    QString GetCaption() const override;
    void LockObject(osys::Object* object);
    void LockObjectWrite(osys::Object* object);
};

class TqorRCAbilityEditor : public TqorRCModuleDefault {
public:
    explicit TqorRCAbilityEditor(TCustomRCManager& manager);
    QString GetCaption() const override;
    void LockObject(osys::Object* object);
};

class TqorRCAdminCategoryAssign : public TCustomRCModule {
public:
    explicit TqorRCAdminCategoryAssign(TCustomRCManager& manager);
    QString GetCaption() const override;
    void Prepare() override;
};

class TqorRCDataDoctor : public TCustomRCModule {
public:
    explicit TqorRCDataDoctor(TCustomRCManager& manager);
    QString GetCaption() const override;
    void Prepare() override;
};

// Program operations on modules.
void LockObjectForEdit(TqorRCModule& module, osys::Object* object);
void LockTreeNodeModule(TqorRCModule& module, osys::Object* element);
void LockMaterialModule(TqorRCModule& module, osys::Object* material);
void LockSortamentModule(TqorRCModule& module, osys::Object* sortament);

// What shows the manager's locks (the lock viewer).
class IRCManagerViewer {
public:
    virtual ~IRCManagerViewer() = default;
    virtual void LoadManager(TCustomRCManager* manager) = 0;
    virtual void ShowViewer(bool modal) = 0;
};

// The socket client's competition feature: owns the manager and announces its modules to the
// service while the client is connected; every event offered is a report of a committed module.
class TResourceCompetitionClientFeature : public TClientFeature {
public:
    TResourceCompetitionClientFeature();
    ~TResourceCompetitionClientFeature() override;

    bool HandleEvent(const TExchangeObject& event) override;
    TCustomRCManager& Manager() const { return *manager_; }
    IRCManagerViewer* Viewer = nullptr;

private:
    void notify(TCustomRCModule& module, int code);
    std::unique_ptr<TCustomRCManager> manager_;
};

class TqorResourceCompetitionClientFeature : public TResourceCompetitionClientFeature {};

} // namespace rc
