// The first open in a new process: the open's benchmark model
// (OpenModelFiles.h) opened once, as the browser opens it, by a process that
// then exits. scripts/bench times whole runs of this program beside cat of
// the same files and beside this program's plain read of them:
//
//   vantix_first_open write        writes the model into a new directory
//                                  under /tmp and prints the directory
//   vantix_first_open open DIR     opens DIR/model.bin once; prints the
//                                  milliseconds the open took
//   vantix_first_open read DIR     reads every file of DIR once with one
//                                  fread each into new memory of its size
//                                  (taken as the library takes its value
//                                  blocks); prints the milliseconds
//
// A failed open or read prints its reason to the standard error and ends
// with status 1.

#include "OpenModelFiles.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueBulkMemory.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

int Open(const std::string& directory) {
    const std::string main = directory + "/model.bin";
    const auto start = Clock::now();
    RescueIOContext context;
    context.DeferGeometryData = 0;
    context.DeferPropertyData = 0;
    std::unique_ptr<RescueModel> model(RescueOpenModel(context, main.c_str()));
    const double ms = Milliseconds(start);
    if (!model || *context.GetErrorText()) {
        std::fprintf(stderr, "open failed: %s\n", context.GetErrorText());
        return 1;
    }
    std::printf("%.3f\n", ms);
    // The process ends as the browser's would: the model deleted first.
    model.reset();
    return 0;
}

int Read(const std::string& directory) {
    const auto start = Clock::now();
    std::vector<void*> blocks;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const size_t size = static_cast<size_t>(entry.file_size());
        void* block = RescueGrowBulk(nullptr, 0, size);
        blocks.push_back(block);
        FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (!file || std::fread(block, 1, size, file) != size) {
            std::fprintf(stderr, "read failed: %s\n", entry.path().c_str());
            if (file) std::fclose(file);
            return 1;
        }
        std::fclose(file);
    }
    const double ms = Milliseconds(start);
    for (void* block : blocks) RescueReleaseBulk(block);
    std::printf("%.3f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 2) {
        vbench::OpenModelFiles files(true);
        if (!files.error.empty()) {
            std::fprintf(stderr, "write failed: %s\n", files.error.c_str());
            return 1;
        }
        std::printf("%s\n", files.directory.c_str());
        return 0;
    }
    if (mode == "open" && argc == 3) return Open(argv[2]);
    if (mode == "read" && argc == 3) return Read(argv[2]);
    std::fprintf(stderr, "usage: %s write | open DIR | read DIR\n", argv[0]);
    return 2;
}
