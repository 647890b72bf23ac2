#include "geometry/RescueBitArray.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"

#include <cinttypes>
#include <cstdlib>

namespace {

constexpr int kMaxBits = 32;

// A compact form may store fewer words than its array needs; the missing
// words read as zero. So that a few bytes cannot demand a huge allocation,
// the missing part may hold at most this many words (4 MiB).
constexpr int64_t kMaxMissingWords = int64_t{1} << 20;

// The record a bit array's words are named by when they pass a limit.
constexpr const char* kBitArrayRecord = "bit array record";

bool ValidBits(int bits) {
    return bits >= 1 && bits <= kMaxBits;
}

int64_t WordsFor(int64_t count, int bits) {
    return count / (kMaxBits / bits) + 1;
}

// How many words the rest of a keyed value can still hold: binary, one
// unsigned of the read width each; text, one line each.
int64_t WordsLeft(const RescuePropertyValue& value) {
    const int64_t left = value.length > value.cursor ? value.length - value.cursor : 0;
    if (value.context->BinaryFlag) {
        const int width = value.context->UnsignedWidth == 8 ? 8 : 4;
        return left / width;
    }
    int64_t lines = 0;
    for (int64_t i = value.cursor; i < value.length; ++i) {
        if (value.data[i] == '\n') ++lines;
    }
    return lines;
}

} // namespace

RescueBitArray::RescueBitArray(RescueIOContext& context)
    : RescueObject(context, RescueTypeBitArray), Context(&context) {}

RescueBitArray::RescueBitArray(RescueIOContext& context, int count, int bits)
    : RescueBitArray(context) {
    if (!ValidBits(bits) || count < 0) {
        throw RescueException("Bit arrays hold 1 to 32 bits per value and 0 or more values.");
    }
    Shape(count, bits);
}

// The reading constructors delegate: a throw from their bodies (an 8-byte
// word beyond 32 bits) runs the destructor, which frees the words.
RescueBitArray::RescueBitArray(RescueIOContext& context, FILE* stream) : RescueBitArray(context) {
    int count = context.ReadInt(stream);
    int bits = context.ReadInt(stream);
    if (context.StreamFailed()) {
        Shape(0, 1);
        return;
    }
    // The words that follow can only be found from a sound width and count;
    // anything else leaves the stream out of step, so the record fails.
    if (!ValidBits(bits)) {
        context.AppendErrorFormat("Bit array: %d bits per value is outside 1 to 32.", bits);
        context.SetStreamFailure();
        Shape(0, 1);
        return;
    }
    if (count < 0) {
        context.AppendErrorFormat("Bit array: negative value count %d.", count);
        context.SetStreamFailure();
        Shape(0, bits);
        return;
    }
    int64_t words = WordsFor(count, bits);
    int64_t wordBytes = context.BinaryFlag ? context.UnsignedWidth : 2; // text: "0\n" at least
    if (!context.CanHold(stream, words * wordBytes)) {
        context.AppendErrorFormat(
            "Bit array: %" PRId64 " words do not fit in the rest of the file.", words);
        context.SetStreamFailure();
        Shape(0, bits);
        return;
    }
    if (!context.ClaimArray(words, sizeof(uint32_t), kBitArrayRecord)) {
        Shape(0, bits);
        return;
    }
    Shape(count, bits);
    context.ReadUnsignedArray(Words, WordCount, stream);
    RescueReadRecordEnd(context, stream);
}

RescueBitArray::RescueBitArray(RescueIOContext& context, RescuePropertyValue& value)
    : RescueBitArray(context) {
    int count = value.ReadInt();
    int bits = value.ReadInt();
    int stored = value.ReadInt();
    if (!ValidBits(bits)) {
        context.AppendErrorFormat("Bit array: %d bits per value is outside 1 to 32.", bits);
        Shape(0, 1);
        return;
    }
    if (count < 0) {
        context.AppendErrorFormat("Bit array: negative value count %d.", count);
        Shape(0, bits);
        return;
    }
    int64_t words = WordsFor(count, bits);
    if (stored < 0 || stored > words) {
        context.AppendErrorFormat("Bit array: stored word count %d exceeds the %" PRId64
                                  " words of the array.",
                                  stored, words);
        Shape(0, bits);
        return;
    }
    if (stored > WordsLeft(value)) {
        context.AppendErrorFormat("Bit array: stored word count %d exceeds its keyed value.",
                                  stored);
        Shape(0, bits);
        return;
    }
    if (words - stored > kMaxMissingWords) {
        context.AppendErrorFormat("Bit array: %" PRId64 " of %" PRId64
                                  " words missing from its keyed value.",
                                  words - stored, words);
        Shape(0, bits);
        return;
    }
    // The missing words take memory without taking bytes: the read's budget
    // bounds how many such arrays a file may hold.
    if (!context.ClaimArray(words, sizeof(uint32_t), kBitArrayRecord)) {
        Shape(0, bits);
        return;
    }
    Shape(count, bits);
    for (int i = 0; i < stored; ++i) Words[i] = value.ReadUnsigned();
}

int16_t RescueBitArray::IsA(int code) {
    return code == RescueTypeBitArray || code == RescueTypeObject ? 1 : 0;
}

RescueBitArray::~RescueBitArray() {
    std::free(Words);
}

void RescueBitArray::Shape(int count, int bits) {
    std::free(Words);
    Words = nullptr;
    Bits = bits;
    ValuesPerWord = kMaxBits / bits;
    Count = count;
    WordCount = static_cast<int>(WordsFor(count, bits));
    // 1 << 32 is undefined for a 32-bit operand.
    Mask = bits == kMaxBits ? 0xffffffffu : (uint32_t{1} << bits) - 1u;
    Words = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(WordCount), sizeof(uint32_t)));
    if (!Words) throw RescueException("Out of memory for a bit array.");
}

void RescueBitArray::Write(FILE* stream) {
    RescueIOContext& context = *Context;
    context.WriteComment("; RescueBitArray", stream);
    context.WriteInt(Count, stream);
    context.WriteInt(Bits, stream);
    context.WriteUnsignedArray(Words, WordCount, stream);
    RescueWriteRecordEnd(context, stream);
}

void RescueBitArray::AppendTo(RescuePropertyValue& value) {
    value.AppendInt(Count).AppendInt(Bits).AppendInt(WordCount);
    for (int i = 0; i < WordCount; ++i) value.AppendInt(static_cast<int32_t>(Words[i]));
    value.AppendString("EOD");
}
