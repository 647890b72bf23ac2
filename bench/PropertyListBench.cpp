// Showing one float property of 10^5 and 10^7 elements in the property
// list, and unfolding one range row of it, beside the plain baseline of
// making the same rows' texts into a std::vector<std::string> (what a list
// that formats every element up front must do at the least).
//
// Every figure is the best of the benchmark's iterations, for the list
// and for the baseline alike; the two are timed one after the other in
// each iteration. Peak memory is the process's resident high-water mark
// above what it held before the step, with the float array itself already
// allocated (Linux: /proc/self/clear_refs resets the mark).
//
// The list needs a display: without one the program says so and exits
// with status 0. Run it as: xvfb-run -a build/release/bench/vantix_browser_bench

#include "GuiBenchSupport.h"
#include "PropertyListCtrl.h"
#include "PropertySet.h"

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

PropertyListCtrl* theList = nullptr;

using vbench::PeakMiBSince;
using vbench::Settle;
using vbench::StartPeak;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::vector<float> MakeValues(size_t count) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = 0.001f * static_cast<float>(i % 100000) - 7.5f;
    return values;
}

// The baseline: the texts of rows [first, end), as the list names and
// formats them, into a plain vector.
double PlainRowTexts(const std::vector<float>& values, size_t first, size_t end) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> texts;
    texts.reserve(2 * (end - first));
    char buffer[64];
    for (size_t i = first; i < end; ++i) {
        texts.emplace_back(std::to_string(i));
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(values[i]));
        texts.emplace_back(buffer);
    }
    benchmark::DoNotOptimize(texts.data());
    return Seconds(std::chrono::steady_clock::now() - start);
}

double lastAddTime = 0; // the last ShowFloats' AddProperty alone
void ShowFloats(const std::vector<float>& values) {
    const auto start = std::chrono::steady_clock::now();
    PropertySet set;
    set.AddProperty("Value", values.data(), static_cast<int>(values.size()), 0.0);
    lastAddTime = Seconds(std::chrono::steady_clock::now() - start);
    theList->SetProperties(set);
    Settle();
}

wxTreeListItem LastChild(wxTreeListItem parent) {
    wxTreeListItem last;
    for (wxTreeListItem item = theList->GetFirstChild(parent); item.IsOk();
         item = theList->GetNextSibling(item)) {
        last = item;
    }
    return last;
}

// Unfolds row and answers the time until the toolkit has settled.
double unfoldCall = 0; // the last unfold's Expand call alone, without the toolkit's settling
double Unfold(wxTreeListItem row) {
    const auto start = std::chrono::steady_clock::now();
    theList->Expand(row);
    unfoldCall = Seconds(std::chrono::steady_clock::now() - start);
    Settle();
    return Seconds(std::chrono::steady_clock::now() - start);
}

void BM_ShowProperty(benchmark::State& state) {
    const std::vector<float> values = MakeValues(static_cast<size_t>(state.range(0)));
    double bestShow = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    double peakShow = 0, peakPlain = 0;
    double bestShowAdd = 0; // the set's AddProperty within the best show
    for (auto _ : state) {
        theList->SetProperties(PropertySet());
        Settle();
        long start = StartPeak();
        bestPlain = std::min(bestPlain, PlainRowTexts(values, 0, values.size()));
        peakPlain = std::max(peakPlain, PeakMiBSince(start));

        start = StartPeak();
        const auto begin = std::chrono::steady_clock::now();
        ShowFloats(values);
        const double show = Seconds(std::chrono::steady_clock::now() - begin);
        peakShow = std::max(peakShow, PeakMiBSince(start));
        if (show < bestShow) bestShowAdd = lastAddTime;
        bestShow = std::min(bestShow, show);
        state.SetIterationTime(show);
    }
    state.counters["show_s"] = bestShow;
    state.counters["show_add_s"] = bestShowAdd;
    state.counters["plain_s"] = bestPlain;
    state.counters["ratio"] = bestShow / bestPlain;
    state.counters["show_peak_MiB"] = peakShow;
    state.counters["plain_peak_MiB"] = peakPlain;
    state.counters["array_MiB"] = static_cast<double>(values.size() * sizeof(float)) / 1048576.0;
}

