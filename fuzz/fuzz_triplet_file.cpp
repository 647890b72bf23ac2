// Triplet files from arbitrary bytes: the load of a triplet or quadruplet
// array over an optional grid, every accessor, the edits, and the writers
// of the file and of the record.
//
// Input: byte 0 picks the array (bit 0 quadruplet, bit 1 with a grid) and
// the model version (4 + the upper six bits modulo 34); byte 1 gives the
// grid's shape (one to three axes of 1 to 4 nodes), and its bit 0 the form
// of the files written and its bit 7 8-byte integers in the file read; the
// triplet file follows.

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string& Directory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/fuzz_triplet_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return directory;
}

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

FILE* MemoryStream(std::string& bytes) {
    return fmemopen(bytes.data(), bytes.size(), "rb");
}

// A binary version-37 grid record with `axes` axes of small counts.
std::unique_ptr<RescueGrid> MakeGrid(RescueIOContext& context, uint8_t shape) {
    const int axes = shape % 3 + 1;
    std::string bytes;
    Put32(bytes, 900);
    Put32(bytes, 0);
    Put32(bytes, static_cast<uint32_t>(axes));
    for (int a = 0; a < axes; ++a) {
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, static_cast<uint32_t>((shape >> (2 + 2 * a)) % 4 + 1));
        Put32(bytes, 0x42c80000u); // 100
        Put32(bytes, 0x41200000u); // 10
        PutString(bytes, "EOD");
    }
    PutString(bytes, "EOD");
    FILE* file = MemoryStream(bytes);
    if (!file) return nullptr;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    auto grid = std::make_unique<RescueGrid>(context, file);
    std::fclose(file);
    return grid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool quadruplet = data[0] & 1;
    const bool withGrid = data[0] & 2;
    const int version = 4 + (data[0] >> 2) % 34;

    const std::string base = Directory() + "/model.bin";
    const std::string name = RescueSideFile::Name(base.c_str(), 17);
    if (FILE* side = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data + 2, 1, size - 2, side);
        std::fclose(side);
    } else {
        return 0;
    }

    RescueIOContext context;
    context.MakeBackups = 0;
    auto model = std::make_unique<RescueModel>(context);
    model->SetBasePath(base.c_str());
    model->ReadVersion = version;
    model->BinaryFlag = data[1] & 1;
    if (data[1] & 0x80) model->IntWidth = 8;
    try {
        std::unique_ptr<RescueGrid> grid = withGrid ? MakeGrid(context, data[1]) : nullptr;

        std::string record;
        Put32(record, 0);
        Put32(record, 17);
        PutString(record, "EOD");
        FILE* file = MemoryStream(record);
        if (!file) return 0;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        std::unique_ptr<RescueTripletArray> array;
        if (quadruplet) {
            array = std::make_unique<RescueQuadrupletArray>(context, file);
        } else {
            array = std::make_unique<RescueTripletArray>(context, file);
        }
        std::fclose(file);
        array->Grid = grid.get();
        array->Relink(model.get());

        array->ReadTripletFile(base.c_str(), 1);
        if (array->Load() == 1) {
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
            if (FILE* sink = std::fopen("/dev/null", "w")) {
                array->Write(sink);
                std::fclose(sink);
            }
        }
        array->WriteTripletFile();
        array->Unload();
        array.reset();
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
