#pragma once

// What other classes ask of the geometry class, which is not written yet. Each
// answer below is that of a geometry that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueObject;
class RescueObjectList;

// The property list of a geometry (29), which owns its properties; null
// for anything else.
RescueObjectList* RescueGeometryProperties(RescueObject* geometry);
