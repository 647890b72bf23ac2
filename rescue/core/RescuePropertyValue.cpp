#include "core/RescuePropertyValue.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "core/RescueValueEncoding.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Room kept beyond the bytes in use when the buffer grows.
constexpr int kGrowthSlack = 51;
// Most bytes set aside before a payload's bytes are actually read.
constexpr int kFirstRead = 65536;
// Longest number line a text read converts; longer lines hold no number
// that the writers produce.
constexpr int kNumberLine = 64;

bool IsLineEnd(int c) {
    return c == '\n' || c == '\r';
}

} // namespace

RescuePropertyValue::RescuePropertyValue(RescueIOContext& ctx, int initialCapacity)
    : context(&ctx) {
    Allocate(initialCapacity);
}

RescuePropertyValue::RescuePropertyValue(RescueIOContext& ctx, FILE* stream) : context(&ctx) {
    Allocate(1);
    try {
        ReadRecord(stream);
    } catch (...) {
        // An eight-byte length out of range, or no memory: the buffer goes
        // with the value that was never made.
        std::free(data);
        throw;
    }
}

void RescuePropertyValue::ReadRecord(FILE* stream) {
    RescueIOContext& ctx = *context;
    if (ctx.StreamFailed()) return;
    if (ctx.BinaryFlag) {
        const int32_t stored = ctx.ReadInt(stream);
        if (ctx.StreamFailed()) return;
        if (stored < 0 || !ctx.CanHold(stream, stored)) {
            ctx.SetStreamFailure();
            return;
        }
        // The buffer grows with the bytes actually read, so a stream whose
        // size is unknown cannot make a false length allocate.
        Allocate(std::min<int64_t>(stored, kFirstRead) + 2);
        while (length < stored) {
            const int64_t step = std::min<int64_t>(stored - length, std::max(length, kFirstRead));
            Reserve(step + 1);
            const size_t got = std::fread(data + length, 1, static_cast<size_t>(step), stream);
            length += static_cast<int>(got);
            data[length] = 0;
            if (got != static_cast<size_t>(step)) {
                ctx.SetStreamFailure();
                return;
            }
        }
        return;
    }
    const int32_t lines = ctx.ReadInt(stream);
    const int32_t size = ctx.ReadInt(stream);
    if (ctx.StreamFailed()) return;
    // Every payload line takes at least its line end, and the payload at
    // least its stated size.
    if (lines < 0 || size < 0 || !ctx.CanHold(stream, lines) || !ctx.CanHold(stream, size)) {
        ctx.SetStreamFailure();
        return;
    }
    // The stated size only sizes the buffer; the lines decide what is read.
    Allocate(std::min<int64_t>(static_cast<int64_t>(size) + 10, kFirstRead));
    ReadPayloadLines(lines, stream);
}

RescuePropertyValue::~RescuePropertyValue() {
    std::free(data);
}

void RescuePropertyValue::Allocate(int64_t size) {
    if (size < 1) size = 1;
    if (size > INT_MAX) throw RescueException(kRescueOutOfMemory);
    auto* buffer = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(size)));
    if (!buffer) throw RescueException(kRescueOutOfMemory);
    data = buffer;
    capacity = static_cast<int>(size);
    length = 0;
    data[0] = 0;
}

void RescuePropertyValue::Reserve(int64_t more) {
    const int64_t needed = static_cast<int64_t>(length) + more + 1;
    if (needed <= capacity) return;
    if (needed > INT_MAX - kGrowthSlack) throw RescueException(kRescueOutOfMemory);
    int64_t grown = needed + kGrowthSlack;
    // Geometric growth keeps long payloads linear to build.
    if (grown < static_cast<int64_t>(capacity) * 2) grown = static_cast<int64_t>(capacity) * 2;
    if (grown > INT_MAX) grown = INT_MAX;
    auto* buffer = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(grown)));
    if (!buffer) throw RescueException(kRescueOutOfMemory);
    data = buffer;
    capacity = static_cast<int>(grown);
    data[length] = 0;
}

