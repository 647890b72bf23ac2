/*
 * Tests for RescueBitArray, which packs Count values of Bits bits each into 32-bit words, filling
 * each word from its low bits up and never splitting a value across two words. The constructor
 * that takes a count and a width sizes the words and zeroes them. The stream constructor reads a
 * record and Write puts the same bytes back, in text or binary and at several file versions.
 * AppendTo and the keyed-value constructor carry a compact form through RescuePropertyValue. A bad
 * shape either throws on construction or fails the context's stream with a message, and leaves an
 * empty array that still answers ValueAt.
 */
#include "geometry/RescueBitArray.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

TEST(RescueBitArray, PackingOfEachWidth) {
    // Each row follows ValuesPerWord = 32 / bits, WordCount = Count / ValuesPerWord + 1 and Mask =
    // 2^bits − 1. For 2 bits and 20 values that is 16 per word and 20 / 16 + 1 = 2 words. A count
    // that fills whole words, such as 16, still gets the extra word, and 0 values get one word.
    // For 3 bits, 9 values fit in 9 / 10 + 1 = 1 word.
    struct Case {
        int bits;
        int count;
        int valuesPerWord;
        int wordCount;
        uint32_t mask;
    } cases[] = {
        {2, 20, 16, 2, 3u},         {2, 16, 16, 2, 3u},         {2, 0, 16, 1, 3u},
        {3, 10, 10, 2, 7u},         {3, 9, 10, 1, 7u},          {1, 64, 32, 3, 1u},
        {32, 3, 1, 4, 0xffffffffu}, {31, 2, 1, 3, 0x7fffffffu}, {16, 5, 2, 3, 0xffffu},
    };
    RescueIOContext context;
    for (const Case& c : cases) {
        RescueBitArray array(context, c.count, c.bits);
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.count) + " values");
        EXPECT_EQ(array.Bits, c.bits);
        EXPECT_EQ(array.Count, c.count);
        EXPECT_EQ(array.ValuesPerWord, c.valuesPerWord);
        EXPECT_EQ(array.WordCount, c.wordCount);
        EXPECT_EQ(array.Mask, c.mask);
        // A newly built array has every word zeroed, including the extra word.
        for (int i = 0; i < array.WordCount; ++i) EXPECT_EQ(array.Words[i], 0u);
    }
}

TEST(RescueBitArray, ValuesLiveAtTheirBitOffsets) {
    RescueIOContext context;
    RescueBitArray two(context, 20, 2);
    // Value v of a 2-bit array lies in word v / 16 at bit 2 × (v % 16), so value 5 starts at bit
    // 10.
    two.Words[0] = 3u << 10;     // value 5 in bits 10 and 11 of word 0
    two.Words[1] = 2u << 2 | 1u; // value 17 in bits 2 and 3 of word 1, value 16 in bits 0 and 1
    EXPECT_EQ(two.ValueAt(5), 3u);
    EXPECT_EQ(two.ValueAt(4), 0u);
    EXPECT_EQ(two.ValueAt(6), 0u);
    EXPECT_EQ(two.ValueAt(16), 1u);
    EXPECT_EQ(two.ValueAt(17), 2u);

    // At 3 bits a word holds 10 values in bits 0 to 29, so value 9 sits at bits 27 to 29.
    // ValueAt(9) gives 5 only if the mask keeps the stray bits 30 and 31 out of it.
    RescueBitArray three(context, 12, 3);
    three.Words[0] = 5u << 27 | 3u << 30; // value 9, and the two bits no value covers
    three.Words[1] = 6u;                  // value 10 starts word 1
    EXPECT_EQ(three.ValueAt(9), 5u);
    EXPECT_EQ(three.ValueAt(10), 6u);
    EXPECT_EQ(three.ValueAt(0), 0u);

    // With 32 bits the mask is all ones, so the top bit of 0x80000001 has to survive the shift and
    // mask.
    RescueBitArray wide(context, 2, 32);
    wide.Words[0] = 0x80000001u;
    wide.Words[1] = 0xdeadbeefu;
    EXPECT_EQ(wide.ValueAt(0), 0x80000001u);
    EXPECT_EQ(wide.ValueAt(1), 0xdeadbeefu);
}

