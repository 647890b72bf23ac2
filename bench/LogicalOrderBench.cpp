// The model's logical order at two sizes 10x apart, each beside the plain
// baseline doing the same work in the same run (BenchSupport.h gives the
// ratios "x_plain"); "us_per_item" and "plain_us_per_item" are the best
// times over the units (build) or entries (stored order), so that equal
// figures at both sizes show linear growth.
//
// Build: a version-29 chain of units, each between two horizons, listed
// top unit first and then bottom up, so that every pass of the build
// places one more unit (each unit waits for the one below it). The plain
// baseline walks the same chain from the top, through hash maps of the
// model's units and horizons by id (built in the timing), reading the same
// objects' neighbour ids, into a std::vector.
//
// Stored order: a version-37 record of that many (type code, id) pairs,
// half units and half horizons, read from memory. The plain baseline
// decodes the same bytes, looks each id up in a hash map built in the
// timing (as the reader builds its id indexes) and checks the object's type
// code, as the reader does.

#include "BenchSupport.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueBlock.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueModel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void PutInt(std::string& out, int value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void PutString(std::string& out, const std::string& text) {
    const size_t length = text.size() + 1;
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
    out += text;
    out += '\0';
}

// A unit or horizon record of version 29: id, name, the two neighbour ids
// (horizons for a unit, units for a horizon), then three empty lists.
void PutEntry(std::string& out, int id, int next, int previous) {
    PutInt(out, id);
    PutString(out, "e");
    PutInt(out, next);
    PutInt(out, previous);
    for (int n = 0; n < 3; ++n) PutInt(out, 0);
}

FILE* MemoryStream(const std::string& bytes) {
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

// A model of version `version` whose units and horizons are read from the
// given list bytes.
struct Entries {
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;

    Entries(int version, const std::string& units, const std::string& horizons) {
        context.BinaryFlag = 1;
        context.ReadFileVersion = version;
        model = std::make_unique<RescueModel>(context);
        for (auto [list, bytes] : {std::pair{model->Units, &units}, {model->Horizons, &horizons}}) {
            FILE* stream = MemoryStream(*bytes);
            if (list == model->Units) {
                list->ReadUnits(context, stream);
            } else {
                list->ReadHorizons(context, stream);
            }
            std::fclose(stream);
        }
    }
};

// Unit k (1 to n) lies between horizon n + k - 1 above it (2n + 1 above the
// first) and horizon n + k below it; horizon n + k lies on unit k + 1.
struct Chain {
    int n;
    std::string units, horizons;

    explicit Chain(int count) : n(count) {
        PutInt(units, n);
        auto unit = [&](int k) { PutEntry(units, k, n + k, k == 1 ? 2 * n + 1 : n + k - 1); };
        unit(1);
        for (int k = n; k >= 2; --k) unit(k);
        PutInt(horizons, n + 1);
        PutEntry(horizons, 2 * n + 1, 1, 0);
        for (int k = 1; k <= n; ++k) PutEntry(horizons, n + k, k < n ? k + 1 : 0, k);
    }
};

void BM_LogicalOrderBuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Chain chain(n);
    Entries entries(29, chain.units, chain.horizons);
    RescueModel& model = *entries.model;
    std::vector<const RescueUnit*> plainUnits;
    std::vector<const RescueHorizon*> plainHorizons;
    for (int i = 0; i < model.Units->Count(); ++i)
        plainUnits.push_back(static_cast<RescueUnit*>(model.Units->GetItem(i)));
    for (int i = 0; i < model.Horizons->Count(); ++i)
        plainHorizons.push_back(static_cast<RescueHorizon*>(model.Horizons->GetItem(i)));
    std::vector<const RescueObject*> plainOrder;
    int built = 0;

    vbench::Interleaved timing;
    timing.Add(
        "library",
        [&] {
            model.GetLogicalOrder()->BuildFromModel(&model);
            built = model.LogicalOrder->Count();
        },
        [&] {
            delete model.LogicalOrder;
            model.LogicalOrder = nullptr;
            model.GetLogicalOrder();
        });
    timing.Add("plain", [&] {
        std::unordered_map<int, const RescueUnit*> units;
        std::unordered_map<int, const RescueHorizon*> horizons;
        units.reserve(plainUnits.size());
        horizons.reserve(plainHorizons.size());
        for (const RescueUnit* u : plainUnits) units.emplace(u->id, u);
        for (const RescueHorizon* h : plainHorizons) horizons.emplace(h->id, h);
        plainOrder.clear();
        auto find = [](const auto& map, int id) {
            auto it = map.find(id);
            return it == map.end() ? nullptr : it->second;
        };
        const RescueUnit* unit = find(units, 1);
        if (const RescueHorizon* top = unit ? find(horizons, unit->PreviousHorizonId) : nullptr)
            plainOrder.push_back(top);
        while (unit) {
            plainOrder.push_back(unit);
            const RescueHorizon* below = find(horizons, unit->NextHorizonId);
            if (!below) break;
            plainOrder.push_back(below);
            unit = find(units, below->NextUnitId);
        }
        benchmark::DoNotOptimize(plainOrder.data());
    });
    timing.Run(state);
    if (built != 2 * n + 1 || static_cast<int>(plainOrder.size()) != built)
        state.SkipWithError("the chain was not placed whole");
    state.counters["us_per_item"] = timing.sides[0].best * 1e6 / n;
    state.counters["plain_us_per_item"] = timing.sides[1].best * 1e6 / n;
}

