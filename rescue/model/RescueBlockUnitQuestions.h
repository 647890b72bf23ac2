#pragma once

// What other classes ask of the block-unit class, which is not written yet. Each
// answer below is that of a block-unit that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueObject;

// The property with this id among the properties of a block unit's
// geometries (RescueBlockUnit::FindProperty); null without one.
RescueObject* RescueBlockUnitFindProperty(RescueObject* blockUnit, int id);
