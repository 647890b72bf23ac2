#include "core/RescueObjectSet.h"

#include "core/RescueHashTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// One link of the member chain: a header followed by room for `capacity`
// member pointers. Only the set's only chunk is ever empty. The chunks that
// one AppendNew adds lie side by side in one block of the set's (inBlock),
// which goes with the set.
struct RescueObjectSet::Chunk {
    int count;
    int capacity;
    Chunk* previous;
    Chunk* next;
    bool inBlock;

    RescueObject** Items() { return reinterpret_cast<RescueObject**>(this + 1); }

    static size_t Bytes(int capacity) {
        return sizeof(Chunk) + sizeof(RescueObject*) * static_cast<size_t>(capacity);
    }
    static Chunk* Create(int capacity) {
        void* memory = ::operator new(Bytes(capacity));
        return new (memory) Chunk{0, capacity, nullptr, nullptr, false};
    }
    static void Destroy(Chunk* chunk) {
        if (!chunk->inBlock) ::operator delete(chunk);
    }
};

struct RescueObjectSet::Impl {
    // Member address -> the chunk that holds it; absent while the set has
    // never had more than kFirstChunkSize members (all in its one chunk),
    // and in a set filled by AppendNew until a member is looked for.
    RescueHashTable<const RescueObject*, Chunk>* members = nullptr;
    // The members the table is to have room for when it is built (Reserve).
    size_t reserved = 0;
    Chunk* first = nullptr;
    Chunk* last = nullptr;
    int chunks = 0;
    // A chunk made ready for an Add that found its object already present.
    Chunk* spare = nullptr;
    // Insertion-order index of each chunk's first member, in chain order;
    // valid only while startsValid (appending keeps it, removing spoils it).
    std::vector<std::pair<int, Chunk*>> starts;
    bool startsValid = false;
    // The blocks of chunks that AppendNew made, each starting with a
    // pointer to the one made before.
    void* blocks = nullptr;

    ~Impl() {
        for (Chunk* c = first; c;) {
            Chunk* next = c->next;
            Chunk::Destroy(c);
            c = next;
        }
        if (spare) Chunk::Destroy(spare);
        delete members;
        while (blocks) {
            void* previous = *static_cast<void**>(blocks);
            ::operator delete(blocks);
            blocks = previous;
        }
    }

    // The capacity of the chunk that follows one of this capacity (0: the
    // first chunk).
    static int NextCapacity(int capacity) {
        return capacity == 0 ? kFirstChunkSize : std::min(2 * capacity, kLargestChunkSize);
    }

    // One block holding the new chunks that make room for n members where
    // the chain has room for `room` after its last chunk of this capacity
    // (0: none), each growing as Add grows them, linked in order at the end
    // of the chain; the first member of the first takes index firstIndex.
    void LinkBlock(int capacity, int room, int n, int firstIndex) {
        size_t bytes = sizeof(void*);
        for (int more = room, c = capacity; more < n; more += c) {
            c = NextCapacity(c);
            bytes += Chunk::Bytes(c);
        }
        void* block = ::operator new(bytes);
        *static_cast<void**>(block) = blocks;
        blocks = block;
        char* at = static_cast<char*>(block) + sizeof(void*);
        int index = firstIndex;
        for (int more = room, c = capacity; more < n; more += c) {
            c = NextCapacity(c);
            Chunk* chunk = new (at) Chunk{0, c, nullptr, nullptr, true};
            Link(chunk, index);
            index += c;
            at += Chunk::Bytes(c);
        }
    }

    Chunk* TakeChunk(int capacity) {
        if (spare && spare->capacity == capacity) {
            Chunk* c = spare;
            spare = nullptr;
            return c;
        }
        return Chunk::Create(capacity);
    }

    void KeepSpare(Chunk* c) {
        c->count = 0;
        c->previous = c->next = nullptr;
        if (spare) Chunk::Destroy(spare);
        spare = c;
    }

    // The one chunk of a small set, scanned for membership.
    int Position(const RescueObject* object) const {
        if (!first) return -1;
        RescueObject** items = first->Items();
        for (int i = 0; i < first->count; ++i) {
            if (items[i] == object) return i;
        }
        return -1;
    }

    void BuildMembers(int count) {
        auto table = std::make_unique<RescueHashTable<const RescueObject*, Chunk>>();
        table->Reserve(std::max(reserved, static_cast<size_t>(count)));
        for (Chunk* c = first; c; c = c->next) {
            for (int i = 0; i < c->count; ++i) table->Insert(c->Items()[i], c);
        }
        members = table.release();
    }

    void Link(Chunk* c, int firstIndex) {
        c->previous = last;
        c->next = nullptr;
        if (last) {
            last->next = c;
        } else {
            first = c;
        }
        last = c;
        ++chunks;
        if (startsValid) starts.emplace_back(firstIndex, c);
    }

