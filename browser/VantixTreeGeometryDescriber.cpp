#include "VantixTree.h"

#include "PropertySet.h"

#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"

#include <wx/arrstr.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The geometry's rows: its header fields, then, for a band at both ends of
// every grid axis, the corners of each cell, the point of each node and the
// status of each cell, so that a geometry of any size gives a bounded list.

namespace {

const char* const kLGRTypeNames[] = {"NOT_LGR",       "RULE_BASED",        "WEIGHT_BASED",
                                     "UNCONSTRAINED", "RULE_BASED_NOSPAN", "WEIGHT_BASED_NOSPAN"};
const char* const kLGRGridTypeNames[] = {"STRUCTURED_CPG", "STRUCTURED_RADIAL",
                                         "UNSTRUCTURED_TETRAHEDRAL", "UNSTRUCTURED_2D_POLYHEDRAL",
                                         "UNSTRUCTURED_3D_POLYHEDRAL"};
const char* const kGeometryTypeNames[] = {"XY_ORTHOGONAL", "SQUASHED_ORTHOGONAL", "CONFORMABLE"};
const char* const kLapTypeNames[] = {"ONLAP", "OFFLAP"};
const char* const kStatusNames[] = {"ACTIVE", "INACTIVE", "TRUNCATED", "INACTIVATED_BY_PILLAR"};

template <size_t N> wxString NameOf(const char* const (&names)[N], int value, const char* other) {
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : other;
}

// The positions of an axis of count elements that lie in the band: the
// first band ones and the last band ones (all of them when there are no
// more than twice the band); none for a count of 0 or less. The count is
// 64-bit, so that the cells of an axis of INT_MIN or INT_MAX nodes are
// counted without overflow; every position lies below the int count.
std::vector<int> BandPositions(int64_t count, int band) {
    std::vector<int> positions;
    if (count <= 0) return positions;
    for (int64_t x = 0; x < std::min<int64_t>(count, band); ++x)
        positions.push_back(static_cast<int>(x));
    for (int64_t x = std::max<int64_t>(band, count - band); x < count; ++x)
        positions.push_back(static_cast<int>(x));
    return positions;
}

int Shown(const double* values, int count) {
    return values == nullptr || count < 0 ? 0 : count;
}

wxString Point(float x, float y, float z, const VertexOffset& offset) {
    return wxString::Format("(%g, %g, %g)", static_cast<double>(x) + offset.X0,
                            static_cast<double>(y) + offset.Y0, static_cast<double>(z) + offset.Z0);
}

} // namespace

void VantixTree::DescribeGeometry(RescueGeometry* of) {
    ShowRows([&](PropertySet& set) {
        set.AddProperty("ReferenceID", of->ReferenceID);
        set.AddProperty("LGRCount", of->LGRCount());
        set.AddProperty("LGRType", NameOf(kLGRTypeNames, of->LGRType, "unknown"));
        set.AddProperty("LGRGridType", NameOf(kLGRGridTypeNames, of->LGRGridType, "unknown"));
        set.AddProperty("ParentILowBound", of->ParentILowBound);
        set.AddProperty("ParentICount", of->ParentICount);
        set.AddProperty("ParentJLowBound", of->ParentJLowBound);
        set.AddProperty("ParentJCount", of->ParentJCount);
        set.AddProperty("ParentKLowBound", of->ParentKLowBound);
        set.AddProperty("ParentKCount", of->ParentKCount);
        set.AddProperty("XWeightLength", of->XWeightLength);
        set.AddProperty("XWeight", of->XWeight, Shown(of->XWeight, of->XWeightLength));
        set.AddProperty("YWeightLength", of->YWeightLength);
        set.AddProperty("YWeight", of->YWeight, Shown(of->YWeight, of->YWeightLength));
        set.AddProperty("ZWeightLength", of->ZWeightLength);
        set.AddProperty("ZWeight", of->ZWeight, Shown(of->ZWeight, of->ZWeightLength));
        set.AddProperty("MissingValue", of->MissingValue);
        if (of->Grid != nullptr) AddGeometryBandRows(set, of);
        set.AddProperty("GeometryType", NameOf(kGeometryTypeNames, of->GeometryType(), "unknown"));
        set.AddProperty("CornerValuesLength", 3);
        set.AddProperty("NodeValuesLength", 3);
        // Without a grid there are no corners: 0.
        set.AddProperty("AllCornerValuesLength", of->AllCornerValuesLength());
        // Layer corners exist only for structured corner-point grids.
        if (of->LGRGridType == 0)
            set.AddProperty("LayerCornerValuesLength", of->LayerCornerValuesLength());
        const int stairSteps =
            of->StairSteppedFaults == nullptr ? 0 : of->StairSteppedFaults->Count();
        set.AddProperty("StairStepCount", stairSteps);
        set.AddProperty("IsProportional", of->IsProportional());
        set.AddProperty("TopOffset", of->TopOffset);
        set.AddProperty("BottomOffset", of->BottomOffset);
        set.AddProperty("IsReferenced", of->IsReferenced());
        set.AddProperty("SurfaceOffset", of->TopOffset);
        set.AddProperty("KLayerThickness", of->KLayerThickness);
        set.AddProperty("LapType", NameOf(kLapTypeNames, of->LapType, "unknown"));
        const int units = of->GeometryUnits == nullptr ? 0 : of->GeometryUnits->Count();
        set.AddProperty("GeometryUnitCount", units);
    });
}

