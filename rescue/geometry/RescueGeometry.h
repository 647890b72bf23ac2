#pragma once

#include "core/RescueObject.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometryObject.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

class RescueBitArray;
class RescueBlockUnit;
class RescueColor;
class RescueDataContainerSet;
class RescueGeobodyPart;
class RescueGeometryObject;
class RescueGrid;
class RescueIOContext;
class RescueInterfaceSurfaceDesc;
class RescueModel;
class RescueObjectList;
class RescueParametricLGRMap;
class RescuePillar;
class RescuePillarBlock;
class RescueProperty;
class RescueRadialGrid;
class RescueReferenceSurface;
class RescueUnstructuredGrid;

// The shape of one gridded body of a model: a three-axis grid whose nodes
// are placed by one pillar per (I, J) node column, a 2-bit status per cell,
// optional top and bottom reference surfaces for the columns without a
// pillar, and the surface cells, wellbore cells, surface-to-grid maps and
// stair-stepped faults that tie it to surfaces and wellbores. A geometry may
// refine part of a parent geometry (a local grid refinement, LGR) and may
// own refinements of its own.
//
// The record in the model stream holds the id, the grid, the geometry
// units, the properties and the LGR header; the bulky rest, the body, lives
// in the geometry file, the model's base path followed by "." and the
// decimal id. Models older than version 14 carry the body inline in the
// record instead. The body is read at relinking when the model loads
// geometry at relink, or on the first query that needs it.
//
// A body that could not be read leaves the geometry "load failed": it
// counts as loaded (no query tries the file again), holds no pillar table,
// and its geometry file is never rewritten from it. Its queries answer
// without throwing: CellStatus 0, PillarSlot null, NodeValues false,
// CornerValues and CornerPoint NaN coordinates, GeometryType 0.
//
// Cell indexes given to the queries address the pillar table and the status
// array directly: no axis low bound is subtracted. Coordinates come from the
// grid axes.
class RescueGeometry : public RescueHistoryObject {
public:
    // Reads the record: below read version 14 the record is the body alone
    // (the geometry is then loaded, and its grid comes later from its owner
    // through SetGrid). The geometry is registered by id in the open's
    // geometry registry when there is one.
    RescueGeometry(RescueIOContext& context, FILE* stream);
    // A new, empty, loaded geometry on the grid (owned), which must have
    // exactly three axes, else "Grids for constructing RescueGeometry objects
    // must have three axes." is thrown (and the grid stays the caller's).
    RescueGeometry(RescueModel* model, RescueGrid* grid, float missingValue);

    // 29, 50 and 1.
    int16_t IsA(int code) override;
    ~RescueGeometry() override;
    // The owner is a block unit (7), a geobody part (56), the parent
    // geometry (29) of a refinement, or the model itself for a global
    // geometry.
    void Relink(RescueObject* owner) override;
    // Writes the record and, by version and state, the geometry file and
    // the geometry wireframe file.
    virtual void Write(FILE* file);
    // The body; mode is the geometry file's version, 1 for an inline body.
    virtual void WriteData(FILE* file, int mode);
    virtual void ReadData(RescueIOContext& context, FILE* file, int mode);
    // Drops the cells, maps, faults, pillars and layer values; the status
    // array, the LGR parts and the record's fields stay.
    virtual void Unload();

    // --- side files ------------------------------------------------------
    int16_t ReadGeometryFile(const char* basePath, int16_t skipBody);
    int16_t WriteGeometryFile();
    int16_t WriteGeometryWireframeFile();
    int16_t Load();
    // Relinks the body's lists with this geometry and resolves the
    // reference surfaces.
    void RelinkLists();

    // --- colour ------------------------------------------------------------
    void SetColor(RescueColor* color);
    void CopyColor(const RescueColor* color);

    // Gives a geometry read inline (below version 14) its grid (owned from
    // then on). The body read with the record must fit it: NI, NJ and NK
    // equal to the Counts of the grid's three axes; a body that does not
    // is dropped with a message and the geometry becomes load failed.
    // Returns false then.
    bool SetGrid(RescueGrid* grid);

