/*
 * Answers the geobody questions as a geobody with no parts would, with null. A geobody list met in
 * a file is refused through the placeholder reader, and the two wireframe calls on a volume do
 * nothing.
 */
#include "model/RescueGeobodyQuestions.h"

RescueObject* RescueGeobodyFindPart(RescueObject*, int) {
    return nullptr;
}

#include "model/RescuePlaceholderReader.h"

void RescueReadGeobodyList(RescueObjectList& list, RescueIOContext& context, FILE* stream) {
    RescueRefuseListRecords(list, context, stream, "Geobodies cannot be read yet.");
}

RescueObjectList* RescueGeobodyParts(RescueObject*) {
    return nullptr;
}

RescueObjectList* RescueGeobodyPartVolumes(RescueObject*) {
    return nullptr;
}

void RescueGeobodyVolumeReadWireframePart(RescueObject*, RescueModel*, FILE*) {}
void RescueGeobodyVolumeUnloadWireframe(RescueObject*) {}
