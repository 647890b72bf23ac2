#include "geometry/RescueGeometry.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueSideFile.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueString.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescuePillar.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueDataContainer.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueWellbore.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The record, the body, the geometry file and the geometry wireframe file,
// relinking, loading and unloading. The cell queries and the refinement tree
// are in RescueGeometryQueries.cpp.

namespace {

// Depth of the refinement records being read on this thread: a record
// nested deeper than kRescueMaxLGRDepth reads no children.
thread_local int lgrReadDepth = 0;

class LGRDepth {
public:
    LGRDepth() { ++lgrReadDepth; }
    ~LGRDepth() { --lgrReadDepth; }
    LGRDepth(const LGRDepth&) = delete;
    LGRDepth& operator=(const LGRDepth&) = delete;
};

// A side-file call changes the context's form (binary flag, write version)
// for its file; the record around it goes on in its own.
class ContextForm {
public:
    explicit ContextForm(RescueIOContext& context)
        : context_(context), binary_(context.BinaryFlag), fileVersion_(context.FileVersion),
          readVersion_(context.ReadFileVersion) {}
    ~ContextForm() {
        context_.BinaryFlag = binary_;
        context_.FileVersion = fileVersion_;
        context_.ReadFileVersion = readVersion_;
    }
    ContextForm(const ContextForm&) = delete;
    ContextForm& operator=(const ContextForm&) = delete;

private:
    RescueIOContext& context_;
    int16_t binary_;
    int fileVersion_;
    int readVersion_;
};

char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(size), 1));
    std::memcpy(copy, text, size);
    return copy;
}

RescueIOContext& ContextOfModel(RescueModel* model) {
    if (!model || !model->IOContext)
        throw RescueException("A new RescueGeometry needs a model with an I/O context.");
    return *model->IOContext;
}

// The simple kinds lie with their values in the body's pillar block.
RescueGeometryObject* ReadPillar(RescueIOContext& context, int kind, int nk, FILE* file,
                                 int runLength, RescuePillarBlock& block) {
    switch (kind) {
    case RescueKindZStack:
        return block.Make<RescueZStack>(context, nk, file, runLength, &block);
    case RescueKindCoordinateLine:
        return block.Make<RescueCoordinateLine>(context, file, runLength, nk, &block);
    case RescueKindCoordinatePolyLine:
        return block.Make<RescueCoordinatePolyLine>(context, nk, file, runLength, &block);
    case RescueKindSplitLine:
        return block.Make<RescueSplitLine>(context, nk, file, runLength, &block);
    case RescueKindPillar:
        return new RescuePillar(context, file, 1, nk);
    default:
        return nullptr;
    }
}

// The first block for a body's pillars: room for a column of one value per
// node layer (Z stacks and coordinate lines, the common kinds) on every
// column, but not more than the rest of the file could hold as plain
// values beside the pillar objects; the block grows when the body needs more.
size_t PillarBlockBytes(RescueIOContext& context, FILE* file, int64_t columns, int nk) {
    constexpr int64_t kObject = 64;
    const int64_t perColumn = kObject + 4 * static_cast<int64_t>(nk);
    const int64_t left = context.BytesLeft(file);
    int64_t bytes = columns > INT64_MAX / perColumn ? INT64_MAX : columns * perColumn;
    const int64_t cap = left < 0 ? int64_t{1} << 20 : left + columns * kObject;
    bytes = std::min(bytes, cap);
    return static_cast<size_t>(std::max<int64_t>(bytes, 0));
}

int AxisCount(const RescueGrid* grid, int n) {
    RescueGridAxis* axis = grid ? grid->GetAxis(n) : nullptr;
    return axis ? axis->Count : 0;
}

// The node count along an axis as a writer loops over it: 0 for a grid
// that cannot size anything (a negative count, or too many nodes).
int WrittenCount(const RescueGrid* grid, int n) {
    if (!grid || !grid->IsValid()) return 0;
    const int count = AxisCount(grid, n);
    return count > 0 ? count : 0;
}

} // namespace

// --- construction -------------------------------------------------------------

void RescueGeometry::CreateLists() {
    if (!SurfaceCells) SurfaceCells = new RescueObjectList();
    if (!WellboreCells) WellboreCells = new RescueObjectList();
    if (!SurfaceToGrids) SurfaceToGrids = new RescueObjectList();
    if (!StairSteppedFaults) StairSteppedFaults = new RescueObjectList();
    if (!GeometryUnits) GeometryUnits = new RescueObjectList();
    if (!Properties) Properties = new RescueObjectList();
    if (!LGRs) LGRs = new RescueObjectList();
    if (!InterfaceSurfaceDescs) InterfaceSurfaceDescs = new RescueObjectList();
}

RescueGeometry::RescueGeometry(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeGeometry), context_(&context) {
    try {
        CreateLists();
        ReadRecord(context, stream);
    } catch (...) {
        ReleaseAll();
        throw;
    }
    if (context.GeometryRegistry) context.GeometryRegistry->Add(this);
}

