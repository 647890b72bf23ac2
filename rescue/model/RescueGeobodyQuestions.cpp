#include "model/RescueGeobodyQuestions.h"

RescueObject* RescueGeobodyFindPart(RescueObject*, int) {
    return nullptr;
}
