// Rebuilding the model tree for a model of 10^4 and 10^5 objects, beside
// two baselines: the plain one of making the same item texts and payloads
// into a std::vector (what any tree of these items must make at the
// least), and the toolkit's own: a bare wxTreeCtrl (no library, the
// program's style flags, a frame of the same size as its parent) filled
// with the same item texts, made as the program makes them, under the same
// items, the model item expanded, between Freeze and Thaw as the program
// builds, then the toolkit handling everything pending. That second figure
// is the floor any tree of these items has in this toolkit: the generic
// tree measures the text of every item it shows when it is thawed.
//
// Two shapes: a model holding n reservoirs (n object items under the model
// item) and a model holding one wireframe whose record counts n poly lines
// that are not loaded (n items without objects under the wireframe item).
// Every figure is the best of the benchmark's iterations, for the tree and
// for the baseline alike; both are timed in each iteration. "Rebuild"
// means RebuildTree and then the toolkit handling everything pending
// (layout and painting of the shown part). Peak memory is the resident
// high-water mark above what the process held before the step.
//
// The tree needs a display: without one the program says so and exits with
// status 0. Run it as: xvfb-run -a build/release/bench/vantix_tree_bench

#include "GuiBenchSupport.h"
#include "PropertyListCtrl.h"
#include "VantixTree.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

VantixTree* theTree = nullptr;
// The bare tree of the toolkit baseline, in a frame of its own.
wxTreeCtrl* bareTree = nullptr;

// The style flags the program gives its tree.
constexpr long kTreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT;

using vbench::PeakMiBSince;
using vbench::Settle;
using vbench::StartPeak;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Text records of version 37 read into a model: n reservoirs, or one
// wireframe that counts n poly lines.
std::string Records(bool wireframe, int n) {
    std::string text;
    if (wireframe) {
        text = "73\n6\n6\n0\n" + std::to_string(n) + "\n0\n0\n";
        for (int i = 0; i < 10; ++i) text += "0\n";
        text += "EOD\n";
        return text;
    }
    for (int i = 0; i < n; ++i) {
        const std::string name = "R" + std::to_string(i);
        text += std::to_string(1000 + i) + "\n" + std::to_string(name.size()) + "\n" + name +
                "\n0\nEOD\n";
    }
    return text;
}

void FillModel(RescueIOContext& context, RescueModel& model, bool wireframe, int n) {
    const std::string bytes = Records(wireframe, n);
    FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    context.ReadFileVersion = 37;
    if (wireframe) {
        model.WireframeSet->AddWireframe(new RescueWireframe(context, stream));
    } else {
        for (int i = 0; i < n; ++i) model.Reservoirs->Append(new RescueReservoir(context, stream));
    }
    std::fclose(stream);
}

// The baseline: the same item texts and payloads, in a vector.
double PlainItems(RescueModel& model, bool wireframe, int n) {
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<VantixTreeItemData>> items;
    std::vector<wxString> texts;
    items.reserve(static_cast<size_t>(n));
    texts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (wireframe) {
            items.push_back(std::make_unique<VantixTreeItemData>(
                "PolyLine", wxString(), static_cast<RescueObject*>(nullptr)));
            texts.emplace_back("PolyLine");
        } else {
            RescueObject* r = model.Reservoirs->GetItem(i);
            const wxString name =
                wxString::From8BitData(static_cast<RescueReservoir*>(r)->ReservoirName->RawText());
            items.push_back(std::make_unique<VantixTreeItemData>("Reservoir", name, r));
            wxString text = "Reservoir";
            text.reserve(name.length() + 12);
            text += " (";
            text += name;
            text += ')';
            texts.push_back(std::move(text));
        }
    }
    benchmark::DoNotOptimize(items.data());
    benchmark::DoNotOptimize(texts.data());
    return Seconds(std::chrono::steady_clock::now() - begin);
}

// The toolkit baseline: the same items with the same texts in a bare
// tree, built as the program builds (hidden root, the context item, the
// model item with its children, the model item expanded, all between
// Freeze and Thaw), then everything pending handled. The reservoirs' texts
// are joined as the program joins them; a wireframe's poly lines sit under
// the wireframe item, which stays collapsed.
double BareTree(RescueModel& model, bool wireframe, int n) {
    bareTree->DeleteAllItems();
    Settle();
    const wxString modelText = "Model (" + wxString::From8BitData(model.ModelName->RawText()) + ")";
    std::vector<wxString> names;
    if (!wireframe) {
        names.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            RescueObject* r = model.Reservoirs->GetItem(i);
            names.push_back(
                wxString::From8BitData(static_cast<RescueReservoir*>(r)->ReservoirName->RawText()));
        }
    }
    const auto begin = std::chrono::steady_clock::now();
    bareTree->Freeze();
    bareTree->DeleteAllItems();
    const wxTreeItemId root = bareTree->AddRoot("Root");
    bareTree->AppendItem(root, "Context");
    const wxTreeItemId top = bareTree->AppendItem(root, modelText);
    if (wireframe) {
        const wxTreeItemId w = bareTree->AppendItem(top, "Wireframe");
        for (int i = 0; i < n; ++i) bareTree->AppendItem(w, "PolyLine");
    } else {
        const wxString label = "Reservoir";
        for (const wxString& name : names) {
            wxString text = label;
            text.reserve(label.length() + name.length() + 3);
            text += " (";
            text += name;
            text += ')';
            bareTree->AppendItem(top, text);
        }
    }
    bareTree->Expand(top);
    bareTree->Thaw();
    Settle();
    return Seconds(std::chrono::steady_clock::now() - begin);
}