RescueGeometry::RescueGeometry(RescueModel* model, RescueGrid* grid, float missingValue)
    : RescueHistoryObject(ContextOfModel(model), RescueTypeGeometry), context_(model->IOContext) {
    if (!grid || grid->Axes.Count() != 3) throw RescueException(kRescueGeometryNeedsThreeAxes);
    // Made in memory: no geometry file is there until the first write.
    hasOwnFile_ = false;
    try {
        Model = model;
        Grid = grid;
        MissingValue = missingValue;
        CreateLists();
        Modified = 1;
        DirtyMinMax = 1;
        Loaded = 1;
        JDimension = AxisCount(grid, 1);
        KDimension = AxisCount(grid, 2);
        const int columns = grid->Vertices();
        Pillars = static_cast<RescueGeometryObject**>(
            RescueAllocateOrThrow(columns, sizeof(RescueGeometryObject*), true));
        tableSlots_ = columns;
        LayerValues = static_cast<int32_t*>(
            RescueAllocateOrThrow(KDimension > 0 ? KDimension : 0, sizeof(int32_t), true));
        CellStatusArray = new RescueBitArray(*context_, grid->NodeCount(0), 2);
    } catch (...) {
        Grid = nullptr; // the caller's still
        ReleaseAll();
        throw;
    }
}

int16_t RescueGeometry::IsA(int code) {
    return code == RescueTypeGeometry ? 1 : RescueHistoryObject::IsA(code);
}

RescueGeometry::~RescueGeometry() {
    ReleaseAll();
}

void RescueGeometry::ReleaseAll() {
    delete Color;
    Color = nullptr;
    RescueDeleteList(SurfaceCells);
    RescueDeleteList(GeometryUnits);
    RescueDeleteList(Properties);
    RescueDeleteList(SurfaceToGrids);
    RescueDeleteList(StairSteppedFaults);
    RescueDeleteList(WellboreCells);
    RescueDeleteList(LGRs);
    if (InterfaceSurfaceDescs) {
        RescueClearInterfaceSurfaceDescs(*InterfaceSurfaceDescs);
        delete InterfaceSurfaceDescs;
        InterfaceSurfaceDescs = nullptr;
    }
    for (double** weights : {&XWeight, &YWeight, &ZWeight}) {
        std::free(*weights);
        *weights = nullptr;
    }
    FreePillars();
    std::free(LayerValues);
    LayerValues = nullptr;
    delete CellStatusArray;
    CellStatusArray = nullptr;
    delete Grid;
    Grid = nullptr;
    delete ParametricLGRMap;
    ParametricLGRMap = nullptr;
    delete UnstructuredGrid;
    UnstructuredGrid = nullptr;
    delete RadialGrid;
    RadialGrid = nullptr;
    delete DataContainerSet;
    DataContainerSet = nullptr;
    for (char** text : {&ReferenceName, &LgrSetName, &LgrStartTime, &LgrEndTime}) {
        std::free(*text);
        *text = nullptr;
    }
}

RescueIOContext& RescueGeometry::Context() const {
    if (Model && Model->IOContext) return *Model->IOContext;
    return *context_;
}

void RescueGeometry::SetColor(RescueColor* color) {
    if (color == Color) return;
    delete Color;
    Color = color;
}

void RescueGeometry::CopyColor(const RescueColor* color) {
    RescueColor* copy = color ? new RescueColor(*color) : nullptr;
    delete Color;
    Color = copy;
}

int RescueGeometry::Orientation() const {
    if (!Model || !Model->CoordinateSystem) return -1;
    auto* system = dynamic_cast<RescueCoordinateSystem*>(Model->CoordinateSystem);
    return system ? system->Orientation : -1;
}

// --- the record ----------------------------------------------------------------

void RescueGeometry::ReadRecord(RescueIOContext& context, FILE* stream) {
    if (context.ReadFileVersion < 14) {
        // The record is the body alone; the owner gives the grid later.
        ReadData(context, stream, 1);
        hasOwnFile_ = false;
        return;
    }
    ReadId(context, stream);
    Grid = new RescueGrid(context, stream);
    if (context.StreamFailed()) return;
    if (context.ReadFileVersion >= 28) {
        GeometryUnits->ReadGeometryUnits(context, stream);
        if (context.StreamFailed()) return;
        Properties->ReadProperties(context, stream);
        if (context.StreamFailed()) return;
    }
    if (context.ReadFileVersion >= 33) {
        ReferenceID = context.ReadInt(stream);
        LGRType = context.ReadInt(stream);
        LGRGridType = context.ReadInt(stream);
        ParentILowBound = context.ReadInt(stream);
        ParentICount = context.ReadInt(stream);
        ParentJLowBound = context.ReadInt(stream);
        ParentJCount = context.ReadInt(stream);
        ParentKLowBound = context.ReadInt(stream);
        ParentKCount = context.ReadInt(stream);
        ReadWeights(context, stream, 0, XWeightLength, XWeight);
        ReadWeights(context, stream, 1, YWeightLength, YWeight);
        ReadWeights(context, stream, 2, ZWeightLength, ZWeight);
        if (context.StreamFailed()) return;
        if (lgrReadDepth >= kRescueMaxLGRDepth) {
            // The children of a record this deep are not read: the nesting
            // has no end the library could reach without exhausting the
            // stack. A record here without children is read whole, its
            // keyed block too.
            const int count = context.ReadInt(stream);
            if (count > 0) RescueRefuseCount(context, "%s", kRescueLGRTooDeep);
            if (context.StreamFailed()) return;
        } else {
            LGRDepth depth;
            LGRs->ReadGeometries(context, stream);
            if (context.StreamFailed()) return;
        }
    }
    if (context.ReadFileVersion >= 37) {
        RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
            auto text = [&](char*& field) {
                RescueString read;
                value.ReadString(read);
                char* copy = CopyText(read.GetText());
                std::free(field);
                field = copy;
            };
            if (std::strcmp(key, "dirtyMinMax") == 0) {
                DirtyMinMax = value.ReadShort();
            } else if (std::strcmp(key, "minMax") == 0) {
                for (float& m : MinMax) m = value.ReadFloat();
            } else if (std::strcmp(key, "referenceName") == 0) {
                text(ReferenceName);
            } else if (std::strcmp(key, "lgrSetName") == 0) {
                text(LgrSetName);
            } else if (std::strcmp(key, "lgrStartTime") == 0) {
                text(LgrStartTime);
            } else if (std::strcmp(key, "lgrEndTime") == 0) {
                text(LgrEndTime);
            } else if (std::strcmp(key, "properties") == 0) {
                PropertiesId = value.ReadInt();
            }
        });
    }
}

