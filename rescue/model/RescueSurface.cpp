/*
 * Reads surfaces (sections, reference surfaces and block-unit horizon surfaces) from a model file
 * and ties them to their model and wireframe. Each record reader calls ReadSurfacePart first for
 * the shared part, then reads its own id and fields and ends the record. Relink later hands the
 * owning model to RelinkSurfacePart. The edge set is reached only through EdgeSetStub: inline edge
 * sets from older files go to the model's wireframe set, ReadWireframePart reads the surface's
 * part of the wireframe file, and GetEdgeSet resolves the stub or creates a fresh edge set. Stubs
 * are replaced through DropStub, which makes the wireframe set forget a stub before deleting it.
 */
#include "model/RescueSurface.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <cstring>

namespace {

// Names are string values read into a 255-byte buffer.
constexpr int kNameBufferSize = 255;

// Deletes a stub that an entry of the model's wireframe set may still name.
void DropStub(RescueModel* model, RescueEdgeSetStub*& stub) {
    // The wireframe set is told first so that none of its entries keeps naming a deleted stub; the
    // caller's pointer is then cleared so a later call sees no stub.
    if (stub && model && model->WireframeSet) model->WireframeSet->ForgetStub(stub);
    delete stub;
    stub = nullptr;
}

// An owner that is not a model yields null, so RelinkSurfacePart then stores a null model.
RescueModel* AsModel(RescueObject* owner) {
    return owner && owner->IsA(RescueTypeModel) ? dynamic_cast<RescueModel*>(owner) : nullptr;
}

} // namespace

// Maps the int kept in SurfaceType, which is not checked when read, to its name; for example a
// stored 8 gives "DOME" and a stored 9 gives "unknown".
const char* RescueSurfaceTypeName(int surfaceType) {
    switch (surfaceType) {
    case RescueSurfaceAuxilliary:
        return "AUXILLIARY";
    case RescueSurfaceFault:
        return "FAULT";
    case RescueSurfaceUnconformity:
        return "UNCONFORMITY";
    case RescueSurfaceBoundary:
        return "BOUNDARY";
    case RescueSurfaceHorizon:
        return "HORIZON";
    case 5:
    case 6:
    case 7:
        return "CONTACT";
    case RescueSurfaceDome:
        return "DOME";
    default:
        return "unknown";
    }
}

// The IsA check runs before the dynamic_cast, so an object that does not answer to the type code
// yields null.
RescueSurface* RescueAsSurface(RescueObject* object) {
    return object && object->IsA(RescueTypeSurface) ? dynamic_cast<RescueSurface*>(object)
                                                    : nullptr;
}

RescueSection* RescueAsSection(RescueObject* object) {
    return object && object->IsA(RescueTypeSection) ? dynamic_cast<RescueSection*>(object)
                                                    : nullptr;
}

// ---------------------------------------------------------------------------
// The surface part

RescueSurface::RescueSurface(RescueIOContext& context, int typeCode)
    : RescueWireframeOwner(context, typeCode) {
    // The three lists exist from construction, so the readers and RelinkSurfacePart use them
    // without null checks.
    Properties = new RescueObjectList();
    PropertyGroups = new RescueObjectList();
    IJSurfaces = new RescueObjectList();
}

RescueSurface::~RescueSurface() {
    Release();
}

// The single objects are set to null after deletion, so a second call does not free them again;
// the lists go to RescueDeleteList.
void RescueSurface::Release() {
    delete Color;
    Color = nullptr;
    RescueDeleteList(IJSurfaces);
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
    RescueDeleteList(PropertyGroups);
    RescueDeleteList(Properties);
    delete TriangulatedSurface;
    TriangulatedSurface = nullptr;
}

// Answers for its own code and otherwise asks the base, so subclasses that chain here answer for
// every code up the hierarchy.
int16_t RescueSurface::IsA(int code) {
    return code == RescueTypeSurface || RescueWireframeOwner::IsA(code);
}

// An earlier stub is dropped first so the wireframe set keeps no entry for it. Without a wireframe
// set the stub's object is cleared before the edge set is deleted, so the stub does not point at
// freed memory.
void RescueSurface::AdoptInlineEdgeSet(RescueModel* holder, RescueEdgeSet* edgeSet,
                                       RescueIOContext& context) {
    DropStub(holder, EdgeSetStub);
    EdgeSetStub = new RescueEdgeSetStub(context, edgeSet);
    if (holder && holder->WireframeSet) {
        holder->WireframeSet->AddEntry(edgeSet, this, EdgeSetStub);
    } else {
        EdgeSetStub->object = nullptr;
        delete edgeSet;
    }
}

