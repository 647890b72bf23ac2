// Reads a coordinate-system record (with its nested vertices and systems),
// writes it back, attaches it to a model and deletes the model.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        auto* system = new RescueCoordinateSystem(input.context, input.stream);
        system->Write(input.sink);
        for (unsigned i = 0; i < 4; ++i) system->IndexOfAxis(system->GetAxis(i));
        system->FindAxis(0);
        RescueIOContext modelContext;
        auto model = std::make_unique<RescueModel>(modelContext);
        system->SetModel(model.get());
        model->CoordinateSystem = system;
    } catch (const RescueException&) {
    }
    return 0;
}
