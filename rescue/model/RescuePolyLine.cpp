/*
 * Reads, relinks and writes a wireframe's poly lines and their inner nodes; each node carries
 * optional lists of UV, BUG and UVT kind records. The record layout follows the file version: node
 * coordinates are floats before 7, BUG lists start at 23 and UVT lists at 30, each inner node has
 * a kind code before it from 27, and from 28 the ends are stub records rather than bare ids. When
 * a read throws, a constructor releases what it already owns and rethrows. Relink runs after
 * reading and turns stored ids into pointers through the model reached from the owner. Write
 * produces the layout that the read expects for the context's FileVersion.
 */
#include "model/RescuePolyLine.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <initializer_list>
#include <memory>

namespace {

// Node-kind lists: an int count, then that many records. A list that reads
// with no element is left null.
// Owns a node-kind list and its items until the node takes it.
struct KindListDeleter {
    // Empties the list before deleting it, since it owns the items.
    void operator()(RescueObjectList* list) const {
        list->Clear();
        delete list;
    }
};

// Returns null for a zero or negative count. Reading stops early once the stream fails, so a list
// may hold fewer records than stored. If a Kind constructor throws, the unique_ptr frees the list
// and the records already appended.
template <class Kind> RescueObjectList* ReadKindList(RescueIOContext& context, FILE* stream) {
    int stored = context.ReadInt(stream);
    if (stored <= 0) return nullptr;
    std::unique_ptr<RescueObjectList, KindListDeleter> list(new RescueObjectList);
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        list->Append(new Kind(context, stream));
    }
    // This happens when the stream had already failed before the first record.
    if (list->Count() == 0) return nullptr;
    return list.release();
}

// A missing list is written as count 0.
template <class Kind>
void WriteKindList(const RescueObjectList* list, RescueIOContext& context, FILE* stream) {
    // A null list writes count 0, which reads back as null.
    int n = list ? list->Count() : 0;
    context.WriteInt(n, stream);
    for (int i = 0; i < n; ++i) {
        static_cast<Kind*>(list->GetItem(i))->Write(context, stream);
    }
}

template <class Kind> void RelinkKindList(RescueObjectList* list, RescueObject* model) {
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) list->GetItem(i)->Relink(model);
}

// The node kind written before each inner node from version 27 on, and the
// kind whose node record is followed by one more int.
constexpr int kNodeKindWithExtraInt = RescueTypePolyLineNodeKind66;

} // namespace

// dynamic_cast yields null both for an owner that is no model and for a null owner, and the kind
// Relinks then do nothing.
RescueModel* RescueModelOf(RescueObject* owner) {
    return dynamic_cast<RescueModel*>(owner);
}

// ---------------------------------------------------------------------------
// Poly-line nodes

RescuePolyLineNode::RescuePolyLineNode(RescueIOContext& context, FILE* stream)
    : RescuePolyLineNode(context, stream, RescueTypePolyLineNode) {}

