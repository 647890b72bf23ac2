#pragma once

#include "model/RescueWireframe.h"

#include <cstdint>
#include <cstdio>

class RescueBlockUnit;
class RescueColor;
class RescueEdgeSet;
class RescueEdgeSetStub;
class RescueIJSurface;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueProperty;
class RescueString;
class RescueTriangulatedSurface;

// The kind of a surface. 5, 6 and 7 are all contacts; the format does not
// tell them apart.
enum RescueSurfaceType : int {
    RescueSurfaceAuxilliary = 0,
    RescueSurfaceFault = 1,
    RescueSurfaceUnconformity = 2,
    RescueSurfaceBoundary = 3,
    RescueSurfaceHorizon = 4,
    RescueSurfaceContact = 5,
    RescueSurfaceDome = 8,
};

// "AUXILLIARY", "FAULT", "UNCONFORMITY", "BOUNDARY", "HORIZON", "CONTACT"
// (5 to 7), "DOME", and "unknown" for any other value.
const char* RescueSurfaceTypeName(int surfaceType);

// The two-dimensional objects of a model: sections (faults and other
// cutting surfaces), reference surfaces, and block-unit horizon surfaces
// (the piece of a horizon between two block units). They share a surface
// type, a colour, properties and property groups, an optional triangulated
// surface, IJ surfaces, and a stub of the edge set that bounds them in
// their wireframe.
//
// Record of the surface part, read first by every surface (v the version
// read):
//   one IJ-surface record, appended to IJSurfaces      v < 23
//   one edge-set record, handed to the wireframe set    9 <= v <= 12
//   SurfaceType, int                                    v >= 10
//   colour flag, int; 1: a colour record follows        v >= 15
//   properties: count, then records                     v >= 20
//   property groups: count, then records                v >= 20
//   triangulated-surface flag; 1: a record follows      v >= 20
//   IJ surfaces: count, then records                    v >= 23
//   keyed block; "properties" is the data-container set v >= 37
// From version 37 on a surface record therefore holds two keyed blocks:
// the surface part's, then the one of its own part.
//
// Surfaces have no writer.
class RescueSurface : public RescueWireframeOwner {
public:
    ~RescueSurface() override;
    // 21, 74, 50 and 1.
    int16_t IsA(int code) override;
    RescueModel* GetModel() override { return model; }

    // Reads the surface's part of the model wireframe file: the edge set
    // (before version 28 a whole edge-set record handed to the model's
    // wireframe set, from 28 a stub count and at most one stub), then the
    // trim loops of every property (from 20), then a keyed block (from 37).
    void ReadWireframePart(RescueModel* wireframeModel, FILE* stream);
    // Before version 28: relinks the edge set that the stub holds with its
    // own wireframe.
    void RelinkWireframe(RescueModel* wireframeModel);
    // Deletes the edge-set stub; every property releases its trim-loop
    // stubs.
    void UnloadWireframe();
    // The edge set of the surface, or null while the model's wireframe is
    // not loaded. A surface without an edge set, or whose stub no longer
    // resolves, is given a new empty one.
    RescueEdgeSet* GetEdgeSet();
    // A new empty edge set in the surface's wireframe, owned by the surface,
    // and a stub of it as the edge-set stub; null when the surface has no
    // wireframe to hold it.
    RescueEdgeSet* CreateEdgeSet();

    // The first item of IJSurfaces when it is an IJ surface, else null.
    RescueIJSurface* FirstIJSurface() const;
    // The first property with this id in Properties, or null.
    RescueProperty* FindProperty(int propertyId) const;

