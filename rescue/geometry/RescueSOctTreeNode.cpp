#include "geometry/RescueSOctTreeNode.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectSet.h"
#include "geometry/RescueTriangulatedSurface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

RescueSOctTreeNode::RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface) {
    ReadScratch scratch;
    RescueIOContext* context = surface ? surface->IOContext() : nullptr;
    if (!context) return;
    try {
        Read(*context, stream, surface, scratch, 1);
    } catch (...) {
        Release();
        throw;
    }
}

RescueSOctTreeNode::RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface,
                                       ReadScratch& scratch)
    : RescueSOctTreeNode(stream, surface, scratch, 1) {}

RescueSOctTreeNode::RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface,
                                       ReadScratch& scratch, int depth) {
    RescueIOContext* context = surface ? surface->IOContext() : nullptr;
    if (!context) return;
    // The destructor does not run for a constructor that throws (a 64-bit
    // value too large, an allocation): the children read so far go here.
    try {
        Read(*context, stream, surface, scratch, depth);
    } catch (...) {
        Release();
        throw;
    }
}

RescueSOctTreeNode::RescueSOctTreeNode(const float box[6]) {
    for (int i = 0; i < 6; ++i) Box[i] = box[i];
}

void RescueSOctTreeNode::Read(RescueIOContext& context, FILE* stream,
                              RescueTriangulatedSurface* surface, ReadScratch& scratch, int depth) {
    context.ReadFloatArray(Box, 6, 0, stream);
    const int hasSet = context.ReadInt(stream);
    if (context.StreamFailed()) return;
    if (hasSet == 1) {
        VertexSet = new RescueTypedSet;
        ReadSet(context, stream, surface, scratch);
        if (context.StreamFailed()) return;
    }
    for (int i = 0; i < 8 && !context.StreamFailed(); ++i) {
        const int present = context.ReadInt(stream);
        if (context.StreamFailed() || present != 1) continue;
        if (depth >= kMaxReadDepth) {
            RescueRefuseCount(context,
                              "Triangulated surface %d: octree nodes nest more than %d levels.",
                              surface->Id(), kMaxReadDepth);
            return;
        }
        Children[i] = new RescueSOctTreeNode(stream, surface, scratch, depth + 1);
    }
    RescueReadRecordEnd(context, stream);
}