    bool IsProportional() const { return TopReferenceSurface && BottomReferenceSurface; }
    bool IsReferenced() const { return TopReferenceSurface && !BottomReferenceSurface; }
    // True when the body could not be read (or did not fit the grid).
    bool LoadFailed() const { return loadFailed_; }
    RescueModel* GetModel() const { return Model; }
    // The orientation code (0 to 7) of the model's coordinate system; -1
    // when the model or its system is missing.
    int Orientation() const;

    // --- local grid refinements -------------------------------------------
    int LGRCount() const;
    RescueGeometry* GetLGR(int index) const;
    RescueGeometry* RootGeometry();
    RescueBlockUnit* RootOwnerBlockUnit();
    RescueGeobodyPart* RootOwnerGeobodyPart();
    // This geometry when its ReferenceID is id, else the first hit among the
    // children, depth first; null when none.
    RescueGeometry* FindByReferenceId(int id);
    // True for LGRType 1, 2, 4 and 5, whose nodes come from the parent.
    bool IsImplicitLGR() const {
        return LGRType == 1 || LGRType == 2 || LGRType == 4 || LGRType == 5;
    }
    bool IsNonCPG() const { return LGRGridType != 0; }
    void UVWValues(int i, int j, int k, double* u, double* v, double* w);
    void UVWValuesAt(double a, double b, double c, double* u, double* v, double* w);

    // --- cell queries -----------------------------------------------------
    RescueGeometryObject** PillarSlot(int i, int j);
    RescueGeometryObject** CornerPillarSlot(int i, int j, int corner);
    int PillarKind(int i, int j);
    RescuePillar* SetCurvedPillar(int i, int j);
    int CellStatus(int i, int j, int k);
    void CornerToNode(int i, int j, int k, int corner, int* nodeI, int* nodeJ, int* nodeK) const;
    int16_t NodeValues(int i, int j, int k, float* x, float* y, float* z);
    void CornerValues(int i, int j, int k, int corner, float* x, float* y, float* z);
    // A new array of three floats (the caller frees it with free).
    float* CornerPoint(int i, int j, int k, int corner);
    int16_t Interpolate(double u, double v, double w, float* x, float* y, float* z);
    int16_t ProportionalNodeZ(int i, int j, int k, float* z);
    int16_t ReferencedNodeZ(int i, int j, int k, float* z);
    int GeometryType();
    int AllCornerValuesLength() const;
    int LayerCornerValuesLength() const;
    RescueProperty* FindProperty(int id);

