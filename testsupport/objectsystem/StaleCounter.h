// Counts how often a derived member goes stale, for tests of what a derivation follows.
#pragma once

#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/Subscription.h"

namespace testsupport {

// Reads the member and listens to it; it is subscribed again after each read (renew).
class StaleCounter : public osys::Subscriber {
public:
    StaleCounter(osys::Object* object, int member)
        : Subscriber(object->space()), object_(object), member_(member) {
        renew();
    }
    void receive(const osys::Event& event) override {
        if (event.kind == osys::EventKind::Invalidated)
            ++count;
    }
    // Reads the member (computing it again when stale) and listens anew.
    void renew() {
        (void)object_->value(member_);
        unsubscribeAll();
        subscribe(object_, member_);
    }
    int count = 0;

private:
    osys::Object* object_;
    int member_;
};

} // namespace testsupport