// The version gates follow the record layout given with the class; for example a version 15 file
// reads one IJ-surface record, SurfaceType and the colour flag, but no properties or triangulated
// surface.
void RescueSurface::ReadSurfacePart(RescueIOContext& c, FILE* stream) {
    const int v = c.ReadFileVersion;
    if (v < 23) IJSurfaces->Append(new RescueIJSurface(c, stream));
    if (v >= 9 && v <= 12 && !c.StreamFailed()) {
        // The wireframe set of the model being read places the edge set
        // when the model is relinked.
        AdoptInlineEdgeSet(c.CurrentModel, new RescueEdgeSet(c, stream), c);
    }
    if (v >= 10) SurfaceType = c.ReadInt(stream);
    // A colour record follows only a flag of 1; any other value leaves Color null.
    if (v >= 15 && c.ReadInt(stream) == 1 && !c.StreamFailed()) {
        Color = new RescueColor(c, stream);
    }
    if (v >= 20) {
        if (!c.StreamFailed()) Properties->ReadProperties(c, stream);
        if (!c.StreamFailed()) PropertyGroups->ReadPropertyGroups(c, stream);
        // A flag of 1 announces one triangulated-surface record; any other value leaves
        // TriangulatedSurface null.
        if (c.ReadInt(stream) == 1 && !c.StreamFailed()) {
            TriangulatedSurface = new RescueTriangulatedSurface(c, stream);
        }
    }
    // From version 23 the IJ surfaces come as a counted list here instead of the single leading
    // record, so a version 22 file fills IJSurfaces only at the start.
    if (v >= 23 && !c.StreamFailed()) IJSurfaces->ReadIJSurfaces(c, stream);
    if (v >= 37 && !c.StreamFailed()) {
        // Only the key "properties" is kept, as DataContainerSetId; values of other keys are
        // ignored.
        RescueReadKeyedBlock(c, stream, [&](const char* key, RescuePropertyValue& value) {
            if (std::strcmp(key, "properties") == 0) DataContainerSetId = value.ReadInt();
        });
    }
}

// The parts relink with this surface as their owner; a null model is stored as given.
void RescueSurface::RelinkSurfacePart(RescueModel* relinkModel) {
    model = relinkModel;
    IJSurfaces->RelinkAll(this);
    if (TriangulatedSurface) TriangulatedSurface->Relink(this);
    Properties->RelinkAll(this);
    PropertyGroups->RelinkAll(this);
}

// ---------------------------------------------------------------------------
// Wireframe

void RescueSurface::ReadWireframePart(RescueModel* wireframeModel, FILE* stream) {
    // Without a model or its IO context there is no version to go by, so nothing is read.
    if (!wireframeModel || !wireframeModel->IOContext) return;
    RescueIOContext& c = *wireframeModel->IOContext;
    const int v = c.ReadFileVersion;
    // A stub from an earlier load is dropped before reading, so a reload replaces it.
    DropStub(wireframeModel, EdgeSetStub);
    if (c.StreamFailed()) return;
    // Before version 28 the whole edge-set record sits here; later files hold a count and then at
    // most one stub. For example a count of 3 still reads a single stub.
    if (v < 28) {
        AdoptInlineEdgeSet(wireframeModel, new RescueEdgeSet(c, stream), c);
    } else if (c.ReadInt(stream) > 0 && !c.StreamFailed()) {
        // A count above 0 announces exactly one stub.
        EdgeSetStub = new RescueEdgeSetStub(c, stream);
    }
    if (v >= 20) {
        // Trim loops are read in the order of Properties, so the properties must already have been
        // read by ReadSurfacePart for each to consume its own records.
        for (int i = 0; i < Properties->Count() && !c.StreamFailed(); ++i) {
            static_cast<RescueProperty*>(Properties->GetItem(i))
                ->ReadTrimLoops(wireframeModel, stream);
        }
    }
    RescueReadRecordEnd(c, stream);
}

// From version 28 the stub names an edge set placed elsewhere, so nothing is relinked here.
// Resolve gets 0 here, while GetEdgeSet passes 1.
void RescueSurface::RelinkWireframe(RescueModel* wireframeModel) {
    if (!EdgeSetStub || !wireframeModel || !wireframeModel->IOContext) return;
    if (wireframeModel->IOContext->ReadFileVersion >= 28) return;
    if (RescueEdgeSet* edgeSet = EdgeSetStub->Resolve(wireframeModel, 0)) {
        edgeSet->Relink(edgeSet->wireframe);
    }
}

void RescueSurface::UnloadWireframe() {
    // Uses the model stored by Relink, so that model's wireframe set forgets the stub; each
    // property then resets its trim-loop stubs and drops its inline ones.
    DropStub(model, EdgeSetStub);
    for (int i = 0; i < Properties->Count(); ++i) {
        auto* property = static_cast<RescueProperty*>(Properties->GetItem(i));
        property->ResetTrimLoopStubs();
        property->DropInlineLoopStubs(model);
    }
}

