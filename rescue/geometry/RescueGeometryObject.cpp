#include "geometry/RescueGeometryObject.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueStreamBytes.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// Reads a float array of `count` values (count already checked) into a new
// zero-filled array, so that values a short stream leaves unread are 0: from
// the block when there is one, else from the heap. `values` holds the array
// as soon as it exists, for the caller to free should the read throw.
bool ReadFloats(RescueIOContext& context, FILE* file, int count, int runLength,
                RescuePillarBlock* block, float*& values) {
    values = nullptr;
    if (!context.ClaimArray(count, sizeof(float), kRescuePillarRecord)) return false;
    if (block) {
        values = block->TakeFloats(count);
        if (values) std::memset(values, 0, static_cast<size_t>(count) * sizeof(float));
    } else {
        values = RescueAllocateFloats(count, true);
    }
    if (values && count > 0) context.ReadFloatArray(values, count, runLength, file);
    return values != nullptr;
}

void FailRecord(RescueIOContext& context) {
    context.AppendError(kRescueBadPillarCount);
    context.SetStreamFailure();
}

// Writes `wanted` values of which the first `held` are in `values`; the rest
// are written as 0 so that the record keeps the length its reader expects.
void WritePadded(RescueIOContext& context, const float* values, int64_t held, int64_t wanted,
                 int runLength, FILE* file) {
    if (wanted <= 0) return;
    if (wanted > INT_MAX) return;
    if (held >= wanted) {
        context.WriteFloatArray(values, static_cast<int>(wanted), runLength, file);
        return;
    }
    float* padded = RescueAllocateFloats(wanted, true);
    if (!padded) return;
    if (held > 0) std::memcpy(padded, values, static_cast<size_t>(held) * sizeof(float));
    context.WriteFloatArray(padded, static_cast<int>(wanted), runLength, file);
    std::free(padded);
}

// Values per node layer of the kinds that read `perLayer * n` floats. The
// layer count comes from the geometry, which has held it to its grid; the
// product must still be an int-sized array.
bool LayerFloatsFit(RescueIOContext& context, FILE* file, int n, int perLayer, int runLength) {
    if (n < 0) return false;
    const int64_t count = static_cast<int64_t>(n) * perLayer;
    if (count > INT_MAX) return false;
    if (!runLength) return RescueStreamCanHold(context, file, count, RescueMinFloatBytes(context));
    return true;
}

} // namespace

RescueGeometryObject::~RescueGeometryObject() = default;

void RescueGeometryObject::operator delete(RescueGeometryObject* pillar, std::destroying_delete_t) {
    const bool inBlock = pillar->objectInBlock_;
    pillar->~RescueGeometryObject();
    if (!inBlock) ::operator delete(pillar);
}

void RescueGeometryObject::Reverse(int) {}

// --- pillar block -----------------------------------------------------------------

namespace {

constexpr size_t kPillarAlignment = alignof(std::max_align_t);
constexpr size_t kLeastPillarBlock = size_t{16} << 10;

// The first block of the pillar block released last, or null.
std::atomic<void*> keptBlock{nullptr};

size_t Aligned(size_t bytes) {
    return (bytes + kPillarAlignment - 1) & ~(kPillarAlignment - 1);
}

} // namespace

RescuePillarBlock::RescuePillarBlock(size_t firstBytes)
    : next_(std::max(Aligned(firstBytes), kLeastPillarBlock)) {}

RescuePillarBlock::~RescuePillarBlock() {
    for (size_t n = 0; n < blocks_.size(); ++n) {
        // The first block, which holds most or all of a body, is kept for
        // the next body (its pages in place), in place of the one kept
        // before.
        if (n == 0) {
            std::free(keptBlock.exchange(blocks_[0]));
        } else {
            std::free(blocks_[n]);
        }
    }
}

