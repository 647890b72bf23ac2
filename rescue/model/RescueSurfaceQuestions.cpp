#include "model/RescueSurfaceQuestions.h"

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
