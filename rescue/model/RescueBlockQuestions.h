#pragma once

// --- what other objects ask of blocks, units and horizons -------------------
//
// Nothing is asked of these classes yet. When they land they bring their
// list readers, RescueObjectList::ReadUnits, RescueObjectList::ReadBlocks
// and RescueObjectList::ReadHorizons, declared with the list's other named
// readers, and this header goes.

#include <cstdio>

class RescueIOContext;
class RescueObject;
class RescueObjectList;

// The list readers of blocks and horizons (RescueObjectList::ReadBlocks and
// RescueObjectList::ReadHorizons once the classes land). Until then a list
// that holds records is refused with "Blocks cannot be read yet." or
// "Horizons cannot be read yet." and the stream failure.
void RescueReadBlockList(RescueObjectList& list, RescueIOContext& context, FILE* stream);
void RescueReadHorizonList(RescueObjectList& list, RescueIOContext& context, FILE* stream);

// The block units of a block (3) and the block-unit horizon surfaces of a
// horizon (5), which the model's wireframe walks visit; null for anything
// else and until the classes land.
RescueObjectList* RescueBlockBlockUnits(RescueObject* block);
RescueObjectList* RescueHorizonBlockUnitHorizonSurfaces(RescueObject* horizon);
