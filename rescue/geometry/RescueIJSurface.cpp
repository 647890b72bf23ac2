/*
 * Reads IJ surfaces, surface cells and surface-to-grid maps, and keeps the links between an IJ
 * surface and the objects that refer to it in both directions. An IJ surface reads its grid, its
 * triplet array and an optional face-status bit array, and it owns four sets. Cells and maps find
 * their IJ surface when they are relinked with their geometry: they go through the geometry's
 * model and a reference whose meaning depends on the file version, then join the matching set
 * through AttachTo. When an IJ surface is released, the members of its sets forget it before the
 * sets are freed. A cell or map destroyed first removes itself from the set instead. Writing uses
 * the model's context when the geometry has a model, and otherwise the context the object was read
 * with.
 */
#include "geometry/RescueIJSurface.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueWellbore.h"
#include "model/RescueWireframe.h"

#include <cstdlib>
#include <cstring>

namespace {

// The only point count a surface-cell record may give with points. A cell with any other count
// reads no floats and writes 0.
constexpr int kPointCount = 8;

// From version 23 on a reference names the IJ surface itself; older ones
// name the surface whose first IJ surface is meant. Only an IJ surface is
// taken.
RescueIJSurface* ResolveIJSurface(RescueModel* model, int surfaceId) {
    if (!model) return nullptr;
    // Takes the version from the model's context when the model has one, and otherwise the version
    // the model was read with.
    const int version = model->IOContext ? model->IOContext->ReadFileVersion : model->ReadVersion;
    RescueObject* found = nullptr;
    // Example: at version 23, reference 12 looks up IJ surface 12. At version 22 it looks up
    // surface 12 and takes that surface's first IJ surface.
    if (version > 22) {
        found = model->FindIJSurface(surfaceId);
    } else if (RescueSurface* surface = RescueAsSurface(model->FindSurface(surfaceId))) {
        found = surface->FirstIJSurface();
    }
    // The lookup may return an object of another type, so IsA is checked before the cast, and such
    // an object gives null.
    if (!found || !found->IsA(RescueTypeIJSurface)) return nullptr;
    return dynamic_cast<RescueIJSurface*>(found);
}

// The reference a cell or map writes: below version 23 the id of the
// surface that holds the IJ surface, from 23 the IJ surface's own id; the
// reference as read when there is no such object.
int SurfaceReference(const RescueIOContext& context, RescueIJSurface* ijSurface, int asRead) {
    if (!ijSurface) return asRead;
    // This is decided by FileVersion, the version being written, not the one read. A cell read at
    // version 22 and written at 23 therefore switches from the surface's id to the IJ surface's
    // own id.
    if (context.FileVersion >= 23) return ijSurface->id;
    return ijSurface->Surface ? ijSurface->Surface->id : asRead;
}

void EndRecord(RescueIOContext& context, FILE* file) {
    RescueReadRecordEnd(context, file);
}

// Clears the IJ-surface pointer of every member of one of an IJ surface's
// sets, through the member's own class.
template <class Member> void ForgetAll(RescueTypedSet* set) {
    // A null set, as before Read or after Release, is skipped.
    if (!set) return;
    for (int i = 0; i < set->Count(); ++i) {
        // Members of other types in the set are passed over.
        if (auto* member = dynamic_cast<Member*>(set->GetItem(i))) member->ForgetIJSurface();
    }
}

} // namespace

void RescueObjectList::ReadIJSurfaces(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueIJSurface>(context, stream);
}

void RescueObjectList::ReadSurfaceCells(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueSurfaceCell>(context, stream);
}

void RescueObjectList::ReadSurfaceToGrids(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueSurfaceToGrid>(context, stream);
}

void RescueObjectList::ResetSurfaceCellSets() {
    // Each cell asks its IJ surface to detach all of that surface's cells, including cells held in
    // other lists. A later cell on the same IJ surface then has a null pointer and is skipped.
    for (int i = 0; i < count; ++i) {
        auto* cell = dynamic_cast<RescueSurfaceCell*>(GetItem(i));
        if (cell && cell->IJSurface) cell->IJSurface->DetachSurfaceCells();
    }
}

// --- IJ surfaces ------------------------------------------------------------------------

