/*
 * Runs the benchmark framework inside a wxWidgets application object that is started without a
 * main loop, and reads peak resident memory from /proc/self/status.
 */
#include "GuiBenchSupport.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vbench {

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

void Settle() {
    wxTheApp->ProcessPendingEvents();
    // Yield(true) returns at once if a yield is already running; the second pass handles events
    // queued while yielding.
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        // atol skips the spaces after the colon and stops at the trailing unit, so "VmRSS:   2048
        // kB" gives 2048.
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return 0;
}

long StartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKiB("VmRSS");
}

double PeakMiBSince(long startKiB) {
    // A high-water mark of 307200 KiB after a start of 204800 gives 100 MiB.
    return static_cast<double>(StatusKiB("VmHWM") - startKiB) / 1024.0;
}

int RunGuiBenchmarks(int argc, char** argv, const char* what, const std::function<void()>& setUp,
                     const std::function<void()>& tearDown) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr, "%s benchmark skipped: no display\n", what);
        return 0;
    }
    // The last argument 0 keeps any value already set.
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    // The benchmark flags are already consumed, and the toolkit sees only the program name.
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "%s benchmark skipped: the display cannot be opened\n", what);
        return 0;
    }
    setUp();
    Settle();
    benchmark::RunSpecifiedBenchmarks();
    tearDown();
    Settle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    benchmark::Shutdown();
    return 0;
}

} // namespace vbench
