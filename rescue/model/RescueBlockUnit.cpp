/*
 * Reads, relinks and writes block units, the macro volumes they hold and the block-unit sides of
 * those volumes, across many file versions. Each constructor reads a record and keeps raw ids;
 * Relink then resolves those ids (block, unit, horizon surfaces, property groups, sections)
 * against the model reached through the owner chain and drops the id lists. Edge sets are held
 * through stubs: those read inline in older files are handed to the model's wireframe set with
 * their owner, and the wireframe part of a file is read later through ReadWireframePart, which
 * replaces earlier stubs. Writing uses the model's context when there is one, else the context
 * kept at construction, and shapes each record by that context's FileVersion.
 */
#include "model/RescueBlockUnit.h"
#include "model/RescueBlock.h"
#include "model/RescueGeobody.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <initializer_list>
#include <memory>

namespace {

// A count of ints followed by that many ints; the reading stops at the
// stream failure, so a count beyond the file reads what the file holds.
void ReadIds(RescueIOContext& c, FILE* stream, std::vector<int>& ids) {
    const int stored = c.ReadInt(stream);
    // A count of zero or less, or a failed read of the count, leaves ids as it was.
    if (stored <= 0 || c.StreamFailed()) return;
    // Space is reserved only when the count fits what the stream can hold, so a huge stored count
    // allocates nothing up front; the loop still runs up to the count and ends at the first
    // failure.
    if (RescueCountFits(c, stream, stored, RescueValueKind::Int)) ids.reserve(stored);
    for (int i = 0; i < stored; ++i) {
        const int id = c.ReadInt(stream);
        // The value read at the failure is not kept, so ids holds only values that were read
        // fully.
        if (c.StreamFailed()) break;
        ids.push_back(id);
    }
}

// The context of a model, or null.
RescueIOContext* ContextOfModel(RescueModel* model) {
    return model ? model->IOContext : nullptr;
}

// The wireframe set of the model being read, where edge sets read inline
// wait for the placement pass; null when there is none.
cSetRescueWireframe* WireframeSetOf(RescueModel* model) {
    return model ? model->WireframeSet : nullptr;
}

// Hands an edge set read inline to the wireframe set with the owner and
// answers a stub of it. Without a set nothing can ever place the edge set:
// it is deleted and the stub refers to nothing.
RescueEdgeSetStub* AdoptInlineEdgeSet(RescueIOContext& c, cSetRescueWireframe* set,
                                      RescueEdgeSet* edgeSet, RescueObject* owner) {
    // The stub is made before the set is known; on the path without a set its object is cleared,
    // so it never names the deleted edge set.
    auto* stub = new RescueEdgeSetStub(c, edgeSet);
    if (set) {
        // The wireframe set's entry ties together the edge set, its owner and the stub, so the
        // placement pass can reach all three.
        set->AddEntry(edgeSet, owner, stub);
    } else {
        stub->object = nullptr;
        delete edgeSet;
    }
    return stub;
}

// Writes an edge-set record without loops, for a side whose edge set cannot
// be had: the record as the edge set's own writer gives it.
void WriteEmptyEdgeSet(RescueIOContext& c, FILE* stream) {
    c.WriteComment("; edge set", stream);
    // Each field appears only from the version that brought it, as the edge-set reader expects.
    // This helper is called only from the side writer and only when WritesEdgeSets holds, so in
    // practice the version is 12 or below and the comment is followed by just the last two zeros.
    if (c.FileVersion >= 28) c.WriteInt(0, stream);
    if (c.FileVersion >= 29) {
        c.WriteInt(0, stream);
        c.WriteInt(0, stream);
    }
    c.WriteInt(0, stream);
    c.WriteInt(0, stream);
    if (c.FileVersion >= 37) RescueWriteEmptyKeyedBlock(c, stream);
}

// Deletes a stub that an entry of the model's wireframe set may still name.
void DropStub(RescueModel* model, RescueEdgeSetStub*& stub) {
    // The wireframe set forgets the stub before it is deleted, so no entry keeps a pointer to it;
    // the reference is nulled so the caller can assign a new stub.
    if (stub && model && model->WireframeSet) model->WireframeSet->ForgetStub(stub);
    delete stub;
    stub = nullptr;
}

// Empties a list of stubs that entries of the model's wireframe set may
// still name.
void DropStubs(RescueModel* model, RescueObjectList* list) {
    // Without a model or wireframe set there is no entry to tell, and the list is still emptied.
    if (model && model->WireframeSet) {
        for (int i = 0; i < list->Count(); ++i) {
            model->WireframeSet->ForgetStub(static_cast<RescueEdgeSetStub*>(list->GetItem(i)));
        }
    }
    list->Clear();
}

// Write versions whose macro volumes and sides carry their edge sets: the
// versions before the model wireframe file, whose readers expect them inline.
bool WritesEdgeSets(int w) {
    // Version 12 and below carry edge sets inline; from 13 on the writers leave them out of these
    // records.
    return w <= 12;
}

} // namespace

RescueBlockUnit* RescueAsBlockUnit(RescueObject* object) {
    // The type code is checked before the dynamic_cast; null or an object of another type gives
    // null.
    return object && object->IsA(RescueTypeBlockUnit) ? dynamic_cast<RescueBlockUnit*>(object)
                                                      : nullptr;
}

// ---------------------------------------------------------------------------
// Block units

