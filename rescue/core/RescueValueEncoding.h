#pragma once

#include "core/RescueIOContext.h"
#include "core/RescueStreamBytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// In-place byte-order reversal and array-axis flips shared by the readers
// and by the typed arrays, triplet arrays and pillars.

// Reverses the order of n bytes.
void RescueSwapBytes(void* bytes, int n);

// Reverse the order of n elements.
void RescueReverseBytes(uint8_t* values, int n);
void RescueReverseShorts(uint16_t* values, int n);
void RescueReverseInts(int32_t* values, int n);
void RescueReverseFloats(float* values, int n);

// values are nj rows of ni elements: flipI reverses every row, then flipJ
// reverses the order of the rows. Only the low byte of a flag counts.
void RescueFlip2DBytes(uint8_t* values, int flipI, int ni, int flipJ, int nj);
void RescueFlip2DShorts(uint16_t* values, int flipI, int ni, int flipJ, int nj);
void RescueFlip2DInts(int32_t* values, int flipI, int ni, int flipJ, int nj);
void RescueFlip2DFloats(float* values, int flipI, int ni, int flipJ, int nj);

// values are nk layers of nj rows of ni elements: flipI within each row,
// flipJ the rows within each layer, flipK the layers.
void RescueFlip3DBytes(uint8_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk);
void RescueFlip3DShorts(uint16_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk);
void RescueFlip3DInts(int32_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk);
void RescueFlip3DFloats(float* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk);

// Takes a binary keyed block that holds only its closing key ("EOD") from
// the stream when the stream's buffer holds all of its bytes, and answers
// true; answers false and takes nothing otherwise (a text stream, another
// block, a block the buffer does not hold whole), leaving the block to the
// key reader.
bool RescueTakeEmptyBinaryBlock(RescueIOContext& context, FILE* stream);

// True when the six bytes at `at` are the empty keyed block that ends a
// binary record: the key's length 4 (counting its terminator) in the
// strings' byte order (this machine's, or the other when `reverse` is
// set), "EOD" and the terminator.
inline bool RescueIsEmptyBinaryBlock(const unsigned char* at, bool reverse) {
    static constexpr unsigned char kLittle[6] = {4, 0, 'E', 'O', 'D', 0};
    static constexpr unsigned char kBig[6] = {0, 4, 'E', 'O', 'D', 0};
    constexpr bool little = std::endian::native == std::endian::little;
    return std::memcmp(at, reverse == little ? kBig : kLittle, 6) == 0;
}

// Take `count` binary floats (4 bytes each, the form from version 6 on) or
// one 4-byte binary int from the stream's buffer when it holds all of their
// bytes and the stream has not failed, exactly as ReadFloatArray (without
// run-length coding) or ReadInt reads them, and answer true; answer false
// and take nothing otherwise, leaving the values to those readers.
bool RescueTakeBinaryFloats(RescueIOContext& context, FILE* stream, float* values, int count);
inline bool RescueTakeBinaryInt(RescueIOContext& context, FILE* stream, int32_t& value) {
    // (Inline: records of a few values take their counts and kinds here.)
    if (!context.BinaryFlag || context.IntWidth == 8 || context.StreamFailed()) return false;
    RescueStreamBytes bytes(stream);
    const unsigned char* at = bytes.Begin();
    if (!at || bytes.End() - at < 4) return false;
    uint32_t word = 0;
    std::memcpy(&word, at, 4);
    if (context.IntSwap == 1) word = __builtin_bswap32(word);
    value = static_cast<int32_t>(word);
    bytes.Advance(4);
    return true;
}

// Copies n floats whose bytes lie at `from` in the other byte order into
// out, reversing the four bytes of each; `from` may be out itself.
void RescueCopyReversedFloats(float* out, const unsigned char* from, size_t n);
