// Stair-stepped-fault and time-step-group records from arbitrary bytes: the
// IJ surfaces of a surface record, a counted list of faults (from version
// 30, as a geometry's body holds them), then a counted list of time-step
// groups (from version 11, as a property group holds them). Every fault is
// attached to an IJ surface, its pairs are read through GetCellPair and the
// writer runs; every group is written, relinked, resolves its ids against
// an empty model and is written again. Then the objects go in an order
// picked by the input, so that either side may be first.
//
// Round trip: the input's own bytes of the IJ surfaces (no writer here),
// then the fault list as written and the group list as first written, read
// the same way, must write the same lists again.
//
// Input: the FuzzInput framing; its choice (bit 0) picks the order of
// destruction.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzParts.h"
#include "FuzzSurfaces.h"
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
#include <string>
#include <vector>

namespace {

// A geometry's body holds stair-stepped faults from version 30; a property
// group holds time-step groups from version 11 (before, a plain list of
// properties). Each list is read and written only at those versions.
bool HasFaults(const RescueIOContext& context) {
    return context.ReadFileVersion >= 30;
}
bool HasTimeStepGroups(const RescueIOContext& context) {
    return context.ReadFileVersion >= 11;
}

struct Pass : FuzzPartsPass {
    Pass(RescueIOContext& c, int order) : context(c), order(order), model(c) {}
    ~Pass() {
        context.CurrentModel = nullptr;
        groups.DeleteAll();
        if (order & 1) {
            surfaces.DeleteAll();
            faults.DeleteAll();
        } else {
            faults.DeleteAll();
            surfaces.DeleteAll();
        }
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Run(FILE* file, FuzzParts& parts, FILE* sink) {
        parts.Part(context, file, false);
        ReadSurfaceIJSurfaces(surfaces, context, file);
        if (HasFaults(context)) {
            parts.Part(context, file, true);
            if (!context.StreamFailed()) faults.ReadStairSteppedFaults(context, file);
        }
        if (HasTimeStepGroups(context)) {
            parts.Part(context, file, true);
            if (!context.StreamFailed()) groups.ReadTimeStepGroups(context, file);
        }
        parts.End(context, file);
        clean = !context.StreamFailed();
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
        if (HasFaults(context)) {
            written.push_back(fuzzcheck::Written(
                [&](FILE* f) { faults.WriteAll<RescueStairSteppedFault>(context, f); }));
        }
        context.CurrentModel = &model;
        if (HasTimeStepGroups(context)) {
            written.push_back(fuzzcheck::Written(
                [&](FILE* f) { groups.WriteAll<RescueTimeStepGroup>(context, f); }));
        }
        for (int i = 0; i < groups.Count(); ++i) {
            auto* group = static_cast<RescueTimeStepGroup*>(groups.GetItem(i));
            group->Relink(&model);
            (void)group->GetProperty(group->PropertyCount() - 1);
            group->Write(sink);
        }
        context.CurrentModel = nullptr;
    }

    std::string AllWritten() const {
        std::string all;
        for (const std::string& list : written) all += list;
        return all;
    }

    RescueIOContext& context;
    int order;
    RescueModel model;
    RescueObjectList surfaces;
    RescueObjectList faults;
    RescueObjectList groups;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        Pass first(input.context, input.Choice());
        FuzzParts parts;
        first.Run(input.stream, parts, input.sink);
        FuzzReplay replay(input, input.format.WrittenReadsBack(), first, parts);
        if (!replay.Ready()) return 0;
        Pass second(replay.Context(), input.Choice());
        second.Run(replay.Stream(), replay.Parts(), input.sink);
        if (!replay.Checked(second)) return 0;
        fuzzcheck::CheckSame(first.AllWritten(), second.AllWritten());
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
