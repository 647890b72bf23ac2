#include "model/RescueSurfaceQuestions.h"

#include "core/RescueIOContext.h"
#include "core/RescueObject.h"
#include "core/RescueTypeCode.h"

// The answers for a surface that holds nothing, until the surface classes
// answer beside themselves.

RescueObjectList* RescueSurfaceIJSurfaces(RescueObject*) {
    return nullptr;
}

RescueTriangulatedSurface* RescueSurfaceTriangulatedSurface(RescueObject*) {
    return nullptr;
}

RescueEdgeSet* RescueSurfaceEdgeSetOf(RescueObject*) {
    return nullptr;
}

RescueObject* RescueSurfaceFindProperty(RescueObject*, int) {
    return nullptr;
}

// The surface class does not exist yet, so no surface holds a property
// list of its own; an owner that keeps one answers through
// RescueSurfacePropertySource.
RescueObjectList* RescueSurfaceProperties(RescueObject* surface) {
    if (!surface || !surface->IsA(RescueTypeSurface)) return nullptr;
    auto* source = dynamic_cast<RescueSurfacePropertySource*>(surface);
    return source ? source->SurfaceProperties() : nullptr;
}

// No block-unit horizon surface record can be read yet: a list that holds
// any makes the stream fail, so that nothing after it is read out of place.
void RescueSurfaceReadBlockUnitHorizonSurfaces(RescueObjectList& list, RescueIOContext& context,
                                               FILE* stream) {
    list.Clear();
    const int stored = context.ReadInt(stream);
    if (stored > 0) context.SetStreamFailure();
}

#include "model/RescuePlaceholderReader.h"

void RescueReadSectionList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Sections cannot be read yet.");
}

void RescueReadReferenceSurfaceList(RescueObjectList& list, RescueIOContext& context,
                                    FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Reference surfaces cannot be read yet.");
}

void RescueSurfaceReadWireframePart(RescueObject*, RescueModel*, FILE*) {}
void RescueSurfaceRelinkWireframe(RescueObject*, RescueModel*) {}
void RescueSurfaceUnloadWireframe(RescueObject*) {}
