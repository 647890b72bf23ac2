#pragma once

#include "model/RescueWireframe.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueBlock;
class RescueBlockUnitHorizonSurface;
class RescueColor;
class RescueEdgeSet;
class RescueEdgeSetStub;
class RescueGeometry;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueProperty;
class RescueSection;
class RescueTypedSet;
class RescueUnit;

// The part of one block that lies in one unit. It owns the geometries that
// grid it and the macro volumes that describe its shape, and refers to its
// unit, to two block-unit horizon surfaces and to property groups.
//
// Record (v the version read, w the version written):
//   comment "; Block Unit"                       text files
//   a grid record for the single geometry        v < 18, before everything
//   object id, block id, unit id, first and second horizon-surface id
//   property groups: count, then ids
//   geometries                                   v >= 18: count, then records;
//                                                v < 18: one record, which
//                                                takes the grid above
//   macro volumes                                v >= 6: count, then records;
//                                                v < 6: one macro-volume body
//   properties: count, then records              11 <= v <= 27; each moves to
//                                                the geometry that takes it
//   colour flag; 1: a colour record follows      v >= 22
//   keyed block                                  v >= 37
class RescueBlockUnit : public RescueWireframeOwner {
public:
    RescueBlockUnit(RescueIOContext& context, FILE* stream);
    ~RescueBlockUnit() override;
    // 7, 74, 50 and 1.
    int16_t IsA(int code) override;
    // The owner is the block: resolves the unit, the horizon surfaces and
    // the property groups, relinks the macro volumes and the geometries,
    // and for versions 15 to 21 takes the first geometry's colour.
    void Relink(RescueObject* block) override;
    // The block's model.
    RescueModel* GetModel() override;
    // Writes the record through the model's context (without a model, the
    // context it was read with). Below write version 23 a block unit
    // without geometry is first given a 10 x 10 x 10 one; at 15 to 21 each
    // geometry first takes a copy of the block unit's colour.
    void Write(FILE* stream) override;

    // The first non-null RescueGeometry::FindProperty over the geometries.
    RescueProperty* FindProperty(int propertyId);
    // The sum of the property counts of the geometries.
    int PropertyCount();
    // Empties the surface-cell sets of the IJ surfaces that the surface
    // cells of every geometry refer to.
    void ResetSurfaceCellSets();
    // The first item of Geometries, or null (also when it is no geometry).
    RescueGeometry* FirstGeometry() const;

    // --- fields, in the format's order -----------------------------------
    RescueBlock* Block = nullptr; // the block that owns it; set by Relink
    RescueUnit* Unit = nullptr;   // the unit it lies in; null when not found
    RescueBlockUnitHorizonSurface* FirstHorizonSurface = nullptr;  // null for 0 or not found
    RescueBlockUnitHorizonSurface* SecondHorizonSurface = nullptr; // null for 0 or not found
    RescueObjectList* MacroVolumes = nullptr;                      // RescueMacroVolume, owned
    RescueTypedSet* PropertyGroups = nullptr; // RescuePropertyGroup, resolved by Relink
    RescueObjectList* Geometries = nullptr;   // RescueGeometry, owned
    int BlockId = 0;
    int UnitId = 0;
    int FirstHorizonSurfaceId = 0;
    int SecondHorizonSurfaceId = 0;
    std::vector<int>* PropertyGroupIds = nullptr; // owned; dropped by Relink
    RescueTypedSet* Geobodies = nullptr;          // RescueGeobodyPart, filled by the parts
    RescueColor* Color = nullptr;                 // owned, or null
    RescueIOContext* context = nullptr;           // not owned; the context of the record

private:
    void ReadRecord(RescueIOContext& c, FILE* stream);
    void ReadGeometries(RescueIOContext& c, FILE* stream);
    void ReadProperties(RescueIOContext& c, FILE* stream);
    void Release();
};

// The shape of a block unit: bounded by sections and by two edge sets, and
// made of block-unit sides.
//
// Record:
//   comment "; Macro Volume"                   text files
//   object id                                  v >= 20
//   sections: count, then section ids          (body)
//   sides: count, then side records            (body)
//   old edge sets: count, then edge-set records v <= 12 (body)
//   first and second edge set: each a flag and, for 1, an edge-set record
//                                              v <= 12
//   keyed block                                v >= 37
// The edge sets are written at write versions 9 and 12 only.
class RescueMacroVolume : public RescueHistoryObject {
public:
    // Reads the record and registers the volume in the open's registry.
    RescueMacroVolume(RescueIOContext& context, FILE* stream);
    // An empty macro volume of the block unit (files before version 6,
    // whose block unit holds the body inline); not registered.
    explicit RescueMacroVolume(RescueBlockUnit* blockUnit);
    ~RescueMacroVolume() override;
    // 44, 50 and 1.
    int16_t IsA(int code) override;
    // The owner is the block unit: relinks the sides, resolves the sections
    // and hands the old edge sets to the model's wireframe set.
    void Relink(RescueObject* blockUnit) override;
    virtual void Write(FILE* stream);

