#pragma once

class RescueObject;

// The library's ordered object set: members in insertion order for indexed
// access, with membership, insertion and removal by the member's address.
// A set only refers to objects that lists own; it owns none of them.
//
// Members are kept in a chain of chunks in insertion order; chunks hold 8
// members at first and up to 64 as the set grows. A removed member's
// chunk closes up, and a chunk left empty is unlinked (except the set's only
// chunk). Membership of a set of up to 8 members is a scan of its one
// chunk; larger sets keep a hash table from member address to chunk, so
// membership, insertion and removal take constant average time. A set
// filled through AppendNew builds that table only when it is first asked
// about a member.
//
// Indexed access keeps a cursor on the chunk of the last index asked for:
// any index in that chunk, and the members just before and after it, are
// reached directly, so walking forwards or backwards costs one step per
// member; so are index 0 and the last index. Any other index is found by a
// binary search over cached chunk start positions (rebuilt by one walk over
// the chunks when members were removed since they were cached). Adding and
// removing forget the cursor.
class RescueObjectSet {
public:
    RescueObjectSet();
    ~RescueObjectSet();

    RescueObjectSet(const RescueObjectSet&) = delete;
    RescueObjectSet& operator=(const RescueObjectSet&) = delete;

    // Adds the object when it is not a member yet. A null object is never
    // a member: adding it changes nothing.
    void Add(RescueObject* object);
    // Adds n objects in their order, as n calls of Add would, for a caller
    // that knows them all to be non-null, distinct and not members yet (a
    // reader that has already dropped what repeats). The chunks are filled
    // directly; the membership table is built when next needed.
    void AppendNew(RescueObject* const* objects, int n);
    // 1 when the object was a member (and is removed), 0 otherwise.
    int Remove(RescueObject* object);
    // The member at this insertion-order index; null out of range.
    RescueObject* GetItem(int index) {
        // Within the cursor's chunk (a forgotten cursor has no members).
        const unsigned offset = static_cast<unsigned>(index) - static_cast<unsigned>(cursorBase_);
        if (offset < static_cast<unsigned>(cursorCount_)) return cursorItems_[offset];
        return GetItemSlow(index);
    }
    bool Contains(const RescueObject* object) const;
    // Makes room for members up to this count, so that adding them does not
    // grow the membership table on the way.
    void Reserve(int count);

    // Number of chunks in the member chain (0 before the first member).
    int ChunkCount() const;

    static constexpr int kFirstChunkSize = 8;
    static constexpr int kLargestChunkSize = 64;

    int Count = 0;

private:
    struct Chunk;
    struct Impl;

    RescueObject* GetItemSlow(int index);
    // Builds the membership table of a set past its first chunk that has
    // none (one filled by AppendNew) before a member is looked for.
    void PrepareTable() const;
    void SetCursor(Chunk* chunk, int base);
    void ForgetCursor() {
        cursorChunk_ = nullptr;
        cursorItems_ = nullptr;
        cursorBase_ = 0;
        cursorCount_ = 0;
    }

    Impl* impl_;
    // The cursor: a chunk, the insertion-order index of its first member,
    // and its items and count copied for the inline access.
    Chunk* cursorChunk_ = nullptr;
    RescueObject** cursorItems_ = nullptr;
    int cursorBase_ = 0;
    int cursorCount_ = 0;
};

// The one-pointer handle through which objects own a set.
class RescueTypedSet {
public:
    RescueTypedSet();
    ~RescueTypedSet();

    RescueTypedSet(const RescueTypedSet&) = delete;
    RescueTypedSet& operator=(const RescueTypedSet&) = delete;

    void Add(RescueObject* object) { set->Add(object); }
    int Remove(RescueObject* object) { return set->Remove(object); }
    RescueObject* GetItem(int index) { return set->GetItem(index); }
    int Count() const { return set->Count; }
    // Replaces the set by a new empty one.
    void Reset();

    RescueObjectSet* set;
};
