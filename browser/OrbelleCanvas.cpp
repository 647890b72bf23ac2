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

// The cells drawn by one call: their corners are addressed by 16-bit
// indexes, eight a cell.
constexpr size_t kEdgeBatchCells = 8192;

// The corner indexes of the edges of a batch of cells, two a segment: for
// each cell the loop over corners 0 to 3, the upright edges 0-4, 1-5, 2-6
// and 3-7, and the loop over corners 4 to 7 (a loop closes on its first
// corner).
const std::vector<GLushort>& CellEdges() {
    static const std::vector<GLushort> edges = [] {
        static constexpr GLushort kCell[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5,
                                               2, 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4};
        std::vector<GLushort> all;
        all.reserve(24 * kEdgeBatchCells);
        for (size_t cell = 0; cell < kEdgeBatchCells; ++cell)
            for (GLushort corner : kCell) all.push_back(static_cast<GLushort>(8 * cell + corner));
        return all;
    }();
    return edges;
}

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
    lines.clear();
    linesHeld = false;
    RescueModel* model = source->Model();
    if (!model || !model->GlobalGeometries) return;
    linesLoadCount = source->LoadCount();
    linesOffset = source->Offset(model);
    RescueObjectList& geometries = *model->GlobalGeometries;
    for (int g = 0; g < geometries.Count(); ++g) AccumulateGeometryBounds(geometries.GetItem(g));
    lines.shrink_to_fit();
    linesHeld = true;
    ++lineBuilds;
}

bool OrbelleCanvas::CollectCells(RescueObject* geometry, const VertexOffset& offset,
                                 std::vector<float>& cells) {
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
    const size_t start = cells.size();
    try {
        // A body that is not in memory gives no cell: its grid may count up
        // to 2^31 nodes that nothing backs.
        if (!source->HasBody(geometry)) return false;
        for (int64_t k = 0; k < cellCounts[2]; ++k) {
            for (int64_t j = 0; j < cellCounts[1]; ++j) {
                for (int64_t i = 0; i < cellCounts[0]; ++i) {
                    // Each index is below its axis's node count, an int.
                    const int ci = static_cast<int>(i);
                    const int cj = static_cast<int>(j);
                    const int ck = static_cast<int>(k);
                    if (source->CellStatus(geometry, ci, cj, ck) != 0) continue;
                    // The sums are taken in double and narrowed to float:
                    // the box's values, and what GL makes of double
                    // vertices.
                    float corners[24];
                    bool numbers = true;
                    for (int c = 0; c < 8; ++c) {
                        float x, y, z;
                        source->CornerValues(geometry, ci, cj, ck, c, &x, &y, &z);
                        corners[3 * c] = static_cast<float>(x + offset.X0);
                        corners[3 * c + 1] = static_cast<float>(y + offset.Y0);
                        corners[3 * c + 2] = static_cast<float>(z + offset.Z0);
                        numbers = numbers && !std::isnan(x) && !std::isnan(y) && !std::isnan(z);
                    }
                    if (numbers) cells.insert(cells.end(), corners, corners + 24);
                }
            }
        }
    } catch (const RescueException&) {
        cells.resize(start);
        return false;
    } catch (const std::bad_alloc&) {
        // The geometry's cells do not fit in memory: the viewer goes on
        // without them (shrinking never allocates).
        cells.resize(start);
        return false;
    }
    return true;
}

void OrbelleCanvas::AccumulateGeometryBounds(RescueObject* geometry) {
    const size_t start = lines.size();
    if (!CollectCells(geometry, source->Offset(source->Model()), lines)) return;
    // The geometry joins the box only once all of its cells have been read.
    for (size_t v = start; v < lines.size(); v += 3) {
        for (int n = 0; n < 3; ++n) {
            const float value = lines[v + n];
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
    std::vector<float> cells;
    if (CollectCells(geometry, source->Offset(source->Model()), cells)) EmitCells(cells);
}

void OrbelleCanvas::EmitCells(const std::vector<float>& cells) {
    const size_t count = cells.size() / 24;
    if (count == 0) return;
    const std::vector<GLushort>& edges = CellEdges();
    glEnableClientState(GL_VERTEX_ARRAY);
    for (size_t first = 0; first < count; first += kEdgeBatchCells) {
        const size_t batch = std::min(kEdgeBatchCells, count - first);
        glVertexPointer(3, GL_FLOAT, 0, cells.data() + 24 * first);
        glDrawElements(GL_LINES, static_cast<GLsizei>(24 * batch), GL_UNSIGNED_SHORT, edges.data());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void OrbelleCanvas::FillLines(RescueModel* model) {
    lines.clear();
    linesLoadCount = source->LoadCount();
    linesOffset = source->Offset(model);
    RescueObjectList& geometries = *model->GlobalGeometries;
    for (int g = 0; g < geometries.Count(); ++g)
        CollectCells(geometries.GetItem(g), linesOffset, lines);
    lines.shrink_to_fit();
    linesHeld = true;
    ++lineBuilds;
}

void OrbelleCanvas::DrawCells(RescueModel* model) {
    if (!linesHeld || source->LoadCount() != linesLoadCount ||
        !SameOffset(source->Offset(model), linesOffset))
        FillLines(model);
    EmitCells(lines);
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
