#include "OrbelleCanvas.h"

#include "VantixTree.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <wx/dcclient.h>
#include <wx/frame.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The source of a main window: what its tree holds now.
class TreeSource : public OrbelleDrawingSource {
public:
    explicit TreeSource(VantixTree* tree) : tree(tree) {}

    RescueModel* Model() override { return tree ? tree->GetModel() : nullptr; }
    unsigned long LoadCount() override { return tree ? tree->GetLoadCount() : 0; }
    VertexOffset Offset(RescueModel* model) override {
        return tree ? tree->GetVertexOffset(model) : VertexOffset{};
    }
    RescueGrid* Grid(RescueObject* geometry) override {
        RescueGeometry* g = RescueAsGeometry(geometry);
        return g ? g->Grid : nullptr;
    }
    int GridType(RescueObject* geometry) override {
        RescueGeometry* g = RescueAsGeometry(geometry);
        return g ? g->LGRGridType : -1;
    }
    bool HasBody(RescueObject* geometry) override {
        RescueGeometry* g = RescueAsGeometry(geometry);
        if (!g) return false;
        if (!g->Loaded) g->Load();
        return g->Pillars != nullptr && !g->LoadFailed();
    }
    int CellStatus(RescueObject* geometry, int i, int j, int k) override {
        RescueGeometry* g = RescueAsGeometry(geometry);
        return g ? g->CellStatus(i, j, k) : 0;
    }
    void CornerValues(RescueObject* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override {
        if (RescueGeometry* g = RescueAsGeometry(geometry))
            g->CornerValues(i, j, k, corner, x, y, z);
    }

private:
    VantixTree* tree;
};

// The mouse drag state is one for the program: a drag that began in one
// viewer continues in the next.
struct DragState {
    bool dragging = false;
    float lastX = 0;
    float lastY = 0;
};
DragState leftDrag;
DragState rightDrag;
DragState middleDrag;

// The attributes asked for when the caller gives none: double-buffered RGBA
// with a depth buffer (the toolkit's default list has no depth buffer under
// every X server, and the depth test would do nothing without one).
int defaultAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

// Offsets compared bit for bit: an origin vertex read as NaN is the same
// offset at the next paint too.
bool SameOffset(const VertexOffset& a, const VertexOffset& b) {
    const double x[3] = {a.X0, a.Y0, a.Z0};
    const double y[3] = {b.X0, b.Y0, b.Z0};
    return std::memcmp(x, y, sizeof x) == 0;
}

constexpr float kMinZoom = -69;
constexpr float kMaxZoom = 30;

float ClampZoom(float zoom) {
    if (zoom < kMinZoom) return kMinZoom;
    if (zoom > kMaxZoom) return kMaxZoom;
    return zoom;
}

// A held button's drag: the first event only starts it, later ones hand
// the pointer's movement since the last event to move.
template <class Move> void Drag(DragState& state, bool held, float x, float y, Move move) {
    if (!held) {
        state.dragging = false;
        return;
    }
    if (!state.dragging)
        state.dragging = true;
    else
        move(x - state.lastX, y - state.lastY);
    state.lastX = x;
    state.lastY = y;
}

// A cell's corners and edges against its neighbours in the walk (k
// outermost, i innermost). Corner c lies on node column (i + di, j + dj)
// of node layer k + dk; each cell keeps the point indexes of its eight
// corners while the walk may still meet a neighbour of it.
constexpr int kCornerDi[8] = {0, 1, 1, 0, 0, 1, 1, 0};
constexpr int kCornerDj[8] = {0, 0, 1, 1, 0, 0, 1, 1};
constexpr int kCornerDk[8] = {0, 0, 0, 0, 1, 1, 1, 1};

// The twelve edges of a cell in drawing order, each from its first corner
// to its second: the loop over corners 0 to 3, the upright edges 0-4, 1-5,
// 2-6 and 3-7, the loop over corners 4 to 7 (a loop closes on its first
// corner).
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

// The corner of a cell on node offset (di, dj, dk) from the cell, each 0 or
// 1; -1 for an offset off the cell.
int CornerAt(int di, int dj, int dk) {
    for (int c = 0; c < 8; ++c)
        if (kCornerDi[c] == di && kCornerDj[c] == dj && kCornerDk[c] == dk) return c;
    return -1;
}

// The thirteen neighbours that touch a cell and come before it in the walk
// (the nine of the layer below, the three of the row before and the cell
// before in the row), by their offsets in i, j and k; and for each corner
// and each edge of a cell, the neighbours that have it.
struct Neighbourhood {
    struct Offset {
        int di, dj, dk;
    };
    // A neighbour's corner on the node of one of the cell's corners.
    struct SharedCorner {
        int neighbour, corner;
    };
    // A neighbour's edge from and to the nodes of one of the cell's edges,
    // drawn in the same direction.
    struct SharedEdge {
        int neighbour, from, to;
    };
    std::vector<Offset> offsets;
    std::vector<SharedCorner> corners[8];
    std::vector<SharedEdge> edges[12];
};

const Neighbourhood& EarlierNeighbours() {
    static const Neighbourhood table = [] {
        Neighbourhood t;
        for (int dk = -1; dk <= 0; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const bool earlier = dk < 0 || dj < 0 || (dj == 0 && di < 0);
                    if (!earlier) continue;
                    const int n = static_cast<int>(t.offsets.size());
                    t.offsets.push_back({di, dj, dk});
                    int theirs[8];
                    for (int c = 0; c < 8; ++c) {
                        theirs[c] =
                            CornerAt(kCornerDi[c] - di, kCornerDj[c] - dj, kCornerDk[c] - dk);
                        if (theirs[c] >= 0) t.corners[c].push_back({n, theirs[c]});
                    }
                    for (int e = 0; e < 12; ++e) {
                        const int from = theirs[kEdges[e][0]];
                        const int to = theirs[kEdges[e][1]];
                        for (const auto& edge : kEdges)
                            if (from >= 0 && edge[0] == from && edge[1] == to)
                                t.edges[e].push_back({n, from, to});
                    }
                }
        return t;
    }();
    return table;
}

// No point: the corners of a cell that is not drawn.
constexpr uint32_t kNoPoint = std::numeric_limits<uint32_t>::max();

// The points one draw call reaches: its indexes are 16 bits from its first
// point.
constexpr uint32_t kBatchPoints = 65536;

// The 32-bit indexes one draw call sends at most (whole segments).
constexpr size_t kFarBatchIndexes = size_t{1} << 24;

} // namespace

