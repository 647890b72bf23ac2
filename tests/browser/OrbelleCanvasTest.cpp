#include "OrbelleCanvas.h"
#include "GuiTestSupport.h"
#include "OrbelleFrame.h"
#include "SampleModel.h"
#include "StandInViewerSource.h"
#include "TestFiles.h"
#include "VantixTree.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <wx/menu.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vtest::StandInGeometry;
using vtest::StandInScene;
using vtest::StandInSource;

class OrbelleCanvasTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (OrbelleFrame* viewer = OrbelleFrame::Viewer()) viewer->Destroy();
        vtest::ProcessPendingEvents();
    }

    // A viewer of the scene, shown and laid out.
    OrbelleCanvas* Open() {
        frame = new OrbelleFrame(nullptr, std::make_unique<StandInSource>(scene));
        OrbelleCanvas* canvas = frame->GetCanvas();
        EXPECT_TRUE(vtest::ProcessEventsUntil(
            [&] { return canvas->IsShownOnScreen() && canvas->GetClientSize().y > 100; }));
        return canvas;
    }

    void ExpectBox(OrbelleCanvas* canvas, std::array<float, 3> min, std::array<float, 3> max) {
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(canvas->GetBoxMinimum()[n], min[n]) << "axis " << n;
            EXPECT_EQ(canvas->GetBoxMaximum()[n], max[n]) << "axis " << n;
        }
    }

    void ExpectNoBox(OrbelleCanvas* canvas) {
        const float inf = std::numeric_limits<float>::infinity();
        ExpectBox(canvas, {inf, inf, inf}, {-inf, -inf, -inf});
        EXPECT_FALSE(canvas->HasFiniteBox());
    }

    StandInScene scene;
    OrbelleFrame* frame = nullptr;
};

TEST_F(OrbelleCanvasTest, FrameHasItsTitleSizeAndMenu) {
    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    Open();
    EXPECT_EQ(OrbelleFrame::Viewer(), frame);
    EXPECT_EQ(frame->GetTitle(), "Vantix Viewer");
    EXPECT_EQ(frame->GetSize(), wxSize(500, 500));
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    wxMenuItem* close = bar->FindItem(OrbelleFrame::ID_VIEWER_CLOSE);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetItemLabel(), "&Close\tCtrl+Q");
    EXPECT_EQ(frame->GetCanvas()->GetName(), "OrbelleCanvas");
}

TEST_F(OrbelleCanvasTest, BoxOfOneActiveCellIsItsCornerBox) {
    StandInGeometry* g = scene.AddGeometry(2, 2, 2);
    g->origin = {1, 2, 3};
    g->step = {2, 3, 4};
    g->Activate(0, 0, 0);
    OrbelleCanvas* canvas = Open();
    ExpectBox(canvas, {1, 2, 3}, {3, 5, 7});
    EXPECT_FLOAT_EQ(canvas->Diagonal(), std::sqrt(9.0f + 4.0f + 16.0f));
}

TEST_F(OrbelleCanvasTest, InactiveCellsAreLeftOutOfTheBox) {
    StandInGeometry* g = scene.AddGeometry(4, 2, 2);
    g->Activate(1, 0, 0);
    ExpectBox(Open(), {1, 0, 0}, {2, 1, 1});
}

TEST_F(OrbelleCanvasTest, OffsetShiftsTheBoxOfEveryGeometry) {
    StandInGeometry* a = scene.AddGeometry(2, 2, 2);
    a->Activate(0, 0, 0);
    StandInGeometry* b = scene.AddGeometry(2, 2, 2);
    b->origin = {5, 5, 5};
    b->Activate(0, 0, 0);
    scene.offset = {1000, 2000, 0};
    ExpectBox(Open(), {1000, 2000, 0}, {1006, 2006, 6});
}

// Geometries the viewer leaves out of the box (and the drawing), beside a
// drawn one of box (0, 0, 0) to (1, 1, 1).
struct SkippedCase {
    const char* name;
    std::function<void(StandInScene&)> add;
};

void PrintTo(const SkippedCase& c, std::ostream* os) {
    *os << c.name;
}

class OrbelleSkippedGeometry : public OrbelleCanvasTest,
                               public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(OrbelleSkippedGeometry, LeavesTheBoxToTheOthers) {
    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    GetParam().add(scene);
    OrbelleCanvas* canvas = Open();
    ExpectBox(canvas, {0, 0, 0}, {1, 1, 1});
    // Not one of its cells is kept to be drawn, however far its walk got.
    EXPECT_EQ(canvas->LineBufferCells(), 1u);
    // Drawing skips it the same way, and GL keeps working afterwards.
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrbelleSkippedGeometry,
    ::testing::Values(SkippedCase{"StatusQueryThrows",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(3, 3, 3);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->Activate(1, 1, 1);
                                      g->queriesBeforeThrow = 0;
                                  }},
                      SkippedCase{"CornerQueryThrowsAfterACell",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(3, 3, 3);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->Activate(1, 1, 1);
                                      // One status and eight corners of the first cell, then
                                      // a throw in the second.
                                      g->queriesBeforeThrow = 12;
                                  }},
                      SkippedCase{"GridWithOneAxis",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(5, 0, 0, 1);
                                      g->origin = {-50, -50, -50};
                                  }},
                      SkippedCase{"NotCornerPoint",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(2, 2, 2);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->gridType = 1;
                                  }},
                      SkippedCase{"NoGrid",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(2, 2, 2);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->grid.reset();
                                  }},
                      SkippedCase{"CornerAllocationFailsAfterACell",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(3, 3, 3);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->Activate(1, 1, 1);
                                      g->queriesBeforeThrow = 12;
                                      g->throwsBadAlloc = true;
                                  }},
                      SkippedCase{"NoBodyInMemory",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(3, 3, 3);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->hasBody = false;
                                  }},
                      SkippedCase{"AxisCountIsIntMin",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(2, 2, 2);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->grid->GetAxis(0)->Count = INT_MIN;
                                  }},
                      SkippedCase{"NanCorners",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(2, 2, 2);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->nanCell = {0, 0, 0};
                                  }},
                      SkippedCase{"NanDepthOnly",
                                  [](StandInScene& s) {
                                      StandInGeometry* g = s.AddGeometry(2, 2, 2);
                                      g->origin = {-50, -50, -50};
                                      g->Activate(0, 0, 0);
                                      g->nanCell = {0, 0, 0};
                                      g->nanCoordinates = {false, false, true};
                                  }}),
    [](const ::testing::TestParamInfo<SkippedCase>& info) { return info.param.name; });

