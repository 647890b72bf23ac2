// The cell, node and corner queries of RescueGeometry and its refinement
// tree; the record, the body and the files are in RescueGeometry.cpp.

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescuePillar.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueSurface.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Gives the Count of axis n, or 0 when the grid is null or has no axis n; a missing axis then
// gives Interpolate a Count - 2 bound of -2.
int AxisCount(const RescueGrid* grid, int n) {
    RescueGridAxis* axis = grid ? grid->GetAxis(n) : nullptr;
    return axis ? axis->Count : 0;
}

float AxisValue(const RescueGrid* grid, int n, int index) {
    RescueGridAxis* axis = grid ? grid->GetAxis(n) : nullptr;
    return axis ? axis->ValueAt(index) : 0.0f;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Z of a reference surface at node column (i, j): the first IJ surface's Z
// and its triplet array's missing value. Without an IJ surface the Z is
// not a number and counts as missing.
struct SurfaceZ {
    double z = std::nan("");
    bool missing = true;
};

SurfaceZ ZOfSurface(RescueReferenceSurface* surface, int i, int j) {
    SurfaceZ result;
    RescueIJSurface* ijSurface = surface ? surface->FirstIJSurface() : nullptr;
    if (!ijSurface) return result;
    const float z = ijSurface->ZAt(i, j);
    result.z = z;
    // Missing only when the surface has a triplet array and the Z equals its MissingValue; without
    // a triplet array, a Z that was read never counts as missing.
    result.missing = ijSurface->TripletArray && z == ijSurface->TripletArray->MissingValue;
    return result;
}

// floor(value) held to [low, high] before it becomes an int; high may be
// below low (a short axis), which then wins, as the decrement rule gives.
int FloorClamped(double value, int low, int high) {
    double f = std::floor(value);
    if (f > high) f = high;
    if (f < low) f = low;
    // The second high clamp is what lets high win: value 5.7 with low 0 and high -1 goes 5, then
    // -1, then 0, and ends at -1.
    if (f > high) f = high;
    return static_cast<int>(f);
}

// The weight of a node plane: the index held to the array; an empty axis
// maps to the low bound.
double Weight(const double* weights, int length, int index, int lowBound) {
    if (!weights || length <= 0) return lowBound;
    // An out-of-range index takes the nearest end: with length 5, index 7 reads weights[4] and
    // index -2 reads weights[0].
    if (index < 0) index = 0;
    if (index > length - 1) index = length - 1;
    return weights[index];
}

// Interpolates between the weights at floor(a) and ceil(a), both held to the array: a = 2.25 with
// weights[2] = 10 and weights[3] = 14 gives 10 + 0.25 * 4 = 11. Past the end both indices clamp to
// the same weight, so a = 6.5 with length 5 gives weights[4].
double WeightAt(const double* weights, int length, double a, int lowBound) {
    if (!weights || length <= 0) return lowBound;
    // A NaN coordinate passes through, and the parent's Interpolate then answers its MissingValue.
    if (std::isnan(a)) return a;
    const double floorA = std::floor(a);
    const int lo = FloorClamped(a, 0, length - 1);
    const int hi = FloorClamped(std::ceil(a), 0, length - 1);
    return weights[lo] + (a - floorA) * (weights[hi] - weights[lo]);
}

// Spreads the child's nodes evenly over the parent's parentCount nodes: with 5 nodes, parentCount
// 3 and parentLow 10, index 2 maps to 2 / 4 * 2 + 10 = 11. Fewer than 2 nodes collapse onto
// parentLow.
double RuleAt(double index, int nodes, int parentLow, int parentCount) {
    if (nodes < 2) return parentLow;
    return (static_cast<double>(parentCount) - 1) / (static_cast<double>(nodes) - 1) * index +
           parentLow;
}

} // namespace

// --- refinement tree ----------------------------------------------------------------

int RescueGeometry::LGRCount() const {
    return LGRs ? LGRs->Count() : 0;
}

RescueGeometry* RescueGeometry::GetLGR(int index) const {
    // The cast is unchecked, so every item of LGRs must be a RescueGeometry.
    return LGRs ? static_cast<RescueGeometry*>(LGRs->GetItem(index)) : nullptr;
}