    // --- fields, in the format's order -----------------------------------
    RescueGrid* Grid = nullptr; // owned
    int JDimension = 0;
    int KDimension = 0;
    float MissingValue = 0;
    RescueGeometryObject** Pillars = nullptr;  // owned table of owned pillars
    RescueBitArray* CellStatusArray = nullptr; // owned
    int MaxPillarKind = 0;
    RescueModel* Model = nullptr;                             // not owned
    int32_t* LayerValues = nullptr;                           // owned, KDimension ints
    RescueReferenceSurface* TopReferenceSurface = nullptr;    // not owned
    RescueReferenceSurface* BottomReferenceSurface = nullptr; // not owned
    float TopOffset = 0;
    float BottomOffset = 0;
    float KLayerThickness = 0;
    int LapType = 0;
    int TopReferenceSurfaceId = 0;
    int BottomReferenceSurfaceId = 0;
    RescueObjectList* SurfaceCells = nullptr;       // RescueSurfaceCell, owned
    RescueObjectList* WellboreCells = nullptr;      // RescueWellboreCell, owned
    RescueObjectList* SurfaceToGrids = nullptr;     // RescueSurfaceToGrid, owned
    RescueObjectList* StairSteppedFaults = nullptr; // RescueStairSteppedFault, owned
    RescueObjectList* GeometryUnits = nullptr;      // RescueGeometryUnit, owned
    RescueObjectList* Properties = nullptr;         // RescueProperty, owned
    int16_t Modified = 0;
    int16_t DirtyMinMax = 1;
    int16_t Loaded = 0;
    int WriteCounter = 0;
    RescueColor* Color = nullptr;                  // owned
    RescueBlockUnit* OwnerBlockUnit = nullptr;     // not owned
    RescueGeobodyPart* OwnerGeobodyPart = nullptr; // not owned
    int ReferenceID = 0;
    char* ReferenceName = nullptr; // owned
    int LGRType = 0;
    int LGRGridType = 0;
    int ParentILowBound = 0;
    int ParentICount = 0;
    int ParentJLowBound = 0;
    int ParentJCount = 0;
    int ParentKLowBound = 0;
    int ParentKCount = 0;
    RescueGeometry* ParentGeometry = nullptr; // not owned
    RescueObjectList* LGRs = nullptr;         // RescueGeometry, owned
    int XWeightLength = 0;
    double* XWeight = nullptr; // owned
    int YWeightLength = 0;
    double* YWeight = nullptr; // owned
    int ZWeightLength = 0;
    double* ZWeight = nullptr;                          // owned
    RescueParametricLGRMap* ParametricLGRMap = nullptr; // owned
    RescueObjectList* InterfaceSurfaceDescs = nullptr;  // RescueInterfaceSurfaceDesc, owned
    RescueUnstructuredGrid* UnstructuredGrid = nullptr; // owned
    RescueRadialGrid* RadialGrid = nullptr;             // owned
    float MinMax[6] = {0, 0, 0, 0, 0, 0};
    RescueDataContainerSet* DataContainerSet = nullptr; // owned
    int PropertiesId = 0;
    char* LgrSetName = nullptr;   // owned
    char* LgrStartTime = nullptr; // owned
    char* LgrEndTime = nullptr;   // owned

private:
    void CreateLists();
    // Frees every owned member (the destructor, and a reading constructor
    // that throws).
    void ReleaseAll();
    void ReadRecord(RescueIOContext& context, FILE* stream);
    void ReadWeights(RescueIOContext& context, FILE* stream, int axis, int& length,
                     double*& weights);
    void WriteWeights(RescueIOContext& context, FILE* stream, int length, const double* weights);
    void WriteKeyedBlock(RescueIOContext& context, FILE* stream);
    // The pillar table: freed with every pillar in it.
    void FreePillars();
    void DeleteBodyLists();
    void DeleteLGRParts();
    // Marks the body unreadable: no pillar table, no layer values.
    void FailBody();
    // Checks the body's dimensions against the grid; false (with a message)
    // when they differ.
    bool BodyFitsGrid(RescueIOContext& context, int ni, int nj, int nk);
    RescueIOContext& Context() const;
    // Whether a body of that version holds the corner-point fields (the
    // dimensions, the pillars, the layer values, the reference surfaces,
    // the offsets and the lap type).
    bool CornerPointBodyAt(int version) const;
    // Whether a body of the grid's dimensions, written without pillars,
    // stays within what one array of the body may be read as (the
    // context's MaxArrayBytes): its columns, its layer values and, from
    // version 14 on, its cell statuses. A grid that claims more gets a body
    // of nothing where the body is made up of the grid alone.
    bool GridSizedBodyFits(const RescueIOContext& context) const;
    // The body of WriteData for a geometry whose body is not in memory (at
    // write version 9, where the record is the body): an empty body, 0 x 0
    // x 0 with no cells, that keeps the stream aligned and holds nothing
    // the geometry does not.
    void WriteEmptyBody(RescueIOContext& context, FILE* file);
    // The corner as Interpolate takes it: 1 with its coordinates in xyz, or
    // 0 when it could not be computed (an empty corner).
    int16_t CornerValuesGuarded(int i, int j, int k, int corner, float* xyz);
    // CornerValues for every column; CornerValues answers the columns of
    // coordinate lines itself.
    void CornerValuesOfAny(int i, int j, int k, int corner, float* x, float* y, float* z);
    void MissingCorner(float* x, float* y, float* z) const;

    RescueIOContext* context_ = nullptr; // the context it was read or created with
    bool loadFailed_ = false;
    // False while the body exists only in memory: read inline from a model
    // older than version 14, or made in memory, and never written to a
    // geometry file since.
    bool hasOwnFile_ = true;
    int64_t tableSlots_ = 0; // slots of the pillar table
    // Holds the pillars read with the body and their values; freed with
    // the table, after its pillars.
    std::unique_ptr<RescuePillarBlock> pillarBlock_;
    int bodyNI_ = 0; // NI of the body read inline, checked by SetGrid
    int bodyNJ_ = 0;
    int bodyNK_ = 0;
};

