#pragma once

class RescueObject;

// --- what other objects ask of a geobody -------------------------------------
//
// Property groups ask a geobody for its parts (a property asks a geometry
// for its geobody part: geometry/RescueGeometry.h). When the geobody
// classes land they bring their list reader, RescueObjectList::ReadGeobodies,
// declared with the list's other named readers, and this header goes.

// The part of a geobody (55) whose object id is this id; null without one.
RescueObject* RescueGeobodyFindPart(RescueObject* geobody, int id);
