// Data-container files from arbitrary bytes: the set is read from the
// model's source path in the form the file's first byte tells, relinked,
// rewritten under the base path in the model's form, and read back.
//
// Input: the shared framing (byte 0: the context's binary flag before the
// read, the form the last file opened left behind, and the read version;
// byte 1: the integer widths); bit 2 of byte 1 gives the form the set is
// written in; the file follows.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "model/RescueDataContainer.h"
#include "model/RescueModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string& Directory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/fuzz_data_container_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return directory;
}

constexpr int kSetId = 23;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    const std::string source = Directory() + "/source.bin";
    const std::string base = Directory() + "/model.bin";
    const std::string name = RescueSideFile::Name(source.c_str(), kSetId);
    if (FILE* side = std::fopen(name.c_str(), "wb")) {
        std::fwrite(input.bytes.data(), 1, input.bytes.size(), side);
        std::fclose(side);
    } else {
        return 0;
    }
    std::remove(RescueSideFile::Name(base.c_str(), kSetId).c_str());

    RescueIOContext& context = input.context;
    const int16_t readForm = context.BinaryFlag;
    context.MakeBackups = 0;
    auto model = std::make_unique<RescueModel>(context);
    model->SetBasePath(base.c_str());
    model->SetSourcePath(source.c_str());
    model->ReadVersion = context.ReadFileVersion;
    model->BinaryFlag = (data[1] & 4) ? 1 : 0;
    try {
        auto set = std::make_unique<RescueDataContainerSet>(model.get(), kSetId);
        if (context.BinaryFlag != readForm) __builtin_trap();
        for (int i = 0; i < set->Count(); ++i) set->GetContainer(i)->FindProperty(i);
        const bool fileForm = !input.bytes.empty() && input.bytes[0] != 'R';
        const bool readClean =
            !set->ReadFailed && context.GetErrorText()[0] == '\0' && !context.StreamFailed();
        if (set->WriteFile() && readClean && model->BinaryFlag == fileForm &&
            context.FileVersion >= 12) {
            // A file read without a word of complaint reads back, in the
            // same form and version, as as many containers.
            model->SetSourcePath(nullptr);
            // The writer writes 4-byte integers in its own byte order.
            context.IntWidth = 4;
            context.UnsignedWidth = 4;
            context.IntSwap = context.SwapOnWrite;
            context.UnsignedSwap = context.SwapOnWrite;
            auto again = std::make_unique<RescueDataContainerSet>(model.get(), kSetId);
            if (again->ReadFailed || again->Count() != set->Count()) __builtin_trap();
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
