#include "model/RescueBlockQuestions.h"

#include "model/RescuePlaceholderReader.h"

void RescueReadBlockList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Blocks cannot be read yet.");
}

void RescueReadHorizonList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Horizons cannot be read yet.");
}

RescueObjectList* RescueBlockBlockUnits(RescueObject*) {
    return nullptr;
}

RescueObjectList* RescueHorizonBlockUnitHorizonSurfaces(RescueObject*) {
    return nullptr;
}
