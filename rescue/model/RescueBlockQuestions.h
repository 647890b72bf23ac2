#pragma once

class RescueModel;
class RescueObject;
class RescueObjectList;

// --- what other objects ask of blocks and horizons --------------------------
//
// Block units ask a block (3) for its model, block-unit horizon surfaces ask
// a horizon (5) for its model, and the model's finders walk the block units
// of every block and the block-unit horizon surfaces of every horizon. The
// block and horizon classes answer these beside themselves when they land
// (bringing their list readers, RescueObjectList::ReadUnits,
// RescueObjectList::ReadBlocks and RescueObjectList::ReadHorizons, declared
// with the list's other named readers), and this header goes. Until then
// RescueBlockQuestions.cpp answers through the stand-in interfaces below,
// and for any other object as for a block or horizon that holds nothing.

// The model of a block; null for anything else.
RescueModel* RescueBlockModel(RescueObject* block);
// The block's list of block units (RescueBlock::BlockUnits); null for
// anything else.
RescueObjectList* RescueBlockBlockUnits(RescueObject* block);
// The model of a horizon; null for anything else.
RescueModel* RescueHorizonModel(RescueObject* horizon);
// The horizon's list of block-unit horizon surfaces
// (RescueHorizon::BlockUnitHorizonSurfaces); null for anything else.
RescueObjectList* RescueHorizonBlockUnitHorizonSurfaces(RescueObject* horizon);

// A block or horizon that keeps its model and its list the way the classes
// will, for the time before they exist.
class RescueBlockStandIn {
public:
    virtual RescueModel* StandInModel() = 0;
    // The block units of a block, the block-unit horizon surfaces of a
    // horizon.
    virtual RescueObjectList* StandInList() = 0;

protected:
    ~RescueBlockStandIn() = default;
};
