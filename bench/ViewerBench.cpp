// Frames of the viewer on one structured corner-point geometry, every cell
// active, on two grids in one run: 100 x 100 x 10 cells (10^5) and 200 x 200
// x 50 cells (2 x 10^6). Beside them the renderer's own limits on lines that
// this program makes itself, from corners read once into an array, after
// the same clear, the same matrices and the same three axes:
//
//   replay           a display list of every cell's twelve edges (two loops
//                    and four upright segments a cell, as the viewer once
//                    sent them), called;
//   immediate        the same lines sent from the array with glBegin/glEnd;
//   replay_distinct  a display list of the distinct segments of the same
//                    picture, called: every edge of the node lattice once
//                    for each direction in which the cells draw it (an edge
//                    along I or J once each way between two rows of cells,
//                    an upright edge once), all in one GL_LINES primitive;
//   replay_undirected  a display list of every edge of the lattice once,
//                    for comparison: a picture that differs from the
//                    viewer's at the pixels where segments end.
//
// Every side is timed to glFinish, within the same iteration, on the same
// GL context; each ratio divides best by best (x_<baseline>) and mean by
// mean (x_<baseline>_mean).
//
//   Frame   a steady frame: OrbelleCanvas::Render drawing from its line
//           buffer (no query).
//   Open    a fresh viewer on the geometry: its creation, whose bounding-box
//           pass walks the cells and fills the line buffer (open_ms), then
//           its first frame (first_frame_ms); first_ms is the two together,
//           as a user waits for them. The box pass alone (box_ms) is
//           ComputeBoundingBox timed on the same viewer. The first frame is
//           held against twice the replay plus the box pass
//           (first_vs_target, best and mean).
//
// Memory: buffer_bytes_per_cell is what the canvas's line buffer holds for
// each cell, beside the 96 bytes a cell of eight corners of three floats
// (x_cell_corners); list_resident_MiB the resident growth of the process
// while the replayed display list of every cell's edges was compiled.
//
// The viewer needs a display with GL: without one the program says so and
// exits with status 0. Run it as:
//   xvfb-run -a build/release/bench/vantix_viewer_bench

#include "GuiBenchSupport.h"
#include "OrbelleCanvas.h"
#include "OrbelleFrame.h"
#include "VantixTree.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vbench::Settle;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

wxFrame* theMain = nullptr;
VantixTree* theTree = nullptr;

// The cells of the tree's geometry along I, J and K.
int cellsI = 0;
int cellsJ = 0;
int cellsK = 0;

// The tree's model: one geometry on a regular grid of cells 50 m by 50 m by
// 4 m, all cells active; made again only for other counts.
void LoadGeometry(int nI, int nJ, int nK) {
    if (nI == cellsI && nJ == cellsJ && nK == cellsK) return;
    theTree->SetModel(nullptr, nullptr, wxString());
    auto* context = new RescueIOContext;
    auto* model = new RescueModel(*context);
    auto* grid = new RescueGrid(*context, 2, 0, nI + 1, 0, nJ + 1, 0, nK + 1);
    const float origins[3] = {1000.0f, 2000.0f, 1500.0f};
    const float steps[3] = {50.0f, 50.0f, 4.0f};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    model->GlobalGeometries->Append(new RescueGeometry(model, grid, -999.0f));
    theTree->SetModel(context, model, "bench");
    cellsI = nI;
    cellsJ = nJ;
    cellsK = nK;
}