TEST_F(OrbelleCanvasTest, NoModelOrNoActiveCellLeavesTheBoxOpenAndPaintsOnlyTheClear) {
    scene.AddGeometry(2, 2, 2); // no active cell
    OrbelleCanvas* canvas = Open();
    ExpectNoBox(canvas);
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    frame->Destroy();
    vtest::ProcessPendingEvents();

    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    scene.modelHeld = false;
    ExpectNoBox(Open());
}

// --- the rendered frame ---------------------------------------------------

struct Rgb {
    int r, g, b;
};

class OrbelleRenderTest : public OrbelleCanvasTest {
protected:
    // Two cells of a 2 x 2 x 2 cell lattice from -10 to 10, at opposite
    // corners: the box is the lattice's, and the far halves of its minimum
    // edges (where the axes lie) are no cell's edges.
    void SetUp() override {
        canvas = MakeCanvas();
        ASSERT_NE(canvas, nullptr);
        TurnView();
        ASSERT_TRUE(canvas->MakeCurrent());
        const wxSize size = canvas->GetClientSize();
        width = size.x;
        height = size.y;
        canvas->Render();
        pixels = ReadBack();
    }

    // The viewer drawn: by default one of the stand-in scene.
    virtual OrbelleCanvas* MakeCanvas() {
        BuildScene();
        return Open();
    }

    // The view before the first frame is read back.
    virtual void TurnView() {
        // A quarter turn would lay one axis along the line of sight; a
        // wider field of view (70 degrees) keeps the whole lattice inside.
        Key(WXK_RIGHT);
        Key(WXK_UP);
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = -30 * 120;
        wheel.m_wheelDelta = 120;
        wheel.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(wheel);
        ASSERT_EQ(canvas->GetZoom(), -30);
    }

    virtual void BuildScene() {
        StandInGeometry* g = scene.AddGeometry(3, 3, 3);
        g->origin = {-10, -10, -10};
        g->step = {10, 10, 10};
        g->Activate(0, 0, 0);
        g->Activate(1, 1, 1);
    }

    // The bytes in which two frames differ.
    static size_t Differing(const std::vector<unsigned char>& a,
                            const std::vector<unsigned char>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        size_t n = 0;
        for (size_t at = 0; at < a.size(); ++at) n += a[at] != b[at];
        return n;
    }

    // The back buffer as rows of RGB bytes, bottom row first.
    std::vector<unsigned char> ReadBack() const {
        std::vector<unsigned char> read(static_cast<size_t>(width) * height * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return read;
    }

    // The frame drawn straight from the cell queries, each paint anew, as
    // the viewer drew it when it drew each cell by itself: the axes, then
    // every active cell of every geometry whose corners are all numbers as
    // a loop over its lower corners, four segments up and a loop over its
    // upper corners, with double vertices (corner plus offset). Every edge
    // inside a grid is drawn once for each cell that has it, and the loops
    // of neighbours run along their shared edges in opposite directions.
    std::vector<unsigned char> DirectFrame() {
        const std::unique_ptr<OrbelleDrawingSource> direct = DirectSource();
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        const float d = canvas->Diagonal();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40 - canvas->GetZoom(), static_cast<double>(width) / height, 5, 2 * d);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -d);
        glTranslatef(-canvas->GetPanX(), -canvas->GetPanY(), 0);
        glRotatef(canvas->GetElevation() - 90, 1, 0, 0);
        glRotatef(canvas->GetAzimuth(), 0, 0, 1);
        const float* lo = canvas->GetBoxMinimum();
        const float* hi = canvas->GetBoxMaximum();
        glTranslatef(-(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -(lo[2] + hi[2]) / 2);
        const float ends[3][3] = {
            {hi[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}};
        for (int axis = 0; axis < 3; ++axis) {
            glBegin(GL_LINES);
            glColor3ub(axis == 0 ? 255 : 0, axis == 1 ? 255 : 0, axis == 2 ? 255 : 0);
            glVertex3f(lo[0], lo[1], lo[2]);
            glVertex3fv(ends[axis]);
            glEnd();
        }
        glColor3ub(255, 255, 255);
        RescueModel* model = direct->Model();
        const VertexOffset offset = direct->Offset(model);
        RescueObjectList& geometries = *model->GlobalGeometries;
        for (int n = 0; n < geometries.Count(); ++n) {
            RescueObject* g = geometries.GetItem(n);
            RescueGrid* grid = direct->Grid(g);
            for (int k = 0; k < grid->GetAxis(2)->Count - 1; ++k)
                for (int j = 0; j < grid->GetAxis(1)->Count - 1; ++j)
                    for (int i = 0; i < grid->GetAxis(0)->Count - 1; ++i) {
                        if (direct->CellStatus(g, i, j, k) != 0) continue;
                        double p[8][3];
                        bool numbers = true;
                        for (int c = 0; c < 8; ++c) {
                            float x, y, z;
                            direct->CornerValues(g, i, j, k, c, &x, &y, &z);
                            numbers = numbers && !std::isnan(x) && !std::isnan(y) && !std::isnan(z);
                            p[c][0] = x + offset.X0;
                            p[c][1] = y + offset.Y0;
                            p[c][2] = z + offset.Z0;
                        }
                        if (!numbers) continue;
                        glBegin(GL_LINE_LOOP);
                        for (int c = 0; c < 4; ++c) glVertex3dv(p[c]);
                        glEnd();
                        for (int c = 0; c < 4; ++c) {
                            glBegin(GL_LINES);
                            glVertex3dv(p[c]);
                            glVertex3dv(p[c + 4]);
                            glEnd();
                        }
                        glBegin(GL_LINE_LOOP);
                        for (int c = 4; c < 8; ++c) glVertex3dv(p[c]);
                        glEnd();
                    }
        }
        glPopMatrix();
        glFlush();
        return ReadBack();
    }

    // The source the direct frame queries: the scene's by default.
    virtual std::unique_ptr<OrbelleDrawingSource> DirectSource() {
        return std::make_unique<StandInSource>(scene);
    }

    // The canvas's frame, drawn afresh.
    std::vector<unsigned char> CanvasFrame() {
        canvas->Render();
        return ReadBack();
    }

    void Key(int code) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }

    Rgb At(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }

