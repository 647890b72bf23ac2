/*
 * Both answers ignore their arguments: no model is returned and no block unit is added.
 */
#include "model/RescueUnitQuestions.h"

RescueModel* RescueUnitModel(RescueObject*) {
    return nullptr;
}

void RescueUnitAddBlockUnit(RescueObject*, RescueObject*) {}