void RescueGeometry::ReadWeights(RescueIOContext& context, FILE* stream, int axis, int& length,
                                 double*& weights) {
    std::free(weights);
    weights = nullptr;
    length = context.ReadInt(stream);
    if (context.StreamFailed() || length <= 0) return;
    // One weight per node plane of the refinement's own axis. Run-length
    // coding stores a run of equal weights in a few bytes, so the count is
    // held to the axis's node count (of a grid that can size anything), and
    // only beyond it to one value per byte left; the block never exceeds
    // what one array may take.
    const int64_t nodes = Grid && Grid->IsValid() ? AxisCount(Grid, axis) : -1;
    const bool fits =
        (nodes >= 0 && length <= nodes) || RescueStreamCanHold(context, stream, length, 1);
    if (!fits) {
        length = 0;
        RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
        return;
    }
    if (!context.ClaimArray(length, sizeof(double), kRescueGeometryRecord) ||
        (context.ReadFileVersion < 36 &&
         !context.ClaimArray(length, sizeof(float), kRescueGeometryRecord))) {
        length = 0;
        return;
    }
    weights = static_cast<double*>(RescueAllocateOrThrow(length, sizeof(double), true));
    if (context.ReadFileVersion >= 36) {
        context.ReadDoubleArray(weights, length, 1, stream);
        return;
    }
    float* floats = static_cast<float*>(RescueAllocateOrThrow(length, sizeof(float), true));
    try {
        context.ReadFloatArray(floats, length, 1, stream);
    } catch (...) {
        std::free(floats);
        throw;
    }
    for (int n = 0; n < length; ++n) weights[n] = floats[n];
    std::free(floats);
}

// Readers of versions 33 to 35 read the weights as floats, from 36 on as
// doubles: each write version gets the form its readers expect.
void RescueGeometry::WriteWeights(RescueIOContext& context, FILE* stream, int length,
                                  const double* weights) {
    context.WriteInt(length, stream);
    if (length <= 0 || !weights) return;
    if (context.FileVersion >= 36) {
        context.WriteDoubleArray(weights, length, 1, stream);
        return;
    }
    float* floats = static_cast<float*>(RescueAllocateOrThrow(length, sizeof(float)));
    for (int n = 0; n < length; ++n) floats[n] = static_cast<float>(weights[n]);
    context.WriteFloatArray(floats, length, 1, stream);
    std::free(floats);
}

void RescueGeometry::WriteKeyedBlock(RescueIOContext& context, FILE* stream) {
    {
        RescuePropertyValue value(context, 4);
        value.AppendShort(DirtyMinMax);
        RescueWriteBlockEntry(context, stream, "dirtyMinMax", value);
    }
    {
        RescuePropertyValue value(context, 32);
        for (float m : MinMax) value.AppendFloat(m);
        RescueWriteBlockEntry(context, stream, "minMax", value);
    }
    const std::pair<const char*, const char*> texts[] = {{"referenceName", ReferenceName},
                                                         {"lgrSetName", LgrSetName},
                                                         {"lgrStartTime", LgrStartTime},
                                                         {"lgrEndTime", LgrEndTime}};
    for (const auto& [key, text] : texts) {
        if (!text) continue;
        RescuePropertyValue value(context, 16);
        value.AppendString(text);
        RescueWriteBlockEntry(context, stream, key, value);
    }
    RescueWriteDataContainerEntry(context, stream, Model, DataContainerSet, PropertiesId);
    RescueWriteEmptyKeyedBlock(context, stream);
}

