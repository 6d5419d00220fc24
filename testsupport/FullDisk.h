#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, files may grow to `bytes` at most, as on a disk with that much room left: a write
// past it fails (EFBIG) instead of ending the process. Restores the limit and the signal when it goes.
class TFullDisk {
public:
    explicit TFullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFullDisk() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
};