    // --- fields, in the format's order -----------------------------------
    RescueModel* model = nullptr;                             // not owned; set by Relink
    RescueEdgeSetStub* EdgeSetStub = nullptr;                 // owned; null without an edge set
    int SurfaceType = RescueSurfaceAuxilliary;                // a RescueSurfaceType
    RescueColor* Color = nullptr;                             // owned, or null
    RescueObjectList* Properties = nullptr;                   // RescueProperty, owned
    RescueObjectList* PropertyGroups = nullptr;               // RescuePropertyGroup, owned
    RescueTriangulatedSurface* TriangulatedSurface = nullptr; // owned, or null
    RescueObjectList* IJSurfaces = nullptr;                   // RescueIJSurface, owned
    int DataContainerSetId = 0;                               // the key "properties"; 0 = none

protected:
    // An empty surface with the type code of its class.
    RescueSurface(RescueIOContext& context, int typeCode);
    // Reads the surface part of the record.
    void ReadSurfacePart(RescueIOContext& context, FILE* stream);
    // Stores the model and relinks the IJ surfaces, the triangulated
    // surface, the properties and the property groups with this surface.
    void RelinkSurfacePart(RescueModel* relinkModel);
    // Makes a stub of an edge set read inline and hands (edge set, this,
    // stub) to the wireframe set of the model; without a set the edge set
    // cannot be placed and is deleted, and the stub refers to nothing.
    void AdoptInlineEdgeSet(RescueModel* holder, RescueEdgeSet* edgeSet, RescueIOContext& context);

private:
    void Release();
};

// A section: a fault or another surface that cuts the model, listed in the
// model. Part (after the surface part): the object id; the name (a string
// value of at most 254 characters, reported as progress); before version
// 6 a 16-bit fault flag (set: FAULT, clear: BOUNDARY); from 6 to 9 the
// SurfaceType; from 37 a keyed block whose values are dropped.
class RescueSection : public RescueSurface {
public:
    RescueSection(RescueIOContext& context, FILE* stream);
    // An empty section without a record, for models built in memory.
    explicit RescueSection(RescueIOContext& context);
    ~RescueSection() override;
    // RescueString::Equals of the name with the text.
    int16_t NameEquals(const char* text) override;
    // 6, then as a surface.
    int16_t IsA(int code) override;
    // The owner is the model.
    void Relink(RescueObject* owner) override;

    RescueString* SectionName = nullptr; // owned, never null
};

// A reference surface, listed in the model. Part: the object id; from 37 a
// keyed block whose values are dropped. Below version 10 its SurfaceType is
// 0.
class RescueReferenceSurface : public RescueSurface {
public:
    RescueReferenceSurface(RescueIOContext& context, FILE* stream);
    // 34, then as a surface.
    int16_t IsA(int code) override;
    // The owner is the model.
    void Relink(RescueObject* owner) override;

protected:
    RescueReferenceSurface(RescueIOContext& context, int typeCode);
    void ReadReferenceSurface(RescueIOContext& context, FILE* stream);
};

// The piece of a horizon between two block units, listed in its horizon.
// Part: before version 6 an edge-set record kept as the old edge set; the
// object id; the first and the second block-unit id; from 37 a keyed block
// whose values are dropped.
class RescueBlockUnitHorizonSurface : public RescueReferenceSurface {
public:
    RescueBlockUnitHorizonSurface(RescueIOContext& context, FILE* stream);
    // Deletes an old edge set that was never handed over.
    ~RescueBlockUnitHorizonSurface() override;
    // 11 and 34, then as a surface.
    int16_t IsA(int code) override;
    // The owner is the horizon. Resolves both block units through the
    // horizon's model, relinks the surface part, and hands the old edge set
    // to the first macro volume of the block units (the first block unit
    // takes it as its first edge set, the second as its second).
    void Relink(RescueObject* owner) override;

    RescueObject* Horizon = nullptr;            // the RescueHorizon that lists it
    RescueBlockUnit* FirstBlockUnit = nullptr;  // null when not found
    RescueBlockUnit* SecondBlockUnit = nullptr; // null when not found
    int FirstBlockUnitId = 0;
    int SecondBlockUnitId = 0;
    RescueEdgeSet* OldEdgeSet = nullptr; // owned until handed over; files before 6
};

// The object as a surface (type code 21), or null.
RescueSurface* RescueAsSurface(RescueObject* object);
// The object as a section (type code 6), or null.
RescueSection* RescueAsSection(RescueObject* object);
