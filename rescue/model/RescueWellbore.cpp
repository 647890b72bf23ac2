/*
 * Reads, links and writes wellbores and the records they hold. A wellbore reads its grid, its id,
 * a quadruplet array tied to that grid, its name, its samplings and its wellbore surfaces; a
 * sampling holds a grid, float samples and wellbore properties. Construction only reads. Relink
 * then hands each child its parent (wellbore to samplings and surfaces, sampling to properties),
 * and grids and arrays take the model from that parent. Surfaces and cells look up their targets
 * by id at relink time and register with the IJ surface or wellbore they find; they unregister
 * when relinked elsewhere or destroyed. Writes go through the model's I/O context when it has one,
 * else through the context the record was read with.
 */
#include "model/RescueWellbore.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueTripletArray.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueSurface.h"

#include <cstdlib>
#include <cstring>

namespace {

// Buffer for the wellbore name, so that at most 254 characters and the terminator are kept.
constexpr int kNameSize = 255;
constexpr int kTimeStampCapacity = 35;

} // namespace

void RescueObjectList::ReadWellbores(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueWellbore>(context, stream);
}

void RescueObjectList::ReadWellboreCells(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueWellboreCell>(context, stream);
}

// --- wellbores ------------------------------------------------------------------------

RescueWellbore::RescueWellbore(RescueIOContext& context, FILE* file)
    : RescueHistoryObject(context, RescueTypeWellbore) {
    // Cells is created before anything is read; Release tests it for null before use.
    Cells = new RescueTypedSet;
    try {
        // The reads follow the record's order; reordering them would misread every later field.
        Grid = new RescueGrid(context, file);
        ReadId(context, file);
        QuadrupletArray = new RescueQuadrupletArray(context, file);
        // The array lies on the grid read beside it.
        QuadrupletArray->Grid = Grid;
        char name[kNameSize] = {};
        context.ReadString(name, kNameSize, file);
        WellboreName = new RescueString(name);
        context.ReportProgress(name);
        Samplings.ReadElements<RescueWellboreSampling>(context, file);
        Surfaces.ReadElements<RescueWellboreSurface>(context, file);
        RescueReadRecordEnd(context, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
}

int16_t RescueWellbore::IsA(int code) {
    return code == RescueTypeWellbore ? 1 : RescueHistoryObject::IsA(code);
}

RescueWellbore::~RescueWellbore() {
    Release();
}

// Each pointer is set to null after deletion, so a second Release deletes nothing twice.
void RescueWellbore::Release() {
    // Geometries may outlive their wellbores: every cell forgets this
    // wellbore before it goes, so that none reaches into it later.
    if (Cells) {
        for (int i = 0; i < Cells->Count(); ++i) {
            if (auto* cell = dynamic_cast<RescueWellboreCell*>(Cells->GetItem(i))) {
                cell->ForgetWellbore();
            }
        }
    }
    delete WellboreName;
    WellboreName = nullptr;
    Samplings.Clear();
    Surfaces.Clear();
    delete Cells;
    Cells = nullptr;
    delete Grid;
    Grid = nullptr;
    delete QuadrupletArray;
    QuadrupletArray = nullptr;
}

// Model is null when the argument is not a model. Grid and QuadrupletArray are used without a null
// test; a completed constructor has set both.
void RescueWellbore::Relink(RescueObject* model) {
    Model = dynamic_cast<RescueModel*>(model);
    Grid->Relink(model);
    QuadrupletArray->Relink(model);
    // The array is tied to this wellbore's grid again after its own relink.
    QuadrupletArray->Grid = Grid;
    Samplings.RelinkAll(this);
    Surfaces.RelinkAll(this);
}

// --- samplings ------------------------------------------------------------------------

RescueWellboreSampling::RescueWellboreSampling(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeWellboreSampling) {
    const int version = context.ReadFileVersion;
    TimeStamp = new RescueString(kTimeStampCapacity);
    // The time stamp gets a default first; from version 37 a "timeStamp" key in the keyed block
    // overwrites it, and other keys are ignored.
    RescueMakeTimestamp(*TimeStamp);
    try {
        // The keyed block comes first in this record.
        if (version >= 37) {
            RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
                if (std::strcmp(key, "timeStamp") == 0) value.ReadString(*TimeStamp);
            });
        }
        Grid = new RescueGrid(context, file);
        const int count = context.ReadInt(file);
        // On a stream failure the sampling keeps its grid and has no samples, and no error is
        // thrown.
        if (context.StreamFailed()) return;
        // Run-length samples are used only from version 16.
        const int runLength = version > 15 ? 1 : 0;
        // An invalid grid passes -1 to the count check in place of a node count.
        const int64_t gridValues = Grid->IsValid() ? Grid->NodeCount(0) : -1;
        // A count that fails the check records an error and marks the stream failed, so that later
        // reads stop.
        if (!RescueFloatCountFits(context, file, count, runLength, gridValues)) {
            context.AppendError(kRescueBadSampleCount);
            context.SetStreamFailure();
            return;
        }
        if (count > 0) {
            // Held to what the file decodes: a short stream keeps the
            // samples read before it ended. The grid that bounds the count
            // comes from this record too, so nothing outside it shapes the
            // samples: what their runs add is held, with every other
            // sampling's of the read, to the limit for such arrays.
            SampleCount = static_cast<int>(context.ReadFloatArrayGrowing(
                Samples, count, runLength, file, nullptr, "wellbore sampling record",
                RescueArrayShape::Unshaped));
        }
        Properties.ReadElements<RescueWellboreProperty>(context, file);
    } catch (...) {
        Release();
        throw;
    }
}

