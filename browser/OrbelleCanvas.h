#pragma once

#include "VantixTree.h"

#include <wx/glcanvas.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class RescueGrid;
class RescueModel;
class RescueObject;
class VantixTree;

// Where the viewer takes what it draws from: the model of a main window's
// tree, the offset its coordinates get, and the cell queries of the model's
// geometries. The canvas asks nothing else, so a stand-in source can feed
// it cells without a model file.
class OrbelleDrawingSource {
public:
    virtual ~OrbelleDrawingSource() = default;

    // The model drawn now; null while the tree holds none (a failed open,
    // or a reload in progress).
    virtual RescueModel* Model() = 0;
    // Grows each time the model is replaced (an open, a reload): the
    // canvas keeps its lines while it and the offset stay the same. A new
    // model may live at the address of the one before, so the address says
    // nothing.
    virtual unsigned long LoadCount() = 0;
    // The offset added to the coordinates of the model's geometries, read
    // afresh at each use.
    virtual VertexOffset Offset(RescueModel* model) = 0;
    // The grid of a geometry (null without one) and its grid type (0 is
    // structured corner-point).
    virtual RescueGrid* Grid(RescueObject* geometry) = 0;
    virtual int GridType(RescueObject* geometry) = 0;
    // True when the geometry's body (its pillars) is in memory, read first
    // when it is not yet: a body that could not be read has no cells to
    // draw, however many its grid counts. May throw a RescueException.
    virtual bool HasBody(RescueObject* geometry) = 0;
    // The status of a cell (0 is active) and the corners of a cell; both
    // may throw a RescueException.
    virtual int CellStatus(RescueObject* geometry, int i, int j, int k) = 0;
    virtual void CornerValues(RescueObject* geometry, int i, int j, int k, int corner, float* x,
                              float* y, float* z) = 0;
};

// The source of a main window: its tree's model and switch, and the
// library's geometry queries.
std::unique_ptr<OrbelleDrawingSource> OrbelleTreeSource(VantixTree* tree);

// The viewer's OpenGL canvas. It draws every active cell of every
// structured corner-point geometry of the model's global geometries as a
// white wireframe hexahedron, with red, green and blue axes along the
// minimum edges of the bounding box, and turns, pans and zooms the view by
// mouse and keys. The eye looks at the middle of the box from one diagonal
// away, and the view turns about that middle.
//
// The bounding box is computed once, when the canvas is made; later paints
// draw the source's current model within that box. A geometry whose body is
// not in memory, whose cell queries throw, whose cells cannot all be held
// (an allocation fails), or whose grid has fewer than three axes, is left
// out of both the box and the drawing; a cell with a NaN corner is not
// drawn.
//
// A paint does not query the cells: their corners (offset added, narrowed
// to float, as GL narrows double vertices) are kept in a line buffer, from
// which every paint draws. The buffer holds each distinct line once: an edge
// that two drawn cells of a geometry share with the same two end points
// (the same floats, bit for bit) and draw in the same direction is one
// segment, while edges that differ (the split nodes of a fault, the edge of
// a cell whose neighbour is inactive or has no numbers) are a segment for
// each cell that has them. A shared edge that neighbours draw in opposite
// directions (the loops of two cells side by side) is a segment each way:
// GL leaves out the pixel a segment ends in, so the two directions can light
// different pixels. Every edge of every drawn cell is on the screen, at the
// pixels that drawing each cell's twelve edges gives: the lines are all one
// colour, so what a second copy of a line would draw is drawn already. The
// buffer holds the end points once each as well (a corner shared by
// neighbours with the same floats is one point) and the segments as pairs
// of point indexes, which go to GL as a client-side vertex array drawn by
// index (16 bits for nearly all). The points and segments are built in one
// walk of the cells, each cell compared only with the stored corners of its
// neighbours before it in the walk, so the cost is linear in the cells.
//
// The buffer is filled by the bounding-box pass, so opening a viewer walks
// the cells once, and filled again only when the source's load count or the
// offset has changed since.
//
// Keys and the mouse ask for a repaint only when they change the view.
class OrbelleCanvas : public wxGLCanvas {
public:
    // The eight corners of one cell, x, y, z each.
    using Corners = double[8][3];

    OrbelleCanvas(wxWindow* parent, VantixTree* tree, int* attribList);
    OrbelleCanvas(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source, int* attribList);
    ~OrbelleCanvas() override;

    void ComputeBoundingBox();
    void AccumulateGeometryBounds(RescueObject* geometry);
    void InitGL();
    // Draws a geometry's cells (with a display list open, compiles them
    // into it).
    void DrawGeometry(RescueObject* geometry);
    // One frame into the back buffer with the GL context current: the
    // steps of a paint up to the flush, without the swap.
    void Render();

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    // Makes the canvas's GL context current; false while the window cannot
    // take it yet.
    bool MakeCurrent();

