#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"

#include <cstdint>
#include <cstdio>

class RescueCoordinateSystem;
class RescueCoordinateSystemAxis;
class RescueGrid;
class RescueIOContext;

// One index axis of a grid: LowBound is the first index, Count the number
// of indexes (nodes) along the axis. Index i lies at
// (i - LowBound) * Step + Origin; a Step of 0 marks an irregular axis.
// The record stores the object id of the coordinate-system axis it runs
// along, resolved when the grid is relinked.
class RescueGridAxis : public RescueObject {
public:
    // Reads the axis record. The record holds no object id of its own: the
    // axis keeps the id it takes from the counter.
    RescueGridAxis(RescueIOContext& context, FILE* stream);
    // A new axis of the given grid with Origin 0 and Step 0.
    RescueGridAxis(RescueIOContext& context, RescueGrid* grid, int lowBound, int count);

    int16_t IsA(int code) override;
    virtual void Write(RescueIOContext& context, FILE* stream);
    // Sets Grid and looks the stored coordinate-system axis id up among the
    // system's three axes (null when none has it or there is no system).
    virtual void Attach(RescueGrid* grid, RescueCoordinateSystem* system);

    // The coordinate of an index, computed in double precision.
    float ValueAt(int index) const;
    // 0, 1 or 2: the axis's position in its grid; 3 when it is not there.
    int AxisIndex() const;

    RescueGrid* Grid = nullptr;                                 // not owned
    RescueCoordinateSystemAxis* CoordinateSystemAxis = nullptr; // not owned
    int LowBound = 0;
    int Count = 0;
    float Origin = 0;
    float Step = 0;
    int CoordinateSystemAxisId = 0;
};

// The index space of a gridded object: one to three axes (I, J, K in list
// order) and an orientation code the library carries without reading it.
//
// Node and cell counts are products of the axis counts. A grid with a
// negative axis count, or whose counts (each taken as at least 1) multiply
// to more than 2147483647, cannot size anything: it is invalid, and
// NodeCount and Vertices answer 0 for it.
class RescueGrid : public RescueHistoryObject {
public:
    // Reads the grid record and registers the grid by its id in the open's
    // grid registry when there is one.
    RescueGrid(RescueIOContext& context, FILE* stream);
    // A new three-axis grid; the axes take their ids after the grid's.
    RescueGrid(RescueIOContext& context, int orientation, int iLowBound, int iCount, int jLowBound,
               int jCount, int kLowBound, int kCount);
    // A new one-axis grid.
    RescueGrid(RescueIOContext& context, int orientation, int lowBound, int count);

    int16_t IsA(int code) override;
    ~RescueGrid() override;
    // Attaches every axis to the coordinate system of the model passed.
    void Relink(RescueObject* model) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    // True when axis n exists and its Step is not 0.
    int16_t IsRegular(int n) const;
    // The product of the axis counts (a grid without axes gives 1); with
    // cellCentered, an axis of Count above 1 contributes Count - 1.
    int NodeCount(int16_t cellCentered) const;
    // 0 for a grid with fewer than two axes; else Count of axis 0 times
    // Count of axis 1, the number of (I, J) node columns.
    int Vertices() const;
    // False when some axis count is negative or the counts multiply beyond
    // 2147483647.
    bool IsValid() const;

    RescueGridAxis* GetAxis(int n) const;

    int Orientation = 0;
    RescueObjectList Axes; // owns its axes

private:
    void CheckSize(RescueIOContext& context);
};