// Only its own code and the base object code answer 1; no history-object codes.
int16_t RescueWellboreSampling::IsA(int code) {
    return code == RescueTypeWellboreSampling || code == RescueTypeObject ? 1 : 0;
}

RescueWellboreSampling::~RescueWellboreSampling() {
    Release();
}

void RescueWellboreSampling::Release() {
    delete Grid;
    Grid = nullptr;
    Properties.Clear();
    std::free(Samples);
    Samples = nullptr;
    SampleCount = 0;
    delete TimeStamp;
    TimeStamp = nullptr;
}

// A parent that is not a wellbore leaves Wellbore null and relinks the grid with no model.
void RescueWellboreSampling::Relink(RescueObject* wellbore) {
    Wellbore = dynamic_cast<RescueWellbore*>(wellbore);
    Grid->Relink(Wellbore ? Wellbore->Model : nullptr);
    Properties.RelinkAll(this);
}

// --- wellbore properties ------------------------------------------------------------------

RescueWellboreProperty::RescueWellboreProperty(RescueIOContext& context, FILE* file)
    : RescueHistoryObject(context, RescueTypeWellboreProperty) {
    const int version = context.ReadFileVersion;
    // Before version 5 every property is a float array and has no type code; from version 20 an id
    // precedes the code, and any code other than byte, short or int is read as floats.
    if (version < 5) {
        Array = new RescueArrayFloat(context, file);
    } else {
        if (version >= 20) ReadId(context, file);
        switch (context.ReadInt(file)) {
        case RescueTypeArrayByte:
            Array = new RescueArrayByte(context, file);
            break;
        case RescueTypeArrayShort:
            Array = new RescueArrayShort(context, file);
            break;
        case RescueTypeArrayInt:
            Array = new RescueArrayInt(context, file);
            break;
        default:
            Array = new RescueArrayFloat(context, file);
            break;
        }
    }
    // Only the record end is guarded; if an array constructor throws, Array was never set and
    // nothing is held.
    try {
        RescueReadRecordEnd(context, file);
    } catch (...) {
        delete Array;
        Array = nullptr;
        throw;
    }
    // The property is registered only after its record has been read completely.
    if (context.WellborePropertyRegistry) context.WellborePropertyRegistry->Add(this);
}

int16_t RescueWellboreProperty::IsA(int code) {
    return code == RescueTypeWellboreProperty ? 1 : RescueHistoryObject::IsA(code);
}

RescueWellboreProperty::~RescueWellboreProperty() {
    delete Array;
}

void RescueWellboreProperty::Relink(RescueObject* sampling) {
    Sampling = dynamic_cast<RescueWellboreSampling*>(sampling);
    if (!Sampling) return;
    // The array takes the sampling's grid before it relinks with the wellbore's model.
    Array->grid = Sampling->Grid;
    Array->Relink(Sampling->Wellbore ? Sampling->Wellbore->Model : nullptr);
}

// --- wellbore surfaces ------------------------------------------------------------------

RescueWellboreSurface::RescueWellboreSurface(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeWellboreSurface), context_(&context) {
    SurfaceId = context.ReadInt(file);
    X = context.ReadFloat(file);
    Y = context.ReadFloat(file);
    Z = context.ReadFloat(file);
    RescueReadRecordEnd(context, file);
}

int16_t RescueWellboreSurface::IsA(int code) {
    return code == RescueTypeWellboreSurface || code == RescueTypeObject ? 1 : 0;
}