void RescueGeometry::Write(FILE* file) {
    RescueIOContext& context = Context();
    if (context.FileVersion < 14) {
        // Before version 14 the record is the body; a body not in memory
        // is read for it.
        const bool wasLoaded = Loaded != 0;
        if (!wasLoaded && Model) {
            ContextForm form(context);
            Loaded = 1;
            // The newest body: the file this session last wrote, else the
            // source's.
            if (ReadGeometryFile(Model->DataBasePath(id), 0)) {
                RelinkLists();
            } else {
                FailBody();
            }
        }
        WriteData(file, 1);
        if (!wasLoaded) Unload();
        return;
    }

    context.WriteComment("; Geometry", file);
    context.WriteInt(id, file);
    if (Grid) {
        Grid->Write(context, file);
    } else {
        // A geometry read inline that never got its grid: an empty one
        // keeps the record readable.
        RescueGrid empty(context, 0, 0, 0, 0, 0, 0, 0);
        empty.Write(context, file);
    }
    if (context.FileVersion > 27) {
        context.WriteInt(GeometryUnits->Count(), file);
        for (int n = 0; n < GeometryUnits->Count(); ++n)
            static_cast<RescueGeometryUnit*>(GeometryUnits->GetItem(n))->WriteRecord(context, file);
        Properties->WriteProperties<RescueProperty>(context, file);
    }
    if (context.FileVersion > 32) {
        for (int v : {ReferenceID, LGRType, LGRGridType, ParentILowBound, ParentICount,
                      ParentJLowBound, ParentJCount, ParentKLowBound, ParentKCount})
            context.WriteInt(v, file);
        WriteWeights(context, file, XWeightLength, XWeight);
        WriteWeights(context, file, YWeightLength, YWeight);
        WriteWeights(context, file, ZWeightLength, ZWeight);
        context.WriteInt(LGRs->Count(), file);
        for (int n = 0; n < LGRs->Count(); ++n)
            static_cast<RescueGeometry*>(LGRs->GetItem(n))->Write(file);
    }
    if (context.FileVersion >= 37) WriteKeyedBlock(context, file);

    // A model written to another place than it was read from needs its
    // geometry files there too, deferred or not.
    const bool newPlace = Model && Model->WritesElsewhere(id);
    bool copied = true;
    if (Loaded) {
        const bool loadAtRelink = Model && Model->LoadGeometryAtRelink == 1;
        if (loadFailed_) {
            // The body could not be read: there is nothing to write there.
            copied = false;
        } else if (context.DeferGeometryData == 0 || Modified == 1 || loadAtRelink ||
                   !hasOwnFile_ || newPlace) {
            copied = WriteGeometryFile() == 1;
        }
    } else if (newPlace && Model->WroteHere(id)) {
        // The new place holds the newest file, from this session, newer
        // than the source's and any other: nothing is copied over it.
    } else if (Model && hasOwnFile_ && (Model->LoadGeometryAtRelink != 0 || newPlace)) {
        Loaded = 1;
        bool read = false;
        {
            ContextForm form(context);
            read = ReadGeometryFile(Model->DataBasePath(id), 0) != 0;
        }
        // The body is read only for the copy and let go again, whether or
        // not it could be written: the source still holds it.
        if (read) {
            RelinkLists();
            copied = WriteGeometryFile() == 1;
        } else {
            copied = false;
        }
        Unload();
    }
    // Made in memory and let go before its first write: the record names a
    // file that was never there, and there is nothing to copy.
    const bool neverWritten = !hasOwnFile_ && (!Loaded || loadFailed_);
    if (neverWritten) context.AppendErrorFormat(kRescueBodyNeverWritten, id);
    if (!copied && newPlace && !neverWritten) {
        RescueSideFile::ReportCopyFailure(context, RescueSideFile::GeometryFile, "Geometry", id,
                                          Model->DataBasePath(id), Model->BasePath);
    }
    if (context.FileVersion >= 23 && context.FileVersion <= 27) WriteGeometryWireframeFile();
}

// --- the body ------------------------------------------------------------------

void RescueGeometry::FreePillars() {
    if (Pillars) {
        for (int64_t n = 0; n < tableSlots_; ++n) delete Pillars[n];
        std::free(Pillars);
    }
    Pillars = nullptr;
    tableSlots_ = 0;
    // The pillars that lay in it are gone.
    pillarBlock_.reset();
}

void RescueGeometry::DeleteBodyLists() {
    RescueDeleteList(SurfaceCells);
    RescueDeleteList(SurfaceToGrids);
    RescueDeleteList(StairSteppedFaults);
    RescueDeleteList(WellboreCells);
    SurfaceCells = new RescueObjectList();
    SurfaceToGrids = new RescueObjectList();
    StairSteppedFaults = new RescueObjectList();
    WellboreCells = new RescueObjectList();
}

void RescueGeometry::DeleteLGRParts() {
    delete ParametricLGRMap;
    ParametricLGRMap = nullptr;
    if (InterfaceSurfaceDescs) RescueClearInterfaceSurfaceDescs(*InterfaceSurfaceDescs);
    delete UnstructuredGrid;
    UnstructuredGrid = nullptr;
    delete RadialGrid;
    RadialGrid = nullptr;
}

void RescueGeometry::FailBody() {
    FreePillars();
    std::free(LayerValues);
    LayerValues = nullptr;
    MaxPillarKind = 0;
    Loaded = 1;
    loadFailed_ = true;
}

bool RescueGeometry::BodyFitsGrid(RescueIOContext& context, int ni, int nj, int nk) {
    const int gi = AxisCount(Grid, 0), gj = AxisCount(Grid, 1), gk = AxisCount(Grid, 2);
    if (Grid && Grid->Axes.Count() == 3 && ni == gi && nj == gj && nk == gk) return true;
    context.AppendErrorFormat(kRescueGeometryDimensions, ni, nj, nk, gi, gj, gk);
    return false;
}

