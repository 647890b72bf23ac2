#pragma once

// Tests that make the side-file frame's file-system calls fail: a guard that
// puts a table of calls in place for its scope, and the table of a full
// device, on which every file created for writing writes to /dev/full.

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

// Every file created for writing is created as usual, and its stream writes
// to /dev/full: the write fails at its flush with the device's error.
inline RescueFileCalls FullDeviceCalls() {
    RescueFileCalls calls = RescueStandardFileCalls();
    calls.Create = [](const char* name, const char* mode) -> FILE* {
        FILE* created = RescueStandardFileCalls().Create(name, mode);
        if (!created) return nullptr;
        std::fclose(created);
        return std::fopen("/dev/full", mode);
    };
    return calls;
}

// While it lives, every side file written lands on a full device.
class FullDevice : public FileCallsGuard {
public:
    FullDevice() : FileCallsGuard(FullDeviceCalls()) {}
};

} // namespace vtest