RescueGeometry* RescueGeometry::RootGeometry() {
    RescueGeometry* root = this;
    while (root->ParentGeometry) root = root->ParentGeometry;
    return root;
}

RescueBlockUnit* RescueGeometry::RootOwnerBlockUnit() {
    return RootGeometry()->OwnerBlockUnit;
}

RescueGeobodyPart* RescueGeometry::RootOwnerGeobodyPart() {
    return RootGeometry()->OwnerGeobodyPart;
}

// Searches depth first, this geometry before its refinements and those in LGR order, so the first
// match in that order wins; null when nothing matches.
RescueGeometry* RescueGeometry::FindByReferenceId(int referenceId) {
    if (ReferenceID == referenceId) return this;
    for (int n = 0; n < LGRCount(); ++n) {
        if (RescueGeometry* found = GetLGR(n)->FindByReferenceId(referenceId)) return found;
    }
    return nullptr;
}

void RescueGeometry::UVWValues(int i, int j, int k, double* u, double* v, double* w) {
    if (!IsImplicitLGR()) throw RescueException(kRescueUVWOnlyImplicit);
    if (!ParentGeometry) throw RescueException(kRescueNoParentGeometry);
    // The parent's body is loaded here, before NodeValues and Interpolate pass the results on to
    // ParentGeometry->Interpolate.
    if (!ParentGeometry->Loaded) ParentGeometry->Load();
    // LGRType 1 spaces nodes evenly with RuleAt; any other type reads the per-node weight arrays,
    // whose values are used as parent coordinates.
    if (LGRType == 1) {
        *u = RuleAt(i, AxisCount(Grid, 0), ParentILowBound, ParentICount);
        *v = RuleAt(j, AxisCount(Grid, 1), ParentJLowBound, ParentJCount);
        *w = RuleAt(k, AxisCount(Grid, 2), ParentKLowBound, ParentKCount);
        return;
    }
    *u = Weight(XWeight, XWeightLength, i, ParentILowBound);
    *v = Weight(YWeight, YWeightLength, j, ParentJLowBound);
    *w = Weight(ZWeight, ZWeightLength, k, ParentKLowBound);
}

// Interpolate uses this fractional form of UVWValues, where a, b and c may fall between nodes, so
// the weight arrays are interpolated with WeightAt rather than indexed.
void RescueGeometry::UVWValuesAt(double a, double b, double c, double* u, double* v, double* w) {
    if (!IsImplicitLGR()) throw RescueException(kRescueUVWOnlyImplicit);
    if (!ParentGeometry) throw RescueException(kRescueNoParentGeometry);
    if (!ParentGeometry->Loaded) ParentGeometry->Load();
    if (LGRType == 1) {
        *u = RuleAt(a, AxisCount(Grid, 0), ParentILowBound, ParentICount);
        *v = RuleAt(b, AxisCount(Grid, 1), ParentJLowBound, ParentJCount);
        *w = RuleAt(c, AxisCount(Grid, 2), ParentKLowBound, ParentKCount);
        return;
    }
    *u = WeightAt(XWeight, XWeightLength, a, ParentILowBound);
    *v = WeightAt(YWeight, YWeightLength, b, ParentJLowBound);
    *w = WeightAt(ZWeight, ZWeightLength, c, ParentKLowBound);
}

// --- pillars ---------------------------------------------------------------------------

int RescueGeometry::PillarKind(int i, int j) {
    RescueGeometryObject** slot = PillarSlot(i, j);
    // When PillarSlot gives no slot, a geometry whose body failed to load answers no pillar; any
    // other geometry treats the column as off the grid and throws.
    if (!slot) {
        if (loadFailed_) return RescueNoPillar;
        throw RescueException(kRescueOffTheGrid);
    }
    return *slot ? (*slot)->Kind() : RescueNoPillar;
}

