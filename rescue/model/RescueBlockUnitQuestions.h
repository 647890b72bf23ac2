#pragma once

#include <cstdio>

class RescueIOContext;
class RescueObject;
class RescueObjectList;

// --- what other objects ask of a block unit ---------------------------------
//
// Properties ask these of the block unit (type code 7) that owns their
// geometry. The block-unit class answers them beside itself; until it
// exists, RescueBlockUnitQuestions.cpp answers for a block unit that holds
// nothing.
//
// The block-unit class and its macro volumes also bring their list readers,
// RescueObjectList::ReadBlockUnits and RescueObjectList::ReadMacroVolumes,
// declared with the list's other named readers.

// The first geometry of a block unit's geometry list; null without one.
RescueObject* RescueBlockUnitFirstGeometry(RescueObject* blockUnit);

// The property with this id among the properties of a block unit's
// geometries (RescueBlockUnit::FindProperty); null without one.
RescueObject* RescueBlockUnitFindProperty(RescueObject* blockUnit, int id);

// --- what blocks and geobody parts ask of block units ------------------------

// The list reader of block units (RescueObjectList::ReadBlockUnits): the
// list is cleared, then an int count and that many block-unit records are
// read.
void RescueBlockUnitReadList(RescueObjectList& list, RescueIOContext& context, FILE* stream);
// Writes a block unit's record (RescueBlockUnit::Write).
void RescueBlockUnitWrite(RescueObject* blockUnit, FILE* stream);
// Adds the geobody part to (removes it from) the block unit's geobody-part
// set (RescueBlockUnit::Geobodies); nothing for anything that is no block
// unit.
void RescueBlockUnitAddGeobodyPart(RescueObject* blockUnit, RescueObject* geobodyPart);
void RescueBlockUnitRemoveGeobodyPart(RescueObject* blockUnit, RescueObject* geobodyPart);

#include <cstdio>

class RescueModel;
class RescueObjectList;

// The macro volumes of a block unit (7); null for anything else.
RescueObjectList* RescueBlockUnitMacroVolumes(RescueObject* blockUnit);
// A macro volume's (44) part of the model wireframe file
// (RescueMacroVolume::ReadWireframePart) and its release
// (RescueMacroVolume::UnloadWireframe); nothing for anything else.
void RescueMacroVolumeReadWireframePart(RescueObject* macroVolume, RescueModel* model,
                                        FILE* stream);
void RescueMacroVolumeUnloadWireframe(RescueObject* macroVolume);
