#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueDataContainerSet;
class RescueGeometry;
class RescueIJSurface;
class RescueIOContext;

// One pair of grid cells that face each other across a fault: I, J, K, the
// face and the local-grid id of the first cell, then of the second. Faces
// are 0 in files before version 33; local-grid ids are -1 unless the
// record's "lgrIDs" key gives them.
struct RescueIJKCellPair {
    int i1 = 0;
    int j1 = 0;
    int k1 = 0;
    int face1 = 0;
    int lgrid1 = -1;
    int i2 = 0;
    int j2 = 0;
    int k2 = 0;
    int face2 = 0;
    int lgrid2 = -1;
};

// A fault of a geometry given as the cell pairs it separates, with the IJ
// surface that represents it.
//
// Record: the object id, the IJ-surface id, the pair count, then pair by
// pair six ints (i1 j1 k1 i2 j2 k2) followed from version 33 by the pair's
// two faces (face1 face2), and from version 37 a keyed block whose "lgrIDs" holds lgrid1 and
// lgrid2 of every pair and whose "properties" names a data-container set.
//
// A fault relinked to an IJ surface is a member of that surface's set of
// stair-stepped faults; whichever of the two goes first, the other stops
// referring to it.
class RescueStairSteppedFault : public RescueObject {
public:
    RescueStairSteppedFault(RescueIOContext& context, FILE* file);
    // 80 and 1.
    int16_t IsA(int code) override;
    // Leaves the IJ surface's set and frees the pairs.
    ~RescueStairSteppedFault() override;
    // Stores the geometry (null for an owner that is no geometry) and
    // attaches the fault to the IJ surface that the stored id names in the
    // geometry's model; none when it names none.
    void Relink(RescueObject* geometry) override;
    // Writes the record through the context of the geometry's model, or the
    // context the record was read with.
    virtual void Write(FILE* file);

    // The pair at index; null outside 0 to CellPairCount - 1.
    RescueIJKCellPair* GetCellPair(int index);

    // Leaves the IJ surface it is attached to and joins this one (none for
    // null).
    void AttachTo(RescueIJSurface* ijSurface);
    // Forgets the IJ surface without touching it (it is going).
    void ForgetIJSurface() { IJSurface = nullptr; }

    // --- fields, in the format's order -----------------------------------
    RescueGeometry* Geometry = nullptr;     // not owned; the owning geometry
    RescueIJSurface* IJSurface = nullptr;   // not owned; resolved by relinking
    RescueIJKCellPair* CellPairs = nullptr; // owned; CellPairCount records, or null
    int CellPairCount = 0;
    RescueDataContainerSet* DataContainerSet = nullptr; // owned; made by Write when needed
    int DataContainerSetId = 0;                         // the "properties" key; 0 = none
    int IJSurfaceId = 0;                                // as read

private:
    void Read(RescueIOContext& context, FILE* file);
    RescueIOContext& Context();
    RescueIOContext* context_ = nullptr; // the context it was read with
};

inline constexpr const char* kRescueBadStairSteppedFaultCount =
    "Bad count in stair-stepped-fault record.";
