/*
 * Maps object ids to objects through a private Impl that the constructor allocates and the
 * destructor frees, keeping the hash table type out of the header. Add, Find and Remove each
 * forward to that one table.
 */
#include "core/RescueIdRegistry.h"

#include "core/RescueHashTable.h"
#include "core/RescueObject.h"

struct RescueIdRegistry::Impl {
    RescueHashTable<int, RescueObject> objects;
};

RescueIdRegistry::RescueIdRegistry() : impl_(new Impl) {}

RescueIdRegistry::~RescueIdRegistry() {
    delete impl_;
}

void RescueIdRegistry::Add(RescueObject* object) {
    if (!object) return;
    ++count;
    // Insert keeps the object already registered under this id.
    impl_->objects.Insert(object->id, object);
}

RescueObject* RescueIdRegistry::Find(int id) const {
    return impl_->objects.Find(id);
}

void RescueIdRegistry::Remove(RescueObject* object) {
    if (!object || impl_->objects.Find(object->id) != object) return;
    impl_->objects.Erase(object->id);
}
