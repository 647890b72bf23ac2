#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"
#include "model/RescuePolyLine.h"

#include <cstdint>
#include <cstdio>

class RescueEdgeSet;
class RescueIOContext;
class RescueModel;
class RescuePolyLineStub;
class RescueString;
class RescueTrimLoop;
class RescueTrimVertexStub;
class RescueWireframe;
class RescueWireframeOwner;
class RescueWireframeStub;

// The trimming topology of a wireframe: trim vertices where poly lines
// meet, trim edges along one poly line between two trim vertices, trim
// loops of edges, and edge sets of boundary and interior loops.

// A poly-line node with an id and the poly lines that meet in it.
class RescueTrimVertex : public RescuePolyLineNode {
public:
    RescueTrimVertex(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueTrimVertex() override;
    // Stores the wireframe, then relinks the node part with its model.
    void Relink(RescueObject* wireframe) override;
    void Write(RescueIOContext& context, FILE* stream) override;
    virtual RescueWireframe* GetWireframe();
    virtual int16_t IsSameObject(RescueObject* other);
    virtual int16_t MatchesStub(RescueWireframeStub* stub);

    RescueObjectList PolyLineStubs; // RescuePolyLineStub, owned
    RescueWireframe* wireframe = nullptr;
};

// One poly line of a loop. The edge owns its poly-line stub, and each of
// its trim-vertex stubs while the matching flag is 1.
class RescueTrimEdge : public RescueObject {
public:
    // A new edge along the poly line, which must lie in a wireframe of a
    // model (the id comes from that model's context). The edge owns copies
    // of the poly line's end stubs.
    RescueTrimEdge(RescuePolyLine* polyLine, int value);
    RescueTrimEdge(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueTrimEdge() override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    // Resolves the poly-line stub (loading allowed) and brings the edge's
    // trim-vertex stubs in line with the poly line's end stubs.
    RescuePolyLine* GetPolyLine(RescueModel* model);

    // Replaces a trim-vertex stub by one the edge owns.
    void SetFirstStub(RescueTrimVertexStub* stub);
    void SetSecondStub(RescueTrimVertexStub* stub);

    RescuePolyLineStub* PolyLineStub = nullptr; // owned
    RescueTrimVertexStub* FirstStub = nullptr;
    uint16_t OwnsFirst = 0;
    RescueTrimVertexStub* SecondStub = nullptr;
    uint16_t OwnsSecond = 0;
    RescueTrimLoop* loop = nullptr;
    int Value = 0;

private:
    // Frees the stubs the edge owns.
    void Release();
};

// A closed sequence of trim edges with a class text and a face hint.
class RescueTrimLoop : public RescueObject {
public:
    // A new loop of the owner, appended to the owner's wireframe (the
    // owner's model must have its wireframe loaded).
    RescueTrimLoop(RescueWireframeOwner* owner, const char* loopClass);
    // Takes over the list of edges (the loops of version-5 edge sets).
    RescueTrimLoop(RescueIOContext& context, RescueObjectList* edges);
    RescueTrimLoop(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueTrimLoop() override;
    // Stores the wireframe and makes this the loop of every edge.
    void Relink(RescueObject* wireframe) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    void AddEdge(RescueTrimEdge* edge);
    int CountOfLoopEdge() const { return LoopEdges->Count(); }

    RescueObjectList* LoopEdges = nullptr; // RescueTrimEdge, owned, never null
    RescueString* LoopClass = nullptr;     // owned, never null
    int FaceHint = -1;
    RescueWireframe* wireframe = nullptr;
    RescueEdgeSet* edgeSet = nullptr;
    int PropertyId = 0;

private:
    // Frees the edges and the class text.
    void Release();
};

// Boundary and interior loops, and the object they belong to. An edge set
// read from a file has type code 0 until its first relink.
class RescueEdgeSet : public RescueObject {
public:
    // A new empty edge set in the owner's wireframe.
    explicit RescueEdgeSet(RescueWireframeOwner* owner);
    RescueEdgeSet(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueEdgeSet() override;
    // The first relink stores the wireframe and relinks the loops; later
    // relinks change nothing.
    void Relink(RescueObject* wireframe) override;
    // Writes through the I/O context of the wireframe's model.
    virtual void Write(FILE* stream);
    void WriteRecord(RescueIOContext& context, FILE* stream);

    void SetOwner(RescueObject* owner);
    // Appends the loop; a loop that sits in a wireframe's own trim-loop list
    // leaves it.
    void AddBoundaryLoop(RescueTrimLoop* loop);
    RescueTrimLoop* FindLoop(int objectId);

    int CountOfBoundaryLoop() const { return BoundaryLoops.Count(); }
    int CountOfInteriorLoop() const { return InteriorLoops.Count(); }

    RescueObjectList BoundaryLoops; // RescueTrimLoop, owned
    RescueObjectList InteriorLoops; // RescueTrimLoop, owned
    RescueWireframe* wireframe = nullptr;
    int OwnerTypeCode = 0;
    int OwnerId = 0;
};
