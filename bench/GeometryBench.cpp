// A corner-point geometry of 100 x 100 x 100 nodes (about 10^6 cells) with a
// straight coordinate line on every column (98 inner nodes of distinct Z,
// so that the run-length coding stores literal groups only) and random cell
// statuses, in both forms of the geometry file. Each benchmark times the
// library and its plain baseline in turn within every iteration, so that
// both see the same machine state, on warm memory (an untimed pass of both
// first), and reports the ratio of the bests ("x_<baseline>") and of the
// means ("x_<baseline>_mean"), as BenchSupport.h's Interleaved does:
//
//   load     RescueGeometry::Load (the file opened twice, 10^4 pillar
//            objects built; the body unloaded before, outside the timing)
//            against one fread of the whole file into a buffer of its size
//            whose pages are in place;
//   write    RescueGeometry::WriteGeometryFile against one fwrite of a
//            buffer of the file's size to a fresh file (the old one removed
//            first, outside the timing);
//   corners  CellStatus and all eight CornerValues of every cell against a
//            plain loop over the same corners precomputed into one array.
//
// Peak resident memory of the process (ru_maxrss) is reported beside them.

#include "BenchSupport.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNodes = 100;
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Put32(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

void PutFloat(std::string& bytes, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

// A binary version-37 coordinate-line record of column (i, j).
std::string LineRecord(int i, int j) {
    std::string r;
    const float x = 10.0f * i, y = 10.0f * j;
    PutFloat(r, x), PutFloat(r, y), PutFloat(r, 1000.0f);
    PutFloat(r, x + 1), PutFloat(r, y + 1), PutFloat(r, 1000.0f + 10.0f * (kNodes - 1));
    const int inner = kNodes - 2;
    Put32(r, inner);
    r.push_back(static_cast<char>(253)); // one literal group
    r.push_back(static_cast<char>(inner));
    for (int k = 1; k <= inner; ++k) PutFloat(r, 1000.0f + 10.0f * k + 0.001f * (i + j));
    r += std::string("\x00\x04"
                     "EOD\x00",
                     6);
    return r;
}

struct BenchGeometry {
    explicit BenchGeometry(bool binary) {
        char pattern[] = "/tmp/vantix_geometry_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made ? made : "/tmp";
        context.MakeBackups = 0;
        context.FileVersion = context.ReadFileVersion = 37;
        model = std::make_unique<RescueModel>(context);
        model->SetBasePath((directory + "/model.bin").c_str());
        model->BinaryFlag = binary ? 1 : 0;
        model->ReadVersion = model->WriteVersion = 37;
        auto* grid = new RescueGrid(context, 2, 0, kNodes, 0, kNodes, 0, kNodes);
        geometry = std::make_unique<RescueGeometry>(model.get(), grid, -999.0f);
        context.BinaryFlag = 1;
        for (int i = 0; i < kNodes; ++i) {
            for (int j = 0; j < kNodes; ++j) {
                std::string bytes = LineRecord(i, j);
                FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
                *geometry->PillarSlot(i, j) = new RescueCoordinateLine(context, in, 1);
                std::fclose(in);
            }
        }
        geometry->MaxPillarKind = RescueKindCoordinateLine;
        std::mt19937 random(7);
        RescueBitArray* statuses = geometry->CellStatusArray;
        for (int w = 0; w < statuses->WordCount; ++w) statuses->Words[w] = random();
        geometry->WriteGeometryFile();
        file = RescueSideFile::Name(model->BasePath, geometry->id);
    }
    ~BenchGeometry() {
        geometry.reset();
        model.reset();
        std::remove(file.c_str());
        std::remove((directory + "/plain").c_str());
        rmdir(directory.c_str());
    }

    std::string directory;
    std::string file;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::unique_ptr<RescueGeometry> geometry;
};

// The whole file read with one fread into `buffer`, sized to it already.
void FreadInto(const std::string& name, std::vector<char>& buffer) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return;
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
}

size_t FileBytes(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void GeometryLoad(benchmark::State& state) {
    BenchGeometry b(state.range(0) != 0);
    std::vector<char> buffer(FileBytes(b.file), 1);
    // Both sides warm: the library's heap at its size, the buffer's pages
    // and the file's in place.
    b.geometry->Unload();
    if (!b.geometry->Load()) state.SkipWithError("load failed");
    FreadInto(b.file, buffer);
    vbench::Interleaved timing;
    timing.Add(
        "library", [&] { benchmark::DoNotOptimize(b.geometry->Load()); },
        [&] { b.geometry->Unload(); });
    timing.Add("fread", [&] { FreadInto(b.file, buffer); });
    timing.Run(state);
    state.counters["file_MB"] = static_cast<double>(buffer.size()) / 1e6;
    state.counters["peak_MB"] = PeakMegabytes();
}

void GeometryWrite(benchmark::State& state) {
    BenchGeometry b(state.range(0) != 0);
    const std::string plainName = b.directory + "/plain";
    std::vector<char> buffer(FileBytes(b.file), 1);
    auto fwriteFresh = [&] {
        FILE* f = std::fopen(plainName.c_str(), "wb");
        if (!f) return;
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
    };
    auto removeFresh = [&] { std::remove(plainName.c_str()); };
    b.geometry->WriteGeometryFile();
    removeFresh();
    fwriteFresh();
    vbench::Interleaved timing;
    timing.Add("library", [&] { benchmark::DoNotOptimize(b.geometry->WriteGeometryFile()); });
    timing.Add("fwrite_fresh", fwriteFresh, removeFresh);
    timing.Run(state);
    state.counters["peak_MB"] = PeakMegabytes();
}

void GeometryCorners(benchmark::State& state) {
    BenchGeometry b(true);
    RescueGeometry& g = *b.geometry;
    const int cells = kNodes - 1;
    std::vector<float> corners(static_cast<size_t>(cells) * cells * cells * 24);
    std::vector<uint8_t> statuses(static_cast<size_t>(cells) * cells * cells);
    size_t at = 0, cell = 0;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            for (int k = 0; k < cells; ++k) {
                statuses[cell++] = static_cast<uint8_t>(g.CellStatus(i, j, k));
                for (int c = 0; c < 8; ++c, at += 3)
                    g.CornerValues(i, j, k, c, &corners[at], &corners[at + 1], &corners[at + 2]);
            }
    vbench::Interleaved timing;
    timing.Add("library", [&] {
        double sum = 0;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                for (int k = 0; k < cells; ++k) {
                    sum += g.CellStatus(i, j, k);
                    for (int c = 0; c < 8; ++c) {
                        float x, y, z;
                        g.CornerValues(i, j, k, c, &x, &y, &z);
                        sum += x + y + z;
                    }
                }
        benchmark::DoNotOptimize(sum);
    });
    timing.Add("precomputed", [&] {
        double plainSum = 0;
        const float* p = corners.data();
        for (size_t n = 0; n < statuses.size(); ++n, p += 24) {
            plainSum += statuses[n];
            for (int c = 0; c < 8; ++c) plainSum += p[3 * c] + p[3 * c + 1] + p[3 * c + 2];
        }
        benchmark::DoNotOptimize(plainSum);
    });
    timing.Run(state);
    state.counters["peak_MB"] = PeakMegabytes();
}

} // namespace

BENCHMARK(GeometryLoad)
    ->ArgName("binary")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(GeometryWrite)
    ->ArgName("binary")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(GeometryCorners)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
