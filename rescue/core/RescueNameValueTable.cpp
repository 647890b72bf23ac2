#include "core/RescueNameValueTable.h"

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
    size_t size = static_cast<size_t>(length) + 1;
    char* buffer = static_cast<char*>(std::malloc(size));
    buffer[0] = '\0';
    context.ReadString(buffer, static_cast<int>(size), stream);
    auto* string = new RescueString();
    string->Adopt(buffer);
    return string;
}

} // namespace

RescueNameValueTable::RescueNameValueTable() {
    capacity = 10;
    names = static_cast<RescueString**>(std::calloc(10, sizeof(RescueString*)));
    values = static_cast<RescueString**>(std::calloc(10, sizeof(RescueString*)));
}

RescueNameValueTable::RescueNameValueTable(RescueIOContext& context, FILE* stream) {
    int stored = context.ReadInt(stream);
    if (stored < 0 || context.StreamFailed()) stored = 0;
    // Each pair takes at least four lines of one byte each in a text file,
    // and two 4-byte lengths and two 2-byte string lengths in a binary one;
    // refuse a count the file cannot hold.
    const int64_t pairBytes = context.BinaryFlag ? 12 : 4;
    if (!context.CanHold(stream, static_cast<int64_t>(stored) * pairBytes)) {
        context.SetStreamFailure();
        stored = 0;
    }
    capacity = stored < 10 ? 10 : stored;
    names = static_cast<RescueString**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(RescueString*)));
    values = static_cast<RescueString**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(RescueString*)));
    try {
        for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
            names[i] = ReadPairString(context, stream);
            values[i] = ReadPairString(context, stream);
            count = i + 1;
        }
    } catch (...) {
        // A read that throws frees the pairs read so far, and a name whose
        // value threw.
        for (int i = 0; i <= count && i < capacity; ++i) {
            delete names[i];
            delete values[i];
        }
        std::free(names);
        std::free(values);
        throw;
    }
}

RescueNameValueTable::~RescueNameValueTable() {
    for (int i = 0; i < count; ++i) {
        delete names[i];
        delete values[i];
    }
    std::free(names);
    std::free(values);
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
