#pragma once

#include <cstdint>
#include <cstdio>

class RescueDataContainerSet;
class RescueGeometry;
class RescueIOContext;
class RescueObjectList;

// The four parts a geometry body may hold for its local grid refinements
// (model version 33 on). None has a type code or an object id; each keeps a
// pointer to its geometry (not owned), and the library stores and writes
// their arrays back as read without interpreting them.
//
// Int arrays are plain ints (no run-length coding); an optional array is
// preceded by an int flag, 1 with the array, 0 without. The counts are
// checked against what the file can still hold; a record that cannot be
// read whole appends "Bad count in geometry record." and sets the stream
// failure.

// A parametric map of an implicit refinement: n and the int arrays M1 to M5
// (M2, M3 optional); m and N1 to N4 (N2, N3, N4 optional); from version 37
// a keyed block whose "properties" names a data-container set.
class RescueParametricLGRMap {
public:
    RescueParametricLGRMap(RescueIOContext& context, FILE* file);
    virtual ~RescueParametricLGRMap();
    virtual void Write(RescueIOContext& context, FILE* file);
    void SetGeometry(RescueGeometry* geometry) { Geometry = geometry; }

    RescueParametricLGRMap(const RescueParametricLGRMap&) = delete;
    RescueParametricLGRMap& operator=(const RescueParametricLGRMap&) = delete;

    int N = 0;
    int32_t* M[5] = {nullptr, nullptr, nullptr, nullptr, nullptr}; // M1..M5; M2, M3 may be null
    int Mcount = 0;                                                // m
    int32_t* NArrays[4] = {nullptr, nullptr, nullptr, nullptr};    // N1..N4; N2..N4 may be null
    RescueGeometry* Geometry = nullptr;                            // not owned
    RescueDataContainerSet* DataContainerSet = nullptr;            // owned; made when writing
    int PropertiesId = 0;
};

// An interface-surface description: a 16-bit flag; n and the int arrays S1
// to S6 (S2, S3 optional); m and T1 to T5 (T3, T4 optional); from version
// 37 a keyed block as the map's.
class RescueInterfaceSurfaceDesc {
public:
    RescueInterfaceSurfaceDesc(RescueIOContext& context, FILE* file);
    virtual ~RescueInterfaceSurfaceDesc();
    virtual void Write(RescueIOContext& context, FILE* file);
    void SetGeometry(RescueGeometry* geometry) { Geometry = geometry; }

    RescueInterfaceSurfaceDesc(const RescueInterfaceSurfaceDesc&) = delete;
    RescueInterfaceSurfaceDesc& operator=(const RescueInterfaceSurfaceDesc&) = delete;

    RescueGeometry* Geometry = nullptr; // not owned
    int16_t Flag = 0;
    int N = 0;
    int32_t* S[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}; // S2, S3 may be null
    int M = 0;
    int32_t* T[5] = {nullptr, nullptr, nullptr, nullptr, nullptr}; // T3, T4 may be null
    RescueDataContainerSet* DataContainerSet = nullptr;            // owned; made when writing
    int PropertiesId = 0;
};

// The description list of a geometry: clear (delete the items), read (clear,
// then a count and that many records), write (the count, then each record)
// and hand every item its geometry.
void RescueClearInterfaceSurfaceDescs(RescueObjectList& list);
void RescueReadInterfaceSurfaceDescs(RescueObjectList& list, RescueIOContext& context, FILE* file);
void RescueWriteInterfaceSurfaceDescs(RescueObjectList& list, RescueIOContext& context, FILE* file);
void RescueSetInterfaceSurfaceDescsGeometry(RescueObjectList& list, RescueGeometry* geometry);

// An unstructured grid: n nodes, U0, the node coordinates X, Y, Z (floats,
// plain), c1, U1 and two int arrays of n values, c2, U2 and c2 ints, c3, U3
// and four arrays of c3 ints, c4, U4 and c4 ints. No keyed block in any
// version.
class RescueUnstructuredGrid {
public:
    RescueUnstructuredGrid(RescueIOContext& context, FILE* file);
    virtual ~RescueUnstructuredGrid();
    virtual void SetGeometry(RescueGeometry* geometry) { Geometry = geometry; }
    void Write(RescueIOContext& context, FILE* file);

    RescueUnstructuredGrid(const RescueUnstructuredGrid&) = delete;
    RescueUnstructuredGrid& operator=(const RescueUnstructuredGrid&) = delete;

    RescueGeometry* Geometry = nullptr; // not owned
    int N = 0;
    int U[5] = {0, 0, 0, 0, 0};
    float* X = nullptr;
    float* Y = nullptr;
    float* Z = nullptr;
    int C1 = 0;
    int32_t* NodeInts[2] = {nullptr, nullptr}; // n values each
    int C2 = 0;
    int32_t* C2Ints = nullptr; // c2 values
    int C3 = 0;
    int32_t* C3Ints[4] = {nullptr, nullptr, nullptr, nullptr}; // c3 values each
    int C4 = 0;
    int32_t* C4Ints = nullptr; // c4 values

private:
    void Release();
};

// A radial grid: dimensions d1, d2, d3, a 16-bit flag f, three vertex
// arrays of N floats (run-length coded), where
// N = (d1 + 1) (d3 + 1) (d2 + 1 when f is not 1, else d2), and four
// optional arrays of d1 + 1 floats (run-length coded) behind an int flag;
// from version 37 a keyed block whose keys are skipped.
class RescueRadialGrid {
public:
    RescueRadialGrid(RescueIOContext& context, FILE* file);
    virtual ~RescueRadialGrid();
    virtual void SetGeometry(RescueGeometry* geometry) { Geometry = geometry; }
    void Write(RescueIOContext& context, FILE* file);

    // The vertex count N of the dimensions, in 64 bits; -1 for negative
    // dimensions, INT64_MAX for a product beyond 64 bits.
    static int64_t VertexCount(int d1, int d2, int d3, int16_t f);
    int64_t VertexCount() const { return VertexCount(D1, D2, D3, F); }
    // The node counts along I, J and K, in 64 bits (a dimension may be
    // 2^31 - 1).
    int64_t MaxI() const { return int64_t{D3} + 1; }
    int64_t MaxJ() const { return F != 1 ? int64_t{D2} + 1 : int64_t{D2}; }
    int64_t MaxK() const { return int64_t{D1} + 1; }

    RescueRadialGrid(const RescueRadialGrid&) = delete;
    RescueRadialGrid& operator=(const RescueRadialGrid&) = delete;

    RescueGeometry* Geometry = nullptr; // not owned
    int D1 = 0;
    int D2 = 0;
    int D3 = 0;
    int16_t F = 0;
    int Nodes = 0; // N as read
    float* VertexX = nullptr;
    float* VertexY = nullptr;
    float* VertexZ = nullptr;
    float* Extra[4] = {nullptr, nullptr, nullptr, nullptr}; // d1 + 1 values each, or all null

private:
    void Release();
};
