#include "core/RescueObject.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectSet.h"

#include <atomic>
#include <climits>

int16_t RescueObject::NameEquals(const char*) {
    return 0;
}

int16_t RescueObject::IsA(int code) {
    return code == RescueTypeObject ? 1 : 0;
}

RescueObject::~RescueObject() = default;

void RescueObject::Relink(RescueObject*) {}

void RescueObject::ReadId(RescueIOContext& context, FILE* stream) {
    id = context.ReadInt(stream);
    if (context.NextId <= id) context.NextId = id == INT_MAX ? INT_MAX : id + 1;
}

RescueHistoryObject::RescueHistoryObject(RescueIOContext& context, int code)
    : RescueObject(context, code) {}

int16_t RescueHistoryObject::IsA(int code) {
    return code == RescueTypeHistoryObject || code == RescueTypeObject ? 1 : 0;
}

namespace {

// Installed by every history made, possibly on several threads at once,
// always with the same call.
std::atomic<RescueHistoryForgetCall> historyForget{nullptr};

} // namespace

void RescueInstallHistoryForget(RescueHistoryForgetCall call) {
    historyForget.store(call, std::memory_order_relaxed);
}

void RescueHistoryForget(RescueObject* history, RescueHistoryObject* object, int list) {
    const RescueHistoryForgetCall call = historyForget.load(std::memory_order_relaxed);
    if (history && call) call(history, object, list);
}

namespace {

// Detaches the object from every history in one of its link sets, then
// deletes the set. Each history leaves the set before it is asked to forget
// the object, so the loop ends even when a history does not call back.
void DetachHistories(RescueTypedSet*& links, RescueHistoryObject* object, int list) {
    if (!links) return;
    while (RescueObject* history = links->GetItem(0)) {
        links->Remove(history);
        RescueHistoryForget(history, object, list);
    }
    delete links;
    links = nullptr;
}

} // namespace

RescueHistoryObject::~RescueHistoryObject() {
    DetachHistories(FirstHistoryLinks, this, 1);
    DetachHistories(SecondHistoryLinks, this, 2);
}

void RescueHistoryObject::AddFirstHistoryLink(RescueObject* history) {
    if (!FirstHistoryLinks) FirstHistoryLinks = new RescueTypedSet;
    FirstHistoryLinks->Add(history);
}

void RescueHistoryObject::AddSecondHistoryLink(RescueObject* history) {
    if (!SecondHistoryLinks) SecondHistoryLinks = new RescueTypedSet;
    SecondHistoryLinks->Add(history);
}

void RescueHistoryObject::RemoveFirstHistoryLink(RescueObject* history) {
    if (FirstHistoryLinks) FirstHistoryLinks->Remove(history);
}

void RescueHistoryObject::RemoveSecondHistoryLink(RescueObject* history) {
    if (SecondHistoryLinks) SecondHistoryLinks->Remove(history);
}
