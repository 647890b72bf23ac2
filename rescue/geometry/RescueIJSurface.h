#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueBitArray;
class RescueDataContainerSet;
class RescueGeometry;
class RescueGrid;
class RescueIOContext;
class RescueModel;
class RescueTripletArray;
class RescueSurface;
class RescueTypedSet;
class RescueWellboreSurface;

// A surface given as Z values over the nodes of a two-axis grid: the grid
// and a triplet array of node coordinates on it. Every surface (section,
// reference surface, block-unit horizon surface) owns a list of them.
//
// Record: the object id (from version 23; older IJ surfaces keep the id
// they take from the counter), a grid record, a triplet-array record whose
// array lies on that grid, and from version 37 a keyed block whose
// "faceStatus" holds a bit array in compact form. IJ surfaces have no
// writer.
//
// The surface cells, surface-to-grid maps, stair-stepped faults and
// wellbore surfaces that refer to an IJ surface enter its four sets when
// they are relinked and leave them when they go. An IJ surface that goes
// first makes every surface cell, map and wellbore surface in its sets
// forget it, so that none of them reaches it later.
class RescueIJSurface : public RescueHistoryObject {
public:
    // Reads the record; the grid is registered in the open's grid registry
    // once the whole record is read, never when the record throws.
    RescueIJSurface(RescueIOContext& context, FILE* file);
    // 61, then the history object's codes.
    int16_t IsA(int code) override;
    ~RescueIJSurface() override;
    // Stores the owning surface and relinks the grid and the triplet array
    // with the surface's model.
    void Relink(RescueObject* surface) override;

    // Z of node (i, j) in axis index values: element
    // Count_I * (j - LowBound_J) + (i - LowBound_I) of the triplet array's Z
    // values (loaded first). The triplet array's MissingValue for an index
    // outside the I or J axis range, without Z values, with fewer than two
    // axes, and when the element lies outside the Z values; 0 without a
    // triplet array.
    float ZAt(int i, int j);

    // Makes every surface cell in SurfaceCells forget this IJ surface, then
    // replaces the set by an empty one.
    void DetachSurfaceCells();
    // Adds a wellbore surface that meets this IJ surface to its set, or
    // removes it; when the IJ surface goes first it clears the IJSurface of
    // every wellbore surface still in the set.
    void AddWellboreSurface(RescueWellboreSurface* surface);
    void RemoveWellboreSurface(RescueWellboreSurface* surface);

    RescueSurface* Surface = nullptr;             // not owned; the owning surface
    RescueGrid* Grid = nullptr;                   // owned
    RescueTripletArray* TripletArray = nullptr;   // owned; lies on Grid
    RescueTypedSet* SurfaceCells = nullptr;       // owned set of RescueSurfaceCell
    RescueTypedSet* SurfaceToGrids = nullptr;     // owned set of RescueSurfaceToGrid
    RescueTypedSet* StairSteppedFaults = nullptr; // owned set of RescueStairSteppedFault
    RescueTypedSet* WellboreSurfaces = nullptr;   // owned set of RescueWellboreSurface
    RescueBitArray* FaceStatus = nullptr;         // owned; null without "faceStatus"

private:
    void Read(RescueIOContext& context, FILE* file);
    void Release();
};

// A geometry cell cut by an IJ surface; the geometry's body holds the
// cells. Record: the surface reference (from version 23 the IJ surface's id,
// before it the id of the surface whose first IJ surface is meant), three
// ints the library keeps as they are, a point count with eight floats when
// it is 8, and from version 37 a keyed block whose keys are dropped. The
// record holds no object id.
//
// A reference that resolves to no IJ surface leaves the cell unattached;
// it then writes the reference it read.
class RescueSurfaceCell : public RescueObject {
public:
    RescueSurfaceCell(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    // Frees the points and leaves the IJ surface's set of cells.
    ~RescueSurfaceCell() override;
    // Stores the geometry (null for an owner that is no geometry) and
    // attaches the cell to the IJ surface that the reference names in the
    // geometry's model.
    void Relink(RescueObject* geometry) override;
    virtual void Write(FILE* file);

    // Leaves the IJ surface it is attached to and joins this one (none for
    // null).
    void AttachTo(RescueIJSurface* ijSurface);
    // Forgets the IJ surface without touching it (it is going, or its set
    // is being emptied).
    void ForgetIJSurface() { IJSurface = nullptr; }

    RescueGeometry* Geometry = nullptr;   // not owned; the geometry holding the cell
    RescueIJSurface* IJSurface = nullptr; // not owned; resolved by relinking
    int A = 0;                            // kept and written back
    int B = 0;
    int C = 0;
    float* Points = nullptr; // owned; 8 floats, or null
    int SurfaceId = 0;       // the reference as read

private:
    RescueIOContext& Context();
    RescueIOContext* context_ = nullptr; // the context it was read with
};

// An index correspondence between an IJ surface and a geometry: two int
// arrays of Count values each that the library keeps as they are. Record:
// the object id, the surface reference (as for surface cells), Count, the
// arrays P and Q (plain, never run-length coded), and from version 37 a
// keyed block whose "properties" names a data-container set.
class RescueSurfaceToGrid : public RescueObject {
public:
    RescueSurfaceToGrid(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    // Leaves the IJ surface's set of maps and frees both arrays.
    ~RescueSurfaceToGrid() override;
    void Relink(RescueObject* geometry) override;
    virtual void Write(FILE* file);

    void AttachTo(RescueIJSurface* ijSurface);
    void ForgetIJSurface() { IJSurface = nullptr; }

    RescueGeometry* Geometry = nullptr;   // not owned; set by relinking
    RescueIJSurface* IJSurface = nullptr; // not owned; resolved by relinking
    int32_t* P = nullptr;                 // owned; Count values, or null
    int32_t* Q = nullptr;                 // owned; Count values, or null
    int Count = 0;
    RescueDataContainerSet* DataContainerSet = nullptr; // never created by this library yet
    int PropertiesId = 0;                               // the "properties" key; 0 = none
    int SurfaceId = 0;                                  // the reference as read

private:
    RescueIOContext& Context();
    void Release();
    RescueIOContext* context_ = nullptr;
};

inline constexpr const char* kRescueBadSurfaceToGridCount = "Bad count in surface-to-grid record.";
