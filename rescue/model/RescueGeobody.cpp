/*
 * Reads, relinks and writes geobodies and the parts, volumes and surfaces beneath them. Each
 * constructor reads its own record and then its children's, setting each child's upward link as it
 * goes. Relink later turns the stored ids into objects through the model: property groups and
 * block units for parts, model surfaces for geobody surfaces. The volumes and surfaces also read
 * their edge sets, or stubs of them, from the model wireframe file. Write sends every record back
 * through the context of the owning model, with the layout of the version being written.
 */
#include "model/RescueGeobody.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <memory>
#include <vector>

namespace {

// The geobody parts of a block unit, which a part joins and leaves.
RescueTypedSet* GeobodyPartsOf(RescueObject* object) {
    // Null when the object does not convert to a block unit, so callers skip the back link.
    RescueBlockUnit* blockUnit = RescueAsBlockUnit(object);
    return blockUnit ? blockUnit->Geobodies : nullptr;
}

// Reads a count and that many ids; no list for a count of 0. A negative
// count, or one the rest of the file cannot hold, is reported and fails
// the stream.
std::vector<int>* ReadIdList(RescueIOContext& context, FILE* stream, int partId, const char* what) {
    // A stream that has already failed is not read further, and no list is made.
    if (context.StreamFailed()) return nullptr;
    const int stored = context.ReadInt(stream);
    // A count of 0 gives null, not an empty list; Relink treats null as nothing pending.
    if (context.StreamFailed() || stored == 0) return nullptr;
    if (!RescueCountFits(context, stream, stored, RescueValueKind::Int)) {
        RescueRefuseCount(context,
                          "Geobody part %d: %s count %d is negative or more than the file holds.",
                          partId, what, stored);
        return nullptr;
    }
    // Reserving is bounded here because the count was checked against the bytes left.
    auto* ids = new std::vector<int>();
    ids->reserve(static_cast<size_t>(stored));
    for (int i = 0; i < stored; ++i) {
        const int id = context.ReadInt(stream);
        // A read failure partway returns the ids read so far and leaves the stream failed for the
        // caller's checks. For example, a count of 3 that fails at the second id yields a list of
        // one id.
        if (context.StreamFailed()) break;
        ids->push_back(id);
    }
    return ids;
}

void WriteSetIds(RescueIOContext& context, RescueTypedSet* set, FILE* stream) {
    // A null set is written as count 0, which ReadIdList reads back as no list.
    const int count = set ? set->Count() : 0;
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) context.WriteInt(set->GetItem(i)->id, stream);
}

// Reads one edge set of an older wireframe layout and hands it to the
// model's wireframe set with the owner and a new stub, which the caller
// keeps. Without a wireframe set the edge set has nowhere to go.
RescueEdgeSetStub* ReadInlineEdgeSet(RescueModel* model, RescueObject* owner, FILE* stream) {
    RescueIOContext& c = *model->IOContext;
    auto* edgeSet = new RescueEdgeSet(c, stream);
    // The stub is made before the hand-off so that the caller gets one in either case and the
    // record stays consumed.
    auto* stub = new RescueEdgeSetStub(c, edgeSet);
    if (model->WireframeSet) {
        model->WireframeSet->AddEntry(edgeSet, owner, stub);
    } else {
        // The stub's object is cleared before the edge set is freed, so the returned stub never
        // points at freed memory.
        stub->object = nullptr;
        delete edgeSet;
    }
    return stub;
}

} // namespace

// ---------------------------------------------------------------------------
// Geobodies

