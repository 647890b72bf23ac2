#include "model/RescueSurfaceQuestions.h"

#include "core/RescueObject.h"
#include "core/RescueTypeCode.h"

// The surface class does not exist yet, so no surface holds a property
// list of its own; an owner that keeps one answers through
// RescueSurfacePropertySource.
RescueObjectList* RescueSurfaceProperties(RescueObject* surface) {
    if (!surface || !surface->IsA(RescueTypeSurface)) return nullptr;
    auto* source = dynamic_cast<RescueSurfacePropertySource*>(surface);
    return source ? source->SurfaceProperties() : nullptr;
}
