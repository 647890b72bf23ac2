/*
 * Reads and writes lookup records: a lookup holds a name and an array of items, each either a
 * translation string or a table of float pairs. The lookup's constructor reads an item count, then
 * for each item a kind code that chooses which item constructor reads the rest; any other kind
 * leaves that slot empty. Writing mirrors this layout, with 0 as the kind of an empty slot, and
 * needs Relink to have linked a model first, because the writer uses the model's context. Each
 * constructor frees what it has allocated before passing on an exception.
 */
#include "model/RescueLookup.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <cstdlib>

namespace {

// Names and translations are plain string values read into a 255-byte
// buffer.
RescueString* ReadName(RescueIOContext& context, FILE* stream) {
    char buffer[255];
    // Clearing the first byte gives an empty name if ReadString stores nothing in the buffer.
    buffer[0] = '\0';
    context.ReadString(buffer, sizeof buffer, stream);
    return new RescueString(buffer);
}

} // namespace

// ---------------------------------------------------------------------------
// Items

RescueLookupItem::RescueLookupItem(RescueIOContext& context, int typeCode)
    : RescueObject(context, typeCode) {}

RescueLookupItem::~RescueLookupItem() = default;

int16_t RescueLookupItem::IsA(int code) {
    return code == RescueTypeLookupItem || code == RescueTypeObject ? 1 : 0;
}

RescueLookupString::RescueLookupString(RescueIOContext& context, FILE* stream)
    : RescueLookupItem(context, RescueTypeLookupString) {
    ReadId(context, stream);
    Translation = ReadName(context, stream);
    // Translation is already allocated here, and a constructor that throws does not run its
    // destructor, so the catch frees it before rethrowing.
    try {
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        delete Translation;
        throw;
    }
}

RescueLookupString::~RescueLookupString() {
    delete Translation;
}

int16_t RescueLookupString::IsA(int code) {
    return code == RescueTypeLookupString || RescueLookupItem::IsA(code);
}

void RescueLookupString::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; Lookup String", stream);
    context.WriteInt(id, stream);
    context.WriteString(Translation ? Translation->RawText() : nullptr, stream);
    RescueWriteRecordEnd(context, stream);
}

RescueLookupTable::RescueLookupTable(RescueIOContext& context, FILE* stream)
    : RescueLookupItem(context, RescueTypeLookupTable) {
    ReadId(context, stream);
    int rows = context.ReadInt(stream);
    if (context.StreamFailed()) return;
    // Row counts above INT32_MAX / 2 are refused so that 2 * Rows, the number of floats read
    // below, cannot overflow int; a count of 1,100,000,000 exceeds 1,073,741,823 and is refused.
    // The second test asks whether the rest of the file can hold two floats per row.
    if (rows > INT32_MAX / 2 ||
        !RescueCountFits(context, stream, rows, RescueValueKind::Float, 2)) {
        RescueRefuseCount(context,
                          "Lookup table %d: row count %d is negative or more than the file holds.",
                          id, rows);
        return;
    }
    Rows = rows;
    // A table with zero rows keeps values null, so Write writes only the row count.
    if (Rows != 0) {
        // Each row is a pair of floats, so a table of 3 rows reads 6 floats into one block of 6 *
        // sizeof(float) bytes.
        values = static_cast<float*>(RescueAllocateOrThrow(int64_t{Rows} * 2, sizeof(float), true));
        context.ReadFloatArray(values, 2 * Rows, 0, stream);
    }
    try {
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        // values comes from the C allocator, so free matches it; free on a null pointer does
        // nothing.
        std::free(values);
        throw;
    }
}

RescueLookupTable::~RescueLookupTable() {
    std::free(values);
}

int16_t RescueLookupTable::IsA(int code) {
    return code == RescueTypeLookupTable || RescueLookupItem::IsA(code);
}

void RescueLookupTable::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; Lookup Table", stream);
    context.WriteInt(id, stream);
    context.WriteInt(Rows, stream);
    if (values) context.WriteFloatArray(values, 2 * Rows, 0, stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Lookup

RescueLookup::RescueLookup(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeLookup) {
    // Release undoes every step read so far if a later one throws, because a constructor that
    // throws does not run its destructor.
    try {
        ReadId(context, stream);
        LookupName = ReadName(context, stream);
        int stored = context.ReadInt(stream);
        if (context.StreamFailed()) return;
        // Every item takes at least its kind.
        if (!RescueCountFits(context, stream, stored, RescueValueKind::Int)) {
            RescueRefuseCount(context,
                              "Lookup %d: item count %d is negative or more than the file holds.",
                              id, stored);
            return;
        }
        // itemCount is set only after the check passes, so Release, GetItem and Write never loop
        // over a count that was refused.
        itemCount = stored;
        if (itemCount > 0) {
            items = static_cast<RescueLookupItem**>(
                RescueAllocateOrThrow(itemCount, sizeof(RescueLookupItem*), true));
        }
        // Reading stops at the first stream failure, and slots after that point are not filled.
        for (int i = 0; i < itemCount && !context.StreamFailed(); ++i) {
            int kind = context.ReadInt(stream);
            if (context.StreamFailed()) break;
            // Any other kind is an empty slot with nothing after it.
            if (kind == RescueTypeLookupString) {
                items[i] = new RescueLookupString(context, stream);
            } else if (kind == RescueTypeLookupTable) {
                items[i] = new RescueLookupTable(context, stream);
            }
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

void RescueLookup::Release() {
    // Deletes the items the slots hold, then the slot block and the name, and resets every field,
    // so a second call frees nothing twice.
    for (int i = 0; i < itemCount && items; ++i) delete items[i];
    std::free(items);
    items = nullptr;
    itemCount = 0;
    delete LookupName;
    LookupName = nullptr;
}

RescueLookup::~RescueLookup() {
    Release();
}

int16_t RescueLookup::NameEquals(const char* text) {
    // A lookup without a name matches no text.
    return LookupName && LookupName->Equals(text) ? 1 : 0;
}

int16_t RescueLookup::IsA(int code) {
    return code == RescueTypeLookup || RescueHistoryObject::IsA(code);
}

void RescueLookup::Relink(RescueObject* owner) {
    // Only an owner that answers as a model is kept; any other owner, or null, clears the link,
    // and Write then writes nothing.
    model = owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
}

RescueLookupItem* RescueLookup::GetItem(int index) const {
    // Indexes out of range, and a lookup that has no slot block, answer null.
    if (index < 0 || index >= itemCount || !items) return nullptr;
    return items[index];
}

void RescueLookup::Write(FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    context.WriteComment("; Lookup", stream);
    context.WriteInt(id, stream);
    context.WriteString(LookupName ? LookupName->RawText() : nullptr, stream);
    context.WriteInt(itemCount, stream);
    for (int i = 0; i < itemCount; ++i) {
        RescueLookupItem* item = items ? items[i] : nullptr;
        // An empty slot is written as kind 0, which the constructor reads back as an empty slot
        // with nothing after it.
        if (!item) {
            context.WriteInt(0, stream);
            continue;
        }
        // The kind is written ahead of the item's own record, the order in which the constructor
        // reads them back.
        context.WriteInt(item->TypeCode(), stream);
        item->Write(context, stream);
    }
    RescueWriteRecordEnd(context, stream);
}

void RescueObjectList::ReadLookups(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueLookup>(context, stream);
}
