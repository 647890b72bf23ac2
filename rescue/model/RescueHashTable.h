#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A small open-addressing hash table from an integral or pointer key to a
// non-null pointer value, with linear probing and backward-shift removal
// (no tombstones). A slot whose value is null is empty, so null values
// cannot be stored. Keys are spread by Fibonacci hashing, which keeps
// ascending keys (object addresses, file ids) evenly distributed. Used by
// the object sets and the id registries for membership and lookup in
// constant average time.
template <class Key, class Value> class RescueHashTable {
public:
    RescueHashTable() = default;
    ~RescueHashTable() { delete[] slots_; }

    RescueHashTable(const RescueHashTable&) = delete;
    RescueHashTable& operator=(const RescueHashTable&) = delete;

    size_t Size() const { return size_; }

    Value* Find(Key key) const {
        if (!slots_) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.value) return nullptr;
            if (slot.key == key) return slot.value;
        }
    }

    // Stores value under key unless the key is present already; false (and
    // nothing changed) in that case.
    bool Insert(Key key, Value* value) {
        if ((size_ + 1) * 4 > capacity_ * 3) Grow();
        size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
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
        size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (!slots_[i].value) return nullptr;
            if (slots_[i].key == key) break;
        }
        Value* removed = slots_[i].value;
        // Pull later members of the probe run back so that no gap breaks it.
        size_t hole = i;
        for (size_t j = (hole + 1) & mask_; slots_[j].value; j = (j + 1) & mask_) {
            size_t home = Home(slots_[j].key);
            // The entry at j may move to the hole unless its home lies
            // cyclically in (hole, j].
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

private:
    struct Slot {
        Key key{};
        Value* value = nullptr;
    };

    size_t Home(Key key) const {
        uint64_t bits = static_cast<uint64_t>(ToBits(key));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    template <class K> static uint64_t ToBits(K key) {
        if constexpr (std::is_pointer_v<K>) {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        } else {
            using Unsigned = std::make_unsigned_t<K>;
            return static_cast<uint64_t>(static_cast<Unsigned>(key));
        }
    }

    void Grow() {
        size_t capacity = capacity_ ? capacity_ * 2 : 8;
        int shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --shift;
        Slot* fresh = new Slot[capacity]();
        Slot* old = slots_;
        size_t oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = shift;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].value) continue;
            size_t j = Home(old[i].key);
            while (slots_[j].value) j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
        delete[] old;
    }

    Slot* slots_ = nullptr;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    size_t size_ = 0;
    int shift_ = 64;
};
