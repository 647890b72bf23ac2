#pragma once

// What other classes ask of the unit class, which is not written yet. Each
// answer below is that of a unit that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueModel;
class RescueObject;

// The model of a unit (4); null for anything else.
RescueModel* RescueUnitModel(RescueObject* unit);
// Adds a block unit to the unit's set of block units (RescueUnit's block
// units, filled by the block units' relinking); nothing for anything else.
void RescueUnitAddBlockUnit(RescueObject* unit, RescueObject* blockUnit);
