// Stair-stepped-fault and time-step-group records from arbitrary bytes: a
// counted list of IJ surfaces, a counted list of faults, then a counted
// list of time-step groups. Every fault is attached to an IJ surface, its
// pairs are read through GetCellPair and the writer runs; every group is
// relinked, resolves its ids against an empty model and is written (once
// before it resolves, once after). Then the objects go in an order picked
// by the input, so that either side may be first.
//
// Input: the FuzzInput framing; its choice (bit 0) picks the order of
// destruction.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"
#include "model/RescueModel.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueTimeStepGroup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    FILE* file = input.stream;
    RescueObjectList surfaces;
    RescueObjectList faults;
    RescueObjectList groups;
    RescueModel model(context);
    try {
        surfaces.ReadIJSurfaces(context, file);
        if (!context.StreamFailed()) faults.ReadStairSteppedFaults(context, file);
        if (!context.StreamFailed()) groups.ReadTimeStepGroups(context, file);
        const int n = surfaces.Count();
        long sum = 0;
        for (int i = 0; i < faults.Count(); ++i) {
            auto* fault = static_cast<RescueStairSteppedFault*>(faults.GetItem(i));
            fault->AttachTo(n ? static_cast<RescueIJSurface*>(surfaces.GetItem(i % n)) : nullptr);
            for (int j = -1; j <= fault->CellPairCount && j < 4; ++j) {
                if (RescueIJKCellPair* pair = fault->GetCellPair(j))
                    sum += static_cast<long>(pair->lgrid1) + pair->k2;
            }
        }
        (void)sum;
        if (FILE* sink = input.sink) {
            for (int i = 0; i < faults.Count(); ++i)
                static_cast<RescueStairSteppedFault*>(faults.GetItem(i))->Write(sink);
            context.CurrentModel = &model;
            for (int i = 0; i < groups.Count(); ++i) {
                auto* group = static_cast<RescueTimeStepGroup*>(groups.GetItem(i));
                group->Write(sink);
                group->Relink(&model);
                (void)group->GetProperty(group->PropertyCount() - 1);
                group->Write(sink);
            }
            context.CurrentModel = nullptr;
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    groups.DeleteAll();
    if (input.Choice() & 1) {
        surfaces.DeleteAll();
        faults.DeleteAll();
    } else {
        faults.DeleteAll();
        surfaces.DeleteAll();
    }
    return 0;
}
