/*
 * Checks RescueNameValueTable, which reads a count followed by name and value strings, each
 * preceded by its length, in text or binary form according to the context's BinaryFlag, and writes
 * them back in the same layout. The tests cover the starting capacity of ten and lengths shorter
 * than the data, negative or far larger than it. They also cover counts that run past the stream
 * and a length too wide for 32 bits. Most bad input is reported through the context's
 * StreamFailed, so tests check both the table and the context, while the over-wide length throws.
 */
#include "core/RescueNameValueTable.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <string>

using vtest::BE32;
using vtest::BEString;

namespace {

// A text-file table record of the pairs.
std::string TextTable(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // The text form puts the count on its own line, then gives each string as a length line
    // followed by a text line.
    std::string s = std::to_string(pairs.size()) + "\n";
    for (auto& [name, value] : pairs) {
        s += std::to_string(name.size()) + "\n" + name + "\n";
        s += std::to_string(value.size()) + "\n" + value + "\n";
    }
    return s;
}

std::string Text(RescueString* s) {
    // A null entry or null text becomes "(null)", so a failed expectation prints something instead
    // of dereferencing null.
    return s && s->RawText() ? s->RawText() : "(null)";
}

} // namespace

// A default table has no pairs but has both arrays allocated, and an index at or past the count
// gives null.
TEST(RescueNameValueTable, NewTableIsEmptyWithCapacityTen) {
    RescueNameValueTable table;
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.capacity, 10);
    EXPECT_NE(table.names, nullptr);
    EXPECT_NE(table.values, nullptr);
    EXPECT_EQ(table.GetName(0), nullptr);
}

// Capacity follows the read count only above ten: 0 and 3 pairs keep 10, while 12 pairs give 12.
TEST(RescueNameValueTable, CapacityIsTheCountAtLeastTen) {
    for (int pairs : {0, 3, 10, 12}) {
        std::vector<std::pair<std::string, std::string>> content;
        for (int i = 0; i < pairs; ++i) {
            content.push_back({"key" + std::to_string(i), "value " + std::to_string(i)});
        }
        RescueIOContext c;
        auto f = vtest::StreamOf(TextTable(content));
        RescueNameValueTable table(c, f.get());
        EXPECT_EQ(table.count, pairs);
        EXPECT_EQ(table.capacity, pairs < 10 ? 10 : pairs);
        for (int i = 0; i < pairs; ++i) {
            EXPECT_EQ(Text(table.GetName(i)), content[i].first);
            EXPECT_EQ(Text(table.GetValue(i)), content[i].second);
        }
        EXPECT_FALSE(c.StreamFailed());
    }
}

TEST(RescueNameValueTable, RecordInBothFormsIsNotEscaped) {
    // In the second pair both lengths are 0, and in text form each is followed by an empty line.
    const std::string text = "2\n4\nk_ey\n5\nv a/l\n0\n\n0\n\n";
    const std::string binary = BE32(2) + BE32(4) + BEString("k_ey") + BE32(5) + BEString("v a/l") +
                               BE32(0) + BEString("") + BE32(0) + BEString("");
    for (int isBinary = 0; isBinary < 2; ++isBinary) {
        RescueIOContext c;
        c.BinaryFlag = static_cast<int16_t>(isBinary);
        const std::string& record = isBinary ? binary : text;
        auto in = vtest::StreamOf(record);
        RescueNameValueTable table(c, in.get());
        ASSERT_EQ(table.count, 2);
        EXPECT_EQ(Text(table.GetName(0)), "k_ey");
        EXPECT_EQ(Text(table.GetValue(0)), "v a/l");
        // A length of 0 reads the (empty) string value into a 1-byte buffer.
        EXPECT_EQ(Text(table.GetName(1)), "");
        auto out = vtest::EmptyStream();
        table.Write(c, out.get());
        // Writing reproduces the input byte for byte, so the underscore, space and slash pass
        // through without escaping.
        EXPECT_EQ(vtest::Contents(out.get()), record);
    }
}

TEST(RescueNameValueTable, ALengthShorterThanTheStringKeepsThatMany) {
    for (int isBinary = 0; isBinary < 2; ++isBinary) {
        RescueIOContext c;
        c.BinaryFlag = static_cast<int16_t>(isBinary);
        // A stored length of 2 keeps "ab" from "abcdef". The next int read being 77 shows the
        // whole stored string was consumed, not just two characters.
        auto f = vtest::StreamOf(isBinary ? BE32(1) + BE32(2) + BEString("abcdef") + BE32(1) +
                                                BEString("v") + BE32(77)
                                          : "1\n2\nabcdef\n1\nv\n77\n");
        RescueNameValueTable table(c, f.get());
        ASSERT_EQ(table.count, 1);
        EXPECT_EQ(Text(table.GetName(0)), "ab");
        EXPECT_EQ(Text(table.GetValue(0)), "v");
        EXPECT_EQ(c.ReadInt(f.get()), 77);
    }
}

