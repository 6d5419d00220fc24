#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

namespace osys {

// Brackets one change. Events gathered inside are delivered when the outermost scope ends, so
// subscribers and owners only see objects whose links are in step again. A scope left by an
// exception still delivers what changed before the failure, ignoring further failures.
class ObjectSpace::ChangeScope {
public:
    explicit ChangeScope(ObjectSpace& space) : space_(space) { ++space_.depth_; }
    ~ChangeScope() {
        if (done_ || --space_.depth_ != 0)
            return;
        try {
            space_.deliver();
        } catch (...) {
        }
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    void commit() {
        done_ = true;
        if (--space_.depth_ == 0)
            space_.deliver();
    }

private:
    ObjectSpace& space_;
    bool done_ = false;
};

} // namespace osys