void RescueGeometry::ReadData(RescueIOContext& context, FILE* file, int mode) {
    DeleteBodyLists();
    Loaded = 1;
    loadFailed_ = false;
    FreePillars();
    std::free(LayerValues);
    LayerValues = nullptr;
    bodyNI_ = bodyNJ_ = bodyNK_ = 0;

    MissingValue = context.ReadFloat(file);
    int nk = 0;
    const bool cornerPoint = CornerPointBodyAt(context.ReadFileVersion);
    if (cornerPoint) {
        const int ni = context.ReadInt(file);
        const int nj = context.ReadInt(file);
        nk = context.ReadInt(file);
        if (context.StreamFailed()) return FailBody();
        if (Grid && !BodyFitsGrid(context, ni, nj, nk)) {
            context.SetStreamFailure();
            return FailBody();
        }
        // Each column takes at least its kind; the layer count sizes
        // run-length coded pillar arrays: besides the grid it is held to at
        // most one value per byte left.
        const int64_t columns = static_cast<int64_t>(ni) * nj;
        if (ni < 0 || nj < 0 || nk < 0 || columns > INT32_MAX ||
            !RescueCountFits(context, file, columns, RescueValueKind::Int) ||
            !RescueStreamCanHold(context, file, nk, 1)) {
            RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
            return FailBody();
        }
        bodyNI_ = ni, bodyNJ_ = nj, bodyNK_ = nk;
        JDimension = nj;
        KDimension = nk;
        MaxPillarKind = 0;
        Pillars = static_cast<RescueGeometryObject**>(
            RescueAllocateOrThrow(columns, sizeof(RescueGeometryObject*), true));
        tableSlots_ = columns;
        LayerValues = static_cast<int32_t*>(RescueAllocateOrThrow(nk, sizeof(int32_t), true));
        pillarBlock_ =
            std::make_unique<RescuePillarBlock>(PillarBlockBytes(context, file, columns, nk));
        const int runLength = mode > 1 ? 1 : 0;
        // Coordinate lines in their common binary form are taken whole from
        // the stream's buffer; every other record is read by its kind.
        const auto lines = RescueCoordinateLine::FormOfRecords(context, runLength, nk);
        for (int64_t slot = 0; slot < columns && !context.StreamFailed(); ++slot) {
            if (lines.on) {
                if (RescueCoordinateLine* line =
                        RescueCoordinateLine::TakeWhole(context, file, lines, *pillarBlock_)) {
                    Pillars[slot] = line;
                    MaxPillarKind = std::max<int>(MaxPillarKind, RescueKindCoordinateLine);
                    continue;
                }
                if (context.StreamFailed()) break;
            }
            int kind = 0;
            if (!RescueTakeBinaryInt(context, file, kind)) kind = context.ReadInt(file);
            if (context.StreamFailed()) break;
            if (kind < RescueNoPillar || kind > RescueKindPillar) {
                context.AppendErrorFormat(kRescueBadPillarKind, kind);
                context.SetStreamFailure();
                return FailBody();
            }
            Pillars[slot] = ReadPillar(context, kind, nk, file, runLength, *pillarBlock_);
            if (kind > MaxPillarKind) MaxPillarKind = kind;
        }
        if (context.StreamFailed()) return FailBody();
    } else {
        JDimension = 0;
        KDimension = 0;
        MaxPillarKind = 0;
    }

    SurfaceCells->ReadSurfaceCells(context, file);
    WellboreCells->ReadWellboreCells(context, file);

    TopReferenceSurfaceId = BottomReferenceSurfaceId = 0;
    TopOffset = BottomOffset = KLayerThickness = 0;
    LapType = 0;
    if (cornerPoint && context.ReadFileVersion >= 5) {
        if (nk > 0) context.ReadIntArray(LayerValues, nk, 0, file);
        TopReferenceSurfaceId = context.ReadInt(file);
        BottomReferenceSurfaceId = context.ReadInt(file);
        TopOffset = context.ReadFloat(file);
        BottomOffset = context.ReadFloat(file);
        KLayerThickness = context.ReadFloat(file);
        LapType = context.ReadInt(file);
    }
    if (context.StreamFailed()) return FailBody();

    if (context.ReadFileVersion >= 14) {
        delete CellStatusArray;
        CellStatusArray = nullptr;
        CellStatusArray = new RescueBitArray(context, file);
        if (mode < 3) WriteCounter = context.ReadInt(file);
    }
    if (context.ReadFileVersion >= 15 && context.ReadFileVersion <= 21 && !context.StreamFailed()) {
        if (context.ReadInt(file) == 1 && !context.StreamFailed())
            SetColor(new RescueColor(context, file));
    }
    if (context.ReadFileVersion >= 20 && !context.StreamFailed())
        SurfaceToGrids->ReadSurfaceToGrids(context, file);
    if (context.ReadFileVersion >= 30 && !context.StreamFailed())
        StairSteppedFaults->ReadStairSteppedFaults(context, file);
    if (context.ReadFileVersion >= 33 && !context.StreamFailed()) {
        DeleteLGRParts();
        if (context.ReadInt(file) == 1 && !context.StreamFailed()) {
            ParametricLGRMap = new RescueParametricLGRMap(context, file);
            ParametricLGRMap->SetGeometry(this);
        }
        if (!context.StreamFailed()) {
            RescueReadInterfaceSurfaceDescs(*InterfaceSurfaceDescs, context, file);
            RescueSetInterfaceSurfaceDescsGeometry(*InterfaceSurfaceDescs, this);
        }
        if (!context.StreamFailed() && context.ReadInt(file) == 1 && !context.StreamFailed()) {
            UnstructuredGrid = new RescueUnstructuredGrid(context, file);
            UnstructuredGrid->SetGeometry(this);
        }
        if (!context.StreamFailed() && context.ReadInt(file) == 1 && !context.StreamFailed()) {
            RadialGrid = new RescueRadialGrid(context, file);
            RadialGrid->SetGeometry(this);
        }
    }
    RescueReadRecordEnd(context, file);
    if (context.StreamFailed()) FailBody();
}

// The grid type is part of the record from version 33 on. A body of an
// older version is always a corner-point body, whatever grid type the
// geometry has in memory: that is the body the version's readers take.
bool RescueGeometry::CornerPointBodyAt(int version) const {
    return LGRGridType == 0 || version < 33;
}