// The surface unregisters itself so that the IJ surface keeps no pointer to it.
RescueWellboreSurface::~RescueWellboreSurface() {
    if (IJSurface) IJSurface->RemoveWellboreSurface(this);
}

// Prefers the context of the wellbore's model, which is the one a write goes to; otherwise the
// context the record was read with.
RescueIOContext& RescueWellboreSurface::Context() {
    if (Wellbore && Wellbore->Model && Wellbore->Model->IOContext)
        return *Wellbore->Model->IOContext;
    return *context_;
}

void RescueWellboreSurface::Relink(RescueObject* wellbore) {
    Wellbore = dynamic_cast<RescueWellbore*>(wellbore);
    RescueModel* model = Wellbore ? Wellbore->Model : nullptr;
    // Without a model the current IJ surface is kept unchanged.
    if (!model) return;
    RescueObject* found = nullptr;
    if (model->IOContext && model->IOContext->ReadFileVersion < 23) {
        // Older records name the surface; its first IJ surface is meant.
        RescueSurface* surface = RescueAsSurface(model->FindSurface(SurfaceId));
        found = surface ? surface->FirstIJSurface() : nullptr;
    } else {
        found = model->FindIJSurface(SurfaceId);
    }
    RescueIJSurface* ijSurface =
        found && found->IsA(RescueTypeIJSurface) ? dynamic_cast<RescueIJSurface*>(found) : nullptr;
    // When the same surface is found again nothing changes, so the surface is registered with it
    // once.
    if (ijSurface == IJSurface) return;
    if (IJSurface) IJSurface->RemoveWellboreSurface(this);
    IJSurface = ijSurface;
    if (IJSurface) IJSurface->AddWellboreSurface(this);
}

// The id written depends on FileVersion: from 23 it is the IJ surface's id, before that the id of
// the surface that owns it. Example: SurfaceId 7 read from version 20 names surface 7; if that
// surface's first IJ surface has id 12, a version 23 write stores 12.
void RescueWellboreSurface::Write(FILE* file) {
    RescueIOContext& context = Context();
    int id = SurfaceId;
    if (IJSurface) {
        if (context.FileVersion >= 23) {
            id = IJSurface->id;
        } else if (RescueObject* owner = IJSurface->Surface) {
            id = owner->id;
        }
    }
    context.WriteInt(id, file);
    context.WriteFloat(X, file);
    context.WriteFloat(Y, file);
    context.WriteFloat(Z, file);
    RescueWriteRecordEnd(context, file);
}

// --- wellbore cells -----------------------------------------------------------------------

RescueWellboreCell::RescueWellboreCell(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeWellboreCell), context_(&context) {
    WellboreId = context.ReadInt(file);
    Value = context.ReadInt(file);
    RescueReadRecordEnd(context, file);
}

int16_t RescueWellboreCell::IsA(int code) {
    return code == RescueTypeWellboreCell || code == RescueTypeObject ? 1 : 0;
}

RescueWellboreCell::~RescueWellboreCell() {
    // The cell leaves its wellbore's cell set so that the set keeps no pointer to it.
    if (Wellbore && Wellbore->Cells) Wellbore->Cells->Remove(this);
}

RescueIOContext& RescueWellboreCell::Context() {
    if (Wellbore && Wellbore->Model && Wellbore->Model->IOContext)
        return *Wellbore->Model->IOContext;
    return *context_;
}

void RescueWellboreCell::Relink(RescueObject* geometry) {
    Geometry = RescueAsGeometry(geometry);
    // The wellbore is looked up in the model of the geometry that holds the cell; a null geometry
    // detaches the cell.
    AttachTo(Geometry ? Geometry->Model : nullptr);
}

void RescueWellboreCell::AttachTo(RescueModel* model) {
    RescueWellbore* found = nullptr;
    if (model && model->Wellbores) {
        found = dynamic_cast<RescueWellbore*>(model->Wellbores->FindById(WellboreId));
    }
    // The cell moves between wellbores' cell sets only when the lookup gives a different wellbore;
    // an id that names nothing detaches it.
    if (found == Wellbore) return;
    if (Wellbore && Wellbore->Cells) Wellbore->Cells->Remove(this);
    Wellbore = found;
    if (Wellbore && Wellbore->Cells) Wellbore->Cells->Add(this);
}

void RescueWellboreCell::Write(FILE* file) {
    RescueIOContext& context = Context();
    // The id of the linked wellbore is written, otherwise the id that was read.
    context.WriteInt(Wellbore ? Wellbore->id : WellboreId, file);
    context.WriteInt(Value, file);
    RescueWriteRecordEnd(context, file);
}
