#pragma once

// What other classes ask of the geobody class, which is not written yet. Each
// answer below is that of a geobody that holds nothing; the class answers
// these itself when it lands, and this header goes.

class RescueObject;

// The part of a geobody (55) whose object id is this id; null without one.
RescueObject* RescueGeobodyFindPart(RescueObject* geobody, int id);
