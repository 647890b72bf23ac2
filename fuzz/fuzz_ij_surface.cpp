// IJ-surface, surface-cell and surface-to-grid records from arbitrary bytes:
// the IJ surfaces of a surface record, then counted lists of surface cells
// and (from version 20) of surface-to-grid maps, as a geometry's body holds
// them. Every cell and map is attached to an IJ surface, each answers Z at a
// few nodes and the writers run; then the objects go in an order picked by
// the input, so that either side may be first.
//
// Round trip: the input's own bytes of the IJ surfaces (which have no
// writer of their own here) followed by the cell and map lists as written
// read the same way and write the same lists again.
//
// Input: the FuzzInput framing; its choice (bits 0 and 1) picks the order
// of destruction.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzParts.h"
#include "FuzzSurfaces.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A geometry's body holds surface-to-grid maps from version 20; the list
// is read and written only there.
bool HasSurfaceToGrids(const RescueIOContext& context) {
    return context.ReadFileVersion >= 20;
}

struct Pass : FuzzPartsPass {
    explicit Pass(int order) : order(order) {}
    ~Pass() {
        switch (order & 3) {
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
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Reads, attaches and writes; clean when no read failed.
    void Run(RescueIOContext& context, FILE* file, FuzzParts& parts) {
        parts.Part(context, file, false);
        ReadSurfaceIJSurfaces(surfaces, context, file);
        parts.Part(context, file, true);
        if (!context.StreamFailed()) cells.ReadSurfaceCells(context, file);
        if (HasSurfaceToGrids(context)) {
            parts.Part(context, file, true);
            if (!context.StreamFailed()) maps.ReadSurfaceToGrids(context, file);
        }
        parts.End(context, file);
        clean = !context.StreamFailed();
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
        written = {
            fuzzcheck::Written([&](FILE* f) { cells.WriteAll<RescueSurfaceCell>(context, f); })};
        if (HasSurfaceToGrids(context)) {
            written.push_back(fuzzcheck::Written(
                [&](FILE* f) { maps.WriteAll<RescueSurfaceToGrid>(context, f); }));
        }
    }

    std::string AllWritten() const {
        std::string all;
        for (const std::string& list : written) all += list;
        return all;
    }

    int order;
    RescueObjectList surfaces;
    RescueObjectList cells;
    RescueObjectList maps;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        Pass first(input.Choice());
        FuzzParts parts;
        first.Run(input.context, input.stream, parts);
        FuzzReplay replay(input, input.format.WrittenReadsBack(), first, parts);
        if (!replay.Ready()) return 0;
        Pass second(input.Choice());
        second.Run(replay.Context(), replay.Stream(), replay.Parts());
        if (!replay.Checked(second)) return 0;
        fuzzcheck::CheckSame(first.AllWritten(), second.AllWritten());
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
