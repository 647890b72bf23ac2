/*
 * Reads and writes one curved-pillar record, evaluates its curve at a depth, and gives the
 * geometry the x, y and z of its nodes and corners. Read takes the record in order: control
 * points, 2N cubic triples (the X triples, then the Y triples), an optional lower and upper link,
 * the vertical flag, then the Z arrays, each cut to the geometry's node layers. CornerValues takes
 * a z from a Z array and passes it to PointAtDepth, on this pillar or on a linked curved pillar.
 * SetZValues, SetZ and Reverse edit the Z arrays. Write emits the fields in the order Read
 * expects. Release frees all owned storage, both in the destructor and when construction throws.
 */
#include "geometry/RescuePillar.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"

#include <climits>
#include <cmath>
#include <cstdlib>

// --- points and cubics ------------------------------------------------------------

RescuePoint RescuePoint::operator+(const RescuePoint& other) const {
    return {x + other.x, y + other.y, z + other.z};
}

RescuePoint RescuePoint::operator-(const RescuePoint& other) const {
    return {x - other.x, y - other.y, z - other.z};
}

RescuePoint RescuePoint::operator*(float factor) const {
    return {x * factor, y * factor, z * factor};
}

RescuePoint RescuePoint::operator/(float divisor) const {
    return {x / divisor, y / divisor, z / divisor};
}

void RescuePoint::SetUndefined() {
    x = y = z = FLT_MAX;
}

bool RescuePoint::IsUndefined() const {
    // All three components must be FLT_MAX, so a point with FLT_MAX in only one of them still
    // counts as defined.
    return x == FLT_MAX && y == FLT_MAX && z == FLT_MAX;
}

RescuePoint RescuePoint::Undefined() {
    return {FLT_MAX, FLT_MAX, FLT_MAX};
}

void RescuePoint::Read(RescueIOContext& context, FILE* file) {
    x = context.ReadFloat(file);
    y = context.ReadFloat(file);
    z = context.ReadFloat(file);
}

void RescuePoint::Write(RescueIOContext& context, FILE* file) const {
    context.WriteFloat(x, file);
    context.WriteFloat(y, file);
    context.WriteFloat(z, file);
}

// Horner form of the cubic. For triple (2, 3, 1), a = 10 and t = 0.5: inner = 3.5, middle = 3.75,
// result = 10 + 1.875 = 11.875.
float RescueCubicValue(const RescueCubicTriple& triple, float a, float t) {
    const float inner = triple.c2 + t * triple.c3;
    const float middle = triple.c1 + t * inner;
    return a + t * middle;
}

// The derivative of RescueCubicValue with respect to t. For triple (2, 3, 1) at t = 1: cubic = 3,
// sum = 9, slope = 2 + 9 = 11.
float RescueCubicSlope(const RescueCubicTriple& triple, float t) {
    const float cubic = 3.0f * triple.c3 * t;
    const float sum = 2.0f * triple.c2 + cubic;
    return triple.c1 + t * sum;
}

// --- links ------------------------------------------------------------------------

RescuePillarLink::RescuePillarLink(RescueIOContext& context, FILE* file) {
    I = context.ReadInt(file);
    J = context.ReadInt(file);
    Extra = context.ReadInt(file);
    Depth = context.ReadFloat(file);
    RescueReadRecordEnd(context, file);
}

void RescuePillarLink::Write(RescueIOContext& context, FILE* file) const {
    context.WriteInt(I, file);
    context.WriteInt(J, file);
    context.WriteInt(Extra, file);
    context.WriteFloat(Depth, file);
    RescueWriteRecordEnd(context, file);
}

bool RescuePillarLink::IsUnset() const {
    return I == INT_MAX && J == INT_MAX;
}

// --- pillar -----------------------------------------------------------------------

RescuePillar::RescuePillar() = default;

