#pragma once

#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Checks applied to every count read from a file before it sizes anything,
// and the checked allocation of the arrays such counts describe.
//
// A plain array of count values takes at least count times the smallest
// encoded size of one value, so its count is held to what the rest of the
// file can still hold. A run-length coded array cannot be bounded that way
// (one group encodes up to 2^32 - 1 values), so its count is held to the
// value count of the grid it lies on where that grid is known, and beyond
// that, or without a grid, to one value per byte left in the file.

// The kinds of value a count can be made of.
enum class RescueValueKind {
    Int,      // a signed integer of the file's int width
    Unsigned, // an unsigned integer of the file's unsigned width
    Short,    // a 16-bit value or flag
    Float,    // a float (an 8-byte double in binary files below version 6)
    Double,   // a double
    String,   // a string value (binary: a 16-bit length and the characters)
};

// The fewest bytes `values` values of one kind can take in the stream. In
// binary files that is the encoded width of each. In text files every
// number is at least one character and a line end, and a string at least a
// line end; the file's last value needs no line end, so n numbers take at
// least 2n - 1 bytes and n strings n - 1. A negative count takes 0 bytes; a
// product beyond 64 bits answers INT64_MAX, which no stream holds.
inline int64_t RescueLeastBytes(const RescueIOContext& context, RescueValueKind kind,
                                int64_t values) {
    if (values <= 0) return 0;
    int64_t each = 0;
    if (!context.BinaryFlag) {
        if (kind == RescueValueKind::String) return values - 1;
        each = 2;
    } else {
        switch (kind) {
        case RescueValueKind::Int:
            each = context.IntWidth > 4 ? context.IntWidth : 4;
            break;
        case RescueValueKind::Unsigned:
            each = context.UnsignedWidth > 4 ? context.UnsignedWidth : 4;
            break;
        case RescueValueKind::Short:
        case RescueValueKind::String:
            each = 2;
            break;
        case RescueValueKind::Float:
            each = context.ReadFileVersion < 6 ? 8 : 4;
            break;
        case RescueValueKind::Double:
            each = 8;
            break;
        }
        if (values > INT64_MAX / each) return INT64_MAX;
        return values * each;
    }
    if (values > INT64_MAX / each) return INT64_MAX;
    return values * each - 1;
}

// True when `items` items of `valuesPerItem` values of one kind each can
// still be in the stream; false for a negative count or a product beyond
// 64 bits. Every count check of a record goes through this.
inline bool RescueCountFits(RescueIOContext& context, FILE* stream, int64_t items,
                            RescueValueKind kind, int64_t valuesPerItem = 1) {
    if (items < 0 || valuesPerItem < 0) return false;
    if (items == 0 || valuesPerItem == 0) return true;
    if (items > INT64_MAX / valuesPerItem) return false;
    const int64_t least = RescueLeastBytes(context, kind, items * valuesPerItem);
    if (least == INT64_MAX) return false;
    return context.CanHold(stream, least);
}

// The refusal of a count: appends the printf-formed message to the
// context's error text and sets the stream failure, so that the readers
// after it stop.
template <class... Arguments>
inline void RescueRefuseCount(RescueIOContext& context, const char* format,
                              Arguments... arguments) {
    context.AppendErrorFormat(format, arguments...);
    context.SetStreamFailure();
}

// Smallest number of bytes one float takes in the stream's plain encoding.
inline int64_t RescueMinFloatBytes(const RescueIOContext& context) {
    return context.BinaryFlag ? RescueLeastBytes(context, RescueValueKind::Float, 1) : 1;
}

// Smallest number of bytes one int takes in the stream's encoding.
inline int64_t RescueMinIntBytes(const RescueIOContext& context) {
    return context.BinaryFlag ? RescueLeastBytes(context, RescueValueKind::Int, 1) : 1;
}

// True when `count` items of at least `itemBytes` bytes each can still be in
// the stream; false for a negative count or a product beyond 64 bits.
inline bool RescueStreamCanHold(RescueIOContext& context, FILE* stream, int64_t count,
                                int64_t itemBytes) {
    if (count < 0 || itemBytes < 0) return false;
    if (count == 0 || itemBytes == 0) return true;
    if (count > INT64_MAX / itemBytes) return false;
    return context.CanHold(stream, count * itemBytes);
}

// The check of a float array's count. gridValues is the value count of the
// grid the array lies on, or -1 when no grid is known.
inline bool RescueFloatCountFits(RescueIOContext& context, FILE* stream, int64_t count,
                                 int runLength, int64_t gridValues) {
    if (count < 0) return false;
    if (!runLength) return RescueCountFits(context, stream, count, RescueValueKind::Float);
    if (gridValues >= 0 && count <= gridValues) return true;
    return RescueStreamCanHold(context, stream, count, 1);
}

// The check of a float array's count for a reader that sizes its block as
// the values are decoded (RescueIOContext::ReadFloatArrayGrowing), which
// never holds memory ahead of the bytes read. A plain count is held to what
// the file can still hold. A run-length count is held to the grid's value
// count where the grid is known, and beyond it to one value per byte left.
// Without a grid nothing in the file bounds it: long runs take a few bytes
// for millions of values, so a byte bound would refuse files the writers
// write; it is held to the context's limit for one array instead.
inline bool RescueGrowingFloatCountFits(RescueIOContext& context, FILE* stream, int64_t count,
                                        int runLength, int64_t gridValues) {
    if (count < 0) return false;
    if (!runLength || gridValues >= 0)
        return RescueFloatCountFits(context, stream, count, runLength, gridValues);
    return context.MaxArrayBytes >= 0 &&
           count <= context.MaxArrayBytes / static_cast<int64_t>(sizeof(float));
}

// count elements of elementSize bytes from the C allocator, the size worked
// out in size_t with an overflow check. Null for a negative count, a size
// that does not fit, or a failed allocation; a count of 0 still gives a
// valid (one-byte) block. zeroed asks for zero-filled memory.
inline void* RescueAllocate(int64_t count, size_t elementSize, bool zeroed = false) {
    if (count < 0) return nullptr;
    const uint64_t n = static_cast<uint64_t>(count);
    if (elementSize != 0 && n > SIZE_MAX / elementSize) return nullptr;
    size_t bytes = static_cast<size_t>(n) * elementSize;
    if (bytes == 0) bytes = 1;
    return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

// RescueAllocate for memory that must be had: a refused or unrepresentable
// size throws RescueException(kRescueOutOfMemory) instead of answering null.
inline void* RescueAllocateOrThrow(int64_t count, size_t elementSize, bool zeroed = false) {
    void* block = RescueAllocate(count, elementSize, zeroed);
    if (!block) throw RescueException(kRescueOutOfMemory);
    return block;
}

// Grows or shrinks block (null for a new one) to count elements with the
// same size check; a refusal throws RescueException(kRescueOutOfMemory) and
// leaves block as it was.
inline void* RescueReallocateOrThrow(void* block, int64_t count, size_t elementSize) {
    if (count < 0) throw RescueException(kRescueOutOfMemory);
    const uint64_t n = static_cast<uint64_t>(count);
    if (elementSize != 0 && n > SIZE_MAX / elementSize) throw RescueException(kRescueOutOfMemory);
    size_t bytes = static_cast<size_t>(n) * elementSize;
    if (bytes == 0) bytes = 1;
    void* grown = std::realloc(block, bytes);
    if (!grown) throw RescueException(kRescueOutOfMemory);
    return grown;
}

inline float* RescueAllocateFloats(int64_t count, bool zeroed = false) {
    return static_cast<float*>(RescueAllocate(count, sizeof(float), zeroed));
}