RescueGeobody::RescueGeobody(RescueIOContext& context, FILE* stream)
    : RescueWireframeOwner(context, RescueTypeGeobody), model(context.CurrentModel) {
    // Both lists exist before the try, so Release can always delete them when a read throws.
    PropertyGroups = new RescueObjectList();
    Parts = new RescueObjectList();
    try {
        ReadId(context, stream);
        BodyName = new RescueString(context, stream);
        if (!context.StreamFailed()) PropertyGroups->ReadPropertyGroups(context, stream);
        if (!context.StreamFailed()) Parts->ReadElements<RescueGeobodyPart>(context, stream);
        for (int i = 0; i < Parts->Count(); ++i) {
            // Parts learn their geobody while reading, before any relink.
            static_cast<RescueGeobodyPart*>(Parts->GetItem(i))->geobody = this;
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

int16_t RescueGeobody::NameEquals(const char* text) {
    // A missing name or null text compares as not equal.
    return BodyName && text && BodyName->Equals(text) ? 1 : 0;
}

int16_t RescueGeobody::IsA(int code) {
    return code == RescueTypeGeobody || RescueWireframeOwner::IsA(code);
}

RescueGeobody::~RescueGeobody() {
    Release();
}

void RescueGeobody::Release() {
    delete BodyName;
    BodyName = nullptr;
    RescueDeleteList(Parts);
    RescueDeleteList(PropertyGroups);
}

void RescueGeobody::Relink(RescueObject* owner) {
    // An owner that is not a model leaves the model stored while reading in place.
    if (owner && owner->IsA(RescueTypeModel)) model = static_cast<RescueModel*>(owner);
    // Property groups are relinked before the parts.
    PropertyGroups->RelinkAll(this);
    Parts->RelinkAll(this);
}

RescueModel* RescueGeobody::GetModel() {
    return model;
}

void RescueGeobody::Write(FILE* stream) {
    // Without a model or a model context, nothing at all is written.
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    c.WriteComment("; RescueGeobody", stream);
    c.WriteInt(id, stream);
    if (BodyName) {
        BodyName->Write(c, stream);
    } else {
        // A missing name is written as a single 0 int where the string record goes.
        c.WriteInt(0, stream);
    }
    PropertyGroups->WriteAll<RescuePropertyGroup>(c, stream);
    Parts->WriteAll<RescueGeobodyPart>(c, stream);
    RescueWriteRecordEnd(c, stream);
}

RescueGeobodyPart* RescueGeobody::FindPart(int partId) {
    // The cast gives null when the object with that id is not a geobody part.
    return dynamic_cast<RescueGeobodyPart*>(Parts->FindById(partId));
}

void RescueObjectList::ReadGeobodies(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueGeobody>(context, stream);
}

// ---------------------------------------------------------------------------
// Parts

RescueGeobodyPart::RescueGeobodyPart(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeGeobodyPart) {
    RescueIOContext& c = context;
    context.ReportProgress("Geobody Part");
    // All four containers exist before the try, so Release has something to delete on a failed
    // read.
    Volumes = new RescueObjectList();
    PropertyGroups = new RescueTypedSet();
    Geometries = new RescueObjectList();
    BlockUnits = new RescueTypedSet();
    try {
        ReadId(c, stream);
        // Property groups are kept as ids here; Relink resolves them through the model.
        PendingPropertyGroupIds = ReadIdList(c, stream, id, "property-group");
        if (!c.StreamFailed()) Geometries->ReadGeometries(c, stream);
        if (!c.StreamFailed()) Volumes->ReadElements<RescueGeobodyVolume>(c, stream);
        for (int i = 0; i < Volumes->Count(); ++i) {
            // Volumes learn their part as they are read.
            static_cast<RescueGeobodyVolume*>(Volumes->GetItem(i))->part = this;
        }
        // Before version 28, a property list follows the volumes.
        if (c.ReadFileVersion < 28 && !c.StreamFailed()) ReadOlderProperties(c, stream);
        PendingBlockUnitIds = ReadIdList(c, stream, id, "block-unit");
        if (c.ReadFileVersion >= 22 && !c.StreamFailed()) {
            // Only exactly 1 announces a colour record.
            if (c.ReadInt(stream) == 1 && !c.StreamFailed()) Color = new RescueColor(c, stream);
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        Release();
        throw;
    }
    // Only a part that was read without a throw enters the registry.
    if (c.GeobodyPartRegistry) c.GeobodyPartRegistry->Add(this);
}

// Older records hold the properties of the part's geometries in one list:
// each moves to the geometry whose id its record names. One that names no
// geometry of the part is deleted, after it has left the open's property
// registry, so that nothing later resolves its id to freed memory.
void RescueGeobodyPart::ReadOlderProperties(RescueIOContext& c, FILE* stream) {
    RescueObjectList properties;
    try {
        // Reads into a local list, so every property passes through here before it moves.
        properties.ReadProperties(c, stream);
    } catch (...) {
        // The properties read before the throw are removed from the registry before they are
        // freed, for the same reason as the unmatched ones below.
        for (int i = 0; i < properties.Count(); ++i) {
            RescueObject* read = properties.GetItem(i);
            if (read && c.PropertyRegistry) c.PropertyRegistry->Remove(read->id, read);
        }
        properties.DeleteAll();
        throw;
    }
    for (int i = 0; i < properties.Count(); ++i) {
        auto* property = dynamic_cast<RescueProperty*>(properties.GetItem(i));
        // An entry that is not a property stays in the list and is removed and freed with the
        // unmatched ones.
        if (!property) continue;
        RescueObjectList* target = nullptr;
        // The first geometry whose id matches receives the property.
        for (int g = 0; g < Geometries->Count() && !target; ++g) {
            RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g));
            if (geometry && geometry->id == property->GeometryId) target = geometry->Properties;
        }
        if (!target) continue;
        // Clearing the slot takes the property out of the local list, so DeleteAll does not free
        // the moved property.
        properties.items[i] = nullptr;
        target->Append(property);
    }
    for (int i = 0; i < properties.Count(); ++i) {
        // Only slots not cleared above remain: unmatched properties and any other objects read.
        RescueObject* unmatched = properties.GetItem(i);
        if (unmatched && c.PropertyRegistry) c.PropertyRegistry->Remove(unmatched->id, unmatched);
    }
    properties.DeleteAll();
}

int16_t RescueGeobodyPart::IsA(int code) {
    return code == RescueTypeGeobodyPart || RescueHistoryObject::IsA(code);
}

RescueGeobodyPart::~RescueGeobodyPart() {
    Release();
}

void RescueGeobodyPart::Release() {
    RescueDeleteList(Geometries);
    RescueDeleteList(Volumes);
    if (BlockUnits) {
        // Always takes the first item until the set is empty.
        while (RescueObject* blockUnit = BlockUnits->GetItem(0)) {
            // A failed removal stops the loop; otherwise it would keep finding the same block
            // unit.
            if (!BlockUnits->Remove(blockUnit)) break;
            // Each block unit also drops its back link to this part.
            if (RescueTypedSet* parts = GeobodyPartsOf(blockUnit)) parts->Remove(this);
        }
        delete BlockUnits;
        BlockUnits = nullptr;
    }
    delete PropertyGroups;
    PropertyGroups = nullptr;
    delete PendingPropertyGroupIds;
    PendingPropertyGroupIds = nullptr;
    delete PendingBlockUnitIds;
    PendingBlockUnitIds = nullptr;
    delete Color;
    Color = nullptr;
}

RescueIOContext* RescueGeobodyPart::Context() const {
    // Null when the part has no geobody, the geobody has no model or the model has no context.
    RescueModel* model = geobody ? geobody->model : nullptr;
    return model ? model->IOContext : nullptr;
}

void RescueGeobodyPart::Relink(RescueObject* owner) {
    // An owner that is not a geobody leaves the geobody set while reading in place.
    if (auto* body = owner && owner->IsA(RescueTypeGeobody) ? dynamic_cast<RescueGeobody*>(owner)
                                                            : nullptr) {
        geobody = body;
    }
    RescueModel* model = geobody ? geobody->model : nullptr;
    if (PendingPropertyGroupIds) {
        for (int groupId : *PendingPropertyGroupIds) {
            // Without a model every id resolves to null and is dropped.
            RescueObject* group =
                model ? model->FindObject(RescueTypePropertyGroup, groupId) : nullptr;
            // Ids that name nothing, or an object that is not a property group, are skipped. The
            // pending list is deleted either way, so a second relink adds nothing.
            if (group && group->IsA(RescueTypePropertyGroup)) PropertyGroups->Add(group);
        }
        delete PendingPropertyGroupIds;
        PendingPropertyGroupIds = nullptr;
    }
    Volumes->RelinkAll(this);
    Geometries->RelinkAll(this);
    if (PendingBlockUnitIds) {
        for (int blockUnitId : *PendingBlockUnitIds) {
            RescueObject* blockUnit = model ? model->FindBlockUnit(blockUnitId) : nullptr;
            if (!blockUnit || !blockUnit->IsA(RescueTypeBlockUnit)) continue;
            BlockUnits->Add(blockUnit);
            // The link is kept on both sides, which Release and DetachBlockUnit undo.
            if (RescueTypedSet* parts = GeobodyPartsOf(blockUnit)) parts->Add(this);
        }
        delete PendingBlockUnitIds;
        PendingBlockUnitIds = nullptr;
    }
    // Files of versions 15 to 21 keep a part's colour on its first geometry.
    RescueIOContext* c = Context();
    // Without a context the version is 0, so the colour move below is skipped.
    const int v = c ? c->ReadFileVersion : 0;
    // Only the first geometry's colour is taken; any others keep theirs.
    if (v >= 15 && v <= 21 && Geometries->Count() > 0) {
        RescueGeometry* first = RescueAsGeometry(Geometries->GetItem(0));
        if (first && first->Color) {
            // The colour moves from the geometry to the part.
            delete Color;
            Color = first->Color;
            first->Color = nullptr;
        }
    }
}

void RescueGeobodyPart::DetachBlockUnit(RescueObject* blockUnit) {
    if (!blockUnit) return;
    // A null block unit is ignored; otherwise both sides of the link are removed.
    if (RescueTypedSet* parts = GeobodyPartsOf(blockUnit)) parts->Remove(this);
    if (BlockUnits) BlockUnits->Remove(blockUnit);
}

RescueProperty* RescueGeobodyPart::FindProperty(int propertyId) {
    // Geometries are searched in list order, so the first match is returned.
    for (int g = 0; g < Geometries->Count(); ++g) {
        RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g));
        if (RescueProperty* found = geometry ? geometry->FindProperty(propertyId) : nullptr)
            return found;
    }
    return nullptr;
}

