/*
 * Reads, builds and writes grids and their axes. A grid owns its axes in Axes, and each axis
 * points back at the grid. An axis turns an index into a coordinate with Origin + (index -
 * LowBound) * Step and reports its own position among the grid's first three axes. Relink attaches
 * each axis to the coordinate system axis whose id was read from the file. IsValid rejects a
 * negative count, or counts whose product passes INT32_MAX, and NodeCount, Vertices and CheckSize
 * all rely on that check.
 */
#include "geometry/RescueGrid.h"

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Axes

RescueGridAxis::RescueGridAxis(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeGridAxis) {
    // Fields are read in file order; the coordinate system axis arrives as an id that Attach
    // resolves later.
    CoordinateSystemAxisId = context.ReadInt(stream);
    LowBound = context.ReadInt(stream);
    Count = context.ReadInt(stream);
    Origin = context.ReadFloat(stream);
    Step = context.ReadFloat(stream);
    RescueReadRecordEnd(context, stream);
}

RescueGridAxis::RescueGridAxis(RescueIOContext& context, RescueGrid* grid, int lowBound, int count)
    : RescueObject(context, RescueTypeGridAxis), Grid(grid), LowBound(lowBound), Count(count) {}

int16_t RescueGridAxis::IsA(int code) {
    return code == RescueTypeGridAxis || code == RescueTypeObject ? 1 : 0;
}

void RescueGridAxis::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; Grid Axis", stream);
    // Writes the id of the attached axis, or 0 before Attach or when Attach found none, never the
    // CoordinateSystemAxisId that was read in.
    context.WriteInt(CoordinateSystemAxis ? CoordinateSystemAxis->Id() : 0, stream);
    context.WriteInt(LowBound, stream);
    context.WriteInt(Count, stream);
    context.WriteFloat(Origin, stream);
    context.WriteFloat(Step, stream);
    RescueWriteRecordEnd(context, stream);
}

void RescueGridAxis::Attach(RescueGrid* grid, RescueCoordinateSystem* system) {
    Grid = grid;
    CoordinateSystemAxis = system ? system->FindAxis(CoordinateSystemAxisId) : nullptr;
}

float RescueGridAxis::ValueAt(int index) const {
    // Computed in double: LowBound 1, Origin 100 and Step 25 put index 3 at 150.
    return static_cast<float>((static_cast<double>(index) - LowBound) * Step + Origin);
}

int RescueGridAxis::AxisIndex() const {
    // 3 means no position: either no grid, or the axis is not among the grid's first three.
    if (!Grid) return 3;
    for (int i = 0; i < 3; ++i) {
        if (Grid->Axes.GetItem(i) == this) return i;
    }
    return 3;
}

void RescueObjectList::ReadGridAxes(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueGridAxis>(context, stream);
}

// ---------------------------------------------------------------------------
// Grid

