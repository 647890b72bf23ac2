#pragma once

// The file-system calls through which the side-file frame and the model's
// backup rule open, flush, close, move and remove files. The library only
// calls through the table; a test puts a failing call in one entry to see
// that no failure loses a file. This is not part of the library's interface
// to its callers: nothing but the frame, the backup rule and the tests
// includes it.

#include <cstdio>

struct RescueFileCalls {
    FILE* (*Open)(const char* name, const char* mode);
    int (*Flush)(FILE* stream);
    int (*Close)(FILE* stream);
    int (*Rename)(const char* from, const char* to);
    int (*Remove)(const char* name);
};

// The table in use.
RescueFileCalls& RescueSideFileCalls();
// The C library's calls.
RescueFileCalls RescueStandardFileCalls();

// True when something stands under the name: a file, readable or not, a
// dangling link, or anything whose status cannot be had. Only a name that
// is certainly free answers false.
bool RescueNameTaken(const char* name);
