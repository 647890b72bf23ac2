#pragma once

// The one input framing of every fuzz target that reads the value encoding.
//
//   byte 0   bit 0: binary; the other bits: the version read, 4 + (byte >> 1)
//            modulo 34 (4 to 37)
//   byte 1   bit 0: 8-byte ints; bit 1: 8-byte unsigned values; bit 2:
//            little-endian ints; bit 3: little-endian unsigned values;
//            bit 4: floats in host order; bits 5 to 7: the target's own
//            choice (Choice(), 0 to 7)
//   then     `extra` bytes of the target's own (Extra(i)), then the record
//            bytes, read from a memory stream
//
// The context's per-array limits and its budget for one read are small, so
// that a hostile count shows as a refusal rather than as an allocation the
// fuzzer's memory limit stops.

#include "core/RescueIOContext.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// The most bytes one array may decode to under fuzzing. An input of at
// most 8 KiB holds a plain array of at most 2 K values; only a run-length
// count decodes further, and every value decoded is written, copied and
// read again by the round trips, so this limit sets the work of one input
// (at 64 MiB a curved pillar's Z array from a dozen bytes took seconds and
// hundreds of megabytes).
inline constexpr int64_t kFuzzMaxArrayBytes = int64_t{1} << 20;
// The most bytes one read (a record stream, a side file) may decode to in
// all under fuzzing: a few arrays at the limit, so that no input decodes
// much more than one.
inline constexpr int64_t kFuzzMaxReadBytes = 16 * kFuzzMaxArrayBytes;
// The most bytes one array that only its record sizes (no grid, no layer
// count) may decode to under fuzzing: below the per-array limit, as the
// library's default is, so that the targets meet its refusal.
inline constexpr int64_t kFuzzMaxUnshapedArrayBytes = kFuzzMaxArrayBytes / 4;

// The context of every fuzz target: the library's defaults with the small
// per-array limits and read budget. Targets make no RescueIOContext of their
// own (a CTest checks the sources), so that no read escapes the limits.
class FuzzContext : public RescueIOContext {
public:
    FuzzContext() {
        MaxArrayBytes = kFuzzMaxArrayBytes;
        MaxReadBytes = kFuzzMaxReadBytes;
        MaxUnshapedArrayBytes = kFuzzMaxUnshapedArrayBytes;
    }
};

struct FuzzFormat {
    int16_t binary = 0;
    int version = 37;
    int32_t intWidth = 4;
    int32_t unsignedWidth = 4;
    int16_t intSwap = 1;
    int16_t unsignedSwap = 1;
    uint8_t swapOnWrite = 1;

    // The read side of a context: the form, the version read and written,
    // the integer widths and byte orders, and the small array limits.
    void Apply(RescueIOContext& context) const {
        context.BinaryFlag = binary;
        context.ReadFileVersion = version;
        context.FileVersion = version;
        ApplyIntegers(context);
    }
    // The integer widths and byte orders and the small array limits only,
    // for targets whose files name their own form and version.
    void ApplyIntegers(RescueIOContext& context) const {
        context.IntWidth = intWidth;
        context.UnsignedWidth = unsignedWidth;
        context.IntSwap = intSwap;
        context.UnsignedSwap = unsignedSwap;
        context.SwapOnWrite = swapOnWrite;
        context.MaxArrayBytes = kFuzzMaxArrayBytes;
        context.MaxReadBytes = kFuzzMaxReadBytes;
        context.MaxUnshapedArrayBytes = kFuzzMaxUnshapedArrayBytes;
    }
    // Whether what the writers write at this form and version reads back
    // as written. The writers write what the reader of each version reads
    // (binary floats as doubles before version 6, value arrays and bodies
    // inline where older models carry them), so every form does; a target
    // whose record cannot hold something at some version narrows its own
    // check there and says why.
    bool WrittenReadsBack() const { return true; }
    // The same for records that hold a value array.
    bool WrittenArraysReadBack() const { return WrittenReadsBack(); }
    // What the library's writers write: 4-byte values in the byte order
    // of SwapOnWrite.
    void ApplyWritten(RescueIOContext& context) const {
        Apply(context);
        ApplyWrittenIntegers(context);
    }
    // The integer part of that only, for side files, which name their own
    // form and version.
    void ApplyWrittenIntegers(RescueIOContext& context) const {
        ApplyIntegers(context);
        context.IntWidth = context.UnsignedWidth = 4;
        context.IntSwap = context.UnsignedSwap = swapOnWrite ? 1 : 0;
    }
};

