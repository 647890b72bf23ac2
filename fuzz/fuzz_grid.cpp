// Reads a grid record, asks every query of it, relinks it, writes it, reads
// what was written back and writes that: both writes must give the same
// bytes, and the copy has the same node and
// vertex counts.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>

namespace {

struct Pass {
    std::string written;
    int64_t nodes[3] = {0, 0, 0};
    bool clean = false;
};

Pass ReadAndWrite(RescueIOContext& context, FILE* stream) {
    Pass pass;
    auto grid = std::make_unique<RescueGrid>(context, stream);
    pass.clean = !context.StreamFailed();
    volatile int64_t sink = int64_t{grid->NodeCount(0)} + grid->NodeCount(1) + grid->Vertices();
    for (int i = -1; i <= grid->Axes.Count() && i < 8; ++i) {
        sink = sink + grid->IsRegular(i);
        if (RescueGridAxis* axis = grid->GetAxis(i)) {
            volatile float value = axis->ValueAt(axis->LowBound) + axis->ValueAt(-2147483647);
            (void)value;
        }
    }
    pass.nodes[0] = grid->NodeCount(0);
    pass.nodes[1] = grid->NodeCount(1);
    pass.nodes[2] = grid->Vertices();
    RescueModel model(context);
    grid->Relink(&model);
    for (int i = 0; i < grid->Axes.Count() && i < 8; ++i)
        sink = sink + grid->GetAxis(i)->AxisIndex();
    pass.written = fuzzcheck::Written([&](FILE* f) { grid->Write(context, f); });
    return pass;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        Pass first = ReadAndWrite(input.context, input.stream);
        if (!first.clean || !input.format.WrittenReadsBack()) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first.written);
        const Pass second = ReadAndWrite(again, stream.get());
        fuzzcheck::Check(second.clean && second.written == first.written);
        for (int i = 0; i < 3; ++i) fuzzcheck::Check(second.nodes[i] == first.nodes[i]);
    } catch (const RescueException&) {
    }
    return 0;
}
