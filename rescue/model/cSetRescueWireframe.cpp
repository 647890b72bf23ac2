#include "model/cSetRescueWireframe.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueProperty.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

constexpr int kEntryGrowth = 2000;

// The object as the class that the code names, or null.
template <class T> T* AsClass(RescueObject* object, int code) {
    return object && object->IsA(code) ? dynamic_cast<T*>(object) : nullptr;
}

} // namespace

RescueWireframeOwner* RescuePlacementOwner(RescueObject* entryOwner) {
    if (!entryOwner) return nullptr;
    switch (entryOwner->typeCode) {
    case RescueTypeSection:
    case RescueTypeReferenceSurface:
        // Sections and reference surfaces hold their own wireframes.
        return dynamic_cast<RescueWireframeOwner*>(entryOwner);
    case RescueTypeFaultIntersection: {
        // A fault intersection's trim loop goes to its first section.
        auto* intersection = dynamic_cast<RescueFaultIntersection*>(entryOwner);
        return intersection ? intersection->FirstSection : nullptr;
    }
    case RescueTypeProperty: {
        // A property's trim loop goes to the surface that holds the property.
        auto* property = dynamic_cast<RescueProperty*>(entryOwner);
        return property ? property->OwnerSurface : nullptr;
    }
    case RescueTypeGeobodySurface: {
        // Geobody surfaces and volumes put their edge sets into the
        // wireframe of their geobody.
        auto* surface = dynamic_cast<RescueGeobodySurface*>(entryOwner);
        return surface ? surface->Geobody() : nullptr;
    }
    case RescueTypeGeobodyVolume: {
        auto* volume = dynamic_cast<RescueGeobodyVolume*>(entryOwner);
        return volume ? volume->Geobody() : nullptr;
    }
    default:
        // Block-unit sides, block-unit horizon surfaces and macro volumes
        // name their wireframe owner through their own links; an owner
        // without such a rule leads to no wireframe.
        return nullptr;
    }
}

cSetRescueWireframe::cSetRescueWireframe() = default;

cSetRescueWireframe::~cSetRescueWireframe() {
    // Objects of entries that were never placed belong to nobody else.
    for (int i = 0; i < entryCount; ++i) delete entries[i]->object;
    FreeEntries();
    std::free(entries);
    Wireframes.Clear();
    for (RescueObjectList** pending : {&PendingPolyLines, &PendingTrimVertices}) {
        if (!*pending) continue;
        (*pending)->Clear();
        delete *pending;
        *pending = nullptr;
    }
}

int cSetRescueWireframe::AddEntry(RescueObject* object, RescueObject* owner,
                                  RescueWireframeStub* stub) {
    if (entryCount == entryCapacity) {
        int capacity = entryCapacity + kEntryGrowth;
        entries = static_cast<Entry**>(RescueReallocateOrThrow(entries, capacity, sizeof(Entry*)));
        entryCapacity = capacity;
    }
    entries[entryCount] = new Entry{object, owner, stub};
    return entryCount++;
}

const cSetRescueWireframe::Entry* cSetRescueWireframe::GetEntry(int index) const {
    if (index < 0 || index >= entryCount) return nullptr;
    return entries[index];
}

void cSetRescueWireframe::FreeEntries() {
    for (int i = 0; i < entryCount; ++i) delete entries[i];
    entryCount = 0;
}

void cSetRescueWireframe::ReadPolyLines(RescueIOContext& context, FILE* stream) {
    if (!PendingPolyLines) PendingPolyLines = new RescueObjectList;
    PendingPolyLines->ReadElements<RescuePolyLine>(context, stream);
}

void cSetRescueWireframe::ReadTrimVertices(RescueIOContext& context, FILE* stream) {
    if (!PendingTrimVertices) PendingTrimVertices = new RescueObjectList;
    PendingTrimVertices->ReadElements<RescueTrimVertex>(context, stream);
}

void cSetRescueWireframe::ReadWireframes(RescueIOContext& context, FILE* stream) {
    Wireframes.Clear();
    int stored = context.ReadInt(stream);
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        Wireframes.Append(new RescueWireframe(context, stream));
    }
}

