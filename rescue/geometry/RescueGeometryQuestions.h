#pragma once

class RescueGeometry;
class RescueGrid;
class RescueModel;
class RescueObject;
class RescuePillar;
class RescueObjectList;

// --- what other objects ask of a geometry --------------------------------
//
// Pillars, cells, properties, time-step groups and the geometry units of
// fault intersections ask these of the geometry (type code 29) that holds
// or owns them, and of the local grid refinements in a geometry's parent
// chain. The geometry class answers them beside itself; until it exists,
// RescueGeometryQuestions.cpp answers for an object that no geometry is:
// no grid, no pillars, no model, no refinements.
//
// The geometry class also brings its list reader,
// RescueObjectList::ReadGeometries, declared with the list's other named
// readers.

// The grid of a geometry: null without a geometry. The second form is the
// same question asked with any object, null for anything that is no
// geometry.
RescueGrid* RescueGeometryGrid(RescueGeometry* geometry);
RescueGrid* RescueGeometryGrid(RescueObject* geometry);
// The kind of the pillar at node column (i, j), 0 for an empty column. The
// slot is found with 64-bit arithmetic, and a column outside the pillar
// table throws "Off the grid".
int RescueGeometryPillarKind(RescueGeometry* geometry, int i, int j);
// The curved pillar at node column (i, j) (RescueGeometry::SetCurvedPillar);
// null without a geometry.
RescuePillar* RescueGeometryCurvedPillar(RescueGeometry* geometry, int i, int j);
// The orientation code of the model's coordinate system (0 to 7), -1 when
// the geometry, its model or the system is missing.
int RescueGeometryOrientation(RescueGeometry* geometry);
// The model of the geometry that a relink hands its parts as their owner;
// null when the owner is no geometry.
RescueModel* RescueGeometryModel(RescueObject* geometry);
// The OwnerBlockUnit (OwnerGeobodyPart) of a geometry's root geometry: the
// geometry itself, or for a local grid refinement the top of its parent
// chain; null for anything else.
RescueObject* RescueGeometryRootBlockUnit(RescueObject* geometry);
RescueObject* RescueGeometryRootGeobodyPart(RescueObject* geometry);
// The local grid refinement of a geometry with this reference id; null
// without one.
RescueObject* RescueGeometryFindByReferenceId(RescueObject* geometry, int referenceId);
// The root of a geometry's parent chain (the geometry itself for a root),
// and a geometry's ReferenceID.
RescueObject* RescueGeometryRootGeometry(RescueObject* geometry);
int RescueGeometryReferenceId(RescueObject* geometry);

// The property list of a geometry (29), which owns its properties; null
// for anything else.
RescueObjectList* RescueGeometryProperties(RescueObject* geometry);

// --- what the viewer asks of a geometry ------------------------------------
//
// The axis counts come from RescueGeometryGrid. Every answer below stands
// for an object that no geometry is until the geometry class answers.

// The geometry's LGRGridType (0 is the structured corner-point kind); -1
// for anything that is no geometry.
int RescueGeometryGridType(RescueObject* geometry);
// RescueGeometry::CellStatus of cell (i, j, k): 0 is an active cell. It
// loads the geometry's body when needed and may throw a RescueException.
int RescueGeometryCellStatus(RescueObject* geometry, int i, int j, int k);
// RescueGeometry::CornerValues: x, y, z of corner 0 to 7 of cell (i, j, k)
// (corners 4 to 7 on layer k + 1 above corners 0 to 3). May throw a
// RescueException; a geometry whose body failed to load answers NaN.
void RescueGeometryCornerValues(RescueObject* geometry, int i, int j, int k, int corner, float* x,
                                float* y, float* z);
