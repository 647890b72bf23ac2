/*
 * Keeps a growable array of untyped item pointers, plus an optional id index that speeds FindById.
 * HoldIdIndex and ReleaseIdIndex count holders of the index. While the index is fresh, Append adds
 * to it directly. Removal, clearing, or passing half load marks it stale, and the next FindById
 * rebuilds it. Index and scan both return the first item with the id.
 */
#include "core/RescueObjectList.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueObject.h"
#include "core/RescueString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kInitialCapacity = 10;
constexpr int kGrowth = 10;
// Lists shorter than this relink without an id index: a scan is cheaper.
constexpr int kIndexedRelinkLength = 32;

void** AllocateSlots(void** items, int capacity) {
    return static_cast<void**>(RescueReallocateOrThrow(items, capacity, sizeof(void*)));
}

} // namespace

// Open addressing from object id to the slot of the first item with that
// id. Slots are stored plus one, so 0 marks an empty entry. An id's home is
// the top bits of its Fibonacci hash, so that ids sharing their low bits
// (multiples of a power of two) still spread over the whole table.
struct RescueObjectList::IdIndex {
    std::vector<std::pair<int, int>> entries;
    size_t mask = 0;
    int shift = 64;
    int used = 0;
    // Starts stale, so the first FindById builds the table; until then entries is empty.
    bool stale = true;

    size_t Hash(int id) const {
        // The id is widened through uint32_t, so a negative id hashes as a large unsigned value
        // instead of sign-extending.
        const uint64_t key = static_cast<uint32_t>(id);
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    // Adds the slot unless the id is already there (the first match wins).
    void Insert(int id, int slot) {
        // Linear probing always reaches an empty entry, because Build sizes the table above twice
        // the count and Append stops inserting at half load.
        for (size_t at = Hash(id) & mask;; at = (at + 1) & mask) {
            auto& entry = entries[at];
            if (entry.second == 0) {
                entry = {id, slot + 1};
                ++used;
                return;
            }
            if (entry.first == id) return;
        }
    }
    int Find(int id) const {
        for (size_t at = Hash(id) & mask;; at = (at + 1) & mask) {
            const auto& entry = entries[at];
            if (entry.second == 0) return -1;
            if (entry.first == id) return entry.second - 1;
        }
    }
    void Build(void* const* items, int count) {
        size_t size = 16;
        while (size < 2 * static_cast<size_t>(count) + 2) size *= 2;
        entries.assign(size, {0, 0});
        mask = size - 1;
        shift = 64;
        // shift becomes 64 minus log2(size): 32 entries give 59, so Hash keeps the top five bits,
        // an index below 32.
        for (size_t s = size; s > 1; s >>= 1) --shift;
        used = 0;
        for (int i = 0; i < count; ++i) {
            if (auto* item = static_cast<RescueObject*>(items[i])) Insert(item->id, i);
        }
        stale = false;
    }
    // Keeps at most half of the entries in use.
    bool Roomy() const { return 2 * static_cast<size_t>(used + 1) <= entries.size(); }
};

RescueObjectList::RescueObjectList()
    : items(AllocateSlots(nullptr, kInitialCapacity)), capacity(kInitialCapacity) {}

RescueObjectList::~RescueObjectList() {
    std::free(items);
    delete idIndex_;
}

void RescueObjectList::Append(void* item) {
    if (count == capacity) {
        if (capacity > INT_MAX - kGrowth) throw RescueException(kRescueOutOfMemory);
        items = AllocateSlots(items, capacity + kGrowth);
        capacity += kGrowth;
    }
    items[count++] = item;
    // Inserts in place only while the index is fresh. Past half load it goes stale instead, so the
    // next FindById rebuilds it at a larger size.
    if (idIndex_ && !idIndex_->stale) {
        if (!idIndex_->Roomy()) {
            idIndex_->stale = true;
        } else if (item) {
            idIndex_->Insert(static_cast<RescueObject*>(item)->id, count - 1);
        }
    }
}

RescueObject* RescueObjectList::GetItem(int index) const {
    return static_cast<RescueObject*>(GetSlot(index));
}

void* RescueObjectList::GetSlot(int index) const {
    if (index < 0 || index >= count) return nullptr;
    return items[index];
}

RescueObject* RescueObjectList::FindById(int id) const {
    if (idIndex_) {
        // Rebuilt lazily, from the whole array, after any change that made it stale.
        if (idIndex_->stale) idIndex_->Build(items, count);
        const int slot = idIndex_->Find(id);
        return slot < 0 || slot >= count ? nullptr : static_cast<RescueObject*>(items[slot]);
    }
    for (int i = 0; i < count; ++i) {
        RescueObject* item = static_cast<RescueObject*>(items[i]);
        if (item && item->id == id) return item;
    }
    return nullptr;
}

void RescueObjectList::HoldIdIndex() {
    // Only the first holder allocates the index; it lives until the last ReleaseIdIndex.
    if (idIndexHolders_++ == 0) idIndex_ = new IdIndex;
}

void RescueObjectList::ReleaseIdIndex() {
    if (idIndexHolders_ == 0 || --idIndexHolders_ > 0) return;
    delete idIndex_;
    idIndex_ = nullptr;
}

void RescueObjectList::IdIndexStale() {
    if (idIndex_) idIndex_->stale = true;
}

void RescueObjectList::Remove(void* item) {
    for (int i = 0; i < count; ++i) {
        if (items[i] != item) continue;
        // Later slots shift down by one, which would make their stored slots wrong. Only the first
        // occurrence is removed.
        IdIndexStale();
        std::memmove(items + i, items + i + 1, sizeof(void*) * static_cast<size_t>(count - i - 1));
        --count;
        return;
    }
}

void RescueObjectList::Forget() {
    IdIndexStale();
    count = 0;
}

void RescueObjectList::Clear() {
    IdIndexStale();
    // Deletes the items as RescueObjects but keeps the slot array and capacity, unlike DeleteAll.
    RescueDeleteListItems<RescueObject>(items, count);
    count = 0;
    IdIndexStale();
}

void RescueObjectList::DeleteAll() {
    RescueDeleteListItems<RescueObject>(items, count);
    ReleaseArray();
}

void RescueObjectList::DeleteAllStrings() {
    RescueDeleteListItems<RescueString>(items, count);
    ReleaseArray();
}

void RescueObjectList::ClearStrings() {
    IdIndexStale();
    RescueDeleteListItems<RescueString>(items, count);
    count = 0;
    IdIndexStale();
}

void RescueObjectList::ReleaseArray() {
    IdIndexStale();
    std::free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

void RescueObjectList::RelinkAll(RescueObject* owner) {
    // Lists shorter than kIndexedRelinkLength give the pass null rather than this list.
    RescueIdIndexPass pass(count >= kIndexedRelinkLength ? this : nullptr);
    for (int i = 0; i < count; ++i) static_cast<RescueObject*>(items[i])->Relink(owner);
}

void RescueDeleteList(RescueObjectList*& list) {
    // Deletes the items and the list, then resets the caller's pointer to null.
    if (!list) return;
    list->DeleteAll();
    delete list;
    list = nullptr;
}