RescueBlockUnit::RescueBlockUnit(RescueIOContext& c, FILE* stream)
    : RescueWireframeOwner(c, RescueTypeBlockUnit), context(&c) {
    // Every container exists before reading starts, so Release, run on a throw, finds each of
    // them.
    MacroVolumes = new RescueObjectList();
    PropertyGroups = new RescueTypedSet();
    Geometries = new RescueObjectList();
    Geobodies = new RescueTypedSet();
    PropertyGroupIds = new std::vector<int>();
    try {
        ReadRecord(c, stream);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        // The partly read block unit is released and the same exception goes on to the caller.
        throw;
    }
}

void RescueBlockUnit::ReadRecord(RescueIOContext& c, FILE* stream) {
    const int v = c.ReadFileVersion;
    // Below version 18 the record starts with the grid of its one geometry.
    // The grid registers itself by id; it stays registered only while
    // someone owns it.
    std::unique_ptr<RescueGrid> grid;
    // The grid is held by a unique_ptr so that every exit, normal or thrown, passes through
    // dropGrid.
    if (v < 18) grid.reset(new RescueGrid(c, stream));
    // dropGrid takes the grid's entry out of the grid registry before deleting it, so the registry
    // never names a deleted grid; an empty holder is left alone.
    auto dropGrid = [&c](std::unique_ptr<RescueGrid>& held) {
        if (!held) return;
        if (c.GridRegistry) c.GridRegistry->Remove(held->id, held.get());
        held.reset();
    };
    try {
        c.ReportProgress("Block Unit");
        ReadId(c, stream);
        // These ids are only stored here; Relink resolves them once the model is known.
        BlockId = c.ReadInt(stream);
        UnitId = c.ReadInt(stream);
        FirstHorizonSurfaceId = c.ReadInt(stream);
        SecondHorizonSurfaceId = c.ReadInt(stream);
        // Property group ids wait in PropertyGroupIds until Relink turns them into groups.
        if (!c.StreamFailed()) ReadIds(c, stream, *PropertyGroupIds);
        if (v >= 18) {
            ReadGeometries(c, stream);
        } else if (!c.StreamFailed()) {
            auto* geometry = new RescueGeometry(c, stream);
            Geometries->Append(geometry);
            // The geometry takes the record's grid, the one in the grid
            // registry; the grid of its own record (versions 14 to 17) goes.
            std::unique_ptr<RescueGrid> former(geometry->Grid);
            // The geometry's pointer is cleared before its own grid is dropped, so it never points
            // at a deleted grid.
            geometry->Grid = nullptr;
            dropGrid(former);
            // release hands the record's grid to the geometry and leaves grid empty, so the
            // dropGrid that follows does nothing.
            geometry->SetGrid(grid.release());
        }
        // From version 18 on, or when the geometry was not read, a grid read at the start was
        // taken by nobody and is unregistered and deleted here.
        dropGrid(grid);
        if (!c.StreamFailed()) {
            if (v >= 6) {
                MacroVolumes->ReadMacroVolumes(c, stream);
            } else {
                // Before version 6 the macro volume has no record of its own: one volume is made
                // for this block unit and reads only its body.
                auto* volume = new RescueMacroVolume(this);
                MacroVolumes->Append(volume);
                volume->ReadBody(c, stream);
            }
        }
        // Properties sit in the block-unit record only for versions 11 to 27.
        if (v >= 11 && v <= 27 && !c.StreamFailed()) ReadProperties(c, stream);
        // From version 22 a flag comes first; a colour record follows only when the flag is 1 and
        // the stream still holds.
        if (v >= 22 && c.ReadInt(stream) == 1 && !c.StreamFailed()) {
            Color = new RescueColor(c, stream);
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        // Whatever reader threw, a grid still held is unregistered before the exception leaves.
        dropGrid(grid);
        throw;
    }
}

void RescueBlockUnit::ReadGeometries(RescueIOContext& c, FILE* stream) {
    // Geometries are read up to the count or the first stream failure; a count of zero or less
    // reads none.
    const int stored = c.ReadInt(stream);
    if (stored <= 0 || c.StreamFailed()) return;
    for (int i = 0; i < stored && !c.StreamFailed(); ++i) {
        Geometries->Append(new RescueGeometry(c, stream));
    }
}

void RescueBlockUnit::ReadProperties(RescueIOContext& c, FILE* stream) {
    RescueObjectList read;
    // Drop runs at every exit, a throw from the property reader included, and deletes whatever
    // read still holds.
    struct Drop {
        RescueObjectList& list;
        RescueIOContext& c;
        ~Drop() {
            // What no geometry took is deleted; it leaves the open's
            // property registry first, so that nothing finds it later.
            for (int i = 0; i < list.Count(); ++i) {
                RescueObject* property = list.GetItem(i);
                if (property && c.PropertyRegistry)
                    c.PropertyRegistry->Remove(property->id, property);
            }
            list.DeleteAll();
        }
    } drop{read, c};
    read.ReadProperties(c, stream);
    for (int i = 0; i < read.Count(); ++i) {
        auto* property = static_cast<RescueProperty*>(read.GetItem(i));
        RescueGeometry* taker = nullptr;
        // Below version 18 the one geometry takes every property; from 18 a property goes to the
        // first geometry, in list order, whose id equals its GeometryId.
        if (c.ReadFileVersion < 18) {
            taker = FirstGeometry();
        } else {
            for (int g = 0; g < Geometries->Count() && !taker; ++g) {
                RescueObject* geometry = Geometries->GetItem(g);
                if (geometry && geometry->id == property->GeometryId)
                    taker = RescueAsGeometry(geometry);
            }
        }
        RescueObjectList* target = taker ? taker->Properties : nullptr;
        // A property with no taker stays in read and is deleted by Drop when the method ends.
        if (!target) continue;
        target->Append(property);
        // Nulling the slot is what keeps Drop's DeleteAll from deleting the property.
        read.items[i] = nullptr; // the geometry owns it from here on
    }
}

RescueBlockUnit::~RescueBlockUnit() {
    Release();
}

// Color, PropertyGroups, Geobodies and PropertyGroupIds are nulled after deletion, so later calls
// see them as gone.
void RescueBlockUnit::Release() {
    RescueDeleteList(Geometries);
    RescueDeleteList(MacroVolumes);
    delete PropertyGroups;
    PropertyGroups = nullptr;
    delete Color;
    Color = nullptr;
    if (Geobodies) {
        // Each part forgets this block unit; the set empties as it goes.
        while (RescueObject* part = Geobodies->GetItem(0)) {
            if (!Geobodies->Remove(part)) break;
            auto* geobodyPart = dynamic_cast<RescueGeobodyPart*>(part);
            // A part that is not a geobody part, or has no block-unit list, is only taken out of
            // the set.
            if (geobodyPart && geobodyPart->BlockUnits) geobodyPart->BlockUnits->Remove(this);
        }
        delete Geobodies;
        Geobodies = nullptr;
    }
    delete PropertyGroupIds;
    PropertyGroupIds = nullptr;
}

int16_t RescueBlockUnit::IsA(int code) {
    return code == RescueTypeBlockUnit || RescueWireframeOwner::IsA(code);
}

RescueModel* RescueBlockUnit::GetModel() {
    // The model is reached only through the owning block, so it is null until Relink sets Block.
    return Block ? Block->model : nullptr;
}

RescueGeometry* RescueBlockUnit::FirstGeometry() const {
    return Geometries ? RescueAsGeometry(Geometries->GetItem(0)) : nullptr;
}

void RescueBlockUnit::Relink(RescueObject* block) {
    // Only a block owns block units: any other owner leaves it without one.
    Block = dynamic_cast<RescueBlock*>(block);
    RescueModel* model = GetModel();
    // The links are cleared first, so a relink without a model keeps none from before.
    Unit = nullptr;
    FirstHorizonSurface = nullptr;
    SecondHorizonSurface = nullptr;
    if (model) {
        // The unit is looked up by UnitId among the model's units and kept only when its type
        // checks.
        RescueObject* unit = model->Units ? model->Units->FindById(UnitId) : nullptr;
        if (unit && unit->IsA(RescueTypeUnit)) {
            Unit = dynamic_cast<RescueUnit*>(unit);
            // The unit learns of this block unit, so both sides of the link exist.
            if (Unit) Unit->AddBlockUnit(this);
        }
        auto horizonSurface = [model](int id) -> RescueBlockUnitHorizonSurface* {
            // An id of 0 means no horizon surface and is not looked up; Write writes 0 for a
            // missing one.
            if (id == 0) return nullptr;
            RescueObject* found = model->FindBlockUnitHorizonSurface(id);
            return found && found->IsA(RescueTypeBlockUnitHorizonSurface)
                       ? dynamic_cast<RescueBlockUnitHorizonSurface*>(found)
                       : nullptr;
        };
        FirstHorizonSurface = horizonSurface(FirstHorizonSurfaceId);
        SecondHorizonSurface = horizonSurface(SecondHorizonSurfaceId);
        if (PropertyGroupIds) {
            for (int id : *PropertyGroupIds) {
                // Groups not found, or of another type, are skipped without notice.
                RescueObject* group = model->FindObject(RescueTypePropertyGroup, id);
                if (group && group->IsA(RescueTypePropertyGroup)) PropertyGroups->Add(group);
            }
        }
    }
    // The ids go even when there was no model, so a later Relink resolves no groups and
    // PropertyGroups keeps what it already has.
    delete PropertyGroupIds;
    PropertyGroupIds = nullptr;
    // The children are relinked after Block is set, so each can reach the model through this block
    // unit.
    MacroVolumes->RelinkAll(this);
    Geometries->RelinkAll(this);
    RescueIOContext* c = ContextOfModel(model);
    // Without a model context the version counts as 0 and no colour moves.
    const int v = c ? c->ReadFileVersion : 0;
    // Versions 15 to 21 kept the colour on the first geometry; it moves here and replaces any
    // colour the block unit had.
    if (v >= 15 && v <= 21) {
        if (RescueGeometry* first = FirstGeometry()) {
            // The colour moves from the geometry to the block unit.
            delete Color;
            Color = first->Color;
            first->Color = nullptr;
        }
    }
}

RescueProperty* RescueBlockUnit::FindProperty(int propertyId) {
    // Geometries are searched in list order and the first match wins.
    for (int i = 0; i < Geometries->Count(); ++i) {
        RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(i));
        if (RescueProperty* found = geometry ? geometry->FindProperty(propertyId) : nullptr)
            return found;
    }
    return nullptr;
}

