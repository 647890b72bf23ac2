#pragma once

#include "core/RescueObjectList.h"
#include "geometry/RescueGeometryObject.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>

class RescueIOContext;

// A point of three floats. FLT_MAX in all three components is the undefined
// point. Arithmetic is component by component, each result rounded to float.
struct RescuePoint {
    float x = 0;
    float y = 0;
    float z = 0;

    RescuePoint operator+(const RescuePoint& other) const;
    RescuePoint operator-(const RescuePoint& other) const;
    RescuePoint operator*(float factor) const;
    RescuePoint operator/(float divisor) const;

    void SetUndefined();
    bool IsUndefined() const;
    // Three floats, x first.
    void Read(RescueIOContext& context, FILE* file);
    void Write(RescueIOContext& context, FILE* file) const;

    static RescuePoint Undefined();
};

// The three coefficients of one coordinate of one cubic segment.
struct RescueCubicTriple {
    float c1 = 0;
    float c2 = 0;
    float c3 = 0;
};

// a + t (c1 + t (c2 + t c3)), rounded to float.
float RescueCubicValue(const RescueCubicTriple& triple, float a, float t);
// c1 + t (2 c2 + 3 c3 t), rounded to float.
float RescueCubicSlope(const RescueCubicTriple& triple, float t);

// Names the curved pillar at node column (I, J) of the same geometry, which
// takes over the curve beyond Depth. I = J = 2147483647 marks a link that
// names no column; Extra is 65535 and Depth FLT_MAX when unset.
class RescuePillarLink {
public:
    RescuePillarLink() = default;
    // I, J, Extra, Depth, then the keyed block of version 37 files.
    RescuePillarLink(RescueIOContext& context, FILE* file);
    void Write(RescueIOContext& context, FILE* file) const;

    // True for a link that names no column (both indexes 2147483647).
    bool IsUnset() const;

    int I = 2147483647;
    int J = 2147483647;
    int Extra = 65535;
    float Depth = FLT_MAX;
};

// Pillar kind 5: a column curved through control points, with a cubic in x
// and y between each two neighbouring points, parameterised by depth. The
// Z of each node layer is held by one or more Z arrays; with several, the
// node is split and each array is the Z seen by one corner number of the
// cells around it.
//
// ControlPoints holds plain RescuePoint items, ordered by increasing z; they
// are freed as points, never through the list's object-deleting forms.
// Coefficients holds 2n triples: the X triples 0 to n - 1, then the Y
// triples n to 2n - 1; segment s between points s and s + 1 uses X triple s
// and Y triple n + s. A pillar of three or more control points has a curve
// only when n equals the point count.
class RescuePillar : public RescueGeometryObject {
public:
    // An empty pillar: no points, links, coefficients or Z arrays.
    RescuePillar();
    // layerCount: the node layers of the geometry, which bound the values a
    // Z array can use (-1: not known).
    RescuePillar(RescueIOContext& context, FILE* file, int runLength, int layerCount = -1);
    ~RescuePillar() override;

    int Kind() override { return RescueKindPillar; }
    // The mean of the Z arrays at the layer (the value itself with one).
    void GetZ(int layer, float* z) override;
    // Corner 0 of the cell.
    void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                    float* z) override;
    // The Z array of the corner's number (array 0 for numbers not below
    // ZArrayCount) gives zc at the corner's node layer; x and y are those of
    // the curve at zc, of this pillar or of a linked one. A node layer
    // outside the Z arrays throws "Request for corner values is out of
    // range.".
    void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override;
    // Leaves exactly one Z array of the grid's third-axis count.
    void SetZValues(RescueGeometry* geometry, const float* values) override;
    void SetZ(int layer, float z) override;
    void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) override;
    // Reverses the first ZCount values of every Z array.
    void Reverse(int layerCount) override;

    // The point of the curve at depth z.
    RescuePoint PointAtDepth(float z);

    int PointCount() const { return ControlPoints.Count(); }
    RescuePoint* GetPoint(int index) const;
    // Appends a copy of the point to the control points.
    void AddPoint(const RescuePoint& point);
    // Frees every control point and empties the list.
    void ClearPoints();

    RescueObjectList ControlPoints;            // owns its RescuePoint items
    RescuePillarLink* LowerLink = nullptr;     // owned
    RescuePillarLink* UpperLink = nullptr;     // owned
    RescueCubicTriple* Coefficients = nullptr; // owned, 2N triples
    int N = 0;
    int16_t Vertical = 0;
    int ZCount = 0;
    int ZArrayCount = 0;
    float** ZArrays = nullptr; // owned, ZArrayCount arrays of ZCount floats

private:
    void Release();
    void ReleaseZArrays();
    void Read(RescueIOContext& context, FILE* file, int runLength, int layerCount);
    // The direction of the curve at its first (start) or last control
    // point; undefined when the end segment has no height.
    RescuePoint StartDirection();
    RescuePoint EndDirection();
    // True when the pillar has a curve through three or more points.
    bool HasCurve() const;
};

// Thrown by RescuePillar::CornerValues for a node layer outside the Z arrays.
inline constexpr const char* kRescueCornerOutOfRange = "Request for corner values is out of range.";