bool RescuePropertyValue::ReadPayloadLines(int lines, FILE* stream) {
    // The payload lines are taken as they stand: a line that begins with
    // ";" is payload, not a comment, and lines have no length limit.
    for (int line = 0; line < lines; ++line) {
        int c = getc_unlocked(stream);
        if (c == EOF) {
            context->SetStreamFailure();
            return false;
        }
        while (c != EOF && !IsLineEnd(c) && c != '\0') {
            if (length + 2 > capacity) Reserve(1);
            data[length++] = static_cast<uint8_t>(c);
            c = getc_unlocked(stream);
        }
        if (IsLineEnd(c)) {
            // CR LF and LF CR are one line end.
            int next = getc_unlocked(stream);
            if (next != (c == '\r' ? '\n' : '\r') && next != EOF) ungetc(next, stream);
        }
        if (length + 2 > capacity) Reserve(1);
        data[length++] = '\n';
        data[length] = 0;
        ++lineCount;
    }
    if (std::ferror(stream)) {
        context->SetStreamFailure();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Appends

void RescuePropertyValue::AppendBytes(const void* bytes, size_t n) {
    Reserve(static_cast<int64_t>(n));
    if (n) std::memcpy(data + length, bytes, n);
    length += static_cast<int>(n);
    data[length] = 0;
}

void RescuePropertyValue::AppendLine(const char* text, size_t n) {
    Reserve(static_cast<int64_t>(n) + 1);
    if (n) std::memcpy(data + length, text, n);
    length += static_cast<int>(n);
    data[length++] = '\n';
    data[length] = 0;
    ++lineCount;
}

namespace {

// The bytes of a binary value, reversed when the context swaps.
template <typename T> void Ordered(const RescueIOContext& context, T& value) {
    if (context.SwapOnWrite) RescueSwapBytes(&value, sizeof(T));
}

} // namespace

template <typename T, typename Printed>
RescuePropertyValue& RescuePropertyValue::AppendNumber(T value, const char* format,
                                                       Printed printed) {
    if (context->BinaryFlag) {
        Ordered(*context, value);
        AppendBytes(&value, sizeof(T));
    } else {
        char line[32];
        int n = std::snprintf(line, sizeof line, format, printed);
        AppendLine(line, static_cast<size_t>(n));
    }
    return *this;
}

RescuePropertyValue& RescuePropertyValue::AppendByte(uint8_t value) {
    return AppendNumber(value, "%hu", static_cast<unsigned short>(value));
}

RescuePropertyValue& RescuePropertyValue::AppendUShort(uint16_t value) {
    return AppendNumber(value, "%hu", value);
}

RescuePropertyValue& RescuePropertyValue::AppendShort(int16_t value) {
    return AppendNumber(value, "%hd", value);
}

RescuePropertyValue& RescuePropertyValue::AppendInt(int32_t value) {
    return AppendNumber(value, "%u", static_cast<uint32_t>(value));
}

RescuePropertyValue& RescuePropertyValue::AppendFloat(float value) {
    return AppendNumber(value, "%.9g", static_cast<double>(value));
}

RescuePropertyValue& RescuePropertyValue::AppendString(const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text);
    if (context->BinaryFlag) {
        if (n > static_cast<size_t>(INT_MAX)) throw RescueException(kRescueOutOfMemory);
        uint32_t stored = static_cast<uint32_t>(n);
        Ordered(*context, stored);
        AppendBytes(&stored, 4);
        AppendBytes(text, n);
    } else {
        AppendLine(text, n);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Typed reads

const uint8_t* RescuePropertyValue::Take(int n) {
    if (n < 0 || n > length - cursor) {
        cursor = length;
        return nullptr;
    }
    const uint8_t* at = data + cursor;
    cursor += n;
    return at;
}

const char* RescuePropertyValue::TakeLine(int& n) {
    if (cursor >= length) {
        n = 0;
        return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(data + cursor);
    int end = cursor;
    while (end < length && !IsLineEnd(data[end])) ++end;
    n = end - cursor;
    if (end < length) {
        const uint8_t first = data[end++];
        if (end < length && IsLineEnd(data[end]) && data[end] != first) ++end;
    }
    cursor = end;
    return start;
}

int64_t RescuePropertyValue::ReadTextInteger() {
    int n = 0;
    const char* line = TakeLine(n);
    if (!line) return 0;
    char number[kNumberLine];
    int take = n < kNumberLine - 1 ? n : kNumberLine - 1;
    std::memcpy(number, line, static_cast<size_t>(take));
    number[take] = '\0';
    return std::strtoll(number, nullptr, 10);
}

uint8_t RescuePropertyValue::ReadByte() {
    if (!context->BinaryFlag) return static_cast<uint8_t>(ReadTextInteger());
    const uint8_t* at = Take(1);
    return at ? *at : 0;
}

uint16_t RescuePropertyValue::ReadUShort() {
    if (!context->BinaryFlag) return static_cast<uint16_t>(ReadTextInteger());
    const uint8_t* at = Take(2);
    if (!at) return 0;
    uint16_t value;
    std::memcpy(&value, at, 2);
    Ordered(*context, value);
    return value;
}

int16_t RescuePropertyValue::ReadShort() {
    return static_cast<int16_t>(ReadUShort());
}

namespace {

// A binary integer of the file's width (4 or 8 bytes), reversed when the
// swap field is exactly 1.
template <typename T> bool TakeWide(const uint8_t* at, int width, int16_t swap, int64_t& value) {
    if (!at) return false;
    if (width == 8) {
        uint8_t bytes[8];
        std::memcpy(bytes, at, 8);
        if (swap == 1) RescueSwapBytes(bytes, 8);
        std::memcpy(&value, bytes, 8);
    } else {
        uint8_t bytes[4];
        std::memcpy(bytes, at, 4);
        if (swap == 1) RescueSwapBytes(bytes, 4);
        uint32_t narrow;
        std::memcpy(&narrow, bytes, 4);
        value = static_cast<T>(narrow);
    }
    return true;
}

} // namespace

int32_t RescuePropertyValue::ReadInt() {
    // A text int may have been written as its unsigned 32-bit equivalent:
    // taking the number modulo 2^32 restores it.
    if (!context->BinaryFlag) {
        return static_cast<int32_t>(static_cast<uint32_t>(ReadTextInteger()));
    }
    const int width = context->IntWidth == 8 ? 8 : 4;
    int64_t value = 0;
    if (!TakeWide<int32_t>(Take(width), width, context->IntSwap, value)) return 0;
    if (width == 8 && (value < -2147483647LL || value > 2147483647LL)) {
        throw RescueException(kRescue64BitMessage);
    }
    return static_cast<int32_t>(value);
}

uint32_t RescuePropertyValue::ReadUnsigned() {
    if (!context->BinaryFlag) return static_cast<uint32_t>(ReadTextInteger());
    const int width = context->UnsignedWidth == 8 ? 8 : 4;
    int64_t value = 0;
    if (!TakeWide<uint32_t>(Take(width), width, context->UnsignedSwap, value)) return 0;
    if (width == 8 && static_cast<uint64_t>(value) > 4294967295ULL) {
        throw RescueException(kRescue64BitMessage);
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

float RescuePropertyValue::ReadFloat() {
    if (!context->BinaryFlag) {
        int n = 0;
        const char* line = TakeLine(n);
        if (!line) return 0;
        char number[kNumberLine];
        int take = n < kNumberLine - 1 ? n : kNumberLine - 1;
        std::memcpy(number, line, static_cast<size_t>(take));
        number[take] = '\0';
        return std::strtof(number, nullptr);
    }
    const uint8_t* at = Take(4);
    if (!at) return 0;
    float value;
    std::memcpy(&value, at, 4);
    Ordered(*context, value);
    return value;
}

void RescuePropertyValue::ReadString(RescueString& target) {
    const char* text = nullptr;
    int n = 0;
    if (!context->BinaryFlag) {
        text = TakeLine(n);
    } else if (const uint8_t* at = Take(4)) {
        uint32_t stored;
        std::memcpy(&stored, at, 4);
        Ordered(*context, stored);
        // A length beyond the payload is malformed: the value is used up.
        if (stored <= static_cast<uint32_t>(length - cursor)) {
            n = static_cast<int>(stored);
            text = reinterpret_cast<const char*>(Take(n));
        } else {
            cursor = length;
        }
    }
    // The characters up to the first NUL, if any, are the string.
    const std::string characters =
        text ? std::string(text, strnlen(text, static_cast<size_t>(n))) : std::string();
    if (characters.empty()) {
        // An empty result: the target keeps a buffer with empty text.
        target.GetText();
        target.text[0] = '\0';
        return;
    }
    target.Assign(characters.c_str());
}

// ---------------------------------------------------------------------------
// Writing and the block

void RescuePropertyValue::Write(FILE* stream) {
    if (context->BinaryFlag) {
        context->WriteInt(length, stream);
    } else {
        context->WriteInt(lineCount, stream);
        context->WriteInt(length, stream);
    }
    if (length) std::fwrite(data, 1, static_cast<size_t>(length), stream);
}
