/*
 * Reads, relinks and writes the model's blocks and units, and reads and relinks its horizons. Each
 * constructor reads the object id and the name, then the version-gated neighbour ids, then its
 * child list (only while the stream has not failed), then the record end. If anything throws, the
 * partly built object frees what it has read and rethrows. Relink must run before Write: Write
 * takes the model's I/O context from the stored model and writes nothing without it.
 */
#include "model/RescueBlock.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueIJSurface.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueSurface.h"

namespace {

// A name is a plain string value read into a 255-byte buffer and reported
// as progress.
RescueString* ReadName(RescueIOContext& context, FILE* stream) {
    // Zeroing the first byte gives an empty name, not stack garbage, when the read stores nothing.
    char buffer[255];
    buffer[0] = '\0';
    context.ReadString(buffer, sizeof buffer, stream);
    context.ReportProgress(buffer);
    return new RescueString(buffer);
}

// A missing name, or one with no text, becomes the empty string, so progress reports and writers
// always get a valid C string.
const char* TextOf(const RescueString* name) {
    return name && name->RawText() ? name->RawText() : "";
}

// A null name or null text compares as unequal instead of being dereferenced.
int16_t NameIs(const RescueString* name, const char* text) {
    return name && text && name->Equals(text) ? 1 : 0;
}

// An owner that is not a model gives null, which later turns Write into a no-op.
RescueModel* ModelOf(RescueObject* owner) {
    return owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
}

// A missing neighbour is written as id 0.
int IdOf(const RescueObject* object) {
    return object ? object->id : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Blocks

RescueBlock::RescueBlock(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeBlock) {
    // The list is created before the try block so that Release in the catch always has a list to
    // delete.
    BlockUnits = new RescueObjectList();
    try {
        ReadId(context, stream);
        BlockName = ReadName(context, stream);
        // The record end is read whether or not the block units were.
        if (!context.StreamFailed()) BlockUnits->ReadBlockUnits(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        // A constructor that throws never runs its class's destructor, so Release here is the only
        // cleanup. It deletes whatever name and units were read, and deleting a null name does
        // nothing.
        Release();
        throw;
    }
}

int16_t RescueBlock::NameEquals(const char* text) {
    return NameIs(BlockName, text);
}

int16_t RescueBlock::IsA(int code) {
    return code == RescueTypeBlock || RescueHistoryObject::IsA(code);
}

RescueBlock::~RescueBlock() {
    Release();
}

void RescueBlock::Release() {
    delete BlockName;
    BlockName = nullptr;
    RescueDeleteList(BlockUnits);
}

void RescueBlock::Relink(RescueObject* owner) {
    model = ModelOf(owner);
    BlockUnits->RelinkAll(this);
}

void RescueBlock::Write(FILE* stream) {
    // Without a model and context, not even the comment line is written.
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    c.ReportProgress(TextOf(BlockName));
    c.WriteComment("; Block", stream);
    c.WriteInt(id, stream);
    c.WriteString(TextOf(BlockName), stream);
    c.WriteInt(BlockUnits->Count(), stream);
    for (int i = 0; i < BlockUnits->Count(); ++i) {
        if (RescueBlockUnit* blockUnit = RescueAsBlockUnit(BlockUnits->GetItem(i))) {
            blockUnit->Write(stream);
        }
    }
    RescueWriteRecordEnd(c, stream);
}

void RescueObjectList::ReadBlocks(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueBlock>(context, stream);
}

// ---------------------------------------------------------------------------
// Units

RescueUnit::RescueUnit(RescueIOContext& context, FILE* stream)
    : RescueLogicalOrderEntry(context, RescueTypeUnit) {
    // Read version gates: a version 27 file carries both horizon and event ids, a version 24 file
    // only horizon ids, and version 30 or later neither.
    const int v = context.ReadFileVersion;
    BlockUnits = new RescueTypedSet();
    PropertyGroups = new RescueObjectList();
    try {
        ReadId(context, stream);
        UnitName = ReadName(context, stream);
        if (v < 30) {
            NextHorizonId = context.ReadInt(stream);
            PreviousHorizonId = context.ReadInt(stream);
        }
        if (v >= 25 && v < 30) {
            NextEventId = context.ReadInt(stream);
            PreviousEventId = context.ReadInt(stream);
        }
        if (!context.StreamFailed()) PropertyGroups->ReadPropertyGroups(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

int16_t RescueUnit::NameEquals(const char* text) {
    return NameIs(UnitName, text);
}

int16_t RescueUnit::IsA(int code) {
    return code == RescueTypeUnit || RescueLogicalOrderEntry::IsA(code);
}

RescueUnit::~RescueUnit() {
    Release();
}

void RescueUnit::Release() {
    delete UnitName;
    UnitName = nullptr;
    delete BlockUnits;
    BlockUnits = nullptr;
    RescueDeleteList(PropertyGroups);
}

void RescueUnit::Relink(RescueObject* owner) {
    model = ModelOf(owner);
    PropertyGroups->RelinkAll(this);
}

// A null block unit, or a set already released, is ignored.
void RescueUnit::AddBlockUnit(RescueObject* blockUnit) {
    if (blockUnit && BlockUnits) BlockUnits->Add(blockUnit);
}

void RescueUnit::RemoveBlockUnit(RescueObject* blockUnit) {
    if (blockUnit && BlockUnits) BlockUnits->Remove(blockUnit);
}

void RescueUnit::Write(FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    // Gating here uses the version being written, not the version the file was read with, so
    // neighbour ids are recomputed from the logical order rather than copied from the fields read.
    const int w = c.FileVersion;
    c.ReportProgress(TextOf(UnitName));
    c.WriteComment("; Unit", stream);
    c.WriteInt(id, stream);
    c.WriteString(TextOf(UnitName), stream);
    if (w < 30) {
        RescueLogicalOrder& order = *model->GetLogicalOrder();
        c.WriteInt(IdOf(order.NextHorizon(this)), stream);
        c.WriteInt(IdOf(order.PreviousHorizon(this)), stream);
        if (w >= 25) {
            // Version 25 knows an event beside a unit only when it lies
            // between two horizons or events.
            RescueLogicalOrderEntry* next = order.NextEvent(this);
            RescueLogicalOrderEntry* previous = order.PreviousEvent(this);
            // Only version 25 drops unbounded events. For example, an unbounded next event is
            // written as 0 at w = 25 but keeps its id at w = 26 through 29.
            if (w == 25) {
                if (next && !next->IsBounded(model)) next = nullptr;
                if (previous && !previous->IsBounded(model)) previous = nullptr;
            }
            c.WriteInt(IdOf(next), stream);
            c.WriteInt(IdOf(previous), stream);
        }
    }
    // Property groups follow the neighbour ids, the same order the constructor reads them.
    PropertyGroups->WriteAll<RescuePropertyGroup>(c, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueObjectList::ReadUnits(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueUnit>(context, stream);
}

// ---------------------------------------------------------------------------
// Horizons

RescueHorizon::RescueHorizon(RescueIOContext& context, FILE* stream)
    : RescueLogicalOrderEntry(context, RescueTypeHorizon) {
    const int v = context.ReadFileVersion;
    BlockUnitHorizonSurfaces = new RescueObjectList();
    try {
        ReadId(context, stream);
        HorizonName = ReadName(context, stream);
        if (v < 30) {
            NextUnitId = context.ReadInt(stream);
            PreviousUnitId = context.ReadInt(stream);
        }
        // Only versions 28 and 29 carry these two ints.
        if (v >= 28 && v < 30) {
            FurtherInts[0] = context.ReadInt(stream);
            FurtherInts[1] = context.ReadInt(stream);
        }
        // As with blocks, the child list is skipped on a failed stream while the record end is
        // still read.
        if (!context.StreamFailed()) {
            BlockUnitHorizonSurfaces->ReadBlockUnitHorizonSurfaces(context, stream);
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

int16_t RescueHorizon::NameEquals(const char* text) {
    return NameIs(HorizonName, text);
}

int16_t RescueHorizon::IsA(int code) {
    return code == RescueTypeHorizon || RescueLogicalOrderEntry::IsA(code);
}

RescueHorizon::~RescueHorizon() {
    Release();
}

void RescueHorizon::Release() {
    delete HorizonName;
    HorizonName = nullptr;
    RescueDeleteList(BlockUnitHorizonSurfaces);
}

void RescueHorizon::Relink(RescueObject* owner) {
    model = ModelOf(owner);
    BlockUnitHorizonSurfaces->RelinkAll(this);
}

RescueIJSurface* RescueHorizon::FindIJSurface(int ijSurfaceId) {
    // Entries that are not surfaces, or surfaces with no IJ-surface list, are skipped, so a mixed
    // or partly read list still gets searched.
    for (int s = 0; s < BlockUnitHorizonSurfaces->Count(); ++s) {
        RescueSurface* surface = RescueAsSurface(BlockUnitHorizonSurfaces->GetItem(s));
        RescueObjectList* ijSurfaces = surface ? surface->IJSurfaces : nullptr;
        if (!ijSurfaces) continue;
        for (int i = 0; i < ijSurfaces->Count(); ++i) {
            RescueObject* ijSurface = ijSurfaces->GetItem(i);
            if (ijSurface && ijSurface->id == ijSurfaceId && ijSurface->IsA(RescueTypeIJSurface)) {
                // The dynamic_cast guards the downcast. An item whose IsA answers true but is not
                // a RescueIJSurface is passed over, and the search goes on.
                if (auto* found = dynamic_cast<RescueIJSurface*>(ijSurface)) return found;
            }
        }
    }
    return nullptr;
}

void RescueObjectList::ReadHorizons(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueHorizon>(context, stream);
}
