#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"

#include <cstdint>
#include <cstdio>

class RescueArray;
class RescueGeometry;
class RescueGrid;
class RescueIJSurface;
class RescueIOContext;
class RescueModel;
class RescueQuadrupletArray;
class RescueString;
class RescueTypedSet;
class RescueWellboreCell;
class RescueWellboreSampling;
class RescueWellboreSurface;

// A named borehole of the model: its trajectory is a quadruplet array (x, y,
// z and measured depth per station) over the wellbore's own grid; it
// carries samplings (logs) and the points where it meets surfaces, and
// knows the geometry cells that name it. Wellbores have no writer.
//
// Record: the grid, the object id, the quadruplet array, the name (reported
// as progress), the samplings and the wellbore surfaces as counted lists,
// and from version 37 a keyed block whose keys are dropped.
//
// The cells are owned by geometries; Cells only refers to them. A wellbore
// that goes first detaches every cell, so that no cell reaches it later.
class RescueWellbore : public RescueHistoryObject {
public:
    RescueWellbore(RescueIOContext& context, FILE* file);
    // 12, then the history object's codes.
    int16_t IsA(int code) override;
    ~RescueWellbore() override;
    // Relinks the grid and the quadruplet array with the model (which may
    // load the trajectory), gives the array the wellbore's grid, then
    // relinks the samplings and surfaces with the wellbore.
    void Relink(RescueObject* model) override;

    RescueString* WellboreName = nullptr;             // owned
    RescueModel* Model = nullptr;                     // set by relinking
    RescueObjectList Samplings;                       // owns its RescueWellboreSampling items
    RescueObjectList Surfaces;                        // owns its RescueWellboreSurface items
    RescueTypedSet* Cells = nullptr;                  // owned set; the cells are the geometries'
    RescueGrid* Grid = nullptr;                       // owned
    RescueQuadrupletArray* QuadrupletArray = nullptr; // owned

private:
    void Release();
};

// One log of a wellbore: a time stamp, a one-dimensional grid, the sample
// values and properties over that grid. The time stamp is the UTC time at
// which the record was read, "YYYY-MM-DD HH:MM:SS Z", unless the record's
// keyed block (first in the record from version 37 on) supplies one under
// "timeStamp". Samples are run-length coded from version 16 on.
class RescueWellboreSampling : public RescueObject {
public:
    RescueWellboreSampling(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    ~RescueWellboreSampling() override;
    // Stores the wellbore, relinks the grid with its model and the
    // properties with the sampling.
    void Relink(RescueObject* wellbore) override;

    RescueObjectList Properties;        // owns its RescueWellboreProperty items
    RescueString* TimeStamp = nullptr;  // owned
    RescueWellbore* Wellbore = nullptr; // set by relinking
    RescueGrid* Grid = nullptr;         // owned
    float* Samples = nullptr;           // owned, SampleCount values, or null
    int SampleCount = 0;

private:
    void Release();
};

// A property of a sampling: a typed array over the sampling's grid. Version
// 4 records are a float array alone; from version 5 a type code selects the
// array's kind (40 bytes, 41 16-bit values, 75 ints, any other floats);
// from version 20 the record starts with the object id. Every property
// read during an open is registered by id for the open's lookups.
class RescueWellboreProperty : public RescueHistoryObject {
public:
    RescueWellboreProperty(RescueIOContext& context, FILE* file);
    // 13, then the history object's codes.
    int16_t IsA(int code) override;
    ~RescueWellboreProperty() override;
    // Stores the sampling, gives the array the sampling's grid and relinks
    // it with the wellbore's model.
    void Relink(RescueObject* sampling) override;

    RescueWellboreSampling* Sampling = nullptr; // set by relinking
    RescueArray* Array = nullptr;               // owned
};

// Where a wellbore meets a surface: the IJ surface met and the meeting
// point. From version 23 on the stored id names the IJ surface itself;
// older records name the surface whose first IJ surface is meant. A
// wellbore surface whose id matches nothing stays unattached and writes the
// id it read.
class RescueWellboreSurface : public RescueObject {
public:
    RescueWellboreSurface(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    // Leaves its IJ surface's set of wellbore surfaces.
    ~RescueWellboreSurface() override;
    void Relink(RescueObject* wellbore) override;
    // The id (of the IJ surface from write version 23, of its owner below),
    // the point, and from 37 the empty keyed block.
    virtual void Write(FILE* file);

    RescueWellbore* Wellbore = nullptr;   // set by relinking
    RescueIJSurface* IJSurface = nullptr; // not owned; resolved by relinking
    float X = 0;
    float Y = 0;
    float Z = 0;
    int SurfaceId = 0; // as read

private:
    RescueIOContext& Context();
    RescueIOContext* context_ = nullptr; // the context it was read with
};

// A cell of a geometry that a wellbore crosses. The geometry owns its
// cells; relinking finds the wellbore by the stored id among the model's
// wellbores and enters the cell in its set of cells. A cell whose id
// matches no wellbore stays unattached and writes the id it read.
class RescueWellboreCell : public RescueObject {
public:
    RescueWellboreCell(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    // Leaves its wellbore's set of cells.
    ~RescueWellboreCell() override;
    // Stores the geometry (null for an owner that is no geometry), then
    // attaches the cell to the wellbore of its model that has the stored id.
    void Relink(RescueObject* geometry) override;
    // The wellbore's id, the kept int, and from 37 the empty keyed block.
    virtual void Write(FILE* file);

    // Leaves the wellbore it is attached to, then joins the model's
    // wellbore with the stored id (none when no wellbore has it).
    void AttachTo(RescueModel* model);
    // Forgets the wellbore without touching it (its wellbore is going).
    void ForgetWellbore() { Wellbore = nullptr; }

    RescueWellbore* Wellbore = nullptr; // not owned; resolved by relinking
    RescueGeometry* Geometry = nullptr; // the owning geometry; set by relinking
    int Value = 0;                      // kept and written back as read
    int WellboreId = 0;                 // as read

private:
    RescueIOContext& Context();
    RescueIOContext* context_ = nullptr; // the context it was read with
};

inline constexpr const char* kRescueBadSampleCount =
    "Bad sample count in wellbore sampling record.";