void VantixTree::AddGeometryBandRows(PropertySet& set, RescueGeometry* of) {
    RescueGrid* grid = of->Grid;
    // The band reads the node counts of the I, J and K axes; a grid with
    // fewer axes has no band.
    if (grid->Axes.Count() < 3) return;
    int counts[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        auto* axis = dynamic_cast<RescueGridAxis*>(grid->Axes.GetItem(n));
        if (axis == nullptr) return;
        counts[n] = axis->Count;
    }
    const VertexOffset offset = GetVertexOffset(of->GetModel());
    const int band = DescribeEdgeBand;
    const std::vector<int> cellI = BandPositions(int64_t{counts[0]} - 1, band);
    const std::vector<int> cellJ = BandPositions(int64_t{counts[1]} - 1, band);
    const std::vector<int> cellK = BandPositions(int64_t{counts[2]} - 1, band);
    const bool cornerPoint = of->LGRGridType == 0;

    if (cornerPoint) {
        for (int k : cellK) {
            for (int j : cellJ) {
                for (int i : cellI) {
                    wxArrayString corners;
                    corners.reserve(8);
                    for (int c = 0; c < 8; ++c) {
                        float x = 0, y = 0, z = 0;
                        of->CornerValues(i, j, k, c, &x, &y, &z);
                        corners.Add(Point(x, y, z, offset));
                    }
                    set.AddProperty(wxString::Format("cell(%d,%d,%d)", i + 1, j + 1, k + 1),
                                    wxString("<cell corners>"), corners);
                }
            }
        }
        const std::vector<int> nodeI = BandPositions(counts[0], band);
        const std::vector<int> nodeJ = BandPositions(counts[1], band);
        const std::vector<int> nodeK = BandPositions(counts[2], band);
        for (int k : nodeK) {
            for (int j : nodeJ) {
                for (int i : nodeI) {
                    const wxString key = wxString::Format("node(%d,%d,%d)", i, j, k);
                    float x = 0, y = 0, z = 0;
                    if (of->NodeValues(i, j, k, &x, &y, &z)) {
                        set.AddProperty(key, Point(x, y, z, offset));
                    } else {
                        set.AddProperty(key, "<split node>");
                    }
                }
            }
        }
    }

    for (int k : cellK) {
        for (int j : cellJ) {
            for (int i : cellI) {
                set.AddProperty(wxString::Format("status(%d,%d,%d)", i + 1, j + 1, k + 1),
                                NameOf(kStatusNames, of->CellStatus(i, j, k), "(unknown)"));
            }
        }
    }
}