RescueGrid::RescueGrid(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeGrid) {
    const int version = context.ReadFileVersion;
    try {
        ReadId(context, stream);
        // Write puts a 0 in this place for the same versions.
        if (version < 32) context.ReadFloat(stream); // a value no reader uses
        Orientation = context.ReadInt(stream);
        Axes.ReadGridAxes(context, stream);
        for (int i = 0; i < Axes.Count(); ++i)
            static_cast<RescueGridAxis*>(Axes.GetItem(i))->Grid = this;
        // Files of versions 5 to 31 may carry a vertex after the axes; it is
        // read past and dropped.
        if (version >= 5 && version <= 31 && !context.StreamFailed()) {
            if (context.ReadInt(stream) == 1 && !context.StreamFailed()) {
                // The vertex is read only to move the stream past it, then deleted at once.
                delete new RescueVertex(context, stream);
            }
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Axes.Clear();
        throw;
    }
    // CheckSize only records an error, so an invalid grid is still built and registered.
    CheckSize(context);
    if (context.GridRegistry) context.GridRegistry->Add(this);
}

RescueGrid::RescueGrid(RescueIOContext& context, int orientation, int iLowBound, int iCount,
                       int jLowBound, int jCount, int kLowBound, int kCount)
    : RescueHistoryObject(context, RescueTypeGrid), Orientation(orientation) {
    // The axes are appended in I, J, K order, the positions AxisIndex reports as 0, 1 and 2.
    Axes.Append(new RescueGridAxis(context, this, iLowBound, iCount));
    Axes.Append(new RescueGridAxis(context, this, jLowBound, jCount));
    Axes.Append(new RescueGridAxis(context, this, kLowBound, kCount));
}

RescueGrid::RescueGrid(RescueIOContext& context, int orientation, int lowBound, int count)
    : RescueHistoryObject(context, RescueTypeGrid), Orientation(orientation) {
    Axes.Append(new RescueGridAxis(context, this, lowBound, count));
}

RescueGrid::~RescueGrid() {
    Axes.Clear();
}

int16_t RescueGrid::IsA(int code) {
    return code == RescueTypeGrid || RescueHistoryObject::IsA(code);
}

void RescueGrid::Relink(RescueObject* model) {
    RescueCoordinateSystem* system = nullptr;
    if (model && model->IsA(RescueTypeModel)) {
        RescueObject* held = static_cast<RescueModel*>(model)->CoordinateSystem;
        if (held && held->IsA(RescueTypeCoordinateSystem)) {
            system = static_cast<RescueCoordinateSystem*>(held);
        }
    }
    // Every axis is pointed at this grid again; a model that is no RescueModel, or has no
    // coordinate system, leaves each axis without a system axis.
    for (int i = 0; i < Axes.Count(); ++i) GetAxis(i)->Attach(this, system);
}

void RescueGrid::Write(RescueIOContext& context, FILE* stream) {
    const int version = context.FileVersion;
    context.WriteComment("; Grid", stream);
    context.WriteInt(id, stream);
    if (version < 32) context.WriteFloat(0, stream);
    context.WriteInt(Orientation, stream);
    context.WriteInt(Axes.Count(), stream);
    for (int i = 0; i < Axes.Count(); ++i) GetAxis(i)->Write(context, stream);
    // Versions 5 to 31 hold the vertex flag.
    if (version >= 5 && version < 32) context.WriteInt(0, stream); // no vertex
    RescueWriteRecordEnd(context, stream);
}

RescueGridAxis* RescueGrid::GetAxis(int n) const {
    return static_cast<RescueGridAxis*>(Axes.GetItem(n));
}

int16_t RescueGrid::IsRegular(int n) const {
    RescueGridAxis* axis = GetAxis(n);
    return axis && axis->Step != 0 ? 1 : 0;
}

bool RescueGrid::IsValid() const {
    int64_t product = 1;
    for (int i = 0; i < Axes.Count(); ++i) {
        int count = GetAxis(i)->Count;
        if (count < 0) return false;
        // Counts of 0 and 1 multiply as 1, so only the product of longer axes is bounded: two axes
        // of 50000 give 2.5e9 and fail.
        product *= count > 1 ? count : 1;
        if (product > INT32_MAX) return false;
    }
    return true;
}

int RescueGrid::NodeCount(int16_t cellCentered) const {
    if (!IsValid()) return 0;
    int64_t product = 1;
    for (int i = 0; i < Axes.Count(); ++i) {
        int count = GetAxis(i)->Count;
        // IsValid's bound keeps this product within int; the cell-centred form drops one node on
        // each axis longer than 1.
        product *= cellCentered && count > 1 ? count - 1 : count;
    }
    return static_cast<int>(product);
}

int RescueGrid::Vertices() const {
    if (Axes.Count() < 2 || !IsValid()) return 0;
    return static_cast<int>(int64_t{GetAxis(0)->Count} * GetAxis(1)->Count);
}

void RescueGrid::CheckSize(RescueIOContext& context) {
    if (IsValid()) return;
    context.AppendErrorFormat("Grid %d is invalid: an axis count is negative or the counts "
                              "multiply to more than 2147483647.",
                              id);
}
