// Reads a grid record, asks every query of it, relinks and writes it.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        auto grid = std::make_unique<RescueGrid>(input.context, input.stream);
        volatile int64_t sink = int64_t{grid->NodeCount(0)} + grid->NodeCount(1) + grid->Vertices();
        for (int i = -1; i <= grid->Axes.Count() && i < 8; ++i) {
            sink = sink + grid->IsRegular(i);
            if (RescueGridAxis* axis = grid->GetAxis(i)) {
                volatile float value = axis->ValueAt(axis->LowBound) + axis->ValueAt(-2147483647);
                (void)value;
            }
        }
        RescueModel model(input.context);
        grid->Relink(&model);
        for (int i = 0; i < grid->Axes.Count() && i < 8; ++i)
            sink = sink + grid->GetAxis(i)->AxisIndex();
        grid->Write(input.context, input.sink);
    } catch (const RescueException&) {
    }
    return 0;
}
