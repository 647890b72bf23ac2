#include "core/RescueNameValueTable.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"

#include <cstdlib>

namespace {

// One string of a pair: an int length and a string value read into a
// buffer of length + 1 bytes. A negative length gives an empty string whose
// value is still consumed; a length the file cannot hold is a failure.
RescueString* ReadPairString(RescueIOContext& context, FILE* stream) {
    int length = context.ReadInt(stream);
    if (context.StreamFailed()) return new RescueString();
    if (length < 0) {
        char skip[2];
        context.ReadString(skip, sizeof skip, stream);
        return new RescueString("");
    }
    if (!context.CanHold(stream, length)) {
        context.SetStreamFailure();
        return new RescueString();
    }
    const size_t size = static_cast<size_t>(length) + 1;
    auto* buffer = static_cast<char*>(RescueAllocate(static_cast<int64_t>(size), 1));
    if (!buffer) throw RescueException("Out of memory for a name/value table string.");
    buffer[0] = '\0';
    context.ReadString(buffer, static_cast<int>(size), stream);
    auto* string = new RescueString();
    string->Adopt(buffer);
    return string;
}

} // namespace

RescueNameValueTable::RescueNameValueTable() {
    capacity = 10;
    names = static_cast<RescueString**>(RescueAllocateOrThrow(10, sizeof(RescueString*), true));
    try {
        values =
            static_cast<RescueString**>(RescueAllocateOrThrow(10, sizeof(RescueString*), true));
    } catch (...) {
        std::free(names);
        throw;
    }
}

RescueNameValueTable::RescueNameValueTable(RescueIOContext& context, FILE* stream) {
    int stored = context.ReadInt(stream);
    if (stored < 0 || context.StreamFailed()) stored = 0;
    // Each pair is two lengths and two strings; refuse a count the file
    // cannot hold.
    const int64_t pairValues = 2 * static_cast<int64_t>(stored);
    if (!context.CanHold(stream,
                         RescueLeastBytes(context, RescueValueKind::Int, pairValues) +
                             RescueLeastBytes(context, RescueValueKind::String, pairValues))) {
        RescueRefuseCount(context, "Name/value table: pair count %d is more than the file holds.",
                          stored);
        stored = 0;
    }
    capacity = stored < 10 ? 10 : stored;
    names = static_cast<RescueString**>(RescueAllocate(capacity, sizeof(RescueString*), true));
    values = static_cast<RescueString**>(RescueAllocate(capacity, sizeof(RescueString*), true));
    try {
        if (!names || !values) throw RescueException("Out of memory for a name/value table.");
        for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
            names[i] = ReadPairString(context, stream);
            count = i + 1;
            values[i] = ReadPairString(context, stream);
        }
    } catch (...) {
        // A value reader threw (an 8-byte integer out of range): free what
        // the table holds so far.
        Release();
        throw;
    }
}

void RescueNameValueTable::Release() {
    for (int i = 0; i < count; ++i) {
        delete names[i];
        delete values[i];
    }
    std::free(names);
    std::free(values);
    names = nullptr;
    values = nullptr;
    count = 0;
    capacity = 0;
}

RescueNameValueTable::~RescueNameValueTable() {
    Release();
}

RescueString* RescueNameValueTable::GetName(int index) const {
    return index >= 0 && index < count ? names[index] : nullptr;
}

RescueString* RescueNameValueTable::GetValue(int index) const {
    return index >= 0 && index < count ? values[index] : nullptr;
}

void RescueNameValueTable::Write(RescueIOContext& context, FILE* stream) const {
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) {
        RescueString* pair[2] = {names[i], values[i]};
        for (RescueString* s : pair) {
            const char* text = s ? s->RawText() : nullptr;
            context.WriteInt(s ? s->GetLength() : 0, stream);
            context.WriteString(text ? text : "", stream);
        }
    }
}