    static bool Near(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    }

    // Where a model point lands in the window, by the viewer's transform:
    // field of view 40 - zoom, near plane 5, far plane twice the diagonal,
    // the eye back by the diagonal, turned by elevation - 90 about X and by
    // the azimuth about Z, about the middle of the box.
    void Project(double x, double y, double z, int& wx, int& wy) const {
        const float d = canvas->Diagonal();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(40 - canvas->GetZoom(), static_cast<double>(width) / height, 5, 2 * d);
        GLdouble projection[16], modelView[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0, 0, -d);
        glTranslatef(-canvas->GetPanX(), -canvas->GetPanY(), 0);
        glRotatef(canvas->GetElevation() - 90, 1, 0, 0);
        glRotatef(canvas->GetAzimuth(), 0, 0, 1);
        const float* lo = canvas->GetBoxMinimum();
        const float* hi = canvas->GetBoxMaximum();
        glTranslatef(-(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -(lo[2] + hi[2]) / 2);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glPopMatrix();
        const GLint viewport[4] = {0, 0, width, height};
        GLdouble px, py, pz;
        gluProject(x, y, z, modelView, projection, viewport, &px, &py, &pz);
        wx = static_cast<int>(std::lround(px));
        wy = static_cast<int>(std::lround(py));
    }

    // True when a pixel of that colour lies within two pixels of where the
    // point lands.
    bool ColourNear(double x, double y, double z, Rgb colour) const {
        int px, py;
        Project(x, y, z, px, py);
        EXPECT_TRUE(px >= 2 && py >= 2 && px < width - 2 && py < height - 2)
            << "(" << x << ", " << y << ", " << z << ") lands outside the window at " << px << ", "
            << py;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int cx = px + dx, cy = py + dy;
                if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
                if (Near(At(cx, cy), colour)) return true;
            }
        return false;
    }

    OrbelleCanvas* canvas = nullptr;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

TEST_F(OrbelleRenderTest, DrawsBackgroundAxesAndCells) {
    // The clear colour 0, 0.2, 0.5.
    EXPECT_TRUE(Near(At(1, 1), {0, 51, 128}));
    EXPECT_TRUE(Near(At(width - 2, height - 2), {0, 51, 128}));
    EXPECT_TRUE(ColourNear(5, -10, -10, {255, 0, 0}));
    EXPECT_TRUE(ColourNear(-10, 5, -10, {0, 255, 0}));
    EXPECT_TRUE(ColourNear(-10, -10, 5, {0, 0, 255}));
    // Edges of the far cell: its top loop, its vertical segments.
    EXPECT_TRUE(ColourNear(5, 0, 10, {255, 255, 255}));
    EXPECT_TRUE(ColourNear(10, 10, 5, {255, 255, 255}));
    // Edges of the near cell.
    EXPECT_TRUE(ColourNear(-5, 0, -10, {255, 255, 255}));
    // The middle of an inactive cell's edge that no drawn cell shares.
    EXPECT_FALSE(ColourNear(5, -10, 0, {255, 255, 255}));
    // The lines were drawn with the depth test, so that a nearer line hides
    // a farther one whatever their order: they left their depths behind.
    std::vector<float> depths(static_cast<size_t>(width) * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_LT(*std::min_element(depths.begin(), depths.end()), 1.0f);
}

TEST_F(OrbelleRenderTest, FrameIsTheDirectDrawingPixelForPixelThroughEveryRebuild) {
    auto* g = static_cast<StandInGeometry*>(scene.model->GlobalGeometries->GetItem(0));
    // The bytes in which two frames differ.
    auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        size_t n = 0;
        for (size_t at = 0; at < a.size(); ++at) n += a[at] != b[at];
        return n;
    };
    // Offsets off the float grid of the corners: the sums narrow as GL
    // narrows double vertices.
    const std::function<void()> changes[] = {
        [] {},
        [&] {
            scene.offset = {0.3, -0.7, 0.123456789};
        },
        [&] {
            g->Activate(1, 0, 0);
            ++scene.loadCount;
        },
        [&] { Key(WXK_LEFT); },
        [&] { Key('i'); },
        [&] {
            // A right drag of 2 pixels to the right pans X by -6.
            OrbelleCanvas::ResetDragState();
            for (int x : {0, 2}) {
                wxMouseEvent drag(wxEVT_MOTION);
                drag.m_x = x;
                drag.SetRightDown(true);
                drag.SetEventObject(canvas);
                canvas->GetEventHandler()->ProcessEvent(drag);
            }
            ASSERT_EQ(canvas->GetPanX(), -6);
        },
    };
    for (size_t step = 0; step < std::size(changes); ++step) {
        changes[step]();
        const std::vector<unsigned char> drawn = CanvasFrame();
        EXPECT_EQ(differing(drawn, DirectFrame()), 0u) << "step " << step;
        EXPECT_EQ(differing(drawn, CanvasFrame()), 0u) << "step " << step << " repainted";
    }
    // The box pass filled the line buffer; the offset change and the new
    // cell each filled it anew.
    EXPECT_EQ(canvas->LineBufferBuilds(), 3u);
}

// More cells than one draw call sends: a first geometry of 8192 cells, all
// flattened onto the plane x = -10, then the cell (0, 0, 0) to (10, 10, 10)
// of a second geometry, the first cell of the next call.
class OrbelleLongBufferRenderTest : public OrbelleRenderTest {
protected:
    void BuildScene() override {
        StandInGeometry* flat = scene.AddGeometry(8193, 2, 2);
        flat->origin = {-10, -10, -10};
        flat->step = {0, 5, 5};
        for (int i = 0; i < 8192; ++i) flat->Activate(i, 0, 0);
        StandInGeometry* g = scene.AddGeometry(2, 2, 2);
        g->step = {10, 10, 10};
        g->Activate(0, 0, 0);
    }
};

TEST_F(OrbelleLongBufferRenderTest, CellsPastTheFirstDrawCallAreDrawn) {
    ASSERT_EQ(canvas->LineBufferCells(), 8193u);
    // An upright edge and the top loop of the last cell.
    EXPECT_TRUE(ColourNear(10, 10, 5, {255, 255, 255}));
    EXPECT_TRUE(ColourNear(5, 0, 10, {255, 255, 255}));
    EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u);
}