RescueIJSurface::RescueIJSurface(RescueIOContext& context, FILE* file)
    : RescueHistoryObject(context, RescueTypeIJSurface) {
    // The grid would register itself by id as soon as its own record is
    // read; it is registered here instead, once the whole IJ-surface record
    // is read, so that a record that throws leaves no freed grid behind.
    RescueIdRegistry* gridRegistry = context.GridRegistry;
    // With the registry cleared, the grid read inside Read finds none and does not register
    // itself.
    context.GridRegistry = nullptr;
    try {
        Read(context, file);
    } catch (...) {
        // The registry is restored before the rethrow so the context is left as it was found.
        // Release then frees the grid and the sets read so far.
        context.GridRegistry = gridRegistry;
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
    context.GridRegistry = gridRegistry;
    // Grid is null when the stream failed before the grid record, and then nothing is registered.
    if (gridRegistry && Grid) gridRegistry->Add(Grid);
}

void RescueIJSurface::Read(RescueIOContext& context, FILE* file) {
    // The sets are created first so that Release, AttachTo and the add and remove methods find
    // them even when reading stops early.
    SurfaceCells = new RescueTypedSet;
    SurfaceToGrids = new RescueTypedSet;
    StairSteppedFaults = new RescueTypedSet;
    WellboreSurfaces = new RescueTypedSet;
    // Records before version 23 hold no id, and the object keeps the one it took from the counter.
    if (context.ReadFileVersion > 22) ReadId(context, file);
    // A failed stream stops reading here. The object is kept, and Grid or TripletArray may be
    // null.
    if (context.StreamFailed()) return;
    Grid = new RescueGrid(context, file);
    if (context.StreamFailed()) return;
    TripletArray = new RescueTripletArray(context, file);
    TripletArray->Grid = Grid;
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
            // Every key other than "faceStatus" is ignored.
            if (std::strcmp(key, "faceStatus") != 0) return;
            auto* status = new RescueBitArray(context, value);
            // A repeated key replaces the earlier bit array, so only the last one is kept.
            delete FaceStatus;
            FaceStatus = status;
        });
    }
}

int16_t RescueIJSurface::IsA(int code) {
    return code == RescueTypeIJSurface ? 1 : RescueHistoryObject::IsA(code);
}

RescueIJSurface::~RescueIJSurface() {
    Release();
}

void RescueIJSurface::Release() {
    // The objects in the sets belong to geometries and wellbores, which may
    // outlive this surface: each forgets it first.
    ForgetAll<RescueSurfaceCell>(SurfaceCells);
    ForgetAll<RescueSurfaceToGrid>(SurfaceToGrids);
    // Wellbore surfaces have their pointer cleared directly rather than through ForgetAll.
    if (WellboreSurfaces) {
        for (int i = 0; i < WellboreSurfaces->Count(); ++i) {
            if (auto* member = dynamic_cast<RescueWellboreSurface*>(WellboreSurfaces->GetItem(i)))
                member->IJSurface = nullptr;
        }
    }
    ForgetAll<RescueStairSteppedFault>(StairSteppedFaults);
    // Everything owned is deleted and nulled, so a second Release (the destructor after a failed
    // constructor) frees nothing twice.
    delete TripletArray;
    TripletArray = nullptr;
    delete Grid;
    Grid = nullptr;
    delete SurfaceCells;
    SurfaceCells = nullptr;
    delete SurfaceToGrids;
    SurfaceToGrids = nullptr;
    delete StairSteppedFaults;
    StairSteppedFaults = nullptr;
    delete WellboreSurfaces;
    WellboreSurfaces = nullptr;
    delete FaceStatus;
    FaceStatus = nullptr;
}

void RescueIJSurface::Relink(RescueObject* surface) {
    // Surface is null when the owner is not a surface. The grid and the triplet array are then
    // relinked with a null model.
    Surface = RescueAsSurface(surface);
    RescueModel* model = Surface ? Surface->GetModel() : nullptr;
    if (Grid) Grid->Relink(model);
    if (TripletArray) {
        TripletArray->Relink(model);
        // The triplet array is pointed back at this surface's grid after its own relink.
        TripletArray->Grid = Grid;
    }
}