int RescueBlockUnit::PropertyCount() {
    int total = 0;
    // The total spans every geometry; a geometry without a property list adds nothing.
    for (int i = 0; i < Geometries->Count(); ++i) {
        RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(i));
        if (geometry && geometry->Properties) total += geometry->Properties->Count();
    }
    return total;
}

void RescueBlockUnit::ResetSurfaceCellSets() {
    for (int i = 0; i < Geometries->Count(); ++i) {
        RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(i));
        if (geometry && geometry->SurfaceCells) geometry->SurfaceCells->ResetSurfaceCellSets();
    }
}

void RescueBlockUnit::Write(FILE* stream) {
    RescueModel* model = GetModel();
    // The model's context wins over the one kept from reading, so the model's file version decides
    // the shape of the record.
    RescueIOContext* writeContext = ContextOfModel(model) ? ContextOfModel(model) : context;
    // With neither context nothing is written, not even the comment line.
    if (!writeContext) return;
    RescueIOContext& c = *writeContext;
    const int w = c.FileVersion;
    // The default geometry is appended to the block unit itself, so it stays after the write; for
    // example, an empty block unit written at version 20 keeps one geometry afterwards.
    if (Geometries->Count() == 0 && w < 23) {
        // Older versions need a geometry in every block unit.
        // The grid stays ours until the geometry exists: without a model
        // the geometry's constructor throws and takes nothing.
        auto grid = std::make_unique<RescueGrid>(c, 2, 0, 10, 0, 10, 0, 10);
        auto geometry = std::make_unique<RescueGeometry>(model, grid.get(), -9999.0f);
        // The grid is released only after the geometry was built; had that constructor thrown,
        // grid's unique_ptr would have freed it.
        grid.release();
        Geometries->Append(geometry.release());
    }
    // Versions 15 to 21 carry the colour on each geometry, so the block unit's colour is copied to
    // every one, the reverse of the move in Relink.
    if (w >= 15 && w <= 21) {
        for (int i = 0; i < Geometries->Count(); ++i) {
            if (RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(i)))
                geometry->CopyColor(Color);
        }
    }
    c.WriteComment("; Block Unit", stream);
    c.ReportProgress("Block Unit");
    RescueGeometry* first = FirstGeometry();
    if (w < 18) {
        // Below version 18 the grid comes first, as ReadRecord expects; with no first geometry or
        // no grid nothing is written here.
        if (RescueGrid* grid = first ? first->Grid : nullptr) grid->Write(c, stream);
    }
    c.WriteInt(id, stream);
    // Linked objects give their current ids; an unlinked block or unit falls back to the id read
    // from the file, while an unlinked horizon surface writes 0.
    c.WriteInt(Block ? Block->id : BlockId, stream);
    c.WriteInt(Unit ? Unit->id : UnitId, stream);
    c.WriteInt(FirstHorizonSurface ? FirstHorizonSurface->id : 0, stream);
    c.WriteInt(SecondHorizonSurface ? SecondHorizonSurface->id : 0, stream);
    c.WriteInt(PropertyGroups->Count(), stream);
    for (int i = 0; i < PropertyGroups->Count(); ++i) {
        c.WriteInt(PropertyGroups->GetItem(i)->id, stream);
    }
    if (w >= 18) {
        c.WriteInt(Geometries->Count(), stream);
        for (int i = 0; i < Geometries->Count(); ++i) {
            if (RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(i)))
                geometry->Write(stream);
        }
    } else if (first) {
        first->Write(stream);
    }
    if (w >= 6) {
        // From version 6 each macro volume writes its own full record behind a count.
        c.WriteInt(MacroVolumes->Count(), stream);
        for (int i = 0; i < MacroVolumes->Count(); ++i) {
            static_cast<RescueMacroVolume*>(MacroVolumes->GetItem(i))->Write(stream);
        }
    } else if (auto* volume = static_cast<RescueMacroVolume*>(MacroVolumes->GetItem(0))) {
        // Before version 6 a block unit holds the body of one macro volume.
        volume->WriteBody(c, stream);
    } else {
        // No sections, no sides, no old edge sets.
        for (int n = 0; n < 3; ++n) c.WriteInt(0, stream);
    }
    if (w >= 11 && w <= 27) {
        // The properties of every geometry, in geometry order; the list
        // only refers to them. Below version 18 the record holds only the
        // first geometry and its reader gives it every property, so only
        // the first geometry's are written.
        RescueObjectList all;
        // For example, at version 16 with three geometries only the first one's properties are
        // written; at version 25 all three lists follow in order.
        const int written = w >= 18 ? Geometries->Count() : 1;
        for (int g = 0; g < written; ++g) {
            RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g));
            RescueObjectList* properties = geometry ? geometry->Properties : nullptr;
            for (int i = 0; properties && i < properties->Count(); ++i) {
                all.Append(properties->GetItem(i));
            }
        }
        all.WriteProperties<RescueProperty>(c, stream);
        // Forget lets go of the borrowed properties before all goes out of scope, leaving them in
        // their geometries.
        all.Forget();
    }
    if (w >= 22) {
        // A flag of 1 or 0, then the colour when there is one, as the reader expects from version
        // 22.
        c.WriteInt(Color ? 1 : 0, stream);
        if (Color) Color->Write(c, stream);
    }
    RescueWriteRecordEnd(c, stream);
}