RescuePillar::RescuePillar(RescueIOContext& context, FILE* file, int runLength, int layerCount) {
    try {
        // A constructor that throws never runs its destructor, so Release must free whatever Read
        // had allocated before the exception is rethrown.
        Read(context, file, runLength, layerCount);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
}

RescuePillar::~RescuePillar() {
    Release();
}

// Resetting N to 0 makes HasCurve false from then on, even if the object is used again.
void RescuePillar::Release() {
    ClearPoints();
    delete LowerLink;
    LowerLink = nullptr;
    delete UpperLink;
    UpperLink = nullptr;
    std::free(Coefficients);
    Coefficients = nullptr;
    N = 0;
    ReleaseZArrays();
}

void RescuePillar::Read(RescueIOContext& context, FILE* file, int runLength, int layerCount) {
    // Appends the bad-count message and sets the stream failure, so the caller and every later
    // StreamFailed check see one failure.
    auto fail = [&] {
        context.AppendError(kRescueBadPillarCount);
        context.SetStreamFailure();
    };

    ClearPoints();
    const int points = context.ReadInt(file);
    if (context.StreamFailed()) return;
    // Each point needs three floats of at least the context's minimum float size. A count the
    // remaining bytes cannot hold fails the record before any point is read.
    if (!RescueStreamCanHold(context, file, points, 3 * RescueMinFloatBytes(context))) {
        fail();
        return;
    }
    for (int p = 0; p < points && !context.StreamFailed(); ++p) {
        RescuePoint point;
        point.Read(context, file);
        // A point read after a failure is dropped, so the list only ever holds whole points.
        if (!context.StreamFailed()) AddPoint(point);
    }

    const int n = context.ReadInt(file);
    if (context.StreamFailed()) return;
    // 2n triples of three floats make 6n floats, computed in 64 bits: n = 400,000,000 gives 2.4e9,
    // which would overflow int.
    if (!RescueStreamCanHold(context, file, 6 * static_cast<int64_t>(n),
                             RescueMinFloatBytes(context))) {
        fail();
        return;
    }
    // A count of n at or below 0 leaves Coefficients null and N at 0.
    if (n > 0) {
        Coefficients = static_cast<RescueCubicTriple*>(
            RescueAllocate(2 * static_cast<int64_t>(n), sizeof(RescueCubicTriple), true));
        if (!Coefficients) {
            fail();
            return;
        }
        N = n;
        for (int64_t t = 0; t < 2 * static_cast<int64_t>(n) && !context.StreamFailed(); ++t) {
            Coefficients[t].c1 = context.ReadFloat(file);
            Coefficients[t].c2 = context.ReadFloat(file);
            Coefficients[t].c3 = context.ReadFloat(file);
        }
    }

    // The flag is read before the failure check, so a failed flag read never builds a link. Any
    // flag value other than 1 means there is no link.
    if (context.ReadInt(file) == 1 && !context.StreamFailed()) {
        LowerLink = new RescuePillarLink(context, file);
    }
    if (context.ReadInt(file) == 1 && !context.StreamFailed()) {
        UpperLink = new RescuePillarLink(context, file);
    }
    Vertical = context.ReadFlag(file);
    const int zCount = context.ReadInt(file);
    // Records below version 35 have no array count: a positive zCount means exactly one array, and
    // otherwise there are none.
    int arrays = zCount > 0 ? 1 : 0;
    if (context.ReadFileVersion >= 35) arrays = context.ReadInt(file);
    if (context.StreamFailed()) return;
    ZCount = zCount;
    ZArrayCount = arrays;
    if (zCount > 0) {
        // A Z array holds one value per node layer of the geometry: values
        // beyond the layers are read past, never held. A plain count is held
        // to what the file can still hold. A run of equal values takes a few
        // bytes for any number of them, so with run-length coding each array
        // is held to at least one byte and the values held to the context's
        // limits; each array grows only as its values are decoded.
        const int kept = layerCount >= 0 && zCount > layerCount ? layerCount : zCount;
        // Example: layerCount 10, zCount 12, 2 arrays gives kept 10, values 24, and a limit check
        // on 20 floats.
        const int64_t values = static_cast<int64_t>(arrays) * zCount;
        if (arrays < 0 ||
            (runLength ? !RescueStreamCanHold(context, file, arrays, 1)
                       : !RescueFloatCountFits(context, file, values, runLength, -1)) ||
            !context.ArrayFitsLimit(static_cast<int64_t>(arrays) * kept, sizeof(float))) {
            ZCount = 0;
            ZArrayCount = 0;
            fail();
            return;
        }
        // Without the geometry's layers only the record sizes the arrays:
        // what their runs add is held to the limit for such arrays.
        const RescueArrayShape shape =
            layerCount < 0 ? RescueArrayShape::Unshaped : RescueArrayShape::Shaped;
        // ZCount holds the kept count, not the file's count, so GetZ, SetZ and CornerValues never
        // index past the allocated values.
        ZCount = kept;
        if (arrays > 0) {
            ZArrays = static_cast<float**>(RescueAllocate(arrays, sizeof(float*), true));
            if (!ZArrays) {
                ZCount = 0;
                ZArrayCount = 0;
                fail();
                return;
            }
            // The slot table starts zeroed, so a release after a throw frees
            // the arrays made so far and nothing else.
            for (int a = 0; a < arrays; ++a) {
                // Decodes all zCount values but stores only the first kept. Fewer than kept
                // decoded means the array is short.
                if (runLength) {
                    if (context.StreamFailed() ||
                        context.ReadFloatArrayKeeping(ZArrays[a], zCount, kept, runLength, file,
                                                      kRescuePillarRecord, shape) < kept ||
                        context.StreamFailed()) {
                        // The stream ended (or the array was refused) before
                        // every array was whole: no array is kept, so no
                        // layer is ever read from a missing or short one.
                        ReleaseZArrays();
                        ZCount = 0;
                        ZArrayCount = 0;
                        return;
                    }
                    continue;
                }
                // The plain path first claims kept floats from the context's budget, then
                // allocates zeroed storage. If either step is refused, the record fails.
                if (!context.ClaimArray(kept, sizeof(float), kRescuePillarRecord) ||
                    !(ZArrays[a] = RescueAllocateFloats(kept, true))) {
                    ReleaseZArrays();
                    ZCount = 0;
                    fail();
                    return;
                }
                if (!context.StreamFailed()) {
                    // Reads kept values into the array, then consumes the remaining zCount - kept
                    // values into a null target while keeping none. Example: zCount 12 with kept
                    // 10 stores 10 values and skips 2.
                    context.ReadFloatArray(ZArrays[a], kept, runLength, file);
                    float* rest = nullptr;
                    context.ReadFloatArrayKeeping(rest, zCount - kept, 0, runLength, file,
                                                  kRescuePillarRecord);
                }
            }
            // kept is 0 when the geometry reports 0 layers but the record has values. In that case
            // the empty arrays are freed.
            if (kept == 0) {
                // No node layer to hold a value.
                ReleaseZArrays();
                ZCount = 0;
            }
        }
    }
    // The record end is read whether or not any Z arrays were present.
    RescueReadRecordEnd(context, file);
}

void RescuePillar::ReleaseZArrays() {
    if (ZArrays) {
        // Slots never filled are still null from the zeroed table, and std::free ignores null.
        for (int a = 0; a < ZArrayCount; ++a) std::free(ZArrays[a]);
        std::free(ZArrays);
    }
    ZArrays = nullptr;
    ZArrayCount = 0;
}

RescuePoint* RescuePillar::GetPoint(int index) const {
    return static_cast<RescuePoint*>(ControlPoints.GetSlot(index));
}

void RescuePillar::AddPoint(const RescuePoint& point) {
    ControlPoints.Append(new RescuePoint(point));
}

void RescuePillar::ClearPoints() {
    for (int p = 0; p < ControlPoints.Count(); ++p) delete GetPoint(p);
    // The points were already deleted one by one above, so the list is only emptied here and does
    // not delete its items.
    ControlPoints.Forget();
}

bool RescuePillar::HasCurve() const {
    // Example: 4 points with N = 4 has a curve, and 4 points with N = 3 does not. Two-point
    // pillars are handled as straight lines in PointAtDepth instead.
    return Coefficients && N == PointCount() && N >= 3;
}

// --- curve ------------------------------------------------------------------------

namespace {

// The unit direction (bx, by, 1) / |(bx, by, 1)| of a curve whose x and y
// change by slopeX and slopeY over a height of dz. Undefined for dz = 0.
RescuePoint Direction(float slopeX, float slopeY, float dz) {
    // A zero height returns the undefined point, which Extend treats as a vertical column.
    if (dz == 0) return RescuePoint::Undefined();
    const float bx = slopeX / dz;
    const float by = slopeY / dz;
    // Example: slopes 2 and 2 over dz = 1 give d = 3 and direction (2/3, 2/3, 1/3).
    const float d = std::sqrt(bx * bx + by * by + 1.0f);
    return {bx / d, by / d, 1.0f / d};
}

// The straight extension of the curve beyond its end point along the
// direction. An undefined direction (an end segment without height) extends
// the column vertically.
RescuePoint Extend(const RescuePoint& end, const RescuePoint& direction, float z) {
    if (direction.IsUndefined()) return {end.x, end.y, z};
    // A direction with no z component can never reach another depth, so the end point is returned
    // unchanged.
    if (direction.z == 0) return end;
    // Example: end (0, 0, 10), direction (2/3, 2/3, 1/3), z = 13 gives factor 9, so the result is
    // (6, 6, 13).
    return end + direction * ((z - end.z) / direction.z);
}

} // namespace

RescuePoint RescuePillar::StartDirection() {
    // Takes the slope of segment 0 at t = 0, using X triple 0 and Y triple N. Direction then
    // divides by dz, because t runs from 0 to 1 across the segment's height. Callers reach this
    // only when HasCurve holds.
    const float dz = GetPoint(1)->z - GetPoint(0)->z;
    return Direction(RescueCubicSlope(Coefficients[0], 0), RescueCubicSlope(Coefficients[N], 0),
                     dz);
}

RescuePoint RescuePillar::EndDirection() {
    const float dz = GetPoint(N - 1)->z - GetPoint(N - 2)->z;
    // The last segment is N - 2, so its Y triple sits at N + N - 2 = 2N - 2. Its slope is taken at
    // t = 1.
    return Direction(RescueCubicSlope(Coefficients[N - 2], 1),
                     RescueCubicSlope(Coefficients[2 * static_cast<int64_t>(N) - 2], 1), dz);
}

RescuePoint RescuePillar::PointAtDepth(float z) {
    // A depth of FLT_MAX is treated as undefined and gives the undefined point.
    if (z == FLT_MAX) return RescuePoint::Undefined();
    const int count = PointCount();
    if (count == 0) return RescuePoint::Undefined();
    if (count == 1) return *GetPoint(0);
    if (count == 2) {
        const RescuePoint& p0 = *GetPoint(0);
        const RescuePoint& p1 = *GetPoint(1);
        // With a vertical flag the first point's x and y are kept. Otherwise the position is
        // interpolated linearly: p0 (0, 0, 0), p1 (10, 0, 100) and z = 25 give (2.5, 0, 25).
        if (Vertical) return {p0.x, p0.y, z};
        if (p1.z == p0.z) return RescuePoint::Undefined();
        return (p1 - p0) * (z - p0.z) / (p1.z - p0.z) + p0;
    }
    if (!HasCurve()) return RescuePoint::Undefined();

    const RescuePoint& first = *GetPoint(0);
    const RescuePoint& last = *GetPoint(count - 1);
    if (z <= first.z) {
        if (z == first.z) return first;
        return Extend(first, StartDirection(), z);
    }
    if (z >= last.z) return Extend(last, EndDirection(), z);

    // Finds the first point at or below z, bounded so that d stays at most count - 1. Example:
    // point depths 0, 10, 20, 30 and z = 15 give d = 2, s = 1, h = 10 and t = 0.5.
    int d = 1;
    while (d < count - 1 && GetPoint(d)->z < z) ++d;
    const int s = d - 1;
    const RescuePoint& from = *GetPoint(s);
    const float h = GetPoint(s + 1)->z - from.z;
    // Two neighbouring points at the same depth leave the segment with no height, so the point is
    // undefined.
    if (h == 0) return RescuePoint::Undefined();
    const float t = (z - from.z) / h;
    const float x = RescueCubicValue(Coefficients[s], from.x, t);
    const float y = RescueCubicValue(Coefficients[static_cast<int64_t>(N) + s], from.y, t);
    return {x, y, z};
}

// --- node layers ------------------------------------------------------------------

void RescuePillar::GetZ(int layer, float* z) {
    // A missing array or an out-of-range layer leaves *z untouched.
    if (!ZArrays || ZArrayCount <= 0 || layer < 0 || layer >= ZCount) return;
    if (ZArrayCount == 1) {
        *z = ZArrays[0][layer];
        return;
    }
    float sum = 0;
    // Split nodes are averaged: arrays holding 10 and 12 at the layer give 11.
    for (int a = 0; a < ZArrayCount; ++a) sum += ZArrays[a][layer];
    *z = sum / static_cast<float>(ZArrayCount);
}

void RescuePillar::NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                              float* z) {
    CornerValues(geometry, i, j, k, 0, x, y, z);
}

