// Triplet files from arbitrary bytes: the load of a triplet or quadruplet
// array over an optional grid, every accessor, the edits, and the writers
// of the file and of the record. A file that loads whole is written back
// and read again, and must give the same values.
//
// Input: the FuzzInput framing (the model's form, version and integer
// formats); then two bytes: the first picks the array (bit 0 quadruplet,
// bit 1 with a grid, bits 2-3 the grid's axes, 1 to 3) and, with the
// second, the node count of each axis from a table that reaches grids of
// 2^31 - 1 nodes; the triplet file follows. Models keep triplet values in
// triplet files from version 14 on (before, inline in the record), so an
// input of an older version reads nothing.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueModel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The first version whose models keep triplet values in their own file.
constexpr int kFirstTripletFileVersion = 14;

constexpr int kId = 17;

// Axis node counts: small ones, and ones whose products reach the largest
// grids a file can name (0x7fff * 0x10000 + 0xffff = 2^31 - 1).
constexpr int kAxisCounts[16] = {1,    2,      3,      4,       7,      10,    100,    1000,
                                 4096, 0xffff, 0x7fff, 0x10000, 0x8000, 65537, 100000, 1 << 20};

void Put32(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

void PutString(std::string& bytes, const char* text) {
    const std::string s(text);
    bytes.push_back(static_cast<char>((s.size() + 1) >> 8));
    bytes.push_back(static_cast<char>(s.size() + 1));
    bytes += s;
    bytes.push_back('\0');
}

// A binary version-37 grid record with these axis counts.
std::unique_ptr<RescueGrid> MakeGrid(RescueIOContext& context, const int* counts, int axes) {
    std::string bytes;
    Put32(bytes, 900);
    Put32(bytes, 0);
    Put32(bytes, static_cast<uint32_t>(axes));
    for (int a = 0; a < axes; ++a) {
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, static_cast<uint32_t>(counts[a]));
        Put32(bytes, 0x42c80000u); // 100
        Put32(bytes, 0x41200000u); // 10
        PutString(bytes, "EOD");
    }
    PutString(bytes, "EOD");
    fuzzcheck::File file = fuzzcheck::StreamOver(bytes);
    if (!file) return nullptr;
    FuzzContext gridContext;
    gridContext.BinaryFlag = 1;
    gridContext.ReadFileVersion = 37;
    (void)context;
    return std::make_unique<RescueGrid>(gridContext, file.get());
}

// A triplet or quadruplet array record naming the file kId.
std::unique_ptr<RescueTripletArray> MakeArray(RescueIOContext& context, bool quadruplet) {
    std::string record;
    Put32(record, 0);
    Put32(record, kId);
    PutString(record, "EOD");
    fuzzcheck::File file = fuzzcheck::StreamOver(record);
    if (!file) return nullptr;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    if (quadruplet) return std::make_unique<RescueQuadrupletArray>(context, file.get());
    return std::make_unique<RescueTripletArray>(context, file.get());
}

// Whether a value read back is the value written, as the file defines
// equality: a run of values is one value stored for all of them, and the
// values of a run compare as numbers, so 0 and -0 are one value and either
// may come back for the other; a text file writes a NaN as 0. Any other
// value comes back with its own bits (a NaN in a binary file too).
bool SameValue(float want, float got, bool text) {
    if (std::memcmp(&want, &got, sizeof want) == 0) return true;
    if (want == 0 && got == 0) return true;
    return text && std::isnan(want) && got == 0 && !std::signbit(got);
}

// The writer writes an array that has values with the grid's node count
// when there is a grid (nodes 0 or more): cut to it, or padded with the
// missing value; else with its own count.
bool SameFloats(const float* a, int na, const float* b, int nb, int64_t nodes, float missing,
                bool text) {
    const int64_t expected = !a || na == 0 ? 0 : nodes >= 0 ? nodes : na;
    if (nb != expected) return false;
    for (int64_t i = 0; i < nb; ++i) {
        if (!SameValue(i < na ? a[i] : missing, b[i], text)) return false;
    }
    return true;
}