std::unique_ptr<OrbelleDrawingSource> OrbelleTreeSource(VantixTree* tree) {
    return std::make_unique<TreeSource>(tree);
}

OrbelleCanvas::OrbelleCanvas(wxWindow* parent, VantixTree* tree, int* attribList)
    : OrbelleCanvas(parent, OrbelleTreeSource(tree), attribList) {}

OrbelleCanvas::OrbelleCanvas(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source,
                             int* attribList)
    : wxGLCanvas(parent, wxID_ANY, attribList ? attribList : defaultAttributes, wxDefaultPosition,
                 wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "OrbelleCanvas", wxNullPalette),
      source(std::move(source)) {
    context = std::make_unique<wxGLContext>(this);
    Construct();
}

OrbelleCanvas::~OrbelleCanvas() = default;

void OrbelleCanvas::Construct() {
    zoom = elevation = azimuth = panY = panX = 0;
    ComputeBoundingBox();
    // A GL context becomes current on a window only once the window is on
    // the screen: show the frame first, then set the context up.
    GetParent()->Show(true);
    if (MakeCurrent()) {
        InitGL();
        glReady = true;
    }
}

bool OrbelleCanvas::MakeCurrent() {
    if (!context || !IsShownOnScreen()) return false;
    return SetCurrent(*context);
}

void OrbelleCanvas::ComputeBoundingBox() {
    for (int n = 0; n < 3; ++n) {
        boxMin[n] = std::numeric_limits<float>::infinity();
        boxMax[n] = -std::numeric_limits<float>::infinity();
    }
    // The corners read for the box are the ones the first paint draws:
    // they fill the line buffer on the way.
    lines.Clear();
    linesHeld = false;
    RescueModel* model = source->Model();
    if (!model || !model->GlobalGeometries) return;
    linesLoadCount = source->LoadCount();
    linesOffset = source->Offset(model);
    RescueObjectList& geometries = *model->GlobalGeometries;
    for (int g = 0; g < geometries.Count(); ++g) AccumulateGeometryBounds(geometries.GetItem(g));
    lines.ShrinkToFit();
    linesHeld = true;
    ++lineBuilds;
}

void OrbelleCanvas::Lines::Clear() {
    points.clear();
    indexes.clear();
    farIndexes.clear();
    batches.clear();
    cells = 0;
}