// ReadFileVersion picks the layout here, while Write uses FileVersion.
RescuePolyLineNode::RescuePolyLineNode(RescueIOContext& context, FILE* stream, int typeCode)
    : RescueObject(context, typeCode) {
    const int v = context.ReadFileVersion;
    if (v < 7) {
        X = context.ReadFloat(stream);
        Y = context.ReadFloat(stream);
        Z = context.ReadFloat(stream);
    } else {
        X = context.ReadDouble(stream);
        Y = context.ReadDouble(stream);
        Z = context.ReadDouble(stream);
    }
    // A constructor that throws does not run its own destructor, so the lists read so far are
    // freed here.
    try {
        UVNodes = ReadKindList<RescuePolyLineNodeUV>(context, stream);
        if (v >= 23) BUGNodes = ReadKindList<RescuePolyLineNodeBUG>(context, stream);
        if (v >= 30) UVTNodes = ReadKindList<RescuePolyLineNodeUVT>(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

RescuePolyLineNode::~RescuePolyLineNode() {
    Release();
}

void RescuePolyLineNode::Release() {
    RescueDeleteList(UVNodes);
    RescueDeleteList(BUGNodes);
    RescueDeleteList(UVTNodes);
}

int16_t RescuePolyLineNode::IsA(int code) {
    return code == RescueTypePolyLineNode || code == RescueTypeObject;
}

// The same model is passed on to each kind record.
void RescuePolyLineNode::Relink(RescueObject* model) {
    RelinkKindList<RescuePolyLineNodeUV>(UVNodes, model);
    RelinkKindList<RescuePolyLineNodeBUG>(BUGNodes, model);
}

void RescuePolyLineNode::Write(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; PolyLineNode", stream);
    // Before version 7 a node is stored in floats.
    if (v < 7) {
        // Narrows to float for the older layout, so precision beyond float is lost in those files.
        context.WriteFloat(static_cast<float>(X), stream);
        context.WriteFloat(static_cast<float>(Y), stream);
        context.WriteFloat(static_cast<float>(Z), stream);
    } else {
        context.WriteDouble(X, stream);
        context.WriteDouble(Y, stream);
        context.WriteDouble(Z, stream);
    }
    WriteKindList<RescuePolyLineNodeUV>(UVNodes, context, stream);
    if (v >= 23) WriteKindList<RescuePolyLineNodeBUG>(BUGNodes, context, stream);
    if (v >= 30) WriteKindList<RescuePolyLineNodeUVT>(UVTNodes, context, stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Node kinds

RescuePolyLineNodeUV::RescuePolyLineNodeUV(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypePolyLineNodeUV) {
    U = context.ReadFloat(stream);
    V = context.ReadFloat(stream);
    IJSurfaceId = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

int16_t RescuePolyLineNodeUV::IsA(int code) {
    return code == RescueTypePolyLineNodeUV || code == RescueTypeObject;
}

// The stored id is resolved here against the model the owner leads to.
void RescuePolyLineNodeUV::Relink(RescueObject* owner) {
    RescueModel* model = RescueModelOf(owner);
    if (!model) return;
    const RescueIOContext* context = model->IOContext;
    // With no context, the id is read the newer way, as an IJ surface id.
    if (context && context->ReadFileVersion < 23) {
        // Older files name the surface; its first IJ surface is meant.
        RescueSurface* surface = RescueAsSurface(model->FindSurface(IJSurfaceId));
        IJSurface = surface ? surface->FirstIJSurface() : nullptr;
    } else {
        IJSurface = model->FindIJSurface(IJSurfaceId);
    }
}

void RescuePolyLineNodeUV::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; PolyLineNodeUV", stream);
    context.WriteFloat(U, stream);
    context.WriteFloat(V, stream);
    context.WriteInt(IJSurfaceId, stream);
    RescueWriteRecordEnd(context, stream);
}

RescuePolyLineNodeBUG::RescuePolyLineNodeBUG(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypePolyLineNodeBUG) {
    Value = context.ReadInt(stream);
    Parameter = context.ReadFloat(stream);
    GeometryId = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

int16_t RescuePolyLineNodeBUG::IsA(int code) {
    return code == RescueTypePolyLineNodeBUG || code == RescueTypeObject;
}

void RescuePolyLineNodeBUG::Relink(RescueObject* owner) {
    RescueModel* model = RescueModelOf(owner);
    if (!model) return;
    // Pointer to the geometry whose id was stored, looked up in the model.
    Geometry = model->FindGeometry(GeometryId);
}

void RescuePolyLineNodeBUG::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; PolyLineNodeBUG", stream);
    context.WriteInt(Value, stream);
    context.WriteFloat(Parameter, stream);
    context.WriteInt(GeometryId, stream);
    RescueWriteRecordEnd(context, stream);
}

RescuePolyLineNodeUVT::RescuePolyLineNodeUVT(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypePolyLineNodeUVT) {
    U = context.ReadFloat(stream);
    V = context.ReadFloat(stream);
    Value = context.ReadInt(stream);
    ObjectId = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

int16_t RescuePolyLineNodeUVT::IsA(int code) {
    return code == RescueTypePolyLineNodeUVT || code == RescueTypeObject;
}

void RescuePolyLineNodeUVT::Write(RescueIOContext& context, FILE* stream) {
    // A record with no stored id but a linked object takes that object's id, which is also kept in
    // ObjectId.
    if (ObjectId == 0 && Object) ObjectId = Object->id;
    context.WriteComment("; PolyLineNodeUVT", stream);
    context.WriteFloat(U, stream);
    context.WriteFloat(V, stream);
    context.WriteInt(Value, stream);
    context.WriteInt(ObjectId, stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Poly lines

RescuePolyLine::RescuePolyLine(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypePolyLine) {
    const int v = context.ReadFileVersion;
    // The two end stubs and the inner nodes are owned here, so a throw releases them before it
    // leaves the constructor.
    try {
        ReadId(context, stream);
        if (v < 28) {
            // Older files store the bare ids of the two end vertices.
            int first = context.ReadInt(stream);
            int second = context.ReadInt(stream);
            // Each bare id becomes a stub with 0 in its first field.
            FirstEnd = new RescueTrimVertexStub(context, 0, first);
            SecondEnd = new RescueTrimVertexStub(context, 0, second);
            if (v == 27) {
                // Version 27 stores four more ints after the end ids; they are read and dropped.
                for (int i = 0; i < 4; ++i) context.ReadInt(stream);
            }
        } else {
            FirstEnd = new RescueTrimVertexStub(context, stream);
            SecondEnd = new RescueTrimVertexStub(context, stream);
        }
        RescueReadRecordEnd(context, stream);
        int stored = context.ReadInt(stream);
        // Reading stops once the stream fails, leaving the nodes read so far.
        for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
            // Every entry becomes a plain node, whatever its kind.
            int kind = v >= 27 ? context.ReadInt(stream) : RescueTypePolyLineNode;
            InnerNodes.Append(new RescuePolyLineNode(context, stream));
            // This kind's record has one trailing int, which is read and dropped.
            if (kind == kNodeKindWithExtraInt) context.ReadInt(stream);
        }
    } catch (...) {
        Release();
        throw;
    }
}

RescuePolyLine::~RescuePolyLine() {
    Release();
}

void RescuePolyLine::Release() {
    InnerNodes.Clear();
    delete FirstEnd;
    FirstEnd = nullptr;
    delete SecondEnd;
    SecondEnd = nullptr;
}

int16_t RescuePolyLine::IsA(int code) {
    return code == RescueTypePolyLine || code == RescueTypeObject;
}

void RescuePolyLine::Relink(RescueObject* owner) {
    // If the owner is not a wireframe, the model passed to the nodes is null and their kind
    // records stay unlinked.
    wireframe = RescueWireframeOf(owner);
    RescueObject* model = wireframe ? wireframe->model : nullptr;
    for (int i = 0; i < InnerNodes.Count(); ++i) InnerNodes.GetItem(i)->Relink(model);
}

int16_t RescuePolyLine::IsSameObject(RescueObject* other) {
    return other == this;
}

int16_t RescuePolyLine::MatchesStub(RescueWireframeStub* stub) {
    return stub && stub->ObjectId() == id;
}

void RescuePolyLine::Write(FILE* stream) {
    // Nothing is written when the wireframe gives no context.
    RescueIOContext* context = RescueWireframeContext(wireframe);
    if (context) WriteRecord(*context, stream);
}

void RescuePolyLine::WriteReference(FILE* stream) {
    RescueIOContext* context = RescueWireframeContext(wireframe);
    if (!context) return;
    // A reference is two ints: the wireframe's id, then this line's id.
    context->WriteInt(wireframe->id, stream);
    context->WriteInt(id, stream);
}

void RescuePolyLine::WriteRecord(RescueIOContext& context, FILE* stream) {
    const int v = context.FileVersion;
    context.WriteComment("; PolyLine", stream);
    context.WriteInt(id, stream);
    if (v < 28) {
        // A missing end is written as id 0; version 27 gets four zeros to fill the ints the reader
        // drops.
        context.WriteInt(FirstEnd ? FirstEnd->ObjectId() : 0, stream);
        context.WriteInt(SecondEnd ? SecondEnd->ObjectId() : 0, stream);
        if (v == 27) {
            for (int i = 0; i < 4; ++i) context.WriteInt(0, stream);
        }
    } else {
        for (RescueTrimVertexStub* end : {FirstEnd, SecondEnd}) {
            if (end) {
                end->WriteIds(context, stream);
            } else {
                // Two zero ints fill the place of a missing end.
                context.WriteInt(0, stream);
                context.WriteInt(0, stream);
            }
        }
    }
    RescueWriteRecordEnd(context, stream);
    context.WriteInt(InnerNodes.Count(), stream);
    for (int i = 0; i < InnerNodes.Count(); ++i) {
        // Every node is written with the plain node kind, so no trailing int follows it.
        if (v >= 27) context.WriteInt(RescueTypePolyLineNode, stream);
        static_cast<RescuePolyLineNode*>(InnerNodes.GetItem(i))->Write(context, stream);
    }
}

RescueTrimVertex* RescuePolyLine::FirstEndVertex() {
    if (!FirstEnd) return nullptr;
    // The end is resolved against the wireframe's model, or null when there is no wireframe.
    return FirstEnd->Resolve(wireframe ? wireframe->model : nullptr, 1);
}

RescueTrimVertex* RescuePolyLine::SecondEndVertex() {
    if (!SecondEnd) return nullptr;
    return SecondEnd->Resolve(wireframe ? wireframe->model : nullptr, 1);
}