// Layers of cells with more points than one draw call reaches: 190 x 190 x
// 2 cells, all active. The first layer makes the points of two node layers
// (2 x 191 x 191 of them), so the upright edges at the start of the second
// reach back further than a draw call of 16-bit indexes does.
class OrbelleWideLayerRenderTest : public OrbelleRenderTest {
protected:
    void BuildScene() override {
        StandInGeometry* g = scene.AddGeometry(191, 191, 3);
        g->origin = {-10, -10, -10};
        g->step = {20.0 / 190, 20.0 / 190, 10};
        g->everyCellActive = true;
    }
};

TEST_F(OrbelleWideLayerRenderTest, EveryDrawCallDrawsItsCells) {
    ASSERT_EQ(canvas->LineBufferCells(), 190u * 190 * 2);
    EXPECT_GT(canvas->LineBufferDrawCalls(), 1u);
    EXPECT_GT(canvas->LineBufferFarSegments(), 0u);
    EXPECT_LT(canvas->LineBufferFarSegments(), 190u * 190);
    EXPECT_EQ(canvas->LineBufferPoints(), 191u * 191 * 3);
    EXPECT_EQ(canvas->LineBufferSegments(), 191u * 191 * 2 + 4u * 190 * 190 * 3);
    EXPECT_EQ(Differing(pixels, DirectFrame()), 0u);
    Key(WXK_LEFT);
    Key(WXK_DOWN);
    EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u);
}

// The first frame of a model in real map coordinates, millions of metres
// from the origin: 2 x 2 x 2 cells of 1000 x 1000 x 250 m, seen as the
// viewer opens, without a key or a drag.
class OrbelleFarModelRenderTest : public OrbelleRenderTest {
protected:
    void BuildScene() override {
        StandInGeometry* g = scene.AddGeometry(3, 3, 3);
        g->origin = {500000, 6000000, 1500};
        g->step = {1000, 1000, 250};
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) g->Activate(i, j, k);
    }
    void TurnView() override {}
};

TEST_F(OrbelleFarModelRenderTest, TheFirstFrameHoldsTheModel) {
    EXPECT_EQ(canvas->GetZoom(), 0);
    EXPECT_EQ(canvas->GetElevation(), 0);
    EXPECT_EQ(canvas->GetAzimuth(), 0);
    // The red axis along the near lower edge, and edges of the far face:
    // its upper and lower loops and an upright edge.
    EXPECT_TRUE(ColourNear(501000, 6000000, 1500, {255, 0, 0}));
    EXPECT_TRUE(ColourNear(500500, 6002000, 2000, {255, 255, 255}));
    EXPECT_TRUE(ColourNear(501500, 6002000, 1500, {255, 255, 255}));
    EXPECT_TRUE(ColourNear(501000, 6002000, 1750, {255, 255, 255}));
    // The middle of the box lands in the middle of the window.
    int x, y;
    Project(501000, 6001000, 1750, x, y);
    EXPECT_NEAR(x, width / 2, 1);
    EXPECT_NEAR(y, height / 2, 1);
    EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u);
}

// The first frame of the bundled sample (x 1000 to 2000, y 2000 to 3000,
// z 1500 to 1540), opened through a tree as the program opens it.
class OrbelleSampleRenderTest : public OrbelleRenderTest {
protected:
    OrbelleCanvas* MakeCanvas() override {
        EXPECT_EQ(vtest::WriteSampleModel(dir.Path()), "");
        main = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 300));
        tree = new VantixTree(main, nullptr, wxString(), wxID_ANY, wxDefaultPosition,
                              wxSize(300, 300), wxTR_HIDE_ROOT, wxDefaultValidator, "treeCtrl");
        main->Show();
        tree->LoadModel(dir.File(vtest::kSampleMainFile));
        if (!tree->GetModel()) return nullptr;
        frame = new OrbelleFrame(main, tree);
        OrbelleCanvas* made = frame->GetCanvas();
        EXPECT_TRUE(vtest::ProcessEventsUntil(
            [&] { return made->IsShownOnScreen() && made->GetClientSize().y > 100; }));
        return made;
    }
    void TurnView() override {}
    std::unique_ptr<OrbelleDrawingSource> DirectSource() override {
        return OrbelleTreeSource(tree);
    }
    void TearDown() override {
        OrbelleRenderTest::TearDown();
        if (main) main->Destroy();
        vtest::ProcessPendingEvents();
    }

    vtest::TempDir dir;
    wxFrame* main = nullptr;
    VantixTree* tree = nullptr;
};

TEST_F(OrbelleSampleRenderTest, TheFirstFrameHoldsTheModel) {
    ASSERT_TRUE(canvas->HasFiniteBox());
    EXPECT_FLOAT_EQ(canvas->GetBoxMinimum()[0], 1000);
    EXPECT_FLOAT_EQ(canvas->GetBoxMinimum()[1], 2000);
    // The red axis, and the far face's upper and lower loops (cells of
    // 50 m, all active below i = 15).
    EXPECT_TRUE(ColourNear(1500, 2000, 1500, {255, 0, 0}));
    EXPECT_TRUE(ColourNear(1225, 3000, 1540, {255, 255, 255}));
    EXPECT_TRUE(ColourNear(1225, 3000, 1500, {255, 255, 255}));
    size_t white = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3)
        white += pixels[at] == 255 && pixels[at + 1] == 255 && pixels[at + 2] == 255;
    EXPECT_GT(white, static_cast<size_t>(width));
    // The frame, as it opens and turned, is the one of every cell drawn by
    // itself.
    EXPECT_EQ(Differing(pixels, DirectFrame()), 0u);
    for (int key : {WXK_RIGHT, WXK_UP, WXK_UP, WXK_LEFT, WXK_LEFT, WXK_LEFT, WXK_DOWN}) {
        Key(key);
        ASSERT_TRUE(canvas->MakeCurrent());
        EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u)
            << "azimuth " << canvas->GetAzimuth() << ", elevation " << canvas->GetElevation();
    }
}

// A faulted grid of 6 x 5 x 3 cells of 10 m: the cells from i = 3 on thrown
// 3.7 m up, so the nodes of the fault plane are split, with inactive cells
// inside, beside the fault and at a corner, and a cell without numbers.
class OrbelleFaultedRenderTest : public OrbelleRenderTest {
protected:
    void BuildScene() override {
        StandInGeometry* g = scene.AddGeometry(7, 6, 4);
        g->origin = {-30, -25, -15};
        g->step = {10, 10, 10};
        g->faultI = 3;
        g->faultShift = {0, 0, 3.7};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 6; ++i) g->Activate(i, j, k);
        for (std::array<int, 3> off :
             {std::array<int, 3>{1, 1, 1}, {3, 2, 0}, {2, 3, 2}, {5, 4, 2}})
            g->active.erase(off);
        g->nanCell = {4, 1, 1};
        scene.offset = Offset();
    }
    void TurnView() override {}
    virtual VertexOffset Offset() const { return {}; }
};