    // --- the view, for the viewer's own checks ----------------------------
    float GetZoom() const { return zoom; }
    float GetElevation() const { return elevation; }
    float GetAzimuth() const { return azimuth; }
    float GetPanX() const { return panX; }
    float GetPanY() const { return panY; }
    const float* GetBoxMinimum() const { return boxMin; }
    const float* GetBoxMaximum() const { return boxMax; }
    // The box diagonal, rounded as the projection uses it.
    float Diagonal() const;
    // The middle of the box along an axis (0 to 2), about which the view
    // turns: half the sum of its bounds, in float.
    float BoxCentre(int axis) const;
    // True when every bound of the box is finite.
    bool HasFiniteBox() const;
    // Clears the program-wide mouse drag state: no button is dragging.
    static void ResetDragState();

    // --- the line buffer ----------------------------------------------------
    // The memory the line buffer holds, in bytes: three floats a point, two
    // indexes a segment (16 bits, or 32 for a segment whose end points lie
    // far apart) and the extent of each draw call.
    size_t LineBufferBytes() const {
        return lines.points.capacity() * sizeof(float) +
               lines.indexes.capacity() * sizeof(uint16_t) +
               lines.farIndexes.capacity() * sizeof(uint32_t) +
               lines.batches.capacity() * sizeof(Lines::Batch);
    }
    // The cells in the buffer, the points and segments they were made into,
    // and the draw calls of 16-bit indexes that send most of the segments.
    size_t LineBufferCells() const { return lines.cells; }
    size_t LineBufferPoints() const { return lines.points.size() / 3; }
    size_t LineBufferSegments() const {
        return (lines.indexes.size() + lines.farIndexes.size()) / 2;
    }
    size_t LineBufferFarSegments() const { return lines.farIndexes.size() / 2; }
    size_t LineBufferDrawCalls() const { return lines.batches.size(); }
    // The walks that filled the buffer so far (the bounding-box pass
    // included).
    unsigned long LineBufferBuilds() const { return lineBuilds; }

    // The lines of drawn cells: end points (x, y, z each) and the segments
    // between them, with the number of cells they were made of. Most
    // segments go to GL in draw calls of 16-bit indexes, each from the first
    // point its segments reach to at most 65535 points beyond; a segment
    // whose end points lie further apart than that is one of 32-bit indexes
    // into all the points, drawn after them.
    struct Lines {
        struct Batch {
            // The first point of the draw call, and the end of its indexes.
            uint32_t firstPoint;
            size_t endIndex;
        };
        std::vector<float> points;
        std::vector<uint16_t> indexes;
        std::vector<uint32_t> farIndexes;
        std::vector<Batch> batches;
        size_t cells = 0;

        void Clear();
        void ShrinkToFit();
        // Appends a point and answers its index.
        uint32_t AddPoint(const float* xyz);
        // Appends a segment from point to point.
        void AddSegment(uint32_t from, uint32_t to);
        // Ends the draw call that the segments added since the last one
        // make.
        void CloseBatch();

        // The segments of the draw call being made, and the lowest and
        // highest point they reach.
        std::vector<uint32_t> open;
        uint32_t openLow = std::numeric_limits<uint32_t>::max();
        uint32_t openHigh = 0;
    };

private:
    void Construct();
    // Walks the active cells of a geometry that the viewer draws: false when
    // the geometry is not drawn or a query threw, and the lines then end as
    // they began. The lines of every cell whose corners are all numbers
    // (offset added and the sums narrowed to float) are added, each
    // distinct line once.
    bool CollectCells(RescueObject* geometry, const VertexOffset& offset, Lines& into);
    // Draws lines collected by CollectCells.
    void EmitLines(const Lines& drawn);
    // Asks for a repaint when the view differs from the one given (zoom,
    // elevation, azimuth, pan Y, pan X).
    void RefreshIfChanged(const float (&before)[5]);
    void ViewInto(float (&view)[5]) const;
    // Fills the line buffer from every geometry of the model, in list order,
    // under the source's current load count and offset.
    void FillLines(RescueModel* model);
    // Draws the model's cells from the line buffer, filled again first when
    // the load count or the offset changed.
    void DrawCells(RescueModel* model);

    std::unique_ptr<OrbelleDrawingSource> source;
    std::unique_ptr<wxGLContext> context;
    bool glReady = false;
    float boxMin[3];
    float boxMax[3];
    float zoom = 0;
    float elevation = 0;
    float azimuth = 0;
    float panY = 0;
    float panX = 0;

    // The line buffer: the lines of every drawn cell, and the load count
    // and offset they were read under.
    Lines lines;
    bool linesHeld = false;
    unsigned long linesLoadCount = 0;
    VertexOffset linesOffset;
    unsigned long lineBuilds = 0;

    wxDECLARE_EVENT_TABLE();
};
