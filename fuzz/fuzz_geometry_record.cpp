// Geometry records from arbitrary bytes (FuzzInput framing): the record of
// any version (the inline body below 14, refinements nested to any depth
// above 32), then every query on a few cells, then the record written back
// at the version it was read with (at 9, the inline form, for the versions
// below 14), read again and written a second time: a record read whole must
// give the same bytes both times. Records of version 14 and above are also
// written in the inline form of version 9. However many nodes its grid
// claims, a geometry writes only what it holds.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"

#include <cstdlib>
#include <string>

namespace {

void Query(RescueGeometry& geometry) {
    float x = 0, y = 0, z = 0;
    for (int i = -1; i < 3; ++i) {
        geometry.CellStatus(i, 0, 0);
        try {
            geometry.NodeValues(i, 1, 0, &x, &y, &z);
            geometry.CornerValues(i, 0, 0, 6, &x, &y, &z);
            std::free(geometry.CornerPoint(0, i, 0, 3));
            geometry.Interpolate(i + 0.5, 0.25, 0.75, &x, &y, &z);
        } catch (const RescueException&) {
            // Off the grid, or a refinement without its parent.
        }
    }
    try {
        geometry.GeometryType();
        geometry.LayerCornerValuesLength();
    } catch (const RescueException&) {
    }
    geometry.AllCornerValuesLength();
    geometry.FindByReferenceId(1);
    geometry.FindProperty(1);
}

// Weights beyond their axis's node count are held to one value per byte
// left, which a run of them written back need not meet: such records are
// read, queried and written, but not compared.
bool WeightsWithinAxes(RescueGeometry& geometry) {
    const int lengths[3] = {geometry.XWeightLength, geometry.YWeightLength, geometry.ZWeightLength};
    for (int n = 0; n < 3; ++n) {
        RescueGrid* grid = geometry.Grid;
        RescueGridAxis* axis = grid && grid->IsValid() ? grid->GetAxis(n) : nullptr;
        if (lengths[n] > 0 && (!axis || lengths[n] > axis->Count)) return false;
    }
    for (int n = 0; n < geometry.LGRCount(); ++n) {
        RescueGeometry* child = geometry.GetLGR(n);
        if (child && !WeightsWithinAxes(*child)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (!in.Ready()) return 0;
    RescueIOContext& context = in.context;
    try {
        RescueGeometry geometry(context, in.stream);
        if (context.ReadFileVersion < 14 && !geometry.Grid)
            geometry.SetGrid(new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2));
        // Read whole and without a message (a grid that cannot size
        // anything is reported, and its record is written as read).
        const bool whole = !context.StreamFailed() && context.GetErrorText()[0] == '\0' &&
                           WeightsWithinAxes(geometry);
        Query(geometry);

        // Below 14 the record is the inline body, at every version.
        const int version = context.ReadFileVersion;
        context.FileVersion = version;
        const std::string first = fuzzcheck::Written([&](FILE* out) { geometry.Write(out); });
        if (version >= 14) {
            // The inline form too, of a body never loaded: an empty body of
            // the grid's size, or of nothing when the grid claims more than
            // one array may hold (kept small here, so the write stays short).
            const int64_t limit = context.MaxArrayBytes;
            context.MaxArrayBytes = int64_t{1} << 20;
            context.FileVersion = 9;
            geometry.Write(in.sink);
            context.FileVersion = version;
            context.MaxArrayBytes = limit;
        }
        if (!whole) return 0;

        FuzzContext back;
        in.format.ApplyWritten(back);
        back.ReadFileVersion = back.FileVersion = version;
        std::string copy = first;
        fuzzcheck::File stream = fuzzcheck::StreamOver(copy);
        RescueGeometry again(back, stream.get());
        fuzzcheck::Check(!back.StreamFailed());
        // The inline body gets its grid from its owner, as the first did.
        if (version < 14) again.SetGrid(new RescueGrid(back, 2, 0, 2, 0, 2, 0, 2));
        const std::string second = fuzzcheck::Written([&](FILE* out) { again.Write(out); });
        fuzzcheck::Check(first == second);
    } catch (const RescueException&) {
        // An 8-byte integer out of range, or out of memory.
    }
    return 0;
}
