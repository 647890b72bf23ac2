/*
 * Keeps the ordered set as a doubly linked chain of fixed-size chunks, plus a hash table from each
 * member's address to the chunk that holds it. Add appends to the last chunk and takes a new chunk
 * when that one is full. Remove finds the chunk through the table, closes the gap, and unlinks the
 * chunk once it is empty, unless it is the only one. GetItemSlow serves the indexed reads that the
 * inline step cannot: it tries the two ends and the cursor's neighbours before a binary search
 * over cached chunk start indices. Add and Remove both forget the cursor, and Remove also marks
 * that cache stale.
 */
#include "RescueObjectSet.h"

#include "RescueHashTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

// One link of the member chain: up to kChunkSize members in insertion
// order. Only the set's only chunk is ever empty.
struct RescueObjectSet::Chunk {
    // Number of used slots, 0 to kChunkSize; slots at and past it hold no member.
    int count = 0;
    Chunk* previous = nullptr;
    Chunk* next = nullptr;
    RescueObject* items[kChunkSize];
};

struct RescueObjectSet::Impl {
    // Member address -> the chunk that holds it.
    RescueHashTable<const RescueObject*, Chunk> members;
    Chunk* first = nullptr;
    Chunk* last = nullptr;
    int chunks = 0;
    // A freed chunk kept for the next one the chain needs.
    Chunk* spare = nullptr;
    // Insertion-order index of each chunk's first member, in chain order;
    // valid only while startsValid (appending keeps it, removing spoils it).
    std::vector<std::pair<int, Chunk*>> starts;
    // Starts false, so the first far lookup builds the cache.
    bool startsValid = false;

    ~Impl() {
        for (Chunk* c = first; c;) {
            Chunk* next = c->next;
            delete c;
            c = next;
        }
        delete spare;
    }

    // Together with Release, this keeps at most one freed chunk, so a chunk emptied by Remove is
    // reused by the next Add that needs a new one.
    Chunk* TakeChunk() {
        if (spare) {
            Chunk* c = spare;
            spare = nullptr;
            return c;
        }
        return new Chunk;
    }

    void Release(Chunk* c) {
        if (!spare) {
            c->count = 0;
            c->previous = c->next = nullptr;
            spare = c;
        } else {
            delete c;
        }
    }

    // Chunk counts 20, 7 and 20 give starts 0, 20 and 27.
    void RebuildStarts() {
        starts.clear();
        starts.reserve(static_cast<size_t>(chunks));
        int start = 0;
        for (Chunk* c = first; c; c = c->next) {
            starts.emplace_back(start, c);
            start += c->count;
        }
        startsValid = true;
    }
};

RescueObjectSet::RescueObjectSet() : impl_(new Impl) {}

RescueObjectSet::~RescueObjectSet() {
    delete impl_;
}

void RescueObjectSet::Add(RescueObject* object) {
    if (!object) return;
    Impl& m = *impl_;
    Chunk* target = m.last;
    // The chunk is taken before the insert because the table stores the chunk pointer with the
    // member.
    const bool fresh = !target || target->count == kChunkSize;
    if (fresh) target = m.TakeChunk();
    // When the table does not take the object, the set stays unchanged and a chunk taken for it
    // goes back through Release.
    if (!m.members.Insert(object, target)) {
        if (fresh) m.Release(target);
        return;
    }
    if (fresh) {
        // Sets the links whether the chunk is new or the spare.
        target->count = 0;
        target->next = nullptr;
        target->previous = m.last;
        if (m.last) {
            m.last->next = target;
        } else {
            m.first = target;
        }
        m.last = target;
        ++m.chunks;
        // Appending cannot shift earlier starts, so the cache stays valid: after 40 members in two
        // full chunks, the third chunk starts at 40, the Count before this add.
        if (m.startsValid) m.starts.emplace_back(Count, target);
    }
    target->items[target->count++] = object;
    ++Count;
    ForgetCursor();
}