// 6 000 rows: 6 000 integer properties, or 6 arrays of 1 000 elements
// (the element rows of an array up to 1 000 elements are made when the set
// is shown). The baseline makes the same name and value texts.
void BM_ShowManyRows(benchmark::State& state) {
    const bool elements = state.range(0) != 0;
    const std::vector<int> ints = [] {
        std::vector<int> v(1000);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(i * 37);
        return v;
    }();
    double bestShow = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    for (auto _ : state) {
        theList->SetProperties(PropertySet());
        Settle();
        auto begin = std::chrono::steady_clock::now();
        {
            std::vector<std::string> texts;
            texts.reserve(12000);
            for (int i = 0; i < 6000; ++i) {
                texts.emplace_back(elements ? std::to_string(i % 1000) : "Key" + std::to_string(i));
                texts.emplace_back(
                    std::to_string(elements ? ints[static_cast<size_t>(i % 1000)] : i));
            }
            benchmark::DoNotOptimize(texts.data());
        }
        bestPlain = std::min(bestPlain, Seconds(std::chrono::steady_clock::now() - begin));

        begin = std::chrono::steady_clock::now();
        PropertySet set;
        if (elements) {
            for (int a = 0; a < 6; ++a) set.AddProperty("Value", ints.data(), 1000);
        } else {
            for (int i = 0; i < 6000; ++i) set.AddProperty(wxString::Format("Key%d", i), i);
        }
        theList->SetProperties(set);
        Settle();
        const double show = Seconds(std::chrono::steady_clock::now() - begin);
        bestShow = std::min(bestShow, show);
        state.SetIterationTime(show);
    }
    state.counters["show_s"] = bestShow;
    state.counters["plain_s"] = bestPlain;
    state.counters["ratio"] = bestShow / bestPlain;
}

// Unfolds the array row, then its last range row, and below a million
// elements that is a row of element rows; above, a row of range rows,
// whose last range row is unfolded after it.
void BM_ExpandRange(benchmark::State& state) {
    const std::vector<float> values = MakeValues(static_cast<size_t>(state.range(0)));
    double bestOuter = std::numeric_limits<double>::max();
    double bestLeaf = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    double bestLeafCall = std::numeric_limits<double>::max();
    double peak = 0;
    bool nested = false;
    for (auto _ : state) {
        ShowFloats(values);
        const wxTreeListItem array = theList->GetFirstChild(theList->GetRootItem());
        const long start = StartPeak();
        double total = Unfold(array);
        wxTreeListItem range = LastChild(array);
        const double first = Unfold(range);
        total += first;
        wxTreeListItem inner = LastChild(range);
        nested = theList->GetFirstChild(inner).IsOk();
        if (nested) {
            bestOuter = std::min(bestOuter, first);
            const double leaf = Unfold(inner);
            total += leaf;
            bestLeaf = std::min(bestLeaf, leaf);
        } else {
            bestLeaf = std::min(bestLeaf, first);
        }
        bestLeafCall = std::min(bestLeafCall, unfoldCall);
        peak = std::max(peak, PeakMiBSince(start));
        // The same 1 000 element rows' texts, the last ones of the array.
        bestPlain = std::min(bestPlain, PlainRowTexts(values, values.size() - 1000, values.size()));
        state.SetIterationTime(total);
    }
    if (nested) state.counters["expand_ranges_s"] = bestOuter;
    state.counters["expand_elements_s"] = bestLeaf;
    state.counters["expand_elements_call_s"] = bestLeafCall;
    state.counters["plain_1000_s"] = bestPlain;
    state.counters["ratio_elements"] = bestLeaf / bestPlain;
    state.counters["expand_peak_MiB"] = peak;
}

BENCHMARK(BM_ShowProperty)
    ->Arg(100000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowProperty)
    ->Arg(10000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowManyRows)
    ->ArgName("elements")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandRange)
    ->Arg(100000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandRange)
    ->Arg(10000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    wxFrame* frame = nullptr;
    return vbench::RunGuiBenchmarks(
        argc, argv, "property list",
        [&] {
            frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(640, 480));
            theList = new PropertyListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 440));
            frame->Show();
        },
        [&] { frame->Destroy(); });
}
