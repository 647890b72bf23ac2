#pragma once

// Lowers a resource limit (setrlimit) for one scope, so that tests can make
// writes or allocations fail, and restores it when the scope ends.

#include <sys/resource.h>

namespace vtest {

struct LimitGuard {
    LimitGuard(int resource, rlim_t soft) : resource_(resource) {
        getrlimit(resource_, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = soft;
        active_ = setrlimit(resource_, &limit) == 0;
    }
    ~LimitGuard() { setrlimit(resource_, &saved_); }
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;
    int resource_;
    rlimit saved_{};
    bool active_ = false;
};

} // namespace vtest
