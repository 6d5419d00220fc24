#pragma once

#include "Client/base/TracerIntf.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace osys {
class Object;
}

class TZoneList;
class TZonesManager;

// One pane of a window that shows something about a business object. A zone lives in the zone list
// of one manager, which owns it. Zones are made through TZonesManager::AddZone (or CreateStandalone),
// never with new: a C++ constructor cannot reach the subclass's Initialize, so the manager finishes
// the construction (Initialize, then activation) once the object is complete, and calls Finalize
// before it deletes the zone.
class TCustomZone {
public:
    virtual ~TCustomZone();
    TCustomZone(const TCustomZone&) = delete;
    TCustomZone& operator=(const TCustomZone&) = delete;

    // The virtual operations, in their slot order.
    virtual void SetTag(qint32 value) { tag_ = value; }
    // A zone this zone follows has a new current object.
    virtual void SourceChanged(TCustomZone* source) {}
    virtual osys::Object* GetCurrentObject() { return nullptr; }
    virtual void ShowObject(osys::Object* object) {}
    virtual osys::Object* GetCurrentElement() { return GetCurrentObject(); }
    virtual void SetEnabled(bool value);
    // The focused control belongs to this zone.
    virtual bool OwnsControl(QWidget* control) { return false; }
    virtual void Activated() { UpdateView(); }
    virtual void Deactivated() { UpdateView(); }
    // Subclasses create their host form here.
    virtual void Initialize() {}
    virtual void Finalize() {}
    virtual QWidget* GetControl() { return nullptr; }
    virtual void SetEditMode(bool value);
    // The tab kind of a location (see LocationObjects.h); -1 for none.
    virtual int GetLocationKind() { return -1; }
    virtual void ShowTab(int kind) {}
    // Finds and selects the object of a location text.
    virtual bool LocateText(const QString& text, int flags) { return false; }
    virtual void UpdateView() {}

    TZonesManager* GetManager() const;
    TZoneList* ZoneList() const { return list_; }
    bool IsActive() const;
    // Makes this zone the manager's active zone.
    void Activate();
    // Pushes this zone's current object down its dependants, depth first; a disabled dependant is
    // skipped with everything that follows it.
    void NotifyDependants();
    // Docks the zone's control into the site, filling it, and shows it.
    void DockInto(QWidget* site);
    bool Locate(const QString& text, int flags) { return LocateText(text, flags); }

    bool Enabled() const { return enabled_; }
    bool EditMode() const { return editMode_; }
    qint32 Tag() const { return tag_; }
    const std::vector<TCustomZone*>& Dependants() const { return dependants_; }

protected:
    TCustomZone() = default;

private:
    friend class TZoneList;
    friend class TZonesManager;

    TZoneList* list_ = nullptr;
    bool enabled_ = true;
    std::vector<TCustomZone*> dependants_;
    qint32 tag_ = 0;
    bool editMode_ = false;
};

// The zones of one manager in creation order; owns them. Clearing frees them from the last to the
// first.
class TZoneList {
public:
    explicit TZoneList(TZonesManager* manager) : manager_(manager) {}
    ~TZoneList() { Clear(); }
    TZoneList(const TZoneList&) = delete;
    TZoneList& operator=(const TZoneList&) = delete;

    TZonesManager* Manager() const { return manager_; }
    int Count() const { return int(items_.size()); }
    TCustomZone* Items(int index) const { return items_[size_t(index)]; }
    const std::vector<TCustomZone*>& items() const { return items_; }
    void Clear();

private:
    friend class TCustomZone;
    friend class TZonesManager;
    void Add(TCustomZone* zone);
    void Remove(TCustomZone* zone);

    TZonesManager* manager_;
    std::vector<TCustomZone*> items_;
};

// The zones of one window: which one is active (holds the keyboard focus) and who follows whom. On
// every activation the links are rebuilt (BuildDependencies) and the active zone's object is pushed
// down them. Main thread only.
class TZonesManager : public QObject {
    Q_OBJECT
public:
    // hostForm: the managed form of the zones; none for a standalone manager.
    TZonesManager(QWidget* hostForm, ICustomTracerPtr tracer);
    ~TZonesManager() override;

    // Adds the links that fit the new active zone; the base adds none.
    virtual void BuildDependencies() {}

    QWidget* HostForm() const { return hostForm_; }
    TZoneList& Zones() { return zones_; }
    TCustomZone* ActiveZone() const { return activeZone_; }
    const ICustomTracerPtr& Tracer() const { return tracer_; }

    // Constructs a zone of the class in this manager; it becomes the active zone.
    template <class Z, class... Args> Z* AddZone(Args&&... args) {
        auto* zone = new Z(std::forward<Args>(args)...);
        Adopt(zone);
        return zone;
    }
    // The first zone, in creation order, of the class or a descendant; none when there is none.
    template <class Z> Z* FindZone() const {
        for (TCustomZone* zone : zones_.items())
            if (auto* z = dynamic_cast<Z*>(zone))
                return z;
        return nullptr;
    }
    // Appends the dependant to the zone's dependants when both are given and it is not there yet. A
    // link that would close a cycle is refused and traced: notification would never end.
    void AddDependant(TCustomZone* zone, TCustomZone* dependant);
    template <class Source, class Dependant> void AddDependency() {
        AddDependant(FindZone<Source>(), FindZone<Dependant>());
    }
    void ClearDependencies();
    void SetEnabled(bool value);
    void SetEditMode(bool value);

    // With true follows the keyboard focus (and treats the focused control at once); with false
    // stops following it. Host forms switch it on when shown and off when closed.
    void Activate(bool on);
    bool FocusFollowed() const { return bool(focusHook_); }
    void SetActiveZone(TCustomZone* zone);
    void ActiveControlChanged(QWidget* control);

private:
    friend class TCustomZone;
    void Adopt(TCustomZone* zone);

    QPointer<QWidget> hostForm_;
    TZoneList zones_;
    TCustomZone* activeZone_ = nullptr;
    bool busy_ = false;
    ICustomTracerPtr tracer_;
    QMetaObject::Connection focusHook_;
};

// A manager without host form holding one zone of class Z, whose control is docked into the panel.
// The caller owns the manager; freeing it frees the zone.
template <class Z, class... Args>
std::unique_ptr<TZonesManager> CreateStandalone(QWidget* panel, ICustomTracerPtr tracer, Args&&... args) {
    auto manager = std::make_unique<TZonesManager>(nullptr, std::move(tracer));
    Z* zone = manager->AddZone<Z>(std::forward<Args>(args)...);
    zone->DockInto(panel);
    return manager;
}

// The host form of one zone; the zone forms of the catalogue window descend from it. A top-level
// window of the application, without controls of its own.
class TqorActiveZoneForm : public QWidget {
    Q_OBJECT
public:
    explicit TqorActiveZoneForm(TCustomZone* zone) : QWidget(nullptr), zone_(zone) {}
    TCustomZone* Zone() const { return zone_; }

private:
    TCustomZone* zone_;
};
