#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueString;
class RescueTypedSet;

// An entry of the model's logical order: a unit, a horizon or an event
// description. Abstract.
class RescueLogicalOrderEntry : public RescueHistoryObject {
public:
    // 81, 50 and 1.
    int16_t IsA(int code) override;

    // True when the model's logical order has both a following and a
    // preceding horizon or event description for this entry.
    bool IsBounded(RescueModel* model);

protected:
    RescueLogicalOrderEntry(RescueIOContext& context, int typeCode);
};

// The model's stratigraphic sequence: units, the horizons between them and
// event descriptions, as one ordered list. The order refers to its entries;
// the model's lists own them.
//
// Files from version 30 on store it at the end of the main file: an entry
// count, then per entry a type code and an object id (4 unit, 5 horizon, 63
// event description), then the keyed block from version 37 on. Older files
// store neighbour ids in units, horizons and event descriptions instead,
// from which BuildFromModel puts the order together.
class RescueLogicalOrder : public RescueHistoryObject {
public:
    // An empty order: no slots.
    explicit RescueLogicalOrder(RescueIOContext& context);
    // Reads the stored order through the model's context. The record has no
    // id: the order keeps the one it took from the counter. Codes other than
    // 4, 5 and 63, and ids that name nothing in the model's lists, add no
    // entry. A negative count reads no entries; a count the rest of the file
    // cannot hold is reported and fails the stream.
    RescueLogicalOrder(RescueModel* model, FILE* stream);
    // The entries belong to the model's lists: only the slots are freed.
    ~RescueLogicalOrder() override;
    // The order answers only as a history object (50 and 1), not 64.

    // Fills an empty order from the neighbour ids of a model read from a file
    // older than version 30.
    void BuildFromModel(RescueModel* model);

    // --- editing ---------------------------------------------------------
    // Every placing operation first removes each occurrence of the entry it
    // places. InsertAfter and InsertBefore insert nothing, and answer false,
    // when the anchor is not in the order after that removal.
    bool Remove(RescueLogicalOrderEntry* entry);
    void PushFront(RescueLogicalOrderEntry* entry);
    void PushBack(RescueLogicalOrderEntry* entry);
    bool InsertAfter(RescueLogicalOrderEntry* anchor, RescueLogicalOrderEntry* entry);
    bool InsertBefore(RescueLogicalOrderEntry* anchor, RescueLogicalOrderEntry* entry);
    // Position of the first occurrence, -1 when absent.
    int IndexOf(const RescueLogicalOrderEntry* entry) const;

    // --- neighbour queries -------------------------------------------------
    // Each scans from the entry's first occurrence towards one end; null
    // when the entry is absent or the scan runs off the end. The horizon and
    // event scans stop with null at the first entry of the given entry's own
    // type code (for a unit: the nearest unit); the horizon-or-event scans
    // stop with null at the first unit.
    RescueLogicalOrderEntry* NextHorizon(const RescueLogicalOrderEntry* unit) const;
    RescueLogicalOrderEntry* PreviousHorizon(const RescueLogicalOrderEntry* unit) const;
    RescueLogicalOrderEntry* NextEvent(const RescueLogicalOrderEntry* unit) const;
    RescueLogicalOrderEntry* PreviousEvent(const RescueLogicalOrderEntry* unit) const;
    RescueLogicalOrderEntry* NextHorizonOrEvent(const RescueLogicalOrderEntry* entry) const;
    RescueLogicalOrderEntry* PreviousHorizonOrEvent(const RescueLogicalOrderEntry* entry) const;

    int Count() const { return count; }
    // The entry at index; null outside the range.
    RescueLogicalOrderEntry* GetEntry(int index) const;

    // --- fields, in the format's order -------------------------------------
    int capacity = 0;
    int count = 0;
    RescueLogicalOrderEntry** entries = nullptr; // slots owned, entries not

private:
    void Insert(int position, RescueLogicalOrderEntry* entry);
    // Scans from the entry's first occurrence in direction step (+1, -1) for
    // an entry whose code is wanted or other; stops with null at one whose
    // code is stop.
    RescueLogicalOrderEntry* Scan(const RescueLogicalOrderEntry* from, int step, int wanted,
                                  int other, int stop) const;
};

// A named event placed in the logical order, referring to sections.
//
// Record (v read, w written):
//   comment "; EventDescr"
//   object id
//   name, a string record                  v >= 25 (empty before)
//   next neighbour, previous neighbour     26 <= v <= 29: a flag; when not
//                                          0, an object id (dropped), a
//                                          horizon id and an event id
//   sections: a count, then their ids
//   keyed block                            v >= 37
class RescueEventDescr : public RescueLogicalOrderEntry {
public:
    RescueEventDescr(RescueIOContext& context, FILE* stream);
    // 63, 81, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name and the section set; the sections stay.
    ~RescueEventDescr() override;
    // Adds the section each stored id names in the model's section list, in
    // order; ids that name none are skipped. The ids are then dropped.
    void Relink(RescueObject* model) override;
    // Writes the record. From 26 to 29 each neighbour in the model's order
    // is written as a small event record that takes a new id from the
    // context's counter.
    virtual void Write(RescueModel* model, RescueIOContext& context, FILE* stream);

    RescueString* EventDescrName = nullptr; // owned
    RescueTypedSet* Sections = nullptr;     // owned handle; RescueSection, not owned
    std::vector<int>* SectionIds = nullptr; // owned; null once relinked
    int NextHorizonId = 0;
    int PreviousHorizonId = 0;
    int NextEventId = 0;
    int PreviousEventId = 0;

private:
    void Release();
};
