#include "model/RescueGeobodyPartQuestions.h"

RescueObject* RescueGeobodyPartFindProperty(RescueObject*, int) {
    return nullptr;
}

void RescueGeobodyPartForgetBlockUnit(RescueObject*, RescueObject*) {}