void RescuePillar::CornerValues(RescueGeometry* geometry, int, int, int k, int corner, float* x,
                                float* y, float* z) {
    if (!ZArrays || ZArrayCount <= 0) return;
    // Corners 4 and above read layer k + 1, and the rest read layer k. Example: k = 3, corner 5
    // reads layer 4 from array 5 when ZArrayCount > 5, and from array 0 otherwise.
    const int64_t layer = corner >= 4 ? int64_t{k} + 1 : int64_t{k};
    const int array = corner >= 0 && corner < ZArrayCount ? corner : 0;
    if (layer < 0 || layer >= ZCount) throw RescueException(kRescueCornerOutOfRange);
    const float zc = ZArrays[array][layer];
    *z = zc;

    // A link naming a curved pillar hands the curve over beyond its depth.
    RescuePillar* lower = nullptr;
    RescuePillar* upper = nullptr;
    auto targetOf = [&](const RescuePillarLink* link) -> RescuePillar* {
        if (!link || link->IsUnset()) return nullptr;
        // A link takes part only when it names a column and the geometry reports a pillar kind
        // there. The target is the pillar SetCurvedPillar returns for that column.
        if (!geometry || geometry->PillarKind(link->I, link->J) != RescueKindPillar) return nullptr;
        return geometry->SetCurvedPillar(link->I, link->J);
    };
    lower = targetOf(LowerLink);
    upper = targetOf(UpperLink);

    RescuePillar* supplier = this;
    if (lower || upper) {
        // Orientations 2, 3, 6 and 7 make larger z deeper. All others, and a missing geometry
        // (-1), make smaller z deeper.
        const int orientation = geometry ? geometry->Orientation() : -1;
        const bool down =
            orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
        auto deeper = [down](float a, float b) { return down ? a > b : a < b; };
        if (lower && deeper(zc, LowerLink->Depth)) supplier = lower;
        // The upper link is tested last, so when both links apply the upper pillar supplies the
        // point.
        if (upper && deeper(UpperLink->Depth, zc)) supplier = upper;
    }
    // z is overwritten with the curve point's z as well. A one-point curve gives that point's z,
    // and an undefined point gives FLT_MAX.
    const RescuePoint point = supplier->PointAtDepth(zc);
    *x = point.x;
    *y = point.y;
    *z = point.z;
}

