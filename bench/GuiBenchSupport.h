#pragma once

// What the benchmark programs that need the toolkit and a display share:
// the run under the toolkit, letting it settle, and the resident memory's
// high-water mark. Each such program is one of its own (linking this
// file's library), as the toolkit owns the process.

#include <functional>

namespace vbench {

// Lets the toolkit do everything pending: layout, measuring, painting.
void Settle();

// A "VmRSS"-style field of /proc/self/status, in KiB; 0 when absent.
long StatusKiB(const char* key);

// Starts a peak-memory measurement (Linux: /proc/self/clear_refs resets the
// high-water mark); answers the resident size now, in KiB.
long StartPeak();

// The resident high-water mark above startKiB, in MiB.
double PeakMiBSince(long startKiB);

// The program's main: runs the benchmarks named on the command line under
// the toolkit. setUp makes the windows once the toolkit runs and tearDown
// removes them before it ends; the toolkit settles after each. Without a
// display, or when it cannot be opened, the program says
// "<what> benchmark skipped: ..." and ends with status 0.
int RunGuiBenchmarks(int argc, char** argv, const char* what, const std::function<void()>& setUp,
                     const std::function<void()>& tearDown);

} // namespace vbench
