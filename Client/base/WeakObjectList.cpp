#include "Client/base/WeakObjectList.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <algorithm>
#include <unordered_set>

// Ties the list to one space: it hears when the space goes (a subscriber's space becomes none) and
// keeps the listed objects of the space from being freed while they are listed.
class TWeakObjectList::Tether : public osys::Subscriber, public osys::ChangeObserver {
public:
    explicit Tether(osys::ObjectSpace& space) : osys::Subscriber(space) { space.addChangeObserver(this); }
    ~Tether() override {
        if (osys::ObjectSpace* s = space())
            s->removeChangeObserver(this);
    }
    void receive(const osys::Event&) override {}
    bool retains(const osys::Object* object) const override { return held.count(object) != 0; }

    std::unordered_set<const osys::Object*> held;
};

TWeakObjectList::TWeakObjectList() = default;

TWeakObjectList::~TWeakObjectList() = default;

void TWeakObjectList::Purge() const {
    const auto gone = [](const std::unique_ptr<Tether>& t) { return t->space() == nullptr; };
    if (std::none_of(tethers_.begin(), tethers_.end(), gone))
        return;
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const Entry& e) { return e.tether->space() == nullptr; }),
                 items_.end());
    tethers_.erase(std::remove_if(tethers_.begin(), tethers_.end(), gone), tethers_.end());
}

TWeakObjectList::Tether* TWeakObjectList::TetherOf(osys::ObjectSpace& space) {
    for (const auto& t : tethers_)
        if (t->space() == &space)
            return t.get();
    tethers_.push_back(std::make_unique<Tether>(space));
    return tethers_.back().get();
}

int TWeakObjectList::Add(osys::Object* object) {
    if (!object)
        return -1;
    Purge();
    // The tether's set answers "already listed" at once; a group deletion adds thousands of objects
    // and a search of the list for each would make it quadratic.
    Tether* tether = TetherOf(object->space());
    if (!tether->held.insert(object).second)
        return IndexOf(object);
    items_.push_back({object, tether});
    return int(items_.size()) - 1;
}

int TWeakObjectList::IndexOf(const osys::Object* object) const {
    Purge();
    if (!object)
        return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].object == object)
            return int(i);
    return -1;
}

bool TWeakObjectList::Remove(const osys::Object* object) {
    const int at = IndexOf(object);
    if (at < 0)
        return false;
    items_[size_t(at)].tether->held.erase(object);
    items_.erase(items_.begin() + at);
    return true;
}

void TWeakObjectList::Clear() {
    Purge();
    for (const Entry& e : items_)
        e.tether->held.erase(e.object);
    items_.clear();
}

int TWeakObjectList::Count() const {
    Purge();
    return int(items_.size());
}

osys::Object* TWeakObjectList::At(int index) const {
    Purge();
    return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)].object : nullptr;
}

osys::Object* TWeakObjectList::Alive(int index) const {
    osys::Object* o = At(index);
    return o && o->existenceState() == osys::ExistenceState::Existing ? o : nullptr;
}
