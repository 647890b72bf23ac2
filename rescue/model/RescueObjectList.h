#pragma once

#include <cstdio>

class RescueIOContext;
class RescueObject;

// The library's growable array of object pointers: it starts with 10 slots
// and grows by 10. A list owns its items. Item access outside the range
// answers null. Null items are tolerated by the deleting operations and by
// GetItem, not by the relinking and writing walks, so readers never append
// one.
class RescueObjectList {
public:
    RescueObjectList();
    ~RescueObjectList();

    RescueObjectList(const RescueObjectList&) = delete;
    RescueObjectList& operator=(const RescueObjectList&) = delete;

    void Append(void* item);
    RescueObject* GetItem(int index) const;
    // The raw slot, for lists whose items are not RescueObjects (strings,
    // fragments, faces).
    void* GetSlot(int index) const;
    int Count() const { return count; }
    RescueObject* FindById(int id) const;
    void Remove(void* item);
    void Forget();
    void Clear();
    void DeleteAll();
    void DeleteAllStrings();
    void ClearStrings();
    void DeleteAllFragments();
    void RelinkAll(RescueObject* owner);
    void WriteAllWithContext(RescueIOContext& context, FILE* stream);

    // The list-reader pattern: clear the list, read a count, then construct
    // that many elements with their reading constructor (context, stream)
    // and append each. A count of 0 or below reads nothing; the loop stops
    // at the context's stream failure.
    template <class Element> void ReadElements(RescueIOContext& context, FILE* stream);

    // Named readers, each defined beside its element class.
    void ReadGridAxes(RescueIOContext& context, FILE* stream);
    void ReadWellbores(RescueIOContext& context, FILE* stream);
    void ReadWellboreCells(RescueIOContext& context, FILE* stream);
    void ReadGeometries(RescueIOContext& context, FILE* stream);
    void ReadBlockUnits(RescueIOContext& context, FILE* stream);
    void ReadMacroVolumes(RescueIOContext& context, FILE* stream);
    void ReadProperties(RescueIOContext& context, FILE* stream);
    void ReadPropertyGroups(RescueIOContext& context, FILE* stream);
    void ReadModelPropertyGroups(RescueIOContext& context, FILE* stream);
    void ReadIJSurfaces(RescueIOContext& context, FILE* stream);
    void ReadSurfaceCells(RescueIOContext& context, FILE* stream);
    void ReadSurfaceToGrids(RescueIOContext& context, FILE* stream);
    void ReadUnits(RescueIOContext& context, FILE* stream);
    void ReadBlocks(RescueIOContext& context, FILE* stream);
    void ReadHorizons(RescueIOContext& context, FILE* stream);
    void ReadSections(RescueIOContext& context, FILE* stream);
    void ReadReferenceSurfaces(RescueIOContext& context, FILE* stream);
    void ReadLookups(RescueIOContext& context, FILE* stream);
    void ReadHistories(RescueIOContext& context, FILE* stream);
    void ReadGeobodies(RescueIOContext& context, FILE* stream);
    void ReadEventDescrs(RescueIOContext& context, FILE* stream);
    void ReadFaultIntersections(RescueIOContext& context, FILE* stream);
    void ReadReservoirs(RescueIOContext& context, FILE* stream);

    void** items = nullptr;
    int capacity = 0;
    int count = 0;
};

#include "RescueIOContext.h"

template <class Element>
void RescueObjectList::ReadElements(RescueIOContext& context, FILE* stream) {
    Clear();
    int stored = context.ReadInt(stream);
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        Append(new Element(context, stream));
    }
}