TEST(RescueBitArray, ValueAtOutsideTheArrayIsZero) {
    RescueIOContext context;
    RescueBitArray array(context, 4, 8);
    array.Words[0] = 0xffffffffu;
    array.Words[1] = 0xffffffffu;
    // With 8 bits and every bit set, an index inside the array reads only the 0xff its mask
    // allows.
    EXPECT_EQ(array.ValueAt(3), 0xffu);
    EXPECT_EQ(array.ValueAt(-1), 0u);
    EXPECT_EQ(array.ValueAt(4), 0u);
    // The most negative int must also be refused and give 0, not index a word.
    EXPECT_EQ(array.ValueAt(-2147483647 - 1), 0u);
    // IsA reports the type chain: a bit array is a RescueTypeObject but not a
    // RescueTypeHistoryObject.
    EXPECT_EQ(array.IsA(RescueTypeBitArray), 1);
    EXPECT_EQ(array.IsA(RescueTypeObject), 1);
    EXPECT_EQ(array.IsA(RescueTypeHistoryObject), 0);
}

TEST(RescueBitArray, ImpossibleShapesAreRefusedOnConstruction) {
    RescueIOContext context;
    for (int bits : {0, 33, -1}) {
        // Only widths from 1 to 32 are accepted; 0, 33 and −1 throw before anything is sized.
        EXPECT_THROW(RescueBitArray(context, 10, bits), RescueException) << bits;
    }
    // A negative count throws in the same way.
    EXPECT_THROW(RescueBitArray(context, -1, 2), RescueException);
}

RecordBytes Record(bool binary, int version, int count, int bits,
                   const std::vector<uint32_t>& words) {
    // Builds a record in the RecordBytes layout: a comment line, then the count and the width as
    // ints, then each word as an unsigned value, closed by EodFrom37.
    RecordBytes r(binary, version);
    r.Comment("; RescueBitArray").Int(count).Int(bits);
    for (uint32_t w : words) r.Unsigned(w);
    r.EodFrom37();
    return r;
}

