#pragma once

#include "core/RescueException.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// A small open-addressing hash table from an integral or pointer key to a
// non-null pointer value, with linear probing and backward-shift removal
// (no tombstones). A slot whose value is null is empty, so null values
// cannot be stored. Used by the object sets and the id registries for
// membership and lookup in constant average time.
//
// The home slot of a key is the key modulo the table's prime size (object
// addresses are taken in units of 8 bytes). Keys that ascend with any
// stride, as object addresses and file ids usually do, then land on
// distinct slots in ascending order, so building and probing a large table
// walks memory the way the keys do.
template <class Key, class Value> class RescueHashTable {
public:
    RescueHashTable() = default;
    ~RescueHashTable() { delete[] slots_; }

    RescueHashTable(const RescueHashTable&) = delete;
    RescueHashTable& operator=(const RescueHashTable&) = delete;

    size_t Size() const { return size_; }

    Value* Find(Key key) const {
        if (!slots_) return nullptr;
        for (uint32_t i = Home(key);; i = Next(i)) {
            const Slot& slot = slots_[i];
            if (!slot.value) return nullptr;
            if (slot.key == key) return slot.value;
        }
    }

    // Stores value under key unless the key is present already; false (and
    // nothing changed) in that case.
    bool Insert(Key key, Value* value) {
        if ((static_cast<uint64_t>(size_) + 1) * 4 > static_cast<uint64_t>(capacity_) * 3) {
            Grow(size_ + 1);
        }
        uint32_t i = Home(key);
        for (;; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.value) break;
            if (slot.key == key) return false;
        }
        slots_[i].key = key;
        slots_[i].value = value;
        ++size_;
        return true;
    }

    // Removes the key; answers the value it had, null when it was absent.
    Value* Erase(Key key) {
        if (!slots_) return nullptr;
        uint32_t i = Home(key);
        for (;; i = Next(i)) {
            if (!slots_[i].value) return nullptr;
            if (slots_[i].key == key) break;
        }
        Value* removed = slots_[i].value;
        // Pull later entries of the probe run back so that no gap breaks it.
        uint32_t hole = i;
        for (uint32_t j = Next(hole); slots_[j].value; j = Next(j)) {
            uint32_t home = Home(slots_[j].key);
            // The entry at j stays unless the hole lies cyclically between
            // its home and j.
            bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!stays) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole].value = nullptr;
        --size_;
        return removed;
    }

    // Makes room for n keys, so that inserting up to n of them does not
    // grow the table on the way.
    void Reserve(size_t n) {
        if (static_cast<uint64_t>(n) * 4 > static_cast<uint64_t>(capacity_) * 3) Grow(n);
    }

private:
    struct Slot {
        Key key{};
        Value* value = nullptr;
    };

    uint32_t Next(uint32_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

    // The key folded to 32 bits, keeping arithmetic progressions intact.
    static uint32_t Fold(Key key) {
        if constexpr (std::is_pointer_v<Key>) {
            uint64_t units = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 3;
            return static_cast<uint32_t>(units) + static_cast<uint32_t>(units >> 32);
        } else {
            using Unsigned = std::make_unsigned_t<Key>;
            uint64_t bits = static_cast<uint64_t>(static_cast<Unsigned>(key));
            return static_cast<uint32_t>(bits) + static_cast<uint32_t>(bits >> 32);
        }
    }

    // Fold(key) modulo the prime capacity, by multiplication (Lemire's
    // reduction: exact for every 32-bit value and divisor).
    uint32_t Home(Key key) const {
        uint64_t low = reciprocal_ * Fold(key);
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * capacity_) >> 64);
    }

    // Moves the keys into a table of the smallest size above the present
    // one that holds n keys at most three quarters full: one allocation
    // however far the table grows at once.
    void Grow(size_t n) {
        static constexpr uint32_t kPrimes[] = {
            11,       23,       47,        97,        197,       397,       797,
            1597,     3203,     6421,      12853,     25717,     51437,     102877,
            205759,   411527,   823117,    1646237,   3292489,   6584983,   13169977,
            26339969, 52679969, 105359939, 210719881, 421439783, 842879579, 1685759167};
        uint32_t capacity = 0;
        for (uint32_t p : kPrimes) {
            if (p > capacity_ && static_cast<uint64_t>(n) * 4 <= static_cast<uint64_t>(p) * 3) {
                capacity = p;
                break;
            }
        }
        if (!capacity) throw RescueException(kRescueOutOfMemory);
        Slot* fresh = new (std::nothrow) Slot[capacity]();
        if (!fresh) throw RescueException(kRescueOutOfMemory);
        Slot* old = slots_;
        const uint32_t oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = capacity;
        reciprocal_ = UINT64_MAX / capacity + 1;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].value) continue;
            uint32_t j = Home(old[i].key);
            while (slots_[j].value) j = Next(j);
            slots_[j] = old[i];
        }
        delete[] old;
    }

    Slot* slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint64_t reciprocal_ = 0;
    size_t size_ = 0;
};
