/*
 * Reads, relinks and writes one property record whose layout depends on the file version and on an
 * owner kind that is stored in the record or derived from the owner. The constructor reads the
 * fields in the format's order, always builds the value array, and registers the property. Relink
 * then takes grid and model from whichever of the three owner types it is given. The writer
 * derives the kind again from those owner pointers, so an unrelinked property is written as kind
 * 1. Trim-loop reading keeps two owned stub lists: stubs listed from version 28 on, and stubs of
 * whole loops that older layouts hand to the model's wireframe set.
 */
#include "geometry/RescueProperty.h"

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColorTable.h"
#include "model/RescueDataContainer.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <cstdint>

namespace {

// Owner kinds of the record.
constexpr int kBlockUnitGeometry = 1;
// OwnerKind tests the data container first, then the surface, so these values also fix which owner
// wins when several pointers are set.
constexpr int kGlobalGeometry = 2;
constexpr int kSurface = 3;
constexpr int kDataContainer = 4;

// The array record of the kind the type code names; every code that names
// no other kind reads a float array.
RescueArray* ReadArrayOfKind(int code, RescueIOContext& context, FILE* stream) {
    // Files before version 5 reach this with RescueTypeArrayFloat, and unknown codes take the
    // default, so both read a float array. The caller owns the result.
    switch (code) {
    case RescueTypeArrayByte:
        return new RescueArrayByte(context, stream);
    case RescueTypeArrayShort:
        return new RescueArrayShort(context, stream);
    case RescueTypeArray2dVector:
        return new RescueArray2dVector(context, stream);
    case RescueTypeArray3dVector:
        return new RescueArray3dVector(context, stream);
    case RescueTypeArrayInt:
        return new RescueArrayInt(context, stream);
    default:
        return new RescueArrayFloat(context, stream);
    }
}

// A null array counts as not a vector. WritesRecord uses this to skip vector arrays below write
// version 20.
bool IsVector(const RescueArray* array) {
    return array && (array->typeCode == RescueTypeArray2dVector ||
                     array->typeCode == RescueTypeArray3dVector);
}

} // namespace

// ---------------------------------------------------------------------------
// Record

