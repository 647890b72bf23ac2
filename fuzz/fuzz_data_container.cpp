// Data-container files from arbitrary bytes: the set is read from the
// model's source path in the form the file's first byte tells, relinked,
// rewritten under the base path in the model's form, and read back.
//
// Input: the shared framing (byte 0: the context's binary flag before the
// read, the form the last file opened left behind; byte 1: the integer
// widths); bit 2 of byte 1 gives the form the set is written in; the file
// follows. The set is read at version 37 whatever byte 0 gives: an owner
// names its data-container set only in its keyed block, which files hold
// from version 37, so no model of another version reads such a file.
//
// Round trip: a file read without complaint is rewritten and read back as
// as many containers; rewritten from there with the same write counter, it
// reads and writes the same bytes again (see the ids of containers below).

#include "FuzzCheck.h"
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

// The process's own directory, removed when the run ends.
const std::string& Directory() {
    return FuzzDirectory::Path();
}

constexpr int kSetId = 23;

// The only version whose files name data-container sets.
constexpr int kDataContainerVersion = 37;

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
    context.ReadFileVersion = context.FileVersion = kDataContainerVersion;
    const int16_t readForm = context.BinaryFlag;
    context.MakeBackups = 0;
    auto model = std::make_unique<RescueModel>(context);
    model->SetBasePath(base.c_str());
    model->SetSourcePath(source.c_str());
    model->ReadVersion = context.ReadFileVersion;
    model->BinaryFlag = (data[1] & 4) ? 1 : 0;
    try {
        const int firstId = context.NextId;
        auto set = std::make_unique<RescueDataContainerSet>(model.get(), kSetId);
        if (context.BinaryFlag != readForm) __builtin_trap();
        for (int i = 0; i < set->Count(); ++i) set->GetContainer(i)->FindProperty(i);
        const bool fileForm = !input.bytes.empty() && input.bytes[0] != 'R';
        const bool readClean =
            !set->ReadFailed && context.GetErrorText()[0] == '\0' && !context.StreamFailed();
        const int counter = set->WriteCounter;
        const std::string written = RescueSideFile::Name(base.c_str(), kSetId);
        if (set->WriteFile() && readClean && model->BinaryFlag == fileForm) {
            // A file read without a word of complaint reads back, in the
            // same form and version, as as many containers.
            model->SetSourcePath(nullptr);
            // The writer writes 4-byte integers in its own byte order.
            context.IntWidth = 4;
            context.UnsignedWidth = 4;
            context.IntSwap = context.SwapOnWrite;
            context.UnsignedSwap = context.SwapOnWrite;
            context.NextId = firstId;
            auto again = std::make_unique<RescueDataContainerSet>(model.get(), kSetId);
            if (again->ReadFailed || again->Count() != set->Count()) __builtin_trap();
            // A container takes its id from the context's counter (its
            // record holds none), and its property groups write that id as
            // their owner's; so the ids the file gives its other objects
            // decide it, and a first read may give it another than the
            // file written from it does. From the second read on, every
            // read starts the counter where the first did and meets the
            // same ids: written with the same write counter, the file read
            // is the file written.
            again->WriteCounter = counter;
            fuzzcheck::Check(again->WriteFile());
            const std::string second = fuzzcheck::FileBytes(written);
            again.reset();
            context.NextId = firstId;
            auto third = std::make_unique<RescueDataContainerSet>(model.get(), kSetId);
            fuzzcheck::CheckReadBack(!third->ReadFailed && third->Count() == set->Count(), second,
                                     context.GetErrorText());
            third->WriteCounter = counter;
            fuzzcheck::Check(third->WriteFile());
            fuzzcheck::CheckSame(second, fuzzcheck::FileBytes(written));
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
