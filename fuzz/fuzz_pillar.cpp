// Pillar records of every kind from arbitrary bytes, then every query and
// edit a geometry makes of a pillar, and its writer.
//
// Input: byte 0 picks the kind (1 to 5), byte 1 the form (bit 0 binary,
// bit 1 run-length, bits 2-3 the version 34 to 37, bit 4 8-byte integers),
// byte 2 the node-layer count the geometry would pass (0 to 63); the
// record follows.

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescuePillar.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

FILE* Sink() {
    static FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

std::unique_ptr<RescueGeometryObject> Make(int kind, RescueIOContext& context, int n, FILE* file,
                                           int runLength) {
    switch (kind) {
    case 1:
        return std::make_unique<RescueZStack>(context, n, file, runLength);
    case 2:
        return std::make_unique<RescueCoordinateLine>(context, file, runLength);
    case 3:
        return std::make_unique<RescueCoordinatePolyLine>(context, n, file, runLength);
    case 4:
        return std::make_unique<RescueSplitLine>(context, n, file, runLength);
    default:
        return std::make_unique<RescuePillar>(context, file, runLength);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int kind = data[0] % 5 + 1;
    const int form = data[1];
    const int n = data[2] % 64;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 3), size - 3, "rb");
    if (!file) return 0;

    RescueIOContext context;
    context.BinaryFlag = form & 1;
    const int runLength = (form >> 1) & 1;
    context.ReadFileVersion = 34 + ((form >> 2) & 3);
    context.FileVersion = context.ReadFileVersion;
    if (form & 16) context.IntWidth = 8;
    try {
        std::unique_ptr<RescueGeometryObject> pillar = Make(kind, context, n, file, runLength);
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
        if (FILE* sink = Sink()) {
            context.BinaryFlag = form & 1;
            for (int version : {34, 37}) {
                context.FileVersion = version;
                pillar->Write(context, n, sink, runLength);
            }
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    std::fclose(file);
    return 0;
}