void RescueGeobodyPart::Write(FILE* stream) {
    RescueIOContext* context = Context();
    // Without a model context the part writes nothing.
    if (!context) return;
    RescueIOContext& c = *context;
    // w is the version being written, which can differ from the ReadFileVersion used when reading.
    const int w = c.FileVersion;
    if (Geometries->Count() == 0 && w < 23) {
        // Older versions need a geometry in every part: an empty one on a
        // 10 x 10 x 10 grid.
        RescueModel* model = geobody->model;
        if (model && model->IOContext) {
            // The grid is held by a unique_ptr until the geometry exists, so a throw from the
            // geometry's constructor does not leak it.
            auto grid = std::make_unique<RescueGrid>(*model->IOContext, 2, 0, 10, 0, 10, 0, 10);
            auto* made = new RescueGeometry(model, grid.get(), -9999.0f);
            grid.release(); // the geometry owns it
            // The new geometry stays in the part after the write, linked back to it.
            made->OwnerGeobodyPart = this;
            Geometries->Append(made);
        }
    }
    c.WriteComment("; RescueGeobodyPart", stream);
    c.WriteInt(id, stream);
    // Property groups are written as ids, matching the ids that ReadIdList reads.
    WriteSetIds(c, PropertyGroups, stream);
    if (w >= 15 && w <= 21) {
        for (int g = 0; g < Geometries->Count(); ++g) {
            if (RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g)))
                geometry->CopyColor(Color);
        }
    }
    c.WriteInt(Geometries->Count(), stream);
    for (int g = 0; g < Geometries->Count(); ++g) {
        if (RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g)))
            geometry->Write(stream);
    }
    Volumes->WriteAll<RescueGeobodyVolume>(c, stream);
    if (w < 28) {
        // The properties of all geometries, geometry by geometry, as one
        // list that only refers to them.
        RescueObjectList gathered;
        for (int g = 0; g < Geometries->Count(); ++g) {
            RescueGeometry* geometry = RescueAsGeometry(Geometries->GetItem(g));
            RescueObjectList* properties = geometry ? geometry->Properties : nullptr;
            if (!properties) continue;
            for (int p = 0; p < properties->Count(); ++p) gathered.Append(properties->GetItem(p));
        }
        // The gathered list is written in geometry order, the layout ReadOlderProperties splits up
        // again by geometry id.
        gathered.WriteProperties<RescueProperty>(c, stream);
        gathered.Forget();
    }
    WriteSetIds(c, BlockUnits, stream);
    if (w >= 22) {
        // Writes 1 only when a colour record follows; the reader takes only exactly 1 as a colour.
        c.WriteInt(Color ? 1 : 0, stream);
        if (Color) Color->Write(c, stream);
    }
    RescueWriteRecordEnd(c, stream);
}