// The same grid in map coordinates, hundreds of kilometres from the origin.
class OrbelleFaultedMapRenderTest : public OrbelleFaultedRenderTest {
protected:
    VertexOffset Offset() const override { return {500000.25, 6000000.5, 1500}; }
};

TEST_F(OrbelleFaultedRenderTest, FrameIsTheOneOfEveryCellDrawnByItself) {
    // The thrown side's top reaches 18.7.
    ExpectBox(canvas, {-30, -25, -15}, {30, 25, 18.7f});
    // Four inactive cells and one without numbers are not drawn; the others
    // share their corners and edges, but for those on the fault plane,
    // whose nodes are split: more points than the grid has nodes, fewer
    // segments than twelve a cell.
    EXPECT_EQ(canvas->LineBufferCells(), 6u * 5 * 3 - 5);
    EXPECT_LT(canvas->LineBufferSegments(), 12 * canvas->LineBufferCells());
    EXPECT_GT(canvas->LineBufferPoints(), 7u * 6 * 4);
    size_t white = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3)
        white += pixels[at] == 255 && pixels[at + 1] == 255 && pixels[at + 2] == 255;
    EXPECT_GT(white, static_cast<size_t>(width));
    EXPECT_EQ(Differing(pixels, DirectFrame()), 0u);
    for (int key :
         {int{WXK_RIGHT}, int{WXK_UP}, int{WXK_RIGHT}, int{WXK_UP}, int{WXK_LEFT}, int{WXK_LEFT},
          int{WXK_LEFT}, int{WXK_DOWN}, int{WXK_DOWN}, int{WXK_DOWN}, int{'i'}, int{'o'}}) {
        Key(key);
        ASSERT_TRUE(canvas->MakeCurrent());
        EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u)
            << "azimuth " << canvas->GetAzimuth() << ", elevation " << canvas->GetElevation();
    }
}

TEST_F(OrbelleFaultedMapRenderTest, FrameIsTheOneOfEveryCellDrawnByItself) {
    EXPECT_EQ(canvas->GetBoxMinimum()[0], 500000.25f - 30);
    EXPECT_EQ(canvas->GetBoxMinimum()[1], 6000000.5f - 25);
    EXPECT_EQ(Differing(pixels, DirectFrame()), 0u);
    for (int key : {WXK_RIGHT, WXK_UP, WXK_LEFT, WXK_LEFT, WXK_DOWN, WXK_DOWN}) {
        Key(key);
        ASSERT_TRUE(canvas->MakeCurrent());
        EXPECT_EQ(Differing(CanvasFrame(), DirectFrame()), 0u)
            << "azimuth " << canvas->GetAzimuth() << ", elevation " << canvas->GetElevation();
    }
}

// The line buffer of a grid: every distinct corner a point and every
// distinct edge a segment for each direction cells draw it in, in three
// floats a point, two 16-bit indexes a segment and the extent of each
// draw call.
struct BufferCase {
    const char* name;
    std::function<void(StandInScene&)> build;
    size_t cells, points, segments;
};

void PrintTo(const BufferCase& c, std::ostream* os) {
    *os << c.name;
}

class OrbelleLineBuffer : public OrbelleCanvasTest,
                          public ::testing::WithParamInterface<BufferCase> {};

// Every cell of a grid of nI x nJ x nK cells active, and a fault across I at
// column faultI (none for a negative one).
void ActiveGrid(StandInScene& s, int nI, int nJ, int nK, int faultI = -1) {
    StandInGeometry* g = s.AddGeometry(nI + 1, nJ + 1, nK + 1);
    g->step = {10, 10, 2};
    if (faultI >= 0) {
        g->faultI = faultI;
        g->faultShift = {0, 0, 0.5};
    }
    for (int k = 0; k < nK; ++k)
        for (int j = 0; j < nJ; ++j)
            for (int i = 0; i < nI; ++i) g->Activate(i, j, k);
}

// The nodes of an unbroken grid of cells, and its edges by the directions
// they are drawn in: every cell draws its upright edges upwards, so each is
// one segment; the loops of neighbours side by side run the other way along
// the edges they share, so an edge along I or J is a segment for each side
// on which it has a cell, four a cell in all but those upright.
constexpr size_t Nodes(size_t i, size_t j, size_t k) {
    return (i + 1) * (j + 1) * (k + 1);
}
constexpr size_t Edges(size_t i, size_t j, size_t k) {
    return (i + 1) * (j + 1) * k + 4 * i * j * (k + 1);
}

