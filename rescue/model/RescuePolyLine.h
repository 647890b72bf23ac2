#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"

#include <cstdint>
#include <cstdio>

class RescueGeometry;
class RescueIOContext;
class RescueModel;
class RescueTrimVertex;
class RescueTrimVertexStub;
class RescueWireframe;
class RescueWireframeStub;

// A point of a poly line in double precision, which may also locate itself
// on other objects of the model through three lists of node kinds. Its
// record carries no object id: every node read takes the context's next id.
// The trim vertex is a node too, so this record is also the first half of
// every trim-vertex record.
class RescuePolyLineNode : public RescueObject {
public:
    RescuePolyLineNode(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescuePolyLineNode() override;
    // Relinks the UV and BUG nodes with the model; UVT nodes resolve nothing.
    void Relink(RescueObject* model) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    double X = 0;
    double Y = 0;
    double Z = 0;
    // Owned; null when the record holds none.
    RescueObjectList* UVNodes = nullptr;
    RescueObjectList* BUGNodes = nullptr;
    RescueObjectList* UVTNodes = nullptr;

protected:
    RescuePolyLineNode(RescueIOContext& context, FILE* stream, int typeCode);

private:
    // Frees the node-kind lists.
    void Release();
};

// (U, V) of a node on an IJ surface.
class RescuePolyLineNodeUV : public RescueObject {
public:
    RescuePolyLineNodeUV(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    // From read version 23 on the stored id names the IJ surface; before 23
    // it names the surface whose first IJ surface is meant.
    void Relink(RescueObject* model) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    float U = 0;
    float V = 0;
    RescueObject* IJSurface = nullptr; // the RescueIJSurface, resolved
    int IJSurfaceId = 0;
};

// A node kind that refers to a geometry; its int and float are carried.
class RescuePolyLineNodeBUG : public RescueObject {
public:
    RescuePolyLineNodeBUG(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    void Relink(RescueObject* model) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    int Value = 0;
    float Parameter = 0;
    RescueGeometry* Geometry = nullptr; // resolved
    int GeometryId = 0;
};

// (U, V), an int and an object id; nothing is resolved.
class RescuePolyLineNodeUVT : public RescueObject {
public:
    RescuePolyLineNodeUVT(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    float U = 0;
    float V = 0;
    int Value = 0;
    RescueObject* Object = nullptr; // never set by the library
    int ObjectId = 0;
};

// A curve of a wireframe between two trim vertices, named through its two
// end stubs, with the inner points as a list of nodes.
class RescuePolyLine : public RescueObject {
public:
    RescuePolyLine(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescuePolyLine() override;
    // Stores the wireframe and relinks every inner node with its model.
    void Relink(RescueObject* wireframe) override;
    virtual int16_t IsSameObject(RescueObject* other);
    virtual int16_t MatchesStub(RescueWireframeStub* stub);
    // Writes the record through the I/O context of the wireframe's model;
    // a poly line in no wireframe of a model writes nothing.
    virtual void Write(FILE* stream);
    // Writes the wireframe's id and the poly line's id, as two ints, through
    // the I/O context of the wireframe's model.
    virtual void WriteReference(FILE* stream);

    // The record writer behind Write, for a given context.
    void WriteRecord(RescueIOContext& context, FILE* stream);

    // The trim vertex at each end (with the wireframe's model, loading
    // allowed); null when the stub is missing or does not resolve.
    RescueTrimVertex* FirstEndVertex();
    RescueTrimVertex* SecondEndVertex();

    int InnerNodeCount() const { return InnerNodes.Count(); }

    RescueObjectList InnerNodes;               // RescuePolyLineNode, owned
    RescueTrimVertexStub* FirstEnd = nullptr;  // owned
    RescueTrimVertexStub* SecondEnd = nullptr; // owned
    RescueWireframe* wireframe = nullptr;

private:
    // Frees the inner nodes and the end stubs.
    void Release();
};

// The model a relink passes to the nodes, or null for any other owner.
RescueModel* RescueModelOf(RescueObject* owner);