void OrbelleCanvas::Lines::ShrinkToFit() {
    points.shrink_to_fit();
    indexes.shrink_to_fit();
    farIndexes.shrink_to_fit();
    batches.shrink_to_fit();
    // What the last draw call was made in is not needed once it is made.
    std::vector<uint32_t>().swap(open);
}

uint32_t OrbelleCanvas::Lines::AddPoint(const float* xyz) {
    const size_t count = points.size() / 3;
    if (count >= kNoPoint) throw std::bad_alloc();
    points.insert(points.end(), xyz, xyz + 3);
    return static_cast<uint32_t>(count);
}

void OrbelleCanvas::Lines::AddSegment(uint32_t from, uint32_t to) {
    // A segment reaching further than a draw call of 16-bit indexes does
    // goes to those of 32 bits.
    if (std::max(from, to) - std::min(from, to) >= kBatchPoints) {
        farIndexes.push_back(from);
        farIndexes.push_back(to);
        return;
    }
    const uint32_t low = std::min({openLow, from, to});
    const uint32_t high = std::max({openHigh, from, to});
    if (!open.empty() && high - low >= kBatchPoints) {
        CloseBatch();
        openLow = std::min(from, to);
        openHigh = std::max(from, to);
    } else {
        openLow = low;
        openHigh = high;
    }
    open.push_back(from);
    open.push_back(to);
}

void OrbelleCanvas::Lines::CloseBatch() {
    if (!open.empty()) {
        for (uint32_t point : open) indexes.push_back(static_cast<uint16_t>(point - openLow));
        batches.push_back({openLow, indexes.size()});
    }
    open.clear();
    openLow = kNoPoint;
    openHigh = 0;
}

