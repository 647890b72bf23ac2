// Frames of the viewer on one structured corner-point geometry of
// 100 x 100 x 10 cells, every cell active (10^5 cells, 1.2 x 10^6 line
// segments), beside the renderer's own limits on the very same lines (the
// same primitives in the same order, from corners read once into an array
// by this program), after the same clear, the same matrices and the same
// three axes:
//
//   replay     a display list compiled from those lines, called;
//   immediate  the lines sent from the array with glBegin/glEnd.
//
// Every side is timed to glFinish, within the same iteration, on the same
// GL context; each ratio divides best by best (x_<baseline>) and mean by
// mean (x_<baseline>_mean).
//
//   Frame   a steady frame: OrbelleCanvas::Render drawing from its line
//           buffer as client-side vertex arrays (no query).
//   Open    a fresh viewer on the geometry: its creation, whose bounding-box
//           pass walks the cells and fills the line buffer, and then its
//           first frame. The first frame is held against twice the replay
//           plus the bounding-box pass (first_vs_target, best and mean); the
//           box pass (box_ms) is ComputeBoundingBox timed on the same viewer.
//
// Memory: buffer_MiB is what the canvas's line buffer holds (eight corners
// of three floats a cell); list_resident_MiB the resident growth of the
// process while the replayed display list of the same lines was compiled.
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

constexpr int kCellsI = 100;
constexpr int kCellsJ = 100;
constexpr int kCellsK = 10;

using Clock = std::chrono::steady_clock;
using vbench::Settle;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

wxFrame* theMain = nullptr;
VantixTree* theTree = nullptr;

// The tree's model: one geometry on a regular grid of 101 x 101 x 11 nodes
// (cells 50 m by 50 m by 4 m), all cells active.
void LoadGeometry() {
    auto* context = new RescueIOContext;
    auto* model = new RescueModel(*context);
    auto* grid = new RescueGrid(*context, 2, 0, kCellsI + 1, 0, kCellsJ + 1, 0, kCellsK + 1);
    const float origins[3] = {1000.0f, 2000.0f, 1500.0f};
    const float steps[3] = {50.0f, 50.0f, 4.0f};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    model->GlobalGeometries->Append(new RescueGeometry(model, grid, -999.0f));
    theTree->SetModel(context, model, "bench");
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
    for (int k = 0; k < kCellsK; ++k)
        for (int j = 0; j < kCellsJ; ++j)
            for (int i = 0; i < kCellsI; ++i) {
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

// The replayed list: the same primitives as the viewer's, from the array.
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

void BM_ViewerFrame(benchmark::State& state) {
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
    Frame(canvas);
    Replay(canvas, list);
    Stats frame, replay, immediate;
    for (auto _ : state) {
        const double f = Frame(canvas);
        frame.Add(f);
        replay.Add(Replay(canvas, list));
        immediate.Add(Immediate(canvas, corners));
        state.SetIterationTime(f);
    }
    state.counters["frame_ms"] = 1e3 * frame.best;
    state.counters["replay_ms"] = 1e3 * replay.best;
    state.counters["immediate_ms"] = 1e3 * immediate.best;
    state.counters["x_replay"] = frame.best / replay.best;
    state.counters["x_replay_mean"] = frame.Mean() / replay.Mean();
    state.counters["x_immediate"] = frame.best / immediate.best;
    state.counters["x_immediate_mean"] = frame.Mean() / immediate.Mean();
    state.counters["cells"] = static_cast<double>(canvas->LineBufferCells());
    state.counters["buffer_MiB"] = static_cast<double>(canvas->LineBufferBytes()) / (1 << 20);
    state.counters["list_resident_MiB"] = residentMiB;
    state.counters["list_compile_ms"] = 1e3 * compileSeconds;
    state.counters["fills"] = static_cast<double>(canvas->LineBufferBuilds());
    glDeleteLists(list, 1);
    CloseViewer(viewer);
}

BENCHMARK(BM_ViewerFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ViewerOpen(benchmark::State& state) {
    Stats open, first, box, replay;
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
        replay.Add(r);
        box.Add(b);
        state.SetIterationTime(openSeconds + f);
        CloseViewer(viewer);
    }
    state.counters["open_ms"] = 1e3 * open.best;
    state.counters["first_frame_ms"] = 1e3 * first.best;
    state.counters["box_ms"] = 1e3 * box.best;
    state.counters["replay_ms"] = 1e3 * replay.best;
    state.counters["first_vs_target"] = first.best / (2 * replay.best + box.best);
    state.counters["first_vs_target_mean"] = first.Mean() / (2 * replay.Mean() + box.Mean());
    state.counters["x_replay"] = first.best / replay.best;
}

BENCHMARK(BM_ViewerOpen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
            LoadGeometry();
        },
        [] {
            theTree->SetModel(nullptr, nullptr, wxString());
            theMain->Destroy();
        });
}
