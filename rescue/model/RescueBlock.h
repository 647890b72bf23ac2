#pragma once

#include "core/RescueObject.h"
#include "model/RescueLogicalOrder.h"

#include <cstdint>
#include <cstdio>

class RescueIJSurface;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueString;
class RescueTypedSet;

// The model divides its volume two ways: units are the layers of the
// stratigraphic column and horizons the surfaces between them; blocks are
// the fault blocks. A block consists of block units, the part of the block
// inside one unit; a horizon of block-unit horizon surfaces, the part of the
// horizon between two block units. Names are plain string values of at most
// 254 characters, and each reader reports the name as progress.

// A fault block.
//
// Record: comment "; Block", object id, name, block units (a count, then
// the block-unit records), keyed block from version 37 on.
class RescueBlock : public RescueHistoryObject {
public:
    RescueBlock(RescueIOContext& context, FILE* stream);
    // True when the name equals the text exactly.
    int16_t NameEquals(const char* text) override;
    // 3, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name and the block units.
    ~RescueBlock() override;
    // Stores the model and relinks every block unit with this block.
    void Relink(RescueObject* model) override;
    // Reports the name as progress, then writes the record through the
    // model's context; a block that was never relinked writes nothing.
    virtual void Write(FILE* stream);

    RescueString* BlockName = nullptr;      // owned
    RescueModel* model = nullptr;           // set by Relink
    RescueObjectList* BlockUnits = nullptr; // RescueBlockUnit, owned

private:
    void Release();
};

// A layer of the stratigraphic column.
//
// Record (v read, w written):
//   comment "; Unit", object id, name
//   next horizon id, previous horizon id   v < 30
//   next event id, previous event id       25 <= v < 30
//   property groups: a count, then the records
//   keyed block                            v >= 37
// The writer takes the neighbour ids from the model's logical order (0 for
// a neighbour that does not exist; at w = 25 an event counts only when it
// is bounded).
class RescueUnit : public RescueLogicalOrderEntry {
public:
    RescueUnit(RescueIOContext& context, FILE* stream);
    int16_t NameEquals(const char* text) override;
    // 4, 81, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name, the block-unit set (not the block units) and the
    // property groups.
    ~RescueUnit() override;
    // Stores the model and relinks every property group with this unit. The
    // block-unit set is filled by the block units' relinks.
    void Relink(RescueObject* model) override;
    // Reports the name as progress, then writes the record through the
    // model's context (creating the model's logical order when it has
    // none); a unit that was never relinked writes nothing.
    virtual void Write(FILE* stream);

    // The block units that lie in this unit: Add and Remove keep the set.
    void AddBlockUnit(RescueObject* blockUnit);
    void RemoveBlockUnit(RescueObject* blockUnit);

    RescueString* UnitName = nullptr;           // owned
    RescueModel* model = nullptr;               // set by Relink
    RescueTypedSet* BlockUnits = nullptr;       // owned handle; RescueBlockUnit, not owned
    RescueObjectList* PropertyGroups = nullptr; // RescuePropertyGroup, owned
    int NextHorizonId = 0;
    int PreviousHorizonId = 0;
    int NextEventId = 0;
    int PreviousEventId = 0;

private:
    void Release();
};

// A surface between units. Horizons are read, never written.
//
// Record: object id, name, next and previous unit ids (v < 30), two further
// ints (28 <= v < 30, kept and not used), block-unit horizon surfaces (a
// count, then the records), keyed block from version 37 on.
class RescueHorizon : public RescueLogicalOrderEntry {
public:
    RescueHorizon(RescueIOContext& context, FILE* stream);
    int16_t NameEquals(const char* text) override;
    // 5, 81, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name and the block-unit horizon surfaces.
    ~RescueHorizon() override;
    // Stores the model and relinks every block-unit horizon surface with
    // this horizon.
    void Relink(RescueObject* model) override;

    // The first IJ surface with this id among the IJ surfaces of the
    // block-unit horizon surfaces, in list order; null when none has it.
    RescueIJSurface* FindIJSurface(int id);

    RescueString* HorizonName = nullptr;                  // owned
    RescueModel* model = nullptr;                         // set by Relink
    RescueObjectList* BlockUnitHorizonSurfaces = nullptr; // RescueBlockUnitHorizonSurface, owned
    int NextUnitId = 0;
    int PreviousUnitId = 0;
    int FurtherInts[2] = {0, 0}; // versions 28 and 29, carried

private:
    void Release();
};