TEST(RescueBitArray, RecordRoundTrip) {
    for (bool binary : {false, true}) {
        for (int version : {14, 36, 37}) {
            // Twenty 2-bit values take 2 words. Word 0 is 0x12345678, so value 0 is 0x8 & 3 = 0
            // and value 1 is (0x8 >> 2) & 3 = 2. Value 17 is bits 2 and 3 of word 1 (0xf), which
            // gives 3.
            RecordBytes record = Record(binary, version, 20, 2, {0x12345678u, 0xfu});
            RecordBytes next(binary, version);
            next.Int(31337);
            auto stream = StreamOf(record.Bytes() + next.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = version;
            // A read array takes its id from the context's NextId, here 5.
            context.NextId = 5;
            RescueBitArray array(context, stream.get());
            SCOPED_TRACE(std::to_string(binary) + " v" + std::to_string(version));
            EXPECT_EQ(array.Id(), 5);
            EXPECT_EQ(array.Count, 20);
            EXPECT_EQ(array.WordCount, 2);
            EXPECT_EQ(array.Words[0], 0x12345678u);
            EXPECT_EQ(array.Words[1], 0xfu);
            EXPECT_EQ(array.ValueAt(0), 0u);
            EXPECT_EQ(array.ValueAt(1), 2u);
            EXPECT_EQ(array.ValueAt(17), 3u);
            EXPECT_EQ(context.ReadInt(stream.get()), 31337);
            EXPECT_STREQ(context.GetErrorText(), "");

            // Write follows FileVersion, not ReadFileVersion, so the output version is set on its
            // own before the bytes are compared.
            context.FileVersion = version;
            auto out = EmptyStream();
            array.Write(out.get());
            EXPECT_EQ(Contents(out.get()), record.Bytes());
        }
    }
}

TEST(RescueBitArray, AnEmptyArrayStillHoldsOneWord) {
    RescueIOContext context;
    context.FileVersion = 37;
    RescueBitArray array(context, 0, 2);
    auto out = EmptyStream();
    array.Write(out.get());
    // An empty array still writes its single zero word: count 0, bits 2, word 0, then EOD at
    // version 37.
    EXPECT_EQ(Contents(out.get()), "; RescueBitArray\n0\n2\n0\nEOD\n");
}

TEST(RescueBitArray, RecordsWithoutASoundShapeFailTheStream) {
    struct Case {
        int count;
        int bits;
        const char* message;
    } cases[] = {
        {10, 0, "Bit array: 0 bits per value is outside 1 to 32."},
        {10, 33, "Bit array: 33 bits per value is outside 1 to 32."},
        {10, -1, "Bit array: -1 bits per value is outside 1 to 32."},
        {-16, 2, "Bit array: negative value count -16."},
        // 2^31 words of 4 bytes cannot be in this file; nothing is allocated.
        {2147483647, 32, "Bit array: 2147483648 words do not fit in the rest of the file."},
    };
    for (bool binary : {false, true}) {
        for (const Case& c : cases) {
            // Every case is followed by three words, so refusal comes from the shape and not from
            // a short stream.
            RecordBytes record = Record(binary, 37, c.count, c.bits, {1, 2, 3});
            auto stream = StreamOf(record.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = 37;
            RescueBitArray array(context, stream.get());
            SCOPED_TRACE(c.message);
            EXPECT_TRUE(context.StreamFailed());
            EXPECT_STREQ(context.GetErrorText(), c.message);
            // After a refused record the array is empty: Count is 0, ValueAt still answers 0, and
            // Bits is kept within 1 to 32, so the later arithmetic stays sound.
            EXPECT_EQ(array.Count, 0);
            EXPECT_EQ(array.ValueAt(0), 0u);
            EXPECT_GE(array.Bits, 1);
            EXPECT_LE(array.Bits, 32);
        }
    }
}

TEST(RescueBitArray, ATruncatedRecordIsRefusedBeforeAllocating) {
    // 100 one-bit values need 100 / 32 + 1 = 4 words, or 16 bytes in binary. Cutting 6 bytes
    // leaves too few, and the known rest of the stream refuses the count before any words are
    // allocated.
    RecordBytes record = Record(true, 30, 100, 1, {7, 8, 9, 10});
    std::string bytes = record.Bytes();
    auto stream = StreamOf(bytes.substr(0, bytes.size() - 6)); // the last word and a half gone
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 30;
    RescueBitArray array(context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(), "Bit array: 4 words do not fit in the rest of the file.");
    EXPECT_EQ(array.Count, 0);
    EXPECT_EQ(array.ValueAt(0), 0u);
}

// An 8-byte word beyond 32 bits throws from the middle of either reading
// constructor; the words allocated before it go with the throw (the
// sanitizer build's leak check sees any left behind).
TEST(RescueBitArray, AWordBeyond32BitsThrowsAndKeepsNothing) {
    // UnsignedWidth 8 makes the binary reader take each word as 8 bytes. A value that does not fit
    // in 32 bits then throws, which is different from the stream failures above.
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 30;
    context.UnsignedWidth = 8;
    // 64 one-bit values take three words.
    auto stream = StreamOf(vtest::BE32(64) + vtest::BE32(1) + vtest::BE64(1) + vtest::BE64(2) +
                           vtest::BE64(uint64_t{1} << 40));
    EXPECT_THROW(RescueBitArray(context, stream.get()), RescueException);

    RescuePropertyValue value(context, 16);
    value.AppendInt(64).AppendInt(1).AppendInt(3);
    value.AppendInt(0).AppendInt(1).AppendInt(0).AppendInt(2).AppendInt(0x100).AppendInt(0);
    // The keyed-value constructor must also throw on a word beyond 32 bits.
    EXPECT_THROW(RescueBitArray(context, value), RescueException);
}

class CompactForm : public ::testing::TestWithParam<bool> {};

// Forty 3-bit values fill 10 per word, so 40 / 10 + 1 = 5 words. Word 0's 0x3fffffff sets all 30
// bits that hold values. The array goes into a keyed value, which is written to a file, rewound,
// read back as a new keyed value and decoded.
TEST_P(CompactForm, RoundTripsThroughAKeyedValue) {
    RescueIOContext context;
    context.BinaryFlag = GetParam();
    RescueBitArray array(context, 40, 3);
    array.Words[0] = 0x3fffffffu;
    array.Words[1] = 0x12345u;
    array.Words[2] = 0x7u;
    array.Words[3] = 0x0u;
    array.Words[4] = 0x9u;

    RescuePropertyValue value(context, 100);
    array.AppendTo(value);
    // Written to a file and read back as a keyed value.
    auto stream = EmptyStream();
    value.Write(stream.get());
    std::rewind(stream.get());
    RescuePropertyValue read(context, stream.get());
    RescueBitArray decoded(context, read);
    EXPECT_EQ(decoded.Count, 40);
    EXPECT_EQ(decoded.Bits, 3);
    ASSERT_EQ(decoded.WordCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(decoded.Words[i], array.Words[i]) << i;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(decoded.ValueAt(i), array.ValueAt(i)) << i;
    RescueString closing;
    // Decoding has to stop at the end of the array's data: the next string in the read value is
    // "EOD".
    read.ReadString(closing);
    EXPECT_STREQ(closing.GetText(), "EOD");
    EXPECT_STREQ(context.GetErrorText(), "");
}

// A compact form laid out by hand: count, bits, stored word count, words.
std::unique_ptr<RescueBitArray> Decode(RescueIOContext& context, int count, int bits, int stored,
                                       const std::vector<uint32_t>& words) {
    // Each word is appended as an int32_t. Words with the top bit set, such as 0xffffffff,
    // therefore go in as negative ints, and the decoder has to take them back as unsigned. The
    // array is returned on the heap so that a caller can still inspect one whose decoding failed.
    RescuePropertyValue value(context, 16);
    value.AppendInt(count).AppendInt(bits).AppendInt(stored);
    for (uint32_t w : words) value.AppendInt(static_cast<int32_t>(w));
    return std::make_unique<RescueBitArray>(context, value);
}

TEST_P(CompactForm, FewerStoredWordsLeaveTheRestZero) {
    RescueIOContext context;
    context.BinaryFlag = GetParam();
    // 64 two-bit values take 64 / 16 + 1 = 5 words, but only word 0 is stored. Value 15 is the
    // last value of word 0 (3), and value 16 starts the zeroed word 1.
    auto array = Decode(context, 64, 2, 1, {0xffffffffu});
    ASSERT_EQ(array->WordCount, 5);
    EXPECT_EQ(array->Words[0], 0xffffffffu);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(array->Words[i], 0u);
    EXPECT_EQ(array->ValueAt(15), 3u);
    EXPECT_EQ(array->ValueAt(16), 0u);
    EXPECT_STREQ(context.GetErrorText(), "");
}

// Count 16 at 2 bits gives 2 words, so a stored count of 3, or of −1, is out of range. Count 64
// gives 5 words, but only 2 follow in the value. For the largest count at 32 bits the word total
// of 2^31 is computed beyond int, and 2^31 − 1 of those words are missing.
TEST_P(CompactForm, UnsoundFormsAreRefused) {
    struct Case {
        int count;
        int bits;
        int stored;
        std::vector<uint32_t> words;
        const char* message;
    } cases[] = {
        {16, 2, 3, {1, 2, 3}, "Bit array: stored word count 3 exceeds the 2 words of the array."},
        {16, 2, -1, {}, "Bit array: stored word count -1 exceeds the 2 words of the array."},
        {64, 2, 5, {1, 2}, "Bit array: stored word count 5 exceeds its keyed value."},
        {10, 0, 1, {1}, "Bit array: 0 bits per value is outside 1 to 32."},
        {10, 40, 1, {1}, "Bit array: 40 bits per value is outside 1 to 32."},
        {-3, 1, 1, {1}, "Bit array: negative value count -3."},
        {2147483647,
         32,
         1,
         {1},
         "Bit array: 2147483647 of 2147483648 words missing from its keyed value."},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = GetParam();
        auto array = Decode(context, c.count, c.bits, c.stored, c.words);
        EXPECT_STREQ(context.GetErrorText(), c.message);
        // Every refusal leaves an empty array that still answers ValueAt with 0.
        EXPECT_EQ(array->Count, 0);
        EXPECT_EQ(array->ValueAt(0), 0u);
    }
}

// Runs each CompactForm test with BinaryFlag false and then true, and names the runs Text and
// Binary.
INSTANTIATE_TEST_SUITE_P(Forms, CompactForm, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

} // namespace