TEST_P(OrbelleLineBuffer, HoldsEachDistinctCornerAndEdgeOnce) {
    const BufferCase& c = GetParam();
    c.build(scene);
    OrbelleCanvas* canvas = Open();
    EXPECT_EQ(canvas->LineBufferCells(), c.cells);
    EXPECT_EQ(canvas->LineBufferPoints(), c.points);
    EXPECT_EQ(canvas->LineBufferSegments(), c.segments);
    // One draw call a geometry: none reaches more points than one call.
    const size_t calls = static_cast<size_t>(scene.model->GlobalGeometries->Count());
    EXPECT_EQ(canvas->LineBufferDrawCalls(), calls);
    EXPECT_EQ(canvas->LineBufferFarSegments(), 0u);
    const size_t bytes = c.points * 3 * sizeof(float) + c.segments * 2 * sizeof(uint16_t) +
                         calls * sizeof(OrbelleCanvas::Lines::Batch);
    EXPECT_EQ(canvas->LineBufferBytes(), bytes);
    // A grid of many cells holds well under half the eight corners of three
    // floats of each cell, faulted or not.
    if (c.cells >= 1000) {
        EXPECT_LE(bytes, c.cells * 8 * 3 * sizeof(float) / 2);
    }
    // The paint draws from it as it is, and rebuilds it the same.
    ASSERT_TRUE(canvas->MakeCurrent());
    ++scene.loadCount;
    canvas->Render();
    EXPECT_EQ(canvas->LineBufferBuilds(), 2u);
    EXPECT_EQ(canvas->LineBufferPoints(), c.points);
    EXPECT_EQ(canvas->LineBufferSegments(), c.segments);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrbelleLineBuffer,
    ::testing::Values(
        BufferCase{"OneCell", [](StandInScene& s) { ActiveGrid(s, 1, 1, 1); }, 1, 8, 12},
        BufferCase{"Unbroken", [](StandInScene& s) { ActiveGrid(s, 4, 3, 2); }, 24, Nodes(4, 3, 2),
                   Edges(4, 3, 2)},
        // The fault plane's nodes twice, and its upright edges; its edges
        // along J are drawn one way by each side already.
        BufferCase{"Faulted", [](StandInScene& s) { ActiveGrid(s, 4, 3, 2, 2); }, 24,
                   Nodes(4, 3, 2) + 4 * 3, Edges(4, 3, 2) + 4 * 2},
        // Each edge of the inactive middle cell is one of a drawn neighbour.
        BufferCase{"InactiveInside",
                   [](StandInScene& s) {
                       ActiveGrid(s, 3, 3, 3);
                       static_cast<StandInGeometry*>(s.model->GlobalGeometries->GetItem(0))
                           ->active.erase({1, 1, 1});
                   },
                   26, Nodes(3, 3, 3), Edges(3, 3, 3)},
        // Cells apart share nothing; nor does a cell with a neighbour that
        // has no numbers.
        BufferCase{"InactiveBetween",
                   [](StandInScene& s) {
                       ActiveGrid(s, 3, 1, 1);
                       static_cast<StandInGeometry*>(s.model->GlobalGeometries->GetItem(0))
                           ->active.erase({1, 0, 0});
                   },
                   2, 16, 24},
        BufferCase{"NeighbourWithoutNumbers",
                   [](StandInScene& s) {
                       ActiveGrid(s, 2, 1, 1);
                       static_cast<StandInGeometry*>(s.model->GlobalGeometries->GetItem(0))
                           ->nanCell = {1, 0, 0};
                   },
                   1, 8, 12},
        // Two geometries on the same nodes share nothing.
        BufferCase{"TwoGeometries",
                   [](StandInScene& s) {
                       ActiveGrid(s, 1, 1, 1);
                       ActiveGrid(s, 1, 1, 1);
                   },
                   2, 16, 24},
        BufferCase{"ManyCells", [](StandInScene& s) { ActiveGrid(s, 30, 30, 10); }, 9000,
                   Nodes(30, 30, 10), Edges(30, 30, 10)},
        BufferCase{"ManyCellsFaulted", [](StandInScene& s) { ActiveGrid(s, 30, 30, 10, 15); }, 9000,
                   Nodes(30, 30, 10) + 31 * 11, Edges(30, 30, 10) + 31 * 10}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

TEST_F(OrbelleCanvasTest, RepaintsQueryNothingUntilTheModelOrTheOffsetChanges) {
    StandInGeometry* g = scene.AddGeometry(3, 3, 3);
    g->Activate(0, 0, 0);
    g->Activate(1, 1, 1);
    // A walk asks every cell's status and the corners of the active ones.
    const int walk = 2 * 2 * 2 + 2 * 8;
    OrbelleCanvas* canvas = Open();
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    // The box's walk filled the line buffer the paints draw from.
    EXPECT_EQ(g->queries, walk);
    EXPECT_EQ(canvas->LineBufferBuilds(), 1u);
    // The two cells share one corner and no edge: fifteen points, and all
    // twenty-four edges, in one draw call.
    EXPECT_EQ(canvas->LineBufferPoints(), 15u);
    EXPECT_EQ(canvas->LineBufferSegments(), 24u);
    EXPECT_EQ(canvas->LineBufferDrawCalls(), 1u);
    EXPECT_EQ(canvas->LineBufferBytes(), 15u * 3 * sizeof(float) + 24u * 2 * sizeof(uint16_t) +
                                             sizeof(OrbelleCanvas::Lines::Batch));
    struct Step {
        const char* what;
        std::function<void()> change;
        int walks;
    };
    const Step steps[] = {
        {"repaint", [] {}, 0},
        {"reload at the same address", [&] { ++scene.loadCount; }, 1},
        {"offset",
         [&] {
             scene.offset = {1000, 2000, 0};
         },
         1},
        {"same offset again",
         [&] {
             scene.offset = {1000, 2000, 0};
         },
         0},
        {"offset back", [&] { scene.offset = {}; }, 1},
        {"origin read as NaN", [&] { scene.offset.X0 = std::nan(""); }, 1},
        {"NaN origin again", [&] { scene.offset.X0 = std::nan(""); }, 0},
        {"view turned",
         [&] {
             wxKeyEvent key(wxEVT_CHAR);
             key.m_keyCode = WXK_RIGHT;
             key.SetEventObject(canvas);
             canvas->GetEventHandler()->ProcessEvent(key);
             ASSERT_TRUE(canvas->MakeCurrent());
         },
         0},
    };
    unsigned long builds = canvas->LineBufferBuilds();
    for (const Step& step : steps) {
        const int before = g->queries;
        step.change();
        canvas->Render();
        canvas->Render();
        EXPECT_EQ(g->queries - before, step.walks * walk) << step.what;
        builds += step.walks;
        EXPECT_EQ(canvas->LineBufferBuilds(), builds) << step.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << step.what;
    }
    // Without a model nothing is filled or asked; the model's return under
    // a new count fills the buffer again.
    scene.modelHeld = false;
    canvas->Render();
    EXPECT_EQ(canvas->LineBufferBuilds(), builds);
    scene.modelHeld = true;
    ++scene.loadCount;
    const int before = g->queries;
    canvas->Render();
    EXPECT_EQ(g->queries - before, walk);
    EXPECT_EQ(canvas->LineBufferBuilds(), builds + 1);
}

TEST_F(OrbelleCanvasTest, TreeCountsEveryModelItTakesAndTheViewerRebuildsOnAReload) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 300));
    auto* tree = new VantixTree(main, nullptr, wxString(), wxID_ANY, wxDefaultPosition,
                                wxSize(300, 300), wxTR_HIDE_ROOT, wxDefaultValidator, "treeCtrl");
    main->Show();
    EXPECT_EQ(tree->GetLoadCount(), 0u);
    tree->LoadModel(dir.File(vtest::kSampleMainFile));
    ASSERT_NE(tree->GetModel(), nullptr);
    const unsigned long loaded = tree->GetLoadCount();
    EXPECT_GT(loaded, 0u);

    frame = new OrbelleFrame(main, tree);
    OrbelleCanvas* canvas = frame->GetCanvas();
    ASSERT_TRUE(vtest::ProcessEventsUntil(
        [&] { return canvas->IsShownOnScreen() && canvas->GetClientSize().y > 100; }));
    ASSERT_TRUE(canvas->HasFiniteBox());
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    canvas->Render();
    EXPECT_EQ(canvas->LineBufferBuilds(), 1u);
    size_t active = 0;
    for (int k = 0; k < vtest::kSampleCellsK; ++k)
        for (int j = 0; j < vtest::kSampleCellsJ; ++j)
            for (int i = 0; i < vtest::kSampleCellsI; ++i)
                active += !vtest::SampleCellInactive(i, j, k);
    EXPECT_EQ(canvas->LineBufferCells(), active);
    const size_t bytes = canvas->LineBufferBytes();
    EXPECT_EQ(bytes, canvas->LineBufferPoints() * 3 * sizeof(float) +
                         (canvas->LineBufferSegments() - canvas->LineBufferFarSegments()) * 2 *
                             sizeof(uint16_t) +
                         canvas->LineBufferFarSegments() * 2 * sizeof(uint32_t) +
                         canvas->LineBufferDrawCalls() * sizeof(OrbelleCanvas::Lines::Batch));
    // Neighbours share their corners and edges: well under the eight
    // corners and twelve edges of each cell.
    EXPECT_LT(canvas->LineBufferPoints(), 2 * active);
    EXPECT_LT(canvas->LineBufferSegments(), 6 * active);

    tree->ReloadModel();
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_GT(tree->GetLoadCount(), loaded);
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    canvas->Render();
    EXPECT_EQ(canvas->LineBufferBuilds(), 2u);
    EXPECT_EQ(canvas->LineBufferBytes(), bytes);

    const unsigned long reloaded = tree->GetLoadCount();
    tree->SetModel(nullptr, nullptr, wxString());
    EXPECT_GT(tree->GetLoadCount(), reloaded);
    frame->Destroy();
    vtest::ProcessPendingEvents();
    main->Destroy();
    vtest::ProcessPendingEvents();
}

