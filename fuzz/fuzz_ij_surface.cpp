// IJ-surface, surface-cell and surface-to-grid records from arbitrary bytes:
// a counted list of IJ surfaces, then counted lists of surface cells and of
// surface-to-grid maps. Every cell and map is attached to an IJ surface,
// each answers Z at a few nodes and the writers run; then the objects go in
// an order picked by the input, so that either side may be first.
//
// Input: the FuzzInput framing; its choice (bits 0 and 1) picks the order
// of destruction.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    FILE* file = input.stream;
    RescueObjectList surfaces;
    RescueObjectList cells;
    RescueObjectList maps;
    try {
        surfaces.ReadIJSurfaces(context, file);
        if (!context.StreamFailed()) cells.ReadSurfaceCells(context, file);
        if (!context.StreamFailed()) maps.ReadSurfaceToGrids(context, file);
        const int n = surfaces.Count();
        for (int i = 0; i < n; ++i) {
            auto* surface = static_cast<RescueIJSurface*>(surfaces.GetItem(i));
            for (int j = -1; j < 3; ++j) (void)surface->ZAt(j, j + 1);
        }
        for (int i = 0; i < cells.Count(); ++i) {
            auto* cell = static_cast<RescueSurfaceCell*>(cells.GetItem(i));
            cell->AttachTo(n ? static_cast<RescueIJSurface*>(surfaces.GetItem(i % n)) : nullptr);
        }
        for (int i = 0; i < maps.Count(); ++i) {
            auto* map = static_cast<RescueSurfaceToGrid*>(maps.GetItem(i));
            map->AttachTo(n ? static_cast<RescueIJSurface*>(surfaces.GetItem(i % n)) : nullptr);
        }
        FILE* sink = input.sink;
        for (int i = 0; i < cells.Count(); ++i)
            static_cast<RescueSurfaceCell*>(cells.GetItem(i))->Write(sink);
        for (int i = 0; i < maps.Count(); ++i)
            static_cast<RescueSurfaceToGrid*>(maps.GetItem(i))->Write(sink);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    switch (input.Choice() & 3) {
    case 0:
        surfaces.DeleteAll();
        cells.DeleteAll();
        maps.DeleteAll();
        break;
    case 1:
        cells.ResetSurfaceCellSets();
        cells.DeleteAll();
        maps.DeleteAll();
        surfaces.DeleteAll();
        break;
    case 2:
        cells.ResetSurfaceCellSets();
        surfaces.DeleteAll();
        cells.DeleteAll();
        maps.DeleteAll();
        break;
    default:
        maps.DeleteAll();
        surfaces.DeleteAll();
        cells.DeleteAll();
        break;
    }
    return 0;
}