bool OrbelleCanvas::CollectCells(RescueObject* geometry, const VertexOffset& offset, Lines& into) {
    if (!geometry) return false;
    RescueGrid* grid = source->Grid(geometry);
    if (!grid || source->GridType(geometry) != 0 || grid->Axes.Count() < 3) return false;
    // Cells along each axis: one fewer than its nodes, none for a count
    // below 2 (a negative count included), taken in 64 bits so that no
    // count overflows.
    int64_t cellCounts[3];
    for (int n = 0; n < 3; ++n) {
        const int64_t nodes = grid->GetAxis(n) ? grid->GetAxis(n)->Count : 0;
        cellCounts[n] = std::max<int64_t>(nodes - 1, 0);
    }
    const size_t startPoints = into.points.size();
    const size_t startIndexes = into.indexes.size();
    const size_t startFarIndexes = into.farIndexes.size();
    const size_t startBatches = into.batches.size();
    const size_t startCells = into.cells;
    auto restore = [&] {
        // Shrinking never allocates.
        into.open.clear();
        into.CloseBatch();
        into.points.resize(startPoints);
        into.indexes.resize(startIndexes);
        into.farIndexes.resize(startFarIndexes);
        into.batches.resize(startBatches);
        into.cells = startCells;
    };
    try {
        // A body that is not in memory gives no cell: its grid may count up
        // to 2^31 nodes that nothing backs.
        if (!source->HasBody(geometry)) return false;
        if (cellCounts[0] == 0 || cellCounts[1] == 0 || cellCounts[2] == 0) return true;
        // The point indexes of the corners of the cells of two layers: the
        // layer walked now and the one below it. A body in memory holds a
        // pillar for each node column, so a layer of cells fits as well,
        // unless the counts are beyond any memory.
        const int64_t layerCells = cellCounts[0] * cellCounts[1];
        if (layerCells > static_cast<int64_t>(std::numeric_limits<size_t>::max() / 64))
            throw std::bad_alloc();
        std::vector<uint32_t> layers[2];
        for (std::vector<uint32_t>& layer : layers)
            layer.assign(static_cast<size_t>(layerCells) * 8, kNoPoint);
        const Neighbourhood& near = EarlierNeighbours();
        for (int64_t k = 0; k < cellCounts[2]; ++k) {
            uint32_t* now = layers[k % 2].data();
            const uint32_t* below = layers[(k + 1) % 2].data();
            for (int64_t j = 0; j < cellCounts[1]; ++j) {
                for (int64_t i = 0; i < cellCounts[0]; ++i) {
                    // Each index is below its axis's node count, an int.
                    const int ci = static_cast<int>(i);
                    const int cj = static_cast<int>(j);
                    const int ck = static_cast<int>(k);
                    uint32_t* mine = now + 8 * (j * cellCounts[0] + i);
                    std::fill(mine, mine + 8, kNoPoint);
                    if (source->CellStatus(geometry, ci, cj, ck) != 0) continue;
                    // The sums are taken in double and narrowed to float:
                    // the box's values, and what GL makes of double
                    // vertices.
                    float corners[8][3];
                    bool numbers = true;
                    for (int c = 0; c < 8; ++c) {
                        float x, y, z;
                        source->CornerValues(geometry, ci, cj, ck, c, &x, &y, &z);
                        corners[c][0] = static_cast<float>(x + offset.X0);
                        corners[c][1] = static_cast<float>(y + offset.Y0);
                        corners[c][2] = static_cast<float>(z + offset.Z0);
                        numbers = numbers && !std::isnan(x) && !std::isnan(y) && !std::isnan(z);
                    }
                    if (!numbers) continue;
                    // The corner points of the neighbours walked before,
                    // null for one off the grid; a neighbour not drawn has
                    // no points.
                    const uint32_t* theirs[13];
                    for (size_t n = 0; n < near.offsets.size(); ++n) {
                        const Neighbourhood::Offset& e = near.offsets[n];
                        const int64_t ni = i + e.di, nj = j + e.dj;
                        const bool on = ni >= 0 && ni < cellCounts[0] && nj >= 0 &&
                                        nj < cellCounts[1] && k + e.dk >= 0;
                        theirs[n] =
                            on ? (e.dk < 0 ? below : now) + 8 * (nj * cellCounts[0] + ni) : nullptr;
                    }
                    // Each corner is the point of a neighbour's corner on
                    // the same node with the same floats, if there is one,
                    // else a new point. The points of one node are thus
                    // never two with the same floats, and two edges on the
                    // same nodes have the same end points exactly when they
                    // have the same point indexes.
                    for (int c = 0; c < 8; ++c) {
                        uint32_t point = kNoPoint;
                        for (const Neighbourhood::SharedCorner& shared : near.corners[c]) {
                            const uint32_t* them = theirs[shared.neighbour];
                            if (them == nullptr || them[shared.corner] == kNoPoint) continue;
                            const uint32_t at = them[shared.corner];
                            if (std::memcmp(&into.points[3 * size_t{at}], corners[c],
                                            sizeof corners[c]) == 0) {
                                point = at;
                                break;
                            }
                        }
                        mine[c] = point == kNoPoint ? into.AddPoint(corners[c]) : point;
                    }
                    // An edge is drawn already when a neighbour before drew
                    // it between the same points in the same direction. (A
                    // line is not the same drawn the other way: a segment
                    // leaves out the pixel it ends in, and where its ends
                    // lie between pixel centres the two ways light
                    // different pixels.)
                    for (int e = 0; e < 12; ++e) {
                        const uint32_t from = mine[kEdges[e][0]];
                        const uint32_t to = mine[kEdges[e][1]];
                        bool drawn = false;
                        for (const Neighbourhood::SharedEdge& shared : near.edges[e]) {
                            const uint32_t* them = theirs[shared.neighbour];
                            if (them != nullptr && them[shared.from] == from &&
                                them[shared.to] == to) {
                                drawn = true;
                                break;
                            }
                        }
                        if (!drawn) into.AddSegment(from, to);
                    }
                    ++into.cells;
                }
            }
        }
        into.CloseBatch();
    } catch (const RescueException&) {
        restore();
        return false;
    } catch (const std::bad_alloc&) {
        // The geometry's cells do not fit in memory: the viewer goes on
        // without them.
        restore();
        return false;
    }
    return true;
}

void OrbelleCanvas::AccumulateGeometryBounds(RescueObject* geometry) {
    const size_t start = lines.points.size();
    if (!CollectCells(geometry, source->Offset(source->Model()), lines)) return;
    // The geometry joins the box only once all of its cells have been read.
    // Its distinct points are the corners of its drawn cells.
    for (size_t v = start; v < lines.points.size(); v += 3) {
        for (int n = 0; n < 3; ++n) {
            const float value = lines.points[v + n];
            if (value < boxMin[n]) boxMin[n] = value;
            if (value > boxMax[n]) boxMax[n] = value;
        }
    }
}

float OrbelleCanvas::Diagonal() const {
    const float dx = boxMax[0] - boxMin[0];
    const float dy = boxMax[1] - boxMin[1];
    const float dz = boxMax[2] - boxMin[2];
    const float sum = dy * dy + dx * dx + dz * dz;
    return std::sqrt(sum);
}

