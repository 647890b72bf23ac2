#include "core/RescueObjectList.h"

#include "core/RescueObject.h"
#include "core/RescueString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kInitialCapacity = 10;
constexpr int kGrowth = 10;

void** AllocateSlots(void** items, int capacity) {
    void** grown =
        static_cast<void**>(std::realloc(items, sizeof(void*) * static_cast<size_t>(capacity)));
    if (!grown) throw std::bad_alloc();
    return grown;
}

} // namespace

RescueObjectList::RescueObjectList()
    : items(AllocateSlots(nullptr, kInitialCapacity)), capacity(kInitialCapacity) {}

RescueObjectList::~RescueObjectList() {
    std::free(items);
}

void RescueObjectList::Append(void* item) {
    if (count == capacity) {
        if (capacity > INT_MAX - kGrowth) throw std::bad_alloc();
        items = AllocateSlots(items, capacity + kGrowth);
        capacity += kGrowth;
    }
    items[count++] = item;
}

RescueObject* RescueObjectList::GetItem(int index) const {
    return static_cast<RescueObject*>(GetSlot(index));
}

void* RescueObjectList::GetSlot(int index) const {
    if (index < 0 || index >= count) return nullptr;
    return items[index];
}

RescueObject* RescueObjectList::FindById(int id) const {
    for (int i = 0; i < count; ++i) {
        RescueObject* item = static_cast<RescueObject*>(items[i]);
        if (item && item->id == id) return item;
    }
    return nullptr;
}

void RescueObjectList::Remove(void* item) {
    for (int i = 0; i < count; ++i) {
        if (items[i] != item) continue;
        std::memmove(items + i, items + i + 1, sizeof(void*) * static_cast<size_t>(count - i - 1));
        --count;
        return;
    }
}

void RescueObjectList::Forget() {
    count = 0;
}

void RescueObjectList::Clear() {
    RescueDeleteListItems<RescueObject>(items, count);
    count = 0;
}

void RescueObjectList::DeleteAll() {
    RescueDeleteListItems<RescueObject>(items, count);
    ReleaseArray();
}

void RescueObjectList::DeleteAllStrings() {
    RescueDeleteListItems<RescueString>(items, count);
    ReleaseArray();
}

void RescueObjectList::ClearStrings() {
    RescueDeleteListItems<RescueString>(items, count);
    count = 0;
}

void RescueObjectList::ReleaseArray() {
    std::free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

void RescueObjectList::RelinkAll(RescueObject* owner) {
    for (int i = 0; i < count; ++i) static_cast<RescueObject*>(items[i])->Relink(owner);
}