    void Unlink(Chunk* c) {
        if (c->previous) {
            c->previous->next = c->next;
        } else {
            first = c->next;
        }
        if (c->next) {
            c->next->previous = c->previous;
        } else {
            last = c->previous;
        }
        --chunks;
    }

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

void RescueObjectSet::Reserve(int count) {
    if (count <= kFirstChunkSize) return;
    Impl& m = *impl_;
    // A set without its table yet sizes the table when it builds it.
    m.reserved = static_cast<size_t>(count);
    if (m.members) m.members->Reserve(m.reserved);
}

void RescueObjectSet::PrepareTable() const {
    if (!impl_->members && Count > kFirstChunkSize) impl_->BuildMembers(Count);
}

void RescueObjectSet::Add(RescueObject* object) {
    if (!object) return;
    Impl& m = *impl_;
    PrepareTable();
    if (!m.members) {
        if (m.Position(object) >= 0) return;
        if (Count < kFirstChunkSize) {
            if (!m.first) m.Link(Chunk::Create(kFirstChunkSize), 0);
            m.first->Items()[m.first->count++] = object;
            ++Count;
            ForgetCursor();
            return;
        }
        m.BuildMembers(Count);
    }
    Chunk* target = m.last;
    const bool fresh = target->count == target->capacity;
    if (fresh) target = m.TakeChunk(std::min(2 * m.last->capacity, kLargestChunkSize));
    if (!m.members->Insert(object, target)) {
        if (fresh) m.KeepSpare(target);
        return;
    }
    if (fresh) m.Link(target, Count);
    target->Items()[target->count++] = object;
    ++Count;
    ForgetCursor();
}

void RescueObjectSet::AppendNew(RescueObject* const* objects, int n) {
    if (n <= 0) return;
    Impl& m = *impl_;
    // The chunks grow as Add grows them: the room left in the last one is
    // filled first, and the chunks that follow come in one block. A set that
    // has its table keeps it up to date.
    Chunk* target = m.last;
    const int room = target ? target->capacity - target->count : 0;
    if (room < n) {
        m.LinkBlock(target ? target->capacity : 0, room, n, Count + room);
        if (room == 0) target = target ? target->next : m.first;
    }
    for (int done = 0; done < n; target = target->next) {
        const int take = std::min(target->capacity - target->count, n - done);
        RescueObject** items = target->Items() + target->count;
        std::memcpy(items, objects + done, sizeof(RescueObject*) * static_cast<size_t>(take));
        if (m.members) {
            for (int k = 0; k < take; ++k) m.members->Insert(objects[done + k], target);
        }
        target->count += take;
        done += take;
    }
    Count += n;
    ForgetCursor();
}

int RescueObjectSet::Remove(RescueObject* object) {
    if (!object) return 0;
    Impl& m = *impl_;
    PrepareTable();
    Chunk* chunk;
    if (m.members) {
        chunk = m.members->Erase(object);
        if (!chunk) return 0;
    } else {
        if (m.Position(object) < 0) return 0;
        chunk = m.first;
    }
    // The slot holding the member closes up; later members keep their order.
    RescueObject** items = chunk->Items();
    for (int i = 0; i < chunk->count; ++i) {
        if (items[i] != object) continue;
        std::memmove(items + i, items + i + 1,
                     sizeof(RescueObject*) * static_cast<size_t>(chunk->count - i - 1));
        --chunk->count;
        break;
    }
    if (chunk->count == 0 && m.chunks > 1) {
        m.Unlink(chunk);
        m.KeepSpare(chunk);
    }
    --Count;
    m.startsValid = false;
    ForgetCursor();
    return 1;
}

bool RescueObjectSet::Contains(const RescueObject* object) const {
    if (!object) return false;
    PrepareTable();
    if (!impl_->members) return impl_->Position(object) >= 0;
    return impl_->members->Find(object) != nullptr;
}

int RescueObjectSet::ChunkCount() const {
    return impl_->chunks;
}

void RescueObjectSet::SetCursor(Chunk* chunk, int base) {
    cursorChunk_ = chunk;
    cursorItems_ = chunk->Items();
    cursorBase_ = base;
    cursorCount_ = chunk->count;
}

RescueObject* RescueObjectSet::GetItemSlow(int index) {
    if (index < 0 || index >= Count) return nullptr;
    Impl& m = *impl_;
    Chunk* chunk;
    int base;
    if (index == 0) {
        chunk = m.first;
        base = 0;
    } else if (index == Count - 1) {
        chunk = m.last;
        base = Count - chunk->count;
    } else if (cursorChunk_ && index == cursorBase_ + cursorCount_) {
        chunk = cursorChunk_->next;
        base = index;
    } else if (cursorChunk_ && index == cursorBase_ - 1) {
        chunk = cursorChunk_->previous;
        base = cursorBase_ - chunk->count;
    } else {
        if (!m.startsValid) m.RebuildStarts();
        auto after = std::upper_bound(
            m.starts.begin(), m.starts.end(), index,
            [](int i, const std::pair<int, Chunk*>& start) { return i < start.first; });
        --after;
        chunk = after->second;
        base = after->first;
    }
    SetCursor(chunk, base);
    return chunk->Items()[index - base];
}

RescueTypedSet::RescueTypedSet() : set(new RescueObjectSet) {}

RescueTypedSet::~RescueTypedSet() {
    delete set;
}

void RescueTypedSet::Reset() {
    RescueObjectSet* fresh = new RescueObjectSet;
    delete set;
    set = fresh;
}
