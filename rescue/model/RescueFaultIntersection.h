#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueEdgeSet;
class RescueEdgeSetStub;
class RescueGeometry;
class RescueIOContext;
class RescueModel;
class RescueSection;
class RescueString;
class RescueWireframeOwner;

// Where two sections of the model meet. The main file stores the two
// section ids; the model wireframe file adds the edge set that outlines the
// line of contact. Files from version 30 on store a stub of that edge set;
// older ones store only the id of a trim loop of one of the two sections'
// edge sets (from version 28 on with a stub of the section edge set that
// holds it), and relinking the wireframe then builds the intersection's own
// edge set from a copy of that loop.
class RescueFaultIntersection : public RescueHistoryObject {
public:
    RescueFaultIntersection(RescueIOContext& context, FILE* stream);
    // 65, 50 and 1.
    int16_t IsA(int code) override;
    ~RescueFaultIntersection() override;
    // Stores the model and finds the two sections in its section list; an
    // id that names no section leaves that section null.
    void Relink(RescueObject* owner) override;
    // Writes the record through the context it was read with.
    virtual void Write(FILE* stream);

    // Reads the fault-intersection section of the model wireframe file (the
    // versions of the model's context): an entry count, then per entry the
    // id of a fault intersection and its wireframe part. An entry whose id
    // names no fault intersection of the model is read in full and dropped.
    static void ReadWireframeParts(RescueModel* model, FILE* stream);

    // For files that store a loop id: copies that loop of a section edge
    // set into a new edge set of the first section, which becomes the
    // intersection's own. Stops quietly at the first piece that is missing.
    void RelinkWireframe(RescueModel* model);

    // A new empty edge set in the first section's wireframe, recording the
    // first section as its owner; a stub of it replaces the intersection's
    // edge-set stub. Null, and nothing changed, when there is no first
    // section or it has no wireframe (the model's wireframe is not loaded).
    RescueEdgeSet* CreateEdgeSet();

    // --- fields, in the format's order -----------------------------------
    RescueModel* model = nullptr;
    // Sections (type code 6), not owned; null until relinked or when the id
    // names no section.
    RescueSection* FirstSection = nullptr;
    RescueSection* SecondSection = nullptr;
    RescueEdgeSetStub* EdgeSetStub = nullptr; // owned; the intersection's own edge set
    int LoopId = 0;                           // files older than version 30
    RescueIOContext* context = nullptr;       // not owned; the context the record was read with
    int FirstSectionId = 0;
    int SecondSectionId = 0;
    RescueEdgeSetStub* SourceStub = nullptr; // owned; the section edge set holding the loop

private:
    // Reads one entry's part after its id; the intersection may be null.
    static void ReadWireframePart(RescueFaultIntersection* intersection, RescueIOContext& context,
                                  FILE* stream);
};

// A named list of member ids, carried as read: the library resolves the
// ids nowhere.
class RescueReservoir : public RescueObject {
public:
    RescueReservoir(RescueIOContext& context, FILE* stream);
    // 77 and 1.
    int16_t IsA(int code) override;
    ~RescueReservoir() override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    int MemberCount() const { return memberCount; }
    // The member id at index; 0 outside 0 to MemberCount() - 1.
    int MemberId(int index) const;

    RescueString* ReservoirName = nullptr; // owned, never null
    int32_t* memberIds = nullptr;          // owned, memberCount ints; null when there are none
    int memberCount = 0;

private:
    void Release();
};

// The top and bottom layer indices of one unit in a geometry. The record
// also starts with an int that is carried as read and written back.
class RescueGeometryUnit : public RescueObject {
public:
    RescueGeometryUnit(RescueIOContext& context, FILE* stream);
    // 76 and 1.
    int16_t IsA(int code) override;
    // Stores the owning geometry (an owner of any other class is not one).
    void Relink(RescueObject* owner) override;
    // Writes the record through the context of the owning geometry's model;
    // a geometry unit without one writes nothing.
    virtual void Write(FILE* stream);

    // The record writer behind Write, for a given context.
    void WriteRecord(RescueIOContext& context, FILE* stream);

    RescueGeometry* geometry = nullptr; // the owning geometry, not owned
    int TopLayerNdx = 0;
    int BottomLayerNdx = 0;
    int FirstInt = 0;
};
