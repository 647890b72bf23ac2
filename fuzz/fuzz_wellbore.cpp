// Wellbore records from arbitrary bytes: the counted list of wellbores with
// their grids, trajectories, samplings, properties and surfaces, then the
// relink with a model and the writers of the wellbore surfaces, and a
// counted list of wellbore cells attached to those wellbores.
//
// Round trip: the input's own bytes of the wellbores (which have no writer)
// followed by the cell list as written read the same way and write the same
// cell list again.
//
// Input: the FuzzInput framing.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzParts.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescueWellbore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pass : FuzzPartsPass {
    explicit Pass(RescueIOContext& c) : context(c), model(std::make_unique<RescueModel>(c)) {}
    // The wellbores go before the cells, as the model deletes them before
    // the geometries that hold cells.
    ~Pass() {
        model.reset();
        cells.DeleteAll();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Run(FILE* file, FuzzParts& parts, FILE* sink) {
        parts.Part(context, file, false);
        model->Wellbores->ReadWellbores(context, file);
        parts.Part(context, file, true);
        if (!context.StreamFailed()) cells.ReadWellboreCells(context, file);
        parts.End(context, file);
        clean = !context.StreamFailed();
        model->Wellbores->RelinkAll(model.get());
        for (int i = 0; i < cells.Count(); ++i) {
            static_cast<RescueWellboreCell*>(cells.GetItem(i))->AttachTo(model.get());
        }
        for (int w = 0; w < model->Wellbores->Count(); ++w) {
            auto* wellbore = static_cast<RescueWellbore*>(model->Wellbores->GetItem(w));
            for (int s = 0; s < wellbore->Surfaces.Count(); ++s) {
                static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(s))->Write(sink);
            }
        }
        written.push_back(
            fuzzcheck::Written([&](FILE* f) { cells.WriteAll<RescueWellboreCell>(context, f); }));
    }

    RescueIOContext& context;
    std::unique_ptr<RescueModel> model;
    RescueObjectList cells;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        Pass first(input.context);
        FuzzParts parts;
        first.Run(input.stream, parts, input.sink);
        FuzzReplay replay(input, input.format.WrittenReadsBack(), first, parts);
        if (!replay.Ready()) return 0;
        Pass second(replay.Context());
        second.Run(replay.Stream(), replay.Parts(), input.sink);
        if (!replay.Checked(second)) return 0;
        fuzzcheck::CheckSame(first.written[0], second.written[0]);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