// ---------------------------------------------------------------------------
// Volumes

RescueGeobodyVolume::RescueGeobodyVolume(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeGeobodyVolume) {
    Surfaces = new RescueObjectList();
    // Starts empty; only the wireframe reader fills it.
    EdgeSetStubs = new RescueObjectList();
    try {
        ReadId(context, stream);
        if (!context.StreamFailed()) Surfaces->ReadElements<RescueGeobodySurface>(context, stream);
        for (int i = 0; i < Surfaces->Count(); ++i) {
            // Surfaces learn their volume as they are read.
            static_cast<RescueGeobodySurface*>(Surfaces->GetItem(i))->volume = this;
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
    // As with parts, only a volume read without a throw is registered.
    if (context.GeobodyVolumeRegistry) context.GeobodyVolumeRegistry->Add(this);
}

int16_t RescueGeobodyVolume::IsA(int code) {
    return code == RescueTypeGeobodyVolume || RescueHistoryObject::IsA(code);
}

RescueGeobodyVolume::~RescueGeobodyVolume() {
    Release();
}

void RescueGeobodyVolume::Release() {
    RescueDeleteList(Surfaces);
    RescueDeleteList(EdgeSetStubs);
}

RescueGeobody* RescueGeobodyVolume::Geobody() const {
    return part ? part->geobody : nullptr;
}

void RescueGeobodyVolume::Relink(RescueObject* owner) {
    // An owner that is not a geobody part leaves the part set while reading in place.
    if (auto* owningPart = owner && owner->IsA(RescueTypeGeobodyPart)
                               ? dynamic_cast<RescueGeobodyPart*>(owner)
                               : nullptr) {
        part = owningPart;
    }
    Surfaces->RelinkAll(this);
}

void RescueGeobodyVolume::Write(FILE* stream) {
    // The context comes through the part's geobody and its model; without one nothing is written.
    RescueIOContext* context = part ? part->Context() : nullptr;
    if (!context) return;
    RescueIOContext& c = *context;
    c.WriteComment("; RescueGeobodyVolume", stream);
    c.WriteInt(id, stream);
    Surfaces->WriteAll<RescueGeobodySurface>(c, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueGeobodyVolume::ReadWireframePart(RescueModel* model, FILE* stream) {
    // Without a model context nothing is read, and the stubs held before are kept.
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    // The earlier stubs are freed first, so a second read neither leaks nor duplicates them.
    RescueDeleteList(EdgeSetStubs);
    EdgeSetStubs = new RescueObjectList();
    if (c.ReadFileVersion >= 28) {
        RescueReadEdgeSetStubs(*EdgeSetStubs, c, stream);
    } else {
        const int stored = c.ReadInt(stream);
        if (stored > 0 && !c.StreamFailed()) {
            // Every record takes at least one byte.
            int64_t records = stored;
            // The count is capped at the bytes left. For example, a stored 1000 with 40 bytes left
            // reads at most 40 records, and the failure is then set below.
            if (!c.CanHold(stream, records)) records = c.BytesLeft(stream);
            for (int64_t i = 0; i < records && !c.StreamFailed(); ++i) {
                EdgeSetStubs->Append(ReadInlineEdgeSet(model, this, stream));
            }
            if (records < stored) c.SetStreamFailure();
        }
    }
    // The surfaces' parts follow the volume's own, and reading stops once the stream fails.
    for (int i = 0; i < Surfaces->Count() && !c.StreamFailed(); ++i) {
        static_cast<RescueGeobodySurface*>(Surfaces->GetItem(i))->ReadWireframePart(model, stream);
    }
}

void RescueGeobodyVolume::UnloadWireframe() {
    // The edge sets themselves are not deleted here, only the stubs that refer to them.
    RescueDeleteList(EdgeSetStubs);
    EdgeSetStubs = new RescueObjectList();
    for (int i = 0; i < Surfaces->Count(); ++i) {
        static_cast<RescueGeobodySurface*>(Surfaces->GetItem(i))->UnloadWireframe();
    }
}

// ---------------------------------------------------------------------------
// Surfaces

RescueGeobodySurface::RescueGeobodySurface(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeGeobodySurface) {
    ReadId(context, stream);
    // Type code, surface id and the carried int are read in record order. The surface is resolved
    // only in Relink.
    SurfaceTypeCode = context.ReadInt(stream);
    SurfaceId = context.ReadInt(stream);
    CarriedInt = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

RescueGeobodySurface::~RescueGeobodySurface() {
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
}

RescueGeobody* RescueGeobodySurface::Geobody() const {
    return volume ? volume->Geobody() : nullptr;
}

void RescueGeobodySurface::Relink(RescueObject* owner) {
    if (auto* owningVolume = owner && owner->IsA(RescueTypeGeobodyVolume)
                                 ? dynamic_cast<RescueGeobodyVolume*>(owner)
                                 : nullptr) {
        volume = owningVolume;
    }
    RescueGeobody* body = Geobody();
    RescueModel* model = body ? body->model : nullptr;
    // Each relink resolves the pair again, replacing any earlier result; without a model the
    // result is null.
    Surface = model ? model->FindObject(SurfaceTypeCode, SurfaceId) : nullptr;
}

void RescueGeobodySurface::Write(FILE* stream) {
    RescueGeobodyPart* part = volume ? volume->part : nullptr;
    // The context comes through the volume's part.
    RescueIOContext* context = part ? part->Context() : nullptr;
    if (!context) return;
    RescueIOContext& c = *context;
    c.WriteComment("; RescueGeobodySurface", stream);
    c.WriteInt(id, stream);
    // A resolved surface's own type code and id are written, so the reference follows any change
    // to them; otherwise the values read are written back.
    c.WriteInt(Surface ? Surface->typeCode : SurfaceTypeCode, stream);
    c.WriteInt(Surface ? Surface->id : SurfaceId, stream);
    c.WriteInt(CarriedInt, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueGeobodySurface::ReadWireframePart(RescueModel* model, FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    // The old stub is freed before anything is read, so a failed read leaves null.
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
    if (c.ReadFileVersion < 28) {
        // Older layouts store the whole edge set, which ReadInlineEdgeSet hands to the wireframe
        // set.
        EdgeSetStub = ReadInlineEdgeSet(model, this, stream);
        return;
    }
    const int present = c.ReadInt(stream);
    // A value of 0 or below means no stub follows.
    if (present > 0 && !c.StreamFailed()) EdgeSetStub = new RescueEdgeSetStub(c, stream);
}

void RescueGeobodySurface::UnloadWireframe() {
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
}