void LoadGeometry(const benchmark::State& state) {
    LoadGeometry(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
}

// The tree's source, able to hide the model for a while: a viewer that the
// toolkit paints while it maps the window then draws no cells, so the first
// frame with cells is the one timed.
class HoldingSource : public OrbelleDrawingSource {
public:
    explicit HoldingSource(bool& hidden) : tree(OrbelleTreeSource(theTree)), hidden(hidden) {}
    RescueModel* Model() override { return hidden ? nullptr : tree->Model(); }
    unsigned long LoadCount() override { return tree->LoadCount(); }
    VertexOffset Offset(RescueModel* model) override { return tree->Offset(model); }
    RescueGrid* Grid(RescueObject* geometry) override { return tree->Grid(geometry); }
    int GridType(RescueObject* geometry) override { return tree->GridType(geometry); }
    bool HasBody(RescueObject* geometry) override { return tree->HasBody(geometry); }
    int CellStatus(RescueObject* geometry, int i, int j, int k) override {
        return tree->CellStatus(geometry, i, j, k);
    }
    void CornerValues(RescueObject* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override {
        tree->CornerValues(geometry, i, j, k, corner, x, y, z);
    }

private:
    std::unique_ptr<OrbelleDrawingSource> tree;
    bool& hidden;
};

// A viewer on the tree, shown and laid out, with its model hidden.
OrbelleFrame* OpenViewer(bool& hidden, double& openSeconds) {
    hidden = false;
    const auto begin = Clock::now();
    auto* viewer = new OrbelleFrame(theMain, std::make_unique<HoldingSource>(hidden));
    openSeconds = Seconds(begin);
    hidden = true;
    OrbelleCanvas* canvas = viewer->GetCanvas();
    for (int round = 0; round < 500; ++round) {
        Settle();
        if (canvas->IsShownOnScreen() && canvas->GetClientSize().y > 100) break;
        wxMilliSleep(10);
    }
    Settle();
    return viewer;
}

void CloseViewer(OrbelleFrame* viewer) {
    viewer->Destroy();
    Settle();
}

// The corners of every active cell, offset added, as the canvas reads them.
std::vector<float> Corners() {
    std::vector<float> corners;
    RescueModel* model = theTree->GetModel();
    const VertexOffset offset = theTree->GetVertexOffset(model);
    auto* geometry = static_cast<RescueGeometry*>(model->GlobalGeometries->GetItem(0));
    corners.reserve(size_t{24} * cellsI * cellsJ * cellsK);
    for (int k = 0; k < cellsK; ++k)
        for (int j = 0; j < cellsJ; ++j)
            for (int i = 0; i < cellsI; ++i) {
                if (geometry->CellStatus(i, j, k) != 0) continue;
                for (int c = 0; c < 8; ++c) {
                    float x, y, z;
                    geometry->CornerValues(i, j, k, c, &x, &y, &z);
                    corners.push_back(static_cast<float>(x + offset.X0));
                    corners.push_back(static_cast<float>(y + offset.Y0));
                    corners.push_back(static_cast<float>(z + offset.Z0));
                }
            }
    return corners;
}

// The segments of the lattice of nodes of the grid (every cell active),
// two points of three floats each: every edge once, or (directed) once for
// each direction in which the cells draw it. A cell draws its edges along
// I from corner 0 to 1 and 4 to 5 (upwards in I on its lower row) and from
// 2 to 3 and 6 to 7 (downwards on its upper row), its edges along J from 1
// to 2 and 5 to 6 (upwards on its upper column) and from 3 to 0 and 7 to 4
// (downwards on its lower column), and its upright edges upwards.
std::vector<float> LatticeSegments(const std::vector<float>& corners, bool directed) {
    const size_t nI = cellsI + 1, nJ = cellsJ + 1, nK = cellsK + 1;
    // The nodes from the corners: corner c of cell (i, j, k) lies on node
    // (i + di, j + dj, k + dk).
    static constexpr int di[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    static constexpr int dj[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::vector<float> nodes(3 * nI * nJ * nK);
    size_t at = 0;
    for (int k = 0; k < cellsK; ++k)
        for (int j = 0; j < cellsJ; ++j)
            for (int i = 0; i < cellsI; ++i)
                for (int c = 0; c < 8; ++c, at += 3) {
                    const size_t node = ((k + c / 4) * nJ + (j + dj[c])) * nI + (i + di[c]);
                    std::copy(&corners[at], &corners[at] + 3, &nodes[3 * node]);
                }
    std::vector<float> segments;
    auto add = [&](size_t from, size_t to) {
        segments.insert(segments.end(), &nodes[3 * from], &nodes[3 * from] + 3);
        segments.insert(segments.end(), &nodes[3 * to], &nodes[3 * to] + 3);
    };
    auto node = [&](size_t i, size_t j, size_t k) { return (k * nJ + j) * nI + i; };
    for (size_t k = 0; k < nK; ++k)
        for (size_t j = 0; j < nJ; ++j)
            for (size_t i = 0; i < nI; ++i) {
                if (i + 1 < nI) {
                    if (!directed || j + 1 < nJ) add(node(i, j, k), node(i + 1, j, k));
                    if (directed && j > 0) add(node(i + 1, j, k), node(i, j, k));
                }
                if (j + 1 < nJ) {
                    if (!directed || i > 0) add(node(i, j, k), node(i, j + 1, k));
                    if (directed && i + 1 < nI) add(node(i, j + 1, k), node(i, j, k));
                }
                if (k + 1 < nK) add(node(i, j, k), node(i, j, k + 1));
            }
    return segments;
}

// The lines straight from the array in immediate mode: each cell's two
// loops and four upright segments.
void SendLines(const std::vector<float>& corners) {
    for (size_t cell = 0; cell < corners.size(); cell += 24) {
        const float* p = &corners[cell];
        glBegin(GL_LINE_LOOP);
        for (int c = 0; c < 4; ++c) glVertex3fv(p + 3 * c);
        glEnd();
        for (int c = 0; c < 4; ++c) {
            glBegin(GL_LINES);
            glVertex3fv(p + 3 * c);
            glVertex3fv(p + 3 * (c + 4));
            glEnd();
        }
        glBegin(GL_LINE_LOOP);
        for (int c = 4; c < 8; ++c) glVertex3fv(p + 3 * c);
        glEnd();
    }
}

// The replayed list: every cell's twelve edges, from the array.
unsigned int CompileReplayList(const std::vector<float>& corners, double& residentMiB,
                               double& compileSeconds) {
    const long before = vbench::StatusKiB("VmRSS");
    const auto begin = Clock::now();
    const unsigned int list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    SendLines(corners);
    glEndList();
    glFinish();
    compileSeconds = Seconds(begin);
    residentMiB = static_cast<double>(vbench::StatusKiB("VmRSS") - before) / 1024.0;
    return list;
}

// A list of segments (two points each) in one GL_LINES primitive.
unsigned int CompileSegmentList(const std::vector<float>& segments) {
    const unsigned int list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_LINES);
    for (size_t at = 0; at < segments.size(); at += 3) glVertex3fv(&segments[at]);
    glEnd();
    glEndList();
    glFinish();
    return list;
}

// A baseline frame: the canvas's viewport, clear and matrices, then the
// lines drawn by the given step, to glFinish.
template <class Draw> double Baseline(OrbelleCanvas* canvas, Draw draw) {
    const auto begin = Clock::now();
    const wxSize size = canvas->GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    const float d = canvas->Diagonal();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40 - canvas->GetZoom(), static_cast<double>(size.x) / size.y, 5, 2 * d);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -d);
    glTranslatef(-canvas->GetPanX(), -canvas->GetPanY(), 0);
    glRotatef(canvas->GetElevation() - 90, 1, 0, 0);
    glRotatef(canvas->GetAzimuth(), 0, 0, 1);
    // About the middle of the box, as the canvas turns its view.
    glTranslatef(-canvas->BoxCentre(0), -canvas->BoxCentre(1), -canvas->BoxCentre(2));
    // The frame's three axes, as the canvas draws them.
    const float* lo = canvas->GetBoxMinimum();
    const float* hi = canvas->GetBoxMaximum();
    const float ends[3][3] = {{hi[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}};
    for (int axis = 0; axis < 3; ++axis) {
        glBegin(GL_LINES);
        glColor3ub(axis == 0 ? 255 : 0, axis == 1 ? 255 : 0, axis == 2 ? 255 : 0);
        glVertex3f(lo[0], lo[1], lo[2]);
        glVertex3fv(ends[axis]);
        glEnd();
    }
    glColor3ub(255, 255, 255);
    draw();
    glPopMatrix();
    glFlush();
    glFinish();
    return Seconds(begin);
}

double Frame(OrbelleCanvas* canvas) {
    const auto begin = Clock::now();
    canvas->Render();
    glFinish();
    return Seconds(begin);
}

struct Stats {
    double best = std::numeric_limits<double>::max();
    double sum = 0;
    int count = 0;
    void Add(double s) {
        best = std::min(best, s);
        sum += s;
        ++count;
    }
    double Mean() const { return count ? sum / count : 0; }
};

double Replay(OrbelleCanvas* canvas, unsigned int list) {
    return Baseline(canvas, [list] { glCallList(list); });
}

double Immediate(OrbelleCanvas* canvas, const std::vector<float>& corners) {
    return Baseline(canvas, [&corners] { SendLines(corners); });
}

void Ratio(benchmark::State& state, const char* name, const Stats& of, const Stats& to) {
    state.counters[std::string("x_") + name] = of.best / to.best;
    state.counters[std::string("x_") + name + "_mean"] = of.Mean() / to.Mean();
}

// The bytes a cell of eight corners of three floats.
constexpr double kCellCornerBytes = 8 * 3 * sizeof(float);

void BM_ViewerFrame(benchmark::State& state) {
    LoadGeometry(state);
    bool hidden = true;
    double openSeconds = 0;
    OrbelleFrame* viewer = OpenViewer(hidden, openSeconds);
    OrbelleCanvas* canvas = viewer->GetCanvas();
    hidden = false;
    if (!canvas->MakeCurrent()) {
        state.SkipWithError("the viewer's GL context cannot be made current");
        CloseViewer(viewer);
        return;
    }
    const std::vector<float> corners = Corners();
    double residentMiB = 0, compileSeconds = 0;
    const unsigned int list = CompileReplayList(corners, residentMiB, compileSeconds);
    size_t distinctSegments = 0, undirectedSegments = 0;
    unsigned int distinct = 0, undirected = 0;
    {
        const std::vector<float> segments = LatticeSegments(corners, true);
        distinctSegments = segments.size() / 6;
        distinct = CompileSegmentList(segments);
    }
    {
        const std::vector<float> segments = LatticeSegments(corners, false);
        undirectedSegments = segments.size() / 6;
        undirected = CompileSegmentList(segments);
    }
    Frame(canvas);
    Replay(canvas, list);
    Replay(canvas, distinct);
    Replay(canvas, undirected);
    Stats frame, replay, immediate, replayDistinct, replayUndirected;
    for (auto _ : state) {
        const double f = Frame(canvas);
        frame.Add(f);
        replay.Add(Replay(canvas, list));
        immediate.Add(Immediate(canvas, corners));
        replayDistinct.Add(Replay(canvas, distinct));
        replayUndirected.Add(Replay(canvas, undirected));
        state.SetIterationTime(f);
    }
    state.counters["frame_ms"] = 1e3 * frame.best;
    state.counters["replay_ms"] = 1e3 * replay.best;
    state.counters["immediate_ms"] = 1e3 * immediate.best;
    state.counters["replay_distinct_ms"] = 1e3 * replayDistinct.best;
    state.counters["replay_undirected_ms"] = 1e3 * replayUndirected.best;
    Ratio(state, "replay", frame, replay);
    Ratio(state, "immediate", frame, immediate);
    Ratio(state, "replay_distinct", frame, replayDistinct);
    Ratio(state, "replay_undirected", frame, replayUndirected);
    const double cells = static_cast<double>(canvas->LineBufferCells());
    state.counters["cells"] = cells;
    state.counters["segments"] = static_cast<double>(canvas->LineBufferSegments());
    state.counters["distinct_segments"] = static_cast<double>(distinctSegments);
    state.counters["undirected_segments"] = static_cast<double>(undirectedSegments);
    state.counters["points"] = static_cast<double>(canvas->LineBufferPoints());
    state.counters["far_segments"] = static_cast<double>(canvas->LineBufferFarSegments());
    state.counters["draw_calls"] = static_cast<double>(canvas->LineBufferDrawCalls());
    state.counters["buffer_MiB"] = static_cast<double>(canvas->LineBufferBytes()) / (1 << 20);
    const double perCell = static_cast<double>(canvas->LineBufferBytes()) / cells;
    state.counters["buffer_bytes_per_cell"] = perCell;
    state.counters["x_cell_corners"] = perCell / kCellCornerBytes;
    state.counters["list_resident_MiB"] = residentMiB;
    state.counters["list_compile_ms"] = 1e3 * compileSeconds;
    state.counters["fills"] = static_cast<double>(canvas->LineBufferBuilds());
    glDeleteLists(list, 1);
    glDeleteLists(distinct, 1);
    glDeleteLists(undirected, 1);
    CloseViewer(viewer);
}

BENCHMARK(BM_ViewerFrame)
    ->ArgNames({"i", "j", "k"})
    ->Args({100, 100, 10})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerFrame)
    ->ArgNames({"i", "j", "k"})
    ->Args({200, 200, 50})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ViewerOpen(benchmark::State& state) {
    LoadGeometry(state);
    Stats open, first, whole, box, replay;
    const std::vector<float> corners = Corners();
    for (auto _ : state) {
        bool hidden = true;
        double openSeconds = 0;
        OrbelleFrame* viewer = OpenViewer(hidden, openSeconds);
        OrbelleCanvas* canvas = viewer->GetCanvas();
        if (!canvas->MakeCurrent() || canvas->LineBufferBuilds() != 1) {
            state.SkipWithError("the viewer's GL context cannot be made current");
            CloseViewer(viewer);
            return;
        }
        hidden = false;
        const double f = Frame(canvas);
        double residentMiB = 0, compileSeconds = 0;
        const unsigned int list = CompileReplayList(corners, residentMiB, compileSeconds);
        Replay(canvas, list); // a list's first call sets it up
        const double r = Replay(canvas, list);
        glDeleteLists(list, 1);
        const auto begin = Clock::now();
        canvas->ComputeBoundingBox();
        const double b = Seconds(begin);
        open.Add(openSeconds);
        first.Add(f);
        whole.Add(openSeconds + f);
        replay.Add(r);
        box.Add(b);
        state.SetIterationTime(openSeconds + f);
        CloseViewer(viewer);
    }
    state.counters["open_ms"] = 1e3 * open.best;
    state.counters["first_frame_ms"] = 1e3 * first.best;
    state.counters["first_ms"] = 1e3 * whole.best;
    state.counters["box_ms"] = 1e3 * box.best;
    state.counters["replay_ms"] = 1e3 * replay.best;
    state.counters["first_vs_target"] = first.best / (2 * replay.best + box.best);
    state.counters["first_vs_target_mean"] = first.Mean() / (2 * replay.Mean() + box.Mean());
    state.counters["x_replay"] = first.best / replay.best;
    state.counters["first_x_replay"] = whole.best / replay.best;
}

BENCHMARK(BM_ViewerOpen)
    ->ArgNames({"i", "j", "k"})
    ->Args({100, 100, 10})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpen)
    ->ArgNames({"i", "j", "k"})
    ->Args({200, 200, 50})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return vbench::RunGuiBenchmarks(
        argc, argv, "viewer",
        [] {
            theMain = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 300));
            theTree =
                new VantixTree(theMain, nullptr, wxString(), wxID_ANY, wxDefaultPosition,
                               wxSize(300, 300), wxTR_HIDE_ROOT, wxDefaultValidator, "treeCtrl");
            theMain->Show();
            Settle();
        },
        [] {
            theTree->SetModel(nullptr, nullptr, wxString());
            cellsI = cellsJ = cellsK = 0;
            theMain->Destroy();
        });
}