RescuePillar* RescueGeometry::SetCurvedPillar(int i, int j) {
    if (IsImplicitLGR()) throw RescueException(kRescueImplicitSet);
    if (IsNonCPG()) throw RescueException(kRescueNonCPGSet);
    RescueGeometryObject** slot = PillarSlot(i, j);
    if (!slot) throw RescueException(kRescueOffTheGrid);
    // An object of another kind is deleted and replaced, while an existing RescuePillar is kept,
    // so a second call for the same column returns the same pillar.
    if (*slot && (*slot)->Kind() != RescueKindPillar) {
        delete *slot;
        *slot = nullptr;
    }
    if (!*slot) *slot = new RescuePillar();
    // Raises MaxPillarKind to Pillar unless it is already Pillar or SplitLine; GeometryType
    // answers 2 for either.
    if (MaxPillarKind != RescueKindSplitLine && MaxPillarKind != RescueKindPillar)
        MaxPillarKind = RescueKindPillar;
    return static_cast<RescuePillar*>(*slot);
}

// --- statuses, nodes and corners ----------------------------------------------------------

void RescueGeometry::CornerToNode(int i, int j, int k, int corner, int* nodeI, int* nodeJ,
                                  int* nodeK) const {
    RescueCornerNode(i, j, k, corner, nodeI, nodeJ, nodeK);
}

int16_t RescueGeometry::NodeValues(int i, int j, int k, float* x, float* y, float* z) {
    // An implicit refinement holds no points of its own: the node is mapped into the parent's
    // fractional index space and interpolated there, possibly up several levels.
    if (IsImplicitLGR()) {
        double u = 0, v = 0, w = 0;
        UVWValues(i, j, k, &u, &v, &w);
        return ParentGeometry->Interpolate(u, v, w, x, y, z);
    }
    if (IsNonCPG()) throw RescueException(kRescueNonCPGRead);
    RescueGeometryObject** slot = PillarSlot(i, j);
    if (!slot) {
        if (loadFailed_) return 0;
        throw RescueException(kRescueOffTheGrid);
    }
    if (RescueGeometryObject* pillar = *slot) {
        const int kind = pillar->Kind();
        // Split lines, and pillars without exactly one Z array, have no single point per node: the
        // outputs are left untouched and 0 is returned.
        if (kind == RescueKindSplitLine) return 0;
        if (kind == RescueKindPillar && static_cast<RescuePillar*>(pillar)->ZArrayCount != 1)
            return 0;
        pillar->NodeValues(this, i, j, k, x, y, z);
        return 1;
    }
    *x = AxisValue(Grid, 0, i);
    *y = AxisValue(Grid, 1, j);
    // The reference-surface paths pass on their known flag, so 0 here means z was written from a
    // missing surface Z.
    if (IsProportional()) return ProportionalNodeZ(i, j, k, z);
    if (IsReferenced()) return ReferencedNodeZ(i, j, k, z);
    *z = AxisValue(Grid, 2, k);
    return 1;
}

void RescueGeometry::MissingCorner(float* x, float* y, float* z) const {
    *x = *y = *z = kNaN;
}

void RescueGeometry::CornerValuesOfAny(int i, int j, int k, int corner, float* x, float* y,
                                       float* z) {
    int ni = 0, nj = 0, nk = 0;
    if (IsImplicitLGR()) {
        CornerToNode(i, j, k, corner, &ni, &nj, &nk);
        NodeValues(ni, nj, nk, x, y, z);
        return;
    }
    if (IsNonCPG()) throw RescueException(kRescueNonCPGRead);
    // The pillar slot is chosen per corner, and any object there, split lines included, answers
    // through its own CornerValues.
    RescueGeometryObject** slot = CornerPillarSlot(i, j, corner);
    if (!slot) {
        if (loadFailed_) return MissingCorner(x, y, z);
        throw RescueException(kRescueOffTheGrid);
    }
    if (RescueGeometryObject* pillar = *slot) {
        pillar->CornerValues(this, i, j, k, corner, x, y, z);
        return;
    }
    CornerToNode(i, j, k, corner, &ni, &nj, &nk);
    *x = AxisValue(Grid, 0, ni);
    *y = AxisValue(Grid, 1, nj);
    if (IsProportional()) {
        // The known flag is dropped here; CornerValuesGuarded asks for it again to mark the corner
        // missing.
        ProportionalNodeZ(ni, nj, nk, z);
    } else if (IsReferenced()) {
        ReferencedNodeZ(ni, nj, nk, z);
    } else {
        *z = AxisValue(Grid, 2, nk);
    }
}

