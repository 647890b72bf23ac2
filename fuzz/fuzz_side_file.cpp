// Side-file headers and end records from arbitrary bytes: the header test of
// every kind, the reopened header with its version, the write counter after
// it, the unchecked data-container form and the end-record test. Input:
// the FuzzInput framing (its integer formats apply; a side file names its
// form and version), then the file.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "model/RescueModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input as a file with a path, held in memory.
std::string PathOf(const uint8_t* data, size_t size, int& fd) {
    fd = memfd_create("side-file", 0);
    if (fd < 0) return "";
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// Every header test, the reopened headers and the end-record test.
void ReadAll(RescueModel& model, RescueIOContext& context, const std::string& path) {
    const RescueSideFileKind* kinds[] = {&RescueSideFile::GeometryFile,
                                         &RescueSideFile::TripletFile,
                                         &RescueSideFile::PropertyFile,
                                         &RescueSideFile::ColorTableFile,
                                         &RescueSideFile::TSurfFile,
                                         &RescueSideFile::WireframeFile,
                                         &RescueSideFile::GeometryWireframeFile};
    for (const RescueSideFileKind* kind : kinds) {
        RescueSideFile file(model.SideFileOwner(), *kind);
        if (file.OpenForReading(path.c_str())) {
            context.ReadInt(file.Stream());
            char line[64];
            context.ReadString(line, sizeof line, file.Stream());
            file.Close();
        }
    }
    for (int16_t binary : {int16_t(0), int16_t(1)}) {
        RescueSideFile file(model.SideFileOwner(), RescueSideFile::DataContainerFile);
        if (file.OpenUnchecked(path.c_str(), binary)) {
            context.ReadInt(file.Stream());
            file.Close();
        }
    }
    context.IsFileIncomplete(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    int fd = -1;
    const std::string path = PathOf(input.bytes.data(), input.bytes.size(), fd);
    if (fd < 0) return 0;
    FuzzContext context;
    input.format.ApplyIntegers(context);
    RescueModel model(context);
    try {
        ReadAll(model, context, path);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    close(fd);
    return 0;
}
