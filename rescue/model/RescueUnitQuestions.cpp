#include "model/RescueUnitQuestions.h"

RescueModel* RescueUnitModel(RescueObject*) {
    return nullptr;
}
