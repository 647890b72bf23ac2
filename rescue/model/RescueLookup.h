#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescueModel;
class RescueString;

// One item of a lookup: a translation string or a table of number pairs.
// Abstract; in a lookup record each item is preceded by its kind, the item
// class's type code (0 for an empty slot).
class RescueLookupItem : public RescueObject {
public:
    int16_t IsA(int code) override;
    ~RescueLookupItem() override;
    virtual void Write(RescueIOContext& context, FILE* stream) = 0;

protected:
    RescueLookupItem(RescueIOContext& context, int typeCode);
};

// A lookup item that translates a code into one string.
class RescueLookupString : public RescueLookupItem {
public:
    RescueLookupString(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueLookupString() override;
    void Write(RescueIOContext& context, FILE* stream) override;

    RescueString* Translation = nullptr; // owned
};

// A lookup item holding Rows pairs of floats, stored row by row.
class RescueLookupTable : public RescueLookupItem {
public:
    RescueLookupTable(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueLookupTable() override;
    void Write(RescueIOContext& context, FILE* stream) override;

    float* values = nullptr; // owned; 2 * Rows floats, null when Rows is 0
    int Rows = 0;
};

// A named table of lookup items. Slots may be empty (null).
class RescueLookup : public RescueHistoryObject {
public:
    RescueLookup(RescueIOContext& context, FILE* stream);
    int16_t NameEquals(const char* text) override;
    int16_t IsA(int code) override;
    ~RescueLookup() override;
    // Stores the model; nothing else is resolved.
    void Relink(RescueObject* owner) override;
    // Writes the record through the model's context; a lookup that was
    // never relinked has no model and writes nothing.
    virtual void Write(FILE* stream);

    // The item at index; null outside 0 to itemCount - 1 and for an empty
    // slot.
    RescueLookupItem* GetItem(int index) const;

    RescueString* LookupName = nullptr; // owned
    RescueModel* model = nullptr;
    int itemCount = 0;
    RescueLookupItem** items = nullptr; // owned, itemCount slots

private:
    void Release();
};