void* RescuePillarBlock::TakeNew(size_t bytes) {
    if (bytes > SIZE_MAX / 2) return nullptr;
    bytes = Aligned(bytes ? bytes : 1);
    if (static_cast<size_t>(end_ - at_) < bytes) {
        size_t size = std::max(bytes, next_);
        void* block = nullptr;
        if (blocks_.empty()) {
            // The kept block serves when it holds the block without wasting
            // more than half of it.
            block = keptBlock.exchange(nullptr);
            const size_t keptSize = block ? malloc_usable_size(block) : 0;
            if (keptSize >= size && keptSize / 2 <= size) {
                size = keptSize;
            } else {
                std::free(block);
                block = nullptr;
            }
        }
        if (!block) block = std::malloc(size);
        if (!block) return nullptr;
        try {
            blocks_.push_back(block);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
        at_ = static_cast<char*>(block);
        end_ = at_ + size;
        held_ += size;
        next_ = held_;
    }
    void* room = at_;
    at_ += bytes;
    return room;
}

float* RescuePillarBlock::TakeNewFloats(int64_t count) {
    if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / 2 / sizeof(float)) return nullptr;
    return static_cast<float*>(Take(static_cast<size_t>(count) * sizeof(float)));
}

void RescuePillarBlock::ReleaseKept() {
    std::free(keptBlock.exchange(nullptr));
}

void RescuePillarBlock::ThrowOutOfMemory() {
    throw RescueException(kRescueOutOfMemory);
}

// --- Z stack --------------------------------------------------------------------

RescueZStack::RescueZStack(RescueIOContext& context, int n, FILE* file, int runLength,
                           RescuePillarBlock* block)
    : RescueGeometryObject(RescueKindZStack) {
    valuesInBlock_ = block != nullptr;
    // Only the value readers throw (an 8-byte integer out of range).
    try {
        if (!LayerFloatsFit(context, file, n, 1, runLength)) {
            FailRecord(context);
            return;
        }
        if (!ReadFloats(context, file, n, runLength, block, Z)) {
            FailRecord(context);
            return;
        }
        layers_ = n;
        RescueReadRecordEnd(context, file);
    } catch (...) {
        if (!valuesInBlock_) std::free(Z);
        Z = nullptr;
        throw;
    }
}

RescueZStack::~RescueZStack() {
    if (!valuesInBlock_) std::free(Z);
}

void RescueZStack::GetZ(int layer, float* z) {
    if (layer >= 0 && layer < layers_) *z = Z[layer];
}

void RescueZStack::NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                              float* z) {
    if (k < 0 || k >= layers_) return;
    if (RescueGrid* grid = geometry ? geometry->Grid : nullptr) {
        RescueGridAxis* iAxis = grid->GetAxis(0);
        RescueGridAxis* jAxis = grid->GetAxis(1);
        if (iAxis && jAxis) {
            *x = iAxis->ValueAt(i);
            *y = jAxis->ValueAt(j);
        }
    }
    *z = Z[k];
}

void RescueZStack::CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x,
                                float* y, float* z) {
    int ni = 0, nj = 0, nk = 0;
    RescueCornerNode(i, j, k, corner, &ni, &nj, &nk);
    RescueZStack::NodeValues(geometry, ni, nj, nk, x, y, z);
}

void RescueZStack::SetZValues(RescueGeometry* geometry, const float* values) {
    RescueGrid* grid = geometry ? geometry->Grid : nullptr;
    RescueGridAxis* kAxis = grid ? grid->GetAxis(2) : nullptr;
    if (!kAxis || !values) return;
    const int c = kAxis->Count < layers_ ? kAxis->Count : layers_;
    for (int k = 0; k < c; ++k) Z[k] = values[k];
}

void RescueZStack::SetZ(int layer, float z) {
    if (layer >= 0 && layer < layers_) Z[layer] = z;
}

void RescueZStack::Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) {
    WritePadded(context, Z, layers_, layerCount, runLength, file);
    RescueWriteRecordEnd(context, file);
}

void RescueZStack::Reverse(int layerCount) {
    const int n = layerCount < layers_ ? layerCount : layers_;
    if (n > 1) RescueReverseFloats(Z, n);
}

// --- coordinate line ------------------------------------------------------------