int RescueObjectSet::Remove(RescueObject* object) {
    if (!object) return 0;
    Impl& m = *impl_;
    // Null here means the object was not a member.
    Chunk* chunk = m.members.Erase(object);
    if (!chunk) return 0;
    // The first slot holding the member closes up; later members keep
    // their order.
    for (int i = 0; i < chunk->count; ++i) {
        if (chunk->items[i] != object) continue;
        // Shifts the count-i-1 later pointers down one slot; with count 5 and i 1, three pointers
        // move.
        std::memmove(chunk->items + i, chunk->items + i + 1,
                     sizeof(RescueObject*) * static_cast<size_t>(chunk->count - i - 1));
        --chunk->count;
        break;
    }
    // The sole chunk is kept even when empty, so ChunkCount stays 1 once the set has had a member.
    if (chunk->count == 0 && m.chunks > 1) {
        if (chunk->previous) {
            chunk->previous->next = chunk->next;
        } else {
            m.first = chunk->next;
        }
        if (chunk->next) {
            chunk->next->previous = chunk->previous;
        } else {
            m.last = chunk->previous;
        }
        --m.chunks;
        m.Release(chunk);
    }
    --Count;
    // A removal shifts the start index of every later chunk, so the cache is rebuilt on the next
    // far lookup.
    m.startsValid = false;
    ForgetCursor();
    return 1;
}

bool RescueObjectSet::Contains(const RescueObject* object) const {
    return object && impl_->members.Find(object) != nullptr;
}

int RescueObjectSet::ChunkCount() const {
    return impl_->chunks;
}

void RescueObjectSet::SetCursor(Chunk* chunk, int pos, int index) {
    cursorChunk_ = chunk;
    // The items and count are copied here because the header's inline GetItem sees Chunk only as a
    // declared name.
    cursorItems_ = chunk->items;
    cursorChunkCount_ = chunk->count;
    cursorPos_ = pos;
    cursorIndex_ = index;
}

RescueObject* RescueObjectSet::GetItemSlow(int index) {
    // Also covers an empty set, where Count is 0.
    if (index < 0 || index >= Count) return nullptr;
    Impl& m = *impl_;
    const bool cursor = cursorIndex_ >= 0;
    Chunk* chunk;
    int pos;
    if (index == 0) {
        chunk = m.first;
        pos = 0;
    } else if (cursor && index == cursorIndex_) {
        return cursorItems_[cursorPos_];
    } else if (index == Count - 1) {
        chunk = m.last;
        pos = chunk->count - 1;
    } else if (cursor && index == cursorIndex_ + 1) {
        chunk = cursorChunk_;
        pos = cursorPos_ + 1;
        // Stepping past a chunk's end moves to slot 0 of the next chunk; that chunk exists because
        // this index is not the last one.
        if (pos >= chunk->count) {
            chunk = chunk->next;
            pos = 0;
        }
    } else if (cursor && index == cursorIndex_ - 1) {
        chunk = cursorChunk_;
        pos = cursorPos_ - 1;
        // Stepping back from slot 0 moves to the previous chunk's last member.
        if (pos < 0) {
            chunk = chunk->previous;
            pos = chunk->count - 1;
        }
    } else {
        if (!m.startsValid) m.RebuildStarts();
        // upper_bound finds the first start above the index, and the step back gives the chunk
        // holding it: with starts 0, 20 and 27, index 25 lands at 27, steps back to 20, and pos is
        // 5.
        auto after = std::upper_bound(
            m.starts.begin(), m.starts.end(), index,
            [](int i, const std::pair<int, Chunk*>& start) { return i < start.first; });
        --after;
        chunk = after->second;
        pos = index - after->first;
    }
    // Each slow path leaves the cursor here, so the next sequential read takes the inline step.
    SetCursor(chunk, pos, index);
    return chunk->items[pos];
}

RescueTypedSet::RescueTypedSet() : set(new RescueObjectSet) {}

RescueTypedSet::~RescueTypedSet() {
    delete set;
}

void RescueTypedSet::Reset() {
    // The new set is built before the old one is deleted, so if construction throws, the old set
    // stays.
    RescueObjectSet* fresh = new RescueObjectSet;
    delete set;
    set = fresh;
}