bool RescueGeometry::SetGrid(RescueGrid* grid) {
    if (grid != Grid) {
        // The pillar table is sized by the body, not by the grid it had.
        delete Grid;
        Grid = grid;
    }
    if (!Grid || LGRGridType != 0 || !Loaded || loadFailed_ || !Pillars) return !loadFailed_;
    if (BodyFitsGrid(Context(), bodyNI_, bodyNJ_, bodyNK_)) return true;
    FailBody();
    return false;
}

bool RescueGeometry::GridSizedBodyFits(const RescueIOContext& context) const {
    const int64_t columns = static_cast<int64_t>(WrittenCount(Grid, 0)) * WrittenCount(Grid, 1);
    const int64_t layers = WrittenCount(Grid, 2);
    const int64_t statuses =
        (context.FileVersion >= 14 && Grid && Grid->IsValid()) ? Grid->NodeCount(0) : 0;
    const int64_t limit = context.MaxArrayBytes < 0 ? 0 : context.MaxArrayBytes;
    const auto fits = [&](int64_t count, int64_t bytesPerFour) {
        return count >= 0 && count / 4 <= limit / bytesPerFour;
    };
    return fits(columns, 4 * sizeof(int32_t)) && columns <= INT_MAX &&
           fits(layers, 4 * sizeof(int32_t)) && fits(statuses, 1) && statuses <= INT_MAX;
}

void RescueGeometry::WriteEmptyBody(RescueIOContext& context, FILE* file) {
    // Nothing of the body is in memory, so nothing of it is made up: every
    // column is written without a pillar, every layer value and cell status
    // as 0, with the grid's dimensions, so that the record still fits its
    // grid when it is read back. A grid that claims more than one array of
    // the body could ever be read as (the context's MaxArrayBytes) gets a
    // body of nothing instead (dimensions 0): writing it would be a long
    // write of zeros that no reader takes. The record's own fields (the
    // reference-surface ids, offsets, lap type and colour) are written as
    // they stand. Every field the version holds is there, so whatever
    // follows in the stream stays in place.
    context.AppendErrorFormat(kRescueEmptyBodyWritten, id);
    int ni = WrittenCount(Grid, 0), nj = WrittenCount(Grid, 1), nk = WrittenCount(Grid, 2);
    const int64_t statuses =
        (context.FileVersion >= 14 && Grid && Grid->IsValid()) ? Grid->NodeCount(0) : 0;
    const bool cornerPoint = CornerPointBodyAt(context.FileVersion);
    const bool gridSized = cornerPoint && GridSizedBodyFits(context);
    if (!gridSized) ni = nj = nk = 0;
    context.WriteComment("; Rescue Geometry", file);
    context.WriteFloat(MissingValue, file);
    if (cornerPoint) {
        context.WriteInt(ni, file);
        context.WriteInt(nj, file);
        context.WriteInt(nk, file);
        const int64_t written = static_cast<int64_t>(ni) * nj;
        for (int64_t n = 0; n < written; ++n) context.WriteInt(RescueNoPillar, file);
    }
    context.WriteInt(0, file); // surface cells
    context.WriteInt(0, file); // wellbore cells
    if (cornerPoint && context.FileVersion >= 5) {
        for (int k = 0; k < nk; ++k) context.WriteInt(0, file);
        context.WriteInt(TopReferenceSurfaceId, file);
        context.WriteInt(BottomReferenceSurfaceId, file);
        context.WriteFloat(TopOffset, file);
        context.WriteFloat(BottomOffset, file);
        context.WriteFloat(KLayerThickness, file);
        context.WriteInt(LapType, file);
    }
    if (context.FileVersion >= 14)
        RescueBitArray(context, gridSized ? static_cast<int>(statuses) : 0, 2).Write(file);
    if (context.FileVersion >= 15 && context.FileVersion <= 21) {
        context.WriteInt(Color ? 1 : 0, file);
        if (Color) Color->Write(context, file);
    }
    if (context.FileVersion >= 20) context.WriteInt(0, file); // surface-to-grid maps
    if (context.FileVersion >= 30) context.WriteInt(0, file); // stair-stepped faults
    if (context.FileVersion > 32) {
        // No parametric map, interface descriptions, unstructured or radial grid.
        for (int n = 0; n < 4; ++n) context.WriteInt(0, file);
    }
    RescueWriteRecordEnd(context, file);
}

