#pragma once

class RescueObject;

// Objects by object id, alive only while a model is opened. An id already
// present keeps the object added first. A hash table from id to object
// answers Find in constant average time. The registry owns none of the
// objects; a null object is never registered.
class RescueIdRegistry {
public:
    RescueIdRegistry();
    ~RescueIdRegistry();

    RescueIdRegistry(const RescueIdRegistry&) = delete;
    RescueIdRegistry& operator=(const RescueIdRegistry&) = delete;

    void Add(RescueObject* object);
    RescueObject* Find(int id) const;
    // Drops the entry of this id when it holds this very object (an object
    // being deleted while the registry lives); another object registered
    // under the id stays. Null never matches.
    void Remove(int id, RescueObject* object);

    // Incremented by every Add, duplicates included.
    int count = 0;

private:
    struct Impl;
    Impl* impl_;
};