RescueProperty::RescueProperty(RescueIOContext& readContext, FILE* stream)
    : RescueHistoryObject(readContext, RescueTypeProperty), context(&readContext) {
    RescueIOContext& c = readContext;
    // Every test below uses the version the stream was written in, so the field order must match
    // WriteRecord's for the same version.
    const int v = c.ReadFileVersion;
    try {
        if (v >= 11) ReadId(c, stream);
        if (v >= 21) Version21Flag = c.ReadFlag(stream);
        // Older files store no kind and read as block-unit geometry. A version-18 record, for
        // example, gives the id, then the array code, the array and a geometry id.
        const int kind = v >= 20 ? c.ReadInt(stream) : kBlockUnitGeometry;
        if (v >= 27) ElementSelector = c.ReadInt(stream);
        if (kind == kSurface) {
            TriangulatedSurface = c.ReadFlag(stream);
            // From 21 to 26 the selector sits inside the surface block; from 27 it comes before it
            // for every kind, so this read and the earlier one never both happen.
            if (v >= 21 && v < 27) ElementSelector = c.ReadInt(stream);
            if (v >= 21) SurfaceInt = c.ReadInt(stream);
        }
        const int arrayCode = v >= 5 ? c.ReadInt(stream) : RescueTypeArrayFloat;
        // The id is kept as read; Relink turns it into an IJ surface.
        if (kind == kSurface && v >= 23) RepresentationId = c.ReadInt(stream);
        // The array exists whatever happened before it: a property always
        // holds one. On a failed stream it reads as an empty record.
        array = ReadArrayOfKind(arrayCode, c, stream);
        if ((kind == kBlockUnitGeometry || kind == kGlobalGeometry) && v >= 18) {
            GeometryId = c.ReadInt(stream);
        }
        // Once the stream has failed, the colour-table flag is not read, so no table is built from
        // a failed read.
        if (v >= 20 && !c.StreamFailed()) {
            if (c.ReadInt(stream) == 1 && !c.StreamFailed()) {
                ColorTable = new RescueColorTable(c, stream);
            }
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        delete ColorTable;
        ColorTable = nullptr;
        delete array;
        array = nullptr;
        throw;
    }
    // Registration comes after the try block, so a record that throws never enters the registry.
    if (c.PropertyRegistry) c.PropertyRegistry->Add(this);
}

RescueProperty::~RescueProperty() {
    delete array;
    array = nullptr;
    // Both lists own their stubs: DeleteAll frees the stubs, then the list itself is deleted.
    for (RescueObjectList** list : {&TrimLoopStubs, &InlineLoopStubs}) {
        if (!*list) continue;
        (*list)->DeleteAll();
        delete *list;
        *list = nullptr;
    }
    delete ColorTable;
    ColorTable = nullptr;
}

// Returns 0 when there is no array or it has no name.
int16_t RescueProperty::NameEquals(const char* text) {
    if (!array || !array->PropertyName) return 0;
    return array->PropertyName->Equals(text) ? 1 : 0;
}

int16_t RescueProperty::IsA(int code) {
    return code == RescueTypeProperty || RescueHistoryObject::IsA(code);
}

// ---------------------------------------------------------------------------
// Relinking

void RescueProperty::Relink(RescueObject* owner) {
    RescueModel* model = nullptr;
    if (RescueGeometry* geometry = RescueAsGeometry(owner)) {
        OwnerGeometry = geometry;
        if (array) array->grid = geometry->Grid;
        model = geometry->Model;
        ParentBlockUnit = geometry->RootOwnerBlockUnit();
        GeobodyPart = geometry->RootOwnerGeobodyPart();
    } else if (RescueSurface* surface = RescueAsSurface(owner)) {
        OwnerSurface = surface;
        Representation = nullptr;
        if (RescueObjectList* ijSurfaces = surface->IJSurfaces) {
            // RepresentationId 0 picks the surface's first IJ surface; any other id is looked up.
            // A found object that is not an IJ surface leaves Representation null.
            RescueObject* found = RepresentationId == 0 ? ijSurfaces->GetItem(0)
                                                        : ijSurfaces->FindById(RepresentationId);
            if (found && found->IsA(RescueTypeIJSurface))
                Representation = dynamic_cast<RescueIJSurface*>(found);
        }
        RescueGrid* grid = nullptr;
        // A triangulated property takes its grid from the triangulated surface by element
        // selector; otherwise it uses the matched IJ surface. With neither, the array's grid
        // becomes null.
        if (TriangulatedSurface == 1) {
            RescueTriangulatedSurface* tsurf = surface->TriangulatedSurface;
            grid = tsurf ? tsurf->PropertyGrid(ElementSelector) : nullptr;
        } else if (Representation) {
            grid = Representation->Grid;
        }
        if (array) array->grid = grid;
        model = surface->GetModel();
        // Each relink with a surface starts an empty stub list, discarding stubs from an earlier
        // relink.
        ResetTrimLoopStubs();
    } else if (RescueDataContainer* container = RescueAsDataContainer(owner)) {
        OwnerDataContainer = container;
        if (array) array->grid = container->Grid;
        model = container->model;
    }
    if (array) array->Relink(model);
    if (ColorTable) ColorTable->Relink(model);
}

// ---------------------------------------------------------------------------
// Writing

int RescueProperty::OwnerKind() const {
    // A property with no owner at all reports kind 1, and a geometry counts as global only without
    // a parent block unit.
    if (OwnerDataContainer) return kDataContainer;
    if (OwnerSurface) return kSurface;
    if (OwnerGeometry && !ParentBlockUnit) return kGlobalGeometry;
    return kBlockUnitGeometry;
}

bool RescueProperty::WritesRecord(RescueIOContext& writeContext) {
    if (!array) return false;
    const int w = writeContext.FileVersion;
    // Kinds 2 to 4 exist only from version 20, so below it they write nothing.
    if (OwnerKind() != kBlockUnitGeometry) return w >= 20;
    if (w < 20 && IsVector(array)) return false;
    // Before version 5 every property holds a float array.
    if (w < 5 && array->typeCode != RescueTypeArrayFloat) return false;
    // Example: at write version 10, a float property of a block unit's second geometry gives
    // false, and the first geometry's gives true.
    if (w < 11) {
        // Before version 11 properties are kept per block unit, and the
        // reader gives them all to its first geometry: only that
        // geometry's are written.
        return ParentBlockUnit && OwnerGeometry &&
               ParentBlockUnit->FirstGeometry() == OwnerGeometry;
    }
    return true;
}

bool RescueProperty::WritesRecord() {
    return context && WritesRecord(*context);
}

void RescueProperty::Write(FILE* stream) {
    if (!WritesRecord()) return;
    WriteRecord(*context, stream, OwnerKind());
}

void RescueProperty::WriteRecord(RescueIOContext& c, FILE* stream, int kind) {
    const int w = c.FileVersion;
    if (kind == kBlockUnitGeometry) c.WriteComment("; Property", stream);
    // The conditions mirror the constructor's version by version; changing one side alone breaks
    // reading the written file.
    if (w >= 11) c.WriteInt(id, stream);
    if (w >= 21) c.WriteFlag(Version21Flag, stream);
    if (w >= 20) c.WriteInt(kind, stream);
    if (w >= 27) c.WriteInt(ElementSelector, stream);
    if (kind == kSurface) {
        c.WriteFlag(TriangulatedSurface, stream);
        if (w >= 21 && w < 27) c.WriteInt(ElementSelector, stream);
        if (w >= 21) c.WriteInt(SurfaceInt, stream);
    }
    // Before version 5 every property holds a float array.
    if (w >= 5) c.WriteInt(array->typeCode, stream);
    if (kind == kSurface && w >= 23) {
        // A representation that was not found keeps the id the record gave.
        c.WriteInt(Representation ? Representation->id : RepresentationId, stream);
    }
    // This may load the TSurf data before the array record is written.
    if (kind == kSurface) PrepareTriangulatedSurface(c);
    array->Write(stream);
    if ((kind == kBlockUnitGeometry || kind == kGlobalGeometry) && w >= 18) {
        // Without a relinked geometry, the id read from the record is written back.
        c.WriteInt(OwnerGeometry ? OwnerGeometry->id : GeometryId, stream);
    }
    if (w >= 20) {
        // A colour table writes its record only once it knows its model;
        // the flag announces a table only when its record follows.
        const bool table = ColorTable && ColorTable->model && ColorTable->model->IOContext;
        c.WriteInt(table ? 1 : 0, stream);
        if (table) ColorTable->Write(stream);
    }
    RescueWriteRecordEnd(c, stream);
}

void RescueProperty::PrepareTriangulatedSurface(RescueIOContext& c) {
    if (TriangulatedSurface != 1 || !OwnerSurface) return;
    RescueModel* model = OwnerSurface->GetModel();
    if (!model || !model->LoadPropertiesAtRelink) return;
    RescueTriangulatedSurface* tsurf = OwnerSurface->TriangulatedSurface;
    if (!tsurf) return;
    // The TSurf file is read in its own form; the stream being written keeps
    // the form it had.
    // It is read from the base path this session last wrote it under, else
    // from the source path when set, else from the base path; in the layout
    // it was written in.
    const int16_t streamForm = c.BinaryFlag;
    if (!tsurf->IsLoaded()) tsurf->ReadInModelVersion(model->DataBasePath(tsurf->id));
    // The modified flag is cleared even when the surface was already loaded.
    tsurf->modified = 0;
    c.BinaryFlag = streamForm;
}

// ---------------------------------------------------------------------------
// Trim loops

void RescueProperty::ResetTrimLoopStubs() {
    // Unlike the destructor, this always leaves a non-null, empty list.
    if (TrimLoopStubs) {
        TrimLoopStubs->DeleteAll();
        delete TrimLoopStubs;
    }
    TrimLoopStubs = new RescueObjectList();
}

void RescueProperty::DropInlineLoopStubs(RescueModel* model) {
    if (!InlineLoopStubs) return;
    // Without a model or wireframe set, the stubs are deleted without being taken out of any
    // entries.
    cSetRescueWireframe* set = model ? model->WireframeSet : nullptr;
    for (int i = 0; i < InlineLoopStubs->Count(); ++i) {
        auto* stub = static_cast<RescueWireframeStub*>(InlineLoopStubs->GetItem(i));
        if (set) set->ForgetStub(stub);
    }
    InlineLoopStubs->DeleteAll();
}

void RescueProperty::ReadTrimLoops(RescueModel* model, FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    const int v = c.ReadFileVersion;
    if (!TrimLoopStubs) TrimLoopStubs = new RescueObjectList();
    // The stub list is read in place, and the inline stubs are left as they were.
    if (v >= 28) {
        TrimLoopStubs->ReadElements<RescueTrimLoopStub>(c, stream);
    } else {
        TrimLoopStubs->Clear();
        // The loops read before are the wireframe set's, gone or going
        // with the wireframe they were read with.
        DropInlineLoopStubs(model);
        const int stored = c.ReadInt(stream);
        if (stored > 0 && !c.StreamFailed()) {
            // Every record takes at least one byte.
            int64_t records = stored;
            // A count larger than the bytes left is cut to them. For example, 1000 stored with 40
            // bytes left reads at most 40 loops, then marks the stream failed.
            if (!c.CanHold(stream, records)) records = c.BytesLeft(stream);
            if (!InlineLoopStubs) InlineLoopStubs = new RescueObjectList();
            for (int64_t i = 0; i < records && !c.StreamFailed(); ++i) {
                auto* loop = new RescueTrimLoop(c, stream);
                auto* stub = new RescueTrimLoopStub(c, loop);
                InlineLoopStubs->Append(stub);
                // With no wireframe set the loop has no owner, so it is deleted at once. Its stub
                // stays in the list with a null object.
                if (model->WireframeSet) {
                    model->WireframeSet->AddEntry(loop, this, stub);
                } else {
                    stub->object = nullptr;
                    delete loop;
                }
            }
            if (records < stored) c.SetStreamFailure();
        }
    }
    RescueReadRecordEnd(c, stream);
}

// ---------------------------------------------------------------------------
// List reader

void RescueObjectList::ReadProperties(RescueIOContext& context, FILE* stream) {
    // Each element is built through ReadElements as a RescueProperty, so each one reads its own
    // record and registers itself.
    ReadElements<RescueProperty>(context, stream);
}
