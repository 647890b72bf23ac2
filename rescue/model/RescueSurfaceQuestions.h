#pragma once

// What other classes ask of the surface class, which is not written yet. Each
// answer below is that of a surface that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueObject;

// The property with this id in a surface's (21) property list; null
// without one.
RescueObject* RescueSurfaceFindProperty(RescueObject* surface, int id);
