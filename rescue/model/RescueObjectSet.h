#pragma once

class RescueObject;

// The library's ordered object set: members in insertion order for indexed
// access, with membership, insertion and removal by the member's address.
// A set only refers to objects that lists own; it owns none of them.
//
// Members are kept in a chain of chunks of up to 20 in insertion order;
// a hash table from member address to its chunk answers membership and
// finds the chunk on removal, both in constant average time. Indexed access
// keeps a cursor on the last index asked for, so walking forwards or
// backwards costs one step per member; index 0 and the last index are
// reached directly, and any other index through cached chunk start
// positions (a binary search, after a walk over the chunks when members
// were removed since the last such access). Adding and removing forget the
// cursor.
class RescueObjectSet {
public:
    RescueObjectSet();
    ~RescueObjectSet();

    RescueObjectSet(const RescueObjectSet&) = delete;
    RescueObjectSet& operator=(const RescueObjectSet&) = delete;

    // Adds the object when it is not a member yet. A null object is never
    // a member: adding it changes nothing.
    void Add(RescueObject* object);
    // 1 when the object was a member (and is removed), 0 otherwise.
    int Remove(RescueObject* object);
    // The member at this insertion-order index; null out of range.
    RescueObject* GetItem(int index) {
        // The step to the next member within the cursor's chunk.
        if (index == cursorIndex_ + 1 && cursorPos_ + 1 < cursorChunkCount_) {
            ++cursorIndex_;
            return cursorItems_[++cursorPos_];
        }
        return GetItemSlow(index);
    }
    bool Contains(const RescueObject* object) const;

    // Number of chunks in the member chain (0 before the first member).
    int ChunkCount() const;

    static constexpr int kChunkSize = 20;

    int Count = 0;

private:
    struct Chunk;
    struct Impl;

    RescueObject* GetItemSlow(int index);
    void SetCursor(Chunk* chunk, int pos, int index);
    void ForgetCursor() {
        cursorIndex_ = -99;
        cursorChunkCount_ = 0;
        cursorChunk_ = nullptr;
    }

    Impl* impl_;
    // The cursor: the chunk and the position within it of the member at
    // cursorIndex_ (-99: no cursor); its items and count are copied here for
    // the inline step.
    Chunk* cursorChunk_ = nullptr;
    RescueObject** cursorItems_ = nullptr;
    int cursorPos_ = 0;
    int cursorIndex_ = -99;
    int cursorChunkCount_ = 0;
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