namespace {

// A 4-byte binary word at `at`, reversed when `reverse` is set.
uint32_t Word(const unsigned char* at, bool reverse) {
    uint32_t word = 0;
    std::memcpy(&word, at, 4);
    return reverse ? __builtin_bswap32(word) : word;
}

} // namespace

RescueCoordinateLine::RescueCoordinateLine(RescueIOContext& context, FILE* file, int runLength,
                                           int layerCount, RescuePillarBlock* block)
    : RescueGeometryObject(RescueKindCoordinateLine) {
    valuesInBlock_ = block != nullptr;
    // Only the value readers throw (an 8-byte integer out of range).
    try {
        // The two end points, read as one array of six (as six values).
        float ends[6] = {};
        if (RescueTakeBinaryFloats(context, file, ends, 6)) {
            // (taken from the stream's buffer)
        } else if (context.StreamFailed()) {
            for (float& value : ends) value = context.ReadFloat(file);
        } else {
            context.ReadFloatArray(ends, 6, 0, file);
        }
        TopX = ends[0], TopY = ends[1], TopZ = ends[2];
        BottomX = ends[3], BottomY = ends[4], BottomZ = ends[5];
        int m = 0;
        if (!RescueTakeBinaryInt(context, file, m)) m = context.ReadInt(file);
        if (context.StreamFailed()) return;
        // A plain count is held to what the file can still hold. A run of
        // equal values takes a few bytes for any number of them, so a
        // run-length count is held to the node layers that can use it (or,
        // without them, to the context's limits for one array and for one
        // array that only its record sizes); the values beyond those layers
        // are read past, and the block grows only as the values are
        // decoded.
        const int64_t usable = layerCount < 0 ? m : std::max(layerCount - 1, 0);
        const bool fits = runLength && layerCount >= 0
                              ? m >= 0
                              : RescueGrowingFloatCountFits(context, file, m, runLength, -1);
        if (!fits) {
            FailRecord(context);
            return;
        }
        // Without the layers only the record sizes the array: what its runs
        // add is held to the limit for such arrays, before the memory for
        // them is taken, so it is read into a block of its own.
        const bool unshaped = layerCount < 0 && runLength;
        if (unshaped) valuesInBlock_ = false;
        if (m > 0 && block && !unshaped) {
            // A stream that ends early keeps the values read before it.
            const int64_t keep = std::clamp<int64_t>(usable, 0, m);
            if (context.ClaimArray(keep, sizeof(float), kRescuePillarRecord)) {
                float* room = keep > 0 ? block->TakeFloats(keep) : nullptr;
                if (keep > 0 && !room) throw RescueException(kRescueOutOfMemory);
                const int64_t stored =
                    context.ReadFloatArrayKeepingInto(room, m, keep, runLength, file);
                if (stored > 0) {
                    InnerZ = room;
                    M = static_cast<int>(stored);
                }
            }
        } else if (m > 0) {
            M = static_cast<int>(context.ReadFloatArrayKeeping(
                InnerZ, m, usable, runLength, file, kRescuePillarRecord,
                unshaped ? RescueArrayShape::Unshaped : RescueArrayShape::Shaped));
        }
        if (context.StreamFailed()) return;
        RescueReadRecordEnd(context, file);
    } catch (...) {
        if (!valuesInBlock_) std::free(InnerZ);
        InnerZ = nullptr;
        throw;
    }
}

// The record a geometry body holds for nearly every coordinate line, in the
// forms the writers give it: 4-byte floats, ints and unsigned counts
// (binary files from version 6 on), the inner heights as one group of
// exactly their count (a literal group, or one run, with run-length
// coding; plain values without) and, from version 37, the empty keyed
// block. TakeWhole takes such a record whole from the stream's buffer,
// after checking every byte the reader above would check, and builds the
// line exactly as the reader above builds it from the same bytes.
RescueCoordinateLine::WholeRecordForm
RescueCoordinateLine::FormOfRecords(const RescueIOContext& context, int runLength, int layerCount) {
    WholeRecordForm form;
    form.on = context.BinaryFlag && context.ReadFileVersion >= 6 && context.IntWidth != 8 &&
              context.UnsignedWidth != 8 && layerCount >= 0;
    form.reverseFloats = context.SwapOnWrite != 0;
    form.reverseInts = context.IntSwap == 1;
    form.reverseCounts = context.UnsignedSwap == 1;
    form.endBlock = context.ReadFileVersion >= 37;
    form.runLength = runLength != 0;
    form.layerCount = layerCount;
    return form;
}

