// Wellbore records from arbitrary bytes: the counted list of wellbores with
// their grids, trajectories, samplings, properties and surfaces, then the
// relink with a model and the writers of the wellbore surfaces, and a
// counted list of wellbore cells attached to those wellbores.
//
// Input: the FuzzInput framing.

#include "FuzzInput.h"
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
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    FILE* file = input.stream;
    auto model = std::make_unique<RescueModel>(context);
    RescueObjectList cells;
    try {
        model->Wellbores->ReadWellbores(context, file);
        if (!context.StreamFailed()) cells.ReadWellboreCells(context, file);
        model->Wellbores->RelinkAll(model.get());
        for (int i = 0; i < cells.Count(); ++i) {
            static_cast<RescueWellboreCell*>(cells.GetItem(i))->AttachTo(model.get());
        }
        FILE* sink = input.sink;
        for (int w = 0; w < model->Wellbores->Count(); ++w) {
            auto* wellbore = static_cast<RescueWellbore*>(model->Wellbores->GetItem(w));
            for (int s = 0; s < wellbore->Surfaces.Count(); ++s) {
                static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(s))->Write(sink);
            }
        }
        for (int i = 0; i < cells.Count(); ++i) {
            static_cast<RescueWellboreCell*>(cells.GetItem(i))->Write(sink);
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    // The wellbores go before the cells, as the model deletes them before
    // the geometries that hold cells.
    model.reset();
    cells.DeleteAll();
    return 0;
}
