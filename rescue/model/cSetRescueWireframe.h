#pragma once

#include "core/RescueObjectList.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

class RescueEdgeSet;
class RescueIOContext;
class RescueModel;
class RescueObject;
class RescuePolyLine;
class RescueTrimLoop;
class RescueTrimVertex;
class RescueWireframe;
class RescueWireframeOwner;
class RescueWireframeStub;

// The model's one wireframe set. It owns every wireframe of the model and
// finds them by id for the stubs.
//
// Files of the older layout (main files before version 14 and model
// wireframe files before version 28) store all poly lines and trim
// vertices of the model in two flat sections, and each edge set or trim
// loop inline in the record of the object it belongs to. The set keeps the
// two flat lists as pending lists, every owner that reads an inline edge
// set or trim loop registers it as an entry, and the placement pass of
// Relink builds one wireframe per owner and moves each object into the
// wireframe where it belongs.
class cSetRescueWireframe {
public:
    // One inline edge set or trim loop, the object whose record held it,
    // and the stub through which that object refers to it. The set owns
    // only the entry record.
    struct Entry {
        RescueObject* object;
        RescueObject* owner;
        RescueWireframeStub* stub;
    };

    cSetRescueWireframe();
    ~cSetRescueWireframe();

    cSetRescueWireframe(const cSetRescueWireframe&) = delete;
    cSetRescueWireframe& operator=(const cSetRescueWireframe&) = delete;

    // Appends an entry; returns its index.
    int AddEntry(RescueObject* object, RescueObject* owner, RescueWireframeStub* stub);
    // A stub that its owner deletes before the placement pass leaves the
    // entries that name it; their objects are placed without it.
    void ForgetStub(RescueWireframeStub* stub);
    void ReadPolyLines(RescueIOContext& context, FILE* stream);
    void ReadTrimVertices(RescueIOContext& context, FILE* stream);
    // Replaces every wireframe by the records of the section "Wireframe
    // files": an int count, then that many wireframe records.
    void ReadWireframes(RescueIOContext& context, FILE* stream);
    void AddWireframe(RescueWireframe* wireframe);
    // The first wireframe with this object id, or null.
    RescueWireframe* FindWireframe(int objectId) const;
    RescueWireframe* GetWireframe(int index) const;
    int WireframeCount() const;
    // Relinks every wireframe, then runs the placement pass.
    void Relink(RescueModel* model);

    int EntryCount() const { return entryCount; }
    int EntryCapacity() const { return entryCapacity; }
    const Entry* GetEntry(int index) const;

    Entry** entries = nullptr;
    int entryCapacity = 0;
    int entryCount = 0;
    RescueObjectList Wireframes;                     // RescueWireframe, owned
    RescueObjectList* PendingPolyLines = nullptr;    // RescuePolyLine, owned while pending
    RescueObjectList* PendingTrimVertices = nullptr; // RescueTrimVertex, owned while pending

private:
    void PlaceEntries();
    void PlaceLeftovers();
    // Attaches an entry's object to the wireframe; false when the object is
    // not of the kind the owner holds.
    bool AttachEntry(RescueWireframe* wireframe, const Entry& entry);
    void PlaceTrimLoop(RescueWireframe* wireframe, RescueTrimLoop* loop);
    void PlaceTrimEdge(RescueWireframe* wireframe, RescueObject* edge);
    void PlacePolyLine(RescueWireframe* wireframe, RescuePolyLine* polyLine);
    void PlaceTrimVertex(RescueWireframe* wireframe, RescueWireframeStub* stub);
    void SpreadFromPolyLine(RescuePolyLine* polyLine);
    bool JoinThroughEnd(RescuePolyLine* polyLine, bool first);
    // Deletes an entry's object that found no wireframe; its stub forgets it.
    void DropEntryObject(const Entry& entry);
    RescuePolyLine* PendingPolyLine(int objectId) const;
    RescueTrimVertex* PendingTrimVertex(int objectId) const;
    void FreeEntries();

    // State of one placement pass.
    RescueModel* placingModel_ = nullptr;
    std::unordered_map<int, RescuePolyLine*> polyLinesById_;
    std::unordered_map<int, RescueTrimVertex*> trimVerticesById_;
    // Entries that found no wireframe, waiting for the leftovers.
    std::vector<Entry> skipped_;
};

// The wireframe owner whose wireframe receives an entry's object, chosen by
// the type code of the entry's owner; null when the owner leads to none.
RescueWireframeOwner* RescuePlacementOwner(RescueObject* entryOwner);
