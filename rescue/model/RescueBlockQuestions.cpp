#include "model/RescueBlockQuestions.h"

#include "core/RescueObject.h"
#include "core/RescueTypeCode.h"

// The answers for blocks and horizons until their classes answer beside
// themselves: a stand-in answers for itself, anything else holds nothing.

namespace {

RescueBlockStandIn* StandIn(RescueObject* object, int typeCode) {
    if (!object || object->typeCode != typeCode) return nullptr;
    return dynamic_cast<RescueBlockStandIn*>(object);
}

} // namespace

RescueModel* RescueBlockModel(RescueObject* block) {
    RescueBlockStandIn* standIn = StandIn(block, RescueTypeBlock);
    return standIn ? standIn->StandInModel() : nullptr;
}

RescueObjectList* RescueBlockBlockUnits(RescueObject* block) {
    RescueBlockStandIn* standIn = StandIn(block, RescueTypeBlock);
    return standIn ? standIn->StandInList() : nullptr;
}

RescueModel* RescueHorizonModel(RescueObject* horizon) {
    RescueBlockStandIn* standIn = StandIn(horizon, RescueTypeHorizon);
    return standIn ? standIn->StandInModel() : nullptr;
}

RescueObjectList* RescueHorizonBlockUnitHorizonSurfaces(RescueObject* horizon) {
    RescueBlockStandIn* standIn = StandIn(horizon, RescueTypeHorizon);
    return standIn ? standIn->StandInList() : nullptr;
}
