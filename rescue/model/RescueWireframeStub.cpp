/*
 * Refers to an object inside a wireframe by wireframe id and object id, the pair that is read and
 * written, and caches the wireframe and the object once they are found. ResolveIn does the lookup
 * for every kind. It drops the cached wireframe when the global generation has moved and finds the
 * wireframe in the model's set by id, loading it when allowed. It drops the cached object when the
 * wireframe's change count differs from the recorded one, then searches the list chosen by the
 * caller and checks the type. Stubs built from a live object take its wireframe and id and start
 * with the object cached.
 */
#include "model/RescueWireframeStub.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

namespace {

// Free functions, because ResolveIn selects the list through a function pointer.
RescueObjectList* PolyLinesOf(RescueWireframe* w) {
    return w->PolyLines;
}
RescueObjectList* TrimVerticesOf(RescueWireframe* w) {
    return w->TrimVertices;
}
RescueObjectList* EdgeSetsOf(RescueWireframe* w) {
    return w->EdgeSets;
}

} // namespace

// ---------------------------------------------------------------------------
// Base

RescueWireframeStub::RescueWireframeStub(RescueIOContext& context, int typeCode)
    : RescueObject(context, typeCode) {}

RescueWireframeStub::RescueWireframeStub(RescueIOContext& context, int typeCode, FILE* stream)
    : RescueObject(context, typeCode) {
    // Read in the same order that WriteIds writes them.
    wireframeId = context.ReadInt(stream);
    objectId = context.ReadInt(stream);
}

RescueWireframeStub::RescueWireframeStub(RescueIOContext& context, int typeCode, int wireframeId_,
                                         int objectId_)
    : RescueObject(context, typeCode), wireframeId(wireframeId_), objectId(objectId_) {}

RescueWireframeStub::~RescueWireframeStub() = default;

int16_t RescueWireframeStub::IsA(int code) {
    // Stops at RescueTypeObject, because the stub derives from RescueObject and not from the
    // history object.
    return code == RescueTypeWireframeStub || code == RescueTypeObject;
}

int RescueWireframeStub::ObjectId() {
    return objectId;
}

void RescueWireframeStub::WriteReference(RescueIOContext& context, FILE* stream) {
    WriteIds(context, stream);
}

void RescueWireframeStub::WriteIds(RescueIOContext& context, FILE* stream) {
    context.WriteInt(wireframeId, stream);
    context.WriteInt(objectId, stream);
}

// The generation is recorded even for a null target. A null target clears the cache but keeps the
// ids, so a later resolve looks the wireframe up again.
void RescueWireframeStub::Bind(RescueWireframe* target) {
    wireframe = target;
    wireframeGeneration = RescueWireframe::Generation();
    if (!target) return;
    wireframeId = target->id;
    changeCount = target->changeCount;
}

RescueWireframe* RescueWireframeStub::CachedWireframe() const {
    // This returns null once any wireframe has been destroyed since caching, even when this one
    // still exists.
    if (wireframeGeneration != RescueWireframe::Generation()) return nullptr;
    return wireframe;
}

void RescueWireframeStub::TakeWireframeOf(RescueWireframe* holder) {
    wireframe = holder;
    wireframeGeneration = RescueWireframe::Generation();
    wireframeId = holder ? holder->id : 0;
    // Change counts start at zero and only rise, so -1 never matches and forces a search. With a
    // holder, its current count is copied, so the object cached next to it counts as current.
    changeCount = holder ? holder->changeCount : -1;
}

RescueObject* RescueWireframeStub::ResolveIn(RescueModel* model, uint16_t allowLoad,
                                             RescueObject* cached,
                                             RescueObjectList* (*listOf)(RescueWireframe*),
                                             int kindCode) {
    // A wireframe cached before some wireframe was destroyed may be gone:
    // forget it, and the object with it, without touching either.
    if (wireframe && wireframeGeneration != RescueWireframe::Generation()) {
        wireframe = nullptr;
        cached = nullptr;
        changeCount = -1;
    }
    // The lookup needs both a model and its wireframe set; without them the stub resolves to null.
    if (!wireframe && model && model->WireframeSet) {
        wireframe = model->WireframeSet->FindWireframe(wireframeId);
        wireframeGeneration = RescueWireframe::Generation();
    }
    if (!wireframe) return nullptr;
    // An unloaded wireframe has no live objects, so the cached one is dropped. When allowLoad is
    // 0, or the load fails, the search below runs on the unloaded lists and usually finds nothing.
    if (!wireframe->loaded) {
        cached = nullptr;
        if (allowLoad) wireframe->Load();
    }
    // Example: the stub recorded 2, and the wireframe was unloaded and reloaded, so it is now at
    // 4. The object is searched for again by id.
    if (cached && changeCount != wireframe->changeCount) cached = nullptr;
    if (cached) return cached;
    RescueObject* found = listOf(wireframe)->FindById(objectId);
    // An object with the right id but of another kind counts as not found.
    if (found && !found->IsA(kindCode)) found = nullptr;
    // The count is recorded even when nothing was found, so the next call with a null cache
    // searches again anyway.
    changeCount = wireframe->changeCount;
    return found;
}

// ---------------------------------------------------------------------------
// Poly-line stubs