void RescuePillar::SetZValues(RescueGeometry* geometry, const float* values) {
    RescueGrid* grid = geometry ? geometry->Grid : nullptr;
    RescueGridAxis* kAxis = grid ? grid->GetAxis(2) : nullptr;
    // Without a third grid axis or values, the Z arrays are left exactly as they were.
    if (!kAxis || !values || kAxis->Count < 0) return;
    const int c = kAxis->Count;
    float* kept = nullptr;
    // Array 0 is reused only when its length already matches the axis count. It is detached first
    // so ReleaseZArrays does not free it, while any further arrays are freed.
    if (ZArrays && ZArrayCount > 0 && ZCount == c) {
        kept = ZArrays[0];
        ZArrays[0] = nullptr;
    }
    ReleaseZArrays();
    if (!kept) kept = RescueAllocateFloats(c);
    float** arrays = static_cast<float**>(RescueAllocate(1, sizeof(float*)));
    // On allocation failure the pillar ends with no Z arrays, ZCount 0, and ZArrayCount 0 (already
    // set by the release).
    if (!kept || !arrays) {
        std::free(kept);
        std::free(arrays);
        ZCount = 0;
        return;
    }
    for (int k = 0; k < c; ++k) kept[k] = values[k];
    arrays[0] = kept;
    ZArrays = arrays;
    ZArrayCount = 1;
    ZCount = c;
}

