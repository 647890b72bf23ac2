#include "model/RescueBlockUnitQuestions.h"

// The answers for a block unit that holds nothing, until the block-unit
// class answers beside itself.

RescueObject* RescueBlockUnitFirstGeometry(RescueObject*) {
    return nullptr;
}

RescueObject* RescueBlockUnitFindProperty(RescueObject*, int) {
    return nullptr;
}

RescueModel* RescueBlockUnitModel(RescueObject*) {
    return nullptr;
}
