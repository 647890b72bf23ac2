/*
 * Reads, relinks and writes stair-stepped faults: each one is a list of facing cell pairs together
 * with the id of an IJ surface. Read fills the pairs from the record, and Relink later finds the
 * IJ surface in the geometry's model. AttachTo keeps the fault's pointer and the surface's set of
 * faults in step, and the destructor detaches the fault from that set. Write prefers the I/O
 * context of the geometry's model and falls back to the one the fault was read with.
 */
#include "model/RescueStairSteppedFault.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueIJSurface.h"
#include "model/RescueDataContainer.h"
#include "model/RescueModel.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

void RescueObjectList::ReadStairSteppedFaults(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueStairSteppedFault>(context, stream);
}

// The destructor does not run when a constructor throws, so the catch frees the pairs itself and
// zeroes the count.
RescueStairSteppedFault::RescueStairSteppedFault(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeStairSteppedFault), context_(&context) {
    try {
        Read(context, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        std::free(CellPairs);
        CellPairs = nullptr;
        CellPairCount = 0;
        throw;
    }
}

void RescueStairSteppedFault::Read(RescueIOContext& context, FILE* file) {
    ReadId(context, file);
    IJSurfaceId = context.ReadInt(file);
    const int count = context.ReadInt(file);
    // A failed stream leaves the fault without pairs.
    if (context.StreamFailed()) return;
    // Pair by pair: six ints, then from version 33 the two faces.
    const bool faces = context.ReadFileVersion >= 33;
    // The count is checked against the ints still left in the stream, at 8 per pair from version
    // 33 and 6 before it. For example, 100 pairs at version 33 need room for 800 ints.
    if (!RescueCountFits(context, file, count, RescueValueKind::Int, faces ? 8 : 6)) {
        RescueRefuseCount(context, "%s", kRescueBadStairSteppedFaultCount);
        return;
    }
    // A count of 0 leaves CellPairs null and CellPairCount 0.
    if (count > 0) {
        void* memory = RescueAllocate(count, sizeof(RescueIJKCellPair));
        if (!memory) throw RescueException("Out of memory for the cell pairs of a fault.");
        CellPairs = static_cast<RescueIJKCellPair*>(memory);
        // The raw block is constructed pair by pair, so every pair starts with faces 0 and
        // local-grid ids -1. The block is later released with std::free.
        for (int n = 0; n < count; ++n) new (&CellPairs[n]) RescueIJKCellPair;
        // The count is set only once every pair exists, so the read loop and the cleanup both see
        // only constructed pairs.
        CellPairCount = count;
    }
    // After a stream failure the remaining pairs keep their defaults.
    for (int n = 0; n < CellPairCount && !context.StreamFailed(); ++n) {
        RescueIJKCellPair& pair = CellPairs[n];
        pair.i1 = context.ReadInt(file);
        pair.j1 = context.ReadInt(file);
        pair.k1 = context.ReadInt(file);
        pair.i2 = context.ReadInt(file);
        pair.j2 = context.ReadInt(file);
        pair.k2 = context.ReadInt(file);
        if (faces) {
            pair.face1 = context.ReadInt(file);
            pair.face2 = context.ReadInt(file);
        }
    }
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
            if (std::strcmp(key, "lgrIDs") == 0) {
                // A value shorter than the pairs leaves the rest at -1.
                for (int n = 0; n < CellPairCount && !value.AtEnd(); ++n) {
                    CellPairs[n].lgrid1 = value.ReadInt();
                    // An odd number of values leaves lgrid2 of the last pair touched at -1.
                    if (value.AtEnd()) break;
                    CellPairs[n].lgrid2 = value.ReadInt();
                }
            } else if (std::strcmp(key, "properties") == 0) {
                DataContainerSetId = value.ReadInt();
            }
        });
    }
}

int16_t RescueStairSteppedFault::IsA(int code) {
    return code == RescueTypeStairSteppedFault || code == RescueTypeObject ? 1 : 0;
}

RescueStairSteppedFault::~RescueStairSteppedFault() {
    // Leaving the IJ surface's set first means the surface never keeps a pointer to a deleted
    // fault.
    AttachTo(nullptr);
    delete DataContainerSet;
    std::free(CellPairs);
    CellPairs = nullptr;
    CellPairCount = 0;
}

// The model's context wins whenever the geometry has a model with one.
RescueIOContext& RescueStairSteppedFault::Context() {
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    if (model && model->IOContext) return *model->IOContext;
    return *context_;
}

void RescueStairSteppedFault::Relink(RescueObject* geometry) {
    Geometry = RescueAsGeometry(geometry);
    RescueModel* model = Geometry ? Geometry->Model : nullptr;
    if (!model) return;
    RescueObject* found = model->FindIJSurface(IJSurfaceId);
    // An id that names nothing, or names an object that is not an IJ surface, detaches the fault.
    AttachTo(found && found->IsA(RescueTypeIJSurface) ? dynamic_cast<RescueIJSurface*>(found)
                                                      : nullptr);
}

void RescueStairSteppedFault::AttachTo(RescueIJSurface* ijSurface) {
    // Attaching to the current surface does nothing, so the fault is never removed from the set
    // and then re-added.
    if (ijSurface == IJSurface) return;
    if (IJSurface && IJSurface->StairSteppedFaults) IJSurface->StairSteppedFaults->Remove(this);
    IJSurface = ijSurface;
    if (IJSurface && IJSurface->StairSteppedFaults) IJSurface->StairSteppedFaults->Add(this);
}

RescueIJKCellPair* RescueStairSteppedFault::GetCellPair(int index) {
    if (!CellPairs || index < 0 || index >= CellPairCount) return nullptr;
    return &CellPairs[index];
}

void RescueStairSteppedFault::Write(FILE* file) {
    RescueIOContext& context = Context();
    context.WriteComment("; Stair Stepped Fault", file);
    context.WriteInt(id, file);
    // Without an IJ surface the fault names the one it read.
    context.WriteInt(IJSurface ? IJSurface->id : IJSurfaceId, file);
    // With no pair block the count is written as 0 and no pair follows.
    const int count = CellPairs ? CellPairCount : 0;
    context.WriteInt(count, file);
    // Pair by pair: six ints, then from version 33 the two faces.
    const bool faces = context.FileVersion >= 33;
    for (int n = 0; n < count; ++n) {
        const RescueIJKCellPair& pair = CellPairs[n];
        for (int v : {pair.i1, pair.j1, pair.k1, pair.i2, pair.j2, pair.k2})
            context.WriteInt(v, file);
        if (faces) {
            context.WriteInt(pair.face1, file);
            context.WriteInt(pair.face2, file);
        }
    }
    if (context.FileVersion >= 37) {
        RescuePropertyValue lgrIds(context, 16);
        // Two ints per pair, lgrid1 then lgrid2, in pair order, matching what the reader expects.
        for (int n = 0; n < count; ++n)
            lgrIds.AppendInt(CellPairs[n].lgrid1).AppendInt(CellPairs[n].lgrid2);
        RescueWriteBlockEntry(context, file, "lgrIDs", lgrIds);
        // A model that loads property data reads the set for the write and
        // writes its file again, so that it goes where the model goes.
        RescueGeometry* geometry = RescueAsGeometry(Geometry);
        // The data-container entry is written with the geometry's model, or with none when there
        // is no geometry.
        RescueWriteDataContainerEntry(context, file, geometry ? geometry->Model : nullptr,
                                      DataContainerSet, DataContainerSetId);
        RescueWriteEmptyKeyedBlock(context, file);
    }
}