float OrbelleCanvas::BoxCentre(int axis) const {
    return (boxMin[axis] + boxMax[axis]) / 2;
}

bool OrbelleCanvas::HasFiniteBox() const {
    for (int n = 0; n < 3; ++n)
        if (!std::isfinite(boxMin[n]) || !std::isfinite(boxMax[n])) return false;
    return true;
}

void OrbelleCanvas::ResetDragState() {
    leftDrag = rightDrag = middleDrag = DragState{};
}

void OrbelleCanvas::InitGL() {
    glClearColor(0.0f, 0.2f, 0.5f, 0.6f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    const float d = Diagonal();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70.0, 1.0, d * 0.01, d * 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OrbelleCanvas::DrawGeometry(RescueObject* geometry) {
    // Every query is made before the first primitive begins: a throw
    // between glBegin and glEnd would leave GL refusing every later call.
    Lines drawn;
    if (CollectCells(geometry, source->Offset(source->Model()), drawn)) EmitLines(drawn);
}

void OrbelleCanvas::EmitLines(const Lines& drawn) {
    if (drawn.batches.empty() && drawn.farIndexes.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    size_t first = 0;
    for (const Lines::Batch& batch : drawn.batches) {
        glVertexPointer(3, GL_FLOAT, 0, drawn.points.data() + 3 * size_t{batch.firstPoint});
        glDrawElements(GL_LINES, static_cast<GLsizei>(batch.endIndex - first), GL_UNSIGNED_SHORT,
                       drawn.indexes.data() + first);
        first = batch.endIndex;
    }
    if (!drawn.farIndexes.empty()) {
        glVertexPointer(3, GL_FLOAT, 0, drawn.points.data());
        const size_t count = drawn.farIndexes.size();
        for (size_t at = 0; at < count; at += kFarBatchIndexes)
            glDrawElements(GL_LINES, static_cast<GLsizei>(std::min(kFarBatchIndexes, count - at)),
                           GL_UNSIGNED_INT, drawn.farIndexes.data() + at);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void OrbelleCanvas::FillLines(RescueModel* model) {
    lines.Clear();
    linesLoadCount = source->LoadCount();
    linesOffset = source->Offset(model);
    RescueObjectList& geometries = *model->GlobalGeometries;
    for (int g = 0; g < geometries.Count(); ++g)
        CollectCells(geometries.GetItem(g), linesOffset, lines);
    lines.ShrinkToFit();
    linesHeld = true;
    ++lineBuilds;
}

void OrbelleCanvas::DrawCells(RescueModel* model) {
    if (!linesHeld || source->LoadCount() != linesLoadCount ||
        !SameOffset(source->Offset(model), linesOffset))
        FillLines(model);
    EmitLines(lines);
}

void OrbelleCanvas::Render() {
    if (!glReady) {
        InitGL();
        glReady = true;
    }
    // The viewport follows the client size here too: size events that came
    // before the window was on the screen could not set it.
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a finite box (no active cell when the viewer was made) or
    // with no client height the projection is not finite: the frame stays
    // cleared.
    if (!HasFiniteBox() || size.y == 0) {
        glFlush();
        return;
    }
    glPushMatrix();
    const float d = Diagonal();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40 - zoom, static_cast<double>(size.x) / size.y, 5, 2 * d);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -d);
    glTranslatef(-panX, -panY, 0);
    glRotatef(elevation - 90, 1, 0, 0);
    glRotatef(azimuth, 0, 0, 1);
    // The view turns about the middle of the box, which the eye looks at
    // from one diagonal away: the first frame holds the model wherever its
    // coordinates lie (real map coordinates are millions of metres from
    // the origin, which the far plane at two diagonals would leave out).
    glTranslatef(-BoxCentre(0), -BoxCentre(1), -BoxCentre(2));

    glBegin(GL_LINES);
    glColor3ub(255, 0, 0);
    glVertex3f(boxMin[0], boxMin[1], boxMin[2]);
    glVertex3f(boxMax[0], boxMin[1], boxMin[2]);
    glEnd();
    glBegin(GL_LINES);
    glColor3ub(0, 255, 0);
    glVertex3f(boxMin[0], boxMin[1], boxMin[2]);
    glVertex3f(boxMin[0], boxMax[1], boxMin[2]);
    glEnd();
    glBegin(GL_LINES);
    glColor3ub(0, 0, 255);
    glVertex3f(boxMin[0], boxMin[1], boxMin[2]);
    glVertex3f(boxMin[0], boxMin[1], boxMax[2]);
    glEnd();

    glColor3ub(255, 255, 255);
    if (RescueModel* model = source->Model(); model && model->GlobalGeometries) DrawCells(model);
    glPopMatrix();
    glFlush();
}

void OrbelleCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!MakeCurrent()) return;
    Render();
    SwapBuffers();
}

void OrbelleCanvas::OnSize(wxSizeEvent&) {
    const wxSize size = GetClientSize();
    // The viewport waits until the window is on the screen and can take
    // the context.
    if (!MakeCurrent()) return;
    glViewport(0, 0, size.x, size.y);
}

void OrbelleCanvas::ViewInto(float (&view)[5]) const {
    view[0] = zoom;
    view[1] = elevation;
    view[2] = azimuth;
    view[3] = panY;
    view[4] = panX;
}

void OrbelleCanvas::RefreshIfChanged(const float (&before)[5]) {
    float after[5];
    ViewInto(after);
    // Compared bit for bit: a view parameter that turned NaN changed too.
    if (std::memcmp(before, after, sizeof after) != 0) Refresh(false);
}

void OrbelleCanvas::OnChar(wxKeyEvent& event) {
    float before[5];
    ViewInto(before);
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        GetParent()->Close(false);
        break;
    case 'I':
    case 'i':
        panY += 10;
        break;
    case 'O':
    case 'o':
        panY -= 10;
        break;
    case WXK_LEFT:
        azimuth -= 15;
        break;
    case WXK_RIGHT:
        azimuth += 15;
        break;
    case WXK_UP:
        elevation += 15;
        break;
    case WXK_DOWN:
        elevation -= 15;
        break;
    default:
        event.Skip();
        return;
    }
    RefreshIfChanged(before);
}

