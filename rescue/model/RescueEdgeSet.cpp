/*
 * Reads, writes and relinks the trimming topology of a wireframe: trim vertices, trim edges, trim
 * loops and edge sets. Each reader follows the context's ReadFileVersion and each writer mirrors
 * it with FileVersion, adding or dropping fields at versions 6, 23, 24, 27, 28 and 29. An edge set
 * holds its boundary and interior loops, each loop holds its edges, and each edge holds its
 * poly-line stub and, while its flags say so, its trim-vertex stubs. Relink passes the wireframe
 * down from edge set to loop to edge and sets each back pointer. Objects made in memory take their
 * ids from the I/O context of a model, and the reading constructors free what they built when a
 * read throws.
 */
#include "model/RescueEdgeSet.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <initializer_list>
#include <memory>

namespace {

// The context a new wireframe object takes its id from.
RescueIOContext& ContextOfPolyLine(RescuePolyLine* polyLine) {
    RescueIOContext* context = polyLine ? RescueWireframeContext(polyLine->wireframe) : nullptr;
    // Throwing here, inside the base initializer, means no edge is built without a context to take
    // its id from.
    if (!context) throw RescueException("Trim edge needs a poly line in a wireframe of a model");
    return *context;
}

RescueIOContext& ContextOfOwner(RescueWireframeOwner* owner) {
    RescueModel* model = owner ? owner->GetModel() : nullptr;
    // A model without an I/O context is refused like a missing model, because new objects take
    // their ids from that context.
    if (!model || !model->IOContext) {
        throw RescueException("Wireframe object needs an owner in a model");
    }
    return *model->IOContext;
}

void WriteStubOrZeros(RescueWireframeStub* stub, RescueIOContext& context, FILE* stream) {
    // Without a stub, two zero ints are written where its ids go, so the record keeps the layout a
    // reader expects.
    if (stub) {
        stub->WriteIds(context, stream);
    } else {
        context.WriteInt(0, stream);
        context.WriteInt(0, stream);
    }
}

template <class Element>
void WriteElements(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    // The count comes first and then each element, the layout ReadElements reads back; the cast
    // assumes every item in the list is an Element.
    context.WriteInt(list.Count(), stream);
    for (int i = 0; i < list.Count(); ++i) {
        static_cast<Element*>(list.GetItem(i))->Write(context, stream);
    }
}

// Brings one trim-vertex stub of an edge in line with the matching end stub
// of its poly line.
void AlignStub(RescueTrimVertexStub*& stub, uint16_t& owns, const RescueTrimVertexStub* end,
               RescueIOContext* context) {
    // A poly line with no end stub here leaves the edge's stub as it is.
    if (!end) return;
    if (!stub) {
        // Without a context no stub can be made, so the edge keeps none.
        if (!context) return;
        stub = new RescueTrimVertexStub(*context, end->wireframeId, end->objectId);
        owns = 1;
        return;
    }
    // Stubs are compared by object id only; when the vertex differs, the edge's stub becomes a
    // copy of the end's.
    if (stub->objectId != end->objectId) stub->CopyFrom(*end);
}

// Owns a list of trim edges until a loop takes it over.
struct EdgeListDeleter {
    void operator()(RescueObjectList* edges) const {
        // The list is cleared before it is deleted, as a loop's Release does, so edges read before
        // a throw go the same way as a loop's edges.
        edges->Clear();
        delete edges;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Trim vertices

RescueTrimVertex::RescueTrimVertex(RescueIOContext& context, FILE* stream)
    : RescuePolyLineNode(context, stream, RescueTypeTrimVertex) {
    const int v = context.ReadFileVersion;
    // A read that throws (an 8-byte value out of range) frees the stubs read
    // so far; the node part frees its own lists.
    try {
        ReadId(context, stream);
        if (v < 23) {
            // The poly lines meeting here, by id: read and dropped.
            int stored = context.ReadInt(stream);
            // The loop stops once the stream fails, so a bad count cannot keep it reading.
            for (int i = 0; i < stored && !context.StreamFailed(); ++i) context.ReadInt(stream);
        }
        // From version 28 the stubs of the meeting poly lines are kept; versions 23 to 27 store no
        // list at all.
        if (v >= 28) PolyLineStubs.ReadElements<RescuePolyLineStub>(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        PolyLineStubs.Clear();
        throw;
    }
}

RescueTrimVertex::~RescueTrimVertex() {
    PolyLineStubs.Clear();
}

int16_t RescueTrimVertex::IsA(int code) {
    return code == RescueTypeTrimVertex || RescuePolyLineNode::IsA(code);
}

void RescueTrimVertex::Relink(RescueObject* owner) {
    wireframe = RescueWireframeOf(owner);
    RescuePolyLineNode::Relink(wireframe ? wireframe->model : nullptr);
}

void RescueTrimVertex::Write(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; Trim Vertex", stream);
    RescuePolyLineNode::Write(context, stream);
    context.WriteInt(id, stream);
    // A vertex written for versions 23 to 27 drops its stubs; before 23 only each stub's object id
    // is written, matching the ints the reader drops.
    if (v < 23 || v >= 28) {
        context.WriteInt(PolyLineStubs.Count(), stream);
        for (int i = 0; i < PolyLineStubs.Count(); ++i) {
            auto* stub = static_cast<RescuePolyLineStub*>(PolyLineStubs.GetItem(i));
            if (v < 23) {
                context.WriteInt(stub->ObjectId(), stream);
            } else {
                stub->WriteIds(context, stream);
            }
        }
    }
    RescueWriteRecordEnd(context, stream);
}

RescueWireframe* RescueTrimVertex::GetWireframe() {
    return wireframe;
}

int16_t RescueTrimVertex::IsSameObject(RescueObject* other) {
    return other == this;
}

int16_t RescueTrimVertex::MatchesStub(RescueWireframeStub* stub) {
    // Only the object id is compared.
    return stub && stub->ObjectId() == id;
}

// ---------------------------------------------------------------------------
// Trim edges

RescueTrimEdge::RescueTrimEdge(RescuePolyLine* polyLine, int value)
    : RescueObject(ContextOfPolyLine(polyLine), RescueTypeTrimEdge), Value(value) {
    // Looked up again for the stubs; the base-class call has already thrown for a poly line
    // without a context.
    RescueIOContext& context = ContextOfPolyLine(polyLine);
    PolyLineStub = new RescuePolyLineStub(context, polyLine);
    // Copies, so that the edge never refers to stubs its poly line deletes.
    if (polyLine->FirstEnd) {
        auto* first = new RescueTrimVertexStub(context, *polyLine->FirstEnd);
        first->CopyFrom(*polyLine->FirstEnd);
        // SetFirstStub marks the copy as owned by the edge.
        SetFirstStub(first);
    }
    if (polyLine->SecondEnd) {
        auto* second = new RescueTrimVertexStub(context, *polyLine->SecondEnd);
        second->CopyFrom(*polyLine->SecondEnd);
        SetSecondStub(second);
    }
}

RescueTrimEdge::RescueTrimEdge(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeTrimEdge) {
    const int v = context.ReadFileVersion;
    try {
        // Version 29 adds the edge's own id and its two trim-vertex stubs; older edges get vertex
        // stubs only when GetPolyLine aligns them.
        if (v >= 29) ReadId(context, stream);
        if (v < 28) {
            int polyLineId = context.ReadInt(stream);
            // Before 28 only the poly line's object id is stored, so the stub is built with 0
            // before that id.
            PolyLineStub = new RescuePolyLineStub(context, 0, polyLineId);
            if (v == 27) {
                // Version 27 stores two more ints here; they are read and dropped, and Write puts
                // zeros back.
                context.ReadInt(stream);
                context.ReadInt(stream);
            }
        } else {
            PolyLineStub = new RescuePolyLineStub(context, stream);
        }
        if (v >= 29) {
            SetFirstStub(new RescueTrimVertexStub(context, stream));
            SetSecondStub(new RescueTrimVertexStub(context, stream));
        }
        Value = context.ReadInt(stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

RescueTrimEdge::~RescueTrimEdge() {
    Release();
}

void RescueTrimEdge::Release() {
    delete PolyLineStub;
    PolyLineStub = nullptr;
    // SetFirstStub(nullptr) deletes a stub only while OwnsFirst is set, then clears the flag.
    SetFirstStub(nullptr);
    SetSecondStub(nullptr);
}

int16_t RescueTrimEdge::IsA(int code) {
    return code == RescueTypeTrimEdge || code == RescueTypeObject;
}

void RescueTrimEdge::SetFirstStub(RescueTrimVertexStub* stub) {
    // The FirstStub != stub test keeps a stub passed in a second time from being deleted while it
    // is stored.
    if (OwnsFirst && FirstStub != stub) delete FirstStub;
    FirstStub = stub;
    // Any non-null stub passed in becomes owned, wherever it came from.
    OwnsFirst = stub ? 1 : 0;
}

void RescueTrimEdge::SetSecondStub(RescueTrimVertexStub* stub) {
    if (OwnsSecond && SecondStub != stub) delete SecondStub;
    SecondStub = stub;
    OwnsSecond = stub ? 1 : 0;
}

void RescueTrimEdge::Write(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; Trim Edge", stream);
    if (v >= 29) context.WriteInt(id, stream);
    if (v < 28) {
        context.WriteInt(PolyLineStub ? PolyLineStub->ObjectId() : 0, stream);
        if (v == 27) {
            context.WriteInt(0, stream);
            context.WriteInt(0, stream);
        }
    } else {
        WriteStubOrZeros(PolyLineStub, context, stream);
    }
    if (v >= 29) {
        // Missing vertex stubs are replaced by owned zero stubs so that a version-29 record always
        // holds both; writing can therefore change the edge.
        if (!FirstStub) SetFirstStub(new RescueTrimVertexStub(context, 0, 0));
        if (!SecondStub) SetSecondStub(new RescueTrimVertexStub(context, 0, 0));
        FirstStub->WriteIds(context, stream);
        SecondStub->WriteIds(context, stream);
    }
    context.WriteInt(Value, stream);
    RescueWriteRecordEnd(context, stream);
}

RescuePolyLine* RescueTrimEdge::GetPolyLine(RescueModel* model) {
    RescuePolyLine* polyLine = PolyLineStub ? PolyLineStub->Resolve(model, 1) : nullptr;
    if (!polyLine) return nullptr;
    RescueIOContext* context = RescueWireframeContext(polyLine->wireframe);
    // A poly line whose wireframe gives no context falls back to the given model's context for any
    // stub AlignStub must make.
    if (!context && model) context = model->IOContext;
    AlignStub(FirstStub, OwnsFirst, polyLine->FirstEnd, context);
    AlignStub(SecondStub, OwnsSecond, polyLine->SecondEnd, context);
    return polyLine;
}

// ---------------------------------------------------------------------------
// Trim loops

RescueTrimLoop::RescueTrimLoop(RescueWireframeOwner* owner, const char* loopClass)
    : RescueObject(ContextOfOwner(owner), RescueTypeTrimLoop) {
    LoopEdges = new RescueObjectList;
    LoopClass = new RescueString(loopClass ? loopClass : "");
    // The owner is used without a check; ContextOfOwner in the base initializer has already thrown
    // for a null owner.
    wireframe = owner->GetOrCreateWireframe();
    // With no wireframe the loop is attached nowhere, though it is still fully built.
    if (wireframe) wireframe->AddTrimLoop(this);
}

RescueTrimLoop::RescueTrimLoop(RescueIOContext& context, RescueObjectList* edges)
    : RescueObject(context, RescueTypeTrimLoop) {
    // A null list is replaced by a fresh empty one, keeping LoopEdges non-null.
    LoopEdges = edges ? edges : new RescueObjectList;
    LoopClass = new RescueString;
}

RescueTrimLoop::RescueTrimLoop(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeTrimLoop) {
    const int v = context.ReadFileVersion;
    // Allocated before the try so that Release has a list to clear on any throw.
    LoopEdges = new RescueObjectList;
    try {
        if (v >= 24) ReadId(context, stream);
        // Before version 23 no class text is stored, and the loop gets an empty one; FaceHint
        // keeps -1 before 28 and PropertyId keeps 0 before 29.
        LoopClass = v >= 23 ? new RescueString(context, stream) : new RescueString;
        if (v >= 28) FaceHint = context.ReadInt(stream);
        if (v >= 29) PropertyId = context.ReadInt(stream);
        LoopEdges->ReadElements<RescueTrimEdge>(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

RescueTrimLoop::~RescueTrimLoop() {
    Release();
}

void RescueTrimLoop::Release() {
    delete LoopClass;
    LoopClass = nullptr;
    // The null check lets Release run after an earlier call has already cleared the fields.
    if (LoopEdges) LoopEdges->Clear();
    delete LoopEdges;
    LoopEdges = nullptr;
}

int16_t RescueTrimLoop::IsA(int code) {
    return code == RescueTypeTrimLoop || code == RescueTypeObject;
}

void RescueTrimLoop::AddEdge(RescueTrimEdge* edge) {
    // The loop takes the edge into its owned list and becomes the edge's back pointer.
    LoopEdges->Append(edge);
    edge->loop = this;
}

void RescueTrimLoop::Relink(RescueObject* owner) {
    wireframe = RescueWireframeOf(owner);
    for (int i = 0; i < LoopEdges->Count(); ++i) {
        auto* edge = static_cast<RescueTrimEdge*>(LoopEdges->GetItem(i));
        // Each edge is relinked with the wireframe, not with the loop; the back pointer is set
        // separately.
        edge->Relink(wireframe);
        edge->loop = this;
    }
}

void RescueTrimLoop::Write(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; trim loop", stream);
    if (v >= 24) context.WriteInt(id, stream);
    if (v >= 23) LoopClass->Write(context, stream);
    if (v >= 28) context.WriteInt(FaceHint, stream);
    if (v >= 29) context.WriteInt(PropertyId, stream);
    WriteElements<RescueTrimEdge>(*LoopEdges, context, stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Edge sets

RescueEdgeSet::RescueEdgeSet(RescueWireframeOwner* owner)
    : RescueObject(ContextOfOwner(owner), RescueTypeEdgeSet) {
    wireframe = owner->GetOrCreateWireframe();
    if (wireframe) wireframe->AddEdgeSet(this);
}

// Built with type code 0; Relink uses that 0 as the sign that it has not run yet and then sets the
// real code.
RescueEdgeSet::RescueEdgeSet(RescueIOContext& context, FILE* stream) : RescueObject(context, 0) {
    const int v = context.ReadFileVersion;
    try {
        if (v >= 28) ReadId(context, stream);
        if (v >= 29) {
            // The type code and id of the object the edge set belongs to, as SetOwner stores them.
            OwnerTypeCode = context.ReadInt(stream);
            OwnerId = context.ReadInt(stream);
        }
        if (v >= 6) {
            BoundaryLoops.ReadElements<RescueTrimLoop>(context, stream);
            InteriorLoops.ReadElements<RescueTrimLoop>(context, stream);
        } else {
            // Two bare edge lists: one boundary loop, then one interior loop.
            for (RescueObjectList* loops : {&BoundaryLoops, &InteriorLoops}) {
                // The unique_ptr frees the edge list if reading it or building the loop throws;
                // once the loop holds the list, release hands it over.
                std::unique_ptr<RescueObjectList, EdgeListDeleter> edges(new RescueObjectList);
                edges->ReadElements<RescueTrimEdge>(context, stream);
                loops->Append(new RescueTrimLoop(context, edges.get()));
                edges.release();
            }
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        BoundaryLoops.Clear();
        InteriorLoops.Clear();
        throw;
    }
}

RescueEdgeSet::~RescueEdgeSet() {
    BoundaryLoops.Clear();
    InteriorLoops.Clear();
}

int16_t RescueEdgeSet::IsA(int code) {
    return code == RescueTypeEdgeSet || code == RescueTypeObject;
}

void RescueEdgeSet::Relink(RescueObject* owner) {
    // A set made in memory already has its type code, so its Relink does nothing.
    if (typeCode != 0) return;
    typeCode = RescueTypeEdgeSet;
    wireframe = RescueWireframeOf(owner);
    for (RescueObjectList* loops : {&BoundaryLoops, &InteriorLoops}) {
        for (int i = 0; i < loops->Count(); ++i) {
            auto* loop = static_cast<RescueTrimLoop*>(loops->GetItem(i));
            loop->Relink(wireframe);
            loop->edgeSet = this;
        }
    }
}

void RescueEdgeSet::Write(FILE* stream) {
    RescueIOContext* context = RescueWireframeContext(wireframe);
    // Without a context from the wireframe nothing is written.
    if (context) WriteRecord(*context, stream);
}

void RescueEdgeSet::WriteRecord(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; edge set", stream);
    if (v >= 28) context.WriteInt(id, stream);
    if (v >= 29) {
        context.WriteInt(OwnerTypeCode, stream);
        context.WriteInt(OwnerId, stream);
    }
    if (v >= 6) {
        WriteElements<RescueTrimLoop>(BoundaryLoops, context, stream);
        WriteElements<RescueTrimLoop>(InteriorLoops, context, stream);
    } else {
        // Before version 6 an edge set is two bare edge lists, one boundary
        // loop and one interior loop: the first loop of each is written.
        for (RescueObjectList* loops : {&BoundaryLoops, &InteriorLoops}) {
            // Loops after the first are not written; an empty loop list or a loop without an edge
            // list is written as a count of 0.
            auto* loop = static_cast<RescueTrimLoop*>(loops->GetItem(0));
            if (loop && loop->LoopEdges) {
                WriteElements<RescueTrimEdge>(*loop->LoopEdges, context, stream);
            } else {
                context.WriteInt(0, stream);
            }
        }
    }
    RescueWriteRecordEnd(context, stream);
}

void RescueEdgeSet::SetOwner(RescueObject* owner) {
    if (!owner) return;
    // The owner's current type code and id are copied, so later changes to the owner are not
    // followed.
    OwnerTypeCode = owner->typeCode;
    OwnerId = owner->id;
}

void RescueEdgeSet::AddBoundaryLoop(RescueTrimLoop* loop) {
    if (!loop) return;
    BoundaryLoops.Append(loop);
    if (loop->wireframe) {
        // For example, a loop made by the owner constructor joins the wireframe's trim loops and
        // moves here when it becomes a boundary loop.
        loop->wireframe->TrimLoops->Remove(loop);
        loop->wireframe = nullptr;
    }
    loop->edgeSet = this;
}

RescueTrimLoop* RescueEdgeSet::FindLoop(int objectId) {
    // Boundary loops are searched first, so an id found in both lists gives the boundary loop; the
    // result is null when neither list holds it.
    if (RescueObject* found = BoundaryLoops.FindById(objectId)) {
        return static_cast<RescueTrimLoop*>(found);
    }
    return static_cast<RescueTrimLoop*>(InteriorLoops.FindById(objectId));
}
