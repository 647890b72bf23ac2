// Pillar records of every kind from arbitrary bytes, then every query and
// edit a geometry makes of a pillar, and its writer.
//
// Input: the FuzzInput framing, its choice (bit 0) run-length coding and
// (bit 1) no node-layer count for the coordinate line and the curved pillar
// to be held to; then a byte that picks the kind (1 to 5) and one the
// node-layer count the geometry would pass (0 to 63); the record follows.
//
// A record read whole is written in the version read, read back as the same
// kind and written again: both writes must give the same bytes.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescuePillar.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// layers: the node-layer count a coordinate line and a curved pillar are
// held to, as the geometry passes it, or -1 (a caller without a geometry).
std::unique_ptr<RescueGeometryObject> Make(int kind, RescueIOContext& context, int n, int layers,
                                           FILE* file, int runLength) {
    switch (kind) {
    case 1:
        return std::make_unique<RescueZStack>(context, n, file, runLength);
    case 2:
        return std::make_unique<RescueCoordinateLine>(context, file, runLength, layers);
    case 3:
        return std::make_unique<RescueCoordinatePolyLine>(context, n, file, runLength);
    case 4:
        return std::make_unique<RescueSplitLine>(context, n, file, runLength);
    default:
        return std::make_unique<RescuePillar>(context, file, runLength, layers);
    }
}

std::string Written(RescueGeometryObject& pillar, RescueIOContext& context, int n, int runLength) {
    return fuzzcheck::Written([&](FILE* f) { pillar.Write(context, n, f, runLength); });
}

void CheckReadsBack(const FuzzFormat& format, int kind, int n, int layers, int runLength,
                    std::string first) {
    FuzzContext again;
    format.ApplyWritten(again);
    fuzzcheck::File stream = fuzzcheck::StreamOver(first);
    std::unique_ptr<RescueGeometryObject> copy =
        Make(kind, again, n, layers, stream.get(), runLength);
    fuzzcheck::CheckReadBack(!again.StreamFailed(), first);
    fuzzcheck::CheckSame(first, Written(*copy, again, n, runLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size, 2);
    if (!input.Ready()) return 0;
    const int kind = input.Extra(0) % 5 + 1;
    const int n = input.Extra(1) % 64;
    FILE* file = input.stream;
    RescueIOContext& context = input.context;
    const int runLength = input.Choice() & 1;
    const int layers = input.Choice() & 2 ? -1 : n;
    try {
        std::unique_ptr<RescueGeometryObject> pillar =
            Make(kind, context, n, layers, file, runLength);
        if (!context.StreamFailed() && input.format.WrittenReadsBack())
            CheckReadsBack(input.format, kind, n, layers, runLength,
                           Written(*pillar, context, n, runLength));
        float x = 0, y = 0, z = 0;
        for (int k = -1; k <= n + 2; ++k) {
            pillar->GetZ(k, &z);
            pillar->NodeValues(nullptr, 1, 1, k, &x, &y, &z);
            for (int corner = 0; corner < 8; ++corner) {
                try {
                    pillar->CornerValues(nullptr, 1, 1, k, corner, &x, &y, &z);
                } catch (const RescueException&) {
                }
            }
        }
        if (kind == 5) {
            auto* curved = static_cast<RescuePillar*>(pillar.get());
            for (float depth : {-1e30f, -10.0f, 0.0f, 0.5f, 10.0f, 1e30f})
                curved->PointAtDepth(depth);
            for (int p = 0; p < curved->PointCount(); ++p) {
                curved->PointAtDepth(curved->GetPoint(p)->z);
            }
        }
        pillar->SetZ(0, 1);
        pillar->SetZ(n - 1, 2);
        pillar->Reverse(n);
        pillar->SetZValues(nullptr, nullptr);
        if (FILE* sink = input.sink) {
            for (int version : {34, 37}) {
                context.FileVersion = version;
                pillar->Write(context, n, sink, runLength);
            }
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