// With no stub, CreateEdgeSet makes one; if it cannot (no wireframe), the result is null. A stub
// that no longer resolves is dropped and replaced by a new empty edge set, which is resolved
// through the new stub.
RescueEdgeSet* RescueSurface::GetEdgeSet() {
    if (!model || !model->WireframeLoaded) return nullptr;
    if (!EdgeSetStub) CreateEdgeSet();
    if (!EdgeSetStub) return nullptr;
    if (RescueEdgeSet* found = EdgeSetStub->Resolve(model, 1)) return found;
    DropStub(model, EdgeSetStub);
    CreateEdgeSet();
    return EdgeSetStub ? EdgeSetStub->Resolve(model, 1) : nullptr;
}

RescueEdgeSet* RescueSurface::CreateEdgeSet() {
    // The edge set belongs to the wireframe it joins: without one there is
    // nothing to hold it.
    if (!model || !model->IOContext || !GetOrCreateWireframe()) return nullptr;
    // The edge set is built for this surface and owned by it; the old stub is dropped before the
    // new stub is made, so the wireframe set forgets the old one.
    auto* edgeSet = new RescueEdgeSet(this);
    edgeSet->SetOwner(this);
    DropStub(model, EdgeSetStub);
    EdgeSetStub = new RescueEdgeSetStub(*model->IOContext, edgeSet);
    return edgeSet;
}

RescueIJSurface* RescueSurface::FirstIJSurface() const {
    RescueObject* first = IJSurfaces ? IJSurfaces->GetItem(0) : nullptr;
    // IsA guards the cast, so an item of another type yields null.
    return first && first->IsA(RescueTypeIJSurface) ? dynamic_cast<RescueIJSurface*>(first)
                                                    : nullptr;
}

RescueProperty* RescueSurface::FindProperty(int propertyId) const {
    RescueObject* found = Properties ? Properties->FindById(propertyId) : nullptr;
    return found && found->IsA(RescueTypeProperty) ? dynamic_cast<RescueProperty*>(found) : nullptr;
}

// Walks the list in order and reads each surface's wireframe part; items that are no surface read
// nothing, so the wireframe file must hold surface parts in the same order as this list.
void RescueObjectList::ReadSurfaceWireframeParts(RescueModel* model, FILE* stream) {
    for (int i = 0; i < count; ++i) {
        if (RescueSurface* surface = RescueAsSurface(GetItem(i))) {
            surface->ReadWireframePart(model, stream);
        }
    }
}

// ---------------------------------------------------------------------------
// Sections

RescueSection::RescueSection(RescueIOContext& context) : RescueSurface(context, RescueTypeSection) {
    // An empty name keeps SectionName non-null for a section built in memory.
    SectionName = new RescueString("");
}

