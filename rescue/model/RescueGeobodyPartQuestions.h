#pragma once

// What other classes ask of the geobody-part class, which is not written yet. Each
// answer below is that of a geobody-part that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueObject;

// The property with this id of the first geometry of a geobody part (56)
// that has one (RescueGeometry::FindProperty on the part's geometries in
// order); null without one.
RescueObject* RescueGeobodyPartFindProperty(RescueObject* geobodyPart, int id);

// The model of a geobody part's geobody (RescueWireframeOwner::GetModel);
// null without one.
class RescueModel;
RescueModel* RescueGeobodyPartModel(RescueObject* geobodyPart);