void cSetRescueWireframe::AddWireframe(RescueWireframe* wireframe) {
    if (wireframe) Wireframes.Append(wireframe);
}

RescueWireframe* cSetRescueWireframe::FindWireframe(int objectId) const {
    return static_cast<RescueWireframe*>(Wireframes.FindById(objectId));
}

RescueWireframe* cSetRescueWireframe::GetWireframe(int index) const {
    return static_cast<RescueWireframe*>(Wireframes.GetItem(index));
}

int cSetRescueWireframe::WireframeCount() const {
    return Wireframes.Count();
}

// ---------------------------------------------------------------------------
// The placement pass

RescuePolyLine* cSetRescueWireframe::PendingPolyLine(int objectId) const {
    auto found = polyLinesById_.find(objectId);
    return found == polyLinesById_.end() ? nullptr : found->second;
}

RescueTrimVertex* cSetRescueWireframe::PendingTrimVertex(int objectId) const {
    auto found = trimVerticesById_.find(objectId);
    return found == trimVerticesById_.end() ? nullptr : found->second;
}

void cSetRescueWireframe::Relink(RescueModel* model) {
    for (int i = 0; i < Wireframes.Count(); ++i) Wireframes.GetItem(i)->Relink(model);
    if (!PendingPolyLines || !model || !model->IOContext) return;

    placingModel_ = model;
    // The look-ups "among the pending" find the first object with an id,
    // as a search of the list in order would.
    polyLinesById_.clear();
    trimVerticesById_.clear();
    for (int i = 0; i < PendingPolyLines->Count(); ++i) {
        auto* polyLine = static_cast<RescuePolyLine*>(PendingPolyLines->GetItem(i));
        polyLinesById_.emplace(polyLine->id, polyLine);
    }
    if (PendingTrimVertices) {
        for (int i = 0; i < PendingTrimVertices->Count(); ++i) {
            auto* vertex = static_cast<RescueTrimVertex*>(PendingTrimVertices->GetItem(i));
            trimVerticesById_.emplace(vertex->id, vertex);
        }
    }

    PlaceEntries();
    PlaceLeftovers();

    // Every pending object now belongs to a wireframe or is gone.
    for (RescueObjectList** pending : {&PendingPolyLines, &PendingTrimVertices}) {
        if (!*pending) continue;
        (*pending)->Forget();
        delete *pending;
        *pending = nullptr;
    }
    polyLinesById_.clear();
    trimVerticesById_.clear();
    placingModel_ = nullptr;
}

void cSetRescueWireframe::PlaceEntries() {
    skipped_.clear();
    for (int i = 0; i < entryCount; ++i) {
        const Entry entry = *entries[i];
        if (!entry.object) continue;
        RescueWireframeOwner* owner = RescuePlacementOwner(entry.owner);
        RescueWireframe* wireframe = owner ? owner->GetOrCreateWireframe() : nullptr;
        if (!wireframe || !AttachEntry(wireframe, entry)) skipped_.push_back(entry);
    }
    FreeEntries();

    for (int i = 0; i < PendingPolyLines->Count(); ++i) {
        SpreadFromPolyLine(static_cast<RescuePolyLine*>(PendingPolyLines->GetItem(i)));
    }
}

bool cSetRescueWireframe::AttachEntry(RescueWireframe* wireframe, const Entry& entry) {
    if (auto* edgeSet = AsClass<RescueEdgeSet>(entry.object, RescueTypeEdgeSet)) {
        edgeSet->Relink(wireframe);
        wireframe->AddEdgeSet(edgeSet);
        if (entry.stub) entry.stub->Bind(wireframe);
        edgeSet->SetOwner(entry.owner);
        for (RescueObjectList* loops : {&edgeSet->InteriorLoops, &edgeSet->BoundaryLoops}) {
            for (int i = 0; i < loops->Count(); ++i) {
                PlaceTrimLoop(wireframe, static_cast<RescueTrimLoop*>(loops->GetItem(i)));
            }
        }
        return true;
    }
    if (auto* loop = AsClass<RescueTrimLoop>(entry.object, RescueTypeTrimLoop)) {
        loop->Relink(wireframe);
        wireframe->AddTrimLoop(loop);
        if (entry.stub) entry.stub->Bind(wireframe);
        if (entry.owner && entry.owner->typeCode == RescueTypeProperty) {
            loop->PropertyId = entry.owner->id;
        }
        PlaceTrimLoop(wireframe, loop);
        return true;
    }
    return false;
}

