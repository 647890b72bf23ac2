#include "model/RescueBlockUnitQuestions.h"

RescueObject* RescueBlockUnitFindProperty(RescueObject*, int) {
    return nullptr;
}
