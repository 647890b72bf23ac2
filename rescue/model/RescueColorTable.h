#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueColor;
class RescueIOContext;
class RescueModel;

// A table of entries, each with up to two colours and two (flag, value)
// pairs. The record in the model stream holds only the id and an int; the
// entries live in the table's colour-table file, named by a base path, "."
// and the id, which the library reads only when it rewrites it.
//
// A colour-table file that ends early leaves the table with the entries
// that were read whole; the entry count says how many those are.
class RescueColorTable : public RescueObject {
public:
    RescueColorTable(RescueIOContext& context, FILE* stream);
    // The root's IsA: only 1.
    ~RescueColorTable() override;
    // Stores the model.
    void Relink(RescueObject* owner) override;
    virtual int16_t IsLoaded();
    // Writes the record through the model's context and, for write versions
    // 10 on, rewrites the colour-table file when its entries are or can be
    // brought into memory. A table that was never relinked writes nothing.
    virtual void Write(FILE* stream);
    // Writes the entries and the side file's end record.
    virtual void WriteTable(FILE* stream);
    // Reads the entries at the stream's position.
    virtual void ReadTable(FILE* stream);
    // Drops the entries from memory; the entry count stays.
    virtual void Release();

    // Reads the colour-table file named from basePath: the revision and,
    // unless counterOnly, the entries. 1 when the file was read, also when
    // it ends early (the entries read whole are kept, with a message); a
    // record writer copies no such file.
    uint16_t ReadFile(const char* basePath, uint16_t counterOnly);
    // Rewrites the colour-table file named from the model's base path. 1
    // when the file could be opened.
    uint16_t WriteFile();

    int revision = -1; // write counter of the file; -1 until it is read
    int recordValue = 0;
    int entryCount = 0;
    RescueColor** firstColors = nullptr;  // owned, entryCount slots, null: no colour
    RescueColor** secondColors = nullptr; // the same
    uint16_t* firstFlags = nullptr;
    float* firstValues = nullptr;
    uint16_t* secondFlags = nullptr;
    float* secondValues = nullptr;
    uint16_t loaded = 0;
    RescueModel* model = nullptr;

private:
    void FreeEntries();

    // The last ReadFile found the file cut off or damaged (what it kept of
    // the entries is not the whole table).
    bool readCut_ = false;
};

// The model's colour tables, each with a name. The list has no type code
// of its own and nothing to add tables after construction.
class RescueColorTableList : public RescueObject {
public:
    // An empty list with room for capacity tables.
    RescueColorTableList(RescueIOContext& context, int capacity);
    // Reads the list record; the capacity is the larger of the count and 10.
    RescueColorTableList(RescueIOContext& context, FILE* stream);
    ~RescueColorTableList() override;
    // Relinks every table with the model.
    void Relink(RescueObject* model) override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    int capacity = 0;
    int count = 0;
    char** names = nullptr;              // capacity slots, owned
    RescueColorTable** tables = nullptr; // capacity slots, owned; table i is named by name i

private:
    void Allocate(int slots);
    void Release();
};
