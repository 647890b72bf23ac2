#include "geometry/RescueGeometryQuestions.h"

#include "model/RescuePlaceholderReader.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometryObject.h"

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

// No geometry record can be read yet: a list that holds any makes the
// stream fail, so that nothing after it is read out of place.
void RescueGeometryWrite(RescueObject*, FILE*) {}

RescueObject* RescueGeometryCreateDefault(RescueModel*, RescueObject*) {
    return nullptr;
}

void RescueGeometryCopyColor(RescueObject*, RescueColor*) {}

RescueColor* RescueGeometryTakeColor(RescueObject*) {
    return nullptr;
}

RescueObject* RescueGeometryFindProperty(RescueObject* geometry, int id) {
    RescueObjectList* properties = RescueGeometryProperties(geometry);
    return properties ? properties->FindById(id) : nullptr;
}

void RescueReadGeometryList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Geometries cannot be read yet.");
}