void RescueSOctTreeNode::ReadSet(RescueIOContext& context, FILE* stream,
                                 RescueTriangulatedSurface* surface, ReadScratch& scratch) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed() || count <= 0) return;
    if (!RescueCountFits(context, stream, count, RescueValueKind::Int)) {
        RescueRefuseCount(context,
                          "Triangulated surface %d: octree node vertex count %d is more than "
                          "the file holds.",
                          surface->Id(), count);
        return;
    }
    // The positions are read at once (the file holds them, as the count
    // check found); when the stream fails among them, the positions before
    // the one that met the failure count, as when they are read one by one.
    std::vector<int32_t>& positions = scratch.positions;
    positions.resize(static_cast<size_t>(count));
    int64_t stored = context.ReadInts(positions.data(), count, stream);
    if (context.StreamFailed() && stored > 0) --stored;

    // Each position names the vertex at that place in the surface's list; one
    // outside it names none and is skipped, and a vertex named again is
    // dropped: the set keeps each vertex once, in the order first named.
    void* const* vertices = surface->VertexArray();
    const uint32_t vertexCount = static_cast<uint32_t>(surface->VertexCount());
    std::vector<RescueObject*>& members = scratch.members;
    members.clear();
    members.reserve(static_cast<size_t>(stored));
    auto take = [&](RescueTriangleVertex* vertex) {
        members.push_back(vertex);
        if (scratch.countOnVertices && vertex->octreeSets++ == 0) vertex->octreeNode = this;
    };
    // Positions that rise from one to the next, the last within the list,
    // name each vertex once: a writer lists a set in the order its vertices
    // have in the list, and then nothing needs to be looked for. Otherwise a
    // few positions are compared with each other; more are marked in an
    // array over the vertex list, which the reads sharing the scratch share.
    const int32_t* at = positions.data();
    int64_t previous = -1;
    bool rising = true;
    for (int64_t k = 0; k < stored; ++k) {
        const int64_t position = static_cast<uint32_t>(at[k]);
        rising &= position > previous;
        previous = position;
    }
    constexpr int64_t kCompared = 16;
    if (rising && previous < static_cast<int64_t>(vertexCount)) {
        members.resize(static_cast<size_t>(stored));
        RescueObject** member = members.data();
        if (RescueTriangleVertex* const block = scratch.inOrder) {
            for (int64_t k = 0; k < stored; ++k) member[k] = block + static_cast<uint32_t>(at[k]);
        } else {
            for (int64_t k = 0; k < stored; ++k) {
                member[k] =
                    static_cast<RescueTriangleVertex*>(vertices[static_cast<uint32_t>(at[k])]);
            }
        }
        if (scratch.countOnVertices) {
            for (int64_t k = 0; k < stored; ++k) {
                auto* vertex = static_cast<RescueTriangleVertex*>(member[k]);
                if (vertex->octreeSets++ == 0) vertex->octreeNode = this;
            }
        }
    } else if (stored <= kCompared) {
        for (int64_t k = 0; k < stored; ++k) {
            const uint32_t position = static_cast<uint32_t>(positions[static_cast<size_t>(k)]);
            if (position >= vertexCount) continue;
            auto* vertex = static_cast<RescueTriangleVertex*>(vertices[position]);
            if (std::find(members.begin(), members.end(), vertex) == members.end()) take(vertex);
        }
    } else {
        if (scratch.lastNode.size() < vertexCount) scratch.lastNode.resize(vertexCount, 0);
        if (++scratch.node == 0) {
            // After 2^32 - 1 node reads the marks start again.
            std::fill(scratch.lastNode.begin(), scratch.lastNode.end(), 0);
            scratch.node = 1;
        }
        const uint32_t node = scratch.node;
        uint32_t* lastNode = scratch.lastNode.data();
        for (int64_t k = 0; k < stored; ++k) {
            const uint32_t position = static_cast<uint32_t>(positions[static_cast<size_t>(k)]);
            if (position >= vertexCount || lastNode[position] == node) continue;
            lastNode[position] = node;
            take(static_cast<RescueTriangleVertex*>(vertices[position]));
        }
    }
    VertexSet->set->AppendNew(members.data(), static_cast<int>(members.size()));
    if (!scratch.countOnVertices && !members.empty()) scratch.uncounted = true;
}

RescueSOctTreeNode::~RescueSOctTreeNode() {
    Release();
}

void RescueSOctTreeNode::Release() {
    if (VertexSet) {
        for (int k = 0; k < VertexSet->Count(); ++k) {
            auto* vertex = static_cast<RescueTriangleVertex*>(VertexSet->GetItem(k));
            --vertex->octreeSets;
            if (vertex->octreeNode == this) vertex->octreeNode = nullptr;
        }
    }
    delete VertexSet;
    VertexSet = nullptr;
    // The subtree is taken apart with a stack of its own: every node on it
    // has had its children moved onto the stack before it is deleted, so no
    // destructor below this one walks further.
    std::vector<RescueSOctTreeNode*> pending;
    for (RescueSOctTreeNode*& child : Children) {
        if (child) pending.push_back(child);
        child = nullptr;
    }
    while (!pending.empty()) {
        RescueSOctTreeNode* node = pending.back();
        pending.pop_back();
        for (RescueSOctTreeNode*& child : node->Children) {
            if (child) pending.push_back(child);
            child = nullptr;
        }
        delete node;
    }
}

int RescueSOctTreeNode::VertexCount() {
    return VertexSet ? VertexSet->Count() : 0;
}

