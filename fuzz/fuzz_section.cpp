// Reads a list of sections, a list of reference surfaces and a list of
// block-unit horizon surfaces into a model being read, relinks them, reads
// the surface parts of a model wireframe file from the same stream, runs
// the wireframe set's placement pass and asks every surface for its edge
// set. Each list is read only at the versions whose files hold it: the
// main file holds reference surfaces from version 5, and a model wireframe
// file, with the surfaces' parts, exists from 14 (before, the main file
// holds the whole wireframe).

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/cSetRescueWireframe.h"

namespace {

void AskEdgeSets(RescueObjectList* surfaces) {
    for (int i = 0; i < surfaces->Count(); ++i) {
        if (RescueSurface* surface = RescueAsSurface(surfaces->GetItem(i))) surface->GetEdgeSet();
    }
}

bool HasReferenceSurfaces(const RescueIOContext& context) {
    return context.ReadFileVersion >= 5;
}
bool HasWireframeFile(const RescueIOContext& context) {
    return context.ReadFileVersion >= 14;
}

void ReadAndRelink(FuzzInput& input) {
    RescueIOContext& context = input.context;
    RescueModel model(context);
    model.ReadVersion = context.ReadFileVersion;
    model.WireframeLoaded = 1;
    context.CurrentModel = &model;
    // The older layout without flat poly lines or trim vertices (their
    // reading has targets of its own): the placement pass runs over the
    // entries.
    model.WireframeSet->PendingPolyLines = new RescueObjectList();
    model.WireframeSet->PendingTrimVertices = new RescueObjectList();
    model.Sections->ReadSections(context, input.stream);
    if (HasReferenceSurfaces(context))
        model.ReferenceSurfaces->ReadReferenceSurfaces(context, input.stream);
    RescueObjectList horizonSurfaces;
    try {
        horizonSurfaces.ReadBlockUnitHorizonSurfaces(context, input.stream);
        model.Sections->RelinkAll(&model);
        model.ReferenceSurfaces->RelinkAll(&model);
        // Without a horizon the block units are not found and old edge sets
        // stay with their surfaces.
        horizonSurfaces.RelinkAll(nullptr);
        if (HasWireframeFile(context)) {
            model.Sections->ReadSurfaceWireframeParts(&model, input.stream);
            model.ReferenceSurfaces->ReadSurfaceWireframeParts(&model, input.stream);
        }
        model.WireframeSet->Relink(&model);
        for (RescueObjectList* list : {model.Sections, model.ReferenceSurfaces}) {
            for (int i = 0; i < list->Count(); ++i) {
                RescueAsSurface(list->GetItem(i))->RelinkWireframe(&model);
            }
            AskEdgeSets(list);
        }
        model.FindObject(RescueTypeReferenceSurface, 1);
        model.FindIJSurface(1);
    } catch (...) {
        horizonSurfaces.DeleteAll();
        context.CurrentModel = nullptr;
        throw;
    }
    horizonSurfaces.DeleteAll();
    context.CurrentModel = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        ReadAndRelink(input);
    } catch (const RescueException&) {
        // Out-of-range 8-byte integers are reported by throwing.
    }
    return 0;
}
