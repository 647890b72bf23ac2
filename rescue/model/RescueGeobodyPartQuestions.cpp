/*
 * Answers each geobody-part question as a part that holds nothing would: null.
 */
#include "model/RescueGeobodyPartQuestions.h"

RescueObject* RescueGeobodyPartFindProperty(RescueObject*, int) {
    return nullptr;
}

RescueModel* RescueGeobodyPartModel(RescueObject*) {
    return nullptr;
}
