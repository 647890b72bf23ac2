#pragma once

// Tests that make the side-file frame's file-system calls fail: a guard that
// puts a table of calls in place for its scope, and the table of a full
// device, on which every file created for writing is /dev/full.

#include "core/RescueSideFileCalls.h"

#include <cstdio>
#include <cstring>

namespace vtest {

class FileCallsGuard {
public:
    explicit FileCallsGuard(const RescueFileCalls& calls) { RescueSideFileCalls() = calls; }
    ~FileCallsGuard() { RescueSideFileCalls() = RescueStandardFileCalls(); }
    FileCallsGuard(const FileCallsGuard&) = delete;
    FileCallsGuard& operator=(const FileCallsGuard&) = delete;
};

inline RescueFileCalls FullDeviceCalls() {
    RescueFileCalls calls = RescueStandardFileCalls();
    calls.Open = [](const char* name, const char* mode) {
        return std::strchr(mode, 'w') ? std::fopen("/dev/full", mode) : std::fopen(name, mode);
    };
    return calls;
}

// While it lives, every side file written lands on a full device.
class FullDevice : public FileCallsGuard {
public:
    FullDevice() : FileCallsGuard(FullDeviceCalls()) {}
};

} // namespace vtest