void cSetRescueWireframe::PlaceTrimLoop(RescueWireframe* wireframe, RescueTrimLoop* loop) {
    for (int i = 0; i < loop->LoopEdges->Count(); ++i) {
        PlaceTrimEdge(wireframe, loop->LoopEdges->GetItem(i));
    }
}

void cSetRescueWireframe::PlaceTrimEdge(RescueWireframe* wireframe, RescueObject* edgeObject) {
    auto* edge = AsClass<RescueTrimEdge>(edgeObject, RescueTypeTrimEdge);
    if (!edge || !edge->PolyLineStub) return;
    RescuePolyLine* polyLine = PendingPolyLine(edge->PolyLineStub->ObjectId());
    if (!polyLine) return;
    if (!polyLine->wireframe) {
        polyLine->Relink(wireframe);
        wireframe->AddPolyLine(polyLine);
        PlacePolyLine(wireframe, polyLine);
    }
    edge->PolyLineStub->Bind(polyLine->wireframe);
    // The edge's own stubs to the two end vertices, owned by the edge.
    RescueIOContext& context = *placingModel_->IOContext;
    if (RescueTrimVertexStub* end = polyLine->FirstEnd) {
        edge->SetFirstStub(new RescueTrimVertexStub(context, end->wireframeId, end->objectId));
    }
    if (RescueTrimVertexStub* end = polyLine->SecondEnd) {
        edge->SetSecondStub(new RescueTrimVertexStub(context, end->wireframeId, end->objectId));
    }
}

void cSetRescueWireframe::PlacePolyLine(RescueWireframe* wireframe, RescuePolyLine* polyLine) {
    PlaceTrimVertex(wireframe, polyLine->FirstEnd);
    PlaceTrimVertex(wireframe, polyLine->SecondEnd);
    RescueIOContext& context = *placingModel_->IOContext;
    for (RescueTrimVertexStub* end : {polyLine->FirstEnd, polyLine->SecondEnd}) {
        if (!end) continue;
        if (RescueTrimVertex* vertex = end->Resolve(placingModel_, 1)) {
            vertex->PolyLineStubs.Append(new RescuePolyLineStub(context, polyLine));
        }
    }
}

void cSetRescueWireframe::PlaceTrimVertex(RescueWireframe* wireframe, RescueWireframeStub* stub) {
    if (!stub) return;
    RescueTrimVertex* vertex = PendingTrimVertex(stub->ObjectId());
    if (!vertex) return;
    if (!vertex->GetWireframe()) {
        vertex->Relink(wireframe);
        wireframe->AddTrimVertex(vertex);
    }
    stub->Bind(vertex->GetWireframe());
}

bool cSetRescueWireframe::JoinThroughEnd(RescuePolyLine* polyLine, bool first) {
    RescueTrimVertexStub* end = first ? polyLine->FirstEnd : polyLine->SecondEnd;
    RescueTrimVertexStub* other = first ? polyLine->SecondEnd : polyLine->FirstEnd;
    RescueTrimVertex* vertex = end ? PendingTrimVertex(end->ObjectId()) : nullptr;
    if (!vertex || !vertex->GetWireframe()) return false;
    RescueWireframe* wireframe = vertex->GetWireframe();
    polyLine->Relink(wireframe);
    wireframe->AddPolyLine(polyLine);
    // Both ends are bound: the one the poly line joined through and the
    // other, whose vertex comes into the same wireframe when it is pending.
    PlaceTrimVertex(wireframe, end);
    PlaceTrimVertex(wireframe, other);
    return true;
}