void BM_LogicalOrderStored(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int half = n / 2;
    std::string units, horizons;
    PutInt(units, half);
    PutInt(horizons, half);
    for (int k = 1; k <= half; ++k) {
        PutEntry(units, k, 0, 0);
        PutEntry(horizons, half + k, 0, 0);
    }
    // The entries' records are laid in the version-29 form; the order's
    // record is read as version 37 stores it.
    Entries entries(29, units, horizons);
    entries.context.ReadFileVersion = 37;
    RescueModel& model = *entries.model;
    // Pairs from the bottom up: unit, horizon, unit, ...
    std::string record;
    PutInt(record, 2 * half);
    for (int k = half; k >= 1; --k) {
        PutInt(record, RescueTypeUnit);
        PutInt(record, k);
        PutInt(record, RescueTypeHorizon);
        PutInt(record, half + k);
    }
    PutString(record, "EOD");

    std::vector<RescueObject*> unitObjects, horizonObjects;
    for (int i = 0; i < half; ++i) {
        unitObjects.push_back(model.Units->GetItem(i));
        horizonObjects.push_back(model.Horizons->GetItem(i));
    }
    FILE* stream = nullptr;
    int read = 0;
    std::vector<RescueObject*> plainOrder;

    vbench::Interleaved timing;
    timing.Add(
        "library",
        [&] {
            RescueLogicalOrder order(&model, stream);
            read = order.Count();
        },
        [&] {
            if (stream) std::fclose(stream);
            stream = MemoryStream(record);
        });
    timing.Add("plain", [&] {
        std::unordered_map<int, RescueObject*> byUnitId, byHorizonId;
        byUnitId.reserve(unitObjects.size());
        byHorizonId.reserve(horizonObjects.size());
        for (RescueObject* u : unitObjects) byUnitId.emplace(u->id, u);
        for (RescueObject* h : horizonObjects) byHorizonId.emplace(h->id, h);
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
        auto at = [bytes](size_t offset) {
            return static_cast<int>(uint32_t{bytes[offset]} << 24 |
                                    uint32_t{bytes[offset + 1]} << 16 |
                                    uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]});
        };
        const int count = at(0);
        plainOrder.clear();
        plainOrder.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int code = at(4 + 8 * static_cast<size_t>(i));
            const int id = at(8 + 8 * static_cast<size_t>(i));
            const auto& map = code == RescueTypeUnit ? byUnitId : byHorizonId;
            // The reader answers only an entry of the code the pair names.
            if (auto it = map.find(id); it != map.end() && it->second->typeCode == code)
                plainOrder.push_back(it->second);
        }
        benchmark::DoNotOptimize(plainOrder.data());
    });
    timing.Run(state);
    if (stream) std::fclose(stream);
    if (read != 2 * half || static_cast<int>(plainOrder.size()) != read)
        state.SkipWithError("the stored order was not read whole");
    state.counters["us_per_item"] = timing.sides[0].best * 1e6 / n;
    state.counters["plain_us_per_item"] = timing.sides[1].best * 1e6 / n;
}

BENCHMARK(BM_LogicalOrderBuild)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicalOrderStored)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
