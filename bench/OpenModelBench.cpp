// Opening a binary model as the browser opens it (both defer options at 0,
// so relinking reads every side file): the model of OpenModelFiles.h.
//
// RescueOpenModel (the previous model deleted outside the timing) is timed
// interleaved with the strongest plain reader of the same files, each
// iteration both sides in turn (BenchSupport.h gives the ratios):
//   fread             every file of the model, one fread of its size each,
//                     into one buffer of their total size whose pages are in
//                     place already;
//   fread_new_memory  the same into a block of each file's size taken as the
//                     library takes the blocks of its values (RescueGrowBulk:
//                     from 2 MB on aligned to, and asked for as, huge pages),
//                     the blocks released before the next iteration as the
//                     library's are with its model.
// Beside them: "peak_over_data", the heap's peak growth during one open over
// the bytes of the model's values and pillars (the five value arrays, the
// pillar objects with their Z values and the pillar table), 1.00 meaning
// nothing beyond them; "data_MB" that size and "files_MB" the files' total.
// The heap is counted by the allocator's usable sizes: a value block aligned
// to a huge page counts the untouched slack the C library leaves behind it
// (up to 2 MB a block), so the figure is an upper bound.
//
// The first open in a new process is measured by vantix_first_open
// (FirstOpen.cpp), which scripts/bench runs beside cat of the same files.

#include "BenchSupport.h"
#include "OpenModelFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCells = vbench::kOpenModelCells;
constexpr int kProperties = vbench::kOpenModelProperties;
using BenchModel = vbench::OpenModelFiles;

// A context set as the browser sets it, and the model it opened.
struct Open {
    std::unique_ptr<RescueIOContext> context;
    std::unique_ptr<RescueModel> model;

    void Reset() {
        model.reset(); // before its context
        context = std::make_unique<RescueIOContext>();
        context->DeferGeometryData = 0;
        context->DeferPropertyData = 0;
    }
    void Run(const std::string& path) { model.reset(RescueOpenModel(*context, path.c_str())); }
    ~Open() { model.reset(); }
};

// The bytes of the model's values and pillars; "" when the model is not
// the one written, else what is wrong with it.
std::string DataBytes(RescueModel* model, double& bytes) {
    bytes = 0;
    if (!model || model->GlobalGeometries->Count() != 1) return "no geometry";
    auto* geometry = static_cast<RescueGeometry*>(model->GlobalGeometries->GetItem(0));
    if (geometry->LoadFailed()) return "the geometry did not load";
    if (geometry->Properties->Count() != kProperties) return "not all properties read";
    for (int p = 0; p < kProperties; ++p) {
        auto* property = static_cast<RescueProperty*>(geometry->Properties->GetItem(p));
        auto* array = static_cast<RescueArrayFloat*>(property->array);
        if (!array->HasValues() || array->ValueLength != kCells * kCells * kCells)
            return "a property has no values";
        bytes += sizeof(float) * static_cast<double>(array->ValueLength);
    }
    for (int i = 0; i <= kCells; ++i) {
        for (int j = 0; j <= kCells; ++j) {
            RescueGeometryObject** slot = geometry->PillarSlot(i, j);
            if (!slot || !*slot || (*slot)->Kind() != RescueKindCoordinateLine)
                return "a pillar is missing";
            auto* line = static_cast<RescueCoordinateLine*>(*slot);
            bytes += sizeof(RescueGeometryObject*) + sizeof(RescueCoordinateLine) +
                     sizeof(float) * static_cast<double>(line->M);
        }
    }
    return "";
}

// One fread of each file's size to target, one file after the other.
void FreadFiles(const BenchModel& m, char* target) {
    for (size_t n = 0; n < m.files.size(); ++n) {
        FILE* file = std::fopen(m.files[n].c_str(), "rb");
        if (!file) continue;
        benchmark::DoNotOptimize(std::fread(target, 1, m.sizes[n], file));
        std::fclose(file);
        target += m.sizes[n];
    }
}

void OpenModel(benchmark::State& state) {
    BenchModel m;
    if (!m.error.empty()) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    Open open;
    open.Reset();
    open.Run(m.main);
    double data = 0;
    std::string wrong = DataBytes(open.model.get(), data);
    if (wrong.empty() && *open.context->GetErrorText()) wrong = open.context->GetErrorText();
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }

    std::vector<char> paged(m.total, 1);
    std::vector<char*> fresh;
    auto releaseFresh = [&] {
        for (char* block : fresh) RescueReleaseBulk(block);
        fresh.clear();
    };
    vbench::Interleaved timing;
    timing.Add(
        "library", [&] { open.Run(m.main); }, [&] { open.Reset(); });
    timing.Add("fread", [&] { FreadFiles(m, paged.data()); });
    timing.Add(
        "fread_new_memory",
        [&] {
            for (size_t n = 0; n < m.files.size(); ++n) {
                char* block = static_cast<char*>(RescueGrowBulk(nullptr, 0, m.sizes[n]));
                fresh.push_back(block);
                FILE* file = block ? std::fopen(m.files[n].c_str(), "rb") : nullptr;
                if (!file) continue;
                benchmark::DoNotOptimize(std::fread(block, 1, m.sizes[n], file));
                std::fclose(file);
            }
        },
        releaseFresh);
    timing.Run(state);
    releaseFresh();

    open.Reset();
    const double peak = vbench::PeakOf([&] { open.Run(m.main); });
    state.counters["peak_over_data"] = peak / data;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["data_MB"] = data / 1e6;
    state.counters["files_MB"] = static_cast<double>(m.total) / 1e6;
}

} // namespace

BENCHMARK(OpenModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