TEST_F(OrbelleCanvasTest, TreeSourceDrawsOnlyABodyInMemory) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 300));
    auto* tree = new VantixTree(main, nullptr, wxString(), wxID_ANY, wxDefaultPosition,
                                wxSize(300, 300), wxTR_HIDE_ROOT, wxDefaultValidator, "treeCtrl");
    main->Show();
    const std::unique_ptr<OrbelleDrawingSource> source = OrbelleTreeSource(tree);
    tree->LoadModel(dir.File(vtest::kSampleMainFile));
    ASSERT_NE(tree->GetModel(), nullptr);
    RescueObject* geometry = tree->GetModel()->GlobalGeometries->GetItem(0);
    EXPECT_TRUE(source->HasBody(geometry));
    const std::string body =
        std::string(vtest::kSampleMainFile) + "." + std::to_string(geometry->Id());
    ASSERT_EQ(std::remove(dir.File(body).c_str()), 0);

    // Opened again without its geometry file: the grid still counts its
    // cells, but there is nothing behind them to draw.
    tree->ReloadModel();
    ASSERT_NE(tree->GetModel(), nullptr);
    geometry = tree->GetModel()->GlobalGeometries->GetItem(0);
    EXPECT_FALSE(source->HasBody(geometry));
    frame = new OrbelleFrame(main, tree);
    ExpectNoBox(frame->GetCanvas());
    EXPECT_EQ(frame->GetCanvas()->LineBufferCells(), 0u);
    frame->Destroy();
    vtest::ProcessPendingEvents();
    main->Destroy();
    vtest::ProcessPendingEvents();
}

// A canvas that counts the repaints it asks for.
// The buttons a mouse event reports as held.
enum Button { kNone, kLeft, kRight, kMiddle };

// Sends the canvas a mouse event of the type at (x, y) with the button held
// and the wheel turned by rotation; answers whether the canvas skipped it.
bool SendMouse(OrbelleCanvas* canvas, wxEventType type, Button held, int x, int y,
               int rotation = 0) {
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.SetLeftDown(held == kLeft);
    event.SetRightDown(held == kRight);
    event.SetMiddleDown(held == kMiddle);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(event);
    return event.GetSkipped();
}

class CountingCanvas : public OrbelleCanvas {
public:
    using OrbelleCanvas::OrbelleCanvas;
    void Refresh(bool eraseBackground, const wxRect* rect) override {
        ++refreshes;
        OrbelleCanvas::Refresh(eraseBackground, rect);
    }
    int refreshes = 0;
};

TEST_F(OrbelleCanvasTest, AsksForARepaintOnlyWhenTheViewChanges) {
    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(300, 300));
    auto* canvas = new CountingCanvas(parent, std::make_unique<StandInSource>(scene), nullptr);
    OrbelleCanvas::ResetDragState();
    auto mouse = [&](wxEventType type, Button held, int x, int y, int rotation = 0) {
        SendMouse(canvas, type, held, x, y, rotation);
    };
    auto key = [&](int code) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    };
    struct Step {
        const char* what;
        std::function<void()> send;
        int refreshes;
    };
    const Step steps[] = {
        {"plain motions",
         [&] {
             for (int n = 0; n < 20; ++n) mouse(wxEVT_MOTION, kNone, 10 * n, 5 * n);
         },
         0},
        {"entering and leaving",
         [&] {
             mouse(wxEVT_ENTER_WINDOW, kNone, 0, 0);
             mouse(wxEVT_LEAVE_WINDOW, kNone, 0, 0);
         },
         0},
        {"left press starts a drag", [&] { mouse(wxEVT_LEFT_DOWN, kLeft, 10, 10); }, 0},
        {"left drag that stays", [&] { mouse(wxEVT_MOTION, kLeft, 10, 10); }, 0},
        {"left drag that moves", [&] { mouse(wxEVT_MOTION, kLeft, 15, 12); }, 1},
        {"left release", [&] { mouse(wxEVT_LEFT_UP, kNone, 15, 12); }, 0},
        {"right drag that moves",
         [&] {
             mouse(wxEVT_RIGHT_DOWN, kRight, 0, 0);
             mouse(wxEVT_MOTION, kRight, 3, 0);
         },
         1},
        {"middle drag that moves",
         [&] {
             mouse(wxEVT_MIDDLE_DOWN, kMiddle, 0, 100);
             mouse(wxEVT_MOTION, kMiddle, 0, 99);
         },
         1},
        {"middle drag that stays", [&] { mouse(wxEVT_MOTION, kMiddle, 50, 99); }, 0},
        // From zoom -1, 31 notches reach the limit 30; the last 9 change
        // nothing.
        {"wheel to its limit and past",
         [&] {
             for (int n = 0; n < 40; ++n) mouse(wxEVT_MOUSEWHEEL, kNone, 0, 0, 120);
         },
         31},
        {"key that does nothing", [&] { key('x'); }, 0},
        {"key that turns", [&] { key(WXK_LEFT); }, 1},
        {"key that pans", [&] { key('i'); }, 1},
    };
    for (const Step& step : steps) {
        const int before = canvas->refreshes;
        step.send();
        EXPECT_EQ(canvas->refreshes - before, step.refreshes) << step.what;
    }
    EXPECT_EQ(canvas->GetZoom(), 30);
    parent->Destroy();
    vtest::ProcessPendingEvents();
}