inline RescueCoordinateLine::RescueCoordinateLine(const unsigned char* ends, bool reverse, int m,
                                                  float* inner)
    : RescueGeometryObject(RescueKindCoordinateLine) {
    valuesInBlock_ = true;
    // (Each value straight into its field: a copy through a small array
    // would read back stores of another width.)
    const auto value = [&](int n) { return std::bit_cast<float>(Word(ends + 4 * n, reverse)); };
    TopX = value(0), TopY = value(1), TopZ = value(2);
    BottomX = value(3), BottomY = value(4), BottomZ = value(5);
    M = m;
    InnerZ = inner;
}

RescueCoordinateLine* RescueCoordinateLine::TakeWhole(RescueIOContext& context, FILE* file,
                                                      const WholeRecordForm& form,
                                                      RescuePillarBlock& block) {
    RescueStreamBytes bytes(file);
    const unsigned char* at = bytes.Begin();
    if (!at) return nullptr;
    const size_t held = static_cast<size_t>(bytes.End() - at);
    // The kind, the six end-point floats and the count.
    constexpr size_t kHead = 32;
    if (held < kHead || Word(at, form.reverseInts) != RescueKindCoordinateLine) return nullptr;
    const int m = static_cast<int>(Word(at + 28, form.reverseInts));
    if (m < 0) return nullptr;
    // The values start at `values`; a run holds one value for all of them.
    size_t values = kHead;
    size_t valueBytes = 4 * static_cast<size_t>(m);
    bool run = false;
    if (m > 0 && form.runLength) {
        if (held < kHead + 5) return nullptr;
        const unsigned marker = at[kHead];
        int64_t group = -1;
        if (marker == 253) {
            group = at[kHead + 1], values += 2;
        } else if (marker == 254 || marker == 255) {
            group = Word(at + kHead + 1, form.reverseCounts), values += 5;
            run = marker == 255;
        } else {
            group = marker, values += 1, run = true;
        }
        if (group != m) return nullptr;
        if (run) valueBytes = 4;
    }
    size_t end = values + valueBytes;
    if (held < end) return nullptr;
    if (form.endBlock) {
        // The empty keyed block.
        if (held < end + 6 || !RescueIsEmptyBinaryBlock(at + end, form.reverseFloats))
            return nullptr;
        end += 6;
    }

    // Node layers 1 to layerCount - 1 are the only ones that can use an
    // inner height; the others are passed over.
    const int keep = std::clamp(form.layerCount - 1, 0, m);
    float* inner = nullptr;
    if (m > 0) {
        if (!context.ClaimArray(keep, sizeof(float), kRescuePillarRecord)) return nullptr;
        if (keep > 0) {
            inner = block.TakeFloats(keep);
            if (!inner) throw RescueException(kRescueOutOfMemory);
            if (run) {
                const float value = std::bit_cast<float>(Word(at + values, form.reverseFloats));
                std::fill(inner, inner + keep, value);
            } else if (form.reverseFloats) {
                RescueCopyReversedFloats(inner, at + values, static_cast<size_t>(keep));
            } else {
                std::memcpy(inner, at + values, static_cast<size_t>(keep) * sizeof(float));
            }
        }
    }
    RescueCoordinateLine* line =
        block.Make<RescueCoordinateLine>(at + 4, form.reverseFloats, keep, inner);
    bytes.Advance(end);
    return line;
}

RescueCoordinateLine::~RescueCoordinateLine() {
    if (!valuesInBlock_) std::free(InnerZ);
}

