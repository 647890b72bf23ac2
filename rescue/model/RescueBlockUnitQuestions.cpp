#include "model/RescueBlockUnitQuestions.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"

// The answers for a block unit that holds nothing, until the block-unit
// class answers beside itself.

RescueObject* RescueBlockUnitFirstGeometry(RescueObject*) {
    return nullptr;
}

RescueObject* RescueBlockUnitFindProperty(RescueObject*, int) {
    return nullptr;
}

// No block-unit record can be read yet: a list that holds any makes the
// stream fail, so that nothing after it is read out of place.
void RescueBlockUnitReadList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    list.Clear();
    const int stored = context.ReadInt(stream);
    if (stored > 0) context.SetStreamFailure();
}

void RescueBlockUnitWrite(RescueObject*, FILE*) {}

void RescueBlockUnitAddGeobodyPart(RescueObject*, RescueObject*) {}

void RescueBlockUnitRemoveGeobodyPart(RescueObject*, RescueObject*) {}

RescueObjectList* RescueBlockUnitMacroVolumes(RescueObject*) {
    return nullptr;
}

void RescueMacroVolumeReadWireframePart(RescueObject*, RescueModel*, FILE*) {}
void RescueMacroVolumeUnloadWireframe(RescueObject*) {}
