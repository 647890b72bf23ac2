#pragma once

class RescueObject;

// The library's ordered object set: members in insertion order for indexed
// access, with membership, insertion and removal by the member's address.
// A set only refers to objects that lists own; it owns none of them.
// Indexed access keeps a cursor on the last index asked for, so walking
// forwards or backwards costs one step per member.
class RescueObjectSet {
public:
    RescueObjectSet();
    ~RescueObjectSet();

    RescueObjectSet(const RescueObjectSet&) = delete;
    RescueObjectSet& operator=(const RescueObjectSet&) = delete;

    // Adds the object when it is not a member yet.
    void Add(RescueObject* object);
    // 1 when the object was a member (and is removed), 0 otherwise.
    int Remove(RescueObject* object);
    // The member at this insertion-order index; null out of range.
    RescueObject* GetItem(int index);
    bool Contains(const RescueObject* object) const;

    int Count = 0;

private:
    struct Impl;
    Impl* impl_;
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