void RescuePillar::SetZ(int layer, float z) {
    if (!ZArrays || layer < 0 || layer >= ZCount) return;
    // Writing the same value into every array makes a split node agree at that layer.
    for (int a = 0; a < ZArrayCount; ++a) ZArrays[a][layer] = z;
}

void RescuePillar::Reverse(int) {
    if (!ZArrays || ZCount < 2) return;
    for (int a = 0; a < ZArrayCount; ++a) RescueReverseFloats(ZArrays[a], ZCount);
}

// --- writing ----------------------------------------------------------------------

void RescuePillar::Write(RescueIOContext& context, int, FILE* file, int runLength) {
    // Writing uses FileVersion, while Read checks ReadFileVersion.
    const int version = context.FileVersion;
    const int points = PointCount();
    context.WriteInt(points, file);
    for (int p = 0; p < points; ++p) GetPoint(p)->Write(context, file);

    // Null coefficients are written as a count of 0 even when N is nonzero, so no triples follow.
    const int n = Coefficients && N != 0 ? N : 0;
    context.WriteInt(n, file);
    for (int64_t t = 0; t < 2 * static_cast<int64_t>(n); ++t) {
        context.WriteFloat(Coefficients[t].c1, file);
        context.WriteFloat(Coefficients[t].c2, file);
        context.WriteFloat(Coefficients[t].c3, file);
    }

    for (const RescuePillarLink* link : {LowerLink, UpperLink}) {
        context.WriteInt(link ? 1 : 0, file);
        if (link) link->Write(context, file);
    }
    context.WriteFlag(Vertical, file);
    // Below version 35 a record holds one Z array whenever its count is
    // above 0, so a pillar without Z arrays writes the count 0 there.
    const bool hasArrays = ZArrays && ZArrayCount > 0;
    // Below version 35 a reader assumes one array whenever the count is positive. So, for example,
    // version 34 with ZCount 10 and no arrays writes a count of 0.
    const int zCount = version >= 35 || hasArrays ? ZCount : 0;
    context.WriteInt(zCount, file);
    // From version 35 a positive count with no arrays writes an array count of 0, which Read
    // accepts as no arrays.
    if (version >= 35) context.WriteInt(zCount > 0 && !hasArrays ? 0 : ZArrayCount, file);
    if (zCount > 0 && hasArrays) {
        // Below version 35 only array 0 is written, because a reader takes one array.
        const int written = version >= 35 ? ZArrayCount : 1;
        for (int a = 0; a < written; ++a)
            context.WriteFloatArray(ZArrays[a], zCount, runLength, file);
    }
    RescueWriteRecordEnd(context, file);
}