// padded: the writer padded the arrays to the grid.
bool SameValues(RescueTripletArray& a, RescueTripletArray& b, const RescueGrid* grid, bool padded,
                bool text) {
    const int64_t nodes = padded && grid && grid->IsValid() ? grid->NodeCount(0) : -1;
    const float m = a.MissingValue;
    return SameFloats(a.X, a.XCount, b.X, b.XCount, nodes, m, text) &&
           SameFloats(a.Y, a.YCount, b.Y, b.YCount, nodes, m, text) &&
           SameFloats(a.Z, a.ZCount, b.Z, b.ZCount, nodes, m, text) &&
           a.NodeRecordColumns == b.NodeRecordColumns && a.NodeRecordRows == b.NodeRecordRows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size, 2);
    if (!input.Ready() || input.format.version < kFirstTripletFileVersion) return 0;
    const uint8_t shape = input.Extra(0);
    const uint8_t counts = input.Extra(1);
    const bool quadruplet = shape & 1;
    const bool withGrid = shape & 2;
    const int axes = (shape >> 2) % 3 + 1;
    const int axisCounts[3] = {kAxisCounts[counts & 15], kAxisCounts[counts >> 4],
                               kAxisCounts[shape >> 4]};

    const std::string base = FuzzDirectory::Path() + "/model.bin";
    const std::string name = RescueSideFile::Name(base.c_str(), kId);
    std::remove((name + ".bak").c_str());
    if (!input.WriteTo(name)) return 0;

    RescueIOContext& context = input.context;
    context.MakeBackups = 0;
    auto model = std::make_unique<RescueModel>(context);
    model->SetBasePath(base.c_str());
    model->ReadVersion = input.format.version;
    model->WriteVersion = input.format.version;
    model->BinaryFlag = input.format.binary;
    model->IntWidth = input.format.intWidth;
    model->IntSwap = input.format.intSwap;
    model->UnsignedWidth = input.format.unsignedWidth;
    model->UnsignedSwap = input.format.unsignedSwap;
    try {
        std::unique_ptr<RescueGrid> grid = withGrid ? MakeGrid(context, axisCounts, axes) : nullptr;
        std::unique_ptr<RescueTripletArray> array = MakeArray(context, quadruplet);
        if (!array) return 0;
        array->Grid = grid.get();
        array->Relink(model.get());
        array->ReadTripletFile(base.c_str(), 1);
        context.ClearStreamFailure();
        if (array->Load() == 1 && !context.StreamFailed()) {
            // What the writer writes reads back as the same values (its
            // ints are 4 bytes wide, in the byte order of SwapOnWrite). Without a grid a run-length
            // count is held to one value per byte left, which the writer's
            // long runs do not keep to, so only arrays on a grid are checked.
            // The writer pads an array to the grid's node count unless the
            // padded arrays would pass the limits of one array or one read;
            // then it says so and writes them as they stand.
            model->IntWidth = model->UnsignedWidth = 4;
            model->IntSwap = model->UnsignedSwap = context.SwapOnWrite ? 1 : 0;
            const size_t reported = std::strlen(context.GetErrorText());
            if (grid && array->WriteTripletFile()) {
                const bool padded =
                    std::strstr(context.GetErrorText() + reported, "without padding") == nullptr;
                std::unique_ptr<RescueTripletArray> again = MakeArray(context, quadruplet);
                again->Grid = grid.get();
                again->Relink(model.get());
                fuzzcheck::Check(again->Load() == 1);
                fuzzcheck::Check(
                    SameValues(*array, *again, grid.get(), padded, !input.format.binary));
            }
            array->Reverse();
            array->Flip2D(1, 1);
        }
        array->GetXValue();
        array->GetYValue();
        array->GetZValue();
        array->GetXValueLength();
        array->GetYValueLength();
        array->GetZValueLength();
        for (int fileVersion : {9, 29, 37}) {
            context.FileVersion = fileVersion;
            array->Write(input.sink);
        }
        array->WriteTripletFile();
        array->Unload();
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    for (const char* suffix : {"", ".bak", ".tmp"}) std::remove((name + suffix).c_str());
    return 0;
}
