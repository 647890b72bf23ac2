#pragma once

// What the self-checking fuzz targets share: an owned stream, and a check
// that stops the run at the first disagreement.

#include <cstdio>
#include <memory>

namespace fuzzcheck {

struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace fuzzcheck