// A corner that could not be computed is empty: its lookup threw, the body
// it needs could not be loaded, or its pillar gave no point (left the
// outputs as they were, or answered the undefined point of a curve). A
// corner whose reference surface has no Z is missing.
int16_t RescueGeometry::CornerValuesGuarded(int i, int j, int k, int corner, float* xyz) {
    // FLT_MAX marks outputs that nothing wrote, which tells a pillar that gave no point apart from
    // one that did.
    xyz[0] = xyz[1] = xyz[2] = FLT_MAX;
    try {
        CornerValues(i, j, k, corner, &xyz[0], &xyz[1], &xyz[2]);
    } catch (const RescueException&) {
        return 0;
    }
    if (loadFailed_) return 0;
    if (xyz[0] == FLT_MAX && xyz[1] == FLT_MAX && xyz[2] == FLT_MAX) return 0;
    // A column without a pillar takes its Z from the reference surfaces;
    // where a surface has no Z the corner is missing.
    if (IsProportional() || IsReferenced()) {
        RescueGeometryObject** slot = CornerPillarSlot(i, j, corner);
        if (slot && !*slot) {
            int ni = 0, nj = 0, nk = 0;
            CornerToNode(i, j, k, corner, &ni, &nj, &nk);
            float z = 0;
            const int16_t known = IsProportional() ? ProportionalNodeZ(ni, nj, nk, &z)
                                                   : ReferencedNodeZ(ni, nj, nk, &z);
            // The corner still counts as computed and 1 is returned; Interpolate sees MissingValue
            // in all three coordinates and decides from there.
            if (!known) xyz[0] = xyz[1] = xyz[2] = MissingValue;
        }
    }
    return 1;
}

float* RescueGeometry::CornerPoint(int i, int j, int k, int corner) {
    if (IsNonCPG()) throw RescueException(kRescueNonCPGRead);
    auto* point = static_cast<float*>(RescueAllocateOrThrow(3, sizeof(float), true));
    // On failure the buffer is released with std::free before the exception goes on; on success
    // the caller owns the three floats.
    try {
        CornerValues(i, j, k, corner, &point[0], &point[1], &point[2]);
    } catch (...) {
        std::free(point);
        throw;
    }
    return point;
}

int16_t RescueGeometry::Interpolate(double u, double v, double w, float* x, float* y, float* z) {
    // An implicit refinement maps its fractional coordinates into the parent and lets the parent
    // interpolate, so the chain ends at the first ancestor that is not implicit.
    if (IsImplicitLGR()) {
        double pu = 0, pv = 0, pw = 0;
        UVWValuesAt(u, v, w, &pu, &pv, &pw);
        return ParentGeometry->Interpolate(pu, pv, pw, x, y, z);
    }
    if (IsNonCPG()) throw RescueException(kRescueNonCPGRead);
    if (std::isnan(u) || std::isnan(v) || std::isnan(w)) {
        *x = *y = *z = MissingValue;
        return 1;
    }
    // floor, held at most to Count - 2; below, far enough out that every
    // corner lookup misses, without an index that does not fit an int.
    constexpr int kFarBelow = -(1 << 30);
    const int i = FloorClamped(u, kFarBelow, AxisCount(Grid, 0) - 2);
    const int j = FloorClamped(v, kFarBelow, AxisCount(Grid, 1) - 2);
    const int k = FloorClamped(w, kFarBelow, AxisCount(Grid, 2) - 2);
    // Above the grid the fraction can exceed 1 and the cell is extrapolated: u = 9.5 on an axis of
    // 10 gives i = 8 and fu = 1.5.
    const double fu = u - i, fv = v - j, fw = w - k;

    double p[8][3] = {};
    bool have[8] = {};
    for (int c = 0; c < 8; ++c) {
        float point[3];
        if (!CornerValuesGuarded(i, j, k, c, point)) continue; // filled below
        p[c][0] = point[0], p[c][1] = point[1], p[c][2] = point[2];
        have[c] = true;
    }
    // kPartner pairs each corner with its neighbour across the i direction. A gap takes its
    // partner's point, or else the first computed corner in index order, and corners filled
    // earlier in this loop count as computed: with only corner 2 known, corner 0 copies 2 and
    // corner 1 then copies 0.
    static constexpr int kPartner[8] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int c = 0; c < 8; ++c) {
        if (have[c]) continue;
        int from = have[kPartner[c]] ? kPartner[c] : -1;
        for (int n = 0; from < 0 && n < 8; ++n)
            if (have[n]) from = n;
        if (from < 0) continue;
        p[c][0] = p[from][0], p[c][1] = p[from][1], p[c][2] = p[from][2];
        have[c] = true;
    }
    bool missing = false;
    // kISide gives each corner on the i + 1 side its partner on the i side. When fu is 0 those
    // corners carry no weight, so a missing one may take its partner's point; any other missing
    // corner, or any missing corner when fu is not 0, makes the result MissingValue.
    static constexpr int kISide[8] = {-1, 0, 3, -1, -1, 4, 7, -1};
    for (int c = 0; c < 8 && !missing; ++c) {
        if (!have[c]) {
            missing = true;
            break;
        }
        const double m = MissingValue;
        if (p[c][0] != m && p[c][1] != m && p[c][2] != m) continue;
        if (fu == 0 && kISide[c] >= 0) {
            const int from = kISide[c];
            p[c][0] = p[from][0], p[c][1] = p[from][1], p[c][2] = p[from][2];
        } else {
            missing = true;
        }
    }
    if (missing) {
        *x = *y = *z = MissingValue;
        return 1;
    }
    // A trilinear blend runs along i on the edges 0-1, 3-2, 4-5 and 7-6, then along j, then along
    // k; with fu = 0.25 and x of 100 at corner 0 and 200 at corner 1, a is 125.
    double result[3];
    for (int n = 0; n < 3; ++n) {
        auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
        const double a = lerp(p[0][n], p[1][n], fu);
        const double b = lerp(p[3][n], p[2][n], fu);
        const double c = lerp(p[4][n], p[5][n], fu);
        const double d = lerp(p[7][n], p[6][n], fu);
        result[n] = lerp(lerp(a, b, fv), lerp(c, d, fv), fw);
    }
    *x = static_cast<float>(result[0]);
    *y = static_cast<float>(result[1]);
    *z = static_cast<float>(result[2]);
    return 1;
}

