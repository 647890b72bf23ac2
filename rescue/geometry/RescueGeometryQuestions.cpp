#include "geometry/RescueGeometryQuestions.h"

RescueObjectList* RescueGeometryProperties(RescueObject*) {
    return nullptr;
}
