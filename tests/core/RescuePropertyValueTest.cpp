/*
 * Tests RescuePropertyValue, a growable payload of typed items (byte, unsigned and signed short,
 * int, float, string) that is appended and then read back in order. In binary form items are
 * big-endian and a string carries a four-byte length; in text form each item is a decimal line,
 * and lineCount counts them. The record written out is the byte length then the payload in binary,
 * or the line count, the byte length and then the lines in text. Reading a record takes the whole
 * payload from the stream at once. Typed reads past the payload's end yield zero or an empty
 * string, and integer widths and byte order follow the context.
 */
#include "core/RescuePropertyValue.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <string>

using vtest::BE16;
using vtest::BE32;
using vtest::BE64;
using vtest::BEFloat;
using vtest::Byte;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::StreamOf;

namespace {

// Views exactly length bytes of the payload as a string, so embedded NUL bytes are compared too.
std::string Payload(const RescuePropertyValue& value) {
    return std::string(reinterpret_cast<const char*>(value.data),
                       static_cast<size_t>(value.length));
}

// Reads the next item as a string through RescueString and returns its text.
std::string StringOf(RescuePropertyValue& value) {
    RescueString s;
    value.ReadString(s);
    return s.GetText();
}

// Every item kind once, in both forms.
void AppendAll(RescuePropertyValue& value) {
    // Each Append returns the value, so the calls chain; 0x0203 is 515, which the text form
    // writes.
    value.AppendByte(7).AppendUShort(0x0203).AppendShort(-2).AppendInt(-1).AppendFloat(1.5f);
    value.AppendString("ab");
}

// Reads back what AppendAll appended, up to the end of the payload.
void ExpectAllReadBack(RescuePropertyValue& value) {
    EXPECT_EQ(value.ReadByte(), 7);
    EXPECT_EQ(value.ReadUShort(), 0x0203);
    EXPECT_EQ(value.ReadShort(), -2);
    EXPECT_EQ(value.ReadInt(), -1);
    EXPECT_EQ(value.ReadFloat(), 1.5f);
    EXPECT_EQ(StringOf(value), "ab");
    EXPECT_TRUE(value.AtEnd());
}

TEST(RescuePropertyValue, BinaryItemsAndRecord) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    RescuePropertyValue value(context, 4);
    AppendAll(value);
    // -2 as a short is 0xfffe and -1 as an int is 0xffffffff; the string "ab" follows its
    // four-byte length 2.
    const std::string items =
        Byte(7) + BE16(0x0203) + BE16(0xfffe) + BE32(0xffffffff) + BEFloat(1.5f) + BE32(2) + "ab";
    EXPECT_EQ(Payload(value), items);
    auto file = EmptyStream();
    value.Write(file.get());
    // The binary record is the payload's byte length as a four-byte integer and then the payload,
    // with no line count.
    EXPECT_EQ(Contents(file.get()), BE32(static_cast<uint32_t>(items.size())) + items);

    // Reading starts at the payload's beginning even though appending has moved to its end: reads
    // and appends keep separate positions.
    ExpectAllReadBack(value);
}

TEST(RescuePropertyValue, TextItemsAndRecord) {
    RescueIOContext context;
    RescuePropertyValue value(context, 4);
    AppendAll(value);
    // The int -1 is its unsigned equivalent.
    const std::string lines = "7\n515\n-2\n4294967295\n1.5\nab\n";
    EXPECT_EQ(Payload(value), lines);
    EXPECT_EQ(value.lineCount, 6);
    auto file = EmptyStream();
    value.Write(file.get());
    // Lines are 2 + 4 + 3 + 11 + 4 + 3 = 27 bytes, so the record begins "6\n27\n".
    EXPECT_EQ(Contents(file.get()), "6\n" + std::to_string(lines.size()) + "\n" + lines);

    ExpectAllReadBack(value);
}

TEST(RescuePropertyValue, GrowsAsItemsAreAppended) {
    RescueIOContext context;
    // Capacity starts at the given 1 and grows as needed; after 5000 appends it is strictly larger
    // than the length.
    RescuePropertyValue value(context, 1);
    EXPECT_EQ(value.capacity, 1);
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        value.AppendInt(i);
        expected += std::to_string(i) + "\n";
    }
    EXPECT_EQ(Payload(value), expected);
    EXPECT_GT(value.capacity, value.length);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(value.ReadInt(), i);
}

TEST(RescuePropertyValue, LargePayloadsReadWhole) {
    std::string bytes(200000, '\0');
    // i × 7 modulo 256 runs through every byte value, NUL included, so the read must not stop at a
    // zero byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    RescueIOContext context;
    context.BinaryFlag = 1;
    // The 9 after the payload must still be readable, which shows the value took exactly its
    // declared length from the stream.
    auto file = StreamOf(BE32(static_cast<uint32_t>(bytes.size())) + bytes + BE32(9));
    RescuePropertyValue value(context, file.get());
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_EQ(Payload(value), bytes);
    EXPECT_EQ(context.ReadInt(file.get()), 9);

    RescueIOContext text;
    const std::string line(100000, 'y');
    // One line count of 2 and a length of 200002: two 100000-byte lines plus their two line feeds.
    auto lines = StreamOf("2\n200002\n" + line + "\n" + line + "\n9\n");
    RescuePropertyValue value2(text, lines.get());
    EXPECT_EQ(value2.length, 200002);
    EXPECT_EQ(StringOf(value2), line);
    EXPECT_EQ(text.ReadInt(lines.get()), 9);
}