int16_t RescueGeometry::ProportionalNodeZ(int i, int j, int k, float* z) {
    const SurfaceZ top = ZOfSurface(TopReferenceSurface, i, j);
    const SurfaceZ bottom = ZOfSurface(BottomReferenceSurface, i, j);
    // Taken in 64 bits so that Count - 1 cannot overflow, even for a Count of INT_MIN.
    const int64_t n = int64_t{AxisCount(Grid, 2)} - 1;
    double start = 0, end = 0;
    // Nodes start from bottom when bottom's Z is less than top's, and from top otherwise: top
    // 1000, bottom 1100, both offsets 0 and 5 nodes give start 1000, end 1100 and step 25, so k =
    // 2 lies at 1050. With a NaN Z the comparison fails and z becomes NaN.
    if (bottom.z < top.z) {
        start = bottom.z + BottomOffset;
        end = top.z - TopOffset;
    } else {
        start = top.z + TopOffset;
        end = bottom.z - BottomOffset;
    }
    // A single node layer lies at the start.
    const float step = n > 0 ? static_cast<float>((end - start) / static_cast<double>(n)) : 0.0f;
    *z = static_cast<float>(start + static_cast<double>(k) * step);
    // z is written even when a surface Z is missing; only the returned flag tells.
    return top.missing || bottom.missing ? 0 : 1;
}

int16_t RescueGeometry::ReferencedNodeZ(int i, int j, int k, float* z) {
    const SurfaceZ top = ZOfSurface(TopReferenceSurface, i, j);
    const int nK = AxisCount(Grid, 2);
    // LapType 0 hangs the layers below the top, with the last node (k = nK - 1) at top +
    // TopOffset: with nK 4, thickness 10, top 500 and offset 0, k = 0 lies at 470. Other lap types
    // stack upward from top + TopOffset, and only the top surface is read.
    if (LapType == 0) {
        *z = static_cast<float>(top.z + TopOffset -
                                (static_cast<double>(nK) - 1 - k) * KLayerThickness);
    } else {
        *z = static_cast<float>(top.z + TopOffset + static_cast<double>(k) * KLayerThickness);
    }
    return top.missing ? 0 : 1;
}

// --- classification and lengths --------------------------------------------------------

