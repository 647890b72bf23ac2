#pragma once

// What the self-checking fuzz targets share: an owned stream, a check that
// stops the run at the first disagreement, what a writer leaves in a
// stream, and the bytes of a stretch of a stream or of a file.
//
// The round-trip check of a record target: read the input, write what was
// read (first), read first back through a context of the writer's form
// and write that (second); first and second must be the same bytes. The
// first read may normalise (defaults, dropped damage, ids relinked), so
// the check holds the writer's output as a fixed point rather than the
// input itself. A list the library cannot write is carried into the
// second pass as the input's own bytes from it on (Rest), read with the
// input's integer formats.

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

// With FUZZCHECK_DUMP naming a path prefix, a failed check first leaves
// the bytes concerned in <prefix>.first (and <prefix>.second), for a look
// at where a round trip went wrong.
inline void Dump(const char* suffix, const std::string& bytes) {
    const char* prefix = std::getenv("FUZZCHECK_DUMP");
    if (!prefix) return;
    if (FILE* f = std::fopen((std::string(prefix) + suffix).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Checks that what a writer wrote read back (clean: no stream failure);
// errors is the reading context's error text.
inline void CheckReadBack(bool clean, const std::string& first, const char* errors = "") {
    if (clean) return;
    Dump(".first", first);
    Dump(".errors", errors ? errors : "");
    __builtin_trap();
}

// Checks that two writes gave the same bytes.
inline void CheckSame(const std::string& first, const std::string& second) {
    if (first == second) return;
    Dump(".first", first);
    Dump(".second", second);
    __builtin_trap();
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

// The bytes of a seekable stream from offset from to its end; the stream's
// position is kept. A pass that carries the input's bytes of a part
// without a writer carries everything after it too: whether a text value
// at the end of a part reads whole may depend on what follows it.
inline std::string Rest(FILE* stream, long from) {
    std::string bytes;
    if (!stream || from < 0) return bytes;
    const long position = std::ftell(stream);
    if (std::fseek(stream, from, SEEK_SET) == 0) {
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
            bytes.append(block, got);
    }
    std::fseek(stream, position, SEEK_SET);
    return bytes;
}

// The bytes of the file at path; none when it cannot be opened.
inline std::string FileBytes(const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"));
    return Rest(file.get(), 0);
}

// Whether a text writer's output (ending in a line feed) followed by rest
// reads as the two parts: a line end is one character or two different ones
// in a row, so a rest that starts with a carriage return or a NUL would join
// the last line end of the output. Binary parts always join cleanly.
inline bool JoinsCleanly(bool binary, const std::string& rest) {
    return binary || rest.empty() || (rest[0] != '\r' && rest[0] != '\0');
}

} // namespace fuzzcheck
