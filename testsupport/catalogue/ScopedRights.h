#pragma once

#include "Client/model/access/Admin.h"

#include <utility>
#include <vector>

namespace testsupport {

// Refuses rights for the time of a test: makes the administration module when none is published,
// installs a rights source that refuses the listed (id, access kind) pairs (or every right), records
// each question in order, and puts the earlier source back when it goes.
class ScopedRights {
public:
    using TAsk = std::pair<int, int>; // right id, access kind

    explicit ScopedRights(std::vector<TAsk> refused = {}, bool refuseAll = false)
        : refused_(std::move(refused)), refuseAll_(refuseAll) {
        TdmAdmin* admin = TdmAdmin::Instance();
        if (!admin)
            admin = &TdmAdmin::Create();
        admin_ = admin;
        previous_ = admin_->SetRightsSource([this](int id, int kind) {
            asked_.emplace_back(id, kind);
            if (refuseAll_)
                return false;
            for (const TAsk& r : refused_)
                if (r.first == id && r.second == kind)
                    return false;
            return true;
        });
    }
    // Every right refused.
    static ScopedRights RefuseAll() { return ScopedRights({}, true); }

    ~ScopedRights() {
        // A test that replaced the module meanwhile left the source with the old one.
        if (TdmAdmin::Instance() == admin_)
            admin_->SetRightsSource(std::move(previous_));
    }
    ScopedRights(const ScopedRights&) = delete;
    ScopedRights& operator=(const ScopedRights&) = delete;

    // The questions asked so far, in order.
    const std::vector<TAsk>& Asked() const { return asked_; }
    void ClearAsked() { asked_.clear(); }
    bool WasAsked(int id, int kind) const {
        for (const TAsk& a : asked_)
            if (a.first == id && a.second == kind)
                return true;
        return false;
    }

private:
    std::vector<TAsk> refused_;
    bool refuseAll_;
    TdmAdmin* admin_ = nullptr;
    TdmAdmin::TRightsSource previous_;
    std::vector<TAsk> asked_;
};

} // namespace testsupport