void RescueObjectList::ReadBlockUnits(RescueIOContext& context, FILE* stream) {
    // A counted list of block-unit records, each read by the block-unit constructor.
    ReadElements<RescueBlockUnit>(context, stream);
}

// ---------------------------------------------------------------------------
// Macro volumes

namespace {

RescueIOContext& ContextOfBlockUnit(RescueBlockUnit* blockUnit) {
    // A null block unit or one without a context throws here, before the base object is built.
    if (!blockUnit || !blockUnit->context) throw RescueException("Macro volume needs a block unit");
    return *blockUnit->context;
}

} // namespace

void RescueMacroVolume::Create() {
    // The containers are made before any reading, so Release, on a throw, finds each of them.
    Sides = new RescueObjectList();
    Sections = new RescueTypedSet();
    EdgeSetStubs = new RescueObjectList();
    SecondEdgeSetStubs = new RescueObjectList();
    ThirdEdgeSetStubs = new RescueObjectList();
    SectionIds = new std::vector<int>();
    OldEdgeSets = new RescueObjectList();
}

RescueMacroVolume::RescueMacroVolume(RescueBlockUnit* blockUnit)
    : RescueHistoryObject(ContextOfBlockUnit(blockUnit), RescueTypeMacroVolume),
      BlockUnit(blockUnit), context(blockUnit->context) {
    // This constructor reads nothing; the caller reads the body afterwards, as ReadRecord does
    // below version 6.
    Create();
}