struct FuzzInput {
    FuzzInput(const uint8_t* data, size_t size, size_t extra = 0) {
        if (size < 2 + extra) return;
        format.binary = data[0] & 1;
        format.version = 4 + (data[0] >> 1) % 34;
        format.intWidth = (data[1] & 1) ? 8 : 4;
        format.unsignedWidth = (data[1] & 2) ? 8 : 4;
        format.intSwap = (data[1] & 4) ? 0 : 1;
        format.unsignedSwap = (data[1] & 8) ? 0 : 1;
        format.swapOnWrite = (data[1] & 16) ? 0 : 1;
        choice = data[1] >> 5;
        format.Apply(context);
        extraBytes.assign(data + 2, data + 2 + extra);
        bytes.assign(data + 2 + extra, data + size);
        // An empty record is still a stream (fmemopen refuses size 0).
        stream = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
        sink = std::fopen("/dev/null", "wb");
        ready = true;
    }
    ~FuzzInput() {
        if (stream) std::fclose(stream);
        if (sink) std::fclose(sink);
    }
    FuzzInput(const FuzzInput&) = delete;
    FuzzInput& operator=(const FuzzInput&) = delete;

    bool Ready() const { return ready && stream && sink; }
    uint8_t Extra(size_t i) const { return i < extraBytes.size() ? extraBytes[i] : 0; }
    int Choice() const { return choice; }
    // Writes the record bytes to a file.
    bool WriteTo(const std::string& path) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool whole =
            bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && whole;
    }

    FuzzFormat format;
    FuzzContext context;
    std::vector<uint8_t> extraBytes;
    std::vector<uint8_t> bytes;
    FILE* stream = nullptr;
    FILE* sink = nullptr;

private:
    bool ready = false;
    int choice = 0;
};

// A directory of the process's own for targets that read side files:
// /tmp/vantix-fuzz-<uid>/<pid>. It and everything in it go when the
// process ends normally; a run that aborts (a crash, a timeout, the memory
// limit) cannot clean up, so every start first removes the directories of
// processes that no longer run, and the parent goes with the last one.
class FuzzDirectory {
public:
    static const std::string& Path() { return Instance().path_; }
    // Removes every file in it, for targets whose writers leave files of
    // names that vary with the input.
    static void Clear() { Instance().RemoveFiles(); }

private:
    static FuzzDirectory& Instance() {
        static FuzzDirectory directory;
        return directory;
    }
    FuzzDirectory() {
        parent_ = "/tmp/vantix-fuzz-" + std::to_string(getuid());
        mkdir(parent_.c_str(), 0700);
        struct stat info;
        // Only a directory of this user's own is swept or used.
        if (lstat(parent_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != getuid()) {
            parent_.clear();
            char pattern[] = "/tmp/vantix-fuzz-XXXXXX";
            path_ = mkdtemp(pattern) ? pattern : ".";
            return;
        }
        SweepDead();
        path_ = parent_ + "/" + std::to_string(getpid());
        std::error_code error;
        std::filesystem::remove_all(path_, error); // a dead process's of the same pid
        if (mkdir(path_.c_str(), 0700) != 0) path_ = ".";
    }
    ~FuzzDirectory() {
        if (path_ == ".") return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (!parent_.empty()) rmdir(parent_.c_str()); // only once empty
    }
    // Removes the directory of every process of the parent that has ended.
    void SweepDead() const {
        DIR* dir = opendir(parent_.c_str());
        if (!dir) return;
        std::vector<std::string> dead;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
                name.size() > 9)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) dead.push_back(name);
        }
        closedir(dir);
        for (const std::string& name : dead) {
            std::error_code error;
            std::filesystem::remove_all(parent_ + "/" + name, error);
        }
    }
    void RemoveFiles() const {
        if (path_ == ".") return;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") std::remove((path_ + "/" + name).c_str());
            }
            closedir(dir);
        }
    }
    std::string parent_;
    std::string path_;
};