float RescueIJSurface::ZAt(int i, int j) {
    if (!TripletArray) return 0;
    const float missing = TripletArray->MissingValue;
    if (!Grid) return missing;
    const RescueGridAxis* iAxis = Grid->GetAxis(0);
    const RescueGridAxis* jAxis = Grid->GetAxis(1);
    if (!iAxis || !jAxis) return missing;
    // Only a node of the grid has a Z value.
    const int64_t di = static_cast<int64_t>(i) - iAxis->LowBound;
    const int64_t dj = static_cast<int64_t>(j) - jAxis->LowBound;
    if (di < 0 || di >= iAxis->Count || dj < 0 || dj >= jAxis->Count) return missing;
    const float* z = TripletArray->GetZValue();
    if (!z) return missing;
    // Z read from the file holds ZCount values; Z built from the grid holds
    // one per node.
    const int64_t length =
        TripletArray->ZCount > 0 ? TripletArray->ZCount : TripletArray->GridNodeCount();
    const int64_t index = static_cast<int64_t>(iAxis->Count) * dj + di;
    // Guards against a file whose Z array is shorter than the grid.
    if (index >= length) return missing;
    return z[index];
}

void RescueIJSurface::AddWellboreSurface(RescueWellboreSurface* surface) {
    // After Release the set is null and the call does nothing. The same holds for removal.
    if (WellboreSurfaces) WellboreSurfaces->Add(surface);
}

void RescueIJSurface::RemoveWellboreSurface(RescueWellboreSurface* surface) {
    if (WellboreSurfaces) WellboreSurfaces->Remove(surface);
}

void RescueIJSurface::DetachSurfaceCells() {
    if (!SurfaceCells) return;
    ForgetAll<RescueSurfaceCell>(SurfaceCells);
    // The cells have already forgotten this surface, so their destructors will not try to remove
    // themselves from the emptied set.
    SurfaceCells->Reset();
}

// --- surface cells ----------------------------------------------------------------------

RescueSurfaceCell::RescueSurfaceCell(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeSurfaceCell), context_(&context) {
    // The fields are read in record order. A failed read is noticed only before the points.
    SurfaceId = context.ReadInt(file);
    A = context.ReadInt(file);
    B = context.ReadInt(file);
    C = context.ReadInt(file);
    const int points = context.ReadInt(file);
    // Points are read only for a count of exactly 8 on a good stream. Any other count leaves
    // Points null and reads no floats.
    if (points == kPointCount && !context.StreamFailed()) {
        Points = RescueAllocateFloats(kPointCount, true);
        // A throwing constructor runs no destructor, so Points is freed here before the rethrow.
        try {
            context.ReadFloatArray(Points, kPointCount, 0, file);
        } catch (...) {
            std::free(Points);
            Points = nullptr;
            throw;
        }
    }
    // The record end is read whatever the count. A throw from it again frees Points.
    try {
        EndRecord(context, file);
    } catch (...) {
        std::free(Points);
        Points = nullptr;
        throw;
    }
}

int16_t RescueSurfaceCell::IsA(int code) {
    // True only for the cell's own type code and the base object code.
    return code == RescueTypeSurfaceCell || code == RescueTypeObject ? 1 : 0;
}

RescueSurfaceCell::~RescueSurfaceCell() {
    std::free(Points);
    // Leaves the set only while still attached. A cell that was made to forget its surface skips
    // this.
    if (IJSurface && IJSurface->SurfaceCells) IJSurface->SurfaceCells->Remove(this);
}

RescueIOContext& RescueSurfaceCell::Context() {
    // A cell whose geometry belongs to a model uses the model's context; otherwise it uses the
    // stored context it was read with.
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    if (model && model->IOContext) return *model->IOContext;
    return *context_;
}

void RescueSurfaceCell::Relink(RescueObject* geometry) {
    Geometry = RescueAsGeometry(geometry);
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    // Without a model the cell keeps its current IJ surface. With one, a reference that resolves
    // to nothing detaches the cell.
    if (model) AttachTo(ResolveIJSurface(model, SurfaceId));
}

void RescueSurfaceCell::AttachTo(RescueIJSurface* ijSurface) {
    // Attaching to the current IJ surface does nothing, so the cell is never added to the same set
    // twice.
    if (ijSurface == IJSurface) return;
    if (IJSurface && IJSurface->SurfaceCells) IJSurface->SurfaceCells->Remove(this);
    IJSurface = ijSurface;
    if (IJSurface && IJSurface->SurfaceCells) IJSurface->SurfaceCells->Add(this);
}

void RescueSurfaceCell::Write(FILE* file) {
    RescueIOContext& context = Context();
    context.WriteComment("; Surface cell", file);
    context.WriteInt(SurfaceReference(context, IJSurface, SurfaceId), file);
    context.WriteInt(A, file);
    context.WriteInt(B, file);
    context.WriteInt(C, file);
    // Points are either 8 floats or absent, and they are written as count 8 with the floats, or as
    // count 0.
    if (Points) {
        context.WriteInt(kPointCount, file);
        context.WriteFloatArray(Points, kPointCount, 0, file);
    } else {
        context.WriteInt(0, file);
    }
    RescueWriteRecordEnd(context, file);
}