// --- keys and mouse ---------------------------------------------------------

TEST_F(OrbelleCanvasTest, KeysTurnAndPanTheView) {
    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    OrbelleCanvas* canvas = Open();
    struct Case {
        int code;
        float elevation, azimuth, panY;
    };
    const Case cases[] = {
        {'I', 0, 0, 10},       {'i', 0, 0, 10},       {'O', 0, 0, -10},   {'o', 0, 0, -10},
        {WXK_LEFT, 0, -15, 0}, {WXK_RIGHT, 0, 15, 0}, {WXK_UP, 15, 0, 0}, {WXK_DOWN, -15, 0, 0},
        {'x', 0, 0, 0},        {'Q', 0, 0, 0},
    };
    for (const Case& c : cases) {
        const float elevation = canvas->GetElevation();
        const float azimuth = canvas->GetAzimuth();
        const float panY = canvas->GetPanY();
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = c.code;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
        const bool handled = c.elevation != 0 || c.azimuth != 0 || c.panY != 0;
        EXPECT_EQ(event.GetSkipped(), !handled) << "key " << c.code;
        EXPECT_EQ(canvas->GetElevation() - elevation, c.elevation) << "key " << c.code;
        EXPECT_EQ(canvas->GetAzimuth() - azimuth, c.azimuth) << "key " << c.code;
        EXPECT_EQ(canvas->GetPanY() - panY, c.panY) << "key " << c.code;
        EXPECT_EQ(canvas->GetPanX(), 0) << "key " << c.code;
        EXPECT_EQ(canvas->GetZoom(), 0) << "key " << c.code;
    }
    EXPECT_EQ(OrbelleFrame::Viewer(), frame);
}

class OrbelleMouseTest : public OrbelleCanvasTest {
protected:
    void SetUp() override {
        scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
        canvas = Open();
        OrbelleCanvas::ResetDragState();
    }

    void Motion(Button held, int x, int y, int rotation = 0) {
        EXPECT_FALSE(
            SendMouse(canvas, rotation ? wxEVT_MOUSEWHEEL : wxEVT_MOTION, held, x, y, rotation));
    }

    OrbelleCanvas* canvas = nullptr;
};

TEST_F(OrbelleMouseTest, LeftDragTurnsFromTheSecondEvent) {
    Motion(kLeft, 10, 10);
    EXPECT_EQ(canvas->GetAzimuth(), 0);
    EXPECT_EQ(canvas->GetElevation(), 0);
    Motion(kLeft, 15, 7);
    EXPECT_EQ(canvas->GetAzimuth(), 5);
    EXPECT_EQ(canvas->GetElevation(), -3);
    // Released, then held again far away: a new drag starts.
    Motion(kNone, 15, 7);
    Motion(kLeft, 300, 300);
    EXPECT_EQ(canvas->GetAzimuth(), 5);
    EXPECT_EQ(canvas->GetElevation(), -3);
}

TEST_F(OrbelleMouseTest, RightDragPans) {
    Motion(kRight, 0, 0);
    Motion(kRight, 10, 0);
    EXPECT_EQ(canvas->GetPanX(), -30);
    Motion(kRight, 10, 4);
    EXPECT_EQ(canvas->GetPanY(), 12);
    EXPECT_EQ(canvas->GetAzimuth(), 0);
}

TEST_F(OrbelleMouseTest, WheelZoomsByOneDegreeANotchWithinItsLimits) {
    Motion(kNone, 0, 0, 120);
    EXPECT_EQ(canvas->GetZoom(), 1);
    Motion(kNone, 0, 0, 60);
    EXPECT_EQ(canvas->GetZoom(), 1.5f);
    for (int notch = 0; notch < 80; ++notch) Motion(kNone, 0, 0, 120);
    EXPECT_EQ(canvas->GetZoom(), 30);
    for (int notch = 0; notch < 200; ++notch) Motion(kNone, 0, 0, -120);
    EXPECT_EQ(canvas->GetZoom(), -69);
}

TEST_F(OrbelleMouseTest, MiddleDragZoomsWithinItsLimits) {
    Motion(kMiddle, 0, 300);
    Motion(kMiddle, 0, 290);
    EXPECT_EQ(canvas->GetZoom(), -10);
    Motion(kMiddle, 0, 90);
    EXPECT_EQ(canvas->GetZoom(), -69);
    Motion(kMiddle, 0, 500);
    EXPECT_EQ(canvas->GetZoom(), 30);
}

TEST_F(OrbelleMouseTest, DragStateOutlivesTheViewer) {
    Motion(kLeft, 10, 10);
    frame->Destroy();
    vtest::ProcessPendingEvents();
    canvas = Open();
    Motion(kLeft, 12, 10);
    EXPECT_EQ(canvas->GetAzimuth(), 2);
}

TEST_F(OrbelleCanvasTest, EscapeClosesTheViewer) {
    scene.AddGeometry(2, 2, 2)->Activate(0, 0, 0);
    OrbelleCanvas* canvas = Open();
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = WXK_ESCAPE;
    event.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(frame->IsClosing());
    vtest::ProcessPendingEvents();
    EXPECT_EQ(OrbelleFrame::Viewer(), nullptr);
}

} // namespace