void OrbelleCanvas::OnMouse(wxMouseEvent& event) {
    float before[5];
    ViewInto(before);
    const float x = event.GetX();
    const float y = event.GetY();
    Drag(leftDrag, event.LeftIsDown(), x, y, [this](float dx, float dy) {
        azimuth += dx;
        elevation += dy;
    });
    Drag(rightDrag, event.RightIsDown(), x, y, [this](float dx, float dy) {
        panY += 3 * dy;
        panX -= 3 * dx;
    });
    if (event.GetWheelRotation() != 0) {
        zoom = ClampZoom(zoom + static_cast<float>(event.GetWheelRotation()) /
                                    static_cast<float>(event.GetWheelDelta()));
    }
    Drag(middleDrag, event.MiddleIsDown(), x, y,
         [this](float, float dy) { zoom = ClampZoom(zoom + dy); });
    // A plain motion, a press that starts a drag, or a drag that does not
    // move changes nothing: no repaint.
    RefreshIfChanged(before);
}

void OrbelleCanvas::OnEraseBackground(wxEraseEvent&) {}

// The mouse events are bound one by one: the toolkit's group of all mouse
// events holds more than these (auxiliary buttons, magnify).
// clang-format off
wxBEGIN_EVENT_TABLE(OrbelleCanvas, wxGLCanvas)
    EVT_SIZE(OrbelleCanvas::OnSize)
    EVT_PAINT(OrbelleCanvas::OnPaint)
    EVT_CHAR(OrbelleCanvas::OnChar)
    EVT_LEFT_DOWN(OrbelleCanvas::OnMouse)
    EVT_LEFT_UP(OrbelleCanvas::OnMouse)
    EVT_MIDDLE_DOWN(OrbelleCanvas::OnMouse)
    EVT_MIDDLE_UP(OrbelleCanvas::OnMouse)
    EVT_RIGHT_DOWN(OrbelleCanvas::OnMouse)
    EVT_RIGHT_UP(OrbelleCanvas::OnMouse)
    EVT_MOTION(OrbelleCanvas::OnMouse)
    EVT_LEFT_DCLICK(OrbelleCanvas::OnMouse)
    EVT_MIDDLE_DCLICK(OrbelleCanvas::OnMouse)
    EVT_RIGHT_DCLICK(OrbelleCanvas::OnMouse)
    EVT_LEAVE_WINDOW(OrbelleCanvas::OnMouse)
    EVT_ENTER_WINDOW(OrbelleCanvas::OnMouse)
    EVT_MOUSEWHEEL(OrbelleCanvas::OnMouse)
    EVT_ERASE_BACKGROUND(OrbelleCanvas::OnEraseBackground)
wxEND_EVENT_TABLE()
