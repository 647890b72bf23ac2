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

// Base of the objects that own a wireframe: block units, geobodies and
// surfaces. The wireframe belongs to the model's wireframe set; owner and
// wireframe point at each other, and whichever ends first clears the
// other's pointer.
class RescueWireframeOwner : public RescueHistoryObject {
public:
    int16_t IsA(int code) override;
    ~RescueWireframeOwner() override;
    virtual RescueModel* GetModel() = 0;
    // Writes the owner's record; owners without a writer write nothing.
    virtual void Write(FILE* stream);

    // The owner's wireframe, created when the owner has none, while the
    // model's wireframe is loaded; null (and the wireframe forgotten) while
    // it is not.
    RescueWireframe* GetOrCreateWireframe();

    RescueWireframe* Wireframe = nullptr; // not owned

protected:
    RescueWireframeOwner(RescueIOContext& context, int typeCode);
};

// The wireframe topology of one owner: its poly lines, trim vertices, edge
// sets and the trim loops that belong to no edge set.
//
// A wireframe read from the model wireframe file holds only its record
// until its contents are needed; it then reads its per-object wireframe
// file (the model's base path, "." and the wireframe's id). Until then the
// four counts are those of the record. Every load and every unload raises
// the change count, through which stubs notice that their cached objects
// are gone.
class RescueWireframe : public RescueHistoryObject {
public:
    // A new, loaded, empty wireframe of the owner, added to the model's
    // wireframe set.
    RescueWireframe(RescueModel* model, RescueWireframeOwner* owner);
    // Reads the wireframe's record of the model wireframe file.
    RescueWireframe(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueWireframe() override;
    // Stores the model and finds the owner from the record's type code and
    // id; only a wireframe owner is taken.
    void Relink(RescueObject* model) override;

    int PolyLineCount() const;
    int TrimVertexCount() const;
    int EdgeSetCount() const;
    int TrimLoopCount() const;

    // Each loads the contents first when they are not loaded, then appends.
    void AddPolyLine(RescuePolyLine* polyLine);
    void AddTrimVertex(RescueTrimVertex* vertex);
    void AddEdgeSet(RescueEdgeSet* edgeSet);
    void AddTrimLoop(RescueTrimLoop* loop);

    // Reads the per-object wireframe file; 1 when it was read.
    uint16_t Load();
    // Deletes the contents; the counts are the record's again.
    void Unload();

    // Makes the owner this wireframe's owner and this its wireframe, and
    // detaches both from former partners.
    void AttachOwner(RescueWireframeOwner* newOwner);
    // Detaches the owner from this wireframe.
    void DetachOwner();

    // Rises whenever any wireframe is destroyed. A stub that cached a
    // wireframe under another generation must not use it.
    static uint64_t Generation();

    RescueModel* model = nullptr;
    RescueWireframeOwner* owner = nullptr;
    RescueObjectList* PolyLines = nullptr;    // RescuePolyLine, owned
    RescueObjectList* TrimVertices = nullptr; // RescueTrimVertex, owned
    RescueObjectList* EdgeSets = nullptr;     // RescueEdgeSet, owned
    RescueObjectList* TrimLoops = nullptr;    // RescueTrimLoop, owned
    int Revision = 0;
    uint16_t loaded = 0;
    int changeCount = 0;
    int OwnerTypeCode = 0;
    int OwnerId = 0;
    int StoredTrimVertexCount = 0;
    int StoredPolyLineCount = 0;
    int StoredEdgeSetCount = 0;
    int StoredTrimLoopCount = 0;
    float Extras[10] = {}; // carried, not interpreted

private:
    bool ReadContents(RescueIOContext& context, const char* path);
    // Set once a per-object file that the record counts objects for was
    // found missing or unreadable and said so: every Add... tries the load
    // again, and the message is not repeated.
    bool missingReported_ = false;
};

// What a wireframe whose record counts objects says when its per-object
// file is not there or does not open: the file's name.
inline constexpr const char* kRescueWireframeFileMissing =
    "Unable to open Rescue Wireframe File:%s";

// The wireframe a relink is given, or null for any other owner.
RescueWireframe* RescueWireframeOf(RescueObject* owner);
// The I/O context of the wireframe's model, or null.
RescueIOContext* RescueWireframeContext(RescueWireframe* wireframe);
