// The object set and the id registry beside the standard containers that
// give the same answers: an unordered_set for membership with a vector for
// insertion order, and an unordered_map from id to object.

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObject.h"
#include "core/RescueObjectSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Each benchmark reports iterations times this count as items processed, so its rate is per object
// handled.
constexpr int kObjects = 1000000;

// A million objects, handed out in ascending address order, with ascending ids.
struct Objects {
    // Built only through Pool(), so the million allocations, the sort and the warm-up below all
    // happen before the first timed loop.
    Objects() {
        // Keep freed memory in the heap. Otherwise the allocator returns
        // large blocks (the set's and the registry's tables) to the system
        // after each iteration, or not, depending on its adaptive threshold,
        // and the figures measure first-touch page faults instead of the
        // containers; the node-based baselines reuse their freed nodes.
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        storage.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            storage.push_back(std::make_unique<RescueObject>(context, RescueTypeObject));
        }
        for (auto& o : storage) ascending.push_back(o.get());
        // The set benchmarks feed objects in this sorted order; storage keeps the order of
        // creation, which the registry benchmarks use.
        std::sort(ascending.begin(), ascending.end());
        // Bring the heap to its working size before anything is timed.
        RescueObjectSet set;
        // Both containers are dropped at the end of the constructor; with the thresholds set
        // above, the memory they freed stays in the heap for the timed containers to reuse.
        std::unordered_set<RescueObject*> members;
        for (RescueObject* o : ascending) {
            set.Add(o);
            members.insert(o);
        }
    }
    RescueIOContext context;
    // Owns every object for the life of the process; ascending holds borrowed pointers to the same
    // objects.
    std::vector<std::unique_ptr<RescueObject>> storage;
    std::vector<RescueObject*> ascending;
};

// A function-local static, so the first benchmark to call this pays for building the pool outside
// its timed loop and every later benchmark shares the same objects.
const Objects& Pool() {
    static Objects objects;
    return objects;
}

using ObjectVector = std::vector<RescueObject*>;
using Storage = std::vector<std::unique_ptr<RescueObject>>;

// The operations each benchmark times, on the object set and on the
// baseline: adding all objects, counting those found, walking by index.

void AddAll(RescueObjectSet& set, const ObjectVector& objects) {
    for (RescueObject* o : objects) set.Add(o);
}

// Mirrors the object set with two containers: the hash set answers membership and rejects repeats,
// and the vector receives an object only on its first insertion, so order holds each object once
// in insertion order.
void AddAll(std::unordered_set<RescueObject*>& members, ObjectVector& order,
            const ObjectVector& objects) {
    for (RescueObject* o : objects) {
        if (members.insert(o).second) order.push_back(o);
    }
}

int CountFound(const RescueObjectSet& set, const ObjectVector& objects) {
    int found = 0;
    // Adds the result of Contains for each object; the total is only kept alive by the caller and
    // is never checked.
    for (RescueObject* o : objects) found += set.Contains(o);
    return found;
}

int CountFound(const std::unordered_set<RescueObject*>& members, const ObjectVector& objects) {
    int found = 0;
    // count on an unordered_set is 0 or 1, so the total is the number of objects that are members.
    for (RescueObject* o : objects) found += static_cast<int>(members.count(o));
    return found;
}

void WalkByIndex(RescueObjectSet& set) {
    // Count is read once, before the loop, and each item fetched goes to DoNotOptimize so the walk
    // cannot be dropped.
    const int n = set.Count;
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(set.GetItem(i));
}

void WalkByIndex(const ObjectVector& order) {
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(order[static_cast<size_t>(i)]);
}

void AddAll(RescueIdRegistry& registry, const Storage& objects) {
    for (const auto& o : objects) registry.Add(o.get());
}

void AddAll(std::unordered_map<int, RescueObject*>& registry, const Storage& objects) {
    for (const auto& o : objects) registry.emplace(o->id, o.get()); // first id wins
}

int CountFound(const RescueIdRegistry& registry, const Storage& objects) {
    int found = 0;
    // An object counts only when its id leads back to that same object.
    for (const auto& o : objects) found += registry.Find(o->id) == o.get();
    return found;
}

