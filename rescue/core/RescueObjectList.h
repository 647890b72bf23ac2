#pragma once

#include "core/RescueIOContext.h"

#include <cstdint>
#include <cstdio>

class RescueModel;
class RescueObject;

// The library's growable array of object pointers: it starts with 10 slots
// and grows by 10. A list owns its items. Item access outside the range
// answers null. Null items are tolerated by the deleting operations and by
// GetItem, not by the relinking and writing walks, so readers never append
// one. The array comes from the C allocator.
//
// The destructor frees the array only: the items' kind (objects, strings,
// fragments) is known to the owner, which ends a list's life with DeleteAll,
// DeleteAllStrings or DeleteAllFragments, or with Forget for a list that
// did not own its items.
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
    // The first item with this object id, or null. While a pass holds an
    // id index of the list (RescueIdIndexPass), the answer comes from the
    // index in constant average time; otherwise from a scan of the items.
    RescueObject* FindById(int id) const;

    // The id index of a pass: while at least one pass holds it, FindById
    // answers through it. The index follows the list's own operations
    // (Append adds to it; every other change has it rebuilt at the next
    // lookup); an item's id must not change while a pass holds the index.
    void HoldIdIndex();
    void ReleaseIdIndex();
    void Remove(void* item);
    void Forget();
    void Clear();
    void DeleteAll();
    void DeleteAllStrings();
    void ClearStrings();
    // For a list whose items are of a class with a root of its own whose
    // destructor is its first virtual slot (array fragments, triangle
    // faces): Fragment is that root, e.g. DeleteAllFragments<RescueArrayFragment>().
    template <class Fragment> void DeleteAllFragments();
    // Relinks every item with the owner, in order. A long list holds an id
    // index of itself for the walk, since relinking an item may look up
    // others of the same list by id (histories naming histories).
    void RelinkAll(RescueObject* owner);

    // The writing walks: the count (RescueIOContext::WriteInt), then every
    // item's record in order. Element is the class whose Write the items
    // answer; each writing class names itself, e.g.
    //     list.WriteAll<RescueUnit>(context, stream);
    // WriteAll calls Write(stream), WriteAllWithContext calls
    // Write(context, stream), WriteOwnerRecords calls the Write(stream) of
    // the wireframe-owner branch (Element = that branch's class).
    template <class Element> void WriteAll(RescueIOContext& context, FILE* stream);
    template <class Element> void WriteAllWithContext(RescueIOContext& context, FILE* stream);
    template <class Element> void WriteOwnerRecords(RescueIOContext& context, FILE* stream);
    // For a list of properties: writes the number of properties whose
    // writer produces a record, then calls Write(stream) on every property
    // (each skips itself under the same condition). Each property writes
    // through a context of its own, so Property::WritesRecord() answers
    // that condition for the context the property writes with, and the
    // count and the records always agree; the count itself is written
    // through the list's context.
    template <class Property> void WriteProperties(RescueIOContext& context, FILE* stream);

    // The list-reader pattern: clear the list, read a count, then construct
    // that many elements with their reading constructor (context, stream)
    // and append each. A count of 0 or below reads nothing; the loop stops
    // at the context's stream failure; the record being read when the
    // stream failed stays in the list, since its constructor may already
    // have registered it by id. Every record takes at least one
    // byte, so a count above what the file still holds reads at most that
    // many records and then sets the stream failure. A named reader is one
    // line beside its element class:
    //     void RescueObjectList::ReadUnits(RescueIOContext& c, FILE* s) {
    //         ReadElements<RescueUnit>(c, s);
    //     }
    template <class Element> void ReadElements(RescueIOContext& context, FILE* stream);

    // Named readers, each defined beside its element class. A class still to
    // come adds its reader here when it lands; its question header
    // (geometry/RescueGeometry.h) names it.
    void ReadGridAxes(RescueIOContext& context, FILE* stream);
    void ReadWellbores(RescueIOContext& context, FILE* stream);
    void ReadWellboreCells(RescueIOContext& context, FILE* stream);
    void ReadProperties(RescueIOContext& context, FILE* stream);
    void ReadPropertyGroups(RescueIOContext& context, FILE* stream);
    void ReadModelPropertyGroups(RescueIOContext& context, FILE* stream);
    void ReadIJSurfaces(RescueIOContext& context, FILE* stream);
    void ReadSurfaceCells(RescueIOContext& context, FILE* stream);
    void ReadSurfaceToGrids(RescueIOContext& context, FILE* stream);
    // For a list of surface cells: empties the surface-cell set of every IJ
    // surface that a cell of the list is attached to, after every cell in
    // that set has forgotten the IJ surface (so neither side keeps a
    // pointer to the other).
    void ResetSurfaceCellSets();
    void ReadLookups(RescueIOContext& context, FILE* stream);
    void ReadHistories(RescueIOContext& context, FILE* stream);
    void ReadFaultIntersections(RescueIOContext& context, FILE* stream);
    void ReadReservoirs(RescueIOContext& context, FILE* stream);
    void ReadGeometryUnits(RescueIOContext& context, FILE* stream);
    void ReadTimeStepGroups(RescueIOContext& context, FILE* stream);
    void ReadStairSteppedFaults(RescueIOContext& context, FILE* stream);
    void ReadGeometries(RescueIOContext& context, FILE* stream);
    void ReadUnits(RescueIOContext& context, FILE* stream);
    void ReadBlocks(RescueIOContext& context, FILE* stream);
    void ReadHorizons(RescueIOContext& context, FILE* stream);
    void ReadGeobodies(RescueIOContext& context, FILE* stream);
    void ReadEventDescrs(RescueIOContext& context, FILE* stream);
    void ReadSections(RescueIOContext& context, FILE* stream);
    void ReadReferenceSurfaces(RescueIOContext& context, FILE* stream);
    void ReadBlockUnitHorizonSurfaces(RescueIOContext& context, FILE* stream);
    // For a list of surfaces: the part of each in the model wireframe file,
    // in list order (RescueSurface::ReadWireframePart).
    void ReadSurfaceWireframeParts(RescueModel* model, FILE* stream);
    void ReadBlockUnits(RescueIOContext& context, FILE* stream);
    void ReadMacroVolumes(RescueIOContext& context, FILE* stream);
    void ReadBlockUnitSides(RescueIOContext& context, FILE* stream);

    void** items = nullptr;
    int capacity = 0;
    int count = 0;

