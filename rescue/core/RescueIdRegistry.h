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
    // Drops the entry of the object's id when it holds that very object;
    // an entry of another object under the same id stays.
    void Remove(RescueObject* object);

    // Incremented by every Add, duplicates included.
    int count = 0;

private:
    struct Impl;
    Impl* impl_;
};
