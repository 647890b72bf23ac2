#pragma once

// Helpers shared by the test suites: streams over hand-laid bytes, the
// bytes a stream holds, big-endian byte builders and temporary directories.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A temporary file holding exactly these bytes, positioned at its start.
File StreamOf(const std::string& bytes);
// An empty temporary file for writing; Contents() reads it back.
File EmptyStream();
// Everything the stream holds, from its start; the position is kept.
std::string Contents(FILE* stream);

// Big-endian byte builders, as binary RESCUE files store values.
std::string BE16(uint16_t value);
std::string BE32(uint32_t value);
std::string BE64(uint64_t value);
std::string BEFloat(float value);
std::string BEDouble(double value);
// A binary string value: 16-bit length counting the terminator, the
// characters and the NUL.
std::string BEString(const std::string& text);
std::string Byte(uint8_t value);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to a file (replacing it); reads a whole file ("" when missing).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names of the files in the directory of a path that end with ".tmp",
// in name order (a writer's new file before it is renamed over the name).
std::vector<std::string> TemporaryFilesBeside(const std::string& path);

// What a read reports of side files that its records name and that are not
// there: for each id in turn "Unable to open ", the magic text (here with
// its colon, e.g. "Rescue Triplet File:") and the file's name (the base
// path, "." and the id), joined by line feeds.
std::string MissingSideFiles(const std::string& magicColon, const std::string& base,
                             std::initializer_list<int> ids);

} // namespace vtest
