#pragma once

// What the viewer tests draw: a model held by the test whose global
// geometries are stand-ins, regular lattices of nodes with a chosen set of
// active cells, answering the cell queries as a geometry does (corners 0 to
// 3 on node layer k at columns (i, j), (i + 1, j), (i + 1, j + 1),
// (i, j + 1); corners 4 to 7 the same on layer k + 1).

#include "OrbelleCanvas.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObject.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <array>
#include <limits>
#include <memory>
#include <new>
#include <set>

namespace vtest {

class StandInGeometry : public RescueObject {
public:
    // A grid of nI x nJ x nK nodes; node (i, j, k) lies at origin + (i, j,
    // k) x step. With axes 1 the grid has a single axis of nI nodes.
    StandInGeometry(RescueIOContext& context, int nI, int nJ, int nK, int axes = 3)
        : RescueObject(context, 29) {
        if (axes == 3)
            grid = std::make_unique<RescueGrid>(context, 0, 0, nI, 0, nJ, 0, nK);
        else
            grid = std::make_unique<RescueGrid>(context, 0, 0, nI);
    }

    void Activate(int i, int j, int k) { active.insert({i, j, k}); }

    std::unique_ptr<RescueGrid> grid;
    int gridType = 0;
    std::set<std::array<int, 3>> active;
    // Every cell active, whatever the set holds (for grids of many cells).
    bool everyCellActive = false;
    std::array<double, 3> origin{0, 0, 0};
    std::array<double, 3> step{1, 1, 1};
    // The cell whose corners are NaN (a body that did not load), if any.
    std::array<int, 3> nanCell{-1, -1, -1};
    // Which of that cell's coordinates (x, y, z) are NaN.
    std::array<bool, 3> nanCoordinates{true, true, true};
    // A fault across the I axis: the cells from column faultI on have their
    // corners moved by faultShift, so the nodes on the fault plane are split
    // (each side's cells give them their own values).
    int faultI = std::numeric_limits<int>::max();
    std::array<double, 3> faultShift{0, 0, 0};
    // Queries answered before the next one throws; -1 never throws. The
    // throw is the library's exception, or an allocation failure.
    int queriesBeforeThrow = -1;
    bool throwsBadAlloc = false;
    // False for a body that is not in memory (its file missing): its cells
    // must not be asked for.
    bool hasBody = true;
    // Status and corner queries asked so far, the throwing ones included.
    int queries = 0;
};

// The model and the offset a stand-in source answers with.
struct StandInScene {
    StandInScene() : model(new RescueModel(context)) {}
    ~StandInScene() { delete model; }

    StandInGeometry* AddGeometry(int nI, int nJ, int nK, int axes = 3) {
        auto* geometry = new StandInGeometry(context, nI, nJ, nK, axes);
        model->GlobalGeometries->Append(geometry);
        return geometry;
    }

    RescueIOContext context;
    RescueModel* model;
    bool modelHeld = true;
    VertexOffset offset;
    // What the source answers as its load count: a test replacing the
    // model's geometries raises it, as a reload does.
    unsigned long loadCount = 1;
};

class StandInSource : public OrbelleDrawingSource {
public:
    explicit StandInSource(StandInScene& scene) : scene(scene) {}

    RescueModel* Model() override { return scene.modelHeld ? scene.model : nullptr; }
    unsigned long LoadCount() override { return scene.loadCount; }
    VertexOffset Offset(RescueModel*) override { return scene.offset; }
    RescueGrid* Grid(RescueObject* geometry) override { return Of(geometry).grid.get(); }
    int GridType(RescueObject* geometry) override { return Of(geometry).gridType; }
    bool HasBody(RescueObject* geometry) override { return Of(geometry).hasBody; }
    int CellStatus(RescueObject* geometry, int i, int j, int k) override {
        StandInGeometry& g = Query(geometry);
        return g.everyCellActive || g.active.count({i, j, k}) ? 0 : 1;
    }
    void CornerValues(RescueObject* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override {
        StandInGeometry& g = Query(geometry);
        static constexpr int di[4] = {0, 1, 1, 0};
        static constexpr int dj[4] = {0, 0, 1, 1};
        const int c = corner % 4;
        const int node[3] = {i + di[c], j + dj[c], k + corner / 4};
        const bool nan = std::array<int, 3>{i, j, k} == g.nanCell;
        const bool moved = i >= g.faultI;
        float* out[3] = {x, y, z};
        for (int n = 0; n < 3; ++n)
            *out[n] = nan && g.nanCoordinates[n]
                          ? std::numeric_limits<float>::quiet_NaN()
                          : static_cast<float>(g.origin[n] + node[n] * g.step[n] +
                                               (moved ? g.faultShift[n] : 0));
    }

private:
    static StandInGeometry& Of(RescueObject* geometry) {
        return *static_cast<StandInGeometry*>(geometry);
    }
    StandInGeometry& Query(RescueObject* geometry) {
        StandInGeometry& g = Of(geometry);
        const int asked = g.queries++;
        if (g.queriesBeforeThrow >= 0 && asked >= g.queriesBeforeThrow) {
            if (g.throwsBadAlloc) throw std::bad_alloc();
            throw RescueException("Off the grid");
        }
        return g;
    }

    StandInScene& scene;
};

} // namespace vtest
