#pragma once

// The file-system calls through which the side-file frame and the model's
// backup rule look at, create, open, flush, close, rename and remove files.
// The library only calls through the table; a test puts a failing call in
// one entry to see that no failure loses a file. This is not part of the
// library's interface to its callers: nothing but the frame, the backup rule
// and the tests includes it.

#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

struct RescueFileCalls {
    // Opens an existing file (the frame only opens files for reading).
    FILE* (*Open)(const char* name, const char* mode);
    // Creates a new file for writing ("w" or "wb") with the mode bits a new
    // file gets (0666 less the process's umask), and never replaces
    // anything: null, with errno EEXIST, when something stands under the
    // name.
    FILE* (*Create)(const char* name, const char* mode);
    int (*Flush)(FILE* stream);
    int (*Close)(FILE* stream);
    int (*Rename)(const char* from, const char* to);
    // Renames like Rename but never replaces anything: -1, with errno
    // EEXIST, when something stands under `to`. On a file system that
    // cannot rename that way the name is looked at just before a rename.
    int (*RenameExclusive)(const char* from, const char* to);
    int (*Remove)(const char* name);
    // Sets the permission bits of a file (chmod).
    int (*Chmod)(const char* name, mode_t mode);
    // The status of the name itself, a link not followed (lstat).
    int (*Status)(const char* name, struct stat* info);
    // The text of a symbolic link, not terminated (readlink).
    ssize_t (*ReadLink)(const char* name, char* buffer, size_t size);
};

// The table in use.
RescueFileCalls& RescueSideFileCalls();
// The C library's calls.
RescueFileCalls RescueStandardFileCalls();

// True when something stands under the name: a file, readable or not, a
// dangling link, or anything whose status cannot be had. Only a name that
// is certainly free answers false.
bool RescueNameTaken(const char* name);