RescueMacroVolume::RescueMacroVolume(RescueIOContext& c, FILE* stream)
    : RescueHistoryObject(c, RescueTypeMacroVolume), context(&c) {
    Create();
    try {
        const int v = c.ReadFileVersion;
        // Below version 20 the record carries no id.
        if (v >= 20) ReadId(c, stream);
        ReadBody(c, stream);
        if (v <= 12) {
            // Up to version 12 two optional edge sets follow, each behind a flag of 1, filling
            // FirstOldEdgeSet and then SecondOldEdgeSet.
            for (RescueEdgeSet** old : {&FirstOldEdgeSet, &SecondOldEdgeSet}) {
                if (c.ReadInt(stream) == 1 && !c.StreamFailed())
                    *old = new RescueEdgeSet(c, stream);
            }
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        Release();
        throw;
    }
    // The volume is registered only after its whole record was read; a throw leaves it out of the
    // registry.
    if (c.MacroVolumeRegistry) c.MacroVolumeRegistry->Add(this);
}

void RescueMacroVolume::ReadBody(RescueIOContext& c, FILE* stream) {
    // The section ids are cleared first; each part is skipped once the stream has failed.
    SectionIds->clear();
    if (!c.StreamFailed()) ReadIds(c, stream, *SectionIds);
    if (!c.StreamFailed()) Sides->ReadBlockUnitSides(c, stream);
    if (c.ReadFileVersion <= 12 && !c.StreamFailed())
        OldEdgeSets->ReadElements<RescueEdgeSet>(c, stream);
}

RescueMacroVolume::~RescueMacroVolume() {
    Release();
}

void RescueMacroVolume::Release() {
    delete FirstEdgeSetStub;
    FirstEdgeSetStub = nullptr;
    delete SecondEdgeSetStub;
    SecondEdgeSetStub = nullptr;
    RescueDeleteList(Sides);
    delete Sections;
    Sections = nullptr;
    RescueDeleteList(EdgeSetStubs);
    RescueDeleteList(SecondEdgeSetStubs);
    RescueDeleteList(ThirdEdgeSetStubs);
    delete SectionIds;
    SectionIds = nullptr;
    // Old edge sets that were never handed over belong to nobody else.
    RescueDeleteList(OldEdgeSets);
    delete FirstOldEdgeSet;
    FirstOldEdgeSet = nullptr;
    delete SecondOldEdgeSet;
    SecondOldEdgeSet = nullptr;
}

int16_t RescueMacroVolume::IsA(int code) {
    return code == RescueTypeMacroVolume || RescueHistoryObject::IsA(code);
}

RescueModel* RescueMacroVolume::GetModel() const {
    return BlockUnit ? BlockUnit->GetModel() : nullptr;
}

RescueIOContext& RescueMacroVolume::WriteContext() {
    // The model's context is preferred; the context kept at construction is the fallback.
    RescueIOContext* modelContext = ContextOfModel(GetModel());
    return modelContext ? *modelContext : *context;
}

void RescueMacroVolume::Relink(RescueObject* owner) {
    BlockUnit = RescueAsBlockUnit(owner);
    // The sides relink after BlockUnit is set, so each side reaches the model through this volume.
    Sides->RelinkAll(this);
    RescueModel* model = GetModel();
    // Sections is rebuilt from nothing; ids that are not found, or are not sections, are dropped.
    delete Sections;
    Sections = new RescueTypedSet();
    if (model && model->Sections && SectionIds) {
        for (int id : *SectionIds) {
            if (RescueSection* section = RescueAsSection(model->Sections->FindById(id))) {
                Sections->Add(section);
            }
        }
    }
    delete SectionIds;
    SectionIds = nullptr;
    // The old edge sets wait in the model's wireframe set for its placement
    // pass; without a set they stay here and go with the volume.
    cSetRescueWireframe* set = WireframeSetOf(model);
    RescueIOContext* c = ContextOfModel(model);
    // Without a wireframe set or context the old edge sets stay in OldEdgeSets and the two old
    // fields, and Release deletes them with the volume.
    if (!set || !c) return;
    if (OldEdgeSets) {
        for (int i = 0; i < OldEdgeSets->Count(); ++i) {
            auto* edgeSet = static_cast<RescueEdgeSet*>(OldEdgeSets->GetItem(i));
            // Each old edge set gets a stub that goes both into the set's entry and into
            // EdgeSetStubs, where WriteBody resolves it later.
            auto* stub = new RescueEdgeSetStub(*c, edgeSet);
            set->AddEntry(edgeSet, this, stub);
            EdgeSetStubs->Append(stub);
        }
        // The list lets go of the edge sets without deleting them, since they now wait in the
        // wireframe set.
        OldEdgeSets->Forget();
    }
    for (auto [old, stub] : {std::pair{&FirstOldEdgeSet, &FirstEdgeSetStub},
                             std::pair{&SecondOldEdgeSet, &SecondEdgeSetStub}}) {
        if (!*old) continue;
        // An earlier stub is dropped, and forgotten by the set, before its replacement is made.
        DropStub(model, *stub);
        *stub = new RescueEdgeSetStub(*c, *old);
        // The field is cleared once the edge set is handed over, so Release does not delete it.
        set->AddEntry(*old, this, *stub);
        *old = nullptr;
    }
}

void RescueMacroVolume::Write(FILE* stream) {
    // Either context will do; with neither the record is skipped.
    if (!context && !ContextOfModel(GetModel())) return;
    RescueIOContext& c = WriteContext();
    const int w = c.FileVersion;
    c.WriteComment("; Macro Volume", stream);
    if (w >= 20) c.WriteInt(id, stream);
    WriteBody(c, stream);
    // Up to version 12 the two edge sets follow, each behind a flag of 1 or 0, as the reading
    // constructor expects.
    if (WritesEdgeSets(w)) {
        for (RescueEdgeSet* edgeSet : {GetFirstEdgeSet(), GetSecondEdgeSet()}) {
            c.WriteInt(edgeSet ? 1 : 0, stream);
            if (edgeSet) edgeSet->WriteRecord(c, stream);
        }
    }
    RescueWriteRecordEnd(c, stream);
}

void RescueMacroVolume::WriteBody(RescueIOContext& c, FILE* stream) {
    c.WriteInt(Sections->Count(), stream);
    for (int i = 0; i < Sections->Count(); ++i) c.WriteInt(Sections->GetItem(i)->id, stream);
    c.WriteInt(Sides->Count(), stream);
    for (int i = 0; i < Sides->Count(); ++i) {
        static_cast<RescueBlockUnitSide*>(Sides->GetItem(i))->Write(stream);
    }
    if (WritesEdgeSets(c.FileVersion)) {
        // Only edge sets that resolve are written, and counted.
        RescueModel* model = GetModel();
        std::vector<RescueEdgeSet*> resolved;
        for (int i = 0; i < EdgeSetStubs->Count(); ++i) {
            auto* stub = static_cast<RescueEdgeSetStub*>(EdgeSetStubs->GetItem(i));
            if (RescueEdgeSet* edgeSet = stub->Resolve(model, 1)) resolved.push_back(edgeSet);
        }
        // The count is taken after resolving: five stubs of which two resolve give a count of 2
        // and then two records.
        c.WriteInt(static_cast<int>(resolved.size()), stream);
        for (RescueEdgeSet* edgeSet : resolved) edgeSet->WriteRecord(c, stream);
    }
}

RescueEdgeSetStub* RescueMacroVolume::ReadWireframeEdgeSet(RescueModel* model, FILE* stream) {
    // The model and its context must be non-null here; ReadWireframePart checks both before
    // calling.
    RescueIOContext& c = *model->IOContext;
    // A flag other than 1 means no edge set; from version 28 a stub reference follows, before that
    // a full edge set that is adopted inline.
    if (c.ReadInt(stream) != 1 || c.StreamFailed()) return nullptr;
    if (c.ReadFileVersion >= 28) return new RescueEdgeSetStub(c, stream);
    return AdoptInlineEdgeSet(c, model->WireframeSet, new RescueEdgeSet(c, stream), this);
}

void RescueMacroVolume::ReadWireframePart(RescueModel* model, FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    const int v = c.ReadFileVersion;
    if (c.StreamFailed()) return;
    RescueEdgeSetStub* first = ReadWireframeEdgeSet(model, stream);
    // The new stub is read before the old one is dropped; the old one is forgotten by the set and
    // replaced, even by null.
    DropStub(model, FirstEdgeSetStub);
    FirstEdgeSetStub = first;
    // After a failure the second edge set is not read and its stub becomes null.
    RescueEdgeSetStub* second = c.StreamFailed() ? nullptr : ReadWireframeEdgeSet(model, stream);
    DropStub(model, SecondEdgeSetStub);
    SecondEdgeSetStub = second;
    for (int i = 0; i < Sides->Count() && !c.StreamFailed(); ++i) {
        static_cast<RescueBlockUnitSide*>(Sides->GetItem(i))->ReadWireframePart(model, stream);
    }
    // The three stub lists are emptied before reading, so reading the wireframe part again does
    // not add stubs twice.
    for (RescueObjectList* list : {EdgeSetStubs, SecondEdgeSetStubs, ThirdEdgeSetStubs}) {
        DropStubs(model, list);
    }
    if (v >= 17 && v < 28 && !c.StreamFailed()) {
        // Versions 17 to 27 hold a counted list of full edge sets; from 28 the list holds stub
        // references.
        const int stored = c.ReadInt(stream);
        // Every record takes at least one byte.
        for (int i = 0; i < stored && !c.StreamFailed(); ++i) {
            // A count larger than what is left ends at the first missing byte and marks the stream
            // failed, rather than building edge sets from nothing.
            if (!c.CanHold(stream, 1)) {
                c.SetStreamFailure();
                break;
            }
            EdgeSetStubs->Append(
                AdoptInlineEdgeSet(c, model->WireframeSet, new RescueEdgeSet(c, stream), this));
        }
    } else if (v >= 28 && !c.StreamFailed()) {
        RescueReadEdgeSetStubs(*EdgeSetStubs, c, stream);
    }
    // From version 32 the second and third stub lists follow.
    if (v >= 32) {
        if (!c.StreamFailed()) RescueReadEdgeSetStubs(*SecondEdgeSetStubs, c, stream);
        if (!c.StreamFailed()) RescueReadEdgeSetStubs(*ThirdEdgeSetStubs, c, stream);
    }
    RescueReadRecordEnd(c, stream);
}

void RescueMacroVolume::UnloadWireframe() {
    RescueModel* model = GetModel();
    // Every stub of the volume and of its sides goes, each forgotten by the set first.
    DropStub(model, FirstEdgeSetStub);
    DropStub(model, SecondEdgeSetStub);
    for (RescueObjectList* list : {EdgeSetStubs, SecondEdgeSetStubs, ThirdEdgeSetStubs}) {
        DropStubs(model, list);
    }
    for (int i = 0; i < Sides->Count(); ++i) {
        static_cast<RescueBlockUnitSide*>(Sides->GetItem(i))->UnloadWireframe();
    }
}

// Nothing to relink: the getters resolve the stubs on demand through the model.
void RescueMacroVolume::RelinkWireframe(RescueModel*) {}

RescueEdgeSet* RescueMacroVolume::GetFirstEdgeSet() {
    // Null when there is no stub or when it does not resolve in the model.
    return FirstEdgeSetStub ? FirstEdgeSetStub->Resolve(GetModel(), 1) : nullptr;
}

RescueEdgeSet* RescueMacroVolume::GetSecondEdgeSet() {
    return SecondEdgeSetStub ? SecondEdgeSetStub->Resolve(GetModel(), 1) : nullptr;
}

void RescueMacroVolume::SetFirstEdgeSet(RescueEdgeSet* edgeSet) {
    // The old stub goes first; even a null edge set leaves a new stub in place, and a real one
    // learns this volume as its owner.
    DropStub(GetModel(), FirstEdgeSetStub);
    FirstEdgeSetStub = new RescueEdgeSetStub(WriteContext(), edgeSet);
    if (edgeSet) edgeSet->SetOwner(this);
}

void RescueMacroVolume::SetSecondEdgeSet(RescueEdgeSet* edgeSet) {
    // Same as SetFirstEdgeSet, for the second edge set.
    DropStub(GetModel(), SecondEdgeSetStub);
    SecondEdgeSetStub = new RescueEdgeSetStub(WriteContext(), edgeSet);
    if (edgeSet) edgeSet->SetOwner(this);
}

void RescueObjectList::ReadMacroVolumes(RescueIOContext& context, FILE* stream) {
    // A counted list of macro-volume records, each read by the reading constructor.
    ReadElements<RescueMacroVolume>(context, stream);
}

// ---------------------------------------------------------------------------
// Block-unit sides

RescueBlockUnitSide::RescueBlockUnitSide(RescueIOContext& c, FILE* stream)
    : RescueHistoryObject(c, RescueTypeBlockUnitSide), context(&c) {
    try {
        const int v = c.ReadFileVersion;
        if (v >= 20) ReadId(c, stream);
        if (v <= 12 && !c.StreamFailed()) {
            // Up to version 12 the side's edge set is inline; it goes to the wireframe set of the
            // context's current model, or is deleted when there is none.
            EdgeSetStub = AdoptInlineEdgeSet(c, WireframeSetOf(c.CurrentModel),
                                             new RescueEdgeSet(c, stream), this);
        }
        if (v < 5) {
            // Every id of the list is read; the last one is kept.
            const int stored = c.ReadInt(stream);
            // For example, ids 4, 7 and 9 leave SectionId at 9; a failed read keeps the previous
            // id.
            for (int i = 0; i < stored && !c.StreamFailed(); ++i) {
                const int id = c.ReadInt(stream);
                if (!c.StreamFailed()) SectionId = id;
            }
        } else {
            SectionId = c.ReadInt(stream);
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        delete EdgeSetStub;
        EdgeSetStub = nullptr;
        throw;
    }
    // The side is registered only after its whole record was read.
    if (c.BlockUnitSideRegistry) c.BlockUnitSideRegistry->Add(this);
}

RescueBlockUnitSide::~RescueBlockUnitSide() {
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
}

int16_t RescueBlockUnitSide::IsA(int code) {
    return code == RescueTypeBlockUnitSide || RescueHistoryObject::IsA(code);
}

RescueModel* RescueBlockUnitSide::GetModel() const {
    // The section's model comes first; a side without a section asks its macro volume.
    if (Section) return Section->GetModel();
    return MacroVolume ? MacroVolume->GetModel() : nullptr;
}

RescueIOContext& RescueBlockUnitSide::WriteContext() {
    RescueIOContext* modelContext = ContextOfModel(GetModel());
    return modelContext ? *modelContext : *context;
}

void RescueBlockUnitSide::Relink(RescueObject* owner) {
    // An owner that is not a macro volume leaves both the volume and the section unlinked.
    MacroVolume = owner && owner->IsA(RescueTypeMacroVolume)
                      ? dynamic_cast<RescueMacroVolume*>(owner)
                      : nullptr;
    RescueModel* model = MacroVolume ? MacroVolume->GetModel() : nullptr;
    // The section is looked up by SectionId through the volume's model; the id stays for Write
    // when nothing is found.
    Section =
        model && model->Sections ? RescueAsSection(model->Sections->FindById(SectionId)) : nullptr;
}

void RescueBlockUnitSide::Write(FILE* stream) {
    RescueIOContext& c = WriteContext();
    const int w = c.FileVersion;
    c.WriteComment("; block unit side", stream);
    if (w >= 20) c.WriteInt(id, stream);
    if (WritesEdgeSets(w)) {
        RescueModel* model = GetModel();
        RescueEdgeSet* edgeSet = EdgeSetStub ? EdgeSetStub->Resolve(model, 1) : nullptr;
        RescueBlockUnit* blockUnit = MacroVolume ? MacroVolume->BlockUnit : nullptr;
        // A fresh edge set is made only when the block unit has a model context and a wireframe
        // can be had; otherwise an empty record is written.
        if (!edgeSet && blockUnit && ContextOfModel(blockUnit->GetModel()) &&
            blockUnit->GetOrCreateWireframe()) {
            // A new empty edge set in the block unit's wireframe stands in.
            edgeSet = new RescueEdgeSet(blockUnit);
            edgeSet->SetOwner(this);
            // The unresolved stub is dropped and a stub for the new edge set takes its place, so
            // later writes find the same edge set.
            DropStub(model, EdgeSetStub);
            EdgeSetStub = new RescueEdgeSetStub(*ContextOfModel(blockUnit->GetModel()), edgeSet);
        }
        if (edgeSet) {
            edgeSet->WriteRecord(c, stream);
        } else {
            WriteEmptyEdgeSet(c, stream);
        }
    }
    // Before version 5 the side holds a list of section ids, of which the
    // reader keeps the last: the one id is a list of one.
    if (w < 5) c.WriteInt(1, stream);
    // An unlinked side falls back to the section id read from the file.
    c.WriteInt(Section ? Section->id : SectionId, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueBlockUnitSide::ReadWireframePart(RescueModel* model, FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    // The old stub goes before anything is read, so a failed stream leaves the side without one.
    DropStub(model, EdgeSetStub);
    if (c.StreamFailed()) return;
    // Before version 28 the edge set is inline and adopted; from 28 a count comes first and a stub
    // follows only when it is above 0.
    if (c.ReadFileVersion < 28) {
        EdgeSetStub =
            AdoptInlineEdgeSet(c, model->WireframeSet, new RescueEdgeSet(c, stream), this);
    } else if (c.ReadInt(stream) > 0 && !c.StreamFailed()) {
        // A count above 0 announces exactly one stub.
        EdgeSetStub = new RescueEdgeSetStub(c, stream);
    }
    RescueReadRecordEnd(c, stream);
}

void RescueBlockUnitSide::UnloadWireframe() {
    DropStub(GetModel(), EdgeSetStub);
}

RescueEdgeSet* RescueBlockUnitSide::GetEdgeSet() {
    RescueModel* model = GetModel();
    // Nothing is answered until the model's wireframe is loaded.
    if (!model || !model->WireframeLoaded) return nullptr;
    if (!Section) {
        // Without a section there is no wireframe to create an edge set in.
        return EdgeSetStub ? EdgeSetStub->Resolve(model, 1) : nullptr;
    }
    // With a section, a missing stub is created; a stub that no longer resolves is dropped and
    // replaced by a newly created edge set.
    if (!EdgeSetStub) CreateEdgeSet();
    if (!EdgeSetStub) return nullptr;
    if (RescueEdgeSet* found = EdgeSetStub->Resolve(model, 1)) return found;
    DropStub(model, EdgeSetStub);
    CreateEdgeSet();
    return EdgeSetStub ? EdgeSetStub->Resolve(model, 1) : nullptr;
}

RescueEdgeSet* RescueBlockUnitSide::CreateEdgeSet() {
    RescueModel* model = Section ? Section->GetModel() : nullptr;
    // The section's model, its context and a wireframe are all needed; when any is missing the
    // answer is null and the stub is left as it was.
    if (!model || !model->IOContext || !Section->GetOrCreateWireframe()) return nullptr;
    auto* edgeSet = new RescueEdgeSet(Section);
    // The edge set is made in the section's wireframe and given this side as its owner.
    edgeSet->SetOwner(this);
    DropStub(model, EdgeSetStub);
    EdgeSetStub = new RescueEdgeSetStub(*model->IOContext, edgeSet);
    return edgeSet;
}

void RescueObjectList::ReadBlockUnitSides(RescueIOContext& context, FILE* stream) {
    // A counted list of block-unit-side records, each read by the side's reading constructor.
    ReadElements<RescueBlockUnitSide>(context, stream);
}