    // Reads the macro-volume body: section ids, sides and old edge sets.
    void ReadBody(RescueIOContext& context, FILE* stream);
    // Writes the body as ReadBody reads it at the context's write version.
    void WriteBody(RescueIOContext& context, FILE* stream);

    // The model wireframe file's part of the volume and of its sides.
    void ReadWireframePart(RescueModel* model, FILE* stream);
    // Deletes every stub of the volume and of its sides.
    void UnloadWireframe();
    // Nothing: the wireframe set places the volume's edge sets.
    void RelinkWireframe(RescueModel* model);

    // The edge set of the first (second) stub, loading allowed; null when
    // the stub is missing or does not resolve.
    RescueEdgeSet* GetFirstEdgeSet();
    RescueEdgeSet* GetSecondEdgeSet();
    // Replaces the first (second) stub by one of the edge set and makes the
    // volume the edge set's owner.
    void SetFirstEdgeSet(RescueEdgeSet* edgeSet);
    void SetSecondEdgeSet(RescueEdgeSet* edgeSet);

    // The model of the block unit, or null.
    RescueModel* GetModel() const;

    // --- fields, in the format's order -----------------------------------
    RescueBlockUnit* BlockUnit = nullptr;           // the owning block unit
    RescueObjectList* Sides = nullptr;              // RescueBlockUnitSide, owned
    RescueTypedSet* Sections = nullptr;             // RescueSection, resolved by Relink
    RescueEdgeSetStub* FirstEdgeSetStub = nullptr;  // owned, or null
    RescueEdgeSetStub* SecondEdgeSetStub = nullptr; // owned, or null
    RescueObjectList* EdgeSetStubs = nullptr;       // RescueEdgeSetStub, owned
    RescueObjectList* SecondEdgeSetStubs = nullptr; // RescueEdgeSetStub, owned; from 32
    RescueObjectList* ThirdEdgeSetStubs = nullptr;  // RescueEdgeSetStub, owned; from 32
    std::vector<int>* SectionIds = nullptr;         // owned; dropped by Relink
    RescueObjectList* OldEdgeSets = nullptr;        // RescueEdgeSet, owned until handed over
    RescueEdgeSet* FirstOldEdgeSet = nullptr;       // owned until handed over
    RescueEdgeSet* SecondOldEdgeSet = nullptr;      // owned until handed over
    RescueIOContext* context = nullptr;             // not owned; the context of the record

private:
    void Create();
    void Release();
    RescueIOContext& WriteContext();
    // Reads a flag and, for 1, the edge set the model wireframe file holds
    // there (a record before 28, a stub from 28).
    RescueEdgeSetStub* ReadWireframeEdgeSet(RescueModel* model, FILE* stream);
};

// The part of one section that bounds a macro volume, with the edge set
// that outlines it.
//
// Record:
//   comment "; block unit side"          text files
//   object id                            v >= 20
//   an edge-set record                   v <= 12
//   section-id count                     v < 5
//   section id                           once, or count times for v < 5
//                                        (the last one is kept)
//   keyed block                          v >= 37
// The edge set is written at write versions 9 and 12 only.
class RescueBlockUnitSide : public RescueHistoryObject {
public:
    // Reads the record and registers the side in the open's registry.
    RescueBlockUnitSide(RescueIOContext& context, FILE* stream);
    ~RescueBlockUnitSide() override;
    // 8, 50 and 1.
    int16_t IsA(int code) override;
    // The owner is the macro volume; the section is the model's section
    // with the stored id.
    void Relink(RescueObject* macroVolume) override;
    virtual void Write(FILE* stream);

    // The model wireframe file's part of the side.
    void ReadWireframePart(RescueModel* model, FILE* stream);
    // Deletes the stub.
    void UnloadWireframe();

    // The side's edge set, or null while the model's wireframe is not
    // loaded. With a section, a side without an edge set (or whose stub no
    // longer resolves) is given a new empty one in the section's wireframe;
    // without a section an existing stub is resolved through the block
    // unit's model and nothing is created.
    RescueEdgeSet* GetEdgeSet();
    // A new empty edge set in the section's wireframe, owned by the side,
    // and its stub; null without a section or a wireframe.
    RescueEdgeSet* CreateEdgeSet();

    // The model of the section, else of the macro volume's block unit.
    RescueModel* GetModel() const;

    RescueSection* Section = nullptr;         // resolved by Relink, null when not found
    RescueMacroVolume* MacroVolume = nullptr; // the owning macro volume
    RescueEdgeSetStub* EdgeSetStub = nullptr; // owned, or null
    int SectionId = 0;
    RescueIOContext* context = nullptr; // not owned; the context of the record

private:
    RescueIOContext& WriteContext();
};

// The object as a block unit (type code 7), or null.
RescueBlockUnit* RescueAsBlockUnit(RescueObject* object);