void RescueGeometry::WriteData(FILE* file, int mode) {
    RescueIOContext& context = Context();
    if (!Loaded) Load();
    if (!Loaded || loadFailed_) {
        // No body in memory: it failed to load, or there is no file to load
        // it from. The geometry file is never rewritten from such a body
        // (WriteGeometryFile refuses); the inline record gets the empty one.
        WriteEmptyBody(context, file);
        return;
    }
    context.WriteComment("; Rescue Geometry", file);
    context.WriteFloat(MissingValue, file);
    int ni = WrittenCount(Grid, 0), nj = WrittenCount(Grid, 1), nk = WrittenCount(Grid, 2);
    const int runLength = mode > 1 ? 1 : 0;
    const bool cornerPoint = CornerPointBodyAt(context.FileVersion);
    // A refinement of another grid type has no pillar table: written where
    // the version has no grid type, every column is without a pillar. Its
    // grid was never held to a body, so one that claims more than a body
    // could be read as gets a body of nothing, as an empty body does.
    const bool noTable = cornerPoint && !Pillars && IsNonCPG();
    const bool nothing = noTable && !GridSizedBodyFits(context);
    if (nothing) {
        context.AppendErrorFormat(kRescueGridTooLargeForBody, id);
        ni = nj = nk = 0;
    }
    if (cornerPoint) {
        context.WriteInt(ni, file);
        context.WriteInt(nj, file);
        context.WriteInt(nk, file);
        const int64_t vertices = Grid ? Grid->Vertices() : 0;
        for (int i = 0; i < ni; ++i) {
            for (int j = 0; j < nj; ++j) {
                if (noTable) {
                    context.WriteInt(RescueNoPillar, file);
                    continue;
                }
                const int64_t slot = static_cast<int64_t>(i) * JDimension + j;
                if (slot < 0 || slot >= vertices || slot >= tableSlots_)
                    throw RescueException(kRescueOffTheGrid);
                RescueGeometryObject* pillar = Pillars ? Pillars[slot] : nullptr;
                if (!pillar || (pillar->Kind() == RescueKindPillar && context.FileVersion < 34)) {
                    context.WriteInt(RescueNoPillar, file);
                    continue;
                }
                context.WriteInt(pillar->Kind(), file);
                pillar->Write(context, nk, file, runLength);
            }
        }
    }
    SurfaceCells->WriteAll<RescueSurfaceCell>(context, file);
    WellboreCells->WriteAll<RescueWellboreCell>(context, file);
    // The layer values, reference surfaces, offsets and lap type are there
    // from version 5 on.
    if (cornerPoint && context.FileVersion >= 5) {
        for (int k = 0; k < nk; ++k)
            context.WriteInt(LayerValues && k < KDimension ? LayerValues[k] : 0, file);
        // A surface that did not resolve keeps the id it was read with.
        context.WriteInt(TopReferenceSurface ? TopReferenceSurface->id : TopReferenceSurfaceId,
                         file);
        context.WriteInt(
            BottomReferenceSurface ? BottomReferenceSurface->id : BottomReferenceSurfaceId, file);
        context.WriteFloat(TopOffset, file);
        context.WriteFloat(BottomOffset, file);
        context.WriteFloat(KLayerThickness, file);
        context.WriteInt(LapType, file);
    }
    if (context.FileVersion >= 14) {
        if (nothing) {
            RescueBitArray(context, 0, 2).Write(file);
        } else {
            if (!CellStatusArray)
                CellStatusArray = new RescueBitArray(context, Grid ? Grid->NodeCount(0) : 0, 2);
            CellStatusArray->Write(file);
        }
    }
    if (context.FileVersion >= 15 && context.FileVersion <= 21) {
        context.WriteInt(Color ? 1 : 0, file);
        if (Color) Color->Write(context, file);
    }
    if (context.FileVersion >= 20) SurfaceToGrids->WriteAll<RescueSurfaceToGrid>(context, file);
    if (context.FileVersion >= 30)
        StairSteppedFaults->WriteAll<RescueStairSteppedFault>(context, file);
    if (context.FileVersion > 32) {
        context.WriteInt(ParametricLGRMap ? 1 : 0, file);
        if (ParametricLGRMap) ParametricLGRMap->Write(context, file);
        RescueWriteInterfaceSurfaceDescs(*InterfaceSurfaceDescs, context, file);
        context.WriteInt(UnstructuredGrid ? 1 : 0, file);
        if (UnstructuredGrid) UnstructuredGrid->Write(context, file);
        context.WriteInt(RadialGrid ? 1 : 0, file);
        if (RadialGrid) RadialGrid->Write(context, file);
    }
    RescueWriteRecordEnd(context, file);
}

void RescueGeometry::Unload() {
    DeleteBodyLists();
    FreePillars();
    std::free(LayerValues);
    LayerValues = nullptr;
    Loaded = 0;
    loadFailed_ = false;
}

// --- the geometry file -----------------------------------------------------------

int16_t RescueGeometry::ReadGeometryFile(const char* basePath, int16_t skipBody) {
    if (!Model || !Model->IOContext) return 0;
    RescueIOContext& context = *Model->IOContext;
    ContextForm form(context);
    RescueSideFile side(Model->SideFileOwner(), RescueSideFile::GeometryFile);
    const std::string name = RescueSideFile::Name(basePath, id);
    // The body is read in the layout of the version it was written at: the
    // model's read version, or the version this session last wrote it at.
    context.ReadFileVersion = Model->SideFileVersion(name);
    if (!side.OpenForReading(name.c_str())) return 0;
    FILE* file = side.Stream();
    const int version = side.Version();
    const bool whole = side.ReadBody([&] {
        if (version >= 3) WriteCounter = context.ReadInt(file);
        if (!skipBody) ReadData(context, file, version);
    });
    const bool failed = !whole || context.StreamFailed();
    side.Close();
    if (failed) {
        context.AppendErrorFormat("Unable to read Rescue Geometry File:%s", name.c_str());
        if (!skipBody) FailBody();
        return 0;
    }
    return 1;
}

int16_t RescueGeometry::WriteGeometryFile() {
    if (!Model || !Model->IOContext) return 0;
    // The body is read before its file is replaced; one that cannot be
    // read is never written in place of the file.
    if (!Loaded) Load();
    if (!Loaded || loadFailed_) return 0;
    RescueIOContext& context = *Model->IOContext;
    ContextForm form(context);
    RescueSideFile side(Model->SideFileOwner(), RescueSideFile::GeometryFile);
    const std::string name = RescueSideFile::Name(Model->BasePath, id);
    if (!side.OpenForWriting(name.c_str(), RescueSideFile::GeometryFile.Version)) return 0;
    int counter = WriteCounter;
    side.WriteCounter(counter);
    WriteData(side.Stream(), RescueSideFile::GeometryFile.Version);
    side.WriteEndRecord();
    if (!side.Finish()) return 0;
    WriteCounter = counter;
    hasOwnFile_ = true;
    Model->NoteSideFileWritten(id, context.FileVersion);
    return 1;
}