// Same rule as the registry version: the entry must be this object, so an object whose id another
// object emplaced earlier is not counted.
int CountFound(const std::unordered_map<int, RescueObject*>& registry, const Storage& objects) {
    int found = 0;
    for (const auto& o : objects) {
        auto it = registry.find(o->id);
        found += it != registry.end() && it->second == o.get();
    }
    return found;
}

// Each iteration builds a set from empty, looks up every object, walks it by index and destroys
// it, so construction, growth and release are all inside the timing.
void SetAddContainsWalk(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    for (auto _ : state) {
        RescueObjectSet set;
        AddAll(set, objects);
        const int found = CountFound(set, objects);
        WalkByIndex(set);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SetAddContainsWalk)->Unit(benchmark::kMillisecond);

// The same three steps on the standard baseline, its containers also created and destroyed inside
// each iteration.
void BaselineAddContainsWalk(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    for (auto _ : state) {
        std::unordered_set<RescueObject*> members;
        ObjectVector order;
        AddAll(members, order, objects);
        const int found = CountFound(members, objects);
        WalkByIndex(order);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineAddContainsWalk)->Unit(benchmark::kMillisecond);

// The three operations one by one, on a set built once.
void SetAdd(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    for (auto _ : state) {
        RescueObjectSet set;
        AddAll(set, objects);
        // Count is kept alive so the adds cannot be optimised away.
        benchmark::DoNotOptimize(set.Count);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SetAdd)->Unit(benchmark::kMillisecond);

void BaselineAdd(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    for (auto _ : state) {
        std::unordered_set<RescueObject*> members;
        ObjectVector order;
        AddAll(members, order, objects);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineAdd)->Unit(benchmark::kMillisecond);

void SetContains(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    // The set is filled once before the loop, so only the lookups are timed.
    RescueObjectSet set;
    AddAll(set, objects);
    for (auto _ : state) {
        const int found = CountFound(set, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SetContains)->Unit(benchmark::kMillisecond);

void BaselineContains(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    // Built from the range outside the loop, matching the set filled once in SetContains.
    std::unordered_set<RescueObject*> members(objects.begin(), objects.end());
    for (auto _ : state) {
        const int found = CountFound(members, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineContains)->Unit(benchmark::kMillisecond);

void SetIndexedWalk(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    RescueObjectSet set;
    AddAll(set, objects);
    for (auto _ : state) WalkByIndex(set);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SetIndexedWalk)->Unit(benchmark::kMillisecond);

void BaselineIndexedWalk(benchmark::State& state) {
    const auto& objects = Pool().ascending;
    // A plain copy of the sorted pointers stands for the set's insertion order.
    ObjectVector order(objects.begin(), objects.end());
    for (auto _ : state) WalkByIndex(order);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineIndexedWalk)->Unit(benchmark::kMillisecond);

// Registry: a million objects registered by ascending id, then each found.
void RegistryAddFind(benchmark::State& state) {
    // The registry benchmarks walk storage, the order of creation, not the address-sorted list.
    const auto& objects = Pool().storage;
    for (auto _ : state) {
        // The registry is created, filled and searched inside each iteration, so its growth is
        // part of the timing.
        RescueIdRegistry registry;
        AddAll(registry, objects);
        const int found = CountFound(registry, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RegistryAddFind)->Unit(benchmark::kMillisecond);

void BaselineRegistryAddFind(benchmark::State& state) {
    const auto& objects = Pool().storage;
    for (auto _ : state) {
        std::unordered_map<int, RescueObject*> registry;
        AddAll(registry, objects);
        const int found = CountFound(registry, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineRegistryAddFind)->Unit(benchmark::kMillisecond);

void RegistryFind(benchmark::State& state) {
    const auto& objects = Pool().storage;
    // Filled once before the loop; only the million lookups are timed.
    RescueIdRegistry registry;
    AddAll(registry, objects);
    for (auto _ : state) {
        const int found = CountFound(registry, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RegistryFind)->Unit(benchmark::kMillisecond);

void BaselineRegistryFind(benchmark::State& state) {
    const auto& objects = Pool().storage;
    std::unordered_map<int, RescueObject*> registry;
    AddAll(registry, objects);
    for (auto _ : state) {
        const int found = CountFound(registry, objects);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BaselineRegistryFind)->Unit(benchmark::kMillisecond);

} // namespace
