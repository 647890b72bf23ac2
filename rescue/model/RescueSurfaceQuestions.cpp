#include "model/RescueSurfaceQuestions.h"

RescueObject* RescueSurfaceFindProperty(RescueObject*, int) {
    return nullptr;
}
