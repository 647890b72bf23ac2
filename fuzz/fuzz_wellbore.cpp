// Wellbore records from arbitrary bytes: the counted list of wellbores with
// their grids, trajectories, samplings, properties and surfaces, then the
// relink with a model and the writers of the wellbore surfaces, and a
// counted list of wellbore cells attached to those wellbores.
//
// Input: byte 0 gives the version (4 + its value modulo 34), byte 1 the
// form (bit 0 binary); the records follow.

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescueWellbore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 2), size - 2, "rb");
    if (!file) return 0;
    RescueIOContext context;
    auto model = std::make_unique<RescueModel>(context);
    context.ReadFileVersion = 4 + data[0] % 34;
    context.FileVersion = context.ReadFileVersion;
    context.BinaryFlag = data[1] & 1;
    RescueObjectList cells;
    try {
        model->Wellbores->ReadWellbores(context, file);
        if (!context.StreamFailed()) cells.ReadWellboreCells(context, file);
        model->Wellbores->RelinkAll(model.get());
        for (int i = 0; i < cells.Count(); ++i) {
            static_cast<RescueWellboreCell*>(cells.GetItem(i))->AttachTo(model.get());
        }
        if (FILE* sink = std::fopen("/dev/null", "w")) {
            for (int w = 0; w < model->Wellbores->Count(); ++w) {
                auto* wellbore = static_cast<RescueWellbore*>(model->Wellbores->GetItem(w));
                for (int s = 0; s < wellbore->Surfaces.Count(); ++s) {
                    static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(s))->Write(sink);
                }
            }
            for (int i = 0; i < cells.Count(); ++i) {
                static_cast<RescueWellboreCell*>(cells.GetItem(i))->Write(sink);
            }
            std::fclose(sink);
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    // The wellbores go before the cells, as the model deletes them before
    // the geometries that hold cells.
    model.reset();
    cells.DeleteAll();
    std::fclose(file);
    return 0;
}