TEST(RescueNameValueTable, NegativeLengthGivesAnEmptyStringAndConsumesTheValue) {
    for (int isBinary = 0; isBinary < 2; ++isBinary) {
        RescueIOContext c;
        c.BinaryFlag = static_cast<int16_t>(isBinary);
        // The binary form stores -7 as its 32-bit two's-complement value.
        auto f = vtest::StreamOf(isBinary ? BE32(1) + BE32(static_cast<uint32_t>(-7)) +
                                                BEString("ignored") + BE32(3) + BEString("val") +
                                                BE32(99)
                                          : "1\n-7\nignored\n3\nval\n99\n");
        RescueNameValueTable table(c, f.get());
        ASSERT_EQ(table.count, 1);
        ASSERT_NE(table.GetName(0), nullptr);
        EXPECT_STREQ(table.GetName(0)->RawText(), "");
        EXPECT_EQ(Text(table.GetValue(0)), "val");
        // After the negative name length the value is still read, leaving the stream at 99.
        EXPECT_EQ(c.ReadInt(f.get()), 99);
        EXPECT_FALSE(c.StreamFailed());
    }
}

TEST(RescueNameValueTable, HostileLengthsAndCountsSetTheStreamFailure) {
    struct Case {
        const char* name;
        std::string bytes;
        int pairs; // pairs kept
    } cases[] = {
        {"name length", BE32(1) + BE32(0x7fffffff) + BEString("a") + std::string(8, '\0'), 1},
        {"value length", BE32(1) + BE32(1) + BEString("a") + BE32(2000000000) + BEString("b"), 1},
        {"count", BE32(0x7fffffff) + BE32(1) + BEString("a"), 0},
        // Long enough for the count, cut inside the second pair.
        {"truncated",
         BE32(2) + BE32(1) + BEString("a") + BE32(1) + BEString("b") + BE32(1) + BEString("c"), 2},
    };
    // Each binary case must set the failure and keep exactly the listed pairs. Capacity stays at
    // most ten, so a huge count or length does not reserve space ahead of the data.
    for (const Case& k : cases) {
        RescueIOContext c;
        c.BinaryFlag = 1;
        auto f = vtest::StreamOf(k.bytes);
        RescueNameValueTable table(c, f.get());
        EXPECT_TRUE(c.StreamFailed()) << k.name;
        EXPECT_EQ(table.count, k.pairs) << k.name;
        EXPECT_LE(table.capacity, 10) << k.name;
    }
    // The same in a text file.
    RescueIOContext c;
    // A text length of 999999 for a four-character name fails the same way.
    auto f = vtest::StreamOf("1\n999999\nname\n");
    RescueNameValueTable table(c, f.get());
    EXPECT_TRUE(c.StreamFailed());
}

TEST(RescueNameValueTable, NegativeCountReadsNoPairs) {
    RescueIOContext c;
    // A negative count gives no pairs, and only the count line is consumed, as the following 5
    // shows.
    auto f = vtest::StreamOf("-4\n5\n");
    RescueNameValueTable table(c, f.get());
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.capacity, 10);
    EXPECT_EQ(c.ReadInt(f.get()), 5);
}

TEST(RescueNameValueTable, AThrowingReadFreesThePairsReadSoFar) {
    // 8-byte ints; the second pair's value length does not fit in 32 bits.
    // The sanitizer build's leak check fails the run if anything is kept.
    auto wide = [](uint64_t v) { return vtest::BE64(v); };
    // With IntWidth 8 every int takes 8 bytes. The final length, 2 to the 32nd, is the one that
    // throws.
    const std::string bytes = wide(2) + wide(1) + vtest::BEString("a") + wide(1) +
                              vtest::BEString("b") + wide(1) + vtest::BEString("c") +
                              wide(uint64_t{1} << 32);
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.IntWidth = 8;
    vtest::File in = vtest::StreamOf(bytes);
    try {
        RescueNameValueTable table(context, in.get());
        ADD_FAILURE() << "the read did not throw";
    } catch (const RescueException& e) {
        EXPECT_STREQ(e.what(), kRescue64BitMessage);
    }
    // The position is the end of the bytes, so the full eight-byte length was consumed before the
    // throw.
    EXPECT_EQ(std::ftell(in.get()), static_cast<long>(bytes.size()));
}
