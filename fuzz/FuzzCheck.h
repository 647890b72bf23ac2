#pragma once

// What the self-checking fuzz targets share: an owned stream, and a check
// that stops the run at the first disagreement.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzzcheck {

struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A read-only stream over bytes (an empty one too).
inline File StreamOver(std::string& bytes) {
    if (bytes.empty()) return File(std::tmpfile());
    return File(fmemopen(bytes.data(), bytes.size(), "rb"));
}

// What write(stream) leaves in a stream.
// A write that throws leaves nothing behind.
template <typename Write> std::string Written(Write write) {
    struct Memory {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = nullptr;
        ~Memory() {
            if (f) std::fclose(f);
            std::free(buffer);
        }
    } memory;
    memory.f = open_memstream(&memory.buffer, &memory.size);
    Check(memory.f != nullptr);
    write(memory.f);
    std::fclose(memory.f);
    memory.f = nullptr;
    return std::string(memory.buffer, memory.size);
}

} // namespace fuzzcheck
