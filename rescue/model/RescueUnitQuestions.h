#pragma once

// What other classes ask of the unit class, which is not written yet. Each
// answer below is that of a unit that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueModel;
class RescueObject;

// The model of a unit (4); null for anything else.
RescueModel* RescueUnitModel(RescueObject* unit);

#include <cstdio>

class RescueIOContext;
class RescueObjectList;

// The list reader of units (RescueObjectList::ReadUnits once the class
// lands). Until then a list that holds records is refused with "Units
// cannot be read yet." and the stream failure.
void RescueReadUnitList(RescueObjectList& list, RescueIOContext& context, FILE* stream);
