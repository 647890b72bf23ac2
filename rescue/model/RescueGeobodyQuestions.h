#pragma once

class RescueObject;

// --- what other objects ask of a geobody -------------------------------------
//
// Property groups ask a geobody for its parts (a property asks a geometry
// for its geobody part: geometry/RescueGeometryQuestions.h). When the geobody
// classes land they bring their list reader, RescueObjectList::ReadGeobodies,
// declared with the list's other named readers, and this header goes.

// The part of a geobody (55) whose object id is this id; null without one.
RescueObject* RescueGeobodyFindPart(RescueObject* geobody, int id);

#include <cstdio>

class RescueIOContext;
class RescueModel;
class RescueObjectList;

// The list reader of geobodies (RescueObjectList::ReadGeobodies once the
// classes land). Until then a list that holds records is refused with
// "Geobodies cannot be read yet." and the stream failure.
void RescueReadGeobodyList(RescueObjectList& list, RescueIOContext& context, FILE* stream);

// The parts of a geobody (55) and the volumes of a geobody part (56), which
// the model's wireframe walks visit; null for anything else.
RescueObjectList* RescueGeobodyParts(RescueObject* geobody);
RescueObjectList* RescueGeobodyPartVolumes(RescueObject* geobodyPart);
// A geobody volume's (58) part of the model wireframe file
// (RescueGeobodyVolume::ReadWireframePart) and its release
// (RescueGeobodyVolume::UnloadWireframe); nothing for anything else.
void RescueGeobodyVolumeReadWireframePart(RescueObject* volume, RescueModel* model, FILE* stream);
void RescueGeobodyVolumeUnloadWireframe(RescueObject* volume);
