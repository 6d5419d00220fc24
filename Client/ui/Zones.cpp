/*
 * Keeps track of which pane of a window is active and passes its current object on to the panes
 * that follow it. A focus change reaches ActiveControlChanged, which finds the zone owning the
 * control and hands it to SetActiveZone; that drops the old links, has the subclass build new ones
 * and runs the notification down them. The zone list owns the zones, and a zone's destructor takes
 * it off that list.
 */
#include "Client/ui/Zones.h"

#include "Client/base/SlotGuard.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

// --- TCustomZone ---

TCustomZone::~TCustomZone() {
    // Clear relies on this: its loop ends because deleting a zone shortens the list.
    if (list_)
        list_->Remove(this);
}

void TCustomZone::SetEnabled(bool value) {
    enabled_ = value;
    UpdateView();
}

void TCustomZone::SetEditMode(bool value) {
    editMode_ = value;
    UpdateView();
}

TZonesManager* TCustomZone::GetManager() const {
    return list_ ? list_->Manager() : nullptr;
}

bool TCustomZone::IsActive() const {
    TZonesManager* manager = GetManager();
    return manager && manager->ActiveZone() == this;
}

void TCustomZone::Activate() {
    if (TZonesManager* manager = GetManager())
        manager->SetActiveZone(this);
}

void TCustomZone::NotifyDependants() {
    UpdateView();
    // A copy: a dependant's reaction may rebuild the links.
    const std::vector<TCustomZone*> dependants = dependants_;
    // There is no record of zones already told, so a dependant reached by two paths is notified
    // twice: with A to B and C, and both to D, D hears from B and then from C. The recursion ends
    // because AddDependant keeps the links free of cycles.
    for (TCustomZone* dependant : dependants) {
        if (!dependant->Enabled())
            continue;
        dependant->SourceChanged(this);
        dependant->NotifyDependants();
    }
}

