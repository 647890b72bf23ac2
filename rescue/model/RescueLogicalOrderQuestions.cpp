/*
 * Refuses event description lists with a fixed message, and reads a stored logical order only to
 * pass over it, so neither order function hands the model an order: both answer null.
 */
#include "model/RescueLogicalOrderQuestions.h"

#include "core/RescueKeyedBlock.h"
#include "model/RescueModel.h"
#include "model/RescuePlaceholderReader.h"

void RescueReadEventDescrList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Event descriptions cannot be read yet.");
}

RescueObject* RescueReadLogicalOrder(RescueModel& model, FILE* stream) {
    RescueIOContext& context = *model.IOContext;
    // A zero or negative stored count reads no entries, and a failed stream ends the loop early.
    const int stored = context.ReadInt(stream);
    // Each entry is a type code and an id.
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        context.ReadInt(stream);
        context.ReadInt(stream);
    }
    RescueReadRecordEnd(context, stream);
    return nullptr;
}

RescueObject* RescueBuildLogicalOrder(RescueModel&) {
    return nullptr;
}
