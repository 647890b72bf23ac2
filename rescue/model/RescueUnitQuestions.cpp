#include "model/RescueUnitQuestions.h"

RescueModel* RescueUnitModel(RescueObject*) {
    return nullptr;
}

#include "model/RescuePlaceholderReader.h"

void RescueReadUnitList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Units cannot be read yet.");
}