void RescueCoordinateLine::GetZ(int layer, float* z) {
    if (layer == 0) {
        *z = TopZ;
    } else if (layer == int64_t{M} + 1) {
        *z = BottomZ;
    } else if (layer >= 1 && layer <= M) {
        *z = InnerZ[layer - 1];
    }
}

void RescueCoordinateLine::NodeValues(RescueGeometry*, int, int, int k, float* x, float* y,
                                      float* z) {
    Node(k, x, y, z);
}

void RescueCoordinateLine::CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner,
                                        float* x, float* y, float* z) {
    int ni = 0, nj = 0, nk = 0;
    RescueCornerNode(i, j, k, corner, &ni, &nj, &nk);
    RescueCoordinateLine::NodeValues(geometry, ni, nj, nk, x, y, z);
}

void RescueCoordinateLine::SetZValues(RescueGeometry*, const float* values) {
    if (!values) return;
    TopZ = values[0];
    for (int i = 0; i < M; ++i) InnerZ[i] = values[i + 1];
    BottomZ = values[int64_t{M} + 1];
}

void RescueCoordinateLine::SetZ(int layer, float z) {
    if (layer == 0) {
        TopZ = z;
    } else if (layer == int64_t{M} + 1) {
        BottomZ = z;
    } else if (layer >= 1 && layer <= M) {
        InnerZ[layer - 1] = z;
    }
}

void RescueCoordinateLine::Write(RescueIOContext& context, int, FILE* file, int runLength) {
    context.WriteFloat(TopX, file);
    context.WriteFloat(TopY, file);
    context.WriteFloat(TopZ, file);
    context.WriteFloat(BottomX, file);
    context.WriteFloat(BottomY, file);
    context.WriteFloat(BottomZ, file);
    context.WriteInt(M, file);
    if (M > 0) context.WriteFloatArray(InnerZ, M, runLength, file);
    RescueWriteRecordEnd(context, file);
}

void RescueCoordinateLine::Reverse(int) {
    if (M > 1) RescueReverseFloats(InnerZ, M);
    float t = TopX;
    TopX = BottomX, BottomX = t;
    t = TopY;
    TopY = BottomY, BottomY = t;
    t = TopZ;
    TopZ = BottomZ, BottomZ = t;
}

// --- coordinate poly line -------------------------------------------------------

RescueCoordinatePolyLine::RescueCoordinatePolyLine(RescueIOContext& context, int n, FILE* file,
                                                   int runLength, RescuePillarBlock* block)
    : RescueGeometryObject(RescueKindCoordinatePolyLine) {
    valuesInBlock_ = block != nullptr;
    // Only the value readers throw (an 8-byte integer out of range).
    try {
        if (!LayerFloatsFit(context, file, n, 3, runLength)) {
            FailRecord(context);
            return;
        }
        if (!ReadFloats(context, file, 3 * n, runLength, block, Values)) {
            FailRecord(context);
            return;
        }
        N = n;
        RescueReadRecordEnd(context, file);
    } catch (...) {
        if (!valuesInBlock_) std::free(Values);
        Values = nullptr;
        throw;
    }
}

RescueCoordinatePolyLine::~RescueCoordinatePolyLine() {
    if (!valuesInBlock_) std::free(Values);
}

void RescueCoordinatePolyLine::GetZ(int layer, float* z) {
    if (layer >= 0 && layer < N) *z = Values[2 * static_cast<int64_t>(N) + layer];
}

void RescueCoordinatePolyLine::NodeValues(RescueGeometry*, int, int, int k, float* x, float* y,
                                          float* z) {
    if (k < 0 || k >= N) return;
    *x = Values[k];
    *y = Values[static_cast<int64_t>(N) + k];
    *z = Values[2 * static_cast<int64_t>(N) + k];
}

void RescueCoordinatePolyLine::CornerValues(RescueGeometry* geometry, int i, int j, int k,
                                            int corner, float* x, float* y, float* z) {
    int ni = 0, nj = 0, nk = 0;
    RescueCornerNode(i, j, k, corner, &ni, &nj, &nk);
    RescueCoordinatePolyLine::NodeValues(geometry, ni, nj, nk, x, y, z);
}

