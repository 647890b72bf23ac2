// Relinking a model's histories, each naming the one before it twice (as a
// referenced history and as a (49, id) first object), beside the plain
// baseline doing the same linking: a std::unordered_map from id to record
// and two std::vector link lists per record.
//
// Each repetition reads the histories afresh (untimed: relinking resolves
// a history's ids once), then times the library's relinking pass and the
// baseline one after the other; the counters give the best of the
// repetitions on both sides, their ratio, and the best times over the
// histories ("us_per_item", "plain_us_per_item"). At 10^4 histories the
// scan the relinking used before the id index (each history relinked on its
// own, no pass) is timed too.

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The binary version-37 list of n histories with ids 1 to n, history k
// naming history k - 1 (the first names id 0, which is no history).
std::string HistoryList(int n) {
    std::string out;
    PutInt(out, n);
    for (int id = 1; id <= n; ++id) {
        PutInt(out, id);
        for (int text = 0; text < 3; ++text) PutInt(out, 0); // empty texts
        PutInt(out, 1);
        PutInt(out, id - 1); // referenced history
        PutInt(out, 1);
        PutInt(out, RescueTypeHistory);
        PutInt(out, id - 1); // first object
        PutInt(out, 0);      // no second objects
        out += std::string("\0\4EOD\0", 6);
    }
    return out;
}

struct Histories {
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;

    explicit Histories(const std::string& bytes) {
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        model = std::make_unique<RescueModel>(context);
        FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        model->Histories->ReadHistories(context, stream);
        std::fclose(stream);
    }
};

// The same work on plain records: find each named id through a hash map
// and record the link on both sides.
struct PlainRecord {
    int id;
    int referenced;
    int firstCode;
    int firstId;
    std::vector<PlainRecord*> referencedLinks, referringLinks, firstLinks, firstBackLinks;
};

void PlainRelink(std::vector<PlainRecord>& records) {
    std::unordered_map<int, PlainRecord*> byId;
    byId.reserve(records.size());
    for (PlainRecord& r : records) byId.emplace(r.id, &r);
    for (PlainRecord& r : records) {
        if (auto it = byId.find(r.referenced); it != byId.end()) {
            r.referencedLinks.push_back(it->second);
            it->second->referringLinks.push_back(&r);
        }
        if (r.firstCode == RescueTypeHistory) {
            if (auto it = byId.find(r.firstId); it != byId.end()) {
                r.firstLinks.push_back(it->second);
                it->second->firstBackLinks.push_back(&r);
            }
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_HistoryRelink(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string bytes = HistoryList(n);
    double library = 1e300, plain = 1e300, scan = 1e300;
    for (auto _ : state) {
        {
            Histories h(bytes);
            if (h.model->Histories->Count() != n) state.SkipWithError("histories not read");
            const auto start = std::chrono::steady_clock::now();
            h.model->Histories->RelinkAll(h.model.get());
            library = std::min(library, Seconds(start));
        }
        {
            std::vector<PlainRecord> records(static_cast<size_t>(n));
            for (int id = 1; id <= n; ++id)
                records[static_cast<size_t>(id - 1)] = {
                    id, id - 1, RescueTypeHistory, id - 1, {}, {}, {}, {}};
            const auto start = std::chrono::steady_clock::now();
            PlainRelink(records);
            plain = std::min(plain, Seconds(start));
            benchmark::DoNotOptimize(records.data());
        }
        if (n <= 10000) {
            Histories h(bytes);
            RescueObjectList& list = *h.model->Histories;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->Relink(h.model.get());
            scan = std::min(scan, Seconds(start));
        }
    }
    state.counters["library_ms"] = library * 1e3;
    state.counters["plain_ms"] = plain * 1e3;
    // Equal figures at both sizes show linear growth.
    state.counters["us_per_item"] = library * 1e6 / n;
    state.counters["plain_us_per_item"] = plain * 1e6 / n;
    state.counters["ratio"] = library / plain;
    if (n <= 10000) {
        state.counters["scan_ms"] = scan * 1e3;
        state.counters["scan_ratio"] = scan / plain;
    }
}

BENCHMARK(BM_HistoryRelink)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