private:
    struct IdIndex;
    // Frees the array; the list is then empty with capacity 0.
    void ReleaseArray();
    // The index no longer matches the items: rebuilt at the next lookup.
    void IdIndexStale();
    IdIndex* idIndex_ = nullptr; // null unless a pass holds it
    int idIndexHolders_ = 0;
};

// Holds an id index of a list for the lifetime of the object: the pass of
// a relinking step that finds objects of the list by id goes through it,
// so that its lookups are linear in the objects overall. A null list holds
// nothing.
class RescueIdIndexPass {
public:
    explicit RescueIdIndexPass(RescueObjectList* list) : list_(list) {
        if (list_) list_->HoldIdIndex();
    }
    ~RescueIdIndexPass() {
        if (list_) list_->ReleaseIdIndex();
    }
    RescueIdIndexPass(const RescueIdIndexPass&) = delete;
    RescueIdIndexPass& operator=(const RescueIdIndexPass&) = delete;

private:
    RescueObjectList* list_;
};

template <class Element>
void RescueObjectList::ReadElements(RescueIOContext& context, FILE* stream) {
    Clear();
    const int stored = context.ReadInt(stream);
    if (stored <= 0 || context.StreamFailed()) return;
    int64_t records = stored;
    if (!context.CanHold(stream, records)) records = context.BytesLeft(stream);
    for (int64_t i = 0; i < records && !context.StreamFailed(); ++i) {
        Append(new Element(context, stream));
    }
    if (records < stored) context.SetStreamFailure();
}

// Deletes every item as Item. Each slot is emptied before its item goes, so
// an item whose destructor looks into the list finds only live items.
template <class Item> void RescueDeleteListItems(void** items, int count) {
    for (int i = 0; i < count; ++i) {
        Item* item = static_cast<Item*>(items[i]);
        items[i] = nullptr;
        delete item;
    }
}

template <class Fragment> void RescueObjectList::DeleteAllFragments() {
    RescueDeleteListItems<Fragment>(items, count);
    ReleaseArray();
}

template <class Element> void RescueObjectList::WriteAll(RescueIOContext& context, FILE* stream) {
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) static_cast<Element*>(items[i])->Write(stream);
}

template <class Element>
void RescueObjectList::WriteAllWithContext(RescueIOContext& context, FILE* stream) {
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) static_cast<Element*>(items[i])->Write(context, stream);
}

template <class Element>
void RescueObjectList::WriteOwnerRecords(RescueIOContext& context, FILE* stream) {
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) static_cast<Element*>(items[i])->Write(stream);
}

template <class Property>
void RescueObjectList::WriteProperties(RescueIOContext& context, FILE* stream) {
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (static_cast<Property*>(items[i])->WritesRecord()) ++written;
    }
    context.WriteInt(written, stream);
    for (int i = 0; i < count; ++i) static_cast<Property*>(items[i])->Write(stream);
}

// Deletes an owned list with every item in it and leaves the pointer null;
// nothing for a null list.
void RescueDeleteList(RescueObjectList*& list);
