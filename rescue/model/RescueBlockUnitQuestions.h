#pragma once

class RescueObject;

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
