#pragma once

#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <cstddef>
#include <cstdint>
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

// Smallest number of bytes a float takes in the stream's plain encoding:
// binary files store 4 bytes (8 below version 6), a text value takes at
// least one character.
inline int64_t RescueMinFloatBytes(const RescueIOContext& context) {
    if (!context.BinaryFlag) return 1;
    return context.ReadFileVersion < 6 ? 8 : 4;
}

// Smallest number of bytes an int takes in the stream's encoding.
inline int64_t RescueMinIntBytes(const RescueIOContext& context) {
    if (!context.BinaryFlag) return 1;
    return context.IntWidth > 4 ? context.IntWidth : 4;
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
    if (!runLength)
        return RescueStreamCanHold(context, stream, count, RescueMinFloatBytes(context));
    if (gridValues >= 0 && count <= gridValues) return true;
    return RescueStreamCanHold(context, stream, count, 1);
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
