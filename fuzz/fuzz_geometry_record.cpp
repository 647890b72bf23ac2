// Geometry records from arbitrary bytes (FuzzInput framing): the record of
// any version (the inline body below 14, refinements nested to any depth
// above 32), then every query on a few cells. The record writer is left
// out: a grid whose axes claim many layers makes a legitimately long write.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (!in.Ready()) return 0;
    try {
        RescueGeometry geometry(in.context, in.stream);
        if (in.context.ReadFileVersion < 14 && !geometry.Grid)
            geometry.SetGrid(new RescueGrid(in.context, 2, 0, 2, 0, 2, 0, 2));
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
    } catch (const RescueException&) {
        // An 8-byte integer out of range, or out of memory.
    }
    return 0;
}
