#pragma once

#include <cstdio>

class RescueColor;
class RescueGeometry;
class RescueIOContext;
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

// --- what geobody parts ask of their geometries -------------------------------

// The list reader of geometries is RescueReadGeometryList below.
// Writes a geometry's record (RescueGeometry::Write).
void RescueGeometryWrite(RescueObject* geometry, FILE* stream);
// The geometry a writer gives an owner that has none below write version
// 23: a new RescueGeometry of the model with missing value -9999.0 on a new
// three-axis grid of orientation 2, each axis with low bound 0 and count
// 10, whose owner is the given block unit or geobody part. Null when none
// can be made.
RescueObject* RescueGeometryCreateDefault(RescueModel* model, RescueObject* owner);
// Gives the geometry a copy of the colour (RescueGeometry::CopyColor), or
// no colour for null (RescueGeometry::SetColor with null).
void RescueGeometryCopyColor(RescueObject* geometry, RescueColor* color);
// The geometry's colour, which the geometry then no longer holds (the
// caller owns it); null when it has none.
RescueColor* RescueGeometryTakeColor(RescueObject* geometry);
// RescueGeometry::FindProperty: the property with this id of a geometry;
// null without one.
RescueObject* RescueGeometryFindProperty(RescueObject* geometry, int id);

#include <cstdio>

class RescueIOContext;

// The list reader of geometries (RescueObjectList::ReadGeometries once the
// class lands). Until then a list that holds records is refused with
// "Geometries cannot be read yet." and the stream failure.
void RescueReadGeometryList(RescueObjectList& list, RescueIOContext& context, FILE* stream);