// Whether two trees show the same: the same texts in the same places, the
// same items expanded.
bool SameItems(const wxTreeCtrl& a, const wxTreeItemId& x, const wxTreeCtrl& b,
               const wxTreeItemId& y) {
    if (x.IsOk() != y.IsOk()) return false;
    if (!x.IsOk()) return true;
    if (a.GetItemText(x) != b.GetItemText(y) || a.IsExpanded(x) != b.IsExpanded(y) ||
        a.GetChildrenCount(x, false) != b.GetChildrenCount(y, false))
        return false;
    wxTreeItemIdValue p, q;
    wxTreeItemId c = a.GetFirstChild(x, p), d = b.GetFirstChild(y, q);
    for (; c.IsOk() && d.IsOk(); c = a.GetNextChild(x, p), d = b.GetNextChild(y, q)) {
        if (!SameItems(a, c, b, d)) return false;
    }
    return c.IsOk() == d.IsOk();
}

void BM_RebuildTree(benchmark::State& state) {
    const bool wireframe = state.range(0) != 0;
    const int n = static_cast<int>(state.range(1));
    auto* context = new RescueIOContext;
    auto* model = new RescueModel(*context);
    FillModel(*context, *model, wireframe, n);
    // The first build fills fresh memory: its peak is the tree's own.
    const long first = StartPeak();
    theTree->SetModel(context, model, "bench");
    Settle();
    const double firstPeak = PeakMiBSince(first);
    double bestBuild = std::numeric_limits<double>::max();
    double best = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    double bestBare = std::numeric_limits<double>::max();
    double peak = 0, peakPlain = 0;
    for (auto _ : state) {
        long start = StartPeak();
        bestPlain = std::min(bestPlain, PlainItems(*model, wireframe, n));
        peakPlain = std::max(peakPlain, PeakMiBSince(start));
        bestBare = std::min(bestBare, BareTree(*model, wireframe, n));

        theTree->DeleteAllItems();
        Settle();
        start = StartPeak();
        const auto begin = std::chrono::steady_clock::now();
        theTree->RebuildTree();
        bestBuild = std::min(bestBuild, Seconds(std::chrono::steady_clock::now() - begin));
        Settle();
        const double rebuild = Seconds(std::chrono::steady_clock::now() - begin);
        peak = std::max(peak, PeakMiBSince(start));
        best = std::min(best, rebuild);
        state.SetIterationTime(rebuild);
    }
    // The baseline built what the program shows, or its figure means nothing.
    if (!SameItems(*theTree, theTree->GetRootItem(), *bareTree, bareTree->GetRootItem()))
        state.SkipWithError("the bare tree does not show what the program's tree shows");
    bareTree->DeleteAllItems();
    Settle();
    state.counters["items"] = static_cast<double>(theTree->GetCount());
    state.counters["rebuild_s"] = best;
    state.counters["plain_s"] = bestPlain;
    state.counters["ratio"] = best / bestPlain;
    state.counters["bare_tree_s"] = bestBare;
    state.counters["ratio_bare"] = best / bestBare;
    state.counters["build_s"] = bestBuild;
    state.counters["rebuild_peak_MiB"] = peak;
    state.counters["first_peak_MiB"] = firstPeak;
    state.counters["plain_peak_MiB"] = peakPlain;
    theTree->SetModel(nullptr, nullptr, wxString());
    Settle();
}

BENCHMARK(BM_RebuildTree)
    ->ArgNames({"wireframe", "n"})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    wxFrame* frame = nullptr;
    wxFrame* bareFrame = nullptr;
    return vbench::RunGuiBenchmarks(
        argc, argv, "model tree",
        [&] {
            frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(640, 480));
            auto* list = new PropertyListCtrl(frame, wxID_ANY, wxPoint(300, 0), wxSize(300, 440));
            theTree = new VantixTree(frame, list, wxString(), wxID_ANY, wxDefaultPosition,
                                     wxSize(300, 440), kTreeStyle, wxDefaultValidator, "treeCtrl");
            frame->Show();
            bareFrame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(640, 480));
            bareTree = new wxTreeCtrl(bareFrame, wxID_ANY, wxDefaultPosition, wxSize(300, 440),
                                      kTreeStyle, wxDefaultValidator, "treeCtrl");
            bareFrame->Show();
        },
        [&] {
            frame->Destroy();
            bareFrame->Destroy();
        });
}
