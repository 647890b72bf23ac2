// IJ-surface, surface-cell and surface-to-grid records from arbitrary bytes:
// a counted list of IJ surfaces, then counted lists of surface cells and of
// surface-to-grid maps. Every cell and map is attached to an IJ surface,
// each answers Z at a few nodes and the writers run; then the objects go in
// an order picked by the input, so that either side may be first.
//
// Input: byte 0 gives the version (4 + its value modulo 34), byte 1 the
// form (bit 0 binary) and the order of destruction (bits 1 and 2); the
// records follow.

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 2), size - 2, "rb");
    if (!file) return 0;
    RescueIOContext context;
    context.ReadFileVersion = 4 + data[0] % 34;
    context.FileVersion = context.ReadFileVersion;
    context.BinaryFlag = data[1] & 1;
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
        if (FILE* sink = std::fopen("/dev/null", "w")) {
            for (int i = 0; i < cells.Count(); ++i)
                static_cast<RescueSurfaceCell*>(cells.GetItem(i))->Write(sink);
            for (int i = 0; i < maps.Count(); ++i)
                static_cast<RescueSurfaceToGrid*>(maps.GetItem(i))->Write(sink);
            std::fclose(sink);
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    switch ((data[1] >> 1) & 3) {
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
    std::fclose(file);
    return 0;
}