void TCustomZone::DockInto(QWidget* site) {
    QWidget* control = GetControl();
    if (!control || !site)
        return;
    control->setParent(site);
    QLayout* layout = site->layout();
    if (!layout) {
        layout = new QVBoxLayout(site);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(control);
    // Qt hides a widget when its parent changes, so it has to be shown again after the move.
    control->show();
}

// --- TZoneList ---

void TZoneList::Add(TCustomZone* zone) {
    zone->list_ = this;
    items_.push_back(zone);
}

void TZoneList::Remove(TCustomZone* zone) {
    items_.erase(std::remove(items_.begin(), items_.end(), zone), items_.end());
    zone->list_ = nullptr;
}

void TZoneList::Clear() {
    while (!items_.empty()) {
        TCustomZone* zone = items_.back();
        // Finalize is virtual and must run while the subclass part still exists; inside the base
        // destructor it would no longer reach the override.
        zone->Finalize();
        delete zone; // removes itself from the list
    }
}

// --- TZonesManager ---

TZonesManager::TZonesManager(QWidget* hostForm, ICustomTracerPtr tracer)
    : hostForm_(hostForm), zones_(this), tracer_(std::move(tracer)) {}

TZonesManager::~TZonesManager() {
    // The focus hook goes first, so that focus moving while the zones' controls disappear cannot
    // activate a zone that is being freed.
    Activate(false);
    activeZone_ = nullptr;
    zones_.Clear();
}

void TZonesManager::Adopt(TCustomZone* zone) {
    zones_.Add(zone);
    zone->Initialize();
    // Activation runs the subclass's reactions; whatever they raise, the zone stays created.
    try {
        zone->Activate();
    } catch (...) {
        TellLater(std::current_exception());
    }
}

namespace {
// The dependant reaches the zone through the links: a link zone -> dependant would close a cycle.
bool Reaches(const TCustomZone* from, const TCustomZone* target, std::vector<const TCustomZone*>& seen) {
    // This also refuses a zone as its own dependant, as the search then starts at its target. The
    // seen list keeps shared branches from being walked again.
    if (from == target)
        return true;
    if (std::find(seen.begin(), seen.end(), from) != seen.end())
        return false;
    seen.push_back(from);
    for (const TCustomZone* next : from->Dependants())
        if (Reaches(next, target, seen))
            return true;
    return false;
}
} // namespace

void TZonesManager::AddDependant(TCustomZone* zone, TCustomZone* dependant) {
    if (!zone || !dependant)
        return;
    auto& list = zone->dependants_;
    if (std::find(list.begin(), list.end(), dependant) != list.end())
        return;
    std::vector<const TCustomZone*> seen;
    // The search runs from the dependant: with A to B to C in place, adding C to A finds C from A
    // and is refused.
    if (Reaches(dependant, zone, seen)) {
        if (tracer_)
            tracer_->Trace(QStringLiteral("Зоны: связь отклонена, она замкнула бы цикл"));
        return;
    }
    list.push_back(dependant);
}

void TZonesManager::ClearDependencies() {
    for (TCustomZone* zone : zones_.items())
        zone->dependants_.clear();
}

void TZonesManager::SetEnabled(bool value) {
    // The loop runs over a copy, so a zone's reaction that adds zones does not invalidate the
    // iteration.
    for (TCustomZone* zone : std::vector<TCustomZone*>(zones_.items()))
        zone->SetEnabled(value);
}

void TZonesManager::SetEditMode(bool value) {
    for (TCustomZone* zone : std::vector<TCustomZone*>(zones_.items()))
        zone->SetEditMode(value);
}

void TZonesManager::Activate(bool on) {
    if (on) {
        if (focusHook_)
            return;
        focusHook_ = ConnectFocusFollower(
            this, [this, last = QPointer<QWidget>()](QWidget* old, QWidget* now) mutable {
                // The window activated again gives the focus back to the control
                // that had it: the active zone and its dependants keep what they
                // show, unread again. Focus set anew on another control reads.
                const bool ownedByActive = now && activeZone_ && activeZone_->OwnsControl(now);
                if (!old && ownedByActive && now == last)
                    return;
                // Controls outside the zones do not replace the remembered one, and the QPointer
                // turns null when that control is destroyed.
                for (TCustomZone* zone : zones_.items())
                    if (now && zone->OwnsControl(now))
                        last = now;
                ActiveControlChanged(now);
            });
        // A control that already has the focus sends no change signal, so it is treated here by
        // hand.
        ActiveControlChanged(QApplication::focusWidget());
    } else if (focusHook_) {
        disconnect(focusHook_);
        focusHook_ = {};
    }
}

void TZonesManager::SetActiveZone(TCustomZone* zone) {
    if (zone != activeZone_ && activeZone_) {
        TCustomZone* old = activeZone_;
        // Cleared before the call, so that IsActive() is already false in the old zone's
        // Deactivated. Setting the same zone again skips this part but still rebuilds the links
        // and notifies.
        activeZone_ = nullptr;
        old->Deactivated();
    }
    activeZone_ = zone;
    ClearDependencies();
    if (zone) {
        // By now activeZone_ is the new zone and the old links are gone, so BuildDependencies can
        // choose links by ActiveZone().
        BuildDependencies();
        zone->NotifyDependants();
        zone->Activated();
    }
}

void TZonesManager::ActiveControlChanged(QWidget* control) {
    // Activation may itself move the focus; busy_ drops such nested calls. Without a focused
    // control the active zone stays as it is.
    if (busy_ || !control)
        return;
    for (TCustomZone* zone : zones_.items()) {
        if (zone->OwnsControl(control)) {
            busy_ = true;
            try {
                SetActiveZone(zone);
            } catch (...) {
                // Left set, the flag would make later focus changes go unnoticed.
                busy_ = false;
                throw;
            }
            busy_ = false;
            return;
        }
    }
}