int16_t RescueGeometry::WriteGeometryWireframeFile() {
    if (!Model || !Model->IOContext) return 0;
    RescueIOContext& context = *Model->IOContext;
    ContextForm form(context);
    context.FileVersion = Model->WriteVersion;
    RescueSideFile side(Model->SideFileOwner(), RescueSideFile::GeometryWireframeFile);
    const std::string name = RescueSideFile::Name(Model->BasePath, id) + ".wireframe";
    if (!side.OpenForWriting(name.c_str(), Model->WriteVersion)) return 0;
    for (int n = 0; n < 4; ++n) context.WriteInt(0, side.Stream());
    side.WriteEndRecord();
    return side.Finish() ? 1 : 0;
}

int16_t RescueGeometry::Load() {
    if (Loaded == 1) Unload();
    if (!Model || !Model->BasePath || !Model->IOContext) return 0;
    Model->IOContext->ReadFileVersion = Model->ReadVersion;
    Loaded = 1;
    loadFailed_ = false;
    // A body that only ever lived in memory has no file to miss: the load
    // fails without naming one.
    const bool noFileYet =
        !hasOwnFile_ && !RescueNameTaken(RescueSideFile::Name(Model->BasePath, id).c_str());
    const int16_t read = noFileYet ? 0 : ReadGeometryFile(Model->BasePath, 0);
    if (!read) {
        FailBody();
        return 0;
    }
    RelinkLists();
    Modified = 0;
    for (RescueReferenceSurface* surface : {TopReferenceSurface, BottomReferenceSurface}) {
        RescueIJSurface* ijSurface = surface ? surface->FirstIJSurface() : nullptr;
        RescueTripletArray* triplets = ijSurface ? ijSurface->TripletArray : nullptr;
        if (triplets && !triplets->Loaded && triplets->Model) triplets->Load();
    }
    return read;
}

// --- relinking -------------------------------------------------------------------

void RescueGeometry::Relink(RescueObject* owner) {
    RescueModel* model = nullptr;
    if (owner && owner->typeCode == RescueTypeBlockUnit) {
        OwnerBlockUnit = RescueAsBlockUnit(owner);
        model = OwnerBlockUnit ? OwnerBlockUnit->GetModel() : nullptr;
    } else if (owner && owner->typeCode == RescueTypeGeobodyPart) {
        OwnerGeobodyPart = dynamic_cast<RescueGeobodyPart*>(owner);
        RescueGeobody* geobody = OwnerGeobodyPart ? OwnerGeobodyPart->geobody : nullptr;
        model = geobody ? geobody->GetModel() : nullptr;
    } else if (RescueGeometry* parent = RescueAsGeometry(owner)) {
        ParentGeometry = parent;
        model = parent->Model;
    } else if (owner && owner->typeCode == RescueTypeModel) {
        model = dynamic_cast<RescueModel*>(owner);
    }
    // An owner that cannot name its model yet leaves the model being read.
    if (!model && context_) model = context_->CurrentModel;
    Model = model;
    for (int n = 0; n < LGRs->Count(); ++n)
        static_cast<RescueGeometry*>(LGRs->GetItem(n))->Relink(this);
    if (Grid) Grid->Relink(Model);
    // A body loaded here relinks the lists once it is read; they are relinked
    // here only when no load runs or the load fails, so that no item is
    // relinked twice (a property would read, or miss, its file twice).
    if (Model && Model->LoadGeometryAtRelink != 0 && Loaded == 0 && Load()) return;
    RelinkLists();
}

void RescueGeometry::RelinkLists() {
    SurfaceCells->RelinkAll(this);
    GeometryUnits->RelinkAll(this);
    Properties->RelinkAll(this);
    SurfaceToGrids->RelinkAll(this);
    StairSteppedFaults->RelinkAll(this);
    {
        RescueIdIndexPass wellbores(Model ? Model->Wellbores : nullptr);
        WellboreCells->RelinkAll(this);
    }
    // Only a reference surface (or a block-unit horizon surface, which is
    // one) places the pillar-less columns; any other object answers null.
    auto surface = [&](int surfaceId) -> RescueReferenceSurface* {
        if (surfaceId == 0 || !Model) return nullptr;
        RescueObject* found = Model->FindReferenceSurface(surfaceId);
        return found && found->IsA(RescueTypeReferenceSurface)
                   ? dynamic_cast<RescueReferenceSurface*>(found)
                   : nullptr;
    };
    if (TopReferenceSurfaceId != 0) TopReferenceSurface = surface(TopReferenceSurfaceId);
    if (BottomReferenceSurfaceId != 0) BottomReferenceSurface = surface(BottomReferenceSurfaceId);
}

void RescueObjectList::ReadGeometries(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueGeometry>(context, stream);
}

// --- typed lookup ---------------------------------------------------------------------

RescueGeometry* RescueAsGeometry(RescueObject* object) {
    return object && object->typeCode == RescueTypeGeometry ? dynamic_cast<RescueGeometry*>(object)
                                                            : nullptr;
}
