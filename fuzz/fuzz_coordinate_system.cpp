// Reads a coordinate-system record (with its nested vertices and systems),
// writes it, reads what was written back and writes that (both writes must
// give the same bytes), attaches it to a model and deletes the model.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>

namespace {

using fuzzcheck::Check;
using fuzzcheck::Written;

std::string WrittenSystem(RescueCoordinateSystem& system) {
    return Written([&](FILE* f) { system.Write(f); });
}

// The written record reads back whole and writes the same bytes again.
void CheckReadsBack(const FuzzFormat& format, std::string first) {
    FuzzContext again;
    format.ApplyWritten(again);
    fuzzcheck::File stream = fuzzcheck::StreamOver(first);
    auto copy = std::make_unique<RescueCoordinateSystem>(again, stream.get());
    Check(!again.StreamFailed());
    Check(WrittenSystem(*copy) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        auto* system = new RescueCoordinateSystem(input.context, input.stream);
        FuzzContext modelContext;
        auto model = std::make_unique<RescueModel>(modelContext);
        model->CoordinateSystem = system;
        const std::string first = WrittenSystem(*system);
        if (!input.context.StreamFailed() && input.format.WrittenReadsBack())
            CheckReadsBack(input.format, first);
        for (unsigned i = 0; i < 4; ++i) system->IndexOfAxis(system->GetAxis(i));
        system->FindAxis(0);
        system->SetModel(model.get());
    } catch (const RescueException&) {
    }
    return 0;
}
