// Property files from arbitrary bytes, read by one of the six array kinds
// on a small grid: the whole-array load, a header-only read, a box read
// through a fragment, the minimum and maximum streamed through it, and the
// rewrite that streams the file through the fragment. Input: the FuzzInput
// framing (its integer formats apply; the file names its form and version)
// with one byte of its own that chooses the kind, the model's encoding,
// cell-centred values and backups, then the file.
//
// Round trip: values that load whole are written to a property file, which
// another array of the kind loads (at least as many values: a short file is
// written whole, the null value filling the rest) and writes again, with
// the same write counter: the two files must be the same bytes (see
// CheckRewrite for NaNs in text files). The input
// file is then put back for the rest of the run.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace {

constexpr int kId = 7;

// The process's own directory, removed when the run ends.
const std::string& Directory() {
    return FuzzDirectory::Path();
}

void Put(const std::string& name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::string BE16(uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string BE32(uint32_t v) {
    return BE16(static_cast<uint16_t>(v >> 16)) + BE16(static_cast<uint16_t>(v));
}
std::string Str(const std::string& s) {
    return BE16(static_cast<uint16_t>(s.size() + 1)) + s + std::string(1, '\0');
}

// A binary version-37 record of the kind with its null value.
template <class A> std::unique_ptr<A> MakeArray(RescueIOContext& context, int16_t cellCentered) {
    using T = typename A::Element;
    std::string record = Str("p") + Str("t") + Str("u") +
                         BE16(static_cast<uint16_t>(cellCentered)) + BE32(kId) + Str("EOD");
    record += std::string(sizeof(T), '\x01');
    if constexpr (RescueElementTraits<T>::HasLookup) record += BE32(3);
    FILE* stream = std::tmpfile();
    if (!stream) return nullptr;
    std::fwrite(record.data(), 1, record.size(), stream);
    std::rewind(stream);
    context.ReadFileVersion = 37;
    context.BinaryFlag = 1;
    auto array = std::make_unique<A>(context, stream);
    std::fclose(stream);
    return array;
}

// Whether a loaded array holds a NaN among its float components (or as
// its null value, which fills a short file).
template <class A> bool HoldsNaN(const A& array) {
    using T = typename A::Element;
    auto any = [](const T& element) {
        if constexpr (std::is_same_v<T, float>) {
            return std::isnan(element);
        } else if constexpr (std::is_same_v<T, RescueFloat2>) {
            return std::isnan(element.x) || std::isnan(element.y);
        } else if constexpr (std::is_same_v<T, RescueFloat3>) {
            return std::isnan(element.x) || std::isnan(element.y) || std::isnan(element.z);
        } else {
            return false;
        }
    };
    if (any(array.NullValue)) return true;
    for (int i = 0; i < array.ValueLength; ++i) {
        if (any(array.Value[i])) return true;
    }
    return false;
}

// Loads the property file into a second array of the kind and writes it
// again with the write counter given; answers the file written.
template <class A>
std::string Rewritten(const FuzzInput& input, RescueModel& model, RescueGrid& grid, const A& array,
                      int16_t cellCentered, int counter, const std::string& name,
                      const std::string& before) {
    FuzzContext context;
    context.MakeBackups = model.IOContext ? model.IOContext->MakeBackups : 0;
    RescueModel copyModel(context);
    copyModel.SetBasePath(model.BasePath);
    copyModel.BinaryFlag = model.BinaryFlag;
    auto copy = MakeArray<A>(context, cellCentered);
    if (!copy) return before;
    input.format.ApplyWrittenIntegers(context);
    copy->grid = &grid;
    copy->Relink(&copyModel);
    // A file with fewer values than the grid is written whole, the null
    // value filling the rest: the copy holds at least as many values.
    fuzzcheck::CheckReadBack(copy->LoadValues() && copy->ValueLength >= array.ValueLength, before,
                             context.GetErrorText());
    copy->WriteCounter = counter;
    fuzzcheck::Check(copy->WritePropertyFile());
    return fuzzcheck::FileBytes(name);
}

// Writes the loaded values, loads what was written into a second array and
// writes that: the same file both times. A text file writes a NaN as 0,
// and a NaN never joins a run-length group while 0 does: a text file of an
// array that held NaNs is compared one rewrite later.
template <class A>
void CheckRewrite(const FuzzInput& input, RescueModel& model, RescueGrid& grid, A& array,
                  int16_t cellCentered, const std::string& name) {
    const int counter = array.WriteCounter;
    if (!array.WritePropertyFile()) return;
    std::string first = fuzzcheck::FileBytes(name);
    if (!model.BinaryFlag && HoldsNaN(array))
        first = Rewritten(input, model, grid, array, cellCentered, counter, name, first);
    fuzzcheck::CheckSame(first,
                         Rewritten(input, model, grid, array, cellCentered, counter, name, first));
}

template <class A>
void Exercise(const FuzzInput& input, int16_t binaryModel, int16_t cellCentered, int16_t backups) {
    FuzzContext context;
    context.MakeBackups = backups;
    RescueModel model(context);
    const std::string base = Directory() + "/model";
    const std::string name = RescueSideFile::Name(base.c_str(), kId);
    model.SetBasePath(base.c_str());
    model.BinaryFlag = binaryModel;
    RescueGrid grid(context, 0, 1, 5, 0, 4, 2, 3);
    std::remove((name + ".bak").c_str());
    Put(name, input.bytes.data(), input.bytes.size());
    auto array = MakeArray<A>(context, cellCentered);
    if (!array) return;
    input.format.ApplyIntegers(context);
    array->grid = &grid;
    array->Relink(&model);
    if (array->LoadValues() && array->HasValues() && input.format.WrittenReadsBack()) {
        CheckRewrite<A>(input, model, grid, *array, cellCentered, name);
        std::remove((name + ".bak").c_str());
        Put(name, input.bytes.data(), input.bytes.size());
    }
    array->ComputeMinMax(nullptr, 2);
    array->ReadPropertyFile(base.c_str(), 1, nullptr);
    array->ReleaseValues();
    array->NewFragment3D(2, 3, 1, 2, 2, 2);
    array->NewFragment2D(0, 2, 3, 4);
    array->ComputeMinMax(nullptr, 2);
    array->WritePropertyFile();
    array->LoadValues();
}

// The choice picks the kind, the model's encoding, cell-centred values and
// backups.
void Dispatch(const FuzzInput& input, int choice) {
    const auto binaryModel = static_cast<int16_t>(choice / 6 % 2);
    const auto cellCentered = static_cast<int16_t>(choice / 12 % 2);
    const auto backups = static_cast<int16_t>(choice / 24 % 2);
    switch (choice % 6) {
    case 0:
        Exercise<RescueArrayFloat>(input, binaryModel, cellCentered, backups);
        break;
    case 1:
        Exercise<RescueArrayInt>(input, binaryModel, cellCentered, backups);
        break;
    case 2:
        Exercise<RescueArrayByte>(input, binaryModel, cellCentered, backups);
        break;
    case 3:
        Exercise<RescueArrayShort>(input, binaryModel, cellCentered, backups);
        break;
    case 4:
        Exercise<RescueArray2dVector>(input, binaryModel, cellCentered, backups);
        break;
    default:
        Exercise<RescueArray3dVector>(input, binaryModel, cellCentered, backups);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size, 1);
    if (!input.Ready()) return 0;
    const int choice = input.Extra(0);
    try {
        Dispatch(input, choice);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