void RescueCoordinatePolyLine::SetZValues(RescueGeometry* geometry, const float* values) {
    RescueGrid* grid = geometry ? geometry->Grid : nullptr;
    RescueGridAxis* kAxis = grid ? grid->GetAxis(2) : nullptr;
    if (!kAxis || !values) return;
    const int c = kAxis->Count < N ? kAxis->Count : N;
    float* z = Values + 2 * static_cast<int64_t>(N);
    for (int k = 0; k < c; ++k) z[k] = values[k];
}

void RescueCoordinatePolyLine::SetZ(int layer, float z) {
    if (layer >= 0 && layer < N) Values[2 * static_cast<int64_t>(N) + layer] = z;
}

void RescueCoordinatePolyLine::Write(RescueIOContext& context, int, FILE* file, int runLength) {
    if (N > 0) context.WriteFloatArray(Values, 3 * N, runLength, file);
    RescueWriteRecordEnd(context, file);
}

void RescueCoordinatePolyLine::Reverse(int layerCount) {
    const int n = layerCount < N ? layerCount : N;
    if (n < 2) return;
    for (int run = 0; run < 3; ++run)
        RescueReverseFloats(Values + run * static_cast<int64_t>(N), n);
}

// --- split line -----------------------------------------------------------------

RescueSplitLine::RescueSplitLine(RescueIOContext& context, int n, FILE* file, int runLength,
                                 RescuePillarBlock* block)
    : RescueGeometryObject(RescueKindSplitLine) {
    valuesInBlock_ = block != nullptr;
    // Only the value readers throw (an 8-byte integer out of range).
    try {
        if (!LayerFloatsFit(context, file, n, 24, runLength)) {
            FailRecord(context);
            return;
        }
        if (!ReadFloats(context, file, 24 * n, runLength, block, Points)) {
            FailRecord(context);
            return;
        }
        layers_ = n;
        RescueReadRecordEnd(context, file);
    } catch (...) {
        if (!valuesInBlock_) std::free(Points);
        Points = nullptr;
        throw;
    }
}

RescueSplitLine::~RescueSplitLine() {
    if (!valuesInBlock_) std::free(Points);
}

void RescueSplitLine::GetZ(int, float*) {}

void RescueSplitLine::NodeValues(RescueGeometry*, int, int, int, float*, float*, float*) {}

void RescueSplitLine::CornerValues(RescueGeometry*, int i, int j, int k, int corner, float* x,
                                   float* y, float* z) {
    int ni = 0, nj = 0, nk = 0;
    RescueCornerNode(i, j, k, corner, &ni, &nj, &nk);
    if (nk < 0 || nk >= layers_) return;
    const int p = 4 * (nk != k) + 2 * (ni != i) + (nj != j);
    const float* point = Points + 24 * static_cast<int64_t>(nk) + 3 * p;
    *x = point[0];
    *y = point[1];
    *z = point[2];
}

void RescueSplitLine::SetZValues(RescueGeometry* geometry, const float* values) {
    RescueGrid* grid = geometry ? geometry->Grid : nullptr;
    RescueGridAxis* kAxis = grid ? grid->GetAxis(2) : nullptr;
    if (!kAxis || !values) return;
    const int c = kAxis->Count < layers_ ? kAxis->Count : layers_;
    for (int layer = 0; layer < c; ++layer) SetZ(layer, values[layer]);
}

void RescueSplitLine::SetZ(int layer, float z) {
    if (layer < 0 || layer >= layers_) return;
    float* base = Points + 24 * static_cast<int64_t>(layer);
    for (int p = 0; p < 8; ++p) base[3 * p + 2] = z;
}

void RescueSplitLine::Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) {
    const int64_t wanted = layerCount > 0 ? int64_t{24} * layerCount : 0;
    WritePadded(context, Points, int64_t{24} * layers_, wanted, runLength, file);
    RescueWriteRecordEnd(context, file);
}
