/*
 * Answers the geometry questions for an object that is no geometry: a null grid, model, root unit,
 * refinement or property list, no pillar, -1 for orientation and grid type, 0 for reference id and
 * cell status, and NaN corners. Only RescueGeometryRootGeometry gives back its argument, as its
 * own root.
 */
#include "geometry/RescueGeometryQuestions.h"

#include "geometry/RescueGeometryObject.h"

#include <limits>

// The answers for an object that no geometry is, until the geometry class
// answers beside itself.

RescueGrid* RescueGeometryGrid(RescueGeometry*) {
    return nullptr;
}

RescueGrid* RescueGeometryGrid(RescueObject*) {
    return nullptr;
}

int RescueGeometryPillarKind(RescueGeometry*, int, int) {
    return RescueNoPillar;
}

RescuePillar* RescueGeometryCurvedPillar(RescueGeometry*, int, int) {
    return nullptr;
}

int RescueGeometryOrientation(RescueGeometry*) {
    return -1;
}

RescueModel* RescueGeometryModel(RescueObject*) {
    return nullptr;
}

RescueObject* RescueGeometryRootBlockUnit(RescueObject*) {
    return nullptr;
}

RescueObject* RescueGeometryRootGeobodyPart(RescueObject*) {
    return nullptr;
}

RescueObject* RescueGeometryFindByReferenceId(RescueObject*, int) {
    return nullptr;
}

RescueObject* RescueGeometryRootGeometry(RescueObject* geometry) {
    return geometry;
}

int RescueGeometryReferenceId(RescueObject*) {
    return 0;
}

RescueObjectList* RescueGeometryProperties(RescueObject*) {
    return nullptr;
}

int RescueGeometryGridType(RescueObject*) {
    return -1;
}

int RescueGeometryCellStatus(RescueObject*, int, int, int) {
    return 0;
}

// All three outputs become NaN, the same answer a geometry gives when its body failed to load, so
// the pointers must not be null.
void RescueGeometryCornerValues(RescueObject*, int, int, int, int, float* x, float* y, float* z) {
    *x = *y = *z = std::numeric_limits<float>::quiet_NaN();
}