int RescueGeometry::GeometryType() {
    if (!Loaded) Load();
    if (loadFailed_) return 0;
    if (MaxPillarKind == RescueNoPillar || MaxPillarKind == RescueKindZStack) return 0;
    if (MaxPillarKind != RescueKindCoordinateLine && MaxPillarKind != RescueKindCoordinatePolyLine)
        return 2;
    // Table positions: the first and last index of each axis are 0 and
    // Count - 1, whatever the axis's low bound.
    const int countI = AxisCount(Grid, 0), countJ = AxisCount(Grid, 1);
    // A negative count has no positions (and no overflow at INT_MIN).
    const int hiI = countI > 0 ? countI - 1 : 0, hiJ = countJ > 0 ? countJ - 1 : 0;
    // kindAt throws for a column outside the pillar table, so the classification ends in an
    // exception rather than an answer.
    auto kindAt = [&](int a, int b) {
        RescueGeometryObject** slot = PillarSlot(a, b);
        if (!slot) throw RescueException(kRescueOffTheGrid);
        return *slot ? (*slot)->Kind() : RescueNoPillar;
    };
    auto line = [](int kind) {
        return kind == RescueKindCoordinateLine || kind == RescueKindCoordinatePolyLine;
    };
    int result = 1;
    int64_t gaps = 0;
    // Only interior columns are starting points, and the loops stop as soon as the result becomes
    // 2.
    for (int a = 1; a < hiI && result == 1; ++a) {
        for (int b = 1; b < hiJ && result == 1; ++b) {
            if (!line(kindAt(a, b))) {
                ++gaps;
                continue;
            }
            // A walk steps from (a, b) in one direction. It succeeds when it leaves the range and
            // fails at the first column whose kind is below RescueKindCoordinateLine. A line
            // column with no successful walk in any of the four directions makes the result 2.
            auto walk = [&](int da, int db) {
                for (int pa = a + da, pb = b + db;; pa += da, pb += db) {
                    if (da < 0 && pa < 0) return true;
                    if (da > 0 && pa > hiI - 1) return true;
                    if (db < 0 && pb < 0) return true;
                    if (db > 0 && pb > hiJ - 1) return true;
                    if (kindAt(pa, pb) < RescueKindCoordinateLine) return false;
                }
            };
            if (!walk(-1, 0) && !walk(1, 0) && !walk(0, -1) && !walk(0, 1)) result = 2;
        }
    }
    // Gaps are interior columns without a coordinate line, and few gaps make the result 2: on a 10
    // by 10 table, 40 gaps give 100 / 40 = 2 and keep 1, while 30 gaps give 3 and make it 2.
    if (result == 1 && gaps > 0 && (static_cast<int64_t>(countI) * countJ) / gaps > 2) result = 2;
    return result;
}

int RescueGeometry::AllCornerValuesLength() const {
    // Each cell takes 8 corners of 3 floats over the cell-centred node count, held at INT_MAX:
    // axes of 11, 11 and 6 give 10 * 10 * 5 * 24 = 12000.
    const int64_t length = Grid ? int64_t{24} * Grid->NodeCount(1) : 0;
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

int RescueGeometry::LayerCornerValuesLength() const {
    if (IsNonCPG()) throw RescueException(kRescueNonCPGRead);
    // A grid that cannot size anything (a negative count) has no corners.
    if (!Grid || !Grid->IsValid()) return 0;
    int64_t length = 24;
    for (int n = 0; n < Grid->Axes.Count(); ++n) {
        RescueGridAxis* axis = Grid->GetAxis(n);
        if (!axis || (axis->AxisIndex() != 0 && axis->AxisIndex() != 1)) continue;
        length *= axis->Count > 1 ? axis->Count - 1 : axis->Count;
        if (length > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(length);
}

RescueProperty* RescueGeometry::FindProperty(int id) {
    RescueObject* found = Properties ? Properties->FindById(id) : nullptr;
    // An id that names a non-property object in this list is passed over, and the refinements are
    // then searched depth first in LGR order.
    if (found && found->IsA(RescueTypeProperty)) return static_cast<RescueProperty*>(found);
    for (int n = 0; n < LGRCount(); ++n) {
        if (RescueProperty* inChild = GetLGR(n)->FindProperty(id)) return inChild;
    }
    return nullptr;
}
