#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueEdgeSet;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescuePolyLine;
class RescueTrimLoop;
class RescueTrimVertex;
class RescueWireframe;

// A lazy reference to a poly line, trim vertex, edge set or trim loop that
// lives in some wireframe. A file stores only the pair (wireframe id, object
// id); the stub finds the wireframe in the model's wireframe set and the
// object in that wireframe's list on first use and caches both.
//
// The cache is guarded twice. The wireframe's change count, copied into the
// stub when the object is looked up, rises on every load and unload of the
// wireframe, so a stub whose wireframe dropped its contents looks the object
// up again. The wireframe generation (RescueWireframe::Generation) rises
// whenever any wireframe is destroyed, so a stub whose cached wireframe may
// be gone drops it without touching it and finds the wireframe again by id.
//
// Only the four kinds are ever created. A stub's own id comes from the
// context's counter; the stub record holds no id of its own.
class RescueWireframeStub : public RescueObject {
public:
    int16_t IsA(int code) override;
    ~RescueWireframeStub() override;

    // The id of the referenced object.
    virtual int ObjectId();
    // Writes the stub as a reference: the two ids.
    virtual void WriteReference(RescueIOContext& context, FILE* stream);
    // Writes the wireframe id, then the object id, as two ints.
    virtual void WriteIds(RescueIOContext& context, FILE* stream);

    // Caches the wireframe and takes its id and change count; the cached
    // object is left as it is.
    void Bind(RescueWireframe* target);

    // The cached wireframe, or null when it is not cached or may have been
    // destroyed since it was cached.
    RescueWireframe* CachedWireframe() const;

    int wireframeId = 0;
    int objectId = 0;
    int changeCount = -1;
    RescueWireframe* wireframe = nullptr;
    // RescueWireframe::Generation when the wireframe was cached.
    uint64_t wireframeGeneration = 0;

protected:
    RescueWireframeStub(RescueIOContext& context, int typeCode);
    RescueWireframeStub(RescueIOContext& context, int typeCode, FILE* stream);
    RescueWireframeStub(RescueIOContext& context, int typeCode, int wireframeId, int objectId);

    // Caches the wireframe that holds an object the stub is made from.
    void TakeWireframeOf(RescueWireframe* holder);
    // The resolution shared by the kinds; `listOf` names the wireframe list
    // that holds objects of the kind and `kindCode` their type code.
    RescueObject* ResolveIn(RescueModel* model, uint16_t allowLoad, RescueObject* cached,
                            RescueObjectList* (*listOf)(RescueWireframe*), int kindCode);
};

class RescuePolyLineStub : public RescueWireframeStub {
public:
    RescuePolyLineStub(RescueIOContext& context, FILE* stream);
    RescuePolyLineStub(RescueIOContext& context, int wireframeId, int objectId);
    // Refers to the poly line in the wireframe that holds it.
    RescuePolyLineStub(RescueIOContext& context, RescuePolyLine* polyLine);
    int16_t IsA(int code) override;

    // The poly line, looked up in the wireframe's poly lines; null when it
    // does not resolve. With allowLoad set an unloaded wireframe is loaded.
    RescuePolyLine* Resolve(RescueModel* model, uint16_t allowLoad);

    RescuePolyLine* object = nullptr;
};

class RescueTrimVertexStub : public RescueWireframeStub {
public:
    RescueTrimVertexStub(RescueIOContext& context, FILE* stream);
    RescueTrimVertexStub(RescueIOContext& context, int wireframeId, int objectId);
    // Copies only the two ids of the other stub.
    RescueTrimVertexStub(RescueIOContext& context, const RescueTrimVertexStub& other);
    int16_t IsA(int code) override;

    // Copies the whole state: both ids, the cached wireframe with its
    // generation, the change count and the cached object.
    void CopyFrom(const RescueTrimVertexStub& other);
    // Whether the stub refers to an object with this object's id.
    bool Matches(const RescueObject* candidate) const;
    RescueTrimVertex* Resolve(RescueModel* model, uint16_t allowLoad);

    RescueTrimVertex* object = nullptr;
};

class RescueEdgeSetStub : public RescueWireframeStub {
public:
    RescueEdgeSetStub(RescueIOContext& context, FILE* stream);
    // Refers to the edge set in the wireframe that holds it (wireframe id 0
    // when it is in none).
    RescueEdgeSetStub(RescueIOContext& context, RescueEdgeSet* edgeSet);
    int16_t IsA(int code) override;

    RescueEdgeSet* Resolve(RescueModel* model, uint16_t allowLoad);

    RescueEdgeSet* object = nullptr;
};

// Trim-loop stubs are read, kept and written; nothing resolves them.
class RescueTrimLoopStub : public RescueWireframeStub {
public:
    RescueTrimLoopStub(RescueIOContext& context, FILE* stream);
    RescueTrimLoopStub(RescueIOContext& context, RescueTrimLoop* loop);
    int16_t IsA(int code) override;

    RescueTrimLoop* object = nullptr;
};

// The list reader of edge-set stubs: the list is cleared, then an int count
// and that many stub records are read.
void RescueReadEdgeSetStubs(RescueObjectList& list, RescueIOContext& context, FILE* stream);
