// Relinking poly-line nodes that name geometries by id, against a model of
// as many global geometries, each refined once: every node names a
// refinement, which the finder reaches only below the roots. Beside it the
// plain baseline doing the same linking: a std::unordered_map from id to
// record, filled from the roots and then their refinements.
//
// Each repetition reads the nodes afresh (untimed), then times the
// library's relinking of every node under a finder pass (index built at
// the first question, inside the timing) and the baseline one after the
// other; the counters give the best of the repetitions on both sides, their
// ratio, and the best times over the nodes ("us_per_item",
// "plain_us_per_item"). At the smaller size the walk the finder does
// without a pass is timed too.

#include "RecordBytes.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// n roots with ids 1 to n, root k refined by a geometry with id n + k.
struct RefinedGeometries {
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::vector<std::unique_ptr<RescuePolyLineNodeBUG>> nodes;

    RefinedGeometries(int n, const std::string& nodeBytes) {
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        model = std::make_unique<RescueModel>(context);
        auto make = [&](int id) {
            auto* geometry =
                new RescueGeometry(model.get(), new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
            geometry->id = id;
            return geometry;
        };
        for (int k = 1; k <= n; ++k) {
            RescueGeometry* root = make(k);
            root->LGRs->Append(make(n + k));
            model->GlobalGeometries->Append(root);
        }
        FILE* stream = fmemopen(const_cast<char*>(nodeBytes.data()), nodeBytes.size(), "rb");
        for (int k = 0; k < n && !context.StreamFailed(); ++k)
            nodes.push_back(std::make_unique<RescuePolyLineNodeBUG>(context, stream));
        std::fclose(stream);
    }

    bool Linked() const {
        for (const auto& node : nodes) {
            if (!node->Geometry || node->Geometry->id != node->GeometryId) return false;
        }
        return true;
    }
};

// Node k names refinement n + k, the nodes in the reverse of the
// geometries' order.
std::string NodeRecords(int n) {
    vtest::RecordBytes r(true, 37);
    for (int k = n; k >= 1; --k) r.Int(k).Float(0.5f).Int(n + k).Eod();
    return r.Bytes();
}

struct PlainGeometry {
    int id;
    std::vector<PlainGeometry*> refinements;
};

struct PlainNode {
    int geometryId;
    PlainGeometry* geometry = nullptr;
};

void PlainRelink(std::vector<PlainGeometry>& roots, std::vector<PlainNode>& nodes) {
    std::unordered_map<int, PlainGeometry*> byId;
    byId.reserve(2 * roots.size());
    for (PlainGeometry& root : roots) byId.emplace(root.id, &root);
    for (PlainGeometry& root : roots) {
        for (PlainGeometry* child : root.refinements) byId.emplace(child->id, child);
    }
    for (PlainNode& node : nodes) {
        auto found = byId.find(node.geometryId);
        node.geometry = found == byId.end() ? nullptr : found->second;
    }
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_PolyLineNodeGeometryRelink(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string bytes = NodeRecords(n);
    const bool walk = n <= 10000;
    double library = 1e300, build = 1e300, plain = 1e300, scan = 1e300;
    for (auto _ : state) {
        {
            RefinedGeometries g(n, bytes);
            if (static_cast<int>(g.nodes.size()) != n) state.SkipWithError("nodes not read");
            const auto start = std::chrono::steady_clock::now();
            {
                RescueModel::FinderPass finders(*g.model);
                RescueIdIndexPass globals(g.model->GlobalGeometries);
                // The first question builds the index.
                benchmark::DoNotOptimize(g.model->FindGeometry(0));
                build = std::min(build, Seconds(start));
                for (const auto& node : g.nodes) node->Relink(g.model.get());
            }
            library = std::min(library, Seconds(start));
            if (!g.Linked()) state.SkipWithError("nodes not linked");
        }
        {
            std::vector<PlainGeometry> roots(static_cast<size_t>(n)), children(roots.size());
            std::vector<PlainNode> nodes;
            nodes.reserve(roots.size());
            for (int k = 1; k <= n; ++k) {
                const auto at = static_cast<size_t>(k - 1);
                children[at].id = n + k;
                roots[at] = {k, {&children[at]}};
            }
            for (int k = n; k >= 1; --k) nodes.push_back({n + k});
            const auto start = std::chrono::steady_clock::now();
            PlainRelink(roots, nodes);
            plain = std::min(plain, Seconds(start));
            benchmark::DoNotOptimize(nodes.data());
        }
        if (walk) {
            RefinedGeometries g(n, bytes);
            const auto start = std::chrono::steady_clock::now();
            {
                RescueIdIndexPass globals(g.model->GlobalGeometries);
                for (const auto& node : g.nodes) node->Relink(g.model.get());
            }
            scan = std::min(scan, Seconds(start));
            if (!g.Linked()) state.SkipWithError("nodes not linked by the walk");
        }
    }
    state.counters["library_ms"] = library * 1e3;
    state.counters["index_build_ms"] = build * 1e3;
    state.counters["plain_ms"] = plain * 1e3;
    // Equal figures at both sizes show linear growth.
    state.counters["us_per_item"] = library * 1e6 / n;
    state.counters["plain_us_per_item"] = plain * 1e6 / n;
    state.counters["ratio"] = library / plain;
    if (walk) {
        state.counters["scan_ms"] = scan * 1e3;
        state.counters["scan_ratio"] = scan / plain;
    }
}

BENCHMARK(BM_PolyLineNodeGeometryRelink)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