// --- surface-to-grid maps ---------------------------------------------------------------

RescueSurfaceToGrid::RescueSurfaceToGrid(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeSurfaceToGrid), context_(&context) {
    try {
        ReadId(context, file);
        SurfaceId = context.ReadInt(file);
        const int count = context.ReadInt(file);
        // Returns with no arrays when the id, reference or count could not be read.
        if (context.StreamFailed()) return;
        // Both arrays are plain: each value takes at least one int's bytes.
        if (!RescueStreamCanHold(context, file, 2 * static_cast<int64_t>(count),
                                 RescueMinIntBytes(context))) {
            context.AppendError(kRescueBadSurfaceToGridCount);
            context.SetStreamFailure();
            return;
        }
        // A count of 0 or below allocates nothing and leaves Count at 0.
        if (count > 0) {
            P = static_cast<int32_t*>(RescueAllocate(count, sizeof(int32_t), true));
            Q = static_cast<int32_t*>(RescueAllocate(count, sizeof(int32_t), true));
            // Release frees whichever of the two allocations succeeded and resets Count.
            if (!P || !Q) {
                Release();
                context.AppendError(kRescueBadSurfaceToGridCount);
                context.SetStreamFailure();
                return;
            }
            // Count is set only after both arrays exist, so a non-zero Count always comes with P
            // and Q.
            Count = count;
            context.ReadPlainIntArray(P, count, file);
            context.ReadPlainIntArray(Q, count, file);
        }
        if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
            RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
                // Every key other than "properties" is ignored.
                if (std::strcmp(key, "properties") == 0) PropertiesId = value.ReadInt();
            });
        }
    } catch (...) {
        // The constructor's catch frees the arrays, because no destructor runs after a throw.
        Release();
        throw;
    }
}

int16_t RescueSurfaceToGrid::IsA(int code) {
    return code == RescueTypeSurfaceToGrid || code == RescueTypeObject ? 1 : 0;
}

RescueSurfaceToGrid::~RescueSurfaceToGrid() {
    // The map leaves the IJ surface's set before freeing, while the pointer is still valid.
    if (IJSurface && IJSurface->SurfaceToGrids) IJSurface->SurfaceToGrids->Remove(this);
    Release();
}

void RescueSurfaceToGrid::Release() {
    std::free(P);
    P = nullptr;
    std::free(Q);
    Q = nullptr;
    Count = 0;
}

RescueIOContext& RescueSurfaceToGrid::Context() {
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    if (model && model->IOContext) return *model->IOContext;
    return *context_;
}

void RescueSurfaceToGrid::Relink(RescueObject* geometry) {
    Geometry = RescueAsGeometry(geometry);
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    if (model) AttachTo(ResolveIJSurface(model, SurfaceId));
}

void RescueSurfaceToGrid::AttachTo(RescueIJSurface* ijSurface) {
    if (ijSurface == IJSurface) return;
    if (IJSurface && IJSurface->SurfaceToGrids) IJSurface->SurfaceToGrids->Remove(this);
    IJSurface = ijSurface;
    if (IJSurface && IJSurface->SurfaceToGrids) IJSurface->SurfaceToGrids->Add(this);
}

void RescueSurfaceToGrid::Write(FILE* file) {
    RescueIOContext& context = Context();
    context.WriteComment("; Surface to grid", file);
    context.WriteInt(id, file);
    context.WriteInt(SurfaceReference(context, IJSurface, SurfaceId), file);
    context.WriteInt(Count, file);
    // Count is always written. The two plain arrays follow only when both exist, matching the
    // reader.
    if (Count > 0 && P && Q) {
        context.WritePlainIntArray(P, Count, file);
        context.WritePlainIntArray(Q, Count, file);
    }
    // Versions before 37 have no keyed block. This tests the version being written, not the one
    // read.
    if (context.FileVersion >= 37) {
        // Without a data-container set of its own the map names the set it
        // read, when it read one.
        if (PropertiesId != 0) {
            RescuePropertyValue value(context, 4);
            value.AppendInt(PropertiesId);
            RescueWriteBlockEntry(context, file, "properties", value);
        }
        // The block is closed whether or not the properties entry was written.
        RescueWriteEmptyKeyedBlock(context, file);
    }
}