// A poly line without a wireframe joins the wireframe of a vertex at one of
// its ends; the spreading then goes on from both end vertices to every
// pending poly line that meets there and has no wireframe. The walk keeps
// an explicit stack and visits in exactly the order of the recursive
// definition (poly line: join, then first end vertex, then second; vertex:
// its poly-line stubs in list order), since the order of addition is the
// order of the wireframes' lists.
void cSetRescueWireframe::SpreadFromPolyLine(RescuePolyLine* start) {
    struct Frame {
        RescuePolyLine* polyLine; // a poly-line frame when set
        RescueTrimVertex* vertex; // else a vertex frame
        int step;                 // poly line: next end; vertex: next stub
    };
    std::vector<Frame> stack;
    stack.push_back({start, nullptr, -1});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.polyLine) {
            RescuePolyLine* polyLine = top.polyLine;
            if (top.step < 0) {
                if (polyLine->wireframe) {
                    stack.pop_back();
                    continue;
                }
                if (!JoinThroughEnd(polyLine, true)) JoinThroughEnd(polyLine, false);
                if (!polyLine->wireframe) {
                    stack.pop_back();
                    continue;
                }
                top.step = 0;
            }
            if (top.step >= 2) {
                stack.pop_back();
                continue;
            }
            RescueTrimVertexStub* end = top.step == 0 ? polyLine->FirstEnd : polyLine->SecondEnd;
            ++top.step;
            RescueTrimVertex* vertex = end ? end->Resolve(placingModel_, 1) : nullptr;
            if (vertex) stack.push_back({nullptr, vertex, 0});
            continue;
        }
        RescueObject* stub = top.vertex->PolyLineStubs.GetItem(top.step);
        if (!stub) {
            stack.pop_back();
            continue;
        }
        ++top.step;
        RescuePolyLine* next = PendingPolyLine(static_cast<RescuePolyLineStub*>(stub)->ObjectId());
        if (next && !next->wireframe) stack.push_back({next, nullptr, -1});
    }
}

void cSetRescueWireframe::DropEntryObject(const Entry& entry) {
    if (RescueWireframeStub* stub = entry.stub) {
        if (stub->typeCode == RescueTypeEdgeSetStub) {
            auto* edgeSetStub = static_cast<RescueEdgeSetStub*>(stub);
            if (edgeSetStub->object == entry.object) edgeSetStub->object = nullptr;
        } else if (stub->typeCode == RescueTypeTrimLoopStub) {
            auto* loopStub = static_cast<RescueTrimLoopStub*>(stub);
            if (loopStub->object == entry.object) loopStub->object = nullptr;
        }
    }
    delete entry.object;
}

// The leftover rule. Let F be the first wireframe of the set. Entries whose
// owner led to no wireframe (or whose wireframe could not be had) are
// attached to F as they would have been to their own wireframe; then every
// pending poly line without a wireframe goes into F, and then every pending
// trim vertex without one. Without F all of them are deleted.
void cSetRescueWireframe::PlaceLeftovers() {
    RescueWireframe* first = GetWireframe(0);
    std::vector<Entry> skipped;
    skipped.swap(skipped_);
    for (const Entry& entry : skipped) {
        if (!first) {
            if (AsClass<RescueEdgeSet>(entry.object, RescueTypeEdgeSet) ||
                AsClass<RescueTrimLoop>(entry.object, RescueTypeTrimLoop)) {
                DropEntryObject(entry);
            }
            continue;
        }
        AttachEntry(first, entry);
    }
    for (int i = 0; i < PendingPolyLines->Count(); ++i) {
        auto* polyLine = static_cast<RescuePolyLine*>(PendingPolyLines->GetItem(i));
        if (polyLine->wireframe) continue;
        if (first) {
            polyLine->Relink(first);
            first->AddPolyLine(polyLine);
            PlacePolyLine(first, polyLine);
        } else {
            delete polyLine;
        }
    }
    if (!PendingTrimVertices) return;
    for (int i = 0; i < PendingTrimVertices->Count(); ++i) {
        auto* vertex = static_cast<RescueTrimVertex*>(PendingTrimVertices->GetItem(i));
        if (vertex->GetWireframe()) continue;
        if (first) {
            vertex->Relink(first);
            first->AddTrimVertex(vertex);
        } else {
            delete vertex;
        }
    }
}