RescueSection::RescueSection(RescueIOContext& c, FILE* stream)
    : RescueSurface(c, RescueTypeSection) {
    // The surface part's destructor frees what the surface part read when a
    // value reader throws; the name is the section's own.
    try {
        ReadSurfacePart(c, stream);
        const int v = c.ReadFileVersion;
        ReadId(c, stream);
        // The buffer holds at most 254 characters and the terminator; ReadString is given its
        // size.
        char name[kNameBufferSize] = "";
        c.ReadString(name, sizeof name, stream);
        SectionName = new RescueString(name);
        c.ReportProgress(name);
        // Before version 6 the type is a fault flag, from 6 to 9 an int; from 10 ReadSurfacePart
        // has already read SurfaceType. For example version 5 with the flag set gives FAULT.
        if (v < 6) {
            SurfaceType = c.ReadFlag(stream) ? RescueSurfaceFault : RescueSurfaceBoundary;
        } else if (v <= 9) {
            SurfaceType = c.ReadInt(stream);
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        // The section's own destructor does not run when its constructor throws, so the name is
        // freed here before rethrowing.
        delete SectionName;
        SectionName = nullptr;
        throw;
    }
}

RescueSection::~RescueSection() {
    delete SectionName;
    SectionName = nullptr;
}

int16_t RescueSection::NameEquals(const char* text) {
    return SectionName && SectionName->Equals(text) ? 1 : 0;
}

int16_t RescueSection::IsA(int code) {
    return code == RescueTypeSection || RescueSurface::IsA(code);
}

void RescueSection::Relink(RescueObject* owner) {
    RelinkSurfacePart(AsModel(owner));
}

void RescueObjectList::ReadSections(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueSection>(context, stream);
}

// ---------------------------------------------------------------------------
// Reference surfaces

RescueReferenceSurface::RescueReferenceSurface(RescueIOContext& context, int typeCode)
    : RescueSurface(context, typeCode) {}

RescueReferenceSurface::RescueReferenceSurface(RescueIOContext& c, FILE* stream)
    : RescueSurface(c, RescueTypeReferenceSurface) {
    ReadReferenceSurface(c, stream);
}

void RescueReferenceSurface::ReadReferenceSurface(RescueIOContext& c, FILE* stream) {
    ReadSurfacePart(c, stream);
    ReadId(c, stream);
    RescueReadRecordEnd(c, stream);
}

int16_t RescueReferenceSurface::IsA(int code) {
    return code == RescueTypeReferenceSurface || RescueSurface::IsA(code);
}

void RescueReferenceSurface::Relink(RescueObject* owner) {
    RelinkSurfacePart(AsModel(owner));
}

void RescueObjectList::ReadReferenceSurfaces(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueReferenceSurface>(context, stream);
}

// ---------------------------------------------------------------------------
// Block-unit horizon surfaces

RescueBlockUnitHorizonSurface::RescueBlockUnitHorizonSurface(RescueIOContext& c, FILE* stream)
    : RescueReferenceSurface(c, RescueTypeBlockUnitHorizonSurface) {
    try {
        ReadSurfacePart(c, stream);
        // Files before version 6 carry an edge set after the surface part; it is kept until Relink
        // can hand it to a macro volume.
        if (c.ReadFileVersion < 6 && !c.StreamFailed()) OldEdgeSet = new RescueEdgeSet(c, stream);
        ReadId(c, stream);
        FirstBlockUnitId = c.ReadInt(stream);
        SecondBlockUnitId = c.ReadInt(stream);
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the old edge set is freed
        // here.
        delete OldEdgeSet;
        OldEdgeSet = nullptr;
        throw;
    }
}

RescueBlockUnitHorizonSurface::~RescueBlockUnitHorizonSurface() {
    // An old edge set that no macro volume took belongs to nobody else.
    delete OldEdgeSet;
    OldEdgeSet = nullptr;
}

int16_t RescueBlockUnitHorizonSurface::IsA(int code) {
    return code == RescueTypeBlockUnitHorizonSurface || RescueReferenceSurface::IsA(code);
}

void RescueBlockUnitHorizonSurface::Relink(RescueObject* owner) {
    Horizon = owner;
    // Any owner that is no RescueHorizon leaves the model and both block units null.
    auto* horizon = dynamic_cast<RescueHorizon*>(owner);
    RescueModel* horizonModel = horizon ? horizon->model : nullptr;
    // Both block units are reset first so that a relink that cannot find them keeps no earlier
    // pointers.
    FirstBlockUnit = nullptr;
    SecondBlockUnit = nullptr;
    if (horizonModel) {
        FirstBlockUnit = RescueAsBlockUnit(horizonModel->FindBlockUnit(FirstBlockUnitId));
        SecondBlockUnit = RescueAsBlockUnit(horizonModel->FindBlockUnit(SecondBlockUnitId));
    }
    RelinkSurfacePart(horizonModel);

    if (!OldEdgeSet) return;
    // The first block unit found takes the edge set; when only the second exists, it does.
    RescueBlockUnit* taker = FirstBlockUnit ? FirstBlockUnit : SecondBlockUnit;
    if (!taker) return;
    // Only the first macro volume of the taker is used; with none the old edge set stays with this
    // surface.
    auto* volume = static_cast<RescueMacroVolume*>(taker->MacroVolumes->GetItem(0));
    if (!volume) return;
    // While the model's wireframe is not loaded the block unit has no
    // wireframe, and the old edge set stays with this surface.
    RescueWireframe* wireframe = taker->GetOrCreateWireframe();
    if (!wireframe) return;
    // OldEdgeSet is cleared before handing over, so the destructor does not delete an edge set the
    // wireframe now holds.
    RescueEdgeSet* edgeSet = OldEdgeSet;
    OldEdgeSet = nullptr;
    wireframe->AddEdgeSet(edgeSet);
    edgeSet->Relink(wireframe);
    // When both block units exist, the same edge set becomes the first edge set of the first one's
    // volume and the second edge set of the second one's volume.
    if (FirstBlockUnit) volume->SetFirstEdgeSet(edgeSet);
    if (SecondBlockUnit) {
        auto* second = static_cast<RescueMacroVolume*>(SecondBlockUnit->MacroVolumes->GetItem(0));
        if (second) second->SetSecondEdgeSet(edgeSet);
    }
}

void RescueObjectList::ReadBlockUnitHorizonSurfaces(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueBlockUnitHorizonSurface>(context, stream);
}