RescuePolyLineStub::RescuePolyLineStub(RescueIOContext& context, FILE* stream)
    : RescueWireframeStub(context, RescueTypePolyLineStub, stream) {}

RescuePolyLineStub::RescuePolyLineStub(RescueIOContext& context, int wireframeId_, int objectId_)
    : RescueWireframeStub(context, RescueTypePolyLineStub, wireframeId_, objectId_) {}

RescuePolyLineStub::RescuePolyLineStub(RescueIOContext& context, RescuePolyLine* polyLine)
    : RescueWireframeStub(context, RescueTypePolyLineStub) {
    if (!polyLine) return;
    // The poly line's wireframe and its change count are taken now, so the object cached below is
    // current until that wireframe changes.
    TakeWireframeOf(polyLine->wireframe);
    objectId = polyLine->id;
    object = polyLine;
}

int16_t RescuePolyLineStub::IsA(int code) {
    return code == RescueTypePolyLineStub || RescueWireframeStub::IsA(code);
}

RescuePolyLine* RescuePolyLineStub::Resolve(RescueModel* model, uint16_t allowLoad) {
    // The result is written back, so a failed resolve also clears the cache.
    object = static_cast<RescuePolyLine*>(
        ResolveIn(model, allowLoad, object, PolyLinesOf, RescueTypePolyLine));
    return object;
}

// ---------------------------------------------------------------------------
// Trim-vertex stubs

RescueTrimVertexStub::RescueTrimVertexStub(RescueIOContext& context, FILE* stream)
    : RescueWireframeStub(context, RescueTypeTrimVertexStub, stream) {}

RescueTrimVertexStub::RescueTrimVertexStub(RescueIOContext& context, int wireframeId_,
                                           int objectId_)
    : RescueWireframeStub(context, RescueTypeTrimVertexStub, wireframeId_, objectId_) {}

// Only the ids are copied, so the first resolve of the new stub looks everything up.
RescueTrimVertexStub::RescueTrimVertexStub(RescueIOContext& context,
                                           const RescueTrimVertexStub& other)
    : RescueWireframeStub(context, RescueTypeTrimVertexStub, other.wireframeId, other.objectId) {}

int16_t RescueTrimVertexStub::IsA(int code) {
    return code == RescueTypeTrimVertexStub || RescueWireframeStub::IsA(code);
}

// The cache is copied together with its generation and change count, so the copy's cache is valid
// exactly when the source's is.
void RescueTrimVertexStub::CopyFrom(const RescueTrimVertexStub& other) {
    wireframeId = other.wireframeId;
    objectId = other.objectId;
    wireframe = other.wireframe;
    wireframeGeneration = other.wireframeGeneration;
    changeCount = other.changeCount;
    object = other.object;
}

bool RescueTrimVertexStub::Matches(const RescueObject* candidate) const {
    // Only the object id is compared; the wireframe id is not.
    return candidate && objectId == candidate->id;
}

RescueTrimVertex* RescueTrimVertexStub::Resolve(RescueModel* model, uint16_t allowLoad) {
    object = static_cast<RescueTrimVertex*>(
        ResolveIn(model, allowLoad, object, TrimVerticesOf, RescueTypeTrimVertex));
    return object;
}

// ---------------------------------------------------------------------------
// Edge-set stubs

RescueEdgeSetStub::RescueEdgeSetStub(RescueIOContext& context, FILE* stream)
    : RescueWireframeStub(context, RescueTypeEdgeSetStub, stream) {}

RescueEdgeSetStub::RescueEdgeSetStub(RescueIOContext& context, RescueEdgeSet* edgeSet)
    : RescueWireframeStub(context, RescueTypeEdgeSetStub) {
    if (!edgeSet) return;
    TakeWireframeOf(edgeSet->wireframe);
    objectId = edgeSet->id;
    object = edgeSet;
}

int16_t RescueEdgeSetStub::IsA(int code) {
    return code == RescueTypeEdgeSetStub || RescueWireframeStub::IsA(code);
}

RescueEdgeSet* RescueEdgeSetStub::Resolve(RescueModel* model, uint16_t allowLoad) {
    object = static_cast<RescueEdgeSet*>(
        ResolveIn(model, allowLoad, object, EdgeSetsOf, RescueTypeEdgeSet));
    return object;
}

// ---------------------------------------------------------------------------
// Trim-loop stubs

RescueTrimLoopStub::RescueTrimLoopStub(RescueIOContext& context, FILE* stream)
    : RescueWireframeStub(context, RescueTypeTrimLoopStub, stream) {}

RescueTrimLoopStub::RescueTrimLoopStub(RescueIOContext& context, RescueTrimLoop* loop)
    : RescueWireframeStub(context, RescueTypeTrimLoopStub) {
    if (!loop) return;
    TakeWireframeOf(loop->wireframe);
    objectId = loop->id;
    object = loop;
}

int16_t RescueTrimLoopStub::IsA(int code) {
    return code == RescueTypeTrimLoopStub || RescueWireframeStub::IsA(code);
}

// Reads a counted list of edge-set stubs, each being a wireframe id and an object id.
void RescueReadEdgeSetStubs(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    list.ReadElements<RescueEdgeSetStub>(context, stream);
}