// The pillar lookups are inline: the cell queries make one per corner.
inline RescueGeometryObject** RescueGeometry::PillarSlot(int i, int j) {
    if (!Loaded) Load();
    // The table holds NI x NJ slots, NJ = JDimension, and lies within the
    // grid's columns; a j beyond NJ would alias the next column.
    if (!Grid || !Pillars || i < 0 || j < 0 || j >= JDimension) return nullptr;
    const int64_t slot = static_cast<int64_t>(i) * JDimension + j;
    if (slot >= tableSlots_) return nullptr;
    return &Pillars[slot];
}

inline RescueGeometryObject** RescueGeometry::CornerPillarSlot(int i, int j, int corner) {
    const int c = corner >= 4 && corner <= 7 ? corner - 4 : corner;
    return PillarSlot((c == 1 || c == 2) ? i + 1 : i, (c == 2 || c == 3) ? j + 1 : j);
}

inline int RescueGeometry::CellStatus(int i, int j, int k) {
    if (!Loaded) Load();
    if (!CellStatusArray || loadFailed_) return 0;
    const int64_t index = (static_cast<int64_t>(i) * JDimension + j) * KDimension + k;
    if (index < 0 || index > INT_MAX) return 0;
    return static_cast<int>(CellStatusArray->ValueAt(static_cast<int>(index)));
}

// A cell query walks every corner of many cells: the corner on a coordinate
// line, the common column, is answered here without a virtual call.
inline void RescueGeometry::CornerValues(int i, int j, int k, int corner, float* x, float* y,
                                         float* z) {
    if (!IsImplicitLGR() && !IsNonCPG()) {
        RescueGeometryObject** slot = CornerPillarSlot(i, j, corner);
        RescueGeometryObject* pillar = slot ? *slot : nullptr;
        if (pillar && pillar->StoredKind() == RescueKindCoordinateLine) {
            int ni = 0, nj = 0, nk = 0;
            RescueCornerNode(i, j, k, corner, &ni, &nj, &nk);
            static_cast<const RescueCoordinateLine*>(pillar)->Node(nk, x, y, z);
            return;
        }
    }
    CornerValuesOfAny(i, j, k, corner, x, y, z);
}

// --- messages ----------------------------------------------------------------
inline constexpr const char* kRescueGeometryNeedsThreeAxes =
    "Grids for constructing RescueGeometry objects must have three axes.";
inline constexpr const char* kRescueOffTheGrid = "Off the grid";
inline constexpr const char* kRescueNonCPGRead = "Illegal attempt to read geometry of non-CPG LGR";
inline constexpr const char* kRescueImplicitSet = "Illegal attempt to set geometry of implicit LGR";
inline constexpr const char* kRescueNonCPGSet = "Illegal attempt to set geometry of non-CPG LGR";
inline constexpr const char* kRescueUVWOnlyImplicit =
    "UVWValues is only for rule and weight based LGRs";
inline constexpr const char* kRescueNoParentGeometry = "Failed to find parent geometry";
inline constexpr const char* kRescueBadGeometryCount = "Bad count in geometry record.";
// The record the geometry's readers name when their values pass a limit.
inline constexpr const char* kRescueGeometryRecord = "geometry record";
inline constexpr const char* kRescueBadPillarKind = "Bad pillar kind %d in geometry body.";
inline constexpr const char* kRescueGeometryDimensions =
    "Geometry body dimensions %d x %d x %d do not match its grid (%d x %d x %d).";
inline constexpr const char* kRescueLGRTooDeep = "Local grid refinements nested too deeply.";
inline constexpr const char* kRescueEmptyBodyWritten =
    "Geometry %d has no body in memory; an empty body was written.";
// What the record of a geometry made in memory says when its body was let
// go before it was ever written: the file the record names does not exist.
inline constexpr const char* kRescueBodyNeverWritten =
    "Geometry %d has no body in memory and was never written; its geometry file is missing.";
// What a refinement of another grid type written without its grid type
// says when its grid claims more than a body may be read as.
inline constexpr const char* kRescueGridTooLargeForBody =
    "Geometry %d has a grid larger than a body may be read as; a body of nothing was written.";
// Refinements nest at most this deep in a record.
inline constexpr int kRescueMaxLGRDepth = 64;

// The geometry an object is, or null for null and for an object of any
// other class.
RescueGeometry* RescueAsGeometry(RescueObject* object);
