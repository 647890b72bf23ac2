#pragma once

// --- what other objects ask of blocks, units and horizons -------------------
//
// Nothing is asked of these classes yet. When they land they bring their
// list readers, RescueObjectList::ReadUnits, RescueObjectList::ReadBlocks
// and RescueObjectList::ReadHorizons, declared with the list's other named
// readers, and this header goes.