RescueTriangleVertex* RescueSOctTreeNode::GetVertex(int index) {
    if (!VertexSet) return nullptr;
    // The set holds only vertices (AddVertex and the reader add nothing
    // else).
    return static_cast<RescueTriangleVertex*>(VertexSet->GetItem(index));
}

RescueSOctTreeNode* RescueSOctTreeNode::GetChild(int i) const {
    if (i < 0 || i > 7) return nullptr;
    return Children[i];
}

int16_t RescueSOctTreeNode::IsLeaf() const {
    for (const RescueSOctTreeNode* child : Children) {
        if (child) return 0;
    }
    return 1;
}

namespace {

// Everything of a node's record before its child entries.
void WriteHead(RescueSOctTreeNode& node, RescueIOContext& context, FILE* stream) {
    for (float value : node.Box) context.WriteFloat(value, stream);
    context.WriteInt(node.VertexSet ? 1 : 0, stream);
    if (!node.VertexSet) return;
    const int count = node.VertexSet->Count();
    context.WriteInt(count, stream);
    for (int k = 0; k < count; ++k) {
        auto* vertex = static_cast<RescueTriangleVertex*>(node.VertexSet->GetItem(k));
        context.WriteInt(vertex ? vertex->Index : -1, stream);
    }
}

} // namespace

void RescueSOctTreeNode::Write(RescueIOContext& context, FILE* stream) {
    // Depth first with a stack of (node, next child entry): a node's head,
    // then each child entry with the child's whole record, then its keyed
    // block.
    struct Frame {
        RescueSOctTreeNode* node;
        int next;
    };
    std::vector<Frame> stack;
    WriteHead(*this, context, stream);
    stack.push_back({this, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == 8) {
            RescueWriteRecordEnd(context, stream);
            stack.pop_back();
            continue;
        }
        RescueSOctTreeNode* child = frame.node->Children[frame.next++];
        context.WriteInt(child ? 1 : 0, stream);
        if (!child) continue;
        WriteHead(*child, context, stream);
        stack.push_back({child, 0}); // frame is not used past this point
    }
}

RescueSOctTreeNode* RescueSOctTreeNode::AddChild(int i, const float box[6]) {
    if (i < 0 || i > 7) return nullptr;
    RescueSOctTreeNode* child = new RescueSOctTreeNode(box);
    delete Children[i];
    Children[i] = child;
    return child;
}

void RescueSOctTreeNode::AddVertex(RescueTriangleVertex* vertex) {
    if (!VertexSet) VertexSet = new RescueTypedSet;
    if (vertex) AddMember(vertex);
}

void RescueSOctTreeNode::AddMember(RescueTriangleVertex* vertex) {
    const int before = VertexSet->Count();
    VertexSet->Add(vertex);
    if (VertexSet->Count() == before) return;
    if (vertex->octreeSets++ == 0) vertex->octreeNode = this;
}

void RescueSOctTreeNode::RemoveMember(RescueTriangleVertex* vertex) {
    if (!VertexSet || !VertexSet->Remove(vertex)) return;
    --vertex->octreeSets;
    if (vertex->octreeNode == this) vertex->octreeNode = nullptr;
}

void RescueSOctTreeNode::ForgetVertex(RescueTriangleVertex* vertex) {
    std::vector<RescueSOctTreeNode*> pending{this};
    while (!pending.empty()) {
        RescueSOctTreeNode* node = pending.back();
        pending.pop_back();
        node->RemoveMember(vertex);
        for (RescueSOctTreeNode* child : node->Children) {
            if (child) pending.push_back(child);
        }
    }
}

int RescueSOctTreeNode::Depth() const {
    struct Level {
        const RescueSOctTreeNode* node;
        int depth;
    };
    int deepest = 0;
    std::vector<Level> pending{{this, 1}};
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        if (level.depth > deepest) deepest = level.depth;
        for (const RescueSOctTreeNode* child : level.node->Children) {
            if (child) pending.push_back({child, level.depth + 1});
        }
    }
    return deepest;
}