TEST(RescuePropertyValue, TypedReadsStopAtThePayloadsEnd) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    {
        // Three bytes cannot make an int: the read yields 0 and uses them up.
        auto file = StreamOf(BE32(3) + "\x01\x02\x03");
        RescuePropertyValue value(context, file.get());
        EXPECT_EQ(value.length, 3);
        EXPECT_EQ(value.ReadInt(), 0);
        EXPECT_TRUE(value.AtEnd());
        // Once at the end, every further read yields zero or an empty string.
        EXPECT_EQ(value.ReadByte(), 0);
        EXPECT_EQ(value.ReadFloat(), 0.0f);
        EXPECT_EQ(StringOf(value), "");
    }
    {
        // A stored NUL ends a string.
        auto file = StreamOf(BE32(12) + BE32(2) + std::string(2, '\0') + BE32(2) + "a" +
                             std::string(1, '\0'));
        RescuePropertyValue value(context, file.get());
        EXPECT_EQ(StringOf(value), "");
        EXPECT_EQ(StringOf(value), "a");
        EXPECT_TRUE(value.AtEnd());
    }
    {
        // A string length beyond the payload.
        auto file = StreamOf(BE32(7) + BE32(100) + "abc");
        RescuePropertyValue value(context, file.get());
        EXPECT_EQ(StringOf(value), "");
        EXPECT_TRUE(value.AtEnd());
    }
    {
        // A two-byte payload holds one unsigned short; the second read finds nothing left.
        auto file = StreamOf(BE32(2) + BE16(5));
        RescuePropertyValue value(context, file.get());
        EXPECT_EQ(value.ReadUShort(), 5);
        EXPECT_EQ(value.ReadUShort(), 0);
    }
    // None of the reads past the end above marks the context's stream as failed.
    EXPECT_FALSE(context.StreamFailed());

    RescueIOContext text;
    // One line of 3 bytes, "12\n"; every read after it finds the payload used up.
    auto file = StreamOf("1\n3\n12\n");
    RescuePropertyValue value(text, file.get());
    EXPECT_EQ(value.ReadInt(), 12);
    EXPECT_EQ(value.ReadInt(), 0);
    EXPECT_EQ(value.ReadUnsigned(), 0u);
    EXPECT_EQ(StringOf(value), "");
}

TEST(RescuePropertyValue, TextLineEndsAndLinesTakenAsTheyStand) {
    RescueIOContext context;
    const std::string longLine(2000, 'x');
    // CR LF ends one line; a line beginning with ";" is payload; a line has
    // no length limit; LF CR is one line end too.
    auto file = StreamOf("4\n2017\nabc\r\n;not a comment\n" + longLine + "\n\r-7\nnext\n");
    RescuePropertyValue value(context, file.get());
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_EQ(value.lineCount, 4);
    EXPECT_EQ(StringOf(value), "abc");
    EXPECT_EQ(StringOf(value), ";not a comment");
    EXPECT_EQ(StringOf(value), longLine);
    EXPECT_EQ(value.ReadInt(), -7);
    EXPECT_TRUE(value.AtEnd());
    // After the value the stream stands at the line "next", so the value took exactly its four
    // lines.
    char rest[32];
    ASSERT_NE(context.ReadString(rest, sizeof rest, file.get()), nullptr);
    EXPECT_STREQ(rest, "next");

    // An appended string that ends with CR reads back without it.
    RescuePropertyValue appended(context, 8);
    appended.AppendString("abc\r").AppendInt(3);
    EXPECT_EQ(StringOf(appended), "abc");
    EXPECT_EQ(appended.ReadInt(), 3);
}

TEST(RescuePropertyValue, TextIntsAreTakenModulo2To32) {
    RescueIOContext context;
    struct Case {
        const char* line;
        int32_t asInt;
        uint32_t asUnsigned;
    } cases[] = {
        {"4294967295", -1, 4294967295u},
        {"2147483648", INT32_MIN, 2147483648u},
        {"-5", -5, 4294967291u},
        {"12abc", 12, 12u},
        {"", 0, 0u},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        // Two copies of the line, each with its line feed, give the record length 2 × (size + 1).
        std::string record =
            "2\n" + std::to_string(2 * (line.size() + 1)) + "\n" + line + "\n" + line + "\n";
        auto file = StreamOf(record);
        RescuePropertyValue value(context, file.get());
        EXPECT_EQ(value.ReadInt(), c.asInt) << c.line;
        EXPECT_EQ(value.ReadUnsigned(), c.asUnsigned) << c.line;
    }
}

TEST(RescuePropertyValue, EightByteIntegers) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    // Both integer widths are 8 bytes, so every int and unsigned, the record's length included, is
    // read from 8 bytes.
    context.IntWidth = 8;
    context.UnsignedWidth = 8;
    // The value's length is read with the file's signed format as well.
    auto file = StreamOf(BE64(24) + BE64(static_cast<uint64_t>(-5)) + BE64(4294967295ULL) +
                         BE64(static_cast<uint64_t>(-2147483648LL)));
    RescuePropertyValue value(context, file.get());
    EXPECT_EQ(value.ReadInt(), -5);
    EXPECT_EQ(value.ReadUnsigned(), 4294967295u);
    EXPECT_THROW(value.ReadInt(), RescueException);

    // A length that does not fit in 32 bits is the library's message.
    auto wide = StreamOf(BE64(1ULL << 40));
    EXPECT_THROW(RescuePropertyValue(context, wide.get()), RescueException);

    // Little-endian integers: the swap field is 0.
    context.IntWidth = 4;
    context.IntSwap = 0;
    // A length of 4 then -5, each as four little-endian bytes.
    auto little = StreamOf(std::string("\x04\x00\x00\x00", 4) + std::string("\xfb\xff\xff\xff", 4));
    RescuePropertyValue small(context, little.get());
    EXPECT_EQ(small.ReadInt(), -5);
}

} // namespace
